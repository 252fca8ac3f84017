#pragma once
// What the running graphics device can do: one process-wide record that the backend fills while
// it starts and the rest of the engine reads. Main thread (and the render thread while the device
// starts); no lock.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

enum
{
    kTexFormatCount = 62,
    kRTFormatCount = 23,
    kBackendTableSize = 49
};

struct GraphicsCaps
{
    GraphicsCaps();

    core::string rendererString;
    core::string vendorString;
    core::string fixedVersionString;
    core::string deviceVersionString; // what scripts see as the device version
    core::string driverVersionString;
    core::string driverLibraryString;
    int vendorID = 0;
    int rendererID = 0;
    int shaderCaps = 20;
    int activeTier = 2;
    uint32_t requiredShaderChannels = 4;
    float videoMemoryMB = 16.0f;
    bool usesOpenGLTextureCoords = false;
    bool usesReverseZ = false;
    int maxVSyncInterval = 0;
    int maxAnisoLevel = 1;
    int maxTexImageUnits = 4;
    int maxTexUnits = 8;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;
    int maxTextureArraySlices = 1;
    int maxMRTs = 1;
    int maxRandomWriteTargets = 0;
    bool hasAnisoFilter = false;
    bool hasMultiSample = false;
    bool hasRenderToTexture3D = false;
    bool hasRenderToCubemap = true;
    bool hasIndependentBlending = false;
    bool has3DTexture = false;
    bool has2DArrayTexture = false;
    bool hasCubeArrayTexture = false;
    bool hasRenderTargetArrayIndexFromAnyShader = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool hasImageEffects = false;
    int npot = 0;
    int npotRT = 0;
    // With restricted NPOT support (level 1): compressed textures still need power-of-two sides.
    bool compressedTexturesNeedPOT = false;
    bool supportsTextureFormat[kTexFormatCount] = {};
    bool supportsRenderTextureFormat[kRTFormatCount] = {};
    bool hasRenderTargetStencil = false;
    bool hasStencilInDepthTexture = false;   // the depth texture of a target carries its stencil
    bool needsReRenderedDepthBias = false;   // depth drawn again over existing depth needs a bias
    bool disableDefaultDistanceSort = false; // opaque objects are not sorted front to back by default
    bool hasDeferredLighting = false;
    bool hasDeferredShading = false;
    bool hasSRGBReadWrite = false; // linear rendering supported

    bool isAboveGLES20 = false;             // not at the OpenGL ES 2.0 level
    bool isDesktopGLLevel = false;          // OpenGL core 3.2 to 4.5
    bool hasMipMaxLevel = false;            // a texture's highest mip level can be limited
    bool hasStereoscopic3D = false;         // left and right back buffers
    bool hasMultiSampleAutoResolve = false; // rendering into a texture resolves implicitly
    // Blend equations beyond add: every device driven here blends alpha separately and subtracts.
    bool hasSeparateAlphaBlend = true;
    bool hasBlendSub = true;
    bool hasBlendLogicOps = false;
    bool hasBlendMinMax = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false; // without render-target barriers
    bool hasTimerQuery = false;
    bool hasMixedBitDepthRenderTargets = false; // render targets of different bit depths at once
    // Per render-texture format: whether it can be a random-write target.
    bool supportsRandomWriteFormat[kRTFormatCount];
    // A table the backend keeps for itself; -1 in every entry it does not set.
    int32_t backendTable[kBackendTableSize];
    bool hasHalfFloatLinearFilter = true;
    bool hasFloatLinearFilter = true;
    bool isDesktopClass = true;
    bool isGLES = false;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    // Without it a clear of a viewport smaller than its target draws a quad.
    bool hasNonFullscreenClear = true;
    bool hasRenderTo3DAndArray = false;
    bool hasShadows = true;
    bool hasRawShadowDepthSampling = true;
    // Point-light shadow maps encode depth into 8-bit colour (no float render formats are used).
    bool needsEncodedPointShadowMaps = false;
    // The device draws hard shadows only (no soft-shadow filtering).
    bool hasHardShadowsOnly = false;
    // Shadow maps sampled with comparison get bilinear filtering whatever the light and settings.
    bool wantsFilteredShadowMaps = false;
    bool isTiledGPU = false;
    bool isPowerVRGpu = false;
    bool hasGPUSkinning = false;
    bool hasHalfFloatVertexData = false;
    bool hasByteVertexData = true;           // 8-bit vertex components are read
    bool needsToSwizzleVertexColors = false; // vertex colours go to the device in its own byte order
    bool hasNativeQuads = false;             // quads are drawn without being turned into triangles
    int sparseTextures = 0;
    uint32_t copyTextureSupport = 0; // bit set of the CopyTexture forms that work
    bool isGLES20 = false;
    // A driver workaround: every clear draws a quad instead.
    bool clearByDrawingQuad = false;
    // Drivers that lose a target's old contents badly: a target is cleared before it is drawn into.
    bool clearTargetBeforeDraw = false;

    // What render textures test before they make their surfaces. Sample-count masks: bit n set
    // when n samples are allowed (linear and sRGB colour tables, and per depth format).
    bool hasNativeDepthTexture = false; // depth format renders as a depth surface
    bool hasNativeShadowMap = false;    // shadow-map format renders as a depth surface
    bool hasSampledRenderTextureDepth = false;
    bool hasRenderToMipLevels = true;
    bool noMipsOnVolumeRenderTargets = false;
    bool renderTextureRowsInScreenOrder = true; // no vertical flip of render-texture rows
    uint32_t renderTextureSampleMask[kRTFormatCount];
    uint32_t renderTextureSampleMaskSRGB[kRTFormatCount];
    uint32_t depthSampleMask[3] = {~0u, ~0u, ~0u};

    // What the GL backend found out about its driver.
    struct GLES
    {
        bool isPvrGpu = false;
        bool isMaliGpu = false;
        bool isAdrenoGpu = false;
        bool isTegraGpu = false;
        bool isIntelGpu = false;
        bool isNvidiaGpu = false;
        bool isAMDGpu = false;
        bool isVivanteGpu = false;
        // Multisampled surfaces are resolved with a blit before they are read.
        bool requireExplicitResolve = false;
        // The device level (GfxDeviceLevelGL: 1 to 4 OpenGL ES, 5 to 12 core) and the GL version.
        int featureLevel = 0;
        int majorVersion = 0;
        int minorVersion = 0;
        // The compiled program types the context runs, in order of preference.
        int supportedProgramTypes[10] = {};
        int supportedProgramTypeCount = 0;
    } gles;

    // Empty when the device can run the game, else the reason: linear rendering, then the OpenGL
    // ES or core version the backend part reports (the renderer is the current device's).
    core::string CheckGPUSupported() const;
    core::string CheckGPUSupported(int renderer, int colorSpace) const;
    // Derives the render-path flags once the backend has filled the record, from the physical
    // memory (0: unknown), then tells the graphicsCapsChanged list.
    void SharedCapsPostInitialize();
    void SharedCapsPostInitialize(int physicalMemoryMB);
    // Frees the strings (device shutdown).
    void CleanupGraphicsCapsMemory();
};

// The process-wide record (never null once the runtime has started).
GraphicsCaps& GetGraphicsCaps();
