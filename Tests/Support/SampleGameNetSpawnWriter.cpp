/*
 * Builds a game whose networked prefab is stored outside its scene, so that it exists in play only
 * once instantiated. All objects are made and activated together, then split: the camera and
 * spawner go to the scene, the ship to the scene's assets. Two managers are prepared by hand to
 * refer to the ship, and must be in the settings files before the final writer fills the remaining
 * slots with defaults.
 */
#include "Tests/Support/SampleGameNetSpawnWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/ResourceManager.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace SampleGameNetSpawn
{
bool WriteNetSpawnGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "NetSpawnDriver", "PlayerScripts", scriptAssembly.c_str());
    MonoScript& shipScript = MakeScript(made, manager, "NetSpawnShip", "PlayerScripts", scriptAssembly.c_str());

    GameObject& spawner = made.Root("Spawner");
    made.ScriptLater(spawner, driver);

    // The prefab: stored with the scene's assets, never in the scene itself.
    GameObject& ship = made.Root("Ship");
    auto* view = static_cast<NetworkView*>(AddComponent(ship, "NetworkView"));
    if (view == nullptr)
        return Fail(error, "cannot add the ship's network view");
    // The view observes the ship's own transform, so the reference stays within the hierarchy that
    // is stored as the prefab.
    view->SetObserved(ship.QueryComponent<Transform>());
    view->SetStateSynchronization(1);
    made.ScriptLater(ship, shipScript);
    // The ship is activated with the scene's objects although it is not one of them: its script is
    // only added here, and AddHierarchy below has to find it in place.
    made.ActivateAndAddScripts({&cameraObject, &spawner, &ship});
    sceneAssets.AddHierarchy(ship);
    // The scripts' identifiers in the shared assets, in the order WriteGameWithScripts gives them.
    sceneAssets.AddExternal(shipScript, kSharedAssetsFile, 3);

    // The resources list and the network settings both name the prefab in the scene's assets.
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter settings;
    // Both managers below point at the ship by instance ID; this entry turns that into a file and
    // an identifier. It needs the ship to have been added to the scene's assets already.
    settings.AddExternal(ship, kSceneAssetsFile, sceneAssets.GetLocalID(ship));
    ResourceManager& resources = *made.Asset<ResourceManager>();
    resources.m_Container.insert({TavloStr("ship"), PPtr<Object>(ship.GetInstanceID())});
    // A manager's stored identifier is its slot plus one. AddDefaultManagers skips identifiers
    // that are already taken, which keeps this list from being joined by an empty default.
    settings.Add(resources, ManagerContext::kResourceManager + 1);
    NetworkManagerSettings& network = *made.Asset<NetworkManagerSettings>();
    network.Reset();
    network.m_AssetToPrefab[kNetSpawnShipGUID] = PPtr<GameObject>(ship.GetInstanceID());
    settings.Add(network, ManagerContext::kNetworkManager + 1);
    // Has to come before WriteGameWithScripts, which looks at these files to decide which managers
    // still need defaults.
    if (!settings.AppendTo(files.managers, error))
        return false;

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(spawner);
    // The list's order fixes the identifiers, counted from 2: the driver gets 2 and the ship's
    // script 3, the number written into the prefab's reference above. Reordering the list or
    // putting a script before the ship's means changing that number too.
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&driver, &shipScript}, scriptAssemblyPath,
                                error, std::move(files));
}
} // namespace SampleGameNetSpawn
