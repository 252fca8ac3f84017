/*
 * Turns a pass's stored render state into device state objects and applies them together with the
 * chosen shader programs. A state value is either a constant or a property name, and names are
 * looked up in two property sheets at the moment a state is built. Loading converts the stored
 * values and then files one set of device states under key 0, built from the default properties;
 * callers may add sets under further keys, and applying a pass picks the set by key. Property
 * names that influence the states are gathered separately, so that their current values can be
 * hashed. The device states and the unsupported variants are two lists, each guarded by its own
 * spin lock.
 */
#include "Runtime/Shaders/ShaderState.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace Lumivex
{
namespace
{
constexpr uint32_t kStateHashSeed = 0x9747B28Cu;
// Counted in whole words this holds 1999 / 4 = 499 values: 499 ids take 1996 bytes and stay on the
// stack, 500 take 2000 and go to the heap.
constexpr size_t kStateHashStackBytes = 1999;

// Truncates first and clamps second, so the cast to a byte cannot wrap as long as lo and hi lie
// within 0 to 255. For the range 0 to 10, 2.9 gives 2, 300 gives 10 and -3.7 gives 0.
uint8_t ClampedByte(const FloatVal& value, const ShaderPropertySheet& a, const ShaderPropertySheet& b, int lo, int hi)
{
    return uint8_t(std::clamp(TruncateStateValue(value.Resolve(a, b)), lo, hi));
}

FloatVal FromStored(const SerializedShaderFloatValue& stored)
{
    FloatVal value;
    // Index -1 marks a constant. For a named value the stored constant is dropped, and val keeps
    // what FloatVal's construction gave it.
    if (stored.name.index != -1)
        value.name = stored.name.index;
    else
        value.val = stored.val;
    return value;
}

void FromStored(const SerializedStencilOp& stored, ShaderStencilStateDesc::Group& group)
{
    group.comp = FromStored(stored.comp);
    group.pass = FromStored(stored.pass);
    group.fail = FromStored(stored.fail);
    group.zFail = FromStored(stored.zFail);
}

void FromStored(const SerializedShaderRTBlendState& stored, ShaderBlendStateDesc::RenderTarget& target)
{
    target.srcBlend = FromStored(stored.srcBlend);
    target.destBlend = FromStored(stored.destBlend);
    target.srcBlendAlpha = FromStored(stored.srcBlendAlpha);
    target.destBlendAlpha = FromStored(stored.destBlendAlpha);
    target.blendOp = FromStored(stored.blendOp);
    target.blendOpAlpha = FromStored(stored.blendOpAlpha);
    target.colMask = FromStored(stored.colMask);
}

// Stands in for a null local sheet, so lookups need no null case. It is built on the first call,
// shared by the callers and const, so it stays empty.
const ShaderPropertySheet& EmptySheet()
{
    static const ShaderPropertySheet s_Empty(kMemShader);
    return s_Empty;
}

bool InRange(int value, int lo, int hi)
{
    return value >= lo && value <= hi;
}

// Whether the device can blend one render target as described.
bool BlendTargetSupported(const GfxBlendState::RenderTarget& target, const GraphicsCaps& caps)
{
    const int op = target.blendOp, opAlpha = target.blendOpAlpha;
    if (!caps.hasSeparateAlphaBlend)
    {
        // Without separate alpha blending the alpha half must repeat the colour half exactly; once
        // it does, testing the colour operation covers both.
        if (target.srcBlendAlpha != target.srcBlend || target.dstBlendAlpha != target.dstBlend || opAlpha != op)
            return false;
        // The operation number decides which capability is needed: 1-2 subtraction, 3-4 min/max,
        // 5-20 logic, 21-35 advanced. Operation 0 needs none.
        if ((InRange(op, 1, 2) && !caps.hasBlendSub) || (InRange(op, 3, 4) && !caps.hasBlendMinMax) ||
            (InRange(op, 5, 20) && !caps.hasBlendLogicOps) || (InRange(op, 21, 35) && !caps.hasBlendAdvanced))
            return false;
        return true;
    }
    if (!caps.hasBlendSub && (InRange(op, 1, 2) || InRange(opAlpha, 1, 2)))
        return false;
    if ((InRange(op, 3, 4) || InRange(opAlpha, 3, 4)) && !caps.hasBlendMinMax)
        return false;
    if (InRange(op, 5, 20) && !caps.hasBlendLogicOps)
        return false;
    // An advanced operation must be the same for colour and alpha: colour 21 with alpha 0 is
    // refused even on a device that has advanced blending.
    if (InRange(op, 21, 35) && (!caps.hasBlendAdvanced || opAlpha != op))
        return false;
    // The mirror case, an advanced alpha operation beside a different colour operation, such as
    // colour 0 with alpha 25. When both are equal, the test above has already checked the
    // capability.
    if (InRange(opAlpha, 21, 35) && opAlpha != op)
        return false;
    return true;
}

// Null until SetGrabPassApplier is called; until then a grab pass grabs nothing.
GrabPassApplier s_GrabPassApplier = nullptr;
} // namespace

// Drops the fraction, and maps NaN and whatever does not fit an int32 to INT32_MIN. Overflow at
// the top therefore also comes out as the smallest number: 3e9 clamped to 0 to 10 ends as 0, not
// 10.
int32_t TruncateStateValue(float value)
{
    // A double holds INT32_MIN - 1 and INT32_MAX + 1 exactly, which a float cannot. The test is
    // written as a negated "inside the range" so that NaN, for which both comparisons are false,
    // takes the early return; casting it would be undefined.
    const double wide = value;
    if (!(wide > double(INT32_MIN) - 1.0 && wide < double(INT32_MAX) + 1.0))
        return INT32_MIN;
    return int32_t(wide);
}

float FloatVal::Resolve(const ShaderPropertySheet& sheet1, const ShaderPropertySheet& sheet2) const
{
    // A constant needs no sheet. A named value is looked up with sheet1 and sheet2 in that order,
    // and the result is dereferenced at once, so the lookup has to yield an address.
    if (name == -1)
        return val;
    FastPropertyName id;
    id.index = name;
    shaderprops::PropertyLocation location;
    return *shaderprops::GetFloat(sheet1, sheet2, id, location).value;
}

void ShaderBlendStateDesc::ToGfxBlendState(const ShaderPropertySheet& a, const ShaderPropertySheet& b,
                                           GfxBlendState& out) const
{
    // Clears padding bytes as well, so equal descriptions give equal bytes.
    std::memset(&out, 0, sizeof(out));
    for (GfxBlendState::RenderTarget& target : out.renderTarget)
    {
        // With one shared blend the loop further down fills target 0 alone, and targets 1 to 7
        // keep these values.
        target.writeMask = 15;
        target.srcBlend = target.srcBlendAlpha = 1;
    }
    // Bit 0 is read back by IsShaderStateSupported to decide how many targets to check; bit 1 is
    // the alpha-to-mask switch.
    out.flags = separateMRTBlend ? 1u : 0u;
    const int targets = separateMRTBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const RenderTarget& from = rt[i];
        GfxBlendState::RenderTarget& to = out.renderTarget[i];
        to.srcBlend = ClampedByte(from.srcBlend, a, b, 0, 10);
        to.dstBlend = ClampedByte(from.destBlend, a, b, 0, 10);
        to.srcBlendAlpha = ClampedByte(from.srcBlendAlpha, a, b, 0, 10);
        to.dstBlendAlpha = ClampedByte(from.destBlendAlpha, a, b, 0, 10);
        to.blendOp = ClampedByte(from.blendOp, a, b, 0, 35);
        to.blendOpAlpha = ClampedByte(from.blendOpAlpha, a, b, 0, 35);
        to.writeMask = ClampedByte(from.colMask, a, b, 0, 15);
    }
    // NaN is not 0: it turns the switch on.
    if (alphaToMask.Resolve(a, b) != 0.0f)
        out.flags |= 2u;
}

