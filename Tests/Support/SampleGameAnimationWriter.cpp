/*
 * Builds small playable games in a folder, each with a camera, animated objects, clips, a
 * controller or legacy component, and the settings files a player needs. The Animator games go
 * through WriteAnimatedCubeGame, which calls back a fill function for the clips and controller and
 * then adds the extras named in the options. The legacy games and the skinned quad build their
 * scenes on their own but keep the same order: make the assets, give them local ids, build and
 * activate the objects, then write scene, managers and scripts. Files refer to each other by file
 * name and local id, so the ids must agree across all writers.
 */
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

#include <functional>
#include <span>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipSettings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Animation/VelkranClipBuilder.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/SceneWriter.h"

using namespace SampleGameObjects;

// A human avatar among the animated game's assets: the Animator takes it, and the object gets the
// avatar's bones as children at their reference pose (named by the avatar's paths); the right hand
// carries a small drawn cube (its own scale 0.3).
static void AddHumanoidBones(GameObject& go, Avatar& avatar, Animator& animator, Mesh& mesh, Material& material)
{
    // The avatar is given to the Animator before its constant is looked at, so an avatar without a
    // constant is still set and the object just gets no bones.
    animator.SetAvatar(&avatar);
    const velkran::animation::AvatarConstant* constant = avatar.GetAsset();
    if (constant == nullptr)
        return;
    const std::vector<std::string> paths = TestHumanoidPaths();
    const std::vector<int>& parents = TestHumanoidParents();
    // bones is indexed by skeleton node. Node 0 is the object's own Transform, so the loop starts
    // at 1 and makes no child for it.
    std::vector<Transform*> bones = {go.QueryComponent<Transform>()};
    // Stops at the shorter of the path list and the stored pose. The parents list is indexed
    // without a check, so it must be at least as long as the range covered here.
    for (size_t node = 1; node < paths.size() && node < constant->m_AvatarSkeletonPose.m_X.size(); ++node)
    {
        // Takes the last part of the path: "Hips/Spine" gives "Spine". With no slash, rfind
        // returns npos, and npos + 1 wraps to 0, so the whole path is the name.
        const std::string name = paths[node].substr(paths[node].rfind('/') + 1);
        GameObject& bone = CreateGameObjectWithHideFlags(name.c_str(), true, 0, "Transform", nullptr);
        Transform* transform = bone.QueryComponent<Transform>();
        // The parent is looked up among the bones made so far, so each node's parent must have a
        // lower index than the node itself.
        transform->SetParent(bones[size_t(parents[node])], false);
        // Only the translation of the reference pose is copied; the bone keeps the rotation a new
        // Transform has, and its scale too unless it is the right hand. The position is local, so
        // it is set after the parent.
        const math::float3& at = constant->m_AvatarSkeletonPose.m_X[node].t;
        transform->SetLocalPosition(Vector3f(at.x, at.y, at.z));
        bones.push_back(transform);
        // The test is on the last part of the path, so it does not depend on how deep the hand
        // sits in the skeleton.
        if (name == "RightHand")
        {
            transform->SetLocalScale(Vector3f(0.3F, 0.3F, 0.3F));
            AddComponent(bone, "MeshFilter");
            AddComponent(bone, "MeshRenderer");
            bone.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
            bone.QueryComponent<MeshRenderer>()->SetMaterial(&material, 0);
        }
    }
}

// The animated games: a lit cube with an Animator whose clips and controller (made by fill) are
// assets of the scene's shared file.
using FillAnimatorAssets = std::function<bool(MadeObjects& made, Material& white, AnimatorController& controller,
                                              std::vector<Object*>& clips)>;
