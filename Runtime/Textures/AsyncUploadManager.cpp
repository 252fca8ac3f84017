/*
 * Streams texture data from files to the graphics device through one ring buffer.
 * UploadStreamingTexture queues an instruction and returns a fence; AsyncResourceUpload then
 * collects finished reads, has jobs scale or decrunch where needed, uploads ready textures within
 * a time slice and issues new reads into the space given back. Read slots, ring space and ready
 * queue follow one order, so an unfinished read or job holds back those behind it. The counts of
 * submitted, issued and finished instructions decide when the ring buffer may be freed or
 * replaced. Raising an instruction's version completes its fence, after success and failure alike.
 */
#include "Runtime/Textures/AsyncUploadManager.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "Runtime/Core/Containers/AtomicQueue.h"
#include "Runtime/Core/Containers/AtomicStack.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using namespace TextureUploadFlags;

// Set by StaticInitialize and cleared by StaticDestroy; outside that span it is null, which is why
// the callbacks below test it before use.
AsyncUploadManager* s_Manager = nullptr;
// Guards s_DataFolder, so it must be held for reads as well as writes of the string.
std::mutex s_DataFolderMutex;
std::string s_DataFolder;

// The platform used when the manager's constructor is given none: reads go to the shared file-read
// thread and the ring buffer comes from the aligned heap.
class FileReadThreadPlatform : public AsyncUploadPlatform
{
public:
    void Read(AsyncReadCommand& command) override { AsyncReadRequest(&command); }
    // The upload waits for its reads oldest first: one the file-read thread has not reached yet
    // (asleep, or busy with other clients) is read here rather than waited for.
    void WaitDone(AsyncReadCommand& command) override { AsyncReadServeOrWaitDone(&command); }
    bool ServeHere(AsyncReadCommand& command) override { return AsyncReadServeHere(&command); }
    void* AllocateRingBuffer(uint64_t bytes) override
    {
        // The cast back and forth catches a size that does not fit size_t, as on a 32-bit target,
        // where the allocation would otherwise be made with a truncated size. Null is the failure
        // result CreateRingBuffer tests for.
        return size_t(bytes) == bytes ? TAVLO_MALLOC_ALIGNED(kMemGfxDevice, size_t(bytes), 16) : nullptr;
    }
    void FreeRingBuffer(void* block) override { TAVLO_FREE(kMemGfxDevice, block); }
    void SetStreaming(bool streaming) override
    {
        // Begin and end have to pair up; the manager's m_Streaming flag sees to that by passing on
        // changes of state only.
        if (streaming)
            AsyncReadBeginStreaming();
        else
            AsyncReadEndStreaming();
    }
};

FileReadThreadPlatform& DefaultPlatform()
{
    // Built on first use, so it exists whenever a manager is constructed, whatever the order of
    // static initialisation.
    static FileReadThreadPlatform s_Platform;
    return s_Platform;
}

void StaticInitializeManager(void*)
{
    AsyncUploadManager::StaticInitialize();
}
void StaticDestroyManager(void*)
{
    AsyncUploadManager::StaticDestroy();
}
// Ties the manager's lifetime to the runtime's startup and cleanup through the two functions
// above, which only adapt the callback signature.
RegisterRuntimeInitializeAndCleanup s_TextureStreamingCallbacks(StaticInitializeManager, StaticDestroyManager, 0);

void UploadStep(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID waitFor)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManager())
        manager->AsyncResourceUpload(&device, timeSliceMs, bufferSizeMB, waitFor);
}
void SyncUpload(GfxDevice& device, TextureID texture, const AsyncFence& fence, int bufferSizeMB)
{
    if (AsyncUploadManager* manager = GetAsyncUploadManager())
        manager->SyncAsyncResourceUpload(&device, texture, fence, bufferSizeMB);
}

