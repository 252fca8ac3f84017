// The cull volume of shadowed lights, checked against a brute-force shadow test: a position that
// throws a shadow into the visible range must never be culled.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ShadowCasterCulling.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
// Carries one camera in the two forms the cull code takes: planes bound the part of the view that
// receives shadows, while clipToWorld unprojects the whole camera frustum. farSplit ties them
// together, so the three have to come from the same camera setup.
struct ShadowCullTestView
{
    bool orthographic = false;
    Vector3f eye;
    Plane planes[6];        // of the visible shadow range
    Matrix4x4f clipToWorld; // of the full projection
    // Shadow distance as a fraction of the far clip: shadows to 50 with a far clip of 100 give
    // 0.5. It stays 1 when both projections end at the same depth.
    float farSplit = 1.0F;
};

ShadowCullTestView MakeShadowCullTestView(const Vector3f& eye, const Quaternionf& rotation, bool orthographic,
                                          float fov, float nearClip, float farClip, float shadowDistance)
{
    ShadowCullTestView view;
    view.orthographic = orthographic;
    view.eye = eye;
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(eye, rotation);
    Matrix4x4f worldToCamera;
    InvertMatrix4x4_Full(cameraToWorld.GetPtr(), worldToCamera.GetPtr());
    Matrix4x4f projection;
    Matrix4x4f shadowProjection;
    if (orthographic)
    {
        // The orthographic volume already ends at shadowDistance, so one matrix serves both
        // purposes, farSplit keeps its default of 1 and farClip has no effect.
        projection.SetOrtho(-20, 20, -15, 15, nearClip, shadowDistance);
        shadowProjection = projection;
    }
    else
    {
        projection.SetPerspective(fov, 1.3F, nearClip, farClip);
        // Same field of view, aspect and near clip as the full projection, so the side planes
        // coincide and the far plane alone moves in.
        shadowProjection.SetPerspective(fov, 1.3F, nearClip, shadowDistance);
        view.farSplit = shadowDistance / farClip;
    }
    // Multiplying by worldToCamera before extraction puts the planes in world space, where the
    // lights and boxes of the tests live.
    ExtractProjectionPlanes(shadowProjection * worldToCamera, view.planes);
    InvertMatrix4x4_Full((projection * worldToCamera).GetPtr(), view.clipToWorld.GetPtr());
    return view;
}

