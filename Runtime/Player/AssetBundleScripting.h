#pragma once
// What loading assets out of bundles asks of the scripting runtime: the class of a requested
// System.Type, the class an engine type maps to, an object's managed wrapper and its class, and
// the subclass tests. The runtime's own answers are installed by default; a program without the
// runtime (the engine's tests) installs its own managed class tree. Main thread, like the
// wrappers it asks for.
#include "Runtime/Mono/MonoTypes.h"

class Object;
namespace Tavlo
{
class Type;
}

class AssetBundleScripting
{
public:
    virtual ~AssetBundleScripting() = default;
    // The managed class a System.Type instance stands for; null for null.
    virtual MonoClass* ClassFromSystemType(MonoObject* systemType);
    // The managed class of an engine type, or of its nearest base type that has one.
    virtual MonoClass* ClassForType(const Tavlo::Type* type);
    // The object's wrapper, made on first request; null when none can be made.
    virtual MonoObject* WrapperFor(Object* object);
    virtual MonoClass* ClassOf(MonoObject* object);
    // True for the class itself and its subclasses; with interfaces also for implementers.
    virtual bool IsSubclassOf(MonoClass* klass, MonoClass* base, bool withInterfaces);
};

AssetBundleScripting& GetAssetBundleScripting();
// Null restores the runtime's answers.
void SetAssetBundleScripting(AssetBundleScripting* scripting);
