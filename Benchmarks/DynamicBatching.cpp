// The CPU side of dynamic batching: world-space vertex transforms (positions, normals, copied
// texture coordinates) and index rebasing of 300-vertex meshes, beside a plain loop of the reference
// GL mathematics library doing the same work into the same layout; and the same meshes as the
// geometry jobs of one draw, run on the calling thread and on the job workers. The results are
// checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// All 64 meshes together hold 64 * 300 = 19,200 vertices, so the highest rebased index is 19,199
// and fits the 16-bit index type. Raising either count past 65,536 vertices in total would make
// the rebased indices wrap.
const uint32_t kMeshVertices = 300;
// 894 is 298 triangles of three indices. It must equal the number of entries the BatchScene
// constructor pushes, because both index loops read this many without asking the vector's size.
const uint32_t kMeshIndices = 894; // a strip of triangles over the vertices, as a list
const uint32_t kMeshes = 64;
// 12 bytes of position, 12 of normal and 8 of texture coordinate. RunPeer walks the source with
// this stride as well as the output, so the mesh's own layout has to be the same.
const uint32_t kOutStride = 32; // position, normal, texture coordinate 0
const uint32_t kChannels = 0x0B;

struct BatchScene
{
    SharedMeshData mesh{kMemTempAlloc};
    VertexBufferData vertexData;
    std::vector<uint16_t> indices;
    // The two matrix lists run in parallel: entry m holds the same sixteen floats in both, one in
    // the engine's type and one in glm's.
    std::vector<Matrix4x4f> matrices;
    std::vector<glm::mat4> glmMatrices;
    // The engine, the peer and the jobs all write into these same two output buffers. A caller
    // that compares two runs has to copy the first result before it starts the second.
    std::vector<uint8_t> vertexOut = std::vector<uint8_t>(size_t(kMeshVertices) * kMeshes * kOutStride);
    std::vector<uint16_t> indexOut = std::vector<uint16_t>(size_t(kMeshIndices) * kMeshes);

    BatchScene()
    {
        mesh.m_VertexData.Resize(kMeshVertices, kChannels, 0, VertexLayouts::kVertexStreamsDefault,
                                 VertexLayouts::kVertexChannelsDefault);
        // The fixed seed gives the same vertices and matrices on each run of the program, so
        // timings compare like with like.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        // The vertex store is filled as one flat run of 300 * 32 / 4 = 2,400 floats. The normals
        // are therefore random vectors and not unit length, which does no harm as both sides
        // merely rotate them.
        float* floats = reinterpret_cast<float*>(mesh.m_VertexData.GetDataPtr());
        for (uint32_t i = 0; i < kMeshVertices * kOutStride / 4; ++i)
            floats[i] = value(random);
        // A sliding window over the vertices: i runs from 0 to 297 and gives (0,1,2), (1,2,3) and
        // so on, 298 triangles in all.
        for (uint32_t i = 0; i + 2 < kMeshVertices; ++i)
            indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        GetVertexBufferData(mesh, vertexData, kMeshVertices);
        for (uint32_t m = 0; m < kMeshes; ++m)
        {
            // Rotation about a tilted axis and a translation: no scale, so normals need no inverse.
            const glm::vec3 axis = glm::normalize(glm::vec3(value(random), value(random), value(random)));
            // Radians, from -3 up to 3.
            const float angle = value(random) * 3.0f;
            const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
            glm::mat4 r(1.0f);
            // glm stores columns, so r[0] to r[2] are the columns of the axis-angle rotation and
            // r[3] is the translation. The formula needs a unit axis, hence the normalize above.
            r[0] = glm::vec4(t * axis.x * axis.x + c, t * axis.x * axis.y + s * axis.z,
                             t * axis.x * axis.z - s * axis.y, 0);
            r[1] = glm::vec4(t * axis.x * axis.y - s * axis.z, t * axis.y * axis.y + c,
                             t * axis.y * axis.z + s * axis.x, 0);
            r[2] = glm::vec4(t * axis.x * axis.z + s * axis.y, t * axis.y * axis.z - s * axis.x,
                             t * axis.z * axis.z + c, 0);
            r[3] = glm::vec4(value(random) * 50.0f, value(random) * 50.0f, value(random) * 50.0f, 1.0f);
            glmMatrices.push_back(r);
            matrices.push_back(Matrix4x4f(glm::value_ptr(r)));
        }
    }

