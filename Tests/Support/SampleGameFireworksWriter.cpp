/*
 * Builds two particle scenes in memory and writes each out as a game folder. Both start their
 * systems from one helper, which leaves emission empty, and then add a single burst or a steady
 * rate. The fireworks scene is assembled by a function of its own, which takes optional material
 * and scripts, so it can be used without writing a game. Shaders and materials are stored in a
 * separate assets file, and the scene refers to them by local ID, which is why assets are added
 * there before the scene is written.
 */
#include "Tests/Support/SampleGameFireworksWriter.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// A system on a root of its own at position, not looping, one second long, drawn as billboards.
ParticleSystem* FireworksSystem(MadeObjects& made, const char* name, const Vector3f& position, Material* material)
{
    // Unlike the camera and wall code below, this leaves it to the caller to put the object in a
    // list of roots.
    GameObject& go = made.Root(name);
    go.QueryComponent<Transform>()->SetLocalPosition(position);
    auto* system = static_cast<ParticleSystem*>(AddComponent(go, "ParticleSystem"));
    // Only the system is added by name; its renderer is expected to have come with it, and null is
    // returned if it has not.
    ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return nullptr;
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    // With no rate and no bursts the system emits nothing until the caller sets one or the other.
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 0;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    // A null material is allowed and leaves the renderer's materials as they were.
    if (material != nullptr)
    {
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
    }
    return system;
}

// Replaces the burst list with one burst at time 0. Equal minimum and maximum make the count
// exact: a count of 1 gives one particle, with no random spread.
void OneBurst(ParticleSystem& system, int count)
{
    ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    emission.burstMinCount[0] = emission.burstMaxCount[0] = count;
}
} // namespace

