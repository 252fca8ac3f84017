// The reflection probe manager's scheduling, frame by frame: the steps each time-slicing mode
// queues, one time-sliced step per update for the whole manager, full refreshes waiting for the
// GI to settle, removal dropping a probe's jobs, and the renderer pool keyed
// by what makes render textures shareable.
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeRenderer.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// Steps the probe manager by hand and compares its job lists, renderer counts and sample tables
// with exact expectations. The fixture installs a null device, generous capabilities and its own
// settings, builds probes on game objects and puts everything back afterwards. A job reads as
// probe, face mask and step: steps 0 to 2 make up a time-sliced render, and step 3 is a full
// refresh in the immediate list. Requests fill the lists and updates drain them; slots and table
// entries are read only after UpdateSampleData has rebuilt the tables. This flag is the GI state
// the manager sees, kept outside the fixture because a plain function reports it.
bool s_ProbeSchedulingConverged = true;
// The manager takes this as a function pointer, which cannot carry a fixture, so a test changes
// the answer through the flag above. SetUp sets it back to true for each test.
bool ProbeSchedulingConvergence()
{
    return s_ProbeSchedulingConverged;
}
// Searching backwards from position 0 can only match at the very start, so this is a prefix test
// that ignores whatever follows the message.
bool StartsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}
} // namespace

class ReflectionProbeSchedulingTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // A device that draws nothing but makes every render texture.
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // This copies the capabilities by value; the reference taken next changes the global ones,
        // and TearDown assigns the copy back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToCubemap = true;
        // The limits lie above the 2048 the size test expects, so the clamping seen there comes
        // from the manager and not from the device.
        caps.maxRenderTextureSize = 4096;
        caps.maxCubeMapSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_Manager = GetReflectionProbesPtr();
        // A failure here leaves SetUp early but TearDown still runs, which is why it checks the
        // manager and both installed settings for null.
        ASSERT_NE(nullptr, m_Manager);
        InstallManager<QualitySettings>(ManagerContext::kQualitySettings, 0);
        InstallManager<RenderSettings>(ManagerContext::kRenderSettings, 1);
        // With real-time probes off an update runs no jobs at all, so the tests start with them
        // on.
        GetQualitySettings().SetRealtimeReflectionProbes(true);
        s_ProbeSchedulingConverged = true;
        m_Manager->SetConvergenceTest(&ProbeSchedulingConvergence);
    }
    void TearDown() override
    {
        // Probes first (latest first), then the pool they gave their renderers back to.
        for (auto it = m_Probes.rbegin(); it != m_Probes.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Probes.clear();
        if (m_Manager != nullptr)
        {
            // The probes must be gone by now, since a renderer still lent to one is not back in
            // the pool. The convergence test is taken off afterwards so that the manager keeps no
            // pointer to this file's function.
            m_Manager->CleanupRendererPool(true);
            m_Manager->SetConvergenceTest(nullptr);
        }
        for (int i = 1; i >= 0; --i)
            if (m_Installed[i] != nullptr)
            {
                // The old pointer goes back into the context before the test's object is
                // destroyed, so the context does not point at a dead manager in between.
                SetManagerPtrInContext(m_Slots[i], m_Saved[i]);
                DestroySingleObject(m_Installed[i]);
            }
        RenderTexture::SetActive(nullptr);
        // Capabilities go back before the device, the reverse of SetUp.
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // Settings of the test's own in place of the context's.
    template<class T>
    void InstallManager(int slot, int index)
    {
        // The index picks this manager's entry in the three bookkeeping arrays, 0 for quality and
        // 1 for render settings. Another manager needs larger arrays and a longer loop in
        // TearDown.
        m_Slots[index] = slot;
        m_Saved[index] = GetManagerPtrFromContext(slot);
        auto* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        m_Installed[index] = manager;
        SetManagerPtrInContext(slot, manager);
    }
    // Mode 1 is real-time. Refresh mode 0 is on awake, 1 every frame and 2 by scripts only.
    ReflectionProbe& MakeProbe(int mode, int refreshMode, int timeSlicing, int resolution = 16)
    {
        GameObject& go = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_Probes.push_back(&go);
        ReflectionProbe& probe = *go.QueryComponent<ReflectionProbe>();
        // Resolution and time slicing are set first because the two calls after them can queue a
        // refresh, which then finds the probe fully set up.
        probe.SetResolution(resolution);
        probe.SetTimeSlicingMode(timeSlicing);
        probe.SetMode(mode);
        probe.SetRefreshMode(refreshMode);
        return probe;
    }
    // Runs every queued job (the every-frame probes are not scheduled again).
    void RunQueuedJobs()
    {
        // The bound ends the loop when jobs cannot run, for instance while they wait for the GI,
        // so a test fails on its next expectation instead of hanging. The update also runs full
        // refreshes, so both lists drain.
        for (int i = 0; i < 1024 && m_Manager->GetPendingJobCount() != 0; ++i)
            m_Manager->UpdateRealtimeReflectionProbesTimesliced();
    }
    // Copies the queue into a vector, front first, so that it compares directly with a written-out
    // list.
    std::vector<ReflectionProbeJob> TimeSliced() const
    {
        return {m_Manager->GetTimeSlicedJobs().begin(), m_Manager->GetTimeSlicedJobs().end()};
    }

    ReflectionProbes* m_Manager = nullptr;
    std::vector<GameObject*> m_Probes;
    TestNullDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    int m_Slots[2] = {};
    Object* m_Saved[2] = {};
    Object* m_Installed[2] = {};
};

// Each probe needs eight updates: one for each of six faces, then steps 1 and 2 over all faces.
// Two probes therefore take sixteen.
TEST_F(ReflectionProbeSchedulingTest, EveryFrameProbesTakeOneTimeSlicedStepPerUpdateForTheWholeManager)
{
    ReflectionProbe& a = MakeProbe(1, 1, ReflectionProbe::kTimeSlicingIndividualFaces);
    ReflectionProbe& b = MakeProbe(1, 1, ReflectionProbe::kTimeSlicingIndividualFaces);
    // Becoming real-time and refreshed every frame queued a full refresh of each: it runs at once.
    ASSERT_EQ(2u, m_Manager->GetImmediateJobs().size());
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->GetImmediateJobs().empty());
    EXPECT_TRUE(TimeSliced().empty()) << "pending during that update, nothing else was scheduled";

    std::vector<ReflectionProbeJob> expected;
    for (ReflectionProbe* probe : {&a, &b})
    {
        // One bit stands for one face, giving the masks 1, 2, 4, 8, 16 and 32; 63 is all six
        // together.
        for (int face = 0; face < 6; ++face)
            expected.push_back({probe, 1 << face, 0});
        expected.push_back({probe, 63, 1});
        expected.push_back({probe, 63, 2});
    }
    std::vector<ReflectionProbeJob> ran;
    std::vector<int> presentedIn;
    for (int update = 1; update <= 16; ++update)
    {
        // Scheduling is called ahead of Update so that the job about to run can be read from the
        // front of the queue before the update removes it.
        m_Manager->ScheduleAutomaticRefresh();
        ran.push_back(m_Manager->GetTimeSlicedJobs().front());
        if (m_Manager->Update())
            presentedIn.push_back(update);
    }
    EXPECT_EQ(expected, ran) << "the second probe's first step runs in the ninth update";
    // Update returns true only when a render is presented, which is each probe's eighth step.
    EXPECT_EQ((std::vector<int>{8, 16}), presentedIn);
    EXPECT_FALSE(b.IsPendingRender());
    // The first probe finished in update 8 and was queued again behind the second one's steps. The
    // second finished in update 16, and no scheduling has followed yet.
    EXPECT_TRUE(a.IsPendingRender()) << "scheduled again once its render was presented";
}

TEST_F(ReflectionProbeSchedulingTest, RequestsWhilePendingShareOneIdUnlessForcedAndEachModeQueuesItsSteps)
{
    ReflectionProbe& probe = MakeProbe(1, 2, ReflectionProbe::kTimeSlicingAllFacesAtOnce);
    EXPECT_EQ(0u, m_Manager->GetPendingJobCount()) << "refreshed by scripts: nothing until asked";
    const int id = probe.ScheduleRender(0, 0, false);
    // A request that is not forced finds the probe pending, returns the running request's id and
    // adds no steps; the queue below still holds three jobs, not six.
    EXPECT_EQ(id, probe.ScheduleRender(0, 0, false));
    const std::vector<ReflectionProbeJob> once = {{&probe, 63, 0}, {&probe, 63, 1}, {&probe, 63, 2}};
    EXPECT_EQ(once, TimeSliced());
    probe.ScheduleRender(0, 0, true);
    EXPECT_EQ(6u, TimeSliced().size()) << "forced: a second full set";
    EXPECT_FALSE(probe.IsFinishedRendering(id));
    RunQueuedJobs();
    EXPECT_TRUE(probe.IsFinishedRendering(id));
    EXPECT_FALSE(probe.IsPendingRender());

    // No time slicing: one full refresh, queued once however often it is forced.
    probe.ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, true);
    probe.ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, true);
    EXPECT_EQ((std::vector<ReflectionProbeJob>{{&probe, 63, 3}}), m_Manager->GetImmediateJobs());
    EXPECT_TRUE(TimeSliced().empty());
    RunQueuedJobs();
    EXPECT_FALSE(probe.IsPendingRender());
    EXPECT_NE(nullptr, probe.GetRealtimeTexture());
    EXPECT_EQ(probe.GetRealtimeTexture()->GetInstanceID(), probe.GetTexture()) << "the probe shows its own render";
}

