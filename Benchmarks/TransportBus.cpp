// The transport's hand-over between threads beside a mutex-guarded std::deque doing the same work
// in the same run: a producer takes a buffer, fills it and hands it over; a consumer reads it and
// hands it back. And a 1000-byte reliable message written into a packet and parsed out of it
// beside a plain memcpy of its bytes. Each run first checks that the items arrive in order.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Transport/InterThreadCommunicationBus.h"
#include "Runtime/Transport/TransportPacket.h"

namespace
{
constexpr uint32_t kItems = 100000;
// Far fewer buffers than items: each is used about 98 times per iteration, so the way back to the
// producer is exercised as much as the way out.
constexpr uint32_t kLimit = 1024;

// Ends the process from whichever thread finds the fault, so the other is not left spinning for
// items that will not come.
void Fail(const char* what)
{
    fprintf(stderr, "TransportBus: %s\n", what);
    abort();
}

void BM_TransportBus_Engine(benchmark::State& state)
{
    // Outlives the iterations, so the cost of building it is not timed and the buffers go round
    // again in the next iteration.
    SKIV::InterThreadCommunicationBus<SkivMemoryBuffer> bus(uint32_t(sizeof(SkivMemoryBuffer)) + 64, kLimit, "Bench");
    for (auto _ : state)
    {
        // Starting and joining the thread falls inside the timed loop here and in the deque run
        // alike, spread over 100000 items.
        std::thread consumer(
            [&]
            {
                // The header has no increment: expected moves on only when an item was received,
                // so an empty poll does not skip a number.
                for (uint32_t expected = 0; expected < kItems;)
                {
                    SkivMemoryBuffer* b = bus.Receive();
                    if (!b)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    uint32_t v;
                    memcpy(&v, b->Data(), sizeof v);
                    if (v != expected++)
                        Fail("engine bus out of order");
                    // Released only after the value has been read, because the producer may then
                    // take the buffer and overwrite it.
                    bus.ConsumerRelease(b);
                }
            });
        for (uint32_t i = 0; i < kItems; ++i)
        {
            SkivMemoryBuffer* b;
            // Take gives null while no buffer is free, so the producer waits here for the consumer
            // to release one.
            while (!(b = bus.Take()))
                std::this_thread::yield();
            memcpy(b->Data(), &i, sizeof i);
            if (!bus.Publish(b))
                Fail("publish failed");
        }
        // The consumer returns only after all items were checked and released, so the next
        // iteration starts with no item under way and may count from 0 again.
        consumer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
// The consumer works on a thread of its own, which the main thread's CPU time would leave out;
// wall time covers both. It also gives the name the /real_time ending that the comparison below
// uses.
BENCHMARK(BM_TransportBus_Engine)->UseRealTime();

struct Item
{
    uint32_t value;
    uint8_t payload[64];
};

void BM_TransportBus_MutexDeque(benchmark::State& state)
{
    std::vector<Item> storage(kLimit);
    // The deques pass pointers into storage, which owns the items and must not be resized. Each
    // item is in one deque or held by one thread, and all 1024 start out in released.
    std::deque<Item*> delivered, released;
    std::mutex deliverLock, releaseLock;
    for (Item& item : storage)
        released.push_back(&item);
    for (auto _ : state)
    {
        std::thread consumer(
            [&]
            {
                for (uint32_t expected = 0; expected < kItems;)
                {
                    Item* item = nullptr;
                    {
                        // The inner scope drops the lock before the yield, so the producer can
                        // deliver while the consumer has nothing to do.
                        std::lock_guard<std::mutex> lock(deliverLock);
                        if (!delivered.empty())
                        {
                            item = delivered.front();
                            delivered.pop_front();
                        }
                    }
                    if (!item)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    if (item->value != expected++)
                        Fail("deque out of order");
                    std::lock_guard<std::mutex> lock(releaseLock);
                    released.push_back(item);
                }
            });
        for (uint32_t i = 0; i < kItems; ++i)
        {
            Item* item = nullptr;
            while (!item)
            {
                // Taken anew on each pass, which lets the consumer return an item between two
                // looks.
                std::lock_guard<std::mutex> lock(releaseLock);
                if (!released.empty())
                {
                    item = released.front();
                    released.pop_front();
                }
            }
            item->value = i;
            // The value is written before this lock is taken; the lock then makes that write
            // visible to the consumer that pops the item.
            std::lock_guard<std::mutex> lock(deliverLock);
            delivered.push_back(item);
        }
        consumer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_TransportBus_MutexDeque)->UseRealTime();
BENCHMARK_COMPARE("BM_TransportBus_Engine/real_time", "BM_TransportBus_MutexDeque/real_time", "<=0.3");

void BM_TransportPacket_Engine(benchmark::State& state)
{
    uint8_t message[1000];
    // The index is cut to a byte, so the pattern repeats every 256 bytes: message[300] is 44.
    for (size_t i = 0; i < sizeof message; ++i)
        message[i] = uint8_t(i);
    uint8_t packet[1100];
    uint8_t out[1000];
    // The message's channel is kSKIVReliable itself, so mapping a channel to its own number gives
    // the parser the same value that WriteMessage was given.
    auto channels = [](uint8_t channel) { return int(channel); };
    for (auto _ : state)
    {
        SKIV::PacketWriter w(packet, sizeof packet);
        SKIV::RegularPacketHeader h;
        h.connectionId = 1;
        SKIV::WriteRegularHeader(w, h, 2);
        SKIV::MessageHeader m;
        m.channel = kSKIVReliable;
        SKIV::WriteMessage(w, m, kSKIVReliable, message, sizeof message);
        // The reader is bounded by what was written, not by the 1100 bytes of the buffer, so a
        // parse that runs too far fails.
        SKIV::PacketReader r(packet, w.Position());
        SKIV::RegularPacketHeader parsed;
        const uint8_t* payload = nullptr;
        size_t size = 0;
        if (!SKIV::ParseRegularHeader(r, &parsed, 2) || !SKIV::ParseMessage(r, channels, &m, &payload, &size) ||
            size != sizeof message)
            Fail("packet did not parse");
        // Copies the payload out as the memcpy peer does with its second copy.
        memcpy(out, payload, size);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_TransportPacket_Engine);

void BM_TransportPacket_Memcpy(benchmark::State& state)
{
    uint8_t message[1000];
    for (size_t i = 0; i < sizeof message; ++i)
        message[i] = uint8_t(i);
    uint8_t packet[1100];
    uint8_t out[1000];
    for (auto _ : state)
    {
        memcpy(packet, message, sizeof message);
        benchmark::ClobberMemory();
        memcpy(out, packet, sizeof message);
        benchmark::DoNotOptimize(out);
    }
    // The 1000 bytes are counted once per iteration although they are copied in and out, as in the
    // engine's run.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_TransportPacket_Memcpy);
BENCHMARK_COMPARE("BM_TransportPacket_Engine", "BM_TransportPacket_Memcpy", "<=3");
} // namespace
