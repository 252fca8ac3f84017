/*
 * Builds a one-scene game with a grass-covered terrain and writes it out as a player data folder.
 * One MadeObjects holds the objects, which are then sorted into four SceneWriter instances: the
 * scene, its assets, the managers and the shared assets. When the scene or the managers refer to
 * an object stored by another writer, they need an AddExternal naming the local ID it has there,
 * so assets are stored before their IDs are read. The script is queued first and attached when the
 * roots are activated, before the hierarchy goes to the scene writer.
 */
#include "Tests/Support/SampleGameTerrainGrassWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// Every detail object in the grass colour, at the place its mesh gives it.
const char* const kGrassGlsl = "#version 150\n"
                               "#ifdef VERTEX\n"
                               "uniform mat4 glstate_matrix_mvp;\n"
                               "in vec4 in_POSITION0;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz, 1.0); }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "out vec4 SV_Target0;\n"
                               "void main() { SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0); }\n"
                               "#endif\n";

// The terrain looks its detail shaders up by these names, so they must match exactly. Each gets
// the same GLSL, so the grass comes out in one colour whichever of the three draws it.
const char* const kDetailShaderNames[] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                          "Hidden/TerrainEngine/Details/Vertexlit",
                                          "Hidden/TerrainEngine/Details/WavingDoublePass"};
} // namespace

