#pragma once
// A simulated head-mounted display, written against the VR plug-in records alone: the device
// "VRHeadset" with a scripted head path (position fixed, yaw moving evenly between two angles over
// a number of frames, then held), eyes at half the separation either side along the head's x axis,
// two hands, up to 12 controllers with scripted sticks and buttons, a projection it writes for one
// eye when asked, an occlusion mesh per eye and a compositor layer it keeps. Its frame is the one
// the engine's update event names. Main thread, like the engine's calls into a device.
#include <cstdint>

#include "Runtime/VR/PluginInterface/TavloVRDevice.h"

struct VRHeadsetScript
{
    float headPosition[3] = {0.0f, 1.7f, 0.0f};
    float startYawDegrees = 0.0f;
    float endYawDegrees = 0.0f;
    int turnFrames = 0; // 0: the end yaw from the first frame
    float separation = 0.064f;
    int controllerCount = 2; // at most 12 are written, whatever is asked
    int projectionEye = -1;  // the eye whose projection the headset writes itself; -1 none
    int eyeTextureWidth = 128;
    int eyeTextureHeight = 128;
};

struct VRHeadsetLayer
{
    bool shown = false;
    void* texture = nullptr;
    TavloVRVector3f position = {0.0f, 0.0f, 0.0f};
    TavloVRVector3f scale = {0.0f, 0.0f, 0.0f};
};

namespace VRHeadset
{
constexpr int kMaxControllers = 12;
constexpr int kOcclusionIndexCount = 24; // eight triangles around the lens edge
// The definition to register, and the script its next initialisation follows.
TavloVRDeviceDefinition GetDefinition();
void SetScript(const VRHeadsetScript& script);
const VRHeadsetScript& GetScript();
// The head's pose at a frame, as the headset reports it.
void GetHeadPose(int frame, TavloVRVector3f& position, TavloVRQuaternionf& rotation);
int GetFrame();
const VRHeadsetLayer& GetLayer();
// The projection it writes for its eye: a symmetric frustum of 100 degrees, square.
void WriteProjection(float nearPlane, float farPlane, float* matrix);
} // namespace VRHeadset
