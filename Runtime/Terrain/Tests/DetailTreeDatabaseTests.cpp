// A terrain asset's details and trees: count layers edited by rectangle, stored maps that cannot be
// true, prototypes prepared from textures and prefabs, and tree instances validated and placed.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
class DetailTreeTest : public TerrainFixture
{
protected:
    DetailDatabase& Details(int patches, int samples, int prototypes)
    {
        TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
        DetailDatabase& details = data.GetDetailDatabase();
        details.SetDetailResolution(patches, samples);
        details.GetDetailPrototypes().resize(size_t(prototypes));
        return details;
    }
    // Every count of prototype over the whole map, row by row.
    static std::vector<int> Map(const DetailDatabase& details, int prototype)
    {
        const int side = details.GetPatchCount() * details.GetPatchSamples();
        std::vector<int> counts(size_t(side) * size_t(side), 0);
        details.GetLayer(0, 0, side, side, prototype, counts.data());
        return counts;
    }
    // A prefab of the quad mesh drawn with the given materials.
    GameObject& Prefab(const char* name, const std::vector<Material*>& materials)
    {
        GameObject& go = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(Keep(SampleScene::MakeQuadMesh())));
        dynamic_array<PPtr<Material>> slots(kMemTempAlloc);
        for (Material* material : materials)
            slots.push_back(PPtr<Material>(material));
        go.QueryComponent<MeshRenderer>()->SetMaterialArray(slots);
        return go;
    }
    Material* TexturedMaterial(Texture2D* texture)
    {
        SampleScene::StoredShader stored = SampleScene::MakeLitTexturedShader();
        Shader* shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        Material* material = Keep(Material::CreateMaterial(*shader, 0));
        material->SetTexture("_MainTex", texture);
        return material;
    }
    static bool Logged(const LogCapture& log, const std::string& message)
    {
        return log.Text().find(message) != std::string::npos;
    }
};

