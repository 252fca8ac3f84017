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
// Drives one ParticleSystem through its managed wrapper. The test body has to create the component
// and set m_Wrapper before the first Call, because each call passes that wrapper as the instance
// and the fixture starts with null.
class ParticleSystemBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The arguments are raw addresses, so a value is given as a pointer to a local and an object
    // as its wrapper pointer. The locals have to live until the call returns. The empty default
    // serves the calls without parameters, and the length of the list is what tells Stop() from
    // Stop(behaviour) at the call sites.
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "ParticleSystem", m_Wrapper, method, std::move(arguments));
    }
    // Count and Playing go through the script getters instead of the native object, so every check
    // with them also tests the getter binding.
    int Count() { return UnboxedResult<int>(Call("get_particleCount")); }
    bool Playing() { return UnboxedResult<bool>(Call("get_isPlaying")); }

    MonoObject* m_Wrapper = nullptr;
};
} // namespace

// The steps depend on each other: stop to get a known state, play, emit exactly three, then
// compare the two forms of Stop on the same live particles.
TEST_F(ParticleSystemBindingsTest, ScriptsReadTheCountAndPlayStopAndEmit)
{
    GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    // With the rate at zero the system adds nothing by itself, so the count after Emit can be
    // compared with exactly 3.
    system.GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    m_Wrapper = Scripting::ScriptingWrapperFor(&system);
    ASSERT_NE(nullptr, m_Wrapper);
    // The stop behaviour is an enum and crosses as an int. The value 0 is the one that stops and
    // clears, as the count of 0 after the last Stop shows.
    int clear = 0;
    // Stopping first makes the next check independent of whether the new system was already
    // playing when it was created.
    EXPECT_EQ("", Call("Stop", {&clear}).exception);
    EXPECT_FALSE(Playing());
    EXPECT_EQ("", Call("Play").exception);
    EXPECT_TRUE(Playing());
    int three = 3;
    // This call takes the system as an explicit first argument in front of the count, in addition
    // to the instance that Call passes itself.
    EXPECT_EQ("", Call("INTERNAL_CALL_Emit", {m_Wrapper, &three}).exception);
    EXPECT_EQ(3, Count());
    // Stop keeps the live particles; stopping with clearing empties the system.
    EXPECT_EQ("", Call("Stop").exception);
    EXPECT_EQ(3, Count());
    // After a plain Stop the system still reports that it is playing, because three particles are
    // alive. It turns false only after the clearing Stop below has removed them.
    EXPECT_TRUE(Playing());
    EXPECT_EQ("", Call("Stop", {&clear}).exception);
    EXPECT_EQ(0, Count());
    EXPECT_FALSE(Playing());
    DestroyObjectHighLevel(&go);
}

// ---- module views

#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"


TEST_F(ParticleModuleBindingsTest, PlainValuesAndMultipliersReachTheModulesAndMarkTheSystem)
{
    // A reference into the live module, not a snapshot: the checks after each script call read the
    // new values through it.
    VelocityModule& velocity = m_System->GetVelocityModule();
    // Curve mode is chosen so that a setter that also reset the mode or rebuilt the curve would be
    // noticed. The multiplier should change the scalar and leave the mode and the key count as
    // they were.
    velocity.x.minMaxState = kMMCCurve;
    const int keys = velocity.x.maxCurve.GetKeyCount();
    // The flag is lowered by hand so that finding it raised afterwards can only come from the
    // setter.
    m_System->GetStateForWrite().settingsDirty = false;
    float three = 3.0F;
    EXPECT_EQ("", Call("VelocityOverLifetimeModule", "SetXMultiplier", m_Wrapper, {&three}).exception);
    EXPECT_EQ(3.0F, velocity.x.scalar);
    EXPECT_EQ(kMMCCurve, velocity.x.minMaxState);
    EXPECT_EQ(keys, velocity.x.maxCurve.GetKeyCount());
    EXPECT_TRUE(m_System->GetState().settingsDirty);
    EXPECT_EQ(3.0F, UnboxedResult<float>(Call("VelocityOverLifetimeModule", "GetXMultiplier", m_Wrapper)));

    // No range is enforced; any non-zero byte is true.
    float two = 2.0F;
    EXPECT_EQ("", Call("LimitVelocityOverLifetimeModule", "SetDampen", m_Wrapper, {&two}).exception);
    EXPECT_EQ(2.0F, m_System->GetClampVelocityModule().dampen);
    // A managed bool crosses as one byte. The value 7 shows that the binding tests for non-zero
    // and does not compare with 1.
    uint8_t yes = 7;
    EXPECT_EQ("", Call("ForceOverLifetimeModule", "SetRandomized", m_Wrapper, {&yes}).exception);
    EXPECT_TRUE(m_System->GetForceModule().randomizePerFrame);
    EXPECT_TRUE(UnboxedResult<bool>(Call("ForceOverLifetimeModule", "GetRandomized", m_Wrapper)));
    // Enum properties cross as plain ints, so a local int is enough to stand for the managed enum
    // value.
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
    // The fraction is written natively because the int setter cannot produce one. Reading 2.9 back
    // gives 2, so the getter truncates as well and does not round to 3.
    m_System->GetUVModule().cycles = 2.9F;
    EXPECT_EQ(2, UnboxedResult<int>(Call("TextureSheetAnimationModule", "GetCycleCount", m_Wrapper)));
}

// There are six slots, 0 to 5, and an index outside them is moved to the nearest end: 9 becomes 5
// and -4 becomes 0. The getter applies the same rule, so the same wrong index finds what the
// setter stored.
TEST_F(ParticleModuleBindingsTest, TriggerCollidersFillTheNearestSlot)
{
    GameObject& box = CreateGameObject("Box", "Transform", nullptr);
    MonoObject* transform = Scripting::ScriptingWrapperFor(box.QueryComponent<Transform>());
    int nine = 9, minus = -4;
    EXPECT_EQ("", Call("TriggerModule", "SetCollider", m_Wrapper, {&nine, transform}).exception);
    EXPECT_EQ(box.QueryComponent<Transform>(), m_System->GetTriggerModule().collisionShapes[5]);
    EXPECT_EQ(transform, Call("TriggerModule", "GetCollider", m_Wrapper, {&nine}).value);
    // Index -4 stands for slot 0, which this test never fills, so the answer is null and no
    // exception is raised.
    EXPECT_EQ(nullptr, Call("TriggerModule", "GetCollider", m_Wrapper, {&minus}).value);
    // The slot count is a constant of the module and needs no system, hence the null view.
    EXPECT_EQ(6, UnboxedResult<int>(Call("TriggerModule", "GetMaxColliderCount", nullptr)));
    // Without a system the slots are a missing object, not a module of the script's own.
    const std::string missing = Call("TriggerModule", "SetCollider", nullptr, {&nine, nullptr}).exception;
    // A result of 0 from find means that the message starts with the exception's name. The rest of
    // the text is left open and is printed on failure.
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
    EXPECT_EQ(std::string::npos, missing.find("module instances")) << missing;
    // The refused call carried a null collider for index 9. Had it reached the system, slot 5
    // would now be empty.
    EXPECT_EQ(box.QueryComponent<Transform>(), m_System->GetTriggerModule().collisionShapes[5]);
    DestroyObjectHighLevel(&box);
}

// Three behaviours for a view with no system: getters that return a plain value give that type's
// default, getters that fill a curve or gradient record throw, and setters throw. The real system
// next to it must stay as it was.
TEST_F(ParticleModuleBindingsTest, AViewWithoutASystemReadsDefaultsAndRefusesWrites)
{
    // The real system gets mode 1, which is not the default. A getter that wrongly read from it
    // would return 1 instead of 0, and the same value shows at the end that the refused SetMode(0)
    // changed nothing.
    m_System->GetInheritVelocityModule().m_Mode = 1;
    m_System->GetStateForWrite().settingsDirty = false;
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
    // A refused write must not raise the dirty flag either, so the checks cover both the value and
    // its side effect.
    EXPECT_FALSE(m_System->GetState().settingsDirty);
}

