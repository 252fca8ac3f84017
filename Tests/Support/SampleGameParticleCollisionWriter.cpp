/*
 * Builds three falling particle streams and the boxes they meet, then writes them as a game with
 * two counting scripts. Three helpers make the parts: one pours a stream, one switches on world
 * collision and one makes a box in either physics world. The scene function combines them and
 * works without a material or scripts. The game function adds the camera, material and scripts
 * around it, activates everything and writes the files.
 */
#include "Tests/Support/SampleGameParticleCollisionWriter.h"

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
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// A system at (x, source height) pouring the game's stream for a second from its origin, falling
// under gravity.
ParticleSystem* PouringSystem(MadeObjects& made, const char* name, float x, Material* material)
{
    // The renderer is not added by hand but looked up after the particle system is added, and the
    // function gives up with null if either is missing. The object already belongs to made by
    // then.
    GameObject& go = made.Root(name);
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, kParticleCollisionSourceY, 0.0F));
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    // One pass of one second at the given rate: 20 a second gives about 20 particles, and then the
    // stream ends.
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = kParticleCollisionLifetime;
    // No starting speed and no shape, so the particles leave from one point and gravity alone
    // moves them straight down onto the box below.
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = kParticleCollisionSize;
    initial.startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
    initial.gravityModifier.scalar = 1.0F;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = kParticleCollisionRate;
    emission.burstCount = 0;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    // The material is optional. Without one the renderer's material slots are left as they are.
    if (material != nullptr)
    {
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
    }
    return system;
}

// Collides with the world of its mode at high quality, bouncing back half its normal speed and
// telling scripts.
void CollideWithTheWorld(ParticleSystem& system, int mode)
{
    // Both rain systems get the same settings, and only the mode differs, so that their results
    // can be compared.
    CollisionModule& collision = system.GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMode = mode;
    collision.quality = 0;
    // A particle that hits the box at 4 units a second leaves it at 2. Dampen at 0 takes nothing
    // more off its speed.
    collision.m_Bounce.scalar = 0.5F;
    collision.m_Dampen.scalar = 0.0F;
    collision.collisionMessages = true;
}

// A root at x whose box (2 wide, 1 high, its top at the game's top) is of the 3D world or the 2D one.
GameObject* Box(MadeObjects& made, const char* name, float x, bool twoD, float height = 1.0F)
{
    GameObject& go = made.Root(name);
    // The position is the box's centre, so half the height is taken off the top: a box 1 high is
    // centred at -2.0, the sink, 0.5 high, at -1.75, and both tops are at -1.5.
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, kParticleCollisionTop - 0.5F * height, 0.0F));
    if (twoD)
    {
        auto* collider = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D"));
        if (collider == nullptr)
            return nullptr;
        // The 2D collider has no depth; the 3D one below is also 2 deep, centred on the plane the
        // particles fall in.
        collider->SetSize(Vector2f(2.0F, height));
    }
    else
    {
        auto* collider = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
        if (collider == nullptr)
            return nullptr;
        collider->SetSize(Vector3f(2.0F, height, 2.0F));
    }
    return &go;
}
} // namespace

// Returns false as soon as a part cannot be made. The scene may then be half filled, with roots
// still empty, and should not be used.
bool MakeParticleCollisionScene(MadeObjects& made, Material* material, MonoScript* counter, MonoScript* triggers,
                                ParticleCollisionScene& scene)
{
    // Streams and boxes share the x values -2, 0 and 2. As each box is 2 wide, they cover -3 to
    // -1, -1 to 1 and 1 to 3, so a stream falls on its own box only.
    scene.rain3D = PouringSystem(made, "Rain3D", -2.0F, material);
    scene.rain2D = PouringSystem(made, "Rain2D", 2.0F, material);
    scene.doomed = PouringSystem(made, "Doomed", 0.0F, material);
    if (scene.rain3D == nullptr || scene.rain2D == nullptr || scene.doomed == nullptr)
        return false;
    CollideWithTheWorld(*scene.rain3D, kCollisionMode3D);
    CollideWithTheWorld(*scene.rain2D, kCollisionMode2D);
    GameObject* box3D = Box(made, "Box3D", -2.0F, false);
    GameObject* box2D = Box(made, "Box2D", 2.0F, true);
    // The sink: a trigger box half a unit high whose top is the others' top.
    GameObject* sink = Box(made, "Sink", 0.0F, false, 0.5F);
    if (box3D == nullptr || box2D == nullptr || sink == nullptr)
        return false;
    // Needs no null check: Box was called for the 3D world and returns an object only when its
    // BoxCollider was made.
    auto* sinkCollider = sink->QueryComponent<BoxCollider>();
    sinkCollider->SetIsTrigger(true);
    // The doomed system has no collision module switched on, so the sink acts on its particles
    // through the trigger module alone.
    TriggerModule& trigger = scene.doomed->GetTriggerModule();
    trigger.enabled = true;
    trigger.collisionShapes[0] = PPtr<Tavlo::Component>(sinkCollider);
    // Inside and enter are separate cases: entering is reported to the script, being inside kills
    // the particle. With enter left out, the particles would still die but the script would have
    // nothing to count.
    trigger.inside = kParticleTriggerKill;
    trigger.enter = kParticleTriggerCallback;
    scene.roots = {&scene.rain3D->GetGameObject(),
                   &scene.rain2D->GetGameObject(),
                   &scene.doomed->GetGameObject(),
                   box3D,
                   box2D,
                   sink};
    // The counter goes on the boxes as well as the rain systems, so both sides of a collision can
    // log it. The doomed system and the sink are left out, since they work by trigger.
    if (counter != nullptr)
        for (GameObject* go : {&scene.rain3D->GetGameObject(), &scene.rain2D->GetGameObject(), box3D, box2D})
            made.ScriptLater(*go, *counter);
    if (triggers != nullptr)
        made.ScriptLater(scene.doomed->GetGameObject(), *triggers);
    return true;
}

bool WriteParticleCollisionGame(const std::string& folder, std::string* error)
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

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& counter =
        MakeScript(made, manager, "ParticleCollisionCounter", "PlayerScripts", scriptAssembly.c_str());
    MonoScript& triggers = MakeScript(made, manager, "ParticleTriggerCounter", "PlayerScripts", scriptAssembly.c_str());
    ParticleCollisionScene objects;
    if (!MakeParticleCollisionScene(made, material, &counter, &triggers, objects))
        return Fail(error, "cannot make the particle collision game's objects");
    // Works on a copy, so objects.roots keeps just the scene's own objects while the camera goes
    // first in the game's list.
    std::vector<GameObject*> roots = objects.roots;
    roots.insert(roots.begin(), &camera.GetGameObject());
    // Has to come before the hierarchies are added to the scene, as the scripts are put on their
    // objects only here.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The material is the one asset the scene's objects point to directly. Its shader is reached
    // through it, within the assets file.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    // Both scripts attached to the scene's objects have to be in this list.
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&counter, &triggers}, scriptAssemblyPath,
                                error);
}
