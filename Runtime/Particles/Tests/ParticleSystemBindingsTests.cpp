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

// ---- module views

#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"

namespace
{
class ParticleModuleBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        m_Object = &CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
        m_Wrapper = Scripting::ScriptingWrapperFor(m_System);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Object);
        ManagedObjectsRuntimeTest::TearDown();
    }
    // A view's call as its property would make it; owner null stands for a view a script made.
    StaticCallResult Call(const char* view, const char* method, MonoObject* owner, std::vector<void*> rest = {})
    {
        const std::string klass = std::string("ParticleSystem/") + view;
        rest.insert(rest.begin(), owner);
        return CallEngineMember(m_EngineImage, klass.c_str(), nullptr, method, std::move(rest));
    }

    GameObject* m_Object = nullptr;
    ParticleSystem* m_System = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

ParticleSystem* SystemOf(MonoObject* wrapper)
{
    return dynamic_pptr_cast<ParticleSystem>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
}

const char kNoOwnerMessage[] =
    "NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance";
} // namespace

TEST_F(ParticleModuleBindingsTest, PlainValuesAndMultipliersReachTheModulesAndMarkTheSystem)
{
    VelocityModule& velocity = m_System->GetVelocityModule();
    velocity.x.minMaxState = kMMCCurve;
    const int keys = velocity.x.maxCurve.GetKeyCount();
    m_System->GetStateForWrite().proceduralInvalidated = false;
    float three = 3.0F;
    EXPECT_EQ("", Call("VelocityOverLifetimeModule", "SetXMultiplier", m_Wrapper, {&three}).exception);
    EXPECT_EQ(3.0F, velocity.x.scalar);
    EXPECT_EQ(kMMCCurve, velocity.x.minMaxState);
    EXPECT_EQ(keys, velocity.x.maxCurve.GetKeyCount());
    EXPECT_TRUE(m_System->GetState().proceduralInvalidated);
    EXPECT_EQ(3.0F, UnboxedResult<float>(Call("VelocityOverLifetimeModule", "GetXMultiplier", m_Wrapper)));

    // No range is enforced; any non-zero byte is true.
    float two = 2.0F;
    EXPECT_EQ("", Call("LimitVelocityOverLifetimeModule", "SetDampen", m_Wrapper, {&two}).exception);
    EXPECT_EQ(2.0F, m_System->GetClampVelocityModule().dampen);
    uint8_t yes = 7;
    EXPECT_EQ("", Call("ForceOverLifetimeModule", "SetRandomized", m_Wrapper, {&yes}).exception);
    EXPECT_TRUE(m_System->GetForceModule().randomizePerFrame);
    EXPECT_TRUE(UnboxedResult<bool>(Call("ForceOverLifetimeModule", "GetRandomized", m_Wrapper)));
    int current = 1;
    EXPECT_EQ("", Call("InheritVelocityModule", "SetMode", m_Wrapper, {&current}).exception);
    EXPECT_EQ(1, m_System->GetInheritVelocityModule().m_Mode);
    EXPECT_EQ("", Call("ExternalForcesModule", "SetEnabled", m_Wrapper, {&yes}).exception);
    EXPECT_TRUE(m_System->GetExternalForcesModule().enabled);
    // The trail's texture mode crosses as a float and is kept truncated.
    float mode = 1.7F;
    EXPECT_EQ("", Call("TrailModule", "SetTextureMode", m_Wrapper, {&mode}).exception);
    EXPECT_EQ(1, m_System->GetTrailModule().textureMode);
    int lights = 5;
    EXPECT_EQ("", Call("LightsModule", "SetMaxLights", m_Wrapper, {&lights}).exception);
    EXPECT_EQ(5, UnboxedResult<int>(Call("LightsModule", "GetMaxLights", m_Wrapper)));
    // The sheet's cycle count is kept as a float.
    int cycles = 3;
    EXPECT_EQ("", Call("TextureSheetAnimationModule", "SetCycleCount", m_Wrapper, {&cycles}).exception);
    EXPECT_EQ(3.0F, m_System->GetUVModule().cycles);
    m_System->GetUVModule().cycles = 2.9F;
    EXPECT_EQ(2, UnboxedResult<int>(Call("TextureSheetAnimationModule", "GetCycleCount", m_Wrapper)));
}

