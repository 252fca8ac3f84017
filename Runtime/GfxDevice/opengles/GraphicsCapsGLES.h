#pragma once
// What the GL backend found out about its context: the limits and feature flags that decide which
// GL paths are taken, and the driver quirks. One record per process (g_GraphicsCapsGLES), filled
// while the device starts on the thread that owns it and read-only afterwards.
#include <cstdint>
#include <string>

class ApiGLES;
struct GraphicsCaps;

struct GraphicsCapsGLES
{
    int deviceLevel = 0; // GfxDeviceLevelGL
    bool isClamped = false;
    int maxVertexAttributes = 0;
    int maxUniformBufferBindings = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxTransformFeedbackBuffers = 0;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int esVersionMajor = 0;
    // ShaderGpuProgramType values the device builds programs of.
    int supportedProgramTypes[10] = {};
    int supportedProgramTypeCount = 0;
    // The render-texture format of the default framebuffer: 4 (RGB565) for a 5-6-5 ES window, else 0.
    int defaultColorFormat = 0;
    int memoryBufferTarget = 1; // gl::BufferTarget: 2 copy-write when copy buffers exist, else 1 array
    bool hasSRGBWriteControl = false;
    bool hasDebugLabels = false;
    bool hasKHRDebug = false;
    bool hasDebugMarkers = false;
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isNvidia = false;
    bool isAmd = false;
    bool isVivante = false;
    bool isES2OnlyGpu = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasGeometryShaders = false;
    bool hasTessellationShaders = false;
    // Multisampled framebuffers resolve into single-sampled ones.
    bool hasMSAAResolve = false;
    // Several colour attachments can be drawn at once.
    bool hasDrawBuffers = false;
    bool hasMapBuffer = false;
    bool hasShaderTextureLod = true;
    // Some ES 2.0 drivers cannot make cubemaps of depth.
    bool lacksDepthCubemaps = false;
    bool enableProgramPointSize = false;
    bool hasDisjointTimerQuery = false;
    bool hasInternalFormatQuery2 = false;
    // Where a render-texture check attaches its texture: the draw target on some drivers.
    uint32_t renderTargetCheckTarget = 0;
    bool hasDepth24 = false;
    // 0 no BGRA, 1 a native BGRA pixel format, 2 texture swizzle.
    int textureSwizzleMode = 0;
    bool hasTextureStorage = false;
    bool isESLevel = false;
    bool isAboveES2 = false;
    bool isDesktopGL = false;
    bool enableSeamlessCubemaps = false;
    bool hasSamplerObjects = false;
    bool hasCopyBuffer = false;
    bool hasUniformBuffers = false;
    bool hasVertexArrayObjects = false;
    bool hasDrawIndirect = false;
    bool hasPackedDepthStencil = false;
    bool hasNVDepthNonlinear = false;
    bool hasSeparateReadDrawFramebuffers = false;
    bool bindBuffersToOwnTarget = false;
    // Buffer ranges can be mapped (glMapBufferRange); the second flag allows the device's circular
    // dynamic buffers, which map ranges of one buffer front to back.
    bool hasMapBufferRange = false;
    bool hasCircularMapBufferRange = false;
    // Fence sync objects tell when the GPU finished a frame.
    bool hasSyncObjects = false;
    // Draw and blit paths: base-vertex draws, glClearDepthf, framebuffer blits and scaled
    // multisample resolves in one blit, the coverage-sample framebuffer queries.
    bool hasDrawBaseVertex = false;
    bool hasES2Compatibility = false;
    bool hasFramebufferBlit = false;
    bool hasBlitScaled = false;
    bool hasNVCoverageSample = false;
    // Textures can skip the sRGB decode when sampled.
    bool hasSRGBDecode = false;
    // Render surfaces: the largest sample count; whether a depth texture may carry stencil (a driver
    // quirk forbids it); rendering into mip levels above 0; multisampled render-to-texture.
    int maxAASamples = 1;
    bool forbidStencilOnDepthTexture = false;
    bool hasRenderToMipLevels = true;
    bool hasMultisampledRenderToTexture = false;
    // Framebuffers without colour need the draw buffer GL_NONE (some desktop drivers).
    bool requireDrawBufferNone = false;
    // Attachments whose contents are not needed can be discarded (glInvalidateFramebuffer).
    bool hasInvalidateFramebuffer = false;
    // Texture images can be copied GPU-side (glCopyImageSubData).
    bool hasCopyImage = false;
    // Tile-based GPUs: attachments whose previous contents are not needed are discarded (Adreno)
    // or cleared (PowerVR, Mali) before drawing, so the GPU does not load them.
    bool invalidateDontCareAttachments = false;
    bool clearDontCareAttachments = false;
    // Driver quirks: these compressed formats are given per-level images, not immutable storage.
    bool buggyTexStorageDXT = false;
    bool buggyTexStorageETC = false;
    // Driver quirks: uploads into a texture wait for the GPU once a frame (a finish before the
    // first); colour writes are turned off by blending nothing in rather than by the write mask.
    // Neither is set from GL here: no driver this backend runs on needs them.
    bool requireTextureUploadFinish = false;
    bool requireBlendForNoColorWrites = false;
    // The window's alpha must be opaque before it is presented (compositors blend with it).
    bool requireClearAlpha = false;
    // Vertex stages may sample textures; fragment stages have highp floats (true on desktop GL).
    bool hasVertexTextures = true;
    bool hasHighpFloatInFragmentShader = true;
    int majorVersion = 0;
    int minorVersion = 0;
};

extern GraphicsCapsGLES g_GraphicsCapsGLES;

namespace gles
{
// Fills the capability record for the current GL context at the given device level; the platform
// supplies the routine (its driver strings, system identifiers, swap control and memory size).
void InitCaps(ApiGLES* api, GraphicsCaps* caps, int level);
} // namespace gles

namespace gles
{
bool IsOpenGLES2OnlyGPU(int level, const char* renderer);
// The highest level a context of this GL version can run: the lower of it and the request wins.
int LevelFromVersion(int requested, int major, int minor);
// Splits a GL_VERSION text: an "OpenGL ES x.y driver..." text gives x as the ES major version and
// the rest as the driver version ("n/a" otherwise); the device version always begins "OpenGL ".
void ParseVersionString(const char* version, int* esVersionMajor, std::string* driverVersion,
                        std::string* deviceVersion);
// The program types a context of the level runs, into the capability record.
void FillSupportedProgramTypes(GraphicsCaps& caps, int level);
// The platform-independent part of InitCaps: settles the level from the context's version, then
// fills the limits and feature flags from the level and the extensions, and prints the extensions.
void InitCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& capsGLES, int& level);
// Which colour render-texture formats can be rendered to, tried on a 16x16 texture each; needs the
// translation tables.
void InitRenderTextureFormatSupport(ApiGLES& api, GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES);
bool CheckRTFormatRenderable(ApiGLES& api, const GraphicsCapsGLES& capsGLES, int renderTextureFormat);
int GetShaderTargetLevel(int level);
} // namespace gles
