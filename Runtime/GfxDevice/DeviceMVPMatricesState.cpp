/*
 * Copies device matrices when a scope opens, writes them back when it closes, then derives the
 * clip planes again from what was restored. The full-screen set-up overwrites world, view and
 * projection without saving them, so a caller that needs the old ones opens a scope first.
 */
#include "Runtime/GfxDevice/DeviceMVPMatricesState.h"

#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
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
    // Comes last because it reads projection and view back from the device; run earlier, it would
    // compute planes from the matrices being replaced.
    SetClippingPlaneShaderProps(m_Device);
}

DeviceViewProjMatricesState::DeviceViewProjMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// World stays as it is: after LoadFullScreenOrthoMatrix inside this scope, it is not put back from
// identity.
DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetClippingPlaneShaderProps(m_Device);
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

void SetClippingPlaneShaderProps(GfxDevice& device)
{
    // Looked up each time: the name tables are built at start-up, possibly after a first call.
    const int firstPlane = ClipPlanesParam();
    if (firstPlane < 0)
        return;
    // Projection times view, without world, takes world-space points to clip space, so the planes
    // extracted from it are in world space.
    const Matrix4x4f clip = device.GetDeviceProjectionMatrix() * device.GetViewMatrix();
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(clip, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Only the first name is looked up, so the six names must keep consecutive numbers in the
    // table: with firstPlane 40, the last plane goes to 45.
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        values.SetVectorParam(firstPlane + i,
                              Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}
