/*
 * Maps a renderer number to its display name through a fixed table.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

const char* GetGfxDeviceTypeName(int renderer)
{
    // Position is the key: entry n names renderer n, so the empty strings hold places; dropping
    // entry 3 would move "Null" from 4 to 3.
    static const char* const kNames[kGfxRendererCount] = {
        "OpenGL",       // 0
        "Direct3D 9",   // 1
        "Direct3D 11",  // 2
        "",             // 3
        "Null",         // 4
        "",             // 5
        "",             // 6
        "",             // 7
        "OpenGL ES 2",  // 8
        "",             // 9
        "",             // 10
        "OpenGL ES 3",  // 11
        "PS Vita",      // 12
        "PS4",          // 13
        "Xbox One",     // 14
        "PSM",          // 15
        "Metal",        // 16
        "OpenGL Core",  // 17
        "Direct3D 12",  // 18
        "Nintendo 3DS", // 19
        "Wii U",        // 20
        "Vulkan",       // 21
    };
    // Checked before indexing because the argument is a plain int: -1 or 22 would read outside the
    // table.
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return "Unknown device type";
    return kNames[renderer];
}
