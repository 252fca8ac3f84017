/*
 * Turns an archive into an asset bundle while it is still being downloaded. Blocks go from
 * FeedDownloadData into a streamed load; the final block, or EndDownload, sets the completion flag
 * and wakes the waiters. A completed stream that has not failed is then marked ready and gives up
 * its place in the list together with the list's reference, and GetAssetBundleInstanceId exchanges
 * the load for a bundle identifier. The global list mutex covers links and reference counts, while
 * each stream's m_StateLock covers its error text and the wait.
 */
#include "Runtime/Web/TavloWebStream.h"

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Web/WWW.h"

namespace
{
Mutex gTavloWebStreamsMutex;
// The list head links to itself when empty; null before start-up and after clean-up.
TavloWebStream* s_pTavloWebStreams = nullptr;
// Holds no reference: whoever sets the current stream has to keep it alive and replace the pointer
// before the stream is freed.
std::atomic<TavloWebStream*> gTavloWebStream{nullptr};

RegisterRuntimeInitializeAndCleanup s_TavloWebStreamsCallbacks(&TavloWebStream::InitializeTavloWebStreams,
                                                               &TavloWebStream::CleanupTavloWebStreams, 0);
} // namespace

// The creator must call Retain after construction. With a list the count goes from 0 to 1 in Link
// and to 2 with the creator; marking the stream ready brings it back to 1, and the creator's
// Release frees it. Without a list it goes 0, 1, 0.
TavloWebStream::TavloWebStream(const std::string& url, const Hash128& version, uint32_t crc, bool cached)
{
    m_Load = new AssetBundleLoadFromStreamAsyncOperation(url);
    if (cached)
    {
        const Cache* cache = GetCachingManager().GetCurrentCache();
        // Without a current cache no key is set, even if caching was asked for.
        if (cache != nullptr)
            m_Load->SetCacheKey(cache->URLToPath(url, version));
    }
    m_Load->SetCrc(crc);
    m_Load->SetConvertOnThread(true);
    m_RefCount = 0; // the list's reference is taken as it links the stream
    Link();
}

TavloWebStream::~TavloWebStream()
{
    // The load is already gone when GetAssetBundleInstanceId has taken the bundle; only an untaken
    // one is released here.
    if (m_Load != nullptr)
    {
        m_Load->Release(); // its own reference
        m_Load->Release(); // the one its integration would have taken
        m_Load = nullptr;
    }
    if (m_Download != nullptr)
        m_Download->Release();
}

void TavloWebStream::Link()
{
    AutoLock lock(gTavloWebStreamsMutex);
    if (s_pTavloWebStreams == nullptr)
        return; // no list (before start-up or after clean-up): the creator's references alone
    ++m_RefCount;
    TavloWebStream* head = s_pTavloWebStreams;
    // Inserts before the head, which is the tail of the ring, so walks that start at head->m_Next
    // meet the oldest stream first.
    m_Previous = head->m_Previous;
    m_Next = head;
    head->m_Previous->m_Next = this;
    head->m_Previous = this;
}

void TavloWebStream::Retain()
{
    AutoLock lock(gTavloWebStreamsMutex);
    ++m_RefCount;
}

// The caller must hold the list lock and, on true, delete the stream after letting go of it. That
// keeps the destructor, which releases the load and the download, out of the global lock. Null
// links mean the stream is in no list, so there is nothing to unlink.
bool TavloWebStream::ReleaseLocked()
{
    if (--m_RefCount > 0)
        return false;
    if (m_Next != nullptr)
    {
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Next = m_Previous = nullptr;
    }
    return true;
}

void TavloWebStream::Release()
{
    bool free = false;
    {
        AutoLock lock(gTavloWebStreamsMutex);
        free = ReleaseLocked();
    }
    if (free)
        delete this;
}

void TavloWebStream::RetainDownload(WWW* download)
{
    // The new download is retained before the old one is released, so passing the one already held
    // cannot free it in between. Null just drops the held one.
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
}

std::string TavloWebStream::GetError() const
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_Error;
}

float TavloWebStream::GetProgressUntilLoadable() const
{
    if (m_Load != nullptr)
        return m_Load->GetProgress();
    // Once the bundle has been taken there is no load to ask, and the completed download reports
    // 1.
    return m_DownloadComplete.load() ? 1.0f : 0.0f;
}

uint64_t TavloWebStream::GetEstimatedDownloadSize() const
{
    return m_Load != nullptr ? m_Load->GetExpectedStreamSize() : 0;
}

// The flag is set under m_StateLock although it is atomic: otherwise a waiter could test it, miss
// the notification and then sleep for good. Callers must not hold m_StateLock, which is not
// recursive.
void TavloWebStream::SignalComplete()
{
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_DownloadComplete.store(true);
    }
    m_Completed.notify_all();
}

