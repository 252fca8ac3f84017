/*
 * Turns a transform hierarchy and a human description into the constant data of an avatar.
 * BuildAvatar drives the work: it checks a humanoid description, lists the transforms and
 * validates them, then has BuildAvatarInternal make the skeleton, its poses and either a human or
 * a root motion chain. The transform list ties the steps together: it runs parents first, and an
 * entry's position in it becomes the node index in the avatar skeleton. A failed check leaves a
 * message and stops the later steps, before the avatar is given an asset. TPoseMatch works on a
 * finished constant and needs a list in that same order.
 */
#include "Runtime/Animation/AvatarBuilder.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Runtime/Animation/VelkranUtility.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"

namespace vs = velkran::skeleton;
namespace vh = velkran::human;
namespace va = velkran::animation;

namespace
{

// Description limits are in degrees while the axes hold radians: a limit of 90 becomes about
// 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// A transform without a game object counts as having an empty name, so callers can compare and
// print names without a null test.
const char* NameOf(const Transform& transform)
{
    return transform.GetGameObjectPtr() != nullptr ? transform.GetGameObject().GetName() : "";
}

// An empty filter contains nothing, so callers that take an empty filter as "keep everything" test
// for that before asking here.
bool Contains(const AvatarBuilder::NameFilter& names, const core::string& name)
{
    for (const core::string& entry : names)
        if (entry == name)
            return true;
    return false;
}

// Linear search by human name, where the first entry wins. Null means the description does not map
// that bone, which is normal for optional ones.
const HumanBone* FindHumanBone(const HumanDescription& description, const std::string& humanName)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_HumanName == humanName.c_str())
            return &bone;
    return nullptr;
}

// Asks the opposite question to FindHumanBone: whether some human bone uses this transform name.
bool IsMappedTransformName(const HumanDescription& description, const core::string& name)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_BoneName == name)
            return true;
    return false;
}

// The first entry with a transform name that a later entry repeats in `field`, and that later entry.
bool FindLaterDuplicate(const std::vector<HumanBone>& bones, core::string HumanBone::*field, size_t& first,
                        size_t& later)
{
    // With human names Hips, Spine, Hips and all transforms named, the result is first 0 and later
    // 2. The outputs mean something only when the function returns true.
    for (first = 0; first < bones.size(); ++first)
    {
        // Entries without a transform name do not start a comparison, so several unassigned bones
        // are not reported as sharing the empty name.
        if (bones[first].m_BoneName.empty())
            continue;
        for (later = first + 1; later < bones.size(); ++later)
            if (bones[later].*field == bones[first].*field)
                return true;
    }
    return false;
}

// The search starts at 0, so the relative index that GetIndexFromBoneName returns is also the
// position in the list.
const AvatarBuilder::NamedTransform* FindByName(const AvatarBuilder::NamedTransforms& list, const core::string& name)
{
    const int index = GetIndexFromBoneName(list, 0, int(list.size()), name);
    return index < 0 ? nullptr : &list[size_t(index)];
}

// Compares transforms by address, not by name, because two transforms in a hierarchy may share a
// name.
bool InList(const AvatarBuilder::NamedTransforms& list, const Transform* transform)
{
    for (const AvatarBuilder::NamedTransform& entry : list)
        if (entry.m_Transform == transform)
            return true;
    return false;
}

// The 54 human bone names: the body's, then the left and the right hand's.
const std::vector<std::string>& HumanBoneNames()
{
    // Built once, on the first call. The position in this list is the bone number used throughout
    // the build: 24 body bones, then 15 for each hand, so 24 is the first left-hand bone and 39
    // the first right-hand one. Changing the order would attach description entries to the wrong
    // bones.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> all;
        for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
            all.push_back(HumanTrait::Body::GetBoneName(b));
        for (int side = 0; side < 2; ++side)
            for (int b = 0; b < HumanTrait::kHandBoneCount; ++b)
                all.push_back(HumanTrait::GetFingerName(b, side == 0));
        return all;
    }();
    return names;
}

std::string Formatted(const char* format, const char* a, const char* b = "", const char* c = "")
{
    // The first call only measures; the second writes into a string of exactly that size, plus the
    // terminator that std::string keeps room for. A failed or empty format gives an empty string.
    // Callers may pass fewer than three texts, since printf ignores arguments its format does not
    // use.
    const int size = std::snprintf(nullptr, 0, format, a, b, c);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        std::snprintf(text.data(), text.size() + 1, format, a, b, c);
    return text;
}

// "Hips/Spine" gives "Spine", and a path without a slash is returned whole.
core::string LastComponent(const core::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == core::string::npos ? path : path.substr(slash + 1);
}

