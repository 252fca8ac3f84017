// The Metal device's state: buffer bindings, the default attribute buffer, raster and depth-stencil
// states.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
// Each target and index pair remembers its last buffer and offset, and a call is passed on only as
// far as it differs from them. The seven calls below therefore leave five binds: the repeat of a
// at 0 and the call with index 31 leave none.
TEST_F(MetalDeviceTest, BufferBindingsAreFilteredAndForgottenWithTheState)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    // Opens the pass first, since the binds are read back from the last pass.
    device.PrepareRenderTargetIfNeeded();
    const float data[8] = {};
    BufferHandle a = m_Gpu.NewBuffer(data, sizeof(data));
    BufferHandle b = m_Gpu.NewBuffer(data, sizeof(data));
    device.SetBufferFiltered(1, a, 0, 0);
    device.SetBufferFiltered(1, a, 0, 0);  // same buffer and offset: nothing
    device.SetBufferFiltered(1, a, 16, 0); // same buffer, new offset: the offset only
    device.SetBufferFiltered(1, b, 16, 0);
    device.SetBufferFiltered(2, b, 16, 0); // another target is another slot
    device.SetBufferFiltered(1, b, 0, 31); // past the indices Metal has: never reaches it
    // Drops what was remembered, so b at offset 16 is bound again although target 1, index 0 held
    // just that. Without this call the fifth expected bind would not appear.
    device.InvalidateState();
    device.SetBufferFiltered(1, b, 16, 0);
    const std::vector<StandInMetal::Bind> binds = m_Gpu.Passes().back().binds;
    // Target, index, buffer and offset in call order. A null buffer stands for a change of offset
    // alone, as when a moves from 0 to 16.
    const std::vector<std::tuple<int, int, BufferHandle, size_t>> expected = {
        {1, 0, a, 0}, {1, 0, nullptr, 16}, {1, 0, b, 16}, {2, 0, b, 16}, {1, 0, b, 16}};
    std::vector<std::tuple<int, int, BufferHandle, size_t>> seen;
    for (const StandInMetal::Bind& bind : binds)
        seen.emplace_back(bind.target, bind.index, bind.buffer, bind.offset);
    EXPECT_EQ(seen, expected);
    device.PresentFrame();
    // The test made these two buffers itself, so it gives them back, after the frame that bound
    // them is presented.
    m_Gpu.ReleaseBuffer(a);
    m_Gpu.ReleaseBuffer(b);
}

// No frame is begun here, so the buffer has to exist as soon as the device does.
TEST_F(MetalDeviceTest, TheDefaultAttributeBufferHoldsFourOnesForTheDeviceLifetime)
{
    GfxDeviceMetal& device = Device();
    ASSERT_NE(device.GetDefaultAttributeBuffer(), nullptr);
    const std::vector<uint8_t> bytes = m_Gpu.Contents(device.GetDefaultAttributeBuffer());
    ASSERT_EQ(bytes.size(), 16u);
    float values[4];
    // Four floats of 4 bytes fill the 16 bytes checked above. They are copied out because the
    // contents come as plain bytes.
    memcpy(values, bytes.data(), sizeof(values));
    for (float value : values)
        EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(m_Gpu.LiveBuffers(), 2); // and the first buffer of the constant ring
    // Destroying the device gives back both buffers, the attribute buffer and the ring's, so the
    // count falls from 2 to 0.
    DestroyDevice();
    EXPECT_EQ(m_Gpu.LiveBuffers(), 0);
}

