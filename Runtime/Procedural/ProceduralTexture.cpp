/*
 * Holds the image of one output of a procedural material and keeps it on the graphics device. The
 * pixels come from a generation (UploadSubstanceTexture), from those stored with the asset
 * (UploadBakedTexture) or, until either is there, from a one-texel placeholder
 * (UploadWaitingTexture); m_GenerationState records which. Generated and stored images pass
 * through SetGeneratedImage, which keeps level 0 as RGBA in m_Pixels, rows bottom first.
 * m_OnDevice tells whether m_TexID names a live device texture, so each upload deletes the old one
 * first. Reads by callers are served from m_BakedData, not from the device.
 */
#include "Runtime/Procedural/ProceduralTexture.h"

#include <algorithm>

#include "Kits/Substance/Substance.h"
#include "Kits/Substance/SubstanceRender.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/TavloPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureUsageMode.h"

TAVLO_IMPLEMENT_CLASS(ProceduralTexture, "ProceduralTexture", "", 186, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    // Some stored names differ from their members: m_AlphaSource is stored as "Format" and
    // m_UsageMode as "m_LightmapFormat". Renaming a member must leave its string alone, or
    // existing data no longer finds it.
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_SubstanceMaterial");
    transfer.Transfer(m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSourceType, "AlphaSource");
    transfer.Transfer(m_AlphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_AlphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Mipmaps, "m_Mipmaps");
    transfer.Transfer(m_AlphaSource, "Format");
    // m_AlphaSource selects the texture format in GetExpectedTextureFormat, so a stored value
    // outside 0 to 3 is replaced by 0 while reading.
    if (transfer.IsReading() && (m_AlphaSource < 0 || m_AlphaSource > 3))
        m_AlphaSource = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_TextureParameters, "m_TextureParameters");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

int ProceduralTexture::GetExpectedTextureFormat() const
{
    return GetSubstanceTextureFormat(m_AlphaSource);
}

// A normal map whose expected format is DXT1 gets DXT5 instead. The test looks at the usage mode
// recorded before, by OnSyncMaterial or an earlier call; the current mode is recorded only
// afterwards, so swapping the two steps would change which mode decides.
void ProceduralTexture::FixNormalUsageAndFormatAtRuntime()
{
    m_TextureFormat = GetExpectedTextureFormat();
    if (m_TextureFormat == kTexFormatDXT1 &&
        (m_PreviousUsageMode == kTexUsageNormalmapDXT5nm || m_PreviousUsageMode == kTexUsageNormalmapPlain))
        m_TextureFormat = kTexFormatDXT5;
    m_PreviousUsageMode = GetUsageMode();
}

void ProceduralTexture::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    FixNormalUsageAndFormatAtRuntime();
}

// Fills the whole width by height destination, rows in the order of m_Pixels (bottom first).
// Positions outside the image give transparent black: with x = -1 the first column is cleared and
// the second holds image column 0.
void ProceduralTexture::ReadGeneratedPixels(int x, int y, int width, int height, ColorRGBA32* destination) const
{
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const int sx = x + column, sy = y + row;
            const bool inside = sx >= 0 && sy >= 0 && sx < m_Width && sy < m_Height;
            destination[size_t(row) * size_t(width) + size_t(column)] =
                inside ? m_Pixels[size_t(sy) * size_t(m_Width) + size_t(sx)] : ColorRGBA32(0, 0, 0, 0);
        }
}

// Replaces the CPU image. A size that is not positive empties it and leaves m_Generated false,
// though the state still becomes kGenerated. If pixels is shorter than the size asks for, the rest
// stays transparent black; extra pixels are ignored.
void ProceduralTexture::SetGeneratedImage(int width, int height, const std::vector<ColorRGBA32>& pixels, int format)
{
    const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    m_Width = count != 0 ? width : 0;
    m_Height = count != 0 ? height : 0;
    m_Pixels.assign(count, ColorRGBA32(0, 0, 0, 0));
    for (size_t i = 0; i < count && i < pixels.size(); ++i)
        m_Pixels[i] = pixels[i];
    m_RuntimeFormat = format;
    m_GenerationState = kGenerated;
    m_Generated = count != 0;
}