// Visits the hierarchy depth first and adds a transform before its children, so a parent always
// has a lower index than its descendants. The parent search in BuildAvatarInternal and the
// backward pass of RemoveAllNoneHumanLeaf depend on this order.
void GetAllChildrenWithPath(Transform& transform, const core::string& path, AvatarBuilder::NamedTransforms& list,
                            const AvatarBuilder::NameFilter& names)
{
    const core::string name = NameOf(transform);
    if (names.empty() || Contains(names, name))
        list.push_back({name, path, &transform});
    // Children are visited even when the filter dropped their parent, and their path still
    // contains the parent's name, so a path does not depend on the filter.
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        const core::string childName = NameOf(child);
        // An empty path adds no slash: below it a child Hips gets "Hips", and its child Spine gets
        // "Hips/Spine".
        GetAllChildrenWithPath(child, path.empty() ? childName : path + "/" + childName, list, names);
    }
}

} // namespace

// Searches from `first` up to but not including `last`, cut off at the end of the list, and
// returns the position relative to `first`. With first 1 and a match at list index 3 the result is
// 2, so a caller that does not start at 0 must add its start back. The result is -1 when the name
// is absent.
int GetIndexFromBoneName(const AvatarBuilder::NamedTransforms& list, int first, int last, const core::string& name)
{
    for (int i = first < 0 ? 0 : first; i < last && size_t(i) < list.size(); ++i)
        if (list[size_t(i)].m_Name == name)
            return i - first;
    return -1;
}

std::string AvatarBuilder::BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                                       Options options)
{
    std::string error;
    NamedTransforms buildList, humanList;
    // The order matters, because each `||` stops the chain at the first failure: the description
    // is checked before transforms are listed, and the build starts only with a list that passed.
    // The last operand stores the message of the build and tests it in one step, with empty text
    // meaning that nothing was refused.
    if ((options.avatarType == kHumanoid && !IsValidHumanDescription(description, error, false)) ||
        !GenerateAvatarMap(gameObject, buildList, humanList, description, options.avatarType, options.useSkeletonNames,
                           error) ||
        !(error = BuildAvatarInternal(avatar, buildList, description, options, false)).empty())
        return "AvatarBuilder '" + std::string(gameObject.GetName()) + "': " + error;
    return std::string();
}

// Checks the description alone, without looking at a hierarchy. The required bones are tested
// before the duplicates, so a description with both problems reports the missing bone.
bool AvatarBuilder::IsValidHumanDescription(const HumanDescription& description, std::string& error,
                                            bool requireHumanBones)
{
    // BuildAvatar passes false here, so there an empty bone list goes on to the required-bone test
    // instead of getting this message.
    if (requireHumanBones && description.m_Human.empty())
    {
        error = "No human bone found. Ensure both rig type match";
        return false;
    }
    // Covers body bones only; a description without finger bones passes.
    for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        if (HumanTrait::RequiredBone(b) && FindHumanBone(description, HumanBoneNames()[size_t(b)]) == nullptr)
        {
            error = Formatted("Required human bone '%s' not found", HumanBoneNames()[size_t(b)].c_str());
            return false;
        }
    const std::vector<HumanBone>& bones = description.m_Human;
    size_t first = 0, later = 0;
    // One human bone given to two transforms would leave the choice to the order of entries, as
    // FindHumanBone takes the first.
    if (FindLaterDuplicate(bones, &HumanBone::m_HumanName, first, later))
    {
        error =
            Formatted("Found duplicate human bone '%s' with transform '%s' and '%s'", bones[first].m_HumanName.c_str(),
                      bones[later].m_BoneName.c_str(), bones[first].m_BoneName.c_str());
        return false;
    }
    // The reverse case: one transform cannot serve as two human bones.
    if (FindLaterDuplicate(bones, &HumanBone::m_BoneName, first, later))
    {
        error =
            Formatted("Found duplicate transform '%s' for human bone '%s' and '%s'", bones[first].m_BoneName.c_str(),
                      bones[later].m_HumanName.c_str(), bones[first].m_HumanName.c_str());
        return false;
    }
    return true;
}

void AvatarBuilder::GetAllChildren(Transform& transform, NamedTransforms& list, const NameFilter& names)
{
    // The starting path is measured from the top of the hierarchy, so paths come out the same
    // whether the listing starts at the root or further down.
    const core::string path = CalculateTransformPath(transform, &transform.GetRoot()).c_str();
    GetAllChildrenWithPath(transform, path, list, names);
}

// Parents are collected on the way up and listed in reverse, so the result runs from the root down
// to the transform, like the lists of GetAllChildren. The transform itself comes last, if it is
// asked for and passes the filter.
void AvatarBuilder::GetAllParent(Transform& transform, NamedTransforms& list, const NameFilter& names, bool includeSelf)
{
    std::vector<Transform*> chain;
    for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        chain.push_back(parent);
    Transform& root = transform.GetRoot();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const core::string name = NameOf(**it);
        if (names.empty() || Contains(names, name))
            list.push_back({name, CalculateTransformPath(**it, &root).c_str(), *it});
    }
    const core::string name = NameOf(transform);
    if (includeSelf && (names.empty() || Contains(names, name)))
        list.push_back({name, CalculateTransformPath(transform, &root).c_str(), &transform});
}

