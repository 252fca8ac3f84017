/*
 * Sets an output type and driver names on an FMOD system, then compares the whole captured log
 * with the one line LogAudioOutput should write. A last test calls getDriverInfo directly to pin
 * how it fills a short buffer and rejects a bad index.
 */
#include <gtest/gtest.h>

#include "Kits/FMOD/FMODSystem.h"
#include "Platform/Linux/AudioOutputLinux.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using AudioOutputLinuxTest = LogCaptureTest;

TEST_F(AudioOutputLinuxTest, NamesTheOutputAndTheDriver)
{
    // NOSOUND and the raw value 14 must both fall back to "Unknown".
    const struct
    {
        FMOD_OUTPUTTYPE output;
        const char* name;
    } cases[] = {
        {FMOD_OUTPUTTYPE_OSS, "OSS"},         {FMOD_OUTPUTTYPE_ALSA, "ALSA"},
        {FMOD_OUTPUTTYPE_ESD, "ESD"},         {FMOD_OUTPUTTYPE_PULSEAUDIO, "PulseAudio"},
        {FMOD_OUTPUTTYPE_NOSOUND, "Unknown"}, {static_cast<FMOD_OUTPUTTYPE>(14), "Unknown"},
    };
    FMOD::System system;
    system.SetDriverNames({"default", "HDA Intel PCH: ALC3246 Analog (hw:0,0)"});
    for (const auto& c : cases)
    {
        // The log accumulates, so without this the second case would also see the first one's
        // line.
        m_Log.Clear();
        system.setOutput(c.output);
        // Index 1 selects the second driver name.
        LogAudioOutput(&system, 1);
        EXPECT_EQ(std::string("AudioManager: Using ") + c.name + ": HDA Intel PCH: ALC3246 Analog (hw:0,0)\n",
                  m_Log.Text());
    }
}

TEST_F(AudioOutputLinuxTest, UnknownDriverGivesAnEmptyName)
{
    FMOD::System system;
    system.setOutput(FMOD_OUTPUTTYPE_ALSA);
    LogAudioOutput(&system, 3);
    EXPECT_EQ("AudioManager: Using ALSA: \n", m_Log.Text());
}

TEST(FMODSystemTest, DriverNameIsCutToTheBufferAndTerminated)
{
    FMOD::System system;
    system.SetDriverNames({"abcdefgh"});
    // Filled with non-zero bytes so the terminator can only come from the call: five bytes hold
    // "abcd" and the null.
    char name[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(FMOD_OK, system.getDriverInfo(0, name, sizeof(name), nullptr));
    EXPECT_STREQ("abcd", name);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system.getDriverInfo(1, name, sizeof(name), nullptr));
}
} // namespace
