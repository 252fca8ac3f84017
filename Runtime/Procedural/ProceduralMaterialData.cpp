/*
 * Holds a generation's own copy of a procedural material and pushes it to the kit.
 * CopyFromMaterial takes the inputs, texture records and flags from the live material; ApplyInputs
 * then pushes values and gathers the graph UIDs of the outputs they affect, ApplyOutputs requests
 * those outputs, and ApplyTextureInput supplies pixels for image inputs. Inputs go before outputs
 * because the second reads the set the first fills. Of the two passes, the hint pass is the one
 * that clears the inputs' marks, so the value pass has to run before it. Archive data, kit data
 * and raw images are reference counted, with one reference held for each pointer kept here.
 */
#include "Runtime/Procedural/ProceduralMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"

// The object owns its pixel buffer, which may be null when no image was stored.
SubstanceRawTextureShared::~SubstanceRawTextureShared()
{
    if (m_Buffer)
        TAVLO_FREE(kMemSubstance, m_Buffer);
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    // The setters double as the release path: passing null gives back the held reference and
    // leaves the pointer null.
    SetPackage(nullptr);
    SetSubstanceData(nullptr);
    for (auto& entry : m_RawTextureData)
        entry.second->Release();
}

// Stores raw as the image for uid and takes a reference to it; null just removes the present
// entry. The caller keeps its own reference.
void ProceduralMaterialData::SetTextureRawData(uint32_t uid, SubstanceRawTextureShared* raw)
{
    // Retained before the old entry is released, so that storing the image already held under this
    // uid cannot drop its last reference in between.
    if (raw)
        raw->Retain();
    auto found = m_RawTextureData.find(uid);
    if (found != m_RawTextureData.end())
    {
        found->second->Release();
        m_RawTextureData.erase(found);
    }
    if (raw)
        m_RawTextureData[uid] = raw;
}

// Returns a borrowed pointer, or null when the uid has no image. No reference is added, so a
// caller that keeps it past the entry's removal has to retain it.
SubstanceRawTextureShared* ProceduralMaterialData::GetTextureRawData(uint32_t uid) const
{
    auto found = m_RawTextureData.find(uid);
    return found != m_RawTextureData.end() ? found->second : nullptr;
}

// Returns whether there was an entry to remove; the image itself lives on while others hold
// references.
bool ProceduralMaterialData::RemoveTextureRawData(uint32_t uid)
{
    auto found = m_RawTextureData.find(uid);
    if (found == m_RawTextureData.end())
        return false;
    found->second->Release();
    m_RawTextureData.erase(found);
    return true;
}

void ProceduralMaterialData::CopyRawTextureDataFrom(const ProceduralMaterialData& other)
{
    // Copying from itself would change nothing, so it leaves before touching any count.
    if (&other == this)
        return;
    // The other's first: an image both hold keeps a reference throughout.
    for (const auto& entry : other.m_RawTextureData)
        entry.second->Retain();
    for (auto& entry : m_RawTextureData)
        entry.second->Release();
    // Copies the pointers only. The references for them were taken above, so both objects now
    // share the same images.
    m_RawTextureData = other.m_RawTextureData;
}

// Marks or unmarks every input, and the material-wide flag with them. Unmarking leaves
// kValueChanged alone, so a value set since its last push is still pushed by the next value pass.
void ProceduralMaterialData::SetAllOutputsDirty(bool dirty)
{
    for (SubstanceInput& input : m_Inputs)
        input.flags =
            dirty ? (input.flags | SubstanceInput::kDirty) : (input.flags & ~uint32_t(SubstanceInput::kDirty));
    m_Flags =
        dirty ? (m_Flags | kProceduralFlagAllOutputsDirty) : (m_Flags & ~uint32_t(kProceduralFlagAllOutputsDirty));
}

void ProceduralMaterialData::SetPackage(SubstanceArchiveData* package)
{
    // Retain comes before release so that setting the package already held never lets its count
    // reach zero.
    if (package)
        package->Retain();
    if (m_Package)
        m_Package->Release();
    m_Package = package;
}

void ProceduralMaterialData::SetSubstanceData(SubstanceData* data)
{
    // The same order as in SetPackage: with the same data passed again, a count of 1 goes to 2 and
    // back to 1 instead of through 0, which would free the kit handle.
    if (data)
        data->Retain();
    if (m_SubstanceData)
        m_SubstanceData->Release();
    m_SubstanceData = data;
}

namespace
{
bool IsBakedSizeOrSeed(const SubstanceInput& input)
{
    return input.name == "$outputsize" || input.name == "$randomseed";
}
} // namespace

