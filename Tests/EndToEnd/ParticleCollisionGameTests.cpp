// The particle collision game through the headless player at frames of 0.02 s: streams of particles
// bouncing on a box of the 3D world and on one of the 2D world, their collision messages reaching
// the scripts of both the systems and the boxes with the events the scripts read back, and a
// trigger box killing a third stream; against the same scene stepped frame by frame in this process.
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <utility>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/EndToEnd/ParticleFramesInProcess.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameObjectsWriter.h"
#include "Tests/Support/SampleGameParticleCollisionWriter.h"

namespace
{
// Events by frame, of one system.
using EventsByFrame = std::map<int, int>;

struct InProcessRun
{
    EventsByFrame rain3D, rain2D;
    int count3D = 0, count2D = 0, doomedCount = -1, doomedEmitted = 0;
};

// The game's objects made here without scripts and stepped as the player's frames step them: the
// clock advanced by the player's frame step, then the particle systems' update; the events each
// system holds after every frame up to frames. The world's colliders stand still, so the physics
// scene is not stepped.
InProcessRun PlayInProcess(int frames)
{
    InProcessRun run;
    {
        ParticleFramesInProcess world;
        TimeManager* time = &world.Time();
        SampleGameObjects::MadeObjects made;
        ParticleCollisionScene scene;
        if (MakeParticleCollisionScene(made, nullptr, nullptr, nullptr, scene))
        {
            made.ActivateAndAddScripts(scene.roots);
            // Frames counted as the player counts them: its scene's load resets its clock, so its
            // first frame of game time is frame 0.
            for (int now = 0; now <= frames; ++now)
            {
                time->Update();
                ParticleSystem::BeginUpdateAll();
                ParticleSystem::EndUpdateAll();
                if (const size_t n = scene.rain3D->GetParticles().collisionEvents.size())
                    run.rain3D[now] = int(n);
                if (const size_t n = scene.rain2D->GetParticles().collisionEvents.size())
                    run.rain2D[now] = int(n);
                if (now == kParticleCollisionReportFrame)
                {
                    run.count3D = int(scene.rain3D->GetParticleCount());
                    run.count2D = int(scene.rain2D->GetParticleCount());
                    run.doomedCount = int(scene.doomed->GetParticleCount());
                }
                run.doomedEmitted = std::max(run.doomedEmitted, int(scene.doomed->GetParticleCount()));
            }
            ParticleSystem::SyncJobs(true);
        }
        else
            ADD_FAILURE() << "cannot make the scene";
    }
    return run;
}
} // namespace

class ParticleCollisionGame : public SampleGameHeadless
{
};

TEST_F(ParticleCollisionGame, CollisionAndTriggerCountsOfThePlayerAreThoseOfTheSceneSteppedHere)
{
    std::string error;
    ASSERT_TRUE(WriteParticleCollisionGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const int frames = kParticleCollisionReportFrame + 1;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    // Each message of a system's particles hitting a box reaches the system's script, then the
    // box's, and both read the same events (the list grown to exactly their count).
    std::map<std::pair<std::string, std::string>, EventsByFrame> said;
    const std::regex line("Collisions (\\w+) other (\\w+) frame (\\d+) events (\\d+) listed (\\d+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        EXPECT_EQ((*it)[4], (*it)[5]) << it->str();
        EventsByFrame& events = said[{(*it)[1].str(), (*it)[2].str()}];
        EXPECT_EQ(0u, events.count(std::stoi((*it)[3]))) << "twice in a frame: " << it->str();
        events[std::stoi((*it)[3])] = std::stoi((*it)[4]);
    }
    ASSERT_EQ(4u, said.size()) << log;
    const EventsByFrame& rain3D = said[{"Rain3D", "Box3D"}];
    const EventsByFrame& rain2D = said[{"Rain2D", "Box2D"}];
    EXPECT_EQ(rain3D, (said[{"Box3D", "Rain3D"}]));
    EXPECT_EQ(rain2D, (said[{"Box2D", "Rain2D"}]));

    // The same scene stepped here: a second's stream of 20 a second, all of it still there after
    // 3 s; the sink had particles to kill and killed them all.
    const InProcessRun here = PlayInProcess(frames);
    const int stream = here.count3D;
    EXPECT_GE(stream, int(kParticleCollisionRate) - 1);
    EXPECT_EQ(stream, here.count2D);
    EXPECT_EQ(0, here.doomedCount);
    EXPECT_GT(here.doomedEmitted, 0);

    // The stream's first particle falls 2.4 units onto the box in 0.7 s: its first hit is 35
    // frames in, and every particle hits.
    for (const EventsByFrame* events : {&rain3D, &rain2D})
    {
        ASSERT_FALSE(events->empty());
        EXPECT_NEAR(36, events->begin()->first, 3) << log;
        int total = 0;
        for (const auto& [frame, n] : *events)
            total += n;
        EXPECT_GE(total, stream);
    }

    // After 3 s every particle still lives, and none is below the box tops (the particles' centres
    // rest a radius above them, in 2D within the world's contact margin); the trigger took the
    // whole third stream and told its script of each particle as it entered.
    const std::regex particles("Particles (\\w+) count (\\d+) lowest (-?[0-9.]+)\n");
    std::map<std::string, std::pair<int, float>> left;
    for (std::sregex_iterator it(log.begin(), log.end(), particles), end; it != end; ++it)
        left[(*it)[1].str()] = {std::stoi((*it)[2]), std::stof((*it)[3])};
    ASSERT_EQ(2u, left.size()) << log;
    for (const char* name : {"Rain3D", "Rain2D"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(stream, left[name].first);
        EXPECT_GE(left[name].second, kParticleCollisionTop);
    }
    EXPECT_EQ(1u, Count(log, "Triggered Doomed entered " + std::to_string(stream) + " count 0\n")) << log;

    // The player's systems held the events of the scene stepped here, in the same frames.
    EXPECT_EQ(here.rain3D, rain3D);
    EXPECT_EQ(here.rain2D, rain2D);
}
