// Three comparisons, each checked before anything is timed:
// - decompressing 10^5 skinned vertices (two meshes of 50,000, since a mesh holds at most 65,535)
//   with their triangle lists, beside meshoptimizer's vertex and index decoders rebuilding the very
//   bytes the engine's decompression produces (vertex block, skin, index buffer). The formats differ:
//   ours is lossy and quantised, the peer's lossless, so the engine's output is checked against the
//   source mesh within each channel's quantisation step and the peer's output against its input
//   exactly;
// - the radix sorter beside std::stable_sort over the same 10^6 float keys (both computing the
//   permutation), checked to give the same key order;
// - one strip of a 10^5-triangle grid (shuffled triangles, mixed diagonals) beside meshopt_stripify
//   (degenerate joins, no restart index), both strips read back as the same triangles, windings
//   kept, as the list they came from.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#if HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/RadixSorter.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "MeshCompression: %s\n", what);
    std::abort();
}

// ---- mesh decompression

const uint32_t kGridColumns = 250, kGridRows = 200;
const uint32_t kMeshVertices = kGridColumns * kGridRows; // 50,000
const int kMeshes = 2;
const uint32_t kDecodedVertices = kMeshVertices * kMeshes; // 10^5

// One source mesh: a rolling surface over a grid, every channel a skinned character would carry
// (positions, normals, tangents, colours, one texture set, one to four bones), its quads as triangles.
struct SourceChannels
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uvs;
    std::vector<BoneInfluence> skin;
    std::vector<uint16_t> indices;
};

SourceChannels MakeChannels(int seed)
{
    SourceChannels s;
    const float phase = float(seed) * 0.7F;
    for (uint32_t r = 0; r < kGridRows; ++r)
    {
        for (uint32_t c = 0; c < kGridColumns; ++c)
        {
            const float x = float(c) * 0.04F, y = float(r) * 0.04F;
            const float h = 0.3F * std::sin(x * 1.3F + phase) * std::cos(y * 0.9F);
            const float hx = 0.3F * 1.3F * std::cos(x * 1.3F + phase) * std::cos(y * 0.9F);
            const float hy = -0.3F * 0.9F * std::sin(x * 1.3F + phase) * std::sin(y * 0.9F);
            s.positions.push_back(Vector3f(x, y, h));
            const float n = std::sqrt(hx * hx + hy * hy + 1.0F);
            s.normals.push_back(Vector3f(-hx / n, -hy / n, 1.0F / n));
            const float t = std::sqrt(1.0F + hx * hx);
            s.tangents.push_back(Vector4f(1.0F / t, 0.0F, hx / t, (r + c) % 7 == 0 ? -1.0F : 1.0F));
            s.colors.push_back(ColorRGBA32(uint8_t(c), uint8_t(r), uint8_t((r * 3 + c) & 0xFF), 255));
            s.uvs.push_back(Vector2f(float(c) / float(kGridColumns - 1), float(r) / float(kGridRows - 1)));

            // Bones every 25 columns along the surface; a vertex leans on the nearest one to four.
            BoneInfluence influence;
            const int bones = 1 + int((r * 7 + c) % 4);
            const int first = int(c / 25);
            float left = 1.0F;
            for (int j = 0; j < bones; ++j)
            {
                influence.weight[j] = j + 1 == bones ? left : left * 0.55F;
                left -= influence.weight[j];
                influence.boneIndex[j] = first + j;
            }
            s.skin.push_back(influence);
        }
    }
    for (uint32_t r = 0; r + 1 < kGridRows; ++r)
    {
        for (uint32_t c = 0; c + 1 < kGridColumns; ++c)
        {
            const uint16_t a = uint16_t(r * kGridColumns + c), b = uint16_t(a + 1);
            const uint16_t d = uint16_t(a + kGridColumns), e = uint16_t(d + 1);
            s.indices.insert(s.indices.end(), {a, b, e, a, e, d});
        }
    }
    return s;
}

// The stream sizes a quantised channel may be off by: half a step, and a little for the float
// arithmetic of the rebuild.
float HalfStep(const PackedFloatVector& v)
{
    return v.m_BitSize == 0 ? 1e-6F : 0.5F * v.m_Range / float((uint64_t(1) << v.m_BitSize) - 1) + 1e-6F;
}

