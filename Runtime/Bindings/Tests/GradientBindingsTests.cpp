// Colour-text, gradient and spherical-harmonics calls on the real runtime: the parse table with its
// white answer on failure, the key arrays judged before the gradient, the 8- and 16-bit storage read
// back, the clamped evaluation by mode, the cleared wrapper after clean-up, and the probe changed in
// place as the native value would be.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Sends colour texts, gradient keys and harmonics through the managed methods, then checks both
// what they return and the native value they changed. The small structs here mirror the managed
// ones and carry data across in argument pointers and arrays. Gradient tests share a path:
// construct a wrapper, set keys from managed arrays, then read the native Gradient, the returned
// arrays or an evaluated colour. Cleanup detaches the native gradient and Init attaches a new one,
// so what a call does depends on which of them ran last. The colour-text and harmonics tests use
// static calls and need no gradient.
struct GradientTestColor
{
    float r, g, b, a;
};
// An element of the managed key array: five consecutive floats, with the colour before the time.
// Reordering the fields would mix up times and channels without a compile error.
struct GradientTestColorKey
{
    GradientTestColor color;
    float time;
};
// Alpha comes first, then time, so {0.2f, 0.25f} means alpha 0.2 at time 0.25.
struct GradientTestAlphaKey
{
    float alpha, time;
};
// Four bytes in the order the parse call writes them; the comparison is exact.
struct GradientTestColor32
{
    uint8_t r, g, b, a;
    bool operator==(const GradientTestColor32&) const = default;
};

