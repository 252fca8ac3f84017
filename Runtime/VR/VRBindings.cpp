/*
 * Connects the managed VR classes to the native VR device. Each getter or setter is a small free
 * function that looks up the current device at call time and falls back to a neutral value, or
 * does nothing, when there is none, so scripts can call them without a headset. Two parallel
 * tables pair the managed names with these functions, and ExportVRBindings walks both to register
 * them with the scripting runtime. Strings and arrays are converted at this boundary, and structs
 * go back through pointers the caller supplies.
 */
#include "Runtime/VR/VRBindings.h"

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRModule.h"

namespace
{
// Null both when the VR module isn't there and when it has no device, so callers need just one
// check. They ask anew on each call and don't keep the pointer, since a reload can change the
// device.
VRDevice* ActiveDevice()
{
    return VRModule::s_Instance != nullptr ? VRModule::s_Instance->GetDevice() : nullptr;
}

// Builds a managed string array of the same length and order; an empty list gives an array of
// length zero, not null. Elements are pointer-sized because the array holds references.
MonoArray* StringArray(const std::vector<std::string>& texts)
{
    MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(void*), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i), MonoStringNew(texts[i]));
    return array;
}

bool VRSettings_Get_Custom_PropEnabled()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr && device->GetEnabled();
}

// Goes through a static function and not through ActiveDevice(), so the request is passed on even
// when there is no device. The getter above then still answers false.
void VRSettings_Set_Custom_PropEnabled(bool enabled)
{
    VRDevice::SetDeviceEnabled(enabled);
}

bool VRSettings_Get_Custom_PropIsDeviceActive()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr && device->GetActive();
}

bool VRSettings_Get_Custom_PropShowDeviceView()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr && device->GetShowDeviceView();
}

void VRSettings_Set_Custom_PropShowDeviceView(bool show)
{
    if (VRDevice* device = ActiveDevice())
        device->SetShowDeviceView(show);
}

// Returns 0 without a device, which a script can't mistake for the normal scale of 1.
float VRSettings_Get_Custom_PropRenderScale()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr ? device->GetRenderScale() : 0.0f;
}

void VRSettings_Set_Custom_PropRenderScale(float scale)
{
    // A NaN or infinite scale from a script never reaches the eye textures' sizes.
    if (!std::isfinite(scale))
        return;
    if (VRDevice* device = ActiveDevice())
        device->SetRenderScale(scale);
}

int VRSettings_Get_Custom_PropEyeTextureWidth()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr ? device->GetEyeTextureWidth() : 0;
}

int VRSettings_Get_Custom_PropEyeTextureHeight()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr ? device->GetEyeTextureHeight() : 0;
}

float VRSettings_Get_Custom_PropRenderViewportScaleInternal()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr ? device->GetRenderViewportScale() : 0.0f;
}

// The same guard as for the render scale: a NaN or an infinity is dropped and the current value
// stays.
void VRSettings_Set_Custom_PropRenderViewportScaleInternal(float scale)
{
    if (!std::isfinite(scale))
        return;
    if (VRDevice* device = ActiveDevice())
        device->SetRenderViewportScale(scale);
}

// Without a device this is an empty string, not null, so a script can compare it directly.
MonoString* VRDevice_Get_Custom_PropFamily()
{
    const VRDevice* device = ActiveDevice();
    return MonoStringNew(device != nullptr ? device->GetDeviceName() : std::string());
}

MonoString* VRSettings_Get_Custom_PropLoadedDeviceName()
{
    return VRDevice_Get_Custom_PropFamily();
}

// Passes on the names in the order the script gave them, which leaves out null elements: {"A",
// null, "B"} becomes {"A", "B"}. Nothing is loaded here; the switch is only requested.
void VRSettings_CUSTOM_LoadDeviceByName(MonoArray* names)
{
    std::vector<std::string> list;
    const uint32_t count = scripting_array_length_safe(names);
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoString* name = Scripting::GetScriptingArrayStringElementNoRefImpl(names, int(i));
        // A null element names no device.
        if (name != nullptr)
            list.push_back(MonoStringToCpp(name));
    }
    // The new device is asked to take over the enabled state of the current one. With no device
    // loaded the request is made with false, so a script has to enable VR itself afterwards.
    const VRDevice* device = ActiveDevice();
    VRDevice::RequestReloadVRDevice(list, device != nullptr && device->GetEnabled());
}

