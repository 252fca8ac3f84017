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

bool ProceduralTexture::UploadSubstanceTexture(const SubstanceTexture& image)
{
    const int width = image.level0Width, height = image.level0Height;
    if (image.buffer == nullptr || width == 0 || height == 0)
        return false;
    std::vector<uint32_t> decoded(size_t(width) * size_t(height));
    int format = kTexFormatRGBA32;
    switch (image.pixelFormat)
    {
    case kSubstancePixelRGBA8:
        memcpy(decoded.data(), image.buffer, decoded.size() * 4);
        break;
    case kSubstancePixelDXT1:
    case kSubstancePixelDXT5:
    {
        const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
        std::vector<uint32_t> blocks(size_t(blocksX) * 4 * size_t(blocksY) * 4);
        const uint32_t* source = static_cast<const uint32_t*>(image.buffer);
        if (image.pixelFormat == kSubstancePixelDXT1)
            DecompressDXT1(blocksX, blocksY, blocksX * 4, source, blocks.data());
        else
            DecompressDXT5(blocksX, blocksY, blocksX * 4, source, blocks.data());
        for (int y = 0; y < height; ++y)
            memcpy(&decoded[size_t(y) * width], &blocks[size_t(y) * blocksX * 4], size_t(width) * 4);
        format = image.pixelFormat == kSubstancePixelDXT1 ? kTexFormatDXT1 : kTexFormatDXT5;
        break;
    }
    default:
        return false;
    }
    // The kit's rows run top first, a texture's bottom first.
    std::vector<ColorRGBA32> pixels(decoded.size());
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<void*>(&pixels[size_t(height - 1 - y) * width]), &decoded[size_t(y) * width],
               size_t(width) * 4);
    SetGeneratedImage(width, height, pixels, format);
    UploadGeneratedImage();
    if (m_CloneSource != 0)
        AwakeClone();
    return true;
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
