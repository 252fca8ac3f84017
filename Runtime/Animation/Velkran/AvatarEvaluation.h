#pragma once
// One avatar's evaluation records and its frame steps, after the playable graph has written the
// frame's root motion and human pose into the output: EvaluateAvatarDX measures the root's movement
// and corrects it by the feet pivot, EvaluateAvatarX moves the avatar, EvaluateAvatarRetarget puts
// the human pose on the human skeleton (and sets the foot goals up), EvaluateAvatarIK runs the
// solvers, EvaluateAvatarEnd writes the human skeleton into the avatar skeleton's pose. Records are
// made and freed through the caller's allocator, each part a block of its own (a pose's transforms
// stay on the heap), sized when made; the steps never allocate. One avatar's steps run one after the other on one
// thread; different avatars' on different threads (the constant is only read).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Velkran/AffinePose.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace animation
{
struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false;
    bool m_ApplyFootIK = false;
};

struct AvatarMemory
{
    // The movement steps' fields first: one cache line a frame.
    xform m_AvatarX;
    Vector3f m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    float m_PivotWeight = 0.5f;
    uint8_t m_FirstEval = 1;
    uint8_t m_SkeletonPoseOutputReady = 0;
    xform m_LeftFootX;
    xform m_RightFootX;
};

struct AvatarWorkspace
{
    // Poses of the human skeleton (a human avatar's only).
    skeleton::SkeletonPoseX* m_SkeletonPoseLocal = nullptr;
    skeleton::SkeletonPoseX* m_SkeletonPoseGlobal = nullptr;
    skeleton::SkeletonPoseX* m_SkeletonPoseScratch = nullptr;
    xform m_NextAvatarX;
    // The frame's turn as the movement step measured it, and the angular velocity and time it came
    // from: the move step reuses it while they are unchanged.
    Vector3f m_TurnOfVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    float m_TurnOfDeltaTime = 0.0f;
    Quaternionf m_Turn = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    bool m_ComputeHints = false;
    bool m_RunIK = false;
    bool m_WritePose = false;
};

struct AvatarOutput
{
    // The bindings' values and which of them the frame wrote, and the frame's root motion: made
    // when the bindings are, not with the output.
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    // The avatar skeleton's local pose (a human avatar's, or any without a transform hierarchy),
    // and its global form without a transform hierarchy.
    skeleton::SkeletonPoseX* m_SkeletonPose = nullptr;
    skeleton::SkeletonPoseT<math::affineX>* m_GlobalSkeletonPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    human::HumanPose* m_HumanPoseBase = nullptr; // a human avatar's
    human::HumanPose* m_HumanPose = nullptr;     // a human avatar's
};

// The avatar memory as its stored image: three transforms of 16-byte lanes, the pivot in a 16-byte
// slot, its weight and the two flags, 176 bytes, 16-aligned, without pointers, so that any byte copy
// of it to a 16-aligned place is a whole memory again. Stored as "AvatarMemory": the seven fields,
// the flags as bytes ("UInt8"), then an alignment point; streamed, 140 bytes.
struct alignas(16) AvatarMemoryImage
{
    math::trsX m_AvatarX;
    math::trsX m_LeftFootX;
    math::trsX m_RightFootX;
    math::float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    uint8_t m_FirstEval = 1;
    uint8_t m_SkeletonPoseOutputReady = 0;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AvatarX, "m_AvatarX");
        transfer.Transfer(m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(m_RightFootX, "m_RightFootX");
        math::TransferVector(transfer, m_Pivot, "m_Pivot");
        transfer.Transfer(m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
        transfer.Align();
    }
};
AvatarMemoryImage ImageOfAvatarMemory(const AvatarMemory& memory);
// The image written over image where it lies, every byte of it (the padding after the flags 0).
inline void WriteAvatarMemoryImage(const AvatarMemory& memory, AvatarMemoryImage& image)
{
    const auto lanes = [](const xform& x, math::trsX& to)
    {
        to.t = math::float3(x.t.x, x.t.y, x.t.z);
        to.q = math::float4(x.q.x, x.q.y, x.q.z, x.q.w);
        to.s = math::float3(x.s.x, x.s.y, x.s.z);
    };
    lanes(memory.m_AvatarX, image.m_AvatarX);
    lanes(memory.m_LeftFootX, image.m_LeftFootX);
    lanes(memory.m_RightFootX, image.m_RightFootX);
    image.m_Pivot = math::float3(memory.m_Pivot.x, memory.m_Pivot.y, memory.m_Pivot.z);
    // The last 16 bytes hold the weight, the two flags and padding: zeroed as one, then written.
    constexpr size_t kTail = offsetof(AvatarMemoryImage, m_PivotWeight);
    static_assert(sizeof(AvatarMemoryImage) - kTail == 16);
    std::memset(reinterpret_cast<unsigned char*>(&image) + kTail, 0, 16);
    image.m_PivotWeight = memory.m_PivotWeight;
    image.m_FirstEval = memory.m_FirstEval;
    image.m_SkeletonPoseOutputReady = memory.m_SkeletonPoseOutputReady;
}
AvatarMemory AvatarMemoryOfImage(const AvatarMemoryImage& image);

// Each Create gives null, with what it made given back, when a block cannot be had; each Destroy
// ignores null. The constant sizes the workspace and output only.
AvatarInput* CreateAvatarInput(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
// A human avatar's has three poses of the human skeleton: local, global, scratch (freed the other
// way round).
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
// The avatar skeleton's pose with a human or without a transform hierarchy, its global pose too
// without one; with the human pointer set its base pose, then its pose. The third argument is not
// used. Freed: values, mask, skeleton pose, global pose, motion, pose, base pose, output.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, bool,
                                 memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);
// A cleared motion output with withMotion, then the values and mask of the bindings' layout. False,
// with the three given back and null, when a block cannot be had.
bool AllocateAvatarOuputForBindings(AvatarOutput& output, bool withMotion, const ValueArrayConstant& constant,
                                    memory::Allocator& allocator);
// Gives back the motion output, values and mask, and sets them null.
void DeallocateAvatarOuputForBindings(AvatarOutput& output, memory::Allocator& allocator);
ClipMuscleInput* CreateClipMuscleInput(const ClipMuscleConstant* constant, memory::Allocator& allocator);
void DestroyClipMuscleInput(ClipMuscleInput* input, memory::Allocator& allocator);
// Clears the first-evaluation flag unless deltaTime is 0; it never comes back.
void UpdateAvatarMemoryFirstEvalFlag(AvatarMemory& memory, float deltaTime);

void EvaluateAvatarDX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                      AvatarWorkspace& workspace, AvatarOutput& output);
// Needs the output's motion output.
void EvaluateAvatarX(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                     AvatarMemory& memory, AvatarWorkspace& workspace);
// The output's human pose onto the human skeleton at the avatar's place. With useFullPoseForBody the
// whole pose (kept as the base pose too); otherwise the body's root comes from the base pose and the
// bones, hands and goals from the whole pose.
void EvaluateAvatarRetarget(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                            AvatarMemory& memory, AvatarWorkspace& workspace, bool useFullPoseForBody);
void SetIKOnFeet(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                 AvatarWorkspace& workspace, AvatarOutput& output);
void EvaluateAvatarIK(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                      AvatarMemory& memory, AvatarWorkspace& workspace, bool computeHints);
void EvaluateAvatarEnd(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace);
} // namespace animation
} // namespace velkran
