// The fireworks game through the headless player at frames of 0.02 s: rockets whose deaths set off
// sparks in the rocket colour, and a hose pouring onto a floor whose script hears each collision
// and reads its events through the managed runtime; against the same scene stepped frame by frame
// in this process; and frame 60 of the same game drawn by the windowed player under a private X
// server, against its golden image.
#include <cmath>
#include <map>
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
#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameFireworksWriter.h"
#include "Tests/Support/SampleGameObjectsWriter.h"

namespace
{
// The floor's collisions of one frame: how many events, and their mean intersection.
struct FloorHits
{
    int events = 0;
    Vector3f mean;
};
using HitsByFrame = std::map<int, FloorHits>;

struct FireworksRun
{
    HitsByFrame floor;
    int sparks = -1;
    int colour[3] = {-1, -1, -1};
    int rocketsLeft = -1;
};

// The game's objects made here without scripts and stepped as the player's frames step them (the
// clock by the player's frame step, then the particle systems' update); the world's colliders
// stand still, so the physics scene is not stepped.
FireworksRun PlayFireworksInProcess(int frames)
{
    FireworksRun run;
    {
        ParticleFramesInProcess world;
        TimeManager* time = &world.Time();
        SampleGameObjects::MadeObjects made;
        FireworksScene scene;
        if (MakeFireworksScene(made, nullptr, nullptr, nullptr, scene))
        {
            made.ActivateAndAddScripts(scene.roots);
            for (int now = 0; now <= frames; ++now)
            {
                time->Update();
                ParticleSystem::BeginUpdateAll();
                ParticleSystem::EndUpdateAll();
                const ParticleSystemParticles& hose = scene.hose->GetParticles();
                if (const size_t n = hose.collisionEvents.size())
                {
                    FloorHits& hits = run.floor[now];
                    hits.events = int(n);
                    Vector3f sum(0, 0, 0);
                    for (size_t i = 0; i < n; ++i)
                        sum += hose.collisionEvents[i].intersection;
                    hits.mean = sum / float(n);
                }
                if (now == kFireworksReportFrame)
                {
                    run.sparks = int(scene.sparks->GetParticleCount());
                    run.rocketsLeft = int(scene.rocket->GetParticleCount());
                    if (run.sparks > 0)
                    {
                        const ColorRGBA32 c = scene.sparks->GetParticles().Colors()[0];
                        run.colour[0] = c.r, run.colour[1] = c.g, run.colour[2] = c.b;
                    }
                }
            }
            ParticleSystem::SyncJobs(true);
        }
        else
            ADD_FAILURE() << "cannot make the scene";
    }
    return run;
}
} // namespace

class FireworksGame : public SampleGameHeadless
{
};

TEST_F(FireworksGame, SparksAndFloorHitsOfThePlayerAreThoseOfTheSceneSteppedHere)
{
    std::string error;
    ASSERT_TRUE(WriteFireworksGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const int frames = kFireworksReportFrame + 1;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    // One message a frame reaches the floor's script while the hose's particles land, numbered in
    // order, each with the events it read.
    HitsByFrame said;
    const std::regex line("Hose hit Floor by Hose frame (\\d+) call (\\d+) events (\\d+) at (-?[0-9.]+) "
                          "(-?[0-9.]+) (-?[0-9.]+)\n");
    int calls = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        EXPECT_EQ(++calls, std::stoi((*it)[2])) << it->str();
        const int frame = std::stoi((*it)[1]);
        EXPECT_EQ(0u, said.count(frame)) << "twice in a frame: " << it->str();
        said[frame] = {std::stoi((*it)[3]), Vector3f(std::stof((*it)[4]), std::stof((*it)[5]), std::stof((*it)[6]))};
    }
    ASSERT_FALSE(said.empty()) << log;

    const FireworksRun here = PlayFireworksInProcess(frames);
    // The hose's first particle falls 2.5 units in about 0.71 s (frame 36) and every particle of the
    // second's stream lands on the floor's top, under the hose.
    ASSERT_FALSE(here.floor.empty());
    EXPECT_NEAR(36, here.floor.begin()->first, 3);
    int total = 0;
    for (const auto& [frame, hits] : here.floor)
    {
        total += hits.events;
        EXPECT_NEAR(3.0F, hits.mean.x, 1e-3F) << frame;
        EXPECT_NEAR(kFireworksFloorTop, hits.mean.y, 0.15F) << frame;
    }
    EXPECT_GE(total, int(kFireworksHoseRate) - 1);

    // The player's floor heard, frame for frame, the events of the scene stepped here, where they were.
    ASSERT_EQ(here.floor.size(), said.size()) << log;
    for (const auto& [frame, hits] : here.floor)
    {
        SCOPED_TRACE(frame);
        ASSERT_EQ(1u, said.count(frame));
        const FloorHits& heard = said.at(frame);
        EXPECT_EQ(hits.events, heard.events);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(hits.mean[k], heard.mean[k], 2e-3F) << k;
    }

    // Every rocket died after its second and each death set off its burst of sparks, white times
    // the rocket colour that they inherit; the player's sparks are the same.
    EXPECT_EQ(0, here.rocketsLeft);
    EXPECT_EQ(kFireworksRockets * kFireworksSparksPerRocket, here.sparks);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(int(kFireworksRocketColor[k]), here.colour[k]) << k;
    const std::string sparks = "Sparks Sparks count " + std::to_string(here.sparks) + " colour " +
                               std::to_string(here.colour[0]) + " " + std::to_string(here.colour[1]) + " " +
                               std::to_string(here.colour[2]) + "\n";
    EXPECT_EQ(1u, Count(log, sparks)) << log;
}

