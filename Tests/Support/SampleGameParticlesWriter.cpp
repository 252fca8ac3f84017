/*
 * Writes game folders that each show one particle feature in a scene simple enough to check by its
 * pixels or its script's messages. WriteParticleGameWith builds the common part, a camera, an
 * emitter with one burst and an optional floor and script, and calls a hook before anything is
 * activated or written. Most public writers only fill in the options and pass a lambda as that
 * hook, which sets further modules and adds roots. The hook runs inside the call, so the lambdas
 * can capture locals by reference and fill an asset list that is read after they return.
 * WriteParticleLightGame shares none of this and builds its lit scene itself.
 */
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace SampleGameObjects
{
// sharedAssets (filled by extra) go into the scene's assets beside the material.
// With a texture (kept by the game from here), the particles are drawn with "Sample/Unlit Texture"
// and it instead of their vertex colours.
bool WriteParticleGameWith(const std::string& folder, const ParticleGameOptions& options,
                           const ParticleGameExtra& extra, std::string* error,
                           const std::vector<Object*>* sharedAssets = nullptr, Texture2D* texture = nullptr)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // Despite its name this holds the texture shader when a texture is given.
    Shader* vertexColor = AddStoredShader(made, sceneAssets,
                                          texture != nullptr ? SampleScene::MakeUnlitTextureShader()
                                                             : SampleScene::MakeVertexColorShader());
    if (vertexColor == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* material = made.Keep(Material::CreateMaterial(*vertexColor, 0));
    material->SetName("Particles");
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    if (texture != nullptr)
    {
        made.Keep(texture);
        sceneAssets.Add(*texture);
        material->SetTexture("_MainTex", texture);
    }
    // The material has to be here before the scene is linked to it, as its local ID is asked of
    // this writer further down.
    sceneAssets.Add(*material);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));

    GameObject& emitter = made.Root("Particles");
    ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    // The renderer is not added by name: it is expected to come with the particle system, and its
    // absence counts as a failure.
    ParticleSystemRenderer* renderer = emitter.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return Fail(error, "cannot make the particle system");
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    // Without looping the burst at time 0 happens once, so the particles seen later are all from
    // that one burst.
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = options.lifetime;
    initial.startSpeed.scalar = options.speed;
    // With the shape off, particles leave the emitter's origin along its z axis, which is why
    // several hooks below turn the emitter to steer them.
    system->GetShapeModule().enabled = options.cone;
    initial.startSize.scalar = options.size;
    initial.startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    // Equal minimum and maximum make the number of particles exact instead of drawn at random.
    emission.burstMinCount[0] = emission.burstMaxCount[0] = options.burst;
    if (options.darkenOverLifetime)
    {
        ColorModule& darken = system->GetColorModule();
        darken.enabled = true;
        // The gradient runs over the normalised life and multiplies the red start colour: halfway
        // through, (0.5, 0.5, 0.5) times (1, 0, 0) gives a half-bright red. Alpha stays 1
        // throughout, so only the brightness tells the age.
        const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0F}, {ColorRGBAf(0, 0, 0, 1), 1.0F}};
        const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
        darken.gradient.minMaxState = kMMGGradient;
        darken.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    }
    initial.gravityModifier.scalar = options.gravity;
    std::vector<GameObject*> roots = {&cameraObject, &emitter};
    if (options.floor)
    {
        GameObject& floor = made.Root("Floor");
        floor.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, options.floorY, 0.0F));
        CollisionModule& collision = system->GetCollisionModule();
        collision.enabled = true;
        // No bounce: a particle that hits the floor keeps no speed away from it.
        collision.m_Bounce.scalar = 0.0F;
        collision.collisionMessages = true;
        // The plane is taken from a transform alone, so the floor needs neither collider nor mesh;
        // its position and orientation define the plane.
        collision.planes[0] = floor.QueryComponent<Transform>();
        roots.push_back(&floor);
    }
    renderer->GetDataForWrite().renderMode = uint16_t(options.renderMode);
    // The slot must exist before a material can be put into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    // The script, its asset in the shared assets and its assembly listed after the engine's.
    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    // The script is stored in the shared assets under this ID, and both the scene and the managers
    // refer to it by the same number, so the three uses below have to agree.
    const int64_t scriptID = 2;
    MonoManager& manager = *made.Asset<MonoManager>();
    MonoScript* script = nullptr;
    // With an empty class name the script stays null, and the later null tests then leave out its
    // references, its asset and its assembly.
    if (!options.scriptClass.empty())
    {
        manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
        script = &MakeScript(made, manager, options.scriptClass.c_str(), "PlayerScripts", scriptAssembly.c_str());
        made.ScriptLater(emitter, *script);
    }
    // An empty function tests false and is skipped. The hook must run here: the system, material
    // and roots exist by now, so its values override those set above, and the roots it appends are
    // still activated and written below.
    if (extra && !extra(made, *system, *material, roots))
        return Fail(error, "cannot make the particle game's further objects");
    made.ActivateAndAddScripts(roots);

    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The material lives in another file than the scene, so the renderer's reference to it has to
    // be mapped to that file and its ID there.
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    // Read only now because the hook fills the list; at the time of the call it is still empty.
    // Each asset is stored first and then made known to the scene under the ID it was given.
    if (sharedAssets != nullptr)
        for (Object* asset : *sharedAssets)
        {
            sceneAssets.Add(*asset);
            scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
        }
    // The particles advance by the time manager's clock.
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    SceneWriter assets;
    if (script != nullptr)
    {
        scene.AddExternal(*script, kSharedAssetsFile, scriptID);
        // A manager's ID in this file is its index plus one.
        managers.Add(manager, ManagerContext::kMonoManager + 1);
        managers.AddExternal(*script, kSharedAssetsFile, scriptID);
        assets.Add(*script, scriptID);
    }
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error) || !assets.AppendTo(files.assets, error))
        return false;
    if (!WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // The assembly goes into the folder under the same bare file name that the mono manager lists.
    if (script != nullptr && !CopyFile(scriptAssemblyPath, folder + "/Managed/" + scriptAssembly, true))
        return Fail(error, "cannot copy " + scriptAssemblyPath);
    return true;
}
} // namespace SampleGameObjects

