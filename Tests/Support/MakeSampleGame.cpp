// Writes the sample game's data folder that tools/play runs Lumbrel on (see MakeSampleGameScene.h).
// Usage: MakeSampleGame <data folder> [<further turning cubes>] [--refused-lit-shader-table]; with a
// count, the frame benchmark's form: that many more turning cubes, and frames not paced by vertical
// sync; with the switch, a lit shader whose stored program table the player refuses.
// MakeSampleGame <data folder> --falling-boxes <count>: the physics frame benchmark's form, that
// many boxes falling onto a ground, frames not paced by vertical sync. The game that
// tools/play runs (no count) has the falling crate beside its cubes, and the point and spot lights and
// the directional light's shadows, and a looping ambient hum.
// MakeSampleGame <data folder> --behaviour <class>: a camera and one object, "Scripted", with that
// behaviour of the player scripts' fixture assembly.
// MakeSampleGame <data folder> --game <name>: one of the tests' games that take no options (canvas,
// overlay, drive, ...: an unknown name lists them), for tools that run the player over more kinds of
// scene (tools/mutate-data, tools/play drive).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/SampleGameCapsuleCarWriter.h"
#include "Tests/Support/SampleGameClothWriter.h"
#include "Tests/Support/SampleGameDriveWriter.h"
#include "Tests/Support/SampleGameDropWriter.h"
#include "Tests/Support/SampleGameEffectorsWriter.h"
#include "Tests/Support/SampleGameEdgeJointsWriter.h"
#include "Tests/Support/SampleGameGIOverlayWriter.h"
#include "Tests/Support/SampleGameJointsWriter.h"
#include "Tests/Support/SampleGameLegacyParticleDropWriter.h"
#include "Tests/Support/SampleGameLegacyParticleSheetWriter.h"
#include "Tests/Support/SampleGameModuleViewsWriter.h"
#include "Tests/Support/SampleGameNavSurfaceWriter.h"
#include "Tests/Support/SampleGameParticleAnimationWriter.h"
#include "Tests/Support/SampleGameParticleCircleWriter.h"
#include "Tests/Support/SampleGameParticleScriptsWriter.h"
#include "Tests/Support/SampleGameParticleWindWriter.h"
#include "Tests/Support/SampleGamePoolWriter.h"
#include "Tests/Support/SampleGameRampWriter.h"
#include "Tests/Support/SampleGameShapesWriter.h"
#include "Tests/Support/SampleGameStackBounceWriter.h"
#include "Tests/Support/SampleGameTerrainPhysicsWriter.h"
#include "Tests/Support/SampleGameVehiclesWriter.h"
#include "Tests/Support/SampleGameWindZoneWriter.h"

