// Dynamic geometry built by geometry jobs and drawn on the OpenGL device over Xvfb's software
// renderer, once on the device itself and once through the threaded client with its render thread:
// every frame's lines land where they should in their colours of that frame, in both modes, and the
// two modes read back the same pixels. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kGeometryViewSize = 128;
constexpr int kRows = 12;
constexpr int kColumns = 3;
constexpr int kFrames = 5;

struct GeometryPixel
{
    int r, g, b;
    bool operator==(const GeometryPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const GeometryPixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The seven colours of full channels; line (row, column) of frame f takes colour (row * 3 + column + f) % 7.
GeometryPixel ColourOf(int row, int column, int frame)
{
    const int bits = 1 + (row * kColumns + column + frame) % 7;
    return {bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, bits & 4 ? 255 : 0};
}

// Where a line's middle lies in world units: rows 0.4 apart around y = 0, columns 1.4 apart.
float RowY(int row)
{
    return (float(row) - float(kRows - 1) / 2.0F) * 0.4F;
}
float ColumnX(int column)
{
    return (float(column) - 1.0F) * 1.4F;
}

class GeometryJobsGLTest : public GLCameraFixture, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "GeometryJobs";
        options.windowSize = kGeometryViewSize;
        options.jobs = true;
        options.builtinTextures = true;
        options.ownPassContext = true;
        options.threaded = GetParam();
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Material = MakeMaterial(SampleScene::MakeVertexColorShader());
        ASSERT_NE(nullptr, m_Material);
    }

    LineRenderer& MakeLine(int row, int column)
    {
        GameObject& go = CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        LineRenderer& line = *go.QueryComponent<LineRenderer>();
        line.SetMaterial(m_Material, 0);
        const Vector3f positions[2] = {Vector3f(ColumnX(column) - 0.6F, RowY(row), 0),
                                       Vector3f(ColumnX(column) + 0.6F, RowY(row), 0)};
        line.SetPositionsCount(2);
        line.SetPositions(positions, 2);
        line.GetWritableParameters().widthMultiplier = 0.2F;
        return line;
    }
    static void SetColour(LineRenderer& line, GeometryPixel colour)
    {
        Gradient& gradient = line.GetWritableParameters().colorGradient;
        const ColorRGBA32 c(uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b), 255);
        gradient.m_Keys[0] = c;
        gradient.m_Keys[1] = c;
        gradient.m_ColorTimes[0] = gradient.m_AlphaTimes[0] = 0;
        gradient.m_ColorTimes[1] = gradient.m_AlphaTimes[1] = 65535;
        gradient.m_NumColorKeys = gradient.m_NumAlphaKeys = 2;
        gradient.m_Mode = kGradientModeFixed;
        line.UpdateTransformInfo();
    }
    // One frame as the player ends it: culled and drawn by the camera, read back, the geometry-job
    // frame ended and the dynamic buffers swapped.
    std::vector<uint8_t> DrawFrame(Camera& camera)
    {
        std::vector<uint8_t> pixels = RenderAndRead(camera);
        GfxDevice& device = GetGfxDevice();
        device.EndGeometryJobFrame();
        device.SwapDynamicVBOBuffers(DynamicVBO::NextFrame());
        return pixels;
    }
    // The pixel where a world point in the plane z = 0 lands (the camera 5 units before it).
    static GeometryPixel At(const std::vector<uint8_t>& pixels, float x, float y)
    {
        const float scale = float(kGeometryViewSize / 2) / (5.0F * std::tan(0.5236F));
        const int column = int(float(kGeometryViewSize / 2) + x * scale);
        const int row = int(float(kGeometryViewSize / 2) + y * scale);
        const uint8_t* p = &pixels[size_t(row * kGeometryViewSize + column) * 4];
        return {p[0], p[1], p[2]};
    }

    Material* m_Material = nullptr;
};

// The frames of the last mode run, to compare the next mode's with.
std::vector<std::vector<uint8_t>> s_DirectFrames;

TEST_P(GeometryJobsGLTest, EveryFramesLinesLandInTheirColoursOfThatFrame)
{
    std::vector<LineRenderer*> lines;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            lines.push_back(&MakeLine(row, column));
    Camera& camera = MakeForwardCamera();
    // The threaded mode really records for a render thread.
    GfxDeviceClient* client = GfxDeviceClient::FromDevice(GetGfxDevice());
    EXPECT_EQ(GetParam(), client != nullptr && client->IsThreaded());
    const GeometryPixel background{0, 0, 102};
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                SetColour(*lines[size_t(row * kColumns + column)], ColourOf(row, column, frame));
        frames.push_back(DrawFrame(camera));
        const std::vector<uint8_t>& pixels = frames.back();
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
            {
                EXPECT_EQ(ColourOf(row, column, frame), At(pixels, ColumnX(column), RowY(row)))
                    << row << ", " << column;
                // Between the rows and past the ends nothing is drawn.
                EXPECT_EQ(background, At(pixels, ColumnX(column), RowY(row) + 0.2F)) << row << ", " << column;
            }
        EXPECT_EQ(background, At(pixels, ColumnX(0) - 0.9F, 0.0F));
    }
    // The direct run goes first; the threaded one must read back exactly what it did.
    if (!GetParam())
    {
        s_DirectFrames = frames;
        return;
    }
    for (size_t frame = 0; frame < s_DirectFrames.size(); ++frame)
        EXPECT_TRUE(s_DirectFrames[frame] == frames[frame]) << frame;
}

INSTANTIATE_TEST_SUITE_P(Modes, GeometryJobsGLTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Threaded" : "Direct"); });
} // namespace
