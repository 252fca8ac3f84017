#pragma once
// The vertex block of a mesh: up to eight attribute channels in up to four interleaved streams, laid
// out by one rule everywhere (channels in channel order inside a stream, packed from offset 0; each
// non-empty stream starts on a 16-byte boundary; streams follow each other in stream order). Readers
// of stored records recompute every offset by that rule instead of trusting the stored ones.
// Plain data, no locking: the owner (the mesh's shared geometry record) decides who may write.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

enum : uint32_t
{
    kShaderChannelsAll = 0xFF,
    kShaderChannelTexCoordsMask = 0x78
};
// Binding names under which shaders refer to the channels, indexed by channel.
extern const char* const kShaderChannelNames[kShaderChannelCount];

enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16,
    kChannelFormatColor,
    kChannelFormatByte,
    kChannelFormatUInt32,
    kChannelFormatCount
};
extern const uint8_t kVertexChannelFormatSizes[kChannelFormatCount];
// A format outside the table has size 0, so it never moves an offset.
inline uint32_t GetChannelFormatSize(uint8_t format)
{
    return format < kChannelFormatCount ? kVertexChannelFormatSizes[format] : 0;
}

enum : int
{
    kMaxVertexStreams = 4,
    kVertexStreamAlign = 16,
    kVertexDataPadding = 16, // spare zeroed bytes after every block
    kVertexDataAlignment = 32
};

struct ChannelFormatDimension
{
    uint8_t format = kChannelFormatFloat;
    uint8_t dimension = 0; // 0: channel absent
};

struct VertexChannelsLayout
{
    ChannelFormatDimension channels[kShaderChannelCount];
};

struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    ChannelFormatDimension GetFormatDimension() const { return {format, dimension}; }
    uint32_t CalcSize() const { return GetChannelFormatSize(format) * dimension; }
    bool operator==(const ChannelInfo& o) const
    {
        return stream == o.stream && offset == o.offset && format == o.format && dimension == o.dimension;
    }

    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const TransferMetaFlags flags = TransferMetaFlags(kHideInEditorMetaFlag);
        transfer.Transfer(stream, "stream", flags);
        transfer.Transfer(offset, "offset", flags);
        transfer.Transfer(format, "format", flags);
        transfer.Transfer(dimension, "dimension", flags);
    }
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
    uint8_t padding[3] = {0, 0, 0};

    bool operator==(const StreamInfo& o) const
    {
        return channelMask == o.channelMask && offset == o.offset && stride == o.stride;
    }
};

// The eight channel descriptions as one value, ordered byte by byte so that it can key a map.
struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];

    bool operator<(const VertexChannelsInfo& o) const { return memcmp(channels, o.channels, sizeof(channels)) < 0; }
    bool operator==(const VertexChannelsInfo& o) const { return memcmp(channels, o.channels, sizeof(channels)) == 0; }
};
static_assert(sizeof(VertexChannelsInfo) == 32, "compared and copied as 32 bytes");

namespace VertexLayouts
{
extern const VertexStreamsLayout kVertexStreamsDefault;
extern const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit;
extern const VertexChannelsLayout kVertexChannelsDefault;
} // namespace VertexLayouts

// The description of a vertex block. A bare description does not own the memory it points at.
class VertexDataInfo
{
public:
    VertexDataInfo();

    void UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                       const VertexStreamsLayout& streams, const VertexChannelsLayout& channels);
    VertexChannelsLayout GetChannelsLayout() const;
    VertexStreamsLayout GetStreamsLayout() const;
    int GetStreamIndex(ShaderChannel channel) const;
    int GetActiveStreamCount() const;
    // Describes external memory as one tightly packed channel in stream 0 (used on a fresh description).
    void SetAsSingleChannel(void* data, uint32_t vertexCount, ShaderChannel channel,
                            const ChannelFormatDimension& format);

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    VertexChannelsInfo GetChannelsInfo() const;
    bool HasChannel(ShaderChannel channel) const { return m_Channels[channel].IsValid(); }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    size_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    bool IsDynamicBatchCompatible() const { return m_DynamicBatchCompatible; }
    // The channel's first byte (of vertex 0) and the stride between vertices; null when absent.
    uint8_t* GetChannelDataPtr(ShaderChannel channel) const;
    uint32_t GetChannelStride(ShaderChannel channel) const { return m_Streams[m_Channels[channel].stream].stride; }

protected:
    void UpdateDynamicBatchFlag();

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint64_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    bool m_DynamicBatchCompatible;
};

// False when a position, normal or tangent is not 32-bit float; otherwise whether the texture
// coordinates together take a multiple of 4 bytes. (The graphics device's rule, kept here until the
// device offers it.)
bool IsVertexFormatCompatibleWithDynamicBatching(const VertexDataInfo& info);

