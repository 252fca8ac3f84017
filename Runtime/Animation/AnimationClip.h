#pragma once
// AnimationClip (persistent class 74): one piece of animation. Keyed curves for transforms and
// properties, script events on its timeline, and for clips an Animator plays, the precompiled
// muscle clip with the bindings that map its curves to properties. The clip answers its time range
// and length, summary speeds and statistics, and tells its users (controllers, animators,
// playables) when it changed or goes away.
//
// Stored as version 6 (AnimationClipStoredForm.h holds the record transfers). Main thread, but for
// reading on the loading thread.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"

namespace Tavlo
{
class Component;
}
class CompressedAnimationCurve;
class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

// A script event on a clip's timeline.
struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    int objectReferenceParameter = 0;
    int messageOptions = 0;
    // Who fires the event, set only while one behaviour's method is called for it: the legacy
    // state, or the Animator's state and clip. Never stored.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;
};

struct AnimationClipStats
{
    int size = 0;
    int positionCurves = 0;
    int quaternionCurves = 0;
    int eulerCurves = 0;
    int scaleCurves = 0;
    int muscleCurves = 0;
    int genericCurves = 0;
    int pptrCurves = 0;
    int totalCurves = 0;
    int constantCurves = 0;
    int denseCurves = 0;
    int streamCurves = 0;
};

class AnimationClip : public Motion
{
    TAVLO_DECLARE_OBJECT(AnimationClip, Motion)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct QuaternionCurve
    {
        std::string path;
        AnimationCurveQuat curve;
        uint32_t hash = 0;
    };
    struct Vector3Curve
    {
        std::string path;
        AnimationCurveVec3 curve;
        uint32_t hash = 0;
    };
    struct FloatCurve
    {
        AnimationCurve curve;
        std::string attribute;
        std::string path;
        int classID = 0;
        int script = 0;
        uint32_t hash = 0;
    };
    struct PPtrKeyframe
    {
        float time = 0.0f;
        int value = 0; // instance identifier
    };
    struct PPtrCurve
    {
        std::vector<PPtrKeyframe> curve;
        std::string attribute;
        std::string path;
        int classID = 0;
        int script = 0;
    };
    // The muscle clip's curves by target.
    struct ClipBindingConstant
    {
        std::vector<GenericBinding> genericBindings;
        std::vector<int> pptrCurveMapping;
    };
    // Told when a clip changed (the clip, null), and with null when one goes away (null, the clip
    // going away): the legacy states listen.
    using DidModifyClipCallback = void (*)(AnimationClip* clip, AnimationClip* goingAway);

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void SetName(const char* name) override;
    static void SetDidModifyClipCallback(DidModifyClipCallback callback);

    // The modification notice, after dropping the muscle data when asked.
    void ClipWasModified(bool cleanupMuscleData = true);
    void CleanupVelkranData();
    void ClearCachedRange();

