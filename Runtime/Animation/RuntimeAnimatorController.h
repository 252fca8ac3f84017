#pragma once
// RuntimeAnimatorController (persistent class 93): the base of the controller assets an Animator
// plays. Its users (Animators) link into its user list; it lists its clips and the value set they
// make (the set bindings), which belong to the controller.
//
// AnimatorController (persistent class 91): a controller of layers of state machines over its
// clips.
//
// Least real so far: the controller is built in memory from a clip list (its stored constant,
// names and behaviours are not read: a loaded controller has no clips); it has one layer whose
// machine plays its first clip at speed 1. A clip that changes or goes away drops the value set and
// tells the users. Main thread.
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

namespace TavloEngine
{
namespace Animation
{
struct AnimationSetBindings;
}
} // namespace TavloEngine

class RuntimeAnimatorController : public NamedObject
{
    TAVLO_DECLARE_OBJECT(RuntimeAnimatorController, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_ObjectUsers(this, label)
    {
    }
    ~RuntimeAnimatorController() override { ThreadedCleanup(); }
    // The clips in the order the controller indexes them (null entries stay in place).
    virtual std::vector<AnimationClip*> GetAnimationClips() const { return {}; }
    // The value set of the clips; null when there are none.
    virtual TavloEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() { return nullptr; }
    void AddObjectUser(UserList& user) { m_ObjectUsers.AddUser(user); }
    void NotifyObjectUsers(const MessageIdentifier& message) { m_ObjectUsers.SendMessage(message); }
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}
    UserList m_ObjectUsers;
};

class AnimatorController : public RuntimeAnimatorController
{
    TAVLO_DECLARE_OBJECT(AnimatorController, RuntimeAnimatorController)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
        : RuntimeAnimatorController(label, mode), m_ClipDependencies(this, label)
    {
    }
    ~AnimatorController() override { ThreadedCleanup(); }
    static void InitializeClass();
    // A clip changed or went away: the value set goes, and the users hear of it.
    void OnClipChanged();
    // Replaces the clip list; the value set is built again when next asked for.
    void SetAnimationClips(const std::vector<AnimationClip*>& clips);
    std::vector<AnimationClip*> GetAnimationClips() const override;
    TavloEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() { ClearAsset(); }

private:
    void ClearAsset();
    void RegisterAnimationClips();
    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    UserList m_ClipDependencies; // linked with the user list of every clip
    TavloEngine::Animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
};
