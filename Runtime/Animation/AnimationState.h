#pragma once
// One clip playing inside a legacy Animation component: its unwrapped and wrapped time, speed, wrap
// mode, layer and blend mode, its weight fading towards a target, the automatic fade-out before a
// non-repeating clip ends, the clip's events fired as the playback passes them, and one curve slot
// per value the owning component animates. Owned by its component; scripts reach it through a
// tracked wrapper. Main thread only; event handlers may call back into the state while it fires.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/TrackedReferenceBase.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class Transform;
namespace Tavlo
{
class Component;
}

// Legacy wrap modes.
enum LegacyWrapMode : int
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8
};

// The time inside range for the wrap mode (once and clamp forever hold, loop and ping-pong repeat).
float WrapTime(float t, const std::pair<float, float>& range, int wrapMode);

class AnimationState : public TrackedReferenceBase
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kDestroyWhenStopped = 0x8,
        kOwnsCurves = 0x10,
        kAutomaticFadeOut = 0x20,
        kToBeDestroyed = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kEventCursorMask = 0x600,
        kEventSearch = 0x200,
        kEventNone = 0x400,
        kEventParked = 0x600
    };
    enum DirtyMask
    {
        kRebindDirtyMask = 1,
        kLayersDirtyMask = 2
    };
    static constexpr float kWeightThreshold = 1e-4f;
    static constexpr float kMinFadeLength = 0.001f;
    static constexpr float kStandInFadeSpeed = 100000.0f;
    static const float kFinalSampleWeight; // just above the threshold

    AnimationState() = default;
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone = false);

    void AllocateCurves(size_t count);
    void CleanupCurves();
    void SetClonedCurves(AnimationState& other);
    void** GetCurves() const { return m_Curves; }

    // Playback.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    void Stop();
    void SetTime(float time);
    float GetTime() const { return float(m_Time); }
    double GetTimeDouble() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetupStopTime();
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    void SetNormalizedTime(float value) { SetTime(value * GetLength()); }
    float GetNormalizedTime() const { return float(m_Time / GetLength()); }
    void SetNormalizedSpeed(float value) { m_Speed = m_SyncedSpeed = value * GetLength(); }
    float GetNormalizedSpeed() const { return m_Speed / GetLength(); }
    float GetLength() const { return m_Range.second; }
    const std::pair<float, float>& GetRange() const { return m_Range; }

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kLayersDirtyMask;
    }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    float GetFadeOutLength() const { return m_FadeOutLength; }

    // Fades.
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightTargetImmediate(float weight, bool stopWhenFaded);
    void SetupFadeout(float length) { m_FadeOutLength = length; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    float GetWeightTarget() const { return m_WeightTarget; }
    float GetWeightDelta() const { return m_WeightDelta; }
    bool UpdateBlendingWeight(float deltaTime, bool snap);

    // One frame: true when the state stopped in it.
    bool UpdateAnimationState(double globalTime, Tavlo::Component& owner);
    bool UpdateFading(float deltaTime);

    // Mixing transforms.
    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

    // The last sample of a state that stopped this frame.
    void SetupUnstoppedState();
    void CleanupUnstoppedState();

    uint16_t GetFlags() const { return m_Flags; }
    bool IsClone() const { return (m_Flags & kIsClone) != 0; }
    void SetDestroyWhenStopped() { m_Flags |= kDestroyWhenStopped; }
    bool ShouldDestroy() const { return (m_Flags & kToBeDestroyed) != 0; }
    void MarkToBeDestroyed() { m_Flags |= kToBeDestroyed; }
    int GetDirtyMask() const { return m_DirtyMask; }
    void SetDirtyMask(int mask) { m_DirtyMask = mask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    int GetEventIndex() const { return m_EventIndex; }
    uint16_t GetEventCursor() const { return m_Flags & kEventCursorMask; }

    static void InitializeClass();
    static void CleanupClass();
    // The clip changed (re-read its range and events) or goes away (clip null: states drop it).
    static void DidModifyAnimationClip(AnimationClip* clip, AnimationClip* goingAway);

private:
    void SetEventCursor(uint16_t cursor) { m_Flags = uint16_t((m_Flags & ~kEventCursorMask) | cursor); }
    bool FireEvents(float now, bool forward, float wrapBase, float timeBase, bool reverse, Tavlo::Component& owner);
    void StopInternal();
    void LinkToClip(AnimationClip* clip);
    void UnlinkFromClip();
    void ReadClip();

    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int m_Layer = 0;
    float m_Speed = 1.0f;
    float m_SyncedSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_WeightTarget = 0.0f;
    uint16_t m_Flags = 0;
    int m_EventIndex = -1;
    int m_DirtyMask = 0;
    int m_WrapMode = 0;
    // An unknown wrap mode is reported once, not every frame it is updated with.
    bool m_UnknownWrapModeReported = false;
    int m_BlendMode = 0;
    float m_WeightDelta = 0.0f;
    float m_StoppedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    std::string m_Name;
    std::string m_ParentName;
    std::map<int, bool> m_MixingTransforms; // transform instance identifier → recursive
};
