#pragma once
// Seeds of the VR tracking harness: frames of what a headset hands back, each a node count, that
// many 92-byte node records, a controller count and that many 196-byte controller states. A head
// turning 90 degrees with its eyes half the separation either side and two hands, two controllers
// with sticks and buttons; a full set of 12 controllers; names that fill all 64 bytes.
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/VR/PluginInterface/TavloVRDevice.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline TavloVRTrackedDeviceInfo TrackingNode(const char* name, float x, float y, float z, float yawDegrees)
{
    TavloVRTrackedDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.nodeName, name, sizeof(info.nodeName));
    const float half = yawDegrees * 0.5f * float(M_PI) / 180.0f;
    info.position = {x, y, z};
    info.rotation = {0.0f, std::sin(half), 0.0f, std::cos(half)};
    return info;
}

inline TavloVRControllerState TrackingController(const char* name)
{
    TavloVRControllerState state;
    std::memset(&state, 0, sizeof(state));
    std::strncpy(state.controllerName, name, sizeof(state.controllerName));
    for (float& axis : state.axes)
        axis = 255.0f;
    std::memset(state.buttons, 0xFF, sizeof(state.buttons));
    return state;
}

template<class T>
void AppendRecord(Bytes& bytes, const T& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

inline void WriteVRTrackingSeeds(const std::string& folder)
{
    Bytes turn;
    for (int frame = 0; frame < 4; ++frame)
    {
        const float yaw = 30.0f * float(frame);
        const float radians = yaw * float(M_PI) / 180.0f;
        // The eyes lie along the head's x axis, which turns with it.
        const float ex = 0.032f * std::cos(radians), ez = -0.032f * std::sin(radians);
        turn.push_back(4);
        AppendRecord(turn, TrackingNode("HMD1_LeftEye", -ex, 1.7f, -ez, yaw));
        AppendRecord(turn, TrackingNode("HMD1_RightEye", ex, 1.7f, ez, yaw));
        AppendRecord(turn, TrackingNode("HMD1_LeftHand", -0.2f, 1.2f, 0.3f, yaw));
        AppendRecord(turn, TrackingNode("HMD1_Righthand", 0.2f, 1.2f, 0.3f, yaw));
        TavloVRControllerState left = TrackingController("Simulated Left Controller");
        TavloVRControllerState right = TrackingController("Simulated Right Controller");
        left.axes[0] = 0.25f * float(frame);
        left.buttons[2] = uint8_t(frame & 1);
        right.axes[1] = -0.5f;
        right.buttons[2] = 1;
        turn.push_back(2);
        AppendRecord(turn, left);
        AppendRecord(turn, right);
    }
    WriteSeed(folder, "head-turn", turn);

    Bytes twelve;
    twelve.push_back(0);
    twelve.push_back(12);
    for (int i = 0; i < 12; ++i)
    {
        TavloVRControllerState state = TrackingController(("Simulated Controller " + std::to_string(i)).c_str());
        state.buttons[i] = 1;
        state.axes[i] = 1.0f;
        AppendRecord(twelve, state);
    }
    WriteSeed(folder, "twelve-controllers", twelve);

    Bytes full;
    TavloVRTrackedDeviceInfo node = TrackingNode("", 0.0f, 1.0f, 0.0f, 45.0f);
    std::memset(node.nodeName, 'N', sizeof(node.nodeName));
    TavloVRControllerState state = TrackingController("");
    std::memset(state.controllerName, 'C', sizeof(state.controllerName));
    full.push_back(1);
    AppendRecord(full, node);
    full.push_back(1);
    AppendRecord(full, state);
    WriteSeed(folder, "full-names", full);
}
} // namespace fuzz
