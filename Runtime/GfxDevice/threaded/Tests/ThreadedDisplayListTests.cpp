// Display lists: patched per call from a sheet and the built-ins, replayed on the worker (nested)
// or at once on the calling thread.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceObjects.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/DisplayListTestClient.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using Lumivex::FastPropertyName;

// A recording in progress: commands written into a growable stream, patches noted by offset.
struct DlRecording
{
    DisplayListContext context{ThreadedStreamBuffer::kModeGrowable, 4096};
    GfxCommandWriter writer{*context.stream, true};

    uint64_t Offset() const { return context.stream->GetCurrentSize(); }
    void Patch(GfxPatchInfo::Type type, const char* name, uint64_t offset, uint16_t arraySize = 1,
               int32_t sheetReference = -1, int32_t builtin = -1)
    {
        GfxPatch patch;
        patch.name = builtin >= 0 ? int32_t(GfxPatch::kBuiltinFlag | uint32_t(builtin)) : FastPropertyName(name).index;
        patch.sheetReference = sheetReference;
        patch.dataOffset = offset;
        patch.arraySize = arraySize;
        patch.textureArg1 = 3;
        patch.textureArg2 = 4;
        context.patchInfo.AddPatch(type, patch);
    }
    // Ends the recording; the caller owns the list's first reference.
    ThreadedDisplayList* Finish()
    {
        writer.Command(kGfxCmd_EndDisplayList);
        return TAVLO_NEW(ThreadedDisplayList, kMemGfxThread)(context.stream->GetBuffer(),
                                                             context.stream->GetCurrentSize(), context);
    }
};

// The client drives a worker without a thread; in threaded form the calls go into a ring stream
// that the test then runs, as the render thread would.
class DisplayListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Stream.Create(ThreadedStreamBuffer::kModeThreaded, 256 * 1024);
        m_Worker = std::make_unique<GfxDeviceWorker>(4, &m_Stream);
        m_Device = TAVLO_NEW(WorkerTestDevice, kMemGfxDevice)();
        m_Worker->StartupWithDevice(m_Device, false);
        m_Client.Configure(true, false, &m_Stream, m_Worker.get());
        m_PreviousThreadDevice = GetThreadedGfxDevice();
        SetThreadedGfxDevice(&m_Client);
    }
    void TearDown() override
    {
        SetThreadedGfxDevice(m_PreviousThreadDevice);
        m_Worker.reset();
        m_Stream.Destroy();
    }
    void RunAll()
    {
        m_Stream.WriteSubmitData();
        while (m_Worker->GetNestingLevel() > 0 || m_Stream.HasDataToRead())
            m_Worker->RunCommand(*m_Worker->GetCurrentStream());
        m_Stream.ReadReleaseData();
    }
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_Device->calls);
        return calls;
    }

    PropertyNameRegistryScope m_Names; // the patches name sheet properties
    ThreadedStreamBuffer m_Stream;
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    WorkerTestDevice* m_Device = nullptr;
    DisplayListTestClient m_Client;
    GfxDevice* m_PreviousThreadDevice = nullptr;
};

