#pragma once
// A download of an archive that becomes an asset bundle while it arrives: the transfer thread
// feeds every block to a streamed bundle load, which converts the archive on a thread of its own
// (and writes it into the download cache when the download is cached). Every live stream is in one
// list; the early update of each frame marks the completed ones ready on the main thread, and the
// first request for the bundle integrates the load there.
//
// Threads: the transfer thread constructs and feeds (FeedDownloadData, EndDownload); the main
// thread updates, takes the bundle and asks the queries; any thread may wait. The reference count
// and the list links change only under the list's lock. Heap streams go with their last Release.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"

class AssetBundleLoadFromStreamAsyncOperation;
class WWW;
struct Hash128;

class TavloWebStream
{
public:
    // A stream without a load or a place in the list: it carries a bundle identifier only.
    TavloWebStream() = default;
    // Starts the streamed load of url, writing it into the current download cache when cached, and
    // links the stream into the list (the list's reference; the creator retains its own, which is
    // the only one when the list is not set up).
    TavloWebStream(const std::string& url, const Hash128& version, uint32_t crc, bool cached);
    TavloWebStream(const TavloWebStream&) = delete;
    TavloWebStream& operator=(const TavloWebStream&) = delete;
    ~TavloWebStream();

    void Retain();
    void Release();
    // Keeps the download alive as long as the stream (one reference).
    void RetainDownload(WWW* download);

    bool IsReadyToPlay() const { return m_DownloadComplete.load() && m_Ready.load(); }
    bool CanSceneBeLoaded(int) const { return IsReadyToPlay(); }
    // True at once on failure; after the final block only once an early update or a wait marked
    // the stream ready.
    bool IsFinished() const { return m_Failed.load() || IsReadyToPlay(); }
    bool IsFailed() const { return m_Failed.load(); }
    bool IsCached() const { return m_Cached.load(); }
    // The load's text of why it failed; empty while it has not.
    std::string GetError() const;
    float GetProgressForScene(int) const { return GetProgressUntilLoadable(); }
    float GetProgressUntilLoadable() const;
    // Unknown: the archive says nothing of when its first scene can be loaded.
    uint32_t GetTotalBytesUntilLoadable() const { return 0xFFFFFFFFu; }
    // The archive's size as its header gives it; 0 without a load or before the header came.
    uint64_t GetEstimatedDownloadSize() const;
    int32_t GetBytesFed() const { return m_BytesFed.load(); }

    // Transfer thread: the next block of the body; final marks the last one.
    void FeedDownloadData(const void* data, int32_t length, bool final);
    // Transfer thread, when the transfer ends: a stream still waiting for its final block ends
    // failed with the download's error, so waits return and the bundle load fails with it.
    void EndDownload(const std::string& error);
    void SetDecompressionPriority(ThreadPriority priority);
    // Main thread: the priority the streamed load converts at; -1 without a load.
    int GetDecompressionPriority() const;

    // Waits until the final block came (or the transfer ended), then marks the stream ready.
    void WaitForThreadDecompression();
    // Main thread: a complete stream that has not failed becomes ready and leaves the list.
    void UpdateProgress();
    static void UpdateAllTavloWebStreams();

    // Main thread: the bundle made from the stream, integrated on the first call; 0 for none.
    int GetAssetBundleInstanceId() const;
    void SetAssetBundleInstanceId(int instanceID) { m_AssetBundleInstanceId.store(instanceID); }

    // The current stream; null, with "Web Stream is Null" on the console, when none is set.
    static TavloWebStream* GetTavloWebStream();
    static void SetTavloWebStream(TavloWebStream* stream);

    // Start-up makes the empty list; clean-up releases every stream still in it.
    static void InitializeTavloWebStreams(void* = nullptr);
    static void CleanupTavloWebStreams(void* = nullptr);
    static size_t GetLinkedStreamCount();

private:
    void Link();
    // Under the list lock: unlinks and drops one reference; true when the stream must be freed.
    bool ReleaseLocked();
    void MarkReadyAndUnlink();
    void SignalComplete();

    TavloWebStream* m_Previous = nullptr;
    TavloWebStream* m_Next = nullptr;
    int32_t m_RefCount = 1;
    std::atomic<int32_t> m_BytesFed{0};
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_DownloadComplete{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_Cached{false};
    std::string m_Error;
    mutable std::mutex m_StateLock; // the error text and the completion wait
    std::condition_variable m_Completed;
    WWW* m_Download = nullptr;
    // Taken (integrated and released) by the first GetAssetBundleInstanceId.
    mutable AssetBundleLoadFromStreamAsyncOperation* m_Load = nullptr;
    mutable std::atomic<int> m_AssetBundleInstanceId{0};
};

// The value encodings kept beside the streams: integers as 4 bytes, most significant first;
// strings as their bytes and a zero byte.
namespace TavloWebStream_Static
{
void WriteBigEndian(std::vector<uint8_t>& out, int value);
void WriteString(std::vector<uint8_t>& out, const std::string& text);
// False, with the cursor left, when fewer than 4 bytes remain.
bool ReadBigEndian(const uint8_t*& cursor, const uint8_t* end, uint32_t& out);
// False, with the cursor left, when no zero byte comes before the end; out may be null.
bool ReadString(const uint8_t*& cursor, const uint8_t* end, std::string* out);
} // namespace TavloWebStream_Static
