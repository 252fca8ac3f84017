/*
 * Lays vertex channels out in up to four interleaved streams within one block, and grows, copies,
 * converts and loads that block. UpdateStreams turns a vertex count, channel masks and formats
 * into offsets, strides and a total size but leaves the data alone, so its callers allocate and
 * move the bytes around it. CopyChannels carries vertices from one layout to another for the
 * copying constructors and Resize. Loading takes two steps: ReadStoredChannels checks a stored
 * layout and returns its size, then ReadStoredBlock or KeepHeldBlock uses that size to settle the
 * memory.
 */
#include "Runtime/Meshes/VertexData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Strings/StringFormat.h"

const char* const kShaderChannelNames[kShaderChannelCount] = {"vertex",    "normal",    "color",     "texcoord",
                                                              "texcoord1", "texcoord2", "texcoord3", "tangent"};
// Bytes per component, indexed by format. A channel's size is this times its dimension, so a
// normal of three floats takes 12.
const uint8_t kVertexChannelFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};

namespace VertexLayouts
{
const VertexStreamsLayout kVertexStreamsDefault = {{kShaderChannelsAll, 0, 0, 0}};
// 0x83 sets bits 0, 1 and 7, which puts position, normal and tangent in stream 0; 0x7C sets bits 2
// to 6, which puts colour and the four texture coordinates in stream 1.
const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit = {{0x83, 0x7C, 0, 0}};
// With every channel present a vertex takes 12 + 12 + 4 + 4 * 8 + 16 = 76 bytes.
const VertexChannelsLayout kVertexChannelsDefault = {{{kChannelFormatFloat, 3},
                                                      {kChannelFormatFloat, 3},
                                                      {kChannelFormatColor, 4},
                                                      {kChannelFormatFloat, 2},
                                                      {kChannelFormatFloat, 2},
                                                      {kChannelFormatFloat, 2},
                                                      {kChannelFormatFloat, 2},
                                                      {kChannelFormatFloat, 4}}};
} // namespace VertexLayouts

namespace
{
uint32_t RoundUpToStreamAlign(uint64_t offset)
{
    // The mask works only if kVertexStreamAlign is a power of two. The result is cut to 32 bits,
    // so the offset has to fit them.
    return uint32_t((offset + (kVertexStreamAlign - 1)) & ~uint64_t(kVertexStreamAlign - 1));
}

// The zeroing matters to callers: channels and vertices that no copy fills read as 0, and so do
// the spare bytes at the end. Returns null on failure.
uint8_t* AllocateBlock(size_t dataSize)
{
    void* block = TAVLO_MALLOC_ALIGNED(kMemVertexData, dataSize + kVertexDataPadding, kVertexDataAlignment);
    if (block != nullptr)
        memset(block, 0, dataSize + kVertexDataPadding);
    return static_cast<uint8_t*>(block);
}
} // namespace

// ---- VertexDataInfo

VertexDataInfo::VertexDataInfo()
    : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0),
      m_DynamicBatchCompatible(true)
{
}

// Changes the description only; m_Data still holds the old arrangement until the caller replaces
// it. Kept channels retain their format and dimension, added ones take theirs from channels, and
// an active channel that no stream mask names is dropped.
void VertexDataInfo::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                                   const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    // Adding wins where a channel is in both masks. This must come before m_CurrentChannels is
    // cleared, as the kept channels are read from it.
    const uint32_t active = addChannels | (m_CurrentChannels & ~removeChannels);
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    uint64_t runningOffset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        const uint32_t mask = streams.channelMasks[s] & active & kShaderChannelsAll;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint8_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = uint8_t(s);
            channel.offset = stride;
            if (addChannels & (1u << c))
            {
                channel.format = channels.channels[c].format;
                channel.dimension = channels.channels[c].dimension;
            }
            // Channels are packed without gaps in ascending order, which SwapEndianess relies on.
            // The stride is held in 8 bits, so a stream's vertex may take at most 255 bytes.
            stride = uint8_t(stride + channel.CalcSize());
        }
        stream.channelMask = mask;
        // With the hot and cold split and 10 vertices, stream 0 has stride 40 and ends at 400;
        // stream 1, with stride 36, starts at the first aligned offset from there.
        stream.offset = RoundUpToStreamAlign(runningOffset);
        stream.stride = stride;
        m_VertexSize += stride;
        runningOffset = uint64_t(stream.offset) + uint64_t(stride) * vertexCount;
    }
    // Absent channels return to the default entry, so leftovers cannot make two equal layouts
    // differ in the memcmp tests of Resize and the copying constructor.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    }
    m_DataSize = uint32_t(runningOffset);
    UpdateDynamicBatchFlag();
}

