/*
 * Takes in the body of a web response and turns it into bytes in memory, a texture, an audio clip,
 * a file, an asset bundle or calls into managed code. A worker announces the length, pushes the
 * bytes and then completes the content, while the main thread fetches the result, so the two sides
 * meet through atomics, locks and main-thread jobs. A sink refuses data by returning 0, and one
 * that prepares itself first must do so before the bytes come. Handlers live by reference count,
 * which lets a request, a managed wrapper or an audio clip outlast one another. Two static flags
 * cut short the waits on a main thread that runs no more jobs.
 */
#include "Runtime/Web/DownloadHandler.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Web/TavloWebRequestManager.h"

void DownloadHandler::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
    // acquire-release order makes writes by earlier holders visible before the destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// As this operator is noexcept, a null result makes the new expression yield null without running
// the constructor. Code that creates handlers has to test the pointer.
void* DownloadHandler::operator new(size_t size) noexcept
{
    return TAVLO_MALLOC_ALIGNED(kMemWebRequest, size, 16);
}

void DownloadHandler::operator delete(void* block) noexcept
{
    TAVLO_FREE(kMemWebRequest, block);
}

void DownloadHandler::UnbindWrapperAndRelease()
{
    // A zero handle means no wrapper is bound. The unbind hook runs while the handle still exists,
    // and Release comes last because it may delete this object.
    if (m_ScriptHandle != 0)
    {
        OnUnbindScriptingObject();
        scripting_gchandle_free(m_ScriptHandle);
        m_ScriptHandle = 0;
    }
    Release();
}

float GetDownloadProgress(bool done, uint64_t received, uint64_t expected)
{
    // Done wins over the numbers, so a finished body of unknown length still reads 1.
    if (done)
        return 1.0f;
    if (expected == 0)
        return 0.0f;
    // The division is done in double because large byte counts do not fit a float exactly. 50 of
    // 200 gives 0.25, and 300 of 200 gives 1.5, which the next line holds to 1.
    const float progress = float(double(received) / double(expected));
    return progress < 1.0f ? progress : 1.0f;
}

DownloadHandlerBuffer::DownloadHandlerBuffer(size_t capacity) : m_Data(kMemWebRequest)
{
    if (capacity > 0)
        m_Data.reserve(capacity);
}

size_t DownloadHandlerBuffer::OnReceiveData(const void* data, size_t length)
{
    // Written as a subtraction so that a huge length cannot wrap the sum below. The stored size
    // stays within kMaxBodyLength because of this very test, so the subtraction cannot wrap
    // either.
    if (length > kMaxBodyLength - m_Data.size())
        return 0;
    const size_t size = m_Data.size() + length;
    if (size > m_Data.capacity())
    {
        // Doubling keeps the number of reallocations low while many small chunks arrive. With
        // capacity 1000, 900 bytes stored and 300 arriving, size is 1200 and 2000 is reserved;
        // from capacity 0 the doubled value is 0 and size decides.
        const size_t doubled = std::min(m_Data.capacity() * 2, kMaxBodyLength);
        // Memory that cannot be had refuses the bytes, which stops the transfer with a write error.
        if (!m_Data.reserve(size > doubled ? size : doubled))
            return 0;
    }
    // The old end has to be read before the resize, as it is where the new bytes go. The resize
    // leaves them unset since the copy fills them all.
    const size_t at = m_Data.size();
    if (!m_Data.resize_uninitialized(size))
        return 0;
    if (length > 0)
        memcpy(m_Data.data() + at, data, length);
    m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    // The full announced length is kept for progress even where the reserve is capped: 200 MiB
    // announced reserves 64 MiB, yet progress is still measured against 200 MiB.
    m_Expected = length;
    const uint64_t ahead = length < kMaxReservedAhead ? length : kMaxReservedAhead;
    if (ahead > m_Data.capacity())
        m_Data.reserve(size_t(ahead)); // a refused reserve leaves the growth to the bytes
}

