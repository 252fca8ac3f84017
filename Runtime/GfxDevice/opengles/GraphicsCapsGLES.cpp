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
    // Texture coordinates and clip depth follow GL's conventions at every GL level.
    caps.usesOpenGLTextureCoords = true;

    g.hasSeparateReadDrawFramebuffers = desktop || es3 || ext("GL_NV_framebuffer_blit");
    g.hasCopyBuffer = desktop || es3 || ext("GL_ARB_copy_buffer");
    g.memoryBufferTarget = g.hasCopyBuffer ? 2 : 1;
    g.hasMapBufferRange = desktop || es3 || ext("GL_ARB_map_buffer_range") || ext("GL_EXT_map_buffer_range");
    g.hasCircularMapBufferRange = g.hasMapBufferRange;
    g.hasSyncObjects = desktop || es3 || ext("GL_ARB_sync") || ext("GL_APPLE_sync");
    g.hasDrawBaseVertex =
        level >= 5 || ext("GL_OES_draw_elements_base_vertex") || ext("GL_EXT_draw_elements_base_vertex");
    g.hasES2Compatibility = es || level >= 8 || ext("GL_ARB_ES2_compatibility");
    g.hasFramebufferBlit = g.hasSeparateReadDrawFramebuffers;
    g.hasBlitScaled = ext("GL_EXT_framebuffer_multisample_blit_scaled");
    g.hasNVCoverageSample = ext("GL_NV_coverage_sample");
    g.hasSRGBDecode = ext("GL_EXT_texture_sRGB_decode");
    g.maxSamples = caps.hasMultiSample && api.Get(GL_MAX_SAMPLES) > 1 ? api.Get(GL_MAX_SAMPLES) : 1;
    g.hasRenderToMipLevels = level > 1 || ext("GL_OES_fbo_render_mipmap");
    g.hasMultisampledRenderToTexture = ext("GL_EXT_multisampled_render_to_texture");
    g.requireDrawBufferNone = desktop;
    g.invalidateDontCareAttachments = g.isAdreno;
    g.clearDontCareAttachments = g.isPowerVR || g.isMali;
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
    const bool msaaResolve =
        g.hasSeparateReadDrawFramebuffers || api.QueryExtension("GL_APPLE_framebuffer_multisample");
    g.renderTargetCheckTarget = msaaResolve && g.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;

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
