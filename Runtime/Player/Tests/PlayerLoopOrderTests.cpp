// The frame's call order against the record's slot positions, with fixed steps from a real time
// manager; the player's own slots and forwarders; rendering and presenting a frame.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/GameCenter.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

// A network manager that counts its updates.
class TestNetworkManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TestNetworkManager, GlobalGameManager)
public:
    TestNetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    // Overrides the update that the frame's network rows call, so the count equals the number of
    // frames in which the row reached this object.
    void NetworkUpdate() override { ++updates; }
    int updates = 0;
};
// Registering the class is what lets Object::Produce make an instance from its type.
TAVLO_IMPLEMENT_CLASS(TestNetworkManager, "TestNetworkManager", "", 1137, kClassNone);

namespace
{
// Counts the slots by size. This holds as long as the record contains nothing but pointers of one
// size; a member of another kind would upset this count, SLOT and FillAll alike.
constexpr size_t kSlotCount = sizeof(PlayerLoopCallbacks) / sizeof(void*);
// The indices of the slots in the order they were called. It is at namespace scope because the
// recorders are plain functions and have no object to write to.
std::vector<int> s_Order;

// A slot's callback gets no argument that could tell which slot it is in, so the index is built
// into the function: there is one instance per slot, and Record<7> appends 7.
template<int I>
void Record()
{
    s_Order.push_back(I);
}

template<size_t... I>
void FillAll(PlayerLoopCallbacks& slots, std::index_sequence<I...>)
{
    // The index sequence expands to one recorder for each position, so element i of the array is
    // Record<i> and lands in slot i.
    PlayerLoopCallbacks::Callback recorders[] = {&Record<int(I)>...};
    // Copies the array over the record byte by byte, which depends on both having the same layout
    // and length. It also puts recorders without a parameter into the slots that take a display
    // index, so the caller has to clear those.
    memcpy(static_cast<void*>(&slots), recorders, sizeof(recorders));
}

// The byte offset divided by the pointer size is the slot's index: with 8-byte pointers, a member
// at offset 40 is slot 5. The result is a constant, so it can also serve as the argument of
// Record.
#define SLOT(name) int(offsetof(PlayerLoopCallbacks, name) / sizeof(void*))

class PlayerLoopOrderTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The engine must be up before the time manager is produced below, since its class has to
        // be known by then.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Saved after the engine's start, so TearDown brings back the table as the start left it.
        m_Saved = gPlayerLoopCallbacks;
        s_Order.clear();
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The manager that was in the context, possibly none, is kept so that it can be put back.
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        gPlayerLoopCallbacks = m_Saved;
        // The context gets its earlier manager back before m_Time is destroyed, so that it does
        // not point to a dead object while the runtime is torn down.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        RuntimeStartupTest::TearDown();
    }
    PlayerLoopCallbacks m_Saved;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};

