// The bundle registry: names and scenes, the dependency collection over bundles that reference
// one another, and the registry's lock under threads that collect while others register.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/Archive/AssetBundleFileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Player/Tests/AssetBundleTestSupport.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
// Joins the captured lines into one string and ends each with a newline, after cutting the
// location suffix that begins at "(Filename:". A line without that suffix stays whole, because
// find then returns npos and substr takes everything. An empty log gives an empty string, so one
// comparison checks the texts, their order and their number.
std::string Messages(const LogCapture& log)
{
    std::string result;
    for (const LogCapture::Line& line : log.Lines())
        result += line.text.substr(0, line.text.find("\n \n(Filename:")) + "\n";
    return result;
}

// The id array carries the roots in and the result out, so the helper copies the roots, runs the
// collection on the copy and returns what is left in it. A null bundle means that only the
// dependency names can lead to a bundle.
std::vector<int> Collect(const AssetBundle* bundle, const std::vector<ConstantString>& dependencies,
                         std::vector<int> roots, bool onlyScripts = false)
{
    dynamic_array<int> ids(kMemTempAlloc);
    // For an empty root list both pointers are equal, so the array stays empty.
    ids.assign(roots.data(), roots.data() + roots.size());
    GetAssetBundleManager().CollectPreloadDataDependencies(bundle, dependencies, onlyScripts, ids);
    return std::vector<int>(ids.begin(), ids.end());
}
} // namespace

class AssetBundleManagerTest : public AssetBundleFileTest
{
protected:
    // Builds a streamed scene bundle but does not register it: the tests choose the order of
    // registration, and that order decides who owns a path. The scenes get asset id 0 and no
    // preload ids, since only their paths matter here.
    AssetBundle& MakeSceneBundle(const char* name, std::vector<const char*> scenes)
    {
        AssetBundle& bundle = MakeBundle(name);
        bundle.m_IsStreamedSceneAssetBundle = true;
        for (const char* scene : scenes)
            Add(bundle, scene, 0, {});
        return bundle;
    }
    // Returns null when no scene matches. The path is not cleared here, so a caller that also
    // checks the path after a miss must pass a fresh string.
    static AssetBundle* FindScene(const char* name, TavloStr& path)
    {
        AssetBundle* bundle = nullptr;
        // The shared hold covers the lookup and ends on return. The returned pointer outlives it,
        // which works because these tests change the registry on the same thread.
        ReadWriteLockSharedScope hold(GetAssetBundleManager().GetRegistryLock());
        GetAssetBundleManager().GetAssetBundleAndScenePathBySceneName(TavloStr(name), bundle, path);
        return bundle;
    }
};

TEST_F(AssetBundleManagerTest, AScenePathStaysWithTheFirstBundleThatRegisteredIt)
{
    // Both bundles claim Assets/Scenes/Level1.tavlo, and the first also holds another scene with
    // the file name Level1, so the bare name has two candidates inside one bundle.
    AssetBundle& first = MakeSceneBundle("first", {"Assets/Scenes/Level1.tavlo", "Assets/Other/Level1.tavlo"});
    AssetBundle& second = MakeSceneBundle("second", {"Assets/Scenes/Level1.tavlo", "Assets/Scenes/Level2.tavlo"});
    GetAssetBundleManager().RegisterAssetBundle(&first);
    {
        // The capture starts after the first registration, so the count below covers the second
        // bundle's messages alone.
        LogCapture log;
        GetAssetBundleManager().RegisterAssetBundle(&second);
        EXPECT_EQ("Scene 'Assets/Scenes/Level1.tavlo' from AssetBundle 'second' is already registered with another "
                  "AssetBundle 'first'.\n",
                  Messages(log));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    }
    // A query may be a bare name, a path without the leading folder and extension, or the full
    // path; a miss gives null and an empty path. For the bare "Level1" the Other folder wins over
    // Scenes although it was added later, because 'O' sorts before 'S'.
    const struct
    {
        const char* query;
        AssetBundle* bundle;
        const char* path;
    } cases[] = {
        {"Level1", &first, "Assets/Other/Level1.tavlo"}, // the first key of its container by name
        {"level1", nullptr, ""},                         // names are looked up byte for byte
        {"Scenes/Level1", &first, "Assets/Scenes/Level1.tavlo"},
        {"Assets/Scenes/Level1.tavlo", &first, "Assets/Scenes/Level1.tavlo"},
        {"assets/scenes/level1.tavlo", nullptr, ""},
        {"Level2", &second, "Assets/Scenes/Level2.tavlo"},
        {"Scenes/Level3", nullptr, ""},
    };
    for (const auto& c : cases)
    {
        // A new string for each case keeps the path of a hit from showing up in the miss that
        // follows it.
        TavloStr path;
        EXPECT_EQ(c.bundle, FindScene(c.query, path)) << c.query;
        EXPECT_EQ(c.path, path) << c.query;
    }

    // The second bundle owns only Level2, as its claim to Level1 was refused. Its unload must
    // therefore compare owners and not just erase the paths it lists.
    GetAssetBundleManager().UnloadAssetBundle(&second);
    TavloStr path;
    EXPECT_EQ(&first, FindScene("Scenes/Level1", path)) << "the second bundle leaves the first's entries alone";
    EXPECT_EQ(nullptr, FindScene("Level2", path));
    GetAssetBundleManager().UnloadAssetBundle(&first);
    EXPECT_EQ(nullptr, FindScene("Level1", path));
}

