/*
 * Switches an animated character between a full tree of bone transforms and a reduced one, and
 * back. Optimising detaches the skins from their bones, lifts skeleton transforms to sit directly
 * under the avatar root and destroys those that nothing marks as needed. Deoptimising finds or
 * creates a transform for each skeleton node after the first, using the avatar's path table and
 * default pose, and then binds the skins again. Nodes are recognised by the CRC32 of their path
 * from the root, so steps that need paths must run while the tree still has that shape. The
 * animator's hierarchy flag decides whether either direction runs and is changed last.
 */
#include "Runtime/Animation/TransformHierarchyOptimization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
// "Hips/Spine" gives "Spine"; a path without a slash is returned whole.
std::string LastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// "Hips/Spine" gives "Hips"; a path without a slash gives an empty string, which the caller takes
// to mean that the parent is the root itself.
std::string WithoutLastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

template<class T>
std::vector<T*> AllBelow(const GameObject& gameObject)
{
    // The cast below is unchecked and relies on the query returning components of type T alone.
    std::vector<Tavlo::Component*> found;
    GetComponentsInChildren(gameObject, true, TypeOf<T>(), found);
    std::vector<T*> result;
    result.reserve(found.size());
    for (Tavlo::Component* component : found)
        result.push_back(static_cast<T*>(component));
    return result;
}

int SkeletonNodeOfPath(const velkran::skeleton::Skeleton& skeleton, const std::string& path)
{
    return velkran::skeleton::SkeletonFindNode(skeleton, CRC32(path.c_str(), path.size()));
}

} // namespace

// The topmost transforms below current whose path from the root names no skeleton node, in
// depth-first order. A stored hierarchy may be deep: an explicit stack, not one call per level, and
// each path made from its parent's rather than walked up again.
void GetNonSkeletonTransformsRecursive(const velkran::skeleton::Skeleton& skeleton, const Transform& root,
                                       Transform& current, std::vector<Transform*>& out)
{
    std::vector<std::pair<Transform*, std::string>> pending;
    pending.emplace_back(&current, CalculateTransformPath(current, &root));
    while (!pending.empty())
    {
        // The entry is moved out before the pop, because the pushes further down reuse its place
        // in the vector.
        auto [t, path] = std::move(pending.back());
        pending.pop_back();
        if (SkeletonNodeOfPath(skeleton, path) == -1)
        {
            out.push_back(t);
            continue;
        }
        // Children are pushed last to first, so the first child is popped next and the output
        // keeps depth-first order.
        for (int i = t->GetChildrenCount(); i-- > 0;)
        {
            Transform& child = t->GetChild(i);
            std::string childPath = path;
            AppendTransformPath(childPath, child.GetName());
            pending.emplace_back(&child, std::move(childPath));
        }
    }
}

// Every skeleton transform below current becomes a child of newParent where it stands; the others
// stay with their subtrees. Each level keeps the child index it walks; a moved child's own children
// are walked before the next child of its old parent, as one call per level would.
void FlattenSkeletonTransformHierarchyRecurse(const std::vector<Transform*>& nonSkeleton, Transform& newParent,
                                              Transform& current)
{
    std::vector<std::pair<Transform*, int>> levels{{&current, 0}};
    while (!levels.empty())
    {
        // These are references into the vector. The emplace_back at the end of the loop may
        // reallocate it, so neither may be used after that call.
        auto& [t, i] = levels.back();
        if (i >= t->GetChildrenCount())
        {
            levels.pop_back();
            continue;
        }
        Transform& child = t->GetChild(i);
        if (std::find(nonSkeleton.begin(), nonSkeleton.end(), &child) != nonSkeleton.end())
        {
            ++i;
            continue;
        }
        // The index is not advanced: the moved child leaves t's list and its next sibling slides
        // into the same place. This needs t to be a different transform from newParent, which is
        // why the walk is started at the root's children and not at the root.
        child.SetParent(&newParent, Transform::kWorldPositionStays);
        levels.emplace_back(&child, 0);
    }
}

