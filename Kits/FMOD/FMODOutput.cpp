#include "Kits/FMOD/FMODOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace FMOD
{
namespace
{
class NullOutput : public Output
{
public:
    explicit NullOutput(int rate) : m_Rate(rate), m_Start(std::chrono::steady_clock::now()) {}
    bool Write(const float*, uint32_t frames) override
    {
        m_Frames += frames;
        const auto due = m_Start + std::chrono::duration<double>(double(m_Frames) / double(m_Rate));
        std::this_thread::sleep_until(due);
        return true;
    }

private:
    int m_Rate;
    std::chrono::steady_clock::time_point m_Start;
    uint64_t m_Frames = 0;
};

class AlsaOutput : public Output
{
public:
    ~AlsaOutput() override
    {
        if (m_Pcm != nullptr)
        {
            snd_pcm_drain(m_Pcm);
            snd_pcm_close(m_Pcm);
        }
    }
    bool Open(const std::string& device, int rate, uint32_t blockFrames, int blockCount, std::string* reason)
    {
        int error = snd_pcm_open(&m_Pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        if (error < 0)
        {
            m_Pcm = nullptr;
            *reason = std::string("cannot open \"") + device + "\": " + snd_strerror(error);
            return false;
        }
        const unsigned latency =
            unsigned(std::max(1.0, 1e6 * double(blockFrames) * double(std::max(blockCount, 2)) / double(rate)));
        error = snd_pcm_set_params(m_Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, unsigned(rate), 1,
                                   latency);
        if (error < 0)
        {
            *reason = std::string("cannot set up \"") + device + "\": " + snd_strerror(error);
            return false;
        }
        m_Rate = rate;
        m_Ahead = std::chrono::duration<double>(double(latency) * 1e-6);
        m_BlockSeconds = double(blockFrames) / double(rate);
        return true;
    }
    bool Write(const float* stereo, uint32_t frames) override
    {
        m_Buffer.resize(size_t(frames) * 2);
        for (size_t i = 0; i < m_Buffer.size(); ++i)
            m_Buffer[i] = ToPCM16(stereo[i]);
        const int16_t* at = m_Buffer.data();
        snd_pcm_uframes_t left = frames;
        // With room for the whole block the write cannot wait for the device: if it is slow, the
        // thread was held up (a busy host), and the pacing catches up rather than start anew.
        const bool roomForBlock = snd_pcm_avail_update(m_Pcm) >= snd_pcm_sframes_t(frames);
        const auto begun = std::chrono::steady_clock::now();
        while (left > 0)
        {
            snd_pcm_sframes_t written = snd_pcm_writei(m_Pcm, at, left);
            if (written < 0)
            {
                // An underrun or a suspend: recover once and go on, else give up on the block.
                if (snd_pcm_recover(m_Pcm, int(written), 1) < 0)
                    return false;
                continue;
            }
            at += written * 2;
            left -= snd_pcm_uframes_t(written);
        }
        Pace(frames, !roomForBlock && std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() >
                                          0.25 * m_BlockSeconds);
        return true;
    }

private:
    // A device that takes frames without waiting for them to play (ALSA's file plugin over null)
    // would let the mixer run ahead of real time without bound: the DSP clock would leave the
    // game's clock behind and the file would grow by minutes a second. Such a device is held to
    // real time from its first block on, that block ahead, so that a voice started at any time
    // lands within a block of where the wall clock puts it. A device that waited for room paces
    // the mixer itself: the mark moves to a buffer past where it is, so neither the device's wait
    // and this one add up nor its clock's drift makes this wait.
    void Pace(uint32_t frames, bool deviceWaited)
    {
        const auto now = std::chrono::steady_clock::now();
        m_Frames += frames;
        const std::chrono::duration<double> queued(double(m_Frames) / double(m_Rate));
        if (m_Frames == frames || deviceWaited)
        {
            const auto ahead = m_Frames == frames ? m_Ahead : 2 * m_Ahead;
            m_Start = std::chrono::time_point_cast<std::chrono::steady_clock::duration>(now - queued + ahead);
            return;
        }
        std::this_thread::sleep_until(
            m_Start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(queued - m_Ahead));
    }

    snd_pcm_t* m_Pcm = nullptr;
    int m_Rate = 48000;
    double m_BlockSeconds = 0;
    std::chrono::duration<double> m_Ahead{0};
    std::chrono::steady_clock::time_point m_Start;
    uint64_t m_Frames = 0;
    std::vector<int16_t> m_Buffer;
};
} // namespace

Output* Output::Open(FMOD_OUTPUTTYPE type, const std::string& device, int rate, uint32_t blockFrames, int blockCount,
                     std::string* reason)
{
    if (type == FMOD_OUTPUTTYPE_NOSOUND)
        return new NullOutput(rate);
    if (type != FMOD_OUTPUTTYPE_ALSA && type != FMOD_OUTPUTTYPE_AUTODETECT)
    {
        *reason = "this output type is not available";
        return nullptr;
    }
    AlsaOutput* alsa = new AlsaOutput();
    if (!alsa->Open(device.empty() ? "default" : device, rate, blockFrames, blockCount, reason))
    {
        delete alsa;
        return nullptr;
    }
    return alsa;
}

int16_t ToPCM16(float sample)
{
    const float held = sample >= -1.0f ? (sample <= 1.0f ? sample : 1.0f) : (sample < -1.0f ? -1.0f : 0.0f);
    return int16_t(std::lrint(held * 32767.0f));
}

std::vector<std::string> Output::AlsaDevices()
{
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return names;
    for (void** hint = hints; *hint != nullptr; ++hint)
    {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        // No direction means both.
        if (name != nullptr && (direction == nullptr || strcmp(direction, "Output") == 0))
            names.emplace_back(name);
        free(name);
        free(direction);
    }
    snd_device_name_free_hint(hints);
    const auto found = std::find(names.begin(), names.end(), "default");
    if (found != names.end())
        std::rotate(names.begin(), found, found + 1);
    return names;
}
} // namespace FMOD
