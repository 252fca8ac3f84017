/*
 * Supplies the built-in DSP effects as objects driven through FMOD-style callbacks.
 * createDSPByType finds the static description for a type, builds the matching unit and stores it
 * in the new DSP's plugindata. From then on ReadUnit casts that pointer back and hands each block
 * to the unit's Process, while SetUnitParameter stores a value and calls Changed so that derived
 * coefficients follow it. Parameters are known only by index: the order in the UnitKinds tables
 * has to match the m_Values indexes the units read. Signal history lives in the unit between
 * blocks, until Reset clears it or ReleaseUnit deletes the unit.
 */
#include "Kits/FMOD/FMODUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Kits/FMOD/FMODFiniteSamples.h"

namespace FMOD
{
namespace
{
// Sizes the per-channel state and is the stride of the echo and chorus lines. ReadUnit passes
// blocks with more channels through untouched, so Process can index by channel without a check.
constexpr int kUnitMaxChannels = 8;
constexpr double kUnitPi = 3.14159265358979323846;

FMOD_DSP_PARAMETERDESC UnitParameter(const char* name, const char* label, float min, float max, float defaultValue)
{
    // Zeroed first, so fields not set below start at zero. The name and label are fixed arrays:
    // snprintf cuts a longer text to fit and still terminates it.
    FMOD_DSP_PARAMETERDESC made = {};
    made.min = min;
    made.max = max;
    made.defaultval = defaultValue;
    snprintf(made.name, sizeof(made.name), "%s", name);
    snprintf(made.label, sizeof(made.label), "%s", label);
    made.description = "";
    return made;
}

// Millibels to a gain.
double MillibelGain(float millibels)
{
    // 2000 millibels are a factor of ten, so -2000 gives 0.1 and 0 gives 1. At -10000 the formula
    // would still leave 0.00001; the floor makes it true silence.
    return millibels <= -10000 ? 0.0 : std::pow(10.0, double(millibels) / 2000.0);
}

// The coefficient of a one-pole low-pass (y += (1 - d)(x - y)) whose gain at the frequency is the
// ratio (0 to 1) of its gain at 0 Hz.
double OnePoleForGainAt(double ratio, double frequency, int rate)
{
    // No cut is wanted, so the filter passes its input unchanged. This also keeps a ratio of
    // exactly 1 from making the divisor a zero below.
    if (ratio >= 1)
        return 0;
    ratio = std::max(ratio, 1e-4);
    // Held just under half the rate, because past that point the cosine turns back and would
    // describe a lower frequency.
    const double c = std::cos(2 * kUnitPi * std::min(frequency, 0.49 * rate) / rate);
    const double r2 = ratio * ratio;
    // Setting the filter's squared gain (1 - d)^2 / (1 - 2dc + d^2) equal to r2 gives a*d^2 - 2b*d
    // + a = 0. The two roots multiply to 1, so the smaller one is the stable choice. For a ratio
    // of 0.5 at a quarter of the rate, c is 0, b is 1, a is 0.75 and d comes to about 0.451.
    const double b = 1 - r2 * c;
    const double a = 1 - r2;
    const double root = std::sqrt(std::max(0.0, b * b - a * a));
    // Capped below 1, where the filter would stop following its input altogether.
    return std::clamp((b - root) / a, 0.0, 0.9999);
}

// What every built-in unit keeps: its parameters (within their ranges), the output rate and the
// system's lock, taken while a parameter changes.
struct BuiltinUnit
{
    // Copies the defaults only. A virtual call made here would not reach the derived class, so
    // units with derived values call Changed from their own constructors.
    BuiltinUnit(const FMOD_DSP_DESCRIPTION& description, int rate, std::recursive_mutex* lock)
        : m_Count(description.numparameters), m_Rate(rate), m_Lock(lock)
    {
        for (int i = 0; i < m_Count; ++i)
            m_Values[i] = description.paramdesc[i].defaultval;
    }
    // ReleaseUnit deletes units through this base, so the destructor has to be virtual for their
    // vectors to be freed.
    virtual ~BuiltinUnit() = default;
    // A block of frames of channels (at most kUnitMaxChannels), in to out.
    virtual void Process(const float* in, float* out, unsigned frames, int channels) = 0;
    // A parameter changed (under the lock, between blocks).
    virtual void Changed(int index) = 0;
    // Back to silence: what the unit holds of the signal so far is let go.
    virtual void Reset() = 0;

