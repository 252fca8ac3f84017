/*
 * Finds which casters can throw a shadow into each cascade and clears the cascade's bit on the
 * others. A cull volume is made of the frustum planes that have the light on their inner side,
 * plus a plane through each silhouette edge, where such a plane meets one that does not.
 * CullDirectionalCascades builds one volume per enabled cascade and combines it with a sphere test
 * when the projection asks for it. Fewer planes only widen a volume, so leaving one out keeps
 * extra casters but loses none.
 */
#include "Runtime/Cameras/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

// For a caller whose casters have been through no earlier plane test, so that all six planes
// count.
const bool kShadowCullNoPlaneTested[6] = {false, false, false, false, false, false};

namespace
{
// One clip-space unit vector per frustum plane, in plane order.
const Vector3f kShadowSideOffsets[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0),  Vector3f(0, -1, 0),
                                        Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// The side planes in cyclic order around the frustum: left, bottom, right, top.
const int kCamera4Sides[4] = {0, 2, 1, 3};
// These two, like kCamera4Sides, index the caller's plane array and kShadowSideOffsets alike, so
// the orders must agree.
const int kNearPlane = 4;
const int kFarPlane = 5;
const int kMaxShadowCascadeCount = 4;

Vector3f ClipToWorldPoint(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    Vector3f world;
    // A point that cannot be projected back becomes the world origin.
    if (!clipToWorld.PerspectiveMultiplyPoint3(clip, world))
        return Vector3f(0, 0, 0);
    return world;
}

// A point pulled along its ray from the eye, so that a projection's end points land on a split.
Vector3f ScaleFromEye(const Vector3f& eyePos, const Vector3f& point, float scale)
{
    return eyePos + (point - eyePos) * scale;
}
} // namespace

// Makes the plane through the edge shared by planes a and b, extended along the light. Plane c
// only gives the direction in which the edge runs. Returns false, with out untouched, when a
// directional light gives no usable plane.
bool AddShadowCasterCullPlane(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld,
                              const Vector3f& eyePos, float nearSplit, float farSplit, int a, int b, int c,
                              int lightType, const Vector3f& lightVec, Plane& out)
{
    // The edge's two ends in clip space. For left, bottom and far they are (-1, -1, -1) and (-1,
    // -1, 1).
    const Vector3f clip1 = kShadowSideOffsets[a] + kShadowSideOffsets[b] - kShadowSideOffsets[c];
    const Vector3f clip2 = kShadowSideOffsets[a] + kShadowSideOffsets[b] + kShadowSideOffsets[c];
    Vector3f p1 = ClipToWorldPoint(clipToWorld, clip1);
    Vector3f p2 = ClipToWorldPoint(clipToWorld, clip2);
    if (!orthographic)
    {
        // The ends lie on the projection's own near and far planes and are pulled onto the split.
        // With a near plane of 0.5 and a split at 10 the scale is 20. This holds only if the view
        // rays meet at the eye, which IsPerspectiveFromEye checks.
        p1 = ScaleFromEye(eyePos, p1, clip1.z < 0.0F ? nearSplit : farSplit);
        p2 = ScaleFromEye(eyePos, p2, clip2.z < 0.0F ? nearSplit : farSplit);
    }
    Vector3f dir = p2 - p1;
    // Both normals point into the frustum, so their sum shows which side of the new plane must be
    // kept.
    const Vector3f reference = frustumPlanes[a].normal + frustumPlanes[b].normal;
    if (lightType == kLightDirectional)
    {
        const float length = Magnitude(dir);
        // An edge of almost no length becomes zero, which makes the cross product zero and has the
        // edge refused below.
        dir = length > 1.0e-5F ? dir / length : Vector3f(0, 0, 0);
        Vector3f n = Cross(dir, lightVec);
        const float nLength = Magnitude(n);
        // An edge running along the light throws no silhouette.
        if (nLength < 0.001F)
            return false;
        n = n / nLength;
        if (Dot(n, reference) < 0.0F)
            n = -n;
        out = Plane(n, -Dot(n, p1));
        return true;
    }
    // For other lights lightVec is a position, so this plane holds both the edge and the light.
    const Vector3f n = Normalize(Cross(dir, lightVec - p1));
    float distance = -Dot(n, p1);
    if (Dot(n, reference) < 0.0F)
    {
        // Normal and distance change sign together: the same plane, facing the other way.
        out = Plane(-n, -distance);
        return true;
    }
    out = Plane(n, distance);
    return true;
}

