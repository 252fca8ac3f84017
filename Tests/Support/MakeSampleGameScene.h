#pragma once
// The sample game's data folder as a built game has it: "globalgamemanagers" (every global manager
// with its defaults, the build settings listing one scene, and the script manager listing
// "SampleGame.dll"), "globalgamemanagers.assets" (the preload table and the script assets of
// "SampleGame.Turner" and "SampleGame.ArrowKeyMover"), "level0" (the first scene: a camera looking
// at a turning, checkered cube, a directional light, a smaller orange cube moved with the arrow
// keys, the render settings, and the scene's own assets: lit textured shader, textures decoded from
// PNG bytes, cube mesh, materials), and the managed runtime with the engine's and the game's
// assemblies.
// Every file goes through the test writers of the format, so it loads through the real readers.
//
// The object model must be up (the scene is built from engine objects in memory); main thread.
// The objects made for the files are destroyed again before it returns.
#include <string>

// The rate the turning cube's script turns it at, in degrees per second.
constexpr float kSampleGameTurnerDegreesPerSecond = 40.0F;

struct SampleGameOptions
{
    // Turning cubes beside the first, in a grid behind it (a frame benchmark's load); each has the
    // turning script.
    int extraTurners = 0;
    // Every quality level without vertical sync, so frames follow one another unpaced (for timing).
    bool unpacedFrames = false;
    // Symbolic links to the runtime's files in place of copies (faster for temporary folders).
    bool linkRuntime = false;
    // The lit shader's stored program table claims more bytes than its packed block can give, so
    // the player refuses the table and both cube materials draw with the error shader.
    bool refusedLitShaderTable = false;
    // A listener on the camera and, on an object of its own, a source that plays on awake a clip
    // of one second of a 1 kHz sine at 44.1 kHz (amplitude 0.5, Ogg Vorbis) from
    // "sharedassets0.resource" beside the scene's assets.
    bool audio = false;
    // The stored audio settings switch audio off.
    bool disableAudio = false;
};

// False, with the reason in error, when a file cannot be written or the scene does not hold together.
bool WriteSampleGame(const std::string& folder, const SampleGameOptions& options, std::string* error);
