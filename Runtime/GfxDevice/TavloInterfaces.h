#pragma once
// The interfaces that native plug-ins reach the engine through: a registry of function tables by
// 128-bit identifier, handed to each plug-in when it loads, and the graphics interface (the
// running renderer and the device-event callbacks). The layouts are the plug-ins' binary
// interface: plain C tables, fixed order. Main thread (plug-ins load and receive device events
// there).
#include <cstdint>

extern "C"
{
    struct TavloInterfaceGUID
    {
        uint64_t m_GUIDHigh;
        uint64_t m_GUIDLow;
    };

    // An interface is an opaque table; its identifier says what it holds.
    struct ITavloInterface;

    struct ITavloInterfaces
    {
        ITavloInterface* (*GetInterface)(TavloInterfaceGUID guid);
        void (*RegisterInterface)(TavloInterfaceGUID guid, ITavloInterface* ptr);
    };

    // 0 initialise, 1 shut down.
    typedef int TavloGfxDeviceEventType;
    enum
    {
        kTavloGfxDeviceEventInitialize = 0,
        kTavloGfxDeviceEventShutdown = 1
    };
    typedef void (*TavloGraphicsDeviceEventCallback)(TavloGfxDeviceEventType eventType);

    struct ITavloGraphics
    {
        int (*GetRenderer)();
        void (*RegisterDeviceEventCallback)(TavloGraphicsDeviceEventCallback callback);
        void (*UnregisterDeviceEventCallback)(TavloGraphicsDeviceEventCallback callback);
    };

    struct TavloAudioEffectDefinition;
}

// The identifier of ITavloGraphics.
const TavloInterfaceGUID kTavloGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};

ITavloInterfaces* GetTavloInterfaces();
// The renderer that plug-ins see: 4 (null) until the loader announces an initialised device.
void SetTavloGraphicsRenderer(int renderer);
int GetTavloGraphicsRenderer();
// Runs the device-event callbacks that plug-ins registered, in registration order.
void InvokeTavloDeviceEventCallbacks(TavloGfxDeviceEventType eventType);