TEST_F(ReflectionProbeSchedulingTest, RemovingAProbeDropsExactlyItsJobsAndDisabledProbesQueueNothing)
{
    ReflectionProbe& a = MakeProbe(1, 2, 0);
    ReflectionProbe& b = MakeProbe(1, 2, 0);
    // The first probe's steps end up on both sides of the second one's (three, eight, three), so
    // the removal has to take jobs from both ends and keep the eight in the middle in order.
    a.ScheduleRender(0, 0, false);
    // The argument 1 asks for one face per step although the probe was made with mode 0: the
    // request's time slicing decides, not the probe's.
    b.ScheduleRender(1, 0, false);
    a.ScheduleRender(0, 0, true);
    a.SetEnabled(false);
    std::vector<ReflectionProbeJob> left;
    for (int face = 0; face < 6; ++face)
        left.push_back({&b, 1 << face, 0});
    left.push_back({&b, 63, 1});
    left.push_back({&b, 63, 2});
    EXPECT_EQ(left, TimeSliced());

    // The capture starts after the setup, so the count covers only what the refused request logs.
    LogCapture log;
    const int id = a.ScheduleRender(0, 0, false);
    ASSERT_EQ(1u, log.Count());
    EXPECT_TRUE(StartsWith(log.Lines()[0].text, "Attempting to update a disabled Reflection Probe. Action will be ignored."));
    EXPECT_EQ(left, TimeSliced());
    EXPECT_TRUE(a.IsPendingRender()) << "marked pending though nothing was queued";
    // Since the refused request left the probe pending, an unforced request hands back the same
    // id.
    EXPECT_EQ(id, a.ScheduleRender(0, 0, false));
}

TEST_F(ReflectionProbeSchedulingTest, FullRefreshesOfProbesRefreshedOnAwakeWaitForTheGIAndNothingRunsWithRealtimeOff)
{
    ReflectionProbe& onAwake = MakeProbe(1, 0, 0);
    ReflectionProbe& scripted = MakeProbe(1, 2, 0);
    // Both probes have a full refresh waiting, but only the one refreshed on awake depends on the
    // GI; that difference is what the unconverged update below brings out.
    onAwake.ScheduleFullRefresh();
    scripted.ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, false);
    ASSERT_EQ(2u, m_Manager->GetImmediateJobs().size());

    GetQualitySettings().SetRealtimeReflectionProbes(false);
    // Several updates show that the jobs are kept and not used up or dropped while the setting is
    // off.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(m_Manager->Update());
    EXPECT_EQ(2u, m_Manager->GetPendingJobCount()) << "real-time probes off: everything waits";

    GetQualitySettings().SetRealtimeReflectionProbes(true);
    s_ProbeSchedulingConverged = false;
    // The waiting job at the front must not hold up the one behind it: the scripted refresh runs
    // while the first stays in the list.
    m_Manager->Update();
    EXPECT_EQ((std::vector<ReflectionProbeJob>{{&onAwake, 63, 3}}), m_Manager->GetImmediateJobs());
    EXPECT_FALSE(scripted.IsPendingRender());
    EXPECT_TRUE(onAwake.IsPendingRender());
    s_ProbeSchedulingConverged = true;
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->GetImmediateJobs().empty());
    EXPECT_FALSE(onAwake.IsPendingRender());
}

