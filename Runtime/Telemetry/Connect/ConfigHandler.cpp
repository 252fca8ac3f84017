#include "Runtime/Telemetry/Connect/ConfigHandler.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Web/JSONRead.h"

namespace TavloEngine
{
namespace Connect
{
ConfigHandler* ConfigHandler::Create()
{
    return TAVLO_NEW_ALIGNED(ConfigHandler, kMemDefault, 16)();
}

void ConfigHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(this, kMemDefault);
}

ConfigListeners& ConfigHandler::GetListeners(const TavloStr& key)
{
    return m_Listeners[key];
}

void ConfigHandler::ConfigChanged(const TavloStr& text)
{
    JSONRead reader(text.c_str(), text.size(), kNoTransferInstructionFlags);
    if (reader.HasParseError() || reader.GetRootType() != rapidjson::kObjectType)
        return;
    for (const auto& [key, listeners] : m_Listeners)
    {
        if (listeners.GetNumRegistered() == 0 || reader.GetValueNodeForKey(key.c_str()) == nullptr)
            continue;
        listeners.Invoke(key, reader);
    }
}

} // namespace Connect
} // namespace TavloEngine
