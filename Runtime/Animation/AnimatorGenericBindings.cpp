/*
 * Resolves curve bindings, which name their targets by path hash, to objects under a root, and
 * lays out the value slots those curves use. Everything starts from one depth-first map of path
 * hashes. For an Animator's curves, the constant tail that the scene already satisfies is cut off,
 * the rest is bound, skeleton nodes are tied to value slots and default values are read from the
 * scene. For an avatar, either each skeleton node gets its transform or just the root's exposed
 * children are listed. Created objects belong to the caller, are registered last, and are
 * unregistered first by the matching destroy function.
 */
#include "Runtime/Animation/AnimatorGenericBindings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace TavloEngine
{
namespace Animation
{
namespace
{
// An absolute bound for each component, whatever the kind: for Euler curves it is in degrees, for
// quaternions in raw components.
constexpr float kConstantTolerance = 0.00001f;
constexpr float kRadToDeg = 57.29578f;

// The first map entry with that path hash, -1 when none.
int FindInMap(const std::vector<BoundTransform>& map, uint32_t pathHash)
{
    // Siblings with the same name have the same path hash, so the one earlier in the hierarchy
    // takes the binding and the later one is never found. Path hash 0 stops at the root, which is
    // the first entry of a generated map.
    for (size_t i = 0; i < map.size(); ++i)
    {
        if (map[i].pathHash == pathHash)
            return int(i);
    }
    return -1;
}

// The transform's current values for an entry of that kind, as the set stores constants.
int DefaultValues(const Transform& transform, uint32_t attribute, float out[4])
{
    // The order and unit of the components must match the set's constant values, because the
    // caller compares them one by one.
    switch (attribute)
    {
    case kBindPosition:
    {
        const Vector3f p = transform.GetLocalPosition();
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        return 3;
    }
    case kBindRotation:
    {
        // The raw components go out with no sign convention applied. As q and -q are the same
        // rotation but differ in every non-zero component, a constant stored with the other sign
        // counts as a difference and its curve is kept.
        const Quaternionf q = transform.GetLocalRotation();
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return 4;
    }
    case kBindScale:
    {
        const Vector3f s = transform.GetLocalScale();
        out[0] = s.x, out[1] = s.y, out[2] = s.z;
        return 3;
    }
    case kBindEulerRotation:
    {
        // Euler constants are compared in degrees, so the local rotation is converted with the ZXY
        // order and scaled: half a turn, about 3.14159 radians, becomes about 180.
        const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), math::kOrderZXY) * kRadToDeg;
        out[0] = e.x, out[1] = e.y, out[2] = e.z;
        return 3;
    }
    default:
        // An unknown kind leaves out untouched; the caller passes a zeroed array, so the
        // comparison still reads defined values.
        return 0;
    }
}
} // namespace

void GenerateTransformBindingMapRecursive(Transform& transform, uint32_t pathHash, bool isRoot,
                                          std::vector<BoundTransform>& map)
{
    // The entry is added before the children are visited. This puts the root at index 0 and
    // parents before children, which CreateAvatarBindingConstant relies on when it starts its
    // search at index 1.
    map.push_back(BoundTransform{pathHash, &transform, -1});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        // The checksum's complement is the running register; the root's path is the empty one.
        const velkran::crc32 state(isRoot ? velkran::crc32::kDefaultState : ~pathHash);
        // Each level continues its parent's checksum with one more name, so a deep path is never
        // hashed again from the start.
        const uint32_t hash = AppendPathToHash(state, child.GetGameObject().GetName()).checksum();
        GenerateTransformBindingMapRecursive(child, hash, false, map);
    }
}

