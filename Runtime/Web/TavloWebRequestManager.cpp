/*
 * Gives web requests a job queue of their own and carries their script callbacks back to the main
 * thread. Initialize takes a libcurl reference and registers the callback that later makes the
 * queue; until then ScheduleJob hands back an empty group. Requests enter a registry through
 * Register and hold one libcurl reference until Unregister. The per-frame slot first unbinds the
 * download handlers queued from other threads, then calls the listed script handlers. Cleanup
 * depends on its order: abort, cancel the waits, join the workers, then end the jobs that never
 * ran.
 */
#include "Runtime/Web/TavloWebRequestManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TavloWebRequest.h"

bool TavloWebRequestManager::m_Initialized = false;
// Plain pointers, guarded by m_Mutex. Registering takes no reference on the request, so a request
// has to be unregistered before its memory goes.
std::list<TavloWebRequest*> TavloWebRequestManager::m_Requests;
Mutex TavloWebRequestManager::m_Mutex;
JobQueue* TavloWebRequestManager::m_JobQueue = nullptr;
// Changed and walked without a lock, so it belongs to the main thread; other threads go through
// QueueUnbind.
std::list<DownloadHandlerScript*> TavloWebRequestManager::m_ActiveDownloadScriptHandlers;
std::atomic<int32_t> TavloWebRequestManager::m_CurlRefCount{0};

namespace
{
// Guards s_QueuedUnbinds alone and is held only to add an entry or to swap the vector out, never
// while a handler is being unbound.
Mutex s_UnbindsMutex;
std::vector<DownloadHandler*> s_QueuedUnbinds;

const unsigned kWebWorkers = 16;
TavloWebRequestManager::RedirectResolver s_Resolver = nullptr;

// The module's managed methods, looked up once and forgotten when the runtime clears its tables.
struct TavloWebRequestScriptingClasses
{
    ScriptingMethodMono downloadHandlerReceiveData;
    ScriptingMethodMono downloadHandlerGetProgress;
    ScriptingMethodMono downloadHandlerCompleteContent;
    ScriptingMethodMono downloadHandlerReceiveContentLength;
    ScriptingMethodMono webRequestUtilsRedirectTo;
};
TavloWebRequestScriptingClasses* s_ScriptingClasses = nullptr;
bool s_ScriptingClassesSetUp = false;

void InitializeTavloWebRequestScriptingClasses()
{
    // Allocates only when there is no table, so a repeated lookup refills the existing one in
    // place.
    if (s_ScriptingClasses == nullptr)
        s_ScriptingClasses = new TavloWebRequestScriptingClasses();
    const char* kAssembly = "TavloEngine.dll";
    s_ScriptingClasses->downloadHandlerReceiveData =
        OptionalMethod(kAssembly, "TavloEngine.Networking", "DownloadHandler", "ReceiveData");
    s_ScriptingClasses->downloadHandlerGetProgress =
        OptionalMethod(kAssembly, "TavloEngine.Networking", "DownloadHandler", "GetProgress");
    s_ScriptingClasses->downloadHandlerCompleteContent =
        OptionalMethod(kAssembly, "TavloEngine.Networking", "DownloadHandler", "CompleteContent");
    s_ScriptingClasses->downloadHandlerReceiveContentLength =
        OptionalMethod(kAssembly, "TavloEngine.Networking", "DownloadHandler", "ReceiveContentLength");
    s_ScriptingClasses->webRequestUtilsRedirectTo =
        RequireMethod(kAssembly, "TavloEngineInternal", "WebRequestUtils", "RedirectTo");
}

void CleanupTavloWebRequestScriptingClasses()
{
    delete s_ScriptingClasses;
    s_ScriptingClasses = nullptr;
}

// Looks the methods up on first use and again after the cleanup callback has dropped the table.
// The flag outlives the table, so once the two callbacks are registered, a later lookup does not
// register them a second time. The returned reference is valid only until the next cleanup
// callback.
TavloWebRequestScriptingClasses& GetTavloWebRequestScriptingClasses()
{
    if (s_ScriptingClasses == nullptr)
    {
        InitializeTavloWebRequestScriptingClasses();
        if (!s_ScriptingClassesSetUp)
            s_ScriptingClassesSetUp = SetupModuleScriptingClasses(&InitializeTavloWebRequestScriptingClasses,
                                                                  &CleanupTavloWebRequestScriptingClasses);
    }
    return *s_ScriptingClasses;
}

// The managed resolver: TavloEngineInternal.WebRequestUtils.RedirectTo(string, string).
std::string ResolveThroughManagedCode(const std::string& current, const std::string& location)
{
    const ScriptingMethodMono method = GetTavloWebRequestScriptingClasses().webRequestUtilsRedirectTo;
    if (method.method == nullptr)
        return std::string();
    ScriptingInvocation invocation(static_cast<void*>(nullptr), method);
    invocation.AddString(current.c_str());
    invocation.AddString(location.c_str());
    // The invocation's own logging is off because the exception is logged below with a prefix;
    // otherwise it could be reported twice.
    invocation.SetLogException(false);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.InvokeChecked(&exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, "TavloWebRequest redirect failed: ");
        // Empty text is the failure value callers test for, the same as when the method was not
        // found.
        return std::string();
    }
    return MonoStringToCppChecked(result);
}

