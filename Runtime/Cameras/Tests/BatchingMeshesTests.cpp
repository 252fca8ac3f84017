// The render-multiple path of mesh nodes: small meshes merged into one world-space chunk, the
// conditions that end or refuse a dynamic batch, static batches drawn over merged ranges in one
// call, the fall-back to single draws when the device streams no geometry, and instanced runs drawn
// in chunks with per-instance arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Tests/HeldRenderThread.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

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
    int m_DrawCalls = 0;
    std::vector<Chunk> m_Chunks;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
        ++m_DrawCalls;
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

class BatchingRecordingDevice : public TestNullDevice
{
public:
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        m_Draws.emplace_back(ranges, ranges + rangeCount);
    }
    void SetNextDrawCallType(int type) override { m_DrawCallTypes.push_back(type); }
    BatchingRecordingVBO& Vbo() { return static_cast<BatchingRecordingVBO&>(GetDynamicVBO()); }
    // Instance-data sheets as handed over (copied: the caller frees them), and base slots.
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        m_Shared.push_back(std::make_unique<ShaderPropertySheet>(kMemShader, sheet));
    }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int base = sheet.FindProperty(kSLProptavlo_BaseInstanceID, ShaderPropertySheet::kFloat);
        if (base >= 0)
            m_BaseInstanceIDs.push_back(*sheet.GetFloatValue(base));
    }
    void SetBackfaceMode(bool backface) override { m_Backface.push_back(backface); }

    std::vector<std::vector<DrawBuffersRange>> m_Draws;
    std::vector<int> m_DrawCallTypes;
    std::vector<std::unique_ptr<ShaderPropertySheet>> m_Shared;
    std::vector<float> m_BaseInstanceIDs;
    std::vector<bool> m_Backface;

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
        // Dynamic batches are transformed on job workers.
        m_OwnJobSystem = !JobQueueCreated();
        if (m_OwnJobSystem)
            CreateJobSystem();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        s_BatchingSingleDraws.clear();
        m_Channels.Bind(kShaderChannelVertex, 0);
    }
    void TearDown() override
    {
        // The nodes live in job scratch memory: a queue kept past the frame is a leak there.
        EndQueue();
        for (Mesh* mesh : m_Meshes)
        {
            // The stand-in buffers are not the device's to delete.
            SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
            rendering.m_IndexBuffer = nullptr;
            rendering.m_VertexStreams[0] = {};
            DestroySingleObject(mesh);
        }
        SetGfxDevice(m_SavedDevice);
        if (m_OwnJobSystem)
            DestroyJobSystem();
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
    // Builds the queue from the added nodes and draws them as one run (instanced with a layout).
    void Render(bool allowDynamic = true, std::vector<uint32_t> subMeshes = {},
                const InstancedPropInfo* instancing = nullptr)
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
            // Without the identifier generator every mesh reads 0: tell them apart by their slot.
            node.meshID = m_Nodes[i].mesh->GetMeshID();
            if (node.meshID == 0)
                node.meshID =
                    1000 + uint32_t(std::find(m_Meshes.begin(), m_Meshes.end(), m_Nodes[i].mesh) - m_Meshes.begin());
            node.renderCallback = &RecordBatchingSingleDraw;
            node.lodFade = m_Nodes[i].lodFade;
            node.customProperties = m_Nodes[i].custom;
            if (m_Nodes[i].custom != nullptr)
            {
                m_Nodes[i].custom->ComputeHash();
                node.customPropertiesHash = m_Nodes[i].custom->GetLayoutHash();
            }
            instances.push_back({uint32_t(i), i < subMeshes.size() ? subMeshes[i] : 0});
        }
        RenderMultipleData data;
        data.instances = instances.data();
        data.count = uint32_t(instances.size());
        data.allowDynamicBatching = allowDynamic;
        data.instancing = instancing;
        RenderMultipleMeshes(m_Queue, data, m_Channels);
    }

    // Bytes of the job scratch blocks that still hold a live allocation (0 once all are given back).
    static size_t LiveTempJobBytes()
    {
        BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
        return allocator != nullptr ? allocator->GetAllocatedMemorySize() : 0;
    }
    // What the player does with a frame's queue once its nodes are drawn.
    void EndQueue()
    {
        for (MeshRenderingData& data : m_Data)
            data.Release();
        m_Data.clear();
        m_Queue.Cleanup();
    }

    struct PendingNode
    {
        Vector3f translation;
        uint32_t transformType;
        uint16_t staticSubMeshes;
        Mesh* mesh;
        float lodFade = 0.0F;
        ShaderPropertySheet* custom = nullptr;
    };
    bool m_OwnJobSystem = false;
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

