/*
 * Builds a scene of camera, wind zone, light and emitter in memory and writes it out as a playable
 * game folder. The components are created and checked first, then set up, then the mover script is
 * queued for the emitter. One list of roots drives the last two steps, activation and writing, so
 * an object left out of it is in neither. The system's modules are set so that each part of a
 * particle's velocity has a single source: x from the emitter, z from the wind.
 */
#include "Tests/Support/SampleGameParticleWindWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Wind/WindZone.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

bool WriteParticleWindGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -10.0F));

    GameObject& windObject = made.Root("Wind");
    auto* wind = static_cast<WindZone*>(AddComponent(windObject, "WindZone"));
    GameObject& lightObject = made.Root("Red Light");
    auto* light = static_cast<Light*>(AddComponent(lightObject, "Light"));
    GameObject& emitter = made.Root("Emitter");
    auto* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    // The casts pass a null through unchanged, so one test after all three additions is enough, as
    // long as none is used before it.
    if (wind == nullptr || light == nullptr || system == nullptr)
        return Fail(error, "cannot make the emitter, its wind or its light");
    // Forward is +z: the zone blows along it.
    wind->SetMode(0);
    wind->SetWindMain(kParticleWindStrength);
    wind->SetWindPulseMagnitude(0.0F);
    wind->SetWindTurbulence(0.0F);
    light->SetLightType(kLightPoint);
    light->SetColor(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    light->SetRange(3.0F);
    // With a range of 3 the template's own light ends at y = -47, far below the emitter; red light
    // near the particles comes from their copies.
    lightObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, -50.0F, 0.0F));

    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = true;
    ro.lengthInSec = 5.0F;
    ro.playOnAwake = true;
    // In world space a born particle stays behind when the emitter moves on, so its own velocity
    // is what carries it.
    ro.moveWithTransform = kSimWorld;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.SetConstant(10.0F);
    initial.startSpeed.SetConstant(0.0F);
    initial.gravityModifier.SetConstant(0.0F);
    // Ten particles a second living 10 s settle at about 100 alive, so this cap never holds
    // emission back.
    initial.maxNumParticles = 1000;
    system->GetShapeModule().enabled = false;
    system->GetEmissionModule().data.rateOverTime.SetConstant(10.0F);
    InheritVelocityModule& inherit = system->GetInheritVelocityModule();
    inherit.enabled = true;
    inherit.m_Mode = kInheritVelocityInitial;
    inherit.m_Curve.SetConstant(1.0F);
    system->GetExternalForcesModule().enabled = true;
    LightsModule& lights = system->GetLightsModule();
    lights.enabled = true;
    lights.light = light;
    lights.ratio = 1.0F;
    lights.maxLights = 4;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // file name.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "ParticleWindMover", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(emitter, script);

    const std::vector<GameObject*> roots = {&cameraObject, &windObject, &lightObject, &emitter};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
