#pragma once
// The Linux variant of the GL capability routine: the shared work (driver strings, device level,
// GPU family, limits) plus what Linux reads from the system or GLX: the GPU's PCI identifiers from
// the first DRM card, the maximum swap interval, the video memory and the GLX extension log.
#include <cstdint>
#include <string>

struct GraphicsCaps;

// Where the routine gets its answers; tests put fakes in place of the driver and the system.
struct GLCapsQueries
{
    std::string sysfsRoot = "/sys";
    const char* (*getString)(uint32_t name) = nullptr;
    bool (*glExtension)(const char* name) = nullptr;
    bool (*glxExtension)(const char* name) = nullptr;
    // The first of the values of an integer query.
    int (*getInteger)(uint32_t name) = nullptr;
    // GLX_MESA_query_renderer's integer query; null when it does not resolve.
    bool (*queryRendererInteger)(int attribute, unsigned int* value) = nullptr;
};

// The queries of the running driver (the current GL context and the player's GLX display).
GLCapsQueries GetDriverGLCapsQueries();
void InitCapsLinux(const GLCapsQueries& queries, GraphicsCaps& caps, int level);
// Reads card0's device and vendor files under the root (0 for a file that cannot be opened).
void ReadDRMCardIds(const std::string& sysfsRoot, int* vendorID, int* deviceID);
