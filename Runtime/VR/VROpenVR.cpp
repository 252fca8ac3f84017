/*
 * Runs a headset through the openvr_api library: six exported functions are looked up by name, and
 * three runtime interfaces are called through entries at fixed table positions. Initialize creates
 * the single instance, starts the runtime and fills in the engine's callbacks.
 * WaitForHmdDataFromHardware, run at start and after each present, publishes render and game poses
 * under m_PoseLock; the before- and after-rendering events pick which set tracking queries see.
 * Eye textures noted at allocation are submitted after rendering. At shutdown the graphics-thread
 * event closes the runtime, and the main event deletes the instance.
 */
#include "Runtime/VR/VROpenVR.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/LoadDylib.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/Plugins.h"

// Created by Initialize, deleted by the shutdown event or a failed start. Callbacks that use it
// test it for null first.
OpenVR* OpenVR::s_Instance = nullptr;
// Decides the texture type given to the compositor at submit; it stays 0 until a renderer other
// than the null one has been read.
int OpenVR::s_GraphicsRenderer = 0;
// Set at registration and kept so that UpdateRecommendedSize can ask for new eye textures.
ITavloVR* OpenVR::s_VR = nullptr;

namespace
{
namespace openvr
{
const char* const kDeviceNameKey = "OpenVR";
const char* const kDeviceNameUI = "OpenVR";
const char* const kExternalPluginName = "openvr_api";
const char* const kVRNodeOpenVRControllerLeft = "OpenVR Controller - Left";
const char* const kVRNodeOpenVRControllerRight = "OpenVR Controller - Right";

// These are bit positions used as shift counts, not masks. 32 and 33 need button words wider than
// 32 bits.
const int kViveControllerMenuButton = 1;
const int kViveControllerGrip = 2;
const int kViveControllerTouchpad = 32;
const int kViveControllerTrigger = 33;

// Engine axis and button numbers, indexed by hand: element 0 is the left controller, element 1 the
// right. Axis 2 is missing here because it carries the combined trigger value.
const int stickHorizontalAxes[2] = {0, 3};
const int stickVerticalAxes[2] = {1, 4};
// Used for two things: as an axis number it receives the trigger's value, as a button number the
// touchpad press.
const int touchpadJoystickPress[2] = {8, 9};
const int gripAxes[2] = {10, 11};
const int menuButtonPress[2] = {2, 0};
const int thumbTouch[2] = {16, 17};
const int indexTouch[2] = {14, 15};
// The left trigger pulls the combined axis down and the right one pushes it up: left 0.25 and
// right 1.0 give 0.75.
const float combinedTriggerMultiplier[2] = {-1.0f, 1.0f};

// The order must match the first six members of OpenVRPlugin, because LoadOpenVRPlugin stores each
// address by its index here.
const char* const kEntryPointNames[6] = {"VR_InitInternal",           "VR_ShutdownInternal",
                                         "VR_IsHmdPresent",           "VR_GetGenericInterface",
                                         "VR_GetVRInitErrorAsSymbol", "VR_GetVRInitErrorAsEnglishDescription"};
// Exactly six pointers must come before the interface pointers; otherwise the loader's loop would
// miss a function or write over an interface.
static_assert(offsetof(OpenVRPlugin, system) == 6 * sizeof(void*));

// Filled at start, one per eye. GetOcclusionMesh hands out pointers into these vectors, so
// refilling them invalidates what was handed out before.
OpenVRHiddenAreaMeshCopy s_HiddenAreaMeshArray[2];

constexpr float kRadiansToDegrees = 57.29577951308232f;

// Nothing checks that F fits the entry at this position: the type and the position must be changed
// together. The object must not be null.
template<typename F>
F Operation(const OpenVRInterface* object, int position)
{
    return reinterpret_cast<F>(object->operations[position]);
}

// Clearing the whole field first leaves no old bytes behind a shorter name and guarantees the
// terminator; names are cut at 63 characters.
void CopyName(char (&target)[64], const char* name)
{
    std::memset(target, 0, sizeof(target));
    std::strncpy(target, name, sizeof(target) - 1);
}

// An all-zero quaternion is no rotation, so w is set to 1 to make each record an identity pose.
void ResetPoses(TavloVRTrackedDeviceInfo (&poses)[kOpenVRMaxDevices])
{
    for (TavloVRTrackedDeviceInfo& pose : poses)
    {
        std::memset(&pose, 0, sizeof(pose));
        pose.rotation.w = 1.0f;
    }
}

bool IsOpenGLRenderer(int renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}

void DestroyInstance()
{
    if (OpenVR::s_Instance != nullptr)
        TAVLO_DELETE(OpenVR::s_Instance, kMemVR);
    OpenVR::s_Instance = nullptr;
}

// The format needs two %s, for symbol and description. The word "Warning" in it, matched by case,
// selects the severity, so rewording a message can turn a warning into an error.
void LogInitError(const OpenVRPlugin& p, const char* format, int32_t error)
{
    const char* symbol = p.VR_GetVRInitErrorAsSymbol(error);
    const char* description = p.VR_GetVRInitErrorAsEnglishDescription(error);
    const std::string text = Format(format, symbol != nullptr ? symbol : "", description != nullptr ? description : "");
    if (std::strstr(format, "Warning") != nullptr)
        WarningString(text.c_str());
    else
        ErrorString(text.c_str());
}

// Starts the runtime and fetches its system interface. A non-null system afterwards is what
// OpenVRInit takes as the sign that the start was already done.
bool GetVRSystemInterface(OpenVRPlugin& p)
{
    if (p.system != nullptr)
        return true;
    int32_t error = 0;
    p.VR_InitInternal(&error, 1);
    // The interface is requested only after a successful start, so the error logged below belongs
    // to the step that failed.
    if (error == 0)
        p.system = static_cast<OpenVRInterface*>(p.VR_GetGenericInterface("IVRSystem_012", &error));
    if (p.system != nullptr && error == 0)
        return true;
    LogInitError(p, "VR: OpenVR Error! OpenVR failed initialization with error code %s: \"%s\"!", error);
    // An interface that came together with an error counts as a failure: the runtime is closed and
    // the pointer cleared, so it is not mistaken for a finished start.
    if (p.system != nullptr)
    {
        p.VR_ShutdownInternal();
        p.system = nullptr;
    }
    return false;
}

// The chaperone is optional: a failure is logged as a warning and nothing is returned, so the
// start goes on.
void GetVRChaperoneInterface(OpenVRPlugin& p)
{
    int32_t error = 0;
    p.chaperone = static_cast<OpenVRInterface*>(p.VR_GetGenericInterface("IVRChaperone_003", &error));
    if (p.chaperone == nullptr || error != 0)
        LogInitError(p, "VR: OpenVR Warning! VRChaperone failed initialization with error code %s: \"%s\"!", error);
}

// Unlike the chaperone, the compositor is required: without it there is no source of poses and
// nowhere to submit frames, so the start fails.
bool GetVRCompositorInterface(OpenVRPlugin& p)
{
    int32_t error = 0;
    p.compositor = static_cast<OpenVRInterface*>(p.VR_GetGenericInterface("IVRCompositor_016", &error));
    if (p.compositor != nullptr && error == 0)
        return true;
    LogInitError(p, "VR: OpenVR ERROR! Compositor failed initialization with error code %s: \"%s\"!", error);
    p.compositor = nullptr;
    return false;
}

Matrix4x4f FromMatrix34(const OpenVRMatrix34& m)
{
    Matrix4x4f result;
    // The runtime's matrix has three rows with the translation in the fourth column; the identity
    // supplies the missing bottom row 0, 0, 0, 1.
    result.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            result.Get(row, column) = m.m[row][column];
    return result;
}

// Right-handed to the engine's left-handed space: z negated on both sides.
Matrix4x4f MirrorZ(const Matrix4x4f& m)
{
    Matrix4x4f result = m;
    // Row 2 and column 2 each change sign, so element (2,2) is negated twice and keeps its value,
    // while a translation z of 2 becomes -2.
    for (int i = 0; i < 4; ++i)
    {
        result.Get(2, i) = -result.Get(2, i);
        result.Get(i, 2) = -result.Get(i, 2);
    }
    return result;
}

bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (float v : m.m_Data)
        if (!std::isfinite(v))
            return false;
    return true;
}

void StoreRecord(TavloVRTrackedDeviceInfo& record, const char* name, const Matrix4x4f& matrix)
{
    // The name is written before the checks, so a record that falls back to the identity pose
    // still says which node it belongs to.
    CopyName(record.nodeName, name);
    // A NaN from the runtime never reaches the engine's transforms.
    if (!IsFiniteMatrix(matrix))
    {
        record.position = {0.0f, 0.0f, 0.0f};
        record.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    const Vector3f position = matrix.GetPosition();
    record.position = {position.x, position.y, position.z};
    Quaternionf q;
    MatrixToQuaternion(matrix, q);
    record.rotation = {q.x, q.y, q.z, q.w};
    // The quaternion is checked apart from the matrix: if the conversion of finite values gives a
    // non-finite result, only the rotation is replaced and the position stays.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        record.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
}

// Writes the records of one pose set; the controllers found are returned.
void ConvertPoses(OpenVR& vr, const OpenVRTrackedDevicePose (&poses)[kOpenVRMaxDevices],
                  TavloVRTrackedDeviceInfo (&records)[kOpenVRMaxDevices], int& left, int& right)
{
    // left and right are written only when a controller is found, so the caller must set them to
    // -1 first. If two devices report the same role, the higher index wins.
    OpenVRInterface* system = vr.m_Plugin.system;
    const OpenVRTrackedDevicePose& head = poses[0];
    // Only results 200 and 201 count as running. A connected headset in another state skips the
    // eye records, which then keep the values the caller passed in.
    const bool running = head.trackingResult == 200 || head.trackingResult == 201;
    if (!head.deviceIsConnected || running)
    {
        Matrix4x4f headMatrix;
        if (head.deviceIsConnected)
            headMatrix = FromMatrix34(head.deviceToTracking);
        else
        {
            // With no headset connected the eyes are placed 1.75 units above the origin, looking
            // straight ahead.
            headMatrix.SetIdentity();
            headMatrix.Get(1, 3) = 1.75f;
        }
        for (int eye = 0; eye < 2; ++eye)
        {
            const OpenVRMatrix34 eyeToHead =
                Operation<OpenVRGetEyeToHeadTransform>(system, OpenVROp::kSystemEyeToHead)(system, eye);
            // Eye in head space is carried into tracking space by the head's matrix. Mirroring
            // both factors equals mirroring their product, because the two inner mirrors cancel.
            const Matrix4x4f eyeMatrix = MirrorZ(headMatrix) * MirrorZ(FromMatrix34(eyeToHead));
            StoreRecord(records[eye], eye == 0 ? "HMD1_LeftEye" : "HMD1_RightEye", eyeMatrix);
        }
    }
    // Device 0 is the headset, handled above, so the search for controllers starts at 1.
    for (uint32_t device = 1; device < static_cast<uint32_t>(kOpenVRMaxDevices); ++device)
    {
        if (Operation<OpenVRGetDeviceClass>(system, OpenVROp::kSystemDeviceClass)(system, device) != 2)
            continue;
        // Role 1 goes to record 4 and role 2 to record 5, whatever the device's own index is; a
        // controller with another role is left out.
        const int32_t role =
            Operation<OpenVRGetControllerRole>(system, OpenVROp::kSystemControllerRole)(system, device);
        int record;
        if (role == 2)
        {
            record = 5;
            right = static_cast<int>(device);
        }
        else if (role == 1)
        {
            record = 4;
            left = static_cast<int>(device);
        }
        else
            continue;
        Matrix4x4f matrix;
        matrix.SetIdentity();
        // A controller whose pose is not valid is put at the origin rather than at its last place.
        // It still counts as found, so its buttons and axes go on being read.
        if (poses[device].poseIsValid)
            matrix = MirrorZ(FromMatrix34(poses[device].deviceToTracking));
        StoreRecord(records[record], record == 5 ? "HMD1_Righthand" : "HMD1_LeftHand", matrix);
    }
}

// Sorts the device's five axes by type. Types 1, 3, 3, 0, 0 give stick axis 0, trigger axis 1 and
// grip axis 2, since the first type 3 is the trigger and a later one the grip. The config must be
// fresh, with a trigger axis of -1, or the first trigger would be stored as the grip.
void GetOpenVRAxisAssignment(const OpenVR& vr, OpenVRControllerConfig& config, int index)
{
    OpenVRInterface* system = vr.m_Plugin.system;
    config.deviceIndex = index;
    for (int k = 0; k < 5; ++k)
    {
        // The axis types are five consecutive properties, 3002 for axis 0 up to 3006 for axis 4.
        const int32_t type = Operation<OpenVRGetInt32Property>(system, OpenVROp::kSystemInt32Property)(
            system, static_cast<uint32_t>(index), 3002 + k, nullptr);
        if (type == 1 || type == 2)
            config.stickAxis = k;
        else if (type == 3)
        {
            if (config.triggerAxis == -1)
                config.triggerAxis = k;
            else
                config.gripAxis = k;
        }
    }
}

// Fetches the next poses and frame statistics and publishes them. The compositor's call waits for
// the frame to begin, so the lock is not held around it; otherwise tracking queries on the main
// thread would stall for as long.
void WaitForHmdDataFromHardware(OpenVR& vr)
{
    OpenVRInterface* compositor = vr.m_Plugin.compositor;
    OpenVRInterface* system = vr.m_Plugin.system;
    if (compositor == nullptr || system == nullptr)
        return;
    OpenVRTrackedDevicePose renderPoses[kOpenVRMaxDevices] = {};
    OpenVRTrackedDevicePose gamePoses[kOpenVRMaxDevices] = {};
    Operation<OpenVRWaitGetPoses>(compositor, OpenVROp::kCompositorWaitGetPoses)(
        compositor, renderPoses, kOpenVRMaxDevices, gamePoses, kOpenVRMaxDevices);

    OpenVRFrameStatistics statistics;
    OpenVRFrameTiming timing = {};
    // The runtime reads the size to learn which layout the caller expects, so it must be set
    // before the call.
    timing.size = sizeof(timing);
    if (Operation<OpenVRGetFrameTiming>(compositor, OpenVROp::kCompositorFrameTiming)(compositor, &timing, 0))
    {
        float gpuTime;
        uint32_t dropped, presents;
        // The values are taken by byte offset, GPU time at 36, dropped frames at 12 and presents
        // at 8; memcpy avoids alignment and aliasing trouble. If the call fails, the statistics
        // keep their defaults.
        std::memcpy(&gpuTime, reinterpret_cast<const uint8_t*>(&timing) + 36, sizeof(gpuTime));
        std::memcpy(&dropped, reinterpret_cast<const uint8_t*>(&timing) + 12, sizeof(dropped));
        std::memcpy(&presents, reinterpret_cast<const uint8_t*>(&timing) + 8, sizeof(presents));
        statistics.gpuTimeLastFrame = std::isfinite(gpuTime) ? gpuTime : 0.0f;
        statistics.droppedFrames = dropped;
        statistics.framePresents = presents;
    }

    // Both sets are converted apart from the lock, then published under it.
    TavloVRTrackedDeviceInfo render[kOpenVRMaxDevices];
    TavloVRTrackedDeviceInfo game[kOpenVRMaxDevices];
    {
        // The work starts from the last published records because ConvertPoses does not write all
        // of them: an eye or hand without new data keeps its previous pose.
        std::lock_guard<std::mutex> lock(vr.m_PoseLock);
        std::memcpy(render, vr.m_RenderPoses, sizeof(render));
        std::memcpy(game, vr.m_GamePoses, sizeof(game));
    }
    int left = -1, right = -1;
    ConvertPoses(vr, renderPoses, render, left, right);
    // Cleared so that the controllers are taken from the second pass alone, with nothing carried
    // over from the first.
    left = right = -1;
    ConvertPoses(vr, gamePoses, game, left, right);

    OpenVRControllerConfig leftConfig, rightConfig;
    {
        std::lock_guard<std::mutex> lock(vr.m_PoseLock);
        leftConfig = vr.m_LeftController;
        rightConfig = vr.m_RightController;
    }
    // The axis layout is queried only when a hand's device index changes, not every frame. If the
    // left hand goes from device 3 to none, its old layout is dropped for a default one.
    const bool leftChanged = left != leftConfig.deviceIndex;
    const bool rightChanged = right != rightConfig.deviceIndex;
    if (leftChanged)
    {
        leftConfig = OpenVRControllerConfig();
        if (left >= 0)
            GetOpenVRAxisAssignment(vr, leftConfig, left);
    }
    if (rightChanged)
    {
        rightConfig = OpenVRControllerConfig();
        if (right >= 0)
            GetOpenVRAxisAssignment(vr, rightConfig, right);
    }
    // Poses, controllers and statistics go out in one locked section, so a reader holding the lock
    // does not see parts of two frames mixed.
    std::lock_guard<std::mutex> lock(vr.m_PoseLock);
    std::memcpy(vr.m_RenderPoses, render, sizeof(render));
    std::memcpy(vr.m_GamePoses, game, sizeof(game));
    vr.m_LeftController = leftConfig;
    vr.m_RightController = rightConfig;
    vr.m_Statistics = statistics;
}

// The render thread's statistics reach the configuration, which scripts read, on the main thread.
void PublishStatistics(OpenVR& vr)
{
    OpenVRFrameStatistics statistics;
    {
        std::lock_guard<std::mutex> lock(vr.m_PoseLock);
        statistics = vr.m_Statistics;
    }
    vr.m_Configuration->gpuTimeLastFrame = statistics.gpuTimeLastFrame;
    vr.m_Configuration->droppedFrames = statistics.droppedFrames;
    vr.m_Configuration->framePresents = statistics.framePresents;
}

// The runtime's mesh, refused when its count is negative, too large or its vertices are missing.
void StoreHiddenAreaMesh(int eye, const OpenVRHiddenAreaMesh& mesh)
{
    OpenVRHiddenAreaMeshCopy& copy = s_HiddenAreaMeshArray[eye];
    // Emptied before the check, so a refused mesh leaves this eye with no mesh instead of the
    // previous one.
    copy.vertices.clear();
    copy.indices.clear();
    if (mesh.triangleCount <= 0 || mesh.vertexData == nullptr || mesh.triangleCount > kOpenVRMaxHiddenAreaTriangles)
        return;
    // Each triangle has three vertices of its own, with two floats each: 10 triangles give 30
    // indices and 60 floats. As no vertex is shared, the indices simply count up from 0.
    const size_t indexCount = static_cast<size_t>(mesh.triangleCount) * 3;
    copy.vertices.assign(mesh.vertexData, mesh.vertexData + indexCount * 2);
    copy.indices.resize(indexCount);
    for (size_t i = 0; i < indexCount; ++i)
        copy.indices[i] = static_cast<int32_t>(i);
}

// Brings up library, system, chaperone and compositor in that order; the first wait needs both
// system and compositor. Returning false makes Initialize delete the instance.
bool OpenVRInit(OpenVR& vr)
{
    OpenVRPlugin& p = vr.m_Plugin;
    if (!LoadOpenVRPlugin(p, kExternalPluginName))
        return false;
    // The system interface is already there, so the runtime is running and must not be started
    // again.
    if (p.system != nullptr)
        return true;
    if (!GetVRSystemInterface(p))
        return false;
    GetVRChaperoneInterface(p);
    if (!GetVRCompositorInterface(p))
        return false;
    LogString("OpenVR initialized!");
    // Waiting once here gives the current set real poses before the first rendering event copies
    // any.
    WaitForHmdDataFromHardware(vr);
    {
        std::lock_guard<std::mutex> lock(vr.m_PoseLock);
        std::memcpy(vr.m_CurrentPoses, vr.m_RenderPoses, sizeof(vr.m_CurrentPoses));
    }
    PublishStatistics(vr);
    // The meshes are read only here, so a later change in the runtime does not reach the copies.
    for (int eye = 0; eye < 2; ++eye)
        StoreHiddenAreaMesh(
            eye, Operation<OpenVRGetHiddenAreaMesh>(p.system, OpenVROp::kSystemHiddenAreaMesh)(p.system, eye));
    return true;
}

void UpdateRecommendedSize(OpenVR& vr)
{
    OpenVRInterface* system = vr.m_Plugin.system;
    // Used when there is no system interface to ask.
    uint32_t width = 1512, height = 1680;
    if (system != nullptr)
        Operation<OpenVRGetRecommendedRenderTargetSize>(system, OpenVROp::kSystemRecommendedSize)(system, &width,
                                                                                                  &height);
    OpenVRInterface* compositor = vr.m_Plugin.compositor;
    // When the runtime asks for low resources, both sides are halved, for example 1512 by 1680 to
    // 756 by 840, a quarter of the pixels.
    if (compositor != nullptr &&
        Operation<OpenVRShouldAppRenderWithLowResources>(compositor, OpenVROp::kCompositorLowResources)(compositor))
    {
        width >>= 1;
        height >>= 1;
    }
    // The engine's eye textures are bounded; a wild size from the runtime is not passed on.
    const uint32_t kMaxSize = 16384;
    width = width > kMaxSize ? kMaxSize : width;
    height = height > kMaxSize ? kMaxSize : height;
    TavloVREyeTextureConfiguration& eyes = vr.m_Configuration->eyeTextureConfiguration;
    // This runs after every rendered frame, so the request below is made only if a value differs
    // from the stored one; without the test the eye textures would be recreated again and again.
    const bool changed = eyes.supportedLayouts != 7u || eyes.textureWidth != static_cast<int32_t>(width) ||
                         eyes.textureHeight != static_cast<int32_t>(height) || eyes.stageCount != 1;
    eyes.supportedLayouts = 7;
    eyes.textureWidth = static_cast<int32_t>(width);
    eyes.textureHeight = static_cast<int32_t>(height);
    eyes.stageCount = 1;
    if (changed && OpenVR::s_VR != nullptr && OpenVR::s_VR->RequestRecreateEyeTexturesBeforeNextUpdate != nullptr)
        OpenVR::s_VR->RequestRecreateEyeTexturesBeforeNextUpdate();
}

// The edges of each eye's view: tangents keep their sign and go into the projection, while angles
// are magnitudes used for the field of view.
struct EyeTangents
{
    float tangents[2][4]; // left, right, top, bottom
    float angles[2][4];   // degrees
};

EyeTangents GetFOVAndClipSpace(const OpenVR& vr)
{
    EyeTangents result;
    OpenVRInterface* system = vr.m_Plugin.system;
    for (int eye = 0; eye < 2; ++eye)
    {
        float* t = result.tangents[eye];
        // Without a system interface each edge lies at tangent 1, which is 45 degrees to every
        // side.
        t[0] = -1.0f;
        t[1] = 1.0f;
        t[2] = -1.0f;
        t[3] = 1.0f;
        if (system != nullptr)
            Operation<OpenVRGetProjectionRaw>(system, OpenVROp::kSystemProjectionRaw)(system, eye, &t[0], &t[1], &t[2],
                                                                                      &t[3]);
        for (int i = 0; i < 4; ++i)
        {
            // A non-finite edge becomes 0; if all four do, GetProjectionMatrix refuses the eye.
            if (!std::isfinite(t[i]))
                t[i] = 0.0f;
            result.angles[eye][i] = std::atan(std::fabs(t[i])) * kRadiansToDegrees;
        }
    }
    return result;
}

// Builds the matrix from tangents scaled by the near plane: a left tangent of -1 with a near plane
// of 0.1 puts the left edge at -0.1. When it returns false, the matrix must not be used.
bool GetProjectionMatrix(const OpenVR& vr, int eye, float nearPlane, float farPlane, Matrix4x4f& out)
{
    const EyeTangents fov = GetFOVAndClipSpace(vr);
    float left, right, top, bottom;
    if (eye == 0 || eye == 1)
    {
        left = fov.tangents[eye][0];
        right = fov.tangents[eye][1];
        top = fov.tangents[eye][2];
        bottom = fov.tangents[eye][3];
    }
    else
    {
        // Any other eye number asks for one view covering both: the left eye's left edge, the
        // right eye's right edge, and the left eye's top and bottom.
        left = fov.tangents[0][0];
        right = fov.tangents[1][1];
        top = fov.tangents[0][2];
        bottom = fov.tangents[0][3];
    }
    // A frustum with all edges at zero has no width or height, and building it would divide by
    // zero.
    const float kEpsilon = 1e-6f;
    if (std::fabs(left) < kEpsilon && std::fabs(right) < kEpsilon && std::fabs(top) < kEpsilon &&
        std::fabs(bottom) < kEpsilon)
        return false;
    // The runtime's top is the lower edge and its bottom the upper one.
    out.SetFrustum(left * nearPlane, right * nearPlane, top * nearPlane, bottom * nearPlane, nearPlane, farPlane);
    return IsFiniteMatrix(out);
}

// The runtime's text in at most the buffer, terminated whatever the runtime wrote.
std::string StringProperty(OpenVRInterface* system, int32_t property)
{
    char buffer[kOpenVRStringPropertySize] = {};
    Operation<OpenVRGetStringProperty>(system, OpenVROp::kSystemStringProperty)(system, 0, property, buffer,
                                                                                sizeof(buffer), nullptr);
    return std::string(buffer, strnlen(buffer, sizeof(buffer) - 1));
}

void SubmitSeparateEyeTextures(OpenVR& vr)
{
    OpenVRInterface* compositor = vr.m_Plugin.compositor;
    if (compositor == nullptr)
        return;
    float s;
    {
        // The main thread replaces the scale at the start of rendering, so it is copied under the
        // lock and both eyes use the same value.
        std::lock_guard<std::mutex> lock(vr.m_PoseLock);
        s = vr.m_ViewportScale;
    }
    const bool doubleWide = (vr.m_SubmitLayout & kTavloVRTextureLayoutSeparate) == 0;
    for (int eye = 0; eye < 2; ++eye)
    {
        // Only the scaled part of the texture was drawn, and v runs from s down to 0 to flip the
        // image. In a double-wide texture with s = 0.8, the left eye takes u from 0 to 0.4 and the
        // right eye from 0.4 to 0.8.
        OpenVRTextureBounds bounds = {0.0f, s, s, 0.0f};
        if (doubleWide)
            bounds =
                eye == 0 ? OpenVRTextureBounds{0.0f, s, 0.5f * s, 0.0f} : OpenVRTextureBounds{0.5f * s, s, s, 0.0f};
        // In the double-wide layout both eyes lie in one texture, the one recorded for eye 0.
        void* handle = vr.m_EyeTextureHandles[doubleWide ? 0 : eye];
        if (handle == nullptr)
            continue;
        const OpenVRTexture texture = {handle, IsOpenGLRenderer(OpenVR::s_GraphicsRenderer) ? 1 : 0, 0};
        Operation<OpenVRSubmit>(compositor, OpenVROp::kCompositorSubmit)(compositor, eye, &texture, &bounds, 0);
    }
}

void EventCallback(int32_t type, uint32_t)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr)
        return;
    switch (type)
    {
    case kTavloVREventBeforeRendering:
    {
        std::lock_guard<std::mutex> lock(vr->m_PoseLock);
        // A new scale takes effect only at the start of rendering, so it does not change between
        // drawing and the bounds chosen at submit.
        vr->m_ViewportScale = vr->m_PendingViewportScale;
        // While rendering, tracking queries get the render poses; the after-rendering event
        // switches them to the game poses for the next update.
        std::memcpy(vr->m_CurrentPoses, vr->m_RenderPoses, sizeof(vr->m_CurrentPoses));
        break;
    }
    case kTavloVREventAfterRendering:
    {
        {
            std::lock_guard<std::mutex> lock(vr->m_PoseLock);
            std::memcpy(vr->m_CurrentPoses, vr->m_GamePoses, sizeof(vr->m_CurrentPoses));
        }
        UpdateRecommendedSize(*vr);
        PublishStatistics(*vr);
        break;
    }
    case kTavloVREventRecenter:
    {
        OpenVRInterface* compositor = vr->m_Plugin.compositor;
        OpenVRInterface* system = vr->m_Plugin.system;
        // Recentering moves the seated origin, so it is done only when the compositor's tracking
        // space is 0, the seated one.
        if (compositor != nullptr && system != nullptr &&
            Operation<OpenVRGetTrackingSpace>(compositor, OpenVROp::kCompositorTrackingSpace)(compositor) == 0)
            Operation<OpenVRResetSeatedZeroPose>(system, OpenVROp::kSystemResetSeatedZeroPose)(system);
        break;
    }
    case kTavloVREventShutdown:
        DestroyInstance();
        break;
    default:
        break;
    }
}