TEST_F(DetailTreeTest, CountLayersAreWrittenClampedAndDroppedWhenAllZero)
{
    DetailDatabase& details = Details(4, 16, 3);
    ASSERT_EQ(16u, details.GetPatches().size());

    struct Case
    {
        const char* what;
        int x, y, w, h, value;
        int expectedAt00, expectedAt1515, expectedAt1616, expectedAt6363;
        int layersOfPatch00;
    } cases[] = {
        {"one sample above the range", 0, 0, 1, 1, 300, 255, 0, 0, 0, 1},
        {"below the range: the layer goes", 0, 0, 1, 1, -5, 0, 0, 0, 0, 0},
        {"across a patch corner", 15, 15, 2, 2, 7, 0, 7, 7, 0, 1},
        {"partly outside the map", 60, 60, 10, 10, 9, 0, 7, 7, 9, 1},
        {"wholly outside", 64, 0, 5, 5, 1, 0, 7, 7, 9, 1},
        {"an empty rectangle", 10, 10, 0, 4, 1, 0, 7, 7, 9, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<int> values(size_t(std::max(c.w, 0)) * size_t(std::max(c.h, 0)), c.value);
        LogCapture log;
        details.SetLayer(c.x, c.y, c.w, c.h, 1, values.data());
        EXPECT_EQ(0u, log.Count()) << c.what << ": " << log.Text();
        const std::vector<int> map = Map(details, 1);
        EXPECT_EQ(c.expectedAt00, map[0]) << c.what;
        EXPECT_EQ(c.expectedAt1515, map[15 + 15 * 64]) << c.what;
        EXPECT_EQ(c.expectedAt1616, map[16 + 16 * 64]) << c.what;
        EXPECT_EQ(c.expectedAt6363, map[63 + 63 * 64]) << c.what;
        EXPECT_EQ(0, map[63]) << c.what; // the edge beside the rectangle wholly outside
        EXPECT_EQ(size_t(c.layersOfPatch00), details.GetPatches()[0].layerIndices.size()) << c.what;
        for (const DetailPatch& patch : details.GetPatches())
        {
            EXPECT_FALSE(patch.dirty) << c.what;
            EXPECT_EQ(patch.layerIndices.size() * 256, patch.numberOfObjects.size()) << c.what;
        }
    }
    // Writing zeros over a patch's only layer leaves it empty; the others keep theirs.
    std::vector<int> zeros(16 * 16, 0);
    details.SetLayer(0, 0, 16, 16, 1, zeros.data());
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    EXPECT_FALSE(details.IsPatchEmpty(1, 1));
    EXPECT_EQ(7, Map(details, 1)[16 + 16 * 64]);
}

TEST_F(DetailTreeTest, ReadsReportLayersOfTouchedPatchesAndLeaveOthersUntouched)
{
    DetailDatabase& details = Details(2, 8, 4);
    const int three = 3;
    const int two = 2;
    details.SetLayer(5, 5, 1, 1, 3, &three); // patch (0, 0)
    details.SetLayer(9, 1, 1, 1, 2, &two);   // patch (1, 0)

    // One sample whose own count is 0 still reports the prototype living elsewhere in its patch.
    int found[4] = {-1, -1, -1, -1};
    EXPECT_EQ(1, details.GetSupportedLayers(0, 0, 1, 1, found));
    EXPECT_EQ(3, found[0]);
    EXPECT_EQ(2, details.GetSupportedLayers(7, 0, 2, 1, found));
    EXPECT_EQ(2, found[0]);
    EXPECT_EQ(3, found[1]);
    EXPECT_EQ(0, details.GetSupportedLayers(0, 8, 16, 8, nullptr));

    // Entries of patches without the layer keep the caller's values.
    std::vector<int> out(16 * 8, -1);
    details.GetLayer(0, 0, 16, 8, 3, out.data());
    EXPECT_EQ(3, out[5 + 5 * 16]);
    EXPECT_EQ(0, out[4 + 5 * 16]);
    EXPECT_EQ(-1, out[9 + 1 * 16]);
}

TEST_F(DetailTreeTest, BadIndicesAndAZeroResolutionLogAndChangeNothing)
{
    DetailDatabase& details = Details(2, 8, 2);
    const int one = 1;
    {
        LogCapture log;
        details.SetLayer(0, 0, 1, 1, 2, &one);
        details.SetLayer(0, 0, 1, 1, -1, &one);
        EXPECT_EQ(2u, log.Count());
        EXPECT_TRUE(Logged(log, "Detail index out of bounds in DetailDatabase.SetLayers"));
        EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    }
    DetailDatabase& none = Details(0, 8, 1);
    LogCapture log;
    int out = 5;
    EXPECT_EQ(0, none.GetSupportedLayers(0, 0, 1, 1, &out));
    none.GetLayer(0, 0, 1, 1, 0, &out);
    none.SetLayer(0, 0, 1, 1, 0, &one);
    EXPECT_EQ(3u, log.Count());
    EXPECT_TRUE(Logged(log, "Terrain has zero detail resolution"));
    EXPECT_EQ(5, out);
    // A script's resolution beyond what a map can hold is refused before anything is made.
    log.Clear();
    details.SetDetailResolution(1 << 20, 8);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(2, details.GetPatchCount());
    EXPECT_EQ(4u, details.GetPatches().size());
}

// A stored record whose counts cannot describe its patches is cleared with one error naming the
// asset; layers naming a missing prototype are removed, one error per index. Read under a ceiling:
// the stored counts must not size anything.
TEST_F(DetailTreeTest, StoredDetailMapsThatCannotBeTrueAreClearedBeforeUse)
{
    TerrainData& written = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    DetailDatabase& stored = written.GetDetailDatabase();
    stored.SetDetailResolution(2, 4);
    stored.GetDetailPrototypes().resize(2);
    std::vector<int> ones(8 * 8, 1);
    stored.SetLayer(0, 0, 8, 8, 0, ones.data());
    stored.SetLayer(0, 0, 8, 8, 1, ones.data());
    const std::vector<uint8_t> valid = TransferTest::Write(written);

    // Fewer prototypes than the layers name: the layers of prototype 1 go, prototype 0's stay.
    {
        TerrainData& read = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, "Meadow");
        ASSERT_TRUE(TransferTest::Read(read, valid));
        read.GetDetailDatabase().GetDetailPrototypes().resize(1);
        LogCapture log;
        read.CheckConsistency();
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "Detail removed: invalid detail layer 1"));
        for (const DetailPatch& patch : read.GetDetailDatabase().GetPatches())
            EXPECT_EQ(std::vector<uint8_t>{0}, patch.layerIndices);
    }

    // The patch count, the samples a patch and a patch's counts, each made to lie in the bytes.
    auto patchCountAt = [&]()
    {
        // The int pair (2, 4) after the prototypes: the first 2 followed by 4.
        for (size_t i = 0; i + 8 <= valid.size(); i += 4)
            if (valid[i] == 2 && valid[i + 1] == 0 && valid[i + 4] == 4 && valid[i + 5] == 0 && valid[i + 2] == 0 &&
                valid[i + 6] == 0)
                return i;
        return size_t(0);
    };
    const size_t at = patchCountAt();
    ASSERT_NE(0u, at);
    const struct
    {
        const char* what;
        size_t offset;
        uint32_t value;
    } lies[] = {{"patch count", at, 0x7fffffffu},
                {"patch count", at, 40000u},
                {"samples", at + 4, 0x10000u},
                {"samples", at + 4, 0u}};
    for (const auto& lie : lies)
    {
        std::vector<uint8_t> bytes = valid;
        for (int b = 0; b < 4; ++b)
            bytes[lie.offset + size_t(b)] = uint8_t(lie.value >> (8 * b));
        const int status =
            RunUnderAddressSpaceCeiling(64u << 20,
                                        [&]()
                                        {
                                            // Cleared by the read itself (or, failing that, the check).
                                            LogCapture log;
                                            TerrainData& read = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, "Meadow");
                                            if (!TransferTest::Read(read, bytes))
                                                return 0; // refused whole: nothing to use
                                            read.CheckConsistency();
                                            DetailDatabase& details = read.GetDetailDatabase();
                                            int out = 0;
                                            details.GetLayer(0, 0, 4, 4, 0, &out);
                                            const bool cleared =
                                                details.GetPatchCount() == 0 && details.GetPatches().empty();
                                            return cleared && Logged(log, "the details are cleared") ? 0 : 1;
                                        });
        EXPECT_EQ(0, status) << lie.what << " " << lie.value;
    }
}

