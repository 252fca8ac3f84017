// A mixer's root-motion blend for 10,000 human node states a frame, each of 8 weighted inputs:
// MotionOutputBlendBegin, eight MotionOutputBlendNode and MotionOutputBlendEnd over the whole body,
// beside the same weighted sums, sign-matched quaternion sums and normalisation written with glm on
// the same values. Both agree within 1e-6 before anything is timed; one iteration is all node states.
// Beside it, the value arrays' weighted blend of 400 values (100 each of positions, rotations,
// scales and floats) from 8 masked inputs, ValueArrayBlendBegin, eight ValueArrayBlendNode and
// ValueArrayBlendEnd with defaults, against a plain scalar loop of the same sums with std::sqrt
// normalisation; checked within 1e-6 first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace va = velkran::animation;

namespace
{
constexpr int kNodes = 10000;
// Also the stride of the flat weights vectors: input k of node i sits at i * kInputs + k.
constexpr int kInputs = 8;
constexpr int kTransforms = 7; // root, motion, start, stop, target, left and right foot
// The inputs' outputs come from a pool the size of a few mixers' temporaries, so that both sides
// blend from the cache as a mixer does, not from memory.
constexpr int kPool = 128;

// 17 and 128 share no factor, so the eight inputs of one node are eight different pool entries:
// node 0 reads 0, 17, 34 and so on up to 119, and node 3 wraps at k = 7, where 15 + 119 = 134
// gives 6. Both frames must pick through this function, or they would blend different values.
size_t InputAt(int i, int k)
{
    return size_t((i * 5 + k * 17) % kPool);
}

// Input k of node i: its weight, and its values (all different per input and node).
float WeightOf(int i, int k)
{
    // The weights run from 0.02 to 0.12. For one node the eight remainders all differ, so its
    // weights add up to between 0.44 and 0.68, never to 1: node 0 has remainders 0, 3, 6, 9, 1, 4,
    // 7 and 10, which give 0.16 + 0.40 = 0.56. The blend's end therefore has a missing share to
    // deal with at each node.
    return 0.02f + 0.01f * float((i + 3 * k) % 11);
}

// Depends on i and k alone, so MakeEngineNodes and MakePeerNodes can each call it and get the same
// values without sharing any data. For i = 1, k = 1 the two factors are a = 0.08 and b = 0.30.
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
    // Counts through the transforms and shifts position, angle and axis, so that no two of the
    // seven are alike within one input. A blend that mixed two of them up would then fail in
    // Agree.
    int t = 0;
    for (va::xform* x : {&o.m_RootX, &o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_TargetX,
                         &o.m_LeftFootDeltaX, &o.m_RightFootDeltaX})
    {
        x->t = Vector3f(a + float(t), b, -a * float(t));
        // The axis has a fixed x of 1, so its length is never zero and normalize cannot divide by
        // zero.
        const glm::quat q =
            glm::angleAxis(0.3f * a + 0.2f * float(t) + b, glm::normalize(glm::vec3(1.0f, b + float(t), a - 0.5f)));
        // Every other input stores its turn negated: the blend must take it on the sum's side.
        const float sign = (i + k) % 2 == 0 ? 1.0f : -1.0f;
        x->q = Quaternionf(sign * q.x, sign * q.y, sign * q.z, sign * q.w);
        ++t;
    }
    return o;
}

struct EngineNodes
{
    // Sized once here, so that the timed frames write into existing records and do not allocate.
    std::vector<va::MotionOutput> outputs = std::vector<va::MotionOutput>(kNodes);
    std::vector<va::MotionOutput> inputs;
    std::vector<float> weights;
};
EngineNodes MakeEngineNodes()
{
    EngineNodes nodes;
    for (int n = 0; n < kPool; ++n)
        nodes.inputs.push_back(InputOf(n, n % kInputs));
    // Node outside, input inside: this push order is what makes the index i * kInputs + k in
    // EngineFrame valid.
    for (int i = 0; i < kNodes; ++i)
        for (int k = 0; k < kInputs; ++k)
            nodes.weights.push_back(WeightOf(i, k));
    return nodes;
}

