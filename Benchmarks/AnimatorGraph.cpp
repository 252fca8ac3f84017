// One frame of 1,000 controller nodes, each over one looping dense clip of 64 float curves and 32
// transform positions: the node's step (its machine, the clip's time) and its graph's evaluation
// (transition node, state mixer, clip node) into a value set of its own. Beside it a flat glm loop
// that blends the same two neighbouring frames into 32 glm::vec3 and 64 floats per controller.
// Both are checked to agree within 1e-6 before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <cmath>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/AnimationTestBindings.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/DestroyObject.h"

namespace va = velkran::animation;

namespace
{
constexpr int kControllers = 1000;
constexpr int kFloats = 64;
constexpr int kTransforms = 32;
// 64 + 3 * 32 = 160 curves. Transform i takes curves 3i to 3i + 2 and float c takes curve 96 + c;
// the clip, the bindings and the flat rows all follow this order.
constexpr int kCurves = kFloats + 3 * kTransforms; // positions first, then the floats
constexpr int kFrames = 31;                        // dense frames over one second
constexpr float kStep = 1.0f / 60.0f;

// The clip and the flat loop's rows are both filled from this function, so any difference in the
// outputs comes from the evaluation. The phase shifts with the curve, so a value read from the
// wrong curve shows up in Agree. Results stay within -1 to 1, which gives the absolute tolerance
// there its meaning.
float SampleOf(int frame, int curve)
{
    return std::sin(float(frame) * 0.2f + float(curve) * 0.37f);
}

// Entry n of nodes, values and masks belongs to the same controller. The constant keeps a pointer
// to the defaults member, so a Scene has to stay where it was built: a copy would still point into
// the original.
struct Scene
{
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    AnimationPlayableEvaluationConstant constant;
    velkran::ValueArray defaults;
    std::vector<AnimatorControllerPlayable*> nodes;
    std::vector<velkran::ValueArray> values;
    std::vector<velkran::ValueArrayMask> masks;
    // The peer's rows and outputs.
    std::vector<glm::vec3> positionRows; // frame f, transform i: f * kTransforms + i
    std::vector<float> floatRows;        // frame f, float c: f * kFloats + c
    std::vector<glm::vec3> plainPositions;
    std::vector<float> plainFloats;

