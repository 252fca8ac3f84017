#include "Runtime/Telemetry/CloudWebService/SessionContainer.h"

#include <cinttypes>
#include <cstdio>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"

namespace TavloEngine
{
namespace CloudWebService
{
namespace
{
const char kEventFileName[] = "e";
const char kHeaderFileName[] = "s";
const char kGroupFileName[] = "g";
const char kDispatchedFileName[] = "d";
// Archived files are local caches: kept out of backups and hidden from sharing.
const uint32_t kArchivedFileFlags = 2 | 8;
const uint64_t kFolderTimeScale = 100000;

void AppendQuoted(std::string& output, const char* text)
{
    // Keys and paths written here are ours or the file system's; quotes and backslashes are escaped
    // so that a folder path cannot break the body.
    output.push_back('"');
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == '"' || *c == '\\')
            output.push_back('\\');
        if (uint8_t(*c) < 0x20)
        {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(uint8_t(*c)));
            output.append(escaped);
            continue;
        }
        output.push_back(*c);
    }
    output.push_back('"');
}
} // namespace

uint16_t SessionContainer::s_FolderCounter = 0;

std::string SessionContainer::FolderPath() const
{
    return AppendPathName(m_RootFolder, m_FolderName);
}

void SessionContainer::UpdateFirstAddEventTime()
{
    m_FirstEventTime = uint32_t(CloudServiceNowSeconds());
    m_FolderCounterValue = s_FolderCounter++;
    m_FolderTime = ConvertToFolderTime(m_FirstEventTime, m_FolderCounterValue);
}

bool SessionContainer::AddEvent(CloudEventInfo* info)
{
    m_EventQueue.AddEvent(info);
    if (m_FolderTime == 0)
        UpdateFirstAddEventTime();
    m_Dirty = true;
    return true;
}

void SessionContainer::PurgeAllEvents()
{
    if (m_EventQueue.Empty())
        return;
    m_EventQueue.PurgeQueue();
    m_Dirty = true;
}

void SessionContainer::PurgeEvents(size_t count)
{
    if (m_EventQueue.Empty())
        return;
    m_EventQueue.PurgeItems(count);
    m_Dirty = true;
}

void SessionContainer::ResetData()
{
    m_FolderName.clear();
    m_GroupData.Reset();
    m_SessionHeader.Reset();
    m_EventQueue.PurgeQueue();
    m_InUse = false;
    m_Dirty = false;
    m_HeldByDispatcher = false;
    m_TimerStarted = false;
    m_TimerExpired = false;
    m_FolderTime = 0;
    m_FirstEventTime = 0;
    m_FolderCounterValue = 0;
}

std::string SessionContainer::MakeFolderName(uint64_t folderTime, const std::string& sessionHeader)
{
    uint64_t word0 = 0x12345678;
    uint64_t word1 = 0x12345678;
    SpookyHash::Hash128(sessionHeader.data(), sessionHeader.size(), &word0, &word1);
    char name[48];
    snprintf(name, sizeof(name), "%llu.%08x", static_cast<unsigned long long>(folderTime), uint32_t(word0));
    return name;
}

void SessionContainer::ConvertFromFolderTime(uint64_t value, uint32_t& time, uint32_t& counter)
{
    time = uint32_t(value / kFolderTimeScale);
    counter = uint32_t(value % kFolderTimeScale);
}

