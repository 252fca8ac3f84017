// A telemetry batch of 10,000 events written as JSON (compact and pretty) and read back into its
// records: the engine's transfer functions beside RapidJSON's own Writer and Document with the same
// lookups, and beside nlohmann-json. Before anything is timed every way must write the same text
// (RapidJSON) or the same values (nlohmann-json) and read back the batch it was given. Then 10,000
// poses (a position, a rotation, a colour of four bytes and a rectangle) in the value types' JSON
// forms, beside RapidJSON's Writer writing the same text.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"

namespace
{
const int kEvents = 10000;

struct TelemetryEvent
{
    core::string type;
    double time = 0;
    int32_t frame = 0;
    float value = 0;
    uint32_t session = 0;

    static const char* GetTypeString() { return "TelemetryEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(time, "time");
        transfer.Transfer(frame, "frame");
        transfer.Transfer(value, "value");
        transfer.Transfer(session, "session");
    }
    bool operator==(const TelemetryEvent& o) const
    {
        // RapidJSON's default number parsing (the engine's reader uses it) may land a double a few
        // units in the last place away from what was written.
        return type == o.type && std::fabs(time - o.time) <= 1e-15 * std::fabs(o.time) && frame == o.frame &&
               value == o.value && session == o.session;
    }
};

struct TelemetryBatch
{
    core::string platform;
    int32_t count = 0;
    std::vector<TelemetryEvent> events;

    static const char* GetTypeString() { return "TelemetryBatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(platform, "platform");
        transfer.Transfer(count, "count");
        transfer.Transfer(events, "events");
    }
    bool operator==(const TelemetryBatch& o) const
    {
        return platform == o.platform && count == o.count && events == o.events;
    }
};

const char* const kTypes[] = {"frame_time", "scene_loaded", "crash_free", "input_latency", "memory_peak"};

TelemetryBatch MakeBatch()
{
    TelemetryBatch batch;
    batch.platform = "LinuxPlayer";
    batch.count = kEvents;
    batch.events.resize(kEvents);
    for (int i = 0; i < kEvents; ++i)
    {
        TelemetryEvent& e = batch.events[size_t(i)];
        e.type = kTypes[i % 5];
        e.time = 0.016667 * i;
        e.frame = i;
        e.value = float(i % 97) * 0.37f;
        e.session = 1234567u + uint32_t(i / 1000);
    }
    return batch;
}

const TelemetryBatch& Batch()
{
    static const TelemetryBatch batch = MakeBatch();
    return batch;
}

// The engine's way.
std::string EngineWrite(bool pretty)
{
    // Writing only reads the fields it is handed.
    JSONWrite writer;
    writer.Transfer(const_cast<TelemetryBatch&>(Batch()), "batch");
    core::string text;
    writer.OutputToString(text, pretty);
    return std::string(text.data(), text.size());
}

TelemetryBatch EngineRead(const std::string& text)
{
    JSONRead reader(text.c_str(), kNoTransferInstructionFlags);
    TelemetryBatch batch;
    reader.Transfer(batch, "batch");
    return batch;
}

// RapidJSON's writer and document, field by field.
template<class Writer>
void RapidWriteBatch(Writer& w)
{
    const TelemetryBatch& batch = Batch();
    w.StartObject();
    w.Key("batch");
    w.StartObject();
    w.Key("platform");
    w.String(batch.platform.data(), rapidjson::SizeType(batch.platform.size()));
    w.Key("count");
    w.Int(batch.count);
    w.Key("events");
    w.StartArray();
    for (const TelemetryEvent& e : batch.events)
    {
        w.StartObject();
        w.Key("type");
        w.String(e.type.data(), rapidjson::SizeType(e.type.size()));
        w.Key("time");
        w.Double(e.time);
        w.Key("frame");
        w.Int(e.frame);
        w.Key("value");
        w.Double(double(e.value));
        w.Key("session");
        w.Uint(e.session);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
}

std::string RapidWrite(bool pretty)
{
    rapidjson::StringBuffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 4);
        RapidWriteBatch(writer);
    }
    else
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        RapidWriteBatch(writer);
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

TelemetryBatch RapidRead(const std::string& text)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    TelemetryBatch batch;
    if (!document.IsObject())
        return batch;
    const auto root = document.FindMember("batch");
    if (root == document.MemberEnd() || !root->value.IsObject())
        return batch;
    const rapidjson::Value& b = root->value;
    const auto field = [](const rapidjson::Value& object, const char* name) -> const rapidjson::Value*
    {
        const auto found = object.FindMember(name);
        return found != object.MemberEnd() ? &found->value : nullptr;
    };
    if (const rapidjson::Value* v = field(b, "platform"); v != nullptr && v->IsString())
        batch.platform.assign(v->GetString(), v->GetStringLength());
    if (const rapidjson::Value* v = field(b, "count"); v != nullptr && v->IsInt())
        batch.count = v->GetInt();
    const rapidjson::Value* events = field(b, "events");
    if (events == nullptr || !events->IsArray())
        return batch;
    batch.events.resize(events->Size());
    for (rapidjson::SizeType i = 0; i < events->Size(); ++i)
    {
        const rapidjson::Value& object = (*events)[i];
        TelemetryEvent& e = batch.events[i];
        if (!object.IsObject())
            continue;
        if (const rapidjson::Value* v = field(object, "type"); v != nullptr && v->IsString())
            e.type.assign(v->GetString(), v->GetStringLength());
        if (const rapidjson::Value* v = field(object, "time"); v != nullptr && v->IsNumber())
            e.time = v->GetDouble();
        if (const rapidjson::Value* v = field(object, "frame"); v != nullptr && v->IsInt())
            e.frame = v->GetInt();
        if (const rapidjson::Value* v = field(object, "value"); v != nullptr && v->IsNumber())
            e.value = float(v->GetDouble());
        if (const rapidjson::Value* v = field(object, "session"); v != nullptr && v->IsUint())
            e.session = v->GetUint();
    }
    return batch;
}