    int m_Count;
    // Room for the longest parameter table, the reverb's 14 entries. A unit with more parameters
    // needs a larger array, since the constructor fills m_Count entries.
    float m_Values[14] = {};
    int m_Rate;
    // Borrowed, not owned: the mutex has to outlive the unit.
    std::recursive_mutex* m_Lock;
};

// --- Low-pass and high-pass: resonant biquads (cutoff, resonance as Q).
struct BiquadUnit : BuiltinUnit
{
    BiquadUnit(const FMOD_DSP_DESCRIPTION& description, int rate, std::recursive_mutex* lock, bool highPass)
        : BuiltinUnit(description, rate, lock), m_HighPass(highPass)
    {
        // Works out the coefficients before the first block; m_HighPass is already set by then.
        Changed(0);
    }
    // Both parameters feed the same coefficients, so the index is ignored and everything is
    // recomputed. The sample history stays, so the filter carries on from where it was.
    void Changed(int) override
    {
        // The cutoff is held below half the rate, which keeps the sine positive and the filter
        // stable. At 44100 Hz the limit is 21609, so a cutoff of 22000 is lowered to that.
        const double w = 2 * kUnitPi * std::min(double(m_Values[0]), 0.49 * m_Rate) / m_Rate;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / (2 * double(m_Values[1]));
        const double a0 = 1 + alpha;
        // Scales the feed-forward side so the low-pass has a gain of 1 at 0 Hz, and the high-pass
        // a gain of 1 at half the rate. Dividing by a0 lets Process leave out the leading feedback
        // coefficient.
        const double edge = m_HighPass ? (1 + c) / 2 : (1 - c) / 2;
        m_B[0] = edge / a0;
        m_B[1] = (m_HighPass ? -2 * edge : 2 * edge) / a0;
        m_B[2] = edge / a0;
        m_A[0] = -2 * c / a0;
        m_A[1] = (1 - alpha) / a0;
    }
    void Process(const float* in, float* out, unsigned frames, int channels) override
    {
        const double b0 = m_B[0], b1 = m_B[1], b2 = m_B[2], a1 = m_A[0], a2 = m_A[1];
        int ch = 0;
        // Two sides at a time: their recurrences run side by side.
        for (; ch + 1 < channels; ch += 2)
        {
            // Each channel's state holds the last two inputs, then the last two outputs. It is
            // worked on in locals and written back after the loop.
            double* l = m_State[ch];
            double* r = m_State[ch + 1];
            double lx1 = l[0], lx2 = l[1], ly1 = l[2], ly2 = l[3];
            double rx1 = r[0], rx2 = r[1], ry1 = r[2], ry2 = r[3];
            const float* from = in + ch;
            float* to = out + ch;
            for (unsigned i = 0; i < frames; ++i, from += channels, to += channels)
            {
                // Both inputs are read before either output is written, so the loop also works
                // when in and out are the same buffer.
                const double lx = from[0], rx = from[1];
                const double ly = b0 * lx + b1 * lx1 + b2 * lx2 - a1 * ly1 - a2 * ly2;
                const double ry = b0 * rx + b1 * rx1 + b2 * rx2 - a1 * ry1 - a2 * ry2;
                lx2 = lx1;
                lx1 = lx;
                ly2 = ly1;
                ly1 = ly;
                rx2 = rx1;
                rx1 = rx;
                ry2 = ry1;
                ry1 = ry;
                to[0] = float(ly);
                to[1] = float(ry);
            }
            // Without this write-back the next block would start from old history and click at the
            // seam.
            l[0] = lx1, l[1] = lx2, l[2] = ly1, l[3] = ly2;
            r[0] = rx1, r[1] = rx2, r[2] = ry1, r[3] = ry2;
        }
        // Takes the channel left over when the count is odd: all of a mono signal, or channel 2 of
        // three.
        for (; ch < channels; ++ch)
        {
            double* s = m_State[ch];
            double x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
            for (unsigned i = 0; i < frames; ++i)
            {
                const double x = in[size_t(i) * size_t(channels) + size_t(ch)];
                const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[size_t(i) * size_t(channels) + size_t(ch)] = float(y);
            }
            s[0] = x1, s[1] = x2, s[2] = y1, s[3] = y2;
        }
    }
    // Clears the history but keeps the coefficients, so the filter goes on with the same cutoff
    // and resonance.
    void Reset() override { std::memset(m_State, 0, sizeof(m_State)); }
    bool m_HighPass;
    double m_B[3] = {};
    double m_A[2] = {};
    double m_State[kUnitMaxChannels][4] = {};
};

// --- Echo: a delay line fed back by the decay; dry and wet mixed.
struct EchoUnit : BuiltinUnit
{
    EchoUnit(const FMOD_DSP_DESCRIPTION& description, int rate, std::recursive_mutex* lock)
        : BuiltinUnit(description, rate, lock)
    {
        Changed(0);
    }
    void Changed(int index) override
    {
        // Only the delay shapes the line. Process reads the decay and the mix levels afresh for
        // each block.
        if (index != 0)
            return;
        // Milliseconds to frames: 500 ms at 48000 Hz gives 24000. At least one frame is kept so
        // that m_At always has a slot to point to.
        const size_t frames = std::max<size_t>(1, size_t(std::lround(double(m_Values[0]) * m_Rate / 1000.0)));
        // An unchanged length leaves the line alone, so echoes still sounding are not cut off.
        // m_Frames starts at 0, so the constructor's call always allocates.
        if (frames == m_Frames)
            return;
        m_Frames = frames;
        // A new length drops the old echoes, and the position restarts because it could lie beyond
        // the end of a shorter line.
        m_Line.assign(frames * kUnitMaxChannels, 0.0f);
        m_At = 0;
    }
    void Process(const float* in, float* out, unsigned frames, int channels) override
    {
        const float decay = m_Values[1], dry = m_Values[3], wet = m_Values[4];
        for (unsigned i = 0; i < frames; ++i)
        {
            // The slot about to be overwritten was written m_Frames frames ago, so it holds
            // exactly the delayed sample.
            float* line = &m_Line[m_At * kUnitMaxChannels];
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = in[size_t(i) * channels + ch];
                const float delayed = line[ch];
                out[size_t(i) * channels + ch] = dry * x + wet * delayed;
                // Stored after the old value was read. With a decay of 0.5, a single 1 comes back
                // as 1, then 0.5, then 0.25.
                line[ch] = x + delayed * decay;
            }
            m_At = m_At + 1 == m_Frames ? 0 : m_At + 1;
        }
    }
    // The position can stay where it is, since every slot of the line is now equal.
    void Reset() override { std::fill(m_Line.begin(), m_Line.end(), 0.0f); }
    std::vector<float> m_Line;
    size_t m_Frames = 0;
    size_t m_At = 0;
};

// --- Distortion: a soft clipper whose knee sharpens with the level.
struct DistortionUnit : BuiltinUnit
{
    using BuiltinUnit::BuiltinUnit;
    // Nothing is derived or remembered: each output sample depends only on its input and the
    // current level.
    void Changed(int) override {}
    void Reset() override {}
    void Process(const float* in, float* out, unsigned frames, int channels) override
    {
        // Held below 1, where the knee formula would divide by zero.
        const double level = std::min(double(m_Values[0]), 0.999);
        const double k = 2 * level / (1 - level);
        for (size_t i = 0; i < size_t(frames) * channels; ++i)
        {
            const double x = in[i];
            // Full scale stays put while quieter samples are raised. At level 0.5, k is 2, so 0.5
            // becomes 1.5 / 2 = 0.75 and 1 becomes 3 / 3 = 1. At level 0 the signal passes
            // unchanged.
            out[i] = float((1 + k) * x / (1 + k * std::fabs(x)));
        }
    }
};

// --- Chorus: three taps around the delay, each swung by the depth at the rate a third of a turn
// apart, mixed with the dry signal; the first tap may feed back.
struct ChorusUnit : BuiltinUnit
{
    // A quarter of a second holds the longest swing: a delay of 100 ms at full depth reaches 200
    // ms.
    ChorusUnit(const FMOD_DSP_DESCRIPTION& description, int rate, std::recursive_mutex* lock)
        : BuiltinUnit(description, rate, lock), m_Frames(size_t(rate) / 4 + 4),
          m_Line(m_Frames * kUnitMaxChannels, 0.0f)
    {
    }
    void Changed(int) override {}
    // Reads the line a fractional number of frames back, blending the two neighbouring slots. With
    // m_At at 10 and a delay of 2.5, it takes half of slot 7 and half of slot 8.
    float Tap(int ch, double delayFrames) const
    {
        // Adding the line's length keeps the position positive, so the cast and the remainder
        // below work across the wrap.
        const double at = double(m_At) + double(m_Frames) - delayFrames;
        const size_t whole = size_t(at);
        const double part = at - double(whole);
        const float a = m_Line[(whole % m_Frames) * kUnitMaxChannels + ch];
        const float b = m_Line[((whole + 1) % m_Frames) * kUnitMaxChannels + ch];
        return float(a + (b - a) * part);
    }
    void Process(const float* in, float* out, unsigned frames, int channels) override
    {
        const double delay = double(m_Values[4]) * m_Rate / 1000.0;
        const double depth = m_Values[6];
        const double step = 2 * kUnitPi * double(m_Values[5]) / m_Rate;
        for (unsigned i = 0; i < frames; ++i)
        {
            // Computed once per frame so that all channels swing together. The lower clamp of one
            // frame keeps the blend off the slot at m_At, which is not yet written for this frame;
            // the upper one stays within the line. A 40 ms delay at 48000 Hz with depth 0.03
            // swings between about 1862 and 1978 frames.
            double taps[3];
            for (int t = 0; t < 3; ++t)
                taps[t] = std::clamp(delay * (1 + depth * std::sin(m_Phase + t * 2 * kUnitPi / 3)), 1.0,
                                     double(m_Frames - 2));
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = in[size_t(i) * channels + ch];
                float y = m_Values[0] * x;
                float first = 0;
                for (int t = 0; t < 3; ++t)
                {
                    const float tapped = Tap(ch, taps[t]);
                    first = t == 0 ? tapped : first;
                    y += m_Values[1 + t] * tapped;
                }
                // Written only after all three taps were read, and fed by the first tap alone.
                m_Line[m_At * kUnitMaxChannels + ch] = x + m_Values[7] * first;
                out[size_t(i) * channels + ch] = y;
            }
            m_At = (m_At + 1) % m_Frames;
            // Wrapped to one turn, so the phase does not grow and lose precision over a long run.
            m_Phase = std::fmod(m_Phase + step, 2 * kUnitPi);
        }
    }
    void Reset() override { std::fill(m_Line.begin(), m_Line.end(), 0.0f); }
    // Has to stay declared before m_Line, whose size is taken from it during construction.
    size_t m_Frames;
    std::vector<float> m_Line;
    size_t m_At = 0;
    double m_Phase = 0;
};