// Needs a scene to fill; the material and both scripts may be null. On false the scene may be
// partly filled and its roots are not set, so it should not be used. The caller still has to pass
// the roots to ActivateAndAddScripts for the queued scripts.
bool MakeFireworksScene(MadeObjects& made, Material* material, MonoScript* hoseCounter, MonoScript* sparkReporter,
                        FireworksScene& scene)
{
    scene.rocket = FireworksSystem(made, "Rocket", Vector3f(-2.0F, kFireworksLaunchY, 0.0F), material);
    scene.sparks = FireworksSystem(made, "Sparks", Vector3f(0.0F, 0.0F, 0.0F), material);
    scene.hose = FireworksSystem(made, "Hose", Vector3f(3.0F, kFireworksHoseY, 0.0F), material);
    if (scene.rocket == nullptr || scene.sparks == nullptr || scene.hose == nullptr)
        return false;

    // The rocket's +z, along which its cone opens, turned to point up.
    const float half = 0.70710678F;
    // This is a turn of -90 degrees about x, since 0.70710678 is the sine and cosine of 45
    // degrees. It carries (0, 0, 1) to (0, 1, 0).
    scene.rocket->GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(-half, 0.0F, 0.0F, half));
    InitialModule& rocket = scene.rocket->GetInitialModule();
    rocket.startLifetime.scalar = kFireworksRocketLife;
    rocket.startSpeed.scalar = kFireworksRocketSpeed;
    rocket.startSize.scalar = 0.3F;
    rocket.startColor.maxColor =
        ColorRGBA32(kFireworksRocketColor[0], kFireworksRocketColor[1], kFireworksRocketColor[2], 255);
    rocket.gravityModifier.scalar = 0.5F;
    ShapeModule& cone = scene.rocket->GetShapeModule();
    cone.enabled = true;
    cone.type = kShapeCone;
    cone.angle = 15.0F;
    cone.radius = 0.1F;
    OneBurst(*scene.rocket, kFireworksRockets);

    // Started only by the rockets' deaths.
    scene.sparks->GetReadOnlyStateForWrite().playOnAwake = false;
    // FireworksSystem switched playOnAwake on; left so, the sparks would also burst once by
    // themselves at the origin.
    InitialModule& sparks = scene.sparks->GetInitialModule();
    sparks.startLifetime.scalar = kFireworksSparkLife;
    sparks.startSpeed.scalar = 1.5F;
    sparks.startSize.scalar = 0.15F;
    // The sparks are white themselves; the rocket's colour reaches them through the inherit flag
    // given to AddSubEmitter.
    sparks.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    sparks.gravityModifier.scalar = 0.2F;
    ShapeModule& sphere = scene.sparks->GetShapeModule();
    sphere.enabled = true;
    sphere.type = kShapeSphere;
    sphere.radius = 0.05F;
    // The burst is played for each rocket that dies, so the total is the rocket count times this
    // count.
    OneBurst(*scene.sparks, kFireworksSparksPerRocket);
    SubModule& sub = scene.rocket->GetSubModule();
    sub.enabled = true;
    sub.AddSubEmitter(scene.sparks, kParticleSystemSubTypeDeath, kSubEmitterInheritColor);

    // With no speed, no shape and full gravity, the drops fall straight down from the hose at x 3.
    InitialModule& hose = scene.hose->GetInitialModule();
    hose.startLifetime.scalar = 10.0F;
    hose.startSpeed.scalar = 0.0F;
    hose.startSize.scalar = 0.2F;
    hose.startColor.maxColor = ColorRGBA32(64, 128, 255, 255);
    hose.gravityModifier.scalar = 1.0F;
    scene.hose->GetShapeModule().enabled = false;
    // The system runs for one second without looping, so the rate is also roughly the total number
    // of drops. Their lifetime of 10 seconds lets them outlast the emission.
    scene.hose->GetEmissionModule().data.rateOverTime.scalar = kFireworksHoseRate;
    CollisionModule& collision = scene.hose->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    // The floor carries a 3D BoxCollider, so the collisions have to be looked for in 3D.
    collision.collisionMode = kCollisionMode3D;
    collision.quality = 0;
    // No bounce means no rebound, and no dampening means no extra loss of speed on contact.
    collision.m_Bounce.scalar = 0.0F;
    collision.m_Dampen.scalar = 0.0F;
    // Collision messages are switched on for the script on the floor, which is the object the
    // drops hit.
    collision.collisionMessages = true;

    GameObject& floor = made.Root("Floor");
    // The box is 1 high and centred on its object, so half its height is taken off to bring its
    // top to kFireworksFloorTop. It spans x 2 to 4, with the hose above its middle.
    floor.QueryComponent<Transform>()->SetLocalPosition(Vector3f(3.0F, kFireworksFloorTop - 0.5F, 0.0F));
    auto* box = static_cast<BoxCollider*>(AddComponent(floor, "BoxCollider"));
    if (box == nullptr)
        return false;
    box->SetSize(Vector3f(2.0F, 1.0F, 2.0F));
    scene.floor = &floor;

    // Set only once every object exists. The camera is not among them, as the caller provides it.
    scene.roots = {&scene.rocket->GetGameObject(), &scene.sparks->GetGameObject(), &scene.hose->GetGameObject(),
                   &floor};
    if (hoseCounter != nullptr)
        made.ScriptLater(floor, *hoseCounter);
    if (sparkReporter != nullptr)
        made.ScriptLater(scene.sparks->GetGameObject(), *sparkReporter);
    return true;
}

bool WriteFireworksGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // The shader goes into the assets before the material that is made from it.
    Shader* vertexColor = AddStoredShader(made, sceneAssets, SampleScene::MakeVertexColorShader());
    if (vertexColor == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* material = made.Keep(Material::CreateMaterial(*vertexColor, 0));
    material->SetName("Fireworks");
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    // Must precede the AddExternal call further down, which asks sceneAssets for this material's
    // local ID.
    sceneAssets.Add(*material);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& hoseCounter =
        MakeScript(made, manager, "FireworksHoseCounter", "PlayerScripts", scriptAssembly.c_str());
    MonoScript& sparkReporter =
        MakeScript(made, manager, "FireworksSparkReporter", "PlayerScripts", scriptAssembly.c_str());
    FireworksScene objects;
    if (!MakeFireworksScene(made, material, &hoseCounter, &sparkReporter, objects))
        return Fail(error, "cannot make the fireworks game's objects");
    // Works on a copy, so objects.roots stays as it was, and puts the camera first.
    std::vector<GameObject*> roots = objects.roots;
    roots.insert(roots.begin(), &camera.GetGameObject());
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The material is not written into the scene; the scene only points to its entry in the assets
    // file.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&hoseCounter, &sparkReporter},
                                scriptAssemblyPath, error);
}

