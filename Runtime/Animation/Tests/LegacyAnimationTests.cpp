// The legacy Animation component on real frames of the player loop: its states' wrapping, fades and
// stops; the layer weights; a clip moving the transform its curve names by the Hermite segment; a
// cross-fade between two clips; rotations blended on the short arc; queueing behind a once clip;
// synchronised layers; culling by renderers with the catch-up; the binder's identifiers and
// material expressions; the stored form with lying counts; the network provider's records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/SerializeAnimation.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace LegacyAnimationTests
{
constexpr double kStep = 0.1;

// h00·p0 + h10·m0 + h01·p1 + h11·m1 over a segment of length 1.
float Hermite(float t, float p0, float m0, float p1, float m1)
{
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
}

class LegacyAnimationTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Clock.Install(kStep);
        AnimationManager::InstallPlayerLoopCallbacks();
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        m_Clock.Remove();
        RuntimeStartupTest::TearDown();
    }

    // A legacy clip whose position curve on path goes from p0 (slope m0) at 0 to p1 (slope m1) at 1
    // in x; y and z stay 0.
    AnimationClip& PositionClip(const char* name, const char* path, float p0, float m0, float p1, float m1,
                                int wrapMode)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(wrapMode);
        AnimationCurveVec3 curve;
        KeyframeTpl<Vector3f> a(0.0f, Vector3f(p0, 0.0f, 0.0f));
        a.inSlope = a.outSlope = Vector3f(m0, 0.0f, 0.0f);
        KeyframeTpl<Vector3f> b(1.0f, Vector3f(p1, 0.0f, 0.0f));
        b.inSlope = b.outSlope = Vector3f(m1, 0.0f, 0.0f);
        curve.AddKey(a);
        curve.AddKey(b);
        clip->AddPositionCurve(curve, path);
        m_Clips.push_back(clip);
        return *clip;
    }
    // A legacy clip holding path's rotation at q.
    AnimationClip& RotationClip(const char* name, const char* path, const Quaternionf& q)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        AnimationCurveQuat curve;
        curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
        curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q));
        clip->AddQuaternionCurve(curve, path);
        m_Clips.push_back(clip);
        return *clip;
    }
    struct Rig
    {
        GameObject* root;
        Transform* arm;
        Animation* animation;
    };
    Rig NewRig(const std::vector<AnimationClip*>& clips)
    {
        GameObject& root = CreateGameObject("Root", "Transform", nullptr);
        Transform* arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
        arm->SetParent(root.QueryComponent<Transform>());
        arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
        auto* animation = static_cast<Animation*>(AddComponent(root, "Animation"));
        std::vector<PPtr<AnimationClip>> list(clips.begin(), clips.end());
        animation->SetClips(list);
        if (!clips.empty())
            animation->SetClip(clips[0]);
        m_Roots.push_back(&root);
        return {&root, arm, animation};
    }
    double Now() const { return m_Clock.Time().GetCurTime(); }

    DirectorFrameClock m_Clock;
    std::vector<GameObject*> m_Roots;
    std::vector<AnimationClip*> m_Clips;
};

