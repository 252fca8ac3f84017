#pragma once
// The reading end of the threaded device. The worker owns the real device while the device runs
// threaded, runs the render thread "TavloGfxDeviceWorker", reads the client's command stream and runs
// each command on the real device. It also gives the client its hand-shakes: the reply signal of the
// synchronous commands, the present event and the last presented frame, CPU fences, the frame
// statistics hand-over and the queue through which GPU programs are created on the render thread.
// Without a thread it only replays display lists on the calling thread (CallImmediate).
//
// Threads: Run, RunCommand and the stream reads belong to the render thread (or, for CallImmediate,
// to the calling thread). Signal/WaitForSignal, SignalEvent/WaitForEvent, WaitOnCPUFence,
// DidPresentFrame, GetLastFrameStats and the GPU-program queue may be used from any thread; every
// semaphore has one waiting side.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

class AtomicQueue;
class GfxDevice;
class GfxThreadableDevice;
class ThreadedDisplayList;
class ThreadedStreamBuffer;

// Requests to create GPU programs on the thread that owns the real device. Any thread enqueues;
// only the render thread serves.
class CreateGpuProgramQueue
{
public:
    struct Command
    {
        int shaderType = 0;
        dynamic_array<uint8_t> source{kMemGfxThread};
        CreateGpuProgramOutput* output = nullptr;
        GpuProgram** result = nullptr;
        PlatformSemaphore semaphore;
    };

    void Init();
    void Cleanup();
    // Copies the bytes; the caller waits on the request's semaphore (WaitAndDestroy) once it has
    // written the CreateGpuProgram command.
    Command* Enqueue(int shaderType, const dynamic_array<uint8_t>& source, CreateGpuProgramOutput& output,
                     GpuProgram** result);
    // Serves every queued request in queue order, storing each result before its signal.
    void DequeueAll(GfxDevice& device);
    // The caller's half: waits for the request, frees it and returns its program.
    static GpuProgram* WaitAndDestroy(Command* command);

private:
    AtomicQueue* m_Queue = nullptr;
};

class GfxDeviceWorker
{
public:
    enum EventType
    {
        kEventTypePresent = 0,
        kEventTypeCount
    };
    enum : uint32_t
    {
        kReleaseInterval = 128,
        // A release also comes once this much was read since the last one (or a sixteenth of a
        // smaller ring), so that commands that do not release themselves never hold much of the
        // ring: its writer may be waiting for that space.
        kReleaseBytes = 64 * 1024,
        kRenderThreadTempAllocatorSize = 0x40000
    };

    GfxDeviceWorker(int nestingCapacity, ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Identifiers the table does not assign. The base logs them and ends the process: after an
    // unknown identifier the payload that follows would run as commands.
    virtual void RunCommandExt(int lastCommand, int command, ThreadedStreamBuffer& stream);
    virtual int GetDeviceWorkerProcessor() const { return -1; }
    virtual ThreadPriority GetDeviceWorkerPriority() const { return kNormalPriority; }
    // The render thread's loop: one command after another until Quit.
    virtual void Run();

    // Creates the real device (null when it cannot be) and, when threaded, starts the render thread.
    GfxThreadableDevice* Startup(int renderer, bool threaded, bool forceRef);
    // The same with a device the caller made (freed by this worker with the GfxDevice label).
    GfxThreadableDevice* StartupWithDevice(GfxThreadableDevice* device, bool threaded);

    // Reads and runs exactly one command from the stream.
    void RunCommand(ThreadedStreamBuffer& stream);
    // The address of size bytes of bulk data (writer memory, the stream or the temporary buffer).
    const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool pointerForm);
    // Frees the temporary buffer.
    void ReadBufferDataComplete();

