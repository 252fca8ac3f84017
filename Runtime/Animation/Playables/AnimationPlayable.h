#pragma once
// The animation nodes of a playable graph: each evaluates into the Animator's value set. A clip
// node samples its clip; the controller node runs its controller's layers over clip nodes; a node
// that is not an animation node passes its input 0 through.
//
// Least real so far: no mixer nodes, masks or playable rewiring (the controller node evaluates its
// layers' clip nodes itself). Evaluation runs on the Animator's job, one
// graph per thread; connections and allocation on the main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimationMixerPlayable;
class AnimatorControllerPlayable;
class AnimationPosePlayable;

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable() : Playable(kDirectorPlayerTypeAnimation) { m_AnimationNode = this; }
    AnimationPlayable* AsAnimationPlayable() override { return this; }
    // The node's kind, for the controller's own nodes (null for other kinds).
    virtual AnimationClipPlayable* AsClipPlayable() { return nullptr; }
    virtual AnimationMixerPlayable* AsMixerPlayable() { return nullptr; }
    virtual AnimationPosePlayable* AsPosePlayable() { return nullptr; }
    virtual AnimatorControllerPlayable* AsControllerPlayable() { return nullptr; }
    // The same kinds as a tag the node's class sets, for walks that ask every input.
    enum NodeKind : uint8_t
    {
        kOtherNode,
        kClipNode,
        kMixerNode,
        kPoseNode
    };
    NodeKind GetNodeKind() const { return m_NodeKind; }
    // Evaluates the node into output; the base passes input 0 through.
    virtual void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output);
    // Sizes the node's memory for the layout; the base passes it on to every animation input.
    virtual void AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant);
    // Animation nodes are evaluated by their Animator's jobs, never by script callbacks.
    bool IsMultithreadable() const override { return true; }
    void PrepareFrame(const FrameData&, Playable*) override {}
    void Process(int, const FrameData&, DirectorPlayer*, void*) override {}
    virtual void GetAnimationClips(std::vector<AnimationClip*>&) const {}

protected:
    NodeKind m_NodeKind = kOtherNode;
};

// Before a graph evaluation: nothing written yet (and no motion). After it: every value the graph
// did not write takes its default; with root motion, the step's blended displacements become
// velocities over deltaTime (zero for a delta of exactly 0), unless velocities were blended.
void AnimationPlayableEvaluateBegin(AnimationNodeState& output);
void AnimationPlayableEvaluateEnd(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output,
                                  float deltaTime = 0.0f);
