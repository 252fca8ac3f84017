#include "Runtime/Renderers/SharedGfxBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

SharedGfxBuffer::~SharedGfxBuffer()
{
    if (m_Buffer == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The render thread can drop the last reference (a frame's render nodes are freed there). Its
    // device is the real one, and the buffer is the main device's client buffer: deleting it there
    // as the real device's own would free the client's buffer and keep the real one.
    GfxDevice* main = GetMainThreadGfxDevice();
    if (main != nullptr && &device != main && &device == GetUncheckedRealGfxDevice())
        GfxDeviceClient::DeleteBufferOnRealDevice(device, m_Buffer);
    else
        device.DeleteBuffer(m_Buffer);
}

SharedGfxBuffer* SharedGfxBuffer::Unshare(GfxDevice& device)
{
    if (GetRefCount() == 1)
        return this;
    GfxBuffer* fresh = m_Buffer != nullptr && m_Buffer->GetTarget() == kGfxBufferTargetIndex
                           ? device.CreateIndexBuffer()
                           : device.CreateVertexBuffer();
    SharedGfxBuffer* copy = TAVLO_NEW(SharedGfxBuffer, GetMemoryLabel())(GetMemoryLabel(), fresh);
    Release();
    return copy;
}
