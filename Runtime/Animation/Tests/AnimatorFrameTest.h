/*
 * Gives each test a started engine without graphics, a fixed frame step, and one clip and one
 * controller that its rigs share. SetUp builds only the clip; the controller is made on the first
 * Controller() call, normally from NewRig, so a test can still swap m_Clip before then. NewRig
 * records every root in m_Roots, and TearDown destroys from that list before it releases the
 * controller and the clip. The names and parents given in NewRig must spell the paths that
 * MakeClip hashes, or the curves find no transform. ExpectNear and HandSet stand apart from the
 * fixture and use none of its state.
 */
#pragma once
// The animator tests' frame fixture: a rig with an arm and a hand under a controller, stepped on real
// frames of the player loop, with the helpers its tests share.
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

// The arm's straight path over one second. Six frames of kStep are 0.2 s, which puts it at (0.6,
// 1.2, -0.2).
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
        // From here on the frames advance by kStep whatever the real time, so tests can compute
        // exact state times.
        m_Clock.Install(kStep);
        MakeClip();
    }
    void TearDown() override
    {
        // Users go before what they use: the Animators under the roots, then the controller that
        // lists the clip, then the clip. A test that destroys a root itself must take it out of
        // m_Roots first, or it would be destroyed twice here.
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        if (m_Controller != nullptr)
            DestroySingleObject(m_Controller);
        // Null when SetUp stopped at its assertion before MakeClip ran.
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
        // Samples lie frame after frame, each with all curves: 2 frames of 3 curves make 6 floats.
        // At a sample rate of 1 the second frame is at 1 s, which is also the stop time below.
        clip.m_DenseClip.m_SampleArray = {kArmFrom.x, kArmFrom.y, kArmFrom.z, kArmTo.x, kArmTo.y, kArmTo.z};
        // Must stay equal to the hand's local position in NewRig; a different value would bring
        // the hand's slot back into the layout.
        clip.m_ConstantClip.data = {0.0f, 0.5f, 0.0f};
        auto muscle = va::MuscleClipBlob();
        muscle.SetClip(clip);
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        AnimationClip::ClipBindingConstant bindings;
        // The order ties bindings to curves: the first position takes the three dense curves, the
        // second the three constant ones that follow them.
        bindings.genericBindings = {TransformBinding(PathHash("Arm"), kBindPosition),
                                    TransformBinding(PathHash("Arm/Hand"), kBindPosition)};
        m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);
    }

    AnimatorController& Controller()
    {
        // Made once and then reused, so it gets the m_Clip of the first call; replacing m_Clip
        // later does not update its list here.
        if (m_Controller == nullptr)
        {
            m_Controller = static_cast<AnimatorController*>(
                Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Controller->SetAnimationClips({m_Clip});
        }
        return *m_Controller;
    }

    // Borrowed pointers: all of them dangle once the root is destroyed.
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
        // Far off the clip's path, so a test can tell an arm that was never written from one
        // written at any time of the clip.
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
            // The same position at both ends keeps the root still for the whole second, so the
            // position alone tells which clip plays.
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
            // Different ends give motion: half a second into Idle the root has gone 1.5 along x.
            FillRootMotionClip(*clips.back(), Vector3f(0.0f, 0.0f, 0.0f), to, 1.0f);
        }
        SetTestController(Controller(), TestControllerDescription(), clips);
        return clips;
    }

    DirectorFrameClock m_Clock;
    // Owned by the fixture, which destroys whatever it points to at the end; a test that puts in
    // its own clip destroys the old one first.
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<GameObject*> m_Roots;
};

// Compares each component by absolute difference without stopping the test. A failure is reported
// at the lines below, not at the caller's, so the text passed in has to identify the check.
inline void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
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
    // Must name the allocator the constructor used. Copying is deleted because two owners would
    // free the same set.
    ~HandSet() { va::DestroyAnimationSet(set, velkran::GetHeapAllocator()); }
    HandSet(const HandSet&) = delete;
    HandSet& operator=(const HandSet&) = delete;
    va::AnimationSet::Clip& Record(size_t clip) const { return set->m_ClipArray[clip]; }
    va::ClipBindings& Tables(size_t clip) const { return set->m_ClipArray[clip].m_Bindings; }
    // Replaces the table by these entries (none: an empty table).
    static void Fill(va::SetTable<int16_t>& table, std::vector<int16_t> entries)
    {
        // The old entries are freed first because the pointer is about to be replaced, so they
        // must come from the heap allocator too. A failed assertion below leaves only Fill; the
        // calling test runs on, marked as failed.
        velkran::GetHeapAllocator().Deallocate(table.m_Data);
        ASSERT_TRUE(va::AllocateSetTable(table, entries, velkran::GetHeapAllocator()));
    }
};
} // namespace AnimatorTests
