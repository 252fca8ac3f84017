#pragma once
// The cull volume of a shadowed light: the planes that bound every position from which an object
// can throw a shadow into the visible shadow range of a camera. Built once per light (or cascade)
// on the calling thread, so that the culling jobs test each caster's bounds against at most ten
// planes. Plain math; thread-safe, nothing here logs.
#include "Runtime/Core/Math/Matrix4x4.h"
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

const int kMaxShadowCasterCullPlanes = 10;

// A position is inside when it lies on the positive side of every plane.
struct ShadowCasterCull
{
    Plane planes[kMaxShadowCasterCullPlanes];
    int count = 0;
};

// Six false flags: no frustum plane has been tested already.
extern const bool kShadowCullNoPlaneTested[6];

// frustumPlanes: left, right, bottom, top, near, far of the visible range. clipToWorld turns
// clip-space corners into world points; when not orthographic, edge end points on the near side of
// clip space are pulled along their eye ray by nearSplit, those on the far side by farSplit, so
// that a projection's frustum can be cut to a shorter range. lightVec: the direction the light
// travels for a directional light, else the light's position. A plane whose alreadyTested flag is
// set is neither added nor used for silhouette edges of its own. Stops at ten planes.
void CalculateShadowCasterCull(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld,
                               const Vector3f& eyePos, float nearSplit, float farSplit, int lightType,
                               const Vector3f& lightVec, ShadowCasterCull& out, const bool* alreadyTested);

// The plane through the frustum edge shared by planes a and b (c is the plane whose axis runs along
// the edge) that holds the light, facing the frustum. False when a directional light runs
// (nearly) parallel to the edge.
bool AddShadowCasterCullPlane(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld,
                              const Vector3f& eyePos, float nearSplit, float farSplit, int a, int b, int c,
                              int lightType, const Vector3f& lightVec, Plane& out);

// Whether a projection, seen through its clip-to-world matrix, is an ordinary perspective from the
// eye: every far corner lies on the ray from the eye through its near corner, scaled by
// projectionFar / projectionNear. Oblique or off-centre-eye projections fail; shadow culling then
// uses the camera's implicit projection.
bool IsPerspectiveFromEye(const Matrix4x4f& clipToWorld, const Vector3f& eyePos, float projectionNear,
                          float projectionFar);

class AABB;

// One caster of a light: bit i of visibleCascades set when it is drawn into cascade (or cube
// face) i.
struct ShadowCasterData
{
    const AABB* worldAABB = nullptr;
    int nodeIndex = 0;
    uint32_t visibleCascades = 0;
    size_t partsStart = 0;
    size_t partsEnd = 0;
};

struct ShadowCascadeInfo
{
    bool enabled = false;
    Matrix4x4f lightMatrix;
    Matrix4x4f viewMatrix;
    Matrix4x4f projMatrix;
    Matrix4x4f worldToClip;
    Matrix4x4f shadowMatrix;
    Vector3f outerSphereCenter;
    float outerSphereRadius = 0.0F;
    Vector2f texelSize;
    float minViewDistance = 0.0F;
    float maxViewDistance = 0.0F;
    float nearPlane = 0.0F;
    float farPlane = 0.0F;
};

// What the cascade tagging needs of the camera's shadow view.
struct ShadowCascadeCullView
{
    bool orthographic = false;
    Plane shadowCullPlanes[6];
    Matrix4x4f cullClipToWorld;
    Vector3f eyePos;
    float cameraNear = 0.0F;
    float shadowDistance = 0.0F;
    float projectionNear = 0.0F;
    float projectionFar = 0.0F;
};

// Tags each caster of a directional light with the cascades it can shadow: stable fit drops the
// cascades whose light-space circle the caster misses; with several cascades, those whose own cull
// volume it lies outside. One close-fit cascade keeps every caster and leaves the masks as they are.
// lightMatrix: light space to world (its first two columns are the light's x and y axes).
void CullDirectionalCascades(ShadowCasterData* casters, size_t casterCount, const ShadowCascadeInfo* cascades,
                             int cascadeCount, const Matrix4x4f& lightMatrix, const Vector3f& lightDir,
                             const ShadowCascadeCullView& view, int shadowProjection);
