/*
 * Fixes the binary contract through which a VR plug-in describes itself and is then called. The
 * plug-in hands a device definition to RegisterVRDevice, and the definition's initialize callback
 * receives the larger configuration record, into which the plug-in writes its settings and
 * callbacks. Eye textures, tracking, controllers and events then pass through those function
 * pointers, with the small records as arguments. No record gives its fields default values, and
 * the assertions at the end must change together with the fields.
 */
#pragma once
// The records a VR device plug-in and the engine exchange. Plug-ins are built apart from the
// engine and fill these records themselves, so every layout is fixed to the byte (64-bit
// pointers, one-byte bool, little-endian) and pinned below by size and offset: a field moved by a
// compiler or an edit would otherwise be read from the wrong bytes without any warning.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/TavloInterfaces.h"

extern "C"
{
    // Each layout is its own bit, so a device can offer several in one mask: separate and array
    // together make 1 | 4 = 5.
    enum TavloVREyeTextureLayoutFlags
    {
        kTavloVRTextureLayoutSeparate = 1,
        kTavloVRTextureLayoutDoubleWide = 2,
        kTavloVRTextureLayoutArray = 4
    };

    // Both eyes equals left | right (1 | 2 = 3), so the value can be read as one bit per eye. The
    // configuration stores the mode as an int32_t.
    enum TavloVRBlitMode
    {
        kTavloVRBlitModeNone = 0,
        kTavloVRBlitModeLeftEye = 1,
        kTavloVRBlitModeRightEye = 2,
        kTavloVRBlitModeBothEyes = 3
    };

    // Main thread events, in the order of a device's life.
    enum TavloVREventType
    {
        // These numbers cross the plug-in boundary as plain int32_t, so a new event can only take
        // an unused number; renumbering would make an already built plug-in act on the wrong
        // event.
        kTavloVREventUpdate = 0,
        kTavloVREventFixedUpdate = 1,
        kTavloVREventBeforeRendering = 2,
        kTavloVREventTrackingUpdated = 3,
        kTavloVREventPreCull = 4,
        kTavloVREventAfterRendering = 5,
        kTavloVREventPostPresent = 6,
        kTavloVREventStartRendering = 7,
        kTavloVREventStopRendering = 8,
        kTavloVREventRenderScaleChanged = 9,
        kTavloVREventShowDeviceViewChanged = 10,
        kTavloVREventRecenter = 11,
        kTavloVREventShutdown = 12
    };

    // Render thread events, queued through the graphics device in order.
    enum TavloVREventGfxThreadType
    {
        // Numbered from 0 apart from the main thread events, so a number means something only
        // together with the callback it came through: 4 is pre-cull there and start rendering
        // here.
        kTavloVRGfxEventBeforeRendering = 0,
        kTavloVRGfxEventEndEye = 1,
        kTavloVRGfxEventAfterRendering = 2,
        kTavloVRGfxEventPostPresent = 3,
        kTavloVRGfxEventStartRendering = 4,
        kTavloVRGfxEventStopRendering = 5,
        kTavloVRGfxEventPause = 6,
        kTavloVRGfxEventShutdown = 7
    };

    struct TavloVRRectf
    {
        float x, y, width, height;
    };

    struct TavloVRVector3f
    {
        float x, y, z;
    };

    struct TavloVRQuaternionf
    {
        float x, y, z, w;
    };

    // Embedded in the configuration at 0x6C, so a change of size here can move the fields after it
    // there. Each of the three bools is padded to four bytes: 5 * 4 bytes of numbers + 3 * 4 = 32.
    struct TavloVREyeTextureConfiguration
    {
        uint32_t supportedLayouts;
        bool requiresSeparateTextures;
        int32_t textureWidth;  // 0 with textureHeight 0: half the screen width
        int32_t textureHeight; // 0: the screen height
        int32_t stageCount;    // 0 or less: no eye textures
        bool flippedY;
        int32_t colorFormat;
        bool prefer16BitDepth;
    };

    struct TavloVRTrackedDeviceInfo
    {
        char nodeName[64];
        TavloVRVector3f position;
        TavloVRQuaternionf rotation;
    };

    // An empty name marks an unused entry; axes left at 255 and buttons at 0xFF were not reported.
    struct TavloVRControllerState
    {
        // Arrays of this record are passed to the plug-in, so its size is also the stride: entry 2
        // starts at byte 2 * 196 = 392.
        char controllerName[64];
        float axes[28];
        uint8_t buttons[20];
    };

    struct TavloVRDeviceSpecificConfiguration;
    // The leading part of the configuration; the update callback gets the configuration itself.
    typedef TavloVRDeviceSpecificConfiguration TavloVRDeviceInformation;

    // Filled during initialize and also handed to updateDeviceInfoCallback, so settings and
    // running figures share one record. A field inserted in the middle can shift the callbacks,
    // which are read at fixed offsets.
    struct TavloVRDeviceSpecificConfiguration
    {
        char modelName[64];
        float fieldOfView;
        float aspect;
        TavloVRRectf eyeViewportRect;
        TavloVRRectf mirrorViewportRect;
        float refreshRate;
        TavloVREyeTextureConfiguration eyeTextureConfiguration;
        int32_t mirrorBlitMode;
        bool disableVSync;
        int32_t gpuSyncMode; // 0 none, 1 wait at once, 2 wait before the next frame renders
        int32_t reservedMode;
        // Nine one-byte flags run from 0x9C to 0xA4; three padding bytes then bring the next float
        // to 0xA8.
        bool nonParallelProjection;
        bool negateEyeOffset;
        bool hasTrackingInput;
        bool overrideFieldOfView;
        bool overrideAspect;
        bool overrideStereoSeparation;
        bool useEyeViewportRect;
        bool useMirrorViewportRect;
        bool pauseWhenFocusLost;
        float gpuTimeLastFrame;
        uint64_t droppedFrames;
        uint64_t framePresents;
        void* nativePointer;

        // From here on each field points to a plug-in function that gets no context argument, so a
        // plug-in has to keep its state in globals or statics.
        void (*eventCallback)(int32_t eventType, uint32_t data);
        // data is an extra number beside the event type: a pause is sent as event 6 with 1, a
        // resume as event 6 with 0.
        void (*eventGfxThreadCallback)(int32_t eventType, uint32_t data);
        bool (*updateTrackingCallback)(int32_t node, TavloVRTrackedDeviceInfo* info);
        bool (*updateDeviceInfoCallback)(TavloVRDeviceInformation* info);
        // The engine's texture goes in as nativeTexture, and the plug-in can give back its own
        // handle through outDeviceTexture. freeEyeTexture gets only the eye and the stage, so the
        // plug-in has to find its texture again from those two numbers.
        bool (*allocateEyeTexture)(int32_t eye, int32_t stage, uint32_t layout, void* nativeTexture, int32_t width,
                                   int32_t height, int32_t samples, bool sRGB, void* reserved, void** outDeviceTexture);
        bool (*freeEyeTexture)(int32_t eye, int32_t stage);
        bool (*updateProjectionMatrix)(int32_t eye, float nearPlane, float farPlane, float* matrix);
        bool (*applicationFocusLostCheck)();
        bool (*applicationShouldQuit)();
        void (*focusLostIdle)();
        // The double pointers let the plug-in return the addresses of its arrays instead of
        // filling buffers of the caller. Only an index count comes back, with no vertex count.
        void (*getOcclusionMesh)(int32_t eye, float** vertices, int32_t** indices, int32_t* indexCount);
        void (*renderViewportScaleChanged)(float scale);
        void (*occlusionMeshEye)(int32_t eye);
        void (*referenceTransformAdded)(int32_t transformInstanceID, TavloVRVector3f* position,
                                        TavloVRQuaternionf* rotation);
        void (*referenceTransformsCleared)();
        bool (*setCompositorLayer)(void* texture, TavloVRVector3f* position, TavloVRVector3f* scale);
        void (*resetCompositorLayer)();
        void (*getControllerStates)(TavloVRControllerState* states, int32_t capacity);
        bool (*shouldRestartDeviceRendering)();
    };

    // Identifies the device and carries the entry points that are not part of the configuration;
    // the remaining callbacks arrive once initialize has run. Names sit inline, so no string
    // ownership crosses the boundary.
    struct TavloVRDeviceDefinition
    {
        char deviceName[64]; // not terminated when all 64 bytes are used
        char deviceNameUI[64];
        char externalPluginName[64];
        char audioSpatializerPluginName[64];
        // Four 64-byte names end at 0x100. These four bytes, the three flags and reserved1 fill
        // the eight bytes up to the first function pointer at 0x108, so no hidden padding arises.
        uint8_t reserved0[4];
        bool reservedFlag;
        bool disableBackBufferMSAA;
        bool stereoscopicBackbuffer;
        uint8_t reserved1;
        bool (*initialize)(TavloVRDeviceSpecificConfiguration* configuration);
        bool (*getDeviceConnected)();
        uint64_t (*getGraphicsAdapterId)();
        const uint8_t* (*getAudioOutputId)();
        const uint8_t* (*getAudioInputId)();
        // Takes the record from 0x130 (304 bytes) to its pinned size: 304 + 384 = 688. A field
        // placed at the start of this space must be matched by an equal cut in the array.
        uint8_t reserved2[384];
    };

    // A table of plain function pointers, not a class with virtual functions, so its offsets do
    // not rest on a compiler's vtable layout.
    struct ITavloVR
    {
        // The definition is passed by value, so the callee gets its own copy of all 688 bytes and
        // the plug-in may build it on the stack.
        void (*RegisterVRDevice)(TavloVRDeviceDefinition definition);
        void (*RequestRecreateEyeTexturesBeforeNextUpdate)();
    };
}

