/*
 * Converts addresses and peer identifiers to and from text. Parsing splits off a port first, then
 * tries the host as dotted IPv4, and looks the name up only when that fails. The address stays in
 * network byte order throughout, while the port is a plain number in host order.
 */
#include "Kits/RakNet/RakNetTypes.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Kits/RakNet/SocketLayer.h"

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

std::string SystemAddress::ToString(bool writePort) const
{
    if (*this == UNASSIGNED_SYSTEM_ADDRESS)
        return "UNASSIGNED_SYSTEM_ADDRESS";
    in_addr address{};
    address.s_addr = binaryAddress;
    char text[INET_ADDRSTRLEN + 8] = {};
    inet_ntop(AF_INET, &address, text, INET_ADDRSTRLEN);
    if (writePort)
        snprintf(text + strlen(text), 8, ":%u", unsigned(port));
    return text;
}

void SystemAddress::SetBinaryAddress(const char* text)
{
    // Reset first, so that the early returns below leave the address unassigned and the port as it
    // was.
    binaryAddress = UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
    if (text == nullptr)
        return;
    std::string host(text);
    // An optional ":port" after the host; a port that is not a number from 1 to 65535 makes the
    // whole text a host name, which then cannot be found.
    uint16_t givenPort = 0;
    const size_t colon = host.rfind(':');
    // The size test admits at most five digits: in "host:65535" the colon is at 4 and the size is
    // 10, so 4 + 6 >= 10 holds.
    if (colon != std::string::npos && colon + 1 < host.size() && colon + 6 >= host.size() &&
        host.find_first_not_of("0123456789", colon + 1) == std::string::npos)
    {
        const unsigned long value = strtoul(host.c_str() + colon + 1, nullptr, 10);
        if (value >= 1 && value <= 65535)
        {
            givenPort = uint16_t(value);
            host.resize(colon);
        }
    }
    if (host == "localhost")
        host = "127.0.0.1";
    in_addr address{};
    std::string dotted;
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
    {
        if (!SocketLayer::DomainNameToIP(host.c_str(), dotted) || inet_pton(AF_INET, dotted.c_str(), &address) != 1)
            return;
    }
    binaryAddress = address.s_addr;
    if (givenPort != 0)
        port = givenPort;
}

std::string RakNetGUID::ToString() const
{
    char text[24];
    snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(g));
    return text;
}

bool RakNetGUID::FromString(const char* source)
{
    systemIndex = 0xFFFF;
    if (source == nullptr || *source == '\0')
    {
        g = 0;
        return false;
    }
    // strtoull reports overflow through errno, so it is cleared first; a number beyond 64 bits
    // gives 0 and false.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = strtoull(source, &end, 10);
    g = errno == 0 ? value : 0;
    return errno == 0 && end != source;
}
