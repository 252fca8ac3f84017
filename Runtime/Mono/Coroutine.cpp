/*
 * Drives script coroutines: a step calls MoveNext on a pinned enumerator, reads get_Current and
 * turns the yielded value into the event that runs the next step. Run is the centre:
 * ContinueCoroutine enters it when a wait ends, ProcessCoroutineCurrent picks the next wait, and
 * CleanupCoroutine gives back the reference a wait took. A record lives while m_RefCount is above
 * zero or a managed handle holds it, and whichever ends last deletes it. Handles finalised on
 * another thread only queue their record; ProcessQueuedReleases completes the release on the main
 * thread.
 */
#include "Runtime/Mono/Coroutine.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/AsyncOperation.h"

namespace
{
// The delayed-call modes of the resumptions: the frame passes not before the next frame, the
// fixed-step pass, and the end-of-frame pass.
constexpr int kNextFrameMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kNotBeforeNextFrame;
constexpr int kFixedStepMode = DelayedCallManager::kRunFixedFrameRate;
constexpr int kEndOfFrameMode = DelayedCallManager::kRunEndOfFrame;
constexpr float kEndOfFrameDelay = -1.0f;

// Only a statistic: it orders no other memory, so relaxed operations are enough.
std::atomic<int> s_LiveCount{0};

// Records the finaliser thread handed over; drained on the main thread.
Mutex s_QueuedReleasesMutex;
// Null while nothing is queued; the first queued record creates the vector and the drain deletes
// it.
std::vector<Coroutine*>* s_QueuedReleases = nullptr;

// Records held by a managed handle, newest first. Main thread.
Coroutine* s_FirstHeld = nullptr;

// A null class, as an optional look-up leaves it, matches nothing, so the branch for a type the
// assembly lacks is simply skipped. The object itself must not be null.
bool IsInstanceOf(MonoObject* object, MonoClass* klass)
{
    return klass != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(object), klass);
}

int OwnerInstanceID(const MonoBehaviour* owner)
{
    return owner != nullptr ? owner->GetInstanceID() : 0;
}

// Every resumption calls MoveNext and get_Current; the runtime's general invoke looks up and packs
// per call, so both go through the runtime's native entries instead (unless a handler takes the
// runtime's place). The exception each returns is logged as an invocation would log it.
using MoveNextThunk = uint8_t (*)(MonoObject* enumerator, bool* more, MonoObject** exception);
using CurrentThunk = MonoObject* (*)(MonoObject* enumerator, MonoObject** exception);

// The entry of the stepping helper, looked up again when the engine assembly's method changes.
MoveNextThunk GetMoveNextThunk(const ScriptingMethodMono& method)
{
    static MonoMethod* s_Method = nullptr;
    static MoveNextThunk s_Thunk = nullptr;
    // Both statics start null, so a null method at first returns a null entry without a look-up,
    // and InvokeMoveNext then takes the general invocation.
    if (method.method != s_Method)
    {
        s_Thunk = reinterpret_cast<MoveNextThunk>(scripting_method_get_unmanaged_thunk(method));
        s_Method = method.method;
    }
    return s_Thunk;
}

// The completion callback pair of asynchronous operations has no result.
void ContinueFromOperation(Object* object, void* record)
{
    Coroutine::ContinueCoroutine(object, record);
}

void CleanupFromOperation(void* record)
{
    Coroutine::CleanupCoroutine(record);
}

void ReleaseAfterDownload(void* record)
{
    Coroutine::CleanupCoroutine(record);
}

// Set once as the bindings register, before any script runs.
std::atomic<Coroutine::DownloadWait> s_DownloadWait{nullptr};
} // namespace

void Coroutine::SetDownloadWait(DownloadWait wait)
{
    // Pairs with the acquire loads: a thread that sees the function also sees whatever was written
    // before it was set.
    s_DownloadWait.store(wait, std::memory_order_release);
}

Coroutine::DownloadWait Coroutine::GetDownloadWait()
{
    return s_DownloadWait.load(std::memory_order_acquire);
}

Coroutine::Coroutine()
{
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
}

// Being noexcept, it may return null on failure; the new expression then yields null and skips the
// constructor.
void* Coroutine::operator new(size_t size) noexcept
{
    return TAVLO_MALLOC(kMemMono, size);
}

void Coroutine::operator delete(void* block) noexcept
{
    TAVLO_FREE(kMemMono, block);
}