size_t CalculateTransformBindingSizeBasedOnConstantOptimization(const AnimationSetBindings& set,
                                                                const std::vector<BoundTransform>& map,
                                                                const std::vector<int>& mapIndices)
{
    // Animated entries come first in the set and are always kept, so the result lies between their
    // count and the full count. Only a tail can be cut, since slots are positional. With 2
    // animated entries and 3 constant ones of which only the middle differs, kept becomes 4: entry
    // 2 stays although it matches, and entry 4 goes.
    size_t kept = set.transformBindingNonConstantCount;
    size_t read = 0;
    for (size_t i = set.transformBindingNonConstantCount; i < set.transformBindings.size(); ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        const int count = GetCurveCountForBindingType(attribute);
        // An entry with no transform, or whose values would run past the end of constantValues, is
        // not compared. It cannot raise kept, but stays if a later entry does.
        if (mapIndices[i] >= 0 && read + size_t(count) <= set.constantValues.size())
        {
            float current[4] = {};
            DefaultValues(*map[size_t(mapIndices[i])].transform, attribute, current);
            for (int c = 0; c < count; ++c)
            {
                // A not-a-number difference fails the comparison and so counts as differing.
                if (!(std::fabs(set.constantValues[read + size_t(c)] - current[c]) <= kConstantTolerance))
                {
                    kept = i + 1;
                    break;
                }
            }
        }
        // The cursor moves on for skipped entries too, because constantValues holds the numbers of
        // each constant entry back to back. After an unbound position, the next entry's values
        // still start 3 further on.
        read += size_t(count);
    }
    return kept;
}

