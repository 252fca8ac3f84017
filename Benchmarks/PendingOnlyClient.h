#pragma once
// A connect client that never opens a session, so that every event it is given waits in its queue:
// the engine's side of the benchmarks of pending events.
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"

class PendingOnlyClient : public TavloEngine::Connect::BaseTavloConnectClient
{
public:
    explicit PendingOnlyClient(TavloEngine::Connect::PersistentValues& values) : BaseTavloConnectClient(values)
    {
        m_ServiceName = "analytics";
    }

protected:
    TavloEngine::CloudWebService::CloudServiceHandler* GetCloudService() override { return nullptr; }
};