// The plain game: an empty hook leaves the scene just as the options describe it.
bool WriteParticleGame(const std::string& folder, const ParticleGameOptions& options, std::string* error)
{
    return WriteParticleGameWith(folder, options, ParticleGameExtra(), error);
}

// One red parent particle sets off a green child system on birth, collision or death. A birth
// child emits steadily along the parent's path, while the other two types burst once where the
// event happens.
bool WriteSubEmitterGame(const std::string& folder, const SubEmitterGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    game.size = 0.6F;
    const bool collision = options.type == kParticleSystemSubTypeCollision;
    if (collision)
    {
        // It falls onto the floor and dies there.
        game.lifetime = 3.0F;
        // The parent gets no speed here, so gravity is what brings it to the floor; a life of 3 s
        // leaves time for the fall.
        game.gravity = 1.0F;
        game.floor = true;
    }
    else
    {
        // A birth parent lives half as long again, which gives the steady child a longer path to
        // mark: 1.5 times the game's speed instead of 1 times.
        game.lifetime = options.type == kParticleSystemSubTypeBirth ? 1.5F : 1.0F;
        game.speed = kSubEmitterGameSpeed;
    }
    const auto sparks =
        [&](MadeObjects& made, ParticleSystem& parent, Material& material, std::vector<GameObject*>& roots)
    {
        // Along +x: the emitter's z axis turned a quarter about y.
        const float half = 0.70710678F;
        // The sine and cosine of 45 degrees are both 0.7071, so this is a turn of 90 degrees about
        // y, which takes +z to +x, across the camera's view.
        parent.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0F, half, 0.0F, half));
        CollisionModule& floor = parent.GetCollisionModule();
        // Losing everything at the first hit is what ends the parent on the floor. It has no
        // effect for the other types, as the collision module is enabled only with the floor.
        floor.m_EnergyLossOnCollision.scalar = 1.0F;
        // Undoes the setting made with the floor; the hook runs later, so its value stands.
        floor.collisionMessages = false;
        GameObject& child = made.Root("Sparks");
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(child, "ParticleSystem"));
        ParticleSystemRenderer* renderer = child.QueryComponent<ParticleSystemRenderer>();
        if (system == nullptr || renderer == nullptr)
            return false;
        ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
        // The parent's events start this system. If it also played on awake, it would emit sparks
        // of its own without any event.
        ro.playOnAwake = false;
        // The birth parent lives 1.5 s but this system is 1 s long, so without looping the trail
        // of sparks would stop before the parent dies.
        ro.looping = options.type == kParticleSystemSubTypeBirth;
        ro.lengthInSec = 1.0F;
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.scalar = kSubEmitterGameSparkLifetime;
        // Sparks without speed stay where they were born and so mark the place of the event.
        initial.startSpeed.scalar = 0.0F;
        initial.startSize.scalar = 0.4F;
        initial.startColor.maxColor = ColorRGBA32(0, 255, 0, 255);
        system->GetShapeModule().enabled = false;
        ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
        emission.rateOverTime.scalar = options.type == kParticleSystemSubTypeBirth ? 25.0F : 0.0F;
        // For births the count of 0 leaves the burst entry below unused; for the other types the
        // rate of 0 leaves the burst of 8 as the only source.
        emission.burstCount = options.type == kParticleSystemSubTypeBirth ? 0 : 1;
        emission.burstTime[0] = 0.0F;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 8;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(&material), 0);
        SubModule& sub = parent.GetSubModule();
        sub.enabled = true;
        sub.AddSubEmitter(system, options.type, 0);
        // Being a sub-emitter does not put the child into the scene file; it is a root of its own
        // and has to be listed like the others.
        roots.push_back(&child);
        return true;
    };
    return WriteParticleGameWith(folder, game, sparks, error);
}