// Makes the assets first, then the scene's objects, then the scripts, and writes all files at the
// end. fill must leave the controller ready to play and return each further object that has to be
// stored, whether clip, avatar or material. The options are applied in a fixed order because later
// ones need earlier results: bones before optimising, and the controller's states before its
// behaviour. On failure it returns false with a text in error, and the folder may already have
// been begun.
static bool WriteAnimatedCubeGame(const std::string& folder, const AnimatedGameOptions& options,
                                  const FillAnimatorAssets& fill, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* cube = made.Keep(SampleScene::MakeCubeMesh());
    AnimatorController* controller = made.Asset<AnimatorController>();
    if (lit == nullptr || cube == nullptr || controller == nullptr)
        return Fail(error, "cannot make the scene's assets");
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    std::vector<Object*> clips;
    // Runs before the asset list is put together, since that list takes over what fill returns. An
    // object that fill makes but does not return would get no local id in the scene's shared file.
    if (!fill(made, *white, *controller, clips))
        return Fail(error, "cannot make the animator's clips");
    std::vector<Object*> assets = {cube, white};
    assets.insert(assets.end(), clips.begin(), clips.end());
    assets.push_back(controller);
    // The Animator plays the controller itself unless the override below takes its place. The
    // controller is stored in both cases, because the override refers to it.
    RuntimeAnimatorController* played = controller;
    if (options.overrideFirstClip)
    {
        AnimationClip* lift = made.Asset<AnimationClip>();
        auto* override = made.Asset<AnimatorOverrideController>();
        // The override needs a controller that already lists at least one clip, so it can only be
        // made after fill.
        const std::vector<AnimationClip*> own = controller->GetAnimationClips();
        if (lift == nullptr || override == nullptr || own.empty() || own[0] == nullptr)
            return Fail(error, "cannot make the override controller");
        lift->SetName("Lift");
        FillPositionClip(*lift, Vector3f(0.0F, 0.0F, 0.0F), kAnimatedGameLiftEnd, kAnimatedGameSlideSeconds);
        override->SetName("Cube Override");
        override->SetAnimatorController(controller);
        // The clip to replace is found by its name, so fill must have named its clips. Other clips
        // of the controller are played unchanged.
        override->SetClip(own[0]->GetName(), lift);
        assets.push_back(lift);
        assets.push_back(override);
        played = override;
    }
    // Local ids are given here, after the override's objects have joined the list. The scene asks
    // for these ids later when it records its references.
    for (Object* asset : assets)
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05F, 0.05F, 0.1F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));
    GameObject& lightObject = made.Root("Directional Light");
    static_cast<Light*>(AddComponent(lightObject, "Light"))->SetLightType(kLightDirectional);
    GameObject& go = MakeDrawn(made, "Animated", *cube, *white, Vector3f(0.0F, 0.0F, 0.0F), 0.6F);
    auto* animator = static_cast<Animator*>(AddComponent(go, "Animator"));
    if (animator == nullptr)
        return Fail(error, "cannot add an Animator");
    animator->SetRuntimeAnimatorController(played);
    animator->SetApplyRootMotion(options.applyRootMotion);
    animator->SetCullingMode(options.cullingMode);
    // Gives bones to an avatar that fill returned. The generic avatar made below joins the list
    // only after this loop, so it never gets humanoid bones.
    for (Object* asset : assets)
        if (asset->Is<Avatar>())
            AddHumanoidBones(go, *static_cast<Avatar*>(asset), *animator, *cube, *white);
    if (options.rootMotionBone)
    {
        // The Hips child is made before the avatar because the avatar is built from the object's
        // hierarchy and looks for its root motion bone there by this name.
        GameObject& hips = CreateGameObjectWithHideFlags("Hips", true, 0, "Transform", nullptr);
        Transform* transform = hips.QueryComponent<Transform>();
        transform->SetParent(go.QueryComponent<Transform>(), false);
        transform->SetLocalPosition(kRootMotionBoneGameHips);
        transform->SetLocalScale(Vector3f(0.3F, 0.3F, 0.3F));
        AddComponent(hips, "MeshFilter");
        AddComponent(hips, "MeshRenderer");
        hips.QueryComponent<MeshFilter>()->SetSharedMesh(cube);
        hips.QueryComponent<MeshRenderer>()->SetMaterial(white, 0);
        Avatar* avatar = made.Asset<Avatar>();
        HumanDescription description;
        description.m_RootMotionBoneName = "Hips";
        // BuildAvatar returns a text that is empty on success, so a text that is not empty means
        // the build was refused.
        if (avatar == nullptr ||
            !AvatarBuilder::BuildAvatar(*avatar, go, description, AvatarBuilder::Options()).empty())
            return Fail(error, "cannot build the generic avatar");
        avatar->SetName("Walker Avatar");
        animator->SetAvatar(avatar);
        // The loop that stores the assets has already run, so this avatar is stored by hand. It is
        // also added to the list so that the scene records a reference to it.
        sceneAssets.Add(*avatar);
        assets.push_back(avatar);
    }
    if (options.optimisedHumanoid)
    {
        // Comes after AddHumanoidBones, as there must be bones to remove. Only the bones named in
        // exposedBones are asked to stay as objects.
        OptimizeTransformHierarchy(go, options.exposedBones.data(), options.exposedBones.size());
        // The Animator must no longer report a transform hierarchy; if it does, the optimising had
        // no effect and the game would not show what it is meant to.
        if (animator->GetHasTransformHierarchy())
            return Fail(error, "cannot optimise the humanoid's bones away");
    }
    if (options.kinematicBody)
    {
        auto* body = static_cast<Rigidbody*>(AddComponent(go, "Rigidbody"));
        if (body == nullptr)
            return Fail(error, "cannot add a rigid body");
        // Kinematic and without gravity, so the physics step does not pull the cube away from
        // where the animation puts it. A kinematic body also stays put when a clip later switches
        // gravity on, as the fields game does.
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
    }

    MonoManager& manager = *made.Asset<MonoManager>();
    // Keeps the file name only: "build/Tests.dll" gives "Tests.dll". An empty path gives an empty
    // name, and then no assembly is listed or copied.
    const std::string assembly = options.scriptAssemblyPath.substr(options.scriptAssemblyPath.rfind('/') + 1);
    // The script assembly, when there is one, always comes third in the list, after the engine's
    // and the empty entry.
    std::vector<std::string> assemblies = {"TavloEngine.dll", ""};
    if (!assembly.empty())
        assemblies.push_back(assembly);
    manager.SetAssemblyNames(assemblies);
    MonoScript* script = nullptr;
    if (!options.scriptClass.empty())
    {
        script =
            &MakeScript(made, manager, options.scriptClass.c_str(), options.scriptNamespace.c_str(), assembly.c_str());
        // The script is only queued here; it is added to its object when ActivateAndAddScripts
        // runs, after all other components are in place.
        made.ScriptLater(options.scriptOnCamera ? cameraObject : go, *script);
    }
    MonoScript* behaviourScript = nullptr;
    MonoBehaviour* behaviour = nullptr;
    if (!options.behaviourClass.empty())
    {
        // The behaviour's class shares the namespace and assembly of the options with the ordinary
        // script; only the class name is its own.
        behaviourScript = &MakeScript(made, manager, options.behaviourClass.c_str(), options.scriptNamespace.c_str(),
                                      assembly.c_str());
        // The controller's constant is checked too, because the loop below reads its states to
        // attach the behaviour to them.
        behaviour = made.Asset<MonoBehaviour>();
        if (behaviour == nullptr || controller->GetAsset() == nullptr)
            return Fail(error, "cannot make the controller's behaviour");
        // An asset, made as in an editor: not awoken here.
        const bool playing = IsWorldPlaying();
        // The playing flag is shared by the whole process, so the old value is kept and put back
        // as soon as the behaviour has its script and is enabled. Leaving it false would affect
        // everything made afterwards.
        SetIsWorldPlaying(false);
        behaviour->SetScript(behaviourScript);
        behaviour->SetEnabled(true);
        SetIsWorldPlaying(playing);
        // One behaviour object is attached to every state of the first state machine. States in
        // the machines that fill adds for further layers get none.
        for (const velkran::statemachine::StateConstant& state :
             controller->GetAsset()->m_StateMachineArray.at(0).m_StateConstantArray)
            AddTestStateBehaviour(*controller, state.m_FullPathID, 0, *behaviour);
        // The behaviour is stored next to the controller but is not put in the asset list, so the
        // scene records no reference to it. Its script lives in another file, hence the external
        // entry with local id 3, the same id under which the script is stored below.
        sceneAssets.Add(*behaviour);
        sceneAssets.AddExternal(*behaviourScript, kSharedAssetsFile, 3);
    }
    // The roots are activated only now, when their components and children are complete. Scripts
    // queued earlier are added in the same step, so this must come before the hierarchies are
    // written.
    made.ActivateAndAddScripts({&cameraObject, &lightObject, &go});
    SceneWriter scene;
    // The scene's own settings go in first, then the three roots with everything below them.
    scene.Add(made.FlatAmbient(ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F)));
    for (GameObject* root : {&cameraObject, &lightObject, &go})
        scene.AddHierarchy(*root);
    // The assets are not written into the scene. Each gets an external entry made of the shared
    // file's name and the local id it received in sceneAssets, so both must come from the same
    // writer.
    for (Object* asset : assets)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    // The local id is the manager's index in ManagerContext plus one.
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter scriptAssets;
    // The id 2 appears three times and must stay the same: the scene and the managers point to it,
    // and the script is stored under it. The behaviour's script takes 3 in the same way, so either
    // can be present without the other.
    if (script != nullptr)
    {
        scene.AddExternal(*script, kSharedAssetsFile, 2);
        managers.AddExternal(*script, kSharedAssetsFile, 2);
        scriptAssets.Add(*script, 2);
    }
    if (behaviourScript != nullptr)
    {
        // The scene needs no entry for this script, since the behaviour that uses it is in the
        // shared asset file, which has its own.
        managers.AddExternal(*behaviourScript, kSharedAssetsFile, 3);
        scriptAssets.Add(*behaviourScript, 3);
    }
    // The managers and scripts must be appended to files before WriteGameFiles puts files on disk.
    // The chain stops at the first failure, so error keeps the text of the step that failed.
    if (!managers.AppendTo(files.managers, error) || !scriptAssets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    // Without a script assembly this step is skipped. A file of the same name already in Managed
    // is replaced.
    if (!assembly.empty() && !CopyFile(options.scriptAssemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + options.scriptAssemblyPath);
    return true;
}

// The animated game: its clips and controller are assets of the scene's shared file.
bool WriteAnimatedGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    // The lambda captures nothing; all it needs comes in as arguments, and the caller stores the
    // objects it hands back through clips.
    const auto fill =
        [](MadeObjects& made, Material& material, AnimatorController& cubeController, std::vector<Object*>& clips)
    {
        AnimationClip* slide = made.Asset<AnimationClip>();
        AnimationClip* rest = made.Asset<AnimationClip>();
        if (slide == nullptr || rest == nullptr)
            return false;
        Material* white = &material;
        AnimatorController* controller = &cubeController;
        slide->SetName("Slide");
        FillPositionClip(*slide, Vector3f(0.0F, 0.0F, 0.0F), kAnimatedGameSlideEnd, kAnimatedGameSlideSeconds);
        rest->SetName("Rest");
        // Rest starts and ends at the origin, so it holds the cube still for as long as Slide
        // moves it. A state change is then visible as the movement ending.
        FillPositionClip(*rest, Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F), kAnimatedGameSlideSeconds);
        // Events on the two clips' timelines, one per argument kind, between frame boundaries.
        white->SetName("White");
        // Each row fills only the parameter its method takes and leaves the others at zero, empty
        // or null. An enum and a bool both travel as the integer: SlideEnum carries 2 and
        // SlideBool carries 1 for true. Rows are appended in table order, with no sorting, and
        // each clip's times rise down the table.
        const struct
        {
            AnimationClip* clip;
            float time;
            const char* method;
            float number;
            int integer;
            const char* text;
            Object* object;
        } events[] = {{slide, 0.0F, "SlideStarted", 0, 0, "", nullptr},
                      {slide, 0.11F, "SlideFloat", 1.5F, 0, "", nullptr},
                      {slide, 0.15F, "SlideString", 0, 0, "door", nullptr},
                      {slide, 0.21F, "SlideInt", 0, 7, "", nullptr},
                      {slide, 0.31F, "SlideEnum", 0, 2, "", nullptr},
                      {slide, 0.33F, "SlideObject", 0, 0, "", white},
                      {slide, 0.41F, "SlideBool", 0, 1, "", nullptr},
                      {slide, 0.55F, "SlideAfterItsFade", 0, 0, "", nullptr},
                      {rest, 0.0F, "RestStarted", 0, 0, "", nullptr}};
        for (const auto& entry : events)
        {
            AnimationEvent event;
            event.time = entry.time;
            event.functionName = entry.method;
            event.floatParameter = entry.number;
            event.intParameter = entry.integer;
            event.stringParameter = entry.text;
            // An event holds its object by instance id, and 0 stands for no object. Only the
            // SlideObject row has one, the white material, which the caller stores in the same
            // shared file as the clip.
            event.objectReferenceParameter = entry.object != nullptr ? entry.object->GetInstanceID() : 0;
            entry.clip->GetEvents().push_back(event);
        }
        controller->SetName("Cube Controller");
        TestControllerDescription description;
        // The state names, the durations and the clips passed below run in parallel: state 0 is
        // Slide with clip 0, state 1 is Rest with clip 1. Changing the order of one list means
        // changing all three.
        description.stateNames = {"Slide", "Rest"};
        description.clipDurations = {kAnimatedGameSlideSeconds, kAnimatedGameSlideSeconds};
        SetTestController(*controller, description, {slide, rest});
        clips = {slide, rest};
        return true;
    };
    return WriteAnimatedCubeGame(folder, options, fill, error);
}

