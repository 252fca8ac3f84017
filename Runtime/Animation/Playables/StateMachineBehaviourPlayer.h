#pragma once
// Calls the state machine behaviours of one state (or nested machine) of one layer: the script
// objects a controller attaches to its states, whose "OnStateEnter", "OnStateExit",
// "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter" and "OnStateMachineExit"
// methods run when the controller's evaluation reaches those moments. Each controller node owns
// one player; it finds the behaviours through the node (the sender) and the controller's table of
// which behaviours belong to which state of which layer. A behaviour may tear the controller down
// from inside a call: the player asks the sender before every call and stops once it cannot run
// behaviours any more. Main thread only (every call enters the scripting runtime).
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

class Object;
struct AnimatorStateInfo;

class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() = default;
    // The sender can still run behaviours (a controller node: its controller memory exists).
    virtual bool IsInitialized() const = 0;
    virtual bool HasStateMachineBehaviour() const = 0;
    // The instance identifiers of the behaviour objects.
    virtual const std::vector<int>& GetStateMachineBehaviours() const = 0;
    virtual const AnimatorController::StateMachineBehaviourVectorDescription&
    GetStateMachineBehaviourVectorDescription() const = 0;
};

class StateMachineBehaviourPlayer
{
public:
    explicit StateMachineBehaviourPlayer(IStateMachineBehaviourSender& sender) : m_Sender(&sender) {}
    // The object messages are sent for (passed first to every method) and the handle of the
    // controller node, passed last to the methods that declare it.
    void SetOwner(Object* owner, const HPlayable& controllerPlayable)
    {
        m_Owner = owner;
        m_ControllerPlayable = controllerPlayable;
    }
    Object* GetOwner() const { return m_Owner; }
    bool IsSenderEnabled() const { return m_Sender->IsInitialized(); }
    bool HasStateMachineBehaviour() const { return m_Sender->HasStateMachineBehaviour(); }

    // One state message (enter 1, exit 2, update 4, move 8, IK 16) to the behaviours of the state
    // (its full path identifier) in the layer; true when a call finished without an exception.
    bool FireStateBehaviour(const AnimatorStateInfo& info, int layer, uint32_t message);
    // One machine message (enter 32, exit 64) to the behaviours of the nested machine (its path
    // identifier) in the layer.
    void FireStateMachineBehaviour(uint32_t pathID, int layer, uint32_t message);
    // The range of the behaviour list the key names; (0, 0) without one.
    AnimatorController::StateRange FindStateBehavioursRange(const AnimatorController::StateKey& key) const;

private:
    bool FireBehaviour(const AnimatorController::StateKey& key, const AnimatorStateInfo* info, uint32_t pathID,
                       uint32_t message, bool state);

    Object* m_Owner = nullptr;
    HPlayable m_ControllerPlayable;
    IStateMachineBehaviourSender* m_Sender;
};
