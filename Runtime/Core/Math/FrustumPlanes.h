#pragma once
// The planes of a clip matrix (world or camera space to OpenGL clip space), for culling and for the
// device's clip-plane values. Pure; may run on any thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"

// Six planes of a clip matrix, each normalised, the inside on the positive side.
enum FrustumPlanes
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumNum
};
void ExtractProjectionPlanes(const Matrix4x4f& clip, Plane* planes);
void ExtractProjectionNearPlane(const Matrix4x4f& clip, Plane* outPlane);
