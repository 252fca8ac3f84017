// The per-camera patch renderer: which patches it draws from where, how drawn patches of
// neighbouring levels and terrains meet, how it reuses its vertex buffers, and what is left when it
// goes while its node renderers are still queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// Counts the vertex uploads (mode 1) and keeps the last bytes each buffer was given.
class UploadCountingDevice : public TestNullDevice
{
public:
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        TestNullDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        if (mode == 1)
        {
            ++vertexUploads;
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            contents[buffer].assign(bytes, bytes + size);
        }
    }
    GfxBuffer* CreateVertexBuffer() override
    {
        ++vertexBuffersCreated;
        return TestNullDevice::CreateVertexBuffer();
    }
    int vertexUploads = 0;
    int vertexBuffersCreated = 0;
    std::map<GfxBuffer*, std::vector<uint8_t>> contents;
};

class TerrainRendererTest : public TerrainFixtureWith<UploadCountingDevice>
{
protected:
    void TearDown() override
    {
        m_Renderers.clear();
        TerrainFixtureWith<UploadCountingDevice>::TearDown();
    }
    TerrainRenderer& MakeRenderer(TerrainData& data, const Vector3f& position)
    {
        m_Renderers.push_back(std::make_unique<TerrainRenderer>(0, PPtr<TerrainData>(&data), position));
        return *m_Renderers.back();
    }
    static std::vector<QuadTreeNode*> Leaves(TerrainRenderer& renderer)
    {
        std::vector<QuadTreeNode*> leaves;
        for (QuadTreeNode& node : renderer.GetNodes())
            if (node.state == QuadTreeNode::kLeaf)
                leaves.push_back(&node);
        return leaves;
    }
    // One frame of one terrain for the camera, without neighbours; every drawn patch is then
    // queued as if the camera saw it (which is when its buffers are made current).
    void Frame(TerrainRenderer& renderer, Camera& camera, const Vector3f& eye, float k, int maximumLod = 0,
               float baseMapDistance = 1000.0F, int splatMaterials = 1)
    {
        camera.ClearIntermediateRenderers(0);
        renderer.RenderStep1(eye, k, maximumLod, baseMapDistance);
        renderer.RenderStep2();
        dynamic_array<Material*> materials(size_t(splatMaterials), nullptr, kMemTempAlloc);
        renderer.RenderStep3(&camera, 0, true, 0, nullptr, materials, nullptr);
        for (QuadTreeNode* node : Leaves(renderer))
            node->PrepareBuffers(renderer);
    }

    std::vector<std::unique_ptr<TerrainRenderer>> m_Renderers;
};

TEST_F(TerrainRendererTest, LevelOfDetailFollowsDistanceErrorAndTheMaximumLevel)
{
    Camera& camera = MakeCamera();
    TerrainData& hills = MakeTerrainData(3, Vector3f(256, 40, 256), Hills);
    TerrainData& flat = MakeTerrainData(3, Vector3f(256, 40, 256), [](float, float) { return 0.25F; });
    const Vector3f centreAbove(128, 10, 128);
    struct Case
    {
        const char* what;
        TerrainData* data;
        Vector3f eye;
        int maximumLod;
        size_t leaves; // 0: only checked through the level of the node under the eye
        int levelUnderEye;
    };
    const Case cases[] = {
        {"maximum LOD -1 acts as 0: full detail under the eye", &hills, Vector3f(128, 20, 128), -1, 0, 0},
        {"maximum LOD 0: full detail under the eye", &hills, Vector3f(128, 20, 128), 0, 0, 0},
        {"maximum LOD = levels: only the root", &hills, Vector3f(128, 20, 128), 3, 1, 3},
        {"maximum LOD beyond levels acts as levels", &hills, Vector3f(128, 20, 128), 8, 1, 3},
        {"inside a box of a maximum LOD 2 terrain: split down to level 2", &hills, Vector3f(10, 20, 10), 2, 0, 2},
        {"a flat terrain seen from above is one patch", &flat, centreAbove + Vector3f(0, 50, 0), 0, 1, 3},
        {"far away a hilly terrain is one patch", &hills, Vector3f(128, 20, 1e6F), 0, 1, 3},
    };
    for (const Case& c : cases)
    {
        TerrainRenderer& renderer = MakeRenderer(*c.data, Vector3f(0, 0, 0));
        Frame(renderer, camera, c.eye, 1000.0F, c.maximumLod);
        const std::vector<QuadTreeNode*> leaves = Leaves(renderer);
        if (c.leaves != 0)
        {
            EXPECT_EQ(c.leaves, leaves.size()) << c.what;
        }
        int under = -1;
        for (QuadTreeNode* node : leaves)
        {
            const AABB& b = node->bounds;
            if (std::fabs(c.eye.x - b.m_Center.x) <= b.m_Extent.x && std::fabs(c.eye.z - b.m_Center.z) <= b.m_Extent.z)
                under = std::max(under, node->level);
        }
        if (c.eye.z < 1000)
        {
            EXPECT_EQ(c.levelUnderEye, under) << c.what;
        }
        EXPECT_EQ(leaves.size(), camera.GetIntermediateRenderers().GetRendererCount()) << c.what;
    }
}

