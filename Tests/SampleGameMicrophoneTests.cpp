// The player records: a headless game whose script records a second from an unlisted microphone
// (the default, ALSA's first capture device, reading a file of a 1 kHz tone) and plays the
// recording back, heard in the output file of ALSA's default device.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AlsaCaptureConfig.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class SampleGameMicrophone : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

TEST_F(SampleGameMicrophone, AScriptRecordsTheDefaultMicrophoneAndPlaysTheRecordingBack)
{
    // Ten seconds of the tone at 8 kHz on the first device; silence on the second.
    std::vector<int16_t> tone(80000), silence(80000, 0);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lrint(0.5 * 32767.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 8000.0)));
    ASSERT_TRUE(WriteRaw16(m_Folder.PathOf("tone.raw"), tone));
    ASSERT_TRUE(WriteRaw16(m_Folder.PathOf("silence.raw"), silence));
    const std::string played = m_Folder.PathOf("played.raw");
    const std::string configuration = m_Folder.WriteFile(
        "alsa.conf", AlsaCaptureConfiguration({{"mic0", "Desk Microphone", m_Folder.PathOf("tone.raw")},
                                               {"mic1", "Desk Microphone", m_Folder.PathOf("silence.raw")}},
                                              played));
    std::string error;
    ASSERT_TRUE(WriteAudioScriptGame(m_Folder.PathOf("Game_Data"), &error, "MicrophoneEcho")) << error;
    ProgramOptions run;
    run.environment = {{"HOME", m_Folder.PathOf("home")},
                       {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                       {"ALSA_CONFIG_PATH", configuration},
                       {"DISPLAY", ":255"},
                       {"TAVLO_LOG_FILE", ""}};
    run.timeoutSeconds = 120;
    const ProgramResult result =
        RunProgram(m_Executable,
                   {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "2000"}, run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* line :
         {"MicrophoneEcho devices Desk Microphone, Desk Microphone 1, Played file",
          "MicrophoneEcho caps 1 to 384000 Hz", "Length of the recording must be greater than zero (0)",
          "MicrophoneEcho no length gives null", "MicrophoneEcho clip Microphone 8000 samples 8000 Hz, recording True",
          "MicrophoneEcho recorded 8000 samples", "MicrophoneEcho ended"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;

    // The recording is heard at the tone's level on both sides once it has been recorded, a second
    // in (the speaker's own clip may be heard for its first frames, before its script stops it).
    const std::vector<float> file = ReadRawStereo16(played);
    size_t first = 24000;
    while (2 * first < file.size() && std::fabs(file[2 * first]) <= 1e-3f)
        ++first;
    const size_t window = 9600; // 0.2 s: 200 whole cycles
    ASSERT_GE(file.size() / 2, first + 2400 + window) << "the recording was not heard\n" << log;
    // The mixer's linear interpolation from 8 kHz passes the tone at sinc²(1/8) of its level.
    const double sinc = std::sin(M_PI / 8.0) / (M_PI / 8.0);
    for (int side = 0; side < 2; ++side)
        EXPECT_NEAR(0.5 * sinc * sinc, StereoToneAmplitude(file, first + 2400, window, 1000, side), 0.01)
            << "side " << side;
}
} // namespace