AnimatorGenericBindingConstant* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                              bool optimizeConstantCurves,
                                                              const velkran::animation::AvatarConstant* avatar,
                                                              bool hasTransformHierarchy)
{
    std::vector<BoundTransform> map;
    GenerateTransformBindingMapRecursive(root, 0, true, map);
    // Runs parallel to set.transformBindings; -1 marks an entry whose path no transform under the
    // root has. Such entries keep their slot, so the loops below must count them as well.
    std::vector<int> mapIndices(set.transformBindings.size(), -1);
    for (size_t i = 0; i < set.transformBindings.size(); ++i)
        mapIndices[i] = FindInMap(map, set.transformBindings[i].path);

    const size_t kept = optimizeConstantCurves
                            ? CalculateTransformBindingSizeBasedOnConstantOptimization(set, map, mapIndices)
                            : set.transformBindings.size();
    // Bindings without a set (none made yet) lay out no values.
    static const velkran::ValueArrayConstantHolder s_NoValues;
    const velkran::ValueArrayConstant& layout =
        set.animationSet != nullptr && set.animationSet->m_ValuesConstant != nullptr
            ? *set.animationSet->m_ValuesConstant
            : *s_NoValues;
    // The constant tail that is dropped ends the layout.
    const size_t values = kept + layout.m_ValueArray.m_Count - set.transformBindings.size();

    AnimatorGenericBindingConstant* constant = TAVLO_NEW(AnimatorGenericBindingConstant, kMemAnimation)();
    // Without the optimisation this stays false, even for a set that has no constant entries.
    constant->allConstantTransformsRemoved = optimizeConstantCurves && kept == set.transformBindingNonConstantCount;
    constant->transformBindings.resize(kept);
    int32_t positions = 0, rotations = 0, scales = 0;
    for (size_t i = 0; i < kept; ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        BoundCurve& curve = constant->transformBindings[i];
        curve.kind = attribute;
        Transform* transform = mapIndices[i] >= 0 ? map[size_t(mapIndices[i])].transform : nullptr;
        curve.targetObject = transform;
        // Slots are numbered per kind and not per entry. Quaternion and Euler curves share the
        // rotation counter, because both end up in the same quaternion array of the values.
        int32_t* counter = attribute == kBindPosition ? &positions : attribute == kBindScale ? &scales : &rotations;
        if (transform != nullptr)
        {
            // Any bound entry sets the position and rotation bits together, even if it is a scale
            // entry; the scale bit needs a scale entry.
            constant->transformChangeMask |= 1u | 2u;
            if (attribute == kBindScale)
                constant->transformChangeMask |= 8u;
            if (transform == &root)
            {
                int32_t& rootIndex = attribute == kBindPosition ? constant->rootPositionValueIndex
                                     : attribute == kBindScale  ? constant->rootScaleValueIndex
                                                                : constant->rootRotationValueIndex;
                // The counter is read before it advances, so it is this entry's own slot. If the
                // entries are child position, child rotation, root position, then
                // rootPositionValueIndex is 1, while the rotation and scale indices stay at -1.
                rootIndex = *counter;
            }
        }
        ++*counter;
    }
    auto bindAll = [&](const std::vector<GenericBinding>& bindings, std::vector<BoundCurve>& curves, bool pptr)
    {
        // The curves keep the size and order of the bindings. One without a transform leaves a
        // default curve at its index, so the later ones do not shift.
        curves.resize(bindings.size());
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            const int found = FindInMap(map, bindings[i].path);
            if (found < 0)
                continue;
            if (pptr)
                BindPPtrGeneric(bindings[i], *map[size_t(found)].transform, curves[i]);
            else
                BindGeneric(bindings[i], *map[size_t(found)].transform, curves[i]);
        }
    };
    bindAll(set.genericBindings, constant->genericBindings, false);
    bindAll(set.genericPPtrBindings, constant->genericPPtrBindings, true);

    auto controller = std::make_unique<velkran::animation::ControllerBindingConstant>();
    // The value array is created from the shortened layout, so it has no room for the dropped
    // tail. This must come before the defaults are filled in below.
    controller->valuesConstant.Assign(std::span<const velkran::ValueConstant>(layout.m_ValueArray).first(values));
    controller->values = velkran::CreateValueArray(*controller->valuesConstant);
    controller->animationSet = set.animationSet;
    controller->avatar = avatar;
    if (avatar != nullptr && avatar->m_AvatarSkeleton.Count() > 0)
    {
        // The slots count up per kind in entry order, as the layout lays them.
        const velkran::skeleton::Skeleton& skeleton = avatar->m_AvatarSkeleton;
        controller->skeletonTQSMap.assign(skeleton.Count(), velkran::animation::SkeletonTQSMap());
        positions = rotations = scales = 0;
        for (size_t i = 0; i < kept; ++i)
        {
            const TransformBindingEntry& entry = set.transformBindings[i];
            int32_t* counter = entry.attribute == kBindPosition ? &positions
                               : entry.attribute == kBindScale  ? &scales
                                                                : &rotations;
            // The slot is taken before any entry is skipped. Otherwise every later node of that
            // kind would point one value too low.
            const int32_t slot = (*counter)++;
            // With a transform hierarchy, an entry that found no transform is left out even if the
            // skeleton knows its path. Without one, missing transforms are expected and the path
            // is looked up in the skeleton alone.
            const int node = hasTransformHierarchy && mapIndices[i] < 0
                                 ? -1
                                 : velkran::skeleton::SkeletonFindNode(skeleton, entry.path);
            if (node < 0)
                continue;
            velkran::animation::SkeletonTQSMap& slots = controller->skeletonTQSMap[size_t(node)];
            (entry.attribute == kBindPosition ? slots.m_TIndex
             : entry.attribute == kBindScale  ? slots.m_SIndex
                                              : slots.m_QIndex) = slot;
        }
    }

    // Defaults: the bound transforms' current values.
    velkran::ValueArray& defaults = controller->values;
    // The counters start again and walk the kept curves in the same order as before, so each
    // default lands in the slot given out above. A curve without a transform still advances its
    // counter and leaves the value as CreateValueArray made it.
    positions = rotations = scales = 0;
    for (const BoundCurve& curve : constant->transformBindings)
    {
        const Transform* transform = static_cast<const Transform*>(curve.targetObject);
        switch (curve.kind)
        {
        case kBindPosition:
            if (transform != nullptr)
                defaults.m_PositionValues[size_t(positions)] = transform->GetLocalPosition();
            ++positions;
            break;
        case kBindScale:
            if (transform != nullptr)
                defaults.m_ScaleValues[size_t(scales)] = transform->GetLocalScale();
            ++scales;
            break;
        case kBindRotation:
        case kBindEulerRotation:
            // Euler curves take the quaternion too: degrees matter only for the constant
            // comparison.
            if (transform != nullptr)
                defaults.m_QuaternionValues[size_t(rotations)] = transform->GetLocalRotation();
            ++rotations;
            break;
        default:
            break;
        }
    }
    constant->controllerBindingConstant = std::move(controller);
    // Registration comes last, when the curve vectors have their final size and targets.
    RegisterGenericBindingObjects(*constant);
    return constant;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant)
{
    if (constant == nullptr)
        return;
    // Must come before the delete, so that no bound object is left registered with a constant that
    // is gone. Null is accepted and does nothing.
    UnregisterGenericBindingObjects(*constant);
    TAVLO_DELETE(constant, kMemAnimation);
}
AvatarBindingConstant* CreateAvatarBindingConstant(Transform& root, const velkran::animation::AvatarConstant& avatar)
{
    std::vector<BoundTransform> map;
    GenerateTransformBindingMapRecursive(root, 0, true, map);
    auto* constant = TAVLO_NEW(AvatarBindingConstant, kMemAnimation)();
    const velkran::skeleton::Skeleton& skeleton = avatar.m_AvatarSkeleton;
    constant->skeletonBindings.assign(skeleton.Count(), nullptr);
    for (uint32_t node = 0; node < skeleton.Count(); ++node)
    {
        if (node == 0)
        {
            // Node 0 is tied to the root whatever its identifier says, so an Animator's object may
            // have any name.
            constant->skeletonBindings[0] = &root;
            continue;
        }
        // Starts after the root's own entry, so no other node can be bound to the root. A node
        // without a match keeps the null from the assign, which the pose functions below skip.
        for (size_t i = 1; i < map.size(); ++i)
            if (map[i].pathHash == skeleton.m_ID[node])
            {
                constant->skeletonBindings[node] = map[i].transform;
                break;
            }
    }
    RegisterAvatarBindingObjects(*constant);
    return constant;
}