// Near patches are drawn with every splat material, far ones once with the base-map material.
TEST_F(TerrainRendererTest, TheBaseMapDistanceSplitsNearFromFarPatches)
{
    Camera& camera = MakeCamera();
    TerrainData& hills = MakeTerrainData(3, Vector3f(256, 40, 256), Hills);
    TerrainRenderer& renderer = MakeRenderer(hills, Vector3f(0, 0, 0));
    Frame(renderer, camera, Vector3f(30, 20, 30), 200.0F, 0, 0.0F, 2);
    const size_t leaves = Leaves(renderer).size();
    ASSERT_GT(leaves, 4u);
    EXPECT_EQ(leaves, camera.GetIntermediateRenderers().GetRendererCount());
    Frame(renderer, camera, Vector3f(30, 20, 30), 200.0F, 0, 1e9F, 2);
    EXPECT_EQ(leaves * 2, camera.GetIntermediateRenderers().GetRendererCount());
    camera.ClearIntermediateRenderers(0);
}

// Every drawn patch is within one level of each drawn neighbour, across terrain borders too, and
// exactly the sides facing a coarser patch have their mask bit clear; a border without a
// neighbouring terrain is always full.
TEST_F(TerrainRendererTest, DrawnNeighboursDifferByAtMostOneLevelAcrossTerrains)
{
    Camera& camera = MakeCamera();
    const float size = 128;
    // A second grid starts every view from nothing: the first one's choices must not depend on the
    // views before.
    TerrainRenderer* grid[3][3];
    TerrainRenderer* fresh[3][3];
    for (int gx = 0; gx < 3; ++gx)
        for (int gz = 0; gz < 3; ++gz)
        {
            // Flat terrains beside hilly ones, and flat corners inside the hilly ones, so that
            // neighbouring patches' own choices differ by several levels.
            TerrainData& data = MakeTerrainData(3, Vector3f(size, 60, size),
                                                [gx, gz](float u, float v)
                                                {
                                                    if ((gx + gz) % 2 == 1 || (u < 0.5F && v < 0.5F))
                                                        return 0.3F;
                                                    return Hills(u + float(gx), v + float(gz));
                                                });
            grid[gx][gz] = &MakeRenderer(data, Vector3f(gx * size, 0, gz * size));
            fresh[gx][gz] = &MakeRenderer(data, Vector3f(gx * size, 0, gz * size));
        }
    for (auto* g : {&grid, &fresh})
        for (int gx = 0; gx < 3; ++gx)
            for (int gz = 0; gz < 3; ++gz)
                (*g)[gx][gz]->SetNeighboringRenderers(
                    gx > 0 ? (*g)[gx - 1][gz] : nullptr, gz < 2 ? (*g)[gx][gz + 1] : nullptr,
                    gx < 2 ? (*g)[gx + 1][gz] : nullptr, gz > 0 ? (*g)[gx][gz - 1] : nullptr);
    std::mt19937 random(141);
    std::uniform_real_distribution<float> across(-50.0F, 3 * size + 50.0F), up(1.0F, 80.0F), scale(20.0F, 3000.0F);
    dynamic_array<Material*> materials(1, nullptr, kMemTempAlloc);
    for (int view = 0; view < 500; ++view)
    {
        const Vector3f eye(across(random), up(random), across(random));
        const float k = scale(random);
        camera.ClearIntermediateRenderers(0);
        for (auto& column : grid)
            for (TerrainRenderer* r : column)
                r->RenderStep1(eye, k, 0, 100.0F);
        for (auto& column : grid)
            for (TerrainRenderer* r : column)
                r->RenderStep2();
        for (auto& column : grid)
            for (TerrainRenderer* r : column)
                r->RenderStep3(&camera, 0, false, 0, nullptr, materials, nullptr);
        for (auto& column : fresh)
            for (TerrainRenderer* r : column)
            {
                r->CleanupMeshes();
                r->RenderStep1(eye, k, 0, 100.0F);
            }
        for (auto& column : fresh)
            for (TerrainRenderer* r : column)
                r->RenderStep2();
        for (int gx = 0; gx < 3; ++gx)
            for (int gz = 0; gz < 3; ++gz)
                for (size_t i = 0; i < grid[gx][gz]->GetNodes().size(); ++i)
                    ASSERT_EQ(fresh[gx][gz]->GetNodes()[i].state, grid[gx][gz]->GetNodes()[i].state)
                        << "view " << view << " terrain " << gx << "," << gz << " node " << i;
        for (int gx = 0; gx < 3; ++gx)
            for (int gz = 0; gz < 3; ++gz)
            {
                TerrainRenderer& r = *grid[gx][gz];
                for (QuadTreeNode* node : Leaves(r))
                    for (int direction = 0; direction < 4; ++direction)
                    {
                        TerrainRenderer* owner = nullptr;
                        QuadTreeNode* beside = r.FindNeighborAndRenderer(*node, direction, owner);
                        const bool coarser = beside != nullptr && beside->state == QuadTreeNode::kNotDrawn;
                        if (coarser)
                        {
                            QuadTreeNode* parent = owner->FindParent(*beside);
                            ASSERT_NE(nullptr, parent);
                            ASSERT_EQ(int(QuadTreeNode::kLeaf), parent->state)
                                << "view " << view << " terrain " << gx << "," << gz << " node " << node->x << ","
                                << node->y << "@" << node->level << " direction " << direction;
                        }
                        ASSERT_EQ(!coarser, (node->edgeMask & (1 << direction)) != 0)
                            << "view " << view << " direction " << direction;
                        const bool outerBorder = (direction == 0 && gx == 0 && node->x == 0) ||
                                                 (direction == 1 && gx == 2 && node->x == (8 >> node->level) - 1) ||
                                                 (direction == 2 && gz == 2 && node->y == (8 >> node->level) - 1) ||
                                                 (direction == 3 && gz == 0 && node->y == 0);
                        if (outerBorder)
                        {
                            ASSERT_NE(0, node->edgeMask & (1 << direction));
                        }
                    }
            }
    }
    camera.ClearIntermediateRenderers(0);
}

