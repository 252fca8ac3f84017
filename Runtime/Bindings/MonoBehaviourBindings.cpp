// Internal calls of TavloEngine.Behaviour and TavloEngine.MonoBehaviour: the enabled state,
// delayed invocation, coroutines and the GUI-layout flag.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedInvoke.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Raising unwinds past the calling frame: every check below runs before anything is made that
// would need destroying.
MonoBehaviour& ResolveScriptBehaviourOrRaise(MonoObject* self, const char* wrongTypeMessage)
{
    // Both lookups have to succeed before the caller gets a reference: a wrapper with no native
    // object raises the null exception, and an object of another class raises an argument
    // exception with the caller's text. Neither raise returns here, so the dereference at the end
    // never sees null.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(native);
    // The message is passed as an argument of "%s", not as the format itself, so a percent sign in
    // it is printed as it stands.
    if (behaviour == nullptr)
        Scripting::RaiseArgumentException("%s", wrongTypeMessage);
    return *behaviour;
}

// The calls without the behaviour check: a wrapper of another engine class (reachable only by
// reflection) is not stepped on as a behaviour; the call then does nothing.
template<class T>
T* ResolveOrRaise(MonoObject* self)
{
    // Only the missing native object raises. A null result therefore has one meaning for the
    // callers, an object of another class, and each of them has to test for it before using the
    // pointer.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return dynamic_pptr_cast<T>(native);
}

// The caller picks the text, so one resolver can report a refused start and a refused stop
// differently.
constexpr const char* kStartOnWrongType = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopOnWrongType = "Coroutines can only be stopped on a MonoBehaviour";

bool Behaviour_Get_Custom_PropEnabled(MonoObject* self)
{
    // A wrapper of another class reads as disabled, while one without a native object raises
    // instead of answering false.
    Behaviour* behaviour = ResolveOrRaise<Behaviour>(self);
    return behaviour != nullptr && behaviour->GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(MonoObject* self, bool value)
{
    if (Behaviour* behaviour = ResolveOrRaise<Behaviour>(self))
        behaviour->SetEnabled(value);
}

// Answers from the behaviour's membership in its manager, not from the flag that get_enabled
// reads, so the two properties can differ for the same object.
bool Behaviour_Get_Custom_PropIsActiveAndEnabled(MonoObject* self)
{
    Behaviour* behaviour = ResolveOrRaise<Behaviour>(self);
    return behaviour != nullptr && behaviour->IsAddedToManager();
}

// Registered for the managed constructor, which needs an entry to bind to; the wrapper is left
// untouched.
void MonoBehaviour_CUSTOM_MonoBehaviour(MonoObject*)
{
}

void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(MonoObject* self)
{
    if (MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self))
        CancelInvoke(*behaviour);
}

bool MonoBehaviour_CUSTOM_Internal_IsInvokingAll(MonoObject* self)
{
    MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self);
    return behaviour != nullptr && IsInvoking(*behaviour);
}

// Shared path of Invoke and InvokeRepeating. The order decides which error a script sees: a
// missing native object first, then refused times, and last the silent return for an object of
// another class. With a refused time and a wrapper of another class, the script still gets the
// exception.
void InvokeOrRaise(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self);
    const InvokeDelayedResult check = CheckInvokeDelayed(time, repeatRate);
    if (check != kInvokeScheduled)
        Scripting::RaiseMonoException("%s", InvokeDelayedRefusalMessage(check));
    if (behaviour == nullptr)
        return;
    // Converted only after the last raise in this function: the string may own heap memory, and an
    // unwind that skips its destructor would leak it.
    const std::string name = MonoStringToCpp(methodName);
    InvokeDelayed(*behaviour, name.c_str(), time, repeatRate);
}

void MonoBehaviour_CUSTOM_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    // A single call is a repeat rate of 0, so InvokeRepeating with rate 0 takes exactly the same
    // path as Invoke.
    InvokeOrRaise(self, methodName, time, 0.0f);
}

void MonoBehaviour_CUSTOM_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    InvokeOrRaise(self, methodName, time, repeatRate);
}

void MonoBehaviour_CUSTOM_CancelInvoke(MonoObject* self, MonoString* methodName)
{
    // Resolving comes before the name is converted, since this lookup can raise.
    MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    const std::string name = MonoStringToCpp(methodName);
    CancelInvoke(*behaviour, name.c_str());
}

bool MonoBehaviour_CUSTOM_IsInvoking(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return false;
    const std::string name = MonoStringToCpp(methodName);
    return IsInvoking(*behaviour, name.c_str());
}

MonoObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto_Internal(MonoObject* self, MonoObject* routine)
{
    // The routine is checked before the wrapper, so when both are bad the script is told about the
    // null routine.
    if (routine == nullptr)
        Scripting::RaiseNullException("(null)");
    return ResolveScriptBehaviourOrRaise(self, kStartOnWrongType).StartCoroutineManaged2(routine);
}

