// A terrain's trees culled for one camera beside their natural peer: the tree renderer's pass over
// 20,000 mesh trees (the binary tree's leaves skipped by distance and the frustum, far leaves drawn
// whole as their cached billboard meshes, near trees one by one) beside a flat loop that tests every
// tree's bounds against the camera's planes. First it checks that every tree the loop finds in view
// is drawn by the pass (as a mesh, in a billboard leaf or among the single billboards).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kTrees = 20000;
constexpr float kTerrainSize = 2000.0F;
constexpr float kTreeDistance = 2000.0F;
constexpr float kBillboardDistance = 50.0F;

class SizedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1920; }
    int GetHeight() const override { return 1080; }
};
ScreenManager* MakeScreen()
{
    return new SizedScreen();
}

bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        vfprintf(stderr, format, args);
    return true;
}

struct Forest
{
    NullGfxDevice device;
    TerrainData* data = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<TreeRenderer> trees;
    Plane planes[6];

    Forest()
    {
        SetLogEntryHandler(QuietLog);
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            Fail("the engine does not start");
        MessageHandler::Get().ResolveCallbacks();
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeScreen);
        InitScreenManager();
        SetGfxDevice(&device);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.npotRT = 1;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;

        // The billboard shader, found by name, and a plain one for the tree itself.
        auto* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
        SampleScene::StoredShader stored = SampleScene::MakeVertexColorShader();
        stored.m_Name = "Hidden/TerrainEngine/BillboardTree";
        stored.parsed.m_Name = "Hidden/TerrainEngine/BillboardTree";
        Shader* billboard = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
        SampleScene::StoredShader plain = SampleScene::MakeUnlitColorShader();
        Shader* unlit = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(plain));
        if (mapper == nullptr || billboard == nullptr || unlit == nullptr)
            Fail("no shaders");
        mapper->AddShader(*billboard);
        Material* material = Material::CreateMaterial(*unlit, 0);
        Mesh* cube = SampleScene::MakeCubeMesh();
        GameObject& prefab = CreateGameObject("Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        prefab.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(cube));
        prefab.QueryComponent<MeshRenderer>()->SetMaterial(material, 0);

        data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(kTerrainSize, 10.0F, kTerrainSize));
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        TreeDatabase& database = data->GetTreeDatabase();
        database.SetTreePrototypes({prototype});
        std::mt19937 random(20);
        std::uniform_real_distribution<float> unit(0.0F, 1.0F);
        for (int i = 0; i < kTrees; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(unit(random), 0.0F, unit(random));
            tree.widthScale = 1.0F + unit(random);
            tree.heightScale = 2.0F + 4.0F * unit(random);
            tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            database.GetInstances().push_back(tree);
        }

        // In the terrain's middle looking along +z, tilted down a little.
        GameObject& eye = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        eye.SetSupportedMessagesDirty();
        camera = eye.QueryComponent<Camera>();
        camera->SetFar(3000.0F);
        eye.QueryComponentTransform()->SetPosition(Vector3f(1000.0F, 20.0F, 600.0F));
        eye.QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0.1F, 0.3F, 0.0F)));
        ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
        trees = std::make_unique<TreeRenderer>(database, Vector3f(0, 0, 0));
        if (!trees->HasDatabase())
            Fail("the prototype cannot be drawn");
    }
    [[noreturn]] static void Fail(const char* what)
    {
        fprintf(stderr, "%s\n", what);
        abort();
    }
    // One frame's pass. A frame begins by letting go of the camera's intermediate renderers of the
    // frame before (without it each pass's batch renderers pile up as users of their meshes, whose
    // bounds updates then walk them all).
    void Render()
    {
        camera->ClearIntermediateRenderers(0);
        trees->Render(*camera, {}, kTreeDistance, kBillboardDistance, 5.0F, 0, 0);
    }
};

Forest& GetForest()
{
    static Forest s_Forest;
    return s_Forest;
}

