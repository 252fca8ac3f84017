// Forward lighting of one object: the per-object light lists, which lights become the main,
// per-pixel, per-vertex or SH lights (with the fades between them), and the built-in values and
// keywords each lit pass is set up with.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/PrePassRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Tests/Support/LightProbesWriter.h"

// Places a render node as its renderer would: the box as both its local and world bounds, under
// an identity world matrix.
static void PlaceNode(RenderNode& node, const AABB& box)
{
    TransformInfo& transform = node.rendererData.m_TransformInfo;
    transform.worldMatrix.SetIdentity();
    transform.worldAABB = transform.localAABB = box;
    transform.transformType = 0;
}

// Builds a lighting scene by hand and reads back what the forward code makes of it. Record creates
// a light, Activate puts it on the active list, and Find or a direct culling call picks the lights
// for an object. The setup functions then write to the current device, where Builtin reads the
// values, while LightKeywords reads the pass context.
class ForwardLightsTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        // The device in place is remembered so that TearDown can put it back; m_Device is a member
        // and must not stay current once the fixture is gone.
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The active entries were built from the records, so they go first. The explicit
        // clear_dealloc calls free the storage here, because the member destructors run only after
        // LightFixture::TearDown has finished.
        m_Active.Clear();
        m_Active.lights.clear_dealloc();
        m_Blocks.clear_dealloc();
        for (SharedLightData* light : m_Records)
            light->Release();
        SetGfxDevice(m_SavedDevice);
        LightFixture::TearDown();
    }
    // A record of the type at position, its forward axis (0, -1, 0), intensity 1, colour c.
    SharedLightData& Record(int type, const Vector3f& position = Vector3f(0, 0, 0),
                            const ColorRGBAf& c = ColorRGBAf(1, 1, 1, 1))
    {
        // The fixture keeps the record in m_Records and gives it one Release in TearDown, so tests
        // must not release it themselves. Records are held by pointer, so a returned reference
        // stays valid while further ones are made.
        SharedLightData* light = TAVLO_NEW(SharedLightData, kMemDefault)(kMemDefault);
        light->m_Type = type;
        light->m_Color = c;
        // Columns: x, y (0, 0, 1), z (0, -1, 0), position.
        Matrix4x4f& m = light->m_LocalToWorld;
        m.SetIdentity();
        m.Get(1, 1) = 0.0f;
        m.Get(2, 1) = 1.0f;
        m.Get(1, 2) = -1.0f;
        m.Get(2, 2) = 0.0f;
        m.Get(0, 3) = position.x;
        m.Get(1, 3) = position.y;
        m.Get(2, 3) = position.z;
        // The inverse has to follow the matrix written by hand above. Precalc comes last because
        // it works from the fields set so far; a test that later changes the range, angle,
        // intensity or baked index and needs the derived values to follow calls it again.
        InvertMatrix4x4_Full(m.GetPtr(), light->m_WorldToLocal.GetPtr());
        light->Precalc();
        m_Records.push_back(light);
        return *light;
    }
    // Appends an active record as culling makes it, importance aside.
    ActiveLight& Activate(SharedLightData& light, int renderMode = kLightRenderModeAuto)
    {
        // The mode is written to both the record and the active entry so that the two agree. The
        // returned reference points into m_Active.lights, so use it before the next Activate,
        // since growing the array can move its entries.
        light.m_RenderMode = renderMode;
        ActiveLight& a = m_Active.Append(light);
        a.lightType = light.m_Type;
        a.lightRenderMode = renderMode;
        a.cullingMask = light.m_CullingMask;
        a.hasCookie = light.m_HasCookie;
        a.isVisible = true;
        a.luminance = LightLuminance(light);
        const Vector3f p = light.GetWorldPosition();
        a.position = p;
        a.boundingSphere = Vector4f(p.x, p.y, p.z, light.m_Range);
        // A cube with the range as half-size around the light. It fits a point light; the spot
        // light test replaces it with a box around its cone.
        a.boundingBox = AABB(p, Vector3f(light.m_Range, light.m_Range, light.m_Range));
        // numDirLights is set to the length of the list, not counted up, so directional lights
        // have to be activated before all others. Every other type is counted as a visible point
        // light; tests with spot or off-screen lights move that count themselves.
        if (light.m_Type == kLightDirectional)
            m_Active.numDirLights = m_Active.lights.size();
        else
            ++m_Active.numVisiblePointLights;
        return a;
    }
    // The block that FindForwardLightsForObject appends for a node at the origin.
    const ForwardLightsBlock& Find(const std::vector<CulledLight>& lights, uint8_t flags, int pixelLightCount)
    {
        // Clearing first puts the new block at offset 0, where the cast below reads it. The
        // returned reference lives in m_Blocks, so the next Find invalidates it: finish checking
        // one block before asking for another.
        m_Blocks.clear();
        RenderNode node;
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        FindForwardLightsParams params;
        params.flags = flags;
        params.pixelLightCount = pixelLightCount;
        params.ambientProbe.SetZero();
        // A marker for the SH checks: 0.25 in the result means the ambient probe alone, 0 means
        // that it was not used, and another value means that lights were added to it.
        params.ambientProbe.sh[0] = 0.25f;
        FindForwardLightsForObject(m_Blocks, lights.data(), uint32_t(lights.size()), m_Active, node, false, params);
        return *reinterpret_cast<const ForwardLightsBlock*>(m_Blocks.data());
    }
    // Turns light pointers back into list positions by subtracting the start of m_Active.lights,
    // so tests can compare plain numbers. It works only for pointers into that array.
    std::vector<int> Indices(const ActiveLight* const* lights, int count) const
    {
        std::vector<int> indices;
        for (int i = 0; i < count; ++i)
            indices.push_back(int(lights[i] - m_Active.lights.data()));
        return indices;
    }
    // Reads from whichever device is current, not from m_Device, so it also serves the test that
    // installs its own. An unknown name fails the test and yields -9 in all components, which
    // keeps the index -1 away from the parameter table.
    static Vector4f Builtin(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index) : Vector4f(-9, -9, -9, -9);
    }
    // Lists the enabled light keywords by name, separated by spaces, with VERTEXLIGHT_ON last. The
    // name table is indexed by keyword number, so its order has to match keywords 0 to 4; no
    // enabled keyword gives an empty string.
    static std::string LightKeywords(const ShaderPassContext& context)
    {
        static const char* const kNames[] = {"SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE"};
        std::string text;
        for (int k = 0; k < 5; ++k)
            if (context.keywords.IsEnabled(k))
                text += std::string(text.empty() ? "" : " ") + kNames[k];
        if (context.keywords.IsEnabled(kKeywordVertexLightOn))
            text += std::string(text.empty() ? "" : " ") + "VERTEXLIGHT_ON";
        return text;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    ActiveLights m_Active;
    std::vector<SharedLightData*> m_Records;
    // Raw bytes that FindForwardLightsForObject appends its blocks to; Find and the light probe
    // tests view the start as a ForwardLightsBlock.
    dynamic_array<uint8_t> m_Blocks{kMemDefault};
};