// An unchanged view uploads nothing; a patch that splits gives its buffer back, and the next fill
// takes it; after the device lets go of every buffer the next frame uploads the same vertices.
TEST_F(TerrainRendererTest, VertexBuffersAreKeptRecycledAndRebuiltAfterADeviceReset)
{
    Camera& camera = MakeCamera();
    TerrainData& hills = MakeTerrainData(2, Vector3f(64, 30, 64), Hills);
    TerrainRenderer& renderer = MakeRenderer(hills, Vector3f(5, 0, 7));
    Frame(renderer, camera, Vector3f(5, 10, 7), 200.0F, 2);
    ASSERT_EQ(1u, Leaves(renderer).size());
    QuadTreeNode& root = renderer.GetNodes().back();
    GfxBuffer* rootBuffer = root.vertexBuffer->GetGfxBuffer();
    const int afterFirst = m_Device.vertexUploads;
    EXPECT_EQ(1, afterFirst);

    Frame(renderer, camera, Vector3f(5, 10, 7), 200.0F, 2);
    EXPECT_EQ(afterFirst, m_Device.vertexUploads);

    Frame(renderer, camera, Vector3f(5, 10, 7), 200.0F, 1);
    EXPECT_EQ(nullptr, root.vertexBuffer);
    const std::vector<QuadTreeNode*> children = Leaves(renderer);
    ASSERT_EQ(4u, children.size());
    EXPECT_EQ(rootBuffer, children[0]->vertexBuffer->GetGfxBuffer());
    EXPECT_EQ(4, m_Device.vertexBuffersCreated);
    EXPECT_EQ(0u, renderer.GetFreeVertexBufferCount());

    std::vector<std::vector<uint8_t>> before;
    for (QuadTreeNode* node : children)
        before.push_back(m_Device.contents[node->vertexBuffer->GetGfxBuffer()]);
    renderer.UnloadFromGfxDevice();
    for (QuadTreeNode* node : children)
        EXPECT_EQ(nullptr, node->vertexBuffer);
    Frame(renderer, camera, Vector3f(5, 10, 7), 200.0F, 1);
    for (size_t i = 0; i < children.size(); ++i)
    {
        ASSERT_NE(nullptr, children[i]->vertexBuffer);
        EXPECT_EQ(before[i], m_Device.contents[children[i]->vertexBuffer->GetGfxBuffer()]) << i;
    }
    camera.ClearIntermediateRenderers(0);
}

