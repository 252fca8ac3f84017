// The canvas batch generator's sorting: overlap depths, what breaks a shared draw, barriers, and
// rectangles with unbounded or undefined edges.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/UI/UIBatching.h"

namespace
{
// Serves for a rectangle edge without bound; only the infinite-rectangle case below uses it.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Every ordered comparison with NaN is false, so an element with this edge passes no overlap test
// built on such comparisons.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The cases fill this by position, so the field order is part of every table row: in {0, 0, 10,
// 10, 2, 7} the 2 is the material and the 7 the texture. A new field belongs at the end, with a
// default, or the rows shift.
struct Element
{
    float xMin, yMin, xMax, yMax;
    int material;
    // Elements that name no texture all get the same one, so by default only the material can
    // break their draw.
    uint32_t texture = 1;
    // False makes the element a barrier, as in the two barrier cases, whatever it overlaps.
    bool flat = true;
    bool clip = false;
    Rectf clipRect = Rectf();
    uint32_t alphaTexture = 0;
};

// Packs the corners so that one less-than direction serves all four edges: {0, 0, 10, 10} becomes
// (0, 0, -10, -10) and (10, 10, 0, 0). Two rectangles overlap when each component of one's
// worldRect is below the same component of the other's worldRectNegated. Touching edges at x = 10
// compare -10 with -10, which is not below.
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
    // Must equal the element's index in the list, as SortForBatching refuses a list where it does
    // not. The tests also read it back after the sort to learn where each element came from.
    r.depth = position;
    return r;
}

struct SortCase
{
    const char* name;
    std::vector<Element> elements;
    // Expected depths by input position, not by draw order.
    std::vector<int32_t> depths;
    // Input positions in draw order.
    std::vector<int> order;
};

TEST(UIBatchSortTest, ElementsTakeTheDepthOfWhatTheyOverlapAndSortByDepthMaterialAndTexture)
{
    const Rectf clip(0.0F, 0.0F, 50.0F, 50.0F);
    // Differs from clip by less than the tolerance at xMin alone; clipFar differs there by more,
    // so the pair brackets the limit.
    const Rectf clipNear(1e-6F, 0.0F, 50.0F, 50.0F);
    const Rectf clipFar(1e-4F, 0.0F, 50.0F, 50.0F);
    // In the first case all depths are 0, so materials 2, 1, 2 alone decide and give the order 1,
    // 0, 2. In the first barrier case nothing overlaps, yet the last element gets depth 2; without
    // the barrier its material 1 would have put it first.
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
        // The cell size may change the cost of the search but not its result, so each case must
        // give the same depths and order with tiny cells and with ones larger than most of the
        // rectangles.
        for (int cellSize : {1, 7, 1000})
        {
            SCOPED_TRACE(cellSize);
            std::vector<int32_t> depths(input.size());
            ASSERT_TRUE(UI::ComputeSortDepths(input.data(), uint32_t(input.size()), cellSize, depths.data()));
            EXPECT_EQ(c.depths, depths);
            // The sort writes into the caller's array, which must already have room for every
            // element.
            std::vector<UI::RenderableUIInstruction> sorted(input.size());
            ASSERT_TRUE(UI::SortForBatching(input.data(), uint32_t(input.size()), sorted.data(), cellSize));
            std::vector<int> order;
            // The depth field still holds the input position after the sort, not the computed
            // depth.
            for (const UI::RenderableUIInstruction& r : sorted)
                order.push_back(r.depth);
            EXPECT_EQ(c.order, order);
        }
    }
}

TEST(UIBatchSortTest, AHugeFiniteRectangleSortsWithoutMakingACellPerUnit)
{
    // A rectangle 1e30 wide made one grid cell per canvas unit it covered, until memory ran out.
    const std::vector<UI::RenderableUIInstruction> input = {Make({-1e30F, 0, 1e30F, 10, 1}, 0),
                                                            Make({0, 2, 5, 5, 2}, 1), Make({7, 2, 9, 5, 1}, 2)};
    std::vector<int32_t> depths(3);
    ASSERT_TRUE(UI::ComputeSortDepths(input.data(), 3, 1, depths.data()));
    // Both small rectangles lie over the wide one but not over each other. The second has another
    // material and rises to 1; the third shares material 1 and texture 1 with the wide one and
    // stays at 0.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), depths);
}

TEST(UIBatchSortTest, AListWhoseDepthsAreNotItsPositionsIsRefused)
{
    // The reorder reads the input at each entry's index; an index past the end must not be read.
    std::vector<UI::RenderableUIInstruction> input = {Make({0, 0, 1, 1, 1}, 0), Make({0, 0, 1, 1, 1}, 5)};
    std::vector<UI::RenderableUIInstruction> sorted(2);
    EXPECT_FALSE(UI::SortForBatching(input.data(), 2, sorted.data(), 10));
    // With a count of 0 no entry is looked at, so the same bad list is accepted.
    EXPECT_TRUE(UI::SortForBatching(input.data(), 0, sorted.data(), 10));
}