// --- Reverb: the input shaped by the room's low and high bands, early reflections after the
// reflections delay, and a late tail of parallel combs (whose feedback makes each decay by 60 dB
// in the decay time, damped above the high-frequency reference by its ratio) through two
// all-passes after a further reverb delay. Levels in millibels; density sets the combs' lengths,
// diffusion the all-passes'.
struct ReverbUnit : BuiltinUnit
{
    static constexpr int kCombs = 4;
    static constexpr int kPasses = 2;
    // Lengths in frames at 44100 Hz, scaled to the output rate where they are used. They differ so
    // that the combs' repeats do not fall together.
    static constexpr int kCombLengths[kCombs] = {1557, 1617, 1491, 1422};
    static constexpr int kPassLengths[kPasses] = {225, 556};
    // Extra frames for the second channel's lines, so the two sides ring differently.
    static constexpr int kSpread = 23;
    // Only the first two channels get reverb; Process gives further ones the dry signal alone.
    static constexpr int kReverbChannels = 2;

    // A ring buffer whose storage is fixed at construction while length selects the part in use.
    // The position must stay below length, and length must not exceed the storage. Only the combs
    // use damped, their low-pass memory.
    struct Line
    {
        std::vector<float> samples;
        size_t length = 1;
        size_t at = 0;
        float damped = 0;
    };