// The smallest power of two not below x: 0 gives 1, 5 gives 8 and 8 stays 8. x must not exceed
// 2^63, as the shift would then reach 0 and the loop would not end.
uint64_t NextPowerOfTwo(uint64_t x)
{
    uint64_t p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

bool IsPowerOfTwo(int x)
{
    // Clearing the lowest set bit leaves 0 only when there was just one: 64 & 63 is 0, while 96 &
    // 95 is 64. Zero and negative sizes are turned away first.
    return x > 0 && (x & (x - 1)) == 0;
}

// Bytes of one pixel, at least one for block formats: the slack after each region.
uint64_t OnePixel(TextureFormat format)
{
    return uint64_t(std::max(GetBytesForOnePixel(format), 0));
}

// The space one instruction takes in the ring buffer, in 64 bits; 0 when it cannot be computed
// (negative counts, overflow).
uint64_t ComputeNeed(const FileTextureUploadInstruction& instruction, uint64_t& readBytes, uint64_t& scaledEnd)
{
    // The counts are signed and are widened to unsigned below, where a negative one would become a
    // huge value.
    if (instruction.imageCount < 0 || instruction.scaled.imageCount < 0 || instruction.padded.imageCount < 0)
        return 0;
    uint64_t need = 0, region = 0;
    if (__builtin_mul_overflow(uint64_t(instruction.imageCount), instruction.dataSize, &readBytes) ||
        __builtin_add_overflow(readBytes, OnePixel(instruction.format), &need))
        return 0;
    // Where the bytes read and their one-pixel slack end. With scaled and padded images it moves
    // on past the scaled ones, and so marks where the padded ones begin.
    scaledEnd = need;
    if ((instruction.flags & kScaledPadded) != 0)
    {
        for (const TextureData* copy : {&instruction.scaled, &instruction.padded})
        {
            if (__builtin_mul_overflow(copy->imageSize, uint64_t(copy->imageCount), &region) ||
                __builtin_add_overflow(need, region, &need) ||
                __builtin_add_overflow(need, OnePixel(copy->format), &need))
                return 0;
            if (copy == &instruction.scaled)
                scaledEnd = need;
        }
    }
    // Rounding up adds 3, which would wrap round to a tiny size this close to the limit. Otherwise
    // the result is a multiple of 4: 101 becomes 104.
    if (need > UINT64_MAX - 3)
        return 0;
    return (need + 3) & ~uint64_t(3);
}

// Levels of a chain of width x height in format whose bytes lie within size: what the stored bytes
// really hold, whatever the flags claim.
int MipLevelsWithin(int width, int height, TextureFormat format, int wanted, uint64_t size)
{
    int levels = 0;
    uint64_t total = 0;
    // The chain cannot be longer than the one the dimensions allow, so a caller may pass INT_MAX
    // to ask for as many levels as fit.
    const int most = std::min(wanted, CalculateMipMapCount3D(width, height, 1));
    for (int mip = 0; mip < most; ++mip)
    {
        total += uint64_t(
            std::max<int64_t>(CalculateImageSize(std::max(width >> mip, 1), std::max(height >> mip, 1), format), 0));
        // A level counts only when all of it fits. For 4 x 4 pixels of 4 bytes the levels take 64,
        // 16 and 4 bytes, so a size of 80 holds two levels and 83 still holds two.
        if (total > size)
            break;
        levels = mip + 1;
    }
    return levels;
}

// Unpacks the sampler settings from the instruction's flag bits. Settings the format does not
// support are cleared before Apply, so the order of these calls matters.
void ApplyInstructionSettings(GfxDevice& device, const FileTextureUploadInstruction& instruction, TextureID texture,
                              int dimension, int colorSpace, bool isNPOT)
{
    TextureSettings settings;
    settings.Reset();
    settings.m_FilterMode = int(Field(instruction.flags, kFilterMask, kFilterShift));
    settings.m_Aniso = int(Field(instruction.flags, kAnisoMask, kAnisoShift));
    settings.m_MipBias = instruction.mipBias;
    settings.m_WrapMode = int(Field(instruction.flags, kWrapMask, kWrapShift));
    settings.ClearUnsupportedSettingsForColorFormat(instruction.format);
    settings.Apply(device, texture, dimension, (instruction.flags & kHasMips) != 0, colorSpace, 2, isNPOT);
}

// Fills in the parameters that every 2D upload here shares. The data, size, format and dimensions
// are passed separately because they may come from the instruction itself or from its scaled or
// padded images.
bool UploadTextureData(GfxDevice& device, const FileTextureUploadInstruction& instruction, TextureID texture,
                       const uint8_t* data, uint64_t dataSize, int width, int height, int mipCount,
                       TextureFormat format, int usageMode, int colorSpace)
{
    UploadTextureDataParams params;
    params.textureID = texture;
    params.data = data;
    params.dataSize = dataSize;
    params.width = width;
    params.height = height;
    params.mipCount = mipCount;
    params.format = format;
    params.uploadFlags = instruction.uploadFlags;
    params.usageMode = usageMode;
    params.colorSpace = colorSpace;
    params.masterTextureLimit = Texture::GetMasterTextureLimit();
    params.device = &device;
    return UploadTexture2DData(params);
}

// True when path lies below folder, not when it is the folder itself. The slash after the prefix
// is part of the test, so "/game/Data" matches "/game/Data/a" but not "/game/Database/a".
bool StartsWithFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    // The root already ends in the slash that the general test looks for after the folder, so it
    // needs a test of its own.
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The canonical form of path, links and "." / ".." resolved; for a file that does not exist on disk
// (it may live in the data archive) its folder is resolved and a plain last name appended. Empty when
// neither resolves.
std::string ResolvePath(const std::string& path)
{
    if (char* resolved = realpath(path.c_str(), nullptr))
    {
        // realpath allocates its result when given a null buffer, so it is copied into a string
        // and then released with free.
        std::string result(resolved);
        free(resolved);
        return result;
    }
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    const std::string name = path.substr(slash + 1);
    // These names are steps rather than files; appended to the resolved folder they would leave
    // the result unresolved, and the prefix test in StartsWithFolder compares text only.
    if (name.empty() || name == "." || name == "..")
        return std::string();
    // For a path such as "/a" the part before the slash is empty, so the root is named explicitly.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    char* resolvedFolder = realpath(folder.c_str(), nullptr);
    if (resolvedFolder == nullptr)
        return std::string();
    std::string result(resolvedFolder);
    free(resolvedFolder);
    if (result != "/")
        result += '/';
    return result + name;
}
} // namespace

// ---- instruction ----

void FileTextureUploadInstruction::ResetFields()
{
    // The version is deliberately absent from this list: it has to survive recycling, or a fence
    // from an earlier use could match again. Pointers are dropped without being freed, so
    // decrunchedData must have been released before the instruction returned to the pool.
    textureID = TextureID();
    unscaledTextureID = TextureID();
    dataSize = faceDataSize = 0;
    imageCount = width = height = dataWidth = dataHeight = 0;
    uploadFlags = 0;
    mipBias = 0.0f;
    format = kTexFormatNone;
    flags = 0;
    readBuffer = nullptr;
    decrunchedData = nullptr;
    padded.Reset();
    scaled.Reset();
    texture = nullptr;
    fileOffset = 0;
    ringBufferBytes = 0;
    jobFence = JobFence();
    path.clear();
    name.clear();
    jobState = 0;
    readFailed = false;
}

