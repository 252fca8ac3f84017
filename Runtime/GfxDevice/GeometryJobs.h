#pragma once
// Geometry jobs: renderers build vertex and index data on job workers, writing straight into
// mapped device memory, while mapping and unmapping stays with the thread that owns the device. A
// caller takes a fence identifier from the device, schedules jobs that name the buffers to map (or
// asks for one shared dynamic-VBO chunk), and puts the fence, which waits for the jobs and unmaps.
// Every operation runs on the thread that owns the device; the jobs touch only their data and the
// mapped memory.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/UniqueIDGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/DynamicVBO.h"

class GfxDevice;
class GfxBuffer;

// The head the device fills before a job runs; a caller's own fields follow it (derive from it).
// A write address is null when the buffer could not be mapped or none was asked for.
struct GeometryJobData
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexDataSize = 0;
    uint32_t indexDataSize = 0;
};

// One job to schedule: its fence, its data and the ranges of the buffers it writes.
struct GeometryJobInstruction
{
    UniqueSmallID fence = 0;
    GeometryJobData* data = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
};

// The part of a shared dynamic-VBO chunk one job writes; the device fills the two addresses.
struct DynamicVBOGeometryJobOutput
{
    void* vertexData = nullptr;
    uint16_t* indexData = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    uint32_t userData = 0;
};

// The head of a dynamic-VBO job batch's data (one record for all its jobs); the caller's own fields
// follow it.
struct DynamicVBOGeometryJobData
{
    DynamicVBOGeometryJobOutput* outputs = nullptr;
    void* userData = nullptr;
    UniqueSmallID fence = 0;
};

using GeometryJobFunc = void (*)(GeometryJobData*);
using DynamicVBOGeometryJobFunc = void (*)(DynamicVBOGeometryJobData*, uint32_t);
using DynamicVBOGeometryJobCleanupFunc = void (*)(DynamicVBOGeometryJobData*);

class GeometryJobTasks
{
public:
    // What one fence index has in flight; all zero when idle.
    struct GeometryJobTask
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexBytes = 0;
        JobFence fence;
        uint32_t dynamicVertexCount = 0;
        uint32_t dynamicIndexCount = 0;
    };

    GeometryJobTasks();
    ~GeometryJobTasks();
    GeometryJobTasks(const GeometryJobTasks&) = delete;
    GeometryJobTasks& operator=(const GeometryJobTasks&) = delete;

    // Maps each instruction's buffers with the device, fills the job data's head and schedules one
    // job per instruction. The proxies flag says the buffers are a threaded client's stand-ins.
    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc function, const GeometryJobInstruction* instructions,
                              uint32_t count, bool proxies);
    // Takes one chunk of the device's dynamic vertex buffer for count jobs (count at least 1, every
    // stride non-zero), lays the jobs' parts out in it and schedules the jobs, then the clean-up.
    void ScheduleDynamicVBOGeometryJobs(GfxDevice& device, DynamicVBOGeometryJobFunc function,
                                        DynamicVBOGeometryJobCleanupFunc cleanup, DynamicVBOGeometryJobData* data,
                                        uint32_t count, GfxPrimitiveType primitiveType, DynamicVBOChunkHandle* chunk);
    // Waits for the task's jobs and ends its writes (or releases its chunk); an index that names no
    // task does nothing.
    void PutGeometryJobFence(GfxDevice& device, uint32_t taskIndex);
    // Puts every task.
    void EndGeometryJobFrame(GfxDevice& device);

    size_t GetTaskCount() const { return m_Tasks.size(); }
    const GeometryJobTask* GetTask(uint32_t taskIndex) const
    {
        return taskIndex < m_Tasks.size() ? &m_Tasks[taskIndex] : nullptr;
    }

    // A fence identifier's task index.
    static uint32_t TaskIndex(UniqueSmallID fence) { return fence & UniqueIDGenerator::kIndexMask; }

private:
    // False (logged) when the array cannot hold the index.
    bool EnsureTask(uint32_t taskIndex);
    void ReserveTasks();

    dynamic_array<GeometryJobTask> m_Tasks;
    DynamicVBOChunkHandle m_DynamicVBOChunk;
};

// The byte layout of a dynamic-VBO batch: each part starts on a multiple of its own stride, the
// chunk counts units of the strides' least common multiple.
struct DynamicVBOGeometryJobLayout
{
    uint32_t commonStride = 0;
    uint32_t vertexUnits = 0;
    uint32_t indexTotal = 0;
    // False (logged) when the parts need more than a chunk can hold: no chunk is taken, every
    // address stays null.
    bool fits = true;
};
DynamicVBOGeometryJobLayout LayoutDynamicVBOGeometryJobs(const DynamicVBOGeometryJobOutput* outputs, uint32_t count);