TEST_F(ParticleModuleBindingsTest, CurvesCrossInEveryMode)
{
    struct Case
    {
        // low and high are what the script passes, the other three are what the module should
        // hold. For 2 and 8 the scalar is 8 and the keys are 2/8 = 0.25 and 8/8 = 1. For -5 and -2
        // the larger value is below the floor, so the scalar is 0.001 and the keys are -5/0.001 =
        // -5000 and -2/0.001 = -2000.
        float low, high, scalar, lowKey, highKey;
    };
    // Two constants are stored as keys under their larger value, floored at 0.001.
    for (const Case& c : {Case{-5.0F, -2.0F, 0.001F, -5000.0F, -2000.0F}, Case{2.0F, 8.0F, 8.0F, 0.25F, 1.0F}})
    {
        // The record's members are, in order, the mode, the curve multiplier, the minimum and
        // maximum curves, and the minimum and maximum constants. The two null curves are fine here
        // because this mode reads the constants.
        MonoMinMaxCurve record{kMMCTwoConstants, 0.0F, nullptr, nullptr, c.low, c.high};
        ASSERT_EQ("", Call("ForceOverLifetimeModule", "SetY", m_Wrapper, {&record}).exception);
        const MinMaxCurve& y = m_System->GetForceModule().y;
        EXPECT_FLOAT_EQ(c.scalar, y.scalar);
        // The tolerance is relative because the expected keys differ so much in size: it allows 5
        // for -5000 but only 0.00025 for 0.25. Dividing by 0.001 leaves a float error that a fixed
        // small tolerance would reject.
        EXPECT_NEAR(c.lowKey, y.minCurve.GetKey(0).value, 1e-3F * std::abs(c.lowKey));
        EXPECT_NEAR(c.highKey, y.maxCurve.GetKey(0).value, 1e-3F * std::abs(c.highKey));
        MonoMinMaxCurve back{};
        ASSERT_EQ("", Call("ForceOverLifetimeModule", "GetY", m_Wrapper, {&back}).exception);
        EXPECT_EQ(kMMCTwoConstants, back.mode);
        // Reading multiplies key and scalar again, for example -5000 * 0.001 = -5, so the script
        // gets back what it gave, up to float rounding.
        EXPECT_NEAR(c.low, back.constantMin, 1e-4F);
        EXPECT_NEAR(c.high, back.constantMax, 1e-4F);
    }

    // A curve with no managed curve is flat at 1; read back, it is a new managed curve of the keys.
    MonoMinMaxCurve flat{kMMCCurve, 2.5F, nullptr, nullptr, 0.0F, 0.0F};
    ASSERT_EQ("", Call("LightsModule", "SetRange", m_Wrapper, {&flat}).exception);
    // The curve is 1 everywhere, so the result is the multiplier 2.5 whatever time and random
    // factor are passed. 0.7 and 0.3 are arbitrary points.
    EXPECT_FLOAT_EQ(2.5F, m_System->GetLightsModule().rangeCurve.Evaluate(0.7F, 0.3F));
    AnimationCurve ramp;
    const AnimationCurve::Keyframe keys[2] = {{0.0F, 0.0F}, {1.0F, 4.0F}};
    ramp.Assign(keys, keys + 2);
    // The managed curve goes in the maximum slot, which is the one that single-curve mode reads.
    // The minimum slot stays null.
    MonoMinMaxCurve curve{kMMCCurve, 0.5F, nullptr, NewNativeValueWrapper("AnimationCurve", ramp), 0.0F, 0.0F};
    ASSERT_EQ("", Call("LightsModule", "SetIntensity", m_Wrapper, {&curve}).exception);
    EXPECT_EQ(2, m_System->GetLightsModule().intensityCurve.maxCurve.GetKeyCount());
    // The record starts with another mode and with constants of 9, so that afterwards it shows
    // which members the getter wrote and which it left alone.
    MonoMinMaxCurve back{kMMCScalar, 0.0F, nullptr, nullptr, 9.0F, 9.0F};
    ASSERT_EQ("", Call("LightsModule", "GetIntensity", m_Wrapper, {&back}).exception);
    EXPECT_EQ(kMMCCurve, back.mode);
    EXPECT_EQ(0.5F, back.curveMultiplier);
    ASSERT_NE(nullptr, back.curveMax);
    // The getter hands out its own wrapper, so a script that edits the returned curve is not
    // holding the object it passed to the setter.
    EXPECT_NE(curve.curveMax, back.curveMax);
    ASSERT_NE(nullptr, GetNativeValue<AnimationCurve>(back.curveMax));
    // The last key is still 4, not 4 * 0.5 = 2: the multiplier travels in its own member and is
    // not worked into the keys.
    EXPECT_EQ(4.0F, GetNativeValue<AnimationCurve>(back.curveMax)->GetKey(1).value);
    EXPECT_EQ(9.0F, back.constantMin); // the mode does not name it
    // The native curves behind both managed objects are deleted by the test. Each pointer is set
    // to null straight afterwards, so that neither wrapper is left pointing at freed memory.
    delete GetNativeValue<AnimationCurve>(curve.curveMax);
    SetNativeValue<AnimationCurve>(curve.curveMax, nullptr);
    delete GetNativeValue<AnimationCurve>(back.curveMax);
    SetNativeValue<AnimationCurve>(back.curveMax, nullptr);

    // A multiplier on a constant is the constant.
    float six = 6.0F;
    // The flat record puts the field in curve mode with multiplier 2.5. The mode is then switched
    // natively to a single constant, so the multiplier setter meets a field in scalar mode and its
    // 6 becomes the constant itself.
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetZ", m_Wrapper, {&flat}).exception);
    m_System->GetVelocityModule().z.minMaxState = kMMCScalar;
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetZMultiplier", m_Wrapper, {&six}).exception);
    // Prefilled with values the getter should not return, to show what scalar mode writes: the
    // maximum constant gets 6 and the minimum gets 0 instead of keeping 3, while the curve
    // multiplier keeps its 1.
    MonoMinMaxCurve constant{kMMCCurve, 1.0F, nullptr, nullptr, 3.0F, 3.0F};
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "GetZ", m_Wrapper, {&constant}).exception);
    EXPECT_EQ(kMMCScalar, constant.mode);
    EXPECT_EQ(0.0F, constant.constantMin);
    EXPECT_EQ(6.0F, constant.constantMax);
    EXPECT_EQ(1.0F, constant.curveMultiplier);
}

// The same gradient is written twice in different modes, and the second write must leave the part
// its mode does not use exactly as the first one left it.
TEST_F(ParticleModuleBindingsTest, GradientColoursAreClampedAndOnlyTheirModeWritten)
{
    TrailModule& trail = m_System->GetTrailModule();
    // Channels are clamped to 0..1 and then turned into bytes: 1.5 gives 255, -0.2 gives 0, and
    // 0.5 gives 127.5, which rounds to 128. The order of the record is mode, two gradients,
    // minimum colour, maximum colour.
    MonoMinMaxGradient two{kMMGRandomBetweenTwoColors, nullptr, nullptr, {1.5F, -0.2F, 0.5F, 1.0F}, {0, 0, 0, 0}};
    ASSERT_EQ("", Call("TrailModule", "SetColorOverTrail", m_Wrapper, {&two}).exception);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), trail.colorOverTrail.minColor);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), trail.colorOverTrail.maxColor);
    // A single colour travels in the maximum slot. The 0.2 values in the minimum slot are there to
    // be ignored, so the stored minimum has to remain the one from the call before.
    MonoMinMaxGradient one{kMMGColor, nullptr, nullptr, {0.2F, 0.2F, 0.2F, 0.2F}, {0.0F, 1.0F, 0.0F, 1.0F}};
    ASSERT_EQ("", Call("TrailModule", "SetColorOverTrail", m_Wrapper, {&one}).exception);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), trail.colorOverTrail.minColor);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), trail.colorOverTrail.maxColor);
    // The zeroed record matters for the last check: the stored minimum colour has red 255, so a
    // red of 0 in the record proves that the getter did not copy it.
    MonoMinMaxGradient back{};
    ASSERT_EQ("", Call("TrailModule", "GetColorOverTrail", m_Wrapper, {&back}).exception);
    EXPECT_EQ(kMMGColor, back.mode);
    EXPECT_EQ(1.0F, back.colorMax.g);
    EXPECT_EQ(0.0F, back.colorMin.r); // untouched
}

