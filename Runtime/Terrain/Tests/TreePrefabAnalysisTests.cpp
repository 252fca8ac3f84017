// Tree prototypes analysed from their prefabs: each prefab that cannot be a tree is refused with one
// warning naming it and keeps its slot at kind none; mesh trees and LOD trees keep what they need.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
// Builds small prefabs in memory, passes each to SetTreePrototypes, then compares the resulting
// prototype and the captured log with what is expected. NewMaterial feeds MeshObject, while Level
// and Billboard supply the renderers that LODObject groups under one root. Game objects go on the
// fixture's m_GameObjects and are destroyed first; shaders, materials and meshes go through Keep
// and are destroyed last, so no renderer outlives the assets it points to.
class TreePrefabAnalysisTest : public TerrainFixture
{
protected:
    // The shader is made on the first call and shared by later materials. It is kept before any of
    // them, so the newest-first teardown destroys the materials before their shader.
    Material* NewMaterial()
    {
        if (m_Shader == nullptr)
        {
            SampleScene::StoredShader stored = SampleScene::MakeUnlitColorShader();
            m_Shader = Keep(SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored)));
        }
        return Keep(Material::CreateMaterial(*m_Shader, 0));
    }
    // TearDown walks this list forwards. Levels are made before the root that takes them, so
    // children are destroyed before their parent.
    GameObject& Own(GameObject& go)
    {
        m_GameObjects.push_back(&go);
        return go;
    }
    // A null entry in materials still takes a slot, as a null reference, and an empty list gives a
    // renderer with no slots. Without withMesh the filter is there but points to no mesh.
    GameObject& MeshObject(const char* name, const std::vector<Material*>& materials, bool withMesh = true)
    {
        GameObject& go = Own(CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr));
        if (withMesh)
            go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(Keep(SampleScene::MakeCubeMesh())));
        dynamic_array<PPtr<Material>> slots(kMemTempAlloc);
        for (Material* material : materials)
            slots.push_back(PPtr<Material>(material));
        go.QueryComponent<MeshRenderer>()->SetMaterialArray(slots);
        return go;
    }
    // A LOD group over the given renderers, one list per level (a null entry stays a null reference).
    GameObject& LODObject(const char* name, const std::vector<std::vector<Renderer*>>& levels)
    {
        GameObject& root = Own(CreateGameObject(name, "Transform", "LODGroup", nullptr));
        std::vector<LODGroup::LOD> lods(levels.size());
        for (size_t l = 0; l < levels.size(); ++l)
        {
            // The heights fall from level to level, 0.5 then 0.25 for two levels, so later lists
            // serve trees that are smaller on screen.
            lods[l].screenRelativeHeight = 0.5F / float(l + 1);
            for (Renderer* renderer : levels[l])
            {
                // The entry is added before the null check, so a null renderer reaches the
                // analysis as a real gap in its level; only the parenting is skipped.
                lods[l].renderers.push_back({PPtr<Renderer>(renderer)});
                if (renderer != nullptr)
                    renderer->GetGameObject().QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
            }
        }
        root.QueryComponent<LODGroup>()->SetLODArray(lods);
        return root;
    }
    Renderer* Level(const char* name) { return MeshObject(name, {NewMaterial()}).QueryComponent<MeshRenderer>(); }
    Renderer* Billboard(const char* name)
    {
        return Own(CreateGameObject(name, "Transform", "BillboardRenderer", nullptr))
            .QueryComponent<BillboardRenderer>();
    }

    // Null at the start of each test, since every test runs on a fixture object of its own.
    Shader* m_Shader = nullptr;
};