TEST_F(DetailTreeTest, TexturePrototypesBecomeQuadsInsideTheirAtlasRectangle)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    DetailDatabase& details = data.GetDetailDatabase();
    Texture2D* grass = Keep(SampleScene::MakeSoftSpotTexture(16));
    Texture2D* flower = Keep(SampleScene::MakeSoftSpotTexture(8));
    Material* twoA = TexturedMaterial(grass);
    GameObject& twoMaterials = Prefab("Bush", {twoA, twoA});
    GameObject& bush = Prefab("Stone", {TexturedMaterial(flower)});

    std::vector<DetailPrototype> prototypes(4);
    prototypes[0].prototypeTexture = PPtr<Texture2D>(grass);
    prototypes[1].prototype = PPtr<GameObject>(&twoMaterials);
    prototypes[1].usePrototypeMesh = 1;
    prototypes[2].prototype = PPtr<GameObject>(&bush);
    prototypes[2].usePrototypeMesh = 1;
    // prototypes[3]: neither texture nor prefab
    details.SetDetailPrototypes(prototypes);
    EXPECT_FALSE(details.ArePrototypesDirty());
    const std::vector<DetailPrototype>& ready = details.GetDetailPrototypes();

    ASSERT_EQ(4u, ready[0].vertices.size());
    EXPECT_EQ(0, ready[0].colors[0].a);
    EXPECT_EQ(255, ready[0].colors[1].a);
    EXPECT_EQ(255, ready[0].colors[2].a);
    EXPECT_EQ(0, ready[0].colors[3].a);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), ready[0].triangles);
    EXPECT_TRUE(ready[1].vertices.empty()); // two materials
    EXPECT_TRUE(ready[1].triangles.empty());
    EXPECT_FALSE(ready[2].vertices.empty());
    EXPECT_EQ(ready[2].vertices.size(), ready[2].colors.size());
    EXPECT_EQ(ready[2].vertices.size(), ready[2].uvs.size());
    EXPECT_TRUE(ready[3].vertices.empty());

    // Both textures packed: the grass quad's and the stone mesh's UVs lie in two distinct rectangles.
    Texture2D* atlas = details.GetDetailAtlas();
    ASSERT_NE(nullptr, atlas);
    EXPECT_EQ(61, int(atlas->GetHideFlags()));
    auto box = [](const std::vector<Vector2f>& uvs)
    {
        MinMaxAABB b;
        for (const Vector2f& uv : uvs)
            b.Encapsulate(Vector3f(uv.x, uv.y, 0.0F));
        return b;
    };
    const MinMaxAABB grassBox = box(ready[0].uvs);
    const MinMaxAABB stoneBox = box(ready[2].uvs);
    EXPECT_GE(grassBox.m_Min.x, 0.0F);
    EXPECT_GE(grassBox.m_Min.y, 0.0F);
    EXPECT_LE(grassBox.m_Max.x, 1.0F);
    EXPECT_LE(grassBox.m_Max.y, 1.0F);
    EXPECT_GT(grassBox.m_Max.x, grassBox.m_Min.x);
    const bool apart = grassBox.m_Max.x <= stoneBox.m_Min.x + 1e-6F || stoneBox.m_Max.x <= grassBox.m_Min.x + 1e-6F ||
                       grassBox.m_Max.y <= stoneBox.m_Min.y + 1e-6F || stoneBox.m_Max.y <= grassBox.m_Min.y + 1e-6F;
    EXPECT_TRUE(apart) << grassBox.m_Min.x << "," << grassBox.m_Min.y << " " << grassBox.m_Max.x << ","
                       << grassBox.m_Max.y << " / " << stoneBox.m_Min.x << "," << stoneBox.m_Min.y << " "
                       << stoneBox.m_Max.x << "," << stoneBox.m_Max.y;
    EXPECT_GE(atlas->GetDataWidth(), 16);

    // The atlas is the asset's: it goes with it, also when an unload took it first.
    const int atlasID = atlas->GetInstanceID();
    details.RefreshPrototypes();
    EXPECT_EQ(atlasID, details.GetDetailAtlas()->GetInstanceID());
    DestroySingleObject(atlas);
    EXPECT_EQ(nullptr, details.GetDetailAtlas());
    details.MainThreadCleanup();
    details.RefreshPrototypes();
    ASSERT_NE(nullptr, details.GetDetailAtlas());
    const int second = details.GetDetailAtlas()->GetInstanceID();
    details.MainThreadCleanup();
    EXPECT_EQ(nullptr, Object::IDToPointer(second));
}