namespace
{
Quaternionf NormalizedOrIdentity(const math::float4& q)
{
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that a NaN length also gives the identity, as does one
    // too small to divide by. An input of (0, 0, 0, 2) has squared length 4 and comes out as (0,
    // 0, 0, 1).
    if (!(length2 > 1e-30f))
        return Quaternionf::identity();
    const float length = std::sqrt(length2);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Goes from hash to node index, from index to path and from path to transform, so paths must be in
// the skeleton's node order. Gives null if the hash names no node or the path leads nowhere.
Transform* TransformOfNode(Transform& root, const velkran::skeleton::Skeleton& skeleton,
                           const std::vector<std::string>& paths, uint32_t hash)
{
    const int node = velkran::skeleton::SkeletonFindNode(skeleton, hash);
    return node >= 0 && size_t(node) < paths.size()
               ? FindRelativeTransformWithPath(root, paths[size_t(node)].c_str(), false)
               : nullptr;
}
} // namespace

void OptimizeTransformHierarchy(GameObject& gameObject, const std::string* exposedPaths, size_t count)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr || !animator->IsOptimizable() || !animator->GetHasTransformHierarchy())
        return;
    Transform* root = animator->GetAvatarRoot();
    const Avatar* avatar = animator->GetAvatar();
    if (root == nullptr || avatar == nullptr || avatar->GetAsset() == nullptr ||
        avatar->GetAsset()->m_AvatarSkeleton.Count() == 0)
        return;
    GameObject& rootObject = root->GetGameObject();
    for (SkinnedMeshRenderer* renderer : AllBelow<SkinnedMeshRenderer>(rootObject))
    {
        // The renderer takes over its root bone's place while the bone can still be reached; the
        // reference is dropped just after.
        if (Transform* rootBone = renderer->GetRootBone())
            renderer->GetGameObject().QueryComponentTransform()->SetPositionAndRotation(rootBone->GetPosition(),
                                                                                        rootBone->GetRotation());
        renderer->SetRootBone(nullptr);
        renderer->SetBones(dynamic_array<PPtr<Transform>>());
    }
    std::vector<Transform*> nonSkeleton;
    // Must run before the flattening, which changes the very paths that are looked up here.
    GetNonSkeletonTransformsRecursive(avatar->GetAsset()->m_AvatarSkeleton, *root, *root, nonSkeleton);
    Transform& rootTransform = *rootObject.QueryComponentTransform();
    // The root gains children during the flattening, so its original ones are listed first and the
    // loop goes over that list.
    std::vector<Transform*> children;
    for (int i = 0; i < rootTransform.GetChildrenCount(); ++i)
        children.push_back(&rootTransform.GetChild(i));
    for (Transform* child : children)
        FlattenSkeletonTransformHierarchyRecurse(nonSkeleton, rootTransform, *child);
    animator->ClearObject();
    std::vector<std::string> names;
    // A flattened bone sits directly under the avatar root, so its last name is its whole path
    // from there: "Hips/Spine/Head" is now just "Head".
    for (size_t i = 0; i < count; ++i)
        names.push_back(LastPathComponent(exposedPaths[i]));
    RemoveUnnecessaryTransforms(gameObject, nullptr, names.data(), names.size(), false);
    animator->SetHasTransformHierarchy(false);
}

void RemoveUnnecessaryTransforms(GameObject& gameObject, const HumanDescription* description, const std::string* names,
                                 size_t count, bool keepBones)
{
    Transform& rootTransform = *gameObject.QueryComponentTransform();
    const std::vector<Transform*> transforms = AllBelow<Transform>(gameObject);
    std::map<const Transform*, bool> keep;
    for (Transform* transform : transforms)
    {
        bool& mark = keep[transform];
        // A count above 1 means that the object carries something besides its transform. Without a
        // description, this and the paths and bones below are the only reasons to keep it.
        mark = transform->GetGameObject().GetComponentCount() > 1;
        if (description == nullptr)
            continue;
        const char* name = transform->GetName();
        for (const HumanBone& bone : description->m_Human)
            mark |= std::strcmp(bone.m_BoneName.c_str(), name) == 0;
        mark |= !description->m_RootMotionBoneName.empty() &&
                std::strcmp(description->m_RootMotionBoneName.c_str(), name) == 0;
    }
    for (size_t i = 0; i < count; ++i)
        if (Transform* found = FindRelativeTransformWithPath(rootTransform, names[i].c_str(), false))
            if (auto at = keep.find(found); at != keep.end())
                at->second = true;
    if (keepBones)
        for (SkinnedMeshRenderer* renderer : AllBelow<SkinnedMeshRenderer>(gameObject))
            for (const PPtr<Transform>& bone : renderer->GetBones())
                if (Transform* transform = bone)
                    if (auto at = keep.find(transform); at != keep.end())
                        at->second = true;
    // Going backwards handles children before their parents, given a list with parents first, so
    // one pass carries a mark all the way up: a kept Hand marks Spine, and Spine then marks Hips.
    for (size_t i = transforms.size(); i-- > 0;)
        if (transforms[i] != &rootTransform && keep[transforms[i]])
            if (Transform* parent = transforms[i]->GetParent(); parent != nullptr && keep.count(parent) != 0)
                keep[parent] = true;
    // Also backwards, so that a child is destroyed before its parent and no entry is read after
    // its parent's destruction has taken it along.
    for (size_t i = transforms.size(); i-- > 0;)
        if (!keep[transforms[i]])
            DestroyObjectHighLevel(&transforms[i]->GetGameObject());
}

