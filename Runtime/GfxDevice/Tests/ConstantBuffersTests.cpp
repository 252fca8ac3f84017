// The global constant-buffer names exist from static construction on and are the identifiers a
// later lookup of the same text gives; queued property additions merge into a sheet's runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ConstantBuffers.h"
#include "Runtime/GfxDevice/DynamicPropertySheet.h"
#include "Tests/Support/RuntimeStartup.h"

class GlobalConstantBuffersTest : public RuntimeStartupTest
{
};

TEST_F(GlobalConstantBuffersTest, NamesAreTheIdentifiersOfTheirTexts)
{
    struct Case
    {
        const Lumivex::FastPropertyName& name;
        const char* text;
    };
    const Case cases[] = {
        {StereoGlobalsConstantBuffer::kShaderPropertyName, "TavloStereoGlobals"},
        {StereoGlobalsConstantBuffer::kInternalStereoPropertyName, "TavloStereoGlobals_LeftRight"},
        {StereoEyeIndexConstantBuffer::kShaderPropertyName, "TavloStereoEyeIndex"},
        {StereoEyeIndexConstantBuffer::kInternalStereoPropertyNames[0], "TavloEyeIndex_Left"},
        {StereoEyeIndexConstantBuffer::kInternalStereoPropertyNames[1], "TavloEyeIndex_Right"},
        {DrawCallInfoConstantBuffer::kShaderPropertyName, "TavloDrawCallInfo"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.name.IsValid()) << c.text;
        EXPECT_STREQ(c.text, c.name.GetName());
        EXPECT_TRUE(Lumivex::FastPropertyName(c.text) == c.name) << c.text;
    }
    EXPECT_FALSE(StereoEyeIndexConstantBuffer::kInternalStereoPropertyNames[0] ==
                 StereoEyeIndexConstantBuffer::kInternalStereoPropertyNames[1]);
}

namespace
{
using FastName = Lumivex::FastPropertyName;

// Every property in position order, as "name=value" (the first float of its value).
std::vector<std::string> Listing(const ShaderPropertySheet& sheet)
{
    std::vector<std::string> out;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        out.push_back(std::string(sheet.GetName(i).GetName()) + "=" + std::to_string(int(*sheet.GetFloatValue(i))));
    return out;
}

std::vector<int> RunStarts(const ShaderPropertySheet& sheet)
{
    std::vector<int> out;
    for (int t = 0; t <= ShaderPropertySheet::kTypeCount; ++t)
        out.push_back(sheet.GetRunStart(t));
    return out;
}

void Queue(DynamicPropertySheet& sheet, const char* name, ShaderPropertySheet::PropertyType kind, float value)
{
    const uint32_t bytes = kind == ShaderPropertySheet::kFloat    ? 4
                           : kind == ShaderPropertySheet::kMatrix ? 64
                           : kind == ShaderPropertySheet::kBuffer ? 4
                                                                  : 16;
    uint8_t* out = sheet.QueueProperty(FastName(name), kind, bytes);
    ASSERT_NE(nullptr, out);
    memset(out, 0, bytes);
    memcpy(out, &value, 4);
}
} // namespace

TEST_F(GlobalConstantBuffersTest, QueuedPropertiesJoinTheEndOfTheirRunsOnFlush)
{
    DynamicPropertySheet sheet(kMemShader);
    sheet.SetFloat(FastName("f0"), 1.0F);
    sheet.SetVector(FastName("v0"), Vector4f(2, 0, 0, 0));
    sheet.SetMatrix(FastName("m0"), Matrix4x4f::identity);
    sheet.SetComputeBuffer(FastName("b0"), ComputeBufferID(4));
    const std::vector<std::string> before = Listing(sheet);
    const std::vector<int> runs = RunStarts(sheet);

    sheet.FlushQueue(); // nothing queued: nothing changes
    EXPECT_EQ(before, Listing(sheet));
    EXPECT_EQ(runs, RunStarts(sheet));

    // Only the last run: no existing entry moves.
    Queue(sheet, "b1", ShaderPropertySheet::kBuffer, 0.0F);
    EXPECT_EQ(-1, sheet.FindProperty(FastName("b1"), ShaderPropertySheet::kBuffer)); // not before the flush
    sheet.FlushQueue();
    std::vector<std::string> expected = before;
    expected.push_back("b1=0");
    EXPECT_EQ(expected, Listing(sheet));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 3, 5}), RunStarts(sheet));

    // Mixed kinds: each run gains its entries at its end in queue order, later runs move up.
    Queue(sheet, "v1", ShaderPropertySheet::kVector, 5.0F);
    Queue(sheet, "f1", ShaderPropertySheet::kFloat, 6.0F);
    Queue(sheet, "m1", ShaderPropertySheet::kMatrix, 7.0F);
    Queue(sheet, "v2", ShaderPropertySheet::kVector, 8.0F);
    Queue(sheet, "f2", ShaderPropertySheet::kFloat, 9.0F);
    EXPECT_EQ(5u, sheet.GetQueuedCount());
    sheet.FlushQueue();
    EXPECT_EQ(0u, sheet.GetQueuedCount());
    EXPECT_EQ(
        (std::vector<std::string>{"f0=1", "f1=6", "f2=9", "v0=2", "v1=5", "v2=8", "m0=1", "m1=7", "b0=0", "b1=0"}),
        Listing(sheet));
    EXPECT_EQ((std::vector<int>{0, 3, 6, 8, 8, 10}), RunStarts(sheet));
    EXPECT_EQ(4, *sheet.GetBufferValue(sheet.FindProperty(FastName("b0"), ShaderPropertySheet::kBuffer)));
    EXPECT_FLOAT_EQ(8.0F, sheet.GetVectorValue(sheet.FindProperty(FastName("v2"), ShaderPropertySheet::kVector))->x);

    // A value that would pass what a descriptor addresses is refused and not queued.
    EXPECT_EQ(nullptr, sheet.QueueProperty(FastName("huge"), ShaderPropertySheet::kVector, 0x100000));
    EXPECT_EQ(0u, sheet.GetQueuedCount());
}
