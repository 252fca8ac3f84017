#pragma once
// The sample game's data folder as a built game has it: "globalgamemanagers" (the default settings
// managers and the script manager listing "SampleGame.dll"), "globalgamemanagers.assets" (the
// preload table and the script assets), "level0" (the first scene: a camera looking at a turning
// cube, a directional light, a smaller cube moved with the arrow keys, the render settings, and
// the scene's own assets), and the managed runtime with the engine's and the game's assemblies.
// Every file goes through the test writers of the format, so it loads through the real readers.
//
// The object model must be up (the scene is built from engine objects in memory); main thread.
// The objects made for the files are destroyed again before it returns.
#include <string>

// Names the scripts are stored under ("SampleGame.Turner", "SampleGame.ArrowKeyMover").
extern const char kSampleGameTurnerScript[];
extern const char kSampleGameMoverScript[];
// The rate the turning cube's script turns it at, in degrees per second.
constexpr float kSampleGameTurnerDegreesPerSecond = 90.0F;

struct SampleGameOptions
{
    // Turning cubes beside the first, in a grid behind it (a frame benchmark's load); each has the
    // turning script.
    int extraTurners = 0;
    // Every quality level without vertical sync, so frames follow one another unpaced (for timing).
    bool unpacedFrames = false;
    // Symbolic links to the runtime's files in place of copies (faster for temporary folders).
    bool linkRuntime = false;
};

// False, with the reason in error, when a file cannot be written or the scene does not hold together.
bool WriteSampleGame(const std::string& folder, const SampleGameOptions& options, std::string* error);
