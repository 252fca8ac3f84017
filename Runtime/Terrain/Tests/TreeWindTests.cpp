// Tree components sway their renderers: the full tree wind from a wind asset, computed once a frame
// per LOD group and copied to the other levels, or a "_Wind" vector from the zones without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Wind/SpeedTreeWind.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
// The fixture gives each test its own clock and helpers to build trees, materials, wind assets and
// zones. The wind manager is a singleton that outlives a test, so TearDown also checks that no
// local wind is still registered with it.
class TreeWindTest : public TerrainFixture
{
protected:
    // A frame clock of 0.1 s steps: a tree computes its wind again only when the frame time moves.
    void SetUp() override
    {
        TerrainFixture::SetUp();
        // The manager in place, which may be null, is remembered so that TearDown can put the same
        // pointer back in the context.
        m_SavedTime = GetTimeManagerPtr();
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        // The frame step is static, shared by the whole process, so the value found here has to be
        // restored or later tests would run on 0.1 s steps.
        m_SavedStep = TimeManager::GetFrameStep();
        TimeManager::SetFrameStep(0.1);
    }
    void TearDown() override
    {
        TimeManager::SetFrameStep(m_SavedStep);
        // The context gets the old manager back before the test's own is destroyed; in the other
        // order it would hold a pointer to a dead object.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        TerrainFixture::TearDown();
        // The count is read after the base class has torn down, since a tree gives its local wind
        // back when its component is destroyed.
        EXPECT_EQ(0U, SpeedTreeWindManager::GetInstance().GetLocalWindCount()) << "no wind left for a dead tree";
    }
    // Builds a material for the cases Tree tells apart: no "_WindQuality" at all, the property
    // with value 0, and a nonzero quality. Without withQuality the quality argument is ignored.
    Material* WindMaterial(bool withQuality, float quality)
    {
        SampleScene::StoredShader stored = SampleScene::MakeLitTexturedShader();
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        Material* material = Keep(Material::CreateMaterial(*shader, 0));
        if (withQuality)
            material->SetFloat(Lumivex::FastPropertyName("_WindQuality"), quality);
        return material;
    }
    SpeedTreeWindAsset* WindAsset()
    {
        auto* asset = static_cast<SpeedTreeWindAsset*>(
            Object::Produce(TypeOf<SpeedTreeWindAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        // A stored wind's oscillators run at 1 Hz at every strength (a new one's stand still).
        for (auto& row : asset->GetWind().GetSettings().m_sParams.m_afFrequencies)
            std::fill(std::begin(row), std::end(row), 1.0F);
        // The frequencies are written before the asset wakes, so it wakes with its final settings.
        // Tests that expect a clock above 0 depend on them.
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        return Keep(asset);
    }
    // A mesh tree with one quad and one material slot, because Tree reads the wind quality from
    // slot 0. A null asset puts the tree on the wind zone path. The nullptr ends the list of
    // component names.
    GameObject& TreeObject(const char* name, Material* material, SpeedTreeWindAsset* asset)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(Keep(SampleScene::MakeQuadMesh())));
        dynamic_array<PPtr<Material>> slots(kMemTempAlloc);
        slots.push_back(PPtr<Material>(material));
        go.QueryComponent<MeshRenderer>()->SetMaterialArray(slots);
        go.QueryComponent<Tree>()->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        return go;
    }
    // A steady zone: with the pulse at 0 a test can compare the wind's strength with main itself.
    // The turbulence of 0.25 is what comes out as the fourth value of "_Wind". The rotation is
    // left alone, so a directional zone blows along world +z.
    WindZone& Zone(int mode, float main, const Vector3f& position)
    {
        GameObject& go = CreateGameObject("Wind", "Transform", "WindZone", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<Transform>()->SetPosition(position);
        WindZone& zone = *go.QueryComponent<WindZone>();
        zone.SetMode(mode);
        zone.SetWindMain(main);
        zone.SetWindPulseMagnitude(0.0F);
        zone.SetWindTurbulence(0.25F);
        return zone;
    }
    // Cast to float just as Tree's own frame time is, so the result can be compared with
    // GetLastWindTime for exact equality.
    static float FrameNow() { return float(GetTimeManager().GetCurTime()); }
    // The next frame's start: the clock moves and the wind manager steers and advances its winds.
    void NextFrame()
    {
        // The clock goes first: the manager must be given the new time, the same one the trees
        // will read when they render.
        m_Time->Update();
        SpeedTreeWindManager::GetInstance().Update(FrameNow());
    }
    // Made in SetUp and destroyed in TearDown.
    TimeManager* m_Time = nullptr;
    // Not owned here; it only waits to go back into the context.
    TimeManager* m_SavedTime = nullptr;
    double m_SavedStep = 0.0;
    // Reads a vector property off the renderer's sheet. A missing one comes back as -99 in all
    // four parts, so it can't be mistaken for a wind that is set to zero.
    static Vector4f VectorOf(Renderer& renderer, const char* name)
    {
        const ShaderPropertySheet& sheet = renderer.GetCustomPropertiesRememberToUpdateHash();
        const int at = sheet.FindProperty(Lumivex::FastPropertyName(name), ShaderPropertySheet::kVector);
        return at >= 0 ? *sheet.GetVectorValue(at) : Vector4f(-99.0F, -99.0F, -99.0F, -99.0F);
    }
};

// Covers the path without an asset: the zones' force is written as "_Wind", and the renderer's
// tree wind flag stays false because that path can't turn it on.
TEST_F(TreeWindTest, WithoutAnAssetTheZonesGiveWindInTheTreesOwnFrame)
{
    GameObject& tree = TreeObject("Oak", WindMaterial(false, 0.0F), nullptr);
    MeshRenderer& renderer = *tree.QueryComponent<MeshRenderer>();
    tree.QueryComponent<Tree>()->OnWillRenderObject();
    EXPECT_EQ(Vector4f(0.0F, 0.0F, 0.0F, 0.0F), VectorOf(renderer, "_Wind")) << "set even where no zone blows";
    EXPECT_FALSE(renderer.GetUseTreeWind());

    // A zone blowing along world +z; the tree turned a quarter about the up axis sees it along -x.
    Zone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    // This quaternion is a 90 degree turn about y. The zone's force (0, 0, 2) goes through the
    // inverse rotation, which takes +z to -x, giving (-2, 0, 0) in the tree's frame.
    tree.QueryComponent<Transform>()->SetRotation(Quaternionf(0.0F, std::sqrt(0.5F), 0.0F, std::sqrt(0.5F)));
    tree.QueryComponent<Tree>()->OnWillRenderObject();
    const Vector4f wind = VectorOf(renderer, "_Wind");
    EXPECT_NEAR(-2.0F, wind.x, 1e-5F);
    EXPECT_NEAR(0.0F, wind.y, 1e-5F);
    EXPECT_NEAR(0.0F, wind.z, 1e-5F);
    EXPECT_NEAR(0.25F, wind.w, 1e-5F) << "the fourth value is not turned";
    EXPECT_FALSE(renderer.GetUseTreeWind());
}

// Runs one asset with three materials. A missing "_WindQuality" and one of 0 both leave early,
// with the last wind time at -1 and no custom sheet; a quality of 3 goes on to compute and stamps
// the frame time.
TEST_F(TreeWindTest, AFirstMaterialWithoutWindQualityClearsTheSheetAndForcesTheNextComputation)
{
    SpeedTreeWindAsset* asset = WindAsset();
    struct Case
    {
        bool has;
        float quality;
        bool computes;
    };
    for (const Case& c : {Case{false, 0.0F, false}, Case{true, 0.0F, false}, Case{true, 3.0F, true}})
    {
        GameObject& tree = TreeObject("Pine", WindMaterial(c.has, c.quality), asset);
        MeshRenderer& renderer = *tree.QueryComponent<MeshRenderer>();
        // A leftover property shows whether the old sheet content is gone: the early exit drops
        // the whole sheet, while the computation empties it before filling it.
        renderer.GetCustomPropertiesRememberToUpdateHash().SetFloat(Lumivex::FastPropertyName("_Stale"), 1.0F);
        Tree& component = *tree.QueryComponent<Tree>();
        component.OnWillRenderObject();
        if (c.computes)
        {
            EXPECT_EQ(FrameNow(), component.GetLastWindTime());
            EXPECT_FALSE(
                renderer.GetCustomPropertiesRememberToUpdateHash().HasProperty(Lumivex::FastPropertyName("_Stale")));
            EXPECT_EQ(Vector4f(0.0F, 0.0F, 0.0F, 0.0F), VectorOf(renderer, "_ST_WindFrondRipple"))
                << "the full set, zero while no wind blows";
        }
        else
        {
            EXPECT_EQ(-1.0F, component.GetLastWindTime()) << c.has;
            EXPECT_EQ(nullptr, renderer.GetCustomProperties()) << c.has;
        }
        // False in the computing case as well: with no zone in the scene "_WindEnabled" isn't 1.
        EXPECT_FALSE(renderer.GetUseTreeWind());
    }
}

// Both trees use one asset and sit in one LOD group, so the near one, the first mesh renderer in
// the group, stands for both. It holds the clocks and the time stamp, and the far one copies its
// sheet.
TEST_F(TreeWindTest, TwoLevelsOfOneGroupTickTheWindOnceAFrameAndShareTheValues)
{
    SpeedTreeWindAsset* asset = WindAsset();
    Zone(kWindZoneDirectional, 1.5F, Vector3f(0.0F, 0.0F, 0.0F));
    Material* material = WindMaterial(true, 4.0F);
    GameObject& near = TreeObject("Near", material, asset);
    GameObject& far = TreeObject("Far", material, asset);
    GameObject& root = CreateGameObject("Group", "Transform", "LODGroup", nullptr);
    m_GameObjects.push_back(&root); // after its levels, which go first
    near.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    far.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    std::vector<LODGroup::LOD> lods(2);
    lods[0].screenRelativeHeight = 0.5F;
    lods[0].renderers.push_back({PPtr<Renderer>(near.QueryComponent<MeshRenderer>())});
    lods[1].screenRelativeHeight = 0.1F;
    lods[1].renderers.push_back({PPtr<Renderer>(far.QueryComponent<MeshRenderer>())});
    LODGroup& group = *root.QueryComponent<LODGroup>();
    group.SetLODArray(lods);
    // Tree looks for its representative among the group's cached renderers, so both must be there
    // for the rest to mean anything.
    ASSERT_EQ(2U, group.GetCachedRenderers().size());

    // A frame: the manager steers and advances the winds used, then the levels render.
    Tree& first = *near.QueryComponent<Tree>();
    Tree& second = *far.QueryComponent<Tree>();
    // Forty steps of 0.1 s make 4 s, long enough for the steered wind to settle within the 1e-3
    // tolerances below.
    for (int step = 1; step <= 40; ++step)
    {
        NextFrame();
        first.OnWillRenderObject();
        second.OnWillRenderObject();
    }
    // Rendered in the other order within one frame: still one tick, by the first level.
    second.OnWillRenderObject();
    first.OnWillRenderObject();
    EXPECT_TRUE(near.QueryComponent<MeshRenderer>()->GetUseTreeWind());
    EXPECT_TRUE(far.QueryComponent<MeshRenderer>()->GetUseTreeWind());
    // TickWind is handed the representative's times even when the far tree is the one being
    // rendered, so the far tree's own clock can be compared with 0 exactly.
    EXPECT_EQ(0.0F, second.GetWindTimes().m_OscillationTimes[0]) << "the second level never ticks";
    EXPECT_EQ(-1.0F, second.GetLastWindTime());
    EXPECT_GT(first.GetWindTimes().m_OscillationTimes[0], 0.0F);
    const Vector4f vector = VectorOf(*near.QueryComponent<MeshRenderer>(), "_ST_WindVector");
    EXPECT_NEAR(0.0F, vector.x, 1e-3F);
    EXPECT_NEAR(1.0F, vector.z, 1e-3F) << "the wind turns toward the zone's forward axis";
    EXPECT_NEAR(1.5F, vector.w, 1e-3F) << "and its strength toward the zone's";
    const Vector4f global = VectorOf(*near.QueryComponent<MeshRenderer>(), "_ST_WindGlobal");
    EXPECT_EQ(first.GetWindTimes().m_OscillationTimes[0], global.x) << "the first clock";
    // Exact equality holds because the far renderer copies the near one's sheet and computes
    // nothing of its own.
    for (const char* name : {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindFrondRipple"})
        EXPECT_EQ(VectorOf(*near.QueryComponent<MeshRenderer>(), name),
                  VectorOf(*far.QueryComponent<MeshRenderer>(), name))
            << name;

    // Another camera in the same frame renders the group again: the clocks stand.
    const float clock = first.GetWindTimes().m_OscillationTimes[0];
    // The frame time hasn't moved since the last call, so it equals the stored stamp and the tick
    // is skipped.
    first.OnWillRenderObject();
    EXPECT_EQ(clock, first.GetWindTimes().m_OscillationTimes[0]);
}

// Destroying a tree component left its renderer swaying and its private wind in the manager.
TEST_F(TreeWindTest, DestroyingTheComponentClearsTheRendererAndGivesTheLocalWindBack)
{
    SpeedTreeWindAsset* asset = WindAsset();
    // The tree was left at the origin, 2 units from the zone's centre and inside its radius of 10,
    // so the tick gives it a local wind of its own.
    Zone(kWindZoneSpherical, 3.0F, Vector3f(2.0F, 0.0F, 0.0F)).SetRadius(10.0F);
    GameObject& tree = TreeObject("Birch", WindMaterial(true, 2.0F), asset);
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    Tree& component = *tree.QueryComponent<Tree>();
    component.OnWillRenderObject();
    ASSERT_NE(nullptr, component.GetLocalWind()) << "a spherical zone reaches it";
    EXPECT_EQ(1U, manager.GetLocalWindCount());
    MeshRenderer& renderer = *tree.QueryComponent<MeshRenderer>();
    // Set by hand so that there is a true flag to clear, whatever the computation above left in
    // it.
    renderer.SetUseTreeWind(true);
    ASSERT_NE(nullptr, renderer.GetCustomProperties());

    // Only the component goes; the renderer lives on, so its cleared state must come from
    // WillDestroyComponent.
    DestroyObjectHighLevel(&component);
    EXPECT_EQ(0U, manager.GetLocalWindCount());
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
    EXPECT_FALSE(renderer.GetUseTreeWind());
}
} // namespace

namespace
{
// Three trees share one material and asset: a mesh and a billboard in one LOD group, and a
// billboard outside it. The grouped billboard copies from the mesh; the lone one has no other tree
// to follow, so it ticks and fills the small billboard set for itself.
TEST_F(TreeWindTest, BillboardsTakeOnlyTheGlobalValuesAndTheFirstClock)
{
    SpeedTreeWindAsset* asset = WindAsset();
    Zone(kWindZoneDirectional, 1.0F, Vector3f(0.0F, 0.0F, 0.0F));
    Material* material = WindMaterial(true, 1.0F);
    GameObject& mesh = TreeObject("Mesh", material, asset);
    // The billboard counterpart of TreeObject, without a mesh. It still needs the material,
    // because Tree checks the wind quality in slot 0 for billboards too.
    auto billboardOf = [&](const char* name) -> GameObject&
    {
        GameObject& go = CreateGameObject(name, "Transform", "BillboardRenderer", "Tree", nullptr);
        m_GameObjects.push_back(&go);
        dynamic_array<PPtr<Material>> slots(kMemTempAlloc);
        slots.push_back(PPtr<Material>(material));
        go.QueryComponent<BillboardRenderer>()->SetMaterialArray(slots);
        go.QueryComponent<Tree>()->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
        return go;
    };
    GameObject& level = billboardOf("Level");
    GameObject& alone = billboardOf("Alone");
    GameObject& root = CreateGameObject("Group", "Transform", "LODGroup", nullptr);
    m_GameObjects.push_back(&root);
    mesh.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    level.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    std::vector<LODGroup::LOD> lods(2);
    lods[0].screenRelativeHeight = 0.5F;
    lods[0].renderers.push_back({PPtr<Renderer>(mesh.QueryComponent<MeshRenderer>())});
    lods[1].screenRelativeHeight = 0.1F;
    lods[1].renderers.push_back({PPtr<Renderer>(level.QueryComponent<BillboardRenderer>())});
    root.QueryComponent<LODGroup>()->SetLODArray(lods);

    for (int step = 0; step < 5; ++step)
    {
        NextFrame();
        // The billboard renders first, so its call does the frame's computation on behalf of the
        // mesh: it advances the mesh's clocks and fills the mesh's sheet. The mesh's own call then
        // finds the frame already stamped and computes nothing.
        level.QueryComponent<Tree>()->OnWillRenderObject();
        mesh.QueryComponent<Tree>()->OnWillRenderObject();
        alone.QueryComponent<Tree>()->OnWillRenderObject();
    }
    const Tree& representative = *mesh.QueryComponent<Tree>();
    // A clock still at 0 would let the comparisons below pass without proving anything.
    ASSERT_GT(representative.GetWindTimes().m_OscillationTimes[0], 0.0F);
    for (GameObject* go : {&level, &alone})
    {
        BillboardRenderer& renderer = *go->QueryComponent<BillboardRenderer>();
        const ShaderPropertySheet& sheet = renderer.GetCustomPropertiesRememberToUpdateHash();
        // The count shows that nothing else of the mesh's full set came along: the four names
        // below are the whole sheet.
        EXPECT_EQ(4, sheet.GetPropertyCount()) << go->GetName();
        for (const char* name : {"_WindEnabled", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences"})
            EXPECT_TRUE(sheet.HasProperty(Lumivex::FastPropertyName(name))) << go->GetName() << name;
        // The mesh's sheet has its running clock in this place, so a 0 here also shows that the
        // copy doesn't take that value over.
        EXPECT_EQ(0.0F, VectorOf(renderer, "_ST_WindGlobal").x) << "the clock goes in the billboard's wind time";
    }
    EXPECT_EQ(representative.GetWindTimes().m_OscillationTimes[0],
              level.QueryComponent<BillboardRenderer>()->GetWindTime());
    EXPECT_EQ(VectorOf(*mesh.QueryComponent<MeshRenderer>(), "_ST_WindVector"),
              VectorOf(*level.QueryComponent<BillboardRenderer>(), "_ST_WindVector"));
    EXPECT_EQ(-1.0F, level.QueryComponent<Tree>()->GetLastWindTime()) << "a copying level never ticks";
    const Tree& single = *alone.QueryComponent<Tree>();
    EXPECT_GT(single.GetWindTimes().m_OscillationTimes[0], 0.0F) << "a billboard alone ticks its own wind";
    EXPECT_EQ(single.GetWindTimes().m_OscillationTimes[0], alone.QueryComponent<BillboardRenderer>()->GetWindTime());
}
} // namespace

namespace
{
// Checks the stored layout by generating the type tree and searching its text form. Transfer calls
// the base class before it writes the asset, and swapping the two would change the layout of saved
// components.
TEST_F(TreeWindTest, TheComponentStoresItsGameObjectThenItsWindAsset)
{
    SpeedTreeWindAsset* asset = WindAsset();
    GameObject& go = TreeObject("Stored", WindMaterial(true, 1.0F), asset);
    Tree& tree = *go.QueryComponent<Tree>();
    TypeTree layout;
    GenerateTypeTree(tree, layout, kNoTransferInstructionFlags);
    const std::string text = TransferTest::DescribeTree(layout);
    const size_t owner = text.find("PPtr<GameObject> m_GameObject");
    const size_t wind = text.find("PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset");
    // A failed find gives npos, the largest size_t, so a missing asset field would pass the order
    // check below; both results are therefore asserted first.
    ASSERT_NE(std::string::npos, owner) << text;
    ASSERT_NE(std::string::npos, wind) << text;
    EXPECT_LT(owner, wind);
    // The search starts at the asset's field, because the game object pointer before it has the
    // same two members. The 4 and 8 are their sizes in bytes.
    EXPECT_NE(std::string::npos, text.find("int m_FileID 4", wind)) << text;
    EXPECT_NE(std::string::npos, text.find("SInt64 m_PathID 8", wind)) << text;
    EXPECT_EQ(16U, tree.CalculateSupportedMessages()) << "renderers are asked to send the will-render message";
}
} // namespace
