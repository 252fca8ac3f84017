/*
 * Plays the part of a VR device: it hands the engine a table of callbacks and answers them from a
 * script and the current frame number instead of hardware. GetDefinition leads to Initialize,
 * which resets the run and installs the callbacks; the update event then sets s_Frame, from which
 * the pose, controllers, focus, quit and plug answers are worked out. On the render thread the
 * after-rendering event reads a stage's eye textures back, lays the compositor layer over them and
 * keeps the result as mirrors. s_EyeLock guards what the two threads share there. A script is to
 * be set, directly or through ApplyEnvironment, before the initialisation that should follow it.
 */
#include "Kits/VRHeadset/VRHeadset.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// Constant-initialised (constinit), so a runtime built over the headset may use them from its own
// static initialisers.
constinit VRHeadsetScript s_Script;
// Written by the update event and by Initialize, and read by nearly every scripted answer, so all
// answers given between two updates agree on the frame.
int s_Frame = 0;

// The engine's eye textures by stage and eye, as it handed them over (render thread, or wherever
// the backend makes surfaces), and the mirrors read from them; both under s_EyeLock.
struct HeldEyeTexture
{
    // Kept apart from name, so a freed slot is told by this flag and not by a texture number.
    bool held = false;
    uint32_t name = 0; // the OpenGL texture
    int width = 0, height = 0, samples = 0;
};
// Not recursive: HeldEyeTextures, ComposeLayer and WriteMirrorFile expect the caller to hold it,
// while GetLayer, ClearLayer and the public getters of eye data take it themselves and must be
// called without it.
std::mutex s_EyeLock;
constinit HeldEyeTexture s_EyeTextures[VRHeadset::kMaxStages][2];
constinit VRHeadsetEyeMirror s_Mirrors[2];
// The compositor layer (set on the main thread, composed on the render thread) and its texture's
// pixels, read back on the render thread the first time it is composed.
constinit VRHeadsetLayer s_Layer;
// Empty also stands for a layer texture that could not be read, in which case nothing is composed.
constinit std::vector<uint8_t> s_LayerPixels;
int s_LayerWidth = 0, s_LayerHeight = 0;
// True once a read was tried for the current layer, whether or not it worked.
bool s_LayerRead = false;
// Made on first use: the simulated runtimes built over the headset read its script from their own
// static initialisers, which may run before this file's.
std::string& MirrorFolder()
{
    static std::string s_MirrorFolder;
    return s_MirrorFolder;
}
// -1 matches no frame, because the frame numbers read back have their top bit cleared and cannot
// be negative.
int s_MirrorFrame = -1;

// The focus loss in progress: checks left to report it; -1 before it began.
int s_FocusLostChecksLeft = -1;
// Counts calls of FocusLostIdle, not focus checks, so it may differ from the number of checks
// scripted.
int s_FocusLostIdles = 0;
bool s_SaidFocusBack = false;
bool s_SaidQuit = false;
// The eyes read back since rendering to the headset last started (under s_EyeLock).
int s_ReadBacks = 0;

// The unplugging: kept across initialisations, since a headset plugged back in is made afresh by
// the engine and must not come out again when its frames restart. Reset by a new script.
enum class Plug
{
    kIn,
    kOut,
    kBackIn
};
// Goes kIn, kOut, kBackIn and no further. kBackIn is apart from kIn because Connected tests the
// unplugging frame only in kIn, so the headset cannot come out a second time.
Plug s_Plug = Plug::kIn;
int s_UnpluggedChecks = 0;
// When the compositor layer was last set, for the time it was shown.
std::chrono::steady_clock::time_point s_LayerSetAt;

const float kPi = 3.14159265358979f;

// A ring of eight triangles between the lens edge and the corners, in normalised screen positions.
float s_OcclusionVertices[2][32];
int32_t s_OcclusionIndices[VRHeadset::kOcclusionIndexCount];