void EventGfxThreadCallback(int32_t type, uint32_t)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr)
        return;
    switch (type)
    {
    case kTavloVRGfxEventAfterRendering:
        // The layout is 0 before allocation and after a texture is freed, so nothing is submitted
        // then.
        if ((vr->m_SubmitLayout & (kTavloVRTextureLayoutSeparate | kTavloVRTextureLayoutDoubleWide)) != 0)
            SubmitSeparateEyeTextures(*vr);
        break;
    case kTavloVRGfxEventPostPresent:
        // Waiting right after the present lets the compositor set the pace of the graphics thread
        // and has new poses ready for the next frame.
        WaitForHmdDataFromHardware(*vr);
        break;
    case kTavloVRGfxEventShutdown:
        // The pointers are cleared before the runtime closes, so later callbacks see null and skip
        // the interfaces. The instance itself stays until the main thread's shutdown event.
        vr->m_Configuration->nativePointer = nullptr;
        vr->m_Plugin.system = vr->m_Plugin.chaperone = vr->m_Plugin.compositor = nullptr;
        if (vr->m_Plugin.VR_ShutdownInternal != nullptr)
            vr->m_Plugin.VR_ShutdownInternal();
        LogString("OpenVR Shutdown");
        break;
    default:
        break;
    }
}