    void Signal() { m_ReplySignal.Signal(); }
    void WaitForSignal() { m_ReplySignal.WaitForSignal(); }
    void SignalEvent(EventType type) { m_EventSemaphores[type].Signal(); }
    void WaitForEvent(EventType type) { m_EventSemaphores[type].WaitForSignal(); }
    // Returns once the CPU-fence counter has reached the fence (compared across wrap-around).
    void WaitOnCPUFence(uint32_t fence);
    bool DidPresentFrame(uint32_t presentFrameNumber) const
    {
        return m_LastPresentedFrame.load(std::memory_order_acquire) == presentFrameNumber;
    }
    void GetLastFrameStats(GfxDeviceStats& stats);
    void LockstepWait() { m_LockstepEvent.WaitForSignal(); }
    void DoLockstep(int, int);
    // Replays a display list on the calling thread, at nesting level 0.
    void CallImmediate(ThreadedDisplayList* list);

    CreateGpuProgramQueue& GetGpuProgramQueue() { return m_ProgramQueue; }
    GfxThreadableDevice* GetRealDevice() const { return m_Device; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    ThreadedStreamBuffer* GetMainStream() const { return m_MainStream; }
    int GetNestingLevel() const { return m_NestingLevel; }
    int GetLastCommand() const { return m_LastCommand; }
    uint32_t GetCPUFenceCounter() const { return m_CPUFenceCounter.load(std::memory_order_acquire); }
    bool IsQuitting() const { return m_Quit; }
    bool IsThreaded() const { return m_Thread != nullptr; }
    // The temporary buffer's size (0 once freed).
    size_t GetTempBufferSize() const { return m_TempBufferSize; }

    // Starts the counter at a chosen value, so that its wrap can be exercised.
    void SetCPUFenceCounterForTesting(uint32_t value) { m_CPUFenceCounter.store(value); }

private:
    static void* RunGfxDeviceWorker(void* worker);
    void* GrowTempBuffer(size_t size);
    // False for an identifier the table does not assign (nothing read).
    bool RunAssignedCommand(uint32_t command, ThreadedStreamBuffer& stream);
    // One decoder per command, named after it and dispatched from GFX_COMMAND_LIST: each reads its
    // payload and runs it (GfxDeviceWorker<Topic>Commands.cpp); false hands the command to RunCommandExt.
#define GFX_COMMAND_DECODER(name, id, text) bool Decode##name(ThreadedStreamBuffer& stream);
    GFX_COMMAND_LIST(GFX_COMMAND_DECODER)
#undef GFX_COMMAND_DECODER
    bool IsReplaying() const
    {
        return m_NestingLevel > 0;
    }
    void CallDisplayList(ThreadedStreamBuffer& stream);
    void EndDisplayList();
    void InsertCPUFence(ThreadedStreamBuffer& stream);

    uint8_t* m_TempBuffer = nullptr;
    size_t m_TempBufferSize = 0;
    size_t m_TempBufferCapacity = 0;
    PlatformSemaphore m_EventSemaphores[kEventTypeCount];
    PlatformSemaphore m_CPUFenceSemaphore;
    PlatformSemaphore m_LockstepEvent;
    PlatformSemaphore m_ReplySignal;
    Mutex m_StatsLock;
    GfxDeviceStats m_FrameStats;
    int m_LastCommand = 0;
    GfxThreadableDevice* m_Device = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_CurrentStream;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer** m_PlaybackStreams = nullptr;
    ThreadedDisplayList** m_DisplayLists = nullptr;
    int m_NestingLevel = 0;
    int m_NestingCapacity;
    double m_ReaderWaitAtFrameStart = 0.0;
    std::atomic<uint32_t> m_CPUFenceCounter{0};
    std::atomic<uint32_t> m_LastPresentedFrame{0};
    // Displays whose refusal to be rendered to was logged (bit n: display n).
    uint32_t m_RefusedDisplays = 0;
    bool m_Quit = false;
    CreateGpuProgramQueue m_ProgramQueue;
};

// Made under the GfxThread label; its owner deletes it with TAVLO_DELETE and the same label.
GfxDeviceWorker* CreateGfxDeviceWorker(int nestingCapacity, ThreadedStreamBuffer* mainStream);
