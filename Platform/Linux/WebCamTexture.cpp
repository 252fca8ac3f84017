/*
 * Lists the machine's V4L2 cameras and streams one of them into a texture through memory-mapped
 * driver buffers. A scan fills a path-to-name table; listing turns it into unique names plus a
 * parallel list of paths, and Create looks its camera up in both by the same index. Play runs
 * Create when nothing is set up, maps and queues the buffers and starts the stream; each Update
 * then takes at most one filled buffer, copies it to the image and hands it back. Device calls go
 * through a swappable table, and that table, the camera table and the path list are file-wide
 * state shared by all textures, with no locking here.
 */
#include "Platform/Linux/WebCamTexture.h"

#include "Platform/Linux/V4L2Calls.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

TAVLO_IMPLEMENT_MODULE_CLASS(WebCamTexture, "WebCamTexture", "", 158, kClassNone);

namespace
{
// Used twice: as the count Create asks the driver for and as the upper bound of Play's mapping
// loop.
constexpr uint32_t kRequestedBuffers = 8;
// With the 1 ms sleep after each busy answer, SetCaptureFormat gives up after roughly one second,
// and blocks its caller for that long.
constexpr int kFormatBusyTries = 1000;
// The first rate whose whole frames a second no longer fit the driver's 32-bit denominator.
constexpr float kRequestedFPSLimit = 4294967296.0f;

// The system's open and ioctl are variadic, so their addresses do not fit the table's fixed
// signatures; these two wrappers adapt them. The other four calls go into the table directly.
int V4L2SystemOpen(const char* path, int flags)
{
    return ::open(path, flags);
}
int V4L2SystemIoctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}
const V4L2Calls kSystemV4L2Calls = {::stat, V4L2SystemOpen, V4L2SystemIoctl, ::mmap, ::munmap, ::close};
const V4L2Calls* s_V4L2Calls = &kSystemV4L2Calls;

// A map sorts its paths as text, so /dev/video10 comes before /dev/video2. A position in a listing
// is therefore not the number in the device path.
std::map<std::string, std::string> s_DeviceTable; // path -> card name
// The device of each entry of the last listing, in its order.
std::vector<std::string> s_ListedPaths;

void LogCameraError(const std::string& message)
{
    ErrorString(message.c_str());
}

// Tries the format, then sets what the try returned; a busy device is asked again every
// millisecond. On success format holds what the driver granted.
bool SetCaptureFormat(int fd, v4l2_format& format)
{
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The try runs on a copy, so a failure leaves the caller's format as it was except for its
    // type.
    v4l2_format tried = format;
    if (s_V4L2Calls->ioctl(fd, VIDIOC_TRY_FMT, &tried) == -1)
        return false;
    for (int attempt = 0; attempt < kFormatBusyTries; ++attempt)
    {
        // The driver writes into the struct it is given, so every attempt starts from a fresh copy
        // of the tried format.
        v4l2_format set = tried;
        if (s_V4L2Calls->ioctl(fd, VIDIOC_S_FMT, &set) == 0)
        {
            format = set;
            return true;
        }
        // Only a busy device is worth waiting for; any other error ends the attempts at once.
        if (errno != EBUSY)
            return false;
        usleep(1000);
    }
    return false;
}

// Asks for the device's current format. The struct is cleared first, so after a failure it holds
// only the type.
bool ReadFormat(int fd, v4l2_format& format)
{
    memset(&format, 0, sizeof(format));
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return s_V4L2Calls->ioctl(fd, VIDIOC_G_FMT, &format) == 0;
}
} // namespace

const V4L2Calls& GetV4L2Calls()
{
    return *s_V4L2Calls;
}

// Descriptors and mappings are released through whichever table is current at that time, so swap
// tables only while no texture holds a device; otherwise one table would be asked to release what
// another handed out.
void SetV4L2Calls(const V4L2Calls* calls)
{
    s_V4L2Calls = calls != nullptr ? calls : &kSystemV4L2Calls;
}

