/*
 * Checks what the albedo renderer does without the engine fixture: its refusal when there is no
 * real device, the channel swizzle, and lookups that find nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Tests/Support/LogCapture.h"

TEST(GIAlbedoRenderer, WithoutARealDeviceTheAlbedoIsNotRenderedAndTheErrorSaysWhy)
{
    LogCapture log;
    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    objects.push_back(AlbedoRendererObject());
    // Distinct non-zero values, so any write to the output would show.
    ColorRGBA32 out[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(1, 2, 3, 4),
                          ColorRGBA32(1, 2, 3, 4)};
    EXPECT_FALSE(RenderAlbedo(4, 4, objects, out, 1, 1, kGIRenderAlbedo, true, nullptr));
    ASSERT_EQ(1u, log.Count());
    const std::string message = "Error: Global Illumination requires a graphics device to render albedo.\n";
    // Only the start is compared, since the logged text may continue after the message.
    EXPECT_EQ(message, log.Lines()[0].text.substr(0, message.size()));
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_EQ(4, out[3].a) << "nothing written";
}

TEST(GIAlbedoRenderer, SwizzleTurnsReadBackARGBIntoRGBA)
{
    // The bytes as read back: a, r, g, b.
    ColorRGBA32 texels[2] = {ColorRGBA32(255, 10, 20, 30), ColorRGBA32(0, 1, 2, 3)};
    // Each byte moves one place down and the first goes last: (255, 10, 20, 30) becomes (10, 20,
    // 30, 255).
    Swizzle(texels, 2, 1);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 255).GetPacked(), texels[0].GetPacked());
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 0).GetPacked(), texels[1].GetPacked());
    EXPECT_EQ(-1, GetMetaShaderPassIndex(nullptr));
    EXPECT_EQ(nullptr, GetRendererFromInstanceId(0));
}
