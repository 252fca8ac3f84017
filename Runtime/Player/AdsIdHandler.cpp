/*
 * Queues callers that want the advertising identifier and answers them in batches. A request
 * queues its caller, then checks the cache; a fresh entry is delivered to the whole queue at once.
 * On the other path HandleAdsIdAsyncStatus queues a job, which marks the value stored by
 * SetCachedAdsId as cached, calls the listeners on its own thread and posts delegate delivery to
 * the main thread. Methods holding m_Mutex call others that lock it again, so it has to stay
 * recursive.
 */
#include "Runtime/Player/AdsIdHandler.h"

#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BackgroundJobQueue.h"

namespace
{
// Made by the first use (from the main thread) and freed by the ordered clean-up.
RuntimeStatic<AdsIdHandler> s_AdsIdHandler(kMemManager, 16, nullptr, nullptr, kRuntimeStaticCreateOnFirstUse, 0);
}

AdsIdHandler* GetAdsIdHandler()
{
    return s_AdsIdHandler.EnsureInitialized();
}

AdsIdHandler::AdsIdHandler() : m_Clock(&GetTimeSinceStartup)
{
}

AdsIdHandler::~AdsIdHandler()
{
    for (ScriptingGCHandle delegate : m_Delegates)
        scripting_gchandle_free(delegate);
}

bool AdsIdHandler::RequestAdsIdAsync(ScriptingGCHandle delegate)
{
    AddAdsIdDelegate(delegate);
    if (FetchCachedAdsId())
    {
        InvokeAllAdsIdDelegate();
        // This reports the state, not the delivery: once the fetch job has finished the state is
        // idle, so a request answered from the cache then returns false although delivery ran.
        return GetState() != kStateIdle;
    }
    FetchAsyncAdsId();
    // No fetch on this platform ever answers, so the delegate would wait for nothing until
    // shutdown, holding its managed object alive: let it go now.
    for (auto it = m_Delegates.begin(); it != m_Delegates.end(); ++it)
    {
        if (*it == delegate)
        {
            // Erased before the handle is freed, or a later delivery or the destructor would free
            // it a second time.
            m_Delegates.erase(it);
            break;
        }
    }
    scripting_gchandle_free(delegate);
    return false;
}

bool AdsIdHandler::RequestAdsIdAsync(IAdsIdListener* listener)
{
    AutoLock lock(m_Mutex);
    AddAdsIdListeners(listener);
    if (FetchCachedAdsId())
    {
        InvokeAllAdsIdListeners();
        return m_State != kStateIdle;
    }
    FetchAsyncAdsId();
    return false;
}

void AdsIdHandler::AddAdsIdDelegate(ScriptingGCHandle delegate)
{
    m_Delegates.push_back(delegate);
}

// Duplicates are kept: a listener added twice is called twice in one delivery. The pointer must
// stay valid until then, since the class has no call to remove it.
void AdsIdHandler::AddAdsIdListeners(IAdsIdListener* listener)
{
    AutoLock lock(m_Mutex);
    m_Listeners.push_back(listener);
}

void AdsIdHandler::InvokeAdsIdDoneDelegate(ScriptingGCHandle delegate, const TavloStr& advertisingId,
                                           bool trackingEnabled, const TavloStr& error)
{
    MonoObject* target = scripting_gchandle_get_target(delegate);
    if (target != nullptr)
    {
        ScriptingInvocation invocation(target, "Invoke");
        invocation.AddString(advertisingId.c_str());
        invocation.AddBoolean(trackingEnabled);
        invocation.AddString(error.c_str());
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
    }
    scripting_gchandle_free(delegate);
}

void AdsIdHandler::InvokeAllAdsIdDelegate()
{
    // Taken out first: a delegate that requests again queues for the next delivery.
    decltype(m_Delegates) delegates;
    delegates.swap(m_Delegates);
    TavloStr advertisingId, error;
    bool trackingEnabled;
    {
        AutoLock lock(m_Mutex);
        advertisingId = m_AdvertisingId;
        trackingEnabled = m_TrackingEnabled;
        error = m_Error;
    }
    for (ScriptingGCHandle delegate : delegates)
        InvokeAdsIdDoneDelegate(delegate, advertisingId, trackingEnabled, error);
}

