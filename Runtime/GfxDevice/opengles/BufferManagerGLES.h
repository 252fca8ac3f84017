#pragma once
// GL buffer objects of the backend and their recycling. One process-wide BufferManagerGLES hands
// out DataBufferGLES records; a released buffer that the GPU may still read waits on the pending
// list until its frame is known to be finished, then joins a pool keyed by size and usage, from
// which later requests of a similar size are served; idle pooled buffers are pruned. A writer never
// waits for the GPU: it gives an in-flight buffer back and takes another one.
// Everything here runs on the thread that owns the GL context; nothing locks.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class ApiGLES;
class BufferManagerGLES;
struct __GLsync;

// GL buffers are sized by signed 32-bit numbers here: larger requests are refused, not truncated.
const uint64_t kMaxBufferSizeGLES = 0x7FFFFFFFu;

class DataBufferGLES
{
public:
    enum BufferUsage : uint32_t
    {
        kUsageStaticVertex = 0,
        kUsageDynamicVertex = 1,
        kUsageStreamVertex = 2,
        kUsageFullSizeVertex = 3,
        kUsageStaticIndex = 4,
        kUsageDynamicIndex = 5,
        kUsageStreamIndex = 6,
        kUsageUnused = 7,
        kUsageUniform = 8,
        kUsageCompute = 9,
        kUsageAtomicCounter = 10,
        kUsageCount = 11
    };
    static const uint32_t kInvalidTarget = 0xDEADDEADu;

    DataBufferGLES(BufferManagerGLES& manager, int32_t size, BufferUsage usage, bool createNow);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void RecreateWithData(int32_t size, const void* data);
    void RecreateStorage(int32_t size) { RecreateWithData(size, nullptr); }
    void RecordRecreate(int32_t size);
    void EnsureStorage(int32_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t size, uint32_t access);
    void FlushMappedRange(size_t offset, size_t size);
    void Unmap();
    void CopySubData(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void RecordRender();
    void RecordUpdate();
    uint32_t GetRecreateAge() const;
    uint32_t GetUpdateAge() const;
    uint32_t GetRenderAge() const;
    // Whether the GPU may still read it, so that overwriting it now would wait for the GPU.
    bool UpdateCausesStall() const;
    // Hands the buffer back to the manager; the caller must not use it afterwards.
    void Release();
    // Forgets the GL object without deleting it (its context is gone).
    void Disown() { m_Buffer = 0; }

    uint32_t GetBuffer() const { return m_Buffer; }
    int32_t GetSize() const { return m_Size; }
    BufferUsage GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return m_GLUsage; }
    bool HasStorage() const { return m_HasStorage; }
    uint32_t GetRenderFrame() const { return m_RenderFrame; }
    uint32_t GetUpdateFrame() const { return m_UpdateFrame; }
    // The binding target of this usage for creating, filling and mapping (0xDEADDEAD: invalid).
    uint32_t GetTarget() const;

private:
    friend class BufferManagerGLES;
    gl::BufferTarget Target() const;

    BufferManagerGLES* m_Manager;
    uint32_t m_Buffer = 0;
    int32_t m_Size;
    BufferUsage m_Usage;
    uint32_t m_GLUsage;
    bool m_HasStorage = false;
    bool m_MappedReadOnly = false;
    uint32_t m_RecreateFrame = 0;
    uint32_t m_UpdateFrame = 0;
    uint32_t m_RenderFrame = 0;
};

bool BufferUpdateCausesStallGLES(const DataBufferGLES* buffer);

class BufferManagerGLES
{
public:
    explicit BufferManagerGLES(ApiGLES& api);
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // Never null: a pooled buffer of at least size bytes and less than 1.5 times it, else a new one
    // (without GL storage until it is first written, unless clear asks for zeroed storage).
    DataBufferGLES* AcquireBuffer(int32_t size, DataBufferGLES::BufferUsage usage, bool clear);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // The end of a presented frame: polls the fences, returns finished buffers to the pools and
    // prunes idle ones every tenth frame.
    void AdvanceFrame();
    uint32_t GetTotalFreeSize() const;
    // The GL context was lost: every parked record is freed without GL calls.
    void InvalidateAll();
    // Deletes every parked buffer.
    void Clear();

