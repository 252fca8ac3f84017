// Writers of the navigation games: agents on baked tiles or grids, with paths, queries, obstacles,
// links, steering and a hill.
#include "Tests/Support/SampleGameNavigationWriter.h"

#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/NavMeshObstacleForms.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// Builds every object live first and hands them to the writers afterwards: the baked mesh goes to
// the scene's assets, all the rest to the scene. A component that cannot be added ends the call
// with the folder made but no file written yet.
bool WriteNavGameOnTiles(const std::string& folder, const std::vector<NavMeshGridTile>& tiles, float tileSize,
                         const char* meshName, const char* scriptClass, const std::vector<NavGameAgent>& agents,
                         std::string* error, const std::vector<NavGameObstacle>& obstacles,
                         const std::vector<NavGameLink>& links, const std::vector<HeightMeshData>& heightMeshes)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // The preload data takes identifier 1 explicitly; the mesh data added later gets an identifier
    // of the writer's choosing, which is why it is looked up with GetLocalID below.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName(meshName);
    std::vector<std::vector<uint8_t>> blocks;
    // One serialised block per tile, in the order of the list. The parameters stored with them
    // must be made from the same tile size that the tiles were laid out with.
    for (const NavMeshGridTile& tile : tiles)
        blocks.push_back(WriteNavMeshGridTile(tile));
    data->SetData(blocks, GridTileParams(tileSize));
    data->SetHeightMeshes(heightMeshes);
    sceneAssets.Add(*data);
    NavMeshSettings* settings = made.Asset<NavMeshSettings>();
    settings->SetNavMeshData(data);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kNavGameWallX, 15.0F, -5.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // The part after the last slash. A path without one also works: rfind gives npos, npos + 1
    // wraps to 0, and the whole string is taken.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    // One script object serves all agents, obstacles and links. Its assembly name is the file name
    // that WriteGameWithScripts gives the copy under Managed, so the two have to stay equal.
    MonoScript& walker = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    // The order here is the order in which the scene stores the objects: camera, agents,
    // obstacles, then for each link its start, its end and the link itself.
    std::vector<GameObject*> roots = {&cameraObject};
    for (const NavGameAgent& agent : agents)
    {
        GameObject& go = made.Root(agent.name.c_str());
        go.QueryComponentTransform()->SetPosition(agent.position);
        auto* component = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        if (component == nullptr)
            return Fail(error, "cannot add an agent to " + agent.name);
        component->SetSpeed(agent.speed);
        component->SetRadius(agent.radius);
        component->SetStoppingDistance(agent.stoppingDistance);
        // This only notes the script for the object; the behaviour itself is added by
        // ActivateAndAddScripts, once the components are set up.
        made.ScriptLater(go, walker);
        roots.push_back(&go);
    }
    std::vector<std::pair<NavMeshObstacle*, StoredOlderObstacle>> olderObstacles;
    for (const NavGameObstacle& obstacle : obstacles)
    {
        GameObject& go = made.Root(obstacle.name.c_str());
        go.QueryComponentTransform()->SetPosition(obstacle.position);
        auto* component = static_cast<NavMeshObstacle*>(AddComponent(go, "NavMeshObstacle"));
        if (component == nullptr)
            return Fail(error, "cannot add an obstacle to " + obstacle.name);
        component->SetExtents(obstacle.extents);
        component->SetCarving(obstacle.carve);
        // Version 1 stores a radius and a full height in place of half extents: extents (0.5, 1,
        // 0.5) become radius 0.5 and height 2. The z extent is not carried over. The live
        // component keeps its current form, and only the stored bytes are replaced further down.
        if (obstacle.storedVersion == 1)
        {
            StoredOlderObstacle older;
            older.radius = obstacle.extents.x;
            older.height = obstacle.extents.y * 2.0F;
            older.carve = obstacle.carve;
            olderObstacles.emplace_back(component, older);
        }
        made.ScriptLater(go, walker);
        roots.push_back(&go);
    }
    for (const NavGameLink& link : links)
    {
        // The ends are roots of their own, so a link "Ramp" makes three objects: "Ramp Start",
        // "Ramp End" and "Ramp". All three must reach the roots, or the link would refer to
        // transforms that the scene does not store.
        GameObject& start = made.Root((link.name + " Start").c_str());
        GameObject& end = made.Root((link.name + " End").c_str());
        start.QueryComponentTransform()->SetPosition(link.start);
        end.QueryComponentTransform()->SetPosition(link.end);
        GameObject& go = made.Root(link.name.c_str());
        auto* component = static_cast<OffMeshLink*>(AddComponent(go, "OffMeshLink"));
        if (component == nullptr)
            return Fail(error, "cannot add a link to " + link.name);
        component->SetStartTransform(start.QueryComponentTransform());
        component->SetEndTransform(end.QueryComponentTransform());
        component->SetBiDirectional(link.bidirectional);
        made.ScriptLater(go, walker);
        roots.insert(roots.end(), {&start, &end, &go});
    }
    // Not playing, the agents stay out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    // Puts back whatever state the caller had, which may itself have been not playing.
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The older bytes name their game object by its identifier in the scene, so this has to follow
    // AddHierarchy, which hands those identifiers out. The type tree is generated from the older
    // structure, so that the layout stored with the bytes describes them and not the current
    // component.
    for (auto& [component, older] : olderObstacles)
    {
        TypeTree layout;
        GenerateTypeTree(older, layout, TransferInstructionFlags(kTransferReadingSerializedFileOptions));
        scene.SetStoredForm(*component, older.Bytes(scene.GetLocalID(component->GetGameObject())), layout);
    }
    // The settings lie in the scene but their mesh data lies in the assets file, so the reference
    // needs the file's name and the identifier given there.
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, walker, scriptAssemblyPath, error);
}

