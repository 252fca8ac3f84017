// The stand-in of Metal's compute: pipelines of kernel functions, compute encoders and their
// dispatches run on the stand-in's GPU thread, buffer synchronisation and copies, command buffer
// status.
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"

namespace metal
{
// The handle is the address of the function's entry in m_ComputePipelines, so QueueDispatch gets
// the kernel function back by dereferencing it, and two pipelines of one function still have
// distinct handles. This needs a container whose push_back leaves earlier elements in place, which
// a deque does and a vector does not. A refusal fills both texts, returns null and records
// nothing.
PipelineHandle StandInMetal::NewComputePipelineState(FunctionHandle function, core::string& error, core::string& reason)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_RefusePipelines)
    {
        error = "Compiler failed";
        reason = "threadgroup memory exceeds the device's limit";
        return nullptr;
    }
    // The failure is reported but not fatal: the pipeline is still made, so the test goes on past
    // it.
    if (function == nullptr || m_LiveFunctions.count(function) == 0)
        ADD_FAILURE() << "Metal: compute pipeline made with a function that is not alive";
    m_ComputePipelines.push_back(function);
    m_LivePipelines.insert(&m_ComputePipelines.back());
    return &m_ComputePipelines.back();
}

std::vector<FunctionHandle> StandInMetal::ComputePipelines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::vector<FunctionHandle>(m_ComputePipelines.begin(), m_ComputePipelines.end());
}

// Takes no lock itself, so the caller must already hold m_Mutex. Null means the failure has been
// reported and the caller only has to return.
StandInMetal::ComputePass* StandInMetal::OpenCompute(EncoderHandle encoder, const char* what)
{
    if (!IsCompute(encoder) || m_OpenCompute < 0)
    {
        ADD_FAILURE() << "Metal: " << what << " without an open compute encoder";
        return nullptr;
    }
    return &m_ComputePasses[size_t(m_OpenCompute)];
}

// Returns the address of m_ComputePasses itself, which is what IsCompute compares with. The handle
// is therefore the same for every compute encoder, and m_OpenCompute alone says which record
// receives the calls.
EncoderHandle StandInMetal::NewComputeEncoder(CommandBufferHandle buffer)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = Find(buffer);
    if (record == nullptr)
        return nullptr;
    // Neither this check nor the next stops the call: a new record is still added and becomes the
    // open one. Only an unknown command buffer yields null.
    if (record->committed)
        ADD_FAILURE() << "Metal: compute encoder on a committed command buffer";
    if (m_OpenPass >= 0 || m_OpenCompute >= 0)
        ADD_FAILURE() << "Metal: a compute encoder opened while another encoder is open";
    m_ComputePasses.push_back(ComputePass());
    m_ComputePasses.back().commandBuffer = record->id;
    m_OpenCompute = int(m_ComputePasses.size()) - 1;
    return &m_ComputePasses;
}

void StandInMetal::SetComputePipelineState(EncoderHandle encoder, PipelineHandle pipeline)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    ComputePass* compute = OpenCompute(encoder, "compute pipeline set");
    if (compute == nullptr)
        return;
    // Being live is not enough, as the live set does not tell which kind of pipeline a handle is.
    // The handle must also be the address of an entry in m_ComputePipelines.
    if (m_LivePipelines.count(pipeline) == 0 ||
        std::none_of(m_ComputePipelines.begin(), m_ComputePipelines.end(),
                     [pipeline](const FunctionHandle& f) { return &f == pipeline; }))
        ADD_FAILURE() << "Metal: a compute encoder given what is not a live compute pipeline";
    compute->pipeline = pipeline;
    ++compute->pipelineSets;
}

