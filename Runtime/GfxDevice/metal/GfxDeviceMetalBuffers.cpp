/*
 * Creates, fills, writes and deletes the Metal buffers behind the engine's index and vertex
 * buffers. The free functions work on one descriptor, which pairs a buffer handle with the range
 * of an open write; -1 there means that no write is open. BufferMetal rotates through four
 * descriptors, one step per frame with writes, so that the CPU need not write where the GPU may
 * still read. The device methods decide between rewriting and replacing, and count uploads. A
 * write runs from BeginBufferWrite, through filling the returned memory, to EndBufferWrite, which
 * publishes the bytes.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"

namespace metal
{
BufferHandle CreateBuffer(MetalApi& api, const void* bytes, size_t length)
{
    return api.NewBuffer(bytes, length);
}

void CopyToBuffer(MetalApi& api, BufferDescriptor& descriptor, const void* source, size_t offset, size_t length)
{
    // An open write is dropped even when the checks below then copy nothing, so a later
    // EndWriteBuffer has nothing to publish.
    descriptor.writeOffset = descriptor.writeSize = -1;
    if (descriptor.buffer == nullptr || length == 0 || source == nullptr)
        return;
    // The sum is taken in 64 bits so that it cannot wrap where size_t has 32. A copy past the end
    // is dropped whole, not clipped: in a 256-byte buffer at offset 192, 64 bytes pass and 65 do
    // not.
    if (uint64_t(offset) + length > api.GetLength(descriptor.buffer))
        return;
    memcpy(api.GetContents(descriptor.buffer) + offset, source, length);
    api.DidModifyRange(descriptor.buffer, offset, length);
}

uint8_t* BeginWriteBuffer(MetalApi& api, BufferDescriptor& descriptor, size_t offset, size_t size)
{
    if (descriptor.buffer == nullptr || uint64_t(offset) + size > api.GetLength(descriptor.buffer))
        return nullptr;
    descriptor.writeOffset = int64_t(offset);
    descriptor.writeSize = int64_t(size);
    return api.GetContents(descriptor.buffer) + offset;
}

void EndWriteBuffer(MetalApi& api, BufferDescriptor& descriptor, size_t written)
{
    // Without an open write there is no range to publish, so a second call in a row does nothing.
    if (descriptor.buffer == nullptr || descriptor.writeOffset < 0)
        return;
    // No more than the write opened is published.
    const size_t length = std::min<size_t>(written, size_t(descriptor.writeSize));
    if (length > 0)
        api.DidModifyRange(descriptor.buffer, size_t(descriptor.writeOffset), length);
    descriptor.writeOffset = descriptor.writeSize = -1;
}

void UpdateBuffer(MetalApi& api, BufferDescriptor& descriptor, bool forceNew, const void* data, size_t size,
                  size_t& outSize)
{
    // Only an equal length is reused; a smaller size takes a new buffer too. With null data and an
    // equal size the old contents stay, because CopyToBuffer returns early.
    if (descriptor.buffer != nullptr && !forceNew && api.GetLength(descriptor.buffer) == size)
    {
        CopyToBuffer(api, descriptor, data, 0, size);
        outSize = size;
        return;
    }
    // The old buffer goes before data is read, so data must not point into its contents.
    ReleaseBuffer(api, descriptor);
    descriptor.buffer = size > 0 ? CreateBuffer(api, data, size) : nullptr;
    outSize = descriptor.buffer != nullptr ? api.GetLength(descriptor.buffer) : 0;
}

void ReleaseBuffer(MetalApi& api, BufferDescriptor& descriptor)
{
    if (descriptor.buffer != nullptr)
        api.ReleaseBuffer(descriptor.buffer);
    descriptor.buffer = nullptr;
    descriptor.writeOffset = descriptor.writeSize = -1;
}

BufferMetal::~BufferMetal()
{
    for (BufferDescriptor& descriptor : descriptors)
        ReleaseDescriptor(descriptor);
}

size_t BufferMetal::UpdateDescriptor(BufferDescriptor& descriptor, bool forceNew, const void* data, size_t size)
{
    size_t length = 0;
    UpdateBuffer(m_Api, descriptor, forceNew, data, size, length);
    return length;
}

void BufferMetal::NotifyCircularBufferWrap()
{
    // Only the current slot is replaced. Its new buffer has the recorded size and no initial data,
    // so nothing written earlier is carried over.
    BufferDescriptor& descriptor = descriptors[current];
    ReleaseDescriptor(descriptor);
    if (GetBufferSize() > 0)
        descriptor.buffer = CreateBuffer(m_Api, nullptr, size_t(GetBufferSize()));
}

uint8_t* BufferMetal::BeginWrite(size_t offset, size_t size)
{
    const int32_t frame = int32_t(g_FrameCounter.load());
    // Only the first write of a frame moves on, for example from slot 3 to (3 + 1) % 4 = 0; later
    // writes in that frame stay in the same slot.
    if (dynamic && frame != lastRotationFrame)
    {
        lastRotationFrame = frame;
        const int32_t previous = current;
        current = (current + 1) % 4;
        BufferDescriptor& next = descriptors[current];
        // One the GPU may still read is replaced by a copy that the CPU can write at once.
        if (next.frame > int32_t(g_SafeFrame.load()) || next.buffer == nullptr)
        {
            // The slot's own older contents are preferred, and an empty slot copies from the one
            // just left. The copy reads GetBufferSize() bytes, so the source must be at least that
            // long.
            const BufferHandle source = next.buffer != nullptr ? next.buffer : descriptors[previous].buffer;
            const size_t length = size_t(GetBufferSize());
            BufferHandle copy =
                length > 0 ? CreateBuffer(m_Api, source != nullptr ? m_Api.GetContents(source) : nullptr, length)
                           : nullptr;
            // Released only after the copy is made, because source may be this very buffer.
            ReleaseDescriptor(next);
            next.buffer = copy;
        }
        // A slot stamped 10 can be written in place again once g_SafeFrame has reached 10.
        next.frame = frame;
    }
    return BeginWriteBuffer(m_Api, descriptors[current], offset, size);
}

void BufferMetal::EndWrite(size_t written)
{
    EndWriteBuffer(m_Api, descriptors[current], written);
}
} // namespace metal

GfxBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    GfxBuffer* buffer = TAVLO_NEW(metal::IndexBufferMetal, kMemGfxDevice)(m_Api);
    OnCreateBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    GfxBuffer* buffer = TAVLO_NEW(metal::VertexBufferMetal, kMemGfxDevice)(m_Api);
    OnCreateBuffer(buffer);
    return buffer;
}

namespace
{
void CountUpload(GfxDeviceStats& stats, const GfxBuffer& buffer, size_t bytes)
{
    if (!stats.IsInsideFrame())
        return;
    GfxDeviceStats::StateStats& state = stats.GetStateStats();
    // Any target other than index counts as a vertex upload.
    if (buffer.GetTarget() == kGfxBufferTargetIndex)
    {
        ++state.ibUploads;
        state.ibUploadBytes += int32_t(bytes);
    }
    else
    {
        ++state.vboUploads;
        state.vboUploadBytes += int32_t(bytes);
    }
}
} // namespace

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                  const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    metal::BufferMetal& metalBuffer = *static_cast<metal::BufferMetal*>(buffer);
    // Modes 1 and 2 rewrite their Metal buffers in place while the size stays; every other update
    // takes new ones.
    const bool forceNew = mode != buffer->GetMode() || (mode != 1 && mode != 2);
    metalBuffer.dynamic = mode != 0;
    // A dynamic buffer gets the data in all four slots, so whichever one is current already holds
    // it. Slot 0's length becomes the recorded size.
    size_t length = metalBuffer.UpdateDescriptor(metalBuffer.descriptors[0], forceNew, data, size);
    if (metalBuffer.dynamic)
        for (int i = 1; i < 4; ++i)
            metalBuffer.UpdateDescriptor(metalBuffer.descriptors[i], forceNew, data, size);
    else
    {
        // A static buffer keeps slot 0 alone, so current has to return there; left at 2, it would
        // name a slot without a buffer.
        for (int i = 1; i < 4; ++i)
            metalBuffer.ReleaseDescriptor(metalBuffer.descriptors[i]);
        metalBuffer.current = 0;
    }
    buffer->SetBufferInfo(mode, label, length);
    if (data != nullptr)
        CountUpload(GetFrameStats(), *buffer, size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    CountUpload(GetFrameStats(), *buffer, size_t(buffer->GetBufferSize()));
    return static_cast<metal::BufferMetal*>(buffer)->BeginWrite(offset, size);
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t written)
{
    if (buffer != nullptr)
        static_cast<metal::BufferMetal*>(buffer)->EndWrite(written);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return TAVLO_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, GenericDynamicVBO::kCircularMode, 4194304, 65536);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    metal::BufferMetal* metalBuffer = static_cast<metal::BufferMetal*>(buffer);
    // A binding of it would otherwise look current to a later buffer at the same address.
    for (const metal::BufferDescriptor& descriptor : metalBuffer->descriptors)
        for (auto& target : m_Bindings)
            for (BufferBinding& binding : target)
                if (binding.buffer == descriptor.buffer && binding.buffer != nullptr)
                    binding = BufferBinding();
    // The bindings have to be cleared before this point, while the descriptors still hold the
    // handles they are compared with.
    OnDeleteBuffer(buffer);
    TAVLO_DELETE(metalBuffer, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarations.GetVertexDecl(channels);
}
