/*
 * Turns device calls into text lines and runs graphics jobs in one of three ways. ExecuteAsync
 * picks the path from the job mode: the base device, a list drained by RunHeldJobs, or
 * RunOnWorkers, which gives each job a device and a stream. RunWorkerJob installs both in thread
 * state while its job runs, and RecordTranscriptLine looks there first, so the recording overrides
 * need not know which thread they are on.
 */
#include "Tests/Support/RecordingTestDevice.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
// Guards the pointer and the pushes made through it: once SetMainTranscript returns, no thread is
// still writing to the previous vector.
std::mutex s_MainTranscriptLock;
std::vector<std::string>* s_MainTranscript = nullptr;
// Needs no lock, because a stream is written only by the job that installed it on its own thread.
thread_local std::vector<std::string>* t_JobStream = nullptr;

// The scheduler gets only the address of this record, so it must stay in place until its fence has
// completed.
struct WorkerJob
{
    GfxDeviceAsyncCommand::Func function;
    GfxDeviceAsyncCommand::ArgScratch* scratch;
    const GfxDeviceAsyncCommand::Arg* arg;
    GfxDevice* device;
    std::vector<std::string>* stream;
    JobFence fence;
};

// Saves the thread's device and stream and puts them back, so a thread that already had its own
// carries on with them afterwards.
void RunWorkerJob(void* data)
{
    WorkerJob& job = *static_cast<WorkerJob*>(data);
    GfxDevice* savedDevice = GetThreadedGfxDevice();
    std::vector<std::string>* savedStream = t_JobStream;
    SetThreadedGfxDevice(job.device);
    t_JobStream = job.stream;
    // The job function receives only the scratch and the argument, so its device has to travel in
    // the scratch.
    job.scratch->device = job.device;
    job.function(job.scratch, job.arg);
    job.scratch->ThreadedCleanup();
    t_JobStream = savedStream;
    SetThreadedGfxDevice(savedDevice);
}
} // namespace

void SetMainTranscript(std::vector<std::string>* lines)
{
    std::lock_guard<std::mutex> lock(s_MainTranscriptLock);
    s_MainTranscript = lines;
}

void RecordTranscriptLine(const std::string& line)
{
    if (t_JobStream != nullptr)
    {
        t_JobStream->push_back(line);
        return;
    }
    std::lock_guard<std::mutex> lock(s_MainTranscriptLock);
    if (s_MainTranscript != nullptr)
        s_MainTranscript->push_back(line);
}

std::string TranscriptHex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%X", value);
    return text;
}

void TestNullDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // Both setters rebuild the product, so it is right whichever of the two matrices was set last.
    MultiplyMatrices4x4(&m_View, &m_World, &m_WorldView);
}

void TestNullDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    MultiplyMatrices4x4(&m_View, &m_World, &m_WorldView);
}

// Equal descriptions are not merged: two calls with the same state give two objects, which live as
// long as the device.
DeviceBlendState* TestNullDevice::CreateBlendState(const GfxBlendState& state)
{
    m_Blend.push_back({state});
    return &m_Blend.back();
}

DeviceDepthState* TestNullDevice::CreateDepthState(const GfxDepthState& state)
{
    m_Depth.push_back({state});
    return &m_Depth.back();
}

DeviceStencilState* TestNullDevice::CreateStencilState(const GfxStencilState& state)
{
    m_Stencil.push_back({state});
    return &m_Stencil.back();
}

DeviceRasterState* TestNullDevice::CreateRasterState(const GfxRasterState& state)
{
    m_Raster.push_back({state});
    return &m_Raster.back();
}

void TestNullDevice::ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function,
                                  GfxDeviceAsyncCommand::ArgScratch** scratches, const GfxDeviceAsyncCommand::Arg* arg,
                                  JobFence& dependsOn)
{
    // Counted before the mode is looked at, so held calls are in the list too.
    m_JobCounts.push_back(count);
    if (m_JobMode == kJobsAtOnce)
    {
        // The fence goes on to the base device untouched, so this mode never raises
        // m_JobDependencies.
        NullGfxDevice::ExecuteAsync(count, function, scratches, arg, dependsOn);
        return;
    }
    // The jobs may start once what they depend on is done.
    if (!dependsOn.IsEmpty())
    {
        ++m_JobDependencies;
        // The wait happens here, on the calling thread, so a held job has no fence to remember.
        CompleteFenceInternal(dependsOn);
    }
    if (m_JobMode == kJobsOnWorkers)
    {
        RunOnWorkers(count, function, scratches, arg);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        // A device that runs jobs later holds the argument and each job's scratch until the job ran.
        std::atomic_ref<int>(const_cast<GfxDeviceAsyncCommand::Arg*>(arg)->refCount).fetch_add(1);
        // Holding 3 jobs adds 3 references to the shared argument and 1 to each scratch;
        // RunHeldJobs gives back the same number.
        std::atomic_ref<int>(scratches[i]->refCount).fetch_add(1);
        m_Held.push_back({function, scratches[i], arg});
    }
}

