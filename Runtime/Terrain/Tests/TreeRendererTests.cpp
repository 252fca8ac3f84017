// A terrain's trees: the spatial tree of mesh trees, the imposter atlas's layout and redraws, and
// the per-camera pass that draws near trees as meshes, far ones as billboards and none beyond the
// tree distance (on the null device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeInstanceRenderers.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Wind/SpeedTreeWind.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
class TreeRendererTest : public TerrainFixture
{
protected:
    // A script mapper that finds the billboard shader, unless the test says otherwise.
    void SetUp() override
    {
        TerrainFixture::SetUp();
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Mapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        SampleScene::StoredShader stored = SampleScene::MakeVertexColorShader();
        stored.m_Name = "Hidden/TerrainEngine/BillboardTree";
        stored.parsed.m_Name = "Hidden/TerrainEngine/BillboardTree";
        m_BillboardShader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
        ASSERT_NE(nullptr, m_BillboardShader);
        m_Mapper->AddShader(*m_BillboardShader);
    }
    void TearDown() override
    {
        TerrainFixture::TearDown();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        DestroySingleObject(m_Mapper);
        DestroySingleObject(m_BillboardShader);
    }
    // The player without the billboard shader and its fallback.
    void RemoveBillboardShaders() { SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper); }

    // A mesh spanning x and y by the half sizes (z as x), for a prototype of that width and height.
    Mesh& BoxMesh(float halfWidth, float halfHeight)
    {
        Mesh& mesh = *Keep(SampleScene::MakeCubeMesh());
        std::vector<Vector3f> points(mesh.GetVertexCount());
        mesh.ExtractVertexArray(points.data());
        for (Vector3f& p : points)
            p = Vector3f(p.x * 2.0F * halfWidth, p.y * 2.0F * halfHeight, p.z * 2.0F * halfWidth);
        mesh.SetVertices(points.data(), uint32_t(points.size()));
        mesh.RecalculateBounds();
        return mesh;
    }
    GameObject& Prefab(const char* name, Mesh& mesh)
    {
        if (m_Material == nullptr)
        {
            SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
            Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
            m_Material = Keep(Material::CreateMaterial(*shader, 0));
        }
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&mesh));
        go.QueryComponent<MeshRenderer>()->SetMaterial(m_Material, 0);
        return go;
    }
    // A flat terrain asset 1000 wide with one mesh-tree prototype (a cube 1 wide, 1 high).
    TerrainData& Forest()
    {
        TerrainData& data = MakeTerrainData(0, Vector3f(1000, 10, 1000), [](float, float) { return 0.0F; });
        GameObject& prefab = Prefab("Tree", BoxMesh(0.5F, 0.5F));
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        LogCapture quiet; // the test shader names no billboard shader
        data.GetTreeDatabase().SetTreePrototypes({prototype});
        return data;
    }
    static TreeInstance Tree(float x, float z, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        TreeInstance tree;
        tree.position = Vector3f(x / 1000.0F, 0.0F, z / 1000.0F);
        tree.widthScale = tree.heightScale = 1.0F;
        tree.color = color;
        tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        return tree;
    }
    static size_t Leaves(const TreeBinaryTree* node)
    {
        return node == nullptr ? 0 : node->IsLeaf() ? 1 : Leaves(node->frontChild) + Leaves(node->backChild);
    }

    Material* m_Material = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Shader* m_BillboardShader = nullptr;
    Object* m_SavedMapper = nullptr;
};

TEST_F(TreeRendererTest, TheSpatialTreeSplitsThroughTheMiddleOfThePositionsAndTakesTreesUntilTwiceTheLimit)
{
    TerrainData& data = Forest();
    TreeDatabase& trees = data.GetTreeDatabase();
    const Vector3f origin(0, 0, 0), size(1000, 10, 1000);
    EXPECT_EQ(nullptr, TreeBinaryTreeBuilder::Build(trees, origin, size, 500));
    // A tree of a prototype that does not exist is left out.
    TreeInstance stray = Tree(10, 10);
    stray.index = 3;
    trees.GetInstances().push_back(stray);
    EXPECT_EQ(nullptr, TreeBinaryTreeBuilder::Build(trees, origin, size, 500));

    // 501 trees on one spot stay one leaf.
    trees.GetInstances().assign(501, Tree(300, 300));
    TreeBinaryTree* spot = TreeBinaryTreeBuilder::Build(trees, origin, size, 500);
    ASSERT_NE(nullptr, spot);
    EXPECT_TRUE(spot->IsLeaf());
    EXPECT_EQ(501u, spot->instances.size());
    TAVLO_DELETE(spot, kMemTerrain);

    // 1000 trees in a row along x: one split along x through the row's middle, halves of 500.
    trees.GetInstances().clear();
    for (int i = 0; i < 1000; ++i)
        trees.GetInstances().push_back(Tree(100.0F + float(i) * 0.5F, 400.0F));
    TreeBinaryTree* row = TreeBinaryTreeBuilder::Build(trees, origin, size, 500);
    ASSERT_NE(nullptr, row);
    ASSERT_FALSE(row->IsLeaf());
    EXPECT_EQ(Vector3f(1, 0, 0), row->plane.normal);
    EXPECT_FLOAT_EQ(-(100.0F + 499.5F * 0.5F), row->plane.distance);
    EXPECT_TRUE(row->frontChild->IsLeaf());
    EXPECT_TRUE(row->backChild->IsLeaf());
    EXPECT_EQ(500u, row->frontChild->instances.size());
    EXPECT_EQ(500u, row->backChild->instances.size());
    EXPECT_EQ(size_t(999), row->frontChild->instances.back());
    // Bounds: every tree's box (the unit cube about its foot).
    EXPECT_FLOAT_EQ(99.5F, row->nodeBounds.m_Min.x);
    EXPECT_FLOAT_EQ(0.5F, row->nodeBounds.m_Max.y);
    TAVLO_DELETE(row, kMemTerrain);

    // A tree on the plane goes to the back.
    trees.GetInstances() = {Tree(0, 0), Tree(500, 0), Tree(1000, 0)};
    TreeBinaryTree* three = TreeBinaryTreeBuilder::Build(trees, origin, size, 1);
    ASSERT_NE(nullptr, three);
    ASSERT_FALSE(three->IsLeaf());
    EXPECT_EQ(std::vector<size_t>{2},
              std::vector<size_t>(three->frontChild->instances.begin(), three->frontChild->instances.end()));
    EXPECT_EQ(2u, Leaves(three->backChild));
    TAVLO_DELETE(three, kMemTerrain);

    // Insertion: a leaf of 999 takes one more, then refuses; its billboards go when it takes one.
    trees.GetInstances().assign(999, Tree(300, 300));
    TreeBinaryTree* leaf = TreeBinaryTreeBuilder::Build(trees, origin, size, 500);
    ASSERT_NE(nullptr, leaf);
    leaf->batchState = 1;
    leaf->batchMesh = SampleScene::MakeQuadMesh();
    const int batchID = leaf->batchMesh->GetInstanceID();
    leaf->lastSortDirection = 4;
    trees.GetInstances().push_back(Tree(310, 300));
    EXPECT_TRUE(TreeBinaryTreeBuilder::AddLastTree(*leaf, origin, size, 500));
    EXPECT_EQ(1000u, leaf->instances.size());
    EXPECT_EQ(nullptr, leaf->batchMesh);
    EXPECT_EQ(nullptr, Object::IDToPointer(batchID));
    EXPECT_EQ(0, leaf->batchState);
    EXPECT_EQ(-1, leaf->lastSortDirection);
    EXPECT_FLOAT_EQ(310.5F, leaf->nodeBounds.m_Max.x);
    trees.GetInstances().push_back(Tree(320, 300));
    EXPECT_FALSE(TreeBinaryTreeBuilder::AddLastTree(*leaf, origin, size, 500));
    EXPECT_EQ(1000u, leaf->instances.size());
    TAVLO_DELETE(leaf, kMemTerrain);
}

