#pragma once
// The VR module decides which VR device the player drives, creates it, starts and restarts
// rendering to it, and ties it into the global callbacks and the player loop. The device to load
// comes from an ordered list of names: those of the "-vrmode a,b" option in front of the build
// settings' enabled devices, or "None" alone when the build enables none. The first registered
// name whose device initialises wins; "None" ends the search with no device. Option values are
// names only: a name that no registered definition carries is skipped, so the option never loads
// anything by itself. Main thread; at most one device exists.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/VR/PluginInterface/TavloVRDevice.h"

class VRDevice;

class VRModule
{
public:
    static VRModule* s_Instance;
    static const char* const kVRStartupMode;

    VRModule();
    ~VRModule();
    VRModule(const VRModule&) = delete;
    VRModule& operator=(const VRModule&) = delete;

    void GetEnabledVRDevices(std::vector<std::string>& out) const;
    // Never empty: "None" at worst.
    std::string GetFirstSupportedDevice() const;
    // Replaces the device by the first usable one of names.
    void CreateVRModule(const std::vector<std::string>& names, bool initialize);
    // Makes sure the right device exists and is initialised, then starts rendering to it.
    void StartRenderingToDevice();
    // The player loop's VR early update: quit and focus, the device's own early update, a pending
    // reload (never while the graphics device is the null one) and the start after it.
    void EarlyUpdate();
    void CleanupGfxResourcesCallback();
    // Shuts the device down and forgets it; a pending reload stays pending.
    void TearDownDevice();
    void RequestReload(const std::vector<std::string>& names, bool enable);

    VRDevice* GetDevice() const { return m_Device.get(); }
    const std::string& GetLoadedDeviceName() const { return m_LoadedDevice; }
    bool GetDeviceInitialized() const { return m_DeviceInitialized; }
    bool GetReloadRequested() const { return m_ReloadRequested; }
    bool GetEnableAfterReload() const { return m_EnableAfterReload; }

private:
    bool InitializeEnabled() const { return m_ReloadRequested ? m_EnableAfterReload : true; }
    void DestroyDevice();

    bool m_ReloadRequested = false;
    bool m_EnableAfterReload = false;
    std::vector<std::string> m_ReloadDeviceNames;
    std::string m_LoadedDevice;
    bool m_DeviceInitialized = false;
    // The device reads its definition for its whole life; the registry's records may move.
    std::unique_ptr<TavloVRDeviceDefinition> m_Definition;
    std::unique_ptr<VRDevice> m_Device;
};
