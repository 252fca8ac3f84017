/*
 * Runs the device's immediate-mode calls and inspects the vertex chunks that come out of them.
 * ImmediateDevice sends the calls to the GfxDevice base and hands it a RecordingDynamicVBO, which
 * keeps chunks in plain memory and copies the vertices at each draw. A test opens a primitive with
 * ImmediateBegin, gives attributes and then vertices, closes it with ImmediateEnd, and only then
 * reads the recorded draws, release counts and requested layouts. A primitive longer than one
 * chunk of 768 vertices shows up as several draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/VertexData.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using RecordedVertex = DrawImmediate::ImmediateVertex;

// A dynamic buffer on CPU memory that keeps a copy of every chunk it is asked to draw.
class RecordingDynamicVBO : public DynamicVBO
{
public:
    struct Draw
    {
        int topology;
        uint32_t sourceMap;
        std::vector<RecordedVertex> vertices;
        VertexDeclaration* declaration;
    };

    // Quads reach the recording as quads, as on a device that draws them itself.
    RecordingDynamicVBO() { SetHasNativeQuads(true); }

    // An unknown id gives null unless create is set. Growing m_Chunks can move its elements, so a
    // returned pointer holds only until a higher id is created.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        if (handle.chunkId >= m_Chunks.size())
        {
            if (!create)
                return nullptr;
            m_Chunks.resize(handle.chunkId + 1);
            m_Memory.resize(handle.chunkId + 1);
        }
        return &m_Chunks[handle.chunkId];
    }

    std::vector<Draw> draws;
    std::vector<uint32_t> releasedCounts;
    bool refuse = false;

protected:
    // The handle's slot must already exist through HandleToChunk with create set, because the id
    // indexes m_Memory unchecked. Returning null plays a device that is out of buffer space.
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) override
    {
        if (refuse)
            return nullptr;
        // Zero-filling on each allocation keeps vertices of an earlier use of the same chunk from
        // passing as new ones.
        m_Memory[handle.chunkId].assign(bytes, 0);
        return m_Memory[handle.chunkId].data();
    }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t,
                           VertexDeclaration* declaration, const DrawBuffersRange* ranges, uint32_t rangeCount,
                           uint32_t stride) override
    {
        // The copy below reads from the start of the chunk and looks at the first range alone, so
        // a second range would go unrecorded.
        ASSERT_EQ(1u, rangeCount);
        // The bytes are copied straight into RecordedVertex objects, which is only right if the
        // chunk was laid out with that vertex's size.
        ASSERT_EQ(DrawImmediate::kVertexSize, stride);
        Draw draw{ranges[0].topology, channels.GetSourceMap(), std::vector<RecordedVertex>(ranges[0].vertexCount),
                  declaration};
        // A copy is needed because the chunk's memory is overwritten when it is allocated again.
        memcpy(draw.vertices.data(), m_Memory[handle.chunkId].data(), sizeof(RecordedVertex) * ranges[0].vertexCount);
        draws.push_back(draw);
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t) override
    {
        // Recorded apart from the draws, since a chunk can be released without having drawn
        // anything.
        releasedCounts.push_back(vertexCount);
    }

private:
    std::vector<DynamicVBOChunk> m_Chunks;
    // Runs parallel to m_Chunks, indexed by chunk id. When the outer vector grows, the inner ones
    // are moved and keep their storage, so a pointer from AllocateVB stays valid.
    std::vector<std::vector<uint8_t>> m_Memory;
};

// The null device with the base's immediate mode on the recording buffer.
class ImmediateDevice : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(RecordingDynamicVBO, kMemGfxDevice)(); }
    // The cast relies on CreateDynamicVBO above being the source of the device's dynamic buffer.
    RecordingDynamicVBO& VBO() { return static_cast<RecordingDynamicVBO&>(GetDynamicVBO()); }

    // Naming GfxDevice in these forwarders bypasses whatever NullGfxDevice does for the same call.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        GfxDevice::ImmediateBegin(type, channels);
    }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
    // The layouts asked for, each answered with a declaration of its own number.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        layouts.push_back(channels);
        // The count is taken after the push, so the first layout gets 1 and no declaration is
        // null. The pointer is just a number and must not be dereferenced.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(layouts.size()));
    }
    std::vector<VertexChannelsInfo> layouts;
};

// Vertex 768 needs 766 and 767 before it to form a triangle, so the second chunk repeats them: 766
// triangles plus 1 make the 767 that a strip of 769 vertices has. Restarting at an even vertex
// also keeps the winding.
TEST(DrawImmediate, StripsContinueAcrossChunksWithTheirLastTwoVertices)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    for (int i = 0; i < 769; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
    device.ImmediateEnd();
    const auto& draws = device.VBO().draws;
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(768u, draws[0].vertices.size()); // 766 triangles
    ASSERT_EQ(3u, draws[1].vertices.size());
    EXPECT_EQ(766.0f, draws[1].vertices[0].vertex.x);
    EXPECT_EQ(767.0f, draws[1].vertices[1].vertex.x);
    EXPECT_EQ(768.0f, draws[1].vertices[2].vertex.x);
    EXPECT_EQ(uint32_t(DrawImmediate::kDefaultChannelMask), draws[0].sourceMap);
}

// Separate triangles need no repeated vertices: 768 divides by 3, so the second chunk starts
// cleanly at vertex 768 and takes the remaining 32.
TEST(DrawImmediate, FullChunksAndIncompletePrimitives)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 800; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
    device.ImmediateEnd();
    auto& vbo = device.VBO();
    ASSERT_EQ(2u, vbo.draws.size());
    EXPECT_EQ(768u, vbo.draws[0].vertices.size()); // 256 triangles
    EXPECT_EQ(32u, vbo.draws[1].vertices.size());  // 10 triangles and two spare vertices
    EXPECT_EQ(768.0f, vbo.draws[1].vertices[0].vertex.x);

    // Two triangle vertices draw nothing but the chunk is still released.
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(2u, vbo.draws.size());
    // One entry per chunk, with the spare vertices counted; the last 2 come from the primitive
    // that drew nothing.
    EXPECT_EQ((std::vector<uint32_t>{768, 32, 2}), vbo.releasedCounts);

    // A refused chunk drops the primitive's vertices until the next Begin.
    vbo.refuse = true;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    vbo.refuse = false;
    device.ImmediateVertex(0, 0, 0); // outside any primitive
    device.ImmediateEnd();
    EXPECT_EQ(2u, vbo.draws.size());
}

TEST(DrawImmediate, AttributesBelongToTheVerticesGivenAfterThem)
{
    ImmediateDevice device;
    ChannelAssigns channels;
    channels.Bind(0, 0);
    channels.Bind(2, 1);
    // The second Begin must change neither topology nor channels, which the checks for points and
    // for this source map confirm.
    device.ImmediateBegin(kPrimitivePoints, &channels);
    device.ImmediateBegin(kPrimitiveLines, nullptr); // ignored while open
    device.ImmediateColor(0.5f, 0.25f, 1.0f, 0.0f);
    device.ImmediateTexCoordAll(1, 2, 3);
    // Has to follow ImmediateTexCoordAll, which sets all four units and would overwrite it. Unit 2
    // ends as (7, 8, 9) while unit 3 keeps (1, 2, 3), untouched by the calls for units 4 and -1.
    device.ImmediateTexCoord(2, 7, 8, 9);
    device.ImmediateTexCoord(4, 5, 5, 5);  // no such unit
    device.ImmediateTexCoord(-1, 5, 5, 5); // nor this
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateVertex(1, 1, 1);
    // The vertex already given keeps its attributes; the next one gets white and zero texture
    // coordinates. Both still land in one draw.
    device.InvalidateState(); // the primitive stays open with fresh attributes
    device.ImmediateVertex(2, 2, 2);
    device.ImmediateEnd();
    const auto& draws = device.VBO().draws;
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(kPrimitivePoints, draws[0].topology);
    EXPECT_EQ(channels.GetSourceMap(), draws[0].sourceMap);
    ASSERT_EQ(2u, draws[0].vertices.size());
    const RecordedVertex& first = draws[0].vertices[0];
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f), first.color);
    EXPECT_EQ(Vector3f(0, 1, 0), first.normal);
    EXPECT_EQ(Vector3f(1, 2, 3), first.texCoords[0]);
    EXPECT_EQ(Vector3f(7, 8, 9), first.texCoords[2]);
    EXPECT_EQ(Vector3f(1, 2, 3), first.texCoords[3]);
    const RecordedVertex& second = draws[0].vertices[1];
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), second.color);
    EXPECT_EQ(Vector3f(0, 0, 0), second.texCoords[0]);
    EXPECT_EQ(Vector3f(2, 2, 2), second.vertex);
}

TEST(DrawImmediate, ShapesAreACubeOfQuadsAndADodecahedronOfTriangles)
{
    ImmediateDevice device;
    device.ImmediateShape(1, 2, 3, 0.5f, GfxDevice::kShapeCube);
    // Refers to the vector itself, so it stays valid when the second shape adds a draw.
    const auto& draws = device.VBO().draws;
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(kPrimitiveQuads, draws[0].topology);
    ASSERT_EQ(24u, draws[0].vertices.size());
    for (const RecordedVertex& v : draws[0].vertices)
    {
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.vertex.x - 1));
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.vertex.y - 2));
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.vertex.z - 3));
    }
    // Each face's four corners share one coordinate at the face's side.
    for (int f = 0; f < 6; ++f)
    {
        const RecordedVertex* q = &draws[0].vertices[4 * f];
        const bool sharedX =
            q[0].vertex.x == q[1].vertex.x && q[0].vertex.x == q[2].vertex.x && q[0].vertex.x == q[3].vertex.x;
        const bool sharedY =
            q[0].vertex.y == q[1].vertex.y && q[0].vertex.y == q[2].vertex.y && q[0].vertex.y == q[3].vertex.y;
        const bool sharedZ =
            q[0].vertex.z == q[1].vertex.z && q[0].vertex.z == q[2].vertex.z && q[0].vertex.z == q[3].vertex.z;
        // Exactly one shared coordinate means a flat face across an axis; two would mean the four
        // corners had collapsed onto a line.
        EXPECT_EQ(1, int(sharedX) + int(sharedY) + int(sharedZ)) << f;
    }

    device.ImmediateShape(0, 0, 0, 2.0f, GfxDevice::kShapeDodecahedron);
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(kPrimitiveTriangles, draws[1].topology);
    // 12 pentagons of 3 triangles each make 36 triangles, or 108 vertices.
    ASSERT_EQ(108u, draws[1].vertices.size());
    std::vector<Vector3f> distinct;
    for (const RecordedVertex& v : draws[1].vertices)
    {
        // All corners lie on one sphere whose radius grows with the size: about 2.517 for size 2.
        EXPECT_NEAR(2.0f * 1.258408f, Magnitude(v.vertex), 0.01f);
        bool known = false;
        for (const Vector3f& d : distinct)
            known = known || d == v.vertex;
        if (!known)
            distinct.push_back(v.vertex);
    }
    // Neighbouring faces must give equal positions for a corner they share, or more than the
    // solid's 20 corners would be counted.
    EXPECT_EQ(20u, distinct.size());

    LogCapture log;
    // An unknown shape is logged and draws nothing, so the count stays at 2.
    device.ImmediateShape(0, 0, 0, 1, GfxDevice::ImmediateShapeType(2));
    EXPECT_NE(std::string::npos, log.Text().find("Unknown ImmediateShape"));
    EXPECT_EQ(2u, draws.size());
}
// Chunks were drawn without a declaration, which a device that binds attributes from one (the
// OpenGL device) refuses: every immediate quad a script drew was dropped there.
TEST(DrawImmediate, ChunksDrawWithTheDeclarationOfTheImmediateVertex)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.VBO().draws.size());
    // Three vertices in one primitive ask for a single layout, so the draw must carry declaration
    // number 1.
    ASSERT_EQ(1u, device.layouts.size());
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(uintptr_t(1)), device.VBO().draws[0].declaration);
    const ChannelInfo* c = device.layouts[0].channels;
    const struct
    {
        // Offsets add up from tightly packed floats: position and normal take 12 bytes each, so
        // colour starts at 24; its 16 bytes put the first texture coordinate at 40, and the rest
        // follow 12 apart. Dimension 0 marks the tangent as absent.
        int channel, offset, dimension;
    } expected[] = {{kShaderChannelVertex, 0, 3},     {kShaderChannelNormal, 12, 3},
                    {kShaderChannelColor, 24, 4},     {kShaderChannelTexCoord0, 40, 3},
                    {kShaderChannelTexCoord1, 52, 3}, {kShaderChannelTexCoord2, 64, 3},
                    {kShaderChannelTexCoord3, 76, 3}, {kShaderChannelTangent, 0, 0}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(e.offset, int(c[e.channel].offset)) << e.channel;
        EXPECT_EQ(e.dimension, int(c[e.channel].dimension)) << e.channel;
        EXPECT_EQ(0, int(c[e.channel].stream)) << e.channel;
        EXPECT_EQ(int(kChannelFormatFloat), int(c[e.channel].format)) << e.channel;
    }
}
} // namespace
