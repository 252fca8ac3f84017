// The kit's built-in units: made by type with their parameters' ranges, measured against what
// they should do to a signal (a biquad's response, an echo's repeats, a reverb's decay time).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

#include "Kits/FMOD/FMODSystem.h"
#include "Kits/FMOD/FMODUnits.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
// The literal frame indices in the tests below are worked out at this rate: 24000 is 500 ms, 1920
// is 40 ms and 480 is 10 ms. A change here moves them all.
constexpr int kUnitRate = 48000;
constexpr double kUnitTestPi = 3.14159265358979323846;

// A unit's state driven directly, a block at a time, with no mixer thread in between.
class DrivenUnit
{
public:
    // The state is built at kUnitRate and handed the address of m_Lock, so the lock has to be
    // constructed before it.
    explicit DrivenUnit(FMOD_DSP_TYPE type)
        : m_Description(FMOD::BuiltinUnitDescription(type)), m_State{nullptr, FMOD::NewBuiltinUnitState(type, kUnitRate,
                                                                                                        &m_Lock)}
    {
    }
    // The release callback runs in the destructor's body, while m_Lock and m_State are still
    // alive.
    ~DrivenUnit()
    {
        if (m_Description != nullptr)
            m_Description->release(&m_State);
    }
    // Set and Run go through m_Description without a check, so this must hold before either is
    // called.
    bool Valid() const { return m_Description != nullptr && m_State.plugindata != nullptr; }
    // A refused value fails the test but does not stop it; the unit then runs on with whatever it
    // held.
    void Set(int index, float value) { EXPECT_EQ(FMOD_OK, m_Description->setparameter(&m_State, index, value)); }
    void Set(std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& [index, value] : values)
            Set(index, value);
    }
    // The mono signal through the unit as the left of a stereo pair (the right carries silence).
    std::vector<float> Run(const std::vector<float>& mono)
    {
        // The unit's state carries over from one Run to the next, so a second signal meets what
        // the first left behind. Tests that need a clean start make a new DrivenUnit.
        std::vector<float> out(mono.size());
        constexpr size_t kBlock = 1024;
        std::vector<float> in(2 * kBlock), processed(2 * kBlock);
        for (size_t at = 0; at < mono.size(); at += kBlock)
        {
            // The last block may be short: 4800 samples go through as four blocks of 1024 and one
            // of 704.
            const size_t frames = std::min(kBlock, mono.size() - at);
            for (size_t i = 0; i < frames; ++i)
            {
                in[2 * i] = mono[at + i];
                in[2 * i + 1] = 0;
            }
            m_Description->read(&m_State, in.data(), processed.data(), unsigned(frames), 2, 2);
            for (size_t i = 0; i < frames; ++i)
            {
                out[at + i] = processed[2 * i];
                // A unit that leaks its left channel into its right, or makes noise of its own,
                // fails here in whichever test runs it.
                EXPECT_EQ(0.0f, processed[2 * i + 1]) << "silence stays silence";
            }
        }
        return out;
    }

private:
    // Declared ahead of m_State because members are built in declaration order and destroyed in
    // reverse: the lock outlives the state that was given its address.
    std::recursive_mutex m_Lock;
    const FMOD_DSP_DESCRIPTION* m_Description;
    FMOD_DSP_STATE m_State;
};

// Needs at least one frame, since the first is written unconditionally.
std::vector<float> Impulse(size_t frames)
{
    std::vector<float> made(frames, 0.0f);
    made[0] = 1;
    return made;
}

// The amplitude of a steady sine of this frequency over the last second of a signal.
double ToneAmplitude(const std::vector<float>& signal, double frequency)
{
    // Half a second, 24000 frames, which the signal must at least hold or the subtraction below
    // wraps. It spans whole periods of the tones measured here (250 at 500 Hz), so a partial
    // period does not skew the sums.
    const size_t frames = kUnitRate / 2;
    const size_t from = signal.size() - frames;
    double re = 0, im = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        const double phase = 2 * kUnitTestPi * frequency * double(from + i) / kUnitRate;
        re += signal[from + i] * std::cos(phase);
        im += signal[from + i] * std::sin(phase);
    }
    // A sine of amplitude A correlates to A x frames / 2 whatever its phase, as hypot joins the
    // cosine and sine parts. At 0.5 that is 6000, and 2 x 6000 / 24000 gives 0.5 back.
    return 2 * std::hypot(re, im) / double(frames);
}

class FMODUnitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The output and the format are chosen before init, which starts the system with them. A
        // failed ASSERT here keeps the test body from running.
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(kUnitRate));
        ASSERT_EQ(FMOD_OK, m_System.init(4));
    }
    FMOD::System m_System;
};
} // namespace

TEST_F(FMODUnitsTest, AUnitIsMadeByTypeWithItsParametersAndTakesOnlyValuesInTheirRanges)
{
    const struct
    {
        FMOD_DSP_TYPE type;
        const char* name;
        int parameters;
        // One value for each parameter, in index order; the loop below indexes it up to the count
        // the unit reports, which is why that count is asserted first.
        std::vector<float> defaults;
    } cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, "FMOD Lowpass", 2, {5000, 1}},
        {FMOD_DSP_TYPE_HIGHPASS, "FMOD Highpass", 2, {5000, 1}},
        {FMOD_DSP_TYPE_ECHO, "FMOD Echo", 5, {500, 0.5f, 0, 1, 1}},
        {FMOD_DSP_TYPE_DISTORTION, "FMOD Distortion", 1, {0.5f}},
        {FMOD_DSP_TYPE_CHORUS, "FMOD Chorus", 8, {0.5f, 0.5f, 0.5f, 0.5f, 40, 0.8f, 0.03f, 0}},
        {FMOD_DSP_TYPE_SFXREVERB,
         "SFX Reverb",
         14,
         {0, -10000, 0, 1, 0.5f, -10000, 0.02f, 0, 0.04f, 100, 100, 5000, 0, 250}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::DSP* unit = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.createDSPByType(c.type, &unit));
        char name[32];
        unit->getInfo(name, sizeof(name));
        EXPECT_STREQ(c.name, name);
        // Starts as a non-null pointer, so a null afterwards proves that getUserData wrote it.
        void* data = &name;
        unit->getUserData(&data);
        EXPECT_EQ(nullptr, data) << "built-in units carry no user data";
        int count = 0;
        unit->getNumParameters(&count);
        ASSERT_EQ(c.parameters, count);
        for (int i = 0; i < count; ++i)
        {
            float value = -1;
            ASSERT_EQ(FMOD_OK, unit->getParameter(i, &value, nullptr, 0));
            EXPECT_FLOAT_EQ(c.defaults[size_t(i)], value) << i;
            FMOD_DSP_PARAMETERDESC range = {};
            unit->getParameterInfo(i, &range);
            // The added 1 matters where the maximum is 0: doubling alone would give 0 again, a
            // value in range.
            EXPECT_EQ(FMOD_ERR_INVALID_PARAM, unit->setParameter(i, range.max * 2 + 1));
            EXPECT_EQ(FMOD_ERR_INVALID_PARAM, unit->setParameter(i, range.min - 1));
            // A NaN compares false with both bounds, so a plain range check would let it through;
            // it has its own error code.
            EXPECT_EQ(FMOD_ERR_INVALID_FLOAT, unit->setParameter(i, std::nanf("")));
            EXPECT_EQ(FMOD_OK, unit->setParameter(i, range.max));
            // The maximum itself is accepted and read back exactly, so the range includes its
            // upper end.
            unit->getParameter(i, &value, nullptr, 0);
            EXPECT_EQ(range.max, value) << i;
        }
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, unit->setParameter(count, 0));
        EXPECT_EQ(FMOD_OK, unit->release());
    }
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSPByType(FMOD_DSP_TYPE_LOWPASS, &unit));
    // The failing call below overwrites unit with null, so the low-pass needs a second pointer to
    // be released by.
    FMOD::DSP* kept = unit;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, m_System.createDSPByType(FMOD_DSP_TYPE(99), &unit));
    EXPECT_EQ(nullptr, unit);
    kept->release();
}

