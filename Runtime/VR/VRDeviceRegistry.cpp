/*
 * Keeps the list of VR devices the player may drive and publishes the ITavloVR table through which
 * they are added. Start-up creates the list before it registers the table. Built-in devices and
 * plug-ins then call through the table into RegisterVRDevice, which drops names absent from the
 * enabled list and moves a repeated name to the end. Lookups scan the same list, and
 * RegisterBuiltinVRDevices uses one after each device it adds, so that a spatializer is loaded
 * just for devices that were kept. Eye texture requests go separately, to whichever handler the
 * active device installed.
 */
#include "Runtime/VR/VRDeviceRegistry.h"

#include <cstring>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/VR/VROculus.h"
#include "Runtime/VR/VROpenVR.h"

const char* const kVRNoDeviceName = "None";

namespace
{
// Owned here: StaticInitializeITavloVR allocates it and StaticCleanupITavloVR deletes it. It is
// null outside that span, which Registry() checks.
VRDeviceDefinitions* s_RegisteredDevices = nullptr;
// The interface registry is given this object's address, so it needs static storage.
ITavloVR s_TavloVR = {};
VRRecreateEyeTexturesHandler s_RecreateEyeTexturesHandler = nullptr;

// Changes just A to Z, whatever the locale; other bytes, UTF-8 ones included, compare as they are.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lengths are passed in because neither string has to end in a terminator. "Split" matches
// "split", while "spli" fails on length alone.
bool EqualIgnoringAsciiCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The ITavloVR entry takes the record by value; this adapts it to the overload that takes a
// reference.
void RegisterVRDeviceByValue(TavloVRDeviceDefinition definition)
{
    RegisterVRDevice(definition);
}

void StaticInitializeITavloVR(void*)
{
    // The list has to exist before the interface is published, or a registration would land in the
    // fallback list and be lost.
    s_RegisteredDevices = new VRDeviceDefinitions(kMemVR);
    s_TavloVR.RegisterVRDevice = &RegisterVRDeviceByValue;
    s_TavloVR.RequestRecreateEyeTexturesBeforeNextUpdate = &RequestRecreateEyeTexturesBeforeNextUpdate;
    GetTavloInterfaces()->RegisterInterface(kTavloVRInterfaceGUID, reinterpret_cast<ITavloInterface*>(&s_TavloVR));
}

void StaticCleanupITavloVR(void*)
{
    delete s_RegisteredDevices;
    s_RegisteredDevices = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_TavloVRInitializer(&StaticInitializeITavloVR, &StaticCleanupITavloVR, 0);

VRDeviceDefinitions& Registry()
{
    // Before start-up (or after clean-up) the list is an empty one of its own.
    static VRDeviceDefinitions s_Empty(kMemVR);
    // The fallback is emptied on each call, so nothing added to it before start-up carries over
    // into the real list.
    if (s_RegisteredDevices == nullptr)
    {
        s_Empty.clear();
        return s_Empty;
    }
    return *s_RegisteredDevices;
}

ITavloVR* GetTavloVR()
{
    return reinterpret_cast<ITavloVR*>(GetTavloInterfaces()->GetInterface(kTavloVRInterfaceGUID));
}

// At most 63 bytes are copied and strncpy adds no terminator to a longer name. The record must
// therefore be zeroed beforehand, as the callers do with "= {}".
void CopyName(char (&target)[64], const char* name)
{
    std::strncpy(target, name, sizeof(target) - 1);
}

bool StereoDisplayInitialize(TavloVRDeviceSpecificConfiguration* configuration)
{
    configuration->nonParallelProjection = true;
    // VRDevice::GetViewMatrix reads this flag and reverses the sign of each eye's sideways shift.
    configuration->negateEyeOffset = true;
    return true;
}

bool SplitDisplayInitialize(TavloVRDeviceSpecificConfiguration* configuration)
{
    // No layouts and no size: the engine renders eye textures of its own at half the screen each
    // and shows both side by side.
    configuration->eyeTextureConfiguration.stageCount = 1;
    configuration->mirrorBlitMode = kTavloVRBlitModeBothEyes;
    return true;
}

bool AlwaysConnected()
{
    return true;
}

void LoadSpatializerOf(const char* name)
{
    // Null here means the enabled filter dropped the device, so its plug-in is not loaded either.
    const TavloVRDeviceDefinition* definition = GetVRDeviceDefinition(name);
    if (definition == nullptr)
        return;
    const size_t length =
        strnlen(definition->audioSpatializerPluginName, sizeof(definition->audioSpatializerPluginName));
    if (length == 0)
        return;
    FindAndLoadTavloPlugin(std::string(definition->audioSpatializerPluginName, length).c_str());
}
} // namespace

std::string GetVRDeviceName(const TavloVRDeviceDefinition& definition)
{
    return std::string(definition.deviceName, strnlen(definition.deviceName, sizeof(definition.deviceName)));
}

void RegisterVRDevice(const TavloVRDeviceDefinition& definition)
{
    static const std::vector<core::string> s_NoneEnabled;
    const BuildSettings* settings = GetBuildSettingsPtr();
    RegisterVRDevice(definition, settings != nullptr ? settings->enabledVRDevices : s_NoneEnabled);
}

void RegisterVRDevice(const TavloVRDeviceDefinition& definition, const std::vector<core::string>& enabledDevices)
{
    const std::string name = GetVRDeviceName(definition);
    bool enabled = false;
    for (const core::string& candidate : enabledDevices)
        if (EqualIgnoringAsciiCase(candidate.data(), candidate.size(), name.data(), name.size()))
            enabled = true;
    if (!enabled)
        return;
    // Filtering comes first: a disabled name neither adds a record nor removes one already kept.
    VRDeviceDefinitions& registry = Registry();
    const TavloVRDeviceDefinition* found = FindVRDeviceDefinition(name);
    // The const pointer is turned into an index to get a mutable position. After the erase, found
    // must not be used again.
    if (found != registry.end())
        registry.erase(registry.begin() + (found - registry.begin()));
    registry.push_back(definition);
}

const VRDeviceDefinitions& GetRegisteredVRDevices()
{
    return Registry();
}

void ClearRegisteredVRDevices()
{
    Registry().clear();
}

// The pointer leads into the list's own storage, so registering or clearing devices can invalidate
// it.
const TavloVRDeviceDefinition* FindVRDeviceDefinition(const std::string& name)
{
    const VRDeviceDefinitions& registry = Registry();
    for (const TavloVRDeviceDefinition& definition : registry)
    {
        const std::string candidate = GetVRDeviceName(definition);
        if (EqualIgnoringAsciiCase(candidate.data(), candidate.size(), name.data(), name.size()))
            return &definition;
    }
    return registry.end();
}

const TavloVRDeviceDefinition* GetVRDeviceDefinition(const std::string& name)
{
    const TavloVRDeviceDefinition* found = FindVRDeviceDefinition(name);
    return found != Registry().end() ? found : nullptr;
}

// Goes through the public interface like a plug-in would, and returns the key name so that the
// caller can look up whether the record was kept.
const char* RegisterVRDeviceStereoDisplay()
{
    TavloVRDeviceDefinition definition = {};
    CopyName(definition.deviceName, "stereo");
    CopyName(definition.deviceNameUI, "Stereo Display (non head-mounted)");
    // With no eye texture stages, this makes SetStereoRenderTarget select the back buffer of the
    // eye instead.
    definition.stereoscopicBackbuffer = true;
    definition.initialize = &StereoDisplayInitialize;
    definition.getDeviceConnected = &AlwaysConnected;
    if (ITavloVR* vr = GetTavloVR())
        vr->RegisterVRDevice(definition);
    return "stereo";
}

const char* RegisterVRDeviceDebug()
{
    TavloVRDeviceDefinition definition = {};
    CopyName(definition.deviceName, "split");
    CopyName(definition.deviceNameUI, "Split Stereo Display (non head-mounted)");
    definition.reservedFlag = true;
    definition.initialize = &SplitDisplayInitialize;
    definition.getDeviceConnected = &AlwaysConnected;
    if (ITavloVR* vr = GetTavloVR())
        vr->RegisterVRDevice(definition);
    return "split";
}

void RegisterBuiltinVRDevices()
{
    LoadSpatializerOf(RegisterVRDeviceOculus());
#if defined(__linux__)
    // The room-scale runtime is offered where its library is built for this shell.
    LoadSpatializerOf(RegisterVRDeviceOpenVR());
#endif
    LoadSpatializerOf(RegisterVRDeviceStereoDisplay());
    LoadSpatializerOf(RegisterVRDeviceDebug());
    // Carries no callbacks at all, just the two names.
    TavloVRDeviceDefinition none = {};
    CopyName(none.deviceName, kVRNoDeviceName);
    CopyName(none.deviceNameUI, kVRNoDeviceName);
    if (ITavloVR* vr = GetTavloVR())
        vr->RegisterVRDevice(none);
}

void RequestRecreateEyeTexturesBeforeNextUpdate()
{
    if (s_RecreateEyeTexturesHandler != nullptr)
        s_RecreateEyeTexturesHandler();
}

void SetVRRecreateEyeTexturesHandler(VRRecreateEyeTexturesHandler handler)
{
    // Replaces the previous handler; null turns later requests into no-ops.
    s_RecreateEyeTexturesHandler = handler;
}
