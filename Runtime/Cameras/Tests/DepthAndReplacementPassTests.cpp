// Depth and replacement passes: which nodes give items, the packed draw keys and sort orders, the
// split over render jobs, and what the render jobs apply and draw.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/DepthPass.h"
#include "Runtime/Cameras/ReplacementPass.h"
#include "Runtime/Cameras/ShadowCasterRendering.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// "apply <pass>[ depth][ instanced]" (depth: "SHADOWS_DEPTH" on while the pass applies; instanced:
// "INSTANCING_ON" on), "draw <node>" and "instanced <node>...".
std::vector<std::string> s_DepthPassLog;
// Both service hooks below hand out the address of this one object, so it has to be static: the
// pointer must stay valid for jobs that run after the entry point has returned.
ChannelAssigns s_DepthPassChannels;
// The vertex stage an instanced pass applies with, when a test sets one.
const Lumivex::SubProgram* s_DepthPassVertexVariant = nullptr;

// Replaces the apply step with one that only writes to the log, so a test can read the sequence of
// applies and draws as text. The lambda captures nothing; whatever a test wants to pass in or read
// back goes through the file's statics.
MaterialShaderServices DepthPassServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext& context, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms* chosen) -> const ChannelAssigns*
        {
            std::string line = "apply " + std::string(pass.GetName().c_str());
            // Keywords are read from the context passed to this apply, not from the caller's, so
            // the suffix shows the state the pass really ran with.
            if (context.keywords.IsEnabled(keywords::Find("SHADOWS_DEPTH")))
                line += " depth";
            if (context.keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn))
                line += " instanced";
            // A caller may pass no array for the chosen stages. When it does pass one, slot 1 is
            // the vertex stage; it receives null unless the instancing test has set a variant.
            if (chosen != nullptr)
                (*chosen)[1] = s_DepthPassVertexVariant;
            s_DepthPassLog.push_back(line);
            return &s_DepthPassChannels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns* { return &s_DepthPassChannels; };
    return services;
}

// Stands in for a renderer's draw callback. It ignores everything but the node index, so the log
// tells which node was drawn and when, but not which sub-mesh.
void DepthPassTestDraw(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    s_DepthPassLog.push_back("draw " + std::to_string(nodeIndex));
}

void DepthPassTestDrawInstanced(RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns&)
{
    // "multi" marks a run that arrived without instancing data. No expected text contains it, so
    // such a run fails the exact comparisons.
    std::string line = data.instancing != nullptr ? "instanced" : "multi";
    for (uint32_t i = 0; i < data.count; ++i)
        line += " " + std::to_string(data.instances[i].nodeIndex);
    s_DepthPassLog.push_back(line);
}

// Ends every entry with a newline, the last one too, and gives an empty string for an empty log.
// Expected texts therefore finish with "\n" unless nothing was drawn.
std::string DepthPassLogText()
{
    std::string text;
    for (const std::string& line : s_DepthPassLog)
        text += line + "\n";
    return text;
}

// Keeps the items in the order the pass holds them, so comparing the result checks their order as
// well as which nodes were kept.
std::vector<uint32_t> DepthItemNodes(const DepthPass& pass)
{
    std::vector<uint32_t> nodes;
    for (const RODataDepthPass& item : pass.GetItems())
        nodes.push_back(item.nodeIndex);
    return nodes;
}