const TavloInterfaceGUID kTavloVRInterfaceGUID = {0x3C1FEEFF22F14E65ULL, 0x80CCBA4F19682DF3ULL};

static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit pointers");
static_assert(sizeof(bool) == 1, "the records hold one-byte flags");

// A size check alone misses two swapped fields of equal size, and offset checks alone miss growth
// at the end, so the records get both.
static_assert(sizeof(TavloVREyeTextureConfiguration) == 32);
static_assert(offsetof(TavloVREyeTextureConfiguration, supportedLayouts) == 0x00);
static_assert(offsetof(TavloVREyeTextureConfiguration, requiresSeparateTextures) == 0x04);
static_assert(offsetof(TavloVREyeTextureConfiguration, textureWidth) == 0x08);
static_assert(offsetof(TavloVREyeTextureConfiguration, textureHeight) == 0x0C);
static_assert(offsetof(TavloVREyeTextureConfiguration, stageCount) == 0x10);
static_assert(offsetof(TavloVREyeTextureConfiguration, flippedY) == 0x14);
static_assert(offsetof(TavloVREyeTextureConfiguration, colorFormat) == 0x18);
static_assert(offsetof(TavloVREyeTextureConfiguration, prefer16BitDepth) == 0x1C);

static_assert(sizeof(TavloVRTrackedDeviceInfo) == 92);
static_assert(offsetof(TavloVRTrackedDeviceInfo, nodeName) == 0);
static_assert(offsetof(TavloVRTrackedDeviceInfo, position) == 64);
static_assert(offsetof(TavloVRTrackedDeviceInfo, rotation) == 76);

