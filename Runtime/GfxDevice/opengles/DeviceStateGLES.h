#pragma once
// The part of the GL device's render state that the GL wrapper touches: binding an element-array
// buffer on some drivers also loses the built-in matrices, so the wrapper marks them for upload.
#include <cstdint>

struct DeviceStateGLES
{
    // Bits 0 world, 1 view, 2 projection: matrices to upload before the next draw.
    uint32_t transformDirty = 0;
};

// The running GL device's state; null while there is none.
extern DeviceStateGLES* g_DeviceStateGLES;