class GradientBindingsTest : public ManagedRuntimeTest
{
protected:
    // The managed constructor is what attaches the native Gradient, and the second check makes
    // sure it did.
    MonoObject* NewGradient()
    {
        MonoObject* exception = nullptr;
        MonoObject* gradient = scripting_object_new_and_invoke_default_constructor(EngineClass("Gradient"), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, GetNativeValue<Gradient>(gradient));
        return gradient;
    }
    StaticCallResult On(MonoObject* gradient, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Gradient", gradient, method, std::move(arguments));
    }
    // A static call: the wrapper is the first argument and self is null, so a null gradient can be
    // passed too. The time is a by-value parameter whose address holds for the length of the call.
    StaticCallResult Evaluate(MonoObject* gradient, float time, GradientTestColor& out)
    {
        return On(nullptr, "INTERNAL_CALL_Evaluate", {gradient, &time, &out});
    }
    // An empty list gives an array of length zero and not a null one; the key setters treat the
    // two differently.
    MonoArray* ColorKeys(const std::vector<GradientTestColorKey>& keys)
    {
        return ManagedArrayOf(EngineClass("GradientColorKey"), keys);
    }
    MonoArray* AlphaKeys(const std::vector<GradientTestAlphaKey>& keys)
    {
        return ManagedArrayOf(EngineClass("GradientAlphaKey"), keys);
    }
    // The gradient's stored keys, to see that a refused call left them alone.
    std::vector<uint8_t> StoredBytes(MonoObject* gradient)
    {
        const Gradient* native = GetNativeValue<Gradient>(gradient);
        std::vector<uint8_t> bytes;
        auto add = [&bytes](const void* p, size_t n)
        { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
        // Whole arrays are taken, including slots beyond the current key count, so a stray write
        // to an unused slot shows as well. The mode is not part of the snapshot.
        add(native->m_Keys, sizeof(native->m_Keys));
        add(native->m_ColorTimes, sizeof(native->m_ColorTimes));
        add(native->m_AlphaTimes, sizeof(native->m_AlphaTimes));
        add(&native->m_NumColorKeys, 1);
        add(&native->m_NumAlphaKeys, 1);
        return bytes;
    }
};

TEST_F(GradientBindingsTest, HtmlColourTextsParseOrAnswerWhite)
{
    struct Case
    {
        const char* text;
        bool ok;
        GradientTestColor32 color;
    };
    const GradientTestColor32 white{255, 255, 255, 255};
    // Names match in any letter case. In the short forms each digit is doubled, so a becomes 0xAA,
    // and a text without alpha digits gets 255. Among the failures, "#12" has too few digits and
    // "#1020g0" has one that is not hexadecimal.
    const Case cases[] = {
        {"ReD", true, {255, 0, 0, 255}},
        {"#abc", true, {0xAA, 0xBB, 0xCC, 255}},
        {"#abcd", true, {0xAA, 0xBB, 0xCC, 0xDD}},
        {"#102030", true, {0x10, 0x20, 0x30, 255}},
        {"#10203040", true, {0x10, 0x20, 0x30, 0x40}},
        {"#12", false, white},
        {"#1020g0", false, white},
        {"", false, white},
        {"notacolour", false, white},
    };
    for (const Case& c : cases)
    {
        // The output starts as something else, so a call that leaves it alone shows.
        GradientTestColor32 out{1, 2, 3, 4};
        MonoString* text = MonoStringNew(c.text);
        // The argument vector is a temporary that lives until the end of this full expression, so
        // its data stays valid during the call.
        const StaticCallResult result =
            CallEngineStatic(m_EngineImage, "TavloEngine", "ColorUtility", "DoTryParseHtmlColor", 2,
                             std::vector<void*>{text, &out}.data());
        EXPECT_EQ("", result.exception) << c.text;
        EXPECT_EQ(c.ok, UnboxedResult<bool>(result)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
    GradientTestColor32 out{1, 2, 3, 4};
    // A null text is answered like an unreadable one, with false and white.
    const StaticCallResult result =
        CallEngineStatic(m_EngineImage, "TavloEngine", "ColorUtility", "DoTryParseHtmlColor", 2,
                         std::vector<void*>{nullptr, &out}.data());
    EXPECT_FALSE(UnboxedResult<bool>(result));
    EXPECT_EQ(white, out);
}

TEST_F(GradientBindingsTest, KeyArraysAreJudgedBeforeTheGradientAndARefusalChangesNothing)
{
    MonoObject* gradient = NewGradient();
    // One key more than the limit of 8. The times i / 8 still run from 0 to 1, which leaves the
    // count as the reason for refusal.
    std::vector<GradientTestColorKey> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({{0.1f * i, 0.0f, 0.0f, 1.0f}, i / 8.0f});
    std::vector<GradientTestAlphaKey> nineAlpha;
    for (int i = 0; i < 9; ++i)
        nineAlpha.push_back({0.1f * i, i / 8.0f});
    // Two keys in each array are within the limit, so in the mixed cases below the refusal comes
    // from the other argument.
    MonoArray* twoColors = ColorKeys({{{1, 0, 0, 1}, 0.0f}, {{0, 0, 1, 1}, 1.0f}});
    MonoArray* twoAlphas = AlphaKeys({{1.0f, 0.0f}, {0.0f, 1.0f}});

    // The message list is compared whole, so a second message from the same call would fail the
    // case too.
    struct Case
    {
        const char* method;
        std::vector<void*> arguments;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"set_colorKeys", {ColorKeys(nine)}, {"Max number of color keys is 8 (given 9)"}},
        {"set_alphaKeys", {AlphaKeys(nineAlpha)}, {"Max number of alpha keys is 8 (given 9)"}},
        {"set_colorKeys", {nullptr}, {"SetKeys: Invalid input ColorKey array"}},
        {"set_alphaKeys", {nullptr}, {"SetKeys: Invalid input AlphaKey array"}},
        {"SetKeys", {twoColors, nullptr}, {"SetKeys: Invalid input AlphaKey array"}},
        {"SetKeys", {nullptr, twoAlphas}, {"SetKeys: Invalid input ColorKey array"}},
        // The colour keys are judged first and the first refusal ends the call.
        {"SetKeys", {ColorKeys(nine), nullptr}, {"Max number of color keys is 8 (given 9)"}},
        {"SetKeys", {twoColors, AlphaKeys(nineAlpha)}, {"Max number of alpha keys is 8 (given 9)"}},
    };
    // Taken from a newly constructed gradient. Refused calls do not raise, so the unchanged bytes
    // are what shows that nothing was stored.
    const std::vector<uint8_t> before = StoredBytes(gradient);
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ("", On(gradient, c.method, c.arguments).exception) << c.method;
        EXPECT_EQ(c.messages, LoggedMessages(log)) << c.method;
        EXPECT_EQ(before, StoredBytes(gradient)) << c.method;
    }

    // Without a native gradient a refused array still is only logged; a valid one reaches the check.
    EXPECT_EQ("", On(gradient, "Cleanup").exception);
    EXPECT_EQ(nullptr, GetNativeValue<Gradient>(gradient));
    // The same cases run again. The stored bytes are not compared this time, because there is no
    // native gradient left to read.
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ("", On(gradient, c.method, c.arguments).exception) << c.method;
        EXPECT_EQ(c.messages, LoggedMessages(log)) << c.method;
    }
    LogCapture log;
    // Two valid arrays pass the judging and the call goes on to the missing gradient; it raises
    // and logs nothing.
    EXPECT_EQ("NullReferenceException: GetRef", On(gradient, "SetKeys", {twoColors, twoAlphas}).exception);
    EXPECT_EQ("NullReferenceException: GetRef", On(gradient, "set_colorKeys", {twoColors}).exception);
    EXPECT_EQ(0u, log.Count());
}

