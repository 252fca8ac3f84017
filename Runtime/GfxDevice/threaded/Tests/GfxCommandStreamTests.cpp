// The command stream's layout and its decoding by the worker onto a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A buffer as the real device would hold it, of a given size.
class WtBuffer : public GfxBuffer
{
public:
    // The size given here is the one the worker's range check for buffer writes is tested against,
    // so it has to be set even though the buffer holds no memory.
    explicit WtBuffer(uint64_t size = 64) : GfxBuffer(kGfxBufferTargetVertex) { SetBufferInfo(0, 0, size); }
};

// The client-side objects the cases send, each with a real object in its slot.
struct WtObjects
{
    // The real objects are declared beside the proxies that point at them, so they live equally
    // long and no slot dangles during a test.
    WtBuffer realVertices{64}, realIndices{64};
    ThreadedBuffer vertices{kGfxBufferTargetVertex}, indices{kGfxBufferTargetIndex};
    ThreadedVertexDeclaration declaration;
    DeviceStencilState realStencil{};
    ClientDeviceStencilState stencil;
    RenderSurfaceBase realColor, realDepth;
    ClientDeviceRenderSurface color, depth;
    ClientDeviceComputeProgram program;
    ClientDeviceConstantBuffer constantBuffer;
    // Made-up addresses, used only to see whether the same pointer arrives. They must not be
    // dereferenced.
    GpuProgram* programs[2] = {reinterpret_cast<GpuProgram*>(uintptr_t(0x9100)),
                               reinterpret_cast<GpuProgram*>(uintptr_t(0x9200))};
    const GpuProgramParameters* params = reinterpret_cast<const GpuProgramParameters*>(uintptr_t(0x9300));
    WtObjects()
    {
        // Fills the slots by hand, as the creating commands would have done. With this in place a
        // case can send a proxy and expect the real object at the device without running a
        // creation first.
        constantBuffer.handle = ConstantBufferHandle(reinterpret_cast<void*>(uintptr_t(0x7800)));
        vertices.realBuffer = &realVertices;
        indices.realBuffer = &realIndices;
        stencil.internalState = &realStencil;
        color.internalHandle = &realColor;
        depth.internalHandle = &realDepth;
        program.handle = ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(0x7700)));
    }
};

// A worker without a thread reading a ring stream that the test fills first and then runs.
class WorkerStreamTest : public testing::Test
{
protected:
    // The stream is created before the worker, which is given its address. The device is handed to
    // the worker, and m_Device stays as a plain pointer for looking at the recorded calls.
    void SetUp() override
    {
        m_Stream.Create(ThreadedStreamBuffer::kModeThreaded, kRingSize);
        m_Worker = std::make_unique<GfxDeviceWorker>(4, &m_Stream);
        m_Device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        m_Worker->StartupWithDevice(m_Device, false);
    }
    void TearDown() override
    {
        // The worker goes first, because it still holds the stream's address.
        m_Worker.reset();
        m_Stream.Destroy();
    }
    // Runs everything written so far, then gives the space back.
    void RunAll()
    {
        // Submitting makes the written commands visible to the reading side; without it the loop
        // would find nothing to run.
        m_Writer.Submit();
        // A nested stream can still hold commands when m_Stream is empty, hence the test of the
        // nesting level. The current stream is asked for anew on each turn, since a command may
        // switch it.
        while (m_Worker->GetNestingLevel() > 0 || m_Stream.HasDataToRead())
            m_Worker->RunCommand(*m_Worker->GetCurrentStream());
        m_Stream.ReadReleaseData();
    }

    // Writer and reader share one thread here, so nobody drains the ring while a case writes. All
    // commands written before one RunAll have to fit in 65536 bytes.
    static constexpr uint32_t kRingSize = 64 * 1024;
    PropertyNameRegistryScope m_Names; // property sheets travel in the stream
    ThreadedStreamBuffer m_Stream;
    // Bound to m_Stream by reference, so it has to be declared after it.
    GfxCommandWriter m_Writer{m_Stream};
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    WorkerTestDevice* m_Device = nullptr;
    WtObjects m_Objects;
};

// Sixteen different values, so that swapped or shifted elements show: base 3 gives 3, 4 and so on
// up to 18.
Matrix4x4f WtMatrix(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.GetPtr()[i] = base + float(i);
    return m;
}

// Does nothing, as the tests need only its address to travel through the stream.
void WtGeometryJob(GeometryJobData*)
{
}

// Twenty bytes make exactly five stream words, so inline data needs no padding at its end. Each
// byte differs, so a wrong offset changes the result.
const uint8_t kWtPayload[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
} // namespace

TEST(GfxCommandTable, AssignsExactlyTheIdentifiersOutsideTheGaps)
{
    // These 26 identifiers lie inside the range but belong to no command. Adding a command in a
    // gap means removing it here and raising the total below.
    const uint32_t gaps[] = {10002, 10022, 10023, 10024, 10025, 10028, 10029, 10039, 10106, 10114, 10121, 10122, 10123,
                             10124, 10125, 10126, 10132, 10133, 10134, 10135, 10136, 10137, 10138, 10139, 10140, 10166};
    int assigned = 0;
    // The loop starts one below and ends one above the assigned range, so both borders are checked
    // as well.
    for (uint32_t id = 10000; id <= 10181; ++id)
    {
        const bool inGap = std::find(std::begin(gaps), std::end(gaps), id) != std::end(gaps);
        const bool expected = id >= 10001 && id <= 10180 && !inGap;
        EXPECT_EQ(expected, IsAssignedGfxCommand(id)) << id;
        assigned += IsAssignedGfxCommand(id) ? 1 : 0;
    }
    // 10001 to 10180 are 180 identifiers, and 180 less the 26 gaps is 154.
    EXPECT_EQ(154, assigned);
    EXPECT_STREQ("DynamicVBO::DrawChunk", GetGfxCommandName(10117));
    EXPECT_STREQ("GfxDisplayList::Call", GetGfxCommandName(10119));
}

