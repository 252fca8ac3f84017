#include "Runtime/Player/AssetBundleScripting.h"

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Type.h"

namespace
{
AssetBundleScripting s_RuntimeScripting;
AssetBundleScripting* s_Scripting = &s_RuntimeScripting;
} // namespace

MonoClass* AssetBundleScripting::ClassFromSystemType(MonoObject* systemType)
{
    return scripting_class_from_systemtypeinstance(systemType);
}

MonoClass* AssetBundleScripting::ClassForType(const Tavlo::Type* type)
{
    // The class wrappers are made of: classes bound by hand, the scripting manager's table, the
    // engine class of the type's name. Only Object itself is left to the hand-bound classes.
    if (MonoClass* klass = Scripting::ScriptingWrapperClassForNativeType(type))
        return klass;
    for (; type != nullptr; type = type->GetBaseClass())
        if (MonoClass* klass = Scripting::GetScriptingClassForType(type))
            return klass;
    return nullptr;
}

MonoObject* AssetBundleScripting::WrapperFor(Object* object)
{
    return Scripting::ScriptingWrapperFor(object);
}

MonoClass* AssetBundleScripting::ClassOf(MonoObject* object)
{
    return scripting_object_get_class(object);
}

bool AssetBundleScripting::IsSubclassOf(MonoClass* klass, MonoClass* base, bool withInterfaces)
{
    return withInterfaces ? scripting_class_is_subclass_of(klass, base) : scripting_class_has_parent(klass, base);
}

AssetBundleScripting& GetAssetBundleScripting()
{
    return *s_Scripting;
}

void SetAssetBundleScripting(AssetBundleScripting* scripting)
{
    s_Scripting = scripting != nullptr ? scripting : &s_RuntimeScripting;
}
