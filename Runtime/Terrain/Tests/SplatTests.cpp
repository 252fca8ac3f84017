// A terrain asset's texture layers, details and trees: read from its stored record ahead of the
// heightmap; and layer 0 drawn on the near patches, repeated over the terrain at its tile size.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
// Checks a terrain's stored texture, detail and tree records, and the materials built from its
// layers, against hand-made bytes, shaders and textures. The fixture swaps its own ScriptMapper
// into the manager context when a test needs shaders to be found by name, and remembers the one it
// replaced. Objects passed through Keep are destroyed at teardown, so tests wrap each creation in
// it. Material tests install shaders first, then change layers or settings, bring the materials up
// to date, and only then look at them.
class SplatTest : public TerrainFixture
{
protected:
    // The order matters. The base fixture tears down while the kept shaders, textures and
    // materials still exist. The saved mapper then goes back into the context before the loop
    // destroys the test's own mapper, which is itself in m_Objects, so the context is not left
    // pointing at a destroyed object.
    void TearDown() override
    {
        TerrainFixture::TearDown();
        // Tests that only read records install no mapper. Without this check they would write the
        // null m_SavedMapper over the context's real one.
        if (m_Mapper != nullptr)
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    // A script mapper that finds the near patches' shader, installed for the test.
    void InstallTerrainShader()
    {
        m_Mapper = Keep(static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault)));
        // The current mapper must be read before the next line replaces it; it is the pointer
        // TearDown puts back.
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        SampleScene::StoredShader stored = SampleScene::MakeTerrainDiffuseShader();
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        // A fatal assertion in a helper returns from the helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE(nullptr, shader);
        m_Mapper->AddShader(*shader);
    }
    // Returns its argument, so a creation can be wrapped in place. From then on the fixture owns
    // the object, and a test must not destroy it itself.
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
};

// Copies the bit pattern instead of converting the number, so 1.0F is written as 0x3f800000 and
// not as the integer 1.
void AppendSplatFloat(std::vector<uint8_t>& bytes, float value)
{
    int32_t bits;
    memcpy(&bits, &value, 4);
    TransferTest::AppendInt32(bytes, bits);
}

// A null reference takes 12 bytes here: a 4-byte integer and an 8-byte integer, both zero.
void AppendSplatNullPPtr(std::vector<uint8_t>& bytes)
{
    TransferTest::AppendInt32(bytes, 0);
    TransferTest::AppendInt64(bytes, 0);
}