VertexChannelsLayout VertexDataInfo::GetChannelsLayout() const
{
    VertexChannelsLayout layout;
    for (int c = 0; c < kShaderChannelCount; ++c)
        layout.channels[c] = m_Channels[c].GetFormatDimension();
    return layout;
}

VertexStreamsLayout VertexDataInfo::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

int VertexDataInfo::GetStreamIndex(ShaderChannel channel) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (m_Streams[s].channelMask & (1u << channel))
            return s;
    }
    // No stream holds the channel; callers must test for this before indexing with the result.
    return -1;
}

int VertexDataInfo::GetActiveStreamCount() const
{
    int count = 0;
    for (const StreamInfo& stream : m_Streams)
        count += stream.channelMask != 0 ? 1 : 0;
    return count;
}

// Describes memory of the caller as one tightly packed channel. Nothing is copied, so data must
// stay alive while this info is used. Offsets and the other entries are not reset, which suits an
// info still in its constructed state.
void VertexDataInfo::SetAsSingleChannel(void* data, uint32_t vertexCount, ShaderChannel channel,
                                        const ChannelFormatDimension& format)
{
    const uint32_t stride = GetChannelFormatSize(format.format) * format.dimension;
    m_Data = static_cast<uint8_t*>(data);
    m_VertexCount = vertexCount;
    m_VertexSize = stride;
    m_Streams[0].stride = uint8_t(stride);
    m_DataSize = stride * vertexCount;
    m_CurrentChannels = 1u << channel;
    m_Streams[0].channelMask = 1u << channel;
    m_Channels[channel].format = format.format;
    m_Channels[channel].dimension = format.dimension;
    UpdateDynamicBatchFlag();
}

VertexChannelsInfo VertexDataInfo::GetChannelsInfo() const
{
    VertexChannelsInfo info;
    memcpy(info.channels, m_Channels, sizeof(info.channels));
    return info;
}

