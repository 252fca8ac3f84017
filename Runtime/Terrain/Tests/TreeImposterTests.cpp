// The billboard atlas of a terrain's trees is drawn again when its texture's surfaces are lost.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
using TreeImposterTest = TerrainFixture;

// UpdateImposters returns whether it drew, so the run of true and false results shows which calls
// did work.
TEST_F(TreeImposterTest, ALostTextureIsDrawnAgainWithoutATurn)
{
    TerrainData& data = MakeTerrainData(0, Vector3f(100, 10, 100), Hills);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedFormat = caps.supportsRenderTextureFormat[0];
    // The caps are shared by the whole process, so the old value is put back once the inner scope
    // has destroyed the atlas.
    caps.supportsRenderTextureFormat[0] = true;
    {
        ImposterRenderTexture atlas(data.GetTreeDatabase());
        Camera& camera = MakeCamera();
        TransformOf(camera).SetPosition(Vector3f(10, 20, 30));
        EXPECT_TRUE(atlas.UpdateImposters(camera));
        // Nothing changed since the first call, so the later true can come only from the release.
        EXPECT_FALSE(atlas.UpdateImposters(camera));
        ASSERT_NE(nullptr, atlas.GetTexture());
        atlas.GetTexture()->Release();
        EXPECT_TRUE(atlas.UpdateImposters(camera)) << "the surfaces went with the device";
        EXPECT_TRUE(atlas.GetTexture()->IsCreated());
        // The redraw settles the atlas again; it does not repeat on each call.
        EXPECT_FALSE(atlas.UpdateImposters(camera));
    }
    caps.supportsRenderTextureFormat[0] = savedFormat;
}
} // namespace