// The writer's bytes against layouts written out by hand; nullopt marks padding nobody reads.
TEST(GfxCommandLayout, WriterBytesMatchTheHandLayouts)
{
    WtObjects objects;
    using Word = std::optional<uint32_t>;
    // A pointer fills two words, the low half first. The high half is widened to 64 bits before
    // the shift, because shifting a 32-bit value by 32 is undefined.
    const auto low = [](const void* p) { return Word(uint32_t(uintptr_t(p))); };
    const auto high = [](const void* p) { return Word(uint32_t(uint64_t(uintptr_t(p)) >> 32)); };
    uint32_t dataWords[5];
    // The payload is copied into words so that the expected values have the byte order of the
    // machine running the test.
    memcpy(dataWords, kWtPayload, sizeof(dataWords));
    struct Case
    {
        const char* name;
        std::function<void(GfxCommandWriter&)> write;
        std::vector<Word> words;
    };
    const Case cases[] = {
        {"SetViewport",
         [](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetViewport);
             w.Value(RectInt(1, 2, 3, 4));
         },
         {10027, 1, 2, 3, 4}},
        {"SetBackfaceMode",
         [](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetBackfaceMode);
             // The flag is one byte long but the expected layout has two words, so the next
             // command still starts on a word boundary.
             w.Bool8(true);
         },
         {10026, 1}},
        {"SetTextureName abc",
         [](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetTextureName);
             // NameLength counts the closing NUL, so \"abc\" is 4 and fills one word exactly. Read
             // as a little-endian word, 'a' (0x61) is the lowest byte.
             w.Value(GfxCmdTextureName{TextureID(42), GfxCommandWriter::NameLength("abc")});
             w.NameBytes("abc");
         },
         {10174, 42, 4, 0x00636261}},
        {"SetTextureName abcd",
         [](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetTextureName);
             w.Value(GfxCmdTextureName{TextureID(42), GfxCommandWriter::NameLength("abcd")});
             w.NameBytes("abcd");
             // Five name bytes take up two words. The extra command proves where the next one
             // begins: its identifier must be word 5, after the padding.
             w.Command(kGfxCmd_InvalidateState);
         },
         // Only the NUL of the second word is written; its other three bytes are padding.
         {10174, 42, 5, 0x64636261, std::nullopt, 10001}},
        {"UpdateBuffer with inline data",
         [&objects](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_UpdateBuffer);
             // The record starts with a pointer, so it is aligned to 8 bytes and the word after
             // the identifier is skipped. The size is a 64-bit field and shows up as 20, 0; the
             // five data words follow the record directly.
             w.Value(GfxCmdUpdateBuffer{&objects.vertices, 1, 0, 20, 0, 1});
             w.BufferData(kWtPayload, 20, false);
         },
         {10112, std::nullopt, low(&objects.vertices), high(&objects.vertices), 1, 0, 20, 0, 0, 1, dataWords[0],
          dataWords[1], dataWords[2], dataWords[3], dataWords[4]}},
        {"DrawBuffers with two streams and two ranges",
         [&objects](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_DrawBuffers);
             // The two counts say how many stream sources and ranges follow the record. That makes
             // 10 words of head, 2 * 4 for the sources with one padding word each, and 2 * 8 for
             // the ranges: 34 words or 136 bytes.
             w.Value(GfxCmdDrawBuffers{nullptr, 2, 2, &objects.declaration, 0x5, 0});
             w.Value(VertexStreamSource{&objects.vertices, 12});
             w.Value(VertexStreamSource{&objects.indices, 24});
             w.Value(DrawBuffersRange{0, 0, 3, 0, 0, 3, 1, 0});
             w.Value(DrawBuffersRange{1, 6, 4, 1, 2, 5, 1, 0});
         },
         {10115,
          std::nullopt,
          0,
          0,
          2,
          2,
          low(&objects.declaration),
          high(&objects.declaration),
          5,
          std::nullopt,
          low(&objects.vertices),
          high(&objects.vertices),
          12,
          std::nullopt,
          low(&objects.indices),
          high(&objects.indices),
          24,
          std::nullopt,
          0,
          0,
          3,
          0,
          0,
          3,
          1,
          0,
          1,
          6,
          4,
          1,
          2,
          5,
          1,
          0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 1024);
        GfxCommandWriter writer(stream, true);
        c.write(writer);
        // The length is asserted, not merely expected, because the loop below would read past the
        // written bytes if the stream were shorter than the list.
        ASSERT_EQ(c.words.size() * 4, stream.GetCurrentSize());
        for (size_t i = 0; i < c.words.size(); ++i)
        {
            // The content of padding is unspecified, so comparing it could fail at random.
            if (!c.words[i].has_value())
                continue;
            uint32_t word;
            memcpy(&word, stream.GetBuffer() + i * 4, 4);
            EXPECT_EQ(*c.words[i], word) << "word " << i;
        }
    }
}