// Records 0 and 1 are the eyes, 4 and 5 the left and right hand. True means only that a record was
// copied, not that the device is being tracked.
bool UpdateTrackingCallback(int32_t index, TavloVRTrackedDeviceInfo* info)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr || info == nullptr || index < 0 || index > 5)
        return false;
    std::lock_guard<std::mutex> lock(vr->m_PoseLock);
    *info = vr->m_CurrentPoses[index];
    return true;
}

void GetControllerStatesCallback(TavloVRControllerState* states, int32_t capacity)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr || states == nullptr || vr->m_Plugin.system == nullptr)
        return;
    OpenVRInterface* system = vr->m_Plugin.system;
    OpenVRControllerConfig configs[2];
    {
        // The assignments can change on the graphics thread after a present, so both are copied
        // once and used for the whole call.
        std::lock_guard<std::mutex> lock(vr->m_PoseLock);
        configs[0] = vr->m_LeftController;
        configs[1] = vr->m_RightController;
    }
    TavloVRControllerState* written[2] = {};
    int count = 0;
    float combined = 0.0f;
    for (int j = 0; j < 2; ++j)
    {
        const OpenVRControllerConfig& config = configs[j];
        // Absent hands leave no gap: with only a right controller, it fills states[0] but keeps
        // the right hand's name, axes and buttons. Capacity is tested before each write.
        if (config.deviceIndex < 0 || count >= capacity || count >= 2)
            continue;
        TavloVRControllerState& s = states[count];
        written[count++] = &s;
        CopyName(s.controllerName, j == 0 ? kVRNodeOpenVRControllerLeft : kVRNodeOpenVRControllerRight);
        // Zeroed so that a call that writes nothing reports released buttons and centred axes.
        OpenVRControllerState state = {};
        Operation<OpenVRGetControllerState>(system, OpenVROp::kSystemControllerState)(
            system, static_cast<uint32_t>(config.deviceIndex), &state);
        auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
        if (config.stickAxis >= 0 && config.stickAxis < 5)
        {
            s.axes[stickHorizontalAxes[j]] = finite(state.axis[config.stickAxis][0]);
            s.axes[stickVerticalAxes[j]] = finite(state.axis[config.stickAxis][1]);
        }
        if (config.triggerAxis >= 0 && config.triggerAxis < 5)
            s.axes[touchpadJoystickPress[j]] = finite(state.axis[config.triggerAxis][0]);
        // A controller without an analogue grip reports its grip button on the same axis, as 1 or
        // 0.
        if (config.gripAxis >= 0 && config.gripAxis < 5)
            s.axes[gripAxes[j]] = finite(state.axis[config.gripAxis][0]);
        else
            s.axes[gripAxes[j]] = (state.buttonPressed >> kViveControllerGrip) & 1u ? 1.0f : 0.0f;
        s.buttons[touchpadJoystickPress[j]] = (state.buttonPressed >> kViveControllerTouchpad) & 1u;
        s.buttons[menuButtonPress[j]] = (state.buttonPressed >> kViveControllerMenuButton) & 1u;
        s.buttons[thumbTouch[j]] = (state.buttonTouched >> kViveControllerTouchpad) & 1u;
        s.buttons[indexTouch[j]] = (state.buttonTouched >> kViveControllerTrigger) & 1u;
        combined += finite(state.axis[1][0]) * combinedTriggerMultiplier[j];
    }
    // The sum is known only after both hands were read, so it is written last, to every controller
    // reported.
    for (TavloVRControllerState* s : written)
        if (s != nullptr)
            s->axes[2] = combined;
}

