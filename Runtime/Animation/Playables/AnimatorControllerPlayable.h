#pragma once
// The node that runs an Animator's controller: per layer a clip node for what its state machine
// plays (input port i is layer i; a layer without a machine keeps an empty port at weight 0).
// UpdateGraph advances every machine by a delta (the director's frame preparation calls it with
// the frame's delta) and hands each clip node its state's time.
//
// Least real so far: the machines play their current state's motion-set-0 clip without
// transitions; only layer 0 is evaluated (no layer mixer, masks or blending); no parameters are
// written back, no triggers consumed, no behaviours. Main thread, except PrepareFrame (the
// director's preparation, on a worker) and ProcessAnimation (the Animator's job).
#include <cstdint>
#include <vector>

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
    void GetAnimationClips(std::vector<AnimationClip*>& clips) const override;
    // The controller input's speed (1 at creation).
    float m_Speed = 1.0f;
    int GetLayerCount() const { return m_Constant != nullptr ? int(m_Constant->m_LayerArray.size()) : 0; }
    // The layer's machine memory and last output; null for a layer without a machine.
    const velkran::statemachine::StateMachineMemory* GetStateMachineMemory(int layer) const;
    const velkran::statemachine::StateMachineOutput* GetStateMachineOutput(int layer) const;
    // Layer 0's current state time, in seconds (0 without a machine).
    float GetStateTime() const;

private:
    void RebuildMemory();
    void GenerateGraph();
    void ClearGraph();
    int MachineOfLayer(int layer) const;
    RuntimeAnimatorController* m_Controller = nullptr;
    const velkran::animation::ControllerConstant* m_Constant = nullptr;
    std::vector<velkran::statemachine::StateMachineMemory> m_Memories;  // per machine
    std::vector<velkran::statemachine::StateMachineOutput> m_Outputs;   // per machine
    std::vector<AnimationClipPlayable*> m_LayerPlayables;              // per layer, null without a machine
};