void DownloadHandlerBuffer::OnDiscardContent()
{
    m_Data.clear_dealloc();
    // Without this, progress would go on being measured against a body that was thrown away. The
    // received count is left alone, so GetReceivedBytes still tells how much came.
    m_Expected = 0;
}

float DownloadHandlerBuffer::GetProgress() const
{
    // The announced length when one came, else the reserve, as the stored rule reads size / capacity.
    return GetDownloadProgress(IsDone(), m_Data.size(), m_Expected != 0 ? m_Expected : m_Data.capacity());
}

struct DownloadHandlerScript::Methods
{
    // An entry whose method is null means there is nothing to call, and the callers test for that
    // before they invoke.
    ScriptingMethodMono receiveData, getProgress, contentLength, complete;
};

namespace
{
// Read by both waits of the script handler's worker: the one for room in the ring and the one for
// CompleteContent.
std::atomic<bool> s_CompletionWaitsCancelled{false};

// One CompleteContent hop to the main thread, shared by the waiting worker and the job: a worker
// that stops waiting leaves the job to find nothing to do.
struct CompletionHop
{
    // One reference for the waiting worker and one for the scheduled job; whichever finishes last
    // frees the hop.
    std::atomic<int> references{2};
    // Guards done and cancelled, through which the two sides agree whether the managed call still
    // has to be made.
    std::mutex lock;
    std::condition_variable delivered;
    bool done = false;
    bool cancelled = false;
    DownloadHandlerScript* handler = nullptr;

    // The hop holds the handler, so a job that runs after the worker gave up finds it alive.
    void Release()
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            // Gives back the reference OnCompleteContent took. This may destroy the handler, so it
            // happens only when neither side needs the hop any more.
            handler->Release();
            delete this;
        }
    }
};

// The wrapper's override of a method of the managed DownloadHandler; empty when not declared.
ScriptingMethodMono OverrideOf(MonoObject* wrapper, const ScriptingMethodMono& declared)
{
    if (declared.method == nullptr)
        return ScriptingMethodMono();
    return scripting_object_get_virtual_method(wrapper, declared);
}

MonoObject* WrapperOf(uint64_t handle)
{
    return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr;
}
} // namespace

DownloadHandlerScript::DownloadHandlerScript()
{
    // A failed allocation leaves the ring null, which IsValid reports.
    m_Ring = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemWebRequest, kRingCapacity, 16));
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    // Passing null frees the handle on the managed array, which would otherwise keep that array
    // alive.
    SetPreallocatedBuffer(nullptr);
    if (m_Ring != nullptr)
        TAVLO_FREE(kMemWebRequest, m_Ring);
    delete m_Methods;
}

void DownloadHandlerScript::SetCompletionWaitsCancelled(bool cancelled)
{
    s_CompletionWaitsCancelled.store(cancelled, std::memory_order_release);
}