Coroutine::~Coroutine()
{
    UnlinkHeldByHandle();
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

int Coroutine::GetLiveCount()
{
    return s_LiveCount.load(std::memory_order_relaxed);
}

MonoObject* Coroutine::GetEnumerator() const
{
    // The handle pins the enumerator: its address holds for as long as the handle lives.
    return m_EnumeratorHandle != kInvalidScriptingGCHandle ? m_Enumerator : nullptr;
}

// Caches both entries for the life of the record. The flag is set even when an entry comes back
// null, so a record without one goes to the general invocation each step and does not repeat the
// look-up.
void Coroutine::LookUpThunks()
{
    m_MoveNextThunk =
        reinterpret_cast<void*>(GetMoveNextThunk(GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext));
    m_CurrentThunk = scripting_method_get_unmanaged_thunk(m_CurrentMethod);
    m_ThunksLooked = true;
}

Coroutine* Coroutine::FromManagedHandle(MonoObject* handle)
{
    return GetNativeValue<Coroutine>(handle);
}

// The handle takes no counted reference. It sets m_HeldByManagedHandle instead, which stops
// CleanupCoroutine from deleting the record while script code can still reach it through the
// handle.
MonoObject* Coroutine::CreateManagedHandle(Coroutine* record)
{
    MonoClass* klass = GetCoreScriptingClasses().coroutine;
    if (record == nullptr || klass == nullptr)
        return nullptr;
    MonoObject* handle = scripting_object_new(klass);
    if (handle == nullptr)
        return nullptr;
    SetNativeValue(handle, record);
    record->m_HeldByManagedHandle = true;
    record->LinkHeldByHandle();
    return handle;
}

void Coroutine::LinkHeldByHandle()
{
    // The head of the list has no previous record, so being linked means having one or being the
    // head. Linking twice would make the record its own neighbour or break the chain.
    if (m_PreviousHeld != nullptr || s_FirstHeld == this)
        return;
    m_NextHeld = s_FirstHeld;
    if (s_FirstHeld != nullptr)
        s_FirstHeld->m_PreviousHeld = this;
    s_FirstHeld = this;
}

void Coroutine::UnlinkHeldByHandle()
{
    if (m_PreviousHeld == nullptr && s_FirstHeld != this)
        return;
    if (m_PreviousHeld != nullptr)
        m_PreviousHeld->m_NextHeld = m_NextHeld;
    else
        s_FirstHeld = m_NextHeld;
    if (m_NextHeld != nullptr)
        m_NextHeld->m_PreviousHeld = m_PreviousHeld;
    m_PreviousHeld = nullptr;
    m_NextHeld = nullptr;
}

// The managed helper receives the enumerator and the address of a local bool to write its answer
// into. A step that threw reports false whatever the helper wrote, so callers read threw to tell
// an exception from a normal end.
bool Coroutine::InvokeMoveNext(bool* threw)
{
    bool more = false;
    if (!m_ThunksLooked)
        LookUpThunks();
    if (m_MoveNextThunk != nullptr && !ScriptingInvocation::HasHandler())
    {
        MonoObject* exception = nullptr;
        reinterpret_cast<MoveNextThunk>(m_MoveNextThunk)(GetEnumerator(), &more, &exception);
        if (exception != nullptr)
            Scripting::LogException(exception, OwnerInstanceID(m_Behaviour));
        *threw = exception != nullptr;
        return more && exception == nullptr;
    }
    ScriptingInvocation invocation(GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext);
    invocation.SetContextInstanceID(OwnerInstanceID(m_Behaviour));
    invocation.AddObject(GetEnumerator());
    invocation.AddIntPtr(&more);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    *threw = exception != nullptr;
    return more && exception == nullptr;
}

// Runs one step and arranges what follows it. When the record turns out to have ended during the
// step, the function returns without writing threw, so a caller that reads it must initialise it.
CallObjectState Coroutine::Run(bool* threw)
{
    // The script may stop this very coroutine inside MoveNext and so release the other references;
    // this one keeps the record alive until the step returns.
    ++m_RefCount;
    bool thrown = false;
    const bool more = InvokeMoveNext(&thrown);
    // Read before the clean-up, since the record may be deleted by it. With one wait still holding
    // the record the count here is 2 and the step goes on; with 1, the clean-up drops it to 0 and
    // no member may be touched afterwards.
    const int noted = m_RefCount;
    CleanupCoroutine(this);
    // Only the step's own reference was left: the record has ended and may be gone.
    if (noted == 1)
        return kCallObjectKeepUserData;
    if (threw != nullptr)
        *threw = thrown;
    // A waiter is not resumed after an exception. It stays linked until this record's last
    // reference goes, when CleanupCoroutine releases it without running it.
    if (thrown)
        return kCallObjectFinished;
    if (more && m_Behaviour != nullptr)
        ProcessCoroutineCurrent();
    // The links are cut on both sides before the waiter runs, because its step may start waiting
    // for something else and set them anew. m_Finished is set first too, so a waiter that yields
    // this coroutine's handle again continues at once. The last call returns the reference taken
    // when the wait began, and must follow Run.
    if (!more && m_Waiter != nullptr)
    {
        Coroutine* waiter = m_Waiter;
        m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            m_Finished = true;
            waiter->Run(nullptr);
        }
        CleanupCoroutine(waiter);
    }
    return kCallObjectFinished;
}

