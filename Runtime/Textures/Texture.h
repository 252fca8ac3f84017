#pragma once
// Texture: the abstract base of every texture asset, and the process-wide texture state that the
// quality settings drive (anisotropy mode, master texture limit). Only what the player lifecycle
// needs exists yet: no pixel data, no upload. The global setters count how often they changed
// something, so that callers can see a change was applied. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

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
    virtual int GetMipmapCount() const { return 1; }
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

// The two-dimensional texture asset: its size, format and mip count, and its CPU pixels when it has
// them: one buffer of imageCount packed mip chains, rows bottom-up. Nothing reaches a device yet:
// uploads are counted so that callers can see one ran.
class Texture2D : public Texture
{
    TAVLO_DECLARE_OBJECT(Texture2D, Texture)
public:
    enum EInitFlags
    {
        kInitNone = 0,
        kInitWithMipMaps = 1,
        kInitUninitializedMemory = 4,
    };
    // The largest side InitTexture accepts.
    static constexpr int kMaxTextureSize = 16384;

    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    int GetMipmapCount() const override { return m_MipCount; }
    void Reset() override;

    // Negative sizes become 0, a mip count below 1 becomes 1. Pixels of another size are dropped.
    void InitTexture(int width, int height, int mipCount);
    // A new buffer of imageCount images of that size and format (mipCount -1: a full chain with
    // kInitWithMipMaps, else 1; a count the size cannot have: 1), zero-filled unless
    // kInitUninitializedMemory. False, with an error for a bad size or format and silently for a
    // buffer past 32 bits or beyond memory, leaving the texture as it was.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount);
    // Sets the size (one mip level) and the readable pixels: width x height 32-bit pixels, bytes
    // B G R A, top row first.
    void SetPixelsBGRA32(int width, int height, const uint8_t* pixels);
    // Level 0 of image 0 in that layout, at the texture's size; false when there are no pixels or
    // they are compressed.
    bool ReadPixelsBGRA32(std::vector<uint8_t>& pixels) const;

    // m_TextureFormat: kTexFormatNone (-1) until initialised, which reads as ARGB32.
    TextureFormat GetTextureFormat() const
    {
        return m_TextureFormat == kTexFormatNone ? kTexFormatARGB32 : m_TextureFormat;
    }
    int GetInitFlags() const { return m_InitFlags; }
    int GetMipCount() const { return m_MipCount; }
    int GetImageCount() const { return m_PixelData.empty() ? 0 : m_ImageCount; }
    // HasMipMap() ? the levels of a full chain of the data size : 1.
    int CountDataMipmaps() const;
    // Bytes of one image's chain; the buffer holds GetImageCount() of them.
    size_t GetImageDataSize() const { return m_ImageSize; }
    uint8_t* GetRawImageData() { return m_PixelData.data(); }
    const uint8_t* GetRawImageData() const { return m_PixelData.data(); }
    bool HasPixelData() const { return !m_PixelData.empty(); }
    // The view of one level of one image; false without pixels, for compressed data or out of range.
    bool GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel);
    // Pixel data is held by this texture alone while the device path does not share it yet.
    void UnshareTextureData() {}

    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetCannotReupload() const { return m_CannotReupload; }
    void SetCannotReupload(bool cannot) { m_CannotReupload = cannot; }

    // Copies (kBlitModeCopy, padding the rest by repeating the border) or scales level 0 of image
    // into destination, decoding compressed data; false, with "Texture is not accessible.", without
    // pixel data.
    bool ExtractImageInternal(ImageReference* destination, int blitMode, int image) const;
    // Rebuilds the mip levels from level 0 of every image; an error for compressed data.
    void RebuildMipMap();
    // Rebuilds the mip levels from level 0 (not for compressed data), then uploads.
    void UpdateImageData();
    // Uploads as the levels are.
    void UpdateImageDataDontTouchMipmap();
    int GetUploadCount() const { return m_UploadCount; }

    // Uploads, unless the mode carries the flag value 32.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Script access to the CPU copy. Failures log errors with the instance identifier; reads that
    // fail give opaque white (single pixels) or false. Main thread.
    // True when there are pixels of a non-zero size; else one repeating message saying why.
    bool CheckHasPixelData() const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip, int image);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const;
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const;
    // A whole level as RGBA32, compressed levels decoded (at least one block each way).
    bool GetPixels32(int mip, ColorRGBA32* out, int outCount) const;
    void SetPixels32(int mip, const ColorRGBA32* colors, int colorCount);
    void SetPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors);
    // Reads a rectangle of the current render target into the texture at (destX, destY) through
    // the installed device readback.
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flipVertically,
                    bool recalculateMipMaps);
    // RGB24, RGBA32, ARGB32, ARGBFloat, RGBAHalf, RGBAFloat; Alpha8 on the OpenGL ES and Metal renderers.
    static bool IsSupportedReadPixelsFormat(TextureFormat format, int renderer);
    static bool IsSupportedReadPixelsFormat(TextureFormat format);
    // Copies a rectangle of the device's current colour target into image, true when it did.
    using ReadbackImageFunc = bool (*)(ImageReference& image, int x, int y, int width, int height, int destX,
                                       int destY);
    // The device layer installs its readback; null (the default) reads nothing.
    static void SetReadbackImageFunc(ReadbackImageFunc readback);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // To DXT5 with alpha, else DXT1, every level; needs DXT5 on the device and uncompressed data.
    void Compress(bool highQuality);
    bool ResizeWithFormat(int width, int height, TextureFormat format, int flags);
    bool LoadRawTextureData(const void* bytes, size_t size);
    bool EncodeToPNG(dynamic_array<uint8_t>& out);
    bool EncodeToJPG(dynamic_array<uint8_t>& out, int quality);

private:
    int m_Width = 0;
    int m_Height = 0;
    int m_MipCount = 1;
    int m_ImageCount = 1;
    int m_InitFlags = 0;
    TextureFormat m_TextureFormat = kTexFormatNone;
    size_t m_ImageSize = 0;
    ImagePixels m_PixelData;
    bool m_IsReadable = true;
    bool m_CannotReupload = false;
    int m_UploadCount = 0;
};
