/*
 * Writes a game in which a single legacy particle falls onto a box and bounces. The floor and the
 * emitter object are built from the header's constants, with every random range closed to one
 * value so that the fall is repeatable. Both objects share one logger script, queued before
 * activation and attached by it. The activated roots then go into the scene, which is written with
 * its assets and the script assembly.
 */
#include "Tests/Support/SampleGameLegacyParticleDropWriter.h"

#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

using namespace SampleGameObjects;

bool WriteLegacyParticleDropGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 1.0F, -10.0F));
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& logger = MakeScript(made, manager, "LegacyParticleHitLogger", "PlayerScripts", scriptAssembly.c_str());

    GameObject& floor = made.Root("Floor");
    // The box is 1 high and centred on its object, so the centre goes half a unit below the top:
    // 0.5 - 0.5 = 0, spanning -0.5 to 0.5.
    floor.QueryComponentTransform()->SetPosition(Vector3f(0.0F, kLegacyDropFloorTop - 0.5F, 0.0F));
    auto* box = static_cast<BoxCollider*>(AddComponent(floor, "BoxCollider"));
    GameObject& drops = made.Root("Drops");
    // From 2.5 to the floor top at 0.5 the centre has 2 units to fall. At a pull of 10 that takes
    // about sqrt(2 x 2 / 10) = 0.63 s, a little less for the particle's own size.
    drops.QueryComponentTransform()->SetPosition(Vector3f(0.0F, kLegacyDropHeight, 0.0F));
    auto* emitter = static_cast<EllipsoidParticleEmitter*>(AddComponent(drops, "EllipsoidParticleEmitter"));
    auto* animator = static_cast<ParticleAnimator*>(AddComponent(drops, "ParticleAnimator"));
    auto* collider = static_cast<WorldParticleCollider*>(AddComponent(drops, "WorldParticleCollider"));
    if (box == nullptr || emitter == nullptr || animator == nullptr || collider == nullptr)
        return Fail(error, "cannot make the legacy particle drop game's objects");
    box->SetSize(Vector3f(20.0F, 1.0F, 20.0F));
    emitter->m_Ellipsoid = Vector3f(0.0F, 0.0F, 0.0F);
    emitter->m_OneShot = true;
    // Equal bounds leave nothing to chance; with one-shot emission this gives exactly one
    // particle.
    emitter->m_MinEmission = emitter->m_MaxEmission = 1.0F;
    // The life is far longer than the fall, so the particle is still alive for its bounces.
    emitter->m_MinEnergy = emitter->m_MaxEnergy = 100.0F;
    emitter->m_MinSize = emitter->m_MaxSize = kLegacyDropSize;
    animator->m_Force = Vector3f(0.0F, -kLegacyDropGravity, 0.0F);
    animator->m_DoesAnimateColor = false;
    collider->m_BounceFactor = kLegacyDropBounce;
    // Without this flag the particle would still bounce, but the loggers would get no collision
    // message.
    collider->m_SendCollisionMessage = true;
    made.ScriptLater(floor, logger);
    made.ScriptLater(drops, logger);

    std::vector<GameObject*> roots{&cameraObject, &floor, &drops};
    // Runs before the scene is gathered, so both loggers are on their objects when AddHierarchy
    // reaches them.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, logger, scriptAssemblyPath, error);
}
