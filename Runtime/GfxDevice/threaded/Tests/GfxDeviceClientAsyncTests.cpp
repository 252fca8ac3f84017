// Graphics jobs through the threaded client: each job records into a device of the pool, and the
// render thread runs the jobs' commands in the main stream's order, whatever order they finish in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Tests what GfxDeviceClient::ExecuteAsync does with a batch of job callbacks and the scratch
// records handed to them. The fixture puts a real threaded client in front of a WorkerTestDevice,
// which logs its calls as strings, so a test can compare the order in which commands arrived. The
// callbacks block on gates to force an awkward schedule, and their waits are bounded so that a
// failure ends in a wrong count rather than a hang. Each test sets jobifiedRendering itself before
// it records, then calls FinishRendering before reading any results.
constexpr int kAsyncJobs = 4;

// Jobs finish last to first when there are workers enough to run them all at once: each waits
// (bounded) until every later one has finished.
struct AsyncGate
{
    // Guards finished, which the jobs raise from several threads and which is also the wait
    // condition.
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    bool reverse = false;
};

// Per-job input and output for AsyncDraw. The records live on the test's stack, so ThreadedCleanup
// only counts and frees nothing.
struct AsyncScratch : GfxDeviceAsyncCommand::ArgScratch
{
    int index = 0;
    AsyncGate* gate = nullptr;
    std::atomic<int>* cleanups = nullptr;
    std::thread::id ranOn;
    void ThreadedCleanup() override { cleanups->fetch_add(1); }
};

// Draws one clear whose red value is index + 1, so the device's log shows which job made it: index
// 2 gives "Clear 1 3 0 0 1 1 0".
void AsyncDraw(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg*)
{
    AsyncScratch& scratch = *static_cast<AsyncScratch*>(base);
    scratch.ranOn = std::this_thread::get_id();
    AsyncGate& gate = *scratch.gate;
    if (gate.reverse)
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // With four jobs, index 3 needs finished >= 0 and goes at once, index 2 needs 1, and index
        // 0 needs 3, so it goes last.
        gate.changed.wait_for(lock, std::chrono::seconds(60),
                              [&] { return gate.finished >= kAsyncJobs - 1 - scratch.index; });
    }
    // Everything drawn here goes into the job's own device.
    const float color[4] = {float(scratch.index + 1), 0, 0, 1};
    GetGfxDevice().Clear(1, color, 1.0f, 0);
    std::lock_guard<std::mutex> lock(gate.mutex);
    ++gate.finished;
    // Each waiter has its own threshold, so all must wake; waking just one could pick a job whose
    // turn has not come.
    gate.changed.notify_all();
}