uint64_t SessionContainer::ParseFolderTime(const std::string& name)
{
    uint64_t value = 0;
    for (const char c : name)
    {
        if (c < '0' || c > '9')
            break;
        const uint64_t digit = uint64_t(c - '0');
        // A stored name with more digits than a folder time holds parses as 0 (never expires, and
        // is deleted as unreadable when its files are not sound).
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

void SessionContainer::ConvertFromFolderTime(const std::string& name, uint32_t& time, uint32_t& counter)
{
    ConvertFromFolderTime(ParseFolderTime(name), time, counter);
}

bool SessionContainer::CreateAndOpenFile(const std::string& folder, const char* name, FileAccessor& file)
{
    const std::string path = AppendPathName(folder, name);
    if (!IsFileCreated(path))
        CreateFile(path);
    SetFileFlags(path, kArchivedFileFlags, kArchivedFileFlags);
    return file.Open(path.c_str(), kWritePermission, kNormalBehavior);
}

bool SessionContainer::ArchiveEventQueue(const std::string& folder, const char* name)
{
    FileAccessor file;
    if (!CreateAndOpenFile(folder, name, file))
        return false;
    const bool result = m_EventQueue.SaveToFile(file);
    file.Close();
    return result;
}

bool SessionContainer::ArchiveSessionHeader(const std::string& folder, const char* name, const SessionHeader& header)
{
    FileAccessor file;
    if (!CreateAndOpenFile(folder, name, file))
        return false;
    const bool result = header.SaveToFile(file);
    file.Close();
    return result;
}

bool SessionContainer::Archive()
{
    if (m_FolderName.empty())
    {
        if (m_FolderTime == 0)
            UpdateFirstAddEventTime();
        m_FolderName = MakeFolderName(m_FolderTime, m_SessionHeader.m_Text);
    }
    const std::string folder = FolderPath();
    if (!IsDirectoryCreated(folder) && !CreateDirectoryRecursive(folder))
        return false;
    const bool events = ArchiveEventQueue(folder, kEventFileName);
    const bool header = ArchiveSessionHeader(folder, kHeaderFileName, m_SessionHeader);
    if (!m_GroupData.IsEmpty())
        ArchiveSessionHeader(folder, kGroupFileName, m_GroupData);
    if (!events && !header)
        return false;
    m_Dirty = false;
    return true;
}

bool SessionContainer::RestoreEventQueue(const std::string& folder, const char* name, char* buffer, size_t bufferSize)
{
    FileAccessor file;
    const std::string path = AppendPathName(folder, name);
    if (!IsFileCreated(path) || !file.Open(path.c_str(), kReadPermission, kNormalBehavior))
        return false;
    const bool result = m_EventQueue.RestoreFromFile(file, buffer, bufferSize);
    file.Close();
    return result;
}

bool SessionContainer::RestoreSessionHeader(const std::string& folder, const char* name, SessionHeader& header)
{
    FileAccessor file;
    const std::string path = AppendPathName(folder, name);
    if (!IsFileCreated(path) || !file.Open(path.c_str(), kReadPermission, kNormalBehavior))
        return false;
    const bool result = header.RestoreFromFile(file);
    file.Close();
    return result;
}

bool SessionContainer::Restore(const std::string& name, char* buffer, size_t bufferSize)
{
    uint32_t time = 0;
    uint32_t counter = 0;
    m_FolderTime = ParseFolderTime(name);
    ConvertFromFolderTime(m_FolderTime, time, counter);
    m_FirstEventTime = time;
    m_FolderCounterValue = uint16_t(counter);
    m_FolderName = name;
    const std::string folder = FolderPath();
    // An oversized file is not read at all: the whole folder counts as unreadable.
    for (const char* file : {kEventFileName, kHeaderFileName, kGroupFileName})
    {
        const std::string path = AppendPathName(folder, file);
        if (IsFileCreated(path) && GetFileLength(path) > kMaxArchivedFileSize)
            return false;
    }
    const bool events = RestoreEventQueue(folder, kEventFileName, buffer, bufferSize);
    bool header = RestoreSessionHeader(folder, kHeaderFileName, m_SessionHeader);
    // The header is spliced into every body of the folder: only one JSON object is taken.
    if (header && !IsSingleJsonObject(m_SessionHeader.m_Text.data(), m_SessionHeader.m_Text.size()))
    {
        m_SessionHeader.Reset();
        header = false;
    }
    RestoreSessionHeader(folder, kGroupFileName, m_GroupData);
    if (!events && !header)
        return false;
    m_Dirty = false;
    return true;
}

bool SessionContainer::IsDispatched(const std::string& name) const
{
    return IsFileCreated(AppendPathName(AppendPathName(m_RootFolder, name), kDispatchedFileName));
}

void SessionContainer::MarkAsDispatched(const std::string& name) const
{
    FileAccessor file;
    if (CreateAndOpenFile(AppendPathName(m_RootFolder, name), kDispatchedFileName, file))
        file.Close();
}

bool SessionContainer::DeleteArchivedFolder(const std::string& folder)
{
    DeleteFileOrDirectoryIfExists(folder, true);
    return !IsPathCreated(folder);
}

void SessionContainer::ResetArchivedFile(const std::string& path)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kWritePermission, kNormalBehavior))
        return;
    uint64_t written = 0;
    file.Write(1, "\n", &written);
    file.Close();
}

