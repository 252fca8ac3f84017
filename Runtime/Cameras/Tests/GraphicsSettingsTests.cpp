/*
 * Checks how the graphics settings object holds its per-effect shaders, reference lists, sprites
 * material and hardware tiers, and how it stores, resets, remaps and warms them up. The fixture
 * makes objects through the engine's factory, remembers their instance IDs and destroys the
 * survivors in reverse order. It also saves and restores the global warm-up function and active
 * tier, because tests change both. Two numberings run through the tests: effects are addressed by
 * type, but stored and remapped in an order where types 2 and 3 change places. Helpers at the top
 * record warm-up calls and remapped references, pick modes out of raw bytes and match the
 * pass-count error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Lives at file scope because the warm-up hook is a plain function that gets nothing but the
// collection, so it has no other place to report to. SetUp empties it, which keeps one test's
// calls out of the next.
std::vector<int> s_WarmedUp;
void RecordWarmup(Object& collection)
{
    s_WarmedUp.push_back(collection.GetInstanceID());
}

// Records every reference the remapper visits and moves each by -1000.
class RecordingFunctor : public ReferenceFunctor
{
public:
    // The returned ID is what the remapper writes back into the object, so a test can check both
    // the visiting order, through seen, and the write-back: -6 becomes -1006.
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID - 1000;
    }
    std::vector<int> seen;
};

// The modes of the eight effects as the stored form holds them, in its order.
std::vector<int> StoredModes(const std::vector<uint8_t>& bytes)
{
    std::vector<int> modes;
    for (size_t i = 0; i < 8; ++i)
    {
        int32_t mode = 0;
        // Each effect takes 16 bytes: a 4-byte mode, then a reference of 4 and 8 bytes. The eighth
        // mode therefore sits at byte 112, and the buffer must hold at least 116 bytes. Copying
        // with memcpy reads the integer without relying on the alignment of the byte buffer.
        memcpy(&mode, bytes.data() + i * 16, sizeof(mode));
        modes.push_back(mode);
    }
    return modes;
}

// One error whose message is the pass-count refusal for n passes.
::testing::AssertionResult LoggedTooFewPasses(const LogCapture& log, int n)
{
    const std::string message =
        "This custom render path shader needs to have at least " + std::to_string(n) + " passes.\n";
    const std::vector<LogCapture::Line> lines = log.Lines();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: text after the message is accepted, text before it is not. The line count is checked
    // first, so lines[0] is not touched when nothing was logged.
    if (lines.size() != 1 || lines[0].type != kLogTypeError || lines[0].text.rfind(message, 0) != 0)
        return ::testing::AssertionFailure() << "logged: " << log.Text();
    return ::testing::AssertionSuccess();
}
} // namespace

// Gives each test a new settings object and puts the process-wide state back afterwards. Objects
// made through New, or handed to Track, are destroyed at the end.
class GraphicsSettingsTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        s_WarmedUp.clear();
        m_SavedWarmup = GraphicsSettings::GetCollectionWarmupFunction();
        // Starts each test without a hook, so that a function installed elsewhere cannot run
        // during warm-up. The old one was saved on the line before.
        GraphicsSettings::SetCollectionWarmupFunction(nullptr);
        m_SavedTier = GetGraphicsCaps().activeTier;
        m_Settings = NewSettings();
    }
    void TearDown() override
    {
        GraphicsSettings::SetCollectionWarmupFunction(m_SavedWarmup);
        GetGraphicsCaps().activeTier = m_SavedTier;
        // Walks from newest to oldest, so objects made later go before those they may refer to.
        // Tests may already have destroyed some of them; looking up the ID gives null in that case
        // and avoids a second destruction, which a stored raw pointer could not detect.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object::IDToPointer(*it) != nullptr)
                DestroySingleObject(Object::IDToPointer(*it));
        CameraFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        // The cast is unchecked, which holds because the type handed to Produce comes from the
        // same T.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    GraphicsSettings* NewSettings() { return New<GraphicsSettings>(); }
    // A built shader whose sub-shaders have the given pass counts.
    Shader* NewShader(const std::vector<int>& passCounts)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Effect";
        for (int passes : passCounts)
        {
            // One entry in passCounts becomes one sub-shader, in the same order: {3, 1} gives a
            // first sub-shader with three passes and a second with one.
            Lumivex::SerializedSubShader subShader;
            subShader.m_Passes.resize(size_t(passes));
            // A pass runs only with a vertex and a fragment program.
            for (Lumivex::SerializedPass& pass : subShader.m_Passes)
            {
                // Bits 1 and 2 of the mask correspond to the entries 1 and 2 of m_Programs filled
                // below. Mask and program lists have to agree, so change them together.
                pass.m_ProgramMask = (1u << 1) | (1u << 2);
                pass.m_Programs[1].m_SubPrograms.resize(1);
                pass.m_Programs[2].m_SubPrograms.resize(1);
            }
            shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        }
        // Runs after the parsed form is complete, since the shader is built from that form;
        // sub-shaders added later would not be part of this build.
        shader->CreateAndPostLoad();
        return shader;
    }
    // Takes over cleanup of an object that the tested code created. Null is ignored, so a caller
    // can pass the result of a creation that was meant to fail.
    void Track(Object* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }

    int m_SavedTier = 0;
    GraphicsSettings::CollectionWarmupFunction m_SavedWarmup = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    // Instance IDs rather than pointers, in order of creation, so TearDown can tell which objects
    // still exist.
    std::vector<int> m_Objects;
};

TEST_F(GraphicsSettingsTest, AFreshObjectHasEveryEffectOnAndPlainTiers)
{
    for (int type = 0; type < 8; ++type)
    {
        EXPECT_EQ(1, m_Settings->GetBuiltinShaderSettings(type).m_Mode) << type;
        EXPECT_TRUE(m_Settings->GetBuiltinShaderSettings(type).m_Shader.IsNull()) << type;
    }
    for (int tier = 0; tier < 3; ++tier)
    {
        EXPECT_EQ(0, m_Settings->GetTierSettings(tier).renderingPath) << tier;
        EXPECT_FALSE(m_Settings->GetTierSettings(tier).useCascadedShadowMaps) << tier;
    }
    EXPECT_TRUE(m_Settings->GetAlwaysIncludedShaders().empty());
    EXPECT_TRUE(m_Settings->GetPreloadedShaders().empty());
    EXPECT_TRUE(m_Settings->GetBuiltinMaterial(0).IsNull());
}

TEST_F(GraphicsSettingsTest, EffectTypesFollowTheirOwnNumberingAndUnknownOnesGiveDeferredShading)
{
    const GraphicsSettings& constSettings = *m_Settings;
    for (int type = 0; type < 8; ++type)
    {
        // A distinct mode per type, 10 to 17, makes each effect recognisable in the stored bytes.
        // The address comparison below shows that the const and non-const getters reach the same
        // element rather than a copy.
        m_Settings->GetBuiltinShaderSettings(type).m_Mode = 10 + type;
        EXPECT_EQ(&m_Settings->GetBuiltinShaderSettings(type), &constSettings.GetBuiltinShaderSettings(type)) << type;
    }
    // Stored order: deferred, reflections, screen-space shadows, legacy deferred, depth-normals,
    // motion vectors, halo, flare.
    EXPECT_EQ((std::vector<int>{10, 11, 13, 12, 14, 15, 16, 17}), StoredModes(TransferTest::Write(*m_Settings)));
    // The fallback is checked by address through the const getter: 8 is just past the last type,
    // 42 far beyond it and -1 below the range.
    for (int unknown : {8, 42, -1})
        EXPECT_EQ(&m_Settings->GetBuiltinShaderSettings(0), &constSettings.GetBuiltinShaderSettings(unknown))
            << unknown;
}

TEST_F(GraphicsSettingsTest, OnlyTheSpritesMaterialTypeHasAMaterial)
{
    Material* material = New<Material>();
    m_Settings->SetSpritesDefaultMaterial(PPtr<Material>(material));
    EXPECT_EQ(material, m_Settings->GetBuiltinMaterial(GraphicsSettings::kSpritesDefaultMaterial).GetPtr());
    for (int other : {1, 2, -1})
        EXPECT_TRUE(m_Settings->GetBuiltinMaterial(other).IsNull()) << other;
}

TEST_F(GraphicsSettingsTest, SmartResetTurnsEveryEffectOnAndClearsTheTiersButKeepsTheReferences)
{
    Shader* shader = NewShader({1});
    Material* material = New<Material>();
    // Everything is moved off its default first, so the checks after the reset can tell a restored
    // value from one that was never changed.
    for (int type = 0; type < 8; ++type)
    {
        m_Settings->GetBuiltinShaderSettings(type).m_Mode = 0;
        m_Settings->GetBuiltinShaderSettings(type).m_Shader = PPtr<Shader>(shader);
    }
    for (int tier = 0; tier < 3; ++tier)
        m_Settings->GetTierSettings(tier) = TierGraphicsSettings{1 + tier, true};
    m_Settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(shader));
    m_Settings->GetPreloadedShaders().push_back({material->GetInstanceID()});
    m_Settings->SetSpritesDefaultMaterial(PPtr<Material>(material));

    m_Settings->SmartReset();
    for (int type = 0; type < 8; ++type)
    {
        EXPECT_EQ(1, m_Settings->GetBuiltinShaderSettings(type).m_Mode) << type;
        EXPECT_EQ(shader, m_Settings->GetBuiltinShaderSettings(type).m_Shader.GetPtr()) << type;
    }
    for (int tier = 0; tier < 3; ++tier)
    {
        EXPECT_EQ(0, m_Settings->GetTierSettings(tier).renderingPath) << tier;
        EXPECT_FALSE(m_Settings->GetTierSettings(tier).useCascadedShadowMaps) << tier;
    }
    EXPECT_EQ(1u, m_Settings->GetAlwaysIncludedShaders().size());
    EXPECT_EQ(1u, m_Settings->GetPreloadedShaders().size());
    EXPECT_EQ(material, m_Settings->GetBuiltinMaterial(0).GetPtr());
}

TEST_F(GraphicsSettingsTest, EffectMaterialsAreMadeOnceAndFollowTheShader)
{
    Shader* onePass = NewShader({1});
    Shader* twoPasses = NewShader({2});
    BuiltinShaderSettings& effect = m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading);

    // No shader: nothing happens, whatever the pointer holds.
    Material* material = nullptr;
    // The caller owns the material pointer and passes its address. The call fills it when a
    // material is made, and the steps below depend on what earlier ones left in it.
    effect.CreateMaterialIfNeeded(&material, 1);
    EXPECT_EQ(nullptr, material);

    // Too few passes: logged with the count asked for, on every call, and nothing is made.
    effect.m_Shader = PPtr<Shader>(onePass);
    for (int call = 0; call < 2; ++call)
    {
        // A new capture for each round means exactly one error is required per call; an error
        // reported just the first time would fail the second round.
        LogCapture log;
        effect.CreateMaterialIfNeeded(&material, 2);
        EXPECT_TRUE(LoggedTooFewPasses(log, 2)) << call;
        EXPECT_EQ(nullptr, material);
    }

    // Enough passes: made once with the hidden flags, then kept.
    {
        LogCapture log;
        effect.CreateMaterialIfNeeded(&material, 1);
        ASSERT_NE(nullptr, material);
        // Registered straight after the null check, so the material is destroyed even when a later
        // expectation fails.
        Track(material);
        EXPECT_EQ(onePass, material->GetShader());
        EXPECT_EQ(61, material->GetHideFlags());
        Material* first = material;
        effect.CreateMaterialIfNeeded(&material, 1);
        EXPECT_EQ(first, material);
        EXPECT_EQ("", log.Text());
    }

    // A new shader re-points the same material; the mode is not looked at.
    effect.m_Shader = PPtr<Shader>(twoPasses);
    // Set to 0 to show that a mode other than the default does not stop the material from being
    // pointed at the new shader.
    effect.m_Mode = 0;
    Material* before = material;
    effect.CreateMaterialIfNeeded(&material, 2);
    EXPECT_EQ(before, material);
    EXPECT_EQ(twoPasses, material->GetShader());

    // A shader whose reference no longer resolves counts as none: the material stays as it is.
    const int removed = twoPasses->GetInstanceID();
    DestroySingleObject(twoPasses);
    effect.m_Shader = PPtr<Shader>(removed);
    effect.CreateMaterialIfNeeded(&material, 1);
    EXPECT_EQ(before, material);
}

TEST_F(GraphicsSettingsTest, ThePassCountIsTheActiveSubShaders)
{
    // The first sub-shader with passes is the active one: three passes there, one in the other.
    Shader* shader = NewShader({3, 1});
    ASSERT_NE(nullptr, shader->GetLumivexShader());
    ASSERT_EQ(0, shader->GetLumivexShader()->GetActiveSubShaderIndex());
    BuiltinShaderSettings& effect = m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
    effect.m_Shader = PPtr<Shader>(shader);
    const struct
    {
        int passes;
        bool made;
    } cases[] = {{1, true}, {3, true}, {4, false}};
    // The numbers separate the active sub-shader's count from other ways of counting. Asking for 3
    // would fail if the second sub-shader, with one pass, were used; asking for 4 would succeed if
    // the passes were added up, 3 + 1. The material starts as null each round, so a result cannot
    // carry over.
    for (const auto& c : cases)
    {
        LogCapture log;
        Material* material = nullptr;
        effect.CreateMaterialIfNeeded(&material, c.passes);
        Track(material);
        EXPECT_EQ(c.made, material != nullptr) << c.passes;
        if (c.made)
            EXPECT_EQ("", log.Text()) << c.passes;
        else
            EXPECT_TRUE(LoggedTooFewPasses(log, c.passes));
    }
}

TEST_F(GraphicsSettingsTest, StoredFormInEveryPassAndTheTierTheDeviceRunsOn)
{
    Shader* shader = NewShader({1});
    Material* material = New<Material>();
    Material* collection = New<Material>(); // stands in for a variant collection
    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals).m_Shader = PPtr<Shader>(shader);
    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Mode = 0;
    m_Settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(shader));
    m_Settings->GetPreloadedShaders().push_back({collection->GetInstanceID()});
    m_Settings->SetSpritesDefaultMaterial(PPtr<Material>(material));
    m_Settings->GetTierSettings(0) = TierGraphicsSettings{1, false};
    m_Settings->GetTierSettings(1) = TierGraphicsSettings{3, true};
    m_Settings->GetTierSettings(2) = TierGraphicsSettings{2, false};

    // The byte layout, by hand: eight (mode, reference) pairs, two arrays, the material, three tiers.
    std::vector<uint8_t> expected;
    // Here i is the position in the stored form, not the effect type. Screen-space shadows, type
    // 3, are stored at position 2 and so have the mode 0 there; depth-normals has position 4 in
    // both numberings.
    for (int i = 0; i < 8; ++i)
    {
        TransferTest::AppendInt32(expected, i == 2 ? 0 : 1);
        TransferTest::AppendInt32(expected, i == 4 ? shader->GetInstanceID() : 0);
        TransferTest::AppendInt64(expected, 0);
    }
    // Both arrays hold a single entry, and both are written the same way: a count of 1 followed by
    // a 12-byte reference. The preloaded entry keeps a bare instance ID in memory but is stored
    // like the other references.
    for (int id : {shader->GetInstanceID(), collection->GetInstanceID()})
    {
        TransferTest::AppendInt32(expected, 1);
        TransferTest::AppendInt32(expected, id);
        TransferTest::AppendInt64(expected, 0);
    }
    TransferTest::AppendInt32(expected, material->GetInstanceID());
    TransferTest::AppendInt64(expected, 0);
    for (const auto& tier : {std::pair<int, uint8_t>{1, 0}, {3, 1}, {2, 0}})
    {
        TransferTest::AppendInt32(expected, tier.first);
        // The flag takes one byte and three zero bytes fill it up to four, so a tier occupies 8
        // bytes.
        expected.insert(expected.end(), {tier.second, 0, 0, 0});
    }
    const std::vector<uint8_t> bytes = TransferTest::Write(*m_Settings);
    EXPECT_EQ(expected, bytes);

    GraphicsSettings* read = NewSettings();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(*read, bytes, kNoTransferInstructionFlags, &consumed));
    // Reading must use up the whole buffer. Together with writing the copy again and comparing,
    // this catches a field that is skipped on reading as well as one that is read wrongly.
    EXPECT_EQ(bytes.size(), consumed);
    EXPECT_EQ(bytes, TransferTest::Write(*read));
    EXPECT_EQ(shader, read->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals).m_Shader.GetPtr());
    EXPECT_EQ(0, read->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Mode);

    // The device's active tier picks the element; a file with cascades on tier 2 only.
    const struct
    {
        int activeTier;
        int path;
        bool cascades;
    } tiers[] = {{0, 1, false}, {1, 3, true}, {2, 2, false}};
    for (const auto& t : tiers)
    {
        GetGraphicsCaps().activeTier = t.activeTier;
        EXPECT_EQ(t.path, read->GetCurrentTierSettings().renderingPath) << t.activeTier;
        EXPECT_EQ(t.cascades, read->GetCurrentTierSettings().useCascadedShadowMaps) << t.activeTier;
    }

    // Swapped byte order: every scalar turned.
    const std::vector<uint8_t> swapped = TransferTest::Write<true>(*m_Settings, kTransferSwapEndian);
    ASSERT_EQ(bytes.size(), swapped.size());
    // The first scalar is the mode 1 of the first effect. In the plain form its bytes are 1, 0, 0,
    // 0, so the swapped form has to begin with 0, 0, 0, 1.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1}), std::vector<uint8_t>(swapped.begin(), swapped.begin() + 4));
    GraphicsSettings* swappedRead = NewSettings();
    ASSERT_TRUE(TransferTest::Read<true>(*swappedRead, swapped, kTransferSwapEndian));
    EXPECT_EQ(bytes, TransferTest::Write(*swappedRead));

    // The type tree names the version and the keys; the safe reader reads through it.
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(9, tree.Root().GetNode()->m_Version);
    const std::string layout = TransferTest::DescribeTree(tree);
    size_t at = 0;
    // The search resumes where the last key was found, so the keys must appear in this order and
    // not merely be present. The spaces around each key keep m_Deferred from matching inside
    // m_DeferredReflections.
    for (const char* key : {"m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows", "m_LegacyDeferred",
                            "m_DepthNormals", "m_MotionVectors", "m_LightHalo", "m_LensFlare",
                            "m_AlwaysIncludedShaders", "PPtr<ShaderVariantCollection> data", "m_SpritesDefaultMaterial",
                            "m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"})
    {
        const size_t found = layout.find(std::string(" ") + key + " ", at);
        ASSERT_NE(std::string::npos, found) << key << "\n" << layout;
        at = found;
    }
    GraphicsSettings* safe = NewSettings();
    ASSERT_TRUE(TransferTest::SafeReadObject(*safe, tree, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*safe));

    // Truncated data reads as a failure.
    GraphicsSettings* truncated = NewSettings();
    // Cutting 8 bytes removes exactly the last tier, so everything before it is complete and the
    // reader has to notice the end of the data at the final element.
    EXPECT_FALSE(TransferTest::Read<false>(*truncated, std::vector<uint8_t>(bytes.begin(), bytes.end() - 8)));
}

TEST_F(GraphicsSettingsTest, TheRemapperVisitsTheEffectShadersInStoredOrderThenTheArraysThenTheMaterial)
{
    // The IDs are made up, with no objects created for them here; the remapper works on the
    // numbers. They are distinct, so the recorded sequence identifies each reference: type 2 has
    // -6 and type 3 has -8, which is why -8 is expected first.
    const int effectIDs[8] = {-2, -4, -6, -8, -10, -12, -14, -16}; // by effect type
    for (int type = 0; type < 8; ++type)
        m_Settings->GetBuiltinShaderSettings(type).m_Shader = PPtr<Shader>(effectIDs[type]);
    m_Settings->GetAlwaysIncludedShaders() = {PPtr<Shader>(-20), PPtr<Shader>(-22)};
    m_Settings->GetPreloadedShaders() = {{-30}};
    m_Settings->SetSpritesDefaultMaterial(PPtr<Material>(-40));
    RecordingFunctor functor;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    static_cast<Object*>(m_Settings)->VirtualRedirectTransfer(remap);
    // Types 3 (screen-space shadows) before 2 (legacy deferred), 4 (depth-normals) before 5.
    EXPECT_EQ((std::vector<int>{-2, -4, -8, -6, -10, -12, -14, -16, -20, -22, -30, -40}), functor.seen);
    // Legacy deferred held -6, so -1006 shows that the functor's answer was stored in the field it
    // came from, even though that field is visited out of type order.
    EXPECT_EQ(-1006,
              m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Shader.GetInstanceID());
    EXPECT_EQ(-1030, m_Settings->GetPreloadedShaders()[0].instanceID);
    EXPECT_EQ(-1040, m_Settings->GetBuiltinMaterial(0).GetInstanceID());
}

TEST_F(GraphicsSettingsTest, WarmupVisitsTheLiveCollectionsInOrderAndSkipsTheRest)
{
    Material* a = New<Material>();
    Material* gone = New<Material>();
    Material* b = New<Material>();
    const int goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    // The list mixes the cases: b and a are alive, 0 refers to nothing and goneID belongs to a
    // destroyed object. Since a was created before b but is listed after it, the expected result
    // b, a proves list order rather than creation order. Materials can stand in for collections
    // because RecordWarmup reads nothing but the instance ID.
    m_Settings->GetPreloadedShaders() = {{b->GetInstanceID()}, {0}, {goneID}, {a->GetInstanceID()}};
    // Without a warm-up function nothing is called and nothing fails.
    m_Settings->WarmupPreloadedShaders();
    EXPECT_TRUE(s_WarmedUp.empty());
    GraphicsSettings::SetCollectionWarmupFunction(&RecordWarmup);
    m_Settings->WarmupPreloadedShaders();
    EXPECT_EQ((std::vector<int>{b->GetInstanceID(), a->GetInstanceID()}), s_WarmedUp);
    // Emptied while the hook is still installed, so the last check shows that an empty list causes
    // no calls.
    s_WarmedUp.clear();
    m_Settings->GetPreloadedShaders().clear();
    m_Settings->WarmupPreloadedShaders();
    EXPECT_TRUE(s_WarmedUp.empty());
}

TEST_F(GraphicsSettingsTest, TheManagerIsTheOneInSlotSix)
{
    // The manager slot is shared beyond this test, so its content is kept and put back on the last
    // line. The checks in between use EXPECT, which carries on after a failure; an ASSERT would
    // leave the test early, and the slot would still point to m_Settings after TearDown destroys
    // it.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, nullptr);
    EXPECT_EQ(nullptr, GetGraphicsSettingsPtr());
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Settings);
    EXPECT_EQ(m_Settings, GetGraphicsSettingsPtr());
    EXPECT_EQ(m_Settings, &GetGraphicsSettings());
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, saved);
}
