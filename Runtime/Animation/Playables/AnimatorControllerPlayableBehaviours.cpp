#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"

namespace sm = velkran::statemachine;

bool AnimatorControllerPlayable::IsMultithreadable() const
{
    // Behaviours are scripts: their machine messages must come on the main thread.
    return !HasStateMachineBehaviour() && AnimationPlayable::IsMultithreadable();
}

const AnimatorController::StateMachineBehaviourVectorDescription&
AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    static const AnimatorController::StateMachineBehaviourVectorDescription s_None;
    return m_Controller != nullptr ? m_Controller->GetStateMachineBehaviourVectorDescription() : s_None;
}

bool AnimatorControllerPlayable::SetupStateMachineBehaviours(Object* owner)
{
    if (m_RebuildPending)
    {
        // Set up once the rebuild the change asked for has run.
        m_PendingBehaviourOwner = owner;
        return true;
    }
    if (!IsInitialized() || !m_Behaviours.empty())
        return true;
    const std::vector<PPtr<MonoBehaviour>>& behaviours = m_Controller->GetBehaviours();
    m_Behaviours.reserve(behaviours.size());
    m_BehaviourPlayer.SetOwner(owner, Handle());
    for (const PPtr<MonoBehaviour>& reference : behaviours)
    {
        const int id = reference.GetInstanceID();
        MonoBehaviour* behaviour = id != 0 ? static_cast<MonoBehaviour*>(reference) : nullptr;
        // Only behaviour assets are cloned: a script component that stored data lists here would
        // take its game object along.
        Object* clone = behaviour != nullptr && behaviour->GetClass() != nullptr &&
                                !behaviour->IsSharedBetweenAnimators() && behaviour->GetGameObjectPtr() == nullptr
                            ? CloneObject(*behaviour)
                            : nullptr;
        if (clone == nullptr)
        {
            // Shared, without a script class, or missing: used as it is.
            m_Behaviours.push_back(id);
            m_BehaviourIsClone.push_back(0);
            continue;
        }
        clone->SetHideFlags(61);
        m_Behaviours.push_back(clone->GetInstanceID());
        m_BehaviourIsClone.push_back(1);
    }
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::CleanupStateMachineBehaviours()
{
    m_PendingBehaviourOwner = nullptr;
    // A destroyed behaviour's script may call back into this node: work on a copy.
    std::vector<int> behaviours;
    std::vector<uint8_t> clones;
    behaviours.swap(m_Behaviours);
    clones.swap(m_BehaviourIsClone);
    // Only this node's own clones go: what it uses as it is belongs to others.
    for (size_t i = 0; i < behaviours.size() && i < clones.size(); ++i)
    {
        MonoBehaviour* behaviour =
            clones[i] != 0 ? static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(behaviours[i])) : nullptr;
        if (behaviour != nullptr)
            DestroyObjectHighLevel(behaviour);
    }
}

bool AnimatorControllerPlayable::FireBehaviours(uint32_t messages)
{
    if (!IsInitialized() || !HasStateMachineBehaviour() || m_FirstEval == 0)
        return false;
    bool handled = false;
    for (int layer = 0; layer < GetLayerCount(); ++layer)
    {
        if (!IsInitialized())
            break;
        const int machine = MachineOfLayer(layer);
        if (machine < 0)
            continue;
        const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
        const uint32_t first = Output(size_t(machine)).m_CurrentMessage;
        const uint32_t second = Output(size_t(machine)).m_NextMessage;
        // After a finished fade the first message is the exit of the state it left.
        const bool exited = first != sm::kNoMessage && (first & sm::kStateExit) != 0;
        const uint32_t states[2] = {exited ? memory.m_ExitStateIndex : memory.m_CurrentStateIndex,
                                    exited ? memory.m_CurrentStateIndex : memory.m_NextStateIndex};
        const uint32_t masks[2] = {first, second};
        for (int k = 0; k < 2; ++k)
        {
            const uint32_t message = masks[k] == sm::kNoMessage ? 0u : masks[k] & messages;
            AnimatorStateInfo info;
            if (message == 0 || !IsInitialized() || !GetAnimatorStateInfoFromStateIndex(layer, states[k], info))
                continue;
            handled = m_BehaviourPlayer.FireStateBehaviour(info, layer, message) || handled;
        }
    }
    return handled;
}

std::vector<int> AnimatorControllerPlayable::GetBehaviours(MonoClass* klass) const
{
    std::vector<int> found;
    for (int id : m_Behaviours)
    {
        MonoBehaviour* behaviour = id != 0 ? static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(id)) : nullptr;
        MonoClass* own = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (own != nullptr && klass != nullptr && (own == klass || scripting_class_is_subclass_of(own, klass)))
            found.push_back(id);
    }
    return found;
}

MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(MonoClass* klass) const
{
    const std::vector<int> found = GetBehaviours(klass);
    return found.empty() ? nullptr : static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(found.front()));
}
