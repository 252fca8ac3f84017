/*
 * Computes the view and projection matrices for point and spot shadow maps, sharing one near plane
 * rule.
 */
#include "Runtime/Cameras/ShadowMapMatrices.h"

#include <algorithm>
#include <cmath>

const Vector3f kCubemapOrthoBases[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

float CalculateShadowNearPlane(float range, float shadowNear)
{
    // Range 5 gives 0.05 and range 50 gives 0.1; a shadowNear of 0.2 wins over both.
    return std::max(std::min(0.01F * range, 0.1F), shadowNear);
}

void CalculatePointShadowFaces(const Vector3f& lightPos, float range, float shadowNear, PointShadowFaces& faces)
{
    const float nearPlane = CalculateShadowNearPlane(range, shadowNear);
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f* basis = kCubemapOrthoBases[f];
        Matrix4x4f rotation;
        rotation.SetBasisTransposed(basis[0], basis[1], basis[2]);
        Matrix4x4f translation;
        translation.SetTranslate(-lightPos);
        // The translation applies first, moving the light to the origin before the face's axes are
        // taken.
        faces.view[f] = rotation * translation;
        faces.direction[f] = -basis[2];
        faces.projection[f].SetPerspective(90.0F, 1.0F, nearPlane, 1.01F * range);
    }
}

void CalculateSpotShadowMatrices(const Matrix4x4f& worldToLocal, float spotAngle, float range, float shadowNear,
                                 bool reversedZ, SpotShadowMatrices& out)
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    // The light looks along its positive z while the projection looks along negative z, hence the
    // flip.
    out.view = flip * worldToLocal;
    const float halfAngle = spotAngle * 0.5F * 3.14159265358979F / 180.0F;
    out.projection.SetPerspectiveCotan(1.0F / std::tan(halfAngle), CalculateShadowNearPlane(range, shadowNear), range);
    Matrix4x4f projection = out.projection;
    // Negates a copy, so out.projection keeps its ordinary depth row and worldToShadow alone
    // carries the reversal.
    if (reversedZ)
        for (int c = 0; c < 4; ++c)
            projection.Get(2, c) = -projection.Get(2, c);
    Matrix4x4f bias;
    bias.SetIdentity();
    for (int r = 0; r < 3; ++r)
    {
        // Maps -1 ... 1 to 0 ... 1 on each axis: -1 gives 0 and 0.5 gives 0.75.
        bias.Get(r, r) = 0.5F;
        bias.Get(r, 3) = 0.5F;
    }
    out.worldToShadow = bias * projection * out.view;
}
