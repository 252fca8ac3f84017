/*
 * Bakes a walled floor as a single tile and writes a scene with a camera and one scripted object
 * that has no agent. NavSurfaceGameGrid describes the floor and WriteNavSurfaceGame bakes from
 * that same description, so a caller can compare results with what was baked.
 */
#include "Tests/Support/SampleGameNavSurfaceWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

NavMeshGridTile NavSurfaceGameGrid()
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    // Tests cell centres. A wall on a grid line blocks the cells on both sides, as their centres
    // lie exactly 0.5 away and 0.5 is not greater than 0.5; a wall through a cell's centre blocks
    // that column alone. The door test is strict too, so a row whose centre lies just at the half
    // width stays closed.
    grid.walkable = [](int i, int j)
    {
        return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F ||
               std::fabs(float(j) + 0.5F - kNavGameDoorZ) < kNavGameDoorHalfWidth;
    };
    return grid;
}

bool WriteNavSurfaceGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName("Two Rooms");
    const NavMeshGridTile grid = NavSurfaceGameGrid();
    // One tile has to hold the whole floor, so its side is the longer of the two cell counts times
    // the cell size.
    data->SetData({WriteNavMeshGridTile(grid)},
                  GridTileParams(float(std::max(grid.cellsX, grid.cellsZ)) * grid.cellSize));
    sceneAssets.Add(*data);
    NavMeshSettings* settings = made.Asset<NavMeshSettings>();
    settings->SetNavMeshData(data);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kNavGameWallX, 15.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& probe = MakeScript(made, manager, "NavSurfaceProbe", "PlayerScripts", scriptAssembly.c_str());
    // With no agent in the scene there is no crowd to stay out of, so the activation below leaves
    // the playing state alone.
    GameObject& go = made.Root("Probe");
    made.ScriptLater(go, probe);

    const std::vector<GameObject*> roots = {&cameraObject, &go};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The settings refer to the mesh, which lies in the assets file, so the scene names it there
    // by local id.
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, probe, scriptAssemblyPath, error);
}
