/*
 * Makes bodies float: each step, every touching fixture has the part of it below a level surface
 * line measured, and gets lift, flow and drag in proportion to that area. The update callback
 * finds the surface height in world space, and the shape helpers return the submerged area and its
 * world centroid, where the force is applied. A partly sunk body thus rights itself or tips over
 * with no extra code. Area and centroid are worked out afresh each time; only the random generator
 * carries over from step to step.
 */
#include "Runtime/Physics2D/BuoyancyEffector2D.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

TAVLO_IMPLEMENT_CLASS(BuoyancyEffector2D, "BuoyancyEffector2D", "", 253, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BuoyancyEffector2D)

using namespace Effector2DDetail;

namespace
{
// Serves as the smallest depth, length and area that count as more than zero.
constexpr float kBuoyancyEpsilon = 1.1920929e-07f;
constexpr float kBuoyancyDegreesToRadians = 0.0174532924f;
constexpr float kBuoyancyPi = 3.14159265f;

constexpr float kDefaultDensity = 2.0f;
constexpr float kDefaultDrag = 5.0f;

// Linear velocity plus the part due to spin. A body turning at 2 radians per second moves a point
// 1 to the right of its centre upwards at 2. A null body counts as standing still.
b2Vec2 VelocityAtPoint(const b2Body* body, const b2Vec2& point)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    return body->GetLinearVelocity() + b2Cross(body->GetAngularVelocity(), point - body->GetWorldCenter());
}

