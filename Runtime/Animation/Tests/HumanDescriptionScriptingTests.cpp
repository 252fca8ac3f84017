// Human descriptions cross between scripts and the engine: the managed structs read where a script
// made them (null arrays, limit flags, a shorter list replacing a longer one, the builder's fields
// left alone) and written into a managed description a script reads back; and which behaviour
// references are unusable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/HumanDescriptionScripting.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
// Moves human descriptions between a boxed managed struct and the native one through
// HumanDescriptionFromMono and HumanDescriptionToMono. The boxes come from fixture script methods,
// and the native side starts out filled, so a value left over from before the read shows up as a
// failure. The round trip ends in a script method that prints what it sees, which checks the
// managed layout along with the values. The last test needs no description: it puts behaviours on
// a game object and asks the predicate about them before and after that object is destroyed.
class HumanDescriptionScriptingTest : public ObjectApiScriptTest
{
protected:
    // The scenario string names the fixture method to call. If the script throws, the expectation
    // fails but the method still returns, so callers assert on the box before they unbox it.
    MonoObject* Made(const char* scenario)
    {
        ScriptingInvocation invocation(FixtureClass("HumanDescriptionScenario"), scenario);
        MonoObject* exception = nullptr;
        MonoObject* boxed = invocation.Invoke<MonoObject*>(&exception);
        EXPECT_EQ(nullptr, exception);
        return boxed;
    }
    // The reference points into the boxed object and is no copy: what HumanDescriptionToMono
    // writes through it is what a script later reads from the same box.
    static MonoHumanDescription& Unboxed(MonoObject* boxed)
    {
        return *static_cast<MonoHumanDescription*>(scripting_object_unbox(boxed));
    }
    // A description the builder has filled: five skeleton entries, a root-motion name, its flags.
    static HumanDescription Filled()
    {
        HumanDescription d;
        // Five differs from both sizes the scripts supply, none and three, so a list that was
        // merely appended to or left alone is caught.
        d.m_Skeleton.resize(5);
        d.m_Human.resize(5);
        d.m_RootMotionBoneName = "Root";
        d.m_RootMotionBoneRotation = Quaternionf(0.0f, 1.0f, 0.0f, 0.0f);
        d.m_SkeletonHasParents = true;
        return d;
    }
};

TEST_F(HumanDescriptionScriptingTest, NullArraysGiveEmptyListsAndTheFloatsCrossInOrder)
{
    MonoObject* boxed = Made("WithoutArrays");
    ASSERT_NE(nullptr, boxed);
    HumanDescription d = Filled();
    HumanDescriptionFromMono(Unboxed(boxed), d);
    EXPECT_TRUE(d.m_Skeleton.empty());
    EXPECT_TRUE(d.m_Human.empty());
    const float floats[] = {d.m_ArmTwist,   d.m_ForeArmTwist, d.m_UpperLegTwist, d.m_LegTwist,
                            d.m_ArmStretch, d.m_LegStretch,   d.m_FeetSpacing};
    // The script's floats run 0.1 to 0.7 in this order, so two swapped fields fail: m_LegTwist
    // sits at index 3 and must read 0.4.
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(0.1f * float(i + 1), floats[i]) << i;
    EXPECT_TRUE(d.m_HasTranslationDoF);
    EXPECT_EQ("Root", std::string(d.m_RootMotionBoneName.c_str())) << "not the script's to change";
    EXPECT_EQ(1.0f, d.m_RootMotionBoneRotation.y);
    EXPECT_TRUE(d.m_SkeletonHasParents);
}

