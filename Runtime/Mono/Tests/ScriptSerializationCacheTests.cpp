// The per-class cache of command queues on a script class's record: what it holds, how it is found,
// published and freed, and that transfers through it read and write as the uncached ones do.
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::atomic<int> g_RecordingBuilds{0};

void RecordedCommand(const SerializationCommandArguments&, RuntimeSerializationCommandInfo&)
{
}

// Stands in for a module's builder: one entry for each of two signatures of its own.
void RecordingBuilder(MonoClass*, CachedSerializationData& cache, bool& depthLimitReported)
{
    g_RecordingBuilds.fetch_add(1);
    SerializationCommandQueueBuilder builder;
    SerializationCommand command;
    command.function = &RecordedCommand;
    builder.Add(command);
    AddSerializationCacheEntry(cache, {9, 0}, builder, depthLimitReported);
    builder.Add(command);
    AddSerializationCacheEntry(cache, {8, 0}, builder, depthLimitReported);
}

// Tries to fill five entries, one more than the built-in queues leave room for.
void GreedyBuilder(MonoClass*, CachedSerializationData& cache, bool& depthLimitReported)
{
    SerializationCommandQueueBuilder builder;
    for (uint8_t kind = 20; kind < 25; ++kind)
        AddSerializationCacheEntry(cache, {kind, 0}, builder, depthLimitReported);
}

// One kind with two options (the second queue longer), the same signature twice, and kinds on both
// sides of the lookup index's end; the queue of entry n holds n + 1 commands.
void OptionsBuilder(MonoClass*, CachedSerializationData& cache, bool& depthLimitReported)
{
    SerializationCommandQueueBuilder builder;
    SerializationCommand command;
    command.function = &RecordedCommand;
    const TransferRequestSignature added[] = {{9, 1}, {9, 0}, {9, 1}, {15, 0}};
    for (TransferRequestSignature signature : added)
    {
        builder.commands.resize_initialized(cache.count + 1, command);
        AddSerializationCacheEntry(cache, signature, builder, depthLimitReported);
    }
}

// Stand in for a thread that publishes the class's cache while this one is still building: the
// first of the two to run, once armed, publishes the prepared rival into the record's slot.
std::atomic<MonoScriptCache*> g_PublishInto{nullptr};
std::atomic<CachedSerializationData*> g_Rival{nullptr};
std::atomic<int> g_PublishingBuilderCalls{0};
void PublishRival()
{
    g_PublishingBuilderCalls.fetch_add(1);
    MonoScriptCache* record = g_PublishInto.exchange(nullptr);
    CachedSerializationData* expected = nullptr;
    if (record != nullptr)
        record->serializationData.compare_exchange_strong(expected, g_Rival.exchange(nullptr));
}
void PublishingBuilder(MonoClass*, CachedSerializationData&, bool&)
{
    PublishRival();
}
void OtherPublishingBuilder(MonoClass*, CachedSerializationData&, bool&)
{
    PublishRival();
}

// Registers for the test's lifetime only, so that a runtime shared with other tests keeps its set.
struct RegisteredBuilder
{
    explicit RegisteredBuilder(SerializationCacheBuilder builder) : m_Builder(builder)
    {
        RegisterSerializationCacheBuilder(builder);
    }
    ~RegisteredBuilder() { UnregisterSerializationCacheBuilder(m_Builder); }
    SerializationCacheBuilder m_Builder;
};

class ScriptSerializationCacheTest : public ScriptFieldTest
{
protected:
    void TearDown() override
    {
        for (MonoScriptCache* cache : m_Caches)
            cache->Release();
        ScriptFieldTest::TearDown();
    }
    // A fresh, unregistered record of the class: its cache is built by the first transfer through it.
    MonoScriptCache* Record(const char* className)
    {
        m_Caches.push_back(CreateMonoScriptCache(FixtureClass(className), 0));
        return m_Caches.back();
    }
    static CachedSerializationData* Published(const MonoScriptCache* cache)
    {
        return cache->serializationData.load(std::memory_order_acquire);
    }

