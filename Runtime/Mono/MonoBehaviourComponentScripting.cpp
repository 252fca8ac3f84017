// What the object model's component additions ask of scripts, answered from the script assets,
// the loaded classes and their attributes; a new script component is bound to its asset or class.
#include <vector>

#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/ComponentAddition.h"

namespace
{
// The object model's class handle is the MonoClass pointer under another type, so this pair of
// casts converts nothing and null stays null.
MonoClass* ToMono(ScriptingClassPtr klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}
ScriptingClassPtr FromMono(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}
// Gives null for an object that is no MonoScript; the queries below turn that into a neutral
// answer: null, -1, false or an empty name.
MonoScript* AsScript(Object& script)
{
    return dynamic_pptr_cast<MonoScript>(&script);
}

// Holds no state of its own: each answer is looked up again from the managers, the script asset or
// the class attributes, so one instance serves all callers.
class BehaviourComponentScripting : public ComponentScripting
{
public:
    Object* FindRuntimeScript(ScriptingClassPtr klass) override
    {
        // The manager is fetched on each call and may be absent, in which case the lookup finds
        // nothing instead of failing.
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr && klass != nullptr ? manager->GetScriptManager().FindRuntimeScript(ToMono(klass))
                                                      : nullptr;
    }
    Object* FindRuntimeScriptByName(const char* name) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr && name != nullptr ? manager->GetScriptManager().FindRuntimeScript(name) : nullptr;
    }
    ScriptingClassPtr GetScriptClass(Object& script) override
    {
        MonoScript* asset = AsScript(script);
        return asset != nullptr ? FromMono(asset->GetClass()) : nullptr;
    }
    int GetScriptType(Object& script) override
    {
        MonoScript* asset = AsScript(script);
        // The value -1 matches what MonoBehaviour::GetScriptType gives for a behaviour without a
        // script cache, so both mean that the type is unknown.
        return asset != nullptr ? asset->GetScriptType() : -1;
    }
    bool IsEditorScript(Object& script) override
    {
        MonoScript* asset = AsScript(script);
        return asset != nullptr && asset->IsEditorScript();
    }
    const char* GetScriptName(Object& script) override
    {
        MonoScript* asset = AsScript(script);
        return asset != nullptr ? asset->GetScriptClassName() : "";
    }
    const char* GetClassName(ScriptingClassPtr klass) override
    {
        return klass != nullptr ? scripting_class_get_name(ToMono(klass)) : "";
    }
    const char* GetClassNamespace(ScriptingClassPtr klass) override
    {
        return klass != nullptr ? scripting_class_get_namespace(ToMono(klass)) : "";
    }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        return klass != nullptr && parent != nullptr && scripting_class_is_subclass_of(ToMono(klass), ToMono(parent));
    }
    ScriptingClassPtr GetDisallowMultipleParent(ScriptingClassPtr klass) override
    {
        return FromMono(ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ToMono(klass)));
    }
    void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& result) override
    {
        // Clearing first means that old entries in the caller's vector never mix with the answer.
        // A class without required components gives a null array, whose safe length is 0, so the
        // result is then empty.
        result.clear();
        MonoArray* types = ManagedAttributeManager::GetRequiredComponents(ToMono(klass));
        const uint32_t count = scripting_array_length_safe(types);
        for (uint32_t i = 0; i < count; ++i)
        {
            MonoObject* type = Scripting::GetScriptingArrayTypeElementNoRefImpl(types, int(i));
            // A null element keeps its place instead of being skipped: the array {A, null, C}
            // gives three entries with null in the middle, so callers must check each one.
            result.push_back(type != nullptr ? FromMono(scripting_class_from_systemtypeinstance(type)) : nullptr);
        }
    }
    ScriptingClassPtr GetComponentScriptClass(Tavlo::Component& component) override
    {
        // Script components share one native type, so the class has to come from the instance; it
        // is null while the behaviour has no script cache. Other components are answered from
        // their native type.
        if (const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&component))
            return FromMono(behaviour->GetClass());
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr ? FromMono(manager->ClassForNativeType(component.GetType())) : nullptr;
    }
    ScriptingClassPtr GetNativeTypeScriptClass(int classID) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr
                   ? FromMono(manager->ClassForNativeType(Tavlo::Type::FindTypeByPersistentTypeID(classID)))
                   : nullptr;
    }
    void BindScript(Tavlo::Component& component, Object* script, ScriptingClassPtr klass) override
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&component);
        if (behaviour == nullptr)
            return;
        // The asset wins when both are given. The class is used only when script is null or is no
        // MonoScript.
        if (MonoScript* asset = script != nullptr ? AsScript(*script) : nullptr)
            behaviour->SetScript(PPtr<MonoScript>(asset));
        else
            behaviour->SetClass(ToMono(klass));
    }
};

// Its address also serves as the mark by which the uninstall recognises its own installation.
BehaviourComponentScripting s_ComponentScripting;
} // namespace

void InstallBehaviourComponentScripting(bool install)
{
    // Uninstalling removes the hook only while it is still this one; another implementation set in
    // the meantime stays in place.
    if (install)
        SetComponentScripting(&s_ComponentScripting);
    else if (GetComponentScripting() == &s_ComponentScripting)
        SetComponentScripting(nullptr);
}