// Hand-made bytes with garbage in every padding slot decode to the calls they spell.
TEST_F(WorkerStreamTest, PaddingIsNeverRead)
{
    // A value no field here uses, so that it would show up in a call log if the worker read a
    // padding slot as data.
    constexpr uint32_t kJunk = 0xDEADBEEF;
    const uint64_t stencil = uint64_t(uintptr_t(&m_Objects.stencil));
    const uint64_t vertices = uint64_t(uintptr_t(&m_Objects.vertices));
    // Padding depends on the position in the stream. The last pointer command is word 12, so its
    // pointer has to wait until word 14; adding or removing one word before it would make that
    // junk slot wrong.
    const uint32_t words[] = {
        10015,
        kJunk,
        uint32_t(stencil),
        uint32_t(stencil >> 32),
        3, // SetStencilState, reference 3
        10027,
        5,
        6,
        7,
        8, // SetViewport
        10026,
        0xEFBEAD01, // SetBackfaceMode: only the first byte counts
        10176,
        kJunk,
        uint32_t(vertices),
        uint32_t(vertices >> 32),
        5,
        kJunk,
        0x64636261,
        0xEFBEAD00, // "abcd"
        10174,
        9,
        4,
        0x00636261, // SetTextureName "abc"
    };
    m_Writer.Bytes(words, sizeof(words));
    RunAll();
    // The log must name the real objects although the stream held the proxies, so this also tests
    // the slot lookup.
    const std::vector<std::string> expected = {
        Format("SetStencilState %p 3", static_cast<void*>(&m_Objects.realStencil)), "SetViewport 5 6 7 8",
        "SetBackfaceMode 1", Format("SetBufferName %p abcd", static_cast<void*>(&m_Objects.realVertices)),
        "SetTextureName 9 abc"};
    EXPECT_EQ(expected, m_Device->calls);
}