    uint32_t GetFrame() const { return m_Frame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    ApiGLES& Api() const { return m_Api; }
    size_t GetPendingCount() const { return m_PendingBuffers.size(); }
    size_t GetPooledCount(DataBufferGLES::BufferUsage usage) const;

private:
    void UpdateLiveSetFromPending();
    void PruneFreeBuffers();
    void InsertIntoPool(DataBufferGLES* buffer);

    ApiGLES& m_Api;
    uint32_t m_Frame = 4;
    std::vector<DataBufferGLES*> m_PendingBuffers;
    std::multimap<int32_t, DataBufferGLES*> m_FreeBuffers[DataBufferGLES::kUsageCount];
    std::list<std::pair<__GLsync*, uint32_t>> m_Fences;
    uint32_t m_CompletedFrame = 0;
};

// The process-wide manager over gGL, made on first use.
BufferManagerGLES* GetBufferManagerGLES();
void ReleaseBufferManagerGLES();

// Vertex mode m is usage m below 4, else 1; index mode m is usage m + 4 below 3, else 5.
struct VertexBufferUsageMapperGLES
{
    static DataBufferGLES::BufferUsage Map(GfxBufferMode mode)
    {
        return mode >= 0 && mode < 4 ? DataBufferGLES::BufferUsage(mode) : DataBufferGLES::kUsageDynamicVertex;
    }
};
struct IndexBufferUsageMapperGLES
{
    static DataBufferGLES::BufferUsage Map(GfxBufferMode mode)
    {
        return mode >= 0 && mode < 3 ? DataBufferGLES::BufferUsage(mode + 4) : DataBufferGLES::kUsageDynamicIndex;
    }
};

// The device's vertex or index buffer: the contents live in a DataBufferGLES that is swapped for
// another when it is in flight, so writes never wait for the GPU; without buffer-range mapping a
// CPU shadow copy takes the writes.
template<typename UsageMapper>
class DrawBufferGLES : public GfxBuffer
{
public:
    DrawBufferGLES(BufferManagerGLES& manager, GfxBufferTarget target);
    ~DrawBufferGLES() override;

    // False (logged) when the size is above what a GL buffer here can hold.
    bool Update(GfxBufferMode mode, GfxBufferLabel label, uint64_t size, const void* data);
    // Null when the mode is not writable this way, the range does not fit or the map failed.
    void* BeginWrite(uint64_t offset, uint64_t size);
    void EndWrite(uint64_t written);

    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }
    DataBufferGLES::BufferUsage GetUsage() const { return m_Usage; }
    size_t GetShadowCapacity() const { return m_Shadow.capacity(); }

private:
    void EnsureBuffer(uint64_t size);
    // Like EnsureBuffer, for a write of [offset, offset + size) that leaves the rest of the
    // contents as they are: a replacement buffer receives the old bytes outside the range.
    void EnsureBufferKeepingContents(uint64_t offset, uint64_t size);

    BufferManagerGLES& m_Manager;
    DataBufferGLES* m_DataBuffer = nullptr;
    DataBufferGLES::BufferUsage m_Usage;
    std::vector<uint8_t> m_Shadow;
    bool m_Mapped = false;
    uint64_t m_WriteOffset = 0;
};

using VertexBufferGLES = DrawBufferGLES<VertexBufferUsageMapperGLES>;
using IndexBufferGLES = DrawBufferGLES<IndexBufferUsageMapperGLES>;

// The data buffer of the device's vertex or index buffer; null for any other buffer.
DataBufferGLES* GetDataBufferGLES(GfxBuffer* buffer);
// A draw reads the buffer in the frame being recorded: it stays in flight until that frame's fence,
// so a write meanwhile goes to another buffer rather than under the GPU.
void RecordRenderGLES(GfxBuffer* buffer);

// The device's uniform buffers, one record per (identifier, size), each with a CPU copy that is
// uploaded only when a value changed.
class ConstantBuffersGLES
{
public:
    struct ConstBuffer
    {
        uint8_t* data = nullptr;
        DataBufferGLES* buffer = nullptr;
        int16_t bindIndex = -1;
        bool dirty = false;
    };

    explicit ConstantBuffersGLES(BufferManagerGLES& manager) : m_Manager(manager) {}
    ~ConstantBuffersGLES() { Clear(); }
    ConstantBuffersGLES(const ConstantBuffersGLES&) = delete;
    ConstantBuffersGLES& operator=(const ConstantBuffersGLES&) = delete;

    // Identifiers and sizes above 65535 do not fit a key: refused with a logged error.
    void UpdateCB(uint32_t id, uint32_t size, const void* data);
    int FindAndBindCB(uint32_t id, int bindIndex, uint32_t size);
    void ResetBinds();
    void SetCBConstant(int record, uint32_t offset, const void* data, uint32_t size);
    void UpdateBuffers();
    void RecordRender();
    void Clear();

    size_t GetCount() const { return m_Buffers.size(); }
    const ConstBuffer& GetRecord(size_t index) const { return m_Buffers[index]; }

private:
    static bool MakeKey(uint32_t id, uint32_t size, uint32_t& key);

    BufferManagerGLES& m_Manager;
    std::vector<uint32_t> m_Keys;
    std::vector<ConstBuffer> m_Buffers;
};
