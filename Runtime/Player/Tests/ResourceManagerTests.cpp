// The Resources folder manager: finding entries by path, the dependency walk, the script-first
// preloading and the stored record. Loads go to a recording persistent-manager double.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ResourceManager.h"
#include "Tests/Support/ByteStream.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using Manager = ResourceManager;

// A file-backed world without files: each identifier has a stored type; reads are recorded and fail.
class RecordingFiles : public PersistentManagerHook
{
public:
    RecordingFiles() { GetPersistentManager().SetHook(this); }
    ~RecordingFiles() override { GetPersistentManager().SetHook(nullptr); }
    Object* ReadObject(int instanceID, AwakeFromLoadMode) override
    {
        reads.push_back(instanceID);
        return nullptr;
    }
    const Tavlo::Type* GetSerializedType(int instanceID) override
    {
        const auto found = types.find(instanceID);
        return found != types.end() ? found->second : nullptr;
    }
    std::map<int, const Tavlo::Type*> types;
    std::vector<int> reads;
};

class ResourceManagerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Manager = static_cast<Manager*>(Object::Produce(TypeOf<Manager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Manager);
        RuntimeStartupTest::TearDown();
    }
    void Depends(int object, std::vector<int> dependencies)
    {
        Manager::Dependency record;
        record.m_Object = PPtr<Object>(object);
        for (int dependency : dependencies)
            record.m_Dependencies.push_back(PPtr<Object>(dependency));
        m_Manager->m_DependentAssets.push_back(record);
        m_Manager->SortDependencies();
    }
    std::vector<int> Found(int object, std::vector<int> already = {})
    {
        dynamic_array<int> list(kMemTempAlloc);
        for (int id : already)
            list.push_back(id);
        m_Manager->FindDependencies(object, list);
        return std::vector<int>(list.begin(), list.end());
    }
    static std::vector<int> Ids(Manager::range range)
    {
        std::vector<int> ids;
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }

    Manager* m_Manager = nullptr;
};

