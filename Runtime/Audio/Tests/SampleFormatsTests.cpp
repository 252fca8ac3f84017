#include "Runtime/Audio/sound/SampleFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The stored integer of sample i in the bytes of the format (24-bit sign-extended).
int32_t StoredInteger(FMOD_SOUND_FORMAT format, const std::vector<uint8_t>& bytes, size_t i)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return int8_t(bytes[i]);
    case FMOD_SOUND_FORMAT_PCM16:
    {
        int16_t value;
        std::memcpy(&value, &bytes[2 * i], 2);
        return value;
    }
    default:
    {
        const uint32_t raw = bytes[3 * i] | uint32_t(bytes[3 * i + 1]) << 8 | uint32_t(bytes[3 * i + 2]) << 16;
        return (raw & 0x800000u) != 0 ? int32_t(raw) - 0x1000000 : int32_t(raw);
    }
    }
}

// Each integer format stores a script's floats scaled, truncated toward zero and held to its range
// (full scale and past it, both ways, and NaN), and reads them back by the same scale: -0.5 gives
// exactly -0.5 again, the most negative value -1.0.
TEST(SampleFormatsTest, IntegerFormatsStoreTruncatedHeldValuesAndReadThemBackByTheirScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> written = {-0.5f, 0.25f, 1.0f, 2.0f, -1.0f, -3.0f, nan, 0.99999f, -0.00001f};
    struct Case
    {
        FMOD_SOUND_FORMAT format;
        uint32_t bytes;
        int32_t top;
        std::vector<int32_t> stored;
    };
    const Case cases[] = {
        {FMOD_SOUND_FORMAT_PCM8, 1, 128, {-64, 32, 127, 127, -128, -128, 0, 127, 0}},
        {FMOD_SOUND_FORMAT_PCM16, 2, 32768, {-16384, 8192, 32767, 32767, -32768, -32768, 0, 32767, 0}},
        {FMOD_SOUND_FORMAT_PCM24, 3, 8388608,
         {-4194304, 2097152, 8388607, 8388607, -8388608, -8388608, 0, 8388524, -83}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        ASSERT_EQ(c.bytes, audio::SampleBytes(c.format));
        std::vector<uint8_t> bytes(written.size() * c.bytes + 1, 0xEE);
        audio::FloatsToSamples(c.format, written.data(), uint32_t(written.size()), bytes.data());
        EXPECT_EQ(0xEE, bytes.back()) << "written past the samples";
        std::vector<float> read(written.size());
        audio::SamplesToFloats(c.format, bytes.data(), uint32_t(written.size()), read.data());
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ(c.stored[i], StoredInteger(c.format, bytes, i)) << "sample " << i;
            EXPECT_EQ(float(c.stored[i]) / float(c.top), read[i]) << "sample " << i;
        }
        EXPECT_EQ(-0.5f, read[0]);
        EXPECT_EQ(-1.0f, read[4]);
    }
}

// Floats pass unchanged both ways; compressed and unknown formats hold no samples to reach.
TEST(SampleFormatsTest, FloatsPassAsTheyAreAndOtherFormatsHoldNoSamples)
{
    const float written[] = {1.5f, -2.0f, 0.125f};
    float stored[3] = {}, read[3] = {};
    EXPECT_EQ(4u, audio::SampleBytes(FMOD_SOUND_FORMAT_PCMFLOAT));
    audio::FloatsToSamples(FMOD_SOUND_FORMAT_PCMFLOAT, written, 3, stored);
    audio::SamplesToFloats(FMOD_SOUND_FORMAT_PCMFLOAT, stored, 3, read);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(written[i], read[i]);
    for (FMOD_SOUND_FORMAT format : {FMOD_SOUND_FORMAT_NONE, FMOD_SOUND_FORMAT_PCM32, FMOD_SOUND_FORMAT_VORBIS})
        EXPECT_EQ(0u, audio::SampleBytes(format)) << int(format);
}

// A script's SetData of NaN stored NaN in a float sound (and infinities as full scale in the
// integer ones), which the mixer then summed into every voice's mix: every format stores them as
// silence and keeps the samples beside them.
TEST(SampleFormatsTest, NaNAndInfinitiesAreStoredAsSilenceInEveryFormat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Past a piece of eight, so that both the vector body and the tail of a copy are seen.
    const std::vector<float> written = {0.5f, nan, -infinity, 0.5f, infinity, -nan, 0.5f, 0.5f, nan, 0.5f, infinity};
    for (FMOD_SOUND_FORMAT format :
         {FMOD_SOUND_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCMFLOAT})
    {
        SCOPED_TRACE(int(format));
        std::vector<uint8_t> bytes(written.size() * audio::SampleBytes(format));
        audio::FloatsToSamples(format, written.data(), uint32_t(written.size()), bytes.data());
        std::vector<float> read(written.size());
        audio::SamplesToFloats(format, bytes.data(), uint32_t(written.size()), read.data());
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(std::isfinite(written[i]) ? 0.5f : 0.0f, read[i]) << "sample " << i;
    }
}
} // namespace