TEST_F(ReflectionProbeSchedulingTest, RenderersAreReusedByKeyAndForgottenRendersGiveTheirRendererBack)
{
    ReflectionProbe& a = MakeProbe(1, 2, 0, 32);
    ReflectionProbe& b = MakeProbe(1, 2, 0, 32);
    ReflectionProbe& larger = MakeProbe(1, 2, 0, 64);
    // Each render is finished before the next is asked for, so its renderer is back in the pool
    // and one serves all three; a resolution of 64 then needs a second.
    for (ReflectionProbe* probe : {&a, &b, &a})
    {
        probe->ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, true);
        RunQueuedJobs();
    }
    EXPECT_EQ(1u, m_Manager->GetRendererPoolSize()) << "the same key: one renderer, reused";
    larger.ScheduleRender(ReflectionProbe::kTimeSlicingNone, 0, true);
    RunQueuedJobs();
    EXPECT_EQ(2u, m_Manager->GetRendererPoolSize());
    EXPECT_EQ(0u, m_Manager->GetRenderersInUse());

    // A forced render while one is half done forgets the renderer lent to the first: it goes back.
    a.ScheduleRender(ReflectionProbe::kTimeSlicingAllFacesAtOnce, 0, true);
    m_Manager->UpdateRealtimeReflectionProbesTimesliced();
    ASSERT_NE(nullptr, a.PeekCachedRenderer()) << "lent for the render's first step";
    for (int i = 0; i < 100; ++i)
    {
        a.ScheduleRender(ReflectionProbe::kTimeSlicingAllFacesAtOnce, 0, true);
        // The count is taken between the request and the update: the forced request has just given
        // the renderer back, and the update may lend one again.
        EXPECT_EQ(0u, m_Manager->GetRenderersInUse()) << i;
        m_Manager->UpdateRealtimeReflectionProbesTimesliced();
    }
    EXPECT_EQ(2u, m_Manager->GetRendererPoolSize()) << "a hundred forced renders keep the pool bounded";
    a.ScheduleRender(ReflectionProbe::kTimeSlicingAllFacesAtOnce, 0, true);
    // It takes two updates to be in the middle of a render. The 101 steps run so far are 33 whole
    // renders of three plus two steps, so the first update runs a final step 2 and the second
    // starts the next render, which borrows a renderer.
    m_Manager->UpdateRealtimeReflectionProbesTimesliced();
    m_Manager->UpdateRealtimeReflectionProbesTimesliced();
    ASSERT_EQ(1u, m_Manager->GetRenderersInUse());
    // Refreshing everything abandons the half-done render, so its renderer must return at once and
    // not only when the queue has drained.
    m_Manager->RefreshAllRealtimeProbes();
    EXPECT_EQ(0u, m_Manager->GetRenderersInUse());
    RunQueuedJobs();
    EXPECT_EQ(0u, m_Manager->GetPendingJobCount());
    EXPECT_EQ(0u, m_Manager->GetRenderersInUse());

    m_Manager->CleanupRendererPool(true);
    EXPECT_EQ(0u, m_Manager->GetRendererPoolSize());
}

TEST_F(ReflectionProbeSchedulingTest, TextureSizesAreClampedWithAWarningPerAllocation)
{
    const struct
    {
        // One size below the lower limit (8 becomes 16), one above the upper (4096 becomes 2048),
        // and one within range, which passes unchanged and without a message.
        int resolution, size;
        const char* warning;
    } cases[] = {{8, 16, "The minimum cubemap resolution is 16. The reflection probe 'Probe' will use this resolution "
                         "instead when baking the cubemap."},
                 {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Probe' will use this "
                              "resolution instead when baking the cubemap."},
                 {64, 64, nullptr}};
    for (const auto& c : cases)
    {
        ReflectionProbe& probe = MakeProbe(1, 2, 0, c.resolution);
        // Each case has its own capture, begun after the probe is made, so exactly one warning
        // belongs to the allocation. The texts contain the name MakeProbe gives its objects.
        LogCapture log;
        RenderTexture* texture = m_Manager->AllocateRenderTexture(probe, true);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.size, texture->GetWidth());
        EXPECT_EQ(c.size, texture->GetHeight());
        EXPECT_EQ(4, texture->GetDimension());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(2, texture->GetSettings().m_FilterMode);
        if (c.warning != nullptr)
        {
            ASSERT_EQ(1u, log.Count()) << c.resolution;
            EXPECT_TRUE(StartsWith(log.Lines()[0].text, c.warning)) << log.Lines()[0].text;
        }
        else
            EXPECT_EQ(0u, log.Count());
        // The caller owns the allocated texture; the probe is not given it, so it is destroyed
        // here.
        DestroySingleObject(texture);
    }
}