bool UpdateDeviceInfoCallback(TavloVRDeviceInformation* info)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr || info == nullptr)
        return false;
    OpenVRInterface* system = vr->m_Plugin.system;
    // The texts are read only while device 0 is connected; otherwise the members and the model
    // name keep what they held.
    if (system != nullptr && Operation<OpenVRIsDeviceConnected>(system, OpenVROp::kSystemDeviceConnected)(system, 0))
    {
        vr->m_TrackingSystemName = StringProperty(system, 1000);
        vr->m_ModelNumber = StringProperty(system, 1001);
        vr->m_RenderModelName = StringProperty(system, 1003);
        vr->m_SerialNumber = StringProperty(system, 1002);
        CopyName(info->modelName, vr->m_ModelNumber.c_str());
    }
    UpdateRecommendedSize(*vr);
    const EyeTangents fov = GetFOVAndClipSpace(*vr);
    float vertical = 0.0f;
    for (int eye = 0; eye < 2; ++eye)
    {
        // The larger half-angle is doubled so that a symmetric view covers the lopsided one: 50
        // degrees up and 55 down give 110. The wider eye decides.
        const float v = 2.0f * std::fmax(fov.angles[eye][2], fov.angles[eye][3]);
        vertical = std::fmax(vertical, v);
    }
    info->fieldOfView = vertical;
    // The full width runs from the left eye's outer edge to the right eye's outer edge. With 100
    // degrees across and 90 down, the aspect is tan 50 / tan 45, about 1.19; a vertical view of
    // zero gives 1 instead of a division by zero.
    const float horizontal = fov.angles[0][0] + fov.angles[1][1];
    const float halfVertical = std::tan(0.5f * vertical / kRadiansToDegrees);
    info->aspect = halfVertical > 0.0f ? std::tan(0.5f * horizontal / kRadiansToDegrees) / halfVertical : 1.0f;
    info->mirrorViewportRect = {0.15f, 0.15f, 0.7f, 0.7f};
    float refresh = 0.0f;
    // Starts as an error, so with no system interface the refresh rate falls back to 90, as it
    // does for a failed, zero or non-finite reading.
    int32_t error = 1;
    if (system != nullptr)
        refresh = Operation<OpenVRGetFloatProperty>(system, OpenVROp::kSystemFloatProperty)(system, 0, 2002, &error);
    info->refreshRate = error == 0 && refresh > 0.0f && std::isfinite(refresh) ? refresh : 90.0f;
    return true;
}

