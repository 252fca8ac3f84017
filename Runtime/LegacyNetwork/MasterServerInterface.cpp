#include "Runtime/LegacyNetwork/MasterServerInterface.h"

#include <cstring>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"

namespace
{
SystemAddress ReadRedirectAddress(const uint8_t* at)
{
    SystemAddress address;
    uint32_t complemented = 0;
    memcpy(&complemented, at, 4);
    address.binaryAddress = ~complemented;
    address.port = uint16_t((at[4] << 8) | at[5]);
    return address;
}
} // namespace

bool MasterServerInterface::HandleRedirect(const Packet& packet, NetworkManager& manager)
{
    const std::vector<uint8_t>& data = packet.data;
    if (data.size() < 13 || data[0] != kMasterServerRedirect)
    {
        manager.NetworkError(0, "Received a broken redirect from the master server.");
        return false;
    }
    const SystemAddress newMasterServer = ReadRedirectAddress(&data[1]);
    const SystemAddress newFacilitator = ReadRedirectAddress(&data[7]);
    const SystemAddress oldMasterServer = m_MasterServerAddress;
    manager.SwapFacilitatorID(newFacilitator);
    manager.SetOldMasterServerAddress(oldMasterServer);
    m_MasterServerAddress = newMasterServer;
    if (manager.IsServer())
    {
        manager.GetPeer().CloseConnection(oldMasterServer, true);
        manager.NetworkInfo(0,
                            Format("Redirecting master server host updates to %s", newMasterServer.ToString().c_str()));
        manager.NetworkInfo(0, Format("Changing facilitator location to %s", newFacilitator.ToString().c_str()));
    }
    else
    {
        manager.NetworkInfo(
            0, Format("Redirecting master server host list queries to %s", newMasterServer.ToString().c_str()));
        manager.NetworkInfo(0, Format("Changing facilitator location to %s", newFacilitator.ToString().c_str()));
        QueryHostList(m_QueriedGameType);
    }
    return true;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    m_QueriedGameType = gameType;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    m_Registration = HostData();
    m_Registration.gameType = gameType;
    m_Registration.gameName = gameName;
    m_Registration.comment = comment;
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    m_Registered = false;
}

MasterServerInterface& GetMasterServerInterface()
{
    static MasterServerInterface instance;
    return instance;
}
