// The camera geometry kernels beside the reference GL mathematics library: projection and
// unprojection of random points for random perspective and orthographic cameras, pixel rounding,
// and frustum planes against points known to lie inside and outside.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <random>

#include "Runtime/Cameras/CameraUtil.h"

namespace
{
// Checks the engine's projection, unprojection, pixel rounding and frustum plane functions against
// glm and against values worked out by hand. Random cameras are built in glm first and then
// converted, so both libraries work from the same view and projection. A random point that is
// known to be visible goes through both libraries and back again. The remaining tests use fixed
// cameras and rectangles, where the failing and boundary results can be stated exactly.
Matrix4x4f FromGlm(const glm::mat4& m)
{
    // Both are column-major.
    return Matrix4x4f(glm::value_ptr(m));
}

// One camera in both forms: view and projection for glm, the three Matrix4x4f for the engine
// functions. A test that fills it by hand has to set whatever members it later reads, as there are
// no defaults here.
struct KernelCamera
{
    glm::mat4 view, projection;
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    glm::vec3 eye, forward;
    RectInt viewport;
    bool orthographic;
};

// Draws pose, viewport and lens from the caller's generator, so successive calls with one
// generator give different cameras. The aspect comes from the viewport, which keeps projection and
// pixel rectangle consistent.
KernelCamera RandomKernelCamera(std::mt19937& random, bool orthographic)
{
    std::uniform_real_distribution<float> position(-50.0f, 50.0f), unit(-1.0f, 1.0f);
    KernelCamera c;
    c.orthographic = orthographic;
    c.eye = glm::vec3(position(random), position(random), position(random));
    glm::vec3 forward(unit(random), unit(random), unit(random));
    // A very short vector has a poorly defined direction and a zero one cannot be normalized, so
    // both are replaced by +z.
    if (glm::length(forward) < 0.1f)
        forward = glm::vec3(0.0f, 0.0f, 1.0f);
    c.forward = glm::normalize(forward);
    // lookAt crosses forward with up, and that product vanishes when they are parallel. A forward
    // of (0, 1, 0) therefore needs the x axis as its up vector.
    const glm::vec3 up = std::fabs(c.forward.y) > 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    c.view = glm::lookAt(c.eye, c.eye + c.forward, up);
    std::uniform_int_distribution<int> size(64, 2048), offset(-100, 100);
    // Offsets may be negative or positive, so a viewport origin left out of the mapping would show
    // up in the pixel coordinates.
    c.viewport = RectInt(offset(random), offset(random), size(random), size(random));
    const float aspect = float(c.viewport.width) / float(c.viewport.height);
    if (orthographic)
    {
        const float half = std::uniform_real_distribution<float>(1.0f, 20.0f)(random);
        // The random value is half the height of the view: 10 with an aspect of 2 covers x from
        // -20 to 20 and y from -10 to 10.
        c.projection = glm::ortho(-half * aspect, half * aspect, -half, half, 0.3f, 500.0f);
    }
    else
    {
        const float fov = std::uniform_real_distribution<float>(20.0f, 100.0f)(random);
        c.projection = glm::perspective(glm::radians(fov), aspect, 0.3f, 500.0f);
    }
    c.cameraToWorld = FromGlm(glm::inverse(c.view));
    c.worldToClip = FromGlm(c.projection * c.view);
    InvertMatrix4x4_Full(c.worldToClip.GetPtr(), c.clipToWorld.GetPtr());
    return c;
}

// A point inside the view volume, at a distance between near and far: a clip-space x and y taken
// back to camera space on the near plane, then carried to the distance along the view.
glm::vec3 RandomVisiblePoint(std::mt19937& random, const KernelCamera& c)
{
    // Staying within 0.95 keeps points off the side edges, and depths from 1 to 400 lie well
    // between the near plane at 0.3 and the far plane at 500.
    std::uniform_real_distribution<float> ndc(-0.95f, 0.95f), depth(1.0f, 400.0f);
    const glm::vec4 n = glm::inverse(c.projection) * glm::vec4(ndc(random), ndc(random), -1.0f, 1.0f);
    glm::vec3 cameraSpace = glm::vec3(n) / n.w;
    const float distance = depth(random);
    // Orthographic x and y do not depend on depth, so only z moves. In perspective the whole
    // vector is scaled along the ray from the eye: from z = -0.3 to distance 30 the factor is 100,
    // which gives z = -30.
    if (c.orthographic)
        cameraSpace.z = -distance;
    else
        cameraSpace *= distance / -cameraSpace.z;
    return glm::vec3(glm::inverse(c.view) * glm::vec4(cameraSpace, 1.0f));
}

// No axis is flipped, because the engine matrices are converted from glm's and both sides share
// one world space.
Vector3f ToEngine(const glm::vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
} // namespace

// Runs 40 cameras with 50 points each. Each point is projected by both libraries, then unprojected
// by both, and the results are compared with each other and with the starting point.
TEST(CameraKernels, ProjectAndUnProjectAgreeWithTheReferenceForRandomCameras)
{
    // The fixed seed makes a failing camera and point index come up again on the next run.
    std::mt19937 random(1234);
    for (int cameraIndex = 0; cameraIndex < 40; ++cameraIndex)
    {
        const bool orthographic = cameraIndex % 2 == 1;
        const KernelCamera c = RandomKernelCamera(random, orthographic);
        const glm::vec4 viewport(float(c.viewport.x), float(c.viewport.y), float(c.viewport.width),
                                 float(c.viewport.height));
        for (int pointIndex = 0; pointIndex < 50; ++pointIndex)
        {
            SCOPED_TRACE(testing::Message() << "camera " << cameraIndex << " point " << pointIndex);
            const glm::vec3 p = RandomVisiblePoint(random, c);
            const glm::vec3 expected = glm::project(p, c.view, c.projection, viewport);
            Vector3f screen;
            ASSERT_TRUE(CameraProject(ToEngine(p), c.cameraToWorld, c.worldToClip, c.viewport, screen));
            // The reference composes view and projection in another order: allow for float
            // rounding relative to the pixel coordinates.
            const float pixelTolerance = 1e-5f * float(c.viewport.width + c.viewport.height);
            // The tolerance grows with the viewport: 1920 by 1080 allows 0.03 of a pixel.
            EXPECT_NEAR(expected.x, screen.x, pixelTolerance);
            EXPECT_NEAR(expected.y, screen.y, pixelTolerance);
            // The engine returns the distance along the view in z, while glm returns a window
            // depth there. The two z values cannot be compared, so the distance is computed from
            // the eye and the forward vector.
            const float distance = glm::dot(p - c.eye, c.forward);
            EXPECT_NEAR(distance, screen.z, 1e-4f * std::max(1.0f, distance));

            // Back to the world from the screen point and its distance, and through the reference
            // from its window depth: both land on the point.
            Vector3f world;
            ASSERT_TRUE(CameraUnProject(screen, c.cameraToWorld, c.clipToWorld, c.viewport, world));
            const glm::vec3 reference = glm::unProject(expected, c.view, c.projection, viewport);
            // Errors in the unprojected point grow with distance, so the allowance does too: 0.8
            // units at distance 400, and no less than 0.002 close to the camera.
            const float worldTolerance = 2e-3f * std::max(1.0f, distance);
            EXPECT_NEAR(p.x, world.x, worldTolerance);
            EXPECT_NEAR(p.y, world.y, worldTolerance);
            EXPECT_NEAR(p.z, world.z, worldTolerance);
            EXPECT_NEAR(reference.x, world.x, worldTolerance);
            EXPECT_NEAR(reference.y, world.y, worldTolerance);
            EXPECT_NEAR(reference.z, world.z, worldTolerance);
        }
    }
}

// A point on the camera plane has no projection and must give false with a zero result. A point
// behind the camera still succeeds, so callers have to look at the sign of z to tell it from a
// visible one.
TEST(CameraKernels, PointsOnTheCameraPlaneFailAndPointsBehindProjectWithNegativeDistance)
{
    // At the origin looking down -z, so that the camera plane is exactly z = 0.
    KernelCamera c;
    c.eye = glm::vec3(0.0f);
    c.forward = glm::vec3(0.0f, 0.0f, -1.0f);
    c.view = glm::mat4(1.0f);
    c.projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 100.0f);
    c.viewport = RectInt(0, 0, 640, 640);
    c.cameraToWorld = FromGlm(glm::inverse(c.view));
    c.worldToClip = FromGlm(c.projection * c.view);
    // Starts as a non-zero value so that the zero expected afterwards proves the failing call
    // wrote its output.
    Vector3f out(5.0f, 5.0f, 5.0f);
    // With this projection w equals -z, so a point at z = 0 has w = 0 and cannot be divided.
    EXPECT_FALSE(CameraProject(Vector3f(3.0f, 1.0f, 0.0f), c.cameraToWorld, c.worldToClip, c.viewport, out));
    EXPECT_EQ(Vector3f::zero, out);

