/*
 * Keeps the registry of extra cameras and copies the current camera image out to callers. Devices
 * go into one process-wide list by name; creating a texture looks the name up there and runs its
 * factory, while listing merges the registry into a list the caller has already begun. Read-back
 * checks the capture state, then converts from the buffer's pixel format to the requested one.
 */
#include "Runtime/Video/BaseWebCamTexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Built on the first call, so a device registered during another source file's static
// initialization still finds a constructed list.
std::vector<WebCamDevice>& WebCams()
{
    static std::vector<WebCamDevice> s_WebCams;
    return s_WebCams;
}
} // namespace

std::string BaseWebCamTexture::GetDevice() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<MonoWebCamDevice> devices;
    GetPlatformWebCamDeviceNames(devices, false);
    return devices.empty() ? std::string("no camera available.") : devices.front().name;
}

bool BaseWebCamTexture::GetPixels(int format, void* destination, size_t size) const
{
    if (!IsRunning())
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    if (!IsReadable())
    {
        ErrorString("Cannot get pixels when webcam is non-readable");
        return false;
    }
    const int width = GetDataWidth();
    const int height = GetDataHeight();
    // Multiplied in 64 bits so a large image cannot wrap to a small requirement; 640 x 480 at 4
    // bytes a pixel needs 2560 * 480 = 1228800 bytes.
    const uint64_t needed = uint64_t(GetRowBytesFromWidthAndFormat(width, TextureFormat(format))) * uint64_t(height);
    if (size < needed || GetImageBuffer() == nullptr)
    {
        ErrorString("Buffer is too small to get image data");
        return false;
    }
    const TextureFormat source = TextureFormat(GetBufferTextureFormat());
    ImageReference image(width, height, GetRowBytesFromWidthAndFormat(width, source), source, GetImageBuffer());
    ImageReference target(width, height, GetRowBytesFromWidthAndFormat(width, TextureFormat(format)),
                          TextureFormat(format), destination);
    target.BlitImage(image, ImageReference::kBlitModeCopy);
    return true;
}

void BaseWebCamTexture::RegisterWebCamDevice(const std::string& name, bool frontFacing, BaseWebCamTexture* (*factory)())
{
    if (!IsWebCamDeviceRegistered(name))
        WebCams().push_back({name, frontFacing, factory});
}

void BaseWebCamTexture::UnregisterWebCamDevice(const std::string& name)
{
    std::vector<WebCamDevice>& cams = WebCams();
    cams.erase(std::remove_if(cams.begin(), cams.end(), [&](const WebCamDevice& cam) { return cam.name == name; }),
               cams.end());
}

bool BaseWebCamTexture::IsWebCamDeviceRegistered(const std::string& name)
{
    for (const WebCamDevice& cam : WebCams())
        if (cam.name == name)
            return true;
    return false;
}

BaseWebCamTexture* BaseWebCamTexture::CreateWebCamTexture(const std::string& name)
{
    // The first match ends the search, so an entry without a factory gives null just as an unknown
    // name does.
    for (const WebCamDevice& cam : WebCams())
        if (cam.name == name)
            return cam.factory != nullptr ? cam.factory() : nullptr;
    return nullptr;
}

void BaseWebCamTexture::GetRegisteredWebCamDevices(std::vector<MonoWebCamDevice>& devices)
{
    for (const WebCamDevice& cam : WebCams())
    {
        // Searches the growing output, so names the caller put in and names appended by earlier
        // rounds both count.
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [&](const MonoWebCamDevice& device) { return device.name == cam.name; });
        if (!listed)
            devices.push_back({cam.name, cam.frontFacing ? int(MonoWebCamDevice::kFrontFacing) : 0});
    }
}