// One list is edited step by step, and every expectation relies on the state the previous steps
// left behind. A call added in the middle shifts the indices and counts that follow.
TEST_F(ParticleModuleBindingsTest, TheSubEmitterListIsEditedByIndexWithinItsBounds)
{
    // Makes a separate object with its own system and returns the managed wrapper, since both the
    // arguments and the results of the calls below are wrappers.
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
    // The upper bound in the message is the count minus one, so an empty list prints 0 to -1,
    // which reads as "0--1".
    EXPECT_EQ("IndexOutOfRangeException: index (0) is out of bounds (0--1)",
              Call(view, "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    // Both the view and the sub-emitter are missing here, and the message names the sub-emitter:
    // that argument is checked before the owner.
    EXPECT_EQ("NullReferenceException: subEmitter is null",
              Call(view, "AddSubEmitter", nullptr, {nullptr, &zero, &zero}).exception);
    // After the system come the type and then the properties, so all three entries start with type
    // 2 and properties 1.
    for (MonoObject* system : {a, b, c})
        EXPECT_EQ("", Call(view, "AddSubEmitter", m_Wrapper, {system, &two, &one}).exception);
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    // Removing entry 0 moves the later ones down: [A, B, C] becomes [B, C], which is why B is
    // expected at 0 and C at 1.
    EXPECT_EQ("", Call(view, "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    EXPECT_EQ(2, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    EXPECT_EQ(b, Call(view, "GetSubEmitterSystem", m_Wrapper, {&zero}).value);
    EXPECT_EQ(c, Call(view, "GetSubEmitterSystem", m_Wrapper, {&one}).value);
    EXPECT_EQ("IndexOutOfRangeException: index (3) is out of bounds (0-1)",
              Call(view, "RemoveSubEmitter", m_Wrapper, {&three}).exception);
    // Only entry 1 changes its type and properties, and entry 0 only its system. The list is then
    // A with type 2 and C with type 1, which the per-kind calls further down rely on.
    EXPECT_EQ("", Call(view, "SetSubEmitterType", m_Wrapper, {&one, &one}).exception);
    EXPECT_EQ("", Call(view, "SetSubEmitterProperties", m_Wrapper, {&one, &three}).exception);
    EXPECT_EQ("", Call(view, "SetSubEmitterSystem", m_Wrapper, {&zero, a}).exception);
    EXPECT_EQ(1, UnboxedResult<int>(Call(view, "GetSubEmitterType", m_Wrapper, {&one})));
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetSubEmitterProperties", m_Wrapper, {&one})));
    EXPECT_EQ(a, Call(view, "GetSubEmitterSystem", m_Wrapper, {&zero}).value);
    const std::string missing = Call(view, "GetSubEmitterType", nullptr, {&zero}).exception;
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
    // Asking for the count without a system gives 0, while asking for an entry's type is a missing
    // object.
    EXPECT_EQ(0, UnboxedResult<int>(Call(view, "GetSubEmittersCount", nullptr)));
    // The per-kind form on [A death, C collision]: the index counts the entries of the kind.
    int four = 4;
    // A is the first entry of type 2 and C the first of type 1. C sits at list position 1 but is
    // found with index 0, because entries of other kinds are skipped while counting.
    EXPECT_EQ(a, Call(view, "GetDeath", m_Wrapper, {&zero}).value);
    EXPECT_EQ(c, Call(view, "GetCollision", m_Wrapper, {&zero}).value);
    EXPECT_EQ(nullptr, Call(view, "GetBirth", m_Wrapper, {&zero}).value);
    // Index 4 does not matter here: with no birth entry to replace, B is added at the end and the
    // count goes from 2 to 3.
    EXPECT_EQ("", Call(view, "SetBirth", m_Wrapper, {&four, b}).exception); // none there: appended
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetSubEmittersCount", m_Wrapper)));
    EXPECT_EQ(b, Call(view, "GetBirth", m_Wrapper, {&zero}).value);
    // A death entry does exist at index 0, so its system is replaced in place and no entry is
    // added. List position 0 therefore holds B now.
    EXPECT_EQ("", Call(view, "SetDeath", m_Wrapper, {&zero, b}).exception);
    EXPECT_EQ(b, Call(view, "GetSubEmitterSystem", m_Wrapper, {&zero}).value);
    EXPECT_EQ(0u, Call(view, "GetDeath", nullptr, {&zero}).exception.find("NullReferenceException"));
    for (MonoObject* system : {a, b, c})
        DestroyObjectHighLevel(SystemOf(system)->GetGameObjectPtr());
}

namespace
{
// One plain setting of a view: its call name and where the system keeps it.
template<class T>
struct PlainRow
{
    // The name of the managed module class. Together with property it gives the calls "Set" +
    // property and "Get" + property on that class.
    const char* view;
    const char* property;
    // The value to write and to expect back. Its type also decides which default a view without a
    // system has to return.
    T value;
    // Returns a reference to the native member for a given system. It is a plain function pointer,
    // so the lambdas in the tables must not capture anything.
    T& (*field)(ParticleSystem&);
};
} // namespace

// Values are stored as given (no clamps), read back, and only the read-only state's skip the wait.
TEST_F(ParticleModuleBindingsTest, ThePlainSettingsOfEveryViewRoundTripAsGiven)
{
    // Many values lie outside a sensible range on purpose, such as a duration of -1, an arc of 720
    // or a negative radius. A clamp added to any of these setters would make its row fail.
    const PlainRow<float> floats[] = {
        {"MainModule", "Duration", -1.0F,
         [](ParticleSystem& s) -> float& { return s.GetReadOnlyStateForWrite().lengthInSec; }},
        {"MainModule", "SimulationSpeed", 7.5F,
         [](ParticleSystem& s) -> float& { return s.GetReadOnlyStateForWrite().simulationSpeed; }},
        {"MainModule", "RandomizeRotationDirection", 3.0F,
         [](ParticleSystem& s) -> float& { return s.GetInitialModule().randomizeRotationDirection; }},
        {"ShapeModule", "Radius", -2.0F, [](ParticleSystem& s) -> float& { return s.GetShapeModule().radius; }},
        {"ShapeModule", "Angle", 100.0F, [](ParticleSystem& s) -> float& { return s.GetShapeModule().angle; }},
        {"ShapeModule", "Length", 4.0F, [](ParticleSystem& s) -> float& { return s.GetShapeModule().length; }},
        {"ShapeModule", "Arc", 720.0F, [](ParticleSystem& s) -> float& { return s.GetShapeModule().arc; }},
        {"ShapeModule", "RandomDirectionAmount", 2.0F,
         [](ParticleSystem& s) -> float& { return s.GetShapeModule().randomDirectionAmount; }},
        {"ShapeModule", "SphericalDirectionAmount", -1.0F,
         [](ParticleSystem& s) -> float& { return s.GetShapeModule().sphericalDirectionAmount; }},
        {"ShapeModule", "NormalOffset", 0.25F,
         [](ParticleSystem& s) -> float& { return s.GetShapeModule().meshNormalOffset; }},
        {"ShapeModule", "MeshScale", 3.0F, [](ParticleSystem& s) -> float& { return s.GetShapeModule().meshScale; }},
        {"NoiseModule", "Frequency", 0.0F, [](ParticleSystem& s) -> float& { return s.GetNoiseModule().frequency; }},
        {"NoiseModule", "OctaveMultiplier", 1.5F,
         [](ParticleSystem& s) -> float& { return s.GetNoiseModule().octaveMultiplier; }},
        {"NoiseModule", "OctaveScale", 9.0F,
         [](ParticleSystem& s) -> float& { return s.GetNoiseModule().octaveScale; }},
        {"CollisionModule", "MinKillSpeed", 5.0F,
         [](ParticleSystem& s) -> float& { return s.GetCollisionModule().minKillSpeed; }},
        {"CollisionModule", "MaxKillSpeed", 1.0F,
         [](ParticleSystem& s) -> float& { return s.GetCollisionModule().maxKillSpeed; }},
        {"CollisionModule", "VoxelSize", -0.5F,
         [](ParticleSystem& s) -> float& { return s.GetCollisionModule().voxelSize; }},
        {"CollisionModule", "RadiusScale", 2.0F,
         [](ParticleSystem& s) -> float& { return s.GetCollisionModule().radiusScale; }},
    };
    // The lambda ties the script's name to the native member, and the two often differ:
    // SimulationSpace is kept in moveWithTransform, MeshShapeType in placementMode and the
    // collision Mode in collisionMode. Enum properties are listed as ints, and an unlisted number
    // such as a scaling mode of 9 is kept too.
    const PlainRow<int> ints[] = {
        {"MainModule", "MaxParticles", -5,
         [](ParticleSystem& s) -> int& { return s.GetInitialModule().maxNumParticles; }},
        {"MainModule", "SimulationSpace", 2,
         [](ParticleSystem& s) -> int& { return s.GetReadOnlyStateForWrite().moveWithTransform; }},
        {"MainModule", "ScalingMode", 9,
         [](ParticleSystem& s) -> int& { return s.GetReadOnlyStateForWrite().scalingMode; }},
        {"ShapeModule", "ShapeType", 12, [](ParticleSystem& s) -> int& { return s.GetShapeModule().type; }},
        {"ShapeModule", "MeshShapeType", 2, [](ParticleSystem& s) -> int& { return s.GetShapeModule().placementMode; }},
        {"ShapeModule", "MeshMaterialIndex", 40,
         [](ParticleSystem& s) -> int& { return s.GetShapeModule().meshMaterialIndex; }},
        {"NoiseModule", "OctaveCount", 0, [](ParticleSystem& s) -> int& { return s.GetNoiseModule().octaves; }},
        {"NoiseModule", "Quality", 7, [](ParticleSystem& s) -> int& { return s.GetNoiseModule().quality; }},
        {"CollisionModule", "Type", 1, [](ParticleSystem& s) -> int& { return s.GetCollisionModule().type; }},
        {"CollisionModule", "Mode", 1, [](ParticleSystem& s) -> int& { return s.GetCollisionModule().collisionMode; }},
        {"CollisionModule", "MaxCollisionShapes", -1,
         [](ParticleSystem& s) -> int& { return s.GetCollisionModule().maxCollisionShapes; }},
        {"CollisionModule", "Quality", 2, [](ParticleSystem& s) -> int& { return s.GetCollisionModule().quality; }},
    };
    // Here too the names can differ, as with EnableDynamicColliders and collidesWithDynamic. The
    // main module's Enabled is the flag of the initial module.
    const PlainRow<bool> bools[] = {
        {"MainModule", "Enabled", false, [](ParticleSystem& s) -> bool& { return s.GetInitialModule().enabled; }},
        {"MainModule", "Loop", false, [](ParticleSystem& s) -> bool& { return s.GetReadOnlyStateForWrite().looping; }},
        {"MainModule", "Prewarm", true,
         [](ParticleSystem& s) -> bool& { return s.GetReadOnlyStateForWrite().prewarm; }},
        {"MainModule", "StartSize3D", true, [](ParticleSystem& s) -> bool& { return s.GetInitialModule().size3D; }},
        {"MainModule", "StartRotation3D", true,
         [](ParticleSystem& s) -> bool& { return s.GetInitialModule().rotation3D; }},
        {"EmissionModule", "Enabled", false, [](ParticleSystem& s) -> bool& { return s.GetEmissionModule().enabled; }},
        {"ShapeModule", "AlignToDirection", true,
         [](ParticleSystem& s) -> bool& { return s.GetShapeModule().alignToDirection; }},
        {"ShapeModule", "UseMeshMaterialIndex", true,
         [](ParticleSystem& s) -> bool& { return s.GetShapeModule().useMeshMaterialIndex; }},
        {"ShapeModule", "UseMeshColors", true,
         [](ParticleSystem& s) -> bool& { return s.GetShapeModule().useMeshColors; }},
        {"ColorOverLifetimeModule", "Enabled", true,
         [](ParticleSystem& s) -> bool& { return s.GetColorModule().enabled; }},
        {"ColorBySpeedModule", "Enabled", true,
         [](ParticleSystem& s) -> bool& { return s.GetColorBySpeedModule().enabled; }},
        {"SizeOverLifetimeModule", "SeparateAxes", true,
         [](ParticleSystem& s) -> bool& { return s.GetSizeModule().separateAxes; }},
        {"SizeBySpeedModule", "SeparateAxes", true,
         [](ParticleSystem& s) -> bool& { return s.GetSizeBySpeedModule().separateAxes; }},
        {"RotationOverLifetimeModule", "SeparateAxes", true,
         [](ParticleSystem& s) -> bool& { return s.GetRotationModule().separateAxes; }},
        {"RotationBySpeedModule", "Enabled", true,
         [](ParticleSystem& s) -> bool& { return s.GetRotationBySpeedModule().enabled; }},
        {"NoiseModule", "Damping", false, [](ParticleSystem& s) -> bool& { return s.GetNoiseModule().damping; }},
        {"NoiseModule", "RemapEnabled", true,
         [](ParticleSystem& s) -> bool& { return s.GetNoiseModule().remapEnabled; }},
        {"NoiseModule", "SeparateAxes", true,
         [](ParticleSystem& s) -> bool& { return s.GetNoiseModule().separateAxes; }},
        {"CollisionModule", "EnableDynamicColliders", false,
         [](ParticleSystem& s) -> bool& { return s.GetCollisionModule().collidesWithDynamic; }},
        {"CollisionModule", "EnableInteriorCollisions", true,
         [](ParticleSystem& s) -> bool& { return s.GetCollisionModule().interiorCollisions; }},
        {"CollisionModule", "UsesCollisionMessages", true,
         [](ParticleSystem& s) -> bool& { return s.GetCollisionModule().collisionMessages; }},
    };
    // Runs one row of any of the three tables. value is passed separately from row.value because
    // the type that crosses the boundary can differ from the stored one, and read unboxes the
    // result to the right type.
    const auto check = [&](const auto& row, auto value, auto read)
    {
        SCOPED_TRACE(std::string(row.view) + "::" + row.property);
        // Lowered for every row, otherwise the first setter to raise the flag would hide a later
        // one that does not.
        m_System->GetStateForWrite().settingsDirty = false;
        // The names are kept in named strings because c_str() is used in several calls below and
        // must stay valid through all of them.
        const std::string set = std::string("Set") + row.property;
        const std::string get = std::string("Get") + row.property;
        // A failing ASSERT leaves only this lambda, so the loops go on with the next row and the
        // trace names the one that failed.
        ASSERT_EQ("", Call(row.view, set.c_str(), m_Wrapper, {&value}).exception);
        // The native field is compared before the getter is used. A setter and getter that agreed
        // on the wrong field would pass the round trip alone but not this.
        EXPECT_EQ(row.value, row.field(*m_System));
        EXPECT_EQ(row.value, read(Call(row.view, get.c_str(), m_Wrapper)));
        EXPECT_TRUE(m_System->GetState().settingsDirty);
        // A script's own view reads the default and may not write.
        EXPECT_EQ(kNoOwnerMessage, Call(row.view, set.c_str(), nullptr, {&value}).exception);
        // decltype(row.value)() is the zero value of the row's type: 0.0, 0 or false.
        EXPECT_EQ(decltype(row.value)(), read(Call(row.view, get.c_str(), nullptr)));
    };
    for (const auto& row : floats)
        check(row, row.value, [](const StaticCallResult& r) { return UnboxedResult<float>(r); });
    for (const auto& row : ints)
        check(row, row.value, [](const StaticCallResult& r) { return UnboxedResult<int>(r); });
    // Bools are sent as a byte of 0 or 1, while the comparison inside check still uses the row's
    // bool.
    for (const auto& row : bools)
        check(row, uint8_t(row.value ? 1 : 0), [](const StaticCallResult& r) { return UnboxedResult<bool>(r); });
}

// Each curve call names its own field (x of the size modules is "curve", so is z of the rotation
// modules); a multiplier rescales the curve's constants and leaves its mode.
TEST_F(ParticleModuleBindingsTest, EveryViewsCurvesReachTheirFieldsAndMultipliersRescaleThem)
{
    const struct
    {
        const char* view;
        const char* property;
        // The field for a script name can carry a shorter or a different name: StartSizeX is
        // startSize, StartRotationZ is startRotation, StrengthX is strength, RemapX is remap and
        // LifetimeLoss is m_EnergyLossOnCollision. A row that points at a neighbouring axis is
        // caught by the mode and scalar checks on that field.
        MinMaxCurve& (*field)(ParticleSystem&);
    } rows[] = {
        {"MainModule", "StartDelay",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetReadOnlyStateForWrite().startDelay; }},
        {"MainModule", "StartLifetime",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startLifetime; }},
        {"MainModule", "StartSpeed", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startSpeed; }},
        {"MainModule", "StartSizeX", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startSize; }},
        {"MainModule", "StartSizeY", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startSizeY; }},
        {"MainModule", "StartSizeZ", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startSizeZ; }},
        {"MainModule", "StartRotationX",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startRotationX; }},
        {"MainModule", "StartRotationY",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startRotationY; }},
        {"MainModule", "StartRotationZ",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().startRotation; }},
        {"MainModule", "GravityModifier",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetInitialModule().gravityModifier; }},
        {"EmissionModule", "RateOverTime",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetEmissionModule().data.rateOverTime; }},
        {"EmissionModule", "RateOverDistance",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetEmissionModule().data.rateOverDistance; }},
        {"SizeOverLifetimeModule", "X", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetSizeModule().curve; }},
        {"SizeOverLifetimeModule", "Z", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetSizeModule().z; }},
        {"SizeBySpeedModule", "X", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetSizeBySpeedModule().curve; }},
        {"SizeBySpeedModule", "Y", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetSizeBySpeedModule().y; }},
        {"RotationOverLifetimeModule", "X", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetRotationModule().x; }},
        {"RotationOverLifetimeModule", "Z",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetRotationModule().curve; }},
        {"RotationBySpeedModule", "Z",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetRotationBySpeedModule().curve; }},
        {"NoiseModule", "StrengthX", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetNoiseModule().strength; }},
        {"NoiseModule", "StrengthZ", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetNoiseModule().strengthZ; }},
        {"NoiseModule", "ScrollSpeed",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetNoiseModule().scrollSpeed; }},
        {"NoiseModule", "RemapX", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetNoiseModule().remap; }},
        {"NoiseModule", "RemapY", [](ParticleSystem& s) -> MinMaxCurve& { return s.GetNoiseModule().remapY; }},
        {"CollisionModule", "Dampen",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetCollisionModule().m_Dampen; }},
        {"CollisionModule", "Bounce",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetCollisionModule().m_Bounce; }},
        {"CollisionModule", "LifetimeLoss",
         [](ParticleSystem& s) -> MinMaxCurve& { return s.GetCollisionModule().m_EnergyLossOnCollision; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.view) + "::" + row.property);
        const std::string set = std::string("Set") + row.property;
        const std::string get = std::string("Get") + row.property;
        // The multiplier calls follow the curve's name, for example SetStartSpeed and
        // SetStartSpeedMultiplier, so one row covers all four calls.
        const std::string setMultiplier = set + "Multiplier";
        const std::string getMultiplier = get + "Multiplier";
        // Constants 1 and 4: scalar 4, keys 0.25 and 1; a multiplier of 2 makes them 0.5 and 2.
        MonoMinMaxCurve record{kMMCTwoConstants, 0.0F, nullptr, nullptr, 1.0F, 4.0F};
        m_System->GetStateForWrite().settingsDirty = false;
        ASSERT_EQ("", Call(row.view, set.c_str(), m_Wrapper, {&record}).exception);
        EXPECT_TRUE(m_System->GetState().settingsDirty);
        // Taken after the setter, and the mode and scalar are read natively, so that they do not
        // depend on the getter that is tested afterwards.
        const MinMaxCurve& field = row.field(*m_System);
        EXPECT_EQ(kMMCTwoConstants, field.minMaxState);
        EXPECT_FLOAT_EQ(4.0F, field.scalar);
        float two = 2.0F;
        // The multiplier replaces the scalar 4 with 2 and leaves the keys alone. The constants
        // read back are therefore 0.25 * 2 = 0.5 and 1 * 2 = 2, still in two-constants mode.
        ASSERT_EQ("", Call(row.view, setMultiplier.c_str(), m_Wrapper, {&two}).exception);
        EXPECT_EQ(2.0F, UnboxedResult<float>(Call(row.view, getMultiplier.c_str(), m_Wrapper)));
        MonoMinMaxCurve back{};
        ASSERT_EQ("", Call(row.view, get.c_str(), m_Wrapper, {&back}).exception);
        EXPECT_EQ(kMMCTwoConstants, back.mode);
        EXPECT_NEAR(0.5F, back.constantMin, 1e-5F);
        EXPECT_NEAR(2.0F, back.constantMax, 1e-5F);
        // Without a system, reading the whole curve throws, but reading its multiplier gives 0.
        // The two getters of a property differ in this, and scripts can see it.
        EXPECT_EQ(kNoOwnerMessage, Call(row.view, get.c_str(), nullptr, {&back}).exception);
        EXPECT_EQ(kNoOwnerMessage, Call(row.view, setMultiplier.c_str(), nullptr, {&two}).exception);
        EXPECT_EQ(0.0F, UnboxedResult<float>(Call(row.view, getMultiplier.c_str(), nullptr)));
    }
}