void TavloWebRequestUpdateSlot() { TavloWebRequestManager::InvokeScriptHandlers(); }
} // namespace

// Repeated calls return early, so the libcurl reference and the two callbacks are taken once for
// each Cleanup.
void TavloWebRequestManager::Initialize()
{
    if (m_Initialized)
        return;
    CurlRetain();
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&ScriptsChangedCallback);
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&InitializationCallback);
    m_Initialized = true;
}

// Does nothing when a queue already exists, so the graphics callback may come more than once.
void TavloWebRequestManager::InitializationCallback()
{
    if (m_JobQueue != nullptr)
        return;
    m_JobQueue = TAVLO_NEW(JobQueue, kMemWebRequest)(kWebWorkers, 32768, -1, JobQueue::kQueueFlagsPrivate,
                                                     "TavloWebRequestJobs", "Worker Thread");
    m_JobQueue->SetThreadPriority(kNormalPriority);
}

void TavloWebRequestManager::Cleanup()
{
    if (!m_Initialized)
        return;
    {
        // Every unfinished request, not only the running ones: one still queued or waiting for the
        // main thread would otherwise hold a worker the join below waits for.
        AutoLock lock(m_Mutex);
        // The walk uses the live list, so Abort must not register or unregister requests from
        // here: removing the current entry would invalidate the loop.
        for (TavloWebRequest* request : m_Requests)
            if (!request->IsDone())
                request->Abort();
    }
    // Workers may be waiting for the main thread, which is about to block in the join. Cancelling
    // these waits lets them finish; left in place, both sides would wait for each other.
    DownloadHandlerScript::SetCompletionWaitsCancelled(true);
    DownloadHandlerTexture::SetUploadWaitsCancelled(true);
    UnbindQueued();
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&ScriptsChangedCallback);
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&InitializationCallback);
    if (m_JobQueue != nullptr)
    {
        JobQueue* queue = m_JobQueue;
        // The member is cleared before the queue is destroyed, so a ScheduleJob call made during
        // the join gets an empty group instead of a job on a dying queue.
        m_JobQueue = nullptr;
        TAVLO_DELETE(queue, kMemWebRequest);
    }
    // The queue went with the jobs it still held: their requests end here and drop the jobs'
    // references (outside the lock: a last reference unregisters its request).
    std::vector<TavloWebRequest*> neverRan;
    {
        AutoLock lock(m_Mutex);
        for (TavloWebRequest* request : m_Requests)
            if (request->IsWaitingForItsJob())
                neverRan.push_back(request);
    }
    for (TavloWebRequest* request : neverRan)
        request->EndJobThatNeverRan();
    // Gives back the reference taken by Initialize. A request that is still alive keeps its own,
    // so libcurl's global state then lasts until that request is unregistered.
    CurlRelease();
    // The cancellation is process-wide state; resetting it lets the module be initialised again
    // with working waits.
    DownloadHandlerScript::SetCompletionWaitsCancelled(false);
    DownloadHandlerTexture::SetUploadWaitsCancelled(false);
    m_Initialized = false;
}

TavloWebRequest* TavloWebRequestManager::CreateTavloWebRequest()
{
    if (!m_Initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return nullptr;
    }
    return TAVLO_NEW(TavloWebRequest, kMemWebRequest)();
}

// The libcurl reference is taken before the request becomes visible in the list; Unregister gives
// it back.
void TavloWebRequestManager::Register(TavloWebRequest* request)
{
    CurlRetain();
    AutoLock lock(m_Mutex);
    m_Requests.push_back(request);
}

void TavloWebRequestManager::Unregister(TavloWebRequest* request)
{
    CurlRelease();
    AutoLock lock(m_Mutex);
    m_Requests.remove(request);
}

size_t TavloWebRequestManager::GetRequestCount()
{
    AutoLock lock(m_Mutex);
    return m_Requests.size();
}

void TavloWebRequestManager::RegisterDownloadScriptHandler(DownloadHandlerScript* handler)
{
    m_ActiveDownloadScriptHandlers.push_back(handler);
}

void TavloWebRequestManager::UnregisterDownloadScriptHandler(DownloadHandlerScript* handler)
{
    m_ActiveDownloadScriptHandlers.remove(handler);
}

