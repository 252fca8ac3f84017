#pragma once
// The animation module's interface as other modules see it (published while the module is
// initialised), and the skin-matrix job that skinned renderers run over an Animator's skeleton.
#include "Runtime/Animation/AnimationBinding.h"

struct CalculateSkinMatricesTask;

class VelkranAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) override;
    // Fails, logging why, when a hash is not a node of the Animator's avatar skeleton.
    bool PathHashesToIndices(Tavlo::Component& animator, const uint32_t* hashes, size_t count,
                             uint16_t* indices) override;
    // The Animator's pose fence: a skin job depends on it and then takes its place, so that the next
    // write of the pose waits for the job.
    JobFence* GetReadWriteGlobalSpaceSkeletonPoseFence(Tavlo::Component& animator) override;
    void SetAnimatorEventCallback(Tavlo::Component& animator, void (*callback)(void*, int), void* receiver,
                                  bool add) override;
};

// Matrix k = (inverse of the root node's translation and rotation) × global pose of bone k × bind pose
// k, or the global poses alone, from an optimised Animator's skeleton pose; with no pose to read the
// output is identity. The caller owns the task and its mesh reference.
void DoCalculateAnimatorSkinMatrices(CalculateSkinMatricesTask* task);
