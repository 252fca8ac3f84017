/*
 * Once per update, one random draw and one direction are turned into a single force, which is then
 * applied with drag to each dynamic body in contact. The contacts are sorted first, so that a body
 * touching with several fixtures is handled as one group and pushed once. Stored values are held
 * in range on every way in: the setters, the consistency check and reading. The force code
 * therefore does no checks of its own. The random generator is the only state that an update
 * itself changes here.
 */
#include "Runtime/Physics2D/AreaEffector2D.h"

#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"

// The class hook is what gets InitializeClass run, and with it the name conversion registered.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(AreaEffector2D, "AreaEffector2D", "", 249, kClassSealed,
                                 &AreaEffector2D::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D)

using namespace Effector2DDetail;

namespace
{
constexpr int kAreaEffectorVersion = 2;
constexpr float kAreaDegreesToRadians = 0.0174532924f;
} // namespace

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode)
{
    // The fields of this class have no initializers in the header, so this call gives them their
    // first values. The random generator is not touched by a reset and carries on its sequence.
    AreaEffector2D::Reset();
}

AreaEffector2D::~AreaEffector2D() = default;

void AreaEffector2D::InitializeClass()
{
    // Data saved under the field name m_ForceDirection is read into m_ForceAngle.
    RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_ForceTarget = kEffectorSelectRigidbody;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

// The last argument is what a NaN becomes. Angle, magnitude and variation may be negative, a
// negative magnitude pushing backwards; the two drags stop at 0, because a negative drag would
// speed bodies up.
void AreaEffector2D::ClampStoredValues()
{
    m_ForceAngle = ClampValue(m_ForceAngle, -kAngleLimit, kAngleLimit, 0.0f);
    m_ForceMagnitude = ClampValue(m_ForceMagnitude, -kForceLimit, kForceLimit, 10.0f);
    m_ForceVariation = ClampValue(m_ForceVariation, -kForceLimit, kForceLimit, 0.0f);
    m_ForceTarget = LimitEnum(m_ForceTarget, 2, kEffectorSelectRigidbody);
    m_Drag = ClampValue(m_Drag, 0.0f, kForceLimit, 0.0f);
    m_AngularDrag = ClampValue(m_AngularDrag, 0.0f, kForceLimit, 0.0f);
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set ahead of the version test further down, which tells older data from the current layout.
    transfer.SetVersion(kAreaEffectorVersion);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    // The bool takes one byte; the padding puts the floats after it back on their boundary.
    // Removing it would shift everything read from existing data.
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    // Older data always pushed along the world angle.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_UseGlobalAngle = true;
    // A loaded scene is not checked for consistency: what is read is brought into range here.
    if (transfer.IsReading())
        ClampStoredValues();
}

void AreaEffector2D::SetForceAngle(float angle)
{
    // An angle past the limit is held at the limit, not wrapped round.
    m_ForceAngle = ClampValue(angle, -kAngleLimit, kAngleLimit, 0.0f);
}

void AreaEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = ClampValue(magnitude, -kForceLimit, kForceLimit, 10.0f);
}

void AreaEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = ClampValue(variation, -kForceLimit, kForceLimit, 0.0f);
}

void AreaEffector2D::SetDrag(float drag)
{
    m_Drag = ClampValue(drag, 0.0f, kForceLimit, 0.0f);
}

void AreaEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampValue(drag, 0.0f, kForceLimit, 0.0f);
}

// Gives a unit vector, so the caller only has to scale it. With a local angle of 90 degrees and
// the effector turned 90 degrees about z, q.z and q.w are both 0.7071; atan2 gives 45 degrees,
// doubled to 90, and the sum of 180 points along (-1, 0). Without a transform the angle is taken
// as a world angle.
Vector2f AreaEffector2D::ForceDirection() const
{
    float angle = m_ForceAngle * kAreaDegreesToRadians;
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (!m_UseGlobalAngle && transform != nullptr)
    {
        Quaternionf q = transform->GetRotation();
        // q and -q are the same rotation; choosing the one with w not negative keeps the doubled
        // angle within half a turn either way.
        if (q.w < 0.0f)
            q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
        angle += 2.0f * std::atan2(q.z, q.w);
    }
    return Vector2f(std::cos(angle), std::sin(angle));
}

void AreaEffector2D::ContactUpdateCallback(float dt)
{
    // One draw per update: every body this step gets the same magnitude.
    const float magnitude = VariedMagnitude(m_Random, m_ForceMagnitude, m_ForceVariation);
    const Vector2f direction = ForceDirection();
    const Vector2f force(direction.x * magnitude, direction.y * magnitude);
    // Must come before the grouping, which passes on a body's records as one contiguous range.
    SortContacts();
    ForEachDynamicGroup(
        [&](EffectorContact* first, EffectorContact* last)
        {
            // All records from first to last, last included, belong to this body, so the first one
            // can speak for the group.
            b2Body* body = first->otherBody;
            Vector2f point;
            if (m_ForceTarget == kEffectorSelectRigidbody)
                point = Vector2f(body->GetWorldCenter().x, body->GetWorldCenter().y);
            else
            {
                b2AABB bounds;
                // Box around all touching fixtures of the body. Spans of 0 to 1 and 3 to 5 on x
                // give a centre of 2.5, not the 2.25 that averaging their centres would give.
                for (EffectorContact* record = first; record <= last; ++record)
                {
                    b2AABB shape;
                    record->otherFixture->GetShape()->ComputeAABB(&shape, body->GetTransform(), record->otherChildIndex,
                                                                  true);
                    // The first box is copied, not combined, because bounds holds no meaningful
                    // corners yet.
                    if (record == first)
                        bounds = shape;
                    else
                        bounds.Combine(bounds, shape);
                }
                point = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
            }
            // A point away from the centre of mass also turns the body; the centre of mass chosen
            // above gives a push without spin.
            ApplyForceAndDrag(body, force, point, m_Drag, m_AngularDrag, dt);
        });
}
