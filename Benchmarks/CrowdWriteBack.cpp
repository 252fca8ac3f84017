// The navigation manager's write-back of 1,000 walking agents (each on a game object of its own): the
// crowd's positions and headings written to their transforms in up to 16 jobs on 8 workers, then the
// transform messages sent in registry order. Beside it, the floor: one thread setting the same
// transforms to the same poses with Transform::SetPositionAndRotation (the agents' class not hearing
// the moves, as in the write-back). The crowd is stepped before,
// untimed, and not again; both sides move every agent between two places 1 cm apart from one
// iteration to the next (a transform set to where it stands does nothing), the engine by moving
// its crowd agents (counted in its time). Before anything is timed the write-back on 8 workers must
// leave the poses that one job leaves, and the positions the crowd holds.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/JobWorkers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
const int kAgents = 1000;
const int kFloorCells = 60;
const float kStep = 1.0f / 60.0f;

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
};

struct Scene
{
    std::vector<NavMeshAgent*> agents;
    bool ready = false;

    Scene()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return;
        MessageHandler::Get().ResolveCallbacks();
        SetIsWorldPlaying(true);
        NavMeshManager* manager = GetNavMeshManagerPtr();
        if (manager == nullptr)
            return;
        NavMeshGridTile grid;
        grid.cellsX = grid.cellsZ = kFloorCells;
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(float(kFloorCells)));
        if (!manager->LoadNavMeshData(1, data))
            return;
        for (int i = 0; i < kAgents; ++i)
        {
            GameObject& go = CreateGameObject("Agent", "Transform", nullptr);
            const Vector3f start(1.0f + 0.7f * float(i % 40), 0.0f, 1.0f + 2.3f * float(i / 40));
            go.QueryComponentTransform()->SetPosition(start);
            auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
            if (agent == nullptr || !agent->InCrowd())
                return;
            agents.push_back(agent);
            if (!agent->SetDestination(Vector3f(float(kFloorCells) - start.x, 0.0f, float(kFloorCells) - start.z)))
                return;
        }
        UseJobWorkers(8);
        for (int step = 0; step < 10; ++step)
            manager->UpdateCrowdSystem(kStep);
        ready = true;
    }

    std::vector<Pose> Poses() const
    {
        std::vector<Pose> poses;
        for (NavMeshAgent* agent : agents)
        {
            const Transform& transform = *agent->GetGameObject().QueryComponentTransform();
            poses.push_back({transform.GetPosition(), transform.GetRotation()});
        }
        return poses;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

bool CheckAgreement(benchmark::State& state)
{
    static const bool agreed = []
    {
        Scene& scene = TheScene();
        if (!scene.ready)
        {
            fprintf(stderr, "CrowdWriteBack: the scene did not start\n");
            return false;
        }
        NavMeshManager& manager = *GetNavMeshManagerPtr();
        // The headings turn toward the velocity frame by frame: write back until they rest, on one
        // job, then once on 8 workers: nothing may move.
        UseJobWorkers(0);
        for (int i = 0; i < 200; ++i)
            manager.UpdateAgentTransforms(kStep);
        const std::vector<Pose> serial = scene.Poses();
        UseJobWorkers(8);
        manager.UpdateAgentTransforms(kStep);
        const std::vector<Pose> jobs = scene.Poses();
        for (size_t i = 0; i < serial.size(); ++i)
        {
            const float* crowd = manager.GetCrowd()->getAgent(scene.agents[i]->GetAgentHandle())->position;
            const Vector3f& p = jobs[i].position;
            if (p != serial[i].position ||
                std::fabs(std::fabs(Dot(jobs[i].rotation, serial[i].rotation)) - 1.0f) > 1e-6f ||
                std::fabs(p.x - crowd[0]) > 1e-4f || std::fabs(p.z - crowd[2]) > 1e-4f)
            {
                fprintf(stderr,
                        "CrowdWriteBack: agent %zu stands at (%g, %g), one job put it at (%g, %g), the crowd "
                        "at (%g, %g)\n",
                        i, p.x, p.z, serial[i].position.x, serial[i].position.z, crowd[0], crowd[2]);
                return false;
            }
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the write-back on jobs and on one thread disagree");
    return agreed;
}

void BM_NavMeshAgentWriteBack(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    UseJobWorkers(int(state.range(0)));
    NavMeshManager& manager = *GetNavMeshManagerPtr();
    dtCrowd& crowd = *manager.GetCrowd();
    std::vector<dtCrowdAgent*> agents;
    for (NavMeshAgent* agent : TheScene().agents)
        agents.push_back(crowd.getEditableAgent(agent->GetAgentHandle()));
    float offset = 0.01f;
    for (auto _ : state)
    {
        for (dtCrowdAgent* agent : agents)
            agent->position[0] += offset;
        offset = -offset;
        manager.UpdateAgentTransforms(kStep);
    }
    if (offset < 0.0f)
        for (dtCrowdAgent* agent : agents)
            agent->position[0] -= 0.01f;
    state.SetItemsProcessed(int64_t(state.iterations()) * kAgents);
}
BENCHMARK(BM_NavMeshAgentWriteBack)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TransformSetPositionAndRotationLoop(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    Scene& scene = TheScene();
    const std::vector<Pose> poses = scene.Poses();
    std::vector<Pose> moved = poses;
    for (Pose& pose : moved)
        pose.position.x += 0.01f;
    std::vector<Transform*> transforms;
    for (NavMeshAgent* agent : scene.agents)
        transforms.push_back(agent->GetGameObject().QueryComponentTransform());
    // The agents do not hear these moves, as they do not hear their own write-back.
    const int messageID = MessageIdentifier::kTransformChanged.messageID;
    const uint32_t agentType = TypeOf<NavMeshAgent>()->GetRuntimeTypeIndex();
    MessageHandler::Get().SetClassHandlesMessage(agentType, messageID, false);
    bool away = false;
    for (auto _ : state)
    {
        away = !away;
        const std::vector<Pose>& to = away ? moved : poses;
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetPositionAndRotation(to[i].position, to[i].rotation);
    }
    for (size_t i = 0; i < transforms.size(); ++i)
        transforms[i]->SetPositionAndRotation(poses[i].position, poses[i].rotation);
    MessageHandler::Get().SetClassHandlesMessage(agentType, messageID, true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kAgents);
}
BENCHMARK(BM_TransformSetPositionAndRotationLoop)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_NavMeshAgentWriteBack/8/real_time", "BM_TransformSetPositionAndRotationLoop/real_time", "<=0.5");
