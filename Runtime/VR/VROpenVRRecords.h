/*
 * Describes the binary interface between the OpenVR adapter and the runtime library: record
 * layouts, exported entry points and the signatures of operations reached through tables. An
 * object from OpenVRGetGenericInterfaceFunc is viewed as an OpenVRInterface, a position from
 * OpenVROp picks an entry of its operations, and that entry is cast to the matching function type
 * and called with the object as self. The compiler cannot check that pairing, so position,
 * signature and interface version have to change together. The asserts at the end pin the record
 * layouts shared with the library.
 */
#pragma once
// The records, entry points and interface tables of the room-scale runtime library "openvr_api" as
// the OpenVR adapter uses them. An interface is an object whose first field points at its table of
// operations; every operation takes the object first. Positions in the tables are fixed by the
// interface's version name.
#include <cstddef>
#include <cstdint>

extern "C"
{
    struct OpenVRMatrix34
    {
        // Column 3 holds the translation, so the device's position is m[0][3], m[1][3], m[2][3]; a
        // last row of 0 0 0 1 is implied.
        float m[3][4]; // row-major device-to-tracking, right-handed
    };
    struct OpenVRTrackedDevicePose
    {
        OpenVRMatrix34 deviceToTracking;
        float velocity[3];
        float angularVelocity[3];
        int32_t trackingResult; // 200 and 201: running
        bool poseIsValid;
        bool deviceIsConnected;
    };
#pragma pack(push, 4)
    // Packing to 4 puts buttonPressed right after packetNum, at offset 4. With natural 8-byte
    // alignment it would start at 8, and both masks and the axes would be read 4 bytes off.
    struct OpenVRControllerState
    {
        uint32_t packetNum;
        uint64_t buttonPressed;
        uint64_t buttonTouched;
        float axis[5][2];
    };
#pragma pack(pop)
    struct OpenVRFrameTiming
    {
        uint32_t size; // set to 172 by the caller
        uint8_t bytes[168];
    };
    struct OpenVRTexture
    {
        void* handle;
        int32_t api;        // 1 for the OpenGL renderers, else 0
        int32_t colorSpace; // 0
    };
    struct OpenVRTextureBounds
    {
        float uMin, vMin, uMax, vMax;
    };
    struct OpenVRHiddenAreaMesh
    {
        // Holds triangleCount x 6 floats: 2 triangles are 6 vertices, hence 12 floats.
        const float* vertexData; // pairs of floats, three vertices a triangle
        int32_t triangleCount;
    };

    struct OpenVRInterface
    {
        void* const* operations;
    };

    typedef uint32_t (*OpenVRInitInternalFunc)(int32_t* error, int32_t applicationType);
    typedef void (*OpenVRShutdownInternalFunc)();
    typedef bool (*OpenVRIsHmdPresentFunc)();
    typedef void* (*OpenVRGetGenericInterfaceFunc)(const char* version, int32_t* error);
    typedef const char* (*OpenVRGetInitErrorTextFunc)(int32_t error);

    // IVRSystem_012
    typedef void (*OpenVRGetRecommendedRenderTargetSize)(void* self, uint32_t* width, uint32_t* height);
    typedef void (*OpenVRGetProjectionRaw)(void* self, int32_t eye, float* left, float* right, float* top,
                                           float* bottom);
    // The 48-byte matrix is returned by value, which the common 64-bit calling conventions do
    // through a hidden result address. Another return type here would shift the arguments the
    // library sees.
    typedef OpenVRMatrix34 (*OpenVRGetEyeToHeadTransform)(void* self, int32_t eye);
    typedef void (*OpenVRResetSeatedZeroPose)(void* self);
    typedef int32_t (*OpenVRGetControllerRole)(void* self, uint32_t index);
    typedef int32_t (*OpenVRGetDeviceClass)(void* self, uint32_t index);
    typedef bool (*OpenVRIsDeviceConnected)(void* self, uint32_t index);
    typedef float (*OpenVRGetFloatProperty)(void* self, uint32_t index, int32_t property, int32_t* error);
    typedef int32_t (*OpenVRGetInt32Property)(void* self, uint32_t index, int32_t property, int32_t* error);
    typedef uint32_t (*OpenVRGetStringProperty)(void* self, uint32_t index, int32_t property, char* buffer,
                                                uint32_t size, int32_t* error);
    typedef OpenVRHiddenAreaMesh (*OpenVRGetHiddenAreaMesh)(void* self, int32_t eye);
    typedef bool (*OpenVRGetControllerState)(void* self, uint32_t index, OpenVRControllerState* state);
    // IVRCompositor_016
    typedef int32_t (*OpenVRGetTrackingSpace)(void* self);
    typedef int32_t (*OpenVRWaitGetPoses)(void* self, OpenVRTrackedDevicePose* render, uint32_t renderCount,
                                          OpenVRTrackedDevicePose* game, uint32_t gameCount);
    typedef int32_t (*OpenVRSubmit)(void* self, int32_t eye, const OpenVRTexture* texture,
                                    const OpenVRTextureBounds* bounds, int32_t flags);
    typedef bool (*OpenVRGetFrameTiming)(void* self, OpenVRFrameTiming* timing, uint32_t framesAgo);
    typedef bool (*OpenVRShouldAppRenderWithLowResources)(void* self);
}

namespace OpenVROp
{
constexpr int kSystemRecommendedSize = 0;
constexpr int kSystemProjectionRaw = 2;
constexpr int kSystemEyeToHead = 4;
constexpr int kSystemResetSeatedZeroPose = 11;
constexpr int kSystemControllerRole = 18;
constexpr int kSystemDeviceClass = 19;
constexpr int kSystemDeviceConnected = 20;
constexpr int kSystemFloatProperty = 22;
constexpr int kSystemInt32Property = 23;
constexpr int kSystemStringProperty = 26;
constexpr int kSystemHiddenAreaMesh = 31;
constexpr int kSystemControllerState = 32;
// One more than the highest system position listed, 32, so a table of this length can be indexed
// with each of them. A higher position needs a higher count.
constexpr int kSystemOperationCount = 33;
constexpr int kCompositorTrackingSpace = 1;
constexpr int kCompositorWaitGetPoses = 2;
constexpr int kCompositorSubmit = 5;
constexpr int kCompositorFrameTiming = 8;
constexpr int kCompositorLowResources = 26;
constexpr int kCompositorOperationCount = 27;
} // namespace OpenVROp

constexpr int kOpenVRMaxDevices = 16;
constexpr int kOpenVRStringPropertySize = 128;

// The matrix (48 bytes), two vectors (12 each) and the result (4) reach offset 76; the two bools
// end at 78 and padding fills up to 80. Poses are passed as arrays, so another size would misplace
// every element after the first.
static_assert(sizeof(OpenVRTrackedDevicePose) == 80);
static_assert(offsetof(OpenVRTrackedDevicePose, trackingResult) == 72);
static_assert(offsetof(OpenVRTrackedDevicePose, poseIsValid) == 76);
static_assert(offsetof(OpenVRTrackedDevicePose, deviceIsConnected) == 77);
static_assert(offsetof(OpenVRControllerState, buttonPressed) == 4);
static_assert(offsetof(OpenVRControllerState, buttonTouched) == 12);
static_assert(offsetof(OpenVRControllerState, axis) == 20);
static_assert(sizeof(OpenVRFrameTiming) == 172);
