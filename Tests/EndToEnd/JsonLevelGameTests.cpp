// A game that builds its level from the network: its script downloads a JSON level description from
// the loopback server, makes a game object for each piece with JsonUtility.FromJson, downloads the
// texture the level names, and logs what it built; the lines are compared one by one.
#include <sstream>

#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Tests/SampleGameHeadless.h"

namespace
{
// The lines of the output that begin with the prefix, in order.
std::vector<std::string> JsonLevelLines(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}
} // namespace

TEST_F(SampleGameHeadless, AGameBuildsItsLevelFromADownloadedJsonDescriptionAndTexture)
{
    // As ToJson writes it, so that the text the script writes back from what it read is the same.
    const std::string level =
        "{\"title\":\"Quarry\",\"version\":3,\"texture\":\"/stone.png\",\"lit\":true,\"pieces\":["
        "{\"name\":\"Gate\",\"shape\":1,\"place\":{\"position\":{\"x\":-2.5,\"y\":0.0,\"z\":4.0},\"scale\":2.0},"
        "\"tint\":{\"r\":200,\"g\":10,\"b\":0,\"a\":255},\"tags\":[\"door\",\"north\"]},"
        "{\"name\":\"Crate A\",\"shape\":0,\"place\":{\"position\":{\"x\":1.0,\"y\":0.5,\"z\":-3.25},\"scale\":0.5},"
        "\"tint\":{\"r\":1,\"g\":2,\"b\":3,\"a\":4},\"tags\":[]},"
        "{\"name\":\"Lamp\",\"shape\":2,\"place\":{\"position\":{\"x\":0.0,\"y\":3.0,\"z\":0.0},\"scale\":1.0},"
        "\"tint\":{\"r\":255,\"g\":255,\"b\":128,\"a\":255},\"tags\":[\"light\"]}],"
        "\"checkpoints\":[4,8,15]}";
    LoopbackHttpServer server;
    LoopbackHttpServer::Response description;
    description.headers = "Content-Type: application/json\r\n";
    description.body = level;
    server.SetResponse("/level.json", description);
    // Two rows of two pixels, the top row first as the file stores it.
    LoopbackHttpServer::Response stone;
    stone.body = MakeTestPng(Png(2, 2, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
    server.SetResponse("/stone.png", stone);

    const ProgramResult result = RunWebGame(server, "JsonLevelProbe", "200 OK");
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::vector<std::string> expected = {
        "JsonLevel Quarry version 3 lit True pieces 3 checkpoints 4,8,15",
        "JsonLevel built Gate Pillar at (-2.5, 0, 4) scale 2 tint 200,10,0,255 tags [door|north]",
        "JsonLevel built Crate A Crate at (1, 0.5, -3.25) scale 0.5 tint 1,2,3,4 tags []",
        "JsonLevel built Lamp Lamp at (0, 3, 0) scale 1 tint 255,255,128,255 tags [light]",
        "JsonLevel again " + level,
        // The texture's rows run bottom up: the file's second row comes first.
        "JsonLevel texture /stone.png 2x2 70,80,90 100,110,120 10,20,30 40,50,60",
        "JsonLevel find Gate True",
        "JsonLevel find Crate A True",
        "JsonLevel find Lamp True",
    };
    EXPECT_EQ(expected, JsonLevelLines(result.output, "JsonLevel ")) << result.output;
    EXPECT_EQ(2u, server.Requests().size()) << "the level and its texture";
    EXPECT_EQ(std::string::npos, result.output.find("Exception")) << result.output;
}
