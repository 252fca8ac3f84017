// A terrain's surface work beside its natural peers. Every patch mesh of a 16 × 16-patch field of
// waving grass (8 × 8 samples a patch, two objects a sample), beside memcpy of the vertex bytes
// those meshes hold, the physical limit of writing them; the meshes are first checked to be the
// same bytes build after build. And the base map of 8 layers at 1024 × 1024 over 512 × 512 alpha
// maps beside a plain float blend of the same texels and weights, checked equal within one unit
// first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Sixteen patches of 8 samples make a detail map of 128 × 128 cells. At two objects a cell, the
// counts ask for 8 × 8 × 2 = 128 blades a patch.
constexpr int kPatches = 16;
constexpr int kSamples = 8;
constexpr int kLayers = 8;
// Twice kAlpha, so a block of 2 × 2 base texels shares one set of weights.
constexpr int kBase = 1024;
constexpr int kAlpha = 512;
constexpr int kLayerSide = 256;
constexpr float kTerrainSize = 512.0F;

// The caller gets a raw pointer to a texture that stays readable, because ReferenceLayers later
// reads its pixels back. A failed InitTexture ends the program.
Texture2D* MakeTexture(int side, int seed)
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetIsReadable(true);
    if (!texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1))
        abort();
    std::vector<ColorRGBA32> pixels(size_t(side) * size_t(side));
    // The channels wrap at 256, which gives a pattern that differs by seed. With seed 1, texel 100
    // has red 701 mod 256 = 189, green 33 + 29 = 62 and blue 31.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = ColorRGBA32(uint8_t(i * 7 + seed), uint8_t(i / 3 + seed * 29), uint8_t(seed * 31), 255);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    // Must follow SetPixels32, which fills level 0 alone. ReferenceLayers takes some layers from
    // level 1, so the smaller levels have to come from these pixels.
    texture->RebuildMipMap();
    return texture;
}

// Two separate terrains, so that the grass and the painted layers are measured apart. There is no
// destructor: the engine objects stay until the process ends.
struct Scene
{
    TerrainData* field = nullptr; // the grass
    TerrainData* painted = nullptr; // the layers
    std::vector<Texture2D*> layers;

    Scene()
    {
        // The engine has to be up before the first Object::Produce below, so the start belongs at
        // the head of the constructor.
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
        {
            fprintf(stderr, "the engine does not start\n");
            abort();
        }
        field = Produce();
        DetailDatabase& details = field->GetDetailDatabase();
        details.SetDetailResolution(kPatches, kSamples);
        Texture2D* blade = MakeTexture(16, 3);
        DetailPrototype grass;
        grass.prototypeTexture = PPtr<Texture2D>(blade);
        // The same mode that BuildField passes to BuildMesh.
        grass.renderMode = kDetailModeWavingGrass;
        details.SetDetailPrototypes({grass});
        const int side = kPatches * kSamples;
        // 128 × 128 = 16,384 cells with a count of 2, the full area that SetLayer is given for
        // layer 0, the one prototype set above.
        const std::vector<int> counts(size_t(side) * size_t(side), 2);
        details.SetLayer(0, 0, side, side, 0, counts.data());

        painted = Produce();
        SplatDatabase& splats = painted->GetSplatDatabase();
        splats.SetAlphamapResolution(kAlpha);
        splats.SetBaseMapResolution(kBase);
        std::vector<SplatPrototype> prototypes(kLayers);
        for (int i = 0; i < kLayers; ++i)
        {
            layers.push_back(MakeTexture(kLayerSide, i));
            prototypes[size_t(i)].texture = PPtr<Texture2D>(layers.back());
            // Repeats of 2, 4 and 8 over the terrain, offset by a quarter repeat: exact in binary.
            const float tile = kTerrainSize / float(2 << (i % 3));
            // i % 3 picks the size: 0 gives a tile of 512 / 2 = 256, 1 gives 128 and 2 gives 64.
            // The tiles are square, which lets ReferenceLayers use one step for both axes.
            prototypes[size_t(i)].tileSize = Vector2f(tile, tile);
            // Shifted in x alone: 64 units for a tile of 256. ReferenceLayers relies on the zero
            // and fixes its offsetZ at 0.
            prototypes[size_t(i)].tileOffset = Vector2f(tile / 4.0F, 0.0F);
        }
        splats.SetSplatPrototypes(prototypes);
        // Weights over both alpha maps that change texel by texel and add up to 255.
        std::vector<ColorRGBA32> first(size_t(kAlpha) * kAlpha), second(first.size());
        for (size_t t = 0; t < first.size(); ++t)
        {
            // Both run from 0 to 63, so a + b is at most 126 and the weight 140 - a - b stays at
            // 14 or more. At t = 513, a = 1 and b = 1: 1 + 1 + 20 + 30 + 40 + 25 + 138 = 255.
            const uint8_t a = uint8_t(t % 64), b = uint8_t((t / kAlpha) % 64);
            first[t] = ColorRGBA32(a, b, 20, 30);
            second[t] = ColorRGBA32(40, 25, uint8_t(140 - a - b > 0 ? 140 - a - b : 0), 0);
        }
        // Eight layers at four channels a texture fill two alpha textures.
        splats.GetAlphaTexture(0)->SetPixels32(0, first.data(), int(first.size()));
        splats.GetAlphaTexture(1)->SetPixels32(0, second.data(), int(second.size()));
    }
    // Both terrains get the extent kTerrainSize: the tile sizes are derived from that constant,
    // and BuildField reads it back through GetSize.
    static TerrainData* Produce()
    {
        auto* data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->GetHeightmap().SetResolution(65);
        data->GetHeightmap().SetSize(Vector3f(kTerrainSize, 20.0F, kTerrainSize));
        return data;
    }
};

