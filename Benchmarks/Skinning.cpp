// Processor skinning of 65,535 vertices (position, normal, tangent: 40 bytes each) with 4 and with 2
// bones per vertex, beside a glm loop doing the same blend (weighted sum of the bones' matrices, the
// point through it, normal and tangent through its 3×3, the tangent's w kept) into the same
// interleaved layout. Each pair checks that both outputs agree within 1e-5 before it times anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"

namespace
{
const int kVertices = 65535;
const int kBones = 64;

// Ten floats with no padding. The engine gets this layout as a stride and offsets, and Check walks
// a vertex as one run of ten floats, so a new or moved member affects both.
struct Vertex
{
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec4 tangent;
};
static_assert(sizeof(Vertex) == 40, "the skinned stream's layout");

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "Skinning: %s\n", what);
    std::abort();
}

// Holds one set of inputs in the forms both sides need. The engine and the glm loop read the same
// source and influences, and each writes its own output array, so the two can be compared
// afterwards.
struct Scene
{
    std::vector<Vertex> source, engineOut, peerOut;
    std::vector<glm::mat4> palette;
    std::vector<Matrix4x4f> enginePalette;
    std::vector<BoneInfluence> skin4;
    std::vector<BoneInfluence2> skin2;

    Scene() : source(kVertices), engineOut(kVertices), peerOut(kVertices), skin4(kVertices), skin2(kVertices)
    {
        // A fixed seed repeats the data from run to run. The order in which a call's arguments
        // draw numbers is up to the compiler, so another compiler may build other values, though
        // both sides still share them.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0F, 1.0F), positive(0.05F, 1.0F);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        for (int b = 0; b < kBones; ++b)
        {
            // Each call multiplies on the right, so a point is scaled first, then turned, then
            // moved. The scale is the same on all axes, between 0.82 and 1.2.
            glm::mat4 m = glm::translate(glm::mat4(1.0F), glm::vec3(unit(random), unit(random), unit(random)));
            m = glm::rotate(m, unit(random) * 3.0F, glm::normalize(glm::vec3(unit(random), unit(random), 1.0F)));
            m = glm::scale(m, glm::vec3(0.8F + 0.4F * positive(random)));
            palette.push_back(m);
            // The engine's matrix is built from the same sixteen floats, so any difference in the
            // outputs comes from the skinning and not from the palettes.
            enginePalette.push_back(Matrix4x4f(glm::value_ptr(m)));
        }
        for (int i = 0; i < kVertices; ++i)
        {
            Vertex& v = source[size_t(i)];
            v.position = glm::vec3(unit(random), unit(random), unit(random));
            // The offset of 2 keeps z at 1 or more, so the vector never has zero length when
            // normalised. The tangent's fixed x of 1 does the same.
            v.normal = glm::normalize(glm::vec3(unit(random), unit(random), unit(random) + 2.0F));
            v.tangent = glm::vec4(glm::normalize(glm::vec3(1.0F, unit(random), unit(random))), i % 2 ? 1.0F : -1.0F);
            // Each raw weight is at least 0.05, so neither sum used as a divisor can be zero.
            float w[4] = {positive(random), positive(random), positive(random), positive(random)};
            const float sum = w[0] + w[1] + w[2] + w[3];
            BoneInfluence& four = skin4[size_t(i)];
            for (int k = 0; k < 4; ++k)
            {
                four.weight[k] = w[k] / sum;
                four.boneIndex[k] = bone(random);
            }
            BoneInfluence2& two = skin2[size_t(i)];
            // The first two raw weights are scaled anew to total 1: 0.2 and 0.6 become 0.25 and
            // 0.75. The bones are the first two of the four-bone set.
            two.weight[0] = w[0] / (w[0] + w[1]);
            two.weight[1] = 1.0F - two.weight[0];
            two.boneIndex[0] = four.boneIndex[0];
            two.boneIndex[1] = four.boneIndex[1];
        }
    }

