#pragma once
// TavloConnectService: turns the player's first scene, pause, resume and quit into the player
// session that all telemetry follows. The session id and its running time survive a pause, and a
// quit, of up to 30 minutes (kept in the player preferences); after a longer time in the
// background a new session begins and, when reports are allowed, one session report is posted.
// Every listener of the player-session-state list hears (state, session id, elapsed ms).
//
// Main thread only: the pause, quit and scene-load notifications arrive there, and the listeners
// are called on it.
#include <cstdint>
#include <string>

class AwakeFromLoadQueue;
class WWW;

namespace TavloEngine
{
namespace Connect
{
class TavloConnectService
{
public:
    enum SessionState : uint32_t
    {
        kSessionStopped = 0,
        kSessionStarted = 1,
        kSessionPaused = 2,
        kSessionResumed = 3
    };

    TavloConnectService();
    ~TavloConnectService();
    TavloConnectService(const TavloConnectService&) = delete;
    TavloConnectService& operator=(const TavloConnectService&) = delete;

    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();

    void OnPlayerStateChanged(SessionState state);
    // Tells the session-state listeners the current state alone.
    void OnPlayerSessionStateChanged();
    void ReportSession();
    // Reports are allowed with player settings whose submitAnalytics is set, in a human-controlled run.
    static bool IsAvailable();

    // The form body of the session report, each value form-encoded.
    static std::string BuildReportBody();

    SessionState GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    uint64_t GetElapsedMilliseconds() const { return m_ElapsedMs; }
    // Where the session report goes (an HTTPS endpoint by default).
    void SetReportUrl(const std::string& url) { m_ReportUrl = url; }
    const std::string& GetReportUrl() const { return m_ReportUrl; }
    WWW* GetReportRequest() const { return m_ReportRequest; }

    static const char* const kSessionIdKey;
    static const char* const kElapsedTimeKey;
    static const char* const kBackgroundTimeKey;
    static const char* const kDefaultReportUrl;

private:
    static void OnPlayerPausedStatic(const void* self, bool paused);
    static void OnPlayerQuitStatic(const void* self);
    static void OnDidReloadMonoDomainStatic(const void* self);
    static void OnSceneLoadedBeforeAwakeStatic(const void* self, int sceneHandle, AwakeFromLoadQueue& queue,
                                               int loadingMode);
    static int64_t WallClockSeconds();

    bool m_CallbacksRegistered = false;
    SessionState m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_ElapsedMs = 0;
    uint64_t m_StartTimeMs = 0;
    uint64_t m_BackgroundTimeMs = 0;
    int64_t m_BackgroundClock = 0;
    WWW* m_ReportRequest = nullptr;
    std::string m_ReportUrl;
};

// Created on first use or at runtime initialisation; destroyed at runtime clean-up.
TavloConnectService& GetTavloConnectService();
TavloConnectService* GetTavloConnectServicePtr();

} // namespace Connect
} // namespace TavloEngine
