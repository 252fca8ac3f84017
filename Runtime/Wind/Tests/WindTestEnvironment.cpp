// The object model every test of the wind program runs in, set up once for the program (a source
// of its own, so that each test source finds it whichever of them a build leaves out).
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
// The object model the program's tests run in.
class WindEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
        if (MessageIdentifier::GetRegisteredMessages() == nullptr)
            MessageIdentifier::StaticInitialize(nullptr);
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        MessageHandler::Get().ResolveCallbacks();
    }
    void TearDown() override
    {
        TypeManager::Get().CleanupAllTypes();
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
        RuntimeCleanup();
    }
};

const testing::Environment* const s_WindEnvironment = testing::AddGlobalTestEnvironment(new WindEnvironment());
} // namespace
