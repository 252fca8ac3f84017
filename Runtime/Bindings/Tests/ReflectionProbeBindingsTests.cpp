// The reflection probe calls on the real runtime: importance cut to 16 bits, renders identified by
// their frame and finished only by the probe manager's queued steps, which settings schedule
// refreshes, the texture each mode shows, and the cubemap blend refusing a missing target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedListTestSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// Drives reflection probes through their managed methods and through the native probe manager,
// then looks at the queued jobs, log lines, textures and blend weights that result. The fixture
// swaps in its own graphics device, capabilities and quality settings, creates one probe with its
// managed wrapper, and puts the shared state back in teardown. Renders and refreshes only enter
// the manager's queues; RunQueuedJobs reports what is waiting and then carries it out, so a test
// calls it after a change to see what that change scheduled. The later tests query the manager
// directly for the closest probes, and then through a renderer's managed list.
class ReflectionProbeBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal failure in the base setup returns only from that function, so it has to be
        // checked here before the engine is used.
        if (HasFatalFailure())
            return;
        m_Manager = GetReflectionProbesPtr();
        ASSERT_NE(nullptr, m_Manager);
        // A device that draws nothing but makes every render texture, and settings of the test's
        // own with real-time probes on.
        m_SavedDevice = GetUncheckedGfxDevice();
        // The device goes in before the capabilities are saved and changed and before the probe
        // exists, so whatever the probe creates is made on the test device.
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetGraphicsCaps();
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Quality->Reset();
        // The tests that expect queued jobs rely on this setting, and a settings object of their
        // own keeps them independent of the values the runtime had loaded.
        m_Quality->SetRealtimeReflectionProbes(true);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        m_GameObject = &CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_Probe = m_GameObject->QueryComponent<ReflectionProbe>();
        ASSERT_NE(nullptr, m_Probe);
        m_Self = Scripting::ScriptingWrapperFor(m_Probe);
    }
    // Runs even when SetUp stopped early, hence the null checks. Probes and other objects go
    // first, while the test's settings and device are still installed; the settings follow and the
    // device comes last.
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        // Reverse order of creation, so an object made later, which may refer to an earlier one,
        // is destroyed before it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        if (m_Manager != nullptr)
            m_Manager->CleanupRendererPool(true);
        if (m_Quality != nullptr)
        {
            // The saved settings return to the context before the test's own are destroyed, so the
            // context does not point at a dead object in between.
            SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
            DestroySingleObject(m_Quality);
        }
        // The saved device may itself have been null, so the second test recognises that ours was
        // installed. If SetUp stopped before the swap and there was no device, neither holds and
        // nothing is restored.
        if (m_SavedDevice != nullptr || GetUncheckedGfxDevice() == &m_Device)
        {
            // The active render texture is cleared while the test device is still current, before
            // the old one returns.
            RenderTexture::SetActive(nullptr);
            GetGraphicsCaps() = m_SavedCaps;
            SetGfxDevice(m_SavedDevice);
        }
    }
    // Objects made here are recorded for teardown, so they are destroyed even when a failed ASSERT
    // leaves the test early.
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    StaticCallResult Probe(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "ReflectionProbe", m_Self, method, std::move(arguments));
    }
    int ProbeInt(const char* method) { return UnboxedResult<int>(Probe(method)); }
    void SetProbeInt(const char* method, int value) { EXPECT_EQ("", Probe(method, {&value}).exception) << method; }
    // The jobs queued in the probe manager, full refreshes first; they are then run until none is
    // left.
    std::vector<ReflectionProbeJob> RunQueuedJobs()
    {
        // The queues are copied first because running the jobs empties them. Jobs added while
        // others run are therefore not in the returned list.
        std::vector<ReflectionProbeJob> jobs(m_Manager->GetImmediateJobs().begin(), m_Manager->GetImmediateJobs().end());
        jobs.insert(jobs.end(), m_Manager->GetTimeSlicedJobs().begin(), m_Manager->GetTimeSlicedJobs().end());
        // The limit of 16 steps keeps a job that never completes from hanging the test; a
        // following call that returns nothing shows the queues were drained.
        for (int i = 0; i < 16 && m_Manager->GetPendingJobCount() != 0; ++i)
            m_Manager->UpdateRealtimeReflectionProbesTimesliced();
        return jobs;
    }
    // The single job expected after a scheduled refresh. 63 has its six low bits set, one for each
    // cube face, and the last field is 3 where a script's own render queues separate jobs numbered
    // 0, 1 and 2.
    std::vector<ReflectionProbeJob> FullRefresh() const { return {ReflectionProbeJob{m_Probe, 63, 3}}; }

    ReflectionProbes* m_Manager = nullptr;
    TestNullDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    Object* m_SavedQuality = nullptr;
    QualitySettings* m_Quality = nullptr;
    GameObject* m_GameObject = nullptr;
    ReflectionProbe* m_Probe = nullptr;
    MonoObject* m_Self = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(ReflectionProbeBindingsTest, ImportanceKeepsItsLow16BitsAndANegativeOneLogsAndBecomesZero)
{
    const struct
    {
        int given;
        int expected;
        // The cut comes before the sign test, and the result is read as a signed 16-bit number.
        // 0x10007 loses its high bit and leaves 7, while 0x18005 leaves 0x8005, which is -32763,
        // so a positive argument is logged and becomes 0. 0x7FFF is the largest value kept.
        bool logged;
    } cases[] = {{5, 5, false}, {-5, 0, true}, {0x10007, 7, false}, {0x18005, 0, true}, {0x7FFF, 0x7FFF, false}};
    for (const auto& c : cases)
    {
        // A new capture for each case, so the message count belongs to that one call.
        LogCapture log;
        SetProbeInt("set_importance", c.given);
        EXPECT_EQ(c.expected, ProbeInt("get_importance")) << c.given;
        const std::vector<std::string> messages = LoggedMessages(log);
        if (c.logged)
        {
            ASSERT_EQ(1u, messages.size()) << c.given;
            EXPECT_EQ("Reflection Probe importance should be positive. The new value will be 0.", messages[0]);
            EXPECT_EQ(kLogTypeLog, log.Lines()[0].type);
        }
        else
            EXPECT_TRUE(messages.empty()) << c.given;
    }
    // The resolution limits are static, so they are called without an instance.
    EXPECT_EQ(16, UnboxedResult<int>(
                      CallEngineMember(m_EngineImage, "ReflectionProbe", nullptr, "get_minBakedCubemapResolution")));
    EXPECT_EQ(2048, UnboxedResult<int>(
                        CallEngineMember(m_EngineImage, "ReflectionProbe", nullptr, "get_maxBakedCubemapResolution")));
}