TEST_F(PlayerLoopOrderTest, EveryRowInTableOrderWithThreeFixedSteps)
{
    // Slots that the loop should leave alone, such as the reserved ones and the frame events, get
    // recorders too. If the loop called one of them, its index would appear in s_Order and the
    // comparison would fail.
    FillAll(gPlayerLoopCallbacks, std::make_index_sequence<kSlotCount>());
    // The display-index event slots take an argument and are never called by the loop.
    gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays = nullptr;
    gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays = nullptr;
    // The frame clock at 0.05 s with a fresh reset: the pending step, 0.02 and 0.04.
    m_Time->ResetTime(true);
    // The next step after 0.04 would be due at 0.06, beyond the clock, so three steps run. The
    // time row holds a recorder here and does not move the clock, so the count does not depend on
    // real time.
    m_Time->SetTime(0.05);

    // Rows that run once a frame ahead of the fixed steps, in call order.
    const std::vector<int> before = {SLOT(InitializationPlayerUpdateTime),
                                     SLOT(InitializationAsyncUploadTimeSlicedUpdate),
                                     SLOT(InitializationSynchronizeInputs),
                                     SLOT(InitializationSynchronizeState),
                                     SLOT(InitializationVREarlyUpdate),
                                     SLOT(EarlyUpdateGpuTimestamp),
                                     SLOT(EarlyUpdateCloudWebServicesUpdate),
                                     SLOT(EarlyUpdateOvrinUpdate),
                                     SLOT(EarlyUpdateTavloWebRequestUpdate),
                                     SLOT(EarlyUpdateExecuteMainThreadJobs),
                                     SLOT(EarlyUpdateProcessMouseInWindow),
                                     SLOT(EarlyUpdateClearLines),
                                     SLOT(EarlyUpdatePresentBeforeUpdate),
                                     SLOT(EarlyUpdateResetFrameStatsAfterPresent),
                                     SLOT(EarlyUpdateUpdateAllTavloWebStreams),
                                     SLOT(EarlyUpdateUpdatePreloading),
                                     SLOT(EarlyUpdateRendererNotifyInvisible),
                                     SLOT(EarlyUpdatePlayerCleanupCachedData),
                                     SLOT(EarlyUpdateUpdateCanvasRectTransform),
                                     SLOT(EarlyUpdateUpdateInputManager),
                                     SLOT(EarlyUpdateVRUpdate),
                                     SLOT(EarlyUpdateScriptRunDelayedStartupFrame),
                                     SLOT(EarlyUpdateDirectorAdvanceTime)};
    // The group that is repeated as a whole for each fixed step: the second step begins after the
    // last row of the first has run.
    const std::vector<int> fixed = {SLOT(FixedUpdateClearLines),
                                    SLOT(FixedUpdateDirectorFixedAdvanceTime),
                                    SLOT(FixedUpdateAudioFixedUpdate),
                                    SLOT(FixedUpdateScriptRunBehaviourFixedUpdate),
                                    SLOT(FixedUpdateDirectorFixedUpdate),
                                    SLOT(FixedUpdateLegacyFixedAnimationUpdate),
                                    SLOT(FixedUpdateVRFixedUpdate),
                                    SLOT(FixedUpdatePhysicsFixedUpdate),
                                    SLOT(FixedUpdatePhysics2DFixedUpdate),
                                    SLOT(FixedUpdateDirectorFixedUpdatePostPhysics),
                                    SLOT(FixedUpdateScriptRunDelayedFixedFrameRate)};
    // Rows that run once after the last fixed step. PostLateUpdateVRPostPresent is left out,
    // although its slot follows that of PostLateUpdateClearImmediateRenderers, because an event
    // calls it and not the loop.
    const std::vector<int> after = {SLOT(PreUpdatePhysicsUpdate),
                                    SLOT(PreUpdatePhysics2DUpdate),
                                    SLOT(PreUpdateCheckTexFieldInput),
                                    SLOT(PreUpdateIMGUISendQueuedEvents),
                                    SLOT(PreUpdateSendMouseEvents),
                                    SLOT(PreUpdateAIUpdate),
                                    SLOT(PreUpdateWindUpdate),
                                    SLOT(UpdateScriptRunBehaviourUpdate),
                                    SLOT(UpdateDirectorUpdate),
                                    SLOT(UpdateScriptRunDelayedDynamicFrameRate),
                                    SLOT(PreLateUpdateAIUpdatePostScript),
                                    SLOT(PreLateUpdateDirectorUpdateAnimationBegin),
                                    SLOT(PreLateUpdateLegacyAnimationUpdate),
                                    SLOT(PreLateUpdateDirectorUpdateAnimationEnd),
                                    SLOT(PreLateUpdateUpdateNetwortManager),
                                    SLOT(PreLateUpdateUpdateMasterServerInterface),
                                    SLOT(PreLateUpdateSkivUpdate),
                                    SLOT(PreLateUpdateEndGraphicsJobsLate),
                                    SLOT(PreLateUpdateParticleSystemBeginUpdateAll),
                                    SLOT(PreLateUpdateScriptRunBehaviourLateUpdate),
                                    SLOT(PostLateUpdatePlayerSendFrameStarted),
                                    SLOT(PostLateUpdateDirectorLateUpdate),
                                    SLOT(PostLateUpdateScriptRunDelayedDynamicFrameRate),
                                    SLOT(PostLateUpdateUpdateCanvasRectTransform),
                                    SLOT(PostLateUpdatePlayerUpdateCanvases),
                                    SLOT(PostLateUpdateUpdateAudio),
                                    SLOT(PostLateUpdateParticlesLegacyUpdateAllParticleSystems),
                                    SLOT(PostLateUpdatePhysicsSkinnedClothUpdate),
                                    SLOT(PostLateUpdateParticleSystemEndUpdateAll),
                                    SLOT(PostLateUpdateUpdateSubstance),
                                    SLOT(PostLateUpdateUpdateAllRenderers),
                                    SLOT(PostLateUpdateEnlightenRuntimeUpdate),
                                    SLOT(PostLateUpdateUpdateAllSkinnedMeshes),
                                    SLOT(PostLateUpdateUpdateVideoTextures),
                                    SLOT(PostLateUpdateDirectorRenderImage),
                                    SLOT(PostLateUpdateExecuteOneJobInMainThread),
                                    SLOT(PostLateUpdatePlayerEmitCanvasGeometry),
                                    SLOT(PostLateUpdateFinishFrameRendering),
                                    SLOT(PostLateUpdateBatchModeUpdate),
                                    SLOT(PostLateUpdatePlayerSendFrameComplete),
                                    SLOT(PostLateUpdateUpdateCaptureScreenshot),
                                    SLOT(PostLateUpdatePresentAfterDraw),
                                    SLOT(PostLateUpdateClearImmediateRenderers),
                                    SLOT(PostLateUpdatePlayerSendFramePostPresent),
                                    SLOT(PostLateUpdateUpdateResolution),
                                    SLOT(PostLateUpdateInputEndFrame),
                                    SLOT(PostLateUpdateGUIClearEvents),
                                    SLOT(PostLateUpdateShaderHandleErrors),
                                    SLOT(PostLateUpdateResetInputAxis),
                                    SLOT(PostLateUpdateMemoryFrameMaintenance),
                                    SLOT(PostLateUpdateExecuteGameCenterCallbacks),
                                    SLOT(PostLateUpdateSwapDynamicVBOBuffers),
                                    SLOT(PostLateUpdateProfilerEndFrame)};
    // 23 rows before, 11 fixed and 53 after make 87. The sum guards the lists themselves against a
    // row lost in editing.
    EXPECT_EQ(87u, before.size() + fixed.size() + after.size());

    std::vector<int> expected = before;
    // With three steps the frame makes 23 + 3 * 11 + 53 = 109 calls.
    for (int step = 0; step < 3; ++step)
        expected.insert(expected.end(), fixed.begin(), fixed.end());
    expected.insert(expected.end(), after.begin(), after.end());
    PlayerLoop();
    EXPECT_EQ(expected, s_Order);

    // The reserved positions and the event slots are where the record says.
    EXPECT_EQ(5, SLOT(reserved0));
    EXPECT_EQ(2, SLOT(InitializationSynchronizeState));
    // The slot directly after the immediate renderers' row is the event slot that the loop has to
    // step over.
    EXPECT_EQ(SLOT(PostLateUpdateClearImmediateRenderers) + 1, SLOT(PostLateUpdateVRPostPresent));
    // Measured from the end, so a slot added to or removed from the tail of the record shows up
    // here even if the positions at the front still agree.
    EXPECT_EQ(int(kSlotCount) - 10, SLOT(PostLateUpdatePlayerSendFramePostPresent));
    EXPECT_EQ(int(kSlotCount) - 1, SLOT(CleanUpTextRenderingGarbageCollect));

    // Without a time manager no fixed step runs.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    // What remains is 23 + 53 = 76 calls: the frame runs on without the fixed group and does not
    // stop there.
    s_Order.clear();
    PlayerLoop();
    EXPECT_EQ(before.size() + after.size(), s_Order.size());
}