// Runs the begin, node, end sequence once for each node. The inputs and weights are only read, and
// each output is begun anew, so the same nodes can be run through frame after frame.
void EngineFrame(EngineNodes& nodes)
{
    const va::HumanPartMask full = va::HumanPartMask::FullBody();
    for (int i = 0; i < kNodes; ++i)
    {
        va::MotionOutput& output = nodes.outputs[size_t(i)];
        va::MotionOutputBlendBegin(output);
        // The end call takes the total weight as an argument, so it is added up here alongside the
        // node calls.
        float sum = 0.0f;
        for (int k = 0; k < kInputs; ++k)
        {
            const float w = nodes.weights[size_t(i) * kInputs + size_t(k)];
            sum += w;
            va::MotionOutputBlendNode(output, nodes.inputs[InputAt(i, k)], w, true, true, full);
        }
        // Gets the same two flags and the same mask as the node calls above, so that what was
        // summed is also what is finished.
        va::MotionOutputBlendEnd(output, true, true, full, sum);
    }
}

// The peer: the same values in plain glm records.
struct PeerMotion
{
    glm::vec3 velocity, angularVelocity;
    // Both arrays follow the order of the initializer lists in MakePeerNodes and Agree. A change
    // of order in one list has to be made in the other too, or different transforms get compared.
    glm::vec3 t[kTransforms];
    glm::quat q[kTransforms];
    // The speeds are stored as left T, left Q, right T, right Q.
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
            // The same arguments as in MakeEngineNodes, so entry n of both pools holds the same
            // motion.
            const va::MotionOutput o = InputOf(n, n % kInputs);
            PeerMotion p;
            p.velocity = glm::vec3(o.m_Velocity.x, o.m_Velocity.y, o.m_Velocity.z);
            p.angularVelocity = glm::vec3(o.m_AngularVelocity.x, o.m_AngularVelocity.y, o.m_AngularVelocity.z);
            int t = 0;
            for (const va::xform* x : {&o.m_RootX, &o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_TargetX,
                                       &o.m_LeftFootDeltaX, &o.m_RightFootDeltaX})
            {
                p.t[t] = glm::vec3(x->t.x, x->t.y, x->t.z);
                // glm's constructor takes w first, while Quaternionf is built from x, y, z, w.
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

// Clears each output, adds up the eight weighted inputs, then finishes by kind: rotations are
// topped up and normalised, the gravity and pivot weights become averages, and velocities and
// positions stay plain weighted sums that shrink with the total weight.
void PeerFrame(PeerNodes& nodes)
{
    for (int i = 0; i < kNodes; ++i)
    {
        PeerMotion& out = nodes.outputs[size_t(i)];
        out.velocity = out.angularVelocity = glm::vec3(0.0f);
        for (int t = 0; t < kTransforms; ++t)
        {
            out.t[t] = glm::vec3(0.0f);
            // All zero, not the identity: an identity here would enter the sum as if it were a
            // further input of weight 1.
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
                // q and -q are the same rotation, but adding them cancels. An input whose dot with
                // the running sum is negative is therefore subtracted: with a dot of -0.3 and w =
                // 0.05 it goes in as -0.05 * q. std::signbit also takes a dot of -0.0 as negative,
                // which a test for less than zero would not.
                out.q[t] += std::signbit(glm::dot(in.q[t], out.q[t])) ? -w * in.q[t] : w * in.q[t];
            }
            // The speeds take the largest input value and ignore the weights. Nothing is summed or
            // rounded, which is why Agree can compare them for exact equality.
            for (int s = 0; s < 4; ++s)
                out.speeds[s] = std::fmax(out.speeds[s], in.speeds[s]);
        }
        // The weight the inputs leave open goes to the identity rotation. Node 0 has a sum of
        // 0.56, so the identity enters with 0.44. Without it, normalising would scale even a
        // single input of weight 0.1 up to its full turn.
        const glm::quat missing(glm::clamp(1.0f - sum, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
        for (int t = 0; t < kTransforms; ++t)
            out.q[t] = glm::normalize(out.q[t] + missing);
        // Turns the two weighted sums into averages, for node 0 by dividing by 0.56. With a total
        // of zero they stay at 0 instead of becoming NaN.
        if (sum > 0.0f)
        {
            out.gravityWeight /= sum;
            out.feetPivotWeight /= sum;
        }
    }
}

// Runs one frame of each side on freshly built nodes, so the records that are timed later are not
// touched by the check.
bool Agree()
{
    EngineNodes engine = MakeEngineNodes();
    PeerNodes peer = MakePeerNodes();
    EngineFrame(engine);
    PeerFrame(peer);
    // The tolerance grows with the expected length: a vector of length 3 may be off by 4e-6. The
    // scalars and quaternion parts below use a fixed 1e-6.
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
            // Compared part by part, so a negated quaternion counts as a difference even though it
            // is the same rotation. Both sides have to settle on the same sign.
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
    // No return is needed: after SkipWithError the range loop below runs no iteration.
    if (!Agree())
        state.SkipWithError("the engine's blend and the glm loop disagree");
    EngineNodes nodes = MakeEngineNodes();
    for (auto _ : state)
    {
        EngineFrame(nodes);
        benchmark::ClobberMemory();
    }
    // Counts node states, 10,000 an iteration, so the reported rate is per node. The cast comes
    // first to keep the product in 64 bits.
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

// The two strings have to match the names of the benchmark functions, so renaming one means
// changing it here too.
BENCHMARK_COMPARE("BM_MotionBlend_Engine", "BM_MotionBlend_Glm", "<=1.0");

// ---- the value arrays' blend

constexpr int kBlendValues = 100; // of each of the four blended kinds
constexpr int kBlendInputs = 8;

struct ValueBlend
{
    velkran::ValueArray inputs[kBlendInputs];
    velkran::ValueArrayMask masks[kBlendInputs];
    float weights[kBlendInputs];
    velkran::ValueArray defaults, output;
    velkran::ValueArrayMask outputMask;
    // The weight gathered so far for each value, filled by the node calls and read by the end
    // call. It has to be kept per value because the masks give each value a different set of
    // inputs.
    velkran::ValueArrayWeight sums;
};

ValueBlend MakeValueBlend()
{
    ValueBlend blend;
    const auto size = [](velkran::ValueArray& values)
    {
        values.m_PositionValues.resize(kBlendValues);
        values.m_QuaternionValues.resize(kBlendValues);
        values.m_ScaleValues.resize(kBlendValues);
        values.m_FloatValues.resize(kBlendValues);
    };
    const auto sizeMask = [](velkran::ValueArrayMask& mask)
    {
        mask.m_PositionValues.assign(kBlendValues, 0);
        mask.m_QuaternionValues.assign(kBlendValues, 0);
        mask.m_ScaleValues.assign(kBlendValues, 0);
        mask.m_FloatValues.assign(kBlendValues, 0);
    };
    // k shifts the phase, so each input gets its own curve. The quaternion's x and w are the sine
    // and cosine of the same angle, so its length is at least 1 and the division by n is always
    // defined.
    const auto fill = [](velkran::ValueArray& values, int k)
    {
        for (int i = 0; i < kBlendValues; ++i)
        {
            const float a = float(k) * 0.7f + float(i) * 0.13f;
            values.m_PositionValues[size_t(i)] = Vector3f(std::sin(a), std::cos(a * 1.3f), a * 0.01f);
            Quaternionf q(std::sin(a), std::cos(a * 0.7f), std::sin(a * 1.9f), std::cos(a));
            const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            values.m_QuaternionValues[size_t(i)] = Quaternionf(q.x / n, q.y / n, q.z / n, q.w / n);
            values.m_ScaleValues[size_t(i)] = Vector3f(1.0f + 0.1f * std::sin(a), 1.0f, 1.0f - 0.05f * std::cos(a));
            values.m_FloatValues[size_t(i)] = std::sin(a * 2.1f);
        }
    };
    for (int k = 0; k < kBlendInputs; ++k)
    {
        size(blend.inputs[k]);
        fill(blend.inputs[k], k);
        sizeMask(blend.masks[k]);
        // Each input leaves out every (k + 3)-th value of each kind.
        for (int i = 0; i < kBlendValues; ++i)
        {
            // Value 12 is missing from inputs 0, 1 and 3, whose divisors are 3, 4 and 6. Value 0
            // is missing from all eight and is the only such value, so it covers the case of a
            // value that no input writes.
            const uint8_t on = i % (k + 3) == 0 ? 0 : 1;
            // All four kinds get the same mask. PlainBlendFrame relies on this, as it reads the
            // position mask alone.
            blend.masks[k].m_PositionValues[size_t(i)] = on;
            blend.masks[k].m_QuaternionValues[size_t(i)] = on;
            blend.masks[k].m_ScaleValues[size_t(i)] = on;
            blend.masks[k].m_FloatValues[size_t(i)] = on;
        }
        blend.weights[k] = float(k + 1) / 40.0f; // 0.9 in all: the defaults top up
    }
    size(blend.defaults);
    // One step past the last input's k, so the defaults differ from each input and a missing
    // top-up would show.
    fill(blend.defaults, kBlendInputs);
    size(blend.output);
    sizeMask(blend.outputMask);
    blend.sums.m_PositionValues.assign(kBlendValues, 0.0f);
    blend.sums.m_QuaternionValues.assign(kBlendValues, 0.0f);
    blend.sums.m_ScaleValues.assign(kBlendValues, 0.0f);
    blend.sums.m_FloatValues.assign(kBlendValues, 0.0f);
    return blend;
}

void EngineValueBlend(ValueBlend& blend)
{
    // Only the mask is handed over here. The output and the sums still hold the previous
    // iteration's numbers when the node calls start.
    velkran::ValueArrayBlendBegin(blend.outputMask);
    for (int k = 0; k < kBlendInputs; ++k)
        velkran::ValueArrayBlendNode(blend.output, blend.sums, blend.outputMask, blend.inputs[k], blend.masks[k],
                                     blend.weights[k]);
    velkran::ValueArrayBlendEnd(blend.output, blend.outputMask, blend.sums, &blend.defaults);
}

// The same blend written plainly, value by value: the weighted sums over the inputs whose masks
// hold the value, rotations turned to the running sum's side, topped up from the defaults below a
// sum of 1, rotations divided by their std::sqrt length.
struct PlainValueBlend
{
    std::vector<float> positions, rotations, scales, floats; // 3, 4, 3 and 1 a value
    std::vector<uint8_t> written;                            // whether any input held the value
};

// Gathers one value over all inputs in locals and stores it once at the end, so the input loop is
// inside the value loop, the reverse of EngineValueBlend's call order.
void PlainBlendFrame(const ValueBlend& blend, PlainValueBlend& out)
{
    // Clears what the last frame left, so a value without inputs reads as zero. Once the vectors
    // have their size, assign reuses their memory.
    out.positions.assign(size_t(kBlendValues) * 3, 0.0f);
    out.rotations.assign(size_t(kBlendValues) * 4, 0.0f);
    out.scales.assign(size_t(kBlendValues) * 3, 0.0f);
    out.floats.assign(size_t(kBlendValues), 0.0f);
    out.written.assign(size_t(kBlendValues), 0);
    for (int i = 0; i < kBlendValues; ++i)
    {
        const size_t v = size_t(i);
        float p[3] = {0, 0, 0}, q[4] = {0, 0, 0, 0}, sc[3] = {0, 0, 0}, f = 0.0f, sum = 0.0f;
        bool any = false;
        for (int k = 0; k < kBlendInputs; ++k)
        {
            if (blend.masks[k].m_PositionValues[v] == 0)
                continue;
            // Kept apart from the sum, so that an input of weight 0 would still count as having
            // written the value.
            any = true;
            const float w = blend.weights[k];
            sum += w;
            const Vector3f& ip = blend.inputs[k].m_PositionValues[v];
            const Vector3f& is = blend.inputs[k].m_ScaleValues[v];
            const Quaternionf& iq = blend.inputs[k].m_QuaternionValues[v];
            for (int c = 0; c < 3; ++c)
            {
                p[c] = p[c] + ip[c] * w;
                sc[c] = sc[c] + is[c] * w;
            }
            // Float addition depends on its grouping. Near zero, another grouping could round to
            // the other sign and turn the input the other way.
            const float dot = (q[0] * iq.x + q[1] * iq.y) + (q[2] * iq.z + q[3] * iq.w);
            const float sw = std::signbit(dot) ? -w : w;
            q[0] += iq.x * sw, q[1] += iq.y * sw, q[2] += iq.z * sw, q[3] += iq.w * sw;
            f = f + blend.inputs[k].m_FloatValues[v] * w;
        }
        // Value 0 ends here and stays unwritten. Without this its sum of 0 would let the defaults
        // fill it completely.
        if (!any)
            continue;
        out.written[v] = 1;
        // Value 1 is held by all inputs, so its sum is 0.9 and the defaults add 0.1. Value 12
        // lacks the weights 0.025, 0.05 and 0.1, so its sum is 0.725 and the defaults add 0.275. A
        // sum of 1 or more is left as it is, not divided down.
        if (sum < 1.0f)
        {
            const float rest = 1.0f - sum;
            const Vector3f& dp = blend.defaults.m_PositionValues[v];
            const Vector3f& ds = blend.defaults.m_ScaleValues[v];
            const Quaternionf& dq = blend.defaults.m_QuaternionValues[v];
            for (int c = 0; c < 3; ++c)
            {
                p[c] = p[c] + dp[c] * rest;
                sc[c] = sc[c] + ds[c] * rest;
            }
            // The default rotation is turned to the sum's side as well, unlike the identity in
            // PeerFrame, which is added as it stands.
            const float dot = (q[0] * dq.x + q[1] * dq.y) + (q[2] * dq.z + q[3] * dq.w);
            const float sw = std::signbit(dot) ? -rest : rest;
            q[0] += dq.x * sw, q[1] += dq.y * sw, q[2] += dq.z * sw, q[3] += dq.w * sw;
            f = f + blend.defaults.m_FloatValues[v] * rest;
        }
        // Cannot be zero with these inputs: each unit rotation is added on the sum's side with a
        // positive weight, so the sum never gets shorter than its first term.
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (int c = 0; c < 3; ++c)
        {
            out.positions[v * 3 + size_t(c)] = p[c];
            out.scales[v * 3 + size_t(c)] = sc[c];
        }
        for (int c = 0; c < 4; ++c)
            out.rotations[v * 4 + size_t(c)] = q[c] / length;
        out.floats[v] = f;
    }
}

bool ValueBlendsAgree()
{
    ValueBlend blend = MakeValueBlend();
    EngineValueBlend(blend);
    PlainValueBlend plain;
    PlainBlendFrame(blend, plain);
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f; };
    for (size_t i = 0; i < size_t(kBlendValues); ++i)
    {
        // Both sides must agree on which values were written at all. The rotation mask stands for
        // the other kinds, which share its pattern.
        if ((blend.outputMask.m_QuaternionValues[i] != 0) != (plain.written[i] != 0))
            return false;
        // For an unwritten value there is no result to compare, so the engine's output is not
        // looked at.
        if (plain.written[i] == 0)
            continue;
        const Quaternionf& q = blend.output.m_QuaternionValues[i];
        for (int c = 0; c < 3; ++c)
            if (!near(blend.output.m_PositionValues[i][c], plain.positions[i * 3 + size_t(c)]) ||
                !near(blend.output.m_ScaleValues[i][c], plain.scales[i * 3 + size_t(c)]))
                return false;
        if (!near(q.x, plain.rotations[i * 4]) || !near(q.y, plain.rotations[i * 4 + 1]) ||
            !near(q.z, plain.rotations[i * 4 + 2]) || !near(q.w, plain.rotations[i * 4 + 3]) ||
            !near(blend.output.m_FloatValues[i], plain.floats[i]))
            return false;
    }
    return true;
}

void BM_ValueArrayBlend_Engine(benchmark::State& state)
{
    if (!ValueBlendsAgree())
        state.SkipWithError("the value arrays' blend and the plain loop disagree");
    ValueBlend blend = MakeValueBlend();
    for (auto _ : state)
    {
        EngineValueBlend(blend);
        benchmark::DoNotOptimize(blend.output.m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
    // 100 values of four kinds, so 400 items an iteration. The plain benchmark counts the same
    // way, which keeps the two rates comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlendValues * 4);
}
BENCHMARK(BM_ValueArrayBlend_Engine);

void BM_ValueArrayBlend_Plain(benchmark::State& state)
{
    const ValueBlend blend = MakeValueBlend();
    PlainValueBlend out;
    // An untimed first run gives the vectors in out their size, so the timed runs do not pay for
    // allocation.
    PlainBlendFrame(blend, out);
    for (auto _ : state)
    {
        PlainBlendFrame(blend, out);
        benchmark::DoNotOptimize(out.rotations.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlendValues * 4);
}
BENCHMARK(BM_ValueArrayBlend_Plain);

BENCHMARK_COMPARE("BM_ValueArrayBlend_Engine", "BM_ValueArrayBlend_Plain", "<=0.5");
} // namespace
