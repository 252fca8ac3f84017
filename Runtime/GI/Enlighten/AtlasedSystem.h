#pragma once
// The engine's side of a GI system's output: the kit's system plus the atlas record its texels land
// in, and the texture and updater that tell the kit where in an atlas texture's CPU image to write.
// Uploading the textures is the engine's own work on the main thread: the system only raises the
// atlas's upload flags when the kit reports new texels.
#include <atomic>
#include <cstdint>

#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Math/ColorSpace.h"

// The slots of an atlas record.
enum DynamicTextureType
{
    kDynamicIrradiance = 0,
    kDynamicDirectional = 1,
    kDynamicDirectionality = 2,
    kDynamicTextureTypeCount = 3
};

// The directional output goes to slot 1, every other output type to slot 0.
DynamicTextureType GetDynamicTextureType(Enlighten::OutputTextureType type);

// One atlas: the instance ids of its three textures, their upload flags, and how many system output
// bindings and scene-mapping entries use it. The counts change atomically; the flags are set by the
// kit's Update on the main thread and read and cleared by the main thread's upload.
struct DynamicOutputTextures
{
    DynamicOutputTextures() = default;
    ~DynamicOutputTextures() { ReleaseTextures(); }
    DynamicOutputTextures(const DynamicOutputTextures&) = delete;
    DynamicOutputTextures& operator=(const DynamicOutputTextures&) = delete;

    // Destroys the three textures, unless a system still writes into them (logged; nothing goes).
    void ReleaseTextures();
    int32_t& TextureOfSlot(DynamicTextureType slot);

    int32_t m_IrradianceTexture = 0;
    int32_t m_DirectionalTexture = 0;
    int32_t m_DirectionalityTexture = 0;
    std::atomic<uint8_t> m_NeedsUpload[kDynamicTextureTypeCount] = {0, 0, 0};
    // The binding that created the record.
    std::atomic<int32_t> m_SystemUseCount{1};
    std::atomic<int32_t> m_RenderUseCount{0};
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    explicit AtlasedSystem(const Enlighten::RadSystemCore& core) : Enlighten::CpuSystem(core) {}
    // Gives back the two output bindings the system holds on its atlas.
    ~AtlasedSystem() override;

    // True while no lighting was given or the kit has solved the last lighting given.
    bool IsLightingBufferStatic() const { return !HasInputLighting() || IsInputLightingStatic(); }

    // Hands the kit's new texels over and raises the irradiance and directional upload flags.
    void UpdateGpuTexture() override;

    DynamicOutputTextures* m_OutputTextures = nullptr;
};

class TavloGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Null when the memory cannot be had.
    static TavloGPUTextureUpdater* Create(Enlighten::TextureFormat format, int rowPitch, void* cpuPointer, int width,
                                          int height, ColorSpace colorSpace, float rgbmRange,
                                          Enlighten::OutputTextureType outputType);
    void Release() override;
    void* GetCpuAccessiblePointer(int) override { return m_CpuPointer; }
    int GetRowPitch() const override { return m_RowPitch; }
    int GetSlicePitch() const override { return 0; }
    int GetNumMipLevels() const override { return 1; }
    // Uploading is the engine's business on the main thread.
    void Update() override {}
    void UpdateOnWorkerThread() override {}
    bool IsFormat(Enlighten::TextureFormat format) const override { return format == m_Format; }

    Enlighten::TextureFormat m_Format = Enlighten::TEXTURE_FORMAT_RGBM;
    int32_t m_RowPitch = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_CpuPointer = nullptr;
    ColorSpace m_ColorSpace = kLinearColorSpace;
    float m_RGBMRange = Enlighten::kRgbmRange;
    Enlighten::OutputTextureType m_OutputTextureType = Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE;
};

class TavloGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Owns the updater; null for a null updater or when the memory cannot be had.
    static TavloGPUTexture* Create(TavloGPUTextureUpdater* updater);
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    explicit TavloGPUTexture(TavloGPUTextureUpdater* updater) : m_Updater(updater) {}
    template<class T, class... Args>
    friend T* Geo::GeoNew(const char*, Args&&...);
    TavloGPUTextureUpdater* m_Updater;
};