void DownloadHandlerScript::OnBindScriptingObject()
{
    MonoObject* wrapper = WrapperOf(m_ScriptHandle);
    if (wrapper == nullptr)
    {
        WarningString("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        // Unbinding also stops the handler, so a worker that delivers bytes later is refused
        // instead of filling a ring nobody drains.
        OnUnbindScriptingObject();
        return;
    }
    const TavloWebRequestManager::DownloadHandlerMethods declared = TavloWebRequestManager::GetDownloadHandlerMethods();
    if (m_Methods == nullptr)
        m_Methods = new Methods();
    m_Methods->receiveData = OverrideOf(wrapper, declared.receiveData);
    m_Methods->contentLength = OverrideOf(wrapper, declared.receiveContentLength);
    m_Methods->complete = OverrideOf(wrapper, declared.completeContent);
    m_Methods->getProgress = OverrideOf(wrapper, declared.getProgress);
    // Registered after the lookups, so the manager finds the overrides already filled in.
    TavloWebRequestManager::RegisterDownloadScriptHandler(this);
}

void DownloadHandlerScript::OnUnbindScriptingObject()
{
    // The table is emptied but not freed; the destructor frees it. Stop then makes InvokeScript
    // return at once and wakes a worker waiting for room.
    if (m_Methods != nullptr)
        *m_Methods = Methods();
    Stop();
    TavloWebRequestManager::UnregisterDownloadScriptHandler(this);
}

size_t DownloadHandlerScript::OnReceiveData(const void* data, size_t length)
{
    // A stop (a script callback that refused, or the wrapper gone) refuses the bytes: the transfer
    // fails with a write error.
    if (Stopped())
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t placed = 0;
    while (placed < length)
    {
        // The worker alone advances the write count. Both counts run on without being reduced to
        // the ring's size and may wrap at 2^32; their unsigned difference still gives the bytes
        // held.
        const uint32_t write = m_WriteCount.load(std::memory_order_acquire);
        const uint32_t used = write - m_ReadCount.load(std::memory_order_acquire);
        const uint32_t offset = write & (kRingCapacity - 1);
        // The chunk ends at the ring's end, at the free room or at the data's end, whichever comes
        // first. With write 70000 and read 10000, used is 60000 and offset 4464, so at most
        // min(61072, 5536) = 5536 bytes go in. It is 0 only when the ring is full.
        size_t chunk = std::min<size_t>({kRingCapacity - offset, kRingCapacity - used, length - placed});
        if (chunk == 0)
        {
            // The ring is full until the main thread drains it; a stop meanwhile ends the wait.
            // The module's cleanup sets no condition of this handler, so the wait looks again now
            // and then rather than sleeping for good.
            std::unique_lock<std::mutex> lock(m_RoomLock);
            // Set under the lock that SignalDrained also takes, so the main thread notifies only
            // when someone may be asleep.
            m_WaitingForRoom = true;
            while (!Stopped() && !s_CompletionWaitsCancelled.load(std::memory_order_acquire) &&
                   m_WriteCount.load(std::memory_order_acquire) - m_ReadCount.load(std::memory_order_acquire) ==
                       kRingCapacity)
                m_Room.wait_for(lock, std::chrono::milliseconds(10));
            m_WaitingForRoom = false;
            // Returning 0 refuses the whole call even if part of it was already placed in the
            // ring.
            if (Stopped() || s_CompletionWaitsCancelled.load(std::memory_order_acquire))
                return 0;
            // The counts have moved during the wait, so room and offset are worked out afresh.
            continue;
        }
        memcpy(m_Ring + offset, bytes + placed, chunk);
        // Raised only after the copy: the main thread reads up to this count, and the release
        // order makes the copied bytes visible to it.
        m_WriteCount.fetch_add(uint32_t(chunk), std::memory_order_acq_rel);
        placed += chunk;
    }
    return length;
}

void DownloadHandlerScript::OnReceiveContentLength(uint64_t length)
{
    // Zero stands for nothing pending, so an announced length of zero is not passed to the script.
    // A newer length replaces one that has not been delivered yet.
    m_PendingContentLength.exchange(int32_t(uint32_t(length)), std::memory_order_acq_rel);
}

void DownloadHandlerScript::Stop()
{
    // The stop is set before the ring is emptied and the worker woken. In the other order the
    // worker could see free room first and go on writing.
    m_Stop.store(1, std::memory_order_release);
    m_ReadCount.store(m_WriteCount.load(std::memory_order_acquire), std::memory_order_release);
    SignalDrained();
}

void DownloadHandlerScript::SignalDrained()
{
    // The read count has moved before this lock is taken, so a worker either sees the new count in
    // its test or is already asleep and gets the notification.
    std::lock_guard<std::mutex> lock(m_RoomLock);
    if (m_WaitingForRoom)
        m_Room.notify_one();
}

bool DownloadHandlerScript::HasPendingData() const
{
    return !Stopped() && m_WriteCount.load(std::memory_order_acquire) != m_ReadCount.load(std::memory_order_acquire);
}

float DownloadHandlerScript::GetProgress() const
{
    MonoObject* wrapper = WrapperOf(m_ScriptHandle);
    if (wrapper == nullptr || m_Methods == nullptr || m_Methods->getProgress.method == nullptr)
        return 0.0f;
    ScriptingInvocation invocation(wrapper, m_Methods->getProgress);
    // A failing override is not logged here and simply counts as no progress.
    invocation.SetLogException(false);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.InvokeChecked(&exception);
    if (exception != nullptr || result == nullptr)
        return 0.0f;
    const float progress = *static_cast<float*>(scripting_object_unbox(result));
    // The script may return any number: -0.5 becomes 0 and 1.7 becomes 1.
    return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

bool DownloadHandlerScript::InvokeScript()
{
    if (Stopped())
        return true;
    int32_t delivered = 1;
    // Job_CompleteContent sets this flag once the managed CompleteContent has run. The exchange
    // consumes it, and true tells the caller that the handler is finished.
    if (m_CompletionDelivered.compare_exchange_strong(delivered, 0, std::memory_order_acq_rel))
        return true;
    MonoObject* wrapper = WrapperOf(m_ScriptHandle);
    // Taking the value and leaving zero delivers one announcement at most once, and ahead of the
    // bytes handed over below.
    const int32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0 && wrapper != nullptr && m_Methods != nullptr && m_Methods->contentLength.method != nullptr)
    {
        ScriptingInvocation invocation(wrapper, m_Methods->contentLength);
        invocation.AddInt(length);
        MonoObject* exception = nullptr;
        invocation.InvokeChecked(&exception);
        if (exception != nullptr)
        {
            Stop();
            return true;
        }
    }
    // A snapshot: bytes that arrive while the script runs wait for the next call, so one call
    // delivers no more than one ring's worth.
    uint32_t pending = m_WriteCount.load(std::memory_order_acquire) - m_ReadCount.load(std::memory_order_acquire);
    if (wrapper == nullptr || m_Methods == nullptr || m_Methods->receiveData.method == nullptr)
    {
        // Nobody to hand them to: the bytes are taken out and dropped.
        m_ReadCount.fetch_add(pending, std::memory_order_acq_rel);
        // Dropping the bytes still makes room, so a waiting worker has to be told or it would
        // sleep until its timeout.
        SignalDrained();
        return false;
    }
    while (pending > 0)
    {
        // A preallocated array is reused for each chunk, so its contents are overwritten by the
        // next one. With 5000 bytes pending and an array of 2048 the script gets 2048, 2048 and
        // 904.
        MonoArray* array = m_Preallocated;
        uint32_t limit = pending;
        if (array != nullptr)
            limit = std::min<uint32_t>(uint32_t(m_PreallocatedLength), pending);
        else
            array = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, pending);
        // Without an array, or with one of length zero, no byte could be handed over and the loop
        // would not end, so the handler stops.
        if (array == nullptr || limit == 0)
        {
            Stop();
            return true;
        }
        const uint32_t read = m_ReadCount.load(std::memory_order_acquire);
        const uint32_t offset = read & (kRingCapacity - 1);
        // A chunk does not run past the ring's end. At offset 65000 with 1000 bytes pending, 536
        // go first and 464 in the next round, so the array can be longer than the count passed to
        // the script.
        const uint32_t count = std::min<uint32_t>(kRingCapacity - offset, limit);
        memcpy(scripting_array_element_ptr(array, 0, 1), m_Ring + offset, count);
        // Moved only after the copy, since the worker may overwrite the freed bytes at once. Doing
        // it before the script call lets the worker go on filling meanwhile.
        m_ReadCount.fetch_add(count, std::memory_order_acq_rel);
        SignalDrained();
        // This handler counts bytes when they are handed to the script, not when they arrive from
        // the transfer.
        m_BytesReceived.fetch_add(count, std::memory_order_acq_rel);
        ScriptingInvocation invocation(wrapper, m_Methods->receiveData);
        invocation.AddArray(array);
        invocation.AddInt(int(count));
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.InvokeChecked(&exception);
        // An exception, a missing result or a returned false all mean that the script wants no
        // more data.
        if (exception != nullptr || result == nullptr || !*static_cast<bool*>(scripting_object_unbox(result)))
        {
            Stop();
            return true;
        }
        pending -= count;
    }
    return false;
}