// Each eye has 16 points in the order inner 0, outer 0, inner 1, outer 1 and so on, at steps of 45
// degrees, so inner point i has index 2i and outer point i has 2i + 1. The work is done once,
// since the mesh depends on nothing in the script.
void BuildOcclusionMesh()
{
    static bool s_Built = false;
    if (s_Built)
        return;
    s_Built = true;
    for (int eye = 0; eye < 2; ++eye)
    {
        // The lens centre is moved 0.05 towards the nose: to the right for the left eye, to the
        // left for the right eye.
        const float centre = eye == 0 ? 0.55f : 0.45f;
        for (int i = 0; i < 8; ++i)
        {
            const float angle = float(i) * kPi / 4.0f;
            s_OcclusionVertices[eye][4 * i + 0] = centre + 0.48f * std::cos(angle);
            s_OcclusionVertices[eye][4 * i + 1] = 0.5f + 0.48f * std::sin(angle);
            // The outer radius of 0.75 runs past the screen: for the left eye the first outer
            // point is at x = 0.55 + 0.75 = 1.3, outside the 0 to 1 range.
            s_OcclusionVertices[eye][4 * i + 2] = centre + 0.75f * std::cos(angle);
            s_OcclusionVertices[eye][4 * i + 3] = 0.5f + 0.75f * std::sin(angle);
        }
    }
    for (int i = 0; i < 8; ++i)
    {
        s_OcclusionIndices[3 * i + 0] = 2 * i;
        s_OcclusionIndices[3 * i + 1] = 2 * i + 1;
        // The remainder closes the ring: the last triangle, i = 7, is 14, 15, 0 instead of
        // pointing at a vertex 16 that does not exist.
        s_OcclusionIndices[3 * i + 2] = (2 * i + 2) % 16;
    }
}

// With a turn from 0 to 90 degrees over 30 frames, frame 10 gives 30 degrees, and frame 30 and
// later give 90. A turnFrames of 0 or less is answered first, which also keeps the division below
// from dividing by zero; a negative frame counts as frame 0.
float YawAt(int frame)
{
    if (s_Script.turnFrames <= 0 || frame >= s_Script.turnFrames)
        return s_Script.endYawDegrees;
    const float t = float(frame < 0 ? 0 : frame) / float(s_Script.turnFrames);
    return s_Script.startYawDegrees + (s_Script.endYawDegrees - s_Script.startYawDegrees) * t;
}

// Places a node by an offset in the head's own axes, turned by the yaw, while down stays vertical.
// At a yaw of 90 degrees, side 0.2 and forward 0.3 move the node by +0.3 in x and -0.2 in z. The
// node takes the head's rotation unchanged.
void Node(TavloVRTrackedDeviceInfo* info, const char* name, float side, float forward, float down)
{
    TavloVRVector3f head;
    TavloVRQuaternionf rotation;
    VRHeadset::GetHeadPose(s_Frame, head, rotation);
    const float yaw = YawAt(s_Frame) * kPi / 180.0f;
    // The head's x axis is (cos yaw, 0, -sin yaw), its forward (sin yaw, 0, cos yaw).
    std::memset(info->nodeName, 0, sizeof(info->nodeName));
    // One byte less than the field is copied, so the zero left by the memset above ends even a
    // name that is too long.
    std::strncpy(info->nodeName, name, sizeof(info->nodeName) - 1);
    info->position = {head.x + side * std::cos(yaw) + forward * std::sin(yaw), head.y - down,
                      head.z - side * std::sin(yaw) + forward * std::cos(yaw)};
    info->rotation = rotation;
}

bool UpdateTracking(int32_t node, TavloVRTrackedDeviceInfo* info)
{
    // The default separation of 0.064 puts the eyes 0.032 to either side of the head position.
    const float half = s_Script.separation * 0.5f;
    switch (node)
    {
    case 0:
        Node(info, "HMD1_LeftEye", -half, 0.0f, 0.0f);
        return true;
    case 1:
        Node(info, "HMD1_RightEye", half, 0.0f, 0.0f);
        return true;
    case 2:
        Node(info, "HMD1_LeftHand", -0.2f, 0.3f, 0.5f);
        return true;
    case 3:
        Node(info, "HMD1_Righthand", 0.2f, 0.3f, 0.5f);
        return true;
    default:
        // An unknown node leaves info untouched.
        return false;
    }
}

void GetControllerStates(TavloVRControllerState* states, int32_t capacity)
{
    // The smallest of the script's count, the fixed limit and the room in the caller's array; a
    // negative count makes the loop write nothing.
    const int count = std::min(std::min(s_Script.controllerCount, VRHeadset::kMaxControllers), int(capacity));
    for (int i = 0; i < count; ++i)
    {
        TavloVRControllerState& state = states[i];
        std::memset(state.controllerName, 0, sizeof(state.controllerName));
        std::snprintf(state.controllerName, sizeof(state.controllerName), "VRHeadset Controller %d", i);
        // Stick x sweeps with the frame; trigger axis and button i follow the frame's parity.
        state.axes[0] = std::sin(float(s_Frame) * 0.1f + float(i));
        state.axes[2] = float(s_Frame % 2);
        // Only this button and axes 0 and 2 are written, so the other entries keep what the caller
        // had in them.
        state.buttons[i % 20] = uint8_t(s_Frame % 2);
    }
}

