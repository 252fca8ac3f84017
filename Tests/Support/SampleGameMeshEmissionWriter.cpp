/*
 * Builds a small game in memory and stores it in a folder: a skinned square, a particle system
 * that emits from it, a camera and a probe script. The square, the shader and the material go into
 * one SceneWriter and the scene's objects into a second, which refers to the first by local id.
 * Assets are therefore added first, components set up next, scripts attached along with
 * activation, and the files written last. A step that fails returns before that final write.
 */
#include "Tests/Support/SampleGameMeshEmissionWriter.h"

#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/SampleGameClothWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

bool WriteMeshEmissionGame(const std::string& folder, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    // Declared before both writers and so destroyed after them, as C++ destroys locals in reverse
    // order.
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    // A unit square of two triangles, every corner on bone 0.
    Mesh* square = made.Keep(MakeClothGridMesh(2, 2, Vector3f(0.0F, 0.0F, 0.0F), Vector3f(1.0F, 0.0F, 0.0F),
                                               Vector3f(0.0F, 1.0F, 0.0F), Vector3f(0.0F, 0.0F, 1.0F)));
    if (square == nullptr)
        return Fail(error, "cannot make the square");
    sceneAssets.Add(*square);
    // The particles drawn in their own colours, for a windowed run to see.
    Shader* vertexColor = AddStoredShader(made, sceneAssets, SampleScene::MakeVertexColorShader());
    if (vertexColor == nullptr)
        return Fail(error, "cannot make the particles' shader");
    Material* material = made.Keep(Material::CreateMaterial(*vertexColor, 0));
    material->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sceneAssets.Add(*material);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    // The particles leave along +x, so from z = -10 they are seen crossing the view sideways, at
    // the middle height of the square.
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.5F, -10.0F));

    GameObject& skinObject = made.Root("Skin");
    // The turn takes the mesh corner (1, 0, 0) to (0, 0, -1) and the normal (0, 0, 1) to (1, 0,
    // 0).
    skinObject.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0.0F, 90.0F, 0.0F));
    auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponent(skinObject, "SkinnedMeshRenderer"));
    GameObject& emitter = made.Root("Emitter");
    auto* system = static_cast<ParticleSystem*>(AddComponent(emitter, "ParticleSystem"));
    if (skin == nullptr || system == nullptr)
        return Fail(error, "cannot make the skin or the emitter");
    skin->SetMesh(square);
    dynamic_array<PPtr<Transform>> bones;
    // The bone list and the root bone both name the renderer's own transform, so the turn set
    // above is what poses the square. The list needs its entry 0, because the corners are bound to
    // that index.
    bones.push_back(PPtr<Transform>(skinObject.QueryComponent<Transform>()));
    skin->SetBones(bones);
    skin->SetRootBone(skinObject.QueryComponent<Transform>());

    // The renderer is not added by name here but looked up on the emitter once the system is
    // there.
    ParticleSystemRenderer* renderer = emitter.QueryComponent<ParticleSystemRenderer>();
    if (renderer == nullptr)
        return Fail(error, "cannot find the emitter's renderer");
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);

    ParticleSystemReadOnlyState& ro = system->GetReadOnlyStateForWrite();
    ro.looping = true;
    ro.lengthInSec = 5.0F;
    ro.playOnAwake = true;
    ro.moveWithTransform = kSimWorld;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.SetConstant(10.0F);
    initial.startSpeed.SetConstant(kMeshEmissionStartSpeed);
    initial.gravityModifier.SetConstant(0.0F);
    // At 40 particles a second living 10 s the count levels off near 400, so this cap does not cut
    // the emission.
    initial.maxNumParticles = 1000;
    system->GetEmissionModule().data.rateOverTime.SetConstant(kMeshEmissionRate);
    ShapeModule& shape = system->GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeSkinnedMeshRenderer;
    shape.placementMode = kShapeMeshTriangle;
    shape.skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(skin);
    ClampVelocityModule& clamp = system->GetClampVelocityModule();
    clamp.enabled = true;
    // One limit on the length of the velocity, taken from magnitude, not one for each axis.
    clamp.separateAxis = false;
    clamp.magnitude.SetConstant(kMeshEmissionSpeedLimit);
    clamp.dampen = 1.0F;
    ColorBySpeedModule& bySpeed = system->GetColorBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.gradient.minMaxState = kMMGGradient;
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    bySpeed.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    // A particle held at speed 2 sits at 2 / 4 = 0.5 of the range and comes out mid grey. At its
    // start speed of 5 it would be past the end and white, so the colour tells the limited speed
    // from the start speed.
    bySpeed.range = Vector2f(0.0F, kMeshEmissionColourRangeEnd);

    const std::string scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    // Keeps the bare file name. Without a slash rfind gives npos, and npos + 1 wraps to 0, so the
    // whole string is kept.
    const std::string scriptAssembly = scriptAssemblyPath.substr(scriptAssemblyPath.rfind('/') + 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    manager.SetAssemblyNames({"TavloEngine.dll", "", scriptAssembly});
    MonoScript& script = MakeScript(made, manager, "MeshEmissionProbe", "PlayerScripts", scriptAssembly.c_str());
    made.ScriptLater(emitter, script);

    const std::vector<GameObject*> roots = {&cameraObject, &skinObject, &emitter};
    made.ActivateAndAddScripts(roots);
    SceneWriter scene;
    scene.Add(*made.Asset<RenderSettings>());
    for (GameObject* root : roots)
        scene.AddHierarchy(*root);
    // The renderers point at objects that are stored in the other file. Their local ids exist
    // because both were added to sceneAssets above; an asset used by the scene but left out here
    // would have no such entry.
    scene.AddExternal(*square, kSceneAssetsFile, sceneAssets.GetLocalID(*square));
    scene.AddExternal(*material, kSceneAssetsFile, sceneAssets.GetLocalID(*material));
    return WriteGameWithOneScript(made, folder, scene, sceneAssets, manager, script, scriptAssemblyPath, error);
}
