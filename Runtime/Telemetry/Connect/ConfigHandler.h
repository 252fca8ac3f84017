#pragma once
// ConfigHandler: hands the server's configuration document to the consumers of its top-level
// sections. The document is parsed once per delivery; for every section present, the listeners of
// that section's key are called in key order (byte-wise), each in registration order, with the
// reader positioned at the root. A document that does not parse, or whose root is no object, calls
// nobody.
//
// No lock: registration happens on the main thread while no document is delivered; delivery runs
// on the caller's thread. The reference count is the only member changed atomically.
#include <atomic>
#include <map>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Containers/TavloStr.h"

class JSONRead;

namespace TavloEngine
{
namespace Connect
{
using ConfigListeners = CallbackArray2<const TavloStr&, JSONRead&>;

class ConfigHandler
{
public:
    // A handler with one reference, held by the creator.
    static ConfigHandler* Create();

    // The listener array of the key, created empty on first use. Registration appends to it.
    ConfigListeners& GetListeners(const TavloStr& key);
    // Parses the document and calls the listeners of each section present.
    void ConfigChanged(const TavloStr& text);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference frees the handler.
    void Release();

    // Through Release only.
    ~ConfigHandler() = default;

private:
    ConfigHandler() = default;

    std::map<TavloStr, ConfigListeners> m_Listeners;
    std::atomic<int32_t> m_RefCount{1};
};

} // namespace Connect
} // namespace TavloEngine