TEST_F(HumanDescriptionScriptingTest, ThreeElementsReplaceFiveAndTheLimitFlagIsInverted)
{
    MonoObject* boxed = Made("Three");
    ASSERT_NE(nullptr, boxed);
    HumanDescription d = Filled();
    HumanDescriptionFromMono(Unboxed(boxed), d);
    ASSERT_EQ(3u, d.m_Skeleton.size());
    ASSERT_EQ(3u, d.m_Human.size());
    const char* names[] = {"Root", "Hips", "Spine"};
    // A flag of exactly 1 means default limits. Spine's 2 counts as custom just as 0 does, so a
    // plain non-zero test would get it wrong.
    const bool custom[] = {false, true, true}; // flags 1, 0, 2
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], std::string(d.m_Skeleton[i].m_Name.c_str()));
        EXPECT_EQ("", std::string(d.m_Skeleton[i].m_ParentName.c_str())) << "a null string";
        EXPECT_EQ(float(i), d.m_Skeleton[i].m_Position.y);
        EXPECT_EQ(2.0f, d.m_Skeleton[i].m_Scale.z);
        EXPECT_EQ(1.0f, d.m_Skeleton[i].m_Rotation.w);
        EXPECT_EQ(names[i], std::string(d.m_Human[i].m_BoneName.c_str()));
        EXPECT_EQ("H" + std::string(names[i]), std::string(d.m_Human[i].m_HumanName.c_str()));
        EXPECT_EQ(custom[i], d.m_Human[i].m_Limit.m_Modified);
        EXPECT_EQ(float(i) + 0.5f, d.m_Human[i].m_Limit.m_AxisLength);
        EXPECT_EQ(-(float(i) + 0.5f), d.m_Human[i].m_Limit.m_Min.x);
    }

    // Back to a managed description (over one with other floats): the flag goes back as 1 or 0
    // and every field reads as the engine holds it.
    MonoObject* written = scripting_value_box(EngineClass("HumanDescription"), &Unboxed(Made("WithoutArrays")));
    ASSERT_NE(nullptr, written);
    // The target box starts with the floats 0.1 to 0.7 and a true translation flag, so the zeros
    // and the False expected below prove those fields were overwritten.
    HumanDescriptionToMono(d, Unboxed(written));
    ScriptingInvocation read(FixtureClass("HumanDescriptionScenario"), "Read");
    read.AddObject(written);
    MonoObject* exception = nullptr;
    MonoString* seen = read.Invoke<MonoString*>(&exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ("floats 0 0 0 0 0 0 0 False;"
              "bone Root 0 2 1;bone Hips 1 2 1;bone Spine 2 2 1;"
              "human Root HRoot default True 0.5;human Hips HHips default False 1.5;"
              "human Spine HSpine default False 2.5;",
              MonoStringToCpp(seen));
    ASSERT_NE(nullptr, Unboxed(written).human);
    // The stride is the native struct's size, so it has to equal the managed element size for
    // index 1 to land on Hips.
    const auto* hips = static_cast<const MonoHumanBone*>(
        scripting_array_element_ptr(Unboxed(written).human, 1, int(sizeof(MonoHumanBone))));
    EXPECT_EQ(0, hips->limit.useDefaultLimits);
}

TEST_F(HumanDescriptionScriptingTest, ABehaviourIsUnusableWhenEmptyGoneOrWithoutItsScript)
{
    GameObject& go = CreateGameObject("Behaviours", "Transform", nullptr);
    std::vector<MonoScript*> assets;
    MonoBehaviour& scripted = AddFixtureScript(go, "AnimationEventScript", assets);
    MonoBehaviour& bare = AddFixtureScript(go, nullptr, assets);
    const HasInvalidBehaviourPredicate invalid;
    EXPECT_FALSE(invalid(PPtr<MonoBehaviour>(&scripted)));
    EXPECT_TRUE(invalid(PPtr<MonoBehaviour>(&bare)));
    EXPECT_TRUE(invalid(PPtr<MonoBehaviour>()));
    // The reference is taken while the behaviour still exists, because `bare` dangles once its
    // game object has been destroyed.
    const PPtr<MonoBehaviour> gone(&bare);
    DestroyObjectHighLevel(&go);
    EXPECT_TRUE(invalid(gone));
    for (MonoScript* asset : assets)
        DestroySingleObject(asset);
}
} // namespace