// ---- ring buffer ----

void UploadRingBuffer::Reset(uint8_t* block, uint32_t capacity)
{
    // The ring does not own the block: whoever resets it must have freed the former one and have
    // no region still in use. A null block gives capacity 0, and Allocate then refuses everything.
    m_Block = block;
    m_Capacity = block != nullptr ? capacity : 0;
    m_Read.store(0, std::memory_order_relaxed);
    m_Write.store(0, std::memory_order_relaxed);
    m_WrapCount.store(0, std::memory_order_relaxed);
    m_WrapEnd.store(0, std::memory_order_release);
}

// Hands out n contiguous bytes, or null when they are not free now. A region never straddles the
// end of the block: when the tail is too short, the write position goes back to the start and the
// tail is skipped. Regions have to be released in the order they were allocated, with the same
// sizes.
uint8_t* UploadRingBuffer::Allocate(uint32_t n)
{
    if (m_Block == nullptr || n == 0)
        return nullptr;
    const uint32_t read = m_Read.load(std::memory_order_acquire);
    uint32_t write = m_Write.load(std::memory_order_relaxed);
    uint64_t space;
    if (m_WrapCount.load(std::memory_order_acquire) == 1)
        // One byte stays between the positions, so that write never catches up with read.
        space = read > write ? uint64_t(read - write - 1) : 0;
    else
    {
        space = uint64_t(m_Capacity - write);
        // Before wrapping, read can reach write but not pass it, so read >= write means the ring
        // is empty and the whole block may be used from the start. Otherwise only the bytes before
        // read are free there.
        const uint64_t fromStart = read >= write ? m_Capacity : read;
        if (space < n && fromStart >= n)
        {
            if (write != 0)
            {
                // Records where the used bytes end so that Release can skip the tail. With
                // capacity 16, read 10 and write 14, a request for 6 finds 2 bytes at the tail and
                // 10 at the start: the wrap end becomes 14, the region starts at 0 and write
                // becomes 6.
                m_WrapEnd.store(write, std::memory_order_relaxed);
                m_WrapCount.fetch_add(1, std::memory_order_acq_rel);
            }
            write = 0;
            space = fromStart;
        }
    }
    if (space < n)
        return nullptr;
    // Published only after the wrap fields are set, so that a reader acquiring the new write
    // position sees them too.
    m_Write.store(write + n, std::memory_order_release);
    return m_Block + write;
}

// Gives back the oldest region of n bytes by moving the read position on. The amount is clamped to
// what is in use, so read does not pass write or the wrap end.
void UploadRingBuffer::Release(uint32_t n)
{
    uint32_t read = m_Read.load(std::memory_order_relaxed);
    const uint32_t write = m_Write.load(std::memory_order_acquire);
    if (m_WrapCount.load(std::memory_order_acquire) == 1)
    {
        const uint32_t wrapEnd = m_WrapEnd.load(std::memory_order_relaxed);
        // Everything before the wrap has been released, so this region is the first one at the
        // start of the block. With read and wrap end both 14 and write 6, releasing 6 clears the
        // wrap and sets read to 6, which leaves the ring empty.
        if (read >= wrapEnd)
        {
            m_Read.store(0, std::memory_order_relaxed);
            m_WrapCount.fetch_sub(1, std::memory_order_acq_rel);
            m_Read.store(std::min(n, write), std::memory_order_release);
            return;
        }
        m_Read.store(read + std::min(n, wrapEnd - read), std::memory_order_release);
        return;
    }
    m_Read.store(read + std::min(n, write - std::min(read, write)), std::memory_order_release);
}

// ---- manager ----