// Address of the channel in vertex 0; later vertices follow at the stream's stride. Null for an
// absent channel, and also for a layout without memory, as after a failed allocation.
uint8_t* VertexDataInfo::GetChannelDataPtr(ShaderChannel channel) const
{
    const ChannelInfo& info = m_Channels[channel];
    if (!info.IsValid() || m_Data == nullptr)
        return nullptr;
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

void VertexDataInfo::UpdateDynamicBatchFlag()
{
    m_DynamicBatchCompatible = IsVertexFormatCompatibleWithDynamicBatching(*this);
}

// Position, normal and tangent must be full floats where present; the colour format is not
// examined.
bool IsVertexFormatCompatibleWithDynamicBatching(const VertexDataInfo& info)
{
    for (ShaderChannel c : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
    {
        const ChannelInfo& channel = info.GetChannel(c);
        if (channel.IsValid() && channel.format != kChannelFormatFloat)
            return false;
    }
    // The texture coordinates together must fill whole 32-bit words: two half floats take 4 bytes
    // and pass, three take 6 and fail.
    uint32_t texCoordBytes = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        texCoordBytes += info.GetChannel(c).CalcSize();
    return texCoordBytes % 4 == 0;
}

// ---- VertexData

VertexData::VertexData(const VertexData& source, uint32_t copyChannels, const VertexStreamsLayout& streams,
                       const VertexChannelsLayout& channels)
{
    UpdateStreams(source.m_VertexCount, copyChannels, 0, streams, channels);
    if (!AllocateMemory(m_DataSize))
        return;
    // Identical layouts allow one block copy, the padding between streams included, in place of a
    // copy per channel.
    if (m_DataSize == source.m_DataSize && m_CurrentChannels == source.m_CurrentChannels &&
        memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0 &&
        std::equal(m_Streams, m_Streams + kMaxVertexStreams, source.m_Streams))
    {
        if (source.m_Data != nullptr)
            memcpy(m_Data, source.m_Data, m_DataSize);
        return;
    }
    // A source without memory leaves the new block zeroed.
    if (source.m_Data != nullptr)
        CopyChannels(m_VertexCount, copyChannels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams,
                     m_Channels, m_Data);
}

VertexData::VertexData(const VertexData& source, uint32_t copyChannels)
{
    // The stream masks come from the source, so a channel it does not have is left out even when
    // copyChannels names it.
    UpdateStreams(source.m_VertexCount, copyChannels, 0, source.GetStreamsLayout(), source.GetChannelsLayout());
    if (!AllocateMemory(m_DataSize) || source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_VertexCount, copyChannels, source.m_Streams, source.m_Channels, source.m_Data, m_Streams,
                     m_Channels, m_Data);
}

// Gives up the block only. Vertex count, channels and m_DataSize keep their values, so a caller
// dropping the vertices must reset those too.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        TAVLO_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

// The old block goes first, so its bytes are lost even when the allocation fails. m_DataSize is
// not set here.
bool VertexData::AllocateMemory(size_t size)
{
    Deallocate();
    m_Data = AllocateBlock(size);
    if (m_Data == nullptr)
    {
        ErrorStringObject(Format("Could not allocate %zu bytes of vertex data", size).c_str(), m_OwnerInstanceID);
        return false;
    }
    return true;
}

// Changes count and layout together and keeps the vertices and channels present both before and
// after; whatever is new reads as zero.
void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streams, const VertexChannelsLayout& channels)
{
    // UpdateStreams overwrites the layout, and without these copies the old bytes could no longer
    // be located.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::copy(m_Streams, m_Streams + kMaxVertexStreams, oldStreams);
    uint8_t* oldData = m_Data;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldSize = m_DataSize;

    UpdateStreams(vertexCount, addChannels, removeChannels, streams, channels);
    // The layout stays described, with zero vertices; only the memory goes.
    if (vertexCount == 0)
    {
        Deallocate();
        return;
    }
    const bool sameLayout = memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
                            std::equal(oldStreams, oldStreams + kMaxVertexStreams, m_Streams);
    // With equal channels and streams every kept byte already lies where the new layout expects
    // it, so resizing the block is enough.
    if (oldData != nullptr && sameLayout)
    {
        void* grown = realloc_internal(oldData, size_t(m_DataSize) + kVertexDataPadding, kVertexDataAlignment,
                                       kMemVertexData, kAllocateOptionNone, __FILE__, __LINE__);
        if (grown != nullptr)
        {
            m_Data = static_cast<uint8_t*>(grown);
            // The tail beyond the kept bytes, the spare bytes included, reads as zero.
            const uint32_t kept = std::min(oldSize, m_DataSize);
            // Going from 10 to 15 vertices of 76 bytes keeps 760 bytes and clears up to 1140 plus
            // the padding. When shrinking, only the padding is cleared.
            memset(m_Data + kept, 0, size_t(m_DataSize) + kVertexDataPadding - kept);
            return;
        }
    }
    // Reached with a changed layout, without an old block, or after a failed realloc; in the last
    // case oldData is still held, and is copied and freed below.
    m_Data = AllocateBlock(m_DataSize);
    if (m_Data == nullptr)
        ErrorStringObject(Format("Could not allocate %u bytes of vertex data", m_DataSize).c_str(), m_OwnerInstanceID);
    if (oldData != nullptr)
    {
        if (m_Data != nullptr)
            CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                         m_Streams, m_Channels, m_Data);
        TAVLO_FREE(kMemVertexData, oldData);
    }
}

// Reverses the bytes of each float and half float in place, so a second call restores the data.
void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0 || uint64_t(stream.stride) * m_VertexCount == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            // Summed from the channel sizes and not taken from channel.offset; the two agree
            // because UpdateStreams packs in this same order.
            uint32_t at = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& channel = m_Channels[c];
                const uint32_t componentSize = GetChannelFormatSize(channel.format);
                if (channel.format == kChannelFormatFloat || channel.format == kChannelFormatFloat16)
                {
                    for (uint32_t k = 0; k < channel.dimension; ++k)
                        std::reverse(vertex + at + k * componentSize, vertex + at + (k + 1) * componentSize);
                }
                // Must advance for formats that were not reversed too, or later channels would be
                // swapped at the wrong bytes. After position and normal, a colour moves it from 24
                // to 28.
                at += componentSize * channel.dimension;
            }
        }
    }
}

