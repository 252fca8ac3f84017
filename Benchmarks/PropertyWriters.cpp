// The Animator's float writer over 10,000 bound slots: ten float fields ("near clip plane", "far
// clip plane", "field of view", "orthographic size", "m_Depth" and the viewport rectangle's and
// background colour's first components) of each of 1,000 cameras on inactive objects, each value
// changed at every write, so each camera is woken once a write. Beside it a plain loop storing the
// same values at the same addresses. Both leave every field with the same value before anything is
// timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace anim = TavloEngine::Animation;

namespace
{
constexpr int kComponents = 1000;
const char* const kFields[] = {"near clip plane",
                               "far clip plane",
                               "field of view",
                               "orthographic size",
                               "m_Depth",
                               "m_NormalizedViewPortRect.x",
                               "m_NormalizedViewPortRect.y",
                               "m_NormalizedViewPortRect.width",
                               "m_NormalizedViewPortRect.height",
                               "m_BackGroundColor.r"};
// Comes to 10, counted from the table, so adding a field name resizes the scene and the item
// counts with it.
constexpr int kSlotsPerComponent = int(sizeof(kFields) / sizeof(kFields[0]));

// One index runs through the bindings, the addresses and both value arrays: camera c's field f is
// slot c * 10 + f, so "m_Depth" of camera 3 is slot 34. Both benchmarks share the single instance,
// including its turn.
struct Scene
{
    anim::AnimatorGenericBindingConstant constant;
    velkran::ValueArray values[2];
    std::vector<float*> addresses;
    int turn = 0;
    bool bound = true;

    Scene()
    {
        for (int c = 0; c < kComponents; ++c)
        {
            GameObject& holder = CreateGameObject("Camera", "Transform", "Camera", nullptr);
            holder.Deactivate(kNormalDeactivate);
            for (const char* field : kFields)
            {
                GenericBinding binding;
                binding.classID = 20;
                // The field is named by the CRC-32 of its text without the terminating zero, so a
                // name in kFields has to match to the last character.
                binding.attribute = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(field), uInt(std::strlen(field))));
                BoundCurve curve;
                // A slot that fails to bind as a float is still appended, which keeps the indices
                // aligned; the flag records the failure for Agree.
                if (anim::BindGeneric(binding, *holder.QueryComponent<Transform>(), curve) != anim::kBoundFloatValue)
                    bound = false;
                constant.genericBindings.push_back(curve);
                addresses.push_back(static_cast<float*>(curve.valueAddress));
            }
        }
        // The two sets differ by exactly 1 in every slot, so alternating them changes each value
        // at each write. Slot 100 gets 3 * 0.25 + 1 = 1.75 from set 0 and 2.75 from set 1.
        for (int v = 0; v < 2; ++v)
            for (size_t i = 0; i < constant.genericBindings.size(); ++i)
                values[v].m_FloatValues.push_back(float(i % 97) * 0.25f + float(v) + 1.0f);
    }
    void EngineWrite()
    {
        anim::SetGenericFloatPropertyValues(constant, values[turn]);
        turn ^= 1;
    }
    void PeerWrite()
    {
        const velkran::ValueSection<float>& next = values[turn].m_FloatValues;
        for (size_t i = 0; i < addresses.size(); ++i)
            *addresses[i] = next[i];
        turn ^= 1;
    }
    // Has to look at the flag before it reads through any address. The engine's results are copied
    // out before PeerWrite overwrites the same fields.
    bool Agree()
    {
        if (!bound)
            return false;
        const int start = turn;
        EngineWrite();
        std::vector<float> engine;
        for (float* address : addresses)
            engine.push_back(*address);
        // Rewinding makes the plain loop store the set the engine has just written. Afterwards
        // turn points at the other set, so the first timed write changes every value too.
        turn = start;
        PeerWrite();
        for (size_t i = 0; i < addresses.size(); ++i)
            if (engine[i] != *addresses[i])
                return false;
        return true;
    }
    static Scene& Get()
    {
        // Built on the first call, and the constructor creates game objects, so
        // StartHeadlessEngine must have succeeded before anyone calls Get.
        static Scene s_Scene;
        return s_Scene;
    }
};

void BM_PropertyWriters_Engine(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene& scene = Scene::Get();
    // An error raised before the loop makes the library skip all the timed iterations.
    if (!scene.Agree())
        state.SkipWithError("the writer and the plain loop leave different values");
    for (auto _ : state)
        scene.EngineWrite();
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kSlotsPerComponent);
}
BENCHMARK(BM_PropertyWriters_Engine)->Unit(benchmark::kMicrosecond);

void BM_PropertyWriters_PlainStores(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene& scene = Scene::Get();
    // Carries on from whatever turn the previous run left; the alternation holds from either
    // value.
    for (auto _ : state)
        scene.PeerWrite();
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponents * kSlotsPerComponent);
}
BENCHMARK(BM_PropertyWriters_PlainStores)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_PropertyWriters_Engine", "BM_PropertyWriters_PlainStores", "<=1.5");
} // namespace
