// Bundle utilities: the compatibility tests with their texts, mount prefixes, the bundle of a
// download, the script-facing loaders, and unloading a bundle with and without its objects.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/Archive/AssetBundleFileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundleLoadAssetOperation.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/Tests/AssetBundleTestSupport.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
std::vector<std::string> Strings(const std::vector<TavloStr>& list)
{
    std::vector<std::string> result;
    for (const TavloStr& s : list)
        result.emplace_back(s.c_str());
    return result;
}

// Reads each object's identifier directly, so a null in a loader's result would crash here instead
// of failing a comparison.
std::vector<int> ObjectIDs(const dynamic_array<Object*>& objects)
{
    std::vector<int> ids;
    for (const Object* object : objects)
        ids.push_back(object->GetInstanceID());
    return ids;
}

// Serves as a layout for type trees; no object is written with it. WriteTypedFile attaches it to
// the script type as well, since the cases need a tree to be present, not one that fits the class.
struct StoredBundleTexture
{
    int32_t value = 0;
    static const char* GetTypeString() { return "TestBundleTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
    }
};

// Gives small, distinct hashes. The tests pass nonzero values, so they differ from the default
// hash that stands for a match.
Hash128 HashOf(uint8_t value)
{
    return Hash128(uint64_t(value), 0);
}

// The quoted 'b' is the name passed to the compatibility test, so the cases that compare against
// these texts have to use that name.
const char kRuntimeText[] = "The AssetBundle 'b' could not be loaded because it is not compatible with this newer "
                            "version of the Tavlo runtime. Rebuild the AssetBundle to fix this error.";
const char kScriptsText[] = "The AssetBundle 'b' could not be loaded because it references scripts that are not "
                            "compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.";
const char kClassesText[] = "The AssetBundle 'b' could not be loaded because it contains run-time classes of "
                            "incompatible version. Rebuild the AssetBundle to fix this error.";
} // namespace

// The mount folder is the last path part without its extension, and only for names with a known,
// case-sensitive beginning. "BuildPlayer/folder/Level2.ext" therefore mounts as "Level2/",
// although that last part alone has no such beginning.
TEST(AssetBundlePrefix, EntryNamesGiveTheirMountFolder)
{
    const struct
    {
        const char* entry;
        const char* prefix;
        bool isBundleFile;
    } cases[] = {
        {"CAB-abc", "CAB-abc/", true},
        {"CustomAssetBundle-1234", "CustomAssetBundle-1234/", true},
        {"BuildPlayer-Level1.sharedAssets", "BuildPlayer-Level1/", true},
        {"BuildPlayer-Level1", "BuildPlayer-Level1/", true},
        {"BuildPlayerX", "BuildPlayerX/", false}, // the prefix needs no hyphen, the file test does
        {"BuildPlayer/folder/Level2.ext", "Level2/", false},
        {"cab-abc", "", false},
        {"buildplayer-Level1", "", false},
        {"", "", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.prefix, GetAssetBundlePrefix(c.entry)) << c.entry;
        // Without a prefix the absolute form is just the scheme, "archive:/".
        EXPECT_EQ(std::string("archive:/") + c.prefix, GetAbsoluteAssetBundlePrefix(c.entry)) << c.entry;
        EXPECT_EQ(c.isBundleFile, IsAssetBundleFilename(c.entry)) << c.entry;
    }
}

class AssetBundleUtilityTest : public AssetBundleFileTest
{
protected:
    // A file of one texture and one script component, loaded by the persistent manager.
    std::string WriteTypedFile(const char* name, bool typeTrees, Hash128 textureHash, Hash128 scriptHash)
    {
        // Only type records are filled in and the object list stays empty: the hashes under test
        // belong to the types.
        TestSerializedFile file;
        file.hasTypeTrees = typeTrees;
        TestSerializedFile::Type texture;
        texture.classID = kTestBundleTextureClassID;
        texture.typeHash = textureHash;
        TestSerializedFile::Type script;
        script.classID = kTestScriptBehaviourClassID;
        // The script identifier is the same in each case, so only the type hashes make a
        // difference.
        script.scriptID = HashOf(9);
        script.typeHash = scriptHash;
        if (typeTrees)
        {
            StoredBundleTexture layout;
            texture.tree = StoredLayoutOf(layout);
            script.tree = StoredLayoutOf(layout);
        }
        // The texture comes first. When both hashes mismatch, its text is the one reported, as the
        // both.assets case expects.
        file.types = {texture, script};
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
        const std::string path = m_Folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        GetPersistentManager().GetInstanceIDFromPathAndFileID(path, 1);
        // The stream has to be open before the caller tests the path, because the check looks at a
        // file the manager has loaded.
        EXPECT_TRUE(GetPersistentManager().LoadFileStream(path, path, 0));
        return path;
    }
};