// Built on the first call. FieldBytes and CheckBaseMap reach it before the timed loops, so the
// engine's start is not measured.
Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

// Every patch's mesh; the bytes of their vertices, appended.
size_t BuildField(std::vector<uint8_t>* bytes)
{
    Scene& scene = GetScene();
    DetailDatabase& details = scene.field->GetDetailDatabase();
    const Vector3f size = scene.field->GetHeightmap().GetSize();
    // Counts the size of the vertex data itself, not the bytes appended, so the result is the same
    // with or without a vector to fill.
    size_t total = 0;
    for (int py = 0; py < kPatches; ++py)
        for (int px = 0; px < kPatches; ++px)
            if (Mesh* mesh = details.BuildMesh(px, py, size, kDetailModeWavingGrass, 1.0F))
            {
                const size_t vertices = mesh->GetVertexCount();
                // The timed runs pass null and skip the extraction, which leaves building and
                // destroying the meshes as the measured work.
                if (bytes != nullptr)
                {
                    std::vector<Vector3f> positions(vertices);
                    std::vector<ColorRGBA32> colours(vertices);
                    std::vector<Vector2f> uvs(vertices);
                    mesh->ExtractVertexArray(positions.data());
                    mesh->ExtractColorArray(colours.data());
                    mesh->ExtractUvArray(0, &uvs[0].x, 2);
                    const auto append = [&](const void* p, size_t n)
                    { bytes->insert(bytes->end(), (const uint8_t*)p, (const uint8_t*)p + n); };
                    // Positions, colours and uvs follow in a fixed order for every mesh, so
                    // comparing two whole builds takes one comparison of vectors.
                    append(positions.data(), positions.size() * sizeof(Vector3f));
                    append(colours.data(), colours.size() * sizeof(ColorRGBA32));
                    append(uvs.data(), uvs.size() * sizeof(Vector2f));
                }
                total += mesh->GetVertexData().GetDataSize();
                // The mesh belongs to this loop once it is built. Without this, a pass over the
                // field would leave up to 256 meshes behind.
                DestroySingleObject(mesh);
            }
    return total;
}

// The vertex bytes the field's meshes hold, after checking that two builds give the same ones.
size_t FieldBytes()
{
    // Runs once for the process. Both detail benchmarks then share the result, whichever of them
    // comes first.
    static const size_t s_Bytes = []
    {
        std::vector<uint8_t> first, second;
        const size_t bytes = BuildField(&first);
        BuildField(&second);
        // Two empty builds would compare equal, so a field without meshes has to be refused
        // separately.
        if (bytes == 0 || first.empty() || first != second)
        {
            fprintf(stderr, "the grass meshes differ from one build to the next\n");
            abort();
        }
        return bytes;
    }();
    return s_Bytes;
}

