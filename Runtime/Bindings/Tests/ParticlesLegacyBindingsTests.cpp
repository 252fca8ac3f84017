// Scripts set and read every setting of the legacy emitter, animator and renderer: sizes, energies
// and rates held at 0 or more, the three emits, particle arrays in and out, colour animation and
// texture tiles; destroyed receivers raise, the array setters checking their array first. The
// module registers its 75 calls in its table's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/ParticlesLegacyScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// The emitter's 39 calls in registration order, without their class prefix. The order matters
// because the table test compares position by position, so a call added to the module has to be
// added at the same place here.
const char* const kEmitterCalls[] = {"get_emit",
                                     "set_emit",
                                     "get_minSize",
                                     "set_minSize",
                                     "get_maxSize",
                                     "set_maxSize",
                                     "get_minEnergy",
                                     "set_minEnergy",
                                     "get_maxEnergy",
                                     "set_maxEnergy",
                                     "get_minEmission",
                                     "set_minEmission",
                                     "get_maxEmission",
                                     "set_maxEmission",
                                     "get_emitterVelocityScale",
                                     "set_emitterVelocityScale",
                                     "INTERNAL_get_worldVelocity",
                                     "INTERNAL_set_worldVelocity",
                                     "INTERNAL_get_localVelocity",
                                     "INTERNAL_set_localVelocity",
                                     "INTERNAL_get_rndVelocity",
                                     "INTERNAL_set_rndVelocity",
                                     "get_useWorldSpace",
                                     "set_useWorldSpace",
                                     "get_rndRotation",
                                     "set_rndRotation",
                                     "get_angularVelocity",
                                     "set_angularVelocity",
                                     "get_rndAngularVelocity",
                                     "set_rndAngularVelocity",
                                     "get_particles",
                                     "set_particles",
                                     "get_particleCount",
                                     "INTERNAL_CALL_ClearParticles",
                                     "Emit2",
                                     "Emit3",
                                     "Simulate",
                                     "get_enabled",
                                     "set_enabled"};
// The animator's 18 calls, which follow the emitter's in the registration.
const char* const kAnimatorCalls[] = {"get_doesAnimateColor",
                                      "set_doesAnimateColor",
                                      "INTERNAL_get_worldRotationAxis",
                                      "INTERNAL_set_worldRotationAxis",
                                      "INTERNAL_get_localRotationAxis",
                                      "INTERNAL_set_localRotationAxis",
                                      "get_sizeGrow",
                                      "set_sizeGrow",
                                      "INTERNAL_get_rndForce",
                                      "INTERNAL_set_rndForce",
                                      "INTERNAL_get_force",
                                      "INTERNAL_set_force",
                                      "get_damping",
                                      "set_damping",
                                      "get_autodestruct",
                                      "set_autodestruct",
                                      "get_colorAnimation",
                                      "set_colorAnimation"};
// The renderer's 18 calls, the last group: 39 + 18 + 18 gives the 75 that the test asserts.
const char* const kRendererCalls[] = {"get_particleRenderMode",
                                      "set_particleRenderMode",
                                      "get_lengthScale",
                                      "set_lengthScale",
                                      "get_velocityScale",
                                      "set_velocityScale",
                                      "get_cameraVelocityScale",
                                      "set_cameraVelocityScale",
                                      "get_maxParticleSize",
                                      "set_maxParticleSize",
                                      "get_uvAnimationXTile",
                                      "set_uvAnimationXTile",
                                      "get_uvAnimationYTile",
                                      "set_uvAnimationYTile",
                                      "get_uvAnimationCycles",
                                      "set_uvAnimationCycles",
                                      "get_uvTiles",
                                      "set_uvTiles"};