// The cases change one influence at a time on the raster state that reaches the encoder. Each runs
// in a pass of its own, so that the count of sets starts afresh.
TEST_F(MetalDeviceTest, RasterStateFollowsCullingWindingAndBias)
{
    struct Case
    {
        const char* name;
        int stateCull;
        // -1 leaves the cull mode to the state; another value replaces it, as in the last case,
        // where 1 wins over the state's 0.
        int forcedCull;
        bool backface;
        bool userBackface;
        bool invertProjection;
        bool wireframe;
        // The second member is counter-clockwise winding. Either an inverted projection or a
        // backface mode unlike the user's turns it on, but with culling off it stays false even
        // when the projection is inverted.
        StandInMetal::Raster expected;
    };
    // Raster state biases 1 and 0.5, global biases 2 and 0.25.
    const Case cases[] = {
        {"back culling", 2, -1, false, false, true, false, {2, true, -3.0f, -0.75f, 0.0f, false}},
        {"without inverted projection", 2, -1, false, false, false, false, {2, false, -3.0f, -0.75f, 0.0f, false}},
        {"backface differs from the user's", 2, -1, true, false, false, false, {2, true, -3.0f, -0.75f, 0.0f, false}},
        {"culling off is clockwise", 0, -1, false, false, true, false, {0, false, -3.0f, -0.75f, 0.0f, false}},
        {"forced cull wins", 0, 1, false, false, true, true, {1, true, -3.0f, -0.75f, 0.0f, true}},
    };
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    // Set once for all the cases. The global biases are added to the state's and the sums negated:
    // -(1 + 2) = -3 and -(0.5 + 0.25) = -0.75.
    device.SetGlobalDepthBias(2.0f, 0.25f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeviceRasterState state;
        state.sourceState.cullMode = c.stateCull;
        state.sourceState.depthBias = 1;
        state.sourceState.slopeScaledDepthBias = 0.5f;
        device.SetRasterState(&state);
        device.SetForceCullMode(c.forcedCull);
        device.SetBackfaceMode(c.backface);
        device.SetUserBackfaceMode(c.userBackface);
        device.SetInvertProjectionMatrix(c.invertProjection);
        device.SetWireframe(c.wireframe);
        device.PrepareRenderTargetIfNeeded();
        device.ApplyRasterState();
        device.ApplyRasterState(); // unchanged: not set again
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        EXPECT_TRUE(pass.raster == c.expected)
            << pass.raster.cull << " " << pass.raster.counterClockwise << " " << pass.raster.bias << " "
            << pass.raster.slopeScale << " " << pass.raster.lines;
        EXPECT_EQ(pass.rasterSets, 1);
        // Ends the pass, so that the next case opens a new one and its single set is counted from
        // zero.
        device.FinishCurrentRenderTarget();
        // The state is a local of this loop body, so the device is given null before it goes out
        // of scope.
        device.SetRasterState(nullptr);
    }
    device.PresentFrame();
}

// The Create calls hand out pointers, and equal pointers mean one shared state. Records are
// matched by their contents: a copy of depth at another address still finds the same state.
TEST_F(MetalDeviceTest, EqualStateRecordsAreOneDeviceStateForTheDeviceLifetime)
{
    GfxDeviceMetal& device = Device();
    GfxDepthState depth = {1, 4};
    GfxDepthState otherDepth = {0, 4};
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(GfxDepthState(depth)));
    EXPECT_NE(device.CreateDepthState(depth), device.CreateDepthState(otherDepth));
    // Different pointers alone would not show which record a state holds, so its source is read as
    // well.
    EXPECT_EQ(device.CreateDepthState(otherDepth)->sourceState.depthWrite, 0);
    GfxRasterState raster = {2, 1, 0.5f};
    GfxRasterState front = {1, 1, 0.5f};
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(raster));
    EXPECT_NE(device.CreateRasterState(raster), device.CreateRasterState(front));
    EXPECT_EQ(device.CreateRasterState(front)->sourceState.cullMode, 1);
    GfxStencilState stencil = {};
    stencil.stencilFuncFront = 3;
    GfxStencilState back = stencil;
    // Differs from the first record in the back face's function alone, which must be enough for a
    // separate state.
    back.stencilFuncBack = 3;
    EXPECT_EQ(device.CreateStencilState(stencil), device.CreateStencilState(stencil));
    EXPECT_NE(device.CreateStencilState(stencil), device.CreateStencilState(back));
    GfxBlendState blend = {};
    blend.renderTarget[0].writeMask = 15;
    GfxBlendState masked = blend;
    // One changed write mask, in the first render target only, also has to give another state.
    masked.renderTarget[0].writeMask = 7;
    EXPECT_EQ(device.CreateBlendState(blend), device.CreateBlendState(blend));
    EXPECT_NE(device.CreateBlendState(blend), device.CreateBlendState(masked));
}

