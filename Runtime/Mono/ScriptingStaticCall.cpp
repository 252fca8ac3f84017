/*
 * Calls static managed methods from native code in two ways. CallStaticManagedMethod takes a
 * description with 32-bit arguments, hands it to an installed handler or runs it itself, and
 * reports the outcome as a result code. The CallStaticMonoMethod overloads take raw argument
 * pointers, check the thread, find the method and log failures. One generation counter invalidates
 * both the methods and the attachment each thread remembers, so moving it on makes every thread
 * ask the runtime again.
 */
#include "Runtime/Mono/ScriptingStaticCall.h"

#include <string.h>

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// While set, it takes over every CallStaticManagedMethod call; null means the built-in path.
StaticCallHandler s_Handler = nullptr;

// Methods found by class and name, remembered per thread: a class keeps its methods as long as the
// runtime lives, so a hit is valid until the runtime is cleaned up, which moves the generation on.
// A hit needs the same class and the same text (not merely the same address); only methods found
// are kept, so a missing one is looked for and logged on every call.
struct DeclaredMethodEntry
{
    enum
    {
        // Includes the terminator, so names of up to 47 characters can be remembered.
        kMaxName = 48
    };
    MonoClass* klass;
    MonoMethod* method;
    uint32_t generation;
    char name[kMaxName];
};
enum
{
    kDeclaredMethodEntries = 8
};
// Starts at 1 because thread-local storage starts zeroed: a fresh entry or attachment mark with
// generation 0 can then never pass for a current one.
std::atomic<uint32_t> s_DeclaredMethodGeneration{1};
// Being per thread, the table needs no lock. The initial-exec model spares the usual lookup call
// on access, but needs the module's thread storage to fit in the static block.
thread_local DeclaredMethodEntry s_DeclaredMethods[kDeclaredMethodEntries] __attribute__((tls_model("initial-exec")));

DeclaredMethodEntry& DeclaredMethodEntryFor(MonoClass* klass, const char* methodName)
{
    // Only the first character of the name is mixed in, so "Awake" and "Add" of one class share a
    // slot and push each other out. That costs a new search, never a wrong method, as the full
    // name is compared on a hit.
    const uintptr_t key = (reinterpret_cast<uintptr_t>(klass) >> 3) ^ uintptr_t(uint8_t(methodName[0]));
    // The top three bits of the 64-bit product give 0 to 7, so the shift must change together with
    // kDeclaredMethodEntries. For a class at 0x1000 and "Awake" the key is 0x200 ^ 0x41 = 0x241,
    // which lands in slot 4.
    return s_DeclaredMethods[(key * 0x9E3779B97F4A7C15ull) >> 61];
}

bool SameName(const char* stored, const char* asked)
{
    return strcmp(stored, asked) == 0;
}

MonoMethod* DeclaredMethod(MonoClass* klass, const char* methodName)
{
    if (klass == nullptr || methodName == nullptr)
        return nullptr;
    // Any parameter count matches, so the arguments a caller passes have to fit the method that is
    // found.
    return scripting_class_get_method_from_name_filter(klass, methodName, -1,
                                                       ScriptingMethodFiltering::kDontSearchBaseClasses)
        .method;
}

MonoObject* InvokeStatic(MonoMethod* method, void** arguments, MonoObject** exception)
{
    MonoObject* local = nullptr;
    // The runtime always gets somewhere to put the exception. Thus it is caught and logged even
    // when the caller passed null; a caller that passed a pointer receives it as well.
    MonoObject** thrown = exception != nullptr ? exception : &local;
    *thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, thrown);
    if (*thrown == nullptr)
        return result;
    Scripting::LogException(*thrown, 0);
    return nullptr;
}

// Whether the thread was found attached, by generation: asked of the runtime once per thread and
// runtime, and forgotten when the thread detaches through the backend.
thread_local uint32_t t_AttachedGeneration __attribute__((tls_model("initial-exec"))) = 0;

