// Animators on real frames of the player loop: a controller's clip moves the transform its curve
// names by the clip's time, leaves the others as they were, evaluates alike on 1, 2 and 8 workers,
// and the stored form reads back with its settings (an old one's physics flag as update mode 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <zlib.h>

#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Playables/PlayableAllocator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestBindings.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformHierarchy.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace va = velkran::animation;
namespace sm = velkran::statemachine;

namespace AnimatorTests
{
constexpr double kStep = 1.0 / 30.0;

const Vector3f kArmFrom(0.0f, 1.0f, 0.0f);
const Vector3f kArmTo(3.0f, 2.0f, -1.0f);

class AnimatorFrameTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The change notices between clips, controllers and Animators (the graphics start does this).
        MessageHandler::Get().ResolveCallbacks();
        m_Clock.Install(kStep);
        MakeClip();
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        if (m_Controller != nullptr)
            DestroySingleObject(m_Controller);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate); // deletes the graphs left
        m_Clock.Remove();
        RuntimeStartupTest::TearDown();
    }

    // Over one second: the arm's position from kArmFrom to kArmTo (dense, two frames), and the
    // hand's held at where it stands already (constant, so left out of the layout).
    void MakeClip()
    {
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Clip->SetName("Move");
        va::ClipDraft clip;
        clip.m_DenseClip.m_FrameCount = 2;
        clip.m_DenseClip.m_CurveCount = 3;
        clip.m_DenseClip.m_SampleRate = 1.0f;
        clip.m_DenseClip.m_SampleArray = {kArmFrom.x, kArmFrom.y, kArmFrom.z, kArmTo.x, kArmTo.y, kArmTo.z};
        clip.m_ConstantClip.data = {0.0f, 0.5f, 0.0f};
        auto muscle = va::MuscleClipBlob();
        muscle.SetClip(clip);
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        AnimationClip::ClipBindingConstant bindings;
        bindings.genericBindings = {TransformBinding(PathHash("Arm"), kBindPosition),
                                    TransformBinding(PathHash("Arm/Hand"), kBindPosition)};
        m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);
    }

    AnimatorController& Controller()
    {
        if (m_Controller == nullptr)
        {
            m_Controller = static_cast<AnimatorController*>(
                Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Controller->SetAnimationClips({m_Clip});
        }
        return *m_Controller;
    }

    struct Rig
    {
        Transform* root;
        Transform* arm;
        Transform* hand;
        Animator* animator;
    };
    Rig NewRig()
    {
        GameObject& root = CreateGameObject("Root", "Transform", nullptr);
        Rig rig{root.QueryComponent<Transform>(), nullptr, nullptr, nullptr};
        rig.arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
        rig.hand = CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>();
        rig.arm->SetParent(rig.root);
        rig.hand->SetParent(rig.arm);
        rig.root->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
        rig.arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
        rig.hand->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        rig.animator = static_cast<Animator*>(AddComponent(root, "Animator"));
        rig.animator->SetRuntimeAnimatorController(&Controller());
        m_Roots.push_back(&root);
        return rig;
    }

    // The test controller (Idle, Open on the trigger "Open") over two clips that hold the root at
    // (1, 0, 0) and (0, 2, 0); the caller destroys them.
    std::vector<AnimationClip*> HoldingTestController()
    {
        std::vector<AnimationClip*> clips;
        for (const Vector3f& at : {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f)})
        {
            clips.push_back(static_cast<AnimationClip*>(
                Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
            FillPositionClip(*clips.back(), at, at, 1.0f);
        }
        SetTestController(Controller(), TestControllerDescription(), clips);
        return clips;
    }

    // The test controller over two root-motion clips: Idle walks the root from the origin to
    // (3, 0, 0) in one second, Open to openTo; the caller destroys them.
    std::vector<AnimationClip*> WalkingTestController(const Vector3f& openTo)
    {
        std::vector<AnimationClip*> clips;
        for (const Vector3f& to : {Vector3f(3.0f, 0.0f, 0.0f), openTo})
        {
            clips.push_back(static_cast<AnimationClip*>(
                Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
            FillRootMotionClip(*clips.back(), Vector3f(0.0f, 0.0f, 0.0f), to, 1.0f);
        }
        SetTestController(Controller(), TestControllerDescription(), clips);
        return clips;
    }

    DirectorFrameClock m_Clock;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<GameObject*> m_Roots;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

// A set of clips whose tables a test writes by hand, on the heap's allocator, freed with it.
struct HandSet
{
    va::AnimationSet* set;
    explicit HandSet(uint32_t clips) : set(va::CreateAnimationSet(clips, 1, 0, velkran::GetHeapAllocator()))
    {
        set->m_ObjectReferenceStride = int32_t(sizeof(int32_t));
    }
    ~HandSet() { va::DestroyAnimationSet(set, velkran::GetHeapAllocator()); }
    HandSet(const HandSet&) = delete;
    HandSet& operator=(const HandSet&) = delete;
    va::AnimationSet::Clip& Record(size_t clip) const { return set->m_ClipArray[clip]; }
    va::ClipBindings& Tables(size_t clip) const { return set->m_ClipArray[clip].m_Bindings; }
    // Replaces the table by these entries (none: an empty table).
    static void Fill(va::SetTable<int16_t>& table, std::vector<int16_t> entries)
    {
        velkran::GetHeapAllocator().Deallocate(table.m_Data);
        ASSERT_TRUE(va::AllocateSetTable(table, entries, velkran::GetHeapAllocator()));
    }
};

// An integer property's curve may hold any float: it is truncated, NaN reads 0 and values past the
// int range stop at its ends; the value counts as animated either way.
// Euler curves (degrees) become the rotation of their order, the product of the axis rotations
// in that order, as glm composes them.
TEST(ClipValues, EulerCurvesTurnByTheirRotationOrderAsGlmComposesTheAxisRotations)
{
    const float curves[] = {30.0f, -50.0f, 70.0f};
    const glm::quat x = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    const glm::quat y = glm::angleAxis(glm::radians(-50.0f), glm::vec3(0, 1, 0));
    const glm::quat z = glm::angleAxis(glm::radians(70.0f), glm::vec3(0, 0, 1));
    const glm::quat expected[6] = {z * y * x, y * z * x, x * z * y, z * x * y, y * x * z, x * y * z};
    for (int order = 0; order < 6; ++order)
    {
        HandSet hand(1);
        HandSet::Fill(hand.Tables(0).m_EulerIndex, {0});
        HandSet::Fill(hand.Tables(0).m_QuaternionIndex, {-1});
        HandSet::Fill(hand.Tables(0).m_RotationOrder, {int16_t(order)});
        velkran::ValueArray values;
        values.m_QuaternionValues.resize(1);
        velkran::ValueArrayMask mask;
        mask.m_QuaternionValues.assign(1, 0);
        AnimationNodeState state;
        state.m_Values = &values;
        state.m_Mask = &mask;
        ValuesFromClip(*hand.set, 0, curves, 3, state);
        const Quaternionf& q = values.m_QuaternionValues[0];
        const glm::quat& g = expected[order];
        const float sign = q.x * g.x + q.y * g.y + q.z * g.z + q.w * g.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * g.x, q.x, 1e-6f) << order;
        EXPECT_NEAR(sign * g.y, q.y, 1e-6f) << order;
        EXPECT_NEAR(sign * g.z, q.z, 1e-6f) << order;
        EXPECT_NEAR(sign * g.w, q.w, 1e-6f) << order;
        EXPECT_EQ(1, mask.m_QuaternionValues[0]) << order;
    }
}

// A clip's start, stop and reference values of the values its record feeds and the mask marks:
// the reference pose where the clip has one, else the start; Euler values as rotations; values not
// marked, or without a curve, keep theirs.
TEST(ClipValues, DeltasGiveTheStartStopAndReferenceValuesOfMarkedValuesWithACurve)
{
    va::MuscleClipBlob blob;
    va::ClipMuscleConstant& clip = *blob;
    for (int c = 0; c < 8; ++c)
        clip.m_ValueArrayDelta.PushBack(blob.Allocator(), {float(c), float(c) + 10.0f});
    HandSet hand(1);
    HandSet::Fill(hand.Tables(0).m_PositionIndex, {0, -1, 6}); // value 2 reaches past the curves
    HandSet::Fill(hand.Tables(0).m_QuaternionIndex, {-1});
    HandSet::Fill(hand.Tables(0).m_EulerIndex, {3});
    HandSet::Fill(hand.Tables(0).m_RotationOrder, {4});
    HandSet::Fill(hand.Tables(0).m_FloatIndex, {6, 7});
    const va::AnimationSet::Clip& record = hand.Record(0);
    velkran::ValueArrayMask mask;
    mask.m_PositionValues = {1, 1, 1};
    mask.m_QuaternionValues = {1};
    mask.m_FloatValues = {1, 0};
    velkran::ValueArray start, stop, reference;
    for (velkran::ValueArray* values : {&start, &stop, &reference})
    {
        values->m_PositionValues.assign(3, Vector3f(-1, -1, -1));
        values->m_QuaternionValues.assign(1, Quaternionf(0, 0, 0, 1));
        values->m_FloatValues.assign(2, -1.0f);
    }
    DeltasFromClip(clip, record, mask, start, stop, reference);
    EXPECT_EQ(Vector3f(0, 1, 2), start.m_PositionValues[0]);
    EXPECT_EQ(Vector3f(10, 11, 12), stop.m_PositionValues[0]);
    EXPECT_EQ(Vector3f(0, 1, 2), reference.m_PositionValues[0]) << "no reference pose: the start";
    EXPECT_EQ(Vector3f(-1, -1, -1), start.m_PositionValues[1]) << "no curve";
    EXPECT_EQ(Vector3f(-1, -1, -1), start.m_PositionValues[2]) << "curves past the clip's";
    const Quaternionf euler = TransformMath::EulerToQuaternionUnnormalized(Vector3f(13, 14, 15), math::kOrderZXY);
    EXPECT_EQ(euler.y, stop.m_QuaternionValues[0].y);
    EXPECT_EQ(6.0f, start.m_FloatValues[0]);
    EXPECT_EQ(-1.0f, start.m_FloatValues[1]) << "not marked";

    clip.m_ValueArrayReferencePose.Assign(blob.Allocator(), {20, 21, 22, 23, 24, 25, 26, 27});
    DeltasFromClip(clip, record, mask, start, stop, reference);
    EXPECT_EQ(Vector3f(20, 21, 22), reference.m_PositionValues[0]);
    EXPECT_EQ(26.0f, reference.m_FloatValues[0]);
}

// Object curves read the clip's object table at their truncated value: before, the index itself
// was written as the object.
TEST(ClipValues, AnObjectCurvePicksItsObjectFromTheClipsTableAndOutsideItNone)
{
    const float curves[] = {2.9f, 0.5f,  -2.9f,  std::nanf(""),
                            3.0f, 1e10f, -1e10f, std::numeric_limits<float>::infinity()};
    const int32_t expected[] = {1002, 1000, 0, 0, 0, 0, 0, 0};
    constexpr size_t kCount = std::size(curves);
    const std::vector<int> objects = {1000, 1001, 1002};
    HandSet hand(2);
    for (size_t clip = 0; clip < 2; ++clip)
    {
        std::vector<int16_t> table;
        for (size_t i = 0; i < kCount; ++i)
            table.push_back(int16_t(i));
        HandSet::Fill(hand.Tables(clip).m_IntIndex, table);
    }
    hand.Tables(0).m_IntTable = {objects.data(), uint32_t(objects.size())};
    const va::AnimationSet& set = *hand.set;
    for (int clip = 0; clip < 2; ++clip)
    {
        velkran::ValueArray values;
        values.m_IntValues.assign(kCount, 7);
        velkran::ValueArrayMask mask;
        mask.m_IntValues.assign(kCount, 0);
        AnimationNodeState state;
        state.m_Values = &values;
        state.m_Mask = &mask;
        ValuesFromClip(set, clip, curves, uint32_t(kCount), state);
        for (size_t i = 0; i < kCount; ++i)
        {
            EXPECT_EQ(clip == 0 ? expected[i] : 0, values.m_IntValues[i]) << clip << " " << curves[i];
            EXPECT_EQ(1, mask.m_IntValues[i]) << clip << " " << curves[i];
        }
    }
}

// The record's runs write what its per-value tables write: values bound in curve order, gaps,
// values out of order, and curves that the clip's output is too short to hold.
TEST(ClipValues, TheRecordsRunsWriteWhatItsTablesWrite)
{
    // Clip 0 of each set: the tables alone, and the tables with their runs.
    HandSet tableSet(1), runSet(1);
    for (const HandSet* hand : {&tableSet, &runSet})
    {
        va::ClipBindings& tables = hand->Tables(0);
        HandSet::Fill(tables.m_PositionIndex,
                      {0, 3, -1, 9, 6, 30});               // a run of two, a gap, two out of order, one past the end
        HandSet::Fill(tables.m_QuaternionIndex, {12, 16}); // one run
        HandSet::Fill(tables.m_ScaleIndex, {-1, 20});      // after a gap
        HandSet::Fill(tables.m_FloatIndex,
                      {23, 24, 25, 27, 26, 100, 28}); // runs broken by order and by a curve past the end
    }
    const va::AnimationSet::Clip& runs = runSet.Record(0);
    ASSERT_TRUE(va::BuildCurveRuns(runSet.Record(0), velkran::GetHeapAllocator()));
    ASSERT_TRUE(runs.m_HasCurveRuns);
    EXPECT_EQ(4u, runs.m_PositionRuns.size());
    EXPECT_EQ(1u, runs.m_QuaternionRuns.size());
    std::vector<float> curves(29);
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i] = float(i) + 0.5f;
    for (const uint32_t curveCount : {29u, 27u, 14u, 0u})
    {
        velkran::ValueArray written[2];
        velkran::ValueArrayMask masks[2];
        for (int way = 0; way < 2; ++way)
        {
            written[way].m_PositionValues.assign(6, Vector3f(-1.0f, -1.0f, -1.0f));
            written[way].m_QuaternionValues.assign(2, Quaternionf(-1.0f, -1.0f, -1.0f, -1.0f));
            written[way].m_ScaleValues.assign(2, Vector3f(-1.0f, -1.0f, -1.0f));
            written[way].m_FloatValues.assign(7, -1.0f);
            masks[way].m_PositionValues.assign(6, 0);
            masks[way].m_QuaternionValues.assign(2, 0);
            masks[way].m_ScaleValues.assign(2, 0);
            masks[way].m_FloatValues.assign(7, 0);
            const va::AnimationSet& set = way == 0 ? *tableSet.set : *runSet.set;
            AnimationNodeState state;
            state.m_Values = &written[way];
            state.m_Mask = &masks[way];
            ValuesFromClip(set, 0, curves.data(), curveCount, state);
        }
        for (size_t v = 0; v < 6; ++v)
        {
            ExpectNear(written[0].m_PositionValues[v], written[1].m_PositionValues[v], "position");
            EXPECT_EQ(masks[0].m_PositionValues[v], masks[1].m_PositionValues[v]) << curveCount << " position " << v;
        }
        for (size_t v = 0; v < 2; ++v)
        {
            EXPECT_EQ(written[0].m_QuaternionValues[v].w, written[1].m_QuaternionValues[v].w) << curveCount;
            EXPECT_EQ(masks[0].m_QuaternionValues[v], masks[1].m_QuaternionValues[v]) << curveCount;
            ExpectNear(written[0].m_ScaleValues[v], written[1].m_ScaleValues[v], "scale");
            EXPECT_EQ(masks[0].m_ScaleValues[v], masks[1].m_ScaleValues[v]) << curveCount;
        }
        EXPECT_EQ(written[0].m_FloatValues, written[1].m_FloatValues) << curveCount;
        EXPECT_EQ(masks[0].m_FloatValues, masks[1].m_FloatValues) << curveCount;
        EXPECT_EQ(curveCount == 29u ? 1 : 0, masks[1].m_FloatValues[6]) << "curve 28 is there only in full";
    }
}

// Blending a dense clip's two frames straight into the values gives the bits that sampling the clip
// and writing its output give, through the same runs, at any time (ends, outside, not a number); a
// record with Euler or object curves, or a clip short of its rows, is left to the clip's output.
TEST(ClipValues, DenseRowsWriteTheBitsTheSampledClipWrites)
{
    HandSet hand(1);
    HandSet::Fill(hand.Tables(0).m_PositionIndex, {0, 3, -1, 9, 6, 30});
    HandSet::Fill(hand.Tables(0).m_QuaternionIndex, {12, 16});
    HandSet::Fill(hand.Tables(0).m_ScaleIndex, {-1, 20});
    HandSet::Fill(hand.Tables(0).m_FloatIndex, {23, 24, 25, 27, 26, 100, 28});
    ASSERT_TRUE(va::BuildCurveRuns(hand.Record(0), velkran::GetHeapAllocator()));
    va::DenseClip clip;
    clip.m_FrameCount = 3;
    clip.m_CurveCount = 29;
    clip.m_SampleRate = 2.0f;
    std::vector<float> samples;
    for (int i = 0; i < 3 * 29; ++i)
        samples.push_back(std::sin(float(i) * 0.7f) * 3.0f);
    velkran::memory::ChainedAllocator blob;
    ASSERT_TRUE(clip.m_SampleArray.Assign(blob, samples));
    const va::AnimationSet& set = *hand.set;
    const auto fresh = [](velkran::ValueArray& values, velkran::ValueArrayMask& mask)
    {
        values.m_PositionValues.assign(6, Vector3f(-1.0f, -1.0f, -1.0f));
        values.m_QuaternionValues.assign(2, Quaternionf(-1.0f, -1.0f, -1.0f, -1.0f));
        values.m_ScaleValues.assign(2, Vector3f(-1.0f, -1.0f, -1.0f));
        values.m_FloatValues.assign(7, -1.0f);
        mask.m_PositionValues.assign(6, 0);
        mask.m_QuaternionValues.assign(2, 0);
        mask.m_ScaleValues.assign(2, 0);
        mask.m_FloatValues.assign(7, 0);
    };
    const auto bits = [](const auto& a, const auto& b)
    { return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0; };
    for (const float time : {0.0f, 0.3f, 0.61f, 0.999f, 1.0f, 5.0f, -1.0f, std::nanf("")})
    {
        velkran::ValueArray sampled, direct;
        velkran::ValueArrayMask sampledMask, directMask;
        fresh(sampled, sampledMask);
        fresh(direct, directMask);
        std::vector<float> curves(29);
        va::SampleClip(clip, time, curves.data());
        AnimationNodeState state{&sampled, &sampledMask};
        ValuesFromClip(set, 0, curves.data(), 29, state);
        state = AnimationNodeState{&direct, &directMask};
        ASSERT_TRUE(ValuesFromDenseRows(set, 0, clip, time, state)) << time;
        EXPECT_TRUE(bits(sampled.m_PositionValues, direct.m_PositionValues)) << time;
        EXPECT_TRUE(bits(sampled.m_QuaternionValues, direct.m_QuaternionValues)) << time;
        EXPECT_TRUE(bits(sampled.m_ScaleValues, direct.m_ScaleValues)) << time;
        EXPECT_TRUE(bits(sampled.m_FloatValues, direct.m_FloatValues)) << time;
        EXPECT_EQ(sampledMask.m_PositionValues, directMask.m_PositionValues) << time;
        EXPECT_EQ(sampledMask.m_FloatValues, directMask.m_FloatValues) << time;
    }
    velkran::ValueArray values;
    velkran::ValueArrayMask mask;
    fresh(values, mask);
    AnimationNodeState state{&values, &mask};
    HandSet::Fill(hand.Tables(0).m_EulerIndex, {-1, 3});
    EXPECT_FALSE(ValuesFromDenseRows(set, 0, clip, 0.3f, state)) << "an Euler curve";
    HandSet::Fill(hand.Tables(0).m_EulerIndex, {});
    HandSet::Fill(hand.Tables(0).m_IntIndex, {5});
    EXPECT_FALSE(ValuesFromDenseRows(set, 0, clip, 0.3f, state)) << "an object curve";
    HandSet::Fill(hand.Tables(0).m_IntIndex, {});
    clip.m_SampleArray.m_Count = 2 * 29 + 5;
    EXPECT_FALSE(ValuesFromDenseRows(set, 0, clip, 0.9f, state)) << "samples short of the second row";
    EXPECT_FALSE(ValuesFromDenseRows(set, 1, clip, 0.1f, state)) << "no such clip";
    EXPECT_EQ(std::vector<uint8_t>(7, 0), mask.m_FloatValues) << "nothing written when refused";
}

TEST_F(AnimatorFrameTest, AControllersClipMovesTheTransformItNamesByTheClipsTime)
{
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    ASSERT_NE(nullptr, rig.animator->GetPlayableController()) << "an enabled Animator plays its controller";
    for (int frame = 1; frame <= 12; ++frame)
    {
        PlayerLoop();
        const float time = rig.animator->GetControllerPlayable()->GetStateTime();
        EXPECT_NEAR(float(frame * kStep), time, 1e-5f) << "the state advances by each frame's delta";
        const float f = std::fmin(time, 1.0f);
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * f, rig.arm->GetLocalPosition(), "arm");
        ExpectNear(Vector3f(5.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "root untouched");
        ExpectNear(Vector3f(0.0f, 0.5f, 0.0f), rig.hand->GetLocalPosition(), "hand untouched");
    }
    // Twice the speed: the controller takes it at once, the state moves two steps a frame.
    rig.animator->SetSpeed(2.0f);
    const float before = rig.animator->GetControllerPlayable()->GetStateTime();
    PlayerLoop();
    PlayerLoop();
    EXPECT_NEAR(before + float(4.0 * kStep), rig.animator->GetControllerPlayable()->GetStateTime(), 1e-5f);
    // Disabled, it is neither advanced nor written.
    rig.animator->SetEnabled(false);
    rig.arm->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    PlayerLoop();
    ExpectNear(Vector3f(7.0f, 7.0f, 7.0f), rig.arm->GetLocalPosition(), "a disabled Animator writes nothing");
}

// Sampling through an Animator: the clip (held only in its runtime form) poses the hierarchy at the
// time it is held to, constant curves included, with no controller and no frame; the world pose
// follows at once. A legacy clip is refused, and the one-shot sampling then binds its curves itself
// (it has none, so nothing moves).
TEST_F(AnimatorFrameTest, AnAnimatorSamplesAClipsRuntimeFormAtItsHeldTime)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    m_Roots.push_back(&root);
    Transform* arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
    Transform* hand = CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>();
    arm->SetParent(root.QueryComponent<Transform>());
    hand->SetParent(arm);
    Animator* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
    const struct
    {
        float time;
        float share;
    } cases[] = {{0.25f, 0.25f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
        hand->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
        (void)hand->GetPosition(); // the world pose is current before the sample
        SampleAnimation(root, *m_Clip, c.time, 0);
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * c.share, arm->GetLocalPosition(), "arm");
        ExpectNear(Vector3f(0.0f, 0.5f, 0.0f), hand->GetLocalPosition(), "the constant hand");
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * c.share + Vector3f(0.0f, 0.5f, 0.0f), hand->GetPosition(),
                   "the hand's world position");
    }
    SampleEulerHint(*arm, *m_Clip, 0.5f);
    ExpectNear(kArmFrom, arm->GetLocalPosition(), "a hint moves nothing");

    m_Clip->SetLegacy(true);
    arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_FALSE(animator->Sample(*m_Clip, 0.5f));
    SampleAnimation(root, *m_Clip, 0.5f, 0);
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), arm->GetLocalPosition(), "a legacy clip without curves");
}