void Say(const char* text)
{
    std::fputs(text, stdout);
    // Flushed at once, so the line is out even if the process ends abruptly afterwards.
    std::fflush(stdout);
}

// Takes no lock: both callers already hold s_EyeLock, and taking it again here would deadlock.
int HeldEyeTextures()
{
    int count = 0;
    for (const auto& stage : s_EyeTextures)
        for (const HeldEyeTexture& texture : stage)
            count += texture.held ? 1 : 0;
    return count;
}

void OnEvent(int32_t type, uint32_t data)
{
    char line[128];
    switch (type)
    {
    case kTavloVREventUpdate:
        // Everything the script ties to a frame moves on here, and other event types leave the
        // frame as it is.
        s_Frame = int(data);
        break;
    case kTavloVREventStartRendering:
    {
        std::lock_guard<std::mutex> lock(s_EyeLock);
        // Restarted under the lock because the render thread adds to it in ReadBackStage.
        s_ReadBacks = 0;
        Say("VRHeadset: rendering started\n");
        break;
    }
    case kTavloVREventStopRendering:
    {
        // The engine has waited for the render thread: whatever it released is freed by now.
        std::lock_guard<std::mutex> lock(s_EyeLock);
        std::snprintf(line, sizeof(line),
                      "VRHeadset: rendering stopped after %d eye read-backs, %d eye textures held\n", s_ReadBacks,
                      HeldEyeTextures());
        Say(line);
        break;
    }
    default:
        break;
    }
}

bool UpdateProjection(int32_t eye, float nearPlane, float farPlane, float* matrix)
{
    // False leaves the matrix unwritten. With the script's default of -1 neither eye 0 nor eye 1
    // matches.
    if (eye != s_Script.projectionEye)
        return false;
    VRHeadset::WriteProjection(nearPlane, farPlane, matrix);
    return true;
}

void GetOcclusionMesh(int32_t eye, float** vertices, int32_t** indices, int32_t* count)
{
    *vertices = s_OcclusionVertices[eye == 0 ? 0 : 1];
    *indices = s_OcclusionIndices;
    *count = VRHeadset::kOcclusionIndexCount;
}

// Copies position and scale, so the caller's vectors need not outlive the call, but keeps only the
// pointer of the texture, whose pixels are read later on the render thread. A null texture is
// accepted and remembered as a shown layer, though ComposeLayer then draws nothing.
bool SetCompositorLayer(void* texture, TavloVRVector3f* position, TavloVRVector3f* scale)
{
    if (position == nullptr || scale == nullptr)
        return false;
    {
        // All fields change under one lock, so the render thread cannot compose a new position
        // with an old texture.
        std::lock_guard<std::mutex> lock(s_EyeLock);
        s_Layer.shown = true;
        s_Layer.texture = texture;
        s_Layer.position = *position;
        s_Layer.scale = *scale;
        // Makes the next composition read the texture again, even when the same texture is set a
        // second time.
        s_LayerRead = false;
    }
    s_LayerSetAt = std::chrono::steady_clock::now();
    char line[192];
    std::snprintf(
        line, sizeof(line),
        "VRHeadset: compositor layer set at frame %d, texture %s, position (%g, %g, %g), scale (%g, %g, %g)\n", s_Frame,
        texture != nullptr ? "given" : "none", double(position->x), double(position->y), double(position->z),
        double(scale->x), double(scale->y), double(scale->z));
    Say(line);
    return true;
}

void ClearLayer()
{
    std::lock_guard<std::mutex> lock(s_EyeLock);
    s_Layer = VRHeadsetLayer();
    s_LayerPixels.clear();
    s_LayerWidth = s_LayerHeight = 0;
    s_LayerRead = false;
}

void ResetCompositorLayer()
{
    char line[128];
    // Has to be asked before ClearLayer, which forgets that a layer was shown. GetLayer takes
    // s_EyeLock itself, so the lock must not be held here.
    if (VRHeadset::GetLayer().shown)
        std::snprintf(line, sizeof(line), "VRHeadset: compositor layer reset at frame %d after %.2f s\n", s_Frame,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - s_LayerSetAt).count());
    else
        std::snprintf(line, sizeof(line), "VRHeadset: compositor layer reset at frame %d (none was set)\n", s_Frame);
    Say(line);
    ClearLayer();
}

