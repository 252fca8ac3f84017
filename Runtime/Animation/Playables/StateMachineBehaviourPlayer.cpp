/*
 * Turns a state or machine message into calls of script methods. Both public calls build a key
 * from path identifier and layer and meet in FireBehaviour, which follows the key to a range of
 * the index list, each index to an instance identifier and that to a behaviour object. The lists
 * are copied first and the sender is asked again before each behaviour, because a script can
 * change or end the controller while the loop runs.
 */
#include "Runtime/Animation/Playables/StateMachineBehaviourPlayer.h"

#include <algorithm>

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// The method slot of a message; -1 for a value that is not one message.
int BehaviourMethodSlot(uint32_t message)
{
    // Messages are single bits and the slots follow in bit order, so 8 gives the fourth slot,
    // while a combination such as 3 gives -1.
    switch (message)
    {
    case 1: return kFirstModuleMethod + 0;  // OnStateEnter
    case 2: return kFirstModuleMethod + 1;  // OnStateExit
    case 4: return kFirstModuleMethod + 2;  // OnStateUpdate
    case 8: return kFirstModuleMethod + 3;  // OnStateMove
    case 16: return kFirstModuleMethod + 4; // OnStateIK
    case 32: return kFirstModuleMethod + 5; // OnStateMachineEnter
    case 64: return kFirstModuleMethod + 6; // OnStateMachineExit
    default: return -1;
    }
}
} // namespace

bool StateMachineBehaviourPlayer::FireStateBehaviour(const AnimatorStateInfo& info, int layer, uint32_t message)
{
    AnimatorController::StateKey key;
    key.m_StateID = uint32_t(info.m_FullPath);
    key.m_LayerIndex = layer;
    // The 0 stands in the path argument, which is read for machine messages only; a state's
    // methods get the info instead.
    return FireBehaviour(key, &info, 0, message, true);
}

void StateMachineBehaviourPlayer::FireStateMachineBehaviour(uint32_t pathID, int layer, uint32_t message)
{
    AnimatorController::StateKey key;
    key.m_StateID = pathID;
    key.m_LayerIndex = layer;
    FireBehaviour(key, nullptr, pathID, message, false);
}

AnimatorController::StateRange
StateMachineBehaviourPlayer::FindStateBehavioursRange(const AnimatorController::StateKey& key) const
{
    const auto& ranges = m_Sender->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges;
    const auto found = ranges.find(key);
    return found != ranges.end() ? found->second : AnimatorController::StateRange();
}

bool StateMachineBehaviourPlayer::FireBehaviour(const AnimatorController::StateKey& key, const AnimatorStateInfo* info,
                                                uint32_t pathID, uint32_t message, bool state)
{
    const auto& ranges = m_Sender->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges;
    // A state without behaviours leaves here, before the two lists are copied.
    if (ranges.find(key) == ranges.end())
        return false;
    // Copies: a behaviour's call may change the controller, and with it the table and the list.
    const AnimatorController::StateRange range = FindStateBehavioursRange(key);
    const std::vector<uint32_t> indices = m_Sender->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices;
    const std::vector<int> behaviours = m_Sender->GetStateMachineBehaviours();
    const int ownerID = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    // The arguments passed without the handle: owner, info and layer for a state, owner and path
    // identifier for a machine. A state method declaring four parameters, or a machine method
    // declaring three, gets the handle as well.
    const int prepared = state ? 3 : 2;
    bool handled = false;
    // Summed in 64 bits, so that a large start and count cannot wrap. Start 4 with count 2 visits
    // entries 4 and 5.
    for (uint64_t p = range.m_StartIndex; p < uint64_t(range.m_StartIndex) + range.m_Count; ++p)
    {
        // A behaviour may have torn the controller down.
        if (!m_Sender->IsInitialized())
            break;
        // Neither the range nor the indices are taken to fit the copied lists; an entry that
        // points outside is skipped and the rest still run.
        if (p >= indices.size() || indices[size_t(p)] >= behaviours.size())
            continue;
        const int id = behaviours[indices[size_t(p)]];
        if (id == 0)
            continue;
        // Looked up by identifier at its turn, after the earlier calls have run, so no object
        // pointer is held across a script call.
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(id);
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        const int slot = BehaviourMethodSlot(message);
        if (slot < 0)
        {
            WarningStringObject(Format("Unknow Message ID: %x", message).c_str(), ownerID);
            continue;
        }
        const ScriptingMethodMono method = behaviour->GetMethod(slot);
        if (method.method == nullptr)
            continue;
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        invocation.SetContextInstanceID(behaviour->GetInstanceID());
        invocation.AddObject(m_Owner != nullptr ? Scripting::ScriptingWrapperFor(m_Owner) : nullptr);
        if (state)
            invocation.AddStruct(info);
        else
            invocation.AddInt(int(pathID));
        if (state)
            invocation.AddInt(key.m_LayerIndex);
        // The controller node's handle only to the methods that declare it.
        HPlayable handle = m_ControllerPlayable;
        if (scripting_method_get_argument_count(method) == prepared + 1)
            invocation.AddStruct(&handle);
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        // An exception does not stop the loop: the later behaviours still run, and one call that
        // finishes is enough for true.
        handled = handled || exception == nullptr;
    }
    return handled;
}
