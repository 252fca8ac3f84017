/*
 * Writes a game with a camera and one textured quad whose texture is left unset, and a script on
 * the quad named by the caller. The shader, mesh and material go into sceneAssets, the two objects
 * into the scene, and the script is queued until both objects are activated together.
 */
#include "Tests/Support/SampleGameDownloadedQuadWriter.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleSceneAssets.h"

using namespace SampleGameObjects;

bool WriteDownloadedQuadGame(const std::string& folder, const char* scriptClass, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    GameObject& cameraObject = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F)).GetGameObject();

    Shader* shader = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    Material* material = made.Asset<Material>();
    // One test covers all three assets, ahead of the first use of any of them.
    if (shader == nullptr || quad == nullptr || material == nullptr)
        return Fail(error, "cannot make the quad's assets");
    material->SetName("Downloaded");
    material->SetShader(shader);
    sceneAssets.Add(*quad);
    sceneAssets.Add(*material);
    GameObject& drawn = MakeDrawn(made, "Downloaded Quad", *quad, *material, Vector3f(0.0F, 0.0F, 5.0F), 2.0F);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    // The class is looked for in the PlayerScripts namespace of the script assembly, so
    // scriptClass is the bare class name.
    MonoScript& script = MakeScript(made, manager, scriptClass, "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(drawn, script);
    made.ActivateAndAddScripts({&cameraObject, &drawn});

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.AddHierarchy(cameraObject);
    scene.AddHierarchy(drawn);
    // The quad's object points at the mesh and the material, so the scene needs an external for
    // each. The shader needs none here: only the material refers to it, and both are in
    // sceneAssets.
    for (const Object* asset : {static_cast<Object*>(quad), static_cast<Object*>(material)})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&script}, scriptAssemblyPath, error,
                                MakeGameSettingsFiles());
}