// UVs move into the rectangle of their prototype; fewer rectangles than prototypes leave the rest
// where they were (nothing is read past the list), none at all move nothing.
TEST_F(DetailTreeTest, PrototypeUVsMoveIntoTheirRectanglesAsFarAsTheListGoes)
{
    DetailDatabase& details = Details(1, 8, 3);
    const std::vector<Vector2f> unit = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(0.5F, 0.25F)};
    const Rectf rects[3] = {Rectf(0.5F, 0.25F, 0.5F, 0.25F), Rectf(0.0F, 0.5F, 0.25F, 0.5F),
                            Rectf(0.75F, 0.0F, 0.25F, 0.25F)};
    for (int count = 0; count <= 3; ++count)
    {
        // Exactly count rectangles on the heap: a read past them is a fault under the sanitizer.
        std::vector<Rectf> list(rects, rects + count);
        for (DetailPrototype& prototype : details.GetDetailPrototypes())
            prototype.uvs = unit;
        details.RelocateProtoUVFromRects(list.data(), count);
        for (int i = 0; i < 3; ++i)
            for (size_t k = 0; k < unit.size(); ++k)
            {
                const Rectf& r = rects[i];
                const Vector2f want =
                    i < count ? Vector2f(unit[k].x * r.width + r.x, unit[k].y * r.height + r.y) : unit[k];
                EXPECT_EQ(want, details.GetDetailPrototypes()[size_t(i)].uvs[k]) << count << " " << i << " " << k;
            }
    }
}

