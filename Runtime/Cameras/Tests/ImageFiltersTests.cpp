// A camera's image-filter chains (their order by component, re-adding and moving filters) and the
// blits through a material: which passes draw, the invalid-pass message, and the multi-tap blit's
// texture coordinates. On a recording null device; passes are applied by stand-in services.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Runtime/Textures/Texture.h"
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

class BlitRecordingDevice : public TestNullDevice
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
    // What happens to surfaces before they are drawn into, by surface.
    void DiscardContents(RenderSurfaceHandle& surface) override { surfaceLog.push_back({"discard", surface.object}); }
    void IgnoreNextUnresolveOnRS(RenderSurfaceHandle surface) override
    {
        surfaceLog.push_back({"keep", surface.object});
    }
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t) override
    {
        surfaceLog.push_back({"flags " + std::to_string(flags), surface.object});
    }
    bool HasActiveRandomWriteTarget() const override { return randomWriteTarget; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int x, int y, int width, int height) override
    {
        s_BlitLog.push_back("grab " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                            std::to_string(height));
    }

    std::vector<std::pair<std::string, const RenderSurfaceBase*>> surfaceLog;
    bool randomWriteTarget = false;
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
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_SavedCaps;
        ImageFilters::ReleaseBlitBuffers();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        CameraFixture::TearDown();
    }
    // Render textures of every format and of any size up to 4096 can be made, until the test ends.
    static void AllowRenderTextures()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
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
    GraphicsCaps m_SavedCaps;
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

// The copy with neither a source nor a destination took the missing source as the frame buffer to
// grab and grabbed it into the missing destination.
TEST_F(ImageFiltersTest, ACopyWithoutASourceGrabsTheFrameBufferIntoItsDestinationOnlyWhenThereIsOne)
{
    AllowRenderTextures();
    const RenderSurfaceHandle active = m_Device.GetActiveRenderColorSurface(0);
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5F, 0.0F, 0.5F, 1.0F));
    for (Camera* current : {static_cast<Camera*>(nullptr), &camera})
    {
        SCOPED_TRACE(current != nullptr ? "a current camera" : "no current camera");
        GetRenderManager().SetCurrentCamera(current);
        s_BlitLog.clear();
        LogCapture log;
        ImageFilters::Blit(m_Pass, nullptr, nullptr);
        EXPECT_EQ("", Log());
        EXPECT_EQ(0u, log.Count()) << log.Text();
        EXPECT_EQ(active, m_Device.GetActiveRenderColorSurface(0));
        // With a destination, the current camera's rectangle of the frame buffer (else the
        // destination's size) is grabbed into it.
        RenderTexture* destination = NewTarget();
        destination->SetWidth(1920);
        destination->SetHeight(1080);
        ImageFilters::Blit(m_Pass, nullptr, destination);
        const RectInt rect = RectfToRectInt(camera.GetRenderRectangle());
        EXPECT_EQ(current != nullptr ? "grab " + std::to_string(rect.x) + " 0 " + std::to_string(rect.width) + " " +
                                           std::to_string(rect.height) + "\n"
                                     : std::string("grab 0 0 1920 1080\n"),
                  Log());
    }
    GetRenderManager().SetCurrentCamera(nullptr);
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
    AllowRenderTextures();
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
}
} // namespace

namespace
{
// One filter's call as it saw it: its source and destination, and what the chain did to the
// destination's surfaces before the call.
struct FilterCall
{
    const char* name;
    RenderTexture* source;
    RenderTexture* destination;
    std::vector<std::pair<std::string, const RenderSurfaceBase*>> surfaces;
};
std::vector<FilterCall> s_FilterCalls;
BlitRecordingDevice* s_ChainDevice = nullptr;
// What a filter binds before it returns: nothing, its destination, or this texture.
RenderTexture* s_FilterBinds = nullptr;
bool s_FilterBindsDestination = false;

void RecordFilterCall(const char* name, RenderTexture* source, RenderTexture* destination)
{
    s_FilterCalls.push_back({name, source, destination, s_ChainDevice->surfaceLog});
    s_ChainDevice->surfaceLog.clear();
    if (s_FilterBindsDestination)
        RenderTexture::SetActive(destination);
    else if (s_FilterBinds != nullptr)
        RenderTexture::SetActive(s_FilterBinds);
}
void FilterA(Object*, RenderTexture* s, RenderTexture* d)
{
    RecordFilterCall("A", s, d);
}
void FilterB(Object*, RenderTexture* s, RenderTexture* d)
{
    RecordFilterCall("B", s, d);
}
void FilterC(Object*, RenderTexture* s, RenderTexture* d)
{
    RecordFilterCall("C", s, d);
}
void FilterD(Object*, RenderTexture* s, RenderTexture* d)
{
    RecordFilterCall("D", s, d);
}
void FilterE(Object*, RenderTexture* s, RenderTexture* d)
{
    RecordFilterCall("E", s, d);
}

class ImageFilterChainTest : public ImageFiltersTest
{
protected:
    void SetUp() override
    {
        ImageFiltersTest::SetUp();
        AllowRenderTextures();
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        m_Camera = &MakeCamera();
        GetRenderManager().SetCurrentCamera(m_Camera);
        s_ChainDevice = &m_Device;
        s_FilterCalls.clear();
        s_FilterBinds = nullptr;
        s_FilterBindsDestination = false;
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        s_ChainDevice = nullptr;
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        ImageFiltersTest::TearDown();
    }
    // A texture of the camera's size (the screen's), as the chain's temporaries are.
    RenderTexture* NewScreenSized(int depthFormat)
    {
        RenderTexture* texture = NewTarget();
        texture->SetWidth(1920);
        texture->SetHeight(1080);
        texture->SetDepthFormat(depthFormat);
        return texture;
    }

