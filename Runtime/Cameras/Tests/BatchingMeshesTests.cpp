// The render-multiple path of mesh nodes: small meshes merged into one world-space chunk, the
// conditions that end or refuse a dynamic batch, static batches drawn over merged ranges in one
// call, and the fall-back to single draws when the device streams no geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Renderers/MeshRenderingData.h"

namespace
{
uint8_t s_BatchingFakeBuffers[8];

// Keeps what each chunk held when it was released, and its draws.
class BatchingRecordingVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
        uint32_t stride = 0;
        int drawn = 0;
    };
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
            return nullptr;
        if (create && handle.chunkId >= m_Records.size())
            m_Records.resize(handle.chunkId + 1);
        return handle.chunkId < m_Records.size() ? &m_Records[handle.chunkId] : nullptr;
    }
    bool m_Refuse = false;
    std::vector<Chunk> m_Chunks;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
        if (!m_Chunks.empty())
            ++m_Chunks.back().drawn;
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override
    {
        if (handle.vbPtr == nullptr)
            return; // a refused chunk
        Chunk chunk;
        chunk.stride = HandleToChunk(handle, false)->vertexStride;
        chunk.vertices.resize(vertexCount * chunk.stride / 4);
        memcpy(chunk.vertices.data(), handle.vbPtr, vertexCount * chunk.stride);
        chunk.indices.assign(handle.ibPtr, handle.ibPtr + indexCount);
        m_Chunks.push_back(chunk);
    }

private:
    void* Allocate(uint32_t bytes)
    {
        if (m_Refuse)
            return nullptr;
        m_Blocks.push_back(std::make_unique<uint8_t[]>(bytes));
        return m_Blocks.back().get();
    }
    std::vector<DynamicVBOChunk> m_Records;
    std::vector<std::unique_ptr<uint8_t[]>> m_Blocks;
};

class BatchingRecordingDevice : public NullGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        m_Draws.emplace_back(ranges, ranges + rangeCount);
    }
    void SetNextDrawCallType(int type) override { m_DrawCallTypes.push_back(type); }
    BatchingRecordingVBO& Vbo() { return static_cast<BatchingRecordingVBO&>(GetDynamicVBO()); }

    std::vector<std::vector<DrawBuffersRange>> m_Draws;
    std::vector<int> m_DrawCallTypes;

protected:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(BatchingRecordingVBO, kMemGfxDevice)(); }
};

std::vector<uint32_t> s_BatchingSingleDraws;
void RecordBatchingSingleDraw(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    s_BatchingSingleDraws.push_back(nodeIndex);
}

class BatchingMeshesTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        s_BatchingSingleDraws.clear();
        m_Channels.Bind(kShaderChannelVertex, 0);
    }
    void TearDown() override
    {
        for (MeshRenderingData& data : m_Data)
            data.Release();
        m_Queue.GetNodes().clear();
        for (Mesh* mesh : m_Meshes)
        {
            // The stand-in buffers are not the device's to delete.
            SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
            rendering.m_IndexBuffer = nullptr;
            rendering.m_VertexStreams[0] = {};
            DestroySingleObject(mesh);
        }
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // A grid strip of vertexCount vertices (x = i, y = i % 2) and one triangle sub-mesh over it,
    // with stand-in device buffers.
    Mesh& GridMesh(uint32_t vertexCount)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < vertexCount; ++i)
            positions.emplace_back(float(i), float(i % 2), 0.0F);
        mesh->SetVertices(positions.data(), vertexCount);
        std::vector<uint32_t> triangles;
        for (uint32_t i = 0; i + 2 < vertexCount; ++i)
            triangles.insert(triangles.end(), {i, i + 1, i + 2});
        EXPECT_TRUE(mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles));
        SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetDefault(mesh->GetAvailableChannels());
        rendering.m_IndexBuffer = reinterpret_cast<GfxBuffer*>(&s_BatchingFakeBuffers[0]);
        rendering.m_VertexStreams[0] = {reinterpret_cast<GfxBuffer*>(&s_BatchingFakeBuffers[1]), 12};
        return *mesh;
    }
    void AddNode(Mesh& mesh, const Vector3f& translation, uint32_t transformType = 0, uint16_t staticSubMeshes = 0)
    {
        m_Nodes.push_back({translation, transformType, staticSubMeshes, &mesh});
    }
    // Builds the queue from the added nodes and draws them as one run.
    void Render(bool allowDynamic = true, std::vector<uint32_t> subMeshes = {})
    {
        m_Data.resize(m_Nodes.size());
        m_Queue.GetNodes().resize_initialized(m_Nodes.size());
        m_Queue.SetNodeCount(uint32_t(m_Nodes.size()));
        std::vector<BatchInstanceData> instances;
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            RenderNode& node = m_Queue.GetNode(uint32_t(i));
            node.rendererData.m_RendererFlags = kRendererMesh;
            node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(m_Nodes[i].translation);
            node.rendererData.m_TransformInfo.transformType = m_Nodes[i].transformType;
            node.rendererData.m_StaticBatchInfo.subMeshCount = m_Nodes[i].staticSubMeshes;
            m_Data[i].Init(m_Nodes[i].mesh, nullptr, 0, nullptr, nullptr);
            node.customData = &m_Data[i];
            node.meshID = m_Nodes[i].mesh->GetMeshID();
            node.renderCallback = &RecordBatchingSingleDraw;
            instances.push_back({uint32_t(i), i < subMeshes.size() ? subMeshes[i] : 0});
        }
        RenderMultipleMeshes(m_Queue, instances.data(), uint32_t(instances.size()), m_Channels, allowDynamic);
    }

    struct PendingNode
    {
        Vector3f translation;
        uint32_t transformType;
        uint16_t staticSubMeshes;
        Mesh* mesh;
    };
    BatchingRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    std::vector<PendingNode> m_Nodes;
    std::vector<MeshRenderingData> m_Data;
    std::vector<Mesh*> m_Meshes;
    ChannelAssigns m_Channels;
};
} // namespace

TEST_F(BatchingMeshesTest, SmallMeshesDrawAsOneWorldSpaceChunk)
{
    Mesh& small = GridMesh(4);
    AddNode(small, Vector3f(10, 0, 0));
    AddNode(small, Vector3f(20, 0, 0));
    AddNode(small, Vector3f(30, 5, 0));
    Render();
    EXPECT_TRUE(s_BatchingSingleDraws.empty());
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size());
    const BatchingRecordingVBO::Chunk& chunk = m_Device.Vbo().m_Chunks[0];
    EXPECT_EQ(1, chunk.drawn);
    ASSERT_EQ(12u, chunk.stride);
    ASSERT_EQ(36u, chunk.vertices.size());
    const float offsets[3][2] = {{10, 0}, {20, 0}, {30, 5}};
    for (int v = 0; v < 12; ++v)
    {
        EXPECT_FLOAT_EQ(offsets[v / 4][0] + float(v % 4), chunk.vertices[v * 3]) << v;
        EXPECT_FLOAT_EQ(offsets[v / 4][1] + float(v % 2), chunk.vertices[v * 3 + 1]) << v;
    }
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10, 9, 10, 11}), chunk.indices);
    EXPECT_EQ((std::vector<int>{2, 0}), m_Device.m_DrawCallTypes);
}

TEST_F(BatchingMeshesTest, WhatEndsOrRefusesADynamicBatch)
{
    Mesh& small = GridMesh(4);
    Mesh& large = GridMesh(301);
    // A mesh of more than 300 vertices splits the run and draws alone; so does a mirrored node, and
    // the lone mesh left at the end.
    AddNode(small, Vector3f(0, 0, 0));
    AddNode(small, Vector3f(1, 0, 0));
    AddNode(large, Vector3f(2, 0, 0));
    AddNode(small, Vector3f(3, 0, 0));
    AddNode(small, Vector3f(4, 0, 0));
    AddNode(small, Vector3f(5, 0, 0), kOddNegativeScaleTransform);
    AddNode(small, Vector3f(6, 0, 0));
    Render();
    EXPECT_EQ((std::vector<uint32_t>{2, 5, 6}), s_BatchingSingleDraws);
    ASSERT_EQ(2u, m_Device.Vbo().m_Chunks.size());
    for (int c = 0; c < 2; ++c)
    {
        const BatchingRecordingVBO::Chunk& chunk = m_Device.Vbo().m_Chunks[c];
        ASSERT_EQ(8u * 3, chunk.vertices.size());
        EXPECT_FLOAT_EQ(float(c * 3), chunk.vertices[0]);     // nodes 0 and 3 start the chunks
        EXPECT_FLOAT_EQ(float(c * 3 + 1), chunk.vertices[12]); // nodes 1 and 4 follow
    }

    // Dynamic batching not allowed: every node alone.
    s_BatchingSingleDraws.clear();
    m_Device.Vbo().m_Chunks.clear();
    Render(false);
    EXPECT_EQ(7u, s_BatchingSingleDraws.size());
    EXPECT_TRUE(m_Device.Vbo().m_Chunks.empty());
}

