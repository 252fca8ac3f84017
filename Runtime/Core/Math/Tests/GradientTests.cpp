/*
 * Checks gradient evaluation, key repair, streaming and baking, plus HTML colour parsing and the
 * active colour space query. Key times are held as 16-bit numbers where 65535 stands for 1, so the
 * tests go either through SetKeys, which converts and repairs its input, or write the stored
 * fields directly to reach states that SetKeys would not produce. Two tests carry their own
 * arithmetic, one for blending a byte by a weight and one for finding the segment and weight of a
 * time. Both count their mismatches and report the first five in detail, as they make thousands of
 * comparisons or more.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Tests/TestTransfer.h"

namespace
{
// Alpha is 1 at both ends, so with this gradient a change in a result can come from the colour
// keys alone.
Gradient BlackToWhite()
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(0, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}
} // namespace

// No keys are set here: a fresh gradient must already have two valid keys of each kind, spanning 0
// to 65535, for Evaluate to work.
TEST(Gradient, DefaultIsOpaqueWhite)
{
    Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[0].GetPacked(), 0xFFFFFFFFU);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.Evaluate(0.3F), ColorRGBA32(255, 255, 255, 255));
}

TEST(Gradient, BlendReachesBothEndColours)
{
    // Changed edge values: the blend weight divides by 255 with rounding, so black to white ends at
    // 255 (the /256 form stopped at 254) and white to black at 0; the middle still gives 127.
    const Gradient g = BlackToWhite();
    // Times outside 0 to 1 take the nearest end key. At 0.5 the weight is 0.5 * 255 = 127.5, cut
    // to 127, and 255 * 127 / 255 gives 127, not 128.
    struct Case
    {
        float t;
        uint8_t value;
    } cases[] = {{-1.0F, 0}, {0.0F, 0}, {0.5F, 127}, {1.0F, 255}, {2.0F, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(g.Evaluate(c.t), ColorRGBA32(c.value, c.value, c.value, 255)) << c.t;

    // Alpha falls together with the colour here, so at time 1 all four channels must reach 0,
    // alpha included.
    Gradient w;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(1, 1, 1, 1), 0.0F}, {ColorRGBAf(0, 0, 0, 1), 1.0F}};
    const Gradient::AlphaKey alphas[] = {{1.0F, 0.0F}, {0.0F, 1.0F}};
    w.SetKeys(colors, 2, alphas, 2);
    EXPECT_EQ(w.Evaluate(1.0F), ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(w.Evaluate(0.0F), ColorRGBA32(255, 255, 255, 255));
    // Monotone in between.
    int last = 256;
    // The starting value 256 lies above any byte, so the first sample passes whatever it is.
    for (float t = 0.0F; t <= 1.0F; t += 0.01F)
    {
        const int v = w.Evaluate(t).r;
        EXPECT_LE(v, last);
        last = v;
    }
}

// Every pair of key bytes at every weight: each channel is c0 + (c1 - c0) * w / 255 rounded to the
// nearest, halves away from c0. The time (w + 0.5) / 255 of a two-key gradient weighs w.
TEST(Gradient, EveryChannelBlendsEveryPairOfBytesAtEveryWeightByTheRoundingRule)
{
    // Works in integers: adding 255 before dividing by 510 rounds |d| / 255 to the nearest. From
    // 100 to 0 at weight 2, d is -200, step is (400 + 255) / 510 = 1 and the result is 99. The
    // sign is applied after rounding, so rising and falling channels round alike.
    auto expected = [](int c0, int c1, int w)
    {
        const int d = (c1 - c0) * w;
        const int step = (std::abs(d) * 2 + 255) / 510; // |d| / 255 rounded, halves up
        return c0 + (d < 0 ? -step : step);
    };
    Gradient g;
    int wrong = 0;
    // c1 moves in steps of 3 and still reaches 255, which makes 256 * 86 = 22016 key pairs, each
    // blended at 256 weights.
    for (int c0 = 0; c0 < 256; ++c0)
        for (int c1 = 0; c1 < 256; c1 += 3)
        {
            // The keys are written straight into the slots, so their bytes are exact and the
            // default times, 0 and 65535, stay in force. The red and green channels run in
            // opposite directions, so each pair is tested both rising and falling.
            g.m_Keys[0] = ColorRGBA32(uint8_t(c0), uint8_t(c1), uint8_t(255 - c0), uint8_t(c1 / 2));
            g.m_Keys[1] = ColorRGBA32(uint8_t(c1), uint8_t(c0), uint8_t(c1), uint8_t(255 - c0));
            for (int w = 0; w < 256; ++w)
            {
                // The added half puts the time mid-way between two weights, so float rounding
                // cannot tip the truncated weight to a neighbour. At w = 255 the time is slightly
                // above 1 and relies on clamping to give 255.
                const ColorRGBA32 got = g.Evaluate((float(w) + 0.5F) / 255.0F);
                const ColorRGBA32 want(uint8_t(expected(c0, c1, w)), uint8_t(expected(c1, c0, w)),
                                       uint8_t(expected(255 - c0, c1, w)), uint8_t(expected(c1 / 2, 255 - c0, w)));
                // The counter goes up on every mismatch, since it is reached only when the colours
                // differ; the limit of 5 affects just the messages.
                if (!(got == want) && ++wrong <= 5)
                    ADD_FAILURE() << "keys " << c0 << ", " << c1 << " weight " << w;
            }
        }
    EXPECT_EQ(wrong, 0);
}

// Alpha keys at times of their own blend within their own segment, the colours within theirs.
TEST(Gradient, AlphaKeysAtOtherTimesBlendInTheirOwnSegment)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(0, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 1, 1), 1.0F}};
    // At 0.25 the colour weight is 63.75 cut to 63, while alpha is half-way through its own first
    // segment, weight 127. At 0.75 alpha is half-way down from 255, and 255 - 127 gives 128, not
    // 127.
    const Gradient::AlphaKey alphas[] = {{0.0F, 0.0F}, {1.0F, 0.5F}, {0.0F, 1.0F}};
    g.SetKeys(colors, 2, alphas, 3);
    EXPECT_EQ(g.Evaluate(0.25F), ColorRGBA32(63, 63, 63, 127));
    EXPECT_EQ(g.Evaluate(0.5F), ColorRGBA32(127, 127, 127, 255));
    EXPECT_EQ(g.Evaluate(0.75F), ColorRGBA32(191, 191, 191, 128));
    // One alpha key pair kept at the colour times takes the colours' segment.
    const Gradient::AlphaKey two[] = {{0.0F, 0.0F}, {1.0F, 1.0F}};
    g.SetKeys(colors, 2, two, 2);
    EXPECT_EQ(g.Evaluate(0.25F), ColorRGBA32(63, 63, 63, 63));
}

TEST(Gradient, FixedModeHoldsEachKeyUpToItsTime)
{
    // In fixed mode a time takes the first key at or after it, without blending. The key's own
    // time still belongs to it, so 0.5 is red and 0.5001 is blue; times before the first or after
    // the last key take that key.
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.5F}, {ColorRGBAf(0, 0, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    g.SetKeys(colors, 2, alphas, 2);
    g.m_Mode = kGradientModeFixed;
    for (float t : {-1.0F, 0.0F, 0.25F, 0.5F})
        EXPECT_EQ(g.Evaluate(t), ColorRGBA32(255, 0, 0, 255)) << t;
    for (float t : {0.5001F, 0.75F, 1.0F, 3.0F})
        EXPECT_EQ(g.Evaluate(t), ColorRGBA32(0, 0, 255, 255)) << t;
}

TEST(Gradient, SetKeysClampsSortsAndRepairs)
{
    Gradient g;
    // A single key is spread over both slots with times 0 and 65535, and its own time 0.3 is
    // dropped. Channels are clamped before conversion: 0.2 gives 51 and 2.0 gives 255.
    const Gradient::ColorKey one[] = {{ColorRGBAf(0.2F, 0.4F, 2.0F, 1), 0.3F}};
    g.SetColorKeys(one, 1);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1].r, 51);
    EXPECT_EQ(g.m_Keys[1].b, 255);

    // The keys are given in falling time order, red rising from 0 to 1, so sorting has to reverse
    // them. The limit of eight applies to the order given, before sorting: the key dropped is the
    // last one passed, though its time is the earliest. Slot 0 then holds the key with time 0.125
    // and red 0.875.
    Gradient::ColorKey nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = {ColorRGBAf(i / 8.0F, 0, 0, 1), 1.0F - i / 8.0F};
    nine[0].time = 1.5F;
    g.SetColorKeys(nine, 9);
    EXPECT_EQ(g.m_NumColorKeys, 8);
    for (int i = 0; i + 1 < 8; ++i)
        EXPECT_LE(g.m_ColorTimes[i], g.m_ColorTimes[i + 1]);
    EXPECT_EQ(g.m_ColorTimes[7], 65535);
    EXPECT_EQ(g.m_Keys[7].r, 0);   // the key given 1.5 is clamped to 1 and sorts last
    EXPECT_NE(g.m_Keys[0].r, 255); // the ninth key (time 0, red 255) is ignored
}

TEST(Gradient, StoredFormIs72BytesAndRepairsCounts)
{
    Gradient g = BlackToWhite();
    const std::vector<uint8_t> written = WriteStreamed(g);
    ASSERT_EQ(written.size(), 72U);
    // Eight keys of four bytes fill bytes 0 to 31 and the two-byte colour times follow, so the
    // second time starts at 34.
    EXPECT_EQ(written[32 + 2], 0xFF); // ctime1 low byte
    EXPECT_EQ(written[68], 2);        // m_NumColorKeys

    Gradient back;
    size_t consumed = 0;
    EXPECT_TRUE(ReadStreamed(back, written, &consumed));
    EXPECT_EQ(consumed, 72U);
    EXPECT_EQ(back.Evaluate(0.5F), g.Evaluate(0.5F));

    // Regression: a stored count above eight was trusted and read past the key slots.
    std::vector<uint8_t> bytes = written;
    // Bytes 68 and 69 are the colour and alpha key counts. Reading still succeeds with bad counts
    // and brings them into the range 2 to 8: 200 and 9 become 8, 1 becomes 2.
    ASSERT_EQ(bytes.size(), 72U);
    bytes.at(68) = 200;
    bytes.at(69) = 9;
    Gradient bad;
    EXPECT_TRUE(ReadStreamed(bad, bytes));
    EXPECT_EQ(bad.m_NumColorKeys, 8);
    EXPECT_EQ(bad.m_NumAlphaKeys, 8);
    bytes.at(68) = 1;
    EXPECT_TRUE(ReadStreamed(bad, bytes));
    EXPECT_EQ(bad.m_NumColorKeys, 2);
}

// Stored key times out of order made the blend weight of a time before its segment overflow the
// integer conversion.
TEST(Gradient, UnsortedStoredTimesBlendWithinTheirKeys)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(0.8F, 0.2F, 0.4F, 1), 0.0F},
                                         {ColorRGBAf(0.4F, 0.6F, 0.5F, 1), 1.0F}};
    const Gradient::AlphaKey alphas[] = {{0.2F, 0.0F}, {0.8F, 1.0F}};
    g.SetKeys(colors, 2, alphas, 2);
    // Writing the times directly bypasses the sorting in SetKeys. Here the second colour key lies
    // 39000 before the first; divided by a span floored at 0.00001, that is a ratio of about
    // -3.9e9, beyond a 32-bit integer, so it has to be limited before conversion.
    g.m_ColorTimes[0] = 40000;
    g.m_ColorTimes[1] = 1000;
    g.m_AlphaTimes[0] = 50000;
    g.m_AlphaTimes[1] = 0;
    const ColorRGBA32 k0 = g.m_Keys[0], k1 = g.m_Keys[1];
    // Accepts the two ends in either order, because red falls between these keys while green
    // rises.
    const auto within = [](uint8_t v, uint8_t a, uint8_t b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    for (float t : {0.0F, 0.01F, 0.3F, 0.7F, 1.0F, std::numeric_limits<float>::quiet_NaN()})
    {
        const ColorRGBA32 c = g.Evaluate(t);
        EXPECT_TRUE(within(c.r, k0.r, k1.r) && within(c.g, k0.g, k1.g) && within(c.b, k0.b, k1.b) &&
                    within(c.a, k0.a, k1.a))
            << t << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a);
    }
}

// The segment of a time is the first key from 1 whose time is at least the held time, the last key
// at most, over sorted, repeated and unsorted stored times of every count; the weight is the
// clamped ratio inside it. Times at, just around and between keys, outside 0 ... 1, and NaN.
TEST(Gradient, EveryTimeFindsTheFirstKeyAtOrAfterItWhateverTheStoredOrder)
{
    // Returns the index j of the upper key, with the segment running from j - 1 to j. With times
    // 0, 9000, 18000, a time of 9000 gives key 1 at weight 255, and 13500 gives key 2 at weight
    // 127.
    auto expected = [](const uint16_t* times, int count, float T)
    {
        T = std::min(std::max(T, float(times[0])), float(times[count - 1]));
        int j = 1;
        // The negated comparison matters for NaN, which survives the clamp above: no key compares
        // as at or after it, so the loop runs on to the last key. Written with a plain less-than
        // it would stop at key 1.
        while (j < count - 1 && !(float(times[j]) >= T))
            ++j;
        // Repeated times give a zero span and unsorted ones a negative span; the floor keeps the
        // division finite. A NaN or negative ratio then fails the test for above zero and weighs
        // 0.
        const float span = std::max(float(times[j]) - float(times[j - 1]), 0.00001F);
        const float ratio = (T - float(times[j - 1])) / span;
        return GradientEvaluation::BlendSegment{j, ratio > 0.0F ? int(std::min(ratio, 1.0F) * 255.0F) : 0};
    };
    // A fixed seed gives the same rounds on every run, so a reported failure can be repeated.
    std::mt19937 random(1656);
    int wrong = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // Counts run from 2 to 8. Every fourth round draws from eight multiples of 9000, which
        // makes repeated times common, and every third round is left unsorted.
        const int count = 2 + round % 7;
        uint16_t times[Gradient::kMaxNumKeys];
        for (int i = 0; i < count; ++i)
            times[i] = uint16_t(round % 4 == 3 ? random() % 8 * 9000 : random() % 65536);
        if (round % 3 != 2)
            std::sort(times, times + count);
        std::vector<float> samples = {-1.0F, 0.0F, 65535.0F, 70000.0F, std::numeric_limits<float>::quiet_NaN()};
        // Above 32768 neighbouring floats are 1/256 apart, so there an offset of 0.001 vanishes
        // and the sample is the key time itself; the offsets of 0.5 still land beside it.
        for (int i = 0; i < count; ++i)
            for (float offset : {-0.5F, -0.001F, 0.0F, 0.001F, 0.5F})
                samples.push_back(float(times[i]) + offset);
        for (int i = 0; i < 8; ++i)
            samples.push_back(float(random() % 6553600) / 100.0F);
        for (float T : samples)
        {
            const GradientEvaluation::BlendSegment got = GradientEvaluation::FindBlendSegment(times, count, T);
            const GradientEvaluation::BlendSegment want = expected(times, count, T);
            if ((got.j != want.j || got.weight != want.weight) && ++wrong <= 5)
                ADD_FAILURE() << "count " << count << " T " << T << ": key " << got.j << " weight " << got.weight
                              << ", expected " << want.j << " " << want.weight;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Gradient, BakesSixteenDistinctTimes)
{
    Gradient g;
    Gradient::ColorKey colors[8];
    Gradient::AlphaKey alphas[8];
    // Colour times are sevenths and alpha times odd sixteenths, so no two coincide and the baked
    // gradient needs sixteen entries. The last is the colour key at 1, as the alpha keys end at
    // 0.9375.
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = {ColorRGBAf(i / 7.0F, 0, 0, 1), i / 7.0F};
        alphas[i] = {1.0F, (i + 0.5F) / 8.0F};
    }
    g.SetKeys(colors, 8, alphas, 8);
    OptimizedGradient o;
    g.InitializeOptimized(o);
    EXPECT_EQ(o.count, 16U);
    EXPECT_EQ(o.times[15], 1.0F);
    for (int i = 1; i < 16; ++i)
    {
        EXPECT_LT(o.times[i - 1], o.times[i]);
        // Entry i holds the inverse of the span that ends at time i, so entry 0 has no span and
        // the loop starts at 1.
        EXPECT_FLOAT_EQ(o.inverseSpans[i], 1.0F / (o.times[i] - o.times[i - 1]));
        EXPECT_EQ(o.colors[i], g.Evaluate(o.times[i]));
    }

    // The same output object is reused. Its fourth time was below 1 after the first bake, so
    // finding 1 there shows that the padding was written anew.
    Gradient simple = BlackToWhite();
    simple.InitializeOptimized(o);
    EXPECT_EQ(o.count, 3U);
    EXPECT_EQ(o.times[0], 0.0F);
    EXPECT_EQ(o.times[1], 1.0F);
    EXPECT_EQ(o.times[3], 1.0F); // padding to four slots
    EXPECT_EQ(o.colors[1], ColorRGBA32(255, 255, 255, 255));
}

TEST(ColorUtility, ParsesHtmlColours)
{
    // Three or four digits are doubled, so 8 becomes 0x88, and a missing alpha means 255. Names
    // match in any letter case. The literal with \xe9 is split in two because a hex escape would
    // otherwise swallow the zeros after it; that text has the right length, so it must fail on the
    // character itself.
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    } cases[] = {{"#ff0000", true, ColorRGBA32(255, 0, 0, 255)},
                 {"#FF0000FF", true, ColorRGBA32(255, 0, 0, 255)},
                 {"#f00", true, ColorRGBA32(255, 0, 0, 255)},
                 {"RED", true, ColorRGBA32(255, 0, 0, 255)},
                 {"#f008", true, ColorRGBA32(255, 0, 0, 0x88)},
                 {"#F80", true, ColorRGBA32(255, 0x88, 0, 255)},
                 {"#12345678", true, ColorRGBA32(0x12, 0x34, 0x56, 0x78)},
                 {"grey", true, ColorRGBA32(128, 128, 128, 255)},
                 {"DarkBlue", true, ColorRGBA32(0, 0, 160, 255)},
                 {"lightblue", true, ColorRGBA32(173, 216, 230, 255)},
                 {"aqua", true, ColorRGBA32(0, 255, 255, 255)},
                 {"gray", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#12345", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#1234567", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#12", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#ff\xe9" "000", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#1234567890", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#gg0000", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#", false, ColorRGBA32(255, 255, 255, 255)},
                 {"", false, ColorRGBA32(255, 255, 255, 255)},
                 {"#ff 000", false, ColorRGBA32(255, 255, 255, 255)}};
    for (const Case& c : cases)
    {
        // The odd starting colour shows that a failed parse also writes its output, as opaque
        // white, and does not leave the caller's value.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(TryParseHtmlColor(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }
}

TEST(ColorSpace, UnknownBeforePlayerSettingsExist)
{
    EXPECT_EQ(GetActiveColorSpace(), -1);
}
