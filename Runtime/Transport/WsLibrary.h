#pragma once
// libwebsockets, loaded only while a WebSocket host exists: a process that never serves browsers
// (or no longer does) has none of it mapped. Its headers give the types and constants; the calls
// go through the table below, filled when the first holder takes the library and emptied when the
// last lets it go. A holder may use the table from any thread while it holds it.
#include <libwebsockets.h>

namespace SKIV
{
struct WsLibrary
{
    decltype(&::lws_create_context) createContext;
    decltype(&::lws_context_destroy) contextDestroy;
    decltype(&::lws_context_user) contextUser;
    decltype(&::lws_get_context) getContext;
    decltype(&::lws_get_vhost_by_name) getVhostByName;
    decltype(&::lws_get_vhost_listen_port) getVhostListenPort;
    decltype(&::lws_service) service;
    decltype(&::lws_set_log_level) setLogLevel;
    decltype(&::lws_callback_on_writable) callbackOnWritable;
    decltype(&::lws_close_reason) closeReason;
    decltype(&::lws_is_final_fragment) isFinalFragment;
    decltype(&::lws_remaining_packet_payload) remainingPacketPayload;
    decltype(&::lws_write) write;
};

// The library's calls, loading it for the first holder; null, with one error naming the library,
// when it or one of its calls is missing. Each success is matched by one ReleaseWsLibrary.
const WsLibrary* AcquireWsLibrary();
void ReleaseWsLibrary();
// The table of the loaded library; only for code that runs while a holder has it (the library's
// callbacks).
const WsLibrary& LoadedWsLibrary();
bool IsWsLibraryLoaded();

// Tests: the file names tried in turn in place of the library's own (null restores those).
void SetWsLibraryNamesForTesting(const char* name, const char* fallback);
} // namespace SKIV
