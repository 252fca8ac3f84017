#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Tests/Support/LogCapture.h"

using namespace Lumivex;

namespace
{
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
        if (!source.empty() && source[0] == 0xFF)
            return nullptr;
        created.fetch_add(1);
        return NullGfxDevice::CreateGpuProgram(type, source, out);
    }
    void DestroyGpuProgram(const GpuProgram* program) override
    {
        if (program != nullptr)
            destroyed.fetch_add(1);
        NullGfxDevice::DestroyGpuProgram(program);
    }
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
            code.push_back(failing.count(i) != 0 ? 0xFF : uint8_t(i));
            program->AddSubProgram(TAVLO_NEW(SubProgram, kMemShader)("Test", 0, code, &m_Names, sets[i]));
        }
        m_Programs.push_back(program);
        return program;
    }

    VariantCountingDevice m_Device;
    GraphicsCaps m_Caps;
    PropertyNamesSet m_Names;
    std::vector<Program*> m_Programs;
};

TEST(ShaderKeywordMatch, HighestScoreWinsEarliestOnTiesAndExcludedSetsNever)
{
    const int A = 1, B = 2, C = 3, X = 9;
    const struct
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> candidates;
        std::vector<ShaderKeywordSet> excluded;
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
    EXPECT_EQ(none, program->GetMatchingSubProgram(a, nullptr, result)->GetKeywords());

    // Everything excluded: null, and null is what the cache then holds.
    Program* single = MakeProgram({a});
    single->MarkVariantAsUnsupported(a);
    EXPECT_EQ(nullptr, single->GetMatchingSubProgram(a, nullptr, result));
    single->BeginWriteUnsupportedVariants().clear();
    single->EndWriteUnsupportedVariants();
    EXPECT_EQ(nullptr, single->GetMatchingSubProgram(a, nullptr, result));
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
    // The set of every keyword is the cache's empty key; storing it broke the table.
    ShaderKeywordSet all;
    for (int k = 0; k < kMaxShaderKeywords; ++k)
        all.Enable(k);
    Program* program = MakeProgram({ProgramKeywords({}), ProgramKeywords({4})});
    ShaderSnippetResult result = kShaderSnippetSuccess;
    for (int i = 0; i < 3; ++i)
    {
        const SubProgram* match = program->GetMatchingSubProgram(all, nullptr, result);
        ASSERT_NE(nullptr, match);
        EXPECT_EQ(ProgramKeywords({4}), match->GetKeywords());
    }
    EXPECT_EQ(ProgramKeywords({}), program->GetMatchingSubProgram(ProgramKeywords({}), nullptr, result)->GetKeywords());

    Program* empty = MakeProgram({});
    EXPECT_EQ(nullptr, empty->GetMatchingSubProgram(all, nullptr, result));
    EXPECT_FALSE(empty->IsSupported());
    empty->SetGpuProgramID(3);
    EXPECT_EQ(nullptr, empty->GetMatchingSubProgram(ProgramKeywords({1}), nullptr, result));
}

TEST_F(ShaderProgramTest, ManyThreadsMatchWhileVariantsAreMarkedAndEachVariantCompilesOnce)
{
    std::vector<ShaderKeywordSet> sets;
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
                    const ShaderKeywordSet requested = ProgramKeywords({int(random() % 16), int(random() % 16)});
                    ShaderSnippetResult result = kShaderSnippetSuccess;
                    const SubProgram* match = program->GetMatchingSubProgram(requested, nullptr, result);
                    if (match != nullptr && std::find(sets.begin(), sets.end(), match->GetKeywords()) == sets.end())
                        wrong = true;
                    if (match != nullptr && match->GetGpuProgram() == nullptr)
                        wrong = true;
                }
            });
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < 64; i += 3)
                program->MarkVariantAsUnsupported(sets[size_t(i)]);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
    int compiled = 0;
    for (int i = 0; i < program->GetSubProgramCount(); ++i)
        compiled += program->GetSubProgram(i)->GetGpuProgram() != nullptr ? 1 : 0;
    EXPECT_GT(compiled, 0);
    EXPECT_EQ(compiled, m_Device.created.load() - m_Device.destroyed.load()) << "one program kept per variant";
    EXPECT_EQ(1u,
              [&]
              {
                  const auto& list = program->BeginReadUnsupportedVariants();
                  const size_t duplicates = std::count(list.begin(), list.end(), sets[0]);
                  program->EndReadUnsupportedVariants();
                  return duplicates;
              }());
}

TEST_F(ShaderProgramTest, RecordsOfOtherTiersOrBeyondDeviceLimitsMakeNoVariant)
{
    GetGraphicsCaps().activeTier = 1;
    GetGraphicsCaps().maxTexImageUnits = 2;
    GetGraphicsCaps().maxRandomWriteTargets = 1;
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
        record.m_TextureParams.resize(size_t(c.textures));
        record.m_UAVParams.resize(size_t(c.randomWrites));
        SubProgram* made = SubProgram::CreateFromSerializedSubProgram(record, &m_Names, nullptr);
        EXPECT_EQ(c.made, made != nullptr) << c.tier << " " << c.textures << " " << c.randomWrites;
        if (made != nullptr)
        {
            EXPECT_EQ(1u, made->GetChannelSourceMap()) << "no channels: the position only";
        }
        DeleteSubProgram(made);
    }
    const std::string text = m_Log.Text();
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
    EXPECT_EQ(0x5u, channels->GetChannelSourceMap());
    EXPECT_EQ(2, channels->GetAttributeForChannel(2));
    EXPECT_EQ(-1, channels->GetAttributeForChannel(1));
    DeleteSubProgram(channels);
}
} // namespace
