// The terrain manager behind the module interface: its list of active terrains, its height query,
// and the cull every camera runs, from Terrain components to patches in the camera's render queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TerrainManagerTest : public TerrainFixture
{
protected:
    void SetUp() override
    {
        TerrainFixture::SetUp();
        m_Manager = GetITerrainManager();
        ASSERT_NE(nullptr, m_Manager);
    }
    Terrain& MakeTerrain(TerrainData* data, const Vector3f& position, const char* name = "Terrain")
    {
        GameObject* go = m_Manager->CreateTerrainGameObject(data);
        m_GameObjects.push_back(go);
        go->SetName(name);
        go->QueryComponentTransform()->SetPosition(position);
        // The tests load no shaders: every patch is drawn once, as with the base-map material.
        Terrain& terrain = *go->QueryComponent<Terrain>();
        terrain.m_SplatMapDistance = 0.0F;
        return terrain;
    }
    Camera& LookingAt(const Vector3f& eye)
    {
        Camera& camera = MakeCamera();
        camera.GetGameObject().QueryComponentTransform()->SetPosition(eye);
        return camera;
    }
    static uint32_t PatchesQueued(Camera& camera)
    {
        CullResults results;
        camera.Cull(results, 0);
        const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
        // The scene holds nothing else: every node is a patch, with its buffers.
        uint32_t patches = 0;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const auto* data = static_cast<const QuadTreeNodeRenderer::RenderData*>(queue.GetNode(i).customData);
            EXPECT_TRUE(data != nullptr && data->vertexBuffer != nullptr && data->indexCount > 0);
            ++patches;
        }
        camera.ClearIntermediateRenderers(0);
        return patches;
    }

    ITerrainManager* m_Manager = nullptr;
};

TEST_F(TerrainManagerTest, TerrainsAreListedOnceInTheOrderTheyWereEnabled)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Terrain& first = MakeTerrain(&data, Vector3f(0, 0, 0));
    Terrain& second = MakeTerrain(&data, Vector3f(32, 0, 0));
    m_Manager->AddTerrain(&first);
    ASSERT_EQ(2u, m_Manager->GetActiveTerrains().size());
    EXPECT_EQ(&first, m_Manager->GetActiveTerrain());
    EXPECT_EQ(&second, m_Manager->GetActiveTerrains()[1]);
    EXPECT_TRUE(data.HasUser(first.GetGameObjectPtr()));
    first.SetEnabled(false);
    EXPECT_EQ(&second, m_Manager->GetActiveTerrain());
    EXPECT_FALSE(data.HasUser(first.GetGameObjectPtr()));
    EXPECT_TRUE(data.HasUser(second.GetGameObjectPtr()));
}

TEST_F(TerrainManagerTest, InterpolatedHeightsInsideTheTerrainOnly)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(64, 10, 32), Hills);
    const Vector3f at(100, 7, 200);
    float height = -1;
    ASSERT_TRUE(m_Manager->GetInterpolatedHeight(&data, at, Vector3f(164, 0, 232), height));
    EXPECT_FLOAT_EQ(data.GetHeightmap().GetHeight(32, 32) + 7.0F, height);
    height = -1;
    EXPECT_FALSE(m_Manager->GetInterpolatedHeight(&data, at, Vector3f(164.01F, 0, 232), height));
    EXPECT_FALSE(m_Manager->GetInterpolatedHeight(&data, at, Vector3f(99.9F, 0, 210), height));
    EXPECT_FALSE(m_Manager->GetInterpolatedHeight(nullptr, at, Vector3f(120, 0, 210), height));
    EXPECT_EQ(-1.0F, height);
}

// The camera's cull draws the terrains of its culling mask, refines them near it, and drops a
// terrain's renderers when it moves.
TEST_F(TerrainManagerTest, EveryCamerasCullQueuesThePatchesOfItsLayers)
{
    TerrainData& data = MakeTerrainData(3, Vector3f(256, 40, 256), Hills);
    Terrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0));
    Camera& camera = LookingAt(Vector3f(128, 60, -20));
    const uint32_t near = PatchesQueued(camera);
    EXPECT_GT(near, 1u);
    ASSERT_EQ(1u, terrain.GetRenderers().size());
    const TerrainRenderer* renderer = terrain.GetRenderers()[0].terrainRenderer;
    EXPECT_EQ(near, PatchesQueued(camera));
    EXPECT_EQ(renderer, terrain.GetRenderers()[0].terrainRenderer);

    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(128, 60, -20000));
    camera.SetFar(100000);
    EXPECT_EQ(1u, PatchesQueued(camera));

    terrain.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, 1));
    EXPECT_EQ(1u, PatchesQueued(camera));
    // A new renderer, built at the new place.
    EXPECT_EQ(1.0F, terrain.GetRenderers()[0].terrainRenderer->GetPosition().z);

    camera.SetCullingMask(~1u);
    EXPECT_EQ(0u, PatchesQueued(camera));
}

