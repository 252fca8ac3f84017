// MonoBehaviour's coroutines: starting them by name or from an enumerator, and stopping them.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// Null when the context holds no delayed call manager; the stop functions then skip the cancelling
// and still work through the list.
DelayedCallManager* CoroutineCalls()
{
    return dynamic_pptr_cast<DelayedCallManager>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}
} // namespace

Coroutine* MonoBehaviour::StartCoroutine(const char* name, MonoObject* argument)
{
    // Tested before the lookup and the call, so on an inactive game object no part of the script
    // method runs.
    if (!IsGameObjectActive())
    {
        ErrorStringObject(
            Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName())
                .c_str(),
            GetInstanceID());
        return nullptr;
    }
    const ScriptingMethodMono method = FindMethod(name);
    if (GetInstance() == nullptr || method.method == nullptr)
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started!", name).c_str(), GetInstanceID());
        return nullptr;
    }
    // The method is called here whether or not it returns an enumerator. An ordinary method
    // therefore runs and still gives null, so null does not prove that nothing happened.
    return InvokeMethodOrCoroutineChecked(method, argument);
}

MonoObject* MonoBehaviour::StartCoroutineManaged(const char* name, MonoObject* argument)
{
    Coroutine* coroutine = StartCoroutine(name, argument);
    return coroutine != nullptr ? Coroutine::CreateManagedHandle(coroutine) : nullptr;
}

MonoObject* MonoBehaviour::StartCoroutineManaged2(MonoObject* enumerator)
{
    if (!IsGameObjectActive())
    {
        ErrorStringObject(
            Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()).c_str(),
            GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    // The returned flag can be ignored because the handle depends only on the record: a failed
    // start and a coroutine that ended in its first step both leave it null. The empty method
    // selects the failure message without a name.
    TryCreateAndRunCoroutine(enumerator, ScriptingMethodMono(), &coroutine);
    return coroutine != nullptr ? Coroutine::CreateManagedHandle(coroutine) : nullptr;
}

bool MonoBehaviour::TryCreateAndRunCoroutine(MonoObject* enumerator, const ScriptingMethodMono& method,
                                             Coroutine** result)
{
    *result = nullptr;
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    // Resolves the interface's methods to the implementations of this enumerator's class, once,
    // for the record to keep. A null enumerator or a missing interface method leaves an empty
    // handle, which the test below turns into a logged failure.
    const ScriptingMethodMono moveNext =
        enumerator != nullptr && common.IEnumerator_MoveNext.method != nullptr
            ? scripting_object_get_virtual_method(enumerator, common.IEnumerator_MoveNext)
            : ScriptingMethodMono();
    const ScriptingMethodMono current =
        enumerator != nullptr && common.IEnumerator_Current.method != nullptr
            ? scripting_object_get_virtual_method(enumerator, common.IEnumerator_Current)
            : ScriptingMethodMono();
    if (moveNext.method == nullptr || current.method == nullptr)
    {
        if (method.method != nullptr)
            LogString(Format("Coroutine '%s' couldn't be started!", scripting_method_get_name(method)).c_str());
        else
            LogString("Coroutine couldn't be started!");
        return false;
    }

    Coroutine* coroutine = new Coroutine();
    coroutine->m_Enumerator = enumerator;
    // The handle keeps the enumerator from being collected while only this native record refers to
    // it.
    coroutine->m_EnumeratorHandle = scripting_gchandle_new(enumerator);
    coroutine->m_StartMethod = method;
    coroutine->m_MoveNextMethod = moveNext;
    coroutine->m_CurrentMethod = current;
    coroutine->m_Behaviour = this;
    // Appended at the tail, so the list stays in starting order. The linking must come before the
    // first step: script code in that step may already stop coroutines on this behaviour, and the
    // stop functions find a record only through the list.
    coroutine->m_Previous = m_LastCoroutine;
    if (m_LastCoroutine != nullptr)
        m_LastCoroutine->m_Next = coroutine;
    else
        m_FirstCoroutine = coroutine;
    m_LastCoroutine = coroutine;
    coroutine->m_InList = true;

    bool threw = false;
    coroutine->Run(&threw);
    // The count is read before the clean-up because the clean-up may free the record. A step that
    // is left waiting holds a reference besides the one dropped here: with a count of 2 the record
    // survives and is handed out, with 1 it has ended and must not be touched again.
    const int noted = coroutine->m_RefCount;
    Coroutine::CleanupCoroutine(coroutine);
    if (noted > 1)
    {
        *result = coroutine;
        return true;
    }
    return !threw;
}

Coroutine* MonoBehaviour::CreateCoroutine(MonoObject* enumerator, const ScriptingMethodMono& method)
{
    Coroutine* coroutine = nullptr;
    TryCreateAndRunCoroutine(enumerator, method, &coroutine);
    return coroutine;
}

Coroutine* MonoBehaviour::HandleCoroutineReturnValue(const ScriptingMethodMono& method, MonoObject* returned)
{
    // A returned object is treated as an enumerator only if IsCoroutine accepts the method that
    // produced it.
    if (returned == nullptr || !IsCoroutine(method))
        return nullptr;
    return CreateCoroutine(returned, method);
}

void MonoBehaviour::StopListedCoroutine(Coroutine* coroutine)
{
    // Unlinking and clearing the owner come first, since either clean-up below may free the
    // record. A wait in the delayed calls is handled by neither branch; the stop functions cancel
    // those before they get here.
    coroutine->UnlinkFromOwner();
    coroutine->m_Behaviour = nullptr;
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        // Both ends of the wait are cut, otherwise the other coroutine would keep a pointer to a
        // waiter that may be gone. That coroutine itself is not stopped.
        waitedFor->m_Waiter = nullptr;
        coroutine->m_WaitingFor = nullptr;
        Coroutine::CleanupCoroutine(coroutine);
    }
    else if (coroutine->m_AsyncOperation != nullptr && coroutine->m_AsyncOperation->HasCoroutineCallback())
    {
        // The pending completion holds the reference; once it has been consumed (this record is
        // being resumed by it now) its own clean-up releases that reference instead.
        coroutine->m_AsyncOperation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        Coroutine::CleanupCoroutine(coroutine);
    }
}

