/*
 * Defines the record that serves as both the harness's input format and its set of default
 * answers, and builds the starting inputs from it. Each seed begins as Defaults(), has some fields
 * changed and is turned into raw bytes by Serialize, which the harness later copies back over a
 * fresh default record. Writing and reading therefore depend on the same struct layout, padding
 * included.
 */
#pragma once
// The answers of the simulated room-scale runtime as the OpenVR adapter's harness takes them: the
// input's bytes laid over this record, which starts at the runtime's defaults (a shorter input
// keeps the defaults of the fields it does not reach).
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/VR/VROpenVRRecords.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzopenvr
{
// Field order is the input format: moving, resizing or inserting a field shifts what the bytes of
// stored inputs mean. The record must stay trivially copyable, since it is filled and written out
// as bytes.
struct Answers
{
    uint32_t recommendedWidth = 1512;
    uint32_t recommendedHeight = 1680;
    // Flags are bytes rather than bools, so that whatever the input lays here is a legal value to
    // read.
    uint8_t lowResources = 0;
    uint8_t hmdPresent = 1;
    uint8_t chaperoneAvailable = 1;
    uint8_t compositorAvailable = 1;
    float tangents[2][4] = {{-1.2f, 1.0f, -1.1f, 1.1f}, {-1.0f, 1.2f, -1.1f, 1.1f}};
    float eyeOffset = 0.032f;
    OpenVRTrackedDevicePose poses[kOpenVRMaxDevices] = {};
    int32_t deviceClass[kOpenVRMaxDevices] = {};
    int32_t role[kOpenVRMaxDevices] = {};
    int32_t axisType[kOpenVRMaxDevices][5] = {};
    OpenVRControllerState controller[kOpenVRMaxDevices] = {};
    uint32_t stringLength = 0;
    float refreshRate = 90.0f;
    int32_t refreshError = 0;
    int32_t trackingSpace = 1;
    int32_t meshTriangles[2] = {0, 0};
    uint8_t frameTimingResult = 1;
    uint32_t framePresents = 7;
    uint32_t droppedFrames = 2;
    float gpuTime = 3.5f;
    char strings[4][40] = {"simulated", "Simulated Headset", "SIM-0001", "simulated_model"};
};

inline Answers Defaults()
{
    Answers answers;
    // Every pose gets an identity rotation, but only device 0 is marked valid and connected,
    // raised by 1.6 along the second axis.
    for (OpenVRTrackedDevicePose& pose : answers.poses)
        pose.deviceToTracking.m[0][0] = pose.deviceToTracking.m[1][1] = pose.deviceToTracking.m[2][2] = 1.0f;
    answers.poses[0].deviceToTracking.m[1][3] = 1.6f;
    answers.poses[0].trackingResult = 200;
    answers.poses[0].poseIsValid = true;
    answers.poses[0].deviceIsConnected = true;
    return answers;
}

inline fuzz::Bytes Serialize(const Answers& answers)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&answers);
    return fuzz::Bytes(p, p + sizeof(answers));
}

inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds()
{
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    Answers answers = Defaults();
    seeds.emplace_back("defaults", Serialize(answers));

    Answers controllers = Defaults();
    // Devices 1 and 3 are used and 2 is left at its defaults, so the controllers are not adjacent.
    controllers.deviceClass[1] = controllers.deviceClass[3] = 2;
    controllers.role[1] = 1;
    controllers.role[3] = 2;
    // Copying pose 0 also copies its valid and connected flags.
    controllers.poses[1] = controllers.poses[3] = controllers.poses[0];
    const int32_t types[5] = {1, 3, 3, 2, 0};
    std::memcpy(controllers.axisType[1], types, sizeof(types));
    std::memcpy(controllers.axisType[3], types, sizeof(types));
    // Only device 3 has an axis moved and buttons pressed; device 1 reports a controller at rest.
    controllers.controller[3].axis[1][0] = 0.5f;
    controllers.controller[3].buttonPressed = (1ull << 1) | (1ull << 2) | (1ull << 32);
    controllers.meshTriangles[0] = controllers.meshTriangles[1] = 8;
    seeds.emplace_back("controllers_and_mesh", Serialize(controllers));

    Answers hostile = Defaults();
    hostile.lowResources = 1;
    // The pose stays marked valid, so the two flags disagree.
    hostile.poses[0].deviceIsConnected = false;
    hostile.stringLength = 128;
    // One eye reports a negative count, which Apply pairs with a null pointer; the other reports
    // far more triangles than it stores.
    hostile.meshTriangles[0] = -5;
    hostile.meshTriangles[1] = 1 << 30;
    // All-zero tangents give a view of no width or height, where opposite edges coincide.
    std::memset(hostile.tangents, 0, sizeof(hostile.tangents));
    hostile.recommendedWidth = 0xFFFFFFFFu;
    seeds.emplace_back("hostile_sizes", Serialize(hostile));
    return seeds;
}
} // namespace fuzzopenvr
