// The global constant-buffer names exist from static construction on and are the identifiers a
// later lookup of the same text gives.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/ConstantBuffers.h"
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
