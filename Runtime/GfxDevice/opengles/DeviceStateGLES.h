#pragma once
// The OpenGL device's render state, the part kept in step with GL by the free functions below:
// texture units and their built-in samplers, the bound program. Binding an element-array buffer
// on some drivers also loses the built-in matrices, so the wrapper marks them for upload.
// Thread of the GL device only.
#include <cstdint>

class ApiGLES;
class GfxContextGLES;
struct DeviceDepthStateGLES;
struct DeviceStencilStateGLES;
struct DeviceBlendStateGLES;
struct DeviceRasterState;
struct DeviceStateSetsGLES;

// Built-in sampler states: 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat,
// 4 none (sampler object 0).
enum BuiltinSamplerState : uint32_t
{
    kSamplerPointClamp = 0,
    kSamplerLinearClamp = 1,
    kSamplerPointRepeat = 2,
    kSamplerLinearRepeat = 3,
    kSamplerNone = 4,
    kBuiltinSamplerStateCount = 4
};

struct TextureUnitStateGLES
{
    // The reset value matches no real bind, so the next one is always issued.
    uint32_t texture = 0xFFFFFFFFu;
    BuiltinSamplerState sampler = kSamplerNone;
    int32_t dimension = 0;
};

struct DeviceStateGLES
{
    enum
    {
        kMaxTextureUnits = 32
    };

    // Bits 0 world, 1 view, 2 projection: matrices to upload before the next draw.
    uint32_t transformDirty = 0;

    ApiGLES* api = nullptr;
    // Bits 0-2: the per-program bindings to apply before the next draw.
    uint8_t dirtyBits = 0;
    TextureUnitStateGLES textures[kMaxTextureUnits];
    uint32_t textureUnitsInUse = 0; // the highest unit bound + 1
    uint32_t activeTextureUnit = 0xFFFFFFFFu;
    uint32_t builtinSamplers[kBuiltinSamplerStateCount] = {};
    uint32_t currentProgram = 0;
    const void* currentProgramParams = nullptr;
    int32_t stencilReference = -1;
    bool backFaceMode = false;
    bool requestedSRGBWrite = false;
    int32_t appliedSRGBWrite = -1;
    int32_t linearTarget = -1;

    // The state objects applied last, and the sets that own every one ever made (equal
    // descriptions share one object, so "same state" is a pointer comparison).
    const DeviceDepthStateGLES* depth = nullptr;
    const DeviceStencilStateGLES* stencil = nullptr;
    const DeviceBlendStateGLES* blend = nullptr;
    const DeviceRasterState* raster = nullptr;
    DeviceStateSetsGLES* sets = nullptr;
    // Used while the depth surface is a dummy, and when a blend state writes no colour on target 0.
    const DeviceDepthStateGLES* depthDisabled = nullptr;
    const DeviceBlendStateGLES* noColorWrites = nullptr;
    int32_t viewport[4] = {};
    int32_t scissorRect[4] = {};
    bool scissorEnabled = false;
};

// The running GL device's state; null while there is none.
extern DeviceStateGLES* g_DeviceStateGLES;

namespace gles
{
// Binds the program when it is not bound, sets the patch size of a tessellating one, and marks
// the per-program bindings dirty (even when the program did not change).
void UseGLSLProgram(DeviceStateGLES& state, uint32_t program, bool tessellates, int patchVertices);
void ActivateTextureUnit(DeviceStateGLES& state, uint32_t unit);
// Binds the texture and built-in sampler on the unit, skipping what the unit already holds.
void SetTexture(DeviceStateGLES& state, uint32_t texture, int dimension, uint32_t unit, BuiltinSamplerState sampler);
void Invalidate(TextureUnitStateGLES& unit);
// After a context switch nothing in the state is known to match GL.
void Invalidate(const GfxContextGLES& context, DeviceStateGLES& state);
// The depth, stencil, blend and raster states and the scissor test are not known to match GL.
void InvalidatePipelineStates(const GfxContextGLES& context, DeviceStateGLES& state);
} // namespace gles
