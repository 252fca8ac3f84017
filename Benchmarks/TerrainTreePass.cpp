// The terrain tree pass beside its physical limits, on a forest of 20,000 trees:
// - the far billboard list: the billboard mesh of 16,383 trees (one mesh's worth, the most a 16-bit
//   index reaches), its vertices written for the camera each frame, beside memcpy of the same vertex
//   bytes. Checks first that every quad stands on its tree's foot.
// - the collection: the scene nodes and boxes of the mesh trees a draw chose (those nearer than the
//   billboard distance), handed to the camera's culling each frame, beside memcpy of the same node
//   and box bytes. Checks first that the chosen trees are exactly those in reach.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeInstanceRenderers.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr size_t kTrees = 20000;
constexpr size_t kBillboards = 16383;
constexpr float kSize = 1000.0F;
// Mesh trees within this of the camera above the forest's middle (about 7,900 of them): no tree of
// the grid lies on the edge.
constexpr float kBillboardDistance = 100.5F;

struct Forest
{
    TerrainData* data = nullptr;
    TreeRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    dynamic_array<size_t> list{kMemTempAlloc};
    Camera* camera = nullptr;
    dynamic_array<SceneNode> nodes{kMemTempAlloc};
    dynamic_array<AABB> bounds{kMemTempAlloc};

    Forest()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
        {
            fprintf(stderr, "the engine does not start\n");
            abort();
        }
        SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
        Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
        Mesh* cube = SampleScene::MakeCubeMesh();
        if (shader == nullptr || cube == nullptr)
            abort();
        GameObject& prefab = CreateGameObject("Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        prefab.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(cube));
        prefab.QueryComponent<MeshRenderer>()->SetMaterial(Material::CreateMaterial(*shader, 0), 0);
        data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(kSize, 10.0F, kSize));
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        TreeDatabase& database = data->GetTreeDatabase();
        database.SetTreePrototypes({prototype});
        // A grid of 200 × 100 trees 2 apart.
        for (size_t t = 0; t < kTrees; ++t)
        {
            TreeInstance tree;
            tree.position =
                Vector3f((300.0F + 2.0F * float(t % 200)) / kSize, 0.0F, (400.0F + 2.0F * float(t / 200)) / kSize);
            tree.widthScale = tree.heightScale = 1.0F;
            tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            database.GetInstances().push_back(tree);
        }
        renderer = new TreeRenderer(database, Vector3f(0, 0, 0));
        mesh = SampleScene::MakeQuadMesh();
        // The farthest first, as the pass lists them: from the grid's end.
        for (size_t t = 0; t < kBillboards; ++t)
            list.push_back(kTrees - 1 - t);
        renderer->GenerateBillboardMesh(*mesh, list, true);
        Check();

