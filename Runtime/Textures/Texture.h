#pragma once
// Texture: the abstract base of every texture asset, and the process-wide texture state that the
// quality settings drive (anisotropy mode, master texture limit). Only what the player lifecycle
// needs exists yet: no pixel data, no upload. The global setters count how often they changed
// something, so that callers can see a change was applied. Main thread.
#include <cstdint>

#include "Runtime/Objects/NamedObject.h"

// The engine's identifier of a texture on the graphics device, 0 for none.
struct TextureID
{
    uint32_t m_ID = 0;
    bool IsValid() const { return m_ID != 0; }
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
    virtual void ApplySettings() {}
    virtual void UploadToGfxDevice() {}
    virtual void UnloadFromGfxDevice(bool) {}
    virtual bool ExtractImageImpl() const { return false; }
    virtual size_t GetStorageMemorySize() const { return 0; }

    TextureID GetTextureID() const { return m_TexID; }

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
};

// The two-dimensional texture asset. No pixels are kept yet.
class Texture2D : public Texture
{
    TAVLO_DECLARE_OBJECT(Texture2D, Texture)
public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDataWidth() const override { return 0; }
    int GetDataHeight() const override { return 0; }
    int GetDimension() const override { return 2; }
};

// The process-wide set of texture identifiers that have a native texture. Identifiers are handed
// out by CreateTextureID and leave the map when their texture is cleaned up. Main thread.
namespace TextureIdMap
{
TextureID CreateTextureID();
void Register(TextureID id);
void Remove(TextureID id);
bool Contains(TextureID id);
} // namespace TextureIdMap
