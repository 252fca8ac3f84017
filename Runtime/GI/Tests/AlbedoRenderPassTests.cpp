/*
 * Drives GI albedo and emission rendering through a fake graphics device and checks the pixels
 * handed back, the device state and pooled textures left behind, the log and the material passes
 * set. The fixture starts the engine without graphics, puts the fake device and wider caps in
 * place, and reverts both in tear-down. Tests of pixel handling pass an empty object list, because
 * their image comes from the device's read-back and not from anything drawn. Tests with real
 * objects look at the log, the pass counts and the device's parameters instead.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/Tests/ReadbackGfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/GISettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
class GIAlbedoRenderTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Copied after the engine has started, so tear-down brings back the values that start-up
        // left.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        // The caps are global and come from a start without graphics; they are widened so that
        // they do not decide whether a render target is granted.
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        m_SavedDevice = GetUncheckedGfxDevice();
        // The engine now points at a member of this fixture, so the earlier device has to be put
        // back before the fixture is destroyed.
        SetGfxDevice(&m_Device);
        m_Buffers = GetRenderBufferManagerPtr();
        ASSERT_NE(nullptr, m_Buffers);
    }
    void TearDown() override
    {
        // Newest first, and looked up by id, so a game object that is already gone is skipped.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyObjectHighLevel(static_cast<GameObject*>(go));
        // Follows the game objects, because their components still refer to these meshes,
        // materials and shaders.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        // Done while m_Device is still current, since the pool's textures were created with that
        // device in place. The pointer is null when set-up stopped early.
        if (m_Buffers != nullptr)
            m_Buffers->Cleanup();
        SetGfxDevice(m_SavedDevice);
        GetGraphicsCaps() = m_SavedCaps;
        RuntimeStartupTest::TearDown();
    }
    // A cube drawn with the material (a renderer with one slot).
    MeshRenderer& MakeRenderer(const char* name, Material* material)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        Mesh* cube = SampleScene::MakeCubeMesh();
        m_Objects.push_back(cube);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        // The slot has to exist before a material can be put into index 0.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
        return renderer;
    }
    // With a null shader the material keeps what Reset gave it; the fallback test uses such a
    // material as one without a meta pass.
    Material* MakeMaterial(Shader* shader)
    {
        auto* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        if (shader != nullptr)
            material->SetShader(shader);
        m_Objects.push_back(material);
        return material;
    }

    ReadbackGfxDevice m_Device;
    RenderBufferManager* m_Buffers = nullptr;
    std::vector<int> m_GameObjects;
    // Raw pointers that tear-down destroys one by one: a test must neither destroy an entry itself
    // nor add one twice.
    std::vector<Object*> m_Objects;

private:
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_SavedDevice = nullptr;
};

// Gives text rather than a packed number, so a failed comparison shows all four channels, such as
// 200,100,50,255.
std::string Rgba(const ColorRGBA32& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}
bool IsIdentity(const Matrix4x4f& m)
{
    // Of the 16 elements, 0, 5, 10 and 15 form the diagonal. The comparison is exact, so a
    // projection that was only nearly restored fails.
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0F : 0.0F))
            return false;
    return true;
}
} // namespace

TEST_F(GIAlbedoRenderTest, TheReadBackImageIsTurnedIntoRGBADilatedAndHalvedInsideOneFrameOnAUnitSquare)
{
    dynamic_array<AlbedoRendererObject> none(kMemTempAlloc);
    // The pool's count before rendering; finding the same count afterwards shows that nothing
    // taken was kept.
    const size_t taken = m_Buffers->GetTakenCount();
    // 4 x 4 rendered, one lit texel at (1, 1): dilated once it fills the top-left block, then halved.
    std::vector<ColorRGBA32> out(4, ColorRGBA32(9, 9, 9, 9));
    ASSERT_TRUE(RenderAlbedo(4, 4, none, out.data(), 1, 1, kGIRenderAlbedo, true, nullptr));
    // Dilation spreads the lit texel over columns and rows 0 to 2, so the first 2 × 2 block is
    // fully covered and keeps its colour.
    EXPECT_EQ(Rgba(ColorRGBA32(200, 100, 50, 255)), Rgba(out[0]));
    // Columns 2 and 3 of rows 0 and 1: only column 2 is covered. The average rounds down, so 255 ×
    // 2 / 4 = 127.5 becomes 127.
    EXPECT_EQ(Rgba(ColorRGBA32(100, 50, 25, 127)), Rgba(out[1])) << "two of the block's four covered";
    // One covered texel in four: 50 / 4 = 12.5 becomes 12 and 255 / 4 = 63.75 becomes 63.
    EXPECT_EQ(Rgba(ColorRGBA32(50, 25, 12, 63)), Rgba(out[3])) << "the ring reaches (2, 2) only";
    EXPECT_EQ(1, m_Device.framesBegun);
    EXPECT_FALSE(m_Device.IsInsideFrame()) << "the frame it began is ended";
    EXPECT_EQ(taken, m_Buffers->GetTakenCount()) << "the render texture goes back to the pool";
    EXPECT_TRUE(IsIdentity(m_Device.projection)) << "the projection is restored";

    // Without post-processing, the rendered size in RGBA order; a frame already open is drawn into.
    m_Device.BeginFrame();
    // Filled with 9s, a value the render never yields here, so an untouched texel would show.
    std::vector<ColorRGBA32> full(16, ColorRGBA32(9, 9, 9, 9));
    ASSERT_TRUE(RenderEmissive(4, 4, none, full.data(), 1, 1, kGIRenderRealtimeEmission, false, nullptr));
    // Index 5 is row 1 × width 4 + column 1, the lit texel in its undilated place.
    EXPECT_EQ(Rgba(ColorRGBA32(200, 100, 50, 255)), Rgba(full[5]));
    EXPECT_EQ(Rgba(ColorRGBA32(0, 0, 0, 0)), Rgba(full[0])) << "nothing drawn: empty";
    // One frame came from the albedo render and one from the test itself; the emission render
    // added none.
    EXPECT_EQ(2, m_Device.framesBegun);
    EXPECT_TRUE(m_Device.IsInsideFrame());
    // The renderer left the frame open because it had not begun it, so the test closes it.
    m_Device.EndFrame();
}

TEST_F(GIAlbedoRenderTest, AFailedReadBackStillReleasesTheTextureEndsTheFrameAndSwizzles)
{
    // A failed read-back returned before the texture went back to the pool.
    m_Device.readbackSucceeds = false;
    dynamic_array<AlbedoRendererObject> none(kMemTempAlloc);
    const size_t taken = m_Buffers->GetTakenCount();
    Image image;
    // RenderObjects reports the failure through its result, but only after the clean-up and the
    // channel swizzle, which the checks below look for one by one.
    EXPECT_FALSE(RenderObjects(kRenderTextureEmission, 4, 4, none, kGIRenderRealtimeEmission, image));
    EXPECT_EQ(taken, m_Buffers->GetTakenCount());
    EXPECT_FALSE(m_Device.IsInsideFrame());
    EXPECT_TRUE(IsIdentity(m_Device.projection));
    ASSERT_NE(nullptr, image.GetImageData());
    // The fake device fills the image even when it reports failure, so the RGBA order at texel (1,
    // 1) proves that the swizzle still ran.
    EXPECT_EQ(Rgba(ColorRGBA32(200, 100, 50, 255)), Rgba(reinterpret_cast<ColorRGBA32*>(image.GetImageData())[5]));
    std::vector<ColorRGBA32> out(4, ColorRGBA32(9, 9, 9, 9));
    EXPECT_FALSE(RenderAlbedo(4, 4, none, out.data(), 1, 1, kGIRenderAlbedo, true, nullptr));
    // RenderAlbedo takes the failure as a stop and leaves the caller's buffer with its 9s.
    EXPECT_EQ(9, out[0].a) << "nothing written";
    EXPECT_EQ(taken, m_Buffers->GetTakenCount());
}

TEST_F(GIAlbedoRenderTest, WithTheNullDeviceTheAlbedoIsRefusedBeforeAFrameIsBegun)
{
    // Only the reported type changes; the fake device stays installed, so its counters can show
    // that it was never reached.
    m_Device.SetRendererType(kGfxRendererNull);
    LogCapture log;
    dynamic_array<AlbedoRendererObject> none(kMemTempAlloc);
    std::vector<ColorRGBA32> out(4);
    EXPECT_FALSE(RenderAlbedo(4, 4, none, out.data(), 1, 1, kGIRenderAlbedo, true, nullptr));
    EXPECT_EQ(0, m_Device.framesBegun);
    EXPECT_EQ(0, m_Device.readbacks);
    ASSERT_EQ(1u, log.Count());
    // A find result of 0 means that the line starts with this text; whatever follows it is left
    // open.
    EXPECT_EQ(0u, log.Lines()[0].text.find("Error: Global Illumination requires a graphics device to render albedo."));
}

TEST_F(GIAlbedoRenderTest, AMaterialWithoutAMetaPassAndNoDefaultToFallBackOnIsNamedAndTheNextObjectStillRenders)
{
    // Its stored programs are for the null device: loaded there, drawn through this one.
    m_Device.SetRendererType(kGfxRendererNull);
    SampleScene::StoredShader stored = SampleScene::MakeMetaColorShader();
    Shader* meta = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    m_Device.SetRendererType(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, meta);
    m_Objects.push_back(meta);
    Material* plain = MakeMaterial(nullptr);
    plain->SetName("Plain");
    Material* lit = MakeMaterial(meta);
    Material* fallback = Material::GetDefaultDiffuseMaterial();
    // A default material with a meta pass would be used in place of the plain one, and the message
    // expected below would not be logged.
    if (fallback != nullptr && GetMetaShaderPassIndex(fallback) != -1)
        GTEST_SKIP() << "the default material has a meta pass here";
    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    AlbedoRendererObject a;
    a.m_InstanceID = MakeRenderer("NoMeta", plain).GetInstanceID();
    // The two objects get different scale-offsets, so the value left on the device tells which one
    // was drawn last.
    a.m_LightmapST = Vector4f(0.5F, 0.5F, 0.0F, 0.0F);
    objects.push_back(a);
    AlbedoRendererObject b;
    b.m_InstanceID = MakeRenderer("Meta", lit).GetInstanceID();
    b.m_LightmapST = Vector4f(0.25F, 0.25F, 0.5F, 0.5F);
    objects.push_back(b);

    // Capture starts after the shader and objects are made, so their own log lines cannot disturb
    // the count.
    LogCapture log;
    Image image;
    ASSERT_TRUE(RenderObjects(kRenderTextureAlbedo, 4, 4, objects, kGIRenderAlbedo, image));
    const std::string line = std::string("GI: material '") + (fallback != nullptr ? fallback->GetName() : "N/A") +
                             "' does not have Meta pass, and could not find default material. Object 'NoMeta' will "
                             "not be affecting GI.\n";
    // Filled and wireframe passes each name it; the object with a meta pass is not named and, as the
    // last one drawn, leaves its scale-offset on the device.
    ASSERT_EQ(2u, log.Count()) << log.Text();
    EXPECT_EQ(line, log.Lines()[0].text);
    EXPECT_EQ(line, log.Lines()[1].text);
    EXPECT_EQ(b.m_LightmapST, m_Device.GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(62)))
        << "the last object drawn leaves its scale-offset";
}

namespace
{
// Player settings of the colour space given, installed for the scope.
struct InstalledColorSpace
{
    explicit InstalledColorSpace(int space)
        : settings(static_cast<PlayerSettings*>(
              Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault)))
    {
        settings->SetColorSpace(space);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
    }
    ~InstalledColorSpace()
    {
        // The earlier settings go back before these are destroyed, so the context never holds a
        // pointer to a dead object.
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, saved);
        DestroySingleObject(settings);
    }
    // A member initialiser runs before the constructor's body, so this reads the pointer that was
    // there before the new settings replace it.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    PlayerSettings* settings;
};

// Reads a float from the default pass properties. A missing property gives -1, which none of the
// expected values (0, 1 and 0.25) can be confused with.
float PassFloat(const char* name)
{
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    const int at = sheet.FindProperty(Lumivex::FastPropertyName(name), ShaderPropertySheet::kFloat);
    return at >= 0 ? *sheet.GetFloatValue(at) : -1.0F;
}
} // namespace

// Both images go to an 8-bit ARGB target; in linear space the albedo's is sRGB (as the textures it
// samples) and the emission's stays linear, so values above the sRGB curve are kept as they are.
// The shaders are told the colour space and one over the albedo boost.
TEST_F(GIAlbedoRenderTest, TheTargetIsARGB32SRGBForAlbedoInLinearSpaceOnlyAndTheShadersAreToldTheSpaceAndBoost)
{
    struct Case
    {
        int space;
        eRenderTextureType type;
        int renderType;
        bool srgb;
        float useLinear;
    };
    // Albedo in linear space is the one case with an sRGB target; the flag given to the shaders
    // follows the colour space alone and not the image type.
    const Case cases[] = {
        {kLinearColorSpace, kRenderTextureAlbedo, kGIRenderAlbedo, true, 1.0F},
        {kLinearColorSpace, kRenderTextureEmission, kGIRenderRealtimeEmission, false, 1.0F},
        {kGammaColorSpace, kRenderTextureAlbedo, kGIRenderAlbedo, false, 0.0F},
        {kGammaColorSpace, kRenderTextureEmission, kGIRenderRealtimeEmission, false, 0.0F},
    };
    GISettings& gi = GetGISettings();
    const float savedBoost = gi.m_AlbedoBoost;
    // One over 4 is exactly 0.25 in a float, so the shader value can be compared for equality.
    gi.m_AlbedoBoost = 4.0F;
    dynamic_array<AlbedoRendererObject> none(kMemTempAlloc);
    std::vector<RenderBufferManager::RenderTextureParameters> requests;
    // The filter notes each render texture request and returns true to let it go on to the pool.
    m_Buffers->SetRequestFilter(
        [](const RenderBufferManager::RenderTextureParameters& parameters, void* user)
        {
            static_cast<std::vector<RenderBufferManager::RenderTextureParameters>*>(user)->push_back(parameters);
            return true;
        },
        &requests);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.space == kLinearColorSpace ? "linear " : "gamma ") +
                     (c.type == kRenderTextureAlbedo ? "albedo" : "emission"));
        // Lives for one pass of the loop, so the next case starts from the earlier settings again.
        const InstalledColorSpace space(c.space);
        // A known starting state: in the sRGB case the write flag must go on for the render and be
        // off again after it.
        m_Device.srgbWrite = false;
        requests.clear();
        Image image;
        ASSERT_TRUE(RenderObjects(c.type, 4, 4, none, c.renderType, image));
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(int(kRTFormatARGB32), requests[0].colorFormat);
        EXPECT_EQ(c.srgb, requests[0].sRGB);
        EXPECT_EQ(4, requests[0].width);
        EXPECT_EQ(4, requests[0].height);
        // readSRGBWrite is compared as the state during the render, srgbWrite as the state after
        // it.
        EXPECT_EQ(c.srgb, m_Device.readSRGBWrite) << "the device writes as its target is";
        EXPECT_FALSE(m_Device.srgbWrite) << "and is given back its own state";
        EXPECT_EQ(c.useLinear, PassFloat("tavlo_UseLinearSpace"));
        EXPECT_EQ(0.25F, PassFloat("tavlo_OneOverOutputBoost"));
    }
    // The filter's user pointer is a local vector, so the filter must not outlive this test.
    m_Buffers->SetRequestFilter(nullptr, nullptr);
    gi.m_AlbedoBoost = savedBoost;
}

// A material's emission is drawn only when its flags say it has the kind asked for; one that has
// none leaves the emission image as cleared, while its albedo is drawn.
TEST_F(GIAlbedoRenderTest, AMaterialIsDrawnIntoTheEmissionOnlyWhenItsFlagsGiveItThatKindOfEmission)
{
    m_Device.SetRendererType(kGfxRendererNull);
    SampleScene::StoredShader stored = SampleScene::MakeMetaColorShader();
    Shader* meta = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    m_Device.SetRendererType(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, meta);
    m_Objects.push_back(meta);
    Material* material = MakeMaterial(meta);
    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    AlbedoRendererObject object;
    object.m_InstanceID = MakeRenderer("Lit", material).GetInstanceID();
    // Scale 1 and offset 0, so the object covers the whole image.
    object.m_LightmapST = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
    objects.push_back(object);

    struct Case
    {
        uint32_t flags;
        int renderType;
        bool drawn;
    };
    // 1 real-time, 2 baked, 4 black: black or both kinds never count as real-time emission.
    const Case cases[] = {
        {0, kGIRenderRealtimeEmission, false}, {4, kGIRenderRealtimeEmission, false},
        {5, kGIRenderRealtimeEmission, false}, {2, kGIRenderRealtimeEmission, false},
        {1, kGIRenderRealtimeEmission, true},  {2, kGIRenderBakedEmission, true},
        {6, kGIRenderBakedEmission, false},    {1, kGIRenderBakedEmission, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " render type " + std::to_string(c.renderType));
        // Flags combine by addition: 6 is baked (2) plus black (4), so baked emission is not
        // drawn, while 2 alone is.
        material->SetGlobalIlluminationFlags(c.flags);
        Image image;
        // The material's counter only adds up, so each render is measured as a difference from a
        // value read just before it.
        int passes = material->GetSetPassCount();
        ASSERT_TRUE(RenderObjects(kRenderTextureAlbedo, 4, 4, objects, kGIRenderAlbedo, image));
        EXPECT_EQ(2, material->GetSetPassCount() - passes)
            << "the albedo is drawn filled and as wireframe, whatever the flags";
        // Read again, or the two albedo passes would be counted as emission.
        passes = material->GetSetPassCount();
        // Succeeds even when the material is skipped: an image with nothing drawn is a valid
        // result, and only the pass count tells the cases apart.
        ASSERT_TRUE(RenderObjects(kRenderTextureEmission, 4, 4, objects, c.renderType, image));
        EXPECT_EQ(c.drawn ? 2 : 0, material->GetSetPassCount() - passes);
    }
}
