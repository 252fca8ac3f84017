#pragma once
// TavloConnectClient: the player's one connect client, for the Analytics service. It follows the
// player sessions of the connect service: a start (or a resume that carries a new session id)
// opens a session from the connect settings, a pause pauses it, a stop closes the service. A
// session opens only when the game's connect settings and their analytics settings are both
// enabled; in test mode the test URLs are used, otherwise only in a human-controlled run with
// internet access. It owns the persistent values and the remote settings.
//
// Main thread, apart from OnAdsIdRequestDone (queuing is locked by the base).
#include <cstdint>

#include "Runtime/Player/AdsIdHandler.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/RemoteSettings.h"

namespace TavloEngine
{
namespace Analytics
{
struct AnalyticsConnection;
}
namespace Connect
{
class TavloConnectClient : public BaseTavloConnectClient, public IAdsIdListener
{
public:
    TavloConnectClient();
    ~TavloConnectClient() override;

    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();

    void OnPlayerSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t elapsedMs);
    // Opens the session identity from the connect settings; false when they forbid it.
    bool InitConnectClient();
    bool HandleAdsId();
    void OnAdsIdRequestDone(const TavloStr& advertisingId, bool trackingEnabled, const TavloStr& error) override;

    RemoteSettings& GetRemoteSettings() { return m_RemoteSettings; }
    PersistentValues& GetPersistentValues() { return m_PersistentValues; }

protected:
    CloudWebService::CloudServiceHandler* GetCloudService() override;

private:
    static void OnPlayerSessionStateChangedStatic(const void* client, uint32_t state, uint64_t sessionId,
                                                  uint64_t elapsedMs);

    PersistentValues m_PersistentValues;
    RemoteSettings m_RemoteSettings;
    bool m_CallbacksRegistered = false;
};

// Created on first use; destroyed at runtime clean-up.
TavloConnectClient& GetTavloConnectClient();
TavloConnectClient* GetTavloConnectClientPtr();

// The analytics service's connection: this client and its saved values, made on first use. False
// (no service) without connect settings or when their connect or analytics switch is off, since
// the client never opens a session then and the service's events would only pile up unsent.
// Installed as the analytics connection provider with the TavloConnect module.
bool ProvideAnalyticsConnection(Analytics::AnalyticsConnection& connection);

} // namespace Connect
} // namespace TavloEngine
