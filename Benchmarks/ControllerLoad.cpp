// The streamed read of a stored controller of 32 layers, each running a machine of 64 states (a
// transition from the first state to each other on a trigger, one clip a state), from 1 MiB memory
// blocks, beside memcpy of its stored bytes. Before anything is timed the read controller is
// written again and checked to give the stored bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/StoredObjectStreams.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/AnimatorControllerWriter.h"

namespace
{
// Stores a controller built in memory, then times reading it back into a second controller against
// a plain copy of the same bytes. The source, bytes, blocks and target live in one scene built on
// first use. Producing its objects needs the types that main initializes, so main does that first.
// The check in main goes through the same scene, and each read goes into the same target.
const size_t kBlockSize = 1 << 20;
const int kLayers = 32;
const int kStates = 64;

template<class T>
T* New()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Makes a controller of one layer with the test helper, then repeats that layer and its machine in
// a deep copy of the asset until there are 32 of each.
AnimatorController* MakeSource()
{
    std::vector<AnimationClip*> clips;
    TestControllerDescription description;
    // Clears what the description starts with, so names, durations and clips stay parallel, 64 of
    // each.
    description.stateNames.clear();
    description.clipDurations.clear();
    for (int s = 0; s < kStates; ++s)
    {
        AnimationClip* clip = New<AnimationClip>();
        clip->SetName(("Clip" + std::to_string(s)).c_str());
        clips.push_back(clip);
        description.stateNames.push_back("State" + std::to_string(s));
        description.clipDurations.push_back(1.0f);
    }
    AnimatorController* controller = New<AnimatorController>();
    SetTestController(*controller, description, clips);
    velkran::animation::ControllerConstant constant =
        velkran::animation::DeepCopy(*controller->GetAsset(), TestControllerBlocks());
    // Taken by value, as the loop pushes onto the very arrays these come from and growing an array
    // may move its elements.
    const velkran::animation::LayerConstant layer = constant.m_LayerArray[0];
    const velkran::statemachine::StateMachineConstant machine = constant.m_StateMachineArray[0];
    for (int l = 1; l < kLayers; ++l)
    {
        velkran::animation::LayerConstant next = layer;
        // Both arrays grow by one in each pass, so index l is valid for each: layer 5 uses machine
        // 5. Layer 0 keeps the machine it already has.
        next.m_StateMachineIndex = uint32_t(l);
        next.m_Binding = AnimatorNameID("Layer" + std::to_string(l));
        next.m_DefaultWeight = 0.5f;
        constant.m_LayerArray.PushBack(TestControllerBlocks(), next);
        constant.m_StateMachineArray.PushBack(TestControllerBlocks(), machine);
    }
    controller->SetAsset(constant);
    return controller;
}

std::vector<uint8_t> Write(AnimatorController& object)
{
    return WriteStoredObject(object, kBlockSize);
}

// Only the length is taken from bytes; the contents come through blocks. Returns false when the
// read fails.
bool Read(AnimatorController& object, const std::vector<uint8_t>& bytes, BlockedBytes& blocks)
{
    return ReadStoredObject(object, bytes.size(), blocks);
}

struct Scene
{
    AnimatorController* source = nullptr;
    AnimatorController* target = nullptr;
    std::vector<uint8_t> bytes;
    std::unique_ptr<BlockedBytes> blocks;
};

Scene& GetScene()
{
    // Allocated and never deleted, so no destructor touches engine objects at exit. The bytes must
    // be written before the blocks are made from them.
    static Scene* scene = []
    {
        Scene* s = new Scene();
        s->source = MakeSource();
        s->bytes = Write(*s->source);
        s->blocks = std::make_unique<BlockedBytes>(s->bytes, kBlockSize);
        s->target = New<AnimatorController>();
        return s;
    }();
    return *scene;
}

void BM_ControllerRead_Streamed(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // The result is not tested here; main's check has already made this same read.
        Read(*scene.target, scene.bytes, *scene.blocks);
        benchmark::DoNotOptimize(scene.target->GetAsset());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}
BENCHMARK(BM_ControllerRead_Streamed)->Unit(benchmark::kMicrosecond);

void BM_ControllerRead_Memcpy(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Allocated before the loop, so the copy is timed without an allocation.
    std::vector<uint8_t> destination(scene.bytes.size());
    for (auto _ : state)
    {
        memcpy(destination.data(), scene.bytes.data(), scene.bytes.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Both runs count the same number of bytes, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.bytes.size()));
}
BENCHMARK(BM_ControllerRead_Memcpy)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    TypeManager::Get().CallInitializeTypes();
    // A lambda, so the scene is not built until the check is called.
    const auto writesItsBytes = []
    {
        Scene& scene = GetScene();
        const velkran::animation::ControllerConstant* read =
            Read(*scene.target, scene.bytes, *scene.blocks) ? scene.target->GetAsset() : nullptr;
        // The cheap tests come first: a null asset is never followed, and back() is reached only
        // with 32 machines present. Writing the target again then compares every stored byte.
        return read != nullptr && read->m_LayerArray.size() == size_t(kLayers) &&
               read->m_StateMachineArray.back().m_StateConstantArray.size() == size_t(kStates) &&
               Write(*scene.target) == scene.bytes;
    };
    return RunCheckedBenchmarks(
        argc, argv,
        {{writesItsBytes, "ControllerLoad: the controller read back does not write the bytes it was read from"}});
}

BENCHMARK_COMPARE("BM_ControllerRead_Streamed", "BM_ControllerRead_Memcpy", "<=3.0");