void ProceduralTexture::SetAlphaSource(int outputType, uint32_t outputUID, bool grayscale, bool inverted)
{
    m_AlphaSourceType = outputType;
    // The output's UID sits in the upper 32 bits and the lower half is kept: UID 5 over a lower
    // half of 7 gives 0x0000000500000007.
    m_AlphaSourceUID = (uint64_t(outputUID) << 32) | (m_AlphaSourceUID & 0xffffffffull);
    m_AlphaSourceIsGrayscale = grayscale;
    m_AlphaSourceIsInverted = inverted;
}

// Makes the output its own alpha source, not inverted, with the UID from the upper half of
// m_SubstanceTextureUID. IsGrayscale asks the material, so without one the source counts as not
// grayscale.
void ProceduralTexture::ResetAlphaSource()
{
    const uint32_t own = uint32_t(m_SubstanceTextureUID >> 32);
    SetAlphaSource(0, own, IsGrayscale(), false);
}

bool ProceduralTexture::IsGrayscale() const
{
    ProceduralMaterial* owner = m_Material;
    return owner != nullptr && owner->GetOutputGrayscale(uint32_t(m_SubstanceTextureUID >> 32));
}

namespace
{
// Level 0 of an image in a texture format as 32-bit RGBA, rows in the image's order; false (nothing
// changed) for a format it cannot read or bytes too few for the size.
bool DecodeLevel0(const void* bytes, size_t size, int width, int height, int format, std::vector<uint32_t>& decoded)
{
    // No texture is wider or higher than this; the products below then stay far inside size_t.
    constexpr int kLargest = 1 << 16;
    if (bytes == nullptr || width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return false;
    const size_t pixels = size_t(width) * size_t(height);
    // Rounded up, as a partly covered block is still stored whole: a width of 5 takes 2 blocks.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t blocks = size_t(blocksX) * size_t(blocksY);
    switch (format)
    {
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    {
        // Dividing the size, not multiplying the pixel count, keeps the comparison free of
        // overflow.
        if (size / 4 < pixels)
            return false;
        decoded.resize(pixels);
        memcpy(decoded.data(), bytes, pixels * 4);
        // Moves alpha from the first byte to the last: bytes 255, 10, 20, 30 become 10, 20, 30,
        // 255.
        if (format == kTexFormatARGB32)
            for (uint32_t& pixel : decoded)
            {
                uint8_t* c = reinterpret_cast<uint8_t*>(&pixel);
                const uint8_t a = c[0];
                c[0] = c[1];
                c[1] = c[2];
                c[2] = c[3];
                c[3] = a;
            }
        return true;
    }
    case kTexFormatDXT1:
    case kTexFormatDXT5:
    {
        const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        if (size / blockBytes < blocks)
            return false;
        // The decompressors write whole 4 x 4 blocks, so they get an image rounded up to blocks,
        // and the real rows are then cut out of it. A 5 x 3 image unpacks to 8 x 4, and the first
        // 5 texels of its first 3 rows are kept.
        std::vector<uint32_t> unpacked(blocks * 16);
        const uint32_t* source = static_cast<const uint32_t*>(bytes);
        if (format == kTexFormatDXT1)
            DecompressDXT1(blocksX, blocksY, blocksX * 4, source, unpacked.data());
        else
            DecompressDXT5(blocksX, blocksY, blocksX * 4, source, unpacked.data());
        decoded.resize(pixels);
        for (int y = 0; y < height; ++y)
            memcpy(&decoded[size_t(y) * width], &unpacked[size_t(y) * blocksX * 4], size_t(width) * 4);
        return true;
    }
    default:
        return false;
    }
}

// Reverses the first rows of a block's 2-bit colour indices (a byte a row).
void FlipColourBlockRows(uint8_t* block, int rows)
{
    // Bytes 0 to 3 hold the block's two end colours and stay in place. With rows = 2 only bytes 4
    // and 5 change places, so the padding rows of a short level stay at the end.
    std::reverse(block + 4, block + 4 + rows);
}

// Reverses the first rows of a DXT5 block's 3-bit alpha indices (48 bits after the two alphas,
// 12 bits a row).
void FlipAlphaBlockRows(uint8_t* block, int rows)
{
    // The six bytes are joined lowest first, which puts row r at bit 12 * r even though a row does
    // not end on a byte boundary.
    uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= uint64_t(block[2 + b]) << (8 * b);
    // Starts as a copy so that rows beyond the first rows keep their indices. With rows = 4, row 0
    // moves from bits 0-11 to bits 36-47; the source bits are read from the untouched value.
    uint64_t flipped = bits;
    for (int r = 0; r < rows; ++r)
    {
        const uint64_t row = (bits >> (12 * r)) & 0xfff;
        const int to = rows - 1 - r;
        flipped = (flipped & ~(uint64_t(0xfff) << (12 * to))) | (row << (12 * to));
    }
    for (int b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(flipped >> (8 * b));
}

// The kit's chain of mipCount levels (rows top first) with every level's rows bottom first, as a
// texture keeps them. False for a format it cannot flip (or a block-compressed level whose rows do
// not fill its blocks below its first block row).
bool FlipChainRows(const uint8_t* source, int width, int height, int format, int mipCount, std::vector<uint8_t>& chain)
{
    if (format != kTexFormatRGBA32 && format != kTexFormatDXT1 && format != kTexFormatDXT5)
        return false;
    // The levels as the kit lays them out, which the device's sizes must agree with.
    const uint32_t kitFormat = format == kTexFormatRGBA32 ? kSubstancePixelRGBA8
                               : format == kTexFormatDXT1 ? kSubstancePixelDXT1
                                                          : kSubstancePixelDXT5;
    size_t total = 0;
    for (int m = 0, w = width, h = height; m < mipCount; ++m, w = std::max(1, w / 2), h = std::max(1, h / 2))
    {
        // Flipping moves whole blocks and then the rows inside them, which works only if the rows
        // fill the blocks. At height 6 the new first block would need rows 5, 4, 3 and 2, which
        // lie in two different source blocks. One bad level refuses the whole chain: height 12
        // fails at its second level, which is 6 high.
        if (format != kTexFormatRGBA32 && h > 4 && h % 4 != 0)
            return false;
        const size_t level = SubstanceLevelBytes(kitFormat, w, h);
        // Both passes step through source and chain with the same offsets, so a level sized
        // differently by the kit and the device would shift every later one.
        if (level == 0 || int64_t(level) != CalculateImageSize(w, h, TextureFormat(format)))
            return false;
        total += level;
    }
    // Reached only when every level has passed the checks, so a refused chain leaves the caller's
    // vector as it was.
    chain.resize(total);
    size_t offset = 0;
    for (int m = 0, w = width, h = height; m < mipCount; ++m, w = std::max(1, w / 2), h = std::max(1, h / 2))
    {
        const size_t level = size_t(CalculateImageSize(w, h, TextureFormat(format)));
        const uint8_t* from = source + offset;
        uint8_t* to = chain.data() + offset;
        if (format == kTexFormatRGBA32)
        {
            const size_t row = size_t(w) * 4;
            for (int y = 0; y < h; ++y)
                memcpy(to + size_t(h - 1 - y) * row, from + size_t(y) * row, row);
        }
        else
        {
            const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
            const int blocksY = (h + 3) / 4;
            const size_t blockRow = size_t((w + 3) / 4) * blockBytes;
            // A level less than 4 high is a single block row of which only the first h rows count.
            // At height 2 only those two are exchanged.
            const int rows = std::min(h, 4);
            for (int y = 0; y < blocksY; ++y)
                memcpy(to + size_t(blocksY - 1 - y) * blockRow, from + size_t(y) * blockRow, blockRow);
            // Second half of the flip: the block rows are already in reverse order, and now the
            // rows within each block are reversed too.
            for (size_t b = 0; b < level; b += blockBytes)
            {
                if (format == kTexFormatDXT5)
                    FlipAlphaBlockRows(to + b, rows);
                // The colour part is the last 8 bytes of a block: offset 0 for DXT1, and 8 for
                // DXT5, where the alpha part comes first.
                FlipColourBlockRows(to + b + (blockBytes - 8), rows);
            }
        }
        offset += level;
    }
    return true;
}

// Gives -1 for a kit format with no counterpart here, which UploadSubstanceTexture takes as a
// refusal.
int TextureFormatOfKitFormat(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
    case kSubstancePixelRGBA8:
        return kTexFormatRGBA32;
    case kSubstancePixelDXT1:
        return kTexFormatDXT1;
    case kSubstancePixelDXT5:
        return kTexFormatDXT5;
    default:
        return -1;
    }
}
} // namespace

// The rectangle is ignored: the whole image is written, so destination must hold GetDataWidth()
// times GetDataHeight() pixels. The two warnings have a flag each and appear once per texture;
// both name the material, so neither is given without one. A missing CPU copy returns false
// without a message.
bool ProceduralTexture::GetPixels32(int, int, int, int, ColorRGBA32* destination) const
{
    const ProceduralMaterial* owner = m_Material;
    // Only RAW outputs are generated in 32 bits, so only they can have a CPU copy to give.
    if (m_AlphaSource != 1)
    {
        if (owner != nullptr && !m_WarnedNotRaw)
        {
            m_WarnedNotRaw = true;
            WarningString(
                Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                       owner->GetName())
                    .c_str());
        }
        return false;
    }
    if (owner != nullptr && (owner->m_Flags & ProceduralMaterial::kReadable) == 0)
    {
        if (!m_WarnedNotReadable)
        {
            m_WarnedNotReadable = true;
            WarningString(Format("The isReadable property of Substance %s should be set to true in order to use "
                                 "GetPixels32 on its texture outputs.",
                                 owner->GetName())
                              .c_str());
        }
        return false;
    }
    const int format = m_BakedParameters.textureFormat;
    if (destination == nullptr || m_BakedData.empty() || (format != kTexFormatRGBA32 && format != kTexFormatARGB32))
        return false;
    // The caller sized its destination from the data size: a copy of another size would not fit.
    if (m_BakedParameters.width != GetDataWidth() || m_BakedParameters.height != GetDataHeight())
        return false;
    std::vector<uint32_t> decoded;
    if (!DecodeLevel0(m_BakedData.data(), m_BakedData.size(), m_BakedParameters.width, m_BakedParameters.height, format,
                      decoded))
        return false;
    memcpy(static_cast<void*>(destination), decoded.data(), decoded.size() * sizeof(uint32_t));
    return true;
}

