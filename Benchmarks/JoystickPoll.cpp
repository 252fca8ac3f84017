// The per-tick joystick step: PollJoysticks over 4 and 11 idle pads found through a fake udev
// (one zero-time-out poll of its monitor, one read per pad, 28 positions and 20 buttons per pad,
// 20 "any joystick" buttons), beside the same tick written out by hand with every key code looked
// up once, and beside the same hand-written tick that formats and looks up each button name anew.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ProgramFolder.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Linux/InputDeviceCalls.h"
#include "Platform/Linux/JoystickDevices.h"
#include "Platform/Linux/JoystickManagerLinux.h"
#include "Platform/Linux/Tests/FakeUdev.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
constexpr int kMaxPads = 11;
constexpr int kAxes = 6;
constexpr int kButtons = 12;

// The device-open lines are not what is measured: false keeps them off the console.
bool QuietLog(LogType, const char*, va_list)
{
    return false;
}

// Joystick nodes /dev/input/js0.. whose records come from one pipe each.
int s_PadRead[kMaxPads];
int s_PadWrite[kMaxPads];
int s_PadCount = 0;

int PadIndex(const char* path)
{
    int index = -1;
    char rest = 0;
    if (sscanf(path, "/dev/input/js%d%c", &index, &rest) != 1 || index < 0 || index >= s_PadCount)
        return -1;
    return index;
}

int PadOpen(const char* path, int)
{
    const int index = PadIndex(path);
    if (index < 0)
    {
        errno = ENOENT;
        return -1;
    }
    return dup(s_PadRead[index]);
}

int PadIoctl(int, unsigned long request, void* argument)
{
    if (request == JSIOCGVERSION)
        *static_cast<int*>(argument) = 0x020100;
    else if (request == JSIOCGAXES)
        *static_cast<uint8_t*>(argument) = kAxes;
    else if (request == JSIOCGBUTTONS)
        *static_cast<uint8_t*>(argument) = kButtons;
    else if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0)))
        strcpy(static_cast<char*>(argument), "Bench Pad");
    else
    {
        errno = ENOTTY;
        return -1;
    }
    return 0;
}

const InputDeviceCalls kPadCalls = {PadOpen, ::close, ::read, PadIoctl};

// Each pad's axis 0 rests at 0 and then sits at (pad + 1) / 16; button 1 is held.
void WritePadState(int pad)
{
    js_event events[3] = {};
    events[0].type = JS_EVENT_AXIS | JS_EVENT_INIT;
    events[1].type = JS_EVENT_AXIS;
    events[1].value = int16_t((pad + 1) * 2048);
    events[2].type = JS_EVENT_BUTTON;
    events[2].number = 1;
    events[2].value = 1;
    if (write(s_PadWrite[pad], events, sizeof(events)) != ssize_t(sizeof(events)))
        abort();
}

bool FedEveryPad(int pads)
{
    InputManager& input = GetInputManager();
    for (int pad = 0; pad < pads; ++pad)
        if (input.GetJoystickPosition(pad + 1, 0) != float(pad + 1) / 16.0f ||
            !input.GetKey(JoystickButtonToKey(pad + 1, 1)))
            return false;
    return input.GetKey(JoystickButtonToKey(0, 1)) && !input.GetKey(JoystickButtonToKey(0, 0));
}

// The pads in a fake udev, imported by the manager; the fake stays installed for the program.
struct PadScene
{
    std::string root;
    std::unique_ptr<FakeUdev> udev;
    int pads = 0;
};

PadScene& SetUpPads(int pads)
{
    static PadScene scene;
    if (scene.pads == pads)
        return scene;
    SetLogEntryHandler(QuietLog);
    if (scene.root.empty())
    {
        scene.root = MakeProgramFolder("/tmp/joystick-poll-XXXXXX");
        if (scene.root.empty())
            abort();
        for (int pad = 0; pad < kMaxPads; ++pad)
        {
            int fds[2];
            if (pipe2(fds, O_NONBLOCK) != 0)
                abort();
            s_PadRead[pad] = fds[0];
            s_PadWrite[pad] = fds[1];
        }
        SetInputDeviceCalls(&kPadCalls);
    }
    ReleaseJoysticks();
    scene.udev.reset();
    scene.udev = std::make_unique<FakeUdev>(scene.root);
    s_PadCount = pads;
    for (int pad = 0; pad < pads; ++pad)
    {
        scene.udev->AddDevice(scene.udev->MakeDevice("js" + std::to_string(pad), "pad" + std::to_string(pad)));
        WritePadState(pad);
    }
    ImportGameControllerConfigs();
    scene.pads = pads;
    return scene;
}

void ResetInputManager()
{
    InputManager& input = GetInputManager();
    input.ResetInputAxes();
    input.InputEndFrame();
}

