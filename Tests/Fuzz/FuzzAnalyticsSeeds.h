/*
 * Builds the starting inputs for two fuzz harnesses as byte strings and writes each one under a
 * name into a given folder. Two small helpers fix the byte layouts, one for a configuration with
 * its events and one for a logged message, and the two writers compose their seeds from them. The
 * layouts must stay in step with the way the harnesses take their input apart, or the seeds no
 * longer reach the cases they are named for.
 */
#pragma once
// Seeds of the analytics harnesses. FuzzAnalyticsConfig: a configuration document, a zero byte,
// then custom events of three bytes each (parameter count, string bytes, clock step in minutes).
// FuzzCrashReportCache: logged messages of (log type, message length, message, trace length,
// trace), the lengths 16-bit little-endian; a log type of 0xF0 flushes, 0xF1 switches capture.
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzzanalytics
{
// The document must hold no zero byte of its own, as the harness cuts at the first one. An empty
// object with one event of three zeros becomes 7B 7D 00 00 00 00.
inline fuzz::Bytes ConfigSeed(const std::string& document, const std::vector<uint8_t>& events)
{
    fuzz::Bytes bytes(document.begin(), document.end());
    bytes.push_back(0);
    fuzz::Append(bytes, fuzz::Bytes(events.begin(), events.end()));
    return bytes;
}

inline void WriteAnalyticsConfigSeeds(const std::string& folder)
{
    // All at the same clock time, and within the 200 events the harness takes from one input.
    std::vector<uint8_t> hundredAndOne;
    for (int i = 0; i < 101; ++i)
        hundredAndOne.insert(hundredAndOne.end(), {1, 3, 0});
    // Events read in threes. In window-runs-out they fall at 0, 60 and 61 minutes. In small-limits
    // the first has two numbers and a string, three items against a limit of 2, and the last has
    // two items but a string of 9 bytes against a size of 8. The huge limits include values that
    // no unsigned 32-bit field can hold.
    const std::vector<std::pair<std::string, fuzz::Bytes>> seeds = {
        {"limits-at-the-edges", ConfigSeed("{}", {10, 0, 0, 11, 0, 0, 0, 251, 0, 0, 252, 0, 0, 251, 0})},
        {"hundred-and-one", ConfigSeed("{}", hundredAndOne)},
        {"window-runs-out", ConfigSeed("{}", {0, 0, 0, 0, 0, 60, 0, 0, 1})},
        {"zero-per-hour", ConfigSeed(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":0}}}})",
                                     {0, 0, 0, 0, 0, 0, 0, 0, 61})},
        {"disabled", ConfigSeed(R"({"analytics":{"enabled":false}})", {0, 0, 0})},
        {"small-limits",
         ConfigSeed(R"({"analytics":{"events":{"custom_event":{"max_num_of_items":2,"max_total_items_size":8}}}})",
                    {2, 2, 0, 3, 0, 0, 1, 9, 0})},
        {"wrong-kinds", ConfigSeed(R"({"analytics":{"enabled":"no","events":[1],"custom_event":{}}})", {1, 1, 1})},
        {"huge-limits", ConfigSeed(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":4294967295,)"
                                   R"("max_num_of_items":-1,"max_total_items_size":1e30}}}})",
                                   {15, 255, 255})},
    };
    for (const auto& [name, bytes] : seeds)
        fuzz::WriteSeed(folder, name, bytes);
}

// Both strings must be at most 65535 bytes, or the stored length would wrap while all the bytes
// were still written. Empty strings leave five bytes, the type and two zero lengths, which is how
// the control records are made.
inline void AppendLogged(fuzz::Bytes& bytes, uint8_t type, const std::string& message, const std::string& trace)
{
    bytes.push_back(type);
    fuzz::Append(bytes, uint16_t(message.size()));
    bytes.insert(bytes.end(), message.begin(), message.end());
    fuzz::Append(bytes, uint16_t(trace.size()));
    bytes.insert(bytes.end(), trace.begin(), trace.end());
}

inline void WriteCrashReportCacheSeeds(const std::string& folder)
{
    // The same message comes three times before the flush and once after it.
    fuzz::Bytes repeats;
    for (int i = 0; i < 3; ++i)
        AppendLogged(repeats, 4, "NullReferenceException", "Game.Update ()");
    AppendLogged(repeats, 0xF0, "", "");
    AppendLogged(repeats, 4, "NullReferenceException", "Game.Update ()");

    // Only the number in the message differs; the trace is shared.
    fuzz::Bytes distinct;
    for (int i = 0; i < 102; ++i)
        AppendLogged(distinct, 4, "Exception " + std::to_string(i), "trace");

    // The last record uses the largest length that 16 bits can hold, for both strings.
    fuzz::Bytes lengths;
    AppendLogged(lengths, 4, std::string(255, 'm'), std::string(4096, 't'));
    AppendLogged(lengths, 4, std::string(300, 'm'), std::string(4097, 't'));
    AppendLogged(lengths, 4, std::string(65535, 'x'), std::string(65535, 'y'));

    // After one message of each type, capture is switched twice, with the same message logged
    // between the switches and again after them.
    fuzz::Bytes mixed;
    for (uint8_t type : {0, 1, 2, 3, 5, 4})
        AppendLogged(mixed, type, "message", "trace");
    AppendLogged(mixed, 0xF1, "", "");
    AppendLogged(mixed, 4, "message", "trace");
    AppendLogged(mixed, 0xF1, "", "");
    AppendLogged(mixed, 4, "message", "trace");

    fuzz::WriteSeed(folder, "repeats-and-flush", repeats);
    fuzz::WriteSeed(folder, "hundred-and-two-distinct", distinct);
    fuzz::WriteSeed(folder, "lengths", lengths);
    fuzz::WriteSeed(folder, "types-and-capture", mixed);
}
} // namespace fuzzanalytics
