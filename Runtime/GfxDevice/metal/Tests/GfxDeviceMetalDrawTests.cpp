// Draws through the Metal device: streams, missing channels, refused pipelines, vertex formats, clears
// inside a pass, blending and the dynamic vertex buffer.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
// A mesh of one position stream (float3, stride 12) and 16-bit indices, drawn through the device.
struct DrawFixture
{
    // Builds the buffers and the declaration through the device's own calls, so a draw with this
    // fixture takes the same path as a real mesh. The positions stay zero: the tests look at what
    // gets bound and drawn, not at the geometry.
    explicit DrawFixture(GfxDeviceMetal& device) : device(device)
    {
        vertices = device.CreateVertexBuffer();
        const float positions[8 * 3] = {};
        device.UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        indices = device.CreateIndexBuffer();
        // Twelve indices of 2 bytes: the first eight make two quads. A range that starts at byte 8
        // begins at index 4 and reads 4, 5, 6, 7.
        const uint16_t quad[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3};
        device.UpdateBuffer(indices, 0, 0, sizeof(quad), quad, 0);
        // Zeroing matters: a channel left with dimension 0 counts as absent, and this is how the
        // mesh comes to have a position and nothing else.
        VertexChannelsInfo info = {};
        info.channels[0].dimension = 3; // position: stream 0, offset 0, 32-bit float
        declaration = device.GetVertexDeclaration(info);
        stream.buffer = vertices;
        stream.stride = 12;
    }
    // Releases the two buffers the constructor made, but not the declaration, which is obtained
    // from the device and not created here. The fixture keeps a reference to the device, so the
    // device has to outlive it.
    ~DrawFixture()
    {
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
    }
    BufferHandle VertexHandle() const { return static_cast<BufferMetal*>(vertices)->Current(); }

    GfxDeviceMetal& device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    // Passed by address as an array of one stream; the buffer and stride set in the constructor
    // have to match the declaration's single float3.
    VertexStreamSource stream;
};