// The submerged area and centroid of the record's fixture; false when it has none to float on.
bool SubmergedPart(b2Fixture* fixture, const b2Transform& xf, float surfaceY, float& area, b2Vec2& centroid)
{
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        // The centre is moved to world space first, as the surface is a world height.
        return CalculateCircleSubmergedArea(b2Mul(xf, circle->m_p), circle->m_radius, surfaceY, area, centroid);
    }
    case b2Shape::e_polygon:
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        // True is returned even for an area of 0; the caller drops such results by their size, and
        // the centroid is then not to be used.
        area = CalculatePolygonSubmergedArea(xf, polygon->m_count, polygon->m_vertices, fixture->m_massData, surfaceY,
                                             centroid);
        return true;
    }
    case b2Shape::e_capsule:
    {
        // The box along the axis, caps included; wholly under, the mass data gives the exact area.
        const auto* capsule = static_cast<const b2CapsuleShape*>(shape);
        const float radius = capsule->m_radius;
        b2Vec2 d = capsule->m_cap2 - capsule->m_cap1;
        const float length = d.Length();
        // A capsule with both ends in one place has no direction, and the test avoids dividing by
        // its zero length.
        if (length >= kBuoyancyEpsilon)
            d = (1.0f / length) * d;
        const b2Vec2 n(-d.y, d.x);
        const b2Vec2 a = capsule->m_cap1 - radius * d;
        const b2Vec2 b = capsule->m_cap2 + radius * d;
        // The corners run counterclockwise, which the area sum needs to come out positive. Ends at
        // (-1, 0) and (1, 0) with radius 0.5 give a 3 by 1 box of area 3, a little more than the
        // true 2.785.
        const b2Vec2 corners[4] = {a + radius * n, a - radius * n, b - radius * n, b + radius * n};
        area = CalculatePolygonSubmergedArea(xf, 4, corners, fixture->m_massData, surfaceY, centroid);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

// Works with l, the height of the surface above the centre, negative when the centre is out of the
// fluid. False means nothing is under, and the outputs are then left as they were.
bool CalculateCircleSubmergedArea(const b2Vec2& centre, float radius, float surfaceY, float& area, b2Vec2& centroid)
{
    const float l = surfaceY - centre.y;
    if (l < -radius + FLT_MIN)
        return false;
    const float r2 = radius * radius;
    // Together with the test above, this keeps l between -radius and radius, the range in which
    // the arcsine and the square root below are defined.
    if (l > radius)
    {
        area = kBuoyancyPi * r2;
        centroid = centre;
        return true;
    }
    // Area of the circle below a chord. With radius 1 and the surface through the centre, l is 0,
    // the area is 1.571 and the centroid lies 0.424 below the centre.
    const double segment = (std::asin(double(l / radius)) + 1.5707963705062866) * double(r2);
    area = float(segment + double(std::sqrt(r2 - l * l) * l));
    const float c = std::pow(r2 - l * l, 1.5f) * -0.666666687f / area;
    centroid = b2Vec2(centre.x, centre.y + c);
    return true;
}

// Clips a convex, counterclockwise polygon at the surface and returns the area below it. The
// centroid is in world space and is written only when the area is not 0.
float CalculatePolygonSubmergedArea(const b2Transform& transform, int count, const b2Vec2* vertices,
                                    const b2MassData& massData, float surfaceY, b2Vec2& centroid)
{
    // Keeps the fixed array of depths from being overrun.
    if (count <= 0 || count > b2_maxPolygonVertices)
        return 0.0f;
    // The surface in the polygon's frame.
    const b2Vec2 normal(transform.q.s, transform.q.c);
    // A depth is the vertex's world height minus the surface height, so negative is under. At
    // position y 1 with the surface at 1.5, an unrotated vertex at y -0.5 gets -0.5 - 0.5 = -1.
    // Turning the surface into the local frame saves transforming every vertex.
    const float offset = surfaceY - transform.p.y;

    float depths[b2_maxPolygonVertices];
    int diveCount = 0;
    int intoIndex = -1;
    int outoIndex = -1;
    bool lastSubmerged = false;
    for (int i = 0; i < count; ++i)
    {
        depths[i] = b2Dot(normal, vertices[i]) - offset;
        const bool submerged = depths[i] < -kBuoyancyEpsilon;
        // Compares each vertex with the one before it and keeps the start of the edge that goes in
        // or comes out. The closing edge, from the last vertex to the first, is not seen here.
        if (i > 0 && submerged != lastSubmerged)
        {
            if (submerged)
                intoIndex = i - 1;
            else
                outoIndex = i - 1;
            ++diveCount;
        }
        lastSubmerged = submerged;
    }
    // No crossing: all vertices are on one side, and the last one tells which. Wholly under, the
    // fixture's own mass data supplies area and centre.
    if (diveCount == 0)
    {
        if (!lastSubmerged)
            return 0.0f;
        centroid = b2Mul(transform, massData.center);
        return massData.area;
    }
    // A convex outline crosses the line twice, so if the loop saw one crossing the other is on the
    // closing edge. With only vertex 0 of 4 dry, the loop finds the way in at 0, and the way out
    // is edge 3 to 0.
    if (diveCount == 1)
    {
        if (intoIndex == -1)
            intoIndex = count - 1;
        else
            outoIndex = count - 1;
    }
    const int intoIndex2 = (intoIndex + 1) % count;
    const int outoIndex2 = (outoIndex + 1) % count;
    // Fraction of the edge at which the depth is 0: depths of 1 and -3 give 0.25. The ends lie on
    // different sides of the threshold, so the divisor is not 0.
    const float intoLambda = -depths[intoIndex] / (depths[intoIndex2] - depths[intoIndex]);
    const float outoLambda = -depths[outoIndex] / (depths[outoIndex2] - depths[outoIndex]);
    const b2Vec2 intoVec = (1.0f - intoLambda) * vertices[intoIndex] + intoLambda * vertices[intoIndex2];
    const b2Vec2 outoVec = (1.0f - outoLambda) * vertices[outoIndex] + outoLambda * vertices[outoIndex2];

    float area = 0.0f;
    b2Vec2 sum(0.0f, 0.0f);
    b2Vec2 p2 = vertices[intoIndex2];
    // Fans triangles out from the entry point over the submerged vertices, ending at the exit
    // point. A unit square with its base at 0 and the surface at 0.5 gives two triangles of 0.25,
    // together 0.5.
    for (int i = intoIndex2; i != outoIndex2;)
    {
        i = (i + 1) % count;
        const b2Vec2 p3 = i == outoIndex2 ? outoVec : vertices[i];
        const float triangle = 0.5f * b2Cross(p2 - intoVec, p3 - intoVec);
        area += triangle;
        sum += triangle * 0.333333343f * (intoVec + p2 + p3);
        p2 = p3;
    }
    // The weighted sum is divided by the area for the local centroid, which is then moved to world
    // space.
    if (area != 0.0f)
        centroid = b2Mul(transform, (1.0f / area) * sum);
    return area;
}

BuoyancyEffector2D::BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Effector2D(label, mode)
{
    // Gives the fields their first values, as a later reset would.
    BuoyancyEffector2D::Reset();
}

BuoyancyEffector2D::~BuoyancyEffector2D() = default;

void BuoyancyEffector2D::Reset()
{
    Super::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = kDefaultDensity;
    m_LinearDrag = kDefaultDrag;
    m_AngularDrag = kDefaultDrag;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

// Density and drags stop at 0, while level, flow angle, magnitude and variation may be negative. A
// NaN becomes the default, so a broken density reads as 2, not 0.
void BuoyancyEffector2D::ClampStoredValues()
{
    m_SurfaceLevel = ClampValue(m_SurfaceLevel, -kForceLimit, kForceLimit, 0.0f);
    m_Density = ClampValue(m_Density, 0.0f, kForceLimit, kDefaultDensity);
    m_LinearDrag = ClampValue(m_LinearDrag, 0.0f, kForceLimit, kDefaultDrag);
    m_AngularDrag = ClampValue(m_AngularDrag, 0.0f, kForceLimit, kDefaultDrag);
    m_FlowAngle = ClampValue(m_FlowAngle, -kAngleLimit, kAngleLimit, 0.0f);
    m_FlowMagnitude = ClampValue(m_FlowMagnitude, -kForceLimit, kForceLimit, 0.0f);
    m_FlowVariation = ClampValue(m_FlowVariation, -kForceLimit, kForceLimit, 0.0f);
}

template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
    // A loaded scene is not checked for consistency: what is read is brought into range here, so
    // that no stored NaN reaches a force.
    if (transfer.IsReading())
        ClampStoredValues();
}

void BuoyancyEffector2D::SetSurfaceLevel(float level)
{
    m_SurfaceLevel = ClampValue(level, -kForceLimit, kForceLimit, 0.0f);
}

void BuoyancyEffector2D::SetDensity(float density)
{
    m_Density = ClampValue(density, 0.0f, kForceLimit, kDefaultDensity);
    // A body at rest must wake to settle at the depth that suits the new density.
    WakeAllContacts();
}

void BuoyancyEffector2D::SetLinearDrag(float drag)
{
    m_LinearDrag = ClampValue(drag, 0.0f, kForceLimit, kDefaultDrag);
}

void BuoyancyEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampValue(drag, 0.0f, kForceLimit, kDefaultDrag);
}

