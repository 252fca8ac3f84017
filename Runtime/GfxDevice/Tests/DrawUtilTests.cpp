#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Records what reaches the device: clears, immediate vertices, procedural draws.
class RecordingDevice : public NullGfxDevice
{
public:
    void Clear(uint32_t flags, const float color[4], float, uint32_t) override
    {
        calls.push_back("clear " + std::to_string(flags) + " " + std::to_string(color[0]));
    }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    void SetWireframe(bool wire) override { m_Wire = wire; }
    bool GetWireframe() const override { return m_Wire; }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override
    {
        calls.push_back("begin " + std::to_string(type) + (channels != nullptr ? " channels" : "") +
                        (m_Wire ? " wire" : ""));
    }
    void ImmediateColor(float r, float, float, float) override { calls.push_back("color " + std::to_string(r)); }
    void ImmediateTexCoordAll(float u, float v, float) override { m_U = u, m_V = v; }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back({x, y, z, m_U, m_V}); }
    void ImmediateEnd() override { calls.push_back("end"); }
    void DrawNullGeometry(GfxPrimitiveType type, int count, int instances) override
    {
        calls.push_back("null " + std::to_string(type) + " " + std::to_string(count) + " " + std::to_string(instances));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID buffer, uint32_t) override
    {
        calls.push_back("indirect " + std::to_string(buffer));
    }

    struct Vertex
    {
        float x, y, z, u, v;
    };
    std::vector<std::string> calls;
    std::vector<Vertex> vertices;

private:
    RectInt m_Viewport;
    bool m_Wire = true;
    float m_U = 0, m_V = 0;
};

ChannelAssigns s_PassChannels;
int s_AppliedPass = -1;

struct DrawUtilTest : testing::Test
{
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_SavedCaps.hasInstancing = GetGraphicsCaps().hasInstancing;
        m_SavedCaps.hasComputeShaders = GetGraphicsCaps().hasComputeShaders;
        m_SavedCaps.hasNonFullscreenClear = GetGraphicsCaps().hasNonFullscreenClear;
        m_SavedCaps.clearByDrawingQuad = GetGraphicsCaps().clearByDrawingQuad;
        ScreenClearShaderHooks hooks;
        hooks.passCount = [] { return 8; };
        hooks.applyPass = [](int pass, ShaderPassContext&) -> const ChannelAssigns*
        {
            s_AppliedPass = pass;
            return &s_PassChannels;
        };
        SetScreenClearShaderHooks(hooks);
        // The back buffer is the active target: 64 x 32.
        m_Device.SetBackBufferSize(64, 32, 4, 4, 0, 1);
    }
    void TearDown() override
    {
        SetScreenClearShaderHooks(ScreenClearShaderHooks());
        GetGraphicsCaps().hasInstancing = m_SavedCaps.hasInstancing;
        GetGraphicsCaps().hasComputeShaders = m_SavedCaps.hasComputeShaders;
        GetGraphicsCaps().hasNonFullscreenClear = m_SavedCaps.hasNonFullscreenClear;
        GetGraphicsCaps().clearByDrawingQuad = m_SavedCaps.clearByDrawingQuad;
        SetGfxDevice(nullptr);
    }
    RecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(DrawUtilTest, ProceduralDrawsNeedInstancingOnlyForSeveralInstances)
{
    LogCapture log;
    GetGraphicsCaps().hasInstancing = false;
    GetGraphicsCaps().hasComputeShaders = true;
    m_Device.BeginFrameStats();
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 1);
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 3);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    GetGraphicsCaps().hasInstancing = true;
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 3);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 0, 0);
    DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, 5, 0);
    EXPECT_EQ((std::vector<std::string>{"null 0 6 1", "null 0 6 3", "indirect 5"}), m_Device.calls);
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[0].text.find("Can't do instanced Graphics.DrawProcedural\n"));
    EXPECT_EQ(0u, lines[1].text.find("Can't do indirect Graphics.DrawProcedural\n"));
    EXPECT_EQ(0u, lines[2].text.find("Graphics.DrawProcedural with invalid buffer\n"));
    const GfxDeviceStats::DrawStats& stats = m_Device.GetFrameStats().GetDrawStats();
    EXPECT_EQ(3, stats.batches);
    EXPECT_EQ(6 + 18 + 1, stats.vertices);
}

