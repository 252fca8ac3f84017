// The one-time hardware report, sent by the real player on an X server to a loopback endpoint that
// the deployment names in its environment: a run under human control posts the machine's facts
// once, with the hash of the deployment's signature and the facts it reports; the next run on the
// same machine (home folder) sends nothing, and neither does a run in batch mode or a player whose
// deployment names no endpoint.
#include <map>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Telemetry/HardwareInfoReporter.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameAnalyticsWriter.h"

namespace
{
const char kReportSignature[] = "end-to-end-report-signature";

std::vector<LoopbackHttpServer::Request> ReportPosts(const LoopbackHttpServer& server)
{
    std::vector<LoopbackHttpServer::Request> posts;
    for (const LoopbackHttpServer::Request& request : server.Requests())
        if (request.target.rfind("/HWStats.cgi", 0) == 0)
            posts.push_back(request);
    return posts;
}

// A form field's text: "+" is a space, "%xx" the byte xx.
std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size())
        {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

std::map<std::string, std::string> Fields(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            fields[pair.substr(0, equals)] = Unescaped(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}
} // namespace

TEST_F(SampleGameHeadless, AHumanRunReportsTheMachineOnceToItsDeploymentsEndpointAndOtherRunsDoNot)
{
    XvfbServer display;
    START_XVFB_OR_SKIP(display, 640, 480, false);
    LoopbackHttpServer server;
    server.SetResponse(LoopbackHttpServer::Response());
    std::string error;
    ASSERT_TRUE(WriteAnalyticsGame(m_Folder.PathOf("Game_Data"), "ConnectEventsProbe", true, server.Url("/config"),
                                   server.Url("/events"), &error))
        << error;
    const auto options = [&](const std::string& home, bool deployed)
    {
        ProgramOptions made;
        made.environment = {{"HOME", m_Folder.PathOf(home)},
                            {"XDG_CONFIG_HOME", m_Folder.PathOf(home + "/config")},
                            {"DISPLAY", display.GetDisplayName()},
                            {"TAVLO_LOG_FILE", ""},
                            {"TAVLO_HARDWARE_REPORT_URL", deployed ? server.Url("/HWStats.cgi") : ""},
                            {"TAVLO_HARDWARE_REPORT_SIGNATURE", deployed ? kReportSignature : ""}};
        made.timeoutSeconds = 120;
        return made;
    };
    std::vector<std::string> arguments = {"-logfile", "-screen-width",      "320", "-screen-height",
                                          "240",      "-screen-fullscreen", "0",   "-frame-step",
                                          "0.02",     "-quit-after-frames", "60"};
    const auto play = [&](const std::vector<std::string>& with, const ProgramOptions& run)
    {
        const ProgramResult result = RunProgram(m_Executable, with, run);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    };

    // A player whose deployment names no endpoint reports nothing, and leaves the machine unreported.
    play(arguments, options("bare", false));
    EXPECT_TRUE(ReportPosts(server).empty());

    // The first run with the deployment's endpoint: one form post of the machine's facts.
    const ProgramResult first = play(arguments, options("home", true));
    std::vector<LoopbackHttpServer::Request> posts = ReportPosts(server);
    ASSERT_EQ(1u, posts.size()) << first.output;
    const LoopbackHttpServer::Request& post = posts[0];
    EXPECT_EQ("POST", post.method);
    EXPECT_EQ(0u, post.body.rfind("os=", 0)) << post.body;
    std::map<std::string, std::string> fields = Fields(post.body);
    ASSERT_EQ(1u, fields.count("gfxapi")) << "a run with a graphics device names its interface\n" << post.body;
    ASSERT_EQ(1u, fields.count("vrDeviceModel")) << post.body;
    EXPECT_EQ(post.body.size(), post.body.rfind("&vrDeviceModel=") + std::string("&vrDeviceModel=").size() +
                                    fields["vrDeviceModel"].size())
        << "the model is the last field\n"
        << post.body;
    const std::string renderer = "Renderer: " + fields["gfxname"] + "\n";
    EXPECT_NE(std::string::npos, first.output.find(renderer)) << "the renderer the player reported\n" << first.output;
    EXPECT_NE("Null Device", fields["gfxname"]);
    EXPECT_EQ(HardwareInfoReporter::ComputeReportHash(kReportSignature, fields["os"], fields["cpu"], fields["gfxname"],
                                                      fields["gfxvendor"], fields["gfxversion"]),
              fields["hash"])
        << post.body;
    EXPECT_EQ(32u, fields["hash"].size());

    // The same machine again: reported already.
    play(arguments, options("home", true));
    EXPECT_EQ(1u, ReportPosts(server).size());

    // Another machine in batch mode: no human controls the run.
    arguments.insert(arguments.begin(), "-batchmode");
    play(arguments, options("batch", true));
    EXPECT_EQ(1u, ReportPosts(server).size());
}
