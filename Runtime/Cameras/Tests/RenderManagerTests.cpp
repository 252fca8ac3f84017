// The render manager's camera order, its queued changes during a walk, the current camera, the
// display filter, projectors, render-object callbacks and the notices it passes to cameras.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Drives the render manager through its camera lists, display and off-screen walks, projectors,
// callbacks and class start-up, and compares the resulting order, current camera and log. The
// begin-render callback is a plain function that gets only the camera, so it reports through
// file-level state: it records the camera's ID, then runs a hook with which a test can change the
// lists in the middle of a walk. The fixture resets that state and registers the callback before
// each test. Some tests use the global manager, others build local ones so that they control what
// is registered.
std::vector<int> s_RenderManagerRendered;
// Runs inside the walk, at the start of a camera's render. While it is empty, renders are only
// recorded.
std::function<void(Camera*)> s_RenderManagerDuringRender;
int s_RenderManagerAfterCameraCalls = 0;

// The ID is stored before the hook runs, so a camera that the hook disables or removes still shows
// as rendered.
void RecordManagedRender(Camera* camera)
{
    s_RenderManagerRendered.push_back(camera->GetInstanceID());
    if (s_RenderManagerDuringRender)
        s_RenderManagerDuringRender(camera);
}

void CountAfterCamera()
{
    ++s_RenderManagerAfterCameraCalls;
}

// Reads the IDs without resolving the pointers, so an entry whose camera was destroyed still
// appears and can be compared.
std::vector<int> IDsOf(const RenderManager::CameraContainer& list)
{
    std::vector<int> ids;
    for (const PPtr<Camera>& camera : list)
        ids.push_back(camera.GetInstanceID());
    return ids;
}
} // namespace

class RenderManagerTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        s_RenderManagerRendered.clear();
        s_RenderManagerDuringRender = nullptr;
        s_RenderManagerAfterCameraCalls = 0;
        GlobalCallbacks::Get().beginCameraRender.Register(&RecordManagedRender);
    }
    void TearDown() override
    {
        // The callback list is global: left registered, the function would go on recording the
        // renders of later tests.
        GlobalCallbacks::Get().beginCameraRender.Unregister(&RecordManagedRender);
        // The hook captures locals of the test body by reference, and these are gone by now, so it
        // is dropped before the base fixture takes the cameras down.
        s_RenderManagerDuringRender = nullptr;
        CameraFixture::TearDown();
    }
    // Clears the record first, so the result holds just this walk over display 0. Off-screen walks
    // do not come through here and need their own clear.
    std::vector<int> RenderOnScreen()
    {
        s_RenderManagerRendered.clear();
        GetRenderManager().RenderCameras(0, nullptr);
        return s_RenderManagerRendered;
    }
    RenderManager& Manager() { return GetRenderManager(); }
};

TEST_F(RenderManagerTest, CamerasRenderInDepthOrderAndEqualDepthsInTheirAddOrder)
{
    Camera& first = MakeCamera(0.0f, "first");
    Camera& back = MakeCamera(-1.0f, "back");
    Camera& second = MakeCamera(0.0f, "second");
    const int a = first.GetInstanceID(), b = back.GetInstanceID(), c = second.GetInstanceID();
    // The steps build on one another. Setting a depth lists the camera anew behind its equals,
    // even when the value is unchanged: b, a, c becomes b, c, a when the first camera is set to 0
    // again. Once the third camera's depth is NaN, it stays behind the one at 5.
    const struct
    {
        const char* step;
        std::function<void()> change;
        std::vector<int> order;
    } steps[] = {
        {"added", [] {}, {b, a, c}},
        {"first set to 0 again", [&] { first.SetDepth(0.0f); }, {b, c, a}},
        {"back moved to the front of the others", [&] { back.SetDepth(5.0f); }, {c, a, b}},
        {"NaN goes last", [&] { second.SetDepth(NAN); }, {a, b, c}},
        {"disabled", [&] { first.SetEnabled(false); }, {b, c}},
        {"enabled again before the deeper one", [&] { first.SetEnabled(true); }, {a, b, c}},
    };
    for (const auto& step : steps)
    {
        step.change();
        // The list is compared before the walk and the recorded renders after it, which ties the
        // stored order to the order of rendering.
        EXPECT_EQ(step.order, IDsOf(Manager().GetOnscreenCameras())) << step.step;
        EXPECT_EQ(step.order, RenderOnScreen()) << step.step;
    }
}

