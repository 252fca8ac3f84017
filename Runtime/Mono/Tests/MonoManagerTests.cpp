// Loading the script assemblies into the running runtime: the engine's assembly at start-up, game
// assemblies by mask, failures that do not stop the others, and class look-up by assembly name.
#include <unistd.h>

#include <string>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptClassId.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

namespace
{
bool CopyFile(const std::string& from, const std::string& to)
{
    std::string bytes;
    return ReadStringFromFile(&bytes, from) && WriteBytesToFile(bytes.data(), bytes.size(), to);
}

class MonoManagerTest : public ManagedRuntimeTest
{
protected:
    size_t CountOf(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

int s_Reloads = 0;
void CountReload()
{
    ++s_Reloads;
}

TEST_F(MonoManagerTest, GameAssembliesLoadByMaskAndAFailedOneDoesNotStopTheRest)
{
    ASSERT_TRUE(CopyFile(GetScriptingFixtureAssemblyPath(), m_Folder.PathOf("Data/Managed/Game.dll")));
    m_Folder.WriteFile("Data/Managed/Broken.dll", "not an assembly");
    MonoManager& manager = GetMonoManager();
    manager.SetAssemblyNames({"TavloEngine.dll", "", "Broken.dll", "Game.dll", "Absent.dll"});
    const std::vector<bool> available = manager.GetAvailableDllAssemblyMask();
    EXPECT_EQ((std::vector<bool>{true, false, true, true, false}), available);

    LogCapture log;
    EXPECT_TRUE(manager.LoadAssemblies(available));
    EXPECT_NE(log.Text().find("Failed loading assembly Managed/Broken.dll\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Loading script assembly \"Managed/Broken.dll\" failed!"), std::string::npos);
    EXPECT_NE(log.Text().find("Loading " + m_Folder.PathOf("Data/Managed/Game.dll") + " into Tavlo Child Domain\n"),
              std::string::npos);
    // The engine's assembly was loaded at start-up and is kept, not loaded again.
    EXPECT_EQ(log.Text().find("TavloEngine.dll into"), std::string::npos);
    EXPECT_EQ(m_EngineImage, manager.GetAssemblyImage(0));
    EXPECT_EQ(nullptr, manager.GetAssemblyImage(2));
    ASSERT_NE(nullptr, manager.GetAssemblyImage(3));
    EXPECT_EQ(3, manager.GetAssemblyIndexFromImage(manager.GetAssemblyImage(3)));

    EXPECT_NE(nullptr, manager.GetMonoClassWithAssemblyName("MethodOrder", "", "Game.dll"));
    EXPECT_EQ(nullptr, manager.GetMonoClassWithAssemblyName("MethodOrder", "", "Broken.dll"));
    EXPECT_EQ(nullptr, manager.GetMonoClassWithAssemblyName("MethodOrder", "", "Absent.dll"));
    EXPECT_NE(nullptr, manager.GetMonoClassWithAssemblyName("MonoBehaviour", "TavloEngine", "TavloEngine.dll"));
    EXPECT_NE(nullptr, manager.GetMonoClassWithAssemblyName("String", "System", "mscorlib.dll"));
}

// Assembly names from the data file were joined to "Managed" unchecked: an absolute name or a ".."
// part loaded a file from anywhere, with the verifier off.
TEST_F(MonoManagerTest, NamesThatLeaveTheManagedFolderAreFailedLoads)
{
    ASSERT_TRUE(CopyFile(GetScriptingFixtureAssemblyPath(), m_Folder.PathOf("Data/Outside.dll")));
    ASSERT_TRUE(CopyFile(GetScriptingFixtureAssemblyPath(), m_Folder.PathOf("Data/Managed/Game.dll")));
    MonoManager& manager = GetMonoManager();
    const std::string absolute = m_Folder.PathOf("Data/Outside.dll");
    manager.SetAssemblyNames(
        {"TavloEngine.dll", "", "../Outside.dll", absolute, "Sub\\..\\..\\Outside.dll", "Game.dll"});
    // The refused names are asked for without looking at what they name.
    const std::vector<bool> available = manager.GetAvailableDllAssemblyMask();
    EXPECT_EQ((std::vector<bool>{true, false, true, true, true, true}), available);
    {
        LogCapture log;
        EXPECT_TRUE(manager.LoadAssemblies(available));
        // A refused absolute name was reported below "Managed" ("Managed/tmp/..." for "/tmp/..."):
        // each is named as the data file gives it, relative ones from the data folder.
        for (const std::string& path :
             {std::string("Managed/../Outside.dll"), absolute, std::string("Managed/Sub\\..\\..\\Outside.dll")})
            EXPECT_NE(log.Text().find("Loading script assembly \"" + path + "\" failed!"), std::string::npos)
                << path << "\n"
                << log.Text();
        EXPECT_EQ(log.Text().find("Outside.dll into"), std::string::npos) << log.Text();
        EXPECT_EQ(nullptr, manager.GetAssemblyImage(2));
        EXPECT_EQ(nullptr, manager.GetAssemblyImage(3));
        EXPECT_EQ(nullptr, manager.GetAssemblyImage(4));
        // The ones after still load.
        EXPECT_NE(nullptr, manager.GetAssemblyImage(5));
    }
    // The engine's slot refused ends the pass as a missing engine assembly does.
    manager.SetAssemblyNames({"../Managed/TavloEngine.dll", "", "Game.dll"});
    LogCapture log;
    EXPECT_EQ(2, manager.ReloadAssembly());
    EXPECT_NE(log.Text().find("Loading script assembly \"Managed/../Managed/TavloEngine.dll\" failed!"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(nullptr, manager.GetAssemblyImage(0));
}

TEST_F(MonoManagerTest, ClassLookUpFallsBackToAssembliesTheRuntimeHasLoaded)
{
    // The fixture is loaded but not listed.
    MonoManager& manager = GetMonoManager();
    EXPECT_NE(nullptr, manager.GetMonoClassWithAssemblyName("Empty", "", "ScriptingFixture.dll"));
    EXPECT_NE(nullptr, manager.GetMonoClassWithAssemblyName("Empty", "", "ScriptingFixture"));
    EXPECT_EQ(nullptr, manager.GetMonoClassWithAssemblyName("Empty", "", "ScriptingFixture.DLL"));
    EXPECT_EQ(nullptr, manager.GetMonoClassWithAssemblyName("Empty", "", "NotLoaded.dll"));
    EXPECT_EQ(nullptr, manager.GetMonoClassWithAssemblyName("NoSuchClass", "", "ScriptingFixture.dll"));
    EXPECT_EQ(FixtureClass("Empty"), scripting_class_from_fullname("ScriptingFixture.dll", "", "Empty"));
}

TEST_F(MonoManagerTest, TheEngineAssemblyHoldsEveryRequiredCoreEntry)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    EXPECT_EQ(&core, GetCoreScriptingClassesPtr());
    EXPECT_NE(nullptr, core.tavloException);
    EXPECT_NE(nullptr, core.gcScoreData);
    ASSERT_NE(nullptr, core.camera_FireOnPreCull.method);
    EXPECT_FALSE(core.camera_FireOnPreCull.isInstance);
    EXPECT_NE(nullptr, core.phraseRecognizer_MarshalSemanticMeaning.method);
    EXPECT_NE(nullptr, core.onBeforeSerialize);
    // An engine image without the entries: each required one is reported, the optional ones not.
    LogCapture log;
    MonoManager& manager = GetMonoManager();
    manager.ClearAssemblyImages();
    manager.AddAssemblyImage(m_FixtureImage);
    SetEngineImage(m_FixtureImage);
    const CoreScriptingClasses& empty = GetCoreScriptingClasses();
    EXPECT_EQ(nullptr, empty.monoBehaviour);
    EXPECT_EQ(39u, CountOf(log.Text(), "Unable to find type ["));
    EXPECT_EQ(53u, CountOf(log.Text(), "Unable to find method "));
    EXPECT_EQ(92u, log.Count());
    EXPECT_EQ(0u, log.Lines()[0].text.find("Unable to find type [TavloEngine.dll]TavloEngine.AnimationCurve\n"));
    EXPECT_EQ(0u, CountOf(log.Text(), "TavloEngine.Animator"));
    EXPECT_NE(
        std::string::npos,
        log.Text().find("Unable to find method SetProjectFolder in [TavloEngine.dll]TavloEngine.StackTraceUtility"));
    manager.ClearAssemblyImages();
    manager.AddAssemblyImage(m_EngineImage);
    manager.AddAssemblyImage(m_FixtureImage);
    SetEngineImage(m_EngineImage);
    EXPECT_NE(nullptr, GetCoreScriptingClasses().monoBehaviour);
}

TEST_F(MonoManagerTest, ALoadPassTellsTheStackTraceUtilityTheFolderAndRunsTheReloadCallbacks)
{
    auto vtable = RuntimeEntry<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable");
    auto get = RuntimeEntry<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value");
    MonoClass* utility = EngineClass("StackTraceUtility");
    MonoString* folder = nullptr;
    get(vtable(scripting_domain_get(), utility), scripting_class_get_field_from_name(utility, "projectFolder"),
        &folder);
    EXPECT_EQ(File::GetCurrentDirectory() + "/", MonoStringToCpp(folder));

    // A second pass is reported but carried out, and finds the script asset made before it.
    MonoScript* script = CreateMonoScriptFromScriptingType(FixtureClass("PlayerScript"));
    ASSERT_NE(nullptr, script);
    s_Reloads = 0;
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&CountReload);
    LogCapture log;
    EXPECT_EQ(0, GetMonoManager().ReloadAssembly());
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&CountReload);
    EXPECT_EQ(1, s_Reloads);
    const std::string text = log.Text();
    EXPECT_EQ(0u, text.find("Begin MonoManager ReloadAssembly\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Reload Assembly may not be called multiple times in the player"));
    EXPECT_NE(std::string::npos, text.find("Instances of MonoBehaviour or MonoScript found during assembly reload."));
    EXPECT_NE(std::string::npos, text.find("- Completed reload, in "));
    EXPECT_NE(nullptr, GetMonoManager().GetAssemblyImage(0));
    DestroySingleObject(script);
}

TEST_F(MonoManagerTest, AScriptAssetMadeForAClassIsRegisteredAndBound)
{
    MonoClass* klass = FixtureClass("PlayerScript");
    MonoScript* script = CreateMonoScriptFromScriptingType(klass);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(klass, script->GetClass());
    EXPECT_EQ(0, script->GetScriptType());
    EXPECT_STREQ("PlayerScript", script->GetScriptClassName());
    EXPECT_EQ(core::string("ScriptingFixture"), script->GetAssemblyName());
    EXPECT_EQ(core::string(), script->GetScript());
    MonoScriptManager& registry = GetMonoManager().GetScriptManager();
    EXPECT_EQ(script, registry.FindRuntimeScript(klass));
    EXPECT_EQ(script, registry.FindRuntimeScript("PlayerScript"));
    EXPECT_EQ(nullptr, registry.FindRuntimeScript(FixtureClass("Empty")));
    // A stored asset naming the class binds to the same shared cache.
    MonoScript& stored =
        *static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    stored.InitializeAndRegisterScript(core::string(), core::string("PlayerScript"), core::string(),
                                       core::string("ScriptingFixture.dll"), false);
    stored.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(script->GetScriptCache(), stored.GetScriptCache());
    DestroySingleObject(&stored);
    DestroySingleObject(script);
}

TEST_F(MonoManagerTest, EachKindOfClassGetsItsScriptType)
{
    MonoClass* game = nullptr;
    const struct
    {
        const char* nameSpace;
        const char* name;
        int type;
    } cases[] = {
        {"", "Empty", 0},        {"Game", "Settings", 1},         {"", "PlainBase", -2}, {"Game", "AbstractScript", -4},
        {"Game", "IScript", -5}, {"Game", "GenericScript`1", -6},
    };
    for (const auto& c : cases)
    {
        game = scripting_class_from_name(m_FixtureImage, c.nameSpace, c.name);
        ASSERT_NE(nullptr, game) << c.name;
        MonoScriptCache* cache = CreateMonoScriptCache(game, 0);
        EXPECT_EQ(c.type, cache->scriptType) << c.name;
        cache->Release();
    }
}

TEST_F(MonoManagerTest, ScriptClassIdentifiersOfNestedClassesRoundTrip)
{
    MonoClass* inner = scripting_class_from_name(m_FixtureImage, "Game", "Outer/Inner");
    ASSERT_NE(nullptr, inner);
    const std::string id = BuildScriptClassId(inner);
    EXPECT_EQ("ScriptingFixture:Game:Outer/Inner", id);
    EXPECT_EQ(inner, GetClassFromScriptClassId(id));
    EXPECT_EQ("ScriptingFixture::Empty", BuildScriptClassId(FixtureClass("Empty")));
    EXPECT_EQ(FixtureClass("Empty"), GetClassFromScriptClassId("ScriptingFixture:Empty"));
}

TEST_F(MonoManagerTest, TextThatScriptsCannotReadKeepsOnlyItsLowBytes)
{
    TextAsset& text =
        *static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    const struct
    {
        const char* given;
        bool noConversion;
        const char* kept;
    } cases[] = {
        {"plain", false, "plain"},
        {"caf\xC3\xA9", false, "caf\xC3\xA9"}, // valid UTF-8 stays
        {"a\377b\177c\303", false, "abc"},     // octal: bytes 255, 127 and a cut sequence
        {"a\xFF", true, "a\xFF"},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(text.SetScript(core::string(c.given), c.noConversion));
        EXPECT_EQ(core::string(c.kept), text.GetScript()) << c.given;
    }
    DestroySingleObject(&text);
}

TEST(MonoManagerStartup, WithoutTheEngineAssemblyTheRuntimeStartsWithoutScripts)
{
    TemporaryFolder folder;
    ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
    ASSERT_EQ(0, unlink(folder.PathOf("Data/Managed/TavloEngine.dll").c_str()));
    LogCapture log;
    ASSERT_TRUE(StartManagedRuntime(folder.PathOf("Data")));
    EXPECT_NE(log.Text().find("Loading script assembly \"Managed/TavloEngine.dll\" failed!"), std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("- Completed reload"), std::string::npos);
    EXPECT_EQ(nullptr, GetEngineImage());
    EXPECT_EQ(nullptr, GetMonoManager().GetAssemblyImage(0));
    EXPECT_EQ(2, GetMonoManager().ReloadAssembly());
}
} // namespace
