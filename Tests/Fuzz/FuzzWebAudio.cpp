// A download's body made into a clip as a script's WWW.GetAudioClip makes it, on a running audio
// kit (the null output): the first byte picks the url's type (WAV, Ogg Vorbis, a tracker module,
// AIFF), whether the clip streams in realtime and whether it stays compressed; the next byte how
// much arrives a step. The download grows step by step, the clip is asked whether it can play
// after each, plays once it can, and is mixed while the rest arrives and after the download is
// done; a realtime Ogg Vorbis clip reads the growing bytes on the kit's stream thread meanwhile.
// Seeds are the tests' sound writer's WAV and Ogg Vorbis and its tracker modules, whole and
// damaged.
#include <algorithm>
#include <mutex>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/TrackerModuleWriter.h"

namespace
{
const char* const kUrls[] = {"http://host/a.wav", "http://host/a.ogg", "http://host/a.xm", "http://host/a.aiff"};

// A download whose bytes arrive as the harness lets them; the clip owns it once taken.
class GrowingDownload : public IWWWStream
{
public:
    explicit GrowingDownload(const fuzz::Bytes& bytes) : m_Bytes(bytes) {}
    bool IsDone() const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done;
    }
    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    uint64_t GetCapacity() const override { return m_Bytes.size(); }
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    size_t GetPartialSize() const override { return m_Arrived; }
    // Step more bytes in; true once all of them have arrived (and the download is done).
    bool Arrive(size_t more)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Arrived = std::min(m_Bytes.size(), m_Arrived + more);
        m_Done = m_Arrived == m_Bytes.size();
        return m_Done;
    }

private:
    mutable std::mutex m_Mutex;
    const fuzz::Bytes m_Bytes;
    size_t m_Arrived = 0;
    bool m_Done = false;
};

AudioManager* s_Audio = nullptr;

void Mix(int blocks)
{
    float block[2 * 512];
    for (int i = 0; i < blocks; ++i)
        s_Audio->GetFMODSystem()->MixBlock(block, 512);
}

void WriteSeeds(const std::string& folder)
{
    const std::vector<float> sine = MakeSine(440, 0.5f, 22050, 22050);
    const std::vector<uint8_t> wav = EncodeTestSound(sine, 22050, TestSoundFormat::kWav16);
    const std::vector<uint8_t> ogg = EncodeTestSound(sine, 22050, TestSoundFormat::kOggVorbis);
    std::vector<uint8_t> damagedOgg = ogg;
    for (size_t i = 200; i < damagedOgg.size(); i += 997)
        damagedOgg[i] ^= 0x5A;
    std::vector<uint8_t> damagedWav = wav;
    damagedWav[40] = 0xFF; // the data chunk's size, far beyond the bytes
    damagedWav[43] = 0x7F;
    const std::vector<uint8_t> xm = MakeTestTrackerModule(TestTrackerKind::kXM, 16, 8);
    std::vector<uint8_t> lyingXm = xm;
    lyingXm[kTestXMSampleLengthOffset(8) + 2] = 0x7F; // a sample far longer than the module
    const std::vector<uint8_t> mod = MakeTestTrackerModule(TestTrackerKind::kMOD, 16);
    const struct
    {
        const char* name;
        uint8_t url;
        const std::vector<uint8_t>* bytes;
    } sounds[] = {{"xm", 2, &xm},
                  {"xm-lying", 2, &lyingXm},
                  {"mod-as-xm", 2, &mod},
                  {"wav", 0, &wav},
                  {"ogg", 1, &ogg},
                  {"ogg-damaged", 1, &damagedOgg},
                  {"wav-damaged", 0, &damagedWav},
                  {"ogg-cut", 1, nullptr},
                  {"xm-of-wav", 2, &wav}};
    const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + std::min<size_t>(ogg.size(), 3000));
    for (const auto& s : sounds)
    {
        const std::vector<uint8_t>& bytes = s.bytes != nullptr ? *s.bytes : cut;
        // Whole, realtime, compressed: the ways a script asks for the clip.
        for (uint8_t flags : {0, 8, 16})
        {
            fuzz::Bytes seed{uint8_t(s.url | flags), 7};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            fuzz::WriteSeed(folder, std::string(s.name) + "-" + std::to_string(flags), seed);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    s_Audio = fuzz::StartRuntimeWithNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t selector = input.Byte();
    const size_t piece = (size_t(input.Byte()) + 1) * 256;
    const fuzz::Bytes body = input.Rest();
    if (body.empty() || s_Audio->GetFMODSystem() == nullptr)
        return 0;
    auto* download = new GrowingDownload(body);
    const bool realtime = (selector & 8) != 0;
    const bool compressed = (selector & 16) != 0;
    AudioClip clip(kMemBaseObject, kCreateObjectDefault);
    if (!clip.InitStream(download, kUrls[selector % 4], realtime, compressed, FMOD_SOUND_TYPE_UNKNOWN))
    {
        delete download;
        return 0;
    }
    // At most 64 steps however small the pieces, then a few more blocks once everything is in.
    const size_t step = std::max(piece, body.size() / 64 + 1);
    SoundChannel channel;
    bool done = false;
    for (int steps = 0; steps < 70; ++steps)
    {
        done = done || download->Arrive(step);
        if (!channel.IsValid() && clip.ReadyToPlay())
            channel = clip.AllocateChannel(false, 0);
        s_Audio->Update();
        Mix(2);
        if (done && steps % 8 == 7)
            break;
    }
    if (FMOD::Channel* voice = channel.GetFMODChannel())
        voice->stop();
    clip.MainThreadCleanup();
    return 0;
}
