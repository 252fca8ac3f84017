/*
 * Owns the one VR device and drives it from engine events. The constructor hooks free functions
 * into the callback lists and the player loop, and these reach the module through s_Instance,
 * doing nothing while it is null. The device is created without being initialised before graphics
 * start, initialised when rendering starts, and replaced from EarlyUpdate when a reload was
 * requested. CreateVRModule, DestroyDevice and StartRenderingToDevice share the loaded name, the
 * initialised flag and the reload flags, so the order in which these change matters.
 */
#include "Runtime/VR/VRModule.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/VR/VRBindings.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceRegistry.h"

VRModule* VRModule::s_Instance = nullptr;
const char* const VRModule::kVRStartupMode = "vrmode";

namespace
{
// CreateVRModule installs this handler together with a device and DestroyDevice removes it.
void RecreateActiveEyeTextures()
{
    if (VRModule::s_Instance != nullptr && VRModule::s_Instance->GetDevice() != nullptr)
        VRModule::s_Instance->GetDevice()->ApplyExpensiveQualitySettings();
}

VRDevice* ModuleDevice()
{
    return VRModule::s_Instance != nullptr ? VRModule::s_Instance->GetDevice() : nullptr;
}

void RequestPlayerQuit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->QuitApplication();
}

// Quitting takes precedence over focus handling. Called from EarlyUpdate and from the paused
// callback, so the device is heard while the player is paused too.
void QuitOrProcessFocus(VRDevice& device)
{
    if (device.ShouldQuit())
        RequestPlayerQuit();
    else
        device.ProcessFocus();
}

void OnBeforeInitializeEngineGraphics()
{
    if (VRModule::s_Instance == nullptr)
        return;
    // Registration must come first, because CreateVRModule looks the names up among the registered
    // definitions. The device is created uninitialised here, as graphics are not up yet;
    // StartRenderingToDevice initialises it.
    RegisterBuiltinVRDevices();
    std::vector<std::string> names;
    VRModule::s_Instance->GetEnabledVRDevices(names);
    VRModule::s_Instance->CreateVRModule(names, false);
}

void OnPlayerQuit()
{
    // Releases graphics resources and leaves the device in place; it is destroyed with the module.
    if (VRDevice* device = ModuleDevice())
        device->CleanupGfxResources();
}

void OnStartRendering()
{
    if (VRModule::s_Instance != nullptr)
        VRModule::s_Instance->StartRenderingToDevice();
}

void OnExitPlayMode()
{
    if (VRModule::s_Instance != nullptr)
        VRModule::s_Instance->TearDownDevice();
}

void OnWhilePaused()
{
    if (VRDevice* device = ModuleDevice())
        QuitOrProcessFocus(*device);
}

void OnAudioConfigurationChanged()
{
    if (VRDevice* device = ModuleDevice())
        device->OnAudioConfigurationChanged();
}

void OnEarlyUpdate()
{
    if (VRModule::s_Instance != nullptr)
        VRModule::s_Instance->EarlyUpdate();
}

void OnCleanupGfxResources()
{
    if (VRModule::s_Instance != nullptr)
        VRModule::s_Instance->CleanupGfxResourcesCallback();
}

// The lists outlive module instances (tests make several): one entry each, whatever the count.
void RegisterOnce(CallbackArray& list, CallbackArray::FunctionType function)
{
    if (!list.IsRegistered(function))
        list.Register(function);
}

// Having no graphics device at all counts as the null renderer, so a pending reload waits in that
// case as well.
bool IsNullRenderer()
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    if (device == nullptr)
        device = GetUncheckedGfxDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}
} // namespace

