#pragma once
// Camera geometry shared by the cameras, the render loops, the immediate-mode GUI and the script
// bindings: pixel matrices, rectangle rounding, the projection and unprojection kernels and viewport
// setting; with them the frustum planes (Core) and the device's matrix scopes, full-screen
// orthographic set-up and clip-plane values (GfxDevice), which the device needs without a camera.
//
// Conventions: OpenGL clip space (x, y, z from -1 to +1, z = -1 on the near plane); camera space
// looks down -z; screen points are pixels from the target's lower-left corner, their z a distance
// in front of the camera in world units.
//
// The kernels and the rounding are pure and may run on any thread (culling and shadow jobs call
// them); the device functions act on the device given, on its thread.
#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"

class GfxDevice;

// Clip w within this of 0 cannot be projected (CameraProject) or unprojected (CameraUnProject).
constexpr float kCameraProjectEpsilon = 1e-7f;

// out = orthographic (x, x + width, y, y + height, -1, 100).
void CalcPixelMatrix(const Rectf& rect, Matrix4x4f& out);
// Loads that matrix as the device's projection; with setViewToIdentity the view becomes identity.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity);

// The object's matrix for a draw: the world matrix with its transform type (odd negative scale
// turns back-face culling around).
void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, TransformType type);

// Viewport (0, 0, W, H) of the screen manager's size (rounded half up), an orthographic projection
// with x from 0 to W and y from 0 at the bottom to H at the top (near -1, far 100), identity view.
void SetupPixelCorrectCoordinates(GfxDevice& device);

// RectfToRectInt (Rect.h) rounds the near edges down from half a pixel and truncates the far
// edges; this sets the device viewport to the rectangle rounded so.
void SetGLViewport(GfxDevice& device, const Rectf& rect);
inline Rectf RectIntToRectf(const RectInt& r)
{
    return Rectf(float(r.x), float(r.y), float(r.width), float(r.height));
}

// World point to screen point: cameraToWorld gives the camera's position (column 3) and its back
// direction (column 2). False, with (0, 0, 0), when the clip w is within 1e-7 of 0; a point behind
// the camera still projects, with a negative z.
// Inline: it runs once per point in tight loops (culling, gizmos, scripts' batches), where a call
// costs as much as the arithmetic. The vector form sums the columns in the order of a row's dot
// product, lane by lane, so both forms give the same bits.
inline bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                          const RectInt& viewport, Vector3f& out)
{
#if defined(__SSE2__)
    const float* m = worldToClip.GetPtr();
    const __m128 clip = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(p.x)),
                                                         _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(p.y))),
                                              _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(p.z))),
                                   _mm_mul_ps(_mm_loadu_ps(m + 12), _mm_set1_ps(1.0f)));
    const float w = _mm_cvtss_f32(_mm_shuffle_ps(clip, clip, _MM_SHUFFLE(3, 3, 3, 3)));
    if (std::fabs(w) <= kCameraProjectEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    const __m128 size = _mm_setr_ps(float(viewport.width), float(viewport.height), 0.0f, 0.0f);
    const __m128 origin = _mm_setr_ps(float(viewport.x), float(viewport.y), 0.0f, 0.0f);
    const __m128 ndc = _mm_add_ps(_mm_mul_ps(clip, _mm_set1_ps(1.0f / w)), _mm_set1_ps(1.0f));
    const __m128 screen = _mm_add_ps(origin, _mm_mul_ps(_mm_mul_ps(size, ndc), _mm_set1_ps(0.5f)));
    out.x = _mm_cvtss_f32(screen);
    out.y = _mm_cvtss_f32(_mm_shuffle_ps(screen, screen, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    const Vector4f point(p.x, p.y, p.z, 1.0f);
    const float w = Dot(worldToClip.GetRow(3), point);
    if (std::fabs(w) <= kCameraProjectEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    const float cx = Dot(worldToClip.GetRow(0), point);
    const float cy = Dot(worldToClip.GetRow(1), point);
    const float inverseW = 1.0f / w;
    out.x = float(viewport.x) + float(viewport.width) * (cx * inverseW + 1.0f) * 0.5f;
    out.y = float(viewport.y) + float(viewport.height) * (cy * inverseW + 1.0f) * 0.5f;
#endif
    const Vector3f back = cameraToWorld.GetAxisZ();
    out.z = -Dot(p - cameraToWorld.GetPosition(), back);
    return true;
}

// Screen point (z: distance in front of the camera) to world point through the clip-to-world
// matrix. False, with (0, 0, 0), when the unprojected w is within 1e-7 of 0 or the unprojected
// point lies within 1e-6 of the camera plane.
bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out);