TEST_F(MetalDeviceTest, DrawsBindStreamsOncePerBaseVertexAndCountWhatTheyDraw)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    device.BeginFrameStats();
    DrawFixture mesh(device);
    ChannelAssigns positionOnly;
    positionOnly.Bind(0, 0);

    DrawBuffersRange ranges[3];
    ranges[0].topology = kPrimitiveQuads;
    ranges[0].indexCount = 8;
    ranges[0].vertexCount = 8;
    ranges[1] = ranges[0]; // same base vertex: the stream stays bound
    ranges[1].firstIndexByte = 8;
    ranges[1].indexCount = 4;
    ranges[1].instanceCount = 3;
    ranges[2] = ranges[0];
    ranges[2].topology = kPrimitiveTriangles;
    ranges[2].indexCount = 6;
    ranges[2].baseVertex = 2; // moves the stream's offset to 2 * 12
    device.DrawBuffers(mesh.indices, &mesh.stream, 1, ranges, 3, mesh.declaration, positionOnly);

    // A copy of the recorded pass, so the draws attempted at the end of the test don't change what
    // is checked here.
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    std::vector<std::tuple<int, int, BufferHandle, size_t>> binds;
    for (const StandInMetal::Bind& bind : pass.binds)
        binds.emplace_back(bind.target, bind.index, bind.buffer, bind.offset);
    // Two binds for three ranges. The first carries the buffer; the second has a null buffer,
    // which records a change of offset alone: base vertex 2 times stride 12 gives 24. Comparing
    // the whole list also proves that the middle range, with the same base vertex as the first,
    // bound nothing.
    const std::vector<std::tuple<int, int, BufferHandle, size_t>> expectedBinds = {{1, 0, mesh.VertexHandle(), 0},
                                                                                   {1, 0, nullptr, 24}};
    EXPECT_EQ(binds, expectedBinds);
    ASSERT_EQ(pass.draws.size(), 3u);
    const BufferHandle indexHandle = static_cast<BufferMetal*>(mesh.indices)->Current();
    // Quads reach Metal as triangles; an instance count of 0 draws one.
    const int expected[3][4] = {
        {kPrimitiveTypeTriangle, 0, 8, 1}, {kPrimitiveTypeTriangle, 8, 4, 3}, {kPrimitiveTypeTriangle, 0, 6, 1}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pass.draws[i].primitive, expected[i][0]);
        // The start is a byte offset into the index buffer, as firstIndexByte is, so the second
        // range starts at 8 and not at index 4.
        EXPECT_EQ(pass.draws[i].start, expected[i][1]);
        EXPECT_EQ(pass.draws[i].count, expected[i][2]);
        EXPECT_EQ(pass.draws[i].instances, expected[i][3]);
        EXPECT_EQ(pass.draws[i].indices, indexHandle);
        EXPECT_NE(pass.draws[i].pipeline, nullptr);
    }
    // Quads and triangles both end up as Metal triangles and share all other state, so one
    // pipeline serves the three draws and is set once.
    EXPECT_EQ(pass.pipelineSets, 1);

    const GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDrawStats();
    // A DrawBuffers call counts as one batch however many ranges it holds; each range counts as a
    // call.
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.calls, 3);
    // (8/4)*2 + (4/4)*2*3 + 6/3
    EXPECT_EQ(stats.triangles, 4 + 6 + 2);
    // The vertex count of a range is multiplied by its instances. The second range inherits 8
    // vertices from the copy of the first and has 3 instances, so the sum is 8 + 24 + 8 = 40.
    EXPECT_EQ(stats.vertices, 8 + 8 * 3 + 8);

    // Without a declaration nothing is drawn; nor an indexed draw without indices.
    device.DrawBuffers(mesh.indices, &mesh.stream, 1, ranges, 1, nullptr, positionOnly);
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 3, 1, 0);
    // Still the three draws from before, so both incomplete calls were dropped without reaching
    // the encoder.
    EXPECT_EQ(m_Gpu.Passes().back().draws.size(), 3u);
    // The frame is presented while the fixture is still alive; its buffers are deleted when it
    // goes out of scope afterwards.
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, AChannelTheMeshLacksReadsTheDefaultOnesBehindTheStreams)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    DrawFixture mesh(device);
    ChannelAssigns withColor;
    withColor.Bind(0, 0);
    withColor.Bind(2, 1); // colour: the mesh has none
    DrawBuffersRange range;
    // With no index buffer the vertex count decides the length of the draw, so it comes back below
    // as a count of 3.
    range.vertexCount = 3;
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, withColor);
    // The same draw again, to show that neither the bindings nor the pipeline are made a second
    // time.
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, withColor);

    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[0].indices, nullptr);
    EXPECT_EQ(pass.draws[0].count, 3);
    // One bind for the mesh's stream and one for the default values, both made by the first draw;
    // the second draw finds them in place and adds none.
    ASSERT_EQ(pass.binds.size(), 2u);
    // The default buffer takes index 4, clear of index 0 where the mesh's stream sits. The
    // pipeline's attribute and layout for the colour have to name the same index, as checked
    // below.
    EXPECT_EQ(pass.binds[1].index, 4);
    EXPECT_EQ(pass.binds[1].buffer, device.GetDefaultAttributeBuffer());

    // One pipeline for both draws: the position from stream 0, the colour a constant float4.
    const std::vector<RenderPipelineDescriptor> pipelines = m_Gpu.Pipelines();
    ASSERT_EQ(pipelines.size(), 1u);
    const RenderPipelineDescriptor& pipeline = pipelines[0];
    EXPECT_EQ(pipeline.attributes[0].format, kVertexFormatFloat3);
    EXPECT_EQ(pipeline.attributes[0].bufferIndex, 0);
    // The attribute slot follows the first argument of Bind: colour was bound as (2, 1) and lands
    // in attribute 2, while attribute 1 stays invalid.
    EXPECT_EQ(pipeline.attributes[2].format, kVertexFormatFloat4);
    EXPECT_EQ(pipeline.attributes[2].bufferIndex, 4);
    EXPECT_EQ(pipeline.layouts[0].stride, 12);
    EXPECT_EQ(pipeline.layouts[0].stepFunction, 1);
    // The stride is the size of one float4. With step function 0 (constant) Metal wants a step
    // rate of 0, and the vertices all read the same 16 bytes, so the buffer need not be as long as
    // the mesh.
    EXPECT_EQ(pipeline.layouts[4].stride, 16);
    EXPECT_EQ(pipeline.layouts[4].stepFunction, 0);
    EXPECT_EQ(pipeline.layouts[4].stepRate, 0);
    EXPECT_EQ(pipeline.attributes[1].format, kVertexFormatInvalid);
    device.PresentFrame();
}