TEST_F(ParticleModuleBindingsTest, StartAndModuleColoursAreClampedIntoTheirGradients)
{
    const struct
    {
        const char* view;
        const char* property;
        // All three setters share the record type and the clamping, so a row needs just the names
        // and the gradient behind them.
        MinMaxGradient& (*field)(ParticleSystem&);
    } rows[] = {
        {"MainModule", "StartColor",
         [](ParticleSystem& s) -> MinMaxGradient& { return s.GetInitialModule().startColor; }},
        {"ColorOverLifetimeModule", "Color",
         [](ParticleSystem& s) -> MinMaxGradient& { return s.GetColorModule().gradient; }},
        {"ColorBySpeedModule", "Color",
         [](ParticleSystem& s) -> MinMaxGradient& { return s.GetColorBySpeedModule().gradient; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.view);
        const std::string set = std::string("Set") + row.property;
        const std::string get = std::string("Get") + row.property;
        // The colour sits in the maximum slot because a single colour is read from there. Its
        // channels 2, -1, 0.5 and 1 should become the bytes 255, 0, 128 and 255.
        MonoMinMaxGradient colour{kMMGColor, nullptr, nullptr, {0, 0, 0, 0}, {2.0F, -1.0F, 0.5F, 1.0F}};
        ASSERT_EQ("", Call(row.view, set.c_str(), m_Wrapper, {&colour}).exception);
        EXPECT_EQ(kMMGColor, row.field(*m_System).minMaxState);
        EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), row.field(*m_System).maxColor);
        MonoMinMaxGradient back{};
        ASSERT_EQ("", Call(row.view, get.c_str(), m_Wrapper, {&back}).exception);
        EXPECT_EQ(kMMGColor, back.mode);
        // The script reads back the clamped 1 and 0 and not the 2 and -1 it gave, since the
        // gradient keeps bytes.
        EXPECT_EQ(1.0F, back.colorMax.r);
        EXPECT_EQ(0.0F, back.colorMax.g);
        EXPECT_EQ(kNoOwnerMessage, Call(row.view, get.c_str(), nullptr, {&back}).exception);
    }
}

