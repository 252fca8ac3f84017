/*
 * Builds a stream of sparks that falls into a trigger box, with trails, a tiled texture and a
 * second system that bursts when a spark dies. Both systems come from one helper that makes a
 * still, single-burst system; the sparks are then changed step by step into the richer one. The
 * order matters, because the embers must exist before they can become a sub-emitter, and the
 * gate's collider before the trigger module can point to it. One tally script sits on both
 * systems, and the scene is written after activation has added it.
 */
#include "Tests/Support/SampleGameParticleGateWriter.h"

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
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// A system at (0, y) simulating in world space, of still particles of the given life, size and
// colour, bursting count of them at its start and nothing more.
ParticleSystem* BurstingSystem(MadeObjects& made, const char* name, float y, int count, float lifetime, float size,
                               const ColorRGBA32& colour, Material& material)
{
    // Gives the settings that sparks and embers share. The caller then overrides what differs,
    // such as speed, rotation and play on awake, so a change here reaches both systems.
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
    // In world space, particles already emitted do not follow the object if its transform changes.
    ro.moveWithTransform = kSimWorld;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = lifetime;
    initial.startSpeed.scalar = 0.0F;
    initial.startSize.scalar = size;
    initial.startColor.minMaxState = kMMGColor;
    initial.startColor.maxColor = colour;
    initial.gravityModifier.scalar = 0.0F;
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    // With the rate at 0 the burst is the only source of particles.
    emission.rateOverTime.scalar = 0.0F;
    // Only the first burst entry is in use. It fires at time 0, and its equal minimum and maximum
    // leave no random spread, so the count is exact.
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    emission.burstMinCount[0] = emission.burstMaxCount[0] = count;
    renderer->GetDataForWrite().renderMode = kParticleRenderBillboard;
    // One slot is enough for the particles themselves; the sparks get a second one later.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    return system;
}

// The sheet: one texel a tile, read without filtering; rows bottom-up, so tiles 2 and 3 first.
Texture2D* MakeSheet(MadeObjects& made)
{
    Texture2D* sheet = made.Keep(
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    // Fails when the texture cannot be made or its 2 x 2 storage cannot be set up; the pixels are
    // written only after both have worked.
    if (sheet == nullptr || !sheet->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1))
        return nullptr;
    // Index 0 is the bottom left texel, so the tiles appear here as 2, 3, 0, 1, which puts tile 0
    // at the top left of the sheet.
    const ColorRGBA32 pixels[4] = {ParticleGateTileColour(2), ParticleGateTileColour(3), ParticleGateTileColour(0),
                                   ParticleGateTileColour(1)};
    sheet->SetPixels32(0, pixels, 4);
    sheet->SetName("Sheet");
    // Each tile is a single texel, so filtering would blend neighbouring tiles and a spark would
    // no longer show one pure tile colour.
    sheet->SetFilterMode(0);
    sheet->SetWrapMode(1);
    return sheet;
}
} // namespace

