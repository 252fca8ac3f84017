// The legacy particle renderer as a component: its frame table and the setters that keep the tile
// counts and cycles in range, showing and bounds from the emitter's particles, and the render node
// whose draw fills the dynamic buffer from a snapshot of the particles.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Tests/Support/VertexRecordingVBO.h"

namespace
{
// The tests drive the renderer by hand: UpdateRenderer settles showing and membership of the
// update list, UpdateTransformInfo computes the bounds, and AddRenderersToRenderNodeQueue makes
// the node. Nothing here runs these steps on its own, so a check is valid only after the call that
// refreshes its value.
class ParticleRendererTest : public LegacyParticleTest
{
protected:
    ParticleRenderer& Renderer(GameObject& go) { return Get<ParticleRenderer>(go); }
    static void ExpectFrame(const Rectf& r, float x, float y, float w, float h, int i)
    {
        EXPECT_FLOAT_EQ(r.x, x) << i;
        EXPECT_FLOAT_EQ(r.y, y) << i;
        EXPECT_FLOAT_EQ(r.width, w) << i;
        EXPECT_FLOAT_EQ(r.height, h) << i;
    }
    static Particle Make(const Vector3f& position, float size)
    {
        Particle p{};
        p.position = position;
        p.size = size;
        p.energy = p.startEnergy = 2.0F;
        p.color = ColorRGBA32(1, 2, 3, 4);
        return p;
    }
};

TEST_F(ParticleRendererTest, GridOfFramesRunsAlongRowsFromTheTop)
{
    GameObject& go = Legacy("Sheet", Vector3f(0, 0, 0), "ParticleRenderer");
    ParticleRenderer& renderer = Renderer(go);
    // A grid of one tile by one has no table, so the count is 0 and the pointer null, not one
    // frame covering the texture. The quad fill takes null frames as the full texture.
    EXPECT_EQ(renderer.GetNumberOfUVFrames(), 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    ASSERT_EQ(renderer.GetNumberOfUVFrames(), 4);
    // Frame i sits at x = (i % 2) * 0.5 and y = 1 - (i / 2 + 1) * 0.5, since a rect's y grows
    // upward and names its lower edge. Frame 2 is the first of the lower row: x = 0, y = 1 - 2 *
    // 0.5 = 0.
    const float expected[4][2] = {{0, 0.5F}, {0.5F, 0.5F}, {0, 0}, {0.5F, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectFrame(renderer.GetUVFrames()[i], expected[i][0], expected[i][1], 0.5F, 0.5F, i);
    // Back to one tile: no table again.
    renderer.SetUVAnimationXTile(1);
    // After the x setter alone the grid is still 1 by 2; only this call brings it to a single
    // tile.
    renderer.SetUVAnimationYTile(1);
    EXPECT_EQ(renderer.GetNumberOfUVFrames(), 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);
}

TEST_F(ParticleRendererTest, SettersKeepTilesAtOneAndCyclesAtZeroOrMore)
{
    GameObject& go = Legacy("Sheet", Vector3f(0, 0, 0), "ParticleRenderer");
    ParticleRenderer& renderer = Renderer(go);
    // The smallest int has no positive counterpart, so a limit worked out by negating or
    // subtracting would overflow on it where a plain comparison with 1 does not.
    for (int tiles : {0, -3, std::numeric_limits<int>::min()})
    {
        renderer.SetUVAnimationXTile(tiles);
        renderer.SetUVAnimationYTile(tiles);
        EXPECT_EQ(renderer.GetUVAnimation().xTile, 1) << tiles;
        EXPECT_EQ(renderer.GetUVAnimation().yTile, 1) << tiles;
    }
    renderer.SetUVAnimationCycles(-1.0F);
    EXPECT_EQ(renderer.GetUVAnimation().cycles, 0.0F);
    // Cycles are a float and keep their fraction; only values below zero are raised to 0.
    renderer.SetUVAnimationCycles(2.5F);
    EXPECT_EQ(renderer.GetUVAnimation().cycles, 2.5F);
}

// A tile count from a script whose grid's table would not fit: the product overflowed and the
// table was sized from the wrapped count.
TEST_F(ParticleRendererTest, HugeGridMakesNoTable)
{
    GameObject& go = Legacy("Sheet", Vector3f(0, 0, 0), "ParticleRenderer");
    ParticleRenderer& renderer = Renderer(go);
    // The product 65536 * 65537 is 2^32 + 65536, which wraps to 65536 in 32 bits. That is a
    // positive, plausible count, so a test of the product's sign could not catch it; the limit has
    // to be checked without the wrapped value.
    renderer.SetUVAnimationXTile(65536);
    renderer.SetUVAnimationYTile(65537);
    EXPECT_EQ(renderer.GetNumberOfUVFrames(), 0);
    EXPECT_EQ(renderer.GetUVFrames(), nullptr);
    // Only the table is given up: the tile count stays as it was set.
    EXPECT_EQ(renderer.GetUVAnimation().xTile, 65536);
}

TEST_F(ParticleRendererTest, CustomFramesUntilTheNextTileChange)
{
    GameObject& go = Legacy("Sheet", Vector3f(0, 0, 0), "ParticleRenderer");
    ParticleRenderer& renderer = Renderer(go);
    const Rectf rects[3] = {Rectf(0, 0, 1, 1), Rectf(0.1F, 0.2F, 0.3F, 0.4F), Rectf(1, 2, 3, 4)};
    renderer.SetUVFrames(rects, 3);
    ASSERT_EQ(renderer.GetNumberOfUVFrames(), 3);
    ExpectFrame(renderer.GetUVFrames()[1], 0.1F, 0.2F, 0.3F, 0.4F, 1);
    // The largest int reaches far beyond the three rects, so the setter has to refuse the count
    // before it reads or allocates by it.
    for (int count : {0, -1, std::numeric_limits<int>::max()})
    {
        // The table is filled again on each pass, so the zero below proves that the refused call
        // cleared it and was not left over from the pass before.
        renderer.SetUVFrames(rects, 3);
        renderer.SetUVFrames(rects, count);
        EXPECT_EQ(renderer.GetNumberOfUVFrames(), 0) << count;
        EXPECT_EQ(renderer.GetUVFrames(), nullptr) << count;
    }
    renderer.SetUVFrames(rects, 3);
    // A tile change replaces the custom rects with the grid's own, here 2 by 1: each frame is 0.5
    // wide and the full height of 1, and frame 1 starts at x = 0.5.
    renderer.SetUVAnimationXTile(2);
    ASSERT_EQ(renderer.GetNumberOfUVFrames(), 2);
    ExpectFrame(renderer.GetUVFrames()[1], 0.5F, 0.0F, 0.5F, 1.0F, 1);
}

TEST_F(ParticleRendererTest, WithoutEmitterNoNodeZeroBoundsAndOutOfTheUpdateList)
{
    GameObject& go = Legacy("Alone", Vector3f(1, 2, 3), "ParticleRenderer");
    ParticleRenderer& renderer = Renderer(go);
    renderer.UpdateParticleRenderer();
    EXPECT_TRUE(renderer.IsInUpdateList());
    // With no emitter on the object there is nothing to follow, so this update takes the renderer
    // out of the list that the call above left it in.
    renderer.UpdateRenderer();
    EXPECT_FALSE(renderer.IsInUpdateList());
    renderer.UpdateTransformInfo();
    // The object stands at (1, 2, 3), so a zero centre shows that the empty bounds are not placed
    // at the transform.
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetTransformInfo().worldAABB.m_Extent, Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemTempJobAlloc);
    BaseRenderer* list[1] = {&renderer};
    AddRenderersToRenderNodeQueue(list, 1, queue);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(ParticleRendererTest, ShownWhileParticlesLiveWithBoundsGrownByHalfTheDiagonal)
{
    GameObject& go = Legacy("Drop", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleRenderer");
    ParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(go);
    ParticleRenderer& renderer = Renderer(go);
    // Emission is off so that the two particles added by hand are the only ones in the bounds.
    emitter.m_Emit = false;
    emitter.m_MaxSize = 2.0F;
    EXPECT_FALSE(renderer.GetVisible());
    emitter.Emit(Vector3f(1, 0, 0), Vector3f(0, 0, 0), 2.0F, 5.0F, ColorRGBA32(255, 255, 255, 255), 0.0F, 0.0F);
    emitter.Emit(Vector3f(-1, 4, 0), Vector3f(0, 0, 0), 2.0F, 5.0F, ColorRGBA32(255, 255, 255, 255), 0.0F, 0.0F);
    Frame(0.01F);
    renderer.UpdateRenderer();
    EXPECT_TRUE(renderer.GetVisible());
    renderer.UpdateTransformInfo();
    const AABB& bounds = renderer.GetTransformInfo().worldAABB;
    // Half the diagonal of a square of side 2 is 0.7071 * 2 = 1.414, the reach of a corner at any
    // rotation. The positions span -1 to 1 in x and 0 to 4 in y, so the extents are 1 + 1.414 and
    // 2 + 1.414 around a centre of y = 2.
    const float grow = 0.70710677F * 2.0F;
    EXPECT_NEAR(bounds.m_Center.y, 2.0F, 1e-4F);
    EXPECT_NEAR(bounds.m_Extent.x, 1.0F + grow, 1e-4F);
    EXPECT_NEAR(bounds.m_Extent.y, 2.0F + grow, 1e-4F);
    emitter.ClearParticles();
    // Clearing the emitter is followed by another update, as that is where the renderer looks at
    // the particle count and hides itself.
    renderer.UpdateRenderer();
    EXPECT_FALSE(renderer.GetVisible());
}

TEST_F(ParticleRendererTest, NodeDrawsQuadsOfTheSnapshotIntoTheDynamicBuffer)
{
    VertexRecordingDevice<ParticleVertex> device;
    GfxDevice* saved = GetUncheckedGfxDevice();
    SetGfxDevice(&device);
    GameObject& cameraObject = Legacy("Eye", Vector3f(0, 0, 0), "Camera");
    Camera& camera = Get<Camera>(cameraObject);
    // A screen gives the camera its view area.
    const ScreenManagerFactory savedScreen = GetScreenManagerFactory();
    // The old manager is released before the factory changes, and InitScreenManager then builds
    // the new one from the sized screen. The end of the test releases that one before it puts the
    // saved factory back.
    ReleaseScreenManager();
    SetScreenManagerFactory(&CameraTesting::MakeSizedScreen);
    InitScreenManager();
    // The node is drawn by a direct call below, outside any camera's render, so the current camera
    // has to be set by hand.
    GetRenderManager().SetCurrentCamera(&camera);

    GameObject& go = Legacy("Drop", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleRenderer");
    ParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(go);
    ParticleRenderer& renderer = Renderer(go);
    emitter.m_Emit = false;
    emitter.Emit(Vector3f(0, 0, 5), Vector3f(0, 0, 0), 1.0F, 5.0F, ColorRGBA32(9, 8, 7, 6), 0.0F, 0.0F);
    emitter.Emit(Vector3f(1, 1, 9), Vector3f(0, 0, 0), 0.5F, 5.0F, ColorRGBA32(9, 8, 7, 6), 0.0F, 0.0F);
    renderer.UpdateRenderer();

    RenderNodeQueue queue(kMemTempJobAlloc);
    BaseRenderer* list[1] = {&renderer};
    AddRenderersToRenderNodeQueue(list, 1, queue);
    ASSERT_EQ(queue.GetNodeCount(), 1u);
    // The draw reads the snapshot, not the live emitter.
    emitter.ClearParticles();
    RenderNode& node = queue.GetNode(0);
    ASSERT_NE(node.renderCallback, nullptr);
    ChannelAssigns channels;
    node.renderCallback(queue, 0, channels, 0);
    // The queue is cleaned up only after the draw, because the callback is handed the queue and
    // finds its node there by index.
    queue.Cleanup();

    GetRenderManager().SetCurrentCamera(nullptr);
    ReleaseScreenManager();
    SetScreenManagerFactory(savedScreen);
    // The global device is put back before the checks on the recorded data: a failed ASSERT there
    // returns at once, and the global would be left pointing at this function's local device.
    SetGfxDevice(saved);
    ASSERT_EQ(device.Vbo().m_Chunks.size(), 1u);
    const std::vector<ParticleVertex>& v = device.Vbo().m_Chunks[0];
    // Both particles go into one chunk and one draw, four vertices each.
    ASSERT_EQ(v.size(), 8u);
    ASSERT_EQ(device.Vbo().m_Draws.size(), 1u);
    // 36 bytes are the position (12), the normal (12), the colour (4) and the two texture
    // coordinates (8).
    EXPECT_EQ(device.Vbo().m_Draws[0].stride, 36u);
    // The camera looks along +z with right +x and up +y: the quads stand around the particles.
    const Vector3f centres[2] = {Vector3f(0, 0, 5), Vector3f(1, 1, 9)};
    const float half[2] = {0.5F, 0.25F};
    for (int i = 0; i < 2; ++i)
    {
        // Corner 0 is the upper left and corner 2 the lower right. For the second particle, of
        // size 0.5 at (1, 1), they are (0.75, 1.25) and (1.25, 0.75).
        const ParticleVertex* q = &v[size_t(4 * i)];
        EXPECT_NEAR(q[0].position.x, centres[i].x - half[i], 1e-4F) << i;
        EXPECT_NEAR(q[0].position.y, centres[i].y + half[i], 1e-4F) << i;
        EXPECT_NEAR(q[2].position.x, centres[i].x + half[i], 1e-4F) << i;
        EXPECT_NEAR(q[2].position.y, centres[i].y - half[i], 1e-4F) << i;
        EXPECT_NEAR(q[2].position.z, centres[i].z, 1e-4F) << i;
        EXPECT_EQ(q[1].color, ColorRGBA32(9, 8, 7, 6));
    }
}

// The settings after the renderer's own fields, in their stored order; frames come from the tiles
// when read, and a first-version record read its frame count along x in place of the sheet.
TEST_F(ParticleRendererTest, StoredFormAndTheVersionOneFrameCount)
{
    GameObject& go = Legacy("Stored", Vector3f(0, 0, 0), "ParticleRenderer");
    ParticleRenderer& source = Renderer(go);
    // Mode 9 names no geometry, yet it is kept, stored and read back unchanged; the setter does
    // not force it into range.
    source.SetRenderMode(9);
    source.SetLengthScale(3.0F);
    source.SetVelocityScale(0.5F);
    source.SetCameraVelocityScale(0.25F);
    source.SetMaxParticleSize(0.75F);
    source.SetUVAnimationXTile(2);
    source.SetUVAnimationYTile(3);
    source.SetUVAnimationCycles(1.5F);
    const std::string layout = TransferTest::DescribeTree(StoredLayoutOf(source));
    // These names, their order and sizes are the stored format: the render mode goes under
    // m_StretchParticles, and the sheet is 12 bytes, two ints and a float. Renaming an entry here
    // would cut off data already saved.
    EXPECT_NE(std::string::npos, layout.find(" float m_CameraVelocityScale 4 0x0\n int m_StretchParticles 4 0x0\n"
                                             " float m_LengthScale 4 0x0\n float m_VelocityScale 4 0x0\n"
                                             " float m_MaxParticleSize 4 0x0\n UVAnimation UV Animation 12 0x0\n"
                                             "  int x Tile 4 0x0\n  int y Tile 4 0x0\n  float cycles 4 0x0\n"))
        << layout;
    const std::vector<uint8_t> bytes = TransferTest::Write(source);

    ParticleRenderer& streamed = Renderer(Legacy("Streamed", Vector3f(0, 0, 0), "ParticleRenderer"));
    ASSERT_TRUE(TransferTest::Read(streamed, bytes));
    streamed.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(9, streamed.GetRenderMode());
    EXPECT_EQ(3.0F, streamed.GetLengthScale());
    EXPECT_EQ(0.5F, streamed.GetVelocityScale());
    EXPECT_EQ(0.25F, streamed.GetCameraVelocityScale());
    EXPECT_EQ(0.75F, streamed.GetMaxParticleSize());
    EXPECT_EQ(1.5F, streamed.GetUVAnimation().cycles);
    // The frame count is not in the record; 6 follows from the 2 by 3 tiles that were read.
    EXPECT_EQ(6, streamed.GetNumberOfUVFrames());
    EXPECT_EQ(bytes, TransferTest::Write(streamed));

    // A first-version layout: the sheet's place holds one int, the frame count along x.
    TypeTree tree = StoredLayoutOf(source);
    // Only the version number changes; the tree still describes the current fields and the bytes
    // are the same. The read therefore takes the first-version path, looks for a count that this
    // tree lacks, and leaves the tiles along x at 1 although the bytes hold 2.
    tree.GetNode(0).m_Version = 1;
    ParticleRenderer& old = Renderer(Legacy("Old", Vector3f(0, 0, 0), "ParticleRenderer"));
    SafeReadObject(old, tree, bytes);
    // Fields outside the sheet are still read under version 1.
    EXPECT_EQ(9, old.GetRenderMode());
    EXPECT_EQ(0.75F, old.GetMaxParticleSize());
    EXPECT_EQ(1, old.GetUVAnimation().xTile) << "no m_AnimatedTextureCount in this layout: the default stays";
}
} // namespace
