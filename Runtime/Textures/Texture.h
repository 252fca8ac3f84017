#pragma once
// Texture: the abstract base of every texture asset, and the process-wide texture state that the
// quality settings drive (anisotropy mode and limits, master texture limit, the map from device
// identifiers to textures). Texture2D: the 2D texture asset, its stored record and its upload. The
// global setters count how often they changed something (diagnostics). Main thread, except reading
// (the loading thread) and the shared pixel data, which the render thread may hold.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Persistence/Transfer/StreamingInfo.h"
#include "Runtime/Textures/AsyncFence.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

class GfxDevice;
struct FileTextureUploadInstruction;
class SharedTextureData;

// The sampling settings of one texture, stored as "GLTextureSettings". The anisotropy limits are
// process-wide: every texture's anisotropic level is held between them when it applies its settings.
struct TextureSettings
{
    int m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;      // 0: none
    float m_MipBias = 0.0f;
    int m_WrapMode = 0; // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    void Reset() { *this = TextureSettings(); }
    void CheckConsistency();
    // 1 without anisotropy or with point filtering, else the level held between the limits.
    int GetAniso() const;
    // Point filtering for half and float formats the device cannot filter.
    void ClearUnsupportedSettingsForColorFormat(TextureFormat format);
    // Hands the settings to the device (the current one, unchecked, without an explicit device); an
    // NPOT 2D texture clamps on a device without full NPOT support.
    void Apply(TextureID texture, int dimension, bool hasMipMaps, int colorSpace, int shadowSamplingMode,
               bool isNPOT) const;
    void Apply(GfxDevice& device, TextureID texture, int dimension, bool hasMipMaps, int colorSpace,
               int shadowSamplingMode, bool isNPOT) const;

