// The Oculus adapter over the simulated headset runtime, whose answers (initialisation results,
// eye sizes, preview rectangle, frustum, poses, controller states, focus and product name) come
// from the input, with the renderer and the scales a script sets: initialisation, three frames as
// the engine drives them, and shutdown.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Kits/OVRPlugin/OVRPlugin.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/VR/VROculus.h"
#include "Tests/Fuzz/FuzzOVRPluginAdapterSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// Filled once at start-up from the program's own path. FindPluginExecutable reads it too, so it
// must be set before the adapter looks up its plugin.
std::string s_RuntimeFolder;
// Null until the runtime library has loaded, which is how each input learns whether there is
// anything to drive.
OvrpSimScript* s_Script = nullptr;
void (*s_Reset)() = nullptr;

void WriteSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : fuzzovrplugin::Seeds())
        fuzz::WriteSeed(folder, name, bytes);
}

// Needs s_Script and s_Reset resolved. The reset comes first so that no state from the previous
// input survives into this one, then every answer is written over the script.
void Apply(const fuzzovrplugin::Answers& a)
{
    s_Reset();
    OvrpSimScript& s = *s_Script;
    s.present = a.present;
    s.initializeResult = a.initializeResult;
    s.setScaleResult = a.setScaleResult;
    s.setFlipResult = a.setFlipResult;
    s.eyeSize = a.eyeSize;
    s.stageCount = a.stageCount;
    s.previewRectResult = a.previewRectResult;
    s.previewRect = a.previewRect;
    s.frustum = a.frustum;
    // The script's array sets the number of bytes copied, so the record's pose and tracked arrays
    // must be at least as large.
    std::memcpy(s.pose, a.pose, sizeof(s.pose));
    std::memcpy(s.tracked, a.tracked, sizeof(s.tracked));
    s.remote = a.remote;
    s.touch = a.touch;
    s.hasFocus = a.hasFocus;
    s.shouldQuit = a.shouldQuit;
    s.shouldRecreate = a.shouldRecreate;
    // An empty name becomes a null pointer. Otherwise the script points into the record itself,
    // which must therefore outlive the adapter's calls.
    s.productName = a.productName[0] != 0 ? a.productName : nullptr;
}

void Frame(TavloVRDeviceSpecificConfiguration& c, uint32_t frame)
{
    c.eventCallback(kTavloVREventUpdate, frame);
    c.eventCallback(kTavloVREventBeforeRendering, frame);
    c.eventGfxThreadCallback(kTavloVRGfxEventBeforeRendering, frame);
    // Both eyes end between the before and after events of the same frame. The graphics-thread
    // callbacks run here on the caller's thread, one after another.
    c.eventGfxThreadCallback(kTavloVRGfxEventEndEye, 0);
    c.eventGfxThreadCallback(kTavloVRGfxEventEndEye, 1);
    c.eventGfxThreadCallback(kTavloVRGfxEventAfterRendering, frame);
    TavloVRTrackedDeviceInfo info;
    // Node numbers rise from 0 until the callback refuses one, so the adapter's own answer ends
    // the loop.
    for (int32_t node = 0; c.updateTrackingCallback(node, &info); ++node)
    {
    }
    TavloVRControllerState states[12] = {};
    c.getControllerStates(states, 12);
    c.updateDeviceInfoCallback(&c);
    float* vertices = nullptr;
    int32_t* indices = nullptr;
    int32_t count = 0;
    // Frames 1, 2 and 3 ask for eyes 1, 0 and 1, so both eyes are covered.
    c.getOcclusionMesh(int32_t(frame % 2), &vertices, &indices, &count);
    c.applicationFocusLostCheck();
    c.applicationShouldQuit();
    c.shouldRestartDeviceRendering();
    TavloVRVector3f position = {0.0f, 1.0f, 2.0f}, scale = {1.0f, 1.0f, 1.0f};
    c.setCompositorLayer(nullptr, &position, &scale);
    c.resetCompositorLayer();
}
} // namespace

// The shell's search: the runtime's folder holds lib<name>.so.
std::string FindPluginExecutable(const std::string& name)
{
    // "OVRPlugin" gives libOVRPlugin.so in the runtime's folder; a name with no such file goes
    // back unchanged.
    const std::string path = s_RuntimeFolder + "/lib" + name + ".so";
    return access(path.c_str(), F_OK) == 0 ? path : name;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // readlink writes no terminator, so the returned length bounds the string, and a failure (-1)
    // gives an empty path.
    std::string program(self, length > 0 ? size_t(length) : 0);
    // The harnesses sit in Fuzz/ beside Tests/ of the same build.
    s_RuntimeFolder = program.substr(0, program.rfind('/')) + "/../Tests/VRPlugins/SimOVRPluginFull/Plugins";
    // The handle is never closed, which keeps the two function results below valid for the whole
    // run.
    void* runtime = dlopen((s_RuntimeFolder + "/libOVRPlugin.so").c_str(), RTLD_NOW);
    if (runtime == nullptr)
        return 1;
    s_Script = reinterpret_cast<OvrpSimScript* (*)()>(dlsym(runtime, "ovrpsim_Script"))();
    s_Reset = reinterpret_cast<void (*)()>(dlsym(runtime, "ovrpsim_Reset"));
    VROculus::s_TavloInterfaces = GetTavloInterfaces();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A failed dlopen leaves the pointer null, and the input is then skipped.
    if (s_Script == nullptr)
        return 0;
    fuzzovrplugin::Answers answers;
    // Set before the copy, so poses that a short input doesn't reach keep the identity rotation.
    for (OvrpPosef& pose : answers.pose)
        pose.qw = 1.0f;
    // A 4-byte input changes only present and leaves the other defaults; bytes beyond the record
    // are ignored.
    std::memcpy(&answers, data, std::min(size, sizeof(answers)));
    // The input can fill all 80 bytes, so the last is forced to zero to end the string.
    answers.productName[sizeof(answers.productName) - 1] = 0;
    Apply(answers);
    SetTavloGraphicsRenderer(answers.renderer);
    TavloVRDeviceDefinition definition = MakeVROculusDefinition();
    definition.getDeviceConnected();
    definition.getGraphicsAdapterId();
    TavloVRDeviceSpecificConfiguration configuration = {};
    // A refused initialisation ends the input here, with no frames and no shutdown event.
    if (!definition.initialize(&configuration))
        return 0;
    definition.getDeviceConnected();
    definition.getAudioOutputId();
    configuration.renderViewportScaleChanged(answers.viewportScale);
    for (uint32_t frame = 1; frame <= 3; ++frame)
    {
        Frame(configuration, frame);
        // Sent after the second frame, so the third runs with the new scale.
        if (frame == 2)
            configuration.eventCallback(kTavloVREventRenderScaleChanged, answers.renderScaleBits);
    }
    configuration.eventCallback(kTavloVREventRecenter, 0);
    configuration.eventCallback(kTavloVREventShutdown, 0);
    return 0;
}
