/*
 * Checks the defaults, stored layout and reading of a shader's render state block and of its tag
 * map. StateVersion1 and NoTags stand for stored data of another shape and are read through
 * SafeReadAs into the current types. The full round trip uses the plain, swapped and safe readers
 * with one shared check. Parameter names and tags are stored as text and turned back into numbers
 * from process-wide registries, so expected numbers are looked up at run time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "Runtime/Shaders/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"

namespace Lumivex
{
namespace
{
// A state block as the first stored version held it: one loose blend state, no render targets.
struct StateVersion1
{
    TavloStr m_Name = "Old";
    // The seven blend values are all different, so a value that lands in the wrong field of the
    // render target is noticed.
    SerializedShaderFloatValue srcBlend{5.0f}, destBlend{10.0f}, srcBlendAlpha{2.0f}, destBlendAlpha{3.0f},
        blendOp{1.0f}, blendOpAlpha{4.0f}, colMask{7.0f};
    SerializedShaderFloatValue zTest{4.0f};

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current state stores version 2, so this number is what sets the loose blend fields
        // apart from the per-target ones.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zTest, "zTest");
    }
};

// A record holding a tag map under another key, so that "tags" is absent.
struct NoTags
{
    int other = 3;
    // It shares the tag map's type name, so the absent field is the only difference the reader
    // meets.
    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(other, "other");
    }
};

void ExpectBlendDefaults(const SerializedShaderRTBlendState& blend)
{
    EXPECT_EQ(1.0f, blend.srcBlend.val);
    EXPECT_EQ(0.0f, blend.destBlend.val);
    EXPECT_EQ(1.0f, blend.srcBlendAlpha.val);
    EXPECT_EQ(0.0f, blend.destBlendAlpha.val);
    EXPECT_EQ(15.0f, blend.colMask.val);
    // An index of -1 means the value has no parameter name and its number is used as it stands.
    EXPECT_EQ(-1, blend.srcBlend.name.index);
}

TEST(SerializedShaderState, StartsWithEveryValueSet)
{
    // The fog mode, program identifier and level of detail started unset, and the pass's programs
    // took whatever the memory held as their program identifier.
    alignas(SerializedShaderState) unsigned char storage[sizeof(SerializedShaderState)];
    // The storage is filled with a non-zero pattern first, so a member the constructor forgets
    // shows up as garbage rather than as an accidental zero.
    memset(storage, 0x5A, sizeof(storage));
    SerializedShaderState* state = new (storage) SerializedShaderState();
    EXPECT_EQ(0, state->fogMode);
    EXPECT_EQ(-1, state->gpuProgramID);
    EXPECT_EQ(0, state->m_LOD);
    EXPECT_FALSE(state->lighting);
    EXPECT_FALSE(state->rtSeparateBlend);
    for (const SerializedShaderRTBlendState& blend : state->rtBlend)
        ExpectBlendDefaults(blend);
    // The object was built in place in a local buffer, so its destructor has to be called by hand
    // and nothing is freed.
    state->~SerializedShaderState();
}

TEST(SerializedShaderState, FirstVersionBlendGoesToRenderTargetZero)
{
    StateVersion1 old;
    SerializedShaderState state;
    // Set beforehand so that the false expected below shows the conversion clearing it, not just a
    // default left alone.
    state.rtSeparateBlend = true;
    SafeReadAs(old, state);
    EXPECT_EQ("Old", state.m_Name);
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    EXPECT_EQ(2.0f, state.rtBlend[0].srcBlendAlpha.val);
    EXPECT_EQ(3.0f, state.rtBlend[0].destBlendAlpha.val);
    EXPECT_EQ(1.0f, state.rtBlend[0].blendOp.val);
    EXPECT_EQ(4.0f, state.rtBlend[0].blendOpAlpha.val);
    EXPECT_EQ(7.0f, state.rtBlend[0].colMask.val);
    EXPECT_FALSE(state.rtSeparateBlend);
    // The loose blend belongs to target 0 alone; targets from 1 up must not receive a copy of it.
    for (int i = 1; i < kMaxRenderTargets; ++i)
        ExpectBlendDefaults(state.rtBlend[i]);
    EXPECT_EQ(4.0f, state.zTest.val);
    EXPECT_EQ(-1, state.gpuProgramID) << "absent from the stored data: the default stands";
}

TEST(SerializedShaderState, RoundTripsInEveryTransfer)
{
    SerializedShaderState state;
    state.m_Name = "Main";
    state.rtSeparateBlend = true;
    // The changed values are spread over a middle and the last render target, nested stencil and
    // fog values and plain numbers, so a skipped or misplaced group of fields is caught.
    state.rtBlend[3].destBlend.val = 6.0f;
    state.rtBlend[7].colMask.name.Init("_G10ColorMask");
    state.zWrite.val = 1.0f;
    state.culling.name.Init("_G10Cull");
    state.stencilOpBack.zFail.val = 2.0f;
    state.fogColor.w.val = 0.5f;
    state.fogColor.name.Init("_G10Fog");
    state.fogMode = 3;
    state.gpuProgramID = 77;
    state.m_LOD = 300;
    state.lighting = true;
    state.m_Tags.tags[shadertag::GetShaderTagID("G10Queue")] = shadertag::GetShaderTagID("Geometry");

    // Takes the state by reference because the name indices it compares with were assigned when
    // the names were initialised, and are not fixed numbers.
    auto check = [&](const SerializedShaderState& read)
    {
        EXPECT_EQ("Main", read.m_Name);
        EXPECT_TRUE(read.rtSeparateBlend);
        EXPECT_EQ(6.0f, read.rtBlend[3].destBlend.val);
        EXPECT_EQ(state.rtBlend[7].colMask.name.index, read.rtBlend[7].colMask.name.index);
        EXPECT_EQ(1.0f, read.zWrite.val);
        EXPECT_EQ(state.culling.name.index, read.culling.name.index);
        EXPECT_EQ(-1, read.zTest.name.index) << "\"<noninit>\" reads as no name";
        EXPECT_EQ(2.0f, read.stencilOpBack.zFail.val);
        EXPECT_EQ(0.5f, read.fogColor.w.val);
        EXPECT_EQ(state.fogColor.name.index, read.fogColor.name.index);
        EXPECT_EQ(3, read.fogMode);
        EXPECT_EQ(77, read.gpuProgramID);
        EXPECT_EQ(300, read.m_LOD);
        EXPECT_TRUE(read.lighting);
        EXPECT_EQ(state.m_Tags.tags, read.m_Tags.tags);
    };
    SerializedShaderState plain, swapped, safe;
    ReadStreamedInto<false>(plain, WriteStreamed<false>(state));
    ReadStreamedInto<true>(swapped, WriteStreamed<true>(state));
    // Unlike the two streamed reads, this one matches fields by means of the stored layout.
    SafeReadAs(state, safe);
    check(plain);
    check(swapped);
    check(safe);

    const std::vector<uint8_t> bytes = WriteStreamed<false>(state.zTest);
    // The constant's name is written as the text "<noninit>": 4 bytes of value, 4 of count, 9 + 3.
    ASSERT_EQ(20u, bytes.size());
    // Offset 8 skips the 4 bytes of value and the 4 bytes of text length.
    EXPECT_EQ(0, memcmp(bytes.data() + 8, "<noninit>", 9));
}

TEST(SerializedShaderState, StoredLayoutCarriesVersionTwoAndFieldOrder)
{
    SerializedShaderState state;
    const TypeTree tree = StoredLayoutOf(state);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(2, root.GetNode()->m_Version);
    std::string names;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        names += std::string(child.Name()) + " ";
    // The blend states appear as eight fields with numbered names instead of one array, and keep
    // the place before rtSeparateBlend.
    EXPECT_EQ("m_Name rtBlend0 rtBlend1 rtBlend2 rtBlend3 rtBlend4 rtBlend5 rtBlend6 rtBlend7 rtSeparateBlend zTest "
              "zWrite culling offsetFactor offsetUnits alphaToMask stencilOp stencilOpFront stencilOpBack "
              "stencilReadMask stencilWriteMask stencilRef fogStart fogEnd fogDensity fogColor fogMode gpuProgramID "
              "m_Tags m_LOD lighting ",
              names);
}

TEST(SerializedShaderState, TagPairRegistersValueBeforeTagAndKeepsHeldEntries)
{
    const int before = shadertag::GetShaderTagID("G10HeldTag");
    SerializedTagMap stored;
    stored.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID("ForwardBase");
    std::vector<uint8_t> bytes = WriteStreamed<false>(stored);

    // A stored map with one pair whose names are new to the registry.
    std::map<TavloStr, TavloStr> names{{"G10RenderType", "G10Opaque"}};
    std::vector<uint8_t> fresh;
    {
        MemoryBlockWriter cacher(64);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        writer.Transfer(names, "tags");
        // The write has to be completed before the bytes are taken from the cacher.
        writer.GetCachedWriter().CompleteWriting();
        fresh = cacher.Bytes();
    }
    SerializedTagMap read;
    read.tags[before] = before;
    // Registering a probe gives the newest number, so new names continue from there. If the probe
    // got 50, the value "G10Opaque" would become 51 and the tag "G10RenderType" 52.
    const int next = shadertag::GetShaderTagID("G10Probe") + 1;
    ReadStreamedInto<false>(read, fresh);
    const int value = shadertag::GetShaderTagID("G10Opaque");
    const int tag = shadertag::GetShaderTagID("G10RenderType");
    EXPECT_EQ(next, value);
    EXPECT_EQ(next + 1, tag);
    EXPECT_EQ(value, read.tags[tag]);
    EXPECT_EQ(before, read.tags[before]) << "the map is not emptied before reading";

    // Letter case: "LIGHTMODE" is the registry's own form.
    SerializedTagMap other;
    ReadStreamedInto<false>(other, bytes);
    // Tags are registered without regard to letter case: "LightMode" and "LIGHTMODE" share a
    // number, and writing the map gives the upper-case text.
    EXPECT_EQ(shadertag::GetShaderTagID("LIGHTMODE"), other.tags.begin()->first);
    const std::vector<uint8_t> again = WriteStreamed<false>(other);
    EXPECT_NE(again.end(), std::search(again.begin(), again.end(), "LIGHTMODE", "LIGHTMODE" + 9));

    // Under the safe reader an absent "tags" field leaves the map as it was.
    NoTags noTags;
    SerializedTagMap kept;
    kept.tags[before] = tag;
    SafeReadAs(noTags, kept);
    // The size is checked first because the index operator on the next line would add an absent
    // key by itself.
    ASSERT_EQ(1u, kept.tags.size());
    EXPECT_EQ(tag, kept.tags[before]);
}
} // namespace
} // namespace Lumivex