// A neighbour of another level count is not joined: the warning comes once, that side stays full.
TEST_F(TerrainManagerTest, ANeighbourOfAnotherResolutionIsWarnedAboutOnceAndLeftOut)
{
    TerrainData& fine = MakeTerrainData(3, Vector3f(128, 40, 128), Hills);
    TerrainData& coarse = MakeTerrainData(2, Vector3f(128, 40, 128), Hills);
    Terrain& left = MakeTerrain(&fine, Vector3f(0, 0, 0), "Left");
    Terrain& right = MakeTerrain(&coarse, Vector3f(128, 0, 0), "Right");
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    Camera& camera = LookingAt(Vector3f(128, 30, -10));
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        PatchesQueued(camera);
    const std::string text = log.Text();
    size_t warnings = 0;
    for (const LogCapture::Line& line : log.Lines())
        warnings += line.text.find("neighbor") != std::string::npos ? 1 : 0;
    EXPECT_EQ(2u, warnings) << text;
    EXPECT_NE(std::string::npos,
              text.find("Right neighbor of the terrain has a different heightmap resolution. Stop neighboring."));
    EXPECT_NE(std::string::npos,
              text.find("Left neighbor of the terrain has a different heightmap resolution. Stop neighboring."));
    EXPECT_EQ(nullptr, left.GetRenderers()[0].terrainRenderer->GetNeighbor(TerrainRenderer::kRight));
}

// A height change reaches the terrain at its next cull: its patches are rebuilt from the new heights.
TEST_F(TerrainManagerTest, HeightChangesAreActedOnAtTheNextCull)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), [](float, float) { return 0.0F; });
    Terrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0));
    Camera& camera = LookingAt(Vector3f(16, 20, -30));
    EXPECT_EQ(1u, PatchesQueued(camera));
    const float raised = 1.0F;
    ASSERT_TRUE(data.HasUser(terrain.GetGameObjectPtr()));
    data.GetHeightmap().SetHeights(10, 10, 1, 1, &raised, false);
    EXPECT_EQ(int(TerrainData::kHeightsChanged), terrain.GetDirtyFlags());
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 12, 10));
    EXPECT_GT(PatchesQueued(camera), 1u);
    EXPECT_EQ(0, terrain.GetDirtyFlags());
    EXPECT_NEAR(10.0F, terrain.SampleHeight(Vector3f(10, 0, 10)), 0.001F);
}
// Lightmap indices move with the lightmaps around them: 65534 and 65535 never do, a remap moves
// only indices from its first one, and every record's renderer draws with the new values.
TEST_F(TerrainManagerTest, LightmapIndicesAreOffsetAndRemappedButNeverTheReservedOnes)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Terrain& a = MakeTerrain(&data, Vector3f(0, 0, 0));
    Terrain& b = MakeTerrain(&data, Vector3f(40, 0, 0));
    Terrain& c = MakeTerrain(&data, Vector3f(80, 0, 0));
    Camera& camera = LookingAt(Vector3f(40, 30, -40));
    PatchesQueued(camera);
    a.SetLightmapIndices(0u | (2u << 16));
    b.SetLightmapIndices(3u | (65534u << 16));
    c.SetLightmapIndices(65535u | (7u << 16));
    RemapLightmapIndex fromThree;
    fromThree.firstIndex = 3;
    fromThree.offset = -2;
    RemapLightmapIndex everything;
    everything.offset = 10;
    m_Manager->OffsetLightmapIndices(fromThree, everything);
    EXPECT_EQ(0u | (12u << 16), a.GetLightmapIndices());
    EXPECT_EQ(1u | (65534u << 16), b.GetLightmapIndices());
    EXPECT_EQ(65535u | (17u << 16), c.GetLightmapIndices());
    ASSERT_EQ(1u, b.GetRenderers().size());
    EXPECT_EQ(1, b.GetRenderers()[0].terrainRenderer->GetLightmapIndex(false));
    EXPECT_EQ(65534, b.GetRenderers()[0].terrainRenderer->GetLightmapIndex(true));
}