// Asks the runtime; logs when the thread is not attached.
__attribute__((noinline)) bool RefuseThreadNotKnownAttached(uint32_t generation)
{
    if (scripting_domain_get() != nullptr)
    {
        // Only success is remembered, so a thread that attaches after a refusal is accepted on its
        // next call.
        t_AttachedGeneration = generation;
        return false;
    }
    DebugStringToFile("Thread is not attached to scripting runtime", 0, "", __LINE__,
                      kLogModeError | kLogModeDontExtractStacktrace);
    return true;
}

// The runtime aborts the process when a thread it does not know reaches into it, also to find a
// class, so this is asked before anything else.
inline bool RefuseUnattachedThread()
{
    // Relaxed order is enough: the number is only compared, and the data it validates belongs to
    // this thread.
    const uint32_t generation = s_DeclaredMethodGeneration.load(std::memory_order_relaxed);
    if (t_AttachedGeneration == generation) [[likely]]
        return false;
    return RefuseThreadNotKnownAttached(generation);
}

// DeclaredMethod through the thread's remembered methods.
MonoMethod* RememberedDeclaredMethod(MonoClass* klass, const char* methodName)
{
    if (klass == nullptr || methodName == nullptr)
        return nullptr;
    const uint32_t generation = s_DeclaredMethodGeneration.load(std::memory_order_relaxed);
    DeclaredMethodEntry& entry = DeclaredMethodEntryFor(klass, methodName);
    // The class and generation are compared first, so the string comparison runs only for an entry
    // that is otherwise current.
    if (entry.klass == klass && entry.generation == generation && SameName(entry.name, methodName)) [[likely]]
        return entry.method;
    MonoMethod* method = DeclaredMethod(klass, methodName);
    const size_t length = strlen(methodName);
    // A name of 48 characters or more is still found and returned, but searched for on each call.
    if (method != nullptr && length < DeclaredMethodEntry::kMaxName)
    {
        entry.klass = klass;
        entry.method = method;
        entry.generation = generation;
        // The extra byte copies the terminator that SameName relies on.
        memcpy(entry.name, methodName, length + 1);
    }
    return method;
}
} // namespace

void ForgetFoundStaticMethods()
{
    // Never back to 0, the generation no thread was found attached in.
    uint32_t generation = s_DeclaredMethodGeneration.load(std::memory_order_relaxed);
    // After 0xFFFFFFFF the next generation is 1.
    s_DeclaredMethodGeneration.store(generation + 1 == 0 ? 1 : generation + 1, std::memory_order_relaxed);
}

void ForgetStaticCallThreadAttachment()
{
    // No generation is 0, so the next call on this thread has to ask the runtime again.
    t_AttachedGeneration = 0;
}

StaticCallResult CallStaticManagedMethod(const ScriptingStaticCall& call)
{
    // The handler comes before the runtime checks, so it also serves calls made while no runtime
    // is loaded.
    if (s_Handler != nullptr)
        return s_Handler(call);
    // The upper limit keeps the AddInt loop below within what an invocation can hold.
    if (!IsMonoInitialized() || !IsMonoLibraryLoaded() || call.argumentCount < 0 ||
        call.argumentCount > ScriptingArguments::kMaxArguments)
        return StaticCallResult::kNotFound;
    MonoClass* klass = scripting_class_from_fullname(call.assemblyName, call.nameSpace, call.className);
    if (klass == nullptr)
        return StaticCallResult::kNotFound;
    // Base classes are not excluded by this filter, unlike in DeclaredMethod.
    int filter = ScriptingMethodFiltering::kStaticMethodsOnly;
    if (call.argumentCount == 0)
        filter |= ScriptingMethodFiltering::kMethodsWithoutArgumentsOnly;
    ScriptingInvocation invocation(
        scripting_class_get_method_from_name_filter(klass, call.methodName, call.argumentCount, filter));
    if (invocation.GetMethod().method == nullptr)
        return StaticCallResult::kNotFound;
    // Each 32-bit value (an int, an enumeration or a one-int struct) is read through its slot.
    for (int i = 0; i < call.argumentCount; ++i)
        invocation.AddInt(call.arguments[i]);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    // The caller learns only that the method threw; the exception object is not handed on.
    return exception != nullptr ? StaticCallResult::kThrew : StaticCallResult::kReturned;
}

