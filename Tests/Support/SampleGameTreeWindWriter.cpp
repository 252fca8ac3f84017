/*
 * Builds a small terrain scene in memory and writes it out as a playable game folder, in three
 * variants picked by one enum value. Assets and tree prefabs go into one writer, the camera,
 * terrain and wind into a second, and the script and managers into two more. Objects in one file
 * reach those in another through external references, so an asset must be added to its writer
 * before its local ID is asked for. The public functions differ only in the kind they pass; every
 * failure returns false at once, and the script assembly is copied last.
 */
#include "Tests/Support/SampleGameTreeWindWriter.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Wind/SpeedTreeWind.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// Mesh trees: the cube's vertices scaled by the tree's instance scale, in the material's colour.
const char* const kStillTreeGlsl =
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

// The batch row's trees: the mesh's own vertices (no instance scale), so a batched draw, which hands
// them over in world space, places them as a draw of one tree does.
const char* const kPlainTreeGlsl = "#version 150\n"
                                   "#ifdef VERTEX\n"
                                   "uniform mat4 glstate_matrix_mvp;\n"
                                   "in vec4 in_POSITION0;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz, 1.0); }\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "uniform vec4 _Color;\n"
                                   "out vec4 SV_Target0;\n"
                                   "void main() { SV_Target0 = _Color; }\n"
                                   "#endif\n";

// The LOD tree's box: its top leans along +x with the wind's first clock, its foot (y -0.5) stays.
const char* const kSwayingTreeGlsl = "#version 150\n"
                                     "#ifdef VERTEX\n"
                                     "uniform mat4 glstate_matrix_mvp;\n"
                                     "uniform vec4 _ST_WindGlobal;\n"
                                     "uniform float _TreeWindLean;\n"
                                     "in vec4 in_POSITION0;\n"
                                     "void main() {\n"
                                     "    vec3 p = in_POSITION0.xyz;\n"
                                     "    p.x += _TreeWindLean * _ST_WindGlobal.x * (p.y + 0.5);\n"
                                     "    gl_Position = glstate_matrix_mvp * vec4(p, 1.0);\n"
                                     "}\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "uniform vec4 _Color;\n"
                                     "out vec4 SV_Target0;\n"
                                     "void main() { SV_Target0 = _Color; }\n"
                                     "#endif\n";

// Maps bytes to the 0 to 1 range, so 255 becomes 1.0. The alpha of the input is ignored and the
// result is opaque.
ColorRGBAf ToFloat(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F);
}

// Takes world x and z on the terrain and stores them as fractions of its side: (90, 85) becomes
// (0.45, 0, 0.425). The divisor 200 must match the heightmap size set in WriteTreeGame, and the
// ground object must stay at the origin, or the trees land elsewhere. The prototype is an index
// into the list given to SetTreePrototypes.
TreeInstance TreeAt(float x, float z, int prototype)
{
    TreeInstance tree;
    tree.position = Vector3f(x / 200.0F, 0.0F, z / 200.0F);
    tree.widthScale = tree.heightScale = 1.0F;
    tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
    tree.index = prototype;
    return tree;
}
} // namespace