// Whether the ray from origin along dir enters the visible range by more than margin.
bool ShadowCullRayEntersRange(const Plane* planes, const Vector3f& origin, const Vector3f& dir, float margin)
{
    // Clips the ray against one plane after another and keeps the stretch that is inside all so
    // far. Starting at 0 discards whatever lies behind the origin; 1.0e5 serves as the far end of
    // the ray.
    float enter = 0.0F;
    float leave = 1.0e5F;
    for (int j = 0; j < 6; ++j)
    {
        // Taking off the margin shifts the plane inward, so a ray that merely grazes the range
        // does not count and rounding cannot decide the verdict.
        const float start = planes[j].GetDistanceToPoint(origin) - margin;
        const float rate = Dot(planes[j].normal, dir);
        // A ray parallel to the plane has no usable crossing and would divide by almost zero. The
        // side its origin is on settles it: outside means a miss, inside means this plane sets no
        // limit.
        if (std::fabs(rate) < 1.0e-9F)
        {
            if (start < 0.0F)
                return false;
            continue;
        }
        // Solves start + rate * t = 0. With start -2 and rate 0.5 the crossing is at t = 4, and
        // the positive rate means the ray is inside from there on, so it raises enter; a negative
        // rate lowers leave instead.
        const float t = -start / rate;
        if (rate > 0.0F)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    // An empty stretch, or one shrunk to a single point, is a miss.
    return enter < leave;
}

// Whether a position can shadow the visible range: its shadow runs along the light's direction,
// or away from a local light.
bool ShadowCullCastsIntoRange(const ShadowCullTestView& view, int lightType, const Vector3f& lightVec,
                              const Vector3f& p)
{
    // lightVec has two meanings: a direction for a directional light, a world position for the
    // other types.
    Vector3f dir = lightVec;
    if (lightType != kLightDirectional)
    {
        // Within 0.01 of the light there is no reliable direction away from it to normalize, so
        // such a position is not treated as a caster.
        if (SqrMagnitude(p - lightVec) < 1.0e-4F)
            return false;
        // Neither a range nor a spot cone is applied, so spot and point lights are judged by the
        // same unbounded rays. That asks more of the cull volume than a light with limited reach
        // would.
        dir = Normalize(p - lightVec);
    }
    return ShadowCullRayEntersRange(view.planes, p, dir, 0.05F);
}

// The plane normals point inward, so a negative result means p is outside at least one plane. With
// no planes the result is 1.0e30: an empty list contains every position.
float ShadowCullSmallestDistance(const ShadowCasterCull& cull, const Vector3f& p)
{
    float smallest = 1.0e30F;
    for (int i = 0; i < cull.count; ++i)
        smallest = std::min(smallest, cull.planes[i].GetDistanceToPoint(p));
    return smallest;
}

// Draws from a cube with half-size range, not from a sphere, so a result can be longer than range.
Vector3f ShadowCullRandomVector(std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> value(-range, range);
    return Vector3f(value(random), value(random), value(random));
}

// Counts both outcomes so a test can prove it was not passing on nothing. A box that is kept
// without any sample reaching the range is in neither count; that is allowed, since the volume may
// be larger than needed.
struct ShadowCullBoxTally
{
    int reaching = 0;
    int culled = 0;
};

// Random boxes around the eye: every box with a sample position that shadows the range must pass
// the box test, and that position must be inside every plane.
void ExpectShadowCullKeepsEveryCaster(const ShadowCullTestView& view, int lightType, const Vector3f& lightVec,
                                      const ShadowCasterCull& cull, std::mt19937& random, int boxes,
                                      ShadowCullBoxTally& tally)
{
    std::uniform_real_distribution<float> size(0.1F, 6.0F);
    for (int k = 0; k < boxes; ++k)
    {
        // Centres lie up to 90 from the eye on each axis. The second argument holds half-sizes, so
        // the boxes are up to 12 wide.
        const AABB box(view.eye + ShadowCullRandomVector(random, 90.0F),
                       Vector3f(size(random), size(random), size(random)));
        bool reaches = false;
        for (int s = 0; s < 27; ++s)
        {
            // Reads s as three base-3 digits, each shifted to -1, 0 or 1. For s = 5 this gives (1,
            // 0, -1), an edge midpoint; s = 13 gives the box centre. Together the 27 samples are
            // the corners, edge midpoints, face centres and centre.
            const Vector3f corner(float(s % 3 - 1), float(s / 3 % 3 - 1), float(s / 9 - 1));
            const Vector3f p = box.m_Center + Scale(box.m_Extent, corner);
            if (!ShadowCullCastsIntoRange(view, lightType, lightVec, p))
                continue;
            reaches = true;
            // The sample is checked as well as the box, because a large box could pass while a
            // plane cuts off the very part that casts. The 0.01 leaves room for rounding. A failed
            // ASSERT leaves this helper but not the test that called it.
            ASSERT_GE(ShadowCullSmallestDistance(cull, p), -0.01F)
                << "light type " << lightType << ", position " << p.x << " " << p.y << " " << p.z;
        }
        // The check runs one way: a reaching box must be kept, but a kept box need not reach.
        const bool kept = IntersectAABBPlaneBounds(box, cull.planes, cull.count);
        if (reaches)
        {
            ++tally.reaching;
            ASSERT_TRUE(kept) << "light type " << lightType;
        }
        if (!kept)
            ++tally.culled;
    }
}
} // namespace

