// The GL device's vertex and index buffers, kept on the process-wide buffer manager.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// Buffers made before GL was loaded hold no GL object; they only record what they were told.
class UnloadedBufferGLES : public GfxBuffer
{
public:
    explicit UnloadedBufferGLES(GfxBufferTarget target) : GfxBuffer(target) {}
};

// The dynamic type tells GL buffers from those made before GL was loaded.
template<typename T>
T* AsGLES(GfxBuffer* buffer)
{
    // A null buffer and a buffer of another type both give null here, so the callers below can try
    // one type after the other without a null check first.
    return dynamic_cast<T*>(buffer);
}

} // namespace

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    if (!gGL.IsLoaded())
    {
        // This buffer is announced through OnCreateBuffer too, so the OnDeleteBuffer call in
        // DeleteBuffer has its counterpart whichever branch made the object.
        GfxBuffer* buffer = TAVLO_NEW(UnloadedBufferGLES, kMemGfxDevice)(kGfxBufferTargetIndex);
        OnCreateBuffer(buffer);
        return buffer;
    }
    GfxBuffer* buffer = TAVLO_NEW(IndexBufferGLES, kMemGfxDevice)(*GetBufferManagerGLES(), kGfxBufferTargetIndex);
    OnCreateBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    if (!gGL.IsLoaded())
    {
        GfxBuffer* buffer = TAVLO_NEW(UnloadedBufferGLES, kMemGfxDevice)(kGfxBufferTargetVertex);
        OnCreateBuffer(buffer);
        return buffer;
    }
    GfxBuffer* buffer = TAVLO_NEW(VertexBufferGLES, kMemGfxDevice)(*GetBufferManagerGLES(), kGfxBufferTargetVertex);
    OnCreateBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size,
                                 const void* data, uint32_t flags)
{
    // A buffer of neither GL type records the mode, label and size but not the data, and a null
    // buffer falls through all three branches.
    if (VertexBufferGLES* vertex = AsGLES<VertexBufferGLES>(buffer))
        vertex->Update(mode, label, size, data);
    else if (IndexBufferGLES* index = AsGLES<IndexBufferGLES>(buffer))
        index->Update(mode, label, size, data);
    else if (buffer != nullptr)
        buffer->SetBufferInfo(mode, label, size);
    (void)flags;
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (VertexBufferGLES* vertex = AsGLES<VertexBufferGLES>(buffer))
        return vertex->BeginWrite(offset, size);
    if (IndexBufferGLES* index = AsGLES<IndexBufferGLES>(buffer))
        return index->BeginWrite(offset, size);
    // Null tells the caller there is no memory to write to: the buffer is null or was made before
    // GL was loaded.
    return nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    // Buffers of neither GL type are ignored, which matches the null that BeginBufferWrite gave
    // for them.
    if (VertexBufferGLES* vertex = AsGLES<VertexBufferGLES>(buffer))
        vertex->EndWrite(bytesWritten);
    else if (IndexBufferGLES* index = AsGLES<IndexBufferGLES>(buffer))
        index->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The bookkeeping call gets a live object, so it must stay ahead of the delete. The memory
    // label is the one both create methods allocate with.
    OnDeleteBuffer(buffer);
    TAVLO_DELETE(buffer, kMemGfxDevice);
}

intptr_t GfxDeviceGLES::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    // The result is the GL buffer's name widened to an integer, not an address; 0 means there is
    // no such buffer.
    const DataBufferGLES* data = buffer != nullptr ? GetDataBufferGLES(buffer) : nullptr;
    return data != nullptr ? intptr_t(data->GetBuffer()) : 0;
}

intptr_t GfxDeviceGLES::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return GetNativeVertexBufferPointer(buffer);
}
