// Script assets and the script manager's stored forms, the script registry and script class
// identifiers, without a managed runtime (classes resolve to nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptClassId.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A script asset as data of version 1 held it: the assembly named by an identifier.
struct StoredMonoScriptV1
{
    core::string m_Name;
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    core::string m_ClassName = core::string("Player");
    core::string m_Namespace = core::string("Game");
    core::string m_AssemblyIdentifier;
    bool m_IsEditorScript = false;
    static const char* GetTypeString() { return "MonoScript"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    }
};

// The script manager as data of version 1 held it: the game's extra assemblies listed apart.
struct StoredMonoManagerV1
{
    std::set<PPtr<MonoScript>> m_Scripts;
    std::vector<core::string> m_AssemblyNames;
    std::set<core::string> m_CustomDlls;
    static const char* GetTypeString() { return "MonoManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Scripts, "m_Scripts");
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
        transfer.Transfer(m_CustomDlls, "m_CustomDlls");
    }
};

std::vector<core::string> Strings(std::initializer_list<const char*> texts)
{
    std::vector<core::string> result;
    for (const char* text : texts)
        result.emplace_back(text);
    return result;
}

class MonoScriptTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        RuntimeStartupTest::TearDown();
    }
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return *object;
    }
    MonoManager& MakeManager()
    {
        MonoManager& manager = Make<MonoManager>();
        SetManagerPtrInContext(ManagerContext::kMonoManager, &manager);
        return manager;
    }
    MonoScript& MakeScript(const char* className, const char* nameSpace)
    {
        MonoScript& script = Make<MonoScript>();
        script.InitializeAndRegisterScript(core::string("text"), core::string(className), core::string(nameSpace),
                                           core::string("Assembly-CSharp.dll"), false);
        return script;
    }
    template<class Stored, class Target>
    void SafeRead(Stored& stored, Target& target)
    {
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        target.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    std::vector<Object*> m_Objects;
};

std::vector<std::string> FieldsOf(const TypeTree& tree)
{
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
    return fields;
}

TEST_F(MonoScriptTest, StoredFormsOfTheScriptAssetAndTheScriptManager)
{
    TypeTree script;
    GenerateTypeTree(Make<MonoScript>(), script, kNoTransferInstructionFlags);
    EXPECT_STREQ("MonoScript", script.Root().Type());
    EXPECT_EQ(4, script.Root().GetNode()->m_Version);
    // The text of the text asset is not part of it.
    EXPECT_EQ((std::vector<std::string>{"m_Name:string", "m_ExecutionOrder:int", "m_PropertiesHash:Hash128",
                                        "m_ClassName:string", "m_Namespace:string", "m_AssemblyName:string",
                                        "m_IsEditorScript:bool"}),
              FieldsOf(script));

    TypeTree manager;
    GenerateTypeTree(Make<MonoManager>(), manager, kNoTransferInstructionFlags);
    EXPECT_EQ(2, manager.Root().GetNode()->m_Version);
    EXPECT_EQ((std::vector<std::string>{"m_Scripts:set", "m_AssemblyNames:vector"}), FieldsOf(manager));
    EXPECT_STREQ("PPtr<MonoScript>", manager.Root().Children().Children().Children().Next().Type());

    TypeTree text;
    GenerateTypeTree(Make<TextAsset>(), text, kNoTransferInstructionFlags);
    EXPECT_EQ((std::vector<std::string>{"m_Name:string", "m_Script:string", "m_PathName:string"}), FieldsOf(text));
}

TEST_F(MonoScriptTest, StreamedScriptManagerKeepsItsNamesAndScripts)
{
    MonoManager& manager = MakeManager();
    MonoScript& a = MakeScript("A", "");
    MonoScript& b = MakeScript("B", "");
    manager.SetAssemblyNames({"TavloEngine.dll", "", "Game.dll"});
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    manager.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = cacher.Bytes();

    MonoManager& copy = Make<MonoManager>();
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    copy.VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_EQ(manager.GetAssemblyNames(), copy.GetAssemblyNames());
    EXPECT_EQ((std::set<PPtr<MonoScript>>{PPtr<MonoScript>(&a), PPtr<MonoScript>(&b)}),
              copy.GetScriptManager().GetRuntimeScripts());
}

