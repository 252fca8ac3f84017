#pragma once
// The streaming upload of texture pixels that live in resource files. The loading thread queues one
// instruction per texture (UploadStreamingTexture) and keeps the fence it returns; the device
// thread (AsyncResourceUpload) reads the bytes into a ring buffer through up to 32 asynchronous
// file reads, prepares them on job threads (crunch unpacking, scaled and padded copies) and uploads
// them within a time slice. A failed read, a stream path outside the data folder and an instruction
// that no buffer can hold complete their fence without data, so nothing waits for ever.
//
// Threads: CreateInstruction, UploadStreamingTexture and HasCompleted from any thread; everything
// else on the thread that owns the real device (the main thread without a render thread).
#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/AtomicNode.h"
#include "Runtime/Core/Containers/ConcurrentFreeList.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/AsyncFence.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureFormat.h"

class Object;
class Texture2D;
class GfxDevice;
class AtomicQueue;
class AtomicStack;
struct AsyncReadCommand;

// Bits of FileTextureUploadInstruction::flags.
namespace TextureUploadFlags
{
constexpr uint32_t kMipCountMask = 0xFFu;
constexpr int kAnisoShift = 8, kDimensionShift = 14, kUsageModeShift = 18, kFilterShift = 22, kWrapShift = 25,
              kColorSpaceShift = 27;
constexpr uint32_t kAnisoMask = 0x3Fu << kAnisoShift, kDimensionMask = 0xFu << kDimensionShift,
                   kUsageModeMask = 0xFu << kUsageModeShift, kFilterMask = 0x7u << kFilterShift,
                   kWrapMask = 0x3u << kWrapShift, kColorSpaceMask = 0x3u << kColorSpaceShift;
constexpr uint32_t kScaledPadded = 1u << 29; // the device needs scaled and padded copies
constexpr uint32_t kUnscaledCopy = 1u << 30; // also upload the padded copy to unscaledTextureID
constexpr uint32_t kHasMips = 1u << 31;      // the stored data has more than one mip

inline uint32_t Field(uint32_t flags, uint32_t mask, int shift)
{
    return (flags & mask) >> shift;
}
inline uint32_t WithField(uint32_t flags, uint32_t mask, int shift, uint32_t value)
{
    return (flags & ~mask) | ((value << shift) & mask);
}
} // namespace TextureUploadFlags

// One texture's streamed upload. Recycled through the manager's free list and never freed while the
// manager lives, so a fence may test it at any time.
struct FileTextureUploadInstruction : AtomicNode
{
    TextureID textureID;
    TextureID unscaledTextureID;
    uint64_t dataSize = 0;     // bytes of one stored image; after unpacking, the unpacked size
    uint64_t faceDataSize = 0; // bytes of one unpacked cubemap face, else 0
    int imageCount = 0;
    int width = 0;
    int height = 0;
    int dataWidth = 0;
    int dataHeight = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    TextureFormat format = kTexFormatNone;
    uint32_t flags = 0;
    uint8_t* readBuffer = nullptr;     // the file bytes, inside the ring buffer
    uint8_t* decrunchedData = nullptr; // owned, "TempJobAlloc"
    TextureData padded;
    TextureData scaled;
    Texture2D* texture = nullptr;
    uint32_t fileOffset = 0;
    std::atomic<uint32_t> version{1}; // moves on when the upload finishes or fails
    uint32_t ringBufferBytes = 0;
    JobFence jobFence;
    core::string path; // absolute path of the resource file
    core::string name;
    uint8_t jobState = 0; // 0 none, 1 scaled/padded job started, 2 unpack job started
    // Its read failed: it waits in the ready queue like the others, so that ring-buffer space is
    // given back in the order it was taken.
    bool readFailed = false;

    // Every field but the version back to its start value.
    void ResetFields();
};

// What the manager needs of the machine: file reads and the ring buffer's memory. The default one
// reads through the engine's file-read thread; tests install one that fails or shortens reads.
class AsyncUploadPlatform
{
public:
    virtual ~AsyncUploadPlatform() = default;
    // Queues the read; the command's status is kQueued until it ends in kCompleted or kFailed.
    virtual void Read(AsyncReadCommand& command) = 0;
    // Returns once the command is no longer queued.
    virtual void WaitDone(AsyncReadCommand& command) = 0;
    // Does a queued read the reader has not started on the calling thread (true, the command is
    // then no longer queued); false, doing nothing, for any other command or when it cannot.
    virtual bool ServeHere(AsyncReadCommand&) { return false; }
    // 16-byte aligned; null when the block cannot be had.
    virtual void* AllocateRingBuffer(uint64_t bytes) = 0;
    virtual void FreeRingBuffer(void* block) = 0;
    // Textures are outstanding (true) or all done (false); calls alternate, starting with true.
    virtual void SetStreaming(bool) {}
};

