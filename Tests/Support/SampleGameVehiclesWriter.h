#pragma once
// A test game of a car on wheel colliders: a 1000 kg box body 1.6 m wide, 0.5 m high and 3 m long
// at (0, 0.8, 0) on a ground box whose top is at y = 0, with four wheel colliders of radius
// kWheelRadius on children at (±0.8, −0.2, ±1.2) named "FrontLeft", "FrontRight", "RearLeft" and
// "RearRight". Each wheel's script drives its wheel by the time of the fixed step: the rear wheels
// take motor torque 400 for the first 3 s, every wheel brake torque 3000 from 3 s to 5 s, and from
// 5 s the rear wheels torque 150 with the front ones steered 20 degrees. The front-left wheel logs
// each fixed step: "Car step <n> pos (<x>, <y>, <z>) rpm <rpm> grounded <True|False> hit <name>".
#include <string>

namespace SampleGameVehicles
{
constexpr float kWheelRadius = 0.35F;
bool WriteCarGame(const std::string& folder, std::string* error);
} // namespace SampleGameVehicles