namespace
{
// The blended controller's additive layer "Turn": a machine of one state, "Turning", playing the
// controller's clip 3 ("Spin"), at weight.
bool AddTurnLayer(AnimatorController& controller, float weight)
{
    namespace va = velkran::animation;
    // The copies live in these blocks until the function returns. SetAsset makes its own copy of
    // the tree, so the blocks may go away afterwards.
    velkran::memory::ChainedAllocator blocks;
    va::ControllerConstant constant = va::DeepCopy(*controller.GetAsset(), blocks);
    velkran::statemachine::StateMachineConstant machine = va::DeepCopy(constant.m_StateMachineArray[0], blocks);
    // Lowering the count keeps the first state and hides the rest. The transitions from any state
    // and from the kept state are cleared too, because they could lead to states this machine no
    // longer has.
    machine.m_StateConstantArray.m_Count = 1;
    machine.m_AnyStateTransitionConstantArray = {};
    velkran::statemachine::StateConstant& state = machine.m_StateConstantArray[0];
    state.m_TransitionConstantArray = {};
    // The node is copied out by value before the array is replaced by an array of this one node.
    // What was node 1 in the blend tree becomes the only node, so the state plays a single clip
    // and blends nothing.
    va::BlendTreeNodeConstant spin = state.m_BlendTreeConstantArray[0].m_NodeArray[1];
    // Clip ids are positions in the controller's clip list, which is Right 0, Up 1, Rest 2 and
    // Spin 3.
    spin.m_ClipID = 3;
    state.m_BlendTreeConstantArray[0].m_NodeArray.Assign(blocks, {spin});
    state.m_NameID = AnimatorNameID("Turning");
    // The full path is the layer's name, a dot and the state's name. It must match the text
    // registered below, or the hash could not be turned back into a name.
    state.m_PathID = state.m_FullPathID = AnimatorNameID("Turn.Turning");
    va::LayerConstant layer = va::DeepCopy(constant.m_LayerArray[0], blocks);
    // Read before the machine is appended, when the size is the index the new machine is about to
    // get. With one machine stored, the size is 1 and the new machine lands at index 1.
    layer.m_StateMachineIndex = uint32_t(constant.m_StateMachineArray.size());
    layer.m_Binding = AnimatorNameID("Turn");
    layer.m_LayerBlendingMode = 1;
    layer.m_DefaultWeight = weight;
    if (!constant.m_StateMachineArray.PushBack(blocks, machine) || !constant.m_LayerArray.PushBack(blocks, layer))
        return false;
    // The constant holds only hashes, so the texts for the layer, the state and the full path are
    // registered beside it.
    for (const char* name : {"Turn", "Turning", "Turn.Turning"})
        controller.SetIDName(AnimatorNameID(name), name);
    controller.SetAsset(constant);
    return true;
}
} // namespace