// Reads through GetPixels32, so whatever makes that refuse makes this fail too. The error is
// reported once per texture, while false is returned each time.
bool ProceduralTexture::ExtractImageImpl(ImageReference* target, int blitMode, bool, int) const
{
    if (target == nullptr)
        return false;
    const int width = GetDataWidth(), height = GetDataHeight();
    // Straight into the target only when it is laid out as GetPixels32 writes; else through a copy.
    bool read = false;
    if (target->GetFormat() == kTexFormatRGBA32 && target->GetWidth() == width && target->GetHeight() == height &&
        target->GetRowBytes() == width * 4 && target->GetImageData() != nullptr)
        read = GetPixels32(0, 0, width, height, reinterpret_cast<ColorRGBA32*>(target->GetImageData()));
    else
    {
        Image copy;
        if (width > 0 && height > 0 && copy.Create(width, height, kTexFormatRGBA32) && copy.GetImageData() != nullptr)
        {
            read = GetPixels32(0, 0, width, height, reinterpret_cast<ColorRGBA32*>(copy.GetImageData()));
            // The target is touched only after a successful read, so on this path a failure leaves
            // its contents alone.
            if (read)
                target->BlitImage(copy, ImageReference::BlitMode(blitMode));
        }
    }
    if (!read && !m_ReportedNotAccessible)
    {
        m_ReportedNotAccessible = true;
        ErrorStringObject("Texture data not accessible.", GetInstanceID());
    }
    return read;
}