AsyncUploadManager::AsyncUploadManager(AsyncUploadPlatform* platform)
    : m_Platform(platform != nullptr ? platform : &DefaultPlatform()), m_Pending(CreateAtomicQueue()),
      m_Ready(CreateAtomicQueue()), m_Commands(new AsyncReadCommand[kReadSlotCount]),
      m_PendingNodes(CreateAtomicStack()), m_ReadyNodes(CreateAtomicStack()), m_Instructions(kMemGfxDevice, kPoolSize)
{
    // The nodes are made up front so that queueing normally allocates nothing; TakeNode creates
    // another when a stack has run dry.
    for (int i = 0; i < kPoolSize; ++i)
    {
        m_PendingNodes->Push(CreateAtomicNode());
        m_ReadyNodes->Push(CreateAtomicNode());
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads in flight write into the ring buffer; they end before it goes.
    for (int i = 0; i < kReadSlotCount; ++i)
        if (m_Commands[i].GetStatus() == AsyncReadCommand::kQueued)
            m_Platform->WaitDone(m_Commands[i]);
    auto drain = [this](AtomicQueue* queue)
    {
        while (AtomicNode* node = queue->Dequeue())
        {
            // The job is waited for before its output is freed, since it may still be writing it.
            auto* instruction = static_cast<FileTextureUploadInstruction*>(node->data[0].Load());
            CompleteFenceInternal(instruction->jobFence);
            TAVLO_FREE(kMemTempJobAlloc, instruction->decrunchedData);
            TAVLO_DELETE(instruction, kMemGfxDevice);
            DestroyAtomicNode(node);
        }
    };
    drain(m_Pending);
    drain(m_Ready);
    // Slots that still have userData hold instructions whose read or job was never collected.
    // FreeSlot clears that pointer once an instruction moves to the ready queue, so none is
    // deleted both here and by the drain above.
    for (int i = 0; i < kReadSlotCount; ++i)
        if (auto* instruction = static_cast<FileTextureUploadInstruction*>(m_Commands[i].userData))
        {
            CompleteFenceInternal(instruction->jobFence);
            TAVLO_FREE(kMemTempJobAlloc, instruction->decrunchedData);
            TAVLO_DELETE(instruction, kMemGfxDevice);
        }
    // A deferred instruction was taken off the pending queue but given no slot or space, so it has
    // neither a job nor unpacked data to deal with.
    if (m_Deferred != nullptr)
    {
        TAVLO_DELETE(static_cast<FileTextureUploadInstruction*>(m_Deferred->data[0].Load()), kMemGfxDevice);
        DestroyAtomicNode(m_Deferred);
    }
    DestroyAtomicQueue(m_Pending);
    DestroyAtomicQueue(m_Ready);
    for (AtomicStack* stack : {m_PendingNodes, m_ReadyNodes})
    {
        while (AtomicNode* node = stack->Pop())
            DestroyAtomicNode(node);
        DestroyAtomicStack(stack);
    }
    delete[] m_Commands;
    // Comes after all jobs have been completed, because they read from and write into this block.
    FreeRingBuffer();
    m_Instructions.CleanUpMemoryPool();
}

void AsyncUploadManager::StaticInitialize()
{
    // A repeated call keeps the existing manager and merely registers the functions again.
    if (s_Manager == nullptr)
        s_Manager = TAVLO_NEW(AsyncUploadManager, kMemDefault)();
    GfxDevice::SetAsyncUploadFunctions(UploadStep, SyncUpload);
}

void AsyncUploadManager::StaticDestroy()
{
    // The functions are taken away from the device first, so that it has no way into the manager
    // while that is being deleted.
    GfxDevice::SetAsyncUploadFunctions(nullptr, nullptr);
    TAVLO_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_Manager;
}

FileTextureUploadInstruction* AsyncUploadManager::CreateInstruction()
{
    FileTextureUploadInstruction* instruction = m_Instructions.Allocate();
    instruction->ResetFields();
    // Version 0 is skipped, as it is the value in a default AsyncFence. A recycled instruction
    // carries on from the version its last use ended with.
    if (instruction->version.load(std::memory_order_relaxed) == 0)
        instruction->version.store(1, std::memory_order_relaxed);
    return instruction;
}

AtomicNode* AsyncUploadManager::TakeNode(AtomicStack* freeNodes)
{
    if (AtomicNode* node = freeNodes->Pop())
        return node;
    return CreateAtomicNode();
}

// Passes the instruction to the device thread. The caller must not touch it after this call, since
// it may be finished, recycled and reset at any moment; the returned fence is what is left to
// follow it by.
AsyncFence AsyncUploadManager::UploadStreamingTexture(FileTextureUploadInstruction* instruction)
{
    // The version is taken before the device thread can see the instruction and move it on.
    const AsyncFence fence{instruction, instruction->version.load(std::memory_order_acquire)};
    AtomicNode* node = TakeNode(m_PendingNodes);
    node->data[0] = instruction;
    m_Pending->Enqueue(node);
    // Atomic because ManageTextureUploadRingBufferMemory compares and clears this count while
    // other threads may be submitting.
    m_SubmittedInstructions.fetch_add(1, std::memory_order_acq_rel);
    return fence;
}

bool AsyncUploadManager::HasCompleted(const AsyncFence& fence)
{
    // The test is for a different version, not for a particular one. A fence taken at 5 completes
    // when the version becomes 6 and stays complete through later reuse at 6, 7 and so on. It
    // tells that the upload is over, not that it succeeded.
    return fence.instruction == nullptr || fence.instruction->version.load(std::memory_order_acquire) != fence.version;
}

AsyncFence AsyncUploadManager::GetAsyncFence(Object* object)
{
    if (object != nullptr && object->Is<Texture2D>())
        return static_cast<Texture2D*>(object)->GetAsyncFence();
    // Null and objects of other types get an empty fence, which HasCompleted reports as done, so
    // callers need no special case.
    return AsyncFence();
}

void AsyncUploadManager::TimeSlicedUpdate()
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager == nullptr)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    // Two milliseconds and four megabytes are used as long as there are no quality settings to
    // ask.
    int timeSlice = 2, bufferSize = 4;
    if (QualitySettings* quality = GetQualitySettingsPtr())
    {
        timeSlice = quality->GetCurrent().asyncUploadTimeSlice;
        bufferSize = quality->GetCurrent().asyncUploadBufferSize;
    }
    if (device != nullptr)
        device->AsyncResourceUpload(timeSlice, bufferSize, TextureID());
    else
        // Nothing can be uploaded, but the textures waiting for their fences must not wait for ever.
        manager->AsyncResourceUpload(nullptr, timeSlice, bufferSize, TextureID());
}

void AsyncUploadManager::SetDataFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_DataFolderMutex);
    s_DataFolder = folder;
}

std::string AsyncUploadManager::GetDataFolder()
{
    {
        std::lock_guard<std::mutex> lock(s_DataFolderMutex);
        if (!s_DataFolder.empty())
            return s_DataFolder;
    }
    return GetFileSystem().CurrentDirectory();
}

