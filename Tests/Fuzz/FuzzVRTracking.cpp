// What a VR device hands back each frame through its tracking and controller callbacks: node
// records and controller states for several frames, then the pose, separation, view-matrix and
// joystick queries. From finite input no NaN may reach a pose or a view matrix, and the device is
// never given, nor read past, more than the 12 controller states.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/VR/VRInput.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzVRTrackingSeeds.h"

namespace
{
// Input after the fourth frame is left unread.
const int kMaxFrames = 4;

// One parsed frame. Each list can hold up to 255 records, as its count is a single byte, so it may
// hold more controllers than the device can take.
struct Frame
{
    std::vector<TavloVRTrackedDeviceInfo> nodes;
    std::vector<TavloVRControllerState> controllers;
};
std::vector<Frame> s_Frames;
// Index of the frame being played. Both callbacks index s_Frames with it, so it must stay below
// the size whenever they run.
size_t s_Frame = 0;
bool s_AllFinite = true;

// An index outside the frame's nodes returns false and leaves info untouched.
bool ReportNode(int32_t node, TavloVRTrackedDeviceInfo* info)
{
    const std::vector<TavloVRTrackedDeviceInfo>& nodes = s_Frames[s_Frame].nodes;
    if (node < 0 || size_t(node) >= nodes.size())
        return false;
    *info = nodes[size_t(node)];
    return true;
}

void ReportControllers(TavloVRControllerState* states, int32_t capacity)
{
    if (capacity != VRInput::kMaxControllers)
        abort();
    const std::vector<TavloVRControllerState>& controllers = s_Frames[s_Frame].controllers;
    // A frame with 200 controllers is cut to the capacity. With fewer, the remaining states keep
    // what the caller had in them.
    for (size_t i = 0; i < controllers.size() && i < size_t(capacity); ++i)
        states[i] = controllers[i];
}

bool Finite(float value)
{
    return std::isfinite(value);
}

// One non-finite node value in any frame turns this check off for the whole input, earlier frames
// included.
void CheckFinite(float value)
{
    if (s_AllFinite && !Finite(value))
        abort();
}

// Finite input must give finite answers.
void NoteFinite(const TavloVRTrackedDeviceInfo& info)
{
    const float values[] = {info.position.x, info.position.y, info.position.z, info.rotation.x,
                            info.rotation.y, info.rotation.z, info.rotation.w};
    for (float value : values)
        s_AllFinite = s_AllFinite && Finite(value);
}

// Reads a count byte, then that many raw records. Truncated input returns false but keeps the
// whole records before the cut: a count of 3 with 200 bytes left yields two 92-byte nodes, and the
// last 16 bytes stay unread.
template<class T>
bool ReadRecords(fuzz::Input& input, std::vector<T>& out)
{
    const size_t count = input.Byte();
    for (size_t i = 0; i < count; ++i)
    {
        if (input.Remaining() < sizeof(T))
            return false;
        T record;
        // Copied because the cursor may not be aligned for T.
        std::memcpy(&record, input.Cursor(), sizeof(T));
        input.Skip(sizeof(T));
        out.push_back(record);
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteVRTrackingSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    // The globals outlive a call, so the previous input's frames must go first.
    s_Frames.clear();
    s_AllFinite = true;
    while (s_Frames.size() < size_t(kMaxFrames) && input.Remaining() > 0)
    {
        Frame frame;
        // A cut in the nodes skips the controllers through the short circuit. The partial frame is
        // still played, as the last one.
        const bool whole = ReadRecords(input, frame.nodes) && ReadRecords(input, frame.controllers);
        for (const TavloVRTrackedDeviceInfo& node : frame.nodes)
            NoteFinite(node);
        s_Frames.push_back(std::move(frame));
        if (!whole)
            break;
    }
    if (s_Frames.empty())
        return 0;

    TavloVRDeviceSpecificConfiguration configuration;
    // Zeroing leaves the callbacks not set below null.
    std::memset(&configuration, 0, sizeof(configuration));
    configuration.hasTrackingInput = true;
    configuration.updateTrackingCallback = &ReportNode;
    configuration.getControllerStates = &ReportControllers;
    VRInput tracking(&configuration);
    // The global itself is the loop counter, so the callbacks serve the frame being updated. One
    // VRInput lives through all frames and carries its state between them.
    for (s_Frame = 0; s_Frame < s_Frames.size(); ++s_Frame)
    {
        tracking.UpdateTrackedDevices();
        tracking.UpdateControllerInput();
        std::vector<std::string> names;
        tracking.GetTrackedNodeNames(names);
        CheckFinite(tracking.GetEyeSeparation());
        for (const std::string& name : names)
        {
            const Vector3f position = tracking.GetLocalPosition(name, PPtr<Transform>());
            const Quaternionf rotation = tracking.GetLocalRotation(name, PPtr<Transform>());
            const Matrix4x4f view = tracking.GetWorldToCameraMatrix(name, PPtr<Transform>());
            // A NaN or infinity in one component makes the sum non-finite too, so one check covers
            // them all.
            CheckFinite(position.x + position.y + position.z);
            CheckFinite(rotation.x + rotation.y + rotation.z + rotation.w);
            for (int i = 0; i < 16; ++i)
                CheckFinite(view[i]);
        }
    }
    if (InputManager* manager = GetInputManagerPtr())
    {
        // Checked without regard to s_AllFinite: axis values must be finite whatever the
        // controllers reported.
        for (int joystick = 0; joystick < 12; ++joystick)
            for (int axis = 0; axis < VRInput::kControllerAxes; ++axis)
                if (!Finite(manager->GetJoystickPosition(joystick, axis)))
                    abort();
        // The manager outlives this input, so its axes are reset before the next one.
        manager->ResetInputAxes();
    }
    return 0;
}
