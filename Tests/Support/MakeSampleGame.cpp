// Writes the sample game's data folder that tools/play runs Lumbrel on (see MakeSampleGameScene.h).
// Usage: MakeSampleGame <data folder>.
#include <cstdio>
#include <string>

#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/MakeSampleGameScene.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeSampleGame <data folder>\n");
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
    if (!WriteSampleGame(argv[1], SampleGameOptions(), &error))
    {
        fprintf(stderr, "MakeSampleGame: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