TEST_F(GradientBindingsTest, KeysReadBackAsStoredInBytesAndSixteenBitTimes)
{
    MonoObject* gradient = NewGradient();
    // Eight keys is the most allowed. Times run backwards from 1 to 0 while blue rises, so key 7,
    // with blue 1 and time 0, must end up in slot 0. The colour's alpha of 0.2 is there to be
    // dropped.
    std::vector<GradientTestColorKey> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back({{1.0f - i / 7.0f, 0.3f, i / 7.0f, 0.2f}, 1.0f - i / 7.0f});
    {
        LogCapture log;
        EXPECT_EQ("", On(gradient, "SetKeys", {ColorKeys(eight), AlphaKeys({{0.2f, 0.25f}, {0.9f, 0.75f}})}).exception);
        EXPECT_EQ(0u, log.Count());
    }
    // This reference is kept across the later set_alphaKeys call, and the reads after it count on
    // the setter changing this same object.
    const Gradient& native = *GetNativeValue<Gradient>(gradient);
    // Fatal checks, because the reads below compare slot by slot up to these counts.
    ASSERT_EQ(8, native.m_NumColorKeys);
    ASSERT_EQ(2, native.m_NumAlphaKeys);

    const std::vector<GradientTestColorKey> colors =
        ArrayResult<GradientTestColorKey>(On(gradient, "get_colorKeys").value);
    ASSERT_EQ(8u, colors.size());
    for (int i = 0; i < 8; ++i)
    {
        // Sorted by time, so the last given key comes first.
        EXPECT_EQ(native.m_Keys[i].r / 255.0f, colors[i].color.r) << i;
        EXPECT_EQ(native.m_Keys[i].g / 255.0f, colors[i].color.g) << i;
        EXPECT_EQ(native.m_Keys[i].b / 255.0f, colors[i].color.b) << i;
        // A colour key reads back as opaque whatever alpha it was given; alpha lives in the
        // separate alpha keys.
        EXPECT_EQ(1.0f, colors[i].color.a) << i;
        EXPECT_EQ(native.m_ColorTimes[i] / 65535.0f, colors[i].time) << i;
        // The tolerance is one storage step: 1 / 65535 for a time, 1 / 255 for a channel. For
        // example, 0.3 * 255 = 76.5 has to become a whole byte.
        EXPECT_NEAR(i / 7.0f, colors[i].time, 1.0 / 65535);
        EXPECT_NEAR(1.0f - i / 7.0f, colors[i].color.b, 1.0 / 255);
        EXPECT_NEAR(0.3f, colors[i].color.g, 1.0 / 255);
    }
    const std::vector<GradientTestAlphaKey> alphas =
        ArrayResult<GradientTestAlphaKey>(On(gradient, "get_alphaKeys").value);
    ASSERT_EQ(2u, alphas.size());
    // Alpha key i shares slot i with colour key i, but has its own time. Slot 0 therefore holds
    // the alpha of the first alpha key.
    EXPECT_EQ(native.m_Keys[0].a / 255.0f, alphas[0].alpha);
    EXPECT_NEAR(0.2f, alphas[0].alpha, 1.0 / 255);
    EXPECT_NEAR(0.9f, alphas[1].alpha, 1.0 / 255);
    EXPECT_EQ(native.m_AlphaTimes[1] / 65535.0f, alphas[1].time);
    EXPECT_NEAR(0.75f, alphas[1].time, 1.0 / 65535);

    // The property setters replace one set only.
    const std::vector<uint8_t> colorBytes = {native.m_Keys[3].r, native.m_Keys[3].g, native.m_Keys[3].b};
    EXPECT_EQ("", On(gradient, "set_alphaKeys", {AlphaKeys({{0.6f, 0.5f}})}).exception);
    EXPECT_EQ(8u, ArrayResult<GradientTestColorKey>(On(gradient, "get_colorKeys").value).size());
    EXPECT_EQ(colorBytes, (std::vector<uint8_t>{native.m_Keys[3].r, native.m_Keys[3].g, native.m_Keys[3].b}));
    // A single key is stored as two. The second has the same alpha, 0.6 * 255 = 153, so there is a
    // pair to evaluate between.
    EXPECT_EQ(2, native.m_NumAlphaKeys);
    EXPECT_NEAR(0.6f, native.m_Keys[1].a / 255.0f, 1.0 / 255);
}