void AdsIdHandler::InvokeAllAdsIdListeners()
{
    // Delivered under the (recursive) mutex; the list is taken out first, so a listener that
    // requests again queues for the next delivery instead of being called twice now.
    AutoLock lock(m_Mutex);
    decltype(m_Listeners) listeners;
    listeners.swap(m_Listeners);
    // A listener runs with the mutex held, so it may call back into the handler on this thread but
    // must not wait for another thread that does.
    for (IAdsIdListener* listener : listeners)
        listener->OnAdsIdRequestDone(m_AdvertisingId, m_TrackingEnabled, m_Error);
}

bool AdsIdHandler::IsFreshLocked()
{
    if (!m_Cached)
        return false;
    // The limit itself still counts as fresh: cached at 10 s, the identifier is good at 130 s and
    // expired at 130.5 s. Only the flag is cleared; the text stays.
    if (m_Clock() - double(m_CacheTime) > double(kCacheLifetime))
    {
        m_Cached = false;
        return false;
    }
    return true;
}

bool AdsIdHandler::FetchCachedAdsId()
{
    AutoLock lock(m_Mutex);
    if (IsFreshLocked())
        return true;
    m_State = kStateIdle;
    return false;
}

bool AdsIdHandler::IsCachedAdsIdExpired()
{
    AutoLock lock(m_Mutex);
    return !IsFreshLocked();
}

bool AdsIdHandler::FetchAdsId()
{
    AutoLock lock(m_Mutex);
    m_State = kStateIdle;
    return false;
}

void AdsIdHandler::FetchAsyncAdsId()
{
    AutoLock lock(m_Mutex);
    m_State = kStateIdle;
}

void AdsIdHandler::HandleAdsIdAsyncStatus(bool ok)
{
    AutoLock lock(m_Mutex);
    if (!ok)
    {
        m_State = kStateRefused;
        return;
    }
    // Set before the job is queued. The job needs this mutex to set the state back to idle, so the
    // two writes cannot happen in the wrong order.
    m_State = kStateFetching;
    ScheduleJobToFetchAsyncAdsId();
}

void AdsIdHandler::ScheduleJobToFetchAsyncAdsId()
{
    {
        AutoLock lock(m_Mutex);
        m_JobScheduled = true;
    }
    GetBackgroundJobQueue().ScheduleJob(&ExecuteAsyncFetchAdsIdJob, this);
}

// Only stores the values. The cache becomes valid when ExecuteAsyncFetchAdsIdJob runs, and a null
// or empty identifier makes that job clear the cached flag instead.
void AdsIdHandler::SetCachedAdsId(const char* advertisingId, bool trackingEnabled)
{
    AutoLock lock(m_Mutex);
    m_AdvertisingId = advertisingId != nullptr ? advertisingId : "";
    m_TrackingEnabled = trackingEnabled;
}

void AdsIdHandler::SetStateError(const char* error)
{
    AutoLock lock(m_Mutex);
    m_Error = error != nullptr ? error : "";
    m_State = kStateIdle;
}

void AdsIdHandler::ExecuteAsyncFetchAdsIdJob(void* handler)
{
    AdsIdHandler& self = *static_cast<AdsIdHandler*>(handler);
    AutoLock lock(self.m_Mutex);
    self.m_JobScheduled = false;
    self.m_State = kStateIdle;
    // Without an identifier nobody is called; queued listeners and delegates keep waiting for a
    // later delivery.
    if (self.m_AdvertisingId.empty())
    {
        self.m_Cached = false;
        return;
    }
    self.m_Cached = true;
    self.m_CacheTime = float(self.m_Clock());
    self.InvokeAllDelegateAndListeners();
}

void AdsIdHandler::ExecuteOnMainThreadAdsIdJobDoneStatic(void* handler)
{
    static_cast<AdsIdHandler*>(handler)->InvokeAllAdsIdDelegate();
}

void AdsIdHandler::InvokeAllDelegateAndListeners()
{
    // m_Delegates has no lock and belongs to the main thread, so its delivery is posted there,
    // while listeners are called on the current thread.
    GetBackgroundJobQueue().ScheduleMainThreadJob(&ExecuteOnMainThreadAdsIdJobDoneStatic, this);
    InvokeAllAdsIdListeners();
}

int AdsIdHandler::GetState()
{
    AutoLock lock(m_Mutex);
    return m_State;
}

bool AdsIdHandler::IsCached()
{
    AutoLock lock(m_Mutex);
    return m_Cached;
}

bool AdsIdHandler::IsJobScheduled()
{
    AutoLock lock(m_Mutex);
    return m_JobScheduled;
}

size_t AdsIdHandler::GetListenerCount()
{
    AutoLock lock(m_Mutex);
    return m_Listeners.size();
}
