// The dense part written from curves: its frame count for a time range and rate (single precision,
// at least two frames), sampling that the part reads back as the curves' clamped values, and the
// ranges and slots it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Velkran/ClipEncoders.h"

namespace va = velkran::animation;

namespace
{
TEST(VelkranClipEncoders, DenseFrameCountsCountInSinglePrecisionWithAtLeastTwoFrames)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float begin, stop, rate;
        int64_t frames;
    } cases[] = {
        {0.0f, 1.0f, 30.0f, 32},  {0.0f, 0.5f, 30.0f, 17},  {0.0f, 0.0f, 30.0f, 2},   {0.0f, 0.0333f, 30.0f, 2},
        {0.0f, 1.01f, 30.0f, 32}, {1.0f, 0.0f, 30.0f, 2},   {inf, -inf, 30.0f, 2},    {0.0f, nan, 30.0f, 2},
        {0.0f, 1.0f, inf, 2},     {0.0f, 1e9f, 30.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frames, va::DenseClipFrameCount(c.begin, c.stop, c.rate))
            << c.begin << " to " << c.stop << " at " << c.rate;
}

TEST(VelkranClipEncoders, ADenseClipTooLargeOrOfNoFiniteRangeIsRefusedOrGivenTwoFrames)
{
    va::DenseClip clip;
    // A range of 1e9 s wraps 32 bits as frames times curves; it is refused whole.
    EXPECT_FALSE(va::CreateDenseClip(clip, 20, 0.0f, 1e9f, 30.0f));
    EXPECT_EQ(0, clip.m_FrameCount);
    EXPECT_TRUE(clip.m_SampleArray.empty());
    // Within int but past the sample ceiling.
    EXPECT_FALSE(va::CreateDenseClip(clip, 1000, 0.0f, 10000.0f, 30.0f));
    EXPECT_TRUE(clip.m_SampleArray.empty());
    // Times never set.
    ASSERT_TRUE(va::CreateDenseClip(clip, 3, std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 30.0f));
    EXPECT_EQ(2, clip.m_FrameCount);
    EXPECT_EQ(6u, clip.m_SampleArray.size());
    // Slots outside the clip are not written.
    AnimationCurveTpl<Vector3f> curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_FALSE(va::AddCurveToDenseClip(clip, 1, curve));
    EXPECT_FALSE(va::AddCurveToDenseClip(clip, -1, curve));
    for (float sample : clip.m_SampleArray)
        EXPECT_EQ(0.0f, sample);
}

TEST(VelkranClipEncoders, DenseSamplesReadBackAsTheCurvesClampedValuesAtEveryTime)
{
    AnimationCurveTpl<float> line;
    // Its kinks fall on frames 6 and 24.
    line.AddKey(KeyframeTpl<float>(0.2f, 1.0f));
    line.AddKey(KeyframeTpl<float>(0.8f, 3.0f));
    line.GetKey(0).outSlope = line.GetKey(1).inSlope = 2.0f / 0.6f;
    AnimationCurveTpl<Vector3f> path;
    path.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 1.0f, 2.0f)));
    path.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3.0f, -1.0f, 2.0f)));
    path.GetKey(0).outSlope = path.GetKey(1).inSlope = Vector3f(3.0f, -2.0f, 0.0f);
    AnimationCurveTpl<Quaternionf> turn;
    turn.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    turn.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)));

    va::DenseClip clip;
    ASSERT_TRUE(va::CreateDenseClip(clip, 8, 0.0f, 1.0f, 30.0f));
    ASSERT_EQ(32, clip.m_FrameCount);
    ASSERT_TRUE(va::AddCurveToDenseClip(clip, 0, line));
    ASSERT_TRUE(va::AddCurveToDenseClip(clip, 1, path));
    ASSERT_TRUE(va::AddCurveToDenseClip(clip, 4, turn));
    // At the frames exactly, and between them within what linear blending of 30 frames a second
    // allows for these gentle curves; past the end the last frame holds.
    for (int i = 0; i <= 1000; ++i)
    {
        const float t = 1.1f * float(i) / 1000.0f;
        float out[8];
        va::SampleClip(clip, t, out);
        const float clamped = std::min(t, float(31) / 30.0f);
        const bool onFrame = std::fabs(clamped * 30.0f - std::round(clamped * 30.0f)) < 1e-4f;
        const float tolerance = onFrame ? 1e-5f : 2e-3f;
        EXPECT_NEAR(line.EvaluateClamp(clamped), out[0], tolerance) << t;
        const Vector3f p = path.EvaluateClamp(clamped);
        EXPECT_NEAR(p.x, out[1], tolerance) << t;
        EXPECT_NEAR(p.y, out[2], tolerance) << t;
        EXPECT_NEAR(p.z, out[3], tolerance) << t;
        const Quaternionf q = turn.EvaluateClamp(clamped);
        EXPECT_NEAR(q.y, out[5], tolerance) << t;
        EXPECT_NEAR(q.w, out[7], tolerance) << t;
    }
}
} // namespace
