#pragma once
// The shared, immutable description of where each vertex channel of a set of vertex buffers lives,
// and its cache of device vertex declarations per request. Equal layouts share one format through
// the process-wide MeshVertexFormatManager.
//
// GetVertexDeclaration may run on several threads at once; everything else here (the manager, the
// default-format registrations) runs on the main thread.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData.h"

// A device vertex declaration; the device owns it and keeps one per distinct channel description.
class VertexDeclaration;
class GfxDevice;

// The draw buffers handed to the drawing code.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxVertexStreams];
    VertexDeclaration* vertexDecl = nullptr;
};

// What the formats need of the graphics device. Unless a test installs its own, declarations come
// from the calling thread's device (the real device for a format made to use it), the default-stream
// channels from the graphics capabilities and the default streams from the device drawn with.
struct MeshVertexFormatDevice
{
    // The device's declaration of the channels; the real device instead of the current one when asked.
    VertexDeclaration* (*getVertexDeclaration)(const VertexChannelsInfo& channels, bool realDevice);
    // Channels for which the device supplies constant default streams.
    uint32_t (*getDefaultStreamChannelMask)();
    // A buffer of 8-byte vertices of that kind (0: white colour, zero; 1: z-up normal, x-axis tangent).
    VertexStreamSource (*getDefaultVertexBuffer)(GfxDevice& device, int kind, uint32_t vertexCount);
};
void SetMeshVertexFormatDevice(const MeshVertexFormatDevice& device);
const MeshVertexFormatDevice& GetMeshVertexFormatDevice();

class MeshVertexFormat
{
public:
    MeshVertexFormat(uint32_t identifier, const VertexChannelsInfo& channels, bool useRealDevice);
    // Copies the channels and the cache; the copy's lock starts free.
    MeshVertexFormat(const MeshVertexFormat& other);
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    // The declaration for the requested channels (and the channels of a second format's buffers that
    // follow this one's). Thread-safe; a cache hit allocates nothing.
    VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const MeshVertexFormat* second = nullptr);
    // The uncached builder: missing texture coordinates take the highest lower one present, missing
    // channels the device has defaults for take default streams after the buffers' own.
    VertexDeclaration* CreateVertexDeclaration(uint32_t requestedChannels, const MeshVertexFormat* second) const;
    // 1 + the highest stream of the available channels (1 when none).
    uint32_t GetUsedStreamCount() const;

    uint32_t GetIdentifier() const { return m_Identifier; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    // Empties the declaration cache (keeping its memory). Not concurrent with GetVertexDeclaration.
    void ClearCache() { m_Cache.clear(); }
    size_t GetCacheSize() const { return m_Cache.size(); }

    static constexpr uint64_t kWriterMark = 0xFFFFFFF1u;

private:
    struct CacheEntry
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };
    size_t FindKey(uint64_t key) const;
    void LockRead();
    void LockWrite();

    uint32_t m_Identifier;
    uint32_t m_AvailableChannels;
    VertexChannelsInfo m_Channels;
    dynamic_array<CacheEntry> m_Cache;
    std::atomic<uint64_t> m_Lock{0};
    bool m_UseRealDevice;
};

class MeshVertexFormatManager
{
public:
    // The format of that channel description, made on first request; stable for the process lifetime.
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& channels);
    // The format of the channels laid out as one interleaved stream with the default formats.
    MeshVertexFormat* GetDefault(uint32_t channelMask);
    void ReleaseAll();
    size_t GetFormatCount() const
    {
        AutoLock lock(m_Mutex);
        return m_Formats.size();
    }

private:
    using FormatMap = std::map<VertexChannelsInfo, MeshVertexFormat, std::less<VertexChannelsInfo>,
                               stl_allocator<std::pair<const VertexChannelsInfo, MeshVertexFormat>, kMemGeometry, 16>>;
    FormatMap m_Formats;
    // Formats are never removed, so a format's address stays valid outside the lock.
    mutable Mutex m_Mutex;
    uint32_t m_Counter = 0;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// A renderer's fixed format, declared as a static object and resolved when the graphics start.
class DefaultMeshVertexFormat
{
public:
    explicit DefaultMeshVertexFormat(uint32_t channelMask);
    MeshVertexFormat* GetVertexFormat() const { return m_Format; }
    // The resolved format, or, before the graphics start (or after they went), the manager's
    // default format of the same channels.
    MeshVertexFormat* GetVertexFormatOrDefault() const;
    uint32_t GetChannelMask() const { return m_ChannelMask; }

    enum
    {
        kMaxRegistrations = 20
    };

private:
    friend void InitializeMeshVertexFormatManager();
    friend void CleanupMeshVertexFormatManager();
    uint32_t m_ChannelMask;
    MeshVertexFormat* m_Format = nullptr;
};

// Resolves every registered DefaultMeshVertexFormat, in registration order. Graphics start-up.
void InitializeMeshVertexFormatManager();
// Empties every format's declaration cache (the declarations go with the device) and unresolves the
// default formats. Graphics clean-up.
void CleanupMeshVertexFormatManager();

// Appends the device's default streams that the declaration of those channels expects; the buffers
// must hold exactly the format's used streams already.
void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount,
                                    uint32_t requestedChannels, uint32_t availableChannels);
void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, const DrawBuffersRange& range,
                                    uint32_t requestedChannels, uint32_t availableChannels);

// ---- the script-side description of vertex layouts
enum ScriptingVertexDataType : uint32_t
{
    kScriptingVertexNone = 0,
    kScriptingVertexFloat1,
    kScriptingVertexFloat2,
    kScriptingVertexFloat3,
    kScriptingVertexFloat4,
    kScriptingVertexHalf2,
    kScriptingVertexHalf4,
    kScriptingVertexColor32
};

struct ScriptingVertexDataLayout
{
    uint32_t types[kShaderChannelCount] = {0, 0, 0, 0, 0, 0, 0, 0};
};

ChannelFormatDimension ScriptingToNativeVertexDataType(uint32_t type);
uint32_t NativeToScriptingVertexDataType(const ChannelFormatDimension& format);
// The output layouts must be zero on entry.
bool ScriptingToNativeVertexLayout(const ScriptingVertexDataLayout* layouts, int streamCount,
                                   VertexStreamsLayout& streams, VertexChannelsLayout& channels);
int NativeToScriptingVertexLayout(const ChannelInfo* channels, ScriptingVertexDataLayout* layouts, int& streamCount);