void ShaderDepthStateDesc::ToGfxDepthState(const ShaderPropertySheet& a, const ShaderPropertySheet& b,
                                           GfxDepthState& out) const
{
    // Compared as a float, without truncation: 0.5 switches depth writing on, where a truncated
    // 0.5 would be 0.
    out.depthWrite = depthWrite.Resolve(a, b) != 0.0f ? 1 : 0;
    out.depthFunc = ClampedByte(depthFunc, a, b, 0, 8);
}

void ShaderRasterStateDesc::ToGfxRasterState(const ShaderPropertySheet& a, const ShaderPropertySheet& b,
                                             GfxRasterState& out) const
{
    out.cullMode = std::clamp(TruncateStateValue(cullMode.Resolve(a, b)), 0, 2);
    // The constant bias loses its fraction, so 0.5 becomes 0, while the slope-scaled bias keeps
    // it.
    out.depthBias = TruncateStateValue(depthBias.Resolve(a, b));
    out.slopeScaledDepthBias = slopeScaledDepthBias.Resolve(a, b);
}

// These are the values ToGfxStencilState fills in beforehand (comparison 8, operations 0), which
// is why a default group can be skipped there without changing the result.
bool ShaderStencilStateDesc::Group::IsDefault() const
{
    return pass.IsConstant(0.0f) && fail.IsConstant(0.0f) && zFail.IsConstant(0.0f) && comp.IsConstant(8.0f);
}