TEST_F(ForwardLightsTest, PixelVertexAndSHLightsFollowTheCountImportanceAndFades)
{
    // Light i stands at x = i and gets list position i, so the indices in the expected lists below
    // name the lights directly. Importance comes from the CulledLight values passed to Find, not
    // from these positions.
    for (int i = 0; i < 10; ++i)
        Activate(Record(kLightPoint, Vector3f(float(i), 0, 0)));
    const std::vector<CulledLight> three = {{0, 10.0f}, {1, 6.0f}, {2, 5.0f}};
    // The lead of the last pixel light over the first light left out, relative to the lead of the
    // strongest one: 1 / 5.001, about 0.2. So light 1 draws at about a fifth of its strength per
    // pixel, and would vanish smoothly if light 2 overtook it.
    const float fade = (6.0f - 5.0f) / (10.0f - 5.0f + 0.001f);

    // Two pixel lights; the second is the last automatic one and fades into the third: the rest of
    // it draws as the first vertex light.
    const ForwardLightsBlock& pixel = Find(three, 0, 2);
    EXPECT_EQ(std::vector<int>({0, 1}), Indices(pixel.GetAddLights(), pixel.addLightCount));
    EXPECT_EQ(std::vector<int>({1, 2}), Indices(pixel.GetVertexLights(), pixel.vertexLightCount));
    EXPECT_NEAR(fade, pixel.lastAddLightFade, 1e-6f);
    EXPECT_EQ(1.0f, pixel.lastVertexLightFade);
    EXPECT_EQ(nullptr, pixel.mainLight);
    EXPECT_EQ(0.25f, pixel.sh.sh[0]) << "the ambient probe";

    // A lightmapped renderer drops every light that is not per-pixel, and no faded copy is made.
    const ForwardLightsBlock& lightmapped = Find(three, kForwardLightsLightmapped, 2);
    EXPECT_EQ(2, lightmapped.addLightCount);
    EXPECT_EQ(0, lightmapped.vertexLightCount);
    EXPECT_NEAR(fade, lightmapped.lastAddLightFade, 1e-6f);

    // Neighbours 1000 or more apart in importance (across render-mode biases): no fade.
    const ForwardLightsBlock& apart = Find({{0, 2000.0f}, {1, 6.0f}, {2, 5.0f}}, 0, 2);
    // The plain formula would give 1 / 1995.001 and nearly switch light 1 off, although the large
    // gap comes from light 0 alone. At full strength it leaves no rest to draw, so it does not
    // appear among the vertex lights either.
    EXPECT_EQ(1.0f, apart.lastAddLightFade);
    EXPECT_EQ(std::vector<int>({2}), Indices(apart.GetVertexLights(), apart.vertexLightCount));

    // Pixel light count 1 with two point lights: one per pixel, the other per vertex.
    const ForwardLightsBlock& one = Find({{0, 3.0f}, {1, 2.0f}}, 0, 1);
    EXPECT_EQ(std::vector<int>({0}), Indices(one.GetAddLights(), one.addLightCount));
    EXPECT_EQ(std::vector<int>({1}), Indices(one.GetVertexLights(), one.vertexLightCount));

    // A shader without an additive pass gets vertex lights up to 4, the rest in SH.
    std::vector<CulledLight> six;
    // Importances fall from 10 to 5, because the list is handed over best first, as culling
    // delivers it.
    for (int i = 0; i < 6; ++i)
        six.push_back({i, 10.0f - float(i)});
    const ForwardLightsBlock& noAdd = Find(six, kForwardLightsNoAdditivePass, 4);
    EXPECT_EQ(0, noAdd.addLightCount);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), Indices(noAdd.GetVertexLights(), noAdd.vertexLightCount));
    EXPECT_NE(0.25f, noAdd.sh.sh[0]) << "lights 4 and 5 were added to the SH";

    // Vertex-lit shaders take the first 8 lights per vertex and nothing in SH.
    std::vector<CulledLight> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({i, 10.0f - float(i)});
    const ForwardLightsBlock& vertexLit = Find(ten, kForwardLightsVertexLit, 4);
    EXPECT_EQ(0, vertexLit.addLightCount);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7}), Indices(vertexLit.GetVertexLights(), 8));
    // Not even the ambient probe's 0.25 is in the SH here, and lights 8 and 9 were dropped instead
    // of being added to it.
    EXPECT_EQ(0.0f, vertexLit.sh.sh[0]);
}

