#pragma once
// Human poses laid as layers under a body mask (bit 0 the root, muscle i bit i + 1, the goals 53
// to 56, the hands' fingers 57 and 58, translation freedom i bit 59 + i): the layer mixer's part of
// the whole-pose arithmetic; and the mixers' weighted blend of whole poses. The look-at, goal weights and hints are
// never touched.
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace velkran
{
namespace human
{
// Every part back to neutral (the root and goal transforms the identity, muscles, fingers and
// translation freedoms 0), or only the parts the mask leaves out.
void HumanPoseClear(HumanPose& pose);
void HumanPoseClear(HumanPose& pose, const animation::HumanPartMask& mask);
// destination's muscles, fingers (the 20 muscle values of each hand) and translation freedoms from
// source, and unless valuesOnly its root and goal transforms. The look-at, goal weights and hints
// stay.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool valuesOnly);
// Part by part: what the mask selects is copied from source, what it leaves out is cleared.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, const animation::HumanPartMask& mask);
// The parts the mask selects moved towards the layer's by weight (weight 1 or more: copied;
// 0 or less, or NaN: nothing).
void HumanPoseAddOverrideLayer(HumanPose& pose, const HumanPose& layer, float weight,
                               const animation::HumanPartMask& mask);
// The layer's parts the mask selects added onto the pose, scaled by weight: values added,
// translations moved within the pose's frame, rotations composed after it (weight 0 or less, or
// NaN: nothing; above 1 extrapolates).
void HumanPoseAddAdditiveLayer(HumanPose& pose, const HumanPose& layer, float weight,
                               const animation::HumanPartMask& mask);
// A weighted blend of poses: begin, one node per pose, end. Values and translations add up
// weight times the node's, rotations weight times the node's on the side of the running sum; the
// end normalises the rotations after filling what the weights lack of 1 with the identity.
void HumanPoseBlendBegin(HumanPose& pose);
void HumanPoseBlendNode(HumanPose& pose, const HumanPose& node, float weight);
void HumanPoseBlendEnd(HumanPose& pose, float weightSum);
} // namespace human
} // namespace velkran