// Builds the record by hand, field by field, and borrows only the heightmap's bytes from a real
// object. The layout is thus pinned independently of the writer: a field added, dropped or moved
// in the reader shifts what follows and shows up in the values or in the consumed size.
TEST_F(SplatTest, TheStoredRecordHoldsLayersDetailsAndTreesAheadOfTheHeightmap)
{
    TerrainData& source = MakeTerrainData(1, Vector3f(64, 10, 64), Hills);
    const std::vector<uint8_t> heightmap = TransferTest::Write(source.GetHeightmap());

    std::vector<uint8_t> bytes;
    // A string is its length, its characters, and zeros up to a multiple of four: 3 characters and
    // 1 zero here.
    TransferTest::AppendInt32(bytes, 3);
    bytes.insert(bytes.end(), {'S', 'e', 't', 0});
    TransferTest::AppendInt32(bytes, 2); // layers
    for (int layer = 0; layer < 2; ++layer)
    {
        AppendSplatNullPPtr(bytes);
        AppendSplatNullPPtr(bytes);
        // In order: tile size, tile offset, the four specular and metallic values, smoothness.
        // Only the first value depends on the layer, 5 for layer 0 and 6 for layer 1, so reading 6
        // back proves the second record was found at the right place.
        for (float v : {5.0F + float(layer), 7.0F, 1.0F, 2.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F})
            AppendSplatFloat(bytes, v);
    }
    TransferTest::AppendInt32(bytes, 1); // alpha maps
    AppendSplatNullPPtr(bytes);
    // The alphamap resolution comes before the base map resolution. They differ so that a swap of
    // the two would be noticed.
    TransferTest::AppendInt32(bytes, 256);
    TransferTest::AppendInt32(bytes, 128);
    TransferTest::AppendInt32(bytes, 1);
    bytes.insert(bytes.end(), {0, 1, 0, 0}); // the two flags, then alignment

    // The details: one patch of 2 x 2 samples with one layer (prototype 3), each byte run aligned.
    TransferTest::AppendInt32(bytes, 1);
    // The patch's bounds, with the extent in the last three values; the 6 is read back as the
    // extent's z.
    for (float v : {1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F})
        AppendSplatFloat(bytes, v);
    // One layer index, 3, followed by three zeros of padding. The sample run below has 2 x 2 = 4
    // bytes and so needs none.
    TransferTest::AppendInt32(bytes, 1);
    bytes.insert(bytes.end(), {3, 0, 0, 0});
    TransferTest::AppendInt32(bytes, 4);
    bytes.insert(bytes.end(), {5, 6, 7, 8});
    TransferTest::AppendInt32(bytes, 1); // one prototype
    AppendSplatNullPPtr(bytes);
    AppendSplatNullPPtr(bytes);
    // Fifteen floats, mostly distinct so that a shift by one field is caught. The fourth (2.5) is
    // read back as maxHeight, the sixth (0.25) as bendFactor, the thirteenth (0.6) as the dry
    // colour's blue and the last (2.0) as lightmapFactor.
    for (float v : {0.5F, 1.5F, 0.75F, 2.5F, 12.0F, 0.25F, 0.1F, 0.2F, 0.3F, 1.0F, 0.4F, 0.5F, 0.6F, 1.0F, 2.0F})
        AppendSplatFloat(bytes, v);
    TransferTest::AppendInt32(bytes, 1); // render mode
    TransferTest::AppendInt32(bytes, 1); // the prototype's mesh
    TransferTest::AppendInt32(bytes, 1); // patches a side
    TransferTest::AppendInt32(bytes, 2); // samples a patch side
    TransferTest::AppendInt32(bytes, 1);
    // The sixth value (0.7) is the blue of the waving-grass tint and the last (1.25) is the grass
    // speed.
    for (float v : {0.0F, 1.0F, 0.0F, 0.9F, 0.8F, 0.7F, 0.0F, 0.25F, 0.75F, 1.25F})
        AppendSplatFloat(bytes, v);
    // The trees: one instance, one prototype.
    TransferTest::AppendInt32(bytes, 1);
    // The position comes first, with z = 0.75, and the rotation, 0.3, comes last.
    for (float v : {0.25F, 0.5F, 0.75F, 1.5F, 2.0F, 0.3F})
        AppendSplatFloat(bytes, v);
    // The bytes are ff 00 00 ff in either byte order, which gives alpha 255 and green 0 below. The
    // cast is there because the value does not fit a signed 32-bit integer.
    TransferTest::AppendInt32(bytes, int32_t(0xff0000ffu));
    TransferTest::AppendInt32(bytes, -1);
    TransferTest::AppendInt32(bytes, 0);
    TransferTest::AppendInt32(bytes, 1);
    AppendSplatNullPPtr(bytes);
    AppendSplatFloat(bytes, 0.6F);
    TransferTest::AppendInt32(bytes, 0); // no atlas textures
    bytes.insert(bytes.end(), heightmap.begin(), heightmap.end());

    // The target starts with another size and without the stored layers, so the values checked
    // below can only have come from the bytes.
    TerrainData& read = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read(read, bytes, kNoTransferInstructionFlags, &consumed));
    // Reading has to end exactly at the last heightmap byte; a smaller count would mean that some
    // part was skipped or read too short.
    EXPECT_EQ(bytes.size(), consumed);
    const SplatDatabase& splats = read.GetSplatDatabase();
    ASSERT_EQ(2u, splats.GetSplatPrototypes().size());
    const SplatPrototype& second = splats.GetSplatPrototypes()[1];
    EXPECT_EQ(6.0F, second.tileSize.x);
    EXPECT_EQ(7.0F, second.tileSize.y);
    EXPECT_EQ(2.0F, second.tileOffset.y);
    EXPECT_EQ(0.4F, second.specularMetallic.w);
    EXPECT_EQ(0.5F, second.smoothness);
    EXPECT_EQ(1, splats.GetAlphaTextureCount());
    EXPECT_EQ(nullptr, splats.GetAlphaTexture(0));
    // Only one alpha map is stored, so index 1 lies past the end. The getter answers null for it,
    // just as for the stored null reference at index 0.
    EXPECT_EQ(nullptr, splats.GetAlphaTexture(1));
    EXPECT_EQ(256, splats.GetAlphamapResolution());
    EXPECT_EQ(128, splats.GetBaseMapResolution());
    const DetailDatabase& details = read.GetDetailDatabase();
    ASSERT_EQ(1u, details.GetPatches().size());
    EXPECT_EQ(std::vector<uint8_t>({3}), details.GetPatches()[0].layerIndices);
    EXPECT_EQ(std::vector<uint8_t>({5, 6, 7, 8}), details.GetPatches()[0].numberOfObjects);
    EXPECT_EQ(6.0F, details.GetPatches()[0].bounds.m_Extent.z);
    ASSERT_EQ(1u, details.GetDetailPrototypes().size());
    const DetailPrototype& grass = details.GetDetailPrototypes()[0];
    EXPECT_EQ(2.5F, grass.maxHeight);
    EXPECT_EQ(0.25F, grass.bendFactor);
    EXPECT_EQ(0.6F, grass.dryColor.b);
    EXPECT_EQ(2.0F, grass.lightmapFactor);
    EXPECT_EQ(kDetailModeVertexLit, grass.renderMode);
    EXPECT_EQ(1, grass.usePrototypeMesh);
    EXPECT_EQ(2, details.GetPatchSamples());
    EXPECT_EQ(0.7F, details.GetWavingGrassTint().b);
    EXPECT_EQ(1.25F, details.GetWavingGrassSpeed());
    const TreeDatabase& trees = read.GetTreeDatabase();
    ASSERT_EQ(1u, trees.GetInstances().size());
    EXPECT_EQ(0.75F, trees.GetInstances()[0].position.z);
    EXPECT_EQ(0.3F, trees.GetInstances()[0].rotation);
    EXPECT_EQ(255, trees.GetInstances()[0].color.a);
    EXPECT_EQ(0, trees.GetInstances()[0].color.g);
    ASSERT_EQ(1u, trees.GetTreePrototypes().size());
    EXPECT_EQ(0.6F, trees.GetTreePrototypes()[0].bendFactor);
    read.CheckConsistency();
    EXPECT_EQ(33, read.GetHeightmap().GetWidth());
    // With 33 samples a row, index 40 is the eighth sample of the second row, so this compares a
    // height from inside the map and not from its first row.
    EXPECT_EQ(source.GetHeightmap().GetHeights()[40], read.GetHeightmap().GetHeights()[40]);
}