void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr || !animator->IsOptimizable() || animator->GetHasTransformHierarchy())
        return;
    Transform* root = animator->GetAvatarRoot();
    const Avatar* avatar = animator->GetAvatar();
    if (root == nullptr || avatar == nullptr || avatar->GetAsset() == nullptr)
        return;
    Transform& rootTransform = *root->GetGameObject().QueryComponentTransform();
    const velkran::animation::AvatarConstant& constant = *avatar->GetAsset();
    const velkran::skeleton::Skeleton& skeleton = constant.m_AvatarSkeleton;
    std::vector<std::string> paths(skeleton.Count());
    for (uint32_t i = 0; i < skeleton.Count(); ++i)
        if (auto name = avatar->GetTOS().find(skeleton.m_ID[i]); name != avatar->GetTOS().end())
            paths[i] = name->second.c_str();
    // Node 0 stands for the root, which already exists. The others are taken in index order, and a
    // parent has to come before its children: its path is looked up in the tree built so far, and
    // a bone whose parent is not found goes under the root.
    for (uint32_t c = 1; c < skeleton.Count(); ++c)
    {
        const std::string name = LastPathComponent(paths[c]);
        Transform* transform = FindTransformWithName(&rootTransform, name.c_str());
        if (transform == nullptr)
            transform =
                CreateGameObjectWithHideFlags(name.c_str(), true, 0, "Transform", nullptr).QueryComponentTransform();
        const std::string parentPath = WithoutLastPathComponent(paths[c]);
        Transform* parent = parentPath.empty()
                                ? &rootTransform
                                : FindRelativeTransformWithPath(rootTransform, parentPath.c_str(), false);
        // A parent path that finds nothing (a name the avatar's table lacks) keeps the bone in the
        // character rather than at the scene's top.
        if (parent == nullptr)
            parent = &rootTransform;
        transform->SetParent(parent, Transform::kWorldPositionStays);
        // The default pose replaces the position that SetParent preserved. A node beyond the end
        // of the pose keeps its place in the world.
        if (c < constant.m_DefaultPose.m_X.size())
        {
            const math::trsX& x = constant.m_DefaultPose.m_X[c];
            transform->SetLocalTRS(Vector3f(x.t.x, x.t.y, x.t.z), NormalizedOrIdentity(x.q),
                                   Vector3f(x.s.x, x.s.y, x.s.z));
        }
    }
    for (SkinnedMeshRenderer* renderer : AllBelow<SkinnedMeshRenderer>(root->GetGameObject()))
    {
        const Mesh* mesh = renderer->GetMesh();
        Transform* rootBone = mesh != nullptr && mesh->GetRootBoneNameHash() != 0
                                  ? TransformOfNode(rootTransform, skeleton, paths, mesh->GetRootBoneNameHash())
                                  : nullptr;
        // A renderer is not made its own root bone. If the mesh is missing or names no root bone,
        // rootBone is null and the old reference is cleared.
        if (rootBone != renderer->GetGameObject().QueryComponentTransform())
            renderer->SetRootBone(rootBone);
        if (mesh == nullptr)
            continue;
        dynamic_array<PPtr<Transform>> bones;
        // A hash that finds no transform still adds a null entry, so that each bone stays at the
        // index the mesh has for it.
        for (uint32_t hash : mesh->GetBoneNameHashes())
            bones.push_back(PPtr<Transform>(TransformOfNode(rootTransform, skeleton, paths, hash)));
        renderer->SetBones(bones);
    }
    animator->SetHasTransformHierarchy(true);
}
