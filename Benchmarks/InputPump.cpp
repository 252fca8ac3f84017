// The per-tick input pump: InputProcess draining 1,000 pointer motions and 200 key events beside a
// plain XNextEvent drain of the same queue, on a private Xvfb; and the event-node reader
// (ReadEventDevice, with its rule lookup and calibration) beside a plain read loop over the same
// pipe of 1,024 records.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Linux/InputDeviceCalls.h"
#include "Platform/Linux/InputLinux.h"
#include "Platform/Linux/JoystickDevices.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Display.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"

namespace
{
// Drops each message unformatted, so as the log handler it adds no printing of its own to the
// timed runs.
bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

// Shared by both queue benchmarks. Members are destroyed in reverse order, so the manager goes
// while the X server it is connected to still runs.
struct PumpScene
{
    XvfbServer server;
    std::unique_ptr<ScreenManagerLinux> manager;
    std::vector<XEvent> events; // in queue order
    // Stays false if a setup step fails. The benchmarks test it before using the manager, which
    // may then be null.
    bool ready = false;
};

// Builds the scene on the first call. The tried flag is set before the work starts, so a failed
// setup is not repeated: the second benchmark gets the same unready scene and skips as well.
PumpScene& GetPumpScene()
{
    static PumpScene scene;
    static bool tried = false;
    if (tried)
        return scene;
    tried = true;
    std::string reason;
    if (!XvfbServer::IsAvailable() || !scene.server.Start(640, 480, false, &reason))
        return scene;
    // Has to precede the manager's Init, so that a display opened by its default name is the
    // private server and not the user's desktop.
    setenv("DISPLAY", scene.server.GetDisplayName().c_str(), 1);
    SetLogEntryHandler(QuietLog);
    scene.manager = std::make_unique<ScreenManagerLinux>();
    if (!scene.manager->Init(true, 320, 240, false, -1, -1, false))
        return scene;
    InputInit();
    ResetInput();
    Display* display = scene.manager->GetDisplay();
    const Window window = scene.manager->GetWindow();
    XEvent event;
    for (int i = 0; i < 1000; ++i)
    {
        memset(&event, 0, sizeof(event));
        event.xmotion.type = MotionNotify;
        event.xmotion.display = display;
        event.xmotion.window = window;
        // Consecutive motions never share a position: x alternates between 10 and 15, while y
        // cycles through 10, 15 and 20.
        event.xmotion.x = 10 + (i % 2) * 5;
        event.xmotion.y = 10 + (i % 3) * 5;
        scene.events.push_back(event);
        // A key event follows every fifth motion, at i = 0, 5, ... 995, which makes 200 keys among
        // 1,000 motions. Presses and releases alternate, 100 of each.
        if (i % 5 == 0)
        {
            memset(&event, 0, sizeof(event));
            event.xkey.type = (i / 5) % 2 == 0 ? KeyPress : KeyRelease;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.keycode = XKeysymToKeycode(display, XK_a);
            event.xkey.same_screen = True;
            scene.events.push_back(event);
        }
    }
    // Passing True discards what the server has queued so far, such as events from creating the
    // window. Left in the queue, they would upset the event counts the benchmarks check.
    XSync(display, True);
    scene.ready = scene.events.size() == 1200;
    return scene;
}

// XPutBackEvent pushes onto the head of the queue, so the events go in last to first: pushing C,
// B, A makes them come out as A, B, C.
void FillQueue(PumpScene& scene)
{
    Display* display = scene.manager->GetDisplay();
    for (auto it = scene.events.rbegin(); it != scene.events.rend(); ++it)
    {
        XEvent copy = *it;
        XPutBackEvent(display, &copy);
    }
}

void BM_InputProcess(benchmark::State& state)
{
    PumpScene& scene = GetPumpScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GLX");
        return;
    }
    Display* display = scene.manager->GetDisplay();
    for (auto _ : state)
    {
        // Refilling and resetting stay outside the timing. The check after the loop expects the
        // input string of a single iteration, so text gathered by earlier ones must be gone before
        // InputProcess runs.
        state.PauseTiming();
        GetGUIEventManager().ClearEvents();
        GetInputManager().InputEndFrame();
        FillQueue(scene);
        state.ResumeTiming();
        InputProcess();
    }
    // Looks at the state left by the last iteration: an empty queue, and one character for each of
    // the 100 presses of the A key, with none for the releases.
    if (XPending(display) != 0 || GetInputManager().m_InputString.size() != 100)
        state.SkipWithError("the pump did not take every event");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.events.size()));
}
BENCHMARK(BM_InputProcess)->Unit(benchmark::kMicrosecond);

void BM_XNextEventDrain(benchmark::State& state)
{
    PumpScene& scene = GetPumpScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GLX");
        return;
    }
    Display* display = scene.manager->GetDisplay();
    XEvent event;
    int64_t drained = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        FillQueue(scene);
        state.ResumeTiming();
        // XNextEvent blocks on an empty queue, so XPending is asked before each call.
        while (XPending(display) != 0)
        {
            XNextEvent(display, &event);
            ++drained;
        }
        benchmark::DoNotOptimize(event);
    }
    // The count must match exactly, so a stray event from the server fails the run just as a lost
    // one does.
    if (drained != int64_t(state.iterations()) * int64_t(scene.events.size()))
        state.SkipWithError("the drain did not take every event");
    state.SetItemsProcessed(drained);
}
BENCHMARK(BM_XNextEventDrain)->Unit(benchmark::kMicrosecond);