// The safe reader finds the parts by these names: the databases in order, the trees' fields inside
// the details' record between the waving-grass settings and the atlas textures.
TEST_F(SplatTest, TheStoredLayoutNamesThePartsInOrder)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    TypeTree tree;
    GenerateTypeTree(data, tree, kNoTransferInstructionFlags);
    const std::string text = TransferTest::DescribeTree(tree);
    size_t at = 0;
    for (const char* part : {" SplatDatabase m_SplatDatabase ", " SplatPrototype data ", " DetailDatabase m_DetailDatabase ",
                             " DetailPatch data ", " DetailPrototype data ", " ColorRGBA WavingGrassTint ",
                             " TreeInstance data ", " TreePrototype data ", " m_PreloadTextureAtlasData ",
                             " Heightmap m_Heightmap "})
    {
        // Each search starts where the previous part was found, so a part that exists but stands
        // too early counts as missing. The spaces around the names keep a longer name from
        // matching.
        const size_t found = text.find(part, at);
        ASSERT_NE(std::string::npos, found) << part << "\n" << text;
        at = found;
    }
}

// A detail prototype stored in its first version has no mesh switch: it is meshed when its
// prototype game object is loaded or can be loaded.
TEST_F(SplatTest, FirstVersionDetailPrototypesAreMeshedWhenTheirPrototypeCanBeHad)
{
    GameObject& prefab = CreateGameObject("Bush", "Transform", nullptr);
    m_GameObjects.push_back(&prefab);
    // A loaded game object, a null reference, and an ID moved far enough from the prefab's that no
    // object is expected under it.
    const struct
    {
        int instanceID;
        int expected;
    } cases[] = {{prefab.GetInstanceID(), 1}, {0, 0}, {prefab.GetInstanceID() + 4000000, 0}};
    for (const auto& c : cases)
    {
        TerrainData& data = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
        TerrainData& written = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
        // The stored form of an asset with one detail prototype, its first version's type tree.
        DetailPrototype prototype;
        prototype.prototype = PPtr<GameObject>(c.instanceID);
        // The stored switch is set to the opposite of the expected result: 0 where 1 is expected
        // and 1 where 0 is. A reader that merely copied the stored field would fail in every case.
        prototype.usePrototypeMesh = 1 - c.expected;
        written.GetDetailDatabase().GetDetailPrototypes().push_back(prototype);
        const std::vector<uint8_t> bytes = TransferTest::Write(written);
        TypeTree tree;
        GenerateTypeTree(written, tree, kNoTransferInstructionFlags);
        // Only the version number in the type tree is lowered. The bytes still hold the switch, so
        // it is the version alone that makes the reader work the value out from the prototype.
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            if (TypeTreeIterator(&tree, i).Type() == std::string("DetailPrototype"))
                tree.GetNode(i).m_Version = 1;
        ASSERT_TRUE(TransferTest::SafeReadObject(data, tree, bytes));
        ASSERT_EQ(1u, data.GetDetailDatabase().GetDetailPrototypes().size());
        EXPECT_EQ(c.expected, data.GetDetailDatabase().GetDetailPrototypes()[0].usePrototypeMesh) << c.instanceID;
    }
}