TEST_F(AssetBundleUtilityTest, CompatibilityTestsNameTheFirstMismatch)
{
    AssetBundle& bundle = MakeBundle("b");
    // Starts with leftover text, so the checks show that a failure replaces it; the following
    // success has to clear it again.
    std::string error = "stale";
    bundle.m_RuntimeCompatibility = 0;
    EXPECT_FALSE(TestAssetBundleCompatibility(bundle, "b", error));
    EXPECT_EQ(kRuntimeText, error);
    bundle.m_RuntimeCompatibility = 3;
    EXPECT_TRUE(TestAssetBundleCompatibility(bundle, "b", error));
    EXPECT_EQ("", error);

    // Without build settings every hash the build would give is zero.
    const struct
    {
        const char* file;
        bool typeTrees;
        Hash128 textureHash;
        Hash128 scriptHash;
        bool passes;
        const char* text;
    } cases[] = {
        {"trees.assets", true, HashOf(1), HashOf(2), true, ""},
        {"zeros.assets", false, Hash128(), Hash128(), true, ""},
        {"class.assets", false, HashOf(1), Hash128(), false, kClassesText},
        {"script.assets", false, Hash128(), HashOf(2), false, kScriptsText},
        {"both.assets", false, HashOf(1), HashOf(2), false, kClassesText}, // stored order decides
    };
    // Files with type trees pass whatever their hashes, here 1 and 2. Without trees each hash is
    // held against zero, so a single nonzero one fails, and the class it belongs to selects the
    // text.
    for (const auto& c : cases)
    {
        // A separate file name per case keeps one case from meeting the stream that another has
        // loaded.
        const std::string path = WriteTypedFile(c.file, c.typeTrees, c.textureHash, c.scriptHash);
        std::string text;
        EXPECT_EQ(c.passes, TestAssetBundleCompatibility(path, "b", text)) << c.file;
        EXPECT_EQ(c.text, text) << c.file;
    }
}

TEST_F(AssetBundleUtilityTest, NameListsDropRepeatedPathsSceneListsKeepThemAndNeitherIsEmptied)
{
    // The null assets do not matter here, since the lists are made from the container's paths.
    AssetBundle& assets = MakeBundle("assets");
    Add(assets, "a", 0, {});
    Add(assets, "a", 0, {});
    Add(assets, "b", 0, {});
    AssetBundle& scenes = MakeBundle("scenes");
    scenes.m_IsStreamedSceneAssetBundle = true;
    Add(scenes, "s1", 0, {});
    Add(scenes, "s1", 0, {});

    // The entry present beforehand shows that the functions append. After the first call the list
    // holds three names, and the scene bundle must leave it at three.
    std::vector<TavloStr> names = {TavloStr("kept")};
    GetAllAssetNamesFromAssetBundle(assets, names);
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "b"}), Strings(names));
    GetAllAssetNamesFromAssetBundle(scenes, names);
    EXPECT_EQ(3u, names.size()) << "a scene bundle lists no asset names";

    std::vector<TavloStr> paths = {TavloStr("kept")};
    GetAllScenePathsFromAssetBundle(scenes, paths);
    // The path s1 was added twice and is listed twice, where the asset list above reduced its
    // repeated "a" to one.
    EXPECT_EQ((std::vector<std::string>{"kept", "s1", "s1"}), Strings(paths));
    GetAllScenePathsFromAssetBundle(assets, paths);
    EXPECT_EQ(3u, paths.size());
}

