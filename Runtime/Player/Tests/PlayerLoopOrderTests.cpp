// The frame's call order against the record's slot positions, with fixed steps from a real time
// manager, and the frame-event forwarders.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
constexpr size_t kSlotCount = sizeof(PlayerLoopCallbacks) / sizeof(void*);
std::vector<int> s_Order;

template<int I>
void Record()
{
    s_Order.push_back(I);
}

template<size_t... I>
void FillAll(PlayerLoopCallbacks& slots, std::index_sequence<I...>)
{
    PlayerLoopCallbacks::Callback recorders[] = {&Record<int(I)>...};
    memcpy(static_cast<void*>(&slots), recorders, sizeof(recorders));
}

#define SLOT(name) int(offsetof(PlayerLoopCallbacks, name) / sizeof(void*))

class PlayerLoopOrderTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Saved = gPlayerLoopCallbacks;
        s_Order.clear();
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        gPlayerLoopCallbacks = m_Saved;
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
    FillAll(gPlayerLoopCallbacks, std::make_index_sequence<kSlotCount>());
    // The display-index event slots take an argument and are never called by the loop.
    gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays = nullptr;
    gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays = nullptr;
    // The frame clock at 0.05 s with a fresh reset: the pending step, 0.02 and 0.04.
    m_Time->ResetTime(true);
    m_Time->SetTime(0.05);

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
    EXPECT_EQ(87u, before.size() + fixed.size() + after.size());

    std::vector<int> expected = before;
    for (int step = 0; step < 3; ++step)
        expected.insert(expected.end(), fixed.begin(), fixed.end());
    expected.insert(expected.end(), after.begin(), after.end());
    PlayerLoop();
    EXPECT_EQ(expected, s_Order);

    // The reserved positions and the event slots are where the record says.
    EXPECT_EQ(5, SLOT(reserved0));
    EXPECT_EQ(2, SLOT(InitializationSynchronizeState));
    EXPECT_EQ(SLOT(PostLateUpdateClearImmediateRenderers) + 1, SLOT(PostLateUpdateVRPostPresent));
    EXPECT_EQ(int(kSlotCount) - 10, SLOT(PostLateUpdatePlayerSendFramePostPresent));
    EXPECT_EQ(int(kSlotCount) - 1, SLOT(CleanUpTextRenderingGarbageCollect));

    // Without a time manager no fixed step runs.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    s_Order.clear();
    PlayerLoop();
    EXPECT_EQ(before.size() + after.size(), s_Order.size());
}

TEST_F(PlayerLoopOrderTest, FrameEventsCallTheirSlotsOnlyWhenFlagged)
{
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    gPlayerLoopCallbacks.FrameEventsVRBeginFrame = &Record<1>;
    gPlayerLoopCallbacks.FrameEventsVREndFrame = &Record<2>;
    gPlayerLoopCallbacks.PostLateUpdateVRPostPresent = &Record<3>;
    gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera = &Record<4>;
    gPlayerLoopCallbacks.UIEventsWillRenderCanvases = &Record<5>;
    gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry = &Record<6>;
    gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry = &Record<7>;
    for (bool flag : {false, true})
    {
        PlayerSendFrameStarted(flag);
        PlayerSendFrameComplete(flag);
        PlayerSendFramePostPresent(flag);
    }
    PlayerUpdateCanvases();
    PlayerEmitCanvasGeometry();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), s_Order);
}
class CountingDevice : public NullGfxDevice
{
public:
    int GetPresentMode() override { return mode; }
    void PresentFrame() override { ++presents; }
    int mode = 0;
    int presents = 0;
};

int s_PresentCallbacks = 0;

TEST_F(PlayerLoopOrderTest, PresentsByModeFirstFrameAndPendingFrame)
{
    InitPlayerLoopCallbacks();
    GfxDevice* const saved = GetUncheckedGfxDevice();
    const bool batchmode = IsBatchmode();
    SetIsBatchmode(false);
    CountingDevice device;
    SetGfxDevice(&device);
    g_PresentCallback = [](bool) { ++s_PresentCallbacks; };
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
                const int beforeUpdate = device.presents;
                gPlayerLoopCallbacks.PostLateUpdatePresentAfterDraw();
                EXPECT_EQ(mode == 0 && pending ? 1 : 0, beforeUpdate);
                EXPECT_EQ(mode == 1 || first ? 1 : 0, device.presents - beforeUpdate);
                EXPECT_EQ(2 * device.presents, s_PresentCallbacks);
                EXPECT_FALSE(IsFirstFrame());
                EXPECT_FALSE(HasFrameToPresent() && device.presents > 0);
            }
    g_PresentCallback = nullptr;
    SetGfxDevice(saved);
    SetIsBatchmode(batchmode);
    SetIsFirstFrame(true);
    SetHasFrameToPresent(true);
}
} // namespace
