/*
 * Writes a game folder whose scene holds a camera and three particle systems, each set up to show
 * a different feature: quads turned and offset by a pivot, a trail, and particles emitted by a
 * script. A shared helper gives the three a common, repeatable base, and the writing function then
 * changes only what sets one apart, so those changes have to follow the helper's call. The one
 * material is stored with the assets and shared by all three. The managed script is registered
 * with the manager, attached to its object, and handed on with its assembly's path for the final
 * write.
 */
#include "Tests/Support/SampleGameParticleScriptsWriter.h"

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
// An emitter at position that plays on awake, emits burst particles of the given colour, size,
// speed and lifetime at once and nothing more, drawn with material in billboard mode.
ParticleSystem* ParticleScriptsEmitter(MadeObjects& made, const char* name, const Vector3f& position, int burst,
                                       const ColorRGBA32& colour, float size, float speed, Material& material)
{
    GameObject& go = made.Root(name);
    go.QueryComponent<Transform>()->SetLocalPosition(position);
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    // A null return is the only sign of failure; the caller checks its three systems together and
    // reports the error once.
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    // The lifetime is fixed here and not a parameter: 30 s for a system that emits only at time 0.
    initial.startLifetime.scalar = 30.0F;
    initial.startSpeed.scalar = speed;
    initial.startSize.scalar = size;
    initial.startColor.maxColor = colour;
    initial.gravityModifier.scalar = 0.0F;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    // A burst of 0 leaves the list of bursts empty, so the system emits nothing by itself; entry 0
    // is still filled in below but lies past the count.
    emission.burstCount = burst > 0 ? 1 : 0;
    emission.burstTime[0] = 0.0F;
    // The minimum equals the maximum, so the number of particles does not vary from run to run.
    emission.burstMinCount[0] = emission.burstMaxCount[0] = burst;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    return system;
}
} // namespace

bool WriteParticleScriptsGame(const std::string& folder, std::string* error)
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
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(kParticleScriptsCamera);

    ParticleSystem* facing = ParticleScriptsEmitter(made, "Facing", kParticleScriptsFacingAt, 1,
                                                    ColorRGBA32(255, 0, 0, 255), 1.0F, 0.0F, *material);
    ParticleSystem* trailed =
        ParticleScriptsEmitter(made, "Trailed", kParticleScriptsTrailFrom, 1, ColorRGBA32(0, 255, 0, 255), 0.3F,
                               kParticleScriptsTrailSpeed, *material);
    // Burst 0 leaves emission to the script, but the system still needs the material to draw what
    // the script emits.
    ParticleSystem* scripted = ParticleScriptsEmitter(made, "Scripted", Vector3f(0, 0, 0), 0,
                                                      ColorRGBA32(255, 255, 255, 255), 0.3F, 0.0F, *material);
    if (facing == nullptr || trailed == nullptr || scripted == nullptr)
        return Fail(error, "cannot make the particle systems");

    // Facing the camera's position, turned about three axes (a quarter of pi about z alone).
    InitialModule& turned = facing->GetInitialModule();
    // The three angles are set separately in this mode, startRotation being the one about z. 0.785
    // radians is 45 degrees, which stands the square quad on a corner.
    turned.rotation3D = true;
    turned.startRotationX.scalar = 0.0F;
    turned.startRotationY.scalar = 0.0F;
    turned.startRotation.scalar = 0.78539816F;
    ParticleSystemRendererData& facingData =
        facing->GetGameObject().QueryComponent<ParticleSystemRenderer>()->GetDataForWrite();
    facingData.renderAlignment = 3;
    // The pivot is in units of the particle's size, which is 1 here, so its depth of 2 is also 2
    // world units; another start size would scale the offset.
    facingData.pivot = kParticleScriptsFacingPivot;

    // Along +x: the emitter's z axis turned a quarter about y; the trail in the particle's colour.
    const float half = 0.70710678F;
    trailed->GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0F, half, 0.0F, half));
    ParticleSystemRenderer* trailRenderer = trailed->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    // The helper made room for one material. The count is raised before slot 1 is filled; slot 0
    // keeps the particle's material and slot 1 serves the trail.
    trailRenderer->SetMaterialCount(2);
    trailRenderer->SetMaterial(PPtr<Material>(material), 1);
    TrailModule& trail = trailed->GetTrailModule();
    trail.enabled = true;
    trail.lifetime.scalar = 1.0F;
    // At 1 unit a second the particle covers 0.05 units in 0.05 s, so the trail gains at most
    // about 20 points a second.
    trail.minVertexDistance = 0.05F;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps what follows the last slash: "a/b/Scripts.dll" gives "Scripts.dll". With no slash,
    // rfind returns npos, npos + 1 wraps to 0 and the whole string is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    // The string names the managed class, not the C++ helper that happens to share its name. The
    // assembly name is the same one just given to the manager, so the two have to stay in step.
    MonoScript& script = MakeScript(made, manager, "ParticleScriptsEmitter", "PlayerScripts", scriptAssembly.c_str());
    // Queued before ActivateAndAddScripts below, which is the step that adds the scripts.
    made.ScriptLater(scripted->GetGameObject(), script);

    const std::vector<GameObject*> roots = {&cameraObject, &facing->GetGameObject(), &trailed->GetGameObject(),
                                            &scripted->GetGameObject()};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The renderers in the scene point to a material kept in the assets file, so the scene needs
    // its place there; the id exists because the material was added to sceneAssets above.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
