#pragma once
// A started managed runtime with the engine assembly and the scripting fixture loaded. The runtime
// starts once per process and cannot start again after its clean-up, so each test runs in its own
// process (ctest runs one test per process; the program run whole does the same).
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/ProcessPerTest.h"
#include "Tests/Support/TemporaryFolder.h"

inline const bool kManagedRuntimeTestsOwnTheirProcess = (g_EachTestOwnsItsProcess = true);

template<typename Function>
Function RuntimeEntry(const char* name)
{
    return reinterpret_cast<Function>(GetMonoFunctionAddress(name));
}

class ManagedRuntimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstallManagedRuntime(m_Folder.PathOf("Data"), true));
        {
            LogCapture quiet;
            ASSERT_TRUE(StartManagedRuntime(m_Folder.PathOf("Data")));
        }
        auto open = RuntimeEntry<MonoAssembly* (*)(MonoDomain*, const char*)>("mono_domain_assembly_open");
        auto image = RuntimeEntry<MonoImage* (*)(MonoAssembly*)>("mono_assembly_get_image");
        // The start-up loaded the engine's assembly from the data folder.
        m_EngineImage = GetEngineImage();
        ASSERT_NE(m_EngineImage, nullptr);
        ASSERT_EQ(m_EngineImage, GetMonoManager().GetAssemblyImage(0));
        MonoAssembly* fixture = open(scripting_domain_get(), GetScriptingFixtureAssemblyPath().c_str());
        ASSERT_NE(fixture, nullptr);
        m_FixtureImage = image(fixture);
        GetMonoManager().AddAssemblyImage(m_FixtureImage);
    }

    MonoClass* FixtureClass(const char* name) const
    {
        MonoClass* klass = scripting_class_from_name(m_FixtureImage, "", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    MonoClass* EngineClass(const char* name) const
    {
        return scripting_class_from_name(m_EngineImage, "TavloEngine", name);
    }

    TemporaryFolder m_Folder;
    MonoImage* m_EngineImage = nullptr;
    MonoImage* m_FixtureImage = nullptr;
};

// The same with the runtime's initialisers run and every engine class registered first, so that
// native objects and their wrappers can be made.
class ManagedObjectsRuntimeTest : public ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        StartTestRuntime();
        if (HasFatalFailure())
            return;
        ManagedRuntimeTest::SetUp();
    }
};
