/*
 * Fills the two function tables that plug-ins call through and holds the state behind them: the
 * registry map, the renderer number and the event callbacks. One initialiser creates the map and
 * fills the registry table; the other fills the graphics table and registers it through the first.
 */
#include "Runtime/GfxDevice/TavloInterfaces.h"

#include <map>
#include <utility>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
using InterfaceKey = std::pair<uint64_t, uint64_t>;

// Exists only between the initialiser and the cleanup; outside that span lookups return null and
// registrations are dropped.
std::map<InterfaceKey, ITavloInterface*>* s_Registry = nullptr;
ITavloInterfaces s_Interfaces = {};
ITavloGraphics s_Graphics = {};
int s_Renderer = 4;
CallbackArray1<TavloGfxDeviceEventType> s_DeviceEventCallbacks;

ITavloInterface* GetInterfaceImpl(TavloInterfaceGUID guid)
{
    if (s_Registry == nullptr)
        return nullptr;
    const auto found = s_Registry->find(InterfaceKey(guid.m_GUIDHigh, guid.m_GUIDLow));
    return found != s_Registry->end() ? found->second : nullptr;
}

void RegisterInterfaceImpl(TavloInterfaceGUID guid, ITavloInterface* ptr)
{
    if (s_Registry != nullptr)
        s_Registry->emplace(InterfaceKey(guid.m_GUIDHigh, guid.m_GUIDLow), ptr); // the first stays
}

int GetRendererImpl()
{
    return s_Renderer;
}

void RegisterDeviceEventCallbackImpl(TavloGraphicsDeviceEventCallback callback)
{
    s_DeviceEventCallbacks.Register(callback);
}

void UnregisterDeviceEventCallbackImpl(TavloGraphicsDeviceEventCallback callback)
{
    s_DeviceEventCallbacks.Unregister(callback);
}

void StaticInitializeITavloInterfaces(void*)
{
    s_Registry = new std::map<InterfaceKey, ITavloInterface*>();
    s_Interfaces.GetInterface = &GetInterfaceImpl;
    s_Interfaces.RegisterInterface = &RegisterInterfaceImpl;
}

void StaticCleanupITavloInterfaces(void*)
{
    // Frees the map only: the interfaces belong to whoever registered them.
    delete s_Registry;
    s_Registry = nullptr;
}

void StaticInitializeITavloGraphics(void*)
{
    s_Graphics.GetRenderer = &GetRendererImpl;
    s_Graphics.RegisterDeviceEventCallback = &RegisterDeviceEventCallbackImpl;
    s_Graphics.UnregisterDeviceEventCallback = &UnregisterDeviceEventCallbackImpl;
    // The cast hides the table's type; a plug-in casts back according to the identifier.
    s_Interfaces.RegisterInterface(kTavloGraphicsInterfaceGUID, reinterpret_cast<ITavloInterface*>(&s_Graphics));
}

// Order -1 has to run before order 0, because the graphics initialiser calls
// s_Interfaces.RegisterInterface, which is null until this one has set it.
RegisterRuntimeInitializeAndCleanup s_InterfacesInitializer(&StaticInitializeITavloInterfaces,
                                                            &StaticCleanupITavloInterfaces, -1);
RegisterRuntimeInitializeAndCleanup s_GraphicsInitializer(&StaticInitializeITavloGraphics, nullptr, 0);
} // namespace

ITavloInterfaces* GetTavloInterfaces()
{
    // The address never changes, but the entries are null until the first initialiser has run.
    return &s_Interfaces;
}

void SetTavloGraphicsRenderer(int renderer)
{
    s_Renderer = renderer;
}

int GetTavloGraphicsRenderer()
{
    return s_Renderer;
}

void InvokeTavloDeviceEventCallbacks(TavloGfxDeviceEventType eventType)
{
    s_DeviceEventCallbacks.Invoke(eventType);
}