// A loaded asset whose stored list names its prototypes' textures packs their atlas on the loading
// thread; the main thread's awake gives it an identifier, moves the UVs into its rectangles and
// uploads it, as a refresh on the main thread would have placed them. A list that cannot be had, or
// that does not pair with the prototypes, leaves the packing to the main thread.
TEST_F(DetailTreeTest, ALoadedAssetsAtlasIsPackedOnTheLoadingThreadAndAdoptedByTheAwake)
{
    Texture2D* grass = Keep(SampleScene::MakeSoftSpotTexture(16));
    Texture2D* flower = Keep(SampleScene::MakeSoftSpotTexture(8));
    TerrainData& stored = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, "Stored");
    std::vector<DetailPrototype> prototypes(2);
    prototypes[0].prototypeTexture = PPtr<Texture2D>(grass);
    prototypes[1].prototypeTexture = PPtr<Texture2D>(flower);
    stored.GetDetailDatabase().SetDetailPrototypes(prototypes);
    const std::vector<DetailPrototype> packedOnMain = stored.GetDetailDatabase().GetDetailPrototypes();
    const auto load = [&](const std::vector<PPtr<Texture2D>>& preload, const char* name) -> DetailDatabase&
    {
        stored.GetDetailDatabase().GetPreloadTextureAtlasData() = preload;
        const std::vector<uint8_t> bytes = TransferTest::Write(stored);
        TerrainData& loaded = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, name);
        EXPECT_TRUE(TransferTest::Read(loaded, bytes));
        std::thread loading([&loaded]() { loaded.AwakeFromLoadThreaded(); });
        loading.join();
        return loaded.GetDetailDatabase();
    };

    DetailDatabase& loaded = load({PPtr<Texture2D>(grass), PPtr<Texture2D>(flower)}, "Loaded");
    EXPECT_TRUE(loaded.DidThreadedLoadCreateTextureAtlas());
    EXPECT_EQ(nullptr, loaded.GetDetailAtlas()); // packed, not yet adopted
    loaded.AwakeFromLoad();
    EXPECT_FALSE(loaded.DidThreadedLoadCreateTextureAtlas());
    EXPECT_FALSE(loaded.ArePrototypesDirty());
    Texture2D* atlas = loaded.GetDetailAtlas();
    ASSERT_NE(nullptr, atlas);
    EXPECT_NE(0, atlas->GetInstanceID());
    EXPECT_EQ(61, int(atlas->GetHideFlags()));
    EXPECT_EQ(1, atlas->GetSettings().m_WrapMode); // clamp
    EXPECT_GE(atlas->GetDataWidth(), 16);
    for (size_t i = 0; i < 2; ++i)
    {
        const std::vector<Vector2f>& uvs = loaded.GetDetailPrototypes()[i].uvs;
        ASSERT_EQ(packedOnMain[i].uvs.size(), uvs.size()) << i;
        for (size_t k = 0; k < uvs.size(); ++k)
        {
            EXPECT_FLOAT_EQ(packedOnMain[i].uvs[k].x, uvs[k].x) << i << " " << k;
            EXPECT_FLOAT_EQ(packedOnMain[i].uvs[k].y, uvs[k].y) << i << " " << k;
        }
    }
    const int atlasID = atlas->GetInstanceID();
    loaded.MainThreadCleanup();
    EXPECT_EQ(nullptr, Object::IDToPointer(atlasID));

    // One entry for two prototypes: the loading thread's atlas is dropped and the awake packs both.
    DetailDatabase& unpaired = load({PPtr<Texture2D>(grass)}, "Unpaired");
    EXPECT_TRUE(unpaired.DidThreadedLoadCreateTextureAtlas());
    unpaired.AwakeFromLoad();
    EXPECT_FALSE(unpaired.DidThreadedLoadCreateTextureAtlas());
    ASSERT_NE(nullptr, unpaired.GetDetailAtlas());
    EXPECT_FLOAT_EQ(packedOnMain[1].uvs[2].x, unpaired.GetDetailPrototypes()[1].uvs[2].x);
    unpaired.MainThreadCleanup();

    // A texture of the list not to be had: nothing is packed while loading.
    DetailDatabase& missing = load({PPtr<Texture2D>(grass), PPtr<Texture2D>()}, "Missing");
    EXPECT_FALSE(missing.DidThreadedLoadCreateTextureAtlas());
    missing.AwakeFromLoad();
    EXPECT_NE(nullptr, missing.GetDetailAtlas());
    missing.MainThreadCleanup();

    // Made on the loading thread and never adopted: the clean-up destroys it all the same.
    DetailDatabase& dropped = load({PPtr<Texture2D>(grass), PPtr<Texture2D>(flower)}, "Dropped");
    EXPECT_TRUE(dropped.DidThreadedLoadCreateTextureAtlas());
    dropped.MainThreadCleanup();
    EXPECT_FALSE(dropped.DidThreadedLoadCreateTextureAtlas());
    stored.GetDetailDatabase().GetPreloadTextureAtlasData().clear();
}

