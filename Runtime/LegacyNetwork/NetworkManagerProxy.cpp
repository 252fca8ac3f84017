#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkManagerInternal.h"

#include <arpa/inet.h>

void NetworkManager::WriteSystemAddress(BitstreamPacker& out, const SystemAddress& address)
{
    // The address's bytes as stored (network order), each bit inverted, like the master server's.
    uint32_t inverted = ~ntohl(address.binaryAddress);
    short port = short(address.port);
    out.Serialize(inverted);
    out.Serialize(port);
}

bool NetworkManager::ReadSystemAddress(BitstreamPacker& in, SystemAddress& address)
{
    uint32_t inverted = 0;
    short port = 0;
    in.Serialize(inverted);
    in.Serialize(port);
    if (in.HasReadPastEnd())
        return false;
    address = SystemAddress(htonl(~inverted), uint16_t(port));
    return true;
}

std::vector<uint8_t> NetworkManager::MakeProxyClientInit(const SystemAddress& server, const std::string& password,
                                                         bool useNat)
{
    std::vector<uint8_t> message(1, kProxyClientInit);
    BitstreamPacker out(message);
    uint32_t version = 1;
    out.Serialize(version);
    WriteSystemAddress(out, server);
    bool hasPassword = !password.empty();
    out.Serialize(hasPassword);
    if (hasPassword)
    {
        // The password's length as u64, then its bytes, as the proxy expects them (not encrypted).
        uint32_t high = uint32_t(uint64_t(password.size()) >> 32), low = uint32_t(password.size());
        out.Serialize(high);
        out.Serialize(low);
        std::string bytes = password;
        out.SerializeBytes(bytes.data(), bytes.size());
    }
    out.Serialize(useNat);
    version = 1;
    out.Serialize(version);
    return message;
}

bool NetworkManager::ReadProxyClientInit(const uint8_t* data, size_t size, ProxyClientInitRequest& request)
{
    request = ProxyClientInitRequest();
    if (data == nullptr || size < 1 || data[0] != kProxyClientInit)
        return false;
    BitstreamPacker in(data + 1, size - 1);
    uint32_t version = 0;
    in.Serialize(version);
    if (!ReadSystemAddress(in, request.server))
        return false;
    bool hasPassword = false;
    in.Serialize(hasPassword);
    if (hasPassword)
    {
        uint32_t high = 0, low = 0;
        in.Serialize(high);
        in.Serialize(low);
        const uint64_t length = (uint64_t(high) << 32) | low;
        // The peer's stated length is checked against the field's bound and what arrived before any
        // byte is sized by it.
        if (in.HasReadPastEnd() || length > kMaxProxyPasswordLength || length > in.GetRemainingBytes())
            return false;
        request.password.resize(size_t(length));
        in.SerializeBytes(request.password.data(), request.password.size());
    }
    in.Serialize(request.useNat);
    uint32_t trailer = 0;
    in.Serialize(trailer);
    if (in.HasReadPastEnd())
    {
        request = ProxyClientInitRequest();
        return false;
    }
    return true;
}
