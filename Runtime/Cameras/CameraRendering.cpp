// What one camera render sets up on the device: validity, the transform snapshot and the camera's
// built-in shader values.
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GlobalShaderState.h"

namespace
{
void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        values.SetVectorParam(index, value);
}

void SetBuiltinMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsMatrixBuiltinParam(name, &index))
        values.SetMatrixParam(index, value);
}
} // namespace

void Camera::SetDepthTextureMode(int mode)
{
    if ((mode & 4) != 0 && (mode & 1) == 0)
    {
        WarningStringObject("Motion vectors require depth texture. Adding this flag to depthTexureMode",
                            GetInstanceID());
        mode |= 1;
    }
    m_State.m_DepthTextureMode = mode;
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_State.m_NormalizedViewPortRect;
    // Written as the conditions for validity, so that any NaN makes the camera invalid.
    const bool sized = r.width > 1e-5F && r.height > 1e-5F;
    const bool onTarget = r.x < 1.0F && r.x + r.width > 0.0F && r.y < 1.0F && r.y + r.height > 0.0F;
    const bool depth = m_State.m_NearClip < m_State.m_FarClip && (m_State.m_Orthographic || m_State.m_NearClip > 0.0F);
    const float size = m_State.m_Orthographic ? m_State.m_OrthographicSize : m_State.m_FieldOfView;
    return sized && onTarget && depth && std::fabs(size) >= 1e-6F;
}

CameraRenderingParams Camera::ExtractCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCameraMatrix = GetWorldToCameraMatrix();
    params.projectionMatrix = GetProjectionMatrix();
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_Full(params.worldToCameraMatrix.GetPtr(), cameraToWorld.GetPtr());
    params.worldCameraPosition = cameraToWorld.GetPosition();
    return params;
}

void Camera::SetCameraShaderProps(ShaderPassContext&, const CameraRenderingParams& params)
{
    UpdateGlobalShaderProperties(-1.0F);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector3f& position = params.worldCameraPosition;
    SetBuiltinVector(values, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0F));
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0F, 1.0F, -1.0F));
    const Matrix4x4f worldToCamera = flip * params.worldToCameraMatrix;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_General3D(worldToCamera.GetPtr(), cameraToWorld.GetPtr());
    SetBuiltinMatrix(values, "tavlo_WorldToCamera", worldToCamera);
    SetBuiltinMatrix(values, "tavlo_CameraToWorld", cameraToWorld);
    SetClippingPlaneShaderProps(device);

    // The explicit-projection forms fall back to the clip planes where a script's matrix leaves
    // a plane without a normal, so these never divide by a zero length.
    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    const float invNear = n == 0.0F ? 1.0F : 1.0F / n;
    const float invFar = f == 0.0F ? 1.0F : 1.0F / f;
    const float r = invNear * f;
    SetBuiltinVector(values, "_ProjectionParams",
                     Vector4f(device.GetInvertProjectionMatrix() ? -1.0F : 1.0F, n, f, invFar));
    const Rectf rect = GetCameraRect(true);
    SetBuiltinVector(values, "_ScreenParams",
                     Vector4f(rect.width, rect.height, 1.0F + 1.0F / rect.width, 1.0F + 1.0F / rect.height));
    const double oneMinusR = 1.0 - double(r);
    Vector4f z(float(oneMinusR), r, float(double(invFar) * oneMinusR), invFar * r);
    if (GetGraphicsCaps().usesReverseZ)
        z = Vector4f(-z.x, z.x + z.y, -z.z, z.z + z.w);
    SetBuiltinVector(values, "_ZBufferParams", z);
    const Matrix4x4f& p = params.projectionMatrix;
    const bool orthographicProjection =
        p.Get(3, 0) == 0.0F && p.Get(3, 1) == 0.0F && p.Get(3, 2) == 0.0F && p.Get(3, 3) == 1.0F;
    const float size = m_State.m_OrthographicSize;
    SetBuiltinVector(values, "tavlo_OrthoParams",
                     Vector4f(size * GetAspect(), size, 0.0F, orthographicProjection ? 1.0F : 0.0F));
    Matrix4x4f inverseProjection;
    InvertMatrix4x4_Full(p.GetPtr(), inverseProjection.GetPtr());
    SetBuiltinMatrix(values, "tavlo_CameraProjection", p);
    SetBuiltinMatrix(values, "tavlo_CameraInvProjection", inverseProjection);
}
