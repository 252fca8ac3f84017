/*
 * Builds a scene in which an Animator drives two properties of a particle system on the same
 * object, and writes it out as a playable game. The clip is made by hand: two sampled curves,
 * their value ranges and two bindings, all in the same order, rate first and red second. A
 * one-state controller plays that clip, and a script on the emitter reads the result. Clip and
 * controller are stored with the scene's assets, and the scene points to them by local ID.
 */
#include "Tests/Support/SampleGameParticleAnimationWriter.h"

#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

namespace
{
// The binding of a particle system property by its path, on the Animator's own object.
GenericBinding ParticlePropertyBinding(const char* path)
{
    // The property is named by the CRC32 of its path text, without the closing zero. A misspelt
    // path still compiles and simply gives another hash, so the text must match the property
    // exactly.
    GenericBinding binding;
    binding.path = 0;
    binding.attribute = CRC32(path, strlen(path));
    binding.classID = 198;
    binding.customType = 27;
    return binding;
}

// Rate and red byte as dense curves at 30 frames a second, held at their last values.
void FillParticleAnimationClip(AnimationClip& clip)
{
    constexpr float kRate = 30.0F;
    // Adding 0.5 rounds to the nearest frame instead of cutting a product that falls just short,
    // and the extra 1 is the sample at the end time: 2 s at 30 a second gives 60 steps and 61
    // samples.
    const int frames = int(kParticleAnimationSeconds * kRate + 0.5F) + 1;
    velkran::animation::ClipDraft curves;
    velkran::animation::DenseClipDraft& dense = curves.m_DenseClip;
    dense.m_FrameCount = frames;
    dense.m_CurveCount = 2;
    dense.m_SampleRate = kRate;
    for (int f = 0; f < frames; ++f)
    {
        // Runs from 0 on the first frame to exactly 1 on the last. The clip must therefore have at
        // least two frames, or this divides by zero.
        const float t = float(f) / float(frames - 1);
        // Samples are interleaved by frame, rate and then red, so curve c of frame f is at 2 f +
        // c. Frame 30 is halfway, with a rate of 50 and a red of 125.
        dense.m_SampleArray.push_back(kParticleAnimationRateFrom +
                                      (kParticleAnimationRateTo - kParticleAnimationRateFrom) * t);
        dense.m_SampleArray.push_back(kParticleAnimationRedTo * t);
    }
    auto muscle = velkran::animation::MuscleClipBlob();
    // One pair per curve, its first and last value, in the order of the samples.
    muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {kParticleAnimationRateFrom, kParticleAnimationRateTo});
    muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {0.0F, kParticleAnimationRedTo});
    muscle.SetClip(curves);
    muscle->m_StopTime = kParticleAnimationSeconds;
    muscle->m_LoopTime = false;
    AnimationClip::ClipBindingConstant constant;
    // The position in this list ties a binding to its curve. Swapping the two would send the
    // rate's values to the colour.
    constant.genericBindings = {ParticlePropertyBinding("EmissionModule.rateOverTime.scalar"),
                                ParticlePropertyBinding("InitialModule.startColor.maxColor.r")};
    // The clip takes over the muscle data here, so muscle must not be used after this line.
    clip.SetMuscleClip(std::move(muscle), 4096, constant);
}
} // namespace

bool WriteParticleAnimationGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    AnimationClip* clip = made.Asset<AnimationClip>();
    AnimatorController* controller = made.Asset<AnimatorController>();
    if (clip == nullptr || controller == nullptr)
        return Fail(error, "cannot make the animator's assets");
    clip->SetName("Rising");
    FillParticleAnimationClip(*clip);
    controller->SetName("Emitter Controller");
    TestControllerDescription description;
    description.stateNames = {"Rising"};
    // The state's duration is the same constant as the clip's stop time; the two have to stay
    // equal.
    description.clipDurations = {kParticleAnimationSeconds};
    SetTestController(*controller, description, {clip});
    sceneAssets.Add(*clip);
    sceneAssets.Add(*controller);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));

    GameObject& emitter = made.Root("Emitter");
    auto* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    auto* animator = static_cast<Animator*>(AddComponent(emitter, "Animator"));
    if (system == nullptr || animator == nullptr)
        return Fail(error, "cannot make the emitter");
    animator->SetRuntimeAnimatorController(controller);
    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    // The system loops, so it goes on emitting after its own 5 s and well past the end of the 2 s
    // clip.
    ro.looping = true;
    ro.lengthInSec = 5.0F;
    ro.playOnAwake = true;
    InitialModule& initial = system->GetInitialModule();
    // Particles that neither move nor soon die let the count show the emission alone. At 90 a
    // second for 100 s at most about 9000 are alive, which stays below the limit of 10000.
    initial.startLifetime.SetConstant(100.0F);
    initial.startSpeed.SetConstant(0.0F);
    initial.gravityModifier.SetConstant(0.0F);
    initial.maxNumParticles = 10000;
    // The clip writes maxColor's red, so the colour mode is the one that takes a single colour
    // from maxColor. Red starts at 0 and the other channels stay full.
    initial.startColor.minMaxState = kMMGColor;
    initial.startColor.maxColor = ColorRGBA32(0, 255, 255, 255);
    system->GetShapeModule().enabled = false;
    // With no rate of its own the system emits only what the animated rate asks for, so a binding
    // that fails to apply shows as no particles.
    system->GetEmissionModule().data.rateOverTime.SetConstant(0.0F);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "ParticleAnimationReader", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(emitter, script);

    const std::vector<GameObject*> roots = {&cameraObject, &emitter};
    // The reader script joins the emitter here, before the hierarchies are added to the scene, so
    // that it is written with them.
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    scene.AddExternal(*clip, kSceneAssetsFile, sceneAssets.GetLocalID(*clip));
    scene.AddExternal(*controller, kSceneAssetsFile, sceneAssets.GetLocalID(*controller));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