bool AllocateEyeTextureCallback(int32_t eye, int32_t, uint32_t layout, void* native, int32_t, int32_t, int32_t, bool,
                                void*, void**)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr || eye < 0 || eye > 1)
        return false;
    // The compositor takes the texture itself (for OpenGL its name). The last argument is where the
    // backend would take a texture of the device's own, a slot that lives only for this call.
    vr->m_EyeTextureHandles[eye] = native;
    // The graphics-thread event reads this to decide whether to submit and whether both eyes share
    // one texture.
    vr->m_SubmitLayout = layout;
    return false;
}

bool FreeEyeTextureCallback(int32_t eye, int32_t)
{
    OpenVR* vr = OpenVR::s_Instance;
    if (vr == nullptr || eye < 0 || eye > 1)
        return false;
    // Freeing either eye also clears the layout, which stops submission for both until the next
    // allocation.
    vr->m_EyeTextureHandles[eye] = nullptr;
    vr->m_SubmitLayout = 0;
    return true;
}

// The caller's buffer is written only on success, in the matrix's own element order, so after
// false it still holds its old content.
bool UpdateProjectionMatrixCallback(int32_t eye, float nearPlane, float farPlane, float* matrix)
{
    OpenVR* vr = OpenVR::s_Instance;
    Matrix4x4f result;
    if (vr == nullptr || matrix == nullptr || !GetProjectionMatrix(*vr, eye, nearPlane, farPlane, result))
        return false;
    std::memcpy(matrix, result.m_Data, sizeof(result.m_Data));
    return true;
}

