#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/InterThreadCommunicationBus.h"

namespace
{
using Bus = SKIV::InterThreadCommunicationBus<SkivMemoryBuffer>;
constexpr uint32_t kElement = uint32_t(sizeof(SkivMemoryBuffer)) + 2000;

TEST(InterThreadCommunicationBus, PoolBubbleScalesWithTheLimitAboveTheFloor)
{
    EXPECT_EQ(int(uint64_t(kElement) * 1024 / 4096 * 4096 + 4096), Bus(kElement, 1024, "Received").GetBubbleSize());
    EXPECT_EQ(Bus(kElement, 10, "Small").GetBubbleSize(), Bus(kElement, 1024, "Floor").GetBubbleSize());
    EXPECT_EQ(int(uint64_t(kElement) * 4000 / 4096 * 4096 + 4096), Bus::BubbleSize(kElement, 4000));
}

TEST(InterThreadCommunicationBus, ABufferReturnsAfterItsLastReleaseAndIsReusedFirst)
{
    Bus bus(kElement, 3, "Received");
    SkivMemoryBuffer* buffer = bus.Take();
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(2000u, buffer->capacity);
    buffer->Data()[1999] = 7; // the whole payload is the caller's
    buffer->length = 1;
    ASSERT_TRUE(bus.Publish(buffer));
    SkivMemoryBuffer* received = bus.Receive();
    ASSERT_EQ(buffer, received);
    EXPECT_EQ(nullptr, bus.Receive());

    // One list entry and two message events hold it.
    received->AddReference();
    received->AddReference();
    bus.ConsumerRelease(received);
    bus.ConsumerRelease(received);
    EXPECT_EQ(0u, bus.GetReleasedWaiting());
    bus.ConsumerRelease(received);
    EXPECT_EQ(1u, bus.GetReleasedWaiting());

    SkivMemoryBuffer* again = bus.Take(500);
    EXPECT_EQ(buffer, again) << "a released buffer comes back before a new element";
    EXPECT_EQ(500u, again->capacity);
    EXPECT_EQ(0, again->length);
    EXPECT_EQ(1u, bus.GetElementsFromPool());

    // The pool refuses work beyond the limit instead of growing.
    ASSERT_NE(nullptr, bus.Take());
    ASSERT_NE(nullptr, bus.Take());
    EXPECT_EQ(nullptr, bus.Take());
}

struct Consumer
{
    Bus* bus;
    uint32_t count;
    bool inOrder = true;
    std::atomic<bool> started{false};
};

void* Consume(void* argument)
{
    Consumer& c = *static_cast<Consumer*>(argument);
    while (!c.started.load())
        sched_yield();
    for (uint32_t expected = 0; expected < c.count;)
    {
        SkivMemoryBuffer* b = c.bus->Receive();
        if (!b)
        {
            sched_yield();
            continue;
        }
        uint32_t value;
        memcpy(&value, b->Data(), sizeof value);
        if (value != expected)
            c.inOrder = false;
        ++expected;
        c.bus->ConsumerRelease(b);
    }
    return nullptr;
}

TEST(InterThreadCommunicationBus, OneProducerOneConsumerMoveItemsInOrderWithoutAllocating)
{
    constexpr uint32_t kItems = 2000000;
    constexpr uint32_t kLimit = 256;
    Bus bus(kElement, kLimit, "Sent");
    Consumer consumer{&bus, kItems};
    pthread_t thread;
    ASSERT_EQ(0, CreateSystemThread(&thread, nullptr, Consume, &consumer));
    const auto start = std::chrono::steady_clock::now();
    const auto send = [&](uint32_t i)
    {
        SkivMemoryBuffer* b;
        while (!(b = bus.Take()))
            sched_yield();
        memcpy(b->Data(), &i, sizeof i);
        b->length = sizeof i;
        return bus.Publish(b);
    };
    // Warm-up: every element waits in the delivery queue at once, then in the release queue at
    // once, so that both have held as many as can ever be in flight; from there on, whatever the
    // threads' pace, neither may make another node.
    uint32_t i = 0;
    for (; i < kLimit; ++i)
        ASSERT_TRUE(send(i));
    EXPECT_EQ(nullptr, bus.Take());
    consumer.started.store(true);
    while (bus.GetReleasedWaiting() < kLimit)
        sched_yield();
    const uint32_t nodesAfterWarmUp = bus.GetNodesAllocated();
    for (; i < kItems; ++i)
        ASSERT_TRUE(send(i));
    pthread_join(thread, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(consumer.inOrder);
    EXPECT_EQ(bus.GetElementsFromPool(), kLimit);
    // Nodes: at most one per item that can be in flight, each queue, and none after warm-up in the
    // delivery queue (the producer's own count; the release queue's is the consumer's to read).
    EXPECT_EQ(nodesAfterWarmUp, bus.GetNodesAllocated());
    EXPECT_LE(bus.GetNodesAllocated(), kLimit + 2);
    EXPECT_LE(bus.GetReleaseNodesAllocated(), kLimit + 2);
    EXPECT_LT(seconds, 60.0);
}
} // namespace

namespace
{
TEST(CommunicationBuses, SizedFromTheGlobalProfile)
{
    SKIVGlobalProfile profile;
    profile.MaxPacketSize = 1400;
    profile.ReactorMaximumReceivedMessages = 2048;
    const SKIV::CommunicationBuses buses{SKIV::GlobalConfig(profile)};
    const uint32_t element = uint32_t(sizeof(SkivMemoryBuffer)) + 1400;
    EXPECT_EQ(element, buses.received.GetElementSize());
    EXPECT_EQ(int(uint64_t(element) * 2048 / 4096 * 4096 + 4096), buses.received.GetBubbleSize());
    EXPECT_EQ(int(uint64_t(element) * 1024 / 4096 * 4096 + 4096), buses.sentPackets.GetBubbleSize());
}
} // namespace
