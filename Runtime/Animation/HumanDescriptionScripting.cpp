/*
 * Converts human descriptions between managed structs and engine objects, and tests behaviour
 * references for usability. Each direction is layered: the description converter walks the
 * skeleton and human arrays, a bone converter handles each element, and the limit converter
 * handles the part nested in a human bone. Going to managed, strings and arrays are newly created
 * and their references stored through the collector's write barrier, while plain numbers are
 * assigned directly.
 */
#include "Runtime/Animation/HumanDescriptionScripting.h"

#include <string>

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"

namespace
{
// A null managed string becomes an empty engine string. The copy goes through c_str(), so it ends
// at the first zero character.
core::string EngineString(MonoString* text)
{
    return text != nullptr ? core::string(MonoStringToCpp(text).c_str()) : core::string();
}

// A plain assignment would hide the new reference from a collector that relies on write barriers,
// and the string could be freed while the slot still points to it.
void StoreString(MonoString*& slot, const core::string& text)
{
    scripting_gc_wbarrier_generic_store(
        &slot, reinterpret_cast<MonoObject*>(scripting_string_new(text.c_str(), int(text.size()))));
}

// Elements are converted in place inside the managed array, so convert must store references
// through the barrier. Managed must match the element layout of klass, since its size sets the
// stride. A null class gives a null array, and the loop's own null test skips the filling when no
// array was made.
template<class Managed, class Engine, class Convert>
MonoArray* VectorToScriptingStructArray(MonoClass* klass, const std::vector<Engine>& from, Convert convert)
{
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(Managed)), from.size());
    for (size_t i = 0; array != nullptr && i < from.size(); ++i)
        convert(from[i], *static_cast<Managed*>(scripting_array_element_ptr(array, int64_t(i), sizeof(Managed))));
    return array;
}
} // namespace

// The limits are copied even when the defaults apply; only m_Modified tells the two cases apart.
void HumanLimitFromMono(const MonoHumanLimit& from, SkeletonBoneLimit& to)
{
    to.m_Min = from.min;
    to.m_Max = from.max;
    to.m_Center = from.value;
    to.m_AxisLength = from.length;
    // Any value but 1 asks for the limits given.
    to.m_Modified = from.useDefaultLimits != 1;
}

void HumanLimitToMono(const SkeletonBoneLimit& from, MonoHumanLimit& to)
{
    to.min = from.m_Min;
    to.max = from.m_Max;
    to.value = from.m_Center;
    to.length = from.m_AxisLength;
    // The flag is normalised on the way back: a managed 2 is read as modified and returns as 0,
    // while 1 is read as unmodified and returns as 1.
    to.useDefaultLimits = from.m_Modified ? 0 : 1;
}

void HumanBoneFromMono(const MonoHumanBone& from, HumanBone& to)
{
    to.m_BoneName = EngineString(from.boneName);
    to.m_HumanName = EngineString(from.humanName);
    HumanLimitFromMono(from.limit, to.m_Limit);
}

void HumanBoneToMono(const HumanBone& from, MonoHumanBone& to)
{
    StoreString(to.boneName, from.m_BoneName);
    StoreString(to.humanName, from.m_HumanName);
    HumanLimitToMono(from.m_Limit, to.limit);
}

void SkeletonBoneFromMono(const MonoSkeletonBone& from, SkeletonBone& to)
{
    to.m_Name = EngineString(from.name);
    to.m_ParentName = EngineString(from.parentName);
    to.m_Position = from.position;
    to.m_Rotation = from.rotation;
    to.m_Scale = from.scale;
}

void SkeletonBoneToMono(const SkeletonBone& from, MonoSkeletonBone& to)
{
    StoreString(to.name, from.m_Name);
    StoreString(to.parentName, from.m_ParentName);
    to.position = from.m_Position;
    to.rotation = from.m_Rotation;
    to.scale = from.m_Scale;
}

void HumanDescriptionFromMono(const MonoHumanDescription& from, HumanDescription& to)
{
    // Both lists are rebuilt from default elements, so nothing of the old bones survives, and a
    // null managed array leaves its list empty.
    ScriptingStructArrayToVector<MonoSkeletonBone>(from.skeleton, to.m_Skeleton, SkeletonBoneFromMono);
    ScriptingStructArrayToVector<MonoHumanBone>(from.human, to.m_Human, HumanBoneFromMono);
    to.m_ArmTwist = from.armTwist;
    to.m_ForeArmTwist = from.foreArmTwist;
    to.m_UpperLegTwist = from.upperLegTwist;
    to.m_LegTwist = from.legTwist;
    to.m_ArmStretch = from.armStretch;
    to.m_LegStretch = from.legStretch;
    to.m_FeetSpacing = from.feetSpacing;
    to.m_HasTranslationDoF = from.hasTDoF;
}

void HumanDescriptionToMono(const HumanDescription& from, MonoHumanDescription& to)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    MonoArray* skeleton =
        VectorToScriptingStructArray<MonoSkeletonBone>(classes.skeletonBone, from.m_Skeleton, SkeletonBoneToMono);
    // Stored before the human array is created, so the description already refers to the skeleton
    // while the later allocations run.
    scripting_gc_wbarrier_generic_store(&to.skeleton, reinterpret_cast<MonoObject*>(skeleton));
    MonoArray* human = VectorToScriptingStructArray<MonoHumanBone>(classes.humanBone, from.m_Human, HumanBoneToMono);
    scripting_gc_wbarrier_generic_store(&to.human, reinterpret_cast<MonoObject*>(human));
    to.armTwist = from.m_ArmTwist;
    to.foreArmTwist = from.m_ForeArmTwist;
    to.upperLegTwist = from.m_UpperLegTwist;
    to.legTwist = from.m_LegTwist;
    to.armStretch = from.m_ArmStretch;
    to.legStretch = from.m_LegStretch;
    to.feetSpacing = from.m_FeetSpacing;
    to.hasTDoF = from.m_HasTranslationDoF;
}

// The tests run from cheap to costly: an empty reference is rejected before anything is resolved.
// True means unusable.
bool HasInvalidBehaviourPredicate::operator()(const PPtr<MonoBehaviour>& behaviour) const
{
    if (behaviour.IsNull())
        return true;
    // Loaded through the persistent manager when not in memory.
    const MonoBehaviour* loaded = behaviour;
    if (loaded == nullptr)
        return true;
    const PPtr<MonoScript> script = loaded->GetScript();
    if (script.IsNull())
        return true;
    // A non-empty reference can still fail to resolve, so the script itself is fetched and its
    // pointer tested.
    return static_cast<MonoScript*>(script) == nullptr;
}