void CalculateShadowCasterCull(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld,
                               const Vector3f& eyePos, float nearSplit, float farSplit, int lightType,
                               const Vector3f& lightVec, ShadowCasterCull& out, const bool* alreadyTested)
{
    out.count = 0;
    bool facing[6];
    bool usable[6];
    const bool directional = lightType == kLightDirectional;
    for (int j = 0; j < 6; ++j)
    {
        const Plane& plane = frustumPlanes[j];
        if (directional)
        {
            // Here lightVec is the direction the light travels, so a negative product means the
            // light comes from the inner side.
            facing[j] = Dot(plane.normal, lightVec) < 0.0F;
            usable[j] = true;
            if (facing[j] && !alreadyTested[j])
            {
                // The count is compared after every addition, so a slot is free whenever one is
                // written, by addEdge too.
                out.planes[out.count++] = plane;
                if (out.count == kMaxShadowCasterCullPlanes)
                    return;
            }
            continue;
        }
        // Signed distance of the light from the plane, positive on the inner side. At -0.005 the
        // plane still counts as facing, is widened by 0.005 and takes part in no silhouette edge.
        const float s = Dot(plane.normal, lightVec) + plane.distance;
        facing[j] = s > -0.01F;
        // A light (almost) on the plane gives no well-defined silhouette along its edges.
        usable[j] = !(s > -0.01F && s < 0.01F);
        if (facing[j] && !alreadyTested[j])
        {
            Plane& added = out.planes[out.count++];
            added = plane;
            // Moved onto a light just behind it, so that casters between the two are kept.
            if (s < 0.0F)
                added.distance = plane.distance - s;
            if (out.count == kMaxShadowCasterCullPlanes)
                return;
        }
    }

    // Writes straight into the next free slot, which counts only if a plane was made. True means
    // the volume is full and the caller must stop.
    const auto addEdge = [&](int a, int b, int c)
    {
        if (AddShadowCasterCullPlane(orthographic, frustumPlanes, clipToWorld, eyePos, nearSplit, farSplit, a, b, c,
                                     lightType, lightVec, out.planes[out.count]))
            ++out.count;
        return out.count == kMaxShadowCasterCullPlanes;
    };
    for (int i = 0; i < 4; ++i)
    {
        const int a = kCamera4Sides[i];
        const int b = kCamera4Sides[(i + 1) % 4];
        // An edge is on the silhouette only when exactly one of its two planes faces the light.
        if (!alreadyTested[a] && facing[a] != facing[b] && usable[a] && usable[b])
            if (addEdge(a, b, kFarPlane))
                return;
    }
    for (const int capPlane : {kNearPlane, kFarPlane})
    {
        if (alreadyTested[capPlane])
            continue;
        for (int i = 0; i < 4; ++i)
        {
            const int b = kCamera4Sides[i];
            const int c = kCamera4Sides[(i + 1) % 4];
            // The next side serves only to span the edge between the cap and side b.
            if (facing[capPlane] != facing[b] && usable[capPlane] && usable[b])
                if (addEdge(capPlane, b, c))
                    return;
        }
    }
}

// Scales each near corner away from the eye by far over near and expects to land on the far
// corner. The squared tolerance of 0.01 allows a miss of a tenth of the near-to-far edge.
// projectionNear must not be zero.
bool IsPerspectiveFromEye(const Matrix4x4f& clipToWorld, const Vector3f& eyePos, float projectionNear,
                          float projectionFar)
{
    const float scale = projectionFar / projectionNear;
    for (int corner = 0; corner < 4; ++corner)
    {
        // Bit 0 picks x and bit 1 picks y: corner 2 is (-1, 1).
        const float x = (corner & 1) != 0 ? 1.0F : -1.0F;
        const float y = (corner & 2) != 0 ? 1.0F : -1.0F;
        const Vector3f n = ClipToWorldPoint(clipToWorld, Vector3f(x, y, -1.0F));
        const Vector3f f = ClipToWorldPoint(clipToWorld, Vector3f(x, y, 1.0F));
        const Vector3f e = ScaleFromEye(eyePos, n, scale);
        if (SqrMagnitude(e - f) > 0.01F * SqrMagnitude(f - n))
            return false;
    }
    return true;
}

