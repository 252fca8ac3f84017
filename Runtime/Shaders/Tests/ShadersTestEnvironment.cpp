// Brings up the runtime's ordered initialisers (the property name registry among them), the object
// model (player settings decide the colour space) and the keyword and tag registries before any
// shader test runs, and takes them down afterwards.
#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
class ShadersEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RuntimeInitialize();
        RegisterAllClasses();
        ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        keywords::Initialize();
        shadertag::Initialize();
    }
    void TearDown() override
    {
        TypeManager::Get().CleanupAllTypes();
        RuntimeCleanup();
    }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ShadersEnvironment());
} // namespace
