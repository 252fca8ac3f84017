// A game of 2D effectors played by the player: a wind tunnel (an area effector with drag, its angle
// turned with it) carries two balls of different masses, and a magnet (a point effector with
// inverse-linear falloff) swings a third back and forth through its centre; over 300 fixed steps
// their positions follow a step-by-step integration of the same forces.
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameEffectorsWriter.h"

namespace
{
// The solver's steps, in single precision: the force the effector gave after the previous step
// moves the body, then the effector's update computes the next one from where it stands and drags
// its velocity. The first step only begins the contact.
struct Integrated2D
{
    float x, v, force = 0.0f;
    void Step(float h, float inverseMass, float drag, float (*forceAt)(float))
    {
        v = v + h * (inverseMass * force);
        x = x + h * v;
        force = forceAt(x);
        if (drag > 0.0f)
            v = (1.0f / (1.0f + drag * h)) * v;
    }
};

float Wind(float)
{
    return kEffectorGameWind;
}

// Towards the magnet's centre at x 0: the magnitude over the distance, the distance raised to 1.
float Pull(float x)
{
    const float distance = std::fabs(x);
    if (distance < 1.1920929e-07f)
        return 0.0f;
    return (x / distance) * kEffectorGamePull / std::max(distance, 1.0f);
}

TEST_F(SampleGameHeadless, WindTunnelAndMagnetMoveTheirBallsAsTheirForcesIntegrate)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DEffectorsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "320"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex line("Effector2DReporter (\\w+) steps ([0-9]+) x (-?[0-9.E+-]+) y (-?[0-9.E+-]+)\n");
    std::map<std::pair<std::string, int>, std::pair<double, double>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[{(*it)[1], std::stoi((*it)[2])}] = {std::stod((*it)[3]), std::stod((*it)[4])};
    ASSERT_EQ(9u, seen.size()) << log;

    const float h = 0.02f;
    const struct
    {
        const char* name;
        float x, y, inverseMass, drag;
        float (*force)(float);
    } balls[] = {{"Light", -15.0f, 1.0f, 1.0f, kEffectorGameDrag, &Wind},
                 {"Heavy", -15.0f, -1.0f, 0.5f, kEffectorGameDrag, &Wind},
                 {"Iron", 5.0f, 20.0f, 1.0f, 0.0f, &Pull}};
    for (const auto& ball : balls)
    {
        Integrated2D reference{ball.x, 0.0f};
        for (int step = 1; step <= 300; ++step)
        {
            reference.Step(h, ball.inverseMass, ball.drag, ball.force);
            if (step % 100 != 0)
                continue;
            const auto found = seen.find({ball.name, step});
            ASSERT_NE(seen.end(), found) << ball.name << " " << step << "\n" << log;
            EXPECT_NEAR(reference.x, found->second.first, 2e-3) << ball.name << " " << step;
            EXPECT_NEAR(ball.y, found->second.second, 1e-3) << ball.name << " " << step;
        }
    }
    // The wind carried both balls on, the lighter further; the magnet's ball swung through.
    const double light = seen[{"Light", 300}].first, heavy = seen[{"Heavy", 300}].first;
    EXPECT_GT(light, heavy + 1.0);
    EXPECT_GT(heavy, -12.0);
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace
