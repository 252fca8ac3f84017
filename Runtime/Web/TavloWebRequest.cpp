#include "Runtime/Web/TavloWebRequest.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/TavloVersion.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Web/TavloWebRequestManager.h"

namespace
{
// The engine version without its release part ("5.5.0f3" gives "5.5.0").
std::string ShortVersion()
{
    const std::string full = TavloVersion::kCurrentVersionText;
    size_t end = 0;
    while (end < full.size() && ((full[end] >= '0' && full[end] <= '9') || full[end] == '.'))
        ++end;
    return full.substr(0, end);
}

// One redirect's resolution on the main thread. Shared by the waiting worker and the main-thread
// job: a worker that gives up (its request aborted) leaves the job to find nothing to do.
struct RedirectResolution
{
    std::atomic<int> references{2};
    std::mutex lock;
    std::condition_variable resolved;
    bool done = false;
    bool cancelled = false;
    std::string current;
    std::string location;
    std::string result;

    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

void ResolveOnMainThread(void* data)
{
    RedirectResolution* resolution = static_cast<RedirectResolution*>(data);
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(resolution->lock);
        cancelled = resolution->cancelled;
    }
    std::string result;
    if (!cancelled)
        result = TavloWebRequestManager::ResolveRedirect(resolution->current, resolution->location);
    {
        std::lock_guard<std::mutex> lock(resolution->lock);
        resolution->result = result;
        resolution->done = true;
    }
    resolution->resolved.notify_all();
    resolution->Release();
}

// The new URL, or false when the request was aborted while it waited for the main thread.
bool WaitForRedirectResolution(const std::string& current, const std::string& location, const TransportCurl& transport,
                               std::string& url)
{
    RedirectResolution* resolution = new RedirectResolution();
    resolution->current = current;
    resolution->location = location;
    MainThreadScheduler(&ResolveOnMainThread, resolution, JobGroupID());
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(resolution->lock);
        // The main thread runs one such job a frame; an abort (the module's cleanup among them)
        // ends the wait, so a main thread that no longer runs jobs never holds a worker.
        while (!resolution->done && !transport.IsAborted())
            resolution->resolved.wait_for(lock, std::chrono::milliseconds(5));
        done = resolution->done;
        if (!done)
            resolution->cancelled = true;
        url = resolution->result;
    }
    resolution->Release();
    return done;
}
} // namespace

TavloWebRequestAsyncOperation::TavloWebRequestAsyncOperation(TavloWebRequest* request) : m_Request(request)
{
    m_Request->Retain();
}

TavloWebRequestAsyncOperation::~TavloWebRequestAsyncOperation() { m_Request->Release(); }

bool TavloWebRequestAsyncOperation::IsDone() { return m_Request->IsDone(); }

float TavloWebRequestAsyncOperation::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const int handlers = (m_Request->GetDownloadHandler() != nullptr ? 1 : 0) +
                         (m_Request->GetUploadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    const float progress = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / float(handlers);
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
}

TavloWebRequest::TavloWebRequest() { TavloWebRequestManager::Register(this); }

TavloWebRequest::TavloWebRequest(const std::string& url) : TavloWebRequestProto(url)
{
    TavloWebRequestManager::Register(this);
}

TavloWebRequest::~TavloWebRequest()
{
    if (m_UploadHandlerWrapper != 0)
        scripting_gchandle_free(m_UploadHandlerWrapper);
    if (m_DownloadHandlerWrapper != 0)
        scripting_gchandle_free(m_DownloadHandlerWrapper);
    TavloWebRequestManager::Unregister(this);
}

void TavloWebRequest::Release()
{
    if (m_RefCount.Release())
    {
        m_Transport.Abort();
        TavloWebRequest* self = this;
        TAVLO_DELETE(self, kMemWebRequest);
    }
}

int TavloWebRequest::Begin() { return BeginWithOperation(nullptr); }

int TavloWebRequest::BeginWithOperation(TavloWebRequestAsyncOperation* operation)
{
    {
        std::lock_guard<std::mutex> lock(m_FieldsLock);
        if (m_State.load(std::memory_order_acquire) != kWebRequestCreated || m_Begun.load(std::memory_order_acquire))
            return 35;
        m_Begun.store(true, std::memory_order_release);
        if (operation != nullptr)
        {
            operation->Retain();
            m_AsyncOperation = operation;
        }
    }
    if (!TavloWebRequestManager::HasJobQueue())
    {
        // Begun before the web workers exist: fail at once rather than reach for a queue.
        FailBeforeRunning(3);
        return 0;
    }
    Retain(); // the job's
    m_JobGroup = TavloWebRequestJobScheduler(&TavloWebRequest::Job_ExecuteTavloWebRequest, this);
    return 0;
}

void TavloWebRequest::FailBeforeRunning(int code)
{
    m_Error.store(code, std::memory_order_release);
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
    m_State.store(kWebRequestFailed, std::memory_order_release);
    if (m_AsyncOperation != nullptr)
    {
        TavloWebRequestAsyncOperation* operation = m_AsyncOperation;
        m_AsyncOperation = nullptr;
        MainThreadScheduler(&TavloWebRequest::Job_InvokeCoroutine, operation, JobGroupID());
    }
}