TEST_F(ForwardLightsTest, TheMainLightIsTheFirstDirectionalWithoutCookie)
{
    SharedLightData& sun = Record(kLightDirectional);
    SharedLightData& cookied = Record(kLightDirectional);
    Activate(sun);
    // Activate does not set this flag, so a test that wants a main light raises it by hand, with
    // the directional light at position 0.
    m_Active.hasMainLight = true;
    ActiveLight& withCookie = Activate(cookied);
    // The cookie is set on the active entry only; the record has none. Both lights are otherwise
    // alike, so the cookie alone decides which of them draws per pixel.
    withCookie.hasCookie = true;
    // The main light is in the passed list too, yet it must not come back among the additive
    // lights, or the object would be lit by it twice.
    const ForwardLightsBlock& block = Find({{0, 1.0f}, {1, 1.0f}}, 0, 4);
    EXPECT_EQ(&m_Active.lights[0], block.mainLight);
    // A directional light with a cookie is never the base-pass light: it draws per pixel.
    EXPECT_EQ(std::vector<int>({1}), Indices(block.GetAddLights(), block.addLightCount));
    // With no pixel lights left it goes into the SH.
    const ForwardLightsBlock& none = Find({{0, 1.0f}, {1, 1.0f}}, 0, 0);
    EXPECT_EQ(0, none.addLightCount + none.vertexLightCount);
    EXPECT_NE(0.25f, none.sh.sh[0]);
    // A light on a layer the main light does not reach gets no main light.
    m_Active.lights[0].cullingMask = 0;
    EXPECT_EQ(nullptr, Find({}, 0, 4).mainLight);
}

TEST_F(ForwardLightsTest, TheBasePassCarriesTheMainLightsDirectionAndLinearColour)
{
    SharedLightData& sun = Record(kLightDirectional, Vector3f(0, 0, 0), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    sun.m_Intensity = 1.5f;
    // The project is linear only while Precalc runs. The linear colours expected further down
    // therefore have to come from what Precalc stored in the record, not from a conversion during
    // pass setup.
    m_PlayerSettings->SetColorSpace(kLinearColorSpace);
    sun.Precalc();
    m_PlayerSettings->SetColorSpace(kGammaColorSpace);
    Activate(sun);
    m_Active.hasMainLight = true;
    SharedLightData& point = Record(kLightPoint, Vector3f(1, 2, 3));
    point.m_Range = 5.0f;
    point.Precalc();
    Activate(point);
    // Only the point light is in the list, yet the sun is still found, since the main light is
    // taken from the active lights. With no additive pass and no pixel lights, the point light has
    // to go per vertex.
    const ForwardLightsBlock& block = Find({{1, 1.0f}}, kForwardLightsNoAdditivePass, 0);
    ASSERT_EQ(&m_Active.lights[0], block.mainLight);
    ASSERT_EQ(1, block.vertexLightCount);

    ShaderPassContext context;
    // Switched on beforehand to show that the setup turns off a light keyword left by an earlier
    // pass.
    context.keywords.Enable(kKeywordSpot);
    SetupForwardBaseLights(block, context, TextureRef(), TextureRef());
    EXPECT_EQ(Vector4f(0, 1, 0, 0), Builtin("_WorldSpaceLightPos0")) << "towards the light, w 0";
    const Vector4f color = Builtin("_LightColor0");
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.75f), color.x) << "colour × intensity, linear";
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.375f), color.y);
    EXPECT_FLOAT_EQ(1.5f, color.w) << "alpha is not converted";
    EXPECT_EQ("DIRECTIONAL VERTEXLIGHT_ON", LightKeywords(context));
    // Each of these vectors holds one coordinate for four vertex lights, so the light at (1, 2, 3)
    // puts 1 in the first slot of X and 3 in the first slot of Z, and empty slots stay 0.
    EXPECT_EQ(Vector4f(1, 0, 0, 0), Builtin("tavlo_4LightPosX0"));
    EXPECT_EQ(Vector4f(3, 0, 0, 0), Builtin("tavlo_4LightPosZ0"));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), Builtin("tavlo_4LightAtten0")) << "25 / 5², then empty slots";
    EXPECT_EQ(Vector4f(1, 1, 1, 1), Builtin("tavlo_LightColor0"));
    // Empty slots have an attenuation of 1 but a black colour, so the colour is what keeps them
    // from adding light.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("tavlo_LightColor1"));

    // Without a main light or vertex lights: zero light, vertex lights off, keywords untouched.
    m_Active.lights[0].cullingMask = 0;
    const ForwardLightsBlock& unlit = Find({}, kForwardLightsNoAdditivePass, 0);
    ASSERT_EQ(nullptr, unlit.mainLight);
    SetupForwardBaseLights(unlit, context, TextureRef(), TextureRef());
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("_WorldSpaceLightPos0"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("_LightColor0"));
    EXPECT_EQ("DIRECTIONAL", LightKeywords(context));
}

TEST_F(ForwardLightsTest, AdditivePassesSetTheLightTypeKeywordPositionAndLightSpace)
{
    const struct
    {
        int type;
        bool cookie;
        const char* keywords;
    } kCases[] = {
        {kLightSpot, false, "SPOT"},
        {kLightDirectional, false, "DIRECTIONAL"},
        {kLightDirectional, true, "DIRECTIONAL_COOKIE"},
        {kLightPoint, false, "POINT"},
        {kLightPoint, true, "POINT_COOKIE"},
        {kLightArea, false, ""},
    };
    for (const auto& c : kCases)
    {
        SharedLightData& light = Record(c.type, Vector3f(2, 3, 4));
        light.m_HasCookie = c.cookie;
        ShaderPassContext context;
        // All five keywords start enabled, so every case also checks that the other four are
        // switched off; the area light has to leave none.
        for (int k = 0; k < 5; ++k)
            context.keywords.Enable(k);
        SetupLightShaderKeyword(light, context);
        EXPECT_EQ(c.keywords, LightKeywords(context)) << c.type << " " << c.cookie;
    }

    SharedLightData& point = Record(kLightPoint, Vector3f(2, 3, 4));
    point.m_Range = 4.0f;
    point.Precalc();
    ShaderPassContext context;
    SetupForwardAddLight(point, 0.5f, context, TextureRef(), TextureRef(), TextureRef());
    EXPECT_EQ(Vector4f(2, 3, 4, 1), Builtin("_WorldSpaceLightPos0"));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), Builtin("_LightColor0")) << "the weight scales all four";
    EXPECT_EQ("POINT", LightKeywords(context));
    // The light matrix maps the light's range to distance 1 around it.
    Matrix4x4f toLight;
    ASSERT_TRUE(CalculateLightMatrix(point, toLight));
    // The light is at (2, 3, 4) with range 4, so (6, 3, 4) lies exactly on its edge and has to map
    // to length 1, while the light's own position maps to 0.
    const Vector3f edge = toLight.MultiplyPoint3(Vector3f(6, 3, 4));
    EXPECT_NEAR(1.0f, std::sqrt(Dot(edge, edge)), 1e-5f);
    EXPECT_NEAR(0.0f, toLight.MultiplyPoint3(Vector3f(2, 3, 4)).x, 1e-5f);
    EXPECT_FALSE(CalculateLightMatrix(Record(kLightDirectional), toLight)) << "no cookie: nothing to write";
}

