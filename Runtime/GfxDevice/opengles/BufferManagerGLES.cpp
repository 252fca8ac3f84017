/*
 * Recycles GL buffers by usage and size, and steers writes away from storage the GPU may still be
 * reading. DataBufferGLES wraps one GL buffer and stamps it with frame numbers; BufferManagerGLES
 * compares those stamps with the last completed frame to decide whether a released buffer can be
 * pooled now or must wait. DrawBufferGLES and ConstantBuffersGLES build on this, generally
 * swapping a busy buffer for another one instead of waiting. The scheme depends on RecordRender
 * being called for buffers that draws use and on AdvanceFrame being called once per frame, because
 * the stall test sees nothing else.
 */
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace
{
// Indexed by BufferUsage, so the entries must keep the enum's order. A usage added without an
// entry here would silently get 0.
const uint32_t kUsageToGL[DataBufferGLES::kUsageCount] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW,  GL_STATIC_COPY,  GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
    GL_STREAM_DRAW, GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};

const uint32_t kMapWrite = GL_MAP_WRITE_BIT;                        // 0x2
const uint32_t kMapInvalidateRange = GL_MAP_INVALIDATE_RANGE_BIT;   // 0x4
const uint32_t kMapInvalidateBuffer = GL_MAP_INVALIDATE_BUFFER_BIT; // 0x8
const uint32_t kMapFlushExplicit = GL_MAP_FLUSH_EXPLICIT_BIT;       // 0x10
const uint32_t kMapUnsynchronized = GL_MAP_UNSYNCHRONIZED_BIT;      // 0x20

uint32_t GLUsageOf(DataBufferGLES::BufferUsage usage)
{
    if (usage < DataBufferGLES::kUsageCount)
        return kUsageToGL[usage];
    printf_console("ERROR: Invalid DataBufferGLES usage: %d", int(usage));
    return GL_DYNAMIC_DRAW;
}

// Sizes arrive as 64-bit values but are stored as int32_t in DataBufferGLES, so Update and
// BeginWrite check them here before anything is narrowed.
bool SizeFits(uint64_t size)
{
    if (size <= kMaxBufferSizeGLES)
        return true;
    ErrorString(Format("GL buffer of %llu bytes refused: a buffer holds at most %llu bytes",
                       static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxBufferSizeGLES))
                    .c_str());
    return false;
}

BufferManagerGLES* s_BufferManager = nullptr;
} // namespace

// ---- DataBufferGLES ----

DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, int32_t size, BufferUsage usage, bool createNow)
    : m_Manager(&manager), m_Size(size), m_Usage(usage), m_GLUsage(GLUsageOf(usage))
{
    // Without createNow there is a size but no GL buffer yet; the first upload, map or copy into
    // it creates the storage.
    if (!createNow)
        return;
    RecreateWithData(size, nullptr);
    // Storage allocated from a null pointer has undefined contents, hence the explicit clear.
    m_Manager->Api().ClearBufferSubData(m_Buffer, Target(), 0, size_t(size));
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Buffer != 0)
        m_Manager->Api().DeleteBuffer(m_Buffer);
}

uint32_t DataBufferGLES::GetTarget() const
{
    if (m_Usage >= kUsageCount)
        return kInvalidTarget;
    return uint32_t(Target());
}

gl::BufferTarget DataBufferGLES::Target() const
{
    const GraphicsCapsGLES& caps = m_Manager->Api().CapsGLES();
    // These range tests rely on the enum order: vertex usages come first, and index usages form
    // one unbroken run.
    const bool vertex = m_Usage <= kUsageStreamVertex;
    const bool index = m_Usage >= kUsageStaticIndex && m_Usage <= kUsageStreamIndex;
    if (vertex || index)
    {
        const gl::BufferTarget natural = vertex ? gl::kArrayBuffer : gl::kElementArrayBuffer;
        if (caps.bindBuffersToOwnTarget)
            return natural;
        // The copy-write target is not read by draws, so binding there leaves the array binding
        // and the vertex array's index binding alone.
        return caps.hasCopyBuffer ? gl::kCopyWriteBuffer : natural;
    }
    // An invalid usage has no target; the array target keeps the GL calls harmless.
    return caps.hasCopyBuffer && m_Usage < kUsageCount ? gl::kCopyWriteBuffer : gl::kArrayBuffer;
}

