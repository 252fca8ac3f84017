#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A renderer's fixed format, as the renderers declare theirs.
DefaultMeshVertexFormat s_GraphicsStartProbeFormat(0x0D);

class GraphicsStartVertexFormatTest : public RuntimeStartupTest
{
protected:
    // The null renderer lists no displays, whose lines would bring the machine's X servers in.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        g_ForcedGfxRenderer = kGfxRendererNull;
    }
    void TearDown() override
    {
        g_ForcedGfxRenderer = -1;
        RuntimeStartupTest::TearDown();
    }
};

// The renderers' fixed formats were never resolved when the graphics started, and the declarations
// of a destroyed device stayed cached in the formats, to be handed to the next device.
TEST_F(GraphicsStartVertexFormatTest, GraphicsStartResolvesTheFixedFormatsAndItsEndDropsTheDeclarations)
{
    CleanupEngine();
    EXPECT_TRUE(InitializeEngineNoGraphics());
    EXPECT_EQ(nullptr, s_GraphicsStartProbeFormat.GetVertexFormat());
    LogCapture log;
    ASSERT_TRUE(InitializeEngineGraphics(true));
    MeshVertexFormat* format = s_GraphicsStartProbeFormat.GetVertexFormat();
    ASSERT_NE(nullptr, format);
    EXPECT_EQ(format, GetMeshVertexFormatManager().GetDefault(0x0D));
    EXPECT_EQ(1u, format->GetUsedStreamCount());

    // The null device answers no declaration; the answer is cached like any other.
    EXPECT_EQ(nullptr, format->GetVertexDeclaration(0x0D));
    EXPECT_EQ(1u, format->GetCacheSize());
    EXPECT_TRUE(CleanupEngine());
    EXPECT_EQ(0u, format->GetCacheSize());
    EXPECT_EQ(nullptr, s_GraphicsStartProbeFormat.GetVertexFormat());
}
} // namespace