// A second layer at half weight over the first: an override layer moves the arm half way to its
// own clip's position, an additive one adds half its clip's difference from the clip's reference
// pose (not from the arm's default position).
TEST_F(AnimatorFrameTest, ALaterLayerIsLaidOverTheFirstByItsWeight)
{
    // "Lift" holds the arm at (0, 10, 0).
    const Vector3f lifted(0.0f, 10.0f, 0.0f);
    auto* lift =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    lift->SetName("Lift");
    va::ClipDraft curves;
    curves.m_DenseClip.m_FrameCount = 2;
    curves.m_DenseClip.m_CurveCount = 3;
    curves.m_DenseClip.m_SampleRate = 1.0f;
    curves.m_DenseClip.m_SampleArray = {lifted.x, lifted.y, lifted.z, lifted.x, lifted.y, lifted.z};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(curves);
    // Its reference pose holds the arm at (0, 4, 0).
    for (int c = 0; c < 3; ++c)
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {lifted[c], lifted[c]});
    ASSERT_TRUE(muscle->m_ValueArrayReferencePose.Assign(muscle.Allocator(), {0.0f, 4.0f, 0.0f}));
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings = {TransformBinding(PathHash("Arm"), kBindPosition)};
    lift->SetMuscleClip(std::move(muscle), 64, bindings);

    const Vector3f reference(0.0f, 4.0f, 0.0f);
    for (const uint32_t blending : {0u, 1u})
    {
        SCOPED_TRACE(blending);
        // One machine per layer, each one state playing its clip.
        va::ControllerConstant constant;
        for (uint32_t i = 0; i < 2; ++i)
        {
            va::BlendTreeNodeConstant leaf;
            leaf.m_ClipID = i;
            leaf.m_Duration = 1.0f;
            va::BlendTreeConstant tree;
            tree.m_NodeArray.Assign(TestControllerBlocks(), {leaf});
            sm::StateConstant state;
            state.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0});
            state.m_BlendTreeConstantArray.Assign(TestControllerBlocks(), {tree});
            sm::StateMachineConstant machine;
            machine.m_StateConstantArray.Assign(TestControllerBlocks(), {state});
            constant.m_StateMachineArray.PushBack(TestControllerBlocks(), machine);
            va::LayerConstant layer;
            layer.m_StateMachineIndex = i;
            layer.m_DefaultWeight = i == 0 ? 0.0f : 0.5f; // layer 0 counts whole whatever it stores
            layer.m_LayerBlendingMode = i == 0 ? 0 : blending;
            constant.m_LayerArray.PushBack(TestControllerBlocks(), layer);
        }
        Controller().SetAnimationClips({m_Clip, lift});
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        for (int frame = 1; frame <= 6; ++frame)
        {
            PlayerLoop();
            const float f = float(frame * kStep);
            const Vector3f moved = kArmFrom + (kArmTo - kArmFrom) * f;
            const Vector3f expected =
                blending == 0 ? moved + (lifted - moved) * 0.5f : moved + (lifted - reference) * 0.5f;
            ExpectNear(expected, rig.arm->GetLocalPosition(), "arm");
        }
        if (blending != 0)
            continue;
        // A script's weight takes the stored one's place from the next frame: at 0 the layer is gone.
        EXPECT_EQ(0.5f, rig.animator->GetLayerWeight(1));
        rig.animator->SetLayerWeight(1, 0.0f);
        EXPECT_EQ(0.0f, rig.animator->GetLayerWeight(1));
        PlayerLoop();
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(7 * kStep), rig.arm->GetLocalPosition(), "arm alone");
        LogCapture log;
        EXPECT_EQ(0.0f, rig.animator->GetLayerWeight(2));
        EXPECT_FALSE(rig.animator->IsInTransition(0));
        EXPECT_EQ(2, rig.animator->GetLayerCount());
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("Invalid Layer Index '2'")) << log.Text();
    }
    DestroySingleObject(lift);
}

// Each update mode advances the state by its own clock: game time, the fixed steps, or unscaled
// time (which a time scale of 0 does not stop); the transform follows in every mode.
TEST_F(AnimatorFrameTest, EachUpdateModeAdvancesTheStateByItsOwnClock)
{
    static int s_FixedSteps;
    s_FixedSteps = 0;
    gPlayerLoopCallbacks.FixedUpdateScriptRunBehaviourFixedUpdate = [] { ++s_FixedSteps; };
    m_Clock.Time().SetTimeScale(0.5f);
    const Rig game = NewRig(), physics = NewRig(), unscaled = NewRig();
    physics.animator->SetUpdateMode(Animator::kUpdateWithPhysics);
    unscaled.animator->SetUpdateMode(Animator::kUpdateWithUnscaledTime);
    double gameTime = 0.0, unscaledTime = 0.0;
    const int frames = 6;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame == 3)
            m_Clock.Time().SetTimeScale(0.0f);
        PlayerLoop();
        gameTime += double(m_Clock.Time().GetDeltaTime());
        unscaledTime += double(float(m_Clock.Time().GetUnscaledDeltaTime()));
    }
    ASSERT_GT(s_FixedSteps, 0);
    const double fixedTime = double(m_Clock.Time().GetFixedDeltaTime()) * s_FixedSteps;
    const struct
    {
        const char* name;
        const Rig& rig;
        double time;
    } cases[] = {{"game time", game, gameTime}, {"physics", physics, fixedTime}, {"unscaled", unscaled, unscaledTime}};
    for (const auto& c : cases)
    {
        const float time = c.rig.animator->GetControllerPlayable()->GetStateTime();
        EXPECT_NEAR(c.time, time, 1e-4) << c.name;
        const float f = std::fmin(time, 1.0f);
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * f, c.rig.arm->GetLocalPosition(), c.name);
    }
    EXPECT_NE(gameTime, unscaledTime);
}

