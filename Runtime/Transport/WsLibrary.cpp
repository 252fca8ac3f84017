/*
 * Opens the WebSocket library with dlopen and shares one table of its function pointers among
 * counted holders. The first acquire tries the main name, then the fallback, and fills the table
 * by symbol name; later ones only raise the count. The release that brings the count to zero
 * empties the table and closes the handle. A failed acquire takes no hold, so it needs no release.
 */
#include "Runtime/Transport/WsLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace SKIV
{
namespace
{
constexpr const char kWsLibraryName[] = "libwebsockets.so.17";
constexpr const char kWsLibraryFallback[] = "libwebsockets.so";

// Holders are made on the caller's thread and dropped on it, but tests and tools make them on
// several: the count, the handle and the table change together under the lock.
std::mutex s_WsLibraryLock;
void* s_WsLibraryHandle = nullptr;
int s_WsLibraryHolders = 0;
WsLibrary s_WsLibrary = {};
std::string s_WsLibraryName = kWsLibraryName;
std::string s_WsLibraryFallback = kWsLibraryFallback;

struct WsLibrarySlot
{
    const char* name;
    void** slot;
};

template<typename Function>
WsLibrarySlot Slot(const char* name, Function& function)
{
    // The slot is the table member's own address seen as a void*, so storing dlsym's result
    // through it sets the typed pointer.
    return {name, reinterpret_cast<void**>(&function)};
}

bool ResolveWsLibrary(void* handle, std::string* missing)
{
    WsLibrary& l = s_WsLibrary;
    const WsLibrarySlot slots[] = {
        Slot("lws_create_context", l.createContext),
        Slot("lws_context_destroy", l.contextDestroy),
        Slot("lws_context_user", l.contextUser),
        Slot("lws_get_context", l.getContext),
        Slot("lws_get_vhost_by_name", l.getVhostByName),
        Slot("lws_get_vhost_listen_port", l.getVhostListenPort),
        Slot("lws_service", l.service),
        Slot("lws_set_log_level", l.setLogLevel),
        Slot("lws_callback_on_writable", l.callbackOnWritable),
        Slot("lws_close_reason", l.closeReason),
        Slot("lws_is_final_fragment", l.isFinalFragment),
        Slot("lws_remaining_packet_payload", l.remainingPacketPayload),
        Slot("lws_write", l.write),
    };
    // Stops at the first symbol not found, leaving the table partly filled: without lws_service,
    // the six entries before it are set and those after it stay null. The caller must clear it.
    for (const WsLibrarySlot& s : slots)
    {
        *s.slot = dlsym(handle, s.name);
        if (*s.slot == nullptr)
        {
            *missing = s.name;
            return false;
        }
    }
    return true;
}
} // namespace

const WsLibrary* AcquireWsLibrary()
{
    std::lock_guard<std::mutex> lock(s_WsLibraryLock);
    if (s_WsLibraryHolders > 0)
    {
        ++s_WsLibraryHolders;
        return &s_WsLibrary;
    }
    std::string tried = s_WsLibraryName;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols out of the lookup for libraries loaded afterwards.
    void* handle = dlopen(s_WsLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && !s_WsLibraryFallback.empty())
    {
        tried = s_WsLibraryFallback;
        handle = dlopen(s_WsLibraryFallback.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr)
    {
        // Read once and kept, since dlerror clears its message when read.
        const char* reason = dlerror();
        ErrorString(Format("Cannot load the WebSocket library %s (%s): no WebSocket host can be made",
                           s_WsLibraryName.c_str(), reason != nullptr ? reason : "not found")
                        .c_str());
        return nullptr;
    }
    std::string missing;
    if (!ResolveWsLibrary(handle, &missing))
    {
        // Emptied before the close, so no entry points into unmapped code.
        s_WsLibrary = {};
        dlclose(handle);
        ErrorString(
            Format("The WebSocket library %s has no %s: no WebSocket host can be made", tried.c_str(), missing.c_str())
                .c_str());
        return nullptr;
    }
    // Set only once the table is complete; after a failure the count is still 0 and the next
    // acquire tries again.
    s_WsLibraryHandle = handle;
    s_WsLibraryHolders = 1;
    return &s_WsLibrary;
}

void ReleaseWsLibrary()
{
    std::lock_guard<std::mutex> lock(s_WsLibraryLock);
    if (s_WsLibraryHolders <= 0)
        return;
    // With two holders, the first release goes from 2 to 1 and stops here; the second reaches 0
    // and unloads.
    if (--s_WsLibraryHolders > 0)
        return;
    // Its log hook points into the engine, which outlives it: nothing of it is called any more.
    s_WsLibrary = {};
    dlclose(s_WsLibraryHandle);
    s_WsLibraryHandle = nullptr;
}

const WsLibrary& LoadedWsLibrary()
{
    // Takes no lock: the table changes only while nobody holds the library, so the caller's hold
    // keeps it steady.
    return s_WsLibrary;
}

bool IsWsLibraryLoaded()
{
    std::lock_guard<std::mutex> lock(s_WsLibraryLock);
    return s_WsLibraryHandle != nullptr;
}

void SetWsLibraryNamesForTesting(const char* name, const char* fallback)
{
    std::lock_guard<std::mutex> lock(s_WsLibraryLock);
    // Names are read only when the count is 0, so a library already held stays in use. A null name
    // restores both defaults, whatever the fallback argument.
    s_WsLibraryName = name != nullptr ? name : kWsLibraryName;
    s_WsLibraryFallback = name != nullptr ? (fallback != nullptr ? fallback : "") : kWsLibraryFallback;
}
} // namespace SKIV
