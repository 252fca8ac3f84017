// Terrain level of detail and patch filling beside their natural peers. The choice of drawn patches
// (the quad tree walk with the one-level limit across borders) of 9 neighbouring 1025 x 1025
// terrains along a 300-frame camera path, beside a loop that makes the same split decisions for
// the same visited patches with the least work the choice needs: one box distance and one multiply
// against the stored error per patch. And the fill of one patch's 289 vertices (nine samples and a
// normal each) beside memcpy of the 9,248 bytes it writes. Each checks that both agree first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
constexpr int kSide = 3;
constexpr int kLevels = 6; // 16 × 2^6 + 1 = 1025 samples a side
constexpr float kTerrainSize = 1024.0F;
constexpr int kFrames = 300;
constexpr float kLodScale = 1080.0F / (2.0F * 5.0F * 0.57735F); // 1080 pixels, pixel error 5, 60 degrees

float Height(float x, float z)
{
    return 0.5F + 0.3F * std::sin(x * 0.013F) * std::cos(z * 0.011F) + 0.1F * std::sin((x + 2.0F * z) * 0.037F);
}

Vector3f Eye(int frame)
{
    const float t = float(frame) / float(kFrames);
    return Vector3f(200.0F + t * 2600.0F, 30.0F + 20.0F * std::sin(t * 6.0F), 300.0F + t * 2400.0F);
}

struct Scene
{
    std::vector<TerrainData*> data;
    std::vector<std::unique_ptr<TerrainRenderer>> renderers;

    Scene()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
        {
            fprintf(stderr, "the engine does not start\n");
            abort();
        }
        const int n = 16 * (1 << kLevels) + 1;
        std::vector<float> heights(size_t(n) * size_t(n));
        for (int gx = 0; gx < kSide; ++gx)
            for (int gz = 0; gz < kSide; ++gz)
            {
                auto* asset = static_cast<TerrainData*>(
                    Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
                Heightmap& heightmap = asset->GetHeightmap();
                heightmap.SetResolution(n);
                heightmap.SetSize(Vector3f(kTerrainSize, 120.0F, kTerrainSize));
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                        heights[size_t(j) * size_t(n) + size_t(i)] =
                            Height(float(gx * (n - 1) + i), float(gz * (n - 1) + j));
                heightmap.SetHeights(0, 0, n, n, heights.data(), false);
                data.push_back(asset);
                renderers.push_back(std::make_unique<TerrainRenderer>(
                    0, PPtr<TerrainData>(asset), Vector3f(float(gx) * kTerrainSize, 0, float(gz) * kTerrainSize)));
            }
        for (int gx = 0; gx < kSide; ++gx)
            for (int gz = 0; gz < kSide; ++gz)
                At(gx, gz).SetNeighboringRenderers(
                    gx > 0 ? &At(gx - 1, gz) : nullptr, gz < kSide - 1 ? &At(gx, gz + 1) : nullptr,
                    gx < kSide - 1 ? &At(gx + 1, gz) : nullptr, gz > 0 ? &At(gx, gz - 1) : nullptr);
    }
    TerrainRenderer& At(int gx, int gz) { return *renderers[size_t(gx * kSide + gz)]; }
    void Frame(int frame)
    {
        for (auto& r : renderers)
            r->RenderStep1(Eye(frame), kLodScale, 0, 1000.0F);
        for (auto& r : renderers)
            r->RenderStep2();
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// The least the choice needs of each visited patch: one box distance and one multiply.
size_t PeerSplits(const std::vector<const QuadTreeNode*>& nodes, const Vector3f& eye)
{
    size_t splits = 0;
    for (const QuadTreeNode* node : nodes)
    {
        const float allowed = kLodScale * node->error;
        splits += CalculateSqrDistance(eye, node->bounds) <= allowed * allowed && node->level > 0 ? 1 : 0;
    }
    return splits;
}

// The walk's visited patches of one frame: the split ones and their children, from each root.
std::vector<const QuadTreeNode*> Visited(Scene& scene)
{
    std::vector<const QuadTreeNode*> nodes;
    for (auto& r : scene.renderers)
        for (const QuadTreeNode& node : r->GetNodes())
        {
            const QuadTreeNode* parent = node.level < kLevels ? r->FindParent(node) : nullptr;
            if (node.level == kLevels || (parent != nullptr && parent->state == QuadTreeNode::kSplit))
                nodes.push_back(&node);
        }
    return nodes;
}

void CheckAgreement()
{
    static const bool checked = []
    {
        Scene& scene = GetScene();
        // Agreement: along the path, the patches the peer splits are those the walk split on its
        // own (before the one-level limit splits more), so the peer does no less than the walk.
        size_t visitedTotal = 0;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (auto& r : scene.renderers)
                r->RenderStep1(Eye(frame), kLodScale, 0, 1000.0F);
            std::vector<const QuadTreeNode*> nodes = Visited(scene);
            size_t split = 0;
            for (const QuadTreeNode* node : nodes)
                split += node->state == QuadTreeNode::kSplit ? 1 : 0;
            if (PeerSplits(nodes, Eye(frame)) != split)
            {
                fprintf(stderr, "the walk and the peer split different patches at frame %d\n", frame);
                abort();
            }
            visitedTotal += nodes.size();
        }
        if (visitedTotal == 0)
            abort();
        return true;
    }();
    (void)checked;
}

size_t VisitedPerPath()
{
    static const size_t s_Count = []
    {
        Scene& scene = GetScene();
        size_t total = 0;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (auto& r : scene.renderers)
                r->RenderStep1(Eye(frame), kLodScale, 0, 1000.0F);
            total += Visited(scene).size();
        }
        return total;
    }();
    return s_Count;
}

