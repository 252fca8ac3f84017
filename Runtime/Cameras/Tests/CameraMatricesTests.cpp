// A camera's rectangles, cached matrices and conversions: beside the reference GL mathematics
// library for random poses, and the edge cases of explicit matrices.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"

namespace
{
// False as soon as one component is infinite or NaN.
bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

class CameraMatricesTest : public CameraFixture
{
};

// The expected values come from a 1920 by 1080 screen. A viewport x of -0.5 with width 1 spans
// -960 to 960 and is cut to 0 to 960. An x of 1.2 starts at 2304, beyond the right edge: the
// position stays and the width becomes 0 instead of negative.
TEST_F(CameraMatricesTest, CameraRectangleIsTheViewportClippedToTheScreen)
{
    Camera& camera = MakeCamera();
    const struct
    {
        Rectf viewport;
        Rectf rect;
        RectInt pixels;
    } cases[] = {
        {Rectf(0, 0, 1, 1), Rectf(0, 0, 1920, 1080), RectInt(0, 0, 1920, 1080)},
        {Rectf(-0.5f, 0, 1, 1), Rectf(0, 0, 960, 1080), RectInt(0, 0, 960, 1080)},
        {Rectf(1.2f, 0, 0.5f, 1), Rectf(2304, 0, 0, 1080), RectInt(2304, 0, 0, 1080)},
        {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(480, 540, 960, 270), RectInt(480, 540, 960, 270)},
    };
    for (const auto& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(c.rect, camera.GetCameraRect(true)) << c.viewport.x;
        EXPECT_EQ(c.pixels, camera.GetScreenViewportRectInt()) << c.viewport.x;
    }
    // The implicit aspect follows the rectangle; a zero height gives 1.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 0));
    // With a height of 0 the quotient 1920 / 0 has no usable value, hence the fixed result.
    EXPECT_EQ(1.0f, camera.GetAspect());
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(960.0f / 1080.0f, camera.GetAspect());

    // Pixels back to the viewport; a target without size stores an empty viewport.
    camera.SetScreenViewportRect(Rectf(192, 108, 960, 540));
    // 192 / 1920 and 108 / 1080 both give 0.1, while 960 / 1920 and 540 / 1080 both give 0.5.
    const Rectf fraction = camera.GetNormalizedViewportRect();
    EXPECT_FLOAT_EQ(0.1f, fraction.x);
    EXPECT_FLOAT_EQ(0.1f, fraction.y);
    EXPECT_FLOAT_EQ(0.5f, fraction.width);
    EXPECT_FLOAT_EQ(0.5f, fraction.height);
    // A screen width of 0 leaves nothing to divide the pixels by. The exact comparison with zeros
    // also rules out infinities and NaN in the stored rectangle.
    CameraTesting::s_ScreenWidth = 0;
    camera.SetScreenViewportRect(Rectf(10, 10, 100, 100));
    EXPECT_EQ(Rectf(0, 0, 0, 0), camera.GetNormalizedViewportRect());
}

TEST_F(CameraMatricesTest, MatricesAndConversionsAgreeWithTheReferenceForRandomPoses)
{
    // The fixed seed makes each run draw the same sequence, so a pose index reported by
    // SCOPED_TRACE can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-30.0f, 30.0f), angle(-3.0f, 3.0f);
    Camera& camera = MakeCamera();
    Transform& transform = TransformOf(camera);
    for (int poseIndex = 0; poseIndex < 30; ++poseIndex)
    {
        SCOPED_TRACE(poseIndex);
        // Poses 2, 5, 8 and so on are orthographic, 10 of the 30; the others are perspective. Both
        // kinds share the checks below.
        const bool orthographic = poseIndex % 3 == 2;
        camera.SetOrthographic(orthographic);
        camera.SetFov(40.0f + float(poseIndex));
        camera.SetOrthographicSize(3.0f + float(poseIndex) * 0.1f);
        camera.SetNear(0.5f);
        camera.SetFar(300.0f);
        const glm::vec3 eye(position(random), position(random), position(random));
        // The three angles are Euler angles in radians, so up to about 172 degrees either way.
        const glm::quat rotation = glm::quat(glm::vec3(angle(random), angle(random), angle(random)));
        transform.SetPosition(Vector3f(eye.x, eye.y, eye.z));
        // Quaternionf takes x, y, z, w here, while the glm constructor takes w first. Copying
        // component by component avoids mixing the two orders up.
        transform.SetRotation(Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w));

        // The camera looks along its local +z with its local +y up and +x right (the world is
        // left-handed, so the right-handed look-at would mirror x): camera space is the local
        // space with z negated.
        const glm::vec3 forward = rotation * glm::vec3(0, 0, 1);
        // For example, a point 10 units ahead has local z = 10 and camera-space z = -10, the side
        // that glm's default right-handed projections treat as in front of the eye.
        const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
                               glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(rotation));
        const float aspect = 1920.0f / 1080.0f;
        // The orthographic size is half the visible height: the box runs from -size to size
        // vertically, and that times the aspect horizontally.
        const float size = camera.GetOrthographicSize();
        const glm::mat4 projection = orthographic
                                         ? glm::ortho(-size * aspect, size * aspect, -size, size, 0.5f, 300.0f)
                                         : glm::perspective(glm::radians(camera.GetFov()), aspect, 0.5f, 300.0f);
        // Both libraries are compared element by element at the same flat index, which works
        // because both store their matrices by columns. The view gets the looser tolerance since
        // it mixes in translations of up to 30 units per axis.
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_NEAR((&projection[0][0])[i], camera.GetProjectionMatrix()[i], 1e-5f) << i;
            EXPECT_NEAR((&view[0][0])[i], camera.GetWorldToCameraMatrix()[i], 1e-4f) << i;
        }

        const glm::vec4 viewport(0, 0, 1920, 1080);
        std::uniform_real_distribution<float> along(1.0f, 250.0f), across(-0.5f, 0.5f);
        for (int pointIndex = 0; pointIndex < 10; ++pointIndex)
        {
            const float distance = along(random);
            const glm::vec3 right = rotation * glm::vec3(1, 0, 0), up = rotation * glm::vec3(0, 1, 0);
            // Keeps the points in view. In perspective the sideways offset is at most 0.5 * 0.3 =
            // 0.15 of the distance, below the tangent of 20 degrees (0.364) that the narrowest
            // field of view of 40 allows. Orthographic offsets reach half of size.
            const float spread = orthographic ? size : distance * 0.3f;
            const glm::vec3 p =
                eye + forward * distance + right * (across(random) * spread) + up * (across(random) * spread);
            // glm gives window x and y as well as a depth between 0 and 1. Only x and y are
            // compared with it, because the camera's screen z is the distance along its forward
            // axis, here the drawn distance itself.
            const glm::vec3 expected = glm::project(p, view, projection, viewport);
            bool ok = false;
            const Vector3f screen = camera.WorldToScreenPoint(Vector3f(p.x, p.y, p.z), &ok);
            ASSERT_TRUE(ok);
            EXPECT_NEAR(expected.x, screen.x, 0.03f);
            EXPECT_NEAR(expected.y, screen.y, 0.03f);
            EXPECT_NEAR(distance, screen.z, 1e-3f * distance);

            const Vector3f world = camera.ScreenToWorldPoint(screen);
            // The error of a round trip grows with the distance, so the tolerance does too: 0.002
            // up to one unit away and 0.5 at 250 units.
            const float tolerance = 2e-3f * std::max(1.0f, distance);
            EXPECT_NEAR(p.x, world.x, tolerance);
            EXPECT_NEAR(p.y, world.y, tolerance);
            EXPECT_NEAR(p.z, world.z, tolerance);

            // Viewport coordinates are screen coordinates divided by the screen size, so x has to
            // match screen.x / 1920.
            const Vector3f v = camera.WorldToViewportPoint(Vector3f(p.x, p.y, p.z));
            EXPECT_NEAR(screen.x / 1920.0f, v.x, 1e-5f);
            const Vector3f back = camera.ViewportToWorldPoint(v);
            EXPECT_NEAR(p.y, back.y, tolerance);

            const Ray ray = camera.ScreenPointToRay(Vector2f(screen.x, screen.y));
            const glm::vec3 direction(ray.direction.x, ray.direction.y, ray.direction.z);
            // Measured from the ray's own origin and not from the eye, because orthographic rays
            // start at different places for different pixels.
            const glm::vec3 toPoint = p - glm::vec3(ray.origin.x, ray.origin.y, ray.origin.z);
            // For two unit vectors the length of the cross product is the sine of the angle
            // between them, so a value near 0 puts the point on the line of the ray.
            EXPECT_NEAR(0.0f, glm::length(glm::cross(direction, glm::normalize(toPoint))), 1e-3f);
            EXPECT_NEAR(1.0f, glm::length(direction), 1e-5f);
        }
    }
}

