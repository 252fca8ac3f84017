/*
 * Runs the reactor and the library manager on loopback sockets and checks who does the work in
 * each model and how hosts enter and leave. A host travels as an order: its state says add or
 * remove, AddOrder queues it, a Run cycle carries it out, and GetOrderResult hands the same
 * pointer back. In the manager's poll model, Update runs the cycle and DispatchHosts follows it.
 * The first test starts the reactor's thread; the other reactor tests call Run themselves, so an
 * order takes effect exactly when they choose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/NetLibraryManager.h"
#include "Runtime/Transport/Reactor.h"
#include "Runtime/Transport/TransportTime.h"
#include "Tests/Support/LogCapture.h"

namespace SKIV
{
namespace
{
// One reliable channel, whose index is 0, and room for two connections. The packet size is left
// open so that a test can exceed the global limit.
SKIVHostTopology OneChannelTopology(uint16_t packetSize = 1500)
{
    SKIVConnectionConfig config;
    config.PacketSize = packetSize;
    config.AddChannel(kSKIVReliable);
    return SKIVHostTopology(config, 2);
}

SKIVGlobalProfile Profile(uint8_t model, uint32_t awake)
{
    SKIVGlobalProfile profile;
    profile.ReactorModel = model;
    profile.ThreadAwakeTimeout = awake;
    return profile;
}

// Waits for another thread's state, yielding, at most 20 s.
template<class Done>
bool Eventually(Done done)
{
    const uint32_t start = GetCurrentTimeStamp();
    // done is called again on each turn, so it may do work itself, such as running Update. It is
    // tested before the time limit, so a state already reached succeeds at once.
    while (!done())
    {
        // The unsigned difference stays right when the millisecond clock wraps.
        if (GetCurrentTimeStamp() - start > 20000)
            return false;
        Thread::YieldProcessor();
    }
    return true;
}

// The caller owns the result: the tests keep it in a unique_ptr and give the reactor a bare
// pointer. Port 0 lets the system pick a free port.
ServedHost* NewServed()
{
    ServedHost* h = new ServedHost;
    h->host.reset(new Host(OneChannelTopology(), "127.0.0.1", 0, GetCurrentTimeStamp()));
    return h;
}

TEST(TransportReactor, AnIdleThreadSleepsOnItsSemaphoreUntilResumedOrStopped)
{
    Reactor reactor(Profile(kSelectReactor, 10));
    ASSERT_TRUE(reactor.StartThread());
    // Never resumed: no cycle runs, the thread sleeps.
    ASSERT_TRUE(Eventually([&] { return reactor.IsSleeping(); }));
    EXPECT_EQ(0u, reactor.GetCycleCount());
    EXPECT_EQ(1u, reactor.GetSleepCount());
    // Resumed without a host: one cycle, and asleep again.
    reactor.Resume();
    // IsSleeping alone could still be true from the first sleep, before the thread has woken, so
    // the count must reach 2 as well.
    ASSERT_TRUE(Eventually([&] { return reactor.GetSleepCount() == 2 && reactor.IsSleeping(); }));
    EXPECT_EQ(1u, reactor.GetCycleCount());
    reactor.Stop();
    EXPECT_FALSE(reactor.IsThreadRunning());
}

TEST(TransportReactor, OrdersAddAndRemoveHostsAndOnlyStatesOneAndTwoAreHandedBack)
{
    LogCapture log;
    Reactor reactor(Profile(kPollReactor, 10));
    std::unique_ptr<ServedHost> host(NewServed());
    ASSERT_TRUE(host->host->IsOpen());

    // States 0 and 3 are no orders: printed, dropped, never handed back.
    for (const uint32_t state : {kHostCreated, kHostActive})
    {
        log.Clear();
        host->state = state;
        // AddOrder accepts these states too; they are judged in Run, which the test calls on its
        // own thread because none was started.
        ASSERT_TRUE(reactor.AddOrder(host.get()));
        reactor.Run();
        EXPECT_EQ(nullptr, reactor.GetOrderResult()) << state;
        EXPECT_EQ(0u, log.Text().find("Host is in the wrong state " + std::to_string(state))) << log.Text();
    }
    host->state = kHostAddRequested;
    ASSERT_TRUE(reactor.AddOrder(host.get()));
    reactor.Run();
    EXPECT_EQ(host.get(), reactor.GetOrderResult());
    EXPECT_TRUE(host->host->IsOpen());
    // Handed back after removal with its socket closed.
    host->state = kHostRemoveRequested;
    ASSERT_TRUE(reactor.AddOrder(host.get()));
    reactor.Run();
    EXPECT_EQ(host.get(), reactor.GetOrderResult());
    // The ServedHost itself outlives its removal and can still be read; a socket of -1 marks it as
    // closed.
    EXPECT_EQ(-1, host->host->GetSocket());
    EXPECT_EQ(nullptr, reactor.GetOrderResult());
}

// With an idle socket the select model wakes after ThreadAwakeTimeout and gives each host a send pass.
TEST(TransportReactor, TheSelectModelSendsEveryAwakeTimeoutOnAnIdleSocket)
{
    Reactor reactor(Profile(kSelectReactor, 10));
    std::unique_ptr<ServedHost> host(NewServed());
    host->state = kHostAddRequested;
    ASSERT_TRUE(reactor.AddOrder(host.get()));
    // This cycle takes the add order, so the passes and the time below are measured with the host
    // already in place.
    reactor.Run();
    ASSERT_EQ(host.get(), reactor.GetOrderResult());
    const uint64_t passes = reactor.GetSendPassCount();
    const double start = GetCurrentTimeStampDouble();
    for (int i = 0; i < 5; ++i)
        reactor.Run();
    const double spent = GetCurrentTimeStampDouble() - start;
    EXPECT_EQ(passes + 5, reactor.GetSendPassCount());
    // Five waits of 10 ms make 50; 45 allows for coarse timers, while 5000 only rules out gross
    // stalls.
    EXPECT_GE(spent, 45.0);
    EXPECT_LT(spent, 5000.0);
}

// The fixed-rate model sleeps out its period only while its dispatch takes less than the period.
TEST(TransportReactor, TheFixedRateModelDoesNotSleepWhenItsDispatchOverruns)
{
    Reactor reactor(Profile(kFixedRateReactor, 2));
    std::unique_ptr<ServedHost> host(NewServed());
    host->state = kHostAddRequested;
    ASSERT_TRUE(reactor.AddOrder(host.get()));
    reactor.SetDispatchHookForTests(
        [](void*)
        {
            // Spins for 5 ms against a period of 2 ms, so each dispatch overruns.
            const double until = GetCurrentTimeStampDouble() + 5.0;
            while (GetCurrentTimeStampDouble() < until)
                Thread::YieldProcessor();
        },
        nullptr);
    reactor.Run();
    // The first cycle still sleeps despite its slow dispatch. The model is allowed some cycles to
    // adapt: fewer than 30 sleeps in the first 41, then none in the next ten.
    EXPECT_EQ(1u, reactor.GetRateSleepCount());
    for (int i = 0; i < 40; ++i)
        reactor.Run();
    const uint64_t slept = reactor.GetRateSleepCount();
    EXPECT_LT(slept, 30u);
    for (int i = 0; i < 10; ++i)
        reactor.Run();
    EXPECT_EQ(slept, reactor.GetRateSleepCount());
    EXPECT_GT(reactor.GetDispatchTime(), 2.0);
}

TEST(TransportLibraryManager, RemovingAHostTwiceWarnsThenReportsItDeleted)
{
    LogCapture log;
    NetLibraryManager net(Profile(kPollReactor, 10));
    const int id = net.AddHost(OneChannelTopology(), "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(0, id);
    // The add has to go through before the removal is tried. DispatchHosts answers true while the
    // host is there and false once the only one is gone.
    net.Update();
    ASSERT_TRUE(net.DispatchHosts());
    EXPECT_TRUE(net.RemoveHost(id));
    // The reactor has not run since: the removal is still on its way.
    EXPECT_FALSE(net.RemoveHost(id));
    EXPECT_NE(std::string::npos,
              log.Text().find("host id {0} has been already in removed queue, wait for notification please"))
        << log.Text();
    net.Update();
    EXPECT_FALSE(net.DispatchHosts());
    log.Clear();
    // The same call now gets a different line: the entry is empty, no longer waiting for its
    // removal.
    EXPECT_FALSE(net.RemoveHost(id));
    EXPECT_EQ(0u, log.Text().find("host id {0} has been already deleted")) << log.Text();
    // The emptied entry is the next host's.
    EXPECT_EQ(0, net.AddHost(OneChannelTopology(), "127.0.0.1", 0, 0, 0));
    log.Clear();
    EXPECT_FALSE(net.RemoveHost(5));
    EXPECT_EQ(0u, log.Text().find("host id out of bound id {5} max id {0}")) << log.Text();
}

TEST(TransportLibraryManager, TopologiesAndModelsAreCheckedBeforeAHostIsMade)
{
    LogCapture log;
    NetLibraryManager net(Profile(kSelectReactor, 10));
    struct Case
    {
        SKIVHostTopology topology;
        const char* text;
    };
    // The default config passes here, so it is the added one, number 0, that trips the check.
    SKIVHostTopology special = OneChannelTopology();
    SKIVConnectionConfig large;
    large.PacketSize = 2500;
    large.AddChannel(kSKIVReliable);
    special.AddSpecialConnectionConfig(large);
    const Case cases[] = {
        {OneChannelTopology(2100), "Topology default config PacketSize {2100} is greater than global config "
                                   "MaxPacketSize {2000} and will be decreased to {2000}"},
        {special, "Topology exception config {0} PacketSize {2500} is greater than global config MaxPacketSize "
                  "{2000} and will be decreased to {2000}"},
        {SKIVHostTopology(SKIVConnectionConfig(), 0), "Number of connections should be > 0 and < 65535"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        // Each case gives -1, so an oversized topology yields no host either. Both 2100 and 2500
        // exceed the limit of 2000, which Profile leaves at its default.
        EXPECT_EQ(-1, net.AddHost(c.topology, "127.0.0.1", 0, 0, 0));
        EXPECT_NE(std::string::npos, log.Text().find(c.text)) << log.Text();
    }
    log.Clear();
    // The topology is valid this time; the delays 1 and 5 ask for simulation, and that is what is
    // refused.
    EXPECT_EQ(-1, net.AddHost(OneChannelTopology(), "127.0.0.1", 0, 1, 5));
    EXPECT_NE(std::string::npos, log.Text().find("network simulation allowed only for editor or developer build"))
        << log.Text();
    // Update belongs to the poll model.
    log.Clear();
    net.Update();
    EXPECT_EQ(0u, log.Text().find("This function should be called with kPollReactor model only")) << log.Text();
    // An unknown host answers with nothing and error 1.
    int connection = 0, channel = 0, size = 0;
    uint8_t error = 0, byte = 0;
    EXPECT_EQ(kHostNothing, net.PopDataFromHost(3, &connection, &channel, &byte, 1, &size, &error));
    EXPECT_EQ(kErrorBadHost, error);
}

// The poll model has no thread: hosts connect and exchange messages only as the caller runs Update.
TEST(TransportLibraryManager, ThePollModelRunsOnTheCallersUpdate)
{
    NetLibraryManager net(Profile(kPollReactor, 1));
    EXPECT_TRUE(net.IsRunning());
    EXPECT_FALSE(net.GetReactor().IsThreadRunning());
    const int server = net.AddHost(OneChannelTopology(), "127.0.0.1", 0, 0, 0);
    const int client = net.AddHost(OneChannelTopology(), "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(0, server);
    ASSERT_EQ(1, client);
    uint8_t error = 0;
    // Both hosts were given port 0, so the server's real port has to be asked for before the
    // client can connect.
    const int slot = net.Connect(client, "127.0.0.1", net.GetHostPort(server), 0, &error);
    ASSERT_NE(0, slot);
    std::vector<int> kinds;
    int host = -1, connection = 0, channel = 0, size = 0;
    uint8_t buffer[16];
    bool sent = false;
    const bool done = Eventually(
        [&]
        {
            net.Update();
            const int kind = net.PopData(&host, &connection, &channel, buffer, sizeof buffer, &size, &error);
            if (kind == kHostConnectEvent && host == client && !sent)
            {
                const uint8_t hello = 42;
                sent = net.Send(client, connection, 0, &hello, 1, &error);
            }
            if (kind != kHostNothing)
                kinds.push_back(host * 10 + kind);
            // Stopping right at the data event keeps host, size and buffer as that event left them
            // for the checks below.
            return kind == kHostDataEvent;
        });
    ASSERT_TRUE(done);
    EXPECT_EQ(server, host);
    EXPECT_EQ(42, buffer[0]);
    EXPECT_EQ(1, size);
    // Both ends saw the connection before the message.
    EXPECT_EQ(3u, kinds.size());
    EXPECT_NE(kinds.end(), std::find(kinds.begin(), kinds.end(), server * 10 + kHostConnectEvent));
    EXPECT_NE(kinds.end(), std::find(kinds.begin(), kinds.end(), client * 10 + kHostConnectEvent));
}
} // namespace
} // namespace SKIV