    bool m_StartedMap = false;
    Camera* m_Camera = nullptr;
};

// With an HDR camera, (A, B to LDR, C): A draws HDR into HDR, B HDR into a new LDR temporary, C LDR
// into the final destination; a chain without a switch alternates its source with one temporary.
TEST_F(ImageFilterChainTest, TemporariesAlternateAndSwitchToLDROnce)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* destination = NewScreenSized(kDepthFormatNone);
    const int hdr = m_Device.GetDefaultHDRRTFormat(), ldr = m_Device.GetDefaultRTFormat();
    ASSERT_NE(hdr, ldr);
    {
        ImageFilters filters;
        filters.AddImageFilter({m_Camera, &FilterA, false, false});
        filters.AddImageFilter({m_Camera, &FilterB, true, false});
        filters.AddImageFilter({m_Camera, &FilterC, false, false});
        filters.Prepare(true, true, 1);
        RenderTexture* source = filters.GetTargetBeforeOpaque();
        ASSERT_NE(nullptr, source);
        filters.DoRender(m_Pass, destination, true, false, false, true);
        ASSERT_EQ(3u, s_FilterCalls.size());
        const FilterCall &a = s_FilterCalls[0], &b = s_FilterCalls[1], &c = s_FilterCalls[2];
        EXPECT_EQ(source, a.source);
        EXPECT_EQ(hdr, a.source->GetColorFormat());
        ASSERT_NE(nullptr, a.destination);
        EXPECT_EQ(hdr, a.destination->GetColorFormat());
        EXPECT_EQ(a.destination, b.source);
        ASSERT_NE(nullptr, b.destination);
        EXPECT_EQ(ldr, b.destination->GetColorFormat());
        EXPECT_NE(source, b.destination);
        EXPECT_EQ(b.destination, c.source);
        EXPECT_EQ(destination, c.destination);
        EXPECT_EQ(destination, filters.GetTargetFinal());
        EXPECT_EQ(0u, pool.GetTakenCount()) << "every temporary goes back after the final chain";
    }
    {
        ImageFilters filters;
        for (ImageFilter::Callback callback : {&FilterA, &FilterB, &FilterC, &FilterD, &FilterE})
            filters.AddImageFilter({m_Camera, callback, false, false});
        filters.Prepare(true, false, 1);
        RenderTexture* source = filters.GetTargetBeforeOpaque();
        s_FilterCalls.clear();
        filters.DoRender(m_Pass, destination, true, false, false, false);
        ASSERT_EQ(5u, s_FilterCalls.size());
        std::set<RenderTexture*> drawnInto;
        for (const FilterCall& call : s_FilterCalls)
            drawnInto.insert(call.destination);
        drawnInto.erase(destination);
        drawnInto.erase(source);
        EXPECT_EQ(1u, drawnInto.size()) << "one temporary beside the source";
        EXPECT_EQ(source, s_FilterCalls[2].source);
        EXPECT_EQ(0u, pool.GetTakenCount());
    }
}

// Before each filter, what its destination held is discarded, except the screen and a script's
// own texture at the end of the chain; the scene's depth (the source's, or the screen's) is kept.
TEST_F(ImageFilterChainTest, DestinationsAreDiscardedButTheScenesDepthAndAScriptsTextureAreKept)
{
    for (bool toScreen : {false, true})
    {
        SCOPED_TRACE(toScreen ? "into the back buffer" : "into a script's texture");
        RenderTexture* destination = toScreen ? nullptr : NewScreenSized(kDepthFormatNone);
        if (destination != nullptr)
        {
            destination->SetMarkSurfacesOnCreate(true);
            ASSERT_NE(nullptr, RenderTexture::EnsureRenderTextureIsCreated(destination));
        }
        ImageFilters filters;
        filters.AddImageFilter({m_Camera, &FilterA, false, false});
        filters.AddImageFilter({m_Camera, &FilterB, false, false});
        filters.Prepare(true, false, 1);
        RenderTexture* source = filters.GetTargetBeforeOpaque();
        ASSERT_NE(nullptr, source);
        s_FilterCalls.clear();
        m_Device.surfaceLog.clear();
        filters.DoRender(m_Pass, destination, true, false, false, false);
        ASSERT_EQ(2u, s_FilterCalls.size());
        const FilterCall &first = s_FilterCalls[0], &last = s_FilterCalls[1];
        using Log = std::vector<std::pair<std::string, const RenderSurfaceBase*>>;
        ASSERT_NE(nullptr, first.destination);
        EXPECT_EQ((Log{{"discard", first.destination->GetColorSurfaceHandle().object},
                       {"discard", first.destination->GetDepthSurfaceHandle().object}}),
                  first.surfaces);
        const RenderSurfaceBase* sceneDepth =
            toScreen ? m_Device.GetBackBufferDepthSurface().object : source->GetDepthSurfaceHandle().object;
        EXPECT_EQ((Log{{"keep", sceneDepth}}), last.surfaces);
    }
    // A temporary of the pool at the end of the chain is drawn over like any other.
    RenderTexture* destination = NewScreenSized(kDepthFormatNone);
    ImageFilters filters;
    filters.AddImageFilter({m_Camera, &FilterA, false, false});
    filters.Prepare(true, false, 1);
    s_FilterCalls.clear();
    m_Device.surfaceLog.clear();
    filters.DoRender(m_Pass, destination, true, false, false, false);
    ASSERT_EQ(1u, s_FilterCalls.size());
    ASSERT_EQ(2u, s_FilterCalls[0].surfaces.size());
    EXPECT_EQ("discard", s_FilterCalls[0].surfaces[0].first);
    EXPECT_EQ(destination->GetColorSurfaceHandle().object, s_FilterCalls[0].surfaces[0].second);
}

