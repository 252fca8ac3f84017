/*
 * Copies pixels between two textures, as a whole, one level of one element, or a rectangle of a
 * level, both in their CPU data and on the graphics device. Arguments are checked first, then the
 * CPU pixels are copied if both textures have them, and last the device is told to make the same
 * copy. The helpers reduce the texture classes to a plain start address and size, and a null start
 * means that the CPU step is skipped. A false result means that a check failed and neither copy
 * was made.
 */
#include "Runtime/Textures/TextureCopy.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The arguments go through to snprintf unchecked, so their types must match the format. That is
// why callers cast 64-bit sizes to int for %i. Text beyond 319 characters is cut.
template<class... Args>
void LogCopyError(int instanceID, const char* format, Args... args)
{
    char message[320];
    snprintf(message, sizeof(message), format, args...);
    DebugStringToFile(message, 0, "", __LINE__, kLogModeError, instanceID);
}

// Same as LogCopyError but at warning level, for cases where the call carries on.
template<class... Args>
void LogCopyWarning(int instanceID, const char* format, Args... args)
{
    char message[320];
    snprintf(message, sizeof(message), format, args...);
    DebugStringToFile(message, 0, "", __LINE__, kLogModeWarning, instanceID);
}

// One level of one element of a texture's CPU pixels: where it starts, its format, its size in
// pixels and bytes. Null start when the texture keeps no CPU copy of it.
struct LevelView
{
    uint8_t* start = nullptr;
    TextureFormat format = kTexFormatNone;
    int width = 0, height = 0;
    int64_t size = 0;
};

// All of a texture's CPU pixels, for the whole copy; the class tells which copies may pair up.
struct WholeView
{
    uint8_t* start = nullptr;
    size_t size = 0;
    int kind = 0; // 1: 2D family (cubemaps too), 2: 2D array, 3: volume
};

// Declared ahead because PlanarLevel and LevelOf use it before its definition.
int MipSide(int side, int mip);

// A level laid out by the 2D rules inside an element of imageSize bytes.
LevelView PlanarLevel(uint8_t* data, int imageCount, size_t imageSize, TextureFormat format, int width, int height,
                      int element, int mip)
{
    LevelView view;
    // Only the upper bound is tested; negative elements and mips were refused earlier by
    // CheckCopyTextureMipArguments.
    if (data == nullptr || element >= imageCount)
        return view;
    // Skips whole elements, then the levels before this one. With 4 x 4 RGBA32 elements of three
    // levels, an element takes 64 + 16 + 4 = 84 bytes, so element 2, mip 1 starts at 168 + 64 =
    // 232.
    view.start = data + imageSize * size_t(element) + size_t(CalculateMipMapOffset(width, height, format, mip));
    view.format = format;
    view.width = MipSide(width, mip);
    view.height = MipSide(height, mip);
    view.size = CalculateImageMipLevelSize(width, height, format, unsigned(mip));
    return view;
}

// Finds the CPU pixels of one level for whichever class the texture is. A texture of none of the
// three classes, or one without pixels, gives an empty view, and the copy is then left to the
// device.
LevelView LevelOf(Texture& texture, int element, int mip)
{
    if (Texture2D* planar = dynamic_cast<Texture2D*>(&texture))
    {
        if (!planar->HasPixelData())
            return LevelView();
        // Done before the address is taken, because the result may be written through. The
        // function does not know whether it serves the source or the destination, so both are
        // unshared.
        planar->UnshareTextureData();
        return PlanarLevel(planar->GetRawImageData(), planar->GetImageCount(), planar->GetImageDataSize(),
                           planar->GetTextureFormat(), planar->GetDataWidth(), planar->GetDataHeight(), element, mip);
    }
    if (Texture2DArray* array = dynamic_cast<Texture2DArray*>(&texture))
        return PlanarLevel(array->GetRawData(), array->GetTextureLayerCount(), array->GetImageSize(),
                           array->GetFormat(), array->GetDataWidth(), array->GetDataHeight(), element, mip);
    Texture3D* volume = dynamic_cast<Texture3D*>(&texture);
    if (volume == nullptr || volume->GetRawData() == nullptr)
        return LevelView();
    // A volume's level holds its depth slices one after another; the element is the slice of that
    // level, which has fewer slices than level 0.
    if (element >= MipSide(volume->GetDepth(), mip))
        return LevelView();
    LevelView view;
    view.format = volume->GetFormat();
    view.width = MipSide(volume->GetDataWidth(), mip);
    view.height = MipSide(volume->GetDataHeight(), mip);
    // The size of one slice, not of the whole level, so it compares directly with a level of a 2D
    // texture.
    view.size = int64_t(view.width) * view.height * GetBytesFromTextureFormat(view.format);
    // The size of the first mip levels is the offset of this one, and the slices follow from
    // there. In a 4 x 4 x 4 RGBA32 volume, level 0 takes 256 bytes and a slice of mip 1 takes 16,
    // so slice 1 of mip 1 starts at 272.
    view.start = volume->GetRawData() +
                 size_t(CalculateVolumeDataSize(volume->GetDataWidth(), volume->GetDataHeight(), volume->GetDepth(),
                                                view.format, mip)) +
                 size_t(view.size) * size_t(element);
    return view;
}

