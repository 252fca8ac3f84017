#pragma once
// A test game of one networked cube: a root "NetCube" whose network view (scene view ID 1, reliable
// delta-compressed) observes its transform, with the script "NetCubeDriver" (the player scripts'
// fixture), and a camera. The script plays the role its environment names (see NetCubeFixture.cs).
#include <string>

namespace SampleGameNetCube
{
bool WriteNetCubeGame(const std::string& folder, std::string* error);
} // namespace SampleGameNetCube
