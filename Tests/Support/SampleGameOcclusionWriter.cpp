// Writer of the occlusion game: cubes behind walls and doors, with the occlusion data baked for them.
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
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Lighting/UmbraModule.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/OcclusionBakeWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// Cells are 10 units long with door d at x = 10 d, so a cube's cell must agree with its x: the
// dynamic cube at x = 37 stands between doors 3 and 4, in cell 3. A cube moved past a door needs
// its cell number changed with it. The order counts too, as it picks each cube's colour and, among
// the baked ones, its index in the bake.
std::vector<OcclusionGameCube> GetOcclusionGameCubes()
{
    // Apart on the screen, and each inside the view through the doorways before it.
    return {
        {"Cube 0", Vector3f(5.0F, -1.0F, 1.0F), 0.5F, 0, true},
        {"Cube 1", Vector3f(15.0F, 0.8F, -0.8F), 0.6F, 1, true},
        {"Cube 2", Vector3f(25.0F, -0.6F, -0.6F), 0.8F, 2, true},
        {"Cube 3", Vector3f(35.0F, 0.9F, 0.9F), 0.6F, 3, true},
        {"Cube 4", Vector3f(45.0F, 0.0F, 0.0F), 1.0F, 4, true},
        {"Dynamic Cube", Vector3f(37.0F, -0.8F, 0.8F), 0.5F, 3, false},
    };
}

namespace
{
// The occlusion module for the data asset's tome while the writer holds it (a test program may run
// without the engine's modules).
class WriterOcclusionModule
{
public:
    // Makes a module only when none is installed; otherwise m_Module stays null and the destructor
    // leaves the engine's own module alone.
    WriterOcclusionModule()
    {
        if (GetIUmbra() == nullptr)
            SetIUmbra(m_Module = new UmbraModule());
    }
    ~WriterOcclusionModule()
    {
        if (m_Module == nullptr)
            return;
        // The global pointer is cleared before the delete, so that GetIUmbra never hands out a
        // destroyed module.
        SetIUmbra(nullptr);
        delete m_Module;
    }
    // A copy would delete the same module a second time.
    WriterOcclusionModule(const WriterOcclusionModule&) = delete;
    WriterOcclusionModule& operator=(const WriterOcclusionModule&) = delete;

private:
    UmbraModule* m_Module = nullptr;
};
} // namespace