void DownloadHandlerScript::SetPreallocatedBuffer(MonoArray* array)
{
    // The old handle is freed before its value is overwritten, so replacing the buffer leaks none.
    if (m_PreallocatedHandle != 0)
        scripting_gchandle_free(m_PreallocatedHandle);
    m_PreallocatedHandle = 0;
    m_Preallocated = nullptr;
    m_PreallocatedLength = 0;
    if (array == nullptr)
        return;
    // The handle keeps the managed array alive while native code holds a plain pointer to it,
    // which the garbage collector does not know about.
    m_PreallocatedHandle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(array));
    m_Preallocated = array;
    m_PreallocatedLength = int32_t(scripting_array_length_safe(array));
}

void DownloadHandlerScript::Job_CompleteContent(void* data)
{
    CompletionHop* hop = static_cast<CompletionHop*>(data);
    bool cancelled = false;
    {
        // Only the flag is read under the lock. Holding it during the managed call would keep the
        // worker from leaving its wait when the handler stops or the module cleans up.
        std::lock_guard<std::mutex> lock(hop->lock);
        cancelled = hop->cancelled;
    }
    DownloadHandlerScript* handler = hop->handler;
    if (!cancelled && handler->m_Methods != nullptr && handler->m_Methods->complete.method != nullptr)
    {
        MonoObject* wrapper = WrapperOf(handler->m_ScriptHandle);
        if (wrapper != nullptr)
        {
            ScriptingInvocation invocation(wrapper, handler->m_Methods->complete);
            MonoObject* exception = nullptr;
            invocation.InvokeChecked(&exception); // an exception of CompleteContent is ignored
            // Set only when an override was really called; the next InvokeScript turns it into its
            // finished result.
            handler->m_CompletionDelivered.store(1, std::memory_order_release);
        }
    }
    {
        // Marked done even when nothing was called, or a worker without an override to wait for
        // would stay in its loop.
        std::lock_guard<std::mutex> lock(hop->lock);
        hop->done = true;
    }
    // The job's own reference keeps the hop alive through the notification, even if the worker has
    // already left.
    hop->delivered.notify_all();
    hop->Release();
}

