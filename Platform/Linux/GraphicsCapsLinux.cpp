/*
 * Fills a GraphicsCaps from what the GL driver, GLX and sysfs report. InitCaps is the entry point:
 * it bundles the driver-backed functions into a GLCapsQueries and passes that to InitCapsLinux,
 * which works only through the bundle, so a caller can supply other answers. The driver-backed
 * functions read gGL, so a GL context must be current and the API loaded beforehand. Some results
 * come from the driver's answers, others follow from the requested level alone.
 */
#include "Platform/Linux/GraphicsCapsLinux.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#ifndef GLX_RENDERER_VIDEO_MEMORY_MESA
#define GLX_RENDERER_VIDEO_MEMORY_MESA 0x8187
#endif

namespace
{
const uint32_t kGpuMemoryInfoDedicatedVidmemNVX = 0x9047;
const uint32_t kTextureFreeMemoryATI = 0x87FC;

// Parses the first line as hexadecimal; strtol accepts the 0x prefix, so "0x1002" gives 4098. An
// empty file or a line without hex digits gives 0, the same as a file that does not open.
int ReadHexFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr)
        return 0;
    char line[8192] = {};
    const bool read = fgets(line, sizeof(line), file) != nullptr;
    fclose(file);
    return read ? int(strtol(line, nullptr, 16)) : 0;
}

// GLCapsQueries holds plain function pointers, so this and the next functions wrap the member
// calls on gGL.
const char* DriverGetString(uint32_t name)
{
    return gGL.GetString(name);
}

bool DriverGLExtension(const char* name)
{
    return gGL.QueryExtension(name);
}

int DriverGetInteger(uint32_t name)
{
    return gGL.GetInteger(name);
}

bool DriverQueryRendererInteger(int attribute, unsigned int* value)
{
    using QueryFunc = Bool (*)(int, unsigned int*);
    // Resolved once, on the first call. glXGetProcAddress can return a non-null pointer for a
    // function the driver lacks, so InitCapsLinux asks for the extension before it calls this.
    static QueryFunc query = reinterpret_cast<QueryFunc>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
    return query != nullptr && query(attribute, value);
}

bool Contains(const char* text, const char* word)
{
    return text != nullptr && strstr(text, word) != nullptr;
}
} // namespace

void ReadDRMCardIds(const std::string& sysfsRoot, int* vendorID, int* deviceID)
{
    *deviceID = ReadHexFile(sysfsRoot + "/class/drm/card0/device/device");
    *vendorID = ReadHexFile(sysfsRoot + "/class/drm/card0/device/vendor");
}

// Leaves sysfsRoot at its default, the system's own sysfs.
GLCapsQueries GetDriverGLCapsQueries()
{
    GLCapsQueries queries;
    queries.getString = DriverGetString;
    queries.glExtension = DriverGLExtension;
    queries.glxExtension = QueryGLXExtension;
    queries.getInteger = DriverGetInteger;
    queries.queryRendererInteger = DriverQueryRendererInteger;
    return queries;
}

