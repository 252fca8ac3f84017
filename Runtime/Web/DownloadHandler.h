#pragma once
// The body sink of web requests: the transfer hands it the announced length and the body bytes on
// the request's worker; when the transfers are over the request says the content is complete or
// aborted and asks it for an error of its own. Reference counted like the upload side.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Persistence/FileSystem/File.h"

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();

    // Handlers come from the web request label whoever makes them (engine code and the bindings
    // alike use new), and go with their last Release; null when the memory cannot be had.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject() {}
    // The bytes taken: fewer than offered stop the transfer.
    virtual size_t OnReceiveData(const void* data, size_t length) = 0;
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    virtual void OnCompleteContent() = 0;
    virtual const uint8_t* GetBytes() const = 0;
    virtual size_t GetMemorySize() const = 0;
    virtual size_t GetLength() const = 0;
    virtual float GetProgress() const = 0;
    virtual int Prepare() { return 0; }
    virtual void OnAbort() {}
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual int GetError() const { return 0; }
    virtual bool HasPendingData() const { return false; }
    // The body was refused as a whole (it decodes past the request's bound): a handler that holds
    // the bytes lets them go, so a failed request keeps none of them.
    virtual void OnDiscardContent() {}

    uint64_t GetReceivedBytes() const { return m_BytesReceived.load(std::memory_order_acquire); }

    // Main thread: the wrapper's destroy. Unbinds the handler, frees its handle on the wrapper and
    // drops the wrapper's reference (a request that holds the handler keeps it alive).
    void UnbindWrapperAndRelease();

    uint64_t m_ScriptHandle = 0;

    // Handlers go with their last Release.
    virtual ~DownloadHandler() = default;

protected:
    std::atomic<bool> m_Done{false};
    std::atomic<uint64_t> m_BytesReceived{0};

private:
    std::atomic<int32_t> m_RefCount{1};
};

// 1 when done, 0 without an expected size, else received / expected held to 1.
float GetDownloadProgress(bool done, uint64_t received, uint64_t expected);

// Keeps the whole body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // An announced length is the peer's word: at most this much is reserved ahead of the bytes.
    static constexpr uint64_t kMaxReservedAhead = 64ull << 20;
    // The most a script's byte array (and string) can hold: a body past it is refused, which
    // fails the request with "Unable to write data" rather than holding what no script can read
    // (a small gzip body can decode into gigabytes).
    static constexpr size_t kMaxBodyLength = 0x7fffffff;

    DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}
    explicit DownloadHandlerBuffer(size_t capacity);

    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { m_Done.store(true, std::memory_order_release); }
    const uint8_t* GetBytes() const override
    {
        return m_Data.empty() && m_Data.capacity() == 0 ? nullptr : m_Data.data();
    }
    size_t GetMemorySize() const override { return m_Data.capacity(); }
    size_t GetLength() const override { return m_Data.size(); }
    float GetProgress() const override;
    void OnDiscardContent() override;

    ~DownloadHandlerBuffer() override = default;

protected:
    dynamic_array<uint8_t> m_Data;
    uint64_t m_Expected = 0;
};

class Texture2D;
class AssetBundle;
class AssetBundleLoadFromStreamAsyncOperation;
struct Hash128;

// Streams the body into an archive conversion (checked by the archive reader and, when asked, by
// CRC), optionally through the download cache; the bundle is made on the main thread.
class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    enum StreamState
    {
        kStreamFailed = -1,
        kStreamNew = 0,
        kStreamStreaming = 1,
        kStreamComplete = 2, // or found in the cache
        kStreamBundleObtained = 3
    };

    DownloadHandlerAssetBundle(const std::string& url, uint32_t crc);
    // The bundle is stored in, and can be served from, the current cache under url and version.
    DownloadHandlerAssetBundle(const std::string& url, const Hash128& version, uint32_t crc);

    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t) override {}
    void OnCompleteContent() override;
    const uint8_t* GetBytes() const override { return nullptr; }
    size_t GetMemorySize() const override;
    size_t GetLength() const override { return GetMemorySize(); }
    float GetProgress() const override;
    // A bundle already in the cache completes the request without a transfer.
    int Prepare() override;
    void OnAbort() override;
    bool IsDone() const override;
    // Only an empty body reaches the request as an error (no data); other failures are logged.
    int GetError() const override;

    // Main thread: the bundle, made once the stream is complete; null before then or on failure.
    AssetBundle* GetAssetBundle();
    int GetStreamState() const { return m_State.load(std::memory_order_acquire); }

    ~DownloadHandlerAssetBundle() override;

private:
    void Start(const std::string& url, uint32_t crc);
    void ReleaseLoad();

    AssetBundleLoadFromStreamAsyncOperation* m_Load = nullptr;
    bool m_LoadIntegrated = false;
    AssetBundle* m_AssetBundle = nullptr;
    std::atomic<int32_t> m_State{kStreamNew};
};

// Keeps the body, and once it is complete decodes it into a texture on the worker; the upload runs
// as a main-thread job the worker waits for.
class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    explicit DownloadHandlerTexture(bool nonReadable = false) : m_NonReadable(nonReadable) {}

    // An empty body makes no texture and the handler never becomes done; a body the decoder refuses
    // leaves the handler done without a texture.
    void OnCompleteContent() override;
    // Main thread, after IsDone: null when the body was no image.
    Texture2D* GetTexture() const { return m_Texture; }

    // Ends every wait for an upload (the module's cleanup, whose main thread runs no more jobs).
    static void SetUploadWaitsCancelled(bool cancelled);

private:
    Texture2D* m_Texture = nullptr;
    bool m_NonReadable = false;
};

