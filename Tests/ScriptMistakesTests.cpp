// A game's scripts making the mistakes games make, in the real player: destroying what is running
// from every callback, toggling and re-parenting inside activation, adding, cloning and loading
// scenes inside OnDestroy, OnDisable and OnApplicationQuit, throwing from every callback,
// recursing without end, passing null to engine calls, using destroyed objects and calling the
// engine from a finalizer and from another thread. One player start runs every case in turn (the
// fixture's driver, one case every few frames); the player must play to the end without a signal
// or a hang, pass every case's check, log each exception once and repeat no line frame after frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class ScriptMistakes : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        // Among its mistakes the game calls engine functions from a thread of its own, which the race
        // detector rightly reports; the dev and address-sanitizer builds run the game.
        GTEST_SKIP() << "the game calls the engine from a thread of its own on purpose";
#endif
        RuntimeStartupTest::SetUp();
        struct stat info;
        if (stat(GetScriptMistakesFixtureAssemblyPath().c_str(), &info) != 0)
            GTEST_SKIP() << "the mistakes game's scripts were not built";
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
        SampleGameOptions options;
        options.linkRuntime = true;
        options.extraAssemblyPath = GetScriptMistakesFixtureAssemblyPath();
        options.extraNamespace = "ScriptMistakes";
        options.extraScriptedObjects = {{"Mistakes", {"MistakeDriver"}}};
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Run(const std::vector<std::string>& arguments, const std::string& display)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", display},
                               {"TAVLO_LOG_FILE", ""},
                               // The GL driver keeps blocks through a library it has unloaded by exit.
                               {"LSAN_OPTIONS", "detect_leaks=0"}};
        if (const char* only = getenv("SCRIPT_MISTAKES_ONLY"))
            options.environment["SCRIPT_MISTAKES_ONLY"] = only;
        options.timeoutSeconds = 120;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        options.timeoutSeconds *= 4;
#else
        // The player, its managed runtime and the GL driver take about 4 GB of address space.
        options.addressSpaceLimit = size_t(6) << 30;
#endif
        return RunProgram(m_Executable, arguments, options);
    }

    // The run ended by itself after every case, each case's check passed, and no line but the
    // fixture's own came back in many frames.
    void Check(const ProgramResult& result, bool rendering)
    {
        const std::string& log = result.output;
        ASSERT_FALSE(result.timedOut) << log;
        EXPECT_EQ(0, result.exitCode) << log << result.errors;
        EXPECT_NE(std::string::npos, log.find("Mistakes: done")) << log << result.errors;
        // What the scripts were told, for the reader of the test's output.
        for (const std::string& line : LinesOf(log))
            if (line.rfind("Mistakes: ", 0) == 0 && line.rfind("Mistakes: case ", 0) != 0 &&
                line.rfind("Mistakes: destroyer ", 0) != 0)
                std::cout << line << "\n";
        std::set<std::string> failed;
        int passed = 0;
        for (const std::string& line : LinesOf(log))
        {
            if (line.rfind("Mistakes: case ", 0) != 0)
                continue;
            if (line.find(" passed") != std::string::npos)
                ++passed;
            // Callbacks of rendering, OnGUI among them (it runs for each repaint), are not called in
            // a player without graphics; a windowed player reaches them all.
            else if (line.find(" failed: ") != std::string::npos &&
                     (rendering || line.find("not reached") == std::string::npos))
                failed.insert(line);
        }
        EXPECT_TRUE(failed.empty()) << [&] {
            std::string list;
            for (const std::string& line : failed)
                list += line + "\n";
            return list;
        }() << log;
        EXPECT_GT(passed, 100) << log;

        // Each exception a callback throws is logged once (the Update thrower throws in three frames).
        const std::map<std::string, int> throws = {
            {"Awake", 1},       {"OnEnable", 1},       {"Start", 1},          {"Update", 3},
            {"LateUpdate", 1},  {"FixedUpdate", 1},    {"OnDisable", 1},      {"OnDestroy", 1},
            {"Coroutine", 1},   {"Invoke", 1},         {"OnTriggerEnter", 1}, {"OnCollisionEnter", 1},
            {"OnTriggerEnter2D", 1}, {"OnCollisionEnter2D", 1}, {"OnApplicationQuit", 1}};
        for (const auto& [callback, count] : throws)
            EXPECT_EQ(count, CountOf(log, "InvalidOperationException: thrower ThrowIn" + callback + " threw in " +
                                                  callback + "\n"))
                << callback << "\n"
                << log;
        // A coroutine ends with its object, and no toggle inside activation calls back without end.
        EXPECT_EQ(std::string::npos, log.find("went on after its object was destroyed")) << log;
        EXPECT_EQ(std::string::npos, log.find("called back without end")) << log;
        // A message that sends itself again, and an Awake that clones its own object, each end once
        // the stack is nearly spent, with one exception each.
        EXPECT_NE(std::string::npos, log.find("Mistakes: a message sent again without end: none (deep enough: True)"))
            << log;
        EXPECT_NE(std::string::npos, log.find("Mistakes: self cloners made True")) << log;
        EXPECT_EQ(2, CountOf(log, "StackOverflowException: The script calls itself through the engine without end"))
            << log;
        if (rendering)
        {
            EXPECT_NE(std::string::npos, log.find("InOnGUI passed")) << "a windowed player runs OnGUI\n" << log;
            for (const char* callback : {"OnRenderObject", "OnBecameVisible"})
                EXPECT_EQ(1, CountOf(log, std::string("threw in ") + callback + "\n")) << callback << "\n" << log;
        }

        // No line but the fixture's and the trailers of script messages comes back in 30 frames'
        // worth of the log: the case lines mark the frames.
        std::map<std::string, int> seen;
        for (const std::string& line : LinesOf(log))
            if (line.compare(0, 10, "Mistakes: ") != 0 && line.compare(0, 10, "(Filename:") != 0 &&
                line.find_first_not_of(' ') != std::string::npos && line.compare(0, 4, "  at") != 0)
                ++seen[line];
        for (const auto& [line, count] : seen)
            EXPECT_LT(count, 30) << "logged again and again: " << line;
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(ScriptMistakes, NoMistakeOfAScriptEndsOrHangsThePlayerAndEachIsReportedOnce)
{
    const ProgramResult result =
        Run({"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "3000"}, ":255");
    Check(result, false);
}

TEST_F(ScriptMistakes, NoMistakeOfAScriptEndsOrHangsTheWindowedPlayerOnEitherDevice)
{
    XvfbServer server;
    START_XVFB_OR_SKIP(server, 640, 480, false);
    for (const char* mode : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        SCOPED_TRACE(mode);
        const ProgramResult result = Run({"-logfile", "-screen-width", "320", "-screen-height", "240",
                                          "-screen-fullscreen", "0", "-frame-step", "0.02", "-quit-after-frames",
                                          "3000", mode},
                                         server.GetDisplayName());
        Check(result, true);
        if (HasFatalFailure())
            return;
    }
}
} // namespace
