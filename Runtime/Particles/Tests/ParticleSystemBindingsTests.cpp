// The particle system calls on the real runtime: the count and the playing state as scripts read
// them, and Play, both Stops and Emit.
#include <gtest/gtest.h>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
class ParticleSystemBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "ParticleSystem", m_Wrapper, method, std::move(arguments));
    }
    int Count() { return UnboxedResult<int>(Call("get_particleCount")); }
    bool Playing() { return UnboxedResult<bool>(Call("get_isPlaying")); }

    MonoObject* m_Wrapper = nullptr;
};
} // namespace

TEST_F(ParticleSystemBindingsTest, ScriptsReadTheCountAndPlayStopAndEmit)
{
    GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    system.GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    m_Wrapper = Scripting::ScriptingWrapperFor(&system);
    ASSERT_NE(nullptr, m_Wrapper);
    int clear = 0;
    EXPECT_EQ("", Call("Stop", {&clear}).exception);
    EXPECT_FALSE(Playing());
    EXPECT_EQ("", Call("Play").exception);
    EXPECT_TRUE(Playing());
    int three = 3;
    EXPECT_EQ("", Call("Emit", {&three}).exception);
    EXPECT_EQ(3, Count());
    // Stop keeps the live particles; stopping with clearing empties the system.
    EXPECT_EQ("", Call("Stop").exception);
    EXPECT_EQ(3, Count());
    EXPECT_TRUE(Playing());
    EXPECT_EQ("", Call("Stop", {&clear}).exception);
    EXPECT_EQ(0, Count());
    EXPECT_FALSE(Playing());
    DestroyObjectHighLevel(&go);
}
