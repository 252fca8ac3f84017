// The particle trigger game through the headless player at frames of 0.02 s: a burst of trailing,
// sheet-animated particles falls into a trigger box that kills them as they enter and reports them to
// the system's script, and each death starts the death sub-emitter's burst where it happened.
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameParticleTriggerWriter.h"

class ParticleTriggerGame : public SampleGameHeadless
{
};

TEST_F(ParticleTriggerGame, TheGateReportsEveryEnteringParticleOnceAndEachDeathStartsTheEmbersBurst)
{
    std::string error;
    ASSERT_TRUE(WriteParticleTriggerGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result =
        Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(kParticleTriggerReportFrame + 1)});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    // The burst falls 2.4 units (to a radius above the gate's top) in 0.7 s, together: one message
    // lists all of it entering, and none of it is left by frame 100. The embers' system has no
    // trigger, so its script hears nothing; it holds one burst per death.
    const std::regex line("Tally (\\w+) reports (\\d+) entered (\\d+) count (\\d+)\n");
    int seen = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++seen)
    {
        const std::string name = (*it)[1];
        SCOPED_TRACE(name);
        const bool sparks = name == "Sparks";
        ASSERT_TRUE(sparks || name == "Embers") << it->str();
        EXPECT_EQ(sparks ? 1 : 0, std::stoi((*it)[2]));
        EXPECT_EQ(sparks ? kParticleTriggerSparks : 0, std::stoi((*it)[3]));
        EXPECT_EQ(sparks ? 0 : kParticleTriggerSparks * kParticleTriggerChildBurst, std::stoi((*it)[4]));
    }
    EXPECT_EQ(2, seen) << log;
}
