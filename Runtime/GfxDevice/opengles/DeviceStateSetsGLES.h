#pragma once
// The GL device's state objects: each description is translated once and kept until the device
// dies, keyed by the bytes of its description, so that equal descriptions yield one object.
#include <cstdint>
#include <cstring>
#include <set>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateObjectsGLES.h"

struct DeviceDepthStateGLES
{
    GfxDepthState sourceState;
    uint16_t depthFunc; // the GL compare function
};
static_assert(sizeof(DeviceDepthStateGLES) == 4, "the whole depth object is its key");

template<typename T, size_t KeySize>
struct DeviceStateLessGLES
{
    bool operator()(const T* a, const T* b) const { return std::memcmp(a, b, KeySize) < 0; }
};

struct DeviceStateSetsGLES
{
    DeviceStateSetsGLES() = default;
    DeviceStateSetsGLES(const DeviceStateSetsGLES&) = delete;
    DeviceStateSetsGLES& operator=(const DeviceStateSetsGLES&) = delete;
    ~DeviceStateSetsGLES();

    std::set<DeviceDepthStateGLES*, DeviceStateLessGLES<DeviceDepthStateGLES, sizeof(DeviceDepthStateGLES)>> depth;
    std::set<DeviceStencilStateGLES*, DeviceStateLessGLES<DeviceStencilStateGLES, sizeof(GfxStencilState)>> stencil;
    std::set<DeviceBlendStateGLES*, DeviceStateLessGLES<DeviceBlendStateGLES, sizeof(GfxBlendState)>> blend;
    std::set<DeviceRasterState*, DeviceStateLessGLES<DeviceRasterState, sizeof(GfxRasterState)>> raster;
};

namespace gles
{
// Each returns the shared object for the description (made on first use); null without sets.
const DeviceDepthStateGLES* CreateDepthState(DeviceStateGLES& state, const GfxDepthState& desc);
const DeviceStencilStateGLES* CreateStencilState(DeviceStateGLES& state, const GfxStencilState& desc);
const DeviceBlendStateGLES* CreateBlendState(DeviceStateGLES& state, const GfxBlendState& desc);
const DeviceRasterState* CreateRasterState(DeviceStateGLES& state, const GfxRasterState& desc);
// The state a target-0 write mask of 0 is replaced by: all eight masks 0, nothing blended; or, on
// drivers that need it, all masks open and a blend that keeps the destination.
const DeviceBlendStateGLES* CreateNoColorWritesState(DeviceStateGLES& state);

// Variants of a given state object (the current one when null).
const DeviceRasterState* AddDepthBias(DeviceStateGLES& state, const DeviceRasterState* raster, float bias, float slope);
const DeviceRasterState* AddForceCullMode(DeviceStateGLES& state, const DeviceRasterState* raster, int cullMode);
const DeviceDepthStateGLES* UpdateDepthTest(DeviceStateGLES& state, const DeviceDepthStateGLES* depth, bool write);
const DeviceStencilStateGLES* UpdateStencilMask(DeviceStateGLES& state, const DeviceStencilStateGLES* stencil,
                                                uint8_t mask);
const DeviceBlendStateGLES* UpdateColorMask(DeviceStateGLES& state, const DeviceBlendStateGLES* blend, unsigned mask);
} // namespace gles