static_assert(sizeof(TavloVRControllerState) == 196);
static_assert(offsetof(TavloVRControllerState, controllerName) == 0);
static_assert(offsetof(TavloVRControllerState, axes) == 64);
static_assert(offsetof(TavloVRControllerState, buttons) == 176);

static_assert(sizeof(TavloVRDeviceSpecificConfiguration) == 352);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, modelName) == 0x00);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, fieldOfView) == 0x40);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, aspect) == 0x44);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, eyeViewportRect) == 0x48);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, mirrorViewportRect) == 0x58);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, refreshRate) == 0x68);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, eyeTextureConfiguration) == 0x6C);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, mirrorBlitMode) == 0x8C);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, disableVSync) == 0x90);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, gpuSyncMode) == 0x94);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, reservedMode) == 0x98);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, nonParallelProjection) == 0x9C);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, negateEyeOffset) == 0x9D);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, hasTrackingInput) == 0x9E);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, overrideFieldOfView) == 0x9F);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, overrideAspect) == 0xA0);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, overrideStereoSeparation) == 0xA1);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, useEyeViewportRect) == 0xA2);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, useMirrorViewportRect) == 0xA3);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, pauseWhenFocusLost) == 0xA4);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, gpuTimeLastFrame) == 0xA8);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, droppedFrames) == 0xB0);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, framePresents) == 0xB8);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, nativePointer) == 0xC0);
// The 19 callbacks take the rest of the record, eight bytes each: 0xC8 (200) + 19 * 8 = 352.
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, eventCallback) == 0xC8);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, eventGfxThreadCallback) == 0xD0);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, updateTrackingCallback) == 0xD8);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, updateDeviceInfoCallback) == 0xE0);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, allocateEyeTexture) == 0xE8);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, freeEyeTexture) == 0xF0);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, updateProjectionMatrix) == 0xF8);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, applicationFocusLostCheck) == 0x100);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, applicationShouldQuit) == 0x108);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, focusLostIdle) == 0x110);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, getOcclusionMesh) == 0x118);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, renderViewportScaleChanged) == 0x120);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, occlusionMeshEye) == 0x128);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, referenceTransformAdded) == 0x130);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, referenceTransformsCleared) == 0x138);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, setCompositorLayer) == 0x140);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, resetCompositorLayer) == 0x148);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, getControllerStates) == 0x150);
static_assert(offsetof(TavloVRDeviceSpecificConfiguration, shouldRestartDeviceRendering) == 0x158);

