#pragma once
// The simulated room-scale runtime of Kits/OpenVR: the library "openvr_api" with its six entry
// points and three interface objects, answering from a script its controller sets (no runtime
// exists on this machine), recording what it was told. The pose wait blocks the caller until the
// next simulated vertical sync unless the script lets it run free.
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
        bool freeRunning = true; // the pose wait returns at once
    };
    struct OpenVRSimRecord
    {
        int32_t inits;
        int32_t shutdowns;
        int32_t waits;
        int32_t recenters;
        int32_t submitCount;
        OpenVRSimSubmit submits[64];
    };
    OpenVRSimScript* openvrsim_Script();
    OpenVRSimRecord* openvrsim_Record();
    void openvrsim_Reset();
    // One simulated vertical sync: releases a waiting pose query.
    void openvrsim_Vsync();
    // The number of pose waits begun, for a controller that waits for a waiter.
    int32_t openvrsim_WaitsBegun();
}