namespace
{
// The same over the grid as one tile.
bool WriteNavGameOnGrid(const std::string& folder, const NavMeshGridTile& grid, const char* meshName,
                        const char* scriptClass, const std::vector<NavGameAgent>& agents, std::string* error,
                        const std::vector<NavGameObstacle>& obstacles = {}, const std::vector<NavGameLink>& links = {},
                        const std::vector<HeightMeshData>& heightMeshes = {})
{
    // A single tile has to span the whole grid, so its size is the longer side in units: 20 by 10
    // cells of 0.5 give 10.
    return WriteNavGameOnTiles(folder, {grid}, float(std::max(grid.cellsX, grid.cellsZ)) * grid.cellSize, meshName,
                               scriptClass, agents, error, obstacles, links, heightMeshes);
}

// Tests the centre of a cell against the wall and its door. With the wall at x 10, cells 9 and 10
// both lie exactly 0.5 away and are blocked, making it two cells thick; at x 10.5 only cell 10
// would be. The door comparison is strict: at z 5 with half width 1, rows 4 and 5 are open and
// rows 3 and 6 are not.
bool TwoRoomsCell(int i, int j)
{
    return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F ||
           std::fabs(float(j) + 0.5F - kNavGameDoorZ) < kNavGameDoorHalfWidth;
}
} // namespace

bool WriteNavMeshGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    grid.walkable = TwoRoomsCell;
    return WriteNavGameOnGrid(folder, grid, "Two Rooms", "NavWalker", agents, error);
}

bool WriteNavMeshTiledGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    const int cells = kNavTiledGameTileCells;
    std::vector<NavMeshGridTile> tiles;
    // The loops run while a tile still starts inside the floor, so a remainder gets a smaller
    // tile: 20 cells in tiles of 8 give widths 8, 8 and 4.
    for (int y = 0; y * cells < kNavGameCellsZ; ++y)
        for (int x = 0; x * cells < kNavGameCellsX; ++x)
        {
            NavMeshGridTile tile;
            tile.tileX = x;
            tile.tileY = y;
            tile.cellsX = std::min(cells, kNavGameCellsX - x * cells);
            tile.cellsZ = std::min(cells, kNavGameCellsZ - y * cells);
            // Origins, like the tile size passed below, are plain cell counts. They equal world
            // units only while a cell is one unit wide.
            tile.originX = float(x * cells);
            tile.originZ = float(y * cells);
            // The tile asks with its own cell indices, which are shifted back to the whole
            // floor's: in tile 1 of 8 cells, i = 2 is floor cell 10. The captures are by value
            // because the function runs after the loops have ended, when the tiles are serialised.
            tile.walkable = [x, y, cells](int i, int j) { return TwoRoomsCell(x * cells + i, y * cells + j); };
            tiles.push_back(tile);
        }
    return WriteNavGameOnTiles(folder, tiles, float(cells), "Two Tiled Rooms", "NavWalker", agents, error);
}

namespace
{
// Shared by the path and the query game, which differ only in their script class. The mud fills
// columns 8 to 12 in rows 0 to 7, both ends included; from row 8 on, the same columns have area 0
// and offer a way round.
NavMeshGridTile MudFieldGrid()
{
    NavMeshGridTile grid;
    grid.cellsX = kNavPathGameCellsX;
    grid.cellsZ = kNavPathGameCellsZ;
    grid.area = [](int i, int j) { return i >= 8 && i <= 12 && j <= 7 ? kNavPathGameMudArea : 0; };
    return grid;
}
} // namespace

