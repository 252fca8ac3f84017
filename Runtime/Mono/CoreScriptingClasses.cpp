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

MonoClass* LookUpType(MonoImage* image, const char* nameSpace, const char* name, bool required)
{
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, nameSpace, name) : nullptr;
    if (klass == nullptr && required)
        ErrorString(Format("Unable to find type [%s]%s.%s", kEngineAssembly, nameSpace, name).c_str());
    return klass;
}

ScriptingMethodMono LookUpMethod(MonoImage* image, const char* nameSpace, const char* className, const char* name,
                                 bool required)
{
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
    // Any number of parameters: the first method of that name.
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, name, -1) : nullptr;
    if (method == nullptr && required)
        ErrorString(
            Format("Unable to find method %s in [%s]%s.%s", name, kEngineAssembly, nameSpace, className).c_str());
    return method != nullptr ? scripting_produce_method_from_backend(method) : ScriptingMethodMono();
}

void Fill(CoreScriptingClasses& classes, MonoImage* image)
{
#define CORE_TYPE(field, nameSpace, name, required) classes.field = LookUpType(image, nameSpace, name, required);
#define CORE_METHOD(field, nameSpace, className, name, required)                                                       \
    classes.field = LookUpMethod(image, nameSpace, className, name, required);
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
    classes.gameObject = LookUpType(image, "TavloEngine", "GameObject", false);
    classes.transform = LookUpType(image, "TavloEngine", "Transform", false);
}
void Refill(MonoImage* image)
{
    *s_Classes = CoreScriptingClasses();
    s_FilledFrom = image;
    if (image != nullptr)
        Fill(*s_Classes, image);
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