TEST_F(TerrainManagerTest, LightmapIndicesAboveTheLimitAndClearedLightmapsAreNone)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Terrain& scene = MakeTerrain(&data, Vector3f(0, 0, 0));
    Terrain& stored = MakeTerrain(&data, Vector3f(40, 0, 0));
    {
        LogCapture log;
        scene.SetLightmapIndex(65535, kStaticLightmap);
        EXPECT_EQ(0u, log.Count());
        scene.SetLightmapIndex(65536, kDynamicLightmap);
        EXPECT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Text().find("Lightmap index must be less than 65535"));
    }
    EXPECT_EQ(0xFFFFFFFFu, scene.GetLightmapIndices());
    scene.SetLightmapIndices(4u | (5u << 16));
    scene.SetLightmapST(Vector4f(0.5F, 0.5F, 0.25F, 0), kStaticLightmap);
    stored.SetLightmapIndices(6u | (7u << 16));
    stored.SetIsPersistent(true); // as a terrain of a stored asset
    m_Manager->ClearLightmapsOnAllTerrains();
    stored.SetIsPersistent(false);
    EXPECT_EQ(0xFFFFFFFFu, scene.GetLightmapIndices());
    EXPECT_EQ(1.0F, scene.m_LightmapTilingOffset.x);
    EXPECT_EQ(0.0F, scene.m_LightmapTilingOffset.z);
    EXPECT_EQ(6u | (7u << 16), stored.GetLightmapIndices());
}
TEST_F(TerrainManagerTest, MeshPatchesCoverTheFinestPatchesNamedByTheirPlace)
{
    TerrainData& data = MakeTerrainData(5, Vector3f(512, 40, 512), Hills);
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    EXPECT_FALSE(m_Manager->CreateMeshPatches(nullptr, Vector3f(0, 0, 0), meshes));
    ASSERT_TRUE(m_Manager->CreateMeshPatches(&data, Vector3f(0, 0, 0), meshes));
    ASSERT_EQ(1024u, meshes.size());
    EXPECT_STREQ("Hills[0][0]", meshes[0]->GetName());
    EXPECT_STREQ("Hills[5][2]", meshes[2 * 32 + 5]->GetName());
    EXPECT_STREQ("Hills[31][31]", meshes[1023]->GetName());
    // Patch (5, 2) covers samples 80 ... 96 along x and 32 ... 48 along z, one unit apart.
    const AABB bounds = meshes[2 * 32 + 5]->GetBounds();
    EXPECT_FLOAT_EQ(88.0F, bounds.m_Center.x);
    EXPECT_FLOAT_EQ(40.0F, bounds.m_Center.z);
    EXPECT_EQ(289, meshes[0]->GetVertexCount());
    for (Mesh* mesh : meshes)
        DestroySingleObject(mesh);
}
// Other subsystems take the finest patches that meet a box as geometry records: positions relative
// to the terrain, the full strip, one sub-mesh bounded by the patch's world box.
TEST_F(TerrainManagerTest, SharedMeshDataPatchesAreTheFinestPatchesMeetingTheBox)
{
    TerrainData& data = MakeTerrainData(2, Vector3f(128, 40, 64), Hills);
    const Vector3f position(100, 5, 200);
    dynamic_array<SharedMeshData*> patches(kMemTempAlloc);
    EXPECT_FALSE(m_Manager->CreateSharedMeshDataPatches(nullptr, position, patches, AABB()));
    unsigned int stripCount = 0;
    const uint16_t* strip = TerrainIndexGenerator::GetOptimizedIndexStrip(15, stripCount);
    ASSERT_NE(nullptr, strip);
    // Patches are 32 wide along x and 16 along z; a box's centre and extent in world units.
    const struct
    {
        AABB box;
        std::vector<std::pair<int, int>> patches;
    } cases[] = {
        {AABB(Vector3f(164, 20, 204), Vector3f(20, 100, 2)), {{1, 0}, {2, 0}}},
        {AABB(Vector3f(100, 20, 230), Vector3f(1, 100, 1)), {{0, 1}}},
        {AABB(Vector3f(50, 20, 230), Vector3f(10, 100, 10)), {}},
        {AABB(Vector3f(164, 20, 232), Vector3f(100, 100, 100)),
         {{0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {0, 1},
          {1, 1},
          {2, 1},
          {3, 1},
          {0, 2},
          {1, 2},
          {2, 2},
          {3, 2},
          {0, 3},
          {1, 3},
          {2, 3},
          {3, 3}}},
    };
    const Heightmap& heightmap = data.GetHeightmap();
    for (const auto& c : cases)
    {
        patches.clear();
        ASSERT_TRUE(m_Manager->CreateSharedMeshDataPatches(&data, position, patches, c.box));
        ASSERT_EQ(c.patches.size(), patches.size()) << c.box.m_Center.x;
        for (size_t k = 0; k < patches.size(); ++k)
        {
            const auto [x, y] = c.patches[k];
            const SharedMeshData& patch = *patches[k];
            ASSERT_EQ(1u, patch.m_SubMeshes.size());
            const SubMesh& subMesh = patch.m_SubMeshes[0];
            EXPECT_EQ(kPrimitiveTriangleStrip, subMesh.topology);
            EXPECT_EQ(stripCount, subMesh.indexCount);
            EXPECT_EQ(289u, subMesh.vertexCount);
            EXPECT_EQ(0, memcmp(strip, patch.m_IndexBuffer.data(), stripCount * sizeof(uint16_t)));
            EXPECT_FLOAT_EQ(100.0F + 32.0F * float(x) + 16.0F, subMesh.localAABB.m_Center.x);
            EXPECT_FLOAT_EQ(200.0F + 16.0F * float(y) + 8.0F, subMesh.localAABB.m_Center.z);
            EXPECT_EQ(289u, patch.m_VertexData.GetVertexCount());
            EXPECT_EQ(1u << kShaderChannelVertex, patch.m_VertexData.GetChannelMask());
            // Vertex (i, j) at i × 17 + j: terrain-relative, at sample (16x + i, 16y + j).
            const uint8_t* base = patch.m_VertexData.GetChannelDataPtr(kShaderChannelVertex);
            const uint32_t stride = patch.m_VertexData.GetChannelStride(kShaderChannelVertex);
            for (const int i : {0, 7, 16})
            {
                const int j = 16 - i;
                Vector3f v;
                memcpy(&v, base + size_t(i * 17 + j) * stride, sizeof(v));
                EXPECT_FLOAT_EQ(float(16 * x + i) * 2.0F, v.x);
                EXPECT_FLOAT_EQ(float(16 * y + j), v.z);
                EXPECT_FLOAT_EQ(heightmap.GetHeight(16 * x + i, 16 * y + j), v.y);
            }
        }
        for (SharedMeshData* patch : patches)
            patch->Release();
    }
}
// Delayed height edits leave the touched patches' errors out of date: they are split down to full
// detail at every cull until the terrain applies the edits, after which a far view is one patch.
TEST_F(TerrainManagerTest, DelayedHeightEditsSplitTheirPatchesUntilApplied)
{
    TerrainData& data = MakeTerrainData(3, Vector3f(128, 10, 128), [](float, float) { return 0.2F; });
    Terrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0));
    Camera& camera = LookingAt(Vector3f(64, 5, -100));
    EXPECT_EQ(1u, PatchesQueued(camera));
    const float raised = 0.2F; // the same height: only the errors go out of date
    data.GetHeightmap().SetHeights(3, 3, 1, 1, &raised, true);
    EXPECT_EQ(int(TerrainData::kHeightsChangedDelayLod), terrain.GetDirtyFlags());
    // The finest patch holding (3, 3) and its neighbours on the way down: 3 splits of 4 = 10 patches.
    EXPECT_EQ(10u, PatchesQueued(camera));
    EXPECT_EQ(10u, PatchesQueued(camera));
    terrain.ApplyDelayedHeightmapModification();
    EXPECT_EQ(1u, PatchesQueued(camera));
}
// A camera keeps its record while it uses it: one unused for 100 frames stays, for 101 it goes; a
// camera that does not see the terrain's layer never gets one.
TEST_F(TerrainManagerTest, CameraRecordsLiveWhileUsedAndOnlyForCamerasSeeingTheLayer)
{
    // A clock of the test's own: records are aged by its frame count.
    TimeManager* saved = GetTimeManagerPtr();
    auto* time =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Terrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0));
    Camera& blind = MakeCamera(0, "Blind");
    blind.SetCullingMask(~1u);
    EXPECT_EQ(nullptr, terrain.GetRenderer(&blind, true));
    Camera& camera = MakeCamera(1, "Seeing");
    ASSERT_NE(nullptr, terrain.GetRenderer(&camera, true));
    for (int frame = 0; frame < 100; ++frame)
        GetTimeManager().Update();
    terrain.GarbageCollectRenderers();
    EXPECT_EQ(1u, terrain.GetRenderers().size());
    GetTimeManager().Update();
    terrain.GarbageCollectRenderers();
    EXPECT_EQ(0u, terrain.GetRenderers().size());
    SetManagerPtrInContext(ManagerContext::kTimeManager, saved);
    DestroySingleObject(time);
}