// A frame's batch gives back all the job scratch memory it took (its job data, the nodes' queue)
// once the frame's geometry jobs are done, on the direct device and behind a threaded client.
TEST_F(BatchingMeshesTest, AFramesBatchGivesBackItsJobScratchMemory)
{
    ASSERT_NE(nullptr, GetMemoryManager().GetAllocator(kMemTempJobAlloc));
    Mesh& small = GridMesh(4);
    for (uint32_t i = 0; i < 100; ++i)
        AddNode(small, Vector3f(float(i), 0, 0));
    const size_t before = LiveTempJobBytes();
    Render();
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size()) << "the nodes were drawn as a batch";
    EXPECT_LT(before, LiveTempJobBytes()) << "the queue's nodes are held while it lives";
    EndQueue();
    EXPECT_EQ(before, LiveTempJobBytes()) << "direct device";

    HeldThreadedClient held;
    ASSERT_TRUE(held.started);
    size_t afterFrame = 0;
    held.Run(
        [&]
        {
            Render();
            EndQueue();
            held.device->Release();
            held.client->EndGeometryJobFrame();
            held.client->FinishRendering();
            afterFrame = LiveTempJobBytes();
        });
    EXPECT_EQ(before, afterFrame) << "threaded client";
}

// Behind a threaded client the batch's jobs run when the render thread gets to them, after the
// call returned and the nodes let go of their meshes: the batch holds each mesh's geometry until its
// jobs are done, then gives every reference back.
TEST_F(BatchingMeshesTest, ThreadedBatchHoldsTheMeshesUntilTheRenderThreadRanItsJobs)
{
    Mesh& small = GridMesh(4);
    Mesh& other = GridMesh(6);
    // Two jobs of meshes (64 a job at most), each mesh named many times.
    constexpr uint32_t kNodes = 100;
    for (uint32_t i = 0; i < kNodes; ++i)
        AddNode(i % 2 == 0 ? small : other, Vector3f(float(i), 0, 0));
    const SharedMeshData& smallData = small.GetSharedMeshData();
    const SharedMeshData& otherData = other.GetSharedMeshData();
    HeldThreadedClient held;
    ASSERT_TRUE(held.started);
    uint32_t whileHeld[2] = {0, 0};
    uint32_t afterFrame[2] = {0, 0};
    held.Run(
        [&]
        {
            Render();
            // The nodes' clean-up: the meshes' own references are left.
            for (MeshRenderingData& data : m_Data)
                data.Release();
            whileHeld[0] = smallData.GetRefCount();
            whileHeld[1] = otherData.GetRefCount();
            held.device->Release();
            held.client->EndGeometryJobFrame();
            held.client->FinishRendering();
            afterFrame[0] = smallData.GetRefCount();
            afterFrame[1] = otherData.GetRefCount();
        });
    // Without the batch's references a mesh rewritten or destroyed now would leave the jobs
    // reading a changed or freed record.
    EXPECT_EQ(1 + kNodes / 2, whileHeld[0]);
    EXPECT_EQ(1 + kNodes / 2, whileHeld[1]);
    EXPECT_EQ(1u, afterFrame[0]) << "every reference the batch took is given back";
    EXPECT_EQ(1u, afterFrame[1]);
}

