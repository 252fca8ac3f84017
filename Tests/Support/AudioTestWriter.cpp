/*
 * Makes sound data for tests and measures what was played. Samples are encoded by libsndfile into
 * a GrowingFile in memory, and the results can be packed into a bank. For output, AlsaFileOutput
 * points ALSA's default device at a raw file while it exists; ReadRawStereo16 then loads that file
 * and StereoToneAmplitude finds the strength of one tone in it.
 */
#include "Tests/Support/AudioTestWriter.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
struct GrowingFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user)
{
    return sf_count_t(static_cast<GrowingFile*>(user)->bytes.size());
}

// A target before the start fails with -1 and leaves the position alone. One past the end is
// accepted, and a later write there fills the gap with zeros.
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    GrowingFile& file = *static_cast<GrowingFile*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = file.position + offset;
    else if (whence == SEEK_END)
        target = sf_count_t(file.bytes.size()) + offset;
    if (target < 0)
        return -1;
    file.position = target;
    return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user)
{
    GrowingFile& file = *static_cast<GrowingFile*>(user);
    const sf_count_t left = sf_count_t(file.bytes.size()) - file.position;
    // Gives at most what is left: with 10 bytes left a request for 16 returns 10, and at or past
    // the end it returns 0.
    const sf_count_t taken = count < left ? count : (left > 0 ? left : 0);
    memcpy(destination, file.bytes.data() + file.position, size_t(taken));
    file.position += taken;
    return taken;
}

sf_count_t Write(const void* source, sf_count_t count, void* user)
{
    GrowingFile& file = *static_cast<GrowingFile*>(user);
    // Grows only when the write passes the end, so the encoder can seek back and overwrite a
    // header in place without cutting off what follows.
    if (size_t(file.position + count) > file.bytes.size())
        file.bytes.resize(size_t(file.position + count));
    memcpy(file.bytes.data() + file.position, source, size_t(count));
    file.position += count;
    return count;
}

sf_count_t Tell(void* user)
{
    return static_cast<GrowingFile*>(user)->position;
}
} // namespace

std::vector<float> MakeSine(float frequency, float amplitude, int rate, int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * double(frequency) * double(i) / double(rate)));
    return samples;
}

std::vector<uint8_t> EncodeTestSound(const std::vector<float>& mono, int rate, TestSoundFormat format)
{
    GrowingFile file;
    SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format =
        format == TestSoundFormat::kWav16 ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // The encoder keeps a pointer to file, which must therefore outlive sound.
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr)
        return {};
    if (format == TestSoundFormat::kOggVorbis)
    {
        double quality = 0.9; // near transparent, so the decoded sine measures like the original
        // The quality has to be set before the first samples are written; afterwards the encoder
        // no longer takes it.
        sf_command(sound, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    const bool written = sf_writef_float(sound, mono.data(), sf_count_t(mono.size())) == sf_count_t(mono.size());
    // Closing writes the last Ogg pages and the final WAV header, so the bytes are complete only
    // after it. A short write gives an empty result instead of a partial sound.
    sf_close(sound);
    return written ? file.bytes : std::vector<uint8_t>();
}

// The exclamation mark replaces ALSA's own default device instead of merging with it. The file
// plug-in writes the samples without a header and passes them on to the null device, so no sound
// card is needed.
std::string AlsaFileConfiguration(const std::string& rawPath)
{
    return "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + rawPath + "\"\n  format \"raw\"\n}\n";
}

// The samples stay interleaved, left at even and right at odd indices. 32767 becomes 1. A file
// that cannot be opened gives an empty list.
std::vector<float> ReadRawStereo16(const std::string& rawPath)
{
    std::vector<float> samples;
    FILE* file = fopen(rawPath.c_str(), "rb");
    if (file == nullptr)
        return samples;
    int16_t block[4096];
    size_t read;
    while ((read = fread(block, sizeof(int16_t), 4096, file)) > 0)
        for (size_t i = 0; i < read; ++i)
            samples.push_back(float(block[i]) / 32767.0f);
    fclose(file);
    return samples;
}

std::vector<uint8_t> MakeTestSoundBank(const std::vector<std::vector<uint8_t>>& sounds)
{
    std::vector<uint8_t> bank = {'K', 'S', 'B', '1'};
    const auto word = [&bank](uint32_t value)
    {
        // Lowest byte first, whatever the machine's own order.
        for (int i = 0; i < 4; ++i)
            bank.push_back(uint8_t(value >> (8 * i)));
    };
    word(uint32_t(sounds.size()));
    // Offsets count from the start of the bank, past the 8-byte head and 8 bytes for each sound.
    // Two sounds of 100 and 50 bytes start at 24 and 124, and the bank is 174 bytes long.
    uint32_t offset = 8 + 8 * uint32_t(sounds.size());
    for (const std::vector<uint8_t>& sound : sounds)
    {
        word(offset);
        word(uint32_t(sound.size()));
        offset += uint32_t(sound.size());
    }
    for (const std::vector<uint8_t>& sound : sounds)
        bank.insert(bank.end(), sound.begin(), sound.end());
    return bank;
}

// The configuration file is written before HOME points to its folder. HOME belongs to the whole
// process, so two of these must not overlap unless the later one is destroyed first.
AlsaFileOutput::AlsaFileOutput(const std::string& folder, const std::string& rawPath)
{
    const std::string home = folder + "/home";
    mkdir(home.c_str(), 0755);
    FILE* file = fopen((home + "/.asoundrc").c_str(), "wb");
    if (file != nullptr)
    {
        const std::string configuration = AlsaFileConfiguration(rawPath);
        fwrite(configuration.data(), 1, configuration.size(), file);
        fclose(file);
    }
    const char* saved = getenv("HOME");
    // Kept apart from the text so that an unset HOME is unset again later, not left as an empty
    // string.
    m_HadHome = saved != nullptr;
    m_SavedHome = saved != nullptr ? saved : "";
    setenv("HOME", home.c_str(), 1);
    // Drops ALSA's cached configuration, so that the next device opened reads the files under the
    // new HOME.
    snd_config_update_free_global();
}

AlsaFileOutput::~AlsaFileOutput()
{
    if (m_HadHome)
        setenv("HOME", m_SavedHome.c_str(), 1);
    else
        unsetenv("HOME");
    snd_config_update_free_global();
}

// Correlates one channel with a cosine and a sine, so the tone's starting phase does not matter. A
// sine of amplitude 0.5 sums to 0.25 * frames, and 2 / frames brings it back to 0.5. That is exact
// over whole periods, such as 4800 frames for 440 Hz (44 periods); the rate is fixed at 48000. The
// list must hold 2 * (from + frames) samples.
double StereoToneAmplitude(const std::vector<float>& stereo, size_t from, size_t frames, float frequency, int channel)
{
    double inPhase = 0, quadrature = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * double(i) / 48000.0;
        inPhase += stereo[2 * (from + i) + size_t(channel)] * std::cos(phase);
        quadrature += stereo[2 * (from + i) + size_t(channel)] * std::sin(phase);
    }
    return frames != 0 ? 2.0 * std::sqrt(inPhase * inPhase + quadrature * quadrature) / double(frames) : 0.0;
}
