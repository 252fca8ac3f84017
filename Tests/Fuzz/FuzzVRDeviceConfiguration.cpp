// A VR device's configuration record as its plug-in's initialize writes it (the data part; the
// callbacks are the plug-in's own code), then what the player does with a device: start rendering,
// three frames, a render-scale change between them and a stop, over the null graphics device.
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VR/VRDevice.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/FuzzVRDeviceConfigurationSeeds.h"

namespace
{
fuzz::Bytes s_Configuration;

bool InitializeFromInput(TavloVRDeviceSpecificConfiguration* configuration)
{
    std::memcpy(configuration, s_Configuration.data(), s_Configuration.size());
    return true;
}

bool AlwaysConnected()
{
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteVRConfigurationSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntimeWithNullGraphics();
    GraphicsCaps& caps = GetGraphicsCaps();
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.npotRT = 1;
    caps.has2DArrayTexture = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_Configuration.assign(data, data + std::min(size, fuzz::kVRConfigurationDataSize));
    TavloVRDeviceDefinition definition = {};
    std::strncpy(definition.deviceName, "fuzzed", sizeof(definition.deviceName));
    definition.initialize = &InitializeFromInput;
    definition.getDeviceConnected = &AlwaysConnected;
    VRDevice device(&definition);
    if (!device.Initialize(true))
        return 0;
    device.StartRenderingToDevice();
    float scale = 0.0f;
    if (size >= fuzz::kVRConfigurationDataSize + sizeof(float))
        std::memcpy(&scale, data + fuzz::kVRConfigurationDataSize, sizeof(float));
    for (int frame = 0; frame < 3; ++frame)
    {
        device.EarlyUpdate();
        device.Update();
        device.BeforeRendering();
        device.AfterRendering();
        device.PostPresent();
        if (frame == 0)
        {
            device.SetRenderScale(scale);
            device.SetRenderViewportScale(scale);
        }
    }
    device.StopRenderingToDevice();
    device.Shutdown();
    return 0;
}
