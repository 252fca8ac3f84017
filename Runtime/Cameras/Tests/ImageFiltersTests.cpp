// A camera's image-filter chains (their order by component, re-adding and moving filters) and the
// blits through a material: which passes draw, the invalid-pass message, and the multi-tap blit's
// texture coordinates. On a recording null device; passes are applied by stand-in services.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// "apply <pass name>", "quad", "tc <unit> <u> <v>" and "vertex <x> <y>", in order.
std::vector<std::string> s_BlitLog;
ChannelAssigns s_BlitChannels;

MaterialShaderServices BlitTestServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns*
        {
            s_BlitLog.push_back("apply " + std::string(pass.GetName().c_str()));
            return &s_BlitChannels;
        });
    return services;
}

std::string BlitNumber(float value)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", std::round(value * 1e4f) / 1e4f + 0.0f);
    return text;
}

class BlitRecordingDevice : public NullGfxDevice
{
public:
    // A blit's quad: two triangles of one buffer.
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        for (int r = 0; r < rangeCount; ++r)
            s_BlitLog.push_back(ranges[r].vertexCount == 6 ? "quad" : "draw " + std::to_string(ranges[r].vertexCount));
    }
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override { s_BlitLog.push_back("quad"); }
    void ImmediateTexCoord(int unit, float u, float v, float) override
    {
        s_BlitLog.push_back("tc " + std::to_string(unit) + " " + BlitNumber(u) + " " + BlitNumber(v));
    }
    void ImmediateVertex(float x, float y, float) override
    {
        s_BlitLog.push_back("vertex " + BlitNumber(x) + " " + BlitNumber(y));
    }
};

void FilterCallbackA(Object*, RenderTexture*, RenderTexture*)
{
}
void FilterCallbackB(Object*, RenderTexture*, RenderTexture*)
{
}

class ImageFiltersTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedServices = SetMaterialShaderServices(BlitTestServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        s_BlitLog.clear();
    }
    void TearDown() override
    {
        ImageFilters::ReleaseBlitBuffers();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        CameraFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // A material named "Blitter" on a shader of that many passes named "p0", "p1", ...
    Material* NewBlitMaterial(int passes)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Blit";
        Lumivex::SerializedSubShader subShader;
        for (int i = 0; i < passes; ++i)
        {
            Lumivex::SerializedPass pass;
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            pass.m_Programs[1].m_SubPrograms.resize(1);
            pass.m_Programs[2].m_SubPrograms.resize(1);
            pass.m_State.m_Name = ("p" + std::to_string(i)).c_str();
            subShader.m_Passes.push_back(pass);
        }
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->CreateAndPostLoad();
        Material* material = New<Material>();
        material->SetShader(shader);
        material->SetName("Blitter");
        return material;
    }
    RenderTexture* NewTarget()
    {
        RenderTexture* texture = New<RenderTexture>();
        texture->SetWidth(8);
        texture->SetHeight(8);
        return texture;
    }
    static std::string Log()
    {
        std::string text;
        for (const std::string& line : s_BlitLog)
            text += line + "\n";
        return text;
    }
    static std::string Order(const dynamic_array<ImageFilter>& chain, const std::vector<Object*>& names)
    {
        std::string text;
        for (const ImageFilter& f : chain)
        {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == f.component)
                    text += std::to_string(i);
            text += f.callback == &FilterCallbackA ? "A " : "B ";
        }
        return text;
    }

    BlitRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    MaterialShaderServices m_SavedServices;
    ShaderPassContext m_Pass;
    std::vector<Object*> m_Objects;
};

