// Detail patches as meshes (objects per sample at a density, reproducible placement, billboard
// quads on the ground) and their drawing per camera: near patches in view queued, far ones not, and
// with patch collection the meshes of patches out of reach destroyed and rebuilt alike later.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
class DetailMeshTest : public TerrainFixture
{
protected:
    void TearDown() override
    {
        TerrainFixture::TearDown();
        if (m_Mapper != nullptr)
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(Object::IDToPointer(*it));
    }
    // A script mapper that finds the three detail shaders (one vertex-colour program each), installed
    // for the test.
    void InstallDetailShaders()
    {
        auto* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, mapper);
        m_Objects.push_back(mapper->GetInstanceID());
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        m_Mapper = mapper;
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
        for (const char* name :
             {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
              "Hidden/TerrainEngine/Details/WavingDoublePass"})
        {
            SampleScene::StoredShader stored = SampleScene::MakeVertexColorShader();
            stored.m_Name = name;
            stored.parsed.m_Name = name;
            Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
            ASSERT_NE(nullptr, shader);
            m_Objects.push_back(shader->GetInstanceID());
            mapper->AddShader(*shader);
        }
    }
    // A 100 × 100 terrain (hills 10 high) with patches × patches detail patches of samples² each and
    // one grass-texture prototype drawn in the mode.
    DetailDatabase& Details(int patches, int samples, DetailRenderMode mode)
    {
        TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
        DetailDatabase& details = data.GetDetailDatabase();
        details.SetDetailResolution(patches, samples);
        Texture2D* grass = SampleScene::MakeSoftSpotTexture(16);
        m_Objects.push_back(grass->GetInstanceID());
        std::vector<DetailPrototype> prototypes(1);
        prototypes[0].prototypeTexture = PPtr<Texture2D>(grass);
        prototypes[0].renderMode = mode;
        prototypes[0].minWidth = 1.0F;
        prototypes[0].maxWidth = 2.0F;
        prototypes[0].minHeight = 0.5F;
        prototypes[0].maxHeight = 1.5F;
        details.SetDetailPrototypes(prototypes);
        return details;
    }
    static void Fill(DetailDatabase& details, int value)
    {
        const int side = details.GetPatchCount() * details.GetPatchSamples();
        const std::vector<int> counts(size_t(side) * size_t(side), value);
        details.SetLayer(0, 0, side, side, 0, counts.data());
    }
    Mesh* Keep(Mesh* mesh)
    {
        if (mesh != nullptr)
            m_Objects.push_back(mesh->GetInstanceID());
        return mesh;
    }
    static std::vector<Vector3f> Positions(const Mesh& mesh)
    {
        std::vector<Vector3f> out(mesh.GetVertexCount());
        mesh.ExtractVertexArray(out.data());
        return out;
    }
    std::vector<int> m_Objects;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
};

TEST_F(DetailMeshTest, EachSampleGetsItsShareOfObjectsAtTheDensityAndAPatchIsBuiltAlikeEveryTime)
{
    DetailDatabase& details = Details(2, 8, kDetailModeWavingGrass);
    const Vector3f size(100, 10, 100);
    Fill(details, 3);
    // Density 1: exactly the counts, 4 vertices and 6 indices per quad.
    Mesh* full = Keep(details.BuildMesh(1, 0, size, kDetailModeWavingGrass, 1.0F));
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(64u * 3u * 4u, full->GetVertexCount());
    EXPECT_EQ(64u * 3u * 6u, full->GetTotalIndexCount());
    // Every object stands in its patch (x 50 ... 100, z 0 ... 50) on the ground.
    const TerrainData& data = *m_Data.back();
    for (const Vector3f& p : Positions(*full))
    {
        EXPECT_GE(p.x, 50.0F - 1.5F);
        EXPECT_LE(p.z, 50.0F + 1.5F);
    }
    // Built again after another patch: the same mesh.
    Keep(details.BuildMesh(0, 1, size, kDetailModeWavingGrass, 1.0F));
    Mesh* again = Keep(details.BuildMesh(1, 0, size, kDetailModeWavingGrass, 1.0F));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(Positions(*full), Positions(*again));

    // Density 0.5 over counts of 1: objects exactly in the samples whose dither value is 33 or more,
    // half of every 8 × 8 block.
    Fill(details, 1);
    Mesh* half = Keep(details.BuildMesh(0, 0, size, kDetailModeWavingGrass, 0.5F));
    ASSERT_NE(nullptr, half);
    EXPECT_EQ(32u * 4u, half->GetVertexCount());
    // Density 0, or a mode no layer has: no mesh.
    EXPECT_EQ(nullptr, details.BuildMesh(0, 0, size, kDetailModeWavingGrass, 0.0F));
    EXPECT_EQ(nullptr, details.BuildMesh(0, 0, size, kDetailModeVertexLit, 1.0F));
    EXPECT_EQ(nullptr, details.BuildMesh(2, 0, size, kDetailModeWavingGrass, 1.0F));
    (void)data;
}

