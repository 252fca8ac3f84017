// A terrain asset's alpha maps (one per four layers, made, cleared and destroyed with the layers)
// and the base map blended from the layers by their weights for the far patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
class SplatBasemapTest : public TerrainFixture
{
protected:
    void TearDown() override
    {
        TerrainFixture::TearDown();
        if (m_Mapper != nullptr)
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    // A texture of one colour, with a mip chain whose level 1 (when asked) has another colour.
    Texture2D* MakeUniform(int side, ColorRGBA32 colour, TextureFormat format = kTexFormatRGBA32,
                           const ColorRGBA32* level1 = nullptr)
    {
        auto* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(texture);
        texture->Reset();
        texture->SetIsReadable(true);
        EXPECT_TRUE(texture->InitTexture(side, side, format, Texture2D::kInitWithMipMaps, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(side) * size_t(side), colour);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        texture->RebuildMipMap();
        if (level1 != nullptr)
        {
            std::vector<ColorRGBA32> smaller(pixels.size() / 4, *level1);
            texture->SetPixels32(1, smaller.data(), int(smaller.size()));
        }
        return texture;
    }
    // A 64-wide asset whose alpha maps and base map have these sides.
    TerrainData& MakeSplatData(int alphamapResolution, int baseMapResolution)
    {
        TerrainData& data = MakeTerrainData(1, Vector3f(64, 10, 64), Hills);
        data.GetSplatDatabase().SetAlphamapResolution(alphamapResolution);
        data.GetSplatDatabase().SetBaseMapResolution(baseMapResolution);
        return data;
    }
    static SplatPrototype Layer(Texture2D* texture, float tile = 15.0F)
    {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(texture);
        layer.tileSize = Vector2f(tile, tile);
        return layer;
    }
    static void SetWeights(SplatDatabase& splats, int alphaMap, ColorRGBA32 weights)
    {
        Texture2D* map = splats.GetAlphaTexture(alphaMap);
        ASSERT_NE(nullptr, map);
        std::vector<ColorRGBA32> pixels(size_t(map->GetDataWidth()) * size_t(map->GetDataHeight()), weights);
        map->SetPixels32(0, pixels.data(), int(pixels.size()));
    }
    static std::vector<ColorRGBA32> Pixels(Texture* texture)
    {
        auto* map = static_cast<Texture2D*>(texture);
        std::vector<ColorRGBA32> pixels;
        if (map == nullptr)
            return pixels;
        pixels.resize(size_t(map->GetDataWidth()) * size_t(map->GetDataHeight()));
        EXPECT_TRUE(map->GetPixels32(0, pixels.data(), int(pixels.size())));
        return pixels;
    }
    static std::string Describe(ColorRGBA32 c)
    {
        return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
               std::to_string(c.a);
    }
    // Every texel of the map, or the first that differs.
    static std::string Uniform(Texture* texture)
    {
        const std::vector<ColorRGBA32> pixels = Pixels(texture);
        if (pixels.empty())
            return "none";
        for (const ColorRGBA32& p : pixels)
            if (Describe(p) != Describe(pixels[0]))
                return "mixed: " + Describe(pixels[0]) + " and " + Describe(p);
        return Describe(pixels[0]);
    }

    static bool Logged(const LogCapture& log, const char* message)
    {
        return log.Text().find(message) != std::string::npos;
    }

    std::vector<Object*> m_Objects;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
};

TEST_F(SplatBasemapTest, AlphaMapsFollowTheLayerCountFourLayersAMap)
{
    TerrainData& data = MakeSplatData(8, 16);
    SplatDatabase& splats = data.GetSplatDatabase();
    Texture2D* white = MakeUniform(4, ColorRGBA32(255, 255, 255, 255));
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(5, Layer(white)));
    ASSERT_EQ(2, splats.GetAlphaTextureCount());
    EXPECT_STREQ("SplatAlpha 0", splats.GetAlphaTexture(0)->GetName());
    EXPECT_STREQ("SplatAlpha 1", splats.GetAlphaTexture(1)->GetName());
    EXPECT_EQ(8, splats.GetAlphaTexture(0)->GetDataWidth());
    // The first map gives layer 0 full weight, the second nothing.
    EXPECT_EQ("255 0 0 0", Uniform(splats.GetAlphaTexture(0)));
    EXPECT_EQ("0 0 0 0", Uniform(splats.GetAlphaTexture(1)));

    const int second = splats.GetAlphaTexture(1)->GetInstanceID();
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(4, Layer(white)));
    EXPECT_EQ(1, splats.GetAlphaTextureCount());
    EXPECT_EQ(nullptr, Object::IDToPointer(second));
    EXPECT_EQ(nullptr, splats.GetAlphaTexture(1));

    // A new resolution clears painted weights back to layer 0.
    SetWeights(splats, 0, ColorRGBA32(0, 255, 0, 0));
    splats.SetAlphamapResolution(8);
    EXPECT_EQ("255 0 0 0", Uniform(splats.GetAlphaTexture(0)));

