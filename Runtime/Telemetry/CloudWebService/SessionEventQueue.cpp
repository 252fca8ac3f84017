#include "Runtime/Telemetry/CloudWebService/SessionEventQueue.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Persistence/FileSystem/FileAccessor.h"

namespace TavloEngine
{
namespace CloudWebService
{
namespace
{
const char kLineTerminator = '\n';

// Nesting deeper than this ends the parse, which bounds the recursive reader's stack; the
// pipeline's own lines nest a few levels.
const int kMaxNestingDepth = 256;

// Accepts every value; only the kind of the root is kept.
struct RootKindHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RootKindHandler>
{
    bool Default()
    {
        if (depth == 0)
            rootIsObject = false;
        return true;
    }
    bool StartObject()
    {
        if (depth++ == 0)
            rootIsObject = true;
        return depth <= kMaxNestingDepth;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
    bool StartArray()
    {
        if (depth++ == 0)
            rootIsObject = false;
        return depth <= kMaxNestingDepth;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
    int depth = 0;
    bool rootIsObject = false;
};

// IsSingleJsonObject over text the caller no longer needs: strings are decoded in place instead of
// being copied aside. The text ends with a NUL at text[length], and a NUL inside it is refused (no
// JSON text holds one, and the in-place reader would stop there).
bool IsSingleJsonObjectInPlace(char* text, size_t length)
{
    if (length == 0 || memchr(text, '\0', length) != nullptr)
        return false;
    rapidjson::InsituStringStream stream(text);
    RootKindHandler handler;
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseInsituFlag>(stream, handler);
    return !result.IsError() && handler.rootIsObject;
}
} // namespace

bool IsSingleJsonObject(const char* text, size_t length)
{
    if (length == 0)
        return false;
    rapidjson::MemoryStream stream(text, length);
    RootKindHandler handler;
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse(stream, handler);
    return !result.IsError() && handler.rootIsObject;
}

bool SessionHeader::SaveToFile(FileAccessor& file) const
{
    uint64_t written = 0;
    return file.Write(m_Text.size(), m_Text.data(), &written) && written == m_Text.size();
}

bool SessionHeader::RestoreFromFile(FileAccessor& file)
{
    const uint64_t size = file.Size();
    if (size == 0 || size > kMaxArchivedFileSize)
        return false;
    std::string text(size_t(size), '\0');
    uint64_t read = 0;
    if (!file.Read(size, text.data(), &read) || read != size)
        return false;
    m_Text.swap(text);
    return true;
}

bool SessionEventQueue::AddEvent(CloudEventInfo* info)
{
    info->AddRef();
    return InternalAddEvent(info);
}

bool SessionEventQueue::InternalAddEvent(CloudEventInfo* info)
{
    m_Events.push_back(info);
    if ((info->m_EventFlags & kCloudEventFlagHighPriority) != 0)
        ++m_PriorityCount;
    return true;
}

void SessionEventQueue::PurgeQueue()
{
    for (CloudEventInfo* info : m_Events)
        info->Release();
    m_Events.clear();
    m_PriorityCount = 0;
}

void SessionEventQueue::PurgeItems(size_t count)
{
    count = std::min(count, m_Events.size());
    for (size_t i = 0; i < count; ++i)
    {
        if ((m_Events[i]->m_EventFlags & kCloudEventFlagHighPriority) != 0)
            --m_PriorityCount;
        m_Events[i]->Release();
    }
    m_Events.erase(m_Events.begin(), m_Events.begin() + std::ptrdiff_t(count));
}

bool SessionEventQueue::SaveToFile(FileAccessor& file) const
{
    size_t size = 0;
    for (const CloudEventInfo* info : m_Events)
        size += info->m_EventData.size() + 13; // "(4294967295)" and the line feed at most
    std::string text;
    text.reserve(size);
    for (const CloudEventInfo* info : m_Events)
    {
        if (info->m_EventFlags != 0)
        {
            char prefix[16];
            const int length = snprintf(prefix, sizeof(prefix), "(%u)", info->m_EventFlags);
            text.append(prefix, size_t(length));
        }
        text.append(info->m_EventData);
        text.push_back(kLineTerminator);
    }
    uint64_t written = 0;
    file.Write(text.size(), text.data(), &written);
    return !m_Events.empty();
}

bool SessionEventQueue::ParseEventData(std::string& line)
{
    if (line.empty())
        return false;
    uint32_t flags = 0;
    size_t jsonStart = 0;
    unsigned value = 0;
    if (line[0] == '(')
    {
        const size_t close = line.find(')');
        if (close != std::string::npos && sscanf(line.c_str(), "(%u)", &value) == 1)
        {
            flags = value;
            jsonStart = close + 1;
        }
    }
    // A line the pipeline wrote holds one object (or, after a flags prefix, nothing); anything else
    // would be spliced into every later request body. The text is kept before the check uses it up.
    CloudEventInfo* info = CloudEventInfo::Create();
    info->m_EventData.assign(line, jsonStart, std::string::npos);
    const size_t jsonLength = line.size() - jsonStart;
    if (jsonLength != 0 && !IsSingleJsonObjectInPlace(&line[jsonStart], jsonLength))
    {
        info->Release();
        return false;
    }
    info->m_EventFlags = flags;
    return InternalAddEvent(info);
}

void SessionEventQueue::ExtractEventData(const char* bytes, size_t length, std::string& pending)
{
    size_t start = 0;
    while (start < length)
    {
        const void* found = memchr(bytes + start, kLineTerminator, length - start);
        if (found == nullptr)
        {
            pending.append(bytes + start, length - start);
            return;
        }
        const size_t end = size_t(static_cast<const char*>(found) - bytes);
        pending.append(bytes + start, end - start);
        ParseEventData(pending);
        pending.clear();
        start = end + 1;
    }
}

bool SessionEventQueue::RestoreFromFile(FileAccessor& file, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    PurgeQueue();
    const uint64_t size = file.Size();
    if (size == 0 || size > kMaxArchivedFileSize)
        return false;
    std::string pending;
    uint64_t left = size;
    while (left != 0)
    {
        const uint64_t chunk = std::min<uint64_t>(bufferSize, left);
        uint64_t read = 0;
        if (!file.Read(chunk, buffer, &read) || read == 0)
            return false;
        ExtractEventData(buffer, size_t(read), pending);
        left -= std::min(read, left);
    }
    return true;
}

size_t SessionEventQueue::GetEventsAsJsonData(size_t count, std::string& output, uint64_t& priorityCount) const
{
    priorityCount = 0;
    size_t written = 0;
    count = std::min(count, m_Events.size());
    for (size_t i = 0; i < count; ++i)
    {
        const CloudEventInfo* info = m_Events[i];
        if (info->m_EventData.empty())
            continue;
        output.append(info->m_EventData);
        output.push_back(kLineTerminator);
        if ((info->m_EventFlags & kCloudEventFlagHighPriority) != 0)
            ++priorityCount;
        ++written;
    }
    return written;
}

size_t SessionEventQueue::GetEventsAsJsonArray(size_t count, std::string& output, uint64_t& priorityCount) const
{
    priorityCount = 0;
    size_t written = 0;
    count = std::min(count, m_Events.size());
    size_t size = output.size() + 2;
    for (size_t i = 0; i < count; ++i)
        size += m_Events[i]->m_EventData.size() + 1;
    output.reserve(size + 1); // and the caller's closing brace
    output.push_back('[');
    for (size_t i = 0; i < count; ++i)
    {
        const CloudEventInfo* info = m_Events[i];
        if (info->m_EventData.empty())
            continue;
        if (written != 0)
            output.push_back(',');
        output.append(info->m_EventData);
        if ((info->m_EventFlags & kCloudEventFlagHighPriority) != 0)
            ++priorityCount;
        ++written;
    }
    output.push_back(']');
    return written;
}

} // namespace CloudWebService
} // namespace TavloEngine
