#pragma once
// The frame counter of the dynamic vertex buffers: each frame hands the device the number of the
// frame its dynamic buffers now belong to. Main thread.
#include <cstdint>

class DynamicVBO
{
public:
    // Advances to the next frame and returns its number (the first call returns 1).
    static uint32_t NextFrame();
};
