#pragma once
// The split stereo game: one scene whose camera at kVRSplitCameraPosition looks along +z (field of
// view kVRSplitFieldOfView, stereo separation kVRSplitSeparation) over a black background at a red
// cube of side kVRSplitCubeSize at the origin, drawn in flat colour; the build settings enable the
// "split" VR device, so the camera renders each eye into the device's eye textures and the window
// shows the left eye in its left half and the right eye in its right half.
// False, with the reason, when the data folder cannot be written.
#include <string>

#include "Runtime/Core/Math/Vector3.h"

const Vector3f kVRSplitCameraPosition(0.0F, 0.0F, -3.0F);
constexpr float kVRSplitFieldOfView = 60.0F;
constexpr float kVRSplitSeparation = 0.5F;
constexpr float kVRSplitCubeSize = 0.5F;

bool WriteVRSplitGame(const std::string& folder, std::string* error);
