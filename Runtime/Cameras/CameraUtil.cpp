#include "Runtime/Cameras/CameraUtil.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/ScreenManager.h"

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetWorldMatrix(m_World);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetProjectionMatrix(m_Projection);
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

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& matrix, TransformType type)
{
    device.SetWorldMatrixAndType(matrix, type);
}

void SetupPixelCorrectCoordinates(GfxDevice& device)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;
    device.SetViewport(RectInt(0, 0, width, height));
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, float(width), 0.0f, float(height), -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}