// nlohmann-json, keys kept in the order written.
std::string NlohmannWrite(bool pretty)
{
    const TelemetryBatch& batch = Batch();
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const TelemetryEvent& e : batch.events)
        events.push_back({{"type", std::string(e.type.data(), e.type.size())},
                          {"time", e.time},
                          {"frame", e.frame},
                          {"value", double(e.value)},
                          {"session", e.session}});
    nlohmann::ordered_json root;
    root["batch"] = {{"platform", std::string(batch.platform.data(), batch.platform.size())},
                     {"count", batch.count},
                     {"events", std::move(events)}};
    return pretty ? root.dump(4) : root.dump();
}

TelemetryBatch NlohmannRead(const std::string& text)
{
    TelemetryBatch batch;
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    const auto b = root.find("batch");
    if (b == root.end() || !b->is_object())
        return batch;
    if (const auto v = b->find("platform"); v != b->end() && v->is_string())
    {
        const std::string& s = v->get_ref<const std::string&>();
        batch.platform.assign(s.data(), s.size());
    }
    if (const auto v = b->find("count"); v != b->end() && v->is_number_integer())
        batch.count = v->get<int32_t>();
    const auto events = b->find("events");
    if (events == b->end() || !events->is_array())
        return batch;
    batch.events.resize(events->size());
    size_t i = 0;
    for (const nlohmann::json& object : *events)
    {
        TelemetryEvent& e = batch.events[i++];
        if (!object.is_object())
            continue;
        if (const auto v = object.find("type"); v != object.end() && v->is_string())
        {
            const std::string& s = v->get_ref<const std::string&>();
            e.type.assign(s.data(), s.size());
        }
        if (const auto v = object.find("time"); v != object.end() && v->is_number())
            e.time = v->get<double>();
        if (const auto v = object.find("frame"); v != object.end() && v->is_number_integer())
            e.frame = v->get<int32_t>();
        if (const auto v = object.find("value"); v != object.end() && v->is_number())
            e.value = float(v->get<double>());
        if (const auto v = object.find("session"); v != object.end() && v->is_number_unsigned())
            e.session = v->get<uint32_t>();
    }
    return batch;
}

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    ColorRGBA32 color;
    Rectf rect;

    static const char* GetTypeString() { return "Pose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(rect, "rect");
    }
};

const std::vector<Pose>& Poses()
{
    static const std::vector<Pose> poses = []
    {
        std::vector<Pose> made(kEvents);
        for (int i = 0; i < kEvents; ++i)
        {
            Pose& p = made[size_t(i)];
            p.position = Vector3f(float(i) * 0.25f, -float(i) / 7.0f, 1000.0f + float(i));
            p.rotation = Quaternionf(0.0f, std::sin(float(i)), 0.0f, std::cos(float(i)));
            p.color = ColorRGBA32(uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255);
            p.rect = Rectf(float(i), 2.0f, 0.5f * float(i), 64.0f);
        }
        return made;
    }();
    return poses;
}

std::string EngineWritePoses(bool)
{
    JSONWrite writer;
    writer.Transfer(const_cast<std::vector<Pose>&>(Poses()), "poses"); // writing leaves them as they are
    core::string text;
    writer.OutputToString(text, false);
    return std::string(text.data(), text.size());
}