    static std::vector<uint8_t> WriteThrough(const MonoScriptCache* cache, MonoObject* instance)
    {
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        TransferScriptingObject(writer, instance, scripting_object_get_class(instance), cache);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    template<bool kSwap>
    static void ReadThrough(const MonoScriptCache* cache, const std::vector<uint8_t>& bytes, MonoObject* instance)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<kSwap> reader(kNoTransferInstructionFlags);
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        TransferScriptingObject(reader, instance, scripting_object_get_class(instance), cache);
    }
    static void SafeReadThrough(const MonoScriptCache* cache, const std::vector<uint8_t>& bytes, const TypeTree& tree,
                                MonoObject* instance)
    {
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        ASSERT_NE(0, reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
        TransferScriptingObject(reader, instance, scripting_object_get_class(instance), cache);
        reader.EndTransfer();
    }

    std::vector<MonoScriptCache*> m_Caches;
};

TEST_F(ScriptSerializationCacheTest, HoldsTheBuiltInQueuesThenTheBuildersEntriesFoundByBothSignatureBytes)
{
    const RegisteredBuilder registered(&RecordingBuilder);
    const int builds = g_RecordingBuilds.load();
    MonoScriptCache* record = Record("ObjectCollections");
    EXPECT_EQ(nullptr, Published(record));

    bool reported = false;
    const SerializationCommandQueue* read = FindCommandsInCache(record, {1, 0}, reported);
    CachedSerializationData* cache = Published(record);
    ASSERT_NE(nullptr, cache);
    ASSERT_EQ(7u, cache->count);
    const TransferRequestSignature order[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}, {9, 0}, {8, 0}};
    for (uint32_t i = 0; i < cache->count; ++i)
    {
        EXPECT_EQ(order[i].kind, cache->entries[i].signature.kind) << i;
        EXPECT_EQ(order[i].referencesOnly, cache->entries[i].signature.referencesOnly) << i;
    }
    MonoClass* klass = FixtureClass("ObjectCollections");
    ASSERT_EQ(&cache->entries[0].commands, read);
    EXPECT_EQ(BuildSerializationCommandQueue<StreamedBinaryRead<false>>(klass).size(), read->size());
    EXPECT_EQ(BuildSerializationCommandQueue<SafeBinaryRead>(klass).size(), cache->entries[4].commands.size());
    EXPECT_EQ(1u, FindCommandsInCache(record, {9, 0}, reported)->size());
    EXPECT_EQ(2u, FindCommandsInCache(record, {8, 0}, reported)->size());

    // The other byte order's reader is never cached; a kind matches only with its option byte.
    EXPECT_EQ(nullptr, FindCommandsInCache(record, {2, 0}, reported));
    EXPECT_EQ(nullptr, FindCommandsInCache(record, {7, 0}, reported));
    EXPECT_EQ(nullptr, FindCommandsInCache(record, {1, 1}, reported));
    EXPECT_EQ(nullptr, FindCommandsInCache(nullptr, {1, 0}, reported));
    EXPECT_FALSE(reported);

    // Built once: later look-ups and a builder registered afterwards leave it as it is.
    const RegisteredBuilder later(&GreedyBuilder);
    EXPECT_EQ(&cache->entries[3].commands, FindCommandsInCache(record, {7, 1}, reported));
    EXPECT_EQ(cache, Published(record));
    EXPECT_EQ(7u, cache->count);
    EXPECT_EQ(builds + 1, g_RecordingBuilds.load());
}

TEST_F(ScriptSerializationCacheTest, EveryEntryIsFoundByItsSignatureThroughTheKindIndex)
{
    const RegisteredBuilder registered(&OptionsBuilder);
    MonoScriptCache* record = Record("ObjectCollections");
    bool reported = false;
    ASSERT_NE(nullptr, FindCommandsInCache(record, {1, 0}, reported));
    const CachedSerializationData* cache = Published(record);
    ASSERT_EQ(9u, cache->count);
    // The first entry of each signature, whichever option comes first for its kind.
    const struct
    {
        TransferRequestSignature signature;
        int entry; // -1: none
    } cases[] = {{{1, 0}, 0},  {{3, 0}, 1},  {{6, 0}, 2},  {{7, 1}, 3},   {{5, 0}, 4},   {{9, 1}, 5},  {{9, 0}, 6},
                 {{15, 0}, 8}, {{7, 0}, -1}, {{2, 0}, -1}, {{15, 1}, -1}, {{16, 0}, -1}, {{0, 0}, -1}, {{255, 1}, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.signature.kind) << "/" << int(c.signature.referencesOnly));
        const SerializationCommandQueue* found = FindCommandsInCache(record, c.signature, reported);
        EXPECT_EQ(c.entry < 0 ? nullptr : &cache->entries[c.entry].commands, found);
    }
    EXPECT_EQ(7u, FindCommandsInCache(record, {9, 0}, reported)->size());
}