// One sub-shader: its passes as (name, light mode), and its "RenderType" value ("" for none).
class DepthAndReplacementPassTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        keywords::Initialize();
        // The previous services, device and build settings are saved as each is replaced, because
        // all three are global and outlive the test.
        m_SavedServices = SetMaterialShaderServices(DepthPassServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_Scene = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
        m_SavedBuildSettings = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        // The BuildSettings object is made by New, so the fixture destroys it; the context only
        // points at it until TearDown puts the old pointer back.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, New<BuildSettings>());
        s_DepthPassLog.clear();
        // Nodes point into the storage of the inner vectors, so each inner vector has to live as
        // long as its node. Reserving keeps the outer vector from growing for up to 64 nodes.
        m_Slots.reserve(64);
    }
    void TearDown() override
    {
        // Has to come before the loop that destroys m_Objects, or the context would be left
        // pointing at a destroyed BuildSettings.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_SavedBuildSettings);
        // Each pass holds a reference on the scene while it lives, so a count of 1 means that no
        // pass or held job survived the test. The fixture's own reference is the last one, given
        // up by the next line.
        ASSERT_EQ(m_Scene->GetRefCount(), 1u);
        m_Scene->Release();
        // Destroys in reverse order of creation: a material is made after the shader it uses, so
        // it goes before that shader.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        CameraFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        // Every object made here is recorded in m_Objects, which owns it. Tests must not destroy
        // these objects themselves, or TearDown would destroy them a second time.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    Shader* NewShader(const std::vector<CameraTesting::TestSubShader>& subShaders)
    {
        Shader* shader = New<Shader>();
        CameraTesting::BuildTestShader(*shader, "Test/Depth", subShaders);
        return shader;
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // A node with one material slot, its bounds centred at (0, 0, z).
    RenderNode& AddNode(Material* material, float z, int customQueue = -1, int castShadows = 1)
    {
        RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
        const uint32_t index = queue.GetNodeCount();
        // The array has to hold the new node before the count covers it. The old count is the new
        // node's index, so nodes are numbered from 0 in the order of the calls, and the expected
        // logs use those numbers.
        queue.GetNodes().resize_initialized(index + 1, RenderNode());
        queue.SetNodeCount(index + 1);
        m_Slots.push_back(std::vector<RenderNodeMaterial>{{material->GetInstanceID(), customQueue}});
        RenderNode& node = queue.GetNode(index);
        node.materialCount = 1;
        node.materials = m_Slots.back().data();
        node.renderCallback = &DepthPassTestDraw;
        node.rendererData.m_TransformInfo.worldAABB.m_Center = Vector3f(0, 0, z);
        // Overwrites the whole flags word, so the casting mode is the only renderer flag that is
        // set.
        node.rendererData.m_RendererFlags = uint32_t(castShadows) << BaseRenderer::kCastShadowsShift;
        return node;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_SavedBuildSettings = nullptr;
    MaterialShaderServices m_SavedServices;
    SharedRendererScene* m_Scene = nullptr;
    // One inner vector for each node, in node order. A test that assigns new contents to an entry
    // must set the node's materials pointer again, since the assignment can move the storage.
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<Object*> m_Objects;
};
} // namespace

// Reads each field of the 64-bit key back by shift and mask: mesh in bits 0-15, first sub-mesh in
// 16-23, material in 24-31, depth in 32-41, static batch in 42-55 and sub-shader in 56-63. A
// higher field outweighs all those below it when keys are compared.
TEST(DepthAndReplacementPass, DrawKeysPackMeshBatchMaterialDepthAndSubShader)
{
    RenderNode node;
    // Wider than the 16-bit mesh field on purpose: only 0x2345 may survive, and the extra bit must
    // not spill into the sub-mesh field above.
    node.meshID = 0x12345;
    const uint64_t near = CalculateDepthOrReplacementDrawKey(node, 0x2A4, -1.0F, 3);
    const uint64_t far = CalculateDepthOrReplacementDrawKey(node, 0x2A4, -10.0F, 3);
    // The depth field equals the top ten bits of the float: sign, exponent and one mantissa bit.
    // -1.0 is 0xBF800000, and shifted right by 22 that is 0x2FE; -10.0 is 0xC1200000, giving
    // 0x304. Among negative distances a larger magnitude gives a larger number, so nearer items
    // sort first.
    EXPECT_EQ(near >> 32 & 0x3FF, 0x2FEu);
    EXPECT_EQ(far >> 32 & 0x3FF, 0x304u);
    EXPECT_LT(near, far);
    EXPECT_EQ(near & 0xFFFF, 0x2345u);
    EXPECT_EQ(near >> 16 & 0xFF, 0u);
    EXPECT_EQ(near >> 24 & 0xFF, 0x52u); // 0x2A4 >> 1, low 8 bits
    // A node outside any static batch has all ones here, so with equal sub-shaders it sorts after
    // batched nodes whose mesh bits are lower.
    EXPECT_EQ(near >> 42 & 0x3FFF, 0x3FFFu);
    EXPECT_EQ(near >> 56, 3u);

    // Each input is wider than its field: 0x107 must come back as 0x07, and the sub-shader 0x1FF
    // as 0xFF. With a sub-mesh count set, the batch field takes the low 14 bits of the mesh, which
    // puts nodes of one batch together before depth is looked at.
    node.rendererData.m_StaticBatchInfo.firstSubMesh = 0x107;
    node.rendererData.m_StaticBatchInfo.subMeshCount = 2;
    const uint64_t batched = CalculateDepthOrReplacementDrawKey(node, -2, 0.0F, 0x1FF);
    EXPECT_EQ(batched >> 16 & 0xFF, 0x07u);
    EXPECT_EQ(batched >> 24 & 0xFF, 0xFFu); // a negative identifier shifts as unsigned
    EXPECT_EQ(batched >> 32 & 0x3FF, 0u);
    EXPECT_EQ(batched >> 42 & 0x3FFF, 0x2345u & 0x3FFF);
    EXPECT_EQ(batched >> 56, 0xFFu);
}

// The expected counts fit items / 256 + 1 jobs, capped by the workers: 255 items give 1 job, 256
// give 2, 513 give 3, and 5000 would give 20 but stop at 8. Zero items still give one job, with an
// empty range.
TEST(DepthAndReplacementPass, JobSplitsByItemCountAndWorkers)
{
    struct Case
    {
        int items;
        int threads;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {513, 8, {171, 171, 171}}, {700, 8, {233, 233, 234}}, {100, 8, {100}},
        {1000, 2, {500, 500}},     {1000, 1, {1000}},         {0, 8, {0}},
        {255, 8, {255}},           {256, 8, {128, 128}},      {5000, 8, {625, 625, 625, 625, 625, 625, 625, 625}},
    };
    for (const Case& c : cases)
    {
        // Eight entries are enough because no case has more than eight workers and the job count
        // does not exceed the workers.
        DepthOrReplacementJobRange ranges[8];
        const int jobs = CalculateDepthOrReplacementJobRanges(c.items, c.threads, ranges);
        ASSERT_EQ(jobs, int(c.counts.size())) << c.items << " items, " << c.threads << " workers";
        // Follows the end of the previous range, so the checks prove that the ranges touch without
        // gaps or overlaps and add up to all items. The last job takes the remainder: 700 over 3
        // jobs is 233, 233 and 234.
        int next = 0;
        for (int i = 0; i < jobs; ++i)
        {
            EXPECT_EQ(ranges[i].firstItem, next);
            EXPECT_EQ(ranges[i].itemCount, c.counts[size_t(i)]) << c.items << " items, job " << i;
            next += ranges[i].itemCount;
        }
        EXPECT_EQ(next, c.items);
    }
    // Without graphics jobs one job records everything.
    ShaderPassContext context;
    context.jobifiedRendering = false;
    EXPECT_EQ(GetDepthOrReplacementThreadCount(context), 1);
}

TEST(DepthAndReplacementPass, ReplacementItemsSortByLayerThenKeyThenHigherTieBreak)
{
    auto item = [](uint32_t sortKey, uint64_t drawKey, uint16_t tieBreak)
    {
        // Fields that are not set stay zero, so two items differ only in the three values given
        // and the result can come from nothing else.
        RODataReplacement r = {};
        r.nodeSortKey = sortKey;
        r.drawKey = drawKey;
        r.sortTieBreak = tieBreak;
        return r;
    };
    const ROSorterReplacement before;
    // Checked in both directions: the item with the higher tie-break goes first, and the swapped
    // call must be false, as a strict ordering for sorting requires.
    EXPECT_TRUE(before(item(0x80008000, 7, 5), item(0x80008000, 7, 2)));
    EXPECT_FALSE(before(item(0x80008000, 7, 2), item(0x80008000, 7, 5)));
    EXPECT_TRUE(before(item(0x80008000, 6, 0), item(0x80008000, 7, 9)));
    // A higher sorting layer comes after every item of a lower one, whatever its draw key.
    EXPECT_TRUE(before(item(0x80008000, ~0ull, 0), item(0x80018000, 0, 9)));
    EXPECT_FALSE(before(item(0x80018000, 0, 9), item(0x80008000, ~0ull, 0)));
}

TEST_F(DepthAndReplacementPassTest, DepthItemsKeepOpaqueCastersOnlyAndReplacementKeepsShadowsOnlyNodes)
{
    Shader* caster = NewShader({{{{"Base", "ForwardBase"}, {"Caster", "ShadowCaster"}}, "Opaque", ""}});
    Shader* noCaster = NewShader({{{{"Base", "ForwardBase"}}, "Opaque", ""}});
    Shader* transparent = NewShader({{{{"Caster", "ShadowCaster"}}, "Opaque", "Transparent"}});
    Material* casterMaterial = NewMaterial(caster);
    // 2500 is the last queue the depth pass accepts; the next node, at 2501, is the first one it
    // drops.
    AddNode(casterMaterial, -1.0F, 2500);                    // 0: kept
    AddNode(casterMaterial, -2.0F, 2501);                    // 1: transparent queue
    AddNode(NewMaterial(noCaster), -3.0F);                   // 2: no caster pass
    AddNode(casterMaterial, -4.0F, -1, 3);                   // 3: shadows only
    AddNode(casterMaterial, -5.0F);                          // 4: the shader's queue (2000)
    AddNode(NewMaterial(transparent), -6.0F);                // 5: the shader's queue (3000)
    // The slot that AddNode made is still there; it is the zero count that makes the node one
    // without materials.
    AddNode(casterMaterial, -7.0F, -1, 0).materialCount = 0; // 6: no materials

    DepthPass depth(*m_Scene);
    depth.Prepare(Matrix4x4f::identity, m_Scene->GetRenderNodeQueue(), ShaderReplaceData(), false);
    EXPECT_EQ(DepthItemNodes(depth), (std::vector<uint32_t>{0, 4}));

    // With a replacement shader its caster pass decides; the material's own does not matter.
    ShaderReplaceData withCaster;
    withCaster.replacementShader = caster;
    DepthPass replaced(*m_Scene);
    replaced.Prepare(Matrix4x4f::identity, m_Scene->GetRenderNodeQueue(), withCaster, false);
    // Node 2 comes in because the replacement brings the caster pass its own shader lacks. Node 5
    // stays out: its queue still comes from its own material's shader, so replacing the shader
    // does not make it opaque. Nodes 1 and 3 are dropped for their queue and casting mode as
    // before.
    EXPECT_EQ(DepthItemNodes(replaced), (std::vector<uint32_t>{0, 2, 4}));
    for (const RODataDepthPass& item : replaced.GetItems())
        EXPECT_EQ(item.shader, caster);
    ShaderReplaceData withoutCaster;
    withoutCaster.replacementShader = noCaster;
    DepthPass dropped(*m_Scene);
    dropped.Prepare(Matrix4x4f::identity, m_Scene->GetRenderNodeQueue(), withoutCaster, false);
    // Nodes 0 and 4 have a caster pass in their own shader, yet they are dropped too: there is no
    // fallback from the replacement to the material's shader.
    EXPECT_TRUE(dropped.GetItems().empty());

    // The replacement pass keeps every node with materials, shadows-only ones included.
    ShaderReplaceData replacement;
    replacement.replacementShader = noCaster;
    ReplacementPass pass(*m_Scene);
    pass.Prepare(Matrix4x4f::identity, m_Scene->GetRenderNodeQueue(), replacement);
    std::vector<uint32_t> nodes;
    for (const RODataReplacement& item : pass.GetItems())
        nodes.push_back(item.nodeIndex);
    // Only node 6, which has no materials, is missing. Neither the queue nor the lack of a caster
    // pass matters here, so nodes 1 and 5 are kept as well.
    EXPECT_EQ(nodes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(DepthAndReplacementPassTest, ListFormPreparesEachEntryOnceForItsOwnSlotAndDistance)
{
    Shader* caster = NewShader({{{{"Caster", "ShadowCaster"}}, "", ""}});
    Material* a = NewMaterial(caster);
    Material* b = NewMaterial(caster);
    RenderNode& node = AddNode(a, -1.0F);
    // The assignment can move the slot storage, so the node's pointer and count are set again
    // right after it.
    m_Slots.back() = {{a->GetInstanceID(), -1}, {b->GetInstanceID(), -1}, {a->GetInstanceID(), 2600}};
    node.materials = m_Slots.back().data();
    node.materialCount = 3;
    RenderObjectList list(kMemDefault);
    RenderObjectData entry = {};
    entry.nodeIndex = 0;
    entry.materialIndex = 1;
    // Differs from the node's own centre at -1.0 on purpose, so the key shows which of the two
    // distances was used.
    entry.distance = -10.0F;
    entry.shader = nullptr;
    list.push_back(entry);
    entry.materialIndex = 2; // queue 2600: dropped
    list.push_back(entry);
    // The scene has one node, so index 7 is outside the queue. The entry has to be skipped before
    // the node is read.
    entry.nodeIndex = 7; // past the queue: ignored
    list.push_back(entry);
    DepthPass pass(*m_Scene);
    pass.Prepare(Matrix4x4f::identity, list, m_Scene->GetRenderNodeQueue(), ShaderReplaceData(), false);
    ASSERT_EQ(pass.GetItems().size(), 1u);
    EXPECT_EQ(pass.GetItems()[0].materialIndex, 1);
    // 0x304 is the bucket of -10.0, the entry's distance; the node's centre at -1.0 would have
    // given 0x2FE.
    EXPECT_EQ(pass.GetItems()[0].drawKey >> 32 & 0x3FF, 0x304u);
}

TEST_F(DepthAndReplacementPassTest, DepthJobAppliesTheCasterPassOncePerStateAndDrawsNearestFirst)
{
    Shader* caster = NewShader({{{{"Base", "ForwardBase"}, {"Caster", "ShadowCaster"}}, "", ""}});
    Material* material = NewMaterial(caster);
    Material* other = NewMaterial(caster);
    AddNode(material, -9.0F); // 0
    AddNode(material, -1.0F); // 1
    AddNode(material, -4.0F); // 2
    ShaderPassContext context;
    // Gives the caller's context a keyword of its own, so that the check after the pass can notice
    // a change leaking back.
    context.keywords.Enable(keywords::Find("SHADOWS_SCREEN"));
    RenderObjectList list(kMemDefault);
    for (uint32_t i = 0; i < 3; ++i)
    {
        RenderObjectData entry = {};
        entry.nodeIndex = i;
        // The list form sorts by the distance in the entry, so the entry gets the same z that the
        // node's bounds have.
        entry.distance = m_Scene->GetRenderNodeQueue().GetNode(i).rendererData.m_TransformInfo.worldAABB.m_Center.z;
        list.push_back(entry);
    }
    RenderSceneDepthPass(list, *m_Scene, ShaderReplaceData(), true, context);
    // All three nodes share one material and therefore one state, so a single apply serves them.
    // Their depth fields are 0x2FE for node 1 at -1, 0x302 for node 2 at -4 and 0x304 for node 0
    // at -9, which is the draw order.
    EXPECT_EQ(DepthPassLogText(), "apply Caster depth\ndraw 1\ndraw 2\ndraw 0\n");
    // The jobs work on copies: the caller's keywords are untouched.
    EXPECT_TRUE(context.keywords.IsEnabled(keywords::Find("SHADOWS_SCREEN")));

    // At -2 the depth field is 0x300, between node 1 (0x2FE) and node 2 (0x302), so this node
    // lands in the middle of the run.
    AddNode(other, -2.0F); // 3
    s_DepthPassLog.clear();
    RenderSceneDepthPass(*m_Scene, ShaderReplaceData(), true, context);
    // Depth decides before the material: the other material's node splits the run.
    EXPECT_EQ(DepthPassLogText(), "apply Caster depth\ndraw 1\napply Caster depth\ndraw 3\n"
                                  "apply Caster depth\ndraw 2\ndraw 0\n");

    // Nothing at all without nodes or items.
    s_DepthPassLog.clear();
    // The scene still has four nodes here, so this shows that an empty list means nothing to draw
    // and not the whole scene.
    RenderSceneDepthPass(RenderObjectList(kMemDefault), *m_Scene, ShaderReplaceData(), true, context);
    SharedRendererScene* empty = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
    RenderSceneDepthPass(*empty, ShaderReplaceData(), true, context);
    empty->Release();
    EXPECT_TRUE(s_DepthPassLog.empty());
}

TEST_F(DepthAndReplacementPassTest, ReplacementDrawsEveryPassOfEveryItemOnItsOwn)
{
    Shader* own = NewShader({{{{"Base", "ForwardBase"}}, "Opaque", ""}});
    // The material's own shader is tagged "Opaque", so the first sub-shader with its two passes is
    // picked and "Other" must not appear in the log.
    Shader* replacement =
        NewShader({{{{"First", "Always"}, {"Second", "Always"}}, "Opaque", ""}, {{{"Other", "Always"}}, "Glass", ""}});
    Material* material = NewMaterial(own);
    AddNode(material, -2.0F).sortTieBreak = 2; // 0
    AddNode(material, -2.0F).sortTieBreak = 5; // 1: same keys, higher tie-break first
    ShaderPassContext context;
    RenderSceneShaderReplacement(*m_Scene, replacement, "RenderType", context);
    // An item runs through all its passes before the next item starts, and the state is applied
    // again even though both items share a material. The missing " depth" suffix shows that this
    // pass does not turn on SHADOWS_DEPTH.
    EXPECT_EQ(DepthPassLogText(),
              "apply First\ndraw 1\napply Second\ndraw 1\napply First\ndraw 0\napply Second\ndraw 0\n");

    // An empty tag name takes the first sub-shader for every material.
    s_DepthPassLog.clear();
    Shader* glassOnly = NewShader({{{{"Glass", "Always"}}, "Glass", ""}});
    RenderSceneShaderReplacement(*m_Scene, glassOnly, "RenderType", context);
    // No sub-shader of the replacement is tagged "Opaque", so the nodes are left out and not drawn
    // with their own shader.
    EXPECT_EQ(DepthPassLogText(), "");
    RenderSceneShaderReplacement(*m_Scene, glassOnly, "", context);
    EXPECT_EQ(DepthPassLogText(), "apply Glass\ndraw 1\napply Glass\ndraw 0\n");
}

TEST_F(DepthAndReplacementPassTest, NullReplacementShaderMakesNoPassAndDrawsNothing)
{
    // A null replacement shader made a pass whose render jobs would draw with it.
    Material* material = NewMaterial(NewShader({{{{"Base", "ForwardBase"}}, "Opaque", ""}}));
    AddNode(material, -2.0F);
    RenderObjectList list(kMemDefault);
    RenderObjectData entry = {};
    // The zeroed entry names node 0, which exists, so the list is not empty and the null shader is
    // the only reason left for drawing nothing.
    list.push_back(entry);
    ShaderPassContext context;
    // The log cannot tell a pass that was never made from one that was made and drew nothing; the
    // creation counter can.
    const uint32_t before = GetReplacementPassCreatedCount();
    RenderSceneShaderReplacement(*m_Scene, nullptr, "RenderType", context);
    RenderSceneShaderReplacement(list, *m_Scene, nullptr, "", context);
    // A default ShaderReplaceData carries no replacement shader, so this form must stop just like
    // the two that are given nullptr.
    RenderSceneShaderReplacement(list, *m_Scene, ShaderReplaceData(), context);
    EXPECT_EQ(GetReplacementPassCreatedCount(), before);
    EXPECT_TRUE(s_DepthPassLog.empty());
    EXPECT_EQ(m_Scene->GetRefCount(), 1u);
}

// Here a smaller z is nearer, unlike in the depth pass tests, which use negative distances.
// Two-sided casters form a later group: node 2 is the nearest at 0.1 and is still drawn last.
TEST_F(DepthAndReplacementPassTest, ShadowCastersDrawFrontToBackOneSidedFirstWithOnePassPerMaterialKey)
{
    Shader* caster = NewShader({{{{"Base", "ForwardBase"}, {"Caster", "ShadowCaster"}}, "", ""}});
    Shader* noCaster = NewShader({{{{"Base", "ForwardBase"}}, "", ""}});
    Material* material = NewMaterial(caster);
    AddNode(material, 0.5F);                   // 0: farther
    AddNode(material, 0.2F);                   // 1: nearer
    AddNode(NewMaterial(caster), 0.1F, -1, 2); // 2: two-sided, nearest
    AddNode(material, 0.3F);                   // 3: not in this cascade
    AddNode(NewMaterial(noCaster), 0.3F);      // 4: no caster pass: no caster
    dynamic_array<ShadowCasterData> casters(kMemDefault);
    dynamic_array<ShadowCasterPartData> parts(kMemDefault);
    BuildShadowCasters(m_Scene->GetRenderNodeQueue(), casters, parts);
    // Node 4 gives no caster, so the casters are nodes 0 to 3 in node order. Each has one material
    // slot, hence also four parts.
    ASSERT_EQ(casters.size(), 4u);
    EXPECT_EQ(parts.size(), 4u);
    // The field is a bit mask: 2 has only bit 1 set, which takes node 3 out of cascade 0 and puts
    // it into cascade 1. Indexing by 3 works because the casters are still in node order here.
    casters[3].visibleCascades = 2;
    ShaderPassContext context;
    RenderCasters(0, Matrix4x4f::identity, context, casters.data(), casters.size(), parts.data(),
                  m_Scene->GetRenderNodeQueue(), false);
    EXPECT_EQ(DepthPassLogText(), "apply Caster\ndraw 1\ndraw 0\napply Caster\ndraw 2\n");
    s_DepthPassLog.clear();
    RenderCasters(1, Matrix4x4f::identity, context, casters.data(), casters.size(), parts.data(),
                  m_Scene->GetRenderNodeQueue(), false);
    // Only node 3 is drawn, so the masks of the other casters do not include cascade 1.
    EXPECT_EQ(DepthPassLogText(), "apply Caster\ndraw 3\n");
}

TEST_F(DepthAndReplacementPassTest, CastersAndDepthItemsOfAnInstancedPassDrawAsRunsWhileTheirNodesFit)
{
    // Owns the stage, while the static keeps a bare pointer to it. The static is therefore cleared
    // at the end of the test, before this object is destroyed.
    const std::unique_ptr<Lumivex::SubProgram> variant = CameraTesting::MakeInstancingVertexStage(8);
    s_DepthPassVertexVariant = variant.get();
    // The flag is global, so its value is kept and put back at the end; otherwise the later tests
    // would run with whatever this one left.
    const bool savedEnabled = InstancedPropInfo::gInstancingEnabled;
    InstancedPropInfo::gInstancingEnabled = true;

    CameraTesting::TestSubShader subShader(CameraTesting::TestSubShader::Passes{{"Caster", "ShadowCaster"}});
    subShader.instancingVariant = true;
    Material* material = NewMaterial(NewShader({subShader}));
    // The nodes keep pointers to these sheets, so both must stay alive through every render call
    // below. The instancing layout can take _Tint per instance but not _Color.
    ShaderPropertySheet tint(kMemShader), plain(kMemShader);
    tint.SetVector(Lumivex::FastPropertyName("_Tint"), Vector4f(1, 0, 0, 1));
    plain.SetVector(Lumivex::FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    // Nearest first: 0, 1, 2, 3, 4.
    const struct
    {
        // 3 and 1 differ in the bit of value 2, the one that allows a node to be instanced.
        uint32_t batchFlags;
        const ShaderPropertySheet* properties;
        uint32_t hash;
    } kNodes[] = {
        {3, nullptr, 0}, // 0
        {3, &tint, 7},   // 1: its tint is taken per instance
        {3, nullptr, 0}, // 2
        {1, nullptr, 0}, // 3: does not allow instancing
        {3, &plain, 9},  // 4: values the layout cannot take
        {3, &plain, 9},  // 5: the same values: joins 4
    };
    for (size_t i = 0; i < std::size(kNodes); ++i)
    {
        RenderNode& node = AddNode(material, 0.1F + 0.1F * float(i));
        node.batchFlags = kNodes[i].batchFlags;
        node.customProperties = kNodes[i].properties;
        node.customPropertiesHash = kNodes[i].hash;
        // AddNode sets only the single-draw callback; runs of several nodes reach the log through
        // this one.
        node.renderMultipleCallback = &DepthPassTestDrawInstanced;
    }
    dynamic_array<ShadowCasterData> casters(kMemDefault);
    dynamic_array<ShadowCasterPartData> parts(kMemDefault);
    BuildShadowCasters(m_Scene->GetRenderNodeQueue(), casters, parts);
    ShaderPassContext context;
    RenderCasters(0, Matrix4x4f::identity, context, casters.data(), casters.size(), parts.data(),
                  m_Scene->GetRenderNodeQueue(), false);
    // Node 1 stays in the first run because its differing tint goes in per instance. Node 3 ends
    // that run and is drawn alone with the keyword off. Nodes 4 and 5 cannot pass _Color per
    // instance, but their values are equal, so they can share one apply and make a run of their
    // own.
    EXPECT_EQ(DepthPassLogText(), "apply Caster instanced\ninstanced 0 1 2\n"
                                  "apply Caster\ndraw 3\n"
                                  "apply Caster instanced\ninstanced 4 5\n");
    // The last run was applied with the keyword on, so this shows that the caller's context does
    // not keep it.
    EXPECT_FALSE(context.keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn));

    // The depth pass draws the same runs, nearest first along the view's forward axis.
    s_DepthPassLog.clear();
    RenderObjectList list(kMemDefault);
    for (uint32_t i = 0; i < std::size(kNodes); ++i)
    {
        RenderObjectData entry = {};
        entry.nodeIndex = i;
        // Set by hand because the nodes' centres have positive z while this pass expects negative
        // distances. Nodes 0 to 3 get separate depth fields (0x2F7, 0x2F9, 0x2FA, 0x2FB); nodes 4
        // and 5, at -0.5 and -0.6, share 0x2FC.
        entry.distance = -0.1F - 0.1F * float(i);
        list.push_back(entry);
    }
    RenderSceneDepthPass(list, *m_Scene, ShaderReplaceData(), true, context);
    EXPECT_EQ(DepthPassLogText(), "apply Caster depth instanced\ninstanced 0 1 2\n"
                                  "apply Caster depth\ndraw 3\n"
                                  "apply Caster depth instanced\ninstanced 4 5\n");

    // Without instancing on the device every run is a plain one.
    InstancedPropInfo::gInstancingEnabled = false;
    s_DepthPassLog.clear();
    RenderCasters(0, Matrix4x4f::identity, context, casters.data(), casters.size(), parts.data(),
                  m_Scene->GetRenderNodeQueue(), false);
    // The word marks both an apply with the keyword on and an instanced draw, so one search rules
    // out both.
    EXPECT_EQ(DepthPassLogText().find("instanced"), std::string::npos) << DepthPassLogText();
    InstancedPropInfo::gInstancingEnabled = savedEnabled;
    s_DepthPassVertexVariant = nullptr;
}


// The entry points deleted their pass and its scratches as soon as the jobs were handed over, so
// jobs that the device runs later read freed memory.
TEST_F(DepthAndReplacementPassTest, PassesOutliveJobsThatRunAfterTheEntryPointReturned)
{
    Shader* caster = NewShader({{{{"Base", "ForwardBase"}, {"Caster", "ShadowCaster"}}, "", ""}});
    AddNode(NewMaterial(caster), -3.0F);
    AddNode(NewMaterial(caster), -1.0F);
    // The jobs run only when asked, after the entry point returned, as a threaded device runs them.
    TestNullDevice deferring;
    // Held jobs make the order visible: the entry points return first, and nothing is applied or
    // drawn until RunHeldJobs.
    deferring.SetJobMode(TestNullDevice::kJobsHeld);
    SetGfxDevice(&deferring);
    ShaderPassContext context;
    RenderSceneDepthPass(*m_Scene, ShaderReplaceData(), true, context);
    RenderSceneShaderReplacement(*m_Scene, caster, "", context);
    EXPECT_TRUE(s_DepthPassLog.empty()) << "nothing drawn before the jobs run";
    // One reference is the fixture's and one belongs to each of the two waiting passes.
    EXPECT_EQ(m_Scene->GetRefCount(), 3u) << "each pass keeps the scene";
    deferring.RunHeldJobs();
    // Jobs run in the order they were handed over, so the whole depth pass comes before the
    // replacement pass. The two nodes have different materials, so the depth pass applies once for
    // each. The replacement pass, given an empty tag name, goes through both passes of the
    // sub-shader for each item.
    EXPECT_EQ(DepthPassLogText(),
              "apply Caster depth\ndraw 1\napply Caster depth\ndraw 0\n"
              "apply Base\ndraw 1\napply Caster\ndraw 1\napply Base\ndraw 0\napply Caster\ndraw 0\n");
    EXPECT_EQ(m_Scene->GetRefCount(), 1u) << "the last job let go of both passes";
    // The device is a local of this test, so the global pointer has to leave it before it goes out
    // of scope.
    SetGfxDevice(&m_Device);
}

// The items were sorted on the calling thread before the render jobs were handed out; they are
// sorted in a job of their own now, and the render jobs start when it is done.
TEST_F(DepthAndReplacementPassTest, RenderJobsStartWhenTheSortJobOfTheirItemsIsDone)
{
    // A queue may already exist in this process. The test makes one only if there is none, and at
    // the end shuts down only what it started.
    const bool ownQueue = !JobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 2);
    Shader* caster = NewShader({{{{"Caster", "ShadowCaster"}}, "", ""}});
    Material* material = NewMaterial(caster);
    // The order is mixed so that unsorted items would show up as draws 0, 1, 2, 3, 4. Powers of
    // two differ in the float's exponent, so the depth fields are distinct: 0x306, 0x2FE, 0x304,
    // 0x300 and 0x302.
    for (const float z : {-16.0F, -1.0F, -8.0F, -2.0F, -4.0F}) // one depth bucket each
        AddNode(material, z);
    // The jobs run only when asked, after the entry point returned, as a threaded device runs them.
    TestNullDevice deferring;
    deferring.SetJobMode(TestNullDevice::kJobsHeld);
    SetGfxDevice(&deferring);
    ShaderPassContext context;
    RenderSceneDepthPass(*m_Scene, ShaderReplaceData(), true, context);
    RenderSceneShaderReplacement(*m_Scene, caster, "", context);
    // Read before the held jobs run: two passes were handed over and each adds one dependency,
    // however many render jobs it has.
    EXPECT_EQ(deferring.GetJobDependencies(), 2) << "each pass's render jobs depend on its sort";
    deferring.RunHeldJobs();
    // Both passes draw in the same nearest-first order. The depth pass applies once for the shared
    // material, while the replacement pass applies again for each item.
    EXPECT_EQ(DepthPassLogText(), "apply Caster depth\ndraw 1\ndraw 3\ndraw 4\ndraw 2\ndraw 0\n"
                                  "apply Caster\ndraw 1\napply Caster\ndraw 3\napply Caster\ndraw 4\n"
                                  "apply Caster\ndraw 2\napply Caster\ndraw 0\n");
    SetGfxDevice(&m_Device);
    if (ownQueue)
        DestroyJobSystem();
}
