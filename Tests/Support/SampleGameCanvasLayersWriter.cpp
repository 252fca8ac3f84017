/*
 * Builds a scene of one camera and five root canvases, puts a scripted square on each, and writes
 * it out as a game folder. The canvases are created inactive and collected in roots, then
 * configured, filled and activated together before being serialized. They are made outside
 * MadeObjects, so each way out after their creation has to destroy them, and only once the scene
 * has been written or given up.
 */
#include "Tests/Support/SampleGameCanvasLayersWriter.h"

#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/UI/Canvas.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

namespace
{
// A canvas root, inactive until the scene's roots are activated; null when it cannot be made.
UI::Canvas* MakeLayerCanvas(std::vector<GameObject*>& roots, const char* name, UI::Canvas::RenderMode mode)
{
    // The null pointer ends the variable list of component names; without it the call would read
    // past its arguments.
    GameObject& go = CreateGameObjectWithHideFlags(name, false, 0, "RectTransform", nullptr);
    // Recorded before the canvas is added, so that the caller can still destroy the object when
    // that step fails.
    roots.push_back(&go);
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponent(go, "Canvas"));
    if (canvas == nullptr)
        return nullptr;
    canvas->SetRenderMode(mode);
    canvas->SetEnabled(true);
    return canvas;
}
} // namespace

// The display number goes to the "ElsewhereCanvas" as given, without a range check. False can also
// come from the last step, when the scene is already written but the script assembly could not be
// copied.
bool WriteCanvasLayersGame(const std::string& folder, int elsewhereDisplay, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    MonoManager& manager = *made.Asset<MonoManager>();
    const std::string assemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string assembly = assemblyPath.substr(assemblyPath.rfind('/') + 1);
    manager.SetAssemblyNames({"TavloEngine.dll", "", assembly});
    MonoScript& squareScript = MakeScript(made, manager, "LayeredSquare", "PlayerScripts", assembly.c_str());
    MonoScript& fadeScript = MakeScript(made, manager, "GroupFade", "PlayerScripts", assembly.c_str());

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));

    std::vector<GameObject*> roots;
    // Captures roots by reference, so it also covers canvases pushed after this point. The camera
    // is never in that list and is left alone.
    const auto destroyRoots = [&roots]
    {
        for (GameObject* go : roots)
            DestroyObjectHighLevel(go);
    };
    UI::Canvas* back = MakeLayerCanvas(roots, "BackCanvas", UI::Canvas::kScreenSpaceOverlay);
    UI::Canvas* front = MakeLayerCanvas(roots, "FrontCanvas", UI::Canvas::kScreenSpaceOverlay);
    UI::Canvas* inFront = MakeLayerCanvas(roots, "CameraCanvas", UI::Canvas::kScreenSpaceCamera);
    UI::Canvas* world = MakeLayerCanvas(roots, "WorldCanvas", UI::Canvas::kWorldSpace);
    UI::Canvas* elsewhere = MakeLayerCanvas(roots, "ElsewhereCanvas", UI::Canvas::kScreenSpaceOverlay);
    // Created before the null check below and not listed in roots, so the failure branch has to
    // destroy it separately.
    GameObject& fader = CreateGameObjectWithHideFlags("Fader", true, 0, "RectTransform", "CanvasGroup", nullptr);
    if (back == nullptr || front == nullptr || inFront == nullptr || world == nullptr || elsewhere == nullptr)
    {
        DestroyObjectHighLevel(&fader);
        destroyRoots();
        return Fail(error, "cannot make the canvases");
    }
    back->SetSortingOrder(-3);
    front->SetSortingOrder(5);
    elsewhere->SetSortingOrder(10);
    elsewhere->SetTargetDisplay(elsewhereDisplay);
    inFront->SetCamera(camera.GetInstanceID());
    inFront->SetPlaneDistance(1.0F);
    Transform& worldTransform = *world->GetGameObject().QueryComponentTransform();
    worldTransform.SetLocalPosition(Vector3f(0.0F, -1.2F, 0.0F));
    // A rect transform keeps its place as its anchored position.
    if (auto* rect = dynamic_pptr_cast<UI::RectTransform>(&worldTransform))
        rect->SetAnchoredPositionWithoutNotification(Vector2f(0.0F, -1.2F));
    // At this scale a square of 100 pixels is 1 world unit wide. Centered at y -1.2 it spans -1.7
    // to -0.7, 5 units in front of the camera.
    worldTransform.SetLocalScale(Vector3f(0.01F, 0.01F, 0.01F));
    // From here on the fader belongs to the front canvas and is destroyed along with it by
    // destroyRoots.
    fader.QueryComponentTransform()->SetParent(front->GetGameObject().QueryComponentTransform(), 0);
    made.ScriptLater(fader, fadeScript);

    const Vector2f size(100.0F, 100.0F);
    // The "Front" square hangs under the fader, not directly under its canvas, so that the group's
    // fade reaches it.
    const struct
    {
        const char* name;
        GameObject* parent;
        Vector2f middle;
    } squares[] = {
        {"Back", &back->GetGameObject(), Vector2f(-40.0F, 0.0F)},
        {"Front", &fader, Vector2f(40.0F, 0.0F)},
        {"Camera", &inFront->GetGameObject(), Vector2f(0.0F, 80.0F)},
        {"World", &world->GetGameObject(), Vector2f(0.0F, 0.0F)},
        {"Elsewhere", &elsewhere->GetGameObject(), Vector2f(0.0F, 0.0F)},
    };
    // Turns each middle into a top left corner by half the size. Back at (-40, 0) starts at (-90,
    // 50) and covers x from -90 to 10; Front at (40, 0) covers -10 to 90, so the two overlap
    // between -10 and 10.
    for (const auto& square : squares)
        AddCanvasLabel(made, *square.parent, square.name, Vector2f(square.middle.x - 50.0F, square.middle.y + 50.0F),
                       size, squareScript);
    std::vector<GameObject*> activated = {&cameraObject};
    activated.insert(activated.end(), roots.begin(), roots.end());
    // Runs after all parents, labels and scripts are in place, and before serialization, so the
    // scene is written with its roots active.
    made.ActivateAndAddScripts(activated);

    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* go : activated)
        scene.AddHierarchy(*go);
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter assets;
    int64_t scriptID = kTurnerScriptID;
    for (MonoScript* script : {&squareScript, &fadeScript})
    {
        scene.AddExternal(*script, kSharedAssetsFile, scriptID);
        managers.AddExternal(*script, kSharedAssetsFile, scriptID);
        // The increment comes last, after both external entries used the same number: squareScript
        // gets kTurnerScriptID and fadeScript the one after it.
        assets.Add(*script, scriptID++);
    }
    // Each step runs only if the one before succeeded. The result is kept instead of returned so
    // that the roots are destroyed on success and failure alike.
    const bool written = managers.AppendTo(files.managers, error) && assets.AppendTo(files.assets, error) &&
                         WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
    destroyRoots();
    if (!written)
        return false;
    if (!CopyFile(assemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + assemblyPath);
    return true;
}