// Decides whether a texture record may read from this path. A path that a handler other than the
// local file system claims as absolute is accepted as it is; any other has to lie below the data
// folder.
bool AsyncUploadManager::IsStreamPathAllowed(const std::string& absolutePath)
{
    if (absolutePath.empty())
        return false;
    FileSystem& fileSystem = GetFileSystem();
    FileSystemHandler* handler = fileSystem.GetHandlerForPath(absolutePath.c_str());
    if (handler != nullptr && handler != &fileSystem.LocalFileSystem() &&
        handler->IsAbsoluteFilePath(absolutePath.c_str()))
        return true;
    // Both sides are resolved, so links and ".." cannot make them differ in form: with
    // "/game/Data" as the folder, "/game/Data/../x" becomes "/game/x" and is refused. A folder
    // that does not resolve is empty, and StartsWithFolder then refuses every path.
    const std::string folder = ResolvePath(GetDataFolder());
    const std::string path = ResolvePath(absolutePath);
    return !path.empty() && StartsWithFolder(path, folder);
}

void AsyncUploadManager::ScheduleJobPrivate(JobFence& fence, void (*function)(void*),
                                            FileTextureUploadInstruction* instruction)
{
    // Without worker threads the job runs right here and the fence is left untouched, so the work
    // is over on return.
    if (GetJobQueueThreadCount() == 0)
    {
        function(instruction);
        return;
    }
    CompleteFenceInternal(fence);
    ScheduleJobInternal(fence, function, instruction);
}

// Empties a slot for the next read. It must be the slot at m_ReadIndex, as the index moves on by
// one without looking at which command was passed.
void AsyncUploadManager::FreeSlot(AsyncReadCommand& command)
{
    command.buffer = nullptr;
    command.size = 0;
    command.offset = 0;
    command.userData = nullptr;
    command.fileName.clear();
    // Stored last and with release order, so that the cleared fields are visible to whoever sees
    // the slot as unused.
    command.status.store(AsyncReadCommand::kNotRequested, std::memory_order_release);
    m_ReadIndex = (m_ReadIndex + 1) % kReadSlotCount;
}

// Ends an instruction that will not be uploaded. Its fence still completes, so nobody waits for
// ever on a missing file. Pass releaseRingSpace only if the instruction had been given space; one
// refused before allocation would otherwise release bytes belonging to another.
void AsyncUploadManager::FailInstruction(FileTextureUploadInstruction& instruction, bool releaseRingSpace)
{
    if (releaseRingSpace)
        m_Ring.Release(instruction.ringBufferBytes);
    CompleteFenceInternal(instruction.jobFence);
    printf_console("async texture load: failed to load %s from %s\n", instruction.name.c_str(),
                   instruction.path.c_str());
    TAVLO_FREE(kMemTempJobAlloc, instruction.decrunchedData);
    instruction.decrunchedData = nullptr;
    ++m_FinishedInstructions;
    instruction.version.fetch_add(1, std::memory_order_acq_rel);
    // The pool may hand the instruction out again at once, so the message, the buffer and the
    // version are all dealt with before this.
    m_Instructions.Free(&instruction);
}

void AsyncUploadManager::FinishInstruction(FileTextureUploadInstruction& instruction)
{
    ++m_FinishedInstructions;
    // Copied before the version is raised, after which the instruction counts as finished.
    const uint32_t ringBytes = instruction.ringBufferBytes;
    instruction.version.fetch_add(1, std::memory_order_acq_rel);
    m_Ring.Release(ringBytes);
    m_Instructions.Free(&instruction);
}

void AsyncUploadManager::HandleAsyncReadCommands()
{
    for (int visited = 0; visited < kReadSlotCount; ++visited)
    {
        AsyncReadCommand& command = m_Commands[m_ReadIndex];
        const AsyncReadCommand::Status status = command.GetStatus();
        // The oldest slot is still being read or was never filled. Later slots may have finished
        // already, but they wait so that instructions reach the ready queue in the order their
        // ring space was allocated.
        if (status == AsyncReadCommand::kQueued || status == AsyncReadCommand::kNotRequested)
            return;
        auto* instruction = static_cast<FileTextureUploadInstruction*>(command.userData);
        // A failed read still goes through the ready queue: giving its space back now would free
        // the space of the earlier instructions waiting there instead (space is counted in order).
        instruction->readFailed = status == AsyncReadCommand::kFailed;
        const bool scaledPadded = (instruction->flags & kScaledPadded) != 0;
        // Once a job runs, its fields (the format among them) are the job's until its fence is done.
        const bool prepare =
            instruction->jobState != 0 ||
            (!instruction->readFailed && (scaledPadded || IsCompressedCrunchTextureFormat(instruction->format)));
        if (prepare)
        {
            if (instruction->jobState == 0)
            {
                // Noted before the job starts, so that a later call finds a non-zero state and
                // only polls the fence instead of scheduling the job twice.
                instruction->jobState = scaledPadded ? 1 : 2;
                ScheduleJobPrivate(instruction->jobFence, scaledPadded ? DoScaledPaddedJob : DoDeCruncherJob,
                                   instruction);
            }
            if (!IsFenceDone(instruction->jobFence))
                return;
        }
        AtomicNode* node = TakeNode(m_ReadyNodes);
        node->data[0] = instruction;
        m_Ready->Enqueue(node);
        // Only now, with the instruction in the ready queue, may the slot be reused; this also
        // advances to the next oldest read.
        FreeSlot(command);
    }
}

