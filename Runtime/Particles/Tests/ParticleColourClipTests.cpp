// A clip sampled on a particle system drives its colour modules frame by frame: the colour over
// lifetime's colour and the colour by speed's range change the colours the particles are drawn in.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
AnimationCurve ColourClipLine(float from, float to)
{
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, from), AnimationCurve::Keyframe(1.0F, to)};
    for (AnimationCurve::Keyframe& key : keys)
        key.inSlope = key.outSlope = to - from;
    AnimationCurve curve;
    curve.Assign(keys, keys + 2);
    return curve;
}
} // namespace

// Particles of speed 1, white, under a colour over lifetime of one colour whose red the clip takes
// from 255 to 55 and a black-to-white colour by speed over (0, y) whose end y the clip takes from 1
// to 4: at 0 they are drawn white, at 1 in red 55 x grey 0.25 and grey 0.25; on the way each frame's
// colour is what the same settings written directly give, and it changes from frame to frame.
TEST_F(ParticleFixture, AClipDrivesTheDrawnColoursThroughBothColourModules)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().startSpeed.scalar = 1.0F;
    system.GetInitialModule().startLifetime.scalar = 100.0F;
    system.GetInitialModule().gravityModifier.scalar = 0.0F;
    ColorModule& overLifetime = system.GetColorModule();
    overLifetime.enabled = true;
    overLifetime.gradient.minMaxState = kMMGColor;
    overLifetime.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    ColorBySpeedModule& bySpeed = system.GetColorBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.gradient.minMaxState = kMMGGradient;
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    bySpeed.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    bySpeed.range = Vector2f(0.0F, 1.0F);
    system.Play();
    system.Emit(8);
    ASSERT_EQ(8u, system.GetParticleCount());

    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, clip);
    const AnimationCurve red = ColourClipLine(255.0F, 55.0F), end = ColourClipLine(1.0F, 4.0F);
    clip->AddFloatCurve(red, "", 198, "ColorModule.gradient.maxColor.r");
    clip->AddFloatCurve(end, "", 198, "ColorBySpeedModule.range.y");

    std::vector<ColorRGBA32> seen;
    for (int frame = 0; frame <= 8; ++frame)
    {
        const float time = float(frame) / 8.0F;
        SCOPED_TRACE(time);
        SampleAnimation(system.GetGameObject(), *clip, time, 0);
        Frame(0.02F);
        ParticleDrawModules drawn;
        drawn.From(system);
        // The same settings written directly, on a copy of the drawing modules.
        ParticleDrawModules direct;
        direct.From(system);
        direct.colorOverLifetime.gradient.maxColor.r = uint8_t(int32_t(red.EvaluateWithoutCache(time)));
        direct.colorBySpeed.range.y = end.EvaluateWithoutCache(time);
        EXPECT_NEAR(end.EvaluateWithoutCache(time), drawn.colorBySpeed.range.y, 1e-5F);
        const ParticleSystemParticles& p = system.GetParticles();
        const ColorRGBA32 first = drawn.Color(p, 0);
        for (size_t i = 0; i < system.GetParticleCount(); ++i)
        {
            const ColorRGBA32 c = drawn.Color(p, i), want = direct.Color(p, i);
            EXPECT_EQ(want.r, c.r) << i;
            EXPECT_EQ(want.g, c.g) << i;
            EXPECT_EQ(want.b, c.b) << i;
            EXPECT_EQ(first, c) << "every particle has speed 1";
        }
        if (!seen.empty())
        {
            EXPECT_LT(first.g, seen.back().g) << "grey darkens as the range widens";
            EXPECT_LT(first.r, seen.back().r);
        }
        seen.push_back(first);
    }
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), seen.front());
    // Grey 0.25 is 63 or 64 as the gradient rounds; 55 x 64 / 255 rounds to 14, 55 x 63 to 13.
    EXPECT_GE(int(seen.back().g), 63);
    EXPECT_LE(int(seen.back().g), 64);
    EXPECT_GE(int(seen.back().r), 13);
    EXPECT_LE(int(seen.back().r), 14);
    DestroySingleObject(clip);
}