// The GL name may change here, so a name obtained earlier from this object must not be kept. Old
// contents are not preserved.
void DataBufferGLES::RecreateWithData(int32_t size, const void* data)
{
    ApiGLES& api = m_Manager->Api();
    if (m_Buffer != 0)
        m_Buffer = api.RecreateBuffer(m_Buffer, Target(), size_t(size), data, m_GLUsage);
    else
        m_Buffer = api.CreateBuffer(Target(), size_t(size), data, m_GLUsage);
    RecordRecreate(size);
}

void DataBufferGLES::RecordRecreate(int32_t size)
{
    m_Size = size;
    m_RecreateFrame = m_Manager->GetFrame();
    m_HasStorage = true;
}

// Storage only grows. A buffer that is already large enough keeps its size and contents; otherwise
// it is reallocated and the contents are lost.
void DataBufferGLES::EnsureStorage(int32_t size)
{
    if (!m_HasStorage || m_Size < size)
        RecreateWithData(size, nullptr);
}

// With no storage and m_Size 1024, a write of 1024 bytes at 0 creates the buffer directly from the
// data, while a write of 512 first allocates all 1024 and then fills a part. The direct path is
// stamped as a recreate, not as an update. Null data uploads nothing but still leaves storage
// behind.
void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_HasStorage)
    {
        if (offset == 0 && size == size_t(m_Size))
        {
            RecreateWithData(m_Size, data);
            return;
        }
        RecreateWithData(m_Size, nullptr);
    }
    if (data != nullptr)
        m_Manager->Api().UploadBufferSubData(m_Buffer, Target(), offset, size, data);
    RecordUpdate();
}

void* DataBufferGLES::Map(size_t offset, size_t size, uint32_t access)
{
    if (!m_HasStorage)
        RecreateStorage(m_Size);
    // The low two bits are read (1) and write (2). Read alone gives 1 and counts as read-only;
    // read with write gives 3 and does not, so Unmap then records an update.
    m_MappedReadOnly = (access & 3) == GL_MAP_READ_BIT;
    return m_Manager->Api().MapBuffer(m_Buffer, Target(), offset, size, access);
}

// GL counts this offset from the start of the mapped range, not from the start of the buffer.
void DataBufferGLES::FlushMappedRange(size_t offset, size_t size)
{
    if (m_Manager->Api().CapsGLES().hasMapBufferRange)
        m_Manager->Api().FlushBuffer(m_Buffer, Target(), offset, size);
}

void DataBufferGLES::Unmap()
{
    m_Manager->Api().UnmapBuffer(m_Buffer, Target());
    if (!m_MappedReadOnly)
        RecordUpdate();
}

// The copy runs inside GL without passing through CPU memory. The source must already have
// storage; only the destination is checked.
void DataBufferGLES::CopySubData(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset,
                                 size_t size)
{
    if (!m_HasStorage)
        RecreateStorage(m_Size);
    m_Manager->Api().CopyBufferSubData(source.m_Buffer, m_Buffer, sourceOffset, destinationOffset, size);
    RecordUpdate();
}

void DataBufferGLES::RecordRender()
{
    m_RenderFrame = m_Manager->GetFrame();
}

void DataBufferGLES::RecordUpdate()
{
    m_UpdateFrame = m_Manager->GetFrame();
}

uint32_t DataBufferGLES::GetRecreateAge() const
{
    return m_Manager->GetFrame() - m_RecreateFrame;
}
uint32_t DataBufferGLES::GetUpdateAge() const
{
    return m_Manager->GetFrame() - m_UpdateFrame;
}
uint32_t DataBufferGLES::GetRenderAge() const
{
    return m_Manager->GetFrame() - m_RenderFrame;
}

