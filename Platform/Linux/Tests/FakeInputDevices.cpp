/*
 * Stands in for the open, close, read and ioctl calls of the joystick code, using a table of nodes
 * keyed by path. Add gives a node its pipe; the test writes event records into one end and the
 * code reads them through descriptors duplicated from the other. Reads and queries get from
 * descriptor to node through m_Open. The call functions are static and reach the object through
 * s_Current, so one instance can be active at a time.
 */
#include "Platform/Linux/Tests/FakeInputDevices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/Linux/InputDeviceCalls.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
FakeInputDevices* s_Current = nullptr;
} // namespace

input_absinfo AbsoluteRange(int minimum, int maximum, int value)
{
    input_absinfo info = {};
    info.minimum = minimum;
    info.maximum = maximum;
    info.value = value;
    return info;
}

std::vector<std::string> SplitMapping(const std::string& mapping)
{
    std::vector<std::string> fields;
    Split(mapping, ',', fields);
    return fields;
}

FakeInputDevice MakeFullPad()
{
    FakeInputDevice pad;
    pad.name = "Pad";
    // The codes run from 288 to 307, so the last four lie beyond the sixteen joystick codes, in
    // the gamepad block that starts at 304.
    for (int i = 0; i < 20; ++i)
        pad.keys.push_back(BTN_JOYSTICK + i);
    for (int code : {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ})
        pad.absolute[code] = AbsoluteRange(-32768, 32767);
    pad.absolute[ABS_HAT0X] = AbsoluteRange(-1, 1);
    pad.absolute[ABS_HAT0Y] = AbsoluteRange(-1, 1);
    return pad;
}

FakeInputDevices::FakeInputDevices()
{
    // Static, so that the pointer handed over below stays valid after the constructor returns.
    static const InputDeviceCalls kCalls = {Open, Close, Read, Ioctl};
    s_Current = this;
    SetInputDeviceCalls(&kCalls);
}

FakeInputDevices::~FakeInputDevices()
{
    SetInputDeviceCalls(nullptr);
    // Descriptors the code left open are duplicates, and closing the pipe's own ends would not
    // release them.
    for (auto& [fd, device] : m_Open)
        close(fd);
    for (auto& [path, device] : m_Devices)
    {
        close(device.readFd);
        close(device.writeFd);
    }
    s_Current = nullptr;
}

FakeInputDevice& FakeInputDevices::Add(const std::string& path, const FakeInputDevice& device)
{
    // A map keeps its elements in place, so this reference and the pointers in m_Open survive
    // later additions.
    FakeInputDevice& added = m_Devices[path] = device;
    int fds[2];
    // Non-blocking, so a read with nothing written fails with EAGAIN at once and does not hang the
    // test; duplicated descriptors share the flag.
    if (pipe2(fds, O_NONBLOCK) == 0)
    {
        added.readFd = fds[0];
        added.writeFd = fds[1];
    }
    return added;
}

void FakeInputDevices::Write(const std::string& path, const void* data, size_t size)
{
    const auto found = m_Devices.find(path);
    ASSERT_NE(m_Devices.end(), found) << path;
    // Also catches a short write, which would put the reader out of step with the record
    // boundaries.
    ASSERT_EQ(ssize_t(size), write(found->second.writeFd, data, size)) << "the pipe of " << path << " is full";
}

void FakeInputDevices::WriteJoystickEvent(const std::string& path, int type, int number, int value)
{
    js_event event = {};
    event.type = uint8_t(type);
    event.number = uint8_t(number);
    event.value = int16_t(value);
    Write(path, &event, sizeof(event));
}

void FakeInputDevices::WriteEvent(const std::string& path, int type, int code, int value)
{
    input_event event = {};
    event.type = uint16_t(type);
    event.code = uint16_t(code);
    event.value = value;
    Write(path, &event, sizeof(event));
}

int FakeInputDevices::Open(const char* path, int)
{
    const auto found = s_Current->m_Devices.find(path);
    if (found == s_Current->m_Devices.end())
    {
        errno = ENOENT;
        return -1;
    }
    FakeInputDevice& device = found->second;
    if (device.openErrno != 0)
    {
        errno = device.openErrno;
        return -1;
    }
    // Each open gets its own descriptor onto the same pipe, as each open of a node does.
    const int fd = dup(device.readFd);
    // Opens of one path share its pipe, so a record read through one descriptor is gone for the
    // others.
    s_Current->m_Open[fd] = &device;
    return fd;
}

