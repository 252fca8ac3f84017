// A telemetry batch of 10,000 events written as JSON (compact and pretty) and read back into its
// records: the engine's transfer functions beside RapidJSON's own Writer and Document with the same
// lookups, and beside nlohmann-json. Before anything is timed every way must write the same text
// (RapidJSON) or the same values (nlohmann-json) and read back the batch it was given. Then 10,000
// poses (a position, a rotation, a colour of four bytes and a rectangle) in the value types' JSON
// forms, beside RapidJSON's Writer writing the same text. Last, a script's batch of 10,000 records of
// twelve fields through JsonUtility's ToJson and FromJson paths, beside RapidJSON's Writer and
// Document moving the same managed fields by hand (the same text first, and each read batch writes
// it again).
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
#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONUtility.h"
#include "Runtime/Web/JSONWrite.h"

namespace
{
// The number of telemetry events, and also of poses.
const int kEvents = 10000;

// Transfer names the fields once for writing and reading alike. Its order is the order of the keys
// in the text, which RapidWriteBatch has to repeat for the texts to match.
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
    // The tolerance on time is relative: event 9999, at about 166.65, may be off by 1.7e-13, while
    // event 0 must read back as exactly 0. The float value is compared exactly, since an error in
    // the last places of a double normally vanishes when it is narrowed.
    bool operator==(const TelemetryEvent& o) const
    {
        // RapidJSON's default number parsing (the engine's reader uses it) may land a double a few
        // units in the last place away from what was written.
        return type == o.type && std::fabs(time - o.time) <= 1e-15 * std::fabs(o.time) && frame == o.frame &&
               value == o.value && session == o.session;
    }
};

// The root record of the batch. Its count is a field of its own, written and compared separately
// from the length of events.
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
    // Comparing the vectors also compares their sizes, so a reader that loses or adds an event
    // fails here.
    bool operator==(const TelemetryBatch& o) const
    {
        return platform == o.platform && count == o.count && events == o.events;
    }
};

const char* const kTypes[] = {"frame_time", "scene_loaded", "crash_free", "input_latency", "memory_peak"};

// Everything derives from the index, so each run sees the same batch. Event 1234 gets type 1234 %
// 5 = 4, "memory_peak", frame 1234, value 70 * 0.37 (1234 % 97 is 70) and session 1234567 + 1.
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

// Built once and then shared, so making the batch is not part of the repeated work that is timed.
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
    // Transfer takes a non-const reference because the same function serves reading, hence the
    // cast.
    writer.Transfer(const_cast<TelemetryBatch&>(Batch()), "batch");
    core::string text;
    writer.OutputToString(text, pretty);
    // This copy is part of the timed work; RapidWrite makes the same one out of its buffer.
    return std::string(text.data(), text.size());
}

// Fields the text does not supply keep the defaults of a new batch. The name "batch" must be the
// key EngineWrite used for the root.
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
    // Keys follow the order of the two Transfer functions, because EveryWayAgrees compares this
    // output with the engine's text byte for byte.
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
        // The float is widened first, so 0.37f is written with the digits of its double value,
        // 0.37000000476..., and not as 0.37. The engine's text has to show the same digits.
        w.Double(double(e.value));
        w.Key("session");
        w.Uint(e.session);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
}

