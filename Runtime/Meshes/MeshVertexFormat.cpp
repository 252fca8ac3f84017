/*
 * Maps vertex channel layouts to device vertex declarations and supplies the constant streams
 * those declarations may expect. The manager keeps one format per distinct layout; a format looks
 * a request up in its sorted cache under a spin lock and builds the declaration on a miss.
 * AddDefaultStreamsToMeshBuffers then has to append buffers in the order in which the builder
 * numbered its default streams. Device calls for declarations, default channels and default
 * buffers go through the replaceable table s_Device. Static default formats register themselves
 * first, and resolving them needs the manager to exist. The last functions convert layouts to and
 * from their script form.
 */
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    // A hint that the core is in a spin loop; on other architectures the function is empty and the
    // callers simply retry.
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// ---- the graphics device's answers
VertexDeclaration* DeviceVertexDeclaration(const VertexChannelsInfo& channels, bool realDevice)
{
    // Without a real device the main device is the real one; without any, GetGfxDevice reports the
    // caller and answers a device that draws nothing.
    GfxDevice* device = realDevice ? GetUncheckedRealGfxDevice() : nullptr;
    if (device == nullptr)
        device = &GetGfxDevice();
    return device->GetVertexDeclaration(channels);
}
uint32_t DeviceDefaultStreamChannelMask()
{
    return GetGraphicsCaps().requiredShaderChannels;
}
VertexStreamSource DeviceDefaultVertexBuffer(GfxDevice& device, int kind, uint32_t vertexCount)
{
    return device.GetDefaultVertexBuffer(GfxDefaultVertexBufferType(kind), vertexCount);
}

MeshVertexFormatDevice s_Device = {DeviceVertexDeclaration, DeviceDefaultStreamChannelMask, DeviceDefaultVertexBuffer};

// The result indexes two-entry arrays in CreateVertexDeclaration and
// AddDefaultStreamsToMeshBuffers, so it must stay 0 or 1. Channels of one kind share one buffer.
int DefaultStreamKind(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
}
} // namespace

void SetMeshVertexFormatDevice(const MeshVertexFormatDevice& device)
{
    // Declarations that formats have already cached came from the previous table and stay until
    // ClearCache.
    s_Device = device;
}

const MeshVertexFormatDevice& GetMeshVertexFormatDevice()
{
    return s_Device;
}

// ---- MeshVertexFormat

MeshVertexFormat::MeshVertexFormat(uint32_t identifier, const VertexChannelsInfo& channels, bool useRealDevice)
    : m_Identifier(identifier), m_AvailableChannels(0), m_Channels(channels), m_Cache(kMemGeometry),
      m_UseRealDevice(useRealDevice)
{
    // Bit c is set exactly when channel c has a dimension, so channels 0 and 3 alone give 0x9.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (m_Channels.channels[c].dimension != 0)
            m_AvailableChannels |= 1u << c;
    }
}

// Written out because std::atomic cannot be copied: m_Lock is left to its initializer. The manager
// needs this copy to move a new format into its map.
MeshVertexFormat::MeshVertexFormat(const MeshVertexFormat& other)
    : m_Identifier(other.m_Identifier), m_AvailableChannels(other.m_AvailableChannels), m_Channels(other.m_Channels),
      m_Cache(other.m_Cache), m_UseRealDevice(other.m_UseRealDevice)
{
}

uint32_t MeshVertexFormat::GetUsedStreamCount() const
{
    // Gaps count too: channels in streams 0 and 2 give 3, so whatever is appended after them
    // cannot land on a number in use.
    uint32_t highest = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (m_AvailableChannels & (1u << c))
            highest = std::max<uint32_t>(highest, m_Channels.channels[c].stream);
    }
    return highest + 1;
}

// Binary search over entries sorted by key. The result is the insertion position, which may be the
// end or hold a different key, so callers test both. The caller must hold the lock.
size_t MeshVertexFormat::FindKey(uint64_t key) const
{
    const CacheEntry* found = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                                               [](const CacheEntry& entry, uint64_t k) { return entry.key < k; });
    return size_t(found - m_Cache.begin());
}

void MeshVertexFormat::LockRead()
{
    // The lock word is the number of readers, or kWriterMark. A failed exchange loads the current
    // word into expected, so with two readers inside the next try is 2 to 3.
    uint64_t expected = 0;
    while (!m_Lock.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // Readers share the word; only a writer's mark makes them wait.
        if (expected == kWriterMark)
        {
            CpuPause();
            // Without this reset the next try could replace the writer's mark with mark + 1 and
            // enter beside the writer.
            expected = 0;
        }
    }
}