TEST_F(MonoScriptTest, OldScriptManagerDataMovesItsExtraAssembliesIntoTheList)
{
    const struct
    {
        std::vector<core::string> names;
        std::vector<core::string> custom;
        std::vector<std::string> expected;
    } cases[] = {
        {Strings({"X.dll", "Y.dll"}), Strings({"C.dll", "B.dll"}), {"TavloEngine.dll", "", "B.dll", "C.dll"}},
        // A listed name is not added twice; one name only is kept as it is.
        {Strings({"X.dll", "Y.dll", "B.dll"}), Strings({"B.dll", "A.dll"}), {"TavloEngine.dll", "", "B.dll", "A.dll"}},
        {Strings({"X.dll"}), Strings({"A.dll"}), {"X.dll", "A.dll"}},
    };
    for (const auto& c : cases)
    {
        StoredMonoManagerV1 stored;
        stored.m_AssemblyNames = c.names;
        stored.m_CustomDlls = std::set<core::string>(c.custom.begin(), c.custom.end());
        MonoManager& manager = Make<MonoManager>();
        SafeRead(stored, manager);
        EXPECT_EQ(c.expected, manager.GetAssemblyNames()) << c.names.size();
    }
}

TEST_F(MonoScriptTest, OldScriptAssetDataNamesItsAssemblyFromTheIdentifier)
{
    const struct
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } cases[] = {
        {"Tavlo Engine Special", "TavloEngine.dll", "TavloEngine"},
        {"Tavlo Editor Special", "TavloEditor.dll", "TavloEditor"},
        {"MyLib", "Assembly - MyLib.dll", "Game"},
    };
    for (const auto& c : cases)
    {
        StoredMonoScriptV1 stored;
        stored.m_AssemblyIdentifier = core::string(c.identifier);
        MonoScript& script = Make<MonoScript>();
        SafeRead(stored, script);
        EXPECT_EQ(core::string(c.assembly), script.GetAssemblyName()) << c.identifier;
        EXPECT_EQ(core::string(c.nameSpace), script.GetNameSpace()) << c.identifier;
        EXPECT_STREQ("Player", script.GetScriptClassName());
    }
}

TEST_F(MonoScriptTest, TheRegistryFindsScriptsByClassNameWithoutTheNamespace)
{
    MonoManager& manager = MakeManager();
    MonoScript& player = MakeScript("Player", "Game");
    MonoScript& other = MakeScript("Player", "");
    MonoScript& enemy = MakeScript("Enemy", "");
    // Registering again adds nothing.
    player.InitializeAndRegisterScript(core::string(), core::string("Player"), core::string("Game"),
                                       core::string("Assembly-CSharp.dll"), false);
    MonoScriptManager& registry = manager.GetScriptManager();
    EXPECT_EQ(3u, registry.GetRuntimeScripts().size());
    EXPECT_EQ(core::string("Game.Player"), player.GetScriptFullClassName());
    EXPECT_EQ(core::string("Player"), other.GetScriptFullClassName());
    // The first in instance-identifier order.
    EXPECT_EQ(player.GetInstanceID() < other.GetInstanceID() ? &player : &other, registry.FindRuntimeScript("Player"));
    EXPECT_EQ(&enemy, registry.FindRuntimeScript("Enemy"));
    EXPECT_EQ(nullptr, registry.FindRuntimeScript("Game.Player"));
    EXPECT_EQ(nullptr, registry.FindRuntimeScript(static_cast<const char*>(nullptr)));
    // A destroyed script is skipped, not returned.
    DestroySingleObject(&enemy);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &enemy));
    EXPECT_EQ(nullptr, registry.FindRuntimeScript("Enemy"));
}