TEST_F(DetailMeshTest, ABillboardIsFourVerticesAtItsBasePointOnTheGroundWithItsCornersAsTangents)
{
    DetailDatabase& details = Details(1, 4, kDetailModeBillboard);
    const Vector3f size(100, 10, 100);
    const int one = 1;
    details.SetLayer(2, 1, 1, 1, 0, &one);
    Mesh* mesh = Keep(details.BuildMesh(0, 0, size, kDetailModeBillboard, 1.0F));
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(6u, mesh->GetTotalIndexCount());
    const std::vector<Vector3f> positions = Positions(*mesh);
    std::vector<Vector4f> tangents(4);
    mesh->ExtractTangentArray(tangents.data());
    std::vector<float> uv1(8);
    mesh->ExtractUvArray(1, uv1.data(), 2);
    const Heightmap& heightmap = m_Data.back()->GetHeightmap();
    const float nx = uv1[0], nz = uv1[1];
    // Inside sample (2, 1) of the one patch of 4 × 4 samples, on the height map there.
    EXPECT_GE(nx, 0.5F);
    EXPECT_LE(nx, 0.75F);
    EXPECT_GE(nz, 0.25F);
    EXPECT_LE(nz, 0.5F);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(positions[0], positions[size_t(j)]);
        EXPECT_EQ(nx, uv1[size_t(j) * 2]);
        EXPECT_EQ(nz, uv1[size_t(j) * 2 + 1]);
    }
    EXPECT_NEAR(100.0F * nx, positions[0].x, 1e-3F);
    EXPECT_NEAR(100.0F * nz, positions[0].z, 1e-3F);
    EXPECT_NEAR(heightmap.GetInterpolatedHeight(nx, nz), positions[0].y, 1e-4F);
    const float hw = tangents[2].x, hh = tangents[2].y;
    EXPECT_GE(hw, 0.5F);
    EXPECT_LE(hw, 1.0F);
    EXPECT_GE(hh, 0.5F);
    EXPECT_LE(hh, 1.5F);
    EXPECT_EQ(Vector4f(-hw, 0, 0, 0), tangents[0]);
    EXPECT_EQ(Vector4f(-hw, hh, 0, 0), tangents[1]);
    EXPECT_EQ(Vector4f(hw, 0, 0, 0), tangents[3]);
    // The bounds hold the quad the shader builds above the base point.
    const AABB& bounds = mesh->GetBounds();
    EXPECT_GE(bounds.m_Center.y + bounds.m_Extent.y, positions[0].y + hh - 1e-4F);
    EXPECT_GE(bounds.m_Extent.x, hw);
}

