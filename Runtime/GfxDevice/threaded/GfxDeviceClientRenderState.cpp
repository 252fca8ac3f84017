// The threaded client's fixed-function state, matrices, viewport and scissor.
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace
{
// The client object of a description: found by its bytes, else made, sent for creation (threaded)
// or created at once (direct).
template<class Client, class Desc, class Map, class CreateReal>
Client* FindOrCreateState(Map& map, const Desc& desc, bool threaded, ThreadedStreamBuffer* stream, GfxCommand command,
                          CreateReal createReal)
{
    // The key is the description's raw bytes, so key_type must be at least as large as Desc. Two
    // descriptions share an object only when every byte matches, padding included.
    typename Map::key_type key;
    memcpy(key.data(), &desc, sizeof(Desc));
    auto found = map.find(key);
    if (found != map.end())
        return found->second;
    Client* state = TAVLO_NEW(Client, kMemGfxThread)();
    // Set before the command is written, because the command carries just the pointer and the
    // description has to be read from the object.
    state->sourceState = desc;
    // Entered in the map on both paths, so a second request with the same bytes returns this
    // pointer and creates nothing. Callers therefore share the object and must not delete it.
    map.emplace(key, state);
    if (threaded)
    {
        GfxCommandWriter writer(*stream);
        writer.Command(command);
        writer.Pointer(state);
        writer.Submit();
    }
    else
        state->internalState = createReal(desc);
    // On the threaded path internalState may still be unfilled at this point. The pointer is
    // already valid as a handle for later commands, which follow the creation in the stream.
    return state;
}

template<class Map>
void DeleteStates(Map& map)
{
    for (auto& entry : map)
        TAVLO_DELETE(entry.second, kMemGfxThread);
    // The entries still hold the deleted pointers until this runs; a lookup before it would hand
    // one of them out.
    map.clear();
}

// Turns the handle callers hold back into the client object and takes the real state from it.
// Client must be named at the call, since the handle's type does not reveal it; Real is deduced. A
// null handle stays null.
template<class Client, class Real>
const Real* RealState(const Real* state)
{
    return state != nullptr ? reinterpret_cast<const Client*>(state)->internalState : nullptr;
}
} // namespace

// Deletes the client objects of all four maps, which makes every handle returned by the Create
// functions below invalid. No call to the real device is made here for the states they refer to.
void GfxDeviceClient::DestroyClientStates()
{
    DeleteStates(m_RasterStates);
    DeleteStates(m_StencilStates);
    DeleteStates(m_DepthStates);
    DeleteStates(m_BlendStates);
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& desc)
{
    ClientDeviceBlendState* state = FindOrCreateState<ClientDeviceBlendState>(
        m_BlendStates, desc, m_Threaded, m_CurrentStream, kGfxCmd_CreateBlendState,
        [this](const GfxBlendState& d) { return m_RealDevice ? m_RealDevice->CreateBlendState(d) : nullptr; });
    // The result is a client object under the real type's name. It must go through RealState
    // before the real device sees it, as SetBlendState does on the direct path.
    return reinterpret_cast<DeviceBlendState*>(state);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& desc)
{
    // The lambda runs only for a new description on the direct path; without a real device it
    // yields null, and the client object is still made and kept.
    ClientDeviceDepthState* state = FindOrCreateState<ClientDeviceDepthState>(
        m_DepthStates, desc, m_Threaded, m_CurrentStream, kGfxCmd_CreateDepthState,
        [this](const GfxDepthState& d) { return m_RealDevice ? m_RealDevice->CreateDepthState(d) : nullptr; });
    return reinterpret_cast<DeviceDepthState*>(state);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& desc)
{
    // The reference value is not part of the description, so one object serves any number of
    // references; SetStencilState takes it separately.
    ClientDeviceStencilState* state = FindOrCreateState<ClientDeviceStencilState>(
        m_StencilStates, desc, m_Threaded, m_CurrentStream, kGfxCmd_CreateStencilState,
        [this](const GfxStencilState& d) { return m_RealDevice ? m_RealDevice->CreateStencilState(d) : nullptr; });
    return reinterpret_cast<DeviceStencilState*>(state);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& desc)
{
    ClientDeviceRasterState* state = FindOrCreateState<ClientDeviceRasterState>(
        m_RasterStates, desc, m_Threaded, m_CurrentStream, kGfxCmd_CreateRasterState,
        [this](const GfxRasterState& d) { return m_RealDevice ? m_RealDevice->CreateRasterState(d) : nullptr; });
    // As with the other states, this points to a ClientDeviceRasterState, not to an object of the
    // real device.
    return reinterpret_cast<DeviceRasterState*>(state);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetBlendState);
        // The client pointer is sent rather than its internalState, which the render thread may
        // not have filled yet when this is written.
        writer.Pointer(state);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBlendState(RealState<ClientDeviceBlendState>(state));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetRasterState);
        writer.Pointer(state);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetRasterState(RealState<ClientDeviceRasterState>(state));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetDepthState);
        writer.Pointer(state);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetDepthState(RealState<ClientDeviceDepthState>(state));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetStencilState);
        writer.Pointer(state);
        writer.Value<int32_t>(stencilRef);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetStencilState(RealState<ClientDeviceStencilState>(state), stencilRef);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // The client's copy changes at once on both paths, while the real device follows only when the
    // command is handled.
    m_SRGBWrite = enable;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetSRGBWrite);
        writer.Bool32(enable);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetSRGBWrite(enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetUserBackfaceMode);
        writer.Bool32(enable);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetUserBackfaceMode(enable);
}

