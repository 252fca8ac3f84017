/*
 * Exercises a sprite's mesh through its whole life: built from a rectangle and pivot, given
 * texture coordinates, replaced by a caller's triangles, shared between holders, written to bytes
 * and read back. Most tests start from one quad whose numbers can be checked by hand, cut at (10,
 * 20) with 100 x 50 pixels and 100 pixels a unit. Objects come from the fixture, which keeps them
 * in a list and destroys them after the test. Texture coordinates are a separate, later step:
 * geometry can exist while they are still pending. A second set of structs near the top writes an
 * older stored layout, which the current sprite then reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A sprite file of an older layout: its vertices still carry texture coordinates.
struct SpriteVertexVersion1
{
    Vector3f pos;
    Vector2f uv;
    // Reports the current type's name rather than the struct's own, so the layout generated from
    // this struct describes an ordinary sprite vertex that happens to have one more field.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};

struct SpriteRenderDataVersion1
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    std::vector<SpriteVertexVersion1> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset = Vector2f(0, 0);
    uint32_t settingsRaw = 0;
    // Scale and offset for x, then scale and offset for y. (1, 0, 1, 0) therefore changes nothing.
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        // An odd number of 16-bit indices ends halfway through a 4-byte word. The three used below
        // take 6 bytes, so the stream is aligned before the rectangle's floats.
        transfer.Align();
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
    }
};

// The order of the calls in Transfer is the order of the bytes, so fields must not be rearranged
// here even though the reader also gets a description of the layout.
struct SpriteFileVersion1
{
    core::string m_Name;
    Rectf m_Rect;
    Vector2f m_Offset = Vector2f(0, 0);
    Vector4f m_Border = Vector4f(0, 0, 0, 0);
    float m_PixelsToUnits = 100;
    Vector2f m_Pivot = Vector2f(0, 0);
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteRenderDataVersion1 m_RD;
    static const char* GetTypeString() { return "Sprite"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Rect, "m_Rect");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_Extrude, "m_Extrude");
        transfer.Transfer(m_IsPolygon, "m_IsPolygon");
        // The flag before this is a bool, so the stream is aligned again before the nested render
        // data starts.
        transfer.Align();
        transfer.Transfer(m_RD, "m_RD");
        transfer.Align();
    }
};

// Returns a copy, not a view. A test can take the positions, change the sprite and still compare
// against what it had before.
std::vector<Vector3f> SpritePositions(const Sprite& sprite)
{
    std::vector<Vector3f> result;
    for (const SpriteVertex& v : sprite.GetRenderData().GetSharedData().vertices)
        result.push_back(v.pos);
    return result;
}

// Copies into a standard vector so that a test can compare the whole list with a literal in one
// EXPECT_EQ and have it printed on failure.
std::vector<uint16_t> SpriteIndices(const Sprite& sprite)
{
    const dynamic_array<uint16_t>& indices = sprite.GetRenderData().GetSharedData().indices;
    return std::vector<uint16_t>(indices.begin(), indices.end());
}

// A failure is reported at the lines in here, not at the caller's, so the label is what tells two
// calls in one test apart. The comparison allows the few units of rounding error that
// EXPECT_FLOAT_EQ accepts.
void ExpectVector4(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << what;
    EXPECT_FLOAT_EQ(expected.w, actual.w) << what;
}

class SpriteTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Newest first: a sprite is made after the texture it points to, so it is destroyed while
        // that texture still exists.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Being in this list is what gets the object destroyed. Tests keep plain pointers and must
        // not destroy these objects themselves, or TearDown would do it a second time.
        m_Objects.push_back(object);
        return object;
    }
    Texture2D* MakeTexture(int width, int height, bool withPixels)
    {
        Texture2D* texture = Make<Texture2D>();
        if (withPixels)
        {
            // Four bytes a pixel, all 255, which is opaque white: 256 x 256 needs 262144 bytes.
            // The operands are widened first so that the product is not computed in int.
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
            texture->SetPixelsBGRA32(width, height, pixels.data());
        }
        else
            texture->InitTexture(width, height, 1);
        return texture;
    }
    // The 100 x 50 quad at (10, 20) around its centre, 100 pixels a unit.
    Sprite* MakeQuadSprite(Texture2D* texture, const Vector2f& pivot = Vector2f(0.5f, 0.5f))
    {
        Sprite* sprite = Make<Sprite>();
        // With the default pivot the corners lie at x = -0.5 and 0.5 and y = -0.25 and 0.25 units.
        // A pivot of (0, 0) moves them to 0 and 1, and 0 and 0.5. The texture may be null; the
        // mesh is built all the same.
        sprite->Initialize(texture, Rectf(10, 20, 100, 50), pivot, 100, 0, kSpriteMeshTypeFullRect,
                           Vector4f(0, 0, 0, 0), 0, false);
        return sprite;
    }

    std::vector<Object*> m_Objects;
    LogCapture m_Log;
};
} // namespace

TEST_F(SpriteTest, NewSpriteHasNoMeshAndFullTextureCoordinates)
{
    Sprite* sprite = Make<Sprite>();
    EXPECT_EQ(213, TypeOf<Sprite>()->GetPersistentTypeID());
    EXPECT_FLOAT_EQ(100, sprite->GetPixelsToUnits());
    ExpectVector4(Vector4f(1, 0, 1, 0), sprite->GetRenderData().uvTransform, "uv transform");
    EXPECT_TRUE(SpritePositions(*sprite).empty());
    EXPECT_TRUE(SpriteIndices(*sprite).empty());
    // Pending is the starting state, before there is a texture or a vertex to compute coordinates
    // for. The outer and inner coordinates below then cover the whole 0 to 1 range.
    EXPECT_TRUE(sprite->GetRenderData().IsUVCalculationPending());
    ExpectVector4(Vector4f(0, 0, 1, 1), sprite->GetOuterUVs(), "outer");
    ExpectVector4(Vector4f(0, 0, 1, 1), sprite->GetInnerUVs(), "inner");
}

TEST_F(SpriteTest, InitializeBuildsTheQuadAndRecordsTheMeshType)
{
    Texture2D* plain = MakeTexture(256, 256, false);
    Texture2D* readable = MakeTexture(256, 256, true);
    // The tight type falls back to the quad below 32 pixels or without pixels, yet is recorded.
    const struct
    {
        Texture2D* texture;
        Rectf rect;
        SpriteMeshType type;
        // The answer expected from CanAccessFromScript, which here follows the requested mesh type
        // and not the shape that was built: all four cases give a quad, yet three expect true.
        bool tightBit;
    } cases[] = {
        {plain, Rectf(10, 20, 100, 50), kSpriteMeshTypeFullRect, false},
        {plain, Rectf(10, 20, 100, 50), kSpriteMeshTypeTight, true},
        {readable, Rectf(10, 20, 100, 31), kSpriteMeshTypeTight, true},
        {readable, Rectf(10, 20, 31, 50), kSpriteMeshTypeTight, true},
    };
    for (const auto& c : cases)
    {
        Sprite* sprite = Make<Sprite>();
        sprite->Initialize(c.texture, c.rect, Vector2f(0.5f, 0.5f), 100, 0, c.type, Vector4f(0, 0, 0, 0), 0, false);
        // Half the size in units: half the width in pixels over 100 pixels a unit is width / 200.
        // A width of 100 gives 0.5 and one of 31 gives 0.155.
        const float hw = c.rect.width / 200, hh = c.rect.height / 200;
        // Top-left, top-right, bottom-left, bottom-right. The indices checked below make two
        // clockwise triangles from these, 0-1-2 and 2-1-3, which share the diagonal from 1 to 2.
        const std::vector<Vector3f> expected = {Vector3f(-hw, hh, 0), Vector3f(hw, hh, 0), Vector3f(-hw, -hh, 0),
                                                Vector3f(hw, -hh, 0)};
        EXPECT_EQ(expected, SpritePositions(*sprite)) << c.rect.width << " " << c.type;
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), SpriteIndices(*sprite));
        EXPECT_EQ(c.tightBit, sprite->CanAccessFromScript());
        EXPECT_EQ(c.rect, sprite->GetRenderData().textureRect);
    }

    Sprite* sprite = MakeQuadSprite(plain);
    // Maps units to texels. The scale is the 100 pixels a unit, and the offset is where the pivot
    // falls in the texture: 10 + 0.5 * 100 = 60 and 20 + 0.5 * 50 = 45. Vertex 0 at (-0.5, 0.25)
    // so lands on (10, 70).
    ExpectVector4(Vector4f(100, 60, 100, 45), sprite->GetRenderData().uvTransform, "uv transform");
    EXPECT_EQ(Vector2f(0, 0), sprite->GetRenderData().textureRectOffset);
    EXPECT_EQ(Vector2f(0, 0), sprite->GetOffset());
    // The offset is the pivot's distance from the centre in pixels: (0 - 0.5) * 100 = -50 and (0 -
    // 0.5) * 50 = -25. The rectangle's own position of (10, 20) does not enter into it.
    EXPECT_EQ(Vector2f(-50, -25), Sprite::PivotToOffset(Rectf(10, 20, 100, 50), Vector2f(0, 0)));
}

TEST_F(SpriteTest, TextureCoordinatesFollowThePackingRotation)
{
    Texture2D* texture = MakeTexture(256, 256, true);
    // Vertex 0 is the top-left corner, (10, 70) in texels.
    const struct
    {
        SpritePackingRotation rotation;
        // Flips mirror inside the texture rectangle, not across the texture. It spans 10 to 110 in
        // x, so 10 becomes 110; it spans 20 to 70 in y, so 70 becomes 20. A half turn does both.
        Vector2f uv;
    } cases[] = {
        {kSPRNone, Vector2f(10.0f / 256, 70.0f / 256)},
        {kSPRFlipHorizontal, Vector2f(110.0f / 256, 70.0f / 256)},
        {kSPRFlipVertical, Vector2f(10.0f / 256, 20.0f / 256)},
        {kSPRRotate180, Vector2f(110.0f / 256, 20.0f / 256)},
        // u from y, v from x: (0.25 * 100 + 60, -0.5 * 100 + 45).
        {kSPRRotate90, Vector2f(85.0f / 256, -5.0f / 256)},
    };
    for (const auto& c : cases)
    {
        Sprite* sprite = MakeQuadSprite(texture);
        SpriteRenderData& rd = sprite->GetRenderData();
        // The rotation has to be in place before the calculation, which bakes it into the vertices
        // and then clears the pending state. The assertion that follows makes sure there is still
        // something to calculate.
        rd.SetPackingRotation(c.rotation);
        ASSERT_TRUE(rd.IsUVCalculationPending());
        rd.CalculateUVsIfNeeded(false, sprite->GetPivot(), sprite->GetRect());
        EXPECT_FALSE(rd.IsUVCalculationPending());
        const Vector2f uv = rd.GetSharedData().vertices[0].uv;
        EXPECT_FLOAT_EQ(c.uv.x, uv.x) << c.rotation;
        EXPECT_FLOAT_EQ(c.uv.y, uv.y) << c.rotation;
    }

    // A rotation the packer never writes leaves the coordinates alone; no texture leaves them pending.
    Sprite* sprite = MakeQuadSprite(texture);
    sprite->GetRenderData().SetPackingRotation(SpritePackingRotation(5));
    sprite->GetRenderData().CalculateUVsIfNeeded(true, sprite->GetPivot(), sprite->GetRect());
    // Zero is what the vertex held before the call, so this shows that nothing was written for the
    // unknown rotation.
    EXPECT_EQ(Vector2f(0, 0), sprite->GetRenderData().GetSharedData().vertices[0].uv);
    Sprite* untextured = MakeQuadSprite(nullptr);
    untextured->GetRenderData().CalculateUVsIfNeeded(true, untextured->GetPivot(), untextured->GetRect());
    EXPECT_TRUE(untextured->GetRenderData().IsUVCalculationPending());

    // Smallest x and y, then largest x and y, each over the texture's 256 texels. They come out
    // unrotated although this sprite still carries rotation 5.
    ExpectVector4(Vector4f(10.0f / 256, 20.0f / 256, 110.0f / 256, 70.0f / 256), sprite->GetOuterUVs(), "outer");
    ExpectVector4(Vector4f(0, 0, 0, 0), sprite->GetPadding(), "padding");
}

TEST_F(SpriteTest, BoundsFollowPivotAndFlips)
{
    Texture2D* texture = MakeTexture(256, 256, true);
    Sprite* centred = MakeQuadSprite(texture);
    Sprite* corner = MakeQuadSprite(texture, Vector2f(0, 0));
    const struct
    {
        Sprite* sprite;
        bool flipX, flipY;
        // Flipping mirrors around the pivot. The corner sprite covers 0 to 1 by 0 to 0.5, so its
        // centre (0.5, 0.25) changes sign on the flipped axis. The centred sprite has its pivot in
        // the middle and stays put.
        Vector3f centre;
    } cases[] = {
        {centred, false, false, Vector3f(0, 0, 0)},       {centred, true, true, Vector3f(0, 0, 0)},
        {corner, false, false, Vector3f(0.5f, 0.25f, 0)}, {corner, true, false, Vector3f(-0.5f, 0.25f, 0)},
        {corner, false, true, Vector3f(0.5f, -0.25f, 0)},
    };
    for (const auto& c : cases)
    {
        const AABB box = c.sprite->GetBounds(Vector2f(0, 0), c.flipX, c.flipY);
        EXPECT_EQ(c.centre, box.m_Center) << c.flipX << c.flipY;
        // The mesh is flat, yet the box has a half depth of 0.1. Flips leave the extent as it is.
        EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.1f), box.m_Extent);
    }
    // The position is added to the unflipped centre: 1.5 + 0.5 = 2 and 3 + 0.25 = 3.25.
    EXPECT_EQ(Vector3f(2, 3.25f, 0), corner->GetBounds(Vector2f(1.5f, 3)).m_Center);
}

TEST_F(SpriteTest, OverrideGeometryRefusesInvalidMeshesAndKeepsTheOldOne)
{
    Sprite* sprite = MakeQuadSprite(MakeTexture(256, 256, true));
    // Taken before the first refusal, so that each case can prove the mesh is still this one.
    const std::vector<Vector3f> quad = SpritePositions(*sprite);
    // Vertices are passed in pixels from the rectangle's lower-left corner, not in units around
    // the pivot. The inputs below each break a single rule, so a case cannot pass because of
    // another check.
    const std::vector<Vector2f> three = {Vector2f(0, 0), Vector2f(100, 0), Vector2f(0, 50)};
    // One more than the limit of 65535. Every vertex is at (1, 1), well inside the rectangle,
    // which leaves the count as the one thing to refuse.
    const std::vector<Vector2f> many(65536, Vector2f(1, 1));
    const std::vector<Vector2f> outside = {Vector2f(-0.01f, 0), Vector2f(100, 0), Vector2f(0, 50)};
    const std::vector<uint16_t> triangle = {0, 1, 2};
    const std::vector<uint16_t> four = {0, 1, 2, 0};
    const std::vector<uint16_t> past = {0, 1, 3};
    const struct
    {
        const std::vector<Vector2f>* vertices;
        const std::vector<uint16_t>* indices;
        const char* message;
    } cases[] = {
        {&many, &triangle, "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {&three, &four,
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple "
         "of 3."},
        {&three, &past,
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. "
         "IndexCount: 3, VertexCount: 3."},
        {&outside, &triangle,
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: "
         "(100.000000, 50.000000)."},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so the count of one below does not include the errors of
        // earlier cases.
        LogCapture log;
        EXPECT_FALSE(
            sprite->OverrideGeometry(c.vertices->data(), c.vertices->size(), c.indices->data(), c.indices->size()));
        ASSERT_EQ(1u, log.Count()) << c.message;
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        // Compares the first line alone, since a logged text may go on after it. Without a line
        // break, find gives npos and substr keeps the whole text.
        EXPECT_EQ(c.message, log.Lines()[0].text.substr(0, log.Lines()[0].text.find('\n')));
        EXPECT_EQ(quad, SpritePositions(*sprite));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), SpriteIndices(*sprite));
    }

    // Vertices on the rectangle's edges are inside; positions become units around the pivot.
    LogCapture log;
    ASSERT_TRUE(sprite->OverrideGeometry(three.data(), three.size(), triangle.data(), triangle.size()));
    EXPECT_EQ(0u, log.Count());
    // Subtract the pivot in pixels, (50, 25), then divide by 100: (0, 0) becomes (-0.5, -0.25) and
    // (0, 50) becomes (-0.5, 0.25).
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(-0.5f, -0.25f, 0), Vector3f(0.5f, -0.25f, 0), Vector3f(-0.5f, 0.25f, 0)}),
              SpritePositions(*sprite));
    EXPECT_EQ(triangle, SpriteIndices(*sprite));
    // The coordinates are computed at once: (0, 0) is the rectangle's corner (10, 20).
    const Vector2f uv = sprite->GetRenderData().GetSharedData().vertices[0].uv;
    EXPECT_FLOAT_EQ(10.0f / 256, uv.x);
    EXPECT_FLOAT_EQ(20.0f / 256, uv.y);
}

TEST_F(SpriteTest, HoldersKeepTheGeometryTheyTookWhileTheSpriteChanges)
{
    Sprite* sprite = MakeQuadSprite(MakeTexture(256, 256, true));
    // The test now owns a reference to the quad's data and has to give it back with Release at the
    // end. While it is held, the sprite may not write into these arrays.
    SharedSpriteRenderData* node = sprite->GetRenderData().AcquireSharedData();
    const std::vector<Vector2f> three = {Vector2f(0, 0), Vector2f(100, 0), Vector2f(0, 50)};
    const std::vector<uint16_t> triangle = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(three.data(), three.size(), triangle.data(), triangle.size()));
    EXPECT_EQ(4u, node->vertices.size());
    EXPECT_EQ(6u, node->indices.size());
    // The sprite moved to a new block and let go of this one, so the test's reference is the last.
    EXPECT_EQ(1u, node->GetRefCount());
    EXPECT_NE(node, &sprite->GetRenderData().GetSharedData());

    // Reading into a sprite whose geometry a node holds also leaves the node's arrays alone.
    SharedSpriteRenderData* second = sprite->GetRenderData().AcquireSharedData();
    Sprite* source = MakeQuadSprite(nullptr);
    // The source has no texture but still four vertices, so the read replaces the sprite's
    // triangle of three. That makes the two blocks easy to tell apart by size.
    ASSERT_TRUE(TransferTest::Read(*sprite, TransferTest::Write(*source)));
    EXPECT_EQ(3u, second->vertices.size());
    EXPECT_EQ(4u, sprite->GetRenderData().GetSharedData().vertices.size());

    // Copies share until one of them writes.
    SpriteRenderData copy = sprite->GetRenderData();
    EXPECT_EQ(&copy.GetSharedData(), &sprite->GetRenderData().GetSharedData());
    // Writing through the copy is what separates the two. The copy gets three indices while the
    // sprite keeps its six.
    copy.SetIndices(triangle.data(), triangle.size());
    EXPECT_EQ(6u, sprite->GetRenderData().GetSharedData().indices.size());
    node->Release();
    second->Release();
}

TEST_F(SpriteTest, StoredFormRoundTripsAndComputesCoordinatesAtLoad)
{
    Texture2D* texture = MakeTexture(256, 256, true);
    Sprite* source = MakeQuadSprite(texture);
    // Set as raw bits after the mesh was built. They must survive the round trip and also steer
    // the coordinates computed at load, which the mirrored 110 / 256 below confirms.
    source->GetRenderData().settingsRaw = 0x5;
    const std::vector<uint8_t> bytes = TransferTest::Write(*source);

    Sprite* loaded = Make<Sprite>();
    ASSERT_TRUE(TransferTest::Read(*loaded, bytes));
    // Reading restores the positions; the coordinates are computed here. The last part of this
    // test leaves this call out and finds them still at zero.
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(SpritePositions(*source), SpritePositions(*loaded));
    EXPECT_EQ(SpriteIndices(*source), SpriteIndices(*loaded));
    EXPECT_EQ(source->GetRect(), loaded->GetRect());
    EXPECT_EQ(0x5u, loaded->GetRenderData().settingsRaw);
    EXPECT_EQ(texture, loaded->GetRenderData().texture);
    EXPECT_FALSE(loaded->GetRenderData().IsUVCalculationPending());
    // Rotation 1: the top-left corner is mirrored inside the texture rectangle.
    EXPECT_FLOAT_EQ(110.0f / 256, loaded->GetRenderData().GetSharedData().vertices[0].uv.x);

    // The stored vertex holds only its position; files of version 1 bring coordinates along.
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(tree);
    EXPECT_NE(std::string::npos, layout.find("SpriteVertex data"));
    // The spaces matter: the layout also has a field called uvTransform, which a search for the
    // bare letters would find.
    EXPECT_EQ(std::string::npos, layout.find(" uv "));

    SpriteFileVersion1 old;
    old.m_Rect = Rectf(0, 0, 10, 10);
    // These coordinates do not follow from the positions or the rectangle, so they can be right
    // afterwards only if they were read from the stored data.
    old.m_RD.vertices = {{Vector3f(1, 2, 0), Vector2f(0.25f, 0.75f)}, {Vector3f(3, 4, 0), Vector2f(0.5f, 1)}};
    // A degenerate triangle, but a valid one to the load checks: three indices, each below the
    // vertex count of 2.
    old.m_RD.indices = {0, 1, 0};
    TypeTree oldTree;
    GenerateTypeTree(old, oldTree, kNoTransferInstructionFlags);
    Sprite* fromOld = Make<Sprite>();
    ASSERT_TRUE(TransferTest::SafeReadObject(*fromOld, oldTree, TransferTest::Write(old)));
    const dynamic_array<SpriteVertex>& vertices = fromOld->GetRenderData().GetSharedData().vertices;
    ASSERT_EQ(2u, vertices.size());
    EXPECT_EQ(Vector3f(3, 4, 0), vertices[1].pos);
    EXPECT_EQ(Vector2f(0.5f, 1), vertices[1].uv);
    EXPECT_EQ(Rectf(0, 0, 10, 10), fromOld->GetRect());

    // And the current layout through the safe reader.
    Sprite* safe = Make<Sprite>();
    ASSERT_TRUE(TransferTest::SafeReadObject(*safe, tree, bytes));
    EXPECT_EQ(SpritePositions(*source), SpritePositions(*safe));
    // The current layout stores no coordinates and AwakeFromLoad was not called, so they are still
    // zero.
    EXPECT_EQ(Vector2f(0, 0), safe->GetRenderData().GetSharedData().vertices[0].uv);
}

TEST_F(SpriteTest, StoredGeometryTheDrawsCannotUseIsDroppedAtLoad)
{
    // Stored indices past the vertices, a partial triangle or more vertices than 16-bit indices reach
    // were handed to the draws and the outline tracer, which read past the arrays.
    const std::vector<Vector3f> three = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const std::vector<Vector3f> many(65536, Vector3f(0, 0, 0));
    const struct
    {
        // A pointer, so that the 65536 positions are not copied into the table.
        const std::vector<Vector3f>* positions;
        std::vector<uint16_t> indices;
        // Part of the expected error, or null for the case whose geometry must come through
        // unchanged.
        const char* reason;
    } cases[] = {
        {&three, {0, 1, 3}, "Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."},
        {&three, {0, 1, 2, 0}, "The number of supplied triangle indices must be a multiple of 3."},
        {&many, {0, 1, 2}, "A sprite mesh may not have more than 65535 vertices."},
        {&three, {0, 1, 2, 2, 1, 0}, nullptr},
    };
    for (const auto& c : cases)
    {
        Sprite* source = Make<Sprite>();
        source->SetName("Broken");
        std::vector<SpriteVertex> vertices(c.positions->size());
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i].pos = (*c.positions)[i];
        // These setters take the arrays without the checks of OverrideGeometry, which is how
        // unusable geometry gets into the stored bytes at all.
        source->GetRenderData().SetVertices(vertices.data(), vertices.size());
        source->GetRenderData().SetIndices(c.indices.data(), c.indices.size());
        const std::vector<uint8_t> bytes = TransferTest::Write(*source);

        LogCapture log;
        Sprite* loaded = Make<Sprite>();
        // Bad geometry does not fail the read. The sprite loads, logs one error that includes its
        // name, and ends up without a mesh.
        ASSERT_TRUE(TransferTest::Read(*loaded, bytes));
        if (c.reason == nullptr)
        {
            EXPECT_EQ(0u, log.Count());
            EXPECT_EQ(c.indices, SpriteIndices(*loaded));
            EXPECT_EQ(3u, SpritePositions(*loaded).size());
            continue;
        }
        ASSERT_EQ(1u, log.Count()) << c.reason;
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Broken")) << log.Lines()[0].text;
        EXPECT_NE(std::string::npos, log.Lines()[0].text.find(c.reason)) << log.Lines()[0].text;
        // Both arrays are emptied together, even where one of them was fine by itself, so no
        // indices are left without vertices.
        EXPECT_TRUE(SpriteIndices(*loaded).empty());
        EXPECT_TRUE(SpritePositions(*loaded).empty());
    }
}
