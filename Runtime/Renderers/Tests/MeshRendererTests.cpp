// The mesh filter and mesh renderer: the mesh handed between them in either order of addition, the
// cached mesh and its messages, static batches, and local bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Owns the objects and meshes a test makes, and captures log output from construction on, so a
// test can end by checking that nothing was logged. Helpers hand out references, and TearDown
// destroys what is behind them. A test that destroys a mesh itself must set its entry in m_Meshes
// to null.
class MeshRendererTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Objects go before meshes, so that no filter or renderer made here still refers to a mesh
        // being destroyed.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        for (Mesh* mesh : m_Meshes)
            if (mesh != nullptr)
                DestroySingleObject(mesh);
        Renderer::UpdateAllRenderersInternal(true);
    }
    // One sub-mesh per centre, each a triangle whose box is centred there on x with extent 1.
    Mesh& MeshWithSubMeshes(const std::vector<float>& centres)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        // For x = 2 the corners are (1, -1, -1), (3, 1, 1) and (3, -1, 1), which span a box
        // centred on (2, 0, 0) with extent 1 on each axis.
        for (float x : centres)
            for (const Vector3f& p : {Vector3f(x - 1, -1, -1), Vector3f(x + 1, 1, 1), Vector3f(x + 1, -1, 1)})
                positions.push_back(p);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        // The count is set before the indices, since SetIndices below addresses sub-meshes by
        // number up to the last one.
        mesh->SetSubMeshCount(uint32_t(centres.size()));
        for (uint32_t s = 0; s < centres.size(); ++s)
        {
            // Sub-meshes share no vertices: number 0 uses 0 to 2, number 1 uses 3 to 5. Their
            // boxes therefore depend on their own centre alone.
            const uint32_t indices[3] = {s * 3, s * 3 + 1, s * 3 + 2};
            EXPECT_TRUE(mesh->SetIndices(indices, 3, s, kPrimitiveTriangles));
        }
        return *mesh;
    }
    GameObject& NewGameObject(const char* firstComponent, const char* secondComponent)
    {
        // The component names form a list ended by a null pointer. Passing nullptr as
        // secondComponent ends it early and gives an object with one component besides the
        // Transform.
        GameObject& go =
            CreateGameObjectWithHideFlags("Drawn", true, 0, "Transform", firstComponent, secondComponent, nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }
    // Returns a copy, so a value taken before a change is not altered by it.
    static AABB LocalBoundsOf(MeshRenderer& renderer) { return renderer.GetLocalAABB(); }

    LogCapture m_Log;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshRendererTest, TheRendererGetsTheFiltersMeshInEitherOrderOfAddition)
{
    Mesh& mesh = MeshWithSubMeshes({0});
    for (bool filterFirst : {true, false})
    {
        GameObject& go = NewGameObject(filterFirst ? "MeshFilter" : "MeshRenderer", nullptr);
        if (filterFirst)
        {
            // The mesh is set while there is no renderer yet, so a renderer added later has to
            // fetch it from the filter. The other branch covers the opposite case, where the
            // filter must pass it to a renderer already present.
            go.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
            ASSERT_NE(nullptr, AddComponent(go, "MeshRenderer"));
        }
        else
        {
            MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(go, "MeshFilter"));
            ASSERT_NE(nullptr, filter);
            filter->SetSharedMesh(&mesh);
        }
        MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
        EXPECT_EQ(&mesh, renderer->GetCachedMesh()) << filterFirst;
        Renderer::UpdateAllRenderersInternal(true);
        ASSERT_TRUE(renderer->IsInScene());
        // Checks the scene's box and not just the cached pointer: the mesh made for centre 0 has
        // extent 1 on each axis.
        EXPECT_EQ(Vector3f(1, 1, 1), GetRendererScene().GetBounds(renderer->GetSceneHandle()).m_Extent);
        // Removing the filter takes the mesh away.
        DestroyObjectHighLevel(go.QueryComponent<MeshFilter>());
        EXPECT_EQ(nullptr, renderer->GetCachedMesh()) << filterFirst;
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(MeshRendererTest, OnlyANewMeshResetsTheStaticBatchAndChangesTheBounds)
{
    Mesh& first = MeshWithSubMeshes({0, 2});
    Mesh& second = MeshWithSubMeshes({10});
    GameObject& go = NewGameObject("MeshFilter", "MeshRenderer");
    MeshFilter& filter = *go.QueryComponent<MeshFilter>();
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    filter.SetSharedMesh(&first);
    renderer.SetMaterialCount(2);
    renderer.SetStaticBatchInfo(0, 2);
    Renderer::UpdateAllRenderersInternal(true);
    RendererScene& scene = GetRendererScene();
    // Empties the list of dirty bounds, so that an entry found later must come from the
    // SetSharedMesh call under test.
    scene.RecalculateDirtyBounds();
    // Setting the same mesh again must change nothing. The batch keeps its two sub-meshes, no
    // bounds become dirty, and the batch index is still the mesh's instance ID.
    filter.SetSharedMesh(&first);
    EXPECT_EQ(2, renderer.GetStaticBatchInfo().subMeshCount);
    EXPECT_TRUE(scene.GetDirtyBounds().empty());
    EXPECT_EQ(first.GetInstanceID(), renderer.GetStaticBatchIndex());
    // A different mesh makes the old sub-mesh range meaningless, so both the range and the batch
    // index fall back to 0 and the bounds are queued once.
    filter.SetSharedMesh(&second);
    EXPECT_EQ(0, renderer.GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(0, renderer.GetStaticBatchIndex());
    ASSERT_EQ(1u, scene.GetDirtyBounds().size());
    scene.RecalculateDirtyBounds();
    EXPECT_EQ(Vector3f(10, 0, 0), scene.GetBounds(renderer.GetSceneHandle()).m_Center);
}

TEST_F(MeshRendererTest, MeshEditsAndDeletionReachTheRenderer)
{
    Mesh& mesh = MeshWithSubMeshes({0});
    GameObject& go = NewGameObject("MeshFilter", "MeshRenderer");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    Renderer::UpdateAllRenderersInternal(true);
    RendererScene& scene = GetRendererScene();
    scene.RecalculateDirtyBounds();
    // These points span 4 to 6 on x and 0 to 2 on y, with z flat, hence the expected centre (5, 1,
    // 0).
    const std::vector<Vector3f> moved = {Vector3f(4, 0, 0), Vector3f(6, 0, 0), Vector3f(6, 2, 0)};
    mesh.SetVertices(moved.data(), 3);
    mesh.RecalculateBounds();
    // Two calls changed the mesh, but the renderer is listed once.
    ASSERT_EQ(1u, scene.GetDirtyBounds().size());
    scene.RecalculateDirtyBounds();
    EXPECT_EQ(Vector3f(5, 1, 0), scene.GetBounds(renderer.GetSceneHandle()).m_Center);

    // Read now because the mesh cannot be asked after it is destroyed.
    const int meshID = mesh.GetInstanceID();
    DestroySingleObject(&mesh);
    // Keeps TearDown from destroying the mesh a second time.
    m_Meshes[0] = nullptr;
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    // The cached pointer is cleared but the stored reference keeps its ID, so the renderer still
    // records which mesh it was given.
    EXPECT_EQ(meshID, renderer.GetSharedMesh().GetInstanceID());
    // Asks for the bounds to be worked out again. With no mesh left, the local box must collapse
    // to zero extent and not keep its old size.
    renderer.BoundsChanged();
    EXPECT_EQ(Vector3f(0, 0, 0), LocalBoundsOf(renderer).m_Extent);
}

// A move renews only the world box; a static batch range set afterwards renews the local one too
// (it was kept stale until the next move).
TEST_F(MeshRendererTest, AMoveRenewsTheWorldBoxAndABatchRangeTheLocalOne)
{
    Mesh& mesh = MeshWithSubMeshes({0, 2, 4});
    GameObject& go = NewGameObject("MeshFilter", "MeshRenderer");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(3);
    Renderer::UpdateAllRenderersInternal(true);
    RendererScene& scene = GetRendererScene();
    scene.RecalculateDirtyBounds();
    const AABB& world = scene.GetBounds(renderer.GetSceneHandle());
    // Centres 0, 2 and 4 with extent 1 span -1 to 5 on x, which gives centre 2 and extent 3.
    EXPECT_EQ(Vector3f(2, 0, 0), world.m_Center);
    EXPECT_EQ(Vector3f(3, 1, 1), world.m_Extent);

    go.QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    ASSERT_EQ(1u, scene.GetDirtyBounds().size());
    scene.RecalculateDirtyBounds();
    // The local centre 2 plus the move of 10. The local extent checked next must be the same as
    // before.
    EXPECT_EQ(Vector3f(12, 0, 0), scene.GetBounds(renderer.GetSceneHandle()).m_Center);
    EXPECT_EQ(Vector3f(3, 1, 1), LocalBoundsOf(renderer).m_Extent);

    // A batch's vertices are in its root's space: without a root, the world box is the local one.
    renderer.SetStaticBatchInfo(2, 1);
    ASSERT_EQ(1u, scene.GetDirtyBounds().size());
    scene.RecalculateDirtyBounds();
    EXPECT_EQ(Vector3f(4, 0, 0), scene.GetBounds(renderer.GetSceneHandle()).m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), scene.GetBounds(renderer.GetSceneHandle()).m_Extent);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// A stored static batch range reaching past the mesh's sub-meshes was read past the sub-mesh table.
TEST_F(MeshRendererTest, StaticBatchBoundsUseOnlySubMeshesTheMeshHas)
{
    Mesh& mesh = MeshWithSubMeshes({0, 2, 4});
    GameObject& go = NewGameObject("MeshFilter", "MeshRenderer");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    struct Case
    {
        int first, count;
        float centre, extent;
    };
    // With centres 0, 2 and 4, the range {2, 5} asks for sub-meshes 2 to 6 but only 2 exists,
    // which leaves centre 4 and extent 1. The range {7, 2} starts past the end and gives the whole
    // mesh's box, as an empty range does.
    const Case cases[] = {
        {0, 0, 2, 3}, // the mesh's own bounds
        {1, 1, 2, 1}, // one sub-mesh
        {0, 3, 2, 3}, // the union of three
        {2, 5, 4, 1}, // clipped to the last sub-mesh
        {7, 2, 2, 3}, // none exists: the mesh's bounds
    };
    for (const Case& c : cases)
    {
        renderer.SetStaticBatchInfo(c.first, c.count);
        AABB bounds;
        // Called directly with the renderer and mesh, so the result does not depend on the scene
        // or on a box cached from the previous case.
        MeshRenderer::CalculateLocalAABB(bounds, renderer, mesh);
        EXPECT_EQ(c.centre, bounds.m_Center.x) << c.first << " " << c.count;
        EXPECT_EQ(c.extent, bounds.m_Extent.x) << c.first << " " << c.count;
        EXPECT_EQ(1.0F, bounds.m_Extent.y) << c.first << " " << c.count;
    }
}
} // namespace

namespace
{
TEST_F(MeshRendererTest, StoredLayoutNamesEveryFieldWithItsStoredType)
{
    GameObject& go = NewGameObject("MeshRenderer", nullptr);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &renderer, int(sizeof(MeshRenderer)));
    renderer.VirtualRedirectTransfer(generate);
    // The order matters as much as the names, because the loop below compares field by field at
    // the same position. A field added, removed or moved in the stored layout needs the same
    // change here.
    const std::pair<const char*, const char*> expected[] = {{"m_GameObject", "PPtr<GameObject>"},
                                                            {"m_Enabled", "bool"},
                                                            {"m_CastShadows", "UInt8"},
                                                            {"m_ReceiveShadows", "UInt8"},
                                                            {"m_MotionVectors", "UInt8"},
                                                            {"m_LightProbeUsage", "UInt8"},
                                                            {"m_ReflectionProbeUsage", "UInt8"},
                                                            {"m_LightmapIndex", "UInt16"},
                                                            {"m_LightmapIndexDynamic", "UInt16"},
                                                            {"m_LightmapTilingOffset", "Vector4f"},
                                                            {"m_LightmapTilingOffsetDynamic", "Vector4f"},
                                                            {"m_Materials", "vector"},
                                                            {"m_StaticBatchInfo", "StaticBatchInfo"},
                                                            {"m_StaticBatchRoot", "PPtr<Transform>"},
                                                            {"m_ProbeAnchor", "PPtr<Transform>"},
                                                            {"m_LightProbeVolumeOverride", "PPtr<GameObject>"},
                                                            {"m_SortingLayerID", "int"},
                                                            {"m_SortingOrder", "SInt16"},
                                                            {"m_AdditionalVertexStreams", "PPtr<Mesh>"}};
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ("MeshRenderer", root.Type());
    size_t i = 0;
    // Stops at the end of the shorter list, so neither side is read past its end. The count check
    // after the loop then reports a tree with too few fields.
    for (TypeTreeIterator field = root.Children(); field && i < std::size(expected); field = field.Next(), ++i)
    {
        EXPECT_STREQ(expected[i].first, field.Name()) << i;
        EXPECT_STREQ(expected[i].second, field.Type()) << i;
        if (std::string(field.Name()) == "m_ReceiveShadows")
        {
            EXPECT_NE(0u, field.GetNode()->m_MetaFlag & 0x100u);
        }
        if (std::string(field.Name()) == "m_SortingOrder" || std::string(field.Name()) == "m_StaticBatchRoot")
        {
            EXPECT_NE(0u, field.GetNode()->m_MetaFlag & 0x1u) << field.Name();
        }
    }
    EXPECT_EQ(std::size(expected), i);
}
} // namespace

namespace
{
TEST_F(MeshRendererTest, TheFiltersOwnCopyIsMadeOnceAndDrawn)
{
    Mesh& shared = MeshWithSubMeshes({0});
    shared.SetName("Rock");
    GameObject& go = NewGameObject("MeshFilter", "MeshRenderer");
    MeshFilter& filter = *go.QueryComponent<MeshFilter>();
    filter.SetSharedMesh(&shared);
    // Asking for the instance makes a copy and puts it in the filter's place for the shared mesh.
    // The renderer's cached mesh must follow, or it would go on drawing the shared one.
    Mesh* own = filter.GetInstantiatedMesh();
    ASSERT_NE(nullptr, own);
    // The copy is handed to the fixture, which destroys it after the game object.
    m_Meshes.push_back(own);
    EXPECT_NE(&shared, own);
    EXPECT_STREQ("Rock Instance", own->GetName());
    EXPECT_EQ(own->GetInstanceID(), filter.GetSharedMesh().GetInstanceID());
    EXPECT_EQ(own, go.QueryComponent<MeshRenderer>()->GetCachedMesh());
    // A second request must return the same copy, since the filter already holds its own.
    EXPECT_EQ(own, filter.GetInstantiatedMesh());
}
} // namespace