MonoArray* VRSettings_Get_Custom_PropSupportedDevices()
{
    std::vector<std::string> names;
    VRDevice::GetSupportedDevices(names);
    return StringArray(names);
}

bool VRDevice_Get_Custom_PropIsPresent()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr && device->GetDeviceConnected();
}

MonoString* VRDevice_Get_Custom_PropModel()
{
    const VRDevice* device = ActiveDevice();
    return MonoStringNew(device != nullptr ? device->GetDeviceModel() : std::string());
}

float VRDevice_Get_Custom_PropRefreshRate()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr ? device->GetDeviceRefreshRate() : 0.0f;
}

// The result goes through a pointer, so a null destination is ignored. Otherwise it is always
// written, with null when there is no device, and the caller never reads a stale value.
void VRDevice_CUSTOM_INTERNAL_CALL_GetNativePtr(void** value)
{
    if (value == nullptr)
        return;
    const VRDevice* device = ActiveDevice();
    *value = device != nullptr ? device->GetNativePtr() : nullptr;
}

float VRStats_Get_Custom_PropGpuTimeLastFrame()
{
    const VRDevice* device = ActiveDevice();
    return device != nullptr ? device->GetGPUTimeLastFrame() : 0.0f;
}

// The node number from the script is turned into a tracked node name first; a number outside 0 to
// 5 reaches the device as an empty name. Without a device the position is the origin.
void InputTracking_CUSTOM_INTERNAL_CALL_GetLocalPosition(int node, Vector3f* value)
{
    if (value == nullptr)
        return;
    const VRDevice* device = ActiveDevice();
    *value = device != nullptr ? device->GetLocalPosition(VRScriptNodeName(node)) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The fallback is the identity, with w = 1. Four zeros would not be a rotation and would break any
// maths a script does with it.
void InputTracking_CUSTOM_INTERNAL_CALL_GetLocalRotation(int node, Quaternionf* value)
{
    if (value == nullptr)
        return;
    const VRDevice* device = ActiveDevice();
    *value = device != nullptr ? device->GetLocalRotation(VRScriptNodeName(node)) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void InputTracking_CUSTOM_Recenter()
{
    if (VRDevice* device = ActiveDevice())
        device->Recenter();
}

// Each name is matched to a function purely by its index in the table below, so an entry must be
// added, moved or removed in both at the same place. The form is namespace, class, then "::" and
// the method, as Mono looks internal calls up.
const char* const s_VR_IcallNames[] = {
    "TavloEngine.VR.VRSettings::get_enabled",
    "TavloEngine.VR.VRSettings::set_enabled",
    "TavloEngine.VR.VRSettings::get_isDeviceActive",
    "TavloEngine.VR.VRSettings::get_showDeviceView",
    "TavloEngine.VR.VRSettings::set_showDeviceView",
    "TavloEngine.VR.VRSettings::get_renderScale",
    "TavloEngine.VR.VRSettings::set_renderScale",
    "TavloEngine.VR.VRSettings::get_eyeTextureWidth",
    "TavloEngine.VR.VRSettings::get_eyeTextureHeight",
    "TavloEngine.VR.VRSettings::get_renderViewportScaleInternal",
    "TavloEngine.VR.VRSettings::set_renderViewportScaleInternal",
    "TavloEngine.VR.VRSettings::get_loadedDeviceName",
    "TavloEngine.VR.VRSettings::LoadDeviceByName",
    "TavloEngine.VR.VRSettings::get_supportedDevices",
    "TavloEngine.VR.VRDevice::get_isPresent",
    "TavloEngine.VR.VRDevice::get_family",
    "TavloEngine.VR.VRDevice::get_model",
    "TavloEngine.VR.VRDevice::get_refreshRate",
    "TavloEngine.VR.VRDevice::INTERNAL_CALL_GetNativePtr",
    "TavloEngine.VR.VRStats::get_gpuTimeLastFrame",
    "TavloEngine.VR.InputTracking::INTERNAL_CALL_GetLocalPosition",
    "TavloEngine.VR.InputTracking::INTERNAL_CALL_GetLocalRotation",
    "TavloEngine.VR.InputTracking::Recenter",
};

// The casts drop the signatures, so the compiler can't tell when a function sits beside the wrong
// name or its parameters don't fit the managed declaration. Such a mistake would show only when a
// script makes the call.
const void* const s_VR_IcallFuncs[] = {
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropEnabled),
    reinterpret_cast<const void*>(&VRSettings_Set_Custom_PropEnabled),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropIsDeviceActive),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropShowDeviceView),
    reinterpret_cast<const void*>(&VRSettings_Set_Custom_PropShowDeviceView),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropRenderScale),
    reinterpret_cast<const void*>(&VRSettings_Set_Custom_PropRenderScale),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropEyeTextureWidth),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropEyeTextureHeight),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropRenderViewportScaleInternal),
    reinterpret_cast<const void*>(&VRSettings_Set_Custom_PropRenderViewportScaleInternal),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropLoadedDeviceName),
    reinterpret_cast<const void*>(&VRSettings_CUSTOM_LoadDeviceByName),
    reinterpret_cast<const void*>(&VRSettings_Get_Custom_PropSupportedDevices),
    reinterpret_cast<const void*>(&VRDevice_Get_Custom_PropIsPresent),
    reinterpret_cast<const void*>(&VRDevice_Get_Custom_PropFamily),
    reinterpret_cast<const void*>(&VRDevice_Get_Custom_PropModel),
    reinterpret_cast<const void*>(&VRDevice_Get_Custom_PropRefreshRate),
    reinterpret_cast<const void*>(&VRDevice_CUSTOM_INTERNAL_CALL_GetNativePtr),
    reinterpret_cast<const void*>(&VRStats_Get_Custom_PropGpuTimeLastFrame),
    reinterpret_cast<const void*>(&InputTracking_CUSTOM_INTERNAL_CALL_GetLocalPosition),
    reinterpret_cast<const void*>(&InputTracking_CUSTOM_INTERNAL_CALL_GetLocalRotation),
    reinterpret_cast<const void*>(&InputTracking_CUSTOM_Recenter),
};