TEST_F(TerrainManagerTest, TheProxyMeshIsOneHiddenUnitQuadPerTerrainGoneWithItOrAReset)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), [](float, float) { return 0.0F; });
    Terrain& terrain = MakeTerrain(&data, Vector3f(5, 0, 5));
    Mesh* mesh = m_Manager->GetEnlightenProxyMesh(&terrain);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(mesh, m_Manager->GetEnlightenProxyMesh(&terrain));
    EXPECT_EQ(61, mesh->GetHideFlags());
    ASSERT_EQ(4u, mesh->GetVertexCount());
    std::vector<Vector3f> positions(4);
    mesh->ExtractVertexArray(positions.data());
    EXPECT_EQ(Vector3f(1, 0, 1), positions[3]);
    EXPECT_EQ(Vector3f(0, 0, 1), positions[2]);
    std::vector<float> uv(8);
    mesh->ExtractUvArray(0, uv.data(), 2);
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}), uv);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(indices.begin(), indices.end()));
    // A reset makes a new one; the terrain's clean-up takes the last.
    const int first = mesh->GetInstanceID();
    terrain.Reset();
    EXPECT_EQ(nullptr, Object::IDToPointer(first));
    const int second = m_Manager->GetEnlightenProxyMesh(&terrain)->GetInstanceID();
    EXPECT_NE(first, second);
    GameObject* go = terrain.GetGameObjectPtr();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
    DestroyObjectHighLevel(go);
    EXPECT_EQ(nullptr, Object::IDToPointer(second));
}

