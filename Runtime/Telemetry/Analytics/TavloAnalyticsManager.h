#pragma once
// TavloAnalyticsManager (persistent class 303, manager slot 21): owns the analytics service from
// the first player-session start (or a script's first use) until its clean-up, holding one
// reference on it; script handlers hold their own.
// Main thread; stores no field of its own.
#include <cstdint>

#include "Runtime/Objects/GameManager.h"

namespace TavloEngine
{
namespace Analytics
{
class BaseTavloAnalytics;
}
} // namespace TavloEngine

class TavloAnalyticsManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TavloAnalyticsManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TavloAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TavloAnalyticsManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The service, made first when none exists; null when no connect client is there to serve it.
    TavloEngine::Analytics::BaseTavloAnalytics* GetTavloAnalytics();
    // A new service with its callbacks; only while none exists.
    void InitAnalytics();

    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();
    void OnPlayerSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t elapsedMs);
    static void OnPlayerSessionStateChangedStatic(const void* manager, uint32_t state, uint64_t sessionId,
                                                  uint64_t elapsedMs);
    // Removes the session callback and releases the manager's reference on the service.
    void ThreadedCleanup();

    TavloEngine::Analytics::BaseTavloAnalytics* GetServiceIfAny() const { return m_Analytics; }

private:
    TavloEngine::Analytics::BaseTavloAnalytics* m_Analytics = nullptr;
    bool m_CallbacksRegistered = false;
};

TavloAnalyticsManager& GetTavloAnalyticsManager();
TavloAnalyticsManager* GetTavloAnalyticsManagerPtr();
