// Batched sprite drawing: one full batch of quads (5333 sprites of 4 vertices and 6 indices, the
// most that stay within the batch index limit, in 84 jobs of up to 64) transformed into world space
// with their tints and offset indices. Measured as the geometry jobs' function over every record on
// the calling thread, beside a plain loop of the reference GL mathematics library writing the same
// vertices, colours and indices; and as the whole batched draw on a device whose dynamic buffer is
// CPU memory, its jobs on 4 workers, beside memcpy of the bytes it writes. Every form is checked
// against the others before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Renderers/SpriteRenderer.h"

namespace
{
const uint32_t kSprites = 5333;
const uint32_t kStride = 24; // position, colour, first texture coordinate
const uint32_t kChannels = 13;
const int kWorkers = 4;
const size_t kVertexBytes = size_t(kSprites) * 4 * kStride;
const size_t kIndexCount = size_t(kSprites) * 6;
const size_t kBatchBytes = kVertexBytes + kIndexCount * 2;

// A dynamic buffer of CPU memory: every chunk starts at the same bytes (one chunk a frame here).
class CPUDynamicVBO : public DynamicVBO
{
public:
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &m_Chunk; }
    std::vector<uint8_t> vertices = std::vector<uint8_t>(kVertexBytes + 64);
    std::vector<uint16_t> indices = std::vector<uint16_t>(kIndexCount + 32);
    uint32_t drawnVertices = 0;
    uint32_t drawnIndices = 0;
    uint32_t draws = 0;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        return bytes <= vertices.size() ? vertices.data() : nullptr;
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        return bytes <= indices.size() * 2 ? indices.data() : nullptr;
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t) override
    {
        ++draws;
        for (uint32_t i = 0; i < rangeCount; ++i)
        {
            drawnVertices += ranges[i].vertexCount;
            drawnIndices += ranges[i].indexCount;
        }
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicVBOChunk m_Chunk;
};

class CPUStreamingDevice : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(CPUDynamicVBO, kMemGfxDevice)(); }
    CPUDynamicVBO& VBO() { return static_cast<CPUDynamicVBO&>(GetDynamicVBO()); }
};

struct SpriteScene
{
    SharedSpriteRenderData* shared = TAVLO_NEW(SharedSpriteRenderData, kMemSprites)();
    std::vector<Matrix4x4f> matrices;
    std::vector<glm::mat4> glmMatrices;
    std::vector<ColorRGBAf> colors;
    std::vector<SpriteRenderNodeData> records;
    std::unique_ptr<RenderNodeQueue> queue;
    std::vector<BatchInstanceData> instances;
    // The job block as the batched draw fills it, for the jobs' function alone.
    SpriteBatchJobBlock* block = nullptr;
    uint32_t jobs = 0;

    SpriteScene()
    {
        const Vector3f corners[4] = {Vector3f(-0.5f, 0.25f, 0), Vector3f(0.5f, 0.25f, 0), Vector3f(-0.5f, -0.25f, 0),
                                     Vector3f(0.5f, -0.25f, 0)};
        const Vector2f uvs[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(0, 0), Vector2f(1, 0)};
        for (int k = 0; k < 4; ++k)
        {
            SpriteVertex v;
            v.pos = corners[k];
            v.uv = uvs[k];
            shared->vertices.push_back(v);
        }
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        shared->indices.assign(quad, quad + 6);

        queue.reset(new RenderNodeQueue(kMemDefault));
        queue->GetNodes().resize_initialized(kSprites, RenderNode());
        queue->SetNodeCount(kSprites);
        records.resize(kSprites);
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            // A rotation in the sprite plane, a scale and a translation, as sprites in a scene have.
            const float angle = float(i % 360) * 0.0174532925f;
            const float scale = 0.5f + float(i % 7) * 0.25f;
            glm::mat4 m(1.0f);
            m[0] = glm::vec4(std::cos(angle) * scale, std::sin(angle) * scale, 0, 0);
            m[1] = glm::vec4(-std::sin(angle) * scale, std::cos(angle) * scale, 0, 0);
            m[3] = glm::vec4(float(i % 100), float(i / 100), float(i % 13) * 0.1f, 1);
            glmMatrices.push_back(m);
            matrices.push_back(Matrix4x4f(glm::value_ptr(m)));
            colors.push_back(ColorRGBAf(float(i % 5) * 0.25f, 0.5f, float(i % 3) * 0.5f, 1.0f));
            SpriteRenderNodeData& record = records[i];
            record.shared = shared;
            record.color = colors.back();
            RenderNode& node = queue->GetNode(i);
            node.customData = &record;
            node.rendererData.m_TransformInfo.worldMatrix = matrices.back();
            instances.push_back({i, 0});
        }

