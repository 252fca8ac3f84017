/*
 * Builds a small navigation scene in memory and writes it out as a game's data folder: a flat grid
 * of nav mesh, a walker with an agent, a wall with an obstacle and a camera. The walker and the
 * wall carry the same script class. The mesh data goes into the scene's assets file and the
 * settings pointing at it into the scene, so the two files are joined by an external reference
 * before writing.
 */
#include "Tests/Support/SampleGameObstacleScriptWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// The folder is made before any object, so a later failure returns false but leaves the folder
// behind.
bool WriteNavObstacleScriptGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshGridTile grid;
    grid.cellsX = kNavObstacleGameCellsX;
    grid.cellsZ = kNavObstacleGameCellsZ;
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName("Open Field");
    data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(float(kNavObstacleGameCellsX)));
    sceneAssets.Add(*data);
    NavMeshSettings* settings = made.Asset<NavMeshSettings>();
    settings->SetNavMeshData(data);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.5F, 15.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash: "/a/b/X.dll" gives "X.dll". Without a slash, rfind's npos
    // plus 1 wraps to 0 and the whole path is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "ObstacleScriptDriver", "PlayerScripts", scriptAssembly.c_str());

    GameObject& walker = made.Root("Walker");
    walker.QueryComponentTransform()->SetPosition(Vector3f(3.0F, 0.0F, 5.5F));
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(walker, "NavMeshAgent"));
    if (agent == nullptr)
        return Fail(error, "cannot add the walker's agent");
    agent->SetSpeed(4.0F);
    agent->SetRadius(0.3F);
    // Only queued here; the component is added once the roots are active.
    made.ScriptLater(walker, driver);

    GameObject& wall = made.Root("Wall");
    wall.QueryComponentTransform()->SetPosition(Vector3f(10.5F, 0.5F, 5.5F));
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(wall, "NavMeshObstacle"));
    if (obstacle == nullptr)
        return Fail(error, "cannot add the wall's obstacle");
    obstacle->SetExtents(Vector3f(0.5F, 0.5F, 8.0F));
    obstacle->SetCarving(false);
    made.ScriptLater(wall, driver);

    std::vector<GameObject*> roots = {&cameraObject, &walker, &wall};
    // Not playing, the agent stays out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    // ActivateAndAddScripts clears this flag only after activating the roots, which is too late
    // for the agent, and puts back the value it found, here false. The caller's value therefore
    // has to be restored separately afterwards.
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Tells the scene's file where the settings' mesh data is stored, by file name and the
    // identifier sceneAssets gave it.
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, driver, scriptAssemblyPath, error);
}