TEST_F(ForwardLightsTest, PerObjectListsHoldTheLightsThatReachTheObjectBestFirst)
{
    RenderNodeQueue queue(kMemDefault);
    queue.GetNodes().resize_initialized(3, RenderNode());
    queue.SetNodeCount(3);
    PlaceNode(queue.GetNode(0), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    PlaceNode(queue.GetNode(1), AABB(Vector3f(100, 0, 0), Vector3f(1, 1, 1)));
    PlaceNode(queue.GetNode(2), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // Marks node 2 as lightmapped. It shares its box with node 0, so a difference between their
    // lists can only come from the lightmap.
    queue.GetNode(2).rendererData.m_LightmapIndex[0] = 0;

    SharedLightData& plain = Record(kLightDirectional);
    SharedLightData& shadowed = Record(kLightDirectional);
    shadowed.m_Shadows.m_Type = 1;
    Activate(plain);
    Activate(shadowed);
    SharedLightData& near = Record(kLightPoint, Vector3f(3, 0, 0));
    near.m_Range = 5.0f;
    // This light is both important and baked: the first puts it at the head of node 0's list, the
    // second removes it from the lightmapped node 2.
    Activate(near, kLightRenderModeImportant).lightmapBakeType = 1;
    SharedLightData& offscreen = Record(kLightPoint, Vector3f(-3, 0, 0));
    offscreen.m_Range = 5.0f;
    Activate(offscreen);
    // Moves the last light from the visible to the off-screen count. Its isVisible flag stays
    // true, so the off-screen mark expected below rests on these counts and on the light standing
    // behind the visible ones.
    --m_Active.numVisiblePointLights;
    ++m_Active.numOffscreenPointLights;

    PerObjectLightCullingOutput output;
    CullAllPerObjectLights(1, queue, m_Active, output);
    // Culling can run in jobs, so the offsets and lights may be read only after this wait.
    output.Sync();
    ASSERT_EQ(4u, output.offsets.size());
    // A node's lights run from its own offset to the next node's, which is why three nodes need
    // four offsets. The top bit of an offset is the off-screen mark and has to be masked away
    // before it is used as an index.
    auto list = [&](int node)
    {
        std::vector<int> indices;
        const uint32_t begin = output.offsets[size_t(node)] & kPerObjectLightsOffsetMask;
        const uint32_t end = output.offsets[size_t(node) + 1] & kPerObjectLightsOffsetMask;
        for (uint32_t i = begin; i < end; ++i)
            indices.push_back(output.lights[i].lightIndex);
        return indices;
    };
    // Important first (bias 1000), then the shadowed directional (×16), then the others.
    EXPECT_EQ(std::vector<int>({2, 1, 0, 3}), list(0));
    EXPECT_NE(0u, output.offsets[0] & kPerObjectLightsOffscreenBit);
    // Out of range of both point lights: only the directional ones, no off-screen mark.
    EXPECT_EQ(std::vector<int>({1, 0}), list(1));
    EXPECT_EQ(0u, output.offsets[1] & kPerObjectLightsOffscreenBit);
    // A lightmapped node gets no baked light that is still drawn in real time.
    EXPECT_EQ(std::vector<int>({1, 0, 3}), list(2));
    // The closing offset carries no mark, so it equals the total number of entries without
    // masking.
    EXPECT_EQ(output.lights.size(), size_t(output.offsets[3]));
}

namespace
{
// Keeps the view matrix it is given and logs scissor changes.
class LightScissorDevice : public NullGfxDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& matrix) override { m_View = matrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    // Writes each call as a line of text, so one string comparison checks both the rectangles and
    // the order of the calls.
    void SetScissorRect(const RectInt& r) override
    {
        log += "scissor " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
               std::to_string(r.height) + "\n";
    }
    void DisableScissor() override { log += "no scissor\n"; }

    Matrix4x4f m_View = Matrix4x4f::identity;
    std::string log;
};
} // namespace

TEST_F(ForwardLightsTest, LightRectanglesScissorInsideTheViewportAndThePreviousStateReturns)
{
    LightScissorDevice device;
    // Both rectangles are fractions of the viewport, one for each eye; the second covers all of
    // it, which makes the chosen one easy to tell in the log.
    const Rectf rects[2] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0, 0, 1, 1)};
    const Rectf viewport(10, 20, 200, 100);
    // Without the fourth argument set, the viewport origin is added: x is 10 + 0.25 × 200 = 60 and
    // y is 20 + 0.5 × 100 = 70. The next call sets it and leaves the origin out, giving 50 and 50.
    SetLightScissorRect(rects, false, viewport, false, device);
    SetLightScissorRect(rects, false, viewport, true, device);
    // Clearing either brings back the given rectangle or, when scissoring was off before, disables
    // it.
    ClearScissorRect(true, RectInt(1, 2, 3, 4), device);
    ClearScissorRect(false, RectInt(1, 2, 3, 4), device);
    EXPECT_EQ("scissor 60 70 100 25\nscissor 50 50 100 25\nscissor 1 2 3 4\nno scissor\n", device.log);

    // A stereo light scissored to the first eye's rectangle while the right eye drew.
    device.log.clear();
    device.SetStereoActiveEye(kStereoscopicEyeRight);
    // Only a stereo light looks at the active eye. With the right eye active it takes the second
    // rectangle, while the call after it, not stereo, still takes the first.
    SetLightScissorRect(rects, true, viewport, true, device);
    SetLightScissorRect(rects, false, viewport, true, device);
    device.SetStereoActiveEye(kStereoscopicEyeLeft);
    SetLightScissorRect(rects, true, viewport, true, device);
    EXPECT_EQ("scissor 0 0 200 100\nscissor 50 50 100 25\nscissor 50 50 100 25\n", device.log);
}

