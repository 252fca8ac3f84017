#pragma once
// What the connect client remembers from one run to the next (the saved configuration's ETag, the
// installation it last reported and the analytics custom-event window), as one compact JSON
// object. Restoring reads only the keys present and converts them by the reader's rules, so a
// document that is not an object changes nothing. Owned by the connect client; not thread-safe.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

class JSONRead;
class JSONWrite;

namespace TavloEngine
{
namespace Connect
{
class BasePersistentValues
{
public:
    BasePersistentValues() = default;
    virtual ~BasePersistentValues() = default;

    // Installation hash, installed flag and ETag back to their defaults; the versions are kept, so
    // a later start still sees a version change against them.
    virtual void Reset();
    virtual void RestoreValues(JSONRead& reader);
    virtual void SaveValues(JSONWrite& writer);

    // False for an empty text; otherwise reads what the text holds and answers true.
    bool Restore(const core::string& text);
    // Replaces out with the compact document.
    void ToJsonString(core::string& out);

    core::string m_ConfigETag;
    core::string m_EngineVersion;
    core::string m_AppVersion;
    uint32_t m_AppInfoHash = 0;
    bool m_AppInstalled = false;

protected:
    void TransferBaseValues(JSONRead& reader);
};

class PersistentValues : public BasePersistentValues
{
public:
    void Reset() override;
    void RestoreValues(JSONRead& reader) override;
    void SaveValues(JSONWrite& writer) override;

    // Start of the hourly custom-event window (UTC milliseconds) and the events sent in it.
    uint64_t m_CustomEventTime = 0;
    uint32_t m_CustomEventCount = 0;
};

} // namespace Connect
} // namespace TavloEngine
