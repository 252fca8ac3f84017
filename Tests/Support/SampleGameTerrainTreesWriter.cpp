/*
 * Writes two terrain games that draw trees as meshes and billboards with the GLSL programs below.
 * The first stores a terrain with a tree prototype but no trees, and adds an object with a script.
 * The second runs without scripts and stores 40000 trees itself, shared out over a given number of
 * overlapping terrains. Both follow the same path: shaders and materials go into the scene's asset
 * file, then the prefab and terrain data, then the scene refers to those assets by local ID. The
 * named shaders are registered before the default managers are added.
 */
#include "Tests/Support/SampleGameTerrainTreesWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// Mesh trees: the cube's vertices scaled by the tree's instance scale, in the material's colour.
const char* const kPlantedTreeGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _TreeInstanceScale;\n"
    "in vec4 in_POSITION0;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

// Billboards: each corner moved from the tree's foot along the camera's right and up by its
// coordinates; a tree beyond the tree distance falls outside the view. The vertex colour.
const char* const kPlantedBillboardGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 _TreeBillboardCameraRight;\n"
    "uniform vec4 _TreeBillboardCameraPos;\n"
    "uniform vec4 _TreeBillboardDistances;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec4 in_TEXCOORD1;\n"
    "out vec4 vs_COLOR0;\n"
    "void main() {\n"
    "    vec2 d = in_POSITION0.xz - _TreeBillboardCameraPos.xz;\n"
    "    vec3 corner = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + vec3(0.0, in_TEXCOORD1.y, "
    "0.0);\n"
    "    gl_Position = dot(d, d) > _TreeBillboardDistances.x ? vec4(0.0, 0.0, 2.0, 1.0)\n"
    "                                                        : glstate_matrix_mvp * vec4(corner, 1.0);\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_COLOR0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vs_COLOR0; }\n"
    "#endif\n";

} // namespace