// Completion is tested before m_Load because the main thread takes the load only after that flag
// is set. A final call may have length 0: it feeds nothing but still finalizes the load.
void TavloWebStream::FeedDownloadData(const void* data, int32_t length, bool final)
{
    // After the bundle was taken there is nothing to feed; after a failure the load has said why
    // once, and later blocks would only repeat it.
    if (m_DownloadComplete.load() || m_Load == nullptr)
        return;
    if (!m_Failed.load() && length > 0)
    {
        // Counted before the load accepts the block. If blocks of 100 and 50 bytes arrive and the
        // second is refused, the count is 150; a later block is neither fed nor counted.
        m_BytesFed.fetch_add(length);
        if (!m_Load->FeedStream(data, uint64_t(length)))
        {
            std::lock_guard<std::mutex> lock(m_StateLock);
            // The text is stored before m_Failed, so a thread that sees the failure also finds its
            // reason through GetError.
            m_Error = m_Load->GetResultStr();
            m_Failed.store(true);
        }
    }
    if (!final)
        return;
    if (!m_Failed.load())
    {
        if (m_Load->FinalizeStream())
            m_Cached.store(!m_Load->GetCacheKey().empty());
        else
        {
            std::lock_guard<std::mutex> lock(m_StateLock);
            m_Error = m_Load->GetResultStr();
            m_Failed.store(true);
        }
    }
    // Reached after a failure too, so that waiting threads return instead of waiting for data that
    // will not come.
    SignalComplete();
}

// Has no effect after the final block, so it can follow every transfer. An error already reported
// by the load is kept, as it tells more than the transfer's. The failure is set before completion
// is signalled; otherwise a waiter could mark the broken stream ready.
void TavloWebStream::EndDownload(const std::string& error)
{
    if (m_DownloadComplete.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        if (!m_Failed.load())
            m_Error = error.empty() ? std::string("The download ended before the whole archive arrived.") : error;
        m_Failed.store(true);
    }
    if (m_Load != nullptr)
        m_Load->Cancel();
    SignalComplete();
}

void TavloWebStream::SetDecompressionPriority(ThreadPriority priority)
{
    if (m_Load != nullptr)
        m_Load->SetPriority(int(priority));
}

int TavloWebStream::GetDecompressionPriority() const
{
    return m_Load != nullptr ? m_Load->GetPriority() : -1;
}

// May delete the stream when the list held the last reference, so a caller that goes on using it
// needs a reference of its own. The m_Ready test makes the change happen once.
void TavloWebStream::MarkReadyAndUnlink()
{
    bool free = false;
    {
        AutoLock lock(gTavloWebStreamsMutex);
        if (m_Failed.load() || m_Load == nullptr || !m_DownloadComplete.load() || m_Ready.load())
            return;
        m_Ready.store(true);
        // Not in a list, so there is no list reference to drop; the stream is ready all the same.
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        // With the links cleared, ReleaseLocked only counts down and does not unlink a second
        // time.
        m_Next = m_Previous = nullptr;
        free = ReleaseLocked(); // the list's reference
    }
    if (free)
        delete this;
}

void TavloWebStream::UpdateProgress()
{
    MarkReadyAndUnlink();
}

// Does for the whole list, under one lock, what MarkReadyAndUnlink does for a single stream.
// Streams to be freed are collected and deleted after the lock is released.
void TavloWebStream::UpdateAllTavloWebStreams()
{
    std::vector<TavloWebStream*> freed;
    {
        AutoLock lock(gTavloWebStreamsMutex);
        TavloWebStream* head = s_pTavloWebStreams;
        if (head == nullptr)
            return;
        for (TavloWebStream* stream = head->m_Next; stream != head;)
        {
            // Read first, because unlinking sets the stream's own links to null.
            TavloWebStream* next = stream->m_Next;
            if (!stream->m_Failed.load() && stream->m_Load != nullptr && stream->m_DownloadComplete.load())
            {
                stream->m_Ready.store(true);
                stream->m_Previous->m_Next = stream->m_Next;
                stream->m_Next->m_Previous = stream->m_Previous;
                stream->m_Next = stream->m_Previous = nullptr;
                if (stream->ReleaseLocked())
                    freed.push_back(stream);
            }
            stream = next;
        }
    }
    for (TavloWebStream* stream : freed)
        delete stream;
}

void TavloWebStream::WaitForThreadDecompression()
{
    {
        std::unique_lock<std::mutex> lock(m_StateLock);
        // The predicate is tested before sleeping, so a stream that is already complete returns
        // without waiting.
        m_Completed.wait(lock, [this] { return m_DownloadComplete.load(); });
    }
    MarkReadyAndUnlink();
}