// Up to four bursts, the size naming how many to take; the counts cross as 16 bits without sign.
TEST_F(ParticleModuleBindingsTest, BurstsAreTakenUpToFourAndReadBackAsFarAsTheArrayReaches)
{
    // Burst is nested in ParticleSystem, and the slash separates the outer class from the inner
    // one. The class is needed to create managed arrays of it.
    MonoClass* burstClass = EngineClass("ParticleSystem/Burst");
    ASSERT_NE(nullptr, burstClass);
    // Has to match the managed struct byte for byte: a float and two 16-bit counts, 8 bytes in
    // total. The array elements are written and read through this type, so a different size or
    // order would shift every value.
    struct Burst
    {
        float time;
        uint16_t minCount, maxCount;
    };
    // Builds an array whose entries can be told apart: entry i has time i, minimum 10 + i and
    // maximum 20 + i. Entry 0 has the maximum 65535 instead, which would come back as -1 if the
    // count were treated as signed.
    const auto bursts = [&](size_t n)
    {
        MonoArray* array = scripting_array_new(burstClass, sizeof(Burst), n);
        for (size_t i = 0; i < n; ++i)
            static_cast<Burst*>(scripting_array_element_ptr(array, 0, sizeof(Burst)))[i] =
                Burst{float(i), uint16_t(10 + i), i == 0 ? uint16_t(65535) : uint16_t(20 + i)};
        return array;
    };
    const ParticleSystemEmissionData& data = m_System->GetEmissionModule().data;
    const char* view = "EmissionModule";
    MonoArray* six = bursts(6);
    struct Case
    {
        // size is what the script passes and count is how many bursts should be taken from the
        // array of six.
        int size, count;
    };
    // -1 means the whole array, so six are offered and four taken; 9 is more than the array holds
    // and also ends at four; 2 and 0 are taken as given. The order matters: the first case fills
    // all four slots, and the checks after the loop look for those values.
    for (const Case& c : {Case{-1, 4}, Case{9, 4}, Case{2, 2}, Case{0, 0}})
    {
        SCOPED_TRACE(c.size);
        int size = c.size;
        ASSERT_EQ("", Call(view, "SetBursts", m_Wrapper, {six, &size}).exception);
        EXPECT_EQ(c.count, data.burstCount);
        EXPECT_EQ(c.count, UnboxedResult<int>(Call(view, "GetBurstCount", m_Wrapper)));
    }
    // Slots past the count keep what they had.
    EXPECT_EQ(65535, data.burstMaxCount[0]);
    // The last case set the count to 0, yet slot 3 still has the minimum 10 + 3 = 13 and the time
    // 3 from the first two cases. Lowering the count does not wipe the data.
    EXPECT_EQ(13, data.burstMinCount[3]);
    EXPECT_EQ(3.0F, data.burstTime[3]);
    int three = 3;
    ASSERT_EQ("", Call(view, "SetBursts", m_Wrapper, {six, &three}).exception);
    MonoArray* one = bursts(1);
    // The system has three bursts but the array has room for one, so one is copied and the return
    // value says so.
    EXPECT_EQ(1, UnboxedResult<int>(Call(view, "GetBursts", m_Wrapper, {one})));
    MonoArray* out = bursts(6);
    // Clears the values the helper filled in, so that whatever is non-zero afterwards was written
    // by GetBursts and entry 3 can prove that it stopped after three.
    memset(scripting_array_element_ptr(out, 0, sizeof(Burst)), 0, 6 * sizeof(Burst));
    EXPECT_EQ(3, UnboxedResult<int>(Call(view, "GetBursts", m_Wrapper, {out})));
    const Burst* read = static_cast<const Burst*>(scripting_array_element_ptr(out, 0, sizeof(Burst)));
    EXPECT_EQ(65535, read[0].maxCount);
    EXPECT_EQ(12, read[2].minCount);
    EXPECT_EQ(2.0F, read[2].time);
    EXPECT_EQ(0, read[3].minCount);
    // A script's own view: SetBursts does nothing, without an exception.
    int minus = -1;
    EXPECT_EQ("", Call(view, "SetBursts", nullptr, {six, &minus}).exception);
    EXPECT_EQ(0, UnboxedResult<int>(Call(view, "GetBursts", nullptr, {out})));
    EXPECT_EQ(0, UnboxedResult<int>(Call(view, "GetBurstCount", nullptr)));
    // The call without a system passed all six bursts, and the count of 3 shows that none of them
    // landed in the real one.
    EXPECT_EQ(3, data.burstCount);
}

