/*
 * Builds a camera and one scripted object with a network view in memory, then serialises them as a
 * complete game folder. The objects are configured and activated first, the view's identifier is
 * set once more after activation, and only then are the hierarchies copied into the scene. The
 * final writer adds the script, the default managers and the runtime.
 */
#include "Tests/Support/SampleGameNetCallsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace SampleGameNetCalls
{
bool WriteNetCallsGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    // Nothing else is added to the scene's assets here; the preload data sits at identifier 1.
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Without a slash in the path, npos + 1 wraps to 0 and the whole string is the name.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& driver = MakeScript(made, manager, "NetCallsDriver", "PlayerScripts", scriptAssembly.c_str());

    GameObject& calls = made.Root("NetCalls");
    auto* view = static_cast<NetworkView*>(AddComponent(calls, "NetworkView"));
    if (view == nullptr)
        return Fail(error, "cannot add the calls' network view");
    view->SetViewID(NetworkViewID{0, 1, NetworkViewID::kSceneID});
    // Mode 0 turns state synchronisation off, so the view only serves to address calls.
    view->SetStateSynchronization(0);
    made.ScriptLater(calls, driver);
    const std::vector<GameObject*> roots = {&cameraObject, &calls};
    made.ActivateAndAddScripts(roots);
    // Activation outside play may renumber the scene view: the stored one is the one asked for.
    view->SetViewID(NetworkViewID{0, 1, NetworkViewID::kSceneID});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The driver is the only script in the list and so gets identifier 2 in the shared assets.
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&driver}, scriptAssemblyPath, error);
}
} // namespace SampleGameNetCalls