// A device shut down with a batch still in the render thread's queue runs the batch's jobs and its
// cleanup on the way: no reference is left behind.
TEST_F(BatchingMeshesTest, ThreadedDeviceShutDownWithABatchPendingGivesItsReferencesBack)
{
    Mesh& small = GridMesh(4);
    for (int i = 0; i < 10; ++i)
        AddNode(small, Vector3f(float(i), 0, 0));
    const SharedMeshData& smallData = small.GetSharedMeshData();
    uint32_t whileHeld = 0;
    {
        HeldThreadedClient held;
        ASSERT_TRUE(held.started);
        held.Run(
            [&]
            {
                Render();
                for (MeshRenderingData& data : m_Data)
                    data.Release();
                whileHeld = smallData.GetRefCount();
                held.device->Release();
            });
    }
    EXPECT_EQ(11u, whileHeld);
    EXPECT_EQ(1u, smallData.GetRefCount()) << "the shut-down left the batch's references";
}

// Behind a threaded client the batch reaches the render thread as the one chunk the direct device
// draws, with the same bytes and the same draw-call types, and no mesh is drawn alone.
TEST_F(BatchingMeshesTest, ThreadedClientDrawsTheBatchAsTheDirectDevicesChunk)
{
    Mesh& small = GridMesh(4);
    Mesh& other = GridMesh(6);
    for (uint32_t i = 0; i < 6; ++i)
        AddNode(i % 2 == 0 ? small : other, Vector3f(float(i) * 10, float(i), 0));
    Render();
    for (MeshRenderingData& data : m_Data)
        data.Release();
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size());
    const BatchingRecordingVBO::Chunk direct = m_Device.Vbo().m_Chunks[0];
    ASSERT_EQ(1, direct.drawn);
    ASSERT_TRUE(s_BatchingSingleDraws.empty());

    ThreadedTestClient<BatchingRecordingDevice> threaded;
    ASSERT_TRUE(threaded.started);
    threaded.Run(
        [&]
        {
            Render();
            threaded.client->EndGeometryJobFrame();
            threaded.client->FinishRendering();
        });
    EXPECT_TRUE(s_BatchingSingleDraws.empty()) << "meshes drawn one by one behind the client";
    const std::vector<BatchingRecordingVBO::Chunk>& chunks = threaded.device->Vbo().m_Chunks;
    ASSERT_EQ(1u, chunks.size());
    EXPECT_EQ(1, chunks[0].drawn);
    EXPECT_EQ(direct.stride, chunks[0].stride);
    EXPECT_EQ(direct.vertices, chunks[0].vertices);
    EXPECT_EQ(direct.indices, chunks[0].indices);
    EXPECT_EQ((std::vector<int>{2, 0}), m_Device.m_DrawCallTypes);
    EXPECT_EQ(m_Device.m_DrawCallTypes, threaded.device->m_DrawCallTypes);
}

