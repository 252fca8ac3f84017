// The billboard mesh a tree renderer fills for a list of trees: every byte of its vertex block, its
// layout, indices, sub-meshes, bounds and upload state, pinned for a small forest of two prototypes,
// odd colours and scales and a tree of no known prototype, through the fills a frame goes through
// (the same count again, fewer, more, none) and in both colour spaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
// Every field of the mesh that drawing reads, in hex, one line per part.
std::string DescribeBillboardMesh(const Mesh& mesh)
{
    std::string out;
    char line[96];
    const auto add = [&](const char* format, auto... values)
    {
        snprintf(line, sizeof(line), format, values...);
        out += line;
    };
    const VertexData& data = mesh.GetVertexData();
    add("vertices %u mask %02x size %u state %02x\n", data.GetVertexCount(), data.GetChannelMask(), data.GetDataSize(),
        unsigned(mesh.GetStateBits()));
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = data.GetChannel(c);
        add("channel %d: %u %u %u %u\n", c, channel.stream, channel.offset, channel.format, channel.dimension);
    }
    for (int s = 0; s < kMaxVertexStreams; ++s)
        add("stream %d: %02x %u %u\n", s, data.GetStream(s).channelMask, data.GetStream(s).offset,
            data.GetStream(s).stride);
    // The block and its zeroed spare bytes.
    const uint8_t* bytes = data.GetDataPtr();
    const size_t size = bytes != nullptr ? size_t(data.GetDataSize()) + kVertexDataPadding : 0;
    for (size_t i = 0; i < size; ++i)
        add(i % 32 == 31 || i + 1 == size ? "%02x\n" : "%02x", bytes[i]);
    const SharedMeshData& record = mesh.GetSharedMeshData();
    add("index bytes %zu\n", record.m_IndexBuffer.size());
    for (size_t i = 0; i < record.m_IndexBuffer.size(); ++i)
        add(i % 32 == 31 || i + 1 == record.m_IndexBuffer.size() ? "%02x\n" : "%02x", record.m_IndexBuffer[i]);
    for (const SubMesh& sub : record.m_SubMeshes)
        add("sub-mesh %u %u %d %u %u %a %a %a %a %a %a\n", sub.firstByte, sub.indexCount, int(sub.topology),
            sub.firstVertex, sub.vertexCount, sub.localAABB.m_Center.x, sub.localAABB.m_Center.y,
            sub.localAABB.m_Center.z, sub.localAABB.m_Extent.x, sub.localAABB.m_Extent.y, sub.localAABB.m_Extent.z);
    const AABB& box = mesh.GetBounds();
    add("bounds %a %a %a %a %a %a\n", box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x, box.m_Extent.y,
        box.m_Extent.z);
    return out;
}

uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 1469598103934665603ULL;
    for (const char c : text)
        hash = (hash ^ uint8_t(c)) * 1099511628211ULL;
    return hash;
}

