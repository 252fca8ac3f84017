/*
 * Checks, repairs, upgrades, builds, copies and frees avatar constants. ForEachArray holds the one
 * list of a constant's arrays; copying, measuring and destroying walk it, so they agree on which
 * blocks belong to a constant. CreateAvatarConstant gathers views of the given records, lets
 * CopyAvatarConstant turn them into owned blocks and then builds the index maps on the copy.
 * ConvertOldData derives what old versions lack, CheckRead mends sizes and indices in place, and
 * ValidateAvatarConstant changes nothing and answers with the first fault. In index maps and
 * parent links -1 means no node.
 */
#include "Runtime/Animation/Velkran/AvatarConstant.h"

#include "Runtime/Animation/Velkran/ChainedAllocator.h"

namespace velkran
{
namespace animation
{
namespace
{
// count entries (a new block when the count changes, the entries kept, new ones -1), each a node
// below nodeCount or -1.
bool CheckIndices(memory::Allocator& allocator, memory::OffsetArray<int32_t>& indices, size_t count, uint32_t nodeCount)
{
    if (indices.size() != count)
    {
        // Taken before Assign puts a new block in place, because the old entries are copied back
        // from it.
        const memory::OffsetArray<int32_t> old = indices;
        if (!indices.Assign(allocator, count, -1))
            return false;
        for (size_t i = 0; i < old.size() && i < count; ++i)
            indices[i] = old[i];
    }
    // Runs for arrays of the right size too. With nodeCount 3 the entries -1 to 2 stay and 3 or -5
    // become -1; with nodeCount 0 every entry ends as -1.
    for (int32_t& index : indices)
        if (index < -1 || index >= int32_t(nodeCount))
            index = -1;
    return true;
}

// count transforms (a new block when the count changes, the transforms kept, new ones identity).
bool CheckPose(memory::Allocator& allocator, skeleton::SkeletonPose& pose, size_t count)
{
    // Only the count is looked at; the transforms themselves are neither checked nor changed.
    if (pose.m_X.size() == count)
        return true;
    const memory::OffsetArray<math::trsX> old = pose.m_X;
    if (!pose.m_X.Resize(allocator, count))
        return false;
    // The shorter length bounds the copy: going from 5 transforms to 3 drops the last two, going
    // from 3 to 5 leaves the last two as Resize made them.
    for (size_t i = 0; i < old.size() && i < count; ++i)
        pose.m_X[i] = old[i];
    return true;
}

// Visits each array of source with target's same array, in the constant's order, while visit
// answers true.
template<class Visit>
bool ForEachArray(const AvatarConstant& source, AvatarConstant& target, Visit visit)
{
    // The && chain stops at the first visit that answers false, so a failed allocation is not
    // followed by further ones.
    auto skeleton = [&](const skeleton::Skeleton& from, skeleton::Skeleton& to)
    { return visit(from.m_Node, to.m_Node) && visit(from.m_ID, to.m_ID) && visit(from.m_AxesArray, to.m_AxesArray); };
    // A new array in AvatarConstant must be added here. Left out, it would still refer to the
    // source's block after a copy, would not be counted by the measuring pass and would not be
    // given back on destruction.
    return skeleton(source.m_AvatarSkeleton, target.m_AvatarSkeleton) &&
           visit(source.m_AvatarSkeletonPose.m_X, target.m_AvatarSkeletonPose.m_X) &&
           visit(source.m_DefaultPose.m_X, target.m_DefaultPose.m_X) &&
           visit(source.m_SkeletonNameIDArray, target.m_SkeletonNameIDArray) &&
           skeleton(source.m_Human.m_Skeleton, target.m_Human.m_Skeleton) &&
           visit(source.m_Human.m_SkeletonPose.m_X, target.m_Human.m_SkeletonPose.m_X) &&
           visit(source.m_Human.m_Handles, target.m_Human.m_Handles) &&
           visit(source.m_Human.m_ColliderArray, target.m_Human.m_ColliderArray) &&
           visit(source.m_HumanSkeletonIndexArray, target.m_HumanSkeletonIndexArray) &&
           visit(source.m_HumanSkeletonReverseIndexArray, target.m_HumanSkeletonReverseIndexArray) &&
           skeleton(source.m_RootMotionSkeleton, target.m_RootMotionSkeleton) &&
           visit(source.m_RootMotionSkeletonPose.m_X, target.m_RootMotionSkeletonPose.m_X) &&
           visit(source.m_RootMotionSkeletonIndexArray, target.m_RootMotionSkeletonIndexArray);
}

// Hands out heap blocks (freed with it) while adding up what one 16-aligned block would need.
class MeasuringAllocator : public memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Rounds the running size up to the alignment, then adds the request: at 20 bytes so far,
        // 8 bytes aligned to 16 start at 32 and leave the total at 40. The sum depends on the
        // order of the requests, so the real copy must ask in the same order.
        m_Size = (m_Size + alignment - 1) / alignment * alignment + size;
        return m_Scratch.Allocate(size, alignment);
    }
    // The total is a high-water mark of what was asked for, so giving a block back takes nothing
    // off it.
    void Deallocate(void*) override {}
    size_t Size() const { return m_Size; }

private:
    memory::ChainedAllocator m_Scratch;
    size_t m_Size = 0;
};

// -1, or below count.
bool NamesOneOf(int32_t index, size_t count)
{
    // The sign is tested before the cast, since -1 as a size_t would be the largest value and fail
    // the comparison. With count 0 only -1 passes.
    return index >= -1 && (index < 0 || size_t(index) < count);
}

// An empty range passes without reading the pointer, so an empty array may hand in a null one.
bool AllNameOneOf(const int32_t* indices, size_t size, size_t count)
{
    for (size_t i = 0; i < size; ++i)
        if (!NamesOneOf(indices[i], count))
            return false;
    return true;
}

// Answers null for a sound skeleton, otherwise a string literal that the caller must not free. An
// empty skeleton passes; whether one is allowed is decided by the caller.
const char* ValidateSkeleton(const skeleton::Skeleton& skeleton)
{
    if (skeleton.m_Node.size() != skeleton.m_ID.size())
        return "a skeleton's node and identifier counts differ";
    // The node's own position serves as the count of allowed parents: node 0 can only have -1,
    // node 3 can have -1, 0, 1 or 2. A single forward pass over the nodes therefore meets every
    // parent before its children.
    for (size_t i = 0; i < skeleton.m_Node.size(); ++i)
    {
        // A parent at or after its child would make the tree a cycle.
        if (!NamesOneOf(skeleton.m_Node[i].m_ParentId, i))
            return "a skeleton node's parent is not a node before it";
        if (!NamesOneOf(skeleton.m_Node[i].m_AxesId, skeleton.m_AxesArray.size()))
            return "a skeleton node's axes are not in its skeleton";
    }
    return nullptr;
}

// Expects the human skeleton to have passed ValidateSkeleton and to have nodes. The bone tables
// are fixed-size and may hold -1 for an unmapped bone, apart from the required bones tested
// further down.
const char* ValidateHuman(const human::Human& human)
{
    const size_t nodes = human.m_Skeleton.Count();
    if (human.m_SkeletonPose.m_X.size() != nodes)
        return "the human pose does not have one transform per human node";
    // The hand tables are tested even for a human without mapped fingers, so their unused entries
    // must be -1.
    if (!AllNameOneOf(human.m_HumanBoneIndex, human::kLastBone, nodes) ||
        !AllNameOneOf(human.m_LeftHand.m_HandBoneIndex, hand::kHandBoneCount, nodes) ||
        !AllNameOneOf(human.m_RightHand.m_HandBoneIndex, hand::kHandBoneCount, nodes))
        return "a human bone is not a human node";
    // Retargeting and the solvers index the required bones without testing them.
    for (uint32_t bone = 0; bone < uint32_t(human::kLastBone); ++bone)
        if (human::RequiredBone(bone) && human.m_HumanBoneIndex[bone] < 0)
            return "a required human bone is not mapped";
    // The body root sits below node 0, which carries the avatar's space.
    if (human.m_HumanBoneIndex[human::kHips] == 0)
        return "the hips are the human skeleton's root";
    // Collider entries index m_ColliderArray, not the nodes, so with an empty collider array every
    // entry must be -1.
    if (!AllNameOneOf(human.m_ColliderIndex, human::kLastBone, human.m_ColliderArray.size()))
        return "a bone's collider is not in the human";
    return nullptr;
}
} // namespace

