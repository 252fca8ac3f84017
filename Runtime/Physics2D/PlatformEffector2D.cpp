/*
 * Decides, as a contact with a platform begins, whether it lets the other body through, loses
 * friction or bounce, or holds. The decision turns the collider's up direction into a world vector
 * and compares it with the contact normal, using the stored angles and switches. Letting through
 * is a flag on the solver's contact, which later contacts of the same body look up when grouping
 * is on. Setters, loading and the consistency check all clamp the angles, and the setters then
 * pass through RecalculateContacts.
 */
#include "Runtime/Physics2D/PlatformEffector2D.h"

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2ContactManager.h"
#include "Runtime/Physics2D/Solver/b2World.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(PlatformEffector2D, "PlatformEffector2D", "", 251, kClassSealed,
                                 &PlatformEffector2D::InitializeClass, &PlatformEffector2D::CleanupClass, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D)

using namespace Effector2DDetail;

namespace
{
constexpr float kPlatformEpsilon = 1.1920929e-07f;
constexpr float kPlatformDegreesToRadians = 0.0174532924f;
constexpr float kDefaultSurfaceArc = 180.0f;
constexpr float kDefaultSideArc = 1.0f;

// Infinity or NaN becomes 0 before the clamp.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Takes the fixture's user data to be a Collider2D; a fixture without any gives false.
bool ColliderOfPlatform(const b2Fixture* fixture, const PlatformEffector2D* platform)
{
    const auto* collider = static_cast<const Collider2D*>(fixture->GetUserData());
    return collider != nullptr && collider->GetUsedByEffector() && collider->GetEffector() == platform;
}
} // namespace

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode)
{
    // The fields have no initialisers, so construction relies on Reset for their first values.
    PlatformEffector2D::Reset();
}

PlatformEffector2D::~PlatformEffector2D() = default;

void PlatformEffector2D::InitializeClass()
{
    // Data stored under the second name is accepted for the field that Transfer knows by the
    // third, so the third must match the string used there.
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_RotationalOffset = 0.0f;
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_SurfaceArc = kDefaultSurfaceArc;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideArc = kDefaultSideArc;
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Once these three lines have run the clamp meets no NaN, so its per-field defaults come into
    // play only for loads and setters.
    m_SurfaceArc = FiniteOrZero(m_SurfaceArc);
    m_SideArc = FiniteOrZero(m_SideArc);
    m_RotationalOffset = FiniteOrZero(m_RotationalOffset);
    ClampStoredValues();
}

void PlatformEffector2D::ClampStoredValues()
{
    m_RotationalOffset = ClampValue(m_RotationalOffset, -kAngleLimit, kAngleLimit, 0.0f);
    m_SurfaceArc = ClampValue(m_SurfaceArc, 0.0f, 360.0f, kDefaultSurfaceArc);
    m_SideArc = ClampValue(m_SideArc, 0.0f, 180.0f, kDefaultSideArc);
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls and the Align after each pair of bools are part of the stored form;
    // moving one changes how existing data is read.
    transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
    // A loaded scene is not checked for consistency: a stored NaN takes the field's default here.
    if (transfer.IsReading())
        ClampStoredValues();
}