TEST_F(PlayerLoopOrderTest, FrameEventsCallTheirSlotsOnlyWhenFlagged)
{
    // The table is emptied first, so that just the seven slots set below can record.
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    gPlayerLoopCallbacks.FrameEventsVRBeginFrame = &Record<1>;
    gPlayerLoopCallbacks.FrameEventsVREndFrame = &Record<2>;
    gPlayerLoopCallbacks.PostLateUpdateVRPostPresent = &Record<3>;
    gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera = &Record<4>;
    gPlayerLoopCallbacks.UIEventsWillRenderCanvases = &Record<5>;
    gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry = &Record<6>;
    gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry = &Record<7>;
    // The functions are called without the flag first and then with it. If the flag were ignored,
    // 1, 2 and 3 would each be recorded twice.
    for (bool flag : {false, true})
    {
        PlayerSendFrameStarted(flag);
        PlayerSendFrameComplete(flag);
        PlayerSendFramePostPresent(flag);
    }
    // The canvas functions take no flag. This one calls slots 4 and 5 and the next one 6 and 7, in
    // that order.
    PlayerUpdateCanvases();
    PlayerEmitCanvasGeometry();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), s_Order);
}
class CountingDevice : public NullGfxDevice
{
public:
    // The mode is a plain field, so the test can change how the device presents between two cases
    // without making a new device.
    int GetPresentMode() override { return mode; }
    void PresentFrame() override { ++presents; }
    int mode = 0;
    int presents = 0;
};

int s_PresentCallbacks = 0;

