#pragma once
// The process-wide state of web requests: the dedicated job queue of 16 workers on which requests
// run, the reference count of libcurl's global state, the registry of live requests (so that
// shutdown can abort them) and the functions that move work between the workers and the main
// thread.
#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingBackend.h"

class TavloWebRequest;
class DownloadHandler;
class DownloadHandlerScript;

class TavloWebRequestManager
{
public:
    static void Initialize();
    static void Cleanup();
    static bool IsInitialized() { return m_Initialized; }
    static void InitializationCallback();
    static void ScriptsChangedCallback() {}

    // A new request with one reference (the caller's); null, with an error logged, while the module
    // is not initialised.
    static TavloWebRequest* CreateTavloWebRequest();
    static void Register(TavloWebRequest* request);
    static void Unregister(TavloWebRequest* request);
    static size_t GetRequestCount();

    static void RegisterDownloadScriptHandler(DownloadHandlerScript* handler);
    static void UnregisterDownloadScriptHandler(DownloadHandlerScript* handler);
    static void InvokeScriptHandlers();
    // A download handler whose wrapper the collector's finalizer thread destroyed: its unbind
    // (which leaves the main thread's list of script handlers) and its release wait for the main
    // thread, at the next InvokeScriptHandlers or Cleanup. Thread-safe.
    static void QueueUnbind(DownloadHandler* handler);
    static void UnbindQueued();
    // The managed DownloadHandler's four overridable callbacks (empty ones when the engine assembly
    // lacks them), looked up once.
    struct DownloadHandlerMethods
    {
        ScriptingMethodMono receiveData, getProgress, completeContent, receiveContentLength;
    };
    static DownloadHandlerMethods GetDownloadHandlerMethods();

    static void CurlRetain();
    static void CurlRelease();
    static void BackendRetain() { CurlRetain(); }
    static void BackendRelease() { CurlRelease(); }
    static int32_t GetCurlRefCount() { return m_CurlRefCount.load(std::memory_order_acquire); }

    // The job on the web queue; an empty group when the queue does not exist.
    static JobGroupID ScheduleJob(JobFunc function, void* data);
    static bool HasJobQueue() { return m_JobQueue != nullptr; }

    // How a redirect's Location is resolved against the current URL, on the main thread: the managed
    // resolver by default; null restores it. The text returned (empty: failure) becomes the URL.
    typedef std::string (*RedirectResolver)(const std::string& current, const std::string& location);
    static void SetRedirectResolver(RedirectResolver resolver);
    static std::string ResolveRedirect(const std::string& current, const std::string& location);

private:
    static bool m_Initialized;
    static std::list<TavloWebRequest*> m_Requests;
    static Mutex m_Mutex;
    static JobQueue* m_JobQueue;
    static std::list<DownloadHandlerScript*> m_ActiveDownloadScriptHandlers;
    static std::atomic<int32_t> m_CurlRefCount;
};

JobGroupID TavloWebRequestJobScheduler(JobFunc function, void* data);
JobGroupID MainThreadScheduler(JobFunc function, void* data, JobGroupID dependency);

void InitializeTavloWebRequestModule();
void CleanupTavloWebRequestModule();