void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetUseOneWayGrouping(bool use)
{
    m_UseOneWayGrouping = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetSurfaceArc(float arc)
{
    // An arc of 400 is stored as 360 and one of -5 as 0.
    m_SurfaceArc = ClampValue(arc, 0.0f, 360.0f, kDefaultSurfaceArc);
    RecalculateContacts();
}

void PlatformEffector2D::SetSideArc(float arc)
{
    m_SideArc = ClampValue(arc, 0.0f, 180.0f, kDefaultSideArc);
    RecalculateContacts();
}

void PlatformEffector2D::SetRotationalOffset(float offset)
{
    m_RotationalOffset = ClampValue(offset, -kAngleLimit, kAngleLimit, 0.0f);
    RecalculateContacts();
}

void PlatformEffector2D::RecalculateContacts()
{
    // A platform records no contacts, so this list is empty in practice; its contacts would end
    // (reporting their end) before the colliders are filtered again.
    if (!GetContacts().empty())
    {
        // The pointers are copied first so that the loop below does not walk the record list while
        // contacts are being destroyed.
        dynamic_array<b2Contact*> contacts(kMemTempAlloc);
        for (const EffectorContact& record : GetContacts())
            contacts.push_back(record.contact);
        if (b2World* world = GetPhysicsWorld2D())
            for (b2Contact* contact : contacts)
                world->m_contactManager.Destroy(contact);
    }
    Super::RecalculateContacts();
}

bool PlatformEffector2D::GroupOneWayContact(EffectorContact& record) const
{
    if (record.otherBody == nullptr)
        return false;
    // Walks the contacts of the other body, not of the platform, looking for one that is already
    // disabled for life and has a collider of this platform on either side.
    for (b2ContactEdge* edge = record.otherBody->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if ((contact->m_flags & b2Contact::e_keepDisabledFlag) == 0)
            continue;
        if (ColliderOfPlatform(contact->GetFixtureA(), this) || ColliderOfPlatform(contact->GetFixtureB(), this))
        {
            DisableContactForLife(record.contact);
            return true;
        }
    }
    return false;
}

void PlatformEffector2D::CalculateContactState(EffectorContact& record) const
{
    b2Contact* contact = record.contact;
    // With one way off and both side options on there is nothing to take away, so grouping is
    // skipped too.
    if (contact == nullptr || (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce))
        return;
    // The result is not needed: the flag test that follows reads the state from the contact
    // itself.
    if (m_UseOneWayGrouping)
        GroupOneWayContact(record);
    if ((contact->m_flags & b2Contact::e_keepDisabledFlag) != 0)
        return;
    // A zero arc leaves no direction that holds, so the contact is disabled before a normal is
    // needed, even when it has no manifold points.
    if (m_UseOneWay && m_SurfaceArc < kPlatformEpsilon)
    {
        DisableContactForLife(contact);
        return;
    }

    // The platform's up direction in the world, from its collider's object.
    const GameObject* go = record.effectorCollider != nullptr ? record.effectorCollider->GetGameObjectPtr() : nullptr;
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    // A positive offset turns up anticlockwise: 90 degrees gives (-1, 0), the platform's left.
    const float offset = m_RotationalOffset * kPlatformDegreesToRadians;
    const Vector3f up = transform->TransformVector(Vector3f(-std::sin(offset), std::cos(offset), 0.0f));
    const float upLength = std::sqrt(up.x * up.x + up.y * up.y);
    // Only x and y count. An up direction that points along z has no usable length in the plane,
    // and dividing by it would spoil every test below, so the contact stays as it is.
    if (upLength < kPlatformEpsilon)
        return;
    const Vector2f n(up.x / upLength, up.y / upLength);

    // Without manifold points (a trigger on either side) there is no normal to decide by.
    Vector2f m, point;
    if (!EffectorContactNormal(record, m, point))
        return;

    if (m_UseOneWay)
    {
        // Compares cosines instead of angles. An arc of 180 gives h = cos 90 = 0, so a normal 80
        // degrees from up (0.17) holds and one at 100 degrees (-0.17) passes through.
        const float h = std::cos(m_SurfaceArc * 0.5f * kPlatformDegreesToRadians);
        const float along = n.x * m.x + n.y * m.y;
        // The tolerance keeps a normal lying exactly on the edge of the arc from being let through
        // by rounding.
        if (along < h && std::fabs(along - h) > 1e-06f)
        {
            DisableContactForLife(contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // The cross product is the sine of the angle between normal and up, near 1 or -1 when the
    // normal is square to up. With the default arc of 1, g is cos 0.5, about 0.99996, so angles
    // from 89.5 to 90.5 degrees count as a side.
    const float s = m.x * n.y - m.y * n.x;
    const float g = std::cos(m_SideArc * 0.5f * kPlatformDegreesToRadians);
    if (s < -g || s > g)
    {
        // A property whose option is on keeps the value the contact already has.
        if (!m_UseSideFriction)
            contact->m_friction = 0.0f;
        if (!m_UseSideBounce)
            contact->m_restitution = 0.0f;
    }
    else
    {
        contact->m_friction = MixedFriction(contact);
        contact->m_restitution = MixedRestitution(contact);
    }
}
