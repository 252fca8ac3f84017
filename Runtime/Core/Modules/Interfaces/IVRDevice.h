#pragma once
// The virtual-reality module's interface, as far as the player lifecycle calls it. Set with
// SetIVRDevice by the module while a device is active; main thread.
class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // True when the device draws its own eye buffers and the back buffer needs no multisampling.
    virtual bool GetDisableBackBufferMSAA() const = 0;
    // Re-applies what a quality change of anti-aliasing or vertical sync means for the device.
    virtual void ApplyExpensiveQualitySettings() = 0;
    // True when the device shows a splash screen of its own in place of the player's; that splash
    // screen then starts the first scene itself (PlayerStartFirstScene) once it is done.
    virtual bool GetShowVRSplashScreen() const { return false; }
    virtual void CreateVRSplashScreen() {}
};
