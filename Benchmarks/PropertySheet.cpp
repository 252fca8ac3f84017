// A shader property sheet's flat block beside memcpy: one round trip of a 64-property sheet (block
// size, copy out, view the block as a sheet) against a memcpy of the same number of bytes. The
// fixture checks that the viewed sheet answers like the original before it times.
// The figures are only meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using Lumivex::FastPropertyName;

namespace
{
// 64 properties: 24 floats, 24 vectors, 8 matrices and 8 textures (their companions come on top).
struct Scene
{
    ShaderPropertySheet sheet;
    std::vector<FastPropertyName> names;
    uint32_t hash = 0;

    static Scene& Get()
    {
        static Scene s_Scene;
        return s_Scene;
    }

private:
    Scene()
    {
        CommonPropertyNames::StaticInitialize(nullptr);
        for (int i = 0; i < 64; ++i)
            names.push_back(FastPropertyName(("_SheetBench" + std::to_string(i)).c_str()));
        for (int i = 0; i < 24; ++i)
            sheet.SetFloat(names[i], float(i) * 0.5f);
        for (int i = 24; i < 48; ++i)
            sheet.SetVector(names[i], Vector4f(float(i), 1, 2, 3));
        Matrix4x4f matrix;
        for (int i = 48; i < 56; ++i)
        {
            for (int e = 0; e < 16; ++e)
                matrix.GetPtr()[e] = float(i + e);
            sheet.SetMatrix(names[i], matrix);
        }
        for (int i = 56; i < 64; ++i)
            sheet.SetTextureWithNoAuxiliaryProperties(names[i], TextureID(uint32_t(100 + i)), kTexDim2D, 0);
        hash = sheet.ComputeHash();
    }
};

bool Agrees(const ShaderPropertySheet& view, const Scene& scene)
{
    if (view.GetPropertyCount() != scene.sheet.GetPropertyCount() || view.GetHash() != scene.hash)
        return false;
    for (int i = 0; i < 24; ++i)
    {
        const int position = view.FindProperty(scene.names[i], ShaderPropertySheet::kFloat);
        if (position < 0 || *view.GetFloatValue(position) != float(i) * 0.5f)
            return false;
    }
    for (int i = 48; i < 56; ++i)
    {
        const int position = view.FindProperty(scene.names[i], ShaderPropertySheet::kMatrix);
        if (position < 0 || view.GetMatrixValue(position).GetPtr()[15] != float(i + 15))
            return false;
    }
    const int texture = view.FindProperty(scene.names[63], ShaderPropertySheet::kTexture);
    return texture >= 0 && view.GetTextureProperty(texture)->texEnv.m_TextureID == 163;
}

void BM_SheetBlockRoundTrip(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    std::vector<uint8_t> block(scene.sheet.GetSerializeSize());
    {
        scene.sheet.SerializeTo(block.data());
        ShaderPropertySheet view;
        if (!view.SerializeFromExternal(block.data(), block.size()) || !Agrees(view, scene))
            state.SkipWithError("the viewed block does not answer like the sheet");
    }
    for (auto _ : state)
    {
        const size_t size = scene.sheet.GetSerializeSize();
        scene.sheet.SerializeTo(block.data());
        ShaderPropertySheet view;
        benchmark::DoNotOptimize(view.SerializeFromExternal(block.data(), size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_SheetBlockRoundTrip);

void BM_MemcpySheetBytes(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    // The sheet's own bytes as one piece: what the block form adds up to at best.
    std::vector<uint8_t> source(scene.sheet.GetSerializeSize());
    scene.sheet.SerializeTo(source.data());
    std::vector<uint8_t> block(source.size());
    for (auto _ : state)
    {
        std::memcpy(block.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    if (block != source)
        state.SkipWithError("the copy differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_MemcpySheetBytes);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SheetBlockRoundTrip", "BM_MemcpySheetBytes", ">=0.8");
