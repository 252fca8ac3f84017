#pragma once
// A human description as scripts pass it: the managed structs' layout (64-bit references) and the
// conversions each way between them and the engine's HumanDescription, with the per-element
// converters. Main thread: the conversions make and read managed objects.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/PPtr.h"

class MonoBehaviour;

struct MonoHumanLimit
{
    Vector3f min, max, value;
    float length;
    int32_t useDefaultLimits; // 1: the default limits apply
};
struct MonoHumanBone
{
    MonoString* boneName;
    MonoString* humanName;
    MonoHumanLimit limit;
};
struct MonoSkeletonBone
{
    MonoString* name;
    MonoString* parentName;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};
struct MonoHumanDescription
{
    MonoArray* human;    // of MonoHumanBone
    MonoArray* skeleton; // of MonoSkeletonBone
    float armTwist, foreArmTwist, upperLegTwist, legTwist, armStretch, legStretch, feetSpacing;
    bool hasTDoF;
};
static_assert(sizeof(MonoHumanLimit) == 44 && sizeof(MonoHumanBone) == 64 && sizeof(MonoSkeletonBone) == 56,
              "managed element layouts");
static_assert(offsetof(MonoHumanBone, limit) == 16 && offsetof(MonoSkeletonBone, rotation) == 28 &&
                  offsetof(MonoSkeletonBone, scale) == 44 && offsetof(MonoHumanLimit, useDefaultLimits) == 40,
              "managed element layouts");
static_assert(offsetof(MonoHumanDescription, skeleton) == 8 && offsetof(MonoHumanDescription, armTwist) == 16 &&
                  offsetof(MonoHumanDescription, feetSpacing) == 40 && offsetof(MonoHumanDescription, hasTDoF) == 44,
              "managed description layout");

// The engine list rebuilt from a managed struct array (null: empty): its elements destroyed, then
// as many default elements as the array holds, each converted from its managed element.
template<class Managed, class Engine, class Convert>
void ScriptingStructArrayToVector(MonoArray* array, std::vector<Engine>& out, Convert convert)
{
    out.clear();
    if (array == nullptr)
        return;
    const uint32_t count = scripting_array_length_safe(array);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        convert(*static_cast<const Managed*>(scripting_array_element_ptr(array, i, sizeof(Managed))), out[i]);
}

void HumanLimitFromMono(const MonoHumanLimit& from, SkeletonBoneLimit& to);
void HumanLimitToMono(const SkeletonBoneLimit& from, MonoHumanLimit& to);
void HumanBoneFromMono(const MonoHumanBone& from, HumanBone& to);
// Writes references into to through the collector's barrier: to may lie in a managed array.
void HumanBoneToMono(const HumanBone& from, MonoHumanBone& to);
void SkeletonBoneFromMono(const MonoSkeletonBone& from, SkeletonBone& to);
void SkeletonBoneToMono(const SkeletonBone& from, MonoSkeletonBone& to);

// Replaces the skeleton, the human bones, the seven body floats and hasTDoF; the root-motion name
// and the builder's own fields stay as they are.
void HumanDescriptionFromMono(const MonoHumanDescription& from, HumanDescription& to);
// Fills every managed field, with two new arrays (of the animation module's SkeletonBone and
// HumanBone classes).
void HumanDescriptionToMono(const HumanDescription& from, MonoHumanDescription& to);

// Whether a behaviour reference is unusable: empty, not loadable, without a script, or with a
// script that cannot be loaded.
struct HasInvalidBehaviourPredicate
{
    bool operator()(const PPtr<MonoBehaviour>& behaviour) const;
};