// Makes four clips of equal length and a controller that blends them. The Spin clip is made and
// stored in any case, but only the additive layer plays it, and that layer is added when
// additiveSpinWeight is above zero.
bool WriteBlendedAnimatedGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    const auto fill =
        [&options](MadeObjects& made, Material&, AnimatorController& controller, std::vector<Object*>& clips)
    {
        AnimationClip* right = made.Asset<AnimationClip>();
        AnimationClip* up = made.Asset<AnimationClip>();
        AnimationClip* rest = made.Asset<AnimationClip>();
        AnimationClip* spin = made.Asset<AnimationClip>();
        if (right == nullptr || up == nullptr || rest == nullptr || spin == nullptr)
            return false;
        const Vector3f origin(0.0F, 0.0F, 0.0F);
        right->SetName("Right");
        FillPositionClip(*right, origin, kBlendedGameRightEnd, kAnimatedGameSlideSeconds);
        up->SetName("Up");
        FillPositionClip(*up, origin, kBlendedGameUpEnd, kAnimatedGameSlideSeconds);
        rest->SetName("Rest");
        FillPositionClip(*rest, origin, origin, kAnimatedGameSlideSeconds);
        spin->SetName("Spin");
        FillRotationClip(*spin, Vector3f(0.0F, 1.0F, 0.0F), kBlendedGameSpinDegrees, kAnimatedGameSlideSeconds);
        controller.SetName("Blend Controller");
        // The order of the clips matters beyond the blend tree: AddTurnLayer finds Spin by its
        // position, 3.
        SetBlendTestController(controller, {right, up, rest, spin});
        clips = {right, up, rest, spin};
        // A weight of zero or less ends here with success. Otherwise the layer is added last,
        // since it copies from the finished controller.
        return options.additiveSpinWeight <= 0.0F || AddTurnLayer(controller, options.additiveSpinWeight);
    };
    return WriteAnimatedCubeGame(folder, options, fill, error);
}

namespace
{
// The root-motion games: "Walk" (the default state) and "Rest" (reached on the trigger "Open"), each
// playing a clip that fill makes (walk true for Walk's).
bool WriteWalkAndRestGame(const std::string& folder, const AnimatedGameOptions& options,
                          const std::function<void(AnimationClip& clip, bool walk)>& fill, std::string* error)
{
    // fill is captured by reference, which holds because WriteAnimatedCubeGame calls the lambda
    // before this function returns.
    const auto assets =
        [&fill](MadeObjects& made, Material&, AnimatorController& controller, std::vector<Object*>& clips)
    {
        AnimationClip* walk = made.Asset<AnimationClip>();
        AnimationClip* rest = made.Asset<AnimationClip>();
        if (walk == nullptr || rest == nullptr)
            return false;
        walk->SetName("Walk");
        // The name is set before fill runs, and fill sees the same kind of clip both times; only
        // the flag tells it whether to add movement.
        fill(*walk, true);
        rest->SetName("Rest");
        fill(*rest, false);
        controller.SetName("Walk Controller");
        TestControllerDescription description;
        description.stateNames = {"Walk", "Rest"};
        description.clipDurations = {kAnimatedGameSlideSeconds, kAnimatedGameSlideSeconds};
        SetTestController(controller, description, {walk, rest});
        clips = {walk, rest};
        return true;
    };
    return WriteAnimatedCubeGame(folder, options, assets, error);
}
} // namespace

// Both states get root motion curves, but Rest's run from the origin to the origin. The object
// therefore travels only while Walk plays, if the options apply root motion.
bool WriteRootMotionGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    const auto fill = [](AnimationClip& clip, bool walk)
    {
        const Vector3f origin(0.0F, 0.0F, 0.0F);
        FillRootMotionClip(clip, origin, walk ? kRootMotionGameStride : origin, kAnimatedGameSlideSeconds);
    };
    return WriteWalkAndRestGame(folder, options, fill, error);
}

// Moves the object through a bone instead of curves on its root. The bone is the Hips child that
// WriteAnimatedCubeGame makes when rootMotionBone is set, so the option is switched on here
// whatever the caller passed.
bool WriteRootMotionBoneGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    const auto fill = [](AnimationClip& clip, bool walk)
    {
        const Vector3f origin(0.0F, 0.0F, 0.0F);
        const Vector3f stride = walk ? kRootMotionGameStride : origin;
        // The bone is found by the hash of its name, which must be the name given to the child.
        // Its curve starts at the rest position and ends one stride further, while the root's goes
        // from zero to the same stride. For Rest the stride is zero and both stay where they are.
        FillRootMotionBoneClip(clip, AnimatorNameID("Hips"), kRootMotionBoneGameHips, kRootMotionBoneGameHips + stride,
                               origin, stride, kAnimatedGameSlideSeconds);
    };
    AnimatedGameOptions withBone = options;
    withBone.rootMotionBone = true;
    return WriteWalkAndRestGame(folder, withBone, fill, error);
}