    // At z = 7 the point is behind the camera, w is -7 and the division works; the distance along
    // the view comes out as -7.
    EXPECT_TRUE(CameraProject(Vector3f(0.5f, 0.0f, 7.0f), c.cameraToWorld, c.worldToClip, c.viewport, out));
    EXPECT_FLOAT_EQ(-7.0f, out.z);

    // A singular clip-to-world matrix unprojects nothing.
    Matrix4x4f zero;
    zero.SetZero();
    // Set to non-zero again, for the same reason as before the failing projection.
    out = Vector3f(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(CameraUnProject(Vector3f(10.0f, 10.0f, 5.0f), c.cameraToWorld, zero, c.viewport, out));
    EXPECT_EQ(Vector3f::zero, out);
}

// Near edges are expected as floor(v + 0.5) and far edges as trunc(v + 0.5), with the size as
// their difference. For x = -0.75 and width 10.25 the near edge is floor(-0.25) = -1, the far edge
// is trunc(10.0) = 10, and the width is 11.
TEST(CameraKernels, RectfToRectIntRoundsNearEdgesFromHalfAPixelAndTruncatesFarEdges)
{
    const struct
    {
        Rectf in;
        RectInt out;
    } cases[] = {
        {Rectf(-0.75f, 0.5f, 10.25f, 3.5f), RectInt(-1, 1, 11, 3)},
        {Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), RectInt(0, 0, 1920, 1080)},
        {Rectf(0.4f, 0.6f, 2.2f, 2.2f), RectInt(0, 1, 3, 2)},
        {Rectf(-2.3f, -3.7f, 4.0f, 1.0f), RectInt(-2, -4, 4, 2)}, // trunc(-2.2) - (-4)
        {Rectf(10.5f, 20.49f, 0.0f, 0.0f), RectInt(11, 20, 0, 0)},
    };
    for (const auto& c : cases)
    {
        const RectInt r = RectfToRectInt(c.in);
        EXPECT_EQ(c.out, r) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height << " -> " << r.x
                            << " " << r.y << " " << r.width << " " << r.height;
        // Small integers are exact in float, so the way back is compared without a tolerance.
        const Rectf back = RectIntToRectf(r);
        EXPECT_EQ(float(r.x), back.x);
        EXPECT_EQ(float(r.height), back.height);
    }
}

