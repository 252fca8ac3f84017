#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
std::string FakeMono(const char* variant)
{
    const char* binary = getenv("TAVLO_TEST_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/Tests/FakeMono/" + variant + "/libmono.so";
}

void PlaceLibrary(const std::string& from, const std::string& folder)
{
    mkdir(folder.c_str(), 0755);
    ASSERT_EQ(symlink(from.c_str(), (folder + "/libmono.so").c_str()), 0) << folder;
}

bool AllEntriesNull()
{
    for (int i = 0; i < GetMonoFunctionCount(); ++i)
    {
        if (IsMonoFunctionResolved(i))
            return false;
    }
    return true;
}

class MonoLibraryTest : public LogCaptureTest
{
protected:
    bool Load() { return StartManagedRuntime(m_Folder.PathOf("Data")); }
    std::string MonoDir() const { return m_Folder.PathOf("Data/Mono"); }
    void SetUp() override
    {
        mkdir(m_Folder.PathOf("Data").c_str(), 0755);
        mkdir(MonoDir().c_str(), 0755);
    }
    void TearDown() override { UnloadMonoLibrary(); }

    TemporaryFolder m_Folder;
};

TEST_F(MonoLibraryTest, TheTableHoldsTheEntryPointsInLookupOrder)
{
    ASSERT_EQ(GetMonoFunctionCount(), 213);
    EXPECT_STREQ(GetMonoFunctionName(0), "mono_thread_suspend_all_other_threads");
    EXPECT_STREQ(GetMonoFunctionName(12), "mono_jit_init");
    EXPECT_STREQ(GetMonoFunctionName(210), "g_free");
    EXPECT_STREQ(GetMonoFunctionName(212), "mono_trace_set_mask_string");
    EXPECT_EQ(GetMonoFunctionName(213), nullptr);
}

TEST_F(MonoLibraryTest, NoLibraryInEitherPlaceNamesTheFolderAndTheArchitecture)
{
    mkdir((MonoDir() + "/x86_64").c_str(), 0755);
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_Log.Text(), "Unable to load mono library from " + MonoDir() + " (x86_64)\n");
    EXPECT_FALSE(IsMonoLibraryLoaded());
}

// A failed load used to leave the entries resolved before the failure pointing into the closed
// library.
TEST_F(MonoLibraryTest, MissingNamesAreEachReportedInListOrderAndTheTableIsCleared)
{
    PlaceLibrary(FakeMono("FakeMonoMissingTwo"), MonoDir());
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_Log.Text(), "mono: function mono_jit_init not found\n"
                            "mono: function mono_string_new_len not found\n"
                            "mono: function lookup failed\n");
    EXPECT_FALSE(IsMonoLibraryLoaded());
    EXPECT_TRUE(AllEntriesNull());
}

TEST_F(MonoLibraryTest, OnlyTheLastNameMissing)
{
    PlaceLibrary(FakeMono("FakeMonoMissingLast"), MonoDir());
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_Log.Text(), "mono: function mono_trace_set_mask_string not found\n"
                            "mono: function lookup failed\n");
    EXPECT_TRUE(AllEntriesNull());
}

// The fake runtime creates no root domain: the start-up runs (its console lines are printed) and
// fails, and the library is closed with the table cleared.
TEST_F(MonoLibraryTest, ArchitectureFolderIsPreferredAndAFailedStartClosesTheLibrary)
{
    PlaceLibrary(FakeMono("FakeMonoFull"), MonoDir() + "/x86_64");
    PlaceLibrary(FakeMono("FakeMonoMissingTwo"), MonoDir());
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_Log.Text(), "Mono path[0] = '" + m_Folder.PathOf("Data/Managed") + "'\n" + "Mono path[1] = '" +
                                MonoDir() + "'\n" + "Mono config path = '" + MonoDir() + "/etc'\n" +
                                "mono: initialization failed\n");
    EXPECT_FALSE(IsMonoLibraryLoaded());
    EXPECT_TRUE(AllEntriesNull());
    // Started from the first step of start-up on, also after a failed start.
    EXPECT_TRUE(IsMonoInitialized());
}