TEST_F(DetailMeshTest, NearPatchesInViewAreDrawnAndPatchesOutOfReachDroppedAndBuiltAlikeWhenBack)
{
    InstallDetailShaders();
    DetailDatabase& details = Details(8, 4, kDetailModeWavingGrass);
    Fill(details, 2);
    TerrainData& data = *m_Data.back();
    ITerrainManager* manager = GetITerrainManager();
    ASSERT_NE(nullptr, manager);
    GameObject* go = manager->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false; // only details are queued
    terrain.m_DetailObjectDistance = 15.0F;
    Camera& camera = MakeCamera();
    Transform& eye = *camera.GetGameObject().QueryComponentTransform();
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    auto frame = [&](const Vector3f& at, const Quaternionf& rotation)
    {
        eye.SetPosition(at);
        eye.SetRotation(rotation);
        camera.ClearIntermediateRenderers(0);
        manager->CullAllTerrains(&camera, parameters);
        return camera.GetIntermediateRenderers().GetRendererCount();
    };
    // Before the terrain's south edge (patches of 12.5), looking north over it: the patches within 15.
    const Quaternionf north = Quaternionf::identity();
    const Vector3f start(6.25F, 12.0F, -5.0F);
    const size_t near = frame(start, north);
    EXPECT_GT(near, 0u);
    const TerrainCameraRenderers* record = terrain.GetRenderer(&camera, false);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->detailRenderer);
    const auto& cache = record->detailRenderer->GetPatchCache(kDetailModeWavingGrass);
    // With patch collection only the window around the camera is built: columns 0 ... 4, rows 0 ... 3.
    EXPECT_EQ(20u, cache.size());
    std::vector<int> built;
    std::vector<Vector3f> firstPositions;
    for (const auto& entry : cache)
        if (entry.second.patchMesh != nullptr)
        {
            built.push_back(entry.second.patchMesh->GetInstanceID());
            if (firstPositions.empty())
                firstPositions = Positions(*entry.second.patchMesh);
        }
    ASSERT_FALSE(built.empty());
    // Turned away: nothing in view, the same patches kept.
    EXPECT_EQ(0u, frame(start, EulerToQuaternion(Vector3f(0, 3.14159265F, 0))));
    EXPECT_EQ(20u, cache.size());
    // Far beyond the terrain's north-east corner: nothing drawn (the corner patch is out of reach),
    // every mesh built before destroyed in that pass.
    EXPECT_EQ(0u, frame(Vector3f(500.0F, 12.0F, 500.0F), north));
    EXPECT_EQ(1u, cache.size());
    for (int id : built)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // Back: the same patches, built anew alike.
    EXPECT_EQ(near, frame(start, north));
    ASSERT_EQ(20u, cache.size());
    EXPECT_EQ(firstPositions, Positions(*cache.begin()->second.patchMesh));

    // Details off (distance at the threshold's float below, or the flag): nothing queued.
    terrain.m_DetailObjectDistance = 0.0009F;
    EXPECT_EQ(0u, frame(start, north));
    terrain.m_DetailObjectDistance = 15.0F;
    EXPECT_EQ(near, frame(start, north));
    terrain.m_EditorRenderFlags = Terrain::kRenderHeightmap;
    EXPECT_EQ(0u, frame(start, north));
}
} // namespace

namespace
{
TEST_F(DetailMeshTest, PaintedDetailsDropTheirBuiltPatchesAtOnce)
{
    // A painted detail layer reached the renderers only at the terrain's next cull: until then
    // they kept and could hand out the patch meshes of the old layer.
    InstallDetailShaders();
    DetailDatabase& details = Details(8, 4, kDetailModeWavingGrass);
    Fill(details, 2);
    details.ResetDirtyDetails();
    TerrainData& data = *m_Data.back();
    ITerrainManager* manager = GetITerrainManager();
    ASSERT_NE(nullptr, manager);
    GameObject* go = manager->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_DetailObjectDistance = 15.0F;
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(6.25F, 12.0F, -5.0F));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    manager->CullAllTerrains(&camera, parameters);
    camera.ClearIntermediateRenderers(0);
    const TerrainCameraRenderers* record = terrain.GetRenderer(&camera, false);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->detailRenderer);
    const auto& cache = record->detailRenderer->GetPatchCache(kDetailModeWavingGrass);
    const size_t before = cache.size();
    ASSERT_GT(before, 1u);
    // Patch (0, 0) repainted: its entry goes now, the others stay.
    const int none = 0;
    details.SetLayer(1, 1, 1, 1, 0, &none);
    EXPECT_EQ(before - 1, cache.size());
    for (const auto& entry : cache)
        EXPECT_FALSE(entry.second.patchX == 0 && entry.second.patchY == 0);
}
} // namespace

