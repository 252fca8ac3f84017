#pragma once
// The companion screen's shared segment: a 368-byte header (the wanted frame size, the reset
// request, the mouse, one button's state, up to 32 key events and the process-shared mutex that
// guards it all) and the frame's pixels behind it. The companion program owns it: it creates and
// sizes it and initialises the mutex; the player opens what is there and only uses a segment that
// is at least the whole size.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

class OvrinSharedMem
{
public:
    enum : size_t
    {
        kWidthOffset = 0,
        kHeightOffset = 4,
        kResetOffset = 12,
        kMouseXOffset = 16,
        kMouseYOffset = 20,
        kButtonOffset = 24,
        kButtonStateOffset = 28,
        kKeyCountOffset = 32,
        kKeyCodesOffset = 36,
        kKeyStatesOffset = 164,
        kMutexOffset = 296,
        kHeaderSize = 368,
        kMaxKeyEvents = 32,
        kImageSize = 1280 * 720 * 4
    };
    static_assert(kMutexOffset + sizeof(pthread_mutex_t) <= kHeaderSize, "the mutex fits its place in the header");

    OvrinSharedMem(size_t imageSize, bool owner, const std::string& name);
    ~OvrinSharedMem();
    OvrinSharedMem(const OvrinSharedMem&) = delete;
    OvrinSharedMem& operator=(const OvrinSharedMem&) = delete;

    // Opens (creating when missing) "/" + name; the owner sizes it and initialises the mutex. A
    // segment smaller than the whole size is not mapped. False, with the message printed, when it
    // cannot be opened or mapped.
    bool Init();
    bool IsOpen() const { return m_Header != nullptr; }
    uint8_t* GetHeader() const { return m_Header; }
    uint8_t* GetPixels() const { return m_Pixels; }
    size_t GetSize() const { return m_Size; }
    size_t GetImageSize() const { return m_Size - kHeaderSize; }
    // The owner's two mutex steps.
    bool InitializeMutex();
    void ShutdownMutex();
    // Takes the mutex within 100 ms (a companion that holds it longer loses that exchange); false
    // when it could not be had.
    bool Lock();
    void Unlock();

    int32_t Read(size_t offset) const;
    void Write(size_t offset, int32_t value);

private:
    pthread_mutex_t* Mutex() const { return reinterpret_cast<pthread_mutex_t*>(m_Header + kMutexOffset); }

    int m_Descriptor = -1;
    size_t m_Size;
    std::string m_Name;
    bool m_Owner;
    uint8_t* m_Header = nullptr;
    uint8_t* m_Pixels = nullptr;
};