TEST(ShadowCasterCulling, VolumeKeepsEveryCasterWhoseShadowReachesTheRangeForRandomViewsAndLights)
{
    // The fixed seed repeats the same number sequence on each run, so a failing trial can be
    // reproduced.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    ShadowCullBoxTally tally[3];
    for (int trial = 0; trial < 120; ++trial)
    {
        // Every fifth trial is orthographic, 24 of the 120.
        const bool orthographic = trial % 5 == 4;
        const Vector3f euler(unit(random) * 6.28F, unit(random) * 6.28F, unit(random) * 6.28F);
        // The far clip is 60 to 160 and the shadow distance 20 to 100 percent of it, so at least
        // 12. The near clip stays below 1.3, which keeps the shadow range from turning inside out.
        const float farClip = 60.0F + unit(random) * 100.0F;
        const ShadowCullTestView view = MakeShadowCullTestView(
            ShadowCullRandomVector(random, 20.0F), EulerToQuaternion(euler), orthographic,
            20.0F + unit(random) * 100.0F, 0.3F + unit(random), farClip, farClip * (0.2F + 0.8F * unit(random)));
        for (const int lightType : {kLightSpot, kLightDirectional, kLightPoint})
        {
            // Local lights are placed around the eye, up to 70 away per axis, so they can land
            // inside the visible range as well as beyond or behind it.
            const Vector3f lightVec = lightType == kLightDirectional ? Normalize(ShadowCullRandomVector(random, 1.0F))
                                                                     : view.eye + ShadowCullRandomVector(random, 70.0F);
            ShadowCasterCull cull;
            CalculateShadowCasterCull(view.orthographic, view.planes, view.clipToWorld, view.eye, 1.0F, view.farSplit,
                                      lightType, lightVec, cull, kShadowCullNoPlaneTested);
            // Both bounds are asserted before the helper walks the planes: with none, each box
            // would be kept, and a count above the maximum would read past the array.
            ASSERT_GE(cull.count, 1);
            ASSERT_LE(cull.count, kMaxShadowCasterCullPlanes);
            // Spot lights use slot 0 and the other types their own enum value, which has to give
            // slots 1 and 2 for the three tallies to stay separate.
            ExpectShadowCullKeepsEveryCaster(view, lightType, lightVec, cull, random, 200,
                                             tally[lightType == kLightSpot ? 0 : lightType]);
        }
    }
    // Both sides of the property were exercised for every light type: the volume is not empty and
    // not everything.
    for (const ShadowCullBoxTally& counts : tally)
    {
        // Each light type sees 120 * 200 = 24000 boxes, so 500 is a low bar that still catches a
        // volume that keeps or rejects nearly everything.
        EXPECT_GT(counts.reaching, 500);
        EXPECT_GT(counts.culled, 500);
    }
}

