// The simulated headset runtime: every entry point the engine's adapter resolves, answering from a
// script the tests set and recording what it was told. Built as the shared library
// "libOVRPlugin.so" and, with chosen entry points hidden, as the broken copies the tests load.
#include "Kits/OVRPlugin/OVRPlugin.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include "Kits/VRHeadset/VRHeadset.h"

// C linkage keeps each entry point's plain name, so it can be looked up by that name in the loaded
// library. The attribute exports it even where the build hides symbols by default.
#define OVRP_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// ovrpsim_Script hands out this very object, and the entry points read it afresh, so a test's
// change counts from the next call that looks at it.
OvrpSimScript s_Script;
OvrpSimRecord s_Record;
// What the last ovrp_Initialize answered; back to 0 after a shutdown or a reset.
int32_t s_Initialized = 0;
// The identifiers are 16 bytes long; the bytes after the letters are zero.
uint8_t s_AudioOut[16] = {'o', 'u', 't'};
uint8_t s_AudioIn[16] = {'i', 'n'};
// One triangle, as x, y pairs: (0, 0), (1, 0) and (0, 1).
float s_MeshVertices[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
int32_t s_MeshIndices[3] = {0, 1, 2};
// Only its address is used, as a pointer that is not null.
int s_NativeObject = 0;

// Clears the counters to 0 and gives -1 to the fields where 0 could be a value the engine passed.
// A test can so tell "never set" from "set to 0", and the scale and flip getters answer -1 until
// their setter is called.
void ResetRecord()
{
    std::memset(&s_Record, 0, sizeof(s_Record));
    s_Record.initializeApi = -1;
    s_Record.textureScale = -1.0f;
    s_Record.viewportScale = -1.0f;
    s_Record.flippedY = -1;
}

// The headset the loaded runtime follows, and the eye textures it was handed by stage (the engine
// hands them over and the frames end on its render thread).
TavloVRDeviceSpecificConfiguration s_Headset = {};
// Bounds the stage index of s_EyeTextures: ovrp_SetupEyeTexture stores nothing beyond it and
// MirrorFrame keeps its stage below it.
constexpr int kMaxStages = 8;
// Guards s_EyeTextures alone, and is held just long enough to store or copy one name.
std::mutex s_TextureLock;
uint32_t s_EyeTextures[kMaxStages][2] = {};

// Runs once, while the library loads. followHeadset is turned on only when the headset's
// initialize accepts and has had s_Headset to fill in; otherwise the script keeps its defaults.
void FollowHeadset()
{
    ResetRecord();
    VRHeadset::ApplyEnvironment();
    const TavloVRDeviceDefinition headset = VRHeadset::GetDefinition();
    if (headset.initialize != nullptr && headset.initialize(&s_Headset))
        s_Script.followHeadset = 1;
}

// The initialiser is there for its side effect. Objects of one file are initialised in the order
// they are defined, so this must stay below s_Script, s_Record and s_Headset, or their own
// initialisers could undo what it set.
const bool s_Started = (FollowHeadset(), true);

// The storage of an eye texture the runtime supplies, as a runtime's swap chain would: made for the
// engine's OpenGL texture name on the calling thread's context, by name (no binding disturbed).
// False when it cannot be made; the engine then makes its own.
bool MakeEyeTextureStorage(void* native, int32_t width, int32_t height, int32_t samples, int32_t sRGB)
{
    using TextureStorageFunction = void (*)(GLuint, GLsizei, GLenum, GLsizei, GLsizei);
    // Looked up on the first call only; the answer, null included, is kept for the later ones.
    static const auto textureStorage = reinterpret_cast<TextureStorageFunction>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glTextureStorage2D")));
    // The engine passes the OpenGL texture name itself in the pointer argument, not the address of
    // one.
    const uint32_t name = uint32_t(reinterpret_cast<uintptr_t>(native));
    // Without a current context no OpenGL call may be made, so that is checked before the first
    // one. Multisampled textures are refused because glTextureStorage2D makes single-sample
    // storage only.
    if (textureStorage == nullptr || glXGetCurrentContext() == nullptr || name == 0 || samples > 1 || width <= 0 ||
        height <= 0 || width > VRHeadset::kMaxEyeTextureSize || height > VRHeadset::kMaxEyeTextureSize)
        return false;
    // Errors left over from the engine's own calls are drained first; otherwise the check at the
    // end would blame this allocation for them.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // One mip level of immutable storage. Calling this again for a name that already has such
    // storage is an OpenGL error, so the function then returns false.
    textureStorage(name, 1, sRGB != 0 ? GL_SRGB8_ALPHA8 : GL_RGBA8, width, height);
    return glGetError() == GL_NO_ERROR;
}

// A node of the headset (0, 1 the eyes; 3, 4 the hands) in the runtime's right-handed space.
bool HeadsetNode(int32_t node, OvrpPosef& pose)
{
    // The headset numbers its devices 0 to 3 without a gap: node 3 becomes index 2 and node 4
    // index 3. Node 2 and the nodes from 5 up have no device and fail.
    const int index = node == 0 ? 0 : node == 1 ? 1 : node == 3 ? 2 : node == 4 ? 3 : -1;
    TavloVRTrackedDeviceInfo info = {};
    if (index < 0 || s_Headset.updateTrackingCallback == nullptr || !s_Headset.updateTrackingCallback(index, &info))
        return false;
    // Changing handedness mirrors the z axis: position z changes sign, and so do rotation x and y,
    // while z and w stay. Position (1, 2, 3) becomes (1, 2, -3), and a turn about y of (0, 0.7, 0,
    // 0.7) becomes (0, -0.7, 0, 0.7). The rotation comes first in OvrpPosef.
    pose = {-info.rotation.x, -info.rotation.y, info.rotation.z, info.rotation.w,
            info.position.x,  info.position.y,  -info.position.z};
    return true;
}

// The end of a frame: with the mirror asked for that frame, each eye's texture of the frame's stage
// is read back and written out, and a line says its size.
void MirrorFrame(int32_t frame)
{
    const char* folder = std::getenv("OVRPSIM_MIRROR_FOLDER");
    const char* wanted = std::getenv("OVRPSIM_MIRROR_FRAME");
    // A stage count of 0 has to be turned away here, since the next step divides by it. Text that
    // is not a number reads as 0 and so selects frame 0.
    if (folder == nullptr || wanted == nullptr || std::atoi(wanted) != frame || frame < 0 || s_Script.stageCount <= 0)
        return;
    // Stages are used in rotation: with 3 stages, frame 7 falls on stage 1. A script with 12
    // stages is cut to 8, so frame 10 falls on stage 2.
    const int stage = int(frame % std::min(s_Script.stageCount, kMaxStages));
    for (int eye = 0; eye < 2; ++eye)
    {
        uint32_t name = 0;
        {
            // Only the name is copied under the lock; the slow read-back runs after it is
            // released, so a texture setup on another thread does not wait for it.
            std::lock_guard<std::mutex> lock(s_TextureLock);
            name = s_EyeTextures[stage][eye];
        }
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (!VRHeadset::ReadTextureImage(name, 1, width, height, rgba))
        {
            std::printf("OVRPluginSim: eye %d of frame %d: the texture cannot be read\n", eye, int(frame));
            std::fflush(stdout);
            // The other eye is still tried.
            continue;
        }
        std::printf("OVRPluginSim: eye %d of frame %d: stage %d, texture %dx%d\n", eye, int(frame), stage, width,
                    height);
        std::fflush(stdout);
        VRHeadset::WriteImageFile(std::string(folder) + "/eye-" + std::to_string(eye) + ".ppm", width, height, rgba, 0,
                                  0, width, height);
    }
}

// With OVRPSIM_REPORT set the runtime says on its output what the engine sets up and ends (the eye
// textures it is handed, the texture scale, the eyes ended by the sixth frame's end).
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...)
{
    if (std::getenv("OVRPSIM_REPORT") == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed at once, so that a reader on a pipe sees the line as it happens.
    std::fflush(stdout);
}

// The engine calls in from its main and its render thread, as a runtime allows.
int32_t Call()
{
    // Relaxed order is enough, as the count orders no other data. The fixed result 1 lets an entry
    // point with nothing else to do return Call() directly.
    __atomic_fetch_add(&s_Record.calls, 1, __ATOMIC_RELAXED);
    return 1;
}

// Guards the indexing of the script's tracked and pose arrays.
bool ValidNode(int32_t node)
{
    return node >= 0 && node < 10;
}
} // namespace