TEST_F(TerrainManagerTest, TheProxyMeshHasDeviceBuffersForARawDrawAsSoonAsItIsMade)
{
    // Fault: the GI's albedo pass draws the proxy raw, which takes the device buffers as they are;
    // the mesh was never uploaded, so the terrain's chunks stayed black in the albedo.
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), [](float, float) { return 0.0F; });
    Terrain& terrain = MakeTerrain(&data, Vector3f(5, 0, 5));
    Mesh* mesh = m_Manager->GetEnlightenProxyMesh(&terrain);
    ASSERT_NE(nullptr, mesh);
    MeshRenderingData rendering;
    rendering.Init(mesh, nullptr, 0, nullptr, nullptr);
    MeshBuffers buffers;
    EXPECT_TRUE(rendering.ExtractMeshBuffers((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), buffers,
                                             false, false));
    EXPECT_NE(nullptr, buffers.indexBuffer);
    rendering.Release();
    EXPECT_EQ(4u, mesh->GetVertexCount()) << "kept readable for the overlay's wireframe";
}
} // namespace

namespace
{
// The real-time scale-offset is the stored one narrowed to the terrain's rectangle of the real-time
// lightmap, for the renderers there are and those made later; the static one is left alone.
TEST_F(TerrainManagerTest, RealTimeLightmapScaleOffsetsNarrowToTheDynamicRectangle)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Terrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0));
    Camera& first = MakeCamera(1, "First");
    TerrainCameraRenderers* before = terrain.GetRenderer(&first, true);
    ASSERT_NE(nullptr, before);
    terrain.SetLightmapST(Vector4f(0.5F, 0.5F, 0.25F, 0.0F), kStaticLightmap);
    terrain.SetLightmapST(Vector4f(2.0F, 4.0F, 0.5F, 0.25F), kDynamicLightmap);
    terrain.SetDynamicUVST(Vector4f(0.5F, 0.25F, 0.125F, 0.5F), Vector4f(3, 3, 3, 3));
    // (2 × 0.5, 4 × 0.25, 2 × 0.125 + 0.5, 4 × 0.5 + 0.25)
    const Vector4f expected(1.0F, 1.0F, 0.75F, 2.25F);
    const auto same = [](const Vector4f& a, const Vector4f& b)
    { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    EXPECT_TRUE(same(expected, terrain.GetLightmapSTConsideringDynamicUVRect(kDynamicLightmap)));
    EXPECT_TRUE(
        same(Vector4f(0.5F, 0.5F, 0.25F, 0.0F), terrain.GetLightmapSTConsideringDynamicUVRect(kStaticLightmap)));
    EXPECT_TRUE(same(Vector4f(3, 3, 3, 3), terrain.m_ChunkDynamicUVST));
    before = terrain.GetRenderer(&first, false);
    ASSERT_NE(nullptr, before);
    EXPECT_TRUE(same(expected, before->terrainRenderer->GetLightmapST(true)));
    EXPECT_TRUE(same(Vector4f(0.5F, 0.5F, 0.25F, 0.0F), before->terrainRenderer->GetLightmapST(false)));
    Camera& second = MakeCamera(1, "Second");
    TerrainCameraRenderers* after = terrain.GetRenderer(&second, true);
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(same(expected, after->terrainRenderer->GetLightmapST(true)));
}

