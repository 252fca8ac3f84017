#pragma once
// Games of the VR devices.
// The split stereo game: one scene whose camera at kVRSplitCameraPosition looks along +z (field of
// view kVRSplitFieldOfView, stereo separation kVRSplitSeparation) over a black background at a red
// cube of side kVRSplitCubeSize at the origin, drawn in flat colour; the build settings enable the
// "split" VR device, so the camera renders each eye into the device's eye textures and the window
// shows the left eye in its left half and the right eye in its right half.
// False, with the reason, when the data folder cannot be written.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

const Vector3f kVRSplitCameraPosition(0.0F, 0.0F, -3.0F);
constexpr float kVRSplitFieldOfView = 60.0F;
constexpr float kVRSplitSeparation = 0.5F;
constexpr float kVRSplitCubeSize = 0.5F;

bool WriteVRSplitGame(const std::string& folder, std::string* error);

// The headset game: the simulated headset's plug-in (copied from pluginPath into the data folder's
// Plugins, preloaded and enabled as the VR device "VRHeadset"), a camera at the origin that the
// head's tracking moves to the head's pose, over a grey background (but where the headset's lens
// mask blackens it: the built-in resources hold a screen-clear shader), and the red cube of side
// kVRHeadsetCubeSize at kVRHeadsetCubePosition, in front of the head; "Probe" runs the player
// scripts' "VRFrameLogger", which logs "VRFrameLogger frame <Time.frameCount>" every frame (with
// whether the device renders and its model) and the frame it quits at. With splash, the player's
// splash screen is on, so the headset's splash comes before the scene: the built-in splash texture
// is kVRSplashTextureWidth x kVRSplashTextureHeight of kVRSplashTextureColor, and "Probe" runs
// "VRSplashProbe", which logs as the frame logger does and quits after the scene's tenth frame.
const Vector3f kVRHeadsetCubePosition(0.0F, 1.7F, 1.2F);
constexpr float kVRHeadsetCubeSize = 0.3F;
constexpr int kVRSplashTextureWidth = 64;
constexpr int kVRSplashTextureHeight = 32;
const ColorRGBA32 kVRSplashTextureColor(0, 255, 0, 255);
// With headTurn, the scene also holds cubes of the same size out of view until the head turns
// towards them: a blue one at kVRHeadsetSideCubePosition to the head's right, a yellow one at
// kVRHeadsetLeftCubePosition to its left and a magenta one at kVRHeadsetBehindCubePosition behind it,
// each as far from the head as the red one; and "Probe" runs "VRPoseLogger", which logs each
// frame's tracked poses as scripts read them (see VRFrameLoggerFixture.cs).
const Vector3f kVRHeadsetSideCubePosition(1.2F, 1.7F, 0.0F);
const Vector3f kVRHeadsetLeftCubePosition(-1.2F, 1.7F, 0.0F);
const Vector3f kVRHeadsetBehindCubePosition(0.0F, 1.7F, -1.2F);
bool WriteVRHeadsetGame(const std::string& folder, const std::string& pluginPath, std::string* error,
                        bool splash = false, bool headTurn = false);

// The runtime game: the headset game's camera and red cube over a grey background, the build
// settings enabling "Oculus" and "OpenVR", and the runtime library at runtimePath copied into the
// data folder's Plugins as runtimeFileName (none when runtimePath is empty); "Probe" runs
// "VRRuntimeProbe", which sets the render scale to 0.5 and logs each frame's count, whether the
// device renders, its model, the render scale and the left eye's tracked position.
bool WriteVRRuntimeGame(const std::string& folder, const std::string& runtimePath, const std::string& runtimeFileName,
                        std::string* error);
