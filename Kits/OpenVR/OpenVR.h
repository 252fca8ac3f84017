#pragma once
// The simulated room-scale runtime of Kits/OpenVR: the library "openvr_api" with its six entry
// points and three interface objects over the simulated headset of Kits/VRHeadset, answering from a
// script (no runtime exists on this machine) and recording what it was told. As loaded, the script
// follows the headset: the head's pose at each pose wait is the headset's scripted head path (its
// script from the environment, as the headset's plug-in build reads it), the eyes half its
// separation aside, and the pose wait blocks the caller until the next vertical sync of a clock at
// the refresh rate. A controller that resets the script (the tests) gets fixed answers, a pose
// wait that runs free and vertical syncs only from openvrsim_Vsync. Submitted OpenGL textures are
// read back through the headset's read-back.
#include <cstdint>

#include "Runtime/VR/VROpenVRRecords.h"

extern "C"
{
    struct OpenVRSimSubmit
    {
        int32_t eye;
        void* handle;
        int32_t api;
        OpenVRTextureBounds bounds;
    };
    struct OpenVRSimScript
    {
        int32_t initError = 0;
        bool systemAvailable = true;
        bool chaperoneAvailable = true;
        bool compositorAvailable = true;
        bool hmdPresent = true;
        uint32_t recommendedWidth = 1512;
        uint32_t recommendedHeight = 1680;
        bool lowResources = false;
        float tangents[2][4] = {{-1.2f, 1.0f, -1.1f, 1.1f}, {-1.0f, 1.2f, -1.1f, 1.1f}}; // left right top bottom
        float eyeOffset = 0.032f;
        OpenVRTrackedDevicePose poses[kOpenVRMaxDevices] = {};
        int32_t deviceClass[kOpenVRMaxDevices] = {};
        int32_t role[kOpenVRMaxDevices] = {};
        int32_t axisType[kOpenVRMaxDevices][5] = {};
        OpenVRControllerState controller[kOpenVRMaxDevices] = {};
        const char* strings[4] = {"simulated", "Simulated Headset", "SIM-0001", "simulated_model"}; // 1000-1003
        uint32_t stringLength = 0; // 0: the text's own length; else this many bytes copied unterminated
        float refreshRate = 90.0f;
        int32_t refreshError = 0;
        int32_t trackingSpace = 1;
        OpenVRHiddenAreaMesh mesh[2] = {};
        bool frameTimingResult = true;
        uint32_t framePresents = 7;
        uint32_t droppedFrames = 2;
        float gpuTime = 3.5f;
        bool freeRunning = true;    // the pose wait returns at once
        bool followHeadset = false; // the head's pose at each wait from the headset's path
        bool vsyncClock = false;    // vertical syncs also come from a clock at the refresh rate
    };
    struct OpenVRSimRecord
    {
        int32_t inits;
        int32_t shutdowns;
        int32_t waits;
        int32_t recenters;
        int32_t submitCount;
        OpenVRSimSubmit submits[64];
        int32_t heldWaits; // pose waits that were held until a vertical sync
    };
    OpenVRSimScript* openvrsim_Script();
    OpenVRSimRecord* openvrsim_Record();
    void openvrsim_Reset();
    // One simulated vertical sync: releases a waiting pose query.
    void openvrsim_Vsync();
    // The number of pose waits begun, for a controller that waits for a waiter.
    int32_t openvrsim_WaitsBegun();
}
