#pragma once
// Seeds of the VR device configuration harness: the data part of a configuration record (the bytes
// before its native pointer and callbacks) as headsets fill it: the split display's, a double-wide
// headset with a three-stage swap chain that waits on the GPU before each frame, one taking
// separate eyes and asking for separate textures, an array device that waits at once, and the
// simulated headset's own records as its initialize writes them (some with a render scale after
// the record, which the harness sets after the first frame).
#include <cstring>
#include <string>

#include "Kits/VRHeadset/VRHeadset.h"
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

    // The headset's scripts: its one stage of 128 x 128, three and the most stages at a headset's
    // size, more stages than it takes (it writes its most), and a size left to the screen's.
    struct HeadsetSeed
    {
        const char* name;
        int stages, width, height;
        float renderScale; // 0: none after the record
    };
    const HeadsetSeed headsets[] = {
        {"headset", 1, 128, 128, 0.0f},
        {"headset-3-stages-scaled", 3, 1440, 1600, 2.0f},
        {"headset-most-stages-scale-too-small", VRHeadset::kMaxStages, 700, 700, 0.001f},
        {"headset-too-many-stages", VRHeadset::kMaxStages + 5, 64, 64, 0.0f},
        {"headset-screen-size-scale-too-large", 2, 0, 1080, 20.0f},
    };
    const VRHeadsetScript kept = VRHeadset::GetScript();
    const TavloVRDeviceDefinition definition = VRHeadset::GetDefinition();
    for (const HeadsetSeed& seed : headsets)
    {
        VRHeadsetScript script;
        script.stageCount = seed.stages;
        script.eyeTextureWidth = seed.width;
        script.eyeTextureHeight = seed.height;
        VRHeadset::SetScript(script);
        TavloVRDeviceSpecificConfiguration headset = {};
        if (definition.initialize == nullptr || !definition.initialize(&headset))
            continue;
        Bytes bytes = VRConfigurationSeed(headset);
        if (seed.renderScale != 0.0f)
        {
            const uint8_t* scale = reinterpret_cast<const uint8_t*>(&seed.renderScale);
            bytes.insert(bytes.end(), scale, scale + sizeof(float));
        }
        WriteSeed(folder, seed.name, bytes);
    }
    VRHeadset::SetScript(kept);
}
} // namespace fuzz