void BM_TerrainLodPath(benchmark::State& state)
{
    CheckAgreement();
    Scene& scene = GetScene();
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            scene.Frame(frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(VisitedPerPath()));
}
BENCHMARK(BM_TerrainLodPath)->Unit(benchmark::kMillisecond);

void BM_BoxDistanceAndMultiplyPath(benchmark::State& state)
{
    CheckAgreement();
    Scene& scene = GetScene();
    // The visited patches of every frame, gathered once (their states are the last frame's).
    std::vector<std::vector<const QuadTreeNode*>> frames;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (auto& r : scene.renderers)
            r->RenderStep1(Eye(frame), kLodScale, 0, 1000.0F);
        frames.push_back(Visited(scene));
    }
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            benchmark::DoNotOptimize(PeerSplits(frames[size_t(frame)], Eye(frame)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(VisitedPerPath()));
}
BENCHMARK(BM_BoxDistanceAndMultiplyPath)->Unit(benchmark::kMillisecond);

constexpr size_t kPatchBytes = size_t(TerrainRenderer::kVertexStride) * TerrainRenderer::kPatchVertexCount;

void FillPatch(const Heightmap& heightmap, uint8_t* block, int x, int y, int level)
{
    heightmap.FillPatchVertices(StridedOut<Vector3f>{block, TerrainRenderer::kVertexStride},
                                StridedOut<Vector3f>{block + 12, TerrainRenderer::kVertexStride},
                                StridedOut<Vector2f>{block + 24, TerrainRenderer::kVertexStride}, x, y, level, nullptr);
}

const std::vector<uint8_t>& FilledPatch()
{
    static const std::vector<uint8_t> s_Filled = []
    {
        std::vector<uint8_t> block(kPatchBytes, 0);
        FillPatch(GetScene().data[4]->GetHeightmap(), block.data(), 5, 7, 0);
        std::vector<uint8_t> copy(kPatchBytes, 0);
        memcpy(copy.data(), block.data(), kPatchBytes);
        float y = 0;
        memcpy(&y, block.data() + 4, 4);
        // Agreement: the copy is the fill, and the fill's first height is the sample's.
        if (copy != block || std::fabs(y - GetScene().data[4]->GetHeightmap().GetHeight(80, 112)) > 1e-4F)
        {
            fprintf(stderr, "the patch fill and its copy disagree\n");
            abort();
        }
        return block;
    }();
    return s_Filled;
}

void BM_FillPatchVertices(benchmark::State& state)
{
    const Heightmap& heightmap = GetScene().data[4]->GetHeightmap();
    FilledPatch();
    std::vector<uint8_t> block(kPatchBytes, 0);
    for (auto _ : state)
    {
        FillPatch(heightmap, block.data(), 5, 7, 0);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPatchBytes));
}
BENCHMARK(BM_FillPatchVertices);

void BM_MemcpyPatch(benchmark::State& state)
{
    const std::vector<uint8_t>& filled = FilledPatch();
    std::vector<uint8_t> block(kPatchBytes, 0);
    for (auto _ : state)
    {
        memcpy(block.data(), filled.data(), kPatchBytes);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPatchBytes));
}
BENCHMARK(BM_MemcpyPatch);
} // namespace

BENCHMARK_COMPARE("BM_TerrainLodPath", "BM_BoxDistanceAndMultiplyPath", "<=3");
BENCHMARK_COMPARE("BM_FillPatchVertices", "BM_MemcpyPatch", "<=10");
