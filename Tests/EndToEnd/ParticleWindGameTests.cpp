// The particle wind game played headless by the player at frames of 0.02 s: a world-space emitter
// carried along +x hands its velocity to the particles it emits, and a directional wind zone
// blowing along +z speeds each of them downwind by its strength for every second of its age; the
// particles a script reads back show both.
#include <filesystem>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameParticleWindWriter.h"

namespace
{
class ParticleWindGameHeadless : public SampleGameHeadless
{
};

TEST_F(ParticleWindGameHeadless, ParticlesKeepTheEmittersVelocityAndDriftDownwind)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteParticleWindGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "151"});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    const std::regex line("Wind frame ([0-9]+) particles ([0-9]+) youngest (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) "
                          "oldest (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\n");
    int lines = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        ++lines;
        const double t = std::stoi((*it)[1]) * 0.02;
        EXPECT_NEAR(10.0 * t, std::stoi((*it)[2]), 2.0) << (*it)[0];
        // The youngest was born this frame or the last, with the emitter's velocity.
        EXPECT_NEAR(kParticleWindEmitterSpeed, std::stod((*it)[3]), 0.05) << (*it)[0];
        EXPECT_NEAR(kParticleWindStrength * std::stod((*it)[5]), std::stod((*it)[4]), 0.05) << (*it)[0];
        // The oldest has drifted downwind for its whole age.
        const double age = std::stod((*it)[8]);
        EXPECT_GT(age, t - 0.2) << (*it)[0];
        EXPECT_NEAR(kParticleWindStrength * age, std::stod((*it)[7]), 0.05) << (*it)[0];
    }
    EXPECT_EQ(6, lines) << log;
}
} // namespace