TEST_F(PlayerLoopOrderTest, PresentsByModeFirstFrameAndPendingFrame)
{
    // The player's real rows are needed here. The test calls the two presenting rows directly,
    // without running a frame, so that what each of them presents can be counted by itself.
    InitPlayerLoopCallbacks();
    GfxDevice* const saved = GetUncheckedGfxDevice();
    const bool batchmode = IsBatchmode();
    SetIsBatchmode(false);
    CountingDevice device;
    // The device is a local object, so the saved one must be back in place before this test
    // returns.
    SetGfxDevice(&device);
    g_PresentCallback = [](bool) { ++s_PresentCallbacks; };
    // Goes through the eight combinations of mode, first frame and pending frame. Flags and
    // counters are set anew for each, since the presenting rows change the flags.
    for (int mode : {0, 1})
        for (bool first : {false, true})
            for (bool pending : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " first " << first << " pending " << pending);
                device.mode = mode;
                SetIsFirstFrame(first);
                SetHasFrameToPresent(pending);
                device.presents = 0;
                s_PresentCallbacks = 0;
                gPlayerLoopCallbacks.EarlyUpdatePresentBeforeUpdate();
                // Splits the count: what is presented up to here came from the row before the
                // update, the rest from the row after drawing.
                const int beforeUpdate = device.presents;
                gPlayerLoopCallbacks.PostLateUpdatePresentAfterDraw();
                // In mode 0 a pending frame is presented at the start of the next frame. In mode 1
                // this row presents nothing, whether or not a frame is pending.
                EXPECT_EQ(mode == 0 && pending ? 1 : 0, beforeUpdate);
                // In mode 1 the frame is presented right after drawing, and so is a first frame in
                // mode 0. Mode 0 with both flags set therefore presents twice, once in each row.
                EXPECT_EQ(mode == 1 || first ? 1 : 0, device.presents - beforeUpdate);
                // The callback is called twice for each present, so two presents give four calls
                // and a case without a present gives none.
                EXPECT_EQ(2 * device.presents, s_PresentCallbacks);
                EXPECT_FALSE(IsFirstFrame());
                // After a present no frame may be left pending, or the next early row in mode 0
                // would present again.
                EXPECT_FALSE(HasFrameToPresent() && device.presents > 0);
            }
    g_PresentCallback = nullptr;
    // The global pointer must leave the local device before it is destroyed; the process-wide
    // flags set below would otherwise carry the last case into later tests.
    SetGfxDevice(saved);
    SetIsBatchmode(batchmode);
    SetIsFirstFrame(true);
    SetHasFrameToPresent(true);
}
} // namespace

