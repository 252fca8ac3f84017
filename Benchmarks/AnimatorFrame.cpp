// One frame of 500 Animators, each animating a hierarchy of 30 transforms by a dense clip (a
// position curve on every transform), as the player loop runs it: the director advances the time
// and prepares the graphs (the controllers' updates, on the workers: no script callback can run in
// them), then the evaluation pass and the write pass, with a job queue of one worker, and then of
// eight workers. Beside it a plain loop that
// samples the same dense arrays at the same time and writes the same local positions without
// notification. Both put every transform at the same place before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"
#include "Benchmarks/JobWorkers.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestBindings.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace va = velkran::animation;

namespace
{
constexpr int kAnimators = 500;
constexpr int kTransforms = 30; // the root and 29 below it
constexpr int kFrames = 31;     // dense frames over one second
constexpr float kStep = 1.0f / 60.0f;

// The path of node i below the root: a chain of five-node branches ("B0/B1/...").
std::string PathOf(int i)
{
    std::string path;
    const int branch = (i - 1) / 5;
    for (int k = 0; k <= (i - 1) % 5; ++k)
        path += (k == 0 ? "" : "/") + std::string("N") + std::to_string(branch) + "_" + std::to_string(k);
    return path;
}

float SampleOf(int frame, int curve)
{
    return std::sin(float(frame) * 0.2f + float(curve) * 0.37f);
}

struct Scene
{
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<GameObject*> roots;
    std::vector<std::vector<Transform*>> transforms; // per rig, in curve order
    std::vector<Animator*> animators;
    velkran::memory::ChainedAllocator denseBlob;
    va::DenseClip dense;
    DirectorFrameClock clock;

    Scene()
    {
        clock.Install(kStep);
        va::ClipDraft curves;
        curves.m_DenseClip.m_FrameCount = kFrames;
        curves.m_DenseClip.m_CurveCount = 3 * kTransforms;
        curves.m_DenseClip.m_SampleRate = float(kFrames - 1);
        for (int f = 0; f < kFrames; ++f)
            for (int c = 0; c < 3 * kTransforms; ++c)
                curves.m_DenseClip.m_SampleArray.push_back(SampleOf(f, c));
        va::FillClipPart(dense, curves.m_DenseClip, denseBlob);
        clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        auto muscle = va::MuscleClipBlob();
        muscle.SetClip(curves);
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        AnimationClip::ClipBindingConstant bindings;
        for (int i = 0; i < kTransforms; ++i)
            bindings.genericBindings.push_back(
                TransformBinding(i == 0 ? 0u : PathHash(PathOf(i).c_str()), kBindPosition));
        clip->SetMuscleClip(std::move(muscle), 4096, bindings);
        controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetAnimationClips({clip});

        for (int r = 0; r < kAnimators; ++r)
        {
            GameObject& root = CreateGameObject("Rig", "Transform", nullptr);
            std::vector<Transform*> nodes = {root.QueryComponentTransform()};
            for (int i = 1; i < kTransforms; ++i)
            {
                const std::string path = PathOf(i);
                const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
                Transform* node = CreateGameObject(name.c_str(), "Transform", nullptr).QueryComponentTransform();
                node->SetParent((i - 1) % 5 == 0 ? nodes[0] : nodes.back());
                nodes.push_back(node);
            }
            auto* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
            animator->SetRuntimeAnimatorController(controller);
            roots.push_back(&root);
            transforms.push_back(nodes);
            animators.push_back(animator);
        }
        // The bindings' first preparation (frame 0) starts the machines.
        EngineFrame();
    }
    ~Scene()
    {
        for (GameObject* root : roots)
            DestroyObjectHighLevel(root);
        DestroySingleObject(controller);
        DestroySingleObject(clip);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
        clock.Remove();
    }
    // Every Animator plays its controller and is prepared on the workers.
    bool Ready() const
    {
        for (Animator* animator : animators)
            if (!animator->IsInitialized() || animator->GetControllerPlayable() == nullptr)
                return false;
        return GetDirectorManager().GetPrepareJobCount(kDirectorUpdateAnimationBegin, true) == animators.size();
    }

    // The engine's frame: the time step, the director's preparation and both passes of the batch.
    void EngineFrame()
    {
        gPlayerLoopCallbacks.InitializationPlayerUpdateTime();
        DirectorManager& director = GetDirectorManager();
        director.OnAdvanceTime();
        director.ExecuteStage(kDirectorUpdateAnimationBegin);
        director.ExecuteStage(kDirectorUpdateAnimationEnd);
    }

    // The plain loop at the clip time t: each rig samples its own clip, as each Animator does.
    void PlainFrame(float t, std::vector<float>& sampled)
    {
        for (const std::vector<Transform*>& nodes : transforms)
        {
            va::SampleClip(dense, t, sampled.data());
            for (int i = 0; i < kTransforms; ++i)
                nodes[size_t(i)]->SetLocalPositionWithoutNotification(
                    Vector3f(sampled[size_t(3 * i)], sampled[size_t(3 * i + 1)], sampled[size_t(3 * i + 2)]));
        }
    }
};

// After one engine frame and one plain frame at its clip time the transforms agree.
bool Agree(Scene& scene)
{
    scene.EngineFrame();
    const float t = scene.animators[0]->GetControllerPlayable()->GetStateTime();
    std::vector<Vector3f> engine;
    for (const auto& nodes : scene.transforms)
        for (Transform* node : nodes)
            engine.push_back(node->GetLocalPosition());
    std::vector<float> sampled(3 * kTransforms);
    scene.PlainFrame(std::fmod(t, 1.0f), sampled);
    size_t k = 0;
    for (const auto& nodes : scene.transforms)
        for (Transform* node : nodes)
        {
            const Vector3f plain = node->GetLocalPosition();
            const Vector3f& e = engine[k++];
            if (!(std::fabs(plain.x - e.x) <= 1e-5f && std::fabs(plain.y - e.y) <= 1e-5f &&
                  std::fabs(plain.z - e.z) <= 1e-5f))
                return false;
        }
    return true;
}

// The engine's frames, with the evaluation pass on a job queue of that many workers (the one the
// engine's start made is replaced: it has a worker per core).
void TimeEngineFrames(benchmark::State& state, int workers)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    UseJobWorkers(workers);
    Scene scene;
    if (!scene.Ready() || !Agree(scene))
    {
        state.SkipWithError("the Animators and the plain loop disagree");
        return;
    }
    for (auto _ : state)
        scene.EngineFrame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kAnimators * kTransforms);
}

void BM_AnimatorFrame_Engine(benchmark::State& state)
{
    TimeEngineFrames(state, 1);
}
BENCHMARK(BM_AnimatorFrame_Engine)->Unit(benchmark::kMillisecond);

void BM_AnimatorFrame_Plain(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene scene;
    std::vector<float> sampled(3 * kTransforms);
    float t = 0.0f;
    for (auto _ : state)
    {
        t = std::fmod(t + kStep, 1.0f);
        scene.PlainFrame(t, sampled);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAnimators * kTransforms);
}
BENCHMARK(BM_AnimatorFrame_Plain)->Unit(benchmark::kMillisecond);

void BM_AnimatorFrame_EngineEightWorkers(benchmark::State& state)
{
    TimeEngineFrames(state, 8);
}
BENCHMARK(BM_AnimatorFrame_EngineEightWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_COMPARE("BM_AnimatorFrame_Engine", "BM_AnimatorFrame_Plain", "<=1.3");
BENCHMARK_COMPARE("BM_AnimatorFrame_EngineEightWorkers/real_time", "BM_AnimatorFrame_Engine", "<=0.4");
} // namespace
