/*
 * Checks how a pass turns stored shader state and property values into device state objects, picks
 * one program per stage and hands both to the device. The ShaderStateTest fixture makes a
 * recording device current, so a test applies a pass and then reads the states, stencil reference,
 * programs and parameter words that arrived. Values come from two property sheets, the local one
 * before the global one. State objects are cached under a hash of the property values they depend
 * on, and the creation counter shows when that cache was used. Two tests run real threads against
 * structures that are read while they grow, and one puts the client device, with and without a
 * render thread, in front of the recorder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderState.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Tests/Support/LogCapture.h"

namespace Lumivex
{
namespace
{
// Only the name is set, so the value has to come from a property sheet when it is resolved; a
// literal such as FloatVal(4.0f) needs no sheet.
FloatVal SsNamed(const char* name)
{
    FloatVal value;
    value.name = FastPropertyName(name).index;
    return value;
}

// Keeps every state object it is asked for (one per distinct record, as devices do), counts the
// requests, and notes what a pass sets on it.
class StateRecordingDevice : public NullGfxDevice
{
public:
    // Serves all four state kinds, since each State begins life as State{desc} and exposes that
    // record as sourceState. The comparison is on raw bytes, so padding inside a record would
    // count as a difference.
    template<class Desc, class State>
    State* Find(std::deque<State>& states, const Desc& desc)
    {
        // Counted before the search, so a request answered with an existing object counts too. The
        // tests below rely on this: one full set of states adds 4 whether or not the objects are
        // new.
        ++creates;
        for (State& state : states)
            if (std::memcmp(&state.sourceState, &desc, sizeof(desc)) == 0)
                return &state;
        // A deque leaves its elements in place on push_back, so pointers already handed to passes
        // stay valid. A vector could move them.
        states.push_back(State{desc});
        return &states.back();
    }
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override { return Find(m_Blend, desc); }
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override { return Find(m_Depth, desc); }
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override { return Find(m_Stencil, desc); }
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override { return Find(m_Raster, desc); }
    void SetBlendState(const DeviceBlendState* state) override { blend = state; }
    void SetDepthState(const DeviceDepthState* state) override { depth = state; }
    void SetRasterState(const DeviceRasterState* state) override { raster = state; }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        stencil = state;
        stencilRef = ref;
    }
    // Kept apart from stencilRef so that a test can tell a full stencil set from one where only
    // the reference was passed on.
    void SetStencilRefWhenStencilWasSkipped(int ref) override { skippedStencilRef = ref; }
    void SetShadersMainThread(const SubPrograms& programs, const ShaderPropertySheet*,
                              const ShaderPropertySheet*) override
    {
        mainThreadShaders = programs;
        ++shaderSets;
    }
    // Copies the parameter words instead of keeping the data pointers, so a test can read them
    // after the call has returned. Each stage's words are read up to and including the terminator;
    // a block without one would be read past its end.
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params,
                              const uint8_t* const* data) override
    {
        ++shaderSets;
        for (int stage = 0; stage < 6; ++stage)
        {
            threadablePrograms[stage] = programs[stage];
            threadableParams[stage] = params[stage];
            // Cleared even when the stage has no data, otherwise the words of the previous set
            // would still be there.
            threadableWords[stage].clear();
            if (data[stage] != nullptr)
                for (const uint8_t* at = data[stage];; at += 4)
                {
                    uint32_t word;
                    // memcpy puts no alignment demand on the byte pointer.
                    std::memcpy(&word, at, 4);
                    threadableWords[stage].push_back(word);
                    if (word == GpuProgramParameters::kTerminator)
                        break;
                }
        }
        // threadableWords holds only the latest set, so the fragment words are also appended here,
        // where a test can compare several applications.
        fragmentWordsPerSet.push_back(threadableWords[2]);
    }
    void SetThreadable(bool on) { m_UsesThreadableShaders = on; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    // Bytes starting with 0xFF fail to build; 0xA6 builds a program serving every stage.
    GpuProgram* CreateGpuProgram(int type, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& out) override
    {
        // The empty check guards source[0], and the refusal comes before the base class creates
        // anything.
        if (!source.empty() && source[0] == 0xFF)
            return nullptr;
        GpuProgram* program = NullGfxDevice::CreateGpuProgram(type, source, out);
        // The base class has already set up the program; only its stage kind is changed, which is
        // what the choice of sub-programs looks at.
        if (!source.empty() && source[0] == 0xA6)
            program->m_StageKind = GpuProgram::kStageKindAll;
        return program;
    }

    int creates = 0;
    int shaderSets = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    // -1000 marks "not called yet": no test passes it as a reference.
    int stencilRef = -1000, skippedStencilRef = -1000;
    SubPrograms mainThreadShaders;
    GpuProgram* threadablePrograms[6] = {};
    const GpuProgramParameters* threadableParams[6] = {};
    std::vector<uint32_t> threadableWords[6];
    // The fragment stage's values of every threadable shader set, in order.
    std::vector<std::vector<uint32_t>> fragmentWordsPerSet;

private:
    // These own the state objects; the pointers recorded above and those held by passes point into
    // them, so the device has to outlive the passes.
    std::deque<DeviceBlendState> m_Blend;
    std::deque<DeviceDepthState> m_Depth;
    std::deque<DeviceStencilState> m_Stencil;
    std::deque<DeviceRasterState> m_Raster;
};

// Swaps in the recording device for the length of a test and puts the previous device and the
// graphics caps back afterwards. Every pass added to m_Passes is released in TearDown, so a test
// that releases one itself must take it out of the list first.
class ShaderStateTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // A full copy, because tests write straight into the object GetGraphicsCaps() returns.
        m_Caps = GetGraphicsCaps();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The passes go first, while the device that made their programs and states is still the
        // current one.
        for (Pass* pass : m_Passes)
            pass->Release();
        SetGfxDevice(m_SavedDevice);
        GetGraphicsCaps() = m_Caps;
    }

    // A normal pass with a vertex and a fragment program of one variant each; the fragment
    // variant reads the float "ss_Value".
    Pass& MakePass(const SerializedShaderState& state)
    {
        SerializedPass stored;
        stored.m_State = state;
        // One bit per stage index: bits 1 and 2 give 6, so stage 1 (vertex) and stage 2 (fragment)
        // have programs and the other stages stay empty.
        stored.m_ProgramMask = (1u << 1) | (1u << 2);
        stored.m_Programs[1].m_SubPrograms.resize(1);
        stored.m_Programs[2].m_SubPrograms.resize(1);
        VectorParameter value;
        value.m_Name = "ss_Value";
        value.m_Dim = 1;
        stored.m_Programs[2].m_SubPrograms[0].m_VectorParams.push_back(value);
        Pass* pass = Pass::CreateFromSerializedPass(stored, nullptr);
        // The list holds the reference that TearDown releases; the caller only borrows the pass.
        m_Passes.push_back(pass);
        return *pass;
    }

    // The pass argument of the state's calls, which they do not read.
    const Pass& SsAnyPass()
    {
        // Each call makes a new empty pass, and TearDown releases it with the others.
        m_Passes.push_back(TAVLO_NEW(Pass, kMemShader)(kPassTypeNormal));
        return *m_Passes.back();
    }

    StateRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_Caps;
    std::vector<Pass*> m_Passes;
    // Stands first in every lookup: a name set here hides the same name in m_Global.
    ShaderPropertySheet m_Local{kMemShader};
    ShaderPropertySheet m_Global{kMemShader};
};

// One property feeds every field under test, so each row shows how the same float ends up under
// each field's own range rule.
TEST_F(ShaderStateTest, PropertyValuesAreTruncatedAndClampedIntoTheDeviceRecords)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // 300 clamps to 35 as blend op, keeps 300 & 255 = 44 as read mask and stays 300 as bias, while
    // -3 gives 253 as a mask. -0.9 truncates to 0, yet its switches are on, because they test the
    // float and not the integer. 1e20 and NaN do not fit an int and are expected as INT32_MIN,
    // which clamps to 0 and has 0 in its low 8 bits.
    const struct
    {
        float value;
        int op, srcBlend, mask, cull, depthFunc, readMask, bias;
        bool depthWrite, alphaToMask;
    } cases[] = {
        // value → blend op [0, 35], factor [0, 10], write mask [0, 15], cull [0, 2], comparison
        // [0, 8], stencil mask low 8 bits, depth bias unclamped; switches on when not 0.
        {40.0f, 35, 10, 15, 2, 8, 40, 40, true, true},   {-3.0f, 0, 0, 0, 0, 0, 253, -3, true, true},
        {300.0f, 35, 10, 15, 2, 8, 44, 300, true, true}, {2.9f, 2, 2, 2, 2, 2, 2, 2, true, true},
        {-0.9f, 0, 0, 0, 0, 0, 0, 0, true, true},        {1e20f, 0, 0, 0, 0, 0, 0, INT32_MIN, true, true},
        {kNaN, 0, 0, 0, 0, 0, 0, INT32_MIN, true, true}, {0.0f, 0, 0, 0, 0, 0, 0, 0, false, false},
    };
    ShaderBlendStateDesc blend;
    blend.rt[0].blendOp = SsNamed("ss_Value");
    blend.rt[0].srcBlend = SsNamed("ss_Value");
    blend.rt[0].colMask = SsNamed("ss_Value");
    blend.alphaToMask = SsNamed("ss_Value");
    blend.rt[1].blendOp = FloatVal(4.0f); // not separate: only target 0 is converted
    ShaderDepthStateDesc depth;
    depth.depthWrite = depth.depthFunc = SsNamed("ss_Value");
    ShaderRasterStateDesc raster;
    raster.cullMode = raster.depthBias = raster.slopeScaledDepthBias = SsNamed("ss_Value");
    ShaderStencilStateDesc stencil;
    stencil.readMask = SsNamed("ss_Value");
    for (const auto& c : cases)
    {
        // Reaches the conversions only because m_Local does not hold the name yet; it is set there
        // after the loop.
        m_Global.SetFloat(FastPropertyName("ss_Value"), c.value);
        GfxBlendState b;
        blend.ToGfxBlendState(m_Local, m_Global, b);
        EXPECT_EQ(c.op, b.renderTarget[0].blendOp) << c.value;
        EXPECT_EQ(c.srcBlend, b.renderTarget[0].srcBlend) << c.value;
        EXPECT_EQ(c.mask, b.renderTarget[0].writeMask) << c.value;
        // Alpha-to-mask has no field of its own in the device record: it is the flag bit with
        // value 2.
        EXPECT_EQ(c.alphaToMask, (b.flags & 2u) != 0) << c.value;
        // Target 1 was given op 4 but reads as a default target: op 0, full write mask 15, alpha
        // source factor 1.
        EXPECT_EQ(0, b.renderTarget[1].blendOp);
        EXPECT_EQ(15, b.renderTarget[1].writeMask);
        EXPECT_EQ(1, b.renderTarget[1].srcBlendAlpha);
        GfxDepthState d;
        depth.ToGfxDepthState(m_Local, m_Global, d);
        EXPECT_EQ(c.depthWrite, d.depthWrite != 0) << c.value;
        EXPECT_EQ(c.depthFunc, d.depthFunc) << c.value;
        GfxRasterState r;
        raster.ToGfxRasterState(m_Local, m_Global, r);
        EXPECT_EQ(c.cull, r.cullMode) << c.value;
        EXPECT_EQ(c.bias, r.depthBias) << c.value;
        GfxStencilState s;
        // The raster record is an input here, since its cull mode decides which faces the
        // two-sided group feeds. It therefore has to be converted before the stencil.
        stencil.ToGfxStencilState(m_Local, m_Global, r, s);
        EXPECT_EQ(c.readMask, s.readMask) << c.value;
        EXPECT_EQ(255, s.writeMask);
        // Stencil is enabled by a group that does something, not by its masks: the read mask alone
        // leaves it off.
        EXPECT_EQ(0, s.stencilEnable) << "no group differs from keep/always";
    }
    // The local sheet comes first; a property found nowhere resolves to 0.
    m_Local.SetFloat(FastPropertyName("ss_Value"), 5.0f);
    EXPECT_EQ(5.0f, SsNamed("ss_Value").Resolve(m_Local, m_Global));
    EXPECT_EQ(0.0f, SsNamed("ss_Nowhere").Resolve(m_Local, m_Global));
}

// A face that is not culled takes the two-sided group if that group is set; a culled face keeps
// its own. With cull 1 the front keeps its default comparison 8 and the back gets 3 in place of
// its own 6. With cull 0 both get 3. With cull 2 the front gets 3 and the back keeps 6.
TEST_F(ShaderStateTest, ATwoSidedStencilGroupFeedsTheFacesTheCullModeLeaves)
{
    const struct
    {
        int cull;
        int frontFunc, backFunc;
    } cases[] = {{1, 8, 3}, {0, 3, 3}, {2, 3, 6}};
    ShaderStencilStateDesc stencil;
    stencil.twoSided.comp = FloatVal(3.0f);
    stencil.twoSided.pass = FloatVal(9.0f); // clamps to 7
    stencil.back.comp = FloatVal(6.0f);
    for (const auto& c : cases)
    {
        GfxRasterState raster{c.cull, 0, 0.0f};
        GfxStencilState s;
        stencil.ToGfxStencilState(m_Local, m_Global, raster, s);
        EXPECT_EQ(1, s.stencilEnable) << c.cull;
        EXPECT_EQ(c.frontFunc, s.stencilFuncFront) << c.cull;
        EXPECT_EQ(c.backFunc, s.stencilFuncBack) << c.cull;
        // Only the two-sided group compares with 3, so a 3 in the row also means that its pass
        // operation, 9 clamped to 7, must be on that face. The other groups leave it at 0.
        EXPECT_EQ(c.frontFunc == 3 ? 7 : 0, s.stencilPassOpFront) << c.cull;
        EXPECT_EQ(c.backFunc == 3 ? 7 : 0, s.stencilPassOpBack) << c.cull;
    }
}

// The light mode tag decides whether a constant depth offset survives loading. The tag matches in
// either spelling, so letter case does not matter, and a state without the tag keeps its offset.
TEST_F(ShaderStateTest, AShadowCasterDropsOnlyItsConstantUnitOffsets)
{
    const struct
    {
        const char* lightMode;
        bool unitsFromProperty;
        float expectedBias;
    } cases[] = {{"SHADOWCASTER", false, 0.0f},
                 {"ShadowCaster", false, 0.0f},
                 {"FORWARDBASE", false, 1.0f},
                 {nullptr, false, 1.0f},
                 {"SHADOWCASTER", true, 7.0f}};
    // Used by the last row only: there the named property wins over the stored constant 1, giving
    // a bias of 7.
    m_Global.SetFloat(FastPropertyName("ss_Units"), 7.0f);
    for (const auto& c : cases)
    {
        SerializedShaderState stored;
        stored.offsetFactor.val = 1.0f;
        stored.offsetUnits.val = 1.0f;
        if (c.unitsFromProperty)
            stored.offsetUnits.name = FastPropertyName("ss_Units");
        // With a null light mode no entry is written at all, which covers a pass without the tag.
        if (c.lightMode != nullptr)
            stored.m_Tags.tags[shadertag::GetShaderTagID("LIGHTMODE")] = shadertag::GetShaderTagID(c.lightMode);
        ShaderState state;
        PropertyNamesSet names;
        state.FromSerializedShaderState(stored, names);
        GfxRasterState raster;
        state.m_Raster.ToGfxRasterState(m_Local, m_Global, raster);
        EXPECT_EQ(int(c.expectedBias), raster.depthBias) << (c.lightMode ? c.lightMode : "none");
        // Factor and units go together. A shadow caster with constant units loses both, and one
        // whose units come from a property keeps its factor of 1 as well.
        EXPECT_EQ(c.expectedBias == 0.0f ? 0.0f : 1.0f, raster.slopeScaledDepthBias);
    }
}

// The hash is the key under which device states are cached, so it must depend on the resolved
// values and their order alone, not on which sheet a value came from.
TEST_F(ShaderStateTest, TheStateKeyHashesTheValuesOfTheListedPropertiesInOrder)
{
    dynamic_array<int> ids(kMemTempAlloc);
    // With no listed properties the hash is 0, which is also the key passed when a pass depends on
    // no property.
    EXPECT_EQ(0u, ComputeStateBlockValuesHash(ids, m_Local, m_Global));
    // Past the stack buffer's 499 ids the same rule holds.
    for (size_t count : {size_t(2), size_t(499), size_t(600)})
    {
        ids.clear();
        std::vector<float> values;
        for (size_t i = 0; i < count; ++i)
        {
            const FastPropertyName name(("ss_Key" + std::to_string(i)).c_str());
            ids.push_back(name.index);
            values.push_back(i % 3 == 0 ? 0.0f : float(i) * 0.5f);
            // Every third property is set in neither sheet and must hash as 0. The rest alternate
            // by parity: ss_Key1 is 0.5 in the global sheet, ss_Key2 is 1.0 in the local one.
            // Names depend only on i, so the unset ones stay unset in the longer rounds.
            if (i % 3 != 0)
                (i % 2 == 0 ? m_Local : m_Global).SetFloat(name, values.back());
        }
        // The expected value hashes the floats' raw bytes as one block, 4 per property: 600
        // properties make 2400 bytes. Changing the seed or hashing in pieces would break the
        // match.
        EXPECT_EQ(MurmurHash2A(values.data(), int(count * 4), 0x9747B28Cu),
                  ComputeStateBlockValuesHash(ids, m_Local, m_Global))
            << count;
    }
}

// Covers the list of properties that the state key is built from: what gets in, in which order,
// and when the state counts as having an undeclared property.
TEST_F(ShaderStateTest, StatePropertiesAreCollectedOnceInOrderWithTheMissingOnesFlagged)
{
    SerializedShaderState stored;
    stored.rtBlend[0].blendOp.name = FastPropertyName("ss_Op");
    stored.rtBlend[0].srcBlend.name = FastPropertyName("ss_Src");
    // ss_Op is named twice, by the blend operation and the depth test, and must be listed once.
    stored.zTest.name = FastPropertyName("ss_Op");
    stored.stencilOpBack.zFail.name = FastPropertyName("ss_Undeclared");
    stored.stencilRef.name = FastPropertyName("ss_Ref"); // the reference is not a state-block value
    // A built-in name is neither listed nor treated as missing: the flag clears further down
    // although the sheet does not declare it.
    stored.culling.name = FastPropertyName(GetBuiltinVectorParamName(0));
    ShaderState state;
    PropertyNamesSet names;
    state.FromSerializedShaderState(stored, names);
    // The name set takes every property the state reads, including the reference that the
    // state-block list leaves out.
    EXPECT_TRUE(names.Contains(FastPropertyName("ss_Ref").index));

    ShaderPropertySheet declared(kMemShader);
    declared.SetFloat(FastPropertyName("ss_Op"), 0);
    declared.SetFloat(FastPropertyName("ss_Src"), 0);
    dynamic_array<int> all(kMemTempAlloc);
    // The caller's list already holds one of the names, which must not be added a second time.
    all.push_back(FastPropertyName("ss_Src").index);
    state.FindPropsAffectingStateBlocks(declared, all);
    // ss_Src precedes ss_Op although it was assigned later: the order follows the scan of the
    // state's fields, not the order of assignment.
    const std::vector<int> own = {FastPropertyName("ss_Src").index, FastPropertyName("ss_Op").index,
                                  FastPropertyName("ss_Undeclared").index};
    EXPECT_EQ(own, std::vector<int>(state.GetPropsAffectingState().begin(), state.GetPropsAffectingState().end()));
    EXPECT_EQ(own, std::vector<int>(all.begin(), all.end())) << "the union keeps the caller's order";
    EXPECT_TRUE(state.GetStatePropertyMissing());

    declared.SetFloat(FastPropertyName("ss_Undeclared"), 0);
    // The flag is worked out anew on each call, and a repeated call adds nothing to a list that
    // already holds all three names.
    state.FindPropsAffectingStateBlocks(declared, all);
    EXPECT_FALSE(state.GetStatePropertyMissing());
    EXPECT_EQ(3u, all.size());
}

// Material setters on any thread ask a pass's names while sub-programs compiling elsewhere add to
// them: each answer must hold for the version it reports (ids in the order added, so at version v
// exactly the first v are in), and versions a reader sees never go back.
TEST(PropertyNamesSetTest, ReadersWithoutTheLockSeeExactlyTheNamesOfTheVersionTheyReport)
{
    constexpr int kCount = 3000;
    std::vector<int> ids(kCount);
    // 10007 is prime and 7919 is not a multiple of it, so the results differ for every i below
    // 10007: 0, 7919, 5831 and so on. The largest product, 2999 * 7919, still fits an int.
    for (int i = 0; i < kCount; ++i)
        ids[size_t(i)] = (i * 7919) % 10007; // distinct, added out of order
    PropertyNamesSet names;
    // A version has two halves: the high 32 bits identify the set and the low 32 bits count the
    // names in it.
    const uint64_t serial = names.GetVersion() >> 32;
    EXPECT_NE(serial, PropertyNamesSet().GetVersion() >> 32) << "sets' versions are their own";
    std::atomic<int> mismatches{0};
    std::atomic<int> ready{0};
    auto reader = [&](int seed)
    {
        ready.fetch_add(1);
        uint64_t last = 0;
        unsigned at = unsigned(seed);
        while (uint32_t(names.GetVersion()) < uint32_t(kCount))
        {
            // A small generator per reader; unsigned overflow wraps by definition. The shift below
            // drops the low bits, which repeat after very few steps.
            at = at * 1103515245u + 12345u;
            const int i = int((at >> 8) % kCount);
            uint64_t version = 0;
            const bool found = names.Contains(ids[size_t(i)], version);
            // ids[i] is the name added as number i + 1, so it is present exactly when i is below
            // the count. At count 5, ids[4] must be found and ids[5] must not.
            if (found != (uint32_t(i) < uint32_t(version)) || version < last || version >> 32 != serial)
                mismatches.fetch_add(1);
            last = version;
        }
        // The loop may end without a lookup at the full count, so one more is made for the name
        // added last.
        uint64_t version = 0;
        if (!names.Contains(ids[kCount - 1], version) || uint32_t(version) != uint32_t(kCount))
            mismatches.fetch_add(1);
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back(reader, r + 1);
    // Waits until all four readers are running, so that the additions overlap with lookups.
    while (ready.load() != 4)
        std::this_thread::yield();
    for (int i = 0; i < kCount; ++i)
    {
        // At i = 2 this inserts ids[2], which is new, with ids[1], which is held. The version must
        // rise by one, or the readers' check against the count would fail.
        if (i % 3 == 2)
            names.InsertAll(std::vector<int>{ids[size_t(i)], ids[size_t(i) - 1]}); // one known, one new
        else
            names.Insert(ids[size_t(i)]);
        names.Insert(ids[0]); // already held: no new version
    }
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(0, mismatches.load());
    // Exactly kCount names were counted, although ids[0] and others were inserted repeatedly.
    EXPECT_EQ(serial << 32 | uint32_t(kCount), names.GetVersion());
    // The set keeps its names in ascending order whatever the order of insertion. Reading the
    // array directly is fine here because the readers have been joined.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names.names);
}

// Render jobs read a pass's device states while the main thread adds one for each new key; an
// addition that grew the array under a reader left it reading freed entries (the sanitizer builds
// see it).
TEST_F(ShaderStateTest, DeviceStatesAddedOnTheMainThreadAreSafeToReadOnAJob)
{
    SerializedShaderState stored;
    stored.rtBlend[0].blendOp.name = FastPropertyName("ss_Op");
    Pass& pass = MakePass(stored);
    ShaderState& state = pass.GetState();
    // Its properties sheet plays the part of the global sheet in the calls below.
    ShaderPassContext context;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            while (!done.load(std::memory_order_acquire))
            {
                EXPECT_TRUE(state.IsShaderStateSupported());
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    // The additions start once the job reads.
    while (reads.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    // The key is taken as the caller gives it. The property values do not change here, yet each
    // new key gets its own entry.
    for (uint32_t key = 1; key <= 300; ++key)
        EXPECT_TRUE(state.AddDeviceStates(key, m_Local, context.properties));
    done.store(true, std::memory_order_release);
    reader.join();
    // 300 added keys plus the entry made when the pass was loaded.
    EXPECT_EQ(301u, state.GetDeviceStates().size());
}

TEST_F(ShaderStateTest, APassAppliedAgainWithAKnownKeyBuildsNoDeviceStates)
{
    SerializedShaderState stored;
    stored.rtBlend[0].blendOp.name = FastPropertyName("ss_Op");
    stored.stencilRef.name = FastPropertyName("ss_Ref");
    Pass& pass = MakePass(stored);
    ShaderState& state = pass.GetState();
    ASSERT_EQ(1u, state.GetDeviceStates().size()) << "the load-time entry";
    // One request each for blend, depth, stencil and raster state.
    EXPECT_EQ(4, m_Device.creates);

    ShaderPropertySheet declared(kMemShader);
    declared.SetFloat(FastPropertyName("ss_Op"), 0);
    dynamic_array<int> ids(kMemTempAlloc);
    // Tells the state which properties its key covers. Without the missing flag, an application
    // may use the stored entries; with it, the states are resolved each time, as the end of this
    // test shows.
    state.FindPropsAffectingStateBlocks(declared, ids);
    ASSERT_FALSE(state.GetStatePropertyMissing());

    ShaderPassContext context;
    m_Local.SetFloat(FastPropertyName("ss_Op"), 3.0f);
    m_Local.SetFloat(FastPropertyName("ss_Ref"), 9.7f);
    // ids holds ss_Op but not ss_Ref, so changing the stencil reference leaves the key as it is.
    const uint32_t key = ComputeStateBlockValuesHash(ids, m_Local, context.properties);
    EXPECT_TRUE(state.AddDeviceStates(key, m_Local, context.properties));
    EXPECT_FALSE(state.AddDeviceStates(key, m_Local, context.properties));
    // Four requests at load and four for the first addition; the second call found the key and
    // made none.
    EXPECT_EQ(8, m_Device.creates);

    // The counter is compared as a difference, so passes set earlier do not matter.
    const int setPasses = m_Device.GetFrameStats().GetDrawStats().setPassCalls;
    for (int round = 0; round < 2; ++round)
    {
        SubPrograms chosen;
        const ChannelAssigns* channels = pass.ApplyPass(key, &m_Local, context, nullptr, 0, nullptr, &chosen);
        ASSERT_NE(nullptr, chosen[1]);
        ASSERT_NE(nullptr, chosen[2]);
        // The returned channels are those of the chosen vertex program.
        EXPECT_EQ(&chosen[1]->GetChannels(), channels);
        EXPECT_EQ(3, m_Device.blend->sourceState.renderTarget[0].blendOp);
        // 9.7 truncated. The reference is not part of the cached states, so it is resolved when
        // the pass is applied.
        EXPECT_EQ(9, m_Device.stencilRef);
        EXPECT_EQ(chosen[2], m_Device.mainThreadShaders[2]);
    }
    EXPECT_EQ(8, m_Device.creates);
    EXPECT_EQ(setPasses + 2, m_Device.GetFrameStats().GetDrawStats().setPassCalls);

    // An unknown key takes the load-time entry; without stencil only the reference is passed on.
    context.allowStencil = false;
    // A null in the last argument is accepted when the caller does not need the chosen programs.
    pass.ApplyPass(key + 1, &m_Local, context, nullptr, 0, nullptr, nullptr);
    // The load-time entry has op 0, while m_Local says 3: an unknown key does not cause the states
    // to be built on the spot.
    EXPECT_EQ(0, m_Device.blend->sourceState.renderTarget[0].blendOp);
    EXPECT_EQ(9, m_Device.skippedStencilRef);
    EXPECT_EQ(8, m_Device.creates);

    // A state naming a property the shader does not declare is resolved at every application.
    ShaderPropertySheet undeclared(kMemShader);
    state.FindPropsAffectingStateBlocks(undeclared, ids);
    ASSERT_TRUE(state.GetStatePropertyMissing());
    pass.ApplyPass(key, &m_Local, context, nullptr, 0, nullptr, nullptr);
    pass.ApplyPass(key, &m_Local, context, nullptr, 0, nullptr, nullptr);
    // Two applications at four requests each, 8 + 8 = 16, even though the key is known.
    EXPECT_EQ(16, m_Device.creates);
    EXPECT_EQ(3, m_Device.blend->sourceState.renderTarget[0].blendOp);
}

TEST_F(ShaderStateTest, AThreadableDeviceGetsEachStagesPreparedParameters)
{
    m_Device.SetThreadable(true);
    Pass& pass = MakePass(SerializedShaderState());
    ShaderPassContext context;
    m_Local.SetFloat(FastPropertyName("ss_Value"), 2.5f);
    // The bit pattern of 2.5f, since the parameter block is compared as 32-bit words.
    uint32_t bits;
    const float value = 2.5f;
    std::memcpy(&bits, &value, 4);
    pass.ApplyPass(0, &m_Local, context, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(1, m_Device.shaderSets);
    ASSERT_NE(nullptr, m_Device.threadablePrograms[1]);
    ASSERT_NE(nullptr, m_Device.threadablePrograms[2]);
    EXPECT_EQ(nullptr, m_Device.threadableParams[3]);
    // The vertex variant reads no parameters, so its block is just the three closing words. The
    // fragment block has the same three after its one value.
    EXPECT_EQ((std::vector<uint32_t>{0xFFFF, 0, 0xFFFFFFFF}), m_Device.threadableWords[1]);
    EXPECT_EQ((std::vector<uint32_t>{1u << 16, bits, 0xFFFF, 0, 0xFFFFFFFF}), m_Device.threadableWords[2]);

    // The pass value hash follows the values the programs receive.
    const uint32_t before = pass.ComputePassValuesHash(context.keywords, &m_Local, context, nullptr);
    EXPECT_EQ(before, pass.ComputePassValuesHash(context.keywords, &m_Local, context, nullptr));
    // ss_Value is read by the fragment program and not by the state, so this hash must change
    // while the state key would not.
    m_Local.SetFloat(FastPropertyName("ss_Value"), 3.5f);
    EXPECT_NE(before, pass.ComputePassValuesHash(context.keywords, &m_Local, context, nullptr));
}

// The player's device is the client in front of the real device (on a render thread, or not): a
// pass applied there has its values prepared at once on the calling thread, and the real device
// gets them with the programs it made and its own state objects, each application's as it was.
TEST_F(ShaderStateTest, APassAppliedThroughTheClientReachesTheRealDeviceWithTheValuesOfItsTime)
{
    const float values[2] = {2.5f, 7.5f};
    uint32_t bits[2];
    std::memcpy(bits, values, sizeof(bits));
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "render thread" : "no render thread");
        // On the heap because its owner depends on the mode: with a render thread the worker takes
        // it over, otherwise it is deleted at the end of the round.
        StateRecordingDevice* real = TAVLO_NEW(StateRecordingDevice, kMemGfxDevice)();
        real->SetThreadable(true);
        GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
            threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
        if (threaded)
        {
            ASSERT_EQ(real, client->GetGfxDeviceWorker()->StartupWithDevice(real, true));
            RunClientThreadBounded([&] { client->FinishRendering(); });
        }
        client->SetRealGfxDevice(real);
        SetGfxDevice(client);

        // Declared outside the lambda because it is compared after the client thread's work is
        // done.
        SubPrograms chosen[2];
        RunClientThreadBounded(
            [&]
            {
                // Makes the client the device that GetGfxDevice() returns on this thread, so that
                // MakePass creates its programs and states through it.
                SetThreadedGfxDevice(client);
                ASSERT_EQ(client, &GetGfxDevice());
                SerializedShaderState stored;
                stored.rtBlend[0].blendOp.name = FastPropertyName("ss_Op");
                stored.stencilRef.name = FastPropertyName("ss_Ref");
                Pass& pass = MakePass(stored);
                ShaderState& state = pass.GetState();
                ShaderPropertySheet declared(kMemShader);
                declared.SetFloat(FastPropertyName("ss_Op"), 0);
                dynamic_array<int> ids(kMemTempAlloc);
                state.FindPropsAffectingStateBlocks(declared, ids);

                ShaderPassContext context;
                ShaderPropertySheet local(kMemShader);
                local.SetFloat(FastPropertyName("ss_Op"), 3.0f);
                local.SetFloat(FastPropertyName("ss_Ref"), 9.7f);
                const uint32_t key = ComputeStateBlockValuesHash(ids, local, context.properties);
                EXPECT_TRUE(state.AddDeviceStates(key, local, context.properties));
                for (int round = 0; round < 2; ++round)
                {
                    // Only a program value changes between the rounds, so both use the same key
                    // and the same device states.
                    local.SetFloat(FastPropertyName("ss_Value"), values[round]);
                    pass.ApplyPass(key, &local, context, nullptr, 0, nullptr, &chosen[round]);
                }
                local.SetFloat(FastPropertyName("ss_Value"), -1.0f); // after the fact: reaches nothing
                // The real device's recorded fields are read only after this, since with a render
                // thread the applied passes are carried out there.
                client->FinishRendering();

                EXPECT_EQ(2, real->shaderSets);
                // A failed ASSERT leaves only this lambda; the checks after it still run, and the
                // pass stays in m_Passes for TearDown.
                ASSERT_NE(nullptr, chosen[1][2]);
                EXPECT_EQ(chosen[1][1]->GetGpuProgram(), real->threadablePrograms[1]);
                EXPECT_EQ(chosen[1][2]->GetGpuProgram(), real->threadablePrograms[2]);
                EXPECT_EQ(&chosen[1][2]->GetParams(), real->threadableParams[2]);
                EXPECT_EQ(nullptr, real->threadablePrograms[3]);
                // The device's own state objects, made from the client's descriptions.
                ASSERT_NE(nullptr, real->blend);
                EXPECT_EQ(3, real->blend->sourceState.renderTarget[0].blendOp);
                EXPECT_NE(nullptr, real->depth);
                EXPECT_NE(nullptr, real->raster);
                EXPECT_EQ(9, real->stencilRef);

                // MakePass added this pass last, so it is the one removed; left in the list, it
                // would be released a second time in TearDown. It was made through the client and
                // is released while the client still exists.
                m_Passes.pop_back();
                pass.Release();
                client->FinishRendering();
            });
        // The pass has been released by now, so the pointers are compared but not followed.
        EXPECT_EQ(chosen[0][2], chosen[1][2]);
        // One entry per application, holding 2.5 and then 7.5. The -1 set afterwards must not show
        // up in either.
        ASSERT_EQ(2u, real->fragmentWordsPerSet.size());
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ((std::vector<uint32_t>{1u << 16, bits[round], 0xFFFF, 0, 0xFFFFFFFF}),
                      real->fragmentWordsPerSet[size_t(round)])
                << round;

        // The fixture's device becomes current again before the client is deleted, so the current
        // device is not left pointing at a dead object.
        SetGfxDevice(&m_Device);
        if (!threaded)
        {
            // Detached first, so that the client no longer refers to the device when it is deleted
            // in turn.
            client->SetRealGfxDevice(nullptr);
            TAVLO_DELETE(real, kMemGfxDevice);
        }
        TAVLO_DELETE(client, kMemGfxDevice); // the worker takes the render thread's device with it
        SetRealGfxDevice(nullptr);
    }
}

TEST_F(ShaderStateTest, AGrabPassClearsTheCallersProgramsAndDrawsNothing)
{
    SerializedPass stored;
    stored.m_Type = kPassTypeGrab;
    Pass* grab = Pass::CreateFromSerializedGrabPass(stored);
    m_Passes.push_back(grab);
    SubPrograms chosen;
    // Any non-null pointer will do: it is not followed, and only serves to show that the entry
    // gets cleared.
    chosen[1] = reinterpret_cast<const SubProgram*>(&chosen);
    ShaderPassContext context;
    // A grab pass has no vertex program, so there are no channels to return, and a null property
    // sheet is accepted.
    EXPECT_EQ(nullptr, grab->ApplyPass(0, nullptr, context, nullptr, 0, nullptr, &chosen));
    EXPECT_EQ(nullptr, chosen[1]);
    EXPECT_EQ(0, m_Device.shaderSets);
}

// Each row pairs the equations of target 0 with a set of device caps. Ops 1 and 2 need subtract, 3
// and 4 min/max, 6 logic ops and 22 advanced blending. An advanced op must also be the same for
// colour and alpha: 22 with 22 passes, 22 with 0 fails although the cap is on.
TEST_F(ShaderStateTest, BlendEquationsTheDeviceLacksMakeTheStateUnsupported)
{
    const struct
    {
        float op, opAlpha, srcAlpha;
        bool separateAlpha, subtract, minMax, logic, advanced;
        bool supported;
    } cases[] = {
        {0, 0, 1, false, false, false, false, false, true},
        {0, 0, 0, false, true, true, true, true, false}, // alpha factors must follow without separate alpha
        {1, 1, 1, false, false, false, false, false, false},
        {1, 1, 1, false, true, false, false, false, true},
        {3, 0, 1, true, true, false, false, false, false},
        {0, 4, 1, true, true, true, false, false, true},
        {6, 0, 1, true, true, false, false, false, false},
        {6, 0, 1, true, true, false, true, false, true},
        {22, 22, 1, true, true, false, false, true, true},
        {22, 0, 1, true, true, false, false, true, false},
        {0, 22, 1, true, true, false, false, true, false},
        {0, 2, 1, true, false, false, false, false, false},
        {0, 0, 0, true, false, false, false, false, true},
    };
    for (const auto& c : cases)
    {
        // The caps are set before the state is loaded, so the answer reflects this row and not the
        // one before. TearDown restores the real ones.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasSeparateAlphaBlend = c.separateAlpha;
        caps.hasBlendSub = c.subtract;
        caps.hasBlendMinMax = c.minMax;
        caps.hasBlendLogicOps = c.logic;
        caps.hasBlendAdvanced = c.advanced;
        SerializedShaderState stored;
        stored.rtBlend[0].blendOp.val = c.op;
        stored.rtBlend[0].blendOpAlpha.val = c.opAlpha;
        stored.rtBlend[0].srcBlendAlpha.val = c.srcAlpha;
        ShaderState state;
        PropertyNamesSet names;
        state.FromSerializedShaderState(stored, names);
        EXPECT_EQ(c.supported, state.IsShaderStateSupported()) << c.op << " " << c.opAlpha << " " << c.srcAlpha;
    }
    SerializedShaderState separate;
    separate.rtSeparateBlend = true;
    // Separate blending per target needs this cap even though all targets here hold default
    // values.
    GetGraphicsCaps().hasIndependentBlending = false;
    ShaderState state;
    PropertyNamesSet names;
    state.FromSerializedShaderState(separate, names);
    EXPECT_FALSE(state.IsShaderStateSupported());
}

// A stage program of one variant per byte (keyword first + k for the k-th), owned by the caller.
Program* SsProgram(int stage, std::initializer_list<uint8_t> bytes, PropertyNamesSet& names, int first = 1)
{
    // The caller holds the first reference. It can release it once SetProgram has been called,
    // since the state goes on using the program after that.
    Program* program = new Program(int(bytes.size()), stage);
    int keyword = first;
    for (uint8_t byte : bytes)
    {
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.push_back(byte);
        ShaderKeywordSet set;
        // With first = 1, three bytes give variants keyed 1, 2 and 3, so the keyword of a chosen
        // variant tells which byte it was built from.
        set.Enable(keyword++);
        program->AddSubProgram(TAVLO_NEW(SubProgram, kMemShader)("Ss", 0, code, &names, set));
    }
    return program;
}

TEST_F(ShaderStateTest, RefusedVariantsLeaveThePassesProgramsUnlessRenderingIsJobified)
{
    const char* const kJobified =
        "ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.";
    m_Device.SetRenderer(kGfxRendererOpenGLCore);
    for (bool jobified : {true, false})
    {
        m_Log.Clear();
        // Declared before the state so that it is destroyed after it; the sub-programs were given
        // its address.
        PropertyNamesSet names;
        ShaderState state;
        // Keywords 1 and 2 fail to build and 3 succeeds. The fragment variant uses keyword 50, so
        // its keywords do not overlap with the vertex ones.
        Program* vertex = SsProgram(1, {0xFF, 0xFF, 1}, names);
        Program* fragment = SsProgram(2, {2}, names, 50);
        state.SetProgram(1, vertex, nullptr);
        state.SetProgram(2, fragment, nullptr);
        vertex->Release();
        fragment->Release();

        ShaderPassContext context;
        context.jobifiedRendering = jobified;
        SubPrograms chosen;
        state.FindSubProgramsToUse(nullptr, SsAnyPass(), chosen, context);
        ASSERT_NE(nullptr, chosen[1]) << jobified;
        EXPECT_TRUE(chosen[1]->GetKeywords().IsEnabled(3));
        // With jobified rendering all three variants stay in the program; otherwise the two
        // refused ones are removed and one is left.
        EXPECT_EQ(jobified ? 3 : 1, state.GetProgram(1)->GetSubProgramCount()) << jobified;
        const std::vector<LogCapture::Line> lines = m_Log.Lines();
        if (jobified)
        {
            // Two variants were refused, but the message appears once.
            ASSERT_EQ(1u, lines.size()) << m_Log.Text();
            // rfind with position 0 matches only at the start of the text, so this checks the
            // beginning of the line and lets details follow.
            EXPECT_EQ(0u, lines[0].text.rfind(std::string(kJobified) + "\n", 0)) << lines[0].text;
        }
        else
            EXPECT_TRUE(lines.empty()) << m_Log.Text();
    }
    Shader::HandleShadersWithErrors();
}

TEST_F(ShaderStateTest, AnAllStageFragmentProgramWithoutAVertexVariantDrawsNothing)
{
    // A default shader could supply replacement programs for a failed pass, so the null results
    // below depend on there being none.
    ASSERT_EQ(nullptr, Shader::GetDefault());
    for (uint8_t fragmentByte : {uint8_t(0xA6), uint8_t(2)})
    {
        PropertyNamesSet names;
        ShaderState state;
        Program* vertex = SsProgram(1, {1}, names);
        Program* fragment = SsProgram(2, {fragmentByte}, names);
        // Every vertex variant excluded: the vertex stage matches nothing.
        ShaderKeywordSet only;
        only.Enable(1);
        // The set equals the keywords of the only vertex variant, so the program still exists but
        // has nothing left to choose.
        vertex->MarkVariantAsUnsupported(only);
        state.SetProgram(1, vertex, nullptr);
        state.SetProgram(2, fragment, nullptr);
        vertex->Release();
        fragment->Release();
        ShaderPassContext context;
        SubPrograms chosen;
        state.FindSubProgramsToUse(nullptr, SsAnyPass(), chosen, context);
        // An ordinary fragment program (byte 2) is still chosen without a vertex variant, while
        // one serving every stage (0xA6) is dropped with it.
        EXPECT_EQ(nullptr, chosen[1]);
        // No default shader here: a failed pass gets nothing at all.
        EXPECT_EQ(fragmentByte == 0xA6, chosen[2] == nullptr) << int(fragmentByte);
    }
    Shader::HandleShadersWithErrors();
}
} // namespace
} // namespace Lumivex