namespace
{
// The player fills its own 48 rows and no other.
TEST_F(PlayerLoopOrderTest, ThePlayerFillsItsOwnRowsOnly)
{
    // Emptied first, so that a slot found filled afterwards can only have been filled by
    // InitPlayerLoopCallbacks.
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    InitPlayerLoopCallbacks();
    const std::set<int> player = {SLOT(InitializationPlayerUpdateTime),
                                  SLOT(InitializationAsyncUploadTimeSlicedUpdate),
                                  SLOT(EarlyUpdateGpuTimestamp),
                                  SLOT(EarlyUpdateExecuteMainThreadJobs),
                                  SLOT(EarlyUpdateProcessMouseInWindow),
                                  SLOT(EarlyUpdateClearLines),
                                  SLOT(EarlyUpdatePresentBeforeUpdate),
                                  SLOT(EarlyUpdateResetFrameStatsAfterPresent),
                                  SLOT(EarlyUpdateUpdateAllTavloWebStreams),
                                  SLOT(EarlyUpdateUpdatePreloading),
                                  SLOT(EarlyUpdateRendererNotifyInvisible),
                                  SLOT(EarlyUpdatePlayerCleanupCachedData),
                                  SLOT(EarlyUpdateUpdateInputManager),
                                  SLOT(EarlyUpdateScriptRunDelayedStartupFrame),
                                  SLOT(FixedUpdateClearLines),
                                  SLOT(FixedUpdateScriptRunBehaviourFixedUpdate),
                                  SLOT(FixedUpdateScriptRunDelayedFixedFrameRate),
                                  SLOT(PreUpdateCheckTexFieldInput),
                                  SLOT(PreUpdateSendMouseEvents),
                                  SLOT(UpdateScriptRunBehaviourUpdate),
                                  SLOT(UpdateScriptRunDelayedDynamicFrameRate),
                                  SLOT(PreLateUpdateUpdateNetwortManager),
                                  SLOT(PreLateUpdateUpdateMasterServerInterface),
                                  SLOT(PreLateUpdateScriptRunBehaviourLateUpdate),
                                  SLOT(PostLateUpdatePlayerSendFrameStarted),
                                  SLOT(PostLateUpdateScriptRunDelayedDynamicFrameRate),
                                  SLOT(PostLateUpdatePlayerUpdateCanvases),
                                  SLOT(PostLateUpdateUpdateSubstance),
                                  SLOT(PostLateUpdateUpdateAllRenderers),
                                  SLOT(PostLateUpdateUpdateAllSkinnedMeshes),
                                  SLOT(PostLateUpdateExecuteOneJobInMainThread),
                                  SLOT(PostLateUpdatePlayerEmitCanvasGeometry),
                                  SLOT(PostLateUpdateFinishFrameRendering),
                                  SLOT(PostLateUpdateBatchModeUpdate),
                                  SLOT(PostLateUpdatePlayerSendFrameComplete),
                                  SLOT(PostLateUpdateUpdateCaptureScreenshot),
                                  SLOT(PostLateUpdatePresentAfterDraw),
                                  SLOT(PostLateUpdateClearImmediateRenderers),
                                  SLOT(PostLateUpdatePlayerSendFramePostPresent),
                                  SLOT(PostLateUpdateUpdateResolution),
                                  SLOT(PostLateUpdateInputEndFrame),
                                  SLOT(PostLateUpdateGUIClearEvents),
                                  SLOT(PostLateUpdateShaderHandleErrors),
                                  SLOT(PostLateUpdateResetInputAxis),
                                  SLOT(PostLateUpdateMemoryFrameMaintenance),
                                  SLOT(PostLateUpdateExecuteGameCenterCallbacks),
                                  SLOT(PostLateUpdateSwapDynamicVBOBuffers),
                                  SLOT(PostLateUpdateProfilerEndFrame)};
    // A slot named twice would count once in the set, so the size also shows a doubled entry in
    // the list.
    EXPECT_EQ(48u, player.size());
    void* slots[kSlotCount];
    // The record is copied into an array of pointers so that its slots can be walked by index.
    // Copying the bytes avoids casts between function and object pointers of different types.
    memcpy(slots, static_cast<const void*>(&gPlayerLoopCallbacks), sizeof(slots));
    // Checks both directions: a listed slot must be filled and an unlisted one must be null.
    for (int i = 0; i < int(kSlotCount); ++i)
        EXPECT_EQ(player.count(i) == 1, slots[i] != nullptr) << "slot " << i;

    // With the table left as the player fills it, a frame runs (no device: nothing renders).
    PlayerLoop();
    EXPECT_FALSE(IsInsidePlayerLoop());
}

// A procedural-material system that records its updates into the frame's order.
class RecordingSubstanceSystem : public SubstanceSystem
{
public:
    void Update(bool stopping) override
    {
        s_Order.push_back(kUpdated);
        // Once true it stays true, so a single stopping update among several is still noticed at
        // the end.
        stoppingSeen = stoppingSeen || stopping;
    }
    // Goes into the same vector as the slot indices, so it must differ from the indices recorded
    // next to it.
    static constexpr int kUpdated = 1000;
    bool stoppingSeen = false;
};

// The procedural-material row updates the system, not stopping, once a frame between the particle
// and renderer rows, and skips it when there is none.
TEST_F(PlayerLoopOrderTest, TheProceduralMaterialRowUpdatesTheSystemInItsPlace)
{
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    InitPlayerLoopCallbacks();
    // The player's functions are reached by letting it fill the table and keeping a copy. The
    // table is then emptied again, so that the frame runs just the row under test and the
    // recorders around it.
    const PlayerLoopCallbacks filled = gPlayerLoopCallbacks;
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    // Recorders on both sides show the place of the row: its update has to fall between these two
    // indices.
    gPlayerLoopCallbacks.PostLateUpdateParticleSystemEndUpdateAll =
        &Record<SLOT(PostLateUpdateParticleSystemEndUpdateAll)>;
    gPlayerLoopCallbacks.PostLateUpdateUpdateSubstance = filled.PostLateUpdateUpdateSubstance;
    gPlayerLoopCallbacks.PostLateUpdateUpdateAllRenderers = &Record<SLOT(PostLateUpdateUpdateAllRenderers)>;
    const std::vector<int> row = {SLOT(PostLateUpdateParticleSystemEndUpdateAll),
                                  SLOT(PostLateUpdateUpdateAllRenderers)};

    // The first half depends on there being no system, so this is asserted before the frame runs.
    ASSERT_EQ(nullptr, GetSubstanceSystemPtr());
    PlayerLoop();
    EXPECT_EQ(row, s_Order);

    RecordingSubstanceSystem system;
    SetSubstanceSystemPtr(&system);
    s_Order.clear();
    PlayerLoop();
    // Two frames show that the update happens once in each: the expected order is particle row,
    // update, renderer row, and then the same three again.
    PlayerLoop();
    // The system is a local object, so the global pointer is cleared before it goes out of scope.
    SetSubstanceSystemPtr(nullptr);
    const std::vector<int> updated = {row[0], RecordingSubstanceSystem::kUpdated, row[1]};
    std::vector<int> twice = updated;
    twice.insert(twice.end(), updated.begin(), updated.end());
    EXPECT_EQ(twice, s_Order);
    EXPECT_FALSE(system.stoppingSeen);
}

// A text field that takes the keyboard during the frame leaves no axis held; one that had it
// already, or that gives it up, does not reset the axes.
TEST_F(PlayerLoopOrderTest, TheAxesResetWhenATextFieldTakesTheKeyboardDuringTheFrame)
{
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    InitPlayerLoopCallbacks();
    // Filled and emptied as in the procedural-material test: just the check at the start of the
    // frame and the reset at its end are the player's own.
    const PlayerLoopCallbacks filled = gPlayerLoopCallbacks;
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    gPlayerLoopCallbacks.PreUpdateCheckTexFieldInput = filled.PreUpdateCheckTexFieldInput;
    gPlayerLoopCallbacks.PostLateUpdateResetInputAxis = filled.PostLateUpdateResetInputAxis;
    // Static so that the lambda in the slot can read it without a capture; it is set again for
    // each case.
    static bool s_During;
    // This row runs between the check in PreUpdate and the reset in PostLateUpdate, so it acts as
    // a text field that gains or loses the keyboard in the middle of a frame.
    gPlayerLoopCallbacks.UpdateDirectorUpdate = [] { GetInputManager().SetTextFieldInput(s_During); };
    // The axis starts each case at 1. In the first, the check sees no text input, the update turns
    // it on and the reset brings the axis to 0. In the other three, text input was on already or
    // is off at the end, so the axis stays at 1.
    const struct
    {
        bool atStart, during;
        float after;
    } cases[] = {{false, true, 0.0f}, {true, true, 1.0f}, {false, false, 1.0f}, {true, false, 1.0f}};
    InputManager& input = GetInputManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at start " << c.atStart << " during " << c.during);
        // The default joystick axis "Horizontal" at full travel.
        input.SetJoystickPosition(1, 0, 1.0f);
        // Turns the joystick position into the axis value again for each case, since the first
        // case leaves the axis at 0.
        input.ProcessInput(0.0f);
        input.SetTextFieldInput(c.atStart);
        s_During = c.during;
        PlayerLoop();
        EXPECT_EQ(c.after, input.GetAxis("Horizontal"));
    }
    // The input manager is shared with other tests, so neither text input nor the axis at full
    // travel may stay behind.
    input.SetTextFieldInput(false);
    input.ResetInputAxes();
}

