// Reading a master server's host-list reply of 200 hosts (each with three addresses) into the
// client's host list, as a query reply arrives, beside a memcpy of the same reply bytes. Before
// anything is timed, the list read must hold every host with its name, players, addresses and port.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Kits/RakNet/RakPeer.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/Tests/TestMasterServer.h"

namespace
{
const int kHosts = 200;

// The client without the script messages, which need a running game.
class QuietMasterServer : public MasterServerInterface
{
protected:
    void SendToAllNetworkViews(const MessageIdentifier&, int) override {}
};

mastertests::HostRow Host(int i)
{
    mastertests::HostRow host;
    host.gameName = "Host number " + std::to_string(i);
    host.connectedPlayers = i % 16;
    host.playerLimit = 16;
    host.ips = {"10.0.0." + std::to_string(i % 250), "192.168.1." + std::to_string(i % 250), "172.16.0.1"};
    host.port = 25000 + i;
    host.comment = "a comment of a few words";
    host.guid = std::to_string(1000000 + i);
    return host;
}

Packet Reply()
{
    mastertests::Table table = mastertests::MakeHostTable();
    for (int i = 0; i < kHosts; ++i)
        mastertests::AddHostRow(table, uint32_t(i + 1), Host(i));
    Packet packet;
    packet.data = mastertests::QueryReply(table);
    return packet;
}

bool ListIsRead()
{
    QuietMasterServer master;
    const Packet reply = Reply();
    master.ProcessPacket(reply);
    const std::vector<HostData> hosts = master.PollHostList();
    if (hosts.size() != size_t(kHosts))
        return false;
    for (int i = 0; i < kHosts; ++i)
    {
        const mastertests::HostRow expected = Host(i);
        const HostData& host = hosts[size_t(i)];
        if (host.gameName != expected.gameName || host.connectedPlayers != i % 16 || host.IP != expected.ips ||
            host.port != 25000 + i || host.guid != expected.guid || host.comment != expected.comment)
            return false;
    }
    return true;
}

void BM_MasterServerHostList_Read(benchmark::State& state)
{
    QuietMasterServer master;
    const Packet reply = Reply();
    for (auto _ : state)
    {
        master.ProcessPacket(reply);
        benchmark::DoNotOptimize(&master);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.data.size()));
}

void BM_MasterServerHostList_Memcpy(benchmark::State& state)
{
    const Packet reply = Reply();
    std::vector<uint8_t> copy(reply.data.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), reply.data.data(), reply.data.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.data.size()));
}
} // namespace

BENCHMARK(BM_MasterServerHostList_Read);
BENCHMARK(BM_MasterServerHostList_Memcpy);
// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_MasterServerHostList_Read", "BM_MasterServerHostList_Memcpy", "");

int main(int argc, char** argv)
{
    return RunCheckedBenchmarks(argc, argv,
                                {{ListIsRead, "MasterServerHostList: the host list read is not the hosts written"}});
}
