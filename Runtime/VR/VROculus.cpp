/*
 * Connects the Oculus runtime library to the engine's VR device interface. Register hands the
 * engine a definition whose initialize callback creates the single VROculus instance, loads the
 * library's functions into its table and fills the device configuration with the remaining
 * callbacks. Those callbacks are plain functions that find their state through s_Instance and give
 * a neutral answer while it is null. Poses pass through ToEngineSpace on their way to the tracking
 * input, and controller states are packed into the array the caller prepared. The shutdown event
 * frees the instance, after which the callbacks do nothing until the next initialization.
 */
#include "Runtime/VR/VROculus.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/LoadDylib.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Player/Plugins.h"

// Created by InitializeCallback and deleted by FreeInstance; null means the runtime is not in use.
VROculus* VROculus::s_Instance = nullptr;
// Stored by Register, because InitializeCallback later asks it for the graphics interface.
ITavloInterfaces* VROculus::s_TavloInterfaces = nullptr;

namespace
{
namespace oculus
{
const char* const kOculusDeviceNameKey = "Oculus";
const char* const kOculusDeviceNameUI = "Oculus";
const char* const kOculusExternalPluginName = "OVRPlugin";
const char* const kSpatializerPluginName = "AudioPluginOculusSpatializer";

// The order must match the members of OculusPlugin, since LoadOculusPlugin writes the address of
// name i into slot i. The assertions below check sizes and offsets, not order: two swapped names
// would still compile, and calls would reach the wrong function.
const char* const kOculusFunctionNames[kOculusRequiredFunctionCount] = {"ovrp_PreInitialize",
                                                                        "ovrp_GetInitialized",
                                                                        "ovrp_Initialize",
                                                                        "ovrp_Shutdown",
                                                                        "ovrp_GetVersion",
                                                                        "ovrp_GetNativeSDKVersion",
                                                                        "ovrp_GetNativeSDKPointer",
                                                                        "ovrp_GetDisplayAdapterId",
                                                                        "ovrp_GetAudioOutId",
                                                                        "ovrp_GetAudioInId",
                                                                        "ovrp_SetupDistortionWindow",
                                                                        "ovrp_DestroyDistortionWindow",
                                                                        "ovrp_SetupEyeTexture",
                                                                        "ovrp_DestroyEyeTexture",
                                                                        "ovrp_GetEyeTextureSize",
                                                                        "ovrp_GetEyeTextureStageCount",
                                                                        "ovrp_GetEyeTextureFlippedY",
                                                                        "ovrp_SetEyeTextureFlippedY",
                                                                        "ovrp_GetEyeTextureShared",
                                                                        "ovrp_SetEyeTextureShared",
                                                                        "ovrp_GetEyeTextureScale",
                                                                        "ovrp_SetEyeTextureScale",
                                                                        "ovrp_GetEyeViewportScale",
                                                                        "ovrp_SetEyeViewportScale",
                                                                        "ovrp_GetEyeOcclusionMesh",
                                                                        "ovrp_GetEyeOcclusionMeshEnabled",
                                                                        "ovrp_SetEyeOcclusionMeshEnabled",
                                                                        "ovrp_GetEyePreviewRect",
                                                                        "ovrp_Update",
                                                                        "ovrp_BeginFrame",
                                                                        "ovrp_EndEye",
                                                                        "ovrp_EndFrame",
                                                                        "ovrp_GetTrackingOrientationSupported",
                                                                        "ovrp_GetTrackingOrientationEnabled",
                                                                        "ovrp_SetTrackingOrientationEnabled",
                                                                        "ovrp_GetTrackingPositionSupported",
                                                                        "ovrp_GetTrackingPositionEnabled",
                                                                        "ovrp_SetTrackingPositionEnabled",
                                                                        "ovrp_GetTrackingCalibratedOrigin",
                                                                        "ovrp_GetTrackingOriginType",
                                                                        "ovrp_SetTrackingOriginType",
                                                                        "ovrp_RecenterTrackingOrigin",
                                                                        "ovrp_GetNodePresent",
                                                                        "ovrp_GetNodeOrientationTracked",
                                                                        "ovrp_GetNodePositionTracked",
                                                                        "ovrp_GetNodePose",
                                                                        "ovrp_GetInputState",
                                                                        "ovrp_GetNodeVelocity",
                                                                        "ovrp_GetNodeAcceleration",
                                                                        "ovrp_GetNodeFrustum",
                                                                        "ovrp_GetSystemProductName",
                                                                        "ovrp_GetAppSRGB",
                                                                        "ovrp_SetAppSRGB",
                                                                        "ovrp_GetAppHasVrFocus",
                                                                        "ovrp_GetAppShouldQuit",
                                                                        "ovrp_GetAppShouldRecenter",
                                                                        "ovrp_GetAppShouldRecreateDistortionWindow",
                                                                        "ovrp_SetupDisplayObjects"};

// The table is the functions in lookup order, then the optional one: filled as an array of slots.
static_assert(offsetof(OculusPlugin, SetOverlayQuad3) == kOculusRequiredFunctionCount * sizeof(void*));
static_assert(offsetof(OculusPlugin, loaded) == (kOculusRequiredFunctionCount + 1) * sizeof(void*));

// Views the table as an array of pointers, which holds only as long as the layout assertions above
// do.
void** Slots(OculusPlugin& table)
{
    return reinterpret_cast<void**>(&table);
}

constexpr float kPi = 3.14159265358979323846f;

// An example with bounds 0.01 and 4: 0 becomes 0.01, 9 becomes 4, and 1.5 is returned unchanged.
float Clamp(float value, float low, float high)
{
    // NaN from a script's scale goes to the low bound, never to the library.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Writes 63 bytes at most and leaves the last one alone, so the target must be zeroed beforehand
// for a long name to end in a terminator. The callers clear the buffer or the whole structure
// first.
void CopyOculusName(char (&target)[64], const char* name)
{
    std::strncpy(target, name, sizeof(target) - 1);
}

// Levels 0 and 1 go to standard output and other levels to standard error. A null text prints an
// empty line.
void OculusLogMessage(int32_t level, const char* text)
{
    std::fprintf(level == 0 || level == 1 ? stdout : stderr, "%s\n", text != nullptr ? text : "");
}

void ApplyFrustum(VROculus& oculus)
{
    // Node 0 alone supplies the angles, and the result serves both eyes.
    const OvrpFrustumf frustum = oculus.m_Plugin.GetNodeFrustum(0);
    // Radians to degrees: a fovY of pi / 2 gives 0.25 * 360 = 90.
    const float fieldOfView = frustum.fovY * 0.5f / kPi * 360.0f;
    // The ratio of the half-angle tangents, that is of width to height at the same distance. Equal
    // angles give 1; dividing the angles themselves would be off for wide views.
    const float aspect = std::tan(0.5f * frustum.fovX) / std::tan(0.5f * frustum.fovY);
    // A frustum without a usable angle leaves the cameras' values as they were.
    if (!std::isfinite(fieldOfView) || !std::isfinite(aspect) || fieldOfView <= 0.0f || aspect <= 0.0f)
        return;
    oculus.m_Configuration->fieldOfView = fieldOfView;
    oculus.m_Configuration->aspect = aspect;
}

// The tracking input discards a whole record that holds a value which is not finite, so replacing
// a bad coordinate with 0 keeps the node present.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The two spaces differ in the direction of z. Mirroring z negates the position's z, so (1, 2, -3)
// becomes (1, 2, 3), and reverses turns about x and y while those about z stay, hence the signs on
// qx and qy. One bad quaternion component replaces the whole rotation by the identity.
void ToEngineSpace(const OvrpPosef& pose, TavloVRTrackedDeviceInfo& info)
{
    info.position = {Finite(pose.px), Finite(pose.py), -Finite(pose.pz)};
    info.rotation = {-pose.qx, -pose.qy, pose.qz, pose.qw};
    if (!std::isfinite(pose.qx) || !std::isfinite(pose.qy) || !std::isfinite(pose.qz) || !std::isfinite(pose.qw))
        info.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
}

// The pointer is reset so that callbacks arriving later see no instance.
void FreeInstance()
{
    delete VROculus::s_Instance;
    VROculus::s_Instance = nullptr;
}

// Handles the engine's device events. The meaning of data depends on the type: a value passed on
// to Update, or the bits of a float.
void OculusEventCallback(int32_t type, uint32_t data)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr)
        return;
    OculusPlugin& p = oculus->m_Plugin;
    switch (type)
    {
    case kTavloVREventUpdate:
        // Second half of a render scale change: both stored scales are applied just before the
        // update, which ends the full-viewport interval.
        if (oculus->m_ScalesPending)
        {
            p.SetEyeTextureScale(Clamp(oculus->m_TextureScale, 0.01f, 4.0f));
            p.SetEyeViewportScale(Clamp(oculus->m_ViewportScale, 0.01f, 1.0f));
            oculus->m_ScalesPending = false;
        }
        p.Update(static_cast<int32_t>(data));
        // With the mobile graphics API the frustum is read again after each of these updates, so
        // the cameras follow a change in the angles.
        if (oculus->m_IsMobileGL)
            ApplyFrustum(*oculus);
        break;
    case kTavloVREventBeforeRendering:
        p.Update(static_cast<int32_t>(data));
        break;
    case kTavloVREventRenderScaleChanged:
    {
        float scale;
        // The event carries the bit pattern of a float. Copying the bytes recovers it, whereas a
        // cast would convert the number: 1.0 arrives as 0x3F800000, which would turn into
        // 1065353216.
        std::memcpy(&scale, &data, sizeof(scale));
        // Stored as received; the limits are applied each time the scale is handed to the library.
        oculus->m_TextureScale = scale;
        // The new texture size shows at full viewport until the next update re-applies both.
        p.SetEyeViewportScale(1.0f);
        p.SetEyeTextureScale(Clamp(oculus->m_TextureScale, 0.01f, 4.0f));
        oculus->m_ScalesPending = true;
        break;
    }
    case kTavloVREventRecenter:
        p.RecenterTrackingOrigin(0);
        break;
    case kTavloVREventShutdown:
        // Must precede FreeInstance, because the function table is part of the instance. Neither p
        // nor oculus may be used after that.
        p.Shutdown();
        FreeInstance();
        break;
    default:
        break;
    }
}

// Forwards rendering events to the library. Start sets the distortion window up and stop destroys
// it; a pause event does the same by its data, where nonzero destroys the window and zero sets it
// up again.
void OculusEventGfxThreadCallback(int32_t type, uint32_t data)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr)
        return;
    const OculusPlugin& p = oculus->m_Plugin;
    const int32_t value = static_cast<int32_t>(data);
    switch (type)
    {
    case kTavloVRGfxEventBeforeRendering:
        p.BeginFrame(value);
        break;
    case kTavloVRGfxEventEndEye:
        p.EndEye(value);
        break;
    case kTavloVRGfxEventAfterRendering:
        p.EndFrame(value);
        break;
    case kTavloVRGfxEventStartRendering:
        p.SetupDistortionWindow();
        break;
    case kTavloVRGfxEventStopRendering:
        p.DestroyDistortionWindow();
        break;
    case kTavloVRGfxEventPause:
        if (data != 0)
            p.DestroyDistortionWindow();
        else
            p.SetupDistortionWindow();
        break;
    default:
        break;
    }
}