void StandInMetal::DispatchThreadgroups(EncoderHandle encoder, int groupsX, int groupsY, int groupsZ, int threadsX,
                                        int threadsY, int threadsZ)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    ComputePass* compute = OpenCompute(encoder, "dispatch");
    if (compute == nullptr)
        return;
    if (compute->pipeline == nullptr)
        ADD_FAILURE() << "Metal: dispatch without a compute pipeline state";
    // The limit is on the product of the three sizes: with the default of 1024, 32x32x1 passes and
    // 32x32x2 (2048) fails. A size of 0 fails on any axis.
    if (threadsX < 1 || threadsY < 1 || threadsZ < 1 || threadsX * threadsY * threadsZ > m_MaxThreadsPerThreadgroup)
        ADD_FAILURE() << "Metal: thread groups of " << threadsX << "x" << threadsY << "x" << threadsZ;
    Dispatch dispatch;
    dispatch.pipeline = compute->pipeline;
    const int groups[3] = {groupsX, groupsY, groupsZ};
    const int threads[3] = {threadsX, threadsY, threadsZ};
    memcpy(dispatch.groups, groups, sizeof(groups));
    memcpy(dispatch.threads, threads, sizeof(threads));
    compute->dispatches.push_back(dispatch);
    QueueDispatch(*compute, dispatch);
}

void StandInMetal::DispatchThreadgroupsIndirect(EncoderHandle encoder, BufferHandle arguments, size_t offset,
                                                int threadsX, int threadsY, int threadsZ)
{
    CheckPool();
    std::lock_guard<std::mutex> lock(m_Mutex);
    ComputePass* compute = OpenCompute(encoder, "indirect dispatch");
    if (compute == nullptr)
        return;
    if (compute->pipeline == nullptr)
        ADD_FAILURE() << "Metal: dispatch without a compute pipeline state";
    // The arguments are three 32-bit counts, so 12 bytes must fit from a 4-byte aligned offset:
    // offset 16 needs a buffer of at least 28 bytes. On failure nothing is recorded or queued.
    if (m_LiveBuffers.count(arguments) == 0 || offset % 4 != 0 ||
        offset + 12 > static_cast<std::vector<uint8_t>*>(arguments)->size())
    {
        ADD_FAILURE() << "Metal: indirect dispatch arguments at " << offset << " outside a live buffer";
        return;
    }
    // The group counts stay 0 in the record, since they are known only when the GPU runs the
    // dispatch.
    Dispatch dispatch;
    dispatch.pipeline = compute->pipeline;
    const int threads[3] = {threadsX, threadsY, threadsZ};
    memcpy(dispatch.threads, threads, sizeof(threads));
    dispatch.arguments = arguments;
    dispatch.argumentOffset = offset;
    compute->dispatches.push_back(dispatch);
    QueueDispatch(*compute, dispatch);
}

// Splits a dispatch in two: the bindings are settled now, while the buffers' bytes and indirect
// counts are read when the work runs. Later binds on the encoder thus cannot change a dispatch
// already queued. The caller holds m_Mutex.
void StandInMetal::QueueDispatch(const ComputePass& compute, const Dispatch& dispatch)
{
    // Command buffer ids count from 1, so id 1 is m_Buffers[0].
    CommandBuffer* record = &m_Buffers[size_t(compute.commandBuffer) - 1];
    // What is bound at each index when the dispatch is encoded (an offset-only bind moves the last).
    std::map<int, std::pair<BufferHandle, size_t>> bound;
    for (const Bind& bind : compute.binds)
    {
        // Replays the binds in order. Buffer A bound at index 2 with offset 0, then an offset-only
        // bind of 256 there, gives {A, 256}. An offset for an index that has no buffer yet is
        // dropped.
        if (bind.buffer != nullptr)
            bound[bind.index] = {bind.buffer, bind.offset};
        else if (bound.count(bind.index) != 0)
            bound[bind.index].second = bind.offset;
    }
    // Every bound buffer is marked, even one the kernel only reads, and already at encoding rather
    // than when the dispatch runs.
    for (const auto& entry : bound)
        m_GpuWritten.insert(entry.second.first);
    const FunctionHandle function =
        dispatch.pipeline != nullptr ? *static_cast<const FunctionHandle*>(dispatch.pipeline) : nullptr;
    record->work.push_back(
        [this, bound, dispatch, function]()
        {
            KernelRun run;
            run.function = function;
            memcpy(run.threads, dispatch.threads, sizeof(run.threads));
            memcpy(run.groups, dispatch.groups, sizeof(run.groups));
            if (dispatch.arguments != nullptr)
            {
                // Read from the GPU's view at run time, so counts written by earlier work of the
                // same command buffer are the ones used.
                const std::vector<uint8_t>& arguments = m_GpuView[dispatch.arguments];
                uint32_t counts[3] = {};
                // The encoding check measured the CPU copy; this one measures the view. If the
                // view is too short, the counts stay 0.
                if (dispatch.argumentOffset + 12 <= arguments.size())
                    memcpy(counts, arguments.data() + dispatch.argumentOffset, 12);
                for (int i = 0; i < 3; ++i)
                    run.groups[i] = int(counts[i]);
            }
            // A buffer released since encoding gets no entry, so a kernel has to look an index up
            // before using it. The pointers stay good while other views are added, as map elements
            // do not move.
            for (const auto& [index, binding] : bound)
                if (m_LiveBuffers.count(binding.first) != 0)
                    run.buffers[index] = {&m_GpuView[binding.first], binding.second};
            if (m_Kernel)
                m_Kernel(run);
        });
}