TEST_F(ForwardLightsTest, VertexLitPassesGetUpToEightLightsInViewSpace)
{
    LightScissorDevice device;
    // The device is local to this test, so the fixture's one has to be current again before the
    // function ends. The checks in between do not return early on failure, so the last line is
    // reached.
    SetGfxDevice(&device);
    // A view that moves the world by (0, 0, -5) and turns it half around y.
    Matrix4x4f view;
    view.SetIdentity();
    // Together these entries map (x, y, z) to (-x, y, -z - 5), which takes the spot light at (1,
    // 2, 3) to (-1, 2, -8). Directions skip the -5: the directional light's axis (0, 0, 1) turns
    // to (0, 0, -1) and is then negated to point towards the light.
    view.Get(0, 0) = -1.0f;
    view.Get(2, 2) = -1.0f;
    view.Get(2, 3) = -5.0f;
    device.SetViewMatrix(view);

    GfxVertexLight lights[2];
    lights[0].type = kLightDirectional;
    lights[0].position = Vector4f(0, 0, 1, 0); // forward axis
    lights[0].color = ColorRGBAf(1, 0.5f, 0.25f, 1);
    lights[0].spotAngle = -1.0f;
    lights[1].type = kLightSpot;
    lights[1].position = Vector4f(1, 2, 3, 1);
    lights[1].spotDirection = Vector4f(1, 0, 0, 0);
    lights[1].spotAngle = 60.0f;
    lights[1].quadAtten = 0.25f;
    lights[1].range = 10.0f;
    ShaderPassContext context;
    SetupVertexLightShaderParams(2, lights, context);
    EXPECT_EQ(Vector4f(1, 0.5f, 0.25f, 1), Builtin("tavlo_LightColor0"));
    EXPECT_EQ(Vector4f(0, 0, 1, 0), Builtin("tavlo_LightPosition0")) << "towards the light, rotated only";
    EXPECT_EQ(Vector4f(-1, 2, -8, 1), Builtin("tavlo_LightPosition1"));
    EXPECT_EQ(Vector4f(1, 0, 0, 0), Builtin("tavlo_SpotDirection1"));
    const Vector4f atten = Builtin("tavlo_LightAtten1");
    // The cone fades between the half angle, 30° for a spot angle of 60°, and half of that, 15°.
    // The second component scales this band to 1: 1 / (0.9659 - 0.8660) is about 10, hence the
    // wider tolerance. The last component is the squared range, 10 × 10.
    const float cosOut = std::cos(30.0f / 180.0f * 3.1415927f);
    const float cosIn = std::cos(15.0f / 180.0f * 3.1415927f);
    EXPECT_NEAR(cosOut, atten.x, 1e-5f);
    EXPECT_NEAR(1.0f / (cosIn - cosOut), atten.y, 1e-2f);
    EXPECT_EQ(0.25f, atten.z);
    EXPECT_EQ(100.0f, atten.w);
    EXPECT_EQ(Vector4f(-1, 1, 0, 0), Builtin("tavlo_LightAtten0")) << "not a spot light";
    // Slots past the given lights are filled with black and a fixed direction, up to slot 7, so
    // nothing from an earlier draw remains in them.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("tavlo_LightColor2"));
    EXPECT_EQ(Vector4f(0, 0, 1, 0), Builtin("tavlo_LightPosition7"));
    EXPECT_EQ(Vector4f(2, 0, 1, 0), Builtin("tavlo_VertexLightParams"));
    EXPECT_EQ("SPOT", LightKeywords(context));

    // Only a point light: "POINT"; none: no light keyword and a count of 0.
    lights[1].spotAngle = -1.0f;
    SetupVertexLightShaderParams(2, lights, context);
    EXPECT_EQ("POINT", LightKeywords(context));
    // With a count of 0 the light pointer may be null.
    SetupVertexLightShaderParams(0, nullptr, context);
    EXPECT_EQ("", LightKeywords(context));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("tavlo_LightColor0"));
    EXPECT_EQ(Vector4f(0, 0, 1, 0), Builtin("tavlo_VertexLightParams"));
    SetGfxDevice(&m_Device);
}

TEST_F(ForwardLightsTest, ASpotLightReachesOnlyObjectsInsideItsCone)
{
    // Pointing down from the origin, range 10, a 30° cone: at depth 1 it is about 0.27 wide.
    SharedLightData& spot = Record(kLightSpot);
    spot.m_Range = 10.0f;
    spot.m_SpotAngle = 30.0f;
    // The cotangent used for the box comes from Precalc, so this has to follow the change of
    // angle.
    spot.Precalc();
    ActiveLight& a = Activate(spot);
    // The cone's half-width at its far end: 10 / cot 15° is about 2.68. The box then spans y from
    // 0 to -10 and that width to either side.
    const float side = 10.0f / spot.m_CotanHalfSpotAngle;
    a.boundingBox = AABB(Vector3f(0, -5, 0), Vector3f(side, 5, side));
    // Activate counted the spot light as a point light, so the count is moved over; otherwise it
    // would be culled by the wrong shape.
    --m_Active.numVisiblePointLights;
    ++m_Active.numVisibleSpotLights;

    // The object at (2, -1, 0) lies inside the light's bounding box but far outside the cone, so
    // only a real cone test rejects it. The one at depth 9.5 is inside because the cone is about
    // 2.55 wide there, and the last one encloses the tip.
    const struct
    {
        Vector3f centre;
        bool lit;
    } kCases[] = {
        {Vector3f(0, -5, 0), true}, {Vector3f(0, -9.5f, 2.0f), true}, {Vector3f(2, -1, 0), false},
        {Vector3f(0, 2, 0), false}, {Vector3f(0, -11, 0), false},     {Vector3f(0, -0.2f, 0), true},
    };
    RenderNodeQueue queue(kMemDefault);
    queue.GetNodes().resize_initialized(std::size(kCases), RenderNode());
    queue.SetNodeCount(uint32_t(std::size(kCases)));
    for (size_t i = 0; i < std::size(kCases); ++i)
        PlaceNode(queue.GetNode(uint32_t(i)), AABB(kCases[i].centre, Vector3f(0.25f, 0.25f, 0.25f)));
    PerObjectLightCullingOutput output;
    CullAllPerObjectLights(1, queue, m_Active, output);
    output.Sync();
    // The raw offsets can be compared without masking because no light here is off-screen, so the
    // top bit stays clear.
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(kCases[i].lit, output.offsets[i + 1] > output.offsets[i])
            << kCases[i].centre.x << " " << kCases[i].centre.y << " " << kCases[i].centre.z;
}