TEST_F(ReflectionProbeSchedulingTest, CubeAndQuadProbesTakeSlotsOfTheirOwnTablesAndAStaleTypeWritesNothing)
{
    ReflectionProbe& first = MakeProbe(0, 0, 0);
    ReflectionProbe& quad = MakeProbe(0, 0, 0);
    // Writing the field directly does not tell the manager, which learns of the new type through
    // UpdateProbe and the next rebuild.
    quad.m_Type = 1;
    quad.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 2.0f, 1.0f));
    ReflectionProbe& second = MakeProbe(0, 0, 0);
    for (ReflectionProbe* probe : {&first, &quad, &second})
        m_Manager->UpdateProbe(*probe);
    m_Manager->UpdateSampleData();
    const ReflectionProbesContext& context = m_Manager->GetContext();
    // Slots count per table: the quad between the two cube probes gets slot 0 of its own table and
    // leaves no gap in theirs.
    EXPECT_EQ(0, first.GetSampleIndex());
    EXPECT_EQ(0, quad.GetSampleIndex());
    EXPECT_EQ(1, second.GetSampleIndex());
    ASSERT_EQ(2u, context.cubeInfos.size());
    ASSERT_EQ(1u, context.texturedQuads.size());
    // The axes are divided by the scale: 0 is replaced by 0.01 and gives 100, and 2 gives 0.5.
    EXPECT_EQ(Vector3f(100.0f, 0.0f, 0.0f), context.texturedQuads[0].right) << "a zero scale counts as 0.01";
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 0.0f), context.texturedQuads[0].up);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), context.quadPlanes[0].normal);
    EXPECT_EQ(GetBlackReflectionCubeID(), context.cubeInfos[1].texture) << "no cubemap: the black cube";

    // A script makes the second cube probe a quad: its old slot (1) lies outside the quad table.
    const ReflectionProbeCubeInfo before = context.cubeInfos[1];
    second.m_Type = 1;
    // The quad table has one entry, so slot 1 is out of its range, while in the cube table it
    // still belongs to the old entry. Both calls must leave both tables alone until the rebuild
    // hands out new slots.
    m_Manager->UpdateProbe(second);
    m_Manager->ForceProbeToUseTexture(second, nullptr);
    EXPECT_EQ(2u, context.cubeInfos.size());
    EXPECT_EQ(1u, context.texturedQuads.size());
    EXPECT_EQ(before.texture, context.cubeInfos[1].texture);
    m_Manager->UpdateSampleData();
    EXPECT_EQ(1, second.GetSampleIndex());
    EXPECT_EQ(2u, context.texturedQuads.size());
    EXPECT_EQ(1u, context.cubeInfos.size());
}

// The tables follow the active list: a disabled probe leaves it (the last one takes its place) and
// comes back at its end; a record a host registered without a probe follows the probes.
TEST_F(ReflectionProbeSchedulingTest, TheTablesFollowTheActiveProbesInTheirListsOrder)
{
    ReflectionProbe& a = MakeProbe(0, 0, 0);
    ReflectionProbe& b = MakeProbe(0, 0, 0);
    ReflectionProbe& c = MakeProbe(0, 0, 0);
    ReflectionProbeData hosted;
    hosted.m_Importance = 9;
    m_Manager->AddProbe(hosted);
    // Rebuilds the tables and then lists each probe's slot. An inactive probe is shown as -1, so
    // an index it may still hold from earlier is not mistaken for a slot.
    const auto order = [&]
    {
        m_Manager->UpdateSampleData();
        std::vector<int> slots;
        for (ReflectionProbe* probe : {&a, &b, &c})
            slots.push_back(m_Manager->IsActiveProbe(*probe) ? probe->GetSampleIndex() : -1);
        return slots;
    };
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order());
    EXPECT_EQ(9, m_Manager->GetContext().cubeInfos[3].importance);
    a.SetEnabled(false);
    // Removing the first of a, b, c moves c to the front, giving c, b. Enabling a again appends
    // it, giving c, b, a and thus slots 2, 1, 0.
    EXPECT_EQ((std::vector<int>{-1, 1, 0}), order());
    EXPECT_EQ(3u, m_Manager->GetContext().cubeInfos.size());
    a.SetEnabled(true);
    EXPECT_EQ((std::vector<int>{2, 1, 0}), order());
    EXPECT_EQ(9, m_Manager->GetContext().cubeInfos[3].importance);
    // The record is a local, so it leaves the manager before it goes out of scope.
    m_Manager->RemoveProbe(hosted);
}

