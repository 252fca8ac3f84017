// A WebSocket host fed by a hostile browser: a client of the harness upgrades a connection to the
// host's sub-protocol and sends the input's frames (masked as a browser must, with the lengths
// their heads claim), the host serves them on this thread, and every event it reports is read
// back. No message may come back longer than the host's limit, and the connection's end must be
// reported so the next input finds an identifier free. Input: records of the seed header's form.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/WsHost.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzWebSocketFramesSeeds.h"

namespace
{
SKIV::VirtualWsUserHost* gHost = nullptr;

// Pops every waiting event; false when a message is longer than the host may deliver.
bool Drain(int* connects, int* disconnects)
{
    static std::vector<uint8_t> buffer(65535);
    for (int n = 0; n < 1000; ++n)
    {
        int connection = 0, channel = 0, length = 0;
        uint8_t error = 0;
        const int kind = gHost->PopData(&connection, &channel, buffer.data(), uint16_t(buffer.size()), &length, &error);
        if (kind == SKIV::kHostNothing)
            return true;
        if (kind == SKIV::kHostConnectEvent)
            ++*connects;
        if (kind == SKIV::kHostDisconnectEvent)
            ++*disconnects;
        if (kind == SKIV::kHostDataEvent && (length < 0 || uint32_t(length) > fuzz::kWsFuzzMaxMessage))
            return false;
    }
    return true;
}

void Head(std::vector<uint8_t>& out, uint8_t flags, uint64_t length)
{
    out.push_back(flags);
    if (length < 126)
        out.push_back(uint8_t(0x80 | length));
    else if (length <= 0xFFFF)
    {
        out.push_back(0x80 | 126);
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(length));
    }
    else
    {
        out.push_back(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(uint8_t(length >> shift));
    }
    const uint8_t mask[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    out.insert(out.end(), mask, mask + 4);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteWebSocketFramesSeeds);
    fuzz::SilenceLog();
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    gHost = new SKIV::VirtualWsUserHost(SKIVHostTopology(config, 4), fuzz::kWsFuzzMaxMessage);
    if (!gHost->Init("127.0.0.1", 0))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0)
        return 0;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(gHost->GetPort()));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0)
        abort();
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Protocol: tavlogame\r\n\r\n";
    std::vector<uint8_t> out(request.begin(), request.end());
    fuzz::Input input(data, size);
    while (input.Remaining() >= 4)
    {
        const uint8_t flags = input.Byte();
        uint32_t claimed = input.Byte();
        claimed |= uint32_t(input.Byte()) << 8;
        claimed |= uint32_t(input.Byte()) << 16;
        const size_t n = claimed < input.Remaining() ? claimed : input.Remaining();
        Head(out, flags, claimed);
        const uint8_t mask[4] = {0xA1, 0xB2, 0xC3, 0xD4};
        for (size_t i = 0; i < n; ++i)
            out.push_back(uint8_t(input.Cursor()[i] ^ mask[i % 4]));
        input.Skip(n);
    }
    int connects = 0, disconnects = 0;
    size_t sent = 0;
    // The host serves on this thread: send what the socket takes, let the host run, read back.
    uint8_t sink[65536];
    for (int round = 0; round < 20000 && sent < out.size(); ++round)
    {
        const ssize_t n = send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        gHost->Update();
        while (recv(client, sink, sizeof(sink), 0) > 0)
        {
        }
        if (!Drain(&connects, &disconnects))
            abort();
    }
    for (int round = 0; round < 200; ++round)
    {
        gHost->Update();
        if (!Drain(&connects, &disconnects))
            abort();
    }
    close(client);
    // The end of the connection is reported, so its identifier goes back.
    for (int round = 0; round < 20000 && disconnects < connects; ++round)
    {
        gHost->Update();
        if (!Drain(&connects, &disconnects))
            abort();
    }
    if (disconnects < connects)
        abort();
    return 0;
}
