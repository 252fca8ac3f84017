#pragma once
// Device copies between textures (whole, one element and mip level, or a rectangle of one), checked
// before the device is asked, with the same copy applied to the CPU copies when both textures keep
// one, so that a readable texture read back later agrees with the device. The CPU copies of 2D
// textures, cubemaps, 2D arrays and volumes are kept in step; render textures and the rest have
// none. Main thread.
class Texture;

// True when the device copy was issued; false, with the reason logged, when the request was refused.
bool CopyTexture(Texture* src, Texture* dst);
bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                 Texture* dst, int dstElement, int dstMip, int dstX, int dstY);