// The skeletons come first because the later tests use their node counts as the measure for poses
// and maps. The first fault ends the check, and its text is a literal with nothing to free.
const char* ValidateAvatarConstant(const AvatarConstant& constant)
{
    for (const skeleton::Skeleton* skeleton :
         {&constant.m_AvatarSkeleton, &constant.m_Human.m_Skeleton, &constant.m_RootMotionSkeleton})
        if (const char* fault = ValidateSkeleton(*skeleton))
            return fault;
    const size_t avatarNodes = constant.m_AvatarSkeleton.Count();
    // Every pose conversion starts at the root.
    if (avatarNodes == 0)
        return "the avatar skeleton has no nodes";
    if (constant.m_AvatarSkeletonPose.m_X.size() != avatarNodes || constant.m_DefaultPose.m_X.size() != avatarNodes)
        return "an avatar pose does not have one transform per avatar node";
    // Constants made at run time carry no name identifiers until their builder adds them.
    if (!constant.m_SkeletonNameIDArray.empty() && constant.m_SkeletonNameIDArray.size() != avatarNodes)
        return "the name identifiers do not have one entry per avatar node";
    // Constants made at run time carry no root-motion pose.
    const size_t rootNodes = constant.m_RootMotionSkeleton.Count();
    if (!constant.m_RootMotionSkeletonPose.m_X.empty() && constant.m_RootMotionSkeletonPose.m_X.size() != rootNodes)
        return "the root-motion pose does not have one transform per root-motion node";
    if (!NamesOneOf(constant.m_RootMotionBoneIndex, avatarNodes))
        return "the root-motion bone is not an avatar node";
    // The two maps run in opposite directions: indices has one entry per human node and names
    // avatar nodes, reverse has one entry per avatar node and names human nodes. Their sizes and
    // their limits are therefore swapped.
    const memory::OffsetArray<int32_t>& indices = constant.m_HumanSkeletonIndexArray;
    const memory::OffsetArray<int32_t>& reverse = constant.m_HumanSkeletonReverseIndexArray;
    if (constant.IsHuman())
    {
        if (const char* fault = ValidateHuman(constant.m_Human))
            return fault;
        const size_t humanNodes = constant.m_Human.m_Skeleton.Count();
        if (indices.size() != humanNodes || reverse.size() != avatarNodes)
            return "a human index map does not have one entry per node";
        if (!AllNameOneOf(indices.data(), indices.size(), avatarNodes) ||
            !AllNameOneOf(reverse.data(), reverse.size(), humanNodes))
            return "a human index map names a node that is not there";
    }
    else if (!indices.empty() || !reverse.empty())
        return "a generic avatar has human index maps";
    const memory::OffsetArray<int32_t>& rootIndices = constant.m_RootMotionSkeletonIndexArray;
    // An empty map is accepted next to a root-motion skeleton with nodes; a partly filled one is
    // not.
    if (!rootIndices.empty() && rootIndices.size() != rootNodes)
        return "the root-motion index map does not have one entry per root-motion node";
    if (!AllNameOneOf(rootIndices.data(), rootIndices.size(), avatarNodes))
        return "the root-motion index map names a node that is not there";
    return nullptr;
}

