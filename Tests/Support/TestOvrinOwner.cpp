// A companion-screen owner for the bridge's tests, in a process of its own:
//   TestOvrinOwner create NAME    creates "/NAME", sizes it for the header and a 1280 x 720 frame
//                                 and initialises its process-shared mutex
//   TestOvrinOwner unsized NAME   creates "/NAME" and leaves it empty
//   TestOvrinOwner hold NAME      takes the mutex, prints "held" and holds it until its input ends
//   TestOvrinOwner remove NAME    removes "/NAME"
// The segment outlives the process; the test removes it.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr size_t kSize = 368 + 1280 * 720 * 4;
constexpr size_t kMutexOffset = 296;

pthread_mutex_t* Map(int descriptor)
{
    void* mapped = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    return mapped == MAP_FAILED ? nullptr
                                : reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(mapped) + kMutexOffset);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string command = argv[1];
    const std::string name = std::string("/") + argv[2];
    if (command == "remove")
        return shm_unlink(name.c_str()) == 0 ? 0 : 1;
    const int descriptor = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    if (descriptor < 0)
        return 1;
    if (command == "unsized")
        return 0;
    if (command == "create")
    {
        if (ftruncate(descriptor, off_t(kSize)) != 0)
            return 1;
        pthread_mutex_t* mutex = Map(descriptor);
        if (mutex == nullptr)
            return 1;
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        return pthread_mutex_init(mutex, &attributes) == 0 ? 0 : 1;
    }
    if (command == "hold")
    {
        pthread_mutex_t* mutex = Map(descriptor);
        if (mutex == nullptr || pthread_mutex_lock(mutex) != 0)
            return 1;
        printf("held\n");
        fflush(stdout);
        char buffer[16];
        while (fread(buffer, 1, sizeof(buffer), stdin) > 0)
        {
        }
        pthread_mutex_unlock(mutex);
        return 0;
    }
    return 2;
}