// The runtime learns the first assembly folder, the search path of all of them in order, and for a
// null argument vector one empty argument with the count unchanged.
TEST_F(MonoLibraryTest, TheRuntimeGetsTheFirstFolderTheJoinedSearchPathAndOneEmptyArgument)
{
    PlaceLibrary(FakeMono("FakeMonoRecording"), MonoDir());
    EXPECT_FALSE(LoadMonoLibrary({"/games/A", "/games/B", "/games/C"}, "/games/etc", MonoDir(), 3, nullptr, false));
    EXPECT_STREQ("/games/A|/games/etc", getenv("FAKE_MONO_SET_DIRS"));
    EXPECT_STREQ("/games/A:/games/B:/games/C", getenv("FAKE_MONO_ASSEMBLIES_PATH"));
    EXPECT_STREQ("3|", getenv("FAKE_MONO_ARGUMENTS"));
    EXPECT_EQ((std::vector<std::string>{"/games/A", "/games/B", "/games/C"}), MonoPathContainer::GetMonoPaths());
}

TEST_F(MonoLibraryTest, ArchitectureFolderWithoutTheLibraryFallsBackToTheMonoFolder)
{
    mkdir((MonoDir() + "/x86_64").c_str(), 0755);
    PlaceLibrary(FakeMono("FakeMonoMissingLast"), MonoDir());
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_Log.Text(), "mono: function mono_trace_set_mask_string not found\n"
                            "mono: function lookup failed\n");
}

// The runtime library of the build over Debian's runtime: every name resolves and the root domain
// starts. Debian's runtime has no 2.0 profile and may warn while it falls back to 4.0.
TEST_F(MonoLibraryTest, TheBuiltRuntimeBindsAndStarts)
{
    ASSERT_TRUE(InstallManagedRuntime(m_Folder.PathOf("Data"), true));
    ASSERT_TRUE(Load()) << m_Log.Text();
    EXPECT_TRUE(IsMonoLibraryLoaded());
    for (int i = 0; i < GetMonoFunctionCount(); ++i)
        EXPECT_TRUE(IsMonoFunctionResolved(i)) << GetMonoFunctionName(i);
    EXPECT_NE(m_Log.Text().find("Mono config path = '" + MonoDir() + "/etc'\n"), std::string::npos);

    auto domainGet = reinterpret_cast<MonoDomain* (*)()>(GetMonoFunctionAddress("mono_domain_get"));
    ASSERT_NE(domainGet(), nullptr);
    auto classFromName = reinterpret_cast<MonoClass* (*)(MonoImage*, const char*, const char*)>(
        GetMonoFunctionAddress("mono_class_from_name"));
    auto isInterface = reinterpret_cast<int (*)(MonoClass*)>(GetMonoFunctionAddress("mono_tavlo_class_is_interface"));
    auto isAbstract = reinterpret_cast<int (*)(MonoClass*)>(GetMonoFunctionAddress("mono_tavlo_class_is_abstract"));
    auto isGeneric = reinterpret_cast<int (*)(MonoClass*)>(GetMonoFunctionAddress("mono_class_is_generic"));
    auto setUserData = reinterpret_cast<void (*)(MonoClass*, void*)>(GetMonoFunctionAddress("mono_class_set_userdata"));
    auto getUserData = reinterpret_cast<void* (*)(MonoClass*)>(GetMonoFunctionAddress("mono_class_get_userdata"));

    // The start-up loaded the engine's assembly from the data folder and made it the engine image.
    EXPECT_NE(m_Log.Text().find("Begin MonoManager ReloadAssembly\nLoading " +
                                m_Folder.PathOf("Data/Managed/TavloEngine.dll") + " into Tavlo Child Domain\n"),
              std::string::npos)
        << m_Log.Text();
    MonoImage* image = GetEngineImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(0, GetMonoManager().GetAssemblyIndexFromImage(image));
    MonoClass* behaviour = classFromName(image, "TavloEngine", "MonoBehaviour");
    MonoClass* receiver = classFromName(image, "TavloEngine", "ISerializationCallbackReceiver");
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(receiver, nullptr);
    EXPECT_FALSE(isInterface(behaviour));
    EXPECT_TRUE(isInterface(receiver));
    EXPECT_TRUE(isAbstract(receiver)); // interfaces are abstract in metadata
    EXPECT_FALSE(isAbstract(behaviour));
    EXPECT_FALSE(isGeneric(behaviour));

    // The load pass stored the native type in the classes that have one; others keep none.
    MonoClass* attribute = classFromName(image, "TavloEngine", "SerializeField");
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(getUserData(behaviour), TypeOf<MonoBehaviour>());
    int marker = 0;
    EXPECT_EQ(getUserData(attribute), nullptr);
    setUserData(attribute, &marker);
    EXPECT_EQ(getUserData(attribute), &marker);
    EXPECT_EQ(getUserData(receiver), nullptr);
}
} // namespace