// Exchanges layouts and blocks without moving vertex bytes. m_OwnerInstanceID is not exchanged, so
// each object keeps logging against its own owner.
void VertexData::Swap(VertexData& other)
{
    std::swap_ranges(m_Channels, m_Channels + kShaderChannelCount, other.m_Channels);
    std::swap_ranges(m_Streams, m_Streams + kMaxVertexStreams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_DynamicBatchCompatible, other.m_DynamicBatchCompatible);
}

// With lastIndex 5, entries 0 to 4 carry over, texcoord2 and texcoord3 are reset, and old entry 5
// becomes the tangent. The two arrays must be different ones, since entry lastIndex is reset
// before the old one is read.
void VertexData::ConvertLegacyShaderChannels(ChannelInfo* channels, const ChannelInfo* oldChannels, int lastIndex)
{
    for (int c = 0; c < lastIndex; ++c)
        channels[c] = oldChannels[c];
    for (int c = lastIndex; c < kShaderChannelTangent; ++c)
        channels[c] = ChannelInfo();
    channels[kShaderChannelTangent] = oldChannels[lastIndex];
    // Colour counts as four one-byte components in this layout, whatever dimension the old entry
    // had.
    if (channels[kShaderChannelColor].format == kChannelFormatColor)
        channels[kShaderChannelColor].dimension = 4;
}

// Brings m_DataSize to 0 but leaves the vertex count and the block, which the caller has to deal
// with.
void VertexData::RemoveAllChannels()
{
    m_CurrentChannels = 0;
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo();
    UpdateStreams(m_VertexCount, 0, ~0u, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
}

// Needs m_VertexCount to be set already, and m_CurrentChannels too when no channel entries are
// stored. Returns the bytes the layout takes, or kRejectedLayout with all channels removed. It
// neither allocates nor frees.
uint64_t VertexData::ReadStoredChannels(const dynamic_array<ChannelInfo>& stored)
{
    const size_t count = stored.size();
    if (count == 0)
    {
        // Here only a mask describes the channels. Resetting the entries leaves present at 0
        // below, which selects the default streams and formats.
        m_CurrentChannels = ConvertLegacyShaderChannelMask(m_CurrentChannels);
        for (ChannelInfo& channel : m_Channels)
            channel = ChannelInfo();
    }
    else if (count == 6)
        ConvertLegacyShaderChannels(m_Channels, stored.data(), 5);
    else if (count == kShaderChannelCount)
        std::copy(stored.begin(), stored.end(), m_Channels);
    else
    {
        ErrorStringObject("Unknown shader channel count", m_OwnerInstanceID);
        RemoveAllChannels();
        return kRejectedLayout;
    }

    // Checked once here so that every walk of the layout can trust it: the stream byte indexes four
    // streams, the format indexes the size table and a stream's vertex fits its 8-bit stride.
    VertexStreamsLayout streams = {{0, 0, 0, 0}};
    uint32_t strides[kMaxVertexStreams] = {0, 0, 0, 0};
    uint32_t present = 0;
    bool valid = true;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (!channel.IsValid())
            continue;
        // Has to precede the lines below, which index by stream and look up the size of the
        // format.
        if (channel.stream >= kMaxVertexStreams || channel.format >= kChannelFormatCount)
        {
            valid = false;
            break;
        }
        present |= 1u << c;
        streams.channelMasks[channel.stream] |= 1u << c;
        // Summed in 32 bits so that an oversized vertex is noticed; in 8 bits, 260 would wrap to 4
        // and pass.
        strides[channel.stream] += channel.CalcSize();
    }
    for (uint32_t stride : strides)
        valid = valid && stride <= 255;
    if (!valid)
    {
        ErrorStringObject("Corrupt vertex data: a channel names an unknown stream or format, or a stream's vertex "
                          "exceeds 255 bytes",
                          m_OwnerInstanceID);
        RemoveAllChannels();
        return kRejectedLayout;
    }

    // The end of the last stream, computed wide: the stored vertex count is not trusted yet.
    const VertexStreamsLayout& layout = present != 0 ? streams : VertexLayouts::kVertexStreamsDefault;
    uint32_t mask = present != 0 ? present : (m_CurrentChannels & kShaderChannelsAll);
    // Goes through the same offsets as UpdateStreams, which stores them in 32 bits and so must not
    // run before this check. 60,000,000 vertices of 76 bytes reach 4,560,000,000, above the limit
    // of 4,294,967,295, and are rejected.
    uint64_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const uint32_t streamMask = layout.channelMasks[s] & mask;
        if (streamMask == 0)
            continue;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (streamMask & (1u << c))
                stride += present != 0
                              ? m_Channels[c].CalcSize()
                              : GetChannelFormatSize(VertexLayouts::kVertexChannelsDefault.channels[c].format) *
                                    VertexLayouts::kVertexChannelsDefault.channels[c].dimension;
        }
        end = ((end + kVertexStreamAlign - 1) & ~uint64_t(kVertexStreamAlign - 1)) + uint64_t(stride) * m_VertexCount;
    }
    if (end > std::numeric_limits<uint32_t>::max())
    {
        ErrorStringObject(Format("Corrupt vertex data: %u vertices need more than 4 GB", m_VertexCount).c_str(),
                          m_OwnerInstanceID);
        m_VertexCount = 0;
        RemoveAllChannels();
        return kRejectedLayout;
    }
    // Removing the complement discards whatever else m_CurrentChannels held. Offsets in the record
    // have no effect, as UpdateStreams assigns them anew.
    if (present != 0)
        UpdateStreams(m_VertexCount, present, ~present, streams, GetChannelsLayout());
    else
        UpdateStreams(m_VertexCount, mask, ~mask, VertexLayouts::kVertexStreamsDefault,
                      VertexLayouts::kVertexChannelsDefault);
    return m_DataSize;
}