// Issues reads until the queue is empty or there is no free slot or ring space. An instruction
// that has to wait is kept in m_Deferred and tried first next time, so it is not overtaken by
// later ones.
void AsyncUploadManager::ScheduleAsyncReads()
{
    while (m_Ring.GetBlock() != nullptr)
    {
        AtomicNode* node = m_Deferred;
        // A deferred instruction passed the path test when it was first dequeued, so resolving its
        // path again on every step is avoided.
        const bool fresh = node == nullptr;
        m_Deferred = nullptr;
        if (fresh)
            node = m_Pending->Dequeue();
        if (node == nullptr)
            return;
        auto* instruction = static_cast<FileTextureUploadInstruction*>(node->data[0].Load());
        uint64_t readBytes = 0, scaledEnd = 0;
        const uint64_t need = ComputeNeed(*instruction, readBytes, scaledEnd);
        // A record can name any file and any size: such instructions end like failed reads.
        if ((fresh && !IsStreamPathAllowed(instruction->path.c_str())) || need == 0 || need > kMaxRingBufferBytes)
        {
            m_PendingNodes->Push(node);
            // FailInstruction raises the finished count, so the issued count has to rise too, or
            // the two would never meet again and the ring buffer could not be replaced.
            ++m_IssuedReads;
            FailInstruction(*instruction, false);
            continue;
        }
        AsyncReadCommand& command = m_Commands[m_WriteIndex];
        if (command.GetStatus() != AsyncReadCommand::kNotRequested)
        {
            m_Deferred = node;
            return;
        }
        // Asks for a larger buffer, which ManageTextureUploadRingBufferMemory makes once the
        // issued reads are finished. With a 4 MB buffer and a need of 5 MB, the instruction is
        // deferred below and the next buffer is rounded up to 8 MB.
        if (need >= m_RingBufferSize)
            m_RequestedSize = std::max(m_RequestedSize, need);
        uint8_t* space = m_Ring.Allocate(uint32_t(need));
        if (space == nullptr)
        {
            m_Deferred = node;
            return;
        }
        instruction->ringBufferBytes = uint32_t(need);
        instruction->readBuffer = space;
        if ((instruction->flags & kScaledPadded) != 0)
        {
            // The region holds the bytes read, the scaled images and the padded images, each
            // followed by one pixel of slack. With 100 bytes read, 4-byte pixels, 64 bytes scaled
            // and 128 padded, the scaled images start at 104 and the padded ones at 172, and the
            // whole need is 304.
            instruction->scaled.data = space + readBytes + OnePixel(instruction->format);
            instruction->padded.data = space + scaledEnd;
        }
        command.buffer = space;
        command.size = readBytes;
        command.offset = instruction->fileOffset;
        command.fileName = instruction->path.c_str();
        command.userData = instruction;
        command.requestKind = AsyncReadCommand::kRead;
        // The command must be complete by now, because the file-read thread may start on it
        // immediately.
        m_Platform->Read(command);
        ++m_IssuedReads;
        m_PendingNodes->Push(node);
        m_WriteIndex = (m_WriteIndex + 1) % kReadSlotCount;
    }
}

bool AsyncUploadManager::CreateRingBuffer(uint64_t requested)
{
    // Rounds up to a power of two of at least 16 bytes. A capacity above the limit is treated like
    // a failed allocation, so the caller has one kind of failure to handle.
    const uint64_t capacity = NextPowerOfTwo(std::max<uint64_t>(requested, 16));
    void* block = capacity <= kMaxRingBufferBytes ? m_Platform->AllocateRingBuffer(capacity) : nullptr;
    if (block == nullptr)
    {
        ErrorString(Format("Could not allocate %llu bytes for the texture upload buffer",
                           static_cast<unsigned long long>(capacity))
                        .c_str());
        return false;
    }
    m_Ring.Reset(static_cast<uint8_t*>(block), uint32_t(capacity));
    m_RingBufferSize = uint32_t(capacity);
    if (!m_Streaming)
        m_Platform->SetStreaming(true);
    m_Streaming = true;
    m_HighWaterSize = int(std::min<uint64_t>(std::max<uint64_t>(uint64_t(m_HighWaterSize), capacity), INT_MAX));
    return true;
}

// Frees the block and ends streaming; with no block there is nothing to free and the call just
// resets the state. No read, job or upload may still be using the space.
void AsyncUploadManager::FreeRingBuffer()
{
    if (m_Ring.GetBlock() != nullptr)
        m_Platform->FreeRingBuffer(m_Ring.GetBlock());
    m_Ring.Reset(nullptr, 0);
    m_RingBufferSize = 0;
    if (m_Streaming)
        m_Platform->SetStreaming(false);
    m_Streaming = false;
}

void AsyncUploadManager::ManageTextureUploadRingBufferMemory(int bufferSizeMB)
{
    // Issued instructions that are not finished still have reads, jobs or uploads in the block, so
    // it can be neither freed nor replaced.
    if (m_IssuedReads != m_FinishedInstructions)
        return;
    int issued = m_IssuedReads;
    // If nothing more was submitted than was issued, all work is done: the buffer goes and the
    // counts restart at 0. Comparing and clearing in one atomic step means that a submission
    // arriving just now is not lost; it makes the counts differ and the buffer is kept or created
    // instead.
    if (m_SubmittedInstructions.compare_exchange_strong(issued, 0, std::memory_order_acq_rel))
    {
        FreeRingBuffer();
        m_RequestedSize = 0;
        m_IssuedReads = m_FinishedInstructions = 0;
        return;
    }
    // The larger of the setting and the size an oversized instruction asked for. The product is
    // taken in 64 bits, as 4096 MB would already overflow 32.
    m_RequestedSize = std::max(m_RequestedSize, uint64_t(std::max(bufferSizeMB, 0)) * 1024 * 1024);
    if (m_RingBufferSize >= m_RequestedSize)
        return;
    // Nothing in the old block is needed at this point, so it is freed first and the two are never
    // held together.
    FreeRingBuffer();
    if (CreateRingBuffer(m_RequestedSize))
        return;
    // Without a buffer nothing queued would ever be read: those instructions end like failed reads,
    // and the next one starts from the setting again.
    m_RequestedSize = 0;
    AtomicNode* node = m_Deferred;
    m_Deferred = nullptr;
    for (; node != nullptr; node = m_Pending->Dequeue())
    {
        m_PendingNodes->Push(node);
        ++m_IssuedReads;
        FailInstruction(*static_cast<FileTextureUploadInstruction*>(node->data[0].Load()), false);
    }
}

