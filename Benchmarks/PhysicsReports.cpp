// The step's trigger reports beside the step itself: 1,000 boxes and 1,000 capsules on bodies
// dropped into 200 trigger zones on a ground box, ten to a zone, each zone with a component that
// handles "OnTriggerStay". 300 fixed steps (the kit's step, the write-back and the reports); beside
// them, the same steps' stay walks alone (every pair inside a zone told each step, then the deferred
// erase), run again after each step. Every body must have entered its zone and stay there before
// anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/PhysicsEngine.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"

// Handles "OnTriggerStay" on its zone: counts what it hears.
class StayCounter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(StayCounter, Tavlo::Component)
public:
    StayCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    uint32_t CalculateSupportedMessages() override { return 0x200; }
    static void Listen()
    {
        static const bool listening = []
        {
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<StayCounter>(), MessageIdentifier::kStayTrigger, [](void*, int, MessageData&) { ++s_Stays; },
                MessageIdentifier::kStayTrigger.parameterType);
            MessageHandler::Get().ResolveCallbacks();
            return true;
        }();
        (void)listening;
    }
    static uint64_t s_Stays;
};
TAVLO_IMPLEMENT_CLASS(StayCounter, "StayCounter", "", 1623, kClassNone);
uint64_t StayCounter::s_Stays = 0;

namespace
{
const int kZoneColumns = 20;
const int kZoneRows = 10;
const int kPerZone = 10;
const int kSteps = 300;
const float kZoneSpacing = 4.5f;

bool StartEngine()
{
    static const bool started = []
    {
        if (!StartPhysicsEngine())
            return false;
        GetTimeManager().SetFixedDeltaTime(0.02f);
        StayCounter::Listen();
        return true;
    }();
    return started;
}

// The ground's top at y = 0; zones 4 m wide and 3 m high standing on it; in each, nine bodies in a
// 3 x 3 grid 0.4 m up and a tenth above them, boxes and upright capsules in turn.
struct ReportsScene
{
    GameObject* ground = nullptr;
    std::vector<GameObject*> zones;
    std::vector<GameObject*> bodies;

    ReportsScene()
    {
        ground = &CreateGameObject("Ground", "Transform", nullptr);
        ground->QueryComponentTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        static_cast<BoxCollider*>(AddComponent(*ground, "BoxCollider"))->SetSize(Vector3f(100.0f, 1.0f, 50.0f));
        for (int row = 0; row < kZoneRows; ++row)
            for (int column = 0; column < kZoneColumns; ++column)
            {
                const Vector3f centre((float(column) - 0.5f * float(kZoneColumns - 1)) * kZoneSpacing, 0.0f,
                                      (float(row) - 0.5f * float(kZoneRows - 1)) * kZoneSpacing);
                GameObject& zone = CreateGameObject("Zone", "Transform", nullptr);
                zone.QueryComponentTransform()->SetPosition(centre + Vector3f(0.0f, 1.5f, 0.0f));
                auto& box = *static_cast<BoxCollider*>(AddComponent(zone, "BoxCollider"));
                box.SetSize(Vector3f(4.0f, 3.0f, 4.0f));
                box.SetIsTrigger(true);
                AddComponent(zone, "StayCounter");
                zones.push_back(&zone);
                for (int i = 0; i < kPerZone; ++i)
                {
                    const Vector3f offset =
                        i < 9 ? Vector3f(float(i % 3 - 1), 0.4f, float(i / 3 - 1)) : Vector3f(0.0f, 1.4f, 0.0f);
                    GameObject& body = CreateGameObject("Body", "Transform", nullptr);
                    body.QueryComponentTransform()->SetPosition(centre + offset);
                    if ((bodies.size() & 1) == 0)
                        static_cast<BoxCollider*>(AddComponent(body, "BoxCollider"))
                            ->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
                    else
                    {
                        auto& capsule = *static_cast<CapsuleCollider*>(AddComponent(body, "CapsuleCollider"));
                        capsule.SetRadius(0.2f);
                        capsule.SetHeight(0.6f);
                    }
                    auto& rigidbody = *static_cast<Rigidbody*>(AddComponent(body, "Rigidbody"));
                    // Capsules stand: lying, they would roll out of their zones.
                    if ((bodies.size() & 1) != 0)
                        rigidbody.SetConstraints(Rigidbody::kFreezeRotation);
                    bodies.push_back(&body);
                }
            }
    }
    ~ReportsScene()
    {
        for (GameObject* body : bodies)
            DestroyObjectHighLevel(body);
        for (GameObject* zone : zones)
            DestroyObjectHighLevel(zone);
        DestroyObjectHighLevel(ground);
    }
    void Run(int steps) const
    {
        PhysicsManager& manager = GetPhysicsManager();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
};

// The same scene whose timed part is each step's stay walks done once more after the step.
struct StayWalksScene : ReportsScene
{
    benchmark::State* state = nullptr;
    void Run(int steps) const
    {
        PhysicsManager& manager = GetPhysicsManager();
        for (int i = 0; i < steps; ++i)
        {
            state->PauseTiming();
            manager.FixedUpdate();
            state->ResumeTiming();
            manager.ProcessTriggerStays();
            manager.ExecuteDeferredTriggerErase();
        }
    }
};

benchmark::State* s_State = nullptr;
struct TimedStayWalks : StayWalksScene
{
    TimedStayWalks() { state = s_State; }
};

bool CheckScene(benchmark::State& state)
{
    return AgreedOnce(
        state, StartEngine, "PhysicsReports", "the bodies do not stay inside their trigger zones",
        []
        {
            const ReportsScene scene;
            const uint64_t before = StayCounter::s_Stays;
            scene.Run(kSteps);
            const size_t inside = GetPhysicsManager().GetTriggerStayCount();
            const uint64_t heard = StayCounter::s_Stays - before;
            // Every body enters its zone within its first steps (the top ones as they settle) and is
            // told a stay in each step after.
            const uint64_t expected = uint64_t(scene.bodies.size()) * (kSteps - 5);
            if (inside != scene.bodies.size() || heard < expected)
            {
                fprintf(stderr,
                        "PhysicsReports: %zu of %zu bodies inside their zones, %llu stays heard, fewer than %llu\n",
                        inside, scene.bodies.size(), (unsigned long long)heard, (unsigned long long)expected);
                return false;
            }
            return true;
        });
}

void BM_PhysicsReportsStep(benchmark::State& state)
{
    if (CheckScene(state))
        TimeFreshScenes<ReportsScene>(state, kSteps);
}
BENCHMARK(BM_PhysicsReportsStep)->Unit(benchmark::kMillisecond);

void BM_PhysicsReportsStayWalks(benchmark::State& state)
{
    if (!CheckScene(state))
        return;
    s_State = &state;
    TimeFreshScenes<TimedStayWalks>(state, kSteps);
}
BENCHMARK(BM_PhysicsReportsStayWalks)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: the walks beside the whole step (see Comparisons.h).
BENCHMARK_COMPARE("BM_PhysicsReportsStayWalks", "BM_PhysicsReportsStep", "<=0.1");
