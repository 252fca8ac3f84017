#pragma once
// SessionContainer: one batch of queued events sharing a session header (and a group), held in
// memory and mirrored in a folder "<folder time>.<header hash>" under the service's ArchivedEvents
// folder. The folder holds "e" (the event lines), "s" (the session header), "g" (the group key,
// only when there is one) and "d" (an empty marker: the events were sent, only the deletion failed).
// A folder survives a restart and is restored and uploaded on the next run.
//
// No lock: a container is used by one thread at a time (the service's worker thread).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Telemetry/CloudWebService/SessionEventQueue.h"

class FileAccessor;

namespace TavloEngine
{
namespace CloudWebService
{
class SessionEventManager;

class SessionContainer
{
public:
    SessionContainer() = default;
    SessionContainer(const SessionContainer&) = delete;
    SessionContainer& operator=(const SessionContainer&) = delete;

    // Adds a reference to the record; the first event sets the folder time.
    bool AddEvent(CloudEventInfo* info);
    void UpdateFirstAddEventTime();
    void PurgeAllEvents();
    void PurgeEvents(size_t count);
    // Empties the container and frees its slot; root folder, owner and index stay.
    void ResetData();

    // Writes the folder (named on the first call); true and clean when "e" or "s" was written.
    bool Archive();
    // Reads root/name; true when "e" or "s" was read. A folder whose files exceed the size bound is
    // unreadable.
    bool Restore(const std::string& name, char* buffer, size_t bufferSize);
    bool IsDispatched(const std::string& name) const;
    void MarkAsDispatched(const std::string& name) const;
    // Deletes root/name (three attempts, with a diagnosis after the second); true when it is gone.
    bool DeleteArchive(const std::string& name);

    // Request bodies. Stored texts are appended as they are: the restore has already refused
    // anything that is not one JSON object.
    bool GetSessionHeaderJsonData(const char* key, std::string& output) const;
    bool GetSessionHeaderJsonArray(const char* key, std::string& output) const;
    size_t GetJsonDataBlock(size_t count, const char* key, std::string& output, uint64_t& priorityCount) const;
    size_t GetJsonArrayDataBlock(size_t count, const char* headerKey, const char* eventsKey, std::string& output,
                                 uint64_t& priorityCount) const;
    size_t GetDeleteErrorJsonDataBlock(const char* headerKey, const char* eventsKey, std::string& output) const;

    static uint64_t ConvertToFolderTime(uint64_t time, uint32_t counter) { return time * 100000 + counter; }
    static void ConvertFromFolderTime(uint64_t value, uint32_t& time, uint32_t& counter);
    // The leading decimal digits of a folder name (what follows is ignored), converted.
    static void ConvertFromFolderTime(const std::string& name, uint32_t& time, uint32_t& counter);
    static uint64_t ParseFolderTime(const std::string& name);
    static uint16_t GetIndexFromDataId(uint64_t dataId) { return uint16_t(dataId & 0xFFFF); }
    // The folder name for a folder time and a session header text.
    static std::string MakeFolderName(uint64_t folderTime, const std::string& sessionHeader);
    // The process-wide counter that tells apart folders of the same second; wraps after 65535.
    static uint16_t GetFolderCounter() { return s_FolderCounter; }
    static void SetFolderCounter(uint16_t value) { s_FolderCounter = value; }

    uint64_t GetDataId() const { return uint64_t(m_FirstEventTime) << 32 | m_SlotIndex; }
    std::string FolderPath() const;

    std::string m_RootFolder;
    std::string m_FolderName;
    SessionEventManager* m_Owner = nullptr;
    SessionHeader m_GroupData;
    SessionHeader m_SessionHeader;
    SessionEventQueue m_EventQueue;
    bool m_InUse = false;
    bool m_Dirty = false;
    bool m_HeldByDispatcher = false;
    bool m_TimerStarted = false;
    // Set by the main thread's timer check, read by the worker's timer job.
    std::atomic<bool> m_TimerExpired{false};
    uint64_t m_FolderTime = 0;
    uint16_t m_SlotIndex = 0;
    uint32_t m_FirstEventTime = 0;
    uint16_t m_FolderCounterValue = 0;
    bool m_FolderLocked = false;
    bool m_EventFileDeleted = false;
    bool m_EventFileLocked = false;
    bool m_HeaderFileDeleted = false;
    bool m_HeaderFileLocked = false;

private:
    static bool CreateAndOpenFile(const std::string& folder, const char* name, FileAccessor& file);
    bool ArchiveEventQueue(const std::string& folder, const char* name);
    bool ArchiveSessionHeader(const std::string& folder, const char* name, const SessionHeader& header);
    bool RestoreEventQueue(const std::string& folder, const char* name, char* buffer, size_t bufferSize);
    static bool RestoreSessionHeader(const std::string& folder, const char* name, SessionHeader& header);
    static bool DeleteArchivedFile(const std::string& folder, const char* name, bool& locked);
    static void ResetArchivedFile(const std::string& path);
    void HandleDeleteArchivedFolderError(const std::string& folder);
    static bool DeleteArchivedFolder(const std::string& folder);

    static uint16_t s_FolderCounter;
};

} // namespace CloudWebService
} // namespace TavloEngine
