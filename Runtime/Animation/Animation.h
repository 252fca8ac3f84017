#pragma once
// Animation (persistent class 111): the legacy animation component. It holds a list of legacy clips,
// makes one AnimationState per clip (lazily), and lets scripts play, cross-fade, queue, blend, stop
// and rewind them by name. The animation manager advances each listed component once a frame (in
// the fixed step when it animates physics) and the component then blends its enabled states by
// layer into the transforms, material properties and fields its clips name, additive states on
// top, and tells each animated transform root once that it changed. With culling type 1 it updates
// only while one of its renderers is visible, and catches up when one becomes visible again.
//
// Stored as version 3. Main thread only; event handlers may call any operation, also ones that add
// or remove states, while the component updates.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class Renderer;
class Transform;
struct AnimationList;

class Animation : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Animation, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum CullingType
    {
        kCulling_AlwaysAnimate = 0,
        kCulling_BasedOnRenderers = 1
    };
    enum PlayMode
    {
        kStopSameLayer = 0,
        kPlayQueuedDeprecated = 1,
        kStopAll = 4
    };
    enum DirtyMask
    {
        kRebindDirtyMask = 1,
        kLayersDirtyMask = 2
    };
    static constexpr int kActiveStateSlots = 32;

    struct QueuedAnimation
    {
        int mode = 0;
        int reserved = 0;
        float fadeTime = 0.0f;
        AnimationState* state = nullptr;
    };
    // Which clips and states RemoveClip takes.
    struct ShouldRemoveFunctor
    {
        virtual ~ShouldRemoveFunctor() = default;
        virtual bool ShouldRemoveClip(AnimationClip* clip) const = 0;
        virtual bool ShouldRemoveState(const AnimationState& state) const = 0;
    };

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Clips and states.
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    AnimationClip* GetClip() const { return m_Animation; }
    void SetClips(const std::vector<PPtr<AnimationClip>>& clips) { m_Animations = clips; }
    const std::vector<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    int GetClipCount() const { return int(m_Animations.size()); }
    AnimationClip* GetClipWithNameSerialized(const std::string& name) const;
    void BuildAnimationStates();
    const std::vector<AnimationState*>& GetAnimationStates() const { return m_AnimationStates; }
    AnimationState* GetState(const std::string& name);
    AnimationState* GetState(AnimationClip* clip);
    AnimationState* GetState(AnimationState* state);
    void AddClip(AnimationClip& clip, const std::string& newName, int firstFrame, int lastFrame, bool addLoopFrame);
    void AddClip(AnimationClip& clip);
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const std::string& name);
    void RemoveClip(const ShouldRemoveFunctor& functor);
    AnimationClip* GetClipLegacyWarning(AnimationClip* clip);

    // Playback.
    bool Play(int playMode);
    bool Play(const std::string& name, int playMode);
    bool Play(AnimationState& state, int playMode);
    void CrossFade(const std::string& name, float fadeLength, int playMode);
    bool CrossFade(AnimationState& state, float fadeLength, int playMode, bool stopQueued);
    AnimationState* QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int playMode);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    void Blend(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* CloneAnimation(AnimationState* state);
    void Stop();
    void Stop(const std::string& name);
    void Stop(AnimationState& state) { state.Stop(); }
    void Rewind();
    void Rewind(const std::string& name);
    void Rewind(AnimationState& state) { state.SetTime(0.0f); }
    bool IsPlaying();
    bool IsPlaying(const std::string& name);
    bool IsPlayingLayer(int layer);
    void SyncLayer(int layer);
    const std::vector<int>& GetSyncedLayers() const { return m_SyncedLayers; }

    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetContainedRenderers() const { return m_ContainedRenderers; }
    const std::vector<QueuedAnimation>& GetQueued() const { return m_Queued; }
    const std::vector<BoundCurveDeprecated>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }

    // Sampling.
    void Sample();
    void SampleInternal();
    void SampleDefaultClip(double time);
    void SendTransformChangedToCachedTransform();

    // The per-frame update and culling.
    void UpdateAnimation(double time);
    void SyncLayerTime(int layer);
    void UpdateQueuedAnimations(bool& needsSampling);
    void CheckRendererVisibleState();
    void RecomputeContainedRenderers();
    void ClearContainedRenderers();
    void RemoveContainedRenderer(Renderer* renderer);
    void SetVisibleRenderers(bool visible) { SetVisible(visible); }
    void SetVisibleInternal(bool visible) { SetVisible(visible); }
    void SetVisibleBounds(bool visible) { SetVisible(visible); }
    bool IsInManagerList() const { return m_ManagerList != nullptr; }
    bool IsInFixedList() const;

    // The network provider's view of the states.
    struct StateForNetwork
    {
        bool enabled;
        float weight;
        float time;
    };

private:
    friend class AnimationManager;
    friend void AnimationVisibilityCallback(void* userData, void* sender, int event);

    void ReleaseBoundCurves();
    void DeleteState(size_t index);
    void ValidateBoundCurves();
    void RebuildStateForEverything();
    void SortAnimationStates();
    bool RebuildBoundStateMask();
    void BlendOptimized();
    void BlendGeneric();
    void BlendAdditive();
    void SetVisible(bool visible);
    // After a visibility change: back into the manager and, when newly listed, updated at once.
    void ReregisterAndUpdate();
    void RecomputeContainedRenderersRecurse(Transform& transform);
    bool Has(const AnimationState* state) const;
    void ErrorWrongState(const std::string& name);
    void ErrorNotAttached(const AnimationState& state);
    // States an update or event handler asked to delete while the component updates.
    void DeleteOrMark(size_t index);

    int m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int m_CullingType = kCulling_AlwaysAnimate;
    std::vector<Transform*> m_AffectedTransforms;
    int m_TransformChangedMask = 0;
    std::vector<Renderer*> m_ContainedRenderers;
    std::vector<BoundCurveDeprecated> m_BoundCurves;
    // The bound slots as the optimised blend reads them at every update, rebuilt with the state
    // masks: small and in one row, with each slot's curves of the active states (in mask order)
    // in another, so that the blend does not stream the whole binding nor every state's table.
    struct BlendSlot
    {
        Object* target;
        uint32_t kind;
        uint32_t stateMask; // 0 for a slot the blend skips (no curves kept for it)
    };
    std::vector<BlendSlot> m_BlendSlots;
    std::vector<const void*> m_BlendCurves;
    std::vector<AnimationState*> m_AnimationStates;
    AnimationState* m_ActiveAnimationStates[kActiveStateSlots] = {};
    int m_ActiveAnimationStatesSize = 0;
    int m_DirtyMask = 0;
    // The manager's list this component is in (null for none) and its neighbours there.
    struct AnimationList* m_ManagerList = nullptr;
    Animation* m_ListPrev = nullptr;
    Animation* m_ListNext = nullptr;
    std::vector<int> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    std::vector<PPtr<AnimationClip>> m_OwnedAnimations;
    std::vector<QueuedAnimation> m_Queued;
    int m_Updating = 0; // nesting depth of UpdateAnimation
    // The object table's unmapped count when the bound targets were last known alive: while it
    // stands, no target can have gone.
    uint32_t m_TargetsCheckedAt = 0;
    bool m_TargetsChecked = false;
};

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if (transfer.IsOldVersion(2))
    {
        bool animateOnlyIfVisible = false;
        transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = animateOnlyIfVisible ? kCulling_BasedOnRenderers : kCulling_AlwaysAnimate;
    }
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kCulling_BasedOnRenderers;
}