// The script moves the emitter while its single particle is alive. With the option off the same
// scene serves as the comparison, in which the particle does not follow.
bool WriteInheritVelocityGame(const std::string& folder, const InheritVelocityGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    game.size = 0.6F;
    game.lifetime = 3.0F;
    game.scriptClass = "SteadyMover";
    const auto inherit = [&](MadeObjects&, ParticleSystem& system, Material&, std::vector<GameObject*>&)
    {
        // In local space the particle would move with the emitter whether or not it inherits
        // velocity, and the two settings would look the same.
        system.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
        InheritVelocityModule& module = system.GetInheritVelocityModule();
        module.enabled = options.inherit;
        // Current mode follows the emitter's velocity throughout the particle's life, not just the
        // value at birth; the constant 1 passes it on in full.
        module.m_Mode = kInheritVelocityCurrent;
        module.m_Curve.SetConstant(1.0F);
        return true;
    };
    return WriteParticleGameWith(folder, game, inherit, error);
}

// Particles fall onto a real collider instead of a plane given by a transform, and the script logs
// the collision messages. The options choose between 2D and 3D physics and set the collision
// quality.
bool WriteWorldCollisionGame(const std::string& folder, const WorldCollisionGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.lifetime = 3.0F;
    game.size = 0.5F;
    game.gravity = 1.0F;
    game.scriptClass = "ParticleCollisionLogger";
    const auto ground = [&](MadeObjects& made, ParticleSystem& system, Material&, std::vector<GameObject*>& roots)
    {
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = kCollisionWorld;
        collision.quality = options.quality;
        collision.m_Bounce.scalar = 0.0F;
        collision.collisionMessages = true;
        // The mode has to match the kind of collider added below: the 2D and 3D physics worlds are
        // separate, and neither sees the other's shapes.
        collision.collisionMode = options.physics2D ? kCollisionMode2D : kCollisionMode3D;
        // A box whose top is at -1.5, as the plane game's floor.
        GameObject& box = made.Root("Ground");
        // The box is 1 high in both variants, so a centre at -2 puts its top at -2 + 0.5 = -1.5.
        box.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, -2.0F, 0.0F));
        if (options.physics2D)
        {
            auto* collider = static_cast<BoxCollider2D*>(AddComponent(box, "BoxCollider2D"));
            if (collider == nullptr)
                return false;
            collider->SetSize(Vector2f(10.0F, 1.0F));
        }
        else
        {
            BoxCollider* collider = static_cast<BoxCollider*>(AddComponent(box, "BoxCollider"));
            if (collider == nullptr)
                return false;
            collider->SetSize(Vector3f(10.0F, 1.0F, 10.0F));
        }
        roots.push_back(&box);
        return true;
    };
    return WriteParticleGameWith(folder, game, ground, error);
}

