#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using VariantInfo = ShaderVariantCollection::VariantInfo;

// A dynamic buffer that hands out one chunk of real memory and counts the chunks drawn, checking
// that the vertices it was given were all zero.
class WarmupCountingVBO : public DynamicVBO
{
public:
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &m_Chunk; }
    int draws = 0;
    bool zeroed = true;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        m_Vertices.assign(bytes, 0xCD);
        return m_Vertices.data();
    }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
        ++draws;
        for (uint8_t byte : m_Vertices)
            zeroed = zeroed && byte == 0;
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicVBOChunk m_Chunk;
    std::vector<uint8_t> m_Vertices;
};

class WarmupDevice : public NullGfxDevice
{
public:
    WarmupDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(WarmupCountingVBO, kMemGfxDevice)(); }
    int Draws() { return static_cast<WarmupCountingVBO&>(GetDynamicVBO()).draws; }
    bool Zeroed() { return static_cast<WarmupCountingVBO&>(GetDynamicVBO()).zeroed; }
};

ShaderKeywordSet KeywordsOf(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* name : names)
        set.Enable(keywords::Create(name));
    return set;
}

// An object's stored form through its own transfer entries.
struct SVCObjectTransfer
{
    Object& object;
    static const char* GetTypeString() { return "Object"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        object.VirtualRedirectTransfer(transfer);
    }
};

class ShaderVariantCollectionTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        m_SavedDevice = GetUncheckedGfxDevice();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().npotRT = 1; // grab passes load
        SetGfxDevice(&m_Device);
        m_StartedContext = g_SharedPassContext == nullptr;
        ShaderPassContextInitialize();
        m_Collection = static_cast<ShaderVariantCollection*>(
            Object::Produce(TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(m_Collection);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_StartedContext)
            ShaderPassContextCleanup();
        SetGfxDevice(m_SavedDevice);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // A pass of a light mode, normal (drawn with a vertex and a fragment program of subPrograms
    // variants each) or a grab pass.
    static Lumivex::SerializedPass WarmupPass(const char* lightMode, bool grab, int subPrograms = 1)
    {
        Lumivex::SerializedPass pass;
        pass.m_Type = grab ? Lumivex::kPassTypeGrab : Lumivex::kPassTypeNormal;
        pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LIGHTMODE")] = shadertag::GetShaderTagID(lightMode);
        if (!grab)
        {
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            pass.m_Programs[1].m_SubPrograms.resize(size_t(subPrograms));
            pass.m_Programs[2].m_SubPrograms.resize(1);
        }
        return pass;
    }
    Shader* NewShader(const char* name, std::vector<std::vector<Lumivex::SerializedPass>> subShaders, int lod = 0)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        m_Objects.push_back(shader);
        Lumivex::SerializedShader& stored = *shader->GetParsedForm();
        stored.m_Name = name;
        for (auto& passes : subShaders)
        {
            Lumivex::SerializedSubShader subShader;
            subShader.m_LOD = lod;
            subShader.m_Passes = passes;
            stored.m_SubShaders.push_back(subShader);
        }
        // Built as on the null renderer: these programs name no GL program type.
        const GfxDeviceRenderer renderer = m_Device.GetRenderer();
        m_Device.SetRenderer(kGfxRendererNull);
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();
        m_Device.SetRenderer(renderer);
        EXPECT_NE(nullptr, shader->GetLumivexShader()) << m_Log.Text();
        return shader;
    }

    WarmupDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    bool m_StartedContext = false;
    ShaderVariantCollection* m_Collection = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(ShaderVariantCollectionTest, VariantsAreAddedOnceRemovedAndTestedByPassTypeAndKeywords)
{
    Shader* shader = NewShader("SVC/Add", {{WarmupPass("Always", false)}});
    const ShaderKeywordSet a = KeywordsOf({"SVC_A"});
    EXPECT_TRUE(m_Collection->AddVariant(shader, 4, a));
    EXPECT_FALSE(m_Collection->AddVariant(shader, 4, a));
    EXPECT_EQ(1, m_Collection->GetVariantCount());
    EXPECT_TRUE(m_Collection->ContainsVariant(shader, 4, a));
    EXPECT_FALSE(m_Collection->ContainsVariant(shader, 5, a));
    // Pass types outside 0-12 and null shaders are refused.
    EXPECT_FALSE(m_Collection->AddVariant(shader, 13, a));
    EXPECT_FALSE(m_Collection->AddVariant(shader, -1, a));
    EXPECT_FALSE(m_Collection->AddVariant(nullptr, 4, a));
    // Names are trimmed of blanks and tabs; blank names add nothing; inner blanks stay.
    const core::string padded[] = {" SVC_A\t", "", " \t "};
    EXPECT_TRUE(m_Collection->ContainsVariant(shader, 4, padded, 3));
    const core::string inner[] = {"SVC B"};
    EXPECT_TRUE(m_Collection->AddVariant(shader, 4, inner, 1));
    EXPECT_TRUE(m_Collection->ContainsVariant(shader, 4, KeywordsOf({"SVC B"})));
    // A name form registers its names even when the call is refused.
    const core::string fresh[] = {"SVC_REGISTERED_BY_A_REFUSED_CALL"};
    EXPECT_FALSE(m_Collection->ContainsVariant(nullptr, 4, fresh, 1));
    EXPECT_TRUE(keywords::Find("SVC_REGISTERED_BY_A_REFUSED_CALL") >= 0);

    EXPECT_TRUE(m_Collection->RemoveVariant(shader, 4, a));
    EXPECT_FALSE(m_Collection->RemoveVariant(shader, 4, a));
    EXPECT_TRUE(m_Collection->RemoveVariant(shader, 4, KeywordsOf({"SVC B"})));
    EXPECT_EQ(0, m_Collection->GetVariantCount());
    EXPECT_EQ(1, m_Collection->GetShaderCount()); // the emptied entry stays
    m_Collection->ClearVariants();
    EXPECT_EQ(0, m_Collection->GetShaderCount());
}