TEST_F(ScriptSerializationCacheTest, AFullCacheRefusesATenthEntry)
{
    const RegisteredBuilder registered(&GreedyBuilder);
    MonoScriptCache* record = Record("ObjectCollections");
    LogCapture log;
    bool reported = false;
    EXPECT_NE(nullptr, FindCommandsInCache(record, {23, 0}, reported));
    EXPECT_EQ(nullptr, FindCommandsInCache(record, {24, 0}, reported));
    EXPECT_EQ(9u, Published(record)->count);
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
}

TEST_F(ScriptSerializationCacheTest, ThreadsFirstTransferringOneClassAtOnceShareOnePublishedCache)
{
    const RegisteredBuilder registered(&RecordingBuilder);
    MonoObject* source = New("ObjectCollections");
    Invoke(source, "Fill");
    const std::vector<uint8_t> expected = Write(source);
    MonoScriptCache* record = Record("ObjectCollections");
    const int live = GetLiveSerializationCacheCount();
    const int builds = g_RecordingBuilds.load();

    constexpr int kThreads = 8;
    std::vector<std::vector<uint8_t>> written(kThreads);
    std::atomic<int> unattached{0};
    std::latch start(kThreads);
    MonoDomain* domain = scripting_domain_get();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                MonoThread* thread = scripting_thread_attach(domain);
                if (thread == nullptr)
                    unattached.fetch_add(1);
                start.arrive_and_wait();
                if (thread == nullptr)
                    return;
                written[i] = WriteThrough(record, source);
                scripting_thread_detach(thread);
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_EQ(0, unattached.load());
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(expected, written[i]) << i;
    // Every thread may have built one; exactly one was published and the others were freed.
    ASSERT_NE(nullptr, Published(record));
    EXPECT_EQ(live + 1, GetLiveSerializationCacheCount());
    const int built = g_RecordingBuilds.load() - builds;
    EXPECT_LE(1, built);
    EXPECT_GE(kThreads, built);

    m_Caches.pop_back();
    record->Release();
    EXPECT_EQ(live, GetLiveSerializationCacheCount());
}

// A build that finds the slot filled by another thread stops at its next step, frees what it made
// and answers from the published cache.
TEST_F(ScriptSerializationCacheTest, ABuildOvertakenByAPublishedCacheStopsAndUsesThatOne)
{
    const RegisteredBuilder first(&PublishingBuilder);
    const RegisteredBuilder second(&OtherPublishingBuilder);
    MonoScriptCache* record = Record("ObjectCollections");
    bool reported = false;
    CachedSerializationData* rival = BuildSerializationCacheFor(FixtureClass("ObjectCollections"), reported);
    ASSERT_NE(nullptr, rival);
    const int live = GetLiveSerializationCacheCount();
    g_PublishingBuilderCalls = 0;
    g_Rival = rival;
    g_PublishInto = record;

    const SerializationCommandQueue* found = FindCommandsInCache(record, {3, 0}, reported);
    EXPECT_EQ(&rival->entries[1].commands, found);
    EXPECT_EQ(rival, Published(record));
    // The build stopped before the second builder, and its own block is gone.
    EXPECT_EQ(1, g_PublishingBuilderCalls.load());
    EXPECT_EQ(live, GetLiveSerializationCacheCount());
    EXPECT_EQ(found, FindCommandsInCache(record, {3, 0}, reported));
}