// Rotations and scales reach the transforms: a streamed quaternion blended linearly and written
// normalised, a dense scale, and a constant euler rotation in degrees on the root.
TEST_F(AnimatorFrameTest, RotationsAndScalesOfEveryEncodingAreWrittenToTheirTransforms)
{
    va::ClipDraft clip;
    // Arm: from the identity towards a quarter turn about y over one second.
    const float s45 = std::sqrt(0.5f);
    const float from[4] = {0.0f, 0.0f, 0.0f, 1.0f}, to[4] = {0.0f, s45, 0.0f, s45};
    std::vector<std::vector<va::StreamedKey>> rotation(4);
    for (int c = 0; c < 4; ++c)
        rotation[size_t(c)] = {va::StreamedKey{0.0f, 0.0f, 0.0f, to[c] - from[c], from[c]}};
    clip.m_StreamedClip = va::BuildStreamedClip(rotation);
    clip.m_DenseClip = {2, 3, 1.0f, 0.0f, {1, 1, 1, 3, 2, 1}};
    clip.m_ConstantClip.data = {0.0f, 90.0f, 0.0f};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(clip);
    AnimationClip::ClipBindingConstant bindings;
    GenericBinding root;
    root.classID = 4;
    root.attribute = kBindEulerRotation;
    bindings.genericBindings = {TransformBinding(PathHash("Arm"), kBindRotation),
                                TransformBinding(PathHash("Arm/Hand"), kBindScale), root};
    m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);

    const Rig rig = NewRig();
    for (int frame = 0; frame < 15; ++frame)
        PlayerLoop();
    const float t = rig.animator->GetControllerPlayable()->GetStateTime();
    ASSERT_NEAR(0.5f, t, 1e-5f);
    const Quaternionf arm = Normalize(Quaternionf(0.0f, s45 * t, 0.0f, 1.0f + (s45 - 1.0f) * t));
    const Quaternionf written = rig.arm->GetLocalRotation();
    EXPECT_NEAR(arm.y, written.y, 1e-5f);
    EXPECT_NEAR(arm.w, written.w, 1e-5f);
    ExpectNear(Vector3f(1.0f + 2.0f * t, 1.0f + t, 1.0f), rig.hand->GetLocalScale(), "hand scale");
    const Quaternionf quarter = EulerToQuaternion(Vector3f(0.0f, 3.14159265358979f / 2.0f, 0.0f));
    EXPECT_NEAR(quarter.y, rig.root->GetLocalRotation().y, 1e-5f);
    EXPECT_NEAR(quarter.w, rig.root->GetLocalRotation().w, 1e-5f);
}

TEST_F(AnimatorFrameTest, WithoutAControllerNothingPlaysAndNothingIsWritten)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    m_Roots.push_back(&root);
    Animator* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
    EXPECT_TRUE(animator->IsInitialized());
    EXPECT_EQ(nullptr, animator->GetPlayableController());
    root.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    PlayerLoop();
    ExpectNear(Vector3f(1.0f, 2.0f, 3.0f), root.QueryComponent<Transform>()->GetLocalPosition(), "root");
}

// A parameter record's typed defaults refuse another kind with the exact texts; a change tells its
// controller, whose Animators rebuild (a NaN always counts as a change, an equal value never).
TEST_F(AnimatorFrameTest, AParameterRecordRefusesAnotherKindAndTellsItsControllerOfAChange)
{
    struct Case
    {
        int32_t type;
        const char* text;
    };
    const Case refusals[] = {
        {AnimatorControllerParameterTypeInt, "Can't get DefaultFloat for a Parameter that is not of type "
                                             "AnimatorControllerParameterTypeFloat"},
        {AnimatorControllerParameterTypeInt, "Can't set DefaultFloat for a Parameter that is not of type "
                                             "AnimatorControllerParameterTypeFloat"},
        {AnimatorControllerParameterTypeBool, "Can't get DefaultInt for a Parameter that is not of type "
                                              "AnimatorControllerParameterTypeInt"},
        {AnimatorControllerParameterTypeBool, "Can't set DefaultInt for a Parameter that is not of type "
                                              "AnimatorControllerParameterTypeInt"},
        {AnimatorControllerParameterTypeFloat, "Can't get DefaultBool for a Parameter that is not of type "
                                               "AnimatorControllerParameterTypeBool or "
                                               "AnimatorControllerParameterTypeTrigger"},
        {AnimatorControllerParameterTypeFloat, "Can't set DefaultBool for a Parameter that is not of type "
                                               "AnimatorControllerParameterTypeBool or "
                                               "AnimatorControllerParameterTypeTrigger"},
    };
    for (size_t i = 0; i < std::size(refusals); ++i)
    {
        AnimatorControllerParameter parameter;
        parameter.m_Type = refusals[i].type;
        parameter.m_DefaultFloat = 2.0f;
        parameter.m_DefaultInt = 3;
        parameter.m_DefaultBool = true;
        LogCapture log;
        switch (i)
        {
        case 0:
            EXPECT_EQ(0.0f, parameter.GetDefaultFloat());
            break;
        case 1:
            parameter.SetDefaultFloat(5.0f);
            break;
        case 2:
            EXPECT_EQ(0, parameter.GetDefaultInt());
            break;
        case 3:
            parameter.SetDefaultInt(5);
            break;
        case 4:
            EXPECT_FALSE(parameter.GetDefaultBool());
            break;
        default:
            parameter.SetDefaultBool(false);
            break;
        }
        ASSERT_EQ(1u, log.Count()) << i;
        const std::string line = log.Lines()[0].text;
        EXPECT_EQ(std::string(refusals[i].text) + "\n", line.substr(0, line.find('\n') + 1)) << i;
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type) << i;
        EXPECT_EQ(2.0f, parameter.m_DefaultFloat);
        EXPECT_EQ(3, parameter.m_DefaultInt);
        EXPECT_TRUE(parameter.m_DefaultBool) << "nothing changed";
    }
    AnimatorControllerParameter trigger;
    trigger.SetType(AnimatorControllerParameterTypeTrigger);
    trigger.SetDefaultBool(true);
    EXPECT_TRUE(trigger.GetDefaultBool()) << "a trigger keeps a bool default";

    const Rig rig = NewRig();
    PlayerLoop();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerParameter speed;
    speed.SetName("Speed");
    speed.SetController(&Controller());
    EXPECT_EQ(&Controller(), speed.GetController());
    EXPECT_TRUE(rig.animator->IsInitialized()) << "setting the controller tells nobody";
    speed.SetDefaultFloat(0.0f);
    speed.SetName("Speed");
    speed.SetType(AnimatorControllerParameterTypeFloat);
    EXPECT_TRUE(rig.animator->IsInitialized()) << "equal values change nothing";
    speed.SetDefaultFloat(NAN);
    EXPECT_FALSE(rig.animator->IsInitialized()) << "told of the change";
    PlayerLoop();
    ASSERT_TRUE(rig.animator->IsInitialized());
    speed.SetDefaultFloat(NAN);
    EXPECT_FALSE(rig.animator->IsInitialized()) << "a NaN is never equal";
    PlayerLoop();
    speed.SetName("Run");
    EXPECT_FALSE(rig.animator->IsInitialized()) << "a new name is a change";

    // A controller that is gone: the setter stores and stops silently.
    DestroySingleObject(m_Controller);
    m_Controller = nullptr;
    LogCapture log;
    speed.SetDefaultFloat(4.0f);
    EXPECT_EQ(4.0f, speed.GetDefaultFloat());
    EXPECT_EQ(nullptr, speed.GetController());
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// The clip of a clip information that is gone reads as none.
TEST_F(AnimatorFrameTest, AClipInformationOfAClipThatIsGoneNamesNone)
{
    AnimatorClipInfo info;
    info.m_ClipInstanceID = m_Clip->GetInstanceID();
    info.m_Weight = 0.25f;
    MonoAnimatorClipInfo there;
    AnimatorClipInfoToMono(info, there);
    EXPECT_EQ(m_Clip->GetInstanceID(), there.m_ClipInstanceID);
    DestroySingleObject(m_Clip);
    m_Clip = nullptr;
    MonoAnimatorClipInfo gone;
    AnimatorClipInfoToMono(info, gone);
    EXPECT_EQ(0, gone.m_ClipInstanceID);
    EXPECT_EQ(0.25f, gone.m_Weight);
}

// Fault: a clip or a controller destroyed while an Animator played it was never heard of, and the
// Animator went on evaluating through its freed value set. Destroyed first, queried after: the
// Animator rebuilds without it and writes nothing more from it.
TEST_F(AnimatorFrameTest, AClipOrControllerDestroyedWhilePlayingIsDroppedAndNothingMoreIsWritten)
{
    for (const bool destroyController : {false, true})
    {
        const Rig rig = NewRig();
        PlayerLoop();
        ASSERT_NE(kArmFrom.x, rig.arm->GetLocalPosition().x) << "playing";
        if (destroyController)
        {
            DestroySingleObject(m_Controller);
            m_Controller = nullptr;
        }
        else
        {
            DestroySingleObject(m_Clip);
            m_Clip = nullptr;
        }
        rig.arm->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
        for (int frame = 0; frame < 3; ++frame)
            PlayerLoop();
        ExpectNear(Vector3f(7.0f, 7.0f, 7.0f), rig.arm->GetLocalPosition(),
                   destroyController ? "no controller" : "no clip");
        EXPECT_TRUE(rig.animator->IsInitialized()) << "rebuilt without it";
        DestroyObjectHighLevel(&rig.root->GetGameObject());
        m_Roots.clear();
        if (m_Clip == nullptr)
            MakeClip();
    }
}

TEST_F(AnimatorFrameTest, SixtyFourAnimatorsEvaluateAlikeOnOneTwoAndEightWorkers)
{
    std::vector<Vector3f> reference;
    for (int workers : {1, 2, 8})
    {
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        std::vector<Rig> rigs;
        for (int i = 0; i < 64; ++i)
            rigs.push_back(NewRig());
        for (int frame = 0; frame < 5; ++frame)
            PlayerLoop();
        std::vector<Vector3f> arms;
        for (const Rig& rig : rigs)
            arms.push_back(rig.arm->GetLocalPosition());
        if (reference.empty())
            reference = arms;
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(5 * kStep), arms[0], "evaluated");
        for (size_t i = 0; i < arms.size(); ++i)
            EXPECT_TRUE(std::memcmp(&reference[i], &arms[i], sizeof(Vector3f)) == 0) << workers << " workers, " << i;
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
    }
    DestroyJobSystem();
    CreateJobSystem();
}

