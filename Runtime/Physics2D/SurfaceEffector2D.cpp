/*
 * Pushes bodies in contact with the effector along the contact tangent towards a chosen speed,
 * like a conveyor belt, and can take friction and bounce out of those contacts. A new contact is
 * adjusted in BeginContactCallback, while a changed switch rewrites the contacts already recorded.
 * ContactUpdateCallback walks the same records and turns each body's speed gap into an impulse.
 */
#include "Runtime/Physics2D/SurfaceEffector2D.h"

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"

TAVLO_IMPLEMENT_CLASS(SurfaceEffector2D, "SurfaceEffector2D", "", 252, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SurfaceEffector2D)

using namespace Effector2DDetail;

namespace
{
constexpr float kDefaultSpeed = 1.0f;
constexpr float kDefaultForceScale = 0.1f;

// The impulse at the world point, for a dynamic body only, waking it.
void ApplySurfaceImpulse(b2Body* body, const b2Vec2& impulse, const b2Vec2& point)
{
    if (!IsDynamicBody(body))
        return;
    // Box2D does not move a sleeping body, so it is woken for the new velocity to take effect.
    body->WakeUp();
    body->m_linearVelocity += body->m_invMass * impulse;
    // The lever arm runs from the centre of mass: an impulse applied exactly there has a zero
    // cross product and adds no spin.
    body->m_angularVelocity += body->m_invI * b2Cross(point - body->GetWorldCenter(), impulse);
}
} // namespace

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode)
{
    SurfaceEffector2D::Reset();
}

SurfaceEffector2D::~SurfaceEffector2D() = default;

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = kDefaultSpeed;
    m_SpeedVariation = 0.0f;
    m_ForceScale = kDefaultForceScale;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

void SurfaceEffector2D::ClampStoredValues()
{
    // Speed is signed, and a negative one drives bodies the other way along the tangent. The force
    // scale below stays within 0 to 1, so a push never aims past the wanted speed.
    m_Speed = ClampValue(m_Speed, -kForceLimit, kForceLimit, kDefaultSpeed);
    m_SpeedVariation = ClampValue(m_SpeedVariation, -kForceLimit, kForceLimit, 0.0f);
    m_ForceScale = ClampValue(m_ForceScale, 0.0f, 1.0f, kDefaultForceScale);
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
    // A loaded scene is not checked for consistency: a stored NaN takes the field's default here.
    if (transfer.IsReading())
        ClampStoredValues();
}

void SurfaceEffector2D::SetSpeed(float speed)
{
    m_Speed = ClampValue(speed, -kForceLimit, kForceLimit, kDefaultSpeed);
}

void SurfaceEffector2D::SetSpeedVariation(float variation)
{
    m_SpeedVariation = ClampValue(variation, -kForceLimit, kForceLimit, 0.0f);
}

void SurfaceEffector2D::SetForceScale(float scale)
{
    m_ForceScale = ClampValue(scale, 0.0f, 1.0f, kDefaultForceScale);
}

void SurfaceEffector2D::SetUseFriction(bool use)
{
    // Stored first, because the update reads the switch from the field.
    m_UseFriction = use;
    UpdateFrictionBounceContacts();
}

void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    UpdateFrictionBounceContacts();
}

void SurfaceEffector2D::UpdateFrictionBounceContacts()
{
    for (const EffectorContact& record : GetContacts())
    {
        b2Contact* contact = record.contact;
        if (contact == nullptr)
            continue;
        // Zeroing loses the contact's earlier value, so switching back on mixes it afresh. Both
        // values are rewritten whichever switch changed.
        contact->m_friction = m_UseFriction ? MixedFriction(contact) : 0.0f;
        contact->m_restitution = m_UseBounce ? MixedRestitution(contact) : 0.0f;
    }
}

void SurfaceEffector2D::BeginContactCallback(EffectorContact& record)
{
    if (record.contact == nullptr)
        return;
    // With the switch on, the value the contact already holds is left alone.
    if (!m_UseFriction)
        record.contact->m_friction = 0.0f;
    if (!m_UseBounce)
        record.contact->m_restitution = 0.0f;
}

void SurfaceEffector2D::ContactUpdateCallback(float)
{
    for (const EffectorContact& record : GetContacts())
    {
        // One draw per record, whether or not it pushes.
        const float speed = VariedMagnitude(m_Random, m_Speed, m_SpeedVariation);
        // A contact without manifold points (a trigger on either side) has no tangent to push along.
        Vector2f m, point;
        if (!EffectorContactNormal(record, m, point))
            continue;
        // The normal turned clockwise by 90 degrees: (0, 1) gives (1, 0).
        const b2Vec2 tangent(m.y, -m.x);
        b2Body* body = record.otherBody;
        if (body == nullptr)
            continue;
        const float along = b2Dot(body->GetLinearVelocity(), tangent);
        // Closes a fraction of the speed gap per call. With speed 1, a body at rest, scale 0.1 and
        // mass 2, j is 0.2, which adds 0.1 to the velocity; the next call adds 0.09. A body faster
        // than the wanted speed gets a negative j and is slowed.
        const float j = (speed - along) * m_ForceScale * body->GetMass();
        // Pushing at the contact point can also turn the body; pushing at its centre only moves
        // it.
        const b2Vec2 at = m_UseContactForce ? b2Vec2(point.x, point.y) : body->GetWorldCenter();
        ApplySurfaceImpulse(body, j * tangent, at);
    }
}