// Takes one generated image from the kit. Everything that can refuse it comes before
// SetGeneratedImage, so on false the previous image, device texture and parameters remain. After
// that point the CPU image, the device texture, m_TextureParameters and, for a readable material,
// the baked copy are brought up to date in turn.
bool ProceduralTexture::UploadSubstanceTexture(const SubstanceTexture& image)
{
    const int width = image.level0Width, height = image.level0Height;
    if (image.buffer == nullptr || width == 0 || height == 0)
        return false;
    const int format = TextureFormatOfKitFormat(image.pixelFormat);
    if (format < 0)
    {
        // The kit refuses to make such outputs, so its bytes cannot be read as any size; said once.
        if (!m_ReportedKitFormat)
            ErrorString(Format("Substance output format %d is not supposed to be generated by the Substance engine",
                               int(image.pixelFormat))
                            .c_str());
        m_ReportedKitFormat = true;
        return false;
    }
    std::vector<uint32_t> decoded;
    // The kit's buffer holds at least level 0 of what it describes.
    const size_t level0 = format == kTexFormatRGBA32 ? size_t(width) * size_t(height) * 4
                          : format == kTexFormatDXT1 ? size_t((width + 3) / 4) * size_t((height + 3) / 4) * 8
                                                     : size_t((width + 3) / 4) * size_t((height + 3) / 4) * 16;
    // m_Pixels is always RGBA, so compressed outputs are unpacked here even though the device may
    // take them compressed.
    if (!DecodeLevel0(image.buffer, level0, width, height, format, decoded))
        return false;
    // The kit's rows run top first, a texture's bottom first.
    std::vector<ColorRGBA32> pixels(decoded.size());
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<void*>(&pixels[size_t(height - 1 - y) * width]), &decoded[size_t(y) * width],
               size_t(width) * 4);
    // Must come before the upload: when the chain cannot be flipped, UploadGeneratedImage sends
    // the m_Pixels, m_Width and m_Height set here.
    SetGeneratedImage(width, height, pixels, format);
    // The device takes the kit's own format and mip chain (the whole chain when the kit gives 0).
    // As the kit (and a cache file) sizes its buffer: never more levels than the full chain.
    const int mipCount = SubstanceMipCount(width, height, image.mipmapCount);
    std::vector<uint8_t> chain;
    if (FlipChainRows(static_cast<const uint8_t*>(image.buffer), width, height, format, mipCount, chain))
    {
        UploadToDevice(chain.data(), chain.size(), width, height, format, mipCount);
        m_TextureParameters = {width, height, mipCount, format};
    }
    else
    {
        // Fallback for a chain that cannot be flipped, such as a DXT level 6 high: the device gets
        // the unpacked level 0 alone, and the parameters record one RGBA level instead of the
        // kit's format.
        UploadGeneratedImage();
        m_TextureParameters = {width, height, 1, kTexFormatRGBA32};
    }
    // A readable material keeps a CPU copy of its 32-bit outputs with the texture, as baked data.
    const ProceduralMaterial* owner = m_Material;
    // This copy is what GetPixels32 later hands out, hence the 32-bit format it insists on. For a
    // compressed output m_BakedData is left as it was.
    if (owner != nullptr && (owner->m_Flags & ProceduralMaterial::kReadable) != 0 && format == kTexFormatRGBA32)
    {
        m_BakedData.resize(pixels.size() * 4);
        memcpy(m_BakedData.data(), pixels.data(), m_BakedData.size());
        m_BakedParameters = m_TextureParameters;
    }
    // By now the new image has gone to the device, so the material can switch over to this
    // texture. AwakeClone clears m_CloneSource, which makes this happen once per clone.
    if (m_CloneSource != 0)
        AwakeClone();
    return true;
}

