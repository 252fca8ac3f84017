/*
 * Checks the vertices that FlareManager writes for flares, using hand-made records whose numbers
 * can be worked out on paper. A record is a header with its elements right behind it, and four
 * vertices come out for each element. The first two tests write one record directly and vary its
 * placement or its flags, with position, UV and colour compared against worked values. The last
 * one packs two records into a byte buffer and goes through the geometry job, which picks record
 * and output by index. Colours also depend on the colour space in the fixture's player settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"

namespace
{
// A one-element flare record over an identity camera (looking along -z), brightness 0.5.
struct FlareGeometryRecord
{
    FlareGeometryData data;
    // WriteFlareGeometry is handed only the header and reads the elements from the memory behind
    // it, so nothing may come between these two fields. There is room for two, and elementCount
    // says how many are written.
    Flare::FlareElement elements[2];

    FlareGeometryRecord()
    {
        data.worldToCamera.SetIdentity();
        data.cameraToWorld.SetIdentity();
        data.brightness = 0.5F;
        data.color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.5F);
        data.textureLayout = 3;
        data.fogDensity = 0.05F;
        data.flareDistance = 0.6F;
        data.directional = false;
        data.useFog = false;
        // The offset from the view axis is a 3-4-5 triangle, so the axis direction is exactly
        // (0.6, 0.8).
        data.position = Vector3f(3.0F, 4.0F, -10.0F);
        data.halfTexel = Vector2f(0.01F, 0.02F);
        data.elementCount = 1;
        data.stereo = false;
        Flare::FlareElement& e = elements[0];
        e.m_ImageIndex = 3;
        e.m_Position = 0.0F;
        e.m_Size = 10.0F;
        e.m_Color = ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F);
        e.m_UseLightColor = false;
        e.m_Rotate = false;
        e.m_Zoom = false;
        e.m_Fade = false;
        // Stands in the constructor body because offsetof needs a complete type, which the struct
        // is not yet among its own members.
        static_assert(offsetof(FlareGeometryRecord, elements) == sizeof(FlareGeometryData));
    }
    std::vector<FlareVertex> Write() const
    {
        std::vector<FlareVertex> out(size_t(4 * data.elementCount));
        FlareManager::WriteFlareGeometry(data, out.data());
        return out;
    }
};

void ExpectCorners(const std::vector<FlareVertex>& v, std::initializer_list<Vector2f> corners, float z,
                   const char* what)
{
    // Reads one vertex per expected corner without a size check, so v must hold at least as many
    // as corners.
    size_t i = 0;
    for (const Vector2f& c : corners)
    {
        EXPECT_NEAR(c.x, v[i].position.x, 1e-5F) << what << " corner " << i;
        EXPECT_NEAR(c.y, v[i].position.y, 1e-5F) << what << " corner " << i;
        EXPECT_NEAR(z, v[i].position.z, 1e-5F) << what << " corner " << i;
        ++i;
    }
}

uint8_t Pack(float x)
{
    // Clamps, then rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 0.25 gives 64.
    return uint8_t(std::fmin(std::fmax(x, 0.0F), 1.0F) * 255.0F + 0.5F);
}

using FlareGeometryTest = LightFixture;
} // namespace

TEST_F(FlareGeometryTest, ElementsSitOnTheAxisThroughTheCentreAtTheSourcesDepth)
{
    // The element's centre is the source's x and y times (1 - along): 1 puts it at (0, 0), 2 at
    // (-3, -4), while z stays that of the source. For a directional flare, position is the
    // direction of travel, and the source is placed flareDistance against it.
    struct Case
    {
        Vector3f position;
        bool directional, rotate;
        float along;
        std::initializer_list<Vector2f> corners;
        float z;
        const char* what;
    } cases[] = {
        // h = 10 x -10 x 0.01 = -1.
        {{3, 4, -10}, false, false, 0.0F, {{4, 5}, {2, 5}, {2, 3}, {4, 3}}, -10.0F, "at the source"},
        // Turned along the axis (0.6, 0.8): e = 1.4 h u.
        {{3, 4, -10},
         false,
         true,
         0.0F,
         {{3.84F, 5.12F}, {1.88F, 4.84F}, {2.16F, 2.88F}, {4.12F, 3.16F}},
         -10.0F,
         "rotated"},
        {{3, 4, -10}, false, false, 1.0F, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}, -10.0F, "position 1: the centre"},
        {{3, 4, -10}, false, false, 2.0F, {{-2, -3}, {-4, -3}, {-4, -5}, {-2, -5}}, -10.0F, "position 2: mirrored"},
        {{0, 0, -10},
         false,
         true,
         0.0F,
         {{1.4F, 0}, {0, 1.4F}, {-1.4F, 0}, {0, -1.4F}},
         -10.0F,
         "on the view axis the axis is (1, 0)"},
        // Travelling along +z: at 2 x near = 0.6 in front, h = -0.06.
        {{0, 0, 1},
         true,
         false,
         0.0F,
         {{0.06F, 0.06F}, {-0.06F, 0.06F}, {-0.06F, -0.06F}, {0.06F, -0.06F}},
         -0.6F,
         "directional"},
    };
    for (const Case& c : cases)
    {
        FlareGeometryRecord r;
        r.data.position = c.position;
        r.data.directional = c.directional;
        r.elements[0].m_Rotate = c.rotate;
        r.elements[0].m_Position = c.along;
        ExpectCorners(r.Write(), c.corners, c.z, c.what);
    }
}

TEST_F(FlareGeometryTest, UVsColourZoomAndFogFollowTheElementsFlags)
{
    FlareGeometryRecord r;
    const std::vector<FlareVertex> plain = r.Write();
    // Layout 3 image 3: (0.51, 0.52) - (0.99, 0.98), v flipped.
    const Vector2f uvs[4] = {{0.99F, 0.48F}, {0.51F, 0.48F}, {0.51F, 0.02F}, {0.99F, 0.02F}};
    // The image's cell runs from 0.5 to 1 both ways and is drawn in by the half texel, 0.01 in u
    // and 0.02 in v. Flipping turns 0.52 into 1 - 0.52 = 0.48.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(uvs[i].x, plain[size_t(i)].uv.x, 1e-6F) << i;
        EXPECT_NEAR(uvs[i].y, plain[size_t(i)].uv.y, 1e-6F) << i;
    }
    const float g = LinearToGammaSpace(0.5F);
    EXPECT_EQ(ColorRGBA32(Pack(g), Pack(0.5F * g), Pack(0.25F * g), Pack(g)), plain[0].color)
        << "without the light colour the brightness scales it even unfaded";
    EXPECT_EQ(plain[0].color, plain[3].color);

    // The flags add up from here on: each step keeps those set before it. The light's alpha of 0.5
    // now shows in the result, and brightness drops out until fading is switched on.
    r.elements[0].m_UseLightColor = true;
    EXPECT_EQ(ColorRGBA32(255, Pack(0.5F), Pack(0.25F), Pack(0.5F)), r.Write()[0].color) << "light colour, no fade";
    r.elements[0].m_Fade = true;
    EXPECT_EQ(ColorRGBA32(Pack(g), Pack(0.5F * g), Pack(0.25F * g), Pack(0.5F * g)), r.Write()[0].color);

    r.elements[0].m_Zoom = true;
    r.data.useFog = true;
    // Fog dims the brightness itself, so b, about 0.39, sets both the zoomed half size and the
    // faded colour.
    const float b = 0.5F * std::exp(-0.25F); // (0.05 x -10)^2
    const std::vector<FlareVertex> fogged = r.Write();
    ExpectCorners(fogged, {{3 + b, 4 + b}, {3 - b, 4 + b}, {3 - b, 4 - b}, {3 + b, 4 - b}}, -10.0F, "zoomed by b");
    const float gb = LinearToGammaSpace(b);
    EXPECT_EQ(ColorRGBA32(Pack(gb), Pack(0.5F * gb), Pack(0.25F * gb), Pack(0.5F * gb)), fogged[0].color);

    // Changed last, since every later Write sees it. The expected value starts from the already
    // packed green byte, because converting the unrounded colour could differ by a step.
    m_PlayerSettings->SetColorSpace(kLinearColorSpace);
    const ColorRGBA32 linear = r.Write()[0].color;
    EXPECT_EQ(Pack(GammaToLinearSpace(float(fogged[0].color.g) / 255.0F)), linear.g) << "re-packed through the curve";
    EXPECT_EQ(fogged[0].color.a, linear.a) << "alpha stays";
}

TEST_F(FlareGeometryTest, TheJobWritesEachFlareIntoItsOwnPartAndNothingWithoutMemory)
{
    FlareGeometryRecord one, two;
    two.data.elementCount = 2;
    two.elements[1] = two.elements[0];
    two.elements[1].m_Position = 1.0F;
    // The records lie back to back as raw bytes. Each takes its full size, unused second element
    // included, so the second one starts at sizeof(one).
    std::vector<uint8_t> records(sizeof(one) + sizeof(two));
    std::memcpy(records.data(), &one, sizeof(one));
    std::memcpy(records.data() + sizeof(one), &two, sizeof(two));
    const int32_t offsets[2] = {0, int32_t(sizeof(one))};
    // The job receives only the header's address and finds the batch directly behind it, which the
    // assertion on the offset guards.
    struct
    {
        DynamicVBOGeometryJobData header;
        FlareGeometryJobData batch;
    } block;
    DynamicVBOGeometryJobOutput outputs[2];
    std::vector<FlareVertex> first(4), second(8);
    outputs[0].vertexData = first.data();
    outputs[1].vertexData = second.data();
    block.header.outputs = outputs;
    block.batch = {offsets, records.data()};
    static_assert(offsetof(decltype(block), batch) == sizeof(DynamicVBOGeometryJobData));
    FlareManager::RenderGeometryJob(&block.header, 0);
    FlareManager::RenderGeometryJob(&block.header, 1);
    ExpectCorners(first, {{4, 5}, {2, 5}, {2, 3}, {4, 3}}, -10.0F, "first flare");
    ExpectCorners({second.begin() + 4, second.end()}, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}, -10.0F,
                  "second flare's second element");

    // A part the device had no memory for is skipped, not written through a null address.
    outputs[0].vertexData = nullptr;
    // There is nothing to compare here: the check is that the call returns.
    FlareManager::RenderGeometryJob(&block.header, 0);
}