// A re-sort (every wake of a registered camera) leaves the lists and the current camera as a
// removal and an add do, whether the camera was in place (kept where it is) or not.
TEST_F(RenderManagerTest, AResortEndsAsARemovalAndAnAddDo)
{
    Camera& a = MakeCamera(0.0f, "a");
    Camera& b = MakeCamera(0.0f, "b");
    Camera& c = MakeCamera(1.0f, "c");
    Camera& gone = MakeCamera(0.5f, "gone");
    RenderTexture& texture = MakeRenderTexture();
    // The case that uses gone has to stay last. It destroys that camera, and a later case that
    // added it would pass a dangling pointer.
    const struct
    {
        const char* name;
        std::vector<Camera*> added; // a, b at 0, c at 1, gone at 0.5 when added
        Camera* moved;
        float depth;
        Camera* current;
        bool target;
    } cases[] = {
        {"the last of equal depths", {&a, &b, &c}, &b, 0.0f, nullptr, false},
        {"the first of equal depths goes behind the others", {&a, &b, &c}, &a, 0.0f, nullptr, false},
        {"the only camera, current", {&a}, &a, 0.0f, &a, false},
        {"in place and current: the next one becomes current", {&a, &c}, &a, 0.0f, &a, false},
        {"in place, another current", {&a, &c}, &a, 0.0f, &c, false},
        {"raised past the others", {&a, &b, &c}, &a, 5.0f, nullptr, false},
        {"lowered before the others", {&a, &b, &c}, &c, -1.0f, &c, false},
        {"NaN before another goes last", {&a, &c}, &a, NAN, nullptr, false},
        {"NaN last stays", {&b, &a}, &a, NAN, nullptr, false},
        {"not registered", {&a}, &b, 0.0f, nullptr, false},
        {"given a target: off screen", {&a, &b, &c}, &b, 0.0f, &b, true},
        {"a dead entry after it", {&a, &gone, &c}, &a, 0.0f, nullptr, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Earlier cases leave other depths behind, such as 5 or NaN on a, so each case starts
        // again from 0, 0 and 1.
        a.SetDepth(0.0f);
        b.SetDepth(0.0f);
        c.SetDepth(1.0f);
        // Both managers start with the same cameras and current camera. One then gets the single
        // re-sort and the other the removal and add that it must match, so no case has to spell
        // out its expected lists.
        RenderManager resorted, reference;
        for (RenderManager* manager : {&resorted, &reference})
        {
            for (Camera* camera : test.added)
                manager->AddCamera(camera);
            manager->SetCurrentCamera(test.current);
        }
        // The last case: its entry stays in both lists, naming no camera.
        if (test.added.size() == 3 && test.added[1] == &gone)
            DestroyObjectHighLevel(&gone);
        // The depth changes after both managers were filled, so the camera may now stand at the
        // wrong place in their lists, which is what the re-sort has to deal with.
        test.moved->SetDepth(test.depth);
        if (test.target)
            test.moved->SetTargetTexture(&texture);
        resorted.ResortCamera(test.moved);
        reference.RemoveCamera(test.moved);
        reference.AddCamera(test.moved);
        EXPECT_EQ(IDsOf(reference.GetOnscreenCameras()), IDsOf(resorted.GetOnscreenCameras()));
        EXPECT_EQ(IDsOf(reference.GetOffscreenCameras()), IDsOf(resorted.GetOffscreenCameras()));
        EXPECT_EQ(reference.GetCurrentCameraPtr(), resorted.GetCurrentCameraPtr());
        // Without this the camera would still have its target in the next case and be added off
        // screen.
        if (test.target)
            test.moved->SetTargetTexture(nullptr);
    }
}

TEST_F(RenderManagerTest, ATargetTextureMovesACameraOffScreenAndClearingItBringsItBackAtItsDepth)
{
    Camera& front = MakeCamera(2.0f);
    Camera& camera = MakeCamera(1.0f);
    Camera& back = MakeCamera(0.0f);
    RenderTexture& texture = MakeRenderTexture();
    // The camera at depth 1 sits between the other two, so its return shows that it is put back by
    // depth and not simply at the end.
    camera.SetTargetTexture(&texture);
    EXPECT_EQ(&texture, camera.GetTargetTexture());
    EXPECT_EQ((std::vector<int>{back.GetInstanceID(), front.GetInstanceID()}), IDsOf(Manager().GetOnscreenCameras()));
    EXPECT_EQ(std::vector<int>{camera.GetInstanceID()}, IDsOf(Manager().GetOffscreenCameras()));
    // Never rendered by the display walk; rendered by the off-screen one.
    EXPECT_EQ(2u, RenderOnScreen().size());
    s_RenderManagerRendered.clear();
    Manager().RenderOffscreenCameras();
    EXPECT_EQ(std::vector<int>{camera.GetInstanceID()}, s_RenderManagerRendered);

    camera.SetTargetTexture(nullptr);
    EXPECT_EQ(nullptr, camera.GetTargetTexture());
    EXPECT_TRUE(Manager().GetOffscreenCameras().empty());
    EXPECT_EQ((std::vector<int>{back.GetInstanceID(), camera.GetInstanceID(), front.GetInstanceID()}),
              IDsOf(Manager().GetOnscreenCameras()));
}

TEST_F(RenderManagerTest, ChangesDuringAWalkApplyAfterItRemovalsFirst)
{
    Camera& a = MakeCamera(0.0f);
    Camera& b = MakeCamera(1.0f);
    Camera& c = MakeCamera(2.0f);
    // c and d are made and disabled at once, so neither is listed when the walk starts.
    c.SetEnabled(false);
    Camera& d = MakeCamera(3.0f);
    d.SetEnabled(false);
    const int ia = a.GetInstanceID(), ib = b.GetInstanceID(), ic = c.GetInstanceID();
    // While a renders: b is removed (it still renders this walk), c is added (it waits for the
    // next walk) and d is added and removed again (only the removal counts). A camera disabled in
    // the walk is skipped at its turn; one only removed still takes it.
    s_RenderManagerDuringRender = [&](Camera* camera)
    {
        // Acting only for a makes the changes once per walk, while b still has its turn ahead.
        if (camera != &a)
            return;
        // Removing b directly leaves it enabled, which is why it keeps its turn. Disabling it
        // would have made the walk skip it.
        Manager().RemoveCamera(&b);
        c.SetEnabled(true);
        d.SetEnabled(true);
        d.SetEnabled(false);
    };
    EXPECT_EQ((std::vector<int>{ia, ib}), RenderOnScreen());
    // The next walk has to run without the hook, or it would queue the same changes again.
    s_RenderManagerDuringRender = nullptr;
    EXPECT_EQ((std::vector<int>{ia, ic}), IDsOf(Manager().GetOnscreenCameras()));
    EXPECT_EQ((std::vector<int>{ia, ic}), RenderOnScreen());
    // The current camera stays at the last one rendered.
    EXPECT_EQ(&c, Manager().GetCurrentCamera());
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrentEvenInAWalk)
{
    Camera& a = MakeCamera(0.0f);
    Camera& b = MakeCamera(1.0f);
    Manager().SetCurrentCamera(&b);
    // Disabling the current camera takes it off the list, and the head of what is left becomes
    // current. With a disabled as well, no camera is left and the current one is null.
    b.SetEnabled(false);
    EXPECT_EQ(&a, Manager().GetCurrentCameraPtr());
    a.SetEnabled(false);
    EXPECT_EQ(nullptr, Manager().GetCurrentCameraPtr());

    a.SetEnabled(true);
    b.SetEnabled(true);
    // b renders last, so no later camera becomes current and hides what its removal did.
    s_RenderManagerDuringRender = [&](Camera* camera)
    {
        if (camera == &b)
            b.SetEnabled(false);
    };
    RenderOnScreen();
    // b was current while it rendered; its removal during the walk gave the head, a, at once.
    EXPECT_EQ(&a, Manager().GetCurrentCameraPtr());
}

TEST_F(RenderManagerTest, AnInactiveDisplayRendersNothingAndCallsNothing)
{
    Camera& onOne = MakeCamera(0.0f);
    onOne.SetTargetDisplay(1);
    Camera& onZero = MakeCamera(1.0f);
    MakeCamera(2.0f);
    // The count runs on across tests, so only differences from this value mean anything.
    const int scenesBefore = RendererScene::GetCameraRenderCount();
    // Display 1 is not listed in a test process, so it is inactive.
    GetRenderManager().RenderCameras(1, &CountAfterCamera);
    EXPECT_TRUE(s_RenderManagerRendered.empty());
    EXPECT_EQ(0, s_RenderManagerAfterCameraCalls);
    EXPECT_EQ(scenesBefore, RendererScene::GetCameraRenderCount());
    // A display counts as referenced when a camera targets it, even though it is inactive and
    // nothing was rendered there.
    EXPECT_TRUE(Manager().IsDisplayReferencedByCameras(1));
    EXPECT_FALSE(Manager().IsDisplayReferencedByCameras(2));

    GetRenderManager().RenderCameras(0, &CountAfterCamera);
    // onZero and the unnamed camera at depth 2 render. The one aimed at display 1 is left out, and
    // the after-camera function runs once for each of the two.
    EXPECT_EQ(2u, s_RenderManagerRendered.size());
    EXPECT_EQ(onZero.GetInstanceID(), s_RenderManagerRendered[0]);
    EXPECT_EQ(2, s_RenderManagerAfterCameraCalls);
    EXPECT_EQ(scenesBefore + 2, RendererScene::GetCameraRenderCount());
    // Off-screen walks open no scene render.
    RenderTexture& texture = MakeRenderTexture();
    onZero.SetTargetTexture(&texture);
    Manager().RenderOffscreenCameras();
    EXPECT_EQ(scenesBefore + 2, RendererScene::GetCameraRenderCount());
}

TEST_F(RenderManagerTest, MotionVectorsCountOnlyForEnabledCameras)
{
    Camera& camera = MakeCamera();
    EXPECT_FALSE(Manager().AreCamerasUsingMotionVectors());
    // The depth bit is set along with the motion vector bit, so the check has to pick the one bit
    // out of a combined mode.
    camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
    EXPECT_TRUE(Manager().AreCamerasUsingMotionVectors());
    camera.SetEnabled(false);
    EXPECT_FALSE(Manager().AreCamerasUsingMotionVectors());
}

TEST_F(RenderManagerTest, ProjectorsKeepKeyOrderAndEveryEntryOfTheirsIsRemoved)
{
    RenderManager manager;
    // These addresses serve only as identities. The manager may store and compare them but must
    // never read through them, as no projector exists there.
    Projector* p1 = reinterpret_cast<Projector*>(0x10);
    Projector* p2 = reinterpret_cast<Projector*>(0x20);
    manager.AddCameraProjector(p1, 2501);
    manager.AddCameraProjector(p2, 2000);
    manager.AddCameraProjector(p1, 2501);
    manager.AddCameraProjector(p2, 2501);
    // Entries are ordered by key and, within a key, by when they were added. The one at 2000 comes
    // first though it was added second, and p1 keeps both of its entries at 2501.
    std::vector<std::pair<int, Projector*>> entries(manager.GetCameraProjectors().begin(),
                                                    manager.GetCameraProjectors().end());
    EXPECT_EQ((std::vector<std::pair<int, Projector*>>{{2000, p2}, {2501, p1}, {2501, p1}, {2501, p2}}), entries);
    // Removal goes by projector and not by key, so one call takes out both p1 entries and leaves
    // p2 at 2000 and 2501.
    manager.RemoveCameraProjector(p1);
    entries.assign(manager.GetCameraProjectors().begin(), manager.GetCameraProjectors().end());
    EXPECT_EQ((std::vector<std::pair<int, Projector*>>{{2000, p2}, {2501, p2}}), entries);
    manager.RemoveCameraProjector(p1); // not registered: nothing happens
    EXPECT_EQ(2u, manager.GetCameraProjectors().size());
}

namespace
{
// A callback node together with what it should do when invoked. The node's owner points back at
// the probe, so a probe must stay at its address while it is linked.
struct RenderObjectProbe
{
    RenderObjectCallbackNode node;
    std::vector<std::string>* calls = nullptr;
    std::string name;
    std::function<void()> action;
};

void InvokeRenderObjectProbe(void* owner)
{
    RenderObjectProbe& probe = *static_cast<RenderObjectProbe*>(owner);
    // The name is recorded before the action, so a probe that unlinks itself still shows up in the
    // calls.
    probe.calls->push_back(probe.name);
    if (probe.action)
        probe.action();
}
} // namespace

TEST_F(RenderManagerTest, RenderObjectCallbacksRunOnceEachAndSurviveCallbacksThatUnlinkOrLink)
{
    RenderManager manager;
    std::vector<std::string> calls;
    RenderObjectProbe a, b, c, late;
    // late is wired up like the others but not linked here; a's action links it in the middle of
    // the first pass.
    for (RenderObjectProbe* probe : {&a, &b, &c, &late})
    {
        probe->node.invoke = &InvokeRenderObjectProbe;
        probe->node.owner = probe;
        probe->calls = &calls;
    }
    a.name = "a";
    b.name = "b";
    c.name = "c";
    late.name = "late";
    // a drops itself (its behaviour went away) and links a new node; b unlinks c.
    a.action = [&]
    {
        a.node.Unlink();
        manager.AddRenderObjectCallback(late.node);
    };
    // c is the node due right after b, so the pass must not hold on to a next node chosen before
    // b's callback ran.
    b.action = [&] { c.node.Unlink(); };
    manager.AddRenderObjectCallback(a.node);
    manager.AddRenderObjectCallback(b.node);
    manager.AddRenderObjectCallback(c.node);
    manager.InvokeOnRenderObjectCallbacks();
    // a unlinks itself and links late, then b unlinks c before its turn. A node linked during a
    // pass waits for the next one, so late is missing here.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), calls);

    // The actions are dropped before the second pass, so it shows the order the first one left
    // without changing it again.
    calls.clear();
    a.action = nullptr;
    b.action = nullptr;
    manager.InvokeOnRenderObjectCallbacks();
    EXPECT_EQ((std::vector<std::string>{"late", "b"}), calls); // late was linked before b went back
    // The manager never owns the nodes: they are unlinked when it goes.
}

TEST_F(RenderManagerTest, ClassStartUpRegistersTheDeviceResetCallbackAndCleanUpRemovesIt)
{
    CallbackArray& resets = GetResetGfxDeviceDynamicResourcesCallbacks();
    // The engine's class start-up (through the graphics settings' class) has started it already.
    EXPECT_NE(nullptr, GetRenderManagerPtr());
    EXPECT_TRUE(resets.IsRegistered(&RenderManager::RemoveAllIntermediateRenderers));
    // The running manager is shut down first, so the count taken next is a baseline without its
    // callback. Each start must then add exactly one entry and each clean-up take it away.
    RenderManager::CleanupClass();
    const uint32_t before = resets.GetNumRegistered();
    EXPECT_FALSE(resets.IsRegistered(&RenderManager::RemoveAllIntermediateRenderers));
    RenderManager::InitializeClass();
    EXPECT_NE(nullptr, GetRenderManagerPtr());
    // The halo manager starts and ends with the render manager's class, which is why both pointers
    // are checked together.
    EXPECT_NE(nullptr, GetHaloManagerPtr());
    EXPECT_TRUE(resets.IsRegistered(&RenderManager::RemoveAllIntermediateRenderers));
    EXPECT_EQ(before + 1, resets.GetNumRegistered());
    RenderManager::CleanupClass();
    EXPECT_EQ(nullptr, GetRenderManagerPtr());
    EXPECT_EQ(nullptr, GetHaloManagerPtr());
    EXPECT_FALSE(resets.IsRegistered(&RenderManager::RemoveAllIntermediateRenderers));
    EXPECT_EQ(before, resets.GetNumRegistered());

    // A full list refuses the registration with the engine's message; the manager still works.
    std::vector<CallbackArray::FunctionType> fillers;
    // Registers fillers until the list is full, so the manager's own registration has no slot
    // left.
    while (resets.GetNumRegistered() < kMaxCallback)
    {
        // Distinct entries that are never called.
        fillers.push_back(reinterpret_cast<CallbackArray::FunctionType>(reinterpret_cast<uintptr_t>(&CountAfterCamera) +
                                                                        fillers.size() + 1));
        resets.Register(fillers.back());
    }
    {
        // The capture lives in its own block, so it covers only the refused start-up and the
        // clean-up after it.
        LogCapture log;
        RenderManager::InitializeClass();
        EXPECT_FALSE(resets.IsRegistered(&RenderManager::RemoveAllIntermediateRenderers));
        EXPECT_NE(std::string::npos, log.Text().find("Callback registration failed. Increase kMaxCallback."));
        EXPECT_NE(nullptr, GetRenderManagerPtr());
        // This clean-up has no registered callback to remove, and it must still leave the list as
        // it was.
        RenderManager::CleanupClass();
    }
    // The fillers point into the middle of code, so they must be gone before anything can run the
    // list. Taking them out also frees the slot that the last start-up needs.
    for (CallbackArray::FunctionType filler : fillers)
        resets.Unregister(filler);
    EXPECT_EQ(before, resets.GetNumRegistered());
    // Started again, as the engine's clean-up expects to find it.
    RenderManager::InitializeClass();
}

TEST_F(RenderManagerTest, DestroyingTheTargetTextureSendsTheCameraToTheDisplayWithAnError)
{
    Camera& camera = MakeCamera();
    RenderTexture& texture = MakeRenderTexture();
    RenderTexture& other = MakeRenderTexture();
    camera.SetTargetTexture(&texture);
    LogCapture log;
    // A texture that no camera targets must pass without a message. The calls here only send the
    // notice; both textures still exist.
    Manager().OnRenderTextureDestroyed(&other);
    EXPECT_EQ(0u, log.Count());
    Manager().OnRenderTextureDestroyed(&texture);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Text().find("Releasing render texture that is set as Camera.targetTexture!"));
    EXPECT_EQ(nullptr, camera.GetTargetTexture());
    // Clearing the target also moves the camera from the off-screen list to the on-screen one, so
    // it goes on rendering, now to the display.
    EXPECT_EQ(std::vector<int>{camera.GetInstanceID()}, IDsOf(Manager().GetOnscreenCameras()));
    EXPECT_TRUE(Manager().GetOffscreenCameras().empty());
}

