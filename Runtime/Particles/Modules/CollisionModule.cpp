/*
 * Turns contacts between particles and surfaces into bounces, lifetime loss, kills and events.
 * Allocate gathers the plane transforms into the state, Cache then moves them into simulation
 * space when that is not the world, and Update needs both done before it tests against planes.
 * Update collects hits in a temporary list, from the planes or from a physics world, and Respond
 * applies that list to the particle arrays. The search for hits leaves the particles as they are;
 * position, velocity and age change only in Respond.
 */
#include "Runtime/Particles/Modules/CollisionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

void CollisionModule::Reset()
{
    enabled = false;
    type = kCollisionPlanes;
    collisionMode = kCollisionMode3D;
    // Only the scalars of the three curves are set; whatever else the curves hold stays. Bounce 1
    // with dampen 0 and loss 0 is a plain mirror reflection.
    m_Dampen.scalar = 0.0F;
    m_Bounce.scalar = 1.0F;
    m_EnergyLossOnCollision.scalar = 0.0F;
    minKillSpeed = 0.0F;
    maxKillSpeed = 10000.0F;
    radiusScale = 1.0F;
    collidesWithDynamic = true;
    interiorCollisions = true;
    maxCollisionShapes = 256;
    collidesWith.m_Bits = 0xFFFFFFFFu;
    quality = 0;
    voxelSize = 0.5F;
    collisionMessages = false;
}

void CollisionModule::CheckConsistency()
{
    m_Dampen.scalar = std::clamp(m_Dampen.scalar, 0.0F, 1.0F);
    // Above 1 a bounce adds speed: at 2, Respond's factor 1 - 2 = -1 doubles the reflected normal
    // part.
    m_Bounce.scalar = std::clamp(m_Bounce.scalar, 0.0F, 2.0F);
    m_EnergyLossOnCollision.scalar = std::clamp(m_EnergyLossOnCollision.scalar, 0.0F, 1.0F);
    maxKillSpeed = std::max(maxKillSpeed, 0.0F);
    // Needs the corrected maximum from the line before: min 5 with max 3 becomes 3, so the pair
    // cannot cross.
    minKillSpeed = std::min(minKillSpeed, maxKillSpeed);
    radiusScale = std::max(radiusScale, 0.01F);
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
}

void CollisionModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    // The same seed in every lane.
    const Rand lane(ro.randomSeed);
    for (int i = 0; i < 4; ++i)
    {
        random.x[i] = lane.x;
        random.y[i] = lane.y;
        random.z[i] = lane.z;
        random.w[i] = lane.w;
    }
}

namespace
{
// A normal scaled to unit length, and d by the same factor.
void NormalizePlane(Vector3f& n, float& d)
{
    float invLength = 1.0F;
    n = NormalizeRobust(n, invLength);
    // Scaling d along with n keeps the same set of points on the plane: (0, 2, 0) with d = -4 and
    // (0, 1, 0) with d = -2 both describe y = 2.
    d *= invLength;
}
} // namespace

void CollisionModule::Allocate(ParticleSystemState& state) const
{
    if (type != kCollisionPlanes)
        return;
    state.collisionPlaneCount = 0;
    for (const PPtr<Transform>& slot : planes)
    {
        if (slot.GetInstanceID() == 0)
            continue;
        const Transform* transform = slot;
        if (transform == nullptr)
            continue;
        // Live planes are packed without gaps, so an index here is not a slot number, but slot
        // order is kept.
        ParticleCollisionPlane& plane = state.collisionPlanes[state.collisionPlaneCount++];
        plane.normal = transform->TransformDirection(Vector3f(0, 1, 0));
        // Makes Dot(normal, p) + d the signed distance, positive on the transform's up side. An
        // unrotated transform at y = 2 gives d = -2, and a point at y = 5 lies at distance 3.
        plane.d = -Dot(plane.normal, transform->GetPosition());
        NormalizePlane(plane.normal, plane.d);
        plane.transformInstanceID = slot.GetInstanceID();
    }
}

// Overwrites the planes in place, so it may run only once per Allocate; a second run would
// transform them twice.
void CollisionModule::Cache(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state) const
{
    if (type != kCollisionPlanes || ro.moveWithTransform == kSimWorld)
        return;
    const Matrix4x4f& m = state.worldToLocal;
    for (int i = 0; i < state.collisionPlaneCount; ++i)
    {
        ParticleCollisionPlane& plane = state.collisionPlanes[i];
        Vector3f n = m.MultiplyVector3(plane.normal);
        // The plane's point nearest the origin, moved as a point so that d can be rebuilt from it.
        // With a pure scale of 0.5, normal (0, 1, 0) and d = -2, it goes from y = 2 to y = 1 and d
        // becomes -1.
        const Vector3f q = m.MultiplyPoint3(plane.normal * -plane.d);
        const float length = Magnitude(n);
        // A matrix that flattens the normal to almost nothing would mean dividing by nearly zero;
        // +Z stands in.
        n = length > 0.00001F ? n / length : Vector3f(0, 0, 1);
        plane.d = -Dot(q, n);
        plane.normal = n;
        NormalizePlane(plane.normal, plane.d);
    }
}

