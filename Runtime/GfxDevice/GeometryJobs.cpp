/*
 * Maps device memory for geometry jobs, schedules them, and on putting a fence waits for them and
 * ends the writes. Each fence identifier's index selects one record in m_Tasks, which remembers
 * what has to be unmapped or released. Scheduling fills that record and PutGeometryJobFence
 * empties it, so a record can serve again in the next frame. Plain jobs write into buffers named
 * by their instructions, while a dynamic-VBO batch shares one chunk, divided by the same
 * arithmetic that LayoutDynamicVBOGeometryJobs used to size it.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"

namespace
{
// Jobs are handed to the workers in groups of this many.
constexpr int kGeometryJobKickBatch = 64;
// Capacity the tasks array is raised to on every scheduling call.
constexpr size_t kMinGeometryJobTasks = 128;

// Euclid's algorithm: for 12 and 16 the pairs are (16, 12), (12, 4) and (4, 0), which answers 4.
// If one argument is 0 the other comes back.
uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b)
{
    while (b != 0)
    {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// With the proxy flag set, a non-null buffer must really be a ThreadedBuffer, since the cast is
// unchecked. Null passes through and means that no buffer was asked for.
GfxBuffer* RealBufferOf(GfxBuffer* buffer, bool proxy)
{
    return proxy && buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : buffer;
}

// Job functions take the job's own record type; the queue calls them through its untyped form.
template<typename From, typename To>
To CastJobFunction(From function)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}
} // namespace

// Strides 12 and 16 with 3 and 2 vertices: the common stride is 48, the first part takes bytes 0
// to 36, the second starts at 48, the next multiple of 16, and ends at 80. That rounds up to 2
// units of 48, a chunk of 96 bytes.
DynamicVBOGeometryJobLayout LayoutDynamicVBOGeometryJobs(const DynamicVBOGeometryJobOutput* outputs, uint32_t count)
{
    DynamicVBOGeometryJobLayout layout;
    if (outputs == nullptr || count == 0)
        return layout;
    // Sums in 64 bits: a layout that wraps 32 bits would hand jobs addresses past a short chunk.
    uint64_t stride = outputs[0].vertexStride;
    // Stops as soon as the multiple passes 32 bits, which keeps the narrowing cast below exact and
    // the 64-bit product from overflowing. Dividing before multiplying keeps the intermediate
    // value small.
    for (uint32_t i = 1; i < count && stride <= UINT32_MAX; ++i)
    {
        const uint32_t next = outputs[i].vertexStride;
        if (next != stride && stride != 0 && next != 0)
            stride = stride / GreatestCommonDivisor(uint32_t(stride), next) * next;
    }
    uint64_t end = 0;
    uint64_t indexTotal = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t partStride = outputs[i].vertexStride;
        // Rounds up to a multiple of the part's own stride; a zero stride would divide by zero, so
        // such a part starts at the current end and adds no bytes.
        const uint64_t start = partStride == 0 ? end : (end + partStride - 1) / partStride * partStride;
        end = start + partStride * outputs[i].vertexCount;
        indexTotal += outputs[i].indexCount;
    }
    // Indices are 16 bits wide, hence two bytes each.
    if (stride > UINT32_MAX || end > DynamicVBO::kMaxChunkBytes || indexTotal * 2 > DynamicVBO::kMaxChunkBytes)
    {
        ErrorString("Geometry jobs: the dynamic-VBO jobs ask for more than one chunk can hold");
        layout.fits = false;
        return layout;
    }
    layout.commonStride = uint32_t(stride);
    layout.vertexUnits = stride == 0 ? 0 : uint32_t((end + stride - 1) / stride);
    layout.indexTotal = uint32_t(indexTotal);
    return layout;
}

GeometryJobTasks::GeometryJobTasks() : m_Tasks(kMemGfxDevice)
{
}

// Only waits. Ending buffer writes and releasing the chunk need the device, so they belong to
// PutGeometryJobFence.
GeometryJobTasks::~GeometryJobTasks()
{
    // Jobs still in flight write through their data: they must end before it goes.
    for (GeometryJobTask& task : m_Tasks)
        CompleteFenceInternal(task.fence);
}

void GeometryJobTasks::ReserveTasks()
{
    if (m_Tasks.capacity() < kMinGeometryJobTasks)
        m_Tasks.reserve(kMinGeometryJobTasks);
}

// Growing may move the records, so callers take a reference to a task only after this has
// succeeded.
bool GeometryJobTasks::EnsureTask(uint32_t taskIndex)
{
    if (taskIndex < m_Tasks.size())
        return true;
    if (!m_Tasks.resize_initialized(size_t(taskIndex) + 1, GeometryJobTask()))
    {
        ErrorString("Geometry jobs: no memory for the job's task record");
        return false;
    }
    return true;
}

void GeometryJobTasks::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc function,
                                            const GeometryJobInstruction* instructions, uint32_t count, bool proxies)
{
    if (function == nullptr || instructions == nullptr || count == 0)
        return;
    JobBatchDispatcher dispatcher(kNormalJobPriority, kGeometryJobKickBatch);
    ReserveTasks();
    const JobFunc jobFunction = CastJobFunction<GeometryJobFunc, JobFunc>(function);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        GeometryJobData* data = instruction.data;
        const uint32_t taskIndex = TaskIndex(instruction.fence);
        // An instruction without data or without a task record is passed over, and its job never
        // runs; the others are still scheduled.
        if (data == nullptr || !EnsureTask(taskIndex))
            continue;
        GeometryJobTask& task = m_Tasks[taskIndex];
        // A threaded client's instructions name its stand-ins; the device maps the real buffers.
        GfxBuffer* vertexBuffer = RealBufferOf(instruction.vertexBuffer, proxies);
        GfxBuffer* indexBuffer = RealBufferOf(instruction.indexBuffer, proxies);

        // A failed mapping leaves the address null while the size keeps the requested value. The
        // job runs all the same, so it must test the address and not the size.
        data->vertexData = nullptr;
        data->vertexDataSize = instruction.vertexSize;
        if (vertexBuffer != nullptr)
        {
            data->vertexData = device.BeginBufferWrite(vertexBuffer, instruction.vertexOffset, instruction.vertexSize);
            if (data->vertexData != nullptr)
            {
                // Recorded only after a successful mapping, so that putting the fence does not end
                // a write that never began.
                task.vertexBuffer = vertexBuffer;
                task.vertexBytes = instruction.vertexSize;
            }
        }
        data->indexData = nullptr;
        data->indexDataSize = instruction.indexSize;
        if (indexBuffer != nullptr)
        {
            data->indexData = device.BeginBufferWrite(indexBuffer, instruction.indexOffset, instruction.indexSize);
            if (data->indexData != nullptr)
            {
                task.indexBuffer = indexBuffer;
                task.indexBytes = instruction.indexSize;
            }
        }

        JobFence jobFence;
        dispatcher.ScheduleJobDependsInternal(jobFence, jobFunction, data, JobFence());
        if (task.fence.IsEmpty())
        {
            task.fence = jobFence;
        }
        else
        {
            // Several instructions of one fence: putting it must wait for all their jobs, not only
            // the last, before the writes end.
            const JobFence both[2] = {task.fence, jobFence};
            JobFence combined;
            ScheduleMultiDependencyJob(combined, dispatcher, both, 2);
            task.fence = combined;
        }
    }
}

void GeometryJobTasks::ScheduleDynamicVBOGeometryJobs(GfxDevice& device, DynamicVBOGeometryJobFunc function,
                                                      DynamicVBOGeometryJobCleanupFunc cleanup,
                                                      DynamicVBOGeometryJobData* data, uint32_t count,
                                                      GfxPrimitiveType primitiveType, DynamicVBOChunkHandle* chunk)
{
    if (function == nullptr || data == nullptr || data->outputs == nullptr || count == 0 || chunk == nullptr)
        return;
    ReserveTasks();
    // Without a task record no fence could ever release a chunk or run the jobs: none is taken, and
    // the data gets its cleanup now, so that what it holds is not lost with it.
    const uint32_t taskIndex = TaskIndex(data->fence);
    // Checked before the chunk is taken, so that leaving here has nothing to give back.
    if (!EnsureTask(taskIndex))
    {
        if (cleanup != nullptr)
            cleanup(data);
        return;
    }
    DynamicVBOGeometryJobOutput* outputs = data->outputs;
    const DynamicVBOGeometryJobLayout layout = LayoutDynamicVBOGeometryJobs(outputs, count);
    if (layout.fits && (layout.vertexUnits != 0 || layout.indexTotal != 0))
        device.GetDynamicVBO().GetChunk(layout.commonStride, layout.vertexUnits, layout.indexTotal, primitiveType,
                                        *chunk);
    // One handle serves all tasks, so a batch's fence has to be put before the next batch takes a
    // chunk.
    m_DynamicVBOChunk = *chunk;
    GeometryJobTask& task = m_Tasks[taskIndex];
    if (layout.fits && (chunk->vbPtr != nullptr || chunk->ibPtr != nullptr))
    {
        // Non-zero counts are what tells PutGeometryJobFence that this task holds a chunk; they
        // stay zero when none was obtained.
        task.dynamicVertexCount = layout.vertexUnits;
        task.dynamicIndexCount = layout.indexTotal;
    }

    uint8_t* vertexBase = layout.fits ? static_cast<uint8_t*>(chunk->vbPtr) : nullptr;
    uint16_t* indexBase = layout.fits ? chunk->ibPtr : nullptr;
    uint64_t end = 0;
    uint64_t indexOffset = 0;
    // Repeats the offsets of the layout function, and the two must stay in step, or a part could
    // run past the chunk. Parts without vertices or indices get a null address.
    for (uint32_t i = 0; i < count; ++i)
    {
        DynamicVBOGeometryJobOutput& output = outputs[i];
        const uint64_t stride = output.vertexStride;
        const uint64_t start = stride == 0 ? end : (end + stride - 1) / stride * stride;
        end = start + stride * output.vertexCount;
        output.vertexData = vertexBase != nullptr && output.vertexCount != 0 ? vertexBase + start : nullptr;
        output.indexData = indexBase != nullptr && output.indexCount != 0 ? indexBase + indexOffset : nullptr;
        indexOffset += output.indexCount;
    }

    // Runs even when no chunk was obtained: the jobs then see null addresses, and the clean-up
    // still receives the data.
    ScheduleJobForEachDependsInternal(
        task.fence, CastJobFunction<DynamicVBOGeometryJobFunc, JobForEachFunc>(function), data, int(count), JobFence(),
        cleanup != nullptr ? CastJobFunction<DynamicVBOGeometryJobCleanupFunc, JobFunc>(cleanup) : nullptr,
        kNormalJobPriority);
}

void GeometryJobTasks::PutGeometryJobFence(GfxDevice& device, uint32_t taskIndex)
{
    if (taskIndex >= m_Tasks.size())
        return;
    GeometryJobTask& task = m_Tasks[taskIndex];
    if (task.vertexBuffer != nullptr || task.indexBuffer != nullptr)
    {
        // The jobs write through the mapped addresses, so they must finish before the write ends.
        CompleteFenceInternal(task.fence);
        if (task.vertexBuffer != nullptr)
            device.EndBufferWrite(task.vertexBuffer, task.vertexBytes);
        if (task.indexBuffer != nullptr)
            device.EndBufferWrite(task.indexBuffer, task.indexBytes);
        // Clearing the record makes a second put, such as the one at the end of the frame, find
        // nothing left to unmap.
        task.vertexBuffer = nullptr;
        task.indexBuffer = nullptr;
        task.vertexBytes = 0;
        task.indexBytes = 0;
    }
    else if (task.dynamicVertexCount != 0 || task.dynamicIndexCount != 0)
    {
        CompleteFenceInternal(task.fence);
        DynamicVBO& vbo = device.GetDynamicVBO();
        // The stored handle may no longer name a live chunk; then there is nothing to release and
        // only the task's counts are cleared.
        if (vbo.IsHandleValid(m_DynamicVBOChunk))
        {
            vbo.ReleaseChunk(m_DynamicVBOChunk, task.dynamicVertexCount, task.dynamicIndexCount);
            m_DynamicVBOChunk = DynamicVBOChunkHandle();
        }
        task.dynamicVertexCount = 0;
        task.dynamicIndexCount = 0;
    }
    else
    {
        // Jobs whose mapping or chunk failed still run on their data: they end before the fence is
        // gone, so that the caller may free the data once it has put the fence.
        CompleteFenceInternal(task.fence);
    }
}

// Walks the records themselves, not the fence identifiers, so jobs whose fence the caller never
// put are finished too.
void GeometryJobTasks::EndGeometryJobFrame(GfxDevice& device)
{
    for (uint32_t i = 0; i < m_Tasks.size(); ++i)
        PutGeometryJobFence(device, i);
}
