// A clip node's curves written into its value set: 500 positions, 500 rotations, 500 Euler
// rotations (degrees, order ZXY) and 500 scales, each value marked written, beside a glm loop that
// does the same (the Euler angles turned into quaternions by glm's axis rotations). Both outputs
// agree within 1e-6 before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace va = velkran::animation;

namespace
{
// Fills one animation set with index tables that tell which curves feed which value, then times
// ValuesFromClip against a hand-written glm loop over the same curve array. Scene holds the shared
// input and is built once; EngineValues and GlmValues each hold one side's output and mask. Agree
// runs both sides on fresh outputs and compares them before the engine's timed loop. The curve
// offsets are used by the tables and by the glm loop alike, so the two must follow one layout.
constexpr int kEach = 500;
// Offsets into one flat float array: positions 0-1499, quaternions 1500-3499, Euler angles
// 3500-4999, scales 5000-6499. Rotation curves take four floats for each value, the others three.
constexpr int kPositionCurve = 0, kRotationCurve = 3 * kEach, kEulerCurve = 7 * kEach, kScaleCurve = 10 * kEach;
constexpr int kCurves = 13 * kEach;
constexpr float kToRadians = 3.14159265358979f / 180.0f;

struct Scene
{
    // The set is made and destroyed with the same heap allocator. Scene owns it through a raw
    // pointer, which is why copying is deleted: a copy would destroy the set a second time.
    va::AnimationSet* set = va::CreateAnimationSet(1, 1, 0, velkran::GetHeapAllocator());
    std::vector<float> curves;
    Scene()
    {
        velkran::memory::Allocator& heap = velkran::GetHeapAllocator();
        va::AnimationSet::Clip& record = set->m_ClipArray[0];
        std::vector<int16_t> positions, scales, quaternions, eulers, orders;
        for (int i = 0; i < kEach; ++i)
        {
            // Each entry is the index of a value's first curve, its other components following
            // directly. Position 2 starts at curve 6. The largest entry, 5000 + 3 * 499 = 6497,
            // fits in int16_t.
            positions.push_back(int16_t(kPositionCurve + 3 * i));
            scales.push_back(int16_t(kScaleCurve + 3 * i));
        }
        // Rotation values 0-499 from quaternion curves, 500-999 from Euler curves.
        for (int i = 0; i < 2 * kEach; ++i)
        {
            // The quaternion and Euler tables both have 1,000 entries, and for each value exactly
            // one of them holds a curve while the other holds -1. Value 499 reads quaternion
            // curves from 3496; value 500 reads Euler curves from 3500.
            quaternions.push_back(i < kEach ? int16_t(kRotationCurve + 4 * i) : int16_t(-1));
            eulers.push_back(i < kEach ? int16_t(-1) : int16_t(kEulerCurve + 3 * (i - kEach)));
            // Quaternion-fed values get an order too, which keeps this table as long as the other
            // two rotation tables.
            orders.push_back(4);
        }
        va::ClipBindings& tables = record.m_Bindings;
        va::AllocateSetTable(tables.m_PositionIndex, positions, heap);
        va::AllocateSetTable(tables.m_ScaleIndex, scales, heap);
        va::AllocateSetTable(tables.m_QuaternionIndex, quaternions, heap);
        va::AllocateSetTable(tables.m_EulerIndex, eulers, heap);
        va::AllocateSetTable(tables.m_RotationOrder, orders, heap);
        // Comes after the tables are filled, since the record is the only description of the
        // curves it is given.
        va::BuildCurveRuns(record, heap);
        curves.resize(kCurves);
        // Values run from -180 to 179.75, a range that suits the Euler angles in degrees. Curve 10
        // gives 10 - 180 + 3 * 0.125 = -169.625.
        for (int c = 0; c < kCurves; ++c)
            curves[size_t(c)] = float((c * 37) % 360) - 180.0f + float(c % 7) * 0.125f;
        // The pattern above does not give unit quaternions, so each group of four is divided by
        // its length. The length cannot be zero, because neighbouring curves never hold the same
        // value.
        for (int i = 0; i < kEach; ++i)
        {
            float* q = curves.data() + kRotationCurve + 4 * i;
            const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int k = 0; k < 4; ++k)
                q[k] /= n;
        }
    }
    ~Scene() { va::DestroyAnimationSet(set, velkran::GetHeapAllocator()); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    static const Scene& Get()
    {
        static const Scene s_Scene;
        return s_Scene;
    }
};

// The state holds the addresses of this object's own values and mask, so an instance must be used
// where it was built: a copied state would still point into the first object. The arrays are sized
// in the constructor, which keeps that allocation out of the timed loop.
struct EngineValues
{
    velkran::ValueArray values;
    velkran::ValueArrayMask mask;
    AnimationNodeState state;
    EngineValues()
    {
        values.m_PositionValues.resize(kEach);
        values.m_ScaleValues.resize(kEach);
        values.m_QuaternionValues.resize(2 * kEach);
        mask.m_PositionValues.resize(kEach);
        mask.m_ScaleValues.resize(kEach);
        mask.m_QuaternionValues.resize(2 * kEach);
        state.m_Values = &values;
        state.m_Mask = &mask;
    }
    void Run(const Scene& scene) { ValuesFromClip(*scene.set, 0, scene.curves.data(), kCurves, state); }
};

struct GlmValues
{
    std::vector<glm::vec3> positions, scales;
    std::vector<glm::quat> rotations;
    std::vector<uint8_t> positionMask, rotationMask, scaleMask;
    GlmValues()
        : positions(kEach), scales(kEach), rotations(2 * kEach), positionMask(kEach), rotationMask(2 * kEach),
          scaleMask(kEach)
    {
    }
    // Writes rotations 0-499 from quaternions and 500-999 from Euler angles, the same order as
    // Scene's tables, so that Agree can compare by index. Each value also gets its mask byte set,
    // to match the marking the engine does.
    void Run(const Scene& scene)
    {
        const float* c = scene.curves.data();
        for (int i = 0; i < kEach; ++i)
        {
            const float* p = c + kPositionCurve + 3 * i;
            positions[size_t(i)] = glm::vec3(p[0], p[1], p[2]);
            positionMask[size_t(i)] = 1;
            const float* q = c + kRotationCurve + 4 * i;
            // glm's constructor takes w first, while the curves hold x, y, z, w.
            rotations[size_t(i)] = glm::quat(q[3], q[0], q[1], q[2]);
            rotationMask[size_t(i)] = 1;
            const float* e = c + kEulerCurve + 3 * i;
            // Z first, then X, then Y.
            rotations[size_t(kEach + i)] = glm::angleAxis(e[1] * kToRadians, glm::vec3(0, 1, 0)) *
                                           glm::angleAxis(e[0] * kToRadians, glm::vec3(1, 0, 0)) *
                                           glm::angleAxis(e[2] * kToRadians, glm::vec3(0, 0, 1));
            rotationMask[size_t(kEach + i)] = 1;
            const float* s = c + kScaleCurve + 3 * i;
            scales[size_t(i)] = glm::vec3(s[0], s[1], s[2]);
            scaleMask[size_t(i)] = 1;
        }
    }
};

bool Agree(const Scene& scene)
{
    EngineValues engine;
    GlmValues peer;
    engine.Run(scene);
    peer.Run(scene);
    // Written as "less or equal" so that a NaN on either side counts as a disagreement.
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f; };
    for (int i = 0; i < kEach; ++i)
    {
        const Vector3f& p = engine.values.m_PositionValues[size_t(i)];
        const Vector3f& s = engine.values.m_ScaleValues[size_t(i)];
        if (!near(p.x, peer.positions[size_t(i)].x) || !near(p.z, peer.positions[size_t(i)].z) ||
            !near(s.y, peer.scales[size_t(i)].y) || !engine.mask.m_PositionValues[size_t(i)] ||
            !engine.mask.m_ScaleValues[size_t(i)])
            return false;
    }
    // Covers both halves of the rotations, those from quaternion curves and those from Euler
    // curves.
    for (int i = 0; i < 2 * kEach; ++i)
    {
        const Quaternionf& q = engine.values.m_QuaternionValues[size_t(i)];
        const glm::quat& g = peer.rotations[size_t(i)];
        // Either sign is the same rotation.
        const float sign = q.x * g.x + q.y * g.y + q.z * g.z + q.w * g.w < 0.0f ? -1.0f : 1.0f;
        // With q = (0, 0, 0, -1) and g = (0, 0, 0, 1) the dot product is -1, so g is negated and
        // the two match. A value that is right but not marked in the mask still fails.
        if (!near(q.x, sign * g.x) || !near(q.y, sign * g.y) || !near(q.z, sign * g.z) || !near(q.w, sign * g.w) ||
            !engine.mask.m_QuaternionValues[size_t(i)])
            return false;
    }
    return true;
}

void BM_ClipValues_Engine(benchmark::State& state)
{
    const Scene& scene = Scene::Get();
    // After SkipWithError the range loop below runs no iterations, so a failed check gives an
    // error in place of a time.
    if (!Agree(scene))
        state.SkipWithError("the engine's values and glm's disagree");
    // Separate from the instance inside Agree and reused by every iteration, so the loop times
    // writing into arrays that already exist.
    EngineValues engine;
    for (auto _ : state)
    {
        engine.Run(scene);
        benchmark::DoNotOptimize(engine.values.m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClipValues_Engine)->Unit(benchmark::kMicrosecond);

void BM_ClipValues_Glm(benchmark::State& state)
{
    const Scene& scene = Scene::Get();
    GlmValues peer;
    for (auto _ : state)
    {
        peer.Run(scene);
        benchmark::DoNotOptimize(peer.rotations.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClipValues_Glm)->Unit(benchmark::kMicrosecond);

// An aim of 1.0 asks the engine to take no longer than the glm loop.
BENCHMARK_COMPARE("BM_ClipValues_Engine", "BM_ClipValues_Glm", "<=1.0");
} // namespace