TEST_F(ParticleModuleBindingsTest, TriggerCollidersFillTheNearestSlot)
{
    GameObject& box = CreateGameObject("Box", "Transform", nullptr);
    MonoObject* transform = Scripting::ScriptingWrapperFor(box.QueryComponent<Transform>());
    int nine = 9, minus = -4;
    EXPECT_EQ("", Call("TriggerModule", "SetCollider", m_Wrapper, {&nine, transform}).exception);
    EXPECT_EQ(box.QueryComponent<Transform>(), m_System->GetTriggerModule().collisionShapes[5]);
    EXPECT_EQ(transform, Call("TriggerModule", "GetCollider", m_Wrapper, {&nine}).value);
    EXPECT_EQ(nullptr, Call("TriggerModule", "GetCollider", m_Wrapper, {&minus}).value);
    EXPECT_EQ(6, UnboxedResult<int>(Call("TriggerModule", "GetMaxColliderCount", nullptr)));
    // Without a system the slots are a missing object, not a module of the script's own.
    const std::string missing = Call("TriggerModule", "SetCollider", nullptr, {&nine, nullptr}).exception;
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
    EXPECT_EQ(std::string::npos, missing.find("module instances")) << missing;
    EXPECT_EQ(box.QueryComponent<Transform>(), m_System->GetTriggerModule().collisionShapes[5]);
    DestroyObjectHighLevel(&box);
}

TEST_F(ParticleModuleBindingsTest, AViewWithoutASystemReadsDefaultsAndRefusesWrites)
{
    m_System->GetInheritVelocityModule().m_Mode = 1;
    m_System->GetStateForWrite().proceduralInvalidated = false;
    EXPECT_EQ(0, UnboxedResult<int>(Call("InheritVelocityModule", "GetMode", nullptr)));
    EXPECT_EQ(0.0F, UnboxedResult<float>(Call("InheritVelocityModule", "GetCurveMultiplier", nullptr)));
    EXPECT_FALSE(UnboxedResult<bool>(Call("TrailModule", "GetEnabled", nullptr)));
    MonoMinMaxCurve record{};
    EXPECT_EQ(kNoOwnerMessage, Call("InheritVelocityModule", "GetCurve", nullptr, {&record}).exception);
    int zero = 0;
    EXPECT_EQ(kNoOwnerMessage, Call("InheritVelocityModule", "SetMode", nullptr, {&zero}).exception);
    float value = 4.0F;
    EXPECT_EQ(kNoOwnerMessage, Call("LightsModule", "SetRangeMultiplier", nullptr, {&value}).exception);
    MonoMinMaxGradient gradient{};
    EXPECT_EQ(kNoOwnerMessage, Call("TrailModule", "GetColorOverTrail", nullptr, {&gradient}).exception);
    EXPECT_EQ(1, m_System->GetInheritVelocityModule().m_Mode);
    EXPECT_FALSE(m_System->GetState().proceduralInvalidated);
}