// The resonant biquads against the bilinear image of the analog second-order response.
TEST(FMODUnits, TheLowAndHighPassFollowTheResponseOfTheirCutoffAndResonance)
{
    const struct
    {
        FMOD_DSP_TYPE type;
        float cutoff, q;
    } cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, 1000, 1},
        {FMOD_DSP_TYPE_LOWPASS, 2000, 4},
        {FMOD_DSP_TYPE_HIGHPASS, 1000, 1},
    };
    for (const auto& c : cases)
    {
        for (const double frequency : {500.0, 1000.0, 4000.0})
        {
            SCOPED_TRACE(testing::Message() << c.type << " " << c.cutoff << " Q " << c.q << " at " << frequency);
            DrivenUnit unit(c.type);
            ASSERT_TRUE(unit.Valid());
            unit.Set(0, c.cutoff);
            unit.Set(1, c.q);
            // A full second goes in and ToneAmplitude looks at the second half, by which time the
            // filter's starting transient has died away.
            const std::vector<float> out = unit.Run(MakeSine(float(frequency), 0.5f, kUnitRate, kUnitRate));
            // The bilinear transform maps a frequency to the tangent of pi x frequency / rate.
            // Dividing by the cutoff's tangent makes s exactly 1 at the cutoff, where both
            // filters' gain equals Q.
            const double s =
                std::tan(kUnitTestPi * frequency / kUnitRate) / std::tan(kUnitTestPi * c.cutoff / kUnitRate);
            const std::complex<double> js(0, s);
            const std::complex<double> denominator = js * js + js / double(c.q) + 1.0;
            // For the low-pass at 1000 Hz with Q 1, a 4000 Hz tone has s of about 4.09, so the
            // denominator's size is about 16.2 and the gain about -24 dB.
            const double expected =
                std::abs((c.type == FMOD_DSP_TYPE_LOWPASS ? std::complex<double>(1) : js * js) / denominator);
            const double measured = ToneAmplitude(out, frequency) / 0.5;
            // Compared in decibels, so the tolerance is relative: an attenuated tone is held as
            // tightly as one that passes.
            EXPECT_NEAR(20 * std::log10(expected), 20 * std::log10(measured), 0.5);
        }
    }
}

TEST(FMODUnits, AnEchoRepeatsAnImpulseAtItsDelayEachTimeByItsDecay)
{
    DrivenUnit echo(FMOD_DSP_TYPE_ECHO);
    ASSERT_TRUE(echo.Valid());
    echo.Set(3, 0.25f); // dry
    echo.Set(4, 0.8f);  // wet
    // Ten frames beyond the third repeat at 72000, so that it still falls inside the output. Delay
    // and decay keep their defaults, 500 ms and 0.5.
    const std::vector<float> out = echo.Run(Impulse(3 * 24000 + 10));
    EXPECT_FLOAT_EQ(0.25f, out[0]);
    EXPECT_FLOAT_EQ(0.8f, out[24000]) << "500 ms at 48 kHz";
    EXPECT_FLOAT_EQ(0.4f, out[48000]) << "decay 0.5";
    EXPECT_FLOAT_EQ(0.2f, out[72000]);
    double elsewhere = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (i % 24000 != 0)
            elsewhere += std::fabs(out[i]);
    // Exactly zero, not merely small: a repeat smeared over neighbouring frames would show up
    // here.
    EXPECT_EQ(0.0, elsewhere);
    // A new delay takes effect on the next block.
    echo.Set(0, 10);
    // The same unit goes on with its wet level of 0.8, and 10 ms is 480 frames.
    const std::vector<float> shorter = echo.Run(Impulse(1000));
    EXPECT_FLOAT_EQ(0.8f, shorter[480]);
}

