#pragma once
// WebCamTexture on Linux: cameras are the "/dev/video%d" devices that can capture and stream.
// One is opened non-blocking, set to YUYV (else RGB32) at the requested size, and read through
// memory-mapped driver buffers, at most one frame per Update. The texture takes the size the
// driver granted, which may differ from the one asked for. Registered as the texture class
// "WebCamTexture" (158); made by scripts, never loaded from files. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Video/BaseWebCamTexture.h"

// One opened camera; closes its descriptor when destroyed.
class V4L2CaptureDevice
{
public:
    explicit V4L2CaptureDevice(int descriptor) : m_Descriptor(descriptor) {}
    virtual ~V4L2CaptureDevice() { Close(); }
    V4L2CaptureDevice(const V4L2CaptureDevice&) = delete;
    V4L2CaptureDevice& operator=(const V4L2CaptureDevice&) = delete;
    void Close();

    int m_Descriptor;           // -1 once closed
    uint32_t m_PixelFormat = 0; // V4L2 four-character code
    uint32_t m_FrameSize = 0;   // bytes of one frame as the texture reads it
    uint32_t m_BytesPerLine = 0;
};

class WebCamTexture : public BaseWebCamTexture
{
    TAVLO_DECLARE_OBJECT(WebCamTexture, Texture)
public:
    // Requested size 0 x 0, rate 0, no device name; not running, no device, no buffers.
    explicit WebCamTexture(MemLabelIdentifier label = kMemTexture, ObjectCreationMode mode = kCreateObjectDefault);
    ~WebCamTexture() override;

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsRunning() const override { return m_IsRunning; }
    bool CaptureNextFrame() { return false; }
    void HandleCaptureRequests() {}

    // Opens and configures the camera named by the device name; IsRunning tells the outcome.
    void Create();
    // One entry per listed camera, same card names made unique by EnsureUniqueName. Refresh (or an
    // empty table) lists the devices again first.
    static void GetDeviceNames(std::vector<MonoWebCamDevice>& devices, bool refresh);
    // Appends " 1", then " 2", ... to the device's name while the list holds it (N, N 1, N 1 2).
    static void EnsureUniqueName(MonoWebCamDevice& device, const std::vector<MonoWebCamDevice>& devices);
    // The listed camera of that name (empty: the first); -1, logged, when there is none.
    static int GetDeviceIdFromDeviceList(const std::string& name);
    // The device table: path -> card name, in path order; kept across listings.
    static const std::map<std::string, std::string>& GetDeviceTable();
    // Forgets every listed camera (tests).
    static void ResetDeviceTable();

    // How many buffers are mapped now.
    size_t GetMappedBufferCount() const { return m_Buffers.size(); }
    const V4L2CaptureDevice* GetCaptureDevice() const { return m_Device; }

private:
    struct MappedBuffer
    {
        void* address;
        size_t length;
    };
    void Queue(uint32_t index);
    // Remakes the buffer at the size the driver now reports.
    void AdoptDriverFrameSize();

    bool m_IsRunning = false;
    V4L2CaptureDevice* m_Device = nullptr;
    std::vector<MappedBuffer> m_Buffers;
    uint32_t m_LastSequence = 0;
    bool m_FrameSizeChanged = false;
};

// Lists the capture devices into the device table, stopping at the first missing number.
void EnumerateVideoDevices();