bool AllocateEyeTexture(int32_t eye, int32_t stage, uint32_t, void* nativeTexture, int32_t width, int32_t height,
                        int32_t samples, bool, void*, void**)
{
    // Stage and eye index the fixed table below, so anything outside it is turned away before the
    // lock is taken.
    if (eye < 0 || eye > 1 || stage < 0 || stage >= VRHeadset::kMaxStages)
        return false;
    std::lock_guard<std::mutex> lock(s_EyeLock);
    // The pointer carries an OpenGL texture name as its value and is not followed. A second
    // hand-over for the same stage and eye replaces the first, so the held count does not grow.
    s_EyeTextures[stage][eye] = {true, uint32_t(reinterpret_cast<uintptr_t>(nativeTexture)), int(width), int(height),
                                 int(samples)};
    // The engine keeps the storage it made: the headset only reads from it.
    return false;
}

bool FreeEyeTexture(int32_t eye, int32_t stage)
{
    if (eye < 0 || eye > 1 || stage < 0 || stage >= VRHeadset::kMaxStages)
        return false;
    std::lock_guard<std::mutex> lock(s_EyeLock);
    s_EyeTextures[stage][eye] = HeldEyeTexture();
    // True for every slot in range, including one that held nothing.
    return true;
}

void WriteMirrorFile(const VRHeadsetEyeMirror& mirror, int eye)
{
    VRHeadset::WriteImageFile(MirrorFolder() + "/eye-" + std::to_string(eye) + ".ppm", mirror.width, mirror.height,
                              mirror.rgba, 0, 0, mirror.width, mirror.height);
}

// The layer over one eye's pixels (under s_EyeLock): each pixel whose centre the layer's quad
// covers, seen from the eye through the headset's projection, takes the texel there blended by its
// alpha. The texture is read once for each layer set.
void ComposeLayer(int eye, int width, int height, std::vector<uint8_t>& rgba)
{
    if (!s_Layer.shown || s_Layer.texture == nullptr)
        return;
    if (!s_LayerRead)
    {
        // Set before the attempt, so a texture that cannot be read is tried once for this layer
        // and not again for every eye of every frame.
        s_LayerRead = true;
        // Sizes of 0 ask ReadTextureImage to find the texture's own size and write it back.
        s_LayerWidth = s_LayerHeight = 0;
        if (!VRHeadset::ReadTextureImage(uint32_t(reinterpret_cast<uintptr_t>(s_Layer.texture)), 1, s_LayerWidth,
                                         s_LayerHeight, s_LayerPixels))
            s_LayerPixels.clear();
    }
    const float depth = s_Layer.position.z;
    // Written as negated comparisons so that NaN is refused too. A layer at or behind the eye has
    // no projection, and a depth of 0 would divide by zero below.
    if (s_LayerPixels.empty() || !(depth > 0.0f) || !(s_Layer.scale.x > 0.0f) || !(s_Layer.scale.y > 0.0f))
        return;
    // Normalised positions on the eye: 0.5 + offset / (depth * tan(50 degrees)) / 2.
    const float spread = 0.5f / (depth * std::tan(50.0f * kPi / 180.0f));
    // Eye 0 sits at minus half the separation and eye 1 at plus half, so a near layer shifts
    // between the two mirrors as it would between two eyes.
    const float eyeX = (float(eye) - 0.5f) * s_Script.separation;
    const float u0 = 0.5f + (s_Layer.position.x - eyeX - 0.5f * s_Layer.scale.x) * spread;
    const float u1 = 0.5f + (s_Layer.position.x - eyeX + 0.5f * s_Layer.scale.x) * spread;
    const float v0 = 0.5f + (s_Layer.position.y - 0.5f * s_Layer.scale.y) * spread;
    const float v1 = 0.5f + (s_Layer.position.y + 0.5f * s_Layer.scale.y) * spread;
    if (!(u1 > u0) || !(v1 > v0))
        return;
    // The first pixel whose centre is not left of the edge. With the default separation and a
    // layer 1 wide, centred at depth 1, eye 0 gets u0 of about 0.304 and u1 of about 0.723; at 128
    // pixels that is x0 = 39 and x1 = 93, so columns 39 to 92 are drawn. The clamp cuts off what
    // lies outside the eye.
    const int x0 = std::clamp(int(std::ceil(u0 * float(width) - 0.5f)), 0, width);
    const int x1 = std::clamp(int(std::ceil(u1 * float(width) - 0.5f)), 0, width);
    const int y0 = std::clamp(int(std::ceil(v0 * float(height) - 0.5f)), 0, height);
    const int y1 = std::clamp(int(std::ceil(v1 * float(height) - 0.5f)), 0, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const float s = ((float(x) + 0.5f) / float(width) - u0) / (u1 - u0);
            const float t = ((float(y) + 0.5f) / float(height) - v0) / (v1 - v0);
            // Nearest texel, without filtering; the clamp keeps a rounding at the far edge from
            // indexing one past the last column. Both images have their bottom row first, so no
            // flip is needed.
            const int tx = std::clamp(int(s * float(s_LayerWidth)), 0, s_LayerWidth - 1);
            const int ty = std::clamp(int(t * float(s_LayerHeight)), 0, s_LayerHeight - 1);
            const uint8_t* texel = &s_LayerPixels[(size_t(ty) * size_t(s_LayerWidth) + size_t(tx)) * 4];
            uint8_t* pixel = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Adding 127 rounds to the nearest value: alpha 255 gives exactly the texel, alpha 0
            // keeps the pixel, and white at alpha 128 over black gives 128. The pixel's own alpha
            // is not changed.
            const int alpha = texel[3];
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t((int(texel[c]) * alpha + int(pixel[c]) * (255 - alpha) + 127) / 255);
        }
}

