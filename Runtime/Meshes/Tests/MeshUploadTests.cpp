// A mesh's upload into device buffers, seen through a device that keeps what each buffer was given.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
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

    void ReleaseSharedMeshData(SharedMeshData* data) override
    {
        m_Released.push_back({data, data->GetRefCount()});
        NullGfxDevice::ReleaseSharedMeshData(data);
    }

    std::map<GfxBuffer*, std::vector<uint8_t>> m_Contents;
    int m_Uploads = 0;
    int m_Deleted = 0;
    // Each geometry record handed back after an upload, with its count at that moment.
    std::vector<std::pair<SharedMeshData*, uint32_t>> m_Released;
};

// Restores the capabilities a test changed.
class CapsScope
{
public:
    CapsScope() : m_Saved(GetGraphicsCaps()) {}
    ~CapsScope() { GetGraphicsCaps() = m_Saved; }
    GraphicsCaps& operator*() { return GetGraphicsCaps(); }
    GraphicsCaps* operator->() { return &GetGraphicsCaps(); }

private:
    GraphicsCaps m_Saved;
};

const Vector3f kTriangle[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
const uint16_t kTriangleIndices[3] = {0, 1, 2};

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

    Mesh& NewTriangle()
    {
        Mesh& mesh = NewMesh();
        mesh.SetVertices(kTriangle, 3);
        EXPECT_TRUE(mesh.SetIndices(kTriangleIndices, 3, 0, kPrimitiveTriangles));
        return mesh;
    }
    static void SkinOf(Mesh& mesh)
    {
        std::vector<BoneInfluence> skin(mesh.GetVertexCount());
        for (size_t v = 0; v < skin.size(); ++v)
        {
            skin[v].weight[0] = 0.75f;
            skin[v].weight[1] = 0.25f;
            skin[v].boneIndex[1] = int32_t(v);
        }
        ASSERT_TRUE(mesh.SetBoneWeights(skin.data(), uint32_t(skin.size())));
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

// Each upload hands the geometry record back to the device with the reference it took for the
// uploads that read it in place; afterwards only the mesh holds it.
TEST_F(MeshUploadTest, TheUploadLendsItsGeometryRecordToTheDevice)
{
    Mesh& mesh = NewTriangle();
    mesh.CreateMesh();
    ASSERT_EQ(1u, m_Device.m_Released.size());
    EXPECT_EQ(&mesh.GetSharedMeshData(), m_Device.m_Released[0].first);
    EXPECT_EQ(2u, m_Device.m_Released[0].second);
    EXPECT_EQ(1u, mesh.GetSharedMeshData().GetRefCount());
}

// What UploadMeshData leaves on the CPU: a non-readable mesh without skin frees its vertex block and
// indices unless told to keep them; a readable or skinned mesh keeps both. The device has them in
// every case, and a freed mesh is never uploaded again by a draw.
TEST_F(MeshUploadTest, UploadMeshDataFreesTheCpuCopyOnlyOfANonReadableUnskinnedMesh)
{
    struct Case
    {
        bool noLongerReadable, skinned, keepVertices, keepIndices;
        bool verticesKept, indicesKept;
    };
    const Case cases[] = {
        {true, false, false, false, false, false}, {true, false, true, false, true, false},
        {true, false, false, true, false, true},   {true, true, false, false, true, true},
        {false, false, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.noLongerReadable << c.skinned << c.keepVertices << c.keepIndices);
        Mesh& mesh = NewTriangle();
        if (c.skinned)
            SkinOf(mesh);
        mesh.SetKeepVertices(c.keepVertices);
        mesh.SetKeepIndices(c.keepIndices);
        mesh.UploadMeshData(c.noLongerReadable);
        EXPECT_FALSE(mesh.NeedsUpload());
        EXPECT_EQ(!c.noLongerReadable, mesh.CanAccessFromScript());
        EXPECT_EQ(c.verticesKept, mesh.GetVertexData().GetDataPtr() != nullptr);
        EXPECT_EQ(c.indicesKept, mesh.GetTotalIndexCount() == 3);
        EXPECT_EQ(3u, mesh.GetVertexCount());
        const SharedMeshRenderingData& record = mesh.GetSharedMeshRenderingData();
        ASSERT_NE(nullptr, record.m_VertexStreams[0].buffer);
        EXPECT_EQ(0,
                  memcmp(kTriangle, m_Device.m_Contents[record.m_VertexStreams[0].buffer].data(), sizeof(kTriangle)));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), IndicesOf(record));

        // A change after the upload: the readable mesh sends it with its next draw buffers, the
        // freed one keeps drawing what it has.
        const int uploads = m_Device.m_Uploads;
        mesh.SetChannelsDirty(mesh.GetAvailableChannels(), false);
        MeshBuffers buffers;
        EXPECT_TRUE(mesh.GetMeshBuffers(buffers, 1u << kShaderChannelVertex));
        EXPECT_EQ(record.m_VertexStreams[0].buffer, buffers.vertexStreams[0].buffer);
        const bool uploadsAgain = !c.noLongerReadable || c.keepVertices;
        EXPECT_EQ(uploadsAgain ? uploads + 1 : uploads, m_Device.m_Uploads);
    }
}

