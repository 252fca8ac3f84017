// One evaluation of a layer mixer of four layers (override, masked override, additive, masked
// additive) over 300 transform positions and 100 floats, each layer a node that writes fixed
// values. Beside it a flat glm loop doing the same blends under the same masks. Both are checked to
// agree within 1e-6 before anything is timed. A third run times the layers' own evaluations alone
// (each into a node state of its own, as the mixer evaluates them), which the flat loop leaves out.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"

namespace
{
constexpr int kPositions = 300;
constexpr int kFloats = 100;
constexpr int kLayers = 4;
const float kWeights[kLayers] = {1.0f, 0.5f, 0.5f, 0.25f};
const bool kAdditive[kLayers] = {false, false, true, true};
const bool kMasked[kLayers] = {false, true, false, true};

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
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
    {
        output.m_Values->m_PositionValues = m_Values.m_PositionValues;
        output.m_Values->m_FloatValues = m_Values.m_FloatValues;
        output.m_Mask->m_PositionValues = m_All.m_PositionValues;
        output.m_Mask->m_FloatValues = m_All.m_FloatValues;
    }
};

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
            value.m_Index = uint32_t(i < kPositions ? i : i - kPositions);
            constant.Append(value);
        }
        defaults = velkran::CreateValueArray(*constant);
        for (int i = 0; i < kPositions; ++i)
            defaults.m_PositionValues[size_t(i)] = Vector3f(ValueOf(9, i), ValueOf(9, i + 1), ValueOf(9, i + 2));
        for (int i = 0; i < kFloats; ++i)
            defaults.m_FloatValues[size_t(i)] = ValueOf(9, kPositions + i);
        evaluation.m_ValuesConstant = constant.get();
        evaluation.m_DefaultValues = &defaults;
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
            Playable::Connect(&node, &mixer, 0, l);
            mixer.SetInputWeight(l, kWeights[l]);
            mixer.GetParameters(size_t(l))->m_Additive = kAdditive[l];
            mixer.GetParameters(size_t(l))->m_ValueMask = kMasked[l] ? &everyOther : nullptr;
            for (const Vector3f& p : node.m_Values.m_PositionValues)
                peerLayerPositions[l].push_back(glm::vec3(p.x, p.y, p.z));
            peerLayerFloats[l] = node.m_Values.m_FloatValues.ToVector();
        }
        peerPositions.resize(kPositions);
        peerFloats.resize(kFloats);
        mixer.AnimationPlayableAllocateRecursive(evaluation);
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

    void RunLayerEvaluations()
    {
        for (int l = 0; l < kLayers; ++l)
        {
            AnimationPlayableEvaluateBegin(layerStates[l]);
            layers[l].ProcessAnimation(evaluation, layerStates[l]);
        }
    }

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
        for (size_t i = 0; i < count; ++i)
            out[i] = layers[0][i];
        for (int l = 1; l < kLayers; ++l)
        {
            const float w = kWeights[l];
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
    Scene scene;
    for (auto _ : state)
    {
        scene.RunLayerEvaluations();
        benchmark::DoNotOptimize(scene.layerValues[kLayers - 1].m_FloatValues.data());
    }
}
BENCHMARK(BM_LayerMixer_LayerEvaluations)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_COMPARE("BM_LayerMixer_Engine", "BM_LayerMixer_Glm", "<=1.0");