// Needs the raster state already converted, because its clamped cull mode decides which faces the
// two-sided group serves.
void ShaderStencilStateDesc::ToGfxStencilState(const ShaderPropertySheet& a, const ShaderPropertySheet& b,
                                               const GfxRasterState& raster, GfxStencilState& out) const
{
    std::memset(&out, 0, sizeof(out));
    out.stencilFuncFront = out.stencilFuncBack = 8;
    // The masks are cut to their low eight bits, not clamped: -1 gives 255 and 256 gives 0.
    out.readMask = uint8_t(TruncateStateValue(readMask.Resolve(a, b)) & 0xFF);
    out.writeMask = uint8_t(TruncateStateValue(writeMask.Resolve(a, b)) & 0xFF);
    const Group* frontSource = &front;
    const Group* backSource = &back;
    // A two-sided group that is not default replaces the front or back group: cull mode 1 puts it
    // on the back, 2 on the front, and 0 on both. The face not replaced keeps its own group.
    if (!twoSided.IsDefault())
    {
        if (raster.cullMode == 1)
            backSource = &twoSided;
        else if (raster.cullMode == 0)
            frontSource = backSource = &twoSided;
        else
            frontSource = &twoSided;
    }
    auto convert = [&](const Group& group, uint8_t& func, uint8_t& passOp, uint8_t& failOp, uint8_t& zFailOp)
    {
        // Leaving before stencilEnable is set keeps the stencil off when both chosen groups are
        // default; one other group is enough to turn it on.
        if (group.IsDefault())
            return;
        func = ClampedByte(group.comp, a, b, 0, 8);
        passOp = ClampedByte(group.pass, a, b, 0, 7);
        failOp = ClampedByte(group.fail, a, b, 0, 7);
        zFailOp = ClampedByte(group.zFail, a, b, 0, 7);
        out.stencilEnable = 1;
    };
    convert(*frontSource, out.stencilFuncFront, out.stencilPassOpFront, out.stencilFailOpFront,
            out.stencilZFailOpFront);
    convert(*backSource, out.stencilFuncBack, out.stencilPassOpBack, out.stencilFailOpBack, out.stencilZFailOpBack);
}

// Collects the value's property name once and tells whether the sheet lacks it as a float. The
// answer is given for a name already in the list too, so the caller can combine the results.
bool AddPropertyToArray(const ShaderPropertySheet& sheet, dynamic_array<int>& ids, const FloatVal& value)
{
    // The unsigned cast turns -1, a constant, into 0xFFFFFFFF, so one comparison refuses negative
    // names and those above 0x3FFFFFFF. Such values count as not missing.
    if (uint32_t(value.name) > 0x3FFFFFFFu)
        return false;
    if (std::find(ids.begin(), ids.end(), value.name) == ids.end())
        ids.push_back(value.name);
    FastPropertyName id;
    id.index = value.name;
    return sheet.FindProperty(id, ShaderPropertySheet::kFloat) < 0;
}

uint32_t ComputeStateBlockValuesHash(const dynamic_array<int>& ids, const ShaderPropertySheet& a,
                                     const ShaderPropertySheet& b)
{
    return ComputeStateBlockValuesHash(ids.data(), ids.size(), a, b);
}

