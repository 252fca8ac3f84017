#pragma once
// Device copies between textures (whole, one element and mip level, or a rectangle of one), checked
// before the device is asked, with the same copy applied to the CPU copies when both textures keep
// one, so that a readable texture read back later agrees with the device. Main thread.
class Texture;

// The device side of the copies; the device layer installs it. Without one only the CPU copies and
// the checks happen.
struct TextureCopyDevice
{
    void (*copyWhole)(Texture& src, Texture& dst) = nullptr;
    void (*copyElement)(Texture& src, int srcElement, int srcMip, Texture& dst, int dstElement, int dstMip) = nullptr;
    void (*copyRegion)(Texture& src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                       Texture& dst, int dstElement, int dstMip, int dstX, int dstY) = nullptr;
};
void SetTextureCopyDevice(const TextureCopyDevice& device);

// True when the device copy was issued; false, with the reason logged, when the request was refused.
bool CopyTexture(Texture* src, Texture* dst);
bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                 Texture* dst, int dstElement, int dstMip, int dstX, int dstY);
