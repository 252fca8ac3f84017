#pragma once
// The devices the rendering tests share, in place of a device written in each test file.
//
// TestNullDevice: a null device whose render states keep the descriptions they were made from (so a
// test reads back what was set), whose renderer a test chooses, and whose graphics jobs run as the
// test asks:
//   - at once on the calling thread (the default, as a device without graphics jobs runs them);
//   - held until RunHeldJobs, after the entry point returned, with a reference on the job's argument
//     and on its scratch meanwhile, as a threaded device with graphics jobs does;
//   - side by side on the job workers, each job on a device of its own (MakeJobDevice) writing into a
//     transcript stream of its own; the streams are kept in job order, as a threaded device replays
//     them.
// It keeps the job count of every ExecuteAsync call, the world, view and projection matrices and the
// viewport last set (as a real device does; the null device keeps none), and answers IsValidState as
// the test sets it, so that a device lost between frames can be shown.
//
// RecordingTestDevice: a TestNullDevice that writes one transcript line for each call the render
// loops make of it: "clear <flags>", "targets <colour count>", "stencil off" or "stencil ref <hex>
// read <hex> write <hex> func <f> op <pass>/<zfail>", "cull <mode>", "depth <func>", "quad",
// "draw buffers", "resolve depth".
//
// The transcript: a line goes to the calling thread's job stream while a job runs on a worker, else
// to the main transcript the test named (SetMainTranscript, any thread, under a lock). A test's own
// hooks write through RecordTranscriptLine so that their lines interleave with the device's.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"

// Lines written on threads without a job stream go to lines (null: dropped).
void SetMainTranscript(std::vector<std::string>* lines);
void RecordTranscriptLine(const std::string& line);
// The value in upper-case hexadecimal, as the transcript writes masks and references.
std::string TranscriptHex(uint32_t value);

class TestNullDevice : public NullGfxDevice
{
public:
    enum JobMode
    {
        kJobsAtOnce,
        kJobsHeld,
        kJobsOnWorkers
    };

    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void SetJobMode(JobMode mode) { m_JobMode = mode; }
    JobMode GetJobMode() const { return m_JobMode; }
    // Runs the held jobs in the order they were handed over, then runs jobs at once again.
    void RunHeldJobs();
    size_t GetHeldJobCount() const { return m_Held.size(); }
    // The transcript of each job of the last ExecuteAsync that ran on workers, in job order.
    const std::vector<std::vector<std::string>>& GetJobStreams() const { return m_JobStreams; }
    // The count of every ExecuteAsync call, in call order.
    const std::vector<int>& GetJobCounts() const { return m_JobCounts; }
    void ClearJobCounts() { m_JobCounts.clear(); }
    // ExecuteAsync calls whose jobs had to wait for a fence first.
    int GetJobDependencies() const { return m_JobDependencies; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { m_Projection = matrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    void SetValidState(bool valid) { m_Valid = valid; }
    bool IsValidState() override { return m_Valid; }

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void ExecuteAsync(int count, GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::ArgScratch** scratches,
                      const GfxDeviceAsyncCommand::Arg* arg, JobFence& dependsOn) override;

protected:
    // The device a job run on a worker draws on.
    virtual std::unique_ptr<TestNullDevice> MakeJobDevice() const { return std::make_unique<TestNullDevice>(); }

private:
    struct HeldJob
    {
        GfxDeviceAsyncCommand::Func function;
        GfxDeviceAsyncCommand::ArgScratch* scratch;
        const GfxDeviceAsyncCommand::Arg* arg;
    };
    void RunOnWorkers(int count, GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::ArgScratch** scratches,
                      const GfxDeviceAsyncCommand::Arg* arg);

    Matrix4x4f m_World = Matrix4x4f::identity;
    Matrix4x4f m_View = Matrix4x4f::identity;
    Matrix4x4f m_WorldView = Matrix4x4f::identity;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    RectInt m_Viewport{0, 0, 1, 1};
    bool m_Valid = true;
    JobMode m_JobMode = kJobsAtOnce;
    std::vector<HeldJob> m_Held;
    std::vector<std::vector<std::string>> m_JobStreams;
    std::vector<int> m_JobCounts;
    int m_JobDependencies = 0;
    // Deques: a state handed out keeps its address.
    std::deque<DeviceBlendState> m_Blend;
    std::deque<DeviceDepthState> m_Depth;
    std::deque<DeviceStencilState> m_Stencil;
    std::deque<DeviceRasterState> m_Raster;
};

class RecordingTestDevice : public TestNullDevice
{
public:
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;

protected:
    void SetRenderTargetsImpl(const GfxRenderTargetSetup& setup) override;
    std::unique_ptr<TestNullDevice> MakeJobDevice() const override { return std::make_unique<RecordingTestDevice>(); }
};
