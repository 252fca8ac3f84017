// 64 procedural materials of a 512 x 512 gradient-noise-blend graph generated through the substance
// system (queued, generated on its worker, uploaded on the main thread), beside the same graph
// computed by a plain loop over the pixels. Before timing, a material's uploaded texture must equal
// the loop's pixels bit for bit.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Tests/Support/SubstancePackageWriter.h"

namespace
{
// The same image is produced in two ways: through the engine's substance system, and by PlainLoop,
// which works out each pixel directly. GraphPackage describes the graph, and Scene builds the
// runtime and the materials that share it, once, on the first call of TheScene. BitEqual ties the
// two together: the system benchmark calls it first and gives up with an error on a mismatch, so a
// change to the graph's constants must also be made in the loop. Both benchmarks process
// kMaterials images per iteration, which makes their times directly comparable.
constexpr int kSide = 512;
constexpr int kMaterials = 64;
constexpr uint32_t kSeed = 3;

// The peer: the graph's closed form, written out as one loop.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    // Unsigned arithmetic wraps on overflow, so the result is well defined for every input; the
    // multiplications bind tighter than the xors.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
float Lattice(uint32_t x, uint32_t y, uint32_t seed)
{
    // The shift leaves 24 bits, which a float holds exactly, and 16777215 is 2^24 - 1, so the
    // result runs from 0 to 1 with both ends included.
    return float(Hash(x, y, seed) >> 8) * (1.0f / 16777215.0f);
}
float Smooth(float t)
{
    // Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring cells meet without a
    // crease; 0.25 gives 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0f - 2.0f * t);
}
float Noise(float u, float v, int cells, uint32_t seed)
{
    const float fx = u * float(cells), fy = v * float(cells);
    // The min keeps a coordinate of exactly 1 in the last cell instead of one past it.
    const int ix = std::min(int(fx), cells - 1), iy = std::min(int(fy), cells - 1);
    const float tx = Smooth(fx - float(ix)), ty = Smooth(fy - float(iy));
    // The far corner wraps around, so the noise tiles: with 8 cells, cell 7 interpolates towards
    // lattice point 0.
    const uint32_t x0 = uint32_t(ix), y0 = uint32_t(iy), x1 = uint32_t((ix + 1) % cells),
                   y1 = uint32_t((iy + 1) % cells);
    const float top = Lattice(x0, y0, seed) + (Lattice(x1, y0, seed) - Lattice(x0, y0, seed)) * tx;
    const float bottom = Lattice(x0, y1, seed) + (Lattice(x1, y1, seed) - Lattice(x0, y1, seed)) * tx;
    return top + (bottom - top) * ty;
}
uint8_t Byte(float v)
{
    // Clamping comes first because converting an out-of-range float to uint8_t is undefined.
    // Adding 0.5 rounds to nearest: 0.5 becomes 128, and 1.0 becomes 255.5, cut to 255.
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void PlainLoop(std::vector<uint8_t>& out)
{
    // A vector that already has this size keeps its storage, so repeated calls with the same one
    // do not allocate again.
    out.resize(size_t(kSide) * kSide * 4);
    uint8_t* p = out.data();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x, p += 4)
        {
            // Dividing by kSide - 1 makes the last column exactly 1, whereas the noise below
            // divides by kSide, so that column 512 would be column 0 again.
            const float t = float(x) / float(kSide - 1);
            float sum = 0.0f, weight = 1.0f, total = 0.0f;
            int cells = 8;
            // Four octaves of 8, 16, 32 and 64 cells, weighted 1, 0.5, 0.25 and 0.125 and seeded 3
            // to 6; total ends at 1.875, and dividing by it brings the sum back to 0..1.
            for (int o = 0; o < 4; ++o, cells *= 2, weight *= 0.5f)
            {
                sum += weight * Noise(float(x) / float(kSide), float(y) / float(kSide), cells, kSeed + uint32_t(o));
                total += weight;
            }
            const float n = sum / total;
            // A multiply blend at opacity 1. In floats this form can round differently from plain
            // t * n, and BitEqual compares exact bytes, so simplifying it could break the match.
            const float grey = t + (t * n - t) * 1.0f;
            p[0] = p[1] = p[2] = Byte(grey);
            p[3] = Byte(1.0f + (1.0f * 1.0f - 1.0f) * 1.0f);
        }
}

SubstancePackage GraphPackage()
{
    SubstancePackage package;
    // The size is given as a power of two: 2^9 = 512, which has to agree with kSide.
    SubstancePackageGraph graph = MakeSizedSubstanceGraph(1, "gradient noise", 9);
    // Opaque black to opaque white, which is t in the loop with alpha staying at 1.
    const uint32_t gradient = AddSubstanceNode(graph, kSubstanceNodeLinearGradient, {0, 0, 0, 1, 1, 1, 1, 1});
    // Seed, octave count and first cell count, the same 3, 4 and 8 that PlainLoop uses.
    const uint32_t noise = AddSubstanceNode(graph, kSubstanceNodeNoise, {float(kSeed), 4, 8});
    const uint32_t blend = AddSubstanceNode(graph, kSubstanceNodeBlend, {1, kSubstanceBlendMultiply}, gradient, noise);
    AddSubstanceOutput(graph, 20, blend);
    package.graphs.push_back(graph);
    return package;
}

// The runtime, 64 materials of the graph packed into one handle, and their textures.
struct Scene
{
    SubstanceSystem* system = nullptr;
    std::vector<ProceduralMaterial*> materials;
    std::vector<ProceduralTexture*> textures;