// Returns false at the first step that fails. The data files go out near the end, in
// WriteGameFiles, and the script assembly is copied after them, so a failed copy leaves a folder
// that already holds the game's files.
bool WriteTerrainGrassGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload data is given local ID 1 in the scene's asset file. The assets added below name
    // no ID, and theirs are asked for later with GetLocalID.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    std::vector<Shader*> detailShaders;
    for (const char* name : kDetailShaderNames)
        detailShaders.push_back(
            AddStoredShader(made, sceneAssets, WithGlsl(SampleScene::MakeUnlitColorShader(), name, kGrassGlsl)));
    for (Shader* shader : detailShaders)
        if (shader == nullptr)
            return Fail(error, "cannot make the detail shaders");
    if (unlit == nullptr || addPass == nullptr)
        return Fail(error, "cannot make the game's shaders");
    Material* ground = made.Keep(Material::CreateMaterial(*unlit, 0));
    ground->SetName("Ground");
    ground->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(0.2F, 0.8F, 0.3F, 1.0F));
    sceneAssets.Add(*ground);
    std::vector<Texture2D*> textures;
    // The order counts: textures[0] becomes the grass prototype, and textures[1] and textures[2]
    // become the two splat layers.
    for (const char* name : {"Grass Blade", "Rock Layer", "Sand Layer"})
    {
        Texture2D* texture = made.Keep(SampleScene::MakeSoftSpotTexture(16));
        if (texture == nullptr)
            return Fail(error, "cannot make the game's textures");
        texture->SetName(name);
        texture->SetIsReadable(true); // the detail atlas and the base map read its texels
        sceneAssets.Add(*texture);
        textures.push_back(texture);
    }

    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    GameObject& cameraObject = camera.GetGameObject();
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(Vector3f(50.0F, 4.0F, -2.0F));
    // EulerToQuaternion takes radians, so 15 degrees becomes about 0.262.
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(15.0F * 3.14159265F / 180.0F, 0.0F, 0.0F)));

    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain data");
    data->Reset();
    Heightmap& heightmap = data->GetHeightmap();
    // 33 samples a side make 32 cells, each 100 / 32 = 3.125 wide. No heights are set, as the
    // ground is meant to be flat.
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(100.0F, 10.0F, 100.0F));
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    std::vector<SplatPrototype> layers(2);
    for (size_t i = 0; i < layers.size(); ++i)
    {
        // Index 0 is the grass, so layers 0 and 1 take textures 1 and 2, the rock and the sand.
        layers[i].texture = PPtr<Texture2D>(textures[i + 1]);
        layers[i].tileSize = Vector2f(10.0F, 10.0F);
    }
    splats.SetSplatPrototypes(layers);
    DetailDatabase& details = data->GetDetailDatabase();
    // 8 patches a side of 8 samples each give 64 samples a side. A patch is 100 / 8 = 12.5 wide
    // and a sample 100 / 64 = 1.5625.
    details.SetDetailResolution(8, 8);
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(textures[0]);
    grass.renderMode = kDetailModeWavingGrass;
    grass.minWidth = 0.5F;
    grass.maxWidth = 1.0F;
    grass.minHeight = 0.5F;
    grass.maxHeight = 1.0F;
    // The prototype goes in before the layer, since layer 0 below holds the counts for prototype
    // 0.
    details.SetDetailPrototypes({grass});
    // One object a sample over 64 x 64 samples makes 4096 grass objects. The array must match the
    // rectangle given to SetLayer, which reads it through a bare pointer.
    const std::vector<int> counts(64 * 64, 1);
    details.SetLayer(0, 0, 64, 64, 0, counts.data());
    sceneAssets.Add(*data);
    // The alpha map holding the layer weights is an object of its own, made by the splat database.
    // It has to be stored beside the terrain data, or the reference to it would have nothing to
    // point to in the written game.
    for (Texture2D* alpha : {splats.GetAlphaTexture(0)})
    {
        if (alpha == nullptr)
            return Fail(error, "cannot make the alpha map");
        made.Keep(alpha);
        sceneAssets.Add(*alpha);
    }

    GameObject& groundObject = made.Root("Ground");
    auto* terrain = static_cast<Terrain*>(AddComponent(groundObject, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    // The template below goes with the custom material type, so the two are set together.
    terrain->m_MaterialType = Terrain::kMaterialCustom;
    terrain->m_MaterialTemplate = PPtr<Material>(ground);
    terrain->m_EditorRenderFlags = Terrain::kRenderHeightmap | Terrain::kRenderDetails;
    // With the camera at z -45 the near edge of the terrain, at z 0, is already 45 away and so
    // beyond this distance. From z -2 the first patches are well within it.
    terrain->m_DetailObjectDistance = 40.0F;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps the file name after the last slash. Without a slash, rfind gives npos, and npos + 1
    // wraps to 0, so the whole string is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& walker = MakeScript(made, manager, "TerrainGrassWalker", "PlayerScripts", scriptAssembly.c_str());
    // Only queues the script for the camera object. ActivateAndAddScripts below attaches it, so
    // this call must come first.
    made.ScriptLater(cameraObject, walker);

    const std::vector<GameObject*> roots = {&cameraObject, &groundObject};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The scene's terrain points to this material and to the terrain data, both stored in the
    // other file. GetLocalID can answer only because both were added to sceneAssets above.
    scene.AddExternal(*ground, kSceneAssetsFile, sceneAssets.GetLocalID(*ground));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The terrain finds its add-pass and detail shaders by name; "Diffuse" is the unlit shader.
    std::vector<Shader*> named = {addPass};
    named.insert(named.end(), detailShaders.begin(), detailShaders.end());
    // Must run ahead of AddDefaultManagers, which then leaves the script mapper's slot alone. The
    // unlit shader is passed apart from the named ones because it stands in under the name
    // "Diffuse".
    if (!AppendNamedShaderMapper(made, sceneAssets, named, *unlit, files, error))
        return false;
    SceneWriter managers;
    SceneWriter assets;
    // A manager's local ID is its index plus one, so index 0 would be stored as ID 1.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The script is stored once, in the shared assets, under ID 2. The scene and the managers both
    // refer to it there, so the three 2s must change together.
    scene.AddExternal(walker, kSharedAssetsFile, 2);
    managers.AddExternal(walker, kSharedAssetsFile, 2);
    assets.Add(walker, 2);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The copy keeps the bare file name, the same one given to SetAssemblyNames and MakeScript, so
    // the runtime can find the assembly under Managed.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
