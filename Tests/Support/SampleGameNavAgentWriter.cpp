/*
 * Writes a game with two navigation agents on a mesh built from a grid of cells. The mesh data is
 * stored with the assets, and the settings that point to it are stored in the scene. Both agents
 * share one driver script and differ in name and starting place. Activation runs with the world
 * marked as not playing, and the earlier state is put back before the files are written.
 */
#include "Tests/Support/SampleGameNavAgentWriter.h"

#include <cmath>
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
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

bool WriteNavAgentScriptGame(const std::string& folder, std::string* error)
{
    using SampleGameObjects::BeginGameFolder;
    using SampleGameObjects::Fail;
    using SampleGameObjects::MadeObjects;
    using SampleGameObjects::MakeMainCamera;
    using SampleGameObjects::MakeScript;
    using SampleGameObjects::WriteGameWithOneScript;
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshGridTile grid;
    grid.cellsX = 24;
    grid.cellsZ = 8;
    // Rows 0 to 2 form one whole strip and rows 5 to 7 another. Rows 3 and 4 separate them, and
    // the hole at column 10 cuts the upper strip into columns 0 to 9 and 11 to 23. From (2, 6)
    // there is thus no walkable way to (12, 6), while (2, 1) reaches the far end of its own strip.
    grid.walkable = [](int i, int j) { return j <= 2 || (j >= 5 && i != 10); };
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName("Two Strips");
    data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(24.0F));
    sceneAssets.Add(*data);
    NavMeshSettings* settings = made.Asset<NavMeshSettings>();
    settings->SetNavMeshData(data);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(12.0F, 15.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "NavAgentDriver", "PlayerScripts", scriptAssembly.c_str());

    std::vector<GameObject*> roots = {&cameraObject};
    const struct
    {
        const char* name;
        Vector3f position;
    } agents[] = {{"Runner", Vector3f(2.5F, 0.0F, 1.5F)}, {"Blocked", Vector3f(2.5F, 0.0F, 6.5F)}};
    for (const auto& a : agents)
    {
        GameObject& go = made.Root(a.name);
        go.QueryComponentTransform()->SetPosition(a.position);
        // A quarter turn about y: rotation updates switched off keep it.
        const float half = 0.25F * float(M_PI);
        // A quaternion holds half the angle: a turn of 90 degrees uses 45, so y and w are both
        // about 0.707.
        go.QueryComponentTransform()->SetRotation(Quaternionf(0.0F, std::sin(half), 0.0F, std::cos(half)));
        auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        if (agent == nullptr)
            return Fail(error, "cannot add an agent");
        agent->SetSpeed(3.0F);
        agent->SetRadius(0.3F);
        // At once at full speed, and no sampling: the closed forms hold exactly.
        agent->SetAcceleration(1000.0F);
        agent->SetObstacleAvoidanceType(0);
        made.ScriptLater(go, driver);
        roots.push_back(&go);
    }
    // Not playing, the agents stay out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    // The flag is shared beyond this function, so its old value is restored right after
    // activation. No return lies between the two calls, and a failed agent above returns before
    // the flag is touched.
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    // The settings belong to the scene, but the mesh data they name is in the assets file, so the
    // data needs the external entry below.
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*data, SampleGameObjects::kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, driver, scriptAssemblyPath, error);
}
