#pragma once
// The view and projection matrices a light's shadow map is drawn with, and the matrix that maps
// world points into the map. Plain functions; thread-safe.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

// The three basis vectors of each cube face (+X, -X, +Y, -Y, +Z, -Z); a face looks along -b2.
extern const Vector3f kCubemapOrthoBases[6][3];

// The near plane of a local light's shadow camera: 1 % of its range, at most 0.1, and never below
// the light's own shadow near plane.
float CalculateShadowNearPlane(float range, float shadowNear);

struct PointShadowFaces
{
    Matrix4x4f view[6];
    Matrix4x4f projection[6];
    Vector3f direction[6];
};
// 90-degree faces around the light, out to 1.01 times its range.
void CalculatePointShadowFaces(const Vector3f& lightPos, float range, float shadowNear, PointShadowFaces& faces);

struct SpotShadowMatrices
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f worldToShadow;
};
// The spot's cone out to its range, seen down its forward axis; worldToShadow maps into 0 ... 1
// texture space (depth too), with the projection's depth row negated for reversed-Z devices.
void CalculateSpotShadowMatrices(const Matrix4x4f& worldToLocal, float spotAngle, float range, float shadowNear,
                                 bool reversedZ, SpotShadowMatrices& out);
