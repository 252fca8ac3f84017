#pragma once
// The process-wide list of VR devices the player can drive, in registration order. Built-in
// devices and native plug-ins register through ITavloVR (reached with
// ITavloInterfaces::GetInterface); only devices named in the build's enabled list are kept. Main
// thread; the registry is not locked.
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/VR/PluginInterface/TavloVRDevice.h"

// The key name of the no-device entry.
extern const char* const kVRNoDeviceName;

using VRDeviceDefinitions = dynamic_array<TavloVRDeviceDefinition>;

// A record's key name: at most its 64 bytes, whether or not a terminator follows.
std::string GetVRDeviceName(const TavloVRDeviceDefinition& definition);

// Keeps the definition when its name is in the build settings' enabled devices (ignoring ASCII
// case, whole names only); a name registered before is removed first, so the new record ends up
// last. Without build settings nothing is enabled.
void RegisterVRDevice(const TavloVRDeviceDefinition& definition);
// The same, against a given enabled list.
void RegisterVRDevice(const TavloVRDeviceDefinition& definition, const std::vector<core::string>& enabledDevices);

const VRDeviceDefinitions& GetRegisteredVRDevices();
// Empties the registry, keeping its storage.
void ClearRegisteredVRDevices();
// The first record whose name equals name ignoring ASCII case; end() when none.
const TavloVRDeviceDefinition* FindVRDeviceDefinition(const std::string& name);
const TavloVRDeviceDefinition* GetVRDeviceDefinition(const std::string& name);

// The headset runtime adapters (the room-scale one on Linux), the stereo display, the split display and the no-device entry, in that order, each through the
// enabled filter; a kept device that names an audio spatializer has it loaded.
void RegisterBuiltinVRDevices();
const char* RegisterVRDeviceStereoDisplay();
const char* RegisterVRDeviceDebug();

// Asks the active device to remake its eye textures before its next frame; nothing without one.
void RequestRecreateEyeTexturesBeforeNextUpdate();
// The active device installs the handler the request reaches (null when none is active).
using VRRecreateEyeTexturesHandler = void (*)();
void SetVRRecreateEyeTexturesHandler(VRRecreateEyeTexturesHandler handler);
