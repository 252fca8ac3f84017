/*
 * Applies four stored vectors to the Rigidbody beside it, once per fixed step. The component joins
 * and leaves the fixed behaviour manager through its own list node, and FixedUpdate keeps no
 * pointer to the body between calls.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS(ConstantForce, "ConstantForce", "", 75, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
    // The vectors have no initialisers, so this call gives them their first values. Virtual
    // dispatch in a constructor stops at this class, which the qualified name spells out.
    ConstantForce::Reset();
}

ConstantForce::~ConstantForce()
{
    // A node still linked after its owner is destroyed would leave the list pointing at freed
    // memory.
    m_FixedUpdateNode.RemoveFromList();
}

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

void ConstantForce::AddToManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    // Without a manager the node can still unlink itself.
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->RemoveBehaviour(m_FixedUpdateNode);
    else
        m_FixedUpdateNode.RemoveFromList();
}

// Only the body of this game object is pushed; the body drops each zero vector and every push
// while it is kinematic or out of the scene.
void ConstantForce::FixedUpdate()
{
    // The lookup is repeated on each call, so a body added or removed later counts from the next
    // step.
    GameObject* go = GetGameObjectPtr();
    Rigidbody* body = go != nullptr ? go->QueryComponent<Rigidbody>() : nullptr;
    if (body == nullptr)
    {
        ErrorStringObject("ConstantForce requires a Rigidbody component, but non is present.", GetInstanceID());
        return;
    }
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
