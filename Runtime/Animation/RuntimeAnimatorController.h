#pragma once
// RuntimeAnimatorController (persistent class 93): the base of the controller assets an Animator
// plays. Its users (Animators) link into its user list; it lists its clips and the value set they
// make (the set bindings), which belong to the controller.
//
// AnimatorController (persistent class 91): a controller of layers of state machines over its
// clips.
//
// A loaded controller holds its stored constant (checked once where read: a constant that cannot be
// walked is replaced by an empty one, with one error naming the controller), its identifier names,
// clip list and behaviour table; one can also be built in memory from a clip list. A clip that
// changes or goes away drops the value set and tells the users. Main thread, but for reading on the loading thread.
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

class MonoBehaviour;

namespace TavloEngine
{
namespace Animation
{
struct AnimationSetBindings;
}
} // namespace TavloEngine

// Which behaviours belong to a state (its full path identifier) of a layer: the entries
// m_StartIndex ... + m_Count of the index list, each a position in the behaviour list.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    bool operator<(const StateKey& o) const
    {
        return m_StateID != o.m_StateID ? m_StateID < o.m_StateID : m_LayerIndex < o.m_LayerIndex;
    }
};
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
};
struct StateMachineBehaviourVectorDescription
{
    std::map<StateKey, StateRange> m_StateMachineBehaviourRanges;
    std::vector<uint32_t> m_StateMachineBehaviourIndices;
};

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
    // The name of an identifier of the constant (a layer's, a state's); empty when it has none.
    virtual core::string StringFromID(uint32_t) const { return core::string(); }
    // The state machine behaviours (assets; each Animator's controller node clones its own) and
    // which states of which layers they belong to.
    virtual const std::vector<PPtr<MonoBehaviour>>& GetBehaviours() const;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const;
    virtual bool HasMultiThreadedStateMachine() const { return false; }
    void AddObjectUser(UserList& user) { m_ObjectUsers.AddUser(user); }
    void AddObjectUser(UserListNode& user) { m_ObjectUsers.AddUser(user); }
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
    ~AnimatorController() override
    {
        ThreadedCleanup();
        ReleaseConstant();
    }
    static void InitializeClass();
    // A clip changed or went away: the value set goes, and the users hear of it.
    void OnClipChanged();
    // Its data changed (a parameter's, say): every user rebuilds from it.
    void OnInvalidateAnimatorController();
    // Replaces the clip list and the constant with one layer whose one state loops the first clip
    // (named by the clip's name hash); the value set is built again when next asked for.
    void SetAnimationClips(const std::vector<AnimationClip*>& clips);
    // Replaces the constant by a copy of it in the controller's allocator (its stored size is what
    // the copy takes there).
    void SetAsset(const velkran::animation::ControllerConstant& constant);
    const velkran::animation::ControllerConstant* GetAsset() override { return m_Controller; }
    // The blocks the tree lies in.
    const velkran::memory::ChainedAllocator& GetConstantAllocator() const { return m_Allocator; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    core::string StringFromID(uint32_t id) const override;
    // Names an identifier (as the stored name table does; for controllers built in memory).
    void SetIDName(uint32_t id, const char* name) { m_TOS[id] = core::string(name); }
    bool HasMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }

    using StateKey = ::StateKey;
    using StateRange = ::StateRange;
    using StateMachineBehaviourVectorDescription = ::StateMachineBehaviourVectorDescription;
    std::vector<AnimationClip*> GetAnimationClips() const override;
    TavloEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() override;
    const std::vector<PPtr<MonoBehaviour>>& GetBehaviours() const override { return m_StateMachineBehaviours; }
    // The behaviours whose script class is klass or derives from it, in stored order (null and
    // unloadable entries skipped); a class that is no state machine behaviour gets an error and
    // nothing.
    std::vector<PPtr<MonoBehaviour>> GetBehaviours(MonoClass* klass) const;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    void SetStateMachineBehaviours(const StateMachineBehaviourVectorDescription& description,
                                   const std::vector<PPtr<MonoBehaviour>>& behaviours)
    {
        m_StateMachineBehaviourVectorDescription = description;
        m_StateMachineBehaviours = behaviours;
    }
    void MainThreadCleanup() override;

    // Stored as version 5: the name, the constant's byte size and the constant, the identifier
    // names, the clips, the behaviour table and list, and whether the machines run in jobs.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() { ClearAsset(); }

private:
    void ClearAsset();
    void RegisterAnimationClips();
    void BuildConstantFromClips();
    // The tree and every block of the allocator go.
    void ReleaseConstant();
    // A new empty tree in the allocator, after reserving reserve bytes for what follows it.
    void NewConstant(size_t reserve);
    // After a read: a constant that cannot be walked gives way to an empty one (one error).
    void CheckReadConstant(bool readFailed, const velkran::animation::StateMachineReadChecks* checked);
    std::vector<PPtr<AnimationClip>> m_AnimationClips;
    uint32_t m_ControllerSize = 0;
    std::map<uint32_t, core::string> m_TOS;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    std::vector<PPtr<MonoBehaviour>> m_StateMachineBehaviours;
    bool m_MultiThreadedStateMachine = true;
    UserList m_ClipDependencies; // linked with the user list of every clip
    TavloEngine::Animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    // Holds the whole tree (and nothing else): released with it.
    velkran::memory::ChainedAllocator m_Allocator;
    velkran::animation::ControllerConstant* m_Controller = nullptr;
    bool m_BuiltFromClips = false;
};
