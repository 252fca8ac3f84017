/*
 * Builds a one-scene physics game, a ball above a sloping terrain collider with two trees, and
 * writes it out as a player data folder. The terrain data carries both the slope and the trees,
 * whose prefab is stored with it in the scene's asset file. The scene holds just the camera, the
 * ground and the ball, and reaches the terrain data through an external reference. Scripts are
 * queued before the roots are activated, and the managers are assembled last, before the files are
 * written.
 */
#include "Tests/Support/SampleGameTerrainPhysicsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// Returns false at the first failure, with the reason in error. As the assembly is copied after
// the game files are written, a failure there leaves those files in the folder.
bool WriteTerrainPhysicsGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(32.0F, 20.0F, -30.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& probe = MakeScript(made, manager, "TerrainBallProbe", "PlayerScripts", scriptAssembly.c_str());

    TerrainData* data = made.Asset<TerrainData>();
    if (data == nullptr)
        return Fail(error, "cannot make the terrain data");
    data->Reset();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(64.0F, 10.0F, 32.0F));
    std::vector<float> heights(33 * 33);
    // Rows run along z and columns along x, so the index is z * 33 + x. Heights are fractions of
    // the 10 units set above: the last column gives 9600 / 32766 = 0.293, or about 2.93 high at x
    // 64.
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            heights[size_t(z) * 33 + size_t(x)] = float(300 * x) / 32766.0F;
    heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);

    // Stored inactive: a prefab, never part of the scene.
    GameObject& prefab = made.Root("Pine");
    auto* trunk = static_cast<BoxCollider*>(AddComponent(prefab, "BoxCollider"));
    if (trunk == nullptr)
        return Fail(error, "cannot make the tree prefab");
    trunk->SetSize(Vector3f(1.0F, 4.0F, 1.0F));
    // The box is 4 high, so a centre at y 2 puts its bottom at 2 - 4 / 2 = 0, on the tree's foot.
    trunk->SetCenter(Vector3f(0.0F, 2.0F, 0.0F));
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.GetTreePrototypes().push_back(prototype);
    // Tree positions are fractions of the terrain's size: x is 0.75 * 64 = 48, and z is 0.25 * 32
    // = 8 and 0.75 * 32 = 24. That keeps both trees well away from the ball at x 10.
    for (float z : {0.25F, 0.75F})
    {
        TreeInstance tree;
        tree.position = Vector3f(0.75F, 0.0F, z);
        tree.widthScale = tree.heightScale = 1.0F;
        // Index into the prototype list, where the prefab pushed above is the single entry.
        tree.index = 0;
        trees.GetInstances().push_back(tree);
    }
    // The terrain data refers to the prefab, and both go into the same file, so no external
    // reference is needed between them.
    sceneAssets.AddHierarchy(prefab);
    sceneAssets.Add(*data);

    GameObject& ground = made.Root("Ground");
    // A collider alone, with no Terrain component, so the ground takes part in physics but is not
    // drawn as a terrain.
    auto* collider = static_cast<TerrainCollider*>(AddComponent(ground, "TerrainCollider"));
    if (collider == nullptr)
        return Fail(error, "cannot make the terrain collider");
    collider->SetTerrainData(PPtr<TerrainData>(data));

    GameObject& ball = made.Root("Ball");
    // x 10 is column 5 of the 2-wide cells, where the ground is 1500 / 32766 * 10 = 0.458 high.
    // The ball's bottom starts at 2.5 - 0.5 = 2, so it has about 1.54 to fall.
    ball.QueryComponentTransform()->SetPosition(Vector3f(10.0F, 2.5F, 16.0F));
    auto* sphere = static_cast<SphereCollider*>(AddComponent(ball, "SphereCollider"));
    auto* body = static_cast<Rigidbody*>(AddComponent(ball, "Rigidbody"));
    if (sphere == nullptr || body == nullptr)
        return Fail(error, "cannot make the ball");
    sphere->SetRadius(0.5F);
    body->SetMass(1.0F);
    // On a slope a free ball would slide or roll downhill. Freezing x, z and rotation leaves only
    // the vertical motion.
    body->SetConstraints(Rigidbody::kFreezePositionX | Rigidbody::kFreezePositionZ | Rigidbody::kFreezeRotation);
    made.ScriptLater(ball, probe);

    const std::vector<GameObject*> roots = {&cameraObject, &ground, &ball};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // ID 2 is where assets.Add stores the script below. Both references have to name that same ID.
    scene.AddExternal(probe, kSharedAssetsFile, 2);
    managers.AddExternal(probe, kSharedAssetsFile, 2);
    assets.Add(probe, 2);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
