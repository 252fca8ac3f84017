// Brings up the runtime's ordered initialisers (the property name registry among them) and the
// keyword and tag registries before any shader test runs, and takes them down afterwards.
#include <gtest/gtest.h>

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
        keywords::Initialize();
        shadertag::Initialize();
    }
    void TearDown() override
    {
        shadertag::Cleanup();
        keywords::Cleanup();
        RuntimeCleanup();
    }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ShadersEnvironment());
} // namespace