// The write job writes each hierarchy on a worker; an Animator nested in another's hierarchy shares
// its change bits, so the two are written on the main thread: every arm still reaches the clip's
// place.
TEST_F(AnimatorFrameTest, AnimatorsNestedInOneHierarchyAreWrittenBesideOnesOfTheirOwn)
{
    DestroyJobSystem();
    CreateJobQueue("Job", "Worker", 2);
    std::vector<Rig> rigs;
    for (int i = 0; i < 48; ++i)
        rigs.push_back(NewRig());
    // Every second rig inside the hand of the one before, the last sixteen on their own.
    for (int outer = 0; outer < 32; outer += 2)
    {
        Transform* inner = rigs[size_t(outer + 1)].root;
        inner->SetParent(rigs[size_t(outer)].hand);
        ASSERT_EQ(rigs[size_t(outer)].root->GetTransformAccess().hierarchy, inner->GetTransformAccess().hierarchy);
        // Destroyed with the rig it is in.
        std::erase(m_Roots, &inner->GetGameObject());
    }
    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();
    for (size_t i = 0; i < rigs.size(); ++i)
    {
        ASSERT_TRUE(rigs[i].animator->IsInitialized()) << i;
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(4 * kStep), rigs[i].arm->GetLocalPosition(),
                   ("rig " + std::to_string(i)).c_str());
    }
    for (GameObject* root : m_Roots)
        DestroyObjectHighLevel(root);
    m_Roots.clear();
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A state whose blend tree weights nothing: without writing defaults it holds the pose it had, with
// them the arm goes back to where the rig stands it.
TEST_F(AnimatorFrameTest, AStateThatWeightsNoClipHoldsItsPoseUnlessItWritesDefaults)
{
    for (const bool writeDefaults : {false, true})
    {
        SCOPED_TRACE(writeDefaults);
        va::BlendTreeNodeConstant direct;
        direct.m_BlendType = 4;
        direct.m_ChildIndices.Assign(TestControllerBlocks(), {1});
        TestSubRecord(direct.m_BlendDirectData).m_ChildBlendEventIDArray.Assign(TestControllerBlocks(), {77});
        va::BlendTreeNodeConstant leaf;
        leaf.m_ClipID = 0;
        leaf.m_Duration = 1.0f;
        va::BlendTreeConstant tree;
        tree.m_NodeArray.Assign(TestControllerBlocks(), {direct, leaf});
        sm::StateConstant state;
        state.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0});
        state.m_BlendTreeConstantArray.Assign(TestControllerBlocks(), {tree});
        state.m_WriteDefaultValues = writeDefaults;
        sm::StateMachineConstant machine;
        machine.m_StateConstantArray.Assign(TestControllerBlocks(), {state});
        va::LayerConstant layer;
        layer.m_StateMachineIndex = 0;
        va::ControllerConstant constant;
        constant.m_StateMachineArray.Assign(TestControllerBlocks(), {machine});
        constant.m_LayerArray.Assign(TestControllerBlocks(), {layer});
        constant.m_Values.Assign(TestControllerBlocks(), {{77, velkran::kFloatType, 0}});
        EditTestDefaults(constant.m_DefaultValues, [&](velkran::ValueArray& v) { v.m_FloatValues = {1.0f}; });
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        for (int frame = 1; frame <= 3; ++frame)
            PlayerLoop();
        const Vector3f reached = kArmFrom + (kArmTo - kArmFrom) * float(3 * kStep);
        ExpectNear(reached, rig.arm->GetLocalPosition(), "the clip at full weight");
        float weight = 1.0f;
        ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetFloat(77, 0.0f));
        ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->GetFloat(77, weight));
        for (int frame = 4; frame <= 6; ++frame)
        {
            PlayerLoop();
            ExpectNear(writeDefaults ? Vector3f(9.0f, 9.0f, 9.0f) : reached, rig.arm->GetLocalPosition(), "arm");
        }
    }
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Curves on the Animator's own transform: scripts learn that they drive the root; with root motion
// applied the root's own position curve is not written (the move places the root), while the
// hierarchy below still follows its curves. Alike when the write job runs on a worker and when the
// main thread writes everything.
TEST_F(AnimatorFrameTest, AppliedRootMotionLeavesTheRootsOwnCurvesUnwritten)
{
    va::ClipDraft clip;
    clip.m_DenseClip = {2, 6, 1.0f, 0.0f, {1, 2, 3, 0, 1, 0, 5, 6, 7, 3, 2, 1}};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(clip);
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings = {TransformBinding(0, kBindPosition), TransformBinding(PathHash("Arm"), kBindPosition)};
    m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);
    for (const int workers : {0, 2})
        for (const bool applied : {false, true})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, applied " << applied);
            DestroyJobSystem();
            if (workers > 0)
                CreateJobQueue("Job", "Worker", workers);
            const Rig rig = NewRig();
            rig.animator->SetApplyRootMotion(applied);
            EXPECT_TRUE(rig.animator->IsRootTranslationOrRotationControllerByCurves());
            for (int frame = 0; frame < 15; ++frame)
                PlayerLoop();
            const float t = rig.animator->GetControllerPlayable()->GetStateTime();
            ExpectNear(applied ? Vector3f(5.0f, 0.0f, 0.0f)
                               : Vector3f(1.0f + 4.0f * t, 2.0f + 4.0f * t, 3.0f + 4.0f * t),
                       rig.root->GetLocalPosition(), "root");
            ExpectNear(Vector3f(3.0f * t, 1.0f + t, t), rig.arm->GetLocalPosition(), "arm");
        }
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The layer's transition node while a fade is interrupted: the pose the layer had when the
// interruption came takes input 0 and the new fade starts from it (not from the state it left),
// the interrupted source's mixer waits at input 2, and the evaluation after the fade puts the
// destination's mixer first again. Walk (1, 0, 0) fades to Rest (0, 4, 0); Spin (0, 0, 6)
// interrupts the fade.
TEST_F(AnimatorFrameTest, AnInterruptedFadeStartsFromTheCapturedPoseAndIsRewiredAfterIt)
{
    const Vector3f walk(1.0f, 0.0f, 0.0f), rest(0.0f, 4.0f, 0.0f), spin(0.0f, 0.0f, 6.0f);
    std::vector<AnimationClip*> clips;
    for (const Vector3f& at : {walk, walk, rest, spin})
    {
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
        FillPositionClip(*clips.back(), at, at, 1.0f);
    }
    SetBlendTestController(Controller(), clips);
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
    const Playable* transition = controller.GetLayerTransitionPlayable(0);
    ASSERT_NE(nullptr, transition);
    ASSERT_EQ(3u, transition->GetInputs().size());
    const Playable* walkMixer = transition->GetInputs()[0].input;
    const Playable* nextMixer = transition->GetInputs()[1].input;
    const Playable* pose = transition->GetInputs()[2].input;
    const auto clipOf = [](const Playable* mixer)
    { return static_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input); };
    for (int frame = 1; frame <= 3; ++frame)
        PlayerLoop();
    ExpectNear(walk, rig.root->GetLocalPosition(), "walking");

    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Rest"))));
    PlayerLoop();
    ASSERT_TRUE(controller.IsInTransition(0));
    EXPECT_EQ(walkMixer, transition->GetInputs()[0].input) << "the source first";
    EXPECT_EQ(nextMixer, transition->GetInputs()[1].input);
    EXPECT_EQ(clips[2], clipOf(nextMixer)->GetClip()) << "the destination's mixer plays Rest";
    EXPECT_EQ(sm::kStateEnterMessage, clipOf(nextMixer)->m_StateMachineMessage);
    EXPECT_EQ(sm::kStateUpdateMessage, clipOf(walkMixer)->m_StateMachineMessage);
    PlayerLoop();
    PlayerLoop();
    const Vector3f interruptedAt = rig.root->GetLocalPosition();
    ASSERT_GT(controller.GetStateMachineMemory(0)->m_TransitionTime, 0.0f);
    ASSERT_GT(interruptedAt.y, 0.0f) << "on the way to Rest";

    // The clip queries read the state mixer at the fade's input 0 for the current state (input 1
    // once its fade ended) and at input 1 for the next one, in or out of a fade: (count, clip,
    // weight) for current then next; a count of -1: the call refuses.
    const auto clipsOf = [&](bool current)
    {
        std::vector<AnimatorClipInfo> infos;
        const bool answered = controller.GetAnimatorClipInfo(0, current, infos);
        const int count = controller.GetAnimatorClipInfoCount(0, current);
        std::vector<std::pair<const AnimationClip*, float>> clipsPlayed;
        for (const AnimatorClipInfo& info : infos)
            clipsPlayed.emplace_back(static_cast<const AnimationClip*>(Object::IDToPointer(info.m_ClipInstanceID)),
                                     info.m_Weight);
        return std::make_pair(answered ? count : -1 - count, clipsPlayed);
    };
    using Clips = std::vector<std::pair<const AnimationClip*, float>>;

    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Spin"))));
    int frames = 0;
    do
    {
        PlayerLoop();
        ++frames;
        ASSERT_LT(frames, 30);
        SCOPED_TRACE(frames);
        ASSERT_TRUE(controller.GetStateMachineMemory(0)->m_InInterruptedTransition);
        EXPECT_EQ(pose, transition->GetInputs()[0].input) << "the captured pose stands in for the source";
        EXPECT_EQ(nextMixer, transition->GetInputs()[1].input);
        EXPECT_EQ(walkMixer, transition->GetInputs()[2].input) << "the interrupted source waits";
        EXPECT_EQ(0.0f, transition->GetInputs()[2].weight);
        EXPECT_EQ(clips[3], clipOf(nextMixer)->GetClip()) << "the destination's mixer plays Spin now";
        EXPECT_TRUE(static_cast<const AnimationPosePlayable*>(pose)->HasPose());
        const sm::StateMachineMemory& memory = *controller.GetStateMachineMemory(0);
        const float r = memory.m_InTransition ? memory.m_TransitionTime : 1.0f;
        ExpectNear(interruptedAt + (spin - interruptedAt) * r, rig.root->GetLocalPosition(), "from the captured pose");
        // The pose weighs no clip and refuses the current state's list; once the fade ended, Spin's
        // mixer (still at input 1) counts for the current state but the list is refused all the same.
        EXPECT_EQ(std::make_pair(memory.m_InTransition ? -1 : -2, Clips{}), clipsOf(true));
        EXPECT_EQ(std::make_pair(1, Clips{{clips[3], 1.0f - transition->GetInputs()[0].weight}}), clipsOf(false));
    } while (controller.IsInTransition(0));
    EXPECT_GT(frames, 2);

    PlayerLoop();
    EXPECT_FALSE(controller.GetStateMachineMemory(0)->m_InInterruptedTransition);
    EXPECT_EQ(nextMixer, transition->GetInputs()[0].input) << "Spin's mixer first";
    EXPECT_EQ(walkMixer, transition->GetInputs()[1].input);
    EXPECT_EQ(pose, transition->GetInputs()[2].input);
    EXPECT_EQ(1.0f, transition->GetInputs()[0].weight);
    EXPECT_EQ(0.0f, transition->GetInputs()[1].weight);
    ExpectNear(spin, rig.root->GetLocalPosition(), "spinning");
    // Outside a fade the next state's query still reads input 1: Walk's mixer kept its clip's
    // weight, which weighs nothing in the layer.
    EXPECT_EQ(std::make_pair(1, Clips{{clips[3], 1.0f}}), clipsOf(true));
    EXPECT_EQ(std::make_pair(1, Clips{{clips[0], 0.0f}}), clipsOf(false));
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A fade that nothing interrupts: Idle's clip node hears the exit (26) in the evaluation that ends
// the fade, Open's the enter (25) when it starts and the update (28) after; the evaluation after
// the fade puts Open's mixer at input 0 and leaves Idle's at input 1 without a clip or weight.
TEST_F(AnimatorFrameTest, AFinishedFadeMovesTheDestinationsMixerFirstAndEmptiesTheSources)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
    const Playable* transition = controller.GetLayerTransitionPlayable(0);
    ASSERT_NE(nullptr, transition);
    const Playable* idleMixer = transition->GetInputs()[0].input;
    const Playable* openMixer = transition->GetInputs()[1].input;
    const auto clipOf = [](const Playable* mixer)
    { return static_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input); };
    PlayerLoop();
    EXPECT_EQ(clips[0], clipOf(idleMixer)->GetClip());
    EXPECT_EQ(nullptr, clipOf(openMixer)->GetClip()) << "nothing starts the destination before a fade";
    EXPECT_EQ(128u, clipOf(openMixer)->m_StateMachineMessage);
    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Open"))));
    PlayerLoop();
    ASSERT_TRUE(controller.IsInTransition(0));
    EXPECT_EQ(sm::kStateEnterMessage, clipOf(openMixer)->m_StateMachineMessage);
    int frames = 0;
    while (controller.IsInTransition(0))
    {
        PlayerLoop();
        ASSERT_LT(++frames, 30);
        if (controller.IsInTransition(0))
        {
            EXPECT_EQ(sm::kStateUpdateMessage, clipOf(openMixer)->m_StateMachineMessage) << frames;
            EXPECT_EQ(sm::kStateUpdateMessage, clipOf(idleMixer)->m_StateMachineMessage) << frames;
            // Both sides play: the fade weighs them (1 - r, r).
            const float r = controller.GetStateMachineMemory(0)->m_TransitionTime;
            EXPECT_FLOAT_EQ(1.0f - r, transition->GetInputs()[0].weight) << frames;
            EXPECT_FLOAT_EQ(r, transition->GetInputs()[1].weight) << frames;
        }
    }
    EXPECT_EQ(sm::kStateExitMessage, clipOf(idleMixer)->m_StateMachineMessage);
    EXPECT_EQ(idleMixer, transition->GetInputs()[0].input) << "rewired by the next evaluation";
    PlayerLoop();
    EXPECT_EQ(openMixer, transition->GetInputs()[0].input);
    EXPECT_EQ(idleMixer, transition->GetInputs()[1].input);
    EXPECT_EQ(nullptr, clipOf(idleMixer)->GetClip());
    EXPECT_EQ(0.0f, idleMixer->GetInputs()[0].weight);
    EXPECT_EQ(128u, clipOf(idleMixer)->m_StateMachineMessage);
    EXPECT_EQ(sm::kStateUpdateMessage, clipOf(openMixer)->m_StateMachineMessage);
    ExpectNear(Vector3f(0.0f, 2.0f, 0.0f), rig.root->GetLocalPosition(), "Open's pose");
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The machine tells each clip node it plays of its state: the mirror (the state's, or its bool
// parameter's, against the leaf's), the cycle offset (held to 0..1, half a cycle on when
// mirrored), which the node starts its looping clip at; the state's hashes, loop, foot IK and
// write-defaults flags, its machine's memory and where the state stands.
TEST_F(AnimatorFrameTest, EachClipNodeIsToldOfTheStateThatPlaysItAndStartsItsLoopAtTheCycleOffset)
{
    const struct
    {
        const char* name;
        bool mirrorParameter; // the state's mirror comes from the bool parameter "Mirror" (true)
        bool leafMirror;
        float cycleOffset;
        bool mirror;     // the node's
        float nodeCycle; // the node's
    } cases[] = {
        {"plain", false, false, 0.25f, false, 0.25f},
        {"mirrored by its parameter", true, false, 0.25f, true, 0.75f},
        {"a mirrored leaf in a mirrored state, offset held to 1", true, true, 1.5f, false, 1.5f},
    };
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 2; ++i)
    {
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
        FillPositionClip(*clips.back(), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 1.0f);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        va::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        sm::StateConstant& idle = constant.m_StateMachineArray[0].m_StateConstantArray[0];
        idle.m_CycleOffset = c.cycleOffset;
        idle.m_BlendTreeConstantArray[0].m_NodeArray[0].m_Mirror = c.leafMirror;
        idle.m_TagID = 1234;
        idle.m_Loop = true;
        idle.m_IKOnFeet = true;
        idle.m_WriteDefaultValues = false;
        if (c.mirrorParameter)
        {
            const uint32_t slot = uint32_t(constant.m_DefaultValues.Values().m_BoolValues.size());
            constant.m_Values.Append(TestControllerBlocks(), {AnimatorNameID("Mirror"), velkran::kBoolType, slot});
            EditTestDefaults(constant.m_DefaultValues, [&](velkran::ValueArray& v) { v.m_BoolValues.push_back(1); });
            idle.m_MirrorParamID = AnimatorNameID("Mirror");
        }
        Controller().SetAnimationClips(clips);
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
        const Playable* mixer = controller.GetLayerTransitionPlayable(0)->GetInputs()[0].input;
        const auto& node = *static_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input);
        for (int frame = 1; frame <= 3; ++frame)
        {
            PlayerLoop();
            EXPECT_EQ(frame == 1 ? 1u : 2u, node.m_EventPhase) << frame;
        }
        EXPECT_EQ(c.mirror, node.m_Mirror);
        EXPECT_FLOAT_EQ(c.nodeCycle, node.m_CycleOffset);
        const float t = float(3 * kStep);
        const float share = c.nodeCycle + t - std::floor(c.nodeCycle + t);
        EXPECT_NEAR(3.0f * share, rig.root->GetLocalPosition().x, 1e-4f) << "the loop starts at the offset";
        const sm::StateMachineMemory* memory = controller.GetStateMachineMemory(0);
        EXPECT_EQ(memory, node.m_StateMachineMemory);
        const AnimatorStateInfo& info = node.m_StateInfo;
        EXPECT_EQ(int32_t(idle.m_NameID), info.m_Name);
        EXPECT_EQ(int32_t(idle.m_PathID), info.m_Path);
        EXPECT_EQ(int32_t(idle.m_FullPathID), info.m_FullPath);
        EXPECT_EQ(1234, info.m_Tag);
        EXPECT_EQ(1, info.m_Loop);
        EXPECT_FLOAT_EQ(memory->m_CurrentStatePreviousTime, info.m_NormalizedTime);
        EXPECT_FLOAT_EQ(memory->m_CurrentStateDuration, info.m_Length);
        EXPECT_FLOAT_EQ(1.0f, info.m_Speed);
        EXPECT_FLOAT_EQ(1.0f, info.m_SpeedMultiplier);
        EXPECT_TRUE(node.m_ApplyFootIK);
        EXPECT_FALSE(node.m_WriteDefaults);
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
    }
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A recorded frame played back marks its machines so that the next evaluation gives the restored
// state's clips to the graph, where the fade since then had left the other state's; the mark is
// cleared once the graph is rebuilt.
TEST_F(AnimatorFrameTest, APlayedBackFrameRebuildsTheLayersGraphToTheRestoredState)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
    const Playable* transition = controller.GetLayerTransitionPlayable(0);
    const auto playing = [&]
    { return static_cast<const AnimationClipPlayable*>(transition->GetInputs()[0].input->GetInputs()[0].input); };
    AvatarPlayback playback;
    playback.Init(0);
    PlayerLoop();
    const va::ControllerMemoryState idle = controller.GetControllerMemoryState();
    playback.RecordFrame(0.0f, nullptr, &idle);
    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Open"))));
    for (int frame = 0; frame < 15; ++frame)
        PlayerLoop();
    ASSERT_EQ(1u, controller.GetStateMachineMemory(0)->m_CurrentStateIndex);
    ASSERT_EQ(clips[1], playing()->GetClip());
    const va::ControllerMemoryState open = controller.GetControllerMemoryState();
    playback.RecordFrame(0.5f, nullptr, &open);

    va::ControllerMemory* image = nullptr;
    const va::AvatarMemory* avatar = nullptr;
    EXPECT_EQ(0.0f, playback.PlayFrame(0.1f, avatar, image));
    ASSERT_NE(nullptr, image);
    controller.SetRecorderData(*image);
    EXPECT_EQ(0u, controller.GetStateMachineMemory(0)->m_CurrentStateIndex);
    EXPECT_TRUE(controller.GetStateMachineMemory(0)->m_ResetPlayableGraph);
    controller.UpdateGraph(0.0f);
    EXPECT_EQ(clips[0], playing()->GetClip()) << "Idle's clip plays again";
    EXPECT_FALSE(controller.GetStateMachineMemory(0)->m_ResetPlayableGraph);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The recorder's modes and the speed: off, a speed not above 0 is held at 0; recording refuses
