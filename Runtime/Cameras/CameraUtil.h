#pragma once
// Camera geometry shared by the cameras, the render loops, the immediate-mode GUI and the script
// bindings: pixel and full-screen orthographic matrices, rectangle rounding, the projection and
// unprojection kernels, viewport setting, frustum planes and the device's clip-plane values, and
// two scopes that save and restore the device's matrices.
//
// Conventions: OpenGL clip space (x, y, z from -1 to +1, z = -1 on the near plane); camera space
// looks down -z; screen points are pixels from the target's lower-left corner, their z a distance
// in front of the camera in world units.
//
// The kernels, the rounding and the plane extraction are pure and may run on any thread (culling
// and shadow jobs call them); the device functions act on the device given, on its thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"

class GfxDevice;

// Saves the device's world, view and projection matrices; puts back projection, view and world,
// in that order, and refreshes the clip-plane values when it goes.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device);
    ~DeviceViewProjMatricesState();
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// out = orthographic (x, x + width, y, y + height, -1, 100).
void CalcPixelMatrix(const Rectf& rect, Matrix4x4f& out);
// Loads that matrix as the device's projection; with setViewToIdentity the view becomes identity.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity);

// An orthographic projection over the unit square (x and y from 0 to 1) with the given depth
// range, identity view and world: the full target, whatever its size.
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane);
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, GfxDevice& device);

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
bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out);
// Screen point (z: distance in front of the camera) to world point through the clip-to-world
// matrix. False, with (0, 0, 0), when the unprojected w is within 1e-7 of 0 or the unprojected
// point lies within 1e-6 of the camera plane.
bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out);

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

// The six world-space planes of the device's projection times its view matrix, into the device's
// built-in values "tavlo_CameraWorldClipPlanes0" to "tavlo_CameraWorldClipPlanes5".
void SetClippingPlaneShaderProps(GfxDevice& device);
