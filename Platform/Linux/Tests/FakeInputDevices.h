#pragma once
// Fake device nodes behind the joystick code's system calls: each node answers the joystick and
// event queries from a table and delivers its records through a real non-blocking pipe that the
// test writes into. Installed for the object's lifetime. Main thread.
#include <linux/input.h>

#include <map>
#include <string>
#include <vector>

struct FakeInputDevice
{
    // Joystick node answers.
    int version = 0x020100;
    int axes = 0;
    int buttons = 0;
    // Both kinds: the name; empty makes the name query fail.
    std::string name;
    // Event node answers.
    std::vector<int> keys;                 // key codes whose capability bit is set
    std::map<int, input_absinfo> absolute; // absolute axes that answer EVIOCGABS
    bool hasAbsoluteBits = true;
    input_id id = {};
    bool hasId = true;
    // Failures.
    int openErrno = 0; // open fails with this
    bool failVersion = false;
    int readErrno = 0; // every read fails with this
    // The pipe; the device reads the read end.
    int readFd = -1;
    int writeFd = -1;
};

// An absolute axis answer with the given range and current value.
input_absinfo AbsoluteRange(int minimum, int maximum, int value = 0);
// A mapping string split at its commas, as the joystick manager hands it over.
std::vector<std::string> SplitMapping(const std::string& mapping);
// A pad named "Pad" with 20 buttons from BTN_JOYSTICK, six 16-bit axes and one hat.
FakeInputDevice MakeFullPad();

class FakeInputDevices
{
public:
    FakeInputDevices();
    ~FakeInputDevices();
    FakeInputDevices(const FakeInputDevices&) = delete;
    FakeInputDevices& operator=(const FakeInputDevices&) = delete;

    // Adds a node (its pipe is made here); the reference stays valid.
    FakeInputDevice& Add(const std::string& path, const FakeInputDevice& device);
    void WriteJoystickEvent(const std::string& path, int type, int number, int value);
    void WriteEvent(const std::string& path, int type, int code, int value);
    // Descriptors the code has opened and not closed.
    int OpenCount() const { return int(m_Open.size()); }

private:
    static int Open(const char* path, int flags);
    static int Close(int fd);
    static ssize_t Read(int fd, void* buffer, size_t size);
    static int Ioctl(int fd, unsigned long request, void* argument);
    void Write(const std::string& path, const void* data, size_t size);

    std::map<std::string, FakeInputDevice> m_Devices;
    std::map<int, FakeInputDevice*> m_Open; // descriptor handed out -> device
};