    // Stores both, then logs "gUserMinAniso < 1" / "gUserMaxAniso > 16" for values outside 1..16.
    static void SetAnisoLimits(int minAniso, int maxAniso);
    static void GetAnisoLimits(int& minAniso, int& maxAniso);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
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

// With mip maps the device needs full NPOT support (level 2), without any (above 0).
bool IsNPOTTextureAllowed(bool hasMipMaps);
// The size the device receives for a side of size: a multiple of the format's block, and a power of
// two where the device needs one.
int GetNextAllowedTextureSize(int size, bool hasMipMaps, TextureFormat format);
// The source level whose power-of-two size matches the destination's, on the axis needing more.
int SourceMipLevelForBlit(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

class Texture : public NamedObject
{
    TAVLO_DECLARE_OBJECT(Texture, NamedObject)
public:
    enum AnisotropicFiltering
    {
        kAnisoDisable = 0,
        kAnisoEnable = 1,
        kAnisoForceEnable = 2
    };

    // Takes a new identifier from the real device (or the process-wide counter before one exists).
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // 2 for a two-dimensional texture.
    virtual int GetDimension() const = 0;
    virtual int GetTextureLayerCount() const { return 1; }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    // Hands the sampling settings to the device; counted, so that callers can see it ran.
    virtual void ApplySettings();
    int GetApplySettingsCount() const { return m_ApplySettingsCount; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    virtual void UploadToGfxDevice() {}
    virtual void UnloadFromGfxDevice(bool) {}
    virtual bool CanReuploadDataToGfxDevice() const { return true; }
    virtual bool ExtractImageImpl() const { return false; }
    virtual size_t GetStorageMemorySize() const { return 0; }
    virtual int GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNPOTAllowed() const { return false; }
    // Procedural textures are re-made by their own system, not re-uploaded.
    virtual bool IsProceduralTexture() const { return false; }

    TextureID GetTextureID() const { return m_TexID; }
    // The backend's own handle of the device texture (a GL texture name); 0 without a device or
    // before the texture is on it.
    intptr_t GetNativeTexturePtr() const;
    // What property sheets read when a texture is bound; plain textures are neither scaled nor VR targets.
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual int GetVRUsage() const { return 0; }
    virtual float GetTexelSizeX() const { return GetDataWidth() > 0 ? 1.0f / float(GetDataWidth()) : 1.0f; }
    virtual float GetTexelSizeY() const { return GetDataHeight() > 0 ? 1.0f / float(GetDataHeight()) : 1.0f; }
    // (1 / GPU width, 1 / GPU height) as the last upload set them.
    virtual void GetNpotTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    virtual int GetUsageMode() const { return m_UsageMode; }
    virtual int GetStoredColorSpace() const { return m_ColorSpace; }

    // Each stores a different value and re-applies the settings; the same value does nothing.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetMipMapBiasNoDirty(float bias) { SetMipMapBias(bias); }
    void SetUsageMode(int mode);
    void SetStoredColorSpace(int space);
    void SetUsageModeNoDirtyNoApply(int mode) { m_UsageMode = mode; }
    void SetStoredColorSpaceNoDirtyNoApply(int space) { m_ColorSpace = space; }

    // The retain count; the release that brings it to 0 destroys the texture at once.
    void Retain() { ++m_RetainCount; }
    void Release();

    void Reset() override;
    void CheckConsistency() override;
    // Takes the identifier out of the texture map and returns it to the device.
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    // The texture map: device identifier to texture. An identifier already present keeps its texture.
    static void InitializeClass();
    static void CleanupClass();
    static Texture* FindTextureByID(TextureID texture);
    static void AddToTextureIDMap(TextureID texture, Texture* owner);
    static void RemoveFromTextureIDMap(TextureID texture);
    static size_t GetTextureIDMapSize();

    // Anisotropy mode 0 off, 1 per texture (the start), 2 forced on. A different mode is stored, the
    // limits follow it and every live texture re-applies its settings; the same mode does nothing.
    static void SetAnisoLimit(int mode);
    static int GetAnisoLimit();
    // The forced minimum and global maximum level (-1: 9 and 16); a change re-runs the mode's update.
    static void SetGlobalAnisoLimits(int forcedMin, int globalMax);
    // The number of top mip levels every upload skips. A different value is stored (and, with
    // reload, the live textures upload again); the same value does nothing.
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    // Unloads and/or uploads every texture that is not procedural.
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);
    // What follows a reload of the textures: procedural materials regenerate theirs, sprites rebuild
    // their render data. Those subsystems sit above textures and install their calls at start-up
    // (null: nothing follows).
    using ProceduralReloadFunc = void (*)(bool unload, bool load);
    using SpriteReloadFunc = void (*)();
    static void SetReloadFollowers(ProceduralReloadFunc procedural, SpriteReloadFunc sprites);
    static void SetProceduralMaterialReloadAll(ProceduralReloadFunc procedural);
    static void SetSpriteReloadAll(SpriteReloadFunc sprites);
    // How many calls of the two setters changed the global value (tests, diagnostics).
    static int GetGlobalSettingsChangeCount();
    // Back to mode 1, limit 0 and the default aniso limits (engine clean-up, tests).
    static void ResetGlobalSettings();

protected:
    // False when the texture has data or is readable; else reloads it from its file (settings
    // changed at run time kept) and returns true.
    bool ReloadFromStorageIfNeeded(const void* data, bool isReadable);
    // Whether the persistent manager can still read this object from its file.
    bool QueryPersistentManagerForDataAvailability() const;

    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    int m_UsageMode = 0;
    int m_ColorSpace = 0;
    int m_RetainCount = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
    int m_ApplySettingsCount = 0;
};

// What one upload of a 2D mip chain hands the device.
struct UploadTextureDataParams
{
    TextureID textureID;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0; // bytes from data to the end of the chain
    int width = 0;
    int height = 0;
    int mipCount = 1;
    TextureFormat format = kTexFormatARGB32;
    uint32_t uploadFlags = 1;
    int usageMode = 0;
    int colorSpace = 0;
    int masterTextureLimit = 0;
    GfxDevice* device = nullptr;
};

// Uploads the chain, skipping top levels for the master limit (never below 8 pixels a side) and the
// device's maximum size, unpacking crunched data, and sending one placeholder pixel when even the
// last level is too large. False (logged) when crunched data cannot be unpacked or the levels to
// skip lie past dataSize. Any thread: it touches no texture object.
bool UploadTexture2DData(const UploadTextureDataParams& params);
// The placeholder pixel: ARGB32 alpha 255, red 128, green 128, blue 255.
extern const uint8_t kDummyTextureData[4];

// The two-dimensional texture asset: its size, format and mip count, and its CPU pixels when it has
// them (a SharedTextureData of imageCount packed mip chains, rows bottom-up), the size the device
// receives and what of it is on the device.
class Texture2D : public Texture
{
    TAVLO_DECLARE_OBJECT(Texture2D, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum EInitFlags
    {
        kInitNone = 0,
        kInitWithMipMaps = 1,
        kInitUninitializedMemory = 4,
        kInitKeepGpuTextures = 8,
        kInitNativeTexture = 16,
    };
    // The largest side InitTexture (and reading) accepts.
    static constexpr int kMaxTextureSize = 16384;

    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension == 0 ? 2 : m_TextureDimension; }
    int GetGPUWidth() const override { return m_GPUWidth; }
    int GetGPUHeight() const override { return m_GPUHeight; }
    TextureID GetUnscaledTextureID() const override { return m_UnscaledTextureOnDevice ? m_UnscaledTexID : m_TexID; }
    void GetNpotTexelSize(float& x, float& y) const override;
    bool IsNPOTAllowed() const override;
    bool CanReuploadDataToGfxDevice() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void Reset() override;
    void MainThreadCleanup() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(Texture2D); }

    // Negative sizes become 0, a mip count below 1 becomes 1. Pixels of another size are dropped.
    void InitTexture(int width, int height, int mipCount);
    // A new buffer of imageCount images of that size and format (mipCount -1: a full chain with
    // kInitWithMipMaps, else 1; a count the GPU size cannot have: 1), zero-filled unless
    // kInitUninitializedMemory. False, with an error for a bad size or format and silently for a
    // buffer past 32 bits or beyond memory, leaving the texture as it was.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                             intptr_t nativeTexture = 0);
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
    TextureFormat GetDataFormat() const { return m_TextureFormat; }
    int GetInitFlags() const { return m_InitFlags; }
    int GetMipCount() const { return m_MipCount; }
    int GetImageCount() const { return m_PixelData == nullptr ? 0 : m_ImageCount; }
    // HasMipMap() ? the levels of a full chain of the data size : 1.
    int CountDataMipmaps() const;
    // Bytes of one image's chain; the buffer holds GetImageCount() of them.
    size_t GetImageDataSize() const { return m_ImageSize; }
    // Writable bytes: the data is made private first when it is shared.
    uint8_t* GetRawImageData();
    const uint8_t* GetRawImageData() const;
    size_t GetRawImageDataSize() const;
    bool HasPixelData() const;
    // The view of one level of one image; false without pixels, for compressed data or out of range.
    bool GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel);
    // Gives this texture its own copy of pixel data that another holder (the render thread) shares.
    void UnshareTextureData();
    // One more reference to the pixel data (null without); the caller releases it.
    SharedTextureData* AcquireSharedTextureData();
    const SharedTextureData* GetSharedTextureData() const { return m_PixelData; }

    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetCannotReupload() const { return m_CannotReupload; }
    void SetCannotReupload(bool cannot) { m_CannotReupload = cannot; }
    bool IsMainTextureOnDevice() const { return m_MainTextureOnDevice; }
    bool IsUnscaledTextureOnDevice() const { return m_UnscaledTextureOnDevice; }
    TextureID GetUnscaledTexID() const { return m_UnscaledTexID; }

