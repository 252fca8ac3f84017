#pragma once
// Textures and samplers on Metal. Every texture identifier the backend knows maps (through the
// engine's TextureIdMap) to a record of its Metal texture and its sampler settings, whether the
// texture was uploaded here, is a render surface's or was registered by a plug-in. Sampler states
// are made once per distinct setting. Device thread only.
#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

namespace metal
{
// Cells of one size from 4096-byte blocks of 255 cells each; a free cell's first byte names the
// next free cell of its block. Allocation takes from the block it last allocated from, else the
// first block with room, else a new block; freeing finds the cell's block (the one it last freed
// into first). Blocks go back to the system only when the allocator is destroyed. One thread.
template<size_t kCellSize>
class FixedSizeAllocator
{
public:
    enum
    {
        kCellsPerBlock = 255,
        kBlockSize = 4096
    };
    explicit FixedSizeAllocator(MemLabelId label) : m_Label(label) {}
    ~FixedSizeAllocator();
    FixedSizeAllocator(const FixedSizeAllocator&) = delete;
    FixedSizeAllocator& operator=(const FixedSizeAllocator&) = delete;

    // Null when no block could be had.
    void* Alloc();
    // Null and cells of another allocator are ignored.
    void Free(void* cell);
    size_t GetBlockCount() const;
    size_t GetLiveCellCount() const { return m_Live; }

private:
    struct Block
    {
        uint8_t cells[kCellsPerBlock * kCellSize];
        Block* next;
        uint8_t firstFree;
        uint8_t freeCount;
    };
    static_assert(sizeof(Block) <= kBlockSize, "a block fits its 4096 bytes");
    static bool Contains(const Block* block, const void* cell);
    Block* m_First = nullptr;
    Block* m_LastAllocated = nullptr;
    Block* m_LastFreed = nullptr;
    size_t m_Live = 0;
    MemLabelId m_Label;
};

// The process-wide allocator of texture records (made by the runtime's initialisation, or on first
// use where the runtime is not started; destroyed by its clean-up once no record is left in it).
FixedSizeAllocator<16>* GetTextureRecordAllocator();

// The Metal pixel format of a texture format (invalid, 0, when Metal has none), and in upload the
// format its bytes must be converted to first (the format itself unless Metal lacks its layout).
int PixelFormat(int textureFormat, bool sRGB, int& upload);

class TexturesMetal
{
public:
    // Compared byte by byte: four zero bytes, filter (0 point, 1 bilinear, 2 trilinear), wrap
    // (0 repeat, 1 clamp), anisotropy (0 off) and flags (bit 0 mipmaps; 2 for a registered surface).
    struct MetalSampler
    {
        uint8_t reserved[4] = {};
        uint8_t filter = 0;
        uint8_t wrap = 0;
        uint8_t aniso = 0;
        uint8_t flags = 0;
        bool operator<(const MetalSampler& other) const { return memcmp(this, &other, sizeof(*this)) < 0; }
    };
    struct Record
    {
        TextureHandle texture = nullptr;
        MetalSampler sampler;
    };
    static_assert(sizeof(Record) == 16, "a texture record is one 16-byte cell");

    explicit TexturesMetal(MetalApi& api) : m_Api(api) {}
    // Removes every identifier entered here and releases the sampler states.
    ~TexturesMetal();
    TexturesMetal(const TexturesMetal&) = delete;
    TexturesMetal& operator=(const TexturesMetal&) = delete;

    // data holds dataSize bytes: each slice sliceSize bytes after the last, each slice the packed mip
    // chain of the source format. A chain that the bytes do not cover is refused with an error.
    void UploadTexture(TextureID id, int dimension, int format, const uint8_t* data, size_t dataSize, size_t sliceSize,
                       int width, int height, int depthOrSlices, int mipCount, int colorSpace);
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format);
    void SetTextureParams(TextureID id, int filter, int wrap, int anisoLevel, bool hasMipMap);

    // Takes a reference to texture; an identifier with a record keeps its sampler settings.
    void AddCreatedTexture(TextureID id, TextureHandle texture, bool surface);
    void RemoveCreatedTexture(TextureID id);
    TextureHandle GetNativeTexture(TextureID id) const;
    const Record* GetRecord(TextureID id) const;

    // The shared 4x4 RGBA8 texture (made on first use, never filled) for the identifier, sampled
    // bilinear, clamped, anisotropy 1, without mipmaps.
    void RegisterDummyTexture2D(TextureID id);
    TextureHandle GetDummyTexture2D() const { return m_DummyTexture2D; }

    SamplerHandle GetSampler(const MetalSampler& key);
    size_t GetSamplerCount() const { return m_Samplers.size(); }
    // Binds the identifier's texture and sampler for a stage (0 compute, 1 vertex, 2 fragment) of the
    // encoder (the compute stage takes both at textureIndex); false when the identifier has no texture.
    bool SetTexture(int stage, int textureIndex, int samplerIndex, TextureID id, EncoderHandle encoder);
    void ClearTextureResources();

private:
    Record* Find(TextureID id) const;
    Record* Enter(TextureID id, TextureHandle texture);

    MetalApi& m_Api;
    std::map<MetalSampler, SamplerHandle> m_Samplers;
    // Every record entered here (also into the engine's TextureIdMap), by identifier.
    std::map<uint32_t, Record*> m_Records;
    // The descriptor of each texture uploaded here.
    std::map<uint32_t, TextureDescriptor> m_Layouts;
    // Lives as long as the device (the player's whole run).
    TextureHandle m_DummyTexture2D = nullptr;
};
} // namespace metal
