/*
 * Pushes a rigid body steadily by adding the same stored force, body-relative force and torque in
 * every FixedUpdate, with nothing carried over from one step to the next. The values arrive
 * through Transfer or the setters, and CheckConsistency replaces the non-finite ones.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

TAVLO_IMPLEMENT_CLASS(ConstantForce2D, "ConstantForce2D", "", 247, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ConstantForce2D)

namespace
{
constexpr float kConstantForceDegreesToRadians = 0.017453292f;

// One bad component discards both: (NaN, 5) gives (0, 0), not (0, 5), so no half of a broken force
// is applied.
Vector2f FiniteForceOrZero(const Vector2f& force)
{
    return std::isfinite(force.x) && std::isfinite(force.y) ? force : Vector2f(0.0f, 0.0f);
}
} // namespace

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode)
{
    // The constructor sets no field itself; without this call all three would start with
    // indeterminate values.
    ConstantForce2D::Reset();
}

ConstantForce2D::~ConstantForce2D() = default;

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Force = FiniteForceOrZero(m_Force);
    m_RelativeForce = FiniteForceOrZero(m_RelativeForce);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}

void ConstantForce2D::FixedUpdate()
{
    // Only the body on this object: one on a parent is not pushed.
    GameObject* go = GetGameObjectPtr();
    Rigidbody2D* body = go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr;
    if (body == nullptr)
        return;
    body->AddForce(m_Force, Rigidbody2D::kForce);
    body->AddRelativeForce(m_RelativeForce, Rigidbody2D::kForce);
    // The stored torque is in degree units and is converted at the last moment: 90 is passed on as
    // about 1.571.
    body->AddTorque(m_Torque * kConstantForceDegreesToRadians, Rigidbody2D::kForce);
}