TEST_F(TreeRendererTest, TheImposterAtlasGivesEachPrototypeAColumnAndRedrawsOnlyWhenTheCameraTurns)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
    // Aspect ratios 0.5, 1 and 2 (width is 1.9 times the larger horizontal half size).
    std::vector<TreePrototype> stored(3);
    const float halfWidths[3] = {0.5F / 1.9F, 1.0F / 1.9F, 2.0F / 1.9F};
    for (int i = 0; i < 3; ++i)
        stored[size_t(i)].prefab = PPtr<GameObject>(&Prefab("Tree", BoxMesh(halfWidths[i], 0.5F)));
    {
        LogCapture quiet;
        data.GetTreeDatabase().SetTreePrototypes(stored);
    }
    ImposterRenderTexture atlas(data.GetTreeDatabase());
    // 129 + 257 + 257 = 643 texels asked for: 512 is the nearer power of two.
    EXPECT_EQ(512, atlas.GetTextureWidth());
    ASSERT_EQ(3u, atlas.GetAreaCount());
    const float shares[3] = {128.0F / 643.0F, 256.0F / 643.0F, 256.0F / 643.0F};
    float u = 0.0F;
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(u + 1.0F / 512.0F, atlas.GetArea(i).x, 1e-6F) << i;
        EXPECT_NEAR(shares[i] - 2.0F / 512.0F, atlas.GetArea(i).width, 1e-6F) << i;
        EXPECT_EQ(1.0F, atlas.GetArea(i).height);
        u += shares[i];
    }
    ASSERT_NE(nullptr, atlas.GetTexture());
    EXPECT_EQ(std::string("Tree Imposter Texture"), atlas.GetTexture()->GetName());

    // The null device says it makes no render texture of the atlas's format unless told.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedFormat = caps.supportsRenderTextureFormat[0];
    caps.supportsRenderTextureFormat[0] = true;
    Camera& camera = MakeCamera();
    Transform& eye = TransformOf(camera);
    const float degree = 3.14159265F / 180.0F;
    eye.SetRotation(EulerToQuaternion(Vector3f(-30.0F * degree, 0.0F, 0.0F)));
    EXPECT_TRUE(atlas.UpdateImposters(camera)); // the first call always draws
    float first = 0.0F, second = 0.0F;
    atlas.GetBillboardParams(first, second);
    EXPECT_NEAR(1.0F - std::cos(30.0F * degree), first, 1e-5F);
    EXPECT_EQ(0.1F, second);
    eye.SetRotation(EulerToQuaternion(Vector3f(-30.0F * degree, 0.05F * degree, 0.0F)));
    EXPECT_FALSE(atlas.UpdateImposters(camera));
    eye.SetPosition(Vector3f(50, 60, 70)); // moving never redraws
    EXPECT_FALSE(atlas.UpdateImposters(camera));
    eye.SetRotation(EulerToQuaternion(Vector3f(-30.0F * degree, 0.2F * degree, 0.0F)));
    EXPECT_TRUE(atlas.UpdateImposters(camera));
    eye.SetRotation(EulerToQuaternion(Vector3f(90.0F * degree, 0.0F, 0.0F)));
    EXPECT_TRUE(atlas.UpdateImposters(camera));
    atlas.GetBillboardParams(first, second);
    EXPECT_NEAR(1.0F, first, 1e-4F);
    EXPECT_NEAR(1.0F, second, 1e-4F);
    // A texture the device cannot make is asked for once and never drawn into.
    caps.supportsRenderTextureFormat[0] = false;
    {
        ImposterRenderTexture unmade(data.GetTreeDatabase());
        LogCapture log;
        EXPECT_FALSE(unmade.UpdateImposters(camera));
        EXPECT_FALSE(unmade.UpdateImposters(camera));
        const std::string text = log.Text();
        const std::string message = "RenderTexture.Create failed: format unsupported - 0.";
        const size_t at = text.find(message);
        EXPECT_NE(std::string::npos, at);
        EXPECT_EQ(std::string::npos, text.find(message, at + 1));
    }
    caps.supportsRenderTextureFormat[0] = savedFormat;

    // Ten square prototypes ask for more than 2048 texels: the atlas stays 2048 wide.
    std::vector<TreePrototype> many(10, stored[1]);
    {
        LogCapture quiet;
        data.GetTreeDatabase().SetTreePrototypes(many);
    }
    const ImposterRenderTexture wide(data.GetTreeDatabase());
    EXPECT_EQ(2048, wide.GetTextureWidth());
    // Each column then takes its share of the 2048 (256 of the 10 × 257 asked for: narrower than the
    // 257 texels it asked for), all inside the atlas.
    const float share = 256.0F / 2570.0F;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(share * float(i) + 1.0F / 2048.0F, wide.GetArea(i).x, 1e-5F) << i;
        EXPECT_NEAR(share - 2.0F / 2048.0F, wide.GetArea(i).width, 1e-5F) << i;
        EXPECT_LT(wide.GetArea(i).width * 2048.0F, 257.0F) << i;
    }
    EXPECT_LE(wide.GetArea(9).x + wide.GetArea(9).width, 1.0F);
}