namespace
{
// A node is scaled when a scale curve names it, or when its parent is and it is no human bone (the
// human pose sets those whole).
std::vector<uint8_t> ScaledSkeletonNodes(const velkran::animation::AvatarConstant& avatar,
                                         const AnimationSetBindings* set)
{
    const velkran::skeleton::Skeleton& skeleton = avatar.m_AvatarSkeleton;
    std::vector<uint8_t> scaled(skeleton.Count(), 0);
    if (set == nullptr)
        return scaled;
    // Marks the nodes that scale curves name directly, constant curves included. Paths that are
    // not in the skeleton are ignored.
    for (const TransformBindingEntry& entry : set->transformBindings)
        if (entry.attribute == kBindScale)
            if (const int node = velkran::skeleton::SkeletonFindNode(skeleton, entry.path); node >= 0)
                scaled[size_t(node)] = 1;
    const auto& human = avatar.m_HumanSkeletonReverseIndexArray;
    // One forward pass is enough when parents have lower indices than their children, as a
    // parent's flag is then final when the child reads it. A human bone ends at 0 even if a curve
    // named it. In a chain of node 1 scaled and generic, 2 human, 3 generic, the flags become 1,
    // 0, 0.
    for (size_t node = 1; node < scaled.size(); ++node)
    {
        const int parent = skeleton.m_Node[node].m_ParentId;
        if (avatar.IsHuman() && node < human.size() && human[node] != -1)
            scaled[node] = 0;
        else if (parent >= 0 && size_t(parent) < node && scaled[size_t(parent)] != 0)
            scaled[node] = 1;
    }
    return scaled;
}
} // namespace

