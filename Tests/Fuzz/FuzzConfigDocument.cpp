// A configuration document delivered to the configuration handler with the connect settings and
// an analytics and a preferences listener registered. Input: the document text. What the connect
// settings hold afterwards must stay within their bounds.
#include <cstdlib>

#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/ConnectConfig.h"
#include "Runtime/Web/JSONRead.h"
#include "Tests/Fuzz/FuzzConnectSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

using TavloEngine::Connect::ConfigHandler;
using TavloEngine::Connect::ConnectConfig;

namespace
{
struct AnalyticsSection
{
    bool enabled = true;
    std::vector<core::string> events;
    static const char* GetTypeString() { return "AnalyticsSection"; }
    void Transfer(JSONRead& reader)
    {
        reader.Transfer(enabled, "enabled");
        reader.Transfer(events, "events");
    }
};

void ReadAnalytics(const TavloStr& key, JSONRead& reader)
{
    AnalyticsSection section;
    reader.Transfer(section, key.c_str());
}

void ReadPrefs(const void*, const TavloStr& key, JSONRead& reader)
{
    // The remote settings walk their section member by member.
    const JSONValue* section = reader.GetValueNodeForKey(key.c_str());
    if (section == nullptr || !section->IsObject())
        return;
    for (auto it = section->MemberBegin(); it != section->MemberEnd(); ++it)
    {
        core::string text;
        reader.Transfer(text, it->name.GetString());
    }
}

void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzzconnect::WriteConfigDocumentSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConfigHandler* handler = ConfigHandler::Create();
    ConnectConfig config;
    handler->GetListeners(TavloStr("analytics")).Register(&ReadAnalytics);
    config.Register(*handler);
    handler->GetListeners(TavloStr("prefs")).Register(&ReadPrefs, nullptr);
    handler->ConfigChanged(TavloStr(reinterpret_cast<const char*>(data), size));
    // Twice: a second document reads over the first one's values.
    handler->ConfigChanged(TavloStr(reinterpret_cast<const char*>(data), size));

    const auto& retries = config.value.session.dispatch_retry_in_sec;
    Check(!retries.empty() && retries.size() <= TavloEngine::Connect::kMaxNetworkRetryEntries);
    for (const int32_t retry : retries)
        Check(retry != 0);
    Check(config.value.session.resume_timeout_in_sec != 0);
    Check(TavloEngine::Connect::IsHttpEndpoint(config.value.events_end_point));
    Check(TavloEngine::Connect::IsHttpEndpoint(config.value.events_new_end_point));
    config.Unregister(*handler);
    handler->Release();
    return 0;
}