// Fills the device information and also refreshes the field of view and aspect in the
// configuration. Sizes and stage count are read once and described for both eyes.
bool OculusUpdateDeviceInfoCallback(TavloVRDeviceInformation* info)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr || info == nullptr)
        return false;
    OculusPlugin& p = oculus->m_Plugin;
    const char* product = p.GetSystemProductName();
    // Cleared first, and the copy stops one byte short, so the name ends in a terminator. A null
    // product name leaves it empty.
    std::memset(info->modelName, 0, sizeof(info->modelName));
    if (product != nullptr)
        std::strncpy(info->modelName, product, sizeof(info->modelName) - 1);
    ApplyFrustum(*oculus);
    const OvrpSizei size = p.GetEyeTextureSize(0);
    TavloVREyeTextureConfiguration& eyes = info->eyeTextureConfiguration;
    eyes.textureWidth = size.w;
    eyes.textureHeight = size.h;
    eyes.supportedLayouts = kTavloVRTextureLayoutSeparate;
    eyes.stageCount = p.GetEyeTextureStageCount();
    OvrpRecti rect = {};
    // The sizes are divisors below, so they must be positive. Otherwise the mirror fields of info
    // are left as the caller set them.
    if (p.GetEyePreviewRect(0, &rect) != 0 && size.w > 0 && size.h > 0)
    {
        info->useMirrorViewportRect = true;
        // In 64 bits: the runtime's rectangle may lie anywhere, and its sums must not overflow.
        const double w = size.w;
        const double h = size.h;
        // Turns a distance from the top edge into one from the bottom edge. With a texture height
        // of 1000, y = 100 and h = 600 the bottom lies at 300, stored as 0.3 of the height.
        const double bottom = static_cast<double>(int64_t(size.h) - int64_t(rect.y) - int64_t(rect.h));
        info->mirrorViewportRect = {static_cast<float>(rect.x / w), static_cast<float>(bottom / h),
                                    static_cast<float>(rect.w / w), static_cast<float>(rect.h / h)};
    }
    return true;
}