// A chunk the render thread could not have draws nothing: the client cannot know in time to draw
// the meshes alone.
TEST_F(BatchingMeshesTest, ThreadedClientsChunkTheRenderThreadCouldNotHaveDrawsNothing)
{
    Mesh& small = GridMesh(4);
    for (uint32_t i = 0; i < 3; ++i)
        AddNode(small, Vector3f(float(i), 0, 0));
    ThreadedTestClient<BatchingRecordingDevice> threaded;
    ASSERT_TRUE(threaded.started);
    threaded.device->Vbo().m_Refuse = true;
    threaded.Run(
        [&]
        {
            Render();
            threaded.client->EndGeometryJobFrame();
            threaded.client->FinishRendering();
        });
    EXPECT_TRUE(s_BatchingSingleDraws.empty());
    EXPECT_TRUE(threaded.device->Vbo().m_Chunks.empty());
    EXPECT_EQ(0, threaded.device->Vbo().m_DrawCalls);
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
        EXPECT_FLOAT_EQ(float(c * 3), chunk.vertices[0]);      // nodes 0 and 3 start the chunks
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

namespace
{
using FastName = Lumivex::FastPropertyName;

GpuProgramParameters::ValueParameter InstancedArray(const char* name, int arraySize, bool matrix, int columns)
{
    GpuProgramParameters::ValueParameter value;
    value.m_Name = FastName(name);
    value.m_ArraySize = arraySize;
    value.m_Flags = matrix ? GpuProgramParameters::kValueMatrix : 0;
    value.m_ColCount = uint8_t(columns);
    value.m_RowCount = matrix ? 4 : 1;
    return value;
}

class InstancedRunsTest : public BatchingMeshesTest
{
protected:
    // World matrices, inverses, a tint vector array and the fade, all of maxInstances elements.
    void MakeLayout(int maxInstances)
    {
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.m_Kind = GpuProgramParameters::kCBInstancing;
        buffer.m_ValueParams.push_back(InstancedArray("tavlo_ObjectToWorldArray", maxInstances, true, 4));
        buffer.m_ValueParams.push_back(InstancedArray("tavlo_WorldToObjectArray", maxInstances, true, 4));
        buffer.m_ValueParams.push_back(InstancedArray("_Tint", maxInstances, false, 4));
        buffer.m_ValueParams.push_back(InstancedArray("tavlo_LODFadeArray", maxInstances, false, 1));
        m_Params.GetConstantBuffers().push_back(buffer);
        const GpuProgramParameters* stages[1] = {&m_Params};
        m_Info.BuildFrom(stages, 1);
        m_Defaults.SetVector(FastName("_Tint"), Vector4f(9, 9, 9, 9));
        m_Info.defaultProperties = &m_Defaults;
    }
    std::vector<uint32_t> InstanceCounts() const
    {
        std::vector<uint32_t> out;
        for (const std::vector<DrawBuffersRange>& draw : m_Device.m_Draws)
            out.push_back(draw.at(0).instanceCount);
        return out;
    }
    std::vector<uint32_t> BaseInstances() const
    {
        std::vector<uint32_t> out;
        for (const std::vector<DrawBuffersRange>& draw : m_Device.m_Draws)
            out.push_back(draw.at(0).baseInstance);
        return out;
    }
    static ShaderPropertySheet::ArrayView<const float> Array(const ShaderPropertySheet& sheet, const FastName& name,
                                                             ShaderPropertySheet::PropertyType type)
    {
        const int position = sheet.FindProperty(name, type);
        EXPECT_GE(position, 0) << name.GetName();
        return position >= 0 ? sheet.GetFloatArray(position) : ShaderPropertySheet::ArrayView<const float>();
    }

    GpuProgramParameters m_Params;
    InstancedPropInfo m_Info;
    ShaderPropertySheet m_Defaults{kMemShader};
};
} // namespace

TEST_F(InstancedRunsTest, RunsDrawInChunksWithEachInstancesMatricesAndFade)
{
    MakeLayout(3);
    Mesh& cube = GridMesh(4);
    const float fades[7] = {0.5F, 0.99F, -0.25F, 1.0F, 0.0F, 0.3F, 0.07F};
    const float stored[7] = {0.5F, 0.9375F, 0.25F, 0.9375F, 0.0F, 0.25F, 0.0625F};
    for (int i = 0; i < 7; ++i)
    {
        AddNode(cube, Vector3f(float(i), 2.0F * float(i), 0), i == 0 ? kOddNegativeScaleTransform : 0);
        m_Nodes.back().lodFade = fades[i];
    }
    Render(true, {}, &m_Info);

    // Twice a chunk and one more: three draws from slot 0, one sheet per chunk.
    EXPECT_EQ((std::vector<uint32_t>{3, 3, 1}), InstanceCounts());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), BaseInstances());
    EXPECT_EQ((std::vector<float>{0.5F, 0.5F, 0.5F}), m_Device.m_BaseInstanceIDs);
    EXPECT_EQ((std::vector<bool>{true}), m_Device.m_Backface); // from the first node only
    EXPECT_TRUE(s_BatchingSingleDraws.empty());
    ASSERT_EQ(3u, m_Device.m_Shared.size());
    for (int i = 0; i < 7; ++i)
    {
        const ShaderPropertySheet& sheet = *m_Device.m_Shared[i / 3];
        const int slot = i % 3;
        const ShaderPropertySheet::ArrayView<const float> world =
            Array(sheet, kSLProptavlo_ObjectToWorldArray, ShaderPropertySheet::kMatrix);
        const ShaderPropertySheet::ArrayView<const float> inverse =
            Array(sheet, kSLProptavlo_WorldToObjectArray, ShaderPropertySheet::kMatrix);
        const ShaderPropertySheet::ArrayView<const float> fade =
            Array(sheet, kSLProptavlo_LODFadeArray, ShaderPropertySheet::kFloat);
        ASSERT_EQ(i < 6 ? 3 : 1, world.size);
        EXPECT_FLOAT_EQ(float(i), world.data[slot * 16 + 12]) << i;
        EXPECT_FLOAT_EQ(2.0F * float(i), world.data[slot * 16 + 13]) << i;
        EXPECT_FLOAT_EQ(-float(i), inverse.data[slot * 16 + 12]) << i;
        EXPECT_FLOAT_EQ(-2.0F * float(i), inverse.data[slot * 16 + 13]) << i;
        EXPECT_FLOAT_EQ(stored[i], fade.data[slot]) << i;
        // Nobody set the tint: the material's value in every slot.
        const ShaderPropertySheet::ArrayView<const float> tint =
            Array(sheet, FastName("_Tint"), ShaderPropertySheet::kVector);
        EXPECT_FLOAT_EQ(9.0F, tint.data[slot * 4]) << i;
    }
}