// The end of a frame's rendering: the engine has flushed the frame into its stage.
void ReadBackStage(int frame)
{
    // Stages are used in turn: with 3 stages, frame 7 is in stage 1. The clamp has to stay the
    // same as the one in Initialize, or the headset would look in another stage than the engine
    // drew to.
    const int stage = frame % std::clamp(s_Script.stageCount, 1, VRHeadset::kMaxStages);
    std::lock_guard<std::mutex> lock(s_EyeLock);
    for (int eye = 0; eye < 2; ++eye)
    {
        const HeldEyeTexture& texture = s_EyeTextures[stage][eye];
        VRHeadsetEyeMirror& mirror = s_Mirrors[eye];
        // Copies, because ReadTextureImage takes the size by reference and may write to it.
        int width = texture.width, height = texture.height;
        if (!texture.held || width <= 0 || height <= 0 ||
            !VRHeadset::ReadTextureImage(texture.name, texture.samples, width, height, mirror.rgba))
            continue;
        // Comes before the file is written and within the same lock, so both the file and
        // GetEyeMirror show the eye with its layer.
        ComposeLayer(eye, width, height, mirror.rgba);
        ++s_ReadBacks;
        mirror.frame = frame;
        mirror.stage = stage;
        mirror.width = texture.width;
        mirror.height = texture.height;
        if (frame == s_MirrorFrame && !MirrorFolder().empty())
            WriteMirrorFile(mirror, eye);
    }
}

void OnGfxThreadEvent(int32_t type, uint32_t data)
{
    if (type == kTavloVRGfxEventAfterRendering)
        ReadBackStage(int(data & 0x7fffffffu));
}

// Counts checks and not frames, since the frame may stand still while the player is paused. With a
// loss at frame 100 for 3 checks, the first three checks from that frame on answer true and later
// ones false. The counter then rests at 0, not -1, so the loss does not begin again before the
// next Initialize.
bool FocusLostCheck()
{
    if (s_Script.focusLostAtFrame < 0 || s_Frame < s_Script.focusLostAtFrame)
        return false;
    if (s_FocusLostChecksLeft < 0)
    {
        s_FocusLostChecksLeft = std::max(0, s_Script.focusLostChecks);
        std::printf("VRHeadset: focus lost at frame %d for %d checks\n", s_Frame, s_FocusLostChecksLeft);
        std::fflush(stdout);
    }
    if (s_FocusLostChecksLeft > 0)
    {
        --s_FocusLostChecksLeft;
        return true;
    }
    if (!s_SaidFocusBack)
    {
        s_SaidFocusBack = true;
        std::printf("VRHeadset: focus back after %d idle passes\n", s_FocusLostIdles);
        std::fflush(stdout);
    }
    return false;
}

