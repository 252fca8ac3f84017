#pragma once
// Hostile saved files for the connect preparation harness: a configuration nested far past any
// parse stack, numbers past every integer width, sections of the wrong kind, a long retry list,
// and values whose strings are long or hold control characters (the saved tag goes back out as a
// request header).
#include <string>
#include <utility>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzconnect
{
inline void WritePreparationHostileSeeds(const std::string& folder)
{
    std::string retries = R"({"connect":{"session":{"dispatch_retry_in_sec":[)";
    for (int i = 0; i < 4000; ++i)
        retries += i == 0 ? "4294967295" : ",-1";
    retries += "]}}}";
    const std::vector<std::pair<std::string, std::string>> files = {
        {R"({"connect":)" + std::string(20000, '['), R"({"app_installed":)" + std::string(20000, '{')},
        {R"({"connect":{"enabled":true,"protocol_version":4294967296,"app_running_event_timeout_in_sec":-1,)"
         R"("session":{"grouping":{"max_num_in_queue":1e400,"max_timeout_in_sec":-2147483649,)"
         R"("max_num_in_group":0,"archived_session_expiry_time_in_sec":18446744073709551616,)"
         R"("max_continuous_request":-1,"max_continuous_request_timeout_in_sec":1e-400}}}})",
         R"({"app_info_hash":-1,"app_installed":"yes","engine_ver":7,"app_ver":null})"},
        {R"({"connect":"off"})", R"({"config_etag":"\"a\"\r\nX-Injected: 1"})"},
        {R"({"connect":null,"connect":{"enabled":false},"connect":[]})", "{\"config_etag\":\"\\u0000\\u001f\"}"},
        {retries, R"({"config_etag":")" + std::string(65536, 'e') + R"("})"},
        {R"({"connect":{"config_end_point":"","events_end_point":"\u0000","events_new_end_point":"http://[::1"}})",
         std::string(1, '\xff') + "\xfe{}"},
    };
    for (size_t i = 0; i < files.size(); ++i)
    {
        fuzz::Bytes seed(files[i].first.begin(), files[i].first.end());
        seed.push_back(0);
        seed.insert(seed.end(), files[i].second.begin(), files[i].second.end());
        fuzz::WriteSeed(folder, "preparation-hostile-" + std::to_string(i), seed);
    }
}
} // namespace fuzzconnect