// The wrap modes' times, and the stop, fade and final-sample rules of a state.
TEST_F(LegacyAnimationTest, AStatesWrapModesFadesAndStopsFollowItsRules)
{
    const std::pair<float, float> range(0.0f, 2.0f);
    const struct
    {
        float t;
        int mode;
        float expected;
    } wraps[] = {{2.5f, kWrapModeOnce, 2.0f},    {-1.0f, kWrapModeClampForever, 0.0f}, {2.5f, kWrapModeLoop, 0.5f},
                 {-0.5f, kWrapModeLoop, 1.5f},   {2.5f, kWrapModePingPong, 1.5f},      {4.5f, kWrapModePingPong, 0.5f},
                 {2.5f, kWrapModeDefault, 2.5f}, {1.25f, kWrapModeLoop, 1.25f}};
    for (const auto& c : wraps)
        EXPECT_FLOAT_EQ(c.expected, WrapTime(c.t, range, c.mode)) << c.t << " mode " << c.mode;

    AnimationClip& clip = PositionClip("Walk", "Arm", 0, 0, 1, 0, 0);
    const Rig rig = NewRig({&clip});
    AnimationState state;
    state.Init("Walk", &clip, 0.0, kWrapModeOnce);
    state.SetTime(3.0f);
    EXPECT_FLOAT_EQ(1.0f, state.GetWrappedTime()) << "once holds at the end";
    // Stopping rewinds and disables but keeps the weight.
    state.SetEnabled(true);
    state.SetWeight(0.7f);
    state.Stop();
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_FLOAT_EQ(0.0f, state.GetTime());
    EXPECT_FLOAT_EQ(0.7f, state.GetWeight());
    // A fade of 0.001 s or less completes at the next update.
    state.SetWeightTarget(0.2f, 0.001f, false);
    EXPECT_FLOAT_EQ((0.2f - 0.7f) * 100000.0f, state.GetWeightDelta());
    state.SetEnabled(true);
    state.SetSpeed(0.0f);
    state.UpdateAnimationState(0.01, *rig.animation);
    EXPECT_FLOAT_EQ(0.2f, state.GetWeight());
    EXPECT_FALSE(state.IsFading());
    // A second fade to the same target keeps the faster one running.
    state.SetWeightTarget(1.0f, 0.1f, false);
    const float fast = state.GetWeightDelta();
    state.SetWeightTarget(1.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(fast, state.GetWeightDelta());
    // Speed 0: the time stands while the fade runs.
    state.SetTime(0.25f);
    state.UpdateAnimationState(0.05, *rig.animation);
    EXPECT_FLOAT_EQ(0.25f, state.GetTime());
    EXPECT_NEAR(0.2f + 0.04f * fast, state.GetWeight(), 1e-5f);
    // The final sample of a stopped state: the stopped time at the final-sample weight, then back.
    uint32_t bits;
    std::memcpy(&bits, &AnimationState::kFinalSampleWeight, 4);
    EXPECT_EQ(0x38D1ECC8u, bits);
}

// A wrap mode the state does not know (a script's cast) is reported once, not at every update; a
// new mode is reported again.
TEST_F(LegacyAnimationTest, AnUnknownWrapModeIsReportedOnceAndAgainWhenSetAgain)
{
    AnimationClip& clip = PositionClip("Walk", "Arm", 0, 0, 1, 0, 0);
    const Rig rig = NewRig({&clip});
    AnimationState state;
    state.Init("Walk", &clip, 0.0, 77);
    state.SetEnabled(true);
    LogCapture log;
    const auto reports = [&log]
    {
        int count = 0;
        for (const LogCapture::Line& line : log.Lines())
            count += line.text.find("Unknown wrapMode") != std::string::npos ? 1 : 0;
        return count;
    };
    for (int frame = 1; frame <= 5; ++frame)
        state.UpdateAnimationState(0.1 * frame, *rig.animation);
    EXPECT_EQ(1, reports());
    state.SetWrapMode(78);
    state.UpdateAnimationState(0.6, *rig.animation);
    state.UpdateAnimationState(0.7, *rig.animation);
    EXPECT_EQ(2, reports());
}

// A once clip at speeds 1 and -1 fades out in its window before its end (after its start) and
// reports its stop exactly once.
TEST_F(LegacyAnimationTest, AOnceClipFadesOutBeforeItsEndAndStopsOnce)
{
    AnimationClip& clip = PositionClip("Once", "Arm", 0, 0, 1, 0, kWrapModeOnce);
    const Rig rig = NewRig({&clip});
    for (const float speed : {1.0f, -1.0f})
    {
        SCOPED_TRACE(speed);
        AnimationState state;
        state.Init("Once", &clip, 0.0, kWrapModeOnce);
        state.SetSpeed(speed);
        state.SetTime(speed > 0 ? 0.0f : 1.0f);
        state.SetEnabled(true);
        state.SetWeightTargetImmediate(1.0f, false);
        state.SetupFadeout(0.3f);
        int stops = 0;
        float weightAt08 = -1.0f;
        double now = Now();
        for (int frame = 1; frame <= 15 && state.GetEnabled(); ++frame)
        {
            now += kStep;
            stops += state.UpdateAnimationState(now, *rig.animation) ? 1 : 0;
            if (frame == 8 && state.GetEnabled())
                weightAt08 = state.GetWeight();
        }
        EXPECT_EQ(1, stops);
        EXPECT_FALSE(state.GetEnabled());
        // 0.8 s in, 0.1 s into the 0.3 s window: the catch-up for that 0.1 s and this frame's own
        // fade step both apply, one third of the weight is left.
        EXPECT_NEAR(1.0f / 3.0f, weightAt08, 1e-3f);
    }
}

// Layer groups take weight highest first; the shares of a value sum to 1.
TEST_F(LegacyAnimationTest, LayersShareTheWeightHighestFirst)
{
    const struct
    {
        float high1, high2, low;
        float expected[3];
    } cases[] = {{0.3f, 0.3f, 1.0f, {0.3f, 0.3f, 0.4f}},
                 {0.8f, 0.8f, 1.0f, {0.5f, 0.5f, 0.0f}},
                 {0.5f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        AnimationState states[3];
        AnimationState* sorted[3] = {&states[0], &states[1], &states[2]};
        const float weights[3] = {c.high1, c.high2, c.low};
        uint32_t mask = 0;
        for (int i = 0; i < 3; ++i)
        {
            states[i].Init("", nullptr, 0.0, 0);
            states[i].SetLayer(i < 2 ? 1 : 0);
            states[i].SetWeight(weights[i]);
            if (weights[i] > 0.0f)
                mask |= 1u << i;
        }
        float out[3];
        CalculateWeights(sorted, 3, 0, out, mask, true);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.expected[i], out[i], 1e-6f) << c.high1 << " " << c.high2 << " state " << i;
    }
}

// The default clip plays on request, loops, and writes the Hermite value of its curve at the
// wrapped time to the transform its path names; a cross-fade to a second clip blends the two by
// the fade's weights and then leaves the second alone.
TEST_F(LegacyAnimationTest, AClipMovesItsTransformByItsCurveAndACrossFadeBlendsToTheNext)
{
    AnimationClip& walk = PositionClip("Walk", "Arm", 0.0f, 1.5f, 2.0f, -0.5f, kWrapModeLoop);
    AnimationClip& lift = PositionClip("Lift", "Arm", 5.0f, 0.0f, 5.0f, 0.0f, kWrapModeLoop);
    const Rig rig = NewRig({&walk, &lift});
    ASSERT_TRUE(rig.animation->Play(Animation::kStopAll));
    ASSERT_TRUE(rig.animation->IsInManagerList());
    for (int frame = 1; frame <= 14; ++frame)
    {
        PlayerLoop();
        const float t = std::fmod(float(frame * kStep), 1.0f);
        EXPECT_NEAR(Hermite(t, 0.0f, 1.5f, 2.0f, -0.5f), rig.arm->GetLocalPosition().x, 1e-4f) << frame;
        EXPECT_FLOAT_EQ(0.0f, rig.arm->GetLocalPosition().y);
    }
    AnimationState* walkState = rig.animation->GetState("Walk");
    AnimationState* liftState = rig.animation->GetState("Lift");
    rig.animation->CrossFade("Lift", 0.5f, Animation::kStopSameLayer);
    for (int frame = 1; frame <= 8; ++frame)
    {
        const float before = walkState->GetWrappedTime();
        PlayerLoop();
        if (frame < 5)
        {
            const float w = float(frame * kStep) / 0.5f; // Lift's share
            const float walkX = Hermite(std::fmod(before + float(kStep), 1.0f), 0.0f, 1.5f, 2.0f, -0.5f);
            EXPECT_NEAR(liftState->GetWeight(), w, 1e-4f);
            EXPECT_NEAR(w * 5.0f + (1.0f - w) * walkX, rig.arm->GetLocalPosition().x, 1e-3f) << frame;
        }
        else if (frame >= 7)
        {
            // Walk reached 0 and stopped (its last frame blended at the final-sample weight).
            EXPECT_FALSE(walkState->GetEnabled()) << "faded out and stopped";
            EXPECT_NEAR(5.0f, rig.arm->GetLocalPosition().x, 1e-5f) << frame;
        }
    }
    EXPECT_TRUE(rig.animation->IsPlaying("Lift"));
    EXPECT_FALSE(rig.animation->IsPlaying("Walk"));
}

// The blend writes each slot's weighted sum of its states' curves bit for bit as the curves
// evaluate alone: a slot both states drive, one only the first drives (its own weights), a scale
// slot, and a curve whose segment changes between frames; over a loop's wrap.
TEST_F(LegacyAnimationTest, TheBlendWritesEachSlotsWeightedSumBitForBit)
{
    const auto vectorCurve = [](std::vector<std::pair<float, Vector3f>> keys)
    {
        AnimationCurveVec3 curve;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            KeyframeTpl<Vector3f> key(keys[i].first, keys[i].second);
            key.inSlope = key.outSlope = Vector3f(0.7f * float(i) - 1.1f, 0.3f, -0.9f + float(i));
            curve.AddKey(key);
        }
        return curve;
    };
    const auto newClip = [this](const char* name)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(kWrapModeLoop);
        m_Clips.push_back(clip);
        return clip;
    };
    AnimationClip* first = newClip("First");
    const AnimationCurveVec3 armFirst = vectorCurve({{0.0f, Vector3f(0.1f, 2.0f, -3.0f)},
                                                     {0.45f, Vector3f(1.7f, -0.3f, 0.2f)},
                                                     {1.0f, Vector3f(0.4f, 1.1f, 5.0f)}});
    const AnimationCurveVec3 hand =
        vectorCurve({{0.0f, Vector3f(3.0f, 0.3f, 0.7f)}, {1.0f, Vector3f(-1.0f, 0.9f, 2.3f)}});
    const AnimationCurveVec3 armScale =
        vectorCurve({{0.0f, Vector3f(1.0f, 1.0f, 1.0f)}, {1.0f, Vector3f(2.0f, 0.5f, 1.5f)}});
    first->AddPositionCurve(armFirst, "Arm");
    first->AddPositionCurve(hand, "Arm/Hand");
    first->AddScaleCurve(armScale, "Arm");
    AnimationClip* second = newClip("Second");
    const AnimationCurveVec3 armSecond =
        vectorCurve({{0.0f, Vector3f(-2.0f, 0.6f, 1.3f)}, {1.0f, Vector3f(0.8f, -1.4f, 0.05f)}});
    second->AddPositionCurve(armSecond, "Arm");
    const Rig rig = NewRig({first, second});
    Transform* handTransform = CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>();
    handTransform->SetParent(rig.arm);
    rig.animation->Blend("First", 0.3f, 0.0f);
    rig.animation->Blend("Second", 0.9f, 0.0f);

    const auto bitsOf = [](const Vector3f& v)
    {
        uint32_t b[3];
        std::memcpy(b, &v, sizeof(b));
        return std::vector<uint32_t>(b, b + 3);
    };
    for (int frame = 1; frame <= 13; ++frame)
    {
        PlayerLoop();
        const std::vector<AnimationState*>& states = rig.animation->GetAnimationStates();
        ASSERT_EQ(2u, states.size());
        // The sum over the states in their blending order of value × weight, from 0.
        const auto expected = [&](uint32_t mask, const AnimationCurveVec3* byState[2])
        {
            AnimationState* ordered[2] = {states[0], states[1]};
            float weights[2];
            CalculateWeights(ordered, 2, 0, weights, mask, true);
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < 2; ++k)
                if ((mask & (1u << k)) != 0)
                {
                    AnimationCurveVec3 own = *byState[k]; // a cache of its own
                    sum = sum + own.EvaluateClamp(states[size_t(k)]->GetWrappedTime()) * weights[k];
                }
            return sum;
        };
        const int firstAt = states[0]->GetName() == "First" ? 0 : 1;
        const AnimationCurveVec3* arm[2];
        arm[firstAt] = &armFirst;
        arm[1 - firstAt] = &armSecond;
        const AnimationCurveVec3* handOnly[2] = {&hand, &hand};
        const AnimationCurveVec3* scaleOnly[2] = {&armScale, &armScale};
        EXPECT_EQ(bitsOf(expected(3u, arm)), bitsOf(rig.arm->GetLocalPosition())) << frame;
        EXPECT_EQ(bitsOf(expected(1u << firstAt, handOnly)), bitsOf(handTransform->GetLocalPosition())) << frame;
        EXPECT_EQ(bitsOf(expected(1u << firstAt, scaleOnly)), bitsOf(rig.arm->GetLocalScale())) << frame;
    }
}