std::string RapidWritePoses(bool)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto number = [&w](const char* name, float value)
    {
        w.Key(name);
        w.Double(double(value));
    };
    w.StartObject();
    w.Key("poses");
    w.StartArray();
    for (const Pose& p : Poses())
    {
        w.StartObject();
        w.Key("position");
        w.StartObject();
        number("x", p.position.x);
        number("y", p.position.y);
        number("z", p.position.z);
        w.EndObject();
        w.Key("rotation");
        w.StartObject();
        number("x", p.rotation.x);
        number("y", p.rotation.y);
        number("z", p.rotation.z);
        number("w", p.rotation.w);
        w.EndObject();
        w.Key("color");
        w.StartObject();
        const char* const channels[] = {"r", "g", "b", "a"};
        for (int c = 0; c < 4; ++c)
        {
            w.Key(channels[c]);
            w.Uint(p.color[c]);
        }
        w.EndObject();
        w.Key("rect");
        w.StartObject();
        w.Key("serializedVersion");
        w.String("2");
        number("x", p.rect.x);
        number("y", p.rect.y);
        number("width", p.rect.width);
        number("height", p.rect.height);
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool EveryWayAgrees()
{
    if (EngineWritePoses(false) != RapidWritePoses(false))
    {
        fprintf(stderr, "the engine and RapidJSON wrote different value forms\n");
        return false;
    }
    for (bool pretty : {false, true})
    {
        const std::string engine = EngineWrite(pretty);
        if (engine != RapidWrite(pretty))
        {
            fprintf(stderr, "the engine and RapidJSON wrote different texts (pretty %d)\n", int(pretty));
            return false;
        }
        if (nlohmann::json::parse(engine) != nlohmann::json::parse(NlohmannWrite(pretty)))
        {
            fprintf(stderr, "the engine and nlohmann-json wrote different values (pretty %d)\n", int(pretty));
            return false;
        }
        if (!(EngineRead(engine) == Batch()) || !(RapidRead(engine) == Batch()) || !(NlohmannRead(engine) == Batch()))
        {
            fprintf(stderr, "a way did not read the batch back (pretty %d)\n", int(pretty));
            return false;
        }
    }
    return true;
}

template<std::string (*Write)(bool)>
void BM_Write(benchmark::State& state)
{
    const bool pretty = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const std::string text = Write(pretty);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template<TelemetryBatch (*Read)(const std::string&)>
void BM_Read(benchmark::State& state)
{
    const std::string text = EngineWrite(false);
    for (auto _ : state)
    {
        const TelemetryBatch batch = Read(text);
        benchmark::DoNotOptimize(batch.events.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JSONWrite_Engine(benchmark::State& state)
{
    BM_Write<&EngineWrite>(state);
}
void BM_JSONWrite_RapidJSON(benchmark::State& state)
{
    BM_Write<&RapidWrite>(state);
}
void BM_JSONWrite_Nlohmann(benchmark::State& state)
{
    BM_Write<&NlohmannWrite>(state);
}
void BM_JSONRead_Engine(benchmark::State& state)
{
    BM_Read<&EngineRead>(state);
}
void BM_JSONRead_RapidJSON(benchmark::State& state)
{
    BM_Read<&RapidRead>(state);
}
void BM_JSONRead_Nlohmann(benchmark::State& state)
{
    BM_Read<&NlohmannRead>(state);
}
void BM_JSONValueForms_Engine(benchmark::State& state)
{
    BM_Write<&EngineWritePoses>(state);
}
void BM_JSONValueForms_RapidJSON(benchmark::State& state)
{
    BM_Write<&RapidWritePoses>(state);
}
} // namespace

// 0 writes compact text, 1 pretty text.
BENCHMARK(BM_JSONWrite_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONWrite_RapidJSON)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONWrite_Nlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONRead_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONRead_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONRead_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONValueForms_Engine)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONValueForms_RapidJSON)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {{EveryWayAgrees}});
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_JSONWrite_Engine/0", "BM_JSONWrite_RapidJSON/0", "<=1.2");
BENCHMARK_COMPARE("BM_JSONWrite_Engine/1", "BM_JSONWrite_RapidJSON/1", "<=1.2");
BENCHMARK_COMPARE("BM_JSONRead_Engine", "BM_JSONRead_RapidJSON", "<=1.2");
BENCHMARK_COMPARE("BM_JSONWrite_Engine/0", "BM_JSONWrite_Nlohmann/0", "<=1");
BENCHMARK_COMPARE("BM_JSONWrite_Engine/1", "BM_JSONWrite_Nlohmann/1", "<=1");
BENCHMARK_COMPARE("BM_JSONRead_Engine", "BM_JSONRead_Nlohmann", "<=1");
BENCHMARK_COMPARE("BM_JSONValueForms_Engine/0", "BM_JSONValueForms_RapidJSON/0", "<=1.5");