void DownloadHandlerScript::OnCompleteContent()
{
    CompletionHop* hop = new CompletionHop();
    // Taken before the job is scheduled, as the job may run at once and use the handler.
    Retain();
    hop->handler = this;
    MainThreadScheduler(&Job_CompleteContent, hop, JobGroupID());
    std::unique_lock<std::mutex> lock(hop->lock);
    // The wait is timed because neither the handler's stop nor the cancel flag signals this
    // condition.
    while (!hop->done && !Stopped() && !s_CompletionWaitsCancelled.load(std::memory_order_acquire))
        hop->delivered.wait_for(lock, std::chrono::milliseconds(5));
    // Set under the lock, so a job that has not yet read the flag skips the managed call. One
    // already past that point still makes it.
    if (!hop->done)
        hop->cancelled = true;
    // Unlocked first because Release may delete the hop, and a mutex must not be destroyed while
    // it is held.
    lock.unlock();
    hop->Release();
}

namespace
{
std::atomic<bool> s_UploadWaitsCancelled{false};
} // namespace

void DownloadHandlerTexture::SetUploadWaitsCancelled(bool cancelled)
{
    s_UploadWaitsCancelled.store(cancelled, std::memory_order_release);
}

void DownloadHandlerTexture::OnCompleteContent()
{
    if (m_Texture != nullptr || m_Data.empty())
        return;
    Texture2D* texture = nullptr;
    // The decoder stands its error image in for anything it cannot read; a download that does not
    // decode (no PNG or JPEG, or one cut short) is refused instead: no texture and no upload job, so
    // the script sees none rather than a question mark.
    const JobGroupID upload =
        CreateTextureFromBufferOnBackgroundThread(m_Data.data(), m_Data.size(), m_NonReadable, texture, true);
    // The main thread has to run the upload job itself, so sleeping here as a worker does would
    // wait for a job that cannot start.
    if (texture != nullptr && Thread::CurrentThreadIsMainThread())
    {
        // The upload is this thread's own job; without a job system there is none to wait for.
        if (JobQueue* queue = GetJobQueue())
            queue->WaitForJobGroup(upload, true);
    }
    else if (texture != nullptr)
    {
        // The main thread runs the upload in its frame; the module's cleanup ends the wait, as its
        // main thread runs no more jobs.
        while (!JobQueue::HasJobGroupCompleted(upload) && !s_UploadWaitsCancelled.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stored before the done flag, whose release order lets a thread that sees IsDone also see the
    // texture pointer.
    m_Texture = texture;
    m_Done.store(true, std::memory_order_release);
}

size_t DownloadHandlerAudioClip::OnReceiveData(const void* data, size_t length)
{
    // An append may move the array, which would leave a concurrent reader with a dangling pointer.
    // The reader must hold the same lock from fetching the pointer until it is done with the
    // bytes.
    std::lock_guard<std::mutex> lock(m_DataLock);
    return DownloadHandlerBuffer::OnReceiveData(data, length);
}

void DownloadHandlerAudioClip::OnReceiveContentLength(uint64_t length)
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    DownloadHandlerBuffer::OnReceiveContentLength(length);
}

void DownloadHandlerAudioClip::OnDiscardContent()
{
    std::lock_guard<std::mutex> lock(m_DataLock);
    DownloadHandlerBuffer::OnDiscardContent();
}

Object* DownloadHandlerAudioClip::GetAudioClip()
{
    if (m_AudioClip != nullptr)
        return m_AudioClip;
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // The helper's constructor retains this handler, so the body outlives the request for as long
    // as the clip reads from it.
    DLHAudioHelper* helper = new DLHAudioHelper(*this);
    // When the allocation fails the constructor has not run, so there is no reference to give
    // back.
    if (helper == nullptr)
        return nullptr;
    // The clip owns the helper from here, and destroys it when it makes none.
    m_AudioClip = audio->CreateAudioClipFromWWW(helper, m_Url, false, false, m_AudioType);
    return m_AudioClip;
}

void* DLHAudioHelper::operator new(size_t size) noexcept
{
    return TAVLO_MALLOC_ALIGNED(kMemAudio, size, 16);
}

void DLHAudioHelper::operator delete(void* block) noexcept
{
    TAVLO_FREE(kMemAudio, block);
}

// Takes the lock itself, so the caller must not hold it: the mutex is not recursive. Reading the
// data pointer and size takes no lock, and there the caller brackets the reads.
uint64_t DLHAudioHelper::GetCapacity() const
{
    m_Handler.LockPartialData();
    const uint64_t capacity = m_Handler.GetMemorySize();
    m_Handler.UnlockPartialData();
    return capacity;
}

bool DownloadHandlerVFS::Init(const std::string& path)
{
    // Must come before the path is cleared, because the name of an earlier temporary file is
    // derived from it.
    Discard();
    m_Path.clear();
    m_Failed = false;
    if (path.empty())
    {
        ErrorString("DownloadHandlerFile: the path is empty");
        m_Failed = true;
        return false;
    }
    const std::string temporary = TemporaryPathFor(path);
    if (!m_File.Open(temporary, kWritePermission) || !m_File.Lock(kFileLockExclusive, false))
    {
        m_File.Close();
        FileSystemEntry(temporary.c_str()).Delete(false);
        ErrorString(Format("DownloadHandlerFile: cannot open %s for writing", path.c_str()).c_str());
        m_Failed = true;
        return false;
    }
    // Kept only once the file is open and locked. From here the temporary name can be derived
    // again; for a path of data.bin it is data.bin.part.
    m_Path = path;
    return true;
}

size_t DownloadHandlerVFS::OnReceiveData(const void* data, size_t length)
{
    if (!m_File.IsValid())
        return 0;
    if (!m_File.Write(data, length))
        return 0;
    // Only a write that succeeded is counted, and length and progress are both read from this
    // count.
    m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerVFS::OnCompleteContent()
{
    if (m_File.IsValid())
    {
        const std::string temporary = TemporaryPathFor(m_Path);
        // Closed before the move, and its result matters: a close that fails may mean that the
        // data did not all reach the disk.
        const bool closed = m_File.Close();
        if (!closed ||
            !FileSystemEntry(temporary.c_str()).Move(FileSystemEntry(m_Path.c_str()), kCopyMoveReplaceExisting))
        {
            // The partial file is removed and the failure flag makes GetError return 11.
            FileSystemEntry(temporary.c_str()).Delete(false);
            ErrorString(Format("DownloadHandlerFile: cannot complete %s", m_Path.c_str()).c_str());
            m_Failed = true;
        }
    }
    // Set after a failure too, so done means finished and not successful; GetError tells the two
    // apart.
    m_Done.store(true, std::memory_order_release);
}

void DownloadHandlerVFS::Discard()
{
    if (!m_File.IsValid())
        return;
    // Closed before the delete, as an open file cannot be removed on some platforms.
    m_File.Close();
    FileSystemEntry(TemporaryPathFor(m_Path).c_str()).Delete(false);
}

namespace
{
// A stream load whose bundle is made on the calling thread.
class DownloadedBundleLoad : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    using AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation;
    // Lets the handler finish the load at once from its own call, where GetAssetBundle needs the
    // bundle immediately.
    void Integrate() { IntegrateImmediately(); }
};
} // namespace

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const std::string& url, uint32_t crc)
{
    Start(url, crc);
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const std::string& url, const Hash128& version, uint32_t crc)
{
    Start(url, crc);
    const Cache* cache = GetCachingManager().GetCurrentCache();
    // Without a current cache no key is set here, and Prepare then goes on to streaming.
    if (m_Load != nullptr && cache != nullptr)
        m_Load->SetCacheKey(cache->URLToPath(url, version));
}

