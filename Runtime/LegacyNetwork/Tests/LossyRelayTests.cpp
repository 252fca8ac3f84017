// A server and its clients over links that drop, duplicate and reorder datagrams: calls a client
// makes reach the server and, relayed, the other clients once each and in order, buffered ones a
// late joiner too; a client's observed transform reaches the others through the server without an
// older state ever overwriting a newer one.
#include "Runtime/LegacyNetwork/Tests/NetworkManagerTest.h"

namespace legacynettests
{
namespace
{
// Resends over these links back off to a second; the bound on each wait is wide accordingly.
const int kLossyBoundMs = 30000;

// What a lossy link did; filled by the peers' send filters, read by the test.
struct LinkDamage
{
    int seen = 0;
    int dropped = 0;
    int duplicated = 0;
    int stale = 0;
    std::vector<uint8_t> heldUnreliable;
};

// Drops every fifth datagram of messages or acknowledgements, sends every seventh twice, and reorders
// unreliable ones.
void MakeLossy(NetworkManager& manager, LinkDamage& damage)
{
    manager.GetPeer().SetSendFilter(
        [&damage](std::vector<uint8_t>& datagram)
        {
            std::vector<RakPeer::MessageRecord> records;
            if (!RakPeer::ReadMessageRecords(datagram.data(), datagram.size(), records))
                return 1;
            ++damage.seen;
            const bool unreliable = std::all_of(records.begin(), records.end(),
                                                [](const RakPeer::MessageRecord& record)
                                                { return record.type == RakPeer::MessageRecord::kUnreliable; });
            // One of unreliable messages only is held back at every fourth count and sent late in place
            // of the next one there (each peer here sends unreliable state to one other peer only).
            if (unreliable && damage.seen % 4 == 1)
            {
                datagram.swap(damage.heldUnreliable);
                if (datagram.empty())
                    return 0;
                ++damage.stale;
                return 1;
            }
            if (damage.seen % 5 == 0)
            {
                ++damage.dropped;
                return 0;
            }
            if (damage.seen % 7 == 3)
            {
                ++damage.duplicated;
                return 2;
            }
            return 1;
        });
}

class LossyRelayTest : public NetworkManagerTest
{
protected:
    void SetUp() override
    {
        NetworkManagerTest::SetUp();
        StartServer(m_Server);
        Join(m_A, m_Server);
        Join(m_B, m_Server);
        MakeLossy(m_Server, m_ServerLink);
        MakeLossy(m_A, m_ALink);
        MakeLossy(m_B, m_BLink);
    }
    void TearDown() override
    {
        for (EventRecordingManager* manager : {&m_Server, &m_A, &m_B})
            manager->GetPeer().SetSendFilter(nullptr);
        NetworkManagerTest::TearDown();
    }
    int Damage() const
    {
        int total = 0;
        for (const LinkDamage* link : {&m_ServerLink, &m_ALink, &m_BLink})
            total += link->dropped + link->duplicated;
        return total;
    }
    EventRecordingManager m_Server, m_A, m_B;
    LinkDamage m_ServerLink, m_ALink, m_BLink;
};

// The calls of a name a view ran, as their first parameter byte, in the order they ran.
std::vector<int> RunOn(const NetworkView& view, const std::string& name)
{
    std::vector<int> order;
    for (const Call& call : s_Calls)
        if (call.view == &view && call.name == name)
            order.push_back(call.parameters.empty() ? -1 : int(call.parameters[0]));
    return order;
}
} // namespace

TEST_F(LossyRelayTest, AClientsCallsReachTheServerAndTheOtherClientOnceEachInOrderAndTheBufferedOnesALateJoiner)
{
    const NetworkViewID id{0, 7, NetworkViewID::kSceneID};
    NetworkView* onServer = Keep(MakeView(m_Server, id));
    NetworkView* onA = Keep(MakeView(m_A, id));
    NetworkView* onB = Keep(MakeView(m_B, id));
    // Two kinds interleaved on the same ordered path: to the others, and to the others buffered.
    const int kCalls = 80;
    std::vector<int> all, buffered;
    for (int i = 0; i < kCalls; ++i)
    {
        const bool keep = i % 4 == 0;
        onA->SendRPC(keep ? "Buffered" : "Hit", keep ? 5 : 1, {uint8_t(i)});
        (keep ? buffered : all).push_back(i);
        // A few frames between calls, so that the calls spread over many datagrams and resends.
        if (i % 10 == 0)
            for (EventRecordingManager* manager : {&m_Server, &m_A, &m_B})
                manager->NetworkUpdate();
    }
    ASSERT_TRUE(PumpUntil(
        {&m_Server, &m_A, &m_B},
        [&]
        {
            return RunOn(*onB, "Hit").size() + RunOn(*onB, "Buffered").size() >= size_t(kCalls) &&
                   RunOn(*onServer, "Hit").size() + RunOn(*onServer, "Buffered").size() >= size_t(kCalls);
        },
        kLossyBoundMs));
    // Some more frames: a duplicate that would run a call twice has had its chance.
    for (int i = 0; i < 50; ++i)
        for (EventRecordingManager* manager : {&m_Server, &m_A, &m_B})
            manager->NetworkUpdate();
    EXPECT_GT(Damage(), 20) << "the links did not drop or duplicate anything";
    for (const NetworkView* view : {onServer, onB})
    {
        SCOPED_TRACE(view == onServer ? "server" : "other client");
        EXPECT_EQ(all, RunOn(*view, "Hit"));
        EXPECT_EQ(buffered, RunOn(*view, "Buffered"));
    }
    EXPECT_TRUE(RunOn(*onA, "Hit").empty());
    EXPECT_TRUE(RunOn(*onA, "Buffered").empty());

    // A late joiner over a lossy link of its own gets the buffered calls, once each, in order.
    EventRecordingManager late;
    LinkDamage lateLink;
    NetworkView* onLate = Keep(MakeView(late, id));
    Join(late, m_Server);
    MakeLossy(late, lateLink);
    ASSERT_TRUE(PumpUntil(
        {&m_Server, &m_A, &m_B, &late}, [&] { return RunOn(*onLate, "Buffered").size() >= buffered.size(); },
        kLossyBoundMs));
    for (int i = 0; i < 50; ++i)
        for (EventRecordingManager* manager : {&m_Server, &m_A, &m_B, &late})
            manager->NetworkUpdate();
    EXPECT_EQ(buffered, RunOn(*onLate, "Buffered"));
    EXPECT_TRUE(RunOn(*onLate, "Hit").empty());
    late.GetPeer().SetSendFilter(nullptr);
}

TEST_F(LossyRelayTest, AClientsMovingTransformReachesTheOthersThroughTheServerAndNeverGoesBack)
{
    for (int synchronization : {1, 2})
    {
        SCOPED_TRACE(synchronization == 1 ? "reliable delta" : "unreliable");
        // A view the client A was given, so the server takes its state from A and passes it on.
        const NetworkViewID id = m_A.AllocateViewID();
        ASSERT_NE(0u, id.m_ID);
        Transform* moved = NewTransform();
        Transform* onServer = NewTransform();
        Transform* onB = NewTransform();
        NetworkView* views[] = {Keep(MakeView(m_A, id, moved)), Keep(MakeView(m_Server, id, onServer)),
                                Keep(MakeView(m_B, id, onB))};
        for (NetworkView* view : views)
            view->SetStateSynchronization(synchronization);
        for (EventRecordingManager* manager : {&m_Server, &m_A, &m_B})
            manager->m_Sendrate = 1000;

        // One step a frame; what the server and B show may lag, but never moves back once each has
        // its initial state. That state goes reliably, so over a lossy link a resent copy can land
        // after newer unreliable updates and set the older position once: the frame it arrives in
        // is not compared. The server passes on what it shows, so when that happens on the server
        // B may be taken back to the same position later, and only to that one.
        const int kSteps = 150;
        float seenOnServer = 0, seenOnB = 0;
        bool wentBack = false, serverHadInitial = false, bHadInitial = false;
        std::vector<float> serverWentBackTo;
        int frames = 0;
        const auto frame = [&]
        {
            for (EventRecordingManager* manager : {&m_A, &m_Server, &m_B})
                manager->NetworkUpdate();
            const float server = onServer->GetLocalPosition().x, b = onB->GetLocalPosition().x;
            if (!serverHadInitial && server < seenOnServer)
                serverWentBackTo.push_back(server);
            const bool relayed = std::find(serverWentBackTo.begin(), serverWentBackTo.end(), b) != serverWentBackTo.end();
            wentBack = wentBack || (serverHadInitial && server < seenOnServer) || (bHadInitial && b < seenOnB && !relayed);
            serverHadInitial = views[1]->HasReceivedInitialState();
            bHadInitial = views[2]->HasReceivedInitialState();
            seenOnServer = server;
            seenOnB = b;
            ++frames;
        };
        for (int step = 1; step <= kSteps; ++step)
        {
            moved->SetLocalPosition(Vector3f(float(step), 0.5f * float(step), -1.0f));
            // Time enough between steps for the send rate to let each one go.
            const uint64_t next = GetRakTime() + 2;
            while (GetRakTime() < next)
            {
                frame();
                m_A.GetPeer().WaitForDatagram(1);
            }
        }
        ASSERT_TRUE(PumpUntil(
            {&m_A, &m_Server, &m_B},
            [&]
            {
                frame();
                return onB->GetLocalPosition().x == float(kSteps) && onServer->GetLocalPosition().x == float(kSteps);
            },
            kLossyBoundMs))
            << "the other client stopped at " << onB->GetLocalPosition().x;
        EXPECT_FALSE(wentBack);
        const Vector3f expected(float(kSteps), 0.5f * float(kSteps), -1.0f);
        for (Transform* copy : {onServer, onB})
        {
            const Vector3f at = copy->GetLocalPosition();
            EXPECT_NEAR(expected.x, at.x, 1e-5);
            EXPECT_NEAR(expected.y, at.y, 1e-5);
            EXPECT_NEAR(expected.z, at.z, 1e-5);
        }
        if (synchronization == 2)
        {
            EXPECT_GT(m_ServerLink.stale + m_ALink.stale, 0) << "no unreliable state was sent late";
        }
    }
    EXPECT_GT(Damage(), 20);
}

} // namespace legacynettests