// Swaps a terrain between data with one layer and data of the same size with none, looking at the
// first material's layer 0 texture and its scale and offset after each swap.
TEST_F(SplatTest, NearPatchesTileLayerZeroOverTheTerrainAndFollowTheirData)
{
    ASSERT_NO_FATAL_FAILURE(InstallTerrainShader());
    Texture2D* grass = Keep(SampleScene::MakeSoftSpotTexture(8));

    TerrainData& layered = MakeTerrainData(1, Vector3f(300, 50, 600), Hills);
    SplatPrototype layer;
    layer.texture = PPtr<Texture2D>(grass);
    layer.tileSize = Vector2f(15, 30);
    layer.tileOffset = Vector2f(3, 6);
    layered.GetSplatDatabase().SetSplatPrototypes({layer});
    TerrainData& bare = MakeTerrainData(1, Vector3f(300, 50, 600), Hills);

    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&layered);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.SetMaterialType(Terrain::kMaterialDiffuse);
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(150, 80, -20));
    const Lumivex::FastPropertyName splat0("_Splat0");
    // Culls the terrain with the camera and then inspects the terrain's material. FlushDirty is
    // not called, so a change of terrain data has to reach the material through the setter or the
    // cull.
    auto cullAndLook = [&](Texture* texture, const Vector4f& st)
    {
        CullResults results;
        camera.Cull(results, 0);
        camera.ClearIntermediateRenderers(0);
        dynamic_array<Material*> materials(kMemTempAlloc);
        terrain.GetMaterials(materials);
        ASSERT_EQ(1u, materials.size());
        EXPECT_EQ(texture, materials[0]->GetTexture(splat0));
        const Vector4f bound = materials[0]->GetTextureScaleAndOffset(splat0);
        EXPECT_FLOAT_EQ(st.x, bound.x);
        EXPECT_FLOAT_EQ(st.y, bound.y);
        EXPECT_FLOAT_EQ(st.z, bound.z);
        EXPECT_FLOAT_EQ(st.w, bound.w);
    };
    // 300 / 15 and 600 / 30 repeats, offset by 3 / 15 and 6 / 30 of a repeat.
    cullAndLook(grass, Vector4f(20, 20, 0.2F, 0.2F));
    terrain.SetTerrainData(PPtr<TerrainData>(&bare));
    // The bare data has no layer: the texture is cleared, while the scale and offset still hold
    // the values bound for the layered data.
    cullAndLook(nullptr, Vector4f(20, 20, 0.2F, 0.2F));
    terrain.SetTerrainData(PPtr<TerrainData>(&layered));
    cullAndLook(grass, Vector4f(20, 20, 0.2F, 0.2F));
    // Where others (global illumination) find the base map on the far patches' material.
    EXPECT_TRUE(Lumivex::FastPropertyName("_MainTex") == GetITerrainManager()->GetSplatBaseMaterialTextureName());
}
} // namespace