// Vectors go in and out by address. Unlike the curve and gradient getters, a vector getter without
// a system does not throw but writes zeros, while the box setter still refuses.
TEST_F(ParticleModuleBindingsTest, VectorsPassAsGivenAndReadZeroWithoutASystem)
{
    Vector3f box(1.0F, -2.0F, 3.0F);
    ASSERT_EQ("", Call("ShapeModule", "INTERNAL_CALL_SetBox", m_Wrapper, {&box}).exception);
    EXPECT_EQ(-2.0F, m_System->GetShapeModule().boxY);
    // Starts with values that are neither the box nor zero, so both reads below have to overwrite
    // it to pass.
    Vector3f back(9.0F, 9.0F, 9.0F);
    ASSERT_EQ("", Call("ShapeModule", "INTERNAL_CALL_GetBox", m_Wrapper, {&back}).exception);
    EXPECT_EQ(box, back);
    ASSERT_EQ("", Call("ShapeModule", "INTERNAL_CALL_GetBox", nullptr, {&back}).exception);
    EXPECT_EQ(Vector3f(0.0F, 0.0F, 0.0F), back);
    EXPECT_EQ(kNoOwnerMessage, Call("ShapeModule", "INTERNAL_CALL_SetBox", nullptr, {&box}).exception);

    // The three by-speed modules have the same pair of range calls, so a row holds just the class
    // name and the field.
    const struct
    {
        const char* view;
        Vector2f& (*field)(ParticleSystem&);
    } ranges[] = {
        {"ColorBySpeedModule", [](ParticleSystem& s) -> Vector2f& { return s.GetColorBySpeedModule().range; }},
        {"SizeBySpeedModule", [](ParticleSystem& s) -> Vector2f& { return s.GetSizeBySpeedModule().range; }},
        {"RotationBySpeedModule", [](ParticleSystem& s) -> Vector2f& { return s.GetRotationBySpeedModule().range; }},
    };
    for (const auto& row : ranges)
    {
        SCOPED_TRACE(row.view);
        Vector2f range(10.0F, 2.0F); // minimum above maximum, as given
        ASSERT_EQ("", Call(row.view, "INTERNAL_CALL_SetRange", m_Wrapper, {&range}).exception);
        EXPECT_EQ(range, row.field(*m_System));
        // The start value of 1 differs from the range and from zero, so a getter that wrote
        // nothing would fail both comparisons.
        Vector2f read(1.0F, 1.0F);
        ASSERT_EQ("", Call(row.view, "INTERNAL_CALL_GetRange", m_Wrapper, {&read}).exception);
        EXPECT_EQ(range, read);
        ASSERT_EQ("", Call(row.view, "INTERNAL_CALL_GetRange", nullptr, {&read}).exception);
        EXPECT_EQ(Vector2f(0.0F, 0.0F), read);
    }
}

// Covers the settings that are not plain numbers: an object reference, a set of indexed references
// and a bit mask.
TEST_F(ParticleModuleBindingsTest, ReferencesPlanesAndTheLayerMaskReachTheirFields)
{
    GameObject& wall = CreateGameObject("Wall", "Transform", nullptr);
    Transform* transform = wall.QueryComponent<Transform>();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(transform);
    ASSERT_EQ("", Call("MainModule", "SetCustomSimulationSpace", m_Wrapper, {wrapper}).exception);
    // The comparison is by instance ID, because the state keeps a reference that is resolved
    // through the ID and not a bare pointer.
    EXPECT_EQ(transform->GetInstanceID(), m_System->GetReadOnlyState().moveWithCustomTransform.GetInstanceID());
    EXPECT_EQ(wrapper, Call("MainModule", "GetCustomSimulationSpace", m_Wrapper).value);
    EXPECT_EQ(nullptr, Call("MainModule", "GetCustomSimulationSpace", nullptr).value);
    // A component of another class is no transform.
    ASSERT_EQ("", Call("MainModule", "SetCustomSimulationSpace", m_Wrapper, {m_Wrapper}).exception);
    // The wall was stored just before, so an empty reference shows that the object of the wrong
    // class cleared the setting. The call neither failed nor kept the old transform.
    EXPECT_TRUE(m_System->GetReadOnlyState().moveWithCustomTransform.IsNull());

    struct Case
    {
        // index is what the script passes and slot is where it should end up: 7 goes to the last
        // slot 5, -1 to the first slot 0, and 3 stays where it is.
        int index, slot;
    };
    for (const Case& c : {Case{7, 5}, Case{-1, 0}, Case{3, 3}})
    {
        SCOPED_TRACE(c.index);
        int index = c.index;
        ASSERT_EQ("", Call("CollisionModule", "SetPlane", m_Wrapper, {&index, wrapper}).exception);
        EXPECT_EQ(transform, m_System->GetCollisionModule().planes[c.slot]);
        // The getter gets the original index, not the slot, so this also checks that reading moves
        // it to the same end as writing.
        EXPECT_EQ(wrapper, Call("CollisionModule", "GetPlane", m_Wrapper, {&index}).value);
        // A null transform is a valid argument and empties the slot, which also leaves nothing
        // behind for the next case.
        ASSERT_EQ("", Call("CollisionModule", "SetPlane", m_Wrapper, {&index, nullptr}).exception);
        EXPECT_TRUE(m_System->GetCollisionModule().planes[c.slot].IsNull());
    }
    int zero = 0;
    const std::string missing = Call("CollisionModule", "GetPlane", nullptr, {&zero}).exception;
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
    EXPECT_EQ(std::string::npos, missing.find("module instances")) << missing;
    EXPECT_EQ(6, UnboxedResult<int>(Call("CollisionModule", "GetMaxPlaneCount", nullptr)));
    EXPECT_EQ(0, UnboxedResult<int>(Call("CollisionModule", "GetType", nullptr)));

    // Has the highest and the lowest bit set, so as an int it is negative. Both bits must survive
    // the trip to the unsigned field and back, with no sign handling on the way.
    int mask = int(0x80000001u);
    ASSERT_EQ("", Call("CollisionModule", "SetCollidesWith", m_Wrapper, {&mask}).exception);
    EXPECT_EQ(0x80000001u, m_System->GetCollisionModule().collidesWith.m_Bits);
    EXPECT_EQ(mask, UnboxedResult<int>(Call("CollisionModule", "GetCollidesWith", m_Wrapper)));
    EXPECT_EQ(kNoOwnerMessage, Call("CollisionModule", "SetCollidesWith", nullptr, {&mask}).exception);
    DestroyObjectHighLevel(&wall);
}

