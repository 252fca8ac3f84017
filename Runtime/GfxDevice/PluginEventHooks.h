#pragma once
// The native plug-ins hear the device's events (it started, it is shutting down, a render marker
// was issued), but they are loaded and kept above the device, by the player. The player installs
// these hooks from a static initialiser; the device and its backends raise the events through
// them, and an event without a hook reaches nobody. Hooks are installed before main and only read
// afterwards (from any thread that renders).

struct GfxDevicePluginHooks
{
    void (*setGraphicsDevice)(void* device, int deviceType, int eventType) = nullptr;
    void (*renderMarker)(int eventID) = nullptr;
};

void SetGfxDevicePluginHooks(const GfxDevicePluginHooks& hooks);
// The installed hooks (a test that replaces them puts them back).
GfxDevicePluginHooks GetGfxDevicePluginHooks();

void RaisePluginDeviceEvent(void* device, int deviceType, int eventType);
void RaisePluginRenderMarker(int eventID);