    // The shared delay holds 0.45 s, enough for the longest reflections delay of 0.3 s plus the
    // longest reverb delay of 0.1 s.
    ReverbUnit(const FMOD_DSP_DESCRIPTION& description, int rate, std::recursive_mutex* lock)
        : BuiltinUnit(description, rate, lock), m_PreFrames(size_t(0.45 * rate) + 2),
          m_Pre(m_PreFrames * kReverbChannels, 0.0f)
    {
        const double scale = double(rate) / 44100.0;
        for (int ch = 0; ch < kReverbChannels; ++ch)
        {
            // Allocated for full density plus the spread, the longest case, so Changed can alter
            // lengths later without allocating.
            for (int c = 0; c < kCombs; ++c)
                m_Comb[ch][c].samples.assign(size_t((kCombLengths[c] + kSpread) * scale) + 2, 0.0f);
            for (int p = 0; p < kPasses; ++p)
                m_Pass[ch][p].samples.assign(size_t((kPassLengths[p] + kSpread) * scale) + 2, 0.0f);
        }
        Changed(-1);
    }
    // Recomputes everything whatever the index, since most results mix several parameters. Samples
    // in the lines are kept, so a tail goes on sounding through a change.
    void Changed(int) override
    {
        const double scale = double(m_Rate) / 44100.0;
        // Density 0 halves the comb lengths and 100 gives them in full: 1557 frames shrink to 778
        // at 44100 Hz.
        const double density = 0.5 + 0.5 * double(m_Values[10]) / 100.0;
        const double decay = m_Values[3];
        const double ratio = m_Values[4];
        const double hfReference = m_Values[11];
        for (int ch = 0; ch < kReverbChannels; ++ch)
        {
            for (int c = 0; c < kCombs; ++c)
            {
                Line& line = m_Comb[ch][c];
                const size_t length = std::max<size_t>(1, size_t((kCombLengths[c] * density + kSpread * ch) * scale));
                line.length = std::min(length, line.samples.size());
                // A shortened line may leave the position past its new end. Late wraps only on
                // reaching length exactly, so it would then run on past the storage.
                line.at %= line.length;
                const double seconds = double(line.length) / m_Rate;
                // Each trip round the comb loses its share of the 60 dB. A line of 1557 frames at
                // 44100 Hz lasts 0.0353 s, so a decay of 1 s gives a feedback of about 0.784.
                m_Feedback[ch][c] = std::pow(10.0, -3 * seconds / decay);
                // The same formula with the high-frequency decay time. Dividing by the feedback
                // leaves what the damping filter must take off at the reference; a ratio above 1
                // asks for a boost, which yields no damping.
                const double high = std::pow(10.0, -3 * seconds / (decay * ratio));
                m_Damping[ch][c] = OnePoleForGainAt(high / m_Feedback[ch][c], hfReference, m_Rate);
            }
            for (int p = 0; p < kPasses; ++p)
            {
                Line& line = m_Pass[ch][p];
                // The added frame keeps even a very low rate from giving a length of zero.
                line.length = std::min(size_t((kPassLengths[p] + kSpread * ch) * scale) + 1, line.samples.size());
                line.at %= line.length;
            }
        }
        m_Dry = MillibelGain(m_Values[0]);
        // Adding millibels multiplies gains, so Room scales both the early and the late part. With
        // Room at its default of -10000, the default reflections and reverb levels are both silent
        // and only the dry signal is heard.
        m_Early = MillibelGain(m_Values[1] + m_Values[5]);
        // Divided by the number of combs, because Late returns their sum.
        m_Late = MillibelGain(m_Values[1] + m_Values[7]) / kCombs;
        m_EarlyFrames = size_t(double(m_Values[6]) * m_Rate);
        // Counted from the input, so the tail starts its own delay after the early reflections.
        m_LateFrames = m_EarlyFrames + size_t(double(m_Values[8]) * m_Rate);
        m_HighCut = OnePoleForGainAt(MillibelGain(m_Values[2]), hfReference, m_Rate);
        m_LowGain = MillibelGain(m_Values[12]);
        m_LowCoefficient = std::exp(-2 * kUnitPi * double(m_Values[13]) / m_Rate);
        // Diffusion sets the all-passes' gain, from 0 to 0.7, and not their lengths. At 0 they
        // become plain delays.
        m_Allpass = 0.7 * double(m_Values[9]) / 100.0;
    }
    // Makes one tail sample for one side and moves that side's lines on by a frame, so it has to
    // be called exactly once per side and frame.
    float Late(int ch, float x)
    {
        float sum = 0;
        for (int c = 0; c < kCombs; ++c)
        {
            Line& line = m_Comb[ch][c];
            float& stored = line.samples[line.at];
            const float y = stored;
            line.damped = float(y * (1 - m_Damping[ch][c]) + line.damped * m_Damping[ch][c]);
            // The comb hands out the undamped sample and feeds back the filtered one, so high
            // frequencies lose more on every trip.
            stored = float(x + line.damped * m_Feedback[ch][c]);
            line.at = line.at + 1 == line.length ? 0 : line.at + 1;
            sum += y;
        }
        for (int p = 0; p < kPasses; ++p)
        {
            Line& line = m_Pass[ch][p];
            float& stored = line.samples[line.at];
            const float delayed = stored;
            const float fed = float(sum + delayed * m_Allpass);
            stored = fed;
            // Subtracting the fed value evens out the gain across frequencies. With a gain of 0.7,
            // a single 1 gives -0.7 at once and 0.51 when it returns from the line.
            sum = float(delayed - fed * m_Allpass);
            line.at = line.at + 1 == line.length ? 0 : line.at + 1;
        }
        return sum;
    }
    void Process(const float* in, float* out, unsigned frames, int channels) override
    {
        for (unsigned i = 0; i < frames; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const int side = std::min(ch, kReverbChannels - 1);
                const float x = in[size_t(i) * channels + ch];
                if (ch >= kReverbChannels)
                {
                    out[size_t(i) * channels + ch] = float(m_Dry * x);
                    continue;
                }
                // The room's bands: the high band cut by room HF, the low band scaled by room LF.
                m_HighState[side] = x * (1 - m_HighCut) + m_HighState[side] * m_HighCut;
                m_LowState[side] = x * (1 - m_LowCoefficient) + m_LowState[side] * m_LowCoefficient;
                // Adds or removes only the difference in the low band: a low gain of 1 changes
                // nothing, and 0 subtracts the band.
                const double shaped = m_HighState[side] + (m_LowGain - 1) * m_LowState[side];
                // Stored before the reads below, so a delay of zero returns this very sample.
                m_Pre[m_PreAt * kReverbChannels + side] = float(shaped);
                const auto before = [&](size_t frames) {
                    return m_Pre[((m_PreAt + m_PreFrames - std::min(frames, m_PreFrames - 1)) % m_PreFrames) *
                                     kReverbChannels +
                                 side];
                };
                const float early = before(m_EarlyFrames);
                const float late = Late(side, before(m_LateFrames));
                out[size_t(i) * channels + ch] = float(m_Dry * x + m_Early * early + m_Late * late);
            }
            // Advanced once per frame, after both sides have used the same position.
            m_PreAt = (m_PreAt + 1) % m_PreFrames;
        }
    }

    void Reset() override
    {
        // The filter memories are cleared along with the lines: a NaN left in any of them would
        // feed itself back into the output. Lengths, positions and coefficients remain valid.
        std::fill(m_Pre.begin(), m_Pre.end(), 0.0f);
        for (int ch = 0; ch < kReverbChannels; ++ch)
        {
            for (Line& line : m_Comb[ch])
            {
                std::fill(line.samples.begin(), line.samples.end(), 0.0f);
                line.damped = 0;
            }
            for (Line& line : m_Pass[ch])
                std::fill(line.samples.begin(), line.samples.end(), 0.0f);
            m_HighState[ch] = m_LowState[ch] = 0;
        }
    }

    size_t m_PreFrames;
    std::vector<float> m_Pre;
    size_t m_PreAt = 0;
    Line m_Comb[kReverbChannels][kCombs];
    Line m_Pass[kReverbChannels][kPasses];
    double m_Feedback[kReverbChannels][kCombs] = {};
    double m_Damping[kReverbChannels][kCombs] = {};
    double m_HighState[kReverbChannels] = {};
    double m_LowState[kReverbChannels] = {};
    double m_Dry = 1, m_Early = 0, m_Late = 0, m_HighCut = 0, m_LowGain = 1, m_LowCoefficient = 0, m_Allpass = 0;
    size_t m_EarlyFrames = 0, m_LateFrames = 0;
};