        // The camera above the middle of the forest: every tree nearer than the billboard distance is
        // a mesh tree, the rest billboards (none drawn: there is no billboard shader).
        MessageHandler::Get().ResolveCallbacks();
        GameObject& eye = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        eye.SetSupportedMessagesDirty();
        camera = eye.QueryComponent<Camera>();
        if (camera == nullptr)
            abort();
        eye.QueryComponentTransform()->SetPosition(Vector3f(500.0F, 100.0F, 500.0F));
        renderer->Render(*camera, {}, 2000.0F, kBillboardDistance, 0.0F, 0, 0);
        renderer->CollectTreeRenderers(nodes, bounds);
        CheckCollection();
    }

    // The collection holds the node and box of each tree in reach, in the order the draw chose them.
    void CheckCollection() const
    {
        const std::vector<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
        const Vector3f eye(500.0F, 100.0F, 500.0F);
        std::vector<size_t> near;
        for (size_t t = 0; t < trees.size(); ++t)
        {
            const Vector3f w = renderer->GetTreePosition(trees[t]);
            const float dx = w.x - eye.x, dz = w.z - eye.z;
            if (dx * dx + dz * dz < kBillboardDistance * kBillboardDistance)
                near.push_back(t);
        }
        const dynamic_array<size_t>& chosen = renderer->GetVisibleMeshTrees();
        std::vector<size_t> sorted(chosen.begin(), chosen.end());
        std::sort(sorted.begin(), sorted.end());
        if (sorted != near || nodes.size() != near.size() || bounds.size() != near.size())
        {
            fprintf(stderr, "%zu nodes and %zu boxes collected of %zu chosen trees, %zu in reach\n", nodes.size(),
                    bounds.size(), chosen.size(), near.size());
            abort();
        }
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            const auto* tree = static_cast<const LegacyTreeInstanceRenderer*>(nodes[n].renderer);
            const Vector3f w = renderer->GetTreePosition(trees[chosen[n]]);
            if (tree == nullptr || size_t(tree->GetTreeIndex()) != chosen[n] ||
                std::fabs(bounds[n].m_Center.x - w.x) > 1e-3F || std::fabs(bounds[n].m_Center.z - w.z) > 1e-3F)
            {
                fprintf(stderr, "node %zu is not that of tree %zu\n", n, chosen[n]);
                abort();
            }
        }
    }

    // Every quad's first corner stands on its tree's foot.
    void Check() const
    {
        if (!renderer->HasDatabase() || mesh->GetVertexCount() != 4 * kBillboards)
        {
            fprintf(stderr, "the billboard mesh holds %u vertices, not %zu\n", mesh->GetVertexCount(), 4 * kBillboards);
            abort();
        }
        std::vector<Vector3f> corners(mesh->GetVertexCount());
        mesh->ExtractVertexArray(corners.data());
        const std::vector<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
        for (size_t q = 0; q < kBillboards; ++q)
        {
            const Vector3f foot = trees[list[q]].position * kSize;
            if (std::fabs(corners[4 * q].x - foot.x) > 1e-3F || std::fabs(corners[4 * q].z - foot.z * 1.0F) > 1e-3F)
            {
                fprintf(stderr, "billboard %zu is at (%g, %g), its tree at (%g, %g)\n", q, corners[4 * q].x,
                        corners[4 * q].z, foot.x, foot.z);
                abort();
            }
        }
    }
};

Forest& GetForest()
{
    static Forest* s_Forest = new Forest();
    return *s_Forest;
}

size_t VertexBytes()
{
    return GetForest().mesh->GetVertexData().GetDataSize();
}

void BM_TreeBillboardList(benchmark::State& state)
{
    Forest& forest = GetForest();
    for (auto _ : state)
    {
        forest.renderer->GenerateBillboardMesh(*forest.mesh, forest.list, false);
        benchmark::DoNotOptimize(forest.mesh->GetVertexData().GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VertexBytes()));
}
BENCHMARK(BM_TreeBillboardList)->Unit(benchmark::kMicrosecond);

void BM_MemcpyBillboardVertices(benchmark::State& state)
{
    Forest& forest = GetForest();
    const size_t bytes = VertexBytes();
    std::vector<uint8_t> copy(bytes, 0);
    const uint8_t* source = forest.mesh->GetVertexData().GetDataPtr();
    for (auto _ : state)
    {
        memcpy(copy.data(), source, bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyBillboardVertices)->Unit(benchmark::kMicrosecond);

void BM_TreeCollection(benchmark::State& state)
{
    Forest& forest = GetForest();
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    for (auto _ : state)
    {
        // As the culling does each frame: lists emptied, their room kept.
        nodes.resize_uninitialized(0);
        bounds.resize_uninitialized(0);
        forest.renderer->CollectTreeRenderers(nodes, bounds);
        benchmark::DoNotOptimize(nodes.data());
        benchmark::DoNotOptimize(bounds.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(forest.nodes.size()));
}
BENCHMARK(BM_TreeCollection)->Unit(benchmark::kMicrosecond);

void BM_MemcpyCollectedNodes(benchmark::State& state)
{
    Forest& forest = GetForest();
    const size_t count = forest.nodes.size();
    std::vector<SceneNode> nodes(count);
    std::vector<AABB> bounds(count);
    for (auto _ : state)
    {
        memcpy(nodes.data(), forest.nodes.data(), count * sizeof(SceneNode));
        memcpy(bounds.data(), forest.bounds.data(), count * sizeof(AABB));
        benchmark::DoNotOptimize(nodes.data());
        benchmark::DoNotOptimize(bounds.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_MemcpyCollectedNodes)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_COMPARE("BM_TreeBillboardList", "BM_MemcpyBillboardVertices", "<=3");
BENCHMARK_COMPARE("BM_TreeCollection", "BM_MemcpyCollectedNodes", "<=3");