TEST_F(GradientBindingsTest, EvaluationClampsTheTimeAndOnlyModeZeroBlends)
{
    MonoObject* gradient = NewGradient();
    ASSERT_EQ("", On(gradient, "SetKeys",
                     {ColorKeys({{{0, 0, 0, 1}, 0.0f}, {{1, 1, 1, 1}, 1.0f}}), AlphaKeys({{0.0f, 0.0f}, {1.0f, 1.0f}})})
                      .exception);
    GradientTestColor atZero{}, atOne{}, atHalf{}, out{};
    ASSERT_EQ("", Evaluate(gradient, 0.0f, atZero).exception);
    ASSERT_EQ("", Evaluate(gradient, 1.0f, atOne).exception);
    ASSERT_EQ("", Evaluate(gradient, 0.5f, atHalf).exception);
    EXPECT_EQ(0.0f, atZero.r);
    EXPECT_EQ(0.0f, atZero.a);
    EXPECT_EQ(1.0f, atOne.r);
    // The middle of 0 and 255 is 127.5, which no byte can hold, so the tolerance is a little over
    // one step.
    EXPECT_NEAR(0.5f, atHalf.r, 1.5 / 255);
    // Multiplying by 255 gives a whole number, so the blended colour was rounded to bytes before
    // it became a float again.
    EXPECT_EQ(std::round(atHalf.r * 255.0f), atHalf.r * 255.0f) << "a byte over 255";

    // The expected colour is held by reference to one of the locals above, which outlive the loop.
    struct Case
    {
        float time;
        const GradientTestColor& expected;
    };
    // Times below 0 answer the first colour and times above 1 the last. NaN counts as 0 and
    // infinity as 1.
    for (const Case& c : {Case{-3.0f, atZero}, Case{2.0f, atOne}, Case{std::numeric_limits<float>::quiet_NaN(), atZero},
                          Case{std::numeric_limits<float>::infinity(), atOne}})
    {
        ASSERT_EQ("", Evaluate(gradient, c.time, out).exception);
        EXPECT_EQ(0, memcmp(&c.expected, &out, sizeof(out))) << c.time;
    }

    // The mode is stored as given, with no range check, and a value other than 0 steps between
    // keys. At 0.5 red is then one of the two ends and not a blend.
    int mode = 7;
    EXPECT_EQ("", On(gradient, "set_mode", {&mode}).exception);
    EXPECT_EQ(7, UnboxedResult<int>(On(gradient, "get_mode")));
    ASSERT_EQ("", Evaluate(gradient, 0.5f, out).exception);
    EXPECT_TRUE(out.r == 0.0f || out.r == 1.0f) << "mode 7 steps, got " << out.r;
    mode = 0;
    On(gradient, "set_mode", {&mode});
    ASSERT_EQ("", Evaluate(gradient, 0.5f, out).exception);
    // Back in mode 0 the same bytes return, so changing the mode left the keys as they were.
    EXPECT_EQ(0, memcmp(&atHalf, &out, sizeof(out)));
}