// After the opaque chain the rest of the scene draws where the filters left it, tested against
// the scene's depth again; a target of another size keeps its own depth.
TEST_F(ImageFilterChainTest, TheOpaqueChainLeavesTheScenesDepthBoundWhenItFits)
{
    RenderTexture* other = NewTarget();
    other->SetWidth(16);
    other->SetHeight(16);
    const struct
    {
        bool bindsDestination;
        RenderTexture* binds;
        bool rebound;
    } cases[] = {{true, nullptr, true}, {false, other, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bindsDestination ? "the filter binds its destination" : "the filter binds another size");
        s_FilterBindsDestination = c.bindsDestination;
        s_FilterBinds = c.binds;
        ImageFilters filters;
        filters.AddImageFilter({m_Camera, &FilterA, false, true});
        filters.Prepare(true, false, 1);
        RenderTexture* source = filters.GetTargetBeforeOpaque();
        RenderTexture* after = filters.GetTargetAfterOpaque(true, false);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(nullptr, after);
        ASSERT_NE(source, after);
        s_FilterCalls.clear();
        filters.DoRender(m_Pass, nullptr, true, true, false, false);
        ASSERT_EQ(1u, s_FilterCalls.size());
        EXPECT_EQ(after, s_FilterCalls[0].destination);
        EXPECT_EQ(after, filters.GetTargetFinal());
        RenderTexture* drawnInto = c.bindsDestination ? after : other;
        EXPECT_EQ(drawnInto->GetColorSurfaceHandle(), m_Device.GetActiveRenderColorSurface(0));
        EXPECT_EQ(c.rebound ? source->GetDepthSurfaceHandle() : other->GetDepthSurfaceHandle(),
                  m_Device.GetActiveRenderDepthSurface());
        filters.ReleaseTargets();
    }
}

// A blit without the set-target flag draws into the current target, unless the device has a
// random-write target; a multisampled destination draws resolved where the device resolves.
TEST_F(ImageFilterChainTest, ABlitBindsItsDestinationWhenItMust)
{
    Material* material = NewBlitMaterial(1);
    RenderTexture* source = NewTarget();
    RenderTexture* current = NewTarget();
    RenderTexture* destination = NewTarget();
    for (bool randomWrite : {false, true})
    {
        RenderTexture::SetActive(current);
        m_Device.randomWriteTarget = randomWrite;
        ImageFilters::Blit(m_Pass, source, destination, material, -1, 0);
        EXPECT_EQ(randomWrite ? destination : current, RenderTexture::GetActive(0)) << randomWrite;
    }
    m_Device.randomWriteTarget = false;

    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasMultiSample = caps.hasMultiSampleAutoResolve = true;
    for (uint32_t& mask : caps.renderTextureSampleMask)
        mask = ~0u;
    RenderTexture* multisampled = NewTarget();
    multisampled->SetAntiAliasing(4);
    ASSERT_NE(nullptr, RenderTexture::EnsureRenderTextureIsCreated(multisampled));
    ASSERT_EQ(4, multisampled->GetColorSurfaceHandle().object->samples);
    m_Device.surfaceLog.clear();
    ASSERT_TRUE(ImageFilters::SetCurrentRenderTarget(multisampled, 0, -1));
    using Log = std::vector<std::pair<std::string, const RenderSurfaceBase*>>;
    EXPECT_EQ((Log{{"flags 4", multisampled->GetColorSurfaceHandle().object},
                   {"flags 4", multisampled->GetDepthSurfaceHandle().object}}),
              m_Device.surfaceLog);
    m_Device.surfaceLog.clear();
    ASSERT_TRUE(ImageFilters::SetCurrentRenderTarget(destination, 0, -1));
    EXPECT_TRUE(m_Device.surfaceLog.empty()) << "a single-sampled target is drawn as it is";
}
} // namespace