bool AllocateEyeTexture(int32_t eye, int32_t stage, uint32_t, void* native, int32_t width, int32_t height,
                        int32_t samples, bool sRGB, void*, void** outDeviceTexture)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr)
        return false;
    // A nonzero result from the library means success. The output pointer is passed straight
    // through, and the unnamed parameters are not used.
    return oculus->m_Plugin.SetupEyeTexture(eye, stage, native, height, width, samples, sRGB ? 1 : 0,
                                            outDeviceTexture) != 0;
}

bool FreeEyeTexture(int32_t eye, int32_t stage)
{
    VROculus* oculus = VROculus::s_Instance;
    return oculus != nullptr && oculus->m_Plugin.DestroyEyeTexture(eye, stage) != 0;
}

// Answers one node per index: 0 and 1 are the eyes, 2 to 4 the entries of kHandNames. The tracking
// input counts upwards until it gets false, so index 5 ends its loop; a false for a lower index
// would hide the nodes after it.
bool OculusUpdateTrackingCallback(int32_t index, TavloVRTrackedDeviceInfo* info)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr || info == nullptr || index < 0 || index > 4)
        return false;
    OculusPlugin& p = oculus->m_Plugin;
    std::memset(info->nodeName, 0, sizeof(info->nodeName));
    if (index <= 1)
    {
        // These must equal the eye names in VRInput, which finds its eye entries by exact name.
        CopyOculusName(info->nodeName, index == 0 ? "HMD1_LeftEye" : "HMD1_RightEye");
        ToEngineSpace(p.GetNodePose(index), *info);
        return true;
    }
    // Node names are matched exactly, so the spelling, including its upper and lower case, is what
    // a lookup has to use.
    static const char* const kHandNames[3] = {"HMD1_LeftHand", "HMD1_Righthand", "Default Tracker"};
    // Library node 2 is passed over: indices 2, 3 and 4 ask for nodes 3, 4 and 5, while the name
    // comes from position index - 2. Index 3 thus reads node 4 with the second name.
    const int32_t node = index + 1;
    const bool positionTracked = p.GetNodePositionTracked(node) == 1;
    const bool orientationTracked = p.GetNodeOrientationTracked(node) == 1;
    CopyOculusName(info->nodeName, kHandNames[index - 2]);
    TavloVRTrackedDeviceInfo converted = {};
    ToEngineSpace(p.GetNodePose(node), converted);
    // Position and rotation are judged separately, so a node with orientation tracking alone keeps
    // its rotation at the origin. An untracked part gets a neutral value instead of whatever the
    // library returned, and the node stays listed.
    info->position = positionTracked ? converted.position : TavloVRVector3f{0.0f, 0.0f, 0.0f};
    info->rotation = orientationTracked ? converted.rotation : TavloVRQuaternionf{0.0f, 0.0f, 0.0f, 1.0f};
    return true;
}

