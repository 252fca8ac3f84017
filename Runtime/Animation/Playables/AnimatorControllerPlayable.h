#pragma once
// The node that runs an Animator's controller: per layer a clip node for what its state machine
// plays (input port i is layer i; a layer without a machine keeps an empty port at weight 0).
// UpdateGraph advances every machine by a delta (the director's frame preparation calls it with
// the frame's delta) and hands each clip node its state's time.
//
// The node holds its Animator's parameter values (the controller's defaults at each rebuild);
// triggers that began a transition are cleared once every machine ran. A layer plays the clip of
// its current state's root leaf; during a transition a second clip node (at port layer count +
// layer, weight 0) plays the destination's, and the layer fades from the one to the other by the
// transition's progress (a value one side leaves unwritten fades from or to its default). Layers
// after the first are laid over it by their weight (their stored default weight): an override
// layer moves the values it writes towards its own, an additive one adds its difference from the
// defaults (rotations of an additive layer override). Least real so far: no body or skeleton
// masks, no synced layers, a blend tree plays only a root leaf; no curve-driven parameters are
// written back, no behaviours; events carry no state information. Main thread, except PrepareFrame (the
// director's preparation, on a worker) and ProcessAnimation (the Animator's job).
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"

class AnimationClipPlayable;
class RuntimeAnimatorController;

class AnimatorControllerPlayable : public AnimationPlayable
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;
    // Rebuilds memory and graph for the controller (null tears them down). A controller whose
    // constant is missing or names machines or motion sets it lacks is not valid (warned once per
    // rebuild) and leaves the node uninitialised.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    bool IsInitialized() const { return m_Constant != nullptr; }
    void UpdateGraph(float deltaTime);
    void PrepareFrame(const FrameData& frame, Playable* output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    void AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant) override;
    void GetAnimationClips(std::vector<AnimationClip*>& clips) const override;
    // The controller input's speed (1 at creation).
    float m_Speed = 1.0f;
    int GetLayerCount() const { return m_Constant != nullptr ? int(m_Constant->m_LayerArray.size()) : 0; }
    // The layer's machine memory and last output; null for a layer without a machine.
    const velkran::statemachine::StateMachineMemory* GetStateMachineMemory(int layer) const;
    const velkran::statemachine::StateMachineOutput* GetStateMachineOutput(int layer) const;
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
    // Layer 0's current state time, in seconds (0 without a machine).
    float GetStateTime() const;

    // The Animator's parameter calls, by identifier. Each answers 1 when the parameter exists with
    // that kind, 2 when it has another kind, 4 when there is none (writing nothing then).
    enum ParameterKind
    {
        kParameterFloat,
        kParameterInt,
        kParameterBool,
        kParameterTrigger
    };
    // Values as doubles: every int and float parameter value is one exactly.
    int GetParameter(uint32_t id, ParameterKind kind, double& value) const;
    int SetParameter(uint32_t id, ParameterKind kind, double value);

private:
    void RebuildMemory();
    // The slot of a parameter of that kind (a trigger is a bool slot too); the answer code.
    int FindParameter(uint32_t id, ParameterKind kind, uint32_t& slot) const;
    // The layer plays the clip of the state it shows (the destination during a transition).
    // before: the layer's machine memory as it was before this step.
    void UpdateLayerClip(size_t layer, const std::vector<AnimationClip*>& clips,
                         const velkran::statemachine::StateMachineMemory& before);
    // The layer's current clip into output, faded towards its destination's during a transition.
    void EvaluateLayer(size_t layer, const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output);
    void GenerateGraph();
    void ClearGraph();
    int MachineOfLayer(int layer) const;
    RuntimeAnimatorController* m_Controller = nullptr;
    const velkran::animation::ControllerConstant* m_Constant = nullptr;
    std::vector<velkran::statemachine::StateMachineMemory> m_Memories;  // per machine
    std::vector<velkran::statemachine::StateMachineOutput> m_Outputs;   // per machine
    std::vector<AnimationClipPlayable*> m_LayerPlayables;              // per layer, null without a machine
    std::vector<AnimationClipPlayable*> m_NextPlayables;               // per layer: the destination's clip
    velkran::ValueArray m_FadeValues;                                  // the destination's evaluation
    velkran::ValueArrayMask m_FadeMask;
    velkran::ValueArray m_LayerValues;                                 // a later layer's evaluation
    velkran::ValueArrayMask m_LayerMask;
    std::vector<float> m_LayerWeights;                                 // per layer
    velkran::ValueArray m_Values;                                      // the parameters' values
    std::vector<AnimationClipEventInfo> m_EventInfos;
    std::vector<velkran::statemachine::StateMachineMemory> m_MemoriesBefore; // UpdateGraph's scratch
};
