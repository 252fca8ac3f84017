/*
 * Follows shader variants from the stored record through matching to the compiled GPU program.
 * SubProgram::CreateFromSerializedSubProgram turns a record into a variant, Program picks the
 * variant whose keywords fit a request best, and the variant is compiled through the current
 * graphics device when first matched or on EnsureCompiled. Devices derived from NullGfxDevice
 * stand in for a real backend and note what they are asked to do. The current device and the
 * graphics caps are global, so the fixture installs and restores them, and a test that swaps in
 * its own device must put the fixture's back before that device goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Tests/Support/LogCapture.h"

namespace Lumivex
{
namespace
{
// Builds a set from keyword numbers. A number given twice is enabled once, which the random
// requests of the thread test rely on.
ShaderKeywordSet ProgramKeywords(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int k : keywords)
        set.Enable(k);
    return set;
}

// Counts the programs it makes and destroys; programs whose bytes start with 0xFF fail to build.
class VariantCountingDevice : public NullGfxDevice
{
public:
    VariantCountingDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    GpuProgram* CreateGpuProgram(int type, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& out) override
    {
        // Returns before counting, so created minus destroyed is the number of programs still
        // alive.
        if (!source.empty() && source[0] == 0xFF)
            return nullptr;
        created.fetch_add(1);
        return NullGfxDevice::CreateGpuProgram(type, source, out);
    }
    void DestroyGpuProgram(const GpuProgram* program) override
    {
        // A null program is passed on to the base but not counted, or the balance with created
        // would be off.
        if (program != nullptr)
            destroyed.fetch_add(1);
        NullGfxDevice::DestroyGpuProgram(program);
    }
    // Atomic because variants are compiled on whichever thread matches them first.
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
};

class ShaderProgramTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The programs go first, while the device that built their GPU programs is still the
        // current one. The caps are put back last, as tests may lower the limits.
        for (Program* program : m_Programs)
            program->Release();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_Caps;
    }

    // A program holding one variant per set, in order; failing ones do not compile.
    Program* MakeProgram(const std::vector<ShaderKeywordSet>& sets, const std::set<size_t>& failing = {})
    {
        Program* program = new Program(int(sets.size()), 1);
        for (size_t i = 0; i < sets.size(); ++i)
        {
            dynamic_array<uint8_t> code(kMemTempAlloc);
            // The first byte decides whether the build fails. The index is stored there otherwise,
            // so index 255 would also read as 0xFF; the sets passed in must stay fewer than that.
            code.push_back(failing.count(i) != 0 ? 0xFF : uint8_t(i));
            program->AddSubProgram(TAVLO_NEW(SubProgram, kMemShader)("Test", 0, code, &m_Names, sets[i]));
        }
        // The fixture keeps the pointer and releases it in TearDown, so a test must not release
        // the program itself.
        m_Programs.push_back(program);
        return program;
    }

    VariantCountingDevice m_Device;
    GraphicsCaps m_Caps;
    // The variants are given a pointer to this set, so it has to outlive them; TearDown releases
    // them before the members are destroyed.
    PropertyNamesSet m_Names;
    std::vector<Program*> m_Programs;
};

TEST(ShaderKeywordMatch, HighestScoreWinsEarliestOnTiesAndExcludedSetsNever)
{
    // In the first case {A, B, C} holds both requested keywords but loses to {A}: the unrequested
    // C costs at least as much as the second match gains. {A} and {B} then tie and the earlier one
    // wins. The last case uses numbers 130 and 200 to reach the upper part of the set.
    const int A = 1, B = 2, C = 3, X = 9;
    const struct
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> candidates;
        std::vector<ShaderKeywordSet> excluded;
        // Index into candidates, or -1 when there are none or all of them are excluded.
        int expected;
    } cases[] = {
        {ProgramKeywords({A, B}), {ProgramKeywords({A}), ProgramKeywords({A, B, C}), ProgramKeywords({B})}, {}, 0},
        {ProgramKeywords({}), {ProgramKeywords({X}), ProgramKeywords({})}, {}, 1},
        {ProgramKeywords({A, B}), {ProgramKeywords({A, B}), ProgramKeywords({A})}, {ProgramKeywords({A, B})}, 1},
        {ProgramKeywords({A}), {ProgramKeywords({A}), ProgramKeywords({A})}, {ProgramKeywords({A})}, -1},
        {ProgramKeywords({A}), {}, {}, -1},
        // Every candidate scores below zero: one still wins.
        {ProgramKeywords({}), {ProgramKeywords({X, A}), ProgramKeywords({X})}, {}, 1},
        {ProgramKeywords({200, 130}), {ProgramKeywords({130}), ProgramKeywords({200, 130})}, {}, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The function takes dynamic_array, so the vectors of the table are copied for each call.
        dynamic_array<ShaderKeywordSet> candidates(kMemTempAlloc), excluded(kMemTempAlloc);
        candidates.assign(cases[i].candidates.data(), cases[i].candidates.data() + cases[i].candidates.size());
        excluded.assign(cases[i].excluded.data(), cases[i].excluded.data() + cases[i].excluded.size());
        EXPECT_EQ(cases[i].expected, FindBestMatchingShaderKeywordSet(cases[i].requested, candidates, &excluded)) << i;
    }
}

TEST_F(ShaderProgramTest, ChoicesAreCachedAndFailedVariantsAreExcludedUncached)
{
    const ShaderKeywordSet ab = ProgramKeywords({1, 2}), a = ProgramKeywords({1}), none;
    Program* program = MakeProgram({ab, a, none}, {0});
    ShaderSnippetResult result = kShaderSnippetSuccess;
    ShaderKeywordSet offending;
    // The variant for ab is the exact match and is compiled here for the first time, which fails.
    // It is still returned, with the result and the offending set telling the caller why it can't
    // be used.
    const SubProgram* failed = program->GetMatchingSubProgram(ab, &offending, result);
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(ab, failed->GetKeywords());
    EXPECT_EQ(kShaderSnippetVariantUnsupported, result);
    EXPECT_EQ(ab, offending);

    // The requested set is now excluded, so the failure is not cached and the next best answers.
    const SubProgram* next = program->GetMatchingSubProgram(ab, &offending, result);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(a, next->GetKeywords());
    EXPECT_EQ(kShaderSnippetSuccess, result);
    EXPECT_NE(nullptr, next->GetGpuProgram()) << "compiled on its first match";

    // Cached: excluding the answer's own set afterwards does not change it.
    program->MarkVariantAsUnsupported(a);
    EXPECT_EQ(next, program->GetMatchingSubProgram(ab, nullptr, result));
    // This request was not made before, so it is matched afresh. Both ab and a are excluded by
    // now, which leaves the variant without keywords.
    EXPECT_EQ(none, program->GetMatchingSubProgram(a, nullptr, result)->GetKeywords());

    // Everything excluded: null, and null is what the cache then holds.
    Program* single = MakeProgram({a});
    single->MarkVariantAsUnsupported(a);
    EXPECT_EQ(nullptr, single->GetMatchingSubProgram(a, nullptr, result));
    // Empties the excluded list directly, between the Begin and End calls, without touching the
    // cache. The variant would be eligible again, yet the stored null still answers the same
    // request below.
    single->BeginWriteUnsupportedVariants().clear();
    single->EndWriteUnsupportedVariants();
    EXPECT_EQ(nullptr, single->GetMatchingSubProgram(a, nullptr, result));
    // The empty request has no cached answer, so it finds {1}, although that keyword was not asked
    // for.
    EXPECT_NE(nullptr, single->GetMatchingSubProgram(none, nullptr, result)) << "other sets still match";

    // Dropping variants empties the cache and destroys them.
    dynamic_array<ShaderKeywordSet> drop(kMemTempAlloc);
    drop.push_back(ab);
    EXPECT_TRUE(program->HasMatchingVariants(drop));
    program->RemoveVariants(drop);
    EXPECT_EQ(2, program->GetSubProgramCount());
    EXPECT_FALSE(program->HasMatchingVariants(drop));
}

TEST_F(ShaderProgramTest, ProgramsWithoutVariantsAndTheEveryKeywordSetMatchSafely)
{
    // The set of every keyword (once the cache's empty key, whose storing broke the table) is matched
    // and stored like any other.
    ShaderKeywordSet all;
    for (int k = 0; k < kMaxShaderKeywords; ++k)
        all.Enable(k);
    Program* program = MakeProgram({ProgramKeywords({}), ProgramKeywords({4})});
    ShaderSnippetResult result = kShaderSnippetSuccess;
    // The first round matches and stores the answer; the next two must get the same one back from
    // the cache.
    for (int i = 0; i < 3; ++i)
    {
        const SubProgram* match = program->GetMatchingSubProgram(all, nullptr, result);
        ASSERT_NE(nullptr, match);
        // The request holds every keyword, so nothing in {4} is unrequested and its one match
        // beats the variant without keywords.
        EXPECT_EQ(ProgramKeywords({4}), match->GetKeywords());
    }
    EXPECT_EQ(ProgramKeywords({}), program->GetMatchingSubProgram(ProgramKeywords({}), nullptr, result)->GetKeywords());

    Program* empty = MakeProgram({});
    EXPECT_EQ(nullptr, empty->GetMatchingSubProgram(all, nullptr, result));
    EXPECT_FALSE(empty->IsSupported());
    // There is no variant to pass the number on to; the call must simply do no harm, and matching
    // still gives null.
    empty->SetGpuProgramID(3);
    EXPECT_EQ(nullptr, empty->GetMatchingSubProgram(ProgramKeywords({1}), nullptr, result));
}

TEST_F(ShaderProgramTest, ManyThreadsMatchWhileVariantsAreMarkedAndEachVariantCompilesOnce)
{
    std::vector<ShaderKeywordSet> sets;
    // The first number runs from 0 to 7 and the second from 8 to 15, which gives 64 different
    // pairs. Index 10, for example, becomes {2, 9}.
    for (int i = 0; i < 64; ++i)
        sets.push_back(ProgramKeywords({i % 8, 8 + i / 8}));
    Program* program = MakeProgram(sets);
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 random{uint32_t(t)};
                for (int i = 0; i < 2000; ++i)
                {
                    // Both numbers come from 0 to 15, so a request may equal a variant, take both
                    // keywords from the same half, or hold just one keyword. Exact and nearest
                    // matches are both covered.
                    const ShaderKeywordSet requested = ProgramKeywords({int(random() % 16), int(random() % 16)});
                    ShaderSnippetResult result = kShaderSnippetSuccess;
                    const SubProgram* match = program->GetMatchingSubProgram(requested, nullptr, result);
                    // The nearest variant is a valid answer, so only its membership in the list is
                    // checked, not equality with the request.
                    if (match != nullptr && std::find(sets.begin(), sets.end(), match->GetKeywords()) == sets.end())
                        wrong = true;
                    // A thread must not be handed a variant that another thread is still
                    // compiling.
                    if (match != nullptr && match->GetGpuProgram() == nullptr)
                        wrong = true;
                }
            });
    threads.emplace_back(
        [&]
        {
            // Marks 22 of the 64 variants (0, 3 and so on up to 63) while the others are matching,
            // so the excluded list is written as it is being read.
            for (int i = 0; i < 64; i += 3)
                program->MarkVariantAsUnsupported(sets[size_t(i)]);
        });
    // The counts below are taken only after every thread has ended, so they can no longer change.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
    int compiled = 0;
    for (int i = 0; i < program->GetSubProgramCount(); ++i)
        compiled += program->GetSubProgram(i)->GetGpuProgram() != nullptr ? 1 : 0;
    EXPECT_GT(compiled, 0);
    // Two threads may both build a program for one variant, provided the surplus one is destroyed.
    // One that was lost would make the difference larger than the number of compiled variants.
    EXPECT_EQ(compiled, m_Device.created.load() - m_Device.destroyed.load()) << "one program kept per variant";
    EXPECT_EQ(1u,
              [&]
              {
                  // The list may be read only between Begin and End, so the count is taken into a
                  // local before access is given back.
                  const auto& list = program->BeginReadUnsupportedVariants();
                  const size_t duplicates = std::count(list.begin(), list.end(), sets[0]);
                  program->EndReadUnsupportedVariants();
                  return duplicates;
              }());
}

TEST_F(ShaderProgramTest, RecordsOfOtherTiersOrBeyondDeviceLimitsMakeNoVariant)
{
    // The limit warnings are written once per text until cleared: an earlier run in this process
    // would have used them up.
    ClearRepeatingLogMessageState();
    // Written into the global caps; TearDown puts the saved copy back.
    GetGraphicsCaps().activeTier = 1;
    GetGraphicsCaps().maxTexImageUnits = 2;
    GetGraphicsCaps().maxRandomWriteTargets = 1;
    // With active tier 1, records of tier 1 and of tier 3 are accepted, those of 0 and 2 are not.
    // The limits are inclusive: 2 textures and 1 random write target pass, 3 and 2 do not.
    const struct
    {
        int tier, textures, randomWrites;
        bool made;
    } cases[] = {{3, 0, 0, true}, {1, 0, 0, true},  {2, 0, 0, false}, {0, 0, 0, false},
                 {3, 2, 1, true}, {3, 3, 0, false}, {3, 0, 2, false}};
    for (const auto& c : cases)
    {
        SerializedSubProgram record;
        record.m_ShaderHardwareTier = c.tier;
        // Only the number of entries matters for the limits, so they stay default-constructed.
        record.m_TextureParams.resize(size_t(c.textures));
        record.m_UAVParams.resize(size_t(c.randomWrites));
        SubProgram* made = SubProgram::CreateFromSerializedSubProgram(record, &m_Names, nullptr);
        EXPECT_EQ(c.made, made != nullptr) << c.tier << " " << c.textures << " " << c.randomWrites;
        if (made != nullptr)
        {
            EXPECT_EQ(1u, made->GetChannelSourceMap()) << "no channels: the position only";
        }
        // Also reached with null, for the records that made no variant.
        DeleteSubProgram(made);
    }
    const std::string text = m_Log.Text();
    // The name reads '<unknown shader>' because null is passed as the last argument when the
    // variant is created.
    EXPECT_NE(std::string::npos, text.find("Shader '<unknown shader>' uses 3 texture parameters, more than the 2 "
                                           "supported by the current graphics device."))
        << text;
    EXPECT_NE(std::string::npos, text.find("uses 2 random write textures, more than the 1 supported")) << text;

    SerializedSubProgram bound;
    bound.m_Channels.m_SourceMap = 0x5;
    bound.m_Channels.m_Channels.push_back({2, 14});
    bound.m_Channels.m_Channels.push_back({9, 14}); // not a mesh channel
    bound.m_Channels.m_Channels.push_back({1, 3});  // not a generic attribute
    SubProgram* channels = SubProgram::CreateFromSerializedSubProgram(bound, &m_Names, nullptr);
    ASSERT_NE(nullptr, channels);
    // The stored map is taken as it is. 0x5 has bits 0 and 2 set, which is not what the channels
    // 2, 9 and 1 above would give.
    EXPECT_EQ(0x5u, channels->GetChannelSourceMap());
    // The stored attribute 14 comes out as 2. The other two entries are dropped, so channel 1
    // stays at -1.
    EXPECT_EQ(2, channels->GetAttributeForChannel(2));
    EXPECT_EQ(-1, channels->GetAttributeForChannel(1));
    DeleteSubProgram(channels);
}

// Notes the constant buffers announced to it and the names given to its programs; its programs
// report what a backend's reflection would: one parameter, one property name, one read channel.
class ReflectingDevice : public NullGfxDevice
{
public:
    // Lets one device act as several renderers, as the kind given to a constant buffer depends on
    // it.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void UpdateConstantBuffer(int name, size_t size, const void* data) override
    {
        announced.push_back({name, size});
        // Creating a variant announces only the name and size of a buffer; there are no contents
        // yet.
        EXPECT_EQ(nullptr, data);
    }
    GpuProgram* CreateGpuProgram(int type, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& out) override
    {
        // CreateParams comes first because out.params is used right after it, and the size is
        // updated only once the parameter is in, so that it is included.
        out.CreateParams()->AddVectorParam("spt_Reflected", 7, 0, 0, 4, -1, nullptr);
        out.params->UpdateParamBufferSize();
        out.CreateChannelAssigns()->Bind(3, 5);
        out.propertyNames->push_back(FastPropertyName("spt_FromBackend").index);
        GpuProgram* program = NullGfxDevice::CreateGpuProgram(type, source, out);
        // Set on the finished program: unlike a null return, this models a backend that builds a
        // program and then reports it as unsupported.
        program->m_NotSupported = !source.empty() && source[0] == 0xEE;
        return program;
    }
    void SetGpuProgramName(GpuProgram*, const char* name) override { programNames.push_back(name); }
    std::vector<std::pair<int, size_t>> announced;
    std::vector<std::string> programNames;
};

// Makes a stored buffer with one four-component member. The size is kept exactly as given, so a
// test can pass values that need rounding or are out of range.
Lumivex::ConstantBuffer StoredConstantBuffer(const char* name, int size)
{
    Lumivex::ConstantBuffer cb;
    cb.m_Name = name;
    cb.m_Size = size;
    VectorParameter member;
    member.m_Name = "spt_Member";
    member.m_Dim = 4;
    cb.m_VectorParams.push_back(member);
    return cb;
}

TEST_F(ShaderProgramTest, StoredParametersAndConstantBuffersReachTheVariantByKind)
{
    ReflectingDevice device;
    SetGfxDevice(&device);
    const struct
    {
        GfxDeviceRenderer renderer;
        const char* name;
        int size;
        // The stored size rounded up to a multiple of 16: 20 becomes 32 and 1080 becomes 1088.
        // INT32_MAX can't be rounded up within an int, so the largest multiple below it is
        // expected, and -40 gives 0.
        int rounded;
        // Depends on the name, the renderer and, for some names, the size. The stereo buffers get
        // 2 on D3D11 but 0 on OpenGL Core, and "TavloInstancin", one letter short, is treated as a
        // plain buffer.
        int kind;
        // The size check uses the rounded size: 1080 for TavloStereoGlobals becomes 1088 and gives
        // no warning.
        bool warned;
    } cases[] = {
        {kGfxRendererOpenGLCore, "spt_Plain", 20, 32, 0, false},
        {kGfxRendererOpenGLCore, "TavloStereoGlobals", 1088, 1088, 0, false},
        {kGfxRendererD3D11, "TavloStereoGlobals", 1080, 1088, 2, false},
        {kGfxRendererD3D11, "TavloStereoEyeIndex", 16, 16, 2, false},
        {kGfxRendererOpenGLCore, "TavloStereoEyeIndex", 32, 32, 0, true},
        {kGfxRendererOpenGLCore, "TavloDrawCallInfo", 16, 16, 0, false},
        {kGfxRendererOpenGLCore, "TavloDrawCallInfo", 20, 32, 1, true},
        {kGfxRendererD3D11, "TavloInstancingProps", 64, 64, 1, false},
        {kGfxRendererOpenGLCore, "TavloInstancin", 64, 64, 0, false},
        // Stored sizes are rounded without wrapping and never below zero.
        {kGfxRendererOpenGLCore, "spt_Huge", INT32_MAX, INT32_MAX & ~15, 0, false},
        {kGfxRendererOpenGLCore, "spt_Negative", -40, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        // The log is searched as a whole and the announcements are compared as a whole, so
        // leftovers of the previous case would spoil both checks.
        m_Log.Clear();
        device.announced.clear();
        device.SetRenderer(c.renderer);
        SerializedSubProgram record;
        record.m_ConstantBuffers.push_back(StoredConstantBuffer(c.name, c.size));
        BufferBinding first, last;
        first.m_Name = last.m_Name = c.name;
        first.m_Index = 2;
        last.m_Index = 5;
        record.m_ConstantBufferBindings = {first, last};
        SubProgram* made = SubProgram::CreateFromSerializedSubProgram(record, &m_Names, nullptr);
        ASSERT_NE(nullptr, made) << c.name;
        const auto& cb = made->GetParams().GetConstantBuffers().at(0);
        EXPECT_EQ(FastPropertyName(c.name), cb.m_Name) << c.name;
        EXPECT_EQ(c.rounded, cb.m_Size) << c.name;
        EXPECT_EQ(5, cb.m_BindIndex) << "the last binding of the name wins";
        EXPECT_EQ(c.kind, cb.m_Kind) << c.name << " on " << c.renderer;
        ASSERT_EQ(1u, cb.m_ValueParams.size());
        // Exactly one announcement per buffer, carrying the rounded size and not the stored one.
        const std::vector<std::pair<int, size_t>> announced = {{FastPropertyName(c.name).index, size_t(c.rounded)}};
        EXPECT_EQ(announced, device.announced) << c.name;
        const bool warned =
            m_Log.Text().find("Expected size of " + std::string(c.name) + " constant buffer is") != std::string::npos;
        EXPECT_EQ(c.warned, warned) << c.name << ": " << m_Log.Text();
        DeleteSubProgram(made);
    }
    EXPECT_TRUE(m_Names.Contains(FastPropertyName("spt_Member").index));
    // The local device is about to be destroyed, and TearDown needs the fixture's device for
    // releasing programs.
    SetGfxDevice(&m_Device);
}

TEST_F(ShaderProgramTest, TopLevelParametersOfTheRecordAreSortedAndNamed)
{
    SerializedSubProgram record;
    // Stored before spt_Scale but expected after it: the finished parameters are sorted, not kept
    // in the order of the record.
    VectorParameter color;
    color.m_Name = "spt_Color";
    color.m_Dim = 4;
    color.m_Index = 16;
    VectorParameter scale;
    scale.m_Name = "spt_Scale";
    scale.m_Dim = 1;
    MatrixParameter rotation;
    rotation.m_Name = "spt_Rotation";
    rotation.m_RowCount = 3;
    rotation.m_ArraySize = 2;
    TextureParameter texture;
    texture.m_Name = "spt_MainTex";
    texture.m_Index = 1;
    texture.m_SamplerIndex = 4;
    texture.m_Dim = 2;
    BufferBinding buffer;
    buffer.m_Name = "spt_Points";
    buffer.m_Index = 3;
    record.m_VectorParams = {color, scale};
    record.m_MatrixParams = {rotation};
    record.m_TextureParams = {texture};
    record.m_BufferParams = {buffer};
    SubProgram* made = SubProgram::CreateFromSerializedSubProgram(record, &m_Names, nullptr);
    ASSERT_NE(nullptr, made);
    const GpuProgramParameters& params = made->GetParams();
    ASSERT_EQ(3u, params.GetValueParams().size());
    EXPECT_EQ(FastPropertyName("spt_Scale"), params.GetValueParams()[0].m_Name);
    EXPECT_EQ(FastPropertyName("spt_Color"), params.GetValueParams()[1].m_Name);
    EXPECT_EQ(16, params.GetValueParams()[1].m_Index);
    const auto& matrix = params.GetValueParams()[2];
    EXPECT_EQ(FastPropertyName("spt_Rotation"), matrix.m_Name);
    // Only the three rows were set in the record; four columns are expected all the same.
    EXPECT_EQ(3, matrix.m_RowCount);
    EXPECT_EQ(4, matrix.m_ColCount);
    EXPECT_TRUE(matrix.IsMatrix());
    // spt_Scale, with one component, is the one counted as a float; the four-component spt_Color
    // is not.
    EXPECT_EQ(1u, params.GetFloatCount());
    EXPECT_EQ(1u, params.GetMatrixCount());
    ASSERT_NE(nullptr, params.FindTextureParam(FastPropertyName("spt_MainTex"), 2));
    EXPECT_EQ(4, params.FindTextureParam(FastPropertyName("spt_MainTex"), 2)->m_SamplerIndex);
    ASSERT_EQ(1u, params.GetBufferParams().size());
    // A stored buffer binding brings no counters, so both entries stay at -1.
    EXPECT_EQ(-1, params.GetBufferParams()[0].m_Counter[0]);
    EXPECT_EQ(-1, params.GetBufferParams()[0].m_Counter[1]);
    // The parameters are sized: the buffer part is ready before the first draw.
    EXPECT_EQ(4u + 8 + 20 + 132 + 12 + 20 + 8, params.GetValuesSize());
    for (const char* name : {"spt_Color", "spt_Scale", "spt_Rotation", "spt_MainTex", "spt_Points"})
        EXPECT_TRUE(m_Names.Contains(FastPropertyName(name).index)) << name;
    DeleteSubProgram(made);
}

TEST_F(ShaderProgramTest, ACompiledVariantTakesWhatTheBackendFoundAndNamesOnlySupportedPrograms)
{
    ReflectingDevice device;
    device.SetRenderer(kGfxRendererOpenGLCore);
    SetGfxDevice(&device);
    SerializedSubProgram record;
    // The two stored channels end up as slots 2 and 0 of the GPU program: attribute 14 gives 2 and
    // attribute 12 gives 0.
    record.m_Channels.m_Channels.push_back({2, 14});
    record.m_Channels.m_Channels.push_back({0, 12});
    record.m_ProgramCode.push_back(1);
    SubProgram* made = SubProgram::CreateFromSerializedSubProgram(record, &m_Names, nullptr);
    ASSERT_NE(nullptr, made);
    // Creating the variant does not build its GPU program. The device's CreateGpuProgram runs
    // here, so what it reports can be seen only from this point on.
    made->EnsureCompiled();
    ASSERT_NE(nullptr, made->GetGpuProgram());
    EXPECT_EQ(std::vector<std::string>{""}, device.programNames) << "the owner's name (none here)";
    const GpuProgram& program = *made->GetGpuProgram();
    // The slots come from the record's channels, not from the channel 3 that the device binds;
    // channels without a stored binding hold -1.
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_EQ(channel == 0 ? 0 : channel == 2 ? 2 : -1, program.m_ChannelSlots[channel]) << channel;
    // The record has no parameters of its own, so the single one must be the device's
    // spt_Reflected with index 7.
    ASSERT_EQ(1u, made->GetParams().GetValueParams().size());
    EXPECT_EQ(7, made->GetParams().GetValueParams()[0].m_Index);
    // Compiling replaces the source map with the channels the backend reads: Bind(3, 5) leaves
    // just bit 3, which is 8.
    EXPECT_EQ(1u << 3, made->GetChannelSourceMap());
    EXPECT_TRUE(m_Names.Contains(FastPropertyName("spt_FromBackend").index));
    DeleteSubProgram(made);

    device.programNames.clear();
    // The same record is used again with only its first code byte changed, so the different
    // outcome is due to the device's answer alone.
    record.m_ProgramCode[0] = 0xEE; // the backend builds it but reports it unsupported
    SubProgram* refused = SubProgram::CreateFromSerializedSubProgram(record, &m_Names, nullptr);
    ASSERT_NE(nullptr, refused);
    refused->EnsureCompiled();
    ASSERT_NE(nullptr, refused->GetGpuProgram());
    EXPECT_FALSE(refused->GetGpuProgram()->IsSupported());
    // The list was cleared above, so it stays empty only if an unsupported program is never given
    // a name.
    EXPECT_TRUE(device.programNames.empty());
    DeleteSubProgram(refused);
    SetGfxDevice(&m_Device);
}
} // namespace
} // namespace Lumivex
