/*
 * Writes a game with a camera, a ground box and a car whose wheels carry the fixture script that
 * drives them. WriteCarGame makes the objects, queues the script on the wheels, activates the
 * roots and only then adds them to the scene, as the script components have to exist by that time.
 * The script asset is stored in the shared assets and reached from the scene and the managers file
 * through external entries. The settings files are completed before WriteGameFiles takes them.
 */
#include "Tests/Support/SampleGameVehiclesWriter.h"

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
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace SampleGameVehicles
{
bool WriteCarGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 5.0F, -20.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "CarWheelDriver", "PlayerScripts", scriptAssembly.c_str());

    GameObject& ground = made.Root("Ground");
    // A box 1 high centred at y = -0.5 has its top at y = 0.
    ground.QueryComponentTransform()->SetPosition(Vector3f(0.0F, -0.5F, 0.0F));
    auto* groundBox = static_cast<BoxCollider*>(AddComponent(ground, "BoxCollider"));
    if (groundBox == nullptr)
        return Fail(error, "cannot add the ground's collider");
    groundBox->SetSize(Vector3f(400.0F, 1.0F, 400.0F));

    GameObject& car = made.Root("Car");
    // The box is 0.5 high, so its underside starts at 0.8 - 0.25 = 0.55. The wheel centres start
    // at 0.8 - 0.2 = 0.6, and with radius 0.35 the wheels reach down to 0.25 above the ground.
    car.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 0.8F, 0.0F));
    auto* carBox = static_cast<BoxCollider*>(AddComponent(car, "BoxCollider"));
    auto* body = static_cast<Rigidbody*>(AddComponent(car, "Rigidbody"));
    // A null from AddComponent stays null through static_cast, so one test after both casts
    // catches either failure.
    if (carBox == nullptr || body == nullptr)
        return Fail(error, "cannot make the car's body");
    carBox->SetSize(Vector3f(1.6F, 0.5F, 3.0F));
    body->SetMass(1000.0F);
    struct Place
    {
        const char* name;
        Vector3f local;
    };
    for (const Place& place :
         {Place{"FrontLeft", Vector3f(-0.8F, -0.2F, 1.2F)}, Place{"FrontRight", Vector3f(0.8F, -0.2F, 1.2F)},
          Place{"RearLeft", Vector3f(-0.8F, -0.2F, -1.2F)}, Place{"RearRight", Vector3f(0.8F, -0.2F, -1.2F)}})
    {
        GameObject& wheel = CreateGameObjectWithHideFlags(place.name, true, 0, "Transform", nullptr);
        wheel.QueryComponentTransform()->SetParent(car.QueryComponentTransform(), Transform::kWorldPositionStays);
        // Must follow SetParent, which keeps the world position: set first, a y of -0.2 would turn
        // into a local y of -0.2 - 0.8 = -1 under the car at height 0.8.
        wheel.QueryComponentTransform()->SetLocalPosition(place.local);
        auto* collider = static_cast<WheelCollider*>(AddComponent(wheel, "WheelCollider"));
        if (collider == nullptr)
            return Fail(error, std::string("cannot add the wheel ") + place.name);
        collider->SetRadius(kWheelRadius);
        made.ScriptLater(wheel, driver);
    }
    // The wheels are not listed, since they are reached as children of the car.
    const std::vector<GameObject*> roots = {&cameraObject, &ground, &car};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    // The script's local ID in the shared assets: both external entries and the stored script take
    // it from here, so they stay in step.
    const int64_t scriptID = 2;
    scene.AddExternal(driver, kSharedAssetsFile, scriptID);
    managers.AddExternal(driver, kSharedAssetsFile, scriptID);
    assets.Add(driver, scriptID);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
} // namespace SampleGameVehicles