// A loaded mesh that is not readable goes to the device when it wakes and keeps no CPU copy; a
// readable one keeps it.
TEST_F(MeshUploadTest, ALoadedNonReadableMeshLosesItsCpuCopyWhenItWakes)
{
    for (bool readable : {false, true})
    {
        Mesh& mesh = NewTriangle();
        mesh.SetIsReadable(readable);
        mesh.AwakeFromLoad(3);
        EXPECT_FALSE(mesh.NeedsUpload());
        ASSERT_NE(nullptr, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
        EXPECT_EQ(readable, mesh.GetVertexData().GetDataPtr() != nullptr) << readable;
        EXPECT_EQ(readable ? 3u : 0u, mesh.GetTotalIndexCount()) << readable;
    }
}

// Draw buffers: the mesh's streams, then an additional mesh's, then default streams for wanted
// channels nothing supplies; a mesh without indices still draws, an empty one clears the record.
// Never more than four streams: what would go past the fourth is left out, logged once.
TEST_F(MeshUploadTest, DrawBuffersAppendTheAdditionalStreamsThenDefaultsAndNeverAFifth)
{
    CapsScope caps;
    caps->requiredShaderChannels = (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    Mesh& mesh = NewMesh();
    mesh.SetVertices(kTriangle, 3);
    Mesh& colours = NewMesh();
    colours.SetVertices(kTriangle, 3);
    const ColorRGBA32 red[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255)};
    colours.SetColors(red, 3);
    colours.ResizeVertices(3, 1u << kShaderChannelColor);
    colours.CreateMesh();
    ASSERT_EQ(1u << kShaderChannelColor, colours.GetAvailableChannels());

    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, wanted, &colours));
    EXPECT_EQ(nullptr, buffers.indexBuffer);
    ASSERT_EQ(3u, buffers.vertexStreamCount) << "no default colour stream";
    EXPECT_EQ(mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer, buffers.vertexStreams[0].buffer);
    EXPECT_EQ(colours.GetSharedMeshRenderingData().m_VertexStreams[0].buffer, buffers.vertexStreams[1].buffer);
    EXPECT_EQ(4u, buffers.vertexStreams[1].stride);
    EXPECT_EQ(m_Device.GetDefaultVertexBuffer(GfxDefaultVertexBufferType(1), 3).buffer,
              buffers.vertexStreams[2].buffer);
    EXPECT_EQ(36u, mesh.GetSharedMeshRenderingData().GetRuntimeMemorySize());

    Mesh& empty = NewMesh();
    EXPECT_FALSE(empty.GetMeshBuffers(buffers, wanted));
    EXPECT_EQ(0u, buffers.vertexStreamCount);
    EXPECT_EQ(nullptr, buffers.vertexStreams[0].buffer);
    EXPECT_EQ(nullptr, buffers.vertexDecl);

    // The caller's three streams, the mesh's one, and the additional one that has no slot.
    for (int round = 0; round < 2; ++round)
    {
        MeshBuffers full;
        full.vertexStreamCount = 3;
        ASSERT_TRUE(mesh.GetMeshBuffers(full, wanted, &colours, true));
        EXPECT_EQ(4u, full.vertexStreamCount);
        EXPECT_EQ(mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer, full.vertexStreams[3].buffer);
    }
    ASSERT_EQ(1u, m_Log.Count()) << m_Log.Text();
    EXPECT_NE(std::string::npos, MessageOf(0).find("more than 4 vertex streams")) << MessageOf(0);
    // Default streams past the fourth are left out too (logged once a run).
    MeshBuffers defaults;
    defaults.vertexStreamCount = 3;
    AddDefaultStreamsToMeshBuffers(m_Device, defaults, 3, wanted, 1u << kShaderChannelVertex);
    EXPECT_EQ(4u, defaults.vertexStreamCount);
    EXPECT_EQ(m_Device.GetDefaultVertexBuffer(GfxDefaultVertexBufferType(1), 3).buffer,
              defaults.vertexStreams[3].buffer);
}