namespace
{
// Sway has one mesh tree and one LOD tree in a steady wind. Batch adds a row of plain trees and
// leaves the wind object out. Zones has two LOD trees, a directional zone that starts at 0 and a
// spherical zone beside the left tree.
enum TreeGameKind
{
    kTreeGameSway,
    kTreeGameBatch,
    kTreeGameZones
};

// Works in dependency order: shaders, materials and meshes, then prefabs, terrain data, scene
// objects and scripts, and at last the files. Returning false part way can leave a folder that is
// begun but not complete.
bool WriteTreeGame(const std::string& folder, TreeGameKind kind, std::string* error)
{
    const bool batchRow = kind == kTreeGameBatch;
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // Takes local ID 1 explicitly, ahead of the assets that are added without an ID and whose IDs
    // the writer picks.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    // Batching is disabled because the vertex code multiplies the position by the instance scale,
    // which is right only in the mesh's own space. With a scale of 2, a vertex handed over at
    // world x 90 would move to 180.
    Shader* stillShader = AddStoredShader(
        made, sceneAssets,
        WithBatchingDisabled(WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Still Tree", kStillTreeGlsl)));
    // The material's wind request and lean are the shader's own properties, so that they are kept.
    SampleScene::StoredShader swayStored =
        WithBatchingDisabled(WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Swaying Tree", kSwayingTreeGlsl));
    // Both properties default to 0, so a material that sets neither asks for no wind and does not
    // lean; "Leaves" below sets them to 1 and 2. They have to be added before the stored shader is
    // turned into a Shader.
    swayStored.parsed.m_PropInfo.AddFloatProperty("_WindQuality", "Wind Quality", {}, 0.0F);
    swayStored.parsed.m_PropInfo.AddFloatProperty("_TreeWindLean", "Lean", {}, 0.0F);
    Shader* swayShader = AddStoredShader(made, sceneAssets, swayStored);
    Shader* billboardShader = AddTerrainTreeBillboardShader(made, sceneAssets);
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    // One check covers everything made so far, since the materials below dereference the shaders
    // and the prefabs share the cube.
    if (unlit == nullptr || addPass == nullptr || stillShader == nullptr || swayShader == nullptr ||
        billboardShader == nullptr || cube == nullptr)
        return Fail(error, "cannot make the game's shaders");
    Material* grass = made.Keep(Material::CreateMaterial(*unlit, 0));
    grass->SetName("Ground");
    grass->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.2F, 0.8F, 0.3F, 1.0F));
    sceneAssets.Add(*grass);
    cube->SetName("Tree Cube");
    sceneAssets.Add(*cube);
    Material* bark = made.Keep(Material::CreateMaterial(*stillShader, 0));
    bark->SetName("Bark");
    bark->SetColor(Lumivex::FastPropertyName("_Color"), ToFloat(kTreeWindMeshTreeColor));
    sceneAssets.Add(*bark);
    Material* leaves = made.Keep(Material::CreateMaterial(*swayShader, 0));
    leaves->SetName("Leaves");
    leaves->SetColor(Lumivex::FastPropertyName("_Color"), ToFloat(kTreeWindLODTreeColor));
    // The shader moves a vertex by lean * clock * (y + 0.5). With a lean of 2 and a clock of 0.25,
    // the top at y 0.5 moves 0.5 in the box's units, which the crown's x scale of 2 makes 1 world
    // unit, while the foot moves 0.
    leaves->SetFloat(Lumivex::FastPropertyName("_TreeWindLean"), kTreeWindLeanPerClock);
    leaves->SetFloat(Lumivex::FastPropertyName("_WindQuality"), 1.0F);
    sceneAssets.Add(*leaves);

    // Clocks at 1 Hz at every strength (a new wind's stand still).
    auto* wind = made.Asset<SpeedTreeWindAsset>();
    if (wind == nullptr)
        return Fail(error, "cannot make the wind asset");
    wind->SetName("Tree Wind");
    // The rows are taken by reference, so the fill changes the asset's own settings and not a
    // copy.
    for (auto& row : wind->GetWind().GetSettings().m_sParams.m_afFrequencies)
        std::fill(std::begin(row), std::end(row), 1.0F);
    sceneAssets.Add(*wind);

    // No material here is magenta, so a pixel of that colour shows that nothing was drawn there.
    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    GameObject& cameraObject = camera.GetGameObject();
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(kTreeWindCameraPosition);
    // The angle is converted to radians first: 10 degrees is about 0.1745. A positive turn about x
    // tips the view along +z downwards.
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(kTreeWindCameraPitchDegrees * 3.14159265F / 180.0F, 0.0F, 0.0F)));

    // Prefabs, stored inactive: never part of the scene.
    GameObject& still = made.Root("Still Tree");
    AddComponent(still, "MeshFilter");
    AddComponent(still, "MeshRenderer");
    // The cube is centred on the root, so a height of 6 spans y -3 to 3 and the lower half is
    // below the ground.
    still.QueryComponentTransform()->SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
    still.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
    still.QueryComponent<MeshRenderer>()->SetMaterial(bark, 0);
    sceneAssets.AddHierarchy(still);