void OculusGetOcclusionMesh(int32_t eye, float** vertices, int32_t** indices, int32_t* count)
{
    // The outputs are reset before the instance is looked up, so a caller gets an empty mesh, not
    // old pointers, when there is no runtime.
    if (vertices == nullptr || indices == nullptr || count == nullptr)
        return;
    *vertices = nullptr;
    *indices = nullptr;
    *count = 0;
    VROculus* oculus = VROculus::s_Instance;
    if (oculus != nullptr && oculus->m_Plugin.GetEyeOcclusionMesh != nullptr)
        oculus->m_Plugin.GetEyeOcclusionMesh(eye, vertices, indices, count);
}

void RenderViewportScaleChanged(float scale)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr)
        return;
    // Kept as well as applied, because a pending render scale change applies the stored viewport
    // scale again at the next update.
    oculus->m_ViewportScale = scale;
    oculus->m_Plugin.SetEyeTextureScale(Clamp(oculus->m_TextureScale, 0.01f, 4.0f));
    oculus->m_Plugin.SetEyeViewportScale(Clamp(oculus->m_ViewportScale, 0.01f, 1.0f));
}

bool ApplicationFocusLostCheckCallback()
{
    VROculus* oculus = VROculus::s_Instance;
    // True means focus is lost. That is also the answer without an instance and for a library
    // result other than 1.
    return oculus == nullptr || oculus->m_Plugin.GetAppHasVrFocus() != 1;
}

