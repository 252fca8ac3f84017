// The OpenVR adapter over the simulated room-scale runtime, whose answers (sizes, tangents, poses,
// roles, axis types, strings, hidden-area meshes, controller states, frame timing) come from the
// input: initialisation, three frames as the engine drives them, and shutdown.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/OpenVR/OpenVR.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/VR/VROpenVR.h"
#include "Tests/Fuzz/FuzzOpenVRAdapterSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// Set once by LLVMFuzzerInitialize and then read by FindPluginExecutable. The script pointer below
// stays null when the library does not load, and LLVMFuzzerTestOneInput tests it before doing
// anything else.
std::string s_RuntimeFolder;
OpenVRSimScript* s_Script = nullptr;
void (*s_Reset)() = nullptr;
// Backs the vertex pointers that Apply puts into the script, one vector per eye. It is static
// because the adapter asks for the mesh in Frame, after Apply has returned.
std::vector<float> s_MeshVertices[2];

void CountNothing()
{
}
ITavloVR s_VR = {nullptr, &CountNothing};

void WriteSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : fuzzopenvr::Seeds())
        fuzz::WriteSeed(folder, name, bytes);
}

// The library's booleans are 0 or 1 by its interface; any other byte is read as true.
bool Flag(uint8_t byte)
{
    return byte != 0;
}

void Apply(const fuzzopenvr::Answers& a)
{
    // Reset comes first; run later, it could overwrite the answers copied below.
    s_Reset();
    OpenVRSimScript& s = *s_Script;
    s.recommendedWidth = a.recommendedWidth;
    s.recommendedHeight = a.recommendedHeight;
    s.lowResources = Flag(a.lowResources);
    s.hmdPresent = Flag(a.hmdPresent);
    s.chaperoneAvailable = Flag(a.chaperoneAvailable);
    s.compositorAvailable = Flag(a.compositorAvailable);
    // The byte counts here and below are those of the script's arrays, so the arrays in Answers
    // must be at least as large.
    std::memcpy(s.tangents, a.tangents, sizeof(s.tangents));
    s.eyeOffset = a.eyeOffset;
    for (int i = 0; i < kOpenVRMaxDevices; ++i)
    {
        OpenVRTrackedDevicePose pose;
        std::memcpy(&pose, &a.poses[i], sizeof(pose));
        // Reading a bool whose byte is neither 0 nor 1 is undefined, so both flags are fetched as
        // raw bytes and rewritten through Flag: a byte of 2 becomes true. The offsets 76 and 77
        // are tied to the layout of OpenVRTrackedDevicePose and must follow any change to it.
        uint8_t valid, connected;
        std::memcpy(&valid, reinterpret_cast<const uint8_t*>(&a.poses[i]) + 76, 1);
        std::memcpy(&connected, reinterpret_cast<const uint8_t*>(&a.poses[i]) + 77, 1);
        pose.poseIsValid = Flag(valid);
        pose.deviceIsConnected = Flag(connected);
        s.poses[i] = pose;
    }
    std::memcpy(s.deviceClass, a.deviceClass, sizeof(s.deviceClass));
    std::memcpy(s.role, a.role, sizeof(s.role));
    std::memcpy(s.axisType, a.axisType, sizeof(s.axisType));
    std::memcpy(s.controller, a.controller, sizeof(s.controller));
    s.stringLength = a.stringLength;
    s.refreshRate = a.refreshRate;
    s.refreshError = a.refreshError;
    s.trackingSpace = a.trackingSpace;
    s.frameTimingResult = Flag(a.frameTimingResult);
    s.framePresents = a.framePresents;
    s.droppedFrames = a.droppedFrames;
    s.gpuTime = a.gpuTime;
    // An empty text is handed over as null. The others point into the caller's record, which
    // therefore has to outlive the frames and the shutdown.
    for (int k = 0; k < 4; ++k)
        s.strings[k] = a.strings[k][0] != 0 ? a.strings[k] : nullptr;
    // The runtime owns a mesh of the size it reports; one larger than the adapter takes is not read.
    for (int eye = 0; eye < 2; ++eye)
    {
        const int32_t triangles = a.meshTriangles[eye];
        // Only the storage is capped; the script still reports the raw count. With 1 << 30
        // triangles the vector holds kOpenVRMaxHiddenAreaTriangles of them, at six floats (three
        // 2D points) each.
        const size_t held = triangles > 0 ? size_t(std::min(triangles, kOpenVRMaxHiddenAreaTriangles)) : 0;
        s_MeshVertices[eye].assign(held * 6, 0.25f);
        // A negative count goes with a null pointer, while zero passes the data() of an empty
        // vector, which may be non-null but must not be read. The pointer is taken after assign,
        // which can move the storage.
        s.mesh[eye] = {held > 0 ? s_MeshVertices[eye].data() : (triangles < 0 ? nullptr : s_MeshVertices[eye].data()),
                       triangles};
    }
}

