// The runtime-initialize methods: the stored record (byte layout, either byte order, the safe
// reader), which loads run them, their order, and what a missing, throwing or badly indexed method
// does to the rest. Managed calls go to a recording double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Tests/Support/ByteStream.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using InitializeOnLoadManager = RuntimeInitializeOnLoadManager;

std::vector<std::string> s_Calls;
// Classes the double "does not have", and methods that throw.
std::vector<std::string> s_Missing;
std::vector<std::string> s_Throwing;

bool ListHas(const std::vector<std::string>& list, const std::string& value)
{
    for (const std::string& entry : list)
        if (entry == value)
            return true;
    return false;
}

StaticCallResult RecordCall(const ScriptingStaticCall& call)
{
    const std::string name =
        std::string(call.assemblyName) + ":" + call.nameSpace + "." + call.className + "." + call.methodName;
    if (ListHas(s_Missing, call.className))
        return StaticCallResult::kNotFound;
    s_Calls.push_back(name + (call.argumentCount != 0 ? " with arguments" : ""));
    return ListHas(s_Throwing, call.methodName) ? StaticCallResult::kThrew : StaticCallResult::kReturned;
}

void WriteString(ByteVectorWriter& out, const std::string& text)
{
    out.Write(int32_t(text.size()));
    out.WriteBytes(text.data(), text.size());
    out.Align4();
}

void WriteInts(ByteVectorWriter& out, const std::vector<int32_t>& values)
{
    out.Write(int32_t(values.size()));
    for (int32_t value : values)
        out.Write(value);
}

class RuntimeInitializeTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_Calls.clear();
        s_Missing.clear();
        s_Throwing.clear();
        SetStaticCallHandler(&RecordCall);
        m_Manager = static_cast<InitializeOnLoadManager*>(Object::Produce(TypeOf<InitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->m_AssemblyNames = {"TavloEngine.dll", "Game.dll"};
        m_Manager->m_NamespaceNames = {"", "Studio"};
        // Classes 0-1 of the engine, 2-3 of the game; one method each, method i in class i.
        const char* classes[] = {"EngineSetup", "EngineLate", "Boot", "Late"};
        const char* methods[] = {"Init", "Init", "Start", "Throws"};
        for (int i = 0; i < 4; ++i)
        {
            InitializeOnLoadManager::ClassInfo klass;
            klass.m_AssemblyNameIndex = i < 2 ? 0 : 1;
            klass.m_NamespaceIndex = i < 2 ? 0 : 1;
            klass.m_ClassName = classes[i];
            klass.m_NumOfMethods = 1;
            klass.m_MethodIndex = i;
            klass.m_IsTavloClass = i < 2;
            m_Manager->m_ClassInfos.push_back(klass);
            InitializeOnLoadManager::ClassMethodInfo method;
            method.m_ClassIndex = i;
            method.m_MethodName = methods[i];
            method.m_OrderNumber = 10 - i;
            m_Manager->m_ClassMethodInfos.push_back(method);
        }
        SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Manager);
    }
    void TearDown() override
    {
        SetStaticCallHandler(nullptr);
        SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
        DestroySingleObject(m_Manager);
        RuntimeStartupTest::TearDown();
    }

    void RunSceneLoad(int mode)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        RuntimeInitializeOnSceneLoadedBeforeAwake(1, queue, mode);
        s_Calls.push_back("-- awake --");
        RuntimeInitializeOnSceneLoadedAfterAwake(1, queue, mode);
    }

    InitializeOnLoadManager* m_Manager = nullptr;
};

TEST_F(RuntimeInitializeTest, OnlyTheFirstSceneModesRunTheMethodsEngineListsFirst)
{
    m_Manager->m_BeforeMethodExecutionOrders = {2};
    m_Manager->m_BeforeTavloMethodExecutionOrders = {0};
    m_Manager->m_AfterMethodExecutionOrders = {2, 2};
    m_Manager->m_AfterTavloMethodExecutionOrders = {1};
    for (int mode : {0, 1, 3})
    {
        RunSceneLoad(mode);
        EXPECT_EQ(std::vector<std::string>{"-- awake --"}, s_Calls) << mode;
        s_Calls.clear();
    }
    const std::vector<std::string> expected = {
        "TavloEngine.dll:.EngineSetup.Init", "Game.dll:Studio.Boot.Start", "-- awake --",
        "TavloEngine.dll:.EngineLate.Init",  "Game.dll:Studio.Boot.Start", "Game.dll:Studio.Boot.Start"};
    for (int mode : {2, 4})
    {
        RunSceneLoad(mode);
        EXPECT_EQ(expected, s_Calls) << mode;
        s_Calls.clear();
    }
    // Without a manager in its slot nothing runs.
    SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
    RunSceneLoad(2);
    EXPECT_EQ(std::vector<std::string>{"-- awake --"}, s_Calls);
}