// A threaded client with its render thread as the process's device, graphics jobs on, and the
// pool making threaded job clients; all of it put back afterwards.
class GfxDeviceClientAsyncTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Remembered so that TearDown destroys the job system only if this fixture created it.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        // Caps, threading mode and the jobs flag are process-wide, so they are saved before
        // anything below changes them.
        m_SavedCaps = GetGraphicsCaps();
        m_SavedMode = g_ForcedGfxThreadingMode;
        m_SavedJobs = GetDefaultPassContext().jobifiedRendering;
        g_ForcedGfxThreadingMode = kGfxThreadingModeThreaded;
        m_Client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, 64 * 1024);
        m_Device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(m_Device, m_Client->GetGfxDeviceWorker()->StartupWithDevice(m_Device, true));
        m_Client->SetRealGfxDevice(m_Device);
        SetGfxDevice(m_Client);
    }
    void TearDown() override
    {
        // Comes first because it takes the client, which is deleted two steps later.
        ReleaseThreadedDevices(m_Client);
        SetGfxDevice(nullptr);
        TAVLO_DELETE(m_Client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        g_ForcedGfxThreadingMode = m_SavedMode;
        GetDefaultPassContext().jobifiedRendering = m_SavedJobs;
        GetGraphicsCaps() = m_SavedCaps;
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    std::vector<std::string> Clears() const
    {
        std::vector<std::string> clears;
        // rfind with position 0 matches only at the start of the string, so this is a prefix test.
        for (const std::string& call : m_Device->calls)
            if (call.rfind("Clear", 0) == 0)
                clears.push_back(call);
        return clears;
    }
    // Clears 0, then the four jobs, then 9, on the calling thread of a frame.
    void RunFrame(AsyncScratch (&scratches)[kAsyncJobs], std::atomic<int>& cleanups, AsyncGate& gate)
    {
        GfxDeviceAsyncCommand::ArgScratch* pointers[kAsyncJobs];
        for (int i = 0; i < kAsyncJobs; ++i)
        {
            scratches[i].index = i;
            scratches[i].gate = &gate;
            scratches[i].cleanups = &cleanups;
            pointers[i] = &scratches[i];
        }
        // The caller keeps its own reference to this argument for the whole frame and drops it
        // after the client thread is done.
        GfxDeviceAsyncCommand::Arg* arg = TAVLO_NEW(GfxDeviceAsyncCommand::Arg, kMemTempJobAlloc)();
        RunClientThreadBounded(
            [&]
            {
                const float before[4] = {0, 0, 0, 1}, after[4] = {9, 0, 0, 1};
                // Drains earlier commands before the log is emptied, so that none of them lands
                // among this frame's calls.
                m_Client->FinishRendering();
                m_Device->calls.clear();
                m_Client->Clear(1, before, 1.0f, 0);
                JobFence none;
                m_Client->ExecuteAsync(kAsyncJobs, AsyncDraw, pointers, arg, none);
                m_Client->Clear(1, after, 1.0f, 0);
                m_Client->EndAsyncJobFrame();
                // Waits for the render thread, so the log is complete when the test reads it.
                m_Client->FinishRendering();
            });
        // The jobs dropped their references; the caller drops its own.
        m_Client->GfxDevice::ReleaseAsyncCommandHeader(arg);
    }

    bool m_OwnJobs = false;
    GraphicsCaps m_SavedCaps;
    int m_SavedMode = 0;
    bool m_SavedJobs = false;
    GfxDeviceClient* m_Client = nullptr;
    WorkerTestDevice* m_Device = nullptr;
};

TEST_F(GfxDeviceClientAsyncTest, JobCommandsRunInMainStreamOrderWhateverOrderTheJobsFinishIn)
{
    GetDefaultPassContext().jobifiedRendering = true;
    AsyncGate gate;
    // With fewer workers than jobs, the waiting early jobs could hold every worker while the later
    // ones they wait for never start, until the timeout ends.
    gate.reverse = GetJobQueueThreadCount() >= unsigned(kAsyncJobs);
    AsyncScratch scratches[kAsyncJobs];
    std::atomic<int> cleanups{0};
    {
        LogCapture log;
        RunFrame(scratches, cleanups, gate);
        // Each pool device made says so on the console; nothing ran on the calling thread.
        EXPECT_EQ(std::string::npos, log.Text().find("ExecuteAsync")) << log.Text();
    }
    // Red runs 0, then 1 to 4 from the jobs, then 9, although the gate lets job 3 record first and
    // job 0 last.
    const std::vector<std::string> expected = {"Clear 1 0 0 0 1 1 0", "Clear 1 1 0 0 1 1 0", "Clear 1 2 0 0 1 1 0",
                                               "Clear 1 3 0 0 1 1 0", "Clear 1 4 0 0 1 1 0", "Clear 1 9 0 0 1 1 0"};
    EXPECT_EQ(expected, Clears());
    EXPECT_EQ(kAsyncJobs, cleanups.load());
    EXPECT_EQ(kAsyncJobs, gate.finished);
    for (const AsyncScratch& scratch : scratches)
        EXPECT_EQ(nullptr, scratch.device);
    // The render thread gave every job's device back once it had run its last command.
    EXPECT_EQ(0, GetReservedClientDeviceCount());
    // Only a lower bound: the test does not fix how many devices the four jobs share.
    EXPECT_GE(GetReleasedClientDeviceCount(), 1);
    // The main stream's values are sent again after the jobs' streams.
    size_t lastJob = 0, restored = 0;
    // Keeps the last position of each call. Both start at 0, so if no SetUserBackfaceMode was
    // logged the strict comparison below fails.
    for (size_t i = 0; i < m_Device->calls.size(); ++i)
    {
        if (m_Device->calls[i] == "Clear 1 4 0 0 1 1 0")
            lastJob = i;
        if (m_Device->calls[i].rfind("SetUserBackfaceMode", 0) == 0)
            restored = i;
    }
    EXPECT_GT(restored, lastJob);
}

TEST_F(GfxDeviceClientAsyncTest, WithGraphicsJobsOffEveryRecordRunsOnTheCallingThreadBeforeTheCallReturns)
{
    GetDefaultPassContext().jobifiedRendering = false;
    // reverse stays false: on a single thread job 0 would wait for later jobs that cannot start
    // before it returns.
    AsyncGate gate;
    AsyncScratch scratches[kAsyncJobs];
    std::atomic<int> cleanups{0};
    GfxDeviceAsyncCommand::ArgScratch* pointers[kAsyncJobs];
    for (int i = 0; i < kAsyncJobs; ++i)
    {
        scratches[i].index = i;
        scratches[i].gate = &gate;
        scratches[i].cleanups = &cleanups;
        pointers[i] = &scratches[i];
    }
    std::thread::id caller;
    // Starts at -1 so that a lambda that never got this far cannot pass for a count.
    int finishedAtReturn = -1;
    RunClientThreadBounded(
        [&]
        {
            caller = std::this_thread::get_id();
            // Set for this thread before ExecuteAsync, because AsyncDraw asks GetGfxDevice for its
            // target on the same thread.
            SetThreadedGfxDevice(m_Client);
            JobFence none;
            m_Client->ExecuteAsync(kAsyncJobs, AsyncDraw, pointers, nullptr, none);
            // Read before FinishRendering, to show that the callbacks were done when ExecuteAsync
            // returned and not merely by the end of the frame.
            finishedAtReturn = gate.finished;
            m_Client->FinishRendering();
            SetThreadedGfxDevice(nullptr);
        });
    EXPECT_EQ(kAsyncJobs, finishedAtReturn);
    for (const AsyncScratch& scratch : scratches)
    {
        EXPECT_EQ(caller, scratch.ranOn);
        // Here the record still points at the client itself, whereas after a run with jobs on the
        // field is null.
        EXPECT_EQ(m_Client, scratch.device);
    }
    EXPECT_EQ(0, GetReservedClientDeviceCount());
}
// Records made with new, released by their maker as soon as ExecuteAsync returns: a job still to
// run keeps its record alive, and the last release deletes each record once.
std::atomic<int> g_ScratchesDestroyed{0};
std::atomic<int> g_JobsOnADeadRecord{0};
std::mutex g_LiveScratchesMutex;
// Addresses of the records now alive. A job can look its pointer up here without dereferencing it.
std::set<const void*> g_LiveScratches;
struct ReleasedGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};
// Reached through a global because a job must pass the gate before it may read its record, so the
// record cannot carry the pointer.
ReleasedGate* g_ReleasedGate = nullptr;