namespace
{
// Two layers over the humanoid controller's: each a machine of one state playing its clip, at
// weight 1 under a body mask of its clip's first muscle (muscle i is bit i + 1; its slot is 42 + i).
bool AddHumanoidLayers(MadeObjects& made, AnimatorController& controller, std::vector<Object*>& clips)
{
    namespace va = velkran::animation;
    struct Layer
    {
        const char* name;
        const char* state;
        std::span<const HumanoidGameValue> values;
        int blending;
    } const layers[] = {{"Upper", "Reach", kHumanoidGameUpperValues, 0}, {"Lean", "Tilt", kHumanoidGameLeanValues, 1}};
    // Built in blocks of its own (the asset copies the tree it is given).
    velkran::memory::ChainedAllocator blocks;
    // The controller must already be set up with one machine and layer, since every added layer
    // starts as a copy of those at index 0.
    va::ControllerConstant constant = va::DeepCopy(*controller.GetAsset(), blocks);
    // The first layer's mask leaves out one muscle its clip holds.
    const int dropped = kHumanoidGameDroppedSlot - 42 + 1;
    // The mask is an array of 32-bit words: bit >> 5 picks the word and bit & 31 the place in it.
    // Slot 80, for example, is muscle 38 and bit 39, which is bit 7 of word 1.
    constant.m_LayerArray[0].m_BodyMask[dropped >> 5] &= ~(1u << (dropped & 31));
    // The list handed in also holds the avatar, so the controller's clips are gathered separately.
    // Clip ids count positions in this list, and the pose, which must be first in clips, keeps id
    // 0.
    std::vector<AnimationClip*> controllerClips = {static_cast<AnimationClip*>(clips[0])};
    for (const Layer& layer : layers)
    {
        AnimationClip* clip = made.Asset<AnimationClip>();
        if (clip == nullptr)
            return false;
        clip->SetName(layer.state);
        std::vector<HumanoidClipValue> values;
        for (const HumanoidGameValue& value : layer.values)
            values.push_back({value.slot, value.value});
        FillHumanoidClip(*clip, values);
        if (layer.blending == 1)
        {
            // The additive clip's reference pose is all zeros: what it adds is its values themselves.
            va::MuscleClipBlob copy(*clip->GetRuntimeAsset());
            // The clip's data is changed in a copy and then set again. The reference pose gets as
            // many zeros as the clip has delta values, so the two arrays stay the same length.
            if (!copy ||
                !copy->m_ValueArrayReferencePose.Assign(copy.Allocator(), copy->m_ValueArrayDelta.size(), 0.0F))
                return false;
            // Taken from the clip before its data is replaced, and passed back so that the new
            // data keeps the same bindings.
            AnimationClip::ClipBindingConstant bindings = clip->GetBindingConstant();
            clip->SetMuscleClip(std::move(copy), 4096, bindings);
        }
        // New machines are appended, so index 0 is the pose's machine in both rounds and each
        // layer starts from the same template.
        velkran::statemachine::StateMachineConstant machine = va::DeepCopy(constant.m_StateMachineArray[0], blocks);
        machine.m_StateConstantArray.m_Count = 1;
        velkran::statemachine::StateConstant& state = machine.m_StateConstantArray[0];
        state.m_TransitionConstantArray = {};
        // The clip is appended to the list further down, so the size here is the index it will
        // get: 1 for Reach and 2 for Tilt.
        state.m_BlendTreeConstantArray[0].m_NodeArray[0].m_ClipID = uint32_t(controllerClips.size());
        state.m_NameID = AnimatorNameID(layer.state);
        state.m_PathID = state.m_FullPathID = AnimatorNameID(std::string(layer.name) + "." + layer.state);
        // The weight is not set here; it comes with the copy of the first layer. The mask comes
        // too, but is cleared and rebuilt below.
        va::LayerConstant stored = va::DeepCopy(constant.m_LayerArray[0], blocks);
        stored.m_StateMachineIndex = uint32_t(constant.m_StateMachineArray.size());
        // The mask allows the muscle of the layer's first value and nothing else, so each layer
        // needs at least one value. Three words hold 96 bits, which limits the slot to 136 at
        // most.
        const int bit = layer.values[0].slot - 42 + 1;
        stored.m_BodyMask[0] = stored.m_BodyMask[1] = stored.m_BodyMask[2] = 0;
        stored.m_BodyMask[bit >> 5] = 1u << (bit & 31);
        stored.m_Binding = AnimatorNameID(layer.name);
        stored.m_LayerBlendingMode = layer.blending;
        if (!constant.m_StateMachineArray.PushBack(blocks, machine) || !constant.m_LayerArray.PushBack(blocks, stored))
            return false;
        controllerClips.push_back(clip);
        clips.push_back(clip);
        for (const std::string& name :
             {std::string(layer.name), std::string(layer.state), std::string(layer.name) + "." + layer.state})
            controller.SetIDName(AnimatorNameID(name), name.c_str());
    }
    // Set only after both layers are complete, the clip list together with the constant, because
    // ids 1 and 2 mean something only with the longer list.
    controller.SetAnimationClips(controllerClips);
    controller.SetAsset(constant);
    return true;
}
} // namespace

// Stores the avatar beside the pose clip, which is how WriteAnimatedCubeGame learns that the
// object needs bones. The layered and mirrored forms change only the controller, while
// corruptAvatar changes only the avatar.
bool WriteHumanoidGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    const auto fill =
        [&options](MadeObjects& made, Material&, AnimatorController& controller, std::vector<Object*>& clips)
    {
        AnimationClip* pose = made.Asset<AnimationClip>();
        Avatar* avatar = made.Asset<Avatar>();
        if (pose == nullptr || avatar == nullptr)
            return false;
        pose->SetName("Pose");
        std::vector<HumanoidClipValue> values;
        for (const HumanoidGameValue& value : kHumanoidGameValues)
            values.push_back({value.slot, value.value});
        FillHumanoidClip(*pose, values);
        avatar->SetName("Tall");
        // Must be done inside fill: the bones are placed later from this avatar's constant, and
        // the change below needs a constant to write to.
        SetTestHumanoidAvatar(*avatar, TallTestHumanoid());
        // Stored as it is: SetAsset makes a constant whole.
        if (options.corruptAvatar)
            const_cast<velkran::animation::AvatarConstant*>(avatar->GetAsset())
                ->m_Human.m_HumanBoneIndex[velkran::human::kHead] = 1000;
        controller.SetName("Pose Controller");
        TestControllerDescription description;
        description.stateNames = {"Pose"};
        description.clipDurations = {1.0F};
        description.mirrored = options.mirroredHumanoid;
        SetTestController(controller, description, {pose});
        // The pose must stay first, because AddHumanoidLayers casts the first entry to a clip
        // without checking its type.
        clips = {pose, avatar};
        // Called after the controller and the list are filled, as it reads both. It appends its
        // own two clips to the list so that they are stored as well.
        if (options.layeredHumanoid)
            return AddHumanoidLayers(made, controller, clips);
        return true;
    };
    return WriteAnimatedCubeGame(folder, options, fill, error);
}

// The legacy animated game: "Root" plays its legacy clips by an Animation component.
namespace
{
// Makes a looping clip of one second that moves the child "Arm" between two keys. The curve is
// stored either as one vector curve or, with byStoredFields, as three float curves on the x, y and
// z fields with the same keys and slopes, so both forms describe the same movement. Returns null
// when no clip can be made, which the caller has to check.
AnimationClip* LegacyPositionClip(MadeObjects& made, const char* name, const Vector3f& from, const Vector3f& fromSlope,
                                  const Vector3f& to, const Vector3f& toSlope, bool byStoredFields = false)
{
    AnimationClip* clip = made.Asset<AnimationClip>();
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    // An Animation component plays legacy clips only, so the mark is needed for this clip to run
    // at all.
    clip->SetLegacy(true);
    clip->SetWrapMode(2); // loop
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> first(0.0F, from);
    // The same slope on both sides of a key; with one key at each end of the clip, only the out
    // slope of the first and the in slope of the last shape the curve.
    first.inSlope = first.outSlope = fromSlope;
    KeyframeTpl<Vector3f> last(1.0F, to);
    last.inSlope = last.outSlope = toSlope;
    curve.AddKey(first);
    curve.AddKey(last);
    if (!byStoredFields)
    {
        clip->AddPositionCurve(curve, "Arm");
        return clip;
    }
    static const char* const kFields[] = {"m_LocalPosition.x", "m_LocalPosition.y", "m_LocalPosition.z"};
    for (int i = 0; i < 3; ++i)
    {
        AnimationCurve component;
        KeyframeTpl<float> start(0.0F, from[i]);
        start.inSlope = start.outSlope = fromSlope[i];
        KeyframeTpl<float> end(1.0F, to[i]);
        end.inSlope = end.outSlope = toSlope[i];
        component.AddKey(start);
        component.AddKey(end);
        clip->AddFloatCurve(component, "Arm", 4, kFields[i]);
    }
    return clip;
}
} // namespace

