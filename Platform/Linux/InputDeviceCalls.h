#pragma once
// The system calls the joystick code makes on device nodes, behind one table, so tests can put
// fake devices behind them. The default table is the system's own calls.
#include <cstddef>
#include <sys/types.h>

struct InputDeviceCalls
{
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    int (*ioctl)(int fd, unsigned long request, void* argument);
};

const InputDeviceCalls& GetInputDeviceCalls();
// Null restores the system's calls. The table must outlive its use. Main thread.
void SetInputDeviceCalls(const InputDeviceCalls* calls);
