#pragma once
// BaseTavloConnectClient: the player's telemetry session. It holds the Analytics cloud service
// handler while a session exists and moves None -> Ready -> Prepared -> Started / Paused ->
// Stopped. Ready opens the handler; Prepared reads the server configuration (saved copy, saved
// values, then a conditional download); Started opens the session on the handler, queues the
// application life-cycle events and releases the events that waited for the session; Paused and
// Stopped flush and close it again.
//
// Threads: the main thread makes every state request, runs the entry handlers and the download
// completion, and queues events. The handler's worker thread delivers the restored configuration
// (OnRestoreFileAsyncDone); it reads the state atomically, never changes it, and hands the rest of
// its work to the main thread through the background job queue. The saved values are guarded by
// one lock (restored on the worker, saved on the main thread, never saved before they were read
// back); the pending events by another. A state request off the main thread is refused.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceHandler.h"
#include "Runtime/Telemetry/Connect/ConnectConfig.h"
#include "Runtime/Telemetry/Connect/DeviceInfoUpdater.h"
#include "Runtime/Telemetry/Connect/SessionInfo.h"

namespace TavloEngine
{
namespace Connect
{
class BasePersistentValues;
class ConfigHandler;

class BaseTavloConnectClient : public CloudWebService::ICloudServiceHandlerListener
{
public:
    enum State : int32_t
    {
        kStateNone = 0,
        kStateReady = 1,
        kStatePrepared = 2,
        kStateStarted = 3,
        kStatePaused = 4,
        kStateStopped = 5
    };

    explicit BaseTavloConnectClient(BasePersistentValues& values);
    ~BaseTavloConnectClient() override;
    BaseTavloConnectClient(const BaseTavloConnectClient&) = delete;
    BaseTavloConnectClient& operator=(const BaseTavloConnectClient&) = delete;

    // Handler completions (see the class comment for their threads).
    void OnSaveFileFromServerDone(const std::string& fileName, const std::string& etag, bool changed,
                                  int status) override;
    void OnRestoreFileAsyncDone(const std::string& fileName, const std::string& content, bool success) override;

    // State requests: true when an entry handler ran. Refused while another transition runs.
    bool RequestStateChange(State target);
    bool StartSession() { return RequestStateChange(kStateStarted); }
    bool ResumeSession() { return RequestStateChange(kStateStarted); }
    bool PauseSession() { return RequestStateChange(kStatePaused); }
    bool StopSession() { return RequestStateChange(kStateStopped); }
    // Whether RequestStateChange(requested) would change the state, and the state it would enter.
    bool DetermineNextState(State requested, State* next) const;
    // Runs the entry handler of state at once, without the table or the guard.
    bool ProcessState(State state);
    // The session identity ("local.<id>" without a cloud project), then Ready.
    bool InitializeSession(const std::string& cloudProjectId, const std::string& localProjectId, uint32_t flags);
    // Stops the session and gives the handler back; false in None, without a handler or in a transition.
    bool CloseService();

    void SetState(State state);
    bool IsState(State state) const { return GetState() == state; }
    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }
    bool IsConnectEnabled() const { return m_ConnectEnabled; }
    bool IsNewSession() const { return m_NewSession; }
    bool IsPreparationDone() const { return m_PreparationDone.load(std::memory_order_acquire); }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // A reference unless the last one is already gone (the client is being closed and freed).
    bool TryRetain();
    // At zero closes the service and frees the client.
    void Release();

    // Stamps and wraps the event; the record waits for the session unless forced or started. The
    // waiting records are bounded by kMaxPendingEvents and kMaxPendingEventBytes (their data and
    // URL): past either bound the oldest are dropped, with one warning until the list empties.
    bool QueueEvent(CloudWebService::CloudServiceEvent& event, const char* serviceName, unsigned version, bool force);
    // Takes over the caller's reference.
    bool QueueEvent(CloudWebService::CloudEventInfo& record, bool force);
    bool QueueAppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    virtual void SendAppRunningEvent();
    void AppRunningTick(uint32_t nowSeconds);

