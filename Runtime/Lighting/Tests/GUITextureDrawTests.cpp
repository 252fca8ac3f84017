// GUI textures drawn by a camera's GUI layer: the 16-vertex nine-slice grid of an element (pixel
// edges rounded, borders fixed in pixels, colour bytes clamped), the layer's order by local depth
// with sRGB writes off while it draws, and the layers a camera does not see.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/GUITexture.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/VertexRecordingVBO.h"

namespace
{
struct GUIDrawVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(GUIDrawVertex) == 24, "the GUI vertex");

class GUITextureDrawTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        m_Mapper = New<ScriptMapper>();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        Shader* shader = New<Shader>();
        const CameraTesting::TestSubShader::Passes passes = {{"GUI", ""}};
        CameraTesting::BuildTestShader(*shader, "Hidden/Internal-GUITexture", {CameraTesting::TestSubShader(passes)});
        m_Mapper->AddShader(*shader);
        m_Texture = New<Texture2D>();
        ASSERT_TRUE(m_Texture->InitTexture(100, 100, kTexFormatRGBA32, 0, 1, 1));
    }
    void TearDown() override
    {
        CameraFixture::TearDown();
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        SetGfxDevice(m_SavedDevice);
    }
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    GUITexture& NewElement(const Vector3f& position, const Vector3f& scale, int layer = 0)
    {
        GameObject& go = CreateGameObject("Element", "Transform", "GUITexture", nullptr);
        m_GameObjects.push_back(&go);
        go.SetLayer(layer);
        Transform& transform = *go.QueryComponentTransform();
        transform.SetLocalPosition(position);
        transform.SetLocalScale(scale);
        GUITexture& element = *go.QueryComponent<GUITexture>();
        element.SetTexture(m_Texture);
        return element;
    }
    VertexRecordingVBO<GUIDrawVertex>& Vbo() { return m_Device.Vbo(); }

    VertexRecordingDevice<GUIDrawVertex> m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_SavedMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<int> m_Objects;
};
} // namespace