    void RunEngine()
    {
        uint8_t* v = vertexOut.data();
        uint16_t* i = indexOut.data();
        for (uint32_t m = 0; m < kMeshes; ++m)
        {
            // The return value is used as the number of vertices written, so the next mesh starts
            // directly behind this one.
            v += TransformVertices(v, matrices[m], vertexData, 0, kMeshVertices, kChannels, 0) * kOutStride;
            // Index values are shifted by the vertices of the meshes before: mesh 2 adds 600, so
            // its first triangle (0,1,2) becomes (600,601,602).
            i += TransformIndices(i, indices.data(), 0, kMeshIndices, 0, m * kMeshVertices, false);
        }
    }

    void RunPeer()
    {
        const uint8_t* source = mesh.m_VertexData.GetDataPtr();
        uint8_t* v = vertexOut.data();
        uint16_t* i = indexOut.data();
        for (uint32_t m = 0; m < kMeshes; ++m)
        {
            const glm::mat4& matrix = glmMatrices[m];
            // The upper 3x3 alone turns the normals. This is right only while the matrices are
            // pure rotations with a translation; a scale would call for the inverse transpose.
            const glm::mat3 normalMatrix(matrix);
            for (uint32_t k = 0; k < kMeshVertices; ++k)
            {
                const float* in = reinterpret_cast<const float*>(source + k * kOutStride);
                const glm::vec3 p = glm::vec3(matrix * glm::vec4(in[0], in[1], in[2], 1.0f));
                const glm::vec3 n = normalMatrix * glm::vec3(in[3], in[4], in[5]);
                float* out = reinterpret_cast<float*>(v);
                out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = n.x, out[4] = n.y, out[5] = n.z;
                // The two texture coordinate floats pass through untouched, so they are copied as
                // bytes.
                memcpy(out + 6, in + 6, 8);
                v += kOutStride;
            }
            const uint16_t base = uint16_t(m * kMeshVertices);
            for (uint32_t k = 0; k < kMeshIndices; ++k)
                *i++ = uint16_t(indices[k] + base);
        }
    }
};

// Built on first use and then shared by all the benchmarks here, so its construction must not fall
// inside a timed loop. The checks and MakeJobs touch it beforehand.
BatchScene& Scene()
{
    static BatchScene scene;
    return scene;
}

// Must divide kMeshes evenly: MakeJobs takes kMeshes / kJobs meshes for a job, and a remainder
// would be left out of the draw.
const uint32_t kJobs = 8; // eight meshes a job

// The draw's job data over the scene's meshes, writing into the scene's output.
DynamicBatchJobData* MakeJobs(BatchScene& scene)
{
    // The caller owns the returned block and ends its life with CleanupDynamicBatchGeometryJob.
    DynamicBatchJobData* jobs = AllocateDynamicBatchJobData(kJobs);
    const uint32_t perJob = kMeshes / kJobs;
    for (uint32_t j = 0; j < kJobs; ++j)
    {
        DynamicBatchJobRecord& record = jobs->records[j];
        record.topology = kPrimitiveTriangles;
        // Counted over the whole draw, not within the job: job 3 starts at 3 * 8 * 300 = 7,200.
        // The same number places its vertex output, at byte 7,200 * 32 = 230,400.
        record.baseVertex = j * perJob * kMeshVertices;
        record.channelMask = kChannels;
        record.stride = kOutStride;
        for (uint32_t k = 0; k < perJob; ++k)
        {
            DynamicBatchMesh& mesh = record.meshes[record.meshCount++];
            mesh.matrix = scene.matrices[j * perJob + k];
            mesh.vertexData = scene.vertexData;
            // Borrowed from the scene, not copied, so the scene's index list must stay unchanged
            // while the jobs exist.
            mesh.indices = scene.indices.data();
            mesh.indexCount = kMeshIndices;
            mesh.vertexCount = kMeshVertices;
        }
        // Each job gets its own slice of both outputs. As the slices do not overlap, workers can
        // write at the same time without a lock, and the result does not depend on which finishes
        // first.
        jobs->outputs[j].vertexData = scene.vertexOut.data() + size_t(record.baseVertex) * kOutStride;
        jobs->outputs[j].indexData = scene.indexOut.data() + size_t(j) * perJob * kMeshIndices;
    }
    return jobs;
}

