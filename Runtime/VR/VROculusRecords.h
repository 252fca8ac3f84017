#pragma once
// The records of the headset runtime library "OVRPlugin" as the Oculus adapter passes and reads
// them (little-endian; the library's boolean is a 32-bit integer, 1 = true).
#include <cstdint>

extern "C"
{
    struct OvrpSizei
    {
        int32_t w, h;
    };
    struct OvrpRecti
    {
        int32_t x, y, w, h; // y measured from the top
    };
    struct OvrpPosef
    {
        float qx, qy, qz, qw; // right-handed
        float px, py, pz;
    };
    struct OvrpFrustumf
    {
        float zNear, zFar, fovX, fovY; // radians
    };
    struct OvrpVector3f
    {
        float x, y, z;
    };
    struct OvrpControllerState
    {
        uint32_t connected;
        uint32_t buttons;
        uint32_t touches;
        uint32_t nearTouches;
        float indexTrigger[2];
        float handTrigger[2];
        float thumbstick[2][2];
    };
    typedef void (*OvrpLogCallback)(int32_t level, const char* text);
}

static_assert(sizeof(OvrpPosef) == 28);
static_assert(sizeof(OvrpFrustumf) == 16);
static_assert(sizeof(OvrpControllerState) == 48);
