/*
 * Gives callers outside the device the Metal buffer behind an engine buffer and puts debug names
 * on textures, buffers and programs. Buffer lookups go through Current(), the buffer in use at the
 * time of the call, so a pointer or label belongs to that one and a null engine buffer yields 0.
 * Naming a texture or buffer with a null name writes an empty label.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
intptr_t CurrentMetalBuffer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<intptr_t>(static_cast<metal::BufferMetal*>(buffer)->Current()) : 0;
}
} // namespace

intptr_t GfxDeviceMetal::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    return CurrentMetalBuffer(buffer);
}

intptr_t GfxDeviceMetal::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return CurrentMetalBuffer(buffer);
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    if (const metal::TextureHandle native = m_Textures.GetNativeTexture(texture))
        m_Api.SetTextureLabel(native, name != nullptr ? name : "");
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr)
        return;
    if (const metal::BufferHandle current = static_cast<metal::BufferMetal*>(buffer)->Current())
        m_Api.SetBufferLabel(current, name != nullptr ? name : "");
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr)
        static_cast<GpuProgramMetal*>(program)->SetName(name);
}

void GfxDeviceMetal::EndPassForPlugin()
{
    FinishCurrentRenderTarget();
    InvalidateEncoderState();
}
