#pragma once

// Connecting animation data to a live transform hierarchy: path hashes computed while walking
// down, how well a subtree matches an avatar's skeleton, and the avatar root below an animator.

#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Animation/Velkran/Crc32.h"

class Transform;
namespace velkran
{
namespace skeleton
{
struct Skeleton;
}
} // namespace velkran

// The register of parent's path + "/" + name; no "/" below the empty path.
velkran::crc32 AppendPathToHash(const velkran::crc32& parent, const char* name);

// The child of parent whose path hashes to pathHash, searched from child number start (wrapping
// round); its register is written to childState. Null when none.
Transform* FindChildWithID(Transform* parent, const velkran::crc32& parentState, uint32_t pathHash,
                           velkran::crc32& childState, int start);

// How many skeleton nodes below node are found at their paths below t, whose register is state.
int HiearchyMatches(Transform* t, const velkran::skeleton::Skeleton* skeleton, int node, const velkran::crc32& state);

// For a flattened hierarchy: the (child of t, skeleton node) pairs whose name hashes are equal.
int HiearchyMatchesOpt(Transform* t, const velkran::skeleton::Skeleton* skeleton, std::span<const uint32_t> nameIDs);

// root and every transform below it, depth first, parents before children, children in order.
void BuildTransformList(Transform& root, std::vector<Transform*>& list);

// The transform at or below searchRoot that matches the skeleton best (the first met on a tie),
// or null when none matches any node.
Transform* FindAvatarRoot(const velkran::skeleton::Skeleton* skeleton, std::span<const uint32_t> nameIDs,
                          Transform& searchRoot, bool hasTransformHierarchy);