void Frame(TavloVRDeviceSpecificConfiguration& c, uint32_t frame)
{
    c.eventCallback(kTavloVREventBeforeRendering, frame);
    c.eventGfxThreadCallback(kTavloVRGfxEventAfterRendering, frame);
    c.eventGfxThreadCallback(kTavloVRGfxEventPostPresent, frame);
    c.eventCallback(kTavloVREventAfterRendering, frame);
    TavloVRTrackedDeviceInfo info;
    // Nodes are asked for from 0 upwards until the callback returns false, so its refusal is what
    // ends the loop.
    for (int32_t node = 0; c.updateTrackingCallback(node, &info); ++node)
    {
    }
    TavloVRControllerState states[12] = {};
    c.getControllerStates(states, 12);
    c.updateDeviceInfoCallback(&c);
    float matrix[16];
    for (int eye = 0; eye < 3; ++eye)
        c.updateProjectionMatrix(eye, 0.1f, 1000.0f, matrix);
    float* vertices = nullptr;
    int32_t* indices = nullptr;
    int32_t count = 0;
    // Frames 1, 2 and 3 ask for eyes 1, 0 and 1, so both meshes are reached within one input.
    c.getOcclusionMesh(int32_t(frame % 2), &vertices, &indices, &count);
    // Recentring comes last, so that the following frame runs with whatever it changed.
    c.eventCallback(kTavloVREventRecenter, 0);
}
} // namespace

// The shell's search: the runtime's folder holds lib<name>.so.
std::string FindPluginExecutable(const std::string& name)
{
    // Defined outside the unnamed namespace so that other translation units can link to it. When
    // no such file exists, the bare name is returned.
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
    // readlink does not terminate its result, so the length is passed explicitly; a failure (-1)
    // gives an empty string. A program at /build/Fuzz/x leads to
    // /build/Fuzz/../Tests/VRPlugins/SimOpenVRFull/Plugins.
    std::string program(self, length > 0 ? size_t(length) : 0);
    // The harnesses sit in Fuzz/ beside Tests/ of the same build.
    s_RuntimeFolder = program.substr(0, program.rfind('/')) + "/../Tests/VRPlugins/SimOpenVRFull/Plugins";
    // The handle is never closed, which keeps the script and reset pointers valid for every input.
    void* runtime = dlopen((s_RuntimeFolder + "/libopenvr_api.so").c_str(), RTLD_NOW);
    if (runtime == nullptr)
        return 1;
    s_Script = reinterpret_cast<OpenVRSimScript* (*)()>(dlsym(runtime, "openvrsim_Script"))();
    s_Reset = reinterpret_cast<void (*)()>(dlsym(runtime, "openvrsim_Reset"));
    OpenVR::s_VR = &s_VR;
    OpenVR::s_GraphicsRenderer = 17;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_Script == nullptr)
        return 0;
    fuzzopenvr::Answers answers = fuzzopenvr::Defaults();
    // An 8-byte input replaces just the two recommended sizes, and bytes past the end of the
    // record are ignored.
    std::memcpy(&answers, data, std::min(size, sizeof(answers)));
    // The input may fill all 40 bytes of a text, so the last is forced to zero before Apply passes
    // the texts on as C strings.
    for (auto& text : answers.strings)
        text[sizeof(text) - 1] = 0;
    Apply(answers);
    TavloVRDeviceDefinition definition = MakeVROpenVRDefinition();
    TavloVRDeviceSpecificConfiguration configuration = {};
    // A refused initialisation ends the input here, with neither frames nor shutdown events.
    if (!definition.initialize(&configuration))
        return 0;
    for (uint32_t frame = 1; frame <= 3; ++frame)
        Frame(configuration, frame);
    // The graphics side is shut down before the main one.
    configuration.eventGfxThreadCallback(kTavloVRGfxEventShutdown, 0);
    configuration.eventCallback(kTavloVREventShutdown, 0);
    return 0;
}
