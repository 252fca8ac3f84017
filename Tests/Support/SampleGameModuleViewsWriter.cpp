/*
 * Writes a game with one moving particle for a script that changes the system's module views while
 * it runs. A helper makes both particle systems with the same base settings; the writer then gives
 * the first a velocity and the script, and leaves the second idle. The shared material goes into
 * the assets writer and is referred to from the scene by local id. The runtime script's assembly
 * is listed in the manager before the script is made from it.
 */
#include "Tests/Support/SampleGameModuleViewsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// A system at position that plays on awake and emits burst white particles of size 0.3 at once,
// standing still unless a module moves them, drawn with material as billboards.
ParticleSystem* ModuleViewsSystem(MadeObjects& made, const char* name, const Vector3f& position, int burst,
                                  Material& material)
{
    // Returns null when the system or its renderer is missing, so callers must check before using
    // the result. The object itself is already in made by then.
    GameObject& go = made.Root(name);
    go.QueryComponent<Transform>()->SetLocalPosition(position);
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    // Outlives the one second of emission by far, so the particle is still there long after the
    // system has stopped emitting.
    initial.startLifetime.scalar = 30.0F;
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = 0.3F;
    initial.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    initial.gravityModifier.scalar = 0.0F;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    // A burst of 0 sets the count of bursts to 0. With the rate also 0 the system emits nothing,
    // although entry 0 is filled in below either way.
    emission.burstCount = burst > 0 ? 1 : 0;
    emission.burstTime[0] = 0.0F;
    emission.burstMinCount[0] = emission.burstMaxCount[0] = burst;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    // Both slots get the same material, so neither is left empty.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    renderer->SetMaterial(PPtr<Material>(&material), 1);
    return system;
}
} // namespace

bool WriteModuleViewsGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* vertexColor = AddStoredShader(made, sceneAssets, SampleScene::MakeVertexColorShader());
    if (vertexColor == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* material = made.Keep(Material::CreateMaterial(*vertexColor, 0));
    material->SetName("Particles");
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*material);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kModuleViewsCamera);

    ParticleSystem* mover = ModuleViewsSystem(made, "Mover", kModuleViewsFrom, 1, *material);
    // At z = 0 the camera sees about 5 * tan(30 degrees) = 2.9 units up and down, so y = -40 is
    // far outside the view.
    ParticleSystem* child = ModuleViewsSystem(made, "Child", Vector3f(0.0F, -40.0F, 0.0F), 0, *material);
    if (mover == nullptr || child == nullptr)
        return Fail(error, "cannot make the particle systems");
    VelocityModule& velocity = mover->GetVelocityModule();
    velocity.enabled = true;
    // Only x is set here. Starting from x = -2 at 4 units a second, the particle passes x = 0
    // after 0.5 s and reaches x = 2 after 1 s, as long as the script leaves the velocity alone.
    velocity.x.SetConstant(kModuleViewsSpeed);
    // Carries no component beyond its transform, and is saved because it is listed in the roots
    // below.
    GameObject& wall = made.Root("Wall");
    wall.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, -50.0F, 0.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // The bare file name goes both to the assembly list and to MakeScript, so the script and the
    // list agree on it.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "ModuleViewsAtFrame", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(mover->GetGameObject(), script);

    // An object made but not listed here would be neither activated nor saved with the scene.
    const std::vector<GameObject*> roots = {&cameraObject, &mover->GetGameObject(), &child->GetGameObject(), &wall};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