TEST_F(DetailTreeTest, TreesAreValidatedAddedOnTheSurfaceAndRemovedByRadius)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 20, 100), [](float u, float) { return u; });
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.GetTreePrototypes().resize(2);

    std::vector<TreeInstance>& instances = trees.GetInstances();
    instances.resize(3);
    instances[0].index = 5;
    instances[1].index = 0;
    instances[1].position = Vector3f(-0.2F, 1.5F, 0.5F);
    instances[2].index = 5;
    {
        LogCapture log;
        trees.ValidateTrees();
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "Tree removed: invalid prototype 5"));
        ASSERT_EQ(1u, instances.size());
        EXPECT_EQ(Vector3f(0.0F, 1.0F, 0.5F), instances[0].position);
    }
    {
        LogCapture log;
        TreeInstance bad;
        bad.index = -1;
        EXPECT_FALSE(trees.AddTree(bad));
        bad.index = 2;
        EXPECT_FALSE(trees.AddTree(bad));
        EXPECT_EQ(2u, log.Count());
        EXPECT_TRUE(Logged(log, "Cannot add tree instance: invalid prototype index 2"));
        EXPECT_EQ(1u, trees.GetInstances().size());
    }
    // A tree lands on the ramp whatever height it was given.
    TreeInstance tree;
    tree.index = 1;
    tree.position = Vector3f(0.75F, 0.9F, 0.75F);
    EXPECT_TRUE(trees.AddTree(tree));
    ASSERT_EQ(2u, trees.GetInstances().size());
    EXPECT_NEAR(0.75F, trees.GetInstances()[1].position.y, 0.01F);

    // Radius 0 takes a tree standing exactly at the point; another prototype's trees stay.
    EXPECT_EQ(0, trees.RemoveTrees(Vector2f(0.75F, 0.75F), 0.0F, 0));
    EXPECT_EQ(0, trees.RemoveTrees(Vector2f(0.5F, 0.5F), 0.1F, -1));
    EXPECT_EQ(1, trees.RemoveTrees(Vector2f(0.75F, 0.75F), 0.0F, 1));
    ASSERT_EQ(1u, trees.GetInstances().size());
    EXPECT_EQ(0, trees.GetInstances()[0].index);

    // Every tree put back on the ramp.
    trees.GetInstances()[0].position = Vector3f(0.5F, 0.0F, 0.5F);
    trees.RecalculateTreePositions();
    EXPECT_NEAR(0.5F, trees.GetInstances()[0].position.y, 0.01F);
}

