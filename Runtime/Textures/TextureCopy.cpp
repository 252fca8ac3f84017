#include "Runtime/Textures/TextureCopy.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
TextureCopyDevice s_Device;

template<class... Args>
void LogCopyError(int instanceID, const char* format, Args... args)
{
    char message[320];
    snprintf(message, sizeof(message), format, args...);
    DebugStringToFile(message, 0, "", __LINE__, kLogModeError, instanceID);
}

template<class... Args>
void LogCopyWarning(int instanceID, const char* format, Args... args)
{
    char message[320];
    snprintf(message, sizeof(message), format, args...);
    DebugStringToFile(message, 0, "", __LINE__, kLogModeWarning, instanceID);
}

// The CPU pixels of one texture: only 2D textures keep them in this build.
struct CpuView
{
    uint8_t* start = nullptr;
    TextureFormat format = kTexFormatNone;
    int width = 0, height = 0;
    size_t imageSize = 0;
    int imageCount = 0;
};

CpuView ViewOf(Texture& texture)
{
    CpuView view;
    Texture2D* texture2D = dynamic_cast<Texture2D*>(&texture);
    if (texture2D == nullptr || !texture2D->HasPixelData())
        return view;
    texture2D->UnshareTextureData();
    view.start = texture2D->GetRawImageData();
    view.format = texture2D->GetTextureFormat();
    view.width = texture2D->GetDataWidth();
    view.height = texture2D->GetDataHeight();
    view.imageSize = texture2D->GetImageDataSize();
    view.imageCount = texture2D->GetImageCount();
    return view;
}

uint8_t* ElementStart(const CpuView& view, int element)
{
    return element < view.imageCount ? view.start + view.imageSize * size_t(element) : nullptr;
}

int MipSide(int side, int mip)
{
    return std::max(1, side >> mip);
}

