/*
 * Runs the manager and the module against a local test device server and checks values, console
 * messages and bytes. The fixture installs a fresh manager and module for each test, which then
 * declares entries, pumps frames through the module's Update and looks at entries and device
 * records. The tests cover the one-frame delay and device sharing, adding and editing entries, the
 * cluster state on a slave, and the stored form.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Kits/VRPN/VRPN.h"
#include "Runtime/ClusterInput/ClusterInputManager.h"
#include "Runtime/ClusterInput/ClusterInputModule.h"
#include "Runtime/Core/Modules/Interfaces/IClusterRenderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/MemoryCacheReader.h"
#include "Runtime/Persistence/MemoryCacheWriter.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TestVrpnServer.h"

namespace
{
// Owns the manager, which it puts in the context slot and destroys itself. The module finds the
// manager through that slot, so it must be set before the first Update.
class ClusterInputTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // Fatal on failure, since the steps after it need a running engine.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Manager = static_cast<ClusterInputManager*>(
            Object::Produce(TypeOf<ClusterInputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetManagerPtrInContext(ManagerContext::kClusterInputManager, m_Manager);
        InitializeClusterInputModule();
        m_Module = GetClusterInputModule();
    }
    void TearDown() override
    {
        // The module goes first, taking its remotes along. The slot is emptied before the manager
        // is destroyed, so that nothing can look up a dead manager.
        CleanupClusterInputModule();
        SetManagerPtrInContext(ManagerContext::kClusterInputManager, nullptr);
        DestroySingleObject(m_Manager);
        RuntimeStartupTest::TearDown();
    }
    // Writes straight into the declared list, as loading the project's settings would, and so
    // bypasses AddInput's name checks.
    void Declare(const char* name, const char* device, const std::string& server, int index, ClusterInputType type)
    {
        m_Manager->m_Inputs.emplace_back(name, device, server.c_str(), index, type);
    }
    // Pumps frames until the condition holds (bounded: a lost report fails instead of hanging).
    template<class Condition>
    bool PumpUntil(Condition condition)
    {
        for (int frame = 0; frame < 20000; ++frame)
        {
            // Server and client run on the same thread, so each turn has to let the server accept
            // connections before the module pumps its remotes.
            m_Server.AcceptPending();
            m_Module->Update();
            if (condition())
                return true;
            Thread::Sleep(0.001);
        }
        return false;
    }
    // Dereferences the lookup unchecked, so the name must exist. Looking it up each time also
    // avoids holding a pointer while entries are added.
    ClusterInput& Input(const char* name) { return *m_Manager->GetInput(name); }

    TestVrpnServer m_Server;
    ClusterInputManager* m_Manager = nullptr;
    ClusterInputModule* m_Module = nullptr;
};

TEST_F(ClusterInputTest, EntriesReadTheirDevicesAFrameAfterTheReportsCame)
{
    Declare("Wand", "Wand", m_Server.Address(), 3, kClusterInputAxis);
    Declare("Head", "Head", m_Server.Address(), 1, kClusterInputTracker);
    Declare("Fire", "Buttons", m_Server.Address(), 2, kClusterInputButton);
    // The same type and device name share the device made first, whatever the server.
    Declare("Fire too", "Buttons", "127.0.0.1:1", 2, kClusterInputButton);
    // Shares the key "axisWand" with the first entry, but index 40 lies outside the record.
    Declare("Far", "Wand", m_Server.Address(), 40, kClusterInputAxis);
    Declare("Idle", "Nowhere", "", 1, kClusterInputTracker);

    m_Module->Update();
    // Six entries make three devices: axisWand, trackerHead and buttonButtons. Idle has no server
    // and gets none.
    EXPECT_EQ(3u, m_Module->GetDeviceCount());
    // A new device reads zero, its tracker rotation too; an entry without a server keeps its defaults.
    EXPECT_EQ(0.0F, Input("Wand").GetAxis());
    EXPECT_EQ(0.0F, Input("Head").GetTrackerRotation().w);
    EXPECT_EQ(1.0F, Input("Idle").GetTrackerRotation().w);
    EXPECT_FALSE(m_Manager->CheckConnectionToServer("Idle"));
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->CheckConnectionToServer("Wand"); }));
    // Its own address differs, yet it reports connected because it uses the device that Fire made.
    EXPECT_TRUE(m_Manager->CheckConnectionToServer("Fire too"));
    EXPECT_EQ(1u, m_Server.AcceptPending()); // one connection for the server's three devices

    // Channel i carries 0.5 * i, so channel 3 holds 1.5, which a float represents exactly. The 40
    // channels also exceed the record's 32 slots.
    std::vector<double> channels(40);
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = 0.5 * double(i);
    m_Server.Send(vrpn_MakeAnalogReport("Wand", channels));
    m_Server.Send(vrpn_MakeButtonReport("Buttons", 2, 1));
    // Button 40 and, below, sensor -3 are out of range and must leave the records unchanged.
    m_Server.Send(vrpn_MakeButtonReport("Buttons", 40, 1));
    m_Server.Send(vrpn_MakeTrackerReport("Head", 1, {1, 2, 3}, {0, 0.6, 0, 0.8}));
    m_Server.Send(vrpn_MakeTrackerReport("Head", -3, {9, 9, 9}, {1, 0, 0, 0}));
    const auto* head = static_cast<VrpnTrackerDevice*>(m_Module->GetDevice("trackerHead"));
    // Waits on the device record, not on the entry, to stop in the very frame whose pump brought
    // the report.
    ASSERT_TRUE(PumpUntil([&] { return head->positions[1].z == 3.0F; }));
    EXPECT_EQ(0.0F, Input("Head").GetTrackerPosition().z); // copied before this frame's pump
    // One more frame copies the records into the entries.
    m_Module->Update();
    EXPECT_EQ(1.5F, Input("Wand").GetAxis());
    // The report did carry a channel 40 positions wide, but the range check answers 0 for index
    // 40.
    EXPECT_EQ(0.0F, Input("Far").GetAxis());
    EXPECT_TRUE(Input("Fire").GetButton());
    EXPECT_TRUE(Input("Fire too").GetButton());
    EXPECT_EQ(2.0F, Input("Head").GetTrackerPosition().y);
    // Exact comparison works because narrowing the double 0.8 gives the same float as the literal.
    EXPECT_EQ(0.8F, Input("Head").GetTrackerRotation().w);
    const auto* buttons = static_cast<VrpnButtonDevice*>(m_Module->GetDevice("buttonButtons"));
    // Only slot 2 may be set; a stray write from the report for button 40 would show up here if it
    // hit another slot.
    for (int i = 0; i < kVrpnDeviceValueCount; ++i)
        EXPECT_EQ(i == 2, buttons->values[i]) << i;
}

// Checks each refusal with its exact console text, then that an edit changes the fields but not
// the device key.
TEST_F(ClusterInputTest, AddedEntriesAreRefusedUnderTakenNamesAndEditedWithTheirKeyKept)
{
    Declare("Wand", "Wand", "", 3, kClusterInputAxis);
    struct Case
    {
        bool add;
        const char* name;
        bool accepted;
        const char* text;
    };
    // The order matters: Extra must be accepted once before the second attempt can be refused as a
    // duplicate.
    const Case cases[] = {
        {true, "Wand", false,
         "Cluster Input : Cannot add input Wand. It existed in serialized Cluster Input. Check Project Settings > "
         "Cluster Input.\n"},
        {true, "Extra", true, ""},
        {true, "Extra", false,
         "Cluster Input : Cannot add input Extra. It was added before. Use EditInput if you like to edit added "
         "input.\n"},
        {false, "Wand", false,
         "Cluster Input : Cannot Edit input Wand. It existed in serialized Cluster Input. Edit at Project Settings > "
         "Cluster Input.\n"},
        {false, "Missing", false,
         "Cluster Input : Cannot find input Missing. Use AddInput if you like to add a new input entry.\n"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the text compared belongs to that one call; an accepted
        // call must print nothing.
        LogCapture log;
        const bool accepted = c.add ? m_Manager->AddInput(c.name, "Dev", "", 1, kClusterInputAxis)
                                    : m_Manager->EditInput(c.name, "Dev", "", 1, kClusterInputAxis);
        EXPECT_EQ(c.accepted, accepted) << c.name;
        EXPECT_EQ(c.text, log.Text());
    }
    EXPECT_EQ(1u, m_Manager->m_Inputs.size());
    // The refused calls left no trace: one declared entry and one added entry.
    EXPECT_EQ(1u, m_Manager->m_AddedInputs.size());

    m_Module->Update();
    // The key is built on the first Update even though the entry has no server and so makes no
    // device.
    EXPECT_EQ("axisDev", Input("Extra").m_DeviceKey);
    EXPECT_TRUE(m_Manager->EditInput("Extra", "Other", "127.0.0.1:1", 4, kClusterInputButton));
    m_Module->Update();
    // The device name is now Other and the type button, but the key still shows the first type and
    // name.
    EXPECT_EQ("axisDev", Input("Extra").m_DeviceKey);
    EXPECT_EQ(kClusterInputButton, Input("Extra").m_Type);
    EXPECT_EQ(4, Input("Extra").m_Index);
}

// Stands in for the cluster renderer on a node that is not the master. Here it is the answer of
// IsMasterOfCluster that makes the module's Update return early.
struct SlaveRenderer : IClusterRenderer
{
    void InitCluster() override {}
    void SynchronizeCluster() override {}
    bool IsMasterOfCluster() override { return false; }
    bool IsDisconnected() override { return false; }
    void ShutdownCluster() override {}
    int GetNodeIndex() override { return 1; }
    void SetNodeIndex(int) override {}
};

// Writes the state with known values, turns the node into a slave, clears some values and checks
// that reading the state brings them back.
TEST_F(ClusterInputTest, ASlaveTakesItsValuesOnlyFromTheClusterState)
{
    Declare("Wand", "Wand", m_Server.Address(), 3, kClusterInputAxis);
    m_Manager->AddInput("Custom", "", "", 0, kClusterInputCustom);
    // Set directly on the entry. No Update runs before the state is written, so no device value
    // replaces the 0.25.
    Input("Wand").SetAxis(0.25F);
    Input("Custom").SetTrackerPosition(Vector3f(1, 2, 3));
    Input("Custom").SetButton(true);

    // The state: 29 bytes an entry, declared ones first, no count.
    dynamic_array<uint8_t> state;
    {
        MemoryCacheWriter memory(state);
        StreamedBinaryWrite<false> transfer;
        transfer.Init(kNoTransferInstructionFlags).InitWrite(memory);
        m_Manager->VirtualTransferState(transfer);
        // Finishes the write before the size and bytes of the buffer are examined.
        transfer.GetCachedWriter().CompleteWriting();
    }
    // Two entries of 33 bytes make 66.
    ASSERT_EQ(2 * kClusterInputStateSize, state.size());
    float axis = 0;
    // The axis follows the one button byte, so it starts at offset 1, which is not aligned for a
    // float; hence the memcpy.
    memcpy(&axis, state.data() + 1, 4);
    EXPECT_EQ(0.25F, axis);
    // Offset 33 is the first byte of the second entry, the button of Custom.
    EXPECT_EQ(1, state[kClusterInputStateSize]);

    SlaveRenderer slave;
    SetIClusterRenderer(&slave);
    m_Module->Update();
    // Wand has a valid server address, so a device would exist if the slave had read its entries.
    EXPECT_EQ(0u, m_Module->GetDeviceCount());
    // Wiped so that the checks below can pass only with values from the state.
    Input("Wand").SetAxis(0);
    Input("Custom").SetButton(false);
    MemoryCacheReader memory(state);
    StreamedBinaryRead<false> transfer;
    transfer.GetCachedReader().InitRead(memory, 0, state.size());
    EXPECT_TRUE(m_Manager->ReadState(transfer));
    EXPECT_EQ(0.25F, Input("Wand").GetAxis());
    EXPECT_TRUE(Input("Custom").GetButton());
    EXPECT_EQ(2.0F, Input("Custom").GetTrackerPosition().y);
    // The renderer is a local object, so its pointer must be withdrawn before the test ends. The
    // checks since it was set are all non-fatal, so this line is reached even when one fails.
    SetIClusterRenderer(nullptr);
}

// Pins the stored bytes of the declared list and reads them back into an emptied manager.
TEST_F(ClusterInputTest, TheStoredFormPutsTheIndexBeforeTheType)
{
    Declare("Wand", "Dev", "", 3, kClusterInputAxis);
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(*m_Manager, bytes, kNoTransferInstructionFlags);
    // 32 bytes: the count 1, length 4 and "Wand", length 3 and "Dev" with one byte of padding,
    // length 0 for the server, index 3, type 1. Values and device key are not stored.
    const uint8_t expected[] = {1,   0,   0,   0, 4, 0, 0, 0, 'W', 'a', 'n', 'd', 3, 0, 0, 0,
                                'D', 'e', 'v', 0, 0, 0, 0, 0, 3,   0,   0,   0,   1, 0, 0, 0};
    // Fatal on a mismatch, because memcmp would otherwise read past the shorter buffer.
    ASSERT_EQ(sizeof(expected), bytes.size());
    EXPECT_EQ(0, memcmp(expected, bytes.data(), sizeof(expected)));

    // Emptied first, so the entry found afterwards must come from the bytes.
    m_Manager->m_Inputs.clear();
    ReadObjectFromVector<false>(*m_Manager, bytes, kNoTransferInstructionFlags);
    ASSERT_EQ(1u, m_Manager->m_Inputs.size());
    EXPECT_EQ(3, m_Manager->m_Inputs[0].m_Index);
    EXPECT_EQ(kClusterInputAxis, m_Manager->m_Inputs[0].m_Type);
    EXPECT_STREQ("Dev", m_Manager->m_Inputs[0].m_DeviceName.c_str());
}
} // namespace