// Each command family, written by the test writer and run by the worker, reaches the device as the
// same calls made directly on it.
TEST_F(WorkerStreamTest, EachFamilyArrivesAsTheDirectCalls)
{
    WtObjects& o = m_Objects;
    struct Case
    {
        // Each case holds both halves of a comparison: write encodes commands, and direct makes
        // the calls they should turn into. The lambdas capture locals by reference, which is sound
        // because they run inside this test.
        const char* name;
        std::function<void(GfxCommandWriter&)> write;
        std::function<void(GfxDevice&)> direct;
    };
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ShaderPropertySheet sheet;
    sheet.SetFloat(Lumivex::FastPropertyName("_WtFloat"), 2.5f);
    sheet.SetVector(Lumivex::FastPropertyName("_WtVector"), Vector4f(1, 2, 3, 4));
    // The sheet travels as its serialized bytes behind a 64-bit length. The direct side passes the
    // sheet itself, so equal logs mean the bytes were turned back into the same values.
    std::vector<uint8_t> sheetBytes(sheet.GetSerializeSize());
    sheet.SerializeTo(sheetBytes.data());
    const Case cases[] = {
        {"a copied property sheet",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetShaderPropertiesCopied);
             w.Value<uint64_t>(sheetBytes.size());
             w.Bytes(sheetBytes.data(), uint32_t(sheetBytes.size()));
         },
         [&](GfxDevice& d) { d.SetShaderPropertiesCopied(sheet); }},
        {"state",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_Clear);
             w.Value(GfxCmdClear{7, {0.25f, 0.5f, 0.75f, 1.0f}, 0.5f, 3});
             w.Command(kGfxCmd_SetScissorRect);
             // The negative x checks that the rectangle keeps its sign on the way.
             w.Value(RectInt(-1, 2, 30, 40));
             w.Command(kGfxCmd_SetUserBackfaceMode);
             // This flag travels as 32 bits, whereas SetBackfaceMode uses Bool8. The worker has to
             // read the same width or the commands after it shift.
             w.Bool32(true);
             w.Command(kGfxCmd_SetMaxBufferedFrames);
             w.Value<int32_t>(2);
             w.Command(kGfxCmd_SetGlobalDepthBias);
             w.Value(1.5f);
             w.Value(-2.0f);
             w.Command(kGfxCmd_SetStencilState);
             w.Pointer(&o.stencil);
             w.Value<int32_t>(9);
         },
         [&](GfxDevice& d)
         {
             d.Clear(7, color, 0.5f, 3);
             d.SetScissorRect(RectInt(-1, 2, 30, 40));
             d.SetUserBackfaceMode(true);
             d.SetMaxBufferedFrames(2);
             d.SetGlobalDepthBias(1.5f, -2.0f);
             d.SetStencilState(&o.realStencil, 9);
         }},
        {"matrices",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetWorldMatrix);
             w.Matrix(WtMatrix(3.0f).GetPtr());
         },
         [&](GfxDevice& d) { d.SetWorldMatrix(WtMatrix(3.0f)); }},
        {"textures",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetTextures);
             // The second number is the count and must equal the parameters that follow, here two;
             // the worker has no other way to find the end of the list.
             w.Value(GfxCmdSetTextures{1, 2});
             w.Value(GfxTextureParam{0, 1, 11});
             w.Value(GfxTextureParam{2, 3, 12});
             w.Command(kGfxCmd_UploadTexture2D);
             // The 20 in the record is the data size and has to match the BufferData call after
             // it.
             w.Value(GfxCmdUploadTexture2D{TextureID(11), 2, 20, 4, 5, 6, 1, 0, 0, 1});
             w.BufferData(kWtPayload, 20, false);
             w.Command(kGfxCmd_CopyTextureRegion);
             w.Value(GfxCmdCopyTextureRegion{TextureID(11), 1, 2, 3, TextureID(12), 4, 5, 6});
         },
         [&](GfxDevice& d)
         {
             const GfxTextureParam params[2] = {{0, 1, 11}, {2, 3, 12}};
             d.SetTextures(1, 2, params);
             d.UploadTexture2D(TextureID(11), 2, kWtPayload, 20, 4, 5, 6, 1, 0, 0, 1);
             d.CopyTexture(TextureID(11), 1, 2, 3, TextureID(12), 4, 5, 6);
         }},
        {"buffers",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_UpdateBuffer);
             w.Value(GfxCmdUpdateBuffer{&o.vertices, 1, 0, 20, 0, 1});
             w.BufferData(kWtPayload, 20, false);
             w.Command(kGfxCmd_UpdateBuffer);
             w.Value(GfxCmdUpdateBuffer{&o.indices, 0, 1, 20, 1, 1});
             // The data is sent with the other transport here, and the record's flag value 1
             // announces it. The first update uses 0 and false, so both ways are covered.
             w.BufferData(kWtPayload, 20, true);
             w.Command(kGfxCmd_UpdateBuffer);
             // The last field is 0, which says that no data follows. The device must then get a
             // null pointer together with size 8, not an empty read from the stream.
             w.Value(GfxCmdUpdateBuffer{&o.indices, 0, 0, 8, 0, 0});
             w.Command(kGfxCmd_DrawBuffers);
             w.Value(GfxCmdDrawBuffers{nullptr, 2, 2, &o.declaration, 0x5, 0});
             w.Value(VertexStreamSource{&o.vertices, 12});
             // A null source has to stay null at the device; looking up a real buffer through it
             // would crash.
             w.Value(VertexStreamSource{nullptr, 24});
             w.Value(DrawBuffersRange{0, 0, 3, 0, 0, 3, 1, 0});
             w.Value(DrawBuffersRange{1, 6, 4, 1, 2, 5, 1, 0});
             w.Command(kGfxCmd_DrawBuffers);
             w.Value(GfxCmdDrawBuffers{&o.indices, 1, 1, &o.declaration, 0x1, 0});
             w.Value(VertexStreamSource{&o.vertices, 12});
             w.Value(DrawBuffersRange{0, 0, 3, 0, 0, 3, 1, 0});
         },
         [&](GfxDevice& d)
         {
             d.UpdateBuffer(&o.realVertices, 1, 0, 20, kWtPayload, 0);
             d.UpdateBuffer(&o.realIndices, 0, 1, 20, kWtPayload, 1);
             d.UpdateBuffer(&o.realIndices, 0, 0, 8, nullptr, 0);
             // The address the test device gives out for declarations. The proxy in the stream is
             // resolved to it on the first draw that needs it.
             const VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(uintptr_t(0x5000));
             ChannelAssigns channels;
             channels.m_SourceMap = 5;
             const VertexStreamSource streams[2] = {{&o.realVertices, 12}, {nullptr, 24}};
             const DrawBuffersRange ranges[2] = {{0, 0, 3, 0, 0, 3, 1, 0}, {1, 6, 4, 1, 2, 5, 1, 0}};
             d.DrawBuffers(nullptr, streams, 2, ranges, 2, const_cast<VertexDeclaration*>(declaration), channels);
             channels.m_SourceMap = 1;
             d.DrawBuffers(&o.realIndices, streams, 1, ranges, 1, const_cast<VertexDeclaration*>(declaration),
                           channels);
         }},
        {"immediate",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_ImmediateBegin);
             // The bool tells whether a channel word follows. The first begin sends 0x13 and the
             // device gets a channel pointer; the second sends false and no word, so the device
             // gets null.
             w.Value(GfxCmdImmediateBegin{int32_t(kPrimitiveQuads), true, {}});
             w.Value<uint32_t>(0x13);
             w.Command(kGfxCmd_ImmediateVertex);
             w.Value(GfxCmdVector3{1, 2, 3});
             w.Command(kGfxCmd_ImmediateEnd);
             w.Command(kGfxCmd_ImmediateBegin);
             w.Value(GfxCmdImmediateBegin{int32_t(kPrimitiveLines), false, {}});
         },
         [&](GfxDevice& d)
         {
             ChannelAssigns channels;
             channels.m_SourceMap = 0x13;
             d.ImmediateBegin(kPrimitiveQuads, &channels);
             d.ImmediateVertex(1, 2, 3);
             d.ImmediateEnd();
             d.ImmediateBegin(kPrimitiveLines, nullptr);
         }},
        {"compute and procedural draws",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetComputeBufferData);
             w.Value<ComputeBufferID>(4);
             w.Value<uint64_t>(20);
             w.Streamed(kWtPayload, 20);
             w.Command(kGfxCmd_DispatchComputeProgram);
             // The command carries the program's proxy, and the device is to receive the handle
             // stored in it.
             w.Pointer(&o.program);
             w.Value<uint32_t>(1);
             w.Value<uint32_t>(2);
             w.Value<uint32_t>(3);
             w.Command(kGfxCmd_DrawNullGeometry);
             w.Value<int32_t>(kPrimitivePoints);
             w.Value<int32_t>(6);
             w.Value<int32_t>(2);
             w.Command(kGfxCmd_SendVRDeviceEvent);
             w.Value(GfxCmdPair32{5, 6});
         },
         [&](GfxDevice& d)
         {
             d.SetComputeBufferData(4, kWtPayload, 20);
             d.DispatchComputeProgram(o.program.handle, 1, 2, 3);
             d.DrawNullGeometry(kPrimitivePoints, 6, 2);
             d.SendVRDeviceEvent(5, 6);
         }},
        {"texture parameters, arrays and region copies",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SetTextureParams);
             // The empty braces fill the padding after the bool, so the later fields keep their
             // places.
             w.Value(GfxCmdSetTextureParams{TextureID(11), 2, 1, 3, 4, -0.5f, true, {}, 1, 2});
             w.Command(kGfxCmd_UploadTexture2DArray);
             // elementSize is 8 and elementCount 2, so the worker works out 16 bytes, which is
             // what BufferData writes next.
             w.Value(GfxCmdUploadTexture2DArray{TextureID(12), 0, 8, 2, 2, 2, 4, 1, 0, 1, 0});
             w.BufferData(kWtPayload, 16, false);
             w.Command(kGfxCmd_CopyTextureRegionMip);
             // All the numbers differ, so any two arguments swapped in the long parameter list
             // change the log.
             w.Value(
                 GfxCmdCopyTextureRegionMip{TextureID(1), {2, 3, 4, 5, 6, 7, 8}, TextureID(9), {10, 11, 12, 13, 14}});
         },
         [&](GfxDevice& d)
         {
             d.SetTextureParams(TextureID(11), 2, 1, 3, 4, -0.5f, true, 1, 2);
             d.UploadTexture2DArray(TextureID(12), kWtPayload, 8, 2, 2, 2, 4, 1, 0, 1);
             d.CopyTexture(TextureID(1), 2, 3, 4, 5, 6, 7, 8, TextureID(9), 10, 11, 12, 13, 14);
         }},
        {"an upload fence after a 4-byte item",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_SyncAsyncResourceUpload);
             w.Value(TextureID(5));
             // The fence holds a pointer and so has a stricter alignment than the 4-byte id before
             // it. Writer and worker must skip the same number of bytes, or the integer after it
             // is misread too.
             w.Value(AsyncFence{reinterpret_cast<FileTextureUploadInstruction*>(uintptr_t(0x1230)), 7});
             w.Value<int32_t>(16);
         },
         [&](GfxDevice& d)
         {
             d.SyncAsyncResourceUpload(
                 TextureID(5), AsyncFence{reinterpret_cast<FileTextureUploadInstruction*>(uintptr_t(0x1230)), 7}, 16);
         }},
        {"compute constant buffers, one cell missing",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_UpdateComputeConstantBuffers);
             w.Value<uint32_t>(2);
             // Two cells follow the head, each a proxy, a size, an offset and a bind value. The
             // null proxy must become an empty handle while keeping its place, so that sizes,
             // offsets and binds still line up.
             w.Value<uint32_t>(3);
             w.Pointer(&o.constantBuffer);
             w.Value<uint32_t>(16);
             w.Value<uint32_t>(0);
             w.Value<int32_t>(1);
             w.Pointer(nullptr);
             w.Value<uint32_t>(4);
             w.Value<uint32_t>(16);
             w.Value<int32_t>(2);
             // The sizes 16 and 4 add up to these 20 bytes, and the second cell's offset 16 starts
             // right behind the first.
             w.Value<uint64_t>(20);
             w.Streamed(kWtPayload, 20);
         },
         [&](GfxDevice& d)
         {
             ConstantBufferHandle handles[2] = {o.constantBuffer.handle, ConstantBufferHandle()};
             const uint32_t sizes[2] = {16, 4}, offsets[2] = {0, 16};
             const int binds[2] = {1, 2};
             d.UpdateComputeConstantBuffers(2, handles, 3, 20, kWtPayload, sizes, offsets, binds);
         }},
        {"threadable shaders with their value buffers",
         [&](GfxCommandWriter& w)
         {
             // Zeroing matters, because an empty program slot says that no value buffer follows
             // for it.
             GfxCmdSetShaders shaders{};
             shaders.programs[0] = o.programs[0];
             shaders.programs[2] = o.programs[1];
             shaders.params[0] = o.params;
             w.Command(kGfxCmd_SetShadersMainThread);
             w.Value(shaders);
             // Value buffers come in slot order, each behind its length, and only for the slots
             // that hold a program: 8 bytes for slot 0 and 4 for slot 2. Slot 1 is empty and sends
             // nothing, not even a zero length.
             w.Value<uint32_t>(8);
             w.Bytes(kWtPayload, 8);
             w.Value<uint32_t>(4);
             w.Bytes(kWtPayload + 8, 4);
         },
         [&](GfxDevice& d)
         {
             GpuProgram* programs[6] = {o.programs[0], nullptr, o.programs[1], nullptr, nullptr, nullptr};
             const GpuProgramParameters* params[6] = {o.params, nullptr, nullptr, nullptr, nullptr, nullptr};
             const uint8_t* values[6] = {kWtPayload, nullptr, kWtPayload + 8, nullptr, nullptr, nullptr};
             static_cast<GfxThreadableDevice&>(d).SetShadersThreadable(programs, params, values);
         }},
        {"geometry jobs writing into proxied buffers",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_ScheduleGeometryJobsInternal);
             w.Pointer(reinterpret_cast<const void*>(&WtGeometryJob));
             w.Value<uint32_t>(2);
             // Both buffer fields hold proxies that must be replaced before the device sees them.
             // The second instruction has neither, and its nulls must pass through unchanged.
             w.Value(GeometryJobInstruction{3, nullptr, &o.vertices, 0, 64, &o.indices, 8, 16});
             w.Value(GeometryJobInstruction{4, nullptr, nullptr, 0, 0, nullptr, 0, 0});
         },
         [&](GfxDevice& d)
         {
             const GeometryJobInstruction instructions[2] = {
                 {3, nullptr, &o.realVertices, 0, 64, &o.realIndices, 8, 16},
                 {4, nullptr, nullptr, 0, 0, nullptr, 0, 0}};
             d.ScheduleGeometryJobsInternal(&WtGeometryJob, instructions, 2);
         }},
        {"procedural draw through an index-buffer proxy",
         [&](GfxCommandWriter& w)
         {
             w.Command(kGfxCmd_DrawIndexedNullGeometry);
             w.Value<int32_t>(kPrimitiveTriangles);
             // The index buffer sits between plain integers, so the 8-byte alignment of the
             // pointer has to be kept here as well.
             w.Pointer(&o.indices);
             w.Value<int32_t>(6);
             w.Value<int32_t>(1);
             w.Value<int32_t>(2);
         },
         [&](GfxDevice& d) { d.DrawIndexedNullGeometry(kPrimitiveTriangles, &o.realIndices, 6, 1, 2); }},
        {"surfaces, a null proxy standing for the back buffer",
         [&](GfxCommandWriter& w)
         {
             GfxRenderTargetSetup setup;
             setup.colorCount = 2;
             setup.color[0] = RenderSurfaceHandle(&o.color);
             // A null surface inside the colour count means the back buffer, not an unused slot,
             // so the direct side asks the device for that surface.
             setup.color[1] = RenderSurfaceHandle(nullptr);
             setup.depth = RenderSurfaceHandle(&o.depth);
             w.Command(kGfxCmd_SetRenderTargetsImpl);
             w.Value(setup);
             setup.colorCount = 1;
             setup.color[0] = RenderSurfaceHandle(nullptr);
             setup.depth = RenderSurfaceHandle(nullptr);
             w.Command(kGfxCmd_SetRenderTargetsImpl);
             w.Value(setup);
         },
         [&](GfxDevice& d)
         {
             GfxRenderTargetSetup setup;
             setup.colorCount = 2;
             setup.color[0] = RenderSurfaceHandle(&o.realColor);
             setup.color[1] = d.GetBackBufferColorSurface();
             setup.depth = RenderSurfaceHandle(&o.realDepth);
             d.SetRenderTargets(setup);
             setup.colorCount = 1;
             setup.color[0] = d.GetBackBufferColorSurface();
             // The sent setup still has a null in this slot. The local one held the back buffer
             // from the first call, so it is cleared to keep both setups equal beyond the colour
             // count.
             setup.color[1] = RenderSurfaceHandle();
             setup.depth = d.GetBackBufferDepthSurface();
             d.SetRenderTargets(setup);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared before writing, so that the log holds this case's calls alone. It is cleared
        // again before the direct calls, because both runs record into the same device.
        m_Device->calls.clear();
        c.write(m_Writer);
        RunAll();
        // The same calls made on the same device (so that back-buffer surfaces agree).
        const std::vector<std::string> ran = m_Device->calls;
        m_Device->calls.clear();
        c.direct(*m_Device);
        EXPECT_EQ(m_Device->calls, ran);
    }
}