// A list whose five kinds of patch sit on commands the test device logs.
ThreadedDisplayList* DlRecordFiveKinds(const ShaderPropertySheet& recordingSheet)
{
    DlRecording r;
    r.writer.Command(kGfxCmd_SetGlobalDepthBias);
    r.Patch(GfxPatchInfo::kFloat, "_DlBias", r.Offset(), 2);
    r.writer.Value(0.0f);
    r.writer.Value(0.0f);
    r.writer.Command(kGfxCmd_ImmediateColor);
    r.Patch(GfxPatchInfo::kVector, "_DlColor", r.Offset());
    r.writer.Value(GfxCmdVector4{0, 0, 0, 0});
    r.writer.Command(kGfxCmd_SetWorldMatrix);
    r.Patch(GfxPatchInfo::kMatrix, "_DlMatrix", r.Offset());
    r.writer.Matrix(Matrix4x4f::identity.GetPtr());
    r.writer.Command(kGfxCmd_SetTextures);
    r.writer.Value(GfxCmdSetTextures{0, 2});
    const int texture = recordingSheet.FindProperty(FastPropertyName("_DlTex"), ShaderPropertySheet::kTexture);
    r.Patch(GfxPatchInfo::kTexture, "_DlTex", r.Offset(), 1,
            int32_t(ShaderPropertySheet::GetOffset(recordingSheet.GetDescriptor(texture))));
    r.writer.Value(GfxTextureParam{9, 9, 9});
    r.Patch(GfxPatchInfo::kTexture, "_DlTexUnknown", r.Offset(), 1, -1);
    r.writer.Value(GfxTextureParam{9, 9, 9});
    r.writer.Command(kGfxCmd_SetComputeBufferCounterValue);
    r.Patch(GfxPatchInfo::kBuffer, "_DlBuf", r.Offset());
    r.writer.Value<ComputeBufferID>(0);
    r.writer.Value<uint32_t>(99);
    return r.Finish();
}

void DlFillSheet(ShaderPropertySheet& sheet, float base)
{
    const float bias[2] = {base, base + 1};
    sheet.SetArrayProperty(FastPropertyName("_DlBias"), ShaderPropertySheet::kFloat, bias, 4, 2);
    sheet.SetVector(FastPropertyName("_DlColor"), Vector4f(base, base * 2, base * 3, base * 4));
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.GetPtr()[i] = base + float(i);
    sheet.SetMatrix(FastPropertyName("_DlMatrix"), m);
    sheet.SetTextureWithNoAuxiliaryProperties(FastPropertyName("_DlTex"), TextureID(uint32_t(base) + 20), 2, 0);
    sheet.SetComputeBuffer(FastPropertyName("_DlBuf"), ComputeBufferID(uint32_t(base) + 70));
}
} // namespace

TEST_F(DisplayListTest, EachCallRewritesExactlyThePatchedPlacesFromItsSheet)
{
    ShaderPropertySheet first, second, shortSheet, empty;
    DlFillSheet(first, 1);
    DlFillSheet(second, 5);
    // Same layout, one bias value short and no matrix: the rest is zeros and identity.
    const float oneBias = 8;
    shortSheet.SetArrayProperty(FastPropertyName("_DlBias"), ShaderPropertySheet::kFloat, &oneBias, 4, 1);
    ThreadedDisplayList* list = DlRecordFiveKinds(first);
    struct Case
    {
        const ShaderPropertySheet* sheet;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {&first,
         {"SetGlobalDepthBias 1 2", "ImmediateColor 1 2 3 4", "SetWorldMatrix 1 2 6 11 13 16",
          "SetTextures 0 3/4/21 0/0/0", "SetComputeBufferCounterValue 71 99"}},
        {&second,
         {"SetGlobalDepthBias 5 6", "ImmediateColor 5 10 15 20", "SetWorldMatrix 5 6 10 15 17 20",
          "SetTextures 0 3/4/25 0/0/0", "SetComputeBufferCounterValue 75 99"}},
        {&shortSheet,
         {"SetGlobalDepthBias 8 0", "ImmediateColor 0 0 0 0", "SetWorldMatrix 1 0 1 1 0 1", "SetTextures 0 3/4/0 0/0/0",
          "SetComputeBufferCounterValue 0 99"}},
        {&empty,
         {"SetGlobalDepthBias 0 0", "ImmediateColor 0 0 0 0", "SetWorldMatrix 1 0 1 1 0 1", "SetTextures 0 3/4/0 0/0/0",
          "SetComputeBufferCounterValue 0 99"}},
    };
    for (const Case& c : cases)
    {
        list->Call(*c.sheet);
        RunAll();
        EXPECT_EQ(c.calls, TakeCalls());
    }
    EXPECT_EQ(1u, list->GetRefCount());
    list->Release();
}

