#pragma once
// Sounds for the audio tests, written with libsndfile: a sine as 16-bit WAV or as Ogg Vorbis
// (through libvorbisenc), in memory; and an ALSA configuration that makes the default playback
// device a file, so that what the kit plays can be read back without a sound card.
#include <cstdint>
#include <string>
#include <vector>

enum class TestSoundFormat
{
    kWav16,
    kOggVorbis
};

// The sine's samples, mono, at rate.
std::vector<float> MakeSine(float frequency, float amplitude, int rate, int frames);
// The samples encoded in the format; empty when the encoder refuses.
std::vector<uint8_t> EncodeTestSound(const std::vector<float>& mono, int rate, TestSoundFormat format);
// The audio kit's sound bank holding the sounds' bytes as its sub-sounds, in order.
std::vector<uint8_t> MakeTestSoundBank(const std::vector<std::vector<uint8_t>>& sounds);
// An ".asoundrc" for HOME: the default PCM writes its raw samples to rawPath over the null device.
std::string AlsaFileConfiguration(const std::string& rawPath);
// The raw 16-bit stereo samples of such a file as floats, interleaved.
std::vector<float> ReadRawStereo16(const std::string& rawPath);

// While it lives, ALSA's default playback device is the file rawPath: an ".asoundrc" in a HOME of
// its own (folder/"home"), read anew (ALSA keeps the configuration it read first); HOME and ALSA's
// configuration are put back when it goes.
class AlsaFileOutput
{
public:
    AlsaFileOutput(const std::string& folder, const std::string& rawPath);
    ~AlsaFileOutput();
    AlsaFileOutput(const AlsaFileOutput&) = delete;
    AlsaFileOutput& operator=(const AlsaFileOutput&) = delete;

private:
    std::string m_SavedHome;
    bool m_HadHome = false;
};

// The amplitude of the tone of this frequency in frames [from, from + frames) of 48 kHz stereo
// samples' left (channel 0) or right (1) side, by correlating with the tone over the window: a sine
// that fills the window in whole cycles is read at its amplitude, other sounds of the mix count
// little.
double StereoToneAmplitude(const std::vector<float>& stereo, size_t from, size_t frames, float frequency,
                           int channel = 0);