// The eye is at (1, 2, 3) looking down -z, which puts the near plane at z = 2.5 and the far plane
// at z = -97. The points on the view axis are chosen from those two numbers.
TEST(CameraKernels, FrustumPlanesHoldPointsInsideAndRejectEachOutsideSide)
{
    const glm::mat4 view = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(1, 2, -7), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.5f, 0.5f, 100.0f);
    const Matrix4x4f clip = FromGlm(projection * view);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(clip, planes);
    Plane nearPlane;
    ExtractProjectionNearPlane(clip, &nearPlane);

    const glm::mat4 inverse = glm::inverse(projection * view);
    // Takes a point given in normalized clip coordinates back to the world; values beyond 1 in x
    // or y land outside that side of the frustum.
    auto fromClip = [&](float x, float y, float z)
    {
        const glm::vec4 p = inverse * glm::vec4(x, y, z, 1.0f);
        return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    };
    const Vector3f inside = fromClip(0.1f, -0.2f, 0.3f);
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        EXPECT_GT(planes[i].GetDistanceToPoint(inside), 0.0f) << i;
        // Unit normals make the plane distances true world distances, which the near plane check
        // at the end relies on.
        EXPECT_NEAR(1.0f, Magnitude(planes[i].normal), 1e-5f) << i;
    }
    // The side points lie at 1.2, a fifth beyond the edge at 1. The near point at z = 2.8 is only
    // 0.2 in front of the eye, and the far one at z = -98 is 101 away, past the limit of 100.
    const struct
    {
        int plane;
        Vector3f point;
    } outside[] = {
        {kPlaneFrustumLeft, fromClip(-1.2f, 0.0f, 0.5f)},   {kPlaneFrustumRight, fromClip(1.2f, 0.0f, 0.5f)},
        {kPlaneFrustumBottom, fromClip(0.0f, -1.2f, 0.5f)}, {kPlaneFrustumTop, fromClip(0.0f, 1.2f, 0.5f)},
        {kPlaneFrustumNear, Vector3f(1.0f, 2.0f, 2.8f)},    {kPlaneFrustumFar, Vector3f(1.0f, 2.0f, -98.0f)},
    };
    for (const auto& o : outside)
    {
        EXPECT_LT(planes[o.plane].GetDistanceToPoint(o.point), 0.0f) << o.plane;
        // Points for planes numbered below the near plane are checked against their own plane
        // only. The others sit on the view axis, so they must also be inside every remaining
        // plane.
        if (o.plane < kPlaneFrustumNear)
            continue;
        for (int i = 0; i < kPlaneFrustumNum; ++i)
        {
            if (i != o.plane)
            {
                EXPECT_GT(planes[i].GetDistanceToPoint(o.point), 0.0f) << o.plane << " " << i;
            }
        }
    }
    // The near plane lies at distance 0.5 in front of the eye, facing along the view.
    EXPECT_NEAR(planes[kPlaneFrustumNear].distance, nearPlane.distance, 1e-6f);
    // The eye's z of 3 less the near distance of 0.5 gives 2.5, so this point lies on the plane.
    EXPECT_NEAR(0.0f, nearPlane.GetDistanceToPoint(Vector3f(1.0f, 2.0f, 2.5f)), 1e-4f);
}
