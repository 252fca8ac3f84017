// Camera frames through a camera texture, from the fake V4L2 driver: the input's first bytes pick
// the camera (its size limit, its formats, how many buffers it grants) and the size and rate asked
// for; each following byte is an operation (deliver a frame filled from the input, update, pause,
// play, stop, resize or unplug the camera) until the input ends. Seeds: a YUYV and an RGB32 camera
// playing a few frames, a camera that grants one buffer, and one resized between captures.
#include <algorithm>
#include <cstring>

#include "Platform/Linux/Tests/FakeCamera.h"
#include "Platform/Linux/WebCamTexture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
enum Operation : uint8_t
{
    kDeliver,
    kUpdate,
    kPause,
    kPlay,
    kStop,
    kResize,
    kUnplug,
    kOperationCount
};

// Sizes stay small: a frame is at most 64 x 64.
constexpr uint32_t kLargestSide = 64;

fuzz::Bytes Seed(uint8_t limit, uint8_t formats, uint8_t buffers, uint8_t width, uint8_t height,
                 const fuzz::Bytes& operations)
{
    fuzz::Bytes seed = {limit, formats, buffers, width, height, 30};
    fuzz::Append(seed, operations);
    return seed;
}

void WriteSeeds(const std::string& folder)
{
    const fuzz::Bytes play = {kPlay, kDeliver, 0x10, kDeliver, 0xEB, kUpdate, kUpdate, kDeliver, 0x80, kUpdate};
    fuzz::WriteSeed(folder, "yuyv-8x4", Seed(64, 1, 8, 8, 4, play));
    fuzz::WriteSeed(folder, "rgb32-6x6", Seed(64, 2, 4, 6, 6, play));
    fuzz::WriteSeed(folder, "one-buffer", Seed(32, 3, 1, 16, 16, play));
    fuzz::WriteSeed(folder, "resized",
                    Seed(64, 1, 8, 4, 4, {kPlay,   kDeliver, 0x20,   kDeliver, 0x30,     kUpdate, kUpdate,  kResize,
                                          12,      10,       kStop,  kPlay,    kDeliver, 0x40,    kDeliver, 0x50,
                                          kUpdate, kUpdate,  kPause, kUpdate,  kUnplug,  kUpdate}));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    FakeCameras fake;
    FakeCamera& camera = FakeCameras::Cameras().emplace_back();
    const uint32_t limit = 1 + input.Byte() % kLargestSide;
    camera.maxWidth = camera.maxHeight = limit;
    const uint8_t formats = input.Byte();
    camera.yuyv = (formats & 1) != 0;
    camera.rgb32 = (formats & 2) != 0;
    if (!camera.yuyv)
        camera.pixelFormat = 0x34424752; // RGB32, as such a camera reports
    camera.grantBuffers = input.Byte() % 9;
    camera.width = std::min<uint32_t>(camera.width, limit);
    camera.height = std::min<uint32_t>(camera.height, limit);
    WebCamTexture::ResetDeviceTable();

    auto* texture =
        static_cast<WebCamTexture*>(Object::Produce(TypeOf<WebCamTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->SetRequestedWidth(input.Byte());
    texture->SetRequestedHeight(input.Byte());
    texture->SetRequestedFPS(float(input.Byte()));
    texture->SetDevice("");
    texture->SetDevice(texture->GetDevice());
    while (input.Remaining() != 0)
    {
        switch (input.Byte() % kOperationCount)
        {
        case kDeliver:
        {
            const uint8_t fill = input.Byte();
            // The whole driver buffer, whatever size the camera has moved to since.
            if (!camera.queued.empty() && camera.queued.front() < camera.buffers.size())
            {
                const size_t bytes = camera.buffers[camera.queued.front()].size();
                camera.Deliver([bytes, fill](uint8_t* frame) { memset(frame, fill, bytes); });
            }
            break;
        }
        case kUpdate:
            texture->Update();
            break;
        case kPause:
            texture->Pause();
            break;
        case kPlay:
            texture->Play();
            break;
        case kStop:
            texture->Stop();
            break;
        case kResize:
            // The next capture finds the camera at this size.
            camera.width = 1 + input.Byte() % limit;
            camera.height = 1 + input.Byte() % limit;
            break;
        case kUnplug:
            camera.unplugged = !camera.unplugged;
            break;
        }
    }
    DestroySingleObject(texture);
    return 0;
}