struct CountedScratch : GfxDeviceAsyncCommand::ArgScratch
{
    CountedScratch()
    {
        std::lock_guard<std::mutex> lock(g_LiveScratchesMutex);
        g_LiveScratches.insert(this);
    }
    // Takes the address out of the set before counting, under the lock, since the last release may
    // happen on a different thread from the one that made the record.
    ~CountedScratch() override
    {
        {
            std::lock_guard<std::mutex> lock(g_LiveScratchesMutex);
            g_LiveScratches.erase(this);
        }
        g_ScratchesDestroyed.fetch_add(1);
    }
    int value = 7;
    std::atomic<int>* seen = nullptr;
};

// Holds the job until the maker has dropped its references, then checks that the record is still
// alive before adding its value to the shared sum.
void WaitForTheMakersRelease(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg*)
{
    {
        std::unique_lock<std::mutex> lock(g_ReleasedGate->mutex);
        g_ReleasedGate->changed.wait_for(lock, std::chrono::seconds(60), [] { return g_ReleasedGate->released; });
    }
    bool alive;
    {
        std::lock_guard<std::mutex> lock(g_LiveScratchesMutex);
        alive = g_LiveScratches.count(base) != 0;
    }
    if (!alive) // only a live record is read
    {
        g_JobsOnADeadRecord.fetch_add(1);
        return;
    }
    static_cast<CountedScratch*>(base)->seen->fetch_add(static_cast<CountedScratch*>(base)->value);
}

TEST_F(GfxDeviceClientAsyncTest, ARecordReleasedByItsMakerLivesUntilItsJobHasRun)
{
    GetDefaultPassContext().jobifiedRendering = true;
    ReleasedGate gate;
    g_ReleasedGate = &gate;
    // These counters are globals and outlive a test, so a repeated run must start them from zero.
    g_ScratchesDestroyed = 0;
    g_JobsOnADeadRecord = 0;
    std::atomic<int> seen{0};
    RunClientThreadBounded(
        [&]
        {
            GfxDeviceAsyncCommand::ArgScratch* pointers[kAsyncJobs];
            for (GfxDeviceAsyncCommand::ArgScratch*& pointer : pointers)
            {
                CountedScratch* scratch = new CountedScratch();
                scratch->seen = &seen;
                pointer = scratch;
            }
            JobFence none;
            m_Client->ExecuteAsync(kAsyncJobs, WaitForTheMakersRelease, pointers, nullptr, none);
            // Done while the gate is still closed, so the jobs look at their records only after
            // the maker's references are gone.
            for (GfxDeviceAsyncCommand::ArgScratch* pointer : pointers)
                GfxDevice::ReleaseAsyncScratch(pointer);
            {
                // Changing the flag under the mutex keeps a job from missing the wake-up between
                // testing it and going to sleep.
                std::lock_guard<std::mutex> lock(gate.mutex);
                gate.released = true;
            }
            gate.changed.notify_all();
            // Must follow the opening of the gate: finishing the frame first would wait on jobs
            // that are themselves waiting for release.
            m_Client->EndAsyncJobFrame();
            m_Client->FinishRendering();
        });
    g_ReleasedGate = nullptr;
    EXPECT_EQ(0, g_JobsOnADeadRecord.load());
    // Four jobs adding 7 make 28; a skipped job would leave 21 and one run twice would give 35.
    EXPECT_EQ(kAsyncJobs * 7, seen.load());
    EXPECT_EQ(kAsyncJobs, g_ScratchesDestroyed.load());
}
} // namespace