TEST_F(MonoScriptTest, ScriptsWhoseClassIsMissingShareOneNoClassCache)
{
    MakeManager();
    MonoScript& a = MakeScript("Missing", "");
    MonoScript& b = MakeScript("AlsoMissing", "");
    EXPECT_EQ(-1, a.GetScriptType());
    a.AwakeFromLoad(kDefaultAwakeFromLoad);
    b.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, a.GetScriptCache());
    EXPECT_EQ(a.GetScriptCache(), b.GetScriptCache());
    EXPECT_EQ(-7, a.GetScriptType());
    EXPECT_EQ(nullptr, a.GetClass());
    // Two assets and the registry hold it; a rebind does not add a reference.
    EXPECT_EQ(3, a.GetScriptCache()->RefCount());
    a.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(3, b.GetScriptCache()->RefCount());
    a.Release();
    EXPECT_EQ(2, b.GetScriptCache()->RefCount());
    // The last user gone, the registry lets go too.
    b.Release();
    EXPECT_EQ(nullptr, GetMonoScriptCache(0));
    // Loaded on the loading thread: bound there, not again at the awake.
    MonoScript& threaded = MakeScript("Missing", "");
    threaded.AwakeFromLoad(2);
    EXPECT_EQ(-1, threaded.GetScriptType());
}

TEST_F(MonoScriptTest, BehavioursSortByTheirOrderThenByDescendingInstanceID)
{
    MonoScript& a = MakeScript("A", "");
    MonoScript& b = MakeScript("B", "");
    const int low = std::min(a.GetInstanceID(), b.GetInstanceID());
    const int high = std::max(a.GetInstanceID(), b.GetInstanceID());
    const int missing = high + 1000;
    ExecutionOrderManager::Reset();
    // Equal orders: the higher identifier first.
    EXPECT_TRUE(ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(high, low));
    EXPECT_FALSE(ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(low, high));
    EXPECT_FALSE(ExecutionOrderManager::SortBehaviourByExecutionOrder(high, low));
    // A type order puts the scripts after an identifier without object (order 0).
    ExecutionOrderManager::SetScriptExecutionOrder(TypeOf<MonoScript>(), 5);
    EXPECT_EQ(5, ExecutionOrderManager::GetScriptExecutionOrder(low));
    EXPECT_EQ(0, ExecutionOrderManager::GetScriptExecutionOrder(missing));
    EXPECT_TRUE(ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(missing, low));
    EXPECT_FALSE(ExecutionOrderManager::SortBehaviourByExecutionOrderAndReverseInstanceID(low, missing));
    EXPECT_TRUE(ExecutionOrderManager::SortBehaviourByExecutionOrder(missing, low));
    ExecutionOrderManager::Reset();
}