// A creating command sends only the proxy's address, and the worker stores the new real object in
// it. The proxies therefore have to stay alive until RunAll has returned.
TEST_F(WorkerStreamTest, CreatingCommandsFillTheProxySlots)
{
    ClientDeviceBlendState blend{};
    ClientDeviceRasterState raster{};
    // A value set by hand, so the comparison with a direct call below is made for a description
    // the test chose.
    raster.sourceState.cullMode = 2;
    ThreadedBuffer buffer(kGfxBufferTargetIndex);
    // Allocated on the heap, unlike its neighbours, because the destroying command further down
    // frees it.
    ClientDeviceComputeProgram* cell = TAVLO_NEW(ClientDeviceComputeProgram, kMemGfxThread)();
    m_Writer.Command(kGfxCmd_CreateBlendState);
    m_Writer.Pointer(&blend);
    m_Writer.Command(kGfxCmd_CreateRasterState);
    m_Writer.Pointer(&raster);
    m_Writer.Command(kGfxCmd_CreateIndexBuffer);
    m_Writer.Pointer(&buffer);
    RunAll();
    // Asserted, since the checks after it follow these pointers.
    ASSERT_NE(nullptr, blend.internalState);
    ASSERT_NE(nullptr, raster.internalState);
    ASSERT_NE(nullptr, buffer.realBuffer);
    EXPECT_EQ(kGfxBufferTargetIndex, buffer.realBuffer->GetTarget());
    // The same device state object for the same description, as a direct call gives.
    EXPECT_EQ(m_Device->CreateRasterState(raster.sourceState), raster.internalState);

    // Destroying commands free the proxies (the leak checks of the sanitizer builds watch this).
    ThreadedBuffer* owned = TAVLO_NEW(ThreadedBuffer, kMemGfxThread)(kGfxBufferTargetVertex);
    // Creation and deletion of the same proxy go into one batch, so the delete relies on the
    // worker running commands strictly in the order written. The proxy must not be touched after
    // RunAll.
    m_Writer.Command(kGfxCmd_CreateVertexBuffer);
    m_Writer.Pointer(owned);
    m_Writer.Command(kGfxCmd_DeleteBuffer);
    m_Writer.Pointer(owned);
    m_Writer.Command(kGfxCmd_DestroyComputeProgram);
    m_Writer.Pointer(cell);
    // Deleting a null proxy has to be accepted without a crash.
    m_Writer.Command(kGfxCmd_DeleteBuffer);
    m_Writer.Pointer(nullptr);
    RunAll();
    // This proxy lives on the stack and cannot go through the deleting command, so only its real
    // buffer is given back, directly at the device.
    m_Device->DeleteBuffer(buffer.realBuffer);
}