void InitCapsLinux(const GLCapsQueries& queries, GraphicsCaps& caps, int level)
{
    const char* renderer = queries.getString(GL_RENDERER);
    const char* vendor = queries.getString(GL_VENDOR);
    const char* version = queries.getString(GL_VERSION);
    caps.rendererString = renderer;
    caps.vendorString = vendor;
    caps.fixedVersionString = (std::string("OpenGL ") + version).c_str();
    std::string driverVersion, deviceVersion;
    gles::ParseVersionString(version, &g_GraphicsCapsGLES.esVersionMajor, &driverVersion, &deviceVersion);
    caps.driverVersionString = driverVersion.c_str();
    caps.deviceVersionString = deviceVersion.c_str();
    // The swap-control limit comes before the driver lines, which the extensions follow.
    // Only GLX's swap control lets the player choose an interval.
    if (queries.glxExtension("GLX_SGI_swap_control"))
        caps.maxVSyncInterval = 4;
    // Without the extension this prints the value that caps already held. SetSyncToVBL later
    // clamps to it.
    printf_console("Setting maxVSyncInterval to %d\n", caps.maxVSyncInterval);
    printf_console("Renderer: %s\n", renderer);
    printf_console("Vendor:   %s\n", vendor);
    printf_console("Version:  %s\n", version);
    printf_console("GLES:     %d\n", g_GraphicsCapsGLES.esVersionMajor);
    // The version the start-up check compares: the first "major.minor" of the version text
    // ("4.5 (Core Profile) ...", "OpenGL ES 3.1 ...").
    caps.gles.featureLevel = level;
    caps.gles.majorVersion = 0;
    caps.gles.minorVersion = 0;
    for (const char* p = version; p != nullptr && *p != '\0'; ++p)
    {
        // "OpenGL ES 3.1" is skipped up to the 3, and the scan from there gives 3 and 1.
        if (*p >= '0' && *p <= '9')
        {
            // A text such as "4 beta" converts the major number only, so both are set back to 0
            // rather than leaving half a version.
            if (sscanf(p, "%d.%d", &caps.gles.majorVersion, &caps.gles.minorVersion) != 2)
                caps.gles.majorVersion = caps.gles.minorVersion = 0;
            break;
        }
    }


    // The family tests are case-sensitive and independent of one another; a null string matches
    // none.
    caps.gles.isPvrGpu = Contains(renderer, "PowerVR");
    caps.gles.isMaliGpu = Contains(renderer, "Mali");
    caps.gles.isAdrenoGpu = Contains(renderer, "Adreno");
    caps.gles.isTegraGpu = Contains(renderer, "Tegra");
    caps.gles.isIntelGpu = Contains(renderer, "Intel");
    caps.gles.isNvidiaGpu = Contains(renderer, "NVIDIA");
    caps.gles.isAMDGpu = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    caps.gles.isVivanteGpu = Contains(vendor, "Vivante");

    ReadDRMCardIds(queries.sysfsRoot, &caps.vendorID, &caps.rendererID);

    // Core levels render to multisampled renderbuffers and resolve them with a blit.
    const bool core = level >= kGfxLevelCore32;
    caps.hasMultiSample = core;
    caps.gles.requireExplicitResolve = core;
    caps.hasRenderToTexture3D = core;
    caps.has3DTexture = core;
    caps.hasDepthTextures = core;
    // Depth and shadow-map render textures are depth textures of their own, the shadow maps with
    // depth comparison set, so that compare samplers read them.
    caps.hasNativeDepthTexture = core;
    caps.hasNativeShadowMap = core;
    caps.hasDepthStencilTextures = core;
    caps.hasSRGBReadWrite = core;
    caps.npot = caps.npotRT = core ? 2 : 1;
    caps.maxTextureSize = queries.getInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxRenderTextureSize = caps.maxTextureSize;
    caps.maxCubeMapSize = queries.getInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);

    // Both vendor extensions report kilobytes, Mesa's query megabytes. A later source replaces an
    // earlier one: 8388608 from the first gives 8192, which stays unless another extension answers
    // too.
    int memory = 0;
    if (queries.glExtension("GL_NVX_gpu_memory_info"))
        memory = queries.getInteger(kGpuMemoryInfoDedicatedVidmemNVX) / 1024;
    if (queries.glExtension("GL_ATI_meminfo"))
        memory = queries.getInteger(kTextureFreeMemoryATI) / 1024;
    unsigned int mesaMemory = 0;
    if (queries.glxExtension("GLX_MESA_query_renderer") && queries.queryRendererInteger != nullptr &&
        queries.queryRendererInteger(GLX_RENDERER_VIDEO_MEMORY_MESA, &mesaMemory))
        memory = int(mesaMemory);
    // No usable answer (0 or less) becomes 512, and small amounts are raised to 128: 64 gives 128,
    // while 2048 stays 2048.
    caps.videoMemoryMB = memory < 1 ? 512.0f : memory < 128 ? 128.0f : float(memory);
}

namespace gles
{
// The API object is not used; the queries reach the driver through gGL.
void InitCaps(ApiGLES*, GraphicsCaps* caps, int level)
{
    InitCapsLinux(GetDriverGLCapsQueries(), *caps, level);
}
} // namespace gles