// Per-object lists were made node by node on the calling thread: the jobs give every node the same
// list as a node-by-node walk, with 1, 2 and 8 workers.
TEST_F(ForwardLightsTest, PerObjectListsFromJobsAreTheNodeByNodeListsOnAnyWorkerCount)
{
    // The test creates a queue for each worker count itself, so none may exist yet.
    ASSERT_FALSE(JobQueueCreated());
    // A fixed seed gives the same scene on every run, so a mismatch can be reproduced.
    std::mt19937 random(104);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Activate(Record(kLightDirectional));
    for (int i = 0; i < 40; ++i)
    {
        SharedLightData& light = Record(kLightPoint, Vector3f(unit(random) * 60 - 30, 0, unit(random) * 60 - 30));
        light.m_Range = 2.0f + unit(random) * 8.0f;
        // About a fifth of the lights reach layer 0 only, while the nodes are spread over layers 0
        // to 3, so the lists also depend on the layer masks.
        light.m_CullingMask = unit(random) < 0.2f ? 1u : ~0u;
        Activate(light, int(random() % 3)).cullingMask = light.m_CullingMask;
    }
    RenderNodeQueue queue(kMemDefault);
    const uint32_t kNodes = 3000;
    queue.GetNodes().resize_initialized(kNodes, RenderNode());
    queue.SetNodeCount(kNodes);
    for (uint32_t j = 0; j < kNodes; ++j)
    {
        PlaceNode(queue.GetNode(j), AABB(Vector3f(unit(random) * 70 - 35, unit(random) * 4 - 2, unit(random) * 70 - 35),
                                         Vector3f(0.5f, 0.5f, 0.5f)));
        queue.GetNode(j).layer = random() % 4;
    }
    dynamic_array<CulledLight> expected(kMemTempAlloc);
    std::vector<uint32_t> expectedOffsets;
    for (uint32_t j = 0; j < kNodes; ++j)
    {
        // The start has to be taken before the call, which appends this node's lights to the same
        // array. Its return value becomes bit 31, the same packing as in the offsets the jobs
        // produce.
        const uint32_t start = uint32_t(expected.size());
        expectedOffsets.push_back(start | (CullPerObjectLights(queue.GetNode(j), m_Active, expected) ? 1u << 31 : 0u));
    }
    expectedOffsets.push_back(uint32_t(expected.size()));
    // Guards the comparison against being trivial: the 3000 nodes must have more than two lights
    // each on average.
    ASSERT_GT(expected.size(), size_t(kNodes) * 2);
    for (const int workers : {1, 2, 8})
    {
        CreateJobQueue("Job", "Worker", workers);
        PerObjectLightCullingOutput output;
        CullAllPerObjectLights(1, queue, m_Active, output);
        // Shows that work really went to the jobs, since culling on the calling thread would make
        // the comparison prove nothing.
        EXPECT_FALSE(output.fence.IsEmpty());
        output.Sync();
        EXPECT_EQ(expectedOffsets, std::vector<uint32_t>(output.offsets.begin(), output.offsets.end())) << workers;
        ASSERT_EQ(expected.size(), output.lights.size()) << workers;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ(expected[i].lightIndex, output.lights[i].lightIndex) << workers << " workers, entry " << i;
            ASSERT_EQ(expected[i].sortKey, output.lights[i].sortKey) << workers << " workers, entry " << i;
        }
        // The queue has to go before the next round creates one with another number of workers.
        DestroyJobSystem();
    }
}

