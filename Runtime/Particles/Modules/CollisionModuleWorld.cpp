// The world half of the collision module: each particle's move of the step cast as a sphere
// against the 3D physics world (or as a circle against the 2D one) in blocks of four, a budget of them round robin
// above high quality with the surfaces met remembered per cell and direction for the rest.
#include <algorithm>
#include <cmath>

#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
struct ParticleMotion
{
    Vector3f position;
    Vector3f previous;
};

// Where particle i stands and stood before the step, in simulation space.
ParticleMotion MotionOf(const ParticleSystemParticles& ps, size_t i, float dt)
{
    const Vector3f p(ps.Float(kParticlePositionX)[i], ps.Float(kParticlePositionY)[i], ps.Float(kParticlePositionZ)[i]);
    const Vector3f v(ps.Float(kParticleVelocityX)[i] + ps.Float(kParticleModuleVelocityX)[i],
                     ps.Float(kParticleVelocityY)[i] + ps.Float(kParticleModuleVelocityY)[i],
                     ps.Float(kParticleVelocityZ)[i] + ps.Float(kParticleModuleVelocityZ)[i]);
    return {p, p - v * dt};
}

// The rotation part of a world-to-local matrix with its scale and skew taken out.
Matrix3x3f NormalRotation(const Matrix4x4f& w)
{
    Matrix3x3f r;
    r.SetIdentity();
    const Vector3f a = w.GetAxisX(), second = w.GetAxisY();
    const Vector3f b = second - a * Dot(a, second);
    const float la = Magnitude(a), lb = Magnitude(b);
    if (la > 1e-30F && lb > 1e-30F)
    {
        const Vector3f x = a / la, y = b / lb, z = Cross(x, y);
        for (int k = 0; k < 3; ++k)
        {
            r.Get(k, 0) = x[k];
            r.Get(k, 1) = y[k];
            r.Get(k, 2) = z[k];
        }
    }
    return r;
}
} // namespace

void CollisionModule::WorldCollision(const IRaycast* raycast, IPhysics2D* physics2D,
                                     const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                                     const ParticleSystemParticles& ps, size_t first, float dt,
                                     dynamic_array<CollisionHit>& hits)
{
    const bool cache = quality > 0;
    const bool local = ro.moveWithTransform != kSimWorld;
    const size_t count = ps.array_size();
    const uint64_t budget = state.rayBudget > 0 ? uint64_t(state.rayBudget) : 0;
    size_t start = first;
    if (state.nextParticleToRaycast < count)
        start = std::max(first, size_t(state.nextParticleToRaycast));
    const size_t begin = cache ? start : first;
    const size_t end = cache ? size_t(std::min<uint64_t>(count, uint64_t(start) + budget)) : count;
    state.nextParticleToRaycast = uint64_t(start) + budget;
    const uint64_t traced = end > begin ? end - begin : 0;
    state.rayBudget = budget > traced ? int64_t((budget - traced + 3) & ~uint64_t(3)) : 0;

    if (traced != 0)
    {
        dynamic_array<BatchedRaycast, 16> rays(kMemTempAlloc);
        if (!rays.resize_uninitialized(size_t((traced + 3) / 4)))
            return;
        const float reach = std::max(4.0F * voxelSize, voxelSize);
        const float halfScale = radiusScale * 0.5F;
        for (size_t g = 0; g < rays.size(); ++g)
        {
            BatchedRaycast& block = rays[g];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = begin + 4 * g + size_t(lane);
                if (i >= end)
                {
                    // Past the range: a copy of lane 0 that the query leaves out.
                    block.index[lane] = uint32_t(end);
                    block.startX[lane] = block.startX[0];
                    block.startY[lane] = block.startY[0];
                    block.startZ[lane] = block.startZ[0];
                    block.endX[lane] = block.endX[0];
                    block.endY[lane] = block.endY[0];
                    block.endZ[lane] = block.endZ[0];
                    block.radius[lane] = block.radius[0];
                    continue;
                }
                const ParticleMotion m = MotionOf(ps, i, dt);
                Vector3f to = m.position;
                uint32_t index = uint32_t(i);
                if (cache)
                {
                    // A ray of a fixed reach, so that what it finds serves the cell's later moves. A
                    // particle that does not move has no direction to reach along: it is not cast
                    // (the query leaves out lanes carrying the end index), and nothing is
                    // remembered for it.
                    const Vector3f move = m.position - m.previous;
                    const float length = Magnitude(move);
                    if (length > 1e-20F)
                        to = m.previous + move * (reach / length);
                    else
                    {
                        to = m.previous;
                        index = uint32_t(end);
                    }
                }
                Vector3f from = m.previous;
                if (local)
                {
                    from = state.localToWorld.MultiplyPoint3(from);
                    to = state.localToWorld.MultiplyPoint3(to);
                }
                block.index[lane] = index;
                block.startX[lane] = from.x;
                block.startY[lane] = from.y;
                block.startZ[lane] = from.z;
                block.endX[lane] = to.x;
                block.endY[lane] = to.y;
                block.endZ[lane] = to.z;
                block.radius[lane] = ParticleCollisionSize(ps, i) * halfScale;
            }
        }
        dynamic_array<BatchedRaycastResult, 16> results(kMemTempAlloc);
        results.reserve(std::min<size_t>(count, 32));
        // Dynamic colliders only at high quality: the remembered surfaces would not follow them.
        const bool dynamic = quality == 0 && collidesWithDynamic;
        if (raycast != nullptr)
            raycast->BatchIntersect(rays, end, results, collidesWith.m_Bits, dynamic, maxCollisionShapes,
                                    static_cast<QueryTriggerInteraction>(0), interiorCollisions);
        else
            physics2D->BatchIntersect(rays, end, results, int(collidesWith.m_Bits), maxCollisionShapes);
        const Matrix3x3f rotation = NormalRotation(state.worldToLocal);
        for (const BatchedRaycastResult& result : results)
        {
            Vector3f contact = result.contact, normal = result.normal;
            if (local)
            {
                contact = state.worldToLocal.MultiplyPoint3(contact);
                normal = rotation.MultiplyVector3(normal);
            }
            if (cache)
                planeCache.Replace(result.origin, result.direction, contact, normal, result.colliderInstanceID,
                                   result.rigidBodyOrColliderInstanceID, voxelSize);
            if (result.index < count && !hits.push_back({result.index, normal, contact, result.colliderInstanceID,
                                                         result.rigidBodyOrColliderInstanceID}))
                return;
        }
    }
    if (cache)
    {
        if (first < begin)
            ReadCache(ro, state, ps, first, begin, dt, hits);
        if (end < count)
            ReadCache(ro, state, ps, std::max(end, first), count, dt, hits);
    }
}

void CollisionModule::ReadCache(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                                const ParticleSystemParticles& ps, size_t from, size_t to, float dt,
                                dynamic_array<CollisionHit>& hits) const
{
    const bool local = ro.moveWithTransform != kSimWorld;
    for (size_t i = from; i < to; ++i)
    {
        ParticleMotion m = MotionOf(ps, i, dt);
        if (local)
        {
            m.position = state.localToWorld.MultiplyPoint3(m.position);
            m.previous = state.localToWorld.MultiplyPoint3(m.previous);
        }
        CollisionHit hit{uint32_t(i), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, 0};
        if (planeCache.Find(m.previous, m.position - m.previous, hit.contact, hit.normal, hit.colliderInstanceID,
                            hit.rigidBodyOrColliderInstanceID, voxelSize) &&
            !hits.push_back(hit))
            return;
    }
}
