#include "Runtime/Core/Threads/Mutex.h"

PlatformMutex::PlatformMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

PlatformMutex::~PlatformMutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void PlatformMutex::Lock()
{
    // Engine locks guard short sections (heap operations, list updates): a few tries before
    // sleeping in the kernel spare both threads a sleep and a wake-up when the holder is about to
    // let go.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        if (pthread_mutex_trylock(&m_Mutex) == 0)
            return;
        for (int pause = 0; pause < 16; ++pause)
            __builtin_ia32_pause();
    }
    pthread_mutex_lock(&m_Mutex);
}

void PlatformMutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool PlatformMutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

bool Mutex::IsLocked()
{
    if (!m_Mutex.TryLock())
        return true;
    m_Mutex.Unlock();
    return false;
}

void Mutex::BlockUntilUnlocked()
{
    m_Mutex.Lock();
    m_Mutex.Unlock();
}
