#pragma once
// The body source of web requests: reference counted (a handler may serve several requests and
// outlive its script wrapper), rewound before every transfer, read from the transfer's worker.
#include <atomic>
#include <cstdint>
#include <string>

class UploadHandler
{
public:
    static constexpr uint64_t SIGNAL_ABORT = 4294967295ull;

    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();

    // Handlers come from the web request label whoever makes them (engine code and the bindings
    // alike use new), and go with their last Release; null when the memory cannot be had.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject() {}
    virtual void Reset() = 0;
    // Up to size x count bytes into buffer: the count written, 0 at the end, or SIGNAL_ABORT.
    virtual uint64_t TransmitBytes(char* buffer, size_t size, size_t count) = 0;
    virtual uint64_t GetNumBytesLeft() const = 0;
    virtual const uint8_t* GetBytes() const = 0;
    virtual uint64_t GetBytesSent() const = 0;
    virtual float GetProgress() const = 0;
    virtual void OnSentData() {}

    uint64_t m_ScriptHandle = 0;
    // The default "Content-Type" of requests that carry this handler.
    std::string m_ContentType;

    // Handlers go with their last Release.
    virtual ~UploadHandler() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
};

class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw() = default;
    // A private copy of the bytes (none for null data or length 0). The copy may fail for want of
    // memory: the handler is then empty and IsValid says so.
    UploadHandlerRaw(const void* data, uint64_t length);

    bool IsValid() const { return m_Valid; }
    void Reset() override { m_BytesSent = 0; }
    uint64_t TransmitBytes(char* buffer, size_t size, size_t count) override;
    uint64_t GetNumBytesLeft() const override { return m_BytesSent < m_Length ? m_Length - m_BytesSent : 0; }
    const uint8_t* GetBytes() const override { return m_Data; }
    uint64_t GetBytesSent() const override { return m_BytesSent; }
    float GetProgress() const override;

    ~UploadHandlerRaw() override;

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_BytesSent = 0;
    bool m_Valid = true;
};