// Hashes the resolved floats bit by bit in the order of the ids. The same ids in another order
// give a different input, and so do 0.0 and -0.0, so callers must keep the order stable to get
// comparable hashes.
uint32_t ComputeStateBlockValuesHash(const int* ids, size_t count, const ShaderPropertySheet& a,
                                     const ShaderPropertySheet& b)
{
    // No ids means nothing can vary; the result 0 equals the key of the set built at load.
    if (ids == nullptr || count == 0)
        return 0;
    const size_t bytes = count * 4;
    uint32_t stackWords[kStateHashStackBytes / 4];
    dynamic_array<uint32_t> heapWords(kMemTempAlloc);
    uint32_t* words = stackWords;
    if (bytes > kStateHashStackBytes)
    {
        heapWords.resize_uninitialized(count);
        words = heapWords.data();
    }
    for (size_t i = 0; i < count; ++i)
    {
        FloatVal value;
        value.name = ids[i];
        const float resolved = value.Resolve(a, b);
        std::memcpy(&words[i], &resolved, 4);
    }
    return MurmurHash2A(words, int(bytes), kStateHashSeed);
}

// ---- ShaderState ----

ShaderState::~ShaderState()
{
    // Gives back the reference SetProgram took for each occupied stage.
    for (Program*& program : m_Programs)
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
}

void ShaderState::FromSerializedShaderState(const SerializedShaderState& stored, PropertyNamesSet& names)
{
    m_Depth.depthWrite = FromStored(stored.zWrite);
    m_Depth.depthFunc = FromStored(stored.zTest);
    m_Raster.cullMode = FromStored(stored.culling);
    m_Raster.depthBias = FromStored(stored.offsetUnits);
    m_Raster.slopeScaledDepthBias = FromStored(stored.offsetFactor);
    // A shadow caster stored with the default constant offsets renders without them: the caster
    // applies its own bias.
    if (m_Raster.depthBias.IsConstant(1.0f) && m_Raster.slopeScaledDepthBias.IsConstant(1.0f) &&
        !stored.m_Tags.tags.empty())
    {
        const auto mode = stored.m_Tags.tags.find(shadertag::GetShaderTagID("LIGHTMODE"));
        if (mode != stored.m_Tags.tags.end() && mode->second == shadertag::GetShaderTagID("SHADOWCASTER"))
            m_Raster.depthBias = m_Raster.slopeScaledDepthBias = FloatVal(0.0f);
    }

    m_Blend.separateMRTBlend = stored.rtSeparateBlend;
    // With a shared blend just the first stored target is read, matching the one target that
    // ToGfxBlendState converts.
    const int targets = stored.rtSeparateBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
        FromStored(stored.rtBlend[i], m_Blend.rt[i]);
    m_Blend.alphaToMask = FromStored(stored.alphaToMask);

    m_StencilRef = FromStored(stored.stencilRef);
    // The stencil reference is handed to the device at each apply and is not part of a state
    // object, so its name is registered here and not by FindPropsAffectingStateBlocks. The range
    // is the one AddPropertyToArray accepts.
    if (m_StencilRef.name >= 0 && m_StencilRef.name <= 0x3FFFFFFF)
        names.Insert(m_StencilRef.name);
    m_Stencil.readMask = FromStored(stored.stencilReadMask);
    m_Stencil.writeMask = FromStored(stored.stencilWriteMask);
    FromStored(stored.stencilOp, m_Stencil.twoSided);
    FromStored(stored.stencilOpFront, m_Stencil.front);
    FromStored(stored.stencilOpBack, m_Stencil.back);

    m_GpuProgramID = stored.gpuProgramID;
    const ShaderPropertySheet& global = GetDefaultPassContext().properties;
    // Must come last, since it builds from the members filled above. Without a device nothing is
    // added, and ApplyShaderState then builds the states itself.
    AddDeviceStates(0, global, global);
}

// Returns true when a new set was added; false means that the key is already present or that there
// is no device.
bool ShaderState::AddDeviceStates(uint32_t key, const ShaderPropertySheet& a, const ShaderPropertySheet& b)
{
    for (const DeviceStates& entry : m_DeviceStates)
        if (entry.key == key)
            return false;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return false;
    DeviceStates entry;
    BuildDeviceStates(*device, a, b, entry);
    entry.key = key;
    // Taken for the append alone, so creating the device objects does not hold up readers of the
    // list.
    WriteSpinLockScope lock(m_DeviceStatesLock);
    m_DeviceStates.push_back(entry);
    return true;
}