void FocusLostIdle()
{
    ++s_FocusLostIdles;
    // A paused player calls this on every pass: a short rest keeps it from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool ShouldQuit()
{
    // Stays true on every later frame; only the line on standard output is limited to the first
    // time.
    const bool quit = s_Script.quitAtFrame >= 0 && s_Frame >= s_Script.quitAtFrame;
    if (quit && !s_SaidQuit)
    {
        s_SaidQuit = true;
        char line[64];
        std::snprintf(line, sizeof(line), "VRHeadset: quit asked at frame %d\n", s_Frame);
        Say(line);
    }
    return quit;
}

// Starts a run from frame 0 with the script as it stands, so the eye size and stage count given
// here come from whatever SetScript stored before. s_Plug is left alone, and so are the held eye
// textures, which only the allocate and free callbacks change.
bool Initialize(TavloVRDeviceSpecificConfiguration* configuration)
{
    s_Frame = 0;
    s_FocusLostChecksLeft = -1;
    s_FocusLostIdles = 0;
    s_SaidFocusBack = false;
    s_SaidQuit = false;
    // Takes s_EyeLock itself, so it has to stay outside the locked block that follows.
    ClearLayer();
    {
        std::lock_guard<std::mutex> lock(s_EyeLock);
        s_Mirrors[0] = s_Mirrors[1] = VRHeadsetEyeMirror();
        s_ReadBacks = 0;
    }
    // The occlusion callback hands out the arrays without building them, so they must be filled
    // before it is installed.
    BuildOcclusionMesh();
    std::strncpy(configuration->modelName, "VRHeadset Simulator", sizeof(configuration->modelName) - 1);
    // Twice the 50 degrees used in WriteProjection and ComposeLayer; the three have to change
    // together, or the layer would no longer line up with the rendered eye.
    configuration->fieldOfView = 100.0f;
    configuration->aspect = 1.0f;
    configuration->refreshRate = 60.0f;
    configuration->eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutSeparate;
    configuration->eyeTextureConfiguration.textureWidth = s_Script.eyeTextureWidth;
    configuration->eyeTextureConfiguration.textureHeight = s_Script.eyeTextureHeight;
    configuration->eyeTextureConfiguration.stageCount = std::clamp(s_Script.stageCount, 1, VRHeadset::kMaxStages);
    configuration->mirrorBlitMode = kTavloVRBlitModeBothEyes;
    configuration->hasTrackingInput = true;
    configuration->eventCallback = &OnEvent;
    configuration->eventGfxThreadCallback = &OnGfxThreadEvent;
    configuration->allocateEyeTexture = &AllocateEyeTexture;
    configuration->freeEyeTexture = &FreeEyeTexture;
    configuration->updateTrackingCallback = &UpdateTracking;
    configuration->updateProjectionMatrix = &UpdateProjection;
    configuration->getOcclusionMesh = &GetOcclusionMesh;
    configuration->setCompositorLayer = &SetCompositorLayer;
    configuration->resetCompositorLayer = &ResetCompositorLayer;
    configuration->getControllerStates = &GetControllerStates;
    configuration->applicationFocusLostCheck = &FocusLostCheck;
    configuration->focusLostIdle = &FocusLostIdle;
    configuration->applicationShouldQuit = &ShouldQuit;
    return true;
}

// The check that notices the unplugging falls through and is counted as the first one answered.
// With reconnectAfterChecks at 2, two checks give false and the third gives true; with 0, the
// headset goes out and comes back within one call; with a negative value it stays out until a new
// script is set.
bool Connected()
{
    char line[64];
    if (s_Plug == Plug::kIn)
    {
        if (s_Script.disconnectedAtFrame < 0 || s_Frame < s_Script.disconnectedAtFrame)
            return true;
        s_Plug = Plug::kOut;
        s_UnpluggedChecks = 0;
        std::snprintf(line, sizeof(line), "VRHeadset: unplugged at frame %d\n", s_Frame);
        Say(line);
    }
    if (s_Plug == Plug::kOut)
    {
        if (s_Script.reconnectAfterChecks < 0 || s_UnpluggedChecks < s_Script.reconnectAfterChecks)
        {
            ++s_UnpluggedChecks;
            return false;
        }
        s_Plug = Plug::kBackIn;
        std::snprintf(line, sizeof(line), "VRHeadset: plugged back in after %d checks\n", s_UnpluggedChecks);
        Say(line);
    }
    return true;
}

// A whole number from 0 to 1,000,000 at text, and where it ends; false for anything else.
bool ReadCount(const char* text, int& out, const char** end)
{
    char* stop = nullptr;
    const long value = std::strtol(text, &stop, 10);
    // A number too large for a long comes back from strtol as the largest or smallest long, so the
    // range test refuses it as well.
    if (stop == text || value < 0 || value > 1000000)
        return false;
    out = int(value);
    *end = stop;
    return true;
}
} // namespace

namespace VRHeadset
{
TavloVRDeviceDefinition GetDefinition()
{
    TavloVRDeviceDefinition definition;
    // Leaves every callback not set below null and puts the closing zero behind both names.
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.deviceName, "VRHeadset", sizeof(definition.deviceName) - 1);
    std::strncpy(definition.deviceNameUI, "Simulated Headset", sizeof(definition.deviceNameUI) - 1);
    definition.initialize = &Initialize;
    definition.getDeviceConnected = &Connected;
    return definition;
}