bool CheckCopyTextureMipArguments(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (src == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (dst == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    const int srcID = src->GetInstanceID(), dstID = dst->GetInstanceID();
    if (srcMip < 0 || srcMip >= src->GetMipmapCount())
    {
        LogCopyError(srcID, "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", srcMip,
                     src->GetMipmapCount());
        return false;
    }
    if (dstMip < 0 || dstMip >= dst->GetMipmapCount())
    {
        LogCopyError(dstID, "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                     dstMip, dst->GetMipmapCount());
        return false;
    }
    if (srcElement < 0 || srcElement >= src->GetTextureLayerCount())
    {
        LogCopyError(srcID,
                     "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                     srcElement, src->GetTextureLayerCount());
        return false;
    }
    if (dstElement < 0 || dstElement >= dst->GetTextureLayerCount())
    {
        LogCopyError(
            dstID,
            "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
            dstElement, dst->GetTextureLayerCount());
        return false;
    }
    if (srcMip == dstMip && srcElement == dstElement && src->GetTextureID().m_ID == dst->GetTextureID().m_ID)
    {
        LogCopyError(srcID,
                     "Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                     "srcMip %i, dstElement %i, dstMip %i).",
                     srcElement, srcMip, dstElement, dstMip);
        return false;
    }
    return true;
}
} // namespace

void SetTextureCopyDevice(const TextureCopyDevice& device)
{
    s_Device = device;
}

bool CopyTexture(Texture* src, Texture* dst)
{
    if (src == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (dst == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    const int id = src->GetInstanceID();
    if (src->GetDimension() != dst->GetDimension())
    {
        LogCopyError(id, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                     src->GetDimension(), dst->GetDimension());
        return false;
    }
    if (src->GetGPUWidth() != dst->GetGPUWidth() || src->GetGPUHeight() != dst->GetGPUHeight() ||
        src->GetTextureLayerCount() != dst->GetTextureLayerCount())
    {
        LogCopyError(id, "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                     src->GetGPUWidth(), src->GetGPUHeight(), src->GetTextureLayerCount(), dst->GetGPUWidth(),
                     dst->GetGPUHeight(), dst->GetTextureLayerCount());
        return false;
    }
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        LogCopyError(id, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                     src->GetMipmapCount(), dst->GetMipmapCount());
        return false;
    }
    if (src->GetTextureID().m_ID == dst->GetTextureID().m_ID)
    {
        LogCopyError(id,
                     "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    const CpuView from = ViewOf(*src), to = ViewOf(*dst);
    if (from.start != nullptr && to.start != nullptr)
    {
        // Every image: a cubemap's six faces are all on the device after the copy.
        const size_t fromSize = from.imageSize * size_t(from.imageCount), toSize = to.imageSize * size_t(to.imageCount);
        if (fromSize != toSize)
        {
            LogCopyError(id,
                         "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                         "incompatible? (srcsize=%i dstsize=%i)",
                         int(fromSize), int(toSize));
            return false;
        }
        memcpy(to.start, from.start, fromSize);
    }
    if (s_Device.copyWhole != nullptr)
        s_Device.copyWhole(*src, *dst);
    return true;
}

bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!CheckCopyTextureMipArguments(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    const int sw = MipSide(src->GetGPUWidth(), srcMip), sh = MipSide(src->GetGPUHeight(), srcMip);
    const int dw = MipSide(dst->GetGPUWidth(), dstMip), dh = MipSide(dst->GetGPUHeight(), dstMip);
    if (sw != dw || sh != dh)
    {
        LogCopyError(src->GetInstanceID(), "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)",
                     sw, sh, dw, dh);
        return false;
    }
    const CpuView from = ViewOf(*src), to = ViewOf(*dst);
    uint8_t* fromStart = ElementStart(from, srcElement);
    uint8_t* toStart = ElementStart(to, dstElement);
    if (fromStart != nullptr && toStart != nullptr)
    {
        const int64_t fromSize = CalculateImageMipLevelSize(from.width, from.height, from.format, unsigned(srcMip));
        const int64_t toSize = CalculateImageMipLevelSize(to.width, to.height, to.format, unsigned(dstMip));
        if (fromSize != toSize)
        {
            LogCopyError(src->GetInstanceID(),
                         "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                         "incompatible? (srcsize=%i dstsize=%i)",
                         int(fromSize), int(toSize));
            return false;
        }
        memcpy(toStart + CalculateMipMapOffset(to.width, to.height, to.format, dstMip),
               fromStart + CalculateMipMapOffset(from.width, from.height, from.format, srcMip), size_t(fromSize));
    }
    if (s_Device.copyElement != nullptr)
        s_Device.copyElement(*src, srcElement, srcMip, *dst, dstElement, dstMip);
    return true;
}

bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                 Texture* dst, int dstElement, int dstMip, int dstX, int dstY)
{
    if (!CheckCopyTextureMipArguments(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    const int id = src->GetInstanceID();
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
    {
        LogCopyError(id,
                     "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth "
                     "%i, srcHeight %i, dstX %i, dstY %i)",
                     srcX, srcY, srcWidth, srcHeight, dstX, dstY);
        return false;
    }
    // In 64 bits: sums of script ints near the limit must not wrap back into range.
    const int64_t sw = MipSide(src->GetGPUWidth(), srcMip), sh = MipSide(src->GetGPUHeight(), srcMip);
    if (int64_t(srcX) + srcWidth > sw || int64_t(srcY) + srcHeight > sh || srcX > sw || srcY > sh)
    {
        LogCopyError(id,
                     "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                     "srcWidth %i, srcHeight %i, srcMip %i)",
                     srcX, srcY, srcWidth, srcHeight, srcMip);
        return false;
    }
    const int64_t dw = MipSide(dst->GetGPUWidth(), dstMip), dh = MipSide(dst->GetGPUHeight(), dstMip);
    if (int64_t(dstX) + srcWidth > dw || int64_t(dstY) + srcHeight > dh || dstX > dw || dstY > dh)
    {
        LogCopyError(dst->GetInstanceID(),
                     "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
                     "srcWidth %i, srcHeight %i, dstMip %i)",
                     dstX, dstY, srcWidth, srcHeight, dstMip);
        return false;
    }
    const CpuView from = ViewOf(*src), to = ViewOf(*dst);
    uint8_t* fromStart = ElementStart(from, srcElement);
    uint8_t* toStart = ElementStart(to, dstElement);
    if (fromStart != nullptr && toStart != nullptr)
    {
        if (IsCompressedTextureFormat(from.format))
            LogCopyWarning(id,
                           "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                           "formats (source texture format %i)",
                           int(from.format));
        else if (IsCompressedTextureFormat(to.format))
            LogCopyWarning(dst->GetInstanceID(),
                           "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                           "formats (destination texture format %i)",
                           int(to.format));
        else if (srcWidth > 0 && srcHeight > 0)
        {
            const int fw = MipSide(from.width, srcMip), fh = MipSide(from.height, srcMip);
            const int tw = MipSide(to.width, dstMip), th = MipSide(to.height, dstMip);
            ImageReference source(fw, fh, GetRowBytesFromWidthAndFormat(fw, from.format), from.format,
                                  fromStart + CalculateMipMapOffset(from.width, from.height, from.format, srcMip));
            ImageReference target(tw, th, GetRowBytesFromWidthAndFormat(tw, to.format), to.format,
                                  toStart + CalculateMipMapOffset(to.width, to.height, to.format, dstMip));
            ImageReference part = target.ClipImage(dstX, dstY, srcWidth, srcHeight);
            part.BlitImage(source.ClipImage(srcX, srcY, srcWidth, srcHeight), ImageReference::kBlitModeCopy);
        }
    }
    if (s_Device.copyRegion != nullptr)
        s_Device.copyRegion(*src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, *dst, dstElement, dstMip, dstX,
                            dstY);
    return true;
}
