// The procedural checker game drawn by the real player under a private X server: the frame read
// back after a script made the colour input red and rebuilt shows red and black cells where the
// checker puts them on the quad.
#include <string>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/SampleGameProceduralWriter.h"

namespace ProceduralGameWindowed
{
class ProceduralCheckerWindowed : public WindowedParticleGame
{
};

TEST_F(ProceduralCheckerWindowed, TheRebuiltRedCheckerIsDrawnOnTheQuad)
{
    const ProgramResult result =
        RunWrittenGame("Checker", 31, "30",
                       [](const std::string& folder, std::string* error)
                       { return WriteProceduralCheckerGame(folder, "ProceduralCheckerPainter", error); });
    if (HasFailure())
        return;
    const std::string said = result.output + result.errors;
    const std::optional<int> in = NumberAfter(result, "ProceduralCheckerPainter red checker in at frame ");
    ASSERT_TRUE(in.has_value()) << said;
    EXPECT_LT(*in, 30) << "the red texture is in before the captured frame";
    const GoldenImage frame = Captured("Checker", 30);
    ASSERT_EQ(320, frame.width);
    ASSERT_EQ(240, frame.height);
    // The quad, 2 units square 5 units away under a 60 degree view, spans 83 pixels about the
    // middle: its four cells' middles lie 21 pixels from it. The checker's top-left and bottom-right
    // cells take the colour.
    struct Cell
    {
        const char* name;
        int x, y;
        bool red;
    };
    const Cell cells[] = {{"top left", 139, 99, true},
                          {"top right", 181, 99, false},
                          {"bottom left", 139, 141, false},
                          {"bottom right", 181, 141, true}};
    for (const Cell& cell : cells)
    {
        SCOPED_TRACE(cell.name);
        const uint8_t* pixel = frame.At(cell.x, cell.y);
        EXPECT_NEAR(cell.red ? 255 : 0, pixel[0], 8);
        EXPECT_NEAR(0, pixel[1], 8);
        EXPECT_NEAR(0, pixel[2], 8);
    }
    const uint8_t* outside = frame.At(20, 20);
    EXPECT_EQ(0, outside[0] + outside[1] + outside[2]) << "the black background beside the quad";
}
} // namespace ProceduralGameWindowed
