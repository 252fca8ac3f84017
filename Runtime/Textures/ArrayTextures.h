#pragma once
// The textures that hold a stack of images sampled as one: CubemapArray (cubemaps of six square
// faces), Texture2DArray (equal 2D slices) and Texture3D (a volume). Each keeps its CPU pixels in
// one private 32-byte aligned buffer, uploads it whole in one device call and has no streaming;
// the GPU size is the data size. Reading runs on the loading thread, the rest on the main thread.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

class ImageReference;

// Members shared by the three classes' bodies (kept per class, as each owns its buffer).
struct TextureStackData
{
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    uint32_t m_ImageSize = 0;
    bool m_TextureUploaded = false;
    bool m_IsReadable = true;
    bool m_CannotReupload = false;
};

// The members the three classes share, all over their one buffer m_Stack: the device lifecycle,
// UploadTexture (the whole buffer in one device call), UpdateImageData (mips rebuilt first when
// asked), RebuildMipMap (refused, logged, for compressed formats), DestroyTexture (frees the
// buffer and the GPU copy) and the accessors of the format and the buffer.
// clang-format off
#define TEXTURE_STACK_MEMBERS()                                                                   \
public:                                                                                           \
    size_t GetRuntimeMemorySize() const override { return m_Stack.m_DataSize; }                   \
    bool CanReuploadDataToGfxDevice() const override;                                             \
    void Reset() override;                                                                        \
    void MainThreadCleanup() override;                                                            \
    void AwakeFromLoad(AwakeFromLoadMode mode) override;                                          \
    void UnloadFromGfxDevice(bool forceUnloadAll) override;                                       \
    void UploadToGfxDevice() override;                                                            \
    void UploadTexture();                                                                         \
    void UpdateImageData(bool rebuildMipMaps);                                                    \
    void RebuildMipMap();                                                                         \
    void DestroyTexture();                                                                        \
    TextureFormat GetFormat() const { return m_Format; }                                          \
    const uint8_t* GetRawData() const { return m_Stack.m_Data; }                                  \
    uint32_t GetDataSize() const { return m_Stack.m_DataSize; }                                   \
    bool IsReadable() const { return m_Stack.m_IsReadable; }                                      \
    void SetIsReadable(bool readable) { m_Stack.m_IsReadable = readable; }                        \
    void SetCannotReupload(bool cannot) { m_Stack.m_CannotReupload = cannot; }                    \
    bool IsUploaded() const { return m_Stack.m_TextureUploaded; }
// clang-format on

class CubemapArray : public Texture
{
    TAVLO_DECLARE_OBJECT(CubemapArray, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CubemapArray(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CubemapArray() override;
    TEXTURE_STACK_MEMBERS()

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Width; }
    int GetTextureLayerCount() const override { return m_CubemapCount * 6; }
    int GetDimension() const override { return kTexDimCubeArray; }
    virtual int GetCubemapCount() const { return m_CubemapCount; }

    // Every refusal logged; the sizes are stored only once the request passed every test.
    bool InitTexture(int width, int height, int cubemapCount, TextureFormat format, bool mipChain);

    void SetPixels(int pixelCount, const ColorRGBAf* colors, CubemapFace face, int arrayElement, int mip);
    void SetPixels32(int pixelCount, const ColorRGBA32* colors, CubemapFace face, int arrayElement, int mip);
    bool GetPixels(int pixelCount, ColorRGBAf* out, CubemapFace face, int arrayElement, int mip) const;
    bool GetPixels32(int pixelCount, ColorRGBA32* out, CubemapFace face, int arrayElement, int mip) const;

    uint32_t GetImageSize() const { return m_Stack.m_ImageSize; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint8_t* LevelStart(CubemapFace face, int arrayElement, int mip, int& side) const;
    bool CheckArgs(int pixelCount, const void* buffer, CubemapFace face, int arrayElement, int mip) const;

    int m_Width = 0;
    int m_CubemapCount = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    TextureStackData m_Stack;
};

class Texture2DArray : public Texture
{
    TAVLO_DECLARE_OBJECT(Texture2DArray, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Texture2DArray(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2DArray() override;
    TEXTURE_STACK_MEMBERS()

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetTextureLayerCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim2DArray; }

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);

    void SetPixels(int pixelCount, const ColorRGBAf* colors, int arrayElement, int mip);
    void SetPixels32(int pixelCount, const ColorRGBA32* colors, int arrayElement, int mip);
    bool GetPixels(int pixelCount, ColorRGBAf* out, int arrayElement, int mip) const;
    bool GetPixels32(int pixelCount, ColorRGBA32* out, int arrayElement, int mip) const;

    uint8_t* GetRawData() { return m_Stack.m_Data; }
    uint32_t GetImageSize() const { return m_Stack.m_ImageSize; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint8_t* LevelStart(int arrayElement, int mip, int& width, int& height) const;
    bool CheckArgs(int pixelCount, const void* buffer, int arrayElement, int mip) const;

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    TextureStackData m_Stack;
};

class Texture3D : public Texture
{
    TAVLO_DECLARE_OBJECT(Texture3D, Texture)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kMaxSize = 2048;

    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture3D() override;
    TEXTURE_STACK_MEMBERS()

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetTextureLayerCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim3D; }

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);

    // A level is wl x (hl x dl) pixels: its depth slices stacked vertically.
    void SetPixels(int pixelCount, const ColorRGBAf* colors, int mip);
    void SetPixels32(int pixelCount, const ColorRGBA32* colors, int mip);
    bool GetPixels(ColorRGBAf* out, int mip) const;
    bool GetPixels32(ColorRGBA32* out, int mip) const;

    int GetDepth() const { return m_Depth; }
    uint8_t* GetRawData() { return m_Stack.m_Data; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint8_t* LevelStart(int mip, int& width, int& rows, int& pixels) const;

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = kTexFormatARGB32;
    TextureStackData m_Stack;
};

// The bytes of a volume's first mipCount levels; -1 when a level's size is not representable.
int64_t CalculateVolumeDataSize(int width, int height, int depth, TextureFormat format, int mipCount);