void MonoBehaviour::StopCoroutine(const char* name)
{
    if (name == nullptr)
        return;
    if (DelayedCallManager* calls = CoroutineCalls())
        calls->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine,
                                 &Coroutine::CompareCoroutineMethodName, const_cast<char*>(name));
    // The walk starts only after the cancelling, which may itself have ended records, so no list
    // pointer is held across it.
    for (Coroutine* coroutine = m_FirstCoroutine; coroutine != nullptr; coroutine = coroutine->m_Next)
    {
        if (Coroutine::CompareCoroutineMethodName(coroutine, const_cast<char*>(name)))
        {
            // Returning at once is necessary as well as sufficient: the record may have been
            // freed, so its m_Next must not be read to go on.
            StopListedCoroutine(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineFromEnumeratorManaged(MonoObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    if (DelayedCallManager* calls = CoroutineCalls())
        calls->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine,
                                 &Coroutine::CompareCoroutineEnumerator, enumerator);
    for (Coroutine* coroutine = m_FirstCoroutine; coroutine != nullptr; coroutine = coroutine->m_Next)
    {
        if (Coroutine::CompareCoroutineEnumerator(coroutine, enumerator))
        {
            // As in the stop by name, the loop must not continue from this record once it has been
            // stopped.
            StopListedCoroutine(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineManaged(Coroutine* target)
{
    if (target == nullptr)
        return;
    // Cancelling may end the record; whether it is still listed here is read from the list, never
    // from the record.
    if (DelayedCallManager* calls = CoroutineCalls())
        calls->CancelCallDelayed(PPtr<Object>(this), &Coroutine::ContinueCoroutine, &Coroutine::CompareCoroutineDirect,
                                 target);
    for (Coroutine* coroutine = m_FirstCoroutine; coroutine != nullptr; coroutine = coroutine->m_Next)
    {
        if (coroutine == target)
        {
            StopListedCoroutine(coroutine);
            return;
        }
    }
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_FirstCoroutine == nullptr)
        return;
    if (DelayedCallManager* calls = CoroutineCalls())
        calls->CancelCallDelayed2(PPtr<Object>(this), &Coroutine::ContinueCoroutine, nullptr);
    // Each stop unlinks the head, so reading m_FirstCoroutine again moves on to the next record
    // without keeping a pointer that the stop could invalidate.
    while (m_FirstCoroutine != nullptr)
        StopListedCoroutine(m_FirstCoroutine);
}

void MonoBehaviour::DetachCoroutines()
{
    // Unlike a stop, this drops no references and cancels no waits. A record that something still
    // holds lives on with a null owner, so it cannot lead back to the behaviour that is going
    // away.
    while (Coroutine* coroutine = m_FirstCoroutine)
    {
        coroutine->UnlinkFromOwner();
        coroutine->m_Behaviour = nullptr;
    }
}