TEST_F(InstancedRunsTest, MeshChangesSplitDrawsAndLayoutsSplitOnlyTheFill)
{
    MakeLayout(8);
    Mesh& a = GridMesh(4);
    Mesh& b = GridMesh(6);
    // Alternating meshes in one chunk: one draw per change, bases 0, 1, 2.
    AddNode(a, Vector3f(0, 0, 0));
    AddNode(b, Vector3f(1, 0, 0));
    AddNode(a, Vector3f(2, 0, 0));
    Render(true, {}, &m_Info);
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), InstanceCounts());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), BaseInstances());
    EXPECT_EQ((std::vector<float>{0.5F, 1.5F, 2.5F}), m_Device.m_BaseInstanceIDs);
    EXPECT_EQ(1u, m_Device.m_Shared.size());
    EXPECT_EQ(m_Device.m_Draws[0][0].indexCount, m_Device.m_Draws[2][0].indexCount);
    EXPECT_NE(m_Device.m_Draws[0][0].indexCount, m_Device.m_Draws[1][0].indexCount);

    // Custom sheets of two layouts on one mesh: one draw, each slot its own node's tint, and the
    // node whose layout lacks the tint takes the material's.
    m_Nodes.clear();
    m_Device.m_Draws.clear();
    m_Device.m_Shared.clear();
    ShaderPropertySheet red(kMemShader), green(kMemShader), other(kMemShader);
    red.SetVector(FastName("_Tint"), Vector4f(1, 0, 0, 1));
    green.SetVector(FastName("_Tint"), Vector4f(0, 1, 0, 1));
    other.SetFloat(FastName("_Unrelated"), 3.0F);
    ShaderPropertySheet* sheets[4] = {&red, &green, &other, &other};
    for (ShaderPropertySheet* sheet : sheets)
    {
        AddNode(a, Vector3f(0, 0, 0));
        m_Nodes.back().custom = sheet;
    }
    Render(true, {}, &m_Info);
    EXPECT_EQ((std::vector<uint32_t>{4}), InstanceCounts());
    ASSERT_EQ(1u, m_Device.m_Shared.size());
    const ShaderPropertySheet::ArrayView<const float> tint =
        Array(*m_Device.m_Shared[0], FastName("_Tint"), ShaderPropertySheet::kVector);
    ASSERT_EQ(4, tint.size);
    const float expected[4][2] = {{1, 0}, {0, 1}, {9, 9}, {9, 9}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(expected[i][0], tint.data[i * 4]) << i;
        EXPECT_FLOAT_EQ(expected[i][1], tint.data[i * 4 + 1]) << i;
    }

    // Without a layout the run is not instanced: the meshes batch on the CPU instead.
    m_Device.m_Draws.clear();
    Render(true, {}, nullptr);
    EXPECT_TRUE(m_Device.m_Draws.empty());
    EXPECT_FALSE(m_Device.Vbo().m_Chunks.empty());
}

