// The wind zone game played headless by the player at frames of 0.02 s: a script reads the zone's
// stored settings and writes its strength, and one still particle, pushed by the directional zone
// along its forward axis, speeds up by the pulsed strength every frame and moves by its velocity;
// once the script deactivates the zone, the next frame adds no wind.
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameWindZoneWriter.h"

namespace
{
class WindZoneGameHeadless : public SampleGameHeadless
{
};

struct ParticleReading
{
    double v[3];
    double p[3];
};

// The particles' pulse of the main strength at a time since the scene loaded (default magnitude
// and frequency): 1 + 0.5 x 0.333 x (cos a + cos 0.375a + cos 0.05a), a = pi / 100 x time.
double Pulse(double time)
{
    const double a = time * 3.1415927 * 0.01;
    return 1.0 + 0.5 * 0.333 * (std::cos(a) + std::cos(0.375 * a) + std::cos(0.05 * a));
}

TEST_F(WindZoneGameHeadless, AParticleDriftsAlongTheZoneUntilTheZoneGoes)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteWindZoneGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "66"});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Wind settings 0 7.500 1.000 0.250 0.500 0.010\n")) << log;
    EXPECT_EQ(1u, Count(log, "Wind written 1 0 3.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "Wind off " + std::to_string(kWindZoneGameOffFrame) + "\n")) << log;

    const std::regex line("Wind particle ([0-9]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) "
                          "(-?[0-9.]+)\n");
    std::map<int, ParticleReading> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        ParticleReading& r = frames[std::stoi((*it)[1])];
        for (int i = 0; i < 3; ++i)
        {
            r.v[i] = std::stod((*it)[2 + i]);
            r.p[i] = std::stod((*it)[5 + i]);
        }
    }
    ASSERT_EQ(9u, frames.size()) << log;
    const double dt = 0.02;
    for (const auto& [frame, r] : frames)
    {
        // Only along the wind.
        EXPECT_NEAR(0.0, r.v[1], 1e-4) << frame;
        EXPECT_NEAR(0.0, r.v[2], 1e-4) << frame;
        EXPECT_NEAR(0.0, r.p[1], 1e-4) << frame;
        EXPECT_NEAR(0.0, r.p[2], 1e-4) << frame;
    }
    const int off = kWindZoneGameOffFrame;
    // While the zone blows, each frame adds strength x pulse x dt.
    for (int frame = 56; frame <= off; ++frame)
        EXPECT_NEAR(kWindZoneGameStrength * Pulse(frame * dt) * dt, frames[frame].v[0] - frames[frame - 1].v[0], 1e-4)
            << frame;
    // The particle has been pushed for k frames, moving by each frame's new velocity: its distance
    // is the pushes summed, dt x dv x (1 + 2 + ... + k).
    const double dv = kWindZoneGameStrength * Pulse(off * dt) * dt;
    const double k = std::round(frames[off].v[0] / dv);
    EXPECT_GT(k, 50.0);
    EXPECT_NEAR(dt * dv * k * (k + 1.0) / 2.0, frames[off].p[0], 1e-3);
    // Once the zone is gone no frame adds wind: the particle keeps its speed and moves by it.
    for (int frame = off + 1; frame <= 63; ++frame)
    {
        EXPECT_EQ(frames[off].v[0], frames[frame].v[0]) << frame;
        EXPECT_NEAR(frames[frame].v[0] * dt, frames[frame].p[0] - frames[frame - 1].p[0], 2e-5) << frame;
    }
}
} // namespace