// A second clean-up freed the gradient again, and later calls reached the freed value.
TEST_F(GradientBindingsTest, CleanUpClearsTheWrapperSoEveryLaterCallRaises)
{
    MonoObject* gradient = NewGradient();
    EXPECT_EQ("", On(gradient, "Cleanup").exception);
    EXPECT_EQ("", On(gradient, "Cleanup").exception);
    EXPECT_EQ(nullptr, GetNativeValue<Gradient>(gradient));
    int mode = 1;
    GradientTestColor out{};
    // The setters get empty arrays and not null ones. A null array would be refused with a log
    // message before the gradient is looked at, and nothing would raise.
    const std::vector<std::pair<const char*, std::vector<void*>>> calls = {{"get_colorKeys", {}},
                                                                           {"get_alphaKeys", {}},
                                                                           {"get_mode", {}},
                                                                           {"set_mode", {&mode}},
                                                                           {"set_colorKeys", {ColorKeys({})}},
                                                                           {"set_alphaKeys", {AlphaKeys({})}},
                                                                           {"SetKeys", {ColorKeys({}), AlphaKeys({})}}};
    for (const auto& [method, arguments] : calls)
        EXPECT_EQ("NullReferenceException: GetRef", On(gradient, method, arguments).exception) << method;
    EXPECT_EQ("NullReferenceException: GetRef", Evaluate(gradient, 0.5f, out).exception);
    // A null wrapper raises the same message as one that has been cleaned up.
    EXPECT_EQ("NullReferenceException: GetRef", Evaluate(nullptr, 0.5f, out).exception);
    // Init after clean-up gives the wrapper a fresh gradient.
    EXPECT_EQ("", On(gradient, "Init").exception);
    EXPECT_EQ("", Evaluate(gradient, 0.5f, out).exception);
}

TEST_F(GradientBindingsTest, SphericalHarmonicsChangeTheGivenValueInPlace)
{
    // Filled with 1, 2, 3 and so on, so a coefficient that the clear call missed would stay
    // non-zero.
    SphericalHarmonicsL2 value;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        value.sh[i] = float(i + 1);
    // The argument count is taken from the list, so it cannot drift from what is passed. The value
    // goes in by address, which is how the calls change it in place.
    auto call = [this](const char* method, std::vector<void*> arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.Rendering", "SphericalHarmonicsL2", method,
                                int(arguments.size()), arguments.data());
    };
    EXPECT_EQ("", call("INTERNAL_CALL_ClearInternal", {&value}).exception);
    for (float f : value.sh)
        ASSERT_EQ(0.0f, f);

    GradientTestColor ambient{0.5f, 0.25f, 1.0f, 0.3f};
    // Of unit length, since 0.36 + 0.64 = 1, and with different y and z so that swapped axes would
    // alter the result.
    float direction[3] = {0.0f, 0.6f, 0.8f};
    GradientTestColor light{1.0f, 0.5f, 0.25f, 1.0f};
    EXPECT_EQ("", call("INTERNAL_CALL_AddAmbientLightInternal", {&ambient, &value}).exception);
    EXPECT_EQ("", call("INTERNAL_CALL_AddDirectionalLightInternal", {direction, &light, &value}).exception);

    // Built with the native functions in the same order as the calls. The comparison is by bytes,
    // and float sums can differ in the last bit when terms are added in another order.
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddAmbientLight(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.3f));
    expected.AddDirectionalLight(Vector4f(0.0f, 0.6f, 0.8f, 0.0f), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(0, memcmp(expected.sh, value.sh, sizeof(value.sh)));
    // Equal bytes alone would not show that the direction took part; with y at 0.6 this
    // coefficient must differ from zero.
    EXPECT_NE(0.0f, value.sh[1]) << "the direction's y reached the value";
}
} // namespace