// A single particle crosses the view at 2 units a second and draws a trail behind it; with trails
// off, the rest of the scene stays the same.
bool WriteParticleTrailGame(const std::string& folder, const ParticleTrailGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    game.size = 0.3F;
    game.lifetime = 3.0F;
    game.speed = 2.0F;
    game.renderMode = options.renderMode;
    const auto trails = [&](MadeObjects&, ParticleSystem& system, Material& material, std::vector<GameObject*>&)
    {
        // Along +x: the emitter's z axis turned a quarter about y.
        const float half = 0.70710678F;
        system.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0F, half, 0.0F, half));
        ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        if (renderer == nullptr)
            return false;
        // Slot 0 already holds the particles' material from the common part; the trail is drawn
        // with the second slot, which has to be made before it is filled.
        renderer->SetMaterialCount(2);
        renderer->SetMaterial(PPtr<Material>(&material), 1);
        TrailModule& trail = system.GetTrailModule();
        trail.enabled = options.trails;
        trail.lifetime.scalar = 0.5F;
        // At 2 units a second the particle covers this distance in 0.05 s, so the trail gains at
        // most about 20 points a second.
        trail.minVertexDistance = 0.1F;
        return true;
    };
    return WriteParticleGameWith(folder, game, trails, error);
}

// One particle flies along +x through a trigger box and the script logs what the trigger module
// reports. The options parameter tells this function from the one of the same name that takes only
// a folder and an error.
bool WriteParticleTriggerGame(const std::string& folder, const ParticleTriggerGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    game.size = 0.3F;
    game.lifetime = 3.0F;
    game.speed = 2.0F;
    game.scriptClass = "ParticleTriggerLogger";
    const auto gate = [&](MadeObjects& made, ParticleSystem& system, Material&, std::vector<GameObject*>& roots)
    {
        // Along +x: the emitter's z axis turned a quarter about y.
        const float half = 0.70710678F;
        system.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0F, half, 0.0F, half));
        GameObject& box = made.Root("Gate");
        // The box is 0.5 wide, so it spans x = 1.25 to 1.75. At 2 units a second the particle's
        // centre gets there after 0.625 s and would leave after 0.875 s, well within its life of 3
        // s.
        box.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.5F, 0.0F, 0.0F));
        // Held by the common base type, since the module's slot takes either kind of collider.
        Tavlo::Component* shape = nullptr;
        if (options.physics2D)
        {
            auto* collider = static_cast<BoxCollider2D*>(AddComponent(box, "BoxCollider2D"));
            if (collider == nullptr)
                return false;
            collider->SetSize(Vector2f(0.5F, 3.0F));
            collider->SetIsTrigger(true);
            shape = collider;
        }
        else
        {
            BoxCollider* collider = static_cast<BoxCollider*>(AddComponent(box, "BoxCollider"));
            if (collider == nullptr)
                return false;
            collider->SetSize(Vector3f(0.5F, 3.0F, 3.0F));
            collider->SetIsTrigger(true);
            shape = collider;
        }
        roots.push_back(&box);
        TriggerModule& trigger = system.GetTriggerModule();
        trigger.enabled = true;
        trigger.collisionShapes[0] = PPtr<Tavlo::Component>(shape);
        // Entering is reported in both cases. With killing on, the particle ends in the box;
        // otherwise it flies on and reaches x = 6 by the end of its life.
        trigger.inside = options.killInside ? kParticleTriggerKill : kParticleTriggerIgnore;
        trigger.enter = kParticleTriggerCallback;
        return true;
    };
    return WriteParticleGameWith(folder, game, gate, error);
}

// A single particle, large enough for its turn to be seen, rotates at a steady rate.
bool WriteParticleRotationGame(const std::string& folder, const ParticleRotationGameOptions& options,
                               std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    game.size = 1.0F;
    game.lifetime = 3.0F;
    const auto turn = [&](MadeObjects&, ParticleSystem& system, Material&, std::vector<GameObject*>&)
    {
        RotationModule& rotation = system.GetRotationModule();
        rotation.enabled = true;
        // A constant curve makes the angle grow evenly: after 2 s the particle has turned by twice
        // the rate.
        rotation.curve.SetConstant(options.rate);
        return true;
    };
    return WriteParticleGameWith(folder, game, turn, error);
}