TEST(FMODUnits, TheDistortionSoftensPeaksByItsLevelAndTheChorusDelaysItsTaps)
{
    DrivenUnit clean(FMOD_DSP_TYPE_DISTORTION);
    ASSERT_TRUE(clean.Valid());
    clean.Set(0, 0);
    const std::vector<float> sine = MakeSine(440, 0.5f, kUnitRate, 4800);
    // Vector equality compares sample for sample with no tolerance, so level 0 has to return its
    // input unchanged.
    EXPECT_EQ(sine, clean.Run(sine)) << "level 0 leaves the signal";
    DrivenUnit driven(FMOD_DSP_TYPE_DISTORTION);
    driven.Set(0, 0.9f);
    const std::vector<float> out = driven.Run(sine);
    float peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        peak = std::max(peak, std::fabs(out[i]));
        // The shaping may change a sample's size but not its side of zero.
        EXPECT_EQ(std::signbit(sine[i]), std::signbit(out[i]));
    }
    EXPECT_GT(peak, 0.9f) << "a driven half-scale sine nears full scale";
    EXPECT_LE(peak, 1.0f);

    // One tap, unswung: the signal 40 ms late.
    DrivenUnit chorus(FMOD_DSP_TYPE_CHORUS);
    ASSERT_TRUE(chorus.Valid());
    // Dry and the second and third taps are off, the first tap is full and the depth is 0. The
    // delay stays at its default 40 ms, 1920 frames.
    chorus.Set({{0, 0}, {2, 0}, {3, 0}, {1, 1}, {6, 0}});
    const std::vector<float> tapped = chorus.Run(Impulse(4000));
    EXPECT_FLOAT_EQ(1.0f, tapped[1920]);
    EXPECT_FLOAT_EQ(0.0f, tapped[0]);
    // The second tap a third of a turn on: 40 ms x (1 + depth x sin 120 degrees), between two frames.
    DrivenUnit second(FMOD_DSP_TYPE_CHORUS);
    // A rate of 0 (index 5) freezes the sweep, so the tap's delay holds still while the impulse
    // passes.
    second.Set({{0, 0}, {1, 0}, {3, 0}, {2, 1}, {5, 0}, {6, 0.5f}});
    const std::vector<float> late = second.Run(Impulse(4000));
    // This comes to about 2751.38 frames. Linear interpolation splits the impulse between its
    // neighbours: about 0.62 at frame 2751 and 0.38 at 2752.
    const double delay = 1920 * (1 + 0.5 * std::sin(2 * kUnitTestPi / 3));
    EXPECT_NEAR(1 - (delay - std::floor(delay)), late[size_t(delay)], 1e-5);
    EXPECT_NEAR(delay - std::floor(delay), late[size_t(delay) + 1], 1e-5);
}

// The reverb's late tail, measured by backward integration of an impulse's response: its level
// falls 60 dB in the decay time.
TEST(FMODUnits, TheReverbsTailFallsSixtyDecibelsInItsDecayTime)
{
    for (const float decay : {0.5f, 1.5f, 4.0f})
    {
        SCOPED_TRACE(decay);
        DrivenUnit reverb(FMOD_DSP_TYPE_SFXREVERB);
        ASSERT_TRUE(reverb.Valid());
        reverb.Set(0, -10000); // no dry
        reverb.Set(1, 0);      // room
        reverb.Set(3, decay);
        reverb.Set(4, 1); // no damping
        reverb.Set(5, -10000);
        // One and a half decay times let the tail fall about 90 dB, so cutting it off there hardly
        // moves the 25 dB point.
        const std::vector<float> out = reverb.Run(Impulse(size_t(decay * 1.5f * kUnitRate)));
        // The extra last element stays 0 and starts the backward sum; each entry then holds the
        // energy from its frame to the end.
        std::vector<double> remaining(out.size() + 1, 0.0);
        for (size_t i = out.size(); i-- > 0;)
            remaining[i] = remaining[i + 1] + double(out[i]) * out[i];
        // A silent reverb stops here, before its zero energy becomes a divisor.
        ASSERT_GT(remaining[0], 0);
        // The times the remaining energy is 5 and 25 dB down: 20 dB in a third of the decay time.
        auto timeAt = [&](double down)
        {
            // The remaining energy never rises with time, so the first frame at or below the level
            // is the crossing; -1 means it was not reached.
            for (size_t i = 0; i < out.size(); ++i)
                if (10 * std::log10(remaining[i] / remaining[0]) <= -down)
                    return double(i) / kUnitRate;
            return -1.0;
        };
        // Starting at 5 dB down leaves the onset out of the slope. For a decay of 1.5 s the two
        // points lie about 0.5 s apart, and three times that is 1.5.
        const double measured = 3 * (timeAt(25) - timeAt(5));
        EXPECT_NEAR(decay, measured, 0.1 * decay);
    }
}

