/*
 * Builds a scene in memory and writes it out as a game folder, in which particles carry coloured
 * lights over a white floor. Assets go into one writer and the scene's objects into another, and
 * the scene refers to the assets by their ids in the first, so an asset has to be added there
 * before its id is asked for. The roots list links the steps: root objects are collected in it,
 * activated together and then written with their hierarchies. The system's settings mirror the
 * header's formulas for a particle's position and size, so a change to either needs the matching
 * change in the other.
 */
#include "Tests/Support/SampleGameParticleLightsWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

bool WriteParticleLightPoolsGame(const std::string& folder, const ParticleLightPoolsGameOptions& options,
                                 std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    // The objects are held below by plain pointers and references and never deleted here; made has
    // to stay alive until the final write, which still uses it.
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // The shader that fades a point light out to its range, so that each light leaves a pool.
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitTexturedShadowCastingShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    // Both checker colours are white, so the texture has no pattern and cannot be mistaken for a
    // change in the light.
    Texture2D* white = made.Keep(SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(4, 1, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255))));
    if (lit == nullptr || cube == nullptr || white == nullptr)
        return Fail(error, "cannot make the scene's assets");
    cube->SetName("Cube");
    white->SetName("White");
    Material* floorMaterial = made.Keep(Material::CreateMaterial(*lit, 0));
    floorMaterial->SetName("Floor");
    floorMaterial->SetTexture("_MainTex", white);
    floorMaterial->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*cube);
    sceneAssets.Add(*white);
    sceneAssets.Add(*floorMaterial);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    // From a height of 12, half of 60 degrees reaches 12 * tan(30) = 6.9 units up and down the
    // frame at the floor; the reach sideways grows with the frame's aspect.
    camera.SetFov(kParticleLightPoolsFieldOfView);
    camera.SetNear(0.3F);
    camera.SetFar(100.0F);
    Transform& cameraTransform = *camera.GetGameObject().QueryComponent<Transform>();
    cameraTransform.SetLocalPosition(kParticleLightPoolsCameraPosition);
    cameraTransform.SetLocalRotation(kParticleLightPoolsCameraRotation);
    std::vector<GameObject*> roots = {&camera.GetGameObject()};

    // A slab far wider than the view, its top at y 0.
    GameObject& floor = MakeDrawn(made, "Floor", *cube, *floorMaterial, Vector3f(0.0F, -0.25F, 0.0F), 1.0F);
    // Half a unit high about a centre at -0.25, the slab spans y -0.5 to 0. Another height needs
    // another centre, or the distance from the particles to the floor changes.
    floor.QueryComponent<Transform>()->SetLocalScale(Vector3f(40.0F, 0.5F, 40.0F));
    floor.QueryComponent<MeshRenderer>()->SetCastShadows(0);
    roots.push_back(&floor);

    // Disabled, so that only its copies at the particles light the floor; white, so that their red
    // is the particles' own.
    GameObject& lamp = made.Root("Lamp Template");
    Light& light = *static_cast<Light*>(AddComponent(lamp, "Light"));
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    light.SetIntensity(1.0F);
    light.SetRange(kParticleLightPoolsRange);
    light.SetEnabled(false);
    roots.push_back(&lamp);

    GameObject& emitter = made.Root("Lit Particles");
    Transform& emitterTransform = *emitter.QueryComponent<Transform>();
    emitterTransform.SetLocalPosition(kParticleLightPoolsEmitter);
    // A quarter turn about y: the emitter's forward, along which its particles start, is +x.
    emitterTransform.SetLocalRotation(Quaternionf(0.0F, 0.70710678F, 0.0F, 0.70710678F));
    auto* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    // Only the ParticleSystem is added by name; its renderer is expected to come with it, so both
    // are checked before use.
    ParticleSystemRenderer* renderer = emitter.QueryComponent<ParticleSystemRenderer>();
    if (system == nullptr || renderer == nullptr)
        return Fail(error, "cannot make the particle system");
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = false;
    // 2 s * 4 bursts = 8 s, which holds the bursts at 0, 2, 4 and 6 s; without looping none of
    // them comes twice.
    ro.lengthInSec = kParticleLightPoolsBurstSpacing * float(kParticleLightPoolsCount);
    ro.playOnAwake = true;
    ro.moveWithTransform = kSimWorld;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.SetConstant(kParticleLightPoolsLifetime);
    initial.startSpeed.SetConstant(kParticleLightPoolsSpeed);
    initial.startSize.SetConstant(1.0F);
    // Without gravity the particles stay at the emitter's height of 0.5, so a pool changes through
    // size and not through distance from the floor.
    initial.gravityModifier.SetConstant(0.0F);
    // White at the start: the red of the lights is what colour over lifetime makes of it.
    initial.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    ColorModule& colour = system->GetColorModule();
    colour.enabled = true;
    colour.gradient.minMaxState = kMMGColor;
    colour.gradient.maxColor = ColorRGBA32(255, 0, 0, 255);
    // A straight line over the life: each particle's light reaches as far as its age makes it big.
    SizeModule& size = system->GetSizeModule();
    size.enabled = true;
    // The life runs from 0 to 1 on the curve, so the slope is the whole growth: 1.5 - 0.5 = 1.
    // With this slope at both ends of both keys the curve is a straight line; another value would
    // bend it away from ParticleLightPoolsGameSize. At 5 s of 10 the size is 1 and the light's
    // range 1.8 * 1 = 1.8.
    const float slope = kParticleLightPoolsDeathSize - kParticleLightPoolsBirthSize;
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, kParticleLightPoolsBirthSize),
                                        AnimationCurve::Keyframe(1.0F, kParticleLightPoolsDeathSize)};
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = slope;
    size.curve.minMaxState = kMMCCurve;
    size.curve.scalar = 1.0F;
    size.curve.maxCurve.Assign(keys, keys + 2);
    // Comes after the keys are assigned, since the optimized form is derived from them.
    size.curve.RebuildOptimizedCurves();
    // With no shape, particles start at the emitter's own position and along its forward, as
    // ParticleLightPoolsGameParticle assumes.
    system->GetShapeModule().enabled = false;
    ParticleSystemEmissionData& emission = system->GetEmissionModule().data;
    emission.rateOverTime.SetConstant(0.0F);
    emission.burstCount = kParticleLightPoolsCount;
    for (int k = 0; k < kParticleLightPoolsCount; ++k)
    {
        emission.burstTime[k] = kParticleLightPoolsBurstSpacing * float(k);
        // Equal minimum and maximum leave nothing to chance: particle k is the one born at 2 * k
        // seconds.
        emission.burstMinCount[k] = emission.burstMaxCount[k] = 1;
    }
    LightsModule& lights = system->GetLightsModule();
    lights.enabled = options.lightsOn;
    // Refers to the lamp in the scene, which is why the lamp is among the roots although it is
    // disabled itself.
    lights.light = &light;
    // Every particle qualifies for a light, so maxLights alone sets the limit: with 2, at most two
    // of four living particles light the floor.
    lights.ratio = 1.0F;
    lights.maxLights = options.maxLights;
    // At 0 neither the zone nor the external forces module is set up, and the particles keep a
    // straight path along +x.
    if (options.wind != 0.0F)
    {
        GameObject& windObject = made.Root("Wind");
        auto* wind = static_cast<WindZone*>(AddComponent(windObject, "WindZone"));
        if (wind == nullptr)
            return Fail(error, "cannot make the wind zone");
        // A half turn about y: the zone's forward, along which it blows, is -z, down the frame.
        windObject.QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0F, 1.0F, 0.0F, 0.0F));
        wind->SetMode(0);
        wind->SetWindMain(options.wind);
        // Without pulses the push is constant, which the header's -0.5 * wind * age * age relies
        // on: a wind of 1 moves a particle of age 2 s to z -2.
        wind->SetWindPulseMagnitude(0.0F);
        system->GetExternalForcesModule().enabled = true;
        roots.push_back(&windObject);
    }
    // Undrawn: what the floor shows is the particles' light alone.
    renderer->GetDataForWrite().renderMode = kParticleRenderNone;
    roots.push_back(&emitter);

    made.ActivateAndAddScripts(roots);
    // Equal channels keep the ambient grey, so red in excess of green on the white floor comes
    // from the particles' lights.
    RenderSettings& settings = made.FlatAmbient(
        ColorRGBAf(kParticleLightPoolsAmbient, kParticleLightPoolsAmbient, kParticleLightPoolsAmbient, 1.0F));
    SceneWriter scene;
    scene.Add(settings);
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The texture is not listed, because the scene reaches it only through the floor's material,
    // which lies in the same assets file.
    for (Object* asset : std::vector<Object*>{cube, floorMaterial})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));
    return WriteGameWithDefaultManagers(made, folder, scene, sceneAssets, error);
}