// A buffer that a queued draw still holds is not rewritten: the refill takes a new one.
TEST_F(TerrainRendererTest, ARefillNeverWritesABufferAQueuedDrawHolds)
{
    Camera& camera = MakeCamera();
    TerrainData& hills = MakeTerrainData(1, Vector3f(32, 30, 32), Hills);
    TerrainRenderer& renderer = MakeRenderer(hills, Vector3f(0, 0, 0));
    Frame(renderer, camera, Vector3f(0, 10, 0), 200.0F, 1);
    QuadTreeNode& root = renderer.GetNodes().back();
    SharedGfxBuffer* held = root.vertexBuffer;
    held->Retain(); // as a queued render node does
    const std::vector<uint8_t> drawn = m_Device.contents[held->GetGfxBuffer()];
    renderer.ReloadPrecomputedError();
    Frame(renderer, camera, Vector3f(0, 10, 0), 200.0F, 1);
    ASSERT_NE(nullptr, root.vertexBuffer);
    EXPECT_NE(held->GetGfxBuffer(), root.vertexBuffer->GetGfxBuffer());
    EXPECT_EQ(drawn, m_Device.contents[held->GetGfxBuffer()]);
    held->Release();
    camera.ClearIntermediateRenderers(0);
}

// A terrain renderer freed while its node renderers were queued (a script destroying the terrain
// later in the same cull) left them and its neighbours pointing at freed memory; now its node
// renderers add nothing and its neighbours forget it.
TEST_F(TerrainRendererTest, ARendererFreedWhileItsNodesAreQueuedLeavesNoPointerToIt)
{
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(16, 20, -40));
    TerrainData& west = MakeTerrainData(1, Vector3f(32, 30, 32), Hills);
    TerrainData& east = MakeTerrainData(1, Vector3f(32, 30, 32), Hills);
    TerrainRenderer& kept = MakeRenderer(west, Vector3f(0, 0, 0));
    auto doomed = std::make_unique<TerrainRenderer>(0, PPtr<TerrainData>(&east), Vector3f(32, 0, 0));
    kept.SetNeighboringRenderers(nullptr, nullptr, doomed.get(), nullptr);
    doomed->SetNeighboringRenderers(&kept, nullptr, nullptr, nullptr);
    dynamic_array<Material*> materials(1, nullptr, kMemTempAlloc);
    for (TerrainRenderer* r : {&kept, doomed.get()})
        r->RenderStep1(Vector3f(16, 20, -40), 100.0F, 0, 1000.0F);
    kept.RenderStep2();
    doomed->RenderStep2();
    kept.RenderStep3(&camera, 0, false, 0, nullptr, materials, nullptr);
    const size_t keptNodes = camera.GetIntermediateRenderers().GetRendererCount();
    ASSERT_GT(keptNodes, 0u);
    doomed->RenderStep3(&camera, 0, false, 0, nullptr, materials, nullptr);
    ASSERT_GT(camera.GetIntermediateRenderers().GetRendererCount(), keptNodes);
    doomed.reset();
    EXPECT_EQ(nullptr, kept.GetNeighbor(TerrainRenderer::kRight));
    CullResults results;
    camera.Cull(results, 0);
    // Only the kept terrain's patches reach the queue, each with its buffers.
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    EXPECT_EQ(keptNodes, size_t(queue.GetNodeCount()));
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const auto* data = static_cast<const QuadTreeNodeRenderer::RenderData*>(queue.GetNode(i).customData);
        ASSERT_NE(nullptr, data);
        EXPECT_NE(nullptr, data->vertexBuffer);
        EXPECT_GT(data->indexCount, 0u);
    }
    camera.ClearIntermediateRenderers(0);
}
} // namespace