bool TavloWebRequest::IsWaitingForItsJob() const
{
    // A Begin without the queue failed at once and took no job reference.
    return m_Begun.load(std::memory_order_acquire) && !m_JobStarted.load(std::memory_order_acquire) &&
           GetState() == kWebRequestCreated;
}

bool TavloWebRequest::EndJobThatNeverRan()
{
    if (!IsWaitingForItsJob())
        return false;
    FailBeforeRunning(17);
    Release(); // the job's
    return true;
}

void TavloWebRequest::Job_ExecuteTavloWebRequest(void* data)
{
    TavloWebRequest& request = *static_cast<TavloWebRequest*>(data);
    request.m_JobStarted.store(true, std::memory_order_release);
    int code = request.Prepare();
    while (true)
    {
        request.m_Error.store(code, std::memory_order_release);
        if (code != 0)
            break;
        if (!request.m_Responses.empty() && request.m_Responses.back().IsComplete())
            break;
        code = request.DoRequest();
        request.m_Error.store(code, std::memory_order_release);
        if (code > 1)
            break;
        code = request.PostRequest();
    }
    request.Finalize();
    request.Release();
}

int TavloWebRequest::Prepare()
{
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Reset();
        if (m_RequestHeaders.Get("Content-Type") == nullptr)
            m_RequestHeaders.Set("Content-Type",
                                 m_UploadHandler->m_ContentType.empty() ? "application/octet-stream"
                                                                        : m_UploadHandler->m_ContentType,
                                 true);
    }
    m_RequestHeaders.SetUnvalidated("X-Tavlo-Version", ShortVersion(), true);
    if (m_DownloadHandler != nullptr)
    {
        const int code = m_DownloadHandler->Prepare();
        m_Error.store(code, std::memory_order_release);
        if (code != 0)
            return code;
    }
    return m_Transport.Prepare();
}

int TavloWebRequest::DoRequest()
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Reset();
    const bool withBody = m_Responses.empty() || !m_Responses.back().IsRedirect() ||
                          m_Responses.back().GetStatusCode() == 307;
    m_Responses.emplace_back();
    m_State.store(kWebRequestRunning, std::memory_order_release);
    const bool first = m_FirstTransfer;
    m_FirstTransfer = false;
    const int code = m_Transport.DoRequest(m_Url, m_Timeout, m_Method, m_CustomMethod, m_ChunkedTransfer,
                                           m_UseHttpContinue, m_RequestHeaders, withBody ? m_UploadHandler : nullptr,
                                           m_DownloadHandler, &m_Responses.back(), first);
    // A 100 or 101 that the server closes after is its final answer: libcurl, waiting for another,
    // reports that nothing came. It goes on as a final interim answer, with its status recorded.
    if (code == 19)
    {
        const int64_t status = m_Transport.GetStatus();
        if (status == 100 || status == 101)
            return 0;
    }
    return code;
}

int TavloWebRequest::PostRequest()
{
    const int64_t status = m_Transport.GetStatus();
    ResponseHelper& response = m_Responses.back();
    response.SetStatusCode(status);
    if (response.IsRedirect())
    {
        const int code = m_Redirect.OnRedirect(status);
        if (code > 1)
            return code;
        const std::string* location = response.headers.Get("Location");
        if (location == nullptr)
            return 30;
        std::string next;
        if (!WaitForRedirectResolution(m_Url, *location, m_Transport, next))
            return 17;
        {
            std::lock_guard<std::mutex> lock(m_FieldsLock);
            m_Url = next;
        }
        if (RedirectHelper::RevertToGet(status))
        {
            m_Method = kWebRequestGet;
            if (m_DownloadHandler == nullptr)
                WarningString(Format("Redirect to %s expects a GET, but DownloadHandler is not set", next.c_str()).c_str());
        }
    }
    else if (!response.IsComplete())
    {
        // A final 100 or 101 is neither an answer nor a redirect: the same transfer would repeat
        // for ever.
        return 10;
    }
    return m_Transport.PostRequest();
}

void TavloWebRequest::Finalize()
{
    int error = m_Error.load(std::memory_order_acquire);
    if (m_DownloadHandler != nullptr)
    {
        while (m_DownloadHandler->HasPendingData() && !m_Transport.IsAborted())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Aborted before the handler took the whole body: the content is not complete.
        if (error == 0 && m_DownloadHandler->HasPendingData())
            error = 17;
        if (error > 1)
            m_DownloadHandler->OnAbort();
        else
            m_DownloadHandler->OnCompleteContent();
        if (error == 0 || error == 1)
            error = m_DownloadHandler->GetError();
    }
    m_Error.store(error, std::memory_order_release);
    m_State.store(error == 0 || error == 1 ? kWebRequestDone : kWebRequestFailed, std::memory_order_release);
    if (m_AsyncOperation != nullptr)
    {
        TavloWebRequestAsyncOperation* operation = m_AsyncOperation;
        m_AsyncOperation = nullptr;
        MainThreadScheduler(&TavloWebRequest::Job_InvokeCoroutine, operation, m_JobGroup);
    }
}

void TavloWebRequest::Job_InvokeCoroutine(void* data)
{
    TavloWebRequestAsyncOperation* operation = static_cast<TavloWebRequestAsyncOperation*>(data);
    operation->InvokeCoroutine();
    operation->Release();
}