// Shows where the shape module places particles on a mesh. They are small and have no speed, so
// each stays on the spot where it was born and the frame maps the samples.
bool WriteShapeMeshGame(const std::string& folder, const ShapeMeshGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = kShapeMeshGameBurst;
    game.size = 0.12F;
    game.lifetime = 3.0F;
    game.speed = 0.0F;
    // Declared outside the hook because the common part reads it after the hook has returned.
    std::vector<Object*> assets;
    const auto onMesh = [&](MadeObjects& made, ParticleSystem& system, Material&, std::vector<GameObject*>&)
    {
        Mesh* mesh =
            made.Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
        mesh->SetName("Shape");
        Vector3f positions[6], normals[6];
        // The triangles share no vertices: corner k of triangle t is vertex 3t + k, so the last
        // corner of the second one is vertex 5. That is why the indices below simply count from 0
        // to 5.
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
            {
                positions[3 * t + k] =
                    Vector3f(kShapeMeshGameTriangles[t][k][0], kShapeMeshGameTriangles[t][k][1], 0.0F);
                // Towards the camera, which stands at z = -5.
                normals[3 * t + k] = Vector3f(0.0F, 0.0F, -1.0F);
            }
        mesh->SetVertices(positions, 6);
        mesh->SetNormals(normals, 6);
        const uint16_t triangles[6] = {0, 1, 2, 3, 4, 5};
        mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
        assets.push_back(mesh);
        ShapeModule& shape = system.GetShapeModule();
        // Replaces the common part's choice for the shape, which came from the cone option.
        shape.enabled = true;
        shape.type = kShapeMesh;
        shape.placementMode = options.placement;
        shape.mesh = PPtr<Mesh>(mesh);
        // Where the burst's samples land is drawn from the system's seed: a fixed one, so that the
        // frame does not depend on the clock the player starts at.
        system.GetReadOnlyStateForWrite().autoRandomSeed = false;
        system.GetReadOnlyStateForWrite().randomSeed = 7;
        return true;
    };
    return WriteParticleGameWith(folder, game, onMesh, error, &assets);
}

// A single large particle plays a 2 x 2 sheet over its life. Its tiles differ in colour, so a
// frame's colour tells which tile is showing.
bool WriteParticleSheetGame(const std::string& folder, const ParticleSheetGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    game.size = 2.0F;
    game.lifetime = kSheetGameLifetime;
    // Tiles of 2 x 2 pixels, the right column of each black; rows bottom-up: blue and white tiles,
    // then red and green ones.
    const ColorRGBA32 tiles[4] = {ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                  ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255)};
    ColorRGBA32 pixels[16];
    // Even columns take their tile's colour: pixel (2, 3) reads tile (3 / 2) * 2 + 2 / 2 = 3,
    // green, and pixel (3, 3) beside it is black. The black column makes a mirrored tile visible,
    // as flipU moves it to the left.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels[y * 4 + x] = x % 2 == 1 ? ColorRGBA32(0, 0, 0, 255) : tiles[(y / 2) * 2 + x / 2];
    // Made before the common part runs, because the texture's presence decides which shader the
    // material gets.
    Texture2D* sheet =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (sheet == nullptr || !sheet->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1))
        return Fail(error, "cannot make the sheet's texture");
    sheet->SetPixels32(0, pixels, 16);
    sheet->SetName("Sheet");
    sheet->SetFilterMode(0);
    sheet->SetWrapMode(1);
    const auto animate = [&](MadeObjects&, ParticleSystem& system, Material&, std::vector<GameObject*>&)
    {
        UVModule& uv = system.GetUVModule();
        uv.enabled = true;
        // Has to match the layout painted above: 4 pixels a side divided by 2 tiles gives the 2 x
        // 2 pixels of each tile.
        uv.tilesX = uv.tilesY = 2;
        uv.flipU = options.flipU;
        return true;
    };
    // The texture is stored by the common part itself, so no asset list is passed.
    return WriteParticleGameWith(folder, game, animate, error, nullptr, sheet);
}

