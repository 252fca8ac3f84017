/*
 * Manages the atlas textures that systems share and the small GPU texture objects made for
 * Enlighten. Systems hold counted uses of a DynamicOutputTextures, which refuses to release its
 * textures while the count is above 0. UpdateGpuTexture passes on pending solver output and flags
 * the shared textures for upload. The updater and texture objects come from GeoNew and must end
 * through Release, the texture taking its updater with it.
 */
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"

DynamicTextureType GetDynamicTextureType(Enlighten::OutputTextureType type)
{
    // Every output type other than directional is treated as irradiance.
    return type == Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL ? kDynamicDirectional : kDynamicIrradiance;
}

int32_t& DynamicOutputTextures::TextureOfSlot(DynamicTextureType slot)
{
    // Returns a reference so that callers can replace the stored id; any slot other than the first
    // two means directionality.
    return slot == kDynamicIrradiance ? m_IrradianceTexture
                                      : (slot == kDynamicDirectional ? m_DirectionalTexture : m_DirectionalityTexture);
}

void DynamicOutputTextures::ReleaseTextures()
{
    if (m_SystemUseCount.load() > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t* id : {&m_IrradianceTexture, &m_DirectionalTexture, &m_DirectionalityTexture})
    {
        // The object may already be gone although its id is still stored. The id is cleared in
        // either case, so a second call does nothing.
        if (*id != 0)
            if (Object* texture = Object::IDToPointer(*id))
                DestroySingleObject(texture);
        *id = 0;
    }
}

AtlasedSystem::~AtlasedSystem()
{
    // One binding for the irradiance output, one for the directional output.
    if (m_OutputTextures != nullptr)
        m_OutputTextures->m_SystemUseCount.fetch_sub(1);
    // A system counts twice, so ReleaseTextures is not let through until both uses of every system
    // are dropped.
    if (m_OutputTextures != nullptr)
        m_OutputTextures->m_SystemUseCount.fetch_sub(1);
}

void AtlasedSystem::UpdateGpuTexture()
{
    Enlighten::CpuSystemSolutionSpace* space = GetSolutionSpace();
    if (space == nullptr || !space->AnyTextureUpdatesPending())
        return;
    space->UpdateGpuTextures();
    if (m_OutputTextures != nullptr)
    {
        // Raised only after the update has run, and only for the two outputs a system binds;
        // directionality is not flagged.
        m_OutputTextures->m_NeedsUpload[kDynamicIrradiance].store(1);
        m_OutputTextures->m_NeedsUpload[kDynamicDirectional].store(1);
    }
}

TavloGPUTextureUpdater* TavloGPUTextureUpdater::Create(Enlighten::TextureFormat format, int rowPitch, void* cpuPointer,
                                                       int width, int height, ColorSpace colorSpace, float rgbmRange,
                                                       Enlighten::OutputTextureType outputType)
{
    auto* updater = Geo::GeoNew<TavloGPUTextureUpdater>("TavloGPUTextureUpdater");
    if (updater == nullptr)
        return nullptr;
    updater->m_Format = format;
    updater->m_RowPitch = rowPitch;
    // Only the pointer is stored, so the memory must stay valid as long as the updater uses it.
    updater->m_CpuPointer = cpuPointer;
    updater->m_Width = width;
    updater->m_Height = height;
    updater->m_ColorSpace = colorSpace;
    updater->m_RGBMRange = rgbmRange;
    updater->m_OutputTextureType = outputType;
    return updater;
}

void TavloGPUTextureUpdater::Release()
{
    Geo::GeoDelete(this, "TavloGPUTextureUpdater this");
}

TavloGPUTexture* TavloGPUTexture::Create(TavloGPUTextureUpdater* updater)
{
    // Allows the result of a failed updater creation to be passed straight in.
    if (updater == nullptr)
        return nullptr;
    // Ownership of the updater passes over on failure too, so the caller must not release it after
    // this call.
    TavloGPUTexture* texture = Geo::GeoNew<TavloGPUTexture>("TavloGPUTexture", updater);
    // The texture owns the updater: without one, nothing else would free it.
    if (texture == nullptr)
        updater->Release();
    return texture;
}

void TavloGPUTexture::Release()
{
    // The updater goes first, while the member can still be read; after GeoDelete this object must
    // not be touched.
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    Geo::GeoDelete(this, "TavloGPUTexture this");
}
