// The animation module's table of managed classes: made on first use from the engine assembly, a
// missing required class logged, and refilled on each load of the script assemblies.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class AnimationScriptingClassesTest : public ObjectApiScriptTest
{
};

TEST_F(AnimationScriptingClassesTest, TheTableHoldsEveryRequiredClassOfTheEngineAssemblyAndLogsNothing)
{
    LogCapture log;
    CleanupAnimationScriptingClasses();
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    for (MonoClass* found :
         {classes.animationEvent, classes.animator, classes.animatorClipInfo, classes.animatorStateInfo,
          classes.animatorTransitionInfo, classes.animatorControllerPlayable, classes.humanBone, classes.skeletonBone,
          classes.customAnimationPlayable})
        EXPECT_NE(nullptr, found);
    EXPECT_NE(nullptr, classes.animationMixerPlayable);
    // A required class the assembly lacked would be logged at every start of the player.
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// Fault: the table's fill, which the runtime calls on each assembly load, handed itself over again
// each time, so every load doubled the callbacks until the runtime's list was full.
TEST_F(AnimationScriptingClassesTest, EachLoadOfTheAssembliesRefillsTheTableWithoutRegisteringAgain)
{
    LogCapture log;
    GetAnimationScriptingClasses();
    CommonScriptingClasses record;
    for (int load = 0; load < 70; ++load)
    {
        ClearCommonScriptingClasses(record);
        ASSERT_EQ(nullptr, GetAnimationScriptingClassesPtr()) << "unloading frees the table";
        FillCommonScriptingClasses(record);
        ASSERT_NE(nullptr, GetAnimationScriptingClassesPtr()) << "loading makes it anew";
        EXPECT_NE(nullptr, GetAnimationScriptingClassesPtr()->animatorStateInfo);
    }
    EXPECT_EQ(std::string::npos, log.Text().find("Callback registration failed")) << log.Text();
}
// A parameter record crosses to scripts and back: the name by its bytes (not its characters), type
// and defaults as they are; a managed record without a name comes back with an empty one and the
// record's controller untouched.
TEST_F(AnimationScriptingClassesTest, AParameterRecordConvertsToItsManagedFieldsAndBack)
{
    AnimatorControllerParameter record;
    record.m_Name = "Gr\xC3\xBC\xC3\x9F";
    record.m_Type = AnimatorControllerParameterTypeInt;
    record.m_DefaultFloat = 0.5f;
    record.m_DefaultInt = -7;
    record.m_DefaultBool = true;
    MonoAnimatorControllerParameter mono;
    AnimatorControllerParameterToMono(record, mono);
    ASSERT_NE(nullptr, mono.m_Name);
    EXPECT_EQ(4, MonoStringLength(mono.m_Name)) << "four characters of six bytes";
    EXPECT_EQ(AnimatorControllerParameterTypeInt, mono.m_Type);
    AnimatorControllerParameter back;
    AnimatorControllerParameterToCpp(mono, back);
    EXPECT_EQ(record.m_Name, back.m_Name);
    EXPECT_EQ(0.5f, back.m_DefaultFloat);
    EXPECT_EQ(-7, back.m_DefaultInt);
    EXPECT_TRUE(back.m_DefaultBool);

    mono.m_Name = nullptr;
    back.m_Controller = PPtr<AnimatorController>(12345);
    AnimatorControllerParameterToCpp(mono, back);
    EXPECT_EQ("", std::string(back.m_Name.c_str()));
    EXPECT_EQ(12345, back.m_Controller.GetInstanceID());
}

// Fault: the clip information arrays scripts read kept the identifier of a clip that was gone.
TEST_F(AnimationScriptingClassesTest, AClipInformationArrayNamesNoClipThatIsGone)
{
    AnimatorClipInfo gone;
    gone.m_ClipInstanceID = 987654; // nothing has it
    gone.m_Weight = 0.75f;
    AnimatorClipInfo none;
    none.m_Weight = 0.25f;
    MonoArray* array = ClipInfoArray({gone, none});
    ASSERT_NE(nullptr, array);
    const auto* items = reinterpret_cast<const MonoAnimatorClipInfo*>(
        scripting_array_element_ptr(array, 0, sizeof(MonoAnimatorClipInfo)));
    EXPECT_EQ(0, items[0].m_ClipInstanceID);
    EXPECT_EQ(0.75f, items[0].m_Weight);
    EXPECT_EQ(0, items[1].m_ClipInstanceID);
    EXPECT_EQ(0.25f, items[1].m_Weight);
}
} // namespace