// Two rotations of equal weight on opposite hemispheres blend to the normalised sign-corrected
// sum, which lies on the short arc between them.
TEST_F(LegacyAnimationTest, RotationsBlendOnTheShortArc)
{
    const Quaternionf a = EulerToQuaternion(Vector3f(0.0f, 0.4f, 0.0f));
    const Quaternionf b0 = EulerToQuaternion(Vector3f(0.0f, 1.2f, 0.0f));
    const Quaternionf b(-b0.x, -b0.y, -b0.z, -b0.w); // the same rotation, other hemisphere
    AnimationClip& first = RotationClip("A", "Arm", a);
    AnimationClip& second = RotationClip("B", "Arm", b);
    const Rig rig = NewRig({&first, &second});
    rig.animation->Blend("A", 1.0f, 0.0f);
    rig.animation->Blend("B", 1.0f, 0.0f);
    PlayerLoop();
    const Quaternionf q = rig.arm->GetLocalRotation();
    const Quaternionf mid = Slerp(a, b0, 0.5f);
    EXPECT_LT(AngularDistance(mid, q), 1e-3f);
    EXPECT_NEAR(1.0f, std::sqrt(Dot(q, q)), 1e-5f);
}

// A clip queued behind a once clip with 2 s left and a fade of 0.5 s starts 1.5 s later; its clone
// is named after it, and a cross-fade that stops the queue deletes a queued clone at the next update.
TEST_F(LegacyAnimationTest, AQueuedClipStartsWhenThePlayingOneEndsWithinItsFade)
{
    AnimationClip& once = PositionClip("Long", "Arm", 0, 0, 1, 0, kWrapModeOnce);
    AnimationClip& next = PositionClip("Next", "Arm", 3, 0, 3, 0, kWrapModeLoop);
    const Rig rig = NewRig({&once, &next});
    // Long lasts 2 s.
    once.GetPositionCurves()[0].curve.GetKey(1).time = 2.0f;
    once.ClipWasModified();
    rig.animation->Play("Long", Animation::kStopSameLayer);
    AnimationState* clone = rig.animation->QueueCrossFade("Next", 0.5f, 0, Animation::kStopSameLayer);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ("Next - Queued Clone", clone->GetName());
    int startedAt = 0;
    for (int frame = 1; frame <= 20 && startedAt == 0; ++frame)
    {
        PlayerLoop();
        if (clone->GetEnabled())
            startedAt = frame;
    }
    EXPECT_EQ(15, startedAt) << "1.5 s after the queueing";
    EXPECT_TRUE(rig.animation->IsPlaying("Next")) << "the clone counts for its parent's name";

    AnimationState* second = rig.animation->QueueCrossFade("Next", 0.1f, 0, Animation::kStopSameLayer);
    ASSERT_NE(nullptr, second);
    const size_t states = rig.animation->GetAnimationStates().size();
    rig.animation->CrossFade("Long", 0.0f, Animation::kStopSameLayer);
    EXPECT_TRUE(rig.animation->GetQueued().empty());
    PlayerLoop();
    EXPECT_EQ(states - 2, rig.animation->GetAnimationStates().size()) << "both stopped clones are deleted";
}

