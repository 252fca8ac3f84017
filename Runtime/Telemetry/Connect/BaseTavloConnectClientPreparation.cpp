// The connect client's preparation: the saved configuration read back, the saved values restored,
// a conditional download of a newer configuration, the saved copy read back again, then the
// result applied on the main thread. The download queue is the main thread's: the worker thread
// that delivers the first restore hands the download request over through the background job
// queue, as it does the end of the preparation.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MainThreadCheck.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"

namespace TavloEngine
{
namespace Connect
{
using CloudWebService::CloudEventInfo;

void BaseTavloConnectClient::RunPreparation(State previous)
{
    // A preparation that began before a pause is still under way and finishes this one.
    if (previous == kStatePaused && !IsPreparationDone())
        return;
    m_PreparationDone.store(false, std::memory_order_release);
    if (m_ConfigRestored.load(std::memory_order_acquire))
        UpdateConfigFromServer();
    else
        RestoreAsyncConfigFile();
}

void BaseTavloConnectClient::RestoreAsyncConfigFile()
{
    if (m_Handler != nullptr)
        m_Handler->RestoreDataFileAsync("config");
}

void BaseTavloConnectClient::OnRestoreFileAsyncDone(const std::string&, const std::string& content, bool success)
{
    if (IsState(kStateStopped))
        return;
    if (success)
        m_ConfigHandler->ConfigChanged(TavloStr(content.c_str(), content.size()));
    if (m_ConfigRestored.load(std::memory_order_acquire))
    {
        InvokeDonePreparingOnMainThread();
        return;
    }
    m_ConfigRestored.store(true, std::memory_order_release);
    RestoreValuesFile();
    RequestConfigUpdateOnMainThread();
}

void BaseTavloConnectClient::RequestConfigUpdateOnMainThread()
{
    // The client stays alive until the main thread has run the request; a client whose last
    // reference went meanwhile is being closed and asks for nothing more.
    if (!TryRetain())
        return;
    GetBackgroundJobQueue().ScheduleMainThreadJob(&UpdateConfigOnMainThreadStatic, this);
}

void BaseTavloConnectClient::UpdateConfigOnMainThreadStatic(void* client)
{
    BaseTavloConnectClient* self = static_cast<BaseTavloConnectClient*>(client);
    if (!self->IsState(kStateStopped) && self->m_Handler != nullptr)
        self->UpdateConfigFromServer();
    self->Release();
}

void BaseTavloConnectClient::UpdateConfigFromServer()
{
#if !defined(NDEBUG)
    // The handler's download queue is the main thread's.
    AssertMsg(MemoryThreads::IsMainThread(), "Connect client configuration download requested off the main thread");
#endif
    if (m_Handler == nullptr)
        return;
    if (m_ConfigUrl.empty())
        m_ConfigUrl = m_ConnectConfig.value.config_end_point.c_str();
    const std::string url = Format("%s/%s.json", m_ConfigUrl.c_str(), m_AppId.c_str());
    CloudWebService::WWWRestHeaderMap headers;
    headers["platform"] = PlatformWrapper::GetRuntimePlatformString();
    headers["userid"] = PlatformWrapper::GetCloudUserId();
    {
        AutoLock lock(m_ValuesLock);
        if (!m_Values.m_ConfigETag.empty())
            headers["If-None-Match"] = m_Values.m_ConfigETag.c_str();
    }
    m_Handler->SaveFileFromServer("config", url, &headers);
}

void BaseTavloConnectClient::OnSaveFileFromServerDone(const std::string&, const std::string& etag, bool, int)
{
    if (IsState(kStateStopped) || m_Handler == nullptr)
        return;
    // The tag goes back out as a request header: what surrounds it on the response line is dropped.
    const size_t first = etag.find_first_not_of(" \t\r\n");
    if (first != std::string::npos)
    {
        const size_t last = etag.find_last_not_of(" \t\r\n");
        AutoLock lock(m_ValuesLock);
        m_Values.m_ConfigETag = etag.substr(first, last - first + 1).c_str();
    }
    m_Handler->RestoreDataFileAsync("config");
}

void BaseTavloConnectClient::InvokeDonePreparingOnMainThread()
{
    if (!TryRetain())
        return;
    GetBackgroundJobQueue().ScheduleMainThreadJob(&DonePreparingOnMainThreadStatic, this);
}

void BaseTavloConnectClient::DonePreparingOnMainThreadStatic(void* client)
{
    BaseTavloConnectClient* self = static_cast<BaseTavloConnectClient*>(client);
    if (!self->IsState(kStateStopped))
        self->OnDonePreparing();
    self->Release();
}

void BaseTavloConnectClient::OnDonePreparing()
{
    m_ConnectEnabled = m_ConnectConfig.value.enabled;
    if (!m_ConnectEnabled)
    {
        std::deque<CloudEventInfo*> discarded;
        {
            AutoLock lock(m_PendingLock);
            discarded = TakePendingEventsLocked();
        }
        for (CloudEventInfo* record : discarded)
            record->Release();
    }
    if (m_ConnectConfig.value.protocol_version >= 0)
        m_ProtocolVersion = uint32_t(m_ConnectConfig.value.protocol_version);
    m_PreparationDone.store(true, std::memory_order_release);
    if (IsState(kStatePrepared) && BeginTransition())
    {
        State next = kStateStarted;
        if (DetermineNextState(kStateStarted, &next))
            EnterState(next);
        EndTransition();
    }
}

void BaseTavloConnectClient::RestoreValuesFile()
{
    // Held across the read: a pause or stop on the main thread neither writes the file while it is
    // read nor saves the defaults over it before it has been read.
    AutoLock lock(m_ValuesLock);
    m_ValuesRestored = true;
    std::string content;
    if (m_PersistentStorage)
    {
        if (m_Handler == nullptr || !m_Handler->RestoreDataFile("values", content))
            return;
    }
    else
        content = PlatformWrapper::GetPlayerPrefsString(kValuesPreferenceKey, std::string());
    if (content.empty())
        return;
    m_Values.Restore(core::string(content.c_str(), content.size()));
}

void BaseTavloConnectClient::SaveSessionValues()
{
    core::string text;
    {
        AutoLock lock(m_ValuesLock);
        // Until the saved values are read back the client holds only defaults, and nothing it
        // learnt since (a start comes after the preparation) that the saved copy lacks.
        if (!m_ValuesRestored)
            return;
        m_Values.ToJsonString(text);
    }
    const std::string saved(text.c_str(), text.size());
    if (m_PersistentStorage)
    {
        if (m_Handler != nullptr)
            m_Handler->SaveFile("values", saved);
    }
    else
        PlatformWrapper::SetPlayerPrefsString(kValuesPreferenceKey, saved);
}

} // namespace Connect
} // namespace TavloEngine
