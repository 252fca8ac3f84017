#pragma once
// Texture: the abstract base of every texture asset, and the process-wide texture state that the
// quality settings drive (anisotropy mode, master texture limit). Only what the player lifecycle
// needs exists yet: no pixel data, no upload. The global setters count how often they changed
// something, so that callers can see a change was applied. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/NamedObject.h"

// The sampling settings of one texture. The anisotropy limits are process-wide: every texture's
// anisotropic level is held between them when it applies its settings.
struct TextureSettings
{
    int m_FilterMode = 1;
    int m_Aniso = 1;
    float m_MipBias = 0.0f;
    int m_WrapMode = 0;

    static void SetAnisoLimits(int minAniso, int maxAniso);
    static void GetAnisoLimits(int& minAniso, int& maxAniso);
};

// Texture dimension numbers; "any" accepts every dimension (and defaults to the 2D texture).
enum TextureDimension
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6
};

class Texture : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Texture, NamedObject)
public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // 2 for a two-dimensional texture.
    virtual int GetDimension() const = 0;
    virtual int GetTextureLayerCount() const { return 1; }
    virtual bool HasMipMap() const { return false; }
    // Hands the sampling settings to the device; counted, so that callers can see it ran.
    virtual void ApplySettings() { ++m_ApplySettingsCount; }
    int GetApplySettingsCount() const { return m_ApplySettingsCount; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    virtual void UploadToGfxDevice() {}
    virtual void UnloadFromGfxDevice(bool) {}
    virtual bool ExtractImageImpl() const { return false; }
    virtual size_t GetStorageMemorySize() const { return 0; }

    TextureID GetTextureID() const { return m_TexID; }
    // What property sheets read when a texture is bound; plain textures are neither scaled nor VR targets.
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual int GetVRUsage() const { return 0; }
    virtual float GetTexelSizeX() const { return GetDataWidth() > 0 ? 1.0f / float(GetDataWidth()) : 1.0f; }
    virtual float GetTexelSizeY() const { return GetDataHeight() > 0 ? 1.0f / float(GetDataHeight()) : 1.0f; }
    virtual int GetUsageMode() const { return 0; }
    virtual int GetStoredColorSpace() const { return 0; }

    // Anisotropy mode 0 off, 1 per texture, 2 forced on. A different mode is stored and the loaded
    // textures re-apply their filtering; the same mode does nothing.
    static void SetAnisoLimit(int mode);
    static int GetAnisoLimit();
    // The number of top mip levels every texture skips. A different value is stored (and, with
    // reload, the loaded textures upload again); the same value does nothing.
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    // How many calls of the two setters changed the global value (tests, diagnostics).
    static int GetGlobalSettingsChangeCount();
    // Back to mode 0 and limit 0 (engine clean-up, tests).
    static void ResetGlobalSettings();

protected:
    TextureID m_TexID;
    TextureSettings m_TextureSettings;
    int m_ApplySettingsCount = 0;
};

// The two-dimensional texture asset: its size and mip count, and the pixels of its top level
// when they were given to it on the CPU (nothing reads the device's copy back yet).
class Texture2D : public Texture
{
    TAVLO_DECLARE_OBJECT(Texture2D, Texture)
public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    // Negative sizes become 0, a mip count below 1 becomes 1. Readable pixels of another size are
    // dropped.
    void InitTexture(int width, int height, int mipCount);
    // Sets the size (one mip level) and the readable pixels: width x height 32-bit pixels, bytes
    // B G R A, top row first.
    void SetPixelsBGRA32(int width, int height, const uint8_t* pixels);
    // The readable pixels in that layout, at the texture's size; false when it has none.
    bool ReadPixelsBGRA32(std::vector<uint8_t>& pixels) const;

private:
    int m_Width = 0;
    int m_Height = 0;
    int m_MipCount = 1;
    std::vector<uint8_t> m_ReadablePixels;
};
