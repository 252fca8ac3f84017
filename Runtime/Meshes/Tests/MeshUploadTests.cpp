// A mesh's upload into device buffers, seen through a device that keeps what each buffer was given.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
class UploadKeepingDevice : public NullGfxDevice
{
public:
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        NullGfxDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Contents[buffer].assign(bytes, bytes + size);
        ++m_Uploads;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        m_Contents.erase(buffer);
        ++m_Deleted;
        NullGfxDevice::DeleteBuffer(buffer);
    }

    std::map<GfxBuffer*, std::vector<uint8_t>> m_Contents;
    int m_Uploads = 0;
    int m_Deleted = 0;
};

class MeshUploadTest : public MeshTest
{
protected:
    void SetUp() override
    {
        m_Saved = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        MeshTest::TearDown(); // the meshes' clean-up deletes their buffers on this device
        SetGfxDevice(m_Saved);
    }
    std::vector<uint16_t> IndicesOf(const SharedMeshRenderingData& record)
    {
        const std::vector<uint8_t>& bytes = m_Device.m_Contents[record.m_IndexBuffer];
        std::vector<uint16_t> indices(bytes.size() / 2);
        memcpy(indices.data(), bytes.data(), indices.size() * 2);
        return indices;
    }

    UploadKeepingDevice m_Device;
    GfxDevice* m_Saved = nullptr;
};

// Meshes never reached device buffers, so draws found nothing. The upload's buffers hold the vertex
// block's stream and the indices; a second upload with nothing changed sends nothing, and an edit
// uploads again into the same buffers.
TEST_F(MeshUploadTest, ChangedDataFillsTheStreamAndIndexBuffersOnce)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 2, 1};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh.NeedsUpload());
    mesh.CreateMesh();
    EXPECT_FALSE(mesh.NeedsUpload());
    const SharedMeshRenderingData& record = mesh.GetSharedMeshRenderingData();
    ASSERT_NE(nullptr, record.m_VertexStreams[0].buffer);
    EXPECT_EQ(nullptr, record.m_VertexStreams[1].buffer);
    EXPECT_EQ(12u, record.m_VertexStreams[0].stride);
    EXPECT_NE(nullptr, record.m_VertexFormat);
    const std::vector<uint8_t>& stream = m_Device.m_Contents[record.m_VertexStreams[0].buffer];
    ASSERT_EQ(sizeof(positions), stream.size());
    EXPECT_EQ(0, memcmp(positions, stream.data(), sizeof(positions)));
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1}), IndicesOf(record));
    EXPECT_EQ(2, m_Device.m_Uploads);

    mesh.CreateMesh();
    EXPECT_EQ(2, m_Device.m_Uploads) << "nothing changed";

    GfxBuffer* vertexBuffer = record.m_VertexStreams[0].buffer;
    const Vector3f moved[3] = {Vector3f(5, 0, 0), Vector3f(6, 0, 0), Vector3f(5, 1, 0)};
    mesh.SetVertices(moved, 3);
    mesh.CreateMesh();
    EXPECT_EQ(vertexBuffer, record.m_VertexStreams[0].buffer);
    EXPECT_EQ(0, memcmp(moved, m_Device.m_Contents[vertexBuffer].data(), sizeof(moved)));
}

// A quad sub-mesh uploads its indices followed by their triangle-list form; a mesh without indices
// has no index buffer.
TEST_F(MeshUploadTest, QuadsUploadTheirTrianglesAfterThemAndNoIndicesGiveNoIndexBuffer)
{
    Mesh& quads = NewMesh();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 0, 0)};
    quads.SetVertices(positions, 4);
    const uint16_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(quads.SetIndices(quad, 4, 0, kPrimitiveQuads));
    quads.CreateMesh();
    const std::vector<uint16_t> uploaded = IndicesOf(quads.GetSharedMeshRenderingData());
    ASSERT_EQ(10u, uploaded.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3}), std::vector<uint16_t>(uploaded.begin(), uploaded.begin() + 4));
    EXPECT_EQ(6u, quads.GetSubMesh(0).triangleListIndexCount);
    EXPECT_EQ(8u, quads.GetSubMesh(0).triangleListFirstByte);

    Mesh& points = NewMesh();
    points.SetVertices(positions, 4);
    points.CreateMesh();
    EXPECT_EQ(nullptr, points.GetSharedMeshRenderingData().m_IndexBuffer);
    EXPECT_NE(nullptr, points.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
}

// A render node's hold on the rendering record survives a re-upload and the unload: the mesh uploads
// into buffers of its own, and the held record's buffers are deleted, once each, with its last holder.
TEST_F(MeshUploadTest, AHeldRecordKeepsItsBuffersThroughAnUploadAndAnUnloadUntilItsLastRelease)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    mesh.CreateMesh();
    SharedMeshRenderingData* held = mesh.AcquireSharedMeshRenderingData();
    GfxBuffer* const heldVertices = held->m_VertexStreams[0].buffer;
    GfxBuffer* const heldIndices = held->m_IndexBuffer;
    mesh.SetVertices(positions, 3);
    mesh.CreateMesh();
    EXPECT_NE(held, &mesh.GetSharedMeshRenderingData());
    EXPECT_EQ(heldVertices, held->m_VertexStreams[0].buffer);
    EXPECT_EQ(heldIndices, held->m_IndexBuffer);
    EXPECT_NE(heldVertices, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
    EXPECT_NE(nullptr, mesh.GetSharedMeshRenderingData().m_IndexBuffer) << "everything uploaded anew";
    EXPECT_EQ(1u, held->GetRefCount());
    EXPECT_EQ(0, m_Device.m_Deleted);

    mesh.UnloadFromGfxDevice();
    EXPECT_EQ(2, m_Device.m_Deleted) << "the mesh's own vertex and index buffer";
    EXPECT_EQ(nullptr, mesh.GetSharedMeshRenderingData().m_VertexFormat);
    EXPECT_TRUE(mesh.NeedsUpload());
    held->Release();
    EXPECT_EQ(4, m_Device.m_Deleted) << "the held ones with their record";
}
} // namespace