// Builds all objects in memory first and writes the game's files only near the end. The steps
// depend on each other: the cubes and doors fill the bake and the settings' lists, the tome is
// written from the finished bake, and the scene is written once the scripts are on their objects.
// On failure it returns false with the reason in error.
bool WriteOcclusionGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    // Before the objects: the data asset releases its tome through it when it is destroyed.
    const WriterOcclusionModule module;
    // Declared after the module on purpose: locals are destroyed in reverse order, so the objects
    // go while the module still exists.
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlit = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitColorShader());
    Mesh* mesh = made.Keep(SampleScene::MakeCubeMesh());
    if (unlit == nullptr || mesh == nullptr)
        return Fail(error, "cannot make the scene's assets");
    sceneAssets.Add(*mesh);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    Transform& eye = *cameraObject.QueryComponent<Transform>();
    eye.SetLocalPosition(kOcclusionGameCamera);
    // A quarter turn about y, in radians, takes the view from +z to +x, down the corridor along
    // which the cubes and doors are lined up.
    eye.SetLocalRotation(EulerToQuaternion(Vector3f(0.0F, 0.5F * 3.14159265F, 0.0F)));
    std::vector<GameObject*> roots = {&cameraObject};

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash. Without a slash rfind gives npos, which wraps to 0 when 1
    // is added, so the whole path is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& logger = MakeScript(made, manager, "VisibilityNoticeLogger", "PlayerScripts", scriptAssembly.c_str());
    MonoScript& toggler = MakeScript(made, manager, "PortalToggler", "PlayerScripts", scriptAssembly.c_str());

    OcclusionBake bake = MakeOcclusionCorridor(kOcclusionGameCells);
    OcclusionCullingSettings* settings = made.Asset<OcclusionCullingSettings>();
    settings->SetSceneGUID(TavloGUID(0x0CC1, 0x0510, 0x2, 0x3));
    const ColorRGBAf colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    std::vector<Material*> materials;
    const std::vector<OcclusionGameCube> cubes = GetOcclusionGameCubes();
    // Each cube gets its own material, since the colour is a material property. Only baked cubes
    // go on to the second half of the loop.
    for (size_t i = 0; i < cubes.size(); ++i)
    {
        const OcclusionGameCube& cube = cubes[i];
        Material* material = made.Keep(Material::CreateMaterial(*unlit, 0));
        material->SetName(cube.name.c_str());
        material->SetColor(Lumivex::FastPropertyName("_Color"), colours[i % 6]);
        sceneAssets.Add(*material);
        materials.push_back(material);
        GameObject& go = MakeDrawn(made, cube.name.c_str(), *mesh, *material, cube.position, cube.size);
        go.QueryComponent<MeshRenderer>()->SetCastShadows(0);
        made.ScriptLater(go, logger);
        roots.push_back(&go);
        // The dynamic cube is drawn and logged like the others, but stays out of both the bake and
        // the static renderer list.
        if (!cube.baked)
            continue;
        // The bake takes boxes as minimum and maximum corners. Cube 2, at x = 25 with size 0.8,
        // has h = 0.4 and reaches from 24.6 to 25.4.
        const float h = 0.5F * cube.size;
        const Vector3f& p = cube.position;
        // The renderer index is the list's size before the push below, so the object and its
        // renderer share one number: 0 for Cube 0, 4 for Cube 4. Pushing the renderer first would
        // shift each index by one.
        bake.objects.push_back({{p.x - h, p.y - h, p.z - h},
                                {p.x + h, p.y + h, p.z + h},
                                int32_t(settings->GetStaticRenderers().size()),
                                {uint32_t(cube.cell)}});
        settings->GetStaticRenderers().push_back(PPtr<Renderer>(go.QueryComponent<MeshRenderer>()));
    }
    // Doors stand between neighbouring cells, so there is one fewer than there are cells, and the
    // count starts at 1 because cell 0 has no door before it.
    for (int door = 1; door < kOcclusionGameCells; ++door)
    {
        const std::string name = "Door " + std::to_string(door);
        GameObject& go = made.Root(name.c_str());
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0F * float(door), 0.0F, 0.0F));
        auto* portal = static_cast<OcclusionPortal*>(AddComponent(go, "OcclusionPortal"));
        if (portal == nullptr)
            return Fail(error, "cannot make " + name);
        // Gate user identifier door - 1: the door's place in the bake's portal list.
        settings->GetPortals().push_back(PPtr<OcclusionPortal>(portal));
        if (door == kOcclusionGameToggledDoor)
            made.ScriptLater(go, toggler);
        roots.push_back(&go);
    }
    OcclusionCullingData* data = made.Asset<OcclusionCullingData>();
    data->SetName("Corridor Occlusion");
    // Has to follow the cube loop, which is what puts the objects into the bake.
    const std::vector<uint8_t> tome = WriteOcclusionTome(bake);
    data->SetUmbraTome(tome.data(), int(tome.size()));
    // The setter's outcome is checked by reading the tome back: null means that it was not taken.
    if (data->GetUmbraTome() == nullptr)
        return Fail(error, "the occlusion module refuses the corridor's tome");
    dynamic_array<OcclusionScene> table;
    // One scene that owns both lists from index 0 to their full sizes, under the same GUID as the
    // settings. The sizes are read here, so both loops must have finished; a renderer added later
    // would lie outside the scene's range.
    table.push_back({0, int32_t(settings->GetStaticRenderers().size()), 0, int32_t(settings->GetPortals().size()),
                     settings->GetSceneGUID()});
    data->SetScenes(table);
    sceneAssets.Add(*data);
    settings->SetOcclusionCullingData(data);
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    scene.Add(*settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Mesh, materials and occlusion data live in the scene's assets file, so the scene refers to
    // them by that file and their local ID there. Each must have been added to sceneAssets before
    // its ID is asked for.
    scene.AddExternal(*mesh, kSceneAssetsFile, sceneAssets.GetLocalID(*mesh));
    for (Material* material : materials)
        scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    scene.AddExternal(*data, kSceneAssetsFile, sceneAssets.GetLocalID(*data));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    int64_t nextScriptID = 2; // after the preload table
    for (MonoScript* script : {&logger, &toggler})
    {
        // The same ID serves both references and the stored script, so it may advance only at the
        // last use: the logger gets 2, the toggler 3.
        scene.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        managers.AddExternal(*script, kSharedAssetsFile, nextScriptID);
        assets.Add(*script, nextScriptID++);
    }
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The copy keeps the file name that was registered with the Mono manager and given to the
    // scripts.
    if (!CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
