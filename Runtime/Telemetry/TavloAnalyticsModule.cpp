// The TavloAnalytics module: the TavloAnalyticsManager class, the analytics service's lifetime
// from the first session start, and the analytics script calls.
#include "Runtime/Bindings/AnalyticsBindings.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"

using TavloEngine::Analytics::BaseTavloAnalytics;
using TavloEngine::Analytics::TavloAnalytics;

TAVLO_IMPLEMENT_MODULE_CLASS(TavloAnalyticsManager, "TavloAnalyticsManager", "", 303, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TavloAnalyticsManager)

template<class TransferFunction>
void TavloAnalyticsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TavloAnalyticsManager::TavloAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    RegisterGlobalCallbacks();
}

TavloAnalyticsManager::~TavloAnalyticsManager()
{
    ThreadedCleanup();
}

void TavloAnalyticsManager::RegisterGlobalCallbacks()
{
    m_CallbacksRegistered = true;
    GlobalCallbacks::Get().playerSessionStateChanged.Register(&OnPlayerSessionStateChangedStatic, this);
}

void TavloAnalyticsManager::UnregisterGlobalCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks::Get().playerSessionStateChanged.Unregister(&OnPlayerSessionStateChangedStatic, this);
}

void TavloAnalyticsManager::ThreadedCleanup()
{
    UnregisterGlobalCallbacks();
    if (m_Analytics != nullptr)
    {
        // Script handlers may still hold the service; the last holder destroys it.
        m_Analytics->Release();
        m_Analytics = nullptr;
    }
}

void TavloAnalyticsManager::InitAnalytics()
{
    TavloAnalytics* analytics = TavloEngine::Analytics::CreateTavloAnalytics();
    if (analytics == nullptr)
        return;
    m_Analytics = analytics;
    analytics->RegisterGlobalCallbacks();
}

BaseTavloAnalytics* TavloAnalyticsManager::GetTavloAnalytics()
{
    if (m_Analytics == nullptr)
        InitAnalytics();
    return m_Analytics;
}

void TavloAnalyticsManager::OnPlayerSessionStateChanged(uint32_t state, uint64_t, uint64_t)
{
    // The service outlives stops and pauses: only the first start makes it.
    if (state == 1 && m_Analytics == nullptr)
        InitAnalytics();
}

void TavloAnalyticsManager::OnPlayerSessionStateChangedStatic(const void* manager, uint32_t state, uint64_t sessionId,
                                                              uint64_t elapsedMs)
{
    static_cast<TavloAnalyticsManager*>(const_cast<void*>(manager))
        ->OnPlayerSessionStateChanged(state, sessionId, elapsedMs);
}

TavloAnalyticsManager& GetTavloAnalyticsManager()
{
    return static_cast<TavloAnalyticsManager&>(GetManagerFromContext(ManagerContext::kTavloAnalyticsManager));
}

TavloAnalyticsManager* GetTavloAnalyticsManagerPtr()
{
    return static_cast<TavloAnalyticsManager*>(GetManagerPtrFromContext(ManagerContext::kTavloAnalyticsManager));
}

void RegisterModuleICalls_TavloAnalytics()
{
    ExportTavloAnalyticsHandlerBindings();
    ExportCustomEventDataBindings();
}

void InitializeModule_TavloAnalytics()
{
}

void CleanupModule_TavloAnalytics()
{
}

void RegisterModule_TavloAnalytics()
{
    RegisterClass<TavloAnalyticsManager>();
    RegisterModuleEntryPoints(&RegisterModuleICalls_TavloAnalytics, &InitializeModule_TavloAnalytics,
                              &CleanupModule_TavloAnalytics);
}
