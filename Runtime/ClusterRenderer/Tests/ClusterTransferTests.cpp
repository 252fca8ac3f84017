/*
 * Checks that a written cluster state can be taken over by a node in another state, and that a
 * damaged message leaves the node as it was. One process plays both nodes: SetState gives the
 * sender's values, TransferToBuffer records them, a second SetState gives the receiver's, and
 * ExpectState tells which of the two is in force after reading. The random generator and the
 * manager pointers are global, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/ClusterRenderer/ClusterTransfer.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class ClusterTransferTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The engine has to be up before the managers can be produced as objects.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Input = static_cast<InputManager*>(
            Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Input);
        ASSERT_NE(nullptr, m_Time);
        m_Input->Reset();
        m_Time->Reset();
        // The transfer takes no managers as arguments; it finds them through global lookups, so
        // they are registered here.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_SavedRandom = GetScriptingRand();
    }
    void TearDown() override
    {
        GetScriptingRand() = m_SavedRandom;
        // The pointers are cleared before the objects are destroyed, so the context never refers
        // to a dead manager.
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Input);
        DestroySingleObject(m_Time);
        RuntimeStartupTest::TearDown();
    }
    // A node's state: its random words, a joystick axis, its frame count.
    void SetState(uint32_t seed, float axis, int frames)
    {
        GetScriptingRand().SetSeed(seed);
        m_Input->SetJoystickPosition(2, 5, axis);
        // Counting restarts from a reset, so the frame count equals the number of updates made
        // here.
        m_Time->ResetTime(true);
        for (int i = 0; i < frames; ++i)
            m_Time->Update();
    }
    void ExpectState(uint32_t seed, float axis, int frames)
    {
        Rand expected(seed);
        const Rand& random = GetScriptingRand();
        // Compares the whole generator with a fresh one of the same seed, so one differing word is
        // enough to fail.
        EXPECT_EQ(0, memcmp(&expected, &random, sizeof(Rand)));
        // Exact comparison works because 0.75 and -0.25 have exact float forms.
        EXPECT_EQ(axis, m_Input->GetJoystickPosition(2, 5));
        EXPECT_EQ(frames, m_Time->GetFrameCount());
    }

    InputManager* m_Input = nullptr;
    TimeManager* m_Time = nullptr;
    Rand m_SavedRandom;
    ClusterTransfer m_Transfer;
};

TEST_F(ClusterTransferTest, ASlaveTakesOverTheMastersStateAndIgnoresTheBufferBeyondIt)
{
    SetState(77, 0.75f, 3);
    dynamic_array<uint8_t> message;
    m_Transfer.TransferToBuffer(message);
    // Random words, then the input state, then the 173-byte time record (no cluster-input entries).
    ASSERT_GT(message.size(), 16u + 173u);

    // Every value now differs from the message, so a section that was not taken over shows up.
    SetState(5, -0.25f, 1);
    // A slave's receive buffer may be longer than the message in it, 220 bytes for 200 in the
    // socket tests, so trailing bytes must do no harm.
    for (int i = 0; i < 40; ++i)
        message.push_back(0xEE);
    LogCapture log;
    EXPECT_TRUE(m_Transfer.TransferFromBuffer(message));
    ExpectState(77, 0.75f, 3);
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST_F(ClusterTransferTest, AMessageThatDoesNotParseLeavesEverySectionAsTheNodeHadIt)
{
    SetState(77, 0.75f, 3);
    dynamic_array<uint8_t> message;
    m_Transfer.TransferToBuffer(message);
    const size_t size = message.size();

    // Cut inside each section, and an axis count that lies about the bytes behind it.
    struct Case
    {
        size_t length;
        bool lyingAxisCount;
    };
    // 0 and 15 fall short of the random words, 16 ends right after them, 40 ends within the input
    // section, size - 173 drops the whole time record, and size - 1 drops its last byte.
    const Case cases[] = {{0, false},          {15, false},       {16, false}, {40, false},
                          {size - 173, false}, {size - 1, false}, {size, true}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> received;
        received.assign(message.begin(), message.begin() + c.length);
        if (c.lyingAxisCount)
        {
            const int32_t lie = 0x7FFFFFFF;
            // Offset 16 is the first field behind the four random words. The length stays correct,
            // so only the check of the count against the remaining bytes can refuse this message.
            memcpy(received.data() + 16, &lie, 4);
        }
        // The previous round ended by taking over the good message, so the node's own state is set
        // afresh.
        SetState(5, -0.25f, 1);
        LogCapture log;
        EXPECT_FALSE(m_Transfer.TransferFromBuffer(received)) << c.length;
        ExpectState(5, -0.25f, 1);
        EXPECT_NE(std::string::npos,
                  log.Text().find("The cluster state message does not parse; this frame keeps the node's own state."))
            << log.Text();
        // A peer that goes on sending such messages is reported once, not every frame, neither by the
        // node nor by the readers; a message that parses ends the run, so the next bad one is
        // reported again.
        LogCapture again;
        SetState(5, -0.25f, 1);
        EXPECT_FALSE(m_Transfer.TransferFromBuffer(received));
        ExpectState(5, -0.25f, 1);
        EXPECT_EQ(0u, again.Count()) << again.Text();
        // m_Transfer is shared by all the cases: without this good message the next case would
        // still be in the run, and its first report would be missing.
        EXPECT_TRUE(m_Transfer.TransferFromBuffer(message));
    }
}
} // namespace
