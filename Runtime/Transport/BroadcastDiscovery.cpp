#include "Runtime/Transport/BroadcastDiscovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"

namespace SKIV
{
LocalBroadcastDiscoveryHost::~LocalBroadcastDiscoveryHost()
{
    if (socket >= 0)
        close(socket);
}

bool LocalBroadcastDiscoveryHost::Open()
{
    socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0)
    {
        ErrorString("Cannot open broadcasting socket");
        return false;
    }
    const int on = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    {
        ErrorString("Cannot set broadcast option for socket");
        return false;
    }
    return true;
}

void LocalBroadcastDiscoveryHost::Send(const uint32_t* addresses, int count) const
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    for (int i = 0; i < count; ++i)
    {
        to.sin_addr.s_addr = addresses[i];
        // A refused send is tried again at the next interval.
        sendto(socket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

int CollectBroadcastAddresses(uint32_t* addresses, int capacity)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    int count = 0;
    for (ifaddrs* i = list; i != nullptr && count < capacity; i = i->ifa_next)
    {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !(i->ifa_flags & IFF_UP) || i->ifa_broadaddr == nullptr)
            continue;
        addresses[count++] = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
    }
    freeifaddrs(list);
    return count;
}
} // namespace SKIV
