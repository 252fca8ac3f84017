/*
 * Finds the machine's IPv4 addresses, turns host names into addresses and passes networking
 * messages on to the game objects. Interface listing and name lookup each go through a function
 * pointer held here: while it is null the system route runs, otherwise the installed replacement
 * does, and whatever builds on GetIPs or DNSLookup follows the switch. GetLocalIP asks the
 * system's routing first and falls back to the GetIPs list, and GetHostName in turn falls back to
 * GetLocalIP.
 */
#include "Runtime/LegacyNetwork/NetworkUtility.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Kits/RakNet/SocketLayer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"

const char* const kDefaultConnectionTesterHost = "";
const char* const kDefaultFacilitatorHost = "";
const char* const kDefaultProxyHost = "";
const char* const kDefaultMasterServerHost = "";

namespace
{
InterfaceAddressSource s_InterfaceSource = nullptr;
HostNameLookup s_HostLookup = nullptr;
// Only selects the outgoing route: a connected UDP socket sends nothing. A documentation address,
// so that no real host is named.
const char kRouteProbeAddress[] = "192.0.2.1";

// Copies the system's linked list into plain entries, so that it can be freed here and GetIPs
// filters both sources with the same tests.
bool SystemInterfaces(std::vector<InterfaceAddressEntry>& entries)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        InterfaceAddressEntry out;
        out.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        out.hasAddress = entry->ifa_addr != nullptr;
        out.up = (entry->ifa_flags & IFF_UP) != 0;
        // An interface can be listed without an address, so the family is read only behind the
        // null test; AF_UNSPEC then fails the AF_INET test.
        out.family = out.hasAddress ? entry->ifa_addr->sa_family : AF_UNSPEC;
        if (out.family == AF_INET)
            out.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        entries.push_back(out);
    }
    freeifaddrs(list);
    return true;
}

// Both bounds count as inside. The address must already be in host byte order, since only there
// does numeric order follow the dotted notation.
bool InRange(uint32_t address, const char* first, const char* last)
{
    return address >= ntohl(inet_addr(first)) && address <= ntohl(inet_addr(last));
}
} // namespace

bool NetworkInitialize()
{
    return true;
}

void NetworkCleanup()
{
}

int GetIPs(LocalIPList& addresses)
{
    // The parameter is a reference to the whole array, so sizeof covers all slots and not just a
    // pointer.
    memset(addresses, 0, sizeof(addresses));
    std::vector<InterfaceAddressEntry> entries;
    if (!(s_InterfaceSource != nullptr ? s_InterfaceSource(entries) : SystemInterfaces(entries)))
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (const InterfaceAddressEntry& entry : entries)
    {
        if (!entry.hasAddress || !entry.up || entry.family != AF_INET)
            continue;
        in_addr address{};
        address.s_addr = entry.address;
        // A slot is taken only when count goes up below; a skipped entry leaves it for the next.
        // With loopback first and one other interface after it, that other address ends up in slot
        // 0 and the count is 1.
        char* slot = addresses[count];
        if (inet_ntop(AF_INET, &address, slot, kLocalIPSlotSize) == nullptr)
        {
            printf_console("%s: inet_ntop failed!\n", entry.name.c_str());
            memset(slot, 0, kLocalIPSlotSize);
            continue;
        }
        // The loopback address is overwritten by the next one.
        if (strcmp(slot, "127.0.0.1") == 0)
        {
            memset(slot, 0, kLocalIPSlotSize);
            continue;
        }
        // Stops as soon as the list is full; another round would write past the last slot.
        if (++count == kMaxLocalIPs)
            break;
    }
    return count;
}

std::string GetLocalIP()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0)
    {
        perror("GetLocalIP: Error setting socket");
        return "0.0.0.0";
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    remote.sin_addr.s_addr = inet_addr(kRouteProbeAddress);
    // Connecting makes the system choose the source address for that route, which getsockname then
    // reads back.
    if (connect(probe, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0)
        perror("GetLocalIP: Error during connect");
    else
    {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        if (getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        {
            close(probe);
            return InAddrToIP(local);
        }
        perror("GetLocalIP: Error using getsockname");
    }
    // Without a route the first listed interface address has to do.
    LocalIPList addresses;
    const int count = GetIPs(addresses);
    close(probe);
    return count > 0 ? std::string(addresses[0]) : std::string("0.0.0.0");
}

std::string GetHostName()
{
    // One byte more than gethostname may fill, and zeroed, so a name cut off at 128 bytes still
    // ends in a terminator.
    char name[129] = {};
    if (gethostname(name, 128) != 0)
    {
        printf_console("Failed to get host name - returning IP\n");
        return GetLocalIP();
    }
    return name;
}

std::string InAddrToIP(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return text;
}

bool CompareToPrivateRange(uint32_t networkOrderAddress)
{
    const uint32_t a = ntohl(networkOrderAddress);
    const bool isPrivate = InRange(a, "10.0.0.1", "10.255.255.254") || InRange(a, "172.16.0.1", "172.31.255.254") ||
                           InRange(a, "192.168.0.1", "192.168.255.254") ||
                           InRange(a, "169.254.0.1", "169.254.255.254") || a == 0x7F000001u;
    return !isPrivate;
}

bool CheckForPublicAddress()
{
    LocalIPList addresses;
    const int count = GetIPs(addresses);
    bool isPublic = false;
    // Only the last address decides.
    for (int i = 0; i < count; ++i)
        isPublic = CompareToPrivateRange(inet_addr(addresses[i]));
    return isPublic;
}

std::string DNSLookup(const char* hostName)
{
    std::string dotted;
    if (hostName == nullptr || *hostName == '\0')
        return dotted;
    const bool found =
        s_HostLookup != nullptr ? s_HostLookup(hostName, dotted) : SocketLayer::DomainNameToIP(hostName, dotted);
    // Drops whatever a failed lookup may have left behind, as callers take an empty text as the
    // sign of failure.
    if (!found)
        dotted.clear();
    return dotted;
}

void ResolveAddress(SystemAddress& address, const char*, const char* alternateHostName, const char* errorText)
{
    // Two values count as unset here: zero and the binary part of UNASSIGNED_SYSTEM_ADDRESS.
    if (address.binaryAddress != 0 && address.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
        return;
    const std::string dotted = DNSLookup(alternateHostName);
    if (!dotted.empty())
    {
        const uint16_t port = address.port;
        address.SetBinaryAddress(dotted.c_str());
        address.port = port;
        // A text that does not give a usable address ends in the same error as a failed lookup.
        if (address.binaryAddress != UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
            return;
    }
    // Both unset forms leave here as zero, so a later call tries the lookup again.
    address.binaryAddress = 0;
    ErrorString(errorText != nullptr ? errorText : "");
}

void SendToAllNetworkViews(const MessageIdentifier& message, int value)
{
    MessageData data;
    // A message that declares no parameter type goes out without an argument, and the value is
    // dropped.
    if (message.parameterType != nullptr)
        data.SetData(value, message.parameterType);
    SendMessageToEveryone(message, data);
}

void SendToAllNetworkViews(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageToEveryone(message, data);
}

void SetInterfaceAddressSourceForTests(InterfaceAddressSource source)
{
    s_InterfaceSource = source;
}

void SetHostNameLookupForTests(HostNameLookup lookup)
{
    s_HostLookup = lookup;
}