// The lights flag does nothing but enable or disable the lights module, so the two games are
// otherwise built alike and can be compared. No script is made here, hence the default managers at
// the end.
bool WriteParticleLightsGame(const std::string& folder, bool lights, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Shader* vertexColor = AddStoredShader(made, sceneAssets, SampleScene::MakeVertexColorShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (lit == nullptr || vertexColor == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    Material* particles = made.Keep(Material::CreateMaterial(*vertexColor, 0));
    particles->SetName("Particles");
    particles->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    // The list's type is spelled out because a mesh pointer and material pointers have no common
    // type to deduce.
    for (Object* asset : std::initializer_list<Object*>{cube, white, particles})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    std::vector<GameObject*> roots = {&camera.GetGameObject()};

    // For a cube of side 1, the depth of 0.2 and the centre 0.1 behind kParticleLightsWallZ put
    // the face towards the camera exactly at that z.
    GameObject& wall = MakeDrawn(made, "Wall", *cube, *white, Vector3f(0.0F, 0.0F, kParticleLightsWallZ + 0.1F), 1.0F);
    wall.QueryComponent<Transform>()->SetLocalScale(Vector3f(12.0F, 8.0F, 0.2F));
    wall.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    roots.push_back(&wall);

    GameObject& templateObject = made.Root("Template");
    // The module needs a real light to copy from. At z 500 it is far beyond the camera's far plane
    // of 100 and about 866 units from the origin, which keeps it away from the wall.
    templateObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(500.0F, 500.0F, 500.0F));
    Light& templateLight = *static_cast<Light*>(AddComponent(templateObject, "Light"));
    templateLight.SetLightType(kLightPoint);
    templateLight.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    templateLight.SetIntensity(1.0F);
    templateLight.SetRange(kParticleLightsRange);
    // The lights module points at this light, so its object has to be written in the same scene.
    roots.push_back(&templateObject);

    // One unit in front of the wall, on the camera's side.
    ParticleSystem* system =
        FireworksSystem(made, "Lantern", Vector3f(0.0F, 0.0F, kParticleLightsWallZ - 1.0F), particles);
    if (system == nullptr)
        return Fail(error, "cannot make the lantern");
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.moveWithTransform = kSimLocal;
    // With no speed, gravity or shape, the particle rests at the lantern's position. Its lifetime
    // of 100 seconds keeps it there long after the one-second system has ended.
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = 100.0F;
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = 0.05F;
    initial.startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
    initial.gravityModifier.scalar = 0.0F;
    system->GetShapeModule().enabled = false;
    OneBurst(*system, 1);
    LightsModule& module = system->GetLightsModule();
    module.enabled = lights;
    module.light = &templateLight;
    // A ratio of 1 gives every particle a light, and the limit of 20 is well above the single
    // particle emitted.
    module.ratio = 1.0F;
    module.maxLights = 20;
    // The light takes the particle's red; its range is the template's, not scaled by the tiny size.
    module.color = true;
    module.range = false;
    roots.push_back(&system->GetGameObject());

    // No scripts are queued in this game, but the objects still have to be activated before they
    // are written.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Only assets that the scene's objects use directly are linked; the shaders are reached
    // through the materials.
    for (Object* asset : std::initializer_list<Object*>{cube, white})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    scene.AddExternal(*particles, kSceneAssetsFile, sceneAssets.GetLocalID(*particles));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}