// Gets the pixels from a copy of the material made by CloneMaterialForExport, not from this
// texture. The result is null without a material, without a copy or when the matching texture has
// no baked pixels. An object that is returned has not been released here, so the caller must
// release it.
SharedTextureData* ProceduralTexture::AcquireSharedTextureData()
{
    ProceduralMaterial* owner = m_Material;
    if (owner == nullptr)
        return nullptr;
    ProceduralMaterial* clone = owner->CloneMaterialForExport(true, true);
    if (clone == nullptr)
        return nullptr;
    // The copy's texture is a different object, so it is matched by the output UID in the upper
    // half.
    const uint32_t graphUID = uint32_t(m_SubstanceTextureUID >> 32);
    SharedTextureData* shared = nullptr;
    for (const ProceduralTextureData& record : clone->GetTextures())
    {
        const ProceduralTexture* texture = record.GetProceduralTexture();
        if (texture == nullptr || uint32_t(texture->m_SubstanceTextureUID >> 32) != graphUID)
            continue;
        const TextureParameters& baked = texture->m_BakedParameters;
        if (texture->m_BakedData.empty() || baked.width <= 0 || baked.height <= 0)
            break;
        const size_t bytes = texture->m_BakedData.size();
        shared = TAVLO_NEW(SharedTextureData, kMemTexture)(kMemTexture, baked.width, baked.height, kTexFormatRGBA32,
                                                           int64_t(bytes), 1, baked.mipLevels, false, true);
        if (shared != nullptr && shared->HasData())
            memcpy(shared->GetRawData(), texture->m_BakedData.data(), bytes);
        else if (shared != nullptr)
        {
            // An object that came without storage is of no use to the caller: it is released and
            // null is returned.
            shared->Release();
            shared = nullptr;
        }
        break;
    }
    // The copy's own textures go with it; those it still shares are the owner's.
    std::vector<Object*> doomed;
    // The textures are gathered before anything is destroyed, because this loop walks a list that
    // belongs to the copy. A texture also listed by the owner is still in use there and must
    // survive.
    for (const ProceduralTextureData& record : clone->GetTextures())
        if (ProceduralTexture* texture = record.GetProceduralTexture(); texture != nullptr && texture != this)
        {
            bool owners = false;
            for (const ProceduralTextureData& kept : owner->GetTextures())
                owners = owners || kept.texture == record.texture;
            if (!owners)
                doomed.push_back(texture);
        }
    // The copy goes last, after the textures its records refer to.
    doomed.push_back(clone);
    for (Object* object : doomed)
        DestroySingleObject(object);
    return shared;
}