void BuoyancyEffector2D::SetFlowAngle(float angle)
{
    m_FlowAngle = ClampValue(angle, -kAngleLimit, kAngleLimit, 0.0f);
}

void BuoyancyEffector2D::SetFlowMagnitude(float magnitude)
{
    m_FlowMagnitude = ClampValue(magnitude, -kForceLimit, kForceLimit, 0.0f);
}

void BuoyancyEffector2D::SetFlowVariation(float variation)
{
    m_FlowVariation = ClampValue(variation, -kForceLimit, kForceLimit, 0.0f);
}

float BuoyancyEffector2D::SurfaceHeight() const
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return m_SurfaceLevel;
    return transform->GetPosition().y + transform->GetWorldScaleLossy().y * m_SurfaceLevel;
}

void BuoyancyEffector2D::ContactUpdateCallback(float dt)
{
    // Written so that a NaN is turned away along with zero and negative steps, as the step is
    // divided by below.
    if (!(dt > 0.0f))
        return;
    // Drawn once per update, outside the loop, so all fixtures feel the same flow. Its angle is a
    // world angle.
    const float flowMagnitude = VariedMagnitude(m_Random, m_FlowMagnitude, m_FlowVariation);
    const float flowAngle = m_FlowAngle * kBuoyancyDegreesToRadians;
    const b2Vec2 flow(std::cos(flowAngle) * flowMagnitude, std::sin(flowAngle) * flowMagnitude);
    const float surfaceY = SurfaceHeight();
    const float invDt = 1.0f / dt;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings there is no gravity and so no lift, but flow and drag still act.
    const Vector2f g = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    const b2Vec2 gravity(g.x, g.y);
    // Squared so that they can be compared with squared lengths, without a root. Forces and
    // torques under the sleep tolerances are dropped, which lets a body at rest fall asleep.
    const float linearTolerance = b2_linearSleepTolerance * b2_linearSleepTolerance;
    const float angularTolerance = b2_angularSleepTolerance * b2_angularSleepTolerance;

    // Per record: a body touching the fluid with two fixtures (or two of its colliders) floats on both.
    for (const EffectorContact& record : GetContacts())
    {
        b2Body* body = record.otherBody;
        b2Fixture* fixture = record.otherFixture;
        if (!IsDynamicBody(body) || fixture == nullptr || fixture->IsSensor() || fixture->m_massData.area == 0.0f)
            continue;
        const auto* rigidbody = static_cast<const Rigidbody2D*>(body->GetUserData());
        // An automatic mass of a fixture without density leaves a stale area in its mass data.
        if (rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == Rigidbody2D::kDynamic &&
            fixture->GetDensity() == 0.0f)
            continue;
        float area = 0.0f;
        b2Vec2 centroid(0.0f, 0.0f);
        if (!SubmergedPart(fixture, body->GetTransform(), surfaceY, area, centroid) || area < kBuoyancyEpsilon)
            continue;

        // The body's own gravity scale applies when no Rigidbody2D stands behind it.
        const float gravityScale = rigidbody != nullptr ? rigidbody->GetGravityScale() : body->m_gravityScale;
        // Lift opposes gravity: density 2, area 0.5 and gravity (0, -10) give (0, 10). The gravity
        // scale applies to the lift alone, so a body with scale 0 still drifts with the flow.
        b2Vec2 force = gravityScale * (-m_Density * area * gravity) + area * flow;
        const b2Vec2 relative = VelocityAtPoint(body, centroid) - VelocityAtPoint(record.effectorBody, centroid);
        // Drag grows with the area but is capped at mass over time step, the factor that would
        // cancel the relative velocity in one step; more would throw the body back. With mass 1,
        // step 0.02, drag 5 and area 0.5, the factor is 2.5, well below the cap of 50.
        force -= std::min(body->GetMass() * invDt, m_LinearDrag * area) * relative;
        if (force.LengthSquared() > linearTolerance)
            body->ApplyForce(force, centroid, true);

        // Same cap with the inertia. The body's whole spin is damped here, not its spin relative
        // to the effector.
        const float torque = body->GetAngularVelocity() * std::min(body->GetInertia() * invDt, m_AngularDrag * area);
        if (torque * torque > angularTolerance)
        {
            // The torque goes straight into the body's sum, so the body has to be woken first; if
            // it stays asleep, nothing is added.
            body->WakeUp();
            if (body->IsAwake())
                body->m_torque -= torque;
        }
    }
}
