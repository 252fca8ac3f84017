#pragma once
// The avatar constant: the avatar's own skeleton with its two poses, the node name identifiers,
// the humanoid description, the maps between the human skeleton's nodes and the avatar's, and the
// root-motion settings of a generic avatar. Read-only once built or read. A read brings data of
// versions 1 and 2 forward; its owner then validates the constant (every count against what it
// counts, every index against what it names), so the evaluation indexes without checking again.
//
// Least real so far: standard containers owned by the record in place of one relocatable block;
// the human is always present (empty for a generic avatar).
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/Skeleton.h"

namespace velkran
{
namespace animation
{
struct AvatarConstant
{
    skeleton::Skeleton m_AvatarSkeleton;
    skeleton::SkeletonPose m_AvatarSkeletonPose;
    skeleton::SkeletonPose m_DefaultPose;
    memory::OffsetArray<uint32_t> m_SkeletonNameIDArray;
    human::Human m_Human;
    memory::OffsetArray<int32_t> m_HumanSkeletonIndexArray;
    memory::OffsetArray<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    math::trsX m_RootMotionBoneX;
    skeleton::Skeleton m_RootMotionSkeleton;
    skeleton::SkeletonPose m_RootMotionSkeletonPose;
    memory::OffsetArray<int32_t> m_RootMotionSkeletonIndexArray;

    bool IsHuman() const { return m_Human.m_Skeleton.Count() > 0; }

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Makes a constant built at run time whole: poses one transform per node, index arrays one
    // entry per node, every entry naming a node or -1 (arrays that change size come from the
    // allocator; false when it has no room).
    bool CheckRead(memory::Allocator& allocator);
    // After a read of stored data older than version 3, when what the step needs is there: version
    // 1 with a root-motion bone gets a copy of the avatar skeleton and pose as its root-motion
    // skeleton and an identity map; versions 1 and 2 of a humanoid get the reverse map rebuilt from
    // the stored one.
    void ConvertOldData(memory::Allocator& allocator, int storedVersion);
};

// Null when every count equals what it counts and every stored index names what it indexes (or is
// -1); otherwise what is wrong, for the message of the refused avatar.
const char* ValidateAvatarConstant(const AvatarConstant& constant);

// A constant over copies of the given records (null: empty), the record and every array from the
// allocator. With a human, its node maps to and from the avatar skeleton; otherwise, with a
// root-motion bone, the root-motion skeleton's map. Null, with what was made given back, when the
// allocator has no room.
AvatarConstant* CreateAvatarConstant(memory::Allocator& allocator, const skeleton::Skeleton* avatarSkeleton,
                                     const skeleton::SkeletonPose* pose, const skeleton::SkeletonPose* defaultPose,
                                     const human::Human* human, const skeleton::Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionBoneIndex, const math::trsX& rootMotionBoneX);
// A copy of the whole constant (the record first, then its arrays) from the allocator; null, with
// what was made given back, when it has no room.
AvatarConstant* CopyAvatarConstant(memory::Allocator& allocator, const AvatarConstant& constant);
// The bytes a copy takes in one block that starts 16-aligned: a chained allocator reserving this much
// first holds the copy in one relocatable block that starts with the record.
size_t AvatarConstantBlockSize(const AvatarConstant& constant);
// Gives every block of a constant made by CreateAvatarConstant or CopyAvatarConstant back.
void DestroyAvatarConstant(memory::Allocator& allocator, AvatarConstant* constant);

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    StoredPointer<skeleton::Skeleton> avatarSkeleton{&m_AvatarSkeleton};
    transfer.Transfer(avatarSkeleton, "m_AvatarSkeleton");
    StoredPointer<skeleton::SkeletonPose> avatarPose{&m_AvatarSkeletonPose};
    transfer.Transfer(avatarPose, "m_AvatarSkeletonPose");
    StoredPointer<skeleton::SkeletonPose> defaultPose{&m_DefaultPose};
    transfer.Transfer(defaultPose, "m_DefaultPose");
    transfer.Transfer(m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    StoredPointer<human::Human> human{&m_Human};
    transfer.Transfer(human, "m_Human");
    transfer.Transfer(m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    transfer.Transfer(m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    StoredPointer<skeleton::Skeleton> rootSkeleton{&m_RootMotionSkeleton};
    transfer.Transfer(rootSkeleton, "m_RootMotionSkeleton");
    StoredPointer<skeleton::SkeletonPose> rootPose{&m_RootMotionSkeletonPose};
    transfer.Transfer(rootPose, "m_RootMotionSkeletonPose");
    transfer.Transfer(m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    auto* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
    if (transfer.IsReading() && allocator != nullptr)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            ConvertOldData(*allocator, 1);
        else if (transfer.IsVersionSmallerOrEqual(2))
            ConvertOldData(*allocator, 2);
    }
}
} // namespace animation
} // namespace velkran