// The flat peer: every tree's box at its place, against the six planes, within the tree distance.
size_t FlatVisible(Forest& forest, std::vector<bool>* visible)
{
    const TreeDatabase& database = forest.data->GetTreeDatabase();
    const std::vector<TreeInstance>& instances = database.GetInstances();
    const Vector3f eye = forest.camera->GetGameObjectPtr()->QueryComponentTransform()->GetPosition();
    const float limit = kTreeDistance * kTreeDistance;
    size_t count = 0;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const TreeInstance& tree = instances[i];
        const Vector3f at(tree.position.x * kTerrainSize, tree.position.y * 10.0F, tree.position.z * kTerrainSize);
        const float dx = at.x - eye.x, dz = at.z - eye.z;
        if (dx * dx + dz * dz >= limit)
            continue;
        AABB box = forest.trees->GetTreeBounds(tree);
        box.m_Center += at;
        if (!IntersectAABBFrustumFull(box, forest.planes))
            continue;
        ++count;
        if (visible != nullptr)
            (*visible)[i] = true;
    }
    return count;
}

// Every tree the flat loop sees is drawn by the pass: a mesh, a tree of a drawn leaf, or one of the
// single billboards (four corners at the tree's foot in the far billboard meshes).
void CheckAgreement()
{
    static bool s_Checked = false;
    if (s_Checked)
        return;
    s_Checked = true;
    Forest& forest = GetForest();
    forest.Render();
    std::vector<bool> seen(kTrees, false), drawn(kTrees, false);
    const size_t flat = FlatVisible(forest, &seen);
    for (const size_t tree : forest.trees->GetVisibleMeshTrees())
        drawn[tree] = true;
    for (const TreeBinaryTree* leaf : forest.trees->GetRenderedBatches())
        for (const size_t tree : leaf->instances)
            drawn[tree] = true;
    std::map<std::pair<float, float>, size_t> byFoot;
    const std::vector<TreeInstance>& instances = forest.data->GetTreeDatabase().GetInstances();
    for (size_t i = 0; i < instances.size(); ++i)
        byFoot[{instances[i].position.x * kTerrainSize, instances[i].position.z * kTerrainSize}] = i;
    size_t singles = 0;
    for (Mesh* mesh : forest.trees->GetFarBillboardMeshes())
    {
        std::vector<Vector3f> corners(mesh->GetVertexCount());
        mesh->ExtractVertexArray(corners.data());
        for (size_t c = 0; c + 3 < corners.size(); c += 4, ++singles)
        {
            const auto found = byFoot.find({corners[c].x, corners[c].z});
            if (found != byFoot.end())
                drawn[found->second] = true;
        }
    }
    size_t covered = 0, missing = 0;
    for (int i = 0; i < kTrees; ++i)
    {
        covered += drawn[size_t(i)] ? 1 : 0;
        missing += seen[size_t(i)] && !drawn[size_t(i)] ? 1 : 0;
    }
    if (flat == 0 || missing != 0)
    {
        fprintf(stderr, "the pass misses trees in view: %zu seen, %zu not drawn\n", flat, missing);
        abort();
    }
    fprintf(stderr, "%zu trees in view, %zu drawn (%zu single billboards), %zu leaves as batches\n", flat, covered,
            singles, forest.trees->GetRenderedBatches().size());
}

void BM_TreeRendererPass(benchmark::State& state)
{
    CheckAgreement();
    Forest& forest = GetForest();
    for (auto _ : state)
    {
        forest.Render();
        benchmark::DoNotOptimize(forest.trees->GetRenderedBatches().size());
    }
}
BENCHMARK(BM_TreeRendererPass)->Unit(benchmark::kMicrosecond);

void BM_FlatTreeBoundsLoop(benchmark::State& state)
{
    CheckAgreement();
    Forest& forest = GetForest();
    for (auto _ : state)
        benchmark::DoNotOptimize(FlatVisible(forest, nullptr));
}
BENCHMARK(BM_FlatTreeBoundsLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_COMPARE("BM_TreeRendererPass", "BM_FlatTreeBoundsLoop", "<=0.3");