// Each case gets a new device, so its state is the first one made, labelled #0, and the only one
// alive. Two equal draws set it once; a changed reference sets it a second time without making
// another.
TEST_F(MetalDeviceTest, DepthStencilStatesFollowTheStatesAndTheDepthSurfaceOncePerChange)
{
    struct Case
    {
        const char* name;
        GfxDepthState depth;
        GfxStencilState stencil;
        int reference;
        bool stencilSurface;
        DepthStencilDescriptor expected;
    };
    // After the enable flag, the two masks and a zero come four values for the front face and four
    // for the back: compare, pass, fail, depth fail. The front compare of 0 means that face gets
    // no descriptor.
    GfxStencilState backOnly = {1, 0x0F, 0xF0, 0, 0, 0, 0, 0, 3, 2, 6, 7};
    GfxStencilState both = {1, 0xFF, 0xFF, 0, 8, 1, 5, 9, 1, 0, 0, 0};
    DepthStencilDescriptor lessWrite;
    lessWrite.depthCompare = kCompareGreater; // reversed depth range
    lessWrite.depthWrite = true;
    DepthStencilDescriptor backStencil;
    backStencil.depthCompare = kCompareGreaterEqual; // engine LessEqual
    backStencil.hasBack = true;
    // The descriptor's order differs from the record's: compare, fail, depth fail, pass. The back
    // values 3, 2, 6, 7 thus become Equal, IncrementWrap, DecrementWrap, Replace.
    backStencil.back = {kCompareEqual, kStencilIncrementWrap, kStencilDecrementWrap, kStencilReplace, 0x0F, 0xF0};
    // Uses the same stencil record as the case before, but with no stencil texture neither face is
    // described. Depth function 0 becomes Always.
    DepthStencilDescriptor noStencilSurface;
    noStencilSurface.depthCompare = kCompareAlways;
    DepthStencilDescriptor bothFaces;
    // Depth function 3 is Equal, which the reversed range leaves as it is, unlike Less and
    // LessEqual.
    bothFaces.depthCompare = kCompareEqual;
    bothFaces.depthWrite = true;
    bothFaces.hasFront = true;
    bothFaces.hasBack = true;
    // Front: compare 8 (Always), pass Zero, fail Invert, depth fail 9 (unknown: Keep).
    bothFaces.front = {kCompareAlways, kStencilInvert, kStencilKeep, kStencilZero, 0xFF, 0xFF};
    bothFaces.back = {kCompareNever, kStencilKeep, kStencilKeep, kStencilKeep, 0xFF, 0xFF};
    const Case cases[] = {
        {"depth Less with writes", {1, 2}, {}, 0, false, lessWrite},
        {"only the back face tests", {0, 4}, backOnly, 3, true, backStencil},
        {"stencil without a stencil surface", {0, 0}, backOnly, 1, false, noStencilSurface},
        {"both faces", {1, 3}, both, 255, true, bothFaces},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Has to come before the device is made and the frame begun, as the frame's depth surface
        // decides whether stencil is used.
        m_Shell.m_Depth.stencilTexture = c.stencilSurface ? m_Gpu.NewTexture(640, 480) : nullptr;
        GfxDeviceMetal& device = Device();
        device.BeginFrame();
        device.SetDepthState(device.CreateDepthState(c.depth));
        device.SetStencilState(device.CreateStencilState(c.stencil), c.reference);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        StandInMetal::Pass pass = m_Gpu.Passes().back();
        EXPECT_EQ(pass.depthStencilSets, 1); // unchanged states are not set again
        EXPECT_EQ(pass.stencilReference, c.reference);
        const DepthStencilDescriptor made = m_Gpu.DepthStencilOf(pass.depthStencil);
        EXPECT_EQ(made.depthCompare, c.expected.depthCompare);
        EXPECT_EQ(made.depthWrite, c.expected.depthWrite);
        EXPECT_EQ(made.label, "DepthState_#0");
        // The loop below picks faces by the flags of the state that was made, so these have to
        // match first; otherwise a missing face would be skipped without a failure.
        ASSERT_EQ(made.hasFront, c.expected.hasFront);
        ASSERT_EQ(made.hasBack, c.expected.hasBack);
        for (int face = 0; face < 2; ++face)
        {
            if (!(face == 0 ? made.hasFront : made.hasBack))
                continue;
            const StencilDescriptor& got = face == 0 ? made.front : made.back;
            const StencilDescriptor& want = face == 0 ? c.expected.front : c.expected.back;
            EXPECT_EQ(std::make_tuple(got.compare, got.stencilFail, got.depthFail, got.depthStencilPass, got.readMask,
                                      got.writeMask),
                      std::make_tuple(want.compare, want.stencilFail, want.depthFail, want.depthStencilPass,
                                      want.readMask, want.writeMask))
                << "face " << face;
        }
        // A new reference alone sets the cached state again with it.
        device.SetStencilState(device.CreateStencilState(c.stencil), c.reference + 1);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        pass = m_Gpu.Passes().back();
        EXPECT_EQ(pass.depthStencilSets, 2);
        EXPECT_EQ(pass.stencilReference, c.reference + 1);
        // The reference is no part of what tells states apart: it goes from, say, 3 to 4 and the
        // one state is used again.
        EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), 1);
        device.PresentFrame();
        // Releases the cached state, which the zero count confirms, and lets the next case start
        // with a new device and its own stencil setting.
        DestroyDevice();
        EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), 0);
    }
}

// A depth-stencil state is made and set only when the target has a depth surface, while the
// reference goes to the encoder either way.
TEST_F(MetalDeviceTest, WithoutADepthSurfaceOnlyTheStencilReferenceIsSet)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& color = Surface(64, 64);
    // Only a colour surface is filled in; the depth surface is left out on purpose of the check.
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&color);
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.SetDepthState(device.CreateDepthState({1, 5}));
    device.SetStencilState(device.CreateStencilState({}), 9);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    EXPECT_EQ(pass.depthStencilSets, 0);
    EXPECT_EQ(pass.stencilReference, 9);
    // Creating the engine's depth and stencil states makes no Metal object by itself, and the draw
    // without a depth surface made none either.
    EXPECT_EQ(m_Gpu.LiveDepthStencilStates(), 0);
    device.PresentFrame();
}
} // namespace metal
