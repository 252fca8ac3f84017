/*
 * Pushes or pulls the dynamic bodies touching the effector, once per contact update. Each update
 * draws one magnitude, sorts the contact records, fixes the source where one is shared, then goes
 * through the records body by body. The forces and target points of a body's records are averaged
 * and applied together with the drag. The settings are plain stored values that the update reads
 * afresh, so they need only be in range by then.
 */
#include "Runtime/Physics2D/PointEffector2D.h"

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"

TAVLO_IMPLEMENT_CLASS(PointEffector2D, "PointEffector2D", "", 250, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PointEffector2D)

using namespace Effector2DDetail;

namespace
{
constexpr float kPointEffectorEpsilon = 1.1920929e-07f;
} // namespace

PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode)
{
    // Apart from the random generator the fields have no initialisers, so Reset must give them
    // their first values.
    PointEffector2D::Reset();
}

PointEffector2D::~PointEffector2D() = default;

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_ForceSource = kEffectorSelectRigidbody;
    m_ForceTarget = kEffectorSelectRigidbody;
    m_ForceMode = kEffectorForceConstant;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

void PointEffector2D::ClampStoredValues()
{
    // The last argument of each ClampValue call equals the value Reset gives that float, so a NaN
    // ends up as in a fresh component.
    m_ForceMagnitude = ClampValue(m_ForceMagnitude, -kForceLimit, kForceLimit, -10.0f);
    m_ForceVariation = ClampValue(m_ForceVariation, -kForceLimit, kForceLimit, 0.0f);
    // The scale has a lower limit of its own instead of 0 or a negative range, unlike the other
    // values here.
    m_DistanceScale = ClampValue(m_DistanceScale, kDistanceScaleMinimum, kForceLimit, 1.0f);
    m_ForceSource = LimitEnum(m_ForceSource, 2, kEffectorSelectRigidbody);
    m_ForceTarget = LimitEnum(m_ForceTarget, 2, kEffectorSelectRigidbody);
    // The fallback differs from Reset, which chooses the constant mode.
    m_ForceMode = LimitEnum(m_ForceMode, 3, kEffectorForceInverseSquared);
    m_Drag = ClampValue(m_Drag, 0.0f, kForceLimit, 0.0f);
    m_AngularDrag = ClampValue(m_AngularDrag, 0.0f, kForceLimit, 0.0f);
}

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    // The base class's values come first, and the order of the calls is part of the stored form.
    Super::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    // A loaded scene is not checked for consistency: what is read is brought into range here.
    if (transfer.IsReading())
        ClampStoredValues();
}

// The setters only clamp and store. Contacts need no refresh, because the next
// ContactUpdateCallback reads the new value.
void PointEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = ClampValue(magnitude, -kForceLimit, kForceLimit, -10.0f);
}

void PointEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = ClampValue(variation, -kForceLimit, kForceLimit, 0.0f);
}

void PointEffector2D::SetDistanceScale(float scale)
{
    m_DistanceScale = ClampValue(scale, kDistanceScaleMinimum, kForceLimit, 1.0f);
}

void PointEffector2D::SetDrag(float drag)
{
    m_Drag = ClampValue(drag, 0.0f, kForceLimit, 0.0f);
}

void PointEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampValue(drag, 0.0f, kForceLimit, 0.0f);
}

Vector2f PointEffector2D::ForceFor(const Vector2f& source, const Vector2f& target, float magnitude, float distanceScale,
                                   int mode)
{
    // From source (0, 0) to target (3, 4) the distance is 5 and the direction (0.6, 0.8). With
    // magnitude -10 and scale 1 the constant mode gives (-6, -8), the linear one (-1.2, -1.6) and
    // the squared one (-0.24, -0.32).
    const Vector2f d(target.x - source.x, target.y - source.y);
    float distance = std::sqrt(d.x * d.x + d.y * d.y);
    Vector2f direction = d;
    // When the points practically coincide the tiny offset is kept as the direction, which avoids
    // a division by zero and gives almost no force.
    if (distance < kPointEffectorEpsilon)
        distance = 0.0f;
    else
        direction = Vector2f(d.x / distance, d.y / distance);
    // The floor of 1 keeps the falloff modes from exceeding the constant force close to the
    // source: a distance of 0.1 would otherwise multiply the squared mode by 100.
    const float scaled = std::max(distance * distanceScale, 1.0f);
    switch (mode)
    {
    case kEffectorForceConstant:
        return Vector2f(direction.x * magnitude, direction.y * magnitude);
    case kEffectorForceInverseLinear:
        return Vector2f(direction.x * magnitude / scaled, direction.y * magnitude / scaled);
    case kEffectorForceInverseSquared:
        return Vector2f(direction.x * magnitude / (scaled * scaled), direction.y * magnitude / (scaled * scaled));
    default:
        return direction;
    }
}

void PointEffector2D::ContactUpdateCallback(float dt)
{
    // Drawn once, before the loop, so all bodies in this update share the same varied magnitude.
    const float magnitude = VariedMagnitude(m_Random, m_ForceMagnitude, m_ForceVariation);
    SortContacts();
    // The body's source is fixed once, from the first record after sorting.
    Vector2f fixedSource(0.0f, 0.0f);
    if (m_ForceSource == kEffectorSelectRigidbody && !GetContacts().empty())
    {
        const EffectorContact& first = GetContacts()[0];
        // A body without user data is passed over in favour of the collider's own transform, of
        // which only x and y are used. If no transform is found either, the source stays at the
        // world origin.
        if (first.effectorBody != nullptr && first.effectorBody->GetUserData() != nullptr)
            fixedSource = Vector2f(first.effectorBody->GetPosition().x, first.effectorBody->GetPosition().y);
        else if (const GameObject* go = first.effectorCollider->GetGameObjectPtr())
        {
            if (const Transform* transform = go->QueryComponentTransform())
            {
                const Vector3f p = transform->GetPosition();
                fixedSource = Vector2f(p.x, p.y);
            }
        }
    }
    ForEachDynamicGroup(
        [&](EffectorContact* first, EffectorContact* last)
        {
            // Every record in the group shares this other body, so it can be taken from the first.
            b2Body* body = first->otherBody;
            Vector2f forceSum(0.0f, 0.0f), targetSum(0.0f, 0.0f);
            int count = 0;
            // The range includes last, so a group of one record has first equal to last and the
            // count below is at least 1.
            for (EffectorContact* record = first; record <= last; ++record)
            {
                const Vector2f source =
                    m_ForceSource != kEffectorSelectRigidbody && record->effectorBody != nullptr
                        ? ShapeBoundsCentre(record->effectorFixture, record->effectorChildIndex, record->effectorBody)
                        : fixedSource;
                const Vector2f target = m_ForceTarget != kEffectorSelectRigidbody
                                            ? ShapeBoundsCentre(record->otherFixture, record->otherChildIndex, body)
                                            : Vector2f(body->GetWorldCenter().x, body->GetWorldCenter().y);
                const Vector2f force = ForceFor(source, target, magnitude, m_DistanceScale, m_ForceMode);
                forceSum = Vector2f(forceSum.x + force.x, forceSum.y + force.y);
                targetSum = Vector2f(targetSum.x + target.x, targetSum.y + target.y);
                ++count;
            }
            // Averaging keeps a body with many touching fixtures from being pushed harder: forces
            // (-6, 0) and (-2, 0) become one force of (-4, 0).
            const float n = float(count);
            ApplyForceAndDrag(body, Vector2f(forceSum.x / n, forceSum.y / n),
                              Vector2f(targetSum.x / n, targetSum.y / n), m_Drag, m_AngularDrag, dt);
        });
}