class TreeBillboardMeshTest : public TerrainFixture
{
protected:
    GameObject& BoxPrefab(float halfWidth, float bottom, float top)
    {
        if (m_Material == nullptr)
        {
            SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
            Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
            m_Material = Keep(Material::CreateMaterial(*shader, 0));
        }
        Mesh& mesh = *Keep(SampleScene::MakeCubeMesh());
        std::vector<Vector3f> points(mesh.GetVertexCount());
        mesh.ExtractVertexArray(points.data());
        for (Vector3f& p : points)
            p = Vector3f(p.x * 2.0F * halfWidth, p.y < 0.0F ? bottom : top, p.z * 2.0F * halfWidth);
        mesh.SetVertices(points.data(), uint32_t(points.size()));
        mesh.RecalculateBounds();
        GameObject& go = CreateGameObject("Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(&mesh));
        go.QueryComponent<MeshRenderer>()->SetMaterial(m_Material, 0);
        return go;
    }

    static TreeInstance Tree(const Vector3f& position, int prototype, float width, float height, ColorRGBA32 color,
                             ColorRGBA32 lightmap)
    {
        TreeInstance tree;
        tree.position = position;
        tree.index = prototype;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.color = color;
        tree.lightmapColor = lightmap;
        return tree;
    }

    Material* m_Material = nullptr;
};

TEST_F(TreeBillboardMeshTest, EveryFillOfTheMeshHoldsThePinnedBytes)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(200, 30, 100), [](float, float) { return 0.0F; });
    TreeDatabase& database = data.GetTreeDatabase();
    // A cube standing on the ground, and a wide one sunk below it (visible height below its height).
    std::vector<TreePrototype> stored(2);
    stored[0].prefab = PPtr<GameObject>(&BoxPrefab(0.5F, 0.0F, 1.0F));
    stored[1].prefab = PPtr<GameObject>(&BoxPrefab(1.25F, -0.75F, 2.5F));
    {
        LogCapture quiet; // the test shader names no billboard shader
        database.SetTreePrototypes(stored);
    }
    std::vector<TreeInstance>& instances = database.GetInstances();
    instances.push_back(Tree(Vector3f(0.1F, 0.2F, 0.3F), 0, 1.0F, 1.0F, ColorRGBA32(200, 100, 50, 255),
                             ColorRGBA32(255, 255, 255, 255)));
    instances.push_back(
        Tree(Vector3f(0.5F, 0.0F, 0.9F), 1, 1.5F, 0.75F, ColorRGBA32(17, 250, 128, 200), ColorRGBA32(128, 64, 255, 3)));
    instances.push_back(Tree(Vector3f(0.7F, 0.1F, 0.05F), 0, 0.0F, 2.0F, ColorRGBA32(255, 255, 255, 255),
                             ColorRGBA32(255, 255, 255, 255)));
    instances.push_back(
        Tree(Vector3f(1.0F, 1.0F, 0.0F), 1, 0.3F, 3.0F, ColorRGBA32(255, 0, 1, 254), ColorRGBA32(254, 1, 255, 128)));
    LogCapture log; // no billboard shader here: said once as the renderer is made
    TreeRenderer trees(database, Vector3f(10.0F, 2.0F, -5.0F));
    log.Clear();
    ASSERT_TRUE(trees.HasDatabase());
    ASSERT_NE(nullptr, trees.GetImposterTexture());
    // A tree whose prototype went: drawn with the default sizes and no atlas area.
    instances.push_back(Tree(Vector3f(0.25F, 0.5F, 0.75F), 7, 2.0F, 0.5F, ColorRGBA32(90, 91, 92, 93),
                             ColorRGBA32(200, 201, 202, 203)));

    struct Fill
    {
        std::vector<size_t> trees;
        bool indices;
        bool linear;
        uint64_t pinned;
    };
    const Fill fills[] = {
        {{4, 3, 2, 1, 0}, true, false, 0xacb9e27af1e0133fULL},    // first fill of a mesh of another layout
        {{0, 1, 2, 3, 4}, false, false, 0xeb4afdcafdac1854ULL},   // the same count again, without indices
        {{3, 1, 0}, true, false, 0xf05efbe85806737fULL},          // fewer
        {{2, 4, 0, 3, 1, 1}, true, false, 0xaeeef943929a385cULL}, // more (a tree twice)
        {{4, 3, 2, 1, 0}, true, true, 0xc34de692976cd307ULL},     // linear colours
        {{}, true, false, 0xe58173ce653b96a5ULL},                 // none: positions only, and empty
        {{1, 3}, false, false, 0x58e4330c5eed9380ULL},            // from none
    };
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, settings);
    Object* savedSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
    Mesh& mesh = *Keep(SampleScene::MakeQuadMesh());
    for (size_t f = 0; f < std::size(fills); ++f)
    {
        SCOPED_TRACE(f);
        const Fill& fill = fills[f];
        settings->SetColorSpace(fill.linear ? kLinearColorSpace : kGammaColorSpace);
        mesh.CreateMesh(); // uploaded: the fill must mark what changed
        dynamic_array<size_t> list(kMemTempAlloc);
        for (const size_t tree : fill.trees)
            list.push_back(tree);
        trees.GenerateBillboardMesh(mesh, list, fill.indices);
        const std::string description = DescribeBillboardMesh(mesh);
        EXPECT_EQ(fill.pinned, Fnv1a(description)) << description;
    }
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, savedSettings);
    DestroySingleObject(settings);
    EXPECT_EQ(0u, log.Count());
}
} // namespace
