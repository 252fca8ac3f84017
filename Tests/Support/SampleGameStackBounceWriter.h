#pragma once
// A 2D game of a standing stack and a bouncing ball, under the default gravity: a camera at
// (0, 0, -10); "Ground", a static box collider 40 wide and 1 high with its top at y 0; ten unit
// boxes "Stack0" to "Stack9" standing exactly on each other at x kStackGameX, Stack0 on the ground;
// "Ball", a circle of radius 0.25 at x kBounceGameX whose bottom is kBounceGameDrop above the
// ground. Every body carries the player scripts' "StackBounceReporter", which gives the ball its
// bounciness of 0.5. The runtime's files are linked.
#include <string>

constexpr int kStackGameBoxCount = 10;
constexpr float kStackGameX = -3.0f;
constexpr float kBounceGameX = 3.0f;
constexpr float kBounceGameRadius = 0.25f;
constexpr float kBounceGameDrop = 2.0f;

bool WritePhysics2DStackBounceGame(const std::string& folder, std::string* error);