// Takes the result of ReadStoredChannels and the record's byte count. If the layout needs 1200
// bytes, a record of 1300 is logged and its first 1200 are used, while one of 1000 loses all
// vertices and channels.
void VertexData::ReadStoredBlock(uint64_t layoutSize, uint32_t storedSize, const uint8_t* bytes)
{
    Deallocate();
    if (layoutSize == kRejectedLayout)
    {
        m_DataSize = 0;
        return;
    }
    if (layoutSize != storedSize)
    {
        ErrorStringObject(Format("Corrupt vertex data: the record holds %u bytes but its layout needs %u", storedSize,
                                 uint32_t(layoutSize))
                              .c_str(),
                          m_OwnerInstanceID);
        if (layoutSize > storedSize)
        {
            // Never allocated from the stored vertex count alone: a short record loses its vertices.
            m_VertexCount = 0;
            RemoveAllChannels();
            return;
        }
    }
    // Without this, a block of nothing but padding would be allocated.
    if (layoutSize == 0 && storedSize == 0)
        return;
    if (!AllocateMemory(size_t(layoutSize)))
        return;
    // Reads no more than storedSize bytes, because a larger layout has returned above. With null
    // bytes the block stays zeroed.
    if (bytes != nullptr)
        memcpy(m_Data, bytes, size_t(layoutSize));
}