TEST(ShadowCasterCulling, PlaneCountsForLightsOnTheFrustumAndPlanesAlreadyTested)
{
    const ShadowCullTestView view =
        MakeShadowCullTestView(Vector3f(0, 0, 0), Quaternionf::identity(), false, 60.0F, 1.0F, 100.0F, 100.0F);
    // A point beyond the far plane, on the left plane's extension.
    Vector3f beyondFar(0, 0, -300);
    const Plane& left = view.planes[kPlaneFrustumLeft];
    // Moves the point along the normal until its distance to the left plane is 0. It ends near
    // (-144, 0, -192), still beyond the far plane at 100, so the cases below can step a few
    // thousandths to either side of the left plane.
    beyondFar = beyondFar - left.normal * left.GetDistanceToPoint(beyondFar);

    const bool noneTested[6] = {false, false, false, false, false, false};
    // Entries are indexed by frustum plane, with near at 4 and far at 5; the loop below looks them
    // up by the plane constants.
    const bool farTested[6] = {false, false, false, false, false, true};
    const bool nearTested[6] = {false, false, false, false, true, false};
    struct Case
    {
        const char* name;
        int lightType;
        Vector3f lightVec;
        const bool* tested;
        int planeCount;
    };
    // The counts add the range's own planes that have the light on their inner side to one plane
    // per silhouette edge. Practically on the left plane: left, right, top, bottom and near, plus
    // the far plane's edges with right, top and bottom, make 8. At 0.02 behind: right, top, bottom
    // and near, plus three far edges and three left edges, make 10. Marking near as tested removes
    // one plane, 9 to 8; marking far removes its four edge planes too, 5 to 0.
    const Case cases[] = {
        // Just behind the left plane: it is added (through the light), its edges are not used.
        {"point 0.005 behind left", kLightPoint, beyondFar - left.normal * 0.005F, noneTested, 8},
        {"point 0.005 inside left", kLightPoint, beyondFar + left.normal * 0.005F, noneTested, 8},
        {"spot 0.005 behind left", kLightSpot, beyondFar - left.normal * 0.005F, noneTested, 8},
        // Far enough behind: the left plane drops out and its edges make silhouettes; ten at most.
        {"point 0.02 behind left", kLightPoint, beyondFar - left.normal * 0.02F, noneTested, 10},
        {"point inside the range", kLightPoint, Vector3f(0, 0, -50), noneTested, 6},
        // Light along the view: only the far plane faces it, its four edges are silhouettes.
        {"directional forward", kLightDirectional, Vector3f(0, 0, -1), noneTested, 5},
        {"directional forward, far tested", kLightDirectional, Vector3f(0, 0, -1), farTested, 0},
        {"directional backward", kLightDirectional, Vector3f(0, 0, 1), noneTested, 9},
        {"directional backward, near tested", kLightDirectional, Vector3f(0, 0, 1), nearTested, 8},
    };
    std::mt19937 random(99);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShadowCasterCull cull;
        CalculateShadowCasterCull(false, view.planes, view.clipToWorld, view.eye, 1.0F, 1.0F, c.lightType, c.lightVec,
                                  cull, c.tested);
        EXPECT_EQ(cull.count, c.planeCount);
        // Compares the array's address, not its contents, so a new case with nothing tested must
        // use noneTested itself to get the box check.
        if (c.tested == noneTested)
        {
            ShadowCullBoxTally tally;
            ExpectShadowCullKeepsEveryCaster(view, c.lightType, c.lightVec, cull, random, 2000, tally);
            EXPECT_GT(tally.reaching, 0);
        }
        for (int i = 0; i < cull.count; ++i)
        {
            const Plane& plane = cull.planes[i];
            for (const int tested : {int(kPlaneFrustumNear), int(kPlaneFrustumFar)})
            {
                if (c.tested[tested])
                {
                    // A plane the caller has already tested must not come back. Normals alone are
                    // compared, and they must differ by more than 1e-4 in length.
                    EXPECT_GT(SqrMagnitude(plane.normal - view.planes[tested].normal), 1e-8F);
                }
            }
        }
    }

    // The left plane of a light just behind it passes through the light.
    ShadowCasterCull cull;
    const Vector3f behind = beyondFar - left.normal * 0.005F;
    CalculateShadowCasterCull(false, view.planes, view.clipToWorld, view.eye, 1.0F, 1.0F, kLightPoint, behind, cull,
                              noneTested);
    ASSERT_GE(cull.count, 1);
    // The check relies on the left plane being the first one written.
    EXPECT_NEAR(Dot(cull.planes[0].normal, left.normal), 1.0F, 1e-6F);
    // The light is 0.005 outside the original left plane, so a result within 1e-4 of zero shows
    // the plane was moved out to the light rather than copied.
    EXPECT_NEAR(cull.planes[0].GetDistanceToPoint(behind), 0.0F, 1e-4F);
}

