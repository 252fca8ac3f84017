// A game's cached scene bundle through the player: a script fetches a streamed-scene bundle through
// the download cache, loads one of its scenes by name beside its own and reads the scene's objects
// back; a later player process does the same from the cache without a request, and a new version
// downloads again. A bundle served slowly arrives while the game goes on, and one cut off mid-body
// ends the game's wait with the download's error.
#include <algorithm>
#include <regex>

#include "Runtime/Objects/Transform.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneBundleWriter.h"
#include "Tests/Support/SceneWriter.h"

namespace
{
struct WebSceneRoot
{
    const char* name;
    std::vector<const char*> children;
};

// A level of root game objects with their children; empty (with the reason) when it cannot be
// written.
std::vector<uint8_t> WebSceneLevel(const std::vector<WebSceneRoot>& roots, std::string* error)
{
    SampleGameObjects::MadeObjects made;
    std::vector<GameObject*> madeRoots;
    for (const WebSceneRoot& root : roots)
    {
        GameObject& parent = made.Root(root.name);
        // Children are destroyed with their root.
        for (const char* name : root.children)
            CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr)
                .QueryComponent<Transform>()
                ->SetParent(parent.QueryComponent<Transform>(), false);
        parent.Activate();
        madeRoots.push_back(&parent);
    }
    SceneWriter scene;
    for (GameObject* root : madeRoots)
        scene.AddHierarchy(*root);
    return scene.Write(error);
}

// Letters that LZ4 cannot shrink much, so a small scene makes a body that takes a while to serve.
std::string Ballast(size_t size)
{
    std::string text(size, 'a');
    uint32_t state = 12345;
    for (char& c : text)
    {
        state = state * 1664525u + 1013904223u;
        c = char('a' + (state >> 24) % 26);
    }
    return text;
}

// One "WebStreamProbe sees" line of the game's output.
struct StreamSight
{
    double progress;
    std::string done, level0, level1, gate;
};