// Depths by the rule itself, over every earlier element (free elements only): the highest depth of
// those it overlaps, one more when one of those at that depth may not share its draw.
std::vector<int32_t> DepthsByEveryPair(const std::vector<UI::RenderableUIInstruction>& input)
{
    std::vector<int32_t> depths(input.size(), 0);
    for (size_t i = 0; i < input.size(); ++i)
    {
        // Stays -1 while nothing is overlapped, which keeps that apart from overlapping an element
        // at depth 0.
        int32_t highest = -1;
        bool breaks = false;
        for (size_t j = 0; j < i; ++j)
        {
            // Depths of earlier elements are final by now, since j stays below i. One lower than
            // the highest found so far cannot affect the result.
            if (!UI::Overlaps(input[j], input[i]) || depths[j] < highest)
                continue;
            // A break counts only at the highest depth. After overlapping a breaking element at 0
            // and then a sharing one at 1, the result is 1, not 2.
            if (depths[j] > highest)
                breaks = false;
            highest = depths[j];
            breaks = breaks || UI::BreaksBatch(input[j], input[i]);
        }
        // One breaking element at the highest depth is enough to move up, even if others there
        // could share.
        depths[i] = highest < 0 ? 0 : highest + (breaks ? 1 : 0);
    }
    return depths;
}

TEST(UIBatchSortTest, CrowdedAndSparsePassesGetTheDepthsOfEveryPairAndTheKeyOrderWhateverTheCellSize)
{
    // Heaps of overlapping rectangles of many sizes (some thin, some spanning the pass), with
    // materials on both sides of 0 and textures differing in high bytes: the grid must find every
    // overlap, and the sort must order by depth, material, unsigned texture and position.
    uint32_t seed = 12345;
    // The fixed seed makes each run build the same rectangles, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the shift drops the low bits, which repeat
    // after short periods in a generator of this kind. The range must not be 0.
    const auto next = [&seed](uint32_t range)
    {
        seed = seed * 1664525U + 1013904223U;
        return (seed >> 8) % range;
    };
    for (const uint32_t count : {3U, 40U, 700U, 3000U})
        for (const float spread : {50.0F, 4000.0F})
        {
            std::vector<UI::RenderableUIInstruction> input;
            for (uint32_t i = 0; i < count; ++i)
            {
                const float x = float(next(1000)) / 1000.0F * spread, y = float(next(1000)) / 1000.0F * spread;
                // About one in ten is as wide as the whole spread and so crosses many cells; the
                // others are 1 to 40 units wide.
                const float w = next(10) == 0 ? spread : float(1 + next(40)), h = float(1 + next(40));
                // All three end in the same low byte. A signed comparison would put 0x80000001
                // first, while the unsigned order is 1, 0x01000001, 0x80000001.
                const uint32_t textures[] = {1, 0x80000001U, 0x01000001U};
                // Materials run from -2 to 2; the cast comes before the subtraction to keep it
                // signed. A braced list is evaluated left to right, so the material is drawn
                // before the texture in every build.
                input.push_back(Make({x, y, x + w, y + h, int(next(5)) - 2, textures[next(3)]}, int(i)));
            }
            // Compares each pair, so its cost grows with the square of the count; it is worked out
            // once for all the cell sizes.
            const std::vector<int32_t> expected = DepthsByEveryPair(input);
            for (int cellSize : {1, 16, 120, 100000})
            {
                SCOPED_TRACE(testing::Message() << count << " elements over " << spread << ", cells " << cellSize);
                std::vector<int32_t> depths(count);
                ASSERT_TRUE(UI::ComputeSortDepths(input.data(), count, cellSize, depths.data()));
                ASSERT_EQ(expected, depths);
                std::vector<UI::RenderableUIInstruction> sorted(count);
                ASSERT_TRUE(UI::SortForBatching(input.data(), count, sorted.data(), cellSize));
                for (uint32_t k = 1; k < count; ++k)
                {
                    const UI::RenderableUIInstruction &a = sorted[k - 1], &b = sorted[k];
                    // Looks the depth up by input position and ends with that position, so no two
                    // elements have equal keys.
                    const auto key = [&](const UI::RenderableUIInstruction& r)
                    { return std::make_tuple(expected[size_t(r.depth)], r.material, r.texture.m_ID, r.depth); };
                    // Strictly rising keys prove the order and also that no element was written
                    // twice.
                    ASSERT_LT(key(a), key(b)) << "at " << k;
                }
            }
        }
}