bool ApplicationShouldQuitCallback()
{
    VROculus* oculus = VROculus::s_Instance;
    // Here a nonzero result means yes, and a missing instance does not ask the player to quit.
    return oculus != nullptr && oculus->m_Plugin.GetAppShouldQuit() != 0;
}

bool ShouldRestartDeviceRenderingCallback()
{
    VROculus* oculus = VROculus::s_Instance;
    // Uses the library's wish for a new distortion window as the signal to restart rendering.
    return oculus != nullptr && oculus->m_Plugin.GetAppShouldRecreateDistortionWindow() != 0;
}

bool OculusSetCompositorLayer(void* texture, TavloVRVector3f* position, TavloVRVector3f* scale)
{
    VROculus* oculus = VROculus::s_Instance;
    // The overlay function is the optional entry of the table, so it may be null even after a
    // successful load.
    if (oculus == nullptr || oculus->m_Plugin.SetOverlayQuad3 == nullptr || position == nullptr || scale == nullptr)
        return false;
    // The first four values are an identity rotation, followed by the position with z negated as
    // in ToEngineSpace: (0, 1, 2) is passed as (0, 1, -2). The scale is a size and keeps its
    // signs.
    const OvrpPosef pose = {0.0f, 0.0f, 0.0f, 1.0f, position->x, position->y, -position->z};
    oculus->m_Plugin.SetOverlayQuad3(0x40000001u, texture, nullptr, nullptr, 0, pose,
                                     OvrpVector3f{scale->x, scale->y, scale->z});
    return true;
}

void OculusResetCompositorLayer()
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr || oculus->m_Plugin.SetOverlayQuad3 == nullptr)
        return;
    // Resets with a null texture, the identity pose and zero size. The flags differ from those of
    // the set call in the lowest bit.
    const OvrpPosef pose = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    oculus->m_Plugin.SetOverlayQuad3(0x40000000u, nullptr, nullptr, nullptr, 0, pose, OvrpVector3f{0.0f, 0.0f, 0.0f});
}

bool Bit(uint32_t bits, int bit)
{
    // Numbers bits from the lowest: bit 8 of 0x100 is set, bit 7 is not.
    return (bits >> bit) & 1u;
}

// Only the name is reset. The caller has filled buttons and axes with its not-reported markers,
// and slots that are not written below must keep them.
void StartEntry(TavloVRControllerState& state, const char* name)
{
    std::memset(state.controllerName, 0, sizeof(state.controllerName));
    CopyOculusName(state.controllerName, name);
}