void BM_PollJoysticks(benchmark::State& state)
{
    const int pads = int(state.range(0));
    SetUpPads(pads);
    std::vector<std::string> names;
    GetJoystickNames(names);
    ResetInputManager();
    PollJoysticks();
    if (names.size() != size_t(pads) || !FedEveryPad(pads))
    {
        state.SkipWithError("the pads did not reach the input manager");
        return;
    }
    for (auto _ : state)
        PollJoysticks();
    state.SetItemsProcessed(int64_t(state.iterations()) * pads);
}
BENCHMARK(BM_PollJoysticks)->Arg(4)->Arg(kMaxPads)->Unit(benchmark::kMicrosecond);

// The tick written out by hand over records of its own: the same monitor poll, reads and input
// manager calls, with the key codes given.
struct HandFeed
{
    std::vector<Linux::JoystickInfo> pads;
    int codes[kMaxPads + 1][kJoystickButtonsPerJoystick] = {};
    int anyCodes[kJoystickButtonsPerJoystick] = {};
    int monitorFd = -1;
};

bool OpenHandFeed(HandFeed& feed, int pads)
{
    PadScene& scene = SetUpPads(pads);
    ReleaseJoysticks(); // the pads' descriptors are the hand feed's now
    feed.monitorFd = scene.udev->m_PipeRead;
    for (int pad = 0; pad < pads; ++pad)
    {
        WritePadState(pad);
        Linux::JoystickInfo joystick;
        if (!Linux::OpenJoystickDevice("/dev/input/js" + std::to_string(pad), joystick))
            return false;
        joystick.number = pad + 1;
        joystick.connected = true;
        feed.pads.push_back(joystick);
    }
    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
    {
        feed.anyCodes[button] = JoystickButtonToKey(0, button);
        for (int pad = 1; pad <= kMaxPads; ++pad)
            feed.codes[pad][button] = JoystickButtonToKey(pad, button);
    }
    scene.pads = 0; // the manager's set is gone: the next SetUpPads imports again
    return true;
}

template<typename KeyOf>
void HandTick(HandFeed& feed, const KeyOf& keyOf)
{
    pollfd request = {feed.monitorFd, POLLIN | POLLPRI, 0};
    benchmark::DoNotOptimize(poll(&request, 1, 0));
    InputManager& input = GetInputManager();
    bool any[kJoystickButtonsPerJoystick] = {};
    for (Linux::JoystickInfo& pad : feed.pads)
    {
        Linux::ReadJoystickDevice(pad);
        for (int axis = 0; axis < Linux::kMaxJoystickAxes; ++axis)
            input.SetJoystickPosition(pad.number, axis, pad.axes[axis]);
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        {
            input.SetKeyState(keyOf(feed, pad.number, button), pad.buttons[button]);
            any[button] = any[button] || pad.buttons[button];
        }
    }
    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        input.SetKeyState(feed.anyCodes[button], any[button]);
}

template<typename KeyOf>
void RunHandFeed(benchmark::State& state, const KeyOf& keyOf)
{
    const int pads = int(state.range(0));
    HandFeed feed;
    if (!OpenHandFeed(feed, pads))
    {
        state.SkipWithError("the pads did not open");
        return;
    }
    ResetInputManager();
    HandTick(feed, keyOf);
    if (!FedEveryPad(pads))
        state.SkipWithError("the pads did not reach the input manager");
    else
        for (auto _ : state)
            HandTick(feed, keyOf);
    for (Linux::JoystickInfo& pad : feed.pads)
        Linux::CloseJoystickDevice(pad);
    state.SetItemsProcessed(int64_t(state.iterations()) * pads);
}

void BM_FeedWithKeptKeyCodes(benchmark::State& state)
{
    RunHandFeed(state, [](const HandFeed& feed, int number, int button) { return feed.codes[number][button]; });
}
BENCHMARK(BM_FeedWithKeptKeyCodes)->Arg(4)->Arg(kMaxPads)->Unit(benchmark::kMicrosecond);

void BM_FeedFormattingKeyNames(benchmark::State& state)
{
    RunHandFeed(state,
                [](const HandFeed&, int number, int button)
                {
                    char name[64];
                    snprintf(name, sizeof(name), "joystick %d button %d", number, button);
                    return StringToKey(name);
                });
}
BENCHMARK(BM_FeedFormattingKeyNames)->Arg(4)->Arg(kMaxPads)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same tick on both sides; the second peer does more (it formats every button name), so the
// engine is at or better than either.
BENCHMARK_COMPARE("BM_PollJoysticks", "BM_FeedWithKeptKeyCodes", "<=1.0");
BENCHMARK_COMPARE("BM_PollJoysticks", "BM_FeedFormattingKeyNames", "<=1.0");