TEST_F(AssetBundleManagerTest, AScenePathNeedsAnAttachedArchive)
{
    // The bundle is registered but m_ArchiveStorage is never set, so the scene can be found while
    // its level file has no place to be.
    AssetBundle& scenes = MakeSceneBundle("scenes", {"Assets/Scenes/Level1.tavlo"});
    GetAssetBundleManager().RegisterAssetBundle(&scenes);
    TavloStr scenePath;
    TavloStr levelPath;
    // The call fails and still fills the scene path. A caller must go by the return value, not by
    // whether scenePath is empty.
    EXPECT_FALSE(GetAssetBundleManager().GetAssetBundleScenePaths(TavloStr("Level1"), scenePath, levelPath));
    EXPECT_EQ("Assets/Scenes/Level1.tavlo", scenePath);
    EXPECT_TRUE(levelPath.empty());
}

// A scene of a loaded bundle has no build index: its level file lies in the bundle's archive,
// named after the scene, and its shared assets beside it.
TEST_F(AssetBundleManagerTest, ASceneOfALoadedBundleLeadsToItsLevelFileInTheArchive)
{
    AssetBundle& scenes = MakeSceneBundle("scenes", {"Assets/Scenes/Level1.tavlo"});
    // One serialized file without content serves as both the level and its shared assets, since
    // the test looks at paths and open streams, not at objects.
    TestSerializedFile empty;
    empty.hasTypeTrees = false;
    const std::vector<uint8_t> serialized = WriteTestSerializedFile(empty);
    const archivetest::Bytes archive = archivetest::WriteCurrentArchive(
        {{"BuildPlayer-Level1", serialized, 4}, {"BuildPlayer-Level1.sharedAssets", serialized, 4}},
        archivetest::CurrentOptions());
    const std::string archivePath = m_Folder.WriteFile("scenes.bundle", std::string(archive.begin(), archive.end()));
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize(archivePath.c_str(), 0));
    // The mount prefix is set before the archive is added and uses the same name as the level path
    // built below; if the two differed, the level file would not be found.
    reader->SetMountPrefix(GetAssetBundlePrefix("BuildPlayer-Level1"));
    ASSERT_TRUE(GetAssetBundleFileSystem()->AddArchive(reader));
    // This link between bundle and archive is what the preceding test leaves out.
    scenes.m_ArchiveStorage = reader;
    GetAssetBundleManager().RegisterAssetBundle(&scenes);

    // Until the load opened the level file, the scene is not there to load.
    SceneBuildInfo info;
    EXPECT_FALSE(GetSceneBuildInfo(TavloStr("Level1"), -1, info));
    // The level path is the absolute prefix followed by the file name. It is passed twice to
    // LoadFileStream, so the stream is known under its own path, and the check after the unload
    // can ask for it by that path.
    const std::string level = GetAbsoluteAssetBundlePrefix("BuildPlayer-Level1") + "BuildPlayer-Level1";
    ASSERT_TRUE(GetPersistentManager().LoadFileStream(level, level, 0));
    // The short name and the full path must lead to the same scene path, level file and shared
    // assets.
    for (const char* name : {"Level1", "Assets/Scenes/Level1.tavlo"})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(GetSceneBuildInfo(TavloStr(name), -1, info));
        EXPECT_EQ("Assets/Scenes/Level1.tavlo", std::string(info.scenePath.c_str()));
        EXPECT_EQ(level, std::string(info.levelFile.c_str()));
        EXPECT_EQ(level + ".sharedAssets", std::string(info.sharedAssetsFile.c_str()));
        EXPECT_EQ(-1, info.buildIndex);
    }
    EXPECT_FALSE(GetSceneBuildInfo(TavloStr("Level2"), -1, info));

    // The bundle leaves the fixture's list first, so that nothing there still points to it once
    // the unload has run. The search has to succeed, because erasing end() is undefined.
    m_Bundles.erase(std::find(m_Bundles.begin(), m_Bundles.end(), &scenes));
    UnloadAssetBundle(scenes, false);
    // Unloading the bundle also closes the level stream that was opened from its archive.
    EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(level));
}

