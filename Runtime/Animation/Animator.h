#pragma once
// Animator (persistent class 95): the component that animates its game object and the hierarchy
// below it. It plays its controller (or a graph a script binds to it) through the director: every
// Animator of a stage is evaluated in one batch, the FK pass in the animation-begin stage (one
// evaluation job per Animator), the write pass in the animation-end stage (update mode 1: the two
// fixed-update stages instead).
//
// Root motion: with it applied (or taken by an "OnAnimatorMove" script, or with clips that carry
// motion curves) the clips' root or motion curves move the Animator's avatar transform, which
// starts where the game object stands; the step's move turns into world deltas and velocities; after
// the evaluation scripts' "OnAnimatorMove", the state behaviours' move messages, or the built-in
// path (body components through "OnAnimatorMoveBuiltin", else the transform) apply it.
//
// Culling: with a culling mode other than none the Animator tracks the renderers of its hierarchy
// (their visibility events) and counts as visible while one of them is seen. Unseen, mode 1 still
// evaluates but writes nothing, mode 2 pauses its graph and is not evaluated; coming into view, it
// is caught up and written at once, in the frame it is seen.
//
// The renderer property values its clips animate are cleared when it is deactivated. Transforms
// are written on the main thread. Main thread, except the evaluation jobs, each of which touches
// only its own Animator's data sets and graph.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/AffinePose.h"
#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

class AnimationClip;
class AnimationPlayable;
class AnimatorControllerPlayable;
class PlayableAllocator;
class Transform;
struct AnimatorStateInfo;
struct AnimatorTransitionInfo;
struct MessageData;
namespace velkran::animation
{
struct BlendTreeConstant;
struct BlendTreeWorkspace;
struct ControllerConstant;
struct ControllerWorkspace;
} // namespace velkran::animation
namespace TavloEngine
{
namespace Animation
{
struct AnimatorGenericBindingConstant;
struct AvatarBindingConstant;
struct AnimationSetBindings;
} // namespace Animation
} // namespace TavloEngine