VRModule::VRModule() : m_LoadedDevice(kVRNoDeviceName)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    RegisterOnce(callbacks.beforeInitializeEngineGraphics, &OnBeforeInitializeEngineGraphics);
    RegisterOnce(callbacks.playerQuit, &OnPlayerQuit);
    RegisterOnce(callbacks.enterPlayModePreAwake, &OnStartRendering);
    RegisterOnce(callbacks.playerLoadFirstScenePreAwake, &OnStartRendering);
    RegisterOnce(callbacks.exitPlayModeAfterOnEnableInEditMode, &OnExitPlayMode);
    RegisterOnce(callbacks.whilePaused, &OnWhilePaused);
    RegisterOnce(callbacks.audioConfigurationChanged, &OnAudioConfigurationChanged);
    // A single slot rather than a list: the newest module takes it, and the destructor empties it
    // only while it still holds this function.
    gPlayerLoopCallbacks.InitializationVREarlyUpdate = &OnEarlyUpdate;
    RegisterOnce(GetCleanupGfxDeviceResourcesCallbacks(), &OnCleanupGfxResources);
}

// The list entries stay registered. They are harmless without a module because their functions
// test s_Instance.
VRModule::~VRModule()
{
    DestroyDevice();
    if (gPlayerLoopCallbacks.InitializationVREarlyUpdate == &OnEarlyUpdate)
        gPlayerLoopCallbacks.InitializationVREarlyUpdate = nullptr;
}

