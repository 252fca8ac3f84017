#pragma once
// Seeds of the VR device configuration harness: the data part of a configuration record (the bytes
// before its native pointer and callbacks) as headsets fill it: the split display's, a double-wide
// headset with a three-stage swap chain that waits on the GPU before each frame, one taking
// separate eyes and asking for separate textures, and an array device that waits at once.
#include <cstring>
#include <string>

#include "Runtime/VR/PluginInterface/TavloVRDevice.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
// The bytes of a configuration that the harness takes from its input.
const size_t kVRConfigurationDataSize = offsetof(TavloVRDeviceSpecificConfiguration, nativePointer);

inline Bytes VRConfigurationSeed(const TavloVRDeviceSpecificConfiguration& configuration)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&configuration);
    return Bytes(bytes, bytes + kVRConfigurationDataSize);
}

inline void WriteVRConfigurationSeeds(const std::string& folder)
{
    TavloVRDeviceSpecificConfiguration split = {};
    split.eyeTextureConfiguration.stageCount = 1;
    split.mirrorBlitMode = kTavloVRBlitModeBothEyes;
    WriteSeed(folder, "split", VRConfigurationSeed(split));

    TavloVRDeviceSpecificConfiguration wide = {};
    std::strncpy(wide.modelName, "Simulated Headset", sizeof(wide.modelName));
    wide.refreshRate = 90.0f;
    wide.eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutDoubleWide | kTavloVRTextureLayoutSeparate;
    wide.eyeTextureConfiguration.textureWidth = 1440;
    wide.eyeTextureConfiguration.textureHeight = 1600;
    wide.eyeTextureConfiguration.stageCount = 3;
    wide.mirrorBlitMode = kTavloVRBlitModeLeftEye;
    wide.gpuSyncMode = 2;
    wide.disableVSync = true;
    wide.pauseWhenFocusLost = true;
    WriteSeed(folder, "double_wide", VRConfigurationSeed(wide));

    TavloVRDeviceSpecificConfiguration separate = wide;
    separate.eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutSeparate;
    separate.eyeTextureConfiguration.requiresSeparateTextures = true;
    separate.eyeTextureConfiguration.textureWidth = 700;
    separate.eyeTextureConfiguration.textureHeight = 0;
    separate.eyeTextureConfiguration.flippedY = true;
    separate.gpuSyncMode = 0;
    WriteSeed(folder, "separate", VRConfigurationSeed(separate));

    TavloVRDeviceSpecificConfiguration array = wide;
    array.eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutArray;
    array.eyeTextureConfiguration.stageCount = 2;
    array.eyeTextureConfiguration.prefer16BitDepth = true;
    array.gpuSyncMode = 1;
    WriteSeed(folder, "array", VRConfigurationSeed(array));
}
} // namespace fuzz