class Animator : public DirectorPlayer
{
    TAVLO_DECLARE_OBJECT(Animator, DirectorPlayer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum UpdateMode
    {
        kUpdateWithGameTime = 0,
        kUpdateWithPhysics = 1,
        kUpdateWithUnscaledTime = 2
    };
    enum CullingMode
    {
        kCullingNone = 0,
        kCullingSkipWrites = 1,
        kCullingPause = 2
    };
    enum StateFlags : uint32_t
    {
        kInAnimatorMove = 1u << 1,
        kInIKPass = 1u << 2,
        kFiringEvents = 1u << 3,
        kWritingProperties = 1u << 4
    };

    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;
    // Registers the change notices of controllers, clips and avatars: each drops the data sets,
    // which are built again when next needed.
    static void InitializeClass();
    static void CleanupClass();
    // After the script domain was reloaded: every loaded Animator drops its curve bindings (script
    // fields are bound by their instance's address, and a reload frees the instances), which the
    // next evaluation builds again.
    static void ClearBindingsOnDomainReload();
    // Drops the curve bindings and what was built of them; the next Prepare builds everything again.
    void ClearBindings();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Drops every data set and, when the game object is active, builds them again.
    void Rebind(bool writeDefaults);
    void ClearObject();
    void CreateObject();
    // Builds what is missing; true when the Animator can be evaluated.
    bool Prepare();
    bool IsInitialized() const { return m_AvatarInitialized && m_GenericBindings != nullptr; }
    // Poses the hierarchy with a non-legacy clip at time (wrapped as the clip's state would wrap it)
    // through bindings of that clip alone; false when the clip cannot be sampled this way.
    bool Sample(AnimationClip& clip, float time);
    // A muscle curve's value (by the id of its name) as the last Sample left it, 0 before any; false
    // without a loaded avatar, for a name that is no muscle curve, or for a body or hand muscle of
    // an avatar that is not humanoid.
    bool GetMuscleValue(uint32_t muscleId, float& value) const;

    RuntimeAnimatorController* GetRuntimeAnimatorController() const { return m_Controller; }
    Avatar* GetAvatar() const { return m_Avatar; }
    // Rebinds with the new avatar (none evaluates yet: its constant is not read).
    void SetAvatar(Avatar* avatar);
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    // Layers of the controller's node: 0, -1 (weight) or false without one.
    int GetLayerCount() const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    bool IsInTransition(int layer) const;
    // Jumps or fades to a state at the controller's next update (see the controller node's
    // GotoState) on every controller node of the bound graph; nothing without a controller.
    void GotoState(int layer, int stateHash, float normalizedTime, float transitionDuration, float transitionTime);
    void GotoStateInFixedTime(int layer, int stateHash, float fixedTime, float transitionDuration,
                              float transitionTime);
    // which: 0 current, 1 next, 2 exit state. False, info untouched, without the state.
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const;
    // The first controller node's name of the layer's current (or next) state; "" without one.
    std::string GetAnimatorStateName(int layer, bool current) const;
    // The name the controller gives an identifier, through the own controller node; "" without a
    // controller.
    std::string ResolveHash(int id) const;
    float GetSpeed() const { return m_Speed; }
    // With the recorder off a speed not above 0 is held at 0; recording, a negative speed plays
    // the recording back.
    void SetSpeed(float speed);

    // The recorder: off, playing back, or recording a frame (avatar and controller memory) after
    // each update. Recording needs an initialised Animator and is refused while playing back;
    // playing back is refused while recording.
    enum RecorderMode
    {
        kRecorderOff = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2
    };
    void StartRecording(int frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    int GetRecorderMode() const { return m_RecorderMode; }
    float GetRecorderStartTime() const { return m_Recorder.StartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.StopTime(); }
    // The time played back (-1 unless playing back).
    float GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    // Only while playing back: poses the Animator as recorded at time at its next update.
    void SetPlaybackTime(float time);
    bool IsPlayingBack() const
    {
        return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f);
    }
    bool IsAutoPlayingBack() const { return m_RecorderMode == kRecorderRecord && m_Speed < 0.0f; }

    // Target matching: bends the root motion of layer 0's current state so that a body part
    // (target 0 root, 1 body, 2-5 the IK goals) reaches position and rotation, by the weights, at
    // the state's normalised time end, starting at start.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target, const Vector3f& positionWeight,
                     float rotationWeight, float start, float end);
    // complete: the next step puts the object on the target and ends the match; else it ends now.
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    // The stored request: its window start in layer 0's time line, the target time that ends it
    // and the rotation to reach.
    float GetMatchStartTime() const { return m_MatchStartTime; }
    float GetTargetNormalizedTime() const { return m_TargetTime; }
    const Quaternionf& GetMatchRotation() const { return m_MatchRotation; }
    bool IsInMatchTargetState() const;
    // A match is active and layer 0 of the controller's node is fading or has left the match state.
    bool ShouldInterruptMatchTarget() const;
    // Script-given indices: an IK goal (0-3), a match target (0 root, 1 body, 2-5 the goals).
    static bool ValidateGoalIndex(int goal) { return goal >= 0 && goal < velkran::human::HumanPose::kGoalCount; }
    static bool ValidateTargetIndex(int target) { return target >= 0 && target < 6; }
    // The avatar input's target and its normalised time (target 0-5, initialised Animators only).
    void SetTarget(int target, float normalizedTime);
    // Counts of the curves of the clips the controller plays, or "Not initialized".
    std::string GetStats();
    // "Instance memory: " and the memory the Animator's bound state takes, or "Not initialized"
    // without curve bindings.
    std::string GetPerformanceHints() const;
    size_t GetRuntimeMemorySize() const override;
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode);
    // Restarts a playing graph in the stages of the current update mode.
    void OnUpdateModeChanged();
    int GetCullingMode() const { return m_CullingMode; }
    // A changed mode rebuilds the renderer tracking and the graph's play state.
    void SetCullingMode(int mode);
    // True while a tracked renderer is seen; always with culling mode none.
    bool IsVisible() const { return m_Visible; }
    // Renderer instance identifiers: those tracked for visibility, those whose materials the
    // bindings animate.
    const std::vector<int>& GetContainedRenderers() const { return m_ContainedRenderers; }
    const std::vector<int>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }
    // The renderers that the material-property binding of the renderer class reaches, in binding
    // order, a target repeated right after itself listed once.
    static void CollectAnimatedRenderers(const TavloEngine::Animation::AnimatorGenericBindingConstant& bindings,
                                         std::vector<int>& renderers);
    // A visibility change of the tracked renderers; coming into view while the world plays with
    // time running catches the Animator up (evaluated as needed and written) at once.
    void SetVisibleRenderers(bool visible);
    void Deactivate(DeactivateOperation operation) override;
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // A change clears the Animator's bound state: it is built for the new kind when next needed.
    void SetHasTransformHierarchy(bool value);

    // Root motion of the last evaluation, in world space (zero and identity without it).
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    // For a target that is an IK goal, turned into the frame scripts see goals in.
    Quaternionf GetTargetRotation() const;
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    // The avatar transform the evaluation moves (zero and identity when not initialised); setting it
    // takes effect when initialised.
    Vector3f GetAvatarPosition() const;
    Quaternionf GetAvatarRotation() const;
    void SetAvatarPosition(const Vector3f& position);
    void SetAvatarRotation(const Quaternionf& rotation);
    void SetAvatarScale(const Vector3f& scale);
    // The last motion's gravity weight; 0 when not initialised or without root motion.
    float GetGravityWeight() const;
    // Whether a component of the game object handles "OnAnimatorMove".
    bool SupportsOnAnimatorMove();
    // Only inside the move step: offers the motion to the object's body components and, when none
    // takes it and the avatar moves or turns, moves the transform to the avatar transform.
    void ApplyBuiltinRootMotion();
    // The avatar asset's answers: false, 1 and 0 without a loaded one (a human scale of 1 for a
    // generic avatar too).
    bool IsHuman() const { return Human() != nullptr; }
    float GetHumanScale() const { return Human() != nullptr ? Human()->constant->m_Human.m_Scale : 1.0f; }
    bool HasRootMotion() const;
    bool IsOptimizable() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // The avatar transform's scale; (1, 1, 1) when not initialised.
    Vector3f GetAvatarScale() const;
    // The transform the avatar animates: the game object's own.
    Transform* GetAvatarRoot() const;
    // A human bone's transform (body bones 0-23, then the fingers: 15 of the left hand, 15 of the
    // right); null without a human avatar or where the avatar maps none. An optimised hierarchy answers
    // with the exposed transform of the bone's node, if one was kept.
    Transform* GetBoneTransform(int humanBone) const;
    // Whether transform is one of the human avatar's skeleton transforms (optimised: an exposed one
    // that stands on a node of its own).
    bool IsBoneTransform(const Transform* transform) const;
    // Whether the clips' curves write the root transform's own position or rotation.
    bool IsRootTranslationOrRotationControllerByCurves() const;
    // The avatar skeleton for renderers that name their bones by path hash: the node index of each
    // hash (false when one is not a node of the avatar's skeleton, or there is no avatar).
    bool SkeletonIndicesOfPathHashes(const uint32_t* hashes, size_t count, uint16_t* indices) const;
    // An optimised hierarchy's skeleton pose, one global matrix per node, and node's global rotation:
    // this frame's once it is written, else one made from the avatar's default pose at the avatar
    // transform and handed out in temporary for FreeGlobalSpaceSkeletonPose. Null without a skeleton
    // (a transform hierarchy has none: its bones are transforms). Any thread, ordered against the
    // write by the pose fence.
    const math::AffinePose* GetGlobalSpaceSkeletonPose(math::AffinePose*& temporary, int node,
                                                       Quaternionf& rotation) const;
    static void FreeGlobalSpaceSkeletonPose(math::AffinePose* pose);
    // The fence of the last job that reads the skeleton pose: its next write waits for it.
    JobFence& GetReadWriteGlobalSpaceSkeletonPoseFence() { return m_ReadWriteGlobalSpaceSkeletonPoseFence; }
    // Receivers told when the Animator's bound state is cleared (event 3), so that they drop what they
    // cached of it; a receiver is added once. Main thread.
    using EventCallback = void (*)(void* receiver, int event);
    void SetEventCallback(EventCallback callback, void* receiver, bool add);
    // The avatar input's settings (false, 0 and no effect when not initialised).
    bool GetLayersAffectMassCenter() const { return IsInitialized() && m_LayersAffectMassCenter; }
    void SetLayersAffectMassCenter(bool value);
    float GetFeetPivotActive() const { return IsInitialized() ? m_FeetPivotActive : 0.0f; }
    void SetFeetPivotActive(float value);
    bool GetStabilizeFeet() const { return IsInitialized() && m_StabilizeFeet; }
    void SetStabilizeFeet(bool value);
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    // Inside the IK callbacks ("OnAnimatorIK" and the state behaviours' IK messages).
    bool IsInIKPass() const { return (m_StateFlags & kInIKPass) != 0; }
    // The human pose the IK pass solves, in world space: its body (the hips), the four goals (left
    // foot, right foot, left hand, right hand: place, rotation, their weights, the knee or elbow
    // hint and its weight) and the look-at target and weights. Without a human avatar, or for a goal
    // outside 0-3, the getters answer zero, the identity or 0 and the setters do nothing.
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetGoalPosition(int goal) const;
    void SetGoalPosition(int goal, const Vector3f& position);
    // Through the goal's fixed orientation offset: a rotation set reads back the same.
    Quaternionf GetGoalRotation(int goal) const;
    void SetGoalRotation(int goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int goal) const;
    void SetGoalWeightPosition(int goal, float weight);
    float GetGoalWeightRotation(int goal) const;
    void SetGoalWeightRotation(int goal, float weight);
    Vector3f GetHintPosition(int hint) const;
    void SetHintPosition(int hint, const Vector3f& position);
    float GetHintWeightPosition(int hint) const;
    void SetHintWeightPosition(int hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtClampWeight(float weight) { SetLookAtWeight(0, weight); }
    void SetLookAtBodyWeight(float weight) { SetLookAtWeight(1, weight); }
    void SetLookAtHeadWeight(float weight) { SetLookAtWeight(2, weight); }
    void SetLookAtEyesWeight(float weight) { SetLookAtWeight(3, weight); }
    // A human bone's local rotation in the pose the IK pass solves (bones as GetBoneTransform).
    void SetBoneLocalRotation(int humanBone, const Quaternionf& rotation);
    // The avatar memory's pivot weight, where the feet pivot stands between the feet (halfway
    // without a human avatar; 0 when not initialised).
    float GetPivotWeight() const;
    // Whether the clips' events are fired (true at creation).
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    // The controller's constant, through the Animator's own controller node (null without a
    // controller or its node).
    const velkran::animation::ControllerConstant* GetControllerConstant() const;
    // That node's machines' scratch, under the same condition.
    velkran::animation::ControllerWorkspace* GetControllerWorkspace() const;
    // The controller's clip layout (null without a loaded controller) and the behaviours of the own
    // controller node (none without a controller).
    TavloEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() const;
    const std::vector<int>& GetStateMachineBehaviours() const;
    // The blend tree a state of the controller plays in a layer and the workspace it is evaluated
    // in (see the controller node's); both left as they are without a controller or its node.
    void GetRootBlendTreeConstantAndWorkspace(int layer, int stateHash,
                                              const velkran::animation::BlendTreeConstant*& tree,
                                              velkran::animation::BlendTreeWorkspace*& workspace) const;
    const velkran::ValueArray& GetValues() const { return Values(); }

    // A script's manual step: advances the controller by deltaTime, evaluates and writes at once,
    // enabled or not; nothing for an inactive game object.
    void UpdateWithDelta(float deltaTime);

    // Controller parameters, by name hash, on the controller nodes of the graph bound to the
    // Animator: setters address all of them and combine their GetSetValueResult bits (1 done, 2 the
    // type differs, 4 no such parameter, 8 not initialised, 16 driven by a curve; 0 when the graph
    // holds no controller node, 64 when nothing is bound); getters ask the first. The out value is
    // cleared first.
    enum GetSetValueResult
    {
        kParameterIsValid = 1,
        kParameterMismatchType = 2,
        kParameterDoesNotExist = 4,
        kAnimatorNotInitialized = 8,
        kParameterIsControlledByCurve = 16,
        kAnimatorHasNoControllerPlayable = 64
    };
    // The controller nodes of the bound graph, depth first from its root (each once).
    void CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& nodes) const;
    // The first of them, or null: what the queries of layers, states and parameters ask.
    AnimatorControllerPlayable* GetFirstControllerPlayable() const;
    bool HasParameter(int id) const;
    int GetFloat(int id, float& value) const;
    // A float parameter as the last Sample left it (its controller's default unless one of the
    // clip's curves drives it): 64 without a played graph, 8 before a sample, 4 for no such
    // parameter, else 1.
    int GetFloatFromSample(int id, float& value);
    int SetFloat(int id, float value);
    // Moves the float towards target by a damper of dampTime over deltaTime (at once for a damp
    // time of 0 or below).
    int SetFloatDamp(int id, float target, float dampTime, float deltaTime);
    int GetInteger(int id, int& value) const;
    int SetInteger(int id, int value);
    int GetBool(int id, bool& value) const;
    int SetBool(int id, bool value);
    // 16 for a parameter a curve drives, else as the other parameter calls answer.
    int ParameterControlledByCurve(int id) const;
    int SetTrigger(int id);
    int ResetTrigger(int id);
    // A failed parameter call tells the script nothing more: the call returns the cleared value.
    void ValidateParameterString(int, const char*) const {}
    void ValidateParameterID(int, int) const {}
    // The CRC-32 of the name's UTF-8 bytes; 0 for null and for the empty name.
    static int ScriptingStringToCRC32(const char* name, size_t length);

    // Director player: the FK pass in the prepare stage, the write pass after it.
    void GetStages(std::vector<StageDesc>& stages) override;
    void SetPrepareStage() override;
    DirectorUpdateMode GetTimeUpdateMode() const override;
    static void BatchedFKPass(std::vector<DirectorJob>& jobs);
    static void BatchedIKPass(std::vector<DirectorJob>& jobs);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // What one Animator's avatar evaluation works on: a copy of its avatar's constant in the set's
    // allocator (without an avatar an empty constant made for it: m_OwnsConstant), and the memory, input,
    // workspace and output made from it; the output's bindings part (values, mask, motion) comes and
    // goes with the bindings. With a transform hierarchy a human avatar's set also binds each avatar
    // skeleton node to its transform (null where none is named so; node 0 is the Animator's own).
    struct AvatarDataSet
    {
        // Blocks from allocator, or from an allocator of the set's own without one (null when it
        // cannot be had: nothing can be set up then).
        explicit AvatarDataSet(velkran::memory::Allocator* allocator = nullptr);
        ~AvatarDataSet();
        AvatarDataSet(const AvatarDataSet&) = delete;
        AvatarDataSet& operator=(const AvatarDataSet&) = delete;
        // The constant and the four records; a null avatarConstant makes the empty one. False, with
        // nothing left, when a block cannot be had.
        bool Setup(const velkran::animation::AvatarConstant* avatarConstant, bool hasTransformHierarchy);
        // The output's bindings part for the layout (the motion output too: root motion is chosen
        // frame by frame); false, with none, when a block cannot be had.
        bool AllocateForBindings(const velkran::ValueArrayConstant& layout);
        void DeallocateForBindings();
        // Destroys the records and the constant.
        void Reset();
        bool IsHuman() const { return constant != nullptr && constant->IsHuman(); }
        const std::vector<Transform*>& Transforms() const;

        PlayableAllocator* ownAllocator = nullptr;
        velkran::memory::Allocator* allocator = nullptr;
        velkran::animation::AvatarConstant* constant = nullptr;
        bool m_OwnsConstant = false;
        velkran::animation::AvatarMemory* memory = nullptr;
        velkran::animation::AvatarInput* input = nullptr;
        velkran::animation::AvatarWorkspace* workspace = nullptr;
        velkran::animation::AvatarOutput* output = nullptr;
        // The normal mode's bone per skeleton node; a destroyed bone sets itself to none.
        TavloEngine::Animation::AvatarBindingConstant* bones = nullptr;
    };