void AsyncUploadManager::UploadInstruction(GfxDevice* device, FileTextureUploadInstruction& instruction)
{
    // The decrunch job replaces the format and data size, so the fields may be read only after it
    // has ended.
    CompleteFenceInternal(instruction.jobFence);
    const uint32_t flags = instruction.flags;
    const int dimension = int(Field(flags, kDimensionMask, kDimensionShift));
    const int usageMode = int(Field(flags, kUsageModeMask, kUsageModeShift));
    const int colorSpace = int(Field(flags, kColorSpaceMask, kColorSpaceShift));
    const int mips = std::max(int(flags & kMipCountMask), 1);
    const uint8_t* source = instruction.decrunchedData != nullptr ? instruction.decrunchedData : instruction.readBuffer;
    // Stays false without a device and for dimensions other than 2D and cube, so those cases end
    // in the error below while the caller still completes the fence.
    bool uploaded = false;
    if (device == nullptr)
        uploaded = false;
    else if (dimension == kTexDim2D)
    {
        const bool npot = !(IsPowerOfTwo(instruction.width) && IsPowerOfTwo(instruction.height));
        if ((flags & kScaledPadded) == 0)
        {
            uploaded = UploadTextureData(*device, instruction, instruction.textureID, source, instruction.dataSize,
                                         instruction.width, instruction.height, mips, instruction.format, usageMode,
                                         colorSpace);
            ApplyInstructionSettings(*device, instruction, instruction.textureID, kTexDim2D, colorSpace, npot);
            if ((flags & kUnscaledCopy) != 0)
            {
                // Combined with the first result, so that a failure of either texture is reported.
                uploaded &= UploadTextureData(*device, instruction, instruction.unscaledTextureID, source,
                                              instruction.dataSize, instruction.width, instruction.height, mips,
                                              instruction.format, usageMode, colorSpace);
                ApplyInstructionSettings(*device, instruction, instruction.unscaledTextureID, kTexDim2D, colorSpace,
                                         npot);
            }
        }
        else
        {
            // Usage mode 6 takes the padded images as the main texture. This has to agree with
            // DoScaledPaddedJob, which leaves the scaled images unwritten in that mode.
            const TextureData& main = usageMode == 6 ? instruction.padded : instruction.scaled;
            uploaded = UploadTextureData(*device, instruction, instruction.textureID, main.data, main.imageSize,
                                         main.width, main.height, main.mipCount, main.format, usageMode, colorSpace);
            ApplyInstructionSettings(*device, instruction, instruction.textureID, kTexDim2D, colorSpace, false);
            if (usageMode != 6 && (flags & kUnscaledCopy) != 0)
            {
                const TextureData& padded = instruction.padded;
                uploaded &= UploadTextureData(*device, instruction, instruction.unscaledTextureID, padded.data,
                                              padded.imageSize, padded.width, padded.height, padded.mipCount,
                                              padded.format, usageMode, colorSpace);
                ApplyInstructionSettings(*device, instruction, instruction.unscaledTextureID, kTexDim2D, colorSpace,
                                         false);
            }
        }
    }
    else if (dimension == kTexDimCUBE)
    {
        uploaded = UploadCubemapData(instruction.textureID, source, size_t(instruction.dataSize),
                                     size_t(instruction.faceDataSize), instruction.width, instruction.height, mips,
                                     instruction.format, instruction.uploadFlags, colorSpace, *device);
        ApplyInstructionSettings(*device, instruction, instruction.textureID, kTexDimCUBE, colorSpace, false);
    }
    // Freed only after the last upload that may read from it, then cleared so that the recycled
    // instruction holds no stale pointer.
    TAVLO_FREE(kMemTempJobAlloc, instruction.decrunchedData);
    instruction.decrunchedData = nullptr;
    if (!uploaded)
        ErrorString("AsyncResourceUpload failed.");
    if (device != nullptr && !instruction.name.empty())
        device->SetTextureName(instruction.textureID, instruction.name.c_str());
}

void AsyncUploadManager::AsyncResourceUpload(GfxDevice* device, int timeSliceMs, int bufferSizeMB, TextureID waitFor)
{
    // Once every issued read has finished, every read slot is free and nothing is ready: there is
    // nothing to collect or upload, and the clock is not read (this runs several times a frame).
    if (m_IssuedReads != m_FinishedInstructions)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::chrono::duration<double> slice(double(timeSliceMs) / 1000.0);
        HandleAsyncReadCommands();
        // The time is tested between textures and an upload once begun is not cut short, so a step
        // can last longer than its slice.
        while (std::chrono::steady_clock::now() - start < slice)
        {
            AtomicNode* node = m_Ready->Dequeue();
            if (node == nullptr)
                break;
            auto* instruction = static_cast<FileTextureUploadInstruction*>(node->data[0].Load());
            m_ReadyNodes->Push(node);
            // Worked out before the instruction is failed or finished, since either returns it to
            // the pool where its fields may be reset.
            const bool waited = instruction->textureID == waitFor;
            if (instruction->readFailed)
                FailInstruction(*instruction, true);
            else
            {
                UploadInstruction(device, *instruction);
                FinishInstruction(*instruction);
            }
            // The space just given back is read into at once, while the next textures upload: left
            // for the end of the step, the file-read thread sat idle through every upload and this
            // thread then waited for its reads.
            ScheduleAsyncReads();
            if (waited)
                break;
        }
    }
    // Goes before the last scheduling, which does nothing without a buffer. For the first texture
    // after a pause, this creates the buffer, the next call issues the read and a later step
    // uploads it.
    ManageTextureUploadRingBufferMemory(bufferSizeMB);
    ScheduleAsyncReads();
}