void DownloadHandlerAssetBundle::Start(const std::string& url, uint32_t crc)
{
    // Made with two references: the work's, given up by the integration, and this handler's.
    m_Load = new DownloadedBundleLoad(url);
    if (m_Load == nullptr)
        return;
    m_Load->SetCrc(crc);
    m_Load->SetConvertOnThread(true);
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    ReleaseLoad();
}

void DownloadHandlerAssetBundle::ReleaseLoad()
{
    if (m_Load == nullptr)
        return;
    // The load starts with two references. If integration ran, it gave up the first and one
    // Release is left to do; otherwise both fall to this method.
    if (!m_LoadIntegrated)
        m_Load->Release(); // the work that never ran its integration
    m_Load->Release();
    // Cleared so that the destructor releases nothing again after an abort.
    m_Load = nullptr;
}

int DownloadHandlerAssetBundle::Prepare()
{
    // Returning 1 means that the archive came from the cache and no transfer is needed; 0 lets the
    // transfer start.
    if (m_Load != nullptr && !m_Load->GetCacheKey().empty() && m_Load->LoadCachedArchive())
    {
        m_State.store(kStreamComplete, std::memory_order_release);
        return 1;
    }
    // OnReceiveData feeds the load only in this state, so Prepare has to run before the first
    // bytes.
    m_State.store(kStreamStreaming, std::memory_order_release);
    return 0;
}