TEST(FMODUnits, TheReverbsLevelsScaleItsDryAndItsTail)
{
    DrivenUnit off(FMOD_DSP_TYPE_SFXREVERB);
    ASSERT_TRUE(off.Valid());
    const std::vector<float> dryOnly = off.Run(Impulse(4800));
    EXPECT_FLOAT_EQ(1.0f, dryOnly[0]) << "room -10000 by default: the dry signal alone";
    for (size_t i = 1; i < dryOnly.size(); ++i)
        ASSERT_EQ(0.0f, dryOnly[i]) << i;
    const auto tailEnergy = [](float room, float reverbLevel)
    {
        DrivenUnit reverb(FMOD_DSP_TYPE_SFXREVERB);
        reverb.Set(1, room);
        reverb.Set(7, reverbLevel);
        const std::vector<float> out = reverb.Run(Impulse(kUnitRate));
        double energy = 0;
        // Skips frame 0, where the dry impulse comes through at its default level and would swamp
        // the tail.
        for (size_t i = 1; i < out.size(); ++i)
            energy += double(out[i]) * out[i];
        return energy;
    };
    const double full = tailEnergy(0, 0);
    // Levels are in hundredths of a decibel. The energies are already squared, so the factor is
    // 10, and a tenth of the energy reads as -10.
    EXPECT_NEAR(-10, 10 * std::log10(tailEnergy(-1000, 0) / full), 0.1) << "room -1000 mB is 10 dB down";
    EXPECT_NEAR(-10, 10 * std::log10(tailEnergy(0, -1000) / full), 0.1);
}

// A NaN or an infinity that reached a unit stayed in its state: every block after it came out NaN,
// so one bad sample silenced all that was mixed through the unit for the rest of the run. The
// bad sample's block is now finite, and from the next block on the unit filters as a new one does
// (the chorus, whose sweep goes on, only stays finite and heard).
TEST(FMODUnits, AUnitFedANaNOrAnInfinityStartsOverWithFiniteSamples)
{
    const struct
    {
        FMOD_DSP_TYPE type;
        const char* name;
        // Whether the unit must match a new one after the bad block. The chorus cannot: its sweep
        // is 1024 frames further on than a new unit's.
        bool asNew;
    } units[] = {
        {FMOD_DSP_TYPE_LOWPASS, "low-pass", true}, {FMOD_DSP_TYPE_HIGHPASS, "high-pass", true},
        {FMOD_DSP_TYPE_ECHO, "echo", true},        {FMOD_DSP_TYPE_DISTORTION, "distortion", true},
        {FMOD_DSP_TYPE_CHORUS, "chorus", false},   {FMOD_DSP_TYPE_SFXREVERB, "reverb", true},
    };
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Must equal the block size in DrivenUnit::Run: the bad sample at 100 then falls in the first
    // read, and the tail begins exactly at the second.
    constexpr size_t kFirstBlock = 1024;
    const std::vector<float> sine = MakeSine(440, 0.5f, kUnitRate, kUnitRate);
    const std::vector<float> tail(sine.begin() + long(kFirstBlock), sine.end());
    for (const auto& unit : units)
        for (const float value : bad)
        {
            SCOPED_TRACE(std::string(unit.name) + " fed " + std::to_string(value));
            DrivenUnit fed(unit.type);
            DrivenUnit fresh(unit.type);
            ASSERT_TRUE(fed.Valid() && fresh.Valid());
            std::vector<float> signal = sine;
            signal[100] = value;
            const std::vector<float> out = fed.Run(signal);
            size_t finite = 0;
            for (const float sample : out)
                finite += std::isfinite(sample) ? 1 : 0;
            // Has to stop the test before the maxima below: std::max(heard, NaN) keeps heard, so a
            // NaN would slip past them unnoticed.
            ASSERT_EQ(out.size(), finite);
            const std::vector<float> expected = fresh.Run(tail);
            double heard = 0, worst = 0;
            for (size_t i = 0; i < tail.size(); ++i)
            {
                heard = std::max(heard, double(std::fabs(out[kFirstBlock + i])));
                worst = std::max(worst, double(std::fabs(out[kFirstBlock + i] - expected[i])));
            }
            // All zeros would be finite as well; this rules out a unit that recovered by falling
            // silent.
            EXPECT_GT(heard, 0.1);
            if (unit.asNew)
            {
                EXPECT_LE(worst, 1e-6);
            }
        }
}