TEST_F(DetailTreeTest, TreePrefabsAreAnalysedIntoMeshTreesOrRefused)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    TreeDatabase& trees = data.GetTreeDatabase();
    Material* bark = TexturedMaterial(Keep(SampleScene::MakeSoftSpotTexture(4)));
    GameObject& oak = Prefab("Oak", {bark});
    oak.QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 3, 2));
    GameObject& bare = Prefab("Bare", {});
    GameObject& lodless = CreateGameObject("Lodless", "Transform", "LODGroup", nullptr);
    m_GameObjects.push_back(&lodless);

    std::vector<TreePrototype> stored(4);
    stored[0].prefab = PPtr<GameObject>(&oak);
    stored[0].bendFactor = 0.25F;
    stored[1].prefab = PPtr<GameObject>(&bare);
    stored[2].prefab = PPtr<GameObject>(&lodless);
    // stored[3]: no prefab
    LogCapture log;
    trees.SetTreePrototypes(stored);
    const std::vector<TreeDatabase::Prototype>& runtime = trees.GetPrototypes();
    ASSERT_EQ(4u, runtime.size());

    const TreeDatabase::Prototype& mesh = runtime[0];
    EXPECT_EQ(TreeDatabase::kTreeKindMesh, mesh.kind);
    ASSERT_EQ(1u, mesh.materials.size());
    Material* copy = mesh.materials[0];
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(bark, copy);
    EXPECT_EQ(61, int(copy->GetHideFlags()));
    EXPECT_EQ(1.0F, mesh.inverseAlphaCutoff[0]); // no "_Cutoff"
    EXPECT_EQ(0.25F, mesh.bendFactor);
    EXPECT_EQ(Vector3f(2, 3, 2), mesh.scale);
    const AABB quad = static_cast<Mesh*>(oak.QueryComponent<MeshFilter>()->GetSharedMesh())->GetBounds();
    EXPECT_FLOAT_EQ(2.0F * quad.m_Extent.y, mesh.treeHeight);        // before scaling
    EXPECT_FLOAT_EQ(3.0F * quad.m_Extent.y, mesh.bounds.m_Extent.y); // after
    // The test shader names no billboard shader: warned, still a mesh tree.
    EXPECT_TRUE(Logged(log, "The tree Oak must use the Nature/Soft Occlusion shader."));

    EXPECT_EQ(TreeDatabase::kTreeKindNone, runtime[1].kind);
    EXPECT_TRUE(Logged(log, "The tree Bare couldn't be instanced because it has no material."));
    EXPECT_EQ(TreeDatabase::kTreeKindNone, runtime[2].kind);
    EXPECT_TRUE(Logged(log, "The tree Lodless couldn't be instanced because bounds could not be determined."));
    EXPECT_EQ(TreeDatabase::kTreeKindNone, runtime[3].kind);
    EXPECT_TRUE(Logged(log, "A tree couldn't be loaded because the prefab is missing."));

    // The copies belong to the prototypes: a refresh replaces them, the clean-up destroys them.
    const int first = copy->GetInstanceID();
    trees.RefreshPrototypes();
    EXPECT_EQ(nullptr, Object::IDToPointer(first));
    const int second = static_cast<Material*>(trees.GetPrototypes()[0].materials[0])->GetInstanceID();
    const int imposter = static_cast<Material*>(trees.GetPrototypes()[0].imposterMaterials[0])->GetInstanceID();
    trees.MainThreadCleanup();
    EXPECT_EQ(nullptr, Object::IDToPointer(second));
    EXPECT_EQ(nullptr, Object::IDToPointer(imposter));
    EXPECT_TRUE(trees.GetPrototypes().empty());
}

