/*
 * Checks how flares gain and lose visibility, per camera, and how lens flare, light and flare
 * layer components take and release slots in the flare manager. The fixture installs its own time
 * manager with a step of 0.1 and marks the world as playing, so a flare of fade speed 3 in plain
 * view gains 0.3 for one Render call. A test adds cameras and flares first, then renders, then
 * reads the visibility back. Occlusion comes from a fake raycast that a test installs itself;
 * without one, the viewport position and far plane decide. TearDown puts back the shared managers
 * and interfaces that SetUp replaced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/LensFlare.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Physics/RaycastHit.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Boxes that hide what lies behind them, each on a layer; queries may come from many threads.
class FlareBoxRaycast : public IRaycast
{
public:
    // An axis-aligned box in world space. The layer is a bit index used in a 32-bit shift, so it
    // must lie in 0 to 31.
    struct Box
    {
        Vector3f min, max;
        int layer;
    };
    // The batched and overlap queries leave their outputs untouched; Raycast is the one query that
    // looks at the boxes.
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>&, size_t, dynamic_array<BatchedRaycastResult, 16>&,
                        uint32_t, bool, int, QueryTriggerInteraction, bool) const override
    {
    }
    void BatchOverlap(dynamic_array<BatchedOverlaps>&, Collider**, int) const override {}
    // Clips the ray against the three pairs of box planes and keeps the stretch that lies inside
    // all of them. The first box hit in list order wins, not the nearest, which is enough for a
    // yes or no answer about occlusion.
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction trigger,
                 RaycastHit& hit) const override
    {
        calls.fetch_add(1);
        // A trigger mode other than 0 is noted in a flag here, possibly on a worker thread, and
        // the test checks the flag after rendering.
        if (int(trigger) != 0)
            wrongTriggerMode.store(true);
        lastLength.store(maxDistance);
        for (const Box& box : boxes)
        {
            if ((layerMask & (1u << box.layer)) == 0)
                continue;
            // The ray is inside the box from near to far. For a box from z 4 to 5 and a ray from
            // the origin along +z, length 10 leaves 4 to 5, a hit; length 3 leaves near 4 and far
            // 3, a miss.
            float near = 0.0F, far = maxDistance;
            bool missed = false;
            for (int axis = 0; axis < 3 && !missed; ++axis)
            {
                const float o = ray.origin[axis], d = ray.direction[axis];
                // A ray parallel to this pair of planes would divide by zero below. It misses if
                // it starts outside the pair, otherwise the axis sets no limit.
                if (d == 0.0F)
                {
                    missed = o < box.min[axis] || o > box.max[axis];
                    continue;
                }
                // With a negative direction the max plane is met first, so the two values are
                // swapped to keep t0 as the entry.
                float t0 = (box.min[axis] - o) / d, t1 = (box.max[axis] - o) / d;
                if (t0 > t1)
                    std::swap(t0, t1);
                near = std::max(near, t0);
                far = std::min(far, t1);
                missed = near > far;
            }
            if (!missed)
            {
                // A ray that starts inside a box reports 0, because near starts there. The value
                // is a true distance when the ray direction has unit length.
                hit.distance = near;
                return true;
            }
        }
        return false;
    }
    int RaycastAll(const Ray&, float, uint32_t, QueryTriggerInteraction, dynamic_array<RaycastHit, 8>&) const override
    {
        return 0;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }

    // Read by Raycast without a lock, so tests change the list only before or after a render.
    std::vector<Box> boxes;
    // Raycast is const and may run on several threads at once, hence mutable atomics for what it
    // records.
    mutable std::atomic<int> calls{0};
    mutable std::atomic<bool> wrongTriggerMode{false};
    // Holds the length of whichever ray wrote last, so it says something definite only when a
    // single flare was tested.
    mutable std::atomic<float> lastLength{0.0F};
};

class FlareManagerTest : public CameraFixture
{
protected:
    // Each global is saved before it is replaced, so that TearDown can put back what was there.
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The job system is created here only if none exists, and TearDown destroys it only in
        // that case.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_SavedRaycast = GetRaycastInterface();
        // Start without colliders; a test that wants occlusion sets its own raycast.
        SetRaycastInterface(nullptr);
        m_SavedPlaying = IsWorldPlaying();
        SetIsWorldPlaying(true);
        m_SavedTime = GetTimeManagerPtr();
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        m_SavedStep = TimeManager::GetFrameStep();
        // The frame step is static, shared by all time managers, so replacing the manager alone
        // would not isolate it.
        TimeManager::SetFrameStep(0.1);
        m_Time->Update();
        m_Time->Update();
        // The expected values below are built on this delta: speed 3 times 0.1 is 0.3. A different
        // delta stops the test here.
        ASSERT_FLOAT_EQ(0.1F, GetTimeManager().GetDeltaTime());
    }
    // Flares and camera records go first, while the cameras still exist, and the base fixture is
    // torn down after the globals are restored.
    void TearDown() override
    {
        // Some tests have already deleted handles in this list, so this relies on DeleteFlare
        // accepting a slot that is free.
        for (int handle : m_Handles)
            GetFlareManager().DeleteFlare(handle);
        for (const Camera* camera : m_Cameras)
            GetFlareManager().RemoveCamera(*camera);
        GetRenderManager().SetCurrentCamera(nullptr);
        TimeManager::SetFrameStep(m_SavedStep);
        // The context gets the saved manager back before the test's own is destroyed, so it does
        // not point at a dead object.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetIsWorldPlaying(m_SavedPlaying);
        SetRaycastInterface(m_SavedRaycast);
        CameraFixture::TearDown();
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    // A camera at the origin looking along +z, with a visibility record.
    Camera& MakeFlareCamera(const char* name = "Camera")
    {
        Camera& camera = MakeCamera(0.0F, name);
        GetFlareManager().AddCamera(camera);
        m_Cameras.push_back(&camera);
        return camera;
    }
    // Adds a white flare without an asset, at fade speed 3. For a directional flare, position
    // holds a direction. An ignoreLayers of 0 ignores no layer, so a collider on any layer can
    // hide the flare.
    int AddFlare(const Vector3f& position, bool directional = false, uint32_t ignoreLayers = 0)
    {
        FlareManager& manager = GetFlareManager();
        const int handle = manager.AddFlare();
        manager.UpdateFlare(handle, nullptr, position, directional, 1.0F, ColorRGBAf(1, 1, 1, 1), 3.0F, ignoreLayers);
        m_Handles.push_back(handle);
        return handle;
    }
    // Advances the fade by one step for this camera alone, since Update works on the current
    // camera.
    void Render(Camera& camera)
    {
        GetRenderManager().SetCurrentCamera(&camera);
        GetFlareManager().Update();
    }

    std::vector<int> m_Handles;
    std::vector<const Camera*> m_Cameras;
    IRaycast* m_SavedRaycast = nullptr;
    bool m_SavedPlaying = false;
    double m_SavedStep = 0.0;
    TimeManager* m_Time = nullptr;
    TimeManager* m_SavedTime = nullptr;
    bool m_OwnJobs = false;
};

// Runs the visibility job over one flare with the given viewport point, from value `start`.
float RunOneFlareJob(FlareManager::FlareEntry& entry, const Vector3f& viewport, float start)
{
    // The job writes through a pointer to this local. That is valid because UpdateJob is called
    // directly and finishes before the function returns.
    float value = start;
    // The block is handed over to UpdateJob and is not freed here.
    auto* data = TAVLO_NEW_ALIGNED(FlareManagerUpdateJobData, kMemTempJobAlloc, 16);
    data->count = 1;
    data->entries[0] = &entry;
    data->visibilities[0] = &value;
    data->viewportPoints[0] = viewport;
    // The far plane sits at 100, which the test cases with depth 100 and 500 depend on.
    data->cameraFar = 100.0F;
    data->cameraPosition = Vector3f(0.0F, 0.0F, 0.0F);
    FlareManager::UpdateJob(data);
    return value;
}
} // namespace

// A slot index is shared by all cameras, so each record must have a value for every slot, whether
// the camera was added before or after the flare.
TEST_F(FlareManagerTest, SlotsAreReusedLowestFirstAndEveryCameraRecordFollowsThem)
{
    FlareManager& manager = GetFlareManager();
    Camera& early = MakeFlareCamera("Early");
    const int a = AddFlare(Vector3f(0, 0, 10));
    const int b = AddFlare(Vector3f(0, 0, 10));
    const int c = AddFlare(Vector3f(0, 0, 10));
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(b + 1, c);
    Render(early);
    // One render from 0 at speed 3 and step 0.1 gives 0.3.
    ASSERT_FLOAT_EQ(0.3F, manager.GetVisibility(early, b));

    Camera& late = MakeFlareCamera("Late");
    EXPECT_EQ(0.0F, manager.GetVisibility(late, a)) << "a new record holds zeros for existing flares";
    Render(late);
    manager.DeleteFlare(b);
    EXPECT_FALSE(manager.GetEntry(b).used);
    EXPECT_FLOAT_EQ(0.3F, manager.GetVisibility(early, b)) << "deleting only frees the slot";
    // The handle is already in m_Handles from its first use, so it is not added again.
    EXPECT_EQ(b, manager.AddFlare()) << "the lowest free slot comes back";
    // The old 0.3 must not carry over to the new owner of the slot, in any camera's record.
    EXPECT_EQ(0.0F, manager.GetVisibility(early, b));
    EXPECT_EQ(0.0F, manager.GetVisibility(late, b));

    // With no free slot left the list grows by one. UpdateFlare is not called for this slot, so
    // the entry shows the defaults that AddFlare sets.
    const int d = manager.AddFlare();
    m_Handles.push_back(d);
    EXPECT_EQ(int(manager.GetSlotCount()) - 1, d);
    const FlareManager::FlareEntry& fresh = manager.GetEntry(d);
    EXPECT_EQ(3.0F, fresh.fadeSpeed);
    EXPECT_EQ(~0u, fresh.ignoreLayers);
    EXPECT_EQ(0, fresh.flareID);
    EXPECT_EQ(0.0F, fresh.brightness);
    EXPECT_FALSE(fresh.directional);
    EXPECT_TRUE(fresh.used);
    EXPECT_EQ(0.0F, manager.GetVisibility(early, d)) << "every record grew";
    EXPECT_EQ(0.0F, manager.GetVisibility(late, d));
}

// Calls the job directly with chosen viewport points, so no camera or projection is involved. No
// raycast is set, which leaves the screen edges, the depth and the directional flag to decide.
TEST_F(FlareManagerTest, VisibilityFadesInAtTheFadeSpeedAndOutAtHalfOfIt)
{
    FlareManager::FlareEntry point, sun;
    point.fadeSpeed = sun.fadeSpeed = 3.0F;
    sun.directional = true;
    // For a directional flare this is a direction, not a place.
    sun.position = Vector3f(0, 0, -1);
    struct Case
    {
        // A visible flare moves by 3 x 0.1 = 0.3 and a hidden one by half, 0.15. The clamped rows
        // would otherwise end at 0.9 + 0.3 = 1.2 and 0.1 - 0.15 = -0.05.
        FlareManager::FlareEntry* entry;
        Vector3f viewport;
        float start, expected;
        const char* what;
    } cases[] = {
        {&point, {0.5F, 0.5F, 10.0F}, 0.0F, 0.3F, "on screen: up by 3 x 0.1"},
        {&point, {0.5F, 0.5F, 10.0F}, 0.9F, 1.0F, "held at 1"},
        {&point, {1.5F, 0.5F, 10.0F}, 0.3F, 0.15F, "off screen: down by half a step"},
        {&point, {0.0F, 0.5F, 10.0F}, 0.3F, 0.15F, "x exactly 0 is hidden"},
        {&point, {1.0F, 0.5F, 10.0F}, 0.3F, 0.15F, "x exactly 1 is hidden"},
        {&point, {0.5F, 0.0F, 10.0F}, 0.3F, 0.15F, "y exactly 0 is hidden"},
        {&point, {0.5F, 1.0F, 10.0F}, 0.3F, 0.15F, "y exactly 1 is hidden"},
        {&point, {0.5F, 0.5F, 100.0F}, 0.3F, 0.15F, "at the far plane is hidden"},
        {&point, {0.5F, 0.5F, -10.0F}, 0.3F, 0.15F, "behind the camera is hidden"},
        {&sun, {0.5F, 0.5F, -1.0F}, 0.0F, 0.3F, "a directional flare's test point lies behind the camera"},
        {&point, {-0.5F, 0.5F, 10.0F}, 0.1F, 0.0F, "held at 0"},
        {&sun, {0.5F, 0.5F, 500.0F}, 0.0F, 0.3F, "a directional flare ignores the far plane"},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, RunOneFlareJob(*c.entry, c.viewport, c.start)) << c.what;

    // Outside play the step is 1 instead of 0.1. The speed drops to 0.25 because 3 would reach the
    // limit in a single step and hide the step size.
    SetIsWorldPlaying(false);
    point.fadeSpeed = 0.25F;
    EXPECT_FLOAT_EQ(0.25F, RunOneFlareJob(point, {0.5F, 0.5F, 10.0F}, 0.0F)) << "whole steps when not playing";
    // Fading out takes half a step: 0.5 - 0.25 / 2 = 0.375.
    EXPECT_FLOAT_EQ(0.375F, RunOneFlareJob(point, {2.0F, 0.5F, 10.0F}, 0.5F));
}

// One box on layer 3 stands between z 4 and 5 in front of the camera, and four flares differ in
// how their rays meet it.
TEST_F(FlareManagerTest, CollidersOutsideTheIgnoredLayersHideAFlare)
{
    FlareBoxRaycast raycast;
    raycast.boxes.push_back({Vector3f(-1, -1, 4), Vector3f(1, 1, 5), 3});
    SetRaycastInterface(&raycast);
    Camera& camera = MakeFlareCamera();
    const int behind = AddFlare(Vector3f(0, 0, 10));
    const int ignoring = AddFlare(Vector3f(0, 0, 10), false, 1u << 3);
    // At z 3 this flare is nearer than the box, so its ray ends before reaching it.
    const int before = AddFlare(Vector3f(0, 0, 3));
    // The direction is -z, so the test ray leaves the camera along +z and meets the box.
    const int sun = AddFlare(Vector3f(0, 0, -1), true);
    Render(camera);
    FlareManager& manager = GetFlareManager();
    EXPECT_EQ(0.0F, manager.GetVisibility(camera, behind));
    EXPECT_FLOAT_EQ(0.3F, manager.GetVisibility(camera, ignoring)) << "the box's layer is ignored";
    EXPECT_FLOAT_EQ(0.3F, manager.GetVisibility(camera, before)) << "the ray stops at the flare";
    EXPECT_EQ(0.0F, manager.GetVisibility(camera, sun)) << "a directional ray runs opposite its direction";
    // One ray for each of the four flares, the ignoring one included: its layer mask leaves the
    // box out, not the query.
    EXPECT_EQ(4, raycast.calls.load());
    EXPECT_FALSE(raycast.wrongTriggerMode.load());

    raycast.boxes.clear();
    // Added while the other four still hold their slots, so it gets a slot of its own rather than
    // one whose handle is already listed for TearDown.
    const int lone = AddFlare(Vector3f(0, 0, -1), true);
    for (int h : {behind, ignoring, before, sun})
        manager.DeleteFlare(h);
    Render(camera);
    EXPECT_FLOAT_EQ(0.3F, manager.GetVisibility(camera, lone));
    // A directional flare has no distance of its own, so its ray gets this fixed length. With a
    // single live flare the last recorded length must be its own.
    EXPECT_EQ(10000.0F, raycast.lastLength.load());
}

// The two cameras stand at the same point and look opposite ways, so one flare is in view of the
// first and behind the second.
TEST_F(FlareManagerTest, EachCameraFadesItsOwnValuesAndOnlyTheCurrentCameraMoves)
{
    Camera& front = MakeFlareCamera("Front");
    Camera& back = MakeFlareCamera("Back");
    back.GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 180, 0));
    // Made with MakeCamera, so it has no visibility record and is not listed for removal.
    Camera& unregistered = MakeCamera(0.0F, "Plain");
    const int handle = AddFlare(Vector3f(0, 0, 10));
    FlareManager& manager = GetFlareManager();
    Render(front);
    Render(front);
    Render(back);
    // Two renders of this camera give 2 x 0.3; rendering the other camera in between or afterwards
    // must not add to it.
    EXPECT_FLOAT_EQ(0.6F, manager.GetVisibility(front, handle));
    EXPECT_EQ(0.0F, manager.GetVisibility(back, handle)) << "behind that camera";
    Render(unregistered);
    EXPECT_FLOAT_EQ(0.6F, manager.GetVisibility(front, handle)) << "a camera without a record changes nothing";
    EXPECT_FALSE(manager.HasCamera(unregistered));
    manager.AddCamera(front);
    EXPECT_EQ(0.0F, manager.GetVisibility(front, handle)) << "registering again clears the record";
}

// 64 is not a multiple of ten, so the last group holds four flares and a partly filled job is
// covered as well.
TEST_F(FlareManagerTest, SixtyFourFlaresInJobsOfTenAreEachTestedOnce)
{
    FlareBoxRaycast raycast;
    // The box covers negative x only. At z 50 the ray to the first flare, at (-1, 0, 60), passes x
    // = -0.83 and is blocked; its odd neighbours cross at positive x and pass.
    raycast.boxes.push_back({Vector3f(-100, -100, 50), Vector3f(0, 100, 51), 0});
    SetRaycastInterface(&raycast);
    Camera& camera = MakeFlareCamera();
    std::vector<int> handles;
    for (int i = 0; i < 64; ++i)
        handles.push_back(AddFlare(Vector3f(float(i % 2 == 0 ? -1 : 1), 0.0F, 60.0F + float(i))));
    Render(camera);
    EXPECT_EQ(64, raycast.calls.load());
    // Neighbours have opposite results, so a value written to the wrong slot would show up here.
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(i % 2 == 0 ? 0.0F : 0.3F, GetFlareManager().GetVisibility(camera, handles[size_t(i)])) << i;
}

namespace
{
using LensFlareComponentTest = FlareManagerTest;

// Searches the direct children of the root only. An unknown name gives a null iterator, and the
// callers use the result without checking, so the name must exist.
TypeTreeIterator LensFlareField(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (std::strcmp(it.Name(), name) == 0)
            return it;
    return TypeTreeIterator();
}
} // namespace

// Follows one component through enable, disable and deactivation, reading the manager's entry
// after each step to see what was pushed.
TEST_F(LensFlareComponentTest, ALensFlareHoldsASlotWhileEnabledAndPushesEveryChange)
{
    GameObject& go = CreateGameObject("Flare", "Transform", "LensFlare", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    LensFlare& flare = *go.QueryComponent<LensFlare>();
    const FlareManager& manager = GetFlareManager();
    ASSERT_NE(-1, flare.GetHandle());
    const int handle = flare.GetHandle();
    // The default mask 6 is binary 110, so layers 1 and 2 are ignored.
    EXPECT_EQ(6u, manager.GetEntry(handle).ignoreLayers);

    flare.SetEnabled(false);
    EXPECT_EQ(-1, flare.GetHandle());
    EXPECT_FALSE(manager.GetEntry(handle).used);
    // There is no slot to write to while disabled; the component keeps the values until it is
    // enabled.
    flare.SetBrightness(5.0F);
    flare.SetColor(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    flare.SetEnabled(true);
    // Enabling takes a slot anew, so the handle is read again from here on instead of reusing the
    // earlier one.
    ASSERT_NE(-1, flare.GetHandle());
    EXPECT_EQ(5.0F, manager.GetEntry(flare.GetHandle()).brightness) << "the stored value is pushed on enable";
    EXPECT_EQ(ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F), manager.GetEntry(flare.GetHandle()).color);

    flare.SetFadeSpeed(7.0F);
    EXPECT_EQ(7.0F, manager.GetEntry(flare.GetHandle()).fadeSpeed);
    go.QueryComponentTransform()->SetPosition(Vector3f(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(Vector3f(1.0F, 2.0F, 3.0F), manager.GetEntry(flare.GetHandle()).position) << "moves reach the slot";
    EXPECT_EQ(0, manager.GetEntry(flare.GetHandle()).flareID) << "no asset";
    // Copied first, because deactivation makes the component give up its slot.
    const int live = flare.GetHandle();
    go.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(manager.GetEntry(live).used);
}

// Writes a component, reads it back with the current type tree, then reads the same bytes as
// version 1 data to exercise the conversion of the mask.
TEST_F(LensFlareComponentTest, StoredIgnoreLayersOfVersionOneWithBitFiveCoverTheUpperLayers)
{
    GameObject& go = CreateGameObject("Flare", "Transform", "LensFlare", nullptr);
    m_GameObjects.push_back(&go);
    LensFlare& source = *go.QueryComponent<LensFlare>();
    source.SetBrightness(2.5F);
    source.SetFadeSpeed(4.0F);
    source.SetColor(ColorRGBAf(0.5F, 0.25F, 1.0F, 1.0F));
    TypeTree tree;
    GenerateTypeTree(source, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(2, LensFlareField(tree, "m_IgnoreLayers").GetNode()->m_Version);
    const std::vector<uint8_t> stored = TransferTest::Write(source);

    // Belongs to no game object, so the test destroys it itself at the end.
    LensFlare* loose =
        static_cast<LensFlare*>(Object::Produce(TypeOf<LensFlare>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::SafeReadObject(*loose, tree, stored));
    EXPECT_EQ(2.5F, loose->GetBrightness());
    EXPECT_EQ(4.0F, loose->GetFadeSpeed());
    EXPECT_EQ(ColorRGBAf(0.5F, 0.25F, 1.0F, 1.0F), loose->GetColor());
    EXPECT_EQ(6u, loose->GetIgnoreLayers());

    TypeTree old = tree;
    // Only the version number changes. The layout stays the same, so the stored bytes still fit
    // this tree.
    old.NodeOf(LensFlareField(old, "m_IgnoreLayers")).m_Version = 1;
    for (const uint32_t mask : {0x20u, 0x10u})
    {
        // A fresh copy for each mask. The last five bytes are the four of the mask and one for the
        // flag, which is why the write starts five from the end.
        std::vector<uint8_t> bytes = stored;
        // The mask is the word before the final directional flag.
        std::memcpy(bytes.data() + bytes.size() - 5, &mask, 4);
        ASSERT_TRUE(TransferTest::SafeReadObject(*loose, old, bytes));
        // 0x20 is bit five, so all upper sixteen bits are set too, giving 0xFFFF0020. 0x10 is bit
        // four and comes through unchanged.
        EXPECT_EQ(mask == 0x20u ? 0xFFFF0020u : 0x10u, loose->GetIgnoreLayers());
    }
    DestroySingleObject(loose);
}

// The camera is made without MakeFlareCamera, so the record can come only from the layer
// component, which must also remove it.
TEST_F(LensFlareComponentTest, AFlareLayerGivesItsCameraARecordThatReenablingClears)
{
    Camera& camera = MakeCamera(0.0F, "Layered");
    GameObject& go = camera.GetGameObject();
    ASSERT_NE(nullptr, AddComponent(go, "FlareLayer"));
    FlareLayer& layer = *go.QueryComponent<FlareLayer>();
    FlareManager& manager = GetFlareManager();
    ASSERT_TRUE(manager.HasCamera(camera));
    const int handle = AddFlare(Vector3f(0, 0, 10));
    Render(camera);
    EXPECT_FLOAT_EQ(0.3F, manager.GetVisibility(camera, handle));
    layer.SetEnabled(false);
    EXPECT_FALSE(manager.HasCamera(camera));
    layer.SetEnabled(true);
    // Disabling erased the record, so enabling starts a new one at zero instead of going on from
    // 0.3.
    EXPECT_EQ(0.0F, manager.GetVisibility(camera, handle)) << "the flare fades in again";
    Render(camera);
    EXPECT_FLOAT_EQ(0.3F, manager.GetVisibility(camera, handle));
    DestroyObjectHighLevel(&layer);
    EXPECT_FALSE(manager.HasCamera(camera)) << "removal erases the record it made";
}

// A light takes a slot only while it is enabled and names a flare asset; the test takes away each
// condition in turn.
TEST_F(LensFlareComponentTest, ALightWithAFlareHoldsASlotWithItsColourTimesIntensity)
{
    Flare* asset = static_cast<Flare*>(Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->Reset();
    GameObject& go = CreateGameObject("Lamp", "Transform", "Light", nullptr);
    m_GameObjects.push_back(&go);
    go.SetSupportedMessagesDirty();
    Light& light = *go.QueryComponent<Light>();
    light.SetLightType(kLightPoint);
    light.SetColor(ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F));
    light.SetIntensity(2.0F);
    go.QueryComponentTransform()->SetPosition(Vector3f(4.0F, 5.0F, 6.0F));
    EXPECT_EQ(-1, light.GetFlareHandle()) << "no asset, no slot";

    light.SetFlare(asset->GetInstanceID());
    ASSERT_NE(-1, light.GetFlareHandle());
    const FlareManager::FlareEntry& entry = GetFlareManager().GetEntry(light.GetFlareHandle());
    EXPECT_EQ(asset->GetInstanceID(), entry.flareID);
    EXPECT_EQ(Vector3f(4.0F, 5.0F, 6.0F), entry.position);
    EXPECT_FALSE(entry.directional);
    // Intensity 2 scales all four channels, alpha included: 0.5 becomes 1 and alpha 1 becomes 2.
    EXPECT_EQ(ColorRGBAf(2.0F, 1.0F, 0.5F, 2.0F), entry.color);
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Without render settings the strength falls back to 1.
    EXPECT_EQ(settings != nullptr ? settings->GetFlareStrength() : 1.0F, entry.brightness);
    EXPECT_EQ(6u, entry.ignoreLayers);

    // Once the light is directional, position carries its forward axis: turning +z by 90 degrees
    // about y gives +x. The rotation rounds, hence the tolerance.
    light.SetLightType(kLightDirectional);
    go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0.0F, 90.0F, 0.0F));
    const FlareManager::FlareEntry& sun = GetFlareManager().GetEntry(light.GetFlareHandle());
    EXPECT_TRUE(sun.directional);
    EXPECT_NEAR(1.0F, sun.position.x, 1e-5F) << "the forward axis";
    EXPECT_NEAR(0.0F, sun.position.z, 1e-5F);

    const int handle = light.GetFlareHandle();
    light.SetEnabled(false);
    EXPECT_EQ(-1, light.GetFlareHandle());
    EXPECT_FALSE(GetFlareManager().GetEntry(handle).used);
    light.SetEnabled(true);
    ASSERT_NE(-1, light.GetFlareHandle());
    // Clearing the asset frees the slot of a light that is still enabled, and it happens before
    // the asset is destroyed.
    light.SetFlare(0);
    EXPECT_EQ(-1, light.GetFlareHandle());
    DestroySingleObject(asset);
}
