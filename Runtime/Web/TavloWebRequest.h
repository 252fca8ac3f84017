#pragma once
// One HTTP or HTTPS request: URL, method, request headers, an optional upload handler (the body)
// and download handler (the answer's body), its redirect policy, and once run the responses (one
// per hop) and a web error code. It runs as one job on a web worker: prepare, one transfer, the
// redirects it follows itself, finalize; the completion of its script-visible operation goes back to
// the main thread as a job. Reference counted: the creator, the running job and the operation each
// hold it; whoever drops the last reference aborts and destroys it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TransportCurl.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestHeaders.h"
#include "Runtime/Web/WebRequestStatus.h"

enum TavloWebRequestMethod : int32_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
    kWebRequestCustom = 4
};

enum TavloWebRequestState : int32_t
{
    kWebRequestCreated = 1,
    kWebRequestRunning = 2,
    kWebRequestDone = 3,
    kWebRequestFailed = 4
};

class AtomicRefCounter
{
public:
    void Retain() { m_Count.fetch_add(1, std::memory_order_acq_rel); }
    // True when this was the last reference.
    bool Release() { return m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t Count() const { return m_Count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Count{1};
};

class TavloWebRequest;

class TavloWebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit TavloWebRequestAsyncOperation(TavloWebRequest* request);
    ~TavloWebRequestAsyncOperation() override;
    bool IsDone() override;
    float GetProgress() override;
    void Release() override { AsyncOperation::Release(); }
    TavloWebRequest* GetRequest() const { return m_Request; }

private:
    TavloWebRequest* m_Request;
};

// The request over its eight parts; TavloWebRequest is its one instantiation.
template<class Transport, class RefCounter, class Redirect, class Response, class Download, class Upload,
         class Headers, class AsyncOp>
class TavloWebRequestProto
{
public:
    TavloWebRequestProto() = default;
    explicit TavloWebRequestProto(const std::string& url) : m_Url(url) {}
    TavloWebRequestProto(const TavloWebRequestProto&) = delete;
    TavloWebRequestProto& operator=(const TavloWebRequestProto&) = delete;
    virtual ~TavloWebRequestProto()
    {
        if (m_DownloadHandler != nullptr)
            m_DownloadHandler->Release();
        if (m_UploadHandler != nullptr)
            m_UploadHandler->Release();
    }

    virtual float GetDownloadProgress() const
    {
        if (IsDone())
            return 1.0f;
        return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
    }
    virtual uint64_t GetDownloadBytes() const
    {
        return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0;
    }
    virtual float GetUploadProgress() const
    {
        if (IsDone())
            return 1.0f;
        return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
    }
    virtual uint64_t GetUploadBytes() const { return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0; }

    void Retain() { m_RefCount.Retain(); }
    void Abort() { m_Transport.Abort(); }

    // Setters: 0, or 31 once the request has begun.
    int SetUrl(const std::string& url) { return Modify([&] { m_Url = url; }); }
    int SetMethod(TavloWebRequestMethod method)
    {
        return Modify(
            [&]
            {
                m_Method = method;
                m_CustomMethod.clear();
            });
    }
    int SetCustomMethod(const std::string& verb)
    {
        return Modify(
            [&]
            {
                m_CustomMethod = verb;
                m_Method = kWebRequestCustom;
            });
    }
    int SetRequestHeader(const std::string& name, const std::string& value)
    {
        int code = 31;
        Modify([&] { code = m_RequestHeaders.Set(name, value, true); });
        return code;
    }
    int SetUploadHandler(Upload* handler) { return Modify([&] { Replace(m_UploadHandler, handler); }); }
    int SetDownloadHandler(Download* handler) { return Modify([&] { Replace(m_DownloadHandler, handler); }); }
    int SetRedirectLimit(int32_t limit)
    {
        int code = 31;
        Modify([&] { code = m_Redirect.SetRedirectLimit(limit); });
        return code;
    }
    int SetChunkedTransfer(bool on) { return Modify([&] { m_ChunkedTransfer = on; }); }
    int SetUseHttpContinue(bool on) { return Modify([&] { m_UseHttpContinue = on; }); }
    // Timeout in milliseconds, 0 for none (engine callers only).
    int SetTimeout(uint64_t milliseconds) { return Modify([&] { m_Timeout = milliseconds; }); }

