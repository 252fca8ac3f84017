#pragma once
// A test game of network calls: a root "NetCalls" whose network view (scene view ID 1) synchronises
// nothing, with the script "NetCallsDriver" (the player scripts' fixture), and a camera. The script
// plays the role its environment names (see NetCallsFixture.cs).
#include <string>

namespace SampleGameNetCalls
{
bool WriteNetCallsGame(const std::string& folder, std::string* error);
} // namespace SampleGameNetCalls
