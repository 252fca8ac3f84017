#pragma once
// BaseWebCamTexture: the camera texture's shared part: which camera, at which size and rate it was
// asked for, and pixel read-back. The platform's WebCamTexture opens the camera and feeds the
// frames; devices registered here (by name, with a factory) are listed beside the platform's.
// Main thread.
#include <string>
#include <vector>

#include "Runtime/Video/BaseVideoTexture.h"

// One camera as scripts see it.
struct MonoWebCamDevice
{
    enum
    {
        kFrontFacing = 1
    };
    std::string name;
    int flags = 0;
};

class BaseWebCamTexture;
// One registered device: its texture is what the factory makes.
struct WebCamDevice
{
    std::string name;
    bool frontFacing = false;
    BaseWebCamTexture* (*factory)() = nullptr;
};

class BaseWebCamTexture : public BaseVideoTexture
{
public:
    BaseWebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    // 0 x 0 takes the camera's current size; a rate not above 0 leaves the camera's rate alone.
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    void SetDevice(const std::string& name) { m_DeviceName = name; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    const std::string& GetDeviceName() const { return m_DeviceName; }
    // Whether a capture is set up (Play sets the playing flag even when it is not).
    virtual bool IsRunning() const = 0;

    // The device name; when empty the first listed camera's, and "no camera available." without one.
    std::string GetDevice() const;
    // The whole image in the given format into destination (size bytes). Refused, logged, when the
    // capture is not running, the texture is not readable or the destination is too small.
    bool GetPixels(int format, void* destination, size_t size) const;

    // The registry: a name is registered once; unregistering removes every entry of that name.
    static void RegisterWebCamDevice(const std::string& name, bool frontFacing, BaseWebCamTexture* (*factory)());
    static void UnregisterWebCamDevice(const std::string& name);
    static bool IsWebCamDeviceRegistered(const std::string& name);
    // What the first entry of that name makes; null when none is registered.
    static BaseWebCamTexture* CreateWebCamTexture(const std::string& name);
    // Appends each registered device whose name the list does not hold yet.
    static void GetRegisteredWebCamDevices(std::vector<MonoWebCamDevice>& devices);

protected:
    std::string m_DeviceName;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
};

// The platform's cameras (WebCamTexture::GetDeviceNames), names made unique; refresh lists again.
void GetPlatformWebCamDeviceNames(std::vector<MonoWebCamDevice>& devices, bool refresh);
