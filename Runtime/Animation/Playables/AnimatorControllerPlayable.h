#pragma once
// The node that runs an Animator's controller. Its input 0 is a layer mixer whose input port i is
// layer i's transition node (a mixer; a layer without a machine keeps an empty port at weight 0),
// weighted by the layer's weight (layer 0 whole) and laid by the layer's blending mode under its
// body mask. A transition node's input 0 is the
// mixer of the state the layer plays, input 1 the mixer of a transition's destination, input 2 a
// pose node; each state mixer has a clip node per leaf of the largest blend tree of the layer's
// machine in its motion set and a last pose input. UpdateGraph advances every machine by a delta
// (the director's frame preparation calls it with the frame's delta); the machines weight and
// rewire those nodes and give the state mixers their clips; the node gives the clip nodes their
// times from their state's blend.
//
// The node holds its Animator's parameter values (the controller's defaults at each rebuild);
// triggers that a taken transition tested are cleared once every machine ran. A layer mixes the
// weighted clips of its current state; during a transition those of the destination, and the
// layer fades from the one to the other by the transition's progress (a value one side leaves
// unwritten fades from or to its default; a side that weights nothing leaves the layer to the other,
// counting by the fade's share). A transition that interrupts another fades from the pose the layer
// had when it was interrupted (captured by the transition node's pose input, then at input 0). Layers after the first
// are laid over it by their weight: an override layer moves the values it writes towards its own, an additive one adds
// its clips' differences from their reference poses (rotations composed). Root motion mixes as the values do (a
// side's clips by their weights, the fade by its progress, an override layer by its weight); a frozen or held pose and
// an additive layer carry none. A human's pose is laid by the same rule under each layer's body mask (the first
// layer's leaves what its mask excludes neutral). Least real so far: no skeleton masks, no synced layers, no
// mirroring, a mix of clips whose weights sum below 1 is normalised.
//
// The controller's state machine behaviours are cloned per node (shared ones are used as they are)
// and called through the node's behaviour player: the machines' nested-machine messages while they
// run, the state messages by the Animator after the evaluation. A node with behaviours is prepared
// on the main thread. A behaviour may change or clear the controller from inside UpdateGraph: the
// node is no longer initialised at once, the evaluation stops, and the rebuild waits for the end
// of UpdateGraph. Main thread, except PrepareFrame (the director's preparation, on a worker for a
// node without behaviours) and ProcessAnimation (the Animator's job).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/PlayableAllocator.h"
#include "Runtime/Animation/Playables/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Velkran/ControllerMemory.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/StateMachine.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"

class AnimationClipPlayable;
class AnimationMixerPlayable;
class AnimationPosePlayable;
class MonoBehaviour;
struct MonoClass;
class RuntimeAnimatorController;

// What scripts read of a layer's running transition.
struct AnimatorTransitionInfo
{
    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    float m_NormalizedTime = 0.0f;
    bool m_AnyState = false;
    int32_t m_TransitionType = 0;
};