// Needs the completed download but not the ready mark. The first successful pass uses up the load;
// later calls return the stored identifier, or 0 if no bundle came of it.
int TavloWebStream::GetAssetBundleInstanceId() const
{
    const int taken = m_AssetBundleInstanceId.load();
    if (taken != 0)
        return taken;
    if (m_Failed.load() || m_Load == nullptr || !m_DownloadComplete.load())
        return 0;
    m_Load->IntegrateImmediately(); // consumes the integration's reference
    // The identifier is stored only if it resolves to a live object, and it is that object's own
    // identifier.
    if (const int made = m_Load->GetAssetBundleInstanceID(); made != 0)
        if (Object* bundle = ResolveAssetBundleObject(made))
            m_AssetBundleInstanceId.store(bundle->GetInstanceID());
    m_Load->Release();
    m_Load = nullptr;
    return m_AssetBundleInstanceId.load();
}

TavloWebStream* TavloWebStream::GetTavloWebStream()
{
    TavloWebStream* stream = gTavloWebStream.load();
    if (stream == nullptr)
        printf_console("Web Stream is Null\n");
    return stream;
}

void TavloWebStream::SetTavloWebStream(TavloWebStream* stream)
{
    gTavloWebStream.store(stream);
}

void TavloWebStream::InitializeTavloWebStreams(void*)
{
    AutoLock lock(gTavloWebStreamsMutex);
    if (s_pTavloWebStreams != nullptr)
        return;
    TavloWebStream* head = new TavloWebStream();
    // The head is a default stream that only closes the ring. It is never counted or released, and
    // clean-up deletes it directly.
    head->m_Next = head->m_Previous = head;
    s_pTavloWebStreams = head;
}

// Drops only the list's reference on each stream. One that its creator still holds survives,
// unlinked, until its last Release.
void TavloWebStream::CleanupTavloWebStreams(void*)
{
    std::vector<TavloWebStream*> freed;
    TavloWebStream* head = nullptr;
    {
        AutoLock lock(gTavloWebStreamsMutex);
        head = s_pTavloWebStreams;
        if (head == nullptr)
            return;
        for (TavloWebStream* stream = head->m_Next; stream != head;)
        {
            TavloWebStream* next = stream->m_Next;
            stream->m_Previous->m_Next = stream->m_Next;
            stream->m_Next->m_Previous = stream->m_Previous;
            stream->m_Next = stream->m_Previous = nullptr;
            if (stream->ReleaseLocked())
                freed.push_back(stream);
            stream = next;
        }
        // Cleared under the same lock, so a stream constructed later finds no list and does not
        // link to the deleted head.
        s_pTavloWebStreams = nullptr;
    }
    for (TavloWebStream* stream : freed)
        delete stream;
    delete head;
}

size_t TavloWebStream::GetLinkedStreamCount()
{
    AutoLock lock(gTavloWebStreamsMutex);
    size_t count = 0;
    if (s_pTavloWebStreams != nullptr)
        for (TavloWebStream* stream = s_pTavloWebStreams->m_Next; stream != s_pTavloWebStreams; stream = stream->m_Next)
            ++count;
    return count;
}

namespace TavloWebStream_Static
{
void WriteBigEndian(std::vector<uint8_t>& out, int value)
{
    // The unsigned copy keeps the bit pattern of negative values: -1 gives four 0xFF bytes, and
    // 258 gives 0, 0, 1, 2.
    const uint32_t bits = uint32_t(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
}

// The zero byte is the only end mark, so text that itself contains one would be read back only up
// to it.
void WriteString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

bool ReadBigEndian(const uint8_t*& cursor, const uint8_t* end, uint32_t& out)
{
    if (end - cursor < 4)
        return false;
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    out = uint32_t(cursor[0]) << 24 | uint32_t(cursor[1]) << 16 | uint32_t(cursor[2]) << 8 | uint32_t(cursor[3]);
    cursor += 4;
    return true;
}

// For the bytes 'a', 'b', 0 the text is "ab" and the cursor moves by 3, past the zero. A lone zero
// byte gives an empty string and still counts as success. With a null out the string is skipped.
bool ReadString(const uint8_t*& cursor, const uint8_t* end, std::string* out)
{
    for (const uint8_t* at = cursor; at < end; ++at)
        if (*at == 0)
        {
            if (out != nullptr)
                out->assign(reinterpret_cast<const char*>(cursor), size_t(at - cursor));
            cursor = at + 1;
            return true;
        }
    return false;
}
} // namespace TavloWebStream_Static
