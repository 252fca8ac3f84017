// The simulated room-scale runtime: the entry points and interface tables the OpenVR adapter calls,
// answering from a script and recording submits. Built as "libopenvr_api.so".
#include "Kits/OpenVR/OpenVR.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/VRHeadset/VRHeadset.h"

// C linkage keeps these names unmangled, and default visibility keeps them in the dynamic symbol
// table even when the library is built with hidden symbols, so a loader can look them up by name.
#define OPENVR_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
OpenVRSimScript s_Script;
OpenVRSimRecord s_Record;
std::mutex s_Mutex;
std::condition_variable s_VsyncChanged;
// A blocked pose wait compares this count with the value it saw on entry, so a spurious wake-up of
// the condition variable does not release it.
uint64_t s_Vsyncs = 0;
// Counted when a pose wait begins, before it blocks, while s_Record.waits is counted once the wait
// is over.
int32_t s_WaitsBegun = 0;
bool s_Initialized = false;

// Seeded by the runtime's defaults: a connected, running head at 1.6 m.
void DefaultPoses()
{
    for (int i = 0; i < kOpenVRMaxDevices; ++i)
    {
        OpenVRTrackedDevicePose& pose = s_Script.poses[i];
        // Clears the valid and connected flags too, so after the loop every device is absent with
        // an identity rotation; only device 0 is then switched on.
        std::memset(&pose, 0, sizeof(pose));
        pose.deviceToTracking.m[0][0] = pose.deviceToTracking.m[1][1] = pose.deviceToTracking.m[2][2] = 1.0f;
    }
    // Column 3 of the 3x4 matrix is the translation, and row 1 of it is the height.
    s_Script.poses[0].deviceToTracking.m[1][3] = 1.6f;
    s_Script.poses[0].trackingResult = 200;
    s_Script.poses[0].poseIsValid = true;
    s_Script.poses[0].deviceIsConnected = true;
}