TEST_F(DisplayListTest, BuiltinPatchesTakeTheCallingDevicesValues)
{
    BuiltinShaderParamValues& builtins = m_Client.GetBuiltinParamValues();
    for (int i = 0; i < 4; ++i)
        builtins.SetVectorParam(BuiltinShaderVectorParam(20 + i), Vector4f(float(10 * i + 1), 2, 3, float(10 * i + 4)));
    DlRecording r;
    r.writer.Command(kGfxCmd_SetGlobalDepthBias);
    // A built-in float is the x of its vector; the rest of its array stays as recorded.
    r.Patch(GfxPatchInfo::kFloat, nullptr, r.Offset(), 2, -1, 21);
    r.writer.Value(0.0f);
    r.writer.Value(-3.0f);
    r.writer.Command(kGfxCmd_SetWorldMatrix);
    // Four consecutive built-in vectors fill the 64 bytes of a matrix.
    r.Patch(GfxPatchInfo::kVector, nullptr, r.Offset(), 4, -1, 20);
    r.writer.Matrix(Matrix4x4f::identity.GetPtr());
    ThreadedDisplayList* list = r.Finish();
    ShaderPropertySheet sheet;
    list->Call(sheet);
    RunAll();
    EXPECT_EQ((std::vector<std::string>{"SetGlobalDepthBias 11 -3", "SetWorldMatrix 1 2 2 3 31 34"}), TakeCalls());
    list->Release();
}

TEST_F(DisplayListTest, UnthreadedCallReplaysBeforeReturningAndKeepsTheReferenceCount)
{
    m_Client.Configure(false, false, nullptr, m_Worker.get());
    ShaderPropertySheet first;
    DlFillSheet(first, 2);
    ThreadedDisplayList* list = DlRecordFiveKinds(first);
    list->Retain();
    list->Call(first);
    EXPECT_EQ(2u, list->GetRefCount());
    EXPECT_EQ(5u, TakeCalls().size());
    EXPECT_EQ(0, m_Worker->GetNestingLevel());
    EXPECT_EQ(&m_Stream, m_Worker->GetCurrentStream());
    list->Release();
    list->Release();
}

TEST_F(DisplayListTest, CallReportsTheRecordedShaderStagesAndStencilReference)
{
    DlRecording r;
    r.context.shaderStateRecorded = true;
    r.context.stageActive[1] = true;
    r.context.stencilRef = 6;
    ThreadedDisplayList* list = r.Finish();
    ShaderPropertySheet sheet;
    list->Call(sheet);
    RunAll();
    EXPECT_FALSE(m_Client.IsShaderActive(0));
    EXPECT_TRUE(m_Client.IsShaderActive(1));
    EXPECT_EQ(6, m_Client.GetStencilRefWhenStencilWasSkipped());
    list->Release();
}

// Lists that call lists: each inner end returns to the calling list, the outer end to the stream
// the call came from.
TEST_F(DisplayListTest, NestedListsReturnToTheirCaller)
{
    const auto marker = [](DlRecording& r, int value)
    {
        r.writer.Command(kGfxCmd_SetMaxBufferedFrames);
        r.writer.Value<int32_t>(value);
    };
    DlRecording innerRecording;
    marker(innerRecording, 2);
    ThreadedDisplayList* inner = innerRecording.Finish();
    DlRecording outerRecording;
    marker(outerRecording, 1);
    // What a call while recording writes: the inner list lands in the outer recording.
    m_Client.Configure(true, true, outerRecording.context.stream, m_Worker.get());
    ShaderPropertySheet sheet;
    inner->Call(sheet);
    marker(outerRecording, 3);
    ThreadedDisplayList* outer = outerRecording.Finish();
    m_Client.Configure(true, false, &m_Stream, m_Worker.get());
    GfxCommandWriter main(m_Stream);
    marker(outerRecording, 0); // after Finish: not part of the list
    outer->Call(sheet);
    main.Command(kGfxCmd_SetMaxBufferedFrames);
    main.Value<int32_t>(4);
    RunAll();
    EXPECT_EQ((std::vector<std::string>{"SetMaxBufferedFrames 1", "SetMaxBufferedFrames 2", "SetMaxBufferedFrames 3",
                                        "SetMaxBufferedFrames 4"}),
              TakeCalls());
    EXPECT_EQ(&m_Stream, m_Worker->GetCurrentStream());
    EXPECT_EQ(1u, outer->GetRefCount());
    outer->Release();
    // The outer recording's call took the inner list's reference, and its replay dropped it.
    EXPECT_EQ(1u, inner->GetRefCount());
    inner->Release();
}

