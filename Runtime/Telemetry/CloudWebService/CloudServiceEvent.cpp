/*
 * Serialises telemetry events and manages the counted records that hold the resulting text.
 * MakeCloudEventInfo stamps the event, has it write its envelope into a new record and copies the
 * flags, after which the record no longer needs the event.
 */
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

#include <cstdio>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace CloudWebService
{
CloudServiceEvent::CloudServiceEvent(const char* name, CloudEventFlags flags)
    : m_EventName(name != nullptr ? name : ""), m_EventFlags(flags)
{
}

void CloudServiceEvent::ToJsonString(JSONWrite& writer)
{
    writer.Transfer(m_Timestamp, "ts");
}

void CloudServiceEvent::ToJsonString(std::string& output, unsigned version, const char* prefix)
{
    JSONWrite writer(kNoTransferInstructionFlags);
    if (version != 0)
    {
        char buffer[32];
        core::string type;
        if (prefix != nullptr)
        {
            type.assign(prefix, strlen(prefix));
            type.append(".", 1);
        }
        type.append(m_EventName.data(), m_EventName.size());
        // Prefix "game", name "custom" and version 2 give the type "game.custom.v2". The longest
        // suffix is 12 characters, so it fits the buffer.
        const int length = snprintf(buffer, sizeof(buffer), ".v%u", version);
        type.append(buffer, size_t(length));
        writer.Transfer(type, "type");
        writer.BeginMetaGroup("msg");
        // This is the virtual overload, so a derived event's own fields land inside "msg".
        ToJsonString(writer);
        writer.EndMetaGroup();
    }
    else
    {
        core::string type(m_EventName.data(), m_EventName.size());
        writer.Transfer(type, "type");
        ToJsonString(writer);
    }
    core::string text;
    writer.OutputToString(text, false);
    output.assign(text.c_str(), text.size());
}

CloudEventInfo* CloudEventInfo::Create()
{
    return TAVLO_NEW(CloudEventInfo, kMemCloudService)();
}

void CloudEventInfo::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(this, kMemCloudService);
}

CloudEventInfo* MakeCloudEventInfo(CloudServiceEvent& event, unsigned version, const char* prefix, int32_t kind,
                                   uint64_t nowMilliseconds)
{
    CloudEventInfo* info = CloudEventInfo::Create();
    // The timestamp is part of the serialised text, so it has to be set before ToJsonString.
    event.SetTimestamp(nowMilliseconds);
    event.ToJsonString(info->m_EventData, version, prefix);
    info->m_EventFlags = event.GetEventFlags();
    info->m_Kind = kind;
    return info;
}

} // namespace CloudWebService
} // namespace TavloEngine