bool WriteNavMeshPathGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    return WriteNavGameOnGrid(folder, MudFieldGrid(), "Mud Field", "NavPathWalker", agents, error);
}

bool WriteNavMeshQueryGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    return WriteNavGameOnGrid(folder, MudFieldGrid(), "Mud Field", "NavQueryProbe", agents, error);
}

bool WriteNavMeshObstacleGame(const std::string& folder, const std::vector<NavGameAgent>& agents,
                              const std::vector<NavGameObstacle>& obstacles, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavObstacleGameCellsX;
    grid.cellsZ = kNavObstacleGameCellsZ;
    // The obstacles are passed as scene objects and leave the baked grid as it is; whether one
    // carves is up to its own flag.
    return WriteNavGameOnGrid(folder, grid, "Open Field", "NavObstacleWalker", agents, error, obstacles);
}

bool WriteNavMeshLinkGame(const std::string& folder, const std::vector<NavGameAgent>& agents,
                          const std::vector<NavGameLink>& links, std::string* error, const char* scriptClass)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    // The wall test of TwoRoomsCell without the door: the blocked columns run the full depth, so
    // the baked grid joins the two sides nowhere and a crossing depends on the links.
    grid.walkable = [](int i, int) { return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F; };
    return WriteNavGameOnGrid(folder, grid, "Two Ledges", scriptClass, agents, error, {}, links);
}

bool WriteNavMeshSteeringGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavSteeringGameCellsX;
    grid.cellsZ = kNavSteeringGameCellsZ;
    // Columns 8 to 21 are open only in rows 5 to 8, a corridor 14 cells long and 4 wide between
    // the two rooms.
    grid.walkable = [](int i, int j) { return i < 8 || i >= 22 || (j >= 5 && j < 9); };
    return WriteNavGameOnGrid(folder, grid, "Two Rooms And A Corridor", "NavSteerer", agents, error);
}

// The step becomes a ramp over the mesh cell that ends at or contains it. With no slope, a step of
// 1 at x 10 and mesh cells of 0.5, x = 9.75 lies between 9.5 (height 0) and 10 (height 1) and
// gives 0.5. At a vertex the fraction is 0, so the result is the profile itself.
float NavHillGameGround(float x)
{
    // Piecewise linear between the height mesh's vertices, kNavHillGameMeshCell apart along x.
    const auto profile = [](float at)
    { return kNavHillGameSlope * at + (at >= kNavHillGameStepX ? kNavHillGameStep : 0.0F); };
    const float cell = std::floor(x / kNavHillGameMeshCell);
    const float x0 = cell * kNavHillGameMeshCell;
    const float x1 = x0 + kNavHillGameMeshCell;
    return profile(x0) + (profile(x1) - profile(x0)) * (x - x0) / kNavHillGameMeshCell;
}

bool WriteNavMeshHillGame(const std::string& folder, const std::vector<NavGameAgent>& agents, std::string* error)
{
    NavMeshGridTile grid;
    grid.cellsX = kNavGameCellsX;
    grid.cellsZ = kNavGameCellsZ;
    grid.walkable = [](int i, int j)
    {
        return std::fabs(float(i) + 0.5F - kNavGameWallX) > 0.5F ||
               std::fabs(float(j) + 0.5F - kNavGameDoorZ) < kNavGameDoorHalfWidth;
    };
    NavMeshGridTile ground;
    ground.cellSize = kNavHillGameMeshCell;
    // The height mesh covers the same floor with its own cell size: 20 units in cells of 0.5 make
    // 40. The conversion truncates, so the cell size must divide both sides evenly for the mesh to
    // reach the edges.
    ground.cellsX = int(float(kNavGameCellsX) / kNavHillGameMeshCell);
    ground.cellsZ = int(float(kNavGameCellsZ) / kNavHillGameMeshCell);
    // The height ignores z, so the ground rises along x alone. Using NavHillGameGround here keeps
    // the stored mesh and the heights that callers compute from the same formula.
    const HeightMeshData hill = WriteNavMeshGridHeightMesh(ground, [](float x, float) { return NavHillGameGround(x); });
    return WriteNavGameOnGrid(folder, grid, "Two Rooms On A Hill", "NavWalker", agents, error, {}, {}, {hill});
}
