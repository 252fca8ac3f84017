// A game's cached scene bundle through the player: a script fetches a streamed-scene bundle through
// the download cache, loads one of its scenes by name beside its own and reads the scene's objects
// back; a later player process does the same from the cache without a request, and a new version
// downloads again.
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