// Busy means the last draw's frame has begun but is not known to be finished. With frame 12
// current and 10 completed, a buffer drawn in 11 is busy and one drawn in 10 is free. A stamp
// beyond the current frame counts as not in use.
bool DataBufferGLES::UpdateCausesStall() const
{
    return m_RenderFrame <= m_Manager->GetFrame() && m_Manager->GetCompletedFrame() < m_RenderFrame;
}

bool BufferUpdateCausesStallGLES(const DataBufferGLES* buffer)
{
    return buffer->UpdateCausesStall();
}

// Gives ownership back to the manager, which may pool, hand out or delete the object, so the
// caller must drop its pointer.
void DataBufferGLES::Release()
{
    m_Manager->ReleaseBuffer(this);
}

// ---- BufferManagerGLES ----

BufferManagerGLES::BufferManagerGLES(ApiGLES& api) : m_Api(api)
{
}

BufferManagerGLES::~BufferManagerGLES()
{
    Clear();
}

// The result may be larger than asked for and, unless clear is set, may hold an earlier owner's
// bytes or have no storage yet.
DataBufferGLES* BufferManagerGLES::AcquireBuffer(int32_t size, DataBufferGLES::BufferUsage usage, bool clear)
{
    if (usage < DataBufferGLES::kUsageCount)
    {
        std::multimap<int32_t, DataBufferGLES*>& pool = m_FreeBuffers[usage];
        // lower_bound finds the earliest released of the smallest sufficient size.
        const auto found = pool.lower_bound(size);
        // Accepts less than half as much again: a request for 1000 bytes takes a pooled buffer of
        // up to 1499, but not 1500. The 64-bit product keeps large sizes from overflowing.
        if (found != pool.end() && int64_t(found->first) < (int64_t(3) * size) / 2)
        {
            DataBufferGLES* buffer = found->second;
            pool.erase(found);
            if (clear)
                m_Api.ClearBufferSubData(buffer->m_Buffer, buffer->Target(), 0, size_t(buffer->m_Size));
            return buffer;
        }
    }
    // The clear flag doubles as createNow, so a new buffer that needn't be zeroed postpones its GL
    // allocation to the first write.
    return TAVLO_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usage, clear);
}

