#pragma once
// Cameras, as far as the player's frame and its screenshots need them: a normalized viewport on
// the screen, a projection (computed from the field of view or orthographic size, or a custom
// matrix a caller set), an optional target texture, and a place in the render manager's lists
// while enabled. Rendering a camera announces it through the beginCameraRender callbacks; no
// scene is drawn yet. Main thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/Behaviour.h"

class RenderTexture;

class Camera : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Camera, Behaviour)
public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override { ThreadedCleanup(); }

    void AddToManager() override;
    void RemoveFromManager() override;

    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    // The viewport in pixels of the screen (the screen manager's size; 0 x 0 without one), clipped
    // to the screen; with zeroOrigin the rectangle is the one the camera renders into.
    Rectf GetCameraRect(bool zeroOrigin) const;

    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    void SetFieldOfView(float degrees);
    void SetOrthographicSize(float size);
    void SetClipPlanes(float nearPlane, float farPlane);

    // The custom matrix while one is set, else the one the settings and the viewport's aspect give.
    Matrix4x4f GetProjectionMatrix() const;
    // Makes the matrix custom: it stays until ResetProjectionMatrix.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionMatrixCustom() const { return m_ImplicitProjectionMatrix == false; }

    // Not owned; cameras without one draw to the screen.
    RenderTexture* GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(RenderTexture* texture) { m_TargetTexture = texture; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display) { m_TargetDisplay = display; }

    // Renders the camera's view (announces it to beginCameraRender).
    void Render();

protected:
    void ThreadedCleanup() {}

private:
    Rectf m_NormalizedViewPortRect;
    Matrix4x4f m_ProjectionMatrix;
    bool m_ImplicitProjectionMatrix = true;
    bool m_Orthographic = false;
    float m_FieldOfView = 60.0f;
    float m_OrthographicSize = 5.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    RenderTexture* m_TargetTexture = nullptr;
    int m_TargetDisplay = 0;
};