// -1 is no lightmap; other negative indices were stored as none without a word.
TEST_F(TerrainManagerTest, NegativeLightmapIndicesOtherThanNoneAreRefused)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    Terrain& terrain = MakeTerrain(&data, Vector3f(0, 0, 0));
    terrain.SetLightmapIndices(4u | (5u << 16));
    LogCapture log;
    terrain.SetLightmapIndex(-1, kStaticLightmap);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(0xFFFFu | (5u << 16), terrain.GetLightmapIndices());
    terrain.SetLightmapIndex(-2, kDynamicLightmap);
    EXPECT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("Lightmap index must be less than 65535"));
    EXPECT_EQ(0xFFFFFFFFu, terrain.GetLightmapIndices());
}
} // namespace

namespace
{
TEST_F(TerrainManagerTest, AHeightEditReachesEachRemainingUserOnce)
{
    // A new asset's user list began with one user, the memory label's number taken as an instance
    // identifier, so the object of that identifier was told of every change.
    TerrainData& data = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    EXPECT_TRUE(data.GetUsers().empty());
    Terrain& kept = MakeTerrain(&data, Vector3f(0, 0, 0));
    Terrain& gone = MakeTerrain(&data, Vector3f(40, 0, 0));
    ASSERT_EQ(2u, data.GetUsers().size());
    GameObject* goneObject = &gone.GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), goneObject));
    DestroyObjectHighLevel(goneObject);
    ASSERT_EQ(1u, data.GetUsers().size());
    EXPECT_EQ(kept.GetGameObject().GetInstanceID(), data.GetUsers()[0]);
    const float raised = 0.75F;
    data.GetHeightmap().SetHeights(3, 3, 1, 1, &raised, false);
    EXPECT_EQ(int(TerrainData::kHeightsChanged), kept.GetDirtyFlags());
    data.GetHeightmap().SetHeights(4, 4, 1, 1, &raised, true);
    EXPECT_EQ(int(TerrainData::kHeightsChanged | TerrainData::kHeightsChangedDelayLod), kept.GetDirtyFlags());
}

// At shutdown every asset still alive is destroyed, once the ordinary objects have gone.
TEST_F(TerrainManagerTest, ShutdownDestroysEveryLiveAsset)
{
    EXPECT_TRUE(GlobalCallbacks::Get().midCleanupAllObjects.IsRegistered(&TerrainData::BeforeShutdown));
    int ids[2] = {};
    for (int& id : ids)
    {
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->AwakeFromLoad(kDefaultAwakeFromLoad);
        id = data->GetInstanceID();
    }
    TerrainData::BeforeShutdown();
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
}
} // namespace