    Scene()
    {
        // The order matters: classes are registered and the type manager initialized before the
        // first Object::Produce, which needs the types.
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        system = new SubstanceSystem();
        auto* archive = static_cast<SubstanceArchive*>(
            Object::Produce(TypeOf<SubstanceArchive>(), 0, kMemBaseObject, kCreateObjectDefault));
        archive->SetPackageData(SubstancePackageBytes(GraphPackage()));
        for (int m = 0; m < kMaterials; ++m)
        {
            auto* material = static_cast<ProceduralMaterial*>(
                Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
            auto* texture = static_cast<ProceduralTexture*>(
                Object::Produce(TypeOf<ProceduralTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
            material->m_SubstancePackage = archive;
            material->m_PrototypeName = "gradient noise";
            SubstanceInput size;
            size.name = "$outputsize";
            size.internalIndex = 0;
            // The two exponents for width and height, 9 and 9 for 512 x 512.
            size.value = Vector4f(9, 9, 0, 0);
            material->GetInputs().push_back(size);
            ProceduralTextureData data;
            data.texture = texture;
            // The output's number 20 stands in both halves. The cast comes before the shift
            // because shifting a 32-bit int by 32 is undefined.
            data.m_SubstanceTextureUID = uint64_t(20) << 32 | 20;
            material->GetTextures().push_back(data);
            materials.push_back(material);
            textures.push_back(texture);
        }
        GenerateAll(); // packs them first
    }
    void GenerateAll()
    {
        for (ProceduralMaterial* material : materials)
        {
            // Nothing changed between passes: each asks for every output again.
            material->m_Flags |= kProceduralFlagAllOutputsDirty;
            // Raised before the material is queued, so the count is already in place when
            // generation starts.
            ++material->m_PendingGenerations;
            system->QueueSubstance(material, false);
        }
        // Waiting here makes a pass cover the complete work of all the materials, and lets
        // BitEqual read the textures afterwards.
        system->WaitFinished();
    }
};

Scene& TheScene()
{
    // Built on the first call and never deleted, so no engine teardown runs from a static
    // destructor at exit.
    static Scene* scene = new Scene();
    return *scene;
}

bool BitEqual()
{
    Scene& scene = TheScene();
    std::vector<uint8_t> expected;
    PlainLoop(expected);
    for (ProceduralTexture* texture : scene.textures)
    {
        // The size is checked first, since the read and the indexing below assume a full kSide
        // square.
        if (texture->GetDataWidth() != kSide || texture->GetDataHeight() != kSide)
            return false;
        std::vector<ColorRGBA32> pixels(size_t(kSide) * kSide);
        texture->ReadGeneratedPixels(0, 0, kSide, kSide, pixels.data());
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                // Row 0 of the loop is compared with row 511 of the texture.
                const ColorRGBA32& p = pixels[size_t(kSide - 1 - y) * kSide + x]; // textures run bottom first
                const uint8_t* e = &expected[(size_t(y) * kSide + x) * 4];
                if (p.r != e[0] || p.g != e[1] || p.b != e[2] || p.a != e[3])
                    return false;
            }
    }
    return true;
}

void BM_SubstanceGenerate_System(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!BitEqual())
    {
        state.SkipWithError("the system's textures differ from the plain loop's pixels");
        return;
    }
    for (auto _ : state)
        scene.GenerateAll();
    state.SetItemsProcessed(state.iterations() * kMaterials);
}
// Generation runs on a worker, so the main thread's CPU time would miss it; wall time is measured
// instead. UseRealTime also adds the "/real_time" suffix that the comparison at the end names.
BENCHMARK(BM_SubstanceGenerate_System)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubstanceGenerate_PlainLoop(benchmark::State& state)
{
    std::vector<uint8_t> pixels;
    for (auto _ : state)
        for (int m = 0; m < kMaterials; ++m)
        {
            PlainLoop(pixels);
            // Makes the pixels' address count as used, so the compiler cannot discard the loop's
            // work.
            benchmark::DoNotOptimize(pixels.data());
        }
    state.SetItemsProcessed(state.iterations() * kMaterials);
}
BENCHMARK(BM_SubstanceGenerate_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_COMPARE("BM_SubstanceGenerate_System/real_time", "BM_SubstanceGenerate_PlainLoop/real_time", "<=1.3");
} // namespace
