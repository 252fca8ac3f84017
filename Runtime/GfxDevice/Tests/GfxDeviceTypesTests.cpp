/*
 * Checks two small value types. A ChannelAssigns is bound step by step, with its source map,
 * target map and per-target lookup read after the steps, and typed object handles are checked for
 * null, reset and compile-time separation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
TEST(ChannelAssignsTest, SourceMapIsTheFirstWordAndLaterBindingsReplace)
{
    ChannelAssigns channels;
    EXPECT_TRUE(channels.IsEmpty());
    channels.Bind(kShaderChannelNormal, 2);
    uint32_t firstWord = 0;
    std::memcpy(&firstWord, &channels, sizeof(firstWord));
    EXPECT_EQ(0x2u, firstWord);
    EXPECT_EQ(kShaderChannelNormal, channels.GetSourceForTarget(2));
    channels.Bind(kShaderChannelTexCoord1, 2);
    // Rebinding target 2 changes its lookup but keeps the earlier source bit: 0x2 for the normal
    // plus 0x10 gives 0x12.
    EXPECT_EQ(0x12u, channels.GetSourceMap());
    EXPECT_EQ(kShaderChannelTexCoord1, channels.GetSourceForTarget(2));
    // A target of -1 marks the source as used without adding a target, so the target map stays at
    // bit 2, 0x4.
    channels.Bind(kShaderChannelVertex, -1);
    EXPECT_EQ(0x13u, channels.GetSourceMap());
    EXPECT_EQ(0x4u, channels.GetTargetMap());
    EXPECT_EQ(-1, channels.GetSourceForTarget(0));
    EXPECT_EQ(-1, channels.GetSourceForTarget(ChannelAssigns::kVertexComponentCount));
}

TEST(ObjectHandleTest, NullIsNoneAndKindsStayApart)
{
    int value = 0;
    ComputeProgramHandle program(&value);
    ConstantBufferHandle buffer;
    EXPECT_TRUE(program.IsValid());
    EXPECT_FALSE(buffer.IsValid());
    static_assert(!std::is_convertible_v<ComputeProgramHandle, ConstantBufferHandle>);
    static_assert(!std::is_convertible_v<RenderSurfaceHandle, ComputeProgramHandle>);
    static_assert(!std::is_convertible_v<RenderSurfaceBase*, RenderSurfaceHandle>);
    RenderSurfaceHandle surface = nullptr;
    EXPECT_FALSE(surface.IsValid());
    EXPECT_TRUE(surface == nullptr);
    program.Reset();
    EXPECT_EQ(ComputeProgramHandle(), program);
}
} // namespace