protected:
    void ThreadedCleanup() {}

private:
    // The skeleton pose, avatar binding constant, last sample, generic and set bindings and event
    // infos made from the bindings, released once no skin job reads the pose.
    void ReleaseBindingRecords();
    // The evaluation constant's layout, defaults, clip table, avatar and skeleton map: the binding's
    // (none for null).
    void PointEvaluationAtBindings(const velkran::animation::ControllerBindingConstant* binding);
    // The first animation node of the graph played (through nodes of other kinds, by input 0); null
    // for the Animator's own controller node, or when nothing plays.
    AnimationPlayable* PlayedScriptGraph() const;
    // Binds the played script graph anew when it changed or was rewired since it was bound (the
    // FK pass, before the evaluation).
    void BindPlayedScriptGraph();
    // Binds the script graph it plays and is let to play (enabled, active, not stopped).
    bool PlaysBoundGraph() const;
    // Lets go of the bound graph's claim, when it holds it.
    void ReleaseBoundGraph();
    bool HasBoundGraph() const { return m_BoundGraph != nullptr && m_BoundGraphHandle.IsValid(); }
    // The step of the last update of what the Animator evaluates.
    float GetGraphDeltaTime() const;
    void InitializeVisibilityCulling();
    void RecomputeContainedRenderersRecurse(Transform& transform);
    bool IsAnyRendererVisible() const;
    void RemoveContainedRenderer(int instanceID);
    void ClearContainedRenderers();
    void ClearRelatedPropertyBlocks();
    void SyncPlayStateToCulling();
    bool IsCulledAndPaused() const { return !m_Visible && m_CullingMode == kCullingPause; }
    // The avatar memory's first-evaluation flag (set while there is no memory).
    bool IsFirstEvaluation() const;
    void SetFirstEvaluation(bool value);
    // Keeps the first-evaluation flag only while the step's delta is zero.
    void UpdateFirstEvaluation(float deltaTime);
    static void AnimatorVisibilityCallback(void* animator, void* renderer, int event);
    static void OnComponentAdded(void* receiver, int, MessageData& data);
    // The forced pass of a manual step or a catch-up: the controller advanced by delta and
    // evaluated (with fk), then IK and the writes.
    void EvaluateNow(float deltaTime, bool fk);
    void CreateBindings();
    void CreatePlayableMemory();
    void ProcessAnimationsStep();
    void TargetMatch();
    void SetPlaybackTimeInternal(float time);
    // Before the evaluation of a played-back Animator: the pending playback step.
    void StepPlayback();
    void RecordFrame();
    // kind: an AnimatorControllerPlayable::ParameterKind.
    int GetParameter(int id, int kind, double& value) const;
    int SetParameter(int id, int kind, double value);
    // The jump on every controller node of the bound graph; nothing without a controller.
    void GotoStateOnEveryNode(int layer, int stateHash, float time, float transitionDuration, float transitionTime,
                              bool fixedTime);
    void WriteProperties();
    // The hierarchy back to the pose it had when the curves were bound (the human bones to the
    // avatar's default pose), the float and reference targets to the last evaluated values,
    // without change messages to listeners other than the hierarchy's own.
    void WriteDefaultValuesNoDirty();
    // The animation events of the clips the controller played in its last step, into this game
    // object's scripts, while the Animator stays initialised. A script's call that reaches here
    // again while they fire does nothing. Main thread.
    void FireAnimationEvents();
    // The state behaviours' messages of the last evaluation, masked by messages (enter 1, exit 2,
    // update 4, move 8, IK 16); false when none was handled or no behaviours were set up. Main
    // thread.
    bool FireBehaviours(uint32_t messages);
    // Collects the played graph's controller nodes and gives those met for the first time (the own
    // node aside) their behaviours, for this Animator.
    void SetupGraphBehaviours();
    // True while the played graph is the Animator's own controller node (or nothing).
    bool PlaysOwnNodeOnly() const;
    // After the events and the state messages: the move step, then the controller leaves its first
    // evaluation.
    void EndEvaluation();
    // The move step: "OnAnimatorMove" to scripts, the behaviours' move messages, else the built-in
    // path when root motion is applied; then the avatar transform follows the game object's.
    void ApplyOnAnimatorMove();
    // After the graph: world deltas and velocities from the motion, the avatar transform moved.
    void ComputeRootMotionResults();
    // Whether this frame's evaluation has root motion (and a script takes the move).
    void PrepareRootMotion();
    void ResetRootMotionResults();
    static void ProcessAnimationsJob(void* userData, unsigned index);
    // The main thread's passes over a batch touch every Animator's memory in turn: a later one's is
    // asked for ahead, so that the pass does not wait for each.
    void PrefetchForMainThreadPass() const;
    static void PrefetchAhead(const std::vector<Animator*>& animators, size_t index);
    // The write job: the bound transforms' values and the root's, unnotified, for WriteProperties
    // to leave out. Runs on a worker for an Animator whose hierarchy no other Animator of the batch
    // writes.
    static void WriteJob(void* userData, unsigned index);
    void WriteStep(Transform& root);
    static void WriteTransformsOnWorkers(const std::vector<Animator*>& animators);
    bool m_TransformsWritten = false;
    // Whether WriteProperties writes no transform of its own after the write job's (no float or
    // object curve, no human or skeleton pose).
    bool WritesTransformCurvesOnly() const;
    // The write job found no one to hear of its changes and forgot them: WriteProperties only
    // queues the hierarchy.
    bool m_PendingChangesForgotten = false;

    int m_CullingMode = kCullingNone;
    bool m_Visible = true;
    std::vector<int> m_ContainedRenderers;
    std::vector<int> m_AnimatedRenderers;
    int m_UpdateMode = kUpdateWithGameTime;
    uint32_t m_StateFlags = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    bool m_AvatarInitialized = false;
    // The avatar's records could not be had: not asked for again until the Animator is cleared.
    bool m_AvatarDataSetRefused = false;
    bool m_BehavioursCreated = false;
    bool m_FireEvents = true;
    bool m_HandlesAnimatorMove = false;
    // Whether a component of the game object takes "OnAnimatorMove" or "OnAnimatorIK", asked again
    // only when the game object's message version moves (0: not asked yet).
    struct CachedMessageAnswer
    {
        uint32_t version = 0;
        bool handles = false;
    };
    CachedMessageAnswer m_AnimatorMoveAnswer, m_AnimatorIKAnswer;
    bool WillHandleMessageCached(CachedMessageAnswer& cache, const MessageIdentifier& message);
    // The root the write pass found for WriteProperties, good for that pass only.
    Transform* m_WriteRoot = nullptr;
    bool m_LogWarnings = true;
    bool m_LayersAffectMassCenter = false;
    bool m_StabilizeFeet = false;
    float m_FeetPivotActive = 1.0f;

    AvatarPlayback m_Recorder;
    int m_RecorderMode = kRecorderOff;
    float m_PlaybackDelta = 0.0f;
    float m_PlaybackTime = -1.0f;
    int m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_MatchStartTime = -1.0f;
    int m_MatchStateID = -1;
    Vector3f m_MatchPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_MatchRotation = Quaternionf::identity();
    Vector3f m_MatchPositionWeight = Vector3f(0.0f, 0.0f, 0.0f);
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchInterrupted = false;

    TavloEngine::Animation::AnimatorGenericBindingConstant* m_GenericBindings = nullptr;
    TavloEngine::Animation::AnimationSetBindings* m_SetBindings = nullptr; // the controller's
    AnimationPlayableEvaluationConstant m_EvaluationConstant;
    // The evaluation writes into the avatar output's bindings part; these answer for it (an initialised
    // Animator has one).
    velkran::ValueArray& Values() const { return *m_AvatarDataSet->output->m_Values; }
    velkran::ValueArrayMask& ValueMask() const { return *m_AvatarDataSet->output->m_ValuesMask; }
    velkran::animation::MotionOutput& Motion() const { return *m_AvatarDataSet->output->m_MotionOutput; }
    velkran::animation::xform m_AvatarX;
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf::identity();
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf::identity();
    Vector3f m_PivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    // A graph a script plays on the Animator in place of its controller: its first animation node,
    // and the layout made of its clips (owned).
    AnimationPlayable* m_BoundGraph = nullptr;
    HPlayable m_BoundGraphHandle;
    // The graph played but left alone, another Animator playing it: logged once, nothing evaluated.
    AnimationPlayable* m_RefusedGraph = nullptr;
    TavloEngine::Animation::AnimationSetBindings* m_GraphSetBindings = nullptr;
    // The last evaluation's events (the bound graph's, else the controller's), until fired.
    std::vector<AnimationClipEventInfo> m_GraphEventInfos;
    // The events being fired, swapped with the evaluation's list: the two trade storage every frame,
    // so that firing allocates nothing once both have grown.
    std::vector<AnimationClipEventInfo> m_FiringEventInfos;
    // The controller nodes of the bound graph, collected again by every call that needs them (a
    // script may rewire the graph between two calls): kept only so that no call allocates.
    mutable std::vector<AnimatorControllerPlayable*> m_ControllerPlayables;
    // The walk's own lists, kept for the same reason.
    mutable std::vector<Playable*> m_WalkPending;
    mutable std::vector<Playable*> m_WalkSeen;
    // The played graph's other controller nodes given behaviours, cleaned up with the Animator
    // (those still alive).
    std::vector<HPlayable> m_BehaviourNodes;
    // The nodes FireBehaviours walks (kept so that no call allocates), and how deep calls nest.
    std::vector<AnimatorControllerPlayable*> m_FiringNodes;
    int m_FiringDepth = 0;
    UserList m_ObjectUsers;
    std::vector<std::pair<EventCallback, void*>> m_EventReceivers;

    std::unique_ptr<AvatarDataSet> m_AvatarDataSet;
    // The data set when its avatar is human; null otherwise.
    AvatarDataSet* Human() const
    {
        return m_AvatarDataSet != nullptr && m_AvatarDataSet->IsHuman() ? m_AvatarDataSet.get() : nullptr;
    }
    // The data set of the avatar (or of none); false, with none, when it cannot be made.
    bool SetupAvatarDataSet();
    // An optimised hierarchy's skeleton, which no transforms stand for: the avatar's nodes, the pose
    // the curves start from, this frame's local and global poses (the bindings' skeleton map names
    // each node's value slots). ready: written since the last evaluation began.
    struct SkeletonPoseSet
    {
        velkran::skeleton::Skeleton skeleton;
        velkran::skeleton::SkeletonPoseX basePose;
        velkran::skeleton::SkeletonPoseX defaultPose;
        velkran::skeleton::SkeletonPoseX local;
        math::AffinePose global;
        bool ready = false;
    };
    std::unique_ptr<SkeletonPoseSet> m_SkeletonPose;
    // An optimised hierarchy's exposed transforms, which answer for its bones.
    TavloEngine::Animation::AvatarBindingConstant* m_AvatarBindingConstant = nullptr;
    // What the last Sample left of its clip: the human pose and the motion transform of its values.
    struct SampledPose
    {
        velkran::human::HumanPose pose;
        math::trsX motion;
        // The controller's parameters with what the clip's curves drove (none without a controller).
        velkran::ValueArrayConstantHolder parameterConstant;
        velkran::ValueArray parameters;
    };
    std::unique_ptr<SampledPose> m_LastSample;
    JobFence m_ReadWriteGlobalSpaceSkeletonPoseFence;
    // Whether the avatar has a skeleton for an optimised hierarchy to be evaluated on.
    bool HasSkeletonToEvaluate() const;
    void SetupSkeletonPose();
    // Before an evaluation: the skin jobs reading the last pose end first.
    void BeginSkeletonPoseEvaluation();
    void FollowObjectWithoutRootMotion();
    void WriteSkeletonPose();
    // The graph's motion corrected by the feet pivot (in the job): the movement follows the planted
    // foot.
    void CorrectMotionByFeetPivot();
    // The IK pass of a human avatar, on the main thread: the graph's human pose retargeted onto the
    // avatar's skeleton (foot IK and the hints), solved and written; then, per layer with an IK
    // pass, "OnAnimatorIK" and the behaviours' IK messages, the scripts' goals solved and written.
    // Retargeting and the solver run as jobs over the humans (RetargeterJob, IKJob), the callbacks
    // and the pose writes on the main thread.
    static void IKPass(const std::vector<Animator*>& humans);
    // The pass's main-thread set-up of one human before its retargeting.
    void BeginIKPass();
    // The graph's human pose retargeted onto the avatar's skeleton (any thread; its own records).
    void RetargetStep();
    static void RetargeterJob(void* userData, unsigned index);
    // IKStep of a human still initialised.
    static void IKJob(void* userData, unsigned index);
    // The retargeting takes the whole body's pose (not layered, or layers move the mass centre).
    bool m_RetargetWholeBody = true;
    // A human's bones' local poses when the data set bound them: what writing the defaults puts
    // back. Goes with the data set.
    std::unique_ptr<velkran::skeleton::SkeletonPoseX> m_BonesPose;
    // The human write of the IK pass, on the bones or, optimised, on the skeleton pose.
    void WriteIKPose();
    // Whether some controller node the pass collected asks for an IK pass on the layer.
    bool LayerHasIKPass(int layer) const;
    // The layer's IK callbacks: "OnAnimatorIK" with the layer, then the behaviours' IK messages.
    void ApplyOnAnimatorIK(int layer);
    // When asked for: the look-at and goal IK, then the limbs' twists and the avatar pose.
    void IKStep();
    // The pose scripts set goals in, and one of its goals; null without a human avatar or for a
    // goal outside 0-3.
    velkran::human::HumanPose* HumanPoseForIK() const;
    velkran::human::HumanGoal* GoalForIK(int goal) const;
    // Lane 0 clamp, 1 body, 2 head, 3 eyes.
    void SetLookAtWeight(int lane, float weight);
    // The avatar skeleton's pose written to its transforms, when one is pending (main thread).
    void WriteHumanPose();
};

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", TransferMetaFlags(0x800000));
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", TransferMetaFlags(0x800000));
    if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
    {
        // Older data said whether the Animator animates physics; that is update mode 1.
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        m_UpdateMode = animatePhysics ? kUpdateWithPhysics : kUpdateWithGameTime;
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", TransferMetaFlags(0x800000));
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      TransferMetaFlags(0x800000));
    transfer.Align();
}