void CollisionModule::FreeCache(ParticleSystemState& state)
{
    state.collisionPlaneCount = 0;
}

void CollisionModule::Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                             ParticleSystemParticles& ps, size_t first, float dt)
{
    if (first >= ps.array_size())
        return;
    // Set before the search because Respond and the sort below read it back.
    ps.SetUsesCollisionEvents(collisionMessages);
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    bool cached = false;
    if (type == kCollisionPlanes)
        PlaneCollision(state, ps, first, hits);
    else
    {
        // At most one of the two interfaces is non-null, and WorldCollision chooses its query by
        // that.
        IRaycast* raycast = collisionMode == kCollisionMode3D ? GetRaycastInterface() : nullptr;
        IPhysics2D* physics2D = collisionMode == kCollisionMode3D ? nullptr : GetIPhysics2D();
        if (raycast == nullptr && physics2D == nullptr)
            return;
        cached = quality > 0;
        WorldCollision(raycast, physics2D, ro, state, ps, first, dt, hits);
    }
    // Without hits no random numbers are drawn, so the generator stays where it was.
    if (hits.empty())
        return;
    Respond(ro, state, ps, hits, cached, dt);
    if (ps.UsesCollisionEvents())
        ps.collisionEvents.SortEvents();
}

void CollisionModule::PlaneCollision(const ParticleSystemState& state, const ParticleSystemParticles& ps, size_t first,
                                     dynamic_array<CollisionHit>& hits) const
{
    const size_t count = ps.array_size();
    const float* pos[3] = {ps.Float(kParticlePositionX), ps.Float(kParticlePositionY), ps.Float(kParticlePositionZ)};
    const float* vel[3] = {ps.Float(kParticleVelocityX), ps.Float(kParticleVelocityY), ps.Float(kParticleVelocityZ)};
    const float* mod[3] = {ps.Float(kParticleModuleVelocityX), ps.Float(kParticleModuleVelocityY),
                           ps.Float(kParticleModuleVelocityZ)};
    // The first plane in slot order that the particle's sphere touches, unless the particle moves
    // along it or not at all.
    const float halfScale = radiusScale * 0.5F;
    for (size_t i = first; i < count; ++i)
    {
        const float r = ParticleCollisionSize(ps, i) * halfScale;
        const Vector3f p(pos[0][i], pos[1][i], pos[2][i]);
        const Vector3f v(vel[0][i] + mod[0][i], vel[1][i] + mod[1][i], vel[2][i] + mod[2][i]);
        for (int k = 0; k < state.collisionPlaneCount; ++k)
        {
            const ParticleCollisionPlane& plane = state.collisionPlanes[k];
            const float dist = Dot(plane.normal, p) + plane.d;
            // Only the upper side is bounded: a centre far behind the plane has a negative
            // distance and still counts as touching.
            if (dist > r)
                continue;
            const float w = Dot(plane.normal, v);
            if (w == 0.0F)
                continue;
            // Time along v at which the centre is exactly r from the plane, negative for an
            // approaching particle. With dist 0.25, r 0.5 and w = -2 it is -0.125, so the contact
            // lies back on the path.
            const float t = -(dist - r) / w;
            // A refused growth leaves the rest of this step's particles untested.
            if (!hits.push_back(
                    {uint32_t(i), plane.normal, p + v * t, plane.transformInstanceID, plane.transformInstanceID}))
                return;
            // One hit per particle at most, even where two planes meet.
            break;
        }
    }
}

// Callers multiply the result by radiusScale * 0.5, so the size acts as a diameter.
float ParticleCollisionSize(const ParticleSystemParticles& ps, size_t i)
{
    float s = ps.Float(kParticleSizeX)[i];
    if (ps.Uses3DSize())
        s = std::max({s, ps.Float(kParticleSizeY)[i], ps.Float(kParticleSizeZ)[i]});
    return s;
}