TEST_F(MetalDeviceTest, APipelineMetalRefusesIsReportedOnceAndNotDrawnWith)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    DrawFixture mesh(device);
    ChannelAssigns positionOnly;
    positionOnly.Bind(0, 0);
    DrawBuffersRange range;
    range.vertexCount = 3;
    // Set before the first draw, because a pipeline is made when a draw first needs it; one
    // already in the cache would be used without asking Metal again.
    m_Gpu.m_RefusePipelines = true;
    LogCapture log;
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, positionOnly);
    // The state is the same as in the draw before, so this one has to meet the remembered refusal
    // and stay silent.
    device.DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, mesh.declaration, positionOnly);
    const std::string text = log.Text();
    const std::string line =
        "Metal: Error creating pipeline state: Compiler failed\nvertex function has no attribute 3\n";
    const size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // Searching again from one character past the first match finds any repeat of the message;
    // npos means it was logged once.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    EXPECT_TRUE(m_Gpu.Passes().back().draws.empty());
    // The refused pipeline still takes an entry in the cache. That entry is what lets the second
    // draw be skipped without another attempt and another message.
    EXPECT_EQ(device.GetPipelineCount(), 1u);
    device.PresentFrame();
}

TEST(MetalVertexFormats, ChannelFormatsMapToMetalsVertexFormats)
{
    // Each row is a channel format, a dimension and the expected result. Dimension 0 is an absent
    // channel. Format 2 gives four normalized bytes whatever its dimension, here 1 and 4. A single
    // half, a single component of format 3 and the unknown format 4 have no mapping and give the
    // invalid format.
    const int table[][3] = {{0, 1, kVertexFormatFloat},
                            {0, 4, kVertexFormatFloat4},
                            {0, 0, kVertexFormatInvalid},
                            {1, 1, kVertexFormatInvalid},
                            {1, 2, kVertexFormatHalf2},
                            {1, 4, kVertexFormatHalf4},
                            {2, 1, kVertexFormatUChar4Normalized},
                            {2, 4, kVertexFormatUChar4Normalized},
                            {3, 1, kVertexFormatInvalid},
                            {3, 3, kVertexFormatUChar3},
                            {4, 4, kVertexFormatInvalid}};
    for (const auto& row : table)
        EXPECT_EQ(GetVertexFormat(row[0], row[1]), row[2]) << row[0] << " " << row[1];
    // The two fours end up in the lowest and the highest byte, 4 | 4 << 24, and the zero arguments
    // leave the bits between them clear.
    EXPECT_EQ(MakeChannelWord(4, 0, 0, 4), 0x04000004u);
}