// Makes room for size bytes that the caller must fill; only the padding is cleared. The layout and
// m_DataSize do not change, and a failure is returned but not logged.
bool VertexData::AllocateForRead(uint32_t size)
{
    Deallocate();
    void* block = TAVLO_MALLOC_ALIGNED(kMemVertexData, size_t(size) + kVertexDataPadding, kVertexDataAlignment);
    if (block == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(block);
    memset(m_Data + size, 0, kVertexDataPadding);
    return true;
}

// Keeps the present block if it covers the layout just read, an exact fit included. Otherwise
// block, count and channels go together, so no layout describes memory that is gone.
void VertexData::KeepHeldBlock(uint64_t layoutSize, uint32_t heldBytes)
{
    if (layoutSize != kRejectedLayout && layoutSize <= heldBytes)
        return;
    // ReadStoredChannels has already logged a rejected layout, so only a shortfall is reported
    // here.
    if (layoutSize != kRejectedLayout)
        ErrorStringObject(Format("Corrupt vertex data: the record holds no bytes and the %u bytes kept do not cover "
                                 "the %u its layout needs",
                                 heldBytes, uint32_t(layoutSize))
                              .c_str(),
                          m_OwnerInstanceID);
    Deallocate();
    m_VertexCount = 0;
    RemoveAllChannels();
}

// ---- free functions

namespace
{
// The bits of the float nearest to 1/127, about 0.007874.
const uint32_t kOneOver127Bits = 0x3C010204;

float ByteToFloat(int8_t value)
{
    float scale;
    memcpy(&scale, &kOneOver127Bits, sizeof(scale));
    // 127 gives 1, while -128 lands slightly below -1, at about -1.008.
    return float(value) * scale;
}
uint8_t FloatToColorByte(float value)
{
    const float clamped = std::min(std::max(value, 0.0F), 1.0F);
    // The added half makes the cast round, so 0.5 becomes 128. Clamping first keeps the result
    // within a byte.
    return uint8_t(clamped * 255.0F + 0.5F);
}
int8_t FloatToSignedByte(float value)
{
    const float clamped = std::min(std::max(value, -1.0F), 1.0F);
    // floor is needed for negative values: -0.7 comes to -88.4 with the half added and gives -89,
    // where a bare cast would give -88.
    return int8_t(std::floor(clamped * 127.0F + 0.5F));
}

// One side must be float, so half float to colour is refused. CopyChannels handles equal formats
// before it asks.
bool IsSupportedConversion(uint8_t from, uint8_t to)
{
    if (to == kChannelFormatFloat)
        return from == kChannelFormatFloat16 || from == kChannelFormatColor || from == kChannelFormatByte;
    if (from == kChannelFormatFloat)
        return to == kChannelFormatFloat16 || to == kChannelFormatColor || to == kChannelFormatByte;
    return false;
}

// Reads one component. memcpy is used because a component may lie at an address not aligned for
// its type.
float ReadAsFloat(uint8_t format, const uint8_t* at)
{
    switch (format)
    {
    case kChannelFormatFloat16:
    {
        uint16_t h;
        memcpy(&h, at, 2);
        return HalfToFloat(h);
    }
    case kChannelFormatColor:
        return float(*at) / 255.0F;
    case kChannelFormatByte:
        return ByteToFloat(int8_t(*at));
    default:
    {
        float f;
        memcpy(&f, at, 4);
        return f;
    }
    }
}

// The reverse of ReadAsFloat: writes one component in exactly the size of its format, and the two
// byte formats clamp values out of range.
void WriteFromFloat(uint8_t format, float value, uint8_t* at)
{
    switch (format)
    {
    case kChannelFormatFloat16:
    {
        const uint16_t h = FloatToHalf(value);
        memcpy(at, &h, 2);
        break;
    }
    case kChannelFormatColor:
        *at = FloatToColorByte(value);
        break;
    case kChannelFormatByte:
        *at = uint8_t(FloatToSignedByte(value));
        break;
    default:
        memcpy(at, &value, 4);
        break;
    }
}

// A size known at compile time lets each memcpy become a few moves. Source and destination must
// not overlap.
template<uint32_t kBytes>
void CopyFixed(uint32_t count, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride)
{
    // Elements packed back to back on both sides are one block: copied whole rather than one
    // element at a time.
    if (srcStride == kBytes && dstStride == kBytes)
    {
        if (count != 0)
            memcpy(dst, src, size_t(count) * kBytes);
        return;
    }
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        memcpy(dst, src, kBytes);
}
} // namespace

namespace
{
bool IsExactCopy(const ChannelInfo& source, const ChannelInfo& destination)
{
    return source.format == destination.format && source.dimension == destination.dimension;
}

// Maps a run-time size to a fixed-size copy. False means nothing was copied, so calls for several
// sizes can be chained until one matches.
template<uint32_t kBytes>
bool CopyRunIf(uint32_t bytes, uint32_t count, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride)
{
    if (bytes != kBytes)
        return false;
    CopyFixed<kBytes>(count, src, srcStride, dst, dstStride);
    return true;
}

// Copies the channels that sit side by side in both layouts with the same format as one run per
// vertex; returns the channels it copied.
uint32_t CopyExactRuns(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams,
                       const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                       const ChannelInfo* dstChannels, uint8_t* dstData)
{
    uint32_t copied = 0;
    for (int c = 0; c < kShaderChannelCount;)
    {
        if ((channelMask & (1u << c)) == 0 || !IsExactCopy(srcChannels[c], dstChannels[c]))
        {
            ++c;
            continue;
        }
        const ChannelInfo& first = srcChannels[c];
        const ChannelInfo& firstDst = dstChannels[c];
        uint32_t bytes = first.CalcSize();
        uint32_t run = 1u << c;
        int next = c + 1;
        // The run grows while the next channel is wanted and directly follows on both sides. A
        // channel outside the mask ends it: position, normal and texcoord without colour make runs
        // of 24 and 8 bytes.
        for (; next < kShaderChannelCount; ++next)
        {
            const ChannelInfo& s = srcChannels[next];
            const ChannelInfo& d = dstChannels[next];
            if ((channelMask & (1u << next)) == 0 || !IsExactCopy(s, d) || s.stream != first.stream ||
                d.stream != firstDst.stream || s.offset != first.offset + bytes || d.offset != firstDst.offset + bytes)
                break;
            bytes += s.CalcSize();
            run |= 1u << next;
        }
        const StreamInfo& ss = srcStreams[first.stream];
        const StreamInfo& ds = dstStreams[firstDst.stream];
        const uint8_t* src = srcData + ss.offset + first.offset;
        uint8_t* dst = dstData + ds.offset + firstDst.offset;
        // Position, normal and colour make 28 bytes and go in one pass. A full default vertex of
        // 76 matches no size, so its channels stay unmarked and are copied one by one in
        // CopyChannels.
        if (CopyRunIf<4>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<8>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<12>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<16>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<20>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<24>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<28>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<32>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<40>(bytes, vertexCount, src, ss.stride, dst, ds.stride) ||
            CopyRunIf<48>(bytes, vertexCount, src, ss.stride, dst, ds.stride))
            copied |= run;
        c = next;
    }
    return copied;
}
} // namespace

// Takes bare layout arrays, so Resize can pass the ones it saved. The data pointers are not
// checked, and the two blocks must not overlap.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams,
                  const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                  const ChannelInfo* dstChannels, uint8_t* dstData)
{
    // Channels already copied in runs leave the mask; the loop handles the rest.
    channelMask &=
        ~CopyExactRuns(vertexCount, channelMask, srcStreams, srcChannels, srcData, dstStreams, dstChannels, dstData);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& sc = srcChannels[c];
        const ChannelInfo& dc = dstChannels[c];
        const StreamInfo& ss = srcStreams[sc.stream];
        const StreamInfo& ds = dstStreams[dc.stream];
        const uint8_t* src = srcData + ss.offset + sc.offset;
        uint8_t* dst = dstData + ds.offset + dc.offset;
        const uint32_t srcStride = ss.stride, dstStride = ds.stride;
        const uint32_t srcBytes = sc.CalcSize(), dstBytes = dc.CalcSize();
        if (sc.format == dc.format)
        {
            // Four floats into two fill the whole destination, 8 bytes, and take a fixed-size
            // copy. Two floats into four copy 8 bytes and clear the other 8.
            const uint32_t copied = std::min(srcBytes, dstBytes);
            if (copied == dstBytes && copied == 16)
                CopyFixed<16>(vertexCount, src, srcStride, dst, dstStride);
            else if (copied == dstBytes && copied == 12)
                CopyFixed<12>(vertexCount, src, srcStride, dst, dstStride);
            else if (copied == dstBytes && copied == 8)
                CopyFixed<8>(vertexCount, src, srcStride, dst, dstStride);
            else if (copied == dstBytes && copied == 4)
                CopyFixed<4>(vertexCount, src, srcStride, dst, dstStride);
            else
            {
                for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
                {
                    memcpy(dst, src, copied);
                    memset(dst + copied, 0, dstBytes - copied);
                }
            }
            continue;
        }
        if (!IsSupportedConversion(sc.format, dc.format))
        {
            // The destination keeps its bytes for this channel, and the remaining channels are
            // still copied.
            ErrorString("Unsupported conversion of vertex formats");
            continue;
        }
        const uint32_t common = std::min(sc.dimension, dc.dimension);
        const uint32_t srcSize = GetChannelFormatSize(sc.format), dstSize = GetChannelFormatSize(dc.format);
        // The fourth component of a position is a point's w; every other missing component is 0.
        uint8_t fill[4] = {0, 0, 0, 0};
        // Encoded once in the destination format, then stamped into each vertex. Three floats of
        // position going to four half floats get 1.0 as the fourth.
        WriteFromFloat(dc.format, c == kShaderChannelVertex ? 1.0F : 0.0F, fill);
        for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
        {
            uint32_t k = 0;
            for (; k < common; ++k)
                WriteFromFloat(dc.format, ReadAsFloat(sc.format, src + k * srcSize), dst + k * dstSize);
            for (; k < dc.dimension; ++k)
            {
                if (k == 3)
                    memcpy(dst + k * dstSize, fill, dstSize);
                else
                    memset(dst + k * dstSize, 0, dstSize);
            }
        }
    }
}