TEST_F(BatchingMeshesTest, ASubMeshReachingPastItsMeshIsDrawnAlone)
{
    // A sub-mesh whose indices or vertices run past the stored mesh was copied from on the CPU.
    Mesh& intact = GridMesh(4);
    Mesh& broken = GridMesh(4);
    SharedMeshData& data = const_cast<SharedMeshData&>(broken.GetSharedMeshData());
    data.m_SubMeshes[0].indexCount += 30;
    AddNode(intact, Vector3f(0, 0, 0));
    AddNode(intact, Vector3f(1, 0, 0));
    AddNode(broken, Vector3f(2, 0, 0));
    AddNode(broken, Vector3f(3, 0, 0));
    Render();
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), s_BatchingSingleDraws);
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size());
    EXPECT_EQ(12u, m_Device.Vbo().m_Chunks[0].indices.size());

    data.m_SubMeshes[0].indexCount -= 30;
    data.m_SubMeshes[0].vertexCount = 9;
    s_BatchingSingleDraws.clear();
    Render();
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), s_BatchingSingleDraws);
}

TEST_F(BatchingMeshesTest, StaticBatchesDrawTheirSubMeshesInOneCall)
{
    Mesh& combined = GridMesh(8);
    // Four sub-meshes of two triangles each: 0 and 1 follow on, 3 leaves a gap after 1.
    combined.SetSubMeshCount(4);
    const uint32_t parts[4][6] = {{0, 1, 2, 1, 2, 3}, {2, 3, 4, 3, 4, 5}, {4, 5, 6, 5, 6, 7}, {1, 2, 3, 2, 3, 4}};
    for (int s = 0; s < 4; ++s)
        ASSERT_TRUE(combined.SetIndices(parts[s], 6, s, kPrimitiveTriangles));
    for (int i = 0; i < 3; ++i)
        AddNode(combined, Vector3f(0, 0, 0), 0, 1);
    Render(true, {0, 1, 3});
    EXPECT_TRUE(s_BatchingSingleDraws.empty());
    ASSERT_EQ(1u, m_Device.m_Draws.size());
    ASSERT_EQ(2u, m_Device.m_Draws[0].size());
    const SubMesh& first = combined.GetSubMesh(0);
    EXPECT_EQ(first.firstByte, m_Device.m_Draws[0][0].firstIndexByte);
    EXPECT_EQ(12u, m_Device.m_Draws[0][0].indexCount);
    EXPECT_EQ(combined.GetSubMesh(3).firstByte, m_Device.m_Draws[0][1].firstIndexByte);
    EXPECT_EQ(6u, m_Device.m_Draws[0][1].indexCount);
    EXPECT_EQ((std::vector<int>{1, 0}), m_Device.m_DrawCallTypes);
}

TEST_F(BatchingMeshesTest, ADeviceWithoutStreamedGeometryDrawsTheBatchOneByOne)
{
    Mesh& small = GridMesh(4);
    AddNode(small, Vector3f(0, 0, 0));
    AddNode(small, Vector3f(1, 0, 0));
    m_Device.Vbo().m_Refuse = true;
    Render();
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), s_BatchingSingleDraws);
    EXPECT_TRUE(m_Device.Vbo().m_Chunks.empty());
}
