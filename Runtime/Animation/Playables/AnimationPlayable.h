#pragma once
// The animation nodes of a playable graph: each evaluates into the Animator's value set. A clip
// node samples its clip; the controller node runs its controller's layers over clip nodes; a node
// that is not an animation node passes its input 0 through.
//
// A node that is not an animation node is transparent: below it only its input 0 is followed, to
// the first animation node (its compatible descendant). A connection made through Connect or
// Disconnect marks the node's topology as changed, so that the Animator that plays the graph
// builds its bindings again; the nodes' own rewiring goes through the NoTopologyChange forms.
// Evaluation runs on the Animator's job, one graph per thread; connections, topology queries and
// allocation on the main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimationMixerPlayable;
class AnimatorControllerPlayable;
class AnimationPosePlayable;
struct AnimationClipEventInfo;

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
    // The clips of the graph below, in input order (the base collects its inputs').
    virtual void GetAnimationClips(std::vector<AnimationClip*>& clips) const;
    // After an evaluation: the events windows of the clips below, each input at weight x its
    // port's weight (the base passes them on). Runs on the evaluation's thread.
    virtual void PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos);

    // The first animation node reached from input port: itself when it is one, else through the
    // input 0 of each node that is not; null for an empty port or a chain that ends without one.
    AnimationPlayable* GetNextCompatibleDescendant(size_t port) const;
    bool SetInputConnection(Playable* input, int port) override;
    // Whether a node below places the absolute motion (an offset node does); false without inputs.
    virtual bool GetApplyMotionX() const;
    // Whether a connection changed below (or at) this node since it was last pre-processed.
    bool ComputeNeedsBindingRebuilded() const;
    // Before an evaluation with new bindings: clears the topology marks of the graph below.
    void PreProcessAnimation();
    // Connect and Disconnect that leave both ends unmarked, whether or not they succeed.
    static bool ConnectNoTopologyChange(Playable* source, AnimationPlayable* target, int sourceOutputPort,
                                        int targetInputPort);
    static void DisconnectNoTopologyChange(AnimationPlayable* target, int targetInputPort);

    // Where the node's evaluation memory comes from: the "Animation" label's allocator, or the
    // controller's for the nodes of its graph, whose flag a refusal raises (the controller then
    // drops its graph).
    void SetMemoryAllocator(velkran::memory::Allocator* allocator, bool* refused)
    {
        m_MemoryAllocator = allocator;
        m_RefusedFlag = refused;
    }

protected:
    velkran::memory::Allocator& MemoryAllocator() const
    {
        return m_MemoryAllocator != nullptr ? *m_MemoryAllocator : velkran::GetHeapAllocator();
    }
    void ReportMemoryRefused() const
    {
        if (m_RefusedFlag != nullptr)
            *m_RefusedFlag = true;
    }

    NodeKind m_NodeKind = kOtherNode;
    bool m_TopologyChanged = false;

private:
    velkran::memory::Allocator* m_MemoryAllocator = nullptr;
    bool* m_RefusedFlag = nullptr;
};

// The compatible descendant of a node's input port (see GetNextCompatibleDescendant), for the
// nodes' evaluation walks: an animation node at the port is found without a call.
AnimationPlayable* CompatibleDescendantThrough(Playable* input);
inline AnimationPlayable* CompatibleDescendant(const Playable& node, size_t port)
{
    const std::span<const Playable::InputPort> inputs = node.InputPorts();
    Playable* const input = port < inputs.size() ? inputs[port].input : nullptr;
    if (input == nullptr)
        return nullptr;
    AnimationPlayable* const animation = input->GetAnimationNode();
    return animation != nullptr ? animation : CompatibleDescendantThrough(input);
}

// Before a graph evaluation: nothing written yet (and no motion). After it: every value the graph
// did not write takes its default; with root motion, the step's blended displacements become
// velocities over deltaTime (zero for a delta of exactly 0), unless velocities were blended.
void AnimationPlayableEvaluateBegin(AnimationNodeState& output);
void AnimationPlayableEvaluateEnd(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output,
                                  float deltaTime = 0.0f);