// Copies vertices from 0 upwards on both sides; vertexCount is checked against neither count.
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexDataInfo& source,
                            VertexDataInfo& destination)
{
    CopyChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                 destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}

// The vertex range is not checked, so it must lie within the info's count. Channels the info lacks
// are skipped.
void ClearVertexDataChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexDataInfo& info)
{
    if (channelMask == 0 || vertexCount == 0 || info.GetDataPtr() == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !info.HasChannel(ShaderChannel(c)))
            continue;
        const uint32_t stride = info.GetChannelStride(ShaderChannel(c));
        const uint32_t bytes = info.GetChannel(c).CalcSize();
        uint8_t* at = info.GetChannelDataPtr(ShaderChannel(c)) + size_t(firstVertex) * stride;
        // In the one-byte colour format 0xFF in every component is opaque white.
        const int value = c == kShaderChannelColor ? 0xFF : 0;
        for (uint32_t v = 0; v < vertexCount; ++v, at += stride)
            memset(at, value, bytes);
    }
}

// New vertex i is old vertex sourceIndices[i], so vertices may repeat or drop out: 2, 0, 0 gives
// the third vertex and then the first twice.
void RemapVertexDataChannels(const uint32_t* sourceIndices, uint32_t newVertexCount, VertexData& data)
{
    // Built in a separate block, since moving vertices in place could overwrite ones still to be
    // read.
    VertexData remapped;
    remapped.Resize(newVertexCount, data.GetChannelMask(), 0, data.GetStreamsLayout(), data.GetChannelsLayout());
    if (remapped.GetDataPtr() != nullptr && data.GetDataPtr() != nullptr)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (!data.HasChannel(ShaderChannel(c)))
                continue;
            const uint8_t* src = data.GetChannelDataPtr(ShaderChannel(c));
            uint8_t* dst = remapped.GetChannelDataPtr(ShaderChannel(c));
            const uint32_t srcStride = data.GetChannelStride(ShaderChannel(c));
            const uint32_t dstStride = remapped.GetChannelStride(ShaderChannel(c));
            const uint32_t bytes = data.GetChannel(c).CalcSize();
            for (uint32_t i = 0; i < newVertexCount; ++i)
            {
                if (sourceIndices[i] >= data.GetVertexCount())
                {
                    // The new vertex keeps the zeros of its fresh block. The message repeats for
                    // each channel, as the channel loop is the outer one.
                    ErrorString("Index out of range in RemapVertexDataChannels()");
                    continue;
                }
                memcpy(dst + size_t(i) * dstStride, src + size_t(sourceIndices[i]) * srcStride, bytes);
            }
        }
    }
    data.Swap(remapped);
}