TEST_F(ShaderVariantCollectionTest, CollectionsMadeFromCodeAreRegisteredHiddenAndEmpty)
{
    ShaderVariantCollection* made = CreateShaderVariantCollection();
    ASSERT_NE(nullptr, made);
    m_Objects.push_back(made);
    EXPECT_NE(0, made->GetInstanceID());
    // Under one identifier: one given twice left the first in the table after the object was gone.
    dynamic_array<Object*> listed(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<ShaderVariantCollection>(), listed);
    EXPECT_EQ(1, std::count(listed.begin(), listed.end(), made));
    EXPECT_EQ(61, made->GetHideFlags());
    EXPECT_EQ(0, made->GetShaderCount());
    EXPECT_FALSE(made->IsWarmedUp());
    // Nothing listed: warming up only marks it.
    made->WarmupShaders();
    EXPECT_TRUE(made->IsWarmedUp());
    EXPECT_EQ(0, m_Device.Draws());
}

TEST_F(ShaderVariantCollectionTest, VariantsAreOrderedByPassTypeThenByTheHighestKeywordWordFirst)
{
    ShaderKeywordSet low, high, both;
    low.Enable(1);
    high.Enable(200);
    both.Enable(1);
    both.Enable(200);
    const struct
    {
        VariantInfo a, b;
    } ordered[] = {
        {{high, 1}, {low, 2}}, {{low, 3}, {high, 3}}, {{high, 3}, {both, 3}}, {{ShaderKeywordSet(), 0}, {low, 0}}};
    for (const auto& pair : ordered)
    {
        EXPECT_TRUE(pair.a < pair.b);
        EXPECT_FALSE(pair.b < pair.a);
    }
}