// Takes over the material's record for this output. The record's usage mode goes into
// m_PreviousUsageMode, where the next FixNormalUsageAndFormatAtRuntime uses it to choose between
// DXT1 and DXT5.
void ProceduralTexture::OnSyncMaterial(const ProceduralTextureData& record)
{
    m_SubstanceTextureUID = record.m_SubstanceTextureUID;
    m_AlphaSourceUID = record.m_AlphaSourceUID;
    m_AlphaSourceType = record.m_AlphaSource;
    m_AlphaSourceIsGrayscale = record.m_AlphaSourceIsGrayscale;
    m_AlphaSourceIsInverted = record.m_AlphaSourceIsInverted;
    m_Mipmaps = record.m_Mipmaps;
    m_SourceUID = record.m_SourceUID;
    m_PreviousUsageMode = record.m_UsageMode;
}

// A width alone does not count: with parameters but no bytes, UploadToGfxDevice reloads the object
// from disk instead.
bool ProceduralTexture::IsBaked() const
{
    return m_BakedParameters.width != 0 && !m_BakedData.empty();
}

// The upload of the stored pixels happens inside the condition. It is tried only up to the state
// kWaiting, so a generated image is not overwritten by the stored one. If there are no stored
// pixels, or they cannot be decoded, the placeholder goes up, but only from kNothing; in kWaiting
// it is already there.
void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Until a generation: the pixels stored with the asset, else a 1 x 1 placeholder.
    if (!(IsBaked() && m_GenerationState <= kWaiting && UploadBakedTexture()) && m_GenerationState == kNothing)
        UploadWaitingTexture();
    FixNormalUsageAndFormatAtRuntime();
}

