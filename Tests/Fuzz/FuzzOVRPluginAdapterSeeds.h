/*
 * Builds the starting inputs for the adapter's harness by copying a plain record to bytes. Seeds
 * starts from one record of defaults, changes copies of it, and passes each through Serialize; the
 * harness does the reverse with a memcpy, so the memory layout is the input format.
 */
#pragma once
// The answers of the simulated headset runtime as the Oculus adapter's harness takes them: the
// input's bytes laid over this record, which starts at the runtime's defaults.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/VR/VROculusRecords.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzovrplugin
{
// Fields must stay plain data, since raw bytes are copied over them. Adding or moving one shifts
// the meaning of every stored input after that point.
struct Answers
{
    int32_t present = 1;
    int32_t initializeResult = 1;
    int32_t setScaleResult = 1;
    int32_t setFlipResult = 1;
    OvrpSizei eyeSize = {1000, 1200};
    int32_t stageCount = 3;
    int32_t previewRectResult = 1;
    OvrpRecti previewRect = {0, 0, 1000, 1100};
    OvrpFrustumf frustum = {0.1f, 1000.0f, 1.6f, 1.7f};
    // Zeroed here, rotation included; both users set qw to 1 afterwards.
    OvrpPosef pose[10] = {};
    int32_t tracked[10] = {};
    OvrpControllerState remote = {};
    OvrpControllerState touch = {};
    int32_t hasFocus = 1;
    int32_t shouldQuit = 0;
    int32_t shouldRecreate = 0;
    int32_t renderer = 17;
    // Held as bits because the scale event carries an integer.
    uint32_t renderScaleBits = 0x3FC00000u; // 1.5
    float viewportScale = 0.5f;
    char productName[80] = "Simulated Headset";
};

inline fuzz::Bytes Serialize(const Answers& answers)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&answers);
    return fuzz::Bytes(p, p + sizeof(answers));
}

inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds()
{
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    Answers answers;
    for (OvrpPosef& pose : answers.pose)
        pose.qw = 1.0f;
    seeds.emplace_back("defaults", Serialize(answers));

    // Copied after the poses are set, so it keeps their identity rotations.
    Answers controllers = answers;
    controllers.remote.connected = 4;
    controllers.remote.buttons = 0x3F0000u;
    controllers.touch.connected = 3;
    controllers.touch.indexTrigger[0] = 0.25f;
    controllers.touch.indexTrigger[1] = 0.75f;
    controllers.tracked[3] = controllers.tracked[4] = 1;
    seeds.emplace_back("controllers", Serialize(controllers));

    Answers hostile = answers;
    hostile.eyeSize = {0, -5};
    hostile.previewRect = {-1, 0x7FFFFFFF, 0x7FFFFFFF, -7};
    // Equal near and far distances leave no depth range.
    hostile.frustum = {0.0f, 0.0f, 0.0f, 0.0f};
    hostile.renderScaleBits = 0x7FC00000u; // NaN
    hostile.viewportScale = -3.0f;
    hostile.renderer = 16;
    seeds.emplace_back("hostile_sizes", Serialize(hostile));
    return seeds;
}
} // namespace fuzzovrplugin