// Kept at file scope because the query is registered as a plain function pointer, which cannot
// carry a fixture's state.
int s_ColorSpace = kGammaColorSpace;
int AskColorSpace()
{
    return s_ColorSpace;
}

// Batches of the given sorted elements, each a quad-sized mesh of the given vertex count.
class UIBatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetActiveColorSpaceQuery(&AskColorSpace);
        // Undoes the switch to linear that a test may have left behind.
        s_ColorSpace = kGammaColorSpace;
    }
    // Unregisters the query so that later tests in the same program do not get this fixture's
    // colour space.
    void TearDown() override { SetActiveColorSpaceQuery(nullptr); }

    // All elements cover the same square, but the list is handed over as already sorted, so
    // overlap plays no part here. The list's size at the call becomes the element's position.
    void Add(int material, uint32_t vertices, uint32_t texture = 1, bool nested = false)
    {
        UI::RenderableUIInstruction r = Make({0, 0, 10, 10, material, texture}, int(m_Sorted.size()));
        r.vertexCount = vertices;
        // Four vertices make a quad of two triangles, six indices: 8 vertices give 12.
        r.indexCount = vertices / 4 * 6;
        r.nestedCanvas = nested;
        // The minimum x equals the position, so the pass's bounds show which elements were counted
        // in.
        r.canvasBounds = MinMaxAABB(Vector3f(float(m_Sorted.size()), 0, 0), Vector3f(10, 10, 0));
        m_Sorted.push_back(r);
    }
    bool Prepare(const ColorRGBAf& tint = ColorRGBAf(1, 1, 1, 1))
    {
        // One fresh entry per element, so nothing from an earlier call is mistaken for a result of
        // this one.
        m_Geometry.assign(m_Sorted.size(), UI::TransformGeometryInstruction());
        // m_Batches is kept between calls, so a pass has to be begun on it before each
        // preparation; its pool of sheets carries over.
        m_Batches.BeginPass();
        return UI::PrepareBatches(m_Batches, m_Sorted.data(), m_Geometry.data(), int(m_Sorted.size()), tint);
    }
    // "material:vertices,vertices|..." for every batch, "nested" for a nested canvas.
    std::string Describe() const
    {
        // Batches are separated by spaces, and each draw reads base vertex, plus sign, vertex
        // count: "2:4+12,16+4" is material 2 with 12 vertices from 4 and 4 from 16.
        std::string out;
        for (const UI::Batch& batch : m_Batches.batches)
        {
            if (!out.empty())
                out += " ";
            if (batch.nestedCanvas)
            {
                out += "nested";
                continue;
            }
            out += std::to_string(batch.material) + ":";
            for (int i = 0; i < batch.subBatchCount; ++i)
            {
                const DrawBuffersRange& r = m_Batches.subBatches[size_t(batch.firstSubBatch + i)].drawRange;
                out += (i ? "," : "") + std::to_string(r.baseVertex) + "+" + std::to_string(r.vertexCount);
            }
        }
        return out;
    }

    std::vector<UI::RenderableUIInstruction> m_Sorted;
    std::vector<UI::TransformGeometryInstruction> m_Geometry;
    UI::Batches m_Batches;
};

TEST_F(UIBatchTest, SortedElementsAreCutIntoBatchesPerMaterialAndSubBatchesOfAtMost65535Vertices)
{
    Add(1, 4);
    Add(2, 4);
    Add(2, 8);
    Add(2, 4, 9); // another texture: a second draw of the same batch
    Add(0, 0, 0, true);
    Add(3, 35000);
    Add(3, 35000); // 70000 vertices: two draws
    ASSERT_TRUE(Prepare());
    EXPECT_EQ("1:0+4 2:4+12,16+4 nested 3:20+35000,35020+35000", Describe());
    EXPECT_EQ(5, m_Batches.subBatchCount);                               // a nested canvas takes none
    // The offset is in bytes, and each index takes 2.
    EXPECT_EQ(2 * 6u, m_Batches.subBatches[1].drawRange.firstIndexByte); // after the first quad's 6 indices
    // The quad's 6 indices and the 8-vertex element's 12 share this draw.
    EXPECT_EQ(18u, m_Batches.subBatches[1].drawRange.indexCount);
    // An element gets the base of its draw, not its own first vertex, which is 8 here.
    EXPECT_EQ(4, m_Geometry[2].baseVertex);
    EXPECT_EQ(35020, m_Geometry[6].baseVertex);
    EXPECT_FALSE(m_Geometry[4].render);
    EXPECT_TRUE(m_Geometry[6].render);
    EXPECT_EQ(0.0F, m_Batches.bounds.m_Min.x);
    EXPECT_EQ(10.0F, m_Batches.bounds.m_Max.x);

    // An element no sub-batch can hold is left out, and what follows it is drawn.
    m_Sorted.clear();
    Add(3, 70000);
    Add(3, 4);
    ASSERT_TRUE(Prepare());
    // The oversized element uses up no vertices either: the next one starts at 0.
    EXPECT_EQ("3:0+4", Describe());
    EXPECT_FALSE(m_Geometry[0].render);
    EXPECT_TRUE(m_Geometry[1].render);
    EXPECT_EQ(1, m_Batches.oversizedCount);
    EXPECT_EQ(0, m_Batches.firstOversizedDepth);

    m_Sorted.clear();
    ASSERT_TRUE(Prepare());
    EXPECT_EQ("", Describe());
    EXPECT_EQ(0, m_Batches.subBatchCount);
    // An empty pass has inverted bounds, minimum above maximum, and so cannot be taken for a point
    // at the origin.
    EXPECT_GT(m_Batches.bounds.m_Min.x, m_Batches.bounds.m_Max.x);
}

