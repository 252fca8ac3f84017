// A script's collision events, a row per case: the list form fills a managed list with every event
// of the last update (its count the safe size, its array grown to exactly that when short) and
// returns how many of them are the named game object's, copied first; the array form copies at
// most the array's length and never resizes it. Null lists and arrays raise ArgumentNullException
// before anything reads them; a null or destroyed game object or system raises NullReferenceException.
// Called from a script's Update while the frame's update jobs still write the events, each event
// call waits for them first.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Particles/ParticleCollisionEvents.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
class ParticleCollisionEventCallsTest : public ParticleComponentCallsTest
{
};

int EventListVersion(MonoObject* list)
{
    MonoClassField* version = scripting_class_get_field_from_name(scripting_object_get_class(list), "_version");
    return version != nullptr
               ? *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + scripting_field_get_offset(version))
               : -1;
}

enum EventTarget
{
    kEventsOfA,             // two events
    kEventsOfB,             // three
    kEventsOfC,             // two
    kNoEventsObject,        // a game object with no events
    kNullEventsObject,      // null
    kDestroyedEventsObject, // destroyed before the call
    kNullEventsSystem       // the system argument is null
};

TEST_F(ParticleCollisionEventCallsTest, EachCallFillsCountsAndRefusesAsItsRowSays)
{
    GameObject* objects[4] = {
        &CreateGameObject("A", "Transform", nullptr), &CreateGameObject("B", "Transform", nullptr),
        &CreateGameObject("C", "Transform", nullptr), &CreateGameObject("Quiet", "Transform", nullptr)};
    GameObject& gone = CreateGameObject("Gone", "Transform", nullptr);
    MonoObject* goneWrapper = Scripting::ScriptingWrapperFor(&gone);
    const int goneBody = gone.QueryComponent<Transform>()->GetInstanceID();
    CollisionEvents& events = m_System->GetParticles().collisionEvents;
    const int perBody[3] = {2, 3, 2};
    int bodyIDs[3] = {};
    // C's events go in first, so that a game object's events need not lead the list.
    for (int b : {2, 0, 1})
    {
        bodyIDs[b] = objects[b]->QueryComponent<Transform>()->GetInstanceID();
        for (int i = 0; i < perBody[b]; ++i)
            ASSERT_TRUE(events.Add({Vector3f(float(b), float(i), 0.0F), Vector3f(0, 1, 0), Vector3f::zero,
                                    bodyIDs[b] + 100 + i, bodyIDs[b]}));
    }
    // The destroyed object's event stays in the list: it counts in the safe size, and no one reads it.
    ASSERT_TRUE(events.Add({Vector3f::zero, Vector3f(0, 1, 0), Vector3f::zero, goneBody, goneBody}));
    events.SortEvents();
    DestroyObjectHighLevel(&gone);
    const int kAll = 8;

    const int kSentinel = -7;
    const struct
    {
        const char* name;
        bool arrayForm; // GetCollisionEventsDeprecated with a plain array
        EventTarget target;
        int length;            // of the list or array handed in; -1 passes null
        const char* exception; // the managed exception's class name, or "" for none
        int returned;
        uint32_t arrayLength; // the list's or array's storage after the call
    } rows[] = {
        {"list, empty, A", false, kEventsOfA, 0, "", 2, kAll},
        {"list shorter than the events, B", false, kEventsOfB, 3, "", 3, kAll},
        {"list longer than the events, C", false, kEventsOfC, 10, "", 2, 10},
        {"list exactly the events, B", false, kEventsOfB, kAll, "", 3, kAll},
        {"list, an object with no events", false, kNoEventsObject, 2, "", 0, kAll},
        {"list null", false, kEventsOfA, -1, "ArgumentNullException", 0, 0},
        {"list, null object", false, kNullEventsObject, 2, "NullReferenceException", 0, 0},
        {"list, destroyed object", false, kDestroyedEventsObject, 2, "NullReferenceException", 0, 0},
        {"list, null system", false, kNullEventsSystem, 2, "NullReferenceException", 0, 0},
        {"array shorter than B's events", true, kEventsOfB, 2, "", 2, 2},
        {"array longer than A's events", true, kEventsOfA, 10, "", 2, 10},
        {"array of none", true, kEventsOfB, 0, "", 0, 0},
        {"array, an object with no events", true, kNoEventsObject, 4, "", 0, 4},
        {"array null", true, kEventsOfA, -1, "ArgumentNullException", 0, 0},
        {"array, null object", true, kNullEventsObject, 3, "NullReferenceException", 0, 3},
        {"array, destroyed object", true, kDestroyedEventsObject, 3, "NullReferenceException", 0, 3},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<MonoParticleCollisionEvent> seed(size_t(std::max(0, row.length)));
        for (MonoParticleCollisionEvent& e : seed)
            e.colliderInstanceID = kSentinel;
        MonoObject* system = row.target == kNullEventsSystem ? nullptr : m_Wrapper;
        MonoObject* gameObject = row.target == kNullEventsObject        ? nullptr
                                 : row.target == kDestroyedEventsObject ? goneWrapper
                                 : row.target == kNullEventsSystem
                                     ? Scripting::ScriptingWrapperFor(objects[kEventsOfA])
                                     : Scripting::ScriptingWrapperFor(objects[row.target]);
        MonoObject* list = nullptr;
        MonoArray* array = nullptr;
        int version = 0;
        if (row.length >= 0 && !row.arrayForm)
        {
            list = NewManagedList("TavloEngine.ParticleCollisionEvent, TavloEngine",
                                  int(sizeof(MonoParticleCollisionEvent)), seed.data(), row.length);
            ASSERT_NE(nullptr, list);
            version = EventListVersion(list);
        }
        if (row.length >= 0 && row.arrayForm)
        {
            array = scripting_array_new(EngineClass("ParticleCollisionEvent"), sizeof(MonoParticleCollisionEvent),
                                        size_t(row.length));
            ASSERT_NE(nullptr, array);
            if (row.length > 0)
                memcpy(scripting_array_element_ptr(array, 0, sizeof(MonoParticleCollisionEvent)), seed.data(),
                       seed.size() * sizeof(MonoParticleCollisionEvent));
        }
        const StaticCallResult got = CallEngineMember(
            m_EngineImage, "ParticleSystemExtensionsImpl", nullptr,
            row.arrayForm ? "GetCollisionEventsDeprecated" : "GetCollisionEvents",
            {system, gameObject, row.arrayForm ? static_cast<void*>(array) : static_cast<void*>(list)});
        if (row.exception[0] != '\0')
        {
            EXPECT_EQ(0u, got.exception.rfind(row.exception, 0)) << got.exception;
            if (array != nullptr)
            {
                const auto* out = static_cast<const MonoParticleCollisionEvent*>(
                    scripting_array_element_ptr(array, 0, sizeof(MonoParticleCollisionEvent)));
                for (int i = 0; i < row.length; ++i)
                    EXPECT_EQ(kSentinel, out[i].colliderInstanceID) << "element " << i;
            }
            continue;
        }
        ASSERT_EQ("", got.exception);
        EXPECT_EQ(row.returned, UnboxedResult<int>(got));
        MonoArray* items = array;
        if (!row.arrayForm)
        {
            int count = 0;
            ASSERT_TRUE(Scripting::GetListItems(list, items, count));
            EXPECT_EQ(kAll, count);
            EXPECT_EQ(version + 1, EventListVersion(list));
        }
        ASSERT_NE(nullptr, items);
        EXPECT_EQ(row.arrayLength, scripting_array_length(items));
        if (row.arrayLength == 0)
            continue;
        const auto* out = static_cast<const MonoParticleCollisionEvent*>(
            scripting_array_element_ptr(items, 0, sizeof(MonoParticleCollisionEvent)));
        for (int i = 0; i < row.returned; ++i)
        {
            EXPECT_EQ(bodyIDs[row.target] + 100 + i, out[i].colliderInstanceID) << "event " << i;
            EXPECT_EQ(float(row.target), out[i].intersection.x) << "event " << i;
            EXPECT_EQ(float(i), out[i].intersection.y) << "event " << i;
        }
        // The array form writes nothing past the object's events.
        if (row.arrayForm)
        {
            for (uint32_t i = uint32_t(row.returned); i < row.arrayLength; ++i)
                EXPECT_EQ(kSentinel, out[i].colliderInstanceID) << "element " << i;
        }
    }
    EXPECT_EQ(kAll, UnboxedResult<int>(CallEngineMember(m_EngineImage, "ParticleSystemExtensionsImpl", nullptr,
                                                        "GetSafeCollisionEventSize", {m_Wrapper})));

    // With no events the list keeps its storage and counts none.
    events.Clear();
    std::vector<MonoParticleCollisionEvent> five(5);
    MonoObject* list = NewManagedList("TavloEngine.ParticleCollisionEvent, TavloEngine",
                                      int(sizeof(MonoParticleCollisionEvent)), five.data(), 5);
    ASSERT_NE(nullptr, list);
    const StaticCallResult none =
        CallEngineMember(m_EngineImage, "ParticleSystemExtensionsImpl", nullptr, "GetCollisionEvents",
                         {m_Wrapper, Scripting::ScriptingWrapperFor(objects[kEventsOfA]), list});
    ASSERT_EQ("", none.exception);
    EXPECT_EQ(0, UnboxedResult<int>(none));
    MonoArray* items = nullptr;
    int count = -1;
    ASSERT_TRUE(Scripting::GetListItems(list, items, count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(5u, scripting_array_length(items));
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
}

// The floor y = 0 under the whole world: a sphere cast that crosses it from above hits it where its
// centre stands one radius above it. Read by the update jobs, so it keeps nothing.
class FloorEverywhere : public IRaycast
{
public:
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t endIndex,
                        dynamic_array<BatchedRaycastResult, 16>& results, uint32_t, bool, int maxShapes,
                        QueryTriggerInteraction, bool) const override
    {
        if (maxShapes < 1)
            return;
        for (const BatchedRaycast& block : raycasts)
            for (int lane = 0; lane < 4; ++lane)
            {
                if (block.index[lane] >= endIndex)
                    continue;
                const Vector3f from(block.startX[lane], block.startY[lane], block.startZ[lane]);
                const Vector3f to(block.endX[lane], block.endY[lane], block.endZ[lane]);
                const float touch = block.radius[lane];
                if (!(from.y >= touch && to.y < touch))
                    continue;
                const float t = (from.y - touch) / (from.y - to.y);
                const Vector3f contact = from + (to - from) * t;
                const Vector3f direction = (to - from) / Magnitude(to - from);
                results.push_back({block.index[lane], from, direction, Vector3f(0, 1, 0), contact, id, id});
            }
    }
    void BatchOverlap(dynamic_array<BatchedOverlaps>&, Collider**, int) const override {}
    bool Raycast(const Ray&, float, uint32_t, QueryTriggerInteraction, RaycastHit&) const override { return false; }
    int RaycastAll(const Ray&, float, uint32_t, QueryTriggerInteraction, dynamic_array<RaycastHit, 8>&) const override
    {
        return 0;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }

    int id = 0;
};

// With one worker, two and more workers than a small machine's processors.
class ParticleCollisionEventsFromUpdateTest : public ParticleComponentCallsTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ParticleComponentCallsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_OwnJobs = !JobQueueCreated();
        ASSERT_TRUE(m_OwnJobs) << "a job queue of another's count is running";
        CreateJobQueue("Tavlo Job System", "Worker Thread", GetParam());
        ASSERT_EQ(unsigned(GetParam()), GetJobQueueThreadCount());
        m_Clock = std::make_unique<ScopedParticleTime>();
        m_SavedRaycast = GetRaycastInterface();
        SetRaycastInterface(&m_Floor);
        m_FloorObject = &CreateGameObject("Floor", "Transform", nullptr);
        m_Floor.id = m_FloorObject->QueryComponent<Transform>()->GetInstanceID();
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        if (m_System != nullptr)
            m_System->Stop(kStopEmittingAndClear);
        SetRaycastInterface(m_SavedRaycast);
        if (m_FloorObject != nullptr)
            DestroyObjectHighLevel(m_FloorObject);
        m_Clock.reset();
        if (m_OwnJobs)
            DestroyJobSystem();
        ParticleComponentCallsTest::TearDown();
    }
    // Four particles 0.15 above the floor, falling at 5 a second: each meets it in the next 0.04 s
    // step and bounces up for good (no gravity).
    void DropFour()
    {
        const size_t first = m_System->GetParticleCount();
        m_System->Emit(4);
        ParticleSystemParticles& p = m_System->GetParticles();
        ASSERT_EQ(first + 4, p.array_size());
        for (size_t i = first; i < first + 4; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                p.Float(kParticlePositionX + k)[i] = k == 0 ? float(i) : k == 1 ? 0.15F : 0.0F;
                p.Float(kParticleVelocityX + k)[i] = k == 1 ? -5.0F : 0.0F;
                p.Float(kParticleModuleVelocityX + k)[i] = 0.0F;
            }
            p.Float(kParticleSizeX)[i] = 0.2F;
        }
    }

    FloorEverywhere m_Floor;
    IRaycast* m_SavedRaycast = nullptr;
    GameObject* m_FloorObject = nullptr;
    bool m_OwnJobs = false;
    std::unique_ptr<ScopedParticleTime> m_Clock;
};

