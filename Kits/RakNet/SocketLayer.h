#pragma once
// Host-name lookup for the peer layer. The lookup blocks the calling thread until the name service
// answers; its text goes straight into the caller's string, so nothing refers to a buffer that a
// later lookup reuses. Any thread.
#include <string>

namespace SocketLayer
{
// The first IPv4 address of the name as dotted text into dotted; false (dotted emptied) when the
// name has none or cannot be looked up. A numeric address is answered without a lookup.
bool DomainNameToIP(const char* name, std::string& dotted);
} // namespace SocketLayer