// The head's pose at a frame of the headset's path, in the runtime's right-handed space (z and the
// rotation's sense about x and y mirrored).
void HeadsetHeadPose(int frame, OpenVRTrackedDevicePose& pose)
{
    TavloVRVector3f position;
    TavloVRQuaternionf q;
    VRHeadset::GetHeadPose(frame, position, q);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // The usual expansion of a unit quaternion into a rotation matrix; (0, 0, 0, 1) gives the
    // identity.
    const float rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                  {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                  {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    // Flipping z on both sides of the matrix negates the entries with exactly one z index ([0][2],
    // [1][2], [2][0], [2][1]). Entry [2][2] is negated twice and keeps its sign, so the result is
    // still a proper rotation.
    const float mirror[3] = {1.0f, 1.0f, -1.0f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pose.deviceToTracking.m[i][j] = rotation[i][j] * mirror[i] * mirror[j];
    pose.deviceToTracking.m[0][3] = position.x;
    pose.deviceToTracking.m[1][3] = position.y;
    pose.deviceToTracking.m[2][3] = -position.z;
}

// As loaded (not yet reset by a controller): over the headset, with its script from the
// environment, and held at each pose wait by the vertical sync clock.
void FollowHeadset()
{
    // Has to come first: HeadsetHeadPose writes only the matrix, so the head's valid and connected
    // flags come from here.
    DefaultPoses();
    VRHeadset::ApplyEnvironment();
    s_Script.followHeadset = true;
    s_Script.freeRunning = false;
    s_Script.vsyncClock = true;
    // EyeToHead moves each eye by this much from the middle, so a separation of 0.064 becomes
    // 0.032 to either side.
    s_Script.eyeOffset = 0.5f * VRHeadset::GetScript().separation;
    HeadsetHeadPose(0, s_Script.poses[0]);
}

// The comma expression runs FollowHeadset while the library's globals are initialised, so the
// script is ready before the first entry point is called. It must stay below s_Script, because
// globals of one source file are initialised in the order they are defined.
const bool s_Started = (FollowHeadset(), true);
// The clock's ticks lie at whole multiples of the refresh period from this moment. A steady clock
// keeps them even when the system time is changed.
const auto s_ClockStart = std::chrono::steady_clock::now();

// Guards the script's per-device arrays. The index is unsigned, so a -1 passed by a caller turns
// into a huge number and is refused as well.
bool Device(uint32_t index)
{
    return index < static_cast<uint32_t>(kOpenVRMaxDevices);
}

// IVRSystem_012
void RecommendedSize(void*, uint32_t* width, uint32_t* height)
{
    *width = s_Script.recommendedWidth;
    *height = s_Script.recommendedHeight;
}
// Any eye other than 1 reads the left eye's row, so a wrong eye number cannot index past the two
// rows.
void ProjectionRaw(void*, int32_t eye, float* left, float* right, float* top, float* bottom)
{
    const float* t = s_Script.tangents[eye == 1 ? 1 : 0];
    *left = t[0];
    *right = t[1];
    *top = t[2];
    *bottom = t[3];
}
// The eyes differ from the head by a sideways shift only, with no rotation: at the default offset
// the left eye sits at x = -0.032 and the right at +0.032.
OpenVRMatrix34 EyeToHead(void*, int32_t eye)
{
    OpenVRMatrix34 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    m.m[0][3] = eye == 0 ? -s_Script.eyeOffset : s_Script.eyeOffset;
    return m;
}
// Only the request is counted; the poses handed out do not move.
void ResetSeatedZeroPose(void*)
{
    ++s_Record.recenters;
}
int32_t ControllerRole(void*, uint32_t index)
{
    return Device(index) ? s_Script.role[index] : 0;
}
int32_t DeviceClass(void*, uint32_t index)
{
    return Device(index) ? s_Script.deviceClass[index] : 0;
}
// Device 0 answers from hmdPresent and not from its pose, so a controller can unplug the head
// without editing poses[0].
bool DeviceConnected(void*, uint32_t index)
{
    return index == 0 ? s_Script.hmdPresent : Device(index) && s_Script.poses[index].deviceIsConnected;
}
// The rate is returned even when refreshError is set, so a caller has to look at the error to tell
// the two apart. Any property but 2002 gets 0 and error 1, whatever the device.
float FloatProperty(void*, uint32_t, int32_t property, int32_t* error)
{
    if (error != nullptr)
        *error = property == 2002 ? s_Script.refreshError : 1;
    return property == 2002 ? s_Script.refreshRate : 0.0f;
}
int32_t Int32Property(void*, uint32_t index, int32_t property, int32_t*)
{
    // Properties 3002 to 3006 map to the five axis columns: 3004 gives k = 2, and 3007 gives k = 5
    // and is answered with 0.
    const int32_t k = property - 3002;
    return Device(index) && k >= 0 && k < 5 ? s_Script.axisType[index][k] : 0;
}
uint32_t StringProperty(void*, uint32_t, int32_t property, char* buffer, uint32_t size, int32_t*)
{
    const int32_t k = property - 1000;
    if (k < 0 || k > 3 || buffer == nullptr || s_Script.strings[k] == nullptr)
        return 0;
    const char* text = s_Script.strings[k];
    // The text's own length includes the terminator, so "simulated" counts 10 bytes. A scripted
    // stringLength replaces it, and the text is then repeated to fill it: "SIM-0001" at 12 bytes
    // gives "SIM-0001SIM-".
    uint32_t length = s_Script.stringLength != 0 ? s_Script.stringLength : static_cast<uint32_t>(std::strlen(text) + 1);
    if (length > size)
        length = size;
    // A runtime that fills the whole buffer leaves no terminator.
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = text[0] != 0 ? text[i % std::strlen(text)] : 'x';
    // A text cut to the buffer loses its last character to the terminator: "simulated" into 5
    // bytes gives "simu" and a zero, and 5 is returned.
    if (s_Script.stringLength == 0 && length > 0)
        buffer[length - 1] = 0;
    return length;
}
OpenVRHiddenAreaMesh HiddenAreaMesh(void*, int32_t eye)
{
    return s_Script.mesh[eye == 1 ? 1 : 0];
}
// A refused call leaves the caller's state untouched. Connection is not looked at, so a device in
// range answers true even while its pose says it is absent.
bool ControllerState(void*, uint32_t index, OpenVRControllerState* state)
{
    if (!Device(index) || state == nullptr)
        return false;
    *state = s_Script.controller[index];
    return true;
}

// IVRCompositor_016
int32_t TrackingSpace(void*)
{
    return s_Script.trackingSpace;
}
int32_t WaitGetPoses(void*, OpenVRTrackedDevicePose* render, uint32_t renderCount, OpenVRTrackedDevicePose* game,
                     uint32_t gameCount)
{
    std::unique_lock<std::mutex> lock(s_Mutex);
    // Raised under the lock, which is not given up until the wait below begins. A controller that
    // sees the new count through openvrsim_WaitsBegun can therefore call openvrsim_Vsync and be
    // sure that this waiter notices it.
    ++s_WaitsBegun;
    s_VsyncChanged.notify_all();
    if (!s_Script.freeRunning)
    {
        const uint64_t seen = s_Vsyncs;
        const auto released = [seen] { return s_Vsyncs != seen; };
        // The range check keeps the period between a millisecond and a second and avoids a
        // division by zero. With any other rate the wait ends only through openvrsim_Vsync.
        if (s_Script.vsyncClock && s_Script.refreshRate >= 1.0f && s_Script.refreshRate <= 1000.0f)
        {
            // The clock's next tick after now releases the wait as a vertical sync would.
            const auto period = std::chrono::duration<double>(1.0 / double(s_Script.refreshRate));
            const auto now = std::chrono::steady_clock::now();
            // At 100 Hz, 0.034 s after the start, 3.4 periods have passed, so the wait aims at
            // tick 4, at 0.04 s. A caller exactly on a tick gets the one after it.
            const double ticks = std::floor((now - s_ClockStart) / period) + 1.0;
            const auto tick =
                s_ClockStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ticks * period);
            // A false result means the time ran out with no openvrsim_Vsync in between, so the
            // waiter counts the clock's tick itself.
            if (!s_VsyncChanged.wait_until(lock, tick, released))
                ++s_Vsyncs;
        }
        else
            s_VsyncChanged.wait(lock, released);
        ++s_Record.heldWaits;
    }
    // Uses the count of waits finished before this one, so the first wait gets frame 0 of the
    // path. Raising the count any earlier would skip that frame.
    if (s_Script.followHeadset)
        HeadsetHeadPose(s_Record.waits, s_Script.poses[0]);
    ++s_Record.waits;
    // Both the caller's count and the script's array limit the copy; entries beyond either are
    // left as they were. The render and game arrays get the same poses.
    for (uint32_t i = 0; i < renderCount && i < static_cast<uint32_t>(kOpenVRMaxDevices); ++i)
        render[i] = s_Script.poses[i];
    for (uint32_t i = 0; i < gameCount && i < static_cast<uint32_t>(kOpenVRMaxDevices); ++i)
        game[i] = s_Script.poses[i];
    return 0;
}
// With OPENVRSIM_MIRROR_FOLDER and OPENVRSIM_MIRROR_FRAME (a whole number) set, what each eye
// submitted in that frame (counted by the left eye's submits from 0) goes to "eye-<eye>.ppm" in the
// folder, cut to the submitted bounds (binary PPM, top row first), and a line on the output says the
// texture's size and the part of it submitted.
void MirrorSubmit(int32_t eye, const OpenVRTexture& texture, const OpenVRTextureBounds& bounds, int frame)
{
    const char* folder = std::getenv("OPENVRSIM_MIRROR_FOLDER");
    const char* wanted = std::getenv("OPENVRSIM_MIRROR_FRAME");
    // The environment is read again at each submit. A texture of any other api is passed over
    // because the read-back takes OpenGL textures.
    if (folder == nullptr || wanted == nullptr || std::atoi(wanted) != frame || texture.api != 1 ||
        (eye != 0 && eye != 1))
        return;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // For OpenGL the handle field carries the texture's number and not an address, hence the cast
    // through an integer.
    if (!VRHeadset::ReadTextureImage(uint32_t(reinterpret_cast<uintptr_t>(texture.handle)), 1, width, height, rgba))
    {
        std::printf("OpenVRSim: eye %d of frame %d: the texture cannot be read\n", eye, frame);
        std::fflush(stdout);
        return;
    }
    // Rounds to the nearest pixel edge and clamps to the image: at width 1000, u = 0.25 gives
    // column 250 and u = 1.2 gives 1000.
    auto column = [width](float u) { return std::clamp(int(u * float(width) + 0.5f), 0, width); };
    auto row = [height](float v) { return std::clamp(int(v * float(height) + 0.5f), 0, height); };
    // Sorted first, so bounds given upside down, such as vMin 1 and vMax 0, still cut a rectangle
    // of non-negative size.
    const int x0 = column(std::min(bounds.uMin, bounds.uMax)), x1 = column(std::max(bounds.uMin, bounds.uMax));
    const int y0 = row(std::min(bounds.vMin, bounds.vMax)), y1 = row(std::max(bounds.vMin, bounds.vMax));
    std::printf("OpenVRSim: eye %d of frame %d: texture %dx%d, submitted %dx%d\n", eye, frame, width, height, x1 - x0,
                y1 - y0);
    std::fflush(stdout);
    VRHeadset::WriteImageFile(std::string(folder) + "/eye-" + std::to_string(eye) + ".ppm", width, height, rgba, x0, y0,
                              x1, y1);
}

// Starts at -1 so that the first left-eye submit becomes frame 0. A right-eye submit takes the
// number of the left-eye one before it, so the left eye has to be submitted first for the pair to
// match.
int s_SubmitFrame = -1;

int32_t Submit(void*, int32_t eye, const OpenVRTexture* texture, const OpenVRTextureBounds* bounds, int32_t)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (texture == nullptr || bounds == nullptr)
        return 1;
    // Only the first 64 submits are kept but the count runs on, so a reader of the record must
    // stop at 64 whatever submitCount says.
    if (s_Record.submitCount < 64)
        s_Record.submits[s_Record.submitCount] = {eye, texture->handle, texture->api, *bounds};
    ++s_Record.submitCount;
    if (eye == 0)
        ++s_SubmitFrame;
    MirrorSubmit(eye, *texture, *bounds, s_SubmitFrame);
    return 0;
}
bool FrameTiming(void*, OpenVRFrameTiming* timing, uint32_t)
{
    // The caller fills in size before the call; a different value means another layout of the
    // record, which is refused before anything is written.
    if (timing == nullptr || timing->size != sizeof(OpenVRFrameTiming) || !s_Script.frameTimingResult)
        return false;
    // The offsets 8, 12 and 36 count from the start of the record, while bytes begins after the
    // 4-byte size, hence the - 4.
    std::memcpy(timing->bytes + 8 - 4, &s_Script.framePresents, 4);
    std::memcpy(timing->bytes + 12 - 4, &s_Script.droppedFrames, 4);
    std::memcpy(timing->bytes + 36 - 4, &s_Script.gpuTime, 4);
    return true;
}
bool LowResources(void*)
{
    return s_Script.lowResources;
}

void* s_SystemTable[OpenVROp::kSystemOperationCount] = {};
void* s_CompositorTable[OpenVROp::kCompositorOperationCount] = {};
// The chaperone can be found by a caller, but its one slot stays null: there is no operation to
// call on it.
void* s_ChaperoneTable[1] = {};
OpenVRInterface s_System = {s_SystemTable};
OpenVRInterface s_Compositor = {s_CompositorTable};
OpenVRInterface s_Chaperone = {s_ChaperoneTable};

// The casts drop the signatures, so the compiler no longer checks them. A function's parameters
// must match what the caller of its slot passes, and a slot not filled here stays null.
void FillTables()
{
    using namespace OpenVROp;
    s_SystemTable[kSystemRecommendedSize] = reinterpret_cast<void*>(&RecommendedSize);
    s_SystemTable[kSystemProjectionRaw] = reinterpret_cast<void*>(&ProjectionRaw);
    s_SystemTable[kSystemEyeToHead] = reinterpret_cast<void*>(&EyeToHead);
    s_SystemTable[kSystemResetSeatedZeroPose] = reinterpret_cast<void*>(&ResetSeatedZeroPose);
    s_SystemTable[kSystemControllerRole] = reinterpret_cast<void*>(&ControllerRole);
    s_SystemTable[kSystemDeviceClass] = reinterpret_cast<void*>(&DeviceClass);
    s_SystemTable[kSystemDeviceConnected] = reinterpret_cast<void*>(&DeviceConnected);
    s_SystemTable[kSystemFloatProperty] = reinterpret_cast<void*>(&FloatProperty);
    s_SystemTable[kSystemInt32Property] = reinterpret_cast<void*>(&Int32Property);
    s_SystemTable[kSystemStringProperty] = reinterpret_cast<void*>(&StringProperty);
    s_SystemTable[kSystemHiddenAreaMesh] = reinterpret_cast<void*>(&HiddenAreaMesh);
    s_SystemTable[kSystemControllerState] = reinterpret_cast<void*>(&ControllerState);
    s_CompositorTable[kCompositorTrackingSpace] = reinterpret_cast<void*>(&TrackingSpace);
    s_CompositorTable[kCompositorWaitGetPoses] = reinterpret_cast<void*>(&WaitGetPoses);
    s_CompositorTable[kCompositorSubmit] = reinterpret_cast<void*>(&Submit);
    s_CompositorTable[kCompositorFrameTiming] = reinterpret_cast<void*>(&FrameTiming);
    s_CompositorTable[kCompositorLowResources] = reinterpret_cast<void*>(&LowResources);
}

const bool s_TablesFilled = (FillTables(), true);
} // namespace