    // Queries.
    std::string GetUrl() const
    {
        std::lock_guard<std::mutex> lock(m_FieldsLock);
        return m_Url;
    }
    TavloWebRequestMethod GetMethod() const { return m_Method; }
    const std::string& GetCustomMethod() const { return m_CustomMethod; }
    uint32_t GetRedirectLimit() const { return m_Redirect.GetRedirectLimit(); }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    int GetError() const { return GetState() == kWebRequestFailed ? m_Error.load(std::memory_order_acquire) : 0; }
    const char* GetErrorString() const { return GetState() == kWebRequestFailed ? GetWebErrorString(GetError()) : nullptr; }
    int64_t GetResponseCode() const
    {
        if (!IsDone())
            return -1;
        return m_Responses.empty() ? 0 : m_Responses.back().GetStatusCode();
    }
    const std::string* GetRequestHeader(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_FieldsLock);
        return m_RequestHeaders.Get(name);
    }
    const std::string* GetResponseHeader(const std::string& name) const
    {
        if (!IsDone() || m_Responses.empty())
            return nullptr;
        return m_Responses.back().headers.Get(name);
    }
    std::vector<std::string> GetResponseHeaderNames() const
    {
        std::vector<std::string> names;
        if (IsDone() && !m_Responses.empty())
            for (const auto& entry : m_Responses.back().headers.GetHeaders())
                names.push_back(entry.first);
        return names;
    }
    size_t GetResponseCount() const { return IsDone() ? m_Responses.size() : 0; }
    bool IsModifiable() const { return GetState() == kWebRequestCreated && !m_Begun.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() == kWebRequestDone || GetState() == kWebRequestFailed; }
    bool IsError() const { return GetState() == kWebRequestFailed; }
    Download* GetDownloadHandler() const { return m_DownloadHandler; }
    Upload* GetUploadHandler() const { return m_UploadHandler; }
    JobGroupID GetJobGroup() const { return m_JobGroup; }

protected:
    template<class F>
    int Modify(F change)
    {
        // The job reads these fields once it has begun: from then on setters refuse.
        std::lock_guard<std::mutex> lock(m_FieldsLock);
        if (m_State.load(std::memory_order_acquire) != kWebRequestCreated || m_Begun.load(std::memory_order_acquire))
            return 31;
        change();
        return 0;
    }
    template<class H>
    static void Replace(H*& held, H* handler)
    {
        if (handler != nullptr)
            handler->Retain();
        if (held != nullptr)
            held->Release();
        held = handler;
    }

    RefCounter m_RefCount;
    Transport m_Transport;
    Redirect m_Redirect;
    Headers m_RequestHeaders;
    std::vector<Response> m_Responses;
    Download* m_DownloadHandler = nullptr;
    Upload* m_UploadHandler = nullptr;
    std::string m_Url;
    TavloWebRequestMethod m_Method = kWebRequestGet;
    std::string m_CustomMethod;
    std::atomic<int> m_Error{0};
    std::atomic<int32_t> m_State{kWebRequestCreated};
    AsyncOp* m_AsyncOperation = nullptr;
    uint64_t m_Timeout = 0;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    JobGroupID m_JobGroup;
    // Guards the fields setters write and the job reads, and marks the moment the job takes them.
    mutable std::mutex m_FieldsLock;
    std::atomic<bool> m_Begun{false};
};

class TavloWebRequest
    : public TavloWebRequestProto<TransportCurl, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler,
                                  UploadHandler, HeaderHelper, TavloWebRequestAsyncOperation>
{
public:
    TavloWebRequest();
    explicit TavloWebRequest(const std::string& url);
    ~TavloWebRequest() override;

    void Release();
    // Schedules the request's job: 0, 35 when it was begun already or left the created state, 3
    // when the web job queue does not exist (the request fails at once, its operation completed on
    // the main thread).
    int Begin();
    // Begin from scripts: with the operation that completes on the main thread (one reference of it
    // goes to the request until then).
    int BeginWithOperation(TavloWebRequestAsyncOperation* operation);

    static void Job_ExecuteTavloWebRequest(void* request);
    static void Job_InvokeCoroutine(void* operation);

    // Main thread, once the web workers are gone (the module's cleanup): a begun request whose job
    // never ran, still queued when the queue went, ends failed as aborted (17), its operation
    // completed on the main thread, and gives up the job's reference. False when there was no
    // such job.
    bool IsWaitingForItsJob() const;
    bool EndJobThatNeverRan();

    // Set by the bindings: strong handles on the wrappers of the handlers a script attached, which
    // hold their wrappers only weakly. The wrapper of an attached handler lives as long as the
    // request's own wrapper (a script reads the body after the request is done); freed by the
    // request wrapper's destroy, else with the request. 0 for none.
    uint64_t m_UploadHandlerWrapper = 0;
    uint64_t m_DownloadHandlerWrapper = 0;

private:
    int Prepare();
    int DoRequest();
    int PostRequest();
    void Finalize();
    void FailBeforeRunning(int code);

    // The final interim answers (100, 101) repeated before the request gives up.
    int m_InterimAnswers = 0;
    bool m_FirstTransfer = true;
    std::atomic<bool> m_JobStarted{false};
};
