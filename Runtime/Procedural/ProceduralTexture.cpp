#include "Runtime/Procedural/ProceduralTexture.h"

#include "Kits/Substance/Substance.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/TavloPropertySheet.h"
#include "Runtime/Textures/TextureDecompression.h"

TAVLO_IMPLEMENT_CLASS(ProceduralTexture, "ProceduralTexture", "", 186, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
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
    switch (m_AlphaSource)
    {
    case 0:
        return kTexFormatDXT5;
    case 2:
        return kTexFormatDXT1;
    default:
        return kTexFormatRGBA32;
    }
}

void ProceduralTexture::GetPixels32(int x, int y, int width, int height, ColorRGBA32* destination) const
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
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t blocks = size_t(blocksX) * size_t(blocksY);
    switch (format)
    {
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    {
        if (size / 4 < pixels)
            return false;
        decoded.resize(pixels);
        memcpy(decoded.data(), bytes, pixels * 4);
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

bool ProceduralTexture::UploadSubstanceTexture(const SubstanceTexture& image)
{
    const int width = image.level0Width, height = image.level0Height;
    if (image.buffer == nullptr || width == 0 || height == 0)
        return false;
    const int format = TextureFormatOfKitFormat(image.pixelFormat);
    std::vector<uint32_t> decoded;
    // The kit's buffer holds at least level 0 of what it describes.
    const size_t level0 = format == kTexFormatRGBA32 ? size_t(width) * size_t(height) * 4
                          : format == kTexFormatDXT1 ? size_t((width + 3) / 4) * size_t((height + 3) / 4) * 8
                                                     : size_t((width + 3) / 4) * size_t((height + 3) / 4) * 16;
    if (format < 0 || !DecodeLevel0(image.buffer, level0, width, height, format, decoded))
        return false;
    // The kit's rows run top first, a texture's bottom first.
    std::vector<ColorRGBA32> pixels(decoded.size());
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<void*>(&pixels[size_t(height - 1 - y) * width]), &decoded[size_t(y) * width],
               size_t(width) * 4);
    SetGeneratedImage(width, height, pixels, format);
    UploadGeneratedImage();
    m_TextureParameters = {width, height, image.mipmapCount != 0 ? int(image.mipmapCount) : 1, format};
    // A readable material keeps a CPU copy of its 32-bit outputs with the texture, as baked data.
    const ProceduralMaterial* owner = m_Material;
    if (owner != nullptr && (owner->m_Flags & ProceduralMaterial::kReadable) != 0 && format == kTexFormatRGBA32)
    {
        m_BakedData.resize(pixels.size() * 4);
        memcpy(m_BakedData.data(), pixels.data(), m_BakedData.size());
        m_BakedParameters = m_TextureParameters;
    }
    if (m_CloneSource != 0)
        AwakeClone();
    return true;
}

void ProceduralTexture::OnSyncMaterial(const ProceduralTextureData& record)
{
    m_SubstanceTextureUID = record.m_SubstanceTextureUID;
    m_AlphaSourceUID = record.m_AlphaSourceUID;
    m_AlphaSourceType = record.m_AlphaSource;
    m_AlphaSourceIsGrayscale = record.m_AlphaSourceIsGrayscale;
    m_AlphaSourceIsInverted = record.m_AlphaSourceIsInverted;
    m_Mipmaps = record.m_Mipmaps;
    m_SourceUID = record.m_SourceUID;
}

bool ProceduralTexture::IsBaked() const
{
    return m_BakedParameters.width != 0 && !m_BakedData.empty();
}

void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Until a generation: the pixels stored with the asset, else a 1 x 1 placeholder.
    if (IsBaked() && m_GenerationState <= kWaiting && UploadBakedTexture())
        return;
    if (m_GenerationState == kNothing)
        UploadWaitingTexture();
}

bool ProceduralTexture::UploadBakedTexture()
{
    std::vector<uint32_t> decoded;
    if (!DecodeLevel0(m_BakedData.data(), m_BakedData.size(), m_BakedParameters.width, m_BakedParameters.height,
                      m_BakedParameters.textureFormat, decoded))
        return false;
    // Stored rows run bottom first, as the texture's.
    std::vector<ColorRGBA32> pixels(decoded.size());
    memcpy(static_cast<void*>(pixels.data()), decoded.data(), decoded.size() * 4);
    SetGeneratedImage(m_BakedParameters.width, m_BakedParameters.height, pixels, m_BakedParameters.textureFormat);
    UploadGeneratedImage();
    m_GenerationState = kBaked;
    m_TextureParameters = m_BakedParameters;
    return true;
}

void ProceduralTexture::UploadWaitingTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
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

void ProceduralTexture::UploadGeneratedImage()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || m_Pixels.empty())
        return;
    if (m_OnDevice)
        device->DeleteTexture(m_TexID);
    UploadTextureDataParams params;
    params.textureID = m_TexID;
    params.data = reinterpret_cast<const uint8_t*>(m_Pixels.data());
    params.dataSize = m_Pixels.size() * sizeof(ColorRGBA32);
    params.width = m_Width;
    params.height = m_Height;
    params.mipCount = 1;
    params.format = kTexFormatRGBA32;
    params.uploadFlags = 0;
    params.usageMode = m_UsageMode;
    params.masterTextureLimit = GetMasterTextureLimit();
    params.device = device;
    m_OnDevice = UploadTexture2DData(params);
    if (!m_OnDevice)
        return;
    AddToTextureIDMap(m_TexID, this);
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
    const bool npot = (m_Width & (m_Width - 1)) != 0 || (m_Height & (m_Height - 1)) != 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), false, 0, GetShadowSamplingMode(), npot);
}

void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if (!m_OnDevice)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    m_OnDevice = false;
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

ProceduralTexture* ProceduralTexture::Clone(const ProceduralTexture* source, ProceduralMaterial& material)
{
    ProceduralTexture* clone = static_cast<ProceduralTexture*>(
        Object::Produce(TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clone == nullptr)
        return nullptr;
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

void ProceduralTexture::AwakeClone()
{
    const int32_t source = m_CloneSource;
    m_CloneSource = 0;
    ProceduralMaterial* owner = m_Material;
    if (owner == nullptr || source == 0)
        return;
    std::vector<Lumivex::FastPropertyName> shown;
    for (const auto& entry : owner->GetSavedProperties().m_TexEnvs)
        if (entry.second.m_Texture == source)
            shown.push_back(entry.first);
    for (const Lumivex::FastPropertyName& name : shown)
        owner->SetTexture(name, this);
}