void V4L2CaptureDevice::Close()
{
    // Descriptor 0 is a valid one.
    if (m_Descriptor >= 0)
        s_V4L2Calls->close(m_Descriptor);
    m_Descriptor = -1;
}

// Adds each usable camera to the table, or overwrites its entry. The numbers are walked from 0 and
// the scan ends at the first path that stat cannot find: with video0 and video2 but no video1,
// only video0 is looked at. A device that exists but does not open is passed over and the scan
// goes on.
void EnumerateVideoDevices()
{
    for (int i = 0; i < INT_MAX; ++i)
    {
        const std::string path = Format("/dev/video%d", i);
        struct stat st;
        if (s_V4L2Calls->stat(path.c_str(), &st) != 0)
            break;
        const int fd = s_V4L2Calls->open(path.c_str(), O_RDWR);
        if (fd < 0)
            continue;
        v4l2_capability capability;
        memset(&capability, 0, sizeof(capability));
        if (s_V4L2Calls->ioctl(fd, VIDIOC_QUERYCAP, &capability) == -1)
        {
            // Logged before the close, which could itself change errno.
            WarningString(Format("Error querying %s: %s", path.c_str(), strerror(errno)).c_str());
            s_V4L2Calls->close(fd);
            continue;
        }
        s_V4L2Calls->close(fd);
        // Both bits are required, since frames are captured and then exchanged through streaming
        // buffers. A node with only one of them is left out.
        const uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        if ((capability.capabilities & needed) != needed)
            continue;
        const char* card = reinterpret_cast<const char*>(capability.card);
        // The card field is a fixed-size array, so the length is bounded by it instead of relying
        // on a terminator.
        const std::string name(card, strnlen(card, sizeof(capability.card)));
        LogString(Format("Camera %d: %s (%s)", i, name.c_str(), path.c_str()).c_str());
        s_DeviceTable[path] = name;
    }
}

// Appends a counter until no listed device has the name. The suffixes add up: three cameras called
// Cam become "Cam", "Cam 1" and "Cam 1 2", because the third finds "Cam" taken, then "Cam 1" taken
// as well.
void WebCamTexture::EnsureUniqueName(MonoWebCamDevice& device, const std::vector<MonoWebCamDevice>& devices)
{
    const auto taken = [&devices](const std::string& candidate)
    {
        for (const MonoWebCamDevice& listed : devices)
        {
            if (listed.name == candidate)
                return true;
        }
        return false;
    };
    for (int counter = 1; taken(device.name); ++counter)
        device.name += Format(" %d", counter);
}

// Rebuilds the names and s_ListedPaths together, so entry i of one belongs to entry i of the
// other. Without refresh the table is reused as it is, but an empty table is scanned again on
// every call, so a first camera plugged in later is still found.
void WebCamTexture::GetDeviceNames(std::vector<MonoWebCamDevice>& devices, bool refresh)
{
    if (refresh || s_DeviceTable.empty())
        EnumerateVideoDevices();
    devices.clear();
    s_ListedPaths.clear();
    for (const auto& [path, card] : s_DeviceTable)
    {
        MonoWebCamDevice device{card, MonoWebCamDevice::kFrontFacing};
        EnsureUniqueName(device, devices);
        devices.push_back(device);
        s_ListedPaths.push_back(path);
    }
}

// Returns a position valid for s_ListedPaths, which the listing made here has just rebuilt; use it
// before another listing runs. An empty name means the first camera listed. Names are compared
// after the unique suffixes are added, so the second of two equal cameras is found as "Cam 1".
// Returns -1, with an error logged, when nothing matches.
int WebCamTexture::GetDeviceIdFromDeviceList(const std::string& name)
{
    std::vector<MonoWebCamDevice> devices;
    GetDeviceNames(devices, false);
    if (name.empty())
    {
        if (!devices.empty())
            return 0;
        ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by "
                    "other applications (like Skype).");
        return -1;
    }
    for (size_t i = 0; i < devices.size(); ++i)
    {
        if (devices[i].name == name)
            return int(i);
    }
    ErrorString(("Cannot find webcam device " + name + ".").c_str());
    return -1;
}