// Logs the exception itself on the native-entry path and returns null, so the caller has to check
// exception to tell a failure from a yielded null.
MonoObject* Coroutine::InvokeCurrent(MonoObject** exception)
{
    if (!m_ThunksLooked)
        LookUpThunks();
    if (m_CurrentThunk != nullptr && !ScriptingInvocation::HasHandler())
    {
        *exception = nullptr;
        MonoObject* current = reinterpret_cast<CurrentThunk>(m_CurrentThunk)(GetEnumerator(), exception);
        if (*exception == nullptr)
            return current;
        Scripting::LogException(*exception, OwnerInstanceID(m_Behaviour));
        return nullptr;
    }
    ScriptingInvocation invocation(GetEnumerator(), m_CurrentMethod);
    invocation.SetContextInstanceID(OwnerInstanceID(m_Behaviour));
    return invocation.Invoke(exception);
}

void Coroutine::ProcessCoroutineCurrent()
{
    MonoObject* exception = nullptr;
    MonoObject* current = InvokeCurrent(&exception);
    // Nothing is scheduled and no reference is taken, so the coroutine is not resumed after a
    // failing get_Current.
    if (exception != nullptr)
        return;
    if (current == nullptr)
    {
        ScheduleResumption(0.0f, kNextFrameMode);
        return;
    }
    HandleIEnumerableCurrentReturnValue(current);
}

void Coroutine::ScheduleResumption(float delay, int mode)
{
    // This reference belongs to the delayed call; CleanupCoroutine, passed as its clean-up, gives
    // it back.
    ++m_RefCount;
    ScheduleResumptionWithHeldReference(delay, mode);
}

void Coroutine::ScheduleResumptionWithHeldReference(float delay, int mode)
{
    // A refused delay (not finite) runs the clean-up at once, which releases the reference.
    CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(m_Behaviour), delay, this, 0.0f,
                &Coroutine::CleanupCoroutine, mode);
}

