// Filling one chunk of an instanced draw: 1023 instances' world matrices, their inverses and their
// fades written into the chunk's arrays from the render nodes, beside a loop of the reference GL
// mathematics library copying the same matrices and inverting them into the same arrays. The
// results are checked equal (within rounding) before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/InstancedRenderNodes.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The array size given to the constant buffer and the number of nodes, matrices and instances;
// CheckAgreement requires the layout to arrive at the same number.
const uint32_t kInstances = 1023;

// Describes one array of 4x4 matrices, a full chunk long, in the form a shader's parameters would
// take.
GpuProgramParameters::ValueParameter MatrixArray(const char* name)
{
    GpuProgramParameters::ValueParameter value;
    value.m_Name = Lumivex::FastPropertyName(name);
    value.m_ArraySize = int(kInstances);
    value.m_Flags = GpuProgramParameters::kValueMatrix;
    value.m_ColCount = 4;
    value.m_RowCount = 4;
    return value;
}

// Holds the input and output of both sides. The render nodes and glmWorld carry the same matrices,
// so any difference in the results comes from the filling code.
struct InstancingScene
{
    GpuProgramParameters params;
    InstancedPropInfo info;
    RenderNodeQueue queue{kMemDefault};
    std::vector<BatchInstanceData> instances;
    std::vector<glm::mat4> glmWorld;
    ShaderPropertySheet* data = nullptr;
    std::vector<float> peerWorld = std::vector<float>(size_t(kInstances) * 16);
    std::vector<float> peerInverse = std::vector<float>(size_t(kInstances) * 16);

    InstancingScene()
    {
        RuntimeInitialize();
        GpuProgramParameters::ConstantBuffer buffer;
        buffer.m_Kind = GpuProgramParameters::kCBInstancing;
        buffer.m_ValueParams.push_back(MatrixArray("tavlo_ObjectToWorldArray"));
        buffer.m_ValueParams.push_back(MatrixArray("tavlo_WorldToObjectArray"));
        params.GetConstantBuffers().push_back(buffer);
        const GpuProgramParameters* stages[1] = {&params};
        info.BuildFrom(stages, 1);

        // The fixed seed gives the same matrices on every run.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        queue.GetNodes().resize_initialized(kInstances);
        queue.SetNodeCount(kInstances);
        for (uint32_t i = 0; i < kInstances; ++i)
        {
            // Rotation, non-uniform scale and translation.
            const float angle = value(random) * 3.0f;
            const float c = std::cos(angle), s = std::sin(angle);
            glm::mat4 m(1.0f);
            // glm indexes by column, so m[0] to m[2] are the scaled axes and m[3] is the
            // translation. The determinant is 2 * 1 * 1.5 = 3 whatever the angle, so every matrix
            // can be inverted.
            m[0] = glm::vec4(c * 2.0f, s * 2.0f, 0, 0);
            m[1] = glm::vec4(-s, c, 0, 0);
            m[2] = glm::vec4(0, 0, 1.5f, 0);
            m[3] = glm::vec4(value(random) * 50.0f, value(random) * 50.0f, value(random) * 50.0f, 1.0f);
            glmWorld.push_back(m);
            queue.GetNode(i).rendererData.m_TransformInfo.worldMatrix = Matrix4x4f(glm::value_ptr(m));
            instances.push_back({i, 0});
        }
        // Comes after BuildFrom, which works out the layout in info that this allocation is asked
        // from.
        data = info.AllocateInstanceData(kInstances);
    }

    void RunEngine() { FillInstanceProperties(info, *data, 0, instances.data(), kInstances, queue); }

    // Matrix i starts at float i * 16 and takes 64 bytes, sixteen floats of four bytes. The
    // inverse comes from glm's general 4x4 routine.
    void RunPeer()
    {
        for (uint32_t i = 0; i < kInstances; ++i)
        {
            memcpy(&peerWorld[size_t(i) * 16], glm::value_ptr(glmWorld[i]), 64);
            const glm::mat4 inverse = glm::inverse(glmWorld[i]);
            memcpy(&peerInverse[size_t(i) * 16], glm::value_ptr(inverse), 64);
        }
    }
};

// Built on first use, not during static initialization, and then shared by the check and both
// benchmarks.
InstancingScene& Scene()
{
    static InstancingScene scene;
    return scene;
}

bool CheckAgreement()
{
    InstancingScene& scene = Scene();
    // A different limit would mean the layout was not built for a full chunk, and the comparison
    // below reads 1,023 matrices from each array.
    if (scene.info.maxInstances != kInstances)
    {
        std::fprintf(stderr, "no instancing layout (%u instances)\n", scene.info.maxInstances);
        return false;
    }
    scene.RunEngine();
    scene.RunPeer();
    const ShaderPropertySheet& data = *scene.data;
    const int world = data.FindProperty(kSLProptavlo_ObjectToWorldArray, ShaderPropertySheet::kMatrix);
    const int inverse = data.FindProperty(kSLProptavlo_WorldToObjectArray, ShaderPropertySheet::kMatrix);
    if (world < 0 || inverse < 0)
        return false;
    const float* w = data.GetMatrixArray(world).data;
    const float* v = data.GetMatrixArray(inverse).data;
    for (size_t k = 0; k < size_t(kInstances) * 16; ++k)
    {
        // World matrices are only copied, so they must match exactly. Inverses may differ by
        // rounding: the tolerance is 1e-4 near zero and grows with the size of the reference, to
        // about 0.0051 for a value of 50.
        if (w[k] != scene.peerWorld[k] ||
            std::fabs(v[k] - scene.peerInverse[k]) > 1e-4f * (1.0f + std::fabs(scene.peerInverse[k])))
        {
            // Dividing k by 16 gives the instance and the remainder the element: float 20 is
            // element 4 of instance 1.
            std::fprintf(stderr, "float %zu differs\n", k);
            return false;
        }
    }
    return true;
}

// The check runs before the loop, so it is not timed, and a wrong fill is reported as an error
// instead of a speed.
void BM_FillInstanceProperties(benchmark::State& state)
{
    if (!CheckAgreement())
    {
        state.SkipWithError("the engine's chunk differs from the reference");
        return;
    }
    for (auto _ : state)
    {
        Scene().RunEngine();
        // Makes the compiler treat the written arrays as observed, so that it cannot drop or merge
        // the stores of successive iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_GlmInverseLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        Scene().RunPeer();
        benchmark::DoNotOptimize(Scene().peerInverse.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
} // namespace

BENCHMARK(BM_FillInstanceProperties);
BENCHMARK(BM_GlmInverseLoop);
// The aim allows the engine's fill 1.1 times the time of the reference loop.
BENCHMARK_COMPARE("BM_FillInstanceProperties", "BM_GlmInverseLoop", "<=1.1");