        block = static_cast<SpriteBatchJobBlock*>(
            TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SpriteBatchJobBlock), alignof(SpriteBatchJobBlock)));
        new (block) SpriteBatchJobBlock();
        block->head.outputs = block->outputs;
        block->head.userData = block->records;
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            const uint32_t job = i / kSpritesPerBatchJob;
            SpriteBatchJobRecord& record = block->records[job];
            if (i % kSpritesPerBatchJob == 0)
            {
                record.firstVertex = i * 4;
                record.count = 0;
                block->outputs[job].vertexCount = 0;
                block->outputs[job].indexCount = 0;
                block->outputs[job].vertexStride = kStride;
                jobs = job + 1;
            }
            const uint32_t k = record.count++;
            record.shared[k] = shared;
            record.colors[k] = colors[i];
            record.channelMasks[k] = kChannels;
            record.matrices[k] = matrices[i];
            block->outputs[job].vertexCount += 4;
            block->outputs[job].indexCount += 6;
        }
    }

    // Every record on the calling thread, each into its part of one buffer.
    void RunJobs(uint8_t* vertices, uint16_t* indices) const
    {
        for (uint32_t j = 0; j < jobs; ++j)
        {
            block->outputs[j].vertexData = vertices + size_t(block->records[j].firstVertex) * kStride;
            block->outputs[j].indexData = indices + size_t(j) * kSpritesPerBatchJob * 6;
            SpriteRenderer::RenderGeometryJob(&block->head, j);
        }
    }

    static uint8_t ColorByte(float c) { return uint8_t(std::min(1.0f, std::max(0.0f, c)) * 255.0f + 0.5f); }

    // The peer: the same vertices, tints and offset indices with the reference library's matrices.
    void RunGlm(uint8_t* vertices, uint16_t* indices) const
    {
        uint8_t* out = vertices;
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            const glm::mat4& m = glmMatrices[i];
            const ColorRGBAf& c = colors[i];
            const uint8_t color[4] = {ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)};
            for (uint32_t k = 0; k < 4; ++k)
            {
                const SpriteVertex& v = shared->vertices[k];
                const glm::vec4 p = m * glm::vec4(v.pos.x, v.pos.y, v.pos.z, 1.0f);
                const float xyz[3] = {p.x, p.y, p.z};
                memcpy(out, xyz, 12);
                memcpy(out + 12, color, 4);
                memcpy(out + 16, &v.uv, 8);
                out += kStride;
            }
            const uint16_t first = uint16_t(i * 4);
            for (uint32_t k = 0; k < 6; ++k)
                indices[i * 6 + k] = uint16_t(shared->indices[k] + first);
        }
    }
};

SpriteScene& Scene()
{
    static SpriteScene s_Scene;
    return s_Scene;
}

CPUStreamingDevice& Device()
{
    static CPUStreamingDevice* s_Device = []
    {
        CPUStreamingDevice* device = new CPUStreamingDevice();
        SetGfxDevice(device);
        return device;
    }();
    return *s_Device;
}