// Writes the connected controllers from the front of the array without gaps, because the reader
// stops at the first empty name. At most three entries are used, and the capacity is tested before
// each.
void GetControllerStates(TavloVRControllerState* states, int32_t capacity)
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr || states == nullptr || capacity <= 0)
        return;
    OculusPlugin& p = oculus->m_Plugin;
    int count = 0;
    const OvrpControllerState remote = p.GetInputState(4);
    if ((remote.connected & 4u) != 0 && count < capacity)
    {
        TavloVRControllerState& s = states[count++];
        StartEntry(s, "Oculus Remote");
        s.buttons[0] = Bit(remote.buttons, 20);
        s.buttons[1] = Bit(remote.buttons, 21);
        // Two bits form one axis: bit 19 gives 1, bit 18 gives -1 and neither gives 0. With both
        // set, the bit tested first wins.
        s.axes[5] = Bit(remote.buttons, 19) ? 1.0f : Bit(remote.buttons, 18) ? -1.0f : 0.0f;
        s.axes[6] = Bit(remote.buttons, 16) ? 1.0f : Bit(remote.buttons, 17) ? -1.0f : 0.0f;
    }
    // One state describes both hands: index 0 of its arrays belongs to the left and index 1 to the
    // right, and two bits of connected tell which are present.
    const OvrpControllerState touch = p.GetInputState(3);
    TavloVRControllerState* left = nullptr;
    TavloVRControllerState* right = nullptr;
    if ((touch.connected & 1u) != 0 && count < capacity)
    {
        // The entry's address is kept because axis 2 is written again at the end when both hands
        // are present.
        TavloVRControllerState& s = *(left = &states[count++]);
        StartEntry(s, "Oculus Touch Controller - Left");
        // Pairs of button slot and bit: {2, 8} copies bit 8 into slot 2. Left and right use
        // different slots, so they stay apart when the input side combines the buttons of all
        // controllers into joystick 0.
        const int buttons[4][2] = {{2, 8}, {3, 9}, {8, 10}, {7, 20}};
        for (const auto& b : buttons)
            s.buttons[b[0]] = Bit(touch.buttons, b[1]);
        // The same scheme for touches, which get slots of their own from 10 upwards across both
        // hands.
        const int touches[5][2] = {{12, 8}, {13, 9}, {14, 12}, {16, 10}, {18, 11}};
        for (const auto& t : touches)
            s.buttons[t[0]] = Bit(touch.touches, t[1]);
        s.axes[0] = Finite(touch.thumbstick[0][0]);
        s.axes[1] = Finite(touch.thumbstick[0][1]);
        s.axes[8] = Finite(touch.indexTrigger[0]);
        // Axis 2 is the shared trigger axis: the left trigger pulls it towards -1 and the right
        // one towards 1. This value stands when the left hand is alone.
        s.axes[2] = -Finite(touch.indexTrigger[0]);
        s.axes[10] = Finite(touch.handTrigger[0]);
        // Near touches are single bits but are reported as axes, so they become 0 or 1.
        s.axes[12] = Bit(touch.nearTouches, 0) ? 1.0f : 0.0f;
        s.axes[14] = Bit(touch.nearTouches, 1) ? 1.0f : 0.0f;
    }
    if ((touch.connected & 2u) != 0 && count < capacity)
    {
        TavloVRControllerState& s = *(right = &states[count++]);
        StartEntry(s, "Oculus Touch Controller - Right");
        // Slots 0 and 1 are also written by the remote. That does not clash, since each controller
        // has its own entry.
        const int buttons[3][2] = {{0, 0}, {1, 1}, {9, 2}};
        for (const auto& b : buttons)
            s.buttons[b[0]] = Bit(touch.buttons, b[1]);
        const int touches[5][2] = {{10, 0}, {11, 1}, {15, 4}, {17, 2}, {19, 3}};
        for (const auto& t : touches)
            s.buttons[t[0]] = Bit(touch.touches, t[1]);
        s.axes[3] = Finite(touch.thumbstick[1][0]);
        s.axes[4] = Finite(touch.thumbstick[1][1]);
        s.axes[9] = Finite(touch.indexTrigger[1]);
        s.axes[2] = Finite(touch.indexTrigger[1]);
        s.axes[11] = Finite(touch.handTrigger[1]);
        s.axes[13] = Bit(touch.nearTouches, 2) ? 1.0f : 0.0f;
        s.axes[15] = Bit(touch.nearTouches, 3) ? 1.0f : 0.0f;
    }
    if (left != nullptr && right != nullptr)
        left->axes[2] = right->axes[2] = Finite(touch.indexTrigger[1]) - Finite(touch.indexTrigger[0]);
}