TEST_F(DrawUtilTest, ClearsByQuadWhereTheDeviceCannotClearAPartOfTheTarget)
{
    ShaderPassContext context;
    GetGraphicsCaps().hasNonFullscreenClear = false;
    GetGraphicsCaps().clearByDrawingQuad = false;
    m_Device.SetViewport(RectInt(0, 0, 64, 32));
    GraphicsHelper::Clear(3, ColorRGBAf(0.5f, 0, 0, 1), 1.0f, 0, context);
    ASSERT_EQ(1u, m_Device.calls.size());
    EXPECT_EQ("clear 3 0.500000", m_Device.calls[0]);

    m_Device.calls.clear();
    m_Device.SetViewport(RectInt(0, 0, 32, 32));
    GraphicsHelper::Clear(13, ColorRGBAf(0.25f, 0, 0, 1), 1.0f, 0, context);
    EXPECT_EQ(5, s_AppliedPass); // 13 & 7
    EXPECT_EQ((std::vector<std::string>{"begin 2 channels", "color 0.250000", "end"}), m_Device.calls);
    ASSERT_EQ(4u, m_Device.vertices.size());
    EXPECT_EQ(-100.0f, m_Device.vertices[2].z);
    EXPECT_EQ(1.0f, m_Device.vertices[2].x);
    EXPECT_TRUE(m_Device.GetWireframe()); // turned off for the quad, then back on

    // A device that may clear parts clears a part itself; the driver workaround draws every clear.
    m_Device.calls.clear();
    GetGraphicsCaps().hasNonFullscreenClear = true;
    GraphicsHelper::Clear(1, ColorRGBAf(), 1.0f, 0, context);
    EXPECT_EQ("clear 1 0.000000", m_Device.calls.at(0));
    GetGraphicsCaps().clearByDrawingQuad = true;
    m_Device.calls.clear();
    GraphicsHelper::Clear(1, ColorRGBAf(), 1.0f, 0, context);
    EXPECT_EQ("begin 2 channels", m_Device.calls.at(0));

    // Without a clear shader of 8 passes a clear by quad draws nothing.
    ScreenClearShaderHooks hooks;
    hooks.passCount = [] { return 7; };
    hooks.applyPass = [](int, ShaderPassContext&) -> const ChannelAssigns* { return nullptr; };
    SetScreenClearShaderHooks(hooks);
    m_Device.calls.clear();
    GraphicsHelper::Clear(1, ColorRGBAf(), 1.0f, 0, context);
    EXPECT_TRUE(m_Device.calls.empty());
}

TEST_F(DrawUtilTest, QuadsCarryTheRectangleAndRenderTargetsTakeTheSurfacesActions)
{
    GraphicsHelper::DrawQuad(m_Device, nullptr, true, RectT<float>(0.25f, 0.5f, 0.5f, 0.25f));
    ASSERT_EQ(4u, m_Device.vertices.size());
    EXPECT_EQ(0.75f, m_Device.vertices[0].v); // flipped: the top is y + h
    EXPECT_EQ(0.5f, m_Device.vertices[1].v);
    EXPECT_EQ(0.75f, m_Device.vertices[2].u);
    EXPECT_EQ(0.1f, m_Device.vertices[3].z);

    RenderSurfaceBase color, depth;
    color.loadAction = 2;
    color.storeAction = 1;
    depth.loadAction = 1;
    RenderSurfaceHandle colors[1] = {RenderSurfaceHandle(&color)};
    GraphicsHelper::SetRenderTargets(m_Device, 1, colors, RenderSurfaceHandle(&depth), 1, 3, 0, 0);
    EXPECT_EQ(&color, m_Device.GetActiveRenderColorSurface(0).object);
    EXPECT_EQ(&depth, m_Device.GetActiveRenderDepthSurface().object);
    EXPECT_EQ(3, m_Device.GetActiveCubeFace());
    EXPECT_EQ(1, m_Device.GetActiveMipLevel());
    EXPECT_EQ(0, color.loadAction + color.storeAction + depth.loadAction);
}
// Records the mesh draws that reach the device with the world matrix each is drawn at.
class MeshDrawDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    bool IsShaderActive(int stage) const override { return stage == activeStage; }
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        std::string text = "draw " + std::to_string(ranges[0].topology) + " " + std::to_string(ranges[0].vertexCount) +
                           " at " + std::to_string(int(m_World.Get(0, 3)));
        if (indices == nullptr || streamCount < 1 || streams[0].buffer == nullptr || rangeCount != 1)
            text += " without buffers";
        draws.push_back(text);
    }

    int activeStage = -1;
    std::vector<std::string> draws;