Transform* AvatarBuilder::GetRootMotionNode(const core::string& name, const NamedTransforms& list)
{
    const NamedTransform* entry = FindByName(list, name);
    return entry != nullptr ? entry->m_Transform : nullptr;
}

// Strips branches that lead to no mapped bone. An unmapped transform stays while one of its
// children is still listed, because it links a bone to its ancestors.
void AvatarBuilder::RemoveAllNoneHumanLeaf(NamedTransforms& list, const HumanDescription& description)
{
    // Runs from the end so that children are decided before their parents and erasing does not
    // move entries still to be visited. With an unmapped Prop and its unmapped child PropEnd,
    // PropEnd goes first; Prop then has no listed child and goes too.
    for (size_t i = list.size(); i-- > 0;)
    {
        Transform& transform = *list[i].m_Transform;
        bool leadsToHuman = false;
        for (int c = 0; c < transform.GetChildrenCount() && !leadsToHuman; ++c)
        {
            const core::string childName = NameOf(transform.GetChild(c));
            // Descendants stand behind their parent in the list, so the search can start at the
            // entry's own index.
            for (size_t k = i; k < list.size() && !leadsToHuman; ++k)
                leadsToHuman = list[k].m_Name == childName;
        }
        if (!leadsToHuman && !IsMappedTransformName(description, list[i].m_Name))
            list.erase(list.begin() + std::ptrdiff_t(i));
    }
}

// Goes from bone number to human name, from there to the mapped transform name, and from there to
// the first list entry with that name. A miss at any of these steps gives null, so callers treat
// null as "this bone is not present".
Transform* AvatarBuilder::GetTransform(int bone, const HumanDescription& description, const NamedTransforms& list,
                                       const std::vector<std::string>& boneNames)
{
    if (bone < 0 || size_t(bone) >= boneNames.size())
        return nullptr;
    const HumanBone* human = FindHumanBone(description, boneNames[size_t(bone)]);
    if (human == nullptr)
        return nullptr;
    const NamedTransform* entry = FindByName(list, human->m_BoneName);
    return entry != nullptr ? entry->m_Transform : nullptr;
}

bool AvatarBuilder::GenerateAvatarMap(GameObject& gameObject, NamedTransforms& buildList, NamedTransforms& humanList,
                                      const HumanDescription& description, int avatarType, bool useSkeletonNames,
                                      std::string& error)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
    {
        error = "Game object has no transform.";
        return false;
    }
    // Only the top of a hierarchy is accepted, so the listing that starts at this transform covers
    // the whole hierarchy.
    Transform& root = transform->GetRoot();
    if (&root != transform)
    {
        error = Formatted("Transform '%s' must be the top most parent, found '%s'.", NameOf(*transform), NameOf(root));
        return false;
    }
    // The root motion bone is looked up in an unfiltered listing, so this check does not depend on
    // the skeleton names.
    NamedTransforms all;
    GetAllChildren(*transform, all, NameFilter());
    if (avatarType == kGeneric && !description.m_RootMotionBoneName.empty() &&
        GetRootMotionNode(description.m_RootMotionBoneName, all) == nullptr)
    {
        error = Formatted("Cannot find root motion transform '%s'.", description.m_RootMotionBoneName.c_str());
        return false;
    }
    // Left empty, this filter keeps every transform.
    NameFilter names;
    if (useSkeletonNames)
        for (const SkeletonBone& bone : description.m_Skeleton)
            names.push_back(bone.m_Name);
    GetAllChildren(*transform, buildList, names);
    // A generic avatar needs no human checks, and its humanList stays as the caller passed it.
    if (avatarType != kHumanoid)
        return true;
    // The human list starts out equal to buildList and is then pruned. Only this copy is checked
    // as a human; buildList keeps the extra transforms, such as props, and they become nodes of
    // the avatar skeleton.
    GetAllChildren(*transform, humanList, names);
    RemoveAllNoneHumanLeaf(humanList, description);
    return IsValidHuman(description, humanList, *transform, error);
}