TEST(ShadowCasterCulling, DirectionalLightAlongAFrustumEdgeMakesNoSilhouettePlane)
{
    const ShadowCullTestView view =
        MakeShadowCullTestView(Vector3f(1, 2, 3), Quaternionf::identity(), false, 60.0F, 1.0F, 100.0F, 100.0F);
    Vector3f nearCorner;
    Vector3f farCorner;
    // Clip-space corners: x and y of -1 pick left and bottom, z of -1 and 1 pick near and far. The
    // two points are the ends of the edge shared by the left and bottom planes.
    view.clipToWorld.PerspectiveMultiplyPoint3(Vector3f(-1, -1, -1), nearCorner);
    view.clipToWorld.PerspectiveMultiplyPoint3(Vector3f(-1, -1, 1), farCorner);
    const Vector3f along = Normalize(farCorner - nearCorner);
    Plane plane;
    // A silhouette plane is spanned by the edge and the light direction. When these are parallel
    // they span no plane, so the call has to report failure, whichever way along the edge the
    // light points.
    EXPECT_FALSE(AddShadowCasterCullPlane(false, view.planes, view.clipToWorld, view.eye, 1.0F, 1.0F, kPlaneFrustumLeft,
                                          kPlaneFrustumBottom, kPlaneFrustumFar, kLightDirectional, along, plane));
    EXPECT_FALSE(AddShadowCasterCullPlane(false, view.planes, view.clipToWorld, view.eye, 1.0F, 1.0F, kPlaneFrustumLeft,
                                          kPlaneFrustumBottom, kPlaneFrustumFar, kLightDirectional, -along, plane));
    // Off the edge by a few hundredths: a plane holding the edge, with the range on its inside.
    const Vector3f tilted = Normalize(along + Vector3f(0.02F, 0, 0));
    // Asserted, because the checks below read the plane this call fills in.
    ASSERT_TRUE(AddShadowCasterCullPlane(false, view.planes, view.clipToWorld, view.eye, 1.0F, 1.0F, kPlaneFrustumLeft,
                                         kPlaneFrustumBottom, kPlaneFrustumFar, kLightDirectional, tilted, plane));
    EXPECT_NEAR(plane.GetDistanceToPoint(nearCorner), 0.0F, 1e-3F);
    // Looser than at the near corner, as rounding in the plane's normal grows with distance and
    // this corner is about 100 away.
    EXPECT_NEAR(plane.GetDistanceToPoint(farCorner), 0.0F, 1e-2F);
    // The plane must run parallel to the light, otherwise it would cut through the shadows that
    // slide along it.
    EXPECT_NEAR(Dot(plane.normal, tilted), 0.0F, 1e-4F);
    // The eye is at (1, 2, 3) looking down -Z, so this point is 50 ahead on the view axis, well
    // inside the range.
    EXPECT_GT(plane.GetDistanceToPoint(Vector3f(1, 2, -47)), 0.0F);
}

TEST(ShadowCasterCulling, OnlyAnOrdinaryPerspectiveFromTheEyeCountsAsOne)
{
    const Vector3f eye(3, -1, 2);
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(eye, EulerToQuaternion(Vector3f(0.3F, 1.1F, 0.0F)));
    Matrix4x4f worldToCamera;
    InvertMatrix4x4_Full(cameraToWorld.GetPtr(), worldToCamera.GetPtr());
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0F, 1.5F, 0.5F, 200.0F);
    // A clip plane folded into the projection: the near plane tilts, the corners leave the eye rays.
    Matrix4x4f oblique = perspective;
    // Row 2 produces clip z, so depth now also depends on view-space x: one unit to the right adds
    // 0.8.
    oblique.Get(2, 0) = 0.8F;
    Matrix4x4f orthographic;
    orthographic.SetOrtho(-5, 5, -5, 5, 0.5F, 200.0F);
    Matrix4x4f offCentre;
    // The window is shifted to one side, but its rays still meet at the eye, which is why this
    // case is expected to pass like the symmetric one.
    offCentre.SetFrustum(-0.1F, 0.5F, -0.2F, 0.3F, 0.5F, 200.0F);
    struct Case
    {
        const char* name;
        const Matrix4x4f* projection;
        Vector3f eyePos;
        bool expected;
    };
    const Case cases[] = {
        {"perspective", &perspective, eye, true},
        {"off-centre frustum", &offCentre, eye, true},
        {"oblique near plane", &oblique, eye, false},
        {"orthographic", &orthographic, eye, false},
        {"eye elsewhere", &perspective, eye + Vector3f(0, 3, 0), false},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f clipToWorld;
        InvertMatrix4x4_Full((*c.projection * worldToCamera).GetPtr(), clipToWorld.GetPtr());
        // The near and far distances are the same for all cases, so the verdict depends on the
        // matrix and the eye position alone.
        EXPECT_EQ(IsPerspectiveFromEye(clipToWorld, c.eyePos, 0.5F, 200.0F), c.expected) << c.name;
    }
}

