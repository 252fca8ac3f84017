// The saved "values" text restored into the connect client's persistent values, which then fill a
// session header; both are written out and read back. Input: the values text.
#include <cstdlib>

#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/SessionInfo.h"
#include "Runtime/Web/JSONRead.h"
#include "Tests/Fuzz/FuzzConnectSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

using TavloEngine::Connect::ConnectSessionInfo;
using TavloEngine::Connect::PersistentValues;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzzconnect::WritePersistentValuesSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PersistentValues values;
    const core::string text(reinterpret_cast<const char*>(data), size);
    if (values.Restore(text) == text.empty())
        abort();

    // What was restored is written and read back to the same document.
    core::string saved;
    values.ToJsonString(saved);
    PersistentValues again;
    if (!again.Restore(saved))
        abort();
    core::string savedAgain;
    again.ToJsonString(savedAgain);
    if (saved != savedAgain)
        abort();

    ConnectSessionInfo info;
    info.m_AppId = values.m_ConfigETag;
    info.m_UserId = values.m_AppVersion;
    info.m_EngineVersion = values.m_EngineVersion;
    info.m_SessionId = values.m_CustomEventTime;
    info.m_PlatformId = values.m_CustomEventCount;
    info.m_DebugDevice = values.m_AppInstalled;
    info.m_DeviceId = values.m_AppVersion;
    core::string header;
    info.ToJsonString(header);
    JSONRead reader(header.c_str(), header.size(), kNoTransferInstructionFlags);
    if (reader.HasParseError() || reader.GetRootType() != rapidjson::kObjectType)
        abort();
    return 0;
}