// A new mesh source has its triangles prepared again; the same one keeps them.
TEST_F(ParticleModuleBindingsTest, TheShapesMeshIsPreparedAgainOnlyWhenItChanges)
{
    // The mesh is created without a game object, so the test owns it and destroys it at the end.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Three corners and one index triple make exactly one triangle, which is the table size
    // expected after each preparation.
    const Vector3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetSubMeshCount(1);
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
    // Shape type and placement are set natively before the mesh is assigned, so that SetMesh
    // prepares the triangle table under those settings.
    ShapeModule& shape = m_System->GetShapeModule();
    shape.type = kShapeMesh;
    shape.placementMode = kShapeMeshTriangle;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(mesh);
    ASSERT_EQ("", Call("ShapeModule", "SetMesh", m_Wrapper, {wrapper}).exception);
    EXPECT_EQ(mesh, shape.cachedMesh);
    EXPECT_EQ(wrapper, Call("ShapeModule", "GetMesh", m_Wrapper).value);
    ASSERT_EQ(1u, shape.triangles.size());
    shape.triangles.clear(); // a mark: the same mesh again leaves the table alone
    ASSERT_EQ("", Call("ShapeModule", "SetMesh", m_Wrapper, {wrapper}).exception);
    EXPECT_EQ(0u, shape.triangles.size());
    ASSERT_EQ("", Call("ShapeModule", "SetMesh", m_Wrapper, {nullptr}).exception);
    EXPECT_EQ(nullptr, shape.cachedMesh);
    EXPECT_EQ(nullptr, Call("ShapeModule", "GetMesh", m_Wrapper).value);
    ASSERT_EQ("", Call("ShapeModule", "SetMesh", m_Wrapper, {wrapper}).exception);
    // The mesh is the one used before, but the null in between made it a new source again, so the
    // table that was emptied by hand is back with its one triangle.
    EXPECT_EQ(1u, shape.triangles.size());
    EXPECT_EQ(nullptr, Call("ShapeModule", "GetMeshRenderer", nullptr).value);
    // The shape lets go of the mesh before it is destroyed, so cachedMesh is not left pointing at
    // a deleted object.
    ASSERT_EQ("", Call("ShapeModule", "SetMesh", m_Wrapper, {nullptr}).exception);
    DestroyObjectHighLevel(mesh);
}

// Play on awake is one setting of a chain: the topmost system and every system under it.
TEST_F(ParticleModuleBindingsTest, PlayOnAwakeReachesTheWholeChainOfSystems)
{
    // The tree is the fixture's object on top with Child, Sibling and Plain beneath it, and Below
    // under Plain. Plain has no particle system, which is what breaks the chain to Below.
    GameObject& child = CreateGameObject("Child", "Transform", "ParticleSystem", nullptr);
    GameObject& sibling = CreateGameObject("Sibling", "Transform", "ParticleSystem", nullptr);
    GameObject& plain = CreateGameObject("Plain", "Transform", nullptr);
    GameObject& below = CreateGameObject("Below", "Transform", "ParticleSystem", nullptr);
    Transform* top = m_Object->QueryComponent<Transform>();
    child.QueryComponent<Transform>()->SetParent(top);
    sibling.QueryComponent<Transform>()->SetParent(top);
    plain.QueryComponent<Transform>()->SetParent(top);
    below.QueryComponent<Transform>()->SetParent(plain.QueryComponent<Transform>()); // under a non-system
    // All four systems start with true, written straight to their state, so each false found later
    // comes from the single script call.
    for (GameObject* go : {m_Object, &child, &sibling, &below})
        go->QueryComponent<ParticleSystem>()->GetReadOnlyStateForWrite().playOnAwake = true;
    uint8_t no = 0;
    // The call is made on a child and not on the top system. It has to go up to the topmost system
    // first and down from there, otherwise Sibling and the top one would keep true.
    MonoObject* childWrapper = Scripting::ScriptingWrapperFor(child.QueryComponent<ParticleSystem>());
    ASSERT_EQ("", Call("MainModule", "SetPlayOnAwake", childWrapper, {&no}).exception);
    EXPECT_FALSE(m_System->GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(sibling.QueryComponent<ParticleSystem>()->GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(UnboxedResult<bool>(Call("MainModule", "GetPlayOnAwake", childWrapper)));
    // Below has a system, but its parent has none, so the walk down does not get to it and it
    // keeps its old value.
    EXPECT_TRUE(below.QueryComponent<ParticleSystem>()->GetReadOnlyState().playOnAwake);
    EXPECT_EQ(kNoOwnerMessage, Call("MainModule", "SetPlayOnAwake", nullptr, {&no}).exception);
    // Below is destroyed before its parent Plain, so no pointer in this list refers to an object
    // that already went with its parent. The fixture's own object is not in the list.
    for (GameObject* go : {&below, &plain, &sibling, &child})
        DestroyObjectHighLevel(go);
}


TEST_F(ParticleRendererBindingsTest, SettingsAreStoredAsGivenInTheirWidths)
{
    const ParticleSystemRendererData& data = m_Renderer->GetData();
    // 65537 is 0x10001. The field keeps the low 16 bits, so it holds 1, and the getter returns
    // that and not the number given.
    int mode = 65537;
    ASSERT_EQ("", Call("set_renderMode", m_RendererWrapper, {&mode}).exception);
    EXPECT_EQ(1, data.renderMode);
    EXPECT_EQ(1, UnboxedResult<int>(Call("get_renderMode", m_RendererWrapper)));
    int sort = 0x10003;
    ASSERT_EQ("", Call("set_sortMode", m_RendererWrapper, {&sort}).exception);
    EXPECT_EQ(3, data.sortMode);
    // The two modes are signed 16-bit fields: what is read back is the stored value sign-extended.
    for (const char* property : {"renderMode", "sortMode"})
        for (const auto& [given, read] : {std::pair{-1, -1}, std::pair{0x18000, -32768}, std::pair{0x7FFF, 0x7FFF}})
        {
            // Traced in hex: -1 is stored as 0xFFFF and read as -1, 0x18000 loses its upper half
            // and leaves 0x8000, which is -32768, and 0x7FFF is the largest value that comes back
            // unchanged.
            SCOPED_TRACE(std::string(property) + " " + std::to_string(given));
            int value = given;
            ASSERT_EQ("", Call((std::string("set_") + property).c_str(), m_RendererWrapper, {&value}).exception);
            EXPECT_EQ(read, UnboxedResult<int>(Call((std::string("get_") + property).c_str(), m_RendererWrapper)));
        }
    // Alignment takes 7 without any check against a list of known values.
    int alignment = 7;
    ASSERT_EQ("", Call("set_alignment", m_RendererWrapper, {&alignment}).exception);
    EXPECT_EQ(7, UnboxedResult<int>(Call("get_alignment", m_RendererWrapper)));
    const struct
    {
        const char* property;
        float value;
        // Points into the renderer's own data, so after a setter has run the new value is visible
        // here without fetching the data again.
        const float* field;
    } floats[] = {
        {"lengthScale", -3.0F, &data.lengthScale},
        {"velocityScale", 2.0F, &data.velocityScale},
        {"cameraVelocityScale", 0.5F, &data.cameraVelocityScale},
        {"normalDirection", 0.25F, &data.normalDirection},
        {"sortingFudge", 9.0F, &data.sortingFudge},
        {"minParticleSize", 2.0F, &data.minParticleSize},
        {"maxParticleSize", -1.0F, &data.maxParticleSize},
    };
    for (const auto& row : floats)
    {
        SCOPED_TRACE(row.property);
        float value = row.value;
        ASSERT_EQ("", Call((std::string("set_") + row.property).c_str(), m_RendererWrapper, {&value}).exception);
        EXPECT_EQ(row.value, *row.field);
        EXPECT_EQ(row.value,
                  UnboxedResult<float>(Call((std::string("get_") + row.property).c_str(), m_RendererWrapper)));
    }
    Vector3f pivot(1.0F, 2.0F, -3.0F), back;
    ASSERT_EQ("", Call("INTERNAL_set_pivot", m_RendererWrapper, {&pivot}).exception);
    ASSERT_EQ("", Call("INTERNAL_get_pivot", m_RendererWrapper, {&back}).exception);
    EXPECT_EQ(pivot, back);
    // Bit 0 (positions) is never changed here.
    struct Case
    {
        // Enabling adds the flags to the mask and disabling removes them, in both cases without
        // bit 0. 27 with flag 1 disabled stays 27; 1 with 6 enabled gives 7; 7 with 3 disabled
        // loses just bit 1 and gives 5.
        int mask, flags;
        bool enabled;
        int result;
    };
    for (const Case& c : {Case{27, 1, false, 27}, Case{1, 6, true, 7}, Case{7, 3, false, 5}})
    {
        m_Renderer->GetDataForWrite().vertexStreamMask = c.mask;
        // Reset for each case, because using the call at all should switch custom streams on, even
        // when the mask does not change as in the first case.
        m_Renderer->GetDataForWrite().useCustomVertexStreams = false;
        int flags = c.flags;
        uint8_t enabled = c.enabled;
        ASSERT_EQ("", Call("Internal_SetVertexStreams", m_RendererWrapper, {&flags, &enabled}).exception);
        EXPECT_EQ(c.result, data.vertexStreamMask) << c.mask << " " << c.flags;
        EXPECT_TRUE(data.useCustomVertexStreams);
    }
    // The getter returns the part of the probe that is enabled. The last case left the mask at 5,
    // and the probe covers its low 14 bits, so 5 comes back.
    int probe = 0x3FFF;
    EXPECT_EQ(5, UnboxedResult<int>(Call("Internal_GetEnabledVertexStreams", m_RendererWrapper, {&probe})));
    // A renderer that is gone is a missing object.
    GameObject& other = CreateGameObject("Other", "Transform", "ParticleSystem", nullptr);
    // The wrapper is fetched while the renderer still exists. After the object is destroyed the
    // managed side remains, but it has no native renderer behind it.
    MonoObject* gone = Scripting::ScriptingWrapperFor(other.QueryComponent<ParticleSystemRenderer>());
    DestroyObjectHighLevel(&other);
    const std::string missing = Call("get_lengthScale", gone).exception;
    EXPECT_EQ(0u, missing.find("NullReferenceException")) << missing;
}

TEST_F(ParticleRendererBindingsTest, MeshSlotsAndTheTrailMaterial)
{
    Mesh* a = MakeMesh();
    Mesh* b = MakeMesh();
    Mesh* c = MakeMesh();
    struct Case
    {
        // meshes and size are what the script passes, and slots is the full content expected
        // afterwards for all four slots, with null for an empty one.
        std::vector<Mesh*> meshes;
        int size;
        std::vector<Mesh*> slots;
    };
    // -1 takes the whole array and 1 just its first entry; six meshes are cut to the four slots; a
    // null inside the array keeps its position. Slots that a call does not fill are emptied, as
    // the second case shows after the first.
    const Case cases[] = {
        {{a, b, c}, -1, {a, b, c, nullptr}},
        {{a, b, c}, 1, {a, nullptr, nullptr, nullptr}},
        {{a, b, c, a, b, c}, -1, {a, b, c, a}},
        {{c, nullptr, b}, 3, {c, nullptr, b, nullptr}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.size);
        int size = k.size;
        ASSERT_EQ("", Call("SetMeshes", m_RendererWrapper, {MeshArray(k.meshes), &size}).exception);
        // All four slots are compared by instance ID, with 0 for an empty one, so leftovers from
        // the previous case would be found.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(k.slots[size_t(i)] != nullptr ? k.slots[size_t(i)]->GetInstanceID() : 0,
                      m_Renderer->GetMesh(i).GetInstanceID())
                << i;
    }
    // [c, none, b]: two meshes, the first two slots read (the empty one as null).
    EXPECT_EQ(2, UnboxedResult<int>(Call("Internal_GetMeshCount", m_RendererWrapper)));
    // Filled with a known mesh, so that the entry after the last one written can be seen to keep
    // it.
    MonoArray* out = MeshArray({a, a, a});
    // The count is of filled slots, but the reading goes by position: with a count of 2 the slots
    // 0 and 1 are read, giving c and null, and b in slot 2 is not returned.
    EXPECT_EQ(2, UnboxedResult<int>(Call("GetMeshes", m_RendererWrapper, {out})));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(c), Scripting::GetScriptingArrayObjectElementNoRefImpl(out, 0));
    EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(out, 1));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(a), Scripting::GetScriptingArrayObjectElementNoRefImpl(out, 2));
    // The single mesh setter refreshes the cache.
    ASSERT_EQ("", Call("set_mesh", m_RendererWrapper, {Scripting::ScriptingWrapperFor(b)}).exception);
    // The cached pointer is checked and not just the stored reference, since the two are separate.
    EXPECT_EQ(b, m_Renderer->GetCachedMesh(0));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(b), Call("get_mesh", m_RendererWrapper).value);

    // The trail material is the second entry of the material list. With one material there is no
    // such entry, so the getter returns null.
    m_Renderer->SetMaterialCount(1);
    EXPECT_EQ(nullptr, Call("get_trailMaterial", m_RendererWrapper).value);
    Material* trail =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_EQ("", Call("set_trailMaterial", m_RendererWrapper, {Scripting::ScriptingWrapperFor(trail)}).exception);
    // Setting the trail material made room for it: the list grew from one entry to two and the new
    // material is at index 1.
    EXPECT_EQ(2, m_Renderer->GetMaterialCount());
    EXPECT_EQ(trail->GetInstanceID(), m_Renderer->GetMaterial(1));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(trail), Call("get_trailMaterial", m_RendererWrapper).value);
    DestroyObjectHighLevel(trail);
}

