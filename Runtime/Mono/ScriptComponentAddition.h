#pragma once
// What scripts' `new GameObject()` and `AddComponent` do natively. They never raise: a refusal is
// logged (with the game object as context) and the managed side gets null. Main thread only.
#include "Runtime/Mono/MonoTypes.h"

class GameObject;
class MonoScript;
class Object;

// A game object named name ("New Game Object" for null) with exactly one component, a Transform.
GameObject* MonoCreateGameObject(const char* name);
// Adds the engine component of that class name; its wrapper, or null.
MonoObject* MonoAddComponent(GameObject& gameObject, const char* className);
// Adds the component of a managed System.Type: a behaviour class, or an engine class by its name.
MonoObject* MonoAddComponentWithType(GameObject& gameObject, MonoObject* systemType);

// Makes the script asset of a behaviour class that has none; null when the player cannot.
using CreateMonoScriptFunction = Object* (*)(MonoClass* klass);
// Replaces the maker (tests); null restores the script assets' own.
void SetCreateMonoScriptFromScriptingType(CreateMonoScriptFunction function);
Object* MakeMonoScriptForClass(MonoClass* klass);
// The script assets' maker: a new registered, bound script asset of the class.
MonoScript* CreateMonoScriptFromScriptingType(MonoClass* klass);