// Returns false, with nothing changed, when the stored bytes cannot be decoded. Only level 0 is
// decoded and sent, as RGBA.
bool ProceduralTexture::UploadBakedTexture()
{
    std::vector<uint32_t> decoded;
    if (!DecodeLevel0(m_BakedData.data(), m_BakedData.size(), m_BakedParameters.width, m_BakedParameters.height,
                      m_BakedParameters.textureFormat, decoded))
        return false;
    // Stored rows run bottom first, as the texture's.
    std::vector<ColorRGBA32> pixels(decoded.size());
    memcpy(static_cast<void*>(pixels.data()), decoded.data(), decoded.size() * 4);
    // Stored pixels are no generation: whether one was made stays as it was.
    const bool generated = m_Generated;
    SetGeneratedImage(m_BakedParameters.width, m_BakedParameters.height, pixels, m_BakedParameters.textureFormat);
    m_Generated = generated;
    UploadGeneratedImage();
    // Set after SetGeneratedImage, which has just put the state to kGenerated.
    m_GenerationState = kBaked;
    m_TextureParameters = m_BakedParameters;
    return true;
}

// Shows a texel until real pixels arrive. Without a device, or when the upload fails, the state is
// not advanced, so a texture in kNothing gets another try at its next AwakeFromLoad.
void ProceduralTexture::UploadWaitingTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // The same texture ID is used again, so the texture it names is deleted first.
    if (m_OnDevice)
        device->DeleteTexture(m_TexID);
    // One opaque blue texel (FF 00 00 FF in ARGB order).
    const ColorRGBA32 placeholder(0, 0, 255, 255);
    UploadTextureDataParams params;
    params.textureID = m_TexID;
    params.data = reinterpret_cast<const uint8_t*>(&placeholder);
    params.dataSize = sizeof(placeholder);
    params.width = params.height = 1;
    params.mipCount = 1;
    params.format = kTexFormatRGBA32;
    params.uploadFlags = 1;
    params.usageMode = m_UsageMode;
    params.masterTextureLimit = GetMasterTextureLimit();
    params.device = device;
    m_OnDevice = UploadTexture2DData(params);
    if (!m_OnDevice)
        return;
    AddToTextureIDMap(m_TexID, this);
    m_TexelSizeX = m_TexelSizeY = 1.0f;
    m_TextureSettings.Apply(m_TexID, GetDimension(), false, 0, GetShadowSamplingMode(), false);
    m_GenerationState = kWaiting;
}

// Sends a single level because m_Pixels holds level 0 only. An empty image sends nothing and
// leaves the device texture in place.
void ProceduralTexture::UploadGeneratedImage()
{
    if (!m_Pixels.empty())
        UploadToDevice(reinterpret_cast<const uint8_t*>(m_Pixels.data()), m_Pixels.size() * sizeof(ColorRGBA32),
                       m_Width, m_Height, kTexFormatRGBA32, 1);
}

// Replaces the device texture with data, which must hold mipCount levels one after another, rows
// bottom first. Without a device or with an unusable size it does nothing, and the old texture
// stays.
void ProceduralTexture::UploadToDevice(const uint8_t* data, size_t size, int width, int height, int format,
                                       int mipCount)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || data == nullptr || width <= 0 || height <= 0)
        return;
    if (m_OnDevice)
        device->DeleteTexture(m_TexID);
    UploadTextureDataParams params;
    params.textureID = m_TexID;
    params.data = data;
    params.dataSize = size;
    params.width = width;
    params.height = height;
    params.mipCount = mipCount;
    params.format = TextureFormat(format);
    params.uploadFlags = 0;
    params.usageMode = m_UsageMode;
    params.masterTextureLimit = GetMasterTextureLimit();
    params.device = device;
    // A failed upload leaves m_OnDevice false, so a later upload or unload does not delete the ID
    // a second time.
    m_OnDevice = UploadTexture2DData(params);
    if (!m_OnDevice)
        return;
    AddToTextureIDMap(m_TexID, this);
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 300 & 299 is
    // 296, so a side of 300 sets npot.
    const bool npot = (width & (width - 1)) != 0 || (height & (height - 1)) != 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), mipCount != 1, 0, GetShadowSamplingMode(), npot);
}