// Points at the live script, so an edit shows in the next answer. The pointer stays good across
// openvrsim_Reset, which assigns in place.
OPENVR_EXPORT OpenVRSimScript* openvrsim_Script()
{
    return &s_Script;
}
OPENVR_EXPORT OpenVRSimRecord* openvrsim_Record()
{
    return &s_Record;
}
OPENVR_EXPORT void openvrsim_Reset()
{
    (void)s_Started;
    (void)s_TablesFilled;
    // s_Vsyncs is left out of the reset on purpose of the waiters: one blocked now compares it
    // with the value it saw, and a change to 0 would look like a vertical sync.
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Script = OpenVRSimScript();
    // Comes after the assignment above, which wipes the poses along with the rest of the script.
    DefaultPoses();
    std::memset(&s_Record, 0, sizeof(s_Record));
    s_Initialized = false;
    s_SubmitFrame = -1;
    s_WaitsBegun = 0;
}
// Raises the count under the lock and then wakes all waiters, so one call releases every pose wait
// blocked at that moment.
OPENVR_EXPORT void openvrsim_Vsync()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    ++s_Vsyncs;
    s_VsyncChanged.notify_all();
}
OPENVR_EXPORT int32_t openvrsim_WaitsBegun()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_WaitsBegun;
}

// Failed attempts count as inits too. The returned token is 1 on success and 0 otherwise, and the
// interfaces can be fetched only after a success.
OPENVR_EXPORT uint32_t VR_InitInternal(int32_t* error, int32_t)
{
    ++s_Record.inits;
    if (error != nullptr)
        *error = s_Script.initError;
    s_Initialized = s_Script.initError == 0;
    return s_Initialized ? 1 : 0;
}
// Later interface requests fail until the next successful init. Interface pointers already handed
// out still point at static objects.
OPENVR_EXPORT void VR_ShutdownInternal()
{
    // With OPENVRSIM_REPORT set, how the pose waits went.
    if (std::getenv("OPENVRSIM_REPORT") != nullptr)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        std::printf("OpenVRSim: shut down after %d pose waits, %d held until a vertical sync\n", int(s_Record.waits),
                    int(s_Record.heldWaits));
        std::fflush(stdout);
    }
    ++s_Record.shutdowns;
    s_Initialized = false;
}
OPENVR_EXPORT bool VR_IsHmdPresent()
{
    return s_Script.hmdPresent;
}
OPENVR_EXPORT void* VR_GetGenericInterface(const char* version, int32_t* error)
{
    // The same code covers a runtime not initialised, a null or unknown version and an interface
    // the script withholds. Versions must match to the letter.
    int32_t code = 108; // not found
    void* result = nullptr;
    if (s_Initialized && version != nullptr)
    {
        if (std::strcmp(version, "IVRSystem_012") == 0 && s_Script.systemAvailable)
            result = &s_System;
        else if (std::strcmp(version, "IVRCompositor_016") == 0 && s_Script.compositorAvailable)
            result = &s_Compositor;
        else if (std::strcmp(version, "IVRChaperone_003") == 0 && s_Script.chaperoneAvailable)
            result = &s_Chaperone;
        if (result != nullptr)
            code = 0;
    }
    if (error != nullptr)
        *error = code;
    return result;
}
OPENVR_EXPORT const char* VR_GetVRInitErrorAsSymbol(int32_t error)
{
    return error == 0     ? "VRInitError_None"
           : error == 108 ? "VRInitError_Init_InterfaceNotFound"
                          : "VRInitError_Unknown";
}
OPENVR_EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(int32_t error)
{
    return error == 0 ? "No Error (0)" : error == 108 ? "Interface Not Found (108)" : "Unknown error";
}
