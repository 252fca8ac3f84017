// The scene's ray casts.
#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Kits/PhysX/PxSceneInternal.h"

namespace physx
{
namespace
{
// The ray o + t d, t in (0, 1], against the box of the half extents about the origin: the entry
// and its face's normal. A ray that starts inside does not hit.
bool RayHitsBox(const PxVec3& o, const PxVec3& d, const PxVec3& half, double& t, PxVec3& normal)
{
    double enter = -1e300, leave = 1e300;
    int axis = -1;
    for (int i = 0; i < 3; ++i)
    {
        const double origin = o[i], direction = d[i], h = half[i];
        if (std::fabs(direction) < 1e-12)
        {
            if (std::fabs(origin) > h)
                return false;
            continue;
        }
        double a = (-h - origin) / direction, b = (h - origin) / direction;
        if (a > b)
            std::swap(a, b);
        if (a > enter)
        {
            enter = a;
            axis = i;
        }
        leave = std::min(leave, b);
    }
    if (axis < 0 || enter > leave || !(enter > 0.0) || enter > 1.0)
        return false;
    t = enter;
    normal = PxVec3(0, 0, 0);
    normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    return true;
}

// The ray against the sphere of the radius about centre; a ray that starts inside does not hit.
bool RayHitsSphere(const PxVec3& o, const PxVec3& d, const PxVec3& centre, float radius, double& t, PxVec3& normal)
{
    const double ox = o.x - centre.x, oy = o.y - centre.y, oz = o.z - centre.z;
    const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double b = ox * d.x + oy * d.y + oz * d.z;
    const double c = ox * ox + oy * oy + oz * oz - double(radius) * radius;
    const double discriminant = b * b - a * c;
    if (c <= 0.0 || !(a > 0.0) || discriminant < 0.0)
        return false;
    t = (-b - std::sqrt(discriminant)) / a;
    if (!(t > 0.0) || t > 1.0)
        return false;
    normal = PxVec3(float(ox + t * d.x), float(oy + t * d.y), float(oz + t * d.z)) * (1.0f / radius);
    return true;
}

// The ray against the capsule about local x (the kit's capsules lie along x): the side or the
// nearer end's half sphere; a ray that starts inside does not hit.
bool RayHitsCapsule(const PxVec3& o, const PxVec3& d, float radius, float halfHeight, double& t, PxVec3& normal)
{
    const float along = std::max(-halfHeight, std::min(halfHeight, o.x));
    if ((o - PxVec3(along, 0, 0)).magnitudeSquared() <= radius * radius)
        return false;
    bool found = false;
    const double a = double(d.y) * d.y + double(d.z) * d.z, b = double(o.y) * d.y + double(o.z) * d.z;
    const double c = double(o.y) * o.y + double(o.z) * o.z - double(radius) * radius;
    if (a > 0.0 && b * b - a * c >= 0.0)
    {
        const double side = (-b - std::sqrt(b * b - a * c)) / a;
        const double x = o.x + side * d.x;
        if (side > 0.0 && side <= 1.0 && std::fabs(x) <= halfHeight)
        {
            t = side;
            normal = PxVec3(0.0f, float(o.y + side * d.y), float(o.z + side * d.z)) * (1.0f / radius);
            found = true;
        }
    }
    for (const float end : {-halfHeight, halfHeight})
    {
        double cap = 0.0;
        PxVec3 capNormal;
        if (RayHitsSphere(o, d, PxVec3(end, 0, 0), radius, cap, capNormal) && (!found || cap < t) &&
            (end > 0 ? o.x + cap * d.x >= end : o.x + cap * d.x <= end))
        {
            t = cap;
            normal = capNormal;
            found = true;
        }
    }
    return found;
}

// Bullet casts rays at convex shapes by an iteration that stops up to about a centimetre short of
// the surface, so a ray onto a small box ended millimetres above its face. Boxes, spheres and
// capsules are hit exactly instead (false: the exact ray misses, or starts inside); the other shapes
// keep Bullet's hit.
bool ExactPrimitiveHit(const PxShape& shape, const btVector3& from, const btVector3& span, btScalar& fraction,
                       btVector3& normal)
{
    const PxGeometry& g = shape.getGeometry();
    if (g.type != PxGeometryType::eBOX && g.type != PxGeometryType::eSPHERE && g.type != PxGeometryType::eCAPSULE)
        return true;
    const PxTransform pose = shape.getActor()->getGlobalPose() * shape.getLocalPose();
    const PxVec3 o = pose.q.rotateInv(ToPx(from) - pose.p), d = pose.q.rotateInv(ToPx(span));
    double t = 0.0;
    PxVec3 local;
    const bool hit = g.type == PxGeometryType::eBOX      ? RayHitsBox(o, d, g.halfExtents, t, local)
                     : g.type == PxGeometryType::eSPHERE ? RayHitsSphere(o, d, PxVec3(0, 0, 0), g.radius, t, local)
                                                         : RayHitsCapsule(o, d, g.radius, g.halfHeight, t, local);
    if (!hit)
        return false;
    fraction = btScalar(t);
    normal = ToBt(pose.q.rotate(local));
    return true;
}

// Bullet's hits along one ray, each mapped to its shape and passed through the query's filter.
struct FilteredRay : btCollisionWorld::RayResultCallback
{
    FilteredRay(const SceneWorld& world, PxQueryFilterCallback* filter, bool all, uint16_t hitFlags,
                const PxVec3& origin, const PxVec3& span)
        : m_World(world), m_Filter(filter), m_All(all), m_From(ToBt(origin)), m_Span(ToBt(span))
    {
        if ((hitFlags & PxHitFlag::eMESH_BOTH_SIDES) == 0)
            m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        const int part = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_shapePart : -1;
        PxShape* shape = m_World.ShapeOf(result.m_collisionObject, part, index);
        // A ray that starts inside a shape does not hit it.
        if (shape == nullptr || shape->getActor() == nullptr || !(result.m_hitFraction > 0.0f) ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())))
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        btScalar fraction = result.m_hitFraction;
        if (!ExactPrimitiveHit(*shape, m_From, m_Span, fraction, normal))
            return m_closestHitFraction;
        const bool mesh = part >= 0 && shape->getGeometry().type == PxGeometryType::eTRIANGLEMESH;
        Hit hit{shape, float(fraction), normal, mesh ? uint32_t(index) : 0xFFFFFFFFu};
        m_collisionObject = result.m_collisionObject;
        if (m_All)
        {
            KeepNearestPerShape(hits, hit);
            return m_closestHitFraction;
        }
        // Bullet's own fraction was nearer than the kept hit; the exact one may not be.
        if (fraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = fraction;
        nearest = hit;
        found = true;
        return fraction;
    }
    struct Hit
    {
        PxShape* shape;
        float fraction;
        btVector3 normal; // as found, made unit only for the hit that is reported
        uint32_t faceIndex;
    };
    std::vector<Hit> hits; // every shape's nearest, for all hits
    Hit nearest{};         // the nearest, for one hit: a ray costs no allocation
    bool found = false;

private:
    const SceneWorld& m_World;
    PxQueryFilterCallback* m_Filter;
    bool m_All;
    btVector3 m_From, m_Span;
};

} // namespace