// Also puts the headset back in, so the unplugging can happen anew. The read-back takes the
// separation and the stage count from the script without a lock, so this is to be called while no
// frame is being rendered.
void SetScript(const VRHeadsetScript& script)
{
    s_Script = script;
    s_Plug = Plug::kIn;
    s_UnpluggedChecks = 0;
}

const VRHeadsetScript& GetScript()
{
    return s_Script;
}

void GetHeadPose(int frame, TavloVRVector3f& position, TavloVRQuaternionf& rotation)
{
    // A quaternion holds half the angle: a yaw of 90 degrees gives (0, 0.707, 0, 0.707), a turn
    // about the vertical axis.
    const float half = YawAt(frame) * 0.5f * kPi / 180.0f;
    position = {s_Script.headPosition[0], s_Script.headPosition[1], s_Script.headPosition[2]};
    rotation = {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

int GetFrame()
{
    return s_Frame;
}

int GetFocusLostIdleCount()
{
    return s_FocusLostIdles;
}

bool WriteImageFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, int x0, int y0,
                    int x1, int y1)
{
    // Checked before the file is opened, so a bad rectangle or a buffer too small for the stated
    // size does not create or empty a file.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4 || x0 < 0 || y0 < 0 ||
        x1 > width || y1 > height || x1 < x0 || y1 < y0)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", x1 - x0, y1 - y0);
    // Goes from the highest row down, because the image has its bottom row first and a PPM its top
    // row first. Three of each pixel's four bytes are written, as a PPM has no alpha.
    for (int y = y1 - 1; y >= y0; --y)
        for (int x = x0; x < x1; ++x)
            std::fwrite(&rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], 1, 3, file);
    return std::fclose(file) == 0;
}

VRHeadsetLayer GetLayer()
{
    std::lock_guard<std::mutex> lock(s_EyeLock);
    return s_Layer;
}

bool ReadTextureImage(uint32_t name, int samples, int& width, int& height, std::vector<uint8_t>& out)
{
    using GetTextureImageFunction = void (*)(GLuint, GLint, GLenum, GLenum, GLsizei, void*);
    using GetTextureLevelParameterFunction = void (*)(GLuint, GLint, GLenum, GLint*);
    using BindBufferFunction = void (*)(GLenum, GLuint);
    // The three functions are looked up once, on the first call, and kept for the whole run.
    static const auto getTextureImage = reinterpret_cast<GetTextureImageFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetTextureImage")));
    static const auto getLevelParameter = reinterpret_cast<GetTextureLevelParameterFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetTextureLevelParameteriv")));
    static const auto bindBuffer =
        reinterpret_cast<BindBufferFunction>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glBindBuffer")));
    // The current context is checked before any other OpenGL call, since even the error loop below
    // has no defined result without one.
    if (getTextureImage == nullptr || getLevelParameter == nullptr || bindBuffer == nullptr ||
        glXGetCurrentContext() == nullptr || name == 0 || samples > 1)
        return false;
    // Clears errors left by earlier calls, so that the checks below tell only of the calls made
    // here.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    if (width == 0 && height == 0)
    {
        GLint w = 0, h = 0;
        getLevelParameter(name, 0, GL_TEXTURE_WIDTH, &w);
        getLevelParameter(name, 0, GL_TEXTURE_HEIGHT, &h);
        if (glGetError() != GL_NO_ERROR)
            return false;
        width = int(w);
        height = int(h);
    }
    if (width <= 0 || height <= 0 || width > kMaxEyeTextureSize || height > kMaxEyeTextureSize)
        return false;
    // At the largest size allowed, 8192 by 8192, this is 268,435,456 bytes, which still fits the
    // GLsizei passed below.
    const size_t size = size_t(width) * size_t(height) * 4;
    out.assign(size, 0);
    GLint packBuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // While a pack buffer is bound, OpenGL takes the destination as an offset into that buffer and
    // not as a memory address, so it is unbound for the read.
    if (packBuffer != 0)
        bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Keeps rows tightly packed: with an alignment of 8, a row 3 pixels wide would take 16 bytes
    // and not 12, and no longer fit the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL is told the size of the buffer and raises an error instead of writing past it, should
    // the texture be larger than the caller said.
    getTextureImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(size), out.data());
    const bool read = glGetError() == GL_NO_ERROR;
    // The caller's alignment and pack buffer are put back whether or not the read worked.
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (packBuffer != 0)
        bindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
    return read;
}

