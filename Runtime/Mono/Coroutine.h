#pragma once
// Coroutine: one running coroutine of a MonoBehaviour. The engine steps the script's enumerator once
// per resumption and decides from the value it yields when to step it again; every resumption is a
// delayed call, a completion callback or the end of a coroutine it waits for. A record counts the
// references its resumption sources hold (the starter during the first step, each pending
// resumption, a step in progress); the last release ends it. A managed Coroutine handle keeps the
// record past its end until the handle is collected (or the runtime ends). Main thread only, except
// QueueReleaseFromManagedHandle, which the runtime's finaliser thread calls.
#include <cstddef>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/DelayedCallManager.h"

class MonoBehaviour;
class AsyncOperation;

class Coroutine
{
public:
    Coroutine();
    // Records come from the Mono label.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // One step: MoveNext, then what the yielded value asks for. Returns 0 when the step's release
    // ended the record (it may be gone), else 1; *threw (may be null) tells whether MoveNext threw.
    CallObjectState Run(bool* threw);

    // The delayed-call and completion callback; object must be the record's owner.
    static CallObjectState ContinueCoroutine(Object* object, void* record);
    // Releases one reference; at zero the coroutine ends (and the record is freed unless a managed
    // handle still holds it). Returns 0 when the record was freed.
    static CallObjectState CleanupCoroutine(void* record);
    // The managed handle was collected. Main thread.
    static void CleanupCoroutineGC(Coroutine* record);
    // The finaliser thread's form of CleanupCoroutineGC: the record is handed to the main thread,
    // which releases it before its next pass of delayed calls (records and their flags are only
    // ever touched on the main thread).
    static void QueueReleaseFromManagedHandle(Coroutine* record);
    // The managed handle's release (its finaliser's, or a script's own call): the handle gives up its
    // record first, so a second release of the same handle finds none.
    static void ReleaseManagedHandle(MonoObject* handle);
    // Main thread: releases every record the finaliser handed over.
    static void ProcessQueuedReleases();
    // The runtime has gone and collects no handle any more: each record a handle still held is
    // released as the handle's collection would (freed now if it had ended). Main thread.
    static void ReleaseRecordsOfUncollectedHandles();

    // How a yielded script download resumes its coroutine: the web layer finds the object's native
    // download and has it call resume(owner, record) once done, then cleanup(record) (also when the
    // owner went first); false when the object has no download. Installed with the download's
    // bindings; without it a yielded download waits one frame, as any other value.
    using DownloadWait = bool (*)(MonoObject* download, Object* owner, void* record,
                                  CallObjectState (*resume)(Object*, void*), void (*cleanup)(void*));
    static void SetDownloadWait(DownloadWait wait);
    static DownloadWait GetDownloadWait();

    static bool CompareCoroutineMethodName(void* record, void* name);
    static bool CompareCoroutineEnumerator(void* record, void* enumerator);
    static bool CompareCoroutineDirect(void* record, void* other);

    // The enumerator being stepped; null once the record has ended.
    MonoObject* GetEnumerator() const;
    bool IsInList() const { return m_InList; }
    bool IsFinished() const { return m_Finished; }
    int GetRefCount() const { return m_RefCount; }

    // Records alive in the process (for leak checks).
    static int GetLiveCount();

    // The record of a managed Coroutine handle (null for none), and a new handle for a record.
    static Coroutine* FromManagedHandle(MonoObject* handle);
    static MonoObject* CreateManagedHandle(Coroutine* record);

private:
    friend class MonoBehaviour;
    ~Coroutine();

    void LookUpThunks();
    bool InvokeMoveNext(bool* threw);
    // get_Current of the enumerator; a thrown exception is logged and handed out, and gives null.
    MonoObject* InvokeCurrent(MonoObject** exception);
    void ProcessCoroutineCurrent();
    void HandleIEnumerableCurrentReturnValue(MonoObject* current);
    // Schedules ContinueCoroutine: the first form takes the pending reference itself, the second
    // hands over one the caller already took.
    void ScheduleResumption(float delay, int mode);
    void ScheduleResumptionWithHeldReference(float delay, int mode);
    void UnlinkFromOwner();
    // The records a managed handle holds are listed, so that the runtime's end can release them.
    void LinkHeldByHandle();
    void UnlinkHeldByHandle();

    // What a step touches comes first, within one cache line.
    MonoObject* m_Enumerator = nullptr;
    ScriptingGCHandle m_EnumeratorHandle = kInvalidScriptingGCHandle;
    // The native entries of the stepping helper and of m_CurrentMethod (null: call through an
    // invocation), looked up at the first step.
    void* m_MoveNextThunk = nullptr;
    void* m_CurrentThunk = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    Coroutine* m_Waiter = nullptr;
    int m_RefCount = 1;
    bool m_ThunksLooked = false;
    bool m_HeldByManagedHandle = false;
    bool m_Finished = false;
    bool m_InList = false;

    Coroutine* m_WaitingFor = nullptr;
    Coroutine* m_Previous = nullptr;
    Coroutine* m_Next = nullptr;
    AsyncOperation* m_AsyncOperation = nullptr;
    ScriptingMethodMono m_StartMethod;
    ScriptingMethodMono m_MoveNextMethod;
    ScriptingMethodMono m_CurrentMethod;
    Coroutine* m_PreviousHeld = nullptr;
    Coroutine* m_NextHeld = nullptr;
};