    // Fills the engine's description with pointers into this scene's vectors, so it holds only
    // while they are neither resized nor destroyed. The influences go in as an untyped pointer, so
    // bonesPerVertex must agree with the array chosen: 4 picks skin4 and any other value picks
    // skin2.
    SkinMeshInfo Info(int bones)
    {
        SkinMeshInfo info;
        info.bonesPerVertex = bones;
        info.compactSkin = bones == 4 ? static_cast<const void*>(skin4.data()) : skin2.data();
        info.boneCount = kBones;
        info.cachedPose = enginePalette.data();
        info.inVertices = source.data();
        info.outVertices = engineOut.data();
        info.inStride = info.outStride = int(sizeof(Vertex));
        info.normalOffset = int(offsetof(Vertex, normal));
        info.tangentOffset = int(offsetof(Vertex, tangent));
        info.skinNormals = info.skinTangents = true;
        info.vertexCount = kVertices;
        return info;
    }

    template<int Bones>
    void Peer()
    {
        for (int i = 0; i < kVertices; ++i)
        {
            glm::mat4 m;
            // Decided at compile time, so the timed loop has no branch on the bone count.
            if constexpr (Bones == 4)
            {
                const BoneInfluence& s = skin4[size_t(i)];
                m = palette[size_t(s.boneIndex[0])] * s.weight[0] + palette[size_t(s.boneIndex[1])] * s.weight[1] +
                    palette[size_t(s.boneIndex[2])] * s.weight[2] + palette[size_t(s.boneIndex[3])] * s.weight[3];
            }
            else
            {
                const BoneInfluence2& s = skin2[size_t(i)];
                m = palette[size_t(s.boneIndex[0])] * s.weight[0] + palette[size_t(s.boneIndex[1])] * s.weight[1];
            }
            const Vertex& in = source[size_t(i)];
            Vertex& out = peerOut[size_t(i)];
            // Taking the 3×3 drops the translation, which must not move directions. Normals and
            // tangents are not normalised again, so their lengths carry the blended scale.
            const glm::mat3 rotation(m);
            out.position = glm::vec3(m * glm::vec4(in.position, 1.0F));
            out.normal = rotation * in.normal;
            out.tangent = glm::vec4(rotation * glm::vec3(in.tangent), in.tangent.w);
        }
    }

    // Runs both sides once over the whole mesh and ends the program at the first difference.
    void Check(int bones)
    {
        SkinMeshInfo info = Info(bones);
        DeformSkinnedMesh(info);
        if (bones == 4)
            Peer<4>();
        else
            Peer<2>();
        for (int i = 0; i < kVertices; ++i)
        {
            const float* a = &engineOut[size_t(i)].position.x;
            const float* b = &peerOut[size_t(i)].position.x;
            // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected
            // 3 allows 3e-5. Written as a negated comparison so that a NaN fails too.
            for (int c = 0; c < 10; ++c)
                if (!(std::fabs(a[c] - b[c]) <= 1e-5F * std::max(1.0F, std::fabs(b[c]))))
                    Fail("the engine's skinned vertices differ from the glm loop's");
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

template<int Bones>
void BM_SkinEngine(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Lies outside the timed loop, but runs again each time the library calls this function, for
    // instance while it settles the number of iterations.
    scene.Check(Bones);
    SkinMeshInfo info = scene.Info(Bones);
    for (auto _ : state)
    {
        DeformSkinnedMesh(info);
        benchmark::DoNotOptimize(scene.engineOut.data());
        benchmark::ClobberMemory();
    }
    // Items are vertices, so the reported rate is vertices per second and can be compared between
    // the 4-bone and 2-bone runs.
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

template<int Bones>
void BM_SkinGlm(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.Check(Bones);
    for (auto _ : state)
    {
        scene.Peer<Bones>();
        benchmark::DoNotOptimize(scene.peerOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
} // namespace

BENCHMARK_TEMPLATE(BM_SkinEngine, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SkinGlm, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SkinEngine, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SkinGlm, 2)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SkinEngine<4>", "BM_SkinGlm<4>", "<=1");
BENCHMARK_COMPARE("BM_SkinEngine<2>", "BM_SkinGlm<2>", "<=1");