// Filters were kept in the order they were added instead of their components' order on the object.
TEST_F(ImageFiltersTest, ChainsFollowTheComponentOrderAndReAddingMovesAFilter)
{
    GameObject& go = CreateGameObject("Filtered", "Transform", "Camera", "Light", "MeshRenderer", nullptr);
    m_GameObjects.push_back(&go);
    ASSERT_EQ(4, go.GetComponentCount());
    Object* first = go.GetComponentPtrAtIndex(1);
    Object* third = go.GetComponentPtrAtIndex(3);
    const std::vector<Object*> names = {nullptr, first, nullptr, third};
    ImageFilters filters;
    // Components at indices 3, 1, 3: the one on index 1 goes first, equal indices keep their order.
    filters.AddImageFilter({third, &FilterCallbackA, false, false});
    filters.AddImageFilter({first, &FilterCallbackA, false, false});
    filters.AddImageFilter({third, &FilterCallbackB, false, false});
    EXPECT_EQ("1A 3A 3B ", Order(filters.GetFinalFilters(), names));
    // The same pair again leaves one entry, now after the other filter of its index.
    filters.AddImageFilter({third, &FilterCallbackA, true, false});
    EXPECT_EQ("1A 3B 3A ", Order(filters.GetFinalFilters(), names));
    // With the after-opaque flag it moves to the opaque chain (flags are not compared).
    filters.AddImageFilter({third, &FilterCallbackB, false, true});
    EXPECT_EQ("1A 3A ", Order(filters.GetFinalFilters(), names));
    EXPECT_EQ("3B ", Order(filters.GetOpaqueFilters(), names));
    // A filter without a game object counts as index -1: it goes to the front.
    Object* loose = NewBlitMaterial(1);
    filters.AddImageFilter({loose, &FilterCallbackB, false, false});
    ASSERT_EQ(3u, filters.GetFinalFilters().size());
    EXPECT_EQ(loose, filters.GetFinalFilters()[0].component);
    filters.RemoveImageFilter({third, &FilterCallbackB, false, false});
    EXPECT_TRUE(filters.GetOpaqueFilters().empty());
}

TEST_F(ImageFiltersTest, ABlitDrawsAllPassesOrOneAndRefusesAPassOutsideTheShader)
{
    Material* material = NewBlitMaterial(2);
    RenderTexture* source = NewTarget();
    RenderTexture* destination = nullptr; // the back buffer
    const struct
    {
        int pass;
        std::string log;
        std::string error;
    } cases[] = {
        {-1, "apply p0\nquad\napply p1\nquad\n", ""},
        {1, "apply p1\nquad\n", ""},
        {5, "", "Invalid pass number (5) for Graphics.Blit (Material \"Blitter\" with 2 passes)"},
        {-2, "", "Invalid pass number (-2) for Graphics.Blit (Material \"Blitter\" with 2 passes)"},
    };
    for (const auto& c : cases)
    {
        s_BlitLog.clear();
        LogCapture log;
        ImageFilters::Blit(m_Pass, source, destination, material, c.pass);
        // Vertices are recorded too: keep only the pass and quad lines.
        std::string drawn;
        for (const std::string& line : s_BlitLog)
            if (line.rfind("apply", 0) == 0 || line == "quad")
                drawn += line + "\n";
        EXPECT_EQ(c.log, drawn) << c.pass;
        if (c.error.empty())
            EXPECT_EQ(0u, log.Count()) << log.Text();
        else
            EXPECT_NE(std::string::npos, log.Text().find(c.error)) << log.Text();
    }
    // Neither a source nor a destination: nothing to copy, nothing drawn.
    s_BlitLog.clear();
    ImageFilters::Blit(m_Pass, nullptr, nullptr, material, -1);
    EXPECT_EQ("", Log());
    // A destination the device cannot make is not replaced by the current target.
    s_BlitLog.clear();
    {
        LogCapture log;
        ImageFilters::Blit(m_Pass, source, NewTarget(), material, -1);
    }
    EXPECT_EQ("", Log());
}

// The multi-tap blit read offsets[0] without taps and trusted the script's tap count against the
// offsets it was given.
TEST_F(ImageFiltersTest, AMultiTapBlitReadsOnlyTheOffsetsItWasGiven)
{
    Material* material = NewBlitMaterial(1);
    RenderTexture* source = NewTarget();
    RenderTexture* destination = nullptr;
    const Vector2f offsets[1] = {Vector2f(2.0f, -4.0f)};
    // Five taps asked for, one offset given: one coordinate per vertex.
    s_BlitLog.clear();
    ImageFilters::BlitMultiTap(m_Pass, source, destination, material, 5, offsets, 1);
    EXPECT_EQ("apply p0\nquad\n"
              "tc 0 0.25 -0.5\nvertex 0 0\n"
              "tc 0 0.25 0.5\nvertex 0 1\n"
              "tc 0 1.25 0.5\nvertex 1 1\n"
              "tc 0 1.25 -0.5\nvertex 1 0\n",
              Log());
    const ColorRGBAf blur = material->GetColor(Lumivex::FastPropertyName("_BlurOffsets"));
    EXPECT_EQ(2.0f, blur.r);
    EXPECT_EQ(-4.0f, blur.g);

    // No taps and no offsets: plain vertices, and "_BlurOffsets" (0, 0).
    s_BlitLog.clear();
    ImageFilters::BlitMultiTap(m_Pass, source, destination, material, 3, nullptr, 0);
    EXPECT_EQ("apply p0\nquad\nvertex 0 0\nvertex 0 1\nvertex 1 1\nvertex 1 0\n", Log());
    const ColorRGBAf none = material->GetColor(Lumivex::FastPropertyName("_BlurOffsets"));
    EXPECT_EQ(0.0f, none.r);
    EXPECT_EQ(0.0f, none.g);
}
} // namespace

