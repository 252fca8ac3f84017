#pragma once
// The simulated headset runtime of Kits/OVRPlugin: the adapter's library entry points over the
// simulated headset of Kits/VRHeadset, answering from a script (no headset runtime exists on this
// machine), and a record of what it was told. As loaded, the script follows the headset: the eye
// and hand poses of each update are the headset's (its script from the environment, as the
// headset's plug-in build reads it), and the eye textures it is handed are read back through the
// headset's read-back at the end of each frame (with OVRPSIM_MIRROR_FOLDER and
// OVRPSIM_MIRROR_FRAME set, that frame's stage goes to "eye-<eye>.ppm" there). A controller that
// resets the script (the tests) gets fixed answers.
#include <cstdint>

#include "Runtime/VR/VROculusRecords.h"

extern "C"
{
    // What the simulated runtime answers, set by its controller (tests, the player's kit setup).
    struct OvrpSimScript
    {
        int32_t present = 1;
        int32_t initializeResult = 1; // for render API 1 only; other APIs get 0
        int32_t setScaleResult = 1;
        int32_t setFlipResult = 1;
        OvrpSizei eyeSize = {1000, 1200};
        int32_t stageCount = 3;
        int32_t previewRectResult = 1;
        OvrpRecti previewRect = {0, 0, 1000, 1100};
        OvrpFrustumf frustum = {0.1f, 1000.0f, 1.6f, 1.7f};
        OvrpPosef pose[10] = {};
        int32_t tracked[10] = {};
        OvrpControllerState remote = {};
        OvrpControllerState touch = {};
        const char* productName = "Simulated Headset";
        int32_t hasFocus = 1;
        int32_t shouldQuit = 0;
        int32_t shouldRecreate = 0;
        int32_t followHeadset = 0; // the poses of nodes 0, 1, 3 and 4 from the headset
    };
    // What the simulated runtime was told.
    struct OvrpSimRecord
    {
        int32_t calls;         // every ovrp_ call after loading
        int32_t initializeApi; // -1 before any initialise
        float textureScale;    // the last values set
        float viewportScale;
        int32_t flippedY;
        int32_t updates;
        int32_t endEyes[2];
        int32_t endFrames;
        int32_t recenters;
        int32_t shutdowns;
        uint32_t overlayFlags;
        int32_t overlayCalls;
    };
    OvrpSimScript* ovrpsim_Script();
    OvrpSimRecord* ovrpsim_Record();
    void ovrpsim_Reset();
}