TEST_F(ReflectionProbeBindingsTest, ARenderFinishesOnlyWhenTheManagerHasDrawnIt)
{
    auto* target = static_cast<RenderTexture*>(Produce(TypeOf<RenderTexture>()));
    MonoObject* targetWrapper = Scripting::ScriptingWrapperFor(target);
    // The returned id names this render, and it is what IsFinishedRendering is asked about below.
    // Nothing has been drawn yet, so the first answer is false.
    const int id = UnboxedResult<int>(Probe("RenderProbe", {targetWrapper}));
    EXPECT_FALSE(UnboxedResult<bool>(Probe("IsFinishedRendering", {const_cast<int*>(&id)})));
    // A second request while the first is pending answers the first.
    EXPECT_EQ(id, UnboxedResult<int>(Probe("RenderProbe", {nullptr})));
    // All faces at once: render, blur the first level, blur the rest and present.
    const std::vector<ReflectionProbeJob> steps = {{m_Probe, 63, 0}, {m_Probe, 63, 1}, {m_Probe, 63, 2}};
    // The list is taken before the jobs run, so this line checks what was queued and also
    // completes the render that the next line asks about.
    EXPECT_EQ(steps, RunQueuedJobs());
    EXPECT_TRUE(UnboxedResult<bool>(Probe("IsFinishedRendering", {const_cast<int*>(&id)})));
    EXPECT_TRUE(RunQueuedJobs().empty());

    // In real-time mode the probe shows the render target it was last given, while that exists.
    SetProbeInt("set_mode", 1);
    // Compares wrapper pointers: the script must get back the very object it passed in, not a
    // second wrapper for the same texture.
    EXPECT_EQ(targetWrapper, Probe("get_texture").value);

    // A disabled probe is out of the manager's active list: its render is refused.
    m_Probe->SetEnabled(false);
    // Capturing starts after the probe is disabled, so only the refused render can add a message.
    LogCapture log;
    Probe("RenderProbe", {nullptr});
    EXPECT_EQ(std::vector<std::string>{"Attempting to update a disabled Reflection Probe. Action will be ignored."},
              LoggedMessages(log));
    EXPECT_TRUE(RunQueuedJobs().empty());
}