// Two enabled states of a synchronised layer share one normalised time and speed.
TEST_F(LegacyAnimationTest, ASynchronisedLayerPlaysInStep)
{
    AnimationClip& shortClip = PositionClip("Short", "Arm", 0, 0, 1, 0, kWrapModeLoop);
    AnimationClip& longClip = PositionClip("Long", "Arm", 0, 0, 1, 0, kWrapModeLoop);
    // Long lasts 2 s: a second key at 2.
    AnimationCurveVec3& curve = longClip.GetPositionCurves()[0].curve;
    curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(1, 0, 0)));
    longClip.ClipWasModified();
    const Rig rig = NewRig({&shortClip, &longClip});
    AnimationState* a = rig.animation->GetState("Short");
    AnimationState* b = rig.animation->GetState("Long");
    ASSERT_FLOAT_EQ(2.0f, b->GetLength());
    a->SetEnabled(true);
    b->SetEnabled(true);
    a->SetWeight(1.0f);
    b->SetWeight(1.0f);
    a->SetTime(0.5f);
    b->SetTime(0.5f);
    rig.animation->SyncLayer(0);
    rig.animation->SyncLayerTime(0);
    EXPECT_FLOAT_EQ(0.375f, a->GetTime());
    EXPECT_FLOAT_EQ(0.75f, b->GetTime());
    EXPECT_FLOAT_EQ(0.75f, a->GetSyncedSpeed());
    EXPECT_FLOAT_EQ(1.5f, b->GetSyncedSpeed());
    EXPECT_FLOAT_EQ(1.0f, a->GetSpeed());
}