MonoObject* MonoBehaviour_CUSTOM_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    if (methodName == nullptr)
        Scripting::RaiseNullException("(null)");
    // The returned reference is dropped on purpose: the call is made for its two raises, which
    // must happen while no string exists yet.
    ResolveScriptBehaviourOrRaise(self, kStartOnWrongType);
    const std::string name = MonoStringToCpp(methodName);
    // Forwarded to the behaviour the wrapper names now, read again after the conversion.
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    // If the wrapper no longer names a MonoBehaviour after the conversion, the script gets null.
    // Raising at this point would skip the destructor of name.
    return behaviour != nullptr ? behaviour->StartCoroutineManaged(name.c_str(), value) : nullptr;
}

void MonoBehaviour_CUSTOM_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    // Unlike the two stops below, stopping by name ignores an object of another class instead of
    // raising an argument exception.
    MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self);
    if (behaviour == nullptr)
        return;
    const std::string name = MonoStringToCpp(methodName);
    behaviour->StopCoroutine(name.c_str());
}

void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
{
    if (routine == nullptr)
        Scripting::RaiseNullException("(null)");
    ResolveScriptBehaviourOrRaise(self, kStopOnWrongType).StopCoroutineFromEnumeratorManaged(routine);
}

void MonoBehaviour_CUSTOM_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // The test is on the native coroutine, not on the managed argument, so any handle that yields
    // none raises, and does so before the wrapper is looked at.
    Coroutine* coroutine = Coroutine::FromManagedHandle(routine);
    if (coroutine == nullptr)
        Scripting::RaiseNullException("(null)");
    ResolveScriptBehaviourOrRaise(self, kStopOnWrongType).StopCoroutineManaged(coroutine);
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(MonoObject* self)
{
    if (MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self))
        behaviour->StopAllCoroutines();
}

bool MonoBehaviour_Get_Custom_PropUseGUILayout(MonoObject* self)
{
    MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self);
    return behaviour != nullptr && behaviour->GetUseGUILayout();
}

void MonoBehaviour_Set_Custom_PropUseGUILayout(MonoObject* self, bool value)
{
    if (MonoBehaviour* behaviour = ResolveOrRaise<MonoBehaviour>(self))
        behaviour->SetUseGUILayout(value);
}

template<typename Function>
void Register(const char* name, Function function)
{
    // The cast drops the function's type, so the compiler cannot check it against the managed
    // declaration. A change to parameters or return type has to be made on both sides together.
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Mono finds an internal call by its name string, so each one must match the managed class and
// method exactly and be registered before a script first makes the call.
void ExportBehaviourBindings()
{
    Register("TavloEngine.Behaviour::get_enabled", &Behaviour_Get_Custom_PropEnabled);
    Register("TavloEngine.Behaviour::set_enabled", &Behaviour_Set_Custom_PropEnabled);
    Register("TavloEngine.Behaviour::get_isActiveAndEnabled", &Behaviour_Get_Custom_PropIsActiveAndEnabled);
}

void ExportMonoBehaviourBindings()
{
    Register("TavloEngine.MonoBehaviour::.ctor", &MonoBehaviour_CUSTOM_MonoBehaviour);
    Register("TavloEngine.MonoBehaviour::Internal_CancelInvokeAll", &MonoBehaviour_CUSTOM_Internal_CancelInvokeAll);
    Register("TavloEngine.MonoBehaviour::Internal_IsInvokingAll", &MonoBehaviour_CUSTOM_Internal_IsInvokingAll);
    Register("TavloEngine.MonoBehaviour::Invoke", &MonoBehaviour_CUSTOM_Invoke);
    Register("TavloEngine.MonoBehaviour::InvokeRepeating", &MonoBehaviour_CUSTOM_InvokeRepeating);
    Register("TavloEngine.MonoBehaviour::CancelInvoke", &MonoBehaviour_CUSTOM_CancelInvoke);
    Register("TavloEngine.MonoBehaviour::IsInvoking", &MonoBehaviour_CUSTOM_IsInvoking);
    Register("TavloEngine.MonoBehaviour::StartCoroutine_Auto_Internal",
             &MonoBehaviour_CUSTOM_StartCoroutine_Auto_Internal);
    Register("TavloEngine.MonoBehaviour::StartCoroutine", &MonoBehaviour_CUSTOM_StartCoroutine);
    Register("TavloEngine.MonoBehaviour::StopCoroutine", &MonoBehaviour_CUSTOM_StopCoroutine);
    // This entry and StopCoroutine_Auto take the same C++ parameter types, yet one expects an
    // enumerator and the other a coroutine handle. Swapping the two functions would still compile.
    Register("TavloEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",
             &MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto);
    Register("TavloEngine.MonoBehaviour::StopCoroutine_Auto", &MonoBehaviour_CUSTOM_StopCoroutine_Auto);
    Register("TavloEngine.MonoBehaviour::StopAllCoroutines", &MonoBehaviour_CUSTOM_StopAllCoroutines);
    Register("TavloEngine.MonoBehaviour::get_useGUILayout", &MonoBehaviour_Get_Custom_PropUseGUILayout);
    Register("TavloEngine.MonoBehaviour::set_useGUILayout", &MonoBehaviour_Set_Custom_PropUseGUILayout);
}
