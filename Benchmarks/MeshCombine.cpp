// The vertex half of static batching: 64 parts of 1,023 vertices each (position, normal, tangent,
// two UV sets, colour) under non-uniform transforms, combined into one mesh, beside a glm loop doing
// the same job: positions by the matrix, normals by the inverse transpose and tangents by the
// matrix (both renormalised), the second UV set through the lightmap scale-offset, colours copied,
// all into one interleaved vertex array. The two results are checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
// 64 parts of 1,023 vertices come to 65,472, which stays within the 65,536 that 16-bit indices can
// address.
constexpr int kParts = 64;
// 64 parts of 1,024 would make 65,536 vertices, one more than 16-bit indices address, and be refused.
constexpr uint32_t kVerticesPerPart = 1023;

// The peer's copy of one part's input, in glm types. The same arrays fill the engine's mesh, so
// both sides start from identical values. Each array must hold kVerticesPerPart elements, because
// PeerCombine indexes them without a check.
struct PartSource
{
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uv0, uv1;
    std::vector<uint32_t> colours;
    glm::mat4 transform;
    glm::vec4 lightmapScaleOffset;
};

// One combined vertex as the peer writes it (the engine's default single-stream order).
struct PeerVertex
{
    glm::vec3 position, normal;
    glm::vec4 tangent;
    uint32_t colour;
    glm::vec2 uv0, uv1;
};

// Entry i of sources, meshes and parts describes the same part. While ready is false the lists are
// empty and destination is null, so callers test it first.
struct CombineScene
{
    std::vector<PartSource> sources;
    std::vector<Mesh*> meshes;
    CombineInstances parts{kMemDefault};
    Mesh* destination = nullptr;
    bool ready = false;
};

CombineScene& Scene()
{
    // Built once, on the first call, and then shared by both benchmarks. They reach it through
    // CheckAgreement before their loops, so the set-up is never timed.
    static CombineScene scene = []
    {
        CombineScene made;
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return made;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(-1.0F, 1.0F), scale(0.5F, 3.0F);
        for (int p = 0; p < kParts; ++p)
        {
            PartSource source;
            for (uint32_t v = 0; v < kVerticesPerPart; ++v)
            {
                source.positions.emplace_back(unit(rng) * 5, unit(rng) * 5, unit(rng) * 5);
                source.normals.push_back(glm::normalize(glm::vec3(unit(rng), unit(rng), unit(rng)) + 0.01F));
                // The w sign alternates, -1 on even vertices and 1 on odd ones, so a combine that
                // lost or fixed the sign would fail the check.
                source.tangents.emplace_back(glm::normalize(glm::vec3(unit(rng), unit(rng), unit(rng)) + 0.01F),
                                             v % 2 ? 1.0F : -1.0F);
                source.uv0.emplace_back(unit(rng), unit(rng));
                source.uv1.emplace_back(unit(rng), unit(rng));
                source.colours.push_back(rng());
            }
            Matrix4x4f transform;
            // The quaternion's w of 1 keeps its length at 1 or more before it is normalised.
            // Scales stay between 0.5 and 3, so the matrix can be inverted, as the normals need.
            transform.SetTRS(Vector3f(float(p), 2, -3), Normalize(Quaternionf(unit(rng), unit(rng), unit(rng), 1.0F)),
                             Vector3f(scale(rng), scale(rng), scale(rng)));
            // Get takes row then column, while glm indexes the column first, hence the swapped
            // subscripts.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    source.transform[c][r] = transform.Get(r, c);
            // The x offset differs for each part (part 32 gets 0.5), so applying another part's
            // offset would show up in the check.
            source.lightmapScaleOffset = glm::vec4(0.5F, 0.25F, float(p) / kParts, 0.125F);

            Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
            // These casts rely on the glm and engine vectors having the same layout of packed
            // floats.
            mesh->SetVertices(reinterpret_cast<const Vector3f*>(source.positions.data()), kVerticesPerPart);
            mesh->SetNormals(reinterpret_cast<const Vector3f*>(source.normals.data()), kVerticesPerPart);
            mesh->SetTangents(reinterpret_cast<const Vector4f*>(source.tangents.data()), kVerticesPerPart);
            mesh->SetUv(0, reinterpret_cast<const Vector2f*>(source.uv0.data()), kVerticesPerPart);
            mesh->SetUv(1, reinterpret_cast<const Vector2f*>(source.uv1.data()), kVerticesPerPart);
            mesh->SetColors(reinterpret_cast<const ColorRGBA32*>(source.colours.data()), kVerticesPerPart);
            CombineInstance part;
            part.mesh = mesh;
            part.transform = transform;
            part.lightmapScaleOffset = Vector4f(source.lightmapScaleOffset.x, source.lightmapScaleOffset.y,
                                                source.lightmapScaleOffset.z, source.lightmapScaleOffset.w);
            made.parts.push_back(part);
            made.meshes.push_back(mesh);
            // Moved only here, after the setters and the scale-offset copy above have read it.
            made.sources.push_back(std::move(source));
        }
        made.destination = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        made.ready = true;
        return made;
    }();
    return scene;
}

// Vectors no longer than 1e-5 become zero, which avoids dividing by a length near 0. (0, 3, 4) has
// length 5 and gives (0, 0.6, 0.8).
glm::vec3 NormalizeOrZero(const glm::vec3& v)
{
    const float length = glm::length(v);
    return length > 1e-5F ? v / length : glm::vec3(0);
}