TEST_F(ScriptSerializationCacheTest, AReleasedRecordFreesItsCacheOnceAndANewRecordOfTheClassBuildsItsOwn)
{
    const int live = GetLiveSerializationCacheCount();
    MonoObject* source = New("ObjectCollections");
    Invoke(source, "Fill");
    MonoScriptCache* first = CreateMonoScriptCache(FixtureClass("ObjectCollections"), 0);
    const std::vector<uint8_t> bytes = WriteThrough(first, source);
    EXPECT_EQ(Write(source), bytes);
    EXPECT_EQ(live + 1, GetLiveSerializationCacheCount());
    first->Release();
    EXPECT_EQ(live, GetLiveSerializationCacheCount());

    // As after a reload: a new record of the class builds a new cache and reads as before.
    MonoScriptCache* second = Record("ObjectCollections");
    MonoObject* target = New("ObjectCollections");
    ReadThrough<false>(second, bytes, target);
    EXPECT_NE(nullptr, Published(second));
    EXPECT_EQ(live + 1, GetLiveSerializationCacheCount());
    EXPECT_EQ(bytes, WriteThrough(second, target));
}

TEST_F(ScriptSerializationCacheTest, TheDepthWarningIsLoggedOncePerCacheBuild)
{
    // The depth-limit warning was logged by every queue of one cache build, not once for the class.
    MonoObject* instance = New("Deep");
    std::vector<uint8_t> bytes;
    {
        LogCapture quiet;
        bytes = Write(instance);
    }
    LogCapture log;
    MonoScriptCache* record = Record("Deep");
    WriteThrough(record, instance);
    WriteThrough(record, instance);
    ReadThrough<false>(record, bytes, instance);
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Text().find("Serialization depth limit 7 exceeded at 'A8.next'.")) << log.Text();

    log.Clear();
    WriteThrough(Record("Deep"), instance);
    EXPECT_EQ(1u, log.Count()) << log.Text();
}

TEST_F(ScriptSerializationCacheTest, CountsOfElementsThatStoreNothingKeepOneBoundThroughTheCacheInEveryReader)
{
    const struct
    {
        int32_t count;
        bool sound;
    } cases[] = {{0, true}, {3, true}, {1000, true}, {0x7FFFFFFF, false}, {-1, false}};
    enum
    {
        kStreamed,
        kSwapped,
        kSafe
    };
    // Elements without fields, and elements whose only command is their after-reading callback.
    for (const char* className : {"EmptyCollections", "CallbackOnlyCollections"})
    {
        MonoObject* source = New(className);
        int one = 1;
        void* fill[] = {&one};
        Invoke(source, "Fill", fill, 1);
        const TypeTree tree = StoredTree(source);
        MonoScriptCache* record = Record(className);
        for (const auto& c : cases)
        {
            for (const int reader : {kStreamed, kSwapped, kSafe})
            {
                SCOPED_TRACE(testing::Message() << className << " " << c.count << " reader " << reader);
                Bytes bytes;
                bytes.swapped = reader == kSwapped;
                bytes.Put<int32_t>(c.count).Put<int32_t>(78);
                MonoObject* target = New(className);
                Invoke(target, "Fill", fill, 1);
                LogCapture log;
                if (reader == kSafe)
                    SafeReadThrough(record, bytes.data, tree, target);
                else if (reader == kSwapped)
                    ReadThrough<true>(record, bytes.data, target);
                else
                    ReadThrough<false>(record, bytes.data, target);
                const ArrayInfo list = ListField(target, "empties");
                ASSERT_NE(nullptr, list.array);
                const int32_t kept = c.sound ? c.count : 0;
                EXPECT_EQ(kept, list.count);
                EXPECT_EQ(uint32_t(kept), scripting_array_length(list.array));
                EXPECT_EQ(c.sound ? 0u : 1u, log.Count()) << log.Text();
                // What follows an unsound count is not read on; a sound one reads the field after it.
                if (c.sound)
                {
                    EXPECT_EQ(78, *reinterpret_cast<int32_t*>(Field(target, "tail")));
                }
                else
                {
                    EXPECT_NE(std::string::npos, log.Text().find("[Invalid element count!]")) << log.Text();
                }
            }
        }
    }
}
} // namespace
