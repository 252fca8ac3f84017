#pragma once
// Records of the network harness for the calls, state updates and destroys of a running session,
// made with the peer's and the views' own writers: every call mode with and without the relay bit,
// names the engine, the scripts and nobody have, view identifiers of each owner and of nobody,
// blocks cut short at every length, state updates of each observed view whole and cut short, a
// client filling the server's call buffer, and destroys of each view from either side. A record
// is a kind byte, a 16-bit little-endian length and that many bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzznetworkrpc
{
inline void AppendRecord(fuzz::Bytes& out, uint8_t kind, const fuzz::Bytes& bytes)
{
    out.push_back(kind);
    out.push_back(uint8_t(bytes.size()));
    out.push_back(uint8_t(bytes.size() >> 8));
    fuzz::Append(out, bytes);
}

// A view's call block: its identifier, the mode, for one player the relay bit (and the target),
// then the parameter bytes.
inline fuzz::Bytes CallBlock(NetworkViewID id, uint32_t mode, bool relay, uint32_t target,
                             const fuzz::Bytes& parameters)
{
    fuzz::Bytes block;
    BitstreamPacker out(block);
    out.Serialize(id);
    out.WriteBits(mode & 7, 3);
    if ((mode & 3) == 3)
    {
        out.WriteBits(relay ? 1 : 0, 1);
        if (relay)
            out.Serialize(target);
    }
    fuzz::Bytes copy = parameters;
    out.SerializeBytes(copy.data(), copy.size());
    return block;
}

inline fuzz::Bytes Call(const char* name, const fuzz::Bytes& block)
{
    const uint64_t stamp = 1000;
    return RakPeer::MakeRPCMessage(name, block.data(), block.size(), &stamp);
}

// A state message as the manager reads it: the identifier (update or initial), the view's
// identifier and a transform's placement, whole.
inline fuzz::Bytes TransformState(uint8_t messageID, NetworkViewID id, float x)
{
    fuzz::Bytes message(1, messageID);
    BitstreamPacker out(message);
    out.Serialize(id);
    Vector3f position(x, 2, 3), scale(1, 1, 1);
    Quaternionf rotation(0, 0.6f, 0, 0.8f);
    out.Serialize(position, 0);
    out.Serialize(rotation, 0);
    out.Serialize(scale, 0);
    return message;
}

// ids: the session's view identifiers (a scene view, the client's, the server's and an animated one).
inline std::vector<std::pair<std::string, fuzz::Bytes>> Seeds(uint8_t toServer, uint8_t toClient, uint8_t pump,
                                                              const std::vector<NetworkViewID>& given)
{
    std::vector<NetworkViewID> ids = given;
    ids.push_back(NetworkViewID{0, 9000000, NetworkViewID::kAllocatedID});
    ids.push_back(NetworkViewID{7, 16383, NetworkViewID::kSceneID});
    std::vector<std::pair<std::string, fuzz::Bytes>> seeds;

    // Every mode on every view, from each side; one player with and without the relay.
    fuzz::Bytes modes;
    for (const NetworkViewID& id : ids)
        for (uint32_t mode = 0; mode < 8; ++mode)
            for (uint8_t kind : {toServer, toClient})
            {
                AppendRecord(modes, kind, Call("Hit", CallBlock(id, mode, false, 0, {1, 2, 3})));
                if ((mode & 3) == 3)
                    for (uint32_t target : {0u, 1u, 2u, 0xFFFFFFFFu})
                        AppendRecord(modes, kind, Call("Hit", CallBlock(id, mode, true, target, {4})));
            }
    AppendRecord(modes, pump, {});
    seeds.emplace_back("rpc-modes", modes);

    // Names of the engine, of no script, the longest and one of a single letter.
    fuzz::Bytes names;
    const std::string longest(255, 'N');
    for (const char* name : {"__RPCNetworkDestroy", "__RPCNetworkInstantiate", "__RPCRequestViewIDBatch",
                             "__RPCReceiveViewIDBatch", "NoSuchMethod", "x", longest.c_str()})
        for (uint32_t mode : {0u, 2u, 6u})
            AppendRecord(names, toServer, Call(name, CallBlock(ids[0], mode, false, 0, {9, 9, 9, 9})));
    AppendRecord(names, pump, {});
    seeds.emplace_back("rpc-names", names);

    // A buffered call cut at every length, as a whole message and as its block.
    const fuzz::Bytes whole = Call("Other", CallBlock(ids[1], 6, false, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    fuzz::Bytes cut;
    for (size_t length = 0; length < whole.size(); ++length)
        AppendRecord(cut, toServer, fuzz::Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
    AppendRecord(cut, pump, {});
    seeds.emplace_back("rpc-cut", cut);

    // A client buffering far more than the server keeps for it.
    fuzz::Bytes flood;
    for (int i = 0; i < 1200; ++i)
        AppendRecord(flood, toServer, Call("Other", CallBlock(ids[1], 5, false, 0, {uint8_t(i)})));
    AppendRecord(flood, pump, {});
    seeds.emplace_back("rpc-flood", flood);

    // State of each view, initial then update, whole and cut short, from each side.
    fuzz::Bytes states;
    for (const NetworkViewID& id : ids)
        for (uint8_t kind : {toServer, toClient})
        {
            const fuzz::Bytes initial = TransformState(kInitialState, id, 1);
            const fuzz::Bytes update = TransformState(kViewStateUpdate, id, 2);
            AppendRecord(states, kind, update);
            AppendRecord(states, kind, initial);
            AppendRecord(states, kind, update);
            for (size_t length = 1; length < update.size(); length += 3)
                AppendRecord(states, kind, fuzz::Bytes(update.begin(), update.begin() + ptrdiff_t(length)));
        }
    AppendRecord(states, pump, {});
    seeds.emplace_back("state-each-view", states);

    // Destroys of each view from each side, one cut short, then the session goes on.
    fuzz::Bytes destroys;
    for (const NetworkViewID& id : ids)
        for (uint8_t kind : {toServer, toClient})
        {
            fuzz::Bytes block;
            {
                BitstreamPacker out(block);
                NetworkViewID sent = id;
                out.Serialize(sent);
            }
            const fuzz::Bytes message = Call("__RPCNetworkDestroy", block);
            AppendRecord(destroys, kind, fuzz::Bytes(message.begin(), message.end() - 1));
            AppendRecord(destroys, kind, message);
            AppendRecord(destroys, pump, {});
            AppendRecord(destroys, kind, Call("Hit", CallBlock(id, 2, false, 0, {})));
        }
    AppendRecord(destroys, pump, {});
    seeds.emplace_back("destroy-each-view", destroys);
    return seeds;
}
} // namespace fuzznetworkrpc