namespace
{
// One splat pass per alpha map, at most eight: pass p binds alpha map p and layers 4p ... 4p + 3
// and draws after the passes before it; passes beyond the alpha maps are destroyed.
TEST_F(SplatTest, EveryFourLayersTakeASplatPassOfTheirOwnUpToEight)
{
    ASSERT_NO_FATAL_FAILURE(InstallTerrainShader());
    SampleScene::StoredShader stored = SampleScene::MakeTerrainAddPassShader();
    Shader* addPass = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
    ASSERT_NE(nullptr, addPass);
    m_Mapper->AddShader(*addPass);
    std::vector<Texture2D*> textures;
    // 36 layers make nine groups of four, one group more than the limit of eight passes.
    for (int i = 0; i < 36; ++i)
        textures.push_back(Keep(SampleScene::MakeSoftSpotTexture(4)));

    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    ASSERT_NE(nullptr, go);
    m_GameObjects.push_back(go);
    Terrain* terrain = go->QueryComponent<Terrain>();
    terrain->SetMaterialType(Terrain::kMaterialDiffuse);
    const Lumivex::FastPropertyName kControl("_Control");
    const Lumivex::FastPropertyName kSplat0("_Splat0");
    const Lumivex::FastPropertyName kSplat3("_Splat3");
    // Pass counts are the layers divided by four, rounded up, then held between 1 and 8: 0 gives
    // 1, 5 gives 2, 36 gives 9 cut to 8. The cases run in turn on one terrain, so going from 36 to
    // 4 also checks that seven surplus passes disappear.
    const struct
    {
        int layers;
        int passes;
    } cases[] = {{0, 1}, {5, 2}, {36, 8}, {4, 1}};
    for (const auto& c : cases)
    {
        std::vector<SplatPrototype> layers(size_t(c.layers));
        for (int i = 0; i < c.layers; ++i)
            layers[size_t(i)].texture = PPtr<Texture2D>(textures[size_t(i)]);
        data.GetSplatDatabase().SetSplatPrototypes(layers);
        // Brings the materials in line with the new layers before they are listed.
        terrain->FlushDirty();
        dynamic_array<Material*> passes(kMemTempAlloc);
        terrain->GetMaterials(passes);
        ASSERT_EQ(size_t(c.passes), passes.size()) << c.layers << " layers";
        // Starts at 1 because the first pass does not use the add-pass shader; with a single pass
        // the loop does nothing.
        for (int p = 1; p < c.passes; ++p)
        {
            Material& pass = *passes[size_t(p)];
            EXPECT_EQ(addPass, pass.GetShader()) << p;
            EXPECT_EQ(61, pass.GetHideFlags());
            EXPECT_GT(pass.GetActualRenderQueue(), passes[size_t(p - 1)]->GetActualRenderQueue()) << p;
            EXPECT_EQ(data.GetSplatDatabase().GetAlphaTexture(p), pass.GetTexture(kControl)) << p;
            EXPECT_EQ(textures[size_t(4 * p)], pass.GetTexture(kSplat0)) << p;
            // The last group may be incomplete. With 5 layers, pass 1 holds layer 4 in its first
            // slot, and its fourth slot would be layer 7, which does not exist, so null is
            // expected there.
            Texture* fourth = 4 * p + 3 < c.layers ? textures[size_t(4 * p + 3)] : nullptr;
            EXPECT_EQ(fourth, pass.GetTexture(kSplat3)) << p;
        }
    }
}

// The legacy specular colour and shininess reach every pass that has them, when set and for passes
// made later, but not the copies of a template.
TEST_F(SplatTest, TheLegacySpecularColourAndShininessReachThePassesWithoutATemplate)
{
    m_Mapper = Keep(
        static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault)));
    m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    Shader* shaders[2] = {};
    const SampleScene::StoredShader sources[2] = {SampleScene::MakeTerrainDiffuseShader(),
                                                  SampleScene::MakeTerrainAddPassShader()};
    for (int i = 0; i < 2; ++i)
    {
        SampleScene::StoredShader stored = sources[i];
        // The shader's own defaults, white and 1.0, differ from the terrain's, so the first checks
        // below cannot pass on values the terrain never set.
        stored.parsed.m_PropInfo.AddColorProperty("_SpecColor", "Specular", {}, Vector4f(1, 1, 1, 1));
        stored.parsed.m_PropInfo.AddFloatProperty("_Shininess", "Shininess", {}, 1.0F);
        shaders[i] = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        ASSERT_NE(nullptr, shaders[i]);
        m_Mapper->AddShader(*shaders[i]);
    }
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    ASSERT_NE(nullptr, go);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    terrain.SetMaterialType(Terrain::kMaterialDiffuse);
    const Lumivex::FastPropertyName kSpecColor("_SpecColor"), kShininess("_Shininess");
    // Updates the materials and copies the pointers into a vector that outlives the temporary
    // array. The materials themselves remain the terrain's.
    const auto passes = [&]()
    {
        terrain.FlushDirty();
        dynamic_array<Material*> out(kMemTempAlloc);
        terrain.GetMaterials(out);
        return std::vector<Material*>(out.begin(), out.end());
    };
    // The defaults at first: (127, 127, 127, 255) and 0.078125.
    std::vector<Material*> made = passes();
    ASSERT_EQ(1u, made.size());
    EXPECT_NEAR(127.0F / 255.0F, made[0]->GetColor(kSpecColor).r, 1e-6F);
    EXPECT_FLOAT_EQ(1.0F, made[0]->GetColor(kSpecColor).a);
    EXPECT_FLOAT_EQ(0.078125F, made[0]->GetFloat(kShininess));
    // A change reaches the pass at once; a second pass made later has it too.
    terrain.SetLegacySpecular(ColorRGBA32(255, 0, 51, 255));
    terrain.SetLegacyShininess(0.5F);
    // 51 / 255 = 0.2. No flush comes between the setters and these checks, so the setters must
    // write to the existing pass themselves.
    EXPECT_FLOAT_EQ(0.2F, made[0]->GetColor(kSpecColor).b);
    EXPECT_FLOAT_EQ(0.5F, made[0]->GetFloat(kShininess));
    // Five layers without textures are enough for a second pass, since the number of layers
    // decides the count.
    std::vector<SplatPrototype> layers(5);
    data.GetSplatDatabase().SetSplatPrototypes(layers);
    made = passes();
    ASSERT_EQ(2u, made.size());
    EXPECT_EQ(shaders[1], made[1]->GetShader());
    EXPECT_FLOAT_EQ(1.0F, made[1]->GetColor(kSpecColor).r);
    EXPECT_FLOAT_EQ(0.0F, made[1]->GetColor(kSpecColor).g);
    EXPECT_FLOAT_EQ(0.5F, made[1]->GetFloat(kShininess));
    // A template's copy keeps the template's values.
    Material* custom = Keep(Material::CreateMaterial(*shaders[0], 0));
    custom->SetFloat(kShininess, 0.25F);
    terrain.SetMaterialType(Terrain::kMaterialCustom);
    terrain.SetMaterialTemplate(PPtr<Material>(custom));
    made = passes();
    ASSERT_FALSE(made.empty());
    EXPECT_FLOAT_EQ(0.25F, made[0]->GetFloat(kShininess));
    // The setter writes straight to ordinary passes, so it has to leave a template's copy alone:
    // 0.25 stays, not 0.75.
    terrain.SetLegacyShininess(0.75F);
    EXPECT_FLOAT_EQ(0.25F, made[0]->GetFloat(kShininess));
}
} // namespace
namespace
{
// A stored prototype value that was not finite reached the base map's conversions to integers
// (its tiling, its smoothness as an alpha byte, its specular colour). Each such value is read as
// its default, with one error for the list naming the asset; the other values are kept.
TEST_F(SplatTest, StoredPrototypeValuesNotFiniteAreReadAsTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TerrainData& source = MakeTerrainData(1, Vector3f(32, 10, 32), Hills);
    SplatPrototype layer;
    // Every value here is distinct and exactly representable in binary, so its four bytes can be
    // searched for in the written record and found once per prototype.
    layer.tileSize = Vector2f(6.25F, 7.75F);
    layer.tileOffset = Vector2f(0.375F, 1.625F);
    layer.specularMetallic = Vector4f(0.125F, 0.875F, 0.3125F, 0.6875F);
    layer.smoothness = 0.8125F;
    source.GetSplatDatabase().SetSplatPrototypes({layer, layer});
    const std::vector<uint8_t> clean = TransferTest::Write(source.GetSplatDatabase());
    // Lies in the second prototype's copy of a value (the first copy stays as written).
    const auto lie = [&](float written, float told)
    {
        std::vector<uint8_t> bytes = clean;
        int found = 0;
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (memcmp(bytes.data() + at, &written, 4) == 0 && ++found == 2)
                memcpy(bytes.data() + at, &told, 4);
        EXPECT_EQ(2, found) << written;
        return bytes;
    };
    const SplatPrototype defaults;
    // Records 0 to 3 each spoil one field. Record 4 puts in another finite value, 0.5, and record
    // 5 is untouched; both must be read as stored and without an error.
    const std::vector<std::vector<uint8_t>> records = {lie(6.25F, nan),   lie(1.625F, -inf),  lie(0.875F, nan),
                                                       lie(0.8125F, inf), lie(0.8125F, 0.5F), clean};
    for (size_t r = 0; r < records.size(); ++r)
    {
        SCOPED_TRACE(r);
        TerrainData& read = MakeTerrainData(1, Vector3f(32, 10, 32), Hills, "Layered");
        // Capture begins after the terrain data is made, so only messages from the read are
        // counted.
        LogCapture log;
        ASSERT_TRUE(TransferTest::Read(read.GetSplatDatabase(), records[r]));
        const std::vector<SplatPrototype>& got = read.GetSplatDatabase().GetSplatPrototypes();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(layer.tileSize, got[0].tileSize);
        EXPECT_EQ(layer.smoothness, got[0].smoothness);
        const SplatPrototype& second = got[1];
        // One bad component resets the whole field: record 0 spoils only the width, 6.25, yet the
        // height 7.75 falls back to its default too. The other fields keep their stored values.
        EXPECT_EQ(r == 0 ? defaults.tileSize : layer.tileSize, second.tileSize);
        EXPECT_EQ(r == 1 ? defaults.tileOffset : layer.tileOffset, second.tileOffset);
        EXPECT_EQ(r == 2 ? defaults.specularMetallic : layer.specularMetallic, second.specularMetallic);
        EXPECT_EQ(r == 3 ? defaults.smoothness : r == 4 ? 0.5F : layer.smoothness, second.smoothness);
        if (r < 4)
        {
            ASSERT_EQ(1u, log.Count()) << log.Text();
            EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
            EXPECT_NE(std::string::npos,
                      log.Text().find(
                          "TerrainData splat prototype 1 holds values that are not finite: their defaults are used"))
                << log.Text();
        }
        else
            EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}
} // namespace

namespace
{
// Adds shaders that differ by name, so a test can tell which one a lookup picked. Teardown and
// ownership are those of SplatTest.
class SplatShaderTest : public SplatTest
{
protected:
    // A script mapper holding shaders of these names (each a copy of the near patches' shader with a
    // "_Tint" float).
    void InstallNamed(std::initializer_list<const char*> names)
    {
        m_Mapper = Keep(static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault)));
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        for (const char* name : names)
            m_Mapper->AddShader(*Named(name));
    }
    // Makes and keeps a shader without adding it to the mapper. A shader made by calling this
    // directly can therefore be reached through a material that uses it, but not by name.
    Shader* Named(const char* name)
    {
        SampleScene::StoredShader stored = SampleScene::MakeTerrainDiffuseShader();
        stored.m_Name = name;
        stored.parsed.m_Name = name;
        stored.parsed.m_PropInfo.AddFloatProperty("_Tint", "Tint", {}, 1.0F);
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        EXPECT_NE(nullptr, shader);
        // Indexed by name so that the expected shader can be looked up from the case table; a
        // second shader of the same name would replace the first here.
        m_Shaders[name] = shader;
        return shader;
    }
    std::map<std::string, Shader*> m_Shaders;
};