// One particle with any mix of movement, turning, mesh and by-speed options. Each option that is
// set switches on its own module, and one left at zero or false leaves its module as it was, so
// the effects can be combined freely.
bool WriteParticleMotionGame(const std::string& folder, const ParticleMotionGameOptions& options, std::string* error)
{
    ParticleGameOptions game;
    game.burst = 1;
    // A still particle is large enough to show its turn.
    const bool still = options.velocityX == 0.0F && options.forceX == 0.0F && options.noiseStrength == 0.0F &&
                       options.windMain == 0.0F && options.scriptClass.empty();
    // Speed limit, turns and by-speed effects do not count as movement here: a particle with only
    // turnY set gets size 1, and one with a velocity gets 0.2.
    game.size = still ? 1.0F : 0.2F;
    game.scriptClass = options.scriptClass;
    game.lifetime = 3.0F;
    if (options.mesh)
        game.renderMode = kParticleRenderMesh;
    std::vector<Object*> assets;
    const auto move = [&](MadeObjects& made, ParticleSystem& system, Material&, std::vector<GameObject*>& roots)
    {
        if (options.mesh)
        {
            Mesh* mesh =
                made.Keep(static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
            mesh->SetName("Square");
            const Vector3f corners[4] = {Vector3f(-0.5F, -0.5F, 0.0F), Vector3f(0.5F, -0.5F, 0.0F),
                                         Vector3f(0.5F, 0.5F, 0.0F), Vector3f(-0.5F, 0.5F, 0.0F)};
            mesh->SetVertices(corners, 4);
            mesh->SetSubMeshCount(1);
            // The second pair repeats the first with two corners swapped, 0 1 2 as 0 2 1, so one
            // winding faces the camera from either side and back-face culling never hides the
            // square.
            const uint16_t triangles[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}; // both faces
            mesh->SetIndices(triangles, 12, 0, kPrimitiveTriangles);
            assets.push_back(mesh);
            ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
            if (renderer == nullptr)
                return false;
            renderer->SetMesh(0, PPtr<Mesh>(mesh));
            if (options.meshTurnX)
            {
                // Turning about x needs separate angles for the axes. The angle is a quarter turn
                // in radians, which tips the square from the xy plane into the xz plane, edge-on
                // to a camera looking along z.
                system.GetInitialModule().rotation3D = true;
                system.GetInitialModule().startRotationX.SetConstant(1.5707964F);
            }
        }
        system.GetReadOnlyStateForWrite().autoRandomSeed = false;
        // A fixed seed makes random values, such as those behind the noise, repeat from run to
        // run.
        system.GetReadOnlyStateForWrite().randomSeed = kParticleMotionGameSeed;
        if (options.noiseStrength != 0.0F)
        {
            NoiseModule& noise = system.GetNoiseModule();
            noise.enabled = true;
            noise.strength.SetConstant(options.noiseStrength);
        }
        if (options.windMain != 0.0F)
        {
            GameObject& windObject = made.Root("Wind");
            WindZone* wind = static_cast<WindZone*>(AddComponent(windObject, "WindZone"));
            if (wind == nullptr)
                return false;
            // A directional zone blows along its forward axis everywhere, so its rotation matters
            // and its position does not.
            wind->SetMode(kWindZoneDirectional);
            wind->SetWindMain(options.windMain);
            wind->SetWindPulseMagnitude(0.0F);
            // Forward along x.
            windObject.QueryComponent<Transform>()->SetLocalRotation(
                Quaternionf(0.0F, std::sqrt(0.5F), 0.0F, std::sqrt(0.5F)));
            roots.push_back(&windObject);
            // Without this module the system ignores wind zones, however strong they are.
            system.GetExternalForcesModule().enabled = true;
        }
        if (options.velocityX != 0.0F)
        {
            // A constant velocity applies from birth, whereas the force below has to build speed
            // up over time.
            system.GetVelocityModule().enabled = true;
            system.GetVelocityModule().x.SetConstant(options.velocityX);
        }
        if (options.forceX != 0.0F)
        {
            system.GetForceModule().enabled = true;
            system.GetForceModule().x.SetConstant(options.forceX);
        }
        // Tested with > 0, so zero and negative values mean no limit; velocity and force are
        // tested against zero instead, because a negative value is a valid direction there.
        if (options.limitSpeed > 0.0F)
        {
            system.GetClampVelocityModule().enabled = true;
            system.GetClampVelocityModule().magnitude.SetConstant(options.limitSpeed);
        }
        if (options.turnY)
        {
            // May be combined with meshTurnX: both set the same flag, and each writes only its own
            // axis.
            system.GetInitialModule().rotation3D = true;
            system.GetInitialModule().startRotationY.SetConstant(1.5707964F);
        }
        if (options.bySpeed)
        {
            // The by-speed colour multiplies the start colour. On the common part's red, the green
            // end (0, 1, 0) would come out black, so the start has to be white.
            system.GetInitialModule().startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
            ColorBySpeedModule& colour = system.GetColorBySpeedModule();
            colour.enabled = true;
            // With the range of 0 to 1 set below, a particle at rest is red, one at speed 1 is
            // green, and one at 0.5 has half of each.
            const Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0F}, {ColorRGBAf(0, 1, 0, 1), 1.0F}};
            const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
            colour.gradient.minMaxState = kMMGGradient;
            colour.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
            colour.range = Vector2f(0.0F, 1.0F);
            SizeBySpeedModule& size = system.GetSizeBySpeedModule();
            size.enabled = true;
            // The curve is a factor on the start size: a moving particle of size 0.2 is drawn at
            // 0.6 once it reaches speed 1.
            const Keyframe growing[2] = {Keyframe(0.0F, 1.0F), Keyframe(1.0F, 3.0F)};
            size.curve.maxCurve.Assign(growing, growing + 2);
            size.range = Vector2f(0.0F, 1.0F);
        }
        return true;
    };
    // Without the mesh option the list stays empty and adds nothing.
    return WriteParticleGameWith(folder, game, move, error, &assets);
}

