// The scripted fountain game through the windowed player at frames of 0.02 s: a script sets the
// emission rate, a burst, a cone shape, the start colour gradient and the stretched render mode of
// an idle system in frame 10 and counts its particles' collision events on a plane; the frames
// before and after, and the count against the same scene stepped frame by frame in this process.
#include <algorithm>
#include <regex>
#include <string>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/EndToEnd/ParticleFramesInProcess.h"
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleGameScriptedFountainWriter.h"

namespace
{
// The game's objects made here without its script and stepped as the player's frames step them,
// the script's settings made natively in its frame; the collision events the fountain held after
// each frame before frames, summed (the script logs in frame frames, before its particles move).
// The plane stands still, so the physics scene is not stepped.
int FountainEventsInProcess(int frames)
{
    int total = -1;
    {
        ParticleFramesInProcess world;
        TimeManager* time = &world.Time();
        SampleGameObjects::MadeObjects made;
        ScriptedFountainScene scene;
        if (MakeScriptedFountainScene(made, nullptr, nullptr, scene))
        {
            made.ActivateAndAddScripts(scene.roots);
            total = 0;
            // The player's first frame of game time is frame 0; scripts update before particles.
            for (int now = 0; now < frames; ++now)
            {
                time->Update();
                if (now == kScriptedFountainSetFrame)
                    SetScriptedFountainLikeItsScript(*scene.fountain);
                ParticleSystem::BeginUpdateAll();
                ParticleSystem::EndUpdateAll();
                total += int(scene.fountain->GetParticles().collisionEvents.size());
            }
            ParticleSystem::SyncJobs(true);
        }
        else
            ADD_FAILURE() << "cannot make the scene";
    }
    return total;
}

bool IsFountainRed(const uint8_t* p)
{
    return p[0] > 128 && p[1] < 64 && p[2] < 64;
}
bool IsFountainDark(const uint8_t* p)
{
    return p[0] < 16 && p[1] < 16 && p[2] < 16;
}

class ScriptedFountainGame : public ShadowedLightGame
{
};

TEST_F(ScriptedFountainGame, SettingsAScriptMakesInAFrameShowAfterItAndItsPlaneEventsAreTheSceneSteppedHere)
{
    const int frames = kScriptedFountainReportFrame + 1;
    const ProgramResult result = RunWrittenGame("Fountain", frames, "9,12", &WriteScriptedFountainGame);
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    EXPECT_NE(std::string::npos, said.find("Fountain set rate 50 bursts 1 at 0.5 count 10 shape Cone angle 5 colour "
                                           "Gradient 1,0,0 mode Stretch\n"))
        << said;

    // Frame 9: nothing emitted yet, the whole frame is the camera's black.
    const GoldenImage at9 = ReadFrame(FramesOf("Fountain"), 9);
    ASSERT_EQ(kGoldenWidth, at9.width);
    int lit9 = 0;
    for (int y = 0; y < at9.height; ++y)
        for (int x = 0; x < at9.width; ++x)
            lit9 += IsFountainDark(at9.At(x, y)) ? 0 : 1;
    EXPECT_EQ(0, lit9);

    // Frame 12: the particles of frames 10 to 12, a few hundredths of a unit below the source, are
    // red (the gradient) and stretched along their fall to kScriptedFountainLengthScale times their
    // size (billboards would cover about their size, 0.2 units, some 6 pixels).
    const GoldenImage at12 = ReadFrame(FramesOf("Fountain"), 12);
    ASSERT_EQ(kGoldenWidth, at12.width);
    const GoldenPixel source = GoldenPixelOf(kScriptedFountainCamera, 60.0F, kScriptedFountainSource);
    const GoldenPixel below =
        GoldenPixelOf(kScriptedFountainCamera, 60.0F, kScriptedFountainSource - Vector3f(0.0F, 0.05F, 0.0F));
    const GoldenPixel unit =
        GoldenPixelOf(kScriptedFountainCamera, 60.0F, kScriptedFountainSource - Vector3f(0.0F, 1.0F, 0.0F));
    const double pixelsPerUnit = unit.y - source.y;
    ASSERT_GT(pixelsPerUnit, 20.0);
    EXPECT_TRUE(IsFountainRed(at12.At(int(below.x), int(below.y))))
        << int(at12.At(int(below.x), int(below.y))[0]) << " " << int(at12.At(int(below.x), int(below.y))[1]);
    int top = at12.height, bottom = -1;
    for (int y = 0; y < at12.height; ++y)
        if (IsFountainRed(at12.At(int(source.x), y)))
        {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    const double length = (bottom - top + 1) / pixelsPerUnit;
    EXPECT_GT(length, 0.5 * kScriptedFountainLengthScale * kScriptedFountainSize) << top << " " << bottom;
    EXPECT_LT(length, 1.5 * kScriptedFountainLengthScale * kScriptedFountainSize + 0.2) << top << " " << bottom;

    // The count the script logged is the scene's stepped here, and the burst and the rate both
    // reached the plane in time.
    const std::regex line("Fountain events (\\d+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(said, match, line)) << said;
    const int logged = std::stoi(match[1]);
    const int here = FountainEventsInProcess(kScriptedFountainReportFrame);
    EXPECT_EQ(here, logged);
    EXPECT_GT(here, kScriptedFountainBurstCount + 10);
}
} // namespace
