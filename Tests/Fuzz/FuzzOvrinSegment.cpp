// The companion screen's segment header as a companion writes it: each input is up to three
// frames' headers (the 296 bytes before the mutex: sizes, reset, mouse, button and its state, the
// key count, codes and states), written into a real segment this process owns; after each the
// bridge's exchange runs into an input manager and a GUI queue, over a screen that takes every
// size it is switched to and a device whose capture fills the whole frame it is asked for.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/OvrinBridge.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
using Mem = OvrinSharedMem;
constexpr int kFrames = 3;

class FollowingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool SetResolutionImmediate(int w, int h, bool, int) override
    {
        width = w;
        height = h;
        return true;
    }
    int width = 320, height = 240;
};

// Writes every byte of the frame it is asked for, as a driver's read-back does.
class FillingDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int w, int h, uint8_t* rgba32) override
    {
        if (w <= 0 || h <= 0)
            return false;
        memset(rgba32, 0x5a, size_t(w) * size_t(h) * 4);
        return true;
    }
};

int SegmentNumber()
{
    return 70000 + int(getpid() % 20000);
}

// The segment, owned for the life of the process (its destructor removes the name).
Mem& Segment()
{
    static std::unique_ptr<Mem> segment;
    if (segment == nullptr)
    {
        segment =
            std::make_unique<Mem>(Mem::kImageSize, true, "TavloRemoteGameOvrin" + std::to_string(SegmentNumber()));
        if (!segment->Init())
            abort();
    }
    return *segment;
}

fuzz::Bytes Header(int32_t width, int32_t height, int32_t reset, int32_t x, int32_t y, int32_t button, int32_t state,
                   int32_t count, const int32_t* codes, const int32_t* states)
{
    fuzz::Bytes header;
    for (int32_t value : {width, height, int32_t(0), reset, x, y, button, state, count})
        fuzz::Append(header, value);
    for (int i = 0; i < int(Mem::kMaxKeyEvents); ++i)
        fuzz::Append(header, codes[i]);
    for (int i = 0; i < int(Mem::kMaxKeyEvents); ++i)
        fuzz::Append(header, states[i]);
    fuzz::Append(header, int32_t(0));
    return header;
}

void WriteSeeds(const std::string& folder)
{
    int32_t codes[Mem::kMaxKeyEvents] = {275, 97, 323, 569, 570, -1};
    int32_t states[Mem::kMaxKeyEvents] = {4, 5, 4, 4, 4, 4};
    // The screen's size, a button held then released, keys, then a reset.
    fuzz::Bytes frames = Header(320, 240, 0, 10, 20, 1, 0, 6, codes, states);
    fuzz::Append(frames, Header(320, 240, 0, 15, 20, 1, 1, 2, codes, states));
    fuzz::Append(frames, Header(320, 240, 1, 15, 25, 0, 0, 1, codes, states));
    fuzz::WriteSeed(folder, "press-release-reset", frames);
    // A size that is switched to and then captured, the largest that fits, one past it, and lying
    // counts, buttons and sizes.
    fuzz::Bytes sizes = Header(800, 600, 0, 0, 0, 6, 0, 32, codes, states);
    fuzz::Append(sizes, Header(1280, 720, 0, -5, 1 << 30, 7, 0, 33, codes, states));
    fuzz::Append(sizes, Header(1280, 721, 0, 0, 0, -1, 1, -1, codes, states));
    fuzz::WriteSeed(folder, "sizes-and-counts", sizes);
    fuzz::WriteSeed(folder, "huge", Header(65536, 65536, 0, 0, 0, 0, 1, 0x7fffffff, codes, states));
    fuzz::WriteSeed(folder, "negative", Header(-1280, -720, -1, 0, 0, 0, 2, 1, codes, states));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    Segment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Mem& segment = Segment();
    fuzz::Input input(data, size);
    OvrinBridge bridge(kMemBaseObject, kCreateObjectDefault);
    if (!bridge.InitClient(SegmentNumber()))
        abort();
    auto* manager =
        static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    GUIEventManager events;
    FollowingScreen screen;
    FillingDevice device;
    for (int frame = 0; frame < kFrames && input.Remaining() > 0; ++frame)
    {
        if (!segment.Lock())
            abort();
        memset(segment.GetHeader(), 0, Mem::kMutexOffset);
        const size_t taken =
            input.Remaining() < size_t(Mem::kMutexOffset) ? input.Remaining() : size_t(Mem::kMutexOffset);
        memcpy(segment.GetHeader(), input.Cursor(), taken);
        input.Skip(taken);
        segment.Unlock();
        bridge.UpdateClient(screen, &device, *manager, events);
        manager->ProcessInput(0.02f);
        for (int i = 0; i < events.GetEventCount(); ++i)
            events.GetEventAtIndex(i);
        events.ClearEvents();
        manager->InputEndFrame();
    }
    bridge.Shutdown();
    DestroySingleObject(manager);
    return 0;
}