bool Near(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Everything the decompressed mesh holds, against the source it was compressed from: null when
// every channel agrees, else the first that does not.
const char* DecodedMismatch(const Mesh& mesh, const CompressedMesh& record, const SourceChannels& s)
{
    if (mesh.GetVertexCount() != kMeshVertices)
        return "the vertex count";
    std::vector<Vector3f> positions(kMeshVertices), normals(kMeshVertices);
    std::vector<Vector4f> tangents(kMeshVertices);
    std::vector<ColorRGBA32> colors(kMeshVertices);
    std::vector<float> uvs(kMeshVertices * 2);
    mesh.ExtractVertexArray(positions.data());
    mesh.ExtractNormalArray(normals.data());
    mesh.ExtractTangentArray(tangents.data());
    mesh.ExtractColorArray(colors.data());
    mesh.ExtractUvArray(0, uvs.data(), 2);
    const float position = HalfStep(record.m_Vertices), normal = HalfStep(record.m_Normals);
    const float tangent = HalfStep(record.m_Tangents), uv = HalfStep(record.m_UV);
    for (uint32_t v = 0; v < kMeshVertices; ++v)
    {
        for (int c = 0; c < 3; ++c)
        {
            if (!Near(positions[v][c], s.positions[v][c], position))
                return "positions";
        }
        // x and y are stored; z is rebuilt from them and its sign, so the vector stays unit length.
        const Vector3f& n = normals[v];
        const Vector4f& t = tangents[v];
        if (!Near(n.x, s.normals[v].x, normal) || !Near(n.y, s.normals[v].y, normal) ||
            !Near(n.x * n.x + n.y * n.y + n.z * n.z, 1.0F, 1e-4F) || (n.z > 0.0F) != (s.normals[v].z > 0.0F))
            return "normals";
        if (!Near(t.x, s.tangents[v].x, tangent) || !Near(t.y, s.tangents[v].y, tangent) ||
            !Near(t.x * t.x + t.y * t.y + t.z * t.z, 1.0F, 1e-4F) || t.w != s.tangents[v].w)
            return "tangents";
        // A z near 0 may come back as 0 when the quantised x and y reach the unit circle.
        if (t.z * s.tangents[v].z < 0.0F)
            return "tangent signs";
        for (int c = 0; c < 4; ++c)
        {
            if (std::abs(int(colors[v][c]) - int(s.colors[v][c])) > 1)
                return "colours";
        }
        if (!Near(uvs[2 * v], s.uvs[v].x, uv) || !Near(uvs[2 * v + 1], s.uvs[v].y, uv))
            return "texture coordinates";
    }

    const SharedMeshData& shared = mesh.GetSharedMeshData();
    if (shared.m_IndexBuffer.size() != s.indices.size() * 2 ||
        memcmp(shared.m_IndexBuffer.data(), s.indices.data(), s.indices.size() * 2) != 0)
        return "the index buffer";
    const dynamic_array<BoneInfluence>& skin = shared.m_Skinning.m_Skin;
    if (skin.size() != kMeshVertices)
        return "the skin size";
    for (uint32_t v = 0; v < kMeshVertices; ++v)
    {
        float sum = 0.0F;
        for (int j = 0; j < 4; ++j)
        {
            // Weights are stored in 31sts, truncated, the losses given to the last stored weight.
            sum += skin[v].weight[j];
            if (!Near(skin[v].weight[j], s.skin[v].weight[j], 4.0F / 31.0F))
                return "skin weights";
            if (s.skin[v].weight[j] >= 1.0F / 31.0F && skin[v].boneIndex[j] != s.skin[v].boneIndex[j])
                return "skin bones";
        }
        if (!Near(sum, 1.0F, 1e-5F))
            return "skin weight sums";
    }
    return nullptr;
}

struct DecompressionScene
{
    CompressedMesh records[kMeshes];
    Mesh* targets[kMeshes] = {};
#if HAVE_MESHOPTIMIZER
    // The peer's encoded form of each target's vertex block, skin and index buffer, the bytes it
    // must give back and the buffers it decodes into.
    struct PeerStreams
    {
        std::vector<unsigned char> vertices, skin, indices;
        size_t vertexSize = 0;
        size_t indexCount = 0;
        std::vector<uint8_t> expectedVertices, expectedSkin;
        std::vector<uint16_t> expectedIndices;
        std::vector<uint8_t> decodedVertices, decodedSkin;
        std::vector<uint16_t> decodedIndices;
    } peer[kMeshes];
#endif

    DecompressionScene()
    {
        RuntimeInitialize();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        TypeManager::Get().CallInitializeTypes();
        for (int m = 0; m < kMeshes; ++m)
        {
            const SourceChannels s = MakeChannels(m);
            Mesh* source = NewMesh();
            source->SetVertices(s.positions.data(), kMeshVertices);
            source->SetNormals(s.normals.data(), kMeshVertices);
            source->SetTangents(s.tangents.data(), kMeshVertices);
            source->SetColors(s.colors.data(), kMeshVertices);
            source->SetUv(0, s.uvs.data(), kMeshVertices);
            if (!source->SetBoneWeights(s.skin.data(), kMeshVertices) ||
                !source->SetIndices(s.indices.data(), uint32_t(s.indices.size()), 0, kPrimitiveTriangles))
                Fail("the source mesh could not be built");
            records[m].Compress(*source, CompressedMesh::GetQuality(kMeshCompressionLow));
            DestroySingleObject(source);

            targets[m] = NewMesh();
            if (!records[m].Decompress(*targets[m]))
                Fail("the mesh did not decompress");
            if (const char* channel = DecodedMismatch(*targets[m], records[m], s))
            {
                std::fprintf(stderr,
                             "MeshCompression: the decompressed mesh against its source, %s: off by more "
                             "than the quantisation\n",
                             channel);
                std::abort();
            }
#if HAVE_MESHOPTIMIZER
            EncodePeer(*targets[m], peer[m]);
            if (!DecodePeer(peer[m]) || peer[m].decodedVertices != peer[m].expectedVertices ||
                peer[m].decodedSkin != peer[m].expectedSkin || peer[m].decodedIndices != peer[m].expectedIndices)
                Fail("meshoptimizer's decoders did not give back what they encoded");
#endif
        }
    }

    static Mesh* NewMesh()
    {
        return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

#if HAVE_MESHOPTIMIZER
    static void EncodePeer(const Mesh& mesh, PeerStreams& p)
    {
        const VertexData& data = mesh.GetVertexData();
        if (data.GetActiveStreamCount() != 1 || data.GetStream(0).offset != 0)
            Fail("the decompressed mesh is not one interleaved stream");
        p.vertexSize = data.GetStream(0).stride;
        p.expectedVertices.assign(data.GetDataPtr(), data.GetDataPtr() + p.vertexSize * kMeshVertices);
        const dynamic_array<BoneInfluence>& skin = mesh.GetSharedMeshData().m_Skinning.m_Skin;
        const uint8_t* skinBytes = reinterpret_cast<const uint8_t*>(skin.data());
        p.expectedSkin.assign(skinBytes, skinBytes + skin.size() * sizeof(BoneInfluence));
        const auto& indexBytes = mesh.GetSharedMeshData().m_IndexBuffer;
        p.indexCount = indexBytes.size() / 2;
        p.expectedIndices.resize(p.indexCount);
        memcpy(p.expectedIndices.data(), indexBytes.data(), p.indexCount * 2);

        auto encodeVertices = [](const std::vector<uint8_t>& bytes, size_t vertexSize)
        {
            std::vector<unsigned char> out(meshopt_encodeVertexBufferBound(kMeshVertices, vertexSize));
            out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), bytes.data(), kMeshVertices, vertexSize));
            if (out.empty())
                Fail("meshoptimizer could not encode the vertices");
            return out;
        };
        p.vertices = encodeVertices(p.expectedVertices, p.vertexSize);
        p.skin = encodeVertices(p.expectedSkin, sizeof(BoneInfluence));
        // The sequence codec, since the triangle codec may rotate a triangle's indices.
        p.indices.resize(meshopt_encodeIndexSequenceBound(p.indexCount, kMeshVertices));
        p.indices.resize(
            meshopt_encodeIndexSequence(p.indices.data(), p.indices.size(), p.expectedIndices.data(), p.indexCount));
        if (p.indices.empty())
            Fail("meshoptimizer could not encode the indices");
        p.decodedVertices.resize(p.expectedVertices.size());
        p.decodedSkin.resize(p.expectedSkin.size());
        p.decodedIndices.resize(p.indexCount);
    }

    static bool DecodePeer(PeerStreams& p)
    {
        return meshopt_decodeVertexBuffer(p.decodedVertices.data(), kMeshVertices, p.vertexSize, p.vertices.data(),
                                          p.vertices.size()) == 0 &&
               meshopt_decodeVertexBuffer(p.decodedSkin.data(), kMeshVertices, sizeof(BoneInfluence), p.skin.data(),
                                          p.skin.size()) == 0 &&
               meshopt_decodeIndexSequence(p.decodedIndices.data(), p.indexCount, p.indices.data(), p.indices.size()) ==
                   0;
    }