// The single-writer, single-reader byte ring of the streamed bytes: space is taken in one order and
// given back in the same order. Capacity a power of two.
class UploadRingBuffer
{
public:
    void Reset(uint8_t* block, uint32_t capacity);
    uint8_t* GetBlock() const { return m_Block; }
    uint32_t GetCapacity() const { return m_Capacity; }
    // n bytes, contiguous; null when they do not fit now.
    uint8_t* Allocate(uint32_t n);
    // Gives back the oldest n bytes taken.
    void Release(uint32_t n);
    uint32_t GetReadPosition() const { return m_Read.load(std::memory_order_acquire); }
    uint32_t GetWritePosition() const { return m_Write.load(std::memory_order_acquire); }
    uint32_t GetWrapCount() const { return m_WrapCount.load(std::memory_order_acquire); }

private:
    uint8_t* m_Block = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_WrapCount{0};
    std::atomic<uint32_t> m_WrapEnd{0};
};

class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int kPoolSize = 32;
    // The largest ring buffer ever made (its capacity is a power of two held in 32 bits); an
    // instruction needing more fails like a failed read.
    static constexpr uint64_t kMaxRingBufferBytes = uint64_t(1) << 31;

    // platform: not owned, outlives the manager; null: the engine's file-read thread.
    explicit AsyncUploadManager(AsyncUploadPlatform* platform = nullptr);
    // Waits for reads still in flight, then frees everything it holds.
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // The process's manager (runtime start-up to clean-up).
    static void StaticInitialize();
    static void StaticDestroy();

    // Any thread: a recycled or new instruction, fields at their start values.
    FileTextureUploadInstruction* CreateInstruction();
    // Loading thread: queues the instruction and returns its fence.
    AsyncFence UploadStreamingTexture(FileTextureUploadInstruction* instruction);
    static bool HasCompleted(const AsyncFence& fence);
    // A Texture2D's (or derived class's) fence, else none.
    static AsyncFence GetAsyncFence(Object* object);

    // Main thread: one time slice with the current quality level's settings, on the current device.
    static void TimeSlicedUpdate();
    // Device thread: finished reads first, then uploads while the time slice lasts (stopping after
    // waitFor's), then the ring buffer's upkeep and new reads. A null device uploads nothing: every
    // instruction that reaches it fails (its fence completes).
    void AsyncResourceUpload(GfxDevice* device, int timeSliceMs, int bufferSizeMB, TextureID waitFor);
    // Device thread: upload steps of 2 ms until the fence completes, sleeping on the active read.
    void SyncAsyncResourceUpload(GfxDevice* device, TextureID texture, const AsyncFence& fence, int bufferSizeMB);
    // Device thread: blocks on the read at the read index while it is in progress; meanwhile the
    // later reads the reader has not started are done on this thread.
    void WaitForActiveAsyncRead();

    // Whether a stream path may be read: a path a mounted file system calls its own, or one that
    // resolves (links and "..") inside the data folder.
    static bool IsStreamPathAllowed(const std::string& absolutePath);
    // The player's data folder; until set, the file system's current folder. Thread-safe.
    static void SetDataFolder(const std::string& folder);
    static std::string GetDataFolder();

    // Snapshots (device thread).
    uint32_t GetRingBufferSize() const { return m_RingBufferSize; }
    uint64_t GetRequestedSize() const { return m_RequestedSize; }
    const UploadRingBuffer& GetRingBuffer() const { return m_Ring; }
    int GetIssuedReads() const { return m_IssuedReads; }
    int GetFinishedInstructions() const { return m_FinishedInstructions; }
    bool HasDeferredInstruction() const { return m_Deferred != nullptr; }

private:
    void HandleAsyncReadCommands();
    void ScheduleAsyncReads();
    void ManageTextureUploadRingBufferMemory(int bufferSizeMB);
    void UploadInstruction(GfxDevice* device, FileTextureUploadInstruction& instruction);
    // A failed read's end, also for instructions refused before any read: console line, version + 1,
    // recycled.
    void FailInstruction(FileTextureUploadInstruction& instruction, bool releaseRingSpace);
    void FinishInstruction(FileTextureUploadInstruction& instruction);
    void ScheduleJobPrivate(JobFence& fence, void (*function)(void*), FileTextureUploadInstruction* instruction);
    void FreeSlot(AsyncReadCommand& command);
    bool CreateRingBuffer(uint64_t requested);
    void FreeRingBuffer();
    AtomicNode* TakeNode(AtomicStack* freeNodes);

    AsyncUploadPlatform* m_Platform;
    int m_IssuedReads = 0;
    int m_FinishedInstructions = 0;
    std::atomic<int> m_SubmittedInstructions{0};
    uint32_t m_RingBufferSize = 0;
    bool m_Streaming = false; // told to the platform: a ring buffer exists
    uint64_t m_RequestedSize = 0;
    int m_HighWaterSize = 0;
    int m_ReadIndex = 0;
    int m_WriteIndex = 0;
    AtomicQueue* m_Pending;
    AtomicQueue* m_Ready;
    AtomicNode* m_Deferred = nullptr;
    AsyncReadCommand* m_Commands;
    UploadRingBuffer m_Ring;
    AtomicStack* m_PendingNodes;
    AtomicStack* m_ReadyNodes;
    ConcurrentFreeList<FileTextureUploadInstruction> m_Instructions;
};

// Null outside StaticInitialize .. StaticDestroy.
AsyncUploadManager* GetAsyncUploadManager();

// The preparation jobs, exposed for the tests that drive them alone.
void DoScaledPaddedJob(void* instruction);
void DoDeCruncherJob(void* instruction);