TEST_F(PlayerLoopOrderTest, NetworkManagersUpdateOnlyInFramesWhereTheWorldPlays)
{
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    InitPlayerLoopCallbacks();
    // Two objects of the same counting class take the two manager places, so the counts tell
    // whether each row reached its own manager.
    auto* network = static_cast<TestNetworkManager*>(
        Object::Produce(TypeOf<TestNetworkManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* master = static_cast<TestNetworkManager*>(
        Object::Produce(TypeOf<TestNetworkManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kNetworkManager, network);
    SetManagerPtrInContext(ManagerContext::kMasterServerInterface, master);
    const bool playing = IsWorldPlaying();
    // One frame with the world stopped and two with it playing: each manager should count two
    // updates.
    for (bool play : {false, true, true})
    {
        SetIsWorldPlaying(play);
        PlayerLoop();
    }
    EXPECT_EQ(2, network->updates);
    EXPECT_EQ(2, master->updates);
    // A missing manager is skipped.
    SetManagerPtrInContext(ManagerContext::kMasterServerInterface, nullptr);
    // The world is still playing from the last pass, so the remaining manager goes from 2 to 3.
    // The other is out of the context, but its pointer is kept to destroy it below.
    PlayerLoop();
    EXPECT_EQ(3, network->updates);
    SetIsWorldPlaying(playing);
    // Both places in the context are empty before the objects are destroyed.
    SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(network);
    DestroySingleObject(master);
}

TEST_F(PlayerLoopOrderTest, WithoutAStoredNetworkManagerTheLoopPumpsTheLegacyLayersOwn)
{
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    InitPlayerLoopCallbacks();
    const bool playing = IsWorldPlaying();
    // The network row does its work only in frames where the world plays, so without this the
    // server would not be pumped.
    SetIsWorldPlaying(true);
    NetworkManager server, client;
    ASSERT_EQ(kNoError, server.InitializeServer(2, 0, false));
    // Makes the server the manager that the loop updates. The client is not known to the loop, so
    // the code below updates it by hand.
    SetNetworkManager(&server);
    ASSERT_EQ(kNoError, client.Connect("127.0.0.1", server.GetPort(), 0, ""));
    // Only the loop pumps the server: the client's hand-shake ends once the loop has run.
    const uint64_t deadline = GetRakTime() + 10000;
    // The deadline ends the wait if the hand-shake does not complete, so the test fails at the
    // check below and does not hang.
    while (!client.IsClient() && GetRakTime() < deadline)
    {
        // Server and client take turns, since each side has to handle what the other sent before
        // the hand-shake can move on.
        PlayerLoop();
        client.NetworkUpdate();
        client.GetPeer().WaitForDatagram(2);
    }
    EXPECT_TRUE(client.IsClient());
    EXPECT_EQ(1, server.GetConnectionCount());
    // The server is a local object, so the global pointer is taken back before it is destroyed.
    SetNetworkManager(nullptr);
    SetIsWorldPlaying(playing);
}

// A device that records the frame steps that rendering makes.
class RenderingDevice : public NullGfxDevice
{
public:
    bool IsValidState() override { return lostFor == 0; }
    // Models a lost device: each restorable attempt lowers lostFor by one, and the state is valid
    // again at 0. With lostFor at 2, two attempts are needed. A device that cannot be restored
    // returns false and stays lost.
    bool HandleInvalidState() override
    {
        ++handled;
        if (lostFor > 0 && restorable)
            --lostFor;
        return restorable;
    }
    // Counted here and then passed on, so that the null device's own handling of the step still
    // takes place; EndFrame does the same.
    void BeginFrame() override
    {
        ++begins;
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++ends;
        NullGfxDevice::EndFrame();
    }
    void PresentFrame() override { ++presents; }
    // Keeps the frame numbers and not just a count, so a test can compare one swap with the next.
    void SwapDynamicVBOBuffers(uint32_t frame) override { frames.push_back(frame); }
    // Kept in a field that GetSRGBWrite reads back, so that the overlay callbacks can see the
    // state at the moment they are called.
    void SetSRGBWrite(bool enable) override { srgb = enable; }
    bool GetSRGBWrite() override { return srgb; }
    bool srgb = false;
    int lostFor = 0;
    bool restorable = true;
    int handled = 0, begins = 0, ends = 0, presents = 0;
    std::vector<uint32_t> frames;
};

// The overlay slots hold plain functions, so their lambdas reach the fixture's device through this
// pointer. It is set in SetUp and null again after TearDown.
RenderingDevice* s_Device = nullptr;
std::vector<std::string> s_Overlays;

class PlayerRenderTest : public PlayerLoopOrderTest
{
protected:
    void SetUp() override
    {
        PlayerLoopOrderTest::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        m_Batchmode = IsBatchmode();
        // In batch mode the row that finishes a frame does not render, so batch mode is switched
        // off whatever the test process started with.
        SetIsBatchmode(false);
        SetGfxDevice(&m_Device);
        s_Device = &m_Device;
        s_Overlays.clear();
        // Emptied before filling, so that the overlay slots and the other slots the player does
        // not fill hold nothing from an earlier test.
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        InitPlayerLoopCallbacks();
        // The overlays record the display and whether sRGB writing was on when they were drawn.
        gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays = [](int display)
        { s_Overlays.push_back("canvas " + std::to_string(display) + (s_Device->GetSRGBWrite() ? " srgb" : "")); };
        gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays = [](int display)
        { s_Overlays.push_back("gui " + std::to_string(display) + (s_Device->GetSRGBWrite() ? " srgb" : "")); };
        // Turned on at the start so that switching it off for the GUI can be seen; if it were off
        // from the beginning, both overlays would record the same state.
        m_Device.SetSRGBWrite(true);
    }
    void TearDown() override
    {
        g_PresentCallback = nullptr;
        // The device is a member of this fixture, so the engine gets its earlier device back
        // before the member is destroyed.
        SetGfxDevice(m_SavedDevice);
        SetIsBatchmode(m_Batchmode);
        // These flags are process-wide and the tests change some of them, so they are left as true
        // for whatever runs next.
        SetHasFrameToPresent(true);
        SetIsFirstFrame(true);
        SetNeedToPerformRendering(true);
        s_Device = nullptr;
        PlayerLoopOrderTest::TearDown();
    }
    RenderingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    bool m_Batchmode = false;
};

TEST_F(PlayerRenderTest, RenderingMarksAFrameToPresentAndPresentingAtOnceUsesNoCallback)
{
    static int s_Callbacks;
    s_Callbacks = 0;
    // The presenting rows call this callback twice for each present. Counting it here shows that
    // PlayerRender(true) presents without it.
    g_PresentCallback = [](bool) { ++s_Callbacks; };
    SetHasFrameToPresent(false);
    // The row draws the frame but leaves it open: one begin, no present, and a mark that a frame
    // waits to be presented.
    gPlayerLoopCallbacks.PostLateUpdateFinishFrameRendering(); // not batch mode: PlayerRender(false)
    EXPECT_EQ(1, m_Device.begins);
    EXPECT_EQ(0, m_Device.presents);
    EXPECT_TRUE(HasFrameToPresent());
    // The canvases with sRGB writing as it was, the GUI with it off, then it is restored.
    EXPECT_EQ((std::vector<std::string>{"canvas 0 srgb", "gui 0"}), s_Overlays);
    EXPECT_TRUE(m_Device.GetSRGBWrite());

    // Draws the overlays again into the open frame, then ends and presents it itself, so no frame
    // may be left waiting. The overlay list now has four entries.
    PlayerRender(true);
    EXPECT_EQ(1, m_Device.begins); // the frame was still open
    EXPECT_EQ(1, m_Device.ends);
    EXPECT_EQ(1, m_Device.presents);
    EXPECT_FALSE(HasFrameToPresent());
    EXPECT_EQ(0, s_Callbacks);

    // In batch mode the frame is not rendered; without rendering neither step runs.
    SetIsBatchmode(true);
    gPlayerLoopCallbacks.PostLateUpdateFinishFrameRendering();
    SetIsBatchmode(false);
    SetNeedToPerformRendering(false);
    gPlayerLoopCallbacks.PostLateUpdateFinishFrameRendering();
    // Two entries from the first rendering and two from PlayerRender(true). The batch-mode call
    // and the call without rendering added none.
    EXPECT_EQ(4u, s_Overlays.size());
    EXPECT_FALSE(HasFrameToPresent());
}

TEST_F(PlayerRenderTest, ALostDeviceSkipsTheFrameUnlessItCanBeRestored)
{
    // With restoring impossible, lostFor stays at 2 through the first half and the second half
    // begins from there.
    m_Device.lostFor = 2;
    m_Device.restorable = false;
    LogCapture log;
    SetHasFrameToPresent(false);
    PlayerRender(false);
    EXPECT_EQ("Skipped rendering frame because GfxDevice is in invalid state (device lost)\n", log.Text());
    EXPECT_EQ(0, m_Device.begins);
    EXPECT_TRUE(s_Overlays.empty());
    EXPECT_FALSE(HasFrameToPresent());

    // A device restored after two attempts renders the frame.
    m_Device.restorable = true;
    // The failed half counted its attempt as well, so the counter starts again from zero.
    m_Device.handled = 0;
    log.Clear();
    // The two attempts take lostFor from 2 to 1 to 0. The state is then valid, the frame begins
    // once and nothing is logged.
    PlayerRender(false);
    EXPECT_EQ(2, m_Device.handled);
    EXPECT_EQ(1, m_Device.begins);
    EXPECT_TRUE(HasFrameToPresent());
    EXPECT_EQ("", log.Text());
}

TEST_F(PlayerRenderTest, EachFrameHandsTheDeviceTheNextDynamicBufferFrame)
{
    gPlayerLoopCallbacks.PostLateUpdateSwapDynamicVBOBuffers();
    gPlayerLoopCallbacks.PostLateUpdateSwapDynamicVBOBuffers();
    ASSERT_EQ(2u, m_Device.frames.size());
    // The first number depends on how many swaps the process made earlier, so just the step of one
    // between the two is checked.
    EXPECT_EQ(m_Device.frames[0] + 1, m_Device.frames[1]);
}

TEST(GameCenterCallbacks, QueuedFromAnyThreadAndDeliveredOnePerCallInOrder)
{
    // The callback is a plain function and needs a static to write to. It runs inside
    // ExecuteGameCenterCallbacks on this thread, so the vector needs no lock.
    static std::vector<intptr_t> s_Delivered;
    s_Delivered.clear();
    // The data pointer carries a number and not a real address; it is turned back into an integer
    // and not followed.
    const GameCenter::Callback record = [](void* data) { s_Delivered.push_back(reinterpret_cast<intptr_t>(data)); };
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, record]
            {
                // The value holds both thread and position: item 7 of thread 2 is 2007, which the
                // check at the end splits by division and remainder. This works while kEach does
                // not exceed 1000.
                for (int i = 0; i < kEach; ++i)
                    GameCenter::TriggerCallbackOnMainThread(record, reinterpret_cast<void*>(intptr_t(t * 1000 + i)));
            });
    // The threads are joined before anything is delivered, so all 4 * 50 = 200 callbacks are
    // queued by then and the counts below are exact.
    for (std::thread& thread : threads)
        thread.join();
    // With 200 callbacks waiting, one call must deliver exactly one of them.
    GameCenter::ExecuteGameCenterCallbacks();
    EXPECT_EQ(1u, s_Delivered.size());
    // Starts at 1 because one callback has been delivered already: 199 more calls empty the queue.
    for (int i = 1; i < kThreads * kEach; ++i)
        GameCenter::ExecuteGameCenterCallbacks();
    ASSERT_EQ(size_t(kThreads * kEach), s_Delivered.size());
    GameCenter::ExecuteGameCenterCallbacks(); // empty queue: nothing
    EXPECT_EQ(size_t(kThreads * kEach), s_Delivered.size());
    // Each thread's callbacks arrive in the order it queued them.
    std::vector<intptr_t> last(kThreads, -1);
    for (intptr_t value : s_Delivered)
    {
        // The position must rise strictly within a thread, which also rules out a callback
        // delivered twice. Starting from -1 lets position 0 pass. The order between different
        // threads is left open.
        EXPECT_LT(last[value / 1000], value % 1000);
        last[value / 1000] = value % 1000;
    }
}
} // namespace