// The two steps are independent and a version 1 humanoid can go through both. Neither reports a
// failure.
void AvatarConstant::ConvertOldData(memory::Allocator& allocator, int storedVersion)
{
    const uint32_t avatarNodes = m_AvatarSkeleton.Count();
    // Both steps need what they copy or map from; data that lacks it is left as read, and the
    // validation refuses it where the evaluation would index past it.
    if (storedVersion <= 1 && m_RootMotionBoneIndex != -1 && avatarNodes > 0 &&
        m_AvatarSkeleton.m_ID.size() == avatarNodes && m_AvatarSkeletonPose.m_X.size() == avatarNodes)
    {
        // Copies, so that every block of the constant is its own.
        m_RootMotionSkeleton = skeleton::CopySkeleton(allocator, m_AvatarSkeleton);
        m_RootMotionSkeletonPose = skeleton::CopySkeletonPose(allocator, m_AvatarSkeletonPose);
        // The copied skeleton keeps the avatar's node order, so entry i simply names avatar node
        // i.
        if (m_RootMotionSkeletonIndexArray.Resize(allocator, avatarNodes))
            for (uint32_t i = 0; i < avatarNodes; ++i)
                m_RootMotionSkeletonIndexArray[i] = int32_t(i);
    }
    // The forward map's size and entries are tested first because the reverse map is derived from
    // it, and this runs before the constant has been validated.
    if (storedVersion <= 2 && IsHuman() && m_HumanSkeletonIndexArray.size() == m_Human.m_Skeleton.Count() &&
        AllNameOneOf(m_HumanSkeletonIndexArray.data(), m_HumanSkeletonIndexArray.size(), avatarNodes))
        skeleton::SkeletonBuildReverseIndexArray(allocator, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonIndexArray,
                                                 m_Human.m_Skeleton, m_AvatarSkeleton);
}

