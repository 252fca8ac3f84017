/*
 * Builds small textures with a known opaque square and checks the outlines, meshes and rectangles
 * derived from them. Pixel crop bounds come first; then GenerateSpriteOutline is run both with
 * outlines handed in and by tracing the pixels, and a tight Sprite goes the whole way from texture
 * to render data. The last test goes the other way, from mesh triangles back to an outline.
 * Textures and sprites come from the fixture's Make, which records them for TearDown, and several
 * outputs are preset to odd values so that an unwanted write shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Meshes/Geometry/SpriteMeshGenerator.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Renderers/SpriteOutline.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class SpriteOutlineTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Newest first: a sprite made after its texture is destroyed before the texture it was
        // built from.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    template<class T>
    T* Make()
    {
        // The fixture owns what this returns; a test must not destroy it, or TearDown would do so
        // a second time.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // A size x size texture, transparent but for the opaque square [from, to) in both directions.
    Texture2D* SquareTexture(int size, int from, int to)
    {
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, 0);
        // Alpha is the last of a pixel's four bytes. At size 128, pixel (48, 48) has its alpha at
        // (48 * 128 + 48) * 4 + 3 = 24771. When from equals to, nothing becomes opaque.
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x)
                pixels[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3] = 255;
        Texture2D* texture = Make<Texture2D>();
        texture->SetPixelsBGRA32(size, size, pixels.data());
        return texture;
    }

    std::vector<Object*> m_Objects;
    LogCapture m_Log;
};

// True when b is a rotation of a.
bool SameCycle(const std::vector<Vector2f>& a, const std::vector<Vector2f>& b)
{
    // Tries every starting point, but in one direction only: for a = ABCD, b = CDAB matches at
    // shift 2, while the reversed DCBA matches at no shift. An outline has no fixed first vertex,
    // but its winding matters.
    if (a.size() != b.size())
        return false;
    for (size_t shift = 0; shift < a.size(); ++shift)
    {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i)
            same = a[i] == b[(i + shift) % b.size()];
        if (same)
            return true;
    }
    return a.empty();
}
} // namespace

TEST_F(SpriteOutlineTest, CropRectangleAcceptsOnePixelPastTheTexture)
{
    // Minimums round down and maximums round up: 0.5 + 10 = 10.5 gives 11. A right edge at 17
    // passes and is cut to 16, while 18 is reported as outside, though the bounds are still
    // written. On the low side there is no such slack: -0.5 rounds to -1, is outside and is left
    // unclamped.
    const struct
    {
        Rectf rect;
        bool outside;
        int minX, minY, maxX, maxY;
    } cases[] = {
        {Rectf(0.5f, 0.5f, 10, 10), false, 0, 0, 11, 11}, {Rectf(0, 0, 17, 16), false, 0, 0, 16, 16},
        {Rectf(0, 0, 18, 16), true, 0, 0, 16, 16},        {Rectf(0, 0, 16, 18), true, 0, 0, 16, 16},
        {Rectf(-0.5f, 2, 4, 4), true, -1, 2, 4, 6},
    };
    for (const auto& c : cases)
    {
        int minX = 99, minY = 99, maxX = 99, maxY = 99;
        EXPECT_EQ(c.outside, GetSpriteMeshRectPixelBounds(16, 16, c.rect, minX, minY, maxX, maxY)) << c.rect.width;
        EXPECT_EQ((std::vector<int>{c.minX, c.minY, c.maxX, c.maxY}), (std::vector<int>{minX, minY, maxX, maxY}))
            << c.rect.x << " " << c.rect.width;
    }
}

TEST_F(SpriteOutlineTest, GivenOutlinesAreMeshedAroundThePivotWithReversedTriangles)
{
    Texture2D* texture = SquareTexture(16, 0, 0);
    // Crop 11 x 11, O = Q = (0 + 5.5) - 0.5 = 5.
    const Rectf rect(0.5f, 0.5f, 10, 10);
    SpriteOutlines outlines(1);
    outlines[0] = {Vector2f(-2, -2), Vector2f(-2, 2), Vector2f(2, 2), Vector2f(2, -2)};
    const SpriteOutlines given = outlines;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Rectf outRect(7, 7, 7, 7);
    Vector4f uvTransform(0, 0, 0, 0);
    GenerateSpriteOutline(texture, 2, rect, Vector2f(0, 0), 0, 0, true, 0, 1, true, &outlines, &vertices, &indices,
                          &outRect, &uvTransform);
    EXPECT_EQ(Vector4f(2, 5.5f, 2, 5.5f), uvTransform);
    ASSERT_EQ(given.size(), outlines.size());
    EXPECT_TRUE(std::equal(given[0].begin(), given[0].end(), outlines[0].begin(), outlines[0].end()));

    // The same paths straight through the generator: its triangles, wound the other way.
    SpriteMeshGenerator generator;
    SpriteMeshGenerator::path path;
    path.vertices.resize(4);
    // Outline points are relative to the crop's middle, 11 / 2 = 5.5, and the generator wants them
    // from its corner: -2 becomes 3.5 and 2 becomes 7.5.
    for (size_t i = 0; i < 4; ++i)
        path.vertices[i].position = Vector2f(given[0][i].x + 5.5f, given[0][i].y + 5.5f);
    path.SetSizeUnOptimized(11, 11);
    generator.paths.push_back(path);
    dynamic_array<Vector2f> points;
    dynamic_array<uint16_t> triangles;
    generator.Decompose(points, triangles, false);
    ASSERT_FALSE(triangles.empty());
    // Reversing the whole list flips each triangle and also their order: 0 1 2 3 4 5 becomes 5 4 3
    // 2 1 0, and the test fixes both.
    std::vector<uint16_t> reversed(triangles.begin(), triangles.end());
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, std::vector<uint16_t>(indices.begin(), indices.end()));
    ASSERT_EQ(points.size(), vertices.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(Vector3f((points[i].x - 5) / 2, (points[i].y - 5) / 2, 0), vertices[i].pos) << i;
    RectT<float> bounds;
    ASSERT_TRUE(generator.FindBounds(bounds));
    EXPECT_EQ(Rectf(bounds.x, bounds.y, bounds.width, bounds.height), outRect);

    // Two pixels past the texture: nothing is written at all.
    Vector4f untouched(9, 9, 9, 9);
    Rectf untouchedRect(9, 9, 9, 9);
    GenerateSpriteOutline(texture, 2, Rectf(0, 0, 18, 16), Vector2f(0, 0), 0, 0, true, 0, 1, true, &outlines, &vertices,
                          &indices, &untouchedRect, &untouched);
    EXPECT_EQ(Vector4f(9, 9, 9, 9), untouched);
    EXPECT_EQ(Rectf(9, 9, 9, 9), untouchedRect);
}

TEST_F(SpriteOutlineTest, TracingNeedsReadablePixels)
{
    Texture2D* texture = Make<Texture2D>();
    texture->InitTexture(16, 16, 1);
    SpriteOutlines outlines;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Rectf outRect(7, 7, 7, 7);
    Vector4f uvTransform(0, 0, 0, 0);
    GenerateSpriteOutline(texture, 1, Rectf(0, 0, 16, 16), Vector2f(0, 0), 0, 0, true, 0, 1, false, &outlines,
                          &vertices, &indices, &outRect, &uvTransform);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    const std::string text = m_Log.Lines()[0].text;
    EXPECT_EQ("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the "
              "texture readable?",
              text.substr(0, text.find('\n')));
    // The transform, scale 1 and centre 16 / 2 = 8, is filled in even though tracing then fails,
    // while the rectangle keeps its preset 7s.
    EXPECT_EQ(Vector4f(1, 8, 1, 8), uvTransform);
    EXPECT_EQ(Rectf(7, 7, 7, 7), outRect);
    EXPECT_TRUE(outlines.empty());
    EXPECT_TRUE(vertices.empty());
}

TEST_F(SpriteOutlineTest, TracedOutlinesFollowTheOpaquePixelsAndTheExtrusion)
{
    Texture2D* texture = SquareTexture(128, 48, 80);
    const Rectf rect(0, 0, 128, 128);
    auto bounds = [&](unsigned extrude)
    {
        Rectf outRect;
        SpriteOutlines outlines;
        GenerateSpriteOutline(texture, 1, rect, Vector2f(0, 0), 1, 0, true, extrude, 1, false, &outlines, nullptr,
                              nullptr, &outRect, nullptr);
        EXPECT_FALSE(outlines.empty());
        // Around the pivot at the texture's centre, the traced square spans -16 to 16 and a little more.
        for (const dynamic_array<Vector2f>& outline : outlines)
            for (const Vector2f& p : outline)
            {
                // The square is 32 pixels wide, so 16 each way from the centre. The extrusion
                // counts up to 32, and 2 pixels are slack: extrude 100 allows 16 + 32 + 2 = 50.
                EXPECT_LE(std::abs(p.x), 16.0f + float(std::min(extrude, 32u)) + 2) << extrude;
                EXPECT_LE(std::abs(p.y), 16.0f + float(std::min(extrude, 32u)) + 2) << extrude;
            }
        return outRect;
    };
    const Rectf none = bounds(0);
    // An extrusion of 1 gives the same rectangle as 0, and 100 the same as 32, the upper limit.
    EXPECT_EQ(bounds(1), none);
    const Rectf wide = bounds(100);
    EXPECT_EQ(bounds(32), wide);
    EXPECT_GT(wide.width, none.width + 40);
    EXPECT_LT(none.width, 40);
}

TEST_F(SpriteOutlineTest, TightSpritesCoverOnlyTheirOpaquePixels)
{
    Texture2D* texture = SquareTexture(128, 48, 80);
    Sprite* sprite = Make<Sprite>();
    sprite->Initialize(texture, Rectf(0, 0, 128, 128), Vector2f(0.5f, 0.5f), 32, 0, kSpriteMeshTypeTight,
                       Vector4f(0, 0, 0, 0), 1, false);
    EXPECT_TRUE(sprite->CanAccessFromScript());
    const SpriteRenderData& rd = sprite->GetRenderData();
    const SharedSpriteRenderData& shared = rd.GetSharedData();
    ASSERT_GE(shared.vertices.size(), 3u);
    ASSERT_EQ(0u, shared.indices.size() % 3);
    for (uint16_t index : shared.indices)
        EXPECT_LT(index, shared.vertices.size());
    for (const SpriteVertex& v : shared.vertices)
    {
        // Half the square plus 2 pixels of slack, at 32 pixels per unit: 18 / 32 = 0.5625 units.
        EXPECT_LE(std::abs(v.pos.x), 18.0f / 32) << v.pos.x;
        EXPECT_LE(std::abs(v.pos.y), 18.0f / 32) << v.pos.y;
    }
    // The rectangle shrinks from 128 to about the 32-pixel square that begins at 48. The sprite's
    // own rectangle starts at 0, so the offset inside it equals the position in the texture.
    EXPECT_LT(rd.textureRect.width, 40);
    EXPECT_GT(rd.textureRect.x, 40);
    EXPECT_EQ(Vector2f(rd.textureRect.x, rd.textureRect.y), rd.textureRectOffset);
}

TEST_F(SpriteOutlineTest, MeshOutlineWalksAroundTheBoundaryEdges)
{
    dynamic_array<SpriteVertex> vertices(4, SpriteVertex());
    const Vector2f corners[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(0, 0), Vector2f(1, 0)};
    for (size_t i = 0; i < 4; ++i)
        vertices[i].pos = Vector3f(corners[i].x, corners[i].y, 0);
    // Edge 1-2 occurs in both triangles, once in each direction, and so is interior. The remaining
    // edges chain as 0-1, 1-3, 3-2, 2-0.
    const dynamic_array<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    // The stale point checks that the outline is replaced, not appended to.
    dynamic_array<Vector2f> outline = {Vector2f(5, 5)};
    GenerateOutlineFromMeshData(indices, vertices, outline);
    // The shared edge is left out; the rest is walked in the triangles' direction.
    EXPECT_TRUE(SameCycle({Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)},
                          std::vector<Vector2f>(outline.begin(), outline.end())))
        << outline.size();

    GenerateOutlineFromMeshData(dynamic_array<uint16_t>(), vertices, outline);
    EXPECT_TRUE(outline.empty());

    GeneratePolygonOutlineVerticesOfSize(0, outline, 4, 2);
    EXPECT_TRUE(
        std::equal(outline.begin(), outline.end(),
                   std::vector<Vector2f>{Vector2f(-2, -1), Vector2f(-2, 1), Vector2f(2, 1), Vector2f(2, -1)}.begin()));
    EXPECT_EQ(4u, outline.size());
}