void ShaderState::BuildDeviceStates(GfxDevice& device, const ShaderPropertySheet& a, const ShaderPropertySheet& b,
                                    DeviceStates& out) const
{
    GfxBlendState blend;
    m_Blend.ToGfxBlendState(a, b, blend);
    GfxDepthState depth;
    m_Depth.ToGfxDepthState(a, b, depth);
    GfxRasterState raster;
    // Raster goes before stencil, whose conversion reads the resulting cull mode.
    m_Raster.ToGfxRasterState(a, b, raster);
    GfxStencilState stencil;
    m_Stencil.ToGfxStencilState(a, b, raster, stencil);
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
}

// Rebuilds this state's own name list from nothing, then merges it into inOutIds without
// duplicates, so a caller can gather names over several states in one array.
void ShaderState::FindPropsAffectingStateBlocks(const ShaderPropertySheet& sheet, dynamic_array<int>& inOutIds)
{
    m_PropsAffectingState.clear();
    bool missing = false;
    // The call stands to the left of the || on purpose: the other way round, the first missing
    // property would short-circuit the rest and their names would not be collected.
    auto offer = [&](const FloatVal& value)
    { missing = AddPropertyToArray(sheet, m_PropsAffectingState, value) || missing; };
    const int targets = m_Blend.separateMRTBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const ShaderBlendStateDesc::RenderTarget& target = m_Blend.rt[i];
        for (const FloatVal* value : {&target.srcBlend, &target.destBlend, &target.srcBlendAlpha,
                                      &target.destBlendAlpha, &target.colMask, &target.blendOp, &target.blendOpAlpha})
            offer(*value);
    }
    for (const FloatVal* value :
         {&m_Blend.alphaToMask, &m_Depth.depthWrite, &m_Depth.depthFunc, &m_Raster.cullMode, &m_Raster.depthBias,
          &m_Raster.slopeScaledDepthBias, &m_Stencil.readMask, &m_Stencil.writeMask})
        offer(*value);
    for (const ShaderStencilStateDesc::Group* group : {&m_Stencil.twoSided, &m_Stencil.front, &m_Stencil.back})
        for (const FloatVal* value : {&group->comp, &group->pass, &group->fail, &group->zFail})
            offer(*value);
    // Set when the sheet lacks at least one of the properties. ApplyShaderState then bypasses the
    // stored sets and builds from the sheets in use.
    m_StatePropertyMissing = missing;
    for (int id : m_PropsAffectingState)
        if (std::find(inOutIds.begin(), inOutIds.end(), id) == inOutIds.end())
            inOutIds.push_back(id);
}

// Takes a reference to the program and releases the one it replaces. An unsupported program is not
// stored: it marks the whole state unsupported and leaves the stage as it was.
void ShaderState::SetProgram(int stage, Program* program, Shader* /*shader*/)
{
    if (program == nullptr || stage < 0 || stage >= kShaderTypeCount)
        return;
    if (!program->IsSupported())
    {
        m_NotSupported = true;
        return;
    }
    {
        // The returned list belongs to the program and is read between the Begin and End calls, so
        // its sets are copied into this state's own list before the End.
        const dynamic_array<ShaderKeywordSet>& refused = program->BeginReadUnsupportedVariants();
        WriteSpinLockScope scope(m_UnsupportedVariantsLock);
        for (const ShaderKeywordSet& set : refused)
            m_UnsupportedVariants.push_back(set);
        program->EndReadUnsupportedVariants();
    }
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    program->Retain();
    m_Programs[stage] = program;
    program->ComputeSupportsShadows();
}

// True when a program still holds a variant that any program of this state refused; a variant
// refused by one stage thus has to go from the others too.
bool ShaderState::ShouldRemoveAnyUnsupportedPrograms()
{
    ReadSpinLockScope scope(m_UnsupportedVariantsLock);
    if (m_UnsupportedVariants.empty())
        return false;
    for (Program* program : m_Programs)
        if (program != nullptr && program->HasMatchingVariants(m_UnsupportedVariants))
            return true;
    return false;
}

