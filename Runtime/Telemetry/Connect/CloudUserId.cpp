#include "Runtime/Telemetry/Connect/CloudUserId.h"

#include <cstdio>
#include <mutex>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"

namespace TavloEngine
{
namespace Connect
{
namespace
{
const char kCloudUserIdKey[] = "tavlo.cloud_userid";
const char kZeroIdentifier[] = "00000000000000000000000000000000";

std::mutex s_CloudUserIdMutex;
std::string s_CloudUserId;

// The whole file, when it opens and holds 1 to kMaxOldValuesFileSize bytes.
bool ReadBoundedFile(const std::string& path, std::string& content)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    content.clear();
    char buffer[4096];
    size_t read = 0;
    bool fits = true;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        if (content.size() + read > kMaxOldValuesFileSize)
        {
            fits = false;
            break;
        }
        content.append(buffer, read);
    }
    fclose(file);
    return fits;
}
} // namespace

std::string GetOldUserId(const std::string& persistentDataPath, const std::string& cloudProjectId)
{
    const std::string folders[] = {persistentDataPath + "/Tavlo/" + cloudProjectId + "/Analytics",
                                   persistentDataPath + "/Tavlo/" + cloudProjectId + "/Cloud/Analytics"};
    std::string content;
    bool found = false;
    for (const std::string& folder : folders)
    {
        if (ReadBoundedFile(folder + "/values", content))
        {
            found = true;
            break;
        }
    }
    if (!found || content.empty())
        return std::string();
    static const char kKey[] = "\"userid\":\"";
    const size_t at = content.find(kKey);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + sizeof(kKey) - 1;
    const size_t end = content.find('"', start);
    return end == std::string::npos ? std::string() : content.substr(start, end - start);
}

std::string MakeCloudUserId()
{
    std::string id = PlayerPrefs::GetString(kCloudUserIdKey, std::string());
    if (!id.empty() && id != kZeroIdentifier)
        return id;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    id = GetOldUserId(PlatformPersistentDataPath(),
                      settings != nullptr ? std::string(settings->cloudProjectId.c_str()) : std::string());
    if (!id.empty())
    {
        PlayerPrefs::SetString(kCloudUserIdKey, id);
        return id;
    }
    TavloGUID guid;
    guid.Init();
    id = GUIDToString(guid);
    PlayerPrefs::SetString(kCloudUserIdKey, id);
    PlayerPrefs::Sync();
    return id;
}

std::string GetCloudUserId()
{
    std::lock_guard<std::mutex> lock(s_CloudUserIdMutex);
    if (s_CloudUserId.empty())
        s_CloudUserId = MakeCloudUserId();
    return s_CloudUserId;
}

void ForgetCloudUserId()
{
    std::lock_guard<std::mutex> lock(s_CloudUserIdMutex);
    s_CloudUserId.clear();
}

} // namespace Connect
} // namespace TavloEngine
