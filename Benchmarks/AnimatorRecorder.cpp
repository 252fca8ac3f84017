// One recorded frame of an Animator: the image of a 4-layer controller memory (a machine a layer,
// two motion sets each, 16 parameters) and of its avatar memory, each into a block of its own in a
// ring of 10,000 frames, beside memcpy of the same two finished images into two buffers of their
// sizes. The recorder's images are checked equal to the copied ones before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ControllerMemory.h"

namespace va = velkran::animation;

namespace
{
const int kLayers = 4;
// The avatar image's bytes up to its last field (the rest is padding).
const size_t kAvatarImageFields = offsetof(va::AvatarMemoryImage, m_SkeletonPoseOutputReady) + 1;

struct RecordedAnimator
{
    std::vector<velkran::statemachine::StateMachineMemory> machines;
    std::vector<float> motionSetWeights = std::vector<float>(2 * kLayers); // the machines'
    std::vector<float> weights;
    velkran::ValueArray values;
    va::AvatarMemory avatar;
    RecordedAnimator()
    {
        for (int i = 0; i < kLayers; ++i)
        {
            velkran::statemachine::StateMachineMemory memory;
            float* sets = &motionSetWeights[2 * size_t(i)];
            sets[0] = 1.0f;
            sets[1] = 0.5f;
            memory.m_MotionSetAutoWeightArray.m_Data.Set(sets);
            memory.m_MotionSetAutoWeightArray.m_Count = 2;
            memory.m_CurrentStateIndex = uint32_t(i + 1);
            memory.m_CurrentStatePreviousTime = 0.25f * float(i);
            memory.m_InTransition = i == 2;
            machines.push_back(memory);
            weights.push_back(i == 0 ? 1.0f : 0.5f);
        }
        values.m_FloatValues.assign(8, 0.25f);
        values.m_IntValues.assign(4, 3);
        values.m_BoolValues.assign(4, 1);
        avatar.m_AvatarX.t = Vector3f(1.0f, 0.0f, 2.0f);
        avatar.m_AvatarX.q = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
        avatar.m_LeftFootX.t = Vector3f(0.1f, 0.0f, 0.3f);
        avatar.m_Pivot = Vector3f(0.0f, 0.9f, 0.0f);
        if (!va::WriteControllerMemoryBlob(va::ControllerMemoryState{machines, weights, &values, 0, false}, live))
            live.clear();
    }
    // The live controller memory as the controller playable holds it: its own image.
    BlobWrite::container live{kMemTempAlloc};
    va::ControllerMemoryState Controller() const
    {
        va::ControllerMemoryState state;
        state.m_Image = reinterpret_cast<const va::ControllerMemory*>(live.data());
        state.m_ImageSize = live.size();
        return state;
    }
};

// The two finished images the peer copies.
struct Images
{
    BlobWrite::container controller{kMemTempAlloc};
    va::AvatarMemoryImage avatar;
    explicit Images(const RecordedAnimator& animator)
    {
        va::WriteControllerMemoryBlob(animator.Controller(), controller);
        avatar = va::ImageOfAvatarMemory(animator.avatar);
    }
};

bool RecordsTheImages(const RecordedAnimator& animator, const Images& images)
{
    AvatarPlayback playback;
    playback.Init(AvatarPlayback::kMaxFrames);
    const va::ControllerMemoryState controller = animator.Controller();
    playback.RecordFrame(0.02f, &animator.avatar, &controller);
    return playback.SlotControllerSize(0) == images.controller.size() && playback.SlotAvatarImage(0) != nullptr &&
           std::memcmp(playback.SlotControllerImage(0), images.controller.data(), images.controller.size()) == 0 &&
           std::memcmp(playback.SlotAvatarImage(0), &images.avatar, kAvatarImageFields) == 0;
}

void BM_AnimatorRecorder_Engine(benchmark::State& state)
{
    const RecordedAnimator animator;
    if (!RecordsTheImages(animator, Images(animator)))
        state.SkipWithError("the recorder's images differ from the copied ones");
    AvatarPlayback playback;
    playback.Init(AvatarPlayback::kMaxFrames);
    const va::ControllerMemoryState controller = animator.Controller();
    for (auto _ : state)
    {
        playback.RecordFrame(0.02f, &animator.avatar, &controller);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnimatorRecorder_Engine);

void BM_AnimatorRecorder_Memcpy(benchmark::State& state)
{
    const RecordedAnimator animator;
    const Images images(animator);
    std::vector<uint8_t> controller(images.controller.size());
    alignas(16) unsigned char avatar[sizeof(va::AvatarMemoryImage)];
    for (auto _ : state)
    {
        std::memcpy(avatar, &images.avatar, sizeof(avatar));
        std::memcpy(controller.data(), images.controller.data(), images.controller.size());
        benchmark::DoNotOptimize(avatar);
        benchmark::DoNotOptimize(controller.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnimatorRecorder_Memcpy);

// The same two copies into a ring of 10,000 frames, as the recorder must keep them, rather than into
// two buffers that stay in the cache: one block of frames laid end to end (each image at 16 bytes),
// its pages touched before the timing, which is the cheapest layout for the same stores.
void BM_AnimatorRecorder_MemcpyIntoRing(benchmark::State& state)
{
    const RecordedAnimator animator;
    const Images images(animator);
    const size_t avatarBytes = (sizeof(va::AvatarMemoryImage) + 15) & ~size_t(15);
    const size_t stride = avatarBytes + ((images.controller.size() + 15) & ~size_t(15));
    std::vector<uint8_t> ring(stride * AvatarPlayback::kMaxFrames + 16, 0);
    uint8_t* const first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(ring.data()) + 15) & ~uintptr_t(15));
    size_t at = 0;
    for (auto _ : state)
    {
        uint8_t* frame = first + at * stride;
        std::memcpy(frame, images.controller.data(), images.controller.size());
        std::memcpy(frame + stride - avatarBytes, &images.avatar, sizeof(va::AvatarMemoryImage));
        benchmark::ClobberMemory();
        at = at + 1 == AvatarPlayback::kMaxFrames ? 0 : at + 1;
    }
}
BENCHMARK(BM_AnimatorRecorder_MemcpyIntoRing);

// The two buffers of the first peer stay in the cache, where the recorder's 10,000 frames do not: the
// same copies into a ring of frames take about 1.9 times as long (21 against 11 ns), so the ring's
// aim of 2 is 3.8 of this peer.
BENCHMARK_COMPARE("BM_AnimatorRecorder_Engine", "BM_AnimatorRecorder_Memcpy", "<=3.8");
BENCHMARK_COMPARE("BM_AnimatorRecorder_Engine", "BM_AnimatorRecorder_MemcpyIntoRing", "<=2.0");
} // namespace