// In the default layout the mask 0x0D, for position, colour and first texture coordinate, gives
// offsets 0, 12 and 16 and a size of 24. Offsets of absent channels are not written.
uint32_t CalculateVertexSize(uint32_t channelMask, const VertexChannelsLayout& layout, uint32_t* offsets)
{
    uint32_t size = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[c] = size;
        size += GetChannelFormatSize(layout.channels[c].format) * layout.channels[c].dimension;
    }
    return size;
}

uint32_t BuildSingleStreamChannelInfo(uint32_t channelMask, const VertexChannelsLayout& layout, ChannelInfo* out)
{
    // With an otherMask of 0 the second layout is never read, so passing layout again is harmless.
    return BuildSingleStreamChannelInfo(channelMask, layout, 0, layout, out);
}

// Packs the channels of both masks into one vertex; where both name a channel, channelMask decides
// its format. Entries of out for absent channels stay as they were.
uint32_t BuildSingleStreamChannelInfo(uint32_t channelMask, const VertexChannelsLayout& layout, uint32_t otherMask,
                                      const VertexChannelsLayout& otherLayout, ChannelInfo* out)
{
    uint32_t size = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        if (((channelMask | otherMask) & bit) == 0)
            continue;
        const ChannelFormatDimension& format = (channelMask & bit) ? layout.channels[c] : otherLayout.channels[c];
        out[c].stream = 0;
        // Held in 8 bits, so a channel must start within the first 256 bytes of the vertex.
        out[c].offset = uint8_t(size);
        out[c].format = format.format;
        out[c].dimension = format.dimension;
        size += GetChannelFormatSize(format.format) * format.dimension;
    }
    return size;
}