AvatarBindingConstant* CreateAvatarBindingConstantOpt(Transform& root, const velkran::animation::AvatarConstant& avatar,
                                                      const AnimationSetBindings* set)
{
    std::vector<BoundTransform> map;
    GenerateTransformBindingMapRecursive(root, 0, true, map);
    auto* constant = TAVLO_NEW(AvatarBindingConstant, kMemAnimation)();
    const auto& names = avatar.m_SkeletonNameIDArray;
    auto nameNode = [&](uint32_t hash)
    {
        // The position in the name array serves as the node index, so that array must run parallel
        // to the skeleton's nodes.
        const auto found = std::find(names.begin(), names.end(), hash);
        return found != names.end() ? int32_t(found - names.begin()) : -1;
    };
    for (const BoundTransform& entry : map)
    {
        // The map covers the whole hierarchy, but only direct children of the root can be exposed.
        if (entry.transform == &root || entry.transform->GetParent() != &root)
            continue;
        ExposedTransform exposed{entry.transform, nameNode(entry.pathHash), -1};
        exposed.skeletonNodeIndex = exposed.transformNodeIndex;
        const GameObject* object = entry.transform->GetGameObjectPtr();
        const SkinnedMeshRenderer* skin = object != nullptr ? object->QueryComponent<SkinnedMeshRenderer>() : nullptr;
        const Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
        // A root bone hash of 0 means that the mesh names none. The skinned object then follows
        // the node of its own path.
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0 && avatar.m_AvatarSkeleton.Count() > 0)
        {
            const int node = velkran::skeleton::SkeletonFindNode(avatar.m_AvatarSkeleton, mesh->GetRootBoneNameHash());
            if (node != -1)
                exposed.skeletonNodeIndex = node;
        }
        // An object whose own path is no node is still exposed if its mesh's root bone is one:
        // transformNodeIndex stays -1 and skeletonNodeIndex holds the bone.
        if (exposed.skeletonNodeIndex != -1)
            constant->exposedTransforms.push_back(exposed);
    }
    const std::vector<uint8_t> scaled = ScaledSkeletonNodes(avatar, set);
    // Fills one flag per exposed transform, in the same order. The flag is that of the transform's
    // own node and not of the one it follows, so a transform without its own node gets 0.
    for (const ExposedTransform& exposed : constant->exposedTransforms)
        constant->exposedTransformNeedsScale.push_back(exposed.transformNodeIndex >= 0 &&
                                                               size_t(exposed.transformNodeIndex) < scaled.size()
                                                           ? scaled[size_t(exposed.transformNodeIndex)]
                                                           : 0);
    RegisterAvatarBindingObjects(*constant);
    return constant;
}

void DestroyAvatarBindingConstant(AvatarBindingConstant* constant)
{
    if (constant == nullptr)
        return;
    UnregisterAvatarBindingObjects(*constant);
    TAVLO_DELETE(constant, kMemAnimation);
}

void GetHumanTransformPropertyValues(const AvatarBindingConstant& bindings, velkran::skeleton::SkeletonPoseX& pose)
{
    // Stops at the shorter of the two arrays. Scale is not read, so the pose keeps its own.
    for (size_t node = 0; node < bindings.skeletonBindings.size() && node < pose.m_X.size(); ++node)
        if (const Transform* transform = bindings.skeletonBindings[node])
        {
            pose.m_X[node].t = transform->GetLocalPosition();
            pose.m_X[node].q = transform->GetLocalRotation();
        }
}

void SetHumanTransformPropertyValues(const AvatarBindingConstant& bindings,
                                     const velkran::skeleton::SkeletonPoseX& pose, bool skipRoot)
{
    // Starting at node 1 lets root motion keep control of the root while the bones below it are
    // written.
    for (size_t node = skipRoot ? 1 : 0; node < bindings.skeletonBindings.size() && node < pose.m_X.size(); ++node)
        if (Transform* transform = bindings.skeletonBindings[node])
        {
            transform->SetLocalPositionWithoutNotification(pose.m_X[node].t);
            transform->SetLocalRotationWithoutNotification(pose.m_X[node].q);
        }
}
} // namespace Animation
} // namespace TavloEngine