std::vector<StreamSight> StreamSights(const std::string& output)
{
    static const std::regex line(
        "WebStreamProbe sees progress ([0-9.]+) done (True|False) level0 (True|False) level1 (True|False) gate "
        "(True|False)\n");
    std::vector<StreamSight> sights;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        sights.push_back({std::stod((*it)[1]), (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    return sights;
}
} // namespace

TEST_F(SampleGameHeadless, AGamesCachedSceneBundleIsFetchedOnceAndItsSceneLoadedByNameThenTheNextRunLoadsItFromTheCache)
{
    // Two scenes, so the one loaded is found by its name rather than by being the first.
    std::string error;
    const std::vector<uint8_t> first = WebSceneLevel({{"Gate", {}}}, &error);
    ASSERT_FALSE(first.empty()) << error;
    const std::vector<uint8_t> second = WebSceneLevel({{"Tower", {"Bell", "Stairs"}}, {"Well", {}}}, &error);
    ASSERT_FALSE(second.empty()) << error;
    const std::vector<uint8_t> archive = WriteSceneBundleArchive(
        "village", {{"Gate", "Assets/Scenes/Gate.tavlo", first}, {"Square", "Assets/Scenes/Square.tavlo", second}});
    LoopbackHttpServer server;
    LoopbackHttpServer::Response bundle;
    bundle.body.assign(archive.begin(), archive.end());
    server.SetResponse("/village.bundle", bundle);
    ASSERT_TRUE(WriteWebGame(m_Folder.PathOf("Game_Data"), &error, "WebSceneCacheProbe")) << error;
    const std::string url = server.Url("/village.bundle");

    struct Case
    {
        const char* version;
        size_t requests; // the bundle's requests this run sent
        bool downloads;  // whether the run announced a download
    };
    const Case cases[] = {{"1", 1, true}, {"1", 0, false}, {"2", 1, true}};
    for (const Case& c : cases)
    {
        const size_t before = server.Requests().size();
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"},
                                         {{"WEB_PROBE_URL", url}, {"WEB_CACHE_VERSION", c.version}});
        EXPECT_FALSE(result.timedOut) << c.version << result.output;
        EXPECT_EQ(0, result.exitCode) << c.version << result.output << result.errors;
        // Not loadable before the bundle is in; then the scene's roots in their stored order and the
        // game objects under them; once the bundle is unloaded its scenes are gone, the loaded one
        // stays.
        EXPECT_NE(std::string::npos,
                  result.output.find(std::string("WebSceneCacheProbe version ") + c.version +
                                     " error none streamed True scenes Assets/Scenes/Gate.tavlo,"
                                     "Assets/Scenes/Square.tavlo loadable False True scenes 2 roots Tower,Well "
                                     "objects 4 first Bell after unload False True\n"))
            << c.version << result.output;
        EXPECT_EQ(c.requests, server.Requests().size() - before) << c.version << result.output;
        EXPECT_EQ(c.downloads, result.output.find("starting www download: " + url) != std::string::npos)
            << c.version << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Exception")) << c.version << result.output;
    }
}

TEST_F(SampleGameHeadless, AStreamedSceneBundleAt64KBPerSecondArrivesWhileTheGameGoesOnAndADropEndsTheWaitWithItsError)
{
    std::string error;
    const std::vector<uint8_t> first = WebSceneLevel({{"Gate", {}}}, &error);
    ASSERT_FALSE(first.empty()) << error;
    const std::string ballast = Ballast(96 * 1024);
    const std::vector<uint8_t> second = WebSceneLevel({{"Tower", {"Bell"}}, {ballast.c_str(), {}}}, &error);
    ASSERT_FALSE(second.empty()) << error;
    const std::vector<uint8_t> archive = WriteSceneBundleArchive(
        "village", {{"Gate", "Assets/Scenes/Gate.tavlo", first}, {"Square", "Assets/Scenes/Square.tavlo", second}});
    // About a second and a half of body at the rate.
    ASSERT_GT(archive.size(), 90u * 1024) << "the ballast was compressed away";
    const long total = long(archive.size());
    LoopbackHttpServer server;
    LoopbackHttpServer::Response paced;
    paced.body.assign(archive.begin(), archive.end());
    paced.bodyBytesPerSecond = 64 * 1024;
    server.SetResponse("/village.bundle", paced);
    LoopbackHttpServer::Response cut = paced;
    cut.dropAfterBodyBytes = total / 2;
    server.SetResponse("/cut.bundle", cut);
    ASSERT_TRUE(WriteWebGame(m_Folder.PathOf("Game_Data"), &error, "WebStreamProbe")) << error;

    const struct
    {
        const char* path;
        long arrives; // the bytes the server sends
    } runs[] = {{"/village.bundle", total}, {"/cut.bundle", total / 2}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.path);
        const std::string url = server.Url(run.path);
        const ProgramResult result = Run({}, {{"WEB_PROBE_URL", url}, {"WEB_PROBE_SECONDS", "20"}});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(std::string::npos, result.output.find("WebStreamProbe gave up")) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Exception")) << result.output;

        // While the body arrives the game runs frames and sees it grow: the game's own level can be
        // loaded, no level past the build's, and no scene of the bundle before the download is done.
        const std::vector<StreamSight> sights = StreamSights(result.output);
        const double arrives = double(run.arrives) / double(total);
        std::vector<double> partial;
        for (const StreamSight& sight : sights)
        {
            if (sight.done == "False")
            {
                EXPECT_EQ("False", sight.gate) << sight.progress << result.output;
                EXPECT_LE(sight.progress, arrives + 0.0001) << result.output;
            }
            if (sight.progress > 0.0 && sight.progress < arrives - 0.0001)
            {
                EXPECT_EQ("False", sight.done) << sight.progress << result.output;
                EXPECT_EQ("True", sight.level0) << sight.progress << result.output;
                EXPECT_EQ("False", sight.level1) << sight.progress << result.output;
                if (partial.empty() || partial.back() != sight.progress)
                    partial.push_back(sight.progress);
            }
        }
        // At 64 KB/s in 4 KB pieces the body comes in many steps; a handful seen shows that it was
        // neither held back nor handed over at the end.
        EXPECT_GE(partial.size(), 5u) << result.output;
        EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end())) << result.output;

        if (run.arrives == total)
        {
            EXPECT_NE(std::string::npos,
                      result.output.find("WebStreamProbe waited error none scenes Assets/Scenes/Gate.tavlo,"
                                         "Assets/Scenes/Square.tavlo gate True square roots Tower," +
                                         ballast.substr(0, 16) + "\n"))
                << result.output;
        }
        else
        {
            // The transfer's own text, then the URL; reading the bundle logs it and gives none.
            const std::string reason =
                "transfer closed with " + std::to_string(total - run.arrives) + " bytes remaining to read URL: " + url;
            EXPECT_NE(std::string::npos, result.output.find("WebStreamProbe waited error " + reason + " no bundle\n"))
                << result.output;
            EXPECT_NE(std::string::npos,
                      result.output.find("You are trying to load data from a www stream which had the following "
                                         "error when downloading.\n" +
                                         reason + "\n"))
                << result.output;
        }
    }
}