// The pointer stays good across ovrpsim_Reset, which assigns to the object in place.
OVRP_EXPORT OvrpSimScript* ovrpsim_Script()
{
    return &s_Script;
}
OVRP_EXPORT OvrpSimRecord* ovrpsim_Record()
{
    return &s_Record;
}
OVRP_EXPORT void ovrpsim_Reset()
{
    (void)s_Started;
    // This also replaces the followHeadset value set at load with the script's default. s_Headset
    // and the stored eye textures are left as they are.
    s_Script = OvrpSimScript();
    s_Initialized = 0;
    ResetRecord();
}

OVRP_EXPORT int32_t ovrp_PreInitialize()
{
    Call();
    return s_Script.present;
}
OVRP_EXPORT int32_t ovrp_GetInitialized()
{
    Call();
    return s_Initialized;
}
// The api number is recorded before the decision, so a refused attempt shows too. Only api 1 with
// present at 1 reaches the script's initializeResult; api 0, for example, gives 0 and a log call.
// Any result other than 1 is logged as a refusal but returned unchanged.
OVRP_EXPORT int32_t ovrp_Initialize(int32_t api, OvrpLogCallback log)
{
    Call();
    s_Record.initializeApi = api;
    s_Initialized = api == 1 && s_Script.present == 1 ? s_Script.initializeResult : 0;
    if (log != nullptr && s_Initialized != 1)
        log(2, "simulated runtime: initialisation refused");
    return s_Initialized;
}
// Succeeds whether or not the runtime was initialised; the counter shows repeated shutdowns.
OVRP_EXPORT int32_t ovrp_Shutdown()
{
    Call();
    ++s_Record.shutdowns;
    s_Initialized = 0;
    return 1;
}
OVRP_EXPORT const char* ovrp_GetVersion()
{
    Call();
    return "1.0.0";
}
OVRP_EXPORT const char* ovrp_GetNativeSDKVersion()
{
    Call();
    return "1.0.0";
}
OVRP_EXPORT void* ovrp_GetNativeSDKPointer()
{
    Call();
    return &s_NativeObject;
}
OVRP_EXPORT uint64_t ovrp_GetDisplayAdapterId()
{
    Call();
    return 0x1234;
}
OVRP_EXPORT const uint8_t* ovrp_GetAudioOutId()
{
    Call();
    return s_AudioOut;
}
OVRP_EXPORT const uint8_t* ovrp_GetAudioInId()
{
    Call();
    return s_AudioIn;
}
OVRP_EXPORT int32_t ovrp_SetupDistortionWindow()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_DestroyDistortionWindow()
{
    return Call();
}
// Height comes before width here, while MakeEyeTextureStorage takes width first. When storage
// cannot be made, the call returns 0 before anything is reported or stored.
OVRP_EXPORT int32_t ovrp_SetupEyeTexture(int32_t eye, int32_t stage, void* native, int32_t height, int32_t width,
                                         int32_t samples, int32_t sRGB, void** out)
{
    Call();
    // Following the headset, the runtime makes the textures' storage and reads them back; with a
    // controller's script it only records them (no graphics context there).
    if (s_Script.followHeadset != 0 && !MakeEyeTextureStorage(native, width, height, samples, sRGB))
        return 0;
    Report("OVRPluginSim: eye %d stage %d texture %dx%d\n", int(eye), int(stage), int(width), int(height));
    // An eye or stage outside the table is not remembered, yet the call still succeeds.
    if ((eye == 0 || eye == 1) && stage >= 0 && stage < kMaxStages)
    {
        std::lock_guard<std::mutex> lock(s_TextureLock);
        s_EyeTextures[stage][eye] = uint32_t(reinterpret_cast<uintptr_t>(native));
    }
    if (out != nullptr)
        *out = native;
    return 1;
}
OVRP_EXPORT int32_t ovrp_DestroyEyeTexture(int32_t, int32_t)
{
    return Call();
}
OVRP_EXPORT OvrpSizei ovrp_GetEyeTextureSize(int32_t)
{
    Call();
    return s_Script.eyeSize;
}
OVRP_EXPORT int32_t ovrp_GetEyeTextureStageCount()
{
    Call();
    return s_Script.stageCount;
}
OVRP_EXPORT int32_t ovrp_GetEyeTextureFlippedY()
{
    Call();
    return s_Record.flippedY;
}
// The value is recorded even when the script answers with a failure, and the getter then returns
// it.
OVRP_EXPORT int32_t ovrp_SetEyeTextureFlippedY(int32_t flipped)
{
    Call();
    s_Record.flippedY = flipped;
    return s_Script.setFlipResult;
}
OVRP_EXPORT int32_t ovrp_GetEyeTextureShared()
{
    Call();
    return 0;
}
OVRP_EXPORT int32_t ovrp_SetEyeTextureShared(int32_t)
{
    return Call();
}
OVRP_EXPORT float ovrp_GetEyeTextureScale()
{
    Call();
    return s_Record.textureScale;
}
OVRP_EXPORT int32_t ovrp_SetEyeTextureScale(float scale)
{
    Call();
    s_Record.textureScale = scale;
    Report("OVRPluginSim: texture scale %g\n", double(scale));
    // The same script value answers for the viewport scale, so a test makes both setters fail or
    // succeed together.
    return s_Script.setScaleResult;
}
OVRP_EXPORT float ovrp_GetEyeViewportScale()
{
    Call();
    return s_Record.viewportScale;
}
OVRP_EXPORT int32_t ovrp_SetEyeViewportScale(float scale)
{
    Call();
    s_Record.viewportScale = scale;
    return s_Script.setScaleResult;
}
// Both eyes get the same mesh. The arrays belong to this library and must not be freed by the
// caller; the count is that of the indices.
OVRP_EXPORT int32_t ovrp_GetEyeOcclusionMesh(int32_t, float** vertices, int32_t** indices, int32_t* count)
{
    Call();
    *vertices = s_MeshVertices;
    *indices = s_MeshIndices;
    *count = 3;
    return 1;
}
OVRP_EXPORT int32_t ovrp_GetEyeOcclusionMeshEnabled()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_SetEyeOcclusionMeshEnabled(int32_t)
{
    return Call();
}
// The rectangle is filled in whatever the result says.
OVRP_EXPORT int32_t ovrp_GetEyePreviewRect(int32_t, OvrpRecti* rect)
{
    Call();
    *rect = s_Script.previewRect;
    return s_Script.previewRectResult;
}
OVRP_EXPORT int32_t ovrp_Update(int32_t frame)
{
    Call();
    ++s_Record.updates;
    // A negative frame is still counted but not passed on: as an unsigned number, -1 would become
    // 4294967295.
    if (s_Script.followHeadset != 0 && s_Headset.eventCallback != nullptr && frame >= 0)
        s_Headset.eventCallback(kTavloVREventUpdate, uint32_t(frame));
    return 1;
}
OVRP_EXPORT int32_t ovrp_BeginFrame(int32_t)
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_EndEye(int32_t eye)
{
    Call();
    if (eye == 0 || eye == 1)
        ++s_Record.endEyes[eye];
    return 1;
}
OVRP_EXPORT int32_t ovrp_EndFrame(int32_t frame)
{
    Call();
    // Clearing the sign bit keeps the frame number from being negative, as MirrorFrame's remainder
    // needs.
    MirrorFrame(frame & 0x7fffffff);
    ++s_Record.endFrames;
    // This is the sixth call since the last reset, whatever frame number the engine passed, and
    // the equality test prints the line just once in that span.
    if (s_Record.endFrames == 6)
        Report("OVRPluginSim: frame 6 ended after %d left and %d right eyes\n", int(s_Record.endEyes[0]),
               int(s_Record.endEyes[1]));
    return 1;
}
OVRP_EXPORT int32_t ovrp_GetTrackingOrientationSupported()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_GetTrackingOrientationEnabled()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_SetTrackingOrientationEnabled(int32_t)
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_GetTrackingPositionSupported()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_GetTrackingPositionEnabled()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_SetTrackingPositionEnabled(int32_t)
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_GetTrackingCalibratedOrigin()
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_GetTrackingOriginType()
{
    Call();
    return 0;
}
OVRP_EXPORT int32_t ovrp_SetTrackingOriginType(int32_t)
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_RecenterTrackingOrigin(uint32_t)
{
    Call();
    ++s_Record.recenters;
    return 1;
}
OVRP_EXPORT int32_t ovrp_GetNodePresent(int32_t node)
{
    Call();
    return node == 9 ? s_Script.present : 0;
}
OVRP_EXPORT int32_t ovrp_GetNodeOrientationTracked(int32_t node)
{
    Call();
    OvrpPosef pose;
    // The headset is asked first; a node it has no tracking for falls back to the script. The pose
    // is only scratch space here.
    return ValidNode(node) ? (s_Script.followHeadset != 0 && HeadsetNode(node, pose) ? 1 : s_Script.tracked[node]) : 0;
}
OVRP_EXPORT int32_t ovrp_GetNodePositionTracked(int32_t node)
{
    Call();
    OvrpPosef pose;
    return ValidNode(node) ? (s_Script.followHeadset != 0 && HeadsetNode(node, pose) ? 1 : s_Script.tracked[node]) : 0;
}
OVRP_EXPORT OvrpPosef ovrp_GetNodePose(int32_t node)
{
    Call();
    // The identity pose, returned for a node number out of range. HeadsetNode writes to it only on
    // success, so a failed query leaves it intact.
    OvrpPosef pose = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    if (s_Script.followHeadset != 0 && HeadsetNode(node, pose))
        return pose;
    return ValidNode(node) ? s_Script.pose[node] : pose;
}
OVRP_EXPORT OvrpControllerState ovrp_GetInputState(uint32_t mask)
{
    Call();
    // The mask must be exactly 4 to get the remote; 5, for example, gets the touch state.
    return mask == 4 ? s_Script.remote : s_Script.touch;
}
OVRP_EXPORT OvrpPosef ovrp_GetNodeVelocity(int32_t)
{
    Call();
    return OvrpPosef{};
}
OVRP_EXPORT OvrpPosef ovrp_GetNodeAcceleration(int32_t)
{
    Call();
    return OvrpPosef{};
}
OVRP_EXPORT OvrpFrustumf ovrp_GetNodeFrustum(int32_t)
{
    Call();
    return s_Script.frustum;
}
OVRP_EXPORT const char* ovrp_GetSystemProductName()
{
    Call();
    return s_Script.productName;
}
OVRP_EXPORT int32_t ovrp_GetAppSRGB()
{
    Call();
    return 0;
}
OVRP_EXPORT int32_t ovrp_SetAppSRGB(int32_t)
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_GetAppHasVrFocus()
{
    Call();
    return s_Script.hasFocus;
}
OVRP_EXPORT int32_t ovrp_GetAppShouldQuit()
{
    Call();
    return s_Script.shouldQuit;
}
OVRP_EXPORT int32_t ovrp_GetAppShouldRecenter()
{
    Call();
    return 0;
}
OVRP_EXPORT int32_t ovrp_GetAppShouldRecreateDistortionWindow()
{
    Call();
    return s_Script.shouldRecreate;
}
OVRP_EXPORT int32_t ovrp_SetupDisplayObjects(void*, void*, void*)
{
    return Call();
}
OVRP_EXPORT int32_t ovrp_SetOverlayQuad3(uint32_t flags, void*, void*, void*, int32_t, OvrpPosef, OvrpVector3f)
{
    Call();
    // Only the latest call's flags are kept; the counter tells how many calls there were.
    s_Record.overlayFlags = flags;
    ++s_Record.overlayCalls;
    return 1;
}