// Unlike the Animator games, this one needs a script class and an assembly path: both are used
// without a check for empty text. The scene has no light and nothing drawn, only a camera and Root
// with its child Arm.
bool WriteLegacyAnimatedGame(const std::string& folder, const LegacyAnimatedGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    AnimationClip* swing =
        LegacyPositionClip(made, "Swing", Vector3f(0.0F, 0.0F, 0.0F), kLegacyGameSwingSlopes[0], kLegacyGameSwingEnd,
                           kLegacyGameSwingSlopes[1], options.swingByStoredFields);
    // Rise has the same start and end and flat slopes, so it holds Arm at one place for its whole
    // length.
    AnimationClip* rise = LegacyPositionClip(made, "Rise", kLegacyGameRiseHeld, Vector3f(0.0F, 0.0F, 0.0F),
                                             kLegacyGameRiseHeld, Vector3f(0.0F, 0.0F, 0.0F));
    if (swing == nullptr || rise == nullptr)
        return Fail(error, "cannot make the legacy clips");
    // The event sits in the middle of the one-second clip and carries its own time, 0.5, as the
    // float. As the clip loops, the event comes round once in each pass.
    AnimationEvent half;
    half.time = 0.5F;
    half.functionName = "SwingHalf";
    half.floatParameter = 0.5F;
    swing->GetEvents().push_back(half);
    for (Object* asset : std::vector<Object*>{swing, rise})
        sceneAssets.Add(*asset);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05F, 0.05F, 0.1F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    GameObject& root = made.Root("Root");
    // The name must be "Arm", because the curves find their target by this path below Root.
    GameObject& arm = CreateGameObjectWithHideFlags("Arm", true, 0, "Transform", nullptr);
    arm.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(), false);
    auto* animation = static_cast<Animation*>(AddComponent(root, "Animation"));
    if (animation == nullptr)
        return Fail(error, "cannot add an Animation");
    // Swing is the default clip, the one that starts by itself. Rise is only in the list, so it
    // can be played by name.
    animation->SetClip(swing);
    animation->SetClips({PPtr<AnimationClip>(swing), PPtr<AnimationClip>(rise)});
    animation->SetPlayAutomatically(true);

    MonoManager& manager = *made.Asset<MonoManager>();
    const std::string assembly = options.scriptAssemblyPath.substr(options.scriptAssemblyPath.rfind('/') + 1);
    manager.SetAssemblyNames({"TavloEngine.dll", "", assembly});
    MonoScript& script =
        MakeScript(made, manager, options.scriptClass.c_str(), options.scriptNamespace.c_str(), assembly.c_str());
    made.ScriptLater(root, script);
    made.ActivateAndAddScripts({&cameraObject, &root});
    SceneWriter scene;
    scene.Add(made.FlatAmbient(ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F)));
    for (GameObject* top : {&cameraObject, &root})
        scene.AddHierarchy(*top);
    for (Object* asset : std::vector<Object*>{swing, rise})
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter scriptAssets;
    // Scene and managers point to local id 2 in the shared assets, which is the id the script is
    // stored under two lines below.
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    scriptAssets.Add(script, 2);
    if (!managers.AppendTo(files.managers, error) || !scriptAssets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(options.scriptAssemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + options.scriptAssemblyPath);
    return true;
}

namespace
{
// A curve over one second with two keys. When both slopes equal to minus from, it is a straight
// line: from -1 to 1 with slopes of 2, it passes 0 at half a second.
AnimationCurve TwoKeyCurve(float from, float fromSlope, float to, float toSlope)
{
    AnimationCurve curve;
    KeyframeTpl<float> first(0.0F, from);
    first.inSlope = first.outSlope = fromSlope;
    KeyframeTpl<float> last(1.0F, to);
    last.inSlope = last.outSlope = toSlope;
    curve.AddKey(first);
    curve.AddKey(last);
    return curve;
}
} // namespace

// Animates fields instead of a position: two on the script at Root and the active flag of its
// child Arm. The script is made before the clip here, since the clip's curves refer to it by
// instance id.
bool WriteLegacyFieldsGame(const std::string& folder, const LegacyAnimatedGameOptions& options, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    MonoManager& manager = *made.Asset<MonoManager>();
    const std::string assembly = options.scriptAssemblyPath.substr(options.scriptAssemblyPath.rfind('/') + 1);
    manager.SetAssemblyNames({"TavloEngine.dll", "", assembly});
    MonoScript& script =
        MakeScript(made, manager, options.scriptClass.c_str(), options.scriptNamespace.c_str(), assembly.c_str());

    AnimationClip* fields = made.Asset<AnimationClip>();
    if (fields == nullptr)
        return Fail(error, "cannot make the legacy clip");
    fields->SetName("Fields");
    fields->SetLegacy(true);
    fields->SetWrapMode(2); // loop
    const LegacyFieldCurve& level = kLegacyFieldsLevel;
    const AnimationCurve levelCurve = TwoKeyCurve(level.from, level.fromSlope, level.to, level.toSlope);
    // Both switches are straight lines that pass zero at half a second, in opposite directions:
    // lit rises from -1 to 1 while Arm's curve falls from 1 to -1. Their signs therefore always
    // differ, apart from the crossing itself.
    const AnimationCurve litCurve = TwoKeyCurve(-1.0F, 2.0F, 1.0F, 2.0F);
    const AnimationCurve armCurve = TwoKeyCurve(1.0F, -2.0F, -1.0F, -2.0F);
    // An empty path means the object that carries the Animation, so level and lit are looked for
    // on Root, while "Arm" names the child. The instance id tells which script class the field
    // belongs to.
    fields->SetCurve("", 114, script.GetInstanceID(), "level", &levelCurve, false);
    fields->SetCurve("", 114, script.GetInstanceID(), "lit", &litCurve, false);
    fields->SetCurve("Arm", 1, 0, "m_IsActive", &armCurve, false);
    sceneAssets.Add(*fields);
    // The clip refers to the script, and the two are stored in different files, so the clip's file
    // needs this entry as well as the scene's and the managers' below.
    sceneAssets.AddExternal(script, kSharedAssetsFile, 2);

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05F, 0.05F, 0.1F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    GameObject& root = made.Root("Root");
    GameObject& arm = CreateGameObjectWithHideFlags("Arm", true, 0, "Transform", nullptr);
    arm.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(), false);
    auto* animation = static_cast<Animation*>(AddComponent(root, "Animation"));
    if (animation == nullptr)
        return Fail(error, "cannot add an Animation");
    animation->SetClip(fields);
    animation->SetClips({PPtr<AnimationClip>(fields)});
    animation->SetPlayAutomatically(true);
    made.ScriptLater(root, script);
    made.ActivateAndAddScripts({&cameraObject, &root});
    SceneWriter scene;
    scene.Add(made.FlatAmbient(ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F)));
    for (GameObject* top : {&cameraObject, &root})
        scene.AddHierarchy(*top);
    scene.AddExternal(*fields, kSceneAssetsFile, sceneAssets.GetLocalID(*fields));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    SceneWriter scriptAssets;
    scene.AddExternal(script, kSharedAssetsFile, 2);
    managers.AddExternal(script, kSharedAssetsFile, 2);
    scriptAssets.Add(script, 2);
    if (!managers.AppendTo(files.managers, error) || !scriptAssets.AppendTo(files.assets, error) ||
        !WriteGameFiles(made, folder, scene, sceneAssets, files, true, error))
        return false;
    if (!CopyFile(options.scriptAssemblyPath, folder + "/Managed/" + assembly, true))
        return Fail(error, "cannot copy " + options.scriptAssemblyPath);
    return true;
}