// Gives the complete CPU data of a texture with a number for its class, so that CopyTexture pairs
// only data laid out by the same rules. Kind 0 stands for any other class and is never copied on
// the CPU.
WholeView WholeOf(Texture& texture)
{
    WholeView view;
    if (Texture2D* planar = dynamic_cast<Texture2D*>(&texture))
    {
        // The kind is set even without pixel data; the null start is what stops the CPU copy in
        // that case.
        view.kind = 1;
        if (planar->HasPixelData())
        {
            planar->UnshareTextureData();
            view.start = planar->GetRawImageData();
            // Every image: a cubemap's six faces are all on the device after the copy.
            view.size = planar->GetImageDataSize() * size_t(planar->GetImageCount());
        }
    }
    else if (Texture2DArray* array = dynamic_cast<Texture2DArray*>(&texture))
    {
        view.kind = 2;
        view.start = array->GetRawData();
        view.size = array->GetDataSize();
    }
    else if (Texture3D* volume = dynamic_cast<Texture3D*>(&texture))
    {
        view.kind = 3;
        view.start = volume->GetRawData();
        view.size = volume->GetDataSize();
    }
    return view;
}

// The short side of a long texture stays at 1 instead of shifting down to 0: 8 x 2 at mip 2 is 2 x
// 1.
int MipSide(int side, int mip)
{
    return std::max(1, side >> mip);
}

// Checks shared by the level and the region overload. Null comes first because everything after it
// uses both pointers. Passing means that mips and elements are in range, which the shifts and
// offsets in LevelOf rely on.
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
    // Refuses only a copy of a level onto itself. Element 0 to element 1 of the same texture, or
    // mip 0 of one to mip 1 of another, still passes.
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

// Copies everything: all elements and mips. The dimension, the GPU size, the layer count and the
// mip count must agree. True means that the checks passed; it does not tell whether the CPU copy,
// the device copy or both took place.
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
    // Compares the device IDs, not the pointers, so two objects that share one device texture are
    // refused too.
    if (src->GetTextureID().m_ID == dst->GetTextureID().m_ID)
    {
        LogCopyError(id,
                     "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    const WholeView from = WholeOf(*src), to = WholeOf(*dst);
    // Both textures need CPU pixels of the same kind. If only one has them, its CPU data is left
    // alone and the device copy still runs.
    if (from.kind != 0 && from.kind == to.kind && from.start != nullptr && to.start != nullptr)
    {
        // Equal sizes keep the memcpy inside both buffers. The formats themselves are not
        // compared: RGBA32 and ARGB32 data of the same dimensions have the same size, and the
        // bytes are then copied without conversion. A mismatch also prevents the device copy.
        if (from.size != to.size)
        {
            LogCopyError(id,
                         "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                         "incompatible? (srcsize=%i dstsize=%i)",
                         int(from.size), int(to.size));
            return false;
        }
        memcpy(to.start, from.start, from.size);
    }
    // The device makes its own copy, so the new CPU pixels do not have to be uploaded. Without a
    // device only the CPU step counts.
    if (IsGfxDevice())
        GetGfxDevice().CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

// Copies one whole level of one element. The two mips may differ as long as the resulting sizes
// match: mip 1 of a 128 x 128 texture fits mip 0 of a 64 x 64 one.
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
    const LevelView from = LevelOf(*src, srcElement, srcMip), to = LevelOf(*dst, dstElement, dstMip);
    if (from.start != nullptr && to.start != nullptr)
    {
        // The GPU sizes matched above, so a difference here comes from the formats or from CPU
        // data of another size than the GPU's. The call ends before the device copy.
        if (from.size != to.size)
        {
            LogCopyError(src->GetInstanceID(),
                         "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                         "incompatible? (srcsize=%i dstsize=%i)",
                         int(from.size), int(to.size));
            return false;
        }
        memcpy(to.start, from.start, size_t(from.size));
    }
    if (IsGfxDevice())
        GetGfxDevice().CopyTexture(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), dst->GetTextureID(),
                                   dstElement, dstMip, dst->GetMipmapCount());
    return true;
}

// Copies a rectangle between two levels. There is no scaling, so the source's width and height
// also apply at the destination, and the levels themselves may differ in size.
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                 Texture* dst, int dstElement, int dstMip, int dstX, int dstY)
{
    if (!CheckCopyTextureMipArguments(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    const int id = src->GetInstanceID();
    // Zero width or height is allowed: it skips the CPU blit further down but still reaches the
    // device call.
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
    // The rectangle is held against the size of the chosen mip, not of level 0. In mip 1 of a
    // texture 256 wide the limit is 128, so srcX = 100 with srcWidth = 30 ends at 130 and is
    // refused.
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
    const LevelView from = LevelOf(*src, srcElement, srcMip), to = LevelOf(*dst, dstElement, dstMip);
    if (from.start != nullptr && to.start != nullptr)
    {
        // A compressed format on either side gives up only the CPU part, with a warning, as blocks
        // cannot be cut at arbitrary pixels. The device copy below still runs, so the CPU data
        // keeps its old content. With both sides compressed only the source is reported.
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
            // Wraps the two levels as images over their existing memory, with the row length that
            // follows from width and format. No pixels are copied until the blit.
            ImageReference source(from.width, from.height, GetRowBytesFromWidthAndFormat(from.width, from.format),
                                  from.format, from.start);
            ImageReference target(to.width, to.height, GetRowBytesFromWidthAndFormat(to.width, to.format), to.format,
                                  to.start);
            // The clipped image points into the destination level, so the blit writes there
            // directly. It works with the formats of both images, whereas the other overloads copy
            // plain bytes and need equal sizes.
            ImageReference part = target.ClipImage(dstX, dstY, srcWidth, srcHeight);
            part.BlitImage(source.ClipImage(srcX, srcY, srcWidth, srcHeight), ImageReference::kBlitModeCopy);
        }
    }
    if (IsGfxDevice())
        GetGfxDevice().CopyTexture(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), srcX, srcY, srcWidth,
                                   srcHeight, dst->GetTextureID(), dstElement, dstMip, dst->GetMipmapCount(), dstX,
                                   dstY);
    return true;
}