// Succeeds only from 0, that is, once every reader has left. A thread that still holds its own
// read share would therefore wait for ever.
void MeshVertexFormat::LockWrite()
{
    uint64_t expected = 0;
    while (!m_Lock.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
    {
        CpuPause();
        // The failed exchange left the reader count here; the mark may only replace a free lock.
        expected = 0;
    }
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t requestedChannels, const MeshVertexFormat* second)
{
    // Requests that differ only in bits outside this mask share one cache entry. Texture
    // coordinate bits are kept even when absent, because the builder can fill them from a lower
    // set.
    const uint32_t channels = requestedChannels & (m_AvailableChannels | s_Device.getDefaultStreamChannelMask() |
                                                   kShaderChannelTexCoordsMask);
    // The second format's identifier fills the upper half: identifier 3 with channels 0x5 gives
    // 0x300000005. The manager's identifiers start at 1, so such a key never equals one made
    // without a second format. The cast comes before the shift because a 32-bit value cannot be
    // shifted by 32.
    const uint64_t key = second == nullptr ? uint64_t(channels) : (uint64_t(second->m_Identifier) << 32) | channels;

    LockRead();
    size_t at = FindKey(key);
    if (at < m_Cache.size() && m_Cache[at].key == key)
    {
        // Read before the share is given back, since a writer's insertion may move the entries.
        VertexDeclaration* declaration = m_Cache[at].declaration;
        m_Lock.fetch_sub(1, std::memory_order_release);
        return declaration;
    }
    m_Lock.fetch_sub(1, std::memory_order_release);

    // Built without the lock: two threads may build the same one; the first insertion wins.
    VertexDeclaration* declaration = CreateVertexDeclaration(channels, second);
    LockWrite();
    // Another thread may have inserted since the read lock was released, so the earlier position
    // is stale and the key may be present by now.
    at = FindKey(key);
    if (at == m_Cache.size() || m_Cache[at].key != key)
        m_Cache.insert(m_Cache.begin() + at, CacheEntry{key, declaration});
    m_Lock.store(0, std::memory_order_release);
    // Also correct when another thread's entry won, because the device keeps one declaration per
    // distinct description.
    return declaration;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(uint32_t requestedChannels,
                                                             const MeshVertexFormat* second) const
{
    const uint32_t base = GetUsedStreamCount();
    VertexChannelsInfo shifted{};
    uint32_t nextDefaultStream = base;
    if (second != nullptr)
    {
        // Works on a copy, so the second format keeps its own numbering. With base 2, its streams
        // 0 and 1 become 2 and 3, and default streams start at 4.
        shifted = second->m_Channels;
        for (ChannelInfo& channel : shifted.channels)
        {
            if (channel.dimension != 0)
                channel.stream = uint8_t(channel.stream + base);
        }
        nextDefaultStream = base + second->GetUsedStreamCount();
    }
    const uint32_t defaultMask = s_Device.getDefaultStreamChannelMask();
    int defaultStreamOfKind[2] = {-1, -1};
    VertexChannelsInfo out{};
    ChannelInfo lastTexCoord{};
    bool haveTexCoord = false;
    // Stops above the highest requested bit: 0x9 visits channels 0 to 3, and a request of 0 visits
    // none.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= requestedChannels; ++c)
    {
        // Where both formats have a channel, the second one's data wins.
        const ChannelInfo& source = shifted.channels[c].dimension != 0 ? shifted.channels[c] : m_Channels.channels[c];
        const bool isTexCoord = c >= kShaderChannelTexCoord0 && c <= kShaderChannelTexCoord3;
        // Noted before the request test, so a set that was not asked for can still stand in: a
        // request for set 1 alone reads set 0 when only that exists.
        if (isTexCoord && source.dimension != 0)
        {
            lastTexCoord = source;
            haveTexCoord = true;
        }
        if ((requestedChannels & (1u << c)) == 0)
            continue;
        // Real data comes first, then a lower texture coordinate, then a device default. A channel
        // with none of these stays zeroed, which means absent.
        if (source.dimension != 0)
            out.channels[c] = source;
        else if (isTexCoord && haveTexCoord)
            out.channels[c] = lastTexCoord;
        else if (defaultMask & (1u << c))
        {
            const int kind = DefaultStreamKind(c);
            // Numbers are given on first need. If nextDefaultStream is 2 and a kind 1 channel
            // comes first, kind 1 gets stream 2 and kind 0 later gets 3.
            if (defaultStreamOfKind[kind] < 0)
                defaultStreamOfKind[kind] = int(nextDefaultStream++);
            ChannelInfo& channel = out.channels[c];
            channel.stream = uint8_t(defaultStreamOfKind[kind]);
            // A default vertex is two 4-byte halves: normal or colour in the first, tangent or the
            // zero value in the second.
            channel.offset = (c == kShaderChannelNormal || c == kShaderChannelColor) ? 0 : 4;
            channel.format = kChannelFormatColor;
            channel.dimension = 4;
        }
    }
    return s_Device.getVertexDeclaration(out, m_UseRealDevice);
}

// ---- MeshVertexFormatManager

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& channels)
{
    // Objects that ask for their format are made on the loading thread as well as the main thread.
    AutoLock lock(m_Mutex);
    FormatMap::iterator found = m_Formats.find(channels);
    if (found != m_Formats.end())
        return &found->second;
    // Incremented before use, so 0 is never an identifier; the cache keys rely on that.
    ++m_Counter;
    // Map nodes do not move when others are inserted, so the returned pointer survives later
    // requests.
    return &m_Formats.emplace(channels, MeshVertexFormat(m_Counter, channels, false)).first->second;
}

MeshVertexFormat* MeshVertexFormatManager::GetDefault(uint32_t channelMask)
{
    VertexChannelsInfo channels{};
    BuildSingleStreamChannelInfo(channelMask, VertexLayouts::kVertexChannelsDefault, channels.channels);
    return GetMeshVertexFormat(channels);
}

void MeshVertexFormatManager::ReleaseAll()
{
    // Only the cached declarations go. The formats stay in the map, so pointers to them remain
    // valid.
    for (auto& entry : m_Formats)
        entry.second.ClearCache();
}

namespace
{
struct DefaultFormatRegistrations
{
    int count = 0;
    DefaultMeshVertexFormat* entries[DefaultMeshVertexFormat::kMaxRegistrations];
};
DefaultFormatRegistrations& GetDefaultFormatRegistrations()
{
    // Local to the function so that it exists at the first registration, even if static objects of
    // another source file are constructed before this one's.
    static DefaultFormatRegistrations s_Registrations;
    return s_Registrations;
}

MeshVertexFormatManager* s_MeshVertexFormatManager = nullptr;
void CreateMeshVertexFormatManager(void*)
{
    s_MeshVertexFormatManager =
        new (kMemDefault, 16, "Managers", "MeshVertexFormatManager", __FILE__, __LINE__) MeshVertexFormatManager();
}
void DestroyMeshVertexFormatManager(void*)
{
    // The default formats point into the manager.
    CleanupMeshVertexFormatManager();
    TAVLO_DELETE(s_MeshVertexFormatManager, kMemDefault);
    // The null lets a later CleanupMeshVertexFormatManager skip the manager.
    s_MeshVertexFormatManager = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(CreateMeshVertexFormatManager,
                                                          DestroyMeshVertexFormatManager);
} // namespace

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Valid only between the create and destroy callbacks; outside them the pointer is null.
    return *s_MeshVertexFormatManager;
}

MeshVertexFormat* DefaultMeshVertexFormat::GetVertexFormatOrDefault() const
{
    // The fallback is not stored, so each call before resolution repeats the locked map lookup.
    return m_Format != nullptr ? m_Format : GetMeshVertexFormatManager().GetDefault(m_ChannelMask);
}

DefaultMeshVertexFormat::DefaultMeshVertexFormat(uint32_t channelMask) : m_ChannelMask(channelMask)
{
    DefaultFormatRegistrations& registrations = GetDefaultFormatRegistrations();
    // An object past the limit is never resolved: GetVertexFormat keeps returning null, while
    // GetVertexFormatOrDefault still works.
    if (registrations.count >= kMaxRegistrations)
    {
        ErrorString("Too many default vertex formats");
        return;
    }
    // Nothing removes an entry, so the object must outlive every later initialize and cleanup
    // call.
    registrations.entries[registrations.count++] = this;
}

void InitializeMeshVertexFormatManager()
{
    DefaultFormatRegistrations& registrations = GetDefaultFormatRegistrations();
    for (int i = 0; i < registrations.count; ++i)
        registrations.entries[i]->m_Format =
            GetMeshVertexFormatManager().GetDefault(registrations.entries[i]->m_ChannelMask);
}

void CleanupMeshVertexFormatManager()
{
    if (s_MeshVertexFormatManager != nullptr)
        s_MeshVertexFormatManager->ReleaseAll();
    // Unresolved again, as before the graphics started.
    DefaultFormatRegistrations& registrations = GetDefaultFormatRegistrations();
    for (int i = 0; i < registrations.count; ++i)
        registrations.entries[i]->m_Format = nullptr;
}

void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount,
                                    uint32_t requestedChannels, uint32_t availableChannels)
{
    // Requested 0xB with 0x9 available and defaults for 0x6 leaves 0x2.
    const uint32_t missing = requestedChannels & ~availableChannels & s_Device.getDefaultStreamChannelMask();
    bool kindAdded[2] = {false, false};
    // Ascending channel order and one buffer per kind mirror how CreateVertexDeclaration numbers
    // its default streams; change both together.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((missing & (1u << c)) == 0)
            continue;
        const int kind = DefaultStreamKind(c);
        if (kindAdded[kind])
            continue;
        if (buffers.vertexStreamCount >= kMaxVertexStreams)
        {
            static std::atomic<bool> s_Logged{false};
            // The exchange lets a single thread report this, once per process.
            if (!s_Logged.exchange(true))
                ErrorString("The vertex streams of a draw leave no room for a default stream; the channels it would "
                            "supply are left out.");
            continue;
        }
        kindAdded[kind] = true;
        buffers.vertexStreams[buffers.vertexStreamCount++] = s_Device.getDefaultVertexBuffer(device, kind, vertexCount);
    }
}

