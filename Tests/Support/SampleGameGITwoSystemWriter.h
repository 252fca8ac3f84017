#pragma once
// A game whose scene holds two real-time GI systems side by side in one atlas, for showing that a
// system whose data cannot be read stays dark while the other is lit.
#include <string>

// The two systems are copies of the facing-patch system (an emitting patch and a receiving one, at
// texels (2, y) and (3, y) of one 8 x 8 atlas), system 0 at row kGITwoSystemGameRows[0] emitting
// (1, 0.5, 0.25), system 1 at row kGITwoSystemGameRows[1] emitting (0.25, 0.5, 1); both receivers
// have albedo 0.8 and see half of their emitter. Their files lie in the scene's GI folder
// ("GI/level0" in the data folder). The root "GI Texels" carries the player script
// "GITwoSystemTexels", which turns the GI's synchronous mode on and at frame 15 logs, for every
// "Tavlo GI SystemTex RGBM" texture, "GITwoSystemTexels <width>x<height>" and then, per system,
// " system <i> <emitter r g b a> <receiver r g b a>" in bytes. The runtime's files are linked.
inline constexpr int kGITwoSystemGameRows[2] = {3, 5};
bool WriteGITwoSystemGame(const std::string& folder, std::string* error);
// The path of system `system`'s file of that extension ("rsc.sse", "ecm", "caw", ...) in the game's
// data folder, and its path relative to the GI folder as the player's messages name it.
std::string GITwoSystemGameFile(const std::string& folder, int system, const std::string& extension);
std::string GITwoSystemGameRelativeFile(int system, const std::string& extension);
// The hash of system `system`'s data as the player's messages write it.
std::string GITwoSystemGameHash(int system);
