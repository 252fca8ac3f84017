// The CrashReporting module: the CrashReportManager class, the handler's lifetime over the player
// session, and the crash-report script calls.
#include "Runtime/Bindings/AnalyticsBindings.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"

using TavloEngine::CrashReporting::CrashReportHandler;

namespace TavloEngine
{
namespace CrashReporting
{
namespace
{
CrashReportingSettingsProvider s_SettingsProvider = nullptr;
}
void SetCrashReportingSettingsProvider(CrashReportingSettingsProvider provider)
{
    s_SettingsProvider = provider;
}
} // namespace CrashReporting
} // namespace TavloEngine

TAVLO_IMPLEMENT_MODULE_CLASS(CrashReportManager, "CrashReportManager", "", 304, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CrashReportManager)

template<class TransferFunction>
void CrashReportManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

CrashReportManager::CrashReportManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    GlobalCallbacks::Get().playerSessionStateChanged.Register(&OnPlayerSessionStateChangedStatic);
}

CrashReportManager::~CrashReportManager()
{
    ThreadedCleanup();
}

void CrashReportManager::ThreadedCleanup()
{
    GlobalCallbacks::Get().playerSessionStateChanged.Unregister(&OnPlayerSessionStateChangedStatic);
    CloseService();
}

void CrashReportManager::CloseService()
{
    if (m_Handler == nullptr)
        return;
    CrashReportHandler* handler = m_Handler;
    m_Handler = nullptr;
    TAVLO_DELETE(handler, kMemDefault);
}

void CrashReportManager::InitCrashReportHandler(const TavloStr& endpointUrl, const TavloStr& projectId)
{
    if (m_Handler == nullptr)
        m_Handler = TAVLO_NEW(CrashReportHandler, kMemDefault)(endpointUrl, projectId);
}

void CrashReportManager::OnPlayerSessionStateChanged(uint32_t state, uint64_t, uint64_t)
{
    switch (state)
    {
    case 2:
        if (m_Handler != nullptr)
            m_Handler->FlushReports();
        break;
    case 1:
    {
        if (m_Handler != nullptr)
            break;
        const PlayerSettings* player = GetPlayerSettingsPtr();
        // Reports carry exception texts and stack traces (paths, user names): never from a game
        // that disallows usage reports, whatever the crash-reporting settings say.
        if (player == nullptr || !player->GetSubmitAnalytics())
            break;
        const std::string projectId = TavloEngine::PlatformWrapper::GetCloudProjectId();
        TavloEngine::CrashReporting::CrashReportingSettingsValues settings;
        if (projectId.empty() || TavloEngine::CrashReporting::s_SettingsProvider == nullptr ||
            !TavloEngine::CrashReporting::s_SettingsProvider(settings) || !settings.enabled)
            break;
        InitCrashReportHandler(TavloStr(settings.eventUrl.c_str(), settings.eventUrl.size()),
                               TavloStr(projectId.c_str(), projectId.size()));
        break;
    }
    case 0:
        CloseService();
        break;
    default:
        break;
    }
}

void CrashReportManager::OnPlayerSessionStateChangedStatic(uint32_t state, uint64_t sessionId, uint64_t elapsedMs)
{
    if (CrashReportManager* manager = GetCrashReportManagerPtr())
        manager->OnPlayerSessionStateChanged(state, sessionId, elapsedMs);
}

CrashReportManager& GetCrashReportManager()
{
    return static_cast<CrashReportManager&>(GetManagerFromContext(ManagerContext::kCrashReportManager));
}

CrashReportManager* GetCrashReportManagerPtr()
{
    return static_cast<CrashReportManager*>(GetManagerPtrFromContext(ManagerContext::kCrashReportManager));
}

void RegisterModuleICalls_CrashReporting()
{
    ExportCrashReportHandlerBindings();
}

void InitializeModule_CrashReporting()
{
}

void CleanupModule_CrashReporting()
{
}

void RegisterModule_CrashReporting()
{
    RegisterClass<CrashReportManager>();
    RegisterModuleEntryPoints(&RegisterModuleICalls_CrashReporting, &InitializeModule_CrashReporting,
                              &CleanupModule_CrashReporting);
}
