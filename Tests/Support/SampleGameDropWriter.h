#pragma once
// A 2D game of bodies dropped on two grounds, under the default gravity: a camera at (0, 0, -10);
// "Floor", a polygon collider whose one path is the box from x -10 to 0 with its top at y 0; "Rail",
// an edge collider through (0, 1), (3, 1), (5, 1), (7, 1), (10, 1), so that three columns stand on
// its inner vertices. Ten columns at the x of kDropGameColumns each hold "BoxN" (a 1 by 1 box,
// dropped from 3 above its ground) and above it "BallN" (a circle of radius 0.5, from 5 above),
// N the column's index; all twenty carry the player scripts' "Effector2DReporter". The runtime's
// files are linked.
#include <string>

constexpr int kDropGameColumnCount = 10;
constexpr float kDropGameColumns[kDropGameColumnCount] = {-9.0f, -7.0f, -5.0f, -3.0f, -1.0f,
                                                          1.5f,  3.0f,  5.0f,  7.0f,  8.5f};
// The ground's top under a column: the floor's left of 0, the rail's right of it.
constexpr float DropGameGroundTop(float x)
{
    return x < 0.0f ? 0.0f : 1.0f;
}

bool WritePhysics2DDropGame(const std::string& folder, std::string* error);