// A 100 x 100 texture with borders 10 (left) and 20 (right) over x 0.4 ... 200.6 has columns
// 0, 10, 181, 201 with u 0, 0.1, 0.8, 1; rows likewise from the bottom and top borders. The colour's
// channels are clamped and rounded to bytes. Without borders the grid is still 16 vertices.
TEST_F(GUITextureDrawTest, TheGridKeepsItsBordersInPixelsAndClampsTheColour)
{
    GUITexture& element = NewElement(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    element.m_LeftBorder = 10;
    element.m_RightBorder = 20;
    element.m_BottomBorder = 5;
    element.m_TopBorder = 25;
    element.SetColor(ColorRGBAf(-1.0F, 2.0F, 0.5F, 1.0F));
    ASSERT_NE(nullptr, element.GetSheet()) << "the sheet is built once the texture and the shader resolve";
    element.DrawGUITexture(Rectf(0.4F, -0.6F, 200.2F, 100.0F), GetDefaultPassContext());
    ASSERT_EQ(1u, Vbo().m_Chunks.size());
    ASSERT_EQ(1u, Vbo().m_Draws.size());
    EXPECT_EQ(54u, Vbo().m_Draws[0].range.indexCount);
    const std::vector<GUIDrawVertex>& grid = Vbo().m_Chunks[0];
    ASSERT_EQ(16u, grid.size());
    const float xs[4] = {0, 10, 181, 201}, us[4] = {0, 0.1F, 0.8F, 1};
    const float ys[4] = {-1, 4, 74, 99}, vs[4] = {0, 0.05F, 0.75F, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            SCOPED_TRACE(row * 4 + column);
            const GUIDrawVertex& vertex = grid[size_t(row * 4 + column)];
            EXPECT_EQ(xs[column], vertex.x);
            EXPECT_FLOAT_EQ(us[column], vertex.u);
            EXPECT_EQ(ys[row], vertex.y);
            EXPECT_FLOAT_EQ(vs[row], vertex.v);
            EXPECT_EQ(0.0F, vertex.z);
            EXPECT_EQ(ColorRGBA32(0, 255, 128, 255), vertex.color);
        }

    element.m_LeftBorder = element.m_RightBorder = element.m_TopBorder = element.m_BottomBorder = 0;
    element.DrawGUITexture(Rectf(0, 0, 50, 50), GetDefaultPassContext());
    ASSERT_EQ(2u, Vbo().m_Chunks.size());
    const std::vector<GUIDrawVertex>& plain = Vbo().m_Chunks[1];
    ASSERT_EQ(16u, plain.size());
    EXPECT_EQ(plain[0].x, plain[1].x) << "degenerate middle columns";
    EXPECT_EQ(plain[2].x, plain[3].x);
    EXPECT_EQ(50.0F, plain[15].x);
}

// The layer draws every element its camera sees in ascending local depth, with sRGB writes off
// while it draws and back as they were afterwards; an element on a layer outside the camera's mask
// is left out. With no element the device's sRGB setting is not touched.
TEST_F(GUITextureDrawTest, TheLayerDrawsByDepthWithSRGBWritesOffAndLeavesUnseenLayersOut)
{
    Camera& camera = MakeCamera();
    AddComponent(camera.GetGameObject(), "GUILayer");
    const auto guiLayer = GetRenderLoopStageHooks().guiLayer;
    ASSERT_NE(nullptr, guiLayer);
    m_Device.SetSRGBWrite(true);
    const int callsBefore = m_Device.m_SRGBWriteCalls;
    guiLayer(camera, camera.GetCameraRect(true), camera.GetCullingMask(), GetDefaultPassContext());
    EXPECT_EQ(callsBefore, m_Device.m_SRGBWriteCalls) << "nothing to draw: the setting is not touched";

    // Left to right, at depths 3, 1, 2; the fourth on layer 9 which the camera does not see.
    NewElement(Vector3f(0.125F, 0.5F, 3.0F), Vector3f(0.25F, 0.25F, 1));
    NewElement(Vector3f(0.375F, 0.5F, 1.0F), Vector3f(0.25F, 0.25F, 1));
    NewElement(Vector3f(0.625F, 0.5F, 2.0F), Vector3f(0.25F, 0.25F, 1));
    NewElement(Vector3f(0.875F, 0.5F, 0.0F), Vector3f(0.25F, 0.25F, 1), 9);
    camera.SetCullingMask(~(1u << 9));
    guiLayer(camera, camera.GetCameraRect(true), camera.GetCullingMask(), GetDefaultPassContext());
    ASSERT_EQ(3u, Vbo().m_Chunks.size());
    const float width = camera.GetCameraRect(true).width;
    const float expectedLeft[3] = {0.25F * width, 0.5F * width, 0.0F};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(expectedLeft[i], Vbo().m_Chunks[i][0].x) << i;
    for (const auto& draw : Vbo().m_Draws)
        EXPECT_FALSE(draw.sRGBWrite);
    EXPECT_TRUE(m_Device.GetSRGBWrite()) << "restored";
}

// On a device without non-power-of-two textures a 100 x 50 texture is padded to 128 x 64: the GUI
// sheet places it at 100 / 128 = 50 / 64 = 0.78125 of its device texture. Where the device takes
// the size as it is, or the texture is a power of two, the scale is 1.
TEST_F(GUITextureDrawTest, APaddedTextureIsPlacedAtItsTexelsShareOfTheDeviceTexture)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int savedNpot = caps.npot;
    const auto scaleOf = [](Texture2D& texture)
    {
        ShaderPropertySheet sheet;
        HandleGUITextureProps(sheet, &texture);
        const int st = sheet.FindProperty(Lumivex::FastPropertyName("_MainTex_ST"), ShaderPropertySheet::kVector);
        return st < 0 ? Vector4f(-1, -1, -1, -1) : sheet.GetVectorValueInsRGBSpace(st);
    };
    caps.npot = 0;
    Texture2D* padded = New<Texture2D>();
    const bool made = padded->InitTexture(100, 50, kTexFormatRGBA32, 0, 1, 1);
    const Vector4f paddedScale = scaleOf(*padded);
    Texture2D* square = New<Texture2D>();
    const bool madeSquare = square->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, 1);
    const Vector4f squareScale = scaleOf(*square);
    caps.npot = 2;
    const Vector4f fullScale = scaleOf(*padded);
    caps.npot = savedNpot;
    ASSERT_TRUE(made && madeSquare);
    EXPECT_EQ(128, padded->GetGPUWidth());
    EXPECT_EQ(64, padded->GetGPUHeight());
    EXPECT_EQ(Vector4f(0.78125F, 0.78125F, 0.0F, 0.0F), paddedScale);
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), fullScale);
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), squareScale) << "a power of two stays whole";
}
