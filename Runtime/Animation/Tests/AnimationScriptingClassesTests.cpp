// The animation module's table of managed classes: made on first use from the engine assembly, a
// missing required class logged, and refilled on each load of the script assemblies.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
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
    for (MonoClass* found : {classes.animationEvent, classes.animator, classes.animatorClipInfo,
                             classes.animatorStateInfo, classes.animatorTransitionInfo, classes.animatorControllerPlayable,
                             classes.humanBone, classes.skeletonBone, classes.customAnimationPlayable})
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
} // namespace
