/*
 * Bakes six tiles of a sloping floor into one navigation mesh and writes a scene where an agent
 * must cross a gap by a link. The tiles, the agent and the link's ends take their heights from
 * NavSlopeGameGround, so a change of slope moves them together. The mesh goes to the shared
 * assets, while the settings, agent and link go to the scene, which refers back to the mesh by its
 * local id.
 */
#include "Tests/Support/SampleGameNavSlopeWriter.h"

#include <cstdint>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

bool WriteNavSlopeGame(const std::string& folder, std::string* error)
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
    const int cells = kNavSlopeGameTileCells;
    std::vector<std::vector<uint8_t>> blocks;
    // Runs along x first and then z, giving one data block per tile. Origins step by 8, so the
    // tiles cover x 0 to 24 and z 0 to 16, in line with the tile size given to GridTileParams.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            NavMeshGridTile tile;
            tile.tileX = x;
            tile.tileY = y;
            tile.cellsX = cells;
            tile.cellsZ = cells;
            tile.originX = float(x * cells);
            tile.originZ = float(y * cells);
            // Floor column 12 is cell 4 of the middle tiles. The row is ignored, so the gap cuts
            // both rows of tiles and leaves no way round it on foot.
            tile.walkable = [x, cells](int i, int) { return x * cells + i != kNavSlopeGameGapX; };
            tile.height = NavSlopeGameGround;
            blocks.push_back(WriteNavMeshGridTile(tile));
        }
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName("Tiled Slope");
    data->SetData(blocks, GridTileParams(float(cells)));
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
    MonoScript& walker = MakeScript(made, manager, "NavSlopeWalker", "PlayerScripts", scriptAssembly.c_str());

    GameObject& climber = made.Root("Climber");
    const float z = kNavSlopeGameLaneZ;
    // Starts on the surface: at (2.5, 2.5) the ground is 0.25 + 0.125 = 0.375.
    climber.QueryComponentTransform()->SetPosition(
        Vector3f(kNavSlopeGameStartX, NavSlopeGameGround(kNavSlopeGameStartX, z), z));
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(climber, "NavMeshAgent"));
    if (agent == nullptr)
        return Fail(error, "cannot add an agent");
    agent->SetSpeed(3.0F);
    agent->SetRadius(0.3F);
    made.ScriptLater(climber, walker);

    GameObject& start = made.Root("Bridge Start");
    GameObject& end = made.Root("Bridge End");
    // The ends stand at the centres of columns 11 and 13, the walkable ones on either side of the
    // gap, at heights 1.275 and 1.475. Moving the gap means moving both, since their x values are
    // constants of their own.
    start.QueryComponentTransform()->SetPosition(
        Vector3f(kNavSlopeGameLinkStartX, NavSlopeGameGround(kNavSlopeGameLinkStartX, z), z));
    end.QueryComponentTransform()->SetPosition(
        Vector3f(kNavSlopeGameLinkEndX, NavSlopeGameGround(kNavSlopeGameLinkEndX, z), z));
    GameObject& bridge = made.Root("Bridge");
    auto* link = static_cast<OffMeshLink*>(AddComponent(bridge, "OffMeshLink"));
    if (link == nullptr)
        return Fail(error, "cannot add a link");
    // The link refers to these two transforms rather than to points, so both objects have to be in
    // the scene along with it.
    link->SetStartTransform(start.QueryComponentTransform());
    link->SetEndTransform(end.QueryComponentTransform());

    // This list decides what is activated as well as what is written below. A root left out of it
    // would be missing from the scene, even if the link points at it.
    const std::vector<GameObject*> roots = {&cameraObject, &climber, &start, &end, &bridge};
    // Not playing, the agent stays out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    // Every early return lies above this point, so the caller's playing state is changed only for
    // the activation and then restored.
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The local id comes from the assets writer, so the mesh must have been added there first.
    scene.AddExternal(*data, SampleGameObjects::kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, walker, scriptAssemblyPath, error);
}