TEST(ParticlesLegacyCallTable, SeventyFiveCallsInTheModuleOrder)
{
    // The full names are built as class, two colons and call name, with the three lists joined in
    // the order in which the module registers them.
    std::vector<std::string> expected;
    for (const char* name : kEmitterCalls)
        expected.push_back(std::string("TavloEngine.ParticleEmitter::") + name);
    for (const char* name : kAnimatorCalls)
        expected.push_back(std::string("TavloEngine.ParticleAnimator::") + name);
    for (const char* name : kRendererCalls)
        expected.push_back(std::string("TavloEngine.ParticleRenderer::") + name);
    // Checks the lists themselves first, so an entry lost from them is not mistaken for a change
    // in the module.
    ASSERT_EQ(expected.size(), 75u);

    std::vector<CapturedInternalCall> calls;
    // The registrations are collected in this local vector. The capture is set back to null right
    // after the export, before the vector goes out of scope, so that no later registration writes
    // to it.
    SetInternalCallCapture(&calls);
    ExportParticlesLegacyBindings();
    SetInternalCallCapture(nullptr);
    // A fatal assertion, because the loop runs over calls and uses the same index into expected.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].name, expected[i]) << i;
        EXPECT_NE(calls[i].function, nullptr) << calls[i].name;
    }
}

// Loads the player scripts assembly and builds one game object with the three legacy components.
// Run passes that object to a named script scenario, and Get reaches its native components
// afterwards, so a test can check both what the script read and what the engine holds.
class ParticlesLegacyScriptTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        ObjectApiScriptTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it uses a runtime that did not start.
        if (HasFatalFailure())
            return;
        // The runtime's functions are found by name and cast to the type written here, so that
        // type has to match the function's real signature and nothing checks it.
        auto open = RuntimeEntry<MonoAssembly* (*)(MonoDomain*, const char*)>("mono_domain_assembly_open");
        auto image = RuntimeEntry<MonoImage* (*)(MonoAssembly*)>("mono_assembly_get_image");
        MonoAssembly* scripts = open(scripting_domain_get(), GetPlayerScriptsFixtureAssemblyPath().c_str());
        ASSERT_NE(scripts, nullptr);
        m_ScriptsImage = image(scripts);
        GetMonoManager().AddAssemblyImage(m_ScriptsImage);
        // The component names form a variable argument list that ends at the null pointer. Leaving
        // it out would make the call read past the arguments.
        m_GameObject = &CreateGameObject("Legacy", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator",
                                         "ParticleRenderer", nullptr);
        // A time manager is made only if the context has none. m_Time stays null when one was
        // already there, and TearDown uses that to tell whether it has anything to put back.
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        if (m_SavedTime == nullptr)
        {
            m_Time = Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            m_Time->Reset();
            SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        }
    }
    // The game object goes first, while a time manager is still in the context. The null tests
    // cover a SetUp that returned early, before it had made either object.
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        if (m_Time != nullptr)
        {
            // The context gets its former pointer back before the manager is destroyed, so it does
            // not hold a dead object in between.
            SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Time);
        }
    }
    // Calls a static scenario method with the game object's wrapper as its one argument and
    // returns the text it builds. A missing class, an exception or a null result ends in a failed
    // check or an empty string, which then fails the caller's comparison too.
    std::string Run(const char* scenario)
    {
        MonoClass* klass = scripting_class_from_name(m_ScriptsImage, "PlayerScripts", "LegacyParticleCallsScenario");
        // An EXPECT followed by a plain return, because the fatal ASSERT macros can be used only
        // in functions that return void.
        EXPECT_NE(klass, nullptr);
        if (klass == nullptr)
            return std::string();
        ScriptingInvocation invocation(klass, scenario);
        invocation.AddObject(Scripting::ScriptingWrapperFor(m_GameObject));
        MonoObject* exception = nullptr;
        MonoString* result = invocation.Invoke<MonoString*>(&exception);
        EXPECT_EQ(nullptr, exception) << scenario;
        return result != nullptr ? MonoStringToCpp(result) : std::string();
    }
    template<class T>
    T& Get()
    {
        // The query result is dereferenced without a test, so T has to be a component that SetUp
        // put on the object, or a base of one: ParticleEmitter finds the ellipsoid emitter.
        return *m_GameObject->QueryComponent<T>();
    }

    MonoImage* m_ScriptsImage = nullptr;
    GameObject* m_GameObject = nullptr;
    // Set only when SetUp made the time manager itself, and then destroyed in TearDown.
    Object* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};

