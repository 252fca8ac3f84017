#include "Runtime/GfxDevice/GfxDeviceTypes.h"

const char* GetGfxDeviceTypeName(int renderer)
{
    static const char* const kNames[kGfxRendererCount] = {
        "OpenGL",      "Direct3D 9", "Direct3D 11", "",    "Null",       "",
        "",            "",           "OpenGL ES 2", "",    "",           "OpenGL ES 3",
        "PS Vita",     "PS4",        "Xbox One",    "PSM", "Metal",      "OpenGL Core",
        "Direct3D 12", "Nintendo 3DS", "Wii U",     "Vulkan"};
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return "Unknown device type";
    return kNames[renderer];
}