bool ShaderState::RemoveUnsupportedPrograms(Shader* /*shader*/)
{
    if (!ShouldRemoveAnyUnsupportedPrograms())
        return false;
    // Works on a copy so that the lock is not held while the programs remove variants. The member
    // list is kept, so a program set later is checked against it as well.
    dynamic_array<ShaderKeywordSet> refused(kMemTempAlloc);
    {
        ReadSpinLockScope scope(m_UnsupportedVariantsLock);
        refused = m_UnsupportedVariants;
    }
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(refused);
        // Removal can leave a program with nothing usable, which makes the whole state
        // unsupported.
        if (!program->IsSupported())
            m_NotSupported = true;
    }
    return true;
}

bool ShaderState::GetSupportsFullForwardShadows() const
{
    for (const Program* program : m_Programs)
        if (program != nullptr && program->GetSupportsShadows())
            return true;
    return false;
}

// Judges the blend description of the first device state set only. With no set, or no blend object
// in it, there is nothing to object to and the state passes.
bool ShaderState::IsShaderStateSupported() const
{
    if (m_NotSupported)
        return false;
    const DeviceBlendState* firstBlend = nullptr;
    {
        ReadSpinLockScope lock(m_DeviceStatesLock);
        firstBlend = m_DeviceStates.empty() ? nullptr : m_DeviceStates[0].blend;
    }
    if (firstBlend == nullptr)
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The description was clamped when it was built, so operations lie within 0 to 35 and the
    // ranges in BlendTargetSupported cover them.
    const GfxBlendState& blend = firstBlend->sourceState;
    const bool separate = (blend.flags & 1u) != 0;
    if (separate && !caps.hasIndependentBlending)
        return false;
    for (int i = 0; i < (separate ? 8 : 1); ++i)
        if (!BlendTargetSupported(blend.renderTarget[i], caps))
            return false;
    return true;
}

// Reads the programs' lists again to pick up variants refused since SetProgram read them;
// RemoveUnsupportedPrograms can then act on the result.
void ShaderState::AppendProgramsUnsupportedVariants()
{
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        const dynamic_array<ShaderKeywordSet>& refused = program->BeginReadUnsupportedVariants();
        {
            WriteSpinLockScope scope(m_UnsupportedVariantsLock);
            // Kept distinct: a pass that is retried again and again must not grow the list.
            for (const ShaderKeywordSet& set : refused)
                if (std::find(m_UnsupportedVariants.begin(), m_UnsupportedVariants.end(), set) ==
                    m_UnsupportedVariants.end())
                    m_UnsupportedVariants.push_back(set);
        }
        program->EndReadUnsupportedVariants();
    }
}

// Sets programs, then blend, depth and raster states, then the stencil. Returns the channels of
// the sub-program in slot 1, or null when that slot is empty.
const ChannelAssigns* ShaderState::ApplyShaderState(uint32_t stateKey, const ShaderPropertySheet* localSheet,
                                                    const ShaderPassContext& context, Shader* shader, const Pass& pass,
                                                    SubPrograms* out)
{
    SubPrograms chosen;
    FindSubProgramsToUse(shader, pass, chosen, context);
    if (out != nullptr)
        *out = chosen;

    GfxDevice& device = GetGfxDevice();
    const ShaderPropertySheet& local = localSheet != nullptr ? *localSheet : EmptySheet();
    const ShaderPropertySheet& global = context.properties;
    if (device.UsesThreadableShaders())
    {
        // The data pointers lead into this buffer, which is freed at the end of the block, so the
        // device call has to stay inside it.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParameters* params[kShaderTypeCount];
        const uint8_t* data[kShaderTypeCount];
        GraphicsHelper::PrepareShaderParameterBuffer(buffer, programs, params, data, chosen, local, global);
        // Only a threadable device takes prepared buffers.
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, data);
    }
    else
        device.SetShadersMainThread(chosen, &local, &global);

    DeviceStates states;
    bool found = false;
    if (!m_StatePropertyMissing)
    {
        ReadSpinLockScope lock(m_DeviceStatesLock);
        if (!m_DeviceStates.empty())
        {
            found = true;
            // The first set is the fallback and an exact key replaces it: with keys 0 and 7
            // stored, key 7 takes the second and key 9 the first. The set is copied under the lock
            // because an append may move the entries.
            states = m_DeviceStates[0];
            for (const DeviceStates& entry : m_DeviceStates)
                if (entry.key == stateKey)
                {
                    states = entry;
                    break;
                }
        }
    }
    // Built for this apply and not added to the list.
    if (!found)
        BuildDeviceStates(device, local, global, states);
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetRasterState(states.raster);

    // Resolved at each apply and truncated without a clamp: 300.7 is passed on as 300.
    const int stencilRef = TruncateStateValue(m_StencilRef.Resolve(local, global));
    if (context.allowStencil)
        device.SetStencilState(states.stencil, stencilRef);
    else
        device.SetStencilRefWhenStencilWasSkipped(stencilRef);

    return chosen[1] != nullptr ? &chosen[1]->GetChannels() : nullptr;
}