// A component culled by its renderers is not updated; when one becomes visible it is updated at
// once and its states advance by the whole time it was culled.
TEST_F(LegacyAnimationTest, ACulledComponentCatchesUpWhenItsRendererBecomesVisible)
{
    AnimationClip& walk = PositionClip("Walk", "Arm", 0.0f, 1.0f, 1.0f, 1.0f, kWrapModeClampForever);
    // Stretched to 4 s so that the catch-up stays inside the clip.
    walk.GetPositionCurves()[0].curve.GetKey(1).time = 4.0f;
    walk.ClipWasModified();
    const Rig rig = NewRig({&walk});
    auto* renderer = static_cast<Renderer*>(AddComponent(*rig.root, "MeshRenderer"));
    ASSERT_NE(nullptr, renderer);
    rig.animation->SetCullingType(3); // read as 1
    EXPECT_EQ(Animation::kCulling_BasedOnRenderers, rig.animation->GetCullingType());
    rig.animation->Play(Animation::kStopAll);
    AnimationState* state = rig.animation->GetState("Walk");
    EXPECT_FALSE(rig.animation->IsInManagerList()) << "no renderer is visible";
    for (int frame = 0; frame < 20; ++frame)
        PlayerLoop();
    EXPECT_FLOAT_EQ(0.0f, state->GetTime()) << "not updated while culled";
    renderer->RendererBecameVisible();
    EXPECT_TRUE(rig.animation->IsInManagerList());
    EXPECT_NEAR(2.0f, state->GetTime(), 1e-4f) << "updated at once by the culled time";
    rig.animation->SetCullingType(0);
    EXPECT_TRUE(rig.animation->GetContainedRenderers().empty());
}

