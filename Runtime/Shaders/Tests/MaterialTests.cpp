/*
 * Exercises Material and its shared data against stubbed shader services and a recording null
 * device, so results can be read from counters. The fixture points a file-wide pointer at its own
 * world object, installs lambdas that use that world, builds a two-pass shader, and undoes this
 * after the test. Tests drive materials through setters, shader changes, pass application and
 * snapshots. Declared defaults are keyed by runtime shader, so a test builds a shader, declares
 * its properties and then makes materials from it, in that order. An acquired snapshot holds a
 * reference that the test releases; while it is held, edits go to a copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialDisplayListCache.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Lumivex::FastPropertyName;

// The runtime shader's pass code as the material tests see it: declared defaults per shader, one
// render-state property, and a pass application that records what it was given.
struct MaterialTestWorld
{
    // Keyed by the runtime shader's address. The sheets are raw pointers made by Declare and
    // deleted in TearDown, after the materials and shaders that may read them.
    std::map<const Lumivex::IntShader*, ShaderPropertySheet*> defaults;
    // Property name indices that the stub state hash reads. A test may append to this while a
    // material is alive, which turns a name that fed no hash into one that does.
    std::vector<int> stateIds;
    // Passes reported as missing a state property; the tests expect such a pass to be applied on
    // each call and not recorded.
    std::set<const Lumivex::Pass*> rebuildingPasses;
    // One key is appended per creation request, so growth in size counts how often device states
    // were asked for and back() is the latest key.
    std::vector<uint32_t> stateBlockKeys;
    int applyCount = 0;
    int passHashCount = 0;
    ShaderKeywordSet lastAppliedKeywords;
    // Compared by address alone: a pass application succeeded when the caller gets back a pointer
    // to this member.
    ChannelAssigns channels;
    // Display lists made by the recording device: replays and live lists.
    int replays = 0;
    // Goes up in EndRecording and down when the last reference to a list is released, so a value
    // other than 0 after teardown means an unbalanced list.
    int liveLists = 0;
};
// The service lambdas capture nothing and reach the running test's world through this pointer.
// They don't check it for null, so it has to be set for as long as the stub services can be
// called.
MaterialTestWorld* s_MaterialWorld = nullptr;

struct MaterialTestDisplayList
{
    // The single reference belongs to whoever receives the list from EndRecording. The release
    // service deletes the list when this reaches 0.
    int refCount = 1;
};

// Returns a distinct fake pointer per stage, the address of one byte in a static array. It serves
// as an identity to compare and must not be dereferenced; stage has to be within 0 to 5.
const Lumivex::SubProgram* MaterialTestSubProgram(int stage)
{
    static const char s_Stages[6] = {};
    return reinterpret_cast<const Lumivex::SubProgram*>(&s_Stages[stage]);
}

// Builds the table of stubs that SetUp installs in place of the real services. Each stub either
// answers from the world or records the call there.
MaterialShaderServices MaterialTestServices()
{
    MaterialShaderServices services;
    services.getDefaultProperties = [](const Lumivex::IntShader& shader) -> const ShaderPropertySheet*
    {
        const auto it = s_MaterialWorld->defaults.find(&shader);
        // A shader with no declared sheet yields null, so a test that wants defaults has to call
        // Declare before the material is built.
        return it != s_MaterialWorld->defaults.end() ? it->second : nullptr;
    };
    services.getPropsAffectingStateBlocks = [](const Lumivex::IntShader&, size_t& count) -> const int*
    {
        count = s_MaterialWorld->stateIds.size();
        // Hands out the vector's own storage, so the pointer is good until stateIds next grows.
        return s_MaterialWorld->stateIds.data();
    };
    // Feeds the material's own float values into a CRC in the order of the ids. A changed value of
    // a listed name therefore changes the key, while other names can't affect it.
    services.computeStateBlockValuesHash =
        [](const int* ids, size_t count, const ShaderPropertySheet& local, const ShaderPropertySheet&)
    {
        uint32_t crc = CRCBegin();
        for (size_t i = 0; i < count; ++i)
        {
            FastPropertyName name;
            name.index = ids[i];
            const int at = local.FindProperty(name, ShaderPropertySheet::kFloat);
            // A listed name that the sheet lacks counts as 0, so a missing property and one set to
            // 0 hash alike.
            const float value = at >= 0 ? *local.GetFloatValue(at) : 0.0f;
            crc = CRCFeed(crc, &value, sizeof(value));
        }
        return CRCDone(crc);
    };
    services.createStateBlocksForKey =
        [](Lumivex::IntShader&, uint32_t key, const ShaderPropertySheet&, const ShaderPropertySheet&)
    { s_MaterialWorld->stateBlockKeys.push_back(key); };
    services.computePassValuesHash =
        [](Lumivex::Pass&, const ShaderKeywordSet&, const ShaderPropertySheet&, const ShaderPassContext&, Shader*)
    {
        ++s_MaterialWorld->passHashCount;
        // A constant, so tests can recognise a pass hash that was computed (7) and tell it from
        // one left at 0. It also means this hash doesn't react to values; staleness has to be read
        // from the dirty flag.
        return uint32_t(7);
    };
    // Stands for a real pass application: it counts the call, keeps the keywords it was given and
    // fills the stages that MaterialTestPass declares.
    services.applyPass = [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext& context, Shader*,
                            int, Lumivex::GrabPasses*, MaterialSubPrograms* out) -> const ChannelAssigns*
    {
        ++s_MaterialWorld->applyCount;
        // Copied at the time of the call, because the caller may restore the context's keywords
        // once the pass has been applied.
        s_MaterialWorld->lastAppliedKeywords = context.keywords;
        // Stages 1 and 2 match the program mask of MaterialTestPass. The other slots are left as
        // the caller passed them.
        for (int stage = 1; stage < 3; ++stage)
            (*out)[stage] = MaterialTestSubProgram(stage);
        return &s_MaterialWorld->channels;
    };
    services.hasStatePropertyMissing = [](const Lumivex::Pass& pass)
    { return s_MaterialWorld->rebuildingPasses.count(&pass) != 0; };
    services.callDisplayList = [](GfxDisplayList&, const ShaderPropertySheet&) { ++s_MaterialWorld->replays; };
    services.releaseDisplayList = [](GfxDisplayList& list)
    {
        // Undoes the cast made in EndRecording; lists reaching this stub come from the recording
        // device, so the real type is known.
        MaterialTestDisplayList* own = reinterpret_cast<MaterialTestDisplayList*>(&list);
        if (--own->refCount == 0)
        {
            delete own;
            --s_MaterialWorld->liveLists;
        }
    };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns*
    { return &s_MaterialWorld->channels; };
    return services;
}

// A device that records: every recording becomes one list.
class MaterialRecordingDevice : public NullGfxDevice
{
public:
    // Counts the attempt before answering, so m_Recordings staying at 0 proves that the cache
    // wasn't even tried.
    bool BeginRecording() override
    {
        ++m_Recordings;
        return m_CanRecord;
    }
    bool EndRecording(GfxDisplayList** list, const ShaderPropertySheet&) override
    {
        *list = reinterpret_cast<GfxDisplayList*>(new MaterialTestDisplayList());
        // Paired with the decrement in the releaseDisplayList stub. Whoever takes the list must
        // release it through the services, not delete it.
        ++s_MaterialWorld->liveLists;
        return true;
    }
    int m_Recordings = 0;
    bool m_CanRecord = true;
};

// The first line of every captured message.
std::string MaterialLogMessages(const LogCapture& log)
{
    std::string result;
    // When a text holds no newline, find gives npos and substr takes the whole text. Each message
    // ends in exactly one newline here, so two messages compare as "a\nb\n".
    for (const LogCapture::Line& line : log.Lines())
        result += line.text.substr(0, line.text.find('\n')) + "\n";
    return result;
}

// Describes a pass with one subprogram each in stages 1 and 2. The mask is 2 | 4 = 6 and has to
// agree with the programs filled in below it. A null lightMode leaves the tag out altogether.
Lumivex::SerializedPass MaterialTestPass(const char* name, const char* lightMode)
{
    Lumivex::SerializedPass pass;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.resize(1);
    pass.m_Programs[2].m_SubPrograms.resize(1);
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID(lightMode);
    return pass;
}

// Owns everything a test creates: shaders and materials are listed in vectors and destroyed in
// TearDown, so an object made outside the helpers has to be pushed onto its list by hand.
class MaterialTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // Must come before the services are installed, since the stubs read through this pointer.
        s_MaterialWorld = &m_World;
        m_SavedServices = SetMaterialShaderServices(MaterialTestServices());
        SetGfxDevice(&m_Device);
        // A private mapper replaces the global one, so shaders registered by one test can't be
        // found by name in another.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);

        // ZWrite is the one property that feeds the state hash at the start. It is listed before
        // the first material exists, so the first hashes already include it.
        m_World.stateIds = {m_ZWrite.index};
        m_Shader = BuildShader("MT/Lit",
                               {MaterialTestPass("Base", "ForwardBase"), MaterialTestPass("Caster", "ShadowCaster")});
        // The defaults that new materials start from. Of these, ZWrite feeds the state hash and
        // Caster the shadow caster's names, while Gloss, Color and MainTex feed neither.
        ShaderPropertySheet& sheet = Declare(m_Shader);
        sheet.SetFloat(m_Gloss, 0.5f);
        sheet.SetFloat(m_ZWrite, 1.0f);
        sheet.SetFloat(m_Caster, 0.0f);
        sheet.SetVector(m_Color, Vector4f(1, 1, 1, 1));
        sheet.AddTextureFromInfo(m_MainTex);
        ASSERT_NE(nullptr, m_Shader->GetShadowCasterPass())
            << m_Log.Text() << (m_Shader->GetLumivexShader() ? m_Shader->GetLumivexShader()->GetSubShaderCount() : -1);
        // Makes m_Caster a name that the shadow caster pass reads. Setting it must then stale the
        // hashes although it is no render state.
        m_Shader->GetShadowCasterPass()->GetPropertyNames().Insert(m_Caster.index);
    }
    void TearDown() override
    {
        // Materials go first because they refer to shaders, and the default sheets go after both.
        // The stubs and the world pointer have to be in place still, as releasing cached lists
        // calls into them.
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        for (auto& entry : m_World.defaults)
            delete entry.second;
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        DestroySingleObject(m_Mapper);
        SetGfxDevice(nullptr);
        SetMaterialShaderServices(m_SavedServices);
        // Checked once the materials are gone, as their caches hold the lists until then. A leaked
        // snapshot reference can show up here, since it keeps its data and that data's lists
        // alive.
        EXPECT_EQ(0, m_World.liveLists) << "every recorded list is released";
        s_MaterialWorld = nullptr;
    }

    // Builds a one-subshader shader from serialized passes. The parsed form is filled before the
    // load steps that consume it, and the shader is entered in the mapper so it can be found by
    // name. The returned shader belongs to the fixture.
    Shader* BuildShader(const char* name, std::vector<Lumivex::SerializedPass> passes)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes = std::move(passes);
        // Gives each built shader a RenderType of Opaque, which is what GetTag falls back to when
        // a material has no override.
        subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID("Opaque");
        shader->GetParsedForm()->m_Name = name;
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->SetName(name);
        shader->AwakeFromLoadThreaded();
        m_Mapper->AddShader(*shader);
        shader->CreateAndPostLoad();
        return shader;
    }
    // Returns the shader's default sheet, creating it on the first call and adding to the same one
    // later. The key is the runtime shader, so this can run only after BuildShader. Declarations
    // made after a material was built reach it at its next build at the earliest.
    ShaderPropertySheet& Declare(Shader* shader)
    {
        // A reference into the map, so the assignment below stores the new sheet under the key.
        ShaderPropertySheet*& sheet = m_World.defaults[shader->GetLumivexShader()];
        if (sheet == nullptr)
            sheet = new ShaderPropertySheet(kMemShader);
        return *sheet;
    }
    // Makes a material from code and lists it for teardown. Since its sheet is built from the
    // declared defaults, call Declare first.
    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Materials.push_back(material);
        return material;
    }

    MaterialTestWorld m_World;
    MaterialShaderServices m_SavedServices;
    MaterialRecordingDevice m_Device;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
    Shader* m_Shader = nullptr;
    const FastPropertyName m_Gloss{"_MTGloss"}, m_ZWrite{"_MTZWrite"}, m_Caster{"_MTCaster"}, m_Color{"_MTColor"},
        m_MainTex{"_MTMainTex"}, m_Undeclared{"_MTUndeclared"};
};

// Copy on write: the first edit while a snapshot is held moves the material to new data, and the
// snapshot keeps its floats, keywords and tags as they were when acquired.
TEST_F(MaterialTest, AHolderKeepsItsSnapshotWhileTheMaterialEditsItsOwnCopy)
{
    Material* material = NewMaterial(m_Shader);
    EXPECT_FLOAT_EQ(0.5f, material->GetFloat(m_Gloss));
    // Acquiring adds a reference but makes no copy, so the material still uses the same data until
    // its first edit.
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_EQ(held, material->GetSharedMaterialData());

    material->SetFloat(m_Gloss, 0.9f);
    material->EnableKeyword("MT_ON");
    material->SetOverrideTag("MTTag", "MTValue");
    EXPECT_NE(held, material->GetSharedMaterialData());
    EXPECT_FLOAT_EQ(0.9f, material->GetFloat(m_Gloss));
    // The setter writes twice, to the runtime sheet and to the saved entry, as the shader declares
    // this name.
    EXPECT_FLOAT_EQ(0.9f, material->GetSavedProperties().m_Floats.at(m_Gloss));
    const int at = held->properties.FindProperty(m_Gloss, ShaderPropertySheet::kFloat);
    ASSERT_GE(at, 0);
    EXPECT_FLOAT_EQ(0.5f, *held->properties.GetFloatValue(at));
    EXPECT_TRUE(held->shaderKeywordSet.IsEmpty());
    EXPECT_TRUE(held->overrideTags.empty());
    // One reference is left, the test's own. Before the edit there were two, the material's and
    // the holder's.
    EXPECT_EQ(1u, held->GetRefCount()) << "the material let go of the old data";
    held->Release();

    // Unheld, edits stay in place: no copy.
    const SharedMaterialData* own = material->GetSharedMaterialData();
    material->SetFloat(m_Gloss, 0.1f);
    EXPECT_EQ(own, material->GetSharedMaterialData());
}

// A job can't recompute hashes or rebuild properties, so its form of acquire returns null while
// either is pending. The main thread's form does the work, after which both hand out the same
// data.
TEST_F(MaterialTest, TheJobFormRefusesDataThatNeedsMainThreadWork)
{
    Material* material = NewMaterial(m_Shader);
    material->EnableKeyword("MT_JOB"); // a keyword change stales the hashes
    EXPECT_EQ(nullptr, material->AcquireSharedMaterialDataFromJob());
    SharedMaterialData* main = material->AcquireSharedMaterialData();
    SharedMaterialData* job = material->AcquireSharedMaterialDataFromJob();
    EXPECT_EQ(main, job);
    job->Release();
    main->Release();
    // The other reason for refusal: here the properties need a rebuild, not just the hashes.
    material->ClearProperties();
    EXPECT_EQ(nullptr, material->AcquireSharedMaterialDataFromJob());
}

TEST_F(MaterialTest, UndeclaredValuesLiveOnlyInTheRuntimeSheetUntilTheNextBuild)
{
    Material* material = NewMaterial(m_Shader);
    material->SetFloat(m_Undeclared, 4.0f);
    // Index 2 is the blue component. Starting from a missing colour, the other three read as 0,
    // which gives (0, 0, 0.5, 0).
    material->SetColorIndexed(FastPropertyName("_MTUndeclaredColor"), 2, 0.5f);
    EXPECT_FLOAT_EQ(4.0f, material->GetFloat(m_Undeclared));
    EXPECT_EQ(ColorRGBAf(0, 0, 0.5f, 0), material->GetColor(FastPropertyName("_MTUndeclaredColor")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(m_Undeclared));
    // Rebuilds the sheet from the shader's declarations and the saved entries. The undeclared
    // value is in neither, so it is gone afterwards and reads as 0.
    material->BuildProperties();
    EXPECT_FALSE(material->HasProperty(m_Undeclared));
    EXPECT_FLOAT_EQ(0.0f, material->GetFloat(m_Undeclared));
}

TEST_F(MaterialTest, IndexedSettersOutsideTheirFourComponentsChangeNothing)
{
    Material* material = NewMaterial(m_Shader);
    material->SetColor(m_Color, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    // Taken as a fingerprint of the whole material, so that a stray write to some other property
    // would be noticed as well as one to the two names checked below.
    const uint32_t crc = material->ComputeCRC();
    // The values just outside 0 to 3 on both sides, a large one, and the smallest int, which would
    // overflow if it were negated.
    for (int index : {-1, 4, 1000, INT32_MIN})
    {
        material->SetColorIndexed(m_Color, index, 9.0f);
        material->SetTextureScaleAndOffsetIndexed(m_MainTex, index, 9.0f);
    }
    EXPECT_EQ(crc, material->ComputeCRC());
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), material->GetColor(m_Color));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), material->GetTextureScaleAndOffset(m_MainTex));
    // Scale and offset are packed as (scale x, scale y, offset x, offset y), so index 3 changes
    // offset y and leaves (1, 1, 0, 0.25). The saved entry keeps them as two vectors.
    material->SetTextureScaleAndOffsetIndexed(m_MainTex, 3, 0.25f);
    EXPECT_EQ(Vector4f(1, 1, 0, 0.25f), material->GetTextureScaleAndOffset(m_MainTex));
    EXPECT_EQ(0.25f, material->GetSavedProperties().m_TexEnvs.at(m_MainTex).m_Offset.y);
}

// A bad pass index yields null and one message, and doesn't reach the apply stub. A subshader of
// -1 picks the current one with its 2 passes; other indices that don't exist, such as 5 or -7, are
// reported as having 0 passes.
TEST_F(MaterialTest, PassAccessOutOfRangeIsRefusedWithTheMaterialsName)
{
    Material* material = NewMaterial(m_Shader);
    material->SetName("M");
    ShaderPassContext context;
    struct Case
    {
        int pass, subShader;
        const char* message;
    } cases[] = {
        {3, -1, "Trying to access pass 3, but material 'M' has only 2 passes.\n"},
        {-1, -1, "Trying to access pass -1, but material 'M' has only 2 passes.\n"},
        {0, 5, "Trying to access pass 0, but material 'M' has only 0 passes.\n"},
        {0, -7, "Trying to access pass 0, but material 'M' has only 0 passes.\n"},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        // Read anew for each case, so the check below shows that this call applied nothing.
        const int applied = m_World.applyCount;
        EXPECT_EQ(nullptr, material->SetPassSlow(c.pass, context, c.subShader)) << c.message;
        EXPECT_EQ(c.message, MaterialLogMessages(m_Log));
        EXPECT_EQ(applied, m_World.applyCount);
    }
    m_Log.Clear();
    EXPECT_EQ("", material->GetPassName(2));
    EXPECT_EQ("Trying to access pass 2, but material 'M' has only 2 passes.\n", MaterialLogMessages(m_Log));
    // The last valid index, with the subshader named explicitly, to show that the range check
    // doesn't refuse too much.
    EXPECT_EQ(&m_World.channels, material->SetPassSlow(1, context, 0));
    EXPECT_EQ("Caster", material->GetPassName(1));
    // Whole names, letter case included.
    EXPECT_EQ(1, material->FindPass("Caster"));
    EXPECT_EQ(-1, material->FindPass("caster"));
    EXPECT_EQ(-1, material->FindPass("Cast"));
}

// Changing the shader drops what belonged to the old one, namely the custom queue and the
// RenderType override, and keeps saved values, keywords and other tags.
TEST_F(MaterialTest, SetShaderResetsTheQueueAndOnlyTheRenderTypeOverride)
{
    Material* material = NewMaterial(m_Shader);
    material->SetFloat(m_Gloss, 0.75f);
    // 0 is a real queue and must not be taken for unset; unset is -1, as seen after the shader
    // change.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(0, material->GetActualRenderQueue());
    material->SetOverrideTag("RenderType", "MTTransparent");
    material->SetOverrideTag("MTKeep", "MTYes");
    material->EnableKeyword("MT_KEEP");
    EXPECT_EQ(shadertag::GetShaderTagID("MTTransparent"),
              material->GetTag(shadertag::GetShaderTagID("RenderType"), false));

    Shader* other = BuildShader("MT/Other", {MaterialTestPass("Only", nullptr)});
    Declare(other).SetFloat(m_Gloss, 0.1f);
    material->SetShader(other);
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(2000, material->GetActualRenderQueue());
    EXPECT_EQ(-1, material->GetOverrideTag(shadertag::GetShaderTagID("RenderType")));
    // With the override gone, the tag comes from the new shader's subshader, where BuildShader set
    // Opaque.
    EXPECT_EQ(shadertag::GetShaderTagID("Opaque"), material->GetTag(shadertag::GetShaderTagID("RenderType"), false));
    EXPECT_EQ(shadertag::GetShaderTagID("MTYes"), material->GetOverrideTag(shadertag::GetShaderTagID("MTKeep")));
    EXPECT_TRUE(material->IsKeywordEnabled("MT_KEEP"));
    EXPECT_FLOAT_EQ(0.75f, material->GetFloat(m_Gloss)) << "the saved value applies to the new shader";
    // The new shader doesn't declare m_Color, yet its saved entry survives, so going back to the
    // first shader would find it again.
    EXPECT_EQ(1u, material->GetSavedProperties().m_Colors.count(m_Color)) << "saved values stay";
}

TEST_F(MaterialTest, TextureScaleAndOffsetComeFromTheSheetThenTheSavedEntry)
{
    Material* material = NewMaterial(m_Shader);
    // Declared by no shader and written straight to the saved properties, so a lookup in the
    // runtime sheet misses it.
    const FastPropertyName savedOnly("_MTSavedOnly");
    TavloPropertySheet::TavloTexEnv texEnv;
    texEnv.m_Scale = Vector2f(2, 3);
    texEnv.m_Offset = Vector2f(4, 5);
    material->GetWritableSavedProperties().m_TexEnvs[savedOnly] = texEnv;
    material->SetTextureScaleAndOffset(m_MainTex, Vector2f(6, 7), Vector2f(8, 9));
    // One row per step of the lookup: found in the sheet, found in the saved entries, and found in
    // neither, which gives scale 1 and offset 0.
    struct Case
    {
        FastPropertyName name;
        Vector4f expected;
    } cases[] = {
        {m_MainTex, Vector4f(6, 7, 8, 9)},
        {savedOnly, Vector4f(2, 3, 4, 5)},
        {FastPropertyName("_MTNowhere"), Vector4f(1, 1, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, material->GetTextureScaleAndOffset(c.name)) << c.name.GetName();
}

// A name set while it fed neither hash, that comes to feed one later (the caster's names grow as its
// programs compile, the state ids grow, another shader, a name of the same low bits), must still
// stale the hashes when it is set again.
TEST_F(MaterialTest, ANameSetWhileItFedNoHashStalesThemOnceItFeedsOne)
{
    Material* material = NewMaterial(m_Shader);
    // Starts from clean hashes, sets the name and tells whether that marked them dirty. The value
    // is 0.25 on each call, so a true result on a repeated call shows that staleness follows from
    // which name is set and not from a changed value.
    auto dirtyAfterSetting = [&](FastPropertyName name)
    {
        material->UpdateHashes();
        EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());
        material->SetFloat(name, 0.25f);
        return material->GetSharedMaterialData()->AreHashesDirty();
    };
    // The first round lets the material learn that Gloss feeds no hash; the second gets the answer
    // with that knowledge in place.
    for (int round = 0; round < 2; ++round)
        EXPECT_FALSE(dirtyAfterSetting(m_Gloss)) << round;

    // The same name now feeds the pass hash. An answer remembered from the rounds above must not
    // be used any more.
    m_Shader->GetShadowCasterPass()->GetPropertyNames().Insert(m_Gloss.index);
    EXPECT_TRUE(dirtyAfterSetting(m_Gloss)) << "a name the caster came to read";
    material->UpdateHashes();
    material->SetColor(m_Color, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // Colour still feeds nothing, so growing the caster's names must not turn each later set into
    // a stale.
    EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());

    const FastPropertyName late("_MTLateState");
    EXPECT_FALSE(dirtyAfterSetting(late));
    m_World.stateIds.push_back(late.index);
    EXPECT_TRUE(dirtyAfterSetting(late)) << "a name the state blocks came to read";

    // A fed name of the same low bits as a remembered one: its own answer, not the slot's.
    const FastPropertyName unfed("_MTSlot");
    FastPropertyName fed;
    // Tries new names until one has a different index with the same low four bits as unfed. For
    // example 35 and 51 qualify: 35 ^ 51 is 16, and 16 % 16 is 0. The first test is true on entry
    // because fed has no index yet.
    for (int i = 0; fed.index == -1 || fed.index == unfed.index ||
                    (unsigned(fed.index) ^ unsigned(unfed.index)) % 16u != 0;
         ++i)
        fed.Init(("_MTSlot" + std::to_string(i)).c_str());
    // Only fed joins the state ids. Setting unfed, fed and unfed in turn then swaps the two names
    // in and out of a shared slot, and each must get its own answer.
    m_World.stateIds.push_back(fed.index);
    EXPECT_FALSE(dirtyAfterSetting(unfed));
    EXPECT_TRUE(dirtyAfterSetting(fed));
    EXPECT_FALSE(dirtyAfterSetting(unfed));

    // Another shader whose caster reads the remembered name.
    EXPECT_FALSE(dirtyAfterSetting(m_Color));
    Shader* other = BuildShader("MT/Other", {MaterialTestPass("Caster", "ShadowCaster")});
    Declare(other).SetVector(m_Color, Vector4f(1, 1, 1, 1));
    other->GetShadowCasterPass()->GetPropertyNames().Insert(m_Color.index);
    material->SetShader(other);
    // Cleans the hashes after the shader change, so that a dirty flag found below can only come
    // from SetColor.
    material->UpdateHashes();
    material->SetColor(m_Color, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(material->GetSharedMaterialData()->AreHashesDirty()) << "the new shader's caster reads it";
}

// Setters mark the hashes dirty just for names that feed them, and the next SetPassSlow recomputes
// them. A change to Gloss must therefore cost no new device states, while one to ZWrite costs
// exactly one request.
TEST_F(MaterialTest, OnlyRenderStateAndShadowCasterPropertiesStaleTheHashes)
{
    Material* material = NewMaterial(m_Shader);
    const uint32_t key = material->GetSharedMaterialData()->stateKeyHash;
    EXPECT_NE(0u, key);
    EXPECT_EQ(7u, material->GetSharedMaterialData()->passValuesHash);
    const size_t blocks = m_World.stateBlockKeys.size();
    ShaderPassContext context;

    material->SetFloat(m_Gloss, 0.2f);
    EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());
    // Gives the material a chance to recompute, so the equal key and block count show that nothing
    // was pending.
    material->SetPassSlow(0, context);
    EXPECT_EQ(key, material->GetSharedMaterialData()->stateKeyHash);
    EXPECT_EQ(blocks, m_World.stateBlockKeys.size()) << "no new device states";

    // ZWrite goes from 1 to 0, which changes the one float that the stub CRC reads and with it the
    // key.
    material->SetFloat(m_ZWrite, 0.0f);
    EXPECT_TRUE(material->GetSharedMaterialData()->AreHashesDirty());
    material->SetPassSlow(0, context);
    EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());
    EXPECT_NE(key, material->GetSharedMaterialData()->stateKeyHash);
    ASSERT_EQ(blocks + 1, m_World.stateBlockKeys.size());
    EXPECT_EQ(material->GetSharedMaterialData()->stateKeyHash, m_World.stateBlockKeys.back());

    // Feeds no device state, but the shadow caster reads it, which is enough to stale the hashes.
    material->SetFloat(m_Caster, 1.0f);
    EXPECT_TRUE(material->GetSharedMaterialData()->AreHashesDirty());

    // Without an assigned shader the hashes stay 0.
    Material* bare =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Materials.push_back(bare);
    bare->Reset();
    bare->UpdateHashes();
    EXPECT_EQ(0u, bare->GetSharedMaterialData()->stateKeyHash);
    EXPECT_TRUE(bare->ShaderHasErrors());
}

TEST_F(MaterialTest, AShadersMaterialsRecomputeTheirHashesAndHoldersKeepTheirs)
{
    Material* first = NewMaterial(m_Shader);
    Material* second = NewMaterial(m_Shader);
    Shader* other = BuildShader("MT/Other", {MaterialTestPass("Other", nullptr)});
    Declare(other).SetFloat(m_Gloss, 0.25f);
    Material* elsewhere = NewMaterial(other);
    // Produced but not built, so it has no shared data at all. The invalidation walks over
    // materials and has to cope with this one.
    Material* unbuilt =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Materials.push_back(unbuilt);
    // Keeps first's data shared, so the invalidation can't just set a flag on it: the holder would
    // see its snapshot change.
    SharedMaterialData* held = first->AcquireSharedMaterialData();

    // A null shader matches nothing here; even the data pointer stays the same, so no copy was
    // made either.
    Shader::InvalidateStateHashesOnMaterialsWithShader(nullptr);
    EXPECT_FALSE(first->GetSharedMaterialData()->AreHashesDirty());
    EXPECT_EQ(held, first->GetSharedMaterialData());

    const size_t blocks = m_World.stateBlockKeys.size();
    // Marks both materials on m_Shader. first gets new data because its old data is held, while
    // the material on the other shader and the one without data are left alone.
    Shader::InvalidateStateHashesOnMaterialsWithShader(m_Shader);
    EXPECT_TRUE(first->GetSharedMaterialData()->AreHashesDirty());
    EXPECT_TRUE(second->GetSharedMaterialData()->AreHashesDirty());
    EXPECT_FALSE(elsewhere->GetSharedMaterialData()->AreHashesDirty());
    EXPECT_EQ(nullptr, unbuilt->GetSharedMaterialData());
    EXPECT_NE(held, first->GetSharedMaterialData()) << "a held snapshot is not marked";
    EXPECT_FALSE(held->AreHashesDirty());
    held->Release();

    // Jobs wait for the main thread, which rebuilds the states on its next acquisition.
    EXPECT_EQ(nullptr, second->AcquireSharedMaterialDataFromJob());
    SharedMaterialData* rebuilt = second->AcquireSharedMaterialData();
    EXPECT_FALSE(rebuilt->AreHashesDirty());
    // One request, for second alone: first is still dirty, and its states are rebuilt when it is
    // next acquired or applied.
    EXPECT_EQ(blocks + 1, m_World.stateBlockKeys.size());
    rebuilt->Release();
}

// A property change kept using a remembered shader after that shader object was destroyed.
TEST_F(MaterialTest, ChangesAfterTheShaderIsDestroyedNoLongerReachIt)
{
    Shader* doomed = BuildShader("MT/Doomed",
                                 {MaterialTestPass("Base", "ForwardBase"), MaterialTestPass("Caster", "ShadowCaster")});
    Declare(doomed).SetFloat(m_ZWrite, 1.0f);
    Material* material = NewMaterial(doomed);
    material->SetFloat(m_Gloss, 0.3f); // the change path has met the shader
    ASSERT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());
    // Shows that this property does stale the hashes while the shader lives, so the opposite
    // result after the shader's destruction means something.
    material->SetFloat(m_ZWrite, 0.0f);
    ASSERT_TRUE(material->GetSharedMaterialData()->AreHashesDirty()) << "a live shader's state property stales";
    material->UpdateHashes();
    ASSERT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());

    // A remembered pointer would now read freed memory (the sanitizer build reports it).
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), doomed));
    const int doomedID = doomed->GetInstanceID();
    DestroySingleObject(doomed);
    // Checks that the ID no longer resolves, so the setter below has no way to get at the shader
    // by lookup.
    ASSERT_EQ(nullptr, Object::IDToPointer(doomedID));
    material->SetFloat(m_ZWrite, 1.0f);
    // The value itself is still stored; losing the shader only takes away the hash bookkeeping.
    EXPECT_FLOAT_EQ(1.0f, material->GetFloat(m_ZWrite));
    EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty()) << "no shader: nothing to stale";
}

TEST_F(MaterialTest, KeywordEditsRewriteTheStringOnlyWhenTheSetChanges)
{
    Material* material = NewMaterial(m_Shader);
    material->EnableKeyword("MT_B");
    material->EnableKeyword("MT_A");
    const TavloStr text = material->GetShaderKeywords();
    // Acquiring on the main thread recomputes the hashes, and the reference isn't needed, so it is
    // released at once.
    material->AcquireSharedMaterialData()->Release(); // hashes clean again
    // Already enabled: the set stays equal, so neither the string nor the hashes may change.
    material->EnableKeyword("MT_A");
    EXPECT_EQ(text, material->GetShaderKeywords());
    EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());
    // Assigning a string that parses to the set already in force counts as no change, too.
    material->SetShaderKeywords(TavloStr("MT_A MT_B"));
    EXPECT_FALSE(material->GetSharedMaterialData()->AreHashesDirty());
    material->DisableKeyword("MT_B");
    EXPECT_EQ(TavloStr("MT_A"), material->GetShaderKeywords());
    EXPECT_TRUE(material->GetSharedMaterialData()->AreHashesDirty());
}

// An instance is a separate material that starts with the source's values and keywords and records
// its owner's ID. Asking again with that instance and the same owner returns it as it is, so
// repeated access doesn't pile up copies.
TEST_F(MaterialTest, InstancesAreNamedPerOwnerAndComeBackForTheSameOwner)
{
    Material* material = NewMaterial(m_Shader);
    material->SetName("MT Base");
    material->SetFloat(m_Gloss, 0.3f);
    material->EnableKeyword("MT_INST");
    Material* owner = NewMaterial(m_Shader); // any object serves as the owner
    Material* instance = Material::GetInstantiatedMaterial(material, *owner, true);
    ASSERT_NE(nullptr, instance);
    // GetInstantiatedMaterial isn't one of the fixture's helpers, so the result has to be listed
    // for teardown here.
    m_Materials.push_back(instance);
    EXPECT_STREQ("MT Base (Instance)", instance->GetName());
    EXPECT_EQ(owner->GetInstanceID(), instance->GetOwner());
    EXPECT_EQ(instance->GetInstanceID(), instance->GetSharedMaterialData()->materialInstanceID);
    EXPECT_FLOAT_EQ(0.3f, instance->GetFloat(m_Gloss));
    EXPECT_TRUE(instance->IsKeywordEnabled("MT_INST"));
    // Equal although name and owner differ, so the CRC covers content and not identity. It parts
    // from the source's once Gloss is changed below.
    EXPECT_EQ(material->ComputeCRC(), instance->ComputeCRC());
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *owner, true));
    instance->SetFloat(m_Gloss, 0.8f);
    EXPECT_FLOAT_EQ(0.3f, material->GetFloat(m_Gloss));
    EXPECT_NE(material->ComputeCRC(), instance->ComputeCRC());
}

// The valid and dirty flags shared one plain bit field: clearing one on the main thread while jobs
// read both raced.
TEST_F(MaterialTest, JobsReadConstantSnapshotsWhileTheMainThreadEdits)
{
    Material* material = NewMaterial(m_Shader);
    Material* second = NewMaterial(m_Shader);
    SharedMaterialData* snapshot = material->AcquireSharedMaterialData();
    SharedMaterialData* secondData = second->AcquireSharedMaterialData();
    // The reference value for all threads, computed before the first of them starts.
    const uint32_t snapshotHash = snapshot->properties.ComputeHash();

    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<int> mismatches{0};
    std::atomic<int> readyReads{0};
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::thread> jobs;
    for (int t = 0; t < 6; ++t)
    {
        // Each thread's references are taken here, before it exists, and given back at its end.
        // Taken inside the thread they could come too late, after the data had been let go.
        snapshot->Retain();
        secondData->Retain();
        jobs.emplace_back(
            [&]
            {
                ShaderPropertySheet copy(kMemTempAlloc);
                {
                    // Raising the counter under the mutex keeps the wake-up from being lost
                    // between the main thread's check of the condition and its going to sleep.
                    std::lock_guard<std::mutex> lock(mutex);
                    ++started;
                }
                ready.notify_all();
                int ready = 0;
                while (!stop.load())
                {
                    copy.CopyFrom(snapshot->properties);
                    if (copy.ComputeHash() != snapshotHash)
                        ++mismatches;
                    // The second material's data loses its valid flag under the jobs' feet: a
                    // holder reads both flags as the job form does.
                    if (secondData->IsPropertiesValid() && !secondData->AreHashesDirty())
                        ++ready;
                }
                readyReads += ready;
                snapshot->Release();
                secondData->Release();
            });
    }
    {
        // Waits until all six are running, so that the cleanup and the edits below do overlap with
        // their reads.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(30), [&] { return started.load() == 6; }));
    }
    // Clears the valid flag of data that the threads are reading, which is the overlap this second
    // material is there for.
    second->MainThreadCleanup();
    for (int i = 0; i < 10000; ++i)
    {
        if (i % 2 == 0)
            material->SetFloat(m_Gloss, float(i));
        else
            material->SetColor(m_Color, ColorRGBAf(float(i), 0, 0, 1));
        // True for 10 values of i: 0, 1000 and so on up to 9000.
        if (i % 1000 == 0)
        {
            // A job's snapshot of the newest data: it stays as it was taken.
            SharedMaterialData* taken = material->AcquireSharedMaterialDataFromJob();
            ASSERT_NE(nullptr, taken);
            const uint32_t hash = taken->properties.ComputeHash();
            // Made while taken is held, so the material has to move to a copy and the hash of
            // taken stays the same.
            material->SetFloat(m_Gloss, -1.0f);
            EXPECT_EQ(hash, taken->properties.ComputeHash());
            taken->Release();
        }
    }
    // The threads loop until they see this, so it has to be set before the joins.
    stop = true;
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_FALSE(secondData->IsPropertiesValid());
    snapshot->Release();
    secondData->Release();
}

// Covers the life of a cached pass: the first use applies and records it, later uses with the same
// keywords replay the list, a fifth keyword set evicts one, and a property change drops them all.
// applyCount tells a recording from a replay.
TEST_F(MaterialTest, APassIsRecordedOncePerKeywordSetThenReplayed)
{
    Material* material = NewMaterial(m_Shader);
    Lumivex::Pass& pass = *m_Shader->GetLumivexShader()->GetSubShader(0).GetPass(0);
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    ShaderPassContext context;
    MaterialSubPrograms first = {}, second = {};

    EXPECT_EQ(&m_World.channels, ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, &first));
    EXPECT_EQ(1, m_World.applyCount);
    EXPECT_EQ(1, m_Device.m_Recordings);
    EXPECT_EQ(&m_World.channels, ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, &second));
    EXPECT_EQ(1, m_World.applyCount) << "replayed, not applied";
    EXPECT_EQ(1, m_World.replays);
    // A replay doesn't run the apply stub, so the subprograms have to come out of the cache entry.
    // Stages 1 and 2 are set and the other four stay null in both arrays.
    for (int stage = 0; stage < 6; ++stage)
        EXPECT_EQ(first[stage], second[stage]) << stage;

    // Four keyword sets fit; a fifth evicts the least recently used, and one just found stays.
    std::vector<ShaderKeywordSet> sets(5);
    for (int i = 0; i < 5; ++i)
        sets[size_t(i)].Enable(100 + i);
    // Three more sets join the empty one recorded above, which fills the four places; with the
    // first application that makes 4.
    for (int i = 1; i < 4; ++i)
    {
        context.keywords = sets[size_t(i)];
        ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    }
    context.keywords = ShaderKeywordSet(); // the first set again: most recent now
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    EXPECT_EQ(4, m_World.applyCount);
    context.keywords = sets[4];
    // The uses so far run empty, 1, 2, 3, empty, so set 1 is the oldest and makes room for set 4.
    // The evicted list is released, and the number of live lists stays at 4.
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    EXPECT_EQ(5, m_World.applyCount);
    EXPECT_EQ(4, m_World.liveLists);
    context.keywords = ShaderKeywordSet();
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    EXPECT_EQ(5, m_World.applyCount) << "the set found last was kept";
    // Proves the eviction from the other side: set 1 has to be applied and recorded again, taking
    // the count from 5 to 6.
    context.keywords = sets[1];
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    EXPECT_EQ(6, m_World.applyCount) << "the least recent was evicted";
    // Released before the edit, so that the material changes this same data in place. Were it
    // still held, the edit would go to a copy and the old data would live on with its lists.
    data->Release();

    // Any property change empties the cache of the material's data.
    material->SetFloat(m_Gloss, 0.4f);
    EXPECT_EQ(0, m_World.liveLists);
    EXPECT_TRUE(material->GetSharedMaterialData()->displayLists.passes.empty());
    // Also a set of a name whose place the material already knows.
    data = material->AcquireSharedMaterialData();
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    data->Release();
    EXPECT_EQ(1, m_World.liveLists);
    // The second set of Gloss may take a shorter path than the first, because the place of the
    // name is known by now. That path has to empty the cache as well.
    material->SetFloat(m_Gloss, 0.6f);
    EXPECT_EQ(0, m_World.liveLists);
    EXPECT_TRUE(material->GetSharedMaterialData()->displayLists.passes.empty());
    EXPECT_EQ(0.6f, material->GetFloat(m_Gloss));
}

// Three conditions keep a pass out of the cache: the caller turns it off, the context renders in
// jobs, or the pass lacks a state property. In each the pass is applied directly and no recording
// is begun.
TEST_F(MaterialTest, ThePassCacheIsBypassedOffJobifiedOrForPassesItCannotReplay)
{
    Material* material = NewMaterial(m_Shader);
    Lumivex::Pass& pass = *m_Shader->GetLumivexShader()->GetSubShader(0).GetPass(0);
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    ShaderPassContext context;
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, false, nullptr, nullptr);
    context.jobifiedRendering = true;
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    context.jobifiedRendering = false;
    EXPECT_EQ(0, m_Device.m_Recordings);
    EXPECT_TRUE(data->displayLists.passes.empty());

    m_World.rebuildingPasses.insert(&pass);
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    // A second call with the same keywords would be a replay if the first had been cached. With
    // one application each for the two cases above and two here, the count is 4.
    ApplyMaterialPassWithCache(*data, context, m_Shader, pass, 0, true, nullptr, nullptr);
    EXPECT_EQ(0, m_Device.m_Recordings);
    EXPECT_EQ(4, m_World.applyCount);

    // The material's own keywords join the context's for the call only.
    m_World.rebuildingPasses.clear();
    material->EnableKeyword("MT_OWN");
    // The earlier data is still held, so enabling the keyword moved the material to new data; both
    // snapshots need their own release.
    SharedMaterialData* keyed = material->AcquireSharedMaterialData();
    context.keywords.Enable(200);
    // The context belongs to the caller. The call adds the material's keywords for the apply stub
    // and has to leave this set as it found it.
    const ShaderKeywordSet before = context.keywords;
    ApplyMaterialPassAndKeywordsWithCache(*keyed, context, m_Shader, pass, 0, true, nullptr, nullptr);
    EXPECT_TRUE(context.keywords == before);
    EXPECT_TRUE(m_World.lastAppliedKeywords.IsEnabled(200));
    EXPECT_TRUE(m_World.lastAppliedKeywords.IsEnabled(keywords::Create("MT_OWN")));
    keyed->Release();
    data->Release();
}

// With no source material, the instance is made from a shared default one, which is created on
// first use from the shader named Standard. Outside play mode the call also logs a warning.
TEST_F(MaterialTest, ANullMaterialInstancesTheDefaultDiffuseOneAndEditModeSaysItLeaks)
{
    Shader* standard = BuildShader("Standard", {MaterialTestPass("Lit", nullptr)});
    Declare(standard).SetFloat(m_Gloss, 0.25f);
    Material* owner = NewMaterial(m_Shader);
    // The default is a global made once, so it must not exist yet, or it would refer to some other
    // shader than the one built here.
    ASSERT_EQ(nullptr, g_DefaultDiffuseMaterial);
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(false);
    m_Log.Clear();
    Material* instance = Material::GetInstantiatedMaterial(nullptr, *owner, false);
    // Restored right after the call and before the first assertion, since a failed ASSERT leaves
    // the test at once.
    SetIsWorldPlaying(wasPlaying);
    ASSERT_NE(nullptr, instance);
    m_Materials.push_back(instance);
    ASSERT_NE(nullptr, g_DefaultDiffuseMaterial);
    // The default material outlives the call, so the test lists it for teardown together with the
    // instance.
    m_Materials.push_back(g_DefaultDiffuseMaterial);
    EXPECT_EQ(standard, g_DefaultDiffuseMaterial->GetShader());
    EXPECT_EQ(61, g_DefaultDiffuseMaterial->GetHideFlags());
    EXPECT_EQ(g_DefaultDiffuseMaterial, Material::GetDefaultDiffuseMaterial()) << "made once";
    EXPECT_STREQ("Standard (Instance)", instance->GetName());
    // The default's hide flags aren't carried over to the instance.
    EXPECT_EQ(0, instance->GetHideFlags());
    EXPECT_FLOAT_EQ(0.25f, instance->GetFloat(m_Gloss));
    EXPECT_EQ("Instantiating material due to calling renderer.material during edit mode. This will leak materials "
              "into the scene. You most likely want to use renderer.sharedMaterial instead.\n",
              MaterialLogMessages(m_Log));
    // TearDown destroys the object, so the global must let go of it here; otherwise the next user
    // would get a dangling pointer.
    g_DefaultDiffuseMaterial = nullptr;
}

TEST_F(MaterialTest, AMaterialWrittenBeforeItsBuildStoresTheDeclaredProperties)
{
    Material* material = NewMaterial(m_Shader);
    // Leaves the material without a built sheet and, with the next line, without saved values, so
    // whatever the write stores must come from the shader's declarations.
    material->ClearProperties();
    material->GetWritableSavedProperties().Clear();
    WriteStreamed<false>(*material);
    const TavloPropertySheet& saved = material->GetSavedProperties();
    EXPECT_FLOAT_EQ(0.5f, saved.m_Floats.at(m_Gloss));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), saved.m_Colors.at(m_Color));
    ASSERT_EQ(1u, saved.m_TexEnvs.count(m_MainTex));
    EXPECT_EQ(0, saved.m_TexEnvs.at(m_MainTex).m_Texture) << "the default texture is never saved";
    // A texture's scale and offset also exist in the sheet as a vector named with _ST. They are
    // saved with the texture entry and must not turn up a second time as a colour.
    EXPECT_EQ(0u, saved.m_Colors.count(FastPropertyName("_MTMainTex_ST"))) << "companions are not colours";
}

TEST_F(MaterialTest, AMaterialMadeFromCodeAlsoSavesTheDefaultShadersProperties)
{
    Shader* fallback = BuildShader("MT/Default", {MaterialTestPass("Error", nullptr)});
    const FastPropertyName declaredByDefault("_MTDefaultOnly");
    Declare(fallback).SetFloat(declaredByDefault, 2.0f);
    Shader* const savedDefault = gDefaultShader;
    // Swapped just around the creation and put back at once, so teardown and later tests see the
    // old default shader.
    gDefaultShader = fallback;
    Material* material = NewMaterial(m_Shader);
    gDefaultShader = savedDefault;
    EXPECT_EQ(1u, material->GetSavedProperties().m_Floats.count(declaredByDefault));
    // Saved but not in the sheet: the saved entries take in the default shader's names, whereas
    // the sheet holds what the material's own shader declares.
    EXPECT_FALSE(material->HasProperty(declaredByDefault));
    EXPECT_TRUE(material->HasProperty(m_Gloss));
    EXPECT_EQ(m_Shader, material->GetShader());
    EXPECT_STREQ("MT/Lit", material->GetName());
}
// Setters remember where they last found a name, and names share those guesses: values set in
// changing orders, with saved entries removed, the sheet grown and the shader's declarations
// reordered under the guesses, still land on their own names in the sheet and the saved entries.
TEST_F(MaterialTest, FloatsLandOnTheirOwnNamesWhateverMovesUnderTheSetters)
{
    constexpr int kCount = 40;
    std::vector<FastPropertyName> names;
    // Declares the same 40 names in opposite order, so a position remembered under one shader
    // points at another name under the other.
    Shader* reversed = BuildShader("MT/Reversed", {MaterialTestPass("Base", "ForwardBase")});
    for (int i = 0; i < kCount; ++i)
    {
        names.emplace_back(("_MTSetter" + std::to_string(i)).c_str());
        Declare(m_Shader).SetFloat(names.back(), -1.0f);
    }
    for (int i = kCount - 1; i >= 0; --i)
        Declare(reversed).SetFloat(names[i], -2.0f);
    Material* material = NewMaterial(m_Shader);
    // The expected state, kept apart for sheet and saved entries because the two drift apart once
    // saved entries are erased.
    std::map<int, float> inSheet, inSaved;
    for (const FastPropertyName& name : names)
        inSheet[name.index] = inSaved[name.index] = -1.0f;

    float value = 0.0f;
    // Sets each name once, in an order given by the stride. The strides used share no factor with
    // 40, so none is skipped: stride 7 visits 0, 7, 14, 21, 28, 35 and then 42 % 40 = 2. Each set
    // has a new value, so one landing on the wrong name shows up.
    const auto setAll = [&](int stride)
    {
        for (int k = 0; k < kCount; ++k)
        {
            const FastPropertyName name = names[(k * stride) % kCount];
            value += 1.0f;
            material->SetFloat(name, value);
            inSheet[name.index] = value;
            // A set updates an existing saved entry but doesn't bring back an erased one, and the
            // model follows the same rule.
            if (inSaved.count(name.index) != 0)
                inSaved[name.index] = value;
        }
    };
    // Compares each name in both places. The values are small whole numbers, which a float holds
    // exactly, so plain equality is right.
    const auto check = [&](const char* step)
    {
        for (const FastPropertyName& name : names)
        {
            EXPECT_EQ(inSheet[name.index], material->GetFloat(name)) << step << ", name " << name.index;
            const float* saved = material->GetSavedProperties().m_Floats.FindValue(name);
            if (inSaved.count(name.index) == 0)
                EXPECT_EQ(nullptr, saved) << step << ", name " << name.index;
            else if (saved == nullptr)
                ADD_FAILURE() << step << ": no saved entry for name " << name.index;
            else
                EXPECT_EQ(inSaved[name.index], *saved) << step << ", name " << name.index;
        }
    };

    setAll(1);
    check("in order");
    setAll(7);
    check("in another order");
    // Erases names 0, 3 and so on up to 39, 14 in all, which shifts the saved entries that remain.
    for (int i = 0; i < kCount; i += 3)
    {
        material->GetWritableSavedProperties().m_Floats.erase(names[i]);
        inSaved.erase(names[i].index);
    }
    setAll(3);
    check("with saved entries removed");
    for (int i = 0; i < 8; ++i)
        material->SetFloat(FastPropertyName(("_MTSetterExtra" + std::to_string(i)).c_str()), 100.0f);
    setAll(11);
    check("with the sheet grown");
    material->SetShader(reversed);
    // Names that still have a saved entry carry their value over. The erased ones take the new
    // shader's default of -2, and the change of shader gives them a saved entry again.
    for (const FastPropertyName& name : names)
        if (inSaved.count(name.index) == 0)
            inSheet[name.index] = inSaved[name.index] = -2.0f;
        else
            inSheet[name.index] = inSaved[name.index];
    check("on a shader declaring them in reverse");
    setAll(13);
    check("set on that shader");
}

// In linear colour space a float marked as gamma is converted on its way into the sheet, while the
// saved entry keeps the value as it was set. An unmarked float is stored unchanged in the sheet.
TEST_F(MaterialTest, GammaMarkedFloatsAreStoredLinearOnEveryRepeatedSet)
{
    PlayerSettings* settings =
        static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
    settings->Reset();
    settings->SetColorSpace(kLinearColorSpace);
    // The previous manager is kept and put back at the end, as the colour space would otherwise
    // leak into other tests.
    Object* savedSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);

    const FastPropertyName gamma("_MTGammaFloat");
    // The flag is part of the declaration, so it has to be there before the material is built from
    // it.
    Declare(m_Shader).SetFloat(gamma, 1.0f, ShaderPropertySheet::kSetFlagGammaSpace);
    Material* material = NewMaterial(m_Shader);
    // The first set of each name finds it by a search; the later ones by where it was found.
    for (const float value : {0.5f, 2.0f, 0.5f, 0.04f})
    {
        material->SetFloat(gamma, value);
        material->SetFloat(m_Gloss, value);
        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        EXPECT_FLOAT_EQ(GammaToLinearSpace(value),
                        *sheet.GetFloatValue(sheet.FindProperty(gamma, ShaderPropertySheet::kFloat)))
            << value;
        EXPECT_EQ(value, *sheet.GetFloatValue(sheet.FindProperty(m_Gloss, ShaderPropertySheet::kFloat))) << value;
        const float* saved = material->GetSavedProperties().m_Floats.FindValue(gamma);
        EXPECT_EQ(value, saved != nullptr ? *saved : -1.0f) << value;
    }
    // Guards the checks above: if the conversion left 0.5 as it is, they would pass without any
    // conversion being done.
    EXPECT_NE(GammaToLinearSpace(0.5f), 0.5f);

    // The context must stop pointing at these settings before they are destroyed.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, savedSettings);
    DestroySingleObject(settings);
}

} // namespace