bool WriteParticleGateGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* unlitTexture = AddStoredShader(made, sceneAssets, SampleScene::MakeUnlitTextureShader());
    Shader* vertexColor = AddStoredShader(made, sceneAssets, SampleScene::MakeVertexColorShader());
    Texture2D* sheet = MakeSheet(made);
    if (unlitTexture == nullptr || vertexColor == nullptr || sheet == nullptr)
        return Fail(error, "cannot make the scene's assets");
    // Two materials: the textured one draws the sparks, the vertex-coloured one draws their trails
    // and the embers. Both are tinted white, which leaves texture and particle colours unchanged.
    Material* sparkMaterial = made.Keep(Material::CreateMaterial(*unlitTexture, 0));
    sparkMaterial->SetName("Sparks");
    sparkMaterial->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sparkMaterial->SetTexture("_MainTex", sheet);
    Material* plainMaterial = made.Keep(Material::CreateMaterial(*vertexColor, 0));
    plainMaterial->SetName("Plain");
    plainMaterial->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*sheet);
    sceneAssets.Add(*sparkMaterial);
    sceneAssets.Add(*plainMaterial);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    camera.SetFov(kParticleGateFieldOfView);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    camera.GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, kParticleGateCameraZ));

    ParticleSystem* sparks =
        BurstingSystem(made, "Sparks", kParticleGateSourceY, kParticleGateSparks, kParticleGateLifetime,
                       kParticleGateSparkSize, ColorRGBA32(255, 255, 255, 255), *sparkMaterial);
    ParticleSystem* embers = BurstingSystem(made, "Embers", 0.0F, kParticleGateChildBurst, 10.0F,
                                            kParticleGateEmberSize, ParticleGateEmberColour(), *plainMaterial);
    if (sparks == nullptr || embers == nullptr)
        return Fail(error, "cannot make the particle systems");
    // The helper turns play on awake on. Left so, the embers would burst once by themselves at the
    // start, besides the bursts for dying sparks.
    embers->GetReadOnlyStateForWrite().playOnAwake = false;
    // Straight down: the emitter's z axis turned a quarter about x.
    const float half = 0.70710678F;
    sparks->GetGameObject().QueryComponent<Transform>()->SetLocalRotation(Quaternionf(half, 0.0F, 0.0F, half));
    // Only the sparks move. The helper's speed of 0 stays in force for the embers, which remain
    // where they are emitted.
    sparks->GetInitialModule().startSpeed.scalar = kParticleGateSpeed;
    ParticleSystemRenderer* sparkRenderer = sparks->GetGameObject().QueryComponent<ParticleSystemRenderer>();
    // The second slot is for the trails. Slot 0 is not set again, so it has to keep the sheet
    // material that the helper put there.
    sparkRenderer->SetMaterialCount(2);
    sparkRenderer->SetMaterial(PPtr<Material>(plainMaterial), 1);
    TrailModule& trail = sparks->GetTrailModule();
    trail.enabled = true;
    // At a ratio of 1 every spark leaves a trail.
    trail.ratio = 1.0F;
    trail.lifetime.scalar = kParticleGateTrailShare;
    // A trail gains a new point only after its spark has moved this far, so a smaller value means
    // more vertices.
    trail.minVertexDistance = 0.05F;
    UVModule& uv = sparks->GetUVModule();
    uv.enabled = true;
    // Two by two tiles, which must match the layout of the sheet's four texels.
    uv.tilesX = uv.tilesY = 2;
    SubModule& sub = sparks->GetSubModule();
    sub.enabled = true;
    // Each dying spark sets off the embers' burst, so the number of embers grows with the number
    // of deaths.
    sub.AddSubEmitter(embers, kParticleSystemSubTypeDeath, 0);

    // The gate: a trigger box 3 wide and a unit high whose top is at the game's gate top.
    GameObject& gate = made.Root("Gate");
    // The box is a unit high and placed by its centre, so half a unit is taken off the wanted top.
    gate.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, kParticleGateTop - 0.5F, 0.0F));
    auto* gateCollider = static_cast<BoxCollider*>(AddComponent(gate, "BoxCollider"));
    if (gateCollider == nullptr)
        return Fail(error, "cannot make the gate");
    gateCollider->SetSize(Vector3f(3.0F, 1.0F, 3.0F));
    gateCollider->SetIsTrigger(true);
    // A spark is reported to the script when it enters and killed when it is inside. The two are
    // set separately, and the tally depends on the callback.
    TriggerModule& trigger = sparks->GetTriggerModule();
    trigger.enabled = true;
    trigger.collisionShapes[0] = PPtr<Tavlo::Component>(gateCollider);
    trigger.inside = kParticleTriggerKill;
    trigger.enter = kParticleTriggerCallback;
    // Shrinks the radius used for the trigger test to a hundredth, so a spark enters almost
    // exactly when its centre crosses the gate's top. A radius of 0.1 counts as 0.001.
    trigger.radiusScale = 0.01F;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& tally = MakeScript(made, manager, "ParticleTriggerTally", "PlayerScripts", scriptAssembly.c_str());
    // The same script goes on both systems, though only the sparks have the trigger module
    // switched on.
    made.ScriptLater(sparks->GetGameObject(), tally);
    made.ScriptLater(embers->GetGameObject(), tally);
    std::vector<GameObject*> roots = {&camera.GetGameObject(), &sparks->GetGameObject(), &embers->GetGameObject(),
                                      &gate};
    // The tally scripts are added to their objects here, so the hierarchies below must be written
    // afterwards.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The sheet needs no entry of its own: the scene's objects use only the materials, and the
    // sheet is referred to from within the assets file.
    for (Material* material : {sparkMaterial, plainMaterial})
        scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithScripts(made, folder, scene, sceneAssets, manager, {&tally}, scriptAssemblyPath, error);
}