void BM_DetailPatchMeshes(benchmark::State& state)
{
    // Asked for ahead of the loop, so that the two checking builds stay out of the timing.
    const size_t bytes = FieldBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildField(nullptr));
    // The same byte count as the memcpy run reports, which makes the two rates comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_DetailPatchMeshes)->Unit(benchmark::kMillisecond);

void BM_MemcpyDetailVertices(benchmark::State& state)
{
    const size_t bytes = FieldBytes();
    // Filling both vectors touches their memory before the clock starts, so the first copy does
    // not pay for fresh pages.
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state)
    {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read by someone; otherwise it could drop
        // the memcpy as a store without effect.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyDetailVertices)->Unit(benchmark::kMillisecond);

// The plain blend: per base-map texel, per layer, the texel under it found by division and the
// channel weighted in float, truncated per layer as the 8-bit sums are.
struct ReferenceLayer
{
    std::vector<ColorRGBA32> texels;
    int side = 1;
    // In texels of the chosen mip level: step is the advance per base-map texel, offset the start
    // at the terrain's edge.
    double step = 1, offset = 0, stepZ = 1, offsetZ = 0;
};

// Keeps the order of the prototypes, because ReferenceBlend pairs layer i with weight i.
std::vector<ReferenceLayer> ReferenceLayers()
{
    Scene& scene = GetScene();
    const SplatDatabase& splats = scene.painted->GetSplatDatabase();
    std::vector<ReferenceLayer> out;
    for (const SplatPrototype& p : splats.GetSplatPrototypes())
    {
        Texture2D* texture = p.texture;
        const double tiles = kTerrainSize / p.tileSize.x;
        // Base-map texels that one repeat covers: 1024 / 2 = 512 for the largest tile, 256 and 128
        // for the others. The floor of 1 keeps the division below from meeting zero.
        const int ex = std::max(1, int(kBase / tiles));
        // Layer texels per base texel, by area and in whole numbers: 65536 / 262144 = 0 for 2
        // repeats, 1 for 4 and 65536 / 16384 = 4 for 8.
        const int ratio = (kLayerSide * kLayerSide) / (ex * ex);
        // Half the log of an area ratio is the log of the side ratio, so 4 gives level 1 and 1
        // gives level 0. A ratio of 0 means the layer is magnified; it takes level 0 without
        // asking for the log of zero.
        const int mip = ratio > 0 ? std::min(int(0.5 * std::log2(float(ratio))), texture->GetMipCount() - 1) : 0;
        ReferenceLayer layer;
        layer.side = kLayerSide >> mip;
        layer.texels.resize(size_t(layer.side) * size_t(layer.side));
        texture->GetPixels32(mip, layer.texels.data(), int(layer.texels.size()));
        // 2 repeats of 256 texels over 1024 give 0.5; 4 repeats of 256, or 8 repeats of the
        // 128-texel level, give 1.
        layer.step = tiles * layer.side / kBase;
        layer.stepZ = layer.step;
        // A quarter repeat in texels of this level: 64 / 512 × 2 × 256 = 64 for the largest tile,
        // 16 / 512 × 8 × 128 = 32 for the smallest.
        layer.offset = p.tileOffset.x / kTerrainSize * tiles * layer.side;
        layer.offsetZ = 0;
        out.push_back(std::move(layer));
    }
    return out;
}

// Expects kAlpha × kAlpha × layers.size() weights and room for kBase × kBase × 4 bytes in out.
// Nothing here checks either.
void ReferenceBlend(const std::vector<ReferenceLayer>& layers, const std::vector<float>& weights, uint8_t* out)
{
    const size_t n = layers.size();
    for (int y = 0; y < kBase; ++y)
        for (int x = 0; x < kBase; ++x)
        {
            float sum[4] = {0, 0, 0, 0};
            // Multiplies before dividing, since kAlpha / kBase alone would be 0 in integers.
            // Column 3 reads alpha column 1: the nearest weights, without interpolation.
            const float* w = &weights[(size_t(y * kAlpha / kBase) * kAlpha + size_t(x * kAlpha / kBase)) * n];
            for (size_t i = 0; i < n; ++i)
            {
                const ReferenceLayer& l = layers[i];
                // Samples at the texel's centre and wraps by the remainder. With offset 64, step
                // 0.5 and x = 1000: 64 + 500.25 = 564.25, less 512 is 52.25, column 52. The offset
                // must not be negative, as fmod keeps the sign and the index would fall below
                // zero.
                const int column = int(std::fmod(l.offset + l.step * (x + 0.5), double(l.side)));
                const int row = int(std::fmod(l.offsetZ + l.stepZ * (y + 0.5), double(l.side)));
                const ColorRGBA32& t = l.texels[size_t(row) * size_t(l.side) + size_t(column)];
                // A channel of 200 under a weight of 30 adds floor(6000 / 256) = 23; the fraction
                // is lost for each layer, not once for the sum.
                const float c[4] = {float(t.r), float(t.g), float(t.b), float(t.a)};
                for (int k = 0; k < 4; ++k)
                    sum[k] += std::floor(c[k] * w[i] / 256.0F);
            }
            uint8_t* texel = out + (size_t(y) * kBase + size_t(x)) * 4;
            // Clamped while still a float, because converting a value beyond 255 to uint8_t is
            // undefined.
            for (int k = 0; k < 4; ++k)
                texel[k] = uint8_t(std::min(sum[k], 255.0F));
        }
}

// The weights as floats of the bytes, layer fastest.
std::vector<float> ReferenceWeights()
{
    std::vector<uint8_t> bytes;
    int stride = 0;
    GetScene().painted->GetSplatDatabase().GetAlphamaps(bytes, &stride);
    // ReferenceBlend steps through the weights by the number of layers, so another stride would
    // pair weights with the wrong layers.
    if (stride != kLayers)
        abort();
    // Left at 0 to 255; the division by 256 happens in the blend.
    return std::vector<float>(bytes.begin(), bytes.end());
}

void CheckBaseMap()
{
    // One check serves both base-map benchmarks, and a mismatch ends the program before either is
    // timed.
    static const bool s_Checked = []
    {
        SplatDatabase& splats = GetScene().painted->GetSplatDatabase();
        // The base map has to be computed before its pixels are read back below.
        splats.RecalculateBasemap(false);
        auto* base = static_cast<Texture2D*>(splats.GetBasemap());
        std::vector<ColorRGBA32> engine(size_t(kBase) * kBase);
        if (base == nullptr || !base->GetPixels32(0, engine.data(), int(engine.size())))
            abort();
        std::vector<uint8_t> reference(size_t(kBase) * kBase * 4);
        ReferenceBlend(ReferenceLayers(), ReferenceWeights(), reference.data());
        // Read as bytes so that each channel is compared by itself, in the r, g, b, a order that
        // ReferenceBlend writes.
        const uint8_t* e = reinterpret_cast<const uint8_t*>(engine.data());
        for (size_t i = 0; i < reference.size(); ++i)
            if (std::abs(int(e[i]) - int(reference[i])) > 1)
            {
                fprintf(stderr, "the base map and the float blend differ at byte %zu: %d and %d\n", i, int(e[i]),
                        int(reference[i]));
                abort();
            }
        return true;
    }();
    (void)s_Checked;
}

void BM_BaseMap8Layers(benchmark::State& state)
{
    CheckBaseMap();
    SplatDatabase& splats = GetScene().painted->GetSplatDatabase();
    for (auto _ : state)
        splats.RecalculateBasemap(false);
    // Counts base-map texels, 1,048,576 an iteration, as the reference run does.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBase * kBase);
}
BENCHMARK(BM_BaseMap8Layers)->Unit(benchmark::kMillisecond);

void BM_FloatReferenceBlend(benchmark::State& state)
{
    CheckBaseMap();
    // Layers and weights are fetched ahead of the loop, so it times the blend and not the reading
    // of textures.
    const std::vector<ReferenceLayer> layers = ReferenceLayers();
    const std::vector<float> weights = ReferenceWeights();
    std::vector<uint8_t> out(size_t(kBase) * kBase * 4);
    for (auto _ : state)
    {
        ReferenceBlend(layers, weights, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBase * kBase);
}
BENCHMARK(BM_FloatReferenceBlend)->Unit(benchmark::kMillisecond);
} // namespace

// The strings must match the names of the functions registered above.
BENCHMARK_COMPARE("BM_DetailPatchMeshes", "BM_MemcpyDetailVertices", "<=4");
BENCHMARK_COMPARE("BM_BaseMap8Layers", "BM_FloatReferenceBlend", "<=0.5");