// The skeletons' node counts are taken as given and everything else is fitted to them. Parent
// links, axes and bone tables are not looked at here; ValidateAvatarConstant covers those.
bool AvatarConstant::CheckRead(memory::Allocator& allocator)
{
    const uint32_t avatarCount = m_AvatarSkeleton.Count();
    const uint32_t humanCount = m_Human.m_Skeleton.Count();
    bool whole =
        CheckPose(allocator, m_AvatarSkeletonPose, avatarCount) && CheckPose(allocator, m_DefaultPose, avatarCount);
    // A generic avatar must have no human maps, or the validation would refuse it, so they are
    // emptied rather than resized.
    if (IsHuman())
        whole = whole && CheckIndices(allocator, m_HumanSkeletonIndexArray, humanCount, avatarCount) &&
                CheckIndices(allocator, m_HumanSkeletonReverseIndexArray, avatarCount, humanCount);
    else
    {
        m_HumanSkeletonIndexArray.clear();
        m_HumanSkeletonReverseIndexArray.clear();
    }
    if (m_RootMotionBoneIndex < -1 || m_RootMotionBoneIndex >= int32_t(avatarCount))
        m_RootMotionBoneIndex = -1;
    whole = whole && CheckPose(allocator, m_Human.m_SkeletonPose, humanCount);
    // An empty root-motion pose stays empty, which the validation accepts; a filled one is brought
    // to the node count.
    if (!m_RootMotionSkeletonPose.m_X.empty())
        whole = whole && CheckPose(allocator, m_RootMotionSkeletonPose, m_RootMotionSkeleton.Count());
    return whole && CheckIndices(allocator, m_RootMotionSkeletonIndexArray, m_RootMotionSkeleton.Count(), avatarCount);
}