// On pre-pass and deferred cameras every node got a light list, also those the forward loop never
// draws: now only nodes with a material above queue 2500 or without a pass for the path get one.
TEST_F(ForwardLightsTest, PrePassAndDeferredCamerasListOnlyTheNodesDrawnForward)
{
    std::vector<Object*> objects;
    // Creates a shader with a single sub-shader made of the given passes. Like the material helper
    // below, it adds the object to the list that the end of the test destroys.
    auto shader = [&](const CameraTesting::TestSubShader::Passes& passes)
    {
        Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemDefault, kCreateObjectDefault));
        CameraTesting::BuildTestShader(*s, "Test/Lit", {CameraTesting::TestSubShader(passes)});
        objects.push_back(s);
        return s;
    };
    auto material = [&](Shader* s, int queue)
    {
        Material* m = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemDefault, kCreateObjectDefault));
        m->SetShader(s);
        m->SetCustomRenderQueue(queue);
        objects.push_back(m);
        return RenderNodeMaterial{m->GetInstanceID(), queue};
    };
    Shader* prepared = shader(
        {{"Forward", "ForwardBase"}, {"Base", "PrePassBase"}, {"Final", "PrePassFinal"}, {"Deferred", "Deferred"}});
    Shader* forwardOnly = shader({{"Forward", "ForwardBase"}});
    const RenderNodeMaterial kOpaque = material(prepared, -1);
    const RenderNodeMaterial kLate = material(prepared, 3000);
    const RenderNodeMaterial kForward = material(forwardOnly, -1);
    // One material that needs forward drawing is enough to list the whole node, as the second
    // entry shows. A node without materials draws nothing and gets no list on the pre-pass and
    // deferred paths.
    const struct
    {
        std::vector<RenderNodeMaterial> materials;
        bool listed; // on a pre-pass or deferred camera
    } kNodes[] = {
        {{kOpaque}, false}, {{kOpaque, kLate}, true}, {{kForward}, true}, {{}, false}, {{kOpaque, kOpaque}, false}};
    RenderNodeQueue queue(kMemDefault);
    queue.GetNodes().resize_initialized(std::size(kNodes), RenderNode());
    queue.SetNodeCount(uint32_t(std::size(kNodes)));
    // The nodes hold plain pointers to these material arrays, so they have to live until culling
    // is done. The pointers are taken in a second loop, once the outer vector has stopped growing.
    std::vector<std::vector<RenderNodeMaterial>> slots;
    for (size_t j = 0; j < std::size(kNodes); ++j)
    {
        RenderNode& node = queue.GetNode(uint32_t(j));
        PlaceNode(node, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        slots.push_back(kNodes[j].materials);
    }
    for (size_t j = 0; j < std::size(kNodes); ++j)
    {
        queue.GetNode(uint32_t(j)).materials = slots[j].data();
        queue.GetNode(uint32_t(j)).materialCount = int(slots[j].size());
    }
    // A device without the deferred pass's needs drops that pass: every node then draws forward.
    const bool deferred = prepared->GetLumivexShader()->GetSubShaderForRenderPath(kDeferredRenderPathGroup) >= 0;
    ASSERT_GE(prepared->GetLumivexShader()->GetSubShaderForRenderPath(kPrePassRenderPathGroup), 0);
    Activate(Record(kLightDirectional));
    // The vertex and forward paths list all five nodes, even the one without materials; the other
    // two use the listed flag. Without a usable deferred pass, the deferred path lists each node
    // that has a material.
    for (const int renderPath : {kRenderPathVertex, kRenderPathForward, kRenderPathPrePass, kRenderPathDeferred})
    {
        PerObjectLightCullingOutput output;
        CullAllPerObjectLights(renderPath, queue, m_Active, output);
        output.Sync();
        ASSERT_EQ(std::size(kNodes) + 1, output.offsets.size());
        for (size_t j = 0; j < std::size(kNodes); ++j)
            EXPECT_EQ(renderPath <= kRenderPathForward || kNodes[j].listed ||
                          (renderPath == kRenderPathDeferred && !deferred && !kNodes[j].materials.empty()),
                      output.offsets[j + 1] > output.offsets[j])
                << "render path " << renderPath << ", node " << j;
    }
    for (Object* object : objects)
        DestroySingleObject(object);
}

// A node lit through the scene's light probes took lights baked but drawn in real time only for
// their shadows, as if its lighting came from nowhere else.
TEST_F(ForwardLightsTest, AProbeLitNodeSkipsShadowOnlyBakedLightsUnlessVertexLit)
{
    LightProbes* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    LightProbes::LightProbeData data;
    // The four probes form one large tetrahedron around the origin, where each has a weight of
    // 0.25, so both nodes lie well inside the probe volume.
    data.positions = {Vector3f(-10, -10, -10), Vector3f(30, -10, -10), Vector3f(-10, 30, -10), Vector3f(-10, -10, 30)};
    data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3));
    probes->SetData(data);
    // The coefficients can all be 0, because the test is about which lights are listed and not
    // about the probe colour.
    SphericalHarmonicsL2 coefficients[4];
    for (SphericalHarmonicsL2& sh : coefficients)
        sh.SetZero();
    probes->SetBakedCoefficients(coefficients, 4);
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemDefault, kCreateObjectDefault));
    settings->Reset();
    settings->SetLightProbes(probes);
    // Culling finds the probes through the global lightmap settings, so the test swaps in its own
    // and keeps the previous ones to put back.
    Object* saved = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);

    SharedLightData& baked = Record(kLightPoint, Vector3f(1, 0, 0));
    // A baked light that is nevertheless on the active list, which is the case a probe-lit node
    // has to skip.
    Activate(baked).lightmapBakeType = 1;
    RenderNodeQueue queue(kMemDefault);
    queue.GetNodes().resize_initialized(2, RenderNode());
    queue.SetNodeCount(2);
    for (uint32_t j = 0; j < 2; ++j)
        PlaceNode(queue.GetNode(j), AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    queue.GetNode(1).rendererData.m_RendererFlags |= 1u << BaseRenderer::kLightProbeUsageShift; // blend probes
    for (const int renderPath : {kRenderPathVertex, kRenderPathForward})
    {
        PerObjectLightCullingOutput output;
        CullAllPerObjectLights(renderPath, queue, m_Active, output);
        output.Sync();
        ASSERT_EQ(3u, output.offsets.size());
        EXPECT_EQ(1u, output.offsets[1] - output.offsets[0]) << "a plain node takes it; render path " << renderPath;
        EXPECT_EQ(renderPath == kRenderPathVertex ? 1u : 0u, output.offsets[2] - output.offsets[1])
            << "the probe-lit node; render path " << renderPath;
    }
    // The old settings return before the test objects are destroyed, so the context does not point
    // at a destroyed object.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, saved);
    DestroySingleObject(settings);
    DestroySingleObject(probes);
}