// An additive state adds its difference from its first key, its weight held to 1; more than 32
// blending states take the generic path and agree with the optimised one; a destroyed target is
// bound again at the next sample.
TEST_F(LegacyAnimationTest, AdditiveStatesTheGenericPathAndADestroyedTargetBehave)
{
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 33; ++i)
        clips.push_back(
            &PositionClip(("Held" + std::to_string(i)).c_str(), "Arm", float(i), 0, float(i), 0, kWrapModeLoop));
    AnimationClip& added = PositionClip("Added", "Arm", 0.0f, 4.0f, 4.0f, 4.0f, kWrapModeLoop);
    clips.push_back(&added);
    const Rig rig = NewRig(clips);
    const auto enable = [&](const std::string& name, float weight)
    {
        AnimationState* state = rig.animation->GetState(name);
        state->SetEnabled(true);
        state->SetWeight(weight);
        return state;
    };
    for (int i = 0; i < 32; ++i)
        enable("Held" + std::to_string(i), 1.0f);
    rig.animation->Sample();
    EXPECT_NEAR(15.5f, rig.arm->GetLocalPosition().x, 1e-4f) << "32 states: the optimised path";
    enable("Held32", 1.0f);
    rig.animation->Sample();
    EXPECT_NEAR(16.0f, rig.arm->GetLocalPosition().x, 1e-4f) << "33 states: the generic path";
    for (int i = 1; i < 33; ++i)
        rig.animation->GetState("Held" + std::to_string(i))->SetEnabled(false);
    AnimationState* additive = enable("Added", 2.0f);
    additive->SetBlendMode(1);
    additive->SetTime(0.5f);
    rig.animation->Sample();
    EXPECT_NEAR(0.0f + 2.0f, rig.arm->GetLocalPosition().x, 1e-4f) << "weight 2 adds as 1: the curve's 2 over its 0";
    additive->SetWeight(0.5f);
    rig.animation->Sample();
    EXPECT_NEAR(1.0f, rig.arm->GetLocalPosition().x, 1e-4f);

    // The arm goes; a new one of the same path takes the values.
    DestroyObjectHighLevel(&rig.arm->GetGameObject());
    Transform* arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
    arm->SetParent(rig.root->QueryComponent<Transform>());
    rig.animation->Sample();
    EXPECT_NEAR(1.0f, arm->GetLocalPosition().x, 1e-4f);
}

// Animating physics moves the component to the fixed-step list at once, and back; a deactivated
// game object takes it out of its list and stops its states, activation brings it back.
TEST_F(LegacyAnimationTest, TheManagerListFollowsPhysicsAndActivation)
{
    AnimationClip& walk = PositionClip("Walk", "Arm", 0.0f, 1.0f, 1.0f, 1.0f, kWrapModeLoop);
    const Rig rig = NewRig({&walk});
    rig.animation->Play(Animation::kStopAll);
    ASSERT_TRUE(rig.animation->IsInManagerList());
    EXPECT_FALSE(rig.animation->IsInFixedList());
    rig.animation->SetAnimatePhysics(true);
    EXPECT_TRUE(rig.animation->IsInFixedList());
    rig.animation->SetAnimatePhysics(false);
    EXPECT_TRUE(rig.animation->IsInManagerList());
    EXPECT_FALSE(rig.animation->IsInFixedList());
    rig.root->SetSelfActive(false);
    EXPECT_FALSE(rig.animation->IsInManagerList());
    EXPECT_FALSE(rig.animation->IsPlaying());
    rig.root->SetSelfActive(true);
    EXPECT_TRUE(rig.animation->IsInManagerList());
}