TEST_F(AssetBundleManagerTest, AFailedNamesakeLeavesTheLoadedBundleRegistered)
{
    const std::vector<int> ids = WriteAssets("shared.assets", {kTestBundleAssetClassID, kTestBundleAssetClassID});
    AssetBundle& loaded = MakeBundle("shared");
    // The asset ids[0] has the range ids[0], ids[1]. A collection from ids[0] thus returns both
    // ids only while the name "shared" leads to this bundle, which makes the result a probe of the
    // registry entry.
    Add(loaded, "assets/a.png", ids[0], {ids[0], ids[1]});
    GetAssetBundleManager().RegisterAssetBundle(&loaded);
    const std::vector<ConstantString> dependencies = {ConstantString("shared", kMemString)};
    ASSERT_EQ(Sorted({ids[0], ids[1]}), Sorted(Collect(nullptr, dependencies, {ids[0]})));

    AssetBundle& failed = MakeBundle("shared"); // never registered: it failed its compatibility test
    // The unload must compare the bundle and not just the name; otherwise it would remove the
    // entry of the loaded namesake.
    GetAssetBundleManager().UnloadAssetBundle(&failed);
    EXPECT_EQ(Sorted({ids[0], ids[1]}), Sorted(Collect(nullptr, dependencies, {ids[0]})))
        << "the dependency is still expanded";

    // The replacement lists no assets, so a result of ids[0] alone shows that the name no longer
    // leads to the first bundle.
    AssetBundle& replacement = MakeBundle("shared");
    GetAssetBundleManager().RegisterAssetBundle(&replacement); // replaces the entry
    EXPECT_EQ(std::vector<int>{ids[0]}, Collect(nullptr, dependencies, {ids[0]}));
    GetAssetBundleManager().UnloadAssetBundle(&loaded);
    // Registering the displaced bundle again hands the name back to it, so the unload that follows
    // must drop the entry. If the entry stayed behind, ids[1] would be collected again. The
    // manager's unload only unregisters, which is why the same object can be used here once more.
    GetAssetBundleManager().RegisterAssetBundle(&loaded);
    GetAssetBundleManager().UnloadAssetBundle(&loaded);
    EXPECT_EQ(std::vector<int>{ids[0]}, Collect(nullptr, dependencies, {ids[0]})) << "no bundle holds the name";
}