void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, const DrawBuffersRange& range,
                                    uint32_t requestedChannels, uint32_t availableChannels)
{
    // Sized to reach the last vertex the range addresses: base 100, first 20 and count 30 need 150
    // vertices.
    AddDefaultStreamsToMeshBuffers(device, buffers, range.baseVertex + range.firstVertex + range.vertexCount,
                                   requestedChannels, availableChannels);
}

// ---- script-side layouts

ChannelFormatDimension ScriptingToNativeVertexDataType(uint32_t type)
{
    // Indexed by ScriptingVertexDataType, so the order must match that enum: type 5,
    // kScriptingVertexHalf2, gives two Float16 components.
    static const ChannelFormatDimension kTable[] = {
        {kChannelFormatFloat, 0}, {kChannelFormatFloat, 1},   {kChannelFormatFloat, 2},   {kChannelFormatFloat, 3},
        {kChannelFormatFloat, 4}, {kChannelFormatFloat16, 2}, {kChannelFormatFloat16, 4}, {kChannelFormatColor, 4}};
    if (type <= kScriptingVertexColor32)
        return kTable[type];
    ErrorString("Unknown VertexDataType");
    return {kChannelFormatFloat, 0};
}

uint32_t NativeToScriptingVertexDataType(const ChannelFormatDimension& format)
{
    if (format.format == kChannelFormatColor)
        return kScriptingVertexColor32;
    if (format.format == kChannelFormatFloat16 && format.dimension == 2)
        return kScriptingVertexHalf2;
    if (format.format == kChannelFormatFloat16 && format.dimension == 4)
        return kScriptingVertexHalf4;
    // Relies on None and Float1 to Float4 having the values 0 to 4, so the dimension is itself the
    // answer.
    if (format.format == kChannelFormatFloat && format.dimension <= 4)
        return format.dimension;
    ErrorString("Format does not match a VertexDataType");
    return kScriptingVertexNone;
}