TEST_F(CameraMatricesTest, OrthographicScreenPointsKeepTheirDistanceAtEveryPixel)
{
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    TransformOf(camera).SetPosition(Vector3f(3, -2, 5));
    // Covers the first and the last pixel of each axis, 1919 and 1079, as well as a column in
    // between.
    for (const float x : {0.0f, 500.0f, 1919.0f})
        for (const float y : {0.0f, 1079.0f})
        {
            // The camera is not rotated and stands at z = 5, so a screen depth of 12.5 must come
            // out at z = 17.5 whichever pixel is asked.
            const Vector3f world = camera.ScreenToWorldPoint(Vector3f(x, y, 12.5f));
            EXPECT_NEAR(5.0f + 12.5f, world.z, 1e-3f) << x << "," << y;
        }
}

TEST_F(CameraMatricesTest, ExplicitProjectionsGiveTheirOwnNearAndFarOrTheStoredOnes)
{
    // A script's axis-aligned matrix whose near or far plane has no normal divided by a zero length.
    Camera& camera = MakeCamera();
    // These stored planes differ from the 0.5 and 200 built into the matrix below, so the results
    // show which source was used.
    camera.SetNear(0.3f);
    camera.SetFar(1000.0f);
    Matrix4x4f standard;
    standard.SetPerspective(60.0f, 1.5f, 0.5f, 200.0f);
    Matrix4x4f lensShift = standard;
    // A term in row 0, column 2 shifts the view sideways, and the side planes are no longer
    // symmetric. The table expects the stored 0.3 and 1000 for such a matrix, even though its
    // depth row still encodes 0.5 and 200.
    lensShift.Get(0, 2) = 0.25f;
    // Axis-aligned matrices whose near or far plane has no normal at all.
    Matrix4x4f noNearNormal;
    // The near plane is row 3 plus row 2: (0, 0, 1, 0) + (0, 0, -1, 1) = (0, 0, 0, 1), which has
    // no normal, so the stored near is expected. The far plane is row 3 minus row 2 = (0, 0, 2,
    // -1); -1 divided by the normal's length 2 gives the expected -0.5.
    noNearNormal.SetZero();
    noNearNormal.Get(0, 0) = noNearNormal.Get(1, 1) = 1.0f;
    noNearNormal.Get(2, 2) = -1.0f;
    noNearNormal.Get(2, 3) = 1.0f;
    noNearNormal.Get(3, 2) = 1.0f;
    Matrix4x4f noFarNormal = noNearNormal;
    // Now row 3 minus row 2 is (0, 0, 0, -0.5), so the far plane is the one without a normal and
    // the stored far is used. Row 3 plus row 2 is (0, 0, 2, 0.5), and -0.5 / 2 gives the near
    // value of -0.25.
    noFarNormal.Get(2, 2) = 1.0f;
    noFarNormal.Get(2, 3) = 0.5f;
    // With no entries neither plane has a normal, so both values fall back to the stored ones.
    Matrix4x4f zero;
    zero.SetZero();
    const struct
    {
        const char* name;
        Matrix4x4f matrix;
        float nearPlane, farPlane;
    } cases[] = {
        {"standard", standard, 0.5f, 200.0f},
        {"lens shift", lensShift, 0.3f, 1000.0f},
        {"no near normal", noNearNormal, 0.3f, -0.5f},
        {"no far normal", noFarNormal, -0.25f, 1000.0f},
        {"zero", zero, 0.3f, 1000.0f},
    };
    for (const auto& c : cases)
    {
        // Setting an explicit matrix leaves the stored near and far alone, which is why several
        // rows can still expect 0.3 and 1000.
        camera.SetProjectionMatrix(c.matrix);
        const float nearPlane = camera.GetProjectionNear();
        const float farPlane = camera.GetProjectionFar();
        EXPECT_TRUE(std::isfinite(nearPlane) && std::isfinite(farPlane)) << c.name;
        EXPECT_NEAR(c.nearPlane, nearPlane, 1e-4f) << c.name;
        EXPECT_NEAR(c.farPlane, farPlane, 1e-2f) << c.name;
    }
    camera.ResetProjectionMatrix();
    // Once the matrix is reset, the near plane comes from the camera's own setting again, and
    // exactly so.
    EXPECT_EQ(0.3f, camera.GetProjectionNear());
    EXPECT_FALSE(camera.IsProjectionMatrixCustom());
}

