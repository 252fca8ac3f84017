/*
 * Builds small shaders in memory and checks what the runtime makes of them: queues, fallbacks,
 * borrowed passes, dropped passes, property defaults, and program choice at draw time. Helper
 * functions fill in the serialized form, the fixture wraps it in a Shader registered by name, and
 * CreateAndPostLoad turns it into the IntShader that the tests inspect. A shader finds its
 * fallbacks and borrowed passes through the script mapper, so these must be declared before the
 * shader that names them is built. The fixtures replace process-wide state (graphics caps, mapper,
 * device) and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/Tests/MaterialResetProbe.h"
#include "Tests/Support/LogCapture.h"

namespace Lumivex
{
namespace
{
// Tag names and tag values go through the same ID table, so one helper serves for both sides of a
// tag entry.
int RuntimeTag(const char* name)
{
    return shadertag::GetShaderTagID(name);
}

// A stored pass; with programs it has a vertex and a fragment program, else neither.
SerializedPass RuntimePass(const char* lightMode, const char* name = "", bool programs = true)
{
    SerializedPass pass;
    if (programs)
    {
        // The bit positions match the indices into m_Programs: 1 is the vertex stage and 2 the
        // fragment stage. A stage needs its bit as well as a sub-program, because a pass is judged
        // to lack a stage by this mask.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        // One default sub-program has no keywords and no code bytes, which is enough for the null
        // device to build it.
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
    }
    pass.m_State.m_Name = name;
    // A null light mode leaves the tag out altogether, which is a different case from a tag with
    // an unknown value.
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[RuntimeTag("LightMode")] = RuntimeTag(lightMode);
    return pass;
}

// A pass that has no programs or state of its own and borrows another shader's pass. The name is
// the shader name, a slash, then the pass name; shader names may contain slashes too, as in
// "RS/Owner/BASE", where the shader is "RS/Owner".
SerializedPass RuntimeUsePass(const std::string& useName)
{
    SerializedPass pass;
    pass.m_Type = kPassTypeUse;
    pass.m_UseName = useName.c_str();
    return pass;
}

// A null queue leaves the Queue tag out, so the sub-shader has no queue of its own and follows the
// shader's.
SerializedSubShader RuntimeSubShader(int lod, std::vector<SerializedPass> passes, const char* queue = nullptr)
{
    SerializedSubShader subShader;
    subShader.m_LOD = lod;
    subShader.m_Passes = std::move(passes);
    if (queue != nullptr)
        subShader.m_Tags.tags[RuntimeTag("Queue")] = RuntimeTag(queue);
    return subShader;
}

// Fixture that gives each test its own script mapper and known graphics caps. It owns the shaders
// made through Declare and Build and destroys them in TearDown, so a test must use Destroy if it
// wants one gone earlier.
class RuntimeShaderTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // The caps are global and saved as a whole value, so a test may change a field without
        // putting it back itself.
        m_SavedCaps = GetGraphicsCaps();
        // Without this, passes with the Deferred light mode would be removed during the build and
        // the render path tests would find no deferred slot.
        GetGraphicsCaps().hasDeferredShading = true;
        GetGraphicsCaps().npotRT = 2;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The previous mapper is kept so that shaders registered by other code don't turn up in
        // these tests' name lookups, and so that it can be put back.
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // Shaders go first, while the mapper they were registered with is still alive and
        // installed.
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        // The context is pointed back at the old mapper before this one is destroyed, so it does
        // not hold a dangling pointer in between.
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        DestroySingleObject(m_Mapper);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // A shader with that parsed form, findable by name, awaiting its build.
    Shader* Declare(const char* name, std::vector<SerializedSubShader> subShaders, const char* fallback = "")
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        // Recorded straight after creation, so TearDown cleans up even if the test stops early at
        // a failed assertion.
        m_Shaders.push_back(shader);
        // The parsed form must be complete before CreateAndPostLoad, which reads it. A test can
        // still change it between Declare and that call, as the property test does.
        shader->GetParsedForm()->m_Name = name;
        shader->GetParsedForm()->m_FallbackName = fallback;
        shader->GetParsedForm()->m_SubShaders = std::move(subShaders);
        shader->SetName(name);
        shader->AwakeFromLoadThreaded();
        // Registration comes before the build, so a shader can be found by name while it is still
        // unbuilt. The fallback cycle test depends on that.
        m_Mapper->AddShader(*shader);
        return shader;
    }
    // Declares and builds in one step. Names in the fallback or in use passes are looked up during
    // the build, so a shader declared later would count as missing.
    Shader* Build(const char* name, std::vector<SerializedSubShader> subShaders, const char* fallback = "")
    {
        Shader* shader = Declare(name, std::move(subShaders), fallback);
        shader->CreateAndPostLoad();
        return shader;
    }
    // The shader must come from Declare or Build and not be destroyed yet, since erasing the end
    // iterator is undefined.
    void Destroy(Shader* shader)
    {
        // Taken out of the mapper before destruction, so that no later lookup by name can return a
        // dead shader.
        m_Mapper->RemoveShader(shader);
        DestroySingleObject(shader);
        // Dropped from the list as well, or TearDown would destroy it a second time. The search
        // compares pointer values and does not touch the destroyed object.
        m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), shader));
    }

    GraphicsCaps m_SavedCaps;
    std::vector<Shader*> m_Shaders;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
};

// Base names match in any case, and a sign or whitespace may introduce the offset: "AlphaTest 5"
// gives 2450 + 5 = 2455 and "Background\t-2" gives 1000 - 2 = 998. Characters after the number are
// ignored, but a separator with no number after it fails, as does a bare number or a cut-off name.
TEST(RuntimeShaderQueue, NamesWithOffsetsParseAsTheirBaseValuePlusTheNumber)
{
    const struct
    {
        const char* text;
        bool parsed;
        int queue;
    } cases[] = {
        {"Transparent", true, 3000}, {"geometry+1", true, 2001},    {"Background-100", true, 900},
        {"AlphaTest 5", true, 2455}, {"Overlay+1x", true, 4001},    {"Transparent+", false, 7},
        {"3000", false, 7},          {"Geometr", false, 7},         {"", false, 7},
        {"OVERLAY", true, 4000},     {"Background\t-2", true, 998},
    };
    for (const auto& c : cases)
    {
        // A start value that no row produces, so the rows that expect 7 also prove that a failed
        // parse leaves the output untouched.
        int queue = 7;
        EXPECT_EQ(c.parsed, ParseQueueAndOffset(c.text, queue)) << c.text;
        EXPECT_EQ(c.queue, queue) << c.text;
    }
}

TEST_F(RuntimeShaderTest, PostLoadPicksActiveAndRenderPathSlotsWithinTheLevelOfDetail)
{
    Shader* shader = Build("RS/Lod", {RuntimeSubShader(300, {RuntimePass("ForwardBase")}),
                                      RuntimeSubShader(200, {RuntimePass("Deferred"), RuntimePass("ForwardBase")})});
    // The limit of 250 rules out the first sub-shader (300) and admits the second (200), so every
    // slot filled below has to hold index 1.
    shader->SetMaximumShaderLOD(250);
    const IntShader& lod = *shader->GetLumivexShader();
    EXPECT_EQ(1, lod.GetActiveSubShaderIndex());
    EXPECT_EQ(1, lod.GetSubShaderForRenderPath(2));
    // Path 4 is deferred. It is filled because the first usable sub-shader with a forward pass has
    // the deferred pass too, unlike in the next shader.
    EXPECT_EQ(1, lod.GetSubShaderForRenderPath(4));
    // No sub-shader here has a vertex-lit or ALWAYS pass, so the path 0 slot stays at -1, meaning
    // none.
    EXPECT_EQ(-1, lod.GetSubShaderForRenderPath(0));

    // Deferred comes from a sub-shader after the first forward one: not offered.
    Shader* ordered = Build("RS/Order", {RuntimeSubShader(0, {RuntimePass("ForwardBase")}),
                                         RuntimeSubShader(0, {RuntimePass("Deferred")})});
    EXPECT_EQ(0, ordered->GetLumivexShader()->GetSubShaderForRenderPath(2));
    EXPECT_EQ(-1, ordered->GetLumivexShader()->GetSubShaderForRenderPath(4));

    // Only ALWAYS passes: vertex-lit and forward groups, yet no lighting pass.
    Shader* always = Build("RS/Always", {RuntimeSubShader(0, {RuntimePass(nullptr), RuntimePass("Always")})});
    // Bit n of the mask stands for render path n, so 5 is 1 + 4: path 0 (vertex-lit) and path 2
    // (forward).
    EXPECT_EQ(5u, always->GetLumivexShader()->GetSubShader(0).GetRenderPathMask());
    EXPECT_FALSE(always->GetLumivexShader()->GetHasLightingPasses());
    EXPECT_EQ(0, always->GetLumivexShader()->GetSubShaderForRenderPath(0));
    EXPECT_EQ(0, always->GetLumivexShader()->GetSubShaderForRenderPath(2));
    EXPECT_TRUE(ordered->GetLumivexShader()->GetHasLightingPasses());
}

TEST_F(RuntimeShaderTest, QueueTagsSetTheSubShaderAndShaderQueuesAndBadNamesAreLogged)
{
    Shader* shader = Build("RS/Queues", {RuntimeSubShader(0, {RuntimePass(nullptr)}, "AlphaTest+3"),
                                         RuntimeSubShader(0, {RuntimePass(nullptr)})});
    // AlphaTest is 2450, plus 3 gives 2453. The shader's own queue comes from its first
    // sub-shader.
    EXPECT_EQ(2453, shader->GetLumivexShader()->GetQueue());
    EXPECT_EQ(2453, shader->GetLumivexShader()->GetRenderQueue(0));
    EXPECT_EQ(2453, shader->GetLumivexShader()->GetRenderQueue(1)) << "no own queue: the shader's";
    EXPECT_TRUE(m_Log.Text().empty()) << m_Log.Text();

    Shader* bad = Build("RS/BadQueue", {RuntimeSubShader(0, {RuntimePass(nullptr)}, "Transparent+")});
    // When the name can't be parsed, the sub-shader keeps -1 for "no own queue" and the shader
    // uses 2000, the value of Geometry.
    EXPECT_EQ(2000, bad->GetLumivexShader()->GetQueue());
    EXPECT_EQ(-1, bad->GetLumivexShader()->GetSubShader(0).GetQueue());
    const std::string text = m_Log.Text();
    EXPECT_NE(std::string::npos, text.find("Shader RS/BadQueue uses undefined Queue: 'Transparent+'")) << text;
}

TEST_F(RuntimeShaderTest, FallbacksAppendCopiesMissingOnesAreReportedAndCyclesEnd)
{
    Shader* lonely = Build("RS/Lonely", {RuntimeSubShader(0, {RuntimePass(nullptr)})}, "RS/Nowhere");
    // The whole log is compared, so a second message or a repeat would fail too. The shader stays
    // usable with its own sub-shader alone.
    EXPECT_EQ("Shader 'RS/Lonely': fallback shader 'RS/Nowhere' not found\n", m_Log.Text());
    EXPECT_EQ(1, lonely->GetLumivexShader()->GetSubShaderCount());

    Shader* self = Build("RS/Self", {RuntimeSubShader(0, {RuntimePass(nullptr)})}, "RS/Self");
    // A shader that names itself has the fallback name cleared instead of having its own
    // sub-shaders appended again.
    EXPECT_TRUE(self->GetLumivexShader()->GetFallbackName().empty());

    m_Log.Clear();
    Shader* a = Declare("RS/A", {RuntimeSubShader(0, {RuntimePass(nullptr, "a")})}, "RS/B");
    Shader* b = Declare("RS/B", {RuntimeSubShader(0, {RuntimePass(nullptr, "b")})}, "RS/A");
    // Only A is built by hand. Looking up its fallback builds B on the way, and B then asks for A,
    // which is still being built. B gives up on that fallback and logs it, which ends the cycle; A
    // then gets its own sub-shader plus B's.
    a->CreateAndPostLoad();
    EXPECT_EQ("Shader 'RS/B': failed to set fallback shader 'RS/A'\n", m_Log.Text());
    ASSERT_EQ(2, a->GetLumivexShader()->GetSubShaderCount());
    EXPECT_EQ(1, b->GetLumivexShader()->GetSubShaderCount());
    // The copy shares the fallback's pass.
    Pass* shared = b->GetLumivexShader()->GetSubShader(0).GetPass(0);
    EXPECT_EQ(shared, a->GetLumivexShader()->GetSubShader(1).GetPass(0));
    // One reference from B's sub-shader and one from A's copy of it.
    EXPECT_EQ(2, shared->GetRefCount());
    Destroy(b);
    EXPECT_EQ(1, shared->GetRefCount());
    // The pass is read after its first owner is gone, so this shows that the remaining reference
    // really keeps it alive.
    EXPECT_STREQ("b", a->GetLumivexShader()->GetSubShader(1).GetPass(0)->GetName().c_str());
}

TEST_F(RuntimeShaderTest, UnsupportedPassesTakeTheirModeOrRenderPathWithThem)
{
    // Forward add without programs takes forward base (same path); a shadow caster only its own mode.
    Shader* shader = Build(
        "RS/Trim", {RuntimeSubShader(0, {RuntimePass("ForwardBase", "base"), RuntimePass("ForwardAdd", "add", false),
                                         RuntimePass("ShadowCaster", "sc1"), RuntimePass("ShadowCaster", "sc2", false),
                                         RuntimePass("Meta", "meta")})});
    EXPECT_EQ("WARNING: Shader Unsupported: 'RS/Trim' - Pass 'add' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'RS/Trim' - Pass 'sc2' has no vertex shader\n",
              m_Log.Text());
    const SubShader& trimmed = shader->GetLumivexShader()->GetSubShader(0);
    // Of five passes one is left: 'add' takes 'base' with it, 'sc2' takes 'sc1', and Meta belongs
    // to neither group. The log names just the two passes that lacked programs, not the ones
    // removed along with them.
    ASSERT_EQ(1, trimmed.GetValidPassCount());
    EXPECT_STREQ("meta", trimmed.GetPass(0)->GetName().c_str());
    EXPECT_EQ(-1, trimmed.GetShadowCasterPassIndex());

    // Without a light mode, or with a vertex-lit one, the whole sub-shader goes.
    m_Log.Clear();
    SerializedPass onlyVertex = RuntimePass(nullptr, "v");
    // Only the vertex bit stays set. The fragment sub-program is still stored, but without its
    // mask bit the stage counts as absent.
    onlyVertex.m_ProgramMask = 1u << 1;
    Shader* sunk = Build("RS/Sunk", {RuntimeSubShader(0, {RuntimePass(nullptr), onlyVertex}),
                                     RuntimeSubShader(0, {RuntimePass(nullptr), RuntimePass("VertexLM", "", false)}),
                                     RuntimeSubShader(0, {RuntimePass(nullptr, "kept")})});
    // The first sub-shader goes because 'v' has no light mode, the second because of its VertexLM
    // pass, although each also holds a complete pass.
    ASSERT_EQ(1, sunk->GetLumivexShader()->GetSubShaderCount());
    EXPECT_STREQ("kept", sunk->GetLumivexShader()->GetSubShader(0).GetPass(0)->GetName().c_str());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Pass 'v' has no fragment shader\n"));

    // A pass of an unknown light mode counts as ALWAYS and says so.
    m_Log.Clear();
    Shader* odd = Build("RS/Odd", {RuntimeSubShader(0, {RuntimePass("Sideways")})});
    EXPECT_EQ(kPassAlways, odd->GetLumivexShader()->GetSubShader(0).GetPass(0)->GetLightMode());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Invalid lightMode: Sideways"));
}

TEST_F(RuntimeShaderTest, DeferredPassesWithoutDeviceSupportEmptyTheirSubShader)
{
    // Set before the build, because that is when passes are checked against the caps.
    GetGraphicsCaps().hasDeferredShading = false;
    Shader* shader = Build(
        "RS/NoDeferred", {RuntimeSubShader(0, {RuntimePass("Deferred")}), RuntimeSubShader(0, {RuntimePass(nullptr)})});
    EXPECT_EQ("WARNING: Shader Unsupported: 'RS/NoDeferred' - All passes removed\n", m_Log.Text());
    EXPECT_EQ(1, shader->GetLumivexShader()->GetSubShaderCount());
}

TEST_F(RuntimeShaderTest, BorrowedPassesOutliveTheirOwnerAndMissesDropTheSubShader)
{
    Shader* owner = Build("RS/Owner", {RuntimeSubShader(0, {RuntimePass(nullptr, "BASE"), RuntimePass(nullptr, "x")})});
    // Only the first of the five names resolves. The others fail for different reasons: pass names
    // are case-sensitive, "BASE" has no shader part, "/BASE" has an empty one, and RS/Nobody is
    // not registered. Each has its own sub-shader, so one miss can't hide another.
    Shader* user =
        Build("RS/User", {RuntimeSubShader(0, {RuntimeUsePass("RS/Owner/BASE")}),
                          RuntimeSubShader(0, {RuntimeUsePass("RS/Owner/base")}),
                          RuntimeSubShader(0, {RuntimeUsePass("BASE")}), RuntimeSubShader(0, {RuntimeUsePass("/BASE")}),
                          RuntimeSubShader(0, {RuntimeUsePass("RS/Nobody/BASE")})});
    EXPECT_TRUE(m_Log.Text().empty()) << "misses are silent: " << m_Log.Text();
    ASSERT_EQ(1, user->GetLumivexShader()->GetSubShaderCount());
    Pass* borrowed = user->GetLumivexShader()->GetSubShader(0).GetPass(0);
    // Same pointer, not an equal copy: borrowing adds a reference to the owner's pass.
    EXPECT_EQ(owner->GetLumivexShader()->GetSubShader(0).GetPass(0), borrowed);
    Destroy(owner);
    EXPECT_EQ(1, borrowed->GetRefCount());
    EXPECT_STREQ("BASE", borrowed->GetName().c_str());
}

TEST_F(RuntimeShaderTest, UsePassOfAShaderWithoutSubShadersOrRuntimeFormFindsNoPass)
{
    // A use pass read the first sub-shader of a shader that had none (or had no runtime form at all).
    Shader* empty = Declare("RS/Empty", {});
    empty->CreateAndPostLoad();
    ASSERT_EQ(nullptr, empty->GetLumivexShader()) << "no error shader here: no runtime form";
    // A runtime form whose every sub-shader was taken out while drawing.
    Shader* emptied = Build("RS/Emptied", {RuntimeSubShader(0, {RuntimePass(nullptr, "BASE")})});
    // Marking the sub-shader only flags it; the call after it does the removal. The IntShader
    // itself remains, now with a count of 0.
    emptied->GetLumivexShader()->GetSubShader(0).SetSupported(false);
    IntShader::RemoveUnsupportedSubShaders(*emptied->GetLumivexShader());
    ASSERT_EQ(0, emptied->GetLumivexShader()->GetSubShaderCount());
    // Both borrowing sub-shaders drop out and the shader's own pass moves up to index 0.
    Shader* user = Build("RS/Borrower", {RuntimeSubShader(0, {RuntimeUsePass("RS/Empty/BASE")}),
                                         RuntimeSubShader(0, {RuntimeUsePass("RS/Emptied/BASE")}),
                                         RuntimeSubShader(0, {RuntimePass(nullptr, "own")})});
    ASSERT_EQ(1, user->GetLumivexShader()->GetSubShaderCount());
    EXPECT_STREQ("own", user->GetLumivexShader()->GetSubShader(0).GetPass(0)->GetName().c_str());
}

TEST_F(RuntimeShaderTest, UsePassNamesLongerThanAnyFixedBufferStillResolve)
{
    // A use-pass shader name past 255 bytes overran the buffer it was copied into.
    const std::string longName = "RS/" + std::string(400, 'n');
    Build(longName.c_str(), {RuntimeSubShader(0, {RuntimePass(nullptr, "P")})});
    Shader* user = Build("RS/LongUser", {RuntimeSubShader(0, {RuntimeUsePass(longName + "/P")})});
    ASSERT_EQ(1, user->GetLumivexShader()->GetSubShaderCount());
    EXPECT_STREQ("P", user->GetLumivexShader()->GetSubShader(0).GetPass(0)->GetName().c_str());
}
} // namespace

namespace
{
// Programs whose bytes start with 0xFF fail to build; a real renderer, so failures count.
class RefusingVariantsDevice : public NullGfxDevice
{
public:
    // Overrides the renderer type that the base class reports.
    RefusingVariantsDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    GpuProgram* CreateGpuProgram(int type, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& out) override
    {
        // Empty code is checked first so that source[0] is not read out of range. Such programs go
        // on to the null device and build normally, which is why plain RuntimePass shaders work
        // here and can act as the default shader.
        return !source.empty() && source[0] == 0xFF ? nullptr : NullGfxDevice::CreateGpuProgram(type, source, out);
    }
};

// A pass whose vertex stage has `failing` refused variants (keywords 1, 2, ...), then `working` good
// ones; for no keywords every variant scores alike, so the refused ones are met first.
SerializedPass PassWithVariants(int working, int failing)
{
    SerializedPass pass = RuntimePass(nullptr, "variants");
    // The plain variant without keywords would match the empty request exactly and win at once, so
    // it is removed before the numbered ones are added.
    pass.m_Programs[1].m_SubPrograms.clear();
    // Retries exclude the requested (empty) set in every stage: the fragment variant has its own.
    pass.m_Programs[2].m_SubPrograms[0].m_KeywordSet.Enable(50);
    for (int i = 0; i < working + failing; ++i)
    {
        SerializedSubProgram record;
        record.m_ProgramCode.push_back(i < failing ? uint8_t(0xFF) : uint8_t(i));
        // Variant i has keyword i + 1 alone, so a test can tell from the keywords which variant
        // was chosen.
        record.m_KeywordSet.Enable(i + 1);
        pass.m_Programs[1].m_SubPrograms.push_back(record);
    }
    return pass;
}

// Adds a device that can refuse programs, and cleans up the default shader and the error queue
// that draws may leave behind.
class PassProgramsTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        // Installed before the test builds any shader, so their programs are created through this
        // device.
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The default shader is usually one that the base TearDown destroys, so the global pointer
        // is cleared first.
        gDefaultShader = nullptr;
        // Works off shaders still queued for repair while they exist; the base TearDown destroys
        // them next.
        Shader::HandleShadersWithErrors();
        RuntimeShaderTest::TearDown();
        // The device goes back last, so it is still installed while the shaders and their programs
        // are destroyed. It is a member of the fixture, so the global must not point to it after
        // the test.
        SetGfxDevice(m_SavedDevice);
    }
    // The reference stays valid only while the shader keeps its runtime form and first sub-shader.
    Pass& FirstPass(Shader* shader) { return *shader->GetLumivexShader()->GetSubShader(0).GetPass(0); }

    RefusingVariantsDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
};

TEST_F(PassProgramsTest, RefusedVariantsAreRetriedThenTheDefaultShaderDraws)
{
    Shader* fallback = Build("RS/Default", {RuntimeSubShader(0, {RuntimePass(nullptr, "default")})});
    gDefaultShader = fallback;
    ShaderPassContext context;
    // One slot for each program stage, with the same indices as m_Programs: 1 is vertex, 2 is
    // fragment.
    const SubProgram* stages[6] = {};

    // Nine refused variants: the tenth match finds the good one.
    Shader* recovers = Build("RS/Recovers", {RuntimeSubShader(0, {PassWithVariants(1, 9)})});
    FirstPass(recovers).FindSubProgramsToUse(context, recovers, stages);
    ASSERT_NE(nullptr, stages[1]);
    // Indices 0 to 8 are refused and index 9 works; its keyword is 9 + 1 = 10.
    EXPECT_TRUE(stages[1]->GetKeywords().IsEnabled(10));
    EXPECT_NE(nullptr, stages[1]->GetGpuProgram());
    EXPECT_EQ(FirstPass(recovers).GetProgram(2)->GetSubProgram(0), stages[2]);

    // Ten refused: the default shader's first pass instead, and the shader is queued for repair.
    Shader* fails = Build("RS/Fails", {RuntimeSubShader(0, {PassWithVariants(1, 10)})});
    // The good variant is now the eleventh match and is not reached. The probe is made before the
    // draw and read after the queue has been handled, so it sees the reset that the handling
    // causes.
    MaterialResetProbe probe;
    FirstPass(fails).FindSubProgramsToUse(context, fails, stages);
    EXPECT_EQ(FirstPass(fallback).GetProgram(1)->GetSubProgram(0), stages[1]);
    EXPECT_EQ(FirstPass(fallback).GetProgram(2)->GetSubProgram(0), stages[2]);
    Shader::HandleShadersWithErrors();
    EXPECT_TRUE(probe.WasReset());
}

TEST_F(PassProgramsTest, EveryDrawOfAPassWhoseProgramsWereRefusedTakesTheDefaultShader)
{
    // Only the first draw of a pass whose every variant was refused took the default shader: it
    // removed them, and a later draw that frame matched nothing and was not failed over.
    Shader* fallback = Build("RS/Default", {RuntimeSubShader(0, {RuntimePass(nullptr, "default")})});
    gDefaultShader = fallback;
    // There is no working variant here, so no draw can succeed through a leftover good program.
    Shader* refused = Build("RS/AllRefused", {RuntimeSubShader(0, {PassWithVariants(0, 3)})});
    ShaderPassContext context;
    for (int draw = 0; draw < 3; ++draw)
    {
        SCOPED_TRACE(draw);
        // Fresh null slots for each draw, or pointers left by the first one could make the later
        // checks pass.
        const SubProgram* stages[6] = {};
        FirstPass(refused).FindSubProgramsToUse(context, refused, stages);
        EXPECT_EQ(FirstPass(fallback).GetProgram(1)->GetSubProgram(0), stages[1]);
        EXPECT_EQ(FirstPass(fallback).GetProgram(2)->GetSubProgram(0), stages[2]);
    }
}

TEST_F(PassProgramsTest, WithoutADefaultShaderAFailedPassDrawsNothingAndIsStillQueued)
{
    // A failed pass took the missing default shader's runtime form and read through null.
    ASSERT_EQ(nullptr, Shader::GetDefault());
    Shader* fails = Build("RS/NoDefault", {RuntimeSubShader(0, {PassWithVariants(0, 12)})});
    ShaderPassContext context;
    const SubProgram* stages[6] = {};
    MaterialResetProbe probe;
    FirstPass(fails).FindSubProgramsToUse(context, fails, stages);
    for (const SubProgram* stage : stages)
        EXPECT_EQ(nullptr, stage);
    Shader::HandleShadersWithErrors();
    EXPECT_TRUE(probe.WasReset());
}

// Every component of the default gets the same value, so a test can check any one of them. The
// cube dimension is set for all types but matters only to textures.
SerializedProperty RuntimeProperty(const char* name, int type, uint32_t flags, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    property.m_Flags = flags;
    for (float& component : property.m_DefValue)
        component = value;
    property.m_DefTexture.m_TexDim = kTexDimCUBE;
    return property;
}

TEST_F(RuntimeShaderTest, DeclaredDefaultsAndTheStatesPropertiesReachTheRuntimeShader)
{
    const uint32_t kGamma = 1u << 5;
    Shader* fallback = Declare("RS/PropsFallback", {});
    SerializedPass fallbackPass = RuntimePass(nullptr, "fb");
    fallbackPass.m_State.zTest.name = FastPropertyName("rs_FallbackTest");
    fallback->GetParsedForm()->m_SubShaders = {RuntimeSubShader(0, {fallbackPass})};
    fallback->CreateAndPostLoad();

    SerializedPass first = RuntimePass(nullptr, "a"), second = RuntimePass(nullptr, "b");
    first.m_State.rtBlend[0].blendOp.name = FastPropertyName("rs_Op");
    // Both passes name rs_Op, which lets the list check further down show that a repeated property
    // is entered once.
    second.m_State.rtBlend[0].blendOp.name = FastPropertyName("rs_Op");
    second.m_State.culling.name = FastPropertyName("rs_Cull");
    Shader* shader = Declare("RS/Props", {RuntimeSubShader(0, {first, second})}, "RS/PropsFallback");
    shader->GetParsedForm()->m_PropInfo.m_Props = {
        // The declared types fold into fewer sheet types: colour and vector become kVector, float
        // and range become kFloat. A colour is marked gamma-space even without the flag, while the
        // others need kGamma. Type 9 matches no known type and is left out of the sheet.
        RuntimeProperty("rs_Tint", SerializedProperty::kColor, 0, 0.5f),
        RuntimeProperty("rs_Dir", SerializedProperty::kVector, kGamma, 0.25f),
        RuntimeProperty("rs_Plain", SerializedProperty::kVector, 0, 0.75f),
        RuntimeProperty("rs_Op", SerializedProperty::kFloat, 0, 2.0f),
        RuntimeProperty("rs_Cull", SerializedProperty::kRange, kGamma, 1.0f),
        RuntimeProperty("rs_Tex", SerializedProperty::kTexture, 0, 0.0f),
        RuntimeProperty("rs_Other", 9, 0, 3.0f),
    };
    shader->CreateAndPostLoad();
    const IntShader& runtime = *shader->GetLumivexShader();

    const ShaderPropertySheet& defaults = *runtime.GetDefaultProperties();
    const struct
    {
        const char* name;
        ShaderPropertySheet::PropertyType type;
        bool gamma;
    } declared[] = {
        {"rs_Tint", ShaderPropertySheet::kVector, true},   {"rs_Dir", ShaderPropertySheet::kVector, true},
        {"rs_Plain", ShaderPropertySheet::kVector, false}, {"rs_Op", ShaderPropertySheet::kFloat, false},
        {"rs_Cull", ShaderPropertySheet::kFloat, true},    {"rs_Tex", ShaderPropertySheet::kTexture, false}};
    for (const auto& d : declared)
    {
        // The lookup needs the right type as well as the name, so a position of 0 or more also
        // confirms how the declared type was mapped.
        const int position = defaults.FindProperty(FastPropertyName(d.name), d.type);
        ASSERT_GE(position, 0) << d.name;
        EXPECT_EQ(d.gamma, (defaults.GetDescriptor(position) & ShaderPropertySheet::kGammaSpaceBit) != 0) << d.name;
    }
    EXPECT_FALSE(defaults.HasProperty(FastPropertyName("rs_Other")));
    EXPECT_EQ(2.0f,
              *defaults.GetFloatValue(defaults.FindProperty(FastPropertyName("rs_Op"), ShaderPropertySheet::kFloat)));
    EXPECT_EQ(
        0.75f,
        defaults.GetVectorValue(defaults.FindProperty(FastPropertyName("rs_Plain"), ShaderPropertySheet::kVector))->x);
    const int texture = defaults.FindProperty(FastPropertyName("rs_Tex"), ShaderPropertySheet::kTexture);
    EXPECT_EQ(kTexDimCUBE, defaults.GetTextureProperty(texture)->texEnv.m_RequiredTexDim);

    // A sheet made from the defaults is a copy the caller owns.
    ShaderPropertySheet* copy = runtime.CreatePropertySheet(kMemTempAlloc);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(defaults.GetPropertyCount(), copy->GetPropertyCount());
    // Writing to the copy and then reading 2 from the defaults shows that the two sheets don't
    // share storage.
    copy->SetFloat(FastPropertyName("rs_Op"), 5.0f);
    EXPECT_EQ(2.0f,
              *defaults.GetFloatValue(defaults.FindProperty(FastPropertyName("rs_Op"), ShaderPropertySheet::kFloat)));
    TAVLO_DELETE(copy, kMemShader);

    // Own passes, then the fallback's, each property once; the fallback's is not declared here.
    const std::vector<int> affecting = {FastPropertyName("rs_Op").index, FastPropertyName("rs_Cull").index,
                                        FastPropertyName("rs_FallbackTest").index};
    EXPECT_EQ(affecting, std::vector<int>(runtime.GetPropsAffectingStateBlocks().begin(),
                                          runtime.GetPropsAffectingStateBlocks().end()));
    EXPECT_FALSE(runtime.GetSubShader(0).GetPass(0)->GetState().GetStatePropertyMissing());
    // Index 1 is the sub-shader appended from the fallback. Its depth test names rs_FallbackTest,
    // which no property list declares, so its state is flagged as missing a property.
    EXPECT_TRUE(runtime.GetSubShader(1).GetPass(0)->GetState().GetStatePropertyMissing());
}

TEST_F(PassProgramsTest, StateBlocksForAKeyAreMadeOnceOnEveryPass)
{
    Shader* shader = Build("RS/Blocks", {RuntimeSubShader(0, {RuntimePass(nullptr, "a"), RuntimePass(nullptr, "b")}),
                                         RuntimeSubShader(0, {RuntimePass(nullptr, "c")})});
    IntShader& runtime = *shader->GetLumivexShader();
    ShaderPropertySheet local(kMemShader), global(kMemShader);
    // The second round repeats the key. If it added a block again, each pass would hold three
    // entries instead of two.
    for (int round = 0; round < 2; ++round)
        runtime.CreateStateBlocksForKey(77, local, global);
    for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
        for (int p = 0; p < runtime.GetSubShader(s).GetValidPassCount(); ++p)
        {
            const auto& entries = runtime.GetSubShader(s).GetPass(p)->GetState().GetDeviceStates();
            ASSERT_EQ(2u, entries.size()) << s << " " << p;
            // The entry with key 0 is there besides the requested one and stays in front of it.
            EXPECT_EQ(0u, entries[0].key);
            EXPECT_EQ(77u, entries[1].key);
        }
}
} // namespace
} // namespace Lumivex
