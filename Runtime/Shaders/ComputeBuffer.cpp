/*
 * Ties a buffer on the graphics device to an object that can outlive the device's copy. Each
 * object links itself into one static list, which the two All functions walk to drop and recreate
 * the device buffers. An m_ID of 0 means there is no device buffer, and data and counter calls
 * then send nothing. Reloading uses only count, stride and type, so contents must be set again
 * afterwards.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

ComputeBuffer* ComputeBuffer::s_First = nullptr;
ComputeBuffer* ComputeBuffer::s_Last = nullptr;

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type)
{
    m_Previous = s_Last;
    if (s_Last != nullptr)
        s_Last->m_Next = this;
    else
        s_First = this;
    s_Last = this;
    // Without a device m_ID stays 0, and ReloadAllToGfxDevice can create the buffer later because
    // the object is already listed.
    ReloadToGfxDevice();
}

ComputeBuffer::~ComputeBuffer()
{
    UnloadFromGfxDevice();
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        s_First = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    else
        s_Last = m_Previous;
}

void ComputeBuffer::UnloadFromGfxDevice()
{
    if (m_ID == 0 || !IsGfxDevice())
        return;
    GetGfxDevice().DestroyComputeBuffer(m_ID);
    if (GfxDevice* real = GetUncheckedRealGfxDevice())
        real->FreeComputeBufferID(m_ID);
    // Makes a repeated unload do nothing and lets a later reload create a new buffer.
    m_ID = 0;
}

void ComputeBuffer::ReloadToGfxDevice()
{
    if (m_ID != 0 || !IsGfxDevice())
        return;
    // Identifiers come from the real device's process-wide counter, never reused.
    GfxDevice* real = GetUncheckedRealGfxDevice();
    GfxDevice& device = GetGfxDevice();
    m_ID = real != nullptr ? real->CreateComputeBufferID() : device.CreateComputeBufferID();
    device.CreateComputeBuffer(m_ID, size_t(m_Count), size_t(m_Stride), m_Type);
}

void ComputeBuffer::UnloadAllFromGfxDevice()
{
    for (ComputeBuffer* buffer = s_First; buffer != nullptr; buffer = buffer->m_Next)
        buffer->UnloadFromGfxDevice();
}

void ComputeBuffer::ReloadAllToGfxDevice()
{
    for (ComputeBuffer* buffer = s_First; buffer != nullptr; buffer = buffer->m_Next)
        buffer->ReloadToGfxDevice();
}

// Rounds down to whole elements and to the buffer's size. With stride 16 and 10 elements, 100
// bytes give 96 and 1000 give 160.
size_t ComputeBuffer::BytesToMove(size_t bytes) const
{
    if (m_Stride == 0)
        return 0;
    // The product cannot wrap: an element count above what bytes could hold is held to it first.
    const uint64_t wanted = uint64_t(bytes) / m_Stride;
    const uint64_t elements = wanted < m_Count ? wanted : m_Count;
    return size_t(elements * m_Stride);
}

size_t ComputeBuffer::SetData(const void* data, size_t bytes)
{
    const size_t moved = BytesToMove(bytes);
    if (moved != 0 && data != nullptr && m_ID != 0)
        GetGfxDevice().SetComputeBufferData(m_ID, data, moved);
    // This is the size that fits, even when nothing was sent because data is null or there is no
    // device buffer.
    return moved;
}

// The destination needs room for the returned size, which may be less than bytes.
size_t ComputeBuffer::GetData(void* destination, size_t bytes)
{
    const size_t moved = BytesToMove(bytes);
    if (moved != 0 && destination != nullptr && m_ID != 0)
        GetGfxDevice().GetComputeBufferData(m_ID, destination, moved);
    return moved;
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_ID != 0 && HasCounter())
        GetGfxDevice().SetComputeBufferCounterValue(m_ID, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_ID == 0 || destination->m_ID == 0 ||
        !source->HasCounter())
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_ID, destination->m_ID, destinationOffset);
}
