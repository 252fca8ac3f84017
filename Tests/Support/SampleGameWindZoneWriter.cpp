/*
 * Writes a game in which a directional wind blows along +x on a particle system that gives its
 * particles no motion of their own. The fixture script WindZoneProbe is queued on the emitter and
 * added when the roots are activated, which comes before the roots go into the scene.
 * WriteGameWithOneScript then gets the scene with the manager, the script and the assembly path.
 */
#include "Tests/Support/SampleGameWindZoneWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/Quaternion.h"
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

bool WriteWindZoneGame(const std::string& folder, std::string* error)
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
    GameObject& emitter = made.Root("Emitter");
    auto* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    if (wind == nullptr || system == nullptr)
        return Fail(error, "cannot make the emitter or its wind");
    // A quarter turn about y: forward is +x.
    windObject.QueryComponent<Transform>()->SetLocalRotation(
        EulerToQuaternion(Vector3f(0.0F, 3.14159265F / 2.0F, 0.0F)));
    // Directional wind blows along the object's forward axis, so the rotation above sets its
    // direction; where the object stands does not matter.
    wind->SetMode(kWindZoneDirectional);
    wind->SetRadius(7.5F);
    wind->SetWindTurbulence(0.25F);

    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = true;
    ro.lengthInSec = 5.0F;
    ro.playOnAwake = true;
    // World space keeps particles already emitted independent of the emitter's transform.
    ro.moveWithTransform = kSimWorld;
    InitialModule& initial = system->GetInitialModule();
    // A lifetime of 100 s spans twenty of the 5 s loops. With no start speed and no gravity a
    // particle stays put unless another force acts.
    initial.startLifetime.SetConstant(100.0F);
    initial.startSpeed.SetConstant(0.0F);
    initial.gravityModifier.SetConstant(0.0F);
    initial.maxNumParticles = 10;
    system->GetShapeModule().enabled = false;
    // With a rate of 0 nothing is emitted over time, so particles have to be asked for, for
    // instance by a script; at most 10 can live at once.
    system->GetEmissionModule().data.rateOverTime.SetConstant(0.0F);
    // Wind zones reach particles through this module; left off, the wind would not move them.
    system->GetExternalForcesModule().enabled = true;

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "WindZoneProbe", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(emitter, script);

    const std::vector<GameObject*> roots = {&cameraObject, &windObject, &emitter};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
