// Microphones over ALSA capture devices that read files the tests wrote: alike devices listed
// apart, an unlisted name recording from the default device, the length and frequency checks, a
// one-shot recording holding the file's samples and a looping one wrapping round.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Tests/Support/AlsaCaptureConfig.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Sample n of a device's file: every value of 16 bits once over 65536 samples, offset by the
// device's number so that devices can be told apart.
std::vector<int16_t> Pattern(int device, int count)
{
    std::vector<int16_t> samples(static_cast<size_t>(count));
    // 7919 is odd, so the products modulo 65536 do not repeat within 65536 samples. Device 1
    // starts where device 0 is at n = 1000: 7919000 modulo 65536 is 54680, stored as -10856.
    for (int n = 0; n < count; ++n)
        samples[size_t(n)] = int16_t(uint16_t(uint32_t(n + 1000 * device) * 7919u));
    return samples;
}

// A test calls Devices() first: it writes the files, starts the manager and sets m_Audio, which
// Record() and the checks go through. Record() notes each clip's ID so that TearDown() can destroy
// it.
class MicrophoneTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    // Devices named as given, each reading a file of its pattern 60 s long at 1000 Hz.
    void Devices(const std::vector<std::string>& descriptions)
    {
        std::vector<AlsaCaptureDevice> devices;
        for (size_t i = 0; i < descriptions.size(); ++i)
        {
            const std::string file = m_Folder.PathOf("mic" + std::to_string(i) + ".raw");
            ASSERT_TRUE(WriteRaw16(file, Pattern(int(i), 60000)));
            devices.push_back({"mic" + std::to_string(i), descriptions[i], file});
        }
        // The configuration has to be in place before the manager starts, as the manager lists the
        // devices it describes.
        m_Config = std::make_unique<AlsaCaptureConfig>(m_Folder.Path(), devices);
        ASSERT_TRUE(m_Manager.Start());
        m_Audio = m_Manager.Get();
        // Messages from starting up are dropped, so that a test can expect an empty log of its own
        // calls.
        m_Log.Clear();
    }
    void TearDown() override
    {
        // Taken down against the order of setting up: clips while the manager still runs, then the
        // manager, and only then the configuration its devices came from.
        AudioTestManager::DestroyLatestFirst(m_Clips);
        m_Manager.Stop();
        m_Config.reset();
        RuntimeStartupTest::TearDown();
    }
    AudioClip* Record(int device, bool loop, int seconds, int frequency)
    {
        const int id = m_Audio->StartRecord(device, loop, seconds, frequency);
        if (id == 0)
            return nullptr;
        // Noted before the cast, so that the object is destroyed even if it is no AudioClip.
        m_Clips.push_back(id);
        return dynamic_cast<AudioClip*>(Object::IDToPointer(id));
    }
    std::vector<float> Samples(const AudioClip& clip)
    {
        // One float for each sample frame is enough because the recordings have one channel.
        std::vector<float> samples(size_t(clip.GetSampleCount()));
        EXPECT_TRUE(clip.GetData(samples.data(), uint32_t(samples.size()), 0));
        return samples;
    }

    LogCapture m_Log;
    TemporaryFolder m_Folder;
    std::unique_ptr<AlsaCaptureConfig> m_Config;
    AudioTestManager m_Manager;
    // Null until Devices() has started the manager.
    AudioManager* m_Audio = nullptr;
    std::vector<int> m_Clips;
};

TEST_F(MicrophoneTest, AlikeDevicesAreListedApartAndAnUnlistedNameTakesTheDefault)
{
    Devices({"Desk Microphone", "Desk Microphone", "Headset", "Desk Microphone"});
    // The number counts the alike names before it, not the position in the list: the fourth device
    // is the third Desk Microphone and gets 2.
    const std::vector<std::string> expected = {"Desk Microphone", "Desk Microphone 1", "Headset", "Desk Microphone 2"};
    EXPECT_EQ(expected, m_Audio->GetRecordDevices());
    // The ID is the index in the list above, here 3 although the name ends in 2.
    EXPECT_EQ(3, m_Audio->GetMicrophoneDeviceIDFromName("Desk Microphone 2"));
    EXPECT_EQ(2, m_Audio->GetMicrophoneDeviceIDFromName("Headset"));
    EXPECT_EQ(0, m_Audio->GetMicrophoneDeviceIDFromName("Webcam")) << "no default chosen: driver 0";
    FMOD_GUID headset = {};
    ASSERT_EQ(FMOD_OK, m_Audio->GetFMODSystem()->getRecordDriverInfo(2, nullptr, 0, &headset));
    m_Audio->SetDefaultMicrophoneDriver(&headset);
    EXPECT_EQ(2, m_Audio->GetMicrophoneDeviceIDFromName(""));
    EXPECT_EQ(2, m_Audio->GetMicrophoneDeviceIDFromName("Webcam"));

    int lowest = -1, highest = -1;
    m_Audio->GetDeviceCaps(1, &lowest, &highest);
    EXPECT_EQ(1, lowest);
    EXPECT_EQ(384000, highest) << "what the kit can record into";
    EXPECT_EQ("", m_Log.Text());
}