    Scene()
    {
        va::ClipDraft curves;
        curves.m_DenseClip.m_FrameCount = kFrames;
        curves.m_DenseClip.m_CurveCount = kCurves;
        // 31 frames at 30 per second put the last frame at exactly 1.0 s, the stop time set below.
        curves.m_DenseClip.m_SampleRate = float(kFrames - 1);
        for (int f = 0; f < kFrames; ++f)
        {
            // Samples lie frame after frame: curve c of frame f is at f * 160 + c. The two loops
            // below split the same row into the flat loop's arrays; transform 5 takes curves 15,
            // 16 and 17.
            for (int c = 0; c < kCurves; ++c)
                curves.m_DenseClip.m_SampleArray.push_back(SampleOf(f, c));
            for (int i = 0; i < kTransforms; ++i)
                positionRows.emplace_back(SampleOf(f, 3 * i), SampleOf(f, 3 * i + 1), SampleOf(f, 3 * i + 2));
            for (int c = 0; c < kFloats; ++c)
                floatRows.push_back(SampleOf(f, 3 * kTransforms + c));
        }
        auto muscle = va::MuscleClipBlob();
        muscle.SetClip(curves);
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        AnimationClip::ClipBindingConstant bindings;
        // Bindings are added in curve order, a position standing for three curves and a float for
        // one. No hierarchy is built here, so the paths are plain distinct numbers: 0, then 1001
        // to 1031.
        for (int i = 0; i < kTransforms; ++i)
            bindings.genericBindings.push_back(TransformBinding(i == 0 ? 0u : uint32_t(1000 + i), kBindPosition));
        for (int c = 0; c < kFloats; ++c)
        {
            GenericBinding binding;
            binding.classID = 114; // a script's float field
            binding.path = 0;
            // The floats share class and path, so the attribute alone tells them apart.
            binding.attribute = uint32_t(5000 + c);
            bindings.genericBindings.push_back(binding);
        }
        clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetMuscleClip(std::move(muscle), 4096, bindings);
        controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetAnimationClips({clip});
        const TavloEngine::Animation::AnimationSetBindings* set = controller->GetAnimationSetBindings();
        // Without bindings there is no layout to size the value sets from, and no node is made.
        // Ready sees this by the sizes of defaults.
        if (set == nullptr)
            return;
        constant.m_AnimationSet = set->animationSet;
        constant.m_ValuesConstant = set->animationSet->m_ValuesConstant;
        defaults = velkran::CreateValueArray(*constant.m_ValuesConstant);
        constant.m_DefaultValues = &defaults;
        for (int n = 0; n < kControllers; ++n)
        {
            AnimatorControllerPlayable* node = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
            node->SetAnimatorController(controller);
            node->AnimationPlayableAllocateRecursive(constant);
            nodes.push_back(node);
            values.push_back(defaults);
            masks.push_back(velkran::CreateValueArrayMask(*constant.m_ValuesConstant));
        }
        // Sized once, to 32,000 vectors and 64,000 floats, so that PlainFrame allocates nothing
        // while it is timed.
        plainPositions.resize(size_t(kControllers) * kTransforms);
        plainFloats.resize(size_t(kControllers) * kFloats);
    }
    ~Scene()
    {
        // The nodes go first because they were given the controller, and the controller the clip.
        // Scheduling only queues them; the call after the loop destroys them, before the two
        // objects they use.
        for (AnimatorControllerPlayable* node : nodes)
            GetDirectorManager().ScheduleForDestruction(node);
        GetDirectorManager().DestroyPendingPlayables();
        DestroySingleObject(controller);
        DestroySingleObject(clip);
    }
    bool Ready() const
    {
        // The sizes matter to Agree, which loops over the engine's own arrays: with empty ones it
        // would compare nothing and report success.
        if (constant.m_ValuesConstant == nullptr || defaults.m_PositionValues.size() != size_t(kTransforms) ||
            defaults.m_FloatValues.size() != size_t(kFloats))
            return false;
        for (const AnimatorControllerPlayable* node : nodes)
            if (!node->IsInitialized())
                return false;
        return true;
    }

    // Each node steps, then its graph writes its value set.
    void EngineFrame()
    {
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            // The step comes before the evaluation, so GetStateTime after the frame is the time
            // the values were written for. Agree relies on this.
            nodes[n]->UpdateGraph(kStep);
            AnimationNodeState output;
            // The output only points at the node's set and mask, so results land in values[n]
            // without a copy.
            output.m_Values = &values[n];
            output.m_Mask = &masks[n];
            AnimationPlayableEvaluateBegin(output);
            nodes[n]->ProcessAnimation(constant, output);
            AnimationPlayableEvaluateEnd(constant, output, kStep);
        }
    }

    // The flat loop at clip time t: every controller blends the two frames about t.
    void PlainFrame(float t)
    {
        // Expects t from 0 to 1. At t = 0.51, at is 15.3: frame 15 and f = 0.3. At t = 1, the min
        // holds frame at 29 and f becomes 1, so the next row is still the last one, frame 30.
        const float at = t * float(kFrames - 1);
        const int frame = std::min(int(at), kFrames - 2);
        const float f = at - float(frame);
        const glm::vec3* p0 = &positionRows[size_t(frame) * kTransforms];
        const glm::vec3* p1 = p0 + kTransforms;
        const float* f0 = &floatRows[size_t(frame) * kFloats];
        const float* f1 = f0 + kFloats;
        for (int n = 0; n < kControllers; ++n)
        {
            glm::vec3* positions = &plainPositions[size_t(n) * kTransforms];
            float* floats = &plainFloats[size_t(n) * kFloats];
            for (int i = 0; i < kTransforms; ++i)
                positions[i] = p0[i] + (p1[i] - p0[i]) * f;
            for (int c = 0; c < kFloats; ++c)
                floats[c] = f0[c] + (f1[c] - f0[c]) * f;
        }
    }
};

