#include "Runtime/LegacyNetwork/MasterServerInterface.h"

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
