// Bundle, request and cache calls on the real runtime: a bundle archive written by the test loads
// from a file and from script-given bytes, at once and in the background; its text asset comes out
// by name; broken bytes give null without a large allocation; the cache's switches and limits pass
// the cache's own refusals on.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWCachedDownload.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace
{
// Gives the same name as the current cache chosen in SetUp, and the cache listing expects it too.
std::string BundleBindingsCacheName()
{
    return "Game";
}

// Supplies the services bundle loading needs, plus helpers that write an archive and call the
// managed API by name.
class AssetBundleBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it is checked
        // here before anything is built on a runtime that did not start.
        if (HasFatalFailure())
            return;
        // A job system that is already there is used and left alone. Only one made here is
        // destroyed in TearDown.
        if (!JobQueueCreated())
        {
            CreateJobSystem();
            m_MadeJobSystem = true;
        }
        // The queue starts itself when first used, so whether this test started it is known only
        // from before that use; its workers must be gone before the job system's pools are freed.
        BackgroundJobQueue* running = GetBackgroundJobQueuePtr();
        // True when there was no queue or it had not been initialized, which is when TearDown must
        // shut it down.
        m_StartedBackgroundQueue = running == nullptr || !running->IsInitialized();
        GetBackgroundJobQueue().Initialize();
        GetPreloadManager();
        // Set before a cache is chosen, so that the cache's files land in the test's own folder.
        GetFileSystem().SetUserAppCacheFolder(m_Folder.PathOf("caches"));
        SetDefaultApplicationIdentifierForCacheFunction(&BundleBindingsCacheName);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        // The cache reads its index on another thread and can be used only after that. Waiting
        // here spares every test a cache that is not ready yet.
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    }

    // Every thread the test started is joined before the process ends.
    void TearDown() override
    {
        // The order matters: the caches and their index threads go first, then the background
        // queue, then the job system whose pools the queue's workers use, and the runtime last.
        GetGlobalCachingManager().Dispose();
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        if (m_StartedBackgroundQueue)
            GetBackgroundJobQueue().Shutdown();
        if (m_MadeJobSystem)
            DestroyJobSystem();
        ManagedObjectsRuntimeTest::TearDown();
    }

    // Builds the archive most tests load: one serialized file holding a bundle record and one text
    // asset. A runtimeCompatibility of 1 is accepted by the loader and 0 is refused as too old.
    // With streamedScenes the contents stay the same and only the mark on the bundle changes.
    static archivetest::Bytes Archive(bool streamedScenes = false, uint32_t runtimeCompatibility = 1)
    {
        TestSerializedFile file;
        file.hasTypeTrees = false;
        TestSerializedFile::Type bundleType;
        bundleType.classID = 142;
        TestSerializedFile::Type textType;
        textType.classID = 49;
        // The order counts: an object's type below is an index into this list, so 0 means the
        // bundle and 1 the text asset.
        file.types = {bundleType, textType};
        // One text asset under "assets/Notes/Hero.txt" (stored lower-case).
        StoredAssetBundle bundle = StoredOneAssetBundle("hero", "assets/notes/hero.txt");
        bundle.streamedScenes = streamedScenes;
        bundle.runtimeCompatibility = runtimeCompatibility;
        StoredTextAsset text;
        text.name = core::string("Hero");
        text.script = core::string("once upon a time");
        TestSerializedFile::Object bundleObject;
        // Path IDs tell the objects of one file apart, so the two must differ.
        bundleObject.pathID = 1;
        bundleObject.type = 0;
        bundleObject.data = WriteStreamed<false>(bundle);
        TestSerializedFile::Object textObject;
        textObject.pathID = 2;
        textObject.type = 1;
        textObject.data = WriteStreamed<false>(text);
        file.objects = {bundleObject, textObject};
        archivetest::CurrentOptions options;
        return archivetest::WriteCurrentArchive({{"CAB-hero", WriteTestSerializedFile(file), 4}}, options);
    }
    // Returns the path of the written file, ready to be passed to LoadFromFile.
    std::string WriteArchive(const std::string& name, const archivetest::Bytes& bytes)
    {
        return m_Folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // Copies the bytes into a new managed byte array, so the native vector need not outlive the
    // call.
    MonoArray* ManagedBytes(const archivetest::Bytes& bytes)
    {
        MonoArray* array =
            scripting_array_new(RuntimeEntry<MonoClass* (*)()>("mono_get_byte_class")(), 1, bytes.size());
        // An empty array has no element 0 whose address could be taken, so the copy is skipped for
        // it.
        if (!bytes.empty())
            std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }

    // For the static loaders only. Calls on a loaded bundle or a request go through Invoke with
    // the wrapper as self.
    StaticCallResult Bundle(const char* method, int count, void** arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "AssetBundle", method, count, arguments);
    }
    StaticCallResult Caching(const char* method, int count = 0, void** arguments = nullptr)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Caching", method, count, arguments);
    }
    // Finds the method by name and argument count, runs it on self, and turns a managed exception
    // into text, so "" means that nothing was thrown. A class or method that cannot be found is
    // reported as a failure, and the empty result keeps the test from calling through a null
    // method.
    StaticCallResult Invoke(const char* className, const char* method, MonoObject* self, int count = 0,
                            void** arguments = nullptr)
    {
        StaticCallResult result;
        MonoClass* klass = EngineClass(className);
        EXPECT_NE(nullptr, klass) << className;
        const ScriptingMethodMono found =
            klass != nullptr ? scripting_class_get_method_from_name(klass, method, count) : ScriptingMethodMono();
        EXPECT_NE(nullptr, found.method) << className << "::" << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, self, arguments, &exception);
        if (exception != nullptr)
        {
            // The condition is the exception's class, followed by its message if it has one:
            // "NullReferenceException" alone, or "InvalidOperationException: ..." with the text.
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    bool m_MadeJobSystem = false;
    bool m_StartedBackgroundQueue = false;

    // Null once the native bundle is destroyed, even though the managed wrapper still exists, and
    // null too if the object behind the wrapper is not an AssetBundle.
    static AssetBundle* NativeOf(MonoObject* wrapper)
    {
        return dynamic_pptr_cast<AssetBundle>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    // The managed type object that the load methods take as their type argument.
    MonoObject* TypeObject(const char* className)
    {
        return reinterpret_cast<MonoObject*>(mono_class_get_object(EngineClass(className)));
    }
    // "(none)" tells a missing asset from a text asset whose text is empty.
    static std::string TextOf(MonoObject* wrapper)
    {
        TextAsset* text = dynamic_pptr_cast<TextAsset>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
        return text != nullptr ? std::string(text->GetScript().c_str()) : "(none)";
    }
};

TEST_F(AssetBundleBindingsTest, AFileBundleLoadsAtOnceAndInTheBackgroundAndHandsOutItsAsset)
{
    const std::string path = WriteArchive("hero.bundle", Archive());
    // A checksum of 0 asks for no check: the archive loads with it, while another test passes
    // 0x1234 and gets no bundle.
    uint32_t crc = 0;
    uint64_t offset = 0;
    // The array holds the addresses of crc and offset and is used again for the background load
    // below, so these locals must stay alive and unchanged.
    void* load[] = {MonoStringNew(path), &crc, &offset};
    const StaticCallResult loaded = Bundle("LoadFromFile", 3, load);
    ASSERT_EQ("", loaded.exception);
    AssetBundle* bundle = NativeOf(loaded.value);
    ASSERT_NE(nullptr, bundle);

    // Contains folds ASCII capitals only.
    const struct
    {
        const char* name;
        bool found;
    } names[] = {{"assets/notes/hero.txt", true}, {"ASSETS/Notes/HERO.TXT", true}, {"assets/notes/other.txt", false}};
    for (const auto& n : names)
    {
        void* argument[] = {MonoStringNew(n.name)};
        EXPECT_EQ(n.found, UnboxedResult<bool>(Invoke("AssetBundle", "Contains", loaded.value, 1, argument))) << n.name;
    }
    // A name and a type, shared by the calls below that load one asset.
    void* byName[] = {MonoStringNew("assets/notes/hero.txt"), TypeObject("TextAsset")};
    const StaticCallResult asset = Invoke("AssetBundle", "LoadAsset_Internal", loaded.value, 2, byName);
    ASSERT_EQ("", asset.exception);
    EXPECT_EQ("once upon a time", TextOf(asset.value));
    // The bundle's main asset is the same text asset, reached without giving a name.
    EXPECT_EQ("once upon a time", TextOf(Invoke("AssetBundle", "get_mainAsset", loaded.value).value));
    const StaticCallResult all = Invoke("AssetBundle", "LoadAssetWithSubAssets_Internal", loaded.value, 2, byName);
    MonoArray* assets = reinterpret_cast<MonoArray*>(all.value);
    ASSERT_EQ(1u, scripting_array_length_safe(assets));
    // The array is typed as the engine's base object class, although TextAsset was asked for, so a
    // script has to cast the elements.
    EXPECT_EQ(GetCoreScriptingClasses().object,
              RuntimeEntry<MonoClass* (*)(MonoClass*)>("mono_class_get_element_class")(
                  scripting_object_get_class(all.value)));
    // Compared by reference: loading the asset again gives the wrapper that already exists, not a
    // second one for the same native object.
    EXPECT_EQ(asset.value, Scripting::GetScriptingArrayObjectElementNoRefImpl(assets, 0));
    const StaticCallResult names2 = Invoke("AssetBundle", "GetAllAssetNames", loaded.value);
    MonoArray* assetNames = reinterpret_cast<MonoArray*>(names2.value);
    ASSERT_EQ(1u, scripting_array_length_safe(assetNames));
    EXPECT_EQ("assets/notes/hero.txt",
              MonoStringToCpp(Scripting::GetScriptingArrayStringElementNoRefImpl(assetNames, 0)));
    EXPECT_EQ(0u, scripting_array_length_safe(
                      reinterpret_cast<MonoArray*>(Invoke("AssetBundle", "GetAllScenePaths", loaded.value).value)));
    // The old loaders answer nothing.
    EXPECT_EQ(nullptr, Invoke("AssetBundle", "Load", loaded.value, 2, byName).value);
    EXPECT_EQ(nullptr, Invoke("AssetBundle", "LoadAsync", loaded.value, 2, byName).value);
    void* typeOnly[] = {TypeObject("TextAsset")};
    EXPECT_EQ(nullptr, Invoke("AssetBundle", "LoadAll", loaded.value, 1, typeOnly).value);

    // With true the objects loaded from the bundle go along with the bundle itself.
    bool everything = true;
    void* unload[] = {&everything};
    EXPECT_EQ("", Invoke("AssetBundle", "Unload", loaded.value, 1, unload).exception);
    // The wrapper outlives the native bundle but no longer leads to it, so the next call on it
    // raises instead of touching destroyed memory.
    EXPECT_EQ(nullptr, NativeOf(loaded.value));
    EXPECT_EQ("NullReferenceException", Invoke("AssetBundle", "Contains", loaded.value, 1, byName).exception);

    // The same file in the background: the request's bundle blocks until the load is integrated.
    const StaticCallResult started = Bundle("LoadFromFileAsync", 3, load);
    ASSERT_NE(nullptr, started.value);
    EXPECT_EQ(GetCoreScriptingClasses().assetBundleCreateRequest, scripting_object_get_class(started.value));
    const StaticCallResult later = Invoke("AssetBundleCreateRequest", "get_assetBundle", started.value);
    ASSERT_EQ("", later.exception);
    AssetBundle* again = NativeOf(later.value);
    ASSERT_NE(nullptr, again);
    // Asking for the bundle has finished the request, so nothing more needs waiting for.
    EXPECT_TRUE(UnboxedResult<bool>(Invoke("AsyncOperation", "get_isDone", started.value)));
    UnloadAssetBundle(*again, true);
}

TEST_F(AssetBundleBindingsTest, AnAssetRequestFindsTheStoredAssetByItsEngineClass)
{
    // An asset request made by a script found nothing: the class of an entry's stored type was
    // looked up only among hand-bound classes, never the engine class of its name.
    uint32_t crc = 0;
    uint64_t offset = 0;
    void* load[] = {MonoStringNew(WriteArchive("hero.bundle", Archive())), &crc, &offset};
    const StaticCallResult loaded = Bundle("LoadFromFile", 3, load);
    AssetBundle* bundle = NativeOf(loaded.value);
    ASSERT_NE(nullptr, bundle);
    void* byName[] = {MonoStringNew("assets/notes/hero.txt"), TypeObject("TextAsset")};
    // Both methods must give a request with the same contents, because this entry has no
    // sub-assets besides the asset itself.
    for (const char* method : {"LoadAssetAsync_Internal", "LoadAssetWithSubAssetsAsync_Internal"})
    {
        SCOPED_TRACE(method);
        const StaticCallResult request = Invoke("AssetBundle", method, loaded.value, 2, byName);
        ASSERT_EQ("", request.exception);
        ASSERT_NE(nullptr, request.value);
        EXPECT_EQ(GetCoreScriptingClasses().assetBundleRequest, scripting_object_get_class(request.value));
        // The asset is asked for at once, with no waiting loop, so the getter has to finish the
        // load itself.
        MonoObject* asset = Invoke("AssetBundleRequest", "get_asset", request.value).value;
        EXPECT_EQ("once upon a time", TextOf(asset));
        MonoArray* all =
            reinterpret_cast<MonoArray*>(Invoke("AssetBundleRequest", "get_allAssets", request.value).value);
        ASSERT_EQ(1u, scripting_array_length_safe(all));
        // Both getters of one request hand out the same wrapper.
        EXPECT_EQ(asset, Scripting::GetScriptingArrayObjectElementNoRefImpl(all, 0));
    }
    // A type the entry is not: nothing, though the entry exists.
    void* wrongType[] = {MonoStringNew("assets/notes/hero.txt"), TypeObject("AssetBundle")};
    const StaticCallResult other = Invoke("AssetBundle", "LoadAssetAsync_Internal", loaded.value, 2, wrongType);
    // The mismatch does not show in the call itself: a request is still given, and only its asset
    // is null.
    ASSERT_NE(nullptr, other.value);
    EXPECT_EQ(nullptr, Invoke("AssetBundleRequest", "get_asset", other.value).value);
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundleBindingsTest, ScriptGivenBytesLoadOrGiveNullAndAFailedBackgroundLoadEndsInNull)
{
    const archivetest::Bytes good = Archive();
    uint32_t crc = 0;
    // Null bytes are no error to the script: the direct call gives null without an exception, and
    // the background call gives no request at all.
    void* nothing[] = {nullptr, &crc};
    EXPECT_EQ(nullptr, Bundle("LoadFromMemory", 2, nothing).value);
    EXPECT_EQ("", Bundle("LoadFromMemory", 2, nothing).exception);
    EXPECT_EQ(nullptr, Bundle("LoadFromMemoryAsync", 2, nothing).value);

    // One managed array serves both the direct and the background load, which also shows that the
    // first load left the bytes as they were.
    void* bytes[] = {ManagedBytes(good), &crc};
    const StaticCallResult loaded = Bundle("LoadFromMemory", 2, bytes);
    AssetBundle* bundle = NativeOf(loaded.value);
    ASSERT_NE(nullptr, bundle);
    // The bundle is unloaded before the same bytes are loaded again.
    UnloadAssetBundle(*bundle, true);

    const StaticCallResult started = Bundle("LoadFromMemoryAsync", 2, bytes);
    ASSERT_NE(nullptr, started.value);
    bundle = NativeOf(Invoke("AssetBundleCreateRequest", "get_assetBundle", started.value).value);
    ASSERT_NE(nullptr, bundle);
    UnloadAssetBundle(*bundle, true);

    // A wrong checksum: the request's bundle is null once the load is done.
    LogCapture log;
    // Not the archive's checksum. Unlike null bytes, this is found out only during the load, so a
    // request exists and its bundle is what comes out null.
    uint32_t wrong = 0x1234;
    void* mismatched[] = {ManagedBytes(good), &wrong};
    const StaticCallResult failing = Bundle("LoadFromMemoryAsync", 2, mismatched);
    ASSERT_NE(nullptr, failing.value);
    const StaticCallResult none = Invoke("AssetBundleCreateRequest", "get_assetBundle", failing.value);
    // The failed load is not an exception for the script.
    EXPECT_EQ("", none.exception);
    EXPECT_EQ(nullptr, none.value);

    // A request whose native operation is gone raises rather than reading freed memory.
    MonoObject* empty = scripting_object_new(GetCoreScriptingClasses().assetBundleCreateRequest);
    // The object was allocated without any load behind it, so its native pointer was never set.
    EXPECT_EQ("NullReferenceException: GetRef", Invoke("AssetBundleCreateRequest", "get_assetBundle", empty).exception);
}

TEST_F(AssetBundleBindingsTest, ADamagedArchiveFromScriptBytesGivesNullWithoutALargeAllocation)
{
    // A 166-byte archive whose header claims no size and whose block claims 4 GiB.
    const archivetest::Bytes good =
        archivetest::WriteCurrentArchive({{"n", archivetest::MakeText(100, 1)}}, archivetest::CurrentOptions());
    archivetest::Bytes bad = good;
    // Two 8-byte stretches of the archive are overwritten: bytes 32 to 39 for the size in the
    // header, and bytes 72 to 79 (52 + 16 + 4) for the block.
    const size_t sizeAt = 32, blockAt = 52 + 16 + 4;
    std::fill(bad.begin() + ptrdiff_t(sizeAt), bad.begin() + ptrdiff_t(sizeAt + 8), 0);
    // Writes FF FF FF F0 twice. Read high byte first, each is 0xFFFFFFF0, only 16 bytes short of 4
    // GiB.
    for (int i = 0; i < 8; ++i)
        bad[blockAt + size_t(i)] = i % 4 == 3 ? 0xF0 : 0xFF;
    // Counted by the memory manager's allocators: the peak each has served may not climb by more
    // than the archive could need. (A forked child under an address-space ceiling would deadlock
    // on allocator locks that the runtime's other threads hold at the fork.)
    MemoryManager& memory = GetMemoryManager();
    // One number per allocator index, with 0 for an empty slot, so that the lists taken before and
    // after the load line up index by index.
    auto peaks = [&memory]
    {
        std::vector<size_t> all;
        for (int i = 0; i < memory.GetAllocatorCount(); ++i)
            all.push_back(memory.GetAllocatorAtIndex(i) != nullptr
                              ? memory.GetAllocatorAtIndex(i)->GetPeakAllocatedMemorySize()
                              : 0);
        return all;
    };
    uint32_t crc = 0;
    // The managed copy is made before the first reading of the peaks, so it does not count towards
    // the growth.
    void* bytes[] = {ManagedBytes(bad), &crc};
    const std::vector<size_t> before = peaks();
    LogCapture log;
    const StaticCallResult loaded = Bundle("LoadFromMemory", 2, bytes);
    EXPECT_EQ("", loaded.exception);
    EXPECT_EQ(nullptr, loaded.value);
    const std::vector<size_t> after = peaks();
    // The loop below indexes both lists together, so an allocator added in between must stop the
    // test.
    ASSERT_EQ(before.size(), after.size());
    // The limit is 64 << 20 bytes, or 64 MiB, far below the 4 GiB the block claims. The
    // subtraction is unsigned and relies on a peak never going down.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_LT(after[i] - before[i], size_t(64) << 20) << memory.GetAllocatorName(int(i));
}

TEST_F(AssetBundleBindingsTest, ARequestWithoutCompatibilityChecksLoadsABundleBuiltForAnOlderRuntime)
{
    uint32_t crc = 0;
    uint64_t offset = 0;
    // The compatibility number is 0 instead of the default 1. Nothing else in the archive differs
    // from the one the other tests load.
    void* load[] = {MonoStringNew(WriteArchive("old.bundle", Archive(false, 0))), &crc, &offset};
    {
        LogCapture log;
        EXPECT_EQ(nullptr, Bundle("LoadFromFile", 3, load).value);
        EXPECT_NE(std::string::npos, log.Text().find("is not compatible with this newer version")) << log.Text();
    }
    {
        LogCapture log;
        // The request itself is given, and the refusal shows only in its bundle. The direct load
        // above answers null straight away.
        const StaticCallResult checked = Bundle("LoadFromFileAsync", 3, load);
        ASSERT_NE(nullptr, checked.value);
        EXPECT_EQ(nullptr, Invoke("AssetBundleCreateRequest", "get_assetBundle", checked.value).value);
    }
    const StaticCallResult unchecked = Bundle("LoadFromFileAsync", 3, load);
    ASSERT_NE(nullptr, unchecked.value);
    // This has to come before the bundle is asked for, because that getter completes the load and
    // with it the check.
    EXPECT_EQ("", Invoke("AssetBundleCreateRequest", "DisableCompatibilityChecks", unchecked.value).exception);
    AssetBundle* bundle = NativeOf(Invoke("AssetBundleCreateRequest", "get_assetBundle", unchecked.value).value);
    ASSERT_NE(nullptr, bundle);
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundleBindingsTest, StreamedSceneBundlesRefuseAssetCalls)
{
    uint32_t crc = 0;
    uint64_t offset = 0;
    // The archive still holds the text asset, so the refusals below come from the bundle's mark
    // and not from a missing entry.
    void* load[] = {MonoStringNew(WriteArchive("scenes.bundle", Archive(true))), &crc, &offset};
    const StaticCallResult loaded = Bundle("LoadFromFile", 3, load);
    AssetBundle* bundle = NativeOf(loaded.value);
    ASSERT_NE(nullptr, bundle);
    EXPECT_TRUE(UnboxedResult<bool>(Invoke("AssetBundle", "get_isStreamedSceneAssetBundle", loaded.value)));
    void* byName[] = {MonoStringNew("assets/notes/hero.txt"), TypeObject("TextAsset")};
    // The direct and the background methods refuse in the same way, with an exception at the call.
    // The background ones do not hand out a request that fails later.
    for (const char* method : {"LoadAsset_Internal", "LoadAssetAsync_Internal", "LoadAssetWithSubAssets_Internal",
                               "LoadAssetWithSubAssetsAsync_Internal"})
        EXPECT_EQ("InvalidOperationException: This method cannot be used on a streamed scene AssetBundle.",
                  Invoke("AssetBundle", method, loaded.value, 2, byName).exception)
            << method;
    // Queries that are no asset loads still answer.
    void* name[] = {MonoStringNew("assets/notes/hero.txt")};
    EXPECT_TRUE(UnboxedResult<bool>(Invoke("AssetBundle", "Contains", loaded.value, 1, name)));
    UnloadAssetBundle(*bundle, true);
}

TEST_F(AssetBundleBindingsTest, CacheControlsPassTheCachesAnswersOn)
{
    // Already true here, because SetUp waited for the index.
    EXPECT_TRUE(UnboxedResult<bool>(Caching("get_ready")));
    // Just over the limit of 12960000. A delay that is too high is lowered to the limit with a
    // message, whereas the negative one further down is refused and the old value stays.
    int delay = 13000000;
    void* argument[] = {&delay};
    {
        LogCapture log;
        EXPECT_EQ("", Caching("set_expirationDelay", 1, argument).exception);
        // Position 0 means the message opens the captured text, so nothing else was logged before
        // it.
        EXPECT_EQ(0u, log.Text().find("Cache expiration may not be higher then 12960000")) << log.Text();
    }
    EXPECT_EQ(12960000, UnboxedResult<int>(Caching("get_expirationDelay")));
    delay = -5;
    {
        LogCapture log;
        Caching("set_expirationDelay", 1, argument);
        EXPECT_EQ(0u, log.Text().find("Cache expiration may not be lower than 1")) << log.Text();
    }
    EXPECT_EQ(12960000, UnboxedResult<int>(Caching("get_expirationDelay"))) << "a refused delay changes nothing";

    // A 64-bit value, as the binding reads eight bytes from this address.
    int64_t limit = 5000;
    void* bytes[] = {&limit};
    Caching("set_maximumAvailableDiskSpace", 1, bytes);
    EXPECT_EQ(5000, UnboxedResult<int64_t>(Caching("get_maximumAvailableDiskSpace")));
    // Two names for one number. The next line ties that number to what the native manager answers.
    EXPECT_EQ(UnboxedResult<int64_t>(Caching("get_spaceFree")), UnboxedResult<int64_t>(Caching("get_spaceAvailable")));
    EXPECT_EQ(GetCachingManager().GetCachingDiskSpaceFree(), UnboxedResult<int64_t>(Caching("get_spaceFree")));
    // Nothing has been stored in this test's own folder, so both ways of asking for the space in
    // use give 0.
    EXPECT_EQ(0, UnboxedResult<int64_t>(Caching("get_spaceUsed")));
    EXPECT_EQ(0, UnboxedResult<int64_t>(Caching("get_spaceOccupied")));

    // False comes first so that the loop ends with both switches on, the state that later tests in
    // the process should find.
    for (const bool on : {false, true})
    {
        // The loop variable is const, and the argument array needs the address of one that is not.
        bool flag = on;
        void* set[] = {&flag};
        Caching("set_enabled", 1, set);
        EXPECT_EQ(on, GetCachingManager().GetEnabled());
        EXPECT_EQ(on, UnboxedResult<bool>(Caching("get_enabled")));
        Caching("set_compressionEnabled", 1, set);
        EXPECT_EQ(on, GetCachingManager().GetCompressionEnabled());
        EXPECT_EQ(on, UnboxedResult<bool>(Caching("get_compressionEnabled")));
    }
    // A URL that was never stored and an empty one get the same plain answers, false and -1, not
    // an exception.
    for (const char* url : {"http://h/a.bundle", ""})
    {
        void* one[] = {MonoStringNew(url)};
        EXPECT_FALSE(UnboxedResult<bool>(Caching("DeleteFromCache", 1, one))) << url;
        EXPECT_EQ(-1, UnboxedResult<int>(Caching("GetVersionFromCache", 1, one))) << url;
    }
}

TEST_F(AssetBundleBindingsTest, CachedEntriesAreFoundMarkedAndListed)
{
    Cache* cache = GetCachingManager().GetCurrentCache();
    ASSERT_NE(nullptr, cache);
    Hash128 version;
    // One word set to 7 makes this differ from the default hash that stands for an unknown version
    // below.
    version.hashData.u32[0] = 7;
    const char* url = "http://h/a/hero.bundle";
    // The cache entry is laid out by hand, without a download: the folder for this URL and
    // version, a data file of ten bytes and an info file.
    const std::string folder = cache->GetFolder(cache->URLToPath(url, version), true);
    ASSERT_FALSE(folder.empty());
    // WriteFile takes a name relative to the test folder, so that folder and the slash after it
    // are cut off. This works because SetUp placed the caches inside it.
    m_Folder.WriteFile(folder.substr(m_Folder.Path().size() + 1) + "/__data", std::string(10, 'x'));
    // The stamp of 1000 is far in the past, so a later one can only come from the entry being
    // marked as used.
    ASSERT_NE(0u, CachingManager::WriteInfoFile(folder, {"__data"}, 1000));

    // The managed hash goes by reference; the managed methods take it by value.
    void* ask[] = {MonoStringNew(url), &version};
    EXPECT_TRUE(UnboxedResult<bool>(Caching("IsVersionCached", 2, ask)));
    Hash128 other;
    void* askOther[] = {MonoStringNew(url), &other};
    EXPECT_FALSE(UnboxedResult<bool>(Caching("IsVersionCached", 2, askOther)));
    // Marking a version that is not stored answers false.
    EXPECT_FALSE(UnboxedResult<bool>(Caching("MarkAsUsed", 2, askOther)));
    EXPECT_TRUE(UnboxedResult<bool>(Caching("MarkAsUsed", 2, ask)));
    int64_t stamp = 0;
    // Only the time stamp is wanted, so null is passed for the other result.
    ASSERT_TRUE(CachingManager::ReadInfoFile(folder, &stamp, nullptr));
    EXPECT_GT(stamp, 1000) << "marked now";

    // The listed caches read their indices on threads of their own: the bytes used are final once
    // each says it is ready (listing before that raced the index thread's count).
    GetGlobalCachingManager().RebuildAllCaches();
    for (Cache* listed : GetGlobalCachingManager().GetCacheIndices())
        while (!listed->IsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    const StaticCallResult index = Caching("get_index");
    MonoArray* array = reinterpret_cast<MonoArray*>(index.value);
    ASSERT_EQ(1u, scripting_array_length_safe(array));
    // Mirrors one element of the managed array: an 8-byte reference and two 4-byte integers, 16
    // bytes in all. The order and sizes must follow the managed struct, and the assertion below
    // catches a change in size.
    struct Element
    {
        MonoString* name;
        int32_t bytesUsed;
        int32_t expires;
    } element;
    static_assert(sizeof(Element) == 16);
    // The elements are structs stored in the array itself, so the raw bytes are copied out; there
    // is no wrapper object to read through.
    std::memcpy(&element, scripting_array_element_ptr(array, 0, sizeof(Element)), sizeof(Element));
    EXPECT_EQ("Game", MonoStringToCpp(element.name));
    EXPECT_EQ(GetGlobalCachingManager().GetCacheIndices()[0]->GetBytesUsed(), element.bytesUsed);
    EXPECT_EQ(int32_t(GetGlobalCachingManager().GetCacheIndices()[0]->GetExpirationTime()), element.expires);
}
TEST_F(AssetBundleBindingsTest, ACachedDownloadStoresItsBundleOnceAndTheNextOpensItWithoutATransfer)
{
    // A real HTTP server on the local machine that counts the requests it gets, which is how the
    // test tells a transfer from a cache hit.
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    const archivetest::Bytes archive = Archive();
    response.body.assign(archive.begin(), archive.end());
    server.SetResponse(response);
    const std::string url = server.Url("/hero.bundle");
    const Hash128 version(1, 2);
    CachingManager& manager = GetCachingManager();
    manager.SetEnabled(true);

    LogCapture log;
    WWW* first = WWW::Create(url, nullptr, -1, WWW::Headers(), true, version, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(WWW::kWWWTypeCached, first->GetType());
    // Nothing waits for the download here: asking for the bundle carries it through the transfer,
    // the storing and the load from the cache.
    AssetBundle* bundle = static_cast<WWWCached*>(first)->GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(nullptr, first->GetError());
    EXPECT_EQ(1.0f, first->GetProgress());
    EXPECT_EQ(1u, server.Requests().size());
    EXPECT_TRUE(manager.IsCached(url, version));
    EXPECT_NE(std::string::npos, log.Text().find("starting www download: " + url));
    // The first download also opens its bundle from the cache, after storing it, so one download
    // leaves both lines in the log.
    EXPECT_NE(std::string::npos, log.Text().find("loading from cache: " + url));
    // Raw bytes are never handed out.
    log.Clear();
    // Data and size stay empty even though the download succeeded, and the log points the script
    // to the bundle instead.
    EXPECT_EQ(nullptr, first->GetData());
    EXPECT_EQ(0u, first->GetSize());
    EXPECT_NE(std::string::npos, log.Text().find("WWWCached data can only be accessed using the assetBundle property!"));
    // The bundle is unloaded while the download it came from still exists, and only then is the
    // download destroyed.
    UnloadAssetBundle(*bundle, true);
    WWW::Destroy(first, false);

    // The next download of that version opens the entry and sends nothing.
    WWW* second = WWW::Create(url, nullptr, -1, WWW::Headers(), true, version, 0);
    ASSERT_NE(nullptr, second);
    AssetBundle* again = static_cast<WWWCached*>(second)->GetAssetBundle();
    ASSERT_NE(nullptr, again);
    // The cast goes one class further down, since only the cached download can say whether it sent
    // anything.
    EXPECT_TRUE(static_cast<WWWCachedDownload*>(second)->LoadedWithoutTransfer());
    // Still the one request of the first download.
    EXPECT_EQ(1u, server.Requests().size());
    UnloadAssetBundle(*again, true);
    WWW::Destroy(second, false);

    // With the cache off every download is a transfer, and what fails is this download's error.
    manager.SetEnabled(false);
    // The URL is a new one and the server now answers 404, so neither the cache nor the old
    // response can supply a bundle.
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    server.SetResponse(missing);
    WWW* third = WWW::Create(server.Url("/gone.bundle"), nullptr, -1, WWW::Headers(), true, version, 0);
    ASSERT_NE(nullptr, third);
    // No bundle is asked for here, so the wait has to be explicit.
    third->BlockUntilDone();
    EXPECT_TRUE(third->IsDone());
    EXPECT_NE(nullptr, third->GetError());
    EXPECT_FALSE(static_cast<WWWCachedDownload*>(third)->LoadedWithoutTransfer());
    // One request from the first download and one from this one. The second download sent none.
    EXPECT_EQ(2u, server.Requests().size());
    WWW::Destroy(third, true);
    // The manager is shared with later tests, which expect the cache to be on.
    manager.SetEnabled(true);
}
} // namespace

namespace
{
// A cached download's priority never reached its cache load: the load read and converted the
// stored archive at the lowest priority whatever the game asked, and a later change went only to
// the transfer.
TEST_F(AssetBundleBindingsTest, ACachedDownloadsPriorityReachesTheCacheLoadItStartsAndLaterChanges)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    const archivetest::Bytes archive = Archive();
    response.body.assign(archive.begin(), archive.end());
    server.SetResponse(response);
    const std::string url = server.Url("/priority.bundle");
    // Each download test has its own version and URL, so the first download here cannot find an
    // entry stored earlier.
    const Hash128 version(3, 4);
    GetCachingManager().SetEnabled(true);

    // A miss: the priority set while the transfer runs is the one the download is stored at.
    WWW* first = WWW::Create(url, nullptr, -1, WWW::Headers(), true, version, 0);
    ASSERT_NE(nullptr, first);
    WWWCachedDownload& downloading = *static_cast<WWWCachedDownload*>(first);
    // Set after the download was created but before it is waited for, so it has to reach a cache
    // load that does not exist yet.
    downloading.SetThreadPriority(kHighPriority);
    first->BlockUntilDone();
    EXPECT_EQ(nullptr, first->GetError());
    EXPECT_FALSE(downloading.LoadedWithoutTransfer());
    // The load began after the priority was set and must have taken it over, rather than starting
    // at a default.
    EXPECT_EQ(int(kHighPriority), downloading.GetCacheLoadPriority());
    AssetBundle* bundle = static_cast<WWWCached*>(first)->GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    UnloadAssetBundle(*bundle, true);
    WWW::Destroy(first, false);

    // A hit: the load starts at the download's priority, and a change reaches it.
    WWW* second = WWW::Create(url, nullptr, -1, WWW::Headers(), true, version, 0);
    ASSERT_NE(nullptr, second);
    WWWCachedDownload& opened = *static_cast<WWWCachedDownload*>(second);
    // Known straight after creation, before any waiting: the entry is found when the download is
    // made.
    EXPECT_TRUE(opened.LoadedWithoutTransfer());
    // Compared with the download's own priority first and with the normal one next, so the two
    // cannot agree on a wrong value unnoticed.
    EXPECT_EQ(second->GetThreadPriority(), opened.GetCacheLoadPriority());
    EXPECT_EQ(int(kNormalPriority), opened.GetCacheLoadPriority()) << "a download's own starting priority";
    // This time the cache load is already there, so the change must be passed on to it directly.
    opened.SetThreadPriority(kBelowNormalPriority);
    EXPECT_EQ(int(kBelowNormalPriority), opened.GetCacheLoadPriority());
    // The load still gives its bundle after its priority was changed on the way.
    AssetBundle* again = static_cast<WWWCached*>(second)->GetAssetBundle();
    ASSERT_NE(nullptr, again);
    UnloadAssetBundle(*again, true);
    WWW::Destroy(second, false);
}
} // namespace

namespace
{
// A cached download that went to the network without storing (the cache off, or not ready yet)
// made its transfer without a stream, so the finished download had no bundle to give and no error.
TEST_F(AssetBundleBindingsTest, ACachedDownloadThatDoesNotStoreStillGivesTheDownloadedBundle)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    const archivetest::Bytes archive = Archive();
    response.body.assign(archive.begin(), archive.end());
    server.SetResponse(response);
    const std::string url = server.Url("/plain.bundle");
    const Hash128 version(5, 6);
    CachingManager& manager = GetCachingManager();
    // Switched off before the download is created, because that is when it is decided whether the
    // result will be stored.
    manager.SetEnabled(false);
    WWW* download = WWW::Create(url, nullptr, -1, WWW::Headers(), true, version, 0);
    ASSERT_NE(nullptr, download);
    // The bundle is asserted only after the checks on the error, the transfer and the cache, so if
    // it is missing those results are reported as well.
    AssetBundle* bundle = static_cast<WWWCached*>(download)->GetAssetBundle();
    EXPECT_EQ(nullptr, download->GetError());
    EXPECT_FALSE(static_cast<WWWCachedDownload*>(download)->LoadedWithoutTransfer());
    EXPECT_EQ(1u, server.Requests().size());
    EXPECT_FALSE(manager.IsCached(url, version)) << "nothing is stored with the cache off";
    ASSERT_NE(nullptr, bundle);
    // An empty range has two equal ends. Different ends mean the path is in the container, so the
    // bundle was really read from the downloaded bytes.
    const AssetBundle::range hero = bundle->GetPathRange("assets/notes/hero.txt");
    EXPECT_NE(hero.first, hero.second) << "the downloaded bundle's container";
    UnloadAssetBundle(*bundle, true);
    WWW::Destroy(download, false);
    // Turned on again for the tests that follow in this process.
    manager.SetEnabled(true);
}
} // namespace
