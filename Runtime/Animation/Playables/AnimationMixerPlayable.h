#pragma once
// The mixing nodes of a controller's graph (and of a script's). A mixer evaluates its weighted
// inputs into one pose: the first weighted input writes the output, each later one moves it towards
// itself by its share of the weight so far (a value one side leaves unwritten fades from or to its
// default); weights that sum to less than 1 leave the rest to the defaults, and with nothing
// weighted the mixer writes nothing (no motion, no pose). The inputs' root motion blends by their
// weights, and a human avatar's poses as the values do. A pose node holds the pose
// it captured when its capture was asked for (the pose its layer had in the evaluation before) and writes it; it
// carries no motion. Evaluation on the Animator's job; weights, captures and rewiring before it, on the thread that
// updates the controller.
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

// The input's node as a node of that kind; null for an empty input or another kind (the clip
// kind: ClipInputNode, beside the clip node).
inline AnimationPlayable* AnimationInputNode(const Playable& node, size_t port)
{
    return CompatibleDescendant(node, port);
}
inline AnimationMixerPlayable* MixerInputNode(const Playable& node, size_t port);
inline AnimationPosePlayable* PoseInputNode(const Playable& node, size_t port);

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() { m_NodeKind = kMixerNode; }
    AnimationMixerPlayable* AsMixerPlayable() override { return this; }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    void AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant) override;
    // Whether some input has a weight above 0.
    bool HasWeightedInput() const
    {
        for (const InputPort& port : InputPorts())
        {
            if (port.input != nullptr && port.weight > 0.0f)
                return true;
        }
        return false;
    }

private:
    velkran::ValueArray m_InputValues; // a later input's evaluation
    velkran::ValueArrayMask m_InputMask;
    bool m_WorkspaceRefused = false; // then only the first weighted input is evaluated
    velkran::animation::MotionOutput m_InputMotion, m_MixMotion;
    velkran::human::HumanPose m_InputHumanPose; // a later input's, for a human avatar
    velkran::human::HumanPose m_MixHumanPose;   // the running blend of the inputs' poses
    // The same for the base poses, blended by the same weights when the output has one.
    velkran::human::HumanPose m_InputHumanPoseBase;
    velkran::human::HumanPose m_MixHumanPoseBase;
};

class AnimationPosePlayable : public AnimationPlayable
{
public:
    AnimationPosePlayable* AsPosePlayable() override { return this; }
    // Asks for a capture: the pose node's owner gives it, before the next evaluation, the pose its
    // layer had in the evaluation before (Capture), and the request is then cleared.
    void RequestCapture() { m_CaptureRequested = true; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    // Takes the pose (with a human, its human pose and base pose too; null: none) and clears the
    // request.
    void Capture(const velkran::ValueArray& values, const velkran::ValueArrayMask& mask,
                 const velkran::human::HumanPose* humanPose, const velkran::human::HumanPose* humanPoseBase = nullptr);
    bool HasPose() const { return m_HasPose; }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    // Makes the node state the pose is held in, for the layout (a pose already captured carried
    // over); refused, the node holds none and captures nothing.
    void AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant) override;
    AnimationPosePlayable() { m_NodeKind = kPoseNode; }
    ~AnimationPosePlayable() override;
    AnimationPosePlayable(const AnimationPosePlayable&) = delete;
    AnimationPosePlayable& operator=(const AnimationPosePlayable&) = delete;

private:
    // Null until allocated (or when refused): then nothing is captured.
    AnimationNodeState* m_State = nullptr;
    bool m_HasHumanPose = false;     // captured from a human source
    bool m_HasHumanPoseBase = false; // and one with a base pose
    bool m_HasPose = false;
    bool m_CaptureRequested = false;
};

inline AnimationMixerPlayable* MixerInputNode(const Playable& node, size_t port)
{
    AnimationPlayable* input = AnimationInputNode(node, port);
    return input != nullptr && input->GetNodeKind() == AnimationPlayable::kMixerNode
               ? static_cast<AnimationMixerPlayable*>(input)
               : nullptr;
}

inline AnimationPosePlayable* PoseInputNode(const Playable& node, size_t port)
{
    AnimationPlayable* input = AnimationInputNode(node, port);
    return input != nullptr && input->GetNodeKind() == AnimationPlayable::kPoseNode
               ? static_cast<AnimationPosePlayable*>(input)
               : nullptr;
}

// Whether the eight mask bytes from mask on are all set (any byte not 0): the section walks take
// such runs without a test per value.
inline bool AllEightSet(const uint8_t* mask)
{
    uint64_t bytes;
    std::memcpy(&bytes, mask, sizeof bytes);
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    return (((((bytes & kLow7) + kLow7) | bytes) >> 7) & 0x0101010101010101ULL) == 0x0101010101010101ULL;
}

// Whether the blends below may take their eight-lane forms on a processor with AVX2 (the default);
// both forms give the same bits, and tests compare them.
void AllowWideBlendLanes(bool allowed);

// Every section of output's values faded towards next by weight (a value one side left unwritten
// fades from or to its default); with onlyWritten the values next left unwritten stay as output
// has them (a layer laid over the ones before it), and a weight of 1 or more copies what next wrote.
void FadeNodeValues(AnimationNodeState& output, const velkran::ValueArray& next,
                    const velkran::ValueArrayMask& nextMask, const velkran::ValueArray& defaults, float weight,
                    bool onlyWritten);
// Only the rotations, as FadeNodeValues with onlyWritten.
void FadeNodeRotations(AnimationNodeState& output, const velkran::ValueArray& next,
                       const velkran::ValueArrayMask& nextMask, const velkran::ValueArray& defaults, float weight);
// An additive layer over output, its values differences from its clips' reference poses: weight
// times the layer's value added to the positions, scales and floats it wrote (onto the defaults
// where output wrote nothing), each rotation it wrote turned by its own weighted, and its integers
// taken where the weight passes one half.
void AddNodeValues(AnimationNodeState& output, const velkran::ValueArray& layer,
                   const velkran::ValueArrayMask& layerMask, const velkran::ValueArray& defaults, float weight);
// The values output wrote moved towards their defaults by weight (a layer counting less than whole).
void FadeNodeValuesToDefaults(AnimationNodeState& output, const velkran::ValueArray& defaults, float weight);

// A layer under a value mask laid over output: the same as velkran::AndValueMask(layerMask, allowed)
// followed by FadeNodeValues (onlyWritten) or AddNodeValues, bit for bit, in one walk of the rows
// that blends the allowed values of a run of eight together.
void LayMaskedNodeValues(AnimationNodeState& output, const velkran::ValueArray& layer,
                         velkran::ValueArrayMask& layerMask, const velkran::ValueArrayMask& allowed,
                         const velkran::ValueArray& defaults, float weight, bool additive);