void CullDirectionalCascades(ShadowCasterData* casters, size_t casterCount, const ShadowCascadeInfo* cascades,
                             int cascadeCount, const Matrix4x4f& lightMatrix, const Vector3f& lightDir,
                             const ShadowCascadeCullView& view, int shadowProjection)
{
    const bool stableFit = shadowProjection == 1;
    // Leaves the casters' masks untouched, so they must already hold what the caller wants.
    if (cascadeCount == 1 && !stableFit)
        return;
    // Bounds the fixed arrays below, and makes a count of zero use the first cascade.
    const int count = std::clamp(cascadeCount, 1, kMaxShadowCascadeCount);
    const Vector3f axisX = lightMatrix.GetAxisX();
    const Vector3f axisY = lightMatrix.GetAxisY();
    Vector3f lightSpheres[kMaxShadowCascadeCount];
    ShadowCasterCull volumes[kMaxShadowCascadeCount];
    for (int i = 0; i < count; ++i)
    {
        const ShadowCascadeInfo& cascade = cascades[i];
        if (!cascade.enabled)
            continue;
        // The centre is kept in the light's x and y axes, with the radius in z. Depth along the
        // light is left out, so the sphere acts as an endless cylinder.
        if (stableFit)
            lightSpheres[i] = Vector3f(Dot(axisX, cascade.outerSphereCenter), Dot(axisY, cascade.outerSphereCenter),
                                       cascade.outerSphereRadius);
        // A single cascade would have all six planes marked as tested and get an empty volume.
        if (count == 1)
            continue;
        Plane planes[6];
        for (int j = 0; j < 6; ++j)
            planes[j] = view.shadowCullPlanes[j];
        planes[kNearPlane].distance += cascade.minViewDistance - view.cameraNear;
        // Takes the far plane from the shadow distance to the cascade's end: for 20 out of 50 the
        // distance changes by -30.
        planes[kFarPlane].distance += cascade.maxViewDistance - view.shadowDistance;
        // Only splits inside the view add planes. Of four cascades, the first adds its far side,
        // the last its near side and the middle two both.
        const bool tested[6] = {true, true, true, true, i == 0, i == count - 1};
        CalculateShadowCasterCull(
            view.orthographic, planes, view.cullClipToWorld, view.eyePos, cascade.minViewDistance / view.projectionNear,
            cascade.maxViewDistance / view.projectionFar, kLightDirectional, lightDir, volumes[i], tested);
    }
    // One bit per cascade: 4 cascades give 15. A disabled cascade keeps its bit, since both tests
    // below skip it.
    const uint32_t allMask = (1u << count) - 1;
    for (size_t k = 0; k < casterCount; ++k)
    {
        ShadowCasterData& caster = casters[k];
        caster.visibleCascades = allMask;
        const AABB& bounds = *caster.worldAABB;
        if (stableFit)
        {
            const float x = Dot(axisX, bounds.m_Center);
            const float y = Dot(axisY, bounds.m_Center);
            // Half the box's diagonal, the radius of a sphere around it: an extent of (1, 2, 2)
            // gives 3.
            const float reach = Magnitude(bounds.m_Extent);
            for (int i = 0; i < count; ++i)
            {
                if (!cascades[i].enabled)
                    continue;
                const float dx = x - lightSpheres[i].x;
                const float dy = y - lightSpheres[i].y;
                const float limit = lightSpheres[i].z + reach;
                // Compared as squares to spare a root. With a cascade radius of 10 and a reach of
                // 3, a caster 14 away has 196 against 169 and loses the bit.
                if (dx * dx + dy * dy > limit * limit)
                    caster.visibleCascades &= ~(1u << i);
            }
        }
        if (count == 1)
            continue;
        // Only cascades still set are tested, and enabled is asked first because a disabled
        // cascade's volume was never computed.
        for (int i = 0; i < count; ++i)
            if (cascades[i].enabled && (caster.visibleCascades & (1u << i)) != 0 &&
                !IntersectAABBPlaneBounds(bounds, volumes[i].planes, volumes[i].count))
                caster.visibleCascades &= ~(1u << i);
    }
}