    // Session notifications of the concrete client.
    void SetSessionId(uint64_t sessionId) { m_SessionId = sessionId; }
    uint64_t GetSessionId() const { return m_SessionId; }
    void SetSessionElapsedTime(uint64_t milliseconds) { m_SessionElapsedMs = milliseconds; }
    void SetNewSession(bool newSession) { m_NewSession = newSession; }
    void SetConfigurationUrl(const std::string& url) { m_ConfigUrl = url; }
    void SetEventsUrlOverride(const std::string& url) { m_EventsUrlOverride = url; }

    const ConnectSessionInfo& GetSessionInfo() const { return m_SessionInfo; }
    const ConnectConfig& GetConnectConfig() const { return m_ConnectConfig; }
    ConfigHandler& GetConfigHandler() { return *m_ConfigHandler; }
    const CloudWebService::CloudServiceConfig& GetDispatcherConfig() const { return m_DispatcherConfig; }
    uint32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    size_t GetPendingEventCount();
    size_t GetPendingEventBytes();
    CloudWebService::CloudServiceHandler* GetHandler() const { return m_Handler; }

    // The saved values: taken by their restore (worker thread) and their save (main thread).
    Mutex& GetValuesLock() { return m_ValuesLock; }

    static const char* const kValuesPreferenceKey;
    static constexpr size_t kMaxPendingEvents = 1000;
    static constexpr size_t kMaxPendingEventBytes = 1024 * 1024;

protected:
    // The handler to use; the client takes one reference on it.
    virtual CloudWebService::CloudServiceHandler* GetCloudService() = 0;
    virtual bool OnEnterStateReady();
    virtual bool OnEnterStatePrepared();
    virtual bool OnEnterStateStarted();
    virtual void OnEnteringStatePausedOrStopped();
    virtual bool OnEnterStatePaused();
    virtual bool OnEnterStateStopped();

    bool StartEventHandler();
    bool StartEventDispatcher();
    void PrepareCloudServiceConfig();
    void LookForVersionChange(bool wasInstalled);

    // Preparation of the configuration and the saved values.
    void RunPreparation(State previous);
    void RestoreAsyncConfigFile();
    void UpdateConfigFromServer();
    void RequestConfigUpdateOnMainThread();
    void InvokeDonePreparingOnMainThread();
    void OnDonePreparing();
    void RestoreValuesFile();
    void SaveSessionValues();

    const char* m_ServiceName = nullptr;
    BasePersistentValues& m_Values;

private:
    bool EnterState(State state);
    bool BeginTransition();
    void EndTransition() { m_InTransition = false; }
    void ReleaseHandlerForClose();
    static void DonePreparingOnMainThreadStatic(void* client);
    static void UpdateConfigOnMainThreadStatic(void* client);
    // Under the pending lock: the list handed over whole, its byte count and warning reset.
    std::deque<CloudWebService::CloudEventInfo*> TakePendingEventsLocked();

    std::atomic<int32_t> m_State{kStateNone};
    uint32_t m_ProtocolVersion = 0;
    std::string m_AppId;
    std::string m_LocalProjectId;
    uint64_t m_SessionId = 0;
    uint64_t m_SessionElapsedMs = 0;
    uint32_t m_LastAppRunningTick = 0;
    bool m_NewSession = false;
    bool m_PersistentStorage = false;
    std::atomic<bool> m_PreparationDone{false};
    std::atomic<bool> m_ConfigRestored{false};
    // Under the values lock: the saved values have been read back (or found missing).
    bool m_ValuesRestored = false;
    bool m_ConnectEnabled = true;
    bool m_InTransition = false;
    std::string m_ConfigUrl;
    std::string m_EventsUrlOverride;
    CloudWebService::CloudServiceConfig m_DispatcherConfig;
    CloudWebService::CloudServiceHandler* m_Handler = nullptr;
    std::atomic<int32_t> m_RefCount{1};
    Mutex m_PendingLock;
    Mutex m_ValuesLock;
    uint32_t m_InitModeFlags = 0;
    DeviceInfoUpdater m_DeviceInfoUpdater;
    ConnectSessionInfo m_SessionInfo;
    ConfigHandler* m_ConfigHandler = nullptr;
    ConnectConfig m_ConnectConfig;
    std::deque<CloudWebService::CloudEventInfo*> m_PendingEvents;
    size_t m_PendingEventBytes = 0;
    bool m_PendingOverflowReported = false;
};

} // namespace Connect
} // namespace TavloEngine