void GetPlatformWebCamDeviceNames(std::vector<MonoWebCamDevice>& devices, bool refresh)
{
    WebCamTexture::GetDeviceNames(devices, refresh);
}

const std::map<std::string, std::string>& WebCamTexture::GetDeviceTable()
{
    return s_DeviceTable;
}

// Both are cleared together so that they stay in step; the next listing then scans the devices
// again.
void WebCamTexture::ResetDeviceTable()
{
    s_DeviceTable.clear();
    s_ListedPaths.clear();
}

WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseWebCamTexture(label, mode)
{
}

// After Stop the buffer list is empty and the loop does nothing; it matters for a texture
// destroyed while still set up.
WebCamTexture::~WebCamTexture()
{
    for (const MappedBuffer& buffer : m_Buffers)
        s_V4L2Calls->munmap(buffer.address, buffer.length);
    delete m_Device;
}

// Opens the camera, settles rate, size and pixel format, and asks for buffers; mapping them is
// left to Play. m_IsRunning becomes true only at the very end, so each early return leaves the
// texture not running and the next Play tries again from the start.
void WebCamTexture::Create()
{
    m_IsRunning = false;
    m_LastSequence = 0;
    m_FrameSizeChanged = false;

    const int id = GetDeviceIdFromDeviceList(m_DeviceName);
    if (id < 0 || size_t(id) >= s_ListedPaths.size())
        return;
    const std::string path = s_ListedPaths[size_t(id)];

    // Whatever an earlier attempt left goes first: buffers of the old device must not stay in the
    // list, or Play would take them for the new one's and skip mapping.
    for (const MappedBuffer& buffer : m_Buffers)
        s_V4L2Calls->munmap(buffer.address, buffer.length);
    m_Buffers.clear();
    delete m_Device;
    // Non-blocking, so that taking a buffer in Update reports EAGAIN when no frame is ready
    // instead of stalling the caller.
    m_Device = new V4L2CaptureDevice(s_V4L2Calls->open(path.c_str(), O_RDWR | O_NONBLOCK));
    m_Device->m_PixelFormat = V4L2_PIX_FMT_YUYV;
    const int fd = m_Device->m_Descriptor;
    if (fd < 0)
        return;

    // The rate comes from scripts and is asked for as 1/n s per frame, n the whole frames a second
    // in the driver's 32-bit field. Below one frame a second n would be 0; infinity, NaN and rates
    // past the field have no n at all. The camera's own rate is kept then.
    const float rate = m_RequestedFPS;
    // Rates below 1, zero and negative ones included, match neither branch and keep the camera's
    // rate without a warning.
    if (!std::isfinite(rate) || rate >= kRequestedFPSLimit)
        WarningString(Format("Requested frame rate %g is out of range; the camera's own rate is kept", rate).c_str());
    else if (rate >= 1.0f)
    {
        v4l2_streamparm parameters;
        memset(&parameters, 0, sizeof(parameters));
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (s_V4L2Calls->ioctl(fd, VIDIOC_G_PARM, &parameters) == 0)
        {
            parameters.parm.capture.timeperframe.numerator = 1;
            // The fraction is cut off: a request of 29.97 asks for 1/29 s per frame. The range
            // checks above keep this conversion within 32 bits.
            parameters.parm.capture.timeperframe.denominator = uint32_t(m_RequestedFPS);
            s_V4L2Calls->ioctl(fd, VIDIOC_S_PARM, &parameters);
        }
    }

    const auto sizeError = [this]
    {
        return Format("Unable to set resolution %d x %d for %s", m_RequestedWidth, m_RequestedHeight,
                      m_DeviceName.c_str());
    };
    v4l2_format format;
    if (!ReadFormat(fd, format))
    {
        LogCameraError(sizeError());
        m_Device->Close();
        return;
    }
    // If either side is 0, both are replaced by the driver's current size: 640 x 0 does not keep
    // the 640. The size is stored as the request, so a later Create asks for it explicitly.
    if (m_RequestedWidth != 0 && m_RequestedHeight != 0)
    {
        format.fmt.pix.width = uint32_t(m_RequestedWidth);
        format.fmt.pix.height = uint32_t(m_RequestedHeight);
    }
    else
    {
        m_RequestedWidth = int(format.fmt.pix.width);
        m_RequestedHeight = int(format.fmt.pix.height);
    }
    // The size is settled first, with the pixel format the device already has; the pixel format is
    // then changed at the granted size.
    if (!SetCaptureFormat(fd, format))
    {
        LogCameraError(sizeError());
        m_Device->Close();
        return;
    }

    // The texture takes the size the driver granted: frames come at that size.
    uint32_t bytesPerPixel = 2;
    bool usable = ReadFormat(fd, format);
    if (usable)
    {
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        usable = SetCaptureFormat(fd, format);
    }
    if (!usable)
    {
        WarningString("YUYV unavailable - falling back to RGB32");
        bytesPerPixel = 4;
        // Read afresh, because the failed attempt left YUYV in the struct.
        usable = ReadFormat(fd, format);
        if (usable)
        {
            format.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB32;
            usable = SetCaptureFormat(fd, format);
        }
        if (!usable)
        {
            LogCameraError("No usable formats available!");
            return;
        }
    }
    const uint32_t width = format.fmt.pix.width;
    const uint32_t height = format.fmt.pix.height;
    // The side checks come first and make the product safe to compute: two sides of at most
    // INT_MAX times 4 still fit in 64 bits. The product must then fit the 32-bit m_FrameSize, and
    // the sides the int parameters of InitVideoMemory.
    if (width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX) ||
        uint64_t(width) * height * bytesPerPixel > UINT32_MAX)
    {
        LogCameraError("No usable formats available!");
        return;
    }
    ReleaseVideoMemory();
    InitVideoMemory(int(width), int(height));
    m_Device->m_PixelFormat = bytesPerPixel == 2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_RGB32;
    m_Device->m_FrameSize = width * height * bytesPerPixel;
    // A driver may pad its rows, and one that reports less than a full row, such as 0, is taken to
    // have none. At 640 pixels of YUYV a row is 1280 bytes: a reported 1344 is kept, a reported 0
    // becomes 1280.
    const uint32_t tight = width * bytesPerPixel;
    m_Device->m_BytesPerLine = format.fmt.pix.bytesperline >= tight ? format.fmt.pix.bytesperline : tight;

    v4l2_requestbuffers request;
    memset(&request, 0, sizeof(request));
    request.count = kRequestedBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (s_V4L2Calls->ioctl(fd, VIDIOC_REQBUFS, &request) == -1)
    {
        LogCameraError("Device doesn't support mmapped buffers");
        return;
    }
    // The driver may grant another number than asked. This is no failure, since Play finds out by
    // itself how many buffers it can use.
    if (request.count != kRequestedBuffers)
        WarningString(
            Format("Got %d buffers instead of expected %d, continuing...", int(request.count), int(kRequestedBuffers))
                .c_str());
    // Means set up, not streaming: the stream is started by Play.
    m_IsRunning = true;
}

