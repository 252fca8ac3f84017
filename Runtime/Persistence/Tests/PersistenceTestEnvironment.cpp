// Brings the runtime and the object model up before any persistence test runs (the converter and
// rename tables, the type registry with the test classes), and down again afterwards.
#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
class PersistenceEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RuntimeInitialize();
        RegisterAllClasses();
        ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
    }
    void TearDown() override
    {
        CleanupPersistentManager();
        TypeManager::Get().CleanupAllTypes();
        RuntimeCleanup();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PersistenceEnvironment);
} // namespace
