#pragma once
// Free functions of the legacy networking layer: the machine's IPv4 addresses, whether it has a
// public one, host-name lookup and the resolution of the supporting services' default hosts, and
// delivery of a networking message to every object. Main thread; no state of their own except the
// test seams below.
//
// Host lookups block the main thread until the name service answers; an address the game set by
// number is never looked up.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/RakNet/RakNetTypes.h"

struct MessageIdentifier;
struct sockaddr_in;

const int kMaxLocalIPs = 10;
const int kLocalIPSlotSize = 16;
using LocalIPList = char[kMaxLocalIPs][kLocalIPSlotSize];

// No start-up of the socket layer is needed on either platform.
bool NetworkInitialize();
void NetworkCleanup();

// Fills the list (all 160 bytes zeroed first) with the dotted IPv4 addresses of the interfaces that
// are up, never "127.0.0.1", and answers how many it stored (0 to 10).
int GetIPs(LocalIPList& addresses);
// The local IPv4 address outgoing traffic would leave from; "0.0.0.0" when none is found.
std::string GetLocalIP();
// The host name (at most 128 bytes), else GetLocalIP.
std::string GetHostName();
std::string InAddrToIP(const sockaddr_in& address);
// True when the address (network byte order) lies outside every private range.
bool CompareToPrivateRange(uint32_t networkOrderAddress);
// Whether the LAST address GetIPs lists is public; false when there is none.
bool CheckForPublicAddress();
// The dotted IPv4 text of the name; empty when it has none.
std::string DNSLookup(const char* hostName);
// Leaves an address whose IPv4 part is set untouched; otherwise looks up the alternate host name
// (the first is not consulted) and stores its address, keeping the port. Without a result (or an
// empty name, which is not looked up) the error text is logged and the address stays unset.
void ResolveAddress(SystemAddress& address, const char* hostName, const char* alternateHostName, const char* errorText);

// Sends the script message to every active game object, with the value as its argument or none.
void SendToAllNetworkViews(const MessageIdentifier& message, int value);
void SendToAllNetworkViews(const MessageIdentifier& message);

// The default hosts of the supporting services: settings that ship empty, so that a game which
// never sets an address gets the "cannot resolve" error instead of a lookup of a built-in name.
extern const char* const kDefaultConnectionTesterHost;
extern const char* const kDefaultFacilitatorHost;
extern const char* const kDefaultProxyHost;
extern const char* const kDefaultMasterServerHost;

// Test seams. An interface entry as the enumeration reports it.
struct InterfaceAddressEntry
{
    std::string name;
    bool hasAddress = true;
    bool up = true;
    int family = 2;       // AF_INET
    uint32_t address = 0; // network byte order
};
// Null restores getifaddrs; a source answers false when the enumeration fails.
using InterfaceAddressSource = bool (*)(std::vector<InterfaceAddressEntry>& entries);
void SetInterfaceAddressSourceForTests(InterfaceAddressSource source);
// Null restores the system lookup.
using HostNameLookup = bool (*)(const char* name, std::string& dotted);
void SetHostNameLookupForTests(HostNameLookup lookup);
