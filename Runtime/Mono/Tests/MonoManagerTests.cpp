// Loading the script assemblies into the running runtime: the engine's assembly at start-up, game
// assemblies by mask, failures that do not stop the others, and class look-up by assembly name.
#include <unistd.h>

#include <string>

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
bool CopyFile(const std::string& from, const std::string& to)
{
    std::string bytes;
    return ReadStringFromFile(&bytes, from) && WriteBytesToFile(bytes.data(), bytes.size(), to);
}

class MonoManagerTest : public ManagedRuntimeTest
{
};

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