// playback and takes a negative speed, which plays the recording back through the controller
// (its state time walks back over the recorded frames); leaving the recorder clamps the speed
// again. An Animator that is not built (its object inactive) records nothing.
TEST_F(AnimatorFrameTest, TheRecorderPlaysBackWhatItRecordedOnlyInItsModes)
{
    GameObject& bare = CreateGameObject("Bare", "Transform", nullptr);
    m_Roots.push_back(&bare);
    Animator& unbuilt = *static_cast<Animator*>(AddComponent(bare, "Animator"));
    bare.Deactivate(kNormalDeactivate);
    unbuilt.SetRuntimeAnimatorController(&Controller());
    ASSERT_FALSE(unbuilt.IsInitialized()) << "inactive: never built";
    unbuilt.StartRecording(10);
    EXPECT_EQ(int(Animator::kRecorderOff), unbuilt.GetRecorderMode());
    EXPECT_EQ("Not initialized", unbuilt.GetStats());

    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    AnimatorControllerPlayable& controller = *animator.GetControllerPlayable();
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(0.0f, animator.GetSpeed());
    animator.SetSpeed(1.0f);
    animator.StartRecording(0);
    ASSERT_EQ(int(Animator::kRecorderRecord), animator.GetRecorderMode());
    animator.StartPlayback();
    EXPECT_EQ(int(Animator::kRecorderRecord), animator.GetRecorderMode()) << "refused while recording";
    std::vector<float> times;
    for (int frame = 0; frame < 10; ++frame)
    {
        PlayerLoop();
        times.push_back(controller.GetStateTime());
    }
    EXPECT_FLOAT_EQ(0.0f, animator.GetRecorderStartTime());
    EXPECT_NEAR(9.0 * kStep, animator.GetRecorderStopTime(), 1e-5);
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime()) << "not in playback";

    // Backwards: each frame plays the recording back one step earlier.
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(-1.0f, animator.GetSpeed());
    EXPECT_TRUE(controller.IsInPlayback());
    for (int frame = 1; frame <= 4; ++frame)
    {
        PlayerLoop();
        EXPECT_NEAR(times[size_t(9 - frame)], controller.GetStateTime(), 1e-4f) << frame;
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * times[size_t(9 - frame)], rig.arm->GetLocalPosition(), "arm");
    }
    EXPECT_NEAR(5.0 * kStep, animator.GetRecorderStopTime() - 4.0 * kStep, 1e-5) << "nothing recorded meanwhile";

    animator.StopRecording();
    EXPECT_EQ(0.0f, animator.GetSpeed());
    EXPECT_FALSE(controller.IsInPlayback());
    animator.SetSpeed(1.0f);
    animator.StartPlayback();
    ASSERT_EQ(int(Animator::kRecorderPlayback), animator.GetRecorderMode());
    animator.SetPlaybackTime(float(3.0 * kStep + 0.001));
    EXPECT_FLOAT_EQ(float(3.0 * kStep + 0.001), animator.GetPlaybackTime());
    PlayerLoop();
    EXPECT_NEAR(times[3] + 0.001f, controller.GetStateTime(), 1e-4f) << "the frame at 3 steps, then 1 ms on";
    PlayerLoop();
    EXPECT_NEAR(times[3] + 0.001f, controller.GetStateTime(), 1e-4f) << "held without a new time";
    animator.StopPlayback();
    EXPECT_FALSE(controller.IsInPlayback());
    PlayerLoop();
    EXPECT_NEAR(times[3] + 0.001f + kStep, controller.GetStateTime(), 1e-4f) << "on from there";
    EXPECT_EQ("Clip Count: 1\nCurves Pos: 2 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 6 Constant: 3 (50.0%) Dense: 3 (50.0%) Stream: 0 (0.0%)\n",
              animator.GetStats());
}

