/*
 * Turns the engine's blend, depth, stencil and raster records into shared device objects and
 * applies depth-stencil and raster state to the open render encoder. The setters only store a
 * value and raise a dirty flag; the two apply methods later do the encoder calls. A flag raised
 * while no encoder is open stays raised, so the change reaches the next encoder on which the apply
 * method runs. Depth-stencil objects are built once per key and cached, while raster state is sent
 * as separate encoder calls.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalInternal.h"

#include "Runtime/Core/Strings/StringFormat.h"

namespace
{
// Returns the one object kept for a record, building it on first use, so equal records give the
// same address. The pointer leads into the map's own storage: it is valid only while the entry
// exists, and the map type must not move elements when it grows.
template<class Device, class Record, class Map>
Device* Intern(Map& map, const Record& record)
{
    auto found = map.find(record);
    if (found == map.end())
        found = map.emplace(record, Device{record}).first;
    return &found->second;
}

// Engine compare functions (0: no test) as Metal's, depth mirrored for the reversed range.
uint8_t DepthCompare(int engine)
{
    // Only the ordered comparisons are swapped: engine value 4 is less-equal in the stencil table
    // below but greater-equal here. Never, equal, not-equal and always read the same in either
    // depth direction.
    static const uint8_t kTable[9] = {metal::kCompareAlways,   metal::kCompareNever,        metal::kCompareGreater,
                                      metal::kCompareEqual,    metal::kCompareGreaterEqual, metal::kCompareLess,
                                      metal::kCompareNotEqual, metal::kCompareLessEqual,    metal::kCompareAlways};
    // A value outside 0 to 8, such as -1 or 9, falls back to always instead of reading past the
    // table.
    return engine >= 0 && engine < 9 ? kTable[engine] : uint8_t(metal::kCompareAlways);
}

// Takes the same engine numbering as DepthCompare but mirrors nothing, because reversing the depth
// range does not change the order of stencil values.
uint8_t StencilCompare(int engine)
{
    static const uint8_t kTable[9] = {metal::kCompareAlways,   metal::kCompareNever,        metal::kCompareLess,
                                      metal::kCompareEqual,    metal::kCompareLessEqual,    metal::kCompareGreater,
                                      metal::kCompareNotEqual, metal::kCompareGreaterEqual, metal::kCompareAlways};
    return engine >= 0 && engine < 9 ? kTable[engine] : uint8_t(metal::kCompareAlways);
}

// The engine's stencil operations are numbered as Metal's; others keep.
uint8_t StencilOperation(int engine)
{
    return engine >= 0 && engine <= metal::kStencilDecrementWrap ? uint8_t(engine) : uint8_t(metal::kStencilKeep);
}

// Compare function and operations come in as arguments because front and back have their own; the
// read and write masks come from the state and are shared by both faces.
metal::StencilDescriptor MakeStencilFace(const GfxStencilState& state, int compare, int pass, int fail, int depthFail)
{
    metal::StencilDescriptor face;
    face.compare = StencilCompare(compare);
    face.depthStencilPass = StencilOperation(pass);
    face.stencilFail = StencilOperation(fail);
    face.depthFail = StencilOperation(depthFail);
    face.readMask = state.readMask;
    face.writeMask = state.writeMask;
    return face;
}

// A colour surface in the depth slot counts as having no depth. Stencil is tested separately below
// because it has its own texture, so either can be present without the other.
bool SurfaceHasDepth(const metal::RenderSurfaceMetal* surface)
{
    return surface != nullptr && !surface->colorSurface && surface->texture != nullptr;
}

bool SurfaceHasStencil(const metal::RenderSurfaceMetal* surface)
{
    return surface != nullptr && !surface->colorSurface && surface->stencilTexture != nullptr;
}
} // namespace

// Starts from the descriptor's defaults (compare always, no depth write, no stencil faces) and
// fills in only what the key's states and surfaces allow. Null states are therefore accepted and
// leave their part at the defaults.
metal::DepthStencilDescriptor metal::MakeDepthStencilDescriptor(const DepthStencilKey& key)
{
    DepthStencilDescriptor descriptor;
    if (key.stencilState != nullptr && key.stencilPresent != 0)
    {
        const GfxStencilState& stencil = key.stencilState->sourceState;
        // Function 0 means no test, so that face gets no descriptor at all. With front 3 and back
        // 0, only the front face tests, with compare equal.
        descriptor.hasFront = stencil.stencilFuncFront != 0;
        descriptor.hasBack = stencil.stencilFuncBack != 0;
        if (descriptor.hasFront)
            descriptor.front = MakeStencilFace(stencil, stencil.stencilFuncFront, stencil.stencilPassOpFront,
                                               stencil.stencilFailOpFront, stencil.stencilZFailOpFront);
        if (descriptor.hasBack)
            descriptor.back = MakeStencilFace(stencil, stencil.stencilFuncBack, stencil.stencilPassOpBack,
                                              stencil.stencilFailOpBack, stencil.stencilZFailOpBack);
    }
    if (key.depthState != nullptr)
    {
        descriptor.depthCompare = DepthCompare(key.depthState->sourceState.depthFunc);
        // Depth writes need both a depth surface and a state that asks for them; the compare
        // function is taken from the state alone.
        descriptor.depthWrite = key.depthPresent != 0 && key.depthState->sourceState.depthWrite != 0;
    }
    return descriptor;
}

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return Intern<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return Intern<DeviceDepthState>(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return Intern<DeviceStencilState>(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return Intern<DeviceRasterState>(m_RasterStates, state);
}

// Comparing addresses is enough for states made by CreateDepthState, since equal records share one
// object.
void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_DepthState)
        m_DepthStencilDirty = true;
    m_DepthState = state;
}

// A new reference alone also raises the flag, although it is not part of the cache key: the next
// apply then finds the same state object and sends the new value.
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int reference)
{
    if (state != m_StencilState || reference != m_StencilReference)
        m_DepthStencilDirty = true;
    m_StencilState = state;
    m_StencilReference = reference;
}

metal::DepthStencilHandle GfxDeviceMetal::GetDepthStencil(const metal::DepthStencilKey& key)
{
    const auto found = m_DepthStencils.find(key);
    if (found != m_DepthStencils.end())
        return found->second;
    metal::DepthStencilDescriptor descriptor = metal::MakeDepthStencilDescriptor(key);
    // The number is the cache size before the insertion, so labels count up from DepthState_#0 in
    // order of creation.
    descriptor.label = Format("DepthState_#%i", int(m_DepthStencils.size())).c_str();
    const metal::DepthStencilHandle state = m_Api.NewDepthStencilState(descriptor);
    m_DepthStencils.emplace(key, state);
    return state;
}

void GfxDeviceMetal::ApplyDepthStencilState()
{
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    // The flag is cleared only past this test; clearing it without an encoder would lose the
    // pending change.
    if (!m_DepthStencilDirty || encoder == nullptr)
        return;
    m_DepthStencilDirty = false;
    const metal::RenderSurfaceMetal* depth = metal::AsMetal(metal::g_TavloFBO.depth);
    metal::DepthStencilKey key;
    key.depthState = m_DepthState;
    key.stencilState = m_StencilState;
    key.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
    // Surface presence is read at apply time and goes into the key, so one pair of states can
    // yield different objects with and without depth or stencil.
    key.depthPresent = SurfaceHasDepth(depth) ? 1 : 0;
    key.stencilPresent = SurfaceHasStencil(depth) ? 1 : 0;
    // Without a depth state there is nothing to build from.
    if (key.depthPresent != 0 && m_DepthState != nullptr)
        m_Api.SetDepthStencilState(encoder, GetDepthStencil(key));
    // Sent even when no state object was set, since the reference is a separate encoder value.
    m_Api.SetStencilReferenceValue(encoder, uint32_t(m_StencilReference));
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    if (state != m_RasterState)
        m_RasterDirty = true;
    m_RasterState = state;
}

void GfxDeviceMetal::SetBackfaceMode(bool backface)
{
    if (backface == m_Backface)
        return;
    m_Backface = backface;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if (enable == GfxDevice::m_UserBackfaceMode)
        return;
    GfxDevice::m_UserBackfaceMode = enable;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire == m_Wireframe)
        return;
    m_Wireframe = wire;
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    // The flag decides the winding and is part of the depth-stencil key.
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

// Raises the flag without comparing, so every call makes the next apply resend the raster state.
// The global values add to the state's own: a state bias of 1 and a global bias of 2 reach Metal
// as -3.
void GfxDeviceMetal::SetGlobalDepthBias(float depthBias, float slopeDepthBias)
{
    GfxDevice::SetGlobalDepthBias(depthBias, slopeDepthBias);
    m_RasterDirty = true;
}

void GfxDeviceMetal::ApplyRasterState()
{
    metal::EncoderHandle encoder = m_Context.GetRenderEncoder();
    // As with depth-stencil, the flag survives a missing encoder, and here also a missing raster
    // state.
    if (!m_RasterDirty || m_RasterState == nullptr || encoder == nullptr)
        return;
    m_RasterDirty = false;
    const GfxRasterState& state = m_RasterState->sourceState;
    // -1 means no override. 0 cannot serve for that, because it is a real mode that forces culling
    // off.
    const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : state.cullMode;
    m_Api.SetCullMode(encoder, cull);
    // With equal backface flags the winding is counter-clockwise exactly when the projection is
    // inverted; if just one flag is set, the result flips, and setting both cancels out. With
    // culling off it is always clockwise.
    const bool counterClockwise =
        cull != 0 && ((m_Backface == GfxDevice::m_UserBackfaceMode) == m_InvertProjectionMatrix);
    m_Api.SetFrontFacingWinding(encoder, counterClockwise);
    // The depth range is reversed: biases push towards 0.
    m_Api.SetDepthBias(encoder, -(float(state.depthBias) + m_GlobalDepthBias),
                       -(state.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
    m_Api.SetTriangleFillMode(encoder, m_Wireframe);
}
