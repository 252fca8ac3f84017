// A connection-tester service on loopback, a process of its own beside the network tests.
//   TestConnectionTester NAT        answers NAT type requests with the byte NAT (0-255)
//   TestConnectionTester short      answers them with a result that has no type byte
// Either way a public-address request (253) is answered by connecting back to the sender's machine
// on the port it names, from the service's own address, or with 254 when that is not possible.
// The service prints "port N" once it listens, then one line for each request it gets ("253 N",
// "107", "connected back N", "cannot connect back N"); it ends when its standard input closes.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Kits/RakNet/NatTypeDetection.h"
#include "Kits/RakNet/RakPeer.h"

namespace
{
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const bool shortAnswer = strcmp(argv[1], "short") == 0;
    const uint8_t natType = uint8_t(atoi(argv[1]));
    RakPeer peer;
    if (!peer.Startup(16, 0))
        return 1;
    peer.SetMaximumIncomingConnections(8);
    NatTypeDetectionServer detection;
    detection.OnAttach(&peer);
    Say("port " + std::to_string(peer.GetInternalID().port));
    SystemAddress requester, connectingBack;
    while (!InputClosed())
    {
        peer.WaitForDatagram(10);
        while (Packet* packet = peer.Receive())
        {
            const std::vector<uint8_t>& data = packet->data;
            const SystemAddress from = packet->systemAddress;
            if (data.empty())
            {
            }
            else if (data[0] == ID_NAT_TYPE_DETECTION_REQUEST)
            {
                Say("107");
                if (shortAnswer)
                {
                    const uint8_t answer = ID_NAT_TYPE_DETECTION_RESULT;
                    peer.Send(&answer, 1, from);
                }
                else
                    detection.Answer(*packet, natType);
            }
            else if (data[0] == 253 && data.size() >= 5)
            {
                const uint32_t port =
                    uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
                Say("253 " + std::to_string(port));
                requester = from;
                connectingBack = SystemAddress(from.binaryAddress, uint16_t(port));
                if (port == 0 || port > 65535 ||
                    !peer.Connect(connectingBack.ToString(false).c_str(), uint16_t(port), nullptr, 0))
                {
                    Say("cannot connect back " + std::to_string(port));
                    const uint8_t answer = 254;
                    peer.Send(&answer, 1, requester);
                }
            }
            else if (data[0] == ID_CONNECTION_REQUEST_ACCEPTED && from == connectingBack)
            {
                Say("connected back " + std::to_string(from.port));
                peer.CloseConnection(from, true);
            }
            else if (data[0] == ID_CONNECTION_ATTEMPT_FAILED && from == connectingBack)
            {
                Say("cannot connect back " + std::to_string(from.port));
                const uint8_t answer = 254;
                peer.Send(&answer, 1, requester);
            }
            peer.DeallocatePacket(packet);
        }
    }
    peer.Shutdown(0);
    return 0;
}