// A match ended without completing is over at once; one asked to complete stays on until the
// next step, which ends it. A match is refused on a target outside 0-5 and while another is on.
TEST_F(AnimatorFrameTest, AnInterruptedMatchEndsAtOnceOrAtTheNextStep)
{
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    animator.SetApplyRootMotion(true);
    PlayerLoop();
    const Vector3f zero(0.0f, 0.0f, 0.0f), all(1.0f, 1.0f, 1.0f);
    animator.MatchTarget(zero, Quaternionf::identity(), 6, all, 0.0f, 0.0f, 0.9f);
    EXPECT_FALSE(animator.IsMatchingTarget()) << "no target 6";
    animator.MatchTarget(zero, Quaternionf::identity(), 0, all, 0.0f, 0.5f, 0.9f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    EXPECT_TRUE(animator.IsInMatchTargetState());
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
    animator.MatchTarget(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::identity(), 0, all, 0.0f, 0.5f, 0.9f);
    ASSERT_TRUE(animator.IsMatchingTarget()) << "waiting for 0.5";
    animator.InterruptMatchTarget(true);
    EXPECT_TRUE(animator.IsMatchingTarget());
    PlayerLoop();
    EXPECT_FALSE(animator.IsMatchingTarget());
    ExpectNear(Vector3f(1.0f, 2.0f, 3.0f), rig.root->GetPosition(), "completed onto the target");
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A match window is placed in layer 0's time line from the state's loop L and fraction f: ahead of
// f it stands as asked, begun it starts at f, over it moves one loop on, which only a looping state
// takes. A second request while one is on is ignored; a zero rotation is stored as the identity.
TEST_F(AnimatorFrameTest, AMatchWindowStandsInTheLoopOfTheStatesTimeOrTheNextOneOnlyWhenItLoops)
{
    std::vector<AnimationClip*> clips(1, static_cast<AnimationClip*>(Object::Produce(
                                             TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
    FillPositionClip(*clips[0], Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 1.0f);
    const Vector3f all(1.0f, 1.0f, 1.0f), here(1.0f, 2.0f, 3.0f);
    for (const bool loops : {true, false})
    {
        SCOPED_TRACE(loops ? "looping" : "not looping");
        va::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        constant.m_StateMachineArray[0].m_StateConstantArray[0].m_Loop = loops;
        Controller().SetAnimationClips(clips);
        Controller().SetAsset(constant);
        Animator& animator = *NewRig().animator;
        // A looping state into its second loop; one that does not loop in its first (past it any
        // window would start after its end and be ignored).
        for (int frame = 0; frame < (loops ? 38 : 8); ++frame)
            PlayerLoop();
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
        const float n = info.m_NormalizedTime;
        const float whole = std::floor(n), f = n - whole;
        ASSERT_EQ(loops ? 1.0f : 0.0f, whole);
        ASSERT_GT(f, 0.1f);
        ASSERT_LT(f, 0.5f);
        struct Case
        {
            const char* name;
            float start, end, windowStart, windowEnd;
            bool onlyWhenLooping;
        };
        const Case cases[] = {
            {"ahead of f", f + 0.1f, f + 0.4f, whole + f + 0.1f, whole + f + 0.4f, false},
            {"under way", f - 0.05f, f + 0.3f, whole + f, whole + f + 0.3f, false},
            {"over", f - 0.1f, f - 0.05f, whole + f + 0.9f, whole + f + 0.95f, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animator.MatchTarget(here, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 0, all, 1.0f, c.start, c.end);
            if (c.onlyWhenLooping && !loops)
            {
                EXPECT_FALSE(animator.IsMatchingTarget());
                continue;
            }
            ASSERT_TRUE(animator.IsMatchingTarget());
            EXPECT_NEAR(c.windowStart, animator.GetMatchStartTime(), 1e-5f);
            EXPECT_NEAR(c.windowEnd, animator.GetTargetNormalizedTime(), 1e-5f);
            EXPECT_EQ(Quaternionf::identity(), animator.GetMatchRotation());
            animator.MatchTarget(here, Quaternionf::identity(), 0, all, 1.0f, 0.0f, c.end + 2.0f);
            EXPECT_NEAR(c.windowEnd, animator.GetTargetNormalizedTime(), 1e-5f) << "the second request is ignored";
            animator.InterruptMatchTarget(false);
        }
        DestroyObjectHighLevel(m_Roots.back());
        m_Roots.pop_back();
    }
    DestroySingleObject(clips[0]);
}

// A target set on an Animator with root motion: the clip nodes tell where the walk's root will
// stand at the target time, so the target position is that far ahead of the avatar (behind it
// once the time is past: where it stood then). The walk goes (0, 0, 0) to (3, 0, 0) in one second.
TEST_F(AnimatorFrameTest, TheTargetIsWhereTheRootMotionStandsAtTheTargetTime)
{
    const std::vector<AnimationClip*> clips = WalkingTestController(Vector3f(0.0f, 0.0f, 0.0f));
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    animator.SetApplyRootMotion(true);
    PlayerLoop();
    animator.SetTarget(0, 0.5f);
    for (int frame = 2; frame <= 20; ++frame)
    {
        PlayerLoop();
        SCOPED_TRACE(frame);
        const float n = animator.GetControllerPlayable()->GetStateTime();
        const float ahead = 3.0f * (0.5f - n);
        ExpectNear(rig.root->GetPosition() + Vector3f(ahead, 0.0f, 0.0f), animator.GetTargetPosition(), "target");
    }
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Takes "OnAnimatorMove" on its game object and counts the calls.
class AnimatorMoveCounter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(AnimatorMoveCounter, Tavlo::Component)
public:
    AnimatorMoveCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<AnimatorMoveCounter>(), MessageIdentifier::kAnimatorMove,
            [](void*, int, MessageData&) { ++s_Calls; }, MessageIdentifier::kAnimatorMove.parameterType);
        MessageHandler::Get().ResolveCallbacks();
    }
    static int s_Calls;
};
int AnimatorMoveCounter::s_Calls = 0;

// Whether a component takes the move is asked again when the game object's components change:
// one added between two frames takes the move from the next frame on (the built-in path no
// longer walks the root), and once it is gone the built-in path walks the root again.
TEST_F(AnimatorFrameTest, AComponentTakingTheMoveAddedOrRemovedBetweenFramesIsHeardFromTheNextFrame)
{
    AnimatorMoveCounter::Listen();
    const std::vector<AnimationClip*> clips = WalkingTestController(Vector3f(0.0f, 0.0f, 0.0f));
    const Rig rig = NewRig();
    rig.animator->SetApplyRootMotion(true);
    GameObject& root = rig.root->GetGameObject();
    auto frames = [&](const char* phase, bool heard)
    {
        for (int frame = 0; frame < 4; ++frame)
        {
            SCOPED_TRACE(testing::Message() << phase << ", frame " << frame);
            AnimatorMoveCounter::s_Calls = 0;
            const float before = rig.root->GetPosition().x;
            PlayerLoop();
            EXPECT_EQ(heard ? 1 : 0, AnimatorMoveCounter::s_Calls);
            if (heard)
                EXPECT_FLOAT_EQ(before, rig.root->GetPosition().x) << "the taker leaves the root alone";
            else
                EXPECT_GT(rig.root->GetPosition().x, before) << "the built-in path walks the root";
        }
    };
    frames("alone", false);
    Tavlo::Component* counter = AddComponent(root, "AnimatorMoveCounter");
    ASSERT_NE(nullptr, counter);
    frames("with the taker", true);
    DestroyObjectHighLevel(counter);
    frames("taker gone", false);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests
TAVLO_IMPLEMENT_CLASS(AnimatorTests::AnimatorMoveCounter, "AnimatorMoveCounter", "AnimatorTests", 1592, kClassNone);

namespace AnimatorTests
{
// Idle holds the root at (1, 0, 0); Open only turns it. After the fade to Open, a state that
// writes defaults puts the root back where the rig stands it (5, 0, 0); one that does not leaves it
// where Idle put it. The turn is Open's either way.
TEST_F(AnimatorFrameTest, AStateWithoutDefaultsLeavesWhatItsClipDoesNotAnimateWhereTheLastStatePutIt)
{
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 2; ++i)
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
    FillPositionClip(*clips[0], Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    FillRotationClip(*clips[1], Vector3f(0.0f, 1.0f, 0.0f), 90.0f, 90.0f, 1.0f);
    for (const bool writeDefaults : {true, false})
    {
        SCOPED_TRACE(writeDefaults);
        va::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        constant.m_StateMachineArray[0].m_StateConstantArray[1].m_WriteDefaultValues = writeDefaults;
        Controller().SetAnimationClips(clips);
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        PlayerLoop();
        PlayerLoop();
        ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "in Idle");
        rig.animator->SetTrigger(int(AnimatorNameID("Open")));
        for (int frame = 0; frame < 15; ++frame)
            PlayerLoop();
        ASSERT_FALSE(rig.animator->IsInTransition(0));
        ExpectNear(writeDefaults ? Vector3f(5.0f, 0.0f, 0.0f) : Vector3f(1.0f, 0.0f, 0.0f),
                   rig.root->GetLocalPosition(), "in Open");
        const Quaternionf turn = rig.root->GetLocalRotation();
        EXPECT_NEAR(std::sqrt(0.5f), std::fabs(turn.y), 1e-4f);
        EXPECT_NEAR(std::sqrt(0.5f), std::fabs(turn.w), 1e-4f);
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
    }
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Culling by the renderers of the hierarchy: the arm and the hand carry mesh renderers, registered
// in the renderer scene and not yet seen.
class AnimatorCullingTest : public AnimatorFrameTest
{
protected:
    struct CulledRig
    {
        Rig rig;
        Renderer* arm;
        Renderer* hand;
    };
    CulledRig NewCulledRig(int mode)
    {
        const Rig rig = NewRig();
        CulledRig culled{rig, static_cast<Renderer*>(AddComponent(rig.arm->GetGameObject(), "MeshRenderer")),
                         static_cast<Renderer*>(AddComponent(rig.hand->GetGameObject(), "MeshRenderer"))};
        Renderer::UpdateAllRenderersInternal(true);
        rig.animator->SetCullingMode(mode);
        return culled;
    }
    float StateTime(const Rig& rig) const { return rig.animator->GetControllerPlayable()->GetStateTime(); }
    Vector3f ArmAt(float time) const { return kArmFrom + (kArmTo - kArmFrom) * std::fmin(time, 1.0f); }
};

TEST_F(AnimatorCullingTest, EachModeEvaluatesAndWritesAnUnseenAnimatorAsItSays)
{
    const struct
    {
        int mode;
        bool advances, writes;
    } cases[] = {{Animator::kCullingNone, true, true},
                 {Animator::kCullingSkipWrites, true, false},
                 {Animator::kCullingPause, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const CulledRig culled = NewCulledRig(c.mode);
        ASSERT_TRUE(culled.arm->IsInScene());
        EXPECT_EQ(c.mode == Animator::kCullingNone, culled.rig.animator->IsVisible());
        // Mode none registers nothing; the others track both renderers.
        EXPECT_EQ(c.mode == Animator::kCullingNone ? 0u : 2u, culled.rig.animator->GetContainedRenderers().size());
        EXPECT_EQ(c.mode != Animator::kCullingNone, culled.arm->HasEvents());
        const int expectedState = c.mode == Animator::kCullingPause ? kPlayStatePaused : kPlayStatePlaying;
        EXPECT_EQ(expectedState, culled.rig.animator->GetControllerPlayable()->GetPlayState());
        for (int frame = 0; frame < 6; ++frame)
            PlayerLoop();
        EXPECT_NEAR(c.advances ? float(6 * kStep) : 0.0f, StateTime(culled.rig), 1e-5f);
        if (c.writes)
            ExpectNear(ArmAt(float(6 * kStep)), culled.rig.arm->GetLocalPosition(), "written");
        else
            ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), culled.rig.arm->GetLocalPosition(), "never written unseen");
        // Seen: caught up and written in the call itself; a paused one steps by one frame.
        culled.hand->RendererBecameVisible();
        EXPECT_TRUE(culled.rig.animator->IsVisible());
        const float caughtUp = c.mode == Animator::kCullingPause ? float(kStep) : float(6 * kStep);
        EXPECT_NEAR(caughtUp, StateTime(culled.rig), 1e-5f);
        ExpectNear(ArmAt(caughtUp), culled.rig.arm->GetLocalPosition(), "written when seen");
        EXPECT_EQ(kPlayStatePlaying, culled.rig.animator->GetControllerPlayable()->GetPlayState());
        PlayerLoop();
        EXPECT_NEAR(caughtUp + float(kStep), StateTime(culled.rig), 1e-5f);
        ExpectNear(ArmAt(caughtUp + float(kStep)), culled.rig.arm->GetLocalPosition(), "then every frame");
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
    }
}

TEST_F(AnimatorCullingTest, ItStaysSeenWhileOneTrackedRendererIsAndPausesWhenNoneIs)
{
    const CulledRig culled = NewCulledRig(Animator::kCullingPause);
    Animator& animator = *culled.rig.animator;
    culled.arm->RendererBecameVisible();
    culled.hand->RendererBecameVisible();
    PlayerLoop();
    const float seen = StateTime(culled.rig);
    // One of the two destroyed: it leaves the list and the other still shows the Animator.
    DestroyObjectHighLevel(culled.arm);
    EXPECT_EQ(std::vector<int>{culled.hand->GetInstanceID()}, animator.GetContainedRenderers());
    EXPECT_TRUE(animator.IsVisible());
    // The other one unseen: paused, the state keeps its time.
    culled.hand->RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_EQ(kPlayStatePaused, animator.GetControllerPlayable()->GetPlayState());
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_NEAR(seen, StateTime(culled.rig), 1e-5f);
    // Culling switched off: visible, playing again.
    animator.SetCullingMode(Animator::kCullingNone);
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_TRUE(animator.GetContainedRenderers().empty());
    EXPECT_FALSE(culled.hand->HasEvents()) << "its callback is gone";
    EXPECT_EQ(kPlayStatePlaying, animator.GetControllerPlayable()->GetPlayState());
    PlayerLoop();
    EXPECT_NEAR(seen + float(kStep), StateTime(culled.rig), 1e-5f);
}

TEST_F(AnimatorCullingTest, TimeStoppedOrAHierarchyWithoutRenderersIsNeverCaughtUp)
{
    // No renderer below: never seen, paused, evaluated only for its first evaluation.
    const Rig bare = NewRig();
    bare.animator->SetCullingMode(Animator::kCullingPause);
    EXPECT_FALSE(bare.animator->IsVisible());
    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();
    EXPECT_NEAR(0.0f, StateTime(bare), 1e-5f);
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), bare.arm->GetLocalPosition(), "never written");
    // Seen while time stands still: visible, but neither caught up nor playing again.
    const CulledRig culled = NewCulledRig(Animator::kCullingPause);
    m_Clock.Time().SetTimeScale(0.0f);
    PlayerLoop();
    culled.hand->RendererBecameVisible();
    EXPECT_TRUE(culled.rig.animator->IsVisible());
    EXPECT_EQ(kPlayStatePaused, culled.rig.animator->GetControllerPlayable()->GetPlayState());
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), culled.rig.arm->GetLocalPosition(), "not caught up");
    m_Clock.Time().SetTimeScale(1.0f);
}

// Tracking is dropped while the game object is inactive and made again when it is active, or when
// a renderer is added to the Animator's own game object.
TEST_F(AnimatorCullingTest, TrackingFollowsActivationAndRenderersAddedToTheAnimatorsObject)
{
    const CulledRig culled = NewCulledRig(Animator::kCullingSkipWrites);
    GameObject& root = culled.rig.root->GetGameObject();
    ASSERT_EQ(2u, culled.rig.animator->GetContainedRenderers().size());
    root.SetSelfActive(false);
    EXPECT_TRUE(culled.rig.animator->GetContainedRenderers().empty());
    EXPECT_FALSE(culled.arm->HasEvents());
    root.SetSelfActive(true);
    EXPECT_EQ(2u, culled.rig.animator->GetContainedRenderers().size());
    EXPECT_TRUE(culled.arm->HasEvents());
    const auto* own = static_cast<Renderer*>(AddComponent(root, "MeshRenderer"));
    ASSERT_NE(nullptr, own);
    const std::vector<int>& tracked = culled.rig.animator->GetContainedRenderers();
    ASSERT_EQ(3u, tracked.size());
    EXPECT_EQ(own->GetInstanceID(), tracked.front()) << "parent before children";
}

TEST_F(AnimatorCullingTest, TheAnimatedRenderersAreTheMaterialBindingsTargetsInOrderOnceInARow)
{
    const CulledRig culled = NewCulledRig(Animator::kCullingNone);
    TavloEngine::Animation::AnimatorGenericBindingConstant bindings;
    const uint32_t material = 22, slot = 21;
    auto curve = [&](uint32_t kind, Object* target)
    {
        BoundCurve bound;
        bound.kind = kind;
        bound.targetObject = target;
        bindings.genericBindings.push_back(bound);
    };
    curve(material, culled.arm);
    curve(material, culled.arm);
    curve(slot, culled.hand);
    curve(material, nullptr);
    curve(material, culled.hand);
    curve(material, culled.arm);
    std::vector<int> renderers;
    Animator::CollectAnimatedRenderers(bindings, renderers);
    EXPECT_EQ(
        (std::vector<int>{culled.arm->GetInstanceID(), culled.hand->GetInstanceID(), culled.arm->GetInstanceID()}),
        renderers);
}

// A clip that animates the arm renderer's "_Glossiness" (a stored curve of the renderer class's
// material-property kind): the Animator writes it into the renderer's own property values, counts
// the renderer as animated, and clears its values when the Animator's object is deactivated.
TEST_F(AnimatorCullingTest, DeactivationClearsThePropertyValuesItsClipsAnimated)
{
    InitializeRendererAnimationBindingInterface();
    const IAnimationBinding* material =
        TavloEngine::Animation::GenericAnimationBindingCache::Get().GetCustomBinding(22);
    ASSERT_NE(nullptr, material);
    GenericBinding gloss;
    ASSERT_TRUE(material->GenerateBinding("material._Glossiness", false, gloss));
    gloss.path = PathHash("Arm");
    gloss.classID = uint16_t(TypeOf<Renderer>()->GetPersistentTypeID());
    gloss.customType = 22;
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    va::ClipDraft dense;
    dense.m_DenseClip.m_FrameCount = 2;
    dense.m_DenseClip.m_CurveCount = 1;
    dense.m_DenseClip.m_SampleRate = 1.0f;
    dense.m_DenseClip.m_SampleArray = {0.25f, 0.75f};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(dense);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings = {gloss};
    clip->SetMuscleClip(std::move(muscle), 64, bindings);
    // The fixture's controller plays it in the place of its own clip.
    DestroySingleObject(m_Clip);
    m_Clip = clip;
    const CulledRig culled = NewCulledRig(Animator::kCullingNone);
    culled.rig.animator->Rebind(false); // bound again with the renderers there
    ASSERT_TRUE(culled.rig.animator->IsInitialized());
    EXPECT_EQ(std::vector<int>{culled.arm->GetInstanceID()}, culled.rig.animator->GetAnimatedRenderers());
    PlayerLoop();
    ASSERT_NE(nullptr, culled.arm->GetCustomProperties()) << "written by the clip";
    EXPECT_EQ(nullptr, culled.hand->GetCustomProperties());
    culled.rig.root->GetGameObject().SetSelfActive(false);
    EXPECT_EQ(nullptr, culled.arm->GetCustomProperties()) << "cleared with the Animator";
    EXPECT_TRUE(culled.rig.animator->GetAnimatedRenderers().empty());
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The walk of (0, 0, 0) to (3, 0, 0) in one second, matched on the root between 0.1 and 0.6 of the
// state: at any frame rate the match ends in the first step that reaches 0.6, with the root exactly
// on the match position at 0.6 (a step that ends past it walks on by the rest). With zero weights
// it ends at the same step and the root walks as it would.
TEST_F(AnimatorFrameTest, AFullWeightMatchPutsTheRootOnTheTargetAtTheEndTimeAtEveryFrameRate)
{
    struct Case
    {
        double fps;
        float weight;
    };
    const Case cases[] = {{20.0, 1.0f}, {30.0, 1.0f}, {144.0, 1.0f}, {30.0, 0.0f}};
    const Vector3f goal(10.0f, 1.0f, -2.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fps << " a second, weight " << c.weight);
        m_Clock.Remove();
        m_Clock.Install(1.0 / c.fps);
        const std::vector<AnimationClip*> clips = WalkingTestController(Vector3f(3.0f, 0.0f, 0.0f));
        const Rig rig = NewRig();
        Animator& animator = *rig.animator;
        animator.SetApplyRootMotion(true);
        PlayerLoop();
        const Vector3f all(c.weight, c.weight, c.weight);
        animator.MatchTarget(goal, Quaternionf::identity(), 0, all, c.weight, 0.1f, 0.6f);
        ASSERT_TRUE(animator.IsMatchingTarget());
        const Vector3f start = rig.root->GetPosition();
        const float n0 = animator.GetControllerPlayable()->GetStateTime();
        float n = n0;
        int frames = 0;
        while (animator.IsMatchingTarget() && frames++ < 1000)
        {
            PlayerLoop();
            n = animator.GetControllerPlayable()->GetStateTime();
            ASSERT_TRUE(std::isfinite(rig.root->GetPosition().x));
        }
        EXPECT_GE(n, 0.6f - 1e-5f) << "not before the end time";
        EXPECT_LT(n, 0.6f + 1.0f / c.fps) << "in the step that reaches it";
        if (c.weight > 0.0f)
            ExpectNear(goal + Vector3f(3.0f * (n - 0.6f), 0.0f, 0.0f), rig.root->GetPosition(),
                       "on the target at 0.6, walked on from there in a step that passes it");
        else
            ExpectNear(start + Vector3f(3.0f * (n - n0), 0.0f, 0.0f), rig.root->GetPosition(), "walked as unmatched");
        DestroyObjectHighLevel(m_Roots.back());
        m_Roots.pop_back();
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The parameter calls address the controller nodes of the graph bound to the Animator: 64 with
// none bound (a disabled Animator), 0 for a graph without controller nodes; setters combine the
// codes of every node (5: only the second has "Close"), getters answer the first's; a damped set
// moves from the read value by the damper's share.
TEST_F(AnimatorFrameTest, ParameterCallsCombineTheCodesOfEveryControllerNodeOfTheBoundGraph)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    const int speed = Animator::ScriptingStringToCRC32("Speed", 5);
    const int open = Animator::ScriptingStringToCRC32("Open", 4);
    const int missing = Animator::ScriptingStringToCRC32("Missing", 7);
    const int close = Animator::ScriptingStringToCRC32("Close", 5);
    float value = -1.0f;
    EXPECT_EQ(1, animator.SetFloat(speed, 0.0f));
    EXPECT_EQ(1, animator.SetFloatDamp(speed, 10.0f, 1.0f, 1.0f));
    EXPECT_EQ(1, animator.GetFloat(speed, value));
    EXPECT_EQ(5.0f, value) << "halfway with damp time and delta 1";
    EXPECT_EQ(1, animator.SetFloatDamp(speed, 8.0f, 0.0f, 1.0f));
    animator.GetFloat(speed, value);
    EXPECT_EQ(8.0f, value) << "at once without damping";
    EXPECT_EQ(2, animator.SetInteger(speed, 3));
    EXPECT_EQ(4, animator.SetBool(missing, true));
    EXPECT_EQ(1, animator.SetTrigger(open));
    EXPECT_TRUE(animator.HasParameter(open));
    EXPECT_FALSE(animator.HasParameter(missing));

    // A second controller, with "Close" in the place of "Open", beside the Animator's own under
    // one mixer.
    AnimatorController* other = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    TestControllerDescription plain;
    plain.trigger = "Close";
    SetTestController(*other, plain, clips);
    {
        AnimatorControllerPlayable second;
        second.SetAnimatorController(other);
        Playable mixer(kDirectorPlayerTypeGeneric), empty(kDirectorPlayerTypeGeneric);
        ASSERT_TRUE(Playable::Connect(animator.GetControllerPlayable(), &mixer, 0, 0));
        ASSERT_TRUE(Playable::Connect(&second, &mixer, 0, 1));
        animator.Stop();
        EXPECT_EQ(64, animator.SetFloat(speed, 1.0f)) << "nothing bound";
        EXPECT_EQ(64, animator.GetFloat(speed, value));
        EXPECT_EQ(-1.0f, animator.GetLayerWeight(0));
        animator.Play(empty.Handle(), nullptr);
        EXPECT_EQ(0, animator.SetFloat(speed, 1.0f)) << "no controller node in the graph";
        EXPECT_EQ(64, animator.GetFloat(speed, value));
        EXPECT_EQ(0, animator.GetLayerCount());
        animator.Stop();
        animator.Play(mixer.Handle(), nullptr);
        std::vector<AnimatorControllerPlayable*> nodes;
        animator.CollectControllerPlayables(nodes);
        ASSERT_EQ(2u, nodes.size());
        EXPECT_EQ(animator.GetControllerPlayable(), nodes[0]);
        EXPECT_EQ(&second, nodes[1]);
        EXPECT_EQ(1, animator.SetFloat(speed, 2.0f)) << "done on both";
        EXPECT_EQ(5, animator.SetTrigger(close)) << "missing on the first, done on the second";
        double read = 0.0;
        EXPECT_EQ(1, second.GetParameter(uint32_t(close), AnimatorControllerPlayable::kParameterTrigger, read));
        EXPECT_EQ(1.0, read);
        EXPECT_EQ(1, second.GetParameter(uint32_t(speed), AnimatorControllerPlayable::kParameterFloat, read));
        EXPECT_EQ(2.0, read) << "set on the second too";
        bool flag = true;
        EXPECT_EQ(4, animator.GetBool(close, flag)) << "the first's answer";
        EXPECT_FALSE(flag);
        animator.SetLayerWeight(0, 0.25f);
        EXPECT_EQ(0.25f, second.GetLayerWeight(0));
        animator.Stop();
        Playable::Disconnect(&mixer, 1);
        Playable::Disconnect(&mixer, 0);
        second.SetAnimatorController(nullptr);
    }
    animator.Play(animator.GetControllerPlayable()->Handle(), nullptr);
    EXPECT_EQ(1, animator.GetFloat(speed, value));
    EXPECT_EQ(2.0f, value);
    DestroySingleObject(other);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The controller's data reaches other parts through the Animator's controller nodes: none without a
// controller, and then a caller's blend tree outputs stay as they were.
TEST_F(AnimatorFrameTest, TheControllersConstantStateNamesAndBlendTreesComeThroughItsControllerNodes)
{
    Animator& animator = *NewRig().animator;
    ASSERT_TRUE(animator.Prepare());
    const va::ControllerConstant* constant = animator.GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(animator.GetControllerPlayable()->GetControllerConstant(), constant);
    const sm::StateConstant& state = constant->m_StateMachineArray[0].m_StateConstantArray[0];
    const va::BlendTreeConstant* tree = nullptr;
    va::BlendTreeWorkspace* workspace = nullptr;
    animator.GetRootBlendTreeConstantAndWorkspace(0, int(state.m_FullPathID), tree, workspace);
    EXPECT_EQ(sm::GetBlendTreeConstant(state, 0), tree);
    EXPECT_NE(nullptr, tree);
    EXPECT_NE(nullptr, workspace);
    // The controller node's scratch: one output per machine, the tree workspace the state is
    // evaluated in among them.
    va::ControllerWorkspace* scratch = animator.GetControllerWorkspace();
    ASSERT_NE(nullptr, scratch);
    EXPECT_EQ(animator.GetControllerPlayable()->GetControllerWorkspace(), scratch);
    ASSERT_EQ(uint32_t(constant->m_StateMachineArray.size()), scratch->m_StateMachineCount);
    ASSERT_NE(nullptr, scratch->m_StateMachineOutput);
    EXPECT_EQ(&scratch->m_StateMachineOutput[0]->m_Workspace, workspace);
    EXPECT_EQ(constant->m_DefaultValues.Values().m_BoolValues.size(), scratch->m_TriggerConsumedCount);
    EXPECT_EQ(animator.GetControllerPlayable()->GetStateMachineOutput(0), scratch->m_StateMachineOutput[0]);
    Controller().SetIDName(state.m_PathID, "Base Layer.Swing");
    EXPECT_EQ("Base Layer.Swing", animator.ResolveHash(int(state.m_PathID)));
    EXPECT_EQ("Base Layer.Swing", animator.GetAnimatorStateName(0, true));
    EXPECT_EQ("", animator.GetAnimatorStateName(0, false)) << "no next state outside a transition";

    EXPECT_EQ(Controller().GetAnimationSetBindings(), animator.GetAnimationSetBindings());
    EXPECT_NE(nullptr, animator.GetAnimationSetBindings());

    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(nullptr, animator.GetControllerConstant());
    EXPECT_EQ(nullptr, animator.GetControllerWorkspace());
    EXPECT_EQ(nullptr, animator.GetAnimationSetBindings());
    EXPECT_TRUE(animator.GetStateMachineBehaviours().empty());
    EXPECT_EQ("", animator.ResolveHash(int(state.m_PathID)));
    EXPECT_EQ("", animator.GetAnimatorStateName(0, true));
    const va::BlendTreeConstant* const foundTree = tree;
    va::BlendTreeWorkspace* const foundWorkspace = workspace;
    animator.GetRootBlendTreeConstantAndWorkspace(0, int(state.m_FullPathID), tree, workspace);
    EXPECT_EQ(foundTree, tree) << "left as the caller held it";
    EXPECT_EQ(foundWorkspace, workspace);
    EXPECT_FALSE(animator.ShouldInterruptMatchTarget()) << "no match active";
}

// A new hierarchy kind drops the Animator's bound state; the old kind again is built at the next
// need. Setting the kind it has changes nothing.
TEST_F(AnimatorFrameTest, ANewHierarchyKindDropsTheBoundStateUntilItIsNeeded)
{
    Animator& animator = *NewRig().animator;
    ASSERT_TRUE(animator.IsInitialized());
    animator.SetHasTransformHierarchy(true);
    EXPECT_TRUE(animator.IsInitialized()) << "no change";
    animator.SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(animator.Prepare()) << "without an avatar an optimised hierarchy has nothing to evaluate";
    animator.SetHasTransformHierarchy(true);
    EXPECT_TRUE(animator.Prepare());
    EXPECT_TRUE(animator.IsInitialized());
}
// The avatar transform's scale and the memory hint answer for an initialised Animator only; the
// hint names the memory its bound state takes, which grows with what it binds.
TEST_F(AnimatorFrameTest, TheAvatarScaleAndTheMemoryHintAnswerOnlyForAnInitialisedAnimator)
{
    Animator& animator = *NewRig().animator;
    ASSERT_TRUE(animator.IsInitialized());
    animator.SetAvatarScale(Vector3f(2.0f, 3.0f, 4.0f));
    ExpectNear(Vector3f(2.0f, 3.0f, 4.0f), animator.GetAvatarScale(), "set while initialised");
    const std::string hints = animator.GetPerformanceHints();
    EXPECT_EQ(0u, hints.find("Instance memory: ")) << hints;
    const std::string size = hints.substr(std::strlen("Instance memory: "));
    ASSERT_FALSE(size.empty());
    EXPECT_TRUE(size.ends_with(" B") || size.ends_with(" KB") || size.ends_with(" MB")) << size;
    EXPECT_GT(animator.GetRuntimeMemorySize(), sizeof(Animator));

    GameObject& bare = CreateGameObject("Bare", "Transform", nullptr);
    m_Roots.push_back(&bare);
    Animator& none = *static_cast<Animator*>(AddComponent(bare, "Animator"));
    none.SetHasTransformHierarchy(false);
    ASSERT_FALSE(none.Prepare()) << "an optimised hierarchy without avatar";
    EXPECT_EQ("Not initialized", none.GetPerformanceHints());
    none.SetAvatarScale(Vector3f(2.0f, 3.0f, 4.0f));
    ExpectNear(Vector3f(1.0f, 1.0f, 1.0f), none.GetAvatarScale(), "no effect uninitialised");
}

// A rebind that writes defaults puts every bound transform back where it stood when bound, before
// the bound state goes; what the clip does not animate stays.
TEST_F(AnimatorFrameTest, ARebindWritingDefaultsPutsTheBoundTransformsBackBeforeItLetsGo)
{
    const Rig rig = NewRig();
    for (int frame = 0; frame < 6; ++frame)
        PlayerLoop();
    ASSERT_GT(std::fabs(rig.arm->GetLocalPosition().x - 9.0f), 1.0f) << "the clip moved the arm";
    rig.hand->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
    rig.animator->SetRuntimeAnimatorController(nullptr);
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), rig.arm->GetLocalPosition(), "arm back to its bound place");
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f) + Vector3f(5.0f, 0.0f, 0.0f), rig.arm->GetPosition(),
               "its world place follows");
    ExpectNear(Vector3f(0.0f, 0.25f, 0.0f), rig.hand->GetLocalPosition(), "the constant hand is not bound");
    ExpectNear(Vector3f(5.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "root untouched");
}

