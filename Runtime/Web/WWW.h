#pragma once
// WWW: the older download object. Reference-counted: the creator holds the first reference and
// Release frees the download at zero (a download on the stack is never released). Each download
// kind answers whether it has finished or may be waited for, waits for the end, names its kind
// (0 direct transfer, 2 cached download) and hands out the streamed web data it fed.
//
// The data queries belong to the main thread; a download progresses on its own thread, and the
// partial data is read between LockPartialData and UnlockPartialData.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Threads/Mutex.h"

class AssetBundle;
class Object;
class TavloWebStream;
enum CallObjectState : int;

class WWW
{
public:
    enum Type
    {
        kWWWTypeDirect = 0,
        kWWWTypeCached = 2
    };
    using Headers = std::map<std::string, std::string>;

    WWW() = default;
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;
    virtual ~WWW() = default;

    // The whole body once done (null when there is none), and its size.
    virtual const uint8_t* GetData() { return nullptr; }
    virtual const uint8_t* GetPartialData() { return nullptr; }
    virtual size_t GetSize() { return 0; }
    virtual size_t GetPartialSize() { return 0; }
    virtual double GetETA() { return 0.0; }
    virtual void LockPartialData() {}
    virtual void UnlockPartialData() {}
    virtual void Cancel() {}
    virtual bool IsDone() { return true; }
    virtual float GetProgress() { return 1.0f; }
    virtual float GetUploadProgress() { return 1.0f; }
    // The error text, null when there is none.
    virtual const char* GetError() { return nullptr; }
    virtual void SetError(const std::string&) {}
    virtual std::string GetUrl() { return std::string(); }
    // The raw response header lines.
    virtual std::string GetResponseHeaders() { return std::string(); }
    // False for a download that has not finished and must not be waited for, or that failed (both
    // logged).
    virtual bool HasDownloadedOrMayBlock() = 0;
    virtual void BlockUntilDone() = 0;
    virtual int GetType() const = 0;
    // The streamed web data of the download; null until an archive was detected in it.
    virtual TavloWebStream* GetTavloWebStream() = 0;
    virtual bool IsCached() const { return GetType() == kWWWTypeCached; }
    // Any thread may read it: the transfer thread gives it to the streamed web data it makes.
    virtual int GetThreadPriority() const { return m_ThreadPriority.load(std::memory_order_relaxed); }
    virtual void SetThreadPriority(int priority) { m_ThreadPriority.store(priority, std::memory_order_relaxed); }
    // The clip streaming from the download (an audio clip of the audio module), null when none.
    virtual Object* GetAudioClip() const { return m_AudioClip; }
    virtual void SetAudioClip(Object* clip) { m_AudioClip = clip; }
    virtual bool IsDownloadingDone() { return IsDone(); }
    // Whether the first bytes that arrived began an archive container (the test is made once).
    virtual bool IsArchiveDownload() { return false; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Creates and starts a download with one reference. Post data null gives a plain request (the
    // length then -1). A cached download goes through the installed cached-download maker; without
    // one, or when the transfer cannot start, null (logged). A direct download streams an archive
    // into its bundle as it arrives unless streamArchive is off (the cached download stores the
    // whole body itself).
    static WWW* Create(const std::string& url, const uint8_t* postData, int postLength, const Headers& headers,
                       bool cached, const Hash128& version, uint32_t crc, bool streamArchive = true);
    // With cancel in background, a job on the engine queue cancels and releases the download (so
    // that waiting for its transfer thread happens on a worker); else one reference is released.
    static void Destroy(WWW* download, bool cancel);

    using DoneCallback = CallObjectState (*)(Object* object, void* userData);
    using DoneCleanup = void (*)(void* userData);
    // Main thread: from the next frame on, once per frame, tests whether the download is done; the
    // first time it is, calls callback with the object and user data once, then cleanup. The
    // download is retained until then; a destroyed object drops the call (cleanup still runs).
    void CallWhenDone(DoneCallback callback, Object* object, void* userData, DoneCleanup cleanup);

private:
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<int> m_ThreadPriority{2};
    Object* m_AudioClip = nullptr;
};

// A download through the asset-bundle download cache.
class WWWCached : public WWW
{
public:
    int GetType() const override { return kWWWTypeCached; }
    TavloWebStream* GetTavloWebStream() override { return nullptr; }
    // The bundle the download loaded (waiting for it); null when there is none.
    virtual AssetBundle* GetAssetBundle() = 0;
};

// Makes the cached downloads of WWW::Create (with one reference) in place of WWWCachedDownload; for tests.
using CachedDownloadMaker = WWWCached* (*)(const std::string& url, const Hash128& version, uint32_t crc);
void SetCachedDownloadMaker(CachedDownloadMaker maker);

// Whether a header name may be sent: a non-empty HTTP token. A value may hold no CR, LF or NUL.
bool IsValidHeaderName(const std::string& name);
bool IsValidHeaderValue(const std::string& value);

// The parts of the direct download's transfer that depend on what a server sends.
// The body buffer's next capacity for length more bytes: the target (the announced size) when it
// holds them, else length plus one and a half times the old capacity.
size_t WWWNextBufferCapacity(size_t capacity, size_t length, size_t target);
// What an announced Content-Length reserves: the length, at most 64 MiB.
size_t WWWReservationForAnnouncedLength(uint64_t announced);
// A "Content-Length:" header line's value (as sscanf reads "%lu": "-1" is 2^64 - 1).
bool WWWParseContentLength(const char* line, uint64_t& length);
// The error of the last status line in the response-header text when its status is above 399:
// the text after the first blank up to the line feed ("404 Not Found\r").
bool WWWStatusErrorFromResponseHeaders(const std::string& headers, std::string& error);
// The proxy text with its password, if any, shown as "****".
std::string MaskProxyPassword(const std::string& proxy);
// "%" and two bytes become the byte they spell in hexadecimal; a "%" with fewer behind it is dropped.
std::string DecodeEscapedURL(const std::string& text);
// Seconds until total bytes arrive at the mean rate so far (elapsed at least 0.1 s); infinite with
// nothing received.
double CalculateEta(uint64_t received, uint64_t total, double elapsedSeconds);

// TLS runs on the transfer threads of every download and web request at once. An OpenSSL that
// leaves locking to its caller is given one mutex for each lock it names (set up with the
// runtime, order 0); one that locks by itself names a single lock and never calls back.
class OpenSSLMultithreadedSetup
{
public:
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);
    // Bit 0 of mode locks, its absence unlocks; an index outside the array is ignored.
    static void LockFunction(int mode, int lockIndex, const char* file, int line);
};
extern Mutex* gOpenSSLMutexArray;