    // Channels are clamped and rounded.
    ClearAlphaMap(splats.GetAlphaTexture(0), ColorRGBAf(1.5F, -1.0F, 0.5F, 0.0F));
    EXPECT_EQ("255 0 128 0", Uniform(splats.GetAlphaTexture(0)));
}

// A stored record naming layers without their alpha maps (a null one, one too few) gets them made,
// and the base map is marked for recomputing.
TEST_F(SplatBasemapTest, ConsistencyMakesTheAlphaMapsAStoredRecordLacks)
{
    TerrainData& data = MakeSplatData(4, 16);
    SplatDatabase& splats = data.GetSplatDatabase();
    Texture2D* white = MakeUniform(4, ColorRGBA32(255, 255, 255, 255));
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(6, Layer(white)));
    const int kept = splats.GetAlphaTexture(0)->GetInstanceID();
    DestroySingleObject(splats.GetAlphaTexture(1));
    EXPECT_FALSE(splats.IsBasemapDirty());
    data.CheckConsistency();
    ASSERT_EQ(2, splats.GetAlphaTextureCount());
    EXPECT_EQ(kept, splats.GetAlphaTexture(0)->GetInstanceID());
    ASSERT_NE(nullptr, splats.GetAlphaTexture(1));
    EXPECT_EQ("0 0 0 0", Uniform(splats.GetAlphaTexture(1)));
    EXPECT_TRUE(splats.IsBasemapDirty());
}

TEST_F(SplatBasemapTest, TheBaseMapBlendsTheLayersByTheirWeights)
{
    const ColorRGBA32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255);
    const struct
    {
        const char* name;
        std::vector<ColorRGBA32> colours;
        ColorRGBA32 weights;
        const char* base;
        const char* specular;
    } cases[] = {
        // Each channel weighted by 255 / 256, truncated.
        {"one layer", {ColorRGBA32(200, 100, 50, 255)}, ColorRGBA32(255, 0, 0, 0), "199 99 49 254", "0 0 0 254"},
        // The channel sums add without saturating.
        {"two layers", {kRed, kGreen}, ColorRGBA32(128, 127, 0, 0), "127 126 0 253", "0 0 0 253"},
        {"no weight", {kRed}, ColorRGBA32(0, 0, 0, 0), "0 0 0 0", "0 0 0 0"},
        {"no layers", {}, ColorRGBA32(0, 0, 0, 0), "255 255 255 255", "0 0 0 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData& data = MakeSplatData(16, 32);
        SplatDatabase& splats = data.GetSplatDatabase();
        std::vector<SplatPrototype> layers;
        for (const ColorRGBA32& colour : c.colours)
            layers.push_back(Layer(MakeUniform(8, colour)));
        splats.SetSplatPrototypes(layers);
        if (!layers.empty())
        {
            ASSERT_NO_FATAL_FAILURE(SetWeights(splats, 0, c.weights));
        }
        splats.SetBasemapDirty(true);
        splats.RecalculateBasemapIfDirty();
        EXPECT_FALSE(splats.IsBasemapDirty());
        Texture* base = splats.GetBasemap();
        ASSERT_NE(nullptr, base);
        EXPECT_EQ(32, base->GetDataWidth());
        EXPECT_EQ(c.base, Uniform(base));
        // Metallic values (0 here) blended by the same weights, alpha 255 a layer; 32 / 4 texels a side.
        ASSERT_NE(nullptr, splats.GetSpecularMetallicMap());
        EXPECT_EQ(8, splats.GetSpecularMetallicMap()->GetDataWidth());
        EXPECT_EQ(c.specular, Uniform(splats.GetSpecularMetallicMap()));
    }
}

// Where the weights change across the terrain, so does the base map, row 0 first: the lower half
// of the alpha map is layer 0, the upper half layer 1.
TEST_F(SplatBasemapTest, TheBaseMapFollowsTheWeightsAcrossTheTerrain)
{
    TerrainData& data = MakeSplatData(4, 16);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetSplatPrototypes(
        {Layer(MakeUniform(4, ColorRGBA32(255, 0, 0, 255))), Layer(MakeUniform(4, ColorRGBA32(0, 0, 255, 255)))});
    Texture2D* weights = splats.GetAlphaTexture(0);
    std::vector<ColorRGBA32> pixels(16, ColorRGBA32(255, 0, 0, 0));
    for (size_t i = 8; i < 16; ++i)
        pixels[i] = ColorRGBA32(0, 255, 0, 0);
    weights->SetPixels32(0, pixels.data(), 16);
    splats.SetBasemapDirty(true);
    splats.RecalculateBasemapIfDirty();
    const std::vector<ColorRGBA32> base = Pixels(splats.GetBasemap());
    ASSERT_EQ(256u, base.size());
    EXPECT_EQ("254 0 0 254", Describe(base[0]));
    EXPECT_EQ("254 0 0 254", Describe(base[7 * 16 + 15]));
    EXPECT_EQ("0 0 254 254", Describe(base[8 * 16]));
    EXPECT_EQ("0 0 254 254", Describe(base[15 * 16 + 15]));
}

