// What a connection-tester service and a master server can send while a connection test runs. For
// each input a network manager (a server or not, on a machine with a private or a public address)
// starts a test against a tester on loopback where nobody answers; every record of the input is then
// a reply to the tester's peer, a packet to the manager from the tester's address or from the
// master server, a restart of the test, or a frame of the manager.
#include <arpa/inet.h>

#include <algorithm>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/ConnectionTester.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Tests/Fuzz/FuzzConnectionTesterSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
bool s_PublicMachine = false;

bool MachineAddress(std::vector<InterfaceAddressEntry>& entries)
{
    InterfaceAddressEntry entry;
    entry.name = "eth0";
    entry.address = inet_addr(s_PublicMachine ? "198.51.100.20" : "192.168.8.20");
    entries.push_back(entry);
    return true;
}

time_t s_Now = 5000000;
time_t FixedClock()
{
    return s_Now;
}

void WriteSeeds(const std::string& folder)
{
    for (const auto& [name, bytes] : fuzzconntester::Seeds())
        fuzz::WriteSeed(folder, name, bytes);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    SetInterfaceAddressSourceForTests(&MachineAddress);
    ConnectionTester::SetClockForTests(&FixedClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzconntester;
    fuzz::Input input(data, size);
    const uint8_t setup = input.Byte();
    s_PublicMachine = (setup & 1) != 0;
    NetworkManager manager;
    manager.SetDebugLevel(2);
    if ((setup & 2) != 0 && manager.InitializeServer(4, 0, false) != kNoError)
        return 0;
    const SystemAddress tester(inet_addr("127.0.0.1"), 9);
    const SystemAddress master(inet_addr("127.0.0.1"), 23466);
    GetMasterServerInterface().GetMasterServerAddress() = master;
    manager.SetConnTesterAddress(tester);
    manager.TestConnection((setup & 4) != 0, true);
    ConnectionTester& connectionTester = *manager.GetConnectionTester();
    while (input.Remaining() > 0)
    {
        const uint8_t kind = input.Byte() % kRecordKindCount;
        size_t length = input.Byte();
        length |= size_t(input.Byte()) << 8;
        length = std::min(length, input.Remaining());
        Packet packet;
        packet.data.assign(input.Cursor(), input.Cursor() + length);
        input.Skip(length);
        switch (kind)
        {
        case kTesterReply:
            packet.systemAddress = connectionTester.GetAddress();
            connectionTester.HandlePacket(packet);
            break;
        case kManagerPacket:
            packet.systemAddress = connectionTester.GetAddress();
            manager.ProcessPacket(packet);
            break;
        case kMasterServerPacket:
            packet.systemAddress = GetMasterServerInterface().GetMasterServerAddress();
            manager.ProcessPacket(packet);
            break;
        case kRestartTest:
            s_Now += packet.data.size() > 2 ? 61 : 0;
            manager.TestConnection(!packet.data.empty() && (packet.data[0] & 1) != 0,
                                   packet.data.size() > 1 && (packet.data[1] & 1) != 0);
            break;
        default:
            manager.NetworkUpdate();
            break;
        }
        const int status = connectionTester.GetStatus();
        if (status < -2 || status > 8)
            abort();
    }
    GetMasterServerInterface().GetMasterServerAddress() = SystemAddress();
    return 0;
}
