#pragma once
// Records of the network harness that reach the proxy and punch-through paths: messages to the
// server from its proxy server (a relay port's answer, client messages relayed to it) and to the
// client from its facilitator, made by the manager's own writers. A record is a kind byte, a 16-bit
// little-endian length and that many bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzznetworkproxy
{
inline void AppendRecord(fuzz::Bytes& out, uint8_t kind, const fuzz::Bytes& bytes)
{
    out.push_back(kind);
    out.push_back(uint8_t(bytes.size()));
    out.push_back(uint8_t(bytes.size() >> 8));
    fuzz::Append(out, bytes);
}

// A client's message as the proxy relays it to the server.
inline fuzz::Bytes Relayed(const SystemAddress& client, const fuzz::Bytes& message)
{
    fuzz::Bytes bytes(1, kProxyRelayed);
    {
        BitstreamPacker out(bytes);
        NetworkManager::WriteSystemAddress(out, client);
    }
    fuzz::Append(bytes, message);
    return bytes;
}

// fromProxy and fromFacilitator are the harness's record kinds; pump is its kind that pumps both sides.
inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds(uint8_t fromProxy, uint8_t fromFacilitator, uint8_t pump)
{
    const SystemAddress client(0x0500007Fu, 40000);
    // Proxy version 1, then the client's protocol version 1.
    const fuzz::Bytes requestInit{kRequestClientInit, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint8_t hit[] = {0x00, 0x04, 0x00, 0x07};
    const std::vector<uint8_t> rpc = RakPeer::MakeRPCMessage("Hit", hit, sizeof(hit), nullptr);
    // Scene view 1 (compact 00 04), then state bytes.
    const fuzz::Bytes state{kInitialState, 0x00, 0x04, 0x3F, 0x80, 0, 0};
    const fuzz::Bytes disconnect{ID_DISCONNECTION_NOTIFICATION};
    // The same call and state with the sender's time stamp, which the server moves out of the
    // proxy's clock; a stamp cut short.
    const uint64_t stamp = 0x0000000100000000ull;
    const std::vector<uint8_t> stampedRpc = RakPeer::MakeRPCMessage("Hit", hit, sizeof(hit), &stamp);
    fuzz::Bytes stampedState{ID_TIMESTAMP, 0, 0, 0, 1, 0, 0, 0, 0};
    fuzz::Append(stampedState, state);
    const fuzz::Bytes cutStamp{ID_TIMESTAMP, 0, 0, 0, 1};

    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;
    fuzz::Bytes relay;
    AppendRecord(relay, fromProxy, fuzz::Bytes{kProxyServerInit, 0, 0, 0, 2, 0x1F, 0x40});
    AppendRecord(relay, fromProxy, Relayed(client, requestInit));
    AppendRecord(relay, fromProxy, Relayed(client, rpc));
    AppendRecord(relay, fromProxy, Relayed(client, state));
    AppendRecord(relay, fromProxy, Relayed(client, stampedRpc));
    AppendRecord(relay, fromProxy, Relayed(client, stampedState));
    AppendRecord(relay, fromProxy, Relayed(client, cutStamp));
    AppendRecord(relay, pump, {});
    AppendRecord(relay, fromProxy, Relayed(client, disconnect));
    seeds.emplace_back("proxy-relayed-session", relay);

    fuzz::Bytes refused;
    AppendRecord(refused, fromProxy, fuzz::Bytes{kProxyServerInit, 0, 0, 0, 2, 0, 0});
    AppendRecord(refused, fromProxy, NetworkManager::MakeProxyClientInit(client, "pw", true));
    AppendRecord(refused, fromProxy, fuzz::Bytes{ID_INVALID_PASSWORD});
    AppendRecord(refused, fromProxy, fuzz::Bytes{ID_CONNECTION_LOST});
    seeds.emplace_back("proxy-refused", refused);

    fuzz::Bytes nat;
    AppendRecord(nat, fromFacilitator, fuzz::Bytes{ID_NAT_TARGET_NOT_CONNECTED, 0, 0, 0, 0, 0, 0, 1, 2});
    AppendRecord(nat, fromFacilitator, fuzz::Bytes{ID_NAT_CONNECTION_TO_TARGET_LOST, 0, 0, 0, 0, 0, 0, 0, 7});
    AppendRecord(nat, fromFacilitator, fuzz::Bytes{ID_NAT_PUNCHTHROUGH_FAILED, 0x80});
    AppendRecord(nat, fromFacilitator, fuzz::Bytes{ID_NAT_PUNCHTHROUGH_SUCCEEDED, 0});
    fuzz::Bytes punched{ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1};
    {
        BitstreamPacker out(punched);
        NetworkManager::WriteSystemAddress(out, SystemAddress(0x0100007Fu, 9));
    }
    AppendRecord(nat, fromFacilitator, punched);
    AppendRecord(nat, pump, {});
    seeds.emplace_back("facilitator-notifications", nat);
    return seeds;
}
} // namespace fuzznetworkproxy
