#pragma once
// A simulated head-mounted display, written against the VR plug-in records alone: the device
// "VRHeadset" with a scripted head path (position fixed, yaw moving evenly between two angles over
// a number of frames, then held), eyes at half the separation either side along the head's x axis,
// two hands, up to 12 controllers with scripted sticks and buttons, a projection it writes for one
// eye when asked, an occlusion mesh per eye and a compositor layer it keeps. Its frame is the one
// the engine's update event names. Main thread, like the engine's calls into a device, except the
// eye textures: the engine hands over each stage's textures as it makes them, and at the end of
// each frame's rendering (a render-thread event) the headset reads the stage of that frame back
// through OpenGL into a mirror, which any thread may copy. It says on standard output, a line each
// time ("VRHeadset: ..."), when its focus goes and comes back, when it first asks to quit, when it
// is unplugged and plugged back in, when rendering to it starts and stops (with the eyes read back
// since the start and the eye textures it still holds), and when its compositor layer is set
// (position, scale) and reset (the seconds it was shown), so that a game's run shows them. A layer
// it is shown is composed over each eye's mirror: the layer's texture, read back once, on a quad
// of the layer's scale at the layer's position from the head (z ahead), seen from that eye
// through the headset's own projection (WriteProjection).
#include <cstdint>
#include <string>
#include <vector>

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
    int stageCount = 1; // 1 to VRHeadset::kMaxStages
    // From the first focus check at or after this frame the headset reports its focus lost for
    // focusLostChecks checks (a paused player checks without starting frames), then back; -1 never.
    int focusLostAtFrame = -1;
    int focusLostChecks = 0;
    int quitAtFrame = -1;         // from this frame on it asks the player to quit; -1 never
    int disconnectedAtFrame = -1; // from this frame on it reports itself unplugged; -1 never
    // Unplugged, it answers this many connection checks (an inactive device gets no frames) before
    // it is plugged back in for good, even once the engine has made it afresh; -1 never.
    int reconnectAfterChecks = -1;
};

// One eye of the stage the headset read back last: 8-bit RGBA, the bottom row first (as OpenGL
// reads it); frame is the frame it was read at, -1 before any.
struct VRHeadsetEyeMirror
{
    int frame = -1;
    int stage = -1;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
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
constexpr int kMaxStages = 4;
constexpr int kMaxEyeTextureSize = 8192; // a larger texture is not read back
// The definition to register, and the script its next initialisation follows.
TavloVRDeviceDefinition GetDefinition();
void SetScript(const VRHeadsetScript& script);
const VRHeadsetScript& GetScript();
// The head's pose at a frame, as the headset reports it.
void GetHeadPose(int frame, TavloVRVector3f& position, TavloVRQuaternionf& rotation);
int GetFrame();
// The passes a paused player idled through while the headset's focus was lost.
int GetFocusLostIdleCount();
VRHeadsetLayer GetLayer();
// A texture's level 0 as 8-bit RGBA (bottom row first), read by name through the calling thread's
// OpenGL context without disturbing the bindings the engine's state cache trusts. With width and
// height 0 the texture's own size is asked for and written back; either way a size outside 1 to
// kMaxEyeTextureSize, a multisampled texture, no context or name 0 reads nothing and gives false.
bool ReadTextureImage(uint32_t name, int samples, int& width, int& height, std::vector<uint8_t>& out);
// Writes the rectangle [x0, x1) x [y0, y1) of an RGBA image (bottom row first) to path as a binary
// PPM, top row first; false when the rectangle is not inside the image or the file cannot be made.
bool WriteImageFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int x0, int y0,
                    int x1, int y1);
// The projection it writes for its eye: a symmetric frustum of 100 degrees, square.
void WriteProjection(float nearPlane, float farPlane, float* matrix);
// An eye's occlusion mesh (0 left, else right): kOcclusionIndexCount indices into pairs of
// normalised positions on the eye's texture (x from the left, y up from the bottom), the lens edge
// ring that the engine draws black over each eye.
void GetOcclusionMesh(int eye, const float*& vertices, const int32_t*& indices);
// The textures the engine gave the headset and still holds (allocated and not yet freed).
int GetHeldEyeTextureCount();
// A copy of an eye's mirror (0 left, 1 right); false for another eye or before any read-back.
bool GetEyeMirror(int eye, VRHeadsetEyeMirror& out);
// The script a plug-in build starts with: the defaults, with the eye separation from the
// environment's VRHEADSET_SEPARATION when it holds a number from 0 to 1, the focus loss from
// VRHEADSET_FOCUS_LOST ("<frame>,<checks>", both from 0 to 1,000,000) and the quit request from
// VRHEADSET_QUIT_FRAME (the same range), the unplugging from VRHEADSET_UNPLUGGED ("<frame>" for
// good, or "<frame>,<checks>" to be plugged back in after that many connection checks; the same
// range), a head turn from VRHEADSET_TURN ("<degrees>,<frames>": from straight ahead to that yaw,
// -360 to 360 with the negative turns to the left, in equal steps over that many frames); anything else there is ignored. And where it writes a frame's mirrors: with VRHEADSET_MIRROR_FOLDER and
// VRHEADSET_MIRROR_FRAME set, that frame's eyes go to "eye-0.ppm" and "eye-1.ppm" in the folder (binary PPM, top row
// first).
void ApplyEnvironment();
} // namespace VRHeadset