TEST_F(CameraMatricesTest, ObliqueProjectionsLeaveTheSkyboxProjectionAsItWas)
{
    Camera& camera = MakeCamera();
    Matrix4x4f first;
    first.SetPerspective(50.0f, 2.0f, 1.0f, 100.0f);
    camera.SetProjectionMatrix(first);
    Matrix4x4f oblique = first;
    // An x term in the depth row tilts the near plane, which makes the projection oblique. Nothing
    // else differs from the first matrix.
    oblique.Get(2, 0) = 0.3f;
    camera.SetProjectionMatrix(oblique);
    // Ordinary rendering does use the oblique matrix; it is the skybox query below that must not
    // pick it up.
    EXPECT_EQ(0.3f, camera.GetProjectionMatrix().Get(2, 0));
    // The skybox keeps the first matrix, its depth moved to the asked near plane.
    Matrix4x4f skybox, expected = first;
    camera.GetSkyboxProjectionMatrix(camera.GetNear(), skybox);
    expected.AdjustDepthRange(camera.GetNear(), camera.GetNear(), camera.GetFar());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], skybox[i]) << i;
}

TEST_F(CameraMatricesTest, MovingTheTransformRefreshesTheCachedMatrices)
{
    Camera& camera = MakeCamera();
    const Vector3f p(0, 0, 10);
    // This first query fills the cached matrices, so the later ones can only be right if the cache
    // is refreshed. The point lies straight ahead, hence x = 1920 / 2 = 960.
    const Vector3f before = camera.WorldToScreenPoint(p);
    EXPECT_NEAR(960.0f, before.x, 1e-3f);
    TransformOf(camera).SetPosition(Vector3f(0, 0, 4));
    const Vector3f after = camera.WorldToScreenPoint(p);
    // The camera moved from z = 0 to z = 4, so the point at z = 10 is now 6 units away.
    EXPECT_NEAR(6.0f, after.z, 1e-4f);
    camera.SetFar(5.0f); // the projection is rebuilt on the next query too
    // The projection's depth term times the view's z flip.
    EXPECT_NEAR((5.0f + 0.3f) / (5.0f - 0.3f), camera.GetWorldToClipMatrix().Get(2, 2), 1e-5f);
}

