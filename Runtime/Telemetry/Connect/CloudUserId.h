#pragma once
// The cloud user identifier: made once per installation and kept in the player preference
// "tavlo.cloud_userid", taken over from an older analytics installation's values file when one is
// left. The first ask of a process fills a cache; callable from any thread (the cache is locked).
#include <string>

namespace TavloEngine
{
namespace Connect
{
// An older installation's values file is read whole: a larger one counts as absent.
constexpr size_t kMaxOldValuesFileSize = 1024 * 1024;

// The identifier without a cache: the preference (32 zeros count as absent), else the older
// installation's (stored into the preference), else a new GUID text (stored and synced at once).
// The connect settings cache its result; hosts without the settings use GetCloudUserId.
std::string MakeCloudUserId();
// The identifier, made on first need and cached for the process (no connect settings loaded).
std::string GetCloudUserId();
// Forgets the process's cache (tests, and a runtime started again).
void ForgetCloudUserId();
// The "userid" value of the values file of an older analytics installation under the persistent
// data path, for the cloud project ("<path>/Tavlo/<project>/Analytics/values", else
// ".../Cloud/Analytics/values"); empty when neither gives one.
std::string GetOldUserId(const std::string& persistentDataPath, const std::string& cloudProjectId);

} // namespace Connect
} // namespace TavloEngine