TEST_F(ParticleModuleBindingsTest, CurvesCrossInEveryMode)
{
    struct Case
    {
        float low, high, scalar, lowKey, highKey;
    };
    // Two constants are stored as keys under their larger value, floored at 0.001.
    for (const Case& c : {Case{-5.0F, -2.0F, 0.001F, -5000.0F, -2000.0F}, Case{2.0F, 8.0F, 8.0F, 0.25F, 1.0F}})
    {
        MonoMinMaxCurve record{kMMCTwoConstants, 0.0F, nullptr, nullptr, c.low, c.high};
        ASSERT_EQ("", Call("ForceOverLifetimeModule", "SetY", m_Wrapper, {&record}).exception);
        const MinMaxCurve& y = m_System->GetForceModule().y;
        EXPECT_FLOAT_EQ(c.scalar, y.scalar);
        EXPECT_NEAR(c.lowKey, y.minCurve.GetKey(0).value, 1e-3F * std::abs(c.lowKey));
        EXPECT_NEAR(c.highKey, y.maxCurve.GetKey(0).value, 1e-3F * std::abs(c.highKey));
        MonoMinMaxCurve back{};
        ASSERT_EQ("", Call("ForceOverLifetimeModule", "GetY", m_Wrapper, {&back}).exception);
        EXPECT_EQ(kMMCTwoConstants, back.mode);
        EXPECT_NEAR(c.low, back.constantMin, 1e-4F);
        EXPECT_NEAR(c.high, back.constantMax, 1e-4F);
    }

    // A curve with no managed curve is flat at 1; read back, it is a new managed curve of the keys.
    MonoMinMaxCurve flat{kMMCCurve, 2.5F, nullptr, nullptr, 0.0F, 0.0F};
    ASSERT_EQ("", Call("LightsModule", "SetRange", m_Wrapper, {&flat}).exception);
    EXPECT_FLOAT_EQ(2.5F, m_System->GetLightsModule().rangeCurve.Evaluate(0.7F, 0.3F));
    AnimationCurve ramp;
    const AnimationCurve::Keyframe keys[2] = {{0.0F, 0.0F}, {1.0F, 4.0F}};
    ramp.Assign(keys, keys + 2);
    MonoMinMaxCurve curve{kMMCCurve, 0.5F, nullptr, NewNativeValueWrapper("AnimationCurve", ramp), 0.0F, 0.0F};
    ASSERT_EQ("", Call("LightsModule", "SetIntensity", m_Wrapper, {&curve}).exception);
    EXPECT_EQ(2, m_System->GetLightsModule().intensityCurve.maxCurve.GetKeyCount());
    MonoMinMaxCurve back{kMMCScalar, 0.0F, nullptr, nullptr, 9.0F, 9.0F};
    ASSERT_EQ("", Call("LightsModule", "GetIntensity", m_Wrapper, {&back}).exception);
    EXPECT_EQ(kMMCCurve, back.mode);
    EXPECT_EQ(0.5F, back.curveMultiplier);
    ASSERT_NE(nullptr, back.curveMax);
    EXPECT_NE(curve.curveMax, back.curveMax);
    ASSERT_NE(nullptr, GetNativeValue<AnimationCurve>(back.curveMax));
    EXPECT_EQ(4.0F, GetNativeValue<AnimationCurve>(back.curveMax)->GetKey(1).value);
    EXPECT_EQ(9.0F, back.constantMin); // the mode does not name it
    delete GetNativeValue<AnimationCurve>(curve.curveMax);
    SetNativeValue<AnimationCurve>(curve.curveMax, nullptr);
    delete GetNativeValue<AnimationCurve>(back.curveMax);
    SetNativeValue<AnimationCurve>(back.curveMax, nullptr);

    // A multiplier on a constant is the constant.
    float six = 6.0F;
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetZ", m_Wrapper, {&flat}).exception);
    m_System->GetVelocityModule().z.minMaxState = kMMCScalar;
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetZMultiplier", m_Wrapper, {&six}).exception);
    MonoMinMaxCurve constant{kMMCCurve, 1.0F, nullptr, nullptr, 3.0F, 3.0F};
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "GetZ", m_Wrapper, {&constant}).exception);
    EXPECT_EQ(kMMCScalar, constant.mode);
    EXPECT_EQ(0.0F, constant.constantMin);
    EXPECT_EQ(6.0F, constant.constantMax);
    EXPECT_EQ(1.0F, constant.curveMultiplier);
}

TEST_F(ParticleModuleBindingsTest, GradientColoursAreClampedAndOnlyTheirModeWritten)
{
    TrailModule& trail = m_System->GetTrailModule();
    MonoMinMaxGradient two{kMMGRandomBetweenTwoColors, nullptr, nullptr, {1.5F, -0.2F, 0.5F, 1.0F}, {0, 0, 0, 0}};
    ASSERT_EQ("", Call("TrailModule", "SetColorOverTrail", m_Wrapper, {&two}).exception);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), trail.colorOverTrail.minColor);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), trail.colorOverTrail.maxColor);
    MonoMinMaxGradient one{kMMGColor, nullptr, nullptr, {0.2F, 0.2F, 0.2F, 0.2F}, {0.0F, 1.0F, 0.0F, 1.0F}};
    ASSERT_EQ("", Call("TrailModule", "SetColorOverTrail", m_Wrapper, {&one}).exception);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), trail.colorOverTrail.minColor);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), trail.colorOverTrail.maxColor);
    MonoMinMaxGradient back{};
    ASSERT_EQ("", Call("TrailModule", "GetColorOverTrail", m_Wrapper, {&back}).exception);
    EXPECT_EQ(kMMGColor, back.mode);
    EXPECT_EQ(1.0F, back.colorMax.g);
    EXPECT_EQ(0.0F, back.colorMin.r); // untouched
}

