#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

namespace
{
bool IsES(int level)
{
    return level >= 1 && level <= 4;
}
bool IsDesktop(int level)
{
    return level >= 5 && level <= 12;
}
int Min(int a, int b)
{
    return a < b ? a : b;
}
} // namespace

namespace gles
{
int LevelFromVersion(int requested, int major, int minor)
{
    int allowed = 12;
    if (IsES(requested))
    {
        if (major == 2)
            allowed = 1;
        else if (major == 3 && minor == 0)
            allowed = 2;
    }
    else if (major == 4)
        allowed = Min(7 + minor, 12);
    else if (major == 3)
        allowed = minor <= 2 ? 5 : 6;
    return Min(requested, allowed);
}

void ParseVersionString(const char* version, int* esVersionMajor, std::string* driverVersion,
                        std::string* deviceVersion)
{
    const std::string text = version != nullptr ? version : "";
    // At most four pieces: the last keeps the rest of the text, spaces and all.
    std::string pieces[4];
    int count = 0;
    size_t at = 0;
    while (count < 4 && at < text.size())
    {
        if (count == 3)
        {
            pieces[count++] = text.substr(at);
            break;
        }
        const size_t space = text.find(' ', at);
        pieces[count++] = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    *esVersionMajor = 0;
    *driverVersion = "n/a";
    if (count >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
    {
        *esVersionMajor = atoi(pieces[2].c_str());
        if (count == 4)
            *driverVersion = pieces[3];
    }
    *deviceVersion = count > 0 && pieces[0] == "OpenGL" ? text : "OpenGL " + text;
}

int GetShaderTargetLevel(int level)
{
    if (level >= 10 && level <= 12)
        return 50;
    if (level == 8 || level == 9)
        return 41;
    if (level >= 5 && level <= 7)
        return 40;
    if (level == 3 || level == 4)
        return 50;
    if (level == 2)
        return 40;
    return 30;
}

bool IsOpenGLES2OnlyGPU(int level, const char* renderer)
{
    if (level != 1 || renderer == nullptr)
        return false;
    static const char* const kRenderers[] = {"Mali-200", "Mali-300",       "Mali-400",      "Mali-450",
                                             "Mali-470", "PowerVR SGX",    "Adreno (TM) 2", "Tegra 3",
                                             "Tegra 4",  "Vivante GC1000", "VideoCore IV",  "Bluestacks"};
    for (const char* name : kRenderers)
        if (strstr(renderer, name) != nullptr)
            return true;
    return false;
}

bool CheckRTFormatRenderable(ApiGLES& api, const GraphicsCapsGLES& g, int renderTextureFormat)
{
    if (api.glGenTextures == nullptr || api.glTexImage2D == nullptr || api.glGenFramebuffers == nullptr ||
        api.glFramebufferTexture2D == nullptr || api.glCheckFramebufferStatus == nullptr)
        return false;
    const gl::FormatDesc& desc = api.Translate().GetFormatDescRT(renderTextureFormat, 0);
    if (desc.internalFormat == 0)
        return false;
    GLuint texture = 0;
    api.glGenTextures(1, &texture);
    api.BindTexture(texture, 2);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if ((desc.flags & gl::kFormatTexStorage) != 0 && api.glTexStorage2D != nullptr)
        api.glTexStorage2D(GL_TEXTURE_2D, 1, desc.internalFormat, 16, 16);
    else
        api.glTexImage2D(GL_TEXTURE_2D, 0, GLint(desc.internalFormat), 16, 16, 0, desc.externalFormat, desc.type,
                         nullptr);
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    const gl::Handle previous = api.GetFramebufferBinding(gl::kDrawFramebuffer);
    api.BindFramebuffer(gl::kDrawFramebuffer, gl::Handle{framebuffer, api.GetContext()});
    const GLenum target = g.renderTargetCheckTarget != 0 ? g.renderTargetCheckTarget : GL_FRAMEBUFFER;
    api.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api.glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
    api.BindFramebuffer(gl::kDrawFramebuffer, previous.name == ApiGLES::kInvalidValue ? gl::Handle{0, 0} : previous);
    api.BindTexture(0, 2);
    api.DeleteFramebuffer(framebuffer);
    api.glDeleteTextures(1, &texture);
    return complete;
}

void InitRenderTextureFormatSupport(ApiGLES& api, GraphicsCaps& caps, const GraphicsCapsGLES& g)
{
    const int level = g.deviceLevel;
    const bool desktop = IsDesktop(level), es3 = level >= 2 && level <= 4;
    auto ext = [&](const char* name) { return !g.isClamped && api.QueryExtension(name); };
    const bool rg = level == 2 || es3 || desktop || ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg");
    const bool floatBuffers = desktop || es3 || ext("GL_EXT_color_buffer_float") || ext("GL_ARB_texture_float") ||
                              ext("WEBGL_color_buffer_float");
    const bool halfBuffers = desktop || es3 || ext("GL_EXT_color_buffer_half_float") || ext("GL_ARB_texture_float");
    const bool packedFloat = desktop || es3 ||
                             (ext("GL_APPLE_color_buffer_packed_float") && ext("GL_APPLE_texture_packed_float")) ||
                             ext("GL_EXT_packed_float");
    const bool rgb10a2 = level > 1 || api.QueryExtension("GL_EXT_texture_type_2_10_10_10_REV");
    // Only the colour formats named here are written; the others keep what the record holds.
    bool* supported = caps.supportsRenderTextureFormat;
    auto test = [&](int format, bool condition)
    { supported[format] = condition && CheckRTFormatRenderable(api, g, format); };
    supported[0] = true;
    supported[1] = caps.hasDepthTextures;
    supported[3] = level > 1;
    test(4, true);
    test(5, true);
    test(6, true);
    test(14, rg && floatBuffers);
    test(12, rg && floatBuffers);
    test(11, floatBuffers);
    test(15, rg && halfBuffers);
    test(13, rg && halfBuffers);
    test(2, halfBuffers);
    test(8, rgb10a2);
    test(17, level > 1);
    test(18, level > 1);
    test(19, level > 1);
    supported[16] = rg;
    supported[10] = false;
    test(22, packedFloat);
}

// Program types by level: desktop from core 3.2 up, ES 2.0, and the ES 3 family newest last.
void FillSupportedProgramTypes(GraphicsCaps& caps, int level)
{
    int& count = caps.gles.supportedProgramTypeCount;
    count = 0;
    auto add = [&](int type) { caps.gles.supportedProgramTypes[count++] = type; };
    if (level >= kGfxLevelCore32)
    {
        add(6);
        if (level >= kGfxLevelCore41)
            add(7);
        if (level >= kGfxLevelCore43)
            add(8);
    }
    else if (level == kGfxLevelES2)
        add(5);
    else if (level >= kGfxLevelES3)
    {
        add(4);
        if (level >= kGfxLevelES31)
            add(3);
        if (level >= kGfxLevelES31AEP)
            add(2);
    }
}

namespace
{
// Stereo, multisampling, sRGB, texture kinds and limits, depth and framebuffer features, buffer
// and vertex-data features, and the quality tier.
void InitSurfaceCaps(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g)
{
    const int level = g.deviceLevel;
    const bool es2 = level == 1, desktop = IsDesktop(level), es3 = level >= 2 && level <= 4;
    auto ext = [&](const char* name) { return !g.isClamped && api.QueryExtension(name); };
    auto has = [&](const char* name) { return api.QueryExtension(name); };
    g.majorVersion = caps.gles.majorVersion;
    g.minorVersion = caps.gles.minorVersion;
    if (desktop)
        caps.hasStereoscopic3D = api.Get(GL_STEREO) == 1;

    // Multisampling: render-to-texture resolves by itself; otherwise multisampled renderbuffers
    // resolved by a blit. A driver that reports no samples gets none.
    caps.hasMultiSampleAutoResolve =
        ext("GL_EXT_multisampled_render_to_texture") || ext("GL_IMG_multisampled_render_to_texture");
    g.hasMultisampledRenderToTexture = caps.hasMultiSampleAutoResolve;
    caps.hasMultiSample = level >= 2 || caps.hasMultiSampleAutoResolve || ext("GL_ARB_framebuffer_object") ||
                          ext("GL_APPLE_framebuffer_multisample") ||
                          (ext("GL_NV_framebuffer_multisample") && ext("GL_NV_framebuffer_blit"));
    g.maxAASamples = 1;
    if (caps.hasMultiSample || caps.hasMultiSampleAutoResolve)
    {
        const int samples =
            has("GL_IMG_multisampled_render_to_texture") ? api.Get(0x9135 /* GL_MAX_SAMPLES_IMG */) : api.Get(GL_MAX_SAMPLES);
        if (samples <= 0)
            caps.hasMultiSample = caps.hasMultiSampleAutoResolve = g.hasMultisampledRenderToTexture = false;
        else
            g.maxAASamples = samples;
    }

    caps.hasSRGBReadWrite =
        desktop || es3 || (ext("GL_EXT_sRGB") && (ext("GL_NV_sRGB_formats") || g.isIntel));

    // Non-power-of-two sizes: full on desktop and ES 3, restricted at ES 2.0 without an extension.
    caps.npot = desktop || es3 || ext("GL_OES_texture_npot") || ext("GL_ARB_texture_non_power_of_two") ? 2 : 1;
    caps.npotRT = caps.npot;
    caps.hasMipMaxLevel = level > 1 || has("GL_APPLE_texture_max_level");
    caps.sparseTextures = ext("GL_ARB_sparse_texture") || ext("GL_EXT_sparse_texture") ? 1 : 0;
    caps.has3DTexture = !es2 || has("GL_OES_texture_3D");
    caps.hasRenderTo3DAndArray = caps.has3DTexture && caps.has2DArrayTexture;
    caps.copyTextureSupport = g.hasCopyImage ? 31u : 0u;
    caps.hasHalfFloatLinearFilter =
        level > 1 || has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float");
    caps.hasFloatLinearFilter = desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    g.hasInternalFormatQuery2 = level >= 10 || ext("GL_ARB_internalformat_query2");

    g.hasVertexTextures = api.Get(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = api.Get(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.Get(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxAnisoLevel = ext("GL_EXT_texture_filter_anisotropic") || ext("WEBKIT_EXT_texture_filter_anisotropic")
                             ? api.Get(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */)
                             : 1;
    if (caps.maxAnisoLevel < 1)
        caps.maxAnisoLevel = 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    caps.maxRenderTextureSize = api.Get(GL_MAX_RENDERBUFFER_SIZE);

    g.hasDrawBuffers = level >= 2 || has("WEBGL_draw_buffers") ||
                       (has("GL_NV_draw_buffers") && has("GL_NV_fbo_color_attachments"));
    const int attachments = api.Get(GL_MAX_COLOR_ATTACHMENTS);
    caps.maxMRTs = g.hasDrawBuffers ? (attachments < 1 ? 1 : attachments > 8 ? 8 : attachments) : 1;

    // An ES window with 5-6-5 colour renders as the RGB565 render-texture format.
    g.defaultColorFormat =
        IsES(level) && api.Get(GL_RED_BITS) == 5 && api.Get(GL_GREEN_BITS) == 6 && api.Get(GL_BLUE_BITS) == 5 ? 4 : 0;
    caps.hasDepthTextures = !es2 || has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") ||
                            has("WEBGL_depth_texture") || has("GL_WEBGL_depth_texture") ||
                            has("GL_ARB_depth_texture");
    g.lacksDepthCubemaps = es2 && g.isAdreno && !has("GL_OES_depth_texture_cube_map");
    caps.hasDepthStencilTextures = g.hasPackedDepthStencil && caps.hasDepthTextures && !g.lacksDepthCubemaps;
    // At ES 2.0 shadow maps are rendered and read as depth textures, which the level does not grant.
    if (es2)
        caps.hasShadows = caps.hasRawShadowDepthSampling = caps.hasDepthTextures;
    g.requireDrawBufferNone = desktop && (g.isIntel || g.isAmd || !has("GL_ARB_ES2_compatibility"));

    g.hasMapBuffer = desktop || ext("GL_OES_mapbuffer") || ext("GL_ARB_vertex_buffer_object");
    caps.hasHalfFloatVertexData = desktop || es3 || ext("GL_OES_vertex_half_float");
    g.hasSyncObjects = level >= 2;
    g.enableProgramPointSize = level >= 2;

    if (desktop)
        caps.activeTier = 2;
    else if (IsES(level))
        caps.activeTier = g.isES2OnlyGpu ? 0 : 1;
}

// Shader stages and their limits, blending and timer queries.
void InitShaderAndBlendCaps(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g)
{
    const int level = g.deviceLevel;
    const bool es2 = level == 1, desktop = IsDesktop(level);
    auto ext = [&](const char* name) { return !g.isClamped && api.QueryExtension(name); };
    auto has = [&](const char* name) { return api.QueryExtension(name); };
    g.hasES3Compatibility = desktop && has("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = desktop && has("GL_ARB_ES3_1_compatibility");
    g.hasShaderTextureLod = !es2 || has("GL_EXT_shader_texture_lod");
    g.hasHighpFloatInFragmentShader = true;
    if (es2 && api.glGetShaderPrecisionFormat != nullptr)
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasHighpFloatInFragmentShader = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    if (es2)
        g.maxTransformFeedbackBuffers = 0;
    else if (level >= 7 || ext("GL_ARB_transform_feedback3"))
        g.maxTransformFeedbackBuffers = Min(api.Get(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        g.maxTransformFeedbackBuffers = 1;
    g.maxVertexUniformComponents =
        es2 ? api.Get(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : api.Get(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    g.maxUniformBlockSize = g.hasUniformBuffers ? api.Get(GL_MAX_UNIFORM_BLOCK_SIZE) : 0;

    caps.hasIndependentBlending = level >= 7 || (desktop && has("GL_ARB_draw_buffers_blend"));
    caps.hasBlendMinMax = !es2 || has("GL_EXT_blend_minmax");
    auto blendExt = [&](const char* name) { return (level == 4 || !g.isClamped) && api.QueryExtension(name); };
    caps.hasBlendAdvanced = blendExt("GL_KHR_blend_equation_advanced") || blendExt("GL_NV_blend_equation_advanced");
    caps.hasBlendAdvancedCoherent =
        ext("GL_KHR_blend_equation_advanced_coherent") || ext("GL_NV_blend_equation_advanced_coherent");

    const bool timerQueryShy = g.isNvidia || g.isTegra || g.isAdreno;
    if (level >= 6 || ext("GL_ARB_timer_query") || ext("GL_NV_timer_query"))
        caps.hasTimerQuery = true;
    else
        caps.hasTimerQuery = !timerQueryShy && has("GL_EXT_disjoint_timer_query");
    g.hasDisjointTimerQuery = !timerQueryShy && !g.isClamped && has("GL_EXT_disjoint_timer_query");
    // The GL device skins on the CPU: it makes no skin pose buffers.
    caps.hasGPUSkinning = false;
}

// Which texture formats the device samples, and which render-texture formats compute shaders may
// write.
void InitTextureFormatCaps(ApiGLES& api, GraphicsCaps& caps, const GraphicsCapsGLES& g)
{
    const int level = g.deviceLevel;
    const bool desktop = IsDesktop(level), es3 = level >= 2 && level <= 4, es = IsES(level);
    auto ext = [&](const char* name) { return !g.isClamped && api.QueryExtension(name); };
    bool* f = caps.supportsTextureFormat;
    for (int i = 0; i < kTexFormatCount; ++i)
        f[i] = false;
    auto set = [&](std::initializer_list<int> formats, bool supported)
    {
        for (int format : formats)
            f[format] = supported;
    };
    set({1, 3, 4, 13, 21}, true);
    set({7}, true); // 5-6-5 RGB is always there on this platform
    set({8}, desktop);
    set({9}, g.textureSwizzleMode == 2 && (desktop || (es && api.QueryExtension("GL_EXT_texture_norm16"))));
    set({14}, g.textureSwizzleMode != 0);
    set({10, 11, 12}, desktop || ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") ||
                          ext("WEBKIT_WEBGL_compressed_texture_s3tc"));
    set({26, 27}, desktop || ext("GL_ARB_texture_compression_rgtc") || ext("GL_EXT_texture_compression_rgtc"));
    set({24, 25}, level >= 9 || ext("GL_ARB_texture_compression_bptc"));
    set({30, 31, 32, 33}, ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc"));
    set({35, 36}, ext("GL_AMD_compressed_ATC_texture") || ext("GL_ATI_texture_compression_atitc") ||
                      ext("WEBGL_compressed_texture_atc"));
    const bool astcAllowed = !g.isClamped || level == 4;
    set({48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59},
        astcAllowed && (api.QueryExtension("GL_KHR_texture_compression_astc_ldr") ||
                        api.QueryExtension("WEBGL_compressed_texture_astc_ldr")));
    const bool etc2 = !g.isAmd && (level >= 10 || es3 || ext("GL_ARB_ES3_compatibility") ||
                                   ext("WEBGL_compressed_texture_es3"));
    set({41, 42, 43, 44, 45, 46, 47}, etc2);
    set({34}, etc2 || ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1"));
    const bool rg = desktop || es3 || ext("GL_EXT_texture_rg") || ext("GL_ARB_texture_rg");
    const bool half = desktop || es3 || ext("GL_OES_texture_half_float") || ext("GL_ARB_texture_float");
    const bool full = desktop || es3 || ext("GL_OES_texture_float") || ext("GL_ARB_texture_float");
    set({15, 16}, rg && half);
    set({17}, half);
    set({18, 19}, rg && full);
    set({20}, full);

    bool* writable = caps.supportsRandomWriteFormat;
    for (int i = 0; i < kRTFormatCount; ++i)
        writable[i] = false;
    if (caps.hasComputeShaders)
    {
        for (int format : {0, 2, 11, 14, 17, 19})
            writable[format] = true;
        if (desktop)
            for (int format : {8, 12, 13, 15, 16, 18})
                writable[format] = true;
    }
}
} // namespace

void InitCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& g, int& level)
{

    const int requested = level;
    int major = 2, minor = 0;
    if (requested != 1)
    {
        major = api.Get(GL_MAJOR_VERSION);
        minor = api.Get(GL_MINOR_VERSION);
    }
    level = LevelFromVersion(requested, major, minor);
    g.deviceLevel = level;
    caps.gles.featureLevel = level;
    caps.gles.majorVersion = major;
    caps.gles.minorVersion = minor;
    FillSupportedProgramTypes(caps, level);

    g.isClamped = HasARGV("force-clamped");
    // An extension that only counts when the device is not clamped to what its level guarantees.
    auto ext = [&](const char* name) { return !g.isClamped && api.QueryExtension(name); };
    const bool es = IsES(level), desktop = IsDesktop(level), es3 = level >= 2 && level <= 4;
    g.isESLevel = es;
    g.isAboveES2 = level > 1;
    g.isDesktopGL = desktop;
    caps.isDesktopGLLevel = desktop;
    caps.isAboveGLES20 = level > 1;
    caps.isGLES = es;
    caps.isGLES20 = level == 1;
    caps.isDesktopClass = desktop;
    // Texture coordinates and clip depth follow GL's conventions at every GL level.
    caps.usesOpenGLTextureCoords = true;

    g.hasSeparateReadDrawFramebuffers = desktop || es3 || ext("GL_NV_framebuffer_blit");
    g.hasCopyBuffer = desktop || es3 || ext("GL_ARB_copy_buffer");
    g.memoryBufferTarget = g.hasCopyBuffer ? 2 : 1;
    g.hasMapBufferRange = desktop || es3 || ext("GL_ARB_map_buffer_range") || ext("GL_EXT_map_buffer_range");
    g.hasCircularMapBufferRange = g.hasMapBufferRange;
    g.hasDrawBaseVertex =
        level >= 5 || ext("GL_OES_draw_elements_base_vertex") || ext("GL_EXT_draw_elements_base_vertex");
    g.hasES2Compatibility = es || level >= 8 || ext("GL_ARB_ES2_compatibility");
    g.hasFramebufferBlit = g.hasSeparateReadDrawFramebuffers;
    g.hasBlitScaled = ext("GL_EXT_framebuffer_multisample_blit_scaled");
    g.hasNVCoverageSample = ext("GL_NV_coverage_sample");
    g.hasSRGBDecode = ext("GL_EXT_texture_sRGB_decode");
    g.hasRenderToMipLevels = level > 1 || ext("GL_OES_fbo_render_mipmap");
    g.hasMultisampledRenderToTexture = ext("GL_EXT_multisampled_render_to_texture");
    g.hasCopyImage = level >= 10 || ext("GL_ARB_copy_image") || ext("GL_OES_copy_image") || ext("GL_EXT_copy_image");
    g.hasInvalidateFramebuffer =
        level >= 10 || es3 || ext("GL_ARB_invalidate_subdata") || api.QueryExtension("GL_EXT_discard_framebuffer");
    // The maker flags as the platform part found them in the renderer string.
    g.isPowerVR = caps.gles.isPvrGpu;
    g.isMali = caps.gles.isMaliGpu;
    g.isAdreno = caps.gles.isAdrenoGpu;
    g.isTegra = caps.gles.isTegraGpu;
    g.isIntel = caps.gles.isIntelGpu;
    g.isNvidia = caps.gles.isNvidiaGpu;
    g.isAmd = caps.gles.isAMDGpu;
    g.isVivante = caps.gles.isVivanteGpu;
    g.bindBuffersToOwnTarget = g.isMali;
    // Tile-based GPUs load what a framebuffer held unless told it is not needed.
    g.invalidateDontCareAttachments = g.isAdreno;
    g.clearDontCareAttachments = g.isPowerVR || g.isMali;
    caps.isTiledGPU = g.isPowerVR || g.isMali || g.isAdreno || g.isVivante;
    caps.isPowerVRGpu = g.isPowerVR;
    // A mesh without normals, colours or tangents gets them from the device's default streams.
    caps.requiredShaderChannels =
        (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);
    caps.shaderCaps = GetShaderTargetLevel(level);
    g.hasSRGBWriteControl = desktop || ext("GL_EXT_sRGB_write_control") || ext("GL_ARB_framebuffer_sRGB");
    g.hasDebugLabels = api.QueryExtension("GL_EXT_debug_label");
    g.hasNVDepthNonlinear = ext("GL_NV_depth_nonlinear");
    g.hasDepth24 = level != 1 || api.QueryExtension("GL_OES_depth24");
    g.hasPackedDepthStencil = level != 1 || api.QueryExtension("GL_OES_packed_depth_stencil") ||
                              api.QueryExtension("GL_EXT_packed_depth_stencil");
    g.hasTextureStorage = level >= 9 || es3 || ext("GL_ARB_texture_storage") ||
                          (ext("GL_EXT_texture_storage") &&
                           (level > 1 || api.QueryExtension("GL_APPLE_texture_max_level") || g.esVersionMajor > 2));
    const char* renderer = api.GetDriverString(gl::kDriverQueryRenderer);
    g.isES2OnlyGpu = IsOpenGLES2OnlyGPU(level, renderer);
    const bool oldRadeon = renderer != nullptr && (strstr(renderer, "Radeon HD 2") || strstr(renderer, "Radeon HD 3") ||
                                                   strstr(renderer, "Radeon HD 4"));
    if (oldRadeon)
        g.textureSwizzleMode = 0;
    else if (es3 || level >= 6)
        g.textureSwizzleMode = 2;
    else if (level == 5)
        g.textureSwizzleMode = 1;
    else if (level == 1 && !g.isClamped)
        g.textureSwizzleMode =
            api.QueryExtension("GL_ARB_texture_swizzle") || api.QueryExtension("GL_EXT_texture_swizzle") ? 2
            : api.QueryExtension("GL_APPLE_texture_format_BGRA8888") ||
                    api.QueryExtension("GL_EXT_texture_format_BGRA8888") ||
                    api.QueryExtension("GL_IMG_texture_format_BGRA8888")
                ? 1
                : 0;
    else
        g.textureSwizzleMode = 0;
    const bool nvidia = caps.gles.isNvidiaGpu;
    g.enableSeamlessCubemaps = nvidia ? (desktop && level > 6) : desktop || HasARGV("force-desktop-glcontext");
    g.hasSamplerObjects = level >= 6 || es3 || ext("GL_ARB_sampler_objects");
    g.hasVertexArrayObjects = (level >= 3 && level <= 12) || api.QueryExtension("GL_ARB_vertex_array_object") ||
                              api.QueryExtension("GL_OES_vertex_array_object");
    g.hasDrawIndirect = level >= 7 || level == 3 || level == 4 || ext("GL_ARB_draw_indirect");
    g.hasUniformBuffers = desktop || es3 || ext("GL_ARB_uniform_buffer_object");
    g.maxUniformBufferBindings = g.hasUniformBuffers ? Min(api.Get(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64) : 0;

    caps.hasComputeShaders = level >= 10 || level == 3 || level == 4 ||
                             (ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
                              ext("GL_ARB_shader_storage_buffer_object"));
    if (caps.hasComputeShaders)
    {
        g.maxShaderStorageBufferBindings = Min(api.Get(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = Min(api.Get(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        caps.maxRandomWriteTargets = Min(api.Get(GL_MAX_IMAGE_UNITS), g.maxShaderStorageBufferBindings);
    }
    else
    {
        g.maxShaderStorageBufferBindings = g.maxAtomicCounterBufferBindings = 0;
        caps.maxRandomWriteTargets = 0;
    }
    caps.maxTexImageUnits = Min(api.Get(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    g.maxVertexAttributes = Min(api.Get(GL_MAX_VERTEX_ATTRIBS), 15);
    caps.has2DArrayTexture = level >= 2 && !caps.gles.isVivanteGpu;
    caps.hasCubeArrayTexture = level >= 7 || ext("GL_ARB_texture_cube_map_array");
    // Array textures (a cube array takes six layers a cubemap) are checked against GL's own limit.
    if (caps.has2DArrayTexture)
        caps.maxTextureArraySlices = api.Get(GL_MAX_ARRAY_TEXTURE_LAYERS);
    const bool instancingExtension = level != 1 || ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") ||
                                     ext("GL_ARB_draw_instanced") || ext("ANGLE_instanced_arrays");
    caps.hasInstancing = instancingExtension && g.hasUniformBuffers && (!desktop || level >= 8);

    // The AEP level grants these stages whatever the clamp says.
    auto stageExt = [&](const char* name) { return (level == 4 || !g.isClamped) && api.QueryExtension(name); };
    g.hasGeometryShaders = desktop || stageExt("GL_ARB_geometry_shader4") || stageExt("GL_OES_geometry_shader") ||
                           stageExt("GL_EXT_geometry_shader");
    g.hasTessellationShaders =
        !g.isIntel && (level >= 7 || stageExt("GL_ARB_tessellation_shader") || stageExt("GL_OES_tessellation_shader") ||
                       stageExt("GL_EXT_tessellation_shader"));
    g.hasMSAAResolve = g.hasFramebufferBlit || api.QueryExtension("GL_APPLE_framebuffer_multisample");
    g.renderTargetCheckTarget = g.hasMSAAResolve && g.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;

    g.supportedProgramTypeCount = 0;
    auto addProgramType = [&](int type) { g.supportedProgramTypes[g.supportedProgramTypeCount++] = type; };
    if (desktop)
    {
        addProgramType(6);
        if (level >= 8)
            addProgramType(7);
        if (level >= 10)
            addProgramType(8);
    }
    else if (level == 1)
        addProgramType(5);
    else if (es3)
    {
        addProgramType(4);
        if (level >= 3)
            addProgramType(3);
        if (level == 4)
            addProgramType(2);
    }

    InitSurfaceCaps(api, caps, g);
    InitShaderAndBlendCaps(api, caps, g);
    InitTextureFormatCaps(api, caps, g);

    const std::string extensions = api.GetExtensionString();
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
    {
        // One line per extension.
        size_t at = extensions[0] == ' ' ? 1 : 0;
        while (at < extensions.size())
        {
            size_t space = extensions.find(' ', at);
            if (space == std::string::npos)
                space = extensions.size();
            if (space > at)
                printf_console("%s\n", extensions.substr(at, space - at).c_str());
            at = space + 1;
        }
    }
}
} // namespace gles