bool AvatarBuilder::IsValidHuman(const HumanDescription& description, const NamedTransforms& list, Transform& root,
                                 std::string& error)
{
    const std::vector<std::string>& boneNames = HumanBoneNames();
    // A body bone may be left unmapped here, but once it is mapped its transform must be in the
    // list. Finger bones are not checked, so a missing finger does not refuse the avatar.
    for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
    {
        const HumanBone* human = FindHumanBone(description, boneNames[size_t(b)]);
        if (human != nullptr && FindByName(list, human->m_BoneName) == nullptr)
        {
            error = Formatted("Transform '%s' for human bone '%s' not found", human->m_BoneName.c_str(),
                              boneNames[size_t(b)].c_str());
            return false;
        }
    }
    if (Transform* hips = GetTransform(vh::kHips, description, list, boneNames))
    {
        // The build uses the parent of the hips as node 0 of the human skeleton, so that parent
        // must exist and be listed.
        Transform* parent = hips->GetParent();
        if (parent == nullptr)
        {
            error = Formatted("Hips bone '%s' must have a parent", NameOf(*hips));
            return false;
        }
        if (FindByName(list, NameOf(*parent)) == nullptr)
        {
            error =
                Formatted("Hips bone parent '%s' must be included in the HumanDescription Skeleton", NameOf(*parent));
            return false;
        }
    }
    for (int b = 0; b < HumanTrait::kBoneCount; ++b)
    {
        Transform* transform = GetTransform(b, description, list, boneNames);
        if (transform == nullptr)
            continue;
        // Optional ancestors are passed over because they may be unmapped. If an optional bone B
        // lies between C and the required bone A, then C is tested against A. A bone with no
        // required ancestor has nothing to be tested against.
        int ancestor = HumanTrait::GetParent(b);
        while (ancestor != -1 && !HumanTrait::RequiredBone(ancestor))
            ancestor = HumanTrait::GetParent(ancestor);
        if (ancestor == -1)
            continue;
        Transform* ancestorTransform = GetTransform(ancestor, description, list, boneNames);
        if (ancestorTransform != nullptr && !IsChildOrSameTransform(transform, ancestorTransform))
        {
            error =
                Formatted("Transform '%s' is not an ancestor of '%s'", NameOf(*ancestorTransform), NameOf(*transform));
            return false;
        }
    }
    // A gap in the list would cut a node off from its parent when the skeleton is linked. The root
    // and its direct children are exempt, so the skeleton names may leave out the root itself.
    for (const NamedTransform& entry : list)
    {
        Transform* parent = entry.m_Transform->GetParent();
        if (entry.m_Transform == &root || parent == &root || parent == nullptr)
            continue;
        if (!InList(list, parent))
        {
            error = Formatted("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                              entry.m_Name.c_str(), NameOf(*parent));
            return false;
        }
    }
    // Parent names are compared only when the description says that its skeleton entries carry
    // them.
    return !description.m_SkeletonHasParents || IsValidHumanHierarchy(description, list, error);
}

bool AvatarBuilder::IsValidHumanHierarchy(const HumanDescription& description, const NamedTransforms& list,
                                          std::string& error)
{
    for (const NamedTransform& entry : list)
    {
        Transform* parent = entry.m_Transform->GetParent();
        if (parent == nullptr)
            continue;
        const SkeletonBone* bone = nullptr;
        for (const SkeletonBone& candidate : description.m_Skeleton)
            if (candidate.m_Name == entry.m_Name)
            {
                bone = &candidate;
                break;
            }
        if (bone == nullptr)
        {
            error = Formatted("Transform '%s' not found in HumanDescription.", entry.m_Name.c_str());
            return false;
        }
        // A skeleton entry that names no parent accepts whichever parent the transform has.
        if (bone->m_ParentName.empty())
            continue;
        const core::string actual = NameOf(*parent);
        // An entry whose parent is the first skeleton entry matches under any actual parent name,
        // since the actual name is used as the expected one. If the first entry is "Rig" and the
        // object is now called "Rig(Clone)", its children still pass. Reading front() is valid
        // because a matching entry was found above.
        const core::string expected =
            bone->m_ParentName == description.m_Skeleton.front().m_Name ? actual : bone->m_ParentName;
        if (actual != expected)
        {
            error = Formatted("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead of "
                              "'%s'.",
                              entry.m_Name.c_str(), actual.c_str(), expected.c_str());
            return false;
        }
    }
    return true;
}

void AvatarBuilder::ReadFromLocalTransformToSkeletonPose(vs::SkeletonPoseX& pose, const NamedTransforms& list)
{
    // Stops at the shorter of the list and the pose. The values are local to each transform's
    // parent, and list entry i goes to node i.
    for (size_t i = 0; i < list.size() && i < pose.m_X.size(); ++i)
    {
        const Transform& transform = *list[i].m_Transform;
        pose.m_X[i].t = transform.GetLocalPosition();
        pose.m_X[i].q = transform.GetLocalRotation();
        pose.m_X[i].s = transform.GetLocalScale();
    }
}

std::string AvatarBuilder::BuildAvatarInternal(Avatar& avatar, const NamedTransforms& list,
                                               const HumanDescription& description, Options options,
                                               bool ancestorOverride)
{
    // The list length is also the node count, so a list index, a node index and a pose index are
    // interchangeable for the whole build.
    const uint32_t count = uint32_t(list.size());
    TavloEngine::Animation::NameTable paths;
    // What the build makes goes with it: the avatar keeps a copy of the constant.
    velkran::memory::ChainedAllocator blocks;

    // The avatar skeleton: one node per listed transform, its parent the entry of its transform's
    // parent, its identifier the hash of its path.
    vs::Skeleton skeleton = vs::CreateSkeleton(blocks, count, 0);
    std::vector<uint32_t> nameHashes(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* parent = list[i].m_Transform->GetParent();
        // Looking only at earlier entries is enough because parents precede children. An entry
        // whose parent is not listed keeps the parent that CreateSkeleton gave it.
        for (uint32_t j = 0; j < i; ++j)
            if (list[j].m_Transform == parent)
            {
                skeleton.m_Node[i].m_ParentId = int32_t(j);
                break;
            }
        skeleton.m_ID[i] = TavloEngine::Animation::ProccessString(paths, list[i].m_Path);
        // The identifier above comes from the whole path, while this second hash takes the last
        // name alone: for "Hips/Spine" it covers just "Spine".
        const core::string name = LastComponent(list[i].m_Path);
        nameHashes[i] = CRC32(name.c_str(), name.size());
    }

    vs::SkeletonPoseX actual = vs::CreateSkeletonPose(skeleton);
    ReadFromLocalTransformToSkeletonPose(actual, list);
    // The reference starts as the hierarchy's present pose, so nodes that the description does not
    // mention keep their present transforms. `actual` stays unchanged and is stored later as the
    // default pose.
    vs::SkeletonPoseX reference = actual;
    vs::SkeletonPoseX scratch = vs::CreateSkeletonPose(skeleton);
    for (size_t k = 0; k < description.m_Skeleton.size() && count > 0; ++k)
    {
        const SkeletonBone& bone = description.m_Skeleton[k];
        // The first skeleton entry goes to node 0 whatever its name, so a renamed root still gets
        // its pose. The others are searched from index 1, and the result is relative to that
        // start: a match at index 3 comes back as 2 and is raised to 3 again.
        const int node = k == 0 ? 0
                                : [&]
        {
            const int found = GetIndexFromBoneName(list, 1, int(count), bone.m_Name);
            return found < 0 ? -1 : found + 1;
        }();
        if (node < 0)
            continue;
        reference.m_X[size_t(node)].t = bone.m_Position;
        reference.m_X[size_t(node)].q = bone.m_Rotation;
        reference.m_X[size_t(node)].s = bone.m_Scale;
    }
    math::trsX rootMotionX;

    vh::Human human;
    bool isHuman = false;
    vs::Skeleton rootMotionSkeleton;
    int32_t rootMotionIndex = -1;
    if (options.avatarType == kHumanoid)
    {
        isHuman = true;
        // Bone numbers per node: body 0-23, left and right hand 0-14.
        std::vector<int> body(count, -1), left(count, -1), right(count, -1);
        const std::vector<std::string>& boneNames = HumanBoneNames();
        for (int b = 0; b < HumanTrait::kBoneCount; ++b)
        {
            const HumanBone* bone = FindHumanBone(description, boneNames[size_t(b)]);
            if (bone == nullptr)
                continue;
            // Picks the table and the number within it: bone 5 is body 5, bone 26 is left-hand 2
            // and bone 41 is right-hand 2.
            std::vector<int>& numbers = b < HumanTrait::kLeftHandBoneStart    ? body
                                        : b < HumanTrait::kRightHandBoneStart ? left
                                                                              : right;
            const int number = b < HumanTrait::kLeftHandBoneStart    ? b
                               : b < HumanTrait::kRightHandBoneStart ? b - HumanTrait::kLeftHandBoneStart
                                                                     : b - HumanTrait::kRightHandBoneStart;
            // Does not stop at the first match, so every transform with the mapped name gets the
            // number; those outside the hips' subtree lose it again below.
            for (uint32_t i = 0; i < count; ++i)
                if (list[i].m_Name == bone->m_BoneName)
                    numbers[i] = number;
        }
        int hips = -1;
        for (uint32_t i = 0; i < count; ++i)
            if (body[i] == vh::kHips)
                hips = int(i);
        auto hasBone = [&](uint32_t i) { return body[i] != -1 || left[i] != -1 || right[i] != -1; };
        // A second transform of a mapped name outside the hips' subtree is no bone: the human
        // skeleton is the hips and what lies below.
        auto belowHips = [&](uint32_t i)
        {
            for (int n = int(i); n != -1; n = skeleton.m_Node[size_t(n)].m_ParentId)
                if (n == hips)
                    return true;
            return false;
        };
        std::vector<bool> inHuman(count, false);
        uint32_t setCount = 0, axesCount = 0;
        int leftCount = 0, rightCount = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!hasBone(i))
                continue;
            if (hips == -1 || !belowHips(i))
            {
                body[i] = left[i] = right[i] = -1;
                continue;
            }
            leftCount += left[i] != -1 ? 1 : 0;
            rightCount += right[i] != -1 ? 1 : 0;
            // Marks the bone and all nodes between it and the hips, including unmapped ones, so
            // the human skeleton has no gaps. The climb can stop at a marked node because the rest
            // of its way up is already marked.
            for (int n = int(i); n != -1 && !inHuman[size_t(n)]; n = skeleton.m_Node[size_t(n)].m_ParentId)
            {
                inHuman[size_t(n)] = true;
                if (n == hips)
                    break;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            setCount += inHuman[i] ? 1 : 0;
            // Counts bones that get axes; unmapped links are nodes without axes. With hips, one
            // unmapped link and one mapped bone below it, setCount is 3 and axesCount is 2.
            axesCount += inHuman[i] && hasBone(i) ? 1 : 0;
        }

        // The extra node is node 0, which stands for the parent of the hips.
        vs::Skeleton humanSkeleton = vs::CreateSkeleton(blocks, setCount + 1, axesCount);
        const int hipsParent = hips != -1 ? skeleton.m_Node[size_t(hips)].m_ParentId : -1;
        humanSkeleton.m_ID[0] = hipsParent != -1 ? skeleton.m_ID[size_t(hipsParent)] : 0;
        uint32_t next = 1;
        int32_t nextAxes = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!inHuman[i])
                continue;
            humanSkeleton.m_ID[next] = skeleton.m_ID[i];
            const int parent = skeleton.m_Node[i].m_ParentId;
            const int humanParent =
                parent != -1 ? vs::SkeletonFindNode(humanSkeleton, skeleton.m_ID[size_t(parent)]) : -1;
            // Human nodes are added in list order, so a parent that belongs to the human already
            // has an index below `next`. Any other result of the lookup falls back to node 0. The
            // hips reach node 0 through the identifier it was given above.
            humanSkeleton.m_Node[next].m_ParentId = humanParent >= 0 && humanParent < int(next) ? humanParent : 0;
            // Axes numbers are handed out under the same condition that axesCount was counted
            // with, so they stay within the axes array.
            humanSkeleton.m_Node[next].m_AxesId = hasBone(i) ? nextAxes++ : -1;
            ++next;
        }

        vs::SkeletonPoseX humanPose = vs::CreateSkeletonPose(humanSkeleton);
        vs::SkeletonPoseX referenceGlobal = vs::CreateSkeletonPose(humanSkeleton);
        human = vh::CreateHuman(blocks, humanSkeleton, humanPose, 0, axesCount);
        if (leftCount > 0)
            human.m_LeftHand = velkran::hand::CreateHand();
        if (rightCount > 0)
            human.m_RightHand = velkran::hand::CreateHand();
        human.m_HasLeftHand = leftCount > 0;
        human.m_HasRightHand = rightCount > 0;
        // The bone tables must hold node indices of the human skeleton, not of the avatar
        // skeleton, so each node is translated through its identifier.
        for (uint32_t i = 0; i < count; ++i)
        {
            const int node = inHuman[i] ? vs::SkeletonFindNode(human.m_Skeleton, skeleton.m_ID[i]) : -1;
            if (node == -1)
                continue;
            if (body[i] != -1)
                human.m_HumanBoneIndex[body[i]] = node;
            if (left[i] != -1)
                human.m_LeftHand.m_HandBoneIndex[left[i]] = node;
            if (right[i] != -1)
                human.m_RightHand.m_HandBoneIndex[right[i]] = node;
        }
        // The checks see the first transform of each mapped name; the hips are the last, and a
        // required bone whose transforms all lie outside their subtree is no bone of this human.
        // Retargeting and the solvers index the required bones unchecked, so such a human is refused.
        for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
            if (HumanTrait::RequiredBone(b) && human.m_HumanBoneIndex[b] == -1)
                return Formatted("Required human bone '%s' not found", boneNames[size_t(b)].c_str());
        human.m_ArmTwist = description.m_ArmTwist;
        human.m_ForeArmTwist = description.m_ForeArmTwist;
        human.m_UpperLegTwist = description.m_UpperLegTwist;
        human.m_LegTwist = description.m_LegTwist;
        human.m_ArmStretch = description.m_ArmStretch;
        human.m_LegStretch = description.m_LegStretch;
        human.m_FeetSpacing = description.m_FeetSpacing;
        human.m_HasTDoF = description.m_HasTranslationDoF;

        // The chain above the hips keeps its transforms' own places in the reference pose.
        if (ancestorOverride)
            for (int n = hipsParent; n != -1; n = skeleton.m_Node[size_t(n)].m_ParentId)
                reference.m_X[size_t(n)] = actual.m_X[size_t(n)];

        // The global pose is computed on the full avatar skeleton so that the transforms above the
        // hips have their effect, and only then copied to the smaller human skeleton.
        vs::SkeletonPoseComputeGlobal(skeleton, reference, scratch);
        vs::SkeletonPoseCopy(skeleton, scratch, human.m_Skeleton, referenceGlobal);
        // Node 0 stands for the parent of the hips, and its global transform is replaced by a
        // default one before the set-up functions read the pose.
        referenceGlobal.m_X[0] = va::xform();

        // The reference pose, the root, the scale and every bone's axes come from the body's and the
        // hands' set-up tables; the description's own limits replace the tables' below.
        vh::HumanAdjustMass(human);
        // The axes must be set up before the limits further down are written, because those go
        // into the same axes entries.
        vh::HumanSetupAxes(human, referenceGlobal);
        vh::HumanSetupCollider(human, referenceGlobal);
        if (human.m_HasLeftHand)
            velkran::hand::HandSetupAxes(human.m_LeftHand, referenceGlobal, human.m_Skeleton, true);
        if (human.m_HasRightHand)
            velkran::hand::HandSetupAxes(human.m_RightHand, referenceGlobal, human.m_Skeleton, false);

        // Limits the description sets, in degrees.
        for (int b = 0; b < HumanTrait::kBoneCount; ++b)
        {
            const HumanBone* bone = FindHumanBone(description, boneNames[size_t(b)]);
            if (bone == nullptr || !bone->m_Limit.m_Modified)
                continue;
            const bool isLeft = b >= HumanTrait::kLeftHandBoneStart && b < HumanTrait::kRightHandBoneStart;
            const bool isRight = b >= HumanTrait::kRightHandBoneStart;
            // Without this test the index table of a hand that was never created would be read.
            if ((isLeft && !human.m_HasLeftHand) || (isRight && !human.m_HasRightHand))
                continue;
            const int node = isLeft    ? human.m_LeftHand.m_HandBoneIndex[b - HumanTrait::kLeftHandBoneStart]
                             : isRight ? human.m_RightHand.m_HandBoneIndex[b - HumanTrait::kRightHandBoneStart]
                                       : human.m_HumanBoneIndex[b];
            // A mapped bone can still lack a node when its transform was not listed or lies
            // outside the hips' subtree. There are then no axes to write to, and its limits are
            // dropped.
            if (node == -1 || human.m_Skeleton.m_Node[size_t(node)].m_AxesId == -1)
                continue;
            math::Axes& axes = human.m_Skeleton.m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(node)].m_AxesId)];
            const Vector3f minimum = bone->m_Limit.m_Min * kDegreesToRadians;
            const Vector3f maximum = bone->m_Limit.m_Max * kDegreesToRadians;
            axes.m_Limit.m_Min = math::float3(minimum.x, minimum.y, minimum.z);
            axes.m_Limit.m_Max = math::float3(maximum.x, maximum.y, maximum.z);
        }
    }
    else
    {
        // For a generic avatar the description contributes at most a root motion node, and the
        // first transform with that name is taken. Without one, no root motion skeleton is passed
        // on.
        const int node = description.m_RootMotionBoneName.empty()
                             ? -1
                             : GetIndexFromBoneName(list, 0, int(count), description.m_RootMotionBoneName);
        if (node != -1)
        {
            rootMotionIndex = node;
            rootMotionX.q =
                math::float4(description.m_RootMotionBoneRotation.x, description.m_RootMotionBoneRotation.y,
                             description.m_RootMotionBoneRotation.z, description.m_RootMotionBoneRotation.w);
            std::vector<int> chain;
            // Climbs from the root motion node to the top and inserts at the front, so the chain
            // ends up with the topmost node first.
            for (int n = node; n != -1; n = skeleton.m_Node[size_t(n)].m_ParentId)
                chain.insert(chain.begin(), n);
            rootMotionSkeleton = vs::CreateSkeleton(blocks, uint32_t(chain.size()), 0);
            for (size_t k = 0; k < chain.size(); ++k)
            {
                rootMotionSkeleton.m_ID[k] = skeleton.m_ID[size_t(chain[k])];
                // The chain is one straight line, so the parent is the entry before: for three
                // nodes the parents are -1, 0 and 1.
                rootMotionSkeleton.m_Node[k].m_ParentId = int32_t(k) - 1;
            }
        }
    }

    vs::SkeletonPose storedReference, storedDefault;
    // The constant is created only when both poses could be stored. The human and the root motion
    // skeleton are passed as null when this avatar has none.
    va::AvatarConstant* constant =
        vs::SkeletonPoseToStored(blocks, reference, storedReference) &&
                vs::SkeletonPoseToStored(blocks, actual, storedDefault)
            ? va::CreateAvatarConstant(blocks, &skeleton, &storedReference, &storedDefault, isHuman ? &human : nullptr,
                                       rootMotionIndex != -1 ? &rootMotionSkeleton : nullptr, rootMotionIndex,
                                       rootMotionX)
            : nullptr;
    // The null test comes first, as the name hashes are assigned through the constant.
    if (constant == nullptr || !constant->m_SkeletonNameIDArray.Assign(blocks, nameHashes))
    {
        ErrorString("An avatar could not be built: out of memory");
        return std::string();
    }
    // The asset has to be set before this function returns, because `blocks` releases the memory
    // of the constant on leaving.
    avatar.SetAsset(*constant);
    avatar.SetTOS(std::move(paths));
    return std::string();
}

