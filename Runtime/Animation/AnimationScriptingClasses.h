#pragma once
// The managed classes the animation module makes or tests, looked up in "TavloEngine.dll": made on
// first use and from then on refilled by the scripting runtime whenever it loads the script
// assemblies (and freed when it unloads them). Main thread only.
#include <cstring>

#include "Runtime/Mono/ScriptingBackend.h"

struct MonoClass;

struct AnimationScriptingClasses
{
    MonoClass* animationEvent = nullptr; // required
    MonoClass* animationState = nullptr;
    MonoClass* animator = nullptr;
    MonoClass* animatorClipInfo = nullptr;
    MonoClass* animatorControllerParameter = nullptr;
    MonoClass* animatorStateInfo = nullptr;      // required
    MonoClass* animatorTransitionInfo = nullptr; // required
    MonoClass* animationClipPlayable = nullptr;
    MonoClass* animationLayerMixerPlayable = nullptr;
    MonoClass* animationMixerPlayable = nullptr;
    MonoClass* animationOffsetPlayable = nullptr;
    MonoClass* animationPlayable = nullptr;
    MonoClass* animatorControllerPlayable = nullptr;
    MonoClass* customAnimationPlayable = nullptr; // required
    MonoClass* humanBone = nullptr;               // required
    MonoClass* skeletonBone = nullptr;            // required
};

// The table, made on first use.
AnimationScriptingClasses& GetAnimationScriptingClasses();
// The table; null until made, and after the runtime unloaded the assemblies.
AnimationScriptingClasses* GetAnimationScriptingClassesPtr();
// Makes the table anew (a missing required class is logged: "Unable to find type [%s]%s.%s").
// The first run hands itself and the cleanup to the runtime as the module's fill and clear
// callbacks; later runs (the runtime's refills) do not register again.
void InitializeAnimationScriptingClasses();
void CleanupAnimationScriptingClasses();

// A field of a managed record by name; a class without it leaves the field out.
template<class T>
void SetManagedValueField(MonoObject* record, MonoClass* klass, const char* name, const T& value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(reinterpret_cast<char*>(record) + scripting_field_get_offset(field), &value, sizeof(T));
}
template<class T>
void GetManagedValueField(MonoObject* record, MonoClass* klass, const char* name, T& value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(&value, reinterpret_cast<const char*>(record) + scripting_field_get_offset(field), sizeof(T));
}
inline MonoObject* GetManagedReferenceField(MonoObject* record, MonoClass* klass, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    MonoObject* value = nullptr;
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<const char*>(record) + scripting_field_get_offset(field), sizeof(value));
    return value;
}
inline void SetManagedReferenceField(MonoObject* record, MonoClass* klass, const char* name, MonoObject* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        scripting_gc_wbarrier_generic_store(reinterpret_cast<char*>(record) + scripting_field_get_offset(field), value);
}