TEST_F(UIBatchTest, TheTintGoesThroughEightBitsAndColoursAreLinearisedInTheLinearSpace)
{
    Add(1, 4);
    m_Sorted[0].color = ColorRGBAf(188 / 255.0F, 188 / 255.0F, 188 / 255.0F, 128 / 255.0F);
    m_Sorted[0].inheritedAlpha = 0.5F;
    ASSERT_TRUE(Prepare(ColorRGBAf(1, 1, 1, 1)));
    EXPECT_FLOAT_EQ(188 / 255.0F, m_Geometry[0].color.r);
    // The element's alpha 128 times the inherited 0.5 gives 64.
    EXPECT_FLOAT_EQ(64 / 255.0F, m_Geometry[0].color.a);
    s_ColorSpace = kLinearColorSpace;
    ASSERT_TRUE(Prepare(ColorRGBAf(1, 1, 1, 1)));
    EXPECT_NEAR(0.50289F, m_Geometry[0].color.r, 1e-5F);
    EXPECT_FLOAT_EQ(64 / 255.0F, m_Geometry[0].color.a); // alpha is never converted
    // A tint channel between two steps takes the nearer one; a NaN channel is 0.
    s_ColorSpace = kGammaColorSpace;
    // A white, opaque element lets the tint show through unchanged.
    m_Sorted[0].color = ColorRGBAf(1, 1, 1, 1);
    m_Sorted[0].inheritedAlpha = 1.0F;
    ASSERT_TRUE(Prepare(ColorRGBAf(0.5F, std::numeric_limits<float>::quiet_NaN(), 2.0F, 1.0F)));
    // 0.5 times 255 is 127.5, which goes up to 128; the channel of 2 is held to 1.
    EXPECT_FLOAT_EQ(128 / 255.0F, m_Geometry[0].color.r);
    EXPECT_EQ(0.0F, m_Geometry[0].color.g);
    EXPECT_EQ(1.0F, m_Geometry[0].color.b);
}

TEST_F(UIBatchTest, EachDrawGetsASheetWithItsTextureAndClippingAndSheetsAreReusedOnceFree)
{
    Add(1, 4);
    m_Sorted[0].enableClipping = true;
    m_Sorted[0].clipRect = Rectf(1, 2, 3, 4);
    ASSERT_TRUE(Prepare());
    ASSERT_EQ(1u, m_Batches.propertySheetPool.size());
    SharedShaderPropertySheet* sheet = m_Batches.subBatches[0].propertySheet;
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(2u, sheet->GetRefCount()); // the pool's and the draw's
    const int clip = sheet->FindProperty(UI::kUIClipRect, ShaderPropertySheet::kVector);
    // A negative result means the sheet lacks the property, so it is checked before the value is
    // read.
    ASSERT_GE(clip, 0);
    const Vector4f* rect = sheet->GetVectorValue(clip);
    // The rectangle has origin (1, 2) and size 3 by 4, but the sheet holds its far corner: 1 + 3
    // and 2 + 4.
    EXPECT_EQ(4.0F, rect->z);
    EXPECT_EQ(6.0F, rect->w);

    // The next pass takes the same sheet back; one a queued draw still holds is left alone.
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(1u, m_Batches.propertySheetPool.size());
    EXPECT_EQ(sheet, m_Batches.subBatches[0].propertySheet);
    // Acts as the queued draw: this extra reference outlasts the next pass, so the sheet does not
    // count as free.
    sheet->Retain();
    ASSERT_TRUE(Prepare());
    EXPECT_EQ(2u, m_Batches.propertySheetPool.size());
    EXPECT_NE(sheet, m_Batches.subBatches[0].propertySheet);
    // Gives back the reference taken above, before the pool is emptied.
    sheet->Release();
    m_Batches.Destroy();
    EXPECT_EQ(0u, m_Batches.propertySheetPool.size());
}
} // namespace
