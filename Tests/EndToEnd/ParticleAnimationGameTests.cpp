// The particle animation game played headless by the player at frames of 0.02 s: an Animator's
// clip raises a particle system's emission rate and its start colour's red byte by their property
// paths, and a script reads the particles back: as many as the rising rate emits, the newest in
// the red of its moment, both held once the clip ends.
#include <filesystem>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameParticleAnimationWriter.h"

namespace
{
class ParticleAnimationGameHeadless : public SampleGameHeadless
{
};

// Particles emitted by time t at the clip's rate, held at its end value afterwards.
double EmittedBy(double t)
{
    const double seconds = kParticleAnimationSeconds, from = kParticleAnimationRateFrom;
    const double slope = (kParticleAnimationRateTo - from) / seconds;
    const double within = std::min(t, seconds);
    return from * within + 0.5 * slope * within * within + kParticleAnimationRateTo * std::max(0.0, t - seconds);
}

TEST_F(ParticleAnimationGameHeadless, AnAnimatedRateAndColourShowInTheParticlesAScriptReads)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteParticleAnimationGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "151"});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    const std::regex line("Emitter frame ([0-9]+) particles ([0-9]+) newest red (-?[0-9]+)\n");
    int lines = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        ++lines;
        const double t = std::stoi((*it)[1]) * 0.02;
        const int count = std::stoi((*it)[2]), red = std::stoi((*it)[3]);
        // A frame of emission either side: the animator and the particles step in one frame.
        const double frame = kParticleAnimationRateTo * 0.02 + 1.0;
        EXPECT_NEAR(EmittedBy(t), count, frame) << (*it)[0];
        const double wantRed =
            kParticleAnimationRedTo * std::min(t, double(kParticleAnimationSeconds)) / kParticleAnimationSeconds;
        EXPECT_NEAR(wantRed, red, kParticleAnimationRedTo * 0.04 + 1.0) << (*it)[0];
    }
    EXPECT_EQ(6, lines) << log;
}
} // namespace
