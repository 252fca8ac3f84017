#pragma once
// Seeds of the telemetry harnesses, made by the pipeline's own writers: session containers archived
// by SessionContainer::Archive, and response-header texts of the shapes a collector sends.
#include <string>
#include <vector>

#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/SessionContainer.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// One archive input: a flags byte (bit 0: a "g" file, bit 1: a "d" marker), then the "e", "s" and
// "g" files, each behind its 32-bit length.
inline Bytes SessionArchiveInput(const std::string& events, const std::string& header, const std::string* group,
                                 bool dispatched)
{
    Bytes bytes;
    bytes.push_back(uint8_t((group != nullptr ? 1 : 0) | (dispatched ? 2 : 0)));
    for (const std::string* part : {&events, &header, group})
    {
        const std::string text = part != nullptr ? *part : std::string();
        Append(bytes, uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

// Archives made by the pipeline: the folder's files read back into archive inputs.
inline std::vector<Bytes> ArchivedSessionSeeds(const std::string& scratch)
{
    using namespace TavloEngine::CloudWebService;
    struct Event
    {
        const char* json;
        uint32_t flags;
    };
    struct Case
    {
        const char* header;
        const char* group;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {R"({"sessionid":"1","platform":"Linux"})", "", {{R"({"type":"appStart.v1","msg":{"ts":1000}})", 1}}},
        {R"({"s":2})", "2", {{R"({"type":"custom.v2","msg":{"ts":5,"name":"a"}})", 0}, {"{}", 2}, {"{}", 3}}},
        {"", "3|http://127.0.0.1:1/c", {{R"({"type":"x"})", 0}}},
    };
    std::vector<Bytes> seeds;
    for (const Case& c : cases)
    {
        SessionContainer container;
        container.m_RootFolder = scratch;
        container.m_SessionHeader.m_Text = c.header;
        container.m_GroupData.m_Text = c.group;
        for (const Event& e : c.events)
        {
            CloudEventInfo* info = CloudEventInfo::Create();
            info->m_EventData = e.json;
            info->m_EventFlags = e.flags;
            container.AddEvent(info);
            info->Release();
        }
        if (!container.Archive())
            continue;
        std::string events, header, group;
        ReadStringFromFile(&events, container.FolderPath() + "/e");
        ReadStringFromFile(&header, container.FolderPath() + "/s");
        const bool hasGroup = ReadStringFromFile(&group, container.FolderPath() + "/g");
        seeds.push_back(SessionArchiveInput(events, header, hasGroup ? &group : nullptr, false));
        container.DeleteArchive(container.m_FolderName);
    }
    return seeds;
}

inline std::vector<std::string> RestResponseSeeds()
{
    return {
        "HTTP/1.1 200 OK\r\n\r\nContent-Type: application/json\r\n\r\nETag: \"abc\"\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /b\r\nHTTP/1.1 200 OK\r\nETag: x\r\n",
        "HTTP/1.1 304 Not Modified\r\n\r\nETag: tag-1\r\n\r\n",
        "etag: lower\n",
    };
}
} // namespace fuzz
