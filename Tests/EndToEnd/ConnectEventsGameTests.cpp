// A game played three times by the real player in test mode against a loopback configuration and
// events collector, on one home folder: the first run reports the installation, later runs only
// their start, and a run after an engine update reports the update with only what changed. The
// script's own event, sent before the session started, follows the player's life-cycle events. A
// windowed run on an X server describes that server's screen and the real graphics device.
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameAnalyticsWriter.h"

namespace
{
// Small upload batches and a short timeout, so the events leave within the game's few seconds.
const char kConnectEventsConfig[] =
    R"({"connect":{"session":{"grouping":{"max_num_in_queue":1,"max_timeout_in_sec":1}}}})";

// The "type" of every event posted to the collector from request `from` on, in the order posted.
std::vector<std::string> PostedEventTypes(const std::vector<LoopbackHttpServer::Request>& requests, size_t from)
{
    std::vector<std::string> types;
    for (size_t i = from; i < requests.size(); ++i)
    {
        if (requests[i].method != "POST" || requests[i].target.rfind("/events", 0) != 0)
            continue;
        const std::string& body = requests[i].body;
        for (size_t at = 0; (at = body.find("\"type\":\"", at)) != std::string::npos;)
        {
            at += 8;
            std::string type = body.substr(at, body.find('"', at) - at);
            // A custom event by its name: the player sends some of its own.
            const size_t name = body.find("\"name\":\"", at);
            if (type == "custom" && name != std::string::npos && name < body.find("\"type\":\"", at))
                type += "." + body.substr(name + 8, body.find('"', name + 8) - name - 8);
            types.push_back(type);
        }
    }
    return types;
}

std::string PostedBodies(const std::vector<LoopbackHttpServer::Request>& requests, size_t from)
{
    std::string posted;
    for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].method == "POST")
            posted += requests[i].body + "\n";
    return posted;
}

// The player's saved connect values under the folder, empty when there is none.
std::string FindSavedValues(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename() == "values")
            return entry.path().string();
    return std::string();
}

std::vector<std::string> Only(const std::vector<std::string>& types, const std::vector<std::string>& wanted)
{
    std::vector<std::string> kept;
    for (const std::string& type : types)
        if (std::find(wanted.begin(), wanted.end(), type) != wanted.end() || type == "custom.connect_probe")
            kept.push_back(type);
    return kept;
}
} // namespace

TEST_F(SampleGameHeadless, ConnectEventsReportTheInstallationOnceAndAnEngineUpdateWithOnlyWhatChanged)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kConnectEventsConfig;
    server.SetResponse(config);
    server.SetResponse("/events", LoopbackHttpServer::Response());
    std::string error;
    ASSERT_TRUE(WriteAnalyticsGame(m_Folder.PathOf("Game_Data"), "ConnectEventsProbe", true, server.Url("/config"),
                                   server.Url("/events"), &error))
        << error;
    const std::vector<std::string> lifeCycle = {"appStart", "appInstall", "appUpdate", "deviceInfo"};
    const std::vector<std::string> runArguments = {"-frame-step", "0.02", "-quit-after-frames", "3000"};

    // First run: the configuration is asked for before anything is posted, then the installation.
    ProgramResult result = Run(runArguments);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("ConnectEventsProbe custom=0\n")) << result.output;
    std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ(0u, requests[0].target.rfind("/config/", 0)) << requests[0].target;
    std::vector<std::string> types = PostedEventTypes(requests, 0);
    EXPECT_EQ((std::vector<std::string>{"appStart", "appInstall", "deviceInfo", "custom.connect_probe"}),
              Only(types, lifeCycle))
        << PostedBodies(requests, 0);
    const std::string valuesPath = FindSavedValues(m_Folder.Path());
    ASSERT_FALSE(valuesPath.empty()) << "the player saved its connect values";

    // Second run on the same installation: a start, no installation, no update.
    size_t seen = requests.size();
    result = Run(runArguments);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    requests = server.Requests();
    types = PostedEventTypes(requests, seen);
    EXPECT_EQ((std::vector<std::string>{"appStart", "custom.connect_probe"}), Only(types, lifeCycle))
        << PostedBodies(requests, seen);

    // Third run as after an engine update: the saved values name an older engine.
    std::string values = TemporaryFolder::ReadFile(valuesPath);
    const size_t engine = values.find("\"engine_ver\":\"");
    ASSERT_NE(std::string::npos, engine) << values;
    const size_t engineEnd = values.find('"', engine + 14);
    values.replace(engine + 14, engineEnd - engine - 14, "5.5.0f1");
    const size_t hash = values.find("\"app_info_hash\":");
    ASSERT_NE(std::string::npos, hash) << values;
    values.replace(hash + 16, values.find_first_of(",}", hash) - hash - 16, "1");
    {
        std::ofstream out(valuesPath, std::ios::binary | std::ios::trunc);
        out << values;
        ASSERT_TRUE(out.good());
    }
    seen = requests.size();
    result = Run(runArguments);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    requests = server.Requests();
    types = PostedEventTypes(requests, seen);
    EXPECT_EQ((std::vector<std::string>{"appStart", "appUpdate", "deviceInfo", "custom.connect_probe"}),
              Only(types, lifeCycle))
        << PostedBodies(requests, seen);
    const std::string posted = PostedBodies(requests, seen);
    const size_t update = posted.find("\"type\":\"appUpdate\"");
    ASSERT_NE(std::string::npos, update) << posted;
    const std::string updateLine =
        posted.substr(posted.rfind('\n', update) + 1, posted.find('\n', update) - posted.rfind('\n', update) - 1);
    EXPECT_NE(std::string::npos, updateLine.find("\"tavlo_ver\":\"5.6.0f3\"")) << updateLine;
    EXPECT_EQ(std::string::npos, updateLine.find("app_ver")) << updateLine;
}

TEST_F(SampleGameHeadless, ConnectEventsOfAWindowedRunDescribeTheXServersScreen)
{
    XvfbServer display;
    START_XVFB_OR_SKIP(display, 800, 600, false);
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kConnectEventsConfig;
    server.SetResponse(config);
    server.SetResponse("/events", LoopbackHttpServer::Response());
    std::string error;
    ASSERT_TRUE(WriteAnalyticsGame(m_Folder.PathOf("Game_Data"), "ConnectEventsProbe", true, server.Url("/config"),
                                   server.Url("/events"), &error))
        << error;
    ProgramOptions options;
    options.environment = {{"HOME", m_Folder.PathOf("home")},
                           {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                           {"DISPLAY", display.GetDisplayName()},
                           {"TAVLO_LOG_FILE", ""}};
    options.timeoutSeconds = 120;
    const ProgramResult result =
        RunProgram(m_Executable,
                   {"-logfile", "-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0",
                    "-frame-step", "0.02", "-quit-after-frames", "3000"},
                   options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    EXPECT_EQ((std::vector<std::string>{"appStart", "appInstall", "deviceInfo", "custom.connect_probe"}),
              Only(PostedEventTypes(requests, 0), {"appStart", "appInstall", "appUpdate", "deviceInfo"}))
        << PostedBodies(requests, 0);
    const std::string posted = PostedBodies(requests, 0);
    EXPECT_NE(std::string::npos, posted.find("\"screen\":\"800 x 600\"")) << posted;
    EXPECT_EQ(std::string::npos, posted.find("\"gfx_name\":\"Null Device\"")) << posted;
}
