// Culling of random boxes for random cameras against a reference worked out in double precision
// from the camera's pose and lens alone: the frustum as depth and side limits in camera space, the
// layer's distance as a further depth limit within the far plane (planar) or a sphere around the
// camera that the box's centre must lie in (spherical).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/RendererScene.h"

namespace
{
// Compares the engine's scene culling with a small independent calculation, over random cameras,
// layers and boxes. Each round sets up one camera, describes the same view in double precision and
// hands 500 boxes to CullScene as dynamic renderers. The indices it reports visible are then
// checked box by box against ReferenceCull. Boxes within rounding of a limit are left out, and
// final counts make sure that enough clear cases of both kinds remain. This renderer only gives
// the scene nodes something to point at.
class ReferenceCullRenderer : public BaseRenderer
{
public:
    ReferenceCullRenderer() : BaseRenderer(kRendererUnknown) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

struct ReferenceVector
{
    double x, y, z;
};

double ReferenceDot(const ReferenceVector& a, const ReferenceVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

enum ReferenceAnswer
{
    kReferenceHidden,
    kReferenceVisible,
    kReferenceTooClose // within rounding of a limit: not compared
};

// The camera's view as the reference sees it.
struct ReferenceCamera
{
    // The three axes are expected to be perpendicular unit vectors, so that dot products with them
    // give camera-space coordinates directly.
    ReferenceVector position, right, up, forward;
    double nearPlane, farPlane, tanHalfFov, aspect;
    uint32_t mask;
    bool spherical;
    // One entry per layer, where 0 means that the layer has no distance of its own.
    float layerDistances[32];
};

// A box is hidden only if all its corners fail the same limit. One that lies past a corner of the
// frustum without being wholly beyond any single limit counts as visible, and the engine is held
// to the same rule.
ReferenceAnswer ReferenceCull(const ReferenceCamera& camera, const AABB& box, uint32_t layer)
{
    if ((camera.mask & (1u << layer)) == 0)
        return kReferenceHidden;
    const double kMargin = 1e-3;
    // Camera-space corners: depth along the view, x to the right, y up.
    std::vector<ReferenceVector> corners;
    for (int i = 0; i < 8; ++i)
    {
        // The bits of the index pick the sign on each axis: corner 5 is +x, -y, +z.
        const ReferenceVector p = {box.m_Center.x + ((i & 1) ? box.m_Extent.x : -box.m_Extent.x) - camera.position.x,
                                   box.m_Center.y + ((i & 2) ? box.m_Extent.y : -box.m_Extent.y) - camera.position.y,
                                   box.m_Center.z + ((i & 4) ? box.m_Extent.z : -box.m_Extent.z) - camera.position.z};
        corners.push_back({ReferenceDot(p, camera.right), ReferenceDot(p, camera.up), ReferenceDot(p, camera.forward)});
    }
    double farLimit = camera.farPlane;
    const double layerDistance = camera.layerDistances[layer];
    // A planar layer distance can only shorten the view. With a far plane at 100, a distance of 50
    // gives 50 and one of 250 leaves 100.
    if (!camera.spherical && layerDistance != 0.0)
        farLimit = std::min(farLimit, layerDistance);
    // Half width and half height of the view per unit of depth: a 90 degree field of view with an
    // aspect of 2 gives tx = 2 and ty = 1.
    const double tx = camera.tanHalfFov * camera.aspect, ty = camera.tanHalfFov;
    // Each limit as a signed distance that is positive inside; a box is out when every corner of
    // it is outside one limit.
    const auto limits = [&](const ReferenceVector& c, int limit)
    {
        switch (limit)
        {
        case 0:
            return c.z - camera.nearPlane;
        case 1:
            return farLimit - c.z;
        case 2:
            // Dividing by the root turns the slope difference into a perpendicular distance, so
            // one margin suits every limit. With tx = 1, depth 10 and x = 4 it is 6 / 1.414, about
            // 4.24.
            return (c.z * tx - c.x) / std::sqrt(1 + tx * tx);
        case 3:
            return (c.z * tx + c.x) / std::sqrt(1 + tx * tx);
        case 4:
            return (c.z * ty - c.y) / std::sqrt(1 + ty * ty);
        default:
            return (c.z * ty + c.y) / std::sqrt(1 + ty * ty);
        }
    };
    bool close = false;
    for (int limit = 0; limit < 6; ++limit)
    {
        // The largest value belongs to the corner furthest inside; if even that is negative, the
        // whole box is beyond this limit.
        double best = -1e30;
        for (const ReferenceVector& c : corners)
            best = std::max(best, limits(c, limit));
        // The margin grows with the far limit, since float error grows with the coordinates: at
        // 200 it is 0.2.
        const double scale = std::max(1.0, std::fabs(farLimit));
        // A close call does not end the loop, because a later limit may still hide the box
        // clearly.
        if (std::fabs(best) < kMargin * scale)
            close = true;
        else if (best < 0)
            return kReferenceHidden;
    }
    // The sphere looks at the centre alone. With a layer distance of 50, a box centred 60 away is
    // hidden however large it is.
    if (camera.spherical && layerDistance > 0.0)
    {
        const ReferenceVector d = {box.m_Center.x - camera.position.x, box.m_Center.y - camera.position.y,
                                   box.m_Center.z - camera.position.z};
        const double beyond = std::sqrt(ReferenceDot(d, d)) - layerDistance;
        if (std::fabs(beyond) < kMargin * std::max(1.0, layerDistance))
            close = true;
        else if (beyond > 0)
            return kReferenceHidden;
    }
    return close ? kReferenceTooClose : kReferenceVisible;
}

// Adds nothing to the camera fixture except a suite name.
class CullingReferenceTest : public CameraFixture
{
};

TEST_F(CullingReferenceTest, RandomBoxesAndCamerasGiveTheReferencesVisibleSet)
{
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    const auto between = [&](float low, float high) { return low + (high - low) * unit(random); };
    // One camera serves all rounds, so each round has to set every parameter the comparison
    // depends on.
    Camera& camera = MakeCamera();
    Transform& transform = *camera.GetGameObject().QueryComponentTransform();
    ReferenceCullRenderer renderer;
    int compared = 0, visible = 0;
    for (int round = 0; round < 40; ++round)
    {
        ReferenceCamera reference;
        const Vector3f position(between(-50, 50), between(-50, 50), between(-50, 50));
        const Vector3f euler(between(-80, 80), between(-180, 180), between(-30, 30));
        transform.SetPosition(position);
        transform.SetRotation(EulerToQuaternion(euler * (3.14159265F / 180.0F)));
        const float fov = between(20, 100);
        camera.SetFov(fov);
        camera.SetNear(between(0.05F, 2));
        camera.SetFar(between(20, 300));
        // Every fourth round enables all layers; the others use random bits, so about half of
        // their layers are masked out.
        reference.mask = round % 4 == 0 ? 0xFFFFFFFFu : uint32_t(random());
        camera.SetCullingMask(reference.mask);
        // Odd rounds cull layers by sphere and even rounds by depth.
        reference.spherical = round % 2 == 1;
        camera.SetLayerCullSpherical(reference.spherical);
        for (float& d : reference.layerDistances)
            d = unit(random) < 0.4F ? 0.0F : between(5, 200);
        camera.SetLayerCullDistances(reference.layerDistances);

        const auto vector = [](const Vector3f& v) { return ReferenceVector{v.x, v.y, v.z}; };
        reference.position = vector(position);
        // The axes are read back from the transform, so the reference does not depend on the order
        // in which the Euler angles are applied.
        reference.right = vector(transform.TransformDirection(Vector3f(1, 0, 0)));
        reference.up = vector(transform.TransformDirection(Vector3f(0, 1, 0)));
        reference.forward = vector(transform.TransformDirection(Vector3f(0, 0, 1)));
        reference.nearPlane = camera.GetNear();
        reference.farPlane = camera.GetFar();
        // Degrees times pi / 360 is half the angle in radians: 90 degrees gives pi / 4 and a
        // tangent of 1.
        reference.tanHalfFov = std::tan(double(fov) * 3.14159265358979 / 360.0);
        reference.aspect = camera.GetAspect();

        std::vector<AABB> boxes;
        std::vector<SceneNode> nodes;
        for (int i = 0; i < 500; ++i)
        {
            // Boxes around the camera's view, most of them within reach of its far plane.
            const float reach = between(0, 250);
            // The direction is not normalized, so reach is the depth along the view. At reach 100
            // a sideways value of 1.2 puts the centre 120 to the side, which is outside many of
            // the lenses.
            const Vector3f f = transform.TransformDirection(Vector3f(between(-1.2F, 1.2F), between(-1.2F, 1.2F), 1));
            boxes.emplace_back(position + f * reach, Vector3f(between(0.1F, 8), between(0.1F, 8), between(0.1F, 8)));
            SceneNode node;
            node.renderer = &renderer;
            node.layer = uint32_t(random() % 32);
            nodes.push_back(node);
        }
        CullResults results;
        // Has to follow all the camera settings above, as CullScene works from the parameters
        // stored here.
        camera.CalculateCullingParameters(results.sceneCullParameters);
        RendererCullGroup& group = results.rendererCullData.groups[kDynamicSceneRenderers];
        // The group only points into the two vectors, so they must not grow or go away before
        // CullScene has run.
        group.boundingBoxes = boxes.data();
        group.sceneNodes = nodes.data();
        group.count = boxes.size();
        CullScene(results.sceneCullParameters, results);
        // The output is a list of box indices; a flag per box allows a direct comparison below.
        std::vector<bool> found(boxes.size(), false);
        for (int index : results.cullingOutput.visible[kDynamicSceneRenderers])
            found[size_t(index)] = true;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const ReferenceAnswer answer = ReferenceCull(reference, boxes[i], nodes[i].layer);
            if (answer == kReferenceTooClose)
                continue;
            ++compared;
            visible += answer == kReferenceVisible;
            // Stops at the first mismatch and prints the round, layer and distance needed to work
            // it out by hand.
            ASSERT_EQ(answer == kReferenceVisible, found[i])
                << "round " << round << " box " << i << " layer " << nodes[i].layer << " spherical "
                << reference.spherical << " distance " << reference.layerDistances[nodes[i].layer];
        }
    }
    // The draw covers both answers plentifully.
    EXPECT_GT(compared, 15000);
    // Of 20000 boxes in all, fewer than 5000 may be dropped as too close. The two lower bounds
    // keep the test from passing with nearly everything hidden or nearly everything visible.
    EXPECT_GT(visible, 1000);
    EXPECT_GT(compared - visible, 1000);
}
} // namespace