// A declaration proxy is resolved on its first draw only; later draws take the cached declaration.
TEST_F(WorkerStreamTest, VertexDeclarationIsAskedForOnce)
{
    for (int draw = 0; draw < 3; ++draw)
    {
        m_Writer.Command(kGfxCmd_DrawBuffers);
        // Both counts are 0, so nothing follows the record, yet the draw itself still reaches the
        // device and needs a declaration.
        m_Writer.Value(GfxCmdDrawBuffers{nullptr, 0, 0, &m_Objects.declaration, 1, 0});
    }
    RunAll();
    EXPECT_EQ(1, m_Device->declarationRequests);
    EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(uintptr_t(0x5000)), m_Objects.declaration.realDeclaration);
    // One request but three draws: the cached declaration must not cause a draw to be dropped.
    EXPECT_EQ(3u, m_Device->calls.size());
}

// Runs colour and depth creation, each succeeding and failing. The client does not wait for the
// answer, so a failure has to be left as a flag on both surfaces for later code to find.
TEST_F(WorkerStreamTest, FailedSurfaceCreationMarksTheRealSurfaceAndTheProxy)
{
    const GfxCommand commands[] = {kGfxCmd_CreateColorRenderSurfacePlatform, kGfxCmd_CreateDepthRenderSurfacePlatform};
    for (const bool fail : {false, true})
        for (const GfxCommand command : commands)
        {
            SCOPED_TRACE(::testing::Message() << command << " fail " << fail);
            ClientDeviceRenderSurface proxy;
            proxy.width = 32;
            proxy.height = 16;
            proxy.colorSurface = command == kGfxCmd_CreateColorRenderSurfacePlatform;
            m_Writer.Command(kGfxCmd_AllocRenderSurface);
            m_Writer.Pointer(&proxy);
            m_Writer.Bool8(command == kGfxCmd_CreateColorRenderSurfacePlatform);
            m_Writer.Command(command);
            m_Writer.Pointer(&proxy);
            m_Writer.Value<int32_t>(3);
            // The cast sends only the base part of the proxy, by value. That copy is what lets the
            // test change the proxy afterwards without affecting the command.
            m_Writer.Value(static_cast<const RenderSurfaceBase&>(proxy));
            // What the proxy holds later is not what the command carried.
            proxy.width = 99;
            // Set before RunAll, because the device looks at it when the command runs and not when
            // it is written.
            m_Device->failSurfaceCreation = fail;
            RunAll();
            ASSERT_NE(nullptr, proxy.internalHandle);
            // The description reached the real surface before the backend saw it.
            EXPECT_EQ(32, proxy.internalHandle->width);
            EXPECT_EQ(command == kGfxCmd_CreateColorRenderSurfacePlatform, proxy.internalHandle->colorSurface);
            const uint32_t expected = fail ? uint32_t(kSurfaceCreateFailedPlatform) : 0u;
            // The mask leaves the one bit of interest, so other creation flags cannot disturb the
            // comparison.
            EXPECT_EQ(expected, proxy.internalHandle->createFlags & kSurfaceCreateFailedPlatform);
            EXPECT_EQ(expected, proxy.createFlags & kSurfaceCreateFailedPlatform);
            // The proxy is a local of this loop, so only the real surface has to be given back.
            m_Device->DeallocRenderSurface(proxy.internalHandle);
        }
}