AvatarConstant* CreateAvatarConstant(memory::Allocator& allocator, const skeleton::Skeleton* avatarSkeleton,
                                     const skeleton::SkeletonPose* pose, const skeleton::SkeletonPose* defaultPose,
                                     const human::Human* human, const skeleton::Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionBoneIndex, const math::trsX& rootMotionBoneX)
{
    // The given records, shared for the moment, then copied whole.
    AvatarConstant given;
    // A null record leaves its part of the constant at its defaults, with empty arrays. A missing
    // avatar pose can later be filled with identity transforms by CheckRead.
    if (avatarSkeleton != nullptr)
        given.m_AvatarSkeleton = *avatarSkeleton;
    if (pose != nullptr)
        given.m_AvatarSkeletonPose = *pose;
    if (defaultPose != nullptr)
        given.m_DefaultPose = *defaultPose;
    if (human != nullptr)
        given.m_Human = *human;
    if (rootMotionSkeleton != nullptr)
        given.m_RootMotionSkeleton = *rootMotionSkeleton;
    given.m_RootMotionBoneIndex = rootMotionBoneIndex;
    given.m_RootMotionBoneX = rootMotionBoneX;
    AvatarConstant* constant = CopyAvatarConstant(allocator, given);
    if (constant == nullptr)
        return nullptr;
    bool built = true;
    // The maps are built from the copy's own skeletons. The forward map has to come first, since
    // the reverse one is made from it. A human takes precedence: its constant gets no root-motion
    // map here even when a root-motion bone is given.
    if (human != nullptr)
        built = skeleton::SkeletonBuildIndexArray(allocator, constant->m_HumanSkeletonIndexArray,
                                                  constant->m_Human.m_Skeleton, constant->m_AvatarSkeleton) &&
                skeleton::SkeletonBuildReverseIndexArray(allocator, constant->m_HumanSkeletonReverseIndexArray,
                                                         constant->m_HumanSkeletonIndexArray,
                                                         constant->m_Human.m_Skeleton, constant->m_AvatarSkeleton);
    else if (rootMotionBoneIndex != -1)
        built = skeleton::SkeletonBuildIndexArray(allocator, constant->m_RootMotionSkeletonIndexArray,
                                                  constant->m_RootMotionSkeleton, constant->m_AvatarSkeleton);
    if (built)
        return constant;
    DestroyAvatarConstant(allocator, constant);
    return nullptr;
}

AvatarConstant* CopyAvatarConstant(memory::Allocator& allocator, const AvatarConstant& constant)
{
    // Copying the record brings over the plain fields, such as the scale and the root-motion bone,
    // together with references to the source's arrays, which the next step drops.
    AvatarConstant* copy = memory::NewRecord<AvatarConstant>(allocator, constant);
    if (copy == nullptr)
        return nullptr;
    // Nothing of the source's is left in the copy, so a failed copy gives back only its own blocks.
    ForEachArray(*copy, *copy, [](const auto&, auto& array) { return array.clear(), true; });
    // A failed Assign ends the walk with the later arrays still empty, so the destruction below
    // meets the blocks made so far and nothing of the source.
    if (ForEachArray(constant, *copy,
                     [&](const auto& from, auto& to)
                     { return to.Assign(allocator, std::span(from.begin(), from.size())); }))
        return copy;
    DestroyAvatarConstant(allocator, copy);
    return nullptr;
}

// Performs a real copy against the measuring allocator, so the size follows the copy's own
// sequence of requests and needs no separate formula. The copy is dropped, and its memory goes
// when measure does.
size_t AvatarConstantBlockSize(const AvatarConstant& constant)
{
    MeasuringAllocator measure;
    CopyAvatarConstant(measure, constant);
    return measure.Size();
}

void DestroyAvatarConstant(memory::Allocator& allocator, AvatarConstant* constant)
{
    if (constant == nullptr)
        return;
    // Needs every array to own its block; two arrays sharing one would give it back twice. The
    // constant is passed as both sides and the visitor ignores the first.
    ForEachArray(*constant, *constant,
                 [&](const auto&, auto& array)
                 {
                     if (array.data() != nullptr)
                         allocator.Deallocate(array.data());
                     array.clear();
                     return true;
                 });
    // The record goes last because the array references live in it. Its destructor is called by
    // hand, as the allocator takes back memory without running one.
    constant->~AvatarConstant();
    allocator.Deallocate(constant);
}
} // namespace animation
} // namespace velkran