size_t DownloadHandlerAssetBundle::OnReceiveData(const void* data, size_t length)
{
    if (m_Load == nullptr || m_AssetBundle != nullptr)
        return 0;
    const int32_t state = m_State.load(std::memory_order_acquire);
    if (state == kStreamFailed)
        return 0;
    // In the new and complete states the bytes are reported as taken but not fed to the load or
    // counted.
    if (state != kStreamStreaming)
        return length;
    if (!m_Load->FeedStream(data, length))
    {
        ErrorString(Format("Error while downloading Asset Bundle: %s", m_Load->GetResultStr().c_str()).c_str());
        m_State.store(kStreamFailed, std::memory_order_release);
        return 0;
    }
    m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    // Only a running stream is finalized, so a failure already logged while receiving is not
    // logged a second time.
    if (m_Load == nullptr || m_AssetBundle != nullptr || m_State.load(std::memory_order_acquire) != kStreamStreaming)
        return;
    if (GetReceivedBytes() == 0)
    {
        m_State.store(kStreamFailed, std::memory_order_release);
        ErrorString("Asset Bundle download is complete, but no data have been received");
        return;
    }
    if (m_Load->FinalizeStream())
    {
        m_State.store(kStreamComplete, std::memory_order_release);
        return;
    }
    // Finalizing can fail even though each chunk was accepted, so a received body is not yet a
    // usable archive.
    ErrorString(Format("Error while downloading Asset Bundle: %s", m_Load->GetResultStr().c_str()).c_str());
    m_State.store(kStreamFailed, std::memory_order_release);
}