// An offset inside the buffer whose end lies past it, and an offset so large that offset + size
// wrapped to a small number, both passed the range check and wrote through the device.
TEST_F(WorkerStreamTest, BufferWritesOutsideTheBufferAreRefused)
{
    struct Case
    {
        uint64_t offset;
        uint64_t size;
        bool written;
    };
    // The buffer has 64 bytes. 44 + 20 = 64 just fits, and 48 + 20 = 68 does not. The fourth
    // offset is 2^64 - 16, so adding 20 wraps to 4, which a check on the sum alone would accept.
    // Offset 65 is refused even with size 0, as it starts past the end.
    const Case cases[] = {
        {16, 20, true}, {44, 20, true}, {48, 20, false}, {~uint64_t(0) - 15, 20, false}, {65, 0, false},
    };
    WtBuffer buffer(64);
    ThreadedBuffer proxy(kGfxBufferTargetVertex);
    proxy.realBuffer = &buffer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " size " << c.size);
        LogCapture log;
        m_Device->calls.clear();
        m_Writer.Command(kGfxCmd_EndBufferWrite);
        m_Writer.Value(GfxCmdEndBufferWrite{&proxy, c.offset, c.size});
        // The data is written for the refused cases too, as a client would do it, so the worker
        // has to skip it to find the next command.
        m_Writer.BufferData(kWtPayload, uint32_t(c.size), false);
        // The data was consumed either way: the next command still decodes.
        m_Writer.Command(kGfxCmd_SetMaxBufferedFrames);
        m_Writer.Value<int32_t>(5);
        RunAll();
        std::vector<std::string> expected;
        if (c.written)
        {
            expected.push_back(Format("BeginBufferWrite %p %llu %llu", static_cast<void*>(&buffer),
                                      (unsigned long long)c.offset, (unsigned long long)c.size));
            expected.push_back(
                Format("EndBufferWrite %p %llu", static_cast<void*>(&buffer), (unsigned long long)c.size));
            // The log shows only offsets and sizes, so the bytes themselves are compared in the
            // memory the device lent out.
            EXPECT_EQ(0, memcmp(m_Device->bufferMemory.data() + c.offset, kWtPayload, size_t(c.size)));
            EXPECT_EQ(0u, log.Count());
        }
        else
        {
            ASSERT_EQ(1u, log.Count());
            EXPECT_EQ(0u, log.Text().find("Illegal offset/size in BeginBufferWrite()\n"));
        }
        // Expected in each case: if refused data were left in the stream, its bytes would be
        // decoded as commands and this call would be missing.
        expected.push_back("SetMaxBufferedFrames 5");
        EXPECT_EQ(expected, m_Device->calls);
    }
}

// The console goes to standard output; a death test reads the dying child's standard error.
bool WtLogToStandardError(LogType, const char* format, va_list args)
{
    vfprintf(stderr, format, args);
    // Flushed at once, because the process is about to end and the parent matches the message
    // against this output.
    fflush(stderr);
    return false;
}