// In RapidJSON compact and pretty output are separate writer types, so the choice is made here
// once and the template writes the fields for either.
std::string RapidWrite(bool pretty)
{
    rapidjson::StringBuffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        // Four spaces per level must equal the engine's own indent, since the pretty texts are
        // compared as well.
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

// Reads as tolerantly as a transfer would: a missing member or one of the wrong type leaves the
// field at its default, and a text without the expected root gives an empty batch.
TelemetryBatch RapidRead(const std::string& text)
{
    rapidjson::Document document;
    // The iterative parser keeps its state on its own stack instead of recursing, so deep nesting
    // does not use up the call stack. After a parse error the new document is still null, and the
    // IsObject test below returns the empty batch.
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
    TelemetryBatch batch;
    if (!document.IsObject())
        return batch;
    const auto root = document.FindMember("batch");
    if (root == document.MemberEnd() || !root->value.IsObject())
        return batch;
    const rapidjson::Value& b = root->value;
    // Returns null for a missing member. Each use then tests the type before calling a getter,
    // because RapidJSON's getters assert when the type is wrong.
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
    // Creates default events for the full length first, so an element that is not an object is
    // skipped without shifting the ones after it.
    batch.events.resize(events->Size());
    for (rapidjson::SizeType i = 0; i < events->Size(); ++i)
    {
        const rapidjson::Value& object = (*events)[i];
        TelemetryEvent& e = batch.events[i];
        if (!object.IsObject())
            continue;
        if (const rapidjson::Value* v = field(object, "type"); v != nullptr && v->IsString())
            e.type.assign(v->GetString(), v->GetStringLength());
        // IsNumber accepts integers too, so a time written as 3 is read as 3.0.
        if (const rapidjson::Value* v = field(object, "time"); v != nullptr && v->IsNumber())
            e.time = v->GetDouble();
        if (const rapidjson::Value* v = field(object, "frame"); v != nullptr && v->IsInt())
            e.frame = v->GetInt();
        if (const rapidjson::Value* v = field(object, "value"); v != nullptr && v->IsNumber())
            e.value = float(v->GetDouble());
        // IsUint refuses negative numbers and those above 4294967295, which leaves the session at
        // 0.
        if (const rapidjson::Value* v = field(object, "session"); v != nullptr && v->IsUint())
            e.session = v->GetUint();
    }
    return batch;
}

// nlohmann-json, keys kept in the order written.
std::string NlohmannWrite(bool pretty)
{
    const TelemetryBatch& batch = Batch();
    // Unlike the streaming writers, this way builds the whole tree before any text is made, and
    // that cost is in its time.
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const TelemetryEvent& e : batch.events)
        events.push_back({{"type", std::string(e.type.data(), e.type.size())},
                          {"time", e.time},
                          {"frame", e.frame},
                          {"value", double(e.value)},
                          {"session", e.session}});
    nlohmann::ordered_json root;
    // nlohmann-json turns a braced list of pairs that start with a string into an object. The
    // events are moved in so that the tree just built is not copied.
    root["batch"] = {{"platform", std::string(batch.platform.data(), batch.platform.size())},
                     {"count", batch.count},
                     {"events", std::move(events)}};
    return pretty ? root.dump(4) : root.dump();
}

TelemetryBatch NlohmannRead(const std::string& text)
{
    TelemetryBatch batch;
    // With exceptions turned off, a text that does not parse gives a discarded value. Looking up
    // "batch" in it finds nothing, so the default batch is returned.
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    const auto b = root.find("batch");
    if (b == root.end() || !b->is_object())
        return batch;
    if (const auto v = b->find("platform"); v != b->end() && v->is_string())
    {
        // Takes a reference to the stored string, so the characters are copied just once, into the
        // batch.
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
        // The index advances before the object test, so a skipped element still uses up its slot
        // and later events stay in place.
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
        // The parser stores non-negative integers as unsigned, so 1234567 passes this test and -1
        // does not.
        if (const auto v = object.find("session"); v != object.end() && v->is_number_unsigned())
            e.session = v->get<uint32_t>();
    }
    return batch;
}

// Covers the value types that have a JSON form of their own. RapidWritePoses spells those forms
// out by hand, so a field changed here has to change there too.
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

// Made once by a lambda called on the spot, and constant from then on, so both writers see the
// same poses.
const std::vector<Pose>& Poses()
{
    static const std::vector<Pose> poses = []
    {
        std::vector<Pose> made(kEvents);
        for (int i = 0; i < kEvents; ++i)
        {
            Pose& p = made[size_t(i)];
            p.position = Vector3f(float(i) * 0.25f, -float(i) / 7.0f, 1000.0f + float(i));
            // Sine and cosine of the same angle make a unit quaternion turning about y.
            p.rotation = Quaternionf(0.0f, std::sin(float(i)), 0.0f, std::cos(float(i)));
            // The channels wrap at 256: for i = 100 they are 100, 300 - 256 = 44, 700 - 512 = 188
            // and 255.
            p.color = ColorRGBA32(uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255);
            p.rect = Rectf(float(i), 2.0f, 0.5f * float(i), 64.0f);
        }
        return made;
    }();
    return poses;
}