    float GetSampleRate() const { return m_SampleRate; }
    // Refused (logged, the rate kept) below 1e-5 and when not a number.
    void SetSampleRate(float rate);
    bool IsLegacy() override { return m_Legacy; }
    bool IsCompressed() const { return m_Compressed; }
    // Chooses only the stored form of the rotation curves; the clip keeps them as curves.
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }

    // The start and stop of every curve, reference key (each lasting one frame) and finite event
    // time, with the muscle clip's times for a clip that is not legacy; (0, 1) when there is none.
    std::pair<float, float> GetRange();
    // The range's stop time.
    float GetLength() { return GetRange().second; }

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    void GetStats(AnimationClipStats& stats) const;
    // Null without a muscle clip or when its size is 0.
    const velkran::animation::ClipMuscleConstant* GetRuntimeAsset() const;
    // One element: this clip.
    std::vector<AnimationClip*> GetAnimationClips() { return std::vector<AnimationClip*>(1, this); }

    // The muscle clip with its chain (the clip's blob from now on), its byte size and its bindings
    // (as the stored form sets them).
    void SetMuscleClip(velkran::animation::MuscleClipBlob clip, uint32_t size, ClipBindingConstant bindings);
    const ClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }
    // The blob holding the muscle clip and its arrays.
    const velkran::memory::ChainedAllocator& GetClipAllocator() const { return *m_ClipAllocator; }
    velkran::memory::ChainedAllocator& GetClipAllocator() { return *m_ClipAllocator; }

    std::vector<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
    std::vector<Vector3Curve>& GetEulerCurves() { return m_EulerCurves; }
    std::vector<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
    std::vector<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
    std::vector<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
    std::vector<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }
    std::vector<AnimationEvent>& GetEvents() { return m_Events; }
    // Fires the events the playhead passed from startTime to stopTime (clip seconds, repeating
    // every duration for a looping clip) into the component's game object: forward the window
    // (start, stop], backward [stop, start); reverse with stopTime > startTime fires nothing.
    // The Animator's state and clip, when given, reach methods that take the event. Main thread.
    void FireAnimationEvents(float startTime, float stopTime, Tavlo::Component& component,
                             const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo, bool reverse);
    void FireAnimationEvents(float startTime, float stopTime, Tavlo::Component& component, bool reverse)
    {
        FireAnimationEvents(startTime, stopTime, component, nullptr, nullptr, reverse);
    }
    // Replace or extend the events from scripts, kept sorted by time (an added event goes before
    // those of its time); users hear of it only when the range's stop time moved.
    void SetRuntimeEvents(const std::vector<AnimationEvent>& events);
    void AddRuntimeEvent(const AnimationEvent& event);
    AABB& GetBounds() { return m_Bounds; }

    // Curve editing by property path (scripts and the legacy component). A transform attribute
    // ("m_LocalRotation", "localPosition.x", ... by prefix, on class 4, and on 224 but for
    // positions) edits one component of its path's curve; anything else a float curve of the
    // class, path, attribute and script. A null curve removes. Refusals are logged errors.
    void SetCurve(const std::string& path, int classID, int script, const std::string& attribute,
                  const AnimationCurve* curve, bool notify);
    // Transform components for class 4 by the long names only, else the float curve.
    bool GetCurve(const std::string& path, int classID, int script, const std::string& attribute, AnimationCurve& out);
    // Appended as given: no search for the path, no notice.
    void AddQuaternionCurve(const AnimationCurveQuat& curve, const std::string& path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const std::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const std::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const std::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const std::string& path, int classID, const std::string& attribute);
    // Every curve set emptied (events kept), then the notice.
    void ClearCurves();
    // Consecutive rotation keys kept in one hemisphere; the legacy states are told.
    void EnsureQuaternionContinuity();
    // The rotation curves to and from their stored compressed records.
    void CompressCurves(std::vector<CompressedAnimationCurve>& out);
    void DecompressCurves(std::vector<CompressedAnimationCurve>& records);

protected:
    void ThreadedCleanup() { CleanupVelkranData(); }

private:
    void SendModificationNotice();
    // The process-wide clip callback alone (no user notice).
    void TellLegacyStates();
    // After the events changed: the notice when the range's stop time moved from stopBefore.
    void EventsChanged(float stopBefore);
    // After a read: a muscle clip whose curves or indices cannot be walked is dropped (one error
    // naming the clip), and so are tables whose bindings cover more curves than it holds.
    void CheckReadMuscleClip(bool readFailed);
    void ReportMuscleClipUnplaced();
    // Data of version 4 named the root motion curves of a generic clip "Motion": they are "Root".
    void RenameRootMotionCurves();
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);

    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int m_WrapMode = 0;
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_EulerCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;
    std::vector<AnimationEvent> m_Events;
    bool m_Legacy = false;
    // The muscle clip and its arrays, in one block when the stored size was right.
    // A chain of its own (never null): a builder's blob is taken over whole.
    std::unique_ptr<velkran::memory::ChainedAllocator> m_ClipAllocator =
        std::make_unique<velkran::memory::ChainedAllocator>();
    velkran::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    ClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds;
    // The range is cached on first use, which may be from several animators' jobs at once: each
    // writes the same two values, published by the flag.
    std::atomic<float> m_CachedRangeStart{0.0f};
    std::atomic<float> m_CachedRangeStop{0.0f};
    std::atomic<bool> m_RangeCached{false};
};

// Cuts [min(a, b), max(a, b)] of the source's transform and float curves into the destination
// (appended, times from 0, wrap mode once); with loop, a closing key one frame after the cut.
void ClipAnimation(AnimationClip& source, AnimationClip& destination, float a, float b, bool loop);
// The destination's transform and float curves become copies of the source's.
void CopyAnimation(AnimationClip& source, AnimationClip& destination);
// The loop key of a cut rotation curve on the hemisphere of its first key.
void EnsureLoopFrameContinuity(AnimationCurveQuat& curve);