TEST_F(ReflectionProbeBindingsTest, OnlyModeRefreshModeAndTextureChangesScheduleARefresh)
{
    auto* baked = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    auto* custom = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    MonoObject* bakedWrapper = Scripting::ScriptingWrapperFor(baked);
    MonoObject* customWrapper = Scripting::ScriptingWrapperFor(custom);

    SetProbeInt("set_mode", 1);
    EXPECT_TRUE(RunQueuedJobs().empty()) << "refreshed on awake, not every frame";
    // Refresh mode 1 is the every-frame mode, so changing to it queues a refresh at once. The
    // repeat below finds the value unchanged and queues none.
    SetProbeInt("set_refreshMode", 1);
    EXPECT_EQ(FullRefresh(), RunQueuedJobs());
    SetProbeInt("set_refreshMode", 1);
    EXPECT_TRUE(RunQueuedJobs().empty()) << "an unchanged value schedules nothing";

    Vector3f size(4, 4, 4);
    Probe("INTERNAL_set_size", {&size});
    float intensity = 2.0F;
    Probe("set_intensity", {&intensity});
    // Size, intensity and resolution are stored without scheduling anything, which is why one
    // check after all three is enough.
    SetProbeInt("set_resolution", 256);
    EXPECT_TRUE(RunQueuedJobs().empty());
    EXPECT_EQ(256, ProbeInt("get_resolution"));

    EXPECT_EQ("", Probe("set_bakedTexture", {bakedWrapper}).exception);
    // Setting a different texture queues a full refresh although the probe is in real-time mode
    // and does not show the baked one. Running the job also creates the real-time texture examined
    // below.
    EXPECT_EQ(FullRefresh(), RunQueuedJobs());
    Probe("set_bakedTexture", {bakedWrapper});
    EXPECT_TRUE(RunQueuedJobs().empty());
    // The real-time probe shows its own render now, as its record does.
    ASSERT_NE(nullptr, m_Probe->GetRealtimeTexture());
    const int realtime = m_Probe->GetRealtimeTexture()->GetInstanceID();
    EXPECT_EQ(realtime, m_Probe->GetRenderData().m_TextureInstanceID);
    MonoObject* realtimeWrapper = Scripting::ScriptingWrapperFor(m_Probe->GetRealtimeTexture());

    // The custom texture is set before the loop so that each of the three modes has a texture of
    // its own to show, and a mix-up between them cannot pass.
    Probe("set_customBakedTexture", {customWrapper});
    const struct
    {
        int mode;
        MonoObject* shown;
    } shown[] = {{0, bakedWrapper}, {2, customWrapper}, {1, realtimeWrapper}};
    for (const auto& c : shown)
    {
        SetProbeInt("set_mode", c.mode);
        EXPECT_EQ(c.shown, Probe("get_texture").value) << c.mode;
    }

    // Box size and offset around the transform's position.
    Vector3f centre(1, 0, 0);
    Probe("INTERNAL_set_center", {&centre});
    AABB bounds;
    Probe("INTERNAL_get_bounds", {&bounds});
    // The transform is at the origin, so the centre is 0 + 1 = 1 on x. The extent is half the size
    // set earlier, 4 / 2 = 2.
    EXPECT_EQ(1.0F, bounds.m_Center.x);
    EXPECT_EQ(2.0F, bounds.m_Extent.y);

    DestroyObjectHighLevel(m_GameObject);
    // Cleared so that teardown does not destroy the object a second time. The managed wrapper
    // outlives the native probe, and a call through it must raise an exception instead of reaching
    // the destroyed object.
    m_GameObject = nullptr;
    EXPECT_EQ("NullReferenceException", Probe("get_mode").exception);
}