// Runs a stream of words until it ends.
void WtRunWords(std::vector<uint32_t> words)
{
    // Replaces the log handler of the whole process, so this function belongs inside a death test,
    // where it runs in the child.
    SetLogEntryHandler(&WtLogToStandardError);
    ThreadedStreamBuffer stream;
    // The read-only stream is laid over the vector's memory, which lives until the function
    // returns because words was taken by value.
    stream.CreateReadOnly(words.data(), uint32_t(words.size() * 4));
    GfxDeviceWorker worker(4, &stream);
    worker.StartupWithDevice(TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)(), false);
    while (stream.HasDataToRead())
        worker.RunCommand(stream);
}

// After an identifier that no command has, the worker went on, so the payload bytes that followed
// ran as commands.
TEST(GfxDeviceWorkerDeathTest, UnknownIdentifierEndsTheProcessWithTheMessage)
{
    // In this style the child starts the test program afresh instead of continuing from a fork,
    // which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One statement per death test: a re-run child finds its death test by its place in the test.
    EXPECT_DEATH(WtRunWords({10002}), "Gfx command not handled: 10002 \\(Last command: 0\\)");
    // 10001 has no payload, so 10166 is the next identifier and lies in a gap. The message must
    // name 10001 as the last command that ran; the 10018 behind it must not be reached.
    EXPECT_DEATH(WtRunWords({10001, 10166, 10018}), "Gfx command not handled: 10166 \\(Last command: 10001\\)");
    // The 7 is the payload of 10003. It must be consumed, so that the unknown identifier reported
    // is 10181, one above the range.
    EXPECT_DEATH(WtRunWords({10003, 7, 10181}), "Gfx command not handled: 10181 \\(Last command: 10003\\)");
    // One below the range, with 0 as the last command because none has run yet.
    EXPECT_DEATH(WtRunWords({10000}), "Gfx command not handled: 10000 \\(Last command: 0\\)");
}

TEST(GfxRealDevice, RendererFourMakesTheNullDeviceWithoutAClient)
{
    LogCapture log;
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererNull, false);
    ASSERT_NE(nullptr, device);
    // The cast checks the actual class, since another device could report the same renderer value.
    EXPECT_NE(nullptr, dynamic_cast<NullGfxDevice*>(device));
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    EXPECT_FALSE(IsThreadableGfxDevice(kGfxRendererNull));
    // Made without a worker, so nobody else frees it.
    TAVLO_DELETE(device, kMemGfxDevice);
}

// An upload whose size passed the bytes there were handed the device a temporary buffer the
// stream had only partly filled. Commands whose stored counts and sizes lie: nothing reaches the device, nothing is
// read past the bytes that are there, and the ones the worker can tell are wrong are reported.
TEST(GfxCommandStreamBrokenInput, LyingCountsAndSizesReachNoDevice)
{
    WtObjects o;
    const uint64_t vertices = uint64_t(uintptr_t(&o.vertices));
    // A real proxy address, split by hand, lets the cases lie about one field at a time while
    // their pointers stay valid.
    const uint32_t low = uint32_t(vertices), high = uint32_t(vertices >> 32);
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        const char* message; // null: only the stream's own report of a read past the end
    };
    // Signed fields are given as raw words: 0xFFFFFFFD is -3. In the buffer case the 64-bit size
    // has 0 as its low and 0x100 as its high word, which is 2^40 = 1099511627776. The four-stream
    // case ends after one source, and the upload claims 4000 bytes where three words are left.
    const Case cases[] = {
        {"stream count past any buffer",
         {10115, 0, 0, 0, 0x7FFFFFFF, 0, 0, 0, 1, 0},
         "Gfx command 10115 carries an invalid element count: 2147483647"},
        {"negative stream count", {10115, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 1, 0}, "carries an invalid element count: -1"},
        {"four streams, one present", {10115, 0, 0, 0, 4, 0, 0, 0, 1, 0, low, high, 12, 0}, nullptr},
        {"negative texture count", {10032, 0, 0xFFFFFFFD}, "Gfx command 10032 carries an invalid element count: -3"},
        {"empty name", {10174, 9, 0}, "Gfx command 10174 carries an invalid name length: 0"},
        {"name without its NUL", {10174, 9, 8, 0x64636261, 0x68676665}, ""},
        {"buffer data larger than a stream can carry",
         {10112, 0, low, high, 0, 0, 0, 0x100, 0, 1},
         "Gfx command 10112 carries an invalid data size: 1099511627776"},
        {"negative bone count", {10054, 0, low, high, 0xFFFFFFFF}, ""},
        {"upload size past the bytes", {10069, 11, 2, 4000, 4, 4, 1, 1, 0, 0, 0, 1, 2, 3}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ThreadedStreamBuffer stream;
        stream.CreateReadOnly(c.words.data(), uint32_t(c.words.size() * 4));
        GfxDeviceWorker worker(4, &stream);
        // The pointer is kept to look at the calls; it is used only while the worker still exists.
        WorkerTestDevice* device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        worker.StartupWithDevice(device, false);
        // One command is enough. After a false count or size, the position of a following command
        // would mean nothing.
        worker.RunCommand(stream);
        EXPECT_TRUE(device->calls.empty()) << (device->calls.empty() ? "" : device->calls[0]);
        if (c.message == nullptr)
        {
            // The wording belongs to the stream and is not compared; at least one entry must be
            // there, so the short read does not pass in silence.
            EXPECT_GE(log.Count(), 1u);
        }
        else if (*c.message != '\0')
        {
            // The text may stand anywhere in the log, so other entries around it do no harm.
            EXPECT_NE(std::string::npos, log.Text().find(c.message)) << log.Text();
        }
    }
}
