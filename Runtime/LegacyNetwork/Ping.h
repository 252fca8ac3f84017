#pragma once
// One ping request of the legacy networking layer: the address asked for and, once the ping
// thread has run, whether it is done and the measured time. Shared between the main thread and
// the ping thread: the fields under the record's mutex, the reference count atomic. The record
// frees itself when its last reference is released.
#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"

class Ping
{
public:
    // The creator holds the first reference.
    explicit Ping(const std::string& ip) : m_IP(ip) {}
    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the record.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int32_t GetTime()
    {
        AutoLock lock(m_Mutex);
        return m_Time;
    }
    void SetTime(int32_t time)
    {
        AutoLock lock(m_Mutex);
        m_Time = time;
    }
    bool GetIsDone()
    {
        AutoLock lock(m_Mutex);
        return m_IsDone;
    }
    void SetIsDone(bool done)
    {
        AutoLock lock(m_Mutex);
        m_IsDone = done;
    }
    std::string GetIP()
    {
        AutoLock lock(m_Mutex);
        return m_IP;
    }
    void SetIP(const std::string& ip)
    {
        AutoLock lock(m_Mutex);
        m_IP = ip;
    }

private:
    ~Ping() = default;

    Mutex m_Mutex;
    int32_t m_Time = -1;
    bool m_IsDone = false;
    std::atomic<int32_t> m_RefCount{1};
    std::string m_IP;
};
