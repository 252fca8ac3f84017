#pragma once
// Checks a topology against the library's global configuration before a host is built from it.
#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"

namespace SKIV
{
// False (logged) when a configuration's PacketSize exceeds MaxPacketSize or its PingTimeout is 0
// (the WebSocket wheel's tick is half of it). Every configuration is checked before the answer.
bool CheckTopology(const SKIVHostTopology& topology, const GlobalConfig& global);
} // namespace SKIV
