// The per-camera shadow map cache: one entry per light, never overwritten, maps handed back on clear.
#include <gtest/gtest.h>

#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// Light 42 is stored twice with different records, and the lookups must still give cascade count 2
// and split distance 7, so the second store changed nothing. Key -3 shows that a negative id works
// like any other, and key 7 that an unknown id finds null.
TEST(ShadowMapCacheEntries, AStoredEntryIsNeverOverwrittenAndClearingEmptiesTheCache)
{
    ShadowMapCache* cache = CreateShadowMapCache();
    ShadowCachingData first;
    first.cascadeCount = 2;
    first.splitDistances[1] = 7.0F;
    ShadowCachingData second;
    second.cascadeCount = 4;
    StoreShadowMapInCache(*cache, first, 42);
    StoreShadowMapInCache(*cache, second, 42);
    StoreShadowMapInCache(*cache, second, -3);
    ASSERT_NE(FindShadowMapInCache(*cache, 42), nullptr);
    EXPECT_EQ(FindShadowMapInCache(*cache, 42)->cascadeCount, 2);
    EXPECT_EQ(FindShadowMapInCache(*cache, 42)->splitDistances[1], 7.0F);
    EXPECT_EQ(FindShadowMapInCache(*cache, -3)->cascadeCount, 4);
    EXPECT_EQ(FindShadowMapInCache(*cache, 7), nullptr);
    // Entries without a map release nothing.
    ClearShadowMapCache(*cache);
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(FindShadowMapInCache(*cache, 42), nullptr);
    DestroyShadowMapCache(cache);
    // Destroying null must be accepted too.
    DestroyShadowMapCache(nullptr);
}

class ShadowMapCacheTest : public CameraFixture
{
};

TEST_F(ShadowMapCacheTest, ClearingHandsTheMapsBackToTheRenderBufferManager)
{
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    ASSERT_NE(buffers, nullptr);
    const GraphicsCaps saved = GetGraphicsCaps();
    // The capabilities are global, so they are opened up here for the 256 × 256 depth buffer and
    // put back from the saved copy in the last line.
    GetGraphicsCaps().maxRenderTextureSize = 1024;
    for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
        supported = true;
    GetGraphicsCaps().npotRT = 1;
    RenderTexture* map = buffers->GetTempBuffer(256, 256, 1, kRTFormatDepth, 0, 1, 0, 1);
    ASSERT_NE(map, nullptr);
    // Counted while the map is out, so the clear has to bring it down by exactly one.
    const size_t taken = buffers->GetTakenCount();
    ShadowMapCache cache;
    ShadowCachingData data;
    data.shadowMap = map;
    EXPECT_TRUE(cache.Store(data, 5));
    // The refused store must leave the first record in place. Had the empty record replaced it,
    // the entry would have no map left to hand back.
    EXPECT_FALSE(cache.Store(ShadowCachingData(), 5));
    EXPECT_EQ(cache.Find(5)->shadowMap, map);
    cache.Clear();
    EXPECT_EQ(buffers->GetTakenCount(), taken - 1);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    buffers->Cleanup();
    GetGraphicsCaps() = saved;
}
