// Like mesh trees drawn together, by the windowed player: a row of identical trees whose shader lets
// them join one batch stands where each tree stands, evenly spaced and centred as the camera sees
// the row.
#include <cstdlib>
#include <string>
#include <vector>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameTreeWindWriter.h"

namespace
{
bool IsRowColour(const uint8_t* p)
{
    const uint8_t rgb[3] = {kTreeBatchRowColor.r, kTreeBatchRowColor.g, kTreeBatchRowColor.b};
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(int(p[channel]) - int(rgb[channel])) > 60)
            return false;
    return true;
}

struct ColumnRun
{
    int left, right;
    double Centre() const { return 0.5 * (left + right); }
};

// The runs of columns that hold the row's colour, left to right.
std::vector<ColumnRun> RowColourRuns(const GoldenImage& image)
{
    std::vector<ColumnRun> runs;
    for (int x = 0; x < image.width; ++x)
    {
        bool found = false;
        for (int y = 0; y < image.height && !found; ++y)
            found = IsRowColour(image.At(x, y));
        if (!found)
            continue;
        if (!runs.empty() && runs.back().right == x - 1)
            runs.back().right = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

using TreeBatchGame = ShadowedLightGame;

TEST_F(TreeBatchGame, ARowOfLikeMeshTreesDrawnTogetherStandsWhereEachTreeStands)
{
    const ProgramResult result = RunWrittenGame("TreeBatch", 11, "10", WriteTreeBatchGame);
    if (HasFailure())
        return;
    EXPECT_EQ(std::string::npos, result.output.find("Exception")) << result.output;
    const GoldenImage frame = ReadFrame(FramesOf("TreeBatch"), 10);
    ASSERT_EQ(kGoldenWidth, frame.width);

    // The row is centred on the camera's x: its middle tree in the middle column, the others in
    // pairs about it, equally spaced (all stand at one depth).
    const std::vector<ColumnRun> runs = RowColourRuns(frame);
    ASSERT_EQ(size_t(kTreeBatchRowCount), runs.size());
    const double middle = runs[2].Centre();
    EXPECT_NEAR(0.5 * (frame.width - 1), middle, 2.0);
    EXPECT_NEAR(middle, 0.5 * (runs[0].Centre() + runs[4].Centre()), 1.5);
    EXPECT_NEAR(middle, 0.5 * (runs[1].Centre() + runs[3].Centre()), 1.5);
    const double spacing = runs[1].Centre() - runs[0].Centre();
    EXPECT_GT(spacing, 10.0);
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_NEAR(spacing, runs[i].Centre() - runs[i - 1].Centre(), 1.5) << i;
    // Seen from the middle, each pair shows the same sides: the same width.
    const auto width = [&runs](size_t i) { return runs[i].right - runs[i].left; };
    EXPECT_NEAR(width(0), width(4), 2);
    EXPECT_NEAR(width(1), width(3), 2);
    EXPECT_GT(width(2), 10);
}
} // namespace