void TestNullDevice::RunHeldJobs()
{
    for (const HeldJob& job : m_Held)
    {
        job.scratch->device = this;
        job.function(job.scratch, job.arg);
        job.scratch->ThreadedCleanup();
        // The references are dropped last, because the job function and the cleanup still use both
        // objects.
        ReleaseAsyncScratch(job.scratch);
        ReleaseAsyncCommandHeader(const_cast<GfxDeviceAsyncCommand::Arg*>(job.arg));
    }
    m_Held.clear();
    // The mode changes even when nothing was held, so a test that wants to hold later calls must
    // set kJobsHeld again.
    m_JobMode = kJobsAtOnce;
}

// Returns only when every job has finished, so the devices and job records can be locals and no
// extra references are taken.
void TestNullDevice::RunOnWorkers(int count, GfxDeviceAsyncCommand::Func function,
                                  GfxDeviceAsyncCommand::ArgScratch** scratches, const GfxDeviceAsyncCommand::Arg* arg)
{
    // Sized once before anything is scheduled, since the jobs keep pointers to its elements; the
    // streams of the previous call are dropped.
    m_JobStreams.assign(size_t(count), std::vector<std::string>());
    std::vector<std::unique_ptr<TestNullDevice>> devices;
    std::deque<WorkerJob> jobs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        devices.push_back(MakeJobDevice());
        WorkerJob& job = jobs[size_t(i)];
        job.function = function;
        job.scratch = scratches[i];
        job.arg = arg;
        job.device = devices.back().get();
        job.stream = &m_JobStreams[size_t(i)];
    }
    for (WorkerJob& job : jobs)
        ScheduleJobInternal(job.fence, &RunWorkerJob, &job);
    for (WorkerJob& job : jobs)
        CompleteFenceInternal(job.fence);
}

void RecordingTestDevice::Clear(uint32_t flags, const float[4], float, uint32_t)
{
    RecordTranscriptLine("clear " + std::to_string(flags));
}

void RecordingTestDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const GfxStencilState& s = state->sourceState;
    // The reference and masks of a disabled state are left out, so disabled states that differ
    // only there give equal lines.
    if (!s.stencilEnable)
    {
        RecordTranscriptLine("stencil off");
        return;
    }
    // A reference of 128 with both masks 255 starts the line as "stencil ref 80 read FF write FF";
    // the function and operations follow in decimal, front faces only.
    RecordTranscriptLine("stencil ref " + TranscriptHex(uint32_t(stencilRef)) + " read " + TranscriptHex(s.readMask) +
                         " write " + TranscriptHex(s.writeMask) + " func " + std::to_string(s.stencilFuncFront) +
                         " op " + std::to_string(s.stencilPassOpFront) + "/" + std::to_string(s.stencilZFailOpFront));
}

void RecordingTestDevice::SetRasterState(const DeviceRasterState* state)
{
    RecordTranscriptLine("cull " + std::to_string(state->sourceState.cullMode));
}

void RecordingTestDevice::SetDepthState(const DeviceDepthState* state)
{
    RecordTranscriptLine("depth " + std::to_string(state->sourceState.depthFunc));
}

void RecordingTestDevice::ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*)
{
    RecordTranscriptLine("quad");
}

void RecordingTestDevice::DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                                      VertexDeclaration*, const ChannelAssigns&)
{
    RecordTranscriptLine("draw buffers");
}

void RecordingTestDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle)
{
    RecordTranscriptLine("resolve depth");
}

void RecordingTestDevice::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    RecordTranscriptLine("targets " + std::to_string(setup.colorCount));
    // Unlike the other recording overrides, this one also passes the call on to the base device.
    NullGfxDevice::SetRenderTargetsImpl(setup);
}