TEST_F(ParticleModuleBindingsTest, TheSubEmitterListIsEditedByIndexWithinItsBounds)
{
    const auto child = [&](const char* name)
    {
        GameObject& go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        return Scripting::ScriptingWrapperFor(go.QueryComponent<ParticleSystem>());
    };
    MonoObject* a = child("A");
    MonoObject* b = child("B");
    MonoObject* c = child("C");
    const char* view = "SubEmittersModule";
    int zero = 0, one = 1, two = 2, three = 3;
    // An empty list (the placeholder names no system).
    EXPECT_EQ(0, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    EXPECT_EQ("IndexOutOfRangeException: index (0) is out of bounds (0--1)",
              Call(view, "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    EXPECT_EQ("NullReferenceException: subEmitter is null",
              Call(view, "AddSubEmitter", nullptr, {nullptr, &zero, &zero}).exception);
    for (MonoObject* system : {a, b, c})
        EXPECT_EQ("", Call(view, "AddSubEmitter", m_Wrapper, {system, &two, &one}).exception);
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    EXPECT_EQ("", Call(view, "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    EXPECT_EQ(2, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    EXPECT_EQ(b, Call(view, "GetSubEmitterSystem", m_Wrapper, {&zero}).value);
    EXPECT_EQ(c, Call(view, "GetSubEmitterSystem", m_Wrapper, {&one}).value);
    EXPECT_EQ("IndexOutOfRangeException: index (3) is out of bounds (0-1)",
              Call(view, "RemoveSubEmitter", m_Wrapper, {&three}).exception);
    EXPECT_EQ("", Call(view, "SetSubEmitterType", m_Wrapper, {&one, &one}).exception);
    EXPECT_EQ("", Call(view, "SetSubEmitterProperties", m_Wrapper, {&one, &three}).exception);
    EXPECT_EQ("", Call(view, "SetSubEmitterSystem", m_Wrapper, {&zero, a}).exception);
    EXPECT_EQ(1, UnboxedResult<int>(Call(view, "GetSubEmitterType", m_Wrapper, {&one})));
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetSubEmitterProperties", m_Wrapper, {&one})));
    EXPECT_EQ(a, Call(view, "GetSubEmitterSystem", m_Wrapper, {&zero}).value);
    const std::string missing = Call(view, "GetSubEmitterType", nullptr, {&zero}).exception;
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
    EXPECT_EQ(0, UnboxedResult<int>(Call(view, "GetSubEmittersCount", nullptr)));
    // The per-kind form on [A death, C collision]: the index counts the entries of the kind.
    int four = 4;
    EXPECT_EQ(a, Call(view, "GetDeath", m_Wrapper, {&zero}).value);
    EXPECT_EQ(c, Call(view, "GetCollision", m_Wrapper, {&zero}).value);
    EXPECT_EQ(nullptr, Call(view, "GetBirth", m_Wrapper, {&zero}).value);
    EXPECT_EQ("", Call(view, "SetBirth", m_Wrapper, {&four, b}).exception); // none there: appended
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    EXPECT_EQ(b, Call(view, "GetBirth", m_Wrapper, {&zero}).value);
    EXPECT_EQ("", Call(view, "SetDeath", m_Wrapper, {&zero, b}).exception);
    EXPECT_EQ(b, Call(view, "GetSubEmitterSystem", m_Wrapper, {&zero}).value);
    EXPECT_EQ(0u, Call(view, "GetDeath", nullptr, {&zero}).exception.find("NullReferenceException"));
    for (MonoObject* system : {a, b, c})
        DestroyObjectHighLevel(SystemOf(system)->GetGameObjectPtr());
}
