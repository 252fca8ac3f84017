#include "Runtime/Mono/CoreScriptingClasses.h"

#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
const char kEngineAssembly[] = "TavloEngine.dll";

CoreScriptingClasses* s_Classes = nullptr;
MonoImage* s_FilledFrom = nullptr;

MonoClass* LookUpType(const char* nameSpace, const char* name, bool required)
{
    return required ? RequireType(kEngineAssembly, nameSpace, name) : OptionalType(kEngineAssembly, nameSpace, name);
}

ScriptingMethodMono LookUpMethod(const char* nameSpace, const char* className, const char* name, bool required)
{
    return required ? RequireMethod(kEngineAssembly, nameSpace, className, name)
                    : OptionalMethod(kEngineAssembly, nameSpace, className, name);
}

void Fill(CoreScriptingClasses& classes)
{
#define CORE_TYPE(field, nameSpace, name, required) classes.field = LookUpType(nameSpace, name, required);
#define CORE_METHOD(field, nameSpace, className, name, required)                                                       \
    classes.field = LookUpMethod(nameSpace, className, name, required);
#include "Runtime/Mono/CoreScriptingClasses.inc"
#undef CORE_TYPE
#undef CORE_METHOD
    if (classes.iSerializationCallbackReceiver != nullptr)
    {
        classes.onBeforeSerialize =
            mono_class_get_method_from_name(classes.iSerializationCallbackReceiver, "OnBeforeSerialize", 0);
        classes.onAfterDeserialize =
            mono_class_get_method_from_name(classes.iSerializationCallbackReceiver, "OnAfterDeserialize", 0);
    }
    classes.gameObject = LookUpType("TavloEngine", "GameObject", false);
    classes.transform = LookUpType("TavloEngine", "Transform", false);
}
void Refill(MonoImage* image)
{
    *s_Classes = CoreScriptingClasses();
    s_FilledFrom = image;
    // The entries come from the engine assembly the scripting manager lists; the image only tells
    // when a refill is due.
    if (image != nullptr)
        Fill(*s_Classes);
}

// Filled and cleared with the common classes at each assembly load.
void FillWithCommonClasses()
{
    Refill(GetEngineImage());
}

void ClearWithCommonClasses()
{
    Refill(nullptr);
}
} // namespace

const CoreScriptingClasses* GetCoreScriptingClassesPtr()
{
    MonoImage* image = GetEngineImage();
    if (s_Classes != nullptr && image == s_FilledFrom)
        return s_Classes;
    // The record is current before it is filled; a new engine image gets a fresh one.
    if (s_Classes == nullptr)
    {
        s_Classes = new CoreScriptingClasses; // read until process exit
        SetupModuleScriptingClasses(&FillWithCommonClasses, &ClearWithCommonClasses);
    }
    Refill(image);
    return s_Classes;
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    return *GetCoreScriptingClassesPtr();
}