// Formats the device cannot read become floats (float normals with three components) and the data
// survives the conversion; formats it reads stay. The colour order bit follows the capability, the
// bytes staying as stored.
TEST_F(MeshUploadTest, FormatFallbackAndColourOrderFollowTheCapabilities)
{
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0.5f, 0, -1), Vector3f(0, 1, 0)};
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    struct Case
    {
        bool halves, bytes;
        uint8_t normalFormat, normalDimension, uvFormat;
    };
    const Case cases[] = {
        {false, true, kChannelFormatFloat, 3, kChannelFormatByte},
        {true, false, kChannelFormatFloat16, 4, kChannelFormatFloat},
        {true, true, kChannelFormatFloat16, 4, kChannelFormatByte},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "halves " << c.halves << " bytes " << c.bytes);
        Mesh& mesh = NewMesh();
        mesh.SetVertices(kTriangle, 3);
        mesh.SetNormals(normals, 3);
        mesh.SetUv(0, uvs, 3);
        VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
        layout.channels[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
        layout.channels[kShaderChannelTexCoord0] = {kChannelFormatByte, 2};
        const uint32_t reformat = (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        mesh.ResizeVertices(3, mesh.GetAvailableChannels(), reformat, layout);
        ASSERT_EQ(kChannelFormatFloat16, mesh.GetVertexData().GetChannel(kShaderChannelNormal).format);

        CapsScope caps;
        caps->hasHalfFloatVertexData = c.halves;
        caps->hasByteVertexData = c.bytes;
        mesh.UpdateVertexFormat();
        const ChannelInfo& normal = mesh.GetVertexData().GetChannel(kShaderChannelNormal);
        EXPECT_EQ(c.normalFormat, normal.format);
        EXPECT_EQ(c.normalDimension, normal.dimension);
        EXPECT_EQ(c.uvFormat, mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).format);
        Vector3f back[3];
        mesh.ExtractNormalArray(back);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(normals[v], back[v]) << v;
        float backUv[6];
        mesh.ExtractUvArray(0, backUv, 2);
        EXPECT_EQ(0.0f, backUv[0]);
        EXPECT_EQ(1.0f, backUv[5]);
    }

    CapsScope caps;
    caps->needsToSwizzleVertexColors = true;
    Mesh& mesh = NewMesh();
    mesh.SetVertices(kTriangle, 3);
    const ColorRGBA32 colours[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    mesh.SetColors(colours, 3);
    EXPECT_NE(0, mesh.GetStateBits() & Mesh::kColorsInDeviceOrder);
    mesh.UnswizzleVertexColors(true);
    EXPECT_EQ(0, mesh.GetStateBits() & Mesh::kColorsInDeviceOrder);
    mesh.UpdateVertexFormat();
    EXPECT_NE(0, mesh.GetStateBits() & Mesh::kColorsInDeviceOrder);
    ColorRGBA32 back[3];
    mesh.ExtractColorArray(back);
    EXPECT_EQ(0, memcmp(colours, back, sizeof(back)));
    caps->needsToSwizzleVertexColors = false;
    mesh.SwizzleVertexColorsIfNeeded(true);
    EXPECT_EQ(0, mesh.GetStateBits() & Mesh::kColorsInDeviceOrder);
}

// The bone influences go to the device once per vertex upload in each density; a mesh without skin
// has none.
TEST_F(MeshUploadTest, SkinSourceBuffersAreMadeOnceAfterEachVertexUpload)
{
    Mesh& plain = NewTriangle();
    EXPECT_EQ(nullptr, plain.QueryGpuSkinSourceBuffer(4));

    Mesh& mesh = NewTriangle();
    SkinOf(mesh);
    GfxBuffer* two = mesh.QueryGpuSkinSourceBuffer(2);
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(two, mesh.QueryGpuSkinSourceBuffer(2));
    const std::vector<uint8_t>& bytes = m_Device.m_Contents[two];
    ASSERT_EQ(16u * 3, bytes.size());
    BoneInfluence2 last;
    memcpy(&last, bytes.data() + 32, sizeof(last));
    EXPECT_EQ(0.75f, last.weight[0]);
    EXPECT_EQ(2, last.boneIndex[1]);
    GfxBuffer* four = mesh.QueryGpuSkinSourceBuffer(4);
    GfxBuffer* one = mesh.QueryGpuSkinSourceBuffer(1);
    EXPECT_EQ(32u * 3, m_Device.m_Contents[four].size());
    EXPECT_EQ(4u * 3, m_Device.m_Contents[one].size());

    const int deleted = m_Device.m_Deleted;
    mesh.SetVertices(kTriangle, 3);
    GfxBuffer* again = mesh.QueryGpuSkinSourceBuffer(2);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0u, m_Device.m_Contents.count(two)) << "the old buffer was deleted";
    EXPECT_GE(m_Device.m_Deleted, deleted + 3);
    mesh.InvalidateGpuSkinSourceBuffers();
    EXPECT_EQ(0u, m_Device.m_Contents.count(again));
}

// After the device lost its buffers the mesh uploads again from its CPU copy.
TEST_F(MeshUploadTest, ReloadUploadsAgainFromTheCpuCopy)
{
    Mesh& mesh = NewTriangle();
    mesh.CreateMesh();
    mesh.UnloadFromGfxDevice();
    EXPECT_EQ(nullptr, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
    mesh.ReloadToGfxDevice();
    EXPECT_FALSE(mesh.NeedsUpload());
    const SharedMeshRenderingData& record = mesh.GetSharedMeshRenderingData();
    ASSERT_NE(nullptr, record.m_VertexStreams[0].buffer);
    EXPECT_EQ(0, memcmp(kTriangle, m_Device.m_Contents[record.m_VertexStreams[0].buffer].data(), sizeof(kTriangle)));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), IndicesOf(record));
}
} // namespace
