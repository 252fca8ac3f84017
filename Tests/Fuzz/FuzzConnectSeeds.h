/*
 * Builds the starting corpus for harnesses that feed text to the connect settings and to the saved
 * values. Each writer takes a target folder and hands finished byte strings to fuzz::WriteSeed,
 * one call per seed. Well-formed text is generated from the live ConnectConfig and
 * PersistentValues types, so it follows their current defaults, while the malformed and borderline
 * cases are literals. The default document serves twice: alone as a configuration seed, and as the
 * config half of a preparation seed. The functions share no state and can be called in any order.
 */
#pragma once
// Seeds of the connect harnesses: the configuration documents of the settings' own cases, the
// defaults written back as a document, and saved values as the values file holds them.
#include <string>
#include <vector>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Telemetry/Connect/ConnectConfig.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzconnect
{
// The connect section of a configuration as the defaults give it, every member present.
inline std::string DefaultConnectDocument()
{
    const TavloEngine::Connect::ConnectConfig config;
    const auto& value = config.value;
    const auto& grouping = value.session.grouping;
    std::string retries;
    // Joins the retry delays with commas and no trailing one, since JSON rejects it: 5 and 10
    // become "5,10", and an empty list leaves "[]" in the document.
    for (const int32_t retry : value.session.dispatch_retry_in_sec)
        retries += (retries.empty() ? "" : ",") + std::to_string(retry);
    // Arguments are matched to the format by position, so a new member needs its specifier and its
    // argument at the same place in both lists. The strings go in without JSON escaping; a default
    // holding a quote or a backslash would break the document.
    return Format("{\"analytics\":{\"enabled\":true},\"connect\":{\"enabled\":%s,\"events_end_point\":\"%s\","
                  "\"events_new_end_point\":\"%s\",\"protocol_version\":%d,\"app_running_event_timeout_in_sec\":%u,"
                  "\"session\":{\"resume_timeout_in_sec\":%d,\"dispatch_retry_in_sec\":[%s],\"grouping\":{"
                  "\"max_num_in_queue\":%u,\"max_num_in_group\":%u,\"min_wait_num_in_group\":%u,"
                  "\"max_timeout_in_sec\":%u,\"archived_session_expiry_time_in_sec\":%u,"
                  "\"max_continuous_request\":%u,\"max_continuous_request_timeout_in_sec\":%u}}},"
                  "\"prefs\":{\"key\":\"value\"}}",
                  value.enabled ? "true" : "false", value.events_end_point.c_str(), value.events_new_end_point.c_str(),
                  value.protocol_version, value.app_running_event_timeout_in_sec, value.session.resume_timeout_in_sec,
                  retries.c_str(), grouping.max_num_in_queue, grouping.max_num_in_group, grouping.min_wait_num_in_group,
                  grouping.max_timeout_in_sec, grouping.archived_session_expiry_time_in_sec,
                  grouping.max_continuous_request, grouping.max_continuous_request_timeout_in_sec);
}

inline void WriteConfigDocumentSeeds(const std::string& folder)
{
    // Several cases aim at what the configuration harness asserts after reading: retry lists with
    // zeros or many entries, a zero resume timeout, and endpoints that are not HTTP. Others give a
    // member the wrong JSON kind or leave sections out.
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"defaults", DefaultConnectDocument()},
        {"empty", "{}"},
        {"prefs-only", R"({"prefs":{"a":1}})"},
        {"enabled-and-version", R"({"connect":{"enabled":false,"protocol_version":3}})"},
        {"enabled-number", R"({"connect":{"enabled":0}})"},
        {"retries-zeros", R"({"connect":{"session":{"dispatch_retry_in_sec":[0,0]}}})"},
        {"retries-mixed", R"({"connect":{"session":{"dispatch_retry_in_sec":[5,0,10]}}})"},
        {"retries-long",
         R"({"connect":{"session":{"dispatch_retry_in_sec":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]}}})"},
        {"resume-zero", R"({"connect":{"session":{"resume_timeout_in_sec":0}}})"},
        {"grouping-one", R"({"connect":{"session":{"grouping":{"max_num_in_group":10}}}})"},
        {"endpoint-file", R"({"connect":{"events_end_point":"file:///tmp/x","events_new_end_point":"gopher://"}})"},
        {"sections-reordered", R"({"prefs":{},"connect":{"enabled":"TRUE"},"analytics":{"events":[1,2]}})"},
        {"value-kinds",
         R"({"connect":{"enabled":null,"protocol_version":true,"app_running_event_timeout_in_sec":-1,)"
         R"("session":{"resume_timeout_in_sec":1e300,"dispatch_retry_in_sec":[true,"x",2.7,{},-3,1e20]}}})"},
        {"config-endpoint",
         R"({"connect":{"config_end_point":"file:///tmp/x","events_end_point":"https://a.test/e"}})"},
    };
    for (const auto& [name, text] : documents)
        fuzz::WriteSeed(folder, name, fuzz::Bytes(text.begin(), text.end()));
}

inline void WritePersistentValuesSeeds(const std::string& folder)
{
    TavloEngine::Connect::PersistentValues values;
    core::string text;
    // Serialized before any member is assigned, so this seed holds the defaults; moving it below
    // the assignments would lose that case.
    values.ToJsonString(text);
    fuzz::WriteSeed(folder, "defaults", fuzz::Bytes(text.begin(), text.end()));
    values.m_ConfigETag = "\"etag\"";
    // Above the signed 32-bit maximum of 2147483647 but within the unsigned range, so a signed
    // conversion on the way would show.
    values.m_AppInfoHash = 4000000000u;
    values.m_AppInstalled = true;
    values.m_EngineVersion = "5.6.0f3";
    values.m_AppVersion = "1.0";
    values.m_CustomEventTime = 1700000000123ull;
    values.m_CustomEventCount = 42;
    values.ToJsonString(text);
    fuzz::WriteSeed(folder, "filled", fuzz::Bytes(text.begin(), text.end()));
    // In turn: a root that is not an object, a single member, swapped number and string kinds, and
    // values out of range or of the wrong kind.
    const std::string others[] = {
        "[]", R"({"app_installed":true})", R"({"app_ver":25,"custom_event_count":"7"})",
        R"({"app_info_hash":-1,"custom_event_time":1e30,"config_etag":{"a":1},"engine_ver":null})"};
    for (size_t i = 0; i < sizeof(others) / sizeof(others[0]); ++i)
        fuzz::WriteSeed(folder, "partial-" + std::to_string(i), fuzz::Bytes(others[i].begin(), others[i].end()));
}
// The preparation's input: the saved "config" text, a zero byte, then the saved "values" text.
inline void WritePreparationSeeds(const std::string& folder)
{
    TavloEngine::Connect::PersistentValues values;
    values.m_AppInstalled = true;
    values.m_EngineVersion = "5.5.0f1";
    values.m_ConfigETag = "\"etag\"";
    core::string saved;
    values.ToJsonString(saved);
    // Each pair is config, then values. The harness saves a file only when its half is not empty,
    // so the second pair leaves out the values and the fourth the config.
    const std::vector<std::pair<std::string, std::string>> files = {
        {DefaultConnectDocument(), std::string(saved.c_str())},
        {R"({"connect":{"enabled":false,"protocol_version":2}})", ""},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[5,0,10],"grouping":{"max_num_in_group":1}}}})",
         R"({"app_installed":true,"app_info_hash":1})"},
        {"", "[]"},
        {R"({"connect":{"events_end_point":"file:///tmp/x"}})", "not json"},
    };
    for (size_t i = 0; i < files.size(); ++i)
    {
        fuzz::Bytes seed(files[i].first.begin(), files[i].first.end());
        // The harness splits at the first zero byte, so the config half must not contain one. The
        // separator is written even when a half is empty: "" and "[]" give the three bytes 00 5B
        // 5D, read back as no config and a two-byte values text.
        seed.push_back(0);
        seed.insert(seed.end(), files[i].second.begin(), files[i].second.end());
        fuzz::WriteSeed(folder, "preparation-" + std::to_string(i), seed);
    }
}
} // namespace fuzzconnect