// Maps the yielded object to a wait by testing its class in turn. A path that waits takes one
// reference and passes it to whatever will resume the coroutine; a path that takes none leaves it
// without a resumption, except for a finished coroutine, where the next step runs directly.
void Coroutine::HandleIEnumerableCurrentReturnValue(MonoObject* current)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (IsInstanceOf(current, core.waitForSeconds))
    {
        // Reads the float straight from the managed object, just past its header, so it must
        // remain the first field of the managed class.
        const float seconds =
            *reinterpret_cast<float*>(reinterpret_cast<char*>(current) + GeneralMonoObject::kObjectHeaderSize);
        // Only logged here: the call below still goes out, is refused because the delay is not
        // finite, and its clean-up returns the reference.
        if (std::isnan(seconds))
            ErrorString("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
        ScheduleResumption(seconds, kNextFrameMode);
        return;
    }
    if (IsInstanceOf(current, core.waitForFixedUpdate))
    {
        ScheduleResumption(0.0f, kFixedStepMode);
        return;
    }
    if (IsInstanceOf(current, core.waitForEndOfFrame))
    {
        ScheduleResumption(kEndOfFrameDelay, kEndOfFrameMode);
        return;
    }
    MonoClass* enumeratorClass = GetMonoManager().GetCommonClasses().iEnumerator;
    if (IsInstanceOf(current, enumeratorClass))
    {
        // Stopped by its own get_Current: there is no owner to start the nested one on.
        if (m_Behaviour == nullptr)
            return;
        // Taken before the nested coroutine starts, so this record survives whatever the nested
        // first step does. It is given back when the nested one finishes or is cleaned up, or on
        // the failure path below.
        ++m_RefCount;
        Coroutine* nested = nullptr;
        if (!m_Behaviour->TryCreateAndRunCoroutine(current, ScriptingMethodMono(), &nested))
        {
            // The nested one never started or threw at once: this coroutine is not resumed, and the
            // reference taken for it must go, or the record would outlive its behaviour.
            CleanupCoroutine(this);
            return;
        }
        // The start succeeded but gave no record to wait on, so the reference already taken moves
        // to a next-frame call. The plain ScheduleResumption would count a second one.
        if (nested == nullptr)
        {
            ScheduleResumptionWithHeldReference(0.0f, kNextFrameMode);
            return;
        }
        // The links serve both directions: m_Waiter lets the nested coroutine resume this one, and
        // m_WaitingFor lets this one withdraw if it is cleaned up first.
        nested->m_Waiter = this;
        m_WaitingFor = nested;
        return;
    }
    if (IsInstanceOf(current, core.coroutine))
    {
        Coroutine* other = FromManagedHandle(current);
        if (other == nullptr)
        {
            // Handles the engine makes always have a record; any other is an ordinary value.
            ScheduleResumption(0.0f, kNextFrameMode);
            return;
        }
        // No event is left to wait for, so the next step runs at once, inside the current one,
        // without losing a frame.
        if (other->m_Finished)
        {
            Run(nullptr);
            return;
        }
        // A record has room for one waiter. A second one is logged and gets neither a reference
        // nor a resumption, so it does not continue.
        if (other->m_Waiter != nullptr)
        {
            LogString("Another coroutine is already waiting for this coroutine!\n"
                      "Currently only one coroutine can wait for another coroutine!");
            return;
        }
        ++m_RefCount;
        other->m_Waiter = this;
        m_WaitingFor = other;
        return;
    }
    const DownloadWait downloadWait = s_DownloadWait.load(std::memory_order_acquire);
    if (downloadWait != nullptr && core.www != nullptr && IsInstanceOf(current, core.www))
    {
        // The download's wait holds a reference until it has resumed this step or its owner went;
        // a script download without a native one (disposed) never resumes.
        ++m_RefCount;
        if (!downloadWait(current, m_Behaviour, this, &ContinueCoroutine, &ReleaseAfterDownload))
            --m_RefCount;
        return;
    }
    if (IsInstanceOf(current, core.asyncOperation))
    {
        // One reference covers all three outcomes: the next-frame call takes it when the operation
        // is missing, done or already waited on, otherwise the operation's clean-up callback
        // returns it.
        ++m_RefCount;
        AsyncOperation* operation = GetNativeValue<AsyncOperation>(current);
        if (operation == nullptr || operation->IsDone())
        {
            ScheduleResumptionWithHeldReference(0.0f, kNextFrameMode);
            return;
        }
        if (operation->HasCoroutineCallback())
        {
            ErrorString("This asynchronous operation is already being yielded from another coroutine. An "
                        "asynchronous operation can only be yielded once.");
            ScheduleResumptionWithHeldReference(0.0f, kNextFrameMode);
            return;
        }
        operation->SetCoroutineCallback(&ContinueFromOperation, m_Behaviour, this, &CleanupFromOperation);
        // The record keeps its own hold on the operation so that CleanupCoroutine can still detach
        // the callback. The hold from an earlier yield is released before the pointer is
        // overwritten.
        if (m_AsyncOperation != nullptr)
            m_AsyncOperation->Release();
        m_AsyncOperation = operation;
        operation->Retain();
        return;
    }
    // Any other value, such as a boxed number or a string, waits one frame just as null does.
    ScheduleResumption(0.0f, kNextFrameMode);
}

// Steps the coroutine only when the object handed in is still its owner; a null or different
// object is logged and the step is skipped. References are not touched here, as the clean-up
// callback of the wait returns them.
CallObjectState Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (object == nullptr || object != record->m_Behaviour)
    {
        ErrorString("Coroutine continue failure");
        return kCallObjectFinished;
    }
    return record->Run(nullptr);
}

// Moves the owner's first and last pointers off this record, then joins its neighbours, and only
// then clears its own links, which the earlier steps read. With A, B, C in the list, removing C
// makes B the last. Without an owner only the neighbours are joined.
void Coroutine::UnlinkFromOwner()
{
    if (!m_InList)
        return;
    if (m_Behaviour != nullptr)
    {
        if (m_Behaviour->m_FirstCoroutine == this)
            m_Behaviour->m_FirstCoroutine = m_Next;
        if (m_Behaviour->m_LastCoroutine == this)
            m_Behaviour->m_LastCoroutine = m_Previous;
    }
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
    m_InList = false;
}