#endif
};

DecompressionScene& Decompression()
{
    static DecompressionScene scene;
    return scene;
}

void BM_CompressedMeshDecompress(benchmark::State& state)
{
    DecompressionScene& scene = Decompression();
    for (auto _ : state)
    {
        for (int m = 0; m < kMeshes; ++m)
        {
            if (!scene.records[m].Decompress(*scene.targets[m]))
            {
                state.SkipWithError("the decompression failed");
                return;
            }
        }
        benchmark::DoNotOptimize(scene.targets[0]->GetVertexData().GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDecodedVertices);
}
BENCHMARK(BM_CompressedMeshDecompress)->Unit(benchmark::kMillisecond);

#if HAVE_MESHOPTIMIZER
void BM_MeshoptDecodeVertexBuffer(benchmark::State& state)
{
    DecompressionScene& scene = Decompression();
    for (auto _ : state)
    {
        for (int m = 0; m < kMeshes; ++m)
        {
            if (!DecompressionScene::DecodePeer(scene.peer[m]))
            {
                state.SkipWithError("the peer's decoding failed");
                return;
            }
        }
        benchmark::DoNotOptimize(scene.peer[0].decodedVertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDecodedVertices);
}
BENCHMARK(BM_MeshoptDecodeVertexBuffer)->Unit(benchmark::kMillisecond);
#endif

// ---- radix sort

const size_t kKeys = 1000000;

const std::vector<float>& Keys()
{
    static const std::vector<float> keys = []
    {
        std::vector<float> k(kKeys);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> dist(-1e4F, 1e4F);
        for (float& x : k)
            x = dist(rng);
        return k;
    }();
    return keys;
}

void StableSortOrder(const std::vector<float>& keys, std::vector<uint32_t>& order)
{
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
}

bool SameKeyOrder()
{
    const std::vector<float>& keys = Keys();
    std::vector<uint32_t> order(kKeys);
    StableSortOrder(keys, order);
    RadixSorter sorter;
    const uint32_t* radix = sorter.Sort(keys.data(), uint32_t(kKeys)).GetIndices();
    for (size_t i = 0; i < kKeys; ++i)
    {
        if (keys[radix[i]] != keys[order[i]])
            return false;
    }
    return true;
}

void BM_RadixSorterFloats(benchmark::State& state)
{
    if (!SameKeyOrder())
    {
        state.SkipWithError("the radix order differs from std::stable_sort's");
        return;
    }
    const std::vector<float>& keys = Keys();
    for (auto _ : state)
    {
        RadixSorter sorter; // a fresh sorter, so that no call starts from a sorted list
        benchmark::DoNotOptimize(sorter.Sort(keys.data(), uint32_t(kKeys)).GetIndices());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeys));
}
BENCHMARK(BM_RadixSorterFloats)->Unit(benchmark::kMillisecond);

void BM_StableSortFloats(benchmark::State& state)
{
    const std::vector<float>& keys = Keys();
    std::vector<uint32_t> order(kKeys);
    for (auto _ : state)
    {
        StableSortOrder(keys, order);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeys));
}
BENCHMARK(BM_StableSortFloats)->Unit(benchmark::kMillisecond);