BuiltinUnit* UnitOf(FMOD_DSP_STATE* state)
{
    // The pointer was stored as the derived unit's address, so BuiltinUnit has to remain the
    // units' first base for this cast to hold.
    return static_cast<BuiltinUnit*>(state->plugindata);
}

FMOD_RESULT ReadUnit(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    BuiltinUnit* unit = UnitOf(state);
    // A DSP can exist before its unit is attached, so a missing unit passes the input through
    // instead of failing.
    if (unit == nullptr || inChannels <= 0 || inChannels > kUnitMaxChannels)
    {
        if (inChannels > 0)
            memcpy(out, in, sizeof(float) * length * size_t(inChannels));
        return FMOD_OK;
    }
    unit->Process(in, out, length, inChannels);
    // A NaN or infinity that got into the unit's state (its input, or a level that overflowed)
    // would come out of every block from then on: the block is silenced and the unit starts over.
    if (ZeroNonFiniteSamples(out, size_t(length) * size_t(inChannels)))
        unit->Reset();
    return FMOD_OK;
}

FMOD_RESULT ReleaseUnit(FMOD_DSP_STATE* state)
{
    delete UnitOf(state);
    // Cleared so that a second release deletes nothing.
    state->plugindata = nullptr;
    return FMOD_OK;
}

