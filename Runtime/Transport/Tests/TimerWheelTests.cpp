/*
 * Checks two timer wheels: which slot a timeout lands in, which waiters come out as the clock
 * advances, and what becomes of nodes placed twice or left behind. A waiter carries its own list
 * node, which an add links into a slot. Advance walks the slots whose ticks have passed and gives
 * each node there to a handler, which unlinks it. Timer refuses a node that is already linked,
 * whereas WsTimer moves it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Transport/TimerWheel.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct Waiter
{
    SKIV::TimerListNode node; // first: the wheel hands back the node
    int id = 0;
    uint32_t deadline = 0;
};

class TimerWheelTest : public LogCaptureTest
{
};

TEST_F(TimerWheelTest, PlacementRoundsUpToATickAndClampsToTheSpan)
{
    SKIV::Timer timer(10, 2000, 1000);
    EXPECT_EQ(201u, timer.GetSlotCount());
    Waiter soon, far, late;
    EXPECT_TRUE(timer.AddPingTimer(&soon.node, 1, 5, 1000, &soon.deadline));
    // A timeout below one tick is raised to slot 1, while longer ones divide down: 1999 / 10 gives
    // slot 199. The deadline keeps the exact time, unrounded.
    EXPECT_EQ(1, timer.FindSlot(&soon.node));
    EXPECT_EQ(1005u, soon.deadline);
    EXPECT_TRUE(timer.AddConnectingTimer(&far.node, 2, 1999, 1000, &far.deadline));
    EXPECT_EQ(199, timer.FindSlot(&far.node));
    EXPECT_EQ(0u, m_Log.Count());

    // False does not mean unplaced here: the node goes into the last slot, 200, and its deadline
    // stays 1000 + 2010. The duplicate add below also returns false but changes nothing.
    EXPECT_FALSE(timer.AddPingTimer(&late.node, 3, 2010, 1000, &late.deadline));
    EXPECT_EQ(200, timer.FindSlot(&late.node));
    EXPECT_EQ(3010u, late.deadline);
    EXPECT_EQ(0u, m_Log.Text().find("Requested timeout for ping is to big: {2010}")) << m_Log.Text();

    m_Log.Clear();
    EXPECT_FALSE(timer.AddPingTimer(&soon.node, 1, 50, 1000, nullptr));
    EXPECT_EQ(0u, m_Log.Text().find("AddPing: Connection {1} has already in the list"));
    EXPECT_EQ(1, timer.FindSlot(&soon.node)) << "a refused add leaves the node where it was";
}

TEST_F(TimerWheelTest, AdvancingHandsOutDueElementsInTheOrderPlaced)
{
    SKIV::Timer timer(10, 100, 0);
    // Sized once and not grown, since moving the waiters would leave the wheel's links pointing at
    // their old addresses.
    std::vector<Waiter> waiters(4);
    for (int i = 0; i < 4; ++i)
    {
        waiters[size_t(i)].id = i;
        // Two in the resend list of slot 1, one ping in slot 1, one resend in slot 3.
        if (i == 2)
            ASSERT_TRUE(timer.AddPingTimer(&waiters[2].node, 2, 10, 0, nullptr));
        else
            ASSERT_TRUE(timer.AddRTOTimer(&waiters[size_t(i)].node, i == 3 ? 30 : 12));
    }
    std::vector<int> due;
    auto handle = [&](SKIV::Timer::List, SKIV::TimerListNode* node)
    {
        node->Unlink();
        due.push_back(reinterpret_cast<Waiter*>(node)->id);
    };
    timer.Advance(0, handle);
    EXPECT_TRUE(due.empty()) << "no tick has passed";
    timer.Advance(15, handle); // ticks at 0 and 10 pass: slots 0 and 1
    EXPECT_EQ((std::vector<int>{0, 1, 2}), due);
    EXPECT_FALSE(waiters[0].node.IsLinked());
    // The ticks at 20 and 30 pass slots 2 and 3, which leaves slot 4 current.
    timer.Advance(31, handle);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), due);
    EXPECT_EQ(4u, timer.GetCurrentSlot());

    // A wheel going away leaves no element linked to it.
    Waiter left;
    {
        SKIV::Timer shortLived(10, 100, 0);
        ASSERT_TRUE(shortLived.AddRTOTimer(&left.node, 20));
        EXPECT_FALSE(shortLived.AddRTOTimer(&left.node, 20));
        EXPECT_NE(std::string::npos, m_Log.Text().find("Event has already in the list"));
    }
    EXPECT_FALSE(left.node.IsLinked());
}
} // namespace

namespace
{
TEST_F(TimerWheelTest, WebSocketWheelTicksAtHalfThePingIntervalAndMovesAWaitingConnection)
{
    // Half of 500 gives the tick of 250, and 2000 / 250 plus one gives 9 slots. An interval of 1
    // halves to 0 and is raised to 1.
    SKIV::WsTimer timer(500, 2000, 0);
    EXPECT_EQ(250u, timer.GetTick());
    EXPECT_EQ(9u, timer.GetSlotCount());
    EXPECT_EQ(1u, SKIV::WsTimer(1, 10, 0).GetTick());
    EXPECT_EQ(1u, SKIV::WsTimer(0, 10, 0).GetTick()) << "a tick of 0 would never advance";

    Waiter a, b;
    a.id = 1;
    b.id = 2;
    ASSERT_TRUE(timer.AddPingTimer(&a.node, 250));
    ASSERT_TRUE(timer.AddPingTimer(&b.node, 500));
    ASSERT_TRUE(timer.AddPingTimer(&a.node, 750)) << "placing again moves it";
    // The add is clamped but still moves b, from slot 2 to the last slot, 8: b is absent at 800
    // and comes out by 2001.
    EXPECT_FALSE(timer.AddPingTimer(&b.node, 5000));
    EXPECT_EQ(0u, m_Log.Text().find("Requested timeout for ping is to big: {5000}"));

    std::vector<int> due;
    auto handle = [&](SKIV::TimerListNode* node)
    {
        node->Unlink();
        due.push_back(reinterpret_cast<Waiter*>(node)->id);
    };
    timer.Advance(800, handle); // ticks at 0, 250, 500, 750: slots 0 to 3
    EXPECT_EQ((std::vector<int>{1}), due);
    timer.Advance(2001, handle);
    EXPECT_EQ((std::vector<int>{1, 2}), due);
}
} // namespace