TEST_F(TreeRendererTest, NearTreesAreMeshesFartherOnesBillboardsBackToFrontAndNoneBeyondTheTreeDistance)
{
    TerrainData& data = Forest();
    // Along the camera's view from (500, 5, 0): 10, 30 and 42 are meshes (42 cross-fading), 45 is
    // exactly at the end of the fade (a billboard), 60 and 140 billboards, 160 beyond the reach;
    // the tree of width 0 is a mesh tree that is never drawn.
    const float distances[] = {10, 30, 42, 45, 60, 140, 160};
    for (const float d : distances)
        data.GetTreeDatabase().GetInstances().push_back(Tree(500, d, ColorRGBA32(200, 100, 50, 255)));
    TreeInstance flat = Tree(505, 20);
    flat.widthScale = 0.0F;
    data.GetTreeDatabase().GetInstances().push_back(flat);
    data.GetTreeDatabase().GetInstances()[5].lightmapColor = ColorRGBA32(128, 255, 255, 255);

    ITerrainManager* manager = GetITerrainManager();
    ASSERT_NE(nullptr, manager);
    GameObject* go = manager->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_TreeDistance = 150.0F;
    terrain.m_TreeBillboardDistance = 40.0F;
    terrain.m_TreeCrossFadeLength = 5.0F;
    Camera& camera = MakeCamera();
    camera.SetFar(1000.0F);
    TransformOf(camera).SetPosition(Vector3f(500, 5, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    const auto cull = [&]()
    {
        camera.ClearIntermediateRenderers(0);
        LogCapture quiet; // no billboard shader here
        manager->CullAllTerrains(&camera, parameters);
        const TerrainCameraRenderers* record = terrain.GetRenderer(&camera, false);
        return record != nullptr ? record->treeRenderer : nullptr;
    };
    TreeRenderer* trees = cull();
    ASSERT_NE(nullptr, trees);
    ASSERT_NE(nullptr, trees->GetBinaryTree());
    EXPECT_EQ((std::vector<size_t>{0, 1, 2, 7}),
              std::vector<size_t>(trees->GetVisibleMeshTrees().begin(), trees->GetVisibleMeshTrees().end()));
    // The billboards, farthest first: 140, 60, 45.
    Mesh* far = trees->GetFarBillboardMesh();
    ASSERT_NE(nullptr, far);
    ASSERT_EQ(12u, far->GetVertexCount());
    std::vector<Vector3f> positions(12);
    far->ExtractVertexArray(positions.data());
    EXPECT_FLOAT_EQ(140.0F, positions[0].z);
    EXPECT_FLOAT_EQ(60.0F, positions[4].z);
    EXPECT_FLOAT_EQ(45.0F, positions[8].z);
    // Colour: lightmap colour times instance colour; the corners from the prototype's sizes.
    std::vector<ColorRGBA32> colors(12);
    far->ExtractColorArray(colors.data());
    EXPECT_EQ(ColorRGBA32(100, 100, 50, 255), colors[0]);
    EXPECT_EQ(ColorRGBA32(200, 100, 50, 255), colors[4]);
    std::vector<float> corners(24);
    far->ExtractUvArray(1, corners.data(), 2);
    const float m = 0.5F * 0.95F; // half the width (1.9 x 0.5)
    EXPECT_FLOAT_EQ(-m, corners[0]);
    EXPECT_FLOAT_EQ(-0.5F, corners[1]);
    EXPECT_FLOAT_EQ(m, corners[6]);
    EXPECT_FLOAT_EQ(0.5F, corners[7]);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    far->GetIndices(indices, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}),
              std::vector<uint32_t>(indices.begin(), indices.end()));
    EXPECT_FLOAT_EQ(150.0F * 150.0F,
                    trees->GetBillboardProperties()
                        .GetVectorValue(trees->GetBillboardProperties().FindProperty(
                            Lumivex::FastPropertyName("_TreeBillboardDistances"), ShaderPropertySheet::kVector))
                        ->x);

    // The culling's tree list holds the chosen mesh trees; the flat one is disabled.
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    manager->CollectTreeRenderers(&camera, nodes, bounds);
    ASSERT_EQ(4u, nodes.size());
    EXPECT_EQ(0, nodes[0].flags & SceneNode::kDisabled);
    EXPECT_NE(0, nodes[3].flags & SceneNode::kDisabled);
    EXPECT_FLOAT_EQ(30.0F, bounds[1].m_Center.z);
    // Squash: full near the camera, faded in the cross-fade band (smoothstep of 3 / 5).
    const auto squash = [&](size_t node)
    {
        const SharedShaderPropertySheet* sheet = nodes[node].renderer->GetCustomProperties();
        const int at = sheet->FindProperty(Lumivex::FastPropertyName("_SquashAmount"), ShaderPropertySheet::kFloat);
        return at >= 0 ? *sheet->GetFloatValue(at) : -1.0F;
    };
    EXPECT_FLOAT_EQ(1.0F, squash(1));
    const float fade = 0.6F * 0.6F * (3.0F - 2.0F * 0.6F);
    EXPECT_NEAR(0.04F + 0.96F * fade, squash(2), 1e-5F);
    EXPECT_EQ(0, nodes[2].renderer->GetCastShadows()); // no shadows while fading
    EXPECT_EQ(1, nodes[1].renderer->GetCastShadows());

    // The billboard distance beyond the tree distance: every tree within reach is a mesh.
    terrain.m_TreeBillboardDistance = 400.0F;
    trees = cull();
    EXPECT_EQ(7u, trees->GetVisibleMeshTrees().size());
    // A negative cross-fade: no tree fades.
    terrain.m_TreeBillboardDistance = 40.0F;
    terrain.m_TreeCrossFadeLength = -1.0F;
    trees = cull();
    nodes.clear();
    bounds.clear();
    manager->CollectTreeRenderers(&camera, nodes, bounds);
    ASSERT_EQ(3u, nodes.size()); // 10, 30 and the flat one: 42 is a billboard now
    EXPECT_FLOAT_EQ(1.0F, squash(1));
}