// The template's shader or the set's first name, the set's add-pass and base-map names, and
// "Diffuse" for whatever is missing, with the error only then.
TEST_F(SplatShaderTest, ShadersComeFromTheTemplateOrTheSetWithDiffuseForWhatIsMissing)
{
    // What is left out decides the fallbacks: the standard set's first shader and the specular
    // set's base map shader are not installed, so those two cases expect "Diffuse" together with
    // the error.
    InstallNamed({"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse",
                  "Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                  "Hidden/TerrainEngine/Splatmap/Standard-AddPass"});
    Material* tinted = Keep(Material::CreateMaterial(*Named("Custom/Tinted"), 0));
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
    const std::string kMessage = "Unable to find shaders used for the terrain engine. Please include "
                                 "Nature/Terrain/Diffuse shader in Graphics settings.";
    struct Case
    {
        const char* what;
        int materialType;
        Material* templateMaterial;
        const char* first;
        const char* add;
        const char* base;
        bool fallback;
    };
    // The diffuse set names "Diffuse" for its base map, so getting it there is no fallback and
    // logs nothing. The custom type takes its first shader from the template and the rest from the
    // diffuse set, and the unknown type 7 behaves as diffuse.
    const Case cases[] = {
        {"standard", Terrain::kMaterialStandard, nullptr, "Diffuse", "Hidden/TerrainEngine/Splatmap/Standard-AddPass",
         "Diffuse", true},
        {"diffuse", Terrain::kMaterialDiffuse, nullptr, "Nature/Terrain/Diffuse",
         "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse", false},
        {"specular", Terrain::kMaterialSpecular, nullptr, "Nature/Terrain/Specular",
         "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Diffuse", true},
        {"custom", Terrain::kMaterialCustom, tinted, "Custom/Tinted", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
         "Diffuse", false},
        {"unknown type", 7, nullptr, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass",
         "Diffuse", false},
    };
    for (const Case& c : cases)
    {
        // Opened before the materials are constructed, so that errors logged by the constructor
        // are captured.
        LogCapture log;
        SplatMaterials splats(PPtr<TerrainData>(&data), PPtr<Material>(c.templateMaterial),
                              Terrain::GetDefaultShaderNames(c.materialType), ColorRGBA32(127, 127, 127, 255),
                              0.078125F);
        EXPECT_EQ(m_Shaders[c.first], splats.GetFirstPassShader()) << c.what;
        EXPECT_EQ(m_Shaders[c.add], splats.GetAddPassShader()) << c.what;
        EXPECT_EQ(m_Shaders[c.base], splats.GetBaseMapShader()) << c.what;
        size_t errors = 0;
        // Searching backwards from position 0 can match only at the start, so this counts the
        // lines that begin with the message, whatever follows it.
        for (const LogCapture::Line& line : log.Lines())
            errors += line.text.rfind(kMessage, 0) == 0 ? 1 : 0;
        EXPECT_EQ(c.fallback ? 1u : 0u, errors) << c.what << "\n" << log.Text();
        dynamic_array<Material*> passes(kMemTempAlloc);
        splats.GetMaterials(passes);
        ASSERT_EQ(1u, passes.size()) << c.what;
        EXPECT_EQ(m_Shaders[c.first], passes[0]->GetShader()) << c.what;
        ASSERT_NE(nullptr, splats.GetSplatBaseMaterial()) << c.what;
        EXPECT_EQ(m_Shaders[c.base], splats.GetSplatBaseMaterial()->GetShader()) << c.what;
    }
}

// A template whose values change is copied again into the same materials; one whose shader changes
// has every material made anew with it.
TEST_F(SplatShaderTest, TemplateValuesAreCopiedAgainAndANewShaderRemakesTheMaterials)
{
    InstallNamed({"Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"});
    Material* tinted = Keep(Material::CreateMaterial(*Named("Custom/Tinted"), 0));
    Shader* other = Named("Custom/Other");
    const Lumivex::FastPropertyName kTint("_Tint");
    tinted->SetFloat(kTint, 0.25F);
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
    SplatMaterials splats(PPtr<TerrainData>(&data), PPtr<Material>(tinted),
                          Terrain::GetDefaultShaderNames(Terrain::kMaterialCustom), ColorRGBA32(127, 127, 127, 255),
                          0.078125F);
    // Fetches the first pass afresh on every call, because a pointer held across UpdateMaterials
    // may belong to a material that has been destroyed.
    const auto first = [&]()
    {
        dynamic_array<Material*> passes(kMemTempAlloc);
        splats.GetMaterials(passes);
        return passes.empty() ? nullptr : passes[0];
    };
    ASSERT_NE(nullptr, first());
    // The ID is kept in place of the pointer: it can still be compared, and looked up, after the
    // material is gone.
    const int madeID = first()->GetInstanceID();
    EXPECT_FLOAT_EQ(0.25F, first()->GetFloat(kTint));
    // A value the pass was given after the copy stays until the template itself changes.
    first()->SetFloat(kTint, 0.9F);
    splats.UpdateMaterials();
    EXPECT_FLOAT_EQ(0.9F, first()->GetFloat(kTint));
    tinted->SetFloat(kTint, 0.5F);
    // The template has changed, so its 0.5 replaces the 0.9 set on the pass by hand, while the
    // unchanged ID shows that the material was reused.
    splats.UpdateMaterials();
    EXPECT_EQ(madeID, first()->GetInstanceID());
    EXPECT_FLOAT_EQ(0.5F, first()->GetFloat(kTint));
    tinted->SetShader(other);
    // A new shader means a new material with a new ID, and the old ID must then resolve to null,
    // which shows that the old material was destroyed and not leaked.
    splats.UpdateMaterials();
    ASSERT_NE(nullptr, first());
    EXPECT_NE(madeID, first()->GetInstanceID());
    EXPECT_EQ(other, first()->GetShader());
    EXPECT_EQ(nullptr, Object::IDToPointer(madeID));
}
} // namespace