TEST_F(ResourceManagerTest, OnlyWholeKeysStoredInLowerCaseAreFoundByTheLoweredPath)
{
    Manager::Container& container = m_Manager->m_Container;
    container.emplace("textures/stone", PPtr<Object>(10));
    container.emplace("Textures/Stone", PPtr<Object>(11)); // capitals in the stored key: never found
    container.emplace("textures/stone", PPtr<Object>(12)); // same key: kept after the first
    container.emplace("textures/stone2", PPtr<Object>(13));
    container.emplace("", PPtr<Object>(14));
    container.emplace("\xC3\x84rger", PPtr<Object>(15)); // bytes above 127 are not lowered
    // Either side of the longest query lowered without a string of its own.
    const std::string longest(256, 'p'), longer(257, 'p');
    const std::string shorterQuery(255, 'P'), longestQuery(256, 'P'), longerQuery(257, 'P');
    container.emplace(TavloStr(longest.c_str()), PPtr<Object>(16));
    container.emplace(TavloStr(longer.c_str()), PPtr<Object>(17));
    struct Case
    {
        const char* path;
        std::vector<int> ids;
    } const cases[] = {
        {"Textures/Stone", {10, 12}},
        {"textures/stone", {10, 12}},
        {"TEXTURES/STONE2", {13}},
        {"textures", {}},
        {"textures/sto", {}},
        {"stone", {}},
        {"", {14}},
        {"\xC3\x84RGER", {15}},
        {"\xC3\xA4rger", {}},
        {longestQuery.c_str(), {16}},
        {longerQuery.c_str(), {17}},
        {shorterQuery.c_str(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ids, Ids(m_Manager->GetPathRange(c.path))) << c.path;
    EXPECT_EQ((std::vector<int>{14, 11, 16, 17, 10, 12, 13, 15}), Ids(m_Manager->GetAll()));
}

TEST_F(ResourceManagerTest, DependenciesComeDepthFirstOnceEachWithTheObjectFirst)
{
    Depends(1, {2, 3});
    Depends(2, {4, 1}); // a cycle back to 1
    Depends(4, {3, 5});
    Depends(7, {0, 0}); // identifier 0 is listed once like any other
    struct Case
    {
        int object;
        std::vector<int> already;
        std::vector<int> found;
    } const cases[] = {
        {1, {}, {1, 2, 4, 3, 5}},
        {2, {}, {2, 4, 3, 5, 1}},
        {9, {}, {9}},             // no record: the identifier alone
        {1, {1}, {1}},            // already listed: nothing more
        {1, {6, 4}, {6, 4, 1, 2, 3}}, // a listed dependency is not walked again
        {7, {}, {7, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, Found(c.object, c.already)) << c.object;

    // A chain far deeper than any thread's stack.
    m_Manager->ClearDependencyInfo();
    const int kDepth = 200000;
    for (int i = 1; i < kDepth; ++i)
    {
        Manager::Dependency record;
        record.m_Object = PPtr<Object>(i);
        record.m_Dependencies.push_back(PPtr<Object>(i + 1));
        m_Manager->m_DependentAssets.push_back(record);
    }
    const std::vector<int> chain = Found(1);
    ASSERT_EQ(size_t(kDepth), chain.size());
    EXPECT_EQ(kDepth, chain.back());
}

TEST_F(ResourceManagerTest, PreloadingLoadsEveryReachableScriptBeforeAnyOtherDependencyAndNeverTheObject)
{
    RecordingFiles files;
    const Tavlo::Type* script = TypeOf<MonoScript>();
    const Tavlo::Type* other = TypeOf<BuildSettings>();
    const int root = 100, texture = 101, a = 102, b = 103, s = 104, unknown = 105;
    files.types = {{root, other}, {texture, other}, {a, other}, {b, other}, {s, script}};
    Depends(root, {texture, a});
    Depends(a, {b, unknown});
    Depends(b, {s, a}); // the script three levels down, and a cycle
    m_Manager->PreloadDependencies(root);
    // Pass one: the script only. Pass two: everything in walk order; reads that fail are skipped and
    // their records still walked.
    EXPECT_EQ((std::vector<int>{s, texture, a, b, s, a, unknown}), files.reads);

    // Without a record nothing is loaded at all.
    files.reads.clear();
    m_Manager->PreloadDependencies(texture);
    EXPECT_TRUE(files.reads.empty());

    // A live object is not read again, whatever its type.
    Object* live = Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault);
    Depends(200, {live->GetInstanceID(), s});
    m_Manager->PreloadDependencies(200);
    EXPECT_EQ((std::vector<int>{s, s}), files.reads);
    DestroySingleObject(live);
}

// The stored form: map entries (aligned path, file and path identifiers), then the records.
std::vector<uint8_t> StoredRecord(const std::vector<std::pair<std::string, int>>& entries,
                                  const std::vector<std::pair<int, std::vector<int>>>& records)
{
    ByteVectorWriter out;
    out.Write(int32_t(entries.size()));
    for (const auto& [path, id] : entries)
    {
        out.Write(int32_t(path.size()));
        out.WriteBytes(path.data(), path.size());
        out.Align4();
        out.Write(int32_t(id));
        out.Write(int64_t(0));
    }
    out.Write(int32_t(records.size()));
    for (const auto& [object, dependencies] : records)
    {
        out.Write(int32_t(object));
        out.Write(int64_t(0));
        out.Write(int32_t(dependencies.size()));
        for (int dependency : dependencies)
        {
            out.Write(int32_t(dependency));
            out.Write(int64_t(0));
        }
    }
    return out.Bytes();
}

TEST_F(ResourceManagerTest, TheReadRecordKeepsEqualKeysInOrderAndSortsTheDependencyRecords)
{
    const std::vector<uint8_t> stored =
        StoredRecord({{"b", 5}, {"a", 6}, {"b", 4}}, {{30, {31}}, {10, {11, 12}}, {20, {}}});
    m_Manager->m_Container.emplace("stale", PPtr<Object>(1)); // the read replaces what was there
    BlockedBytes blocks(stored);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    m_Manager->VirtualRedirectTransfer(reader);
    EXPECT_EQ(stored.size(), reader.GetCachedReader().End());
    EXPECT_EQ((std::vector<int>{6, 5, 4}), Ids(m_Manager->GetAll()));
    ASSERT_EQ(3u, m_Manager->m_DependentAssets.size());
    EXPECT_EQ(10, m_Manager->m_DependentAssets[0].m_Object.GetInstanceID());
    EXPECT_EQ(30, m_Manager->m_DependentAssets[2].m_Object.GetInstanceID());
    EXPECT_EQ((std::vector<int>{30, 31}), Found(30));
    EXPECT_EQ((std::vector<int>{10, 11, 12}), Found(10));

    // Written back in memory order, the same bytes as a record stored sorted.
    const std::vector<uint8_t> sorted =
        StoredRecord({{"a", 6}, {"b", 5}, {"b", 4}}, {{10, {11, 12}}, {20, {}}, {30, {31}}});
    EXPECT_EQ(sorted, WriteStreamed<false>(*m_Manager));

    // A count claiming more than follows reads as an empty container.
    std::vector<uint8_t> truncated = StoredRecord({{"a", 6}}, {});
    const int32_t huge = 0x10000000;
    memcpy(truncated.data(), &huge, sizeof(huge));
    BlockedBytes truncatedBlocks(truncated);
    StreamedBinaryRead<false> truncatedReader;
    truncatedReader.GetCachedReader().InitRead(truncatedBlocks.Cacher(), 0, truncatedBlocks.Length());
    m_Manager->VirtualRedirectTransfer(truncatedReader);
    EXPECT_TRUE(m_Manager->m_Container.empty());
}

TEST_F(ResourceManagerTest, TheManagerIsTheClassOfItsSlot)
{
    EXPECT_EQ(147, TypeOf<Manager>()->GetPersistentTypeID());
    EXPECT_EQ(TypeOf<Manager>(), GetManagerContext().m_ManagerTypes[ManagerContext::kResourceManager]);
    EXPECT_EQ(nullptr, GetResourceManagerPtr());
    SetManagerPtrInContext(ManagerContext::kResourceManager, m_Manager);
    EXPECT_EQ(m_Manager, GetResourceManagerPtr());
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
}
} // namespace