// The caller gets pointers into the stored meshes, not copies, and must not free them. An empty
// mesh gives null pointers and a count of 0; any eye but 0 gets the second mesh.
void GetOcclusionMesh(int32_t eye, float** vertices, int32_t** indices, int32_t* count)
{
    if (vertices == nullptr || indices == nullptr || count == nullptr)
        return;
    OpenVRHiddenAreaMeshCopy& mesh = s_HiddenAreaMeshArray[eye == 0 ? 0 : 1];
    *vertices = mesh.vertices.empty() ? nullptr : mesh.vertices.data();
    *indices = mesh.indices.empty() ? nullptr : mesh.indices.data();
    *count = static_cast<int32_t>(mesh.indices.size());
}

// The value only waits here until the before-rendering event takes it over; a non-finite scale is
// ignored and the last one kept.
void RenderViewportScaleChangedCallback(float scale)
{
    if (OpenVR::s_Instance != nullptr && std::isfinite(scale))
        OpenVR::s_Instance->m_PendingViewportScale = scale;
}

// Answers false until Initialize has created the instance and the library's functions are loaded.
bool GetDeviceConnectedCallback()
{
    OpenVR* vr = OpenVR::s_Instance;
    return vr != nullptr && vr->m_Plugin.VR_IsHmdPresent != nullptr && vr->m_Plugin.VR_IsHmdPresent();
}