INSTANTIATE_TEST_SUITE_P(Workers, ParticleCollisionEventsFromUpdateTest, testing::Values(1, 2, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Each frame four particles hit the floor inside the update jobs; a script's event calls made while
// those jobs run see the finished frame: the four events, all of them the floor's. A system without
// collisions updates in the jobs that the frame leaves running (its update clears its event lists
// there): the same calls on it wait for them too.
TEST_P(ParticleCollisionEventsFromUpdateTest, EventCallsMadeWhileTheJobsRunWaitForThemAndSeeTheFrame)
{
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    m_System->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    m_System->GetShapeModule().enabled = false;
    InitialModule& initial = m_System->GetInitialModule();
    initial.gravityModifier.scalar = 0.0F;
    initial.startLifetime.scalar = 50.0F;
    initial.startSpeed.scalar = 0.0F;
    initial.maxNumParticles = 1000;
    CollisionModule& collision = m_System->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.quality = 0;
    collision.collisionMessages = true;
    m_System->Play();
    GameObject& otherObject = CreateGameObject("Other", "Transform", "ParticleSystem", nullptr);
    ParticleSystem* other = otherObject.QueryComponent<ParticleSystem>();
    ASSERT_NE(nullptr, other);
    other->GetInitialModule().startLifetime.scalar = 50.0F;
    other->Play();
    other->Emit(200);
    MonoObject* otherWrapper = Scripting::ScriptingWrapperFor(other);

    MonoObject* floor = Scripting::ScriptingWrapperFor(m_FloorObject);
    MonoObject* events = NewManagedList("TavloEngine.ParticleCollisionEvent, TavloEngine",
                                        int(sizeof(MonoParticleCollisionEvent)), nullptr, 0);
    MonoObject* particles = NewManagedList("TavloEngine.ParticleSystem/Particle, TavloEngine",
                                           int(sizeof(ParticleSystemParticle)), nullptr, 0);
    ASSERT_NE(nullptr, events);
    ASSERT_NE(nullptr, particles);
    int enter = TriggerEvents::kEnter, offset = 0, count = 0;
    const auto call = [this](const char* method, std::vector<void*> args)
    { return CallEngineMember(m_EngineImage, "ParticleSystemExtensionsImpl", nullptr, method, std::move(args)); };
    const struct
    {
        const char* method;
        std::vector<void*> arguments;
        int returned; // -1: nothing to compare (a void call)
    } rows[] = {
        {"GetCollisionEvents", {m_Wrapper, floor, events}, 4},
        {"GetSafeCollisionEventSize", {m_Wrapper}, 4},
        {"GetSafeTriggerParticlesSize", {m_Wrapper, &enter}, 0},
        {"GetTriggerParticles", {m_Wrapper, &enter, particles}, 0},
        {"SetTriggerParticles", {m_Wrapper, &enter, particles, &offset, &count}, -1},
        {"GetCollisionEvents", {otherWrapper, floor, events}, 0},
        {"GetSafeCollisionEventSize", {otherWrapper}, 0},
        {"GetSafeTriggerParticlesSize", {otherWrapper, &enter}, 0},
        {"GetTriggerParticles", {otherWrapper, &enter, particles}, 0},
        {"SetTriggerParticles", {otherWrapper, &enter, particles, &offset, &count}, -1},
    };
    for (int frame = 0; frame < 6; ++frame)
        for (const auto& row : rows)
        {
            SCOPED_TRACE(testing::Message() << row.method << " at frame " << frame);
            DropFour();
            TimeManager::SetFrameStep(0.04F);
            m_Clock->Time().Update();
            ParticleSystem::BeginUpdateAll();
            ASSERT_TRUE(gParticleSystemManager->jobsInFlight);
            const StaticCallResult got = call(row.method, row.arguments);
            EXPECT_FALSE(gParticleSystemManager->jobsInFlight);
            ParticleSystem::EndUpdateAll();
            ASSERT_EQ("", got.exception);
            if (row.returned >= 0)
            {
                EXPECT_EQ(row.returned, UnboxedResult<int>(got));
            }
        }
    EXPECT_EQ(4u, m_System->GetSafeCollisionEventSize());
    other->Stop(kStopEmittingAndClear);
    DestroyObjectHighLevel(&otherObject);
}
} // namespace
