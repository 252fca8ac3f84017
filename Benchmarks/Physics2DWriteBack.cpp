// The 2D module's interpolation pass over 10,000 awake interpolated rigid bodies (each frame it
// blends every body's previous and step pose and writes it to its transform, with the collider
// classes' and the bodies' transform messages switched off around it), beside the floor:
// Transform::SetPositionAndRotation called directly with the same blended poses. Both must leave
// the same poses before anything is timed. The fixed step's write-back is not timed here (it runs
// with the solver's step).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kBodies = 10000;

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
};

struct Scene
{
    std::vector<Rigidbody2D*> bodies;
    bool ready = false;

    Scene()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return;
        MessageHandler::Get().ResolveCallbacks();
        CreateMissingGlobalGameManagers();
        if (GetPhysics2DSettingsPtr() == nullptr || GetTimeManagerPtr() == nullptr)
            return;
        GetPhysics2DSettings().Reset();
        GetPhysics2DSettings().AwakeFromLoad(kDefaultAwakeFromLoad);
        if (GetPhysicsManager2D() == nullptr)
            return;
        for (int i = 0; i < kBodies; ++i)
        {
            GameObject& go = CreateGameObject("Body", "Transform", nullptr);
            go.QueryComponentTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100), 0.0f));
            auto* body = static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D"));
            if (body == nullptr)
                return;
            body->SetGravityScale(0.0f);
            body->SetSleepMode(Rigidbody2D::kNeverSleep);
            body->SetInterpolation(Rigidbody2D::kInterpolate);
            body->SetVelocity(Vector2f(1.0f, 0.5f));
            body->SetAngularVelocity(45.0f);
            bodies.push_back(body);
        }
        // The list of interpolated bodies is rebuilt by the first step and ready from the second.
        for (int i = 0; i < 3; ++i)
            GetPhysicsManager2D()->FixedUpdate();
        ready = true;
    }

    // What the interpolation writes: the blend of each ready body's previous and step poses.
    std::vector<Pose> BlendedPoses() const
    {
        const TimeManager& time = GetTimeManager();
        const float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
        const float fixedDelta = time.GetFixedDeltaTime();
        float t = fixedDelta > 0.0f ? elapsed / fixedDelta : 1.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        std::vector<Pose> poses;
        for (Rigidbody2D* body : bodies)
        {
            const RigidbodyMovementState2D& state = body->GetMovementState();
            Pose pose;
            pose.position = state.m_PreviousPosition * (1.0f - t) + state.m_StepPosition * t;
            pose.position.z = body->GetGameObject().QueryComponentTransform()->GetPosition().z;
            pose.rotation = Slerp(state.m_PreviousRotation, state.m_StepRotation, t);
            poses.push_back(pose);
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
        if (!scene.ready || scene.bodies.size() != size_t(kBodies) ||
            GetPhysicsManager2D()->GetInterpolationUpdates().empty())
        {
            fprintf(stderr, "Physics2DWriteBack: the scene did not start\n");
            return false;
        }
        const std::vector<Pose> expected = scene.BlendedPoses();
        GetPhysicsManager2D()->DynamicUpdate();
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const Transform& transform = *scene.bodies[i]->GetGameObject().QueryComponentTransform();
            const Vector3f p = transform.GetPosition();
            const Quaternionf q = transform.GetRotation();
            if (std::fabs(p.x - expected[i].position.x) > 1e-5f || std::fabs(p.y - expected[i].position.y) > 1e-5f ||
                std::fabs(std::fabs(Dot(q, expected[i].rotation)) - 1.0f) > 1e-5f)
            {
                fprintf(stderr, "Physics2DWriteBack: body %zu stands at (%g, %g), the blend is (%g, %g)\n", i, p.x,
                        p.y, expected[i].position.x, expected[i].position.y);
                return false;
            }
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the interpolation and the blend disagree");
    return agreed;
}

void BM_Physics2DInterpolation(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    Physics2DManager& manager = *GetPhysicsManager2D();
    for (auto _ : state)
        manager.DynamicUpdate();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_Physics2DInterpolation)->Unit(benchmark::kMicrosecond);

void BM_TransformSetPositionAndRotation(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    Scene& scene = TheScene();
    const std::vector<Pose> poses = scene.BlendedPoses();
    std::vector<Transform*> transforms;
    for (Rigidbody2D* body : scene.bodies)
        transforms.push_back(body->GetGameObject().QueryComponentTransform());
    for (auto _ : state)
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetPositionAndRotation(poses[i].position, poses[i].rotation);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies);
}
BENCHMARK(BM_TransformSetPositionAndRotation)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Physics2DInterpolation", "BM_TransformSetPositionAndRotation", "<=1.2");
