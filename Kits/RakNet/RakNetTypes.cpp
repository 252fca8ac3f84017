#include "Kits/RakNet/RakNetTypes.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    in_addr address{};
    if (text != nullptr && strcmp(text, "localhost") == 0)
        text = "127.0.0.1";
    if (text != nullptr && inet_pton(AF_INET, text, &address) == 1)
        binaryAddress = address.s_addr;
    else
        binaryAddress = UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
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
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = strtoull(source, &end, 10);
    g = errno == 0 ? value : 0;
    return errno == 0 && end != source;
}