namespace
{
int Fail(const char* what)
{
    fprintf(stderr, "MakeSampleGame: %s\n", what);
    return 1;
}

int WriteBehaviourGame(const char* folder, const char* className)
{
    RuntimeInitialize();
    if (!InitializeEngineNoGraphics())
        return Fail("the engine does not start");
    PhysicsGameObject scripted;
    scripted.name = "Scripted";
    scripted.classNames = {className};
    std::string error;
    if (!WritePhysicsGame(folder, {scripted}, &error))
        return Fail(error.c_str());
    return 0;
}
bool WriteAudioScriptGameWithDefaults(const std::string& folder, std::string* error)
{
    return WriteAudioScriptGame(folder, error);
}

bool WriteTextComponentsGameWithDefaults(const std::string& folder, std::string* error)
{
    return WriteTextComponentsGame(folder, error);
}

bool WriteTerrainGameWithDefaults(const std::string& folder, std::string* error)
{
    return WriteTerrainGame(folder, TerrainGameOptions(), error);
}

bool WriteParticleGameWithDefaults(const std::string& folder, std::string* error)
{
    return WriteParticleGame(folder, ParticleGameOptions(), error);
}

bool WriteAudioMixerGameRouted(const std::string& folder, std::string* error)
{
    return WriteAudioMixerGame(folder, true, error);
}

bool WriteAudioFilterGameLowPass(const std::string& folder, std::string* error)
{
    return WriteAudioFilterGame(folder, true, error);
}

bool WriteGIOverlayGameWithDefaults(const std::string& folder, std::string* error)
{
    return WriteGIOverlayGame(folder, error);
}

struct NamedGame
{
    const char* name;
    bool (*write)(const std::string& folder, std::string* error);
};

const NamedGame kNamedGames[] = {
    {"canvas", &WriteCanvasGame},
    {"overlay", &WriteOverlayGame},
    {"text-components", &WriteTextComponentsGameWithDefaults},
    {"physics2d-joints", &WritePhysics2DJointsGame},
    {"audio-script", &WriteAudioScriptGameWithDefaults},
    {"occlusion", &WriteOcclusionGame},
    {"drive", &SampleGameDrive::WriteDriveGameWithDefaults},
    {"joints", &WriteJointsGame},
    {"car", &SampleGameVehicles::WriteCarGame},
    {"cloth", &WriteClothFlagGame},
    {"wind-zone", &WriteWindZoneGame},
    {"terrain", &WriteTerrainGameWithDefaults},
    {"terrain-physics", &WriteTerrainPhysicsGame},
    {"nav-surface", &WriteNavSurfaceGame},
    {"particles", &WriteParticleGameWithDefaults},
    {"particle-scripts", &WriteParticleScriptsGame},
    {"particle-animation", &WriteParticleAnimationGame},
    {"particle-circle", &WriteParticleCircleGame},
    {"particle-wind", &WriteParticleWindGame},
    {"shape-emitters", &WriteShapeEmittersGame},
    {"module-views", &WriteModuleViewsGame},
    {"legacy-particle-drop", &WriteLegacyParticleDropGame},
    {"legacy-particle-sheet", &WriteLegacyParticleSheetGame},
    {"physics2d-effectors", &WritePhysics2DEffectorsGame},
    {"physics2d-drop", &WritePhysics2DDropGame},
    {"physics2d-pool", &WritePhysics2DPoolGame},
    {"physics2d-edge-joints", &WritePhysics2DEdgeJointsGame},
    {"physics2d-stack-bounce", &WritePhysics2DStackBounceGame},
    {"physics2d-capsule-car", &WritePhysics2DCapsuleCarGame},
    {"material-ramp", &SampleGameRamp::WriteMaterialRampGame},
    {"flare", &WriteFlareGame},
    {"halo", &WriteHaloGame},
    {"reflection-probe", &WriteReflectionProbeGame},
    {"audio-mixer", &WriteAudioMixerGameRouted},
    {"audio-filter", &WriteAudioFilterGameLowPass},
    {"gi-overlay", &WriteGIOverlayGameWithDefaults},
};

int WriteNamedGame(const char* folder, const char* name)
{
    for (const NamedGame& game : kNamedGames)
    {
        if (strcmp(game.name, name) != 0)
            continue;
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return Fail("the engine does not start");
        std::string error;
        if (!game.write(folder, &error))
            return Fail(error.c_str());
        return 0;
    }
    fprintf(stderr, "MakeSampleGame: no game named '%s'; the games:", name);
    for (const NamedGame& game : kNamedGames)
        fprintf(stderr, " %s", game.name);
    fprintf(stderr, "\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[2], "--behaviour") == 0)
        return WriteBehaviourGame(argv[1], argv[3]);
    if (argc == 4 && strcmp(argv[2], "--game") == 0)
        return WriteNamedGame(argv[1], argv[3]);
    SampleGameOptions options;
    if (argc >= 3 && strcmp(argv[argc - 1], "--refused-lit-shader-table") == 0)
    {
        options.refusedLitShaderTable = true;
        --argc;
    }
    char* end = nullptr;
    if (argc == 4 && strcmp(argv[2], "--falling-boxes") == 0)
    {
        options.fallingBoxes = int(strtol(argv[3], &end, 10));
        options.unpacedFrames = true;
        if (*end != 0 || options.fallingBoxes < 1 || options.fallingBoxes > 100000)
        {
            fprintf(stderr, "usage: MakeSampleGame <data folder> --falling-boxes <boxes, 1 to 100000>\n");
            return 2;
        }
        argc = 2;
    }
    else
        options.crate = argc == 2;
    options.lights = options.crate;
    // A quiet low hum loops from the start, heard through the camera's listener.
    options.audio = options.crate;
    options.loopedAudio = options.crate;
    options.audioFrequency = 220.0F;
    options.audioAmplitude = 0.1F;
    if (argc == 3)
    {
        options.extraTurners = int(strtol(argv[2], &end, 10));
        options.unpacedFrames = true;
    }
    if ((argc != 2 && argc != 3) ||
        (argc == 3 && (*end != 0 || options.extraTurners < 0 || options.extraTurners > 100000)))
    {
        fprintf(stderr, "usage: MakeSampleGame <data folder> [<further turning cubes, 0 to 100000>] "
                        "[--refused-lit-shader-table]\n");
        return 2;
    }
    // The scene is made of engine objects: the object model comes up as a player's does, without graphics.
    RuntimeInitialize();
    if (!InitializeEngineNoGraphics())
    {
        fprintf(stderr, "MakeSampleGame: the engine does not start\n");
        return 1;
    }
    std::string error;
    if (!WriteSampleGame(argv[1], options, &error))
    {
        fprintf(stderr, "MakeSampleGame: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
