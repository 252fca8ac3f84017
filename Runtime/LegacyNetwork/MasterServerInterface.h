#pragma once
// The master-server interface of the legacy multiplayer layer: where games register and find hosts.
// Least real form: no transport reaches a master server yet, so requests are kept and the host list
// holds what the transport delivers (SetHostList). Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/RakNet/RakNetTypes.h"

class NetworkManager;
struct Packet;

// The master server's own messages (the first byte).
enum MasterServerMessage : uint8_t
{
    kMasterServerRowIdentifier = 200,
    // The new master-server address and the new facilitator address, each as the complemented
    // IPv4 address (4 bytes, network order) and the big-endian port.
    kMasterServerRedirect = 201,
    kMasterServerText = 202,
};

struct HostData
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> IP;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface
{
public:
    SystemAddress& GetMasterServerAddress() { return m_MasterServerAddress; }
    void QueryHostList(const std::string& gameType);
    // A copy of the current host list.
    std::vector<HostData> PollHostList() const { return m_HostList; }
    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void ClearHostList() { m_HostList.clear(); }
    void SetHostList(const std::vector<HostData>& hosts) { m_HostList = hosts; }
    // A redirect from the master server: the manager switches facilitator and forgets the old
    // master server's disconnection; false (logged, nothing changed) for a message too short.
    bool HandleRedirect(const Packet& packet, NetworkManager& manager);

    const std::string& GetQueriedGameType() const { return m_QueriedGameType; }
    bool IsRegistered() const { return m_Registered; }
    const HostData& GetRegistration() const { return m_Registration; }

    int32_t m_UpdateRate = 60;
    bool m_IsDedicatedServer = false;

private:
    SystemAddress m_MasterServerAddress;
    std::vector<HostData> m_HostList;
    std::string m_QueriedGameType;
    HostData m_Registration;
    bool m_Registered = false;
};

MasterServerInterface& GetMasterServerInterface();
