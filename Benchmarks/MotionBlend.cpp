// A mixer's root-motion blend for 10,000 human node states a frame, each of 8 weighted inputs:
// MotionOutputBlendBegin, eight MotionOutputBlendNode and MotionOutputBlendEnd over the whole body,
// beside the same weighted sums, sign-matched quaternion sums and normalisation written with glm on
// the same values. Both agree within 1e-6 before anything is timed; one iteration is all node states.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace va = velkran::animation;

namespace
{
constexpr int kNodes = 10000;
constexpr int kInputs = 8;
constexpr int kTransforms = 7; // root, motion, start, stop, target, left and right foot
// The inputs' outputs come from a pool the size of a few mixers' temporaries, so that both sides
// blend from the cache as a mixer does, not from memory.
constexpr int kPool = 128;

size_t InputAt(int i, int k)
{
    return size_t((i * 5 + k * 17) % kPool);
}

// Input k of node i: its weight, and its values (all different per input and node).
float WeightOf(int i, int k)
{
    return 0.02f + 0.01f * float((i + 3 * k) % 11);
}

va::MotionOutput InputOf(int i, int k)
{
    const float a = float((i * 7 + k) % 101) * 0.01f, b = float((i + k * 5) % 17) * 0.05f;
    va::MotionOutput o;
    o.m_Velocity = Vector3f(a, 0.5f - b, 1.0f + a * b);
    o.m_AngularVelocity = Vector3f(b, -a, 0.25f);
    o.m_GravityWeight = a;
    o.m_FeetPivotWeight = b;
    o.m_LeftFootSpeedT = a + b;
    o.m_LeftFootSpeedQ = b;
    o.m_RightFootSpeedT = 1.0f - a;
    o.m_RightFootSpeedQ = a * 2.0f;
    int t = 0;
    for (va::xform* x : {&o.m_RootX, &o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_TargetX,
                         &o.m_LeftFootDeltaX, &o.m_RightFootDeltaX})
    {
        x->t = Vector3f(a + float(t), b, -a * float(t));
        const glm::quat q = glm::angleAxis(0.3f * a + 0.2f * float(t) + b,
                                           glm::normalize(glm::vec3(1.0f, b + float(t), a - 0.5f)));
        // Every other input stores its turn negated: the blend must take it on the sum's side.
        const float sign = (i + k) % 2 == 0 ? 1.0f : -1.0f;
        x->q = Quaternionf(sign * q.x, sign * q.y, sign * q.z, sign * q.w);
        ++t;
    }
    return o;
}

struct EngineNodes
{
    std::vector<va::MotionOutput> outputs = std::vector<va::MotionOutput>(kNodes);
    std::vector<va::MotionOutput> inputs;
    std::vector<float> weights;
};
EngineNodes MakeEngineNodes()
{
    EngineNodes nodes;
    for (int n = 0; n < kPool; ++n)
        nodes.inputs.push_back(InputOf(n, n % kInputs));
    for (int i = 0; i < kNodes; ++i)
        for (int k = 0; k < kInputs; ++k)
            nodes.weights.push_back(WeightOf(i, k));
    return nodes;
}

void EngineFrame(EngineNodes& nodes)
{
    const va::HumanPartMask full = va::HumanPartMask::FullBody();
    for (int i = 0; i < kNodes; ++i)
    {
        va::MotionOutput& output = nodes.outputs[size_t(i)];
        va::MotionOutputBlendBegin(output);
        float sum = 0.0f;
        for (int k = 0; k < kInputs; ++k)
        {
            const float w = nodes.weights[size_t(i) * kInputs + size_t(k)];
            sum += w;
            va::MotionOutputBlendNode(output, nodes.inputs[InputAt(i, k)], w, true, true, full);
        }
        va::MotionOutputBlendEnd(output, true, true, full, sum);
    }
}

// The peer: the same values in plain glm records.
struct PeerMotion
{
    glm::vec3 velocity, angularVelocity;
    glm::vec3 t[kTransforms];
    glm::quat q[kTransforms];
    float gravityWeight, feetPivotWeight, speeds[4];
};
struct PeerNodes
{
    std::vector<PeerMotion> outputs = std::vector<PeerMotion>(kNodes);
    std::vector<PeerMotion> inputs;
    std::vector<float> weights;
};
PeerNodes MakePeerNodes()
{
    PeerNodes nodes;
    for (int n = 0; n < kPool; ++n)
    {
        {
            const va::MotionOutput o = InputOf(n, n % kInputs);
            PeerMotion p;
            p.velocity = glm::vec3(o.m_Velocity.x, o.m_Velocity.y, o.m_Velocity.z);
            p.angularVelocity = glm::vec3(o.m_AngularVelocity.x, o.m_AngularVelocity.y, o.m_AngularVelocity.z);
            int t = 0;
            for (const va::xform* x : {&o.m_RootX, &o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_TargetX,
                                       &o.m_LeftFootDeltaX, &o.m_RightFootDeltaX})
            {
                p.t[t] = glm::vec3(x->t.x, x->t.y, x->t.z);
                p.q[t] = glm::quat(x->q.w, x->q.x, x->q.y, x->q.z);
                ++t;
            }
            p.gravityWeight = o.m_GravityWeight;
            p.feetPivotWeight = o.m_FeetPivotWeight;
            p.speeds[0] = o.m_LeftFootSpeedT;
            p.speeds[1] = o.m_LeftFootSpeedQ;
            p.speeds[2] = o.m_RightFootSpeedT;
            p.speeds[3] = o.m_RightFootSpeedQ;
            nodes.inputs.push_back(p);
        }
    }
    for (int i = 0; i < kNodes; ++i)
        for (int k = 0; k < kInputs; ++k)
            nodes.weights.push_back(WeightOf(i, k));
    return nodes;
}

void PeerFrame(PeerNodes& nodes)
{
    for (int i = 0; i < kNodes; ++i)
    {
        PeerMotion& out = nodes.outputs[size_t(i)];
        out.velocity = out.angularVelocity = glm::vec3(0.0f);
        for (int t = 0; t < kTransforms; ++t)
        {
            out.t[t] = glm::vec3(0.0f);
            out.q[t] = glm::quat(0.0f, 0.0f, 0.0f, 0.0f);
        }
        out.gravityWeight = out.feetPivotWeight = 0.0f;
        out.speeds[0] = out.speeds[1] = out.speeds[2] = out.speeds[3] = 0.0f;
        float sum = 0.0f;
        for (int k = 0; k < kInputs; ++k)
        {
            const PeerMotion& in = nodes.inputs[InputAt(i, k)];
            const float w = nodes.weights[size_t(i) * kInputs + size_t(k)];
            sum += w;
            out.velocity += w * in.velocity;
            out.angularVelocity += w * in.angularVelocity;
            out.gravityWeight += w * in.gravityWeight;
            out.feetPivotWeight += w * in.feetPivotWeight;
            for (int t = 0; t < kTransforms; ++t)
            {
                out.t[t] += w * in.t[t];
                out.q[t] += std::signbit(glm::dot(in.q[t], out.q[t])) ? -w * in.q[t] : w * in.q[t];
            }
            for (int s = 0; s < 4; ++s)
                out.speeds[s] = std::fmax(out.speeds[s], in.speeds[s]);
        }
        const glm::quat missing(glm::clamp(1.0f - sum, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
        for (int t = 0; t < kTransforms; ++t)
            out.q[t] = glm::normalize(out.q[t] + missing);
        if (sum > 0.0f)
        {
            out.gravityWeight /= sum;
            out.feetPivotWeight /= sum;
        }
    }
}

bool Agree()
{
    EngineNodes engine = MakeEngineNodes();
    PeerNodes peer = MakePeerNodes();
    EngineFrame(engine);
    PeerFrame(peer);
    const auto near = [](const Vector3f& a, const glm::vec3& b)
    { return glm::length(glm::vec3(a.x, a.y, a.z) - b) <= 1e-6f * (1.0f + glm::length(b)); };
    for (int i = 0; i < kNodes; ++i)
    {
        const va::MotionOutput& e = engine.outputs[size_t(i)];
        const PeerMotion& p = peer.outputs[size_t(i)];
        if (!near(e.m_Velocity, p.velocity) || !near(e.m_AngularVelocity, p.angularVelocity) ||
            std::fabs(e.m_GravityWeight - p.gravityWeight) > 1e-6f ||
            std::fabs(e.m_FeetPivotWeight - p.feetPivotWeight) > 1e-6f || e.m_LeftFootSpeedT != p.speeds[0] ||
            e.m_RightFootSpeedQ != p.speeds[3])
            return false;
        int t = 0;
        for (const va::xform* x : {&e.m_RootX, &e.m_MotionX, &e.m_MotionStartX, &e.m_MotionStopX, &e.m_TargetX,
                                   &e.m_LeftFootDeltaX, &e.m_RightFootDeltaX})
        {
            const glm::quat& q = p.q[t];
            if (!near(x->t, p.t[t]) || std::fabs(x->q.x - q.x) > 1e-6f || std::fabs(x->q.y - q.y) > 1e-6f ||
                std::fabs(x->q.z - q.z) > 1e-6f || std::fabs(x->q.w - q.w) > 1e-6f)
                return false;
            ++t;
        }
    }
    return true;
}

void BM_MotionBlend_Engine(benchmark::State& state)
{
    if (!Agree())
        state.SkipWithError("the engine's blend and the glm loop disagree");
    EngineNodes nodes = MakeEngineNodes();
    for (auto _ : state)
    {
        EngineFrame(nodes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_MotionBlend_Engine)->Unit(benchmark::kMicrosecond);

void BM_MotionBlend_Glm(benchmark::State& state)
{
    PeerNodes nodes = MakePeerNodes();
    for (auto _ : state)
    {
        PeerFrame(nodes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_MotionBlend_Glm)->Unit(benchmark::kMicrosecond);

BENCHMARK_COMPARE("BM_MotionBlend_Engine", "BM_MotionBlend_Glm", "<=1.0");
} // namespace