// Expects an index inside the unit's parameter table. The value is stored before Changed runs,
// because Changed reads it from m_Values, and the lock covers both steps.
FMOD_RESULT SetUnitParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BuiltinUnit* unit = UnitOf(state);
    if (unit == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(*unit->m_Lock);
    unit->m_Values[index] = value;
    unit->Changed(index);
    return FMOD_OK;
}

FMOD_RESULT GetUnitParameter(FMOD_DSP_STATE* state, int index, float* value, char* text)
{
    BuiltinUnit* unit = UnitOf(state);
    if (unit == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(*unit->m_Lock);
    if (value != nullptr)
        *value = unit->m_Values[index];
    // Writes at most 16 characters and the terminator, so text needs room for 17. Either output
    // may be null when the caller wants only the other.
    if (text != nullptr)
        snprintf(text, 17, "%.2f", double(unit->m_Values[index]));
    return FMOD_OK;
}

// The description points into the parameters beside it, so a copied kind must have its paramdesc
// set again.
struct UnitKind
{
    FMOD_DSP_TYPE type;
    std::vector<FMOD_DSP_PARAMETERDESC> parameters;
    FMOD_DSP_DESCRIPTION description;
};

UnitKind MakeKind(FMOD_DSP_TYPE type, const char* name, std::vector<FMOD_DSP_PARAMETERDESC> parameters)
{
    UnitKind kind{type, std::move(parameters), {}};
    snprintf(kind.description.name, sizeof(kind.description.name), "%s", name);
    kind.description.read = &ReadUnit;
    kind.description.userdata = nullptr;
    kind.description.release = &ReleaseUnit;
    kind.description.numparameters = int(kind.parameters.size());
    kind.description.paramdesc = kind.parameters.data();
    kind.description.setparameter = &SetUnitParameter;
    kind.description.getparameter = &GetUnitParameter;
    return kind;
}

// Built once on first use and kept until the program ends, so pointers to its descriptions stay
// valid for their holders.
const std::vector<UnitKind>& UnitKinds()
{
    static const std::vector<UnitKind> kinds = []
    {
        std::vector<UnitKind> made;
        made.reserve(6);
        // A parameter's place in each list is its index in m_Values. Reordering or inserting one
        // means changing the unit's Process and Changed as well.
        made.push_back(
            MakeKind(FMOD_DSP_TYPE_LOWPASS, "FMOD Lowpass",
                     {UnitParameter("Cutoff freq", "hz", 10, 22000, 5000), UnitParameter("Resonance", "", 1, 10, 1)}));
        made.push_back(
            MakeKind(FMOD_DSP_TYPE_HIGHPASS, "FMOD Highpass",
                     {UnitParameter("Cutoff freq", "hz", 10, 22000, 5000), UnitParameter("Resonance", "", 1, 10, 1)}));
        made.push_back(MakeKind(FMOD_DSP_TYPE_ECHO, "FMOD Echo",
                                {UnitParameter("Delay", "ms", 10, 5000, 500), UnitParameter("Decay", "", 0, 1, 0.5f),
                                 UnitParameter("Max channels", "", 0, 16, 0), UnitParameter("Drymix", "", 0, 1, 1),
                                 UnitParameter("Wetmix", "", 0, 1, 1)}));
        made.push_back(MakeKind(FMOD_DSP_TYPE_DISTORTION, "FMOD Distortion", {UnitParameter("Level", "", 0, 1, 0.5f)}));
        made.push_back(
            MakeKind(FMOD_DSP_TYPE_CHORUS, "FMOD Chorus",
                     {UnitParameter("Dry mix", "", 0, 1, 0.5f), UnitParameter("Wet mix tap 1", "", 0, 1, 0.5f),
                      UnitParameter("Wet mix tap 2", "", 0, 1, 0.5f), UnitParameter("Wet mix tap 3", "", 0, 1, 0.5f),
                      UnitParameter("Delay", "ms", 0.1f, 100, 40), UnitParameter("Rate", "hz", 0, 20, 0.8f),
                      UnitParameter("Depth", "", 0, 1, 0.03f), UnitParameter("Feedback", "", 0, 1, 0)}));
        made.push_back(MakeKind(
            FMOD_DSP_TYPE_SFXREVERB, "SFX Reverb",
            {UnitParameter("Dry Level", "mB", -10000, 0, 0), UnitParameter("Room", "mB", -10000, 0, -10000),
             UnitParameter("Room HF", "mB", -10000, 0, 0), UnitParameter("Decay Time", "s", 0.1f, 20, 1),
             UnitParameter("Decay HF Ratio", "", 0.1f, 2, 0.5f),
             UnitParameter("Reflections", "mB", -10000, 1000, -10000),
             UnitParameter("Reflect Delay", "s", 0, 0.3f, 0.02f), UnitParameter("Reverb", "mB", -10000, 2000, 0),
             UnitParameter("Reverb Delay", "s", 0, 0.1f, 0.04f), UnitParameter("Diffusion", "%", 0, 100, 100),
             UnitParameter("Density", "%", 0, 100, 100), UnitParameter("HF Reference", "hz", 20, 20000, 5000),
             UnitParameter("Room LF", "mB", -10000, 0, 0), UnitParameter("LF Reference", "hz", 20, 10000, 250)}));
        // The parameters moved with their vectors: point each description at its own again.
        for (UnitKind& kind : made)
            kind.description.paramdesc = kind.parameters.data();
        // Returning hands over the vector's storage without moving its elements, so the pointers
        // just set stay right.
        return made;
    }();
    return kinds;
}
} // namespace

