// The canvas batch generator's sorting: overlap depths, what breaks a shared draw, barriers, and
// rectangles with unbounded or undefined edges.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Runtime/UI/UIBatching.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Element
{
    float xMin, yMin, xMax, yMax;
    int material;
    uint32_t texture = 1;
    bool flat = true;
    bool clip = false;
    Rectf clipRect = Rectf();
    uint32_t alphaTexture = 0;
};

UI::RenderableUIInstruction Make(const Element& e, int position)
{
    UI::RenderableUIInstruction r;
    r.worldRect = Vector4f(e.xMin, e.yMin, -e.xMax, -e.yMax);
    r.worldRectNegated = Vector4f(e.xMax, e.yMax, -e.xMin, -e.yMin);
    r.material = e.material;
    r.texture = TextureID(e.texture);
    r.alphaTexture = TextureID(e.alphaTexture);
    r.isFlat = e.flat;
    r.enableClipping = e.clip;
    r.clipRect = e.clipRect;
    r.depth = position;
    return r;
}

struct SortCase
{
    const char* name;
    std::vector<Element> elements;
    std::vector<int32_t> depths;
    // Input positions in draw order.
    std::vector<int> order;
};

TEST(UIBatchSortTest, ElementsTakeTheDepthOfWhatTheyOverlapAndSortByDepthMaterialAndTexture)
{
    const Rectf clip(0.0F, 0.0F, 50.0F, 50.0F);
    const Rectf clipNear(1e-6F, 0.0F, 50.0F, 50.0F);
    const Rectf clipFar(1e-4F, 0.0F, 50.0F, 50.0F);
    const SortCase cases[] = {
        {"separated images share a draw; the text goes by material",
         {{0, 0, 10, 10, 2}, {20, 0, 30, 10, 1}, {40, 0, 50, 10, 2}},
         {0, 0, 0},
         {1, 0, 2}},
        {"A, B over A, C over both: 0, 1, 2",
         {{0, 0, 10, 10, 2}, {5, 5, 15, 15, 1}, {2, 2, 12, 12, 2}},
         {0, 1, 2},
         {0, 1, 2}},
        {"C over A with the same key shares its depth", {{0, 0, 10, 10, 2}, {5, 5, 15, 15, 2}}, {0, 0}, {0, 1}},
        {"another texture breaks the draw", {{0, 0, 10, 10, 2, 7}, {5, 5, 15, 15, 2, 3}}, {0, 1}, {0, 1}},
        {"another alpha texture does not",
         {{0, 0, 10, 10, 2, 7, true, false, Rectf(), 1}, {5, 5, 15, 15, 2, 7, true, false, Rectf(), 2}},
         {0, 0},
         {0, 1}},
        {"touching rectangles do not overlap", {{0, 0, 10, 10, 2}, {10, 0, 20, 10, 1}}, {0, 0}, {1, 0}},
        {"a barrier keeps what comes before and after on its sides",
         {{0, 0, 10, 10, 5}, {100, 100, 110, 110, 9, 1, false}, {200, 200, 210, 210, 1}},
         {0, 1, 2},
         {0, 1, 2}},
        {"two barriers in a row keep their order",
         {{0, 0, 10, 10, 5}, {0, 0, 1, 1, 9, 1, false}, {0, 0, 1, 1, 3, 1, false}, {50, 50, 60, 60, 1}},
         {0, 1, 2, 3},
         {0, 1, 2, 3}},
        {"clip rectangles 1e-6 apart share",
         {{0, 0, 10, 10, 2, 1, true, true, clip}, {5, 5, 15, 15, 2, 1, true, true, clipNear}},
         {0, 0},
         {0, 1}},
        {"clip rectangles 1e-4 apart do not",
         {{0, 0, 10, 10, 2, 1, true, true, clip}, {5, 5, 15, 15, 2, 1, true, true, clipFar}},
         {0, 1},
         {0, 1}},
        // An unbounded rectangle covers only the cells of the pass, and still meets what lies in them.
        {"an infinite rectangle is overlapped",
         {{-kInf, 0, kInf, 10, 1}, {500, 2, 505, 5, 2}, {-9000, 2, -8990, 5, 2}},
         {0, 1, 1},
         {0, 1, 2}},
        {"a NaN edge covers nothing", {{kNaN, 0, 10, 10, 1}, {5, 5, 15, 15, 2}}, {0, 0}, {0, 1}},
    };
    for (const SortCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<UI::RenderableUIInstruction> input;
        for (size_t i = 0; i < c.elements.size(); ++i)
            input.push_back(Make(c.elements[i], int(i)));
        for (int cellSize : {1, 7, 1000})
        {
            SCOPED_TRACE(cellSize);
            std::vector<int32_t> depths(input.size());
            ASSERT_TRUE(UI::ComputeSortDepths(input.data(), uint32_t(input.size()), cellSize, depths.data()));
            EXPECT_EQ(c.depths, depths);
            std::vector<UI::RenderableUIInstruction> sorted(input.size());
            ASSERT_TRUE(UI::SortForBatching(input.data(), uint32_t(input.size()), sorted.data(), cellSize));
            std::vector<int> order;
            for (const UI::RenderableUIInstruction& r : sorted)
                order.push_back(r.depth);
            EXPECT_EQ(c.order, order);
        }
    }
}

TEST(UIBatchSortTest, AListWhoseDepthsAreNotItsPositionsIsRefused)
{
    // The reorder reads the input at each entry's index; an index past the end must not be read.
    std::vector<UI::RenderableUIInstruction> input = {Make({0, 0, 1, 1, 1}, 0), Make({0, 0, 1, 1, 1}, 5)};
    std::vector<UI::RenderableUIInstruction> sorted(2);
    EXPECT_FALSE(UI::SortForBatching(input.data(), 2, sorted.data(), 10));
    EXPECT_TRUE(UI::SortForBatching(input.data(), 0, sorted.data(), 10));
}
} // namespace