void StandInMetal::SynchronizeBuffer(CommandBufferHandle buffer, BufferHandle resource)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = BlitBuffer(buffer);
    if (record == nullptr)
        return;
    if (m_LiveBuffers.count(resource) == 0)
    {
        ADD_FAILURE() << "Metal: synchronising a buffer that is not alive";
        return;
    }
    // Captures the record rather than its read buffers, because those are filled only at the
    // commit, after this is encoded.
    record->work.push_back(
        [this, record, resource]()
        {
            if (m_LiveBuffers.count(resource) == 0)
                return;
            // A buffer's handle is the address of its CPU bytes, which is also what readBuffers
            // holds, so comparing addresses below finds its snapshot.
            std::vector<uint8_t>& cpu = *static_cast<std::vector<uint8_t>*>(resource);
            cpu = m_GpuView[resource];
            m_GpuWritten.erase(resource);
            ++m_Synchronizations;
            // The CPU copy changing here is the GPU's doing, not a write the reads must not see.
            for (auto& [read, atCommit] : record->readBuffers)
                if (read == &cpu)
                    atCommit = cpu;
        });
}

// Copies between the GPU's views only. The destination's CPU copy keeps its old bytes until a
// SynchronizeBuffer on it runs, which is why it is marked as GPU-written here.
void StandInMetal::CopyBuffer(CommandBufferHandle buffer, BufferHandle source, size_t sourceOffset,
                              BufferHandle destination, size_t destinationOffset, size_t size)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    CommandBuffer* record = BlitBuffer(buffer);
    if (record == nullptr)
        return;
    if (m_LiveBuffers.count(source) == 0 || m_LiveBuffers.count(destination) == 0 ||
        sourceOffset + size > static_cast<std::vector<uint8_t>*>(source)->size() ||
        destinationOffset + size > static_cast<std::vector<uint8_t>*>(destination)->size())
    {
        ADD_FAILURE() << "Metal: copy of " << size << " bytes from " << sourceOffset << " to " << destinationOffset
                      << " outside live buffers";
        return;
    }
    m_GpuWritten.insert(destination);
    record->work.push_back(
        [this, source, sourceOffset, destination, destinationOffset, size]()
        {
            if (m_LiveBuffers.count(source) == 0 || m_LiveBuffers.count(destination) == 0)
                return;
            // Taken by value so that a copy within one buffer reads the old bytes even where the
            // two ranges overlap.
            const std::vector<uint8_t> from = m_GpuView[source];
            std::vector<uint8_t>& to = m_GpuView[destination];
            std::copy(from.begin() + ptrdiff_t(sourceOffset), from.begin() + ptrdiff_t(sourceOffset + size),
                      to.begin() + ptrdiff_t(destinationOffset));
        });
}

int StandInMetal::GetStatus(CommandBufferHandle buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const CommandBuffer* record = Find(buffer);
    if (record == nullptr)
        return kStatusError;
    // Tested from the latest stage back, so a buffer with several flags set reports the furthest:
    // one both committed and completed is kStatusCompleted.
    return record->completed   ? kStatusCompleted
           : record->scheduled ? kStatusScheduled
           : record->committed ? kStatusCommitted
                               : kStatusEnqueued;
}

std::vector<StandInMetal::ComputePass> StandInMetal::ComputePasses() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::vector<ComputePass>(m_ComputePasses.begin(), m_ComputePasses.end());
}

int StandInMetal::Synchronizations() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Synchronizations;
}
} // namespace metal