uint64_t GetGraphicsAdapterIdCallback()
{
    return 0;
}

// Does not write a terminator for a name that fills the field, so the target must be zeroed
// beforehand, as MakeVROpenVRDefinition does.
void CopyDefinitionName(char (&target)[64], const char* name)
{
    std::strncpy(target, name, sizeof(target) - 1);
}
} // namespace openvr
} // namespace

// The records start as identity poses, so those that ConvertPoses has not yet written still hold a
// valid rotation.
OpenVR::OpenVR(TavloVRDeviceSpecificConfiguration* configuration) : m_Configuration(configuration)
{
    openvr::ResetPoses(m_CurrentPoses);
    openvr::ResetPoses(m_RenderPoses);
    openvr::ResetPoses(m_GamePoses);
}

bool OpenVR::Initialize(TavloVRDeviceSpecificConfiguration* configuration)
{
    if (configuration == nullptr)
        return false;
    // Registration may come before the graphics device exists; by the device's start it does.
    ReadGraphicsRenderer();
    if (s_Instance == nullptr)
        s_Instance = TAVLO_NEW(OpenVR, kMemVR)(configuration);
    // The instance must exist first because the start stores poses in it and writes statistics to
    // its configuration. A failure deletes it, so the next attempt begins with an empty table.
    if (!openvr::OpenVRInit(*s_Instance))
    {
        openvr::DestroyInstance();
        return false;
    }
    TavloVRDeviceSpecificConfiguration& c = *configuration;
    c.mirrorBlitMode = kTavloVRBlitModeLeftEye;
    c.disableVSync = true;
    c.gpuSyncMode = 2;
    c.reservedMode = 2;
    c.useMirrorViewportRect = true;
    c.hasTrackingInput = true;
    // These overrides go with the field of view and aspect worked out in UpdateDeviceInfoCallback
    // and the per-eye matrices from UpdateProjectionMatrixCallback.
    c.overrideFieldOfView = true;
    c.overrideAspect = true;
    c.overrideStereoSeparation = true;
    c.gpuTimeLastFrame = 0.0f;
    // The callbacks are filled in only after the runtime has started, so a failed start does not
    // leave the engine with pointers into this device.
    c.eventCallback = &openvr::EventCallback;
    c.eventGfxThreadCallback = &openvr::EventGfxThreadCallback;
    c.updateTrackingCallback = &openvr::UpdateTrackingCallback;
    c.getControllerStates = &openvr::GetControllerStatesCallback;
    c.updateDeviceInfoCallback = &openvr::UpdateDeviceInfoCallback;
    c.allocateEyeTexture = &openvr::AllocateEyeTextureCallback;
    c.freeEyeTexture = &openvr::FreeEyeTextureCallback;
    c.updateProjectionMatrix = &openvr::UpdateProjectionMatrixCallback;
    c.getOcclusionMesh = &openvr::GetOcclusionMesh;
    c.renderViewportScaleChanged = &openvr::RenderViewportScaleChangedCallback;
    c.nativePointer = s_Instance->m_Plugin.system;
    return true;
}