// Returns false with a reason at the first failure. The assembly is copied after the game files
// are written, so a failure there leaves the rest of the game in the folder.
bool WriteTerrainTreesGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    // Batching is off because the vertex program scales positions in the mesh's own space. Batched
    // vertices would already be moved into a shared space, and the scale would then shift the
    // trees instead of just sizing them.
    Shader* treeShader = AddStoredShader(
        made, sceneAssets,
        WithBatchingDisabled(WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Terrain Tree", kPlantedTreeGlsl)));
    // The terrain looks this shader up by name, so the name must stay exact. It starts from the
    // vertex colour shader because the GLSL reads a colour from each vertex.
    Shader* billboardShader = AddStoredShader(
        made, sceneAssets,
        WithGlsl(SampleScene::MakeVertexColorShader(), "Hidden/TerrainEngine/BillboardTree", kPlantedBillboardGlsl));
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (unlit == nullptr || addPass == nullptr || treeShader == nullptr || billboardShader == nullptr ||
        cube == nullptr)
        return Fail(error, "cannot make the game's shaders");
    Material* grass = made.Keep(Material::CreateMaterial(*unlit, 0));
    grass->SetName("Ground");
    grass->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.2F, 0.8F, 0.3F, 1.0F));
    sceneAssets.Add(*grass);
    cube->SetName("Tree Cube");
    sceneAssets.Add(*cube);
    Material* bark = made.Keep(Material::CreateMaterial(*treeShader, 0));
    bark->SetName("Bark");
    // Turns the 8-bit colour into the 0 to 1 floats that the material takes: 255 becomes 1.0 and
    // 51 would become 0.2. Alpha is fixed at 1.
    const ColorRGBA32& t = kTerrainGameTreeColor;
    bark->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(t.r / 255.0F, t.g / 255.0F, t.b / 255.0F, 1.0F));
    sceneAssets.Add(*bark);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    GameObject& cameraObject = camera.GetGameObject();
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(Vector3f(100.0F, 30.0F, -10.0F));
    // 20 degrees of pitch in radians, about 0.349, tilts the view down onto the terrain.
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(20.0F * 3.14159265F / 180.0F, 0.0F, 0.0F)));

    // Stored inactive: a prefab, never part of the scene.
    GameObject& prefab = made.Root("Tree");
    AddComponent(prefab, "MeshFilter");
    AddComponent(prefab, "MeshRenderer");
    // Makes the cube three times as tall as it is wide. A tree's own instance scale comes on top
    // of this, in the vertex program.
    prefab.QueryComponentTransform()->SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
    prefab.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
    prefab.QueryComponent<MeshRenderer>()->SetMaterial(bark, 0);
    // The prefab uses the cube and the bark, and all three are in this one file, so they need no
    // external references.
    sceneAssets.AddHierarchy(prefab);

    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain data");
    data->Reset();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(200.0F, 40.0F, 200.0F));
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    // Only the prototype is stored, with no instances, so the terrain starts without trees.
    data->GetTreeDatabase().SetTreePrototypes({prototype});
    sceneAssets.Add(*data);

    GameObject& ground = made.Root("Ground");
    auto* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_MaterialType = Terrain::kMaterialCustom;
    terrain->m_MaterialTemplate = PPtr<Material>(grass);
    terrain->m_EditorRenderFlags = Terrain::kRenderHeightmap;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& planter = MakeScript(made, manager, "TerrainTreesPlanter", "PlayerScripts", scriptAssembly.c_str());
    GameObject& planterObject = made.Root("Planter");
    // Queued here and attached in ActivateAndAddScripts. The object carries nothing else.
    made.ScriptLater(planterObject, planter);

    const std::vector<GameObject*> roots = {&cameraObject, &ground, &planterObject};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Only what the scene's own objects point to is listed. The bark, the cube and the prefab are
    // reached through the terrain data, inside the asset file.
    scene.AddExternal(*grass, kSceneAssetsFile, sceneAssets.GetLocalID(*grass));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The terrain finds its add-pass and billboard shaders by name; "Diffuse" is the unlit shader.
    // Ahead of the default managers, so that they leave the mapper's slot alone.
    if (!AppendNamedShaderMapper(made, sceneAssets, {addPass, billboardShader}, *unlit, files, error))
        return false;
    SceneWriter managers;
    SceneWriter assets;
    // Local IDs of managers are their index plus one.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The ID has to match the one given to assets.Add below, where the script is actually stored.
    scene.AddExternal(planter, kSharedAssetsFile, 2);
    managers.AddExternal(planter, kSharedAssetsFile, 2);
    assets.Add(planter, 2);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}