// A wall is lit by nothing but the light that a particle carries. With lightsOn false the same
// scene is the dark comparison, as ambient light and background are black and the template is
// disabled.
bool WriteParticleLightGame(const std::string& folder, bool lightsOn, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    if (lit == nullptr || cube == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetName("White");
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*cube);
    sceneAssets.Add(*white);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetFov(60.0F);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));
    std::vector<GameObject*> roots = {&camera.GetGameObject()};
    GameObject& wall = MakeDrawn(made, "Wall", *cube, *white, Vector3f(0.0F, 0.0F, 0.0F), 4.0F);
    wall.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    roots.push_back(&wall);

    // The template: a disabled white point light, so that only its particle copies light the wall.
    GameObject& lamp = made.Root("Lamp Template");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetIntensity(1.0F);
    light.SetRange(kParticleLightGameRange);
    light.SetEnabled(false);
    roots.push_back(&lamp);

    GameObject& emitter = made.Root("Lit Particles");
    emitter.QueryComponent<Transform>()->SetLocalPosition(kParticleLightGamePosition);
    ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    ParticleSystemRenderer* renderer = emitter.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return Fail(error, "cannot make the particle system");
    // The system emits for one second only, but its particle lives 10 s, so the light stays on
    // long after emission has ended.
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    ro.lengthInSec = 1.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = 10.0F;
    // With neither speed nor gravity the particle keeps its starting place, and the lit spot on
    // the wall does not move.
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = 1.0F;
    initial.gravityModifier.scalar = 0.0F;
    // The copy takes the particle's colour.
    initial.startColor.maxColor = ColorRGBA32(255, 0, 0, 255);
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.scalar = 0.0F;
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    // One particle and a light ratio of 1 give exactly one light.
    emission.burstMinCount[0] = emission.burstMaxCount[0] = 1;
    LightsModule& lights = system->GetLightsModule();
    lights.enabled = lightsOn;
    // Set whether or not the module is on, so the two variants differ in the switch alone.
    lights.light = &light;
    lights.ratio = 1.0F;
    // The particle itself is not drawn: what the wall shows is its light alone.
    renderer->GetDataForWrite().renderMode = kParticleRenderNone;
    roots.push_back(&emitter);

    MonoManager& manager = *made.Asset<MonoManager>();
    // No object here has a script, so no script assembly is listed, and further down no script
    // asset is written and no assembly copied.
    manager.SetAssemblyNames({"TavloEngine.dll", ""});
    made.ActivateAndAddScripts(roots);
    // Black ambient light keeps the wall dark wherever the particle's light does not reach.
    RenderSettings& settings = made.FlatAmbient(ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // Cube and material are stored in the shared assets, so the wall's references to them have to
    // be mapped to that file.
    scene.AddExternal(*cube, kSceneAssetsFile, sceneAssets.GetLocalID(*cube));
    scene.AddExternal(*white, kSceneAssetsFile, sceneAssets.GetLocalID(*white));
    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    if (!managers.AppendTo(files.managers, error))
        return false;
    return WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}