// Runs one of two passes over the inputs. The value pass pushes dirty, changed and image inputs
// and adds their outputs to altered; the hint pass pushes hints without values and leaves altered
// as it was. changed is only ever raised here, never reset, so the caller initialises it.
void ProceduralMaterialData::ApplyInputs(SubstanceHandle* handle, bool& changed, bool hintPass,
                                         std::set<uint32_t>& altered, SubstanceSystem& system)
{
    const bool baked = IsFlagged(kProceduralFlagConstantSizeAndSeed);
    size_t imageSlot = 0; // the image inputs met so far, in the inputs' order
    for (SubstanceInput& input : m_Inputs)
    {
        const bool dirty = (input.flags & SubstanceInput::kDirty) != 0;
        // Size and seed baked into the link are never pushed.
        const bool skipped = baked && IsBakedSizeOrSeed(input);
        // A dirty input counts as a change even when it is baked into the link: its value is not
        // pushed, but the value pass still adds its outputs to altered. A baked input that is not
        // dirty is passed over in both passes.
        if (dirty)
            changed = true;
        else if (skipped)
            continue;
        const uint32_t index = input.internalIndex < 0 ? ~0u : uint32_t(input.internalIndex);
        // The kit's own description says how the input takes a value.
        SubstanceInputDesc desc{};
        const bool described = substanceHandleGetInputDesc(handle, index, &desc) == kSubstanceOk;
        // Without a description from the kit, the kind recorded in the input is used.
        const uint32_t kind = described ? desc.inputType : uint32_t(input.internalType);
        if (hintPass)
        {
            const bool hinted =
                (input.flags & (SubstanceInput::kValueChanged | SubstanceInput::kCached)) != 0 || input.cached;
            if (hinted && (input.flags & SubstanceInput::kNoHint) == 0)
            {
                // A hint carries no value, hence the null pointer. A failure is reported, and the
                // changed mark is cleared all the same, so the hint is not repeated on that
                // account.
                if (const uint32_t code =
                        substanceHandlePushSetInput(handle, kSubstancePushHint, index, kind, nullptr, 0))
                    system.SubstanceThreadErrorMessage("Failed to apply substance input as hint", m_MaterialInstanceID,
                                                       code);
                changed = true;
                input.flags &= ~uint32_t(SubstanceInput::kValueChanged);
            }
            if (dirty)
            {
                changed = true;
                input.flags &= ~uint32_t(SubstanceInput::kDirty);
            }
            continue;
        }
        // An image's pixels reach the kit through its image lock, which reads the input's slot: an
        // image input without one has nothing to give.
        const bool image = kind == kSubstanceInputImage || input.type == kSubstanceTexture;
        // The slot counter advances for each image input reached, whether or not it changed, which
        // keeps it in step with the slots built in CopyFromMaterial.
        if (image && imageSlot++ >= m_TextureInputs.size())
            system.SubstanceThreadErrorMessage("Failed to apply substance input image", m_MaterialInstanceID, 0);
        // Image inputs go on even when unmarked, so their outputs are added to altered in every
        // value pass.
        if (!dirty && (input.flags & SubstanceInput::kValueChanged) == 0 && !image)
            continue;
        // An input the handle does not have (size and seed baked into the link) has nothing to take.
        if (!skipped && !image && described)
        {
            const float floats[4] = {input.value.x, input.value.y, input.value.z, input.value.w};
            int32_t integers[4] = {};
            // Truncated towards zero; a NaN or a value past what an integer holds never reaches the kit.
            for (int k = 0; k < 4; ++k)
                integers[k] =
                    std::isfinite(floats[k]) ? int32_t(std::clamp(floats[k], -2147483520.0f, 2147483520.0f)) : 0;
            const void* value = nullptr;
            if (kind <= kSubstanceInputFloat4)
                value = floats;
            else if (IsSubstanceIntegerInput(kind))
                value = integers;
            if (value == nullptr)
                system.SubstanceThreadErrorMessage("Unsupported substance input type", m_MaterialInstanceID, 0);
            else if (substanceHandlePushSetInput(handle, 0, index, kind, value, 0) != kSubstanceOk)
                system.SubstanceThreadErrorMessage("Failed to apply substance input", m_MaterialInstanceID, 0);
        }
        // Reached also when nothing was pushed or the push failed, so the outputs of a dirty baked
        // input are regenerated too.
        altered.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

// Pushes the outputs listed in altered that have a texture and are not in cached. Both sets hold
// graph UIDs, while the kit is given linked UIDs. When nothing remains, altered is emptied and
// changed becomes false, which tells the caller there is nothing to generate.
void ProceduralMaterialData::ApplyOutputs(SubstanceHandle* handle, bool& changed, bool hintPass,
                                          std::set<uint32_t>& altered, const std::set<uint32_t>& cached,
                                          SubstanceSystem& system)
{
    // A texture showing no generated image needs its output even if no input changed. The hint
    // pass does not add these and works with altered as it is passed in.
    if (!hintPass)
        for (const ProceduralTextureData& texture : m_Textures)
            if (texture.texture.GetInstanceID() != 0 && !texture.m_HasValidOutput)
            {
                altered.insert(texture.GetGraphUID());
                changed = true;
            }
    std::map<uint32_t, const ProceduralTextureData*>& outputs = system.GetOutputsByUID();
    // Cleared before the early return below, so entries of an earlier push never remain. The new
    // entries point into m_Textures, which must not be resized while the map is in use.
    outputs.clear();
    std::vector<uint32_t> uids;
    for (const ProceduralTextureData& texture : m_Textures)
        if (texture.texture.GetInstanceID() != 0 && altered.count(texture.GetGraphUID()) != 0 &&
            cached.count(texture.GetGraphUID()) == 0)
        {
            // A texture UID of 0x0000000700000009 is looked up in altered and cached as 7, its
            // high half, but pushed and mapped as 9, its low half. The two differ once packing has
            // renamed a second copy of a graph.
            outputs[texture.GetLinkedUID()] = &texture;
            uids.push_back(texture.GetLinkedUID());
        }
    if (uids.empty())
    {
        altered.clear();
        changed = false;
        return;
    }
    const uint32_t options = hintPass ? (kSubstanceOutputsByUID | kSubstancePushHint) : kSubstanceOutputsByUID;
    if (const uint32_t code = substanceHandlePushOutputs(handle, options, uids.data(), uint32_t(uids.size()), 0))
        system.SubstanceThreadErrorMessage("Failed to apply substance texture outputs", m_MaterialInstanceID, code);
}

// Main thread. Replaces the earlier contents, taking new references to the package and kit data
// while the inputs and texture records are copied by value.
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
    // Only the main thread can see whether a texture still lives and shows what it was given.
    for (ProceduralTextureData& texture : m_Textures)
    {
        const ProceduralTexture* object = texture.GetProceduralTexture();
        texture.m_HasValidOutput = object != nullptr && object->HasValidOutput();
    }
    m_TextureInputs.clear();
    // Slots follow the rank among image inputs, not the input index: for inputs float, image,
    // float, image, the second and fourth get slots 0 and 1. ApplyTextureInput counts the same
    // way, so both must test the same type.
    for (const SubstanceInput& input : m_Inputs)
        if (input.type == kSubstanceTexture)
        {
            m_TextureInputs.emplace_back();
            m_TextureInputs.back().textureID = input.texture.GetInstanceID();
        }
    SetSubstanceData(material.GetSubstanceData());
}

// Fills the slot of the image input with the given kit index, in the size and pixel format
// requested, and returns its descriptor; null on failure. The descriptor and its pixels stay owned
// by the slot, so the pointer holds only while m_TextureInputs is unchanged.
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
        // Counted after the match test, so slot ends as the number of image inputs before the one
        // found.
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
    // Bit 0x10 marks sixteen-bit channels, and grey needs both bits of 0x0C: 0x1C is sixteen-bit
    // grey, while 0x08 is neither.
    const bool sixteenBit = (format & 0x10) != 0;
    const bool grey = (format & 0x0C) == 0x0C;
    // The allocation is kept only if size, format and image all still match. The pixels are
    // fetched again below in either case.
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
        // The old buffer had the previous size or format. An eight-bit format is served straight
        // from the image, so it needs no separate buffer.
        texture.FreeBuffer();
        texture.descriptor.mTexture.buffer = texture.image->GetImageData();
        if (sixteenBit)
        {
            // A sixteen-bit 256 by 256 image at 8 bytes per pixel takes 524288 bytes. The
            // allocation may fail, which is why the result is tested.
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
        // With no texture set, or no system to fetch it, the kit gets zeroed pixels of the
        // requested size rather than those left from an earlier request.
        texture.image->ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::kClearModeAll);
        if (texture.buffer)
            memset(texture.buffer, 0, size_t(bytesPerPixel) * width * height);
    }
    // The last size and format are recorded before the buffer is allocated, so after a failed
    // allocation a repeated request can take the reuse path with a null buffer and ends here.
    if (texture.descriptor.mTexture.buffer == nullptr)
        return nullptr;
    // Registers the handle with the material's id, after the pixels are ready; the handle is null
    // while no kit data is set.
    if (system)
        system->AddMaterialWithImageInput(m_SubstanceData ? m_SubstanceData->m_Handle : nullptr, m_MaterialInstanceID);
    return &texture.descriptor;
}
