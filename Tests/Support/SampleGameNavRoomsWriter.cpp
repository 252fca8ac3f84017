/*
 * Makes two navigation meshes, a camera and a scripted agent in memory, then writes them as a game
 * of two scenes. Both meshes go into the first scene's shared assets file, and each scene carries
 * the settings object that points at its own mesh. The assets must be added to that file's writer
 * before a scene can refer to them, because the references use the local ids it gives out.
 */
#include "Tests/Support/SampleGameNavRoomsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

namespace
{
// One room of 10 x 4 unit cells as the tile at (tileX, 0).
NavMeshData* MakeRoom(SampleGameObjects::MadeObjects& made, const char* name, int tileX)
{
    NavMeshGridTile grid;
    grid.tileX = tileX;
    grid.cellsX = 10;
    grid.cellsZ = 4;
    grid.originX = 10.0F * float(tileX);
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName(name);
    // Both rooms get the same tile size, 10, which matches the origin of 10 * tileX. Room two's
    // tile (1, 0) therefore begins at x 10, right where room one ends.
    data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(10.0F));
    return data;
}
} // namespace

bool WriteNavRoomsGame(const std::string& folder, std::string* error)
{
    using SampleGameObjects::BeginGameFolder;
    using SampleGameObjects::Fail;
    using SampleGameObjects::kSceneAssetsFile;
    using SampleGameObjects::MadeObjects;
    using SampleGameObjects::MakeMainCamera;
    using SampleGameObjects::MakeScript;
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload data takes the explicit local id 1. The meshes are added without one, and their
    // ids are read back later with GetLocalID.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshData* roomOne = MakeRoom(made, "Room One", 0);
    NavMeshData* roomTwo = MakeRoom(made, "Room Two", 1);
    sceneAssets.Add(*roomOne);
    sceneAssets.Add(*roomTwo);
    NavMeshSettings* settingsOne = made.Asset<NavMeshSettings>();
    settingsOne->SetNavMeshData(roomOne);
    NavMeshSettings* settingsTwo = made.Asset<NavMeshSettings>();
    settingsTwo->SetNavMeshData(roomTwo);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0F, 15.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash. Without a slash, rfind gives npos, and npos + 1 wraps to
    // 0, so the whole path is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "NavRoomsDriver", "PlayerScripts", scriptAssembly.c_str());

    GameObject& walker = made.Root("Walker");
    walker.QueryComponentTransform()->SetPosition(Vector3f(2.5F, 0.0F, 2.5F));
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(walker, "NavMeshAgent"));
    // The cast keeps a null pointer null, so a failed AddComponent is still caught here, before
    // the setters use it.
    if (agent == nullptr)
        return Fail(error, "cannot add an agent");
    agent->SetSpeed(10.0F);
    agent->SetRadius(0.3F);
    agent->SetAcceleration(1000.0F);
    agent->SetObstacleAvoidanceType(0);
    made.ScriptLater(walker, driver);
    const std::vector<GameObject*> roots = {&cameraObject, &walker};
    // Not playing, the agent stays out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    // The flag is put back right after activation, and no return lies between, so the caller's
    // playing state survives.
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settingsOne);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Only room one is named here. Room two's mesh lies in the same assets file, but this scene
    // has no reference to it.
    scene.AddExternal(*roomOne, kSceneAssetsFile, sceneAssets.GetLocalID(*roomOne));
    // The second scene holds only its navigation settings; its mesh is among the first scene's assets.
    SceneWriter sceneTwo;
    sceneTwo.Add(*settingsTwo);
    sceneTwo.AddExternal(*roomTwo, kSceneAssetsFile, sceneAssets.GetLocalID(*roomTwo));
    // Listing RoomTwo's path in the settings files makes it a scene of the game. Its data is
    // written separately below as level1, so a failure there leaves the first scene's files on
    // disk.
    if (!SampleGameObjects::WriteGameWithScripts(
            made, folder, scene, sceneAssets, manager, {&driver}, scriptAssemblyPath, error,
            SampleGameObjects::MakeGameSettingsFiles({}, false, {kNavRoomTwoScenePath})))
        return false;
    if (!sceneTwo.WriteToFile(folder + "/level1", error))
        return Fail(error, "cannot write the second room's scene");
    return true;
}