// Identifiers and material expressions.
TEST_F(LegacyAnimationTest, TheBinderHashesIdentifiersAndParsesMaterialExpressions)
{
    CurveID empty("", 4, "", 0, 0);
    empty.CalculateHash();
    EXPECT_EQ(4u, empty.hash);
    CurveID high("\xC3\xA9", 4, "m_LocalPosition", 0, 0);
    high.CalculateHash();
    EXPECT_GT(high.hash, 1u);

    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    m_Roots.push_back(&root);
    const int color = Lumivex::GetFastPropertyIndexByName("_Color");
    const int mainTex = Lumivex::GetFastPropertyIndexByName("_MainTex");
    const int cutoff = Lumivex::GetFastPropertyIndexByName("_Cutoff");
    const struct
    {
        const char* attribute;
        bool ok;
        uint32_t kind;
        int slot;
    } cases[] = {
        {"_Color.a", true, kBindMaterialVectorComponent | (uint32_t(color) << 4) | (3u << 28), 0},
        {"_Color.r", true, kBindMaterialVectorComponent | (uint32_t(color) << 4), 0},
        {"_Color.red", false, 0, 0},
        {"[1]._MainTex.offset.y", true, kBindMaterialTextureScaleOffset | (uint32_t(mainTex) << 4) | (3u << 28), 1},
        {"_MainTex.scale.y", true, kBindMaterialTextureScaleOffset | (uint32_t(mainTex) << 4) | (1u << 28), 0},
        {"[2]._Cutoff", true, kBindMaterialFloat | (uint32_t(cutoff) << 4), 2},
        {"[2]_Cutoff", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        void* address = nullptr;
        uint32_t kind = 0;
        EXPECT_EQ(c.ok, AnimationBinder::CalculateTargetPtr(21, &root, c.attribute, address, kind)) << c.attribute;
        EXPECT_EQ(c.kind, kind) << c.attribute;
        EXPECT_EQ(c.slot, int(reinterpret_cast<intptr_t>(address))) << c.attribute;
    }

    // Unbound paths keep their slots; equal identifiers share one.
    CurveIDLookup lookup;
    AnimationBinder::InitCurveIDLookup(lookup);
    CurveID missing("Nowhere", 4, "m_LocalPosition", 0, 0), scale("", 4, "m_LocalScale", 0, 0),
        again("", 4, "m_LocalScale", 0, 0);
    for (CurveID* id : {&missing, &scale, &again})
        id->CalculateHash();
    EXPECT_EQ(0u, AnimationBinder::InsertCurveIDIntoLookup(lookup, missing));
    EXPECT_EQ(1u, AnimationBinder::InsertCurveIDIntoLookup(lookup, scale));
    EXPECT_EQ(1u, AnimationBinder::InsertCurveIDIntoLookup(lookup, again));
    std::vector<BoundCurveDeprecated> bound;
    std::vector<Transform*> roots;
    int mask = 0;
    GetAnimationBinder().BindCurves(lookup, *root.QueryComponent<Transform>(), bound, roots, mask);
    AnimationBinder::RemoveUnboundCurves(lookup, bound);
    ASSERT_EQ(2u, bound.size());
    EXPECT_EQ(0u, bound[0].kind);
    EXPECT_EQ(uint32_t(kBindScale), bound[1].kind);
    EXPECT_EQ(8, mask);
    ASSERT_EQ(1u, roots.size());
    EXPECT_EQ(root.QueryComponent<Transform>(), roots[0]);
}

// A transform's and a game object's stored fields bind by dotted path through their class layout:
// float components are written into the pose (the other components kept); other fields do not bind.
TEST_F(LegacyAnimationTest, TheTransformsStoredFieldsBindByDottedPath)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    m_Roots.push_back(&root);
    Transform& transform = *root.QueryComponent<Transform>();
    transform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    transform.SetLocalScale(Vector3f(4.0f, 5.0f, 6.0f));
    const struct
    {
        int classID;
        const char* attribute;
        bool ok;
    } cases[] = {
        {4, "m_LocalPosition.y", true}, {4, "m_LocalScale.z", true},     {4, "m_LocalRotation.w", true},
        {4, "m_LocalPosition", true},   {4, "m_LocalPosition.q", false}, {4, "m_Father", false},
        {1, "m_Layer", false},          {1, "m_IsActive", true},
    };
    for (const auto& c : cases)
    {
        CurveID id("", c.classID, c.attribute, 0, 0);
        id.CalculateHash();
        BoundCurveDeprecated bound = {};
        EXPECT_EQ(c.ok, GetAnimationBinder().BindCurve(id, bound, transform)) << c.attribute;
    }

    CurveID y("", 4, "m_LocalPosition.y", 0, 0), z("", 4, "m_LocalScale.z", 0, 0);
    y.CalculateHash();
    z.CalculateHash();
    BoundCurveDeprecated boundY = {}, boundZ = {};
    ASSERT_TRUE(GetAnimationBinder().BindCurve(y, boundY, transform));
    ASSERT_TRUE(GetAnimationBinder().BindCurve(z, boundZ, transform));
    EXPECT_EQ(uint32_t(kBindFloatField), boundY.kind);
    EXPECT_EQ(&transform, boundY.targetObject);
    transform.SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_TRUE(AnimationBinder::SetFloatValue(boundY, -2.5f));
    EXPECT_TRUE(AnimationBinder::SetFloatValue(boundZ, 0.5f));
    const Vector3f position = transform.GetLocalPosition(), scale = transform.GetLocalScale();
    EXPECT_EQ(7.0f, position.x);
    EXPECT_EQ(-2.5f, position.y);
    EXPECT_EQ(9.0f, position.z);
    EXPECT_EQ(4.0f, scale.x);
    EXPECT_EQ(5.0f, scale.y);
    EXPECT_EQ(0.5f, scale.z);
}