TEST_F(SplatBasemapTest, EachLayerIsReadFromTheMipLevelOfTheBaseMapsDensity)
{
    // A 64-texel texture (levels 0 ... 6) over a 32-texel base map of a 64-wide terrain: tiled once,
    // (64 * 64) / (32 * 32) texels a base-map texel, level int(0.5 * log2 4) = 1; tiled 16 times,
    // 4096 / (2 * 2), level 5; tiled 64 times past its chain, its last level; tiled less than once,
    // level 0.
    const struct
    {
        float tile;
        int level;
    } cases[] = {{64.0F, 1}, {4.0F, 5}, {1.0F, 6}, {4096.0F, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tile);
        TerrainData& data = MakeSplatData(4, 32);
        SplatDatabase& splats = data.GetSplatDatabase();
        Texture2D* texture = MakeUniform(64, ColorRGBA32(0, 0, 0, 255));
        ASSERT_EQ(7, texture->GetMipCount());
        for (int level = 0; level < 7; ++level)
        {
            const int side = 64 >> level;
            std::vector<ColorRGBA32> pixels(size_t(side) * size_t(side), ColorRGBA32(uint8_t(40 * level), 0, 0, 255));
            texture->SetPixels32(level, pixels.data(), int(pixels.size()));
        }
        splats.SetSplatPrototypes({Layer(texture, c.tile)});
        // Level L's red, 40 L, weighted by 255 / 256.
        EXPECT_EQ(Describe(ColorRGBA32(uint8_t(40 * c.level * 255 / 256), 0, 0, 254)), Uniform(splats.GetBasemap()));
    }
}

TEST_F(SplatBasemapTest, MissingTexturesAndAlphaMapsBlendAsNeutralDataWithErrors)
{
    TerrainData& data = MakeSplatData(4, 8);
    SplatDatabase& splats = data.GetSplatDatabase();
    {
        // A missing layer blends as opaque white.
        LogCapture log;
        splats.SetSplatPrototypes({Layer(nullptr)});
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "TerrainData is missing splat texture 0.")) << log.Text();
        EXPECT_EQ("254 254 254 254", Uniform(splats.GetBasemap()));
    }
    splats.SetSplatPrototypes({Layer(MakeUniform(4, ColorRGBA32(100, 100, 100, 255)))});
    {
        // A first alpha map of another width than the resolution says is adopted, with a warning.
        LogCapture log;
        std::vector<ColorRGBA32> half(4, ColorRGBA32(128, 0, 0, 0));
        ASSERT_TRUE(splats.GetAlphaTexture(0)->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kInitWithMipMaps, 1, -1));
        splats.GetAlphaTexture(0)->SetPixels32(0, half.data(), 4);
        splats.RecalculateBasemap(false);
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: "
                                "please resave the terrain asset."))
            << log.Text();
        EXPECT_EQ(2, splats.GetAlphamapResolution());
        EXPECT_EQ("50 50 50 127", Uniform(splats.GetBasemap()));
    }
    {
        // A lost alpha map weighs nothing.
        LogCapture log;
        DestroySingleObject(splats.GetAlphaTexture(0));
        splats.RecalculateBasemap(false);
        EXPECT_EQ(2u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "splatdatabase alphamap 0 is null")) << log.Text();
        EXPECT_TRUE(Logged(log, "splatdatabase alphamap 0 is invalid")) << log.Text();
        EXPECT_EQ("0 0 0 0", Uniform(splats.GetBasemap()));
    }
}

// Resolutions come from the stored record: a base map that cannot be had is an error that leaves
// the maps as they were and the work still to do; an alpha-map resolution no alpha map has makes
// no weights of that size.
TEST_F(SplatBasemapTest, UnusableResolutionsMakeNothingOfTheirSize)
{
    TerrainData& data = MakeSplatData(4, 8);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetSplatPrototypes({Layer(MakeUniform(4, ColorRGBA32(10, 20, 30, 255)))});
    Texture* before = splats.GetBasemap();
    ASSERT_NE(nullptr, before);
    for (int resolution : {0, -5, 1 << 20, 1 << 30})
    {
        SCOPED_TRACE(resolution);
        LogCapture log;
        splats.SetBaseMapResolution(resolution);
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "Unable to create base map")) << log.Text();
        // Said once: the next passes do not try again.
        splats.RecalculateBasemapIfDirty();
        EXPECT_EQ(before, splats.GetBasemap());
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(8, before->GetDataWidth());
        EXPECT_EQ("9 19 29 254", Uniform(before));
    }
    // A thousand layers whose alpha maps are lost but the first weigh four layers' worth; repaired,
    // they get alpha maps for the 32 layers the splat passes can draw.
    splats.SetBaseMapResolution(8);
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(1000, splats.GetSplatPrototypes()[0]));
    ASSERT_EQ(250, splats.GetAlphaTextureCount());
    for (int i = 1; i < 250; ++i)
        DestroySingleObject(splats.GetAlphaTexture(i));
    int stride = 0;
    std::vector<uint8_t> weights;
    {
        LogCapture quiet;
        EXPECT_EQ(4, splats.GetAlphamaps(weights, &stride));
        EXPECT_EQ(4, stride);
        EXPECT_EQ(4u * 4u * 4u, weights.size());
        data.CheckConsistency();
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(nullptr, splats.GetAlphaTexture(i)) << i;
    EXPECT_EQ(nullptr, splats.GetAlphaTexture(8));
    {
        LogCapture quiet;
        EXPECT_EQ(4, splats.GetAlphamaps(weights, &stride));
        EXPECT_EQ(32, stride);
    }
    splats.SetSplatPrototypes({splats.GetSplatPrototypes()[0]});
    // Far past what a terrain may have, for a stored record that lacks its alpha maps: none is made,
    // and no weights of that size are allocated.
    for (int resolution : {4096, 1 << 30})
    {
        SCOPED_TRACE(resolution);
        DestroySingleObject(splats.GetAlphaTexture(0));
        LogCapture log;
        splats.SetAlphamapResolution(resolution);
        EXPECT_EQ(1, splats.GetAlphamaps(weights, &stride));
        EXPECT_EQ(0, stride);
        EXPECT_EQ(0u, weights.size());
        data.CheckConsistency();
        EXPECT_EQ(nullptr, splats.GetAlphaTexture(0));
        EXPECT_TRUE(Logged(log, "Alphamap resolution")) << log.Text();
    }
}

