#pragma once
// A 2D game of an edge-collider ground and three joints, under the default gravity: a camera at
// (0, 0, -10); "Ground", an edge collider of ten points on y 0 from x -9 to 9, two apart; "Box0",
// "Box1", "Box2", 1 by 1 boxes dropped from y 3 at x -7 and 1 (over inner vertices) and -4; "Wheel",
// a circle of radius 0.5 at (4, 5) hinged at its centre with a motor of 90 degrees per second;
// "Slider", a 1 by 1 box at (7, 3) on a vertical slide from (7, 5) limited to translations 1 to
// 2.5; "Seeker", a 1 by 1 box at (0, 6) held by a target joint where it stands. All carry the
// player scripts' "EdgeJointsReporter". The runtime's files are linked.
#include <string>

constexpr int kEdgeGameBoxCount = 3;
constexpr float kEdgeGameBoxes[kEdgeGameBoxCount] = {-7.0f, -4.0f, 1.0f};

bool WritePhysics2DEdgeJointsGame(const std::string& folder, std::string* error);