// Only stored pixels can be put back here. A width of 0 means there are none; a width without
// bytes means they are not in memory, and the object is read from disk again.
void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(*this);
        return;
    }
    UploadBakedTexture();
}

// Besides deleting the texture this returns the state to kNothing, which lets a later
// AwakeFromLoad upload the stored pixels or the placeholder. m_Pixels and m_BakedData are kept.
// Calling it again does nothing.
void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if (!m_OnDevice)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    m_OnDevice = false;
    m_GenerationState = kNothing;
}

void ProceduralTexture::MainThreadCleanup()
{
    UnloadFromGfxDevice(true);
    Super::MainThreadCleanup();
}

ProceduralMaterial* ProceduralTexture::GetProceduralMaterial() const
{
    return m_Material;
}

void ProceduralTexture::SetProceduralMaterial(ProceduralMaterial* material)
{
    m_Material = material;
}

// Makes a texture for material with the source's settings but not its pixels; a null source gives
// one with default settings. The source's instance ID is kept in m_CloneSource so that the first
// generated image can take the source's place in the material (AwakeClone).
ProceduralTexture* ProceduralTexture::Clone(const ProceduralTexture* source, ProceduralMaterial& material)
{
    ProceduralTexture* clone = static_cast<ProceduralTexture*>(
        Object::Produce(TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clone == nullptr)
        return nullptr;
    // Reset and AwakeFromLoad come before the copying below, so that the defaults they set cannot
    // overwrite the copied settings.
    clone->Reset();
    constexpr AwakeFromLoadMode kCreatedFromCode = 4;
    clone->AwakeFromLoad(kCreatedFromCode);
    clone->m_Material = &material;
    if (source != nullptr)
    {
        clone->m_Type = source->m_Type;
        clone->m_AlphaSource = source->m_AlphaSource;
        clone->m_AlphaSourceType = source->m_AlphaSourceType;
        clone->m_SubstanceTextureUID = source->m_SubstanceTextureUID;
        clone->m_AlphaSourceUID = source->m_AlphaSourceUID;
        clone->m_AlphaSourceIsGrayscale = source->m_AlphaSourceIsGrayscale;
        clone->m_AlphaSourceIsInverted = source->m_AlphaSourceIsInverted;
        clone->m_Mipmaps = source->m_Mipmaps;
        clone->m_TextureSettings = source->m_TextureSettings;
        clone->m_UsageMode = source->m_UsageMode;
        clone->m_ColorSpace = source->m_ColorSpace;
        clone->SetName(source->GetName());
        clone->m_CloneSource = source->GetInstanceID();
    }
    return clone;
}

// Points every texture property of the material that shows the source at this clone. m_CloneSource
// is cleared before the checks, so the attempt is made only once, even when there is no material.
void ProceduralTexture::AwakeClone()
{
    const int32_t source = m_CloneSource;
    m_CloneSource = 0;
    ProceduralMaterial* owner = m_Material;
    if (owner == nullptr || source == 0)
        return;
    // The names are collected first, since SetTexture works on the same material's properties and
    // could change the map during the walk.
    std::vector<Lumivex::FastPropertyName> shown;
    for (const auto& entry : owner->GetSavedProperties().m_TexEnvs)
        if (entry.second.m_Texture == source)
            shown.push_back(entry.first);
    for (const Lumivex::FastPropertyName& name : shown)
        owner->SetTexture(name, this);
}