// Hands a buffer back to the driver to be filled again. The index must be below m_Buffers.size()
// and the device must be set.
void WebCamTexture::Queue(uint32_t index)
{
    v4l2_buffer buffer;
    memset(&buffer, 0, sizeof(buffer));
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    buffer.length = uint32_t(m_Buffers[index].length);
    s_V4L2Calls->ioctl(m_Device->m_Descriptor, VIDIOC_QBUF, &buffer);
}

void WebCamTexture::Play()
{
    // A camera that cannot be had still reads as playing; it just never updates.
    BaseWebCamTexture::Play();
    if (!m_IsRunning)
    {
        Create();
        if (!m_IsRunning)
            return;
    }
    const int fd = m_Device->m_Descriptor;
    // Buffers still mapped, as after a Pause, are kept, and only the stream start below is
    // repeated.
    if (m_Buffers.empty())
    {
        // Stops at the first buffer that cannot be queried, mapped or queued. With 4 granted, the
        // query for index 4 fails and the stream runs on buffers 0 to 3. Only a failure at index 0
        // gives up.
        for (uint32_t i = 0; i < kRequestedBuffers; ++i)
        {
            v4l2_buffer buffer;
            memset(&buffer, 0, sizeof(buffer));
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            bool mapped = false;
            if (s_V4L2Calls->ioctl(fd, VIDIOC_QUERYBUF, &buffer) == -1)
                LogCameraError(Format("Error querying buffer status: %s", strerror(errno)));
            else
            {
                // The driver's length: a frame never reaches past the mapping.
                const size_t length = buffer.length;
                void* address =
                    s_V4L2Calls->mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
                if (address == MAP_FAILED)
                    LogCameraError(Format("Error mapping buffer (%lu): %s", (unsigned long)length, strerror(errno)));
                else
                {
                    // Pushed in driver order, and the loop ends at the first failure, so the
                    // position in m_Buffers equals the driver's index. Update relies on this to
                    // find the mapping of a filled buffer.
                    m_Buffers.push_back({address, length});
                    v4l2_buffer queued = buffer;
                    if (address == nullptr || s_V4L2Calls->ioctl(fd, VIDIOC_QBUF, &queued) == -1)
                    {
                        s_V4L2Calls->munmap(address, length);
                        m_Buffers.pop_back();
                    }
                    else
                        mapped = true;
                }
            }
            if (!mapped)
            {
                if (i == 0)
                {
                    LogCameraError("Unable to queue capture buffers!");
                    return;
                }
                WarningString(Format("Only able to queue %d buffers, continuing...", int(i)).c_str());
                break;
            }
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (s_V4L2Calls->ioctl(fd, VIDIOC_STREAMON, &type) == -1)
        LogCameraError(Format("Error opening video stream: %s", strerror(errno)));
}

// Resizes the texture and its frame layout to the driver's present format. If that cannot be read
// or is too large, the old size stays. The mappings are not renewed, which is why Update compares
// each frame's need with the mapped length.
void WebCamTexture::AdoptDriverFrameSize()
{
    v4l2_format format;
    if (!ReadFormat(m_Device->m_Descriptor, format))
        return;
    const uint32_t bytesPerPixel = m_Device->m_PixelFormat == V4L2_PIX_FMT_YUYV ? 2 : 4;
    const uint32_t width = format.fmt.pix.width;
    const uint32_t height = format.fmt.pix.height;
    if (width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX) ||
        uint64_t(width) * height * bytesPerPixel > UINT32_MAX)
        return;
    ReleaseVideoMemory();
    InitVideoMemory(int(width), int(height));
    m_Device->m_FrameSize = width * height * bytesPerPixel;
    const uint32_t tight = width * bytesPerPixel;
    m_Device->m_BytesPerLine = format.fmt.pix.bytesperline >= tight ? format.fmt.pix.bytesperline : tight;
}

void WebCamTexture::Update()
{
    if (!m_IsRunning || m_Device == nullptr)
        return;
    // The last frame came at another size: the buffer takes the driver's size before the next one.
    if (m_FrameSizeChanged)
    {
        m_FrameSizeChanged = false;
        AdoptDriverFrameSize();
    }
    v4l2_buffer buffer;
    memset(&buffer, 0, sizeof(buffer));
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (s_V4L2Calls->ioctl(m_Device->m_Descriptor, VIDIOC_DQBUF, &buffer) == -1)
    {
        // EAGAIN only says that no new frame is ready, the usual case when updates outpace the
        // camera.
        if (errno != EAGAIN)
            LogCameraError(Format("Error dequeuing image buffer: %s", strerror(errno)));
        return;
    }
    if (buffer.index >= m_Buffers.size())
        return; // not a buffer this texture mapped
    const MappedBuffer& mapped = m_Buffers[buffer.index];
    const uint32_t stride = m_Device->m_BytesPerLine;
    const uint32_t height = uint32_t(GetDataHeight());
    // The last row needs no padding behind it. For 640 x 480 YUYV with a stride of 1344, a row
    // holds 614400 / 480 = 1280 bytes, and a frame needs 1344 * 479 + 1280 = 645056 bytes.
    const uint64_t rowBytes = height == 0 ? 0 : m_Device->m_FrameSize / height;
    // A buffer too short for a whole frame is not read; it goes back to the driver all the same.
    const uint64_t needed = height == 0 ? 0 : uint64_t(stride) * (height - 1) + rowBytes;
    // A frame of another size than the buffer's is not copied (drivers that report no size: 0).
    const uint64_t used = buffer.bytesused;
    // Both the packed and the padded size count as a match: in that example 614400 and 645120
    // bytes.
    if (used != 0 && used != m_Device->m_FrameSize && used != uint64_t(stride) * height)
    {
        // This frame is dropped; the resize waits for the next Update.
        m_FrameSizeChanged = true;
        Queue(buffer.index);
        return;
    }
    const bool shown = buffer.sequence > m_LastSequence && needed <= mapped.length && GetImageBuffer() != nullptr;
    if (shown)
    {
        m_LastSequence = buffer.sequence;
        const uint8_t* frame = static_cast<const uint8_t*>(mapped.address);
        // The stride is passed in 16-bit units, as YUYV takes two bytes a pixel.
        if (m_Device->m_PixelFormat == V4L2_PIX_FMT_YUYV)
            YUYVToRGBA(reinterpret_cast<const uint16_t*>(frame), int(stride / 2));
        else
        {
            uint8_t* image = reinterpret_cast<uint8_t*>(GetImageBuffer());
            // Without padding the frame is copied in one go; otherwise row by row, leaving the
            // padding out, since the image is packed.
            if (stride == rowBytes)
                memcpy(image, frame, m_Device->m_FrameSize);
            else
            {
                for (uint32_t row = 0; row < height; ++row)
                    memcpy(image + row * rowBytes, frame + size_t(row) * stride, size_t(rowBytes));
            }
        }
    }
    // Only after the copy, because the driver may overwrite a buffer once it is queued. The upload
    // that follows needs the image alone, not the mapping.
    Queue(buffer.index);
    if (shown)
        UploadTextureData();
}

void WebCamTexture::Pause()
{
    // The device keeps streaming; its queue is simply not read.
    BaseWebCamTexture::Pause();
}

// Undoes Play and Create but keeps the device object with its descriptor closed; m_IsRunning is
// false, so the next Play opens the camera again.
void WebCamTexture::Stop()
{
    if (m_Device != nullptr)
    {
        for (const MappedBuffer& buffer : m_Buffers)
        {
            if (s_V4L2Calls->munmap(buffer.address, buffer.length) == -1)
                LogCameraError("Error releasing mapped webcam buffers");
        }
        m_Buffers.clear();
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The descriptor can already be -1 here, when Create failed and closed it.
        if (m_Device->m_Descriptor >= 0)
            s_V4L2Calls->ioctl(m_Device->m_Descriptor, VIDIOC_STREAMOFF, &type);
        m_Device->Close();
        m_IsRunning = false;
        // The next stream counts its frames anew; with the old number kept, Update would hold them
        // back until they passed it.
        m_LastSequence = 0;
        ReleaseVideoMemory();
    }
    BaseWebCamTexture::Stop();
}