// Variants were read in stored order while lookups bisect: an unsorted file made listed variants
// unfindable and kept duplicates.
TEST_F(ShaderVariantCollectionTest, StoredVariantsAreSortedAndUniqueAfterEveryReader)
{
    Shader* shader = NewShader("SVC/Stored", {{WarmupPass("Always", false)}});
    const ShaderKeywordSet a = KeywordsOf({"SVC_STORED_A"}), b = KeywordsOf({"SVC_STORED_B"});
    ShaderVariantCollection::ShaderInfo written;
    written.variants = {{b, 5}, {a, 2}, {b, 5}, {a, 5}};
    ShaderVariantCollection::ShaderInfo streamed, safe;
    ReadStreamedInto<false>(streamed, WriteStreamed<false>(written));
    SafeReadAs(written, safe);
    const std::vector<VariantInfo> expected = {{a, 2}, {a, 5}, {b, 5}};
    for (const auto* read : {&streamed, &safe})
    {
        ASSERT_EQ(expected.size(), read->variants.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(expected[i] == read->variants[i]) << i;
    }
    // A keyword the file names for the first time is registered by reading it.
    std::vector<uint8_t> fresh;
    AppendWord(fresh, 1);
    // Keywords stay registered for the process: each run of the test names a keyword of its own.
    static int s_Run = 0;
    const std::string name = "SVC_FIRST_SEEN_IN_A_FILE_" + std::to_string(s_Run++);
    AppendWord(fresh, uint32_t(name.size()));
    fresh.insert(fresh.end(), name.begin(), name.end());
    while (fresh.size() % 4 != 0)
        fresh.push_back(0);
    AppendWord(fresh, 3);
    ASSERT_LT(keywords::Find(name.c_str()), 0);
    ShaderVariantCollection::ShaderInfo named;
    ReadStreamedInto<false>(named, fresh);
    const int index = keywords::Find(name.c_str());
    ASSERT_GE(index, 0);
    ASSERT_EQ(1u, named.variants.size());
    EXPECT_TRUE(named.variants[0].keywords.IsEnabled(index));
    EXPECT_EQ(3, named.variants[0].passType);

    // And the whole collection: a loaded one finds what it lists, and starts not warmed up.
    m_Collection->AddVariant(shader, 5, b);
    m_Collection->AddVariant(shader, 2, a);
    ShaderVariantCollection* loaded = static_cast<ShaderVariantCollection*>(
        Object::Produce(TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(loaded);
    SVCObjectTransfer source{*m_Collection}, destination{*loaded};
    ReadStreamedInto<false>(destination, WriteStreamed<false>(source));
    EXPECT_TRUE(loaded->ContainsVariant(shader, 5, b));
    EXPECT_TRUE(loaded->ContainsVariant(shader, 2, a));
    EXPECT_FALSE(loaded->IsWarmedUp());
    // Read again over a warmed-up one: what it now lists has not been drawn.
    loaded->WarmupShaders();
    ASSERT_TRUE(loaded->IsWarmedUp());
    ReadStreamedInto<false>(destination, WriteStreamed<false>(source));
    EXPECT_FALSE(loaded->IsWarmedUp());
}

TEST_F(ShaderVariantCollectionTest, TheGraphicsSettingsWarmUpTheirPreloadedCollectionsAtStartUp)
{
    Shader* shader = NewShader("SVC/Preloaded", {{WarmupPass("ForwardBase", false)}});
    m_Collection->AddVariant(shader, Lumivex::kPassForwardBase, ShaderKeywordSet());
    GraphicsSettings* settings = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, settings);
    m_Objects.push_back(settings);
    // Anything else the list resolves to is passed over.
    settings->GetPreloadedShaders() = {{shader->GetInstanceID()}, {m_Collection->GetInstanceID()}};
    settings->WarmupPreloadedShaders();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(1, m_Device.Draws());
}

// Reads stored bytes into a fresh collection with the streamed and then the safe reader; the
// number of variants kept, or -1 when one reader kept more than the bytes could hold.
int ReadCollectionBothWays(const std::vector<uint8_t>& bytes, const TypeTree& tree)
{
    int kept = 0;
    for (int safe = 0; safe < 2; ++safe)
    {
        ShaderVariantCollection* read = static_cast<ShaderVariantCollection*>(
            Object::Produce(TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
        SVCObjectTransfer destination{*read};
        BlockedBytes blocks(bytes);
        if (safe != 0)
        {
            SafeBinaryRead reader;
            SafeReadInto(destination, blocks, tree, kNoTransferInstructionFlags, reader);
        }
        else
        {
            StreamedBinaryRead<false> reader;
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            destination.Transfer(reader);
        }
        const bool sane = size_t(read->GetShaderCount()) <= bytes.size() &&
                          size_t(read->GetVariantCount()) <= bytes.size();
        kept += read->GetVariantCount();
        DestroySingleObject(read);
        if (!sane)
            return -1;
    }
    return kept;
}

TEST_F(ShaderVariantCollectionTest, LyingAndCutStoredFormsAreReadWithinTheirBytes)
{
    Shader* first = NewShader("SVC/Broken1", {{WarmupPass("Always", false)}});
    Shader* second = NewShader("SVC/Broken2", {{WarmupPass("Always", false)}});
    m_Collection->AddVariant(first, 2, KeywordsOf({"SVC_BROKEN_A"}));
    m_Collection->AddVariant(first, 3, KeywordsOf({"SVC_BROKEN_A", "SVC_BROKEN_B"}));
    m_Collection->AddVariant(second, 4, ShaderKeywordSet());
    SVCObjectTransfer source{*m_Collection};
    const std::vector<uint8_t> good = WriteStreamed<false>(source);
    const TypeTree tree = StoredLayoutOf(source);
    ASSERT_EQ(6, ReadCollectionBothWays(good, tree));
    // Every cut of the form reads without touching a byte past its end (the sanitizer build sees it).
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_GE(ReadCollectionBothWays(std::vector<uint8_t>(good.begin(), good.begin() + length), tree), 0)
            << length;

    // Words of the form with an empty name: 0 the name's length, 1 the shader count, 2-4 the first
    // reference, 5 its variant count, 6 the length of its first keyword text.
    const struct
    {
        const char* what;
        size_t word;
        uint32_t value;
    } lies[] = {{"name", 0, 0x7FFFFFF0u}, {"shaders", 1, 0x7FFFFFFFu}, {"negative shaders", 1, 0x80000000u},
                {"variants", 5, 0x40000000u}, {"negative variants", 5, 0xFFFFFFFFu}, {"keywords", 6, 0x7FFFFFF0u}};
    for (const auto& lie : lies)
    {
        std::vector<uint8_t> bytes = good;
        memcpy(bytes.data() + lie.word * 4, &lie.value, 4);
        const int result = RunUnderAddressSpaceCeiling(64u << 20, [&] { return ReadCollectionBothWays(bytes, tree) < 0; });
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << lie.what;
    }
}

TEST_F(ShaderVariantCollectionTest, WarmingUpDrawsEachListedVariantOnceUntilTheCollectionChanges)
{
    Shader* shader = NewShader("SVC/Warm", {{WarmupPass("Always", true), WarmupPass("Always", false),
                                             WarmupPass("ForwardBase", false), WarmupPass("ForwardBase", false)}});
    m_Collection->AddVariant(shader, Lumivex::kPassForwardBase, ShaderKeywordSet());
    m_Collection->AddVariant(shader, Lumivex::kPassForwardBase, KeywordsOf({"SVC_WARM"}));
    // A grab pass (of the default light mode) matches first: nothing is drawn for it, and the later
    // ordinary pass of that mode is not tried.
    m_Collection->AddVariant(shader, Lumivex::kPassAlways, ShaderKeywordSet());
    // No pass of this type at all.
    m_Collection->AddVariant(shader, Lumivex::kPassMeta, ShaderKeywordSet());
    m_Collection->WarmupShaders();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    ASSERT_EQ(2, m_Device.Draws()) << m_Log.Text();
    EXPECT_TRUE(m_Device.Zeroed());
    EXPECT_FALSE(m_Device.IsInsideFrame());
    m_Collection->WarmupShaders();
    EXPECT_EQ(2, m_Device.Draws());
    m_Collection->AddVariant(shader, Lumivex::kPassForwardBase, KeywordsOf({"SVC_WARM_2"}));
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    m_Collection->WarmupShaders();
    EXPECT_EQ(5, m_Device.Draws());

    // The null renderer draws nothing and still marks the collection.
    m_Device.SetRenderer(kGfxRendererNull);
    m_Collection->AddVariant(shader, Lumivex::kPassForwardBase, KeywordsOf({"SVC_WARM_3"}));
    m_Collection->WarmupShaders();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(5, m_Device.Draws());
}

TEST_F(ShaderVariantCollectionTest, SubShadersAboveTheGlobalLODAreSkippedForTheNextOne)
{
    Shader* shader = NewShader("SVC/LOD", {{WarmupPass("ForwardBase", false)}}, 500);
    m_Collection->AddVariant(shader, Lumivex::kPassForwardBase, ShaderKeywordSet());
    const int saved = Shader::GetGlobalMaximumShaderLOD();
    Shader::SetGlobalMaximumShaderLOD(200);
    m_Collection->WarmupShaders();
    Shader::SetGlobalMaximumShaderLOD(saved);
    EXPECT_EQ(0, m_Device.Draws());
}

TEST_F(ShaderVariantCollectionTest, WarmingUpEveryShaderCountsSharedProgramsOnceAndReportsTheTotal)
{
    NewShader("SVC/All1", {{WarmupPass("ForwardBase", false, 3), WarmupPass("Always", true)}});
    WarmupAllShaders();
    // The vertex program has more variants than the fragment program: its three are drawn.
    EXPECT_EQ(3, m_Device.Draws());
    const std::string text = m_Log.Text();
    const size_t at = text.find("Shader warmup: ");
    ASSERT_NE(std::string::npos, at) << text;
    int shaders = 0, combinations = 0;
    float seconds = -1;
    ASSERT_EQ(3, sscanf(text.c_str() + at, "Shader warmup: %i shaders %i combinations %fs", &shaders, &combinations,
                        &seconds));
    EXPECT_GE(shaders, 1);
    EXPECT_EQ(3, combinations);
    EXPECT_GE(seconds, 0.0f);
}

TEST(CGProgramTest, TheClassNameIsTheLastPathComponentOfTheProgramText)
{
    CGProgram* program =
        static_cast<CGProgram*>(Object::Produce(TypeOf<CGProgram>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, program);
    EXPECT_STREQ("", program->GetScriptClassName());
    const struct
    {
        const char* text;
        const char* name;
    } cases[] = {{"a/b/c", "c"}, {"abc", "abc"}, {"abc/", ""}, {"", ""}};
    for (const auto& c : cases)
    {
        program->SetCGProgram(c.text);
        EXPECT_STREQ(c.name, program->GetScriptClassName()) << c.text;
        EXPECT_EQ(std::string(c.text), std::string(program->GetCGProgram().c_str()));
    }
    // Stored exactly as a text asset.
    TextAsset* text =
        static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    text->SetScript("void main() {}");
    text->SetName("prog");
    program->SetScript("void main() {}");
    program->SetName("prog");
    SVCObjectTransfer asText{*text}, asProgram{*program};
    EXPECT_EQ(WriteStreamed<false>(asText), WriteStreamed<false>(asProgram));
    EXPECT_EQ(TypeOf<TextAsset>(), TypeOf<CGProgram>()->GetBaseClass());
    TypeTree tree;
    GenerateTypeTree(*static_cast<Object*>(program), tree, kNoTransferInstructionFlags);
    EXPECT_STREQ("TextAsset", tree.Root().Type());
    EXPECT_EQ(109, TypeOf<CGProgram>()->GetPersistentTypeID());
    DestroySingleObject(text);
    DestroySingleObject(program);
}
} // namespace