// The far patches' material shows the base map: made on the first culling pass and bound as
// "_MainTex", refilled in place when the weights change.
TEST_F(SplatBasemapTest, TheFarPatchesMaterialShowsTheBaseMap)
{
    m_Mapper = static_cast<ScriptMapper*>(
        Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    SampleScene::StoredShader litStored = SampleScene::MakeLitTexturedShader();
    SampleScene::StoredShader nearStored = SampleScene::MakeTerrainDiffuseShader();
    Shader* lit = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(litStored));
    Shader* near = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(nearStored));
    m_Objects.insert(m_Objects.end(), {m_Mapper, lit, near});
    ASSERT_NE(nullptr, lit);
    ASSERT_NE(nullptr, near);
    m_Mapper->AddShader(*near);
    m_Mapper->AddBuiltinShader("Diffuse", PPtr<Shader>(lit));

    TerrainData& data = MakeSplatData(4, 8);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetSplatPrototypes(
        {Layer(MakeUniform(4, ColorRGBA32(255, 0, 0, 255))), Layer(MakeUniform(4, ColorRGBA32(0, 0, 255, 255)))});
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(32, 40, -20));
    const Lumivex::FastPropertyName mainTex("_MainTex");
    auto cull = [&]
    {
        CullResults results;
        camera.Cull(results, 0);
        camera.ClearIntermediateRenderers(0);
    };
    cull();
    Material* far = terrain.TryGetSplatBaseMaterial();
    ASSERT_NE(nullptr, far);
    Texture* base = splats.GetBasemap();
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(base, far->GetTexture(mainTex));
    EXPECT_EQ(61, base->GetHideFlags());
    EXPECT_EQ("254 0 0 254", Uniform(base));

    // Painted weights mark the map dirty; the next pass refills the same texture.
    ASSERT_NO_FATAL_FAILURE(SetWeights(splats, 0, ColorRGBA32(0, 255, 0, 0)));
    splats.SetBasemapDirty(true);
    cull();
    EXPECT_FALSE(splats.IsBasemapDirty());
    EXPECT_EQ(base, far->GetTexture(mainTex));
    EXPECT_EQ("0 0 254 254", Uniform(base));
}
} // namespace

namespace
{
// A scene unload that destroys every object took the base map with it once; the asset then freed
// the map a second time when it was destroyed itself.
TEST_F(SplatBasemapTest, MapsDestroyedFromOutsideAreMadeAgainAndNotFreedTwice)
{
    TerrainData& data = MakeSplatData(4, 8);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetSplatPrototypes({Layer(MakeUniform(4, ColorRGBA32(10, 20, 30, 255)))});
    ASSERT_NE(nullptr, splats.GetBasemap());
    DestroySingleObject(splats.GetBasemap());
    DestroySingleObject(splats.GetSpecularMetallicMap());
    EXPECT_EQ(nullptr, splats.GetSpecularMetallicMap());
    splats.SetBasemapDirty(true);
    splats.RecalculateBasemapIfDirty();
    EXPECT_EQ("9 19 29 254", Uniform(splats.GetBasemap()));
    ASSERT_NE(nullptr, splats.GetSpecularMetallicMap());
    // Once more, destroyed and not made again: the asset's own destruction comes next.
    DestroySingleObject(splats.GetBasemap());
}
} // namespace