TEST_F(InstancedRunsTest, AnInstancedMeshRendererBoundsEveryCopyAndDrawsItsMatricesInChunks)
{
    MakeLayout(2);
    Mesh& cube = GridMesh(4);
    cube.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5F, 0.5F, 0.5F)));
    // Node creation uploads a mesh with changes: this one gets the null device's own buffers (not
    // the stand-ins) and is destroyed here with them.
    m_Meshes.erase(std::find(m_Meshes.begin(), m_Meshes.end(), &cube));
    cube.GetSharedMeshRenderingData().m_IndexBuffer = nullptr;
    cube.GetSharedMeshRenderingData().m_VertexStreams[0] = {};
    cube.CreateMesh();
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Matrix4x4f> matrices(3);
    matrices[0].SetTranslate(Vector3f(-5, 0, 0));
    matrices[1].SetTranslate(Vector3f(5, 0, 0));
    matrices[2].SetTranslate(Vector3f(0, 0, 0));
    ShaderPropertySheet properties(kMemShader);
    const Vector4f tints[3] = {Vector4f(1, 0, 0, 0), Vector4f(2, 0, 0, 0), Vector4f(3, 0, 0, 0)};
    properties.SetArrayProperty(FastName("_Tint"), ShaderPropertySheet::kVector, tints, 16, 3);
    // No matrices: no renderer, rather than one bounded by infinities.
    EXPECT_EQ(nullptr, CreateInstancedMeshIntermediateRenderer(cube, 0, *material, 0, false, 0, nullptr,
                                                               matrices.data(), 0, &properties));
    InstancedMeshIntermediateRenderer* renderer = CreateInstancedMeshIntermediateRenderer(
        cube, 0, *material, 0, false, 0, nullptr, matrices.data(), 3, &properties);
    ASSERT_NE(nullptr, renderer);
    const Vector4f later[3] = {Vector4f(7, 0, 0, 0), Vector4f(7, 0, 0, 0), Vector4f(7, 0, 0, 0)};
    properties.SetArrayProperty(FastName("_Tint"), ShaderPropertySheet::kVector, later, 16, 3); // no effect
    const AABB& bounds = renderer->GetWorldAABB();
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(0.0F, bounds.m_Center[k]) << k;
    EXPECT_FLOAT_EQ(5.5F, bounds.m_Extent.x);
    EXPECT_FLOAT_EQ(0.5F, bounds.m_Extent.y);
    EXPECT_FLOAT_EQ(0.5F, bounds.m_Extent.z);

    m_Queue.GetNodes().resize_initialized(2);
    PerThreadPageAllocator allocator(m_Queue.GetPageAllocator());
    ASSERT_EQ(0, renderer->AddAsRenderNode(m_Queue, {renderer, kLODFadeDisabled, 0, &allocator}));
    RenderNode& node = m_Queue.GetNode(0);
    EXPECT_EQ(2u, node.batchFlags);
    ASSERT_NE(nullptr, node.renderMultipleCallback);
    BatchInstanceData instance{0, 0};
    RenderMultipleData run;
    run.instances = &instance;
    run.count = 1;
    // A non-instanced pass draws nothing, neither alone nor as a run.
    node.renderCallback(m_Queue, 0, m_Channels, 0);
    node.renderMultipleCallback(m_Queue, run, m_Channels);
    EXPECT_TRUE(m_Device.m_Draws.empty());
    run.instancing = &m_Info;
    node.renderMultipleCallback(m_Queue, run, m_Channels);
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), InstanceCounts());
    // The tints the draws saw: the prepared sheet's own three for the first chunk, its third for the
    // second, all as they were when the renderer was made.
    std::vector<std::vector<float>> tintsSeen;
    for (const std::unique_ptr<ShaderPropertySheet>& sheet : m_Device.m_Shared)
    {
        const int tint = sheet->FindProperty(FastName("_Tint"), ShaderPropertySheet::kVector);
        if (tint < 0)
            continue;
        const ShaderPropertySheet::ArrayView<const Vector4f> view = sheet->GetVectorArray(tint);
        std::vector<float> xs;
        for (int k = 0; k < view.size; ++k)
            xs.push_back(view.data[k].x);
        tintsSeen.push_back(xs);
    }
    EXPECT_EQ((std::vector<std::vector<float>>{{1, 2, 3}, {3}}), tintsSeen);
    node.cleanupCallback(m_Queue, 0);
    EXPECT_EQ(nullptr, node.customData);

    // The mesh deleted before the frame renders: no node.
    Mesh* gone = &GridMesh(4);
    InstancedMeshIntermediateRenderer* orphan =
        CreateInstancedMeshIntermediateRenderer(*gone, 0, *material, 0, false, 0, nullptr, matrices.data(), 3, nullptr);
    ASSERT_NE(nullptr, orphan);
    m_Meshes.pop_back();
    gone->GetSharedMeshRenderingData().m_IndexBuffer = nullptr; // stand-ins, not the device's
    gone->GetSharedMeshRenderingData().m_VertexStreams[0] = {};
    DestroySingleObject(gone);
    EXPECT_EQ(-1, orphan->AddAsRenderNode(m_Queue, {orphan, kLODFadeDisabled, 1, &allocator}));
    GetGlobalIntermediateRenderers().Clear(0);
    DestroySingleObject(material);
    DestroySingleObject(&cube);
}