// The clip animates fields of a Rigidbody, so the option that adds one is switched on in a copy of
// the caller's options. Without the body the bindings would have no target.
bool WriteAnimatedFieldsGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    const auto fill = [](MadeObjects& made, Material&, AnimatorController& controller, std::vector<Object*>& clips)
    {
        AnimationClip* fields = made.Asset<AnimationClip>();
        if (fields == nullptr)
            return false;
        fields->SetName("Fields");
        GenericBinding mass, gravity;
        mass.attribute = AnimatorNameID("m_Mass");
        mass.classID = 54; // Rigidbody
        gravity.attribute = AnimatorNameID("m_UseGravity");
        gravity.classID = 54;
        // The values are written in the order of the bindings: out[0] is the mass and out[1] the
        // gravity switch. At t = 0.25 the mass has gained a quarter of kAnimatedFieldsMassRise and
        // gravity is 0; from t = 0.5 on, gravity is 1.
        FillFieldClip(*fields, {mass, gravity}, kAnimatedGameSlideSeconds,
                      [](float t, float* out)
                      {
                          out[0] = kAnimatedFieldsMassFrom + kAnimatedFieldsMassRise * t;
                          out[1] = t < 0.5F ? 0.0F : 1.0F;
                      });
        controller.SetName("Fields Controller");
        TestControllerDescription description;
        description.stateNames = {"Fields"};
        description.clipDurations = {kAnimatedGameSlideSeconds};
        SetTestController(controller, description, {fields});
        clips = {fields};
        return true;
    };
    AnimatedGameOptions withBody = options;
    withBody.kinematicBody = true;
    return WriteAnimatedCubeGame(folder, withBody, fill, error);
}

// Builds its clip by hand, because what changes is an object reference, the cube's material, and
// not a number. The clip holds red from the start and blue from half a second on.
bool WriteAnimatedLooksGame(const std::string& folder, const AnimatedGameOptions& options, std::string* error)
{
    const auto fill =
        [](MadeObjects& made, Material& white, AnimatorController& controller, std::vector<Object*>& assets)
    {
        AnimationClip* looks = made.Asset<AnimationClip>();
        // Both materials use the white one's shader, so the cube's look changes by material alone
        // and no further shader has to be stored.
        Material* red = made.Keep(Material::CreateMaterial(*white.GetShader(), 0));
        Material* blue = made.Keep(Material::CreateMaterial(*white.GetShader(), 0));
        if (looks == nullptr || red == nullptr || blue == nullptr)
            return false;
        looks->SetName("Looks");
        red->SetName("Red");
        blue->SetName("Blue");
        // Keys hold instance ids, and there is nothing between two references to blend, so each
        // key's material stays until the next key.
        const std::vector<AnimationClip::PPtrKeyframe> keys = {{0.0F, red->GetInstanceID()},
                                                               {0.5F, blue->GetInstanceID()}};
        GenericBinding slot;
        slot.classID = 23;    // MeshRenderer
        slot.customType = 21; // a material slot
        slot.attribute = 0;
        slot.isPPtrCurve = 1;
        VelkranClipBuilder builder;
        builder.startTime = 0.0F;
        builder.stopTime = kAnimatedGameSlideSeconds;
        AddPPtrCurveToClipBuilder(keys, slot, builder);
        // The builder is prepared after its curve and its time range are set, and before the
        // muscle clip is built from it.
        if (!PrepareClipBuilder(builder))
            return false;
        AnimationClipSettings settings;
        settings.stopTime = kAnimatedGameSlideSeconds;
        settings.loopTime = true;
        AnimationClip::ClipBindingConstant bindings;
        // Fills bindings as well as returning the clip's data; both are needed together when the
        // data is set on the clip.
        velkran::animation::MuscleClipBlob muscle = BuildMuscleClip(builder, settings, false, bindings);
        if (muscle == nullptr)
            return false;
        // Must come before SetMuscleClip, because the data is moved into the clip there and muscle
        // can no longer be read afterwards.
        PatchMuscleClipWithInfo(looks, settings, false, muscle.get());
        looks->SetMuscleClip(std::move(muscle), 4096, std::move(bindings));
        controller.SetName("Looks Controller");
        TestControllerDescription description;
        description.stateNames = {"Looks"};
        description.clipDurations = {kAnimatedGameSlideSeconds};
        SetTestController(controller, description, {looks});
        // The clip points to red and blue, so they are returned with it and stored in the same
        // shared file, although no object in the scene uses them at the start.
        assets = {looks, red, blue};
        return true;
    };
    return WriteAnimatedCubeGame(folder, options, fill, error);
}

