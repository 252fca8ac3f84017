#pragma once
// The checked way to add components at run time: a request is checked against the component tables
// and the game object's components, its requirements (native and script-declared) are collected
// before it, and nothing is created until every check passed. Also the removal check. Failure is a
// null or false result plus, when the caller passes a text, the reason. Main thread only.
#include <string>
#include <vector>

class GameObject;
class Object;
namespace Tavlo
{
class Component;
}

// A scripting runtime's class (opaque here).
struct ScriptingClass;
using ScriptingClassPtr = ScriptingClass*;

// What the additions ask of the scripting runtime; it installs one when it starts. Without one,
// script classes take no part (no script object, no attributes, no subclasses).
class ComponentScripting
{
public:
    virtual ~ComponentScripting() = default;
    // The script object of a class, or of a class name; null when none.
    virtual Object* FindRuntimeScript(ScriptingClassPtr klass) = 0;
    virtual Object* FindRuntimeScriptByName(const char* name) = 0;
    virtual ScriptingClassPtr GetScriptClass(Object& script) = 0;
    // 0 for a usable behaviour script; -1 compiling, -3 name mismatch, -4 abstract, -5 interface,
    // -6 generic, other values: not a behaviour.
    virtual int GetScriptType(Object& script) = 0;
    virtual bool IsEditorScript(Object& script) = 0;
    virtual const char* GetScriptName(Object& script) = 0;
    virtual const char* GetClassName(ScriptingClassPtr klass) = 0;
    virtual const char* GetClassNamespace(ScriptingClassPtr klass) = 0;
    // True when klass is parent or derives from it.
    virtual bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) = 0;
    // The class's parent that forbids several instances per game object; null when none.
    virtual ScriptingClassPtr GetDisallowMultipleParent(ScriptingClassPtr klass) = 0;
    // The classes the class's required-component attributes name (null entries allowed).
    virtual void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& result) = 0;
    // A script component's class, or the scripting class of a native component's type.
    virtual ScriptingClassPtr GetComponentScriptClass(Tavlo::Component& component) = 0;
    virtual ScriptingClassPtr GetNativeTypeScriptClass(int classID) = 0;
    // Binds a new script component to the script object (when given) or to the class.
    virtual void BindScript(Tavlo::Component& behaviour, Object* script, ScriptingClassPtr klass) = 0;
};
void SetComponentScripting(ComponentScripting* scripting);
ComponentScripting* GetComponentScripting();

// The checked addition; returns the requested component (its requirements are created first).
Tavlo::Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                               std::string* error = nullptr);
// By class name ("TavloEngine." dropped) or by script name.
Tavlo::Component* AddComponent(GameObject& gameObject, const char* name, std::string* error = nullptr);
// Each name of a null-terminated list; failures are logged and the next name is tried.
void AddComponents(GameObject& gameObject, const char* firstName, ...);
// Creates and attaches one component without the table checks.
Tavlo::Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                        Object* script, std::string* error = nullptr);
Tavlo::Component* AddComponentUnchecked(GameObject& gameObject, int classID, Object* script,
                                        std::string* error = nullptr);
Tavlo::Component* AddComponentUnchecked(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                        std::string* error = nullptr);
// A script object that belongs to no game object; null for a class not derived from MonoBehaviour.
Object* CreateScriptableObjectUnchecked(int classID, Object* script, std::string* error = nullptr);

// True for a concrete class; false for an abstract one, the text naming its concrete descendants.
bool CheckForAbstractClass(GameObject& gameObject, int classID, std::string* error);
bool CanAddComponent(GameObject& gameObject, int classID);
bool CanAddScript(GameObject& gameObject, ScriptingClassPtr scriptClass, ScriptingClassPtr& disallowingParent,
                  ScriptingClassPtr& existingClass);
bool WillAddComponentChangeTransform(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass);
bool CanRemoveComponent(Tavlo::Component& component, std::string* error);
// Whether the component can go (or be replaced by replacementClassID; -1 for none) without leaving
// another component of its game object without what it requires.
bool CanReplaceComponent(Tavlo::Component& component, int replacementClassID, std::string* error);
bool IsComponentSubclassOfMonoClass(Tavlo::Component& component, ScriptingClassPtr scriptClass);