TEST_F(ParticlesLegacyScriptTest, EmitterSettingsEmitsAndParticleArrays)
{
    // The zeros among the floats are settings held at their lower limit, while -1 and -7 in the
    // same group are settings that keep a negative value. The count stays at 4 after the emit with
    // a negative number. A null particle array leaves 0 particles and raises nothing, unlike the
    // null arrays of the animator and renderer.
    EXPECT_EQ("emit False;"
              "floats 0 2.5 0 4 0 6 -1 -7 0;"
              "vectors 1,2,3 -1,0,1 0,9,0;"
              "flags False True;"
              "emit3 1 1,2,3 0.5 2 255 128 0 255 rot 90;"
              "emit2 4;"
              "emit2 negative 4;"
              "written 1 5,5,5;"
              "null 0;"
              "cleared 0;"
              "simulated 0;"
              "enabled False",
              Run("EmitterCalls"));
    // Asks the native component, so the scenario's last step is shown to have reached the engine
    // and not just a value read back by the script.
    EXPECT_FALSE(Get<ParticleEmitter>().GetEnabled());
}

TEST_F(ParticlesLegacyScriptTest, AnimatorSettingsAndColourAnimation)
{
    // An array of four colours and a null array both raise, with different exceptions. The final
    // "kept 1" is read after those two refusals, so they left the stored colours in place.
    EXPECT_EQ("values False -0.5 0.25 0,1,0 1,0,0 2,2,2 0,-9,0;"
              "autodestruct True False;"
              "colours 5 1 1 0;"
              "four TavloEngine.TavloException ' Array needs to contain exactly 5 Colors for colorAnimation.';"
              "null System.NullReferenceException '(null)';"
              "kept 1",
              Run("AnimatorCalls"));
    // The third of the five colours is opaque blue once it is held as bytes: a script colour
    // component of 1 is stored as 255.
    EXPECT_EQ(Get<ParticleAnimator>().m_ColorAnimation[2], ColorRGBA32(0, 0, 255, 255));
}

TEST_F(ParticlesLegacyScriptTest, RendererSettingsTilesAndCustomFrames)
{
    // After a null tile array raises, the count still reads 3, so the custom tiles survive the
    // refusal. An empty array is accepted and brings the count to 0.
    EXPECT_EQ("mode 9;"
              "scales 3 -1 0.5 -2;"
              "tiles 0 clamped 1 1 0 grid 4 0.5 0 1.5;"
              "custom 3 0.125;"
              "null System.NullReferenceException '(null)' 3;"
              "empty 0",
              Run("RendererCalls"));
    // The mode is stored as the number it was given, with no clamping on the way to the native
    // renderer.
    EXPECT_EQ(Get<ParticleRenderer>().GetRenderMode(), 9);
}

// A colour array of the wrong length given to a destroyed animator must raise the length message,
// not the receiver's: the array is checked before the receiver is looked at.
TEST_F(ParticlesLegacyScriptTest, DestroyedReceiversRaiseAndArraysAreCheckedFirst)
{
    // The message is empty here, while the null arrays in the tests above give '(null)'. That
    // difference tells a destroyed receiver from a null argument.
    const std::string nullReference = "System.NullReferenceException ''";
    // Of the animator's three results, the middle one is the length message and its neighbours are
    // the receiver's. A setter that looked at the receiver first would give three equal texts.
    EXPECT_EQ("emitter " + nullReference + " " + nullReference + " " + nullReference + ";" + "animator " +
                  nullReference +
                  " TavloEngine.TavloException ' Array needs to contain exactly 5 Colors for "
                  "colorAnimation.' " +
                  nullReference + ";" + "renderer " + nullReference + " " + nullReference,
              Run("DestroyedReceivers"));
}
} // namespace
