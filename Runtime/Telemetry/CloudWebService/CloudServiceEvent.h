#pragma once
// CloudServiceEvent: a telemetry event that turns itself into one compact JSON line in the upload
// envelope. CloudEventInfo: the reference-counted record that carries that line through the upload
// pipeline (queue, archive, dispatcher); the pipeline never holds the event objects themselves.
//
// Records are shared between the main thread (their creator) and the service's worker thread; the
// count is atomic and whichever holder drops the last reference frees the record.
#include <atomic>
#include <cstdint>
#include <string>

class JSONWrite;

namespace TavloEngine
{
namespace CloudWebService
{
enum CloudEventFlags : uint32_t
{
    kCloudEventFlagNone = 0,
    // Closes the collecting container as soon as the event is added.
    kCloudEventFlagHighPriority = 1,
    // Writes the collecting container to disk as soon as the event is added.
    kCloudEventFlagCacheImmediately = 2
};

class CloudServiceEvent
{
public:
    CloudServiceEvent() = default;
    CloudServiceEvent(const char* name, CloudEventFlags flags);
    virtual ~CloudServiceEvent() = default;

    // Writes the event's fields into the writer's current object; "ts" first, derived events after.
    virtual void ToJsonString(JSONWrite& writer);
    // The whole envelope as one compact line, replacing output. Version 0 puts the fields beside
    // "type" and ignores the prefix; any other version nests them under "msg".
    void ToJsonString(std::string& output, unsigned version, const char* prefix = nullptr);

    const std::string& GetEventName() const { return m_EventName; }
    CloudEventFlags GetEventFlags() const { return m_EventFlags; }
    uint64_t GetTimestamp() const { return m_Timestamp; }
    // Milliseconds since the epoch in UTC; set by whoever queues the event, just before serialising.
    void SetTimestamp(uint64_t milliseconds) { m_Timestamp = milliseconds; }

protected:
    std::string m_EventName;
    CloudEventFlags m_EventFlags = kCloudEventFlagNone;
    uint64_t m_Timestamp = 0;
};

class SessionEventManager;

// Kinds of record: how the event's protocol version relates to the client's, which decides its
// container group and its body format.
enum CloudEventKind : int32_t
{
    kCloudEventKindCurrent = 0,
    kCloudEventKindVersionZero = 1,
    kCloudEventKindOtherVersion = 2,
    // Carries its own destination in m_Url and is sent alone.
    kCloudEventKindOwnUrl = 3
};

struct CloudEventInfo
{
    std::string m_EventData;
    std::string m_Url;
    uint32_t m_EventFlags = 0;
    SessionEventManager* m_Owner = nullptr;
    int32_t m_Kind = kCloudEventKindCurrent;
    std::atomic<int32_t> m_RefCount{1};

    // A record with one reference, made with the CloudService memory label.
    static CloudEventInfo* Create();
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the holder that brings the count to zero frees the record.
    void Release();
};

// Fills a new record from an event: timestamp now, envelope with the version and prefix, the
// event's flags and the given kind. The caller owns the one reference.
CloudEventInfo* MakeCloudEventInfo(CloudServiceEvent& event, unsigned version, const char* prefix, int32_t kind,
                                   uint64_t nowMilliseconds);

} // namespace CloudWebService
} // namespace TavloEngine