    GameObject& swaying = made.Root("Swaying Tree");
    // A failed AddComponent stays null through the cast, and the check below catches it together
    // with a missing Tree.
    auto* group = static_cast<LODGroup*>(AddComponent(swaying, "LODGroup"));
    GameObject& crown =
        CreateGameObjectWithHideFlags("Crown", true, 0, "Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr);
    auto* tree = crown.QueryComponent<Tree>();
    if (group == nullptr || tree == nullptr)
        return Fail(error, "cannot make the LOD tree");
    Transform& crownTransform = *crown.QueryComponentTransform();
    // Parented before the local position and scale are set, so that both are relative to the
    // prefab's root.
    crownTransform.SetParent(swaying.QueryComponentTransform(), 0);
    // Raising the centre by 3, half the height of 6, stands the box on the ground from y 0 to 6.
    // This differs from the still tree, which has no child to raise.
    crownTransform.SetLocalPosition(Vector3f(0.0F, 3.0F, 0.0F));
    crownTransform.SetLocalScale(Vector3f(2.0F, 6.0F, 2.0F));
    crown.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
    crown.QueryComponent<MeshRenderer>()->SetMaterial(leaves, 0);
    tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(wind));
    std::vector<LODGroup::LOD> lods(1);
    // A low threshold keeps the single level in use until the tree is about a hundredth of the
    // screen's height.
    lods[0].screenRelativeHeight = 0.01F;
    // The level must list the crown's renderer, as the crown is the object that carries the Tree
    // and its wind asset.
    lods[0].renderers = {{PPtr<Renderer>(crown.QueryComponent<MeshRenderer>())}};
    group->SetLODArray(lods);
    group->SetSize(6.0F);
    sceneAssets.AddHierarchy(swaying);

    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain data");
    data->Reset();
    Heightmap& heightmap = data->GetHeightmap();
    // 33 samples a side make 32 steps of 200 / 32 = 6.25 units. No heights are set after the
    // reset, so the ground is flat.
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(200.0F, 20.0F, 200.0F));
    // The third slot is filled only for the batch game; the other two variants pass just the first
    // two.
    TreePrototype prototypes[3];
    prototypes[0].prefab = PPtr<GameObject>(&still);
    prototypes[1].prefab = PPtr<GameObject>(&swaying);
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.SetTreePrototypes({prototypes[0], prototypes[1]});
    // The last argument is the prototype: 0 is the still tree and 1 the swaying one. The zones
    // game replaces this whole list just below.
    trees.GetInstances() = {TreeAt(90.0F, 85.0F, 0), TreeAt(96.0F, 85.0F, 1)};
    if (kind == kTreeGameZones)
        trees.GetInstances() = {TreeAt(kTreeWindZonesLeftTreeX, 85.0F, 1), TreeAt(kTreeWindZonesRightTreeX, 85.0F, 1)};
    if (batchRow)
    {
        Shader* plainShader = AddStoredShader(
            made, sceneAssets, WithGlsl(SampleScene::MakeUnlitColorShader(), "Sample/Plain Tree", kPlainTreeGlsl));
        // A second cube is made because the vertices are rewritten below, and the first one is
        // shared by the other two prefabs.
        Mesh* slab = made.Keep(SampleScene::MakeCubeMesh());
        if (plainShader == nullptr || slab == nullptr)
            return Fail(error, "cannot make the batch row's tree");
        // 1.5 wide and 2 high about its centre: half of it above the ground.
        std::vector<Vector3f> corners(slab->GetVertexCount());
        // The buffer already has one entry per vertex, which this call needs because it writes
        // through a bare pointer.
        slab->ExtractVertexArray(corners.data());
        for (Vector3f& corner : corners)
            corner = Vector3f(corner.x * 1.5F, corner.y * 2.0F, corner.z * 1.5F);
        slab->SetVertices(corners.data(), uint32_t(corners.size()));
        slab->SetName("Tree Slab");
        sceneAssets.Add(*slab);
        Material* paint = made.Keep(Material::CreateMaterial(*plainShader, 0));
        paint->SetName("Paint");
        paint->SetColor(Lumivex::FastPropertyName("_Color"), ToFloat(kTreeBatchRowColor));
        sceneAssets.Add(*paint);
        GameObject& plain = made.Root("Plain Tree");
        AddComponent(plain, "MeshFilter");
        AddComponent(plain, "MeshRenderer");
        plain.QueryComponent<MeshFilter>()->SetSharedMesh(slab);
        plain.QueryComponent<MeshRenderer>()->SetMaterial(paint, 0);
        sceneAssets.AddHierarchy(plain);
        // The position in this list is what TreeAt's index 2 refers to, so the order of the
        // prototypes must not change.
        prototypes[2].prefab = PPtr<GameObject>(&plain);
        trees.SetTreePrototypes({prototypes[0], prototypes[1], prototypes[2]});
        // Appends to the two trees already placed. With a first x of 92 and a spacing of 4, the
        // five trees stand at 92, 96, 100, 104 and 108.
        for (int i = 0; i < kTreeBatchRowCount; ++i)
            trees.GetInstances().push_back(
                TreeAt(kTreeBatchRowFirstX + kTreeBatchRowSpacing * float(i), kTreeBatchRowZ, 2));
    }
    // Added after the batch branch, when the prototypes and instances are complete for each kind.
    sceneAssets.Add(*data);

    GameObject& ground = made.Root("Ground");
    auto* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    // The custom type makes the terrain use the template material set on the next line.
    terrain->m_MaterialType = Terrain::kMaterialCustom;
    terrain->m_MaterialTemplate = PPtr<Material>(grass);
    terrain->m_EditorRenderFlags = Terrain::kRenderHeightmap;
    // The trees stand less than 25 units from the camera, far inside both distances, so they are
    // drawn as meshes and not as billboards.
    terrain->m_TreeDistance = 500.0F;
    terrain->m_TreeBillboardDistance = 200.0F;
    terrain->m_TreeCrossFadeLength = 0.0F;

    GameObject& windObject = made.Root("Wind");
    auto* zone = static_cast<WindZone*>(AddComponent(windObject, "WindZone"));
    if (zone == nullptr)
        return Fail(error, "cannot make the wind zone");
    // A quarter turn about y: forward is +x.
    windObject.QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.0F, 3.14159265F / 2.0F, 0.0F)));
    zone->SetMode(kWindZoneDirectional);
    // The zones game starts calm so that its script can raise the wind during play.
    zone->SetWindMain(kind == kTreeGameZones ? 0.0F : 1.0F);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps the file name: "a/b/Scripts.dll" gives "Scripts.dll". Without a slash, rfind returns
    // npos, adding 1 wraps it to 0, and the whole string is kept. The same name is used for the
    // assembly list, the script and the copied file, and these must agree.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& planter = MakeScript(made, manager, kind == kTreeGameZones ? "TreeWindRaiser" : "TreeWindPlanter",
                                     "PlayerScripts", scriptAssembly.c_str());
    // The wind object has to stay at index 2, because the batch game removes it by that position
    // further down.
    std::vector<GameObject*> roots = {&cameraObject, &ground, &windObject};
    if (kind == kTreeGameZones)
    {
        // The raiser sits on the directional zone; a spherical zone stands left of the left tree.
        made.ScriptLater(windObject, planter);
        GameObject& gustObject = made.Root("Gust");
        auto* gust = static_cast<WindZone*>(AddComponent(gustObject, "WindZone"));
        if (gust == nullptr)
            return Fail(error, "cannot make the spherical wind zone");
        // The zone's centre is at (89, 3, 85). The left crown's centre at (92, 3, 85) is 3 away,
        // inside the radius of 3.5, while the right crown at x 105 is 16 away.
        gustObject.QueryComponentTransform()->SetLocalPosition(
            Vector3f(kTreeWindZonesLeftTreeX - 3.0F, 3.0F, 85.0F));
        gust->SetMode(kWindZoneSpherical);
        gust->SetRadius(kTreeWindZonesGustRadius);
        gust->SetWindMain(1.0F);
        roots.push_back(&gustObject);
    }
    else
    {
        // The sway and batch games both get this object.
        GameObject& planterObject = made.Root("Planter");
        made.ScriptLater(planterObject, planter);
        roots.push_back(&planterObject);
    }

    // The batch game is still: each tree's bend in the wind is its own, which keeps trees apart.
    if (batchRow)
        roots.erase(roots.begin() + 2);
    // Runs after the roots are final, so a removed wind object is neither activated nor written.
    // The prefabs are not in the list and stay inactive.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The terrain points at this material and at the data below, which are stored in the scene
    // assets file. The meshes, bark and prefabs need no such entry, as they are reached from the
    // terrain data inside that same file.
    scene.AddExternal(*grass, kSceneAssetsFile, sceneAssets.GetLocalID(*grass));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The terrain finds its add-pass and billboard shaders by name; "Diffuse" is the unlit shader.
    // Ahead of the default managers, so that they leave the mapper's slot alone.
    if (!AppendNamedShaderMapper(made, sceneAssets, {addPass, billboardShader}, *unlit, files, error))
        return false;
    SceneWriter managers;
    SceneWriter assets;
    // The local ID is the manager's index plus one.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The ID 2 appears three times and must match: the scene and the managers refer to it, and the
    // assets writer stores the script under it.
    scene.AddExternal(planter, kSharedAssetsFile, 2);
    managers.AddExternal(planter, kSharedAssetsFile, 2);
    assets.Add(planter, 2);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // Copied under the bare name that the manager's assembly list holds, so that the player can
    // find it.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
} // namespace

bool WriteTreeWindGame(const std::string& folder, std::string* error)
{
    return WriteTreeGame(folder, kTreeGameSway, error);
}

bool WriteTreeWindZonesGame(const std::string& folder, std::string* error)
{
    return WriteTreeGame(folder, kTreeGameZones, error);
}

bool WriteTreeBatchGame(const std::string& folder, std::string* error)
{
    return WriteTreeGame(folder, kTreeGameBatch, error);
}
