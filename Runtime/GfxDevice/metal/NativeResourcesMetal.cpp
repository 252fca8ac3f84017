#include "Runtime/GfxDevice/metal/NativeResourcesMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace metal
{
core::string ResolvedLabel(const core::string& label)
{
    return label + " resolved";
}
} // namespace metal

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

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    const metal::RenderSurfaceMetal* metalSurface = static_cast<const metal::RenderSurfaceMetal*>(surface);
    if (metalSurface == nullptr || metal::IsDummySurface(metalSurface))
        return;
    const char* label = name != nullptr ? name : "";
    if (metalSurface->texture != nullptr)
        m_Api.SetTextureLabel(metalSurface->texture, label);
    // Resolved textures are named after what they resolve, as the debugger shows it.
    const auto labelResolved = [this](metal::TextureHandle resolved, metal::TextureHandle from)
    {
        if (resolved != nullptr && from != nullptr)
            m_Api.SetTextureLabel(resolved, metal::ResolvedLabel(m_Api.GetTextureLabel(from)).c_str());
    };
    if (metalSurface->colorSurface)
    {
        labelResolved(metalSurface->resolveTexture, metalSurface->texture);
        return;
    }
    if (metalSurface->stencilTexture != nullptr)
        m_Api.SetTextureLabel(metalSurface->stencilTexture, label);
    labelResolved(metalSurface->resolvedDepthTexture, metalSurface->texture);
    labelResolved(metalSurface->resolvedStencilTexture, metalSurface->stencilTexture);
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
