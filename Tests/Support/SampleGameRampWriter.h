#pragma once
// A test game of a ramp and three boxes of their own physic materials sliding down it.
#include <string>

namespace SampleGameRamp
{
// The ramp: a static box kRampLength long, 1 m thick and 6 m wide (long enough that the fastest box
// is still on it after 300 fixed steps of 0.02 s), its top face through the origin, turned
// about z so that it falls towards -x at kSlopeDegrees, of friction 1 (averaging). On it, their
// faces on its top 5 m up the slope from the origin in lanes z = -2, 0 and 2, unit boxes of 1 kg
// with a material of the static and dynamic friction of their lane (combined by minimum, so that
// theirs counts): "Ice" 0, "Wood" kWoodFriction and "Rubber" 1. Each box's script says at fixed
// step 100 how far it has slid down the slope ("<name> step 100 slid <metres>") and at fixed step
// 300 where it is ("<name> step 300 at <x> <y> <z>").
constexpr float kSlopeDegrees = 30.0F;
constexpr float kWoodFriction = 0.3F;
constexpr float kStartAlongSlope = 5.0F;
constexpr float kRampLength = 200.0F;
bool WriteMaterialRampGame(const std::string& folder, std::string* error);
} // namespace SampleGameRamp