// A rectangle of weights as floats, layer fastest: six layers over two alpha maps, whose second
// map's last two channels are neither read nor kept.
TEST_F(SplatBasemapTest, WeightRectanglesRoundTripAsFloatsOverTwoAlphaMaps)
{
    TerrainData& data = MakeSplatData(8, 16);
    SplatDatabase& splats = data.GetSplatDatabase();
    Texture2D* white = MakeUniform(4, ColorRGBA32(255, 255, 255, 255));
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(6, Layer(white)));
    ASSERT_EQ(2, splats.GetAlphaTextureCount());
    SetWeights(splats, 1, ColorRGBA32(0, 0, 255, 255));

    // 3 x 2 texels at (2, 5): texel t, layer l gets (t * 6 + l + 1) / 64.
    std::vector<float> values(3 * 2 * 6);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i + 1) / 64.0F;
    splats.SetBasemapDirty(false);
    splats.SetAlphamaps(2, 5, 3, 2, values.data());
    EXPECT_TRUE(splats.IsBasemapDirty());
    EXPECT_EQ(0.0F, splats.GetAlphaTexture(1)->GetPixel(0, 2, 5).b); // written as 0
    EXPECT_EQ(1.0F, splats.GetAlphaTexture(1)->GetPixel(0, 1, 5).b); // outside the rectangle

    std::vector<float> read(values.size(), -1.0F);
    splats.GetAlphamaps(2, 5, 3, 2, read.data());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], read[i], 1.0F / 255.0F) << i;
    // Row 1 of the rectangle is texture row 6.
    EXPECT_NEAR(values[3 * 6 + 4], splats.GetAlphaTexture(1)->GetPixel(0, 2, 6).r, 1.0F / 255.0F);

    // A rectangle reaching outside the maps touches nothing.
    LogCapture log;
    std::vector<float> outside(4 * 6, 7.0F);
    splats.GetAlphamaps(6, 6, 4, 1, outside.data());
    splats.SetAlphamaps(-1, 0, 4, 1, outside.data());
    EXPECT_EQ(2u, log.Count()) << log.Text();
    EXPECT_EQ(7.0F, outside[0]);
    EXPECT_EQ(1.0F, splats.GetAlphaTexture(1)->GetPixel(0, 0, 0).b);
}

namespace
{
// A loaded asset's maps are computed on the loading thread and only uploaded by the main thread's
// awake: a layer changed in between is not seen. Without its textures the loading thread leaves
// the maps to the main thread.
TEST_F(SplatBasemapTest, ALoadedAssetsMapsAreComputedOnTheLoadingThreadAndUploadedByTheAwake)
{
    TerrainData& stored = MakeSplatData(16, 32);
    Texture2D* layer = MakeUniform(8, ColorRGBA32(200, 100, 50, 255));
    stored.GetSplatDatabase().SetSplatPrototypes({Layer(layer)});
    ASSERT_NO_FATAL_FAILURE(SetWeights(stored.GetSplatDatabase(), 0, ColorRGBA32(255, 0, 0, 0)));
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    const auto load = [&](const char* name) -> TerrainData&
    {
        TerrainData& loaded = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, name);
        EXPECT_TRUE(TransferTest::Read(loaded, bytes));
        return loaded;
    };

    TerrainData& loaded = load("Loaded");
    std::thread loading([&loaded]() { loaded.AwakeFromLoadThreaded(); });
    loading.join();
    EXPECT_EQ(nullptr, loaded.GetSplatDatabase().GetBasemap()); // made, not yet uploaded
    std::vector<ColorRGBA32> green(64, ColorRGBA32(0, 255, 0, 255));
    layer->SetPixels32(0, green.data(), int(green.size()));
    layer->RebuildMipMap();
    loaded.AwakeFromLoad(kDefaultAwakeFromLoad);
    Texture* base = loaded.GetSplatDatabase().GetBasemap();
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(61, base->GetHideFlags());
    EXPECT_EQ("199 99 49 254", Uniform(base));
    EXPECT_NE(nullptr, loaded.GetSplatDatabase().GetSpecularMetallicMap());

    // The layer's texture gone: nothing is made while loading; the awake computes the maps.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), layer));
    DestroySingleObject(layer);
    TerrainData& missing = load("Missing");
    std::thread again([&missing]() { missing.AwakeFromLoadThreaded(); });
    again.join();
    LogCapture log;
    missing.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(Logged(log, "TerrainData is missing splat texture 0.")) << log.Text();
    ASSERT_NE(nullptr, missing.GetSplatDatabase().GetBasemap());
    EXPECT_EQ("254 254 254 254", Uniform(missing.GetSplatDatabase().GetBasemap())); // opaque white
}
} // namespace

namespace
{
// A texture whose texel (column, row) of level L is (1 + column, 1 + row, 1 + 50 L, 255) on every
// level: a base-map texel names the level, column and row it was sampled from.
Texture2D* MakePattern(std::vector<Object*>& objects, int side, bool mips = true)
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(texture);
    texture->Reset();
    texture->SetIsReadable(true);
    EXPECT_TRUE(texture->InitTexture(side, side, kTexFormatRGBA32, mips ? Texture2D::kInitWithMipMaps : Texture2D::kInitNone, 1, -1));
    for (int level = 0; level < texture->GetMipCount(); ++level)
    {
        const int s = std::max(side >> level, 1);
        std::vector<ColorRGBA32> pixels(size_t(s) * size_t(s));
        for (int row = 0; row < s; ++row)
            for (int column = 0; column < s; ++column)
                pixels[size_t(row * s + column)] =
                    ColorRGBA32(uint8_t(1 + column), uint8_t(1 + row), uint8_t(1 + 50 * level), 255);
        texture->SetPixels32(level, pixels.data(), int(pixels.size()));
    }
    return texture;
}