// One event node: a pad whose ABS_X stick is mapped to the left stick; its records come from a
// pipe.
constexpr int kRecords = 1024;
// Both ends are -1 until OpenPipe succeeds. The pipe benchmarks share the pair.
int s_PipeRead = -1;
int s_PipeWrite = -1;

// Ignores the path and flags. The device gets a duplicate, so closing it leaves s_PipeRead open
// for later runs; the duplicate shares the non-blocking mode.
int PipeOpen(const char*, int)
{
    return dup(s_PipeRead);
}

// Plays the part of an event node's ioctl. Requests are compared by number alone, because their
// size bits depend on the buffer the caller brings.
int PadIoctl(int, unsigned long request, void* argument)
{
    const unsigned number = _IOC_NR(request);
    if (number == _IOC_NR(EVIOCGNAME(0)))
    {
        strcpy(static_cast<char*>(argument), "Pad");
        return 3;
    }
    if (number == _IOC_NR(EVIOCGBIT(EV_KEY, 0)) || number == _IOC_NR(EVIOCGBIT(EV_ABS, 0)))
    {
        // Reports no keys or axes in the bitmaps, clearing just as many bytes as the request says
        // the caller's buffer holds.
        memset(argument, 0, _IOC_SIZE(request));
        return int(_IOC_SIZE(request));
    }
    if (number == _IOC_NR(EVIOCGABS(ABS_X)))
    {
        input_absinfo* info = static_cast<input_absinfo*>(argument);
        memset(info, 0, sizeof(*info));
        info->minimum = -32768;
        info->maximum = 32767;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

// Only open and ioctl are replaced. Read and close are the real system calls, so the reader pays
// the same kernel cost per read as the plain loop.
const InputDeviceCalls kPipeCalls = {PipeOpen, ::close, ::read, PadIoctl};

// Writes the whole batch at once. A short or refused write counts as failure, because a partial
// batch would make the timings incomparable.
bool FillPipe(const std::vector<input_event>& records)
{
    const size_t bytes = records.size() * sizeof(input_event);
    return write(s_PipeWrite, records.data(), bytes) == ssize_t(bytes);
}

std::vector<input_event> MakeRecords()
{
    std::vector<input_event> records(kRecords);
    for (int i = 0; i < kRecords; ++i)
    {
        memset(&records[size_t(i)], 0, sizeof(input_event));
        records[size_t(i)].type = EV_ABS;
        records[size_t(i)].code = ABS_X;
        // Sweeps the stick upwards in steps of 64: i = 0 gives -32768, i = 512 gives 0 and i =
        // 1023 gives 32704.
        records[size_t(i)].value = (i * 64) % 65536 - 32768;
    }
    return records;
}

bool OpenPipe()
{
    if (s_PipeRead >= 0)
        return true;
    int fds[2];
    // Non-blocking mode lets a reader see the end of a batch as a failed read, where a blocking
    // pipe would hang once drained.
    if (pipe2(fds, O_NONBLOCK) != 0)
        return false;
    s_PipeRead = fds[0];
    s_PipeWrite = fds[1];
    fcntl(s_PipeWrite, F_SETPIPE_SZ, 1 << 20);
    return true;
}

void BM_ReadEventDevice(benchmark::State& state)
{
    if (!OpenPipe())
    {
        state.SkipWithError("no pipe");
        return;
    }
    SetLogEntryHandler(QuietLog);
    // The table must be in place before the device is opened, and stays until it is closed, so
    // that the same calls serve its whole life.
    SetInputDeviceCalls(&kPipeCalls);
    Linux::JoystickInfo pad;
    std::vector<std::string> mapping;
    Split("030000005e0400008e02000014010000,Pad,leftx:a0", ',', mapping);
    if (!Linux::OpenEventDevice("/dev/input/event0", mapping, pad))
    {
        SetInputDeviceCalls(nullptr);
        state.SkipWithError("the pad did not open");
        return;
    }
    const std::vector<input_event> records = MakeRecords();
    bool applied = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Cleared before each batch, so the check below cannot pass on a value left by the
        // previous iteration.
        pad.axes[0] = 0;
        const bool filled = FillPipe(records);
        state.ResumeTiming();
        if (!filled)
        {
            state.SkipWithError("pipe full");
            break;
        }
        Linux::ReadEventDevice(pad);
        // The last record (value 32704) read through the stick's calibration.
        applied = applied && pad.axes[0] > 0.99f;
    }
    if (!applied || pad.fd < 0)
        state.SkipWithError("the reader did not apply the records");
    Linux::CloseJoystickDevice(pad);
    SetInputDeviceCalls(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_ReadEventDevice)->Unit(benchmark::kMicrosecond);

void BM_PlainReadLoop(benchmark::State& state)
{
    if (!OpenPipe())
    {
        state.SkipWithError("no pipe");
        return;
    }
    const std::vector<input_event> records = MakeRecords();
    // Holds 64 records, so 1,024 take 16 full reads, plus a last one that finds the pipe empty and
    // ends the loop.
    input_event buffer[64];
    int64_t total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool filled = FillPipe(records);
        state.ResumeTiming();
        if (!filled)
        {
            state.SkipWithError("pipe full");
            break;
        }
        for (;;)
        {
            const ssize_t bytes = read(s_PipeRead, buffer, sizeof(buffer));
            if (bytes <= 0)
                break;
            total += bytes;
        }
        benchmark::DoNotOptimize(buffer[0]);
    }
    if (total != int64_t(state.iterations()) * kRecords * int64_t(sizeof(input_event)))
        state.SkipWithError("the loop did not read every record");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_InputProcess", "BM_XNextEventDrain", "<=2.0");
BENCHMARK_COMPARE("BM_ReadEventDevice", "BM_PlainReadLoop", "<=1.5");
