#pragma once
// The runtime and every object class brought up for a test program or a test suite in the engine's
// start-up order: the runtime and its ordered initialisers, the classes registered and numbered,
// then the class hooks (with the message tables built and resolved in between where the tests'
// objects receive messages); and all of it taken down again in reverse. A start-up whose numbering
// fails fails the test and stops there; a caller with more to do after it checks HasFatalFailure().
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

enum class TestMessages
{
    kNone,
    kResolved,
};

inline void StartTestRuntime(TestMessages messages = TestMessages::kNone)
{
    RuntimeInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
    if (messages == TestMessages::kResolved)
    {
        if (MessageIdentifier::GetRegisteredMessages() == nullptr)
            MessageIdentifier::StaticInitialize(nullptr);
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
    }
    TypeManager::Get().CallInitializeTypes();
    TypeManager::Get().CallPostInitializeTypes();
    if (messages == TestMessages::kResolved)
        MessageHandler::Get().ResolveCallbacks();
}

inline void StopTestRuntime()
{
    TypeManager::Get().CleanupAllTypes();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    RuntimeCleanup();
}

// The same for a whole test program, registered with testing::AddGlobalTestEnvironment.
class TestRuntimeEnvironment : public testing::Environment
{
public:
    explicit TestRuntimeEnvironment(TestMessages messages = TestMessages::kNone) : m_Messages(messages) {}
    void SetUp() override { StartTestRuntime(m_Messages); }
    void TearDown() override { StopTestRuntime(); }

private:
    TestMessages m_Messages;
};