// ---- stripping

const uint32_t kStripColumns = 250, kStripRows = 200; // quads: 10^5 triangles
const uint32_t kStripVertices = (kStripColumns + 1) * (kStripRows + 1);

// The grid's triangles in a shuffled order, each quad split along a random diagonal, every
// triangle wound the same way.
const std::vector<uint32_t>& StripSource()
{
    static const std::vector<uint32_t> indices = []
    {
        std::mt19937 rng(29);
        std::vector<std::array<uint32_t, 3>> triangles;
        for (uint32_t r = 0; r < kStripRows; ++r)
        {
            for (uint32_t c = 0; c < kStripColumns; ++c)
            {
                const uint32_t a = r * (kStripColumns + 1) + c, b = a + 1;
                const uint32_t d = a + kStripColumns + 1, e = d + 1;
                if ((rng() & 1U) != 0)
                {
                    triangles.push_back({a, b, e});
                    triangles.push_back({a, e, d});
                }
                else
                {
                    triangles.push_back({a, b, d});
                    triangles.push_back({b, e, d});
                }
            }
        }
        std::shuffle(triangles.begin(), triangles.end(), rng);
        std::vector<uint32_t> flat;
        for (const std::array<uint32_t, 3>& t : triangles)
            flat.insert(flat.end(), t.begin(), t.end());
        return flat;
    }();
    return indices;
}