// A stored detail prototype's colour that was not finite reached the patch meshes' conversion of the
// mixed colour to bytes as NaN. Values that are not finite are read as their defaults, with one
// error for the list; finite ones are kept.
TEST_F(DetailTreeTest, StoredPrototypeValuesNotFiniteAreReadAsTheirDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TerrainData& written = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    DetailDatabase& stored = written.GetDetailDatabase();
    stored.SetDetailResolution(2, 4);
    stored.GetDetailPrototypes().resize(2);
    stored.GetDetailPrototypes()[1].maxWidth = 3.375F;
    stored.GetDetailPrototypes()[1].noiseSpread = 7.625F;
    stored.GetDetailPrototypes()[1].healthyColor.g = 0.4375F;
    stored.GetDetailPrototypes()[1].lightmapFactor = 0.5625F;
    const std::vector<uint8_t> valid = TransferTest::Write(written);
    const auto lie = [&](float written, float told)
    {
        std::vector<uint8_t> bytes = valid;
        int found = 0;
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (memcmp(bytes.data() + at, &written, 4) == 0 && ++found == 1)
                memcpy(bytes.data() + at, &told, 4);
        EXPECT_EQ(1, found) << written;
        return bytes;
    };
    const DetailPrototype defaults;
    const std::vector<uint8_t> records[] = {lie(3.375F, nan), lie(7.625F, inf), lie(0.4375F, nan), lie(0.5625F, -inf),
                                            lie(0.4375F, 0.25F)};
    for (size_t r = 0; r < std::size(records); ++r)
    {
        SCOPED_TRACE(r);
        TerrainData& read = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, "Meadow");
        LogCapture log;
        ASSERT_TRUE(TransferTest::Read(read, records[r]));
        ASSERT_EQ(2u, read.GetDetailDatabase().GetDetailPrototypes().size());
        const DetailPrototype& second = read.GetDetailDatabase().GetDetailPrototypes()[1];
        EXPECT_EQ(r == 0 ? defaults.maxWidth : 3.375F, second.maxWidth);
        EXPECT_EQ(r == 1 ? defaults.noiseSpread : 7.625F, second.noiseSpread);
        EXPECT_EQ(r == 2 ? defaults.healthyColor
                         : ColorRGBAf(defaults.healthyColor.r, r == 4 ? 0.25F : 0.4375F, defaults.healthyColor.b,
                                      defaults.healthyColor.a),
                  second.healthyColor);
        EXPECT_EQ(r == 3 ? defaults.lightmapFactor : 0.5625F, second.lightmapFactor);
        if (r < 4)
        {
            ASSERT_EQ(1u, log.Count()) << log.Text();
            EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
            EXPECT_TRUE(Logged(log, "TerrainData detail prototype 1 holds values that are not finite: their "
                                    "defaults are used"))
                << log.Text();
        }
        else
            EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}
} // namespace

namespace
{
// The loader checks a record only when its layout differed from the class's: a streamed record
// whose patch count lies reached the renderer unchecked, which indexed patches past the stored ones.
// The read itself now clears such a map, with one error.
TEST_F(DetailTreeTest, AStreamedRecordWithALyingPatchCountIsClearedByTheReadItself)
{
    TerrainData& written = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    DetailDatabase& stored = written.GetDetailDatabase();
    stored.SetDetailResolution(2, 4);
    stored.GetDetailPrototypes().resize(1);
    std::vector<int> ones(8 * 8, 1);
    stored.SetLayer(0, 0, 8, 8, 0, ones.data());
    std::vector<uint8_t> bytes = TransferTest::Write(written);
    size_t at = 0;
    for (size_t i = 0; at == 0 && i + 8 <= bytes.size(); i += 4)
        if (bytes[i] == 2 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 4] == 4 && bytes[i + 5] == 0 &&
            bytes[i + 6] == 0)
            at = i;
    ASSERT_NE(0u, at);
    const struct
    {
        size_t offset;
        uint8_t value;
    } lies[] = {{at, 3}, {at, 40}, {at + 4, 0}, {at + 4, 5}};
    for (const auto& lie : lies)
    {
        SCOPED_TRACE(std::to_string(lie.offset - at) + " " + std::to_string(lie.value));
        std::vector<uint8_t> lying = bytes;
        lying[lie.offset] = lie.value;
        TerrainData& read = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, "Meadow");
        LogCapture log;
        ASSERT_TRUE(TransferTest::Read(read, lying));
        DetailDatabase& details = read.GetDetailDatabase();
        EXPECT_EQ(0, details.GetPatchCount());
        EXPECT_TRUE(details.GetPatches().empty());
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_TRUE(Logged(log, "the details are cleared")) << log.Text();
        EXPECT_EQ(nullptr, details.BuildMesh(0, 0, Vector3f(10, 1, 10), kDetailModeWavingGrass, 1.0F));
    }
    // The true record reads as it was written, without a word.
    TerrainData& read = MakeTerrainData(0, Vector3f(1, 1, 1), Hills, "Meadow");
    LogCapture log;
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(2, read.GetDetailDatabase().GetPatchCount());
    EXPECT_EQ(0u, log.Count()) << log.Text();
}
} // namespace