// A description that owns its block: data size + 16 bytes, 32-byte aligned, "VertexData" label,
// zeroed when allocated.
class VertexData : public VertexDataInfo
{
public:
    VertexData() {}
    ~VertexData() { Deallocate(); }
    VertexData(const VertexData& source, uint32_t copyChannels, const VertexStreamsLayout& streams,
               const VertexChannelsLayout& channels);
    VertexData(const VertexData& source, uint32_t copyChannels);
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void Deallocate();
    // Frees any block and allocates a zeroed one of size + 16 bytes; false (logged) when none could be had.
    bool AllocateMemory(size_t size);
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                const VertexChannelsLayout& channels);
    void SwapEndianess();
    void Swap(VertexData& other);

    static void ConvertLegacyShaderChannels(ChannelInfo* channels, const ChannelInfo* oldChannels, int lastIndex);
    static uint32_t ConvertLegacyShaderChannelMask(uint32_t mask) { return (mask & 0x1F) + ((mask & 0x20) * 4); }

    // Instance identifier of the object that holds this block, named in the readers' messages.
    void SetOwnerInstanceID(int instanceID) { m_OwnerInstanceID = instanceID; }

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void RemoveAllChannels();
    static constexpr uint64_t kRejectedLayout = ~uint64_t(0);
    // Rebuilds the layout from stored channel entries, checked here once; returns the bytes the
    // layout needs, or kRejectedLayout (logged) when the record ends without channels.
    uint64_t ReadStoredChannels(const dynamic_array<ChannelInfo>& stored);
    // Takes the stored block: sized by the layout, filled from what the record holds of it.
    void ReadStoredBlock(uint64_t layoutSize, uint32_t storedSize, const uint8_t* bytes);
    // A block of size bytes whose contents the caller writes whole; only the padding is zeroed.
    bool AllocateForRead(uint32_t size);
    // A record without stored bytes keeps the block already held, as long as it covers the layout.
    void KeepHeldBlock(uint64_t layoutSize, uint32_t heldBytes);

    int m_OwnerInstanceID = 0;
};

inline void swap(VertexData& a, VertexData& b)
{
    a.Swap(b);
}

void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams,
                  const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                  const ChannelInfo* dstChannels, uint8_t* dstData);
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexDataInfo& source,
                            VertexDataInfo& destination);
void ClearVertexDataChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexDataInfo& info);
void RemapVertexDataChannels(const uint32_t* sourceIndices, uint32_t newVertexCount, VertexData& data);
uint32_t CalculateVertexSize(uint32_t channelMask, const VertexChannelsLayout& layout, uint32_t* offsets = nullptr);
uint32_t BuildSingleStreamChannelInfo(uint32_t channelMask, const VertexChannelsLayout& layout, ChannelInfo* out);
uint32_t BuildSingleStreamChannelInfo(uint32_t channelMask, const VertexChannelsLayout& layout, uint32_t otherMask,
                                      const VertexChannelsLayout& otherLayout, ChannelInfo* out);

// Stored form: "m_CurrentChannels", "m_VertexCount", "m_Channels" (always 8 entries written) and the
// whole block as "m_DataSize" typeless bytes. Reading converts the 0- and 6-entry forms of older
// records and recomputes the layout.
template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    const TransferMetaFlags flags = TransferMetaFlags(kHideInEditorMetaFlag);
    const uint32_t heldBytes = m_Data != nullptr ? m_DataSize : 0;
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", flags);
    transfer.Transfer(m_VertexCount, "m_VertexCount", flags);

    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if (!transfer.IsReading())
        channels.assign(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", flags);
    uint64_t layoutSize = 0;
    if (transfer.IsReading())
        layoutSize = ReadStoredChannels(channels);

    uint32_t storedSize = transfer.IsReading() ? 0 : (m_Data != nullptr ? m_DataSize : 0);
    transfer.TransferTypeless(&storedSize, "m_DataSize", flags);
    if constexpr (requires { transfer.LastFieldWasRead(); })
    {
        // The type-tree reader keeps the old block when the stored type lacks the field.
        if (!transfer.LastFieldWasRead())
        {
            KeepHeldBlock(layoutSize, heldBytes);
            return;
        }
    }
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(storedSize, m_Data);
        return;
    }
    // The usual record holds exactly what its layout needs: read straight into the block.
    if (storedSize != 0 && layoutSize == storedSize && AllocateForRead(storedSize))
    {
        transfer.TransferTypelessData(storedSize, m_Data);
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (storedSize != 0 && !bytes.resize_uninitialized(storedSize, kExactResize))
        storedSize = 0;
    transfer.TransferTypelessData(storedSize, bytes.data());
    ReadStoredBlock(layoutSize, storedSize, bytes.data());
}