TEST(ScriptTypeErrors, EachRefusedKindHasItsText)
{
    const struct
    {
        int type;
        const char* name;
        const char* text;
    } cases[] = {
        {0, "A", ""},
        {1, "A", ""},
        {2, "A", ""},
        {-1, "A", "The class named 'A' is not yet initialized!"},
        {-2, "A", "The class named 'A' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "", "The class named 'Unknown' does not exist!"},
        {-4, "A", "The class named 'A' is abstract. The script class can't be abstract!"},
        {-5, "A", "The class named 'A' is an interface. The script can't be an interface!"},
        {-6, "A", "The class named 'A' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "A", "The referenced script on this Behaviour is missing!"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(core::string(c.text), FormatScriptTypeError(c.type, c.name)) << c.type;
        EXPECT_EQ(c.type >= 0, IsValidScriptType(c.type)) << c.type;
    }
}

TEST(ScriptClassIds, ComponentsOfAnIdentifierText)
{
    const struct
    {
        const char* id;
        const char* assembly;
        const char* nameSpace;
        const char* name;
    } cases[] = {
        {"A:B:C", "A", "B", "C"},
        {"A:B", "A", "", "B"},
        {"A", "A", "", ""},
        {"A:B:C:D", "A", "", ""},
        {"Game::Outer/Inner", "Game", "", "Outer/Inner"},
    };
    for (const auto& c : cases)
    {
        const ScriptClassIdComponents parts = GetScriptClassIdComponents(std::string(c.id));
        EXPECT_EQ(c.assembly, parts.assemblyName) << c.id;
        EXPECT_EQ(c.nameSpace, parts.nameSpace) << c.id;
        EXPECT_EQ(c.name, parts.className) << c.id;
    }
    EXPECT_EQ("Game:Space:Outer/Inner", BuildScriptClassId("Game", "Space", "Outer/Inner"));
    EXPECT_EQ(nullptr, GetClassFromScriptClassId(""));
}
} // namespace

TEST_F(MonoScriptTest, ASecondRecordOfAHeldKeyIsFreedWithItsLastUserAndTheFirstIsKept)
{
    // A second record of a key already registered leaked on release: it was checked against the key's
    // registered record instead of its own entry.
    MakeManager();
    const int before = GetLiveMonoScriptCacheCount();
    MonoScriptCache* first = CreateMonoScriptCache(nullptr, 0);
    first->Retain();
    MonoScriptCache* second = CreateMonoScriptCache(nullptr, 0);
    second->Retain();
    ASSERT_EQ(first, GetMonoScriptCache(0));
    EXPECT_EQ(before + 2, GetLiveMonoScriptCacheCount());

    second->Release();
    EXPECT_EQ(before + 1, GetLiveMonoScriptCacheCount());
    EXPECT_EQ(first, GetMonoScriptCache(0));
    EXPECT_EQ(2, first->RefCount());

    // A user of the first record joining later keeps it alive past the first user's release.
    MonoScriptCache* again = FindOrCreateMonoScriptCache(nullptr, 0);
    ASSERT_EQ(first, again);
    again->Retain();
    first->Release();
    EXPECT_EQ(first, GetMonoScriptCache(0));
    again->Release();
    EXPECT_EQ(nullptr, GetMonoScriptCache(0));
    EXPECT_EQ(before, GetLiveMonoScriptCacheCount());
}

TEST_F(MonoScriptTest, TheRegistryLivesWithItsManagerAndLetsGoOfItsReferenceWhenTheManagerGoes)
{
    const int before = GetLiveMonoScriptCacheCount();
    // Without a scripting manager nothing registers: the record is its holder's alone.
    MonoScriptCache* loose = CreateMonoScriptCache(nullptr, 0);
    loose->Retain();
    EXPECT_EQ(nullptr, GetMonoScriptCache(0));
    loose->Release();
    EXPECT_EQ(before, GetLiveMonoScriptCacheCount());

    MonoManager& manager = Make<MonoManager>();
    // The manager enters itself in its slot when made.
    EXPECT_EQ(&manager, GetMonoManagerPtr());
    MonoScriptCache* held = CreateMonoScriptCache(nullptr, 0);
    held->Retain();
    EXPECT_EQ(held, manager.GetMonoScriptCache(0));
    EXPECT_EQ(1u, manager.GetScriptCacheCount());
    EXPECT_EQ(before + 1, GetLiveMonoScriptCacheCount());

    EXPECT_EQ(2, held->RefCount());
    // The manager's end drops the registry's reference and leaves the slot; the holder keeps its record.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &manager));
    DestroySingleObject(&manager);
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kMonoManager));
    EXPECT_EQ(1, held->RefCount());
    EXPECT_EQ(before + 1, GetLiveMonoScriptCacheCount());
    held->Release();
    EXPECT_EQ(before, GetLiveMonoScriptCacheCount());
}
