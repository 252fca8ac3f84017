#include "Runtime/Renderers/SharedGfxBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

SharedGfxBuffer::~SharedGfxBuffer()
{
    if (m_Buffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteBuffer(m_Buffer);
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