TEST_F(TreeRendererTest, TheDistancesSplitTreesIntoMeshesFadingMeshesAndBillboards)
{
    TerrainData& data = Forest();
    const float distances[] = {10, 30, 42, 45, 60, 140, 160};
    for (const float d : distances)
        data.GetTreeDatabase().GetInstances().push_back(Tree(500, d));
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    Camera& camera = MakeCamera();
    camera.SetFar(1000.0F);
    TransformOf(camera).SetPosition(Vector3f(500, 5, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    struct Case
    {
        float tree, billboard, crossFade;
        size_t meshes, fading, billboards;
    };
    const Case cases[] = {
        {150, 40, 5, 3, 1, 3},   // 42 fades; 45 is exactly at the fade's end: a billboard
        {150, 400, 5, 6, 0, 0},  // billboards start at the tree distance: none, and nothing fades
        {150, 40, -1, 2, 0, 4},  // no cross-fade: everything nearer than 40 is whole
        {50, 40, 20, 4, 2, 0},   // the fade is cut at the tree distance: 40 to 50
        {150, 40, 0, 2, 0, 4},   // no cross-fade either
        {200, 100, 50, 6, 1, 1}, // 140 fades between 100 and 150; 160 is a billboard
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tree << " " << c.billboard << " " << c.crossFade);
        terrain.m_TreeDistance = c.tree;
        terrain.m_TreeBillboardDistance = c.billboard;
        terrain.m_TreeCrossFadeLength = c.crossFade;
        camera.ClearIntermediateRenderers(0);
        {
            LogCapture quiet;
            GetITerrainManager()->CullAllTerrains(&camera, parameters);
        }
        TreeRenderer* trees = terrain.GetRenderer(&camera, false)->treeRenderer;
        ASSERT_NE(nullptr, trees);
        dynamic_array<SceneNode> nodes(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        GetITerrainManager()->CollectTreeRenderers(&camera, nodes, bounds);
        EXPECT_EQ(c.meshes, nodes.size());
        size_t fading = 0;
        for (const SceneNode& node : nodes)
        {
            const SharedShaderPropertySheet* sheet = node.renderer->GetCustomProperties();
            const int at = sheet->FindProperty(Lumivex::FastPropertyName("_SquashAmount"), ShaderPropertySheet::kFloat);
            fading += at >= 0 && *sheet->GetFloatValue(at) < 1.0F ? 1 : 0;
        }
        EXPECT_EQ(c.fading, fading);
        // The per-frame billboard mesh is drawn only in a call that has billboards.
        ASSERT_EQ(c.billboards > 0 ? 1u : 0u, camera.GetIntermediateRenderers().GetRendererCount());
        if (c.billboards > 0)
        {
            EXPECT_EQ(4 * c.billboards, trees->GetFarBillboardMesh()->GetVertexCount());
        }
    }
}

TEST_F(TreeRendererTest, FarLeavesAreCachedBillboardMeshesKeptWhileDrawnAndDestroyedWithTheRenderer)
{
    TerrainData& data = Forest();
    // 1200 trees in a block far up the terrain: leaves of at most 500 beyond the mesh distance.
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i)
            data.GetTreeDatabase().GetInstances().push_back(Tree(400.0F + float(i) * 5.0F, 600.0F + float(j) * 5.0F));
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_TreeDistance = 2000.0F;
    Camera& camera = MakeCamera();
    camera.SetFar(3000.0F);
    Transform& eye = TransformOf(camera);
    eye.SetPosition(Vector3f(500, 50, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    const auto cull = [&]()
    {
        camera.ClearIntermediateRenderers(0);
        LogCapture quiet;
        GetITerrainManager()->CullAllTerrains(&camera, parameters);
        return terrain.GetRenderer(&camera, false)->treeRenderer;
    };
    TreeRenderer* trees = cull();
    ASSERT_NE(nullptr, trees);
    const size_t leaves = Leaves(trees->GetBinaryTree());
    EXPECT_GE(leaves, 3u);
    ASSERT_EQ(leaves, trees->GetRenderedBatches().size());
    EXPECT_TRUE(trees->GetVisibleMeshTrees().empty());
    EXPECT_EQ(nullptr, trees->GetFarBillboardMesh());
    EXPECT_EQ(leaves, camera.GetIntermediateRenderers().GetRendererCount());
    std::vector<int> meshes;
    size_t vertices = 0;
    for (TreeBinaryTree* leaf : trees->GetRenderedBatches())
    {
        ASSERT_NE(nullptr, leaf->batchMesh);
        EXPECT_EQ(1, leaf->batchState);
        EXPECT_EQ(4u * leaf->instances.size(), leaf->batchMesh->GetVertexCount());
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        leaf->batchMesh->GetIndices(indices, 0);
        EXPECT_EQ(6u * leaf->instances.size(), indices.size());
        meshes.push_back(leaf->batchMesh->GetInstanceID());
        vertices += leaf->batchMesh->GetVertexCount();
    }
    EXPECT_EQ(4u * 1200u, vertices);
    // Drawn again from the same place: the same meshes.
    trees = cull();
    for (size_t i = 0; i < trees->GetRenderedBatches().size(); ++i)
        EXPECT_EQ(meshes[i], trees->GetRenderedBatches()[i]->batchMesh->GetInstanceID());
    // Turned away: no leaf drawn, every batch mesh destroyed.
    eye.SetRotation(EulerToQuaternion(Vector3f(0.0F, 3.14159265F, 0.0F)));
    trees = cull();
    EXPECT_TRUE(trees->GetRenderedBatches().empty());
    for (const int id : meshes)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // Back in view, then the terrain goes: its renderer takes its meshes, atlas and camera along.
    eye.SetRotation(Quaternionf::identity());
    trees = cull();
    ASSERT_FALSE(trees->GetRenderedBatches().empty());
    const int batch = trees->GetRenderedBatches()[0]->batchMesh->GetInstanceID();
    const int atlas = trees->GetImposterTexture()->GetTexture()->GetInstanceID();
    const int imposterCamera = trees->GetImposterTexture()->GetCamera()->GetInstanceID();
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    eye.SetPosition(Vector3f(500, 50, 580));
    trees = cull();
    GetITerrainManager()->CollectTreeRenderers(&camera, nodes, bounds);
    ASSERT_FALSE(nodes.empty());
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
    DestroyObjectHighLevel(go);
    // The culling's nodes stay good until the next cull (the camera may still draw them).
    auto& manager = *static_cast<TerrainManager*>(GetITerrainManager());
    EXPECT_EQ(1u, manager.GetRetiredTreeRendererCount());
    EXPECT_EQ(0, nodes[0].renderer->GetLayer());
    EXPECT_EQ(0, nodes[0].renderer->GetMaterialCount()); // inert: no node, no material read
    EXPECT_EQ(nullptr, Object::IDToPointer(batch));
    camera.ClearIntermediateRenderers(0);
    GetITerrainManager()->CullAllTerrains(&camera, parameters);
    EXPECT_EQ(0u, manager.GetRetiredTreeRendererCount());
    EXPECT_EQ(nullptr, Object::IDToPointer(atlas));
    EXPECT_EQ(nullptr, Object::IDToPointer(imposterCamera));
}

// A renderer kept no database for prototypes it cannot draw, but still read the database when asked
// for a tree's bounds or a billboard mesh.
TEST_F(TreeRendererTest, ADatabaseWithoutAUsablePrototypeMakesAnInertRenderer)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(1000, 10, 1000), [](float, float) { return 0.0F; });
    TreeDatabase& database = data.GetTreeDatabase();
    {
        LogCapture quiet;
        database.SetTreePrototypes({TreePrototype()}); // no prefab
    }
    database.GetInstances().push_back(Tree(500, 10));
    const int before = int(Object::GetLoadedObjectCount());
    TreeRenderer trees(database, Vector3f(0, 0, 0));
    EXPECT_FALSE(trees.HasDatabase());
    EXPECT_EQ(nullptr, trees.GetImposterTexture());
    EXPECT_EQ(nullptr, trees.GetBillboardMaterial());
    EXPECT_EQ(before, int(Object::GetLoadedObjectCount())) << "no texture, camera or material made";

    Camera& camera = MakeCamera();
    Mesh& mesh = *Keep(SampleScene::MakeQuadMesh());
    const int made = int(Object::GetLoadedObjectCount());
    trees.InjectTree(database.GetInstances()[0]);
    trees.TreeUpdated(0);
    trees.RemoveTrees(Vector3f(0, 0, 0), 1.0F, 0);
    trees.ReloadTrees();
    trees.UpdateProbeIndex(3, 1);
    trees.Render(camera, {}, 100.0F, 50.0F, 5.0F, 0, 0);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    trees.CollectTreeRenderers(nodes, bounds);
    EXPECT_TRUE(nodes.empty());
    const AABB box = trees.GetTreeBounds(database.GetInstances()[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), box.m_Extent);
    dynamic_array<size_t> list(kMemTempAlloc);
    list.push_back(0);
    trees.GenerateBillboardMesh(mesh, list, true);
    EXPECT_EQ(4u, mesh.GetVertexCount()) << "left as it was";
    bool active = true;
    float value = 1.0F;
    EXPECT_EQ(nullptr, trees.ComputeWindProperties(0, false, active, value));
    EXPECT_EQ(nullptr, trees.GetFarBillboardMesh());
    EXPECT_EQ(made, int(Object::GetLoadedObjectCount()));
}

// Without the billboard shader and its fallback, billboards were drawn with no material at all.
TEST_F(TreeRendererTest, WithoutTheBillboardShaderOrItsFallbackBillboardsAreSkippedAndMeshesStillDrawn)
{
    RemoveBillboardShaders();
    TerrainData& data = Forest();
    // A mesh tree 10 away, billboards 60 and 140 away, and a far block of whole billboard leaves.
    for (const float d : {10.0F, 60.0F, 140.0F})
        data.GetTreeDatabase().GetInstances().push_back(Tree(500, d));
    for (int i = 0; i < 1200; ++i)
        data.GetTreeDatabase().GetInstances().push_back(Tree(400.0F + float(i % 40) * 5.0F, 600.0F + float(i / 40)));
    LogCapture log;
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_TreeDistance = 2000.0F;
    terrain.m_TreeBillboardDistance = 40.0F;
    Camera& camera = MakeCamera();
    camera.SetFar(3000.0F);
    TransformOf(camera).SetPosition(Vector3f(500, 5, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    TreeRenderer* trees = nullptr;
    for (int frame = 0; frame < 3; ++frame)
    {
        camera.ClearIntermediateRenderers(0);
        GetITerrainManager()->CullAllTerrains(&camera, parameters);
        trees = terrain.GetRenderer(&camera, false)->treeRenderer;
        ASSERT_NE(nullptr, trees);
        // Said when the renderer was made, not again while it draws.
        const size_t said = log.Text().find("Unable to find shaders used for the terrain engine.");
        EXPECT_EQ(frame == 0, said != std::string::npos) << frame;
        log.Clear();
    }
    EXPECT_EQ(nullptr, trees->GetBillboardMaterial());
    EXPECT_EQ(nullptr, trees->GetFarBillboardMesh());
    EXPECT_TRUE(trees->GetRenderedBatches().empty());
    EXPECT_EQ(0u, camera.GetIntermediateRenderers().GetRendererCount());
    EXPECT_EQ((std::vector<size_t>{0}),
              std::vector<size_t>(trees->GetVisibleMeshTrees().begin(), trees->GetVisibleMeshTrees().end()));
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    GetITerrainManager()->CollectTreeRenderers(&camera, nodes, bounds);
    EXPECT_EQ(1u, nodes.size()) << "the mesh tree is still drawn";
    EXPECT_EQ(0u, log.Count());
}

// A mesh tree's renderer outlived its prototype's mesh: drawn after the mesh was unloaded, it made a
// node of the freed mesh.
TEST_F(TreeRendererTest, AMeshTreeWhoseMeshWasUnloadedDrawsNothingUntilItsPrototypeHasAMeshAgain)
{
    TerrainData& data = Forest();
    data.GetTreeDatabase().GetInstances().push_back(Tree(500, 10));
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    Camera& camera = MakeCamera();
    camera.SetFar(1000.0F);
    TransformOf(camera).SetPosition(Vector3f(500, 5, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    const auto cull = [&]()
    {
        camera.ClearIntermediateRenderers(0);
        LogCapture quiet; // the test shader names no billboard shader
        GetITerrainManager()->CullAllTerrains(&camera, parameters);
        return terrain.GetRenderer(&camera, false)->treeRenderer;
    };
    // The nodes the tree's renderer makes, with the mesh each one draws.
    const auto draw = [](TreeRenderer& trees)
    {
        std::vector<uint32_t> meshes;
        RenderNodeQueue queue(kMemDefault);
        for (const SceneNode& node : trees.GetMeshTreeNodes())
        {
            BaseRenderer* const renderer = node.renderer;
            AddRenderersToRenderNodeQueue(&renderer, 1, queue);
        }
        for (size_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            // A mesh tree may join like nodes in one draw, and gives its draw record back with the queue.
            const RenderNode& made = queue.GetNode(i);
            EXPECT_EQ(3u, made.batchFlags);
            EXPECT_TRUE(made.renderMultipleCallback == RenderNode::RenderMultipleCallback(&RenderMultipleMeshes));
            EXPECT_TRUE(made.cleanupCallback == &DrawUtil::CleanupDrawMeshRawFromNodeQueue);
            meshes.push_back(made.meshID);
        }
        queue.Cleanup();
        return meshes;
    };

    TreeRenderer* trees = cull();
    ASSERT_NE(nullptr, trees);
    ASSERT_EQ(1u, trees->GetMeshTreeNodes().size());
    GameObject& prefab = *data.GetTreeDatabase().GetTreePrototypes()[0].prefab;
    Mesh* mesh = prefab.QueryComponent<MeshFilter>()->GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(std::vector<uint32_t>{mesh->GetMeshID()}, draw(*trees));

    // Unloaded: the renderer made before sees it gone at once, and the next cull keeps it so.
    DestroySingleObject(mesh);
    auto* legacy = static_cast<LegacyTreeInstanceRenderer*>(trees->GetMeshTreeNodes()[0].renderer);
    EXPECT_EQ(nullptr, legacy->GetMesh());
    EXPECT_TRUE(draw(*trees).empty());
    trees = cull();
    for (const SceneNode& node : trees->GetMeshTreeNodes())
        EXPECT_EQ(nullptr, static_cast<LegacyTreeInstanceRenderer*>(node.renderer)->GetMesh());
    EXPECT_TRUE(draw(*trees).empty());

    // The prefab given a mesh again and the prototypes analysed anew: the tree draws the new mesh.
    Mesh& replacement = BoxMesh(0.5F, 0.5F);
    prefab.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&replacement));
    {
        LogCapture quiet;
        data.GetTreeDatabase().RefreshPrototypes();
    }
    trees = cull();
    EXPECT_EQ(std::vector<uint32_t>{replacement.GetMeshID()}, draw(*trees));
}

// A script's tree went to the database alone, so the terrain's tree renderers knew of it only when
// they rebuilt every tree at the next cull: added through the terrain, a mesh tree joins the
// renderers at once (its own renderer, in its leaf), and a first tree makes the renderers anew.
TEST_F(TreeRendererTest, ATreeAddedThroughTheTerrainJoinsItsRenderersAtOnce)
{
    TerrainData& data = Forest();
    data.GetTreeDatabase().GetInstances().push_back(Tree(500, 10));
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    Camera& camera = MakeCamera();
    camera.SetFar(1000.0F);
    TransformOf(camera).SetPosition(Vector3f(500, 5, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    const auto cull = [&]()
    {
        camera.ClearIntermediateRenderers(0);
        LogCapture quiet; // the test shader names no billboard shader
        GetITerrainManager()->CullAllTerrains(&camera, parameters);
        return terrain.GetRenderer(&camera, false)->treeRenderer;
    };
    TreeRenderer* trees = cull();
    ASSERT_NE(nullptr, trees);
    ASSERT_EQ(1u, trees->GetMeshTreeNodes().size());
    const TreeBinaryTree* root = trees->GetBinaryTree();
    ASSERT_NE(nullptr, root);

    terrain.AddTreeInstance(Tree(502, 10));
    ASSERT_EQ(2u, data.GetTreeDatabase().GetInstances().size());
    EXPECT_EQ(trees, terrain.GetRenderer(&camera, false)->treeRenderer);
    EXPECT_EQ(2u, trees->GetMeshTreeNodes().size()) << "before any cull";
    EXPECT_EQ(root, trees->GetBinaryTree()) << "the leaf took it";
    ASSERT_TRUE(root->IsLeaf());
    EXPECT_EQ(2u, root->instances.size());

    // A bad prototype index adds nothing.
    {
        LogCapture log;
        TreeInstance bad = Tree(504, 10);
        bad.index = 1;
        terrain.AddTreeInstance(bad);
    }
    EXPECT_EQ(2u, data.GetTreeDatabase().GetInstances().size());
    EXPECT_EQ(2u, trees->GetMeshTreeNodes().size());

    // A terrain without trees has no tree renderer; its first tree makes one at once.
    TerrainData& bare = Forest();
    GameObject* other = GetITerrainManager()->CreateTerrainGameObject(&bare);
    m_GameObjects.push_back(other);
    Terrain& empty = *other->QueryComponent<Terrain>();
    empty.m_DrawHeightmap = false;
    cull();
    ASSERT_NE(nullptr, empty.GetRenderer(&camera, false));
    EXPECT_EQ(nullptr, empty.GetRenderer(&camera, false)->treeRenderer);
    empty.AddTreeInstance(Tree(500, 20));
    EXPECT_NE(nullptr, empty.GetRenderer(&camera, false)->treeRenderer);
}

// Billboards past 16383 trees in one list or leaf were one mesh of more than 65535 vertices, which a
// mesh refuses: none of them were drawn (and the refusal was logged every frame).
TEST_F(TreeRendererTest, BillboardsPastOneMeshSplitIntoMeshesOf16383TreesDrawnBackToFront)
{
    TerrainData& data = Forest();
    std::vector<TreeInstance>& instances = data.GetTreeDatabase().GetInstances();
    // A grid of 200 x 100 trees 1 apart around (500, 500), all in one leaf; the camera above its
    // middle looking down sees them all: 9 within 1.5 of it are meshes, the rest billboards.
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 200; ++i)
            instances.push_back(Tree(400.0F + float(i), 450.0F + float(j)));
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_TreeDistance = 150.0F;
    terrain.m_TreeBillboardDistance = 1.5F;
    terrain.m_TreeCrossFadeLength = 0.0F;
    Camera& camera = MakeCamera();
    camera.SetFar(1000.0F);
    Transform& eye = TransformOf(camera);
    eye.SetPosition(Vector3f(500, 300, 500));
    eye.SetRotation(Quaternionf(std::sqrt(0.5F), 0.0F, 0.0F, std::sqrt(0.5F))); // forward is down
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    const auto cull = [&]()
    {
        camera.ClearIntermediateRenderers(0);
        LogCapture quiet;
        GetITerrainManager()->CullAllTerrains(&camera, parameters);
        return terrain.GetRenderer(&camera, false)->treeRenderer;
    };
    TreeRenderer* trees = cull();
    ASSERT_NE(nullptr, trees);
    trees->ReloadTrees(100000); // one leaf, which holds the camera: no whole-leaf batch
    trees = cull();
    ASSERT_EQ(1u, Leaves(trees->GetBinaryTree()));
    EXPECT_TRUE(trees->GetRenderedBatches().empty());
    EXPECT_EQ(9u, trees->GetVisibleMeshTrees().size());

    // Every mesh's indices stay below 65536; the farthest trees come first, across the meshes.
    const auto check = [](const std::vector<Mesh*>& meshes, const std::vector<size_t>& trees, const Vector3f& eye)
    {
        ASSERT_EQ(trees.size(), meshes.size());
        float last = 1e30F;
        for (size_t m = 0; m < meshes.size(); ++m)
        {
            SCOPED_TRACE(m);
            ASSERT_NE(nullptr, meshes[m]);
            ASSERT_EQ(4u * trees[m], meshes[m]->GetVertexCount());
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            meshes[m]->GetIndices(indices, 0);
            ASSERT_EQ(6u * trees[m], indices.size());
            EXPECT_EQ(4u * trees[m] - 1, *std::max_element(indices.begin(), indices.end()));
            std::vector<Vector3f> positions(meshes[m]->GetVertexCount());
            meshes[m]->ExtractVertexArray(positions.data());
            EXPECT_NE(Vector3f(0, 0, 0), positions[0]) << "the corners were set";
            size_t unordered = 0;
            for (size_t t = 0; t < trees[m]; ++t)
            {
                const float d = (positions[4 * t].x - eye.x) * (positions[4 * t].x - eye.x) +
                                (positions[4 * t].z - eye.z) * (positions[4 * t].z - eye.z);
                unordered += d > last + 0.5F ? 1 : 0; // squared distances on the grid differ by 1 or more
                last = d;
            }
            EXPECT_EQ(0u, unordered);
        }
    };
    const dynamic_array<Mesh*>& far = trees->GetFarBillboardMeshes();
    check(std::vector<Mesh*>(far.begin(), far.end()), {16383, 20000 - 9 - 16383}, Vector3f(500, 300, 500));
    EXPECT_EQ(2u, camera.GetIntermediateRenderers().GetRendererCount());

    // 20000 trees on one spot far ahead make one leaf drawn whole: its meshes split the same way,
    // rebuilt in the new order when the camera moves to another side, destroyed when not drawn.
    instances.clear();
    for (int i = 0; i < 20000; ++i)
        instances.push_back(Tree(500.0F, 700.0F));
    trees->ReloadTrees();
    eye.SetPosition(Vector3f(500, 5, 0));
    eye.SetRotation(Quaternionf::identity());
    terrain.m_TreeDistance = 1000.0F;
    trees = cull();
    ASSERT_EQ(1u, Leaves(trees->GetBinaryTree()));
    ASSERT_EQ(1u, trees->GetRenderedBatches().size());
    TreeBinaryTree& leaf = *trees->GetRenderedBatches()[0];
    EXPECT_EQ(nullptr, leaf.batchMesh);
    check(std::vector<Mesh*>(leaf.splitBatchMeshes.begin(), leaf.splitBatchMeshes.end()), {16383, 20000 - 16383},
          Vector3f(500, 5, 0));
    EXPECT_EQ(2u, camera.GetIntermediateRenderers().GetRendererCount());
    const int first = leaf.splitBatchMeshes[0]->GetInstanceID();
    eye.SetPosition(Vector3f(600, 5, 0));
    trees = cull();
    ASSERT_EQ(2u, leaf.splitBatchMeshes.size());
    EXPECT_EQ(first, leaf.splitBatchMeshes[0]->GetInstanceID()) << "refilled in place";
    EXPECT_EQ(8, leaf.lastSortDirection);
    eye.SetRotation(EulerToQuaternion(Vector3f(0.0F, 3.14159265F, 0.0F)));
    trees = cull();
    EXPECT_TRUE(leaf.splitBatchMeshes.empty());
    EXPECT_EQ(0, leaf.batchState);
    EXPECT_EQ(nullptr, Object::IDToPointer(first));
}

// A LOD tree's prefab: a root with a LOD group of three levels (heights 0.5, 0.2, 0.05, size 1): a
// trunk (level 0, raised by 1), a crown listed in levels 0 and 2, a low mesh (level 1) and a
// billboard (level 2).
struct LODTreePrefab
{
    GameObject* root = nullptr;
    MeshRenderer* trunk = nullptr;
    MeshRenderer* crown = nullptr;
    MeshRenderer* low = nullptr;
    BillboardRenderer* billboard = nullptr;
    BillboardAsset* asset = nullptr;
};

class TreeLODTest : public TreeRendererTest
{
protected:
    MeshRenderer& Child(GameObject& root, const char* name, Mesh& mesh, const Vector3f& position,
                        const char* extra = nullptr)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", extra, nullptr);
        go.QueryComponentTransform()->SetParent(root.QueryComponentTransform());
        go.QueryComponentTransform()->SetLocalPosition(position);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&mesh));
        go.QueryComponent<MeshRenderer>()->SetMaterial(m_Material, 0);
        return *go.QueryComponent<MeshRenderer>();
    }
    // With a wind asset, the trunk (level 0) carries a Tree without one and the low mesh (level 1)
    // a Tree with it.
    LODTreePrefab MakePrefab(SpeedTreeWindAsset* wind = nullptr)
    {
        LODTreePrefab made;
        Mesh& box = BoxMesh(0.5F, 0.5F);
        Prefab("Material maker", box); // makes m_Material
        made.root = &CreateGameObject("LOD Tree", "Transform", "LODGroup", nullptr);
        m_GameObjects.push_back(made.root);
        made.trunk = &Child(*made.root, "Trunk", box, Vector3f(0, 1, 0), wind != nullptr ? "Tree" : nullptr);
        made.crown = &Child(*made.root, "Crown", box, Vector3f(0, 2, 0));
        made.low = &Child(*made.root, "Low", box, Vector3f(0, 0, 0), wind != nullptr ? "Tree" : nullptr);
        if (wind != nullptr)
            made.low->GetGameObjectPtr()->QueryComponent<::Tree>()->SetSpeedTreeWindAsset(
                PPtr<SpeedTreeWindAsset>(wind));
        GameObject& board = CreateGameObject("Billboard", "Transform", "BillboardRenderer", nullptr);
        board.QueryComponentTransform()->SetParent(made.root->QueryComponentTransform());
        made.asset = Keep(static_cast<BillboardAsset*>(
            Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, kCreateObjectDefault)));
        const Vector2f quad[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 2), Vector2f(-1, 2)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        made.asset->SetVertices(quad, 4);
        made.asset->SetIndices(indices, 6);
        made.asset->SetMaterial(PPtr<Material>(m_Material));
        made.billboard = board.QueryComponent<BillboardRenderer>();
        made.billboard->SetBillboard(PPtr<BillboardAsset>(made.asset));
        made.billboard->SetMaterial(m_Material, 0);
        LODGroup& group = *made.root->QueryComponent<LODGroup>();
        std::vector<LODGroup::LOD> lods(3);
        const float heights[3] = {0.5F, 0.2F, 0.05F};
        for (size_t i = 0; i < 3; ++i)
            lods[i].screenRelativeHeight = heights[i];
        lods[0].renderers = {{PPtr<Renderer>(made.trunk)}, {PPtr<Renderer>(made.crown)}};
        lods[1].renderers = {{PPtr<Renderer>(made.low)}};
        lods[2].renderers = {{PPtr<Renderer>(made.crown)}, {PPtr<Renderer>(made.billboard)}};
        group.SetLODArray(lods);
        group.SetSize(1.0F);
        return made;
    }
};