namespace
{
// Written field by field into the caller's hit: a hit built aside and copied in made the copy's
// wide loads wait for the narrow stores that built it.
void ToHit(const FilteredRay::Hit& found, const PxVec3& origin, const PxVec3& unitDirection, float length,
           PxRaycastHit& hit)
{
    hit.shape = found.shape;
    hit.actor = found.shape->getActor();
    hit.distance = found.fraction * length;
    hit.position = origin + unitDirection * hit.distance;
    hit.normal = ToPx(found.normal.normalized());
    hit.faceIndex = 0xFFFFFFFFu;
    hit.u = hit.v = 0.0f;
    PxVec3 p[3];
    if (found.faceIndex != 0xFFFFFFFFu &&
        MeshAccess::TriangleAt(found.shape->getGeometry(), hit.actor->getGlobalPose() * found.shape->getLocalPose(),
                               found.faceIndex, p))
    {
        // Barycentric coordinates of the hit point in the triangle's plane.
        const PxVec3 e1 = p[1] - p[0], e2 = p[2] - p[0], d = hit.position - p[0];
        const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), d1 = d.dot(e1), d2 = d.dot(e2);
        const float denominator = d11 * d22 - d12 * d12;
        if (denominator > 0.0f)
        {
            hit.faceIndex = found.faceIndex;
            hit.u = (d22 * d1 - d12 * d2) / denominator;
            hit.v = (d11 * d2 - d12 * d1) / denominator;
        }
    }
}
} // namespace

uint32_t PxScene::raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                             std::vector<PxRaycastHit>& hits, PxQueryFilterCallback* filter, uint16_t hitFlags) const
{
    hits.clear();
    if (m_Simulating || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0.0f))
        return 0;
    const float length = std::min(distance, 1e18f);
    FilteredRay ray(*m_World, filter, true, hitFlags, origin, unitDirection * length);
    m_World->CastRay(origin, unitDirection * length, ray);
    std::sort(ray.hits.begin(), ray.hits.end(),
              [](const FilteredRay::Hit& a, const FilteredRay::Hit& b) { return a.fraction < b.fraction; });
    hits.resize(ray.hits.size());
    for (size_t i = 0; i < ray.hits.size(); ++i)
        ToHit(ray.hits[i], origin, unitDirection, length, hits[i]);
    return uint32_t(hits.size());
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, PxRaycastHit& hit,
                      PxQueryFilterCallback* filter, uint16_t hitFlags) const
{
    if (m_Simulating || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0.0f))
        return false;
    const float length = std::min(distance, 1e18f);
    FilteredRay ray(*m_World, filter, false, hitFlags, origin, unitDirection * length);
    m_World->CastRay(origin, unitDirection * length, ray);
    if (!ray.found)
        return false;
    ToHit(ray.nearest, origin, unitDirection, length, hit);
    return true;
}
} // namespace physx
