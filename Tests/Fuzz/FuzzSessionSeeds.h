#pragma once
// Seeds of the remote-settings and preference harnesses: the configuration documents of the remote
// settings' own cases, and a preference store holding the player-session values as the connect
// service writes them (decimal texts), next to texts that no decimal reading should trust.
#include <string>
#include <vector>

#include "Platform/Linux/XmlPreferenceStore.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzsession
{
inline void WriteRemoteSettingsSeeds(const std::string& folder)
{
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"typed", R"({"prefs":{"a":1,"b":1.5,"c":true,"d":"x"}})"},
        {"empty", R"({"prefs":{}})"},
        {"absent", R"({"connect":{"enabled":true}})"},
        {"array", R"({"prefs":[1,2,3]})"},
        {"string", R"({"prefs":"x"})"},
        {"other_kinds", R"({"prefs":{"n":null,"arr":[1],"obj":{"k":1},"wide":2147483648,"huge":1e400,)"
                        R"("neg":-2147483649,"u":"\u00e9\ud83d\ude00","a":1,"a":"dup"}})"},
        {"nested_prefs", R"({"prefs":{"prefs":{"prefs":1}},"analytics":{"enabled":false}})"},
    };
    for (const auto& document : documents)
        fuzz::WriteSeed(folder, document.first, fuzz::Bytes(document.second.begin(), document.second.end()));
}

inline void WriteSessionPreferenceSeeds(const std::string& folder)
{
    XmlPreferenceStore store;
    store.SetString("tavlo.player_sessionid", "6148914691236517205");
    store.SetString("tavlo.player_session_elapsed_time", "10000");
    store.SetString("tavlo.player_session_background_time", "1700000000000");
    const std::string text = store.WriteXml();
    fuzz::WriteSeed(folder, "session", fuzz::Bytes(text.begin(), text.end()));

    XmlPreferenceStore hostile;
    hostile.SetString("tavlo.player_sessionid", "99999999999999999999999999");
    hostile.SetString("tavlo.player_session_elapsed_time", "-1");
    hostile.SetString("tavlo.player_session_background_time", " 12abc");
    hostile.SetInt("tavlo.player_sessionid_int", 7);
    const std::string hostileText = hostile.WriteXml();
    fuzz::WriteSeed(folder, "session_hostile", fuzz::Bytes(hostileText.begin(), hostileText.end()));
}
} // namespace fuzzsession