void VRModule::GetEnabledVRDevices(std::vector<std::string>& out) const
{
    out.clear();
    if (const BuildSettings* settings = GetBuildSettingsPtr())
        for (const core::string& name : settings->enabledVRDevices)
            out.emplace_back(name.c_str(), name.size());
    // Tested before the command line is read, so the option has no effect in a build that enables
    // no VR device.
    if (out.empty())
    {
        out.emplace_back(kVRNoDeviceName);
        return;
    }
    if (!HasARGV(kVRStartupMode))
        return;
    const std::string value = GetFirstValueForARGV(kVRStartupMode);
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits at commas and drops empty pieces: "a,,b" gives a and b. The bound includes the end of
    // the string, where a trailing comma or an empty value yields an empty piece that is skipped.
    while (start <= value.size())
    {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        if (comma > start)
            pieces.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    out.insert(out.begin(), pieces.begin(), pieces.end());
}

std::string VRModule::GetFirstSupportedDevice() const
{
    std::vector<std::string> names;
    GetEnabledVRDevices(names);
    // The first name as listed, whether or not a definition carries it.
    return names.front();
}

// Shutdown runs while the global pointer still leads to the device. The definition is released
// last because the device reads it until it is gone. The loaded name and flags are left to the
// caller; TearDownDevice resets them.
void VRModule::DestroyDevice()
{
    if (m_Device == nullptr)
        return;
    m_Device->Shutdown();
    if (GetIVRDevice() == m_Device.get())
        SetIVRDevice(nullptr);
    SetVRRecreateEyeTexturesHandler(nullptr);
    m_Device.reset();
    m_Definition.reset();
}

void VRModule::TearDownDevice()
{
    if (m_Device == nullptr)
        return;
    DestroyDevice();
    m_LoadedDevice = kVRNoDeviceName;
    m_DeviceInitialized = false;
}

// Tries the names in order and stops at the first that works. When none does, no device remains
// and a pending reload keeps its flag, so EarlyUpdate tries again next time.
void VRModule::CreateVRModule(const std::vector<std::string>& names, bool initialize)
{
    TearDownDevice();
    for (const std::string& name : names)
    {
        const TavloVRDeviceDefinition* definition = GetVRDeviceDefinition(name);
        if (definition == nullptr)
            continue;
        if (GetVRDeviceName(*definition) == kVRNoDeviceName)
        {
            m_ReloadRequested = false;
            m_LoadedDevice = kVRNoDeviceName;
            m_DeviceInitialized = initialize;
            return;
        }
        m_Definition = std::make_unique<TavloVRDeviceDefinition>(*definition);
        m_Device = std::make_unique<VRDevice>(m_Definition.get());
        // The global pointer and the handler are in place before Initialize runs; if it fails,
        // DestroyDevice takes both back before the next name is tried.
        SetIVRDevice(m_Device.get());
        SetVRRecreateEyeTexturesHandler(&RecreateActiveEyeTextures);
        if (!initialize)
        {
            m_LoadedDevice = GetVRDeviceName(*m_Definition);
            m_DeviceInitialized = false;
            m_ReloadRequested = false;
            return;
        }
        // InitializeEnabled depends on m_ReloadRequested, so that flag may be lowered only after
        // this call; lowering it earlier would ignore the enable choice of the reload.
        if (m_Device->Initialize(InitializeEnabled()))
        {
            m_LoadedDevice = GetVRDeviceName(*m_Definition);
            m_DeviceInitialized = true;
            m_ReloadRequested = false;
            printf_console("[VRDevice] Successfully created device %s.\n", name.c_str());
            return;
        }
        DestroyDevice();
    }
}

// Three cases: an initialised device carrying the first listed name is used as it is, one that was
// only created is initialised in place, and otherwise the whole list is tried again from the
// start.
void VRModule::StartRenderingToDevice()
{
    bool ready = m_Device != nullptr && m_DeviceInitialized && m_Device->GetDeviceName() == GetFirstSupportedDevice();
    if (!ready && m_Device != nullptr && !m_DeviceInitialized)
    {
        if (m_Device->Initialize(InitializeEnabled()))
        {
            m_DeviceInitialized = true;
            ready = true;
        }
    }
    if (!ready)
    {
        std::vector<std::string> names;
        GetEnabledVRDevices(names);
        CreateVRModule(names, true);
    }
    // Checked again, since the rebuild ends without a device when "None" is reached or no name
    // works.
    if (m_Device != nullptr)
        m_Device->StartRenderingToDevice();
}

void VRModule::EarlyUpdate()
{
    if (m_Device != nullptr)
        QuitOrProcessFocus(*m_Device);
    if (m_Device != nullptr)
        m_Device->EarlyUpdate();
    if (m_ReloadRequested && !IsNullRenderer())
    {
        // Copied: a device's own reconnection request may replace the list while it is read.
        const std::vector<std::string> names = m_ReloadDeviceNames;
        CreateVRModule(names, true);
    }
    // A reload still waiting keeps its flag for the device it will make.
    if (m_EnableAfterReload && !m_ReloadRequested && m_Device != nullptr)
    {
        // The flag falls only once the device reports itself active, so the start is repeated at
        // later updates until it succeeds.
        m_Device->StartRenderingToDevice();
        if (m_Device->GetActive())
            m_EnableAfterReload = false;
    }
    if (m_Device != nullptr)
        m_Device->UpdateVRSplashScreen();
}

void VRModule::CleanupGfxResourcesCallback()
{
    if (m_Device != nullptr)
        m_Device->CleanupGfxResources();
}

// Only notes the request; EarlyUpdate carries it out. A second request before then replaces the
// first entirely, its enable choice included.
void VRModule::RequestReload(const std::vector<std::string>& names, bool enable)
{
    m_ReloadRequested = true;
    m_ReloadDeviceNames = names;
    m_EnableAfterReload = enable;
}

bool VRDevice::RequestReloadVRDevice(const std::vector<std::string>& names, bool enable)
{
    if (VRModule::s_Instance == nullptr)
        return false;
    VRModule::s_Instance->RequestReload(names, enable);
    // True means the request was recorded, not that a device has loaded.
    return true;
}

void VRDevice::GetSupportedDevices(std::vector<std::string>& out)
{
    // Without a module the caller's list stays as it was.
    if (VRModule::s_Instance != nullptr)
        VRModule::s_Instance->GetEnabledVRDevices(out);
}

void VRDevice::SetDeviceEnabled(bool enabled)
{
    if (VRDevice* device = ModuleDevice())
        device->SetEnabled(enabled);
}

void InitializeVRModule()
{
    // The old module goes first, so its device is shut down and the player loop slot emptied
    // before the new one takes it.
    delete VRModule::s_Instance;
    VRModule::s_Instance = new VRModule();
}

void CleanupVRModule()
{
    delete VRModule::s_Instance;
    VRModule::s_Instance = nullptr;
}

void RegisterModuleICalls_VR()
{
    ExportVRBindings();
}

void InitializeModule_VR()
{
    InitializeVRModule();
}

void CleanupModule_VR()
{
    // The module, and with it the device, is destroyed before the registry is emptied.
    CleanupVRModule();
    ClearRegisteredVRDevices();
}

void RegisterModule_VR()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_VR, &InitializeModule_VR, &CleanupModule_VR);
}