// A clear after something was drawn started the pass again with the clear as its load action,
// which dropped the draws made so far.
TEST_F(MetalDeviceTest, AClearInsideAnOpenPassDrawsAQuadAndPutsTheStatesBack)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& target = Surface(64, 64);
    target.pixelFormat = 80;
    RenderSurfaceMetal& depth = Surface(64, 64);
    depth.colorSurface = false;
    depth.pixelFormat = 260;
    depth.stencilFormat = 260;
    // Depth and stencil live in one texture, so clearing one of them must leave the other's part
    // of it alone; the cases below check the two separately.
    depth.stencilTexture = depth.texture;
    device.SetRenderTargets(TargetSetup(target, &depth));

    GfxBlendState alphaBlend = {};
    // Scene states that differ from those the clear quad needs: alpha blending here, then a depth
    // test, stencil reference 3 and culling. Had the quad picked one up, or the device failed to
    // put one back, the checks in the loop would see it.
    alphaBlend.renderTarget[0] = {15, 5, 10, 1, 10, 0, 0, 0};
    const DeviceBlendState* blend = device.CreateBlendState(alphaBlend);
    const DeviceDepthState* depthTest = device.CreateDepthState({1, 4}); // write, LessEqual
    GfxRasterState cullBack = {2, 0, 0.0f};
    device.SetBlendState(blend);
    device.SetDepthState(depthTest);
    device.SetStencilState(device.CreateStencilState(GfxStencilState{}), 3);
    device.SetRasterState(device.CreateRasterState(cullBack));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Flags 7 is 1 | 2 | 4: colour, depth and stencil together, the three bits the cases below use
    // one at a time.
    device.Clear(7, red, 1.0f, 0); // the load action: nothing drawn
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    ASSERT_EQ(m_Gpu.Passes().size(), 1u);
    // Kept to compare with after each clear: the same handle has to come back once the scene's
    // states are restored.
    const PipelineHandle scenePipeline = m_Gpu.Passes().back().draws.at(0).pipeline;

    // One clear flag and the writes the quad may make for it. The other attachments have to be
    // shut off, since the quad covers them as well.
    struct Case
    {
        uint32_t flags;
        uint8_t writeMask;
        bool depthWrite;
        uint8_t stencilPass;
    };
    const Case cases[] = {{1, 15, false, kStencilKeep}, {2, 0, true, kStencilKeep}, {4, 0, false, kStencilZero}};
    // With an alpha of 0.5 the scene's blending would mix this colour into what is already there,
    // so the quad has to replace the target's colour, with factors One and Zero.
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    // Counts the draws expected in the pass, starting with the scene's triangle. Each case adds
    // two, the quad and the scene draw after it, so the quads are draws 2, 4 and 6.
    size_t draws = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        device.Clear(c.flags, green, 0.25f, 9);
        const StandInMetal::Pass pass = m_Gpu.Passes().back();
        // Still the first pass: a clear done as a load action would have needed a second one.
        ASSERT_EQ(m_Gpu.Passes().size(), 1u);
        ASSERT_EQ(pass.draws.size(), ++draws);
        const StandInMetal::Draw& quad = pass.draws.back();
        EXPECT_NE(quad.indices, nullptr);
        // Two triangles of three indices each, over the four vertices read back below.
        EXPECT_EQ(quad.count, 6);
        EXPECT_EQ(quad.primitive, kPrimitiveTypeTriangle);

        // Finds the quad's descriptor through its handle: PipelineAt and Pipelines share their
        // indices. If no handle matches, the index ends at the size, and the assertion below stops
        // the test before it is used.
        size_t made = 0;
        while (made < m_Gpu.Pipelines().size() && m_Gpu.PipelineAt(made) != quad.pipeline)
            ++made;
        ASSERT_LT(made, m_Gpu.Pipelines().size());
        const RenderPipelineDescriptor pipeline = m_Gpu.Pipelines()[made];
        EXPECT_EQ(pipeline.label, "Hidden/InternalClearMetal");
        EXPECT_NE(pipeline.vertexFunction, nullptr);
        EXPECT_EQ(pipeline.colors[0].pixelFormat, 80u);
        EXPECT_EQ(pipeline.colors[0].writeMask, c.writeMask);
        // The quad's blend record is the identity. With the full mask, 15, blending is switched
        // off; with mask 0 it is on with factors One and Zero, and the mask keeps the colour from
        // being written.
        EXPECT_EQ(pipeline.colors[0].blendingEnabled, c.writeMask != 15);
        EXPECT_EQ(pipeline.colors[0].sourceRGBBlendFactor, kBlendFactorOne);
        EXPECT_EQ(pipeline.colors[0].destinationRGBBlendFactor, kBlendFactorZero);
        // A pipeline's attachment formats have to match those of the pass it draws in, so they are
        // set even when the clear leaves depth and stencil alone.
        EXPECT_EQ(pipeline.depthAttachmentPixelFormat, 260u);
        EXPECT_EQ(pipeline.stencilAttachmentPixelFormat, 260u);
        // Position and colour of the immediate-mode vertices, from their stream after the one
        // constant buffer.
        EXPECT_EQ(pipeline.attributes[0].format, kVertexFormatFloat3);
        EXPECT_EQ(pipeline.attributes[1].format, kVertexFormatFloat4);
        EXPECT_EQ(pipeline.attributes[1].offset, 24);
        EXPECT_EQ(pipeline.attributes[1].bufferIndex, 1);
        EXPECT_EQ(pipeline.layouts[1].stride, 88);

        const DepthStencilDescriptor state = m_Gpu.DepthStencilOf(pass.depthStencil);
        // The comparison has to let the quad through whatever depth the scene left; writing depth
        // is a separate switch, on for the depth clear alone.
        EXPECT_EQ(state.depthCompare, kCompareAlways);
        EXPECT_EQ(state.depthWrite, c.depthWrite);
        ASSERT_TRUE(state.hasFront);
        EXPECT_EQ(state.front.depthStencilPass, c.stencilPass);
        // Both faces get the same stencil operation, so the winding of the quad doesn't matter;
        // nor does culling, which is off below.
        EXPECT_EQ(state.back.depthStencilPass, c.stencilPass);
        EXPECT_EQ(pass.stencilReference, 0);
        EXPECT_EQ(pass.raster.cull, 0);

        // The quad's vertices in the dynamic buffer: the unit square at the far plane, in the
        // clear colour.
        BufferHandle vertices = nullptr;
        size_t verticesOffset = 0;
        size_t constantsOffset = 0;
        BufferHandle constants = nullptr;
        // Replays the binds in order, so that the last one for an index wins, as it does for the
        // draw. A null buffer moves the offset of the buffer bound before it, so the earlier
        // handle is kept and the offset alone is replaced.
        for (const StandInMetal::Bind& bind : pass.binds)
        {
            if (bind.target == 1 && bind.index == 1)
            {
                vertices = bind.buffer != nullptr ? bind.buffer : vertices;
                verticesOffset = bind.offset;
            }
            // Index 0 of the vertex stage holds the constants; the vertex stream comes after them
            // at index 1.
            if (bind.target == 1 && bind.index == 0)
            {
                constants = bind.buffer != nullptr ? bind.buffer : constants;
                constantsOffset = bind.offset;
            }
        }
        ASSERT_NE(vertices, nullptr);
        const std::vector<uint8_t> bytes = m_Gpu.Contents(vertices);
        const float expectedCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // Four vertices of 88 bytes need 352 bytes beyond the offset; checked first, because the
        // loop below copies from raw memory.
        ASSERT_GE(bytes.size(), verticesOffset + 4 * 88);
        for (int v = 0; v < 4; ++v)
        {
            float position[3], colour[4];
            memcpy(position, bytes.data() + verticesOffset + size_t(v) * 88, sizeof(position));
            // Colour sits 24 bytes into a vertex, the attribute offset checked above: for vertex 2
            // the position is read at 176 and the colour at 200 from the stream's offset.
            memcpy(colour, bytes.data() + verticesOffset + size_t(v) * 88 + 24, sizeof(colour));
            EXPECT_EQ(std::vector<float>(position, position + 3),
                      std::vector<float>({expectedCorners[v][0], expectedCorners[v][1], -100.0f}))
                << v;
            EXPECT_EQ(std::vector<float>(colour, colour + 4), std::vector<float>({0.0f, 1.0f, 0.0f, 0.5f})) << v;
        }
        // The matrix the quad was drawn with is the full-screen orthographic one.
        ASSERT_NE(constants, nullptr);
        Matrix4x4f expected;
        {
            DeviceMVPMatricesState saved(device);
            // The far distance of 100 matches the corners' z of -100, the view looking down the
            // negative z axis.
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            // Read while the orthographic matrices are still loaded; the result is kept outside
            // the braces because the saved state ends with them, before the scene draws again.
            expected = device.GetDeviceProjectionMatrix() * device.GetWorldViewMatrix();
        }
        const std::vector<uint8_t> block = m_Gpu.Contents(constants);
        ASSERT_GE(block.size(), constantsOffset + 64);
        // Compares the 16 floats bit for bit, so the expected product has to be formed the same
        // way as the one the device uploads.
        EXPECT_EQ(memcmp(block.data() + constantsOffset, expected.m_Data, 64), 0);

        // The scene's states and pipeline are back for the next draw.
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        ++draws;
        const StandInMetal::Pass after = m_Gpu.Passes().back();
        EXPECT_EQ(after.draws.back().pipeline, scenePipeline);
        EXPECT_EQ(after.stencilReference, 3);
        EXPECT_EQ(after.raster.cull, 2);
        // The scene asked for LessEqual, but Metal gets GreaterEqual: the device reverses the
        // depth comparison.
        EXPECT_EQ(m_Gpu.DepthStencilOf(after.depthStencil).depthCompare, kCompareGreaterEqual);
    }
    device.PresentFrame();
    // The device goes first because it holds the shader functions, the clear shader's among them;
    // the count then shows that none were left behind.
    DestroyDevice();
    EXPECT_EQ(m_Gpu.LiveFunctions(), 0);
}