TEST_F(CameraMatricesTest, ViewportRayVectorsReachTheDepthAndStayFiniteWhenACornerFails)
{
    // A corner that did not unproject divided the depth by zero and gave infinite or NaN vectors.
    Camera& camera = MakeCamera();
    // With 90 degrees and an aspect of 1 the half extent equals the depth, since the tangent of 45
    // degrees is 1. At depth 10 the corners are therefore at plus and minus 10.
    camera.SetFov(90.0f);
    camera.SetAspect(1.0f);
    Vector3f rays[4];
    camera.CalculateViewportRayVectors(Rectf(0, 0, 1, 1), 10.0f, kMonoOrStereoscopicEyeMono, rays);
    // The order is bottom left, top left, top right, bottom right, and callers that index the four
    // vectors rely on it.
    const float corners[4][2] = {{-10, -10}, {-10, 10}, {10, 10}, {10, -10}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(corners[i][0], rays[i].x, 1e-3f) << i;
        EXPECT_NEAR(corners[i][1], rays[i].y, 1e-3f) << i;
        // Compared exactly: z has to be the requested depth itself, not a rounded result of the
        // division.
        EXPECT_EQ(10.0f, rays[i].z) << i;
    }

    Matrix4x4f singular;
    // The zero matrix has no inverse, so no corner can be unprojected. Each vector then falls back
    // to straight ahead at the requested depth.
    singular.SetZero();
    camera.SetProjectionMatrix(singular);
    camera.CalculateViewportRayVectors(Rectf(0, 0, 1, 1), 10.0f, kMonoOrStereoscopicEyeMono, rays);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(IsFiniteVector(rays[i])) << i;
        EXPECT_EQ(Vector3f(0, 0, 10.0f), rays[i]) << i;
    }
    // So does a projection under which the corners unproject onto the camera plane.
    Matrix4x4f flat;
    flat.SetIdentity();
    flat.Get(2, 3) = 0.95f; // camera z = clip z - 0.95: zero at the unprojection depth
    camera.SetProjectionMatrix(flat);
    // A smaller rectangle and another depth show that the fallback follows the depth argument:
    // here it is (0, 0, 3).
    camera.CalculateViewportRayVectors(Rectf(0.25f, 0.25f, 0.5f, 0.5f), 3.0f, kMonoOrStereoscopicEyeMono, rays);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Vector3f(0, 0, 3.0f), rays[i]) << i;
}