bool LoadOpenVRPlugin(OpenVRPlugin& table, const char* libraryName)
{
    if (table.loaded)
        return true;
    void* library = nullptr;
    FindAndLoadTavloPlugin(libraryName, &library);
    if (library == nullptr)
        return false;
    // The table is filled as a plain array of pointers, which works only while the six functions
    // are its first members, in the order of the names.
    void** slots = reinterpret_cast<void**>(&table);
    // The loop goes on after a miss so that every missing symbol is logged, and a partly filled
    // table is not marked as loaded.
    bool all = true;
    for (int i = 0; i < 6; ++i)
    {
        slots[i] = LookupSymbol(library, openvr::kEntryPointNames[i]);
        if (slots[i] == nullptr)
        {
            ErrorString(Format("VR: OpenVR could not be loaded: Failed to load symbol %s. This is likely due to an old "
                               "version of the SteamVR package that contains openvr_api.dll. You should update to "
                               "the latest SteamVR package from the Tavlo Asset Store.",
                               openvr::kEntryPointNames[i])
                            .c_str());
            all = false;
        }
    }
    table.loaded = all;
    return all;
}

const OpenVRHiddenAreaMeshCopy& GetOpenVRHiddenAreaMesh(int eye)
{
    return openvr::s_HiddenAreaMeshArray[eye == 0 ? 0 : 1];
}

TavloVRDeviceDefinition MakeVROpenVRDefinition()
{
    // Zeroed first: the name copies below rely on it for their terminators.
    TavloVRDeviceDefinition definition = {};
    openvr::CopyDefinitionName(definition.deviceName, openvr::kDeviceNameKey);
    openvr::CopyDefinitionName(definition.deviceNameUI, openvr::kDeviceNameUI);
    openvr::CopyDefinitionName(definition.externalPluginName, openvr::kExternalPluginName);
    definition.reservedFlag = true;
    definition.disableBackBufferMSAA = true;
    definition.initialize = &OpenVR::Initialize;
    definition.getDeviceConnected = &openvr::GetDeviceConnectedCallback;
    definition.getGraphicsAdapterId = &openvr::GetGraphicsAdapterIdCallback;
    return definition;
}

// Called at registration and again by Initialize; without the interface or a real renderer the
// earlier value stays, so repeating the call does no harm.
void OpenVR::ReadGraphicsRenderer()
{
    ITavloInterfaces* interfaces = GetTavloInterfaces();
    if (interfaces == nullptr)
        return;
    if (auto* graphics = reinterpret_cast<ITavloGraphics*>(interfaces->GetInterface(kTavloGraphicsInterfaceGUID)))
        if (graphics->GetRenderer != nullptr)
        {
            // The null renderer stands for no graphics device yet: the one read before is kept.
            const int renderer = graphics->GetRenderer();
            if (renderer != kGfxRendererNull)
                OpenVR::s_GraphicsRenderer = renderer;
        }
}

// The key name is returned even when the VR interface is not available and nothing was registered.
const char* RegisterVRDeviceOpenVR()
{
    OpenVR::ReadGraphicsRenderer();
    ITavloInterfaces* interfaces = GetTavloInterfaces();
    OpenVR::s_VR = reinterpret_cast<ITavloVR*>(interfaces->GetInterface(kTavloVRInterfaceGUID));
    if (OpenVR::s_VR != nullptr)
        OpenVR::s_VR->RegisterVRDevice(MakeVROpenVRDefinition());
    return openvr::kDeviceNameKey;
}
