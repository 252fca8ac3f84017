#pragma once
// The camera's shared enumerations: clear modes, rendering paths, depth texture bits, eye masks,
// camera types, cull and render flags.

// Camera::ClearMode, stored as unsigned.
enum CameraClearMode
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepthOnly = 3,
    kClearNothing = 4
};

// -1 asks for the graphics settings' path of the current tier.
enum RenderingPath
{
    kRenderPathUseProjectSettings = -1,
    kRenderPathVertex = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3,
    kRenderPathCount = 4
};

enum DepthTextureModeBits
{
    kDepthTexDepthBit = 1,
    kDepthTexDepthNormalsBit = 2,
    kDepthTexMotionVectorsBit = 4
};

enum TargetEyeMask
{
    kTargetEyeMaskNone = 0,
    kTargetEyeMaskLeft = 1,
    kTargetEyeMaskRight = 2,
    kTargetEyeMaskBoth = 3
};

// Left 0, right 1; 2 is the mono projection.
enum MonoOrStereoscopicEye
{
    kMonoOrStereoscopicEyeLeft = 0,
    kMonoOrStereoscopicEyeRight = 1,
    kMonoOrStereoscopicEyeMono = 2
};

enum CameraType
{
    kCameraTypeGame = 1,
    kCameraTypeSceneView = 2,
    kCameraTypePreview = 4,
    kCameraTypeVR = 8
};

enum CullFlag
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagStereo = 8
};

// Camera::RenderFlag.
enum CameraRenderFlag
{
    kRenderFlagStandalone = 1,
    kRenderFlagSetRenderTarget = 4,
    kRenderFlagPrepareImageFilters = 8,
    kRenderFlagDontRestoreRenderState = 16,
    kRenderFlagSetRenderTargetFinal = 32,
    kRenderFlagNoScriptCallbacks = 64,
    kRenderFlagDontCopyExistingTarget = 128
};

// The camera events whose command buffers run at fixed points of a camera render.
enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20
};
