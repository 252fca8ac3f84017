// A configuration document delivered through the configuration handler to the remote settings,
// then every typed lookup of every key the document names (and of keys it does not). Input: the
// document text. A key the settings hold must answer HasKey; the count must match the keys that
// answer.
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/RemoteSettings.h"
#include "Runtime/Web/JSONRead.h"
#include "Tests/Fuzz/FuzzSessionSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

using TavloEngine::Connect::ConfigHandler;
using TavloEngine::Connect::RemoteSettings;

namespace
{
void IgnoreUpdate()
{
}

void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzzsession::WriteRemoteSettingsSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    RemoteSettings::SetUpdateNotifierForTests(&IgnoreUpdate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ConfigHandler* handler = ConfigHandler::Create();
    RemoteSettings settings;
    settings.Register(handler);
    handler->ConfigChanged(TavloStr(text.data(), text.size()));

    // The keys to ask: those of the document's prefs object when it parses, and a few others.
    std::vector<std::string> keys = {"", "a", "prefs", "\xff"};
    JSONRead reader(text.data(), text.size(), kNoTransferInstructionFlags);
    if (!reader.HasParseError() && reader.GetRootType() == rapidjson::kObjectType)
        if (const JSONValue* prefs = reader.GetValueNodeForKey("prefs"); prefs != nullptr && prefs->IsObject())
            for (auto member = prefs->MemberBegin(); member != prefs->MemberEnd(); ++member)
                keys.emplace_back(member->name.GetString(), member->name.GetStringLength());
    size_t answered = 0;
    std::vector<std::string> seen;
    for (const std::string& key : keys)
    {
        settings.GetInt(key, 1);
        const float number = settings.GetFloat(key, 2.0f);
        (void)number;
        settings.GetBool(key, true);
        settings.GetString(key, "default");
        if (settings.HasKey(key))
        {
            bool repeated = false;
            for (const std::string& earlier : seen)
                repeated = repeated || earlier == key;
            if (!repeated)
            {
                seen.push_back(key);
                ++answered;
            }
        }
    }
    Check(answered == settings.GetCount());
    settings.Unregister(handler);
    handler->Release();
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    return 0;
}
