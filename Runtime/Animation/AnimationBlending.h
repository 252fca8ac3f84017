#pragma once
// The legacy blend's pieces that tests and the one-shot clip sampling reach.
#include <cstdint>

class AnimationClip;
class AnimationState;
class GameObject;
class Transform;

// Higher layers first; within a layer names descend byte-wise (the longer on a shared prefix).
bool GreaterLayer(const AnimationState* a, const AnimationState* b);
// Each state's share of one value: the mask variant takes state i when bit i is set; the curve
// variant when it is enabled, weighs more than the threshold, blends (mode 0) and has a curve in
// slot curveIndex. Layers take weight highest first; the shares sum to 1 (or are all 0).
void CalculateWeights(AnimationState* const* states, int count, int curveIndex, float* weights, uint32_t mask,
                      bool byMask);
// Writes the clip's values at the wrapped time into the game object's hierarchy at once.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
// Sampling needs no hint to pick between equal Euler rotations: nothing to do.
void SampleEulerHint(Transform& transform, AnimationClip& clip, float time);