void CollisionModule::Respond(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                              ParticleSystemParticles& ps, const dynamic_array<CollisionHit>& hits, bool cached,
                              float dt)
{
    float* pos[3] = {ps.Float(kParticlePositionX), ps.Float(kParticlePositionY), ps.Float(kParticlePositionZ)};
    float* vel[3] = {ps.Float(kParticleVelocityX), ps.Float(kParticleVelocityY), ps.Float(kParticleVelocityZ)};
    const float* mod[3] = {ps.Float(kParticleModuleVelocityX), ps.Float(kParticleModuleVelocityY),
                           ps.Float(kParticleModuleVelocityZ)};
    float* age = ps.Float(kParticleAgePercent);
    auto position = [&](size_t i) { return Vector3f(pos[0][i], pos[1][i], pos[2][i]); };
    auto animated = [&](size_t i) { return Vector3f(mod[0][i], mod[1][i], mod[2][i]); };
    auto velocity = [&](size_t i) { return Vector3f(vel[0][i], vel[1][i], vel[2][i]) + animated(i); };

    // Coefficients in groups of four hits: one draw each for bounce, lifetime loss and dampen.
    const size_t padded = (hits.size() + 3) & ~size_t(3);
    dynamic_array<float> coefficients(kMemTempAlloc);
    if (!coefficients.resize_uninitialized(padded * 3))
        return;
    float* bounce = coefficients.data();
    float* loss = bounce + padded;
    float* dampen = loss + padded;
    for (size_t g = 0; g < padded; g += 4)
    {
        float r[4];
        random.GetFloat(r);
        // Holds the share of the normal part to take away, not the bounce itself; dampen below
        // likewise holds the share to keep.
        for (int lane = 0; lane < 4; ++lane)
            bounce[g + lane] = 1.0F - m_Bounce.Evaluate(0.0F, r[lane]);
        random.GetFloat(r);
        for (int lane = 0; lane < 4; ++lane)
            loss[g + lane] = m_EnergyLossOnCollision.Evaluate(0.0F, r[lane]);
        random.GetFloat(r);
        for (int lane = 0; lane < 4; ++lane)
            dampen[g + lane] = 1.0F - m_Dampen.Evaluate(0.0F, r[lane]);
    }

    const float minKill2 = minKillSpeed * minKillSpeed, maxKill2 = maxKillSpeed * maxKillSpeed;
    for (size_t h = hits.size(); h-- > 0;)
    {
        const CollisionHit& hit = hits[h];
        const size_t i = hit.index;
        const Vector3f& n = hit.normal;
        Vector3f c = hit.contact;
        // Copies read afresh for each hit, so a second hit on the same particle starts from the
        // result of the first.
        const Vector3f p = position(i), v = velocity(i), a = animated(i);
        if (cached)
        {
            // A remembered surface counts only when this step's move crosses it.
            const Vector3f step = v * dt;
            const float k = Dot(step, n);
            if (k >= 0.0F || std::fabs(k) < 1.1920929e-7F)
                continue;
            const Vector3f q = p - step;
            // Fraction of the step at which the centre meets the surface. Falling from y = 1.5 to
            // 0.5 onto y = 1 gives -(1.5 - 1) / -1 = 0.5.
            const float f = -(Dot(q, n) - Dot(c, n)) / k;
            // Written as a negation so that NaN is rejected too. Skipping here comes before the
            // lifetime loss, so an uncrossed surface costs the particle nothing.
            if (!(f >= 0.0F && f <= 1.0F))
                continue;
            c = q + step * f;
        }

        // Age is in percent: a loss of 0.2 takes a particle from 50 to 70.
        age[i] += loss[h] * 100.0F;
        const float speed2 = SqrMagnitude(v);
        if (age[i] > 100.0F || speed2 < minKill2 || speed2 > maxKill2)
            age[i] = 100.00001F; // removed by the next aging pass; still reflected below

        // The stretch travelled past the contact is reflected like the velocity, so the particle
        // ends the step where the bounce would have carried it.
        const Vector3f e = p - c;
        const Vector3f eReflected = (e - n * (2.0F * Dot(e, n))) * dampen[h];
        const Vector3f newPosition = c + eReflected - n * (Dot(n, eReflected) * bounce[h]);
        const Vector3f vReflected = (v - n * (2.0F * Dot(v, n))) * dampen[h];
        // For v = (3, -4, 0), an upward normal, dampen 0.5 and bounce 0.5, the reflection is (1.5,
        // 2, 0) and the total becomes (1.5, 1, 0). The animated velocity is subtracted because the
        // arrays store it apart and readers add it again.
        const Vector3f newVelocity = vReflected - n * (Dot(n, vReflected) * bounce[h]) - a;
        for (int k = 0; k < 3; ++k)
        {
            pos[k][i] = newPosition[k];
            vel[k][i] = newVelocity[k];
        }
        // Comes after the stores, so the arrays already hold the bounced state; killed particles
        // are recorded as well.
        RecordSubEmitterEvent(ro, state, ps, kParticleSystemSubTypeCollision, i);
        if (ps.UsesCollisionEvents() && hit.colliderInstanceID != 0)
        {
            // Scripts are told in world space, with the velocity before the bounce.
            ParticleCollisionEvent event{c, n, v, hit.colliderInstanceID, hit.rigidBodyOrColliderInstanceID};
            if (ro.moveWithTransform != kSimWorld)
            {
                event.intersection = state.localToWorld.MultiplyPoint3(c);
                event.normal = state.localToWorld.MultiplyVector3(n);
                event.velocity = state.localToWorld.MultiplyVector3(v);
            }
            ps.collisionEvents.Add(event);
        }
    }
}
