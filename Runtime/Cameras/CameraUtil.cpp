/*
 * Puts pixel-space projections and viewports on a device and turns screen points back into world
 * points. The set-up functions keep no state of their own: what they load stays on the device
 * until something replaces it, so callers that need the old matrices must save them first.
 * CameraUnProject touches no device; it unprojects the pixel at one fixed clip depth and then
 * moves the result to the depth asked for.
 */
#include "Runtime/Cameras/CameraUtil.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
const float kUnProjectDistanceEpsilon = 1e-6f;
// Unprojecting near the far plane keeps the direction precise for distant points.
const float kUnProjectClipDepth = 0.95f;

} // namespace

void CalcPixelMatrix(const Rectf& rect, Matrix4x4f& out)
{
    out.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity)
{
    Matrix4x4f projection;
    CalcPixelMatrix(rect, projection);
    device.SetProjectionMatrix(projection);
    if (setViewToIdentity)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, TransformType type)
{
    device.SetWorldMatrixAndType(matrix, type);
}

void SetupPixelCorrectCoordinates(GfxDevice& device)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    device.SetViewport(RectInt(0, 0, int(width + 0.5f), int(height + 0.5f)));
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, width, 0.0f, height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

void SetGLViewport(GfxDevice& device, const Rectf& rect)
{
    device.SetViewport(RectfToRectInt(rect));
}

bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out)
{
    // Maps pixels to the range -1 to 1: x = 600 in a viewport starting at 0 and 800 wide gives 2 *
    // 600 / 800 - 1 = 0.5.
    const Vector4f clip(2.0f * (p.x - float(viewport.x)) / float(viewport.width) - 1.0f,
                        2.0f * (p.y - float(viewport.y)) / float(viewport.height) - 1.0f, kUnProjectClipDepth, 1.0f);
    const float w = Dot(clipToWorld.GetRow(3), clip);
    if (std::fabs(w) <= kCameraProjectEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    const float inverseW = 1.0f / w;
    const Vector3f q(Dot(clipToWorld.GetRow(0), clip) * inverseW, Dot(clipToWorld.GetRow(1), clip) * inverseW,
                     Dot(clipToWorld.GetRow(2), clip) * inverseW);
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const Vector3f d = q - position;
    const float distance = Dot(d, forward);
    // The perspective case divides by this distance, so a point level with the camera is refused.
    if (std::fabs(distance) < kUnProjectDistanceEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    // A bottom row of exactly (0, 0, 0, 1) leaves w at 1 for every point, which means there is no
    // perspective.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                              clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // Parallel rays slide along forward, perspective rays scale from the camera. With q at
    // distance 95 and p.z = 10, the first steps back by 85 and the second takes 10 / 95 of d; both
    // end 10 in front of the camera.
    if (orthographic)
        out = q - forward * (distance - p.z);
    else
        out = position + d * (p.z / distance);
    return true;
}