void SetStaticCallHandler(StaticCallHandler handler)
{
    s_Handler = handler;
}

MonoObject* CallStaticMonoMethod(MonoClass* klass, const char* methodName, void** arguments, MonoObject** exception)
{
    // This has to precede the lookup, which already reaches into the runtime.
    if (RefuseUnattachedThread())
        return nullptr;
    MonoMethod* method = RememberedDeclaredMethod(klass, methodName);
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s in class %s because it wasn't found.", methodName,
                           klass != nullptr ? scripting_class_get_name(klass) : "")
                        .c_str());
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

MonoObject* CallStaticMonoMethod(const char* className, const char* methodName, void** arguments,
                                 MonoObject** exception)
{
    if (RefuseUnattachedThread())
        return nullptr;
    MonoMethod* method = FindStaticMonoMethod(className, methodName);
    if (method == nullptr)
    {
        ErrorString(
            Format("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className)
                .c_str());
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

MonoObject* CallStaticMonoMethod(const char* className, const char* nameSpace, const char* methodName, void** arguments,
                                 MonoObject** exception)
{
    if (RefuseUnattachedThread())
        return nullptr;
    MonoMethod* method = FindStaticMonoMethod(nameSpace, className, methodName);
    if (method == nullptr)
    {
        // The wording depends only on whether the caller asked for the exception; in both cases
        // either the class or the method may be what is missing.
        const char* format = exception != nullptr
                                 ? "Couldn't call method %s because the class %s couldn't be found."
                                 : "Couldn't call method %s because the class %s or method couldn't be found.";
        ErrorString(Format(format, methodName, className).c_str());
        return nullptr;
    }
    return InvokeStatic(method, arguments, exception);
}

MonoMethod* FindStaticMonoMethod(MonoImage* image, const char* nameSpace, const char* className, const char* methodName)
{
    if (image == nullptr || className == nullptr)
        return nullptr;
    return DeclaredMethod(scripting_class_from_name(image, nameSpace != nullptr ? nameSpace : "", className),
                          methodName);
}

MonoMethod* FindStaticMonoMethod(const char* nameSpace, const char* className, const char* methodName)
{
    if (!IsMonoLibraryLoaded())
        return nullptr;
    if (nameSpace == nullptr)
        nameSpace = "";
    // The core library is searched first, so a class there hides one of the same full name in a
    // loaded assembly.
    MonoClass* klass = scripting_class_from_name(scripting_get_corlib(), nameSpace, className);
    if (klass == nullptr)
    {
        if (const MonoManager* manager = GetMonoManagerPtr())
        {
            // The search stops at the first assembly that has the class. If that class lacks the
            // method, later assemblies are not tried.
            for (int i = 0; i < manager->GetAssemblyCount() && klass == nullptr; ++i)
            {
                if (MonoImage* image = manager->GetAssemblyImage(i))
                    klass = scripting_class_from_name(image, nameSpace, className);
            }
        }
    }
    return DeclaredMethod(klass, methodName);
}

MonoMethod* FindStaticMonoMethod(const char* className, const char* methodName)
{
    static const char* const kNamespaces[] = {"TavloEngine", "TavloEditor", "TavloEditorInternal"};
    for (const char* nameSpace : kNamespaces)
    {
        // A namespace counts only if the method is found too: a class in TavloEngine without it
        // does not stop the search from reaching TavloEditor.
        if (MonoMethod* method = FindStaticMonoMethod(nameSpace, className, methodName))
            return method;
    }
    return nullptr;
}