// An object lit by light probes takes its SH from the probes of its cell (or the probe its explicit
// coordinates name) instead of the ambient probe; the other objects keep the ambient probe.
TEST_F(ForwardLightsTest, AProbeLitObjectsSHComesFromItsProbesNotTheAmbientProbe)
{
    SphericalHarmonicsL2 baked[4];
    for (int p = 0; p < 4; ++p)
    {
        baked[p].SetZero();
        baked[p].sh[0] = float(p + 1); // probe p: 1 + p in the first red coefficient
    }
    const LightProbeTetrahedron cell = {{0, 1, 2, 3}, {}, {}};
    // Giving each probe its own value makes the source readable from the result: 0.5 × 1 + 0.25 ×
    // 2 + 0.25 × 3 + 0 × 4 = 1.75 for the blended cell. An index past the data gives 0, not a
    // return to the ambient 0.25.
    const struct
    {
        uint8_t flags;
        bool explicitCoordinates;
        int32_t index; // the cell, or the probe for explicit coordinates
        float expect;
    } kCases[] = {
        {0, false, 0, 0.25f},                             // the ambient probe
        {kForwardLightsUsesLightProbes, false, 0, 1.75f}, // weights 0.5, 0.25, 0.25, 0 of 1, 2, 3, 4
        {kForwardLightsUsesLightProbes, false, 1, 0.0f},  // no such cell
        {kForwardLightsUsesLightProbes, true, 3, 4.0f},   // probe 3 itself
        {kForwardLightsUsesLightProbes, true, 9, 0.0f},   // past the probes: zero SH
    };
    for (const auto& c : kCases)
    {
        RenderNode node;
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        if (c.explicitCoordinates)
            node.rendererData.m_RendererFlags |= BaseRenderer::kExplicitProbeCoordinatesBit;
        node.probeCoordinates.tetIndex = c.index;
        // The weights are filled in for every case. With explicit coordinates they must be
        // ignored: probe 3 has weight 0 here, yet its full value 4 is expected.
        const float weights[4] = {0.5f, 0.25f, 0.25f, 0.0f};
        for (int k = 0; k < 4; ++k)
            node.probeCoordinates.weights[k] = weights[k];
        FindForwardLightsParams params;
        params.flags = c.flags;
        params.ambientProbe.SetZero();
        params.ambientProbe.sh[0] = 0.25f;
        // The parameters hold plain pointers to the cell and probe arrays, which have to outlive
        // the call.
        params.lightProbes.tetrahedra = &cell;
        params.lightProbes.tetrahedronCount = 1;
        params.lightProbes.baked = baked;
        params.lightProbes.bakedCount = 4;
        params.lightProbes.flags = 3;
        m_Blocks.clear();
        // No culled lights are passed, so nothing but a probe can contribute to the SH.
        FindForwardLightsForObject(m_Blocks, nullptr, 0, m_Active, node, false, params);
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(m_Blocks.data());
        EXPECT_EQ(c.expect, block.sh.sh[0]) << int(c.flags) << " explicit " << c.explicitCoordinates << " " << c.index;
    }
}

// A probe-lit object drew the main light at full strength where the baked probes record it hidden:
// its base pass takes the main light's occlusion from its probes (by the light's baked index).
TEST_F(ForwardLightsTest, AProbeLitObjectDimsTheMainLightByItsProbesOcclusion)
{
    SharedLightData& sun = Record(kLightDirectional, Vector3f(0, 0, 0), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // The probes record occlusion together with a baked index, and only entries with this light's
    // index, 5, may dim it.
    sun.m_BakedIndex = 5;
    sun.Precalc();
    Activate(sun);
    m_Active.hasMainLight = true;
    SphericalHarmonicsL2 baked[4];
    for (SphericalHarmonicsL2& probe : baked)
        probe.SetZero();
    const LightProbeTetrahedron cell = {{0, 1, 2, 3}, {}, {}};
    // Probe 2 records another baked light; probe 3 weighs nothing.
    const LightProbeOcclusion occlusion[4] = {{5, 0.2f}, {5, 0.6f}, {7, 0.1f}, {5, 0.0f}};
    // A probe that records another light counts as unoccluded, so probe 2 adds 0.25 × 1 and the
    // sum is 0.1 + 0.15 + 0.25 = 0.5. An index past the probes, or an object not lit by them,
    // gives 1, the main light at full strength.
    const struct
    {
        uint8_t flags;
        bool explicitCoordinates;
        int32_t index;
        bool mainLight;
        float expect;
    } kCases[] = {
        {kForwardLightsUsesLightProbes, false, 0, true, 0.5f}, // 0.5 × 0.2 + 0.25 × 0.6 + 0.25 × 1
        {kForwardLightsUsesLightProbes, true, 1, true, 0.6f},  // probe 1 itself
        {kForwardLightsUsesLightProbes, true, 2, true, 1.0f},  // another light's occlusion
        {kForwardLightsUsesLightProbes, true, 9, true, 1.0f},  // past the probes
        {kForwardLightsUsesLightProbes, false, 0, false, 1.0f}, {0, false, 0, true, 1.0f}, // not lit by probes
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << int(c.flags) << " explicit " << c.explicitCoordinates << " " << c.index
                                        << " main light " << c.mainLight);
        // A mask of 0 takes the main light away from the object without rebuilding the active
        // list; the occlusion then has to stay at 1.
        m_Active.lights[0].cullingMask = c.mainLight ? ~0u : 0u;
        RenderNode node;
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        if (c.explicitCoordinates)
            node.rendererData.m_RendererFlags |= BaseRenderer::kExplicitProbeCoordinatesBit;
        node.probeCoordinates.tetIndex = c.index;
        const float weights[4] = {0.5f, 0.25f, 0.25f, 0.0f};
        for (int k = 0; k < 4; ++k)
            node.probeCoordinates.weights[k] = weights[k];
        FindForwardLightsParams params;
        params.flags = c.flags;
        params.lightProbes.tetrahedra = &cell;
        params.lightProbes.tetrahedronCount = 1;
        params.lightProbes.baked = baked;
        params.lightProbes.bakedCount = 4;
        params.lightProbes.occlusion = occlusion;
        params.lightProbes.occlusionCount = 4;
        params.lightProbes.flags = 3;
        m_Blocks.clear();
        FindForwardLightsForObject(m_Blocks, nullptr, 0, m_Active, node, false, params);
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(m_Blocks.data());
        EXPECT_EQ(c.mainLight, block.mainLight != nullptr);
        EXPECT_FLOAT_EQ(c.expect, block.mainLightOcclusion);
        // Without a main light there is no colour that the occlusion could scale, so the pass
        // setup is checked only for the other cases.
        if (block.mainLight == nullptr)
            continue;
        ShaderPassContext context;
        SetupForwardBaseLights(block, context, TextureRef(), TextureRef());
        // The expected value starts from the colour Precalc stored in the record, so it holds in
        // either colour space; the first case expects half of it.
        EXPECT_FLOAT_EQ(sun.m_VertexLight.color.r * c.expect, Builtin("_LightColor0").x);
    }
}
