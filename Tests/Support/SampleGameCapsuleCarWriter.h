#pragma once
// A 2D game of a car on a track and a bullet at a wall, under the default gravity: a camera at
// (0, 0, -10); "Track", an edge collider on y 0 from x -30 to 60 with a vertex every 2; "Car", a
// body at (0, 1) whose collider is a lying capsule 2 by 0.4 (its driver), on two wheel joints to
// "Rear" and "Front", circles of radius 0.4 at (-0.7, 0.4) and (0.7, 0.4), each joint's motor
// turning its wheel at -360 degrees a second (clockwise: the car drives towards +x); "Wall", a
// static 0.1 by 2 box at (-20, 5); "Bullet", a continuous circle of radius 0.1 at (-24, 5) that its
// script fires at the wall at 200 m a second. Car and Bullet carry the player scripts'
// "CapsuleCarReporter". The runtime's files are linked.
#include <string>

constexpr float kCapsuleCarWheelRadius = 0.4f;
constexpr float kCapsuleCarMotorDegrees = -360.0f;
constexpr float kCapsuleCarWallX = -20.0f;
constexpr float kCapsuleCarWallHalfWidth = 0.05f;
constexpr float kCapsuleCarBulletRadius = 0.1f;

bool WritePhysics2DCapsuleCarGame(const std::string& folder, std::string* error);
