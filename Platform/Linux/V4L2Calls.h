#pragma once
// The system calls the camera code makes, behind one table, so tests can put a fake camera
// behind them. The default table is the system's own calls.
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

struct V4L2Calls
{
    int (*stat)(const char* path, struct stat* st);
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*close)(int fd);
};

const V4L2Calls& GetV4L2Calls();
// Null restores the system's calls. The table must outlive its use. Main thread.
void SetV4L2Calls(const V4L2Calls* calls);
