/*
 * Writes a game folder in which falling particles meet a trigger box that kills them, and each
 * death sets off a burst from a second system. One helper makes both systems at rest with a single
 * burst; the writing function then turns one into the falling parent, with trail, sheet and
 * trigger, and the other into a child that waits for deaths. Parent, child and gate refer to one
 * another, so all of them have to be in the roots list that is written as the scene. One script
 * class is attached to both systems and passed on once for the final write.
 */
#include "Tests/Support/SampleGameParticleTriggerWriter.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// A system at (0, y) of particles of a 10 s life that start still, bursting count of them at its start
// and nothing more.
ParticleSystem* BurstingSystem(MadeObjects& made, const char* name, float y, int count, float gravity,
                               Material& material)
{
    GameObject& go = made.Root(name);
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, y, 0.0F));
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = 10.0F;
    // With no start speed and no shape, gravity is the only thing that moves these particles: a
    // modifier of 1 lets them fall straight down, and 0 keeps them where they were born.
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = 0.2F;
    initial.gravityModifier.scalar = gravity;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    // All particles of a burst start together from one point with the same settings, so they move
    // as one and meet the gate at the same time.
    emission.burstMinCount[0] = emission.burstMaxCount[0] = count;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    return system;
}
} // namespace

bool WriteParticleTriggerGame(const std::string& folder, std::string* error)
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
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -8.0F));

    // Gravity at full strength makes the sparks fall from their source towards the gate.
    ParticleSystem* sparks =
        BurstingSystem(made, "Sparks", kParticleTriggerSourceY, kParticleTriggerSparks, 1.0F, *material);
    // The burst set here is what one spark's death emits, so n dead sparks leave n times this many
    // embers. The height of 0 matters little, since the embers appear where a spark dies.
    ParticleSystem* embers = BurstingSystem(made, "Embers", 0.0F, kParticleTriggerChildBurst, 0.0F, *material);
    if (sparks == nullptr || embers == nullptr)
        return Fail(error, "cannot make the particle systems");
    // Undoes the helper's setting. Left on, the system would also burst by itself at the start,
    // adding embers that belong to no death.
    embers->GetReadOnlyStateForWrite().playOnAwake = false;
    TrailModule& trail = sparks->GetTrailModule();
    trail.enabled = true;
    // Gives every spark a trail, with no random choice among them.
    trail.ratio = 1.0F;
    trail.lifetime.scalar = 0.2F;
    // The sparks start at rest, so the first 0.05 units take a moment: at 9.81 units per second
    // squared about 0.1 s. After that the points come faster as the fall speeds up.
    trail.minVertexDistance = 0.05F;
    UVModule& sheet = sparks->GetUVModule();
    sheet.enabled = true;
    // Two by two gives four tiles.
    sheet.tilesX = sheet.tilesY = 2;
    SubModule& sub = sparks->GetSubModule();
    sub.enabled = true;
    // Ties the child to the death event, so the kill at the gate is what starts the embers; they
    // take over the dying spark's colour.
    sub.AddSubEmitter(embers, kParticleSystemSubTypeDeath, kSubEmitterInheritColor);

    // The gate: a trigger box 2 wide and half a unit high whose top is at the game's gate top.
    GameObject& gate = made.Root("Gate");
    // The box is centred on its object, so the centre lies half its height of 0.5 below the top: a
    // top at -1 would put the centre at -1.25 and the bottom at -1.5. Change this offset together
    // with the height in SetSize.
    gate.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, kParticleTriggerGateTop - 0.25F, 0.0F));
    auto* gateCollider = static_cast<BoxCollider*>(AddComponent(gate, "BoxCollider"));
    if (gateCollider == nullptr)
        return Fail(error, "cannot make the gate");
    gateCollider->SetSize(Vector3f(2.0F, 0.5F, 2.0F));
    // As a trigger the box does not act as a solid obstacle; what happens to the sparks is left to
    // the trigger module.
    gateCollider->SetIsTrigger(true);
    TriggerModule& trigger = sparks->GetTriggerModule();
    trigger.enabled = true;
    // The module tests only against the shapes listed here, so the gate has no effect on the
    // embers, whose own trigger module is not set up.
    trigger.collisionShapes[0] = PPtr<Tavlo::Component>(gateCollider);
    // The two states are handled separately: being inside kills the spark, which sets off the
    // embers, while entering is reported to the scripts on the sparks' object.
    trigger.inside = kParticleTriggerKill;
    trigger.enter = kParticleTriggerCallback;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    // Set before MakeScript, which receives this manager and the same assembly name.
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& tally = MakeScript(made, manager, "ParticleTriggerTally", "PlayerScripts", scriptAssembly.c_str());
    // Both systems share one script asset but get a component each, so each can report for itself.
    made.ScriptLater(sparks->GetGameObject(), tally);
    made.ScriptLater(embers->GetGameObject(), tally);
    // The gate draws nothing, but it has to be listed too: the sparks' trigger module refers to
    // its collider.
    std::vector<GameObject*> roots = {&camera.GetGameObject(), &sparks->GetGameObject(), &embers->GetGameObject(),
                                      &gate};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&tally}, scriptAssemblyPath, error);
}