TEST_F(BatchingMeshesTest, TheDevicesOwnDynamicBatchesJoinStripsQuadsAndCountTheirWork)
{
    Mesh& mesh = GridMesh(4);
    VertexBufferData vertices;
    GetVertexBufferData(mesh.GetSharedMeshData(), vertices, 4);
    const uint32_t position = 1u << kShaderChannelVertex;
    Matrix4x4f shifted;
    shifted.SetTranslate(Vector3f(10, 0, 0));
    m_Device.BeginFrameStats();
    const GfxDeviceStats::DrawStats before = m_Device.GetFrameStats().GetDrawStats();

    // Strips of 3 and 4 indices: 3, the repeated last index, the 2 joining ones, then 4.
    const uint16_t strip[4] = {0, 1, 2, 3};
    m_Device.BeginDynamicBatching(m_Channels, position, 12, nullptr, 7, 10, kPrimitiveTriangleStrip);
    ASSERT_TRUE(m_Device.IsDynamicBatchingActive());
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 3, strip, 3, 0);
    m_Device.DynamicBatchMesh(shifted, vertices, 0, 4, strip, 4, 0);
    m_Device.EndDynamicBatching(TransformType(0));
    EXPECT_FALSE(m_Device.IsDynamicBatchingActive());
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size());
    const BatchingRecordingVBO::Chunk& strips = m_Device.Vbo().m_Chunks[0];
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 6}), strips.indices);
    ASSERT_EQ(7u * 3, strips.vertices.size());
    EXPECT_FLOAT_EQ(2.0F, strips.vertices[2 * 3]);
    EXPECT_FLOAT_EQ(10.0F, strips.vertices[3 * 3]); // the second mesh, moved
    EXPECT_FLOAT_EQ(13.0F, strips.vertices[6 * 3]);
    EXPECT_EQ(1, strips.drawn);
    const GfxDeviceStats::DrawStats& after = m_Device.GetFrameStats().GetDrawStats();
    EXPECT_EQ(before.dynamicBatches + 1, after.dynamicBatches);
    EXPECT_EQ(before.dynamicBatchedMeshes + 2, after.dynamicBatchedMeshes);
    EXPECT_EQ(before.dynamicBatchedTriangles + 8, after.dynamicBatchedTriangles);
    EXPECT_EQ(before.dynamicBatchedVertices + 7, after.dynamicBatchedVertices);

    // Quads as triangles; a mesh past what the batch asked for is left out rather than written
    // past the chunk.
    const uint16_t quad[4] = {0, 1, 2, 3};
    m_Device.BeginDynamicBatching(m_Channels, position, 12, nullptr, 4, 4, kPrimitiveQuads);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 4, quad, 4, 0);
    m_Device.DynamicBatchMesh(shifted, vertices, 0, 4, quad, 4, 0);
    m_Device.EndDynamicBatching(TransformType(0));
    ASSERT_EQ(2u, m_Device.Vbo().m_Chunks.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), m_Device.Vbo().m_Chunks[1].indices);
    EXPECT_EQ(4u * 3, m_Device.Vbo().m_Chunks[1].vertices.size());
    EXPECT_EQ(before.dynamicBatchedMeshes + 3, m_Device.GetFrameStats().GetDrawStats().dynamicBatchedMeshes);
    EXPECT_EQ(before.dynamicBatchedVertices + 11, m_Device.GetFrameStats().GetDrawStats().dynamicBatchedVertices);

    // No chunk: the batch stays inactive and ignores its meshes and its end.
    m_Device.Vbo().m_Refuse = true;
    m_Device.BeginDynamicBatching(m_Channels, position, 12, nullptr, 4, 6, kPrimitiveTriangles);
    EXPECT_FALSE(m_Device.IsDynamicBatchingActive());
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, vertices, 0, 4, quad, 3, 0);
    m_Device.EndDynamicBatching(TransformType(0));
    EXPECT_EQ(2u, m_Device.Vbo().m_Chunks.size());
    EXPECT_EQ(before.dynamicBatches + 2, m_Device.GetFrameStats().GetDrawStats().dynamicBatches);
    EXPECT_EQ(49152, GfxDevice::GetMaxStaticBatchIndices());
}