// A call nested past the worker's four levels indexed past its per-level arrays; it is refused, its
// values are still read so that the calling list goes on in step, and its reference is dropped.
TEST_F(DisplayListTest, CallsNestedPastTheCapacityAreRefused)
{
    constexpr int kLevels = 5;
    ThreadedDisplayList* lists[kLevels + 1] = {};
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_DlDepth"), 42.0f);
    for (int level = kLevels; level >= 1; --level)
    {
        DlRecording r;
        r.writer.Command(kGfxCmd_SetMaxBufferedFrames);
        r.writer.Value<int32_t>(level);
        // Every list has a value block, so a call that is not read would leave the caller out of step.
        r.writer.Command(kGfxCmd_SetGlobalDepthBias);
        r.Patch(GfxPatchInfo::kFloat, "_DlDepth", r.Offset());
        r.writer.Value(0.0f);
        r.writer.Value(float(level));
        if (lists[level + 1 > kLevels ? 0 : level + 1] != nullptr)
        {
            m_Client.Configure(true, true, r.context.stream, m_Worker.get());
            lists[level + 1]->Call(sheet);
        }
        r.writer.Command(kGfxCmd_SetMaxBufferedFrames);
        r.writer.Value<int32_t>(-level);
        lists[level] = r.Finish();
    }
    m_Client.Configure(true, false, &m_Stream, m_Worker.get());
    LogCapture log;
    lists[1]->Call(sheet);
    RunAll();
    std::vector<std::string> expected;
    for (int level = 1; level <= 4; ++level)
    {
        expected.push_back("SetMaxBufferedFrames " + std::to_string(level));
        expected.push_back("SetGlobalDepthBias 42 " + std::to_string(level));
    }
    for (int level = 4; level >= 1; --level)
        expected.push_back("SetMaxBufferedFrames " + std::to_string(-level));
    EXPECT_EQ(expected, TakeCalls());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Text().find("Display list nested deeper than 4 levels is not replayed\n"));
    EXPECT_EQ(&m_Stream, m_Worker->GetCurrentStream());
    for (int level = 1; level <= kLevels; ++level)
    {
        EXPECT_EQ(1u, lists[level]->GetRefCount()) << level;
        lists[level]->Release();
    }
}

// While a list is recorded or replayed, bulk data always travels inline, whatever its size.
TEST_F(DisplayListTest, BulkDataInsideAListTravelsInline)
{
    const uint32_t size = 64 * 1024;
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 13);
    ThreadedBuffer proxy(kGfxBufferTargetVertex);
    GfxBuffer* real = m_Device->CreateVertexBuffer();
    proxy.realBuffer = real;
    DlRecording r;
    r.context.stream->SetGrowStep(1024);
    r.writer.Command(kGfxCmd_UpdateBuffer);
    r.writer.Value(GfxCmdUpdateBuffer{&proxy, 0, 0, size, 0, 1});
    r.writer.BufferData(bytes.data(), size, false);
    ThreadedDisplayList* list = r.Finish();
    // More than half the recording: a stream outside a list would have streamed it.
    ASSERT_GT(size, list->GetSize() / 2);
    m_Worker->CallImmediate(list);
    const uint8_t* data = static_cast<const uint8_t*>(m_Device->lastData);
    EXPECT_TRUE(data >= list->GetData() && data + size <= list->GetData() + list->GetSize());
    EXPECT_TRUE(m_Device->lastBytes == bytes);
    list->Release();
    m_Device->DeleteBuffer(real);
}