class FireworksGameWindowed : public WindowedParticleGame
{
};

// Frame 60, 0.2 s after the rockets died: their sparks in the rocket colour spread around where the
// rockets ended, and the hose's blue stream stands in a column above the floor, the first of it on
// the floor's top; the rest of the frame is the black background.
TEST_F(FireworksGameWindowed, FrameSixtyShowsTheSparksAndTheStreamOnTheFloor)
{
    const ProgramResult result = RunWrittenGame("fireworks", 61, "60", &WriteFireworksGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = Captured("fireworks", 60);
    ASSERT_EQ(kGoldenWidth, frame.width);
    ASSERT_EQ(kGoldenHeight, frame.height);
    const Vector3f camera(0.0F, 0.0F, -10.0F);
    // Counts the pixels of a world box's screen rectangle that pass the test.
    const auto count = [&](const Vector3f& low, const Vector3f& high, bool (*test)(const uint8_t*))
    {
        const GoldenPixel a = GoldenPixelOf(camera, 60.0F, low), b = GoldenPixelOf(camera, 60.0F, high);
        int n = 0;
        for (int y = std::max(0, int(std::min(a.y, b.y))); y < std::min(kGoldenHeight, int(std::max(a.y, b.y))); ++y)
            for (int x = std::max(0, int(std::min(a.x, b.x))); x < std::min(kGoldenWidth, int(std::max(a.x, b.x))); ++x)
                n += test(frame.At(x, y)) ? 1 : 0;
        return n;
    };
    const auto rocketColoured = [](const uint8_t* p) { return p[0] > 200 && p[1] > 110 && p[1] < 210 && p[2] < 90; };
    const auto blue = [](const uint8_t* p) { return p[2] > 200 && p[0] < 100; };
    const auto dark = [](const uint8_t* p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; };
    // The rockets end about 1.45 units up from their launch, within a unit of their column.
    const float top = kFireworksLaunchY + kFireworksRocketSpeed * kFireworksRocketLife - 0.25F * 9.81F;
    EXPECT_GT(count(Vector3f(-3.5F, top - 1.5F, 0.0F), Vector3f(-0.5F, top + 1.5F, 0.0F), rocketColoured), 20)
        << result.output << result.errors;
    EXPECT_EQ(0, count(Vector3f(1.0F, -4.0F, 0.0F), Vector3f(5.0F, 3.0F, 0.0F), rocketColoured));
    // The stream: on the floor and above it, under the hose.
    EXPECT_GT(count(Vector3f(2.7F, kFireworksFloorTop, 0.0F), Vector3f(3.3F, kFireworksFloorTop + 0.3F, 0.0F), blue),
              10);
    EXPECT_GT(count(Vector3f(2.7F, kFireworksFloorTop + 0.3F, 0.0F), Vector3f(3.3F, kFireworksHoseY, 0.0F), blue), 10);
    EXPECT_EQ(0, count(Vector3f(2.7F, kFireworksFloorTop - 1.5F, 0.0F), Vector3f(3.3F, kFireworksFloorTop - 0.3F, 0.0F),
                       blue));
    EXPECT_GT(count(Vector3f(-5.0F, -3.5F, 0.0F), Vector3f(-4.0F, -3.0F, 0.0F), dark), 0);

    const std::string name = "fireworks-frame-0060";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = FramesOf("fireworks") + "/frame-0060.png";
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// A particle's light joins the frame's lights: the wall behind the lantern's particle is lit red
// around it, within the light's range, and stays black beyond; without the lights module, or away
// from the particle, the unlit wall is black.
TEST_F(FireworksGameWindowed, AParticlesLightLightsTheWallBehindItWithinItsRange)
{
    GoldenImage frames[2];
    for (int lights = 0; lights < 2; ++lights)
    {
        const std::string name = lights ? "lantern" : "dark";
        const ProgramResult result = RunWrittenGame(name, 11, "10",
                                                    [lights](const std::string& folder, std::string* error)
                                                    { return WriteParticleLightsGame(folder, lights != 0, error); });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        frames[lights] = Captured(name, 10);
        ASSERT_EQ(kGoldenWidth, frames[lights].width);
    }
    const Vector3f camera(0.0F, 0.0F, -10.0F);
    const auto at = [&](const GoldenImage& frame, float x, float y)
    {
        const GoldenPixel p = GoldenPixelOf(camera, 60.0F, Vector3f(x, y, kParticleLightsWallZ));
        return frame.At(int(p.x), int(p.y));
    };
    // Half a unit beside the particle, on the wall 1 unit behind it.
    for (const Vector3f& near : {Vector3f(0.5F, 0.0F, 0), Vector3f(0.0F, -0.5F, 0), Vector3f(-0.4F, 0.4F, 0)})
    {
        SCOPED_TRACE(testing::Message() << near.x << " " << near.y);
        const uint8_t* lit = at(frames[1], near.x, near.y);
        EXPECT_GT(int(lit[0]), 60) << int(lit[0]) << " " << int(lit[1]) << " " << int(lit[2]);
        EXPECT_LT(int(lit[1]), 20);
        EXPECT_LT(int(lit[2]), 20);
        const uint8_t* dark = at(frames[0], near.x, near.y);
        EXPECT_LT(int(dark[0]), 20) << int(dark[0]);
    }
    // Beyond the light's range from the particle.
    const uint8_t* far = at(frames[1], 3.5F, 2.0F);
    EXPECT_LT(int(far[0]), 20) << int(far[0]);
}