TEST_F(AssetBundleUtilityTest, LoadersReturnObjectsOfTheTypeAndLoadTheScriptsOfEveryEntry)
{
    // texture, sprite, script (needed by the component), script component, plain asset
    const std::vector<int> ids = WriteAssets("loaders.assets", {kTestBundleTextureClassID, kTestBundleSpriteClassID,
                                                                kTestScriptClassID, kTestScriptBehaviourClassID,
                                                                kTestBundleAssetClassID});
    const int texture = ids[0], sprite = ids[1], script = ids[2], behaviour = ids[3], plain = ids[4];
    // Without this entry the component's wrapper would report plain Behaviour, and the interface
    // case below would find nothing.
    m_Scripting.scriptClasses[behaviour] = &kManagedMyScript;
    AssetBundle& bundle = MakeBundle("loaders");
    // The ranges follow one another in the table: hero's texture takes 0 and 1, the sprite takes
    // 2, and logic takes 3 and 4. The plain asset is reachable only through the texture's range,
    // which makes it a marker for whether that range was loaded.
    Add(bundle, "assets/hero.png", texture, {texture, plain});
    Add(bundle, "assets/hero.png", sprite, {sprite});
    Add(bundle, "assets/logic.asset", behaviour, {script, behaviour});

    // The order of these loads matters. Objects stay in memory once read, so the checks that
    // something is not loaded have to come before the calls that bring it in.
    EXPECT_EQ(nullptr, LoadNamedObjectFromAssetBundle(bundle, "logic", SystemTypeOf(kManagedSprite)));
    EXPECT_TRUE(IsLoaded(script)) << "scripts load even when the entry is not of the type";
    EXPECT_FALSE(IsLoaded(plain));

    Object* first = LoadNamedObjectFromAssetBundle(bundle, "Assets/Hero.png", SystemTypeOf(kManagedObject));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(texture, first->GetInstanceID());
    EXPECT_TRUE(IsLoaded(plain)) << "a returned entry brings what it needs";
    EXPECT_FALSE(IsLoaded(sprite)) << "the first match ends the single-asset load";

    const struct
    {
        const char* name;
        const TestManagedClass* type;
        std::vector<int> found;
    } cases[] = {
        {"hero", &kManagedObject, {texture, sprite}},
        {"hero", &kManagedSprite, {sprite}},
        {"hero.png", &kManagedTexture2D, {texture}},
        {"", &kManagedBehaviour, {behaviour}},
        {"", &kManagedIShape, {behaviour}}, // an interface the script implements
        {"", &kManagedOtherScript, {}},
        {"missing", &kManagedObject, {}},
    };
    // An empty name stands for the whole bundle here, although GetPathRange finds nothing for it.
    // The requested class then filters: Behaviour accepts the component because MyScript derives
    // from it, while OtherScript is a sibling and matches nothing.
    for (const auto& c : cases)
    {
        // A new list per case, so each comparison sees the result of one call, in container order.
        dynamic_array<Object*> found(kMemTempAlloc);
        LoadAssetWithSubAssetFromAssetBundle(bundle, c.name, SystemTypeOf(*c.type), found);
        EXPECT_EQ(c.found, ObjectIDs(found)) << c.name << " as " << c.type->name;
    }
}

TEST_F(AssetBundleUtilityTest, TheMainAssetIsReadWithItsRangeUnlessItIsInMemory)
{
    const std::vector<int> ids = WriteAssets("main.assets", {kTestBundleAssetClassID, kTestBundleAssetClassID,
                                                             kTestBundleAssetClassID});
    AssetBundle& bundle = MakeBundle("main");
    EXPECT_EQ(nullptr, LoadMainObjectFromAssetBundle(bundle)) << "no main asset";
    dynamic_array<int> list(kMemTempAlloc);
    // The return value is the main asset's identifier, which is 0 while none is set, and the range
    // is appended to the list.
    EXPECT_EQ(0, AssetBundleLoadAssetOperation::PrepareMainAssetPreloadList(bundle, list));
    EXPECT_TRUE(list.empty());

    bundle.m_PreloadTable.push_back(PPtr<Object>(ids[1]));
    // The index keeps its default, so the range covers the single table entry.
    bundle.m_MainAsset.preloadSize = 1;
    EXPECT_EQ(0, AssetBundleLoadAssetOperation::PrepareMainAssetPreloadList(bundle, list));
    EXPECT_EQ(std::vector<int>{ids[1]}, IDs(list)) << "a range without an asset is still appended";
    EXPECT_EQ(nullptr, LoadMainObjectFromAssetBundle(bundle));

    bundle.m_MainAsset.asset.SetInstanceID(ids[0]);
    // The main asset is not part of its own range, yet both it and ids[1] have to be in memory
    // afterwards.
    Object* main = LoadMainObjectFromAssetBundle(bundle);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(ids[0], main->GetInstanceID());
    EXPECT_TRUE(IsLoaded(ids[1]));

    // Already in memory: returned as it is, the range (now naming an unloaded object) untouched.
    bundle.m_PreloadTable[0] = PPtr<Object>(ids[2]);
    // The same pointer comes back. ids[2] acts as the marker: reading the range again would have
    // loaded it.
    EXPECT_EQ(main, LoadMainObjectFromAssetBundle(bundle));
    EXPECT_FALSE(IsLoaded(ids[2]));
}

