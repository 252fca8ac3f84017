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
    // True when the device paces the frames itself, so the player neither waits for vertical sync
    // nor sleeps to a target rate.
    virtual bool GetDisableVSync() const { return false; }
    // True when the device shows a splash screen of its own in place of the player's; that splash
    // screen then starts the first scene itself (PlayerStartFirstScene) once it is done.
    virtual bool GetShowVRSplashScreen() const { return false; }
    virtual void CreateVRSplashScreen() {}
    // True when the device keeps the game running whatever the application's focus.
    virtual bool GetOverrideApplicationPause() const { return false; }
    // False refuses a pause change (PlayerPause value).
    virtual bool CanSetPlayerPauseValue(int) { return true; }
    // Told after the player settled on running (false) or paused (true).
    virtual void SetPause(bool) {}
};