void GfxDeviceClient::SetForceCullMode(int mode)
{
    m_ForceCullMode = mode;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetForceCullMode);
        writer.Value<int32_t>(mode);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetForceCullMode(mode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetWireframe);
        writer.Bool32(wire);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetWireframe(wire);
}

// Forwarded without a copy on the client, unlike SetUserBackfaceMode, so the client holds no value
// to read back from this call.
void GfxDeviceClient::SetBackfaceMode(bool backface)
{
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetBackfaceMode);
        writer.Bool32(backface);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetBackfaceMode(backface);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetViewport);
        writer.Value(rect);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetViewport(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    // Setting a rectangle also turns the scissor on; there is no separate enabling call here.
    m_ScissorState = 1;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetScissorRect);
        writer.Value(rect);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    // Only the state is reset. m_ScissorRect keeps the last rectangle, so it counts only while
    // m_ScissorState is 1.
    m_ScissorState = 0;
    if (m_Threaded)
        GfxCommandWriter(*m_CurrentStream).Command(kGfxCmd_DisableScissor);
    else if (m_RealDevice != nullptr)
        m_RealDevice->DisableScissor();
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    // Bit 0 sets the first argument, and bit 1 or bit 2 the second: flags of 5 give true and true,
    // flags of 4 give false and true. Clears outside a frame are not marked.
    if (m_Stats.IsInsideFrame())
        MarkActiveTargets((clearFlags & 1) != 0, (clearFlags & 6) != 0, 1);
    if (m_Threaded)
    {
        GfxCmdClear command = {};
        command.clearFlags = clearFlags;
        // Four floats are copied into the record, so color must point to four readable values, and
        // the caller may reuse them after the call.
        memcpy(command.color, color, sizeof(command.color));
        command.depth = depth;
        command.stencil = stencil;
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_Clear);
        writer.Value(command);
        writer.Submit();
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // The base class keeps the client's own matrix current, so it can be read without waiting for
    // the render thread.
    GfxDevice::SetWorldMatrix(matrix);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetWorldMatrix);
        writer.Matrix(matrix.GetPtr());
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetWorldMatrix(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    // The real device recomputes the view-projection product itself.
    m_InBaseMatrixUpdate = true;
    GfxDevice::SetViewMatrix(matrix);
    // The flag covers the base call alone. Left set, it would make later matrix work look like
    // part of this update.
    m_InBaseMatrixUpdate = false;
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetViewMatrix);
        writer.Matrix(matrix.GetPtr());
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetViewMatrix(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Unlike SetViewMatrix, this runs the base update without raising m_InBaseMatrixUpdate.
    GfxDevice::SetProjectionMatrix(matrix);
    if (m_Threaded)
    {
        GfxCommandWriter writer(*m_CurrentStream);
        writer.Command(kGfxCmd_SetProjectionMatrix);
        writer.Matrix(matrix.GetPtr());
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetProjectionMatrix(matrix);
}
