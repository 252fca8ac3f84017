#pragma once
// Seeds of the user-defaults form of the preferences: runs of operations (each a selector byte, a
// key of a length byte and its bytes, and the value the operation takes) over keys with "@" and
// "_", mixed kinds under one key, registered defaults, keys that are not UTF-8, and deletions.
#include <cstring>
#include <string>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
enum MacPreferenceOperation : uint8_t
{
    kMacPrefSetInt,
    kMacPrefSetFloat,
    kMacPrefSetString,
    kMacPrefGetInt,
    kMacPrefGetFloat,
    kMacPrefGetString,
    kMacPrefHasKey,
    kMacPrefDeleteKey,
    kMacPrefDeleteAll,
    kMacPrefSync,
    kMacPrefRegisterInt, // a default of the bundle, registered as at launch
    kMacPrefOperationCount
};

inline void AppendMacPrefKey(Bytes& bytes, const std::string& key)
{
    bytes.push_back(uint8_t(key.size()));
    bytes.insert(bytes.end(), key.begin(), key.end());
}

inline void AppendMacPrefOperation(Bytes& bytes, MacPreferenceOperation operation, const std::string& key)
{
    bytes.push_back(operation);
    AppendMacPrefKey(bytes, key);
}

inline void WriteMacPreferenceSeeds(const std::string& folder)
{
    Bytes kinds;
    AppendMacPrefOperation(kinds, kMacPrefSetInt, "best@score");
    Append(kinds, int32_t(-5));
    AppendMacPrefOperation(kinds, kMacPrefGetInt, "best_score");
    AppendMacPrefOperation(kinds, kMacPrefGetFloat, "best@score");
    AppendMacPrefOperation(kinds, kMacPrefSetFloat, "best_score");
    Append(kinds, 1.5f);
    AppendMacPrefOperation(kinds, kMacPrefGetInt, "best@score");
    AppendMacPrefOperation(kinds, kMacPrefSetString, "best@score");
    AppendMacPrefKey(kinds, "");
    AppendMacPrefOperation(kinds, kMacPrefGetString, "best_score");
    AppendMacPrefOperation(kinds, kMacPrefHasKey, "best@score");
    AppendMacPrefOperation(kinds, kMacPrefDeleteKey, "best_score");
    AppendMacPrefOperation(kinds, kMacPrefHasKey, "best@score");
    WriteSeed(folder, "kinds", kinds);

    Bytes defaults;
    AppendMacPrefOperation(defaults, kMacPrefRegisterInt, "Screenmanager@Width");
    Append(defaults, int32_t(1280));
    AppendMacPrefOperation(defaults, kMacPrefSetInt, "Screenmanager_Width");
    Append(defaults, int32_t(640));
    AppendMacPrefOperation(defaults, kMacPrefDeleteAll, "");
    AppendMacPrefOperation(defaults, kMacPrefGetInt, "Screenmanager@Width");
    AppendMacPrefOperation(defaults, kMacPrefSync, "");
    WriteSeed(folder, "defaults", defaults);

    Bytes hostile;
    AppendMacPrefOperation(hostile, kMacPrefSetString, "name\xFF@");
    AppendMacPrefKey(hostile, "value");
    AppendMacPrefOperation(hostile, kMacPrefSetString, "name");
    AppendMacPrefKey(hostile, "\xC3");
    AppendMacPrefOperation(hostile, kMacPrefGetString, "name");
    float nan;
    const uint32_t nanBits = 0x7fc00001u;
    std::memcpy(&nan, &nanBits, sizeof(nan));
    AppendMacPrefOperation(hostile, kMacPrefSetFloat, std::string("@\0@", 3));
    Append(hostile, nan);
    AppendMacPrefOperation(hostile, kMacPrefGetFloat, std::string("_\0_", 3));
    AppendMacPrefOperation(hostile, kMacPrefHasKey, "name\xFF_");
    WriteSeed(folder, "hostile", hostile);
}
} // namespace fuzz