// An Animator without avatar evaluates into records of an empty avatar constant of its own. Any one
// of their blocks refused (the constant's, a record's, the bindings' values or mask): one error,
// the Animator not initialised and not set up again by the next Prepare (no error a frame), and
// nothing left once it is cleared; the next rebind with memory binds it whole, without a message.
TEST_F(AnimatorFrameTest, AnAnimatorWhoseAvatarRecordsAreRefusedLogsOnceAndLeavesNothing)
{
    GameObject& root = CreateGameObject("Solo", "Transform", nullptr);
    m_Roots.push_back(&root);
    Animator& animator = *static_cast<Animator*>(AddComponent(root, "Animator"));
    ASSERT_TRUE(animator.Prepare()) << "no avatar, a hierarchy: an empty avatar constant of its own";
    animator.ClearObject();
    const size_t allocators = PlayableAllocator::GetLiveAllocatorCount();
    int refused = 0;
    for (int granted = 0; granted < 64; ++granted)
    {
        SCOPED_TRACE(granted);
        LogCapture log;
        PlayableAllocator::RefuseOneAfter(granted);
        animator.Rebind(false);
        PlayableAllocator::RefuseAfter(-1);
        if (animator.IsInitialized())
        {
            EXPECT_EQ("", log.Text()) << "nothing refused";
            break;
        }
        ++refused;
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << log.Text();
        EXPECT_EQ("The Animator could not make its avatar's records: out of memory",
                  lines[0].text.substr(0, lines[0].text.find('\n')));
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_FALSE(animator.Prepare());
        EXPECT_FALSE(animator.Prepare());
        EXPECT_EQ(1u, log.Lines().size()) << "not asked for again";
        animator.ClearObject();
        EXPECT_EQ(allocators, PlayableAllocator::GetLiveAllocatorCount()) << "every block given back";
        animator.Rebind(false);
        EXPECT_TRUE(animator.IsInitialized());
        EXPECT_EQ(1u, log.Lines().size());
        animator.ClearObject();
    }
    EXPECT_GE(refused, 8) << "the constant, the four records, the motion output, values and mask";
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Outside a controller's graph a clip node keeps its own clock: once per frame identifier, by the
// frame's step times its speed, not while paused; its duration is its clip's length and cannot be
// set; a time set is its previous time too.
TEST_F(AnimatorFrameTest, AClipNodeOutsideAControllerKeepsItsOwnClock)
{
    AnimationClipPlayable node(m_Clip, -1);
    EXPECT_EQ(1.0, node.GetDuration());
    EXPECT_TRUE(node.IsLocked(Playable::kLockInputs)) << "no inputs for a clip node";
    struct Step
    {
        int frame;
        double from, to;
        float speed;
        int state;
        double time, previous;
        uint32_t phase;
    };
    const Step steps[] = {
        {1, 0.0, 0.0, 1.0f, kPlayStatePlaying, 0.0, 0.0, 0},  // a first step of 0 starts no events
        {2, 0.0, 0.1, 2.0f, kPlayStatePlaying, 0.2, 0.0, 1},  // twice the step; the first that advances
        {2, 0.1, 0.2, 2.0f, kPlayStatePlaying, 0.2, 0.0, 1},  // the same frame again: once only
        {3, 0.1, 0.2, 2.0f, kPlayStatePaused, 0.2, 0.0, 1},   // paused: held
        {4, 0.2, 0.3, -1.0f, kPlayStatePlaying, 0.1, 0.2, 2}, // backwards
    };
    for (const Step& step : steps)
    {
        FrameData frame;
        frame.m_FrameID = step.frame;
        frame.m_LastTime = step.from;
        frame.m_Time = step.to;
        node.m_Speed = step.speed;
        node.Playable::SetPlayState(step.state);
        node.PrepareFrame(frame, nullptr);
        EXPECT_NEAR(step.time, node.GetTime(), 1e-6) << "frame " << step.frame;
        EXPECT_NEAR(step.previous, node.m_PreviousTime, 1e-6) << "frame " << step.frame;
        EXPECT_EQ(step.phase, node.m_EventPhase) << "frame " << step.frame;
    }
    node.SetTime(0.75);
    EXPECT_EQ(0.75, node.GetTime());
    EXPECT_EQ(0.75, node.m_PreviousTime) << "a jump carries no motion";
    LogCapture log;
    node.SetDuration(5.0);
    EXPECT_EQ(1.0, node.GetDuration());
    ASSERT_EQ(1u, log.Count());
    const std::string text =
        "Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip";
    EXPECT_EQ(text, log.Lines()[0].text.substr(0, text.size()));
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
}

// A script's graph played on the Animator replaces its controller: its clips make the layout, its
// clip node's own clock drives the arm, a script node above it passes it through, and a clip
// connected later is bound at the next frame.
TEST_F(AnimatorFrameTest, AScriptsGraphPlayedOnTheAnimatorMovesWhatItsClipsAnimate)
{
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    AnimationClip* hold =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillPositionClip(*hold, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    {
        AnimationClipPlayable move(m_Clip, -1), held(hold, -1);
        AnimationMixerPlayable mixer;
        Playable script(kDirectorPlayerTypeGeneric);
        ASSERT_TRUE(Playable::Connect(&move, &mixer, 0, 0));
        mixer.SetInputWeight(0, 1.0f);
        ASSERT_TRUE(Playable::Connect(&mixer, &script, 0, 0));
        script.SetInputWeight(0, 1.0f); // the director prepares what is weighted
        animator.Play(script.Handle(), nullptr);
        double last = move.GetTime();
        for (int frame = 0; frame < 6; ++frame)
        {
            PlayerLoop();
            ASSERT_TRUE(animator.IsInitialized()) << "bound to the played graph";
            EXPECT_NEAR(last + kStep, move.GetTime(), 1e-5) << "the node's own clock";
            last = move.GetTime();
            ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(last), rig.arm->GetLocalPosition(), "arm");
            ExpectNear(Vector3f(5.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "root: no clip animates it yet");
        }
        EXPECT_FALSE(animator.GetControllerPlayable()->IsInitialized()) << "the controller no longer plays";

        // A clip that holds the root, connected by the script at full weight, the first at none.
        ASSERT_TRUE(Playable::Connect(&held, &mixer, 0, 1));
        mixer.SetInputWeight(0, 0.0f);
        mixer.SetInputWeight(1, 1.0f);
        PlayerLoop();
        ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "the new clip is bound and plays");
        EXPECT_FALSE(mixer.ComputeNeedsBindingRebuilded()) << "the marks are cleared once bound";
        animator.Stop();
    }
    // The graph is gone: the Animator plays its controller again.
    animator.Play(animator.GetControllerPlayable()->Handle(), nullptr);
    PlayerLoop();
    EXPECT_TRUE(animator.GetControllerPlayable()->IsInitialized());
    DestroySingleObject(hold);
}

// One graph played on two Animators is bound by the first only: the second says so once and moves
// nothing until the first lets go (stops, is disabled or destroyed), then binds it.
TEST_F(AnimatorFrameTest, AScriptsGraphAnotherAnimatorPlaysIsLeftAloneUntilItLetsGo)
{
    enum LetGo
    {
        kStop,
        kDisable,
        kDestroy
    };
    for (LetGo letGo : {kStop, kDisable, kDestroy})
    {
        SCOPED_TRACE(letGo);
        const Rig first = NewRig(), second = NewRig();
        first.root->GetGameObject().SetName("First");
        second.root->GetGameObject().SetName("Second");
        AnimationClipPlayable move(m_Clip, -1);
        first.animator->Play(move.Handle(), nullptr);
        PlayerLoop();
        const Vector3f secondArm = second.arm->GetLocalPosition();
        LogCapture log;
        second.animator->Play(move.Handle(), nullptr);
        for (int frame = 0; frame < 3; ++frame)
        {
            PlayerLoop();
            ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(move.GetTime()), first.arm->GetLocalPosition(), "first");
            ExpectNear(secondArm, second.arm->GetLocalPosition(), "second: unmoved");
            EXPECT_FALSE(second.animator->IsInitialized());
        }
        ASSERT_EQ(1u, log.Count()) << "once, not every frame";
        EXPECT_EQ("Animator on 'Second' cannot play a graph that another Animator plays already",
                  log.Lines()[0].text.substr(0, 76));
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);

        if (letGo == kStop)
            first.animator->Stop();
        else if (letGo == kDisable)
            first.animator->SetEnabled(false);
        else
        {
            m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &first.root->GetGameObject()));
            DestroyObjectHighLevel(&first.root->GetGameObject());
        }
        const Vector3f firstArm = letGo == kDestroy ? Vector3f() : first.arm->GetLocalPosition();
        PlayerLoop();
        PlayerLoop();
        EXPECT_TRUE(second.animator->IsInitialized()) << "bound once the first let go";
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(move.GetTime()), second.arm->GetLocalPosition(), "second");
        if (letGo != kDestroy)
        {
            ExpectNear(firstArm, first.arm->GetLocalPosition(), "first: no longer moved");
            // Played again while the second holds it: the first is now the one left out.
            first.animator->SetEnabled(true);
            first.animator->Play(move.Handle(), nullptr);
            PlayerLoop();
            EXPECT_FALSE(first.animator->IsInitialized());
            EXPECT_EQ(2u, log.Count());
            first.animator->Stop();
        }
        const auto lines = log.Lines();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [](const auto& line) { return line.text.find("'Second'") != std::string::npos; }));
        second.animator->Stop();
    }
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// An offset node places the absolute motion, so its clips give the motion over every loop they
// played; without one a clip's motion is that of its current loop. A plain mixer asks for nothing.
TEST_F(AnimatorFrameTest, AnOffsetNodeAsksItsClipsForTheAbsoluteMotionOverEveryLoop)
{
    AnimationClip* walk =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillRootMotionClip(*walk, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 1.0f);
    TavloEngine::Animation::AnimationSetBindings* set = TavloEngine::Animation::CreateAnimationSetBindings({walk});
    ASSERT_NE(nullptr, set);
    AnimationPlayableEvaluationConstant constant;
    constant.m_AnimationSet = set->animationSet;
    constant.m_ValuesConstant = set->animationSet->m_ValuesConstant;
    velkran::ValueArray defaults = velkran::CreateValueArray(*constant.m_ValuesConstant);
    constant.m_DefaultValues = &defaults;
    constant.m_GenericRootMotion = true;
    {
        AnimationClipPlayable clip(walk, -1);
        AnimationOffsetPlayable offset;
        AnimationMixerPlayable mixer;
        ASSERT_TRUE(Playable::Connect(&clip, &offset, 0, 0));
        EXPECT_TRUE(offset.GetApplyMotionX());
        EXPECT_FALSE(mixer.GetApplyMotionX()) << "no inputs";
        ASSERT_TRUE(Playable::Connect(&offset, &mixer, 0, 0));
        EXPECT_TRUE(mixer.GetApplyMotionX()) << "an offset below";
        for (const bool apply : {false, true})
        {
            constant.m_ApplyMotionX = apply;
            offset.AnimationPlayableAllocateRecursive(constant);
            clip.SetTime(1.5);
            clip.m_PreviousTime = 1.4;
            velkran::ValueArray values = defaults;
            velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*constant.m_ValuesConstant);
            va::MotionOutput motion;
            AnimationNodeState state;
            state.m_Values = &values;
            state.m_Mask = &mask;
            state.m_MotionOutput = &motion;
            AnimationPlayableEvaluateBegin(state);
            offset.ProcessAnimation(constant, state);
            EXPECT_NEAR(apply ? 4.5f : 1.5f, motion.m_MotionX.t.x, 1e-3f) << "apply " << apply;
        }
    }
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
    DestroySingleObject(walk);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A sample leaves the controller's parameters as the sampled clip's curves drive them: a curve named
