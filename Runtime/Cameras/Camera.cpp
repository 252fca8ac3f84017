#include "Runtime/Cameras/Camera.h"

#include <algorithm>

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/ScreenManager.h"

TAVLO_IMPLEMENT_CLASS(Camera, "Camera", "", 20, kClassSealed);

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f)
{
    m_ProjectionMatrix.SetIdentity();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
}

void Camera::RemoveFromManager()
{
    GetRenderManager().RemoveCamera(this);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
}

Rectf Camera::GetCameraRect(bool zeroOrigin) const
{
    (void)zeroOrigin; // the screen's origin is the render target's: both forms agree
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const Rectf& n = m_NormalizedViewPortRect;
    const float left = std::clamp(n.x, 0.0f, 1.0f) * width;
    const float bottom = std::clamp(n.y, 0.0f, 1.0f) * height;
    const float right = std::clamp(n.x + n.width, 0.0f, 1.0f) * width;
    const float top = std::clamp(n.y + n.height, 0.0f, 1.0f) * height;
    return Rectf(left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom));
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
}

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
}

void Camera::SetClipPlanes(float nearPlane, float farPlane)
{
    m_NearClip = nearPlane;
    m_FarClip = farPlane;
}

Matrix4x4f Camera::GetProjectionMatrix() const
{
    if (!m_ImplicitProjectionMatrix)
        return m_ProjectionMatrix;
    const Rectf rect = GetCameraRect(true);
    const float aspect = rect.height > 0.0f ? rect.width / rect.height : 1.0f;
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * aspect, m_OrthographicSize * aspect, -m_OrthographicSize,
                            m_OrthographicSize, m_NearClip, m_FarClip);
    else
        projection.SetPerspective(m_FieldOfView, aspect, m_NearClip, m_FarClip);
    return projection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
}

void Camera::Render()
{
    GlobalCallbacks::Get().beginCameraRender.Invoke(this);
}