// These catch an entry added to just one table, which would shift the pairs or run past the end in
// ExportVRBindings. They don't catch two swapped entries. Both counts change together when a
// binding is added.
static_assert(sizeof(s_VR_IcallNames) / sizeof(s_VR_IcallNames[0]) == 23);
static_assert(sizeof(s_VR_IcallFuncs) / sizeof(s_VR_IcallFuncs[0]) == 23);
} // namespace

// The range is checked before the lookup because the number comes unchecked from a script. 0 to 5
// are passed on; -1 or 6 gives an empty string, so the result for them is never null.
const char* VRScriptNodeName(int node)
{
    return node >= 0 && node <= 5 ? VRDevice::VRNodeToTrackedNodeNameDeprecated(node) : "";
}

// Has to run before a script makes its first VR call, since Mono resolves an internal call by the
// name registered here. The loop takes its length from the name table and relies on the asserts
// above for the other.
void ExportVRBindings()
{
    for (size_t i = 0; i < sizeof(s_VR_IcallNames) / sizeof(s_VR_IcallNames[0]); ++i)
        scripting_add_internal_call(s_VR_IcallNames[i], s_VR_IcallFuncs[i]);
}

void ExportGestureBindings()
{
}
void ExportGestureSourceBindings()
{
}
void ExportHolographicSettingsBindings()
{
}
void ExportSpatialMappingBindings()
{
}
void ExportTransformLockBindings()
{
}
void ExportWebCamBindings()
{
}
void ExportWorldManagerBindings()
{
}