TEST_F(RuntimeInitializeTest, AMissingThrowingOrBadlyIndexedMethodLeavesTheRestRunning)
{
    s_Missing = {"EngineLate"};
    s_Throwing = {"Throws"};
    m_Manager->m_ClassMethodInfos.push_back({7, "BadClass", 0}); // method 4: class index out of range
    m_Manager->m_ClassInfos.push_back({0, 5, "BadNamespace", 1, 5, false});
    m_Manager->m_ClassMethodInfos.push_back({4, "Init", 0}); // method 5: namespace index out of range
    m_Manager->m_AfterMethodExecutionOrders = {1, 3, -1, 99, 4, 5, 2};
    LogCapture log;
    m_Manager->ExecuteInitializeOnLoad(kAfterSceneLoad);
    EXPECT_EQ((std::vector<std::string>{"Game.dll:Studio.Late.Throws", "Game.dll:Studio.Boot.Start"}), s_Calls);
    // One error for each of the four bad indices, none for the missing class.
    ASSERT_EQ(4u, log.Count()) << log.Text();
    for (const LogCapture::Line& line : log.Lines())
    {
        EXPECT_EQ(kLogTypeError, line.type);
        EXPECT_EQ(0u, line.text.find("Runtime initialize method skipped: index ")) << line.text;
    }
    EXPECT_NE(std::string::npos, log.Lines()[1].text.find("index 99 lies outside the method records (6 entries)"));
    EXPECT_NE(std::string::npos, log.Lines()[2].text.find("index 7 lies outside the class records (5 entries)"));
    EXPECT_NE(std::string::npos, log.Lines()[3].text.find("index 5 lies outside the namespace names (2 entries)"));
}

TEST_F(RuntimeInitializeTest, TheInitializeCallbacksAreRegisteredWithTheClass)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_TRUE(callbacks.sceneLoadedBeforeAwake.IsRegistered(&RuntimeInitializeOnSceneLoadedBeforeAwake));
    EXPECT_TRUE(callbacks.sceneLoadedAfterAwake.IsRegistered(&RuntimeInitializeOnSceneLoadedAfterAwake));
    InitializeOnLoadManager::CleanupClass();
    EXPECT_FALSE(callbacks.sceneLoadedBeforeAwake.IsRegistered(&RuntimeInitializeOnSceneLoadedBeforeAwake));
    EXPECT_FALSE(callbacks.sceneLoadedAfterAwake.IsRegistered(&RuntimeInitializeOnSceneLoadedAfterAwake));
    InitializeOnLoadManager::InitializeClass();
}

// A stored layout without the game's after-load list.
struct WithoutAfterList
{
    InitializeOnLoadManager& manager;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(manager.m_AssemblyNames, "m_AssemblyNames");
        transfer.Transfer(manager.m_NamespaceNames, "m_NamespaceNames");
        transfer.Align();
        transfer.Transfer(manager.m_ClassInfos, "m_ClassInfos");
        transfer.Align();
        transfer.Transfer(manager.m_ClassMethodInfos, "m_ClassMethodInfos");
        transfer.Align();
        transfer.Transfer(manager.m_BeforeTavloMethodExecutionOrders, "m_BeforeTavloMethodExecutionOrders");
        transfer.Transfer(manager.m_AfterTavloMethodExecutionOrders, "m_AfterTavloMethodExecutionOrders");
        transfer.Transfer(manager.m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
        transfer.Align();
    }
    static const char* GetTypeString() { return "RuntimeInitializeOnLoadManager"; }
};

class RuntimeInitializeRecordTest : public RuntimeInitializeTest
{
protected:
    // The stored form of the fixture's manager, built by hand from the layout.
    std::vector<uint8_t> StoredBytes() const
    {
        ByteVectorWriter out;
        out.Write(int32_t(2));
        WriteString(out, "TavloEngine.dll");
        WriteString(out, "Game.dll");
        out.Write(int32_t(2));
        WriteString(out, "");
        WriteString(out, "Studio");
        out.Write(int32_t(m_Manager->m_ClassInfos.size()));
        for (const InitializeOnLoadManager::ClassInfo& klass : m_Manager->m_ClassInfos)
        {
            out.Write(klass.m_AssemblyNameIndex);
            out.Write(klass.m_NamespaceIndex);
            WriteString(out, klass.m_ClassName.c_str());
            out.Write(klass.m_NumOfMethods);
            out.Write(klass.m_MethodIndex);
            out.Write(uint8_t(klass.m_IsTavloClass ? 1 : 0));
            out.Align4(); // three bytes after the flag
        }
        out.Write(int32_t(m_Manager->m_ClassMethodInfos.size()));
        for (const InitializeOnLoadManager::ClassMethodInfo& method : m_Manager->m_ClassMethodInfos)
        {
            out.Write(method.m_ClassIndex);
            WriteString(out, method.m_MethodName.c_str());
            out.Write(method.m_OrderNumber);
        }
        WriteInts(out, {0});
        WriteInts(out, {1, 1});
        WriteInts(out, {});
        WriteInts(out, {3, 2});
        return out.Bytes();
    }
};

