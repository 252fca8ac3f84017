#pragma once
// Hands the device's advertising identifier, with the user's tracking choice, to managed delegates
// (script callbacks, by garbage-collector handle) and to native listeners, caching a fetched
// identifier for two minutes. On Linux nothing supplies an identifier: a request finds no fresh
// one, reports false and the delegate is released at once, never called.
//
// Threads: script entries and delegate delivery run on the main thread; the background fetch job
// runs on a background worker and calls the listeners there. The mutex guards the listener list
// and the fetch state; the delegate list is the main thread's.
#include <list>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingHandles.h"

class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() {}
    virtual void OnAdsIdRequestDone(const TavloStr& advertisingId, bool trackingEnabled, const TavloStr& error) = 0;
};

class AdsIdHandler
{
public:
    enum State
    {
        kStateRefused = 0, // the platform refused a fetch
        kStateIdle = 1,    // idle or finished
        kStateFetching = 3 // a background fetch is under way
    };
    static constexpr float kCacheLifetime = 120.0F;
    // Seconds since start-up; tests stand in a clock of their own.
    using Clock = double (*)();

    AdsIdHandler();
    // Frees both queues; queued delegates are released without being called.
    ~AdsIdHandler();
    AdsIdHandler(const AdsIdHandler&) = delete;
    AdsIdHandler& operator=(const AdsIdHandler&) = delete;

    // Script entry: with a fresh identifier, delivers to every queued delegate and this one and
    // returns whether the state is other than idle; otherwise starts the platform's fetch and
    // returns false (the delegate is released: no fetch on this platform ever answers).
    bool RequestAdsIdAsync(ScriptingGCHandle delegate);
    // The same for a native listener, which stays queued until an identifier arrives.
    bool RequestAdsIdAsync(IAdsIdListener* listener);
    void AddAdsIdDelegate(ScriptingGCHandle delegate);
    void AddAdsIdListeners(IAdsIdListener* listener);
    void InvokeAllAdsIdDelegate();
    void InvokeAllAdsIdListeners();

    // True with a fresh cached identifier; else the state becomes idle and the result false.
    bool FetchCachedAdsId();
    // True when nothing is cached or the cache is older than kCacheLifetime (which clears it).
    bool IsCachedAdsIdExpired();
    // The platform's fetch entry points: here they only set the state to idle.
    bool FetchAdsId();
    void FetchAsyncAdsId();
    // The platform's answer to a fetch: ok queues the background fetch job.
    void HandleAdsIdAsyncStatus(bool ok);
    void ScheduleJobToFetchAsyncAdsId();
    void SetCachedAdsId(const char* advertisingId, bool trackingEnabled);
    void SetStateError(const char* error);

    // The background fetch job (userData is the handler) and its main-thread completion.
    static void ExecuteAsyncFetchAdsIdJob(void* handler);
    static void ExecuteOnMainThreadAdsIdJobDoneStatic(void* handler);
    void InvokeAllDelegateAndListeners();

    void SetClock(Clock clock) { m_Clock = clock; }
    int GetState();
    bool IsCached();
    bool IsJobScheduled();
    size_t GetDelegateCount() const { return m_Delegates.size(); }
    size_t GetListenerCount();

private:
    void InvokeAdsIdDoneDelegate(ScriptingGCHandle delegate, const TavloStr& advertisingId, bool trackingEnabled,
                                 const TavloStr& error);
    bool IsFreshLocked();

    TavloStr m_AdvertisingId;
    bool m_TrackingEnabled = false;
    TavloStr m_Error;
    float m_CacheTime = 0;
    bool m_Cached = false;
    bool m_JobScheduled = false;
    int m_State = kStateIdle;
    std::list<ScriptingGCHandle, stl_allocator<ScriptingGCHandle, kMemDefault>> m_Delegates;
    std::list<IAdsIdListener*, stl_allocator<IAdsIdListener*, kMemDefault>> m_Listeners;
    Mutex m_Mutex;
    Clock m_Clock;
};

// The process's handler, made by the first call (main thread).
AdsIdHandler* GetAdsIdHandler();