    // Copies (kBlitModeCopy, padding the rest by repeating the border) or scales level 0 of image
    // into destination, decoding compressed data; false, with "Texture is not accessible.", without
    // pixel data.
    bool ExtractImageInternal(ImageReference* destination, int blitMode, int image) const;
    // Copies the blocks of the level of image that best matches width x height (the last level at
    // most) into destination, a compressed image of that size in the texture's format, zeroing what
    // the level does not cover; false, with "Texture data can not be accessed", without pixel data.
    bool ExtractCompressedImageInternal(uint8_t* destination, int width, int height, int image) const;
    // One level of the pixel data into destination (TextureOp<SharedTextureData>::ExtractMipLevel).
    void ExtractMipLevel(SharedTextureData* destination, int image, int mip, bool copyCompressedBlocks,
                         bool scale) const;
    // Rebuilds the mip levels from level 0 of every image; an error for compressed data.
    virtual void RebuildMipMap();
    // Rebuilds the mip levels from level 0 (not for compressed data), then uploads.
    void UpdateImageData();
    // Uploads as the levels are.
    void UpdateImageDataDontTouchMipmap();
    // Uploads the pixel data to the device, with a rescaled copy where the device cannot take the
    // data's size and a padded copy of the unscaled pixels under the second identifier. A texture
    // that is not readable drops its CPU copy afterwards.
    virtual void UploadTexture();
    int GetUploadCount() const { return m_UploadCount; }