TEST_F(CameraMatricesTest, ViewportToCameraPointDividesTheDepthByTheFarPlane)
{
    Camera& camera = MakeCamera();
    camera.SetNear(1.0f);
    camera.SetFar(11.0f);
    camera.SetAspect(1.0f);
    camera.SetFov(90.0f);
    // The centre of the viewport lies on the view axis, so x and y are 0 whatever depth is used; z
    // comes back exactly as asked.
    const Vector3f centre = camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 6.0f));
    EXPECT_NEAR(0.0f, centre.x, 1e-5f);
    EXPECT_NEAR(0.0f, centre.y, 1e-5f);
    EXPECT_EQ(6.0f, centre.z);
    // t = (6 - 1) / 11 in clip depth, not (6 - 1) / 10: the unprojected point is that depth's.
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(camera.GetProjectionMatrix().GetPtr(), inverse.GetPtr());
    const float t = 5.0f / 11.0f;
    // Viewport (1, 0.5) maps to clip (1, 0), and t = 5 / 11 maps to a clip depth of 2t - 1 =
    // -1/11.
    const Vector4f n(1.0f, 0.0f, 2.0f * t - 1.0f, 1.0f);
    const float w = Dot(inverse.GetRow(3), n);
    // Unprojecting by hand means row 0 of the inverse times n, divided by w. With these planes the
    // clip depth of -1/11 lies about 1.70 units from the camera, so at 90 degrees the edge x is
    // about 1.70 too, not 6.
    const Vector3f edge = camera.ViewportToCameraPoint(Vector3f(1.0f, 0.5f, 6.0f));
    EXPECT_NEAR(Dot(inverse.GetRow(0), n) / w, edge.x, 1e-5f);
}