// Writes the parts one after another, so vertex 0 of part 2 lands at index 2,046. CheckAgreement
// compares by index and depends on this order. The caller must size out for all parts beforehand,
// as nothing here grows it.
void PeerCombine(const CombineScene& scene, std::vector<PeerVertex>& out)
{
    size_t at = 0;
    for (const PartSource& part : scene.sources)
    {
        // The 3x3 part drops the translation, which must not affect directions.
        const glm::mat3 linear(part.transform);
        // Keeps normals perpendicular under non-uniform scale. With scale (2, 1, 1), the surface
        // direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5, 1, 0),
        // whose dot product is still 0; the plain matrix would give (2, 1, 0) and a dot product of
        // 3.
        const glm::mat3 normalMatrix = glm::inverseTranspose(linear);
        const glm::vec4& st = part.lightmapScaleOffset;
        for (uint32_t v = 0; v < kVerticesPerPart; ++v, ++at)
        {
            PeerVertex& vertex = out[at];
            vertex.position = glm::vec3(part.transform * glm::vec4(part.positions[v], 1.0F));
            vertex.normal = NormalizeOrZero(normalMatrix * part.normals[v]);
            const glm::vec4& t = part.tangents[v];
            vertex.tangent = glm::vec4(NormalizeOrZero(linear * glm::vec3(t)), t.w);
            vertex.uv0 = part.uv0[v];
            // Scale first, then offset: in part 32, (0.5, -1) becomes (0.5 * 0.5 + 0.5, -1 * 0.25
            // + 0.125) = (0.75, -0.125).
            vertex.uv1 = glm::vec2(part.uv1[v].x * st.x + st.z, part.uv1[v].y * st.y + st.w);
            vertex.colour = part.colours[v];
        }
    }
}

// The tolerance is absolute and applies to each component. A NaN fails, since its comparison is
// false.
bool Near(const glm::vec3& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-3F && std::fabs(a.y - b.y) < 1e-3F && std::fabs(a.z - b.z) < 1e-3F;
}

// Runs both combines once and compares them vertex by vertex. On false it has already marked the
// state with an error, so the caller must return without entering its loop.
bool CheckAgreement(benchmark::State& state)
{
    CombineScene& scene = Scene();
    if (!scene.ready)
    {
        state.SkipWithError("the engine did not start");
        return false;
    }
    if (!CombineMeshVerticesForStaticBatching(scene.parts, "Combined", *scene.destination, true))
    {
        state.SkipWithError("combining refused the parts");
        return false;
    }
    const uint32_t total = uint32_t(kParts) * kVerticesPerPart;
    std::vector<PeerVertex> peer(total);
    PeerCombine(scene, peer);
    std::vector<Vector3f> positions(total), normals(total);
    std::vector<Vector4f> tangents(total);
    std::vector<float> uv1(size_t(total) * 2);
    std::vector<ColorRGBA32> colours(total);
    const Mesh& combined = *scene.destination;
    // Tested before the extracts below, which write through bare pointers into arrays sized for
    // exactly total vertices.
    if (combined.GetVertexCount() != total)
    {
        state.SkipWithError("the combined mesh has the wrong vertex count");
        return false;
    }
    combined.ExtractVertexArray(positions.data());
    combined.ExtractNormalArray(normals.data());
    combined.ExtractTangentArray(tangents.data());
    combined.ExtractUvArray(1, uv1.data(), 2);
    combined.ExtractColorArray(colours.data());
    for (uint32_t i = 0; i < total; ++i)
    {
        const PeerVertex& p = peer[i];
        const Vector4f& t = tangents[i];
        uint32_t colour;
        // Copies the four colour bytes into an integer, so all channels compare at once and
        // exactly.
        memcpy(&colour, &colours[i], 4);
        if (!Near(p.position, positions[i]) || !Near(p.normal, normals[i]) ||
            !Near(glm::vec3(p.tangent), Vector3f(t.x, t.y, t.z)) || p.tangent.w != t.w ||
            std::fabs(p.uv1.x - uv1[2 * i]) > 1e-5F || std::fabs(p.uv1.y - uv1[2 * i + 1]) > 1e-5F ||
            p.colour != colour)
        {
            state.SkipWithError("the combined vertices differ from the peer's");
            return false;
        }
    }
    return true;
}

void BM_CombineVertices(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    CombineScene& scene = Scene();
    for (auto _ : state)
    {
        // The result is not tested here, as CheckAgreement has just seen the same parts accepted.
        CombineMeshVerticesForStaticBatching(scene.parts, "Combined", *scene.destination, true);
        benchmark::DoNotOptimize(scene.destination->GetVertexData().GetDataPtr());
    }
    // Items are vertices, 65,472 per iteration, in both benchmarks, so their rates compare
    // directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kParts * kVerticesPerPart);
}
BENCHMARK(BM_CombineVertices)->Unit(benchmark::kMicrosecond);

void BM_GlmCombineVertices(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    const CombineScene& scene = Scene();
    for (auto _ : state)
    {
        // The peer's destination is made per run as the engine's is.
        std::vector<PeerVertex> out(size_t(kParts) * kVerticesPerPart);
        PeerCombine(scene, out);
        benchmark::DoNotOptimize(out.data());
        // Nothing reads out afterwards; together with the escaped pointer, this keeps the compiler
        // from dropping the stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParts * kVerticesPerPart);
}
BENCHMARK(BM_GlmCombineVertices)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_CombineVertices", "BM_GlmCombineVertices", "<=1.0");
