// The file output's pacing: what the kit writes reaches ALSA's file plugin at the output's real time,
// from the first block on and after a write the file held up.
#include "Kits/FMOD/Tests/FMODTestFixtures.h"

namespace fmodtests
{
class PipedFileOutput
{
public:
    explicit PipedFileOutput(const std::string& path) : m_Path(path)
    {
        m_Made = mkfifo(path.c_str(), 0600) == 0;
        if (m_Made)
            m_Reader = std::thread([this] { Read(); });
    }
    ~PipedFileOutput()
    {
        Resume();
        if (m_Reader.joinable())
            m_Reader.join();
    }
    bool Made() const { return m_Made; }
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = true;
    }
    void Resume()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held = false;
        }
        m_Resumed.notify_all();
    }
    // What was played, once the output has closed.
    std::vector<float> Samples()
    {
        if (m_Reader.joinable())
            m_Reader.join();
        std::vector<float> samples;
        for (size_t i = 0; i + 1 < m_Bytes.size(); i += 2)
            samples.push_back(float(int16_t(m_Bytes[i] | (m_Bytes[i + 1] << 8))) / 32767.0f);
        return samples;
    }

private:
    void Read()
    {
        const int fd = open(m_Path.c_str(), O_RDONLY); // waits for the plugin's open
        if (fd < 0)
            return;
        fcntl(fd, F_SETPIPE_SZ, 4096);
        uint8_t chunk[1024];
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Resumed.wait(lock, [this] { return !m_Held; });
            }
            const ssize_t got = read(fd, chunk, sizeof(chunk));
            if (got <= 0)
                break;
            m_Bytes.insert(m_Bytes.end(), chunk, chunk + got);
        }
        close(fd);
    }
    std::string m_Path;
    bool m_Made = false;
    std::thread m_Reader;
    std::mutex m_Mutex;
    std::condition_variable m_Resumed;
    bool m_Held = false;
    std::vector<uint8_t> m_Bytes;
};

// Where the first two runs of sound after silence start in what was played.
std::vector<size_t> TwoOnsets(const std::vector<float>& played)
{
    std::vector<size_t> onsets;
    size_t at = 0;
    for (int n = 0; n < 2; ++n)
    {
        while (2 * at < played.size() && played[2 * at] == 0.0f)
            ++at;
        onsets.push_back(at);
        while (2 * at < played.size() && played[2 * at] != 0.0f)
            ++at;
    }
    return onsets;
}

// A device that takes blocks without waiting (the file over null) is held to real time from its
// first block: a voice started as the output opens and one started half a second later lie in what
// was played as far apart as they were started, within the mixer's blocks, also when a write of
// the device was slow in between (a busy host).
class FMODFileOutputPacingTest : public FMODPlaybackTest
{
protected:
    // Opens the output, plays the two voices (between runs after the first ended) and closes;
    // how far apart they were started.
    double PlayTwoVoices(const std::function<void()>& between)
    {
        EXPECT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
        EXPECT_EQ(FMOD_OK, m_System.setSoftwareFormat(kOutputRate));
        EXPECT_EQ(FMOD_OK, m_System.init(4));
        const std::vector<uint8_t> bytes =
            EncodeTestSound(std::vector<float>(kSourceRate / 10, 0.5f), kSourceRate, TestSoundFormat::kWav16);
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                                FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D, &info, &sound));
        FMOD::Channel* first = nullptr;
        const auto firstStarted = std::chrono::steady_clock::now();
        EXPECT_EQ(FMOD_OK, m_System.playSound(sound, false, &first));
        EXPECT_TRUE(first != nullptr && WaitUntilFinished(first));
        between();
        while (std::chrono::steady_clock::now() < firstStarted + std::chrono::milliseconds(500))
            std::this_thread::yield();
        FMOD::Channel* second = nullptr;
        const auto secondStarted = std::chrono::steady_clock::now();
        EXPECT_EQ(FMOD_OK, m_System.playSound(sound, false, &second));
        EXPECT_TRUE(second != nullptr && WaitUntilFinished(second));
        m_System.close();
        return std::chrono::duration<double>(secondStarted - firstStarted).count();
    }
    // Each voice starts with the next block mixed, and the first two blocks go out at once: the
    // first voice is up to a block early, the second up to a block late. A mixer that paused (after
    // its first blocks, or after a slow write) holds the later voice back less than the earlier.
    static void ExpectHeardAsStarted(double started, const std::vector<float>& played)
    {
        const std::vector<size_t> onsets = TwoOnsets(played);
        ASSERT_LT(2 * onsets[1], played.size()) << "the second voice was not heard";
        const double apart = double(onsets[1] - onsets[0]) / kOutputRate;
        const double block = 1024.0 / kOutputRate;
        EXPECT_GE(apart, started - 1.5 * block)
            << "the voices were started " << started << " s apart and heard " << apart << " s apart";
        EXPECT_LE(apart, started + 2.5 * block)
            << "the voices were started " << started << " s apart and heard " << apart << " s apart";
    }
};

TEST_F(FMODFileOutputPacingTest, FromTheFirstBlock)
{
    const double started = PlayTwoVoices([] {});
    ExpectHeardAsStarted(started, ReadRawStereo16(m_Raw));
}

TEST_F(FMODFileOutputPacingTest, AfterAWriteHeldUpByTheFile)
{
    PipedFileOutput pipe(m_Raw);
    ASSERT_TRUE(pipe.Made());
    const double started = PlayTwoVoices(
        [&]
        {
            // The plugin's writes wait on the full pipe for a tenth of a second.
            pipe.Hold();
            const auto held = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() < held + std::chrono::milliseconds(100))
                std::this_thread::yield();
            pipe.Resume();
        });
    ExpectHeardAsStarted(started, pipe.Samples());
}
} // namespace fmodtests
