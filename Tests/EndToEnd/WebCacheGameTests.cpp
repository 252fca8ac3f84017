// A game's cached downloads through the player: the first run of a bundle's version downloads and
// stores it, a later player process opens the stored bundle without a request, and a new version
// downloads again.
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
std::string WebCacheGameArchive()
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    TestSerializedFile::Type bundleType;
    bundleType.classID = 142;
    TestSerializedFile::Type textType;
    textType.classID = 49;
    file.types = {bundleType, textType};
    // The bundle object: one text asset under "assets/notes/hero.txt".
    StoredAssetBundle bundle = StoredOneAssetBundle("hero", "assets/notes/hero.txt");
    StoredTextAsset text;
    text.name = core::string("Hero");
    text.script = core::string("once upon a time");
    TestSerializedFile::Object bundleObject;
    bundleObject.pathID = 1;
    bundleObject.type = 0;
    bundleObject.data = WriteStreamed<false>(bundle);
    TestSerializedFile::Object textObject;
    textObject.pathID = 2;
    textObject.type = 1;
    textObject.data = WriteStreamed<false>(text);
    file.objects = {bundleObject, textObject};
    archivetest::CurrentOptions options;
    const archivetest::Bytes bytes =
        archivetest::WriteCurrentArchive({{"CAB-hero", WriteTestSerializedFile(file), 4}}, options);
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST_F(SampleGameHeadless, AGamesCachedDownloadIsFetchedOnceThenOpenedFromTheCacheByTheNextRunUntilItsVersionChanges)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response bundle;
    bundle.body = WebCacheGameArchive();
    server.SetResponse("/hero.bundle", bundle);
    std::string error;
    ASSERT_TRUE(WriteWebGame(m_Folder.PathOf("Game_Data"), &error, "WebCacheProbe")) << error;
    const std::string url = server.Url("/hero.bundle");

    // Each run is a new player process over the same home folder, so only the disk cache links them.
    struct Case
    {
        const char* version;
        size_t requests; // the bundle's requests this run sent
        bool downloads;  // whether the run announced a download and then read the bundle back
    };
    const Case cases[] = {{"1", 1, true}, {"1", 0, false}, {"2", 1, true}};
    for (const Case& c : cases)
    {
        const size_t before = server.Requests().size();
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"},
                                         {{"WEB_PROBE_URL", url}, {"WEB_CACHE_VERSION", c.version}});
        EXPECT_FALSE(result.timedOut) << c.version << result.output;
        EXPECT_EQ(0, result.exitCode) << c.version << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find(std::string("WebCacheProbe version ") + c.version +
                                                        " error none assets 1 text once upon a time\n"))
            << c.version << result.output;
        EXPECT_EQ(c.requests, server.Requests().size() - before) << c.version << result.output;
        EXPECT_EQ(c.downloads, result.output.find("starting www download: " + url) != std::string::npos)
            << c.version << result.output;
        // A stored bundle is opened quietly; a downloaded one is announced as read back from the cache.
        EXPECT_EQ(c.downloads, result.output.find("loading from cache: " + url) != std::string::npos)
            << c.version << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Exception")) << c.version << result.output;
    }
}