// Column by column, as OpenGL expects, with -1 at index 11 so that w becomes the distance ahead.
// With planes at 1 and 3, indices 10 and 14 are -2 and -3, which takes the near plane to depth -1
// and the far plane to 1. The two planes must differ, as their difference is divided by.
void WriteProjection(float nearPlane, float farPlane, float* matrix)
{
    const float cotangent = 1.0f / std::tan(50.0f * kPi / 180.0f);
    std::memset(matrix, 0, 16 * sizeof(float));
    matrix[0] = cotangent;
    matrix[5] = cotangent;
    matrix[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    matrix[11] = -1.0f;
    matrix[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
}

void GetOcclusionMesh(int eye, const float*& vertices, const int32_t*& indices)
{
    // Built here too, so the mesh can be asked for before the headset is initialised. The pointers
    // given out lead to static arrays and stay valid.
    BuildOcclusionMesh();
    vertices = s_OcclusionVertices[eye == 0 ? 0 : 1];
    indices = s_OcclusionIndices;
}

int GetHeldEyeTextureCount()
{
    std::lock_guard<std::mutex> lock(s_EyeLock);
    return HeldEyeTextures();
}

bool GetEyeMirror(int eye, VRHeadsetEyeMirror& out)
{
    if (eye < 0 || eye > 1)
        return false;
    std::lock_guard<std::mutex> lock(s_EyeLock);
    // A mirror starts with frame -1 and gets a real frame number only from a read-back that
    // worked; until then out is left untouched.
    if (s_Mirrors[eye].frame < 0)
        return false;
    out = s_Mirrors[eye];
    return true;
}

// Starts from a default script, not the current one, so a variable that is absent or unreadable
// falls back to its default. Each value is stored only once its whole text has been understood, so
// half a pair has no effect.
void ApplyEnvironment()
{
    VRHeadsetScript script;
    if (const char* text = std::getenv("VRHEADSET_SEPARATION"))
    {
        char* end = nullptr;
        const float separation = std::strtof(text, &end);
        // NaN fails both comparisons and is left out with everything else outside 0-1.
        if (end != text && separation >= 0.0f && separation <= 1.0f)
            script.separation = separation;
    }
    const char* end = nullptr;
    int frame = 0, checks = 0;
    if (const char* text = std::getenv("VRHEADSET_FOCUS_LOST"))
        if (ReadCount(text, frame, &end) && *end == ',' && ReadCount(end + 1, checks, &end) && *end == 0)
        {
            script.focusLostAtFrame = frame;
            script.focusLostChecks = checks;
        }
    if (const char* text = std::getenv("VRHEADSET_QUIT_FRAME"))
        if (ReadCount(text, frame, &end) && *end == 0)
            script.quitAtFrame = frame;
    if (const char* text = std::getenv("VRHEADSET_TURN"))
    {
        // A turn to the left is a negative yaw.
        const bool left = *text == '-';
        int degrees = 0;
        // For "-90,30" the sign is skipped and 90 read, since ReadCount refuses negative numbers;
        // the script then turns from 0 to -90 degrees over 30 frames.
        if (ReadCount(text + (left ? 1 : 0), degrees, &end) && degrees <= 360 && *end == ',' &&
            ReadCount(end + 1, frame, &end) && *end == 0)
        {
            script.startYawDegrees = 0.0f;
            script.endYawDegrees = float(left ? -degrees : degrees);
            script.turnFrames = frame;
        }
    }
    // "50" unplugs at frame 50 for good, "50,3" brings the headset back after 3 checks, and "50,x"
    // is ignored altogether instead of being taken as "50".
    if (const char* text = std::getenv("VRHEADSET_UNPLUGGED"))
        if (ReadCount(text, frame, &end))
        {
            if (*end == 0)
                script.disconnectedAtFrame = frame;
            else if (*end == ',' && ReadCount(end + 1, checks, &end) && *end == 0)
            {
                script.disconnectedAtFrame = frame;
                script.reconnectAfterChecks = checks;
            }
        }
    SetScript(script);
    const char* folder = std::getenv("VRHEADSET_MIRROR_FOLDER");
    const char* mirrorFrame = std::getenv("VRHEADSET_MIRROR_FRAME");
    // The render thread reads the folder and the frame under this lock, so both change together.
    std::lock_guard<std::mutex> lock(s_EyeLock);
    MirrorFolder() = folder != nullptr ? folder : "";
    s_MirrorFrame = -1;
    // Without a readable frame number the -1 set above stays and no file is written, even with a
    // folder given.
    if (mirrorFrame != nullptr && ReadCount(mirrorFrame, frame, &end) && *end == 0)
        s_MirrorFrame = frame;
}
} // namespace VRHeadset
