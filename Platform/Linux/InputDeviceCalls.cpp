/*
 * Keeps the device call table in use behind one pointer that starts at the system's table, so a
 * replacement is seen by the next caller of the getter.
 */
#include "Platform/Linux/InputDeviceCalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
// ::open and ::ioctl are variadic and don't fit the table's pointer types, hence these
// fixed-argument wrappers.
int SystemOpen(const char* path, int flags)
{
    return ::open(path, flags);
}

int SystemIoctl(int fd, unsigned long request, void* argument)
{
    return ::ioctl(fd, request, argument);
}

const InputDeviceCalls kSystemCalls = {SystemOpen, ::close, ::read, SystemIoctl};
const InputDeviceCalls* s_Calls = &kSystemCalls;
} // namespace

const InputDeviceCalls& GetInputDeviceCalls()
{
    return *s_Calls;
}

void SetInputDeviceCalls(const InputDeviceCalls* calls)
{
    s_Calls = calls != nullptr ? calls : &kSystemCalls;
}