typedef std::array<uint32_t, 3> Triangle;

// Rotated so that the smallest index comes first: the same triangle in the same winding compares equal.
Triangle Normalised(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<Triangle> SortedTriangles(const uint32_t* list, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
    {
        if (list[i] != list[i + 1] && list[i] != list[i + 2] && list[i + 1] != list[i + 2])
            triangles.push_back(Normalised(list[i], list[i + 1], list[i + 2]));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// A strip's triangles by the usual reading: position i draws (s[i], s[i+1], s[i+2]) when even and
// (s[i+1], s[i], s[i+2]) when odd; degenerate positions draw nothing.
std::vector<Triangle> StripTriangles(const uint32_t* strip, size_t count)
{
    std::vector<uint32_t> list;
    for (size_t i = 0; i + 2 < count; ++i)
    {
        if ((i & 1U) == 0)
            list.insert(list.end(), {strip[i], strip[i + 1], strip[i + 2]});
        else
            list.insert(list.end(), {strip[i + 1], strip[i], strip[i + 2]});
    }
    return SortedTriangles(list.data(), list.size());
}

bool StripsCoverTheList()
{
    const std::vector<uint32_t>& source = StripSource();
    const std::vector<Triangle> expected = SortedTriangles(source.data(), source.size());
    TempIndices32 strip;
    if (!Stripify(source.data(), uint32_t(source.size()), strip) ||
        StripTriangles(strip.data(), strip.size()) != expected)
        return false;
    // The engine's own reading of its strip agrees with the usual one.
    TempIndices32 back;
    Destripify(strip.data(), strip.size(), back);
    if (SortedTriangles(back.data(), back.size()) != expected)
        return false;
#if HAVE_MESHOPTIMIZER
    std::vector<uint32_t> peer(meshopt_stripifyBound(source.size()));
    peer.resize(meshopt_stripify(peer.data(), source.data(), source.size(), kStripVertices, 0U));
    if (StripTriangles(peer.data(), peer.size()) != expected)
        return false;
#endif
    return true;
}

void BM_Stripify(benchmark::State& state)
{
    if (!StripsCoverTheList())
    {
        state.SkipWithError("a strip does not cover the triangle list");
        return;
    }
    const std::vector<uint32_t>& source = StripSource();
    TempIndices32 strip;
    for (auto _ : state)
    {
        if (!Stripify(source.data(), uint32_t(source.size()), strip))
        {
            state.SkipWithError("the stripper failed");
            return;
        }
        benchmark::DoNotOptimize(strip.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size() / 3));
}
BENCHMARK(BM_Stripify)->Unit(benchmark::kMillisecond);

#if HAVE_MESHOPTIMIZER
void BM_MeshoptStripify(benchmark::State& state)
{
    const std::vector<uint32_t>& source = StripSource();
    std::vector<uint32_t> strip(meshopt_stripifyBound(source.size()));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(meshopt_stripify(strip.data(), source.data(), source.size(), kStripVertices, 0U));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size() / 3));
}
BENCHMARK(BM_MeshoptStripify)->Unit(benchmark::kMillisecond);
#endif
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
#if HAVE_MESHOPTIMIZER
BENCHMARK_COMPARE("BM_CompressedMeshDecompress", "BM_MeshoptDecodeVertexBuffer", "<=2");
BENCHMARK_COMPARE("BM_Stripify", "BM_MeshoptStripify", "<=3");
#endif
BENCHMARK_COMPARE("BM_RadixSorterFloats", "BM_StableSortFloats", "<=0.3333");