class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;
    // Rebuilds memory and graph for the controller (null tears them down). A controller whose
    // constant is missing or names machines or motion sets it lacks is not valid (warned once per
    // rebuild) and leaves the node uninitialised.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    AnimatorControllerPlayable* AsControllerPlayable() override { return this; }
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    // False from the moment a controller change waits for the end of UpdateGraph.
    bool IsInitialized() const override { return m_Constant != nullptr && !m_RebuildPending; }
    void UpdateGraph(float deltaTime);
    // 0 until an update advanced time, 1 in that update and until ClearFirstEvaluationFlag, then 2.
    int GetFirstEvaluationState() const { return m_FirstEval; }
    void ClearFirstEvaluationFlag()
    {
        if (m_FirstEval == 1 && IsInitialized())
            m_FirstEval = 2;
    }
    bool IsMultithreadable() const override;

    // Behaviours: the controller's list, each non-shared one cloned for this node (its clones are
    // hidden, hide flags 61), for the owner (the Animator). True when there are behaviours, or
    // when the node is not initialised or already has them.
    bool SetupStateMachineBehaviours(Object* owner);
    // Destroys the clones it made and empties the list; the node's destruction does it too.
    void CleanupStateMachineBehaviours();
    void DeallocateResources() override;
    bool HasStateMachineBehaviour() const override { return !m_Behaviours.empty(); }
    const std::vector<int>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const AnimatorController::StateMachineBehaviourVectorDescription&
    GetStateMachineBehaviourVectorDescription() const override;
    StateMachineBehaviourPlayer& GetBehaviourPlayer() { return m_BehaviourPlayer; }
    // The state messages (enter 1, exit 2, update 4, move 8, IK 16) the last update gave each
    // layer's states, masked by messages, to their behaviours: per layer its current and next state
    // (after a finished fade the state it left and the current one). True when a call was handled.
    bool FireBehaviours(uint32_t messages);
    void PrepareFrame(const FrameData& frame, Playable* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    void GetAnimationClips(std::vector<AnimationClip*>& clips) const override;
    // The controller input's speed (1 at creation).
    float m_Speed = 1.0f;
    // The delta of the last UpdateGraph (0 before the first).
    float GetLastDeltaTime() const { return m_LastDeltaTime; }
    // Played back, the node's time no longer follows the frames: the director's preparation leaves
    // the graph alone and the Animator steps it by the playback delta (PlaybackStep).
    bool IsInPlayback() const { return m_InPlayback; }
    void SetInPlayback(bool value) { m_InPlayback = value; }
    // The frame delta of the director's last preparation, played back or not.
    float GetFrameDeltaTime() const { return m_FrameDeltaTime; }
    // Updates the graph by deltaTime at speed 1 (the playback delta is already scaled).
    void PlaybackStep(float deltaTime);
    int GetLayerCount() const { return m_Constant != nullptr ? int(m_Constant->m_LayerArray.size()) : 0; }
    bool LayerHasIKPass(int layer) const
    {
        return layer >= 0 && layer < GetLayerCount() && m_Constant->m_LayerArray[size_t(layer)].m_IKPass;
    }
    // The layer's machine memory and last output; null for a layer without a machine.
    const velkran::statemachine::StateMachineMemory* GetStateMachineMemory(int layer) const;
    const velkran::statemachine::StateMachineOutput* GetStateMachineOutput(int layer) const;
    // What a recorder keeps of this node at this update (views of its live records).
    velkran::animation::ControllerMemoryState GetControllerMemoryState() const;
    // Takes a recorded image back: each machine's progress (one whose states or motion sets do not
    // fit this controller is kept as it is), the layer weights and the parameters where their
    // sizes match. A machine the image marks for it rebuilds its graph at the next UpdateGraph.
    void SetRecorderData(const velkran::animation::ControllerMemory& image);
    // The windows of clip time the last UpdateGraph played, per layer of weight above 0 its
    // current state's clip and during a transition its destination's; a state entered in that
    // step starts its window just before its start time, so that an event there fires. Moved out
    // (the node's list left empty) for firing on the main thread.
    void TakeEventInfos(std::vector<AnimationClipEventInfo>& infos);
    // False without a message when uninitialised; a layer outside the controller's is warned
    // about ("Invalid Layer Index '%d'") and false.
    bool ValidateLayerIndex(int layer) const;
    // For an invalid layer 1 when it is 0, else 0.
    float GetLayerWeight(int layer) const;
    // Stored as given for a valid layer (evaluation clamps it to 0..1; layer 0 counts whole).
    void SetLayerWeight(int layer, float weight);
    bool IsInTransition(int layer) const;
    // The same without validating the layer.
    bool IsInTransitionInternal(int layer) const;
    // Initialised and a parameter of that identifier exists.
    bool HasParameter(uint32_t id) const;
    // Layer 0's current state time in its clips' seconds (0 without a machine).
    float GetStateTime() const;
    // Asks the layer's machine to jump to a state (hash 0: the current one) at its next update:
    // at a normalised time, or a time in seconds (fixed), fading over duration (normalised or
    // seconds); negative infinity keeps the time of the state playing outside a fade. Layer -1:
    // the first layer whose machine holds the state. A state no layer holds ("Animator.GotoState:
    // State could not be found") or an invalid layer is warned about.
    void GotoState(int layer, int stateHash, float normalizedTime, float duration, float transitionTime);
    void GotoStateInFixedTime(int layer, int stateHash, float fixedTime, float duration, float transitionTime);
    // Whether a request can go to that layer: layer -1 becomes the layer of the state (hash 0: layer
    // 0), warned about when none holds it; false for an invalid layer, one without a machine and a
    // synchronised one.
    bool ValidateGoToState(int& layer, int& stateHash) const;
    // The information of the layer's current (0), next (1) or exit (2) state; false when that
    // state is not there (an invalid layer, or no next state outside a transition).
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    // The information of a state by its index in the layer's machine; false without it.
    bool GetAnimatorStateInfoFromStateIndex(int layer, uint32_t index, AnimatorStateInfo& info) const;
    // The weighted inputs of the mixer that plays the layer's current (or next) state, its pose
    // input left out; 0 for an invalid layer.
    int GetAnimatorClipInfoCount(int layer, bool current) const;
    // The weighted clips of that mixer, by leaf, each weighing its share of the mixer times the
    // state's share of the fade; false for an invalid layer and for the current state while an
    // interrupted fade's pose stands in for it.
    bool GetAnimatorClipInfo(int layer, bool current, std::vector<AnimatorClipInfo>& infos) const;
    // The layer's name from the controller's name table ("" without one); the first layer of the
    // name, -1 when none.
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(const std::string& name) const;
    // The layer's transition node (null for a layer without a machine).
    AnimationMixerPlayable* GetLayerTransitionPlayable(int layer) const;
    // Whether the layer's machine holds a state of that full path, path or name identifier.
    bool HasState(int layer, int stateID) const;
    // The controller's parameters in its order; none when uninitialised.
    std::vector<AnimatorControllerParameter> GetParameters() const;
    // The name the controller's table gives an identifier; "" when none.
    std::string ResolveHash(int id) const;
    // The path of the layer's current state, or of the next one during a transition, from the
    // controller's name table; "" without that state or for an invalid layer.
    std::string GetAnimatorStateName(int layer, bool current) const;
    // The blend tree the last state of the layer's machine whose name, path or full path is
    // stateHash plays in the layer's motion set (null where it has none), and the workspace its
    // machine evaluates trees in (shared by the machine's states); both left as they are for a
    // layer without a machine or a state not there.
    void GetRootBlendTreeConstantAndWorkspace(int layer, uint32_t stateHash,
                                              const velkran::animation::BlendTreeConstant*& tree,
                                              velkran::animation::BlendTreeWorkspace*& workspace);
    const velkran::animation::ControllerConstant* GetControllerConstant() const { return m_Constant; }
    // Where the nodes of its graph live (null before the first graph).
    const PlayableAllocator* GetPlayableAllocator() const { return m_PlayableAllocator; }
    // The machines' scratch of this instance; null while the node is not initialised.
    velkran::animation::ControllerWorkspace* GetControllerWorkspace()
    {
        return IsInitialized() ? m_Workspace : nullptr;
    }
    // The first behaviour whose script class is the class or derives from it (null when none), and
    // the identifiers of all of them in list order.
    MonoBehaviour* GetBehaviour(MonoClass* klass) const;
    std::vector<int> GetBehaviours(MonoClass* klass) const;
    // The running transition's information; false (info untouched) outside a transition.
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const;

    // The Animator's parameter calls, by identifier. Each answers 8 before the controller is built,
    // 1 when the parameter exists with that kind (bool and trigger calls take either of the two),
    // 2 when it has another kind, 4 when there is none (writing nothing then); a write to one a
    // clip's curve drives answers 16 before its kind is looked at.
    enum ParameterKind
    {
        kParameterFloat,
        kParameterInt,
        kParameterBool,
        kParameterTrigger
    };
    // Values as doubles: every int and float parameter value is one exactly; 0 on any failure.
    int GetParameter(uint32_t id, ParameterKind kind, double& value) const;
    // 8 before the controller is built, 4 when there is no such parameter, 16 when a curve of the
    // controller's clips drives it, else 1.
    int ParameterControlledByCurve(uint32_t id) const;
    int SetParameter(uint32_t id, ParameterKind kind, double value);
    // The same by kind, as scripts' playable calls reach them.
    virtual int GetFloat(uint32_t id, float& value) const;
    virtual int SetFloat(uint32_t id, const float& value);
    virtual int GetInteger(uint32_t id, int32_t& value) const;
    virtual int SetInteger(uint32_t id, const int32_t& value);
    virtual int GetBool(uint32_t id, bool& value) const;
    virtual int SetBool(uint32_t id, const bool& value);
    virtual int ResetTrigger(uint32_t id);
    virtual int SetTrigger(uint32_t id);
    // After a parameter call that did not answer 1: one warning per bit of the result (2 another
    // type, 4 none, 8 not initialised, 16 driven by a curve), naming the parameter, under the
    // controller's instance id. The ID form names it "Hash <hash>".
    void ValidateParameterString(int result, const char* name) const;
    void ValidateParameterID(int result, int id) const;

private:
    void RebuildMemory();
    // The slot of a parameter of that kind (a trigger is a bool slot too); the answer code.
    int FindParameter(uint32_t id, ParameterKind kind, bool write, uint32_t& slot) const;
    // Curve-driven parameters take the values the evaluation left for their curves.
    void WriteCurveDrivenParameters(const AnimationPlayableEvaluationConstant& constant,
                                    const AnimationNodeState& output);
    // One layer's nodes: its transition node and its two state mixers, each with its clip nodes by
    // leaf ordinal (whichever of the two the transition node has at which input).
    struct LayerGraph
    {
        AnimationMixerPlayable* transition = nullptr;
        AnimationMixerPlayable* mixers[2] = {nullptr, nullptr};
        std::vector<AnimationClipPlayable*> clips[2];
        // The state mixers' last inputs and the transition node's input 2.
        AnimationPosePlayable* poses[3] = {nullptr, nullptr, nullptr};
    };
    // The state mixer (0 or 1) that plays the layer's current (or next) state now; -1 when none
    // does (no next state outside a transition, no current one while an interruption's pose
    // stands in for it).
    int SideOf(size_t layer, bool current) const;
    // Starts the loads of the layers' nodes before the machines walk them.
    void PrefetchGraph() const;
    // The input of the layer's transition node that the clip queries read for its current (or
    // next) state: 0 for the current one unless its fade just ended (its exit message), else 1;
    // null when the node has no such input or it is empty.
    const Playable* ClipInfoMixer(int layer, bool current, int& port) const;
    // Hands the layer's clip nodes their times; collects their event windows.
    // before: the layer's machine memory as it was before this step.
    // What UpdateLayerClips reads of a machine's memory as it was before the step.
    struct MachineBefore
    {
        uint32_t m_CurrentStateIndex = 0;
        uint32_t m_NextStateIndex = 0;
        uint32_t m_TransitionIndex = 0;
        float m_CurrentStatePreviousTime = 0.0f;
        float m_NextStatePreviousTime = 0.0f;
        bool m_InTransition = false;
    };
    void UpdateLayerClips(size_t layer, const MachineBefore& before);
    // The layers' weights, blending modes and root motion on the layer mixer's records, from the
    // layer weights and the machines' automatic weights.
    void ApplyLayerWeights();
    // Before an evaluation: the pose nodes asked to capture take their layer's last evaluation.
    void CapturePoses();
    // The automatic weight of the layer's motion set (0 without a machine).
    float AutoWeight(size_t layer) const;
    // Whether a clip the layer's mixers weight has motion curves.
    bool PlaysMotionCurves(size_t layer) const;
    // False (logged; nothing of it kept) when the allocator refused the memory of a node.
    bool GenerateGraph();
    void ClearGraph();
    // The error a graph whose memory was refused logs.
    void ReportRefusedGraphMemory() const;
    // A clip node of the graph was refused its sampling memory: the graph goes whole (logged) and
    // the node is uninitialised, as when its nodes were refused. True when it went.
    bool DropGraphIfMemoryRefused();
    int MachineOfLayer(int layer) const
    {
        if (m_Constant == nullptr || layer < 0 || size_t(layer) >= m_Constant->m_LayerArray.size())
            return -1;
        const uint32_t machine = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineIndex;
        return machine == velkran::statemachine::kNone ? -1 : int(machine);
    }
    // Whether a pose node of the layer can ask for its last evaluation this frame or the next.
    bool LayerMayCapture(size_t layer) const;
    // The layer whose go-to-state request a machine takes: the one playing it with the first
    // motion set, else the first naming it; -1 when none does.
    int RequestLayerOfMachine(uint32_t machine) const;
    // Frees the input and the workspace.
    void DestroyInstanceRecords();
    // Makes the memory (m_Constant's) and points the views at it; false when it is refused.
    bool CreateMemory();
    void GotoStateInternal(int layer, int stateHash, float time, float duration, float transitionTime, bool fixedTime);
    // The memory of the nodes the graph is built of (made with the first graph).
    PlayableAllocator* m_PlayableAllocator = nullptr;
    // A clip node of the graph was refused its sampling memory.
    bool m_SamplingMemoryRefused = false;
    RuntimeAnimatorController* m_Controller = nullptr;
    const velkran::animation::ControllerConstant* m_Constant = nullptr;
    // The instance's memory, its own image (one block in m_PlayableAllocator, m_MemorySize bytes): a
    // recorder's snapshot is a copy of it. Null without a constant.
    velkran::animation::ControllerMemory* m_Memory = nullptr;
    size_t m_MemorySize = 0;
    // Its machines' records, per machine (the image's pointer array, found once).
    struct MachineMemories
    {
        OffsetPtr<velkran::statemachine::StateMachineMemory>* pointers = nullptr;
        size_t count = 0;
        size_t size() const { return count; }
        velkran::statemachine::StateMachineMemory& operator[](size_t machine) const { return *pointers[machine]; }
    };
    MachineMemories m_Memories;
    // Made with the memory, in m_PlayableAllocator; null without a constant.
    velkran::animation::ControllerInput* m_Input = nullptr;
    std::vector<float> m_ClipLengths; // per controller clip
    int m_FirstEval = 0;
    bool m_InUpdateGraph = false;
    bool m_InPlayback = false;
    float m_FrameDeltaTime = 0.0f;
    bool m_RebuildPending = false;             // the controller changed inside UpdateGraph
    std::vector<int> m_Behaviours;             // instance identifiers
    std::vector<uint8_t> m_BehaviourIsClone;   // per behaviour: this node cloned it (and destroys it)
    Object* m_PendingBehaviourOwner = nullptr; // behaviours asked for while the rebuild waited
    StateMachineBehaviourPlayer m_BehaviourPlayer{*this};
    std::vector<LayerGraph> m_Graphs; // per layer
    // The node at input 0 that lays the layers; each layer's record points at its body mask.
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    std::vector<velkran::animation::HumanPartMask> m_BodyMasks;
    bool m_HumanPoseLayers = false; // the last evaluation laid human poses
    bool m_HoldsPoses = false;      // a state of the controller does not write defaults
    // The controller's clips as UpdateGraph hands them to the machines, and the clips an override
    // controller plays in their place.
    std::vector<AnimationClip*> m_Clips;
    std::vector<velkran::statemachine::ClipOverride> m_ClipOverrides;
    float m_LastDeltaTime = 0.0f;    // UpdateGraph's
    std::span<float> m_LayerWeights; // per layer, in m_Memory
    // Made with the input, in m_PlayableAllocator; null without a constant.
    velkran::animation::ControllerWorkspace* m_Workspace = nullptr;
    velkran::statemachine::StateMachineOutput& Output(size_t machine) const
    {
        return *m_Workspace->m_StateMachineOutput[machine];
    }
    // The parameters' values: views of m_Memory's float, int and bool sections.
    velkran::ValueArray m_Values;
    // Per parameter, the float value of the controller's clip set that drives it, -1 when none.
    std::vector<int32_t> m_ParameterCurves;
    // Per layer, the values of the controller's clip set it writes (copied as the parameter links
    // are); the layer mixer's record of a layer that writes them all points at none.
    std::vector<velkran::ValueArrayMask> m_LayerValueMasks;
    std::vector<AnimationClipEventInfo> m_EventInfos;
    std::vector<MachineBefore> m_MemoriesBefore; // UpdateGraph's scratch
};

// The first layer of the constant, in order, that is not synchronised and whose machine holds a
// state of that identifier, with the state's index there; false when none does.
bool GetLayerAndStateIndex(const velkran::animation::ControllerConstant& constant, uint32_t stateHash, int& layer,
                           int& stateIndex);