// A missing target reached the blend, which draws into it.
TEST_F(ReflectionProbeBindingsTest, BlendingIntoAMissingTargetIsRefusedBeforeAnyWork)
{
    auto* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    // Added by hand because Produce would also call Reset and use another memory label. The shader
    // is recorded before the mapper that refers to it, so reverse teardown destroys the mapper
    // first.
    m_Objects.push_back(shader);
    shader->SetName("Hidden/CubeBlend");
    auto* mapper = static_cast<ScriptMapper*>(Produce(TypeOf<ScriptMapper>()));
    Object* savedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(*shader);

    auto* source = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    MonoObject* sourceWrapper = Scripting::ScriptingWrapperFor(source);
    float blend = 0.5F;
    // Both sources are present and only the last argument, the target, is null. The call must
    // report this by returning false, not by an exception.
    const StaticCallResult result = CallEngineMember(m_EngineImage, "ReflectionProbe", nullptr, "BlendCubemap",
                                                     {sourceWrapper, sourceWrapper, &blend, nullptr});
    EXPECT_EQ("", result.exception);
    EXPECT_FALSE(UnboxedResult<bool>(result));
    // The mapper belongs to this test and dies in teardown, so the context must have its former
    // one back before then.
    SetManagerPtrInContext(ManagerContext::kScriptMapper, savedMapper);
}
// The probes that reflect into given bounds: which meet them, in which order, with which weights.
TEST_F(ReflectionProbeBindingsTest, ClosestProbesFollowImportanceInfluenceAndNearnessWithTheirBlendWeights)
{
    // The fixture's probe is not used here.
    DestroyObjectHighLevel(m_GameObject);
    // Left alive, it would be a candidate in the queries below and shift the expected indices and
    // weights.
    m_GameObject = nullptr;
    struct ProbePlacement
    {
        Vector3f position, size;
        int importance;
    };
    struct Case
    {
        const char* what;
        std::vector<ProbePlacement> probes;
        AABB bounds;
        // Usage 1 scales the weights to add up to 1, so a lone probe gets 1 however little it
        // overlaps. Usage 2 leaves a partly covering probe below 1. Usage 3 gives the first probe
        // everything and still lists the others with 0. Usage 0 does no query.
        int usage;
        std::vector<std::pair<int, float>> expected; // (probe index, weight) in result order
    };
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8
    // Influence is the overlap volume. A box of size 10 at x = 5 spans 0 to 10 and covers 1 * 2 *
    // 2 = 4 of the unit bounds' 8, hence 0.5. Influences 2 and 6 scale to 0.25 and 0.75, larger
    // first. With higher importance, the small box comes first with 4 / 8 and the large one gets
    // the remaining half. A box that only touches a face has no overlap volume but still counts,
    // with 0.00001 in its place.
    const Case cases[] = {
        {"inside one box, usage 1", {{Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1}}, unit, 1, {{0, 1.0f}}},
        {"inside one box, usage 2", {{Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1}}, unit, 2, {{0, 1.0f}}},
        {"half inside, usage 2", {{Vector3f(5, 0, 0), Vector3f(10, 10, 10), 1}}, unit, 2, {{0, 0.5f}}},
        {"half inside, usage 1", {{Vector3f(5, 0, 0), Vector3f(10, 10, 10), 1}}, unit, 1, {{0, 1.0f}}},
        {"equal importance, influences 2 and 6",
         {{Vector3f(-1.75F, 0, 0), Vector3f(0.5F, 2, 2), 1}, {Vector3f(0.5F, 0, 0), Vector3f(1.5F, 2, 2), 1}},
         AABB(Vector3f(0, 0, 0), Vector3f(2, 1, 1)),
         1,
         {{1, 0.75f}, {0, 0.25f}}},
        {"more important but smaller",
         {{Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1}, {Vector3f(1, 0, 0), Vector3f(2, 2, 2), 2}},
         unit,
         1,
         {{1, 0.5f}, {0, 0.5f}}},
        {"usage 3 takes the first alone",
         {{Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1}, {Vector3f(1, 0, 0), Vector3f(2, 2, 2), 2}},
         unit,
         3,
         {{1, 1.0f}, {0, 0.0f}}},
        {"touching a face", {{Vector3f(6, 0, 0), Vector3f(10, 10, 10), 1}}, unit, 2, {{0, 0.00001f / 8.0f}}},
        {"nothing in range", {{Vector3f(50, 0, 0), Vector3f(10, 10, 10), 1}}, unit, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<GameObject*> objects;
        std::vector<ReflectionProbe*> probes;
        for (const ProbePlacement& placement : c.probes)
        {
            GameObject& go = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
            go.QueryComponentTransform()->SetPosition(placement.position);
            ReflectionProbe* probe = go.QueryComponent<ReflectionProbe>();
            // The size is written straight to the field while importance goes through its setter.
            // The box is centred on the transform, since no offset is set.
            probe->m_BoxSize = placement.size;
            probe->SetImportance(placement.importance);
            objects.push_back(&go);
            probes.push_back(probe);
        }
        dynamic_array<ReflectionProbeBlendInfo> result(kMemTempAlloc);
        m_Manager->GetClosestProbes(c.bounds, nullptr, c.usage, result);
        ASSERT_EQ(c.expected.size(), result.size());
        for (size_t i = 0; i < result.size(); ++i)
        {
            EXPECT_EQ(probes[size_t(c.expected[i].first)], result[i].probe) << i;
            // The tolerance is just below the touching case's weight, 0.00001 / 8 = 1.25e-6, so a
            // weight of 0 there would still fail.
            EXPECT_NEAR(c.expected[i].second, result[i].weight, 1e-6f) << i;
        }
        // Usage 0 leaves the result as it was.
        m_Manager->GetClosestProbes(c.bounds, nullptr, 0, result);
        EXPECT_EQ(c.expected.size(), result.size());
        // These probes must be gone before the next case, whose query would otherwise find them
        // too.
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
}

// The script's list is filled with each probe's wrapper and weight; with probes off it is emptied
// and its version moves on.
TEST_F(ReflectionProbeBindingsTest, ARenderersClosestProbesFillTheScriptsListAndAnAnchorMovesTheQuery)
{
    m_GameObject->QueryComponentTransform()->SetPosition(Vector3f(100, 0, 0));
    Mesh* mesh = static_cast<Mesh*>(Produce(TypeOf<Mesh>()));
    // The corners reach -1 and 1 on every axis, so this one triangle gives the renderer bounds two
    // units wide around the origin.
    const Vector3f corners[3] = {Vector3f(-1, -1, -1), Vector3f(1, 1, 1), Vector3f(1, -1, 1)};
    mesh->SetVertices(corners, 3);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
    GameObject& drawn = CreateGameObject("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    MeshRenderer* renderer = drawn.QueryComponent<MeshRenderer>();
    MonoObject* self = Scripting::ScriptingWrapperFor(renderer);
    // One list element on a 64-bit runtime: the probe's wrapper pointer at offset 0, the weight as
    // a float at offset 8, and padding up to 16. The raw reads below depend on this layout.
    const int blendInfoSize = 16;
    MonoObject* list = NewManagedList("TavloEngine.Rendering.ReflectionProbeBlendInfo, TavloEngine", blendInfoSize,
                                      nullptr, 0);
    ASSERT_NE(nullptr, list);
    const auto fill = [&]
    {
        return CallEngineMember(m_EngineImage, "Renderer", self, "GetClosestReflectionProbes", {list}).exception;
    };
    const auto version = [&]
    {
        // The version is a private field of the managed list, so it is read from the object's
        // memory at the offset the runtime reports.
        MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(list), "_version");
        return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + scripting_field_get_offset(field));
    };
    // The renderer at the origin is far from the probe; anchored at the probe it is inside its box.
    renderer->SetReflectionProbeUsage(1);
    EXPECT_EQ("", fill());
    MonoArray* items = nullptr;
    int count = -1;
    ASSERT_TRUE(Scripting::GetListItems(list, items, count));
    EXPECT_EQ(0, count);
    // The anchor is held by instance ID. It moves the place of the query to the probe at x = 100
    // while the renderer itself stays at the origin.
    renderer->SetProbeAnchor(PPtr<Transform>(m_GameObject->QueryComponentTransform()->GetInstanceID()));
    EXPECT_EQ("", fill());
    // The items are fetched again after each fill, because a list that grows from empty needs a
    // new backing array and the earlier pointer would be stale.
    ASSERT_TRUE(Scripting::GetListItems(list, items, count));
    ASSERT_EQ(1, count);
    const char* element = static_cast<const char*>(scripting_array_element_ptr(items, 0, blendInfoSize));
    EXPECT_EQ(m_Self, *reinterpret_cast<MonoObject* const*>(element));
    // Usage 1 with a single probe in range gives it the full weight.
    EXPECT_EQ(1.0f, *reinterpret_cast<const float*>(element + 8));
    const int32_t before = version();
    renderer->SetReflectionProbeUsage(0);
    EXPECT_EQ("", fill());
    ASSERT_TRUE(Scripting::GetListItems(list, items, count));
    EXPECT_EQ(0, count);
    // A list's enumerators compare this number to notice changes, so emptying the list must move
    // it on, here by exactly one.
    EXPECT_EQ(before + 1, version());
    const std::string refused =
        CallEngineMember(m_EngineImage, "Renderer", self, "GetClosestReflectionProbesInternal", {nullptr}).exception;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that ignores the rest of the message.
    EXPECT_EQ(0u, refused.rfind("ArgumentNullException", 0)) << refused;
    // The renderer goes before teardown destroys the mesh its filter shares.
    DestroyObjectHighLevel(&drawn);
}
} // namespace