// Spreads a fixed load of 40000 billboard trees over the given number of terrains, so the total
// stays the same while the trees per terrain vary. A count below 1 returns false. No scripts are
// involved, so there is no script manager, no shared asset and no assembly to copy.
bool WriteManyBillboardsGame(const std::string& folder, int terrains, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    Shader* treeShader = AddStoredShader(
        made, sceneAssets,
        WithBatchingDisabled(WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Terrain Tree", kPlantedTreeGlsl)));
    Shader* billboardShader = AddStoredShader(
        made, sceneAssets,
        WithGlsl(SampleScene::MakeVertexColorShader(), "Hidden/TerrainEngine/BillboardTree", kPlantedBillboardGlsl));
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    // The count is checked here as well, since the tree loop takes t % terrains and zero would be
    // a division by zero.
    if (unlit == nullptr || addPass == nullptr || treeShader == nullptr || billboardShader == nullptr ||
        cube == nullptr || terrains < 1)
        return Fail(error, "cannot make the game's shaders");
    Material* grass = made.Keep(Material::CreateMaterial(*unlit, 0));
    grass->SetName("Ground");
    grass->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.2F, 0.8F, 0.3F, 1.0F));
    sceneAssets.Add(*grass);
    cube->SetName("Tree Cube");
    sceneAssets.Add(*cube);
    Material* bark = made.Keep(Material::CreateMaterial(*treeShader, 0));
    bark->SetName("Bark");
    bark->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    sceneAssets.Add(*bark);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    camera.SetNear(0.3F);
    // Beyond the tree distance of 2000 set below, so the far plane does not cut trees off before
    // that distance does.
    camera.SetFar(3000.0F);
    GameObject& cameraObject = camera.GetGameObject();
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(Vector3f(250.0F, 80.0F, -40.0F));
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(25.0F * 3.14159265F / 180.0F, 0.0F, 0.0F)));

    // Left out of the roots, so it is stored as an inactive prefab and does not show up in the
    // scene.
    GameObject& prefab = made.Root("Tree");
    AddComponent(prefab, "MeshFilter");
    AddComponent(prefab, "MeshRenderer");
    prefab.QueryComponentTransform()->SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
    prefab.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
    prefab.QueryComponent<MeshRenderer>()->SetMaterial(bark, 0);
    sceneAssets.AddHierarchy(prefab);

    std::vector<GameObject*> roots = {&cameraObject};
    std::vector<TerrainData*> assets;
    // The terrain data objects are all made before any tree is placed, because the tree loop hands
    // trees to them in turn. They are stored only afterwards, with their trees in.
    for (int n = 0; n < terrains; ++n)
    {
        TerrainData* data = made.Asset<TerrainData>();
        if (data == nullptr)
            return Fail(error, "cannot make the terrain data");
        data->Reset();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(33);
        heightmap.SetSize(Vector3f(500.0F, 10.0F, 500.0F));
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        data->GetTreeDatabase().SetTreePrototypes({prototype});
        assets.push_back(data);
    }
    // Trees go round the terrains in turn: with 3 terrains the first gets 13334 and the others
    // 13333 each. Their order alternates between two spots, x 200 and x 300, so with 2 terrains
    // each one holds a single spot, while with 1 terrain the two alternate within one list.
    for (int t = 0; t < 40000; ++t)
    {
        TreeInstance tree;
        const float x = t % 2 == 0 ? 200.0F : 300.0F;
        // Positions are fractions of the terrain's 500 width: x is 0.4 or 0.6 and z is 0.4. The
        // 20000 trees at each spot coincide, so they load the renderer while covering little of
        // the screen.
        tree.position = Vector3f(x / 500.0F, 0.0F, 200.0F / 500.0F);
        tree.widthScale = tree.heightScale = 3.0F;
        tree.color = kTerrainGameBillboardColor;
        tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        // The single prototype that each terrain's data was given above.
        tree.index = 0;
        assets[size_t(t % terrains)]->GetTreeDatabase().GetInstances().push_back(tree);
    }
    for (int n = 0; n < terrains; ++n)
    {
        // Stored only now that the instances are complete, and before GetLocalID is asked for it
        // below.
        sceneAssets.Add(*assets[size_t(n)]);
        // No position is set, so the terrains lie on top of one another and the trees keep their
        // two spots whatever the count.
        GameObject& ground = made.Root(n == 0 ? "Ground" : "Trees");
        auto* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
        if (terrain == nullptr)
            return Fail(error, "cannot make the terrain");
        terrain->SetTerrainData(PPtr<TerrainData>(assets[size_t(n)]));
        terrain->m_MaterialType = Terrain::kMaterialCustom;
        terrain->m_MaterialTemplate = PPtr<Material>(grass);
        // Only the first terrain draws its ground. The others would draw the same flat surface in
        // the same place.
        terrain->m_DrawHeightmap = n == 0;
        terrain->m_TreeDistance = 2000.0F;
        // Trees turn into billboards beyond this distance. The camera is 240 away from them in z
        // alone, so they are all billboards, and still well within the tree distance of 2000.
        terrain->m_TreeBillboardDistance = 1.0F;
        // With no cross-fade length there is no range in which a tree is blended between mesh and
        // billboard.
        terrain->m_TreeCrossFadeLength = 0.0F;
        roots.push_back(&ground);
    }
    // No scripts are queued in this game, so activating the roots directly is enough.
    for (GameObject* root : roots)
        root->Activate();
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*grass, kSceneAssetsFile, sceneAssets.GetLocalID(*grass));
    // Each terrain in the scene points to its own data, so each data object needs its own
    // reference.
    for (TerrainData* data : assets)
        scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // Ahead of AddDefaultManagers, which would otherwise fill the mapper's slot itself.
    if (!AppendNamedShaderMapper(made, sceneAssets, {addPass, billboardShader}, *unlit, files, error))
        return false;
    SceneWriter managers;
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}
