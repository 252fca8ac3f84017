#pragma once
// SessionHeader: one stored text (the session info JSON, or a container's group key).
// SessionEventQueue: the ordered event records of one container, holding one reference on each,
// with its line file: one line per event, "(flags)" in front when the flags are not 0.
//
// Neither carries a lock: a queue is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

class FileAccessor;

namespace TavloEngine
{
namespace CloudWebService
{
// The most bytes a stored file of a container may hold; a larger one makes the folder unreadable.
static const uint64_t kMaxArchivedFileSize = 4ull * 1024 * 1024;

// Whether text is exactly one JSON object (what the pipeline's own writer makes).
bool IsSingleJsonObject(const char* text, size_t length);

class SessionHeader
{
public:
    bool SaveToFile(FileAccessor& file) const;
    // False for an empty file (the text stays as it was) or one over the size bound.
    bool RestoreFromFile(FileAccessor& file);
    void Reset() { m_Text.clear(); }
    bool IsEmpty() const { return m_Text.empty(); }

    std::string m_Text;
};

class SessionEventQueue
{
public:
    SessionEventQueue() = default;
    SessionEventQueue(const SessionEventQueue&) = delete;
    SessionEventQueue& operator=(const SessionEventQueue&) = delete;
    ~SessionEventQueue() { PurgeQueue(); }

    // Adds a reference and appends.
    bool AddEvent(CloudEventInfo* info);
    // Appends, taking over the caller's reference.
    bool InternalAddEvent(CloudEventInfo* info);
    void PurgeQueue();
    // Drops the first min(count, size) records.
    void PurgeItems(size_t count);

    // Writes the line file; true when the queue held a record.
    bool SaveToFile(FileAccessor& file) const;
    // Reads a line file through buffer; a last line without a line feed is never parsed. Lines
    // whose JSON is not one object (an edited archive) are dropped.
    bool RestoreFromFile(FileAccessor& file, char* buffer, size_t bufferSize);
    // One line without its line feed into a record; false for an empty or rejected line.
    // Takes one line; the line's text is used up by the check (decoded in place).
    bool ParseEventData(std::string& line);
    // Splits bytes at line feeds, parsing each finished line; the rest stays in pending.
    void ExtractEventData(const char* bytes, size_t length, std::string& pending);

    // The non-empty JSON texts of the first min(count, size) records, one line each (or as one JSON
    // array); priorityCount becomes how many written had the high-priority flag. Returns the count
    // written.
    size_t GetEventsAsJsonData(size_t count, std::string& output, uint64_t& priorityCount) const;
    size_t GetEventsAsJsonArray(size_t count, std::string& output, uint64_t& priorityCount) const;

    size_t Size() const { return m_Events.size(); }
    bool Empty() const { return m_Events.empty(); }
    uint64_t PriorityCount() const { return m_PriorityCount; }
    CloudEventInfo* At(size_t index) const { return m_Events[index]; }

private:
    std::vector<CloudEventInfo*> m_Events;
    uint64_t m_PriorityCount = 0;
};

} // namespace CloudWebService
} // namespace TavloEngine
