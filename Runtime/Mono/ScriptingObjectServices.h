#pragma once
// What scripts ask of engine objects beyond their own methods: destroying and unloading, creating
// scriptable objects, a component by name and every object of a managed type. Refusals are logged
// and give null, false or nothing; none raises into the script. Main thread.
#include "Runtime/Mono/MonoTypes.h"

class GameObject;
class Object;
namespace EnumTraits
{
struct ReflectionInfo;
}

namespace Scripting
{
enum FindMode
{
    kFindAssets = 0,       // objects not hidden from scripts, assets included
    kFindSceneObjects = 1, // those in the active scene: no assets, nothing inactive
    kFindAnything = 2
};

// Outside play mode an error; with delay <= 0 the object's behaviours (a game object's, and its
// direct children's) are disabled at once; the destruction then runs after delay seconds.
void DestroyObjectFromScripting(Object* object, float delay);
void DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);
// Only individual assets: neither scene objects nor game objects, components or asset bundles.
void UnloadAssetFromScripting(Object* object);

// A scriptable object of the class of the System.Type (null when it has none); its defaults are
// applied and it is awoken when applyDefaults is set.
MonoObject* CreateScriptableObjectWithType(MonoObject* systemType, bool applyDefaults);
// A scriptable object of the runtime script of that class name; null with an error when there is
// no such script, it is no scriptable object or it did not compile.
MonoObject* CreateScriptableObject(const char* className);
// Binds a scriptable object made with new in a script (warning that CreateInstance is the way).
void CreateEngineScriptableObject(MonoObject* managed);

// The wrapper of the first component of that engine type or script class name; null when none.
MonoObject* GetScriptingWrapperOfComponentOfGameObject(GameObject& gameObject, const char* name);
// The wrappers of the live objects of the System.Type's class, selected by mode, as an array of
// that class; null with an error for a type that is none or not an engine object's.
MonoArray* FindObjectsOfType(MonoObject* systemType, FindMode mode);

// The managed description of a native enumeration (EnumInfo, made by the engine assembly): its
// names, its values (an empty array when the record has none), its annotations (null where a value
// has none) and whether it is a flags enumeration. Null when the engine assembly has no EnumInfo.
MonoObject* CreateEnumInfoFromNativeEnum(const EnumTraits::ReflectionInfo& info);
} // namespace Scripting
