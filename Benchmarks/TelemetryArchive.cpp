// Archiving 10,000 telemetry events as a session container, restoring it and turning it into one
// header-and-events-array body, beside writing and reading the same bytes with fwrite and fread and
// making the same body with RapidJSON's Writer. The bodies are checked equal before timing. The
// engine's restore also checks that each stored line is one JSON object.
#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/SessionContainer.h"

using namespace TavloEngine::CloudWebService;

namespace
{
// Two routes lead from the same event lines through the disk to one JSON body: Fixture::Engine
// goes through SessionContainer, Fixture::Peer through stdio and RapidJSON. GetFixture builds the
// shared lines and folder once and compares the two bodies before handing the fixture out, so
// neither benchmark can time an unchecked result. Both routes remove what they wrote, which lets
// every iteration start from the same state. A failed step ends the whole process through Require.
const int kEventCount = 10000;
const char kHeader[] = R"({"sessionid":"4711","platform":"Linux","appid":"bench"})";

// Unlike assert, this stays active in builds that define NDEBUG, which matters because calls with
// needed side effects are passed as the condition.
void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "TelemetryArchive benchmark: %s\n", what);
        abort();
    }
}

struct Fixture
{
    // The process id keeps runs at the same time out of each other's folder, which the destructor
    // deletes with its contents.
    std::string root = "/tmp/lumbrel-telemetry-archive-" + std::to_string(getpid());
    std::vector<std::string> lines;
    // Scratch space shared by Engine's restore and Peer's fread, so the two must not run at once
    // on one fixture.
    char buffer[2048];

    Fixture()
    {
        // Event 40, for example, has ts 1700000000040, name level_3 (40 % 37) and score 280.
        for (int i = 0; i < kEventCount; ++i)
            lines.push_back(R"({"type":"custom.v1","msg":{"ts":)" + std::to_string(1700000000000ull + i) +
                            R"(,"name":"level_)" + std::to_string(i % 37) + R"(","params":{"score":)" +
                            std::to_string(i * 7) + "}}}");
        CreateDirectoryRecursive(root);
    }
    ~Fixture() { DeleteFileOrDirectoryIfExists(root, true); }

    std::string Engine()
    {
        // Only the name outlives the inner block. The first container is destroyed there, so the
        // second has to get its events from the disk.
        std::string name;
        {
            SessionContainer container;
            container.m_RootFolder = root;
            container.m_SessionHeader.m_Text = kHeader;
            for (const std::string& line : lines)
            {
                CloudEventInfo* info = CloudEventInfo::Create();
                info->m_EventData = line;
                container.AddEvent(info);
                // Gives up the reference that Create returned; info is not used after this.
                info->Release();
            }
            Require(container.Archive(), "archive failed");
            name = container.m_FolderName;
        }
        SessionContainer restored;
        restored.m_RootFolder = root;
        Require(restored.Restore(name, buffer, sizeof(buffer)), "restore failed");
        std::string body;
        uint64_t priority = 0;
        // Asks for all events in one block and requires that exactly that many came back, so a
        // partial body cannot pass as a fast run.
        Require(restored.GetJsonArrayDataBlock(kEventCount, "header", "events", body, priority) == kEventCount,
                "short body");
        // Without this, archives would pile up in the folder from one iteration to the next.
        restored.DeleteArchive(name);
        return body;
    }

    std::string Peer()
    {
        const std::string path = root + "/peer";
        FILE* file = fopen(path.c_str(), "wb");
        Require(file != nullptr, "peer open failed");
        for (const std::string& line : lines)
        {
            fwrite(line.data(), 1, line.size(), file);
            // The newline marks the end of a record, which works because none of the generated
            // lines contains one.
            fputc('\n', file);
        }
        fclose(file);
        file = fopen(path.c_str(), "rb");
        Require(file != nullptr, "peer reopen failed");
        std::vector<std::string> read;
        std::string pending;
        size_t got = 0;
        // Reads end at arbitrary points within a line, so pending carries the unfinished part into
        // the next chunk. A line is stored only when its newline arrives.
        while ((got = fread(buffer, 1, sizeof(buffer), file)) != 0)
        {
            for (size_t i = 0; i < got; ++i)
            {
                if (buffer[i] == '\n')
                {
                    read.push_back(pending);
                    pending.clear();
                }
                else
                    pending.push_back(buffer[i]);
            }
        }
        fclose(file);
        remove(path.c_str());
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        writer.StartObject();
        writer.Key("header");
        // RawValue copies the text without parsing it; the - 1 leaves out the array's terminating
        // zero.
        writer.RawValue(kHeader, sizeof(kHeader) - 1, rapidjson::kObjectType);
        writer.Key("events");
        writer.StartArray();
        for (const std::string& line : read)
            writer.RawValue(line.data(), line.size(), rapidjson::kObjectType);
        writer.EndArray();
        writer.EndObject();
        return std::string(text.GetString(), text.GetSize());
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    // Initialized after fixture and only once, so the comparison runs on the first call and later
    // calls just return.
    static const bool checked = []
    {
        Require(fixture.Engine() == fixture.Peer(), "the bodies differ");
        return true;
    }();
    (void)checked;
    return fixture;
}

void BM_TelemetryArchive_Engine(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.Engine());
}

void BM_TelemetryArchive_Peer(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.Peer());
}
} // namespace

BENCHMARK(BM_TelemetryArchive_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelemetryArchive_Peer)->Unit(benchmark::kMillisecond);
// The names must match the registered benchmarks; the aim is an engine time of at most twice the
// peer's.
BENCHMARK_COMPARE("BM_TelemetryArchive_Engine", "BM_TelemetryArchive_Peer", "<=2");
