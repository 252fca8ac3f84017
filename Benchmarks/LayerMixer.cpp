// One evaluation of a layer mixer of four layers (override, masked override, additive, masked
// additive) over 300 transform positions and 100 floats, each layer a node that writes fixed
// values. Beside it a flat glm loop doing the same blends under the same masks. Both are checked to
// agree within 1e-6 before anything is timed. A third run times the layers' own evaluations alone
// (each into a node state of its own, as the mixer evaluates them), which the flat loop leaves out.
// Beside them, the value arrays' layer add of 400 values (100 each of positions, rotations, scales
// and floats) from 8 masked layers, override and additive in turn, through ValueArrayAdd, against a
// plain scalar loop of the same steps with std::sqrt normalisation; checked within 1e-6 first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace
{
constexpr int kPositions = 300;
constexpr int kFloats = 100;
constexpr int kLayers = 4;
// Indexed by layer, like the two arrays below. Layer 0 must stay an unmasked override of weight 1:
// the peer loop copies it outright without looking at these entries.
const float kWeights[kLayers] = {1.0f, 0.5f, 0.5f, 0.25f};
const bool kAdditive[kLayers] = {false, false, true, true};
const bool kMasked[kLayers] = {false, true, false, true};

// Repeatable values between -1 and 1. The defaults use layer number 9, which no real layer has, so
// a default left in the result by mistake would differ from the layers' values.
float ValueOf(int layer, int index)
{
    return std::sin(float(layer) * 1.3f + float(index) * 0.37f);
}

// A layer: writes its values everywhere (its mask, if any, is the mixer's record).
class LayerNode : public AnimationPlayable
{
public:
    velkran::ValueArray m_Values;
    velkran::ValueArrayMask m_All;
    // Fills only positions and floats, the two kinds the scene's constant declares. The arrays
    // behind output belong to the caller and must already have their sizes.
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
    {
        output.m_Values->m_PositionValues = m_Values.m_PositionValues;
        output.m_Values->m_FloatValues = m_Values.m_FloatValues;
        output.m_Mask->m_PositionValues = m_All.m_PositionValues;
        output.m_Mask->m_FloatValues = m_All.m_FloatValues;
    }
};

// The scene holds pointers into itself: the evaluation to defaults, the mixer to everyOther and
// the output to values and mask. It must therefore stay where it was built and not be copied or
// moved.
struct Scene
{
    velkran::ValueArrayConstantHolder constant;
    velkran::ValueArray defaults;
    AnimationPlayableEvaluationConstant evaluation;
    LayerNode layers[kLayers];
    velkran::ValueArrayMask everyOther; // the masked layers' values: the even ones
    AnimationLayerMixerPlayable mixer;
    velkran::ValueArray values;
    velkran::ValueArrayMask mask;
    AnimationNodeState output;
    // The layers' evaluations alone.
    velkran::ValueArray layerValues[kLayers];
    velkran::ValueArrayMask layerMasks[kLayers];
    // One state per layer, so that the layers can be evaluated without the mixer and without
    // writing over one another.
    AnimationNodeState layerStates[kLayers];
    // The peer's rows.
    std::vector<glm::vec3> peerLayerPositions[kLayers], peerPositions;
    std::vector<float> peerLayerFloats[kLayers], peerFloats;

    Scene()
    {
        for (int i = 0; i < kPositions + kFloats; ++i)
        {
            velkran::ValueConstant value;
            value.m_Type = i < kPositions ? velkran::kPositionType : velkran::kFloatType;
            // The index counts within its own kind: entry 299 is position 299, and entry 300 is
            // float 0.
            value.m_Index = uint32_t(i < kPositions ? i : i - kPositions);
            constant.Append(value);
        }
        // The arrays and masks are sized from the constant, so it must be complete before the
        // first of them is created.
        defaults = velkran::CreateValueArray(*constant);
        for (int i = 0; i < kPositions; ++i)
            defaults.m_PositionValues[size_t(i)] = Vector3f(ValueOf(9, i), ValueOf(9, i + 1), ValueOf(9, i + 2));
        for (int i = 0; i < kFloats; ++i)
            defaults.m_FloatValues[size_t(i)] = ValueOf(9, kPositions + i);
        evaluation.m_ValuesConstant = constant.get();
        evaluation.m_DefaultValues = &defaults;
        // Only even entries are switched on; the odd ones must be 0 as created, since the peer
        // skips them by stepping two at a time.
        everyOther = velkran::CreateValueArrayMask(*constant);
        for (size_t i = 0; i < everyOther.m_PositionValues.size(); i += 2)
            everyOther.m_PositionValues[i] = 1;
        for (size_t i = 0; i < everyOther.m_FloatValues.size(); i += 2)
            everyOther.m_FloatValues[i] = 1;
        for (int l = 0; l < kLayers; ++l)
        {
            LayerNode& node = layers[l];
            node.m_Values = velkran::CreateValueArray(*constant);
            node.m_All = velkran::CreateValueArrayMask(*constant);
            for (int i = 0; i < kPositions; ++i)
                node.m_Values.m_PositionValues[size_t(i)] =
                    Vector3f(ValueOf(l, i), ValueOf(l, i + 1), ValueOf(l, i + 2));
            for (int i = 0; i < kFloats; ++i)
                node.m_Values.m_FloatValues[size_t(i)] = ValueOf(l, kPositions + i);
            std::fill(node.m_All.m_PositionValues.begin(), node.m_All.m_PositionValues.end(), uint8_t(1));
            std::fill(node.m_All.m_FloatValues.begin(), node.m_All.m_FloatValues.end(), uint8_t(1));
            // The layer number is also the mixer's input number, so the weight, the additive flag
            // and the mask set below all belong to this node.
            Playable::Connect(&node, &mixer, 0, l);
            mixer.SetInputWeight(l, kWeights[l]);
            mixer.GetParameters(size_t(l))->m_Additive = kAdditive[l];
            // A null mask stands for a layer that applies to every value; the peer walks such
            // layers with a step of 1.
            mixer.GetParameters(size_t(l))->m_ValueMask = kMasked[l] ? &everyOther : nullptr;
            // The peer's rows are copied from the node's own values, so both sides blend the same
            // input bit for bit.
            for (const Vector3f& p : node.m_Values.m_PositionValues)
                peerLayerPositions[l].push_back(glm::vec3(p.x, p.y, p.z));
            peerLayerFloats[l] = node.m_Values.m_FloatValues.ToVector();
        }
        peerPositions.resize(kPositions);
        peerFloats.resize(kFloats);
        // Comes after all the inputs are connected, since the allocation goes down through the
        // connected nodes.
        mixer.AnimationPlayableAllocateRecursive(evaluation);
        // Copying the defaults gives the output its sizes, which the layers' and the mixer's
        // writes rely on.
        values = defaults;
        mask = velkran::CreateValueArrayMask(*constant);
        output.m_Values = &values;
        output.m_Mask = &mask;
        for (int l = 0; l < kLayers; ++l)
        {
            layerValues[l] = defaults;
            layerMasks[l] = velkran::CreateValueArrayMask(*constant);
            layerStates[l].m_Values = &layerValues[l];
            layerStates[l].m_Mask = &layerMasks[l];
        }
    }

    // Does only what the layers cost: the same nodes and the same evaluation constant, but no
    // blending, so its time can be set against that of RunEngine.
    void RunLayerEvaluations()
    {
        for (int l = 0; l < kLayers; ++l)
        {
            AnimationPlayableEvaluateBegin(layerStates[l]);
            layers[l].ProcessAnimation(evaluation, layerStates[l]);
        }
    }

    // One whole frame: the node state is begun, filled by the mixer and ended, in that order and
    // on the same output.
    void RunEngine()
    {
        AnimationPlayableEvaluateBegin(output);
        mixer.ProcessAnimation(evaluation, output);
        AnimationPlayableEvaluateEnd(evaluation, output);
    }

    // The same layers: the first replaces the defaults; an override blends from what is there
    // towards its value; an additive layer adds its value (a difference from its clips' reference
    // poses) by its weight.
    template<class T>
    static void PeerSection(std::vector<T>& out, const std::vector<T> (&layers)[kLayers])
    {
        const size_t count = out.size();
        // Starting each run from layer 0 throws away the last run's result; otherwise the additive
        // layers would pile up over the iterations.
        for (size_t i = 0; i < count; ++i)
            out[i] = layers[0][i];
        for (int l = 1; l < kLayers; ++l)
        {
            const float w = kWeights[l];
            // With layer values 0.8, 0.2, 0.4 and 0.4, an even element goes 0.8, then 0.5 (halfway
            // to 0.2), then 0.7 (+0.4 * 0.5), then 0.8 (+0.4 * 0.25). An odd element skips the two
            // masked layers and ends at 0.8 + 0.2 = 1.0.
            const size_t step = kMasked[l] ? 2 : 1;
            const T* from = layers[l].data();
            T* to = out.data();
            if (kAdditive[l])
                for (size_t i = 0; i < count; i += step)
                    to[i] = to[i] + from[i] * w;
            else
                for (size_t i = 0; i < count; i += step)
                    to[i] = to[i] + (from[i] - to[i]) * w;
        }
    }
    void RunPeer()
    {
        PeerSection(peerPositions, peerLayerPositions);
        PeerSection(peerFloats, peerLayerFloats);
    }

    // Compares absolute differences per component. It also runs both sides once, so their memory
    // has been touched before timing starts.
    bool Agree()
    {
        RunEngine();
        RunPeer();
        for (int i = 0; i < kPositions; ++i)
        {
            const Vector3f& a = values.m_PositionValues[size_t(i)];
            const glm::vec3& b = peerPositions[size_t(i)];
            if (std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f || std::fabs(a.z - b.z) > 1e-6f)
                return false;
        }
        for (int i = 0; i < kFloats; ++i)
        {
            if (std::fabs(values.m_FloatValues[size_t(i)] - peerFloats[size_t(i)]) > 1e-6f)
                return false;
        }
        return true;
    }
};

void BM_LayerMixer_Engine(benchmark::State& state)
{
    // Each call builds and checks a scene of its own, outside the timed loop. The library may call
    // this function several times while it settles the iteration count.
    Scene scene;
    if (!scene.Agree())
    {
        state.SkipWithError("the layer mixer and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        scene.RunEngine();
        benchmark::DoNotOptimize(scene.values.m_FloatValues.data());
    }
}
BENCHMARK(BM_LayerMixer_Engine)->Unit(benchmark::kMicrosecond);

void BM_LayerMixer_Glm(benchmark::State& state)
{
    Scene scene;
    if (!scene.Agree())
    {
        state.SkipWithError("the layer mixer and the plain loop disagree");
        return;
    }
    for (auto _ : state)
    {
        scene.RunPeer();
        benchmark::DoNotOptimize(scene.peerFloats.data());
    }
}
BENCHMARK(BM_LayerMixer_Glm)->Unit(benchmark::kMicrosecond);

// Not compared: the share of the engine's run that is the layers' own evaluations.
void BM_LayerMixer_LayerEvaluations(benchmark::State& state)
{
    // No agreement check here, as this run computes no blend that could be compared.
    Scene scene;
    for (auto _ : state)
    {
        scene.RunLayerEvaluations();
        benchmark::DoNotOptimize(scene.layerValues[kLayers - 1].m_FloatValues.data());
    }
}
BENCHMARK(BM_LayerMixer_LayerEvaluations)->Unit(benchmark::kMicrosecond);
// ---- the value arrays' layer add

constexpr int kAddValues = 100; // of each of the four kinds
constexpr int kAddLayers = 8;

// The input of both sides, plus the engine's output. Only result and pending change during a pass;
// layers, masks, weights and defaults stay as made, so each pass does the same work.
struct ValueLayers
{
    velkran::ValueArray layers[kAddLayers];
    velkran::ValueArrayMask masks[kAddLayers];
    float weights[kAddLayers];
    velkran::ValueArray defaults, result;
    velkran::ValueArrayMask pending;
};

void SizeValues(velkran::ValueArray& values)
{
    values.m_PositionValues.resize(kAddValues);
    values.m_QuaternionValues.resize(kAddValues);
    values.m_ScaleValues.resize(kAddValues);
    values.m_FloatValues.resize(kAddValues);
}

// Fills from a phase that depends on l and i. The arrays must have been sized by SizeValues first.
void FillValues(velkran::ValueArray& values, int l)
{
    for (int i = 0; i < kAddValues; ++i)
    {
        const float a = float(l) * 0.9f + float(i) * 0.11f;
        values.m_PositionValues[size_t(i)] = Vector3f(std::sin(a), std::cos(a * 1.7f), a * 0.02f);
        const float x = std::sin(a) * 0.3f, y = std::cos(a * 0.5f) * 0.3f, z = std::sin(a * 1.3f) * 0.3f;
        // x, y and z are at most 0.3 in size, so their squares sum to at most 0.27 and the root is
        // taken of at least 0.73. The rotation is of unit length and w is never near zero.
        const float w = std::sqrt(1.0f - x * x - y * y - z * z);
        // Layers 2 and 5 and the defaults (l = 8) get a negative w. Override layer 2 then meets a
        // rotation with a negative dot product, which puts the sign alignment to the test.
        values.m_QuaternionValues[size_t(i)] = Quaternionf(x, y, z, l % 3 == 2 ? -w : w);
        values.m_ScaleValues[size_t(i)] = Vector3f(1.0f + 0.2f * std::sin(a), 1.0f, 1.0f);
        values.m_FloatValues[size_t(i)] = std::cos(a * 2.3f);
    }
}

bool AdditiveLayer(int l)
{
    return l % 2 == 1;
}

ValueLayers MakeValueLayers()
{
    ValueLayers v;
    const auto sizeMask = [](velkran::ValueArrayMask& mask, uint8_t value)
    {
        mask.m_PositionValues.assign(kAddValues, value);
        mask.m_QuaternionValues.assign(kAddValues, value);
        mask.m_ScaleValues.assign(kAddValues, value);
        mask.m_FloatValues.assign(kAddValues, value);
    };
    for (int l = 0; l < kAddLayers; ++l)
    {
        SizeValues(v.layers[l]);
        FillValues(v.layers[l], l);
        sizeMask(v.masks[l], 0);
        // Layer l leaves out every (l + 2)-th value of each kind; the first holds every value.
        for (int i = 0; i < kAddValues; ++i)
        {
            // The whole condition before the question mark picks 0. Layer 1 leaves out 0, 3, 6 and
            // so on, layer 2 leaves out 0, 4, 8. Value 0 is left out by every layer but the first,
            // so it must end as layer 0's value.
            const uint8_t on = l != 0 && i % (l + 2) == 0 ? 0 : 1;
            v.masks[l].m_PositionValues[size_t(i)] = on;
            v.masks[l].m_QuaternionValues[size_t(i)] = on;
            v.masks[l].m_ScaleValues[size_t(i)] = on;
            v.masks[l].m_FloatValues[size_t(i)] = on;
        }
        // Layers 1 to 7 weigh 0.3, 0.4, 0.5, 0.2, 0.3, 0.4 and 0.5. Only layer 0 has weight 1, so
        // it alone takes the plain loop's replacing branch.
        v.weights[l] = l == 0 ? 1.0f : 0.2f + 0.1f * float(l % 4);
    }
    SizeValues(v.defaults);
    // The number after the last layer, so the defaults share no layer's values.
    FillValues(v.defaults, kAddLayers);
    // Sized but not filled: layer 0 covers every value, so each one is written during the pass.
    SizeValues(v.result);
    sizeMask(v.pending, 1);
    return v;
}

void EngineValueLayers(ValueLayers& v)
{
    // Set again at the start of every pass, because the one mask goes through all eight calls and
    // a pass must not begin with the state the last one left. The calls must go in layer order,
    // since blends and additions do not commute.
    velkran::SetValueMask(v.pending, true);
    for (int l = 0; l < kAddLayers; ++l)
        velkran::ValueArrayAdd(v.defaults, v.layers[l], v.masks[l], v.weights[l], AdditiveLayer(l), v.result,
                               v.pending);
}

// The same layers written plainly, value by value: the first writer starts from the defaults, an
// override blends towards its value (rotations aligned, normalised by std::sqrt), an additive layer
// adds its value by its weight (rotations composed with the weighted, normalised layer rotation).
struct PlainValueLayers
{
    std::vector<float> positions, rotations, scales, floats;
};

void PlainLayersFrame(const ValueLayers& v, PlainValueLayers& out)
{
    // The sizes never change, so these allocate on the first call only; later calls reuse the
    // memory.
    out.positions.resize(size_t(kAddValues) * 3);
    out.rotations.resize(size_t(kAddValues) * 4);
    out.scales.resize(size_t(kAddValues) * 3);
    out.floats.resize(size_t(kAddValues));
    const auto unit = [](float q[4])
    {
        // The sum is grouped in pairs, as in the dot product below, since the grouping decides how
        // floats round. The length must not be zero.
        const float length = std::sqrt((q[0] * q[0] + q[1] * q[1]) + (q[2] * q[2] + q[3] * q[3]));
        for (int c = 0; c < 4; ++c)
            q[c] /= length;
    };
    for (int i = 0; i < kAddValues; ++i)
    {
        const size_t at = size_t(i);
        const Vector3f& dp = v.defaults.m_PositionValues[at];
        const Vector3f& ds = v.defaults.m_ScaleValues[at];
        const Quaternionf& dq = v.defaults.m_QuaternionValues[at];
        // Values are the outer loop and layers the inner one, so the running result lives in these
        // locals and is stored once at the end.
        float p[3] = {dp.x, dp.y, dp.z}, s[3] = {ds.x, ds.y, ds.z}, q[4] = {dq.x, dq.y, dq.z, dq.w};
        float f = v.defaults.m_FloatValues[at];
        for (int l = 0; l < kAddLayers; ++l)
        {
            // The position mask stands for all four kinds, which holds because MakeValueLayers
            // gives them equal masks. Masks that differ by kind would need a test for each.
            if (v.masks[l].m_PositionValues[at] == 0)
                continue;
            const float w = v.weights[l];
            const Vector3f& lp = v.layers[l].m_PositionValues[at];
            const Vector3f& ls = v.layers[l].m_ScaleValues[at];
            const Quaternionf& lq = v.layers[l].m_QuaternionValues[at];
            const float lf = v.layers[l].m_FloatValues[at];
            if (AdditiveLayer(l))
            {
                for (int c = 0; c < 3; ++c)
                {
                    p[c] = p[c] + lp[c] * w;
                    s[c] = s[c] + ls[c] * w;
                }
                // Scaling x, y and z but not w, then normalising, weakens the rotation. For (0, 0,
                // 0.3, 0.954) at weight 0.5 it gives z = 0.155, a turn of about 17.9 degrees in
                // place of 34.9. Weight 0 would leave no turn. As w is kept, the length cannot
                // reach zero.
                float d[4] = {lq.x * w, lq.y * w, lq.z * w, lq.w};
                unit(d);
                // The quaternion product q * d, with the running rotation on the left; swapping
                // the two gives another result. It goes into r first because each component reads
                // all of the old q. The product of two unit quaternions is again of unit length
                // but for rounding, so it is not normalised.
                const float r[4] = {q[3] * d[0] + q[0] * d[3] + q[1] * d[2] - q[2] * d[1],
                                    q[3] * d[1] + q[1] * d[3] + q[2] * d[0] - q[0] * d[2],
                                    q[3] * d[2] + q[2] * d[3] + q[0] * d[1] - q[1] * d[0],
                                    q[3] * d[3] - q[0] * d[0] - q[1] * d[1] - q[2] * d[2]};
                for (int c = 0; c < 4; ++c)
                    q[c] = r[c];
                f = lf * w + f;
            }
            else if (w < 1.0f)
            {
                for (int c = 0; c < 3; ++c)
                {
                    p[c] = p[c] + (lp[c] - p[c]) * w;
                    s[c] = s[c] + (ls[c] - s[c]) * w;
                }
                const float dot = (lq.x * q[0] + lq.y * q[1]) + (lq.z * q[2] + lq.w * q[3]);
                // q and -q are the same rotation, so the layer's is flipped to the side of the
                // running one. Without this the blend would take the long way round and could
                // shrink towards zero length. signbit also counts -0 as negative.
                const float sign = std::signbit(dot) ? -1.0f : 1.0f;
                const float a[4] = {lq.x * sign, lq.y * sign, lq.z * sign, lq.w * sign};
                for (int c = 0; c < 4; ++c)
                    q[c] = q[c] + (a[c] - q[c]) * w;
                // Blending component by component shortens the quaternion, so it is brought back
                // to unit length before the next layer uses it.
                unit(q);
                // Equal on paper to the f + (lf - f) * w form used for positions, but it rounds
                // differently.
                f = lf * w + f * (1.0f - w);
            }
            else
            {
                // At full weight nothing of the earlier value remains, and the layer's rotation is
                // taken with its own sign, neither aligned nor normalised.
                p[0] = lp.x, p[1] = lp.y, p[2] = lp.z;
                s[0] = ls.x, s[1] = ls.y, s[2] = ls.z;
                q[0] = lq.x, q[1] = lq.y, q[2] = lq.z, q[3] = lq.w;
                f = lf;
            }
        }
        for (int c = 0; c < 3; ++c)
        {
            // Packed rows: value 5 has its position at 15 to 17 and its rotation at 20 to 23.
            out.positions[at * 3 + size_t(c)] = p[c];
            out.scales[at * 3 + size_t(c)] = s[c];
        }
        for (int c = 0; c < 4; ++c)
            out.rotations[at * 4 + size_t(c)] = q[c];
        out.floats[at] = f;
    }
}

bool ValueLayersAgree()
{
    ValueLayers v = MakeValueLayers();
    EngineValueLayers(v);
    PlainValueLayers plain;
    PlainLayersFrame(v, plain);
    // Written with <= so that a NaN on either side counts as a disagreement.
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f; };
    for (size_t i = 0; i < size_t(kAddValues); ++i)
    {
        // Rotations are compared component by component, so their signs must match too: q against
        // -q fails although both turn alike.
        const Quaternionf& q = v.result.m_QuaternionValues[i];
        for (int c = 0; c < 3; ++c)
            if (!near(v.result.m_PositionValues[i][c], plain.positions[i * 3 + size_t(c)]) ||
                !near(v.result.m_ScaleValues[i][c], plain.scales[i * 3 + size_t(c)]))
                return false;
        if (!near(q.x, plain.rotations[i * 4]) || !near(q.y, plain.rotations[i * 4 + 1]) ||
            !near(q.z, plain.rotations[i * 4 + 2]) || !near(q.w, plain.rotations[i * 4 + 3]) ||
            !near(v.result.m_FloatValues[i], plain.floats[i]))
            return false;
    }
    return true;
}

void BM_ValueArrayAdd_Engine(benchmark::State& state)
{
    // A skip set before the loop keeps the loop from running, so no time is reported for results
    // that disagree.
    if (!ValueLayersAgree())
        state.SkipWithError("the value arrays' layer add and the plain loop disagree");
    ValueLayers v = MakeValueLayers();
    for (auto _ : state)
    {
        EngineValueLayers(v);
        benchmark::DoNotOptimize(v.result.m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
    // One pass counts as 400 items, 100 of each of the four kinds, however many layers write them.
    state.SetItemsProcessed(int64_t(state.iterations()) * kAddValues * 4);
}
BENCHMARK(BM_ValueArrayAdd_Engine);

void BM_ValueArrayAdd_Plain(benchmark::State& state)
{
    const ValueLayers v = MakeValueLayers();
    PlainValueLayers out;
    // An untimed pass that sizes the output vectors, so the loop measures arithmetic and not
    // allocation.
    PlainLayersFrame(v, out);
    for (auto _ : state)
    {
        PlainLayersFrame(v, out);
        benchmark::DoNotOptimize(out.rotations.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAddValues * 4);
}
BENCHMARK(BM_ValueArrayAdd_Plain);
} // namespace

// The names must match the registered functions exactly. They carry no "/real_time" ending,
// because these runs work on the calling thread and keep the library's default timing.
BENCHMARK_COMPARE("BM_LayerMixer_Engine", "BM_LayerMixer_Glm", "<=1.0");
BENCHMARK_COMPARE("BM_ValueArrayAdd_Engine", "BM_ValueArrayAdd_Plain", "<=0.5");