// Compares the pose the hierarchy had at build time with the stored pose of the human skeleton,
// node by node. Messages are appended, so text already in the two reports stays. A constant that
// is not human, or has no nodes, counts as a match.
bool AvatarBuilder::TPoseMatch(const va::AvatarConstant& constant, const NamedTransforms& list,
                               std::string& positionReport, std::string& rotationReport)
{
    const vh::Human& human = constant.m_Human;
    const uint32_t count = human.m_Skeleton.Count();
    if (!constant.IsHuman() || count == 0)
        return true;
    vs::SkeletonPoseX defaultPose = vs::CreateSkeletonPose(constant.m_AvatarSkeleton);
    vs::SkeletonPoseFromStored(constant.m_DefaultPose, defaultPose);
    vs::SkeletonPoseX pose = vs::CreateSkeletonPose(human.m_Skeleton);
    // Copies the default pose onto the human skeleton's nodes, so the same index means the same
    // node in both poses.
    vs::SkeletonPoseCopy(constant.m_AvatarSkeleton, defaultPose, human.m_Skeleton, pose);

    // Marks the nodes that are human bones. They are compared by position only; rotation is
    // compared just for the unmapped nodes between them. Unmapped bone numbers hold -1, which
    // `mark` ignores.
    std::vector<bool> marked(count, false);
    auto mark = [&](int node)
    {
        if (node >= 0 && uint32_t(node) < count)
            marked[size_t(node)] = true;
    };
    for (int b = 0; b < vh::kLastBone; ++b)
        mark(human.m_HumanBoneIndex[b]);
    for (int b = 0; b < velkran::hand::kHandBoneCount; ++b)
    {
        mark(human.m_LeftHand.m_HandBoneIndex[b]);
        mark(human.m_RightHand.m_HandBoneIndex[b]);
    }
    // Leads from a human node to its avatar node and on to the list entry of that index. It gives
    // the right name only if `list` has the order the avatar was built with.
    auto nameOf = [&](uint32_t node) -> const char*
    {
        const int avatarNode =
            node < constant.m_HumanSkeletonIndexArray.size() ? constant.m_HumanSkeletonIndexArray[node] : -1;
        return avatarNode >= 0 && size_t(avatarNode) < list.size() ? list[size_t(avatarNode)].m_Name.c_str() : "";
    };
    bool match = true;
    // A scale of zero would divide by zero below, so it is taken as 1.
    const float scale = human.m_Scale != 0.0f ? human.m_Scale : 1.0f;
    const int first = human.m_HumanBoneIndex[vh::kLeftUpperLeg];
    char line[512];
    for (uint32_t i = first > 0 ? uint32_t(first) : 1u; i < count; ++i)
    {
        const va::xform r = vs::ToXform(human.m_SkeletonPose.m_X[i]);
        const va::xform& p = pose.m_X[i];
        // Dividing by the human scale makes the tolerance relative to body size. A distance of
        // 0.003 at scale 2 gives 1.5 and is reported; the same distance at scale 4 gives 0.75 and
        // passes.
        const float error = Magnitude(r.t - p.t) / scale * 1000.0f;
        if (error > 1.0f)
        {
            std::snprintf(line, sizeof(line), "\t'%s' : position error = %f mm\n", nameOf(i), double(error));
            positionReport += line;
            match = false;
        }
        if (marked[i])
            continue;
        // The rotation that leads from one pose to the other. The length of its vector part is the
        // sine of half the angle, so a difference of 10 degrees gives about 0.087 and comes back
        // as 10. A quaternion and its negative give the same result.
        const Quaternionf d = Normalize(Conjugate(r.q) * p.q);
        const float sine = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Rounding can push the sine slightly above 1, for which asin returns NaN; the comparison
        // with the tolerance would then be false and the error would go unreported.
        const float angle = 2.0f * std::asin(sine < 1.0f ? sine : 1.0f) * 57.29578f;
        if (angle > 0.05f)
        {
            std::snprintf(line, sizeof(line), "\t'%s' : rotation error = %f deg\n", nameOf(i), double(angle));
            rotationReport += line;
            match = false;
        }
    }
    return match;
}
