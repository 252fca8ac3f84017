#pragma once
// Avatar constants for tests, seeds and benchmarks, built with CreateAvatarConstant as the avatar
// builder builds them, and their stored forms written by the engine's streamed writer:
// - generic: a four-node chain ("Avatar", "Body", "Tail", "Tip"), no human, no root motion;
// - handed humanoid: the test humanoid (AvatarTestWriter.h) with both hands' first finger bones,
//   two handles and two colliders (hips, head);
// - root motion: the generic chain with "Body" as its root-motion bone over a root-motion skeleton
//   of "Avatar" and "Body".
// The layout is the constant's own type tree with its version replaced, as data of an older
// version would carry it. Their arrays come from TestConstantAllocator, which keeps them until the
// program ends.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Tests/Support/AvatarTestWriter.h"

velkran::animation::AvatarConstant MakeGenericAvatarConstant();
velkran::animation::AvatarConstant MakeHandedHumanoidAvatarConstant();
velkran::animation::AvatarConstant MakeRootMotionAvatarConstant();

std::vector<uint8_t> WriteAvatarConstant(velkran::animation::AvatarConstant& constant, bool swap);
TypeTree AvatarConstantLayout(int version);

// Reads bytes into constant: form 0 streamed, 1 streamed byte-swapped, 2 the safe reader against
// layout, the arrays from allocator. False when the reader found the data cut short or corrupt.
bool ReadAvatarConstant(int form, const std::vector<uint8_t>& bytes, const TypeTree& layout,
                        velkran::animation::AvatarConstant& constant,
                        velkran::memory::Allocator& allocator = TestConstantAllocator());