TEST_F(MicrophoneTest, LengthIsCheckedBeforeFrequencyAndAnOverlongRecordingIsRefused)
{
    Devices({"Desk Microphone"});
    // The first row has both values wrong; that it gives the length message shows which check
    // comes first.
    const struct
    {
        int seconds, frequency;
        const char* error;
    } cases[] = {
        {0, 0, "Length of the recording must be greater than zero (0)"},
        {-5, 1000, "Length of the recording must be greater than zero (0)"},
        {1, 0, "Frequency must be greater than zero (0)"},
        {1, -8000, "Frequency must be greater than zero (0)"},
        // 2^31 - 1 Hz for 2 s of 16-bit samples overflows 32 bits.
        {2, 2147483647,
         "Failed to create sound clip for recording. result=37 (An invalid parameter was passed to this function. )"},
    };
    for (const auto& entry : cases)
    {
        m_Log.Clear();
        EXPECT_EQ(0, m_Audio->StartRecord(0, false, entry.seconds, entry.frequency));
        EXPECT_NE(std::string::npos, m_Log.Text().find(entry.error)) << entry.seconds << " s, " << entry.frequency;
        EXPECT_FALSE(m_Audio->IsRecording(0));
    }
}

TEST_F(MicrophoneTest, AOneShotRecordingHoldsTheDevicesSamplesAndEnds)
{
    Devices({"Desk Microphone", "Headset"});
    AudioClip* clip = Record(1, false, 2, 1000);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ("Microphone", std::string(clip->GetName()));
    EXPECT_EQ(2000, clip->GetSampleCount()) << "4000 bytes of 16-bit samples";
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_EQ(1000, clip->GetFrequency());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Without looping the recording stops by itself when the clip is full; the deadline keeps a
    // stalled device from hanging the test.
    while (m_Audio->IsRecording(1) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_FALSE(m_Audio->IsRecording(1));
    // A recording that ran to its end keeps its full length as position until EndRecord.
    EXPECT_EQ(2000u, m_Audio->GetRecordPosition(1));
    const std::vector<int16_t> file = Pattern(1, 2000);
    const std::vector<float> samples = Samples(*clip);
    // Exact comparison holds: a float represents every 16-bit integer, and dividing by 32768, a
    // power of two, loses nothing.
    for (size_t i = 0; i < file.size(); ++i)
        ASSERT_EQ(float(file[i]) / 32768.0f, samples[i]) << "sample " << i;
    EXPECT_TRUE(m_Audio->EndRecord(1));
    EXPECT_EQ("", m_Log.Text());
}

TEST_F(MicrophoneTest, ALoopingRecordingWrapsRoundUntilEnded)
{
    Devices({"Desk Microphone"});
    AudioClip* clip = Record(0, true, 1, 1000);
    ASSERT_NE(nullptr, clip);
    // Wait for the position to come round and move on past the start.
    uint32_t highest = 0, position = 0;
    bool wrapped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A position below the highest seen means a wrap: after 400 and 900, a reading of 100 sets
    // wrapped. Waiting for a position above 0 as well makes sure the new round has written
    // something at the start.
    while (!(wrapped && position > 0) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
        position = m_Audio->GetRecordPosition(0);
        wrapped = wrapped || position < highest;
        highest = std::max(highest, position);
    }
    // Checked again because the loop also ends at the deadline.
    ASSERT_TRUE(wrapped && position > 0);
    EXPECT_TRUE(m_Audio->IsRecording(0));
    // Ended before the samples are read, so that the clip no longer changes under the comparison.
    EXPECT_TRUE(m_Audio->EndRecord(0));
    EXPECT_FALSE(m_Audio->IsRecording(0));
    const uint32_t end = m_Audio->GetRecordPosition(0);
    EXPECT_EQ(0u, end) << "an ended recording has no position";
    // Sample i holds the file's sample of the last round that reached it: the first sample tells
    // how many rounds went by.
    const std::vector<int16_t> file = Pattern(0, 60000);
    const std::vector<float> samples = Samples(*clip);
    int rounds = -1;
    // Each round takes 1000 samples, so round k starts at file sample 1000 * k. The file's 60000
    // samples are all different, so only one k can match; a clip starting with -10856 / 32768 was
    // last begun in round 1.
    for (int k = 1; k < 60 && rounds < 0; ++k)
        if (float(file[size_t(k) * 1000]) / 32768.0f == samples[0])
            rounds = k;
    ASSERT_GT(rounds, 0) << "the start was recorded again";
    size_t written = 0;
    // Counts how far the newest round got. With rounds 1 and written 250, samples 0 to 249 are the
    // file's 1000 to 1249, and the rest must still be the file's 250 to 999 from the round before.
    while (written < samples.size() && samples[written] == float(file[size_t(rounds) * 1000 + written]) / 32768.0f)
        ++written;
    ASSERT_GT(written, 0u);
    for (size_t i = written; i < samples.size(); ++i)
        ASSERT_EQ(float(file[size_t(rounds - 1) * 1000 + i]) / 32768.0f, samples[i]) << "sample " << i;
}

TEST_F(MicrophoneTest, WithoutADeviceNothingIsListedOrRecorded)
{
    Devices({});
    EXPECT_TRUE(m_Audio->GetRecordDevices().empty());
    // -1 stands for no device, since 0 is the first driver's ID.
    EXPECT_EQ(-1, m_Audio->GetMicrophoneDeviceIDFromName("Desk Microphone"));
    EXPECT_FALSE(m_Audio->IsRecording(0));
    EXPECT_EQ(0u, m_Audio->GetRecordPosition(0));
}
} // namespace