// The main module's settings of the read-only state and the particle budget were written while the
// frame's update jobs, which read them, were still running.
TEST_F(ParticleModuleBindingsTest, MainSettingsWaitForTheRunningJobsBeforeTheyAreWritten)
{
    // A job system and a playing clock for this test only, the clock going first.
    struct Frames
    {
        // A job system is created only if none is running yet, and ownJobs remembers that, so the
        // destructor does not tear down one that belongs to somebody else.
        Frames() : ownJobs(!JobQueueCreated())
        {
            if (ownJobs)
                CreateJobSystem();
            clock = std::make_unique<ScopedParticleTime>();
        }
        ~Frames()
        {
            // The clock is released by hand because members are destroyed after the destructor's
            // body. Without this line it would still exist while the job system is being taken
            // down.
            clock.reset();
            if (ownJobs)
                DestroyJobSystem();
        }
        bool ownJobs;
        std::unique_ptr<ScopedParticleTime> clock;
    } frames;
    // The system has to be playing for the frame update to start jobs for it, which the loop below
    // requires.
    m_System->Play();
    float two = 2.0F;
    uint8_t yes = 1;
    int one = 1;
    MonoMinMaxCurve delay{kMMCScalar, 1.0F, nullptr, nullptr, 0.0F, 0.5F};
    // Each value is the address of a local with the type that setter expects. The custom
    // simulation space takes an object reference, so its null is the argument itself and means no
    // transform.
    const struct
    {
        const char* setter;
        void* value;
    } rows[] = {
        {"SetDuration", &two},
        {"SetLoop", &yes},
        {"SetPrewarm", &yes},
        {"SetStartDelay", &delay},
        {"SetStartDelayMultiplier", &two},
        {"SetSimulationSpace", &one},
        {"SetCustomSimulationSpace", nullptr},
        {"SetSimulationSpeed", &two},
        {"SetScalingMode", &one},
        {"SetPlayOnAwake", &yes},
        {"SetMaxParticles", &one},
        {"SetStartLifetime", &delay},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.setter);
        // Every row starts a frame of its own, because the setter of the previous row has already
        // waited for that frame's jobs. Time is moved forward first so that the update has a step
        // to simulate.
        TimeManager::SetFrameStep(0.1F);
        frames.clock->Time().Update();
        ParticleSystem::BeginUpdateAll();
        ASSERT_NE(nullptr, gParticleSystemManager);
        // Checks the starting condition: if no jobs were running here, the check after the call
        // would pass without the setter having waited.
        EXPECT_TRUE(gParticleSystemManager->jobsInFlight);
        EXPECT_EQ("", Call("MainModule", row.setter, m_Wrapper, {row.value}).exception);
        // The flag is read between the setter and EndUpdateAll, so it is the setter that must have
        // finished the jobs and not the end of the frame.
        EXPECT_FALSE(gParticleSystemManager->jobsInFlight);
        ParticleSystem::EndUpdateAll();
    }
    // The particles are removed and the system stopped while the job system and the clock still
    // exist, since frames is destroyed when the test returns.
    m_System->Stop(kStopEmittingAndClear);
}
