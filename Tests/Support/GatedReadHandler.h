#pragma once
// The local disk below one folder, mounted for one test: a read of exactly kHeldSize bytes is held
// until the test lets it (or every held read) go, and every read notes the thread that made it. It keeps the file-read
// thread busy for as long as a test needs, without any timing. On its way out it lets held reads go,
// waits until no thread is inside it and has the file-read thread close its files (they are ours).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"

class GatedReadHandler : public LocalFileSystemHandler
{
public:
    static constexpr size_t kHeldSize = 3;

    explicit GatedReadHandler(const std::string& folder) : m_Prefix(folder + "/")
    {
        m_Mounted = GetFileSystem().MountHandler(this);
    }
    ~GatedReadHandler() override
    {
        Release();
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_Inside == 0; });
        }
        AsyncReadForceCloseAllFiles();
        if (m_Mounted)
            GetFileSystem().UnmountHandler(this);
    }
    GatedReadHandler(const GatedReadHandler&) = delete;
    GatedReadHandler& operator=(const GatedReadHandler&) = delete;

    bool IsMounted() const { return m_Mounted; }
    bool CanHandle(const char* path) const override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    const char* Name() const override { return "gated"; }

    bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            ++m_Inside;
            m_MostInside = std::max(m_MostInside, m_Inside);
            m_Readers.push_back(std::this_thread::get_id());
            if (m_ReleaseAt != 0 && m_Readers.size() >= m_ReleaseAt)
                m_Released = true;
            m_Changed.notify_all();
            if (size == kHeldSize)
            {
                ++m_Held;
                m_Changed.notify_all();
                m_Changed.wait(lock, [this] { return m_Released || m_Tokens > 0; });
                if (!m_Released)
                    --m_Tokens;
            }
        }
        const bool ok = LocalFileSystemHandler::Read(handle, position, buffer, size, read);
        std::lock_guard<std::mutex> lock(m_Mutex);
        --m_Inside;
        m_Changed.notify_all();
        return ok;
    }

    // True once count held reads have begun; false when fewer did within the bound.
    bool WaitUntilHeld(int count, std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, bound, [this, count] { return m_Held >= count; });
    }
    // Lets one held read (the one held now, or the next) go.
    void ReleaseOne()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Tokens;
        m_Changed.notify_all();
    }
    // Lets every held read go as soon as count reads have begun.
    void ReleaseWhenReadsReach(size_t count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ReleaseAt = count;
        if (m_Readers.size() >= count)
            m_Released = true;
        m_Changed.notify_all();
    }
    // Lets every held read (and every later one) go.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
        m_Changed.notify_all();
    }
    // The most reads that were inside the handler at one time so far.
    int MostInsideAtOnce()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_MostInside;
    }
    // The thread of every read begun so far, in order.
    std::vector<std::thread::id> Readers()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Readers;
    }

private:
    std::string m_Prefix;
    bool m_Mounted = false;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::thread::id> m_Readers;
    int m_Held = 0;
    int m_Tokens = 0;
    size_t m_ReleaseAt = 0;
    int m_Inside = 0;
    int m_MostInside = 0;
    bool m_Released = false;
};

// Lets the gate go once the test's work returned, or after the bound if it never does (a test of
// work that must not wait for the held read); Finish tells which came first.
class GateWatchdog
{
public:
    GateWatchdog(GatedReadHandler& gate, std::chrono::seconds bound)
        : m_Thread(
              [this, &gate, bound]
              {
                  {
                      std::unique_lock<std::mutex> lock(m_Mutex);
                      m_TimedOut = !m_Done.wait_for(lock, bound, [this] { return m_Finished; });
                  }
                  gate.Release();
              })
    {
    }
    ~GateWatchdog() { Finish(); }
    GateWatchdog(const GateWatchdog&) = delete;
    GateWatchdog& operator=(const GateWatchdog&) = delete;

    // True when the work returned before the bound released the gate.
    bool Finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
        std::lock_guard<std::mutex> lock(m_Mutex);
        return !m_TimedOut;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    bool m_TimedOut = false;
    std::thread m_Thread;
};
