// Per-context records of the GL device and the device-state bookkeeping of programs, texture
// units and samplers.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"

// ---- GfxContextGLES ----

GfxContextGLES::Instance::Instance(gl::ContextHandle handle, ApiGLES& api)
    : m_Handle(handle), m_Api(api), m_Framebuffer(api)
{
    if (api.CapsGLES().hasVertexArrayObjects)
        m_DefaultVertexArray = api.CreateVertexArray();
}

GfxContextGLES::Instance::~Instance()
{
    if (m_Api.CapsGLES().hasVertexArrayObjects && m_DefaultVertexArray.name != 0)
        m_Api.DeleteVertexArray(m_DefaultVertexArray);
}

void GfxContextGLES::Instance::Invalidate()
{
    m_Framebuffer.Invalidate();
    m_Api.BindVertexArray(m_DefaultVertexArray);
}

void GfxContextGLES::AddRenderSurfaceToDeferredFBOInvalidateList(const RenderSurfaceGLES* surface)
{
    for (auto& entry : m_Instances)
        if (entry.first != m_CurrentHandle)
            entry.second->GetFramebuffer().AddRenderSurfaceToDeferredFBOInvalidateList(surface);
}

GfxContextGLES::Instance& GfxContextGLES::MakeCurrent(ApiGLES& api, gl::ContextHandle handle)
{
    if (handle == kCurrentContext)
    {
        api.ActivateContext(gl::GetCurrentContext());
        if (m_Master != nullptr)
        {
            m_Current = m_Master;
            m_CurrentHandle = m_MasterHandle;
            api.Invalidate(GetDefaultFBO(), m_Master->GetDefaultVertexArray());
            m_Mipmaps.Generate(api);
            return *m_Master;
        }
    }
    else
        api.ActivateContext(handle);

    if (handle != m_CurrentHandle || m_Current == nullptr)
    {
        auto found = m_Instances.find(handle);
        if (found == m_Instances.end())
        {
            found = m_Instances.emplace(handle, std::make_unique<Instance>(handle, api)).first;
            found->second->GetFramebuffer().ShareMipmapQueue(&m_Mipmaps);
            if (m_Master == nullptr)
            {
                m_Master = found->second.get();
                m_MasterHandle = handle;
            }
        }
        m_Current = found->second.get();
        m_CurrentHandle = handle;
    }
    // A context destroyed behind the device's back can leave its record here, and the driver can give the
    // next context the same handle: the record's vertex array is then no vertex array of the current
    // context (every draw refused), so the checked one is bound, made anew where it is missing.
    api.Invalidate(GetDefaultFBO(), GetDefaultVertexArray());
    // Textures are shared between the contexts: what another context rendered gets its mip chain here.
    m_Mipmaps.Generate(api);
    return *m_Current;
}

void GfxContextGLES::Release(gl::ContextHandle handle)
{
    const auto found = m_Instances.find(handle);
    if (found == m_Instances.end())
        return;
    // Nothing may keep pointing at a destroyed instance.
    if (m_Current == found->second.get())
    {
        m_Current = nullptr;
        m_CurrentHandle = gl::kInvalidContext;
    }
    if (m_Master == found->second.get())
    {
        m_Master = nullptr;
        m_MasterHandle = gl::kInvalidContext;
    }
    m_Instances.erase(found);
}

void GfxContextGLES::Invalidate(ApiGLES&)
{
    for (auto& entry : m_Instances)
        entry.second->Invalidate();
    m_Current = nullptr;
    m_CurrentHandle = 0;
}

gl::Handle GfxContextGLES::GetDefaultVertexArray()
{
    if (m_Current == nullptr)
        return gl::Handle{};
    ApiGLES& api = m_Current->GetApi();
    gl::Handle vertexArray = m_Current->GetDefaultVertexArray();
    if (api.CapsGLES().hasVertexArrayObjects && !api.IsVertexArray(vertexArray))
    {
        vertexArray = api.CreateVertexArray();
        m_Current->SetDefaultVertexArray(vertexArray);
    }
    return vertexArray;
}

// ---- Device state ----

namespace gles
{
void UseGLSLProgram(DeviceStateGLES& state, uint32_t program, bool tessellates, int patchVertices)
{
    ApiGLES& api = *state.api;
    if (api.GetBoundProgram() != program)
        api.BindProgram(program, tessellates);
    if (tessellates && api.CapsGLES().hasTessellationShaders)
        api.SetPatchVertices(patchVertices);
    state.currentProgram = program;
    state.dirtyBits |= 0x7;
}

void ActivateTextureUnit(DeviceStateGLES& state, uint32_t unit)
{
    state.api->ActiveTextureUnit(unit);
    state.activeTextureUnit = unit;
}

void SetTexture(DeviceStateGLES& state, uint32_t texture, int dimension, uint32_t unit, BuiltinSamplerState sampler)
{
    if (unit >= uint32_t(DeviceStateGLES::kMaxTextureUnits))
        return;
    ApiGLES& api = *state.api;
    if (unit != state.activeTextureUnit)
    {
        api.ActiveTextureUnit(unit);
        state.activeTextureUnit = unit;
    }
    TextureUnitStateGLES& record = state.textures[unit];
    if (record.sampler != sampler && api.CapsGLES().hasSamplerObjects)
    {
        uint32_t object = 0;
        if (sampler < kBuiltinSamplerStateCount)
        {
            uint32_t& builtin = state.builtinSamplers[sampler];
            if (builtin == 0)
            {
                const bool bilinear = sampler == kSamplerLinearClamp || sampler == kSamplerLinearRepeat;
                const bool repeat = sampler == kSamplerPointRepeat || sampler == kSamplerLinearRepeat;
                builtin = api.CreateSampler(bilinear ? 1 : 0, repeat ? 0 : 1, 0);
            }
            object = builtin;
        }
        api.BindSampler(unit, object);
        record.sampler = sampler;
    }
    if (unit >= state.textureUnitsInUse)
        state.textureUnitsInUse = unit + 1;
    else if (record.texture == texture)
        return;
    api.BindTexture(texture, dimension);
    record.texture = texture;
    record.dimension = dimension;
}

void Invalidate(TextureUnitStateGLES& unit)
{
    unit = TextureUnitStateGLES();
}

void Invalidate(const GfxContextGLES& context, DeviceStateGLES& state)
{
    for (TextureUnitStateGLES& unit : state.textures)
        Invalidate(unit);
    state.activeTextureUnit = 0xFFFFFFFFu;
    state.textureUnitsInUse = 0;
    state.currentProgram = 0;
    state.currentProgramParams = nullptr;
    state.stencilReference = -1;
    state.backFaceMode = false;
    state.requestedSRGBWrite = false;
    state.appliedSRGBWrite = -1;
    state.linearTarget = -1;
    InvalidatePipelineStates(context, state);
}

void InvalidatePipelineStates(const GfxContextGLES&, DeviceStateGLES& state)
{
    // No state object is known to be applied: the next one of each kind is applied in full. The
    // scissor test is turned off here, so the flag and GL agree whoever changed GL before.
    state.depth = nullptr;
    state.stencil = nullptr;
    state.blend = nullptr;
    state.raster = nullptr;
    if (state.api != nullptr && state.api->IsLoaded())
        state.api->Disable(gl::kScissorTest);
    state.scissorEnabled = false;
}
} // namespace gles
