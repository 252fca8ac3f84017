// A relay proxy server on loopback, a process of its own beside the network tests:
//   TestProxyServer PORT[:PASSWORD]
// Game servers and clients connect to it with the password (none without one). A server asks for a
// relay port (ProxyServerInit: i32 1) and is answered with proxy version 2 and PORT (0: none
// available). A client names its game server (ProxyClientInit); when that server is one of the
// proxy's, the client's request reaches it relayed (ProxyRelayed: the client's address, then
// RequestClientInit with the proxy version and protocol 1). From then on a client's message for
// its server (ProxyToServer) reaches the server relayed, a server's message for one of its clients
// (ProxyToClient: the client's address, then the message) reaches that client unwrapped, and a
// client that leaves is relayed to its server as a disconnection. Anything else is dropped; a
// request that does not read whole (a password length that lies, a message cut short) is dropped
// with one line. The proxy prints "port N" once it listens, then a line for each event ("server A
// port N", "client A for S", "client A for S with a password", "no server S for A", "refused a
// client request of N bytes from A", "client A left", "server A left", "unhandled I from A" once for
// each identifier and sender; never per relayed message, never a password); it ends when its
// standard input closes.
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"

namespace
{
const uint8_t kProxyVersion = 2;

bool InputClosed()
{
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0)
        return false;
    char byte;
    return read(0, &byte, 1) <= 0;
}

void Say(const std::string& line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

// The relayed form of a client's message: identifier, the client's address, the message.
std::vector<uint8_t> Relayed(const SystemAddress& client, const uint8_t* message, size_t size)
{
    std::vector<uint8_t> out(1, kProxyRelayed);
    {
        BitstreamPacker writer(out);
        NetworkManager::WriteSystemAddress(writer, client);
    }
    out.insert(out.end(), message, message + size);
    return out;
}

struct AddressLess
{
    bool operator()(const SystemAddress& a, const SystemAddress& b) const
    {
        return a.binaryAddress != b.binaryAddress ? a.binaryAddress < b.binaryAddress : a.port < b.port;
    }
};

class ProxyServer
{
public:
    ProxyServer(RakPeer& peer, uint16_t relayPort) : m_Peer(peer), m_RelayPort(relayPort) {}

    void Handle(const Packet& packet)
    {
        const std::vector<uint8_t>& data = packet.data;
        const SystemAddress from = packet.systemAddress;
        if (data.empty())
            return;
        switch (data[0])
        {
        case ID_NEW_INCOMING_CONNECTION:
            return;
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            return Left(from);
        case kProxyServerInit:
            return ServerInit(from, data);
        case kProxyClientInit:
            return ClientInit(from, data);
        case kProxyToServer:
            return ToServer(from, data);
        case kProxyToClient:
            return ToClient(from, data);
        default:
            Unhandled(data[0], from);
        }
    }

private:
    // Said once for each identifier and sender, so that a peer that keeps sending cannot fill the
    // pipe that nobody may be reading.
    void Unhandled(uint8_t id, const SystemAddress& from)
    {
        if (m_Unhandled.insert({id, from.binaryAddress, from.port}).second)
            Say("unhandled " + std::to_string(id) + " from " + from.ToString());
    }

    void ServerInit(const SystemAddress& from, const std::vector<uint8_t>& data)
    {
        if (data.size() != 5)
            return Unhandled(data[0], from);
        m_Servers[from] = m_RelayPort;
        const uint8_t answer[] = {kProxyServerInit,    0, 0, 0, kProxyVersion, uint8_t(m_RelayPort >> 8),
                                  uint8_t(m_RelayPort)};
        m_Peer.Send(answer, sizeof(answer), from);
        Say("server " + from.ToString() + " port " + std::to_string(m_RelayPort));
    }

    void ClientInit(const SystemAddress& from, const std::vector<uint8_t>& data)
    {
        ProxyClientInitRequest request;
        if (!NetworkManager::ReadProxyClientInit(data.data(), data.size(), request))
            return Say("refused a client request of " + std::to_string(data.size()) + " bytes from " + from.ToString());
        const std::string server = request.server.ToString();
        if (m_Servers.count(request.server) == 0)
            return Say("no server " + server + " for " + from.ToString());
        m_Clients[from] = request.server;
        const uint8_t requestClientInit[] = {kRequestClientInit, 0, 0, 0, kProxyVersion, 0, 0, 0, 1};
        const std::vector<uint8_t> relayed = Relayed(from, requestClientInit, sizeof(requestClientInit));
        m_Peer.Send(relayed.data(), relayed.size(), request.server);
        Say("client " + from.ToString() + " for " + server + (request.password.empty() ? "" : " with a password"));
    }

    void ToServer(const SystemAddress& from, const std::vector<uint8_t>& data)
    {
        const auto client = m_Clients.find(from);
        if (client == m_Clients.end() || data.size() < 2)
            return Unhandled(data[0], from);
        const std::vector<uint8_t> relayed = Relayed(from, data.data() + 1, data.size() - 1);
        m_Peer.Send(relayed.data(), relayed.size(), client->second);
    }

    void ToClient(const SystemAddress& from, const std::vector<uint8_t>& data)
    {
        BitstreamPacker reader(data.data() + 1, data.size() - 1);
        SystemAddress to;
        const auto client =
            data.size() > 7 && NetworkManager::ReadSystemAddress(reader, to) ? m_Clients.find(to) : m_Clients.end();
        // A server speaks only to its own clients.
        if (client == m_Clients.end() || !(client->second == from))
            return Unhandled(data[0], from);
        m_Peer.Send(data.data() + 7, data.size() - 7, to);
    }

    void Left(const SystemAddress& from)
    {
        const auto client = m_Clients.find(from);
        if (client != m_Clients.end())
        {
            const uint8_t disconnected = ID_DISCONNECTION_NOTIFICATION;
            const std::vector<uint8_t> relayed = Relayed(from, &disconnected, 1);
            m_Peer.Send(relayed.data(), relayed.size(), client->second);
            m_Clients.erase(client);
            return Say("client " + from.ToString() + " left");
        }
        if (m_Servers.erase(from) == 0)
            return;
        for (auto it = m_Clients.begin(); it != m_Clients.end();)
            if (it->second == from)
            {
                m_Peer.CloseConnection(it->first, true);
                it = m_Clients.erase(it);
            }
            else
                ++it;
        Say("server " + from.ToString() + " left");
    }

    RakPeer& m_Peer;
    const uint16_t m_RelayPort;
    std::map<SystemAddress, uint16_t, AddressLess> m_Servers;
    std::map<SystemAddress, SystemAddress, AddressLess> m_Clients; // each client's game server
    std::set<std::tuple<uint8_t, uint32_t, uint16_t>> m_Unhandled;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string argument = argv[1];
    const size_t colon = argument.find(':');
    const unsigned long relayPort = strtoul(argument.substr(0, colon).c_str(), nullptr, 10);
    if (relayPort > 65535)
        return 2;
    const std::string password = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
    RakPeer peer;
    if (!peer.Startup(32, 0))
        return 1;
    peer.SetMaximumIncomingConnections(30);
    peer.SetIncomingPassword(password.data(), password.size());
    ProxyServer proxy(peer, uint16_t(relayPort));
    Say("port " + std::to_string(peer.GetInternalID().port));
    while (!InputClosed())
    {
        peer.WaitForDatagram(10);
        while (Packet* packet = peer.Receive())
        {
            proxy.Handle(*packet);
            peer.DeallocatePacket(packet);
        }
    }
    peer.Shutdown(0);
    return 0;
}