TEST(MetalPipelineBlending, BlendRecordsBecomeColorAttachments)
{
    struct Case
    {
        const char* name;
        // The order is write mask, colour source and destination, alpha source and destination,
        // colour operation, alpha operation. In "multiply, reverse" the values 15, 2, 0, 4, 3, 2,
        // 4 become mask 15, DestinationColor, Zero, OneMinusDestinationColor, SourceColor,
        // ReverseSubtract and Max.
        GfxBlendState::RenderTarget record;
        bool enabled;
        uint8_t sourceRGB, destinationRGB, sourceAlpha, destinationAlpha, rgbOperation, alphaOperation, writeMask;
    };
    // The check after the loop uses cases[2], the alpha record, because it would blend if it had a
    // format; new cases belong after it.
    const Case cases[] = {
        {"identity", {15, 1, 0, 1, 0, 0, 0, 0}, false, 1, 0, 1, 0, 0, 0, 15},
        // An identity record with a partial mask blends the identity with that mask.
        {"identity masked", {7, 1, 0, 1, 0, 0, 0, 0}, true, 1, 0, 1, 0, 0, 0, 7},
        {"alpha",
         {15, 5, 10, 1, 10, 0, 0, 0},
         true,
         kBlendFactorSourceAlpha,
         kBlendFactorOneMinusSourceAlpha,
         kBlendFactorOne,
         kBlendFactorOneMinusSourceAlpha,
         kBlendOperationAdd,
         kBlendOperationAdd,
         15},
        {"multiply, reverse",
         {15, 2, 0, 4, 3, 2, 4, 0},
         true,
         kBlendFactorDestinationColor,
         kBlendFactorZero,
         kBlendFactorOneMinusDestinationColor,
         kBlendFactorSourceColor,
         kBlendOperationReverseSubtract,
         kBlendOperationMax,
         15},
        // Logical operations have no Metal counterpart.
        {"logical", {15, 1, 1, 1, 1, 6, 20, 0}, true, 1, 1, 1, 1, kBlendOperationAdd, kBlendOperationAdd, 15},
        {"saturate",
         {15, 9, 6, 7, 8, 1, 0, 0},
         true,
         kBlendFactorSourceAlphaSaturated,
         kBlendFactorOneMinusSourceColor,
         kBlendFactorDestinationAlpha,
         kBlendFactorOneMinusDestinationAlpha,
         kBlendOperationSubtract,
         kBlendOperationAdd,
         15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const RenderPipelineDescriptor::ColorAttachment a = MakeColorAttachment(80, &c.record);
        EXPECT_EQ(a.pixelFormat, 80u);
        EXPECT_EQ(a.blendingEnabled, c.enabled);
        EXPECT_EQ(a.writeMask, c.writeMask);
        // With blending off the factors and operations have no effect, so they are not compared.
        if (!c.enabled)
            continue;
        EXPECT_EQ(std::vector<int>({a.sourceRGBBlendFactor, a.destinationRGBBlendFactor, a.sourceAlphaBlendFactor,
                                    a.destinationAlphaBlendFactor, a.rgbBlendOperation, a.alphaBlendOperation}),
                  std::vector<int>({c.sourceRGB, c.destinationRGB, c.sourceAlpha, c.destinationAlpha, c.rgbOperation,
                                    c.alphaOperation}));
    }
    // Without a format there is nothing to blend into.
    EXPECT_FALSE(MakeColorAttachment(0, &cases[2].record).blendingEnabled);
}

TEST_F(MetalDeviceTest, PipelinesCarryTheTargetsFormatsAndTheirBlending)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    // All three surfaces have 4 samples: the attachments of a pass must agree on the sample count,
    // and the pipeline has to carry it.
    RenderSurfaceMetal& first = Surface(32, 32, kTexDim2D, 4);
    first.pixelFormat = 80;
    RenderSurfaceMetal& second = Surface(32, 32, kTexDim2D, 4);
    second.pixelFormat = 115;
    RenderSurfaceMetal& depth = Surface(32, 32, kTexDim2D, 4);
    depth.colorSurface = false;
    depth.pixelFormat = 252; // depth only
    GfxRenderTargetSetup two = TargetSetup(first, &depth);
    // The setup is built for a single colour surface, so the second one is added by hand, and the
    // count has to be raised with it.
    two.color[1] = RenderSurfaceHandle(&second);
    two.colorCount = 2;
    device.SetRenderTargets(two);

    GfxBlendState perTarget = {};
    perTarget.renderTarget[0] = {15, 5, 10, 5, 10, 0, 0, 0};
    perTarget.renderTarget[1] = {3, 1, 0, 1, 0, 0, 0, 0};
    perTarget.flags = 1 | 2; // separate targets, alpha to coverage
    // Keeps both records and clears the flags. The second record is still there, and the device
    // has to ignore it and use the first for both targets.
    GfxBlendState shared = perTarget;
    shared.flags = 0;
    device.SetDepthState(device.CreateDepthState({1, 4}));
    device.SetBlendState(device.CreateBlendState(perTarget));
    // The order of the draws fixes the indices used below: pipelines[0] has separate blending,
    // pipelines[1] the shared one.
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device.SetBlendState(device.CreateBlendState(shared));
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Repeats the draw with nothing changed; the count of two pipelines below shows that it reused
    // the second.
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    const std::vector<RenderPipelineDescriptor> pipelines = m_Gpu.Pipelines();
    ASSERT_EQ(pipelines.size(), 2u);
    for (const RenderPipelineDescriptor& p : pipelines)
    {
        EXPECT_EQ(p.colorCount, 2);
        EXPECT_EQ(p.colors[0].pixelFormat, 80u);
        EXPECT_EQ(p.colors[1].pixelFormat, 115u);
        EXPECT_EQ(p.colors[2].pixelFormat, 0u);
        EXPECT_EQ(p.sampleCount, 4);
        EXPECT_EQ(p.depthAttachmentPixelFormat, 252u);
        // The depth format has no stencil part, so the stencil attachment is left without a
        // format.
        EXPECT_EQ(p.stencilAttachmentPixelFormat, 0u);
        EXPECT_TRUE(p.colors[0].blendingEnabled);
    }
    EXPECT_TRUE(pipelines[0].alphaToCoverageEnabled);
    EXPECT_FALSE(pipelines[1].alphaToCoverageEnabled);
    // Per target: the second record (identity, mask 3); shared: the first record on both.
    EXPECT_TRUE(pipelines[0].colors[1].blendingEnabled);
    // Mask 3 comes from the second record. In the shared pipeline the same attachment has mask 15
    // and SourceAlpha, both from the first.
    EXPECT_EQ(pipelines[0].colors[1].writeMask, 3);
    EXPECT_EQ(pipelines[0].colors[1].sourceRGBBlendFactor, kBlendFactorOne);
    EXPECT_EQ(pipelines[1].colors[1].sourceRGBBlendFactor, kBlendFactorSourceAlpha);
    EXPECT_EQ(pipelines[1].colors[1].writeMask, 15);

    // The back buffer's own formats: one target, not multisampled, depth with its stencil.
    device.SetRenderTargets(TargetSetup(g_BackBufferColorSurface, &g_BackBufferDepthSurface));
    // The blend and depth states are still those of the last draw, so a new pipeline is made
    // because the targets differ. Alpha to coverage stays off, as the shared state has it.
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const RenderPipelineDescriptor backBuffer = m_Gpu.Pipelines().back();
    EXPECT_EQ(backBuffer.colorCount, 1);
    EXPECT_EQ(backBuffer.colors[0].pixelFormat, 80u);
    EXPECT_EQ(backBuffer.colors[1].pixelFormat, 0u);
    EXPECT_EQ(backBuffer.sampleCount, 1);
    EXPECT_EQ(backBuffer.depthAttachmentPixelFormat, 260u);
    EXPECT_EQ(backBuffer.stencilAttachmentPixelFormat, 260u);
    EXPECT_FALSE(backBuffer.alphaToCoverageEnabled);
    device.PresentFrame();
}