TEST_F(RenderManagerTest, DestroyingAnExplicitTargetSurfaceResetsTheBuffersWithAnError)
{
    Camera& camera = MakeCamera();
    RenderSurfaceBase color, depth, unrelated;
    // The surfaces are given a size because the camera takes its rectangle from explicit target
    // buffers, here 64 by 32.
    color.width = depth.width = 64;
    color.height = depth.height = 32;
    const RenderSurfaceHandle colorHandle(&color);
    camera.SetTargetBuffers(1, &colorHandle, RenderSurfaceHandle(&depth), nullptr);
    EXPECT_EQ(Rectf(0, 0, 64, 32), camera.GetCameraRect(true));
    LogCapture log;
    Manager().OnRenderSurfaceDestroyed(RenderSurfaceHandle(&unrelated), nullptr);
    EXPECT_EQ(0u, log.Count());
    // Losing the depth surface alone resets the colour buffer too, so the camera never keeps half
    // of a target set.
    Manager().OnRenderSurfaceDestroyed(RenderSurfaceHandle(&depth), nullptr);
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos,
              log.Text().find("Releasing render texture whose render buffer is set as Camera's target buffer with "
                              "Camera.SetTargetBuffers!"));
    EXPECT_FALSE(camera.GetTargetColorBuffer(0).IsValid());
    EXPECT_FALSE(camera.GetTargetDepthBuffer().IsValid());
    // The count returns to one although that buffer is no longer valid, and the rectangle goes
    // back to the full 1920 by 1080.
    EXPECT_EQ(1, camera.GetTargetColorBufferCount());
    EXPECT_EQ(Rectf(0, 0, 1920, 1080), camera.GetCameraRect(true));
}