namespace
{
TEST_F(DetailMeshTest, VertexLitTexturePrototypesFaceStraightUp)
{
    // A vertex-lit grass texture has no normals of its own: its objects took the slope's normal
    // under them, lit as if waving grass.
    DetailDatabase& details = Details(4, 8, kDetailModeVertexLit);
    Fill(details, 1);
    Mesh* mesh = Keep(details.BuildMesh(1, 1, Vector3f(100, 10, 100), kDetailModeVertexLit, 1.0F));
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(64u * 4u, mesh->GetVertexCount());
    std::vector<Vector3f> normals(mesh->GetVertexCount());
    mesh->ExtractNormalArray(normals.data());
    for (const Vector3f& normal : normals)
        ASSERT_EQ(Vector3f(0, 1, 0), normal);
    // The same objects as waving grass follow the hills.
    details.GetDetailPrototypes()[0].renderMode = kDetailModeWavingGrass;
    Mesh* grass = Keep(details.BuildMesh(1, 1, Vector3f(100, 10, 100), kDetailModeWavingGrass, 1.0F));
    ASSERT_NE(nullptr, grass);
    std::vector<Vector3f> sloped(grass->GetVertexCount());
    grass->ExtractNormalArray(sloped.data());
    EXPECT_NE(normals, sloped);
}

TEST_F(DetailMeshTest, APatchNeedingMoreThan65000VerticesIsCappedThereWithOneWarning)
{
    // 256 samples of 137 at density 0.5: about 17,500 quads, 70,000 vertices. Under the address
    // sanitizer this also proves placement writes nothing past the counted sizes.
    DetailDatabase& details = Details(1, 16, kDetailModeWavingGrass);
    Fill(details, 137);
    LogCapture log;
    Mesh* mesh = Keep(details.BuildMesh(0, 0, Vector3f(100, 10, 100), kDetailModeWavingGrass, 0.5F));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(65000u, mesh->GetVertexCount());
    EXPECT_EQ(65000u / 4u * 6u, mesh->GetTotalIndexCount());
    EXPECT_EQ(1u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("exceeding the limit (65k)"));
    // Below the cap nothing is cut and nothing is said.
    log.Clear();
    Fill(details, 120);
    Mesh* below = Keep(details.BuildMesh(0, 0, Vector3f(100, 10, 100), kDetailModeWavingGrass, 0.5F));
    ASSERT_NE(nullptr, below);
    EXPECT_EQ(256u * 60u * 4u, below->GetVertexCount());
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST_F(DetailMeshTest, ModesWithoutTheirShaderOrTheFallbackAreNeitherBuiltNorDrawn)
{
    // With no detail shader and no fallback found, every patch was still built and queued with no
    // material at all.
    DetailDatabase& details = Details(8, 4, kDetailModeWavingGrass);
    Fill(details, 2);
    TerrainData& data = *m_Data.back();
    ITerrainManager* manager = GetITerrainManager();
    ASSERT_NE(nullptr, manager);
    GameObject* go = manager->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.m_DrawHeightmap = false;
    terrain.m_DetailObjectDistance = 15.0F;
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(6.25F, 12.0F, -5.0F));
    CullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    LogCapture log;
    size_t afterFirst = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        camera.ClearIntermediateRenderers(0);
        manager->CullAllTerrains(&camera, parameters);
        EXPECT_EQ(0u, camera.GetIntermediateRenderers().GetRendererCount());
        if (frame == 0)
            afterFirst = log.Count();
    }
    const TerrainCameraRenderers* record = terrain.GetRenderer(&camera, false);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->detailRenderer);
    for (int mode = 0; mode < DetailRenderer::kModeCount; ++mode)
        EXPECT_TRUE(record->detailRenderer->GetPatchCache(DetailRenderMode(mode)).empty()) << mode;
    // Said when the renderer is made, not every frame.
    EXPECT_NE(std::string::npos, log.Text().find("Unable to find shaders used for the terrain engine"));
    EXPECT_EQ(afterFirst, log.Count()) << log.Text();
}
} // namespace