// Drops one reference and, at zero, takes the record apart. kCallObjectKeepUserData is returned
// only when the record was deleted, so the pointer is dead after that result; a record still held
// by a handle survives as an empty, finished one.
CallObjectState Coroutine::CleanupCoroutine(void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (--record->m_RefCount > 0)
        return kCallObjectFinished;
    // Matters when a handle keeps the record: a coroutine that yields the handle later sees the
    // flag and continues at once.
    record->m_Finished = true;
    // The waiter loses the reference its wait held but is not run. Its link is cleared first so
    // that its own clean-up does not reach back into this record. If that was its last reference,
    // the release passes on to whoever waits for it.
    if (Coroutine* waiter = record->m_Waiter)
    {
        record->m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        CleanupCoroutine(waiter);
    }
    if (Coroutine* waitedFor = record->m_WaitingFor)
    {
        waitedFor->m_Waiter = nullptr;
        record->m_WaitingFor = nullptr;
    }
    record->UnlinkFromOwner();
    if (AsyncOperation* operation = record->m_AsyncOperation)
    {
        record->m_AsyncOperation = nullptr;
        // The operation may outlive this record, so the callback holding its pointer is removed
        // before the operation is released.
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    // Ends the pin on the enumerator. With the invalid handle stored, GetEnumerator returns null
    // and no longer exposes an address that may go stale.
    scripting_gchandle_free(record->m_EnumeratorHandle);
    record->m_EnumeratorHandle = kInvalidScriptingGCHandle;
    if (record->m_HeldByManagedHandle)
        return kCallObjectFinished;
    delete record;
    return kCallObjectKeepUserData;
}

// Ends the managed handle's hold. At a count of zero CleanupCoroutine has already emptied the
// record and only deletion is left; otherwise clearing the flag lets the last CleanupCoroutine
// delete it.
void Coroutine::CleanupCoroutineGC(Coroutine* record)
{
    if (record == nullptr || !record->m_HeldByManagedHandle)
        return;
    if (record->m_RefCount == 0)
    {
        if (record->IsInList())
            ErrorString("coroutine->IsInList()");
        delete record;
        return;
    }
    record->m_HeldByManagedHandle = false;
    record->UnlinkHeldByHandle();
}

void Coroutine::ReleaseRecordsOfUncollectedHandles()
{
    // What the finaliser handed over first: those handles let go of their records already.
    ProcessQueuedReleases();
    // Each call takes the head off the list, through the destructor or by unlinking it, so the
    // loop ends. Draining the queue first matters: a queued record is still linked, and deleting
    // it here would leave a dangling pointer in the queue.
    while (s_FirstHeld != nullptr)
        CleanupCoroutineGC(s_FirstHeld);
}

// Only stores the pointer under the lock; counts and list links are left to the main thread, which
// changes them without locking.
void Coroutine::QueueReleaseFromManagedHandle(Coroutine* record)
{
    if (record == nullptr)
        return;
    AutoLock lock(s_QueuedReleasesMutex);
    if (s_QueuedReleases == nullptr)
        s_QueuedReleases = new std::vector<Coroutine*>();
    s_QueuedReleases->push_back(record);
}

void Coroutine::ReleaseManagedHandle(MonoObject* handle)
{
    Coroutine* record = FromManagedHandle(handle);
    if (record == nullptr)
        return;
    // Cleared before queueing, so a second release of the same handle finds no record and cannot
    // queue it twice.
    SetNativeValue<Coroutine>(handle, nullptr);
    QueueReleaseFromManagedHandle(record);
}

void Coroutine::ProcessQueuedReleases()
{
    std::vector<Coroutine*>* taken = nullptr;
    {
        // The lock covers only the exchange of the vector, so the finaliser thread is not held up
        // while records are deleted. Anything queued meanwhile goes into a new vector for the next
        // drain.
        AutoLock lock(s_QueuedReleasesMutex);
        taken = s_QueuedReleases;
        s_QueuedReleases = nullptr;
    }
    if (taken == nullptr)
        return;
    for (Coroutine* record : *taken)
        CleanupCoroutineGC(record);
    delete taken;
}

// Compares the name text and not the method, so overloads of one name match alike. A record
// without a start method does not match.
bool Coroutine::CompareCoroutineMethodName(void* userData, void* name)
{
    const Coroutine* record = static_cast<const Coroutine*>(userData);
    if (record->m_StartMethod.method == nullptr)
        return false;
    const char* methodName = scripting_method_get_name(record->m_StartMethod);
    return methodName != nullptr && std::strcmp(methodName, static_cast<const char*>(name)) == 0;
}

// Comparing addresses is enough because the enumerator is pinned. A cleaned-up record has none and
// matches nothing, not even null.
bool Coroutine::CompareCoroutineEnumerator(void* userData, void* enumerator)
{
    const MonoObject* own = static_cast<const Coroutine*>(userData)->GetEnumerator();
    return own != nullptr && own == enumerator;
}

bool Coroutine::CompareCoroutineDirect(void* userData, void* other)
{
    return userData == other;
}
