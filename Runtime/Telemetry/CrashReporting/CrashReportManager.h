#pragma once
// CrashReportManager (persistent class 304, manager slot 23): owns the crash-report handler of the
// current player session. A session start makes one when crash reporting is enabled in the
// connect settings, the project has a cloud project identifier and the game allows usage reports;
// a pause flushes the repeat counts; a stop destroys the handler (which sends what is pending).
// Main thread; no stored field of its own.
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Objects/GameManager.h"

namespace TavloEngine
{
namespace CrashReporting
{
class CrashReportHandler;

// What the connect settings say of crash reporting; the settings install the provider. Without
// one, crash reporting is off.
struct CrashReportingSettingsValues
{
    bool enabled = false;
    std::string eventUrl;
};
using CrashReportingSettingsProvider = bool (*)(CrashReportingSettingsValues& values);
void SetCrashReportingSettingsProvider(CrashReportingSettingsProvider provider);
} // namespace CrashReporting
} // namespace TavloEngine

class CrashReportManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(CrashReportManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    using CrashReportHandler = TavloEngine::CrashReporting::CrashReportHandler;

    CrashReportManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CrashReportManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnPlayerSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t elapsedMs);
    static void OnPlayerSessionStateChangedStatic(uint32_t state, uint64_t sessionId, uint64_t elapsedMs);
    // A handler for that endpoint and project, when none exists.
    void InitCrashReportHandler(const TavloStr& endpointUrl, const TavloStr& projectId);
    void CloseService();
    void ThreadedCleanup();

    // Null while no session reports crashes.
    CrashReportHandler* GetCrashReportHandler() const { return m_Handler; }

private:
    CrashReportHandler* m_Handler = nullptr;
};

CrashReportManager& GetCrashReportManager();
CrashReportManager* GetCrashReportManagerPtr();
