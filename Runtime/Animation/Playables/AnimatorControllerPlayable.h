#pragma once
// The node that runs an Animator's controller: its graph is one clip node per state motion below
// it; UpdateGraph advances the machine by a delta (the director's frame preparation calls it with
// the frame's delta) and evaluation blends the clip nodes into the value set.
//
// Least real so far: one layer whose machine plays the controller's first clip at weight 1, its
// time advanced by delta times the input's speed; no parameters, transitions or behaviours.
#include "Runtime/Animation/Playables/AnimationPlayable.h"

class AnimationClipPlayable;
class RuntimeAnimatorController;

class AnimatorControllerPlayable : public AnimationPlayable
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;
    // Builds the graph for the controller (null tears it down).
    void SetAnimatorController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }
    bool IsInitialized() const { return m_Controller != nullptr; }
    void UpdateGraph(float deltaTime);
    void PrepareFrame(const FrameData& frame, Playable* output) override;
    void GetAnimationClips(std::vector<AnimationClip*>& clips) const override;
    // The controller input's speed (1 at creation).
    float m_Speed = 1.0f;
    // The playing state's time, in seconds.
    float GetStateTime() const { return m_StateTime; }

private:
    void ClearGraph();
    RuntimeAnimatorController* m_Controller = nullptr;
    AnimationClipPlayable* m_StatePlayable = nullptr;
    float m_StateTime = 0.0f;
};
