#pragma once
// RuntimeAnimatorController (persistent class 93): the base of the controller assets an Animator
// plays. Its users (Animators) link into its user list; it lists its clips and the value set they
// make (the set bindings), which belong to the controller.
//
// AnimatorController (persistent class 91): a controller of layers of state machines over its
// clips.
//
// Least real so far: the controller is built in memory from a clip list (its stored constant,
// names and behaviours are not read: a loaded controller has no clips or layers); its machines
// play their default states without transitions or parameters. A clip that changes or goes away drops the value set and
// tells the users. Main thread.
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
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
    // The runtime constant of its layers and machines; null when there is none.
    virtual const velkran::animation::ControllerConstant* GetAsset() { return nullptr; }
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
    // Replaces the clip list and the constant with one layer whose one state loops the first clip
    // (named by the clip's name hash); the value set is built again when next asked for.
    void SetAnimationClips(const std::vector<AnimationClip*>& clips);
    // Replaces the constant (built in memory: its stored form is not read yet).
    void SetAsset(const velkran::animation::ControllerConstant& constant);
    const velkran::animation::ControllerConstant* GetAsset() override { return m_Controller.get(); }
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
    void BuildConstantFromClips();
    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    UserList m_ClipDependencies; // linked with the user list of every clip
    TavloEngine::Animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    std::unique_ptr<velkran::animation::ControllerConstant> m_Controller;
    bool m_BuiltFromClips = false;
};