namespace
{
// Holds the input of the cascade culling together with slicePlanes, which are not passed to it and
// serve as the independent reference for the ray test.
struct ShadowCascadeTestSetup
{
    ShadowCascadeCullView view;
    ShadowCascadeInfo cascades[4];
    Plane slicePlanes[4][6];
};

// A camera at the origin looking down -Z, shadows to 100 in four cascades.
ShadowCascadeTestSetup MakeShadowCascadeTestSetup()
{
    ShadowCascadeTestSetup setup;
    // Neighbouring entries bound one cascade: cascade 1 runs from 7 to 20. The slices therefore
    // meet without a gap from the near clip to the shadow distance.
    const float splits[5] = {0.5F, 7.0F, 20.0F, 47.0F, 100.0F};
    ShadowCascadeCullView& view = setup.view;
    Matrix4x4f projection;
    projection.SetPerspective(60.0F, 1.3F, 0.5F, 200.0F);
    Matrix4x4f shadowRange;
    shadowRange.SetPerspective(60.0F, 1.3F, 0.5F, 100.0F);
    // The camera sits unrotated at the origin, so view space equals world space and no camera
    // matrix is needed here or for the slices.
    ExtractProjectionPlanes(shadowRange, view.shadowCullPlanes);
    InvertMatrix4x4_Full(projection.GetPtr(), view.cullClipToWorld.GetPtr());
    view.eyePos = Vector3f(0, 0, 0);
    view.cameraNear = 0.5F;
    view.shadowDistance = 100.0F;
    view.projectionNear = 0.5F;
    view.projectionFar = 200.0F;
    for (int i = 0; i < 4; ++i)
    {
        setup.cascades[i].enabled = true;
        setup.cascades[i].minViewDistance = splits[i];
        setup.cascades[i].maxViewDistance = splits[i + 1];
        Matrix4x4f slice;
        slice.SetPerspective(60.0F, 1.3F, splits[i], splits[i + 1]);
        ExtractProjectionPlanes(slice, setup.slicePlanes[i]);
    }
    return setup;
}
} // namespace

TEST(ShadowCasterCulling, CascadeTagsKeepEveryCascadeACasterShadows)
{
    ShadowCascadeTestSetup setup = MakeShadowCascadeTestSetup();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> size(0.1F, 3.0F);
    int cleared = 0;
    int reaching = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        const Vector3f lightDir = Normalize(ShadowCullRandomVector(random, 1.0F));
        std::vector<AABB> boxes;
        for (int k = 0; k < 400; ++k)
            boxes.push_back(
                AABB(ShadowCullRandomVector(random, 90.0F), Vector3f(size(random), size(random), size(random))));
        std::vector<ShadowCasterData> casters(boxes.size());
        // Casters point into boxes, so the pointers are taken after the vector has its final size;
        // a later push_back could move the boxes and leave them dangling.
        for (size_t k = 0; k < boxes.size(); ++k)
            casters[k].worldAABB = &boxes[k];
        CullDirectionalCascades(casters.data(), casters.size(), setup.cascades, 4, Matrix4x4f::identity, lightDir,
                                setup.view, 0);
        for (size_t k = 0; k < boxes.size(); ++k)
        {
            // Four cascades may use the low four bits alone. The count on the next line depends on
            // it, since a stray higher bit would distort the number of cleared ones.
            ASSERT_EQ(casters[k].visibleCascades & ~0xFu, 0u);
            cleared += 4 - __builtin_popcount(casters[k].visibleCascades);
            for (int i = 0; i < 4; ++i)
                for (int s = 0; s < 27; ++s)
                {
                    const Vector3f corner(float(s % 3 - 1), float(s / 3 % 3 - 1), float(s / 9 - 1));
                    const Vector3f p = boxes[k].m_Center + Scale(boxes[k].m_Extent, corner);
                    if (!ShadowCullRayEntersRange(setup.slicePlanes[i], p, lightDir, 0.05F))
                        continue;
                    ++reaching;
                    // A lost bit would make the caster's shadow vanish from that cascade. An extra
                    // bit is accepted, as the tags may be generous.
                    ASSERT_NE(casters[k].visibleCascades & (1u << i), 0u) << "cascade " << i << ", caster " << k;
                    // One shadowing sample settles this cascade, so reaching counts pairs of
                    // caster and cascade, not samples.
                    break;
                }
        }
    }
    EXPECT_GT(reaching, 1000);
    // Out of 40 * 400 * 4 = 64000 pairs. Without this bound, tags that leave all bits set would
    // pass the test.
    EXPECT_GT(cleared, 10000);
}