void SetGrabPassApplier(GrabPassApplier applier)
{
    s_GrabPassApplier = applier;
}

// ---- Pass ----

const ChannelAssigns* Pass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* localSheet,
                                      ShaderPassContext& context, Shader* shader, int /*passIndex*/,
                                      GrabPasses* grabPasses, SubPrograms* outSubPrograms)
{
    // Counted before the type is looked at, so grab passes add to the statistic too.
    GetGfxDevice().AddSetPassStat();
    if (m_Type == kPassTypeNormal)
        return m_State.ApplyShaderState(stateKey, localSheet, context, shader, *this, outSubPrograms);
    if (m_Type == kPassTypeGrab && s_GrabPassApplier != nullptr)
        s_GrabPassApplier(m_TextureName, context, grabPasses);
    // A pass that sets no programs empties the caller's record, which would otherwise still show
    // those of an earlier pass.
    if (outSubPrograms != nullptr)
        outSubPrograms->Clear();
    return nullptr;
}

// Hashes the pass's identity, the keywords and the parameter values of the matching sub-programs,
// in stage order. Stages without a program or a match contribute nothing.
uint32_t Pass::ComputePassValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* localSheet,
                                     const ShaderPassContext& context, Shader* /*shader*/) const
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const Pass* self = this;
    buffer.resize_uninitialized(sizeof(self) + sizeof(keywords));
    // Copies the pointer itself, not the pass, so two passes with equal values feed different
    // bytes to the hash. The result therefore has meaning only within the running process.
    std::memcpy(buffer.data(), &self, sizeof(self));
    std::memcpy(buffer.data() + sizeof(self), &keywords, sizeof(keywords));
    const ShaderPropertySheet& local = localSheet != nullptr ? *localSheet : EmptySheet();
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        Program* program = m_State.GetProgram(stage);
        if (program == nullptr)
            continue;
        ShaderSnippetResult result = kShaderSnippetSuccess;
        if (const SubProgram* subProgram = program->GetMatchingSubProgram(keywords, nullptr, result))
            subProgram->GetParams().PrepareValues(local, context.properties, buffer, 0, nullptr, nullptr);
    }
    return MurmurHash2A(buffer.data(), int(buffer.size()), kStateHashSeed);
}
} // namespace Lumivex

// Packs the values of the stages one after another into a single buffer. A stage without a
// sub-program gets null in all three arrays; one whose GPU program is null keeps a null data
// pointer.
void GraphicsHelper::PrepareShaderParameterBuffer(dynamic_array<uint8_t>& buffer, GpuProgram* programs[6],
                                                  const GpuProgramParameters* params[6], const uint8_t* data[6],
                                                  const SubPrograms& subPrograms, const ShaderPropertySheet& local,
                                                  const ShaderPropertySheet& global)
{
    size_t starts[6] = {};
    for (int stage = 0; stage < 6; ++stage)
    {
        programs[stage] = nullptr;
        params[stage] = nullptr;
        data[stage] = nullptr;
        const Lumivex::SubProgram* subProgram = subPrograms[stage];
        if (subProgram == nullptr)
            continue;
        // An offset survives a reallocation where a pointer would not. If the first stage writes
        // 64 bytes into an empty buffer, its offset is 0 and the next stage's is 64.
        starts[stage] = buffer.size();
        subProgram->GetParams().PrepareValues(local, global, buffer, 0, nullptr, nullptr);
        programs[stage] = subProgram->GetGpuProgram();
        params[stage] = &subProgram->GetParams();
    }
    // Pointers only once the buffer stopped growing.
    for (int stage = 0; stage < 6; ++stage)
        if (programs[stage] != nullptr)
            data[stage] = buffer.data() + starts[stage];
}
