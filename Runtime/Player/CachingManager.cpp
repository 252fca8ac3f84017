#include "Runtime/Player/CachingManager.h"

#include <ctime>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Player/Cache.h"

void CachingManager::DidUnloadAssetBundle(const std::string&)
{
    // No current cache is held here yet, so no entry is marked in use by this notice.
}

uint32_t CachingManager::WriteInfoFile(const std::string& folder, const std::vector<std::string>& files, int64_t time)
{
    // The time stamp is written whole: a 32-bit one would wrap in 2038.
    std::string text = Format("%d\n%lld\n%zu\n", -1, (long long)time, files.size());
    for (const std::string& file : files)
    {
        text += file;
        text += '\n';
    }
    if (!WriteCacheTextFile(AppendPathName(folder, "__info"), text))
        return 0;
    return uint32_t(text.size());
}

uint32_t CachingManager::WriteInfoFile(const std::string& folder, const std::vector<std::string>& files)
{
    return WriteInfoFile(folder, files, GenerateTimeStamp());
}

bool CachingManager::ReadInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* files)
{
    std::vector<std::string> lines;
    if (!ReadCacheTextLines(AppendPathName(folder, "__info"), lines))
        return false;
    if (lines.empty() || CacheTextToInt64(lines[0]) >= 0)
        return false;
    if (lines.size() >= 2 && time != nullptr)
        *time = CacheTextToInt64(lines[1]);
    if (lines.size() < 3)
        return false;
    if (files == nullptr)
        return true;

    const int64_t count = CacheTextToInt64(lines[2]);
    // The count is outside input: never more names than the file has lines for.
    if (count < 0 || count > int64_t(lines.size()))
        return false;
    files->assign(size_t(count), std::string());
    if (lines.size() < 4)
        return false;
    size_t copied = 0;
    for (size_t line = 3; line < lines.size() && copied < size_t(count); ++line)
        (*files)[copied++] = lines[line];
    return copied == size_t(count);
}

int64_t CachingManager::GenerateTimeStamp()
{
    return int64_t(::time(nullptr));
}

bool CachingManager::CleanCache(const std::string& name)
{
    // The name comes from scripts: an empty one would name the root of every cache.
    if (name.empty())
        return false;
    const std::string folder = GetCachingManagerPath(name, false);
    if (folder.empty())
        return false;
    if (!IsDirectoryCreated(folder))
        return true;
    if (IsAnyFileInFolderLocked(folder))
        return false;
    return DeleteFileOrDirectoryIfExists(folder, true);
}

CachingManager& GetCachingManager()
{
    static CachingManager s_CachingManager;
    return s_CachingManager;
}
