// A gigabyte through a threaded socket stream over loopback TCP beside plain blocking send and
// recv of the same bytes on the same kind of connection. Before anything is timed, one gigabyte
// each way is checked byte for byte against the pattern; the timed runs count the bytes only, so
// that the check does not bound both.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/LegacyNetwork/SocketStream.h"

namespace
{
const uint64_t kTotal = uint64_t(1) << 30;
const size_t kBlock = size_t(1) << 16;

bool ConnectedPair(int& a, int& b)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return close(listener), false;
    a = socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = connect(a, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    b = accept(listener, nullptr, nullptr);
    close(listener);
    return connected && b >= 0;
}

// The block of bytes at an offset; the pattern's period divides the block, so one block serves.
std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> block(kBlock);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 131 + (i >> 8));
    return block;
}

// Receives total bytes and, with check, compares them with the pattern; the count of wrong bytes
// (all the missing ones when the stream ended early).
uint64_t ReceiveAndCheck(int descriptor, uint64_t total, const std::vector<uint8_t>& pattern, bool check)
{
    std::vector<uint8_t> buffer(kBlock);
    uint64_t received = 0, wrong = 0;
    while (received < total)
    {
        const ssize_t n = recv(descriptor, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return wrong + (total - received);
        for (ssize_t i = 0; check && i < n; ++i)
            wrong += buffer[size_t(i)] != pattern[(received + uint64_t(i)) % kBlock];
        received += uint64_t(n);
    }
    return wrong;
}

bool SendThreaded(int descriptor, uint64_t total, const std::vector<uint8_t>& pattern)
{
    ThreadedSocketStream stream(descriptor, 4u << 20, 1u << 16);
    bool sent = stream.ThreadsStarted();
    for (uint64_t offset = 0; offset < total && sent; offset += kBlock)
        sent = stream.SendAll(pattern.data(), uint32_t(kBlock), 10000);
    // Everything handed over must leave before the stream is destroyed.
    while (sent && !stream.GetSendBuffer().IsEmpty() && stream.IsConnected())
        std::this_thread::yield();
    return sent;
}

bool SendPlain(int descriptor, uint64_t total, const std::vector<uint8_t>& pattern)
{
    for (uint64_t offset = 0; offset < total; offset += kBlock)
    {
        size_t done = 0;
        while (done < kBlock)
        {
            const ssize_t n = send(descriptor, pattern.data() + done, kBlock - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
    }
    close(descriptor);
    return true;
}

// One transfer: false when a byte went missing (or, with check, arrived wrong).
bool Transfer(bool threaded, uint64_t total, bool check)
{
    int sender = -1, receiver = -1;
    if (!ConnectedPair(sender, receiver))
        return false;
    const std::vector<uint8_t> pattern = Pattern();
    uint64_t wrong = 0;
    std::thread reader([&] { wrong = ReceiveAndCheck(receiver, total, pattern, check); });
    const bool sent = threaded ? SendThreaded(sender, total, pattern) : SendPlain(sender, total, pattern);
    reader.join();
    close(receiver);
    return sent && wrong == 0;
}

void BM_SocketStream_Threaded(benchmark::State& state)
{
    for (auto _ : state)
        if (!Transfer(true, kTotal, false))
            state.SkipWithError("the threaded stream lost bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

void BM_SocketStream_PlainBlocking(benchmark::State& state)
{
    for (auto _ : state)
        if (!Transfer(false, kTotal, false))
            state.SkipWithError("the plain sockets lost bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
} // namespace

int main(int argc, char** argv)
{
    // The same bytes arrive both ways before anything is timed.
    const auto bothArriveWhole = [] { return Transfer(true, kTotal, true) && Transfer(false, kTotal, true); };
    return RunEngineBenchmarks(argc, argv, {{bothArriveWhole, "SocketStream: a check transfer did not arrive whole"}});
}

BENCHMARK(BM_SocketStream_Threaded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SocketStream_PlainBlocking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SocketStream_Threaded/iterations:3/real_time",
                  "BM_SocketStream_PlainBlocking/iterations:3/real_time", ">=0.7");