// The unnamed flag is there to fit the signature BM_Write expects; poses are written compact
// whatever it says.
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
    // Writes a key and its float, widened to double for the same reason as in RapidWriteBatch.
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
        // The engine's form of a rectangle starts with this version, written as a string; the
        // texts would differ without it.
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

// Run before the timings, so that no speed is reported for ways that do different work. The
// cheapest comparison, the poses, comes first; the batch is then tried in compact and pretty form.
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
        // Compared as parsed values and not as text, because two libraries may print the same
        // double with different digits. These objects ignore key order as well.
        if (nlohmann::json::parse(engine) != nlohmann::json::parse(NlohmannWrite(pretty)))
        {
            fprintf(stderr, "the engine and nlohmann-json wrote different values (pretty %d)\n", int(pretty));
            return false;
        }
        // All three readers get the engine's text. The true batch stands on the right of each
        // comparison, so the tolerance on time is scaled by the original value.
        if (!(EngineRead(engine) == Batch()) || !(RapidRead(engine) == Batch()) || !(NlohmannRead(engine) == Batch()))
        {
            fprintf(stderr, "a way did not read the batch back (pretty %d)\n", int(pretty));
            return false;
        }
    }
    return true;
}

// The way to write is a template argument, so one loop serves each library and the function called
// is known at compile time.
template<std::string (*Write)(bool)>
void BM_Write(benchmark::State& state)
{
    const bool pretty = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const std::string text = Write(pretty);
        // Every iteration writes the same text, so the size of the last one times the iterations
        // gives the total bytes.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template<TelemetryBatch (*Read)(const std::string&)>
void BM_Read(benchmark::State& state)
{
    // Every reader is timed on the same compact text, so their byte rates compare directly.
    const std::string text = EngineWrite(false);
    for (auto _ : state)
    {
        // The batch is destroyed inside the loop, so freeing its events and strings counts as well
        // as reading them.
        const TelemetryBatch batch = Read(text);
        benchmark::DoNotOptimize(batch.events.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Plain functions around the templates give the runs simple names, which the comparison lines at
// the end use.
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

// ---- script objects: a batch of 10,000 records of twelve fields through JsonUtility's transfer,
// beside RapidJSON's Writer and Document moving the same fields of the same managed objects by hand.

const int kScriptItems = 10000;
// The order matters: position here is the index into ScriptBatch::offsets, and the RapidJSON
// functions use those indexes as bare numbers, o[0] for "id" up to o[11] for "speed".
const char* const kItemFields[] = {"id",     "name",  "x",     "y",     "z",    "time",
                                   "active", "flags", "stamp", "level", "kind", "speed"};
constexpr int kItemFieldCount = int(sizeof(kItemFields) / sizeof(kItemFields[0]));

// The managed batch with what is needed to reach its fields from native code. Offsets are in bytes
// from the start of the object, so a field is read without a lookup by name.
struct ScriptBatch
{
    MonoClass* batchClass = nullptr;
    MonoClass* itemClass = nullptr;
    MonoObject* batch = nullptr;
    int32_t itemsOffset = 0;
    int32_t offsets[kItemFieldCount] = {};
};

// Answers -1 for a field the class does not have, which cannot be mistaken for an offset.
int32_t OffsetOf(MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    return field != nullptr ? scripting_field_get_offset(field) : -1;
}

// Starts the managed runtime and makes the batch on the first call; success or failure is then
// remembered. The benchmarks use the result without a null test, so ScriptWaysAgree, which does
// test it, has to come first.
const ScriptBatch* GetScriptBatch()
{
    static const ScriptBatch* const batch = []() -> const ScriptBatch*
    {
        MonoImage* image = StartEngineWithManagedFixture();
        if (image == nullptr)
            return nullptr;
        // Static, because the address returned below must outlive the lambda.
        static ScriptBatch b;
        b.batchClass = scripting_class_from_name(image, "", "JsonBenchBatch");
        b.itemClass = scripting_class_from_name(image, "", "JsonBenchItem");
        if (b.batchClass == nullptr || b.itemClass == nullptr)
            return nullptr;
        const ScriptingMethodMono make = scripting_class_get_method_from_name(b.batchClass, "Make", 1);
        int count = kScriptItems;
        // The runtime takes a value-type argument as a pointer to the value, so the array holds
        // the address of count and not the number itself.
        void* arguments[] = {&count};
        MonoObject* exception = nullptr;
        b.batch = make.method != nullptr ? scripting_method_invoke(make, nullptr, arguments, &exception) : nullptr;
        if (b.batch == nullptr || exception != nullptr)
            return nullptr;
        // Native static memory does not keep a managed object alive by itself, so the handle
        // protects the pointer stored in b.
        scripting_gchandle_new(b.batch); // held for the program's life
        b.itemsOffset = OffsetOf(b.batchClass, "items");
        for (int i = 0; i < kItemFieldCount; ++i)
            if ((b.offsets[i] = OffsetOf(b.itemClass, kItemFields[i])) < 0)
                return nullptr;
        return &b;
    }();
    return batch;
}

// Copies the bytes, which avoids casting the address to a T pointer. T must have the size of the
// managed field: a bool is loaded as uint8_t and a short as int16_t.
template<class T>
T Load(const MonoObject* object, int32_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(T));
    return value;
}
// For plain values only. References are stored through the collector's write barrier instead, as
// ScriptFromJsonRapid does for strings and arrays.
template<class T>
void StoreValue(MonoObject* object, int32_t offset, T value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

std::string ScriptToJsonEngine(MonoObject* batch)
{
    core::string text(kMemTempAlloc);
    JSONUtility::SerializeObject(batch, text, false, kNoTransferInstructionFlags);
    return std::string(text.data(), text.size());
}

// Writes the fields in the order of kItemFields, which must also be the order the engine's
// transfer gives them, as the two texts are compared whole.
std::string ScriptToJsonRapid(MonoObject* batch)
{
    const ScriptBatch& b = *GetScriptBatch();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("items");
    w.StartArray();
    MonoArray* items = Load<MonoArray*>(batch, b.itemsOffset);
    // A null array is written as an empty one.
    const uint32_t n = items != nullptr ? scripting_array_length(items) : 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const MonoObject* item = Scripting::GetScriptingArrayObjectElementNoRefImpl(items, int(i));
        const int32_t* o = b.offsets;
        w.StartObject();
        w.Key("id");
        w.Int(Load<int32_t>(item, o[0]));
        w.Key("name");
        MonoString* name = Load<MonoString*>(item, o[1]);
        // A null name becomes an empty string. The conversion from managed text happens for each
        // item and is part of this way's time.
        const std::string text = name != nullptr ? MonoStringToCpp(name) : std::string();
        w.String(text.data(), rapidjson::SizeType(text.size()));
        w.Key("x");
        w.Double(double(Load<float>(item, o[2])));
        w.Key("y");
        w.Double(double(Load<float>(item, o[3])));
        w.Key("z");
        w.Double(double(Load<float>(item, o[4])));
        w.Key("time");
        w.Double(Load<double>(item, o[5]));
        w.Key("active");
        w.Bool(Load<uint8_t>(item, o[6]) != 0);
        w.Key("flags");
        w.Uint(Load<uint32_t>(item, o[7]));
        w.Key("stamp");
        w.Int64(Load<int64_t>(item, o[8]));
        w.Key("level");
        w.Int(Load<int16_t>(item, o[9]));
        w.Key("kind");
        w.Uint(Load<uint8_t>(item, o[10]));
        w.Key("speed");
        w.Double(double(Load<float>(item, o[11])));
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Copying the text into the engine's string type is timed too. The error message is dropped,
// because callers judge by the returned object.
MonoObject* ScriptFromJsonEngine(const std::string& json)
{
    core::string text(json.data(), json.size(), kMemTempAlloc);
    core::string error(kMemTempAlloc);
    return JSONUtility::DeserializeObject(text, GetScriptBatch()->batchClass, error, kNoTransferInstructionFlags);
}

// Expects a text the engine wrote: members may be missing, but their types are not tested as
// RapidRead tests them.
MonoObject* ScriptFromJsonRapid(const std::string& json)
{
    const ScriptBatch& b = *GetScriptBatch();
    // ParseInsitu rewrites its buffer and leaves the document's strings pointing into it. The copy
    // keeps the caller's text intact for the next iteration, and being declared before the
    // document it also outlives it.
    std::string text = json;
    rapidjson::Document document;
    document.ParseInsitu(text.data());
    if (document.HasParseError() || !document.IsObject())
        return nullptr;
    MonoObject* batch = Scripting::RuntimeCreateAndInitObjectLogException(b.batchClass);
    const auto found = document.FindMember("items");
    // Without an array of items the batch is returned as its constructor left it.
    if (batch == nullptr || found == document.MemberEnd() || !found->value.IsArray())
        return batch;
    const auto& array = found->value.GetArray();
    // The items are class instances, so each element is a reference of pointer size.
    MonoArray* items = scripting_array_new(b.itemClass, sizeof(void*), array.Size());
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i)
    {
        const auto& e = array[i];
        MonoObject* item = scripting_object_new(b.itemClass);
        // Runs the managed constructor, so members absent from the text keep the values it sets.
        Scripting::RuntimeObjectInitLogException(item);
        const int32_t* o = b.offsets;
        auto member = [&](const char* key) -> const rapidjson::Value*
        {
            const auto m = e.FindMember(key);
            return m != e.MemberEnd() ? &m->value : nullptr;
        };
        if (const auto* v = member("id"))
            StoreValue<int32_t>(item, o[0], v->GetInt());
        if (const auto* v = member("name"))
            scripting_gc_wbarrier_generic_store(
                reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(item) + o[1]),
                reinterpret_cast<MonoObject*>(MonoStringNewLength(v->GetString(), int(v->GetStringLength()))));
        if (const auto* v = member("x"))
            StoreValue<float>(item, o[2], float(v->GetDouble()));
        if (const auto* v = member("y"))
            StoreValue<float>(item, o[3], float(v->GetDouble()));
        if (const auto* v = member("z"))
            StoreValue<float>(item, o[4], float(v->GetDouble()));
        if (const auto* v = member("time"))
            StoreValue<double>(item, o[5], v->GetDouble());
        if (const auto* v = member("active"))
            StoreValue<uint8_t>(item, o[6], v->GetBool() ? 1 : 0);
        if (const auto* v = member("flags"))
            StoreValue<uint32_t>(item, o[7], v->GetUint());
        if (const auto* v = member("stamp"))
            StoreValue<int64_t>(item, o[8], v->GetInt64());
        if (const auto* v = member("level"))
            StoreValue<int16_t>(item, o[9], int16_t(v->GetInt()));
        if (const auto* v = member("kind"))
            StoreValue<uint8_t>(item, o[10], uint8_t(v->GetUint()));
        if (const auto* v = member("speed"))
            StoreValue<float>(item, o[11], float(v->GetDouble()));
        // Stored after its fields are set, again through the barrier, as the array is a managed
        // object too.
        scripting_gc_wbarrier_generic_store(Scripting::GetScriptingArrayObjectElementImpl(items, int(i)), item);
    }
    // The array is attached to the batch last, once every element is in place.
    scripting_gc_wbarrier_generic_store(reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(batch) + b.itemsOffset),
                                        reinterpret_cast<MonoObject*>(items));
    return batch;
}

// Both ways write the same text of the batch, and both read it back into a batch that writes it again.
bool ScriptWaysAgree()
{
    const ScriptBatch* b = GetScriptBatch();
    if (b == nullptr)
    {
        fprintf(stderr, "the managed runtime with the scripting fixture did not start\n");
        return false;
    }
    const std::string engine = ScriptToJsonEngine(b->batch);
    // Equal texts are not enough, since two empty batches would agree as well. At least 100 bytes
    // per record, 1,000,000 in all, shows that the items were really written.
    if (engine != ScriptToJsonRapid(b->batch) || engine.size() < size_t(kScriptItems) * 100)
    {
        fprintf(stderr, "JsonUtility's transfer and RapidJSON by hand wrote different texts of the script batch\n");
        return false;
    }
    MonoObject* engineRead = ScriptFromJsonEngine(engine);
    MonoObject* rapidRead = ScriptFromJsonRapid(engine);
    // Writing the read objects out again stands in for a field-by-field comparison of managed
    // objects. Both go through the engine's writer, so a difference can only come from the
    // reading.
    if (engineRead == nullptr || rapidRead == nullptr || ScriptToJsonEngine(engineRead) != engine ||
        ScriptToJsonEngine(rapidRead) != engine)
    {
        fprintf(stderr, "a way did not read the script batch back\n");
        return false;
    }
    return true;
}

// Counts records, where BM_Write counts bytes, so the rates of the script runs are in items per
// second.
template<std::string (*Write)(MonoObject*)>
void BM_ScriptWrite(benchmark::State& state)
{
    MonoObject* batch = GetScriptBatch()->batch;
    for (auto _ : state)
    {
        const std::string text = Write(batch);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScriptItems);
}

template<MonoObject* (*Read)(const std::string&)>
void BM_ScriptRead(benchmark::State& state)
{
    // Made once before the loop, so both readers parse the same text and writing it is not timed.
    const std::string text = ScriptToJsonEngine(GetScriptBatch()->batch);
    for (auto _ : state)
    {
        // Every iteration abandons a batch of 10,000 managed items, so collections this sets off
        // fall inside the measured time, for both ways alike.
        MonoObject* batch = Read(text);
        benchmark::DoNotOptimize(batch);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kScriptItems);
}

void BM_JsonUtilityToJson_Engine(benchmark::State& state)
{
    BM_ScriptWrite<&ScriptToJsonEngine>(state);
}
void BM_JsonUtilityToJson_RapidJSON(benchmark::State& state)
{
    BM_ScriptWrite<&ScriptToJsonRapid>(state);
}
void BM_JsonUtilityFromJson_Engine(benchmark::State& state)
{
    BM_ScriptRead<&ScriptFromJsonEngine>(state);
}
void BM_JsonUtilityFromJson_RapidJSON(benchmark::State& state)
{
    BM_ScriptRead<&ScriptFromJsonRapid>(state);
}
} // namespace

// 0 writes compact text, 1 pretty text.
BENCHMARK(BM_JSONWrite_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONWrite_RapidJSON)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONWrite_Nlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The readers take no argument, so their names have no "/0" or "/1" ending.
BENCHMARK(BM_JSONRead_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONRead_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONRead_Nlohmann)->Unit(benchmark::kMillisecond);
// The poses have no pretty form here, but BM_Write reads range(0), so an argument must be given.
// It also puts the "/0" into the name the comparison uses.
BENCHMARK(BM_JSONValueForms_Engine)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONValueForms_RapidJSON)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonUtilityToJson_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonUtilityToJson_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonUtilityFromJson_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonUtilityFromJson_RapidJSON)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Both checks are handed over with the arguments, so the agreement of all ways is tested along
    // with the run. The second one also starts the managed runtime the script benchmarks need.
    return RunEngineBenchmarks(argc, argv, {{EveryWayAgrees}, {ScriptWaysAgree}});
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_JSONWrite_Engine/0", "BM_JSONWrite_RapidJSON/0", "<=1.2");
BENCHMARK_COMPARE("BM_JSONWrite_Engine/1", "BM_JSONWrite_RapidJSON/1", "<=1.2");
BENCHMARK_COMPARE("BM_JSONRead_Engine", "BM_JSONRead_RapidJSON", "<=1.2");
// Against nlohmann-json the aim is stricter than against RapidJSON: the engine may not take longer
// at all.
BENCHMARK_COMPARE("BM_JSONWrite_Engine/0", "BM_JSONWrite_Nlohmann/0", "<=1");
BENCHMARK_COMPARE("BM_JSONWrite_Engine/1", "BM_JSONWrite_Nlohmann/1", "<=1");
BENCHMARK_COMPARE("BM_JSONRead_Engine", "BM_JSONRead_Nlohmann", "<=1");
BENCHMARK_COMPARE("BM_JSONValueForms_Engine/0", "BM_JSONValueForms_RapidJSON/0", "<=1.5");
// The script paths are allowed twice the time of the hand-written peer, which knows its twelve
// fields and their offsets in advance.
BENCHMARK_COMPARE("BM_JsonUtilityToJson_Engine", "BM_JsonUtilityToJson_RapidJSON", "<=2");
BENCHMARK_COMPARE("BM_JsonUtilityFromJson_Engine", "BM_JsonUtilityFromJson_RapidJSON", "<=2");