static_assert(sizeof(TavloVRDeviceDefinition) == 688);
static_assert(offsetof(TavloVRDeviceDefinition, deviceName) == 0x000);
static_assert(offsetof(TavloVRDeviceDefinition, deviceNameUI) == 0x040);
static_assert(offsetof(TavloVRDeviceDefinition, externalPluginName) == 0x080);
static_assert(offsetof(TavloVRDeviceDefinition, audioSpatializerPluginName) == 0x0C0);
static_assert(offsetof(TavloVRDeviceDefinition, reserved0) == 0x100);
static_assert(offsetof(TavloVRDeviceDefinition, reservedFlag) == 0x104);
static_assert(offsetof(TavloVRDeviceDefinition, disableBackBufferMSAA) == 0x105);
static_assert(offsetof(TavloVRDeviceDefinition, stereoscopicBackbuffer) == 0x106);
static_assert(offsetof(TavloVRDeviceDefinition, initialize) == 0x108);
static_assert(offsetof(TavloVRDeviceDefinition, getDeviceConnected) == 0x110);
static_assert(offsetof(TavloVRDeviceDefinition, getGraphicsAdapterId) == 0x118);
static_assert(offsetof(TavloVRDeviceDefinition, getAudioOutputId) == 0x120);
static_assert(offsetof(TavloVRDeviceDefinition, getAudioInputId) == 0x128);
static_assert(offsetof(TavloVRDeviceDefinition, reserved2) == 0x130);

// Two pointers of eight bytes. A plug-in calls through these offsets, so the entries cannot be
// reordered without breaking plug-ins already built.
static_assert(sizeof(ITavloVR) == 16);
static_assert(offsetof(ITavloVR, RegisterVRDevice) == 0);
static_assert(offsetof(ITavloVR, RequestRecreateEyeTexturesBeforeNextUpdate) == 8);