// A list whose bytes could not be had keeps no patch, says so, and replays nothing, behind the
// render thread or at once; its references are given back.
TEST_F(DisplayListTest, AListWhoseBytesCouldNotBeHadReplaysNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a refused allocation";
#endif
    ShaderPropertySheet sheet;
    DlFillSheet(sheet, 2);
    ThreadedDisplayList* recorded = DlRecordFiveKinds(sheet);
    const std::vector<uint8_t> bytes(recorded->GetData(), recorded->GetData() + recorded->GetSize());
    recorded->Release();
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            DlRecording r;
            r.Patch(GfxPatchInfo::kVector, "_DlColor", 4);
            // A size no allocation can give: the bytes are never read.
            ThreadedDisplayList* list =
                TAVLO_NEW(ThreadedDisplayList, kMemGfxThread)(bytes.data(), size_t(1) << 40, r.context);
            const GfxPatchInfo& patches = list->GetPatchableData().patchInfo;
            if (list->GetData() != nullptr || list->GetSize() != 0)
                return 2;
            if (!patches.IsEmpty() || !patches.lostPatch || patches.GetBlockBytes(GfxPatchInfo::kVector) != 0)
                return 3;
            list->Call(sheet);
            RunAll();
            if (!TakeCalls().empty() || m_Worker->GetNestingLevel() != 0 || list->GetRefCount() != 1)
                return 4;
            m_Client.Configure(false, false, nullptr, m_Worker.get());
            list->Call(sheet);
            if (!TakeCalls().empty() || m_Worker->GetNestingLevel() != 0 || list->GetRefCount() != 1)
                return 5;
            list->Release();
            return 0;
        });
    ASSERT_NE(-1, result) << "the ceiling could not be set";
    EXPECT_EQ(0, result);
}

// A patch its list cannot hold is not counted in the call's value block, and the loss is reported
// until the next reset: a list recorded with it is not kept.
TEST(GfxPatchInfoTest, APatchTheListCannotHoldLeavesTheTotalsAndIsReported)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a refused allocation";
#endif
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        []
        {
            GfxPatchInfo info;
            GfxPatch patch;
            patch.arraySize = 3;
            if (!info.AddPatch(GfxPatchInfo::kTexture, patch))
                return 2;
            // The list doubles: 4M patches of 24 bytes do not fit in the ceiling.
            for (uint32_t i = 0; i < (4u << 20); ++i)
            {
                if (info.AddPatch(GfxPatchInfo::kVector, patch))
                    continue;
                const size_t held = info.patches[GfxPatchInfo::kVector].size();
                if (held == 0 || held != i)
                    return 3;
                if (info.totals[GfxPatchInfo::kVector] != held * 3 ||
                    info.GetBlockBytes(GfxPatchInfo::kVector) != held * 48)
                    return 4;
                if (info.totals[GfxPatchInfo::kTexture] != 1 || !info.lostPatch)
                    return 5;
                info.Reset();
                if (info.lostPatch || !info.IsEmpty() || info.totals[GfxPatchInfo::kVector] != 0)
                    return 6;
                // Room again: the next patch is held and counted.
                if (!info.AddPatch(GfxPatchInfo::kVector, patch) || info.totals[GfxPatchInfo::kVector] != 3)
                    return 7;
                return 0;
            }
            return 8; // the list never failed to grow
        });
    ASSERT_NE(-1, result) << "the ceiling could not be set";
    EXPECT_EQ(0, result);
}