// After one engine frame and one plain frame at its clip time every value agrees (the clip record
// names the curve of each value).
bool Agree(Scene& scene)
{
    scene.EngineFrame();
    // Node 0 can speak for the others because they all start alike and take the same steps. The
    // remainder folds a looped time back into the clip: 1.25 becomes 0.25.
    scene.PlainFrame(std::fmod(scene.nodes[0]->GetStateTime(), 1.0f));
    const va::AnimationSet::Clip& record = scene.constant.m_AnimationSet->Clips()[0];
    for (int n = 0; n < kControllers; ++n)
    {
        const velkran::ValueArray& engine = scene.values[size_t(n)];
        for (size_t v = 0; v < engine.m_PositionValues.size(); ++v)
        {
            // The engine may order its values differently from the bindings, so the record's index
            // is followed. It must be the x curve of a position, a multiple of 3: curve 15 leads
            // to transform 5.
            const int curve = record.m_Bindings.m_PositionIndex[v];
            if (curve < 0 || curve % 3 != 0)
                return false;
            const glm::vec3 plain = scene.plainPositions[size_t(n) * kTransforms + size_t(curve / 3)];
            const Vector3f& e = engine.m_PositionValues[v];
            // Written as a negated <= so that a NaN on either side fails the check.
            if (!(std::fabs(plain.x - e.x) <= 1e-6f && std::fabs(plain.y - e.y) <= 1e-6f &&
                  std::fabs(plain.z - e.z) <= 1e-6f))
                return false;
        }
        for (size_t v = 0; v < engine.m_FloatValues.size(); ++v)
        {
            // Makes the index relative to the first float curve: 100 becomes 4. An unbound -1
            // becomes -97 and is refused before it can index plainFloats.
            const int curve = record.m_Bindings.m_FloatIndex[v] - 3 * kTransforms;
            if (curve < 0 || curve >= kFloats ||
                !(std::fabs(scene.plainFloats[size_t(n) * kFloats + size_t(curve)] - engine.m_FloatValues[v]) <= 1e-6f))
                return false;
        }
    }
    return true;
}

void BM_AnimatorGraph_Engine(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene scene;
    // Ready has to come first: Agree reads nodes[0] and the first clip record without checking
    // that they exist.
    if (!scene.Ready() || !Agree(scene))
    {
        state.SkipWithError("the controllers' graphs and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        scene.EngineFrame();
        benchmark::ClobberMemory();
    }
    // Counts 160,000 curve values a frame, the same as the flat loop, so the two item rates can be
    // compared.
    state.SetItemsProcessed(int64_t(state.iterations()) * kControllers * kCurves);
}
BENCHMARK(BM_AnimatorGraph_Engine)->Unit(benchmark::kMillisecond);

void BM_AnimatorGraph_Glm(benchmark::State& state)
{
    // The flat loop needs the engine too, since Scene creates engine objects.
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene scene;
    float t = 0.0f;
    for (auto _ : state)
    {
        // Wraps below 1 as the looping clip does. The first timed frame is at 1/60 s, halfway
        // between frames 0 and 1.
        t = std::fmod(t + kStep, 1.0f);
        scene.PlainFrame(t);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kControllers * kCurves);
}
BENCHMARK(BM_AnimatorGraph_Glm)->Unit(benchmark::kMillisecond);

// The engine's side also steps the machines and walks the graphs, yet is to stay within 1.2 times
// the flat loop's time.
BENCHMARK_COMPARE("BM_AnimatorGraph_Engine", "BM_AnimatorGraph_Glm", "<=1.2");
} // namespace
