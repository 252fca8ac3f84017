#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    m_ID = device.CreateComputeBufferID();
    device.CreateComputeBuffer(m_ID, size_t(count), size_t(stride), type);
}

ComputeBuffer::~ComputeBuffer()
{
    if (m_ID == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.DestroyComputeBuffer(m_ID);
    device.FreeComputeBufferID(m_ID);
}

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
    return moved;
}

size_t ComputeBuffer::GetData(void* destination, size_t bytes)
{
    const size_t moved = BytesToMove(bytes);
    if (moved != 0 && destination != nullptr && m_ID != 0)
        GetGfxDevice().GetComputeBufferData(m_ID, destination, moved);
    return moved;
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_ID != 0)
        GetGfxDevice().SetComputeBufferCounterValue(m_ID, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_ID == 0 || destination->m_ID == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_ID, destination->m_ID, destinationOffset);
}
