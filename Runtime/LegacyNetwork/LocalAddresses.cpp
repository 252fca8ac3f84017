/*
 * Walks the IPv4 addresses of this machine's network interfaces to pick one to show and to tell
 * whether one is public. The system hands them over in network byte order, so the range checks get
 * them through ntohl.
 */
#include "Runtime/LegacyNetwork/NetworkManager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace
{
bool IsLoopback(uint32_t hostOrder)
{
    return (hostOrder >> 24) == 127;
}

bool IsPrivateOrLocal(uint32_t a)
{
    // The 12-bit prefix 0xAC1 covers 172.16 to 172.31.
    return IsLoopback(a) || (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE ||
           a == 0;
}

template<class Visit>
void ForEachIPv4(Visit visit)
{
    ifaddrs* list = nullptr;
    // On failure nothing is visited and the callers keep their defaults.
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
            if (visit(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr))
                break;
    freeifaddrs(list);
}
} // namespace

std::string GetLocalIP()
{
    std::string found = "127.0.0.1";
    ForEachIPv4(
        [&found](uint32_t address)
        {
            if (IsLoopback(ntohl(address)))
                return false;
            found = SystemAddress(address, 0).ToString(false);
            return true;
        });
    return found;
}

bool CheckForPublicAddress()
{
    bool found = false;
    // Stops at the first public address; a private one leaves found false.
    ForEachIPv4([&found](uint32_t address) { return found = !IsPrivateOrLocal(ntohl(address)); });
    return found;
}