// Starts the runtime in a fixed order: load the functions, initialize for the graphics API, set
// scales and texture orientation, then fill in the configuration. Each step can fail, and as the
// configuration is written only after the last of them, a failure leaves it unchanged. The caller
// then frees the instance.
bool OculusInit(VROculus& oculus)
{
    const int api = GetOculusRenderAPI(oculus.m_Renderer);
    oculus.m_IsMobileGL = api == 2;
    if (!LoadOculusPlugin(oculus.m_Plugin, kOculusExternalPluginName))
        return false;
    OculusPlugin& p = oculus.m_Plugin;
    if (oculus.m_IsMobileGL)
        p.PreInitialize();
    // The API is tested first, so a renderer without an Oculus counterpart never reaches
    // Initialize.
    if (api == 0 || p.Initialize(api, &OculusLogMessage) != 1)
        return false;
    // The scales come from the instance and pass through the same limits as later changes.
    if (p.SetEyeTextureScale(Clamp(oculus.m_TextureScale, 0.01f, 4.0f)) != 1 ||
        p.SetEyeViewportScale(Clamp(oculus.m_ViewportScale, 0.01f, 1.0f)) != 1)
        return false;
    // OpenGL core is the one API that gets 0 here; the others, OpenGL ES included, get 1.
    if (p.SetEyeTextureFlippedY(api == 1 ? 0 : 1) != 1)
        return false;
    TavloVRDeviceSpecificConfiguration& c = *oculus.m_Configuration;
    // With the mobile API nothing is copied to a mirror; otherwise the left eye is shown.
    c.mirrorBlitMode = oculus.m_IsMobileGL ? kTavloVRBlitModeNone : kTavloVRBlitModeLeftEye;
    c.disableVSync = true;
    c.gpuSyncMode = 2;
    c.reservedMode = 1;
    c.hasTrackingInput = true;
    // The cameras take field of view, aspect and eye separation from the device, so ApplyFrustum
    // must keep the first two up to date.
    c.overrideFieldOfView = true;
    c.overrideAspect = true;
    c.overrideStereoSeparation = true;
    c.nativePointer = p.GetNativeSDKPointer();
    c.eventCallback = &OculusEventCallback;
    c.eventGfxThreadCallback = &OculusEventGfxThreadCallback;
    c.updateDeviceInfoCallback = &OculusUpdateDeviceInfoCallback;
    c.allocateEyeTexture = &AllocateEyeTexture;
    c.freeEyeTexture = &FreeEyeTexture;
    c.updateTrackingCallback = &OculusUpdateTrackingCallback;
    c.getOcclusionMesh = &OculusGetOcclusionMesh;
    c.renderViewportScaleChanged = &RenderViewportScaleChanged;
    c.applicationShouldQuit = &ApplicationShouldQuitCallback;
    c.applicationFocusLostCheck = &ApplicationFocusLostCheckCallback;
    c.setCompositorLayer = &OculusSetCompositorLayer;
    c.resetCompositorLayer = &OculusResetCompositorLayer;
    c.getControllerStates = &GetControllerStates;
    c.shouldRestartDeviceRendering = &ShouldRestartDeviceRenderingCallback;
    // One update runs before the frustum is read, so field of view and aspect are already filled
    // in when the device starts, provided the frustum is usable.
    p.Update(0);
    ApplyFrustum(oculus);
    return true;
}

// Entry point from the device definition. The configuration is kept by pointer and written again
// by later callbacks, so it has to outlive the instance.
bool InitializeCallback(TavloVRDeviceSpecificConfiguration* configuration)
{
    if (configuration == nullptr)
        return false;
    // Stays 0 when the interfaces, the graphics interface or its function are absent.
    // GetOculusRenderAPI maps 0 to no API, and the initialization then fails.
    int renderer = 0;
    if (VROculus::s_TavloInterfaces != nullptr)
        if (auto* graphics = reinterpret_cast<ITavloGraphics*>(
                VROculus::s_TavloInterfaces->GetInterface(kTavloGraphicsInterfaceGUID)))
            if (graphics->GetRenderer != nullptr)
                renderer = graphics->GetRenderer();
    if (VROculus::s_Instance == nullptr)
    {
        VROculus::s_Instance = new VROculus();
        VROculus::s_Instance->m_Configuration = configuration;
        VROculus::s_Instance->m_Renderer = renderer;
    }
    if (!OculusInit(*VROculus::s_Instance))
    {
        // Removes the half-started instance, so callbacks see no runtime and a later attempt
        // begins afresh.
        FreeInstance();
        return false;
    }
    return true;
}

// Asks in a way that suits the state: the mobile API counts as connected, an initialized library
// is asked whether node 9 is present, and otherwise a successful pre-initialization is the answer.
bool OculusGetDeviceConnectedCallback()
{
    VROculus* oculus = VROculus::s_Instance;
    if (oculus == nullptr)
        return false;
    if (oculus->m_IsMobileGL)
        return true;
    if (oculus->m_Plugin.GetInitialized() == 1)
        return oculus->m_Plugin.GetNodePresent(9) == 1;
    return oculus->m_Plugin.PreInitialize() == 1;
}

uint64_t OculusGetGraphicsAdapterIdCallback()
{
    // Uses a table of its own, so the question can be answered before an instance exists. The
    // result is 0 when the library does not load or its pre-initialization returns 0.
    OculusPlugin table = {};
    if (!LoadOculusPlugin(table, kOculusExternalPluginName) || table.GetDisplayAdapterId == nullptr ||
        table.PreInitialize() == 0)
        return 0;
    return table.GetDisplayAdapterId();
}

