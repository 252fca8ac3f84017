// Trees in the wind, drawn by the windowed player: a LOD tree with a wind asset sways between
// frames while everything else on the terrain stands still, and a tree a script adds appears.
#include <string>

#include "Tests/EndToEnd/InkSpan.h"
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameTreeWindWriter.h"

namespace
{
bool IsColour(const uint8_t* p, const ColorRGBA32& c)
{
    const uint8_t rgb[3] = {c.r, c.g, c.b};
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(int(p[channel]) - int(rgb[channel])) > 60)
            return false;
    return true;
}

InkSpan ColourSpanOf(const GoldenImage& image, const ColorRGBA32& colour)
{
    return SpanOf(image, [&](const uint8_t* p) { return IsColour(p, colour); });
}

using TreeWindGame = ShadowedLightGame;

TEST_F(TreeWindGame, ALODTreeSwaysInsideItsSilhouetteAloneAndAScriptedTreeAppears)
{
    const ProgramResult result = RunWrittenGame("TreeWind", 31, "10,20,30", WriteTreeWindGame);
    if (HasFailure())
        return;
    const std::string& log = result.output;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    EXPECT_EQ(std::string::npos, log.find("Unable to find shaders")) << log;
    EXPECT_EQ(std::string::npos, log.find("couldn't be instanced")) << log;
    EXPECT_NE(std::string::npos, log.find("TreeWindPlanter planted at frame 25 trees 3\n")) << log;

    const GoldenImage frame10 = ReadFrame(FramesOf("TreeWind"), 10);
    const GoldenImage frame20 = ReadFrame(FramesOf("TreeWind"), 20);
    const GoldenImage frame30 = ReadFrame(FramesOf("TreeWind"), 30);
    ASSERT_EQ(kGoldenWidth, frame10.width);
    ASSERT_EQ(kGoldenHeight, frame10.height);
    ASSERT_EQ(frame10.width, frame20.width);
    ASSERT_EQ(frame10.height, frame20.height);
    ASSERT_EQ(frame10.width, frame30.width);
    ASSERT_EQ(frame10.height, frame30.height);

    // Both trees are drawn, the mesh tree left of the LOD tree.
    const InkSpan still10 = ColourSpanOf(frame10, kTreeWindMeshTreeColor);
    const InkSpan sway10 = ColourSpanOf(frame10, kTreeWindLODTreeColor);
    const InkSpan sway20 = ColourSpanOf(frame20, kTreeWindLODTreeColor);
    ASSERT_GT(still10.count, 300);
    ASSERT_GT(sway10.count, 300);
    ASSERT_GT(sway20.count, 300);
    EXPECT_LT(still10.right, sway10.left);
    // The top leans by another amount as the wind's clock runs; the foot stays.
    EXPECT_NE(sway20.right, sway10.right);
    EXPECT_NEAR(sway20.left, sway10.left, 1);

    // Between frames 10 and 20 the pixels that change are the LOD tree's, in one frame or the other;
    // none elsewhere changes.
    size_t inside = 0, outside = 0;
    for (int y = 0; y < frame10.height; ++y)
        for (int x = 0; x < frame10.width; ++x)
        {
            if (GoldenSamePixel(frame10.At(x, y), frame20.At(x, y), kGoldenChannelTolerance))
                continue;
            const bool silhouette =
                IsColour(frame10.At(x, y), kTreeWindLODTreeColor) || IsColour(frame20.At(x, y), kTreeWindLODTreeColor);
            ++(silhouette ? inside : outside);
        }
    EXPECT_GT(inside, 40u);
    EXPECT_EQ(0u, outside);

    // Planted at frame 25: absent from frame 20, a second mesh tree right of the LOD tree by 30.
    const InkSpan still20 = ColourSpanOf(frame20, kTreeWindMeshTreeColor);
    const InkSpan still30 = ColourSpanOf(frame30, kTreeWindMeshTreeColor);
    const InkSpan sway30 = ColourSpanOf(frame30, kTreeWindLODTreeColor);
    EXPECT_EQ(still10.right, still20.right);
    EXPECT_LT(still20.right, sway20.left);
    EXPECT_GT(still30.count, still20.count + 300);
    EXPECT_GT(still30.right, sway30.right);
}
} // namespace

namespace
{
// The pixels that differ between two frames, left and right of the camera's column (the plane
// x = camera x, which the camera's pitch keeps upright), among those of the LOD trees' colour.
struct ChangedSides
{
    size_t left = 0, right = 0, elsewhere = 0;
};

ChangedSides ChangedBetween(const GoldenImage& a, const GoldenImage& b)
{
    ChangedSides changed;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            if (GoldenSamePixel(a.At(x, y), b.At(x, y), kGoldenChannelTolerance))
                continue;
            if (!IsColour(a.At(x, y), kTreeWindLODTreeColor) && !IsColour(b.At(x, y), kTreeWindLODTreeColor))
                ++changed.elsewhere;
            else
                ++(x < a.width / 2 ? changed.left : changed.right);
        }
    return changed;
}

TEST_F(TreeWindGame, ASphericalZoneSwaysOnlyTheTreeBesideItAndAScriptedDirectionalZoneSwaysBothFromFrame30)
{
    const ProgramResult result = RunWrittenGame("TreeWindZones", 51, "10,20,29,40,50", WriteTreeWindZonesGame);
    if (HasFailure())
        return;
    const std::string& log = result.output;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    EXPECT_NE(std::string::npos, log.find("TreeWindRaiser raised the wind to 1 at frame 30\n")) << log;

    const std::string frames = FramesOf("TreeWindZones");
    const GoldenImage frame10 = ReadFrame(frames, 10);
    const GoldenImage frame20 = ReadFrame(frames, 20);
    const GoldenImage frame29 = ReadFrame(frames, 29);
    const GoldenImage frame40 = ReadFrame(frames, 40);
    const GoldenImage frame50 = ReadFrame(frames, 50);
    for (const GoldenImage* frame : {&frame10, &frame20, &frame29, &frame40, &frame50})
    {
        ASSERT_EQ(kGoldenWidth, frame->width);
        ASSERT_EQ(kGoldenHeight, frame->height);
    }
    // Both trees are drawn, one either side of the camera's column.
    const InkSpan trees = ColourSpanOf(frame10, kTreeWindLODTreeColor);
    ASSERT_GT(trees.count, 600);
    EXPECT_LT(trees.left, kGoldenWidth / 2);
    EXPECT_GT(trees.right, kGoldenWidth / 2);

    // Before the raise only the left tree, inside the spherical zone, moves.
    for (const auto& pair : {std::make_pair(&frame10, &frame20), std::make_pair(&frame20, &frame29)})
    {
        const ChangedSides before = ChangedBetween(*pair.first, *pair.second);
        EXPECT_GT(before.left, 40u);
        EXPECT_EQ(0u, before.right) << "the tree out of the spherical zone's reach stands still";
        EXPECT_EQ(0u, before.elsewhere);
    }
    // The still tree stood as it does without wind; once the directional zone blows it moves too.
    const ChangedSides raised = ChangedBetween(frame29, frame40);
    EXPECT_GT(raised.right, 40u);
    const ChangedSides after = ChangedBetween(frame40, frame50);
    EXPECT_GT(after.left, 40u);
    EXPECT_GT(after.right, 40u);
    EXPECT_EQ(0u, after.elsewhere);
}
} // namespace
