// The canvas geometry writes: vertices into canvas space with their tint and colour space, indices
// rebased onto their draw, and sub-meshes outside their mesh data written as nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/UI/UIGeometry.h"

namespace
{
// Four vertices (position, normal, colour, uv0) of one quad at x = 0..3, colour (188, 188, 188, 128).
void FillQuad(SharedMeshData& mesh)
{
    mesh.m_VertexData.Resize(4, 0x0F, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    for (uint32_t v = 0; v < 4; ++v)
    {
        const float position[3] = {float(v), 10.0F, 0.0F};
        const float normal[3] = {0.0F, 0.0F, -1.0F};
        const uint8_t color[4] = {188, 188, 188, 128};
        const float uv[2] = {0.25F * float(v), 0.5F};
        const uint32_t stride = mesh.m_VertexData.GetChannelStride(kShaderChannelVertex);
        memcpy(mesh.m_VertexData.GetChannelDataPtr(kShaderChannelVertex) + v * stride, position, 12);
        memcpy(mesh.m_VertexData.GetChannelDataPtr(kShaderChannelNormal) + v * stride, normal, 12);
        memcpy(mesh.m_VertexData.GetChannelDataPtr(kShaderChannelColor) + v * stride, color, 4);
        memcpy(mesh.m_VertexData.GetChannelDataPtr(kShaderChannelTexCoord0) + v * stride, uv, 8);
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh.m_IndexBuffer.resize_initialized(sizeof(indices), 0);
    memcpy(mesh.m_IndexBuffer.data(), indices, sizeof(indices));
}

UI::TransformGeometryInstruction Draw(const SharedMeshData& mesh, int baseVertex, float x)
{
    UI::TransformGeometryInstruction g;
    g.meshData = &mesh;
    g.vertexCount = 4;
    g.indexCount = 6;
    g.transform.SetIdentity();
    g.transform.Get(0, 3) = x;
    // Scaled by 2: normals are brought back to unit length.
    g.transform.Get(0, 0) = g.transform.Get(1, 1) = g.transform.Get(2, 2) = 2.0F;
    g.color = ColorRGBAf(1, 1, 1, 1);
    g.baseVertex = baseVertex;
    g.render = true;
    return g;
}

TEST(UIGeometryTest, DrawnElementsAreWrittenInOrderWithIndicesRelativeToTheirDraw)
{
    SharedMeshData mesh(kMemTempAlloc);
    FillQuad(mesh);
    std::vector<UI::TransformGeometryInstruction> draws = {Draw(mesh, 0, 100.0F), Draw(mesh, 0, 0.0F),
                                                           Draw(mesh, 4, 50.0F)};
    draws[1].render = false; // written as nothing, taking no space
    draws.push_back(draws[2]);
    draws[2].color = ColorRGBAf(0.5F, 1.0F, 1.0F, 1.0F);
    std::vector<UI::UIVertex> vertices(12);
    std::vector<uint16_t> indices(18, 0xFFFF);
    ASSERT_TRUE(UI::WriteUIGeometry(draws.data(), draws.size(), vertices.data(), vertices.size(), indices.data(),
                                    indices.size(), false));
    EXPECT_EQ(106.0F, vertices[3].position.x);
    EXPECT_EQ(50.0F, vertices[4].position.x);
    EXPECT_EQ(-1.0F, vertices[1].normal.z);
    EXPECT_EQ(0.5F, vertices[2].uv0.x);
    EXPECT_EQ(-1.0F, vertices[0].tangent.w); // no tangent channel: the default
    EXPECT_EQ(188, vertices[0].color.r);
    EXPECT_EQ(128, vertices[0].color.a);
    EXPECT_EQ(94, vertices[4].color.r); // 188 / 255 times 0.5
    // The first quad opens the first draw; the next two share a draw that begins at vertex 4.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), indices);

    // In the linear space (188, 188, 188) becomes 128 and alpha stays.
    ASSERT_TRUE(UI::WriteUIGeometry(draws.data(), 1, vertices.data(), 4, indices.data(), 6, true));
    EXPECT_EQ(128, vertices[0].color.r);
    EXPECT_EQ(128, vertices[0].color.a);

    // A sub-mesh past its mesh's vertices, or buffers too small, are not read or written past.
    std::vector<UI::TransformGeometryInstruction> bad = {Draw(mesh, 0, 0.0F)};
    bad[0].firstVertex = 2;
    vertices.assign(12, UI::DefaultUIVertex());
    vertices[0].position.x = 7.0F;
    EXPECT_FALSE(UI::WriteUIGeometry(bad.data(), 1, vertices.data(), 12, indices.data(), 18, false));
    EXPECT_EQ(0.0F, vertices[0].position.x);
    EXPECT_EQ(0, indices[0]);
    EXPECT_FALSE(UI::WriteUIGeometry(draws.data(), 1, vertices.data(), 3, indices.data(), 18, false));
}
} // namespace