TEST_F(ReflectionProbeSchedulingTest, AnAnchorOnACubeProbeWithASlotNamesThatProbeAlone)
{
    ReflectionProbe& probe = MakeProbe(0, 0, 0);
    probe.SetImportance(4);
    Transform& anchor = *probe.GetGameObject().QueryComponentTransform();
    anchor.SetPosition(Vector3f(30.0f, 0.0f, 0.0f));
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    AABB query;
    int16_t index = 0, importance = 0;
    // With no probe found, the query box is moved to the anchor's position, so probes are looked
    // up around the anchor and not around the renderer.
    EXPECT_EQ(nullptr, FindReflectionProbeFromAnchor(&anchor, bounds, query, index, importance))
        << "no slot before the tables are built: a plain transform";
    EXPECT_EQ(Vector3f(30.0f, 0.0f, 0.0f), query.m_Center);
    m_Manager->UpdateProbe(probe);
    m_Manager->UpdateSampleData();
    EXPECT_EQ(&probe, FindReflectionProbeFromAnchor(&anchor, bounds, query, index, importance));
    EXPECT_EQ(0, index);
    EXPECT_EQ(4, importance);
    // Once the probe itself is the answer there is nothing left to look up, and the query keeps
    // the renderer's own bounds.
    EXPECT_EQ(bounds.m_Center, query.m_Center);

    ReflectionSample sample;
    // The probe sits 30 units away from bounds that reach 1, so only the anchor index can select
    // it, not an overlap.
    SampleReflectionProbes(m_Manager->GetContext(), bounds, index, importance, 2, sample);
    EXPECT_EQ(1.0f, sample.blendWeight) << "used alone whatever the usage";
    EXPECT_EQ(m_Manager->GetContext().probeBounds[0].m_Center, sample.probe0.bounds.m_Center);
    // A slot beyond this copy's cube probes is no anchor: the probe far away does not apply.
    SampleReflectionProbes(m_Manager->GetContext(), bounds, 5, importance, 1, sample);
    EXPECT_EQ(m_Manager->GetContext().defaultSample, sample);
}

// A camera's shared scene copies the probe tables when it is made: a probe that moves, or one added,
// while its render's jobs sample changes the manager's tables, not the copy they read.
TEST_F(ReflectionProbeSchedulingTest, ACamerasSharedSceneKeepsTheProbeTablesAsTheyWereWhenItWasMade)
{
    ReflectionProbe& probe = MakeProbe(0, 0, 0);
    m_Manager->UpdateProbe(probe);
    m_Manager->UpdateSampleData();
    ASSERT_EQ(1u, m_Manager->GetContext().cubeInfos.size());
    const Vector3f before = m_Manager->GetContext().cubeInfos[0].position;

    CullResults results;
    const SharedRendererScene& scene = results.GetOrCreateSharedRendererScene();
    // This is a reference into the scene's own tables, so the later checks see any change made to
    // them.
    const ReflectionProbesContext& copy = scene.GetReflectionProbesContext();
    ASSERT_EQ(1u, copy.cubeInfos.size());
    EXPECT_EQ(before, copy.cubeInfos[0].position);
    EXPECT_EQ(m_Manager->GetContext().defaultSample, copy.defaultSample);

    // The probe is moved and a second one added, then the tables are rebuilt; the manager's
    // changes are confirmed first, as an unchanged copy would otherwise mean nothing.
    probe.GetGameObject().QueryComponentTransform()->SetPosition(before + Vector3f(30, 0, 0));
    m_Manager->UpdateProbe(probe);
    m_Manager->UpdateProbe(MakeProbe(0, 0, 0));
    m_Manager->UpdateSampleData();
    ASSERT_EQ(2u, m_Manager->GetContext().cubeInfos.size());
    ASSERT_NE(before, m_Manager->GetContext().cubeInfos[0].position);
    ASSERT_EQ(1u, copy.cubeInfos.size());
    EXPECT_EQ(before, copy.cubeInfos[0].position);

    ReflectionProbesContext own(kMemTempJobAlloc);
    // With a scene, its tables are returned and the caller's storage is not used. Without one, the
    // storage is filled from the manager's present tables, hence two probes where the scene still
    // has one.
    EXPECT_EQ(&copy, &GetRenderReflectionProbesContext(&scene, own));
    EXPECT_EQ(&own, &GetRenderReflectionProbesContext(nullptr, own));
    EXPECT_EQ(2u, own.cubeInfos.size());
}