// The result belongs to the static table and must not be freed. It is null for a type without a
// unit here.
const FMOD_DSP_DESCRIPTION* BuiltinUnitDescription(FMOD_DSP_TYPE type)
{
    for (const UnitKind& kind : UnitKinds())
        if (kind.type == type)
            return &kind.description;
    return nullptr;
}

// The caller owns the result and gives it back through ReleaseUnit. Null means an unknown type, a
// rate of zero or less, or no memory for the object.
void* NewBuiltinUnitState(FMOD_DSP_TYPE type, int sampleRate, std::recursive_mutex* lock)
{
    const FMOD_DSP_DESCRIPTION* description = BuiltinUnitDescription(type);
    // The rate divides in the filter and phase formulas and sizes the delay lines, so it has to be
    // positive.
    if (description == nullptr || sampleRate <= 0)
        return nullptr;
    switch (type)
    {
    case FMOD_DSP_TYPE_LOWPASS:
        return new (std::nothrow) BiquadUnit(*description, sampleRate, lock, false);
    case FMOD_DSP_TYPE_HIGHPASS:
        return new (std::nothrow) BiquadUnit(*description, sampleRate, lock, true);
    case FMOD_DSP_TYPE_ECHO:
        return new (std::nothrow) EchoUnit(*description, sampleRate, lock);
    case FMOD_DSP_TYPE_DISTORTION:
        return new (std::nothrow) DistortionUnit(*description, sampleRate, lock);
    case FMOD_DSP_TYPE_CHORUS:
        return new (std::nothrow) ChorusUnit(*description, sampleRate, lock);
    case FMOD_DSP_TYPE_SFXREVERB:
        return new (std::nothrow) ReverbUnit(*description, sampleRate, lock);
    default:
        return nullptr;
    }
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    // Checked before the initialised state, so an unknown type reports unsupported even on a
    // system not yet started.
    const FMOD_DSP_DESCRIPTION* description = BuiltinUnitDescription(type);
    if (description == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // Made before the DSP, so that running out of memory here leaves no half-built DSP to undo.
    void* state = NewBuiltinUnitState(type, m_SampleRate, &m_Mutex);
    if (state == nullptr)
        return FMOD_ERR_MEMORY;
    DSP* made = nullptr;
    const FMOD_RESULT result = createDSP(description, &made);
    if (result != FMOD_OK)
    {
        // No DSP took the state, so a temporary one carries it to ReleaseUnit, which deletes it as
        // the right type.
        FMOD_DSP_STATE orphan = {nullptr, state};
        ReleaseUnit(&orphan);
        return result;
    }
    // In no group yet: the mixer cannot reach it while its state is given.
    made->m_State.plugindata = state;
    *dsp = made;
    return FMOD_OK;
}
} // namespace FMOD
