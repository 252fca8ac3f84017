#include "Runtime/Procedural/ProceduralMaterialData.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetPackage(nullptr);
    SetSubstanceData(nullptr);
}

void ProceduralMaterialData::SetPackage(SubstanceArchiveData* package)
{
    if (package)
        package->Retain();
    if (m_Package)
        m_Package->Release();
    m_Package = package;
}

void ProceduralMaterialData::SetSubstanceData(SubstanceData* data)
{
    if (data)
        data->Retain();
    if (m_SubstanceData)
        m_SubstanceData->Release();
    m_SubstanceData = data;
}

void ProceduralMaterialData::CopyFromMaterial(const ProceduralMaterial& material)
{
    m_MaterialInstanceID = material.GetInstanceID();
    m_Flags = material.m_Flags;
    m_PrototypeName = material.m_PrototypeName;
    memcpy(m_Hash, material.m_Hash, sizeof(m_Hash));
    const SubstanceArchive* archive = material.m_SubstancePackage;
    SetPackage(archive ? archive->GetData() : nullptr);
    m_LoadingBehavior = material.m_LoadingBehavior;
    m_Inputs = material.GetInputs();
    m_Textures = material.GetTextures();
    m_TextureInputs.clear();
    for (const SubstanceInput& input : m_Inputs)
        if (input.type == kSubstanceTexture)
        {
            m_TextureInputs.emplace_back();
            m_TextureInputs.back().textureID = input.texture.GetInstanceID();
        }
    SetSubstanceData(material.GetSubstanceData());
}

const SubstanceTextureInput*
ProceduralMaterialData::ApplyTextureInput(int inputIndex, const SubstanceTextureInput& request, SubstanceSystem* system)
{
    if (system == nullptr)
        system = GetSubstanceSystemPtr();
    const SubstanceInput* input = nullptr;
    size_t slot = 0;
    for (const SubstanceInput& candidate : m_Inputs)
    {
        if (candidate.internalIndex == inputIndex)
        {
            input = &candidate;
            break;
        }
        if (candidate.type == kSubstanceTexture)
            ++slot;
    }
    if (input == nullptr || input->type != kSubstanceTexture || slot >= m_TextureInputs.size())
    {
        if (system)
            system->SubstanceThreadErrorMessage("Failed to push Substance texture input : unexpected error",
                                                m_MaterialInstanceID, 0);
        return nullptr;
    }
    const uint32_t format = request.mPixelFormat;
    int imageFormat = 0, bytesPerPixel = 0;
    if (!TextureInput::DescribeFormat(format, imageFormat, bytesPerPixel))
    {
        ErrorString(Format("Failed to push Substance texture input : unsupported format %d for input %s", int(format),
                           input->name.c_str())
                        .c_str());
        return nullptr;
    }
    TextureInput& texture = m_TextureInputs[slot];
    const uint32_t width = request.mTexture.level0Width, height = request.mTexture.level0Height;
    const bool sixteenBit = (format & 0x10) != 0;
    const bool grey = (format & 0x0C) == 0x0C;
    const bool reuse = texture.lastWidth == width && texture.lastHeight == height && texture.lastFormat == format &&
                       texture.image != nullptr && texture.image->GetFormat() == TextureFormat(imageFormat) &&
                       texture.image->GetImageData() != nullptr;
    if (!reuse)
    {
        texture.descriptor = request;
        texture.descriptor.mTexture.level0Width = uint16_t(width);
        texture.descriptor.mTexture.level0Height = uint16_t(height);
        texture.descriptor.mTexture.channelsOrder = 0;
        texture.descriptor.mTexture.mipmapCount = request.mTexture.mipmapCount;
        texture.descriptor.mPixelFormat = format;
        texture.lastWidth = width;
        texture.lastHeight = height;
        texture.lastFormat = uint8_t(format);
        texture.lastMipmaps = request.mTexture.mipmapCount;
        if (texture.image == nullptr)
            texture.image = new Image();
        texture.image->SetImage(int(width), int(height), TextureFormat(imageFormat), true);
        texture.FreeBuffer();
        texture.descriptor.mTexture.buffer = texture.image->GetImageData();
        if (sixteenBit)
        {
            const size_t bytes = size_t(bytesPerPixel) * width * height;
            texture.buffer = static_cast<uint8_t*>(
                malloc_internal(bytes, 16, kMemSubstance, kAllocateOptionMayFail, __FILE__, __LINE__));
            if (texture.buffer == nullptr)
            {
                texture.descriptor.mTexture.buffer = nullptr;
                if (system)
                    system->SubstanceThreadErrorMessage(
                        "Could not allocate memory for textureInput.buffer (ApplyTextureInput)", m_MaterialInstanceID,
                        0);
                return nullptr;
            }
            texture.descriptor.mTexture.buffer = texture.buffer;
        }
    }
    if (texture.textureID != 0 && system != nullptr)
    {
        system->ExtractTexture(m_MaterialInstanceID, texture.textureID, *texture.image);
        texture.CheckFor16bOrGrayscaleConversion(grey, sixteenBit, bytesPerPixel);
    }
    else
    {
        texture.image->ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::kClearModeAll);
        if (texture.buffer)
            memset(texture.buffer, 0, size_t(bytesPerPixel) * width * height);
    }
    if (texture.descriptor.mTexture.buffer == nullptr)
        return nullptr;
    if (system)
        system->AddMaterialWithImageInput(m_SubstanceData ? m_SubstanceData->m_Handle : nullptr, m_MaterialInstanceID);
    return &texture.descriptor;
}