void TavloWebRequestManager::QueueUnbind(DownloadHandler* handler)
{
    AutoLock lock(s_UnbindsMutex);
    s_QueuedUnbinds.push_back(handler);
}

// Swaps the queue out under the lock and unbinds after releasing it, so a handler may queue
// another unbind without deadlock. Such an entry waits for the next call.
void TavloWebRequestManager::UnbindQueued()
{
    std::vector<DownloadHandler*> queued;
    {
        AutoLock lock(s_UnbindsMutex);
        queued.swap(s_QueuedUnbinds);
    }
    for (DownloadHandler* handler : queued)
        handler->UnbindWrapperAndRelease();
}

void TavloWebRequestManager::InvokeScriptHandlers()
{
    // Comes before the copy is made, so handlers whose wrapper is already gone have left the list
    // and are not called.
    UnbindQueued();
    // Script download handlers come with the script calls; the list is walked as a copy, so that a
    // handler that leaves the list from its own callback does not pull the walk's entry away.
    const std::vector<DownloadHandlerScript*> handlers(m_ActiveDownloadScriptHandlers.begin(),
                                                       m_ActiveDownloadScriptHandlers.end());
    for (DownloadHandlerScript* handler : handlers)
    {
        // Only handlers still listed: an earlier callback may have unbound (and released) this one.
        if (std::find(m_ActiveDownloadScriptHandlers.begin(), m_ActiveDownloadScriptHandlers.end(), handler) ==
            m_ActiveDownloadScriptHandlers.end())
            continue;
        // The callback may drop the last other reference; this one keeps the handler alive until
        // InvokeScript has returned.
        handler->Retain();
        // A true result ends the handler's place in the list. Removal goes by value, so it does no
        // harm if the callback has already taken the handler out.
        if (handler->InvokeScript())
            m_ActiveDownloadScriptHandlers.remove(handler);
        handler->Release();
    }
}

TavloWebRequestManager::DownloadHandlerMethods TavloWebRequestManager::GetDownloadHandlerMethods()
{
    const TavloWebRequestScriptingClasses& classes = GetTavloWebRequestScriptingClasses();
    // The values fill DownloadHandlerMethods by position. All four have the same type, so a
    // changed order would still compile and call the wrong callback.
    return {classes.downloadHandlerReceiveData, classes.downloadHandlerGetProgress,
            classes.downloadHandlerCompleteContent, classes.downloadHandlerReceiveContentLength};
}

// fetch_add returns the count before the change, so only the step from 0 to 1 initialises libcurl.
// With Initialize and one request the count goes 0, 1, 2; the releases then see 2 and 1, and only
// the one that sees 1 cleans up.
void TavloWebRequestManager::CurlRetain()
{
    if (m_CurlRefCount.fetch_add(1, std::memory_order_acq_rel) == 0 && curl_global_init(CURL_GLOBAL_SSL) != CURLE_OK)
        ErrorString("Unable to initialize curl");
}

void TavloWebRequestManager::CurlRelease()
{
    if (m_CurlRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        curl_global_cleanup();
}

JobGroupID TavloWebRequestManager::ScheduleJob(JobFunc function, void* data)
{
    // No queue exists before the graphics callback or once Cleanup has begun. The function is then
    // not run, and data stays with the caller.
    if (m_JobQueue == nullptr)
        return JobGroupID();
    return m_JobQueue->ScheduleJob(function, data, m_JobQueue->GetNoDependencyID(), JobQueue::kNormalJobPriority);
}

void TavloWebRequestManager::SetRedirectResolver(RedirectResolver resolver) { s_Resolver = resolver; }

// A resolver that has been set replaces the managed one completely: when it returns empty text,
// the managed code is not tried as a fallback.
std::string TavloWebRequestManager::ResolveRedirect(const std::string& current, const std::string& location)
{
    return s_Resolver != nullptr ? s_Resolver(current, location) : ResolveThroughManagedCode(current, location);
}

JobGroupID TavloWebRequestJobScheduler(JobFunc function, void* data)
{
    return TavloWebRequestManager::ScheduleJob(function, data);
}

// Unlike the web queue's scheduler above, this one passes a dependency on, so main-thread work can
// be ordered after another job group.
JobGroupID MainThreadScheduler(JobFunc function, void* data, JobGroupID dependency)
{
    return ScheduleMainThreadJob(function, data, dependency);
}

void InitializeTavloWebRequestModule()
{
    TavloWebRequestManager::Initialize();
    // The slot is filled after the manager is initialised, so the first per-frame call finds it
    // set up.
    gPlayerLoopCallbacks.EarlyUpdateTavloWebRequestUpdate = &TavloWebRequestUpdateSlot;
}

void CleanupTavloWebRequestModule() { TavloWebRequestManager::Cleanup(); }