    // Uploads, unless the mode carries the flag value 32. A streamed texture waits for its upload
    // to complete instead and keeps no CPU copy.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Loading thread: queues the streamed upload when the pixels live in a resource file.
    void AwakeFromLoadThreaded() override;

    // The streamed upload's fence; no instruction when none was queued.
    AsyncFence GetAsyncFence() const { return m_AsyncFence; }
    // Fills and queues an upload instruction; false when the texture is not streamed.
    bool CreateFileTextureUploadInstruction();
    // The size, format, scaled/padded copies and flags of the upload from the texture's data.
    virtual void UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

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
    // Reads a rectangle of the device's current colour target into the texture at (destX, destY)
    // (GfxDevice::ReadbackImage), clipped to the texture.
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flipVertically,
                    bool recalculateMipMaps);
    // RGB24, RGBA32, ARGB32, ARGBFloat, RGBAHalf, RGBAFloat; Alpha8 on the OpenGL ES and Metal renderers.
    static bool IsSupportedReadPixelsFormat(TextureFormat format, int renderer);
    static bool IsSupportedReadPixelsFormat(TextureFormat format);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // To DXT5 with alpha, else DXT1, every level; needs DXT5 on the device and uncompressed data.
    void Compress(bool highQuality);
    bool ResizeWithFormat(int width, int height, TextureFormat format, int flags);
    bool LoadRawTextureData(const void* bytes, size_t size);
    bool EncodeToPNG(dynamic_array<uint8_t>& out);
    bool EncodeToJPG(dynamic_array<uint8_t>& out, int quality);

protected:
    void DestroyTexture();
    void DeleteGfxTexture();
    // Waits (through the device) until the streamed upload has completed; an error without one.
    void CompleteStreamedUpload();
    void ReleasePixelData();
    void UpdatePOTStatus();
    void CreateScaledAndPaddedData(SharedTextureData** scaled, SharedTextureData** padded);
    SharedTextureData* AllocateScaledOrPaddedData(TextureFormat format) const;
    MemLabelIdentifier PixelDataLabel() const;
    // Checks a read record against itself; false (logged) when its sizes or byte counts disagree.
    bool ValidateStoredRecord(int width, int height, TextureFormat format, int mipCount, int64_t completeImageSize,
                              int imageCount, uint64_t storedBytes) const;
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);

    int m_TextureDimension = 0;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = kTexFormatNone;
    int m_GPUWidth = 0;
    int m_GPUHeight = 0;
    int m_InitFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_MainTextureOnDevice = false;
    bool m_UnscaledTextureOnDevice = false;
    bool m_IsReadable = true;
    bool m_CannotReupload = false;
    TextureID m_UnscaledTexID;
    StreamingInfo m_StreamData;
    AsyncFence m_AsyncFence;
    int m_ImageCount = 1;
    size_t m_ImageSize = 0;
    SharedTextureData* m_PixelData = nullptr;
    int m_UploadCount = 0;
};

// Swaps 16-bit words for formats 2, 7 and 13 and 32-bit words for format 6; other formats stay.
void ConvertTextureEndianessRead(TextureFormat format, uint8_t* data, size_t byteCount);