// Draws a quad whose top edge follows one bone and whose bottom edge follows another, with a clip
// that places the upper bone. With optimised, the bone objects are removed after the avatar is
// built and the skinning has to work from the avatar and the mesh's name hashes. Returns false
// with a text in error when a step fails.
bool WriteSkinnedQuadGame(const std::string& folder, bool optimised, std::string* error)
{
    if (!BeginGameFolder(folder, error))
        return false;
    MadeObjects made;
    SceneWriter sceneAssets;
    sceneAssets.Add(*made.Asset<PreloadData>(), 1);
    Shader* lit = AddStoredShader(made, sceneAssets, SampleScene::MakeLitShadowedShader());
    Mesh* quad = made.Keep(SampleScene::MakeQuadMesh());
    AnimatorController* controller = made.Asset<AnimatorController>();
    AnimationClip* lean = made.Asset<AnimationClip>();
    Avatar* avatar = made.Asset<Avatar>();
    if (lit == nullptr || quad == nullptr || controller == nullptr || lean == nullptr || avatar == nullptr)
        return Fail(error, "cannot make the scene's assets");
    // Vertices 0 and 3 are the bottom edge, 1 and 2 the top.
    BoneInfluence influences[4];
    // Every vertex follows one bone with full weight, so the edges move rigidly and only the area
    // between them stretches: vertices 0 and 3 follow bone 0, vertices 1 and 2 bone 1.
    for (int vertex = 0; vertex < 4; ++vertex)
    {
        influences[vertex].weight[0] = 1.0F;
        influences[vertex].boneIndex[0] = vertex == 1 || vertex == 2 ? 1 : 0;
    }
    // The hashes are taken over the bones' paths below the animated root, and the lengths 5 and 11
    // count the letters without the closing zero. Renaming or moving a bone below means changing
    // the text and the length here.
    const uint32_t lowerHash = CRC32("Lower", 5), upperHash = CRC32("Lower/Upper", 11);
    const uint32_t hashes[] = {lowerHash, upperHash};
    Matrix4x4f bindPoses[2];
    bindPoses[0].SetIdentity();
    // Undoes the upper bone's rest position of 0.5 above Lower. A vertex at height 0.5 becomes 0
    // in the bone's space, and the bone at rest brings it back to 0.5, so the quad is undistorted
    // until the clip plays.
    bindPoses[1].SetTranslate(Vector3f(0.0F, -0.5F, 0.0F));
    if (!quad->SetBoneWeights(influences, 4))
        return Fail(error, "cannot weigh the quad's vertices");
    quad->SetBindPoses(bindPoses, 2);
    quad->SetBoneNameHashes(hashes, 2);
    Material* white = made.Keep(Material::CreateMaterial(*lit, 0));
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    lean->SetName("Lean");
    // The function ignores the time, so the bone is held at one position throughout. The top edge
    // is shifted by the difference from the rest position: an upper bone at (0.2, 0.5, 0) would
    // move it 0.2 to the side.
    FillTransformClip(*lean, upperHash, kBindPosition, 1.0F,
                      [](float, float* out)
                      {
                          out[0] = kSkinnedGameUpperAt.x;
                          out[1] = kSkinnedGameUpperAt.y;
                          out[2] = kSkinnedGameUpperAt.z;
                      });
    controller->SetName("Lean Controller");
    TestControllerDescription description;
    description.stateNames = {"Lean"};
    description.clipDurations = {1.0F};
    SetTestController(*controller, description, {lean});

    Camera& camera = MakeMainCamera(made, ColorRGBAf(0.05F, 0.05F, 0.1F, 1.0F));
    GameObject& cameraObject = camera.GetGameObject();
    cameraObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.0F, -5.0F));
    GameObject& lightObject = made.Root("Directional Light");
    static_cast<Light*>(AddComponent(lightObject, "Light"))->SetLightType(kLightDirectional);
    GameObject& root = made.Root("Skinned");
    GameObject& lower = CreateGameObjectWithHideFlags("Lower", true, 0, "Transform", nullptr);
    GameObject& upper = CreateGameObjectWithHideFlags("Upper", true, 0, "Transform", nullptr);
    GameObject& drawn = CreateGameObjectWithHideFlags("Quad", true, 0, "Transform", nullptr);
    // The tree is Root, Lower, Upper, with the quad beside Lower. It has to be complete before the
    // avatar is built, and its paths have to be the ones hashed above.
    lower.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(), false);
    upper.QueryComponent<Transform>()->SetParent(lower.QueryComponent<Transform>(), false);
    upper.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0F, 0.5F, 0.0F));
    drawn.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(), false);
    auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponent(drawn, "SkinnedMeshRenderer"));
    if (skin == nullptr)
        return Fail(error, "cannot add a skinned mesh renderer");
    skin->SetMesh(quad);
    skin->SetMaterialCount(1);
    skin->SetMaterial(PPtr<Material>(white), 0);
    dynamic_array<PPtr<Transform>> bones;
    // The order is the mesh's bone order, Lower 0 and Upper 1, as in the influences, bind poses
    // and hashes.
    bones.push_back(PPtr<Transform>(lower.QueryComponent<Transform>()));
    bones.push_back(PPtr<Transform>(upper.QueryComponent<Transform>()));
    skin->SetBones(bones);
    skin->SetRootBone(lower.QueryComponent<Transform>());
    avatar->SetName("Quad Avatar");
    AvatarBuilder::Options generic;
    // Built from the finished tree with an empty description, so the avatar is generic and names
    // no root motion bone. The text returned is the reason for a refusal and empty on success.
    const std::string refused = AvatarBuilder::BuildAvatar(*avatar, root, HumanDescription(), generic);
    if (!refused.empty())
        return Fail(error, "cannot build the quad's avatar: " + refused);
    auto* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
    if (animator == nullptr)
        return Fail(error, "cannot add an Animator");
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    if (optimised)
    {
        // Runs after the renderer has its bones and the Animator its avatar. No bone is exposed,
        // so lower and upper must not be used after this call.
        OptimizeTransformHierarchy(root, nullptr, 0);
        if (animator->GetHasTransformHierarchy())
            return Fail(error, "cannot optimise the quad's bones away");
    }
    // Stored only once every asset is in its final state: the mesh has its weights and hashes, and
    // the avatar has been built.
    const std::vector<Object*> assets = {quad, white, lean, avatar, controller};
    for (Object* asset : assets)
        sceneAssets.Add(*asset);

    MonoManager& manager = *made.Asset<MonoManager>();
    // The game has no script of its own, so no third assembly is listed, no script is stored and
    // nothing is copied into Managed.
    manager.SetAssemblyNames({"TavloEngine.dll", ""});
    made.ActivateAndAddScripts({&cameraObject, &lightObject, &root});
    SceneWriter scene;
    scene.Add(made.FlatAmbient(ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F)));
    for (GameObject* top : {&cameraObject, &lightObject, &root})
        scene.AddHierarchy(*top);
    for (Object* asset : assets)
        scene.AddExternal(*asset, kSceneAssetsFile, sceneAssets.GetLocalID(*asset));

    GlobalGameManagersTestFiles files = MakeGameSettingsFiles();
    SceneWriter managers;
    managers.Add(manager, ManagerContext::kMonoManager + 1);
    AddDefaultManagers(made, files, managers);
    // The managers are appended first, because WriteGameFiles writes out what files holds at that
    // moment; if appending fails, nothing is written.
    return managers.AppendTo(files.managers, error) &&
           WriteGameFiles(made, folder, scene, sceneAssets, files, true, error);
}
