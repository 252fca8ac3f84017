/*
 * Hands out shared, immutable state objects for depth, stencil, blend and raster descriptions. A
 * Create function builds a candidate on the stack, and Intern returns the stored object with the
 * same key or stores a heap copy. The Add and Update functions copy the description of a given or
 * current object, change one part and go back through Create, so their results are shared too.
 * None of them applies anything to GL or changes the current state pointers.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateSetsGLES.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

// The sets hold plain pointers and own the objects. Pointers returned by the Create functions,
// including those kept in DeviceStateGLES, dangle after this.
DeviceStateSetsGLES::~DeviceStateSetsGLES()
{
    for (DeviceDepthStateGLES* object : depth)
        TAVLO_DELETE(object, kMemGfxDevice);
    for (DeviceStencilStateGLES* object : stencil)
        TAVLO_DELETE(object, kMemGfxDevice);
    for (DeviceBlendStateGLES* object : blend)
        TAVLO_DELETE(object, kMemGfxDevice);
    for (DeviceRasterState* object : raster)
        TAVLO_DELETE(object, kMemGfxDevice);
}

namespace
{
// The existing object equal to the candidate, or a kept copy of the candidate.
template<typename T, typename Set>
const T* Intern(Set& set, const T& candidate)
{
    // The comparison reads key bytes through the pointers, so a candidate on the stack can be
    // looked up. The cast is needed because the set stores non-const pointers; nothing is written
    // through it.
    const auto found = set.find(const_cast<T*>(&candidate));
    if (found != set.end())
        return *found;
    T* object = TAVLO_NEW(T, kMemGfxDevice)(candidate);
    set.insert(object);
    return object;
}

const TranslateGLES& Tables(const DeviceStateGLES& state)
{
    // The wrapper of this state is preferred; the global one serves a state that has no api yet.
    return state.api != nullptr ? state.api->Translate() : gGL.Translate();
}
} // namespace

namespace gles
{
const DeviceDepthStateGLES* CreateDepthState(DeviceStateGLES& state, const GfxDepthState& desc)
{
    if (state.sets == nullptr)
        return nullptr;
    // Zeroed first because all four bytes take part in the comparison. The translated function
    // follows from the description, so including it does not split equal descriptions.
    DeviceDepthStateGLES candidate = {};
    candidate.sourceState = desc;
    candidate.depthFunc = uint16_t(Tables(state).Func(desc.depthFunc));
    return Intern(state.sets->depth, candidate);
}

const DeviceStencilStateGLES* CreateStencilState(DeviceStateGLES& state, const GfxStencilState& desc)
{
    if (state.sets == nullptr)
        return nullptr;
    // The key covers just the leading GfxStencilState. The translation is done before the lookup,
    // on a hit as well.
    return Intern(state.sets->stencil, MakeDeviceStencilStateGLES(desc, Tables(state)));
}

const DeviceBlendStateGLES* CreateBlendState(DeviceStateGLES& state, const GfxBlendState& desc)
{
    if (state.sets == nullptr)
        return nullptr;
    return Intern(state.sets->blend, MakeDeviceBlendStateGLES(desc, Tables(state)));
}

const DeviceBlendStateGLES* CreateNoColorWritesState(DeviceStateGLES& state)
{
    // Fields not set below stay zero, including the flags, so alpha-to-coverage is off.
    GfxBlendState blend = {};
    for (GfxBlendState::RenderTarget& target : blend.renderTarget)
    {
        if (g_GraphicsCapsGLES.requireBlendForNoColorWrites)
        {
            // Everything written, nothing of it kept: source factor 0 (zero), destination 1 (one).
            target.writeMask = 15;
            target.dstBlend = 1;
            target.dstBlendAlpha = 1;
            continue;
        }
        // Source factor 1 (one), destination 0 (zero), add: nothing blends, the mask stops writes.
        target.writeMask = 0;
        target.srcBlend = 1;
        target.srcBlendAlpha = 1;
    }
    return CreateBlendState(state, blend);
}

const DeviceRasterState* CreateRasterState(DeviceStateGLES& state, const GfxRasterState& desc)
{
    if (state.sets == nullptr)
        return nullptr;
    DeviceRasterState candidate;
    candidate.sourceState = desc;
    return Intern(state.sets->raster, candidate);
}

// The offsets are added to what the description already holds, so passing in an object that is
// already biased accumulates.
const DeviceRasterState* AddDepthBias(DeviceStateGLES& state, const DeviceRasterState* raster, float bias, float slope)
{
    if (raster == nullptr)
        raster = state.raster;
    GfxRasterState desc = raster != nullptr ? raster->sourceState : GfxRasterState{};
    // The sum is cut toward zero: a bias of 2 plus 1.5 is stored as 3. The slope below keeps its
    // fraction.
    desc.depthBias = int32_t(float(desc.depthBias) + bias);
    desc.slopeScaledDepthBias += slope;
    return CreateRasterState(state, desc);
}

const DeviceRasterState* AddForceCullMode(DeviceStateGLES& state, const DeviceRasterState* raster, int cullMode)
{
    if (raster == nullptr)
        raster = state.raster;
    GfxRasterState desc = raster != nullptr ? raster->sourceState : GfxRasterState{};
    desc.cullMode = cullMode;
    return CreateRasterState(state, desc);
}

// Just the depth write flag changes; the compare function is carried over.
const DeviceDepthStateGLES* UpdateDepthTest(DeviceStateGLES& state, const DeviceDepthStateGLES* depth, bool write)
{
    if (depth == nullptr)
        depth = state.depth;
    // An object that already fits is returned as it is, without translation or lookup.
    if (depth != nullptr && (depth->sourceState.depthWrite != 0) == write)
        return depth;
    GfxDepthState desc = depth != nullptr ? depth->sourceState : GfxDepthState{};
    desc.depthWrite = write ? 1 : 0;
    return CreateDepthState(state, desc);
}

const DeviceStencilStateGLES* UpdateStencilMask(DeviceStateGLES& state, const DeviceStencilStateGLES* stencil,
                                                uint8_t mask)
{
    if (stencil == nullptr)
        stencil = state.stencil;
    if (stencil != nullptr && stencil->sourceState.writeMask == mask)
        return stencil;
    GfxStencilState desc = stencil != nullptr ? stencil->sourceState : GfxStencilState{};
    desc.writeMask = mask;
    return CreateStencilState(state, desc);
}

const DeviceBlendStateGLES* UpdateColorMask(DeviceStateGLES& state, const DeviceBlendStateGLES* blend, unsigned mask)
{
    if (blend == nullptr)
        blend = state.blend;
    GfxBlendState desc = blend != nullptr ? blend->sourceState : GfxBlendState{};
    bool same = blend != nullptr;
    for (GfxBlendState::RenderTarget& target : desc.renderTarget)
    {
        // Each mask is compared before it is overwritten. With seven masks of 15 and one of 0, a
        // request for 15 finds a difference and yields a state with all eight at 15.
        same = same && target.writeMask == mask;
        target.writeMask = uint8_t(mask);
    }
    return same ? blend : CreateBlendState(state, desc);
}
} // namespace gles
