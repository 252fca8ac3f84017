#include "Runtime/Input/OvrinSharedMem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

OvrinSharedMem::OvrinSharedMem(size_t imageSize, bool owner, const std::string& name)
    : m_Size(imageSize + kHeaderSize), m_Name(name), m_Owner(owner)
{
}

OvrinSharedMem::~OvrinSharedMem()
{
    if (m_Owner && m_Header != nullptr)
        ShutdownMutex();
    if (m_Header != nullptr)
        munmap(m_Header, m_Size);
    if (m_Descriptor >= 0)
        close(m_Descriptor);
    if (m_Owner)
        shm_unlink(("/" + m_Name).c_str());
}

bool OvrinSharedMem::Init()
{
    const std::string path = "/" + m_Name;
    m_Descriptor = shm_open(path.c_str(), O_CREAT | O_RDWR, 0600);
    if (m_Descriptor < 0)
    {
        printf("OvrinSharedMem: Unable to open shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    if (m_Owner && ftruncate(m_Descriptor, off_t(m_Size)) != 0)
    {
        printf("OvrinSharedMem: Unable to open shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    // A segment nobody sized (or sized short) would fault at the first touch past its end.
    struct stat status = {};
    if (fstat(m_Descriptor, &status) != 0 || status.st_size < off_t(m_Size))
    {
        printf("OvrinSharedMem: Unable to map shared memory: %d, errno: %s\n", m_Descriptor,
               strerror(errno != 0 ? errno : EINVAL));
        return false;
    }
    void* mapped = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_SHARED, m_Descriptor, 0);
    if (mapped == MAP_FAILED)
    {
        printf("OvrinSharedMem: Unable to map shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    m_Header = static_cast<uint8_t*>(mapped);
    m_Pixels = m_Header + kHeaderSize;
    return !m_Owner || InitializeMutex();
}

bool OvrinSharedMem::InitializeMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const bool made = pthread_mutex_init(Mutex(), &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

void OvrinSharedMem::ShutdownMutex()
{
    pthread_mutex_destroy(Mutex());
}

bool OvrinSharedMem::Lock()
{
    if (m_Header == nullptr)
        return false;
    timespec deadline = {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 100 * 1000 * 1000;
    if (deadline.tv_nsec >= 1000 * 1000 * 1000)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000 * 1000 * 1000;
    }
    const int result = pthread_mutex_timedlock(Mutex(), &deadline);
    // A companion that ended while holding it leaves a header as it last wrote it.
    if (result == EOWNERDEAD)
        return pthread_mutex_consistent(Mutex()) == 0;
    return result == 0;
}

void OvrinSharedMem::Unlock()
{
    pthread_mutex_unlock(Mutex());
}

int32_t OvrinSharedMem::Read(size_t offset) const
{
    int32_t value;
    memcpy(&value, m_Header + offset, sizeof(value));
    return value;
}

void OvrinSharedMem::Write(size_t offset, int32_t value)
{
    memcpy(m_Header + offset, &value, sizeof(value));
}
