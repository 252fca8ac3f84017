/*
 * Resolves managed classes and methods by name and keeps two parallel lists of module callbacks
 * that run around the shared record. SetupModuleScriptingClasses appends a fill and a clear entry
 * together; FillCommonScriptingClasses runs the fills before its own look-ups, and
 * ClearCommonScriptingClasses runs the clears before it resets the record. The look-ups build on
 * each other: RequireType and OptionalMethod go through OptionalType, RequireMethod through
 * OptionalMethod. The lists are process-wide, take no lock and never shrink, so a registered
 * function and its userData must stay valid for later loads.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <string.h>

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingMethods.h"

namespace
{
struct ModuleCallback
{
    ModuleScriptingClassesCallback function;
    ModuleScriptingClassesCallbackWithData functionWithData;
    void* userData;
    // Call chooses by this flag and not by userData, so a module that registers the second form
    // with a null userData still gets its function called, with null.
    bool hasUserData;

    void Call() const
    {
        if (hasUserData)
            functionWithData(userData);
        else
            function();
    }
};

struct ModuleCallbackList
{
    ModuleCallback entries[kMaxCallback];
    int count;
};

// Zero-initialised statics: both lists are empty before any registration runs.
ModuleCallbackList s_ModuleFillCallbacks;
ModuleCallbackList s_ModuleClearCallbacks;

// Both lists are checked before either is written, so they grow together and one index holds the
// fill and the clear of the same module. A refusal leaves both as they were.
bool AddModuleCallbacks(const ModuleCallback& fill, const ModuleCallback& clear)
{
    if (s_ModuleFillCallbacks.count >= kMaxCallback || s_ModuleClearCallbacks.count >= kMaxCallback)
    {
        ErrorString("Callback registration failed. Increase kMaxCallback.");
        return false;
    }
    s_ModuleFillCallbacks.entries[s_ModuleFillCallbacks.count++] = fill;
    s_ModuleClearCallbacks.entries[s_ModuleClearCallbacks.count++] = clear;
    return true;
}

const char kCoreLibrary[] = "mscorlib.dll";
} // namespace

bool SetupModuleScriptingClasses(ModuleScriptingClassesCallback fill, ModuleScriptingClassesCallback clear)
{
    return AddModuleCallbacks({fill, nullptr, nullptr, false}, {clear, nullptr, nullptr, false});
}

bool SetupModuleScriptingClasses(ModuleScriptingClassesCallbackWithData fill,
                                 ModuleScriptingClassesCallbackWithData clear, void* userData)
{
    return AddModuleCallbacks({nullptr, fill, userData, true}, {nullptr, clear, userData, true});
}

// Finds the outermost class by its full name, then each further part among the nested types of the
// class before it: "A/B/C" looks up A in the namespace, B among A's nested types and C among B's.
// A null name gives null.
MonoClass* OptionalType(const char* assemblyName, const char* nameSpace, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* slash = strchr(name, '/');
    if (slash == nullptr)
        return scripting_class_from_fullname(assemblyName, nameSpace, name);
    const std::string outer(name, size_t(slash - name));
    MonoClass* klass = scripting_class_from_fullname(assemblyName, nameSpace, outer.c_str());
    std::vector<MonoClass*> nested;
    // The step expression never sees a null slash, because the last part leaves through the break
    // below. For "A/B" the single pass has part and wanted both "B"; an unknown part makes klass
    // null, which ends the loop.
    for (const char* part = slash + 1; klass != nullptr; part = slash + 1)
    {
        slash = strchr(part, '/');
        const std::string wanted = slash != nullptr ? std::string(part, size_t(slash - part)) : std::string(part);
        // Emptied first so that no class of the previous level can match a part meant for this
        // one.
        nested.clear();
        scripting_class_get_nested_types(klass, nested);
        MonoClass* found = nullptr;
        for (MonoClass* candidate : nested)
        {
            if (wanted == scripting_class_get_name(candidate))
            {
                found = candidate;
                break;
            }
        }
        klass = found;
        if (slash == nullptr)
            break;
    }
    return klass;
}

MonoClass* RequireType(const char* assemblyName, const char* nameSpace, const char* name)
{
    MonoClass* klass = OptionalType(assemblyName, nameSpace, name);
    if (klass == nullptr)
        ErrorString(Format("Unable to find type [%s]%s.%s", assemblyName, nameSpace, name).c_str());
    return klass;
}

ScriptingMethodMono OptionalMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                   const char* methodName)
{
    MonoClass* klass = OptionalType(assemblyName, nameSpace, className);
    return Scripting::GetMethodWithSearchOptions(klass, methodName, ScriptingMethodFiltering::kAnyMethod);
}

ScriptingMethodMono RequireMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                  const char* methodName)
{
    const ScriptingMethodMono method = OptionalMethod(assemblyName, nameSpace, className, methodName);
    if (method.method == nullptr)
        ErrorString(
            Format("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace, className).c_str());
    return method;
}

void FillCommonScriptingClasses(CommonScriptingClasses& record)
{
    // The count is read again on each pass, so a pair that a callback registers while the loop
    // runs is still filled in this load.
    for (int i = 0; i < s_ModuleFillCallbacks.count; ++i)
        s_ModuleFillCallbacks.entries[i].Call();

    // The core table refills itself when the engine image has changed, so this does not depend on
    // the table being among the callbacks above. If this is its first use, it registers here and
    // joins the callbacks from the next clear on.
    MonoClass* engineObject = GetCoreScriptingClasses().object;
    record.engineImage = engineObject != nullptr ? scripting_class_get_image(engineObject) : nullptr;

    const struct
    {
        MonoClass** field;
        const char* nameSpace;
        const char* name;
    } classes[] = {
        {&record.iEnumerator, "System.Collections", "IEnumerator"},
        {&record.systemObject, "System", "Object"},
        {&record.string, "System", "String"},
        {&record.int32, "System", "Int32"},
        {&record.floatSingle, "System", "Single"},
        {&record.floatDouble, "System", "Double"},
        {&record.sByte, "System", "SByte"},
        {&record.byteClass, "System", "Byte"},
        {&record.charClass, "System", "Char"},
        {&record.intPtr, "System", "IntPtr"},
        {&record.uInt16, "System", "UInt16"},
        {&record.uInt32, "System", "UInt32"},
        {&record.uInt64, "System", "UInt64"},
        {&record.int16, "System", "Int16"},
        {&record.int64, "System", "Int64"},
        {&record.boolean, "System", "Boolean"},
        {&record.multicastDelegate, "System", "MulticastDelegate"},
        {&record.hashtable, "System.Collections", "Hashtable"},
        {&record.arrayList, "System.Collections", "ArrayList"},
        {&record.iList, "System.Collections", "IList"},
        {&record.iDictionary, "System.Collections", "IDictionary"},
        {&record.dateTime, "System", "DateTime"},
    };
    for (const auto& c : classes)
        *c.field = RequireType(kCoreLibrary, c.nameSpace, c.name);

    record.IEnumerator_MoveNext = RequireMethod(kCoreLibrary, "System.Collections", "IEnumerator", "MoveNext");
    record.IEnumerator_Current = RequireMethod(kCoreLibrary, "System.Collections", "IEnumerator", "get_Current");
    record.IDisposable_Dispose = RequireMethod(kCoreLibrary, "System", "IDisposable", "Dispose");

    record.enumClass = mono_get_enum_class();
    // Derived from the element class, so it must follow the loop that sets floatSingle; if that
    // look-up missed, the array class is null too.
    record.floatSingleArray =
        record.floatSingle != nullptr ? scripting_array_class_get(record.floatSingle, 1) : nullptr;
}

void ClearCommonScriptingClasses(CommonScriptingClasses& record)
{
    // The callbacks come before the reset, so a module can still read the old entries while it
    // clears its own table.
    for (int i = 0; i < s_ModuleClearCallbacks.count; ++i)
        s_ModuleClearCallbacks.entries[i].Call();
    record = CommonScriptingClasses();
}
