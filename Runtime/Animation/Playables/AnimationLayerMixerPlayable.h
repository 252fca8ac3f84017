#pragma once
// A node that stacks its inputs as layers: input 0 first, each later input laid over what the
// ones before it wrote by its weight, either overriding (blending from what is there, or the
// default, towards its own values) or adding (its clips evaluate for an additive layer, writing
// their differences from their reference poses, which are added scaled by the weight; rotations
// turn what is there). A layer's value mask limits the values it may write; an additive layer
// moves no root.
// Layers of weight 0 are not evaluated and report no events. A single input is evaluated in place whatever its weight.
// Each layer keeps its own evaluation between frames (what the values it did not write are: their
// defaults); the first layer's values are every layer's base (what a clip that does not write
// defaults leaves unanimated: the first layer's last pose). A layer that may not move the root
// lays no motion. Records and
// connections on the main thread, evaluation on the Animator's job.
#include <cstddef>
#include <vector>

#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerParameters
    {
        // The layer may move the root.
        bool m_RootMotion = true;
        // The layer adds onto the layers below it.
        bool m_Additive = false;
        // The values the layer may write (null: every value); the owner keeps it alive.
        const velkran::ValueArrayMask* m_ValueMask = nullptr;
        // The body parts whose motion the layer may move (null: the whole body); the owner keeps it alive.
        const velkran::animation::HumanPartMask* m_HumanMask = nullptr;
        // The layer's evaluation is kept (for its pose nodes and as the later layers' base); an owner
        // that knows nobody will ask for it spares the copy.
        bool m_Keep = true;
    };

    // The record of an input port: the records grow to the ports connected so far, new ones as
    // above; null past the inputs. Main thread.
    LayerParameters* GetParameters(size_t input);
    // Null past the records (such an input counts as an overriding layer without a mask).
    const LayerParameters* GetParameters(size_t input) const;

    // Lays one evaluated layer (layer's values and mask; its motion and pose when it has them) over
    // output by weight, under the record's body mask: values overridden or added, the motion of an
    // overriding layer, the human pose's parts the mask selects (a hand the human lacks left out).
    // The record's value mask is the caller's to apply first. Both this node and the controller
    // node lay their layers through it. valuesLaid: the caller laid the values itself.
    static void AddLayer(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output,
                         const AnimationNodeState& layer, const LayerParameters& record, float weight,
                         bool valuesLaid = false);
    // A layer's body mask as it is laid: without the hands the human lacks.
    static velkran::animation::HumanPartMask LaidPartMask(const AnimationPlayableEvaluationConstant& constant,
                                                          const velkran::animation::HumanPartMask& bodyMask);

    // What a layer's last evaluation left, in the node state the layer mixer made for it: the
    // values it wrote (the defaults elsewhere), its mask, motion, human pose and, when the output
    // had one, base pose; what the layer's pose nodes capture.
    struct KeptLayer
    {
        AnimationNodeState* m_State = nullptr;
        bool m_HasPoseBase = false;
        bool m_Evaluated = false;
    };
    // Null past the states allocated, for a layer not evaluated since its allocation and for one
    // whose last evaluation was not kept.
    const KeptLayer* GetKeptLayer(size_t input) const
    {
        return input < m_States.size() && m_States[input].m_Evaluated ? &m_States[input] : nullptr;
    }

    AnimationLayerMixerPlayable() = default;
    ~AnimationLayerMixerPlayable() override;
    AnimationLayerMixerPlayable(const AnimationLayerMixerPlayable&) = delete;
    AnimationLayerMixerPlayable& operator=(const AnimationLayerMixerPlayable&) = delete;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    void AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant) override;
    // Only layers that count report events: a layer of weight 0 reports none, even a clip just entered.
    void PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos) override;

private:
    // One fresh node state per input, from the node's allocator: the defaults, nothing written;
    // false, and none, when a block is refused.
    bool AllocateStates(const AnimationPlayableEvaluationConstant& constant);
    void DestroyStates();
    // A layer evaluated in place into output, kept as its state.
    void KeepLayer(size_t port, const AnimationPlayableEvaluationConstant& constant, const AnimationNodeState& output);

    std::vector<LayerParameters> m_Parameters;
    std::vector<KeptLayer> m_States; // one per input, sized at allocation
};