// The stored form (version 3) reads back; culling types 2 and 3 read as 1; lying counts of the clip
// list allocate nothing under a ceiling.
TEST_F(LegacyAnimationTest, TheStoredFormReadsBackAndLyingCountsAllocateNothing)
{
    AnimationClip& walk = PositionClip("Walk", "Arm", 0, 0, 1, 0, 0);
    const Rig rig = NewRig({&walk});
    Animation& source = *rig.animation;
    source.SetWrapMode(kWrapModePingPong);
    source.SetPlayAutomatically(false);
    source.SetAnimatePhysics(true);
    source.SetCullingType(0);
    const TypeTree tree = StoredLayoutOf(source);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    std::vector<uint8_t> bytes = WriteStreamed<false>(source);
    // After the behaviour's 16 bytes: the default clip (12), the list count.
    const size_t countAt = 16 + 12;
    // The culling type is the last word.
    bytes[bytes.size() - 4] = 2;
    const auto readStreamed = [](const std::vector<uint8_t>& data)
    {
        auto* read =
            static_cast<Animation*>(Object::Produce(TypeOf<Animation>(), 0, kMemBaseObject, kCreateObjectDefault));
        MemoryBlockSource block(data);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(block.Cacher(), 0, data.size());
        read->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        return read;
    };
    Animation* read = readStreamed(bytes);
    EXPECT_EQ(kWrapModePingPong, read->GetWrapMode());
    EXPECT_FALSE(read->GetPlayAutomatically());
    EXPECT_TRUE(read->GetAnimatePhysics());
    EXPECT_EQ(1, read->GetCullingType());
    EXPECT_EQ(1, read->GetClipCount());
    DestroySingleObject(read);

    for (const uint32_t lie : {0x7FFFFFFFu, 0x40000000u, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> lying = bytes;
        std::memcpy(lying.data() + countAt, &lie, 4);
        const int status = RunUnderAddressSpaceCeiling(64u << 20,
                                                       [&]()
                                                       {
                                                           Animation* damaged = readStreamed(lying);
                                                           const bool small = damaged->GetClipCount() <= 1;
                                                           DestroySingleObject(damaged);
                                                           return small ? 0 : 1;
                                                       });
        EXPECT_EQ(0, status) << lie;
    }
}

// The network provider restores three states' flags, weights and times, holds a peer's count to
// the states there are and leaves values that are not finite as they were.
TEST_F(LegacyAnimationTest, TheNetworkProviderExchangesTheStatesRecords)
{
    AnimationClip& a = PositionClip("A", "Arm", 0, 0, 1, 0, kWrapModeLoop);
    AnimationClip& b = PositionClip("B", "Arm", 0, 0, 1, 0, kWrapModeLoop);
    AnimationClip& c = PositionClip("C", "Arm", 0, 0, 1, 0, kWrapModeLoop);
    const Rig rig = NewRig({&a, &b, &c});
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(nullptr, provider);
    ASSERT_EQ(3, provider->GetNetworkAnimationStateCount(*rig.animation));
    AnimationStateForNetwork records[5] = {
        {true, 0.25f, 0.3f}, {false, 0.5f, 0.7f}, {true, 1.0f, 0.1f}, {true, 9.0f, 9.0f}, {true, 9.0f, 9.0f}};
    provider->SetNetworkAnimationState(*rig.animation, records, 5);
    AnimationStateForNetwork back[3];
    provider->GetNetworkAnimationState(*rig.animation, back, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].enabled, back[i].enabled) << i;
        EXPECT_FLOAT_EQ(records[i].weight, back[i].weight) << i;
        EXPECT_FLOAT_EQ(records[i].time, back[i].time) << i;
    }
    const AnimationStateForNetwork bad = {true, std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity()};
    provider->SetNetworkAnimationState(*rig.animation, &bad, 1);
    provider->GetNetworkAnimationState(*rig.animation, back, 1);
    EXPECT_FLOAT_EQ(0.25f, back[0].weight);
    EXPECT_FLOAT_EQ(0.3f, back[0].time);

    // Through the legacy network's packing: a peer's component takes the three states.
    const Rig peer = NewRig({&a, &b, &c});
    std::vector<uint8_t> message;
    BitstreamPacker writer(message);
    SerializeAnimation(*rig.animation, writer);
    BitstreamPacker reader(message.data(), message.size());
    SerializeAnimation(*peer.animation, reader);
    provider->GetNetworkAnimationState(*peer.animation, back, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(records[i].enabled, back[i].enabled) << i;
        EXPECT_NEAR(records[i].weight, back[i].weight, 1e-6f) << i;
        EXPECT_NEAR(records[i].time, back[i].time, 1e-6f) << i;
    }
}
} // namespace LegacyAnimationTests
