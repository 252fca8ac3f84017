#include "Runtime/Core/Threads/PlatformSemaphore.h"

#include <cerrno>

void PlatformSemaphore::Create()
{
    if (m_Created)
        return;
    m_Created = sem_init(&m_Semaphore, 0, 0) == 0;
}

void PlatformSemaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal handler may interrupt the wait; that is no signal of ours.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool PlatformSemaphore::TryWaitForSignal()
{
    return sem_trywait(&m_Semaphore) == 0;
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
