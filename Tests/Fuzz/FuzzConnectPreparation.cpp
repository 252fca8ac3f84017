// Saved "config" and "values" files restored by a connect client into a running state machine: the
// client starts a session over the Analytics service handler (the configuration server refuses the
// connection), and whatever the files hold, its preparation ends in Started or Paused. Input: the
// config text, a zero byte, then the values text.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Tests/Fuzz/FuzzConnectPreparationHostileSeeds.h"
#include "Tests/Fuzz/FuzzConnectSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

using TavloEngine::CloudWebService::CloudServiceHandler;
using TavloEngine::Connect::BaseTavloConnectClient;
using TavloEngine::Connect::PersistentValues;

namespace
{
class FuzzClient : public BaseTavloConnectClient
{
public:
    explicit FuzzClient(PersistentValues& values) : BaseTavloConnectClient(values) { m_ServiceName = "analytics"; }

protected:
    CloudServiceHandler* GetCloudService() override
    {
        return GetCloudWebServicesManagerPtr()->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics);
    }
};

std::string s_Persistent;

CloudWebServicesManager* Manager()
{
    static CloudWebServicesManager* s_Manager = nullptr;
    if (s_Manager == nullptr)
    {
        fuzz::StartRuntime();
        s_Persistent = fuzz::TemporaryFolder() + "/persistent";
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_Persistent; };
        operations.temporaryCachePath = [] { return s_Persistent; };
        SetPlatformApplicationOperations(&operations);
        s_Manager = static_cast<CloudWebServicesManager*>(
            Object::Produce(TypeOf<CloudWebServicesManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, s_Manager);
    }
    return s_Manager;
}

void WriteAllPreparationSeeds(const std::string& folder)
{
    fuzzconnect::WritePreparationSeeds(folder);
    fuzzconnect::WritePreparationHostileSeeds(folder);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteAllPreparationSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CloudWebServicesManager* manager = Manager();
    const uint8_t* split = std::find(data, data + size, uint8_t(0));
    const std::string config(reinterpret_cast<const char*>(data), size_t(split - data));
    const std::string values(split < data + size ? reinterpret_cast<const char*>(split + 1) : "",
                             split < data + size ? size_t(data + size - split - 1) : 0);

    PersistentValues saved;
    FuzzClient* client = TAVLO_NEW(FuzzClient, kMemCloudService)(saved);
    client->SetConfigurationUrl("http://127.0.0.1:9");
    client->SetEventsUrlOverride("http://127.0.0.1:9/events");
    client->InitializeSession("fuzz", "local", CloudServiceHandler::kInitModeClearServiceFolder);
    CloudServiceHandler* handler = client->GetHandler();
    if (handler == nullptr || !handler->IsInitialized())
        abort();
    if (!config.empty())
        handler->SaveFile("config", config);
    if (!values.empty())
        handler->SaveFile("values", values);
    client->SetNewSession(true);
    client->StartSession();
    // The chain is restore, download (refused at once), restore, then the main thread's end. The
    // steps run on worker threads, so a loaded machine may need many frames: the bound is time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (client->IsState(BaseTavloConnectClient::kStatePrepared) && std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        CloudWebServicesManager::PlayerLoopHandlerStatic();
        std::this_thread::yield();
    }
    if (!client->IsState(BaseTavloConnectClient::kStateStarted) &&
        !client->IsState(BaseTavloConnectClient::kStatePaused))
        abort();
    if (client->IsState(BaseTavloConnectClient::kStatePaused) && client->GetPendingEventCount() != 0)
        abort();
    client->StopSession();
    client->Release();
    // A fresh handler for the next input: the manager closes this one.
    manager->ThreadedCleanup();
    // Main-thread jobs left by the stopped client run (and let it go) before the next input.
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    return 0;
}