TEST(ShadowCasterCulling, CascadeTagsForOneCascadeAndStableFitSpheres)
{
    ShadowCascadeTestSetup setup = MakeShadowCascadeTestSetup();
    const Vector3f lightDir(0, -1, 0);
    // Light space: x along world x, y along world z (the light looks down).
    Matrix4x4f lightMatrix;
    lightMatrix.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    const AABB inView(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    const AABB behind(Vector3f(0, 0, 60), Vector3f(1, 1, 1)); // behind the camera, under no shadow
    std::vector<ShadowCasterData> casters(2);
    casters[0].worldAABB = &inView;
    casters[1].worldAABB = &behind;

    // One close-fit cascade: the masks stay as they are.
    casters[0].visibleCascades = 0xABC;
    casters[1].visibleCascades = 0x5;
    // The final argument 0 selects close fit and 1 stable fit. Even the caster behind the camera
    // keeps its 0x5 here, showing that the masks are not rewritten.
    CullDirectionalCascades(casters.data(), casters.size(), setup.cascades, 1, lightMatrix, lightDir, setup.view, 0);
    EXPECT_EQ(casters[0].visibleCascades, 0xABCu);
    EXPECT_EQ(casters[1].visibleCascades, 0x5u);

    // One stable-fit cascade: only the sphere decides; a big sphere keeps the caster behind too.
    setup.cascades[0].outerSphereCenter = Vector3f(0, 0, -30);
    // The sphere reaches z = -30 + 95 = 65, past the box behind the camera, which spans 59 to 61.
    setup.cascades[0].outerSphereRadius = 95.0F;
    CullDirectionalCascades(casters.data(), casters.size(), setup.cascades, 1, lightMatrix, lightDir, setup.view, 1);
    EXPECT_EQ(casters[0].visibleCascades, 1u);
    EXPECT_EQ(casters[1].visibleCascades, 1u);
    setup.cascades[0].outerSphereRadius = 30.0F; // reaches z = 0: the caster behind lies past it
    CullDirectionalCascades(casters.data(), casters.size(), setup.cascades, 1, lightMatrix, lightDir, setup.view, 1);
    EXPECT_EQ(casters[0].visibleCascades, 1u);
    EXPECT_EQ(casters[1].visibleCascades, 0u);

    // Four stable-fit cascades: spheres around their slices, then each cascade's volume.
    for (int i = 0; i < 4; ++i)
    {
        const float middle = 0.5F * (setup.cascades[i].minViewDistance + setup.cascades[i].maxViewDistance);
        setup.cascades[i].outerSphereCenter = Vector3f(0, 0, -middle);
        // Half the slice depth plus 5. Cascade 0 gets centre -3.75 and radius 8.25, so its sphere
        // reaches z = -12 and touches the box at -10; the sphere alone would not clear that bit,
        // the cascade's volume has to.
        setup.cascades[i].outerSphereRadius = setup.cascades[i].maxViewDistance - middle + 5.0F;
    }
    setup.cascades[2].enabled = false; // a disabled cascade keeps its bit
    CullDirectionalCascades(casters.data(), casters.size(), setup.cascades, 4, lightMatrix, lightDir, setup.view, 1);
    // 0x6 is bit 1 for the slice from 7 to 20 plus bit 2 of the disabled cascade.
    EXPECT_EQ(casters[0].visibleCascades, 0x6u); // z = -10 lies in the second slice
    // Bit 2 of the disabled cascade is all that remains, as this caster shadows none of the
    // slices.
    EXPECT_EQ(casters[1].visibleCascades, 0x4u);
}