namespace
{
RenderSurfaceHandle s_FilterDepthInside;
RenderTexture* s_FilterSource = nullptr;

void DepthRecordingFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    s_FilterSource = source;
    RenderSurfaceHandle colour;
    ImageFilters::GetDestRenderTargetSurfaces(destination, colour, s_FilterDepthInside);
}

// The default copy had no material (a colour resolve only), and the last filter of a chain drew
// into its destination's own depth instead of the scene's.
TEST_F(ImageFiltersTest, CopiesGoThroughTheCopyMaterialAndTheLastFilterKeepsTheScenesDepth)
{
    GraphicsCaps savedCaps = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.npotRT = 2;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    ScriptMapper* mapper = New<ScriptMapper>();
    Object* savedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);

    {
        LogCapture log;
        EXPECT_EQ(nullptr, ImageFilters::GetBlitCopyMaterial());
        EXPECT_EQ(nullptr, ImageFilters::GetBlitCopyMaterial()) << "the next call looks again";
        EXPECT_EQ(2u, log.Count());
        EXPECT_NE(std::string::npos, log.Text().find("Unable to use Blit. Shader is not yet initialized!"));
        // A texture that is not a render texture has no copy without the copy material.
        s_BlitLog.clear();
        ImageFilters::Blit(m_Pass, New<Texture2D>(), NewTarget());
        EXPECT_EQ("", Log());
    }
    Material* blitter = NewBlitMaterial(1);
    blitter->GetShader()->SetName("Hidden/BlitCopy");
    mapper->AddShader(*blitter->GetShader());
    Material* copy = ImageFilters::GetBlitCopyMaterial();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(61, copy->GetHideFlags());
    s_BlitLog.clear();
    ImageFilters::Blit(m_Pass, NewTarget(), NewTarget());
    EXPECT_EQ("apply p0\nquad\n", Log()) << "the copy draws with the copy material";
    s_BlitLog.clear();
    ImageFilters::Blit(m_Pass, New<Texture2D>(), NewTarget());
    EXPECT_EQ("apply p0\nquad\n", Log()) << "a plain texture is copied the same way";

    const bool startedMap = !RenderTextureMap::IsInitialized();
    RenderTextureMap::Initialize();
    Camera& camera = MakeCamera();
    GetRenderManager().SetCurrentCamera(&camera);
    ImageFilters filters;
    filters.AddImageFilter({&camera, &DepthRecordingFilter, false, false});
    filters.Prepare(true, false, 1);
    RenderTexture* destination = NewTarget();
    destination->SetWidth(1920);
    destination->SetHeight(1080);
    destination->SetDepthFormat(kDepthFormatNone);
    s_FilterSource = nullptr;
    filters.DoRender(m_Pass, destination, true, false, false, false);
    ASSERT_NE(nullptr, s_FilterSource);
    EXPECT_TRUE(s_FilterSource->GetDepthSurfaceHandle().IsValid());
    EXPECT_EQ(s_FilterSource->GetDepthSurfaceHandle(), s_FilterDepthInside) << "inside the chain";
    RenderSurfaceHandle colour, depth;
    ASSERT_TRUE(ImageFilters::GetDestRenderTargetSurfaces(destination, colour, depth));
    EXPECT_EQ(destination->GetDepthSurfaceHandle(), depth) << "outside it, its own";
    EXPECT_EQ(destination->GetColorSurfaceHandle(), colour);

    RenderTexture::SetActive(nullptr);
    GetRenderManager().SetCurrentCamera(nullptr);
    if (startedMap)
        RenderTextureMap::Cleanup();
    SetManagerPtrInContext(ManagerContext::kScriptMapper, savedMapper);
    GetGraphicsCaps() = savedCaps;
}
} // namespace