TEST_F(BatchingMeshesTest, StripsJoinAcrossTheJobsOfOneDraw)
{
    // Strips of 3 and 4 indices: 3, the repeated last, 2 joining, 4.
    Mesh& three = GridMesh(3);
    Mesh& four = GridMesh(4);
    const uint32_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(three.SetIndices(strip, 3, 0, kPrimitiveTriangleStrip));
    ASSERT_TRUE(four.SetIndices(strip, 4, 0, kPrimitiveTriangleStrip));
    AddNode(three, Vector3f(0, 0, 0));
    AddNode(four, Vector3f(0, 0, 0));
    Render();
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 6}), m_Device.Vbo().m_Chunks[0].indices);

    // Seventy strips: a job holds 64 meshes, so the second job joins to the first's last strip.
    m_Nodes.clear();
    m_Device.Vbo().m_Chunks.clear();
    std::vector<uint16_t> expected(70 * 6, 0);
    size_t written = 0;
    const uint16_t source[4] = {0, 1, 2, 3};
    for (int i = 0; i < 70; ++i)
    {
        AddNode(four, Vector3f(float(i), 0, 0));
        written += TransformIndices(expected.data() + written, source, 0, 4, 0, size_t(i) * 4, true);
    }
    expected.resize(written);
    Render();
    EXPECT_TRUE(s_BatchingSingleDraws.empty());
    ASSERT_EQ(1u, m_Device.Vbo().m_Chunks.size());
    EXPECT_EQ(expected, m_Device.Vbo().m_Chunks[0].indices);
    EXPECT_EQ(1, m_Device.Vbo().m_Chunks[0].drawn);
    ASSERT_EQ(280u * 3, m_Device.Vbo().m_Chunks[0].vertices.size());
    EXPECT_FLOAT_EQ(69.0F, m_Device.Vbo().m_Chunks[0].vertices[276 * 3]); // the last mesh's first vertex
}
