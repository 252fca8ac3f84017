#pragma once
// The device and pass-context state a render of its own saves and puts back (a camera rendered on
// a script's request, the ambient probe baker, the environment generation), and the camera
// settings a cubemap render changes for its faces. Main thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct ShaderPassContext;

struct CameraRenderOldState
{
    RectInt viewport{0, 0, 0, 0};
    RectInt scissorRect{0, 0, 0, 0};
    int cameraInstanceID = 0;
    int activeRenderTextureInstanceID = 0;
    bool sRGBWrite = false;
    bool scissorEnabled = false;
    Matrix4x4f worldMatrix;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    // The pass context's "_CameraDepthTexture" and "_CameraDepthNormalsTexture" (empty records when
    // the sheet had none).
    ShaderPropertySheet::TextureProperty depthTexture;
    ShaderPropertySheet::TextureProperty depthNormalsTexture;
    bool hasDepthTexture = false;
    bool hasDepthNormalsTexture = false;
};

struct CameraTemporarySettings
{
    int renderingPath = 0;
    float fieldOfView = 0.0f;
    float aspect = 0.0f;
    bool implicitAspect = false;
    bool implicitFieldOfView = false;
};

void StoreRenderState(CameraRenderOldState& state, const ShaderPassContext& context);
// The saved camera current again (and set up when it still exists), the saved render texture
// active (the back buffer when it is gone), then sRGB, viewport, scissor, matrices and both
// depth texture properties.
void RestoreRenderState(CameraRenderOldState& state, ShaderPassContext& context);