bool SessionContainer::DeleteArchivedFile(const std::string& folder, const char* name, bool& locked)
{
    locked = false;
    const std::string path = AppendPathName(folder, name);
    if (!IsFileCreated(path))
        return true;
    if (DeleteFile(path))
        return true;
    locked = IsFileOrDirectoryInUse(path);
    // A file that stays is emptied of events, so that a later restore finds none in it.
    ResetArchivedFile(path);
    return DeleteFile(path);
}

void SessionContainer::HandleDeleteArchivedFolderError(const std::string& folder)
{
    if (!IsPathCreated(folder))
        return;
    m_FolderLocked = IsFileOrDirectoryInUse(folder);
    m_EventFileDeleted = DeleteArchivedFile(folder, kEventFileName, m_EventFileLocked);
    m_HeaderFileDeleted = DeleteArchivedFile(folder, kHeaderFileName, m_HeaderFileLocked);
}

bool SessionContainer::DeleteArchive(const std::string& name)
{
    m_FolderLocked = false;
    m_EventFileDeleted = false;
    m_EventFileLocked = false;
    m_HeaderFileDeleted = false;
    m_HeaderFileLocked = false;
    const std::string folder = AppendPathName(m_RootFolder, name);
    if (DeleteArchivedFolder(folder) || DeleteArchivedFolder(folder))
        return true;
    HandleDeleteArchivedFolderError(folder);
    return DeleteArchivedFolder(folder);
}

bool SessionContainer::GetSessionHeaderJsonData(const char* key, std::string& output) const
{
    if (m_SessionHeader.IsEmpty())
        return false;
    output.push_back('{');
    AppendQuoted(output, key);
    output.push_back(':');
    output.append(m_SessionHeader.m_Text);
    output.append("}\n");
    return true;
}

bool SessionContainer::GetSessionHeaderJsonArray(const char* key, std::string& output) const
{
    if (m_SessionHeader.IsEmpty())
        return false;
    AppendQuoted(output, key);
    output.push_back(':');
    output.append(m_SessionHeader.m_Text);
    return true;
}

size_t SessionContainer::GetJsonDataBlock(size_t count, const char* key, std::string& output,
                                          uint64_t& priorityCount) const
{
    priorityCount = 0;
    if (count == 0)
        return 0;
    output.clear();
    GetSessionHeaderJsonData(key, output);
    return m_EventQueue.GetEventsAsJsonData(count, output, priorityCount);
}

size_t SessionContainer::GetJsonArrayDataBlock(size_t count, const char* headerKey, const char* eventsKey,
                                               std::string& output, uint64_t& priorityCount) const
{
    priorityCount = 0;
    if (count == 0)
        return 0;
    output.assign("{");
    if (GetSessionHeaderJsonArray(headerKey, output))
        output.push_back(',');
    AppendQuoted(output, eventsKey);
    output.push_back(':');
    const size_t written = m_EventQueue.GetEventsAsJsonArray(count, output, priorityCount);
    output.push_back('}');
    return written;
}

size_t SessionContainer::GetDeleteErrorJsonDataBlock(const char* headerKey, const char* eventsKey,
                                                     std::string& output) const
{
    output.assign("{");
    if (GetSessionHeaderJsonArray(headerKey, output))
        output.push_back(',');
    AppendQuoted(output, eventsKey);
    output.append(":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{\"path\":");
    AppendQuoted(output, m_RootFolder.c_str());
    output.append(",\"folder\":");
    AppendQuoted(output, m_FolderName.c_str());
    output.append(",\"files\":[{\"name\":\"e\",\"result\":");
    output.append(m_EventFileDeleted ? "1" : "0");
    output.append(",\"locked\":");
    output.append(m_EventFileLocked ? "1" : "0");
    output.append("},{\"name\":\"s\",\"result\":");
    output.append(m_HeaderFileDeleted ? "1" : "0");
    output.append(",\"locked\":");
    output.append(m_HeaderFileLocked ? "1" : "0");
    output.append("}]}}]}");
    return 1;
}

} // namespace CloudWebService
} // namespace TavloEngine