namespace
{
// Counts waits and lets a test decide whether blocking is possible. The stream is borrowed from
// the test, and null stands for a download that has none.
class TestDownload : public WWW
{
public:
    bool HasDownloadedOrMayBlock() override { return mayBlock; }
    void BlockUntilDone() override { ++waits; }
    int GetType() const override { return kWWWTypeDirect; }
    TavloWebStream* GetTavloWebStream() override { return stream; }
    bool mayBlock = true;
    int waits = 0;
    TavloWebStream* stream = nullptr;
};
// Hands its bundle over directly instead of naming it through a stream, the other route that
// ExtractAssetBundle has to support.
class TestCachedDownload : public WWWCached
{
public:
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    AssetBundle* GetAssetBundle() override { return bundle; }
    AssetBundle* bundle = nullptr;
};
} // namespace

TEST_F(AssetBundleUtilityTest, ADownloadGivesItsBundleOnlyWhenItCanWaitAndNamesOne)
{
    AssetBundle& bundle = MakeBundle("downloaded");
    const std::vector<int> ids = WriteAssets("other.assets", {kTestBundleAssetClassID});
    TavloWebStream stream;
    TestDownload download;
    // Each of the first four calls waits once, even when it yields nothing, so the count goes from
    // 1 here to 4 at the end.
    EXPECT_EQ(nullptr, ExtractAssetBundle(download)) << "no stream";
    EXPECT_EQ(1, download.waits);
    download.stream = &stream;
    EXPECT_EQ(nullptr, ExtractAssetBundle(download)) << "no bundle built yet";
    stream.SetAssetBundleInstanceId(ids[0]);
    EXPECT_EQ(nullptr, ExtractAssetBundle(download)) << "an object that is no bundle";
    stream.SetAssetBundleInstanceId(bundle.GetInstanceID());
    EXPECT_EQ(&bundle, ExtractAssetBundle(download));
    download.mayBlock = false;
    // The stream still names a valid bundle, so null can only come from the refusal to block. The
    // count of 4 shows that this fifth call did not wait.
    EXPECT_EQ(nullptr, ExtractAssetBundle(download));
    EXPECT_EQ(4, download.waits) << "a download that cannot wait is not waited for";

    TestCachedDownload cached;
    cached.bundle = &bundle;
    EXPECT_EQ(&bundle, ExtractAssetBundle(cached));
}

// Covers unloading with real files. MountBundle leaves two loaded objects, an open stream and a
// registered bundle, so that each test can check what an unload removes and what it keeps.
class AssetBundleUnloadTest : public AssetBundleFileTest
{
protected:
    // A bundle whose archive holds one serialized file of two assets, mounted as the load does it.
    AssetBundle& MountBundle(std::vector<int>& ids)
    {
        TestSerializedFile file;
        file.hasTypeTrees = false;
        TestSerializedFile::Type type;
        type.classID = kTestBundleAssetClassID;
        file.types.push_back(type);
        // Both objects share the single type record, unlike in WriteAssets, which writes one
        // record per object.
        for (int64_t local = 1; local <= 2; ++local)
        {
            TestSerializedFile::Object object;
            object.pathID = local;
            object.data = {1, 0, 0, 0};
            file.objects.push_back(object);
        }
        const std::vector<uint8_t> serialized = WriteTestSerializedFile(file);
        const archivetest::Bytes archive = archivetest::WriteCurrentArchive(
            {{"CAB-unload", serialized, 4}, {"CAB-unload.resource", {1, 2, 3}, 0}}, archivetest::CurrentOptions());
        const std::string archivePath = m_Folder.WriteFile("unload.bundle", std::string(archive.begin(), archive.end()));
        ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
        EXPECT_EQ(0, reader->Initialize(archivePath.c_str(), 0));
        reader->MakeStorageUnused();
        // The prefix is "CAB-unload/", which makes m_Path "archive:/CAB-unload/CAB-unload": the
        // mount folder followed by the entry of the same name. A different prefix here would leave
        // that path without a file.
        reader->SetMountPrefix(GetAssetBundlePrefix("CAB-unload"));
        EXPECT_TRUE(GetAssetBundleFileSystem()->AddArchive(reader));
        m_Path = GetAbsoluteAssetBundlePrefix("CAB-unload") + "CAB-unload";
        for (int64_t local = 1; local <= 2; ++local)
        {
            // Both objects are read now, because an unload can only delete or detach what is in
            // memory.
            ids.push_back(GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Path, local));
            EXPECT_NE(nullptr, ReadObjectFromPersistentManager(ids.back())) << m_Path;
        }
        // Lets TearDown destroy the objects that outlive an unload without them; those already
        // deleted are skipped there.
        m_StoredIDs.insert(m_StoredIDs.end(), ids.begin(), ids.end());
        AssetBundle& bundle = MakeBundle("unload");
        // Links the bundle to its mounted archive, which the unload needs to unmount it. The
        // bundle in the last test lacks this link.
        bundle.m_ArchiveStorage = reader;
        GetAssetBundleManager().RegisterAssetBundle(&bundle);
        return bundle;
    }
    // The bundle object is gone after an unload.
    void Forget(AssetBundle& bundle) { m_Bundles.erase(std::find(m_Bundles.begin(), m_Bundles.end(), &bundle)); }

    // Set by MountBundle and empty before it. It is kept here because the bundle is gone by the
    // time the tests check the path.
    std::string m_Path;
};

