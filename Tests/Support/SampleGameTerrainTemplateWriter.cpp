/*
 * Builds a one-scene game whose terrain is a tilted plane drawn with a material template, and
 * writes it out as a player data folder. TerrainTemplateHeight gives the expected ground height
 * for the same plane in closed form, so a test can compare it with what the running game reports.
 * The function and the height loop share the size constants but repeat the slopes 500 and 200,
 * which must be kept equal in both. The rest makes the objects, activates the roots, and links the
 * scene, asset and manager files by local ID.
 */
#include "Tests/Support/SampleGameTerrainTemplateWriter.h"

#include <algorithm>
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
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// Samples a side, one more than the cells: 32 cells over a width of 400 are 12.5 wide each.
constexpr int kSide = 33;
constexpr float kWidth = 400.0F, kHigh = 60.0F;
} // namespace

// Turns the position into fractional columns and rows, then applies the slopes. At (200, 100) that
// is column 16 and row 8, so (8000 + 1600) * 60 / 32766 = 17.58. Because the samples lie on a
// plane, interpolating between them gives the same height wherever the point falls in a cell, up
// to rounding.
double TerrainTemplateHeight(double x, double z)
{
    const double cell = double(kWidth) / double(kSide - 1);
    // A point beyond the terrain takes the height of the nearest edge: x -50 counts as 0 and x 450
    // as 400.
    const double i = std::clamp(x, 0.0, double(kWidth)) / cell;
    const double j = std::clamp(z, 0.0, double(kWidth)) / cell;
    return (500.0 * i + 200.0 * j) * double(kHigh) / 32766.0;
}

// Returns false at the first step that fails, leaving whatever was written to the folder before
// it.
bool WriteTerrainTemplateGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Shader* addPass = AddStoredShader(made, sceneAssets, SampleScene::MakeTerrainAddPassShader());
    if (unlit == nullptr || addPass == nullptr)
        return Fail(error, "cannot make the game's shaders");
    Material* tint = made.Keep(Material::CreateMaterial(*unlit, 0));
    tint->SetName("Tint");
    tint->SetColor(Lumivex::FastPropertyName("_Color"), kTerrainTemplateTint);
    sceneAssets.Add(*tint);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(1.0F, 0.0F, 1.0F, 1.0F));
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    GameObject& cameraObject = camera.GetGameObject();
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(Vector3f(200.0F, 200.0F, 200.0F));
    // A pitch of a quarter turn, in radians, looks straight down. The camera at y 200 is well
    // above the highest ground, about 41 at the far corner.
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(3.14159265F / 2.0F, 0.0F, 0.0F)));

    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain data");
    data->Reset();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kSide);
    heightmap.SetSize(Vector3f(kWidth, kHigh, kWidth));
    std::vector<float> heights(size_t(kSide) * kSide);
    // Row j runs along z and column i along x, stored row by row. The largest sample, at (32, 32),
    // is 22400 / 32766 = 0.684, so the plane stays within the 0 to 1 range of heights and is not
    // cut off at the top.
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i)
            heights[size_t(j) * kSide + size_t(i)] = float(500 * i + 200 * j) / 32766.0F;
    heightmap.SetHeights(0, 0, kSide, kSide, heights.data(), false);
    sceneAssets.Add(*data);

    GameObject& ground = made.Root("Ground");
    auto* terrain = static_cast<Terrain*>(AddComponent(ground, "Terrain"));
    if (terrain == nullptr)
        return Fail(error, "cannot make the terrain");
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->m_MaterialType = Terrain::kMaterialCustom;
    // The template is stored in the asset file, not in the scene, hence the AddExternal for it
    // further down.
    terrain->m_MaterialTemplate = PPtr<Material>(tint);
    terrain->m_EditorRenderFlags = Terrain::kRenderHeightmap;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& probe = MakeScript(made, manager, "TerrainTemplateProbe", "PlayerScripts", scriptAssembly.c_str());
    // An object with nothing but the script. It must be among the roots below to be activated and
    // stored in the scene.
    GameObject& probeObject = made.Root("Probe");
    made.ScriptLater(probeObject, probe);

    const std::vector<GameObject*> roots = {&cameraObject, &ground, &probeObject};
    // Attaches the queued script, so it has to come before the hierarchy is handed to the scene
    // writer.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*tint, kSceneAssetsFile, sceneAssets.GetLocalID(*tint));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    // The terrain finds its add-pass shader by name; "Diffuse" is the unlit shader. Ahead of the
    // default managers, so that they leave the mapper's slot alone.
    if (!AppendNamedShaderMapper(made, sceneAssets, {addPass}, *unlit, files, error))
        return false;
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The script is stored once, in the shared assets at ID 2, and both the scene and the managers
    // refer to it by that ID.
    scene.AddExternal(probe, kSharedAssetsFile, 2);
    managers.AddExternal(probe, kSharedAssetsFile, 2);
    assets.Add(probe, 2);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The name in the Managed folder must equal the one registered with SetAssemblyNames above.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