const uint8_t* GetAudioOutputIdCallback()
{
    VROculus* oculus = VROculus::s_Instance;
    // Null stands for no particular device, both without an instance and without the function.
    return oculus != nullptr && oculus->m_Plugin.GetAudioOutId != nullptr ? oculus->m_Plugin.GetAudioOutId() : nullptr;
}

const uint8_t* GetAudioInputIdCallback()
{
    VROculus* oculus = VROculus::s_Instance;
    return oculus != nullptr && oculus->m_Plugin.GetAudioInId != nullptr ? oculus->m_Plugin.GetAudioInId() : nullptr;
}
} // namespace oculus
} // namespace

// Translates the engine's renderer number into the one the library expects. Both OpenGL ES
// renderers share 2, which also marks the mobile case, and 0 means unsupported and makes
// OculusInit refuse.
int GetOculusRenderAPI(int renderer)
{
    switch (renderer)
    {
    case 1:
        return 3; // Direct3D 9
    case 2:
        return 5; // Direct3D 11
    case 8:       // OpenGL ES 2
    case 11:
        return 2; // OpenGL ES 3
    case 17:
        return 1; // OpenGL core
    case 18:
        return 6; // Direct3D 12
    default:
        return 0;
    }
}

// Fills the table once; a table marked as loaded is returned at once without another lookup.
bool LoadOculusPlugin(OculusPlugin& table, const char* libraryName)
{
    if (table.loaded)
        return true;
    void* library = nullptr;
    FindAndLoadTavloPlugin(libraryName, &library);
    if (library == nullptr)
        return false;
    void** slots = oculus::Slots(table);
    bool all = true;
    // Goes on after a missing symbol so that the log names each one that is absent. One failure is
    // enough to leave the table unloaded.
    for (int i = 0; i < kOculusRequiredFunctionCount; ++i)
    {
        slots[i] = LookupSymbol(library, oculus::kOculusFunctionNames[i]);
        if (slots[i] == nullptr)
        {
            WarningString(
                Format("VR: Oculus could not be loaded: Failed to load symbol %s.", oculus::kOculusFunctionNames[i])
                    .c_str());
            all = false;
        }
    }
    // Optional, so its absence changes neither the result nor the log. It sits in the slot right
    // after the required functions, and callers test it for null.
    slots[kOculusRequiredFunctionCount] = LookupSymbol(library, "ovrp_SetOverlayQuad3");
    table.loaded = all;
    return all;
}

TavloVRDeviceDefinition MakeVROculusDefinition()
{
    // Zeroing matters twice: CopyOculusName relies on it for the terminators, and callbacks not
    // set below stay null.
    TavloVRDeviceDefinition definition = {};
    oculus::CopyOculusName(definition.deviceName, oculus::kOculusDeviceNameKey);
    oculus::CopyOculusName(definition.deviceNameUI, oculus::kOculusDeviceNameUI);
    oculus::CopyOculusName(definition.externalPluginName, oculus::kOculusExternalPluginName);
    // The spatializer is named only above this system number; at 100999 itself the field stays
    // empty.
    if (systeminfo::GetOperatingSystemNumeric() > 100999)
        oculus::CopyOculusName(definition.audioSpatializerPluginName, oculus::kSpatializerPluginName);
    definition.reservedFlag = true;
    definition.disableBackBufferMSAA = true;
    definition.initialize = &oculus::InitializeCallback;
    definition.getDeviceConnected = &oculus::OculusGetDeviceConnectedCallback;
    definition.getGraphicsAdapterId = &oculus::OculusGetGraphicsAdapterIdCallback;
    definition.getAudioOutputId = &oculus::GetAudioOutputIdCallback;
    definition.getAudioInputId = &oculus::GetAudioInputIdCallback;
    return definition;
}

void VROculus::Register(ITavloInterfaces* interfaces)
{
    // Stored even when null, so that InitializeCallback sees the same interfaces as the
    // registration.
    s_TavloInterfaces = interfaces;
    const TavloVRDeviceDefinition definition = MakeVROculusDefinition();
    if (interfaces == nullptr)
        return;
    // Registration is skipped when the engine does not offer the VR interface.
    if (auto* vr = reinterpret_cast<ITavloVR*>(interfaces->GetInterface(kTavloVRInterfaceGUID)))
        vr->RegisterVRDevice(definition);
}

const char* RegisterVRDeviceOculus()
{
    VROculus::Register(GetTavloInterfaces());
    // Returns the key whether or not the registration went through, so the result does not prove
    // that the device is available.
    return oculus::kOculusDeviceNameKey;
}