// The blend computed the plain way, for tilings and offsets that are exact in binary: each layer
// samples level `level` of its pattern at the texel under the base-map texel's centre (x) or at
// half a step (y) past its offset, wrapped, and adds channel * weight / 256 truncated.
struct ReferenceLayer
{
    int side = 1;      // of level 0
    int level = 0;     // the level the density asks for
    double tilesX = 1; // repeats over the terrain
    double tilesZ = 1;
    double offX = 0; // offset in repeats
    double offZ = 0;
};

int Wrap(double texels, int side)
{
    const long long i = (long long)std::floor(texels);
    return int(((i % side) + side) % side);
}

std::vector<ColorRGBA32> ReferenceBlend(const std::vector<ReferenceLayer>& layers, const std::vector<uint8_t>& weights,
                                        int r, int b)
{
    std::vector<ColorRGBA32> out(size_t(b) * size_t(b));
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < b; ++x)
        {
            int sum[4] = {0, 0, 0, 0};
            const size_t alphaTexel = size_t((y * r / b) * r + x * r / b);
            for (size_t i = 0; i < layers.size(); ++i)
            {
                const ReferenceLayer& l = layers[i];
                const int m = std::max(l.side >> l.level, 1);
                const double step = l.tilesX * m / b;
                const double stepZ = l.tilesZ * m / b;
                const int column = Wrap(l.offX * m + step / 2 + x * step, m);
                const int row = Wrap(l.offZ * m + stepZ / 2 + y * stepZ, m);
                const int texel[4] = {1 + column, 1 + row, 1 + 50 * l.level, 255};
                const int w = weights[alphaTexel * layers.size() + i];
                for (int c = 0; c < 4; ++c)
                    sum[c] += texel[c] * w >> 8;
            }
            out[size_t(y * b + x)] = ColorRGBA32(uint8_t(sum[0]), uint8_t(sum[1]), uint8_t(sum[2]), uint8_t(sum[3]));
        }
    return out;
}

std::string FirstDifference(const std::vector<ColorRGBA32>& want, const std::vector<ColorRGBA32>& got, int b)
{
    if (want.size() != got.size())
        return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size());
    for (size_t i = 0; i < want.size(); ++i)
        if (std::memcmp(&want[i], &got[i], 4) != 0)
            return "texel (" + std::to_string(int(i) % b) + ", " + std::to_string(int(i) / b) + "): want " +
                   std::to_string(want[i].r) + " " + std::to_string(want[i].g) + " " + std::to_string(want[i].b) +
                   " " + std::to_string(want[i].a) + ", got " + std::to_string(got[i].r) + " " +
                   std::to_string(got[i].g) + " " + std::to_string(got[i].b) + " " + std::to_string(got[i].a);
    return "";
}

