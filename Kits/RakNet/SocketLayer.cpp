/*
 * Resolves the name with getaddrinfo, which hands each call its own result list, and turns the
 * first usable IPv4 entry into text before that list is freed.
 */
#include "Kits/RakNet/SocketLayer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool SocketLayer::DomainNameToIP(const char* name, std::string& dotted)
{
    dotted.clear();
    if (name == nullptr || *name == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr)
        return false;
    for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof(text)))
            dotted = text;
        // Breaking out rather than returning lets the list still be freed; if the conversion
        // failed, dotted is empty and the result is false.
        break;
    }
    freeaddrinfo(results);
    return !dotted.empty();
}