private:
    Matrix4x4f m_World = Matrix4x4f::identity;
};

uint8_t s_FakeMeshBuffers[2];
DefaultMeshVertexFormat s_TextMeshTestFormat(0x0D);

struct MeshDrawTest : RuntimeStartupTest
{
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        if (TypeOf<Mesh>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
        {
            // The stand-in buffers are not the device's to delete.
            SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
            rendering.m_IndexBuffer = nullptr;
            rendering.m_VertexStreams[0] = VertexStreamSource();
            DestroySingleObject(mesh);
        }
        SetGfxDevice(nullptr);
        RuntimeStartupTest::TearDown();
    }
    // Sub-meshes of triangles, quads and a strip, with stand-in device buffers.
    Mesh& ThreeSubMeshes(uint32_t subMeshCount = 3)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(subMeshCount);
        const uint32_t triangle[3] = {0, 1, 2}, quad[4] = {0, 1, 2, 3}, strip[4] = {0, 1, 3, 2};
        if (subMeshCount == 3)
        {
            EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
            EXPECT_TRUE(mesh->SetIndices(quad, 4, 1, kPrimitiveQuads));
            EXPECT_TRUE(mesh->SetIndices(strip, 4, 2, kPrimitiveTriangleStrip));
        }
        SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetDefault(mesh->GetAvailableChannels());
        rendering.m_IndexBuffer = reinterpret_cast<GfxBuffer*>(&s_FakeMeshBuffers[0]);
        rendering.m_VertexStreams[0] = {reinterpret_cast<GfxBuffer*>(&s_FakeMeshBuffers[1]), 12u};
        return *mesh;
    }

    MeshDrawDevice m_Device;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshDrawTest, MeshesDrawTheirSubMeshesAtTheObjectMatrixAndRestoreTheWorld)
{
    Mesh& mesh = ThreeSubMeshes();
    ChannelAssigns channels;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(9, 0, 0));
    m_Device.SetWorldMatrix(world);
    Matrix4x4f at5;
    at5.SetTranslate(Vector3f(5, 0, 0));

    DrawUtil::DrawMesh(channels, mesh, at5, -1);
    DrawUtil::DrawMesh(channels, mesh, Vector3f(7, 0, 0), Quaternionf::identity(), 7);
    EXPECT_EQ(9.0f, m_Device.GetWorldMatrix().Get(0, 3)) << "the caller's world matrix comes back";
    DrawUtil::DrawMeshRaw(channels, mesh, -5);
    DrawUtil::DrawMeshRaw(channels, mesh, 0);
    DrawUtil::DrawTextMeshRaw(channels, mesh, s_TextMeshTestFormat); // the first sub-mesh only
    // With a tessellation stage active quads stay quads and strips become triangle lists.
    m_Device.activeStage = 4;
    DrawUtil::DrawMeshRaw(channels, mesh, 1);
    DrawUtil::DrawMeshRaw(channels, mesh, 2);
    // Topology and vertex count of each draw, and where it was drawn.
    const std::vector<std::string> expected = {
        "draw 0 3 at 5", "draw 0 4 at 5", "draw 1 4 at 5", // every sub-mesh, quads as triangles
        "draw 1 4 at 7",                                    // past the end: the last
        "draw 1 4 at 9",                                    // negative: the last
        "draw 0 3 at 9",  "draw 0 3 at 9", "draw 2 4 at 9", "draw 0 4 at 9",
    };
    EXPECT_EQ(expected, m_Device.draws);
}

TEST_F(MeshDrawTest, AMeshWithoutSubMeshesOrBuffersDrawsNothing)
{
    Mesh& bare = ThreeSubMeshes(0);
    ChannelAssigns channels;
    DrawUtil::DrawMesh(channels, bare, Matrix4x4f::identity, 0);
    DrawUtil::DrawMeshRaw(channels, bare, -1);
    Mesh* empty = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Meshes.push_back(empty);
    DrawUtil::DrawMesh(channels, *empty, Matrix4x4f::identity, -1);
    DrawUtil::DrawMeshRaw(channels, *empty, 0);
    EXPECT_TRUE(m_Device.draws.empty()) << m_Device.draws.front();
}
} // namespace