// Keeps the body for an audio clip that streams from it while it still arrives: the worker's
// appends and the clip's reads share one lock, as the array may move when it grows.
class DownloadHandlerAudioClip : public DownloadHandlerBuffer
{
public:
    DownloadHandlerAudioClip(const std::string& url, int audioType) : m_Url(url), m_AudioType(audioType) {}

    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnDiscardContent() override;
    // Main thread: the clip made once and kept (null without an audio module or when the module
    // makes none; a later call tries again). It plays from what arrived so far.
    Object* GetAudioClip();

    void LockPartialData() { m_DataLock.lock(); }
    void UnlockPartialData() { m_DataLock.unlock(); }

    ~DownloadHandlerAudioClip() override = default;

private:
    std::mutex m_DataLock;
    std::string m_Url;
    int m_AudioType = 0;
    Object* m_AudioClip = nullptr;
};

// The audio module's view of a clip handler's body; holds one reference to the handler.
class DLHAudioHelper : public IWWWStream
{
public:
    explicit DLHAudioHelper(DownloadHandlerAudioClip& handler) : m_Handler(handler) { m_Handler.Retain(); }
    ~DLHAudioHelper() override { m_Handler.Release(); }
    DLHAudioHelper(const DLHAudioHelper&) = delete;
    DLHAudioHelper& operator=(const DLHAudioHelper&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    bool IsDone() const override { return m_Handler.IsDone(); }
    void LockPartialData() override { m_Handler.LockPartialData(); }
    void UnlockPartialData() override { m_Handler.UnlockPartialData(); }
    uint64_t GetCapacity() const override;
    const uint8_t* GetPartialData() const override { return m_Handler.GetBytes(); }
    size_t GetPartialSize() const override { return m_Handler.GetLength(); }

private:
    DownloadHandlerAudioClip& m_Handler;
};

// Writes the body to a file at the caller's path. The bytes go to a temporary sibling that takes
// the path only when the content is complete, so a failed transfer leaves no file that looks whole.
class DownloadHandlerVFS : public DownloadHandler
{
public:
    DownloadHandlerVFS() = default;
    // False for an empty path or a file that cannot be opened: the handler then refuses every byte
    // and reports the write error, also for an empty body.
    bool Init(const std::string& path);

    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override { m_Announced = length; }
    void OnCompleteContent() override;
    const uint8_t* GetBytes() const override { return nullptr; }
    size_t GetMemorySize() const override { return size_t(GetReceivedBytes()); }
    size_t GetLength() const override { return size_t(GetReceivedBytes()); }
    float GetProgress() const override { return GetDownloadProgress(IsDone(), GetReceivedBytes(), m_Announced); }
    void OnAbort() override { Discard(); }
    // A failed write stops the transfer with the write error; a file that cannot take its path at
    // the end is that error too.
    int GetError() const override { return m_Failed ? 11 : 0; }

    static std::string TemporaryPathFor(const std::string& path) { return path + ".part"; }

    ~DownloadHandlerVFS() override { Discard(); }

private:
    // Closes and removes the temporary file.
    void Discard();

    File m_File;
    std::string m_Path;
    uint64_t m_Announced = 0;
    bool m_Failed = false;
};

struct MonoArray;
struct DownloadHandlerScriptCompletion;

// Hands the body to the managed wrapper's overrides on the main thread: the worker puts the bytes
// into a ring of its own, the main thread drains it each frame into ReceiveData. Made only by the
// bindings.
class DownloadHandlerScript : public DownloadHandler
{
public:
    static constexpr uint32_t kRingCapacity = 65536; // a power of two

    DownloadHandlerScript();
    // False when the ring's memory could not be had: the handler must not be used.
    bool IsValid() const { return m_Ring != nullptr; }

    // Main thread: the wrapper's overrides are looked up and the handler joins the manager's walk.
    void OnBindScriptingObject() override;
    void OnUnbindScriptingObject() override;
    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    // Worker: waits until the main thread has run the managed CompleteContent (or the wait is cut
    // short by the handler's stop or the module's cleanup).
    void OnCompleteContent() override;
    const uint8_t* GetBytes() const override { return nullptr; }
    size_t GetMemorySize() const override { return 0; }
    size_t GetLength() const override { return 0; }
    float GetProgress() const override;
    // A stopped handler's bytes are never delivered: they count as none, so the request can end.
    bool HasPendingData() const override;

    // Main thread, each frame: true when the handler has nothing more to do.
    bool InvokeScript();
    void SetPreallocatedBuffer(MonoArray* array);

    // Ends every completion wait (the module's cleanup, whose main thread runs no more jobs) or
    // lets them wait again.
    static void SetCompletionWaitsCancelled(bool cancelled);

    ~DownloadHandlerScript() override;

private:
    struct Methods;
    bool Stopped() const { return m_Stop.load(std::memory_order_acquire) != 0; }
    // Main thread. The bytes left in the ring are dropped (nothing delivers them any more) and a
    // worker waiting for room is woken to see the stop.
    void Stop();
    // Main thread, after the read count moved: wakes a worker waiting for room.
    void SignalDrained();
    static void Job_CompleteContent(void* data);

    Methods* m_Methods = nullptr;
    MonoArray* m_Preallocated = nullptr;
    uint64_t m_PreallocatedHandle = 0;
    int32_t m_PreallocatedLength = 0;
    uint8_t* m_Ring = nullptr;
    std::atomic<uint32_t> m_ReadCount{0};
    std::atomic<uint32_t> m_WriteCount{0};
    std::atomic<int32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_CompletionDelivered{0};
    std::atomic<int32_t> m_Stop{0};
    // A worker finding the ring full sleeps here until the main thread drains it or stops.
    std::mutex m_RoomLock;
    std::condition_variable m_Room;
    bool m_WaitingForRoom = false;
};