void BufferManagerGLES::InsertIntoPool(DataBufferGLES* buffer)
{
    // An invalid usage has no pool to index, so such a buffer is deleted instead.
    if (buffer->m_Usage >= DataBufferGLES::kUsageCount)
    {
        TAVLO_DELETE(buffer, kMemGfxDevice);
        return;
    }
    // A multimap inserts an equal key after the ones already there: release order is kept.
    m_FreeBuffers[buffer->m_Usage].emplace(buffer->m_Size, buffer);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer still being read waits in the pending list; pooling it would let AcquireBuffer hand
    // it to a writer too early.
    if (buffer->UpdateCausesStall())
        m_PendingBuffers.push_back(buffer);
    else
        InsertIntoPool(buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    // With fences, the completed frame follows the GPU's real progress. Without them it goes up by
    // one per call and so trails m_Frame by a constant distance.
    if (m_Api.CapsGLES().hasSyncObjects && m_Api.glFenceSync != nullptr)
    {
        while (!m_Fences.empty())
        {
            const auto& oldest = m_Fences.front();
            // A timeout of 0 polls without blocking. Fences are queued in frame order, so the
            // first one not yet signaled ends the search.
            if (m_Api.glClientWaitSync(oldest.first, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = oldest.second;
            m_Api.glDeleteSync(oldest.first);
            m_Fences.pop_front();
        }
        // The fence follows the commands of the frame now ending, so it is paired with m_Frame
        // before the increment below.
        m_Fences.emplace_back(m_Api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_Frame);
    }
    else
        ++m_CompletedFrame;
    ++m_Frame;
    UpdateLiveSetFromPending();
    if (m_Frame % 10 == 0)
        PruneFreeBuffers();
}

// Moves buffers the GPU has finished with into the pools. The swap with the last entry avoids
// shifting the list but changes its order, so buffers may reach a pool in another order than they
// were released.
void BufferManagerGLES::UpdateLiveSetFromPending()
{
    for (size_t i = 0; i < m_PendingBuffers.size();)
    {
        DataBufferGLES* buffer = m_PendingBuffers[i];
        if (buffer->UpdateCausesStall())
        {
            ++i;
            continue;
        }
        // The last entry takes its place and is examined next.
        m_PendingBuffers[i] = m_PendingBuffers.back();
        m_PendingBuffers.pop_back();
        InsertIntoPool(buffer);
    }
}

void BufferManagerGLES::PruneFreeBuffers()
{
    for (std::multimap<int32_t, DataBufferGLES*>& pool : m_FreeBuffers)
        for (auto it = pool.begin(); it != pool.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Single precision on purpose: the thresholds are those of this arithmetic.
            const float sizeScore = std::min(float(buffer->m_Size) * 0.00016666666f, 50.0f);
            // Large buffers are dropped sooner. At 600000 bytes the size part is capped at 50, so
            // 9 frames since the last draw reach the threshold of 59; at 6000 bytes it is about 1,
            // so about 58 frames are needed. As pruning runs every tenth frame, the deletion can
            // come a little later.
            const float score = sizeScore + float(uint32_t(m_Frame - buffer->m_RenderFrame));
            if (score >= 59.0f && !buffer->UpdateCausesStall())
            {
                it = pool.erase(it);
                TAVLO_DELETE(buffer, kMemGfxDevice);
            }
            else
                ++it;
        }
}

// Counts pending buffers as well as pooled ones, so the total includes memory that cannot be
// handed out yet.
uint32_t BufferManagerGLES::GetTotalFreeSize() const
{
    uint32_t total = 0;
    for (const DataBufferGLES* buffer : m_PendingBuffers)
        total += uint32_t(buffer->m_Size);
    for (const auto& pool : m_FreeBuffers)
        for (const auto& entry : pool)
            total += uint32_t(entry.second->m_Size);
    return total;
}

size_t BufferManagerGLES::GetPooledCount(DataBufferGLES::BufferUsage usage) const
{
    return usage < DataBufferGLES::kUsageCount ? m_FreeBuffers[usage].size() : 0;
}

// Empties the same lists as Clear, but disowns each buffer before deleting it. That order matters,
// because the destructor deletes whatever GL name the object still holds.
void BufferManagerGLES::InvalidateAll()
{
    for (DataBufferGLES* buffer : m_PendingBuffers)
    {
        buffer->Disown();
        TAVLO_DELETE(buffer, kMemGfxDevice);
    }
    m_PendingBuffers.clear();
    for (auto& pool : m_FreeBuffers)
    {
        for (auto& entry : pool)
        {
            entry.second->Disown();
            TAVLO_DELETE(entry.second, kMemGfxDevice);
        }
        pool.clear();
    }
}

// Reaches pending and pooled buffers only. Those currently held by a draw buffer or a constant
// buffer record are in neither list and remain their holder's to release.
void BufferManagerGLES::Clear()
{
    for (DataBufferGLES* buffer : m_PendingBuffers)
        TAVLO_DELETE(buffer, kMemGfxDevice);
    m_PendingBuffers.clear();
    for (auto& pool : m_FreeBuffers)
    {
        for (auto& entry : pool)
            TAVLO_DELETE(entry.second, kMemGfxDevice);
        pool.clear();
    }
}

BufferManagerGLES* GetBufferManagerGLES()
{
    if (s_BufferManager == nullptr)
        s_BufferManager = TAVLO_NEW(BufferManagerGLES, kMemGfxDevice)(gGL);
    return s_BufferManager;
}

// Data buffers and their holders keep a pointer or reference to the manager, so they must be
// released before this runs. Clearing the pointer lets the next GetBufferManagerGLES build a new
// manager.
void ReleaseBufferManagerGLES()
{
    if (s_BufferManager != nullptr)
        TAVLO_DELETE(s_BufferManager, kMemGfxDevice);
    s_BufferManager = nullptr;
}

// ---- DrawBufferGLES ----

template<typename UsageMapper>
DrawBufferGLES<UsageMapper>::DrawBufferGLES(BufferManagerGLES& manager, GfxBufferTarget target)
    : GfxBuffer(target), m_Manager(manager), m_Usage(UsageMapper::Map(0))
{
}

template<typename UsageMapper>
DrawBufferGLES<UsageMapper>::~DrawBufferGLES()
{
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
}

// Leaves m_DataBuffer set, at least size bytes long and not in use by the GPU. Contents are not
// carried over, so this suits writes that replace everything; partial writes go through
// EnsureBufferKeepingContents.
template<typename UsageMapper>
void DrawBufferGLES<UsageMapper>::EnsureBuffer(uint64_t size)
{
    if (m_DataBuffer != nullptr && (uint64_t(m_DataBuffer->GetSize()) < size || m_DataBuffer->UpdateCausesStall()))
    {
        m_DataBuffer->Release();
        m_DataBuffer = nullptr;
    }
    if (m_DataBuffer == nullptr)
        m_DataBuffer = m_Manager.AcquireBuffer(int32_t(size), m_Usage, false);
    // A buffer fresh from AcquireBuffer may have no storage; this usage gets it now instead of at
    // the first write.
    if (m_Usage == DataBufferGLES::kUsageFullSizeVertex)
        m_DataBuffer->EnsureStorage(int32_t(size));
}

template<typename UsageMapper>
void DrawBufferGLES<UsageMapper>::EnsureBufferKeepingContents(uint64_t offset, uint64_t size)
{
    const uint64_t end = offset + size;
    DataBufferGLES* old = m_DataBuffer;
    const bool replace = old != nullptr && (uint64_t(old->GetSize()) < end || old->UpdateCausesStall());
    // Either the current buffer can stay, or there is none, or it has no stored bytes worth
    // saving; the plain path covers all three.
    if (!replace || !old->HasStorage())
    {
        EnsureBuffer(end);
        return;
    }
    const bool canCopy = m_Manager.Api().CapsGLES().hasCopyBuffer && m_Manager.Api().glCopyBufferSubData != nullptr;
    if (!canCopy)
    {
        // Nothing can carry the old bytes over: write into the buffer in place and let GL order it
        // after the draws that read it.
        if (uint64_t(old->GetSize()) >= end)
            return;
        EnsureBuffer(end);
        return;
    }
    // The replacement holds the old contents too, not only the bytes up to the end of the write.
    const uint64_t oldSize = uint64_t(old->GetSize());
    // With 1000 old bytes and a write of 300 at 200, the replacement has 1000 bytes and receives
    // 0-199 and 500-999. With the write at 900, it has 1200 bytes and receives 0-899 with no tail.
    const uint64_t needed = std::max(end, oldSize);
    m_DataBuffer = m_Manager.AcquireBuffer(int32_t(needed), m_Usage, false);
    m_DataBuffer->EnsureStorage(int32_t(needed));
    // Only the bytes outside the write are copied, so the GPU copy and the CPU write never touch
    // the same bytes.
    if (offset > 0)
        m_DataBuffer->CopySubData(*old, 0, 0, size_t(std::min(offset, oldSize)));
    if (oldSize > end)
        m_DataBuffer->CopySubData(*old, size_t(end), size_t(end), size_t(oldSize - end));
    // Released after the copies, which still read from it.
    old->Release();
}

template<typename UsageMapper>
bool DrawBufferGLES<UsageMapper>::Update(GfxBufferMode mode, GfxBufferLabel label, uint64_t size, const void* data)
{
    if (!SizeFits(size))
        return false;
    // A data buffer's usage is fixed when it is made, and the usage selects its pool, so a mode
    // change gives the old buffer back and acquires one of the new usage.
    if (mode != m_Mode)
    {
        m_Usage = UsageMapper::Map(mode);
        if (m_DataBuffer != nullptr)
            m_DataBuffer->Release();
        m_DataBuffer = nullptr;
    }
    SetBufferInfo(mode, label, size);
    EnsureBuffer(size);
    m_DataBuffer->Upload(0, size_t(size), data);
    return true;
}

// Returns a pointer to offset, either into mapped GL memory or into the CPU shadow, and null when
// the range is refused. EndWrite must follow to make the bytes reach GL.
template<typename UsageMapper>
void* DrawBufferGLES<UsageMapper>::BeginWrite(uint64_t offset, uint64_t size)
{
    const uint64_t bufferSize = GetBufferSize();
    if (offset > bufferSize)
        return nullptr;
    // Size 0 means the rest of the buffer: with 100 bytes and offset 40 it becomes 60. The check
    // below subtracts instead of adding, so a huge size cannot wrap past it.
    if (size == 0)
        size = bufferSize - offset;
    if (size > bufferSize - offset || !SizeFits(offset + size))
        return nullptr;
    const GraphicsCapsGLES& caps = m_Manager.Api().CapsGLES();
    m_Mapped = caps.hasMapBufferRange;
    m_WriteOffset = offset;
    if (m_Mapped)
    {
        if (m_Mode == 1)
        {
            if (offset == 0 && size == bufferSize)
            {
                // EnsureBuffer has replaced a busy buffer by the time of the map, so skipping
                // synchronization cannot disturb a pending draw.
                EnsureBuffer(size);
                return m_DataBuffer->Map(0, size_t(size),
                                         kMapWrite | kMapInvalidateBuffer | kMapFlushExplicit | kMapUnsynchronized);
            }
            // A partial write: the rest of the contents must survive, so only the range is
            // invalidated, and a replacement buffer gets the old bytes first.
            const bool inPlace = m_DataBuffer != nullptr && m_DataBuffer->UpdateCausesStall() &&
                                 !(caps.hasCopyBuffer && m_Manager.Api().glCopyBufferSubData != nullptr);
            EnsureBufferKeepingContents(offset, size);
            // inPlace was worked out before the call above, which may swap m_DataBuffer. If a busy
            // buffer is written in place, the unsynchronized flag is left out so that GL waits for
            // the draws reading it.
            const uint32_t sync = inPlace ? 0 : kMapUnsynchronized;
            return m_DataBuffer->Map(size_t(offset), size_t(size),
                                     kMapWrite | kMapInvalidateRange | kMapFlushExplicit | sync);
        }
        if (m_Mode == 2)
        {
            // A ring starts a pass at offset 0; a write further on needs a buffer to map too.
            if (offset == 0 || m_DataBuffer == nullptr || uint64_t(m_DataBuffer->GetSize()) < offset + size)
                EnsureBuffer(bufferSize);
            // Later writes of a pass map the same buffer without waiting, even while draws read
            // its earlier parts. The caller must therefore not rewrite a range already drawn from
            // until a new pass begins at offset 0.
            uint32_t access = kMapWrite | kMapFlushExplicit | kMapUnsynchronized;
            if (caps.isIntel)
                access |= kMapInvalidateRange;
            return m_DataBuffer->Map(size_t(offset), size_t(size), access);
        }
        // Nothing was mapped for this mode, so the flag is cleared to keep EndWrite from flushing
        // and unmapping.
        m_Mapped = false;
        return nullptr;
    }
    // Without range mapping, the caller writes into a CPU copy as large as the whole buffer.
    // Resizing keeps the bytes already there.
    if (m_Shadow.capacity() < bufferSize)
        m_Shadow.reserve(size_t(bufferSize));
    if (m_Shadow.size() < bufferSize)
        m_Shadow.resize(size_t(bufferSize));
    return m_Shadow.data() + offset;
}

template<typename UsageMapper>
void DrawBufferGLES<UsageMapper>::EndWrite(uint64_t written)
{
    if (m_Mapped)
    {
        if (m_DataBuffer != nullptr)
        {
            // The mapping was made with explicit flushing, so unflushed bytes may never reach the
            // buffer. After BeginWrite(256, 512), a written count of 100 flushes buffer bytes 256
            // to 355.
            m_DataBuffer->FlushMappedRange(0, size_t(written));
            m_DataBuffer->Unmap();
        }
        m_Mapped = false;
        return;
    }
    const uint64_t bufferSize = GetBufferSize();
    // Also catches a shadow smaller than the buffer, as when no BeginWrite prepared it. The
    // subtraction is safe because the offset is tested first.
    if (m_WriteOffset > m_Shadow.size() || written > m_Shadow.size() - m_WriteOffset || bufferSize > m_Shadow.size())
    {
        ErrorString("GL buffer write ends past the buffer: nothing uploaded");
        return;
    }
    if (m_WriteOffset == 0 && written == bufferSize)
        EnsureBuffer(written);
    else
        EnsureBufferKeepingContents(m_WriteOffset, written);
    m_DataBuffer->Upload(size_t(m_WriteOffset), size_t(written), m_Shadow.data() + m_WriteOffset);
    // In mode 0 the shadow's memory is given back; clear alone would keep the capacity. Other
    // modes keep it for later writes.
    if (m_Mode == 0)
    {
        m_Shadow.clear();
        m_Shadow.shrink_to_fit();
    }
}

// The template bodies live in this source file, so another usage mapper needs its own
// instantiation line here.
template class DrawBufferGLES<VertexBufferUsageMapperGLES>;
template class DrawBufferGLES<IndexBufferUsageMapperGLES>;

// ---- ConstantBuffersGLES ----

bool ConstantBuffersGLES::MakeKey(uint32_t id, uint32_t size, uint32_t& key)
{
    if (id > 0xFFFFu || size > 0xFFFFu)
    {
        ErrorString(
            Format("Constant buffer %u of %u bytes refused: identifier and size must each be below 65536", id, size)
                .c_str());
        return false;
    }
    // Size goes in the upper half and the identifier in the lower: id 3 with 256 bytes gives
    // 0x01000003. The same id with another size is therefore a separate record.
    key = (size << 16) | id;
    return true;
}

void ConstantBuffersGLES::UpdateCB(uint32_t id, uint32_t size, const void* data)
{
    uint32_t key = 0;
    if (!MakeKey(id, size, key))
        return;
    const auto found = std::find(m_Keys.begin(), m_Keys.end(), key);
    if (found != m_Keys.end())
    {
        // For a known record, null data leaves the contents as they are; for a new one it means
        // zeros.
        if (data == nullptr)
            return;
        ConstBuffer& record = m_Buffers[size_t(found - m_Keys.begin())];
        memcpy(record.data, data, size);
        record.dirty = true;
        return;
    }
    ConstBuffer record;
    record.data = new uint8_t[size];
    if (data != nullptr)
        memcpy(record.data, data, size);
    else
        memset(record.data, 0, size);
    record.buffer = m_Manager.AcquireBuffer(int32_t(size), DataBufferGLES::kUsageUniform, false);
    record.bindIndex = -1;
    record.dirty = true;
    // m_Buffers and m_Keys are parallel: entry i of one describes entry i of the other, so they
    // must grow and clear together.
    m_Buffers.push_back(record);
    m_Keys.push_back(key);
}

// Returns the index that SetCBConstant takes, or -1 for an unknown pair of id and size. A negative
// bindIndex looks the record up without touching its binding. The index holds until Clear.
int ConstantBuffersGLES::FindAndBindCB(uint32_t id, int bindIndex, uint32_t size)
{
    uint32_t key = 0;
    if (!MakeKey(id, size, key))
        return -1;
    const auto found = std::find(m_Keys.begin(), m_Keys.end(), key);
    if (found == m_Keys.end())
        return -1;
    const int index = int(found - m_Keys.begin());
    if (bindIndex >= 0)
        m_Buffers[size_t(index)].bindIndex = int16_t(bindIndex);
    return index;
}

// An unbound record is neither bound by UpdateBuffers nor stamped by RecordRender, but its changed
// contents are still uploaded.
void ConstantBuffersGLES::ResetBinds()
{
    for (ConstBuffer& record : m_Buffers)
        record.bindIndex = -1;
}

void ConstantBuffersGLES::SetCBConstant(int index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || size_t(index) >= m_Buffers.size())
        return;
    ConstBuffer& record = m_Buffers[size_t(index)];
    const uint32_t recordSize = m_Keys[size_t(index)] >> 16;
    // Out-of-range writes are dropped: in a 64-byte record, 8 bytes at offset 60 exceed the 4 that
    // remain.
    if (offset > recordSize || size > recordSize - offset)
        return;
    uint8_t* at = record.data + offset;
    if (size == 4)
    {
        uint32_t value;
        memcpy(&value, data, 4);
        uint32_t current;
        memcpy(&current, at, 4);
        // An unchanged value leaves the record clean, which spares an upload. The memcpy calls
        // make no demand on the alignment of either pointer.
        if (current == value)
            return;
        memcpy(at, &value, 4);
        record.dirty = true;
        return;
    }
    if (memcmp(at, data, size) == 0)
        return;
    memcpy(at, data, size);
    record.dirty = true;
}

void ConstantBuffersGLES::UpdateBuffers()
{
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        ConstBuffer& record = m_Buffers[i];
        const uint32_t size = m_Keys[i] >> 16;
        if (record.dirty)
        {
            // The CPU copy is complete and uploaded whole, so a replacement buffer needs nothing
            // from the old one.
            if (record.buffer->UpdateCausesStall())
            {
                record.buffer->Release();
                record.buffer = m_Manager.AcquireBuffer(int32_t(size), DataBufferGLES::kUsageUniform, false);
            }
            record.buffer->Upload(0, size, record.data);
        }
        // Binding comes after the upload because a swap or first allocation can change the GL
        // name. Clean records are bound too.
        if (record.bindIndex >= 0)
            m_Manager.Api().BindUniformBuffer(uint32_t(record.bindIndex), record.buffer->GetBuffer());
        record.dirty = false;
    }
}

// Has to accompany draws that use the bound records; without the stamp, UpdateBuffers would take a
// buffer still being read for a free one and overwrite it.
void ConstantBuffersGLES::RecordRender()
{
    for (ConstBuffer& record : m_Buffers)
        if (record.bindIndex >= 0)
            record.buffer->RecordRender();
}

// Frees the CPU copies but returns the GL buffers to the manager for reuse. Indices from
// FindAndBindCB are invalid afterwards.
void ConstantBuffersGLES::Clear()
{
    for (ConstBuffer& record : m_Buffers)
    {
        delete[] record.data;
        record.buffer->Release();
    }
    m_Buffers.clear();
    m_Keys.clear();
}

// Null for a null argument, for other buffer types and for a draw buffer not yet filled. A later
// write may swap the data buffer, so the result should be fetched again rather than stored.
DataBufferGLES* GetDataBufferGLES(GfxBuffer* buffer)
{
    // The dynamic type tells the device's buffers from those made before GL was loaded.
    if (VertexBufferGLES* vertex = dynamic_cast<VertexBufferGLES*>(buffer))
        return vertex->GetDataBuffer();
    if (IndexBufferGLES* index = dynamic_cast<IndexBufferGLES*>(buffer))
        return index->GetDataBuffer();
    return nullptr;
}

void RecordRenderGLES(GfxBuffer* buffer)
{
    if (DataBufferGLES* data = GetDataBufferGLES(buffer))
        data->RecordRender();
}
