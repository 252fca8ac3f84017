/*
 * Tests how the environment and the materials feed global illumination: conversion of skybox faces
 * to linear floats, generation of environment data, and the hashes that tell whether any of it
 * changed. The fixture installs its own RenderSettings as the current manager, so the environment
 * functions, which take no settings argument, read what a test sets through m_Render. Most tests
 * take a hash, change one input and take it again: an input that counts must alter the hash, one
 * that does not must leave it equal. Others rebuild the expected hash by hand, which also fixes
 * the order in which values are appended.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"
#include "Runtime/GI/Enlighten/MaterialHashes.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
using Lumivex::FastPropertyName;

// The scene's render settings, made for the test and current while it runs, and a skybox material.
class GIEnvironmentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the runtime scope comes first, then the engine, and only then are
        // objects produced. Every later step relies on the one before it.
        m_Runtime.emplace();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Render = static_cast<RenderSettings*>(
            Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Render);
        m_Render->Reset();
        // The previous manager is remembered so that TearDown can put it back.
        m_Saved = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Render);
        m_Sky = NewMaterial();
    }
    void TearDown() override
    {
        // The manager slot is restored before the settings are destroyed, so the context is not
        // left pointing at a destroyed object. Materials and settings go before the runtime they
        // were made in. The null check covers a SetUp that stopped at an assertion, since TearDown
        // still runs then.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Saved);
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        if (m_Render != nullptr)
            DestroySingleObject(m_Render);
        m_Runtime.reset();
    }
    Material* NewMaterial()
    {
        auto* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        // The fixture owns each material made here and destroys it in TearDown, so tests must not
        // destroy them.
        m_Materials.push_back(material);
        return material;
    }

    RenderSettings* m_Render = nullptr;
    Material* m_Sky = nullptr;

private:
    std::optional<RuntimeStartupScope> m_Runtime;
    Object* m_Saved = nullptr;
    std::vector<Material*> m_Materials;
};

// This needs neither settings nor a skybox, so it is a plain test without the fixture. The
// processor is handed one face of known texels, and the whole six-face buffer is checked, the
// other five faces included.
TEST(GIEnvironmentFaces, AFaceIsConvertedIntoItsPlaceByItsEncodingAndTheIntensity)
{
    struct Case
    {
        TextureFormat format;
        float texel[3]; // bytes over 255 for ARGB32
        bool gammaEncoded;
        float intensity;
        std::array<float, 3> expected; // NaN: the face is left as it was
    };
    // The output buffer starts filled with this value. A case whose first expected channel equals
    // it expects the face not to be written at all, as for the RGBA32 format.
    const float untouched = -1.0F;
    // Linear value to gamma space, scaled there by the intensity, and back to linear.
    const auto roundTrip = [](float c, float k) { return GammaToLinearSpace(LinearToGammaSpace(c) * k); };
    // In the encoded case 128 becomes 2 x 128 / 255, about 1.004, and is converted without being
    // clamped to 1, while 64 becomes about 0.502. The float case starts above 1 as well, with 2.0.
    const Case cases[] = {
        // Not encoded, at intensity 1: the texel's own value back (to rounding).
        {kTexFormatARGB32,
         {128, 128, 128},
         false,
         1.0F,
         {roundTrip(128 / 255.0F, 1), roundTrip(128 / 255.0F, 1), roundTrip(128 / 255.0F, 1)}},
        // Encoded: the intensity scales the sRGB value before it is made linear.
        {kTexFormatARGB32,
         {128, 64, 0},
         true,
         2.0F,
         {GammaToLinearSpace(2 * 128 / 255.0F), GammaToLinearSpace(2 * 64 / 255.0F), 0.0F}},
        // Floats: the intensity acts in gamma space, values above 1 included.
        {kTexFormatARGBFloat,
         {0.5F, 0.25F, 2.0F},
         false,
         0.5F,
         {roundTrip(0.5F, 0.5F), roundTrip(0.25F, 0.5F), roundTrip(2.0F, 0.5F)}},
        {kTexFormatRGBA32, {10, 20, 30}, true, 1.0F, {untouched, untouched, untouched}},
    };
    const int r = 3, face = 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        Image image(r, r, c.format);
        ASSERT_NE(nullptr, image.GetImageData());
        for (int y = 0; y < r; ++y)
            for (int x = 0; x < r; ++x)
            {
                uint8_t* texel = image.GetRowPtr(y) + size_t(x) * (c.format == kTexFormatARGBFloat ? 16 : 4);
                if (c.format == kTexFormatARGBFloat)
                {
                    // Both formats hold alpha first. It gets an odd value here, and 7 in the byte
                    // case, because the output alpha must be 1 and not the texel's own.
                    const float values[4] = {0.125F, c.texel[0], c.texel[1], c.texel[2]};
                    std::memcpy(texel, values, sizeof values);
                }
                else
                    for (int k = 0; k < 4; ++k)
                        texel[k] = k == 0 ? 7 : uint8_t(c.texel[k - 1]);
            }
        // Six faces of 3 x 3 texels with four floats each make 216 floats, and face 4 takes up
        // floats 144 to 179.
        std::vector<float> out(size_t(6 * r * r * 4), untouched);
        const CalculateEnlightenEnvironmentFaceProcessor processor{out.data(), c.intensity};
        // The same vector stands for all three direction arguments, as the expected values do not
        // depend on them.
        const Vector3f any(0.0F, 0.0F, 1.0F);
        processor(image, face, any, any, any, c.gammaEncoded);
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Float 150, for instance, is channel 2 of texel 37, and 37 / 9 puts it in face 4.
            const size_t texel = i / 4, channel = i % 4;
            const bool inFace = texel / size_t(r * r) == size_t(face);
            if (!inFace || c.expected[0] == untouched)
                EXPECT_EQ(untouched, out[i]) << i;
            else if (channel == 3)
                EXPECT_EQ(1.0F, out[i]) << i;
            else
                EXPECT_NEAR(c.expected[channel], out[i], 1e-6F) << i;
        }
    }
    // Without gamma at intensity 1 a byte comes back as itself.
    EXPECT_NEAR(128 / 255.0F, roundTrip(128 / 255.0F, 1.0F), 1e-6F);
}

// The steps build on one another: each hash is compared with the one taken just before, so the
// order of the changes has to stay as it is.
TEST_F(GIEnvironmentTest, InSkyboxModeTheSkyboxItsSunAndTheIntensityAreTheEnvironmentsHashNotTheSkyColour)
{
    m_Render->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
    m_Render->SetAmbientSkyColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F));
    // The mode alone does not produce a skybox, so this hash is taken over the sky colour.
    const Hash128 noSkybox = ComputeEnvironmentLightingHash();
    EXPECT_EQ(nullptr, GetEnvironmentSkybox());

    m_Render->SetSkyboxMaterial(m_Sky);
    ASSERT_EQ(m_Sky, GetEnvironmentSkybox());
    const Hash128 sky = ComputeEnvironmentLightingHash();
    EXPECT_NE(noSkybox, sky);
    m_Render->SetAmbientSkyColor(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    EXPECT_EQ(sky, ComputeEnvironmentLightingHash()) << "the sky colour does not count";
    m_Render->SetAmbientIntensity(1.5F);
    const Hash128 brighter = ComputeEnvironmentLightingHash();
    EXPECT_NE(sky, brighter);
    // The value is written straight into the material's saved properties, and the next hash has to
    // pick it up without any further call.
    m_Sky->GetWritableSavedProperties().m_Floats[FastPropertyName("_Exposure")] = 2.0F;
    const Hash128 exposed = ComputeEnvironmentLightingHash();
    EXPECT_NE(brighter, exposed);

    // The sun turns the sky: its direction counts, its place does not.
    GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    // The settings refer to the sun by instance ID, not by pointer. The light has not been rotated
    // yet, and that counts the same as having no sun.
    m_Render->SetSunInstanceID(sunObject.QueryComponent<Light>()->GetInstanceID());
    const Hash128 downZ = ComputeEnvironmentLightingHash();
    EXPECT_EQ(exposed, downZ) << "a sun looking down +z points the sky as no sun does";
    // Moving the sun must not alter the hash, while the rotation after it must.
    sunObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(5.0F, 1.0F, 0.0F));
    EXPECT_EQ(downZ, ComputeEnvironmentLightingHash());
    sunObject.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(45.0F, 0.0F, 0.0F));
    EXPECT_NE(downZ, ComputeEnvironmentLightingHash());
    // The fixture only destroys its materials and settings, so the test removes the object it
    // created.
    DestroyObjectHighLevel(&sunObject);

    // Another mode leaves the skybox out.
    m_Render->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    EXPECT_EQ(nullptr, GetEnvironmentSkybox());
}

TEST_F(GIEnvironmentTest, ASkyboxThatCannotBeDrawnFailsAndSkyboxModeWithoutOneFillsTheSkyColour)
{
    const int r = 2;
    std::vector<float> faces(size_t(6 * r * r * 4), -1.0F);
    m_Render->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
    m_Render->SetAmbientSkyColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 0.25F));
    // No skybox material is set yet, so the mode falls back to the sky colour and needs no
    // drawing.
    ASSERT_TRUE(GenerateEnvironmentData(r, faces.data()));
    // The colour channels are made linear while alpha passes through as 0.25. The check covers all
    // 24 texels, four on each of the six faces.
    const float grey = GammaToLinearSpace(0.5F);
    for (size_t t = 0; t < faces.size() / 4; ++t)
        ASSERT_EQ((std::array<float, 4>{grey, grey, grey, 0.25F}),
                  (std::array<float, 4>{faces[t * 4], faces[t * 4 + 1], faces[t * 4 + 2], faces[t * 4 + 3]}))
            << t;
    // No device here: the sky cannot be drawn, which the caller takes as no environment.
    m_Render->SetSkyboxMaterial(m_Sky);
    EXPECT_FALSE(GenerateEnvironmentData(r, faces.data()));
}

TEST_F(GIEnvironmentTest, AMaterialsHashFollowsItsPropertiesFlagsAndKeywordsButNotWhichTextureItHolds)
{
    // A missing material gives the zero hash. A material with no properties must not, or the two
    // could not be told apart.
    EXPECT_EQ(Hash128(), gi::ComputeAllPropsHash(nullptr));
    const Hash128 empty = gi::ComputeAllPropsHash(m_Sky);
    EXPECT_NE(Hash128(), empty) << "flags and keywords are hashed with no property";

    // The same entries put in other orders hash alike.
    Material* a = NewMaterial();
    Material* b = NewMaterial();
    TavloPropertySheet& sa = a->GetWritableSavedProperties();
    TavloPropertySheet& sb = b->GetWritableSavedProperties();
    // Both sheets get the same entries, but added in opposite order and with different texture
    // values, 11 and 12. Equal hashes therefore mean that neither the order nor the texture
    // counts.
    sa.m_Floats[FastPropertyName("_A")] = 1.0F;
    sa.m_Colors[FastPropertyName("_Tint")] = ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F);
    sa.m_TexEnvs[FastPropertyName("_Tex")].m_Texture = 11;
    sb.m_TexEnvs[FastPropertyName("_Tex")].m_Texture = 12;
    sb.m_Colors[FastPropertyName("_Tint")] = ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F);
    sb.m_Floats[FastPropertyName("_A")] = 1.0F;
    const Hash128 first = gi::ComputeAllPropsHash(a);
    EXPECT_EQ(first, gi::ComputeAllPropsHash(b)) << "another texture with the same placement";
    EXPECT_NE(empty, first);

    // Each of these changes it; a value under another name is another property.
    const auto changes = [&](const char* what, auto change)
    {
        // Each change starts from a new material carrying a's properties, so the changes do not
        // add up. Flags and keywords are not part of the sheet and stay at their defaults, as they
        // are on a.
        Material* c = NewMaterial();
        c->GetWritableSavedProperties() = a->GetSavedProperties();
        change(*c);
        EXPECT_NE(first, gi::ComputeAllPropsHash(c)) << what;
    };
    changes("scale", [](Material& m) { m.GetWritableSavedProperties().m_TexEnvs.begin()->second.m_Scale.x = 2.0F; });
    changes("offset", [](Material& m) { m.GetWritableSavedProperties().m_TexEnvs.begin()->second.m_Offset.y = 0.5F; });
    changes("float", [](Material& m) { m.GetWritableSavedProperties().m_Floats.begin()->second = 1.5F; });
    changes("colour alpha", [](Material& m) { m.GetWritableSavedProperties().m_Colors.begin()->second.a = 0.5F; });
    // The exclusive or flips one bit, so the flags differ from the default whatever that is.
    changes("flags", [](Material& m) { m.SetGlobalIlluminationFlags(m.GetGlobalIlluminationFlags() ^ 2U); });
    changes("keywords", [](Material& m) { m.SetShaderKeywords(TavloStr("_EMISSION")); });
    changes("name",
            [](Material& m)
            {
                // The value stays 1 and only the name changes from _A to _B, which shows that
                // names are hashed along with values.
                auto& floats = m.GetWritableSavedProperties().m_Floats;
                floats.clear();
                floats[FastPropertyName("_B")] = 1.0F;
            });
}
// The material's own hash covers every property, the meta pass hash only those the pass lists as
// read. Taking both at the same moments shows the difference.
TEST_F(GIEnvironmentTest, AMaterialsMetaPassHashFollowsOnlyWhatItsMetaPassReadsAndItsEmissionFlags)
{
    EXPECT_EQ(Hash128(), gi::ComputeMetaPassHash(nullptr));
    EXPECT_EQ(Hash128(), gi::ComputeMetaPassHash(m_Sky)) << "the default shader has no meta pass";
    SampleScene::StoredShader stored = SampleScene::MakeMetaColorShader();
    Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    ASSERT_NE(nullptr, shader);
    Material* a = NewMaterial();
    a->SetShader(shader);
    // Starting at -1 lets the check see that the call wrote the index, which must agree with what
    // GetMetaShaderPassIndex returns.
    int index = -1;
    Lumivex::Pass* meta = GetMetaShaderPass(a, &index);
    ASSERT_NE(nullptr, meta);
    EXPECT_EQ(1, index);
    EXPECT_EQ(1, GetMetaShaderPassIndex(a));
    // The name is added to the pass's own set of read properties. _Unread is left out of it, so
    // the material holds one property that counts here and one that does not.
    meta->GetPropertyNames().Insert(FastPropertyName("_Color").index);
    a->GetWritableSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F);
    a->GetWritableSavedProperties().m_Floats[FastPropertyName("_Unread")] = 1.0F;
    const Hash128 first = gi::ComputeMetaPassHash(a);
    const Hash128 all = gi::ComputeAllPropsHash(a);
    EXPECT_NE(Hash128(), first);

    // Only the value of the unlisted property changes: the full hash moves while the meta pass
    // hash stays.
    a->GetWritableSavedProperties().m_Floats[FastPropertyName("_Unread")] = 2.0F;
    EXPECT_EQ(first, gi::ComputeMetaPassHash(a)) << "a property the meta pass does not read";
    EXPECT_NE(all, gi::ComputeAllPropsHash(a));
    a->GetWritableSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F);
    const Hash128 green = gi::ComputeMetaPassHash(a);
    EXPECT_NE(first, green) << "the colour it reads";
    a->SetGlobalIlluminationFlags(1);
    EXPECT_NE(green, gi::ComputeMetaPassHash(a)) << "the emission flags";

    // The emission tests on the flags: black (4) counts as neither.
    const struct
    {
        uint32_t flags;
        bool realtime, baked;
    } cases[] = {{0, false, false}, {1, true, false},  {2, false, true},
                 {3, true, true},   {5, false, false}, {6, false, false}};
    // Bit 1 means real-time and bit 2 baked. Flags of 5 are 4 + 1, so the black bit cancels the
    // real-time one, and 6 cancels baked in the same way.
    for (const auto& c : cases)
    {
        a->SetGlobalIlluminationFlags(c.flags);
        EXPECT_EQ(c.realtime, gi::HasRealtimeEmissive(*a)) << c.flags;
        EXPECT_EQ(c.baked, gi::HasBakedEmissive(*a)) << c.flags;
    }
    // The material outlives this test body, since TearDown destroys it. The shader is detached
    // first, so the material is not left holding a destroyed one.
    a->SetShader(nullptr);
    DestroySingleObject(shader);
}

// Expected hashes are put together here from their parts: the linear colours the mode uses, then
// the mode, then a fixed number. Changing the order, a type or that number breaks the equalities.
TEST_F(GIEnvironmentTest, TheEnvironmentHashTakesTheModesLinearColoursAndEndsWithTheModeAndTheVersion)
{
    // All three colours and the mode are set on every call, so nothing carries over from one check
    // to the next.
    const auto hashOf = [&](int mode, const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
    {
        m_Render->SetAmbientMode(mode);
        m_Render->SetAmbientSkyColor(sky);
        m_Render->SetAmbientEquatorColor(equator);
        m_Render->SetAmbientGroundColor(ground);
        return ComputeEnvironmentLightingHash();
    };
    // The mode is appended as a float and the version as a 32-bit integer. Hashing either under
    // another type would give another result. The hash comes in by value, so the caller's own
    // stays unchanged.
    const auto tail = [](Hash128 hash, int mode)
    {
        hash.AppendValue(float(mode));
        hash.AppendValue(int32_t(0x0C02D526));
        return hash;
    };
    const auto linear = [](Hash128 hash, const ColorRGBAf& c)
    {
        // The four floats are appended in one go, with alpha left unconverted.
        const float values[4] = {GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a};
        hash.Append(values, sizeof values);
        return hash;
    };
    // The black colour has an alpha of 0.5 and still adds nothing, so blackness is judged by red,
    // green and blue alone. The bright one puts its channels on different parts of the conversion:
    // 2.0, 0.02 and 1.0.
    const ColorRGBAf black(0.0F, 0.0F, 0.0F, 0.5F), grey(0.5F, 0.5F, 0.5F, 1.0F), red(1.0F, 0.0F, 0.0F, 1.0F),
        bright(2.0F, 0.02F, 1.0F, 0.25F);
    const int flat = RenderSettings::kAmbientModeFlat, gradient = RenderSettings::kAmbientModeTrilight,
              skybox = RenderSettings::kAmbientModeSkybox;

    // A black flat sky adds nothing, yet the hash is not zero.
    EXPECT_EQ(tail(Hash128(), flat), hashOf(flat, black, red, red));
    EXPECT_NE(Hash128(), hashOf(flat, black, red, red));
    // Linear colours: the dark branch, the curve, exactly 1, and above 1; alpha as it is.
    EXPECT_EQ(tail(linear(Hash128(), bright), flat), hashOf(flat, bright, red, red));
    EXPECT_EQ(GammaToLinearSpace(1.0F), 1.0F);
    // Small values take the straight part of the sRGB curve, a division by 12.92, so 0.02 becomes
    // about 0.00155. Above 1 the conversion is a plain power of 2.2.
    EXPECT_FLOAT_EQ(0.02F / 12.92F, GammaToLinearSpace(0.02F));
    EXPECT_FLOAT_EQ(std::pow(2.0F, 2.2F), GammaToLinearSpace(2.0F));
    // The gradient appends sky, then equator, then ground. In flat mode only the sky is used, so
    // the red passed for the other two does not appear in the expected value.
    EXPECT_EQ(tail(linear(linear(linear(Hash128(), grey), red), bright), gradient),
              hashOf(gradient, grey, red, bright));
    // Skybox mode without a skybox hashes the sky like flat, under its own mode.
    EXPECT_EQ(tail(linear(Hash128(), grey), skybox), hashOf(skybox, grey, red, red));
    EXPECT_NE(hashOf(flat, grey, red, red), hashOf(skybox, grey, red, red));
    // The gradient's equator alpha counts; a mode above the known ones is flat.
    EXPECT_NE(hashOf(gradient, grey, ColorRGBAf(1.0F, 0.0F, 0.0F, 0.5F), red), hashOf(gradient, grey, red, red));
    // Mode 7 uses only the sky colour, as flat does, but the tail still carries 7, so its hash is
    // not that of flat mode.
    EXPECT_EQ(tail(linear(Hash128(), grey), 7), hashOf(7, grey, red, red));
    // A NaN from a data folder still hashes, to the same value each time.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ColorRGBAf broken(nan, std::numeric_limits<float>::infinity(), 0.5F, nan);
    // The hashes are compared rather than the colours, because a NaN is not equal to itself.
    EXPECT_EQ(hashOf(gradient, broken, broken, broken), hashOf(gradient, broken, broken, broken));
}

// Flat mode is kept throughout, so what these hashes do with the skybox cannot be put down to the
// ambient mode.
TEST_F(GIEnvironmentTest, TheProbeHashesFollowTheSkyboxWhateverTheModeTheResolutionAndTheIntensity)
{
    m_Render->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    EXPECT_EQ(Hash128(), ComputeSkyboxProbeHash()) << "no skybox";
    // Without a skybox the two differ: the skybox probe hash is zero, while the ambient one still
    // takes the hash of a null skybox followed by the intensity.
    Hash128 noSky = ComputeSkyboxHash(nullptr);
    noSky.AppendValue(m_Render->GetAmbientIntensity());
    EXPECT_EQ(noSky, ComputeAmbientProbeHash());

    m_Render->SetSkyboxMaterial(m_Sky);
    // The resolution is hashed on its own first and that hash is then appended to the skybox's.
    // Appending the integer directly would not give the same result.
    Hash128 resolution;
    resolution.AppendValue(int32_t(m_Render->GetDefaultReflectionResolution()));
    Hash128 expected = ComputeSkyboxHash(m_Sky);
    expected.Append(resolution);
    const Hash128 probe = ComputeSkyboxProbeHash();
    EXPECT_EQ(expected, probe) << "the skybox counts in flat mode too";
    m_Render->SetDefaultReflectionResolution(m_Render->GetDefaultReflectionResolution() * 2);
    EXPECT_NE(probe, ComputeSkyboxProbeHash());

    const Hash128 ambient = ComputeAmbientProbeHash();
    EXPECT_NE(noSky, ambient);
    m_Render->SetAmbientIntensity(m_Render->GetAmbientIntensity() + 0.25F);
    EXPECT_NE(ambient, ComputeAmbientProbeHash());
    // The first write settles a known exposure and the second changes it, so between the two
    // hashes only that property differs.
    m_Sky->GetWritableSavedProperties().m_Floats[FastPropertyName("_Exposure")] = 3.0F;
    const Hash128 exposed = ComputeAmbientProbeHash();
    m_Sky->GetWritableSavedProperties().m_Floats[FastPropertyName("_Exposure")] = 4.0F;
    EXPECT_NE(exposed, ComputeAmbientProbeHash());
    // TearDown destroys the materials before the settings, so the settings let go of the skybox
    // here.
    m_Render->SetSkyboxMaterial(nullptr);
}

TEST_F(GIEnvironmentTest, ATexturePropertysRecordKeepsItsPlacementWithTheOffsetYNegatedAndHashesOnlyThat)
{
    Material* m = NewMaterial();
    // A property the material does not have gives the default record: no texture, a scale of 1 and
    // an offset of 0. It hashes like one built from nothing.
    const TextureST absent(*m, "_MainTex");
    EXPECT_EQ(nullptr, absent.m_Texture);
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), absent.m_ScaleOffset);
    EXPECT_EQ(ComputeHash(TextureST()), ComputeHash(absent));

    m->SetTexture("_MainTex", nullptr);
    m->SetTextureScaleAndOffset(FastPropertyName("_MainTex"), Vector2f(2.0F, 3.0F), Vector2f(0.25F, 0.5F));
    const TextureST present(*m, FastPropertyName("_MainTex"));
    // Scale fills the first two components and offset the last two. Only the y offset changes
    // sign, from 0.5 to -0.5.
    EXPECT_EQ(Vector4f(2.0F, 3.0F, 0.25F, -0.5F), present.m_ScaleOffset);
    Hash128 placement;
    // Scale and offset are appended as two separate pairs, in that order, with the negated y
    // already in place.
    const float scale[2] = {2.0F, 3.0F}, offset[2] = {0.25F, -0.5F};
    placement.Append(scale, sizeof scale);
    placement.Append(offset, sizeof offset);
    EXPECT_EQ(placement, ComputeHash(present));

    TextureST other = present;
    // This is merely a pointer other than the null that present holds. It does not lead to a
    // texture, so hashing the record must not follow it.
    other.m_Texture = reinterpret_cast<Texture*>(&other);
    EXPECT_EQ(ComputeHash(present), ComputeHash(other)) << "which texture does not count";
    // Init without arguments returns the record to its defaults, so its hash differs from present
    // again. Init with a material reads the placement anew, the negated y included.
    other.Init();
    EXPECT_EQ(nullptr, other.m_Texture);
    EXPECT_NE(ComputeHash(present), ComputeHash(other));
    other.Init(*m, FastPropertyName("_MainTex"));
    EXPECT_EQ(present.m_ScaleOffset, other.m_ScaleOffset);

    // Baked emission, or real-time too when asked; black (4) is neither.
    const struct
    {
        uint32_t flags;
        bool bakedOnly, alsoRealtime;
    } cases[] = {{1, false, true}, {2, true, true}, {3, true, true}, {5, false, false}, {6, false, false}};
    // The second argument decides whether the real-time bit is enough: flags of 1 count only when
    // it is true, while 2 and 3 count either way.
    for (const auto& c : cases)
    {
        m->SetGlobalIlluminationFlags(c.flags);
        EXPECT_EQ(c.bakedOnly, gi::HasBakedEmissive(*m, false)) << c.flags;
        EXPECT_EQ(c.alsoRealtime, gi::HasBakedEmissive(*m, true)) << c.flags;
    }
}

TEST_F(GIEnvironmentTest, AnObjectsGIMaterialsAreItsResolvableSlotsAndATerrainWithoutOneHasNone)
{
    dynamic_array<Material*> materials(kMemTempAlloc);
    // One material is put in beforehand, so the later checks can tell appending from replacing.
    materials.push_back(m_Sky);
    // The casts pick the overload, since a bare nullptr would fit both the renderer and the
    // terrain version.
    EXPECT_EQ(0, gi::GetMaterials(static_cast<const Renderer*>(nullptr), materials));
    EXPECT_EQ(0, gi::GetMaterials(static_cast<Terrain*>(nullptr), materials));
    GameObject& go = CreateGameObject("Slots", "Transform", "MeshRenderer", nullptr);
    auto& renderer = *go.QueryComponent<MeshRenderer>();
    // Slot 0 is never filled. It is skipped without leaving a gap, so the materials of slots 1 and
    // 2 end up at positions 1 and 2, behind the one already there.
    renderer.SetMaterialCount(3);
    EXPECT_EQ(0, gi::GetMaterials(&renderer, materials)) << "all slots empty";
    Material* second = NewMaterial();
    renderer.SetMaterial(second, 1);
    renderer.SetMaterial(m_Sky, 2);
    // The return value counts the materials added, 2, not the size of the array, which is 3.
    EXPECT_EQ(2, gi::GetMaterials(&renderer, materials));
    ASSERT_EQ(3u, materials.size()) << "appended to what was there";
    EXPECT_EQ(second, materials[1]);
    EXPECT_EQ(m_Sky, materials[2]);
    DestroyObjectHighLevel(&go);
}

TEST_F(GIEnvironmentTest, ASkyboxTextureSwappedForAnotherInTheSamePlaceLeavesTheEnvironmentAsItWas)
{
    m_Render->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
    m_Render->SetSkyboxMaterial(m_Sky);
    // The reference reaches into the material's own sheet, so the assignments below change the
    // skybox in place.
    TavloPropertySheet::TavloTexEnv& front =
        m_Sky->GetWritableSavedProperties().m_TexEnvs[FastPropertyName("_FrontTex")];
    front.m_Texture = 101;
    const Hash128 before = ComputeEnvironmentLightingHash();
    const Hash128 probe = ComputeSkyboxProbeHash();
    // Only the texture value changes here, with scale and offset untouched, so both hashes must
    // stay as they were.
    front.m_Texture = 202;
    EXPECT_EQ(before, ComputeEnvironmentLightingHash()) << "nothing to send again";
    EXPECT_EQ(probe, ComputeSkyboxProbeHash());
    front.m_Offset = Vector2f(0.5F, 0.0F);
    EXPECT_NE(before, ComputeEnvironmentLightingHash()) << "moved, it is another sky";
    m_Render->SetSkyboxMaterial(nullptr);
}
} // namespace
