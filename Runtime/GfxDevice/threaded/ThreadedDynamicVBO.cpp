/*
 * Hands out staging memory for dynamic geometry and turns each release and draw into a command in
 * the client's stream; while the client is not serializing, the same calls go to the real device's
 * buffer. One chunk's state is held at a time: GetChunk sizes the staging and notes stride,
 * topology and validity, ReleaseChunk writes the record with its bytes and frees the staging, and
 * DrawChunk names the chunk by its handle alone. Callers therefore get, release and then draw.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client), m_VertexStaging(kMemGfxThread), m_IndexStaging(kMemGfxThread)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() = default;

void ThreadedDynamicVBO::SetOwnerThread()
{
    SetRenderThreadInstance(!Thread::CurrentThreadIsMainThread());
}

DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    GfxThreadableDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? &real->GetDynamicVBO() : nullptr;
}

void ThreadedDynamicVBO::FreeStaging()
{
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
    // Back to 0, so that a following chunk without indices is not taken for one that asked for
    // them; GetChunk sets the count only when it is nonzero.
    m_RequestedIndexCount = 0;
}

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount,
                                  GfxPrimitiveType primitiveType, DynamicVBOChunkHandle& handle)
{
    if (!m_Client.IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        if (real == nullptr)
        {
            handle.vbPtr = nullptr;
            handle.ibPtr = nullptr;
            return false;
        }
        return real->GetChunk(vertexStride, vertexCount, indexCount, primitiveType, handle);
    }
    m_Stride = vertexStride;
    m_Topology = primitiveType;
    handle = AllocateHandle();
    bool valid = true;
    if (vertexCount != 0)
    {
        // In 64 bits: a product past 32 bits must not wrap into a short staging area that the
        // caller then writes past; the stream carries sizes below 2 GiB.
        const uint64_t bytes = uint64_t(vertexStride) * vertexCount;
        valid = bytes < kMaxChunkBytes && m_VertexStaging.resize_uninitialized(size_t(bytes), kExactResize);
        handle.vbPtr = valid ? m_VertexStaging.data() : nullptr;
        // A stride of 0 gives 0 bytes, for which a null staging pointer is not a failure.
        valid = valid && (bytes == 0 || handle.vbPtr != nullptr);
    }
    if (indexCount != 0)
    {
        // Kept for ReleaseChunk, which must tell a chunk that never wanted indices from one that
        // wanted them and got none written.
        m_RequestedIndexCount = indexCount;
        const bool indices =
            uint64_t(indexCount) * 2 < kMaxChunkBytes && m_IndexStaging.resize_uninitialized(indexCount, kExactResize);
        handle.ibPtr = indices ? m_IndexStaging.data() : nullptr;
        valid = valid && indices;
    }
    // The two halves succeed or fail together: when one staging area is not had, the caller gets
    // neither pointer.
    if (!valid)
    {
        handle.vbPtr = nullptr;
        handle.ibPtr = nullptr;
    }
    m_LastChunkValid = valid;
    return valid;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertexCount,
                                      uint32_t actualIndexCount)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(handle, actualVertexCount, actualIndexCount);
        return;
    }
    // Taken and cleared at once, so a second release without a new GetChunk sends nothing.
    const bool wasValid = m_LastChunkValid;
    m_ReleasedVertexCount = actualVertexCount;
    m_ReleasedIndexCount = actualIndexCount;
    m_LastChunkValid = false;
    // Never more than the staging holds: the counts come from the caller, the bytes from memory
    // this object sized.
    const uint64_t vertexBytes = uint64_t(actualVertexCount) * m_Stride;
    // With a stride of 24 and 100 vertices asked for, the staging holds 2400 bytes; a release of
    // 101 vertices needs 2424 and is not sent.
    const bool inside =
        wasValid && vertexBytes <= m_VertexStaging.size() && uint64_t(actualIndexCount) <= m_IndexStaging.size();
    // Asked for 6 indices and wrote 0: nothing is sent. Asked for 0 and wrote 0: the chunk goes
    // out without indices.
    if (actualVertexCount != 0 && (actualIndexCount != 0 || m_RequestedIndexCount == 0) && inside)
    {
        GfxCmdDynamicVBOReleaseChunk command = {};
        command.stride = m_Stride;
        command.vertexCount = actualVertexCount;
        command.indexCount = actualIndexCount;
        command.topology = m_Topology;
        command.handle = handle;
        // The pointers lead into the staging, which is freed below, so they must not reach the
        // render thread.
        command.handle.vbPtr = nullptr;
        command.handle.ibPtr = nullptr;
        GfxCommandWriter writer(*m_Client.GetCurrentStream(), m_Client.IsRecording());
        writer.Command(kGfxCmd_DynamicVBOReleaseChunk);
        writer.Value(command);
        // The order is part of the format: record, vertex bytes, then index bytes only when the
        // record's indexCount is nonzero. The narrowing loses nothing, because the staging was
        // sized below kMaxChunkBytes.
        writer.Streamed(m_VertexStaging.data(), uint32_t(vertexBytes));
        if (actualIndexCount != 0)
            writer.Streamed(m_IndexStaging.data(), actualIndexCount * 2u);
        writer.Submit();
    }
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                                   uint32_t availableChannels, VertexDeclaration* vertexDeclaration,
                                   const DrawParams* params, uint32_t paramCount)
{
    // The threaded cache hands out its own declaration objects under this pointer type, so the
    // cast back is valid only for pointers that came from there.
    ThreadedVertexDeclaration* proxy = reinterpret_cast<ThreadedVertexDeclaration*>(vertexDeclaration);
    if (!m_Client.IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        if (real == nullptr)
            return;
        VertexDeclaration* declaration = nullptr;
        if (proxy != nullptr)
        {
            // The real declaration is looked up once and kept in the proxy; later draws with the
            // same layout reuse it.
            if (proxy->realDeclaration == nullptr)
                proxy->realDeclaration = m_Client.GetRealDevice()->GetVertexDeclaration(proxy->channels);
            declaration = proxy->realDeclaration;
        }
        real->DrawChunk(handle, channels, availableChannels, declaration, params, paramCount);
        return;
    }
    m_Client.BeforeDrawCall();
    const bool given = params != nullptr && paramCount > 0;
    // Without parameters the vertex count of the last release stands in, so a chunk released empty
    // is not drawn.
    const uint32_t checkedVertices = given ? params[0].vertexCount : m_ReleasedVertexCount;
    if (checkedVertices == 0)
        return;
    GfxCmdDynamicVBODrawChunk command = {};
    command.channels = channels.GetSourceMap();
    command.availableChannels = availableChannels;
    // The proxy travels, not the real declaration, so it has to stay alive until the command has
    // been run.
    command.declaration = proxy;
    command.handle = handle;
    command.handle.vbPtr = nullptr;
    command.handle.ibPtr = nullptr;
    command.paramCount = given ? int32_t(paramCount) : 0;
    GfxCommandWriter writer(*m_Client.GetCurrentStream(), m_Client.IsRecording());
    writer.Command(kGfxCmd_DynamicVBODrawChunk);
    writer.Value(command);
    if (given)
        writer.Bytes(params, uint32_t(sizeof(DrawParams) * paramCount));
    writer.Submit();
}

void ThreadedDynamicVBO::DoLockstep()
{
    m_Client.DoLockstep();
}
