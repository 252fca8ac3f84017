/*
 * Moves the remembered values between members and JSON through a pair of virtual hooks. Restore
 * and ToJsonString set up the reader or writer and call the hook; the derived overrides run the
 * base hook first and then add their own keys to the same object. Each key text must be the same
 * on the reading and the writing side, or that value is lost at the next start.
 */
#include "Runtime/Telemetry/Connect/PersistentValues.h"

#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Connect
{
void BasePersistentValues::Reset()
{
    m_AppInfoHash = 0;
    m_AppInstalled = false;
    m_ConfigETag.clear();
}

void BasePersistentValues::TransferBaseValues(JSONRead& reader)
{
    reader.Transfer(m_ConfigETag, "config_etag");
    reader.Transfer(m_AppInfoHash, "app_info_hash");
    reader.Transfer(m_AppInstalled, "app_installed");
    reader.Transfer(m_EngineVersion, "engine_ver");
    reader.Transfer(m_AppVersion, "app_ver");
}

void BasePersistentValues::RestoreValues(JSONRead& reader)
{
    TransferBaseValues(reader);
}

void BasePersistentValues::SaveValues(JSONWrite& writer)
{
    writer.Transfer(m_ConfigETag, "config_etag");
    writer.Transfer(m_AppInfoHash, "app_info_hash");
    writer.Transfer(m_AppInstalled, "app_installed");
    writer.Transfer(m_EngineVersion, "engine_ver");
    writer.Transfer(m_AppVersion, "app_ver");
}

bool BasePersistentValues::Restore(const core::string& text)
{
    // Leaves before a reader exists, so the members keep the values they had.
    if (text.empty())
        return false;
    JSONRead reader(text.c_str(), text.size(), kNoTransferInstructionFlags);
    RestoreValues(reader);
    return true;
}

void BasePersistentValues::ToJsonString(core::string& out)
{
    JSONWrite writer(kNoTransferInstructionFlags);
    SaveValues(writer);
    // Cleared first, so nothing the caller left in the string can stay beside the new document.
    out.clear();
    writer.OutputToString(out, false);
}

void PersistentValues::Reset()
{
    BasePersistentValues::Reset();
    m_CustomEventTime = 0;
    m_CustomEventCount = 0;
}

void PersistentValues::RestoreValues(JSONRead& reader)
{
    BasePersistentValues::RestoreValues(reader);
    reader.Transfer(m_CustomEventTime, "custom_event_time");
    reader.Transfer(m_CustomEventCount, "custom_event_count");
}

void PersistentValues::SaveValues(JSONWrite& writer)
{
    BasePersistentValues::SaveValues(writer);
    writer.Transfer(m_CustomEventTime, "custom_event_time");
    writer.Transfer(m_CustomEventCount, "custom_event_count");
}

} // namespace Connect
} // namespace TavloEngine