void RunJobs(DynamicBatchJobData* jobs, bool onWorkers)
{
    if (!onWorkers)
    {
        for (uint32_t j = 0; j < kJobs; ++j)
            ProcessDynamicBatchGeometryJob(jobs, j);
        return;
    }
    JobFence fence;
    // The lambda captures nothing, so it can be passed as a plain function; the job data reaches
    // it through the user pointer.
    ScheduleJobForEachInternal(
        fence,
        [](void* user, unsigned index)
        { ProcessDynamicBatchGeometryJob(static_cast<DynamicBatchJobData*>(user), index); },
        jobs, int(kJobs));
    // Waits for the scheduled jobs. Without it the caller could read or free the data while
    // workers still use it.
    CompleteFenceInternal(fence);
}

// Both ways give the same vertices (within rounding of the two evaluation orders) and indices.
bool CheckAgreement()
{
    BatchScene& scene = Scene();
    scene.RunEngine();
    // Copies, because RunPeer overwrites the scene's output.
    const std::vector<uint8_t> engineVertices = scene.vertexOut;
    const std::vector<uint16_t> engineIndices = scene.indexOut;
    scene.RunPeer();
    const float* a = reinterpret_cast<const float*>(engineVertices.data());
    const float* b = reinterpret_cast<const float*>(scene.vertexOut.data());
    // The tolerance grows with the value: about 0.0001 near zero and about 0.005 at a coordinate
    // of 50, where float rounding is coarser.
    for (size_t k = 0; k < engineVertices.size() / 4; ++k)
        if (std::fabs(a[k] - b[k]) > 1e-4f * (1.0f + std::fabs(b[k])))
        {
            std::fprintf(stderr, "vertex float %zu differs: %g against %g\n", k, a[k], b[k]);
            return false;
        }
    // Integers have no rounding, so the indices must match exactly.
    if (engineIndices != scene.indexOut)
    {
        std::fprintf(stderr, "indices differ\n");
        return false;
    }
    return true;
}

void BM_TransformVertices(benchmark::State& state)
{
    if (!CheckAgreement())
    {
        state.SkipWithError("the engine's batch differs from the reference");
        return;
    }
    for (auto _ : state)
    {
        Scene().RunEngine();
        benchmark::DoNotOptimize(Scene().vertexOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kMeshVertices);
}

void BM_GlmTransformVertices(benchmark::State& state)
{
    for (auto _ : state)
    {
        Scene().RunPeer();
        benchmark::DoNotOptimize(Scene().vertexOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kMeshVertices);
}

// The jobs write what the single-thread transform writes, byte for byte.
bool CheckJobsAgree(DynamicBatchJobData* jobs, bool onWorkers)
{
    BatchScene& scene = Scene();
    scene.RunEngine();
    const std::vector<uint8_t> vertices = scene.vertexOut;
    const std::vector<uint16_t> indices = scene.indexOut;
    // Cleared so that leftovers of RunEngine cannot pass for the jobs' work: a job that wrote
    // nothing would otherwise compare equal.
    std::fill(scene.vertexOut.begin(), scene.vertexOut.end(), 0);
    std::fill(scene.indexOut.begin(), scene.indexOut.end(), 0);
    RunJobs(jobs, onWorkers);
    return vertices == scene.vertexOut && indices == scene.indexOut;
}

void BM_DynamicBatchJobs(benchmark::State& state)
{
    const bool onWorkers = state.range(0) != 0;
    // The job system is needed for the worker form alone, and it must exist before CheckJobsAgree
    // schedules anything. An already created queue is kept.
    if (onWorkers && !JobQueueCreated())
        CreateJobSystem();
    DynamicBatchJobData* jobs = MakeJobs(Scene());
    if (!CheckJobsAgree(jobs, onWorkers))
    {
        // This path returns early, so the job data is released here as well as at the end.
        CleanupDynamicBatchGeometryJob(jobs);
        state.SkipWithError("the jobs' chunk differs from the single-thread transform");
        return;
    }
    for (auto _ : state)
    {
        RunJobs(jobs, onWorkers);
        benchmark::DoNotOptimize(Scene().vertexOut.data());
        benchmark::ClobberMemory();
    }
    CleanupDynamicBatchGeometryJob(jobs);
    state.counters["workers"] = onWorkers ? double(GetJobQueueThreadCount()) : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kMeshVertices);
}
} // namespace

// Argument 0 runs the jobs on the calling thread, 1 on the workers. Real time is measured because
// the calling thread's CPU time would miss what the workers do.
BENCHMARK(BM_DynamicBatchJobs)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_TransformVertices);
BENCHMARK(BM_GlmTransformVertices);
BENCHMARK_COMPARE("BM_TransformVertices", "BM_GlmTransformVertices", "<=1.0");