bool ScriptingToNativeVertexLayout(const ScriptingVertexDataLayout* layouts, int streamCount,
                                   VertexStreamsLayout& streams, VertexChannelsLayout& channels)
{
    if (streamCount < 1 || streamCount > kMaxVertexStreams)
    {
        ErrorString("Invalid number of vertex streams");
        return false;
    }
    for (int s = 0; s < streamCount; ++s)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const uint32_t type = layouts[s].types[c];
            if (type == kScriptingVertexNone)
                continue;
            // A dimension left by an earlier stream reveals the duplicate, which is why the
            // outputs must start zeroed. On failure they keep what was written so far.
            if (channels.channels[c].dimension != 0)
            {
                ErrorString(
                    Format("Channel was already defined in another vertex stream: %s", kShaderChannelNames[c]).c_str());
                return false;
            }
            streams.channelMasks[s] |= 1u << c;
            channels.channels[c] = ScriptingToNativeVertexDataType(type);
        }
    }
    // A layout without positions fails here too, since its dimension is still 0.
    const ChannelFormatDimension& position = channels.channels[kShaderChannelVertex];
    if (position.format != kChannelFormatFloat || (position.dimension != 3 && position.dimension != 4))
    {
        ErrorString("Vertex layout requires Float3 or Float4 positions");
        return false;
    }
    return true;
}

int NativeToScriptingVertexLayout(const ChannelInfo* channels, ScriptingVertexDataLayout* layouts, int& streamCount)
{
    streamCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = channels[c];
        if (channel.dimension == 0 || channel.stream >= kMaxVertexStreams)
            continue;
        // Only entries of present channels are written, so the caller clears layouts beforehand
        // and provides one for each stream number that can occur.
        layouts[channel.stream].types[c] = NativeToScriptingVertexDataType(channel.GetFormatDimension());
        streamCount = std::max(streamCount, int(channel.stream) + 1);
    }
    return streamCount;
}