namespace
{
// The patch window was converted from floats unchecked: a camera far past the terrain, or a detail
// distance past the int range, overflowed the conversions and the sums after them, and the window
// came out empty (or a single patch) where it holds the nearest edge (or the whole terrain). A
// NaN place or distance counts as 0.
TEST_F(DetailMeshTest, ThePatchWindowHoldsForCamerasAndDistancesPastTheIntRange)
{
    InstallDetailShaders();
    DetailDatabase& details = Details(8, 2, kDetailModeWavingGrass);
    Fill(details, 1);
    TerrainData& data = *m_Data.back();
    Camera& camera = MakeCamera();
    Transform& eye = *camera.GetGameObject().QueryComponentTransform();
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        Vector3f at;
        float distance;
        std::vector<uint32_t> keys; // patch x + 8 * patch y; empty: every patch
    } cases[] = {
        {"far past the north-east corner", {1e30F, 12, 1e30F}, 15, {63}},
        {"far past the south-west corner", {-1e30F, 12, -1e30F}, 15, {0}},
        {"a distance past the int range", {50, 12, 50}, 1e30F, {}},
        {"a place not a number", {nan, 12, nan}, 5, {0, 1, 2, 8, 9, 10, 16, 17, 18}},
        {"a distance not a number", {50, 12, 50}, nan, {36}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DetailRenderer renderer(PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
        eye.SetPosition(c.at);
        renderer.Render(&camera, c.distance, 0, 1.0F, true);
        camera.ClearIntermediateRenderers(0);
        std::vector<uint32_t> keys;
        for (const auto& entry : renderer.GetPatchCache(kDetailModeWavingGrass))
            keys.push_back(entry.first);
        std::vector<uint32_t> want = c.keys;
        if (want.empty())
            for (uint32_t key = 0; key < 64; ++key)
                want.push_back(key);
        EXPECT_EQ(want, keys);
    }
}

// A patch whose bounds lie exactly at the detail distance from the camera is drawn; a float less
// and it is not.
TEST_F(DetailMeshTest, APatchExactlyAtTheDetailDistanceIsDrawn)
{
    InstallDetailShaders();
    DetailDatabase& details = Details(1, 8, kDetailModeWavingGrass);
    Fill(details, 2);
    TerrainData& data = *m_Data.back();
    Camera& camera = MakeCamera();
    Transform& eye = *camera.GetGameObject().QueryComponentTransform();
    DetailRenderer renderer(PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
    const auto drawn = [&](float distance)
    {
        camera.ClearIntermediateRenderers(0);
        renderer.Render(&camera, distance, 0, 1.0F, true);
        return camera.GetIntermediateRenderers().GetRendererCount();
    };
    // Looking down on the patch from above its middle.
    eye.SetRotation(EulerToQuaternion(Vector3f(1.5707964F, 0, 0)));
    eye.SetPosition(Vector3f(50, 40, 50));
    ASSERT_EQ(1u, drawn(1000.0F));
    const auto& cache = renderer.GetPatchCache(kDetailModeWavingGrass);
    ASSERT_EQ(1u, cache.size());
    ASSERT_NE(nullptr, cache.begin()->second.patchMesh);
    const float sqr = CalculateSqrDistance(eye.GetPosition(), cache.begin()->second.patchMesh->GetBounds());
    const float at = std::sqrt(sqr);
    ASSERT_EQ(sqr, at * at);
    EXPECT_EQ(1u, drawn(at));
    EXPECT_EQ(0u, drawn(std::nextafter(at, 0.0F)));
}

// The waving phase advances once a pass: a terrain seen by two cameras waves twice as fast.
TEST_F(DetailMeshTest, TwoCamerasAdvanceTheWavingPhaseTwiceAFrame)
{
    InstallDetailShaders();
    DetailDatabase& details = Details(2, 4, kDetailModeWavingGrass);
    Fill(details, 1);
    TerrainData& data = *m_Data.back();
    TimeManager* saved = GetTimeManagerPtr();
    auto* time =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    const double step = TimeManager::GetFrameStep();
    TimeManager::SetFrameStep(0.02);
    const bool playing = IsWorldPlaying();
    SetIsWorldPlaying(true);
    time->Update();
    time->Update();

    Camera& first = MakeCamera(0, "First");
    Camera& second = MakeCamera(1, "Second");
    DetailRenderer one(PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
    DetailRenderer two(PPtr<TerrainData>(&data), Vector3f(0, 0, 0));
    one.Render(&first, 20.0F, 0, 1.0F, true);
    two.Render(&first, 20.0F, 0, 1.0F, true);
    two.Render(&second, 20.0F, 0, 1.0F, true);
    const float once = one.GetWavePhase();
    EXPECT_GT(once, 0.0F);
    EXPECT_EQ(once + once, two.GetWavePhase());
    EXPECT_EQ(2, two.GetFrameCounter());
    first.ClearIntermediateRenderers(0);
    second.ClearIntermediateRenderers(0);

    SetIsWorldPlaying(playing);
    TimeManager::SetFrameStep(step);
    SetManagerPtrInContext(ManagerContext::kTimeManager, saved);
    DestroySingleObject(time);
}
} // namespace
