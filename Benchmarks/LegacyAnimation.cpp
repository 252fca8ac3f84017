// One update of 200 legacy Animation components, each animating 30 transforms (its root and 29
// children) by two looping clips blended at equal weight (a two-key position curve per transform in
// each clip): the states advance, the curves are evaluated and blended and the positions written,
// then each root is told once. Beside it a glm loop that evaluates the same Hermite segments at the
// same wrapped times, blends them alike and writes the same local positions without notification.
// Both put every transform at the same place before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kComponents = 200;
constexpr int kTransforms = 30;
constexpr double kStep = 1.0 / 60.0;

struct Segment
{
    glm::vec3 p0, m0, p1, m1;
};

Segment SegmentOf(int clip, int transform)
{
    const float s = float(transform) * 0.37f + float(clip) * 1.3f;
    return {glm::vec3(std::sin(s), std::cos(s), 0.5f * s), glm::vec3(1.0f, -0.5f, 0.25f),
            glm::vec3(std::cos(s), std::sin(2.0f * s), -s), glm::vec3(-0.75f, 0.5f, 1.0f)};
}

glm::vec3 HermiteAt(const Segment& g, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * g.p0 + (t3 - 2 * t2 + t) * g.m0 + (-2 * t3 + 3 * t2) * g.p1 + (t3 - t2) * g.m1;
}

struct Scene
{
    AnimationClip* clips[2] = {};
    Segment segments[2][kTransforms];
    std::vector<Animation*> animations;
    std::vector<std::vector<Transform*>> transforms;
    double time = 0.0;
    // The time at which the states were last rewound: the peer's loops count from it.
    double origin = 0.0;

    Scene()
    {
        for (int c = 0; c < 2; ++c)
        {
            clips[c] = static_cast<AnimationClip*>(
                Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
            clips[c]->SetName(c == 0 ? "A" : "B");
            clips[c]->SetLegacy(true);
            clips[c]->SetWrapMode(2);
            for (int i = 0; i < kTransforms; ++i)
            {
                const Segment g = segments[c][i] = SegmentOf(c, i);
                AnimationCurveVec3 curve;
                KeyframeTpl<Vector3f> a(0.0f, Vector3f(g.p0.x, g.p0.y, g.p0.z));
                a.inSlope = a.outSlope = Vector3f(g.m0.x, g.m0.y, g.m0.z);
                KeyframeTpl<Vector3f> b(1.0f, Vector3f(g.p1.x, g.p1.y, g.p1.z));
                b.inSlope = b.outSlope = Vector3f(g.m1.x, g.m1.y, g.m1.z);
                curve.AddKey(a);
                curve.AddKey(b);
                clips[c]->AddPositionCurve(curve, i == 0 ? std::string() : "C" + std::to_string(i));
            }
        }
        for (int r = 0; r < kComponents; ++r)
        {
            GameObject& root = CreateGameObject("Root", "Transform", nullptr);
            std::vector<Transform*> rig = {root.QueryComponent<Transform>()};
            for (int i = 1; i < kTransforms; ++i)
            {
                Transform* child = CreateGameObject(("C" + std::to_string(i)).c_str(), "Transform", nullptr)
                                       .QueryComponent<Transform>();
                child->SetParent(rig[0]);
                rig.push_back(child);
            }
            auto* animation = static_cast<Animation*>(AddComponent(root, "Animation"));
            animation->SetClips({PPtr<AnimationClip>(clips[0]), PPtr<AnimationClip>(clips[1])});
            animation->Blend("A", 0.5f, 0.0f);
            animation->Blend("B", 0.5f, 0.0f);
            animation->UpdateAnimation(0.0); // binds and takes the fades
            animations.push_back(animation);
            transforms.push_back(rig);
        }
    }

    void EngineUpdate()
    {
        time += kStep;
        for (Animation* animation : animations)
            animation->UpdateAnimation(time);
    }
    void PeerUpdate()
    {
        time += kStep;
        const double local = time - origin;
        const float t = float(local - std::floor(local));
        for (std::vector<Transform*>& rig : transforms)
            for (int i = 0; i < kTransforms; ++i)
            {
                const glm::vec3 v = HermiteAt(segments[0][i], t) * 0.5f + HermiteAt(segments[1][i], t) * 0.5f;
                rig[size_t(i)]->SetLocalPositionWithoutNotification(Vector3f(v.x, v.y, v.z));
            }
    }
    // The engine's update and the peer's put every transform at the same place. The states are
    // rewound first: their wrapped times add up single-precision steps, which over a whole run of
    // repetitions drift from the peer's double time by more than the comparison allows.
    bool Agree()
    {
        for (Animation* animation : animations)
            animation->Rewind();
        origin = time;
        const double saved = time;
        EngineUpdate();
        std::vector<Vector3f> engine;
        for (std::vector<Transform*>& rig : transforms)
            for (Transform* transform : rig)
                engine.push_back(transform->GetLocalPosition());
        time = saved;
        PeerUpdate();
        size_t k = 0;
        for (std::vector<Transform*>& rig : transforms)
            for (Transform* transform : rig)
            {
                const Vector3f a = engine[k++], b = transform->GetLocalPosition();
                if (!(std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f))
                    return false;
            }
        return true;
    }
    static Scene& Get()
    {
        static Scene s_Scene;
        return s_Scene;
    }
};

void BM_LegacyAnimation_Engine(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene& scene = Scene::Get();
    if (!scene.Agree())
        state.SkipWithError("the engine's and the glm loop's positions disagree");
    for (auto _ : state)
        scene.EngineUpdate();
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kTransforms);
}
BENCHMARK(BM_LegacyAnimation_Engine)->Unit(benchmark::kMicrosecond);

void BM_LegacyAnimation_GlmPeer(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene& scene = Scene::Get();
    for (auto _ : state)
        scene.PeerUpdate();
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kTransforms);
}
BENCHMARK(BM_LegacyAnimation_GlmPeer)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The engine also advances and wraps each state's time, walks each state's bindings from curve to
// transform and tells each root once, where the peer loops over ready arrays: the same allowance as
// an Animator's frame beside its plain loops (Benchmarks/AnimatorFrame), at most 1.3.
BENCHMARK_COMPARE("BM_LegacyAnimation_Engine", "BM_LegacyAnimation_GlmPeer", "<=1.3");
