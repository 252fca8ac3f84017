/*
 * Copies rendered pixels back to the CPU for screenshots and image reads, and copies the active
 * colour target into a render texture. ReadColorSurface does the reading: it records a copy into a
 * staging buffer, commits, waits for the GPU and turns the rows bottom up. A grab between equal
 * pixel formats stays on the GPU, while one between different formats goes through that read and a
 * CPU conversion. Work that touches the command buffer is bracketed by SuspendActiveSetup and
 * ResumeSetup.
 */
#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalInternal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Textures/Image.h"

// Returns false, with out untouched, for a dummy or unsupported surface, a rectangle outside the
// mip, or a failed staging buffer. The format argument may already have been written by then, so
// it means something only on success. On success out holds tightly packed four-byte pixels.
bool GfxDeviceMetal::ReadColorSurface(const metal::RenderSurfaceMetal* surface, int level, int slice, int left,
                                      int bottom, int width, int height, dynamic_array<uint8_t>& out,
                                      TextureFormat& format)
{
    if (surface == nullptr || IsDummySurface(surface) || width <= 0 || height <= 0)
        return false;
    // A multisampled target is read from its resolve target, which the finished pass filled.
    const metal::TextureHandle texture = surface->resolveTexture != nullptr ? surface->resolveTexture
                                         : surface->samples > 1             ? nullptr
                                                                            : surface->texture;
    switch (surface->pixelFormat)
    {
    case 70: // RGBA8Unorm
    case 71: // RGBA8Unorm_sRGB
        format = kTexFormatRGBA32;
        break;
    case 80: // BGRA8Unorm
    case 81: // BGRA8Unorm_sRGB
        format = kTexFormatBGRA32;
        break;
    default:
        return false;
    }
    // Bounds are those of the mip being read: a 1920x1080 surface at level 2 is 480x270. A
    // negative level counts as 0, and the small end of the chain stays at least one pixel wide and
    // high.
    const int mip = std::max(level, 0);
    const int surfaceWidth = std::max(surface->width >> mip, 1);
    const int surfaceHeight = std::max(surface->height >> mip, 1);
    // The sums are made in 64 bits so that a large left or bottom cannot wrap round and pass the
    // test. A null texture here also covers a multisampled surface without a resolve target.
    if (texture == nullptr || left < 0 || bottom < 0 || int64_t(left) + width > surfaceWidth ||
        int64_t(bottom) + height > surfaceHeight)
        return false;
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(width, format));
    const size_t imageBytes = rowBytes * size_t(height);
    metal::BufferHandle staging = m_Api.NewBuffer(nullptr, imageBytes);
    if (staging == nullptr)
        return false;

    // The render pass has to be closed before the copy and the commit: Metal allows one open
    // encoder per command buffer, and CommitCommandBuffer ends a compute encoder but not a render
    // encoder.
    const SuspendedSetup suspended = SuspendActiveSetup();
    metal::Region region;
    region.x = left;
    // The caller measures from the bottom, Metal from the top. With a height of 1080, bottom 100
    // and height 200, the copy starts at row 780.
    region.y = surfaceHeight - bottom - height;
    region.width = width;
    region.height = height;
    m_Api.CopyTextureToBuffer(m_Context.GetCommandBuffer(), texture, std::max(slice, 0), mip, region, staging, 0,
                              rowBytes, imageBytes);
    m_ConstantBuffers.Sync();
    // Waiting is what makes the staging contents readable below. The commit also leaves the
    // context without a command buffer, so a new one must exist before the setup is resumed, or no
    // encoder could be opened.
    m_Context.CommitCommandBuffer(true);
    m_Context.CreateCommandBuffer();
    ResumeSetup(suspended);

    // Metal's rows run top down, the engine's bottom up.
    const uint8_t* contents = m_Api.GetContents(staging);
    if (contents != nullptr)
    {
        out.resize_uninitialized(imageBytes);
        // With three rows, Metal's row 0 lands at offset 2 * rowBytes and row 2 at offset 0.
        for (int row = 0; row < height; ++row)
            memcpy(out.data() + size_t(height - 1 - row) * rowBytes, contents + size_t(row) * rowBytes, rowBytes);
    }
    m_Api.ReleaseBuffer(staging);
    return contents != nullptr;
}

// The caller's rgba32 must have room for width * height * 4 bytes, and is filled bottom row first.
// It is not written when the read fails.
bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = kTexFormatNone;
    if (rgba32 == nullptr)
        return false;
    m_Shell.PrepareScreenshot();
    if (!ReadColorSurface(&metal::g_BackBufferColorSurface, 0, 0, left, bottom, width, height, pixels, format))
        return false;
    // A pitch of width * 4 fits both images, since ReadColorSurface reports RGBA32 or BGRA32 on
    // success. The blit swaps the channels when the back buffer is BGRA.
    ImageReference target(width, height, width * 4, kTexFormatRGBA32, rgba32);
    target.BlitImage(0, 0, ImageReference(width, height, width * 4, format, pixels.data()));
    return true;
}