int FakeInputDevices::Close(int fd)
{
    s_Current->m_Open.erase(fd);
    return close(fd);
}

ssize_t FakeInputDevices::Read(int fd, void* buffer, size_t size)
{
    const auto found = s_Current->m_Open.find(fd);
    // The error comes before the pipe is touched: waiting records stay there and can be read once
    // readErrno is 0 again.
    if (found != s_Current->m_Open.end() && found->second->readErrno != 0)
    {
        errno = found->second->readErrno;
        return -1;
    }
    return read(fd, buffer, size);
}

int FakeInputDevices::Ioctl(int fd, unsigned long request, void* argument)
{
    const auto found = s_Current->m_Open.find(fd);
    if (found == s_Current->m_Open.end())
    {
        errno = EBADF;
        return -1;
    }
    const FakeInputDevice& device = *found->second;
    // The request packs a type, a number and the caller's buffer size. Queries of variable size
    // are matched by number, since the full value changes with the buffer.
    const unsigned type = _IOC_TYPE(request);
    const unsigned number = _IOC_NR(request);
    const size_t size = _IOC_SIZE(request);
    const auto copyName = [&]()
    {
        if (device.name.empty())
        {
            errno = ENOTTY;
            return -1;
        }
        memset(argument, 0, size);
        // One byte is kept for the terminator: "Gamepad" into 4 bytes gives "Gam" and a zero, yet
        // the return value is the full length, 7.
        memcpy(argument, device.name.data(), std::min(size - 1, device.name.size()));
        return int(device.name.size());
    };
    if (request == JSIOCGVERSION)
    {
        if (device.failVersion)
        {
            errno = EINVAL;
            return -1;
        }
        *static_cast<int*>(argument) = device.version;
        return 0;
    }
    if (request == JSIOCGAXES)
    {
        *static_cast<uint8_t*>(argument) = uint8_t(device.axes);
        return 0;
    }
    if (request == JSIOCGBUTTONS)
    {
        *static_cast<uint8_t*>(argument) = uint8_t(device.buttons);
        return 0;
    }
    if (type == 'j' && number == _IOC_NR(JSIOCGNAME(0)))
        return copyName();
    if (type != 'E')
    {
        errno = ENOTTY;
        return -1;
    }
    if (number == _IOC_NR(EVIOCGNAME(0)))
        return copyName();
    if (request == EVIOCGID)
    {
        if (!device.hasId)
        {
            errno = ENOTTY;
            return -1;
        }
        memcpy(argument, &device.id, sizeof(device.id));
        return 0;
    }
    if (number == _IOC_NR(EVIOCGBIT(EV_KEY, 0)))
    {
        unsigned char* bits = static_cast<unsigned char*>(argument);
        memset(bits, 0, size);
        // Code 288 sets bit 0 of byte 36; with a buffer of 36 bytes or fewer it is left out.
        for (int code : device.keys)
            if (size_t(code / 8) < size)
                bits[code / 8] |= uint8_t(1 << (code % 8));
        return int(size);
    }
    if (number == _IOC_NR(EVIOCGBIT(EV_ABS, 0)))
    {
        // Only the bitmap is withheld; the axes still answer EVIOCGABS below.
        if (!device.hasAbsoluteBits)
        {
            errno = ENOTTY;
            return -1;
        }
        unsigned char* bits = static_cast<unsigned char*>(argument);
        memset(bits, 0, size);
        for (const auto& [code, info] : device.absolute)
            if (size_t(code / 8) < size)
                bits[code / 8] |= uint8_t(1 << (code % 8));
        return int(size);
    }
    // The axis code is part of the request number: ABS_HAT0X, code 16, arrives as the base plus
    // 16.
    if (number >= _IOC_NR(EVIOCGABS(0)) && number < _IOC_NR(EVIOCGABS(0)) + ABS_CNT)
    {
        const auto axis = device.absolute.find(int(number - _IOC_NR(EVIOCGABS(0))));
        if (axis == device.absolute.end())
        {
            errno = EINVAL;
            return -1;
        }
        memcpy(argument, &axis->second, sizeof(input_absinfo));
        return 0;
    }
    errno = ENOTTY;
    return -1;
}