TEST_F(TreeLODTest, ALODTreeIsOneGroupOfTheRenderersOwnManagerWithARendererPerLevelMeshAndItsBillboard)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(1000, 10, 1000), [](float, float) { return 0.0F; });
    const LODTreePrefab prefab = MakePrefab();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab.root);
    TreeDatabase& database = data.GetTreeDatabase();
    database.SetTreePrototypes({prototype});
    ASSERT_EQ(TreeDatabase::kTreeKindLOD, database.GetPrototypes()[0].kind);
    // Along the view from (500, 0, 0): trees 1, 3, 10 and 30 away; the last one of width 0.
    const float distances[] = {1, 3, 10, 30};
    for (const float d : distances)
        database.GetInstances().push_back(Tree(500, d));
    database.GetInstances()[3].widthScale = 0.0F;

    ITerrainManager* manager = GetITerrainManager();
    GameObject* go = manager->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_TreeDistance = 150.0F;
    Camera& camera = MakeCamera();
    camera.SetFar(1000.0F);
    camera.SetFov(60.0F);
    TransformOf(camera).SetPosition(Vector3f(500, 0, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    {
        LogCapture quiet;
        manager->CullAllTerrains(&camera, parameters);
    }
    TreeRenderer* trees = terrain.GetRenderer(&camera, false)->treeRenderer;
    ASSERT_NE(nullptr, trees);
    ASSERT_EQ(nullptr, trees->GetBinaryTree()); // no mesh trees

    // Three distinct mesh renderers (the crown once, in levels 0 and 2) and the billboard.
    const TreeRenderer::PrototypeInfo& info = trees->GetPrototypeInfos()[0];
    ASSERT_EQ(3u, info.lodRenderers.size());
    EXPECT_EQ(0b101u, info.lodRenderers[1].lodMask);
    EXPECT_EQ(prefab.asset, info.billboardAsset);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    manager->CollectTreeRenderers(&camera, nodes, bounds);
    ASSERT_EQ(16u, nodes.size());
    LODGroupManager& own = trees->GetLODGroupManager();
    EXPECT_EQ(5u, own.GetDescriptionCount()); // entry 0 and one group per tree
    const uint32_t masks[4] = {0b001, 0b101, 0b010, 0b100};
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(uint16_t(own.GetIdentifier()), nodes[n].lodIndexArray);
        EXPECT_EQ(uint16_t(n / 4 + 1), nodes[n].lodGroupIndex);
        EXPECT_EQ(masks[n % 4], nodes[n].lodMask);
        EXPECT_EQ(0u, nodes[n].layer);
        EXPECT_EQ(n >= 12, (nodes[n].flags & SceneNode::kDisabled) != 0);
        const auto* renderer = static_cast<const TreeIntermediateRenderer*>(nodes[n].renderer);
        EXPECT_EQ(int(n / 4), renderer->GetTreeIndex());
        EXPECT_EQ(n % 4 == 3 ? TreeIntermediateRenderer::kBillboard : TreeIntermediateRenderer::kLOD,
                  renderer->GetKind());
    }
    // The trunk of the first tree at its place in the prefab: 1 up, 1 along z.
    EXPECT_FLOAT_EQ(500.0F, bounds[0].m_Center.x);
    EXPECT_FLOAT_EQ(1.0F, bounds[0].m_Center.y);
    EXPECT_FLOAT_EQ(1.0F, bounds[0].m_Center.z);
    EXPECT_EQ(1, nodes[0].renderer->GetMaterialCount());
    EXPECT_EQ(m_Material->GetInstanceID(), nodes[0].renderer->GetMaterial(0));

    // The camera collects the renderer's manager at its identifier; it selects by distance.
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    LODGroupManager::CollectAllLODGroupManagers(&camera, managers, false);
    ASSERT_LT(size_t(own.GetIdentifier()), managers.size());
    EXPECT_EQ(&own, managers[size_t(own.GetIdentifier())]);
    EXPECT_EQ(&GetLODGroupManager(), managers[0]);
    dynamic_array<LODGroupManager*> global(kMemTempAlloc);
    LODGroupManager::CollectAllLODGroupManagers(&camera, global, true);
    EXPECT_EQ(nullptr, global[size_t(own.GetIdentifier())]);
    LODParameters view;
    view.cameraPosition = Vector3f(500, 0, 0);
    view.fieldOfView = 60.0F;
    view.cameraPixelHeight = 100;
    std::vector<uint8_t> selected(own.GetDescriptionCount(), 0);
    std::vector<float> fades(own.GetDescriptionCount(), 0.0F);
    own.CalculateLODMasks(view, 0.0F, selected.data(), fades.data());
    EXPECT_EQ((std::vector<uint8_t>{0, 0b001, 0b010, 0b100, 0}), selected);

    // The tree moved and turned: every renderer of it follows; of width 0 it is disabled.
    TreeInstance moved = database.GetInstances()[1];
    moved.position = Vector3f(0.6F, 0.0F, 0.05F);
    moved.rotation = 1.5707964F;
    moved.widthScale = 0.0F;
    database.SetTree(1, moved);
    trees->TreeUpdated(1);
    nodes.clear();
    bounds.clear();
    manager->CollectTreeRenderers(&camera, nodes, bounds);
    ASSERT_EQ(16u, nodes.size());
    EXPECT_FLOAT_EQ(600.0F, bounds[4].m_Center.x);
    EXPECT_FLOAT_EQ(50.0F, bounds[4].m_Center.z);
    EXPECT_NE(0, nodes[4].flags & SceneNode::kDisabled);
    EXPECT_FLOAT_EQ(600.0F, own.GetDescription(2).worldReferencePoint.x);
    const auto* board = static_cast<const BillboardTreeInstanceRenderer*>(nodes[7].renderer);
    EXPECT_FLOAT_EQ(1.5707964F, board->GetRotation());
    EXPECT_FLOAT_EQ(0.0F, board->GetWidth());

    // The per-tree probes: trees below the count use offset + index as their explicit probe, the
    // rest none (only renderers that use probes at all).
    const auto probe = [&](size_t n)
    {
        const BaseRenderer& r = *nodes[n].renderer;
        return r.GetUseExplicitProbeCoordinates() ? r.GetLastLightProbeTetIndex() : -2;
    };
    trees->UpdateProbeIndex(10, 2);
    EXPECT_EQ(10, probe(0));
    EXPECT_EQ(11, probe(4));
    EXPECT_EQ(-2, probe(8));
    EXPECT_EQ(-1, nodes[8].renderer->GetLastLightProbeTetIndex());
    EXPECT_EQ(-2, probe(3)); // the billboard's source uses no probes: left alone
    trees->UpdateProbeIndex(-1, 0);
    EXPECT_EQ(-2, probe(0));
    EXPECT_EQ(-1, nodes[0].renderer->GetLastLightProbeTetIndex());

    // A full tree change rebuilds at the next cull: the manager holds the same groups again.
    trees->ReloadTrees();
    {
        LogCapture quiet;
        manager->CullAllTerrains(&camera, parameters);
    }
    EXPECT_EQ(5u, own.GetDescriptionCount());
}
TEST_F(TreeLODTest, ALODTreesWindIsComputedOncePerTreeBetweenCollectionsAndSharedByItsLevels)
{
    auto* wind = static_cast<SpeedTreeWindAsset*>(
        Object::Produce(TypeOf<SpeedTreeWindAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Oscillators at 1 Hz at every strength (a new wind's stand still).
    for (auto& row : wind->GetWind().GetSettings().m_sParams.m_afFrequencies)
        std::fill(std::begin(row), std::end(row), 1.0F);
    wind->AwakeFromLoad(kDefaultAwakeFromLoad);
    Keep(wind);
    GameObject& zoneObject = CreateGameObject("Wind", "Transform", "WindZone", nullptr);
    m_GameObjects.push_back(&zoneObject);
    WindZone& zone = *zoneObject.QueryComponent<WindZone>();
    zone.SetMode(kWindZoneDirectional);
    zone.SetWindMain(1.5F);

    TerrainData& data = MakeTerrainData(0, Vector3f(1000, 10, 1000), [](float, float) { return 0.0F; });
    const LODTreePrefab still = MakePrefab();
    const LODTreePrefab windy = MakePrefab(wind);
    // The meshes' material asks for wind: a tree with wind data draws with its own.
    m_Material->SetFloat(Lumivex::FastPropertyName("_WindQuality"), 1.0F);
    TreePrototype prototypes[2];
    prototypes[0].prefab = PPtr<GameObject>(still.root);
    prototypes[1].prefab = PPtr<GameObject>(windy.root);
    TreeDatabase& database = data.GetTreeDatabase();
    database.SetTreePrototypes({prototypes[0], prototypes[1]});
    database.GetInstances().push_back(Tree(500, 1));
    database.GetInstances().push_back(Tree(500, 3));
    database.GetInstances()[1].index = 1;

    ITerrainManager* manager = GetITerrainManager();
    GameObject* go = manager->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    Camera& camera = MakeCamera();
    TransformOf(camera).SetPosition(Vector3f(500, 0, 0));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    {
        LogCapture quiet;
        manager->CullAllTerrains(&camera, parameters);
    }
    TreeRenderer& trees = *terrain.GetRenderer(&camera, false)->treeRenderer;

    // The wind asset is the first Tree's with one, level by level; the prefab without has none.
    EXPECT_EQ(0, trees.GetPrototypeInfos()[0].windAssetID);
    EXPECT_EQ(wind->GetInstanceID(), trees.GetPrototypeInfos()[1].windAssetID);
    ASSERT_EQ(1u, trees.GetLODTreeData().size());
    const TreeRenderer::LODTreeInstanceData& entry = trees.GetLODTreeData()[0];
    EXPECT_EQ(1, entry.prototypeIndex);
    EXPECT_EQ(wind, entry.windAsset);
    EXPECT_FLOAT_EQ(3.0F, entry.worldBounds.m_Center.z);
    ASSERT_NE(nullptr, entry.windProperties);
    ASSERT_NE(nullptr, entry.billboardWindProperties);
    EXPECT_EQ(16, entry.windProperties->GetPropertyCount()) << "prepared with the full set";
    EXPECT_EQ(4, entry.billboardWindProperties->GetPropertyCount()) << "and the global-only set";
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    trees.CollectTreeRenderers(nodes, bounds);
    ASSERT_EQ(8u, nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n)
    {
        SCOPED_TRACE(n);
        const auto* renderer = static_cast<const TreeIntermediateRenderer*>(nodes[n].renderer);
        const int index = renderer->GetKind() == TreeIntermediateRenderer::kBillboard
                              ? static_cast<const BillboardTreeInstanceRenderer*>(renderer)->GetWindDataIndex()
                              : static_cast<const LODTreeInstanceRenderer*>(renderer)->GetWindDataIndex();
        EXPECT_EQ(n < 4 ? -1 : 0, index);
    }
    bool active = true;
    float value = 1.0F;
    EXPECT_EQ(nullptr, trees.ComputeWindProperties(-1, false, active, value));
    EXPECT_FALSE(active);
    EXPECT_EQ(0.0F, value);

    // Frames: each collection lets the tree tick once; the wind manager steps between them.
    SpeedTreeWindManager& winds = SpeedTreeWindManager::GetInstance();
    const float start = winds.GetCurrentTime();
    float time = start;
    for (int frame = 0; frame < 10; ++frame)
    {
        time += 0.1F;
        winds.Update(time);
        nodes.clear();
        bounds.clear();
        trees.CollectTreeRenderers(nodes, bounds);
        EXPECT_EQ(entry.windProperties, trees.ComputeWindProperties(0, false, active, value));
    }
    EXPECT_TRUE(active);
    EXPECT_GT(value, 0.0F);
    // Without a collection, asking again (another level, the billboard, another step) ticks nothing.
    const float ticked = value;
    winds.Update(time + 0.1F);
    EXPECT_EQ(entry.billboardWindProperties, trees.ComputeWindProperties(0, true, active, value));
    EXPECT_EQ(ticked, value);
    EXPECT_EQ(ticked, entry.windTimes.m_OscillationTimes[0]);
    const int at =
        entry.windProperties->FindProperty(Lumivex::FastPropertyName("_ST_WindGlobal"), ShaderPropertySheet::kVector);
    ASSERT_GE(at, 0);
    EXPECT_EQ(ticked, entry.windProperties->GetVectorValue(at)->x) << "filled from the tree's clocks";
    nodes.clear();
    bounds.clear();
    trees.CollectTreeRenderers(nodes, bounds);
    trees.ComputeWindProperties(0, false, active, value);
    EXPECT_GT(value, ticked) << "the next collection ticks again";

    // A LOD tree's mesh with wind of its own drew as batchable as one without, so a batch of like
    // nodes drew it with another tree's wind: a node with active wind is drawn alone (flag bit 0 off).
    size_t withWind = 0, withoutWind = 0;
    for (const SceneNode& node : nodes)
    {
        const auto* renderer = static_cast<const TreeIntermediateRenderer*>(node.renderer);
        if (renderer->GetKind() != TreeIntermediateRenderer::kLOD)
            continue;
        auto* lod = static_cast<LODTreeInstanceRenderer*>(node.renderer);
        lod->UpdateWind(); // as the culling does for the visible ones
        const bool active = lod->GetWindActive();
        RenderNodeQueue queue(kMemDefault);
        BaseRenderer* const one = node.renderer;
        AddRenderersToRenderNodeQueue(&one, 1, queue);
        ASSERT_EQ(1u, queue.GetNodeCount());
        EXPECT_EQ(active ? 2u : 3u, queue.GetNode(0).batchFlags) << (active ? "with wind" : "without");
        queue.Cleanup();
        ++(active ? withWind : withoutWind);
    }
    EXPECT_EQ(3u, withWind) << "the windy tree's three meshes";
    EXPECT_EQ(3u, withoutWind) << "the still tree's";

    // Moved, the tree's wind box follows.
    TreeInstance moved = database.GetInstances()[1];
    moved.position.z = 0.05F;
    database.SetTree(1, moved);
    trees.TreeUpdated(1);
    EXPECT_FLOAT_EQ(50.0F, trees.GetLODTreeData()[0].worldBounds.m_Center.z);
    // The manager's clock and its cached zone wind are process-wide: leave them as found, calm.
    zone.SetWindMain(0.0F);
    winds.Update(start);
}
} // namespace

namespace
{
TEST(TreeBinaryTreeNode, ANewNodeHoldsNoTrees)
{
    // A new node held one tree index, the memory label's number, before any tree was given to it.
    TreeBinaryTree node(nullptr);
    EXPECT_TRUE(node.instances.empty());
    EXPECT_TRUE(node.IsLeaf());
}
} // namespace