TEST_F(AssetBundleManagerTest, CollectionFollowsACycleOfBundlesOnceAndStopsAtObjectsInMemory)
{
    // a1 -> b1 -> c1 -> a1 across three bundles; c1 also needs m, which is loaded, and m's own
    // range (n) must not be taken; z is listed by no bundle and stays unexpanded.
    const std::vector<int> ids = WriteAssets(
        "cycle.assets", {kTestBundleAssetClassID, kTestBundleAssetClassID, kTestBundleAssetClassID,
                         kTestBundleAssetClassID, kTestBundleAssetClassID, kTestBundleAssetClassID});
    const int a1 = ids[0], b1 = ids[1], c1 = ids[2], m = ids[3], n = ids[4], z = ids[5];
    // The dependency names form the same ring as the objects, so the walk can go from bundle to
    // bundle and return to its start.
    AssetBundle& a = MakeBundle("a", {"b"});
    AssetBundle& b = MakeBundle("b", {"c"});
    AssetBundle& c = MakeBundle("c", {"a"});
    Add(a, "assets/a1.asset", a1, {b1, z});
    Add(b, "assets/b1.asset", b1, {c1});
    // The 0 in this range is an empty reference and must not appear in the results.
    Add(c, "assets/c1.asset", c1, {a1, m, 0});
    Add(c, "assets/m.asset", m, {n});
    for (AssetBundle* bundle : {&a, &b, &c})
        GetAssetBundleManager().RegisterAssetBundle(bundle);
    // The object m has to be in memory before the collections run, because that is what ends the
    // walk at it: m itself is listed, n is not.
    ASSERT_NE(nullptr, ReadObjectFromPersistentManager(m));

    // Traced: a1 brings b1 and z, b1 brings c1, and c1 brings a1, which is already taken, and m.
    // The expected list holds a1 once although it is given twice as a root and reached again
    // through the ring.
    EXPECT_EQ(Sorted({a1, b1, c1, m, z}), Sorted(Collect(&a, a.m_Dependencies, {a1, a1})));
    // The root's own bundle is consulted first, then its direct dependencies only.
    EXPECT_EQ(Sorted({b1, c1, a1, m, z}), Sorted(Collect(nullptr, {ConstantString("b", kMemString)}, {b1})));
    // Only bundle a is named, and it lists a1 alone. That c is registered is not enough to have c1
    // expanded.
    EXPECT_EQ(std::vector<int>{c1}, Collect(nullptr, {ConstantString("a", kMemString)}, {c1}))
        << "c1 is listed by no bundle reachable from the name list";
    EXPECT_TRUE(Collect(&a, a.m_Dependencies, {}).empty());
}

TEST_F(AssetBundleManagerTest, WithoutDependenciesTheRootsAreSortedScriptsFirstThenByFileAndIdentifier)
{
    const std::vector<int> first = WriteAssets("first.assets", {kTestBundleAssetClassID, kTestScriptClassID,
                                                                kTestBundleAssetClassID});
    const std::vector<int> second = WriteAssets("second.assets", {kTestScriptClassID, kTestBundleAssetClassID});
    AssetBundle& bundle = MakeBundle("sorted");
    // The bundle is passed to the collection but the list of dependency names is empty, and that
    // alone turns the walk into a plain sort.
    Add(bundle, "assets/x.asset", first[0], {second[1]}); // not followed without dependency names
    // The roots mix both files and hold first[2] twice. Unlike the walk over dependencies, the
    // sort keeps that repeat.
    const std::vector<int> roots = {second[1], first[2], second[0], first[0], first[2], first[1]};
    // Scripts first (by file, then local identifier), then the rest the same way; repeats kept.
    EXPECT_EQ((std::vector<int>{first[1], second[0], first[0], first[2], first[2], second[1]}),
              Collect(&bundle, {}, roots));
    // With onlyScripts set, the other classes are dropped and not merely moved back: six roots
    // become two.
    EXPECT_EQ((std::vector<int>{first[1], second[0]}), Collect(&bundle, {}, roots, true));
    // Identifiers the persistent manager does not know sort as file 0, identifier 0.
    EXPECT_EQ((std::vector<int>{-40, first[0]}), Collect(nullptr, {}, {first[0], -40}));
}

