#include "Runtime/Cameras/CameraUtil.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
const float kUnProjectDistanceEpsilon = 1e-6f;
// Unprojecting near the far plane keeps the direction precise for distant points.
const float kUnProjectClipDepth = 0.95f;

Plane NormalizedPlane(const Vector4f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float inverse = 1.0f / length;
    return Plane(v.x * inverse, v.y * inverse, v.z * inverse, v.w * inverse);
}

Vector4f AddRows(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

Vector4f SubtractRows(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

int ClipPlanesParam()
{
    int index = -1;
    IsVectorBuiltinParam("tavlo_CameraWorldClipPlanes0", &index);
    return index;
}
} // namespace

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    SetClippingPlaneShaderProps(m_Device);
}

DeviceViewProjMatricesState::DeviceViewProjMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetClippingPlaneShaderProps(m_Device);
}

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

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, GfxDevice& device)
{
    LoadFullScreenOrthoMatrix(device, nearPlane, farPlane);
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
    if (std::fabs(distance) < kUnProjectDistanceEpsilon)
    {
        out = Vector3f::zero;
        return false;
    }
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                              clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
        out = q - forward * (distance - p.z);
    else
        out = position + d * (p.z / distance);
    return true;
}

void ExtractProjectionPlanes(const Matrix4x4f& clip, Plane* planes)
{
    const Vector4f row0 = clip.GetRow(0), row1 = clip.GetRow(1), row2 = clip.GetRow(2), row3 = clip.GetRow(3);
    planes[kPlaneFrustumLeft] = NormalizedPlane(AddRows(row3, row0));
    planes[kPlaneFrustumRight] = NormalizedPlane(SubtractRows(row3, row0));
    planes[kPlaneFrustumBottom] = NormalizedPlane(AddRows(row3, row1));
    planes[kPlaneFrustumTop] = NormalizedPlane(SubtractRows(row3, row1));
    planes[kPlaneFrustumNear] = NormalizedPlane(AddRows(row3, row2));
    planes[kPlaneFrustumFar] = NormalizedPlane(SubtractRows(row3, row2));
}

void ExtractProjectionNearPlane(const Matrix4x4f& clip, Plane* outPlane)
{
    *outPlane = NormalizedPlane(AddRows(clip.GetRow(3), clip.GetRow(2)));
}

void SetClippingPlaneShaderProps(GfxDevice& device)
{
    // Looked up each time: the name tables are built at start-up, possibly after a first call.
    const int firstPlane = ClipPlanesParam();
    if (firstPlane < 0)
        return;
    const Matrix4x4f clip = device.GetDeviceProjectionMatrix() * device.GetViewMatrix();
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(clip, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        values.SetVectorParam(firstPlane + i,
                              Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}