TEST_F(AssetBundleUnloadTest, UnloadingWithItsObjectsDeletesThemAndTheBundle)
{
    std::vector<int> ids;
    AssetBundle& bundle = MountBundle(ids);
    // Taken before the unload, since the reference must not be used once the bundle is deleted.
    const int bundleID = bundle.GetInstanceID();
    // Removes the pointer from the fixture's list; otherwise TearDown would unregister and destroy
    // a bundle that no longer exists.
    Forget(bundle);
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(nullptr, Object::IDToPointer(bundleID));
    EXPECT_FALSE(IsLoaded(ids[0]));
    EXPECT_FALSE(IsLoaded(ids[1]));
    // Two separate effects: the persistent manager has closed its stream, and the path no longer
    // resolves to a file.
    EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(m_Path));
    EXPECT_FALSE(IsFileCreated(m_Path)) << "the archive is unmounted";
}

TEST_F(AssetBundleUnloadTest, UnloadingWithoutItsObjectsKeepsThemDetachedFromTheirFile)
{
    std::vector<int> ids;
    AssetBundle& bundle = MountBundle(ids);
    Forget(bundle);
    UnloadAssetBundle(bundle, false);
    // Assertions rather than expectations, because the path check below is about objects that
    // still exist.
    ASSERT_TRUE(IsLoaded(ids[0]));
    ASSERT_TRUE(IsLoaded(ids[1]));
    EXPECT_EQ("", GetPersistentManager().GetPathName(ids[0])) << "no longer bound to the bundle's file";
    // The stream closes in this mode as well, so the surviving objects can no longer be read again
    // from the bundle's file.
    EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(m_Path));
}

TEST_F(AssetBundleUnloadTest, ABundleWithoutArchiveIsUnregisteredAndReportsItWasUnloaded)
{
    const std::vector<int> ids = WriteAssets("twice.assets", {kTestBundleAssetClassID, kTestBundleAssetClassID});
    // No archive is attached, so the unload takes its error path. Forget is not called, because
    // the bundle object survives and TearDown has to destroy it.
    AssetBundle& bundle = MakeBundle("twice");
    Add(bundle, "assets/a.asset", ids[0], {ids[1]});
    GetAssetBundleManager().RegisterAssetBundle(&bundle);
    {
        // The capture is limited to this block, so the count covers the messages of this one
        // unload.
        LogCapture log;
        UnloadAssetBundle(bundle, true);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        // A result of 0 means that the text begins with this sentence; anything may follow it.
        EXPECT_EQ(0u, log.Lines()[0].text.rfind("Resource file has already been unloaded.", 0));
    }
    EXPECT_NE(nullptr, Object::IDToPointer(bundle.GetInstanceID())) << "nothing but the registry changes";
    dynamic_array<int> list(kMemTempAlloc);
    // The bundle lists ids[1] as what ids[0] needs. If the name "twice" still led to it, ids[1]
    // could join the list, so an unchanged list shows that the entry is gone.
    list.push_back(ids[0]);
    GetAssetBundleManager().CollectPreloadDataDependencies(nullptr, {ConstantString("twice", kMemString)}, false, list);
    EXPECT_EQ(std::vector<int>{ids[0]}, IDs(list)) << "the name entry was removed first";
}
