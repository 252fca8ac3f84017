/*
 * Writes a scene seen from straight above, in which two coloured cubes with agents move on a floor
 * split by a wall. The walkable grid and the drawn wall are built separately from the same wall
 * and door constants, so what is seen matches what blocks the agents. Shader, mesh, materials and
 * navigation data go into the shared assets; the objects go into the scene, which refers to those
 * assets by local id.
 */
#include "Tests/Support/SampleGameNavViewWriter.h"

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

NavMeshGridTile NavViewGameGrid()
{
    NavMeshGridTile grid;
    grid.cellsX = kNavViewGameCellsX;
    grid.cellsZ = kNavViewGameCellsZ;
    // Closes one whole column except for the door's row, so the door is a single cell wide.
    grid.walkable = [](int i, int j) { return i != kNavViewGameWallX || j == kNavViewGameDoorZ; };
    return grid;
}

bool WriteNavViewGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    NavMeshData* data = made.Asset<NavMeshData>();
    data->SetName("Walled Floor");
    const NavMeshGridTile grid = NavViewGameGrid();
    // The tile's side is taken from the width alone, which relies on the floor being no deeper
    // than it is wide.
    data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(float(kNavViewGameCellsX) * grid.cellSize));
    sceneAssets.Add(*data);
    NavMeshSettings* settings = made.Asset<NavMeshSettings>();
    settings->SetNavMeshData(data);

    // The shader is handed the assets writer as it is made, while the cube is added by hand
    // further down. Both pointers are checked before either is dereferenced.
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (unlit == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    sceneAssets.Add(*cube);

    // Straight down, screen right +x and screen up +z.
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(kNavViewGameOrthoSize);
    // Only what lies between 1 and 40 units in front of the camera is drawn, so its height above
    // the floor has to stay within that range.
    camera.SetNear(1.0F);
    camera.SetFar(40.0F);
    GameObject& cameraObject = camera.GetGameObject();
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(kNavViewGameCamera);
    // A quaternion takes half the turn: a quarter of pi is 45 degrees, for a turn of 90 about x.
    // That gives about (0.707, 0, 0, 0.707), which swings forward from +z to -y and up from +y to
    // +z.
    const float half = 0.25F * float(M_PI);
    eye.SetLocalRotation(Quaternionf(std::sin(half), 0.0F, 0.0F, std::cos(half)));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& walker = MakeScript(made, manager, "NavViewWalker", "PlayerScripts", scriptAssembly.c_str());

    std::vector<GameObject*> roots = {&cameraObject};
    // Collects each material used by the drawn objects, so that the scene can name them all as
    // external assets at the end.
    std::vector<Material*> materials;
    // The wall in dark grey, either side of the door, low enough that an agent beside it is seen whole.
    Material* wallMaterial = made.Keep(Material::CreateMaterial(*unlit, 0));
    wallMaterial->SetName("Wall");
    wallMaterial->SetColor(Lumivex::FastPropertyName("_Color"), kNavViewGameWallColor);
    sceneAssets.Add(*wallMaterial);
    materials.push_back(wallMaterial);
    // Two pieces leave the door's row open. With a door in row 2 of 8, the south piece would span
    // z 0 to 2 and the north one 3 to 8. A door in row 0 would give the south piece no length.
    const struct
    {
        const char* name;
        float fromZ, toZ;
    } walls[] = {{"Wall South", 0.0F, float(kNavViewGameDoorZ)},
                 {"Wall North", float(kNavViewGameDoorZ + 1), float(kNavViewGameCellsZ)}};
    for (const auto& w : walls)
    {
        // The centre is the middle of the piece: for z 3 to 8 that is 5.5, with a length of 5. The
        // final shape comes from the scale set next, one cell along x and 0.2 high.
        GameObject& go = MakeDrawn(made, w.name, *cube, *wallMaterial,
                                   Vector3f(float(kNavViewGameWallX) + 0.5F, -0.2F, 0.5F * (w.fromZ + w.toZ)), 1.0F);
        go.QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0F, 0.2F, w.toZ - w.fromZ));
        go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
        roots.push_back(&go);
    }
    const struct
    {
        const char* name;
        Vector3f position;
        ColorRGBAf color;
    } agents[] = {{"Seeker", kNavViewGameSeekerStart, kNavViewGameSeekerColor},
                  {"Sampler", kNavViewGameSamplerStart, kNavViewGameSamplerColor}};
    for (const auto& a : agents)
    {
        // Each agent has a material of its own because the colour is stored in the material;
        // sharing one would paint both cubes alike.
        Material* material = made.Keep(Material::CreateMaterial(*unlit, 0));
        material->SetName(a.name);
        material->SetColor(Lumivex::FastPropertyName("_Color"), a.color);
        sceneAssets.Add(*material);
        materials.push_back(material);
        GameObject& go = MakeDrawn(made, a.name, *cube, *material, a.position, kNavViewGameCubeSize);
        go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
        auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
        if (agent == nullptr)
            return Fail(error, "cannot add an agent");
        agent->SetSpeed(3.0F);
        agent->SetRadius(0.3F);
        // At 1000 the agent reaches its speed of 3 in 0.003 seconds, so it moves at full speed
        // almost at once.
        agent->SetAcceleration(1000.0F);
        agent->SetObstacleAvoidanceType(0);
        // Both agents run the same script class, so their object names and start positions are
        // what set them apart here.
        made.ScriptLater(go, walker);
        roots.push_back(&go);
    }
    // Not playing, the agents stay out of any crowd while the scene is made.
    const bool playing = IsWorldPlaying();
    // The agents' early return lies above, so the old playing state is restored on every path that
    // changes it.
    SetIsWorldPlaying(false);
    made.ActivateAndAddScripts(roots);
    SetIsWorldPlaying(playing);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Each asset that the scene's objects use directly needs an entry, and each was added to the
    // assets writer earlier, so it has an id. The shader gets none here, as it is used through the
    // materials.
    scene.AddExternal(*cube, kSceneAssetsFile, sceneAssets.GetLocalID(*cube));
    for (Material* material : materials)
        scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, walker, scriptAssemblyPath, error);
}
