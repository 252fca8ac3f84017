#pragma once
// AnimatorOverrideController (persistent class 221): plays another controller's layers and state
// machines with some of its clips replaced. It shares that controller's constant, behaviours and
// names; only the value set of its effective clips is its own, built when first asked for. A
// change of the controller, of the override list or of a clip drops that set and tells the
// users (the Animators), which rebuild. Main thread.
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

// One pair of the list: a clip of the overridden controller and the clip played in its place
// (none: the controller's own).
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    TAVLO_DECLARE_OBJECT(AnimatorOverrideController, RuntimeAnimatorController)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
        : RuntimeAnimatorController(label, mode), m_ControllerUser(this), m_ClipDependencies(this, label)
    {
    }
    ~AnimatorOverrideController() override { ThreadedCleanup(); }
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The controller's clips in its order, each replaced by its override where one is set and
    // resolves.
    std::vector<AnimationClip*> GetAnimationClips() const override;
    const velkran::animation::ControllerConstant* GetAsset() override;
    TavloEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() override;
    core::string StringFromID(uint32_t id) const override;
    const std::vector<PPtr<MonoBehaviour>>& GetBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;
    bool HasMultiThreadedStateMachine() const override;

    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    // Another override controller is refused ("Cannot nest AnimatorOverrideController '%s' with
    // '%s'."); the list stays as it is.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    // The controller's clips; per controller clip its override (null for a pair without one), or
    // the clip itself when no pair names it.
    std::vector<AnimationClip*> GetOriginalClips() const;
    std::vector<AnimationClip*> GetOverrideClips() const;
    // By the name of a controller clip (the first of that name): the effective clip, or with
    // returnEffective false the pair's override (null when unset); the clip itself without a pair;
    // null for a name the controller lacks.
    AnimationClip* GetClip(const std::string& name, bool returnEffective) const;
    // Sets the override of the controller clip of that name (null plays the clip again); a name
    // the controller lacks changes nothing and tells nobody.
    void SetClip(const std::string& name, AnimationClip* clip, bool clearAsset = true);
    // The same by the controller clip itself; null, and nothing changed, for a clip the controller
    // lacks.
    AnimationClip* GetClip(AnimationClip* original, bool returnEffective) const;
    void SetClip(AnimationClip* original, AnimationClip* clip, bool clearAsset);
    // After overrides set without clearing: the asset is made again and the users hear of it.
    void ManualDirty() { Invalidate(); }
    const std::vector<AnimationClipOverride>& GetClips() const { return m_Clips; }
    // The controller behind a controller (following override controllers); null without one or
    // at an override met twice.
    static RuntimeAnimatorController* GetEffectiveController(RuntimeAnimatorController* controller);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() { ClearAsset(); }

private:
    // call on the overridden controller (which may be another override controller); none when it
    // does not resolve or the chain came back to this one.
    template<class Call, class Result>
    Result Forward(Call call, Result none) const;
    void BuildAsset();
    void ClearAsset();
    // The asset goes and the users hear of it.
    void Invalidate();
    AnimationClip* FindOriginalClip(const std::string& name) const;
    bool IsOriginalClip(const AnimationClip* clip) const;
    AnimationClipOverride* FindPair(const AnimationClip* original);
    const AnimationClipOverride* FindPair(const AnimationClip* original) const;

    PPtr<RuntimeAnimatorController> m_Controller;
    std::vector<AnimationClipOverride> m_Clips;
    TavloEngine::Animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    UserListNode m_ControllerUser; // in the overridden controller's users
    UserList m_ClipDependencies;   // linked with the user list of every clip it plays
};