// Each layer steps across its texture in 16.16 fixed point from its offset and wraps by masking:
// one texel a base-map texel, half a texel, an offset of a quarter and a half repeat, a negative
// offset, other repeats along z than along x, a level chosen by the density, and several texels
// a base-map texel.
TEST_F(SplatBasemapTest, EachLayerStepsAcrossItsTextureFromItsOffsetAndWraps)
{
    // A 64-wide terrain, a 32-texel base map and an 8-texel pattern (levels of 8, 4, 2 and 1).
    const struct
    {
        const char* name;
        Vector2f tile;
        Vector2f offset;
        ReferenceLayer layer;
        bool mips = true;
    } cases[] = {
        {"a texel a texel", {16, 16}, {0, 0}, {8, 0, 4, 4, 0, 0}},
        {"offset a quarter and a half repeat", {16, 16}, {4, 8}, {8, 0, 4, 4, 0.25, 0.5}},
        {"offset backwards", {16, 16}, {-4, -2}, {8, 0, 4, 4, -0.25, -0.125}},
        {"half a texel a texel", {32, 32}, {0, 0}, {8, 0, 2, 2, 0, 0}},
        {"other repeats along z", {16, 32}, {0, 8}, {8, 0, 4, 2, 0, 0.25}},
        {"level 1", {8, 8}, {2, 0}, {8, 1, 8, 8, 0.25, 0}},
        // Without a mip chain the density's level 2 is level 0: four and two texels a texel.
        {"without smaller levels", {4, 8}, {0, 0}, {8, 0, 16, 8, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData& data = MakeSplatData(4, 32);
        SplatDatabase& splats = data.GetSplatDatabase();
        SplatPrototype layer = Layer(MakePattern(m_Objects, 8, c.mips));
        layer.tileSize = c.tile;
        layer.tileOffset = c.offset;
        splats.SetSplatPrototypes({layer});
        const std::vector<uint8_t> weights(16, 255);
        EXPECT_EQ("", FirstDifference(ReferenceBlend({c.layer}, weights, 4, 32), Pixels(splats.GetBasemap()), 32));
    }
}

// Three layers of other sizes, tilings and offsets over weights that change texel by texel, with
// specular colours: the blend is the plain one, and the loading thread's maps are the main
// thread's byte for byte, as are those of an asset read and awoken on the main thread alone.
TEST_F(SplatBasemapTest, TheLoadingThreadsMapsAreTheMainThreadsByteForByte)
{
    TerrainData& stored = MakeSplatData(16, 64);
    SplatDatabase& splats = stored.GetSplatDatabase();
    splats.SetMaterialRequiresMetallic(false);
    std::vector<SplatPrototype> layers(3);
    const int sides[3] = {8, 16, 4};
    const Vector2f tiles[3] = {{16, 16}, {8, 32}, {64, 64}};
    const Vector2f offsets[3] = {{4, 0}, {-2, 8}, {0, 16}};
    for (int i = 0; i < 3; ++i)
    {
        layers[size_t(i)] = Layer(MakePattern(m_Objects, sides[i]));
        layers[size_t(i)].tileSize = tiles[i];
        layers[size_t(i)].tileOffset = offsets[i];
        layers[size_t(i)].specularMetallic = Vector4f(0.25F * float(i), 0.5F, 1.0F - 0.25F * float(i), 0.0F);
    }
    splats.SetSplatPrototypes(layers);
    // Weights of each alpha texel: layer 0 from its column, layer 1 from its row, layer 2 the rest.
    std::vector<ColorRGBA32> painted(16 * 16);
    std::vector<uint8_t> weights(painted.size() * 3);
    for (int t = 0; t < 256; ++t)
    {
        const uint8_t w0 = uint8_t(8 * (t % 16)), w1 = uint8_t(7 * (t / 16));
        painted[size_t(t)] = ColorRGBA32(w0, w1, uint8_t(255 - w0 - w1), 0);
        weights[size_t(t) * 3] = w0;
        weights[size_t(t) * 3 + 1] = w1;
        weights[size_t(t) * 3 + 2] = uint8_t(255 - w0 - w1);
    }
    splats.GetAlphaTexture(0)->SetPixels32(0, painted.data(), int(painted.size()));
    splats.RecalculateBasemap(false);
    // Levels: (8 * 8) / (16 * 16) base texels a repeat is below one, level 0; the second layer's
    // (16 * 16) / (8 * 32) is 1, level 0 still; the third's (4 * 4) / (64 * 64), level 0.
    const std::vector<ReferenceLayer> reference = {
        {8, 0, 4, 4, 0.25, 0}, {16, 0, 8, 2, -0.25, 0.25}, {4, 0, 1, 1, 0, 0.25}};
    const std::vector<ColorRGBA32> base = Pixels(splats.GetBasemap());
    const std::vector<ColorRGBA32> specular = Pixels(splats.GetSpecularMetallicMap());
    ASSERT_EQ(16u * 16u, specular.size());
    EXPECT_EQ("", FirstDifference(ReferenceBlend(reference, weights, 16, 64), base, 64));

    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    const auto load = [&](const char* name, bool threaded) -> TerrainData&
    {
        TerrainData& loaded = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, name);
        EXPECT_TRUE(TransferTest::Read(loaded, bytes));
        if (threaded)
        {
            std::thread loading([&loaded]() { loaded.AwakeFromLoadThreaded(); });
            loading.join();
            EXPECT_EQ(nullptr, loaded.GetSplatDatabase().GetBasemap());
        }
        loaded.AwakeFromLoad(kDefaultAwakeFromLoad);
        return loaded;
    };
    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded ? "loading thread" : "main thread");
        LogCapture log;
        SplatDatabase& loaded = load(threaded ? "Threaded" : "Main", threaded).GetSplatDatabase();
        EXPECT_EQ(0u, log.Count()) << log.Text();
        EXPECT_EQ("", FirstDifference(base, Pixels(loaded.GetBasemap()), 64));
        EXPECT_EQ("", FirstDifference(specular, Pixels(loaded.GetSpecularMetallicMap()), 16));
    }
}

// A layer texture without alpha carries the layer's smoothness in alpha when the material asks for
// it; with an alpha channel, or when not asked, its own alpha.
TEST_F(SplatBasemapTest, ALayerWithoutAlphaBlendsItsSmoothnessAsAlpha)
{
    const struct
    {
        TextureFormat format;
        bool requiresSmoothness;
        const char* base;
    } cases[] = {
        {kTexFormatRGB24, true, "199 99 49 126"},   // 127 weighted by 255 / 256
        {kTexFormatRGB24, false, "199 99 49 254"},  // the texture's own (opaque) alpha
        {kTexFormatRGBA32, true, "199 99 49 99"},   // the texture's alpha, 100
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(int(c.format)) + (c.requiresSmoothness ? " smoothness" : ""));
        TerrainData& data = MakeSplatData(4, 8);
        SplatDatabase& splats = data.GetSplatDatabase();
        splats.SetMaterialRequiresSmoothness(c.requiresSmoothness);
        SplatPrototype layer = Layer(MakeUniform(4, ColorRGBA32(200, 100, 50, 100), c.format));
        layer.smoothness = 0.5F;
        splats.SetSplatPrototypes({layer});
        EXPECT_EQ(c.base, Uniform(splats.GetBasemap()));
    }
}

