/*
 * Makes a downward particle fountain over a collision plane and saves it as a game.
 * MakeScriptedFountainScene builds both objects with emission and shape switched off, and takes a
 * null material or script, so the objects can also be used without the game.
 * SetScriptedFountainLikeItsScript switches emission and shape on directly in the native modules.
 * WriteScriptedFountainGame adds the camera, shader, material and script, activates the roots and
 * writes the files.
 */
#include "Tests/Support/SampleGameScriptedFountainWriter.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Quaternion.h"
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

// Returns false as soon as a component cannot be added, leaving scene partly filled, so its
// pointers count only after true. The caller still has to activate the roots, as
// WriteScriptedFountainGame does.
bool MakeScriptedFountainScene(MadeObjects& made, Material* material, MonoScript* script, ScriptedFountainScene& scene)
{
    GameObject& go = made.Root("Fountain");
    Transform& transform = *go.QueryComponent<Transform>();
    transform.SetLocalPosition(kScriptedFountainSource);
    // A quarter turn about x takes the emission axis (+z) to -y.
    const float half = 0.70710678F;
    transform.SetLocalRotation(Quaternionf(half, 0.0F, 0.0F, half));
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    // Only the system is added by name; its renderer is expected to come with it, and a missing
    // one fails the call.
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return false;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = true;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    // Long enough to reach the plane: the fall from y = 1 to -1.5 is 2.5 units, which takes 1.25 s
    // at a steady speed of 2.
    initial.startLifetime.scalar = 10.0F;
    initial.startSpeed.scalar = kScriptedFountainSpeed;
    initial.startSize.scalar = kScriptedFountainSize;
    initial.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    initial.gravityModifier.scalar = 0.0F;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 0;
    CollisionModule& collision = system->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMode = kCollisionMode3D;
    collision.quality = 0;
    collision.m_Bounce.scalar = 0.0F;
    collision.m_Dampen.scalar = 0.0F;
    // Losing its whole life ends a particle at its first contact, so it cannot hit again and add
    // to the event count.
    collision.m_EnergyLossOnCollision.scalar = 1.0F;
    collision.collisionMessages = true;
    ParticleSystemRendererData& draw = renderer->GetDataForWrite();
    draw.renderMode = kParticleRenderBillboard;
    // Has no effect on plain billboards; it is stored here for the stretched mode the script
    // selects later.
    draw.lengthScale = kScriptedFountainLengthScale;
    draw.velocityScale = 0.0F;
    if (material != nullptr)
    {
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
    }
    scene.fountain = system;

    // The plane: 10 by 10, a fifth of a unit thick.
    GameObject& plane = made.Root("Plane");
    // The centre lies half the thickness below the top: -1.5 - 0.1 = -1.6.
    plane.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, kScriptedFountainPlaneTop - 0.1F, 0.0F));
    auto* box = static_cast<BoxCollider*>(AddComponent(plane, "BoxCollider"));
    if (box == nullptr)
        return false;
    box->SetSize(Vector3f(10.0F, 0.2F, 10.0F));
    scene.plane = &plane;
    scene.roots = {&go, &plane};
    if (script != nullptr)
        made.ScriptLater(go, *script);
    return true;
}

void SetScriptedFountainLikeItsScript(ParticleSystem& fountain)
{
    // Waits for running particle jobs first, as they may be using the modules changed below.
    ParticleSystem::SyncJobs(true);
    ParticleSystemEmissionData& emission = fountain.GetEmissionModule().data;
    emission.rateOverTime.SetConstant(kScriptedFountainRate);
    emission.burstCount = 1;
    emission.burstTime[0] = kScriptedFountainBurstTime;
    // Equal minimum and maximum fix the burst at 10 particles, which with a rate of 50 makes 60 in
    // a full one-second loop.
    emission.burstMinCount[0] = emission.burstMaxCount[0] = kScriptedFountainBurstCount;
    ShapeModule& shape = fountain.GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeCone;
    shape.angle = kScriptedFountainConeAngle;
    shape.radius = kScriptedFountainConeRadius;
    // Set last, to flag that the system's settings have changed.
    fountain.GetStateForWrite().settingsDirty = true;
}

bool WriteScriptedFountainGame(const std::string& folder, std::string* error)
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
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(kScriptedFountainCamera);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "ScriptedFountain", "PlayerScripts", scriptAssembly.c_str());
    ScriptedFountainScene objects;
    if (!MakeScriptedFountainScene(made, material, &script, objects))
        return Fail(error, "cannot make the scripted fountain's objects");
    std::vector<GameObject*> roots = objects.roots;
    roots.insert(roots.begin(), &camera.GetGameObject());
    // Must follow MakeScriptedFountainScene, which queues the script, and precede AddHierarchy, or
    // the fountain would be written without it.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The material lives in the assets file, so the scene refers to it by its local ID there.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