TEST_F(TreePrefabAnalysisTest, EachRefusalIsOneWarningNamingThePrefabAndLeavesKindNone)
{
    struct Case
    {
        const char* name;
        // Called in the loop, so each prefab is made just before its own analysis. The lambdas
        // spell out the reference return type because a deduced one would be a GameObject by
        // value.
        std::function<GameObject&()> make;
        const char* message; // after "The tree <name> "; none for a prefab taken without a word
        int kind;
    };
    // The one message here that does not refuse the prefab: Oak's test shader draws the warning,
    // yet the kind is still mesh.
    const char* const kShaderWarning =
        "must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.";
    const std::vector<Case> cases = {
        {"Oak", [&]() -> GameObject& { return MeshObject("Oak", {NewMaterial()}); }, kShaderWarning,
         TreeDatabase::kTreeKindMesh},
        {"Bare", [&]() -> GameObject& { return MeshObject("Bare", {}); },
         "couldn't be instanced because it has no material.", TreeDatabase::kTreeKindNone},
        {"Holed",
         [&]() -> GameObject& {
             // One good material beside the null one shows that a single gap is enough to refuse
             // the prefab.
             return MeshObject("Holed", {NewMaterial(), nullptr});
         },
         "couldn't be instanced because one of the materials is missing.", TreeDatabase::kTreeKindNone},
        {"Meshless", [&]() -> GameObject& { return MeshObject("Meshless", {NewMaterial()}, false); },
         "couldn't be instanced because the prefab contains no valid mesh renderer.", TreeDatabase::kTreeKindNone},
        {"Lodless", [&]() -> GameObject& { return LODObject("Lodless", {}); },
         "couldn't be instanced because bounds could not be determined.", TreeDatabase::kTreeKindNone},
        {"Gap",
         [&]() -> GameObject& {
             // The first level is valid; the null in the second is reported as a renderer of the
             // wrong type.
             return LODObject("Gap", {{Level("Gap0")}, {nullptr}});
         },
         "couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and "
         "BillboardRenderer.",
         TreeDatabase::kTreeKindNone},
        {"Early",
         [&]() -> GameObject& {
             // The same parts as Pine in the opposite order: the billboard is level 0 of two, so
             // it is not the last.
             return LODObject("Early", {{Billboard("Early0")}, {Level("Early1")}});
         },
         "couldn't be instanced because billboard can only appear as the last LOD.", TreeDatabase::kTreeKindNone},
        {"Unpainted",
         [&]() -> GameObject&
         {
             // Built by hand because Level always gives a material. The warning must name the
             // root, Unpainted, and not the level that lacks the material.
             GameObject& level = MeshObject("Unpainted0", {});
             return LODObject("Unpainted", {{level.QueryComponent<MeshRenderer>()}});
         },
         "couldn't be instanced because it has no material.", TreeDatabase::kTreeKindNone},
        {"Pine",
         [&]() -> GameObject& {
             // The mesh level uses the same test shader as Oak, but no shader warning is expected
             // for a LOD tree.
             return LODObject("Pine", {{Level("Pine0")}, {Billboard("Pine1")}});
         },
         nullptr, TreeDatabase::kTreeKindLOD},
    };
    // One asset serves all the cases, so each call must replace the prototype of the case before;
    // the size check below would catch a list that grew.
    TerrainData& data = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    for (const Case& c : cases)
    {
        std::vector<TreePrototype> stored(1);
        // Made before the capture starts, so that anything logged while building the prefab is not
        // counted.
        stored[0].prefab = PPtr<GameObject>(&c.make());
        // Not zero, so a bend that is kept (mesh) can be told from one that is cleared (LOD).
        stored[0].bendFactor = 0.5F;
        LogCapture log;
        data.GetTreeDatabase().SetTreePrototypes(stored);
        const std::vector<LogCapture::Line> lines = log.Lines();
        // Stops the test on a wrong count, which also keeps lines[0] below within range.
        ASSERT_EQ(c.message != nullptr ? 1U : 0U, lines.size()) << c.name << "\n" << log.Text();
        if (c.message != nullptr)
        {
            EXPECT_EQ(kLogTypeWarning, lines[0].type) << c.name;
            EXPECT_NE(std::string::npos, lines[0].text.find(std::string("The tree ") + c.name + " " + c.message))
                << lines[0].text;
        }
        ASSERT_EQ(1U, data.GetTreeDatabase().GetPrototypes().size());
        const TreeDatabase::Prototype& prototype = data.GetTreeDatabase().GetPrototypes()[0];
        EXPECT_EQ(c.kind, prototype.kind) << c.name;
        if (c.kind == TreeDatabase::kTreeKindLOD)
        {
            // A LOD tree keeps no materials, no bend and the imposter's unit sizes.
            EXPECT_EQ(0.0F, prototype.bendFactor);
            EXPECT_EQ(1.0F, prototype.treeHeight);
            EXPECT_EQ(1.0F, prototype.treeWidth);
            EXPECT_EQ(1.0F, prototype.treeVisibleHeight);
            EXPECT_EQ(1.0F, prototype.treeAspectRatio);
            EXPECT_TRUE(prototype.materials.empty());
            EXPECT_NE(0, prototype.billboardRenderer.GetInstanceID()) << "the last level's billboard";
            EXPECT_GT(prototype.bounds.m_Extent.y, 0.0F);
        }
        if (c.kind == TreeDatabase::kTreeKindMesh)
        {
            EXPECT_EQ(0.5F, prototype.bendFactor);
        }
    }
}

// The stored value is 0.5 divided by the cutoff: 0.5 / 0.5 gives 1 and 0.5 / 0.25 gives 2. A
// material with no cutoff set also gets 1, so only the quarter one proves that the property is
// read.
TEST_F(TreePrefabAnalysisTest, TheHalfOverCutoffIsOneWithoutACutoffAndWithACutoffOfOneHalf)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(1, 1, 1), Hills);
    Material* plain = NewMaterial();
    Material* half = NewMaterial();
    half->SetFloat(Lumivex::FastPropertyName("_Cutoff"), 0.5F);
    Material* quarter = NewMaterial();
    quarter->SetFloat(Lumivex::FastPropertyName("_Cutoff"), 0.25F);
    // Only the third material gets a colour, so finding it at index 2, with white at index 0,
    // shows that colours follow the order of the material slots.
    quarter->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.5F, 0.25F, 1.0F, 1.0F));
    std::vector<TreePrototype> stored(1);
    stored[0].prefab = PPtr<GameObject>(&MeshObject("Cut", {plain, half, quarter}));
    LogCapture quiet; // the test shader names no billboard shader
    data.GetTreeDatabase().SetTreePrototypes(stored);
    const TreeDatabase::Prototype& prototype = data.GetTreeDatabase().GetPrototypes()[0];
    ASSERT_EQ(3U, prototype.inverseAlphaCutoff.size());
    EXPECT_EQ(1.0F, prototype.inverseAlphaCutoff[0]);
    EXPECT_EQ(1.0F, prototype.inverseAlphaCutoff[1]);
    EXPECT_EQ(2.0F, prototype.inverseAlphaCutoff[2]);
    EXPECT_EQ(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F), prototype.materialColors[0]);
    EXPECT_EQ(ColorRGBAf(0.5F, 0.25F, 1.0F, 1.0F), prototype.materialColors[2]);
    // All three materials share one shader, so the warning is not merged by shader.
    EXPECT_EQ(3U, quiet.Count()) << "one shader warning per material";
}
} // namespace
