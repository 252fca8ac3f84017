#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"

#include <cstdio>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Web/JSONWrite.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Runtime/Web/UploadHandler.h"

namespace TavloEngine
{
namespace CrashReporting
{
namespace
{
uint64_t FirstHalfOfHash(const TavloStr& text, size_t limit)
{
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHash::Hash128(text.data(), text.size() < limit ? text.size() : limit, &first, &second);
    return first;
}

TavloStr Cut(const TavloStr& text, size_t limit)
{
    return text.size() > limit ? text.substr(0, limit) : text;
}

TavloStr ToTavloStr(const std::string& text)
{
    return TavloStr(text.data(), text.size());
}
} // namespace

CrashReportEvent::CrashReportEvent(const TavloStr& projectId, const TavloStr& message, const TavloStr& stackTrace)
    : m_ProjectId(projectId), m_Message(Cut(message, kMaxMessageLength)),
      m_StackTrace(Cut(stackTrace, kMaxStackTraceLength))
{
}

Hash128 CrashReportEvent::GetCacheKeyFor(const TavloStr& message, const TavloStr& stackTrace)
{
    return Hash128(FirstHalfOfHash(message, kKeyMessageLength), FirstHalfOfHash(stackTrace, kKeyStackTraceLength));
}

std::string CrashReportEvent::ToJsonString() const
{
    JSONWrite writer(kNoTransferInstructionFlags);
    CrashReportEvent& self = const_cast<CrashReportEvent&>(*this);
    writer.Transfer(self.m_ProjectId, "project_id");
    writer.Transfer(self.m_Message, "message");
    writer.Transfer(self.m_StackTrace, "stack_trace");
    writer.Transfer(self.m_Version, "version");
    writer.Transfer(self.m_Os, "os");
    writer.Transfer(self.m_Cpu, "cpu");
    writer.Transfer(self.m_Gfx, "gfx");
    writer.Transfer(self.m_Counter, "counter");
    core::string text;
    writer.OutputToString(text, false);
    return std::string(text.c_str(), text.size());
}

CrashReportHandler::CrashReportHandler(const TavloStr& endpointUrl, const TavloStr& projectId) : m_ProjectId(projectId)
{
    m_ReportUrl = endpointUrl;
    m_ReportUrl += "/";
    m_ReportUrl += projectId;
    // The facts a report carries do not change during a session; they are read here, on the main
    // thread, because reports are built on whichever thread logs.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr)
        m_Version.assign(settings->bundleVersion.c_str(), settings->bundleVersion.size());
    m_Os = ToTavloStr(PlatformWrapper::GetOperatingSystem());
    m_Cpu = ToTavloStr(PlatformWrapper::GetProcessorType());
    m_Gfx = ToTavloStr(PlatformWrapper::GetGraphicsRendererString());
    RegisterGlobalCallbacks();
}

CrashReportHandler::~CrashReportHandler()
{
    CloseService();
}

void CrashReportHandler::RegisterGlobalCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerQuit.Register(&HandleFlushReports, this);
    callbacks.exitPlayModeAfterOnEnableInEditMode.Register(&HandleFlushReports, this);
    callbacks.logCallback.Register(&HandleLogCallback, this);
    callbacks.didReloadMonoDomain.Register(&DidReloadMonoDomainCallback, this);
}

void CrashReportHandler::UnregisterGlobalCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerQuit.Unregister(&HandleFlushReports, this);
    callbacks.exitPlayModeAfterOnEnableInEditMode.Unregister(&HandleFlushReports, this);
    callbacks.logCallback.Unregister(&HandleLogCallback, this);
    callbacks.didReloadMonoDomain.Unregister(&DidReloadMonoDomainCallback, this);
}

void CrashReportHandler::HandleLogCallback(const void* handler, const std::string& message,
                                           const std::string& stackTrace, int logType, bool)
{
    if (logType != kLogTypeException)
        return;
    static_cast<CrashReportHandler*>(const_cast<void*>(handler))
        ->HandleLog(ToTavloStr(message), ToTavloStr(stackTrace), logType);
}

void CrashReportHandler::DidReloadMonoDomainCallback(const void* handler)
{
    GlobalCallbacks::Get().logCallback.Register(&HandleLogCallback, handler);
}

void CrashReportHandler::HandleLog(const TavloStr& message, const TavloStr& stackTrace, int logType)
{
    if (logType != kLogTypeException || !IsOpen() || !GetCaptureExceptions())
        return;
    const Hash128 key = CrashReportEvent::GetCacheKeyFor(message, stackTrace);
    AutoLock lock(m_Mutex);
    // A message logged while the lock was awaited may have closed the handler.
    if (!IsOpen())
        return;
    const auto found = m_Cache.find(key);
    if (found == m_Cache.end())
    {
        CrashReportEvent event(m_ProjectId, message, stackTrace);
        event.m_Version = m_Version;
        event.m_Os = m_Os;
        event.m_Cpu = m_Cpu;
        event.m_Gfx = m_Gfx;
        SendReport(event);
        event.m_Counter = 0;
        m_Cache.emplace(key, event);
    }
    else if (++found->second.m_Counter > kMaxRepeats)
    {
        CloseService();
        return;
    }
    if (m_Cache.size() > kMaxCachedReports)
        CloseService();
}

bool CrashReportHandler::SendReport(CrashReportEvent& event)
{
    // Without the web-request system the report is dropped, silently: a message here would be
    // logged for every exception.
    if (!TavloWebRequestManager::IsInitialized())
        return true;
    const std::string json = event.ToJsonString();
    UploadHandlerRaw* upload = new UploadHandlerRaw(json.data(), json.size());
    if (upload == nullptr)
        return true;
    upload->m_ContentType = "application/json";
    TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
    if (request == nullptr)
    {
        upload->Release();
        return true;
    }
    request->SetUrl(std::string(m_ReportUrl.data(), m_ReportUrl.size()));
    request->SetMethod(kWebRequestPost);
    request->SetRequestHeader("Content-Type", "application/json");
    request->SetUploadHandler(upload);
    upload->Release();
    request->Begin();
    // The request holds itself while its job runs; nothing reads the answer.
    request->Release();
    return true;
}

unsigned CrashReportHandler::FlushReports()
{
    unsigned sent = 0;
    AutoLock lock(m_Mutex);
    for (auto& entry : m_Cache)
    {
        if (entry.second.m_Counter == 0)
            continue;
        SendReport(entry.second);
        entry.second.m_Counter = 0;
        ++sent;
    }
    m_Cache.clear();
    return sent;
}

void CrashReportHandler::HandleFlushReports(const void* handler)
{
    static_cast<CrashReportHandler*>(const_cast<void*>(handler))->FlushReports();
}

void CrashReportHandler::CloseService()
{
    AutoLock lock(m_Mutex);
    bool expected = true;
    if (!m_Open.compare_exchange_strong(expected, false))
        return;
    UnregisterGlobalCallbacks();
    for (auto& entry : m_Cache)
    {
        if (entry.second.m_Counter != 0)
            SendReport(entry.second);
    }
    m_Cache.clear();
}

size_t CrashReportHandler::GetCachedCount()
{
    AutoLock lock(m_Mutex);
    return m_Cache.size();
}

} // namespace CrashReporting
} // namespace TavloEngine