// The maps follow the active colour space: a change makes the next request recompute them, and in
// linear space an sRGB layer blends as the root of the weighted squares.
TEST_F(SplatBasemapTest, AColourSpaceChangeRecomputesTheMapsAndLinearSpaceBlendsSquares)
{
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, settings);
    m_Objects.push_back(settings);
    settings->SetColorSpace(kGammaColorSpace);
    struct Installed
    {
        Object* saved = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        explicit Installed(Object* settings) { SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings); }
        ~Installed() { SetManagerPtrInContext(ManagerContext::kPlayerSettings, saved); }
    } installed(settings);

    TerrainData& data = MakeSplatData(4, 8);
    SplatDatabase& splats = data.GetSplatDatabase();
    Texture2D* red = MakeUniform(4, ColorRGBA32(255, 0, 0, 255));
    Texture2D* green = MakeUniform(4, ColorRGBA32(0, 255, 0, 255));
    red->SetStoredColorSpaceNoDirtyNoApply(1);
    splats.SetSplatPrototypes({Layer(red), Layer(green)});
    ASSERT_NO_FATAL_FAILURE(SetWeights(splats, 0, ColorRGBA32(128, 127, 0, 0)));
    splats.RecalculateBasemap(false);
    Texture* base = splats.GetBasemap();
    EXPECT_EQ("127 126 0 253", Uniform(base));
    EXPECT_EQ(1, base->GetStoredColorSpace());

    // sqrt(128 / 255) * 255 = 180.7, sqrt(127 / 255) * 255 = 179.96, sqrt(255 / 255) * 255.
    settings->SetColorSpace(kLinearColorSpace);
    EXPECT_EQ(base, splats.GetBasemap());
    EXPECT_EQ("180 179 0 255", Uniform(base));
    settings->SetColorSpace(kGammaColorSpace);
    EXPECT_EQ("127 126 0 253", Uniform(splats.GetBasemap()));

    // Without an sRGB layer the 8-bit blend holds in linear space too.
    settings->SetColorSpace(kLinearColorSpace);
    red->SetStoredColorSpaceNoDirtyNoApply(0);
    splats.RecalculateBasemap(false);
    EXPECT_EQ("127 126 0 253", Uniform(splats.GetBasemap()));
    EXPECT_EQ(0, base->GetStoredColorSpace());
}
} // namespace

namespace
{
// A first alpha map of 4 texels in a database that says 8 sets the resolution to 4 for the read
// (with the warning, once a read); a second map of 8 then fails the size check and weighs nothing.
TEST_F(SplatBasemapTest, AFirstAlphaMapOfAnotherSizeSetsTheResolutionAndASecondOfTheOldSizeWeighsNothing)
{
    TerrainData& data = MakeSplatData(8, 16);
    SplatDatabase& splats = data.GetSplatDatabase();
    Texture2D* grey = MakeUniform(4, ColorRGBA32(100, 100, 100, 255));
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(6, Layer(grey)));
    ASSERT_EQ(2, splats.GetAlphaTextureCount());
    ASSERT_TRUE(splats.GetAlphaTexture(0)->InitTexture(4, 4, kTexFormatARGB32, Texture2D::kInitWithMipMaps, 1, -1));
    ASSERT_NO_FATAL_FAILURE(SetWeights(splats, 0, ColorRGBA32(0, 0, 0, 0)));
    ASSERT_NO_FATAL_FAILURE(SetWeights(splats, 1, ColorRGBA32(255, 0, 0, 0)));
    LogCapture log;
    std::vector<uint8_t> weights;
    int stride = 0;
    EXPECT_EQ(4, splats.GetAlphamaps(weights, &stride));
    EXPECT_EQ(4, splats.GetAlphamapResolution());
    std::string said;
    for (const LogCapture::Line& line : log.Lines())
        said += std::string(line.type == kLogTypeWarning ? "warning: " : line.type == kLogTypeError ? "error: " : "other: ") +
                line.text.substr(0, line.text.find('\n')) + "\n";
    EXPECT_EQ("warning: splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please "
              "resave the terrain asset.\n"
              "error: splatdatabase alphamap 1 texture size doesn't match to other alphamap textures.\n"
              "error: splatdatabase alphamap 1 is invalid\n",
              said);
    EXPECT_EQ(4, stride);
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 0), weights);
    // The maps: the second map's full weight on layer 4 is not there.
    splats.RecalculateBasemap(false);
    EXPECT_EQ("0 0 0 0", Uniform(splats.GetBasemap()));
}
} // namespace