// The batched draw of the whole scene, then the frame's end.
void DrawBatch()
{
    SpriteScene& scene = Scene();
    ChannelAssigns channels;
    channels.Bind(0, 0);
    channels.Bind(2, 1);
    channels.Bind(3, 2);
    RenderMultipleData run;
    run.instances = scene.instances.data();
    run.count = kSprites;
    SpriteRenderer_RenderMultiple(*scene.queue, run, channels);
    Device().EndGeometryJobFrame();
    DynamicVBO::NextFrame();
}

// Positions compare as numbers (a zero may come out with either sign), the rest byte for byte.
bool SameVertices(const uint8_t* a, const uint8_t* b)
{
    for (size_t v = 0; v < size_t(kSprites) * 4; ++v)
    {
        float pa[3], pb[3];
        memcpy(pa, a + v * kStride, 12);
        memcpy(pb, b + v * kStride, 12);
        if (pa[0] != pb[0] || pa[1] != pb[1] || pa[2] != pb[2] ||
            memcmp(a + v * kStride + 12, b + v * kStride + 12, kStride - 12) != 0)
            return false;
    }
    return true;
}

void BM_SpriteBatch_RenderGeometryJob(benchmark::State& state)
{
    std::vector<uint8_t> vertices(kVertexBytes), reference(kVertexBytes);
    std::vector<uint16_t> indices(kIndexCount), referenceIndices(kIndexCount);
    Scene().RunJobs(vertices.data(), indices.data());
    Scene().RunGlm(reference.data(), referenceIndices.data());
    if (!SameVertices(vertices.data(), reference.data()) || indices != referenceIndices)
    {
        state.SkipWithError("the geometry jobs do not write what the reference loop writes");
        return;
    }
    for (auto _ : state)
    {
        Scene().RunJobs(vertices.data(), indices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
}

void BM_SpriteBatch_Glm(benchmark::State& state)
{
    std::vector<uint8_t> vertices(kVertexBytes);
    std::vector<uint16_t> indices(kIndexCount);
    for (auto _ : state)
    {
        Scene().RunGlm(vertices.data(), indices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
}

void BM_SpriteBatch_Draw(benchmark::State& state)
{
    CPUDynamicVBO& vbo = Device().VBO();
    vbo.draws = vbo.drawnVertices = vbo.drawnIndices = 0;
    DrawBatch();
    std::vector<uint8_t> reference(kVertexBytes);
    std::vector<uint16_t> referenceIndices(kIndexCount);
    Scene().RunGlm(reference.data(), referenceIndices.data());
    if (vbo.draws != 1 || vbo.drawnVertices != kSprites * 4 || vbo.drawnIndices != kIndexCount ||
        !SameVertices(vbo.vertices.data(), reference.data()) ||
        !std::equal(referenceIndices.begin(), referenceIndices.end(), vbo.indices.begin()))
    {
        state.SkipWithError("the batched draw does not write and draw the batch");
        return;
    }
    for (auto _ : state)
    {
        DrawBatch();
        benchmark::DoNotOptimize(vbo.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
}

void BM_SpriteBatch_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kBatchBytes, 1), destination(kBatchBytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kBatchBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
}
} // namespace

BENCHMARK(BM_SpriteBatch_RenderGeometryJob);
BENCHMARK(BM_SpriteBatch_Glm);
// The draw waits on the workers: timed in real time, and so is its peer.
BENCHMARK(BM_SpriteBatch_Draw)->UseRealTime();
BENCHMARK(BM_SpriteBatch_Memcpy)->UseRealTime();

int main(int argc, char** argv)
{
    RuntimeInitialize();
    CreateJobQueue("Sprite batch jobs", "Worker Thread", kWorkers);
    const int status = RunCheckedBenchmarks(argc, argv);
    DestroyJobSystem();
    return status;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SpriteBatch_RenderGeometryJob", "BM_SpriteBatch_Glm", "<=1.0");
BENCHMARK_COMPARE("BM_SpriteBatch_Draw/real_time", "BM_SpriteBatch_Memcpy/real_time", ">=0.5");
