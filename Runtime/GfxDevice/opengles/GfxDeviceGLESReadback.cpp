// The GL device's reads of the current colour target into CPU memory.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Bytes per pixel of the image formats a read can fill; 0 for the others.
int ReadableBytesPerPixel(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
        return 4;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 16;
    case kTexFormatRGB565:
        return 2;
    case kTexFormatRGBAHalf:
        return 8;
    default:
        return 0;
    }
}

// A read that left GL in error or came from an incomplete framebuffer holds no pixels.
bool ReadSucceeded()
{
    bool ok = gGL.glGetError() == GL_NO_ERROR;
    while (gGL.glGetError() != GL_NO_ERROR)
    {
    }
    return ok;
}

bool ReadFramebufferComplete()
{
    return gGL.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
} // namespace

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0 || !gGL.IsLoaded())
        return false;
    gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
    if (!ReadFramebufferComplete())
        return false;
    ReadSucceeded(); // errors of earlier calls are not this read's
    gGL.ReadPixels(left, bottom, width, height, rgba32);
    return ReadSucceeded();
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                  int destY)
{
    const TextureFormat format = image.GetFormat();
    const int bytesPerPixel = ReadableBytesPerPixel(format);
    if (bytesPerPixel == 0 || image.GetImageData() == nullptr || !gGL.IsLoaded())
        return false;
    // The region is clipped to the image: nothing is written outside it.
    int x0 = std::max(destX, 0), y0 = std::max(destY, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(destX) + width, image.GetWidth());
    const int64_t y1 = std::min<int64_t>(int64_t(destY) + height, image.GetHeight());
    if (x0 != destX || y0 != destY || x1 != int64_t(destX) + width || y1 != int64_t(destY) + height)
        WarningString(Format("Readback of %dx%d at (%d, %d) does not fit the %dx%d image: clipped", width, height,
                             destX, destY, image.GetWidth(), image.GetHeight())
                          .c_str());
    if (x1 <= x0 || y1 <= y0)
        return true;
    left += x0 - destX;
    bottom += y0 - destY;
    width = int(x1 - x0);
    height = int(y1 - y0);

    gGL.BindFramebuffer(kGLFramebufferRead, m_ActiveFramebuffer);
    uint8_t* target = image.GetRowPtr(y0) + ptrdiff_t(x0) * bytesPerPixel;
    ReadSucceeded();
    if (format == kTexFormatRGBAFloat || (format == kTexFormatRGBA32 && width == image.GetWidth()))
    {
        // Straight into the image; its rows are the image's, however narrow the read.
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, image.GetRowBytes() / bytesPerPixel);
        gGL.glReadPixels(left, bottom, width, height, GL_RGBA,
                         format == kTexFormatRGBAFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, target);
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return ReadSucceeded();
    }
    const bool floats = format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf;
    const TextureFormat readFormat = floats ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const int readRow = GetImageRowBytes(width, readFormat);
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(size_t(readRow) * size_t(height));
    gGL.glReadPixels(left, bottom, width, height, GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE, scratch.data());
    if (!ReadSucceeded())
        return false;
    const ImageReference read(width, height, readRow, readFormat, scratch.data());
    ImageReference region(width, height, image.GetRowBytes(), format, target);
    region.BlitImage(read, ImageReference::kBlitModeCopy);
    return true;
}
