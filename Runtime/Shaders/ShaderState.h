#pragma once
// The render state of a normal pass: blending per render target, depth, culling and depth bias,
// stencil, each value a constant or a float property, plus the pass's stage programs. The device
// state objects are built once per state-block key (the values of the properties the state reads)
// and looked up by that key when the pass is applied.
//
// Built on the main thread with the pass. FindSubProgramsToUse and ApplyShaderState may run on
// render jobs: the unsupported-variant list is guarded by its reader-writer spin lock, program
// reference counts are atomic. Device-state entries are added on the main thread only, before the
// draws that use their key.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubPrograms.h"

class GfxDevice;
class Shader;
class ShaderPropertySheet;
struct GpuProgramParameters;
struct ShaderPassContext;

namespace Lumivex
{
struct PropertyNamesSet;
struct SerializedShaderFloatValue;
struct SerializedShaderState;
class Pass;
class Program;

// A render-state value: the constant, or (name not -1) the float property of that name.
struct FloatVal
{
    float val = 0.0f;
    int32_t name = -1;

    FloatVal() = default;
    explicit FloatVal(float value) : val(value) {}
    // The constant when unnamed; else the property's first element, 0 where no sheet has it.
    float Resolve(const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2) const;
    bool IsConstant(float value) const { return name == -1 && val == value; }
};

// Truncated toward zero; a value that does not fit (or NaN) gives the most negative int32.
int32_t TruncateStateValue(float value);

struct ShaderBlendStateDesc
{
    struct RenderTarget
    {
        FloatVal srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
    };
    RenderTarget rt[8];
    FloatVal alphaToMask;
    bool separateMRTBlend = false;

    void ToGfxBlendState(const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2,
                         GfxBlendState& out) const;
};

struct ShaderDepthStateDesc
{
    FloatVal depthWrite, depthFunc;
    void ToGfxDepthState(const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2,
                         GfxDepthState& out) const;
};

struct ShaderRasterStateDesc
{
    FloatVal cullMode, depthBias, slopeScaledDepthBias;
    void ToGfxRasterState(const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2,
                          GfxRasterState& out) const;
};

struct ShaderStencilStateDesc
{
    struct Group
    {
        FloatVal comp{8.0f}, pass, fail, zFail;
        // Keeps, and always passes: the face it feeds stays at the device defaults.
        bool IsDefault() const;
    };
    FloatVal readMask{255.0f}, writeMask{255.0f};
    Group twoSided, front, back;

    void ToGfxStencilState(const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2,
                           const GfxRasterState& raster, GfxStencilState& out) const;
};

// Offers a value's property: ids above 0x3FFFFFFF (unsigned: none and built-ins) are ignored,
// others appended once. True when the id is not among the sheet's float properties.
bool AddPropertyToArray(const ShaderPropertySheet& sheet, dynamic_array<int>& ids, const FloatVal& value);
// The state-block key of the listed properties' current values; 0 for no ids.
uint32_t ComputeStateBlockValuesHash(const dynamic_array<int>& ids, const ShaderPropertySheet& sheet1,
                                     const ShaderPropertySheet& sheet2);
uint32_t ComputeStateBlockValuesHash(const int* ids, size_t count, const ShaderPropertySheet& sheet1,
                                     const ShaderPropertySheet& sheet2);

class ShaderState
{
public:
    struct DeviceStates
    {
        uint32_t key = 0;
        const DeviceBlendState* blend = nullptr;
        const DeviceDepthState* depth = nullptr;
        const DeviceRasterState* raster = nullptr;
        const DeviceStencilState* stencil = nullptr;
    };

    ShaderState() = default;
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Fills the state from its stored form and builds the load-time entry (key 0) from the global
    // sheet. A real stencil-reference property is added to names.
    void FromSerializedShaderState(const SerializedShaderState& stored, PropertyNamesSet& names);
    // Builds the entry for key unless one exists (then false). Main thread.
    bool AddDeviceStates(uint32_t key, const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2);
    void BuildDeviceStates(GfxDevice& device, const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2,
                           DeviceStates& out) const;

    // Collects the ids the render state reads into the state's list (and the missing flag), then
    // appends the new ones to inOutIds.
    void FindPropsAffectingStateBlocks(const ShaderPropertySheet& shaderSheet, dynamic_array<int>& inOutIds);

    // Keeps a reference on a supported program; an unsupported one marks the state unsupported.
    void SetProgram(int stage, Program* program, Shader* shader);
    bool ShouldRemoveAnyUnsupportedPrograms();
    bool RemoveUnsupportedPrograms(Shader* shader);
    bool IsShaderStateSupported() const;
    bool GetSupportsFullForwardShadows() const;

    // The variant of every stage for the context's keywords, with the recovery from refused
    // variants; a pass that still fails takes the default shader's first pass and marks its shader.
    void FindSubProgramsToUse(Shader* shader, const Pass& pass, SubPrograms& out, const ShaderPassContext& context);
    // Programs, parameter buffers, device states and stencil reference to the current device; the
    // vertex variant's channels, or null. local may be null (no material values); out may be null.
    const ChannelAssigns* ApplyShaderState(uint32_t stateKey, const ShaderPropertySheet* local,
                                           const ShaderPassContext& context, Shader* shader, const Pass& pass,
                                           SubPrograms* out);

    Program* GetProgram(int stage) const { return m_Programs[stage]; }
    bool IsNotSupported() const { return m_NotSupported; }
    bool GetStatePropertyMissing() const { return m_StatePropertyMissing; }
    const dynamic_array<int>& GetPropsAffectingState() const { return m_PropsAffectingState; }
    // Main thread (the only writer).
    const dynamic_array<DeviceStates>& GetDeviceStates() const { return m_DeviceStates; }
    const FloatVal& GetStencilRef() const { return m_StencilRef; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    int32_t m_LightMode = 0;

    ShaderBlendStateDesc m_Blend;
    ShaderDepthStateDesc m_Depth;
    ShaderRasterStateDesc m_Raster;
    ShaderStencilStateDesc m_Stencil;

private:
    void AppendProgramsUnsupportedVariants();

    // Render jobs read the entries while the main thread may add one for a new key.
    dynamic_array<DeviceStates> m_DeviceStates;
    mutable ReadWriteSpinLock m_DeviceStatesLock;
    FloatVal m_StencilRef;
    Program* m_Programs[6] = {};
    bool m_NotSupported = false;
    dynamic_array<int> m_PropsAffectingState;
    bool m_StatePropertyMissing = false;
    int32_t m_GpuProgramID = -1;
    dynamic_array<ShaderKeywordSet> m_UnsupportedVariants;
    ReadWriteSpinLock m_UnsupportedVariantsLock;
};

// How a grab pass is applied; installed by the grab-pass code. Until then a grab pass only clears
// the caller's sub-programs. The context is written: the grabbed texture is bound into its sheet.
class GrabPasses;
using GrabPassApplier = void (*)(int textureName, ShaderPassContext& context, GrabPasses* grabPasses);
void SetGrabPassApplier(GrabPassApplier applier);
} // namespace Lumivex

namespace GraphicsHelper
{
// Appends each stage's parameter part to buffer and points data at it; programs and params are
// the stages' device programs and parameters (null where a stage has none).
void PrepareShaderParameterBuffer(dynamic_array<uint8_t>& buffer, GpuProgram* programs[6],
                                  const GpuProgramParameters* params[6], const uint8_t* data[6],
                                  const SubPrograms& subPrograms, const ShaderPropertySheet& local,
                                  const ShaderPropertySheet& global);
} // namespace GraphicsHelper