// Reads the first colour target of the current setup, at the mip and slice that setup renders to.
// The image is left alone when it has no data or the read fails.
bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = kTexFormatNone;
    const GfxRenderTargetSetup& active = metal::g_TavloFBO;
    // Negative values count as 0, so a face of 3 with no depth slice reads slice 3, and a face of
    // -1 with depth slice 5 reads slice 5.
    const int slice = std::max(active.cubemapFace, 0) + std::max(active.depthSlice, 0);
    if (image.GetImageData() == nullptr || !ReadColorSurface(metal::AsMetal(active.color[0]), active.mipLevel, slice,
                                                             left, bottom, width, height, pixels, format))
        return false;
    // Clipped to the image, converted to its format.
    image.BlitImage(destX, destY, ImageReference(width, height, width * 4, format, pixels.data()));
    return true;
}

namespace
{
// Metal pixel formats already reported by GrabIntoRenderTexture. The set is shared by all devices
// and is not emptied here.
std::set<uint64_t> s_RefusedGrabFormats;

// The engine format a grab between different formats converts the frame's pixels to: the
// destination's own, among the 8-bit, half and float colour formats; none for any other.
TextureFormat GrabConversionFormat(uint64_t pixelFormat)
{
    switch (pixelFormat)
    {
    case 70: // RGBA8Unorm
    case 71: // RGBA8Unorm_sRGB
        return kTexFormatRGBA32;
    case 80: // BGRA8Unorm
    case 81: // BGRA8Unorm_sRGB
        return kTexFormatBGRA32;
    case 25: // R16Float
        return kTexFormatRHalf;
    case 65: // RG16Float
        return kTexFormatRGHalf;
    case 115: // RGBA16Float
        return kTexFormatRGBAHalf;
    case 55: // R32Float
        return kTexFormatRFloat;
    case 105: // RG32Float
        return kTexFormatRGFloat;
    case 125: // RGBA32Float
        return kTexFormatRGBAFloat;
    default:
        return kTexFormatNone;
    }
}
} // namespace

// Does nothing unless a target setup is active and both surfaces have a usable texture. Level 0
// and slice 0 are used on both sides. A destination with more than one sample is refused.
void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                           int height)
{
    metal::RenderSurfaceMetal* destination = metal::AsMetal(color);
    const metal::RenderSurfaceMetal* source = metal::AsMetal(metal::g_TavloFBO.color[0]);
    if (!metal::g_TavloFBOActivated || destination == nullptr || destination->texture == nullptr || source == nullptr ||
        IsDummySurface(destination))
        return;
    const metal::TextureHandle sourceTexture = source->resolveTexture != nullptr ? source->resolveTexture
                                               : source->samples > 1             ? nullptr
                                                                                 : source->texture;
    // Clipped to the source and to the destination, which Metal's copies must stay inside.
    const int left = std::max(x, 0), bottom = std::max(y, 0);
    // The right edge is the smallest of the request, the source and what the destination can hold.
    // For x = -10, width = 100, a 1920-wide source and a 64-wide destination, left is 0 and the
    // edge is min(90, 1920, 64), giving a width of 64. A rectangle wholly outside ends up zero or
    // negative and is dropped below.
    width = int(std::min<int64_t>({int64_t(x) + width, source->width, int64_t(left) + destination->width}) - left);
    height =
        int(std::min<int64_t>({int64_t(y) + height, source->height, int64_t(bottom) + destination->height}) - bottom);
    if (sourceTexture == nullptr || width <= 0 || height <= 0 || destination->samples > 1)
        return;
    if (source->pixelFormat == destination->pixelFormat)
    {
        // Equal formats need no conversion and no wait: the copy is recorded in the current
        // command buffer, in order with the drawing before it.
        const SuspendedSetup suspended = SuspendActiveSetup();
        metal::Region region;
        region.x = left;
        region.y = source->height - bottom - height;
        region.width = width;
        region.height = height;
        m_Api.CopyTexture(m_Context.GetCommandBuffer(), sourceTexture, 0, 0, region, destination->texture, 0, 0);
        ResumeSetup(suspended);
        return;
    }
    const TextureFormat destinationFormat = GrabConversionFormat(destination->pixelFormat);
    if (destinationFormat == kTexFormatNone)
    {
        // A grab pass runs every frame: its refusal is told once per format.
        if (s_RefusedGrabFormats.insert(destination->pixelFormat).second)
            ErrorString(Format("Cannot grab into a render texture of Metal pixel format %llu: the frame's pixels "
                               "cannot be converted to it.",
                               static_cast<unsigned long long>(destination->pixelFormat))
                            .c_str());
        return;
    }
    // From here the grab stalls until the GPU has finished. The source must be one of the 8-bit
    // formats ReadColorSurface accepts, whatever the destination is; otherwise the destination
    // keeps its old contents.
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    TextureFormat format = kTexFormatNone;
    if (destinationFormat == kTexFormatNone ||
        !ReadColorSurface(source, 0, 0, left, bottom, width, height, pixels, format))
        return;
    // Converted, and turned back to Metal's top-down rows.
    Image converted(width, height, destinationFormat);
    converted.BlitImage(0, 0, ImageReference(width, height, width * 4, format, pixels.data()));
    converted.FlipImageY();
    metal::Region region;
    region.width = width;
    region.height = height;
    // This write comes from the CPU, which needs a texture that is not in private storage.
    // InitRenderSurfaceMetal gives single-sample colour textures managed storage, which allows it.
    m_Api.ReplaceRegion(destination->texture, region, 0, 0, converted.GetImageData(), size_t(converted.GetRowBytes()),
                        size_t(converted.GetRowBytes()) * size_t(height));
}