// like "Speed" on the Animator gives its value at the sampled time, a parameter no curve drives keeps
// its default; nothing is there before a sample, and a name that is no parameter is refused.
TEST_F(AnimatorFrameTest, ASamplesCurvesDriveTheControllersParametersItReadsBack)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    auto* drive =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    GenericBinding speed;
    speed.attribute = AnimatorNameID("Speed");
    speed.classID = 95; // the Animator
    FillFieldClip(*drive, {speed}, 1.0f, [](float t, float* out) { out[0] = 2.0f * t; });
    const Rig rig = NewRig();
    PlayerLoop();
    float value = 9.0f;
    EXPECT_EQ(Animator::kAnimatorNotInitialized, rig.animator->GetFloatFromSample(int(AnimatorNameID("Speed")), value));
    EXPECT_EQ(0.0f, value);
    ASSERT_TRUE(rig.animator->Sample(*drive, 0.5f));
    EXPECT_EQ(Animator::kParameterIsValid, rig.animator->GetFloatFromSample(int(AnimatorNameID("Speed")), value));
    EXPECT_NEAR(1.0f, value, 1e-5f);
    EXPECT_EQ(Animator::kParameterIsValid, rig.animator->GetFloat(int(AnimatorNameID("Speed")), value));
    EXPECT_EQ(1.0f, value) << "the playing controller's own parameter is untouched";
    EXPECT_EQ(Animator::kParameterDoesNotExist, rig.animator->GetFloatFromSample(int(AnimatorNameID("Nope")), value));
    ASSERT_TRUE(rig.animator->Sample(*m_Clip, 0.5f));
    EXPECT_EQ(Animator::kParameterIsValid, rig.animator->GetFloatFromSample(int(AnimatorNameID("Speed")), value));
    EXPECT_EQ(1.0f, value) << "no curve drives it: the default";
    DestroySingleObject(drive);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

TEST_F(AnimatorFrameTest, AParameterAPlayingClipsCurveDrivesRefusesWritesAndReadsTheCurve)
{
    // Idle's clip holds the "Speed" curve at 0.5; the parameter's default is 1.
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 2; ++i)
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
    GenericBinding speed;
    speed.attribute = AnimatorNameID("Speed");
    speed.classID = 95; // the Animator
    FillFieldClip(*clips[0], {speed}, 1.0f, [](float, float* out) { out[0] = 0.5f; });
    FillPositionClip(*clips[1], Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), 1.0f);
    SetTestController(Controller(), TestControllerDescription(), clips);
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    Animator& animator = *rig.animator;
    const int speedID = int(AnimatorNameID("Speed")), openID = int(AnimatorNameID("Open"));

    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.ParameterControlledByCurve(speedID));
    EXPECT_EQ(int(Animator::kParameterIsValid), animator.ParameterControlledByCurve(openID));
    EXPECT_EQ(int(Animator::kParameterDoesNotExist),
              animator.ParameterControlledByCurve(int(AnimatorNameID("Nowhere"))));
    // Writes: the curve is told before the kind; reads tell the kind.
    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.SetFloat(speedID, 3.0f));
    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.SetInteger(speedID, 3));
    int asInteger = 7;
    EXPECT_EQ(int(Animator::kParameterMismatchType), animator.GetInteger(speedID, asInteger));
    EXPECT_EQ(0, asInteger);

    PlayerLoop();
    float value = 0.0f;
    EXPECT_EQ(int(Animator::kParameterIsValid), animator.GetFloat(speedID, value));
    EXPECT_NEAR(0.5f, value, 1e-5f) << "the evaluated curve, not the default";
    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.SetFloat(speedID, 3.0f));
    PlayerLoop();
    EXPECT_EQ(int(Animator::kParameterIsValid), animator.GetFloat(speedID, value));
    EXPECT_NEAR(0.5f, value, 1e-5f);

    LogCapture log;
    animator.GetControllerPlayable()->ValidateParameterString(animator.SetFloat(speedID, 3.0f), "Speed");
    const auto lines = log.Lines();
    ASSERT_EQ(1u, lines.size()) << log.Text();
    EXPECT_NE(std::string::npos, lines[0].text.find("Parameter 'Speed' is controlled by a curve.")) << lines[0].text;
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A recording played back at a frame inside a fade: the controller takes its machine back into that
// fade (both states weighted as recorded, the root where that frame put it), although the live
// machine had finished the fade and stood in the destination state.
TEST_F(AnimatorFrameTest, APlaybackInsideAFadeTakesTheMachineBackIntoIt)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    AnimatorControllerPlayable& controller = *animator.GetControllerPlayable();
    animator.StartRecording(0);
    PlayerLoop();
    ASSERT_EQ(int(Animator::kParameterIsValid), animator.SetTrigger(int(AnimatorNameID("Open"))));
    struct Seen
    {
        float time;
        bool fading;
        float fade;
        Vector3f root;
    };
    std::vector<Seen> frames;
    for (int frame = 0; frame < 40; ++frame)
    {
        PlayerLoop();
        frames.push_back({animator.GetRecorderStopTime(), controller.IsInTransition(0),
                          controller.GetStateMachineMemory(0)->m_TransitionTime, rig.root->GetLocalPosition()});
    }
    ASSERT_FALSE(controller.IsInTransition(0)) << "the fade is over";
    size_t middle = 0;
    while (middle < frames.size() && !(frames[middle].fading && frames[middle].fade > 0.3f))
        ++middle;
    ASSERT_LT(middle, frames.size());
    ASSERT_LT(frames[middle].fade, 0.9f);

    animator.StopRecording();
    animator.StartPlayback();
    ASSERT_EQ(int(Animator::kRecorderPlayback), animator.GetRecorderMode());
    animator.SetPlaybackTime(frames[middle].time);
    PlayerLoop();
    EXPECT_TRUE(controller.IsInTransition(0));
    EXPECT_NEAR(frames[middle].fade, controller.GetStateMachineMemory(0)->m_TransitionTime, 1e-4f);
    ExpectNear(frames[middle].root, rig.root->GetLocalPosition(), "the recorded frame's pose");
    animator.StopPlayback();
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Takes "OnTransformChanged" and counts what it hears.
class TransformChangeCounter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TransformChangeCounter, Tavlo::Component)
public:
    TransformChangeCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<TransformChangeCounter>(), MessageIdentifier::kTransformChanged,
            [](void* receiver, int, MessageData& data)
            {
                auto* counter = static_cast<TransformChangeCounter*>(receiver);
                ++counter->heard;
                counter->lastMask = data.GetData<int>();
            },
            GetBuiltinTypeRecord("int"));
        MessageHandler::Get().ResolveCallbacks();
    }
    int heard = 0;
    int lastMask = 0;
};

// Rigs written on the workers: a component below an animated transform hears each frame's move,
// and in a rig no one hears nothing stays pending after the frame (as the main thread's delivery
// leaves it) while its hierarchy is still queued for the change systems.
TEST_F(AnimatorFrameTest, TheMovesOfRigsWrittenOnWorkersAreHeardWhereSomeoneListensAndLeaveNothingPending)
{
    TransformChangeCounter::Listen();
    DestroyJobSystem();
    CreateJobQueue("Job", "Worker", 2);
    std::vector<Rig> rigs;
    for (int i = 0; i < 12; ++i)
        rigs.push_back(NewRig());
    PlayerLoop();
    // Every third rig with a listener on the hand: the arm above it is the one animated.
    std::vector<TransformChangeCounter*> counters;
    for (size_t i = 0; i < rigs.size(); i += 3)
    {
        counters.push_back(static_cast<TransformChangeCounter*>(
            AddComponent(rigs[i].hand->GetGameObject(), "TransformChangeCounter")));
        ASSERT_NE(nullptr, counters.back());
    }
    // A change system watching every arm finds each one moved, heard or not.
    TransformChangeSystemHandle watch =
        gTransformChangeDispatch->RegisterSystem(TransformChangeDispatch::kPositionInterest);
    ASSERT_GE(watch, 0);
    for (const Rig& rig : rigs)
        rig.arm->SetIsDispatchInterested(watch, true);
    const int frames = 4;
    for (int frame = 0; frame < frames; ++frame)
    {
        PlayerLoop();
        dynamic_array<TransformAccessReadOnly> changed;
        gTransformChangeDispatch->GetAndClearChangedTransforms(watch, changed);
        std::vector<const Transform*> moved;
        for (const TransformAccessReadOnly& a : changed)
            moved.push_back(a.hierarchy->transforms[a.index]);
        for (size_t i = 0; i < rigs.size(); ++i)
            EXPECT_EQ(1, std::count(moved.begin(), moved.end(), rigs[i].arm)) << "rig " << i << ", frame " << frame;
        for (size_t i = 0; i < rigs.size(); ++i)
        {
            const TransformHierarchy& h = *rigs[i].root->GetTransformAccess().hierarchy;
            for (const Transform* t : {rigs[i].root, rigs[i].arm, rigs[i].hand})
                EXPECT_EQ(0, h.pendingChangeBits[t->GetTransformAccess().index]) << "rig " << i << ", frame " << frame;
        }
    }
    for (size_t c = 0; c < counters.size(); ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(frames, counters[c]->heard);
        EXPECT_NE(0, counters[c]->lastMask & kParentTransformChanged);
    }
    for (size_t i = 0; i < rigs.size(); ++i)
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float((frames + 1) * kStep), rigs[i].arm->GetLocalPosition(),
                   ("rig " + std::to_string(i)).c_str());
    gTransformChangeDispatch->UnregisterSystem(watch);
    for (GameObject* root : m_Roots)
        DestroyObjectHighLevel(root);
    m_Roots.clear();
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace AnimatorTests
TAVLO_IMPLEMENT_CLASS(AnimatorTests::TransformChangeCounter, "TransformChangeCounter", "AnimatorTests", 1594,
                      kClassNone);
