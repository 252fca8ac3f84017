/*
 * Builds a complete game folder around one scripted root and a camera, for exercising the GUI's
 * controls. The objects are made in memory, sorted into separate writers for scene, scene assets,
 * managers and shared assets, and then written out together. The writers refer to each other by
 * file and local identifier, so an object's number must be the same wherever it is used. The
 * built-in font is added through a callback handed to the final write.
 */
#include "Tests/Support/SampleGameGUIControlsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SkyAndFilterAssets.h"

using namespace SampleGameObjects;

namespace SampleGameGUIControls
{
// Returns false at the first step that fails, which may leave a partly written folder behind.
bool WriteGUIControlsGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // Both pointers are filled by AddGUIClipShaders and are dereferenced further down, after its
    // success has been checked.
    Shader* texture = nullptr;
    Shader* text = nullptr;
    if (!AddGUIClipShaders(made, sceneAssets, texture, text))
        return Fail(error, "cannot make the GUI's shaders");
    Camera& camera = MakeMainCamera(made, kGUIGameBackground);
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "GUIControlsGame", "PlayerScripts", scriptAssembly.c_str());
    GameObject& game = made.Root("GUIGame");
    made.ScriptLater(game, script);
    const std::vector<GameObject*> roots = {&cameraObject, &game};
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The identifier 2 must match the one the script gets in the shared assets below.
    scene.AddExternal(script, kSharedAssetsFile, 2);

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    ScriptMapper& mapper = *made.Asset<ScriptMapper>();
    mapper.Reset();
    mapper.AddShader(*texture);
    mapper.AddShader(*text);
    SceneWriter mapperFile;
    mapperFile.Add(mapper, ManagerContext::kScriptMapper + 1);
    // The shaders were stored without a number chosen here, so their identifiers are read back
    // from the scene assets' writer. That works because they were added to it at the start.
    for (Shader* shader : {texture, text})
        mapperFile.AddExternal(*shader, kSceneAssetsFile, sceneAssets.GetLocalID(*shader));
    SceneWriter managers, assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    assets.Add(script, 2);
    AddDefaultManagers(made, files, managers);
    // The lambda holds the made objects by reference, so it must not outlive this call. The UI
    // shader comes from whoever calls it.
    const auto font = [&](SceneWriter& resources, Shader& uiShader)
    { return AddBuiltinFont(made, resources, uiShader, TestFontPath()); };
    // Both manager writers go into the same managers file, the script mapper's first. All three
    // appends must come before WriteGameFiles, which takes the collected files; the chain stops at
    // the first failure.
    if (!mapperFile.AppendTo(files.managers, error) || !managers.AppendTo(files.managers, error) ||
        !assets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error, font))
        return false;
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
} // namespace SampleGameGUIControls