TEST_F(RuntimeInitializeRecordTest, TheRecordReadsAndWritesItsLayout)
{
    m_Manager->m_BeforeTavloMethodExecutionOrders = {0};
    m_Manager->m_AfterTavloMethodExecutionOrders = {1, 1};
    m_Manager->m_AfterMethodExecutionOrders = {3, 2};
    const std::vector<uint8_t> stored = StoredBytes();
    EXPECT_EQ(stored, WriteStreamed<false>(*m_Manager));

    InitializeOnLoadManager* read = static_cast<InitializeOnLoadManager*>(Object::Produce(TypeOf<InitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    read->m_BeforeMethodExecutionOrders = {42}; // the stored empty list replaces it
    BlockedBytes blocks(stored);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    read->VirtualRedirectTransfer(reader);
    EXPECT_EQ(stored.size(), reader.GetCachedReader().End());
    EXPECT_EQ(m_Manager->m_AssemblyNames, read->m_AssemblyNames);
    EXPECT_EQ(m_Manager->m_NamespaceNames, read->m_NamespaceNames);
    ASSERT_EQ(4u, read->m_ClassInfos.size());
    EXPECT_EQ("Late", std::string(read->m_ClassInfos[3].m_ClassName.c_str()));
    EXPECT_TRUE(read->m_ClassInfos[1].m_IsTavloClass);
    EXPECT_FALSE(read->m_ClassInfos[2].m_IsTavloClass);
    EXPECT_EQ(3, read->m_ClassInfos[3].m_MethodIndex);
    ASSERT_EQ(4u, read->m_ClassMethodInfos.size());
    EXPECT_EQ("Throws", std::string(read->m_ClassMethodInfos[3].m_MethodName.c_str()));
    EXPECT_EQ(7, read->m_ClassMethodInfos[3].m_OrderNumber);
    EXPECT_EQ(std::vector<int32_t>{0}, read->m_BeforeTavloMethodExecutionOrders);
    EXPECT_EQ((std::vector<int32_t>{1, 1}), read->m_AfterTavloMethodExecutionOrders);
    EXPECT_TRUE(read->m_BeforeMethodExecutionOrders.empty());
    EXPECT_EQ((std::vector<int32_t>{3, 2}), read->m_AfterMethodExecutionOrders);
    EXPECT_EQ(stored, WriteStreamed<false>(*read));

    // The other byte order reads to the same record.
    InitializeOnLoadManager* swapped =
        static_cast<InitializeOnLoadManager*>(Object::Produce(TypeOf<InitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> swappedBytes = WriteStreamed<true>(*m_Manager);
    BlockedBytes swappedBlocks(swappedBytes);
    StreamedBinaryRead<true> swappedReader;
    swappedReader.GetCachedReader().InitRead(swappedBlocks.Cacher(), 0, swappedBlocks.Length());
    swapped->VirtualRedirectTransfer(swappedReader);
    EXPECT_EQ(stored, WriteStreamed<false>(*swapped));
    DestroySingleObject(swapped);
    DestroySingleObject(read);
}

TEST_F(RuntimeInitializeRecordTest, ACountBeyondTheDataReadsAsAnEmptyList)
{
    std::vector<uint8_t> stored = StoredBytes();
    // The last list's count claims far more values than follow.
    const size_t lastCount = stored.size() - 3 * sizeof(int32_t);
    const int32_t huge = 0x10000000;
    memcpy(stored.data() + lastCount, &huge, sizeof(huge));
    InitializeOnLoadManager* read = static_cast<InitializeOnLoadManager*>(Object::Produce(TypeOf<InitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    BlockedBytes blocks(stored);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    {
        LogCapture quiet;
        read->VirtualRedirectTransfer(reader);
    }
    EXPECT_TRUE(read->m_AfterMethodExecutionOrders.empty());
    EXPECT_EQ((std::vector<int32_t>{1, 1}), read->m_AfterTavloMethodExecutionOrders);
    DestroySingleObject(read);
}

TEST_F(RuntimeInitializeRecordTest, TheSafeReaderKeepsWhatTheStoredLayoutLacks)
{
    m_Manager->m_AfterMethodExecutionOrders = {3, 2};
    WithoutAfterList stored{*m_Manager};
    InitializeOnLoadManager* read = static_cast<InitializeOnLoadManager*>(Object::Produce(TypeOf<InitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    read->m_AfterMethodExecutionOrders = {9};
    TypeTree tree;
    GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    read->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(std::vector<int32_t>{9}, read->m_AfterMethodExecutionOrders);
    ASSERT_EQ(4u, read->m_ClassInfos.size());
    EXPECT_EQ("Boot", std::string(read->m_ClassInfos[2].m_ClassName.c_str()));
    DestroySingleObject(read);
}
} // namespace