void AsyncUploadManager::WaitForActiveAsyncRead()
{
    if (m_IssuedReads == m_FinishedInstructions)
        return;
    AsyncReadCommand& oldest = m_Commands[m_ReadIndex];
    // Not reached by the reader yet (asleep, or busy with other clients): read here at once.
    if (oldest.GetStatus() != AsyncReadCommand::kQueued || m_Platform->ServeHere(oldest))
        return;
    // While the reader holds the oldest read (it may have lost its processor halfway), the later
    // ones it has not reached are read here: a reader that is slow to wake or is held up holds back
    // one texture at a time, not every one behind it.
    for (int i = 1; i < kReadSlotCount && oldest.GetStatus() == AsyncReadCommand::kQueued; ++i)
    {
        // Slots are filled in ring order, so the walk from the oldest one meets reads in the order
        // they were issued. An unused slot means there is nothing behind it, while reads already
        // finished are passed over.
        AsyncReadCommand& next = m_Commands[(m_ReadIndex + i) % kReadSlotCount];
        const AsyncReadCommand::Status status = next.GetStatus();
        if (status == AsyncReadCommand::kNotRequested ||
            (status == AsyncReadCommand::kQueued && !m_Platform->ServeHere(next)))
            break;
    }
    m_Platform->WaitDone(oldest);
}

// Blocks until the fence completes by running upload steps itself. Earlier textures in the queue
// are uploaded on the way. The texture is passed along so that a step ends once it is done rather
// than using up its slice.
void AsyncUploadManager::SyncAsyncResourceUpload(GfxDevice* device, TextureID texture, const AsyncFence& fence,
                                                 int bufferSizeMB)
{
    while (!HasCompleted(fence))
    {
        AsyncResourceUpload(device, 2, bufferSizeMB, texture);
        // Waits for the oldest read, so the loop does not spin through empty steps while the data
        // is still on its way.
        WaitForActiveAsyncRead();
    }
}

// ---- preparation jobs ----

void DoScaledPaddedJob(void* data)
{
    // Runs on a worker thread where there is one. It reads from the instruction's readBuffer and
    // writes to the scaled and padded regions of the same ring allocation, which is why that space
    // is not released until the job is over.
    FileTextureUploadInstruction& instruction = *static_cast<FileTextureUploadInstruction*>(data);
    const int usageMode = int(Field(instruction.flags, kUsageModeMask, kUsageModeShift));
    TextureData source;
    source.data = instruction.readBuffer;
    source.imageSize = instruction.dataSize;
    source.width = instruction.width;
    source.height = instruction.height;
    source.imageCount = instruction.imageCount;
    source.format = instruction.format;
    // Only the levels the read bytes really hold are read from.
    const int wanted = (instruction.flags & kHasMips) != 0 ? INT_MAX : 1;
    source.mipCount = std::max(
        MipLevelsWithin(instruction.width, instruction.height, instruction.format, wanted, instruction.dataSize), 1);
    // The padded images set the number of levels. The scaled ones may have fewer, hence the extra
    // test on their own count inside the loop.
    const int mips = instruction.padded.mipCount;
    for (int image = 0; image < instruction.imageCount; ++image)
        for (int mip = 0; mip < mips; ++mip)
        {
            if (usageMode != 6 && source.imageSize != 0 && mip < instruction.scaled.mipCount)
            {
                ImageReference level = instruction.scaled.GetImageReference(image, mip);
                if (level.GetImageData() != nullptr)
                    TextureOp<TextureData>::ExtractImage(&source, &level, ImageReference::kBlitModeBilinear, true,
                                                         image);
            }
            TextureOp<TextureData>::ExtractMipLevel(&source, &instruction.padded, image, mip, true, false);
        }
}

void DoDeCruncherJob(void* data)
{
    FileTextureUploadInstruction& instruction = *static_cast<FileTextureUploadInstruction*>(data);
    const int dimension = int(Field(instruction.flags, kDimensionMask, kDimensionShift));
    // Size and format are passed to the decruncher as local copies that it updates, so a failure
    // leaves the instruction's own fields as they were.
    size_t size = size_t(instruction.dataSize);
    TextureFormat format = instruction.format;
    uint8_t* unpacked =
        DecompressCrunch(instruction.readBuffer, size, format, std::max(int(instruction.flags & kMipCountMask), 1),
                         instruction.width, instruction.height, dimension == kTexDim2D ? 1 : 6, kMemTempJobAlloc);
    if (unpacked == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    // The instruction now owns this memory; UploadInstruction frees it, or FailInstruction or the
    // manager's destructor if it does not get that far.
    instruction.decrunchedData = unpacked;
    instruction.dataSize = size;
    instruction.format = format;
    // The face size follows from the unpacked data, six equal faces in a row: 24576 bytes give
    // 4096 for each face.
    if (dimension == kTexDimCUBE)
        instruction.faceDataSize = size / 6;
}