void DownloadHandlerAssetBundle::OnAbort()
{
    // The bundle is unloaded before the load that made it is released.
    if (m_AssetBundle != nullptr)
    {
        GetAssetBundleManager().UnloadAssetBundle(m_AssetBundle);
        m_AssetBundle = nullptr;
    }
    ReleaseLoad();
}

bool DownloadHandlerAssetBundle::IsDone() const
{
    const int32_t state = m_State.load(std::memory_order_acquire);
    if (state == kStreamComplete || state == kStreamBundleObtained)
        return true;
    // In the new, streaming and failed states the load itself decides.
    return m_Load != nullptr && m_Load->IsDone();
}

int DownloadHandlerAssetBundle::GetError() const
{
    // The count rises only after a successful feed, so 19 stands for a failure before any byte was
    // accepted. A stream that fails after 4096 accepted bytes gives 0 here.
    return m_State.load(std::memory_order_acquire) == kStreamFailed && GetReceivedBytes() == 0 ? 19 : 0;
}

size_t DownloadHandlerAssetBundle::GetMemorySize() const
{
    return m_Load != nullptr ? size_t(m_Load->GetDownloadedBytes()) : 0;
}

float DownloadHandlerAssetBundle::GetProgress() const
{
    return m_Load != nullptr ? m_Load->GetProgress() : 0.0f;
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    // Before completion this returns null, and once a bundle exists it returns the same one
    // without integrating again.
    if (m_Load == nullptr || m_AssetBundle != nullptr || m_State.load(std::memory_order_acquire) != kStreamComplete)
        return m_AssetBundle;
    // The cast holds because Start is the only place that creates the load, and it makes this
    // type.
    static_cast<DownloadedBundleLoad*>(m_Load)->Integrate();
    // Records that integration has given up the work's reference, so ReleaseLoad drops only the
    // handler's own.
    m_LoadIntegrated = true;
    // The load hands out an instance ID, which is resolved to the object here; a null result is
    // returned to the caller as it is.
    m_AssetBundle = PPtr<AssetBundle>(m_Load->GetAssetBundleInstanceID()).GetPtr();
    if (m_Load->GetResult() == AssetBundleLoadFromStreamAsyncOperation::kSuccess)
        m_State.store(kStreamBundleObtained, std::memory_order_release);
    else
    {
        m_State.store(kStreamFailed, std::memory_order_release);
        ErrorString(Format("Error while getting Asset Bundle: %s", m_Load->GetResultStr().c_str()).c_str());
    }
    return m_AssetBundle;
}