// The dynamic vertex buffer draws immediate geometry through the device: a quad's four vertices
// reach Metal as two triangles read from the written buffers.
TEST_F(MetalDeviceTest, TheDynamicVertexBufferDrawsAQuadAsTwoTriangles)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // Asks for 4 vertices of 12 bytes and no indices. The order is fixed: get the chunk, write
    // through its pointer, release it with the counts really used, then draw it.
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kPrimitiveQuads, chunk));
    ASSERT_NE(nullptr, chunk.vbPtr);
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    memcpy(chunk.vbPtr, corners, sizeof(corners));
    vbo.ReleaseChunk(chunk, 4, 0);
    VertexChannelsInfo info = {};
    info.channels[0].dimension = 3;
    ChannelAssigns positionOnly;
    positionOnly.Bind(0, 0);
    vbo.DrawChunk(chunk, positionOnly, 1, device.GetVertexDeclaration(info));
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    ASSERT_EQ(1u, pass.draws.size());
    EXPECT_EQ(kPrimitiveTypeTriangle, pass.draws[0].primitive);
    // Six indices, although the chunk asked for none: the device supplies those that split the
    // quad into two triangles.
    EXPECT_EQ(6, pass.draws[0].count);
    ASSERT_NE(nullptr, pass.draws[0].indices);
    ASSERT_FALSE(pass.binds.empty());
    // No shader constants are set here, so the first bind of the pass is the vertex stream. Its
    // offset matters because chunks share a larger buffer.
    const std::vector<uint8_t> vertices = m_Gpu.Contents(pass.binds.front().buffer);
    float read[12];
    ASSERT_GE(vertices.size(), sizeof(read));
    memcpy(read, vertices.data() + pass.binds.front().offset, sizeof(read));
    EXPECT_EQ(0, memcmp(read, corners, sizeof(read)));
    device.PresentFrame();
}
// The final copy into the drawable: each copy is its own pass that binds the quad again (the
// binding cache spoke of the pass before), and its pipeline is rebuilt only for another format.
TEST_F(MetalDeviceTest, TheFinalBlitBindsItsQuadInEveryPassAndRebuildsItsPipelineOnlyForAnotherFormat)
{
    GfxDeviceMetal& device = Device();
    device.BeginFrame();
    RenderSurfaceMetal& first = FormattedSurface(32, 16, 80);
    RenderSurfaceMetal& sameFormat = FormattedSurface(32, 16, 80);
    RenderSurfaceMetal& otherFormat = FormattedSurface(32, 16, 70);
    RenderSurfaceMetal& image = FormattedSurface(8, 8, 80);
    const TextureID source = device.CreateTextureID();
    // The blit takes its source as a texture ID, so the image's texture has to be registered under
    // one first.
    device.GetTextures().AddCreatedTexture(source, image.texture, false);

    BlitFramebufferDrawQuad quad;
    // Counts are taken relative to this point, so pipelines the device has already made don't
    // upset the checks.
    const size_t pipelinesBefore = m_Gpu.Pipelines().size();
    ASSERT_TRUE(InitializeBlitFramebuffer(quad, device, &first));
    ASSERT_NE(quad.pipeline, nullptr);
    ASSERT_EQ(m_Gpu.Pipelines().size(), pipelinesBefore + 1);
    EXPECT_EQ(m_Gpu.Pipelines().back().label, "Final Blit");
    EXPECT_EQ(m_Gpu.Pipelines().back().colors[0].pixelFormat, 80u);

    const size_t passesBefore = m_Gpu.Passes().size();
    BlitFramebuffer(quad, device, source);
    // The same copy again: a binding cache that carried over from the first pass would skip the
    // vertex bind and leave the new encoder without its quad.
    BlitFramebuffer(quad, device, source);
    const std::vector<StandInMetal::Pass> passes = m_Gpu.Passes();
    ASSERT_EQ(passes.size(), passesBefore + 2);
    for (size_t i = passesBefore; i < passes.size(); ++i)
    {
        SCOPED_TRACE(i - passesBefore);
        const StandInMetal::Pass& pass = passes[i];
        EXPECT_TRUE(pass.ended);
        EXPECT_EQ(pass.descriptor.color[0].texture, first.texture);
        // The quad covers the whole destination, so its old contents need not be loaded; the
        // result has to be stored, because the pass ends with the copy.
        EXPECT_EQ(pass.descriptor.color[0].loadAction, kLoadActionDontCare);
        EXPECT_EQ(pass.descriptor.color[0].storeAction, kStoreActionStore);
        bool boundVertices = false;
        // A bind that moves the offset alone has a null buffer and doesn't count: the pass must
        // bind the quad's own vertices at offset 0.
        for (const StandInMetal::Bind& bind : pass.binds)
            boundVertices |= bind.target == 1 && bind.index == 0 && bind.buffer == quad.vertices && bind.offset == 0;
        EXPECT_TRUE(boundVertices);
        ASSERT_EQ(pass.draws.size(), 1u);
        EXPECT_EQ(pass.draws[0].pipeline, quad.pipeline);
        EXPECT_EQ(pass.draws[0].primitive, kPrimitiveTypeTriangle);
        EXPECT_EQ(pass.draws[0].count, 6);
        EXPECT_EQ(pass.draws[0].indices, quad.indices);
        EXPECT_EQ(pass.draws[0].textures[1][0], image.texture);
    }

    // Another destination of the same format keeps the pipeline; another format gets its own.
    const PipelineHandle kept = quad.pipeline;
    // Initializes the same quad again, which changes its destination and keeps what still fits.
    ASSERT_TRUE(InitializeBlitFramebuffer(quad, device, &sameFormat));
    EXPECT_EQ(quad.pipeline, kept);
    EXPECT_EQ(quad.destination, &sameFormat);
    EXPECT_EQ(m_Gpu.Pipelines().size(), pipelinesBefore + 1);
    ASSERT_TRUE(InitializeBlitFramebuffer(quad, device, &otherFormat));
    EXPECT_EQ(quad.destination, &otherFormat);
    ASSERT_EQ(m_Gpu.Pipelines().size(), pipelinesBefore + 2);
    EXPECT_EQ(m_Gpu.Pipelines().back().colors[0].pixelFormat, 70u);

    UninitializeBlitFramebuffer(quad, device.GetApi());
    device.GetTextures().RemoveCreatedTexture(source);
    device.PresentFrame();
    // The copies read and write these surfaces' textures, so the GPU has to be done with them
    // before they are released.
    m_Gpu.WaitForIdle();
    ReleaseFormattedSurfaces();
}
} // namespace metal
