// The command line: the input's NUL-separated arguments become argv (element 0 the program), then
// the option queries and the start-up decisions that read them (screen options, quality names,
// the start resolution, the stack-trace kind, the frame-run switches, the companion screen's
// number) run as the player's start runs them.
#include "Platform/Linux/LinuxPlayer.h"
#include "Runtime/ClusterRenderer/ClusterNode.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Tests/Fuzz/FuzzCommandLineGLSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

#include <cstring>

namespace
{
const char* const kOptions[] = {"batchmode",      "nographics",        "screen-fullscreen", "screen-width",
                                "screen-height",  "screen-quality",    "monitor",           "logfile",
                                "cleanedLogFile", "stackTraceLogType", "password",          "force-vulkan",
                                "runTests",       "automated",         "debugallocator",    "show-screen-selector",
                                "frame-step",     "quit-after-frames", "capture-frames",    "capture-folder",
                                "ovrinid",        "force-gl-ref"};
// The cluster options, whose values make a cluster node.
const char* const kClusterOptions[] = {"server", "client"};

void WriteSeeds(const std::string& folder)
{
    std::vector<std::vector<std::string>> lines = {
        {"Lumbrel", "-batchmode", "-nographics"},
        {"Lumbrel", "-screen-width", "1280", "-screen-height", "720", "-screen-fullscreen", "0"},
        {"Lumbrel", "-screen-quality", "Fantastic", "-monitor", "2", "-logFile", "out.log"},
        {"Lumbrel", "-stackTraceLogType", "Full", "-password", "secret", "-automated"},
        {"./Lumbrel", "-SCREEN-WIDTH", "-1", "extra", "values", "-"},
        {"Lumbrel", "-frame-step", "0.0166666667", "-quit-after-frames", "61", "-capture-frames", "1,60", "7",
         "-capture-folder", "shots"},
        // The four screen options at and beside their thresholds, and a flag that is no number.
        {"Marrowyn", "-screen-fullscreen", "abc", "-screen-width", "299", "-screen-height", "200", "-screen-quality",
         "0"},
        {"Marrowyn", "-screen-fullscreen", "1", "-screen-width", "300", "-screen-height", "199", "-screen-quality",
         "3"},
        // Cluster nodes: values by position, too few, and addresses that do not split.
        {"Lumbrel", "-server", "2", "127.0.0.1:0", "-", "250", "3500", "3000"},
        {"Lumbrel", "-client", "1", "127.0.0.1:9", "*:*", "100"},
        {"Lumbrel", "-server", "2"},
        {"Lumbrel", "-client", "x", "1234567890123456:1", "a/127.0.0.1:123456"},
        // The companion screen's number: plain, signed, past 32 bits, not a number, missing.
        {"Lumbrel", "-ovrinid", "7"},
        {"Lumbrel", "-ovrinid", "-12", "-ovrinid", "99999999999999999999"},
        {"Lumbrel", "-ovrinid", "0x1f", "-batchmode"},
        {"Lumbrel", "-ovrinid"},
    };
    for (std::vector<std::string>& line : fuzz::ForceGLRefCommandLines())
        lines.push_back(std::move(line));
    int n = 0;
    for (const std::vector<std::string>& line : lines)
    {
        fuzz::Bytes seed;
        for (const std::string& argument : line)
        {
            seed.insert(seed.end(), argument.begin(), argument.end());
            seed.push_back(0);
        }
        fuzz::WriteSeed(folder, "line" + std::to_string(n++), seed);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process keeps the argument array, so it lives until the next input replaces it.
    static std::vector<std::string> s_Arguments;
    static std::vector<const char*> s_Argv;
    s_Arguments.clear();
    s_Argv.clear();
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t start = 0; start < size;)
    {
        const void* nul = memchr(text + start, 0, size - start);
        const size_t end = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : size;
        s_Arguments.emplace_back(text + start, end - start);
        start = end + 1;
    }
    for (const std::string& argument : s_Arguments)
        s_Argv.push_back(argument.c_str());
    s_Argv.push_back(nullptr);
    SetupArgv(int(s_Arguments.size()), s_Argv.data());

    for (const char* option : kClusterOptions)
        GetValuesForARGV(option);
    for (const char* option : kOptions)
    {
        HasARGV(option);
        GetValuesForARGV(option);
        GetFirstValueForARGV(option);
    }
    GetAllArguments();
    IsBatchmode();
    IsHumanControllingUs();
    PrintARGV();
    const StartupScreenOptions options = ParseStartupScreenOptions();
    ScreenQualityFromText(GetFirstValueForARGV("screen-quality").c_str());
    DecideStartupResolution(options, 1024, 768, false, true);
    ParseFrameRunOptions(false);
    ParseFrameRunOptions(true);
    // The companion screen's segment number, as the module reads it.
    StringToInt(GetFirstValueForARGV("ovrinid").c_str());
    if (!s_Arguments.empty())
        FindExecutablePath(s_Arguments[0].c_str());
    // The cluster node the options make (its socket opened on loopback or refused), then destroyed.
    if (ClusterNode* node = HasARGV("server")   ? ProcessServerArgs(GetValuesForARGV("server"))
                            : HasARGV("client") ? ProcessClientArgs(GetValuesForARGV("client"))
                                                : nullptr)
        TAVLO_DELETE(node, kMemClusterRenderer);
    SetupArgv(0, nullptr);
    return 0;
}
