// A game played twice by the real player on an X server, on one home folder, against a loopback
// configuration and events collector. The first run's collector refuses every upload, so the
// player's events stay archived on disk. The second run's collector takes everything: the first
// run's archived session reaches it once, first, and leaves the disk; its device description tells
// the X server's screen, the graphics device the player reported and the game's keyed identifier.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameAnalyticsWriter.h"

namespace
{
// One event a container and a short timeout, so each event becomes a folder of its own at once.
const char kUploadGameConfig[] =
    R"({"connect":{"session":{"grouping":{"max_num_in_queue":1,"max_timeout_in_sec":1}}}})";

std::vector<LoopbackHttpServer::Request> EventPosts(const std::vector<LoopbackHttpServer::Request>& requests,
                                                    size_t from)
{
    std::vector<LoopbackHttpServer::Request> posts;
    for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].method == "POST" && requests[i].target.rfind("/events", 0) == 0)
            posts.push_back(requests[i]);
    return posts;
}

std::string Joined(const std::vector<LoopbackHttpServer::Request>& posts)
{
    std::string text;
    for (const LoopbackHttpServer::Request& post : posts)
        text += post.body + "\n";
    return text;
}

// Every distinct value of a string or number member in the texts, in first-seen order.
std::vector<std::string> Values(const std::string& text, const std::string& member)
{
    std::vector<std::string> values;
    const std::regex pattern("\"" + member + "\":(?:\"([^\"]*)\"|([^,}]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    {
        const std::string value = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        if (std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(value);
    }
    return values;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++count;
    return count;
}

// The event lines ("e") of each session folder in an ArchivedEvents folder under the root.
std::vector<std::string> ArchivedEvents(const std::string& root)
{
    std::vector<std::string> events;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
    {
        if (!entry.is_directory() || entry.path().filename() != "ArchivedEvents")
            continue;
        for (const auto& folder : std::filesystem::directory_iterator(entry.path(), error))
            if (folder.is_directory())
                events.push_back(TemporaryFolder::ReadFile((folder.path() / "e").string()));
    }
    return events;
}
} // namespace

TEST_F(SampleGameHeadless, ArchivedTelemetryOfARefusedRunIsUploadedOnceByTheNextRun)
{
    XvfbServer display;
    START_XVFB_OR_SKIP(display, 640, 480, false);
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.body = kUploadGameConfig;
    server.SetResponse(config);
    LoopbackHttpServer::Response refused;
    refused.status = "503 Service Unavailable";
    server.SetResponse("/events", refused);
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
    const std::vector<std::string> arguments = {"-logfile", "-screen-width",      "320", "-screen-height",
                                                "240",      "-screen-fullscreen", "0",   "-frame-step",
                                                "0.02",     "-quit-after-frames", "3000"};

    // First run: every upload refused, so nothing leaves the disk.
    ProgramResult result = RunProgram(m_Executable, arguments, options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    const std::string firstPosts = Joined(EventPosts(requests, 0));
    // The first run's start, told apart from any later start by its time stamp.
    std::smatch start;
    ASSERT_TRUE(std::regex_search(firstPosts, start, std::regex(R"(\{"type":"appStart","ts":[0-9]+\})"))) << firstPosts;
    const std::string firstStart = start[0].str();
    EXPECT_EQ(std::string::npos, firstPosts.find("\"type\":\"deviceInfo\"")) << "refused before it: " << firstPosts;
    std::smatch renderer;
    ASSERT_TRUE(std::regex_search(result.output, renderer, std::regex("Renderer: ([^\n]+)\n"))) << result.output;
    const std::string rendererName = renderer[1].str();
    EXPECT_NE(rendererName, "Null Device");

    std::vector<std::string> archived = ArchivedEvents(m_Folder.Path());
    std::string onDisk;
    for (const std::string& events : archived)
        onDisk += events;
    EXPECT_GE(archived.size(), 3u) << "the refused containers stay on disk";
    EXPECT_EQ(Occurrences(onDisk, firstStart), 1u) << onDisk;
    EXPECT_EQ(Occurrences(onDisk, "\"type\":\"appInstall\""), 1u) << onDisk;
    EXPECT_EQ(Occurrences(onDisk, "\"type\":\"deviceInfo\""), 1u) << onDisk;

    // Second run: the collector takes everything, and the first run's session goes out with it.
    server.SetResponse("/events", LoopbackHttpServer::Response());
    const size_t seen = requests.size();
    result = RunProgram(m_Executable, arguments, options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    requests = server.Requests();
    const std::vector<LoopbackHttpServer::Request> secondPosts = EventPosts(requests, seen);
    const std::string second = Joined(secondPosts);
    // What was archived goes out first, once.
    ASSERT_FALSE(secondPosts.empty());
    EXPECT_NE(std::string::npos, secondPosts[0].body.find(firstStart)) << second;
    EXPECT_EQ(Occurrences(second, firstStart), 1u) << second;
    EXPECT_EQ(Occurrences(second, "\"type\":\"appStart\""), 2u) << "the second run's own start too\n" << second;
    // The installation is reported only by the first run: once, from its archive.
    EXPECT_EQ(Occurrences(second, "\"type\":\"appInstall\""), 1u) << second;
    // The first run's device description, sent from its archive: the X server's screen, the
    // renderer the player reported, and the machine's identifier only as this game's keyed digest.
    const size_t device = second.find("\"type\":\"deviceInfo\"");
    ASSERT_NE(std::string::npos, device) << second;
    EXPECT_EQ(Occurrences(second, "\"type\":\"deviceInfo\""), 1u) << second;
    EXPECT_NE(std::string::npos, second.find("\"screen\":\"640 x 480\"")) << second;
    EXPECT_EQ(Values(second, "gfx_name"), std::vector<std::string>{rendererName}) << second;
    const std::string machine = systeminfo::GetDeviceUniqueIdentifier();
    ASSERT_FALSE(machine.empty());
    const std::string keyed =
        TavloEngine::PlatformWrapper::KeyedDeviceIdentifierForProduct(machine, GUIDToString(TavloGUID()));
    ASSERT_EQ(keyed.size(), 32u);
    EXPECT_EQ(Values(second, "deviceid"), std::vector<std::string>{keyed}) << second;
    EXPECT_EQ(std::string::npos, second.find(machine)) << second;
    std::set<std::string> bodies;
    for (const LoopbackHttpServer::Request& post : secondPosts)
        EXPECT_TRUE(bodies.insert(post.body).second) << "sent twice: " << post.body;
    for (const std::string& events : ArchivedEvents(m_Folder.Path()))
        EXPECT_EQ(std::string::npos, events.find(firstStart)) << events;
}