TEST_F(AssetBundleManagerTest, ABundleReferenceThatIsGoneLeavesTheListWithAWarning)
{
    const std::vector<int> ids = WriteAssets("gone.assets", {kTestBundleAssetClassID, kTestBundleAssetClassID});
    // This bundle is not registered; the overload below reaches it through the PPtr. No bundle
    // holds the name "other", but a list that is not empty is needed for the ranges to be followed
    // at all.
    AssetBundle& bundle = MakeBundle("gone", {"other"});
    Add(bundle, "assets/a.asset", ids[0], {ids[1]});
    dynamic_array<int> list(kMemTempAlloc);
    list.push_back(ids[0]);
    GetAssetBundleManager().CollectPreloadDataDependencies(PPtr<AssetBundle>(&bundle), false, list);
    EXPECT_EQ(Sorted({ids[0], ids[1]}), Sorted(IDs(list)));

    for (const int missing : {0, -9998, ids[0]}) // none, no object, an object of another class
    {
        LogCapture log;
        dynamic_array<int> unchanged(kMemTempAlloc);
        // The ids go in against their sorted order and are compared below without sorting, so the
        // check shows that the list is left alone entirely, its order included.
        unchanged.push_back(ids[1]);
        unchanged.push_back(ids[0]);
        // The object must be in memory for the PPtr to meet an object of the wrong class instead
        // of none.
        if (missing == ids[0])
            ReadObjectFromPersistentManager(ids[0]);
        GetAssetBundleManager().CollectPreloadDataDependencies(PPtr<AssetBundle>(missing), false, unchanged);
        EXPECT_EQ((std::vector<int>{ids[1], ids[0]}), IDs(unchanged)) << missing;
        EXPECT_EQ("Asset bundle was already unloaded.\n", Messages(log)) << missing;
    }
}

// Collections hold the registry shared from start to end: a bundle that is unregistered and
// destroyed by a writer is never walked after it is gone.
TEST_F(AssetBundleManagerTest, CollectingThreadsNeverWalkABundleThatAWriterDestroys)
{
    const std::vector<int> ids = WriteAssets("threads.assets", {kTestBundleAssetClassID, kTestBundleAssetClassID,
                                                                kTestBundleAssetClassID});
    AssetBundle& stable = MakeBundle("stable", {"churn"});
    Add(stable, "assets/root.asset", ids[0], {ids[1]});
    GetAssetBundleManager().RegisterAssetBundle(&stable);

    const int kCycles = 200;
    // The flag and the counter are atomic because several threads touch them. The readers only
    // count bad sizes, and the main thread checks the sum after the joins.
    std::atomic<bool> writersDone{false};
    std::atomic<int> badResults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r)
        readers.emplace_back(
            [&]
            {
                while (!writersDone.load())
                {
                    dynamic_array<int> list(kMemTempAlloc);
                    // Both ids are roots, so the list holds two entries while no churning bundle
                    // is registered and three when ids[1] brings in ids[2].
                    list.push_back(ids[1]);
                    list.push_back(ids[0]);
                    GetAssetBundleManager().CollectPreloadDataDependencies(&stable, stable.m_Dependencies, false,
                                                                           list);
                    // ids[1] is expanded to ids[2] only while a churning bundle is registered.
                    if (list.size() != 2 && list.size() != 3)
                        badResults.fetch_add(1);
                }
            });
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back(
            [&]
            {
                for (int i = 0; i < kCycles; ++i)
                {
                    // Both writers use the name "churn", so one may replace the other's entry
                    // between its registration and its unload. An unload then has to leave the
                    // other bundle's entry in place.
                    AssetBundle* churn = new AssetBundle(kMemBaseObject, kCreateObjectDefault);
                    churn->m_AssetBundleName = ConstantString("churn", kMemString);
                    AssetBundle::AssetInfo info;
                    info.preloadSize = 1;
                    info.asset.SetInstanceID(ids[1]);
                    churn->m_PreloadTable.push_back(PPtr<Object>(ids[2]));
                    churn->m_Container.emplace(TavloStr("assets/child.asset"), info);
                    // The lookup is built from the container, so this comes after the entry is
                    // added and before the registration makes the bundle visible to the readers.
                    churn->BuildLookupAndNameContainerFromPathContainer();
                    GetAssetBundleManager().RegisterAssetBundle(churn);
                    // The bundle must be out of the registry before the delete, and the unload may
                    // not return while a collection is still walking it.
                    GetAssetBundleManager().UnloadAssetBundle(churn);
                    delete churn; // the bundle is gone: any walk still in it reads freed memory
                }
            });
    for (std::thread& writer : writers)
        writer.join();
    // The time is taken before the readers are told to stop, so it covers two writers with 200
    // cycles each against eight readers that never pause.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The readers loop until this is set and hold references to locals of the test, so it must be
    // set before they are joined, and they must be joined before the test returns.
    writersDone = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, badResults.load());
    EXPECT_LT(elapsed, std::chrono::seconds(60)) << "writers are not starved by a stream of readers";
}
