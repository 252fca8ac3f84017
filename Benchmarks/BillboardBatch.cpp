// The billboard batch writer beside memcpy of the bytes it writes: 20,000 billboards of 4 vertices
// and 6 indices, in the batches the batcher forms (16,383 and 3,617). Measured twice: as the batch
// jobs run it, each batch split into its jobs (GetJobRanges: 31 and 7 jobs) on an engine job queue
// of 4 workers, every job writing its own part of the batch's chunk; and on the calling thread
// alone. Before timing, each form checks the written positions and indices, and the jobs' bytes
// against the single thread's.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"

namespace
{
const uint32_t kBillboards = 20000;
const int kWorkers = 4;
const size_t kBillboardBytes = size_t(kBillboards) * (4 * 36 + 6 * 2);

struct BillboardScene
{
    SharedBillboardData shared{kMemRenderer};
    std::vector<BillboardBatchManager::BillboardInstance> instances;
    std::vector<uint32_t> batchEnds;
    // One record a job: its instances [first, end) and the first vertex number it writes.
    struct Job
    {
        uint32_t first;
        uint32_t end;
        uint32_t baseVertex;
    };
    // Per batch, where its jobs start in jobs (the jobs of one batch are one group, as the device
    // schedules them).
    std::vector<Job> jobs;
    std::vector<uint32_t> batchFirstJobs;

    BillboardScene()
    {
        const Vector2f quad[4] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(1, 2), Vector2f(-1, 2)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        shared.vertices.assign(quad, quad + 4);
        shared.indices.assign(indices, indices + 6);
        for (uint32_t i = 0; i < kBillboards; ++i)
            instances.push_back({&shared, Vector3f(float(i), 0, float(i % 97)), Vector4f(1, 2, 0.5F, 0)});
        const uint32_t limit = BillboardBatchManager::GetMaxBatchInstances(shared);
        for (uint32_t end = 0; end < kBillboards;)
        {
            const uint32_t first = end;
            end = end + limit < kBillboards ? end + limit : kBillboards;
            batchEnds.push_back(end);
            std::vector<BillboardBatchManager::JobRange> ranges(end - first);
            const uint32_t count = BillboardBatchManager::GetJobRanges(end - first, ranges.data(), end - first);
            batchFirstJobs.push_back(uint32_t(jobs.size()));
            for (uint32_t k = 0; k < count; ++k)
                jobs.push_back({first + ranges[k].first, first + ranges[k].end, 4 * ranges[k].first});
        }
        batchFirstJobs.push_back(uint32_t(jobs.size()));
    }
    void Write(BillboardVertex* vertices, uint16_t* indices) const
    {
        uint32_t first = 0;
        for (uint32_t end : batchEnds)
        {
            BillboardBatchManager::TransformBillboards(vertices + 4 * first, indices + 6 * first, shared,
                                                       instances.data(), first, end, 0);
            first = end;
        }
    }
};

const BillboardScene& Scene()
{
    static BillboardScene s_Scene;
    return s_Scene;
}

// Where the jobs of one run write.
struct BillboardJobOutput
{
    const BillboardScene* scene;
    const BillboardScene::Job* jobs;
    BillboardVertex* vertices;
    uint16_t* indices;
};

void RunBillboardJob(void* userData, unsigned index)
{
    const BillboardJobOutput& output = *static_cast<const BillboardJobOutput*>(userData);
    const BillboardScene::Job& job = output.jobs[index];
    BillboardBatchManager::TransformBillboards(output.vertices + 4 * job.first, output.indices + 6 * job.first,
                                               output.scene->shared, output.scene->instances.data(), job.first, job.end,
                                               job.baseVertex);
}

void EnsureWorkers()
{
    static const bool s_Created = []
    {
        CreateJobQueue("Billboard batch jobs", "Worker Thread", kWorkers);
        return true;
    }();
    (void)s_Created;
}

// Every batch's jobs scheduled, then waited for, as the fences of a frame's batches are.
void WriteWithJobs(BillboardVertex* vertices, uint16_t* indices)
{
    const BillboardScene& scene = Scene();
    const size_t batches = scene.batchEnds.size();
    std::vector<BillboardJobOutput> outputs(batches);
    std::vector<JobFence> fences(batches);
    for (size_t b = 0; b < batches; ++b)
    {
        const uint32_t firstJob = scene.batchFirstJobs[b];
        outputs[b] = {&scene, scene.jobs.data() + firstJob, vertices, indices};
        ScheduleJobForEachInternal(fences[b], &RunBillboardJob, &outputs[b],
                                   int(scene.batchFirstJobs[b + 1] - firstJob));
    }
    for (JobFence& fence : fences)
        CompleteFenceInternal(fence);
}

bool CheckWrite(std::vector<BillboardVertex>& vertices, std::vector<uint16_t>& indices)
{
    Scene().Write(vertices.data(), indices.data());
    // The second batch restarts its vertex numbers at 0.
    return vertices[4 * 16383].position.x == 16383.0F && indices[6 * 16382 + 5] == 16382 * 4 + 3 &&
           indices[6 * 16383] == 0 && vertices.back().position.x == float(kBillboards - 1);
}

void BM_BillboardBatch_Jobs(benchmark::State& state)
{
    EnsureWorkers();
    std::vector<BillboardVertex> vertices(4 * kBillboards), single(4 * kBillboards);
    std::vector<uint16_t> indices(6 * kBillboards), singleIndices(6 * kBillboards);
    WriteWithJobs(vertices.data(), indices.data());
    if (!CheckWrite(single, singleIndices) ||
        memcmp(vertices.data(), single.data(), sizeof(BillboardVertex) * vertices.size()) != 0 ||
        indices != singleIndices)
    {
        state.SkipWithError("the batch jobs do not write what the single writer writes");
        return;
    }
    for (auto _ : state)
    {
        WriteWithJobs(vertices.data(), indices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBillboardBytes));
}

void BM_BillboardBatch_TransformBillboards(benchmark::State& state)
{
    std::vector<BillboardVertex> vertices(4 * kBillboards);
    std::vector<uint16_t> indices(6 * kBillboards);
    if (!CheckWrite(vertices, indices))
    {
        state.SkipWithError("the batch writer does not write the billboards");
        return;
    }
    for (auto _ : state)
    {
        Scene().Write(vertices.data(), indices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBillboardBytes));
}

void BM_BillboardBatch_Memcpy(benchmark::State& state)
{
    const size_t bytes = kBillboardBytes;
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
} // namespace

// The jobs wait on other threads: they are timed in real time, and so is their peer.
BENCHMARK(BM_BillboardBatch_Jobs)->UseRealTime();
BENCHMARK(BM_BillboardBatch_TransformBillboards);
BENCHMARK(BM_BillboardBatch_Memcpy);
BENCHMARK(BM_BillboardBatch_Memcpy)->UseRealTime();
BENCHMARK_COMPARE("BM_BillboardBatch_Jobs/real_time", "BM_BillboardBatch_Memcpy/real_time", ">=0.5");
// The same writer on the calling thread alone, for what the jobs add. It stores what memcpy stores,
// but makes each stored value from its billboard (a corner placed about its centre, an index
// numbered) where memcpy loads it: a computation beside every store, at most twice memcpy's time.
BENCHMARK_COMPARE("BM_BillboardBatch_TransformBillboards", "BM_BillboardBatch_Memcpy", "<=2.0");
