/*
 * Checks how process-wide shader state is filled, reset and searched, and how packed combiner
 * descriptors are unpacked. Tests that touch builtin values run on a null device that the fixture
 * makes the current one, since UpdateGlobalShaderProperties and the builtin lookups work through
 * that device's value store. The lookup tests fill a local and a global sheet, then check both the
 * value found and the PropertyLocation that tells which source supplied it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/TextureCombiner.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Lumivex::shaderprops::PropertyLocation;

// SetGfxDevice receives a pointer to a member, so TearDown has to clear it before the fixture and
// its device are destroyed.
struct DeviceTest : testing::Test
{
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }

    // Goes from name to number to stored value, so a wrong name table and a wrong value both show
    // up in the test that asks.
    const Vector4f& Vector(const char* name)
    {
        int number = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &number)) << name;
        return m_Device.GetBuiltinParamValues().GetVectorParam(number);
    }

    NullGfxDevice m_Device;
};

using GlobalShaderStateTest = DeviceTest;

TEST_F(GlobalShaderStateTest, TimeValuesFollowTheGivenTime)
{
    UpdateGlobalShaderProperties(2.0f);
    // At time t the four parts are t/20, t, 2t and 3t, so t = 2 gives 0.1, 2, 4 and 6.
    EXPECT_EQ(Vector4f(0.1f, 2.0f, 4.0f, 6.0f), Vector("_Time"));
    // Sine here and cosine below are taken at t/8, t/4, t/2 and t.
    EXPECT_EQ(Vector4f(std::sin(0.25f), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f)), Vector("_SinTime"));
    EXPECT_EQ(Vector4f(std::cos(0.25f), std::cos(0.5f), std::cos(1.0f), std::cos(2.0f)), Vector("_CosTime"));
    const float pi = 3.14159274f;
    // The multiples t, 2t, 3t and 4t are each wrapped at pi: 8 leaves 8 - 2·pi, about 1.717.
    EXPECT_EQ(Vector4f(std::fmod(2.0f, pi), std::fmod(4.0f, pi), std::fmod(6.0f, pi), std::fmod(8.0f, pi)),
              Vector("_PiTime"));
    // No time manager: a delta of 0, held at the lower bound.
    EXPECT_EQ(Vector4f(0.005f, 200.0f, 0.005f, 200.0f), Vector("tavlo_DeltaTime"));
}

TEST(GlobalShaderState, InitialisesOnceUntilCleanedUp)
{
    // An earlier test may have left the library initialised; cleaning up makes the next
    // InitLumivex a first call whatever ran before.
    CleanupLumivex();
    Lumivex::g_GlobalMaximumShaderLOD = 100;
    // The result tells whether initialisation had already been done: false on the first call, true
    // on the second.
    EXPECT_FALSE(InitLumivex());
    EXPECT_EQ(2147483647, Lumivex::g_GlobalMaximumShaderLOD);
    Lumivex::g_GlobalMaximumShaderLOD = 100;
    EXPECT_TRUE(InitLumivex());
    EXPECT_EQ(100, Lumivex::g_GlobalMaximumShaderLOD); // only the first call resets it
    CleanupLumivex();
    EXPECT_FALSE(IsLumivexInitialized());

    Lumivex::ClearParserStateStack();
    // Made-up addresses with no object behind them. The stack only has to hand them back in
    // reverse order, so nothing here may dereference them.
    auto* a = reinterpret_cast<Lumivex::SerializedShaderState*>(uintptr_t(16));
    auto* b = reinterpret_cast<Lumivex::SerializedShaderState*>(uintptr_t(32));
    Lumivex::PushParserState(a);
    Lumivex::PushParserState(b);
    EXPECT_EQ(2, Lumivex::ParserStateStackSize());
    EXPECT_EQ(b, Lumivex::TopParserState());
    EXPECT_EQ(b, Lumivex::PopParserState());
    EXPECT_EQ(a, Lumivex::PopParserState());
    // Capturing starts after the two valid pops, so the single line counted below belongs to the
    // pop from the empty stack.
    LogCapture log;
    EXPECT_EQ(nullptr, Lumivex::PopParserState());
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(LastParsedShaderName()->empty());
}

using ShaderPropertyLookupTest = DeviceTest;

TEST_F(ShaderPropertyLookupTest, LocalThenGlobalThenBuiltinOrDefault)
{
    ShaderPropertySheet local, global;
    const Lumivex::FastPropertyName onlyGlobal("_OnlyGlobal"), both("_Both"), nowhere("_Nowhere");
    // Set first so that _OnlyGlobal comes second among the floats and its expected index is 1
    // rather than 0.
    global.SetFloat(Lumivex::FastPropertyName("_Other"), 1.0f);
    global.SetFloat(onlyGlobal, 7.0f);
    global.SetFloat(both, 8.0f);
    local.SetFloat(both, 9.0f);

    PropertyLocation location;
    auto found = Lumivex::shaderprops::GetFloat(local, global, onlyGlobal, location);
    EXPECT_EQ(7.0f, *found.value);
    EXPECT_EQ(PropertyLocation::kGlobal, location.kind);
    EXPECT_EQ(1, location.index); // its position in the global sheet's float run
    found = Lumivex::shaderprops::GetFloat(local, global, both, location);
    EXPECT_EQ(9.0f, *found.value);
    EXPECT_EQ(PropertyLocation::kLocal, location.kind);

    // A name found nowhere still yields a readable value: one zero vector, or the identity for a
    // matrix. The index is -1 because no stored entry exists.
    auto vector = Lumivex::shaderprops::GetVector(local, global, nowhere, location);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), *vector.value);
    EXPECT_EQ(1, vector.count);
    EXPECT_EQ(PropertyLocation::kDefault, location.kind);
    EXPECT_EQ(-1, location.index);
    // A default-constructed name is reported as kNoName, distinct from kDefault, which means a
    // real name without a value.
    Lumivex::FastPropertyName none;
    Lumivex::shaderprops::GetVector(local, global, none, location);
    EXPECT_EQ(PropertyLocation::kNoName, location.kind);
    auto matrix = Lumivex::shaderprops::GetMatrix(local, global, nowhere, location);
    EXPECT_EQ(1.0f, matrix.value[0]);
    EXPECT_EQ(1.0f, matrix.value[15]);

    // Builtin values are kept by the device, so they need this update before being read; the y
    // part of _Time is the plain time, 2.
    UpdateGlobalShaderProperties(2.0f);
    const Lumivex::FastPropertyName time("_Time");
    ASSERT_TRUE(time.IsBuiltinVector());
    vector = Lumivex::shaderprops::GetVector(local, global, time, location);
    EXPECT_EQ(PropertyLocation::kBuiltin, location.kind);
    EXPECT_EQ(time.BuiltinIndex(), location.index);
    EXPECT_EQ(2.0f, vector.value->y);

    // Buffers: a local buffer 0 stands aside for the global one.
    const Lumivex::FastPropertyName buffer("_Buffer");
    local.SetComputeBuffer(buffer, 0);
    global.SetComputeBuffer(buffer, 42);
    EXPECT_EQ(42u, *Lumivex::shaderprops::GetComputeBuffer(local, global, buffer, location));
    EXPECT_EQ(PropertyLocation::kGlobal, location.kind);
    EXPECT_EQ(0u, *Lumivex::shaderprops::GetComputeBuffer(local, global, none, location));
    EXPECT_EQ(PropertyLocation::kNoName, location.kind);
}

TEST_F(ShaderPropertyLookupTest, ATextureOfTheWrongDimensionFallsBackThroughItsDefaultName)
{
    const Lumivex::FastPropertyName white("white");
    ASSERT_TRUE(white.IsBuiltinTexEnv());
    // This reference stays in use: changing device.texDim further down changes what the lookup
    // finds under "white".
    BuiltinTexEnv& device = m_Device.GetBuiltinParamValues().GetWritableTexEnvParam(white.BuiltinIndex());
    device.textureID = 77;
    device.texDim = kTexDim2D;

    ShaderPropertySheet local, global;
    const Lumivex::FastPropertyName name("_MainTex");
    local.SetTextureWithNoAuxiliaryProperties(name, TextureID(5), kTexDimCUBE, 0);
    const uint32_t offset = local.GetOrCreateTextureProperty(name);
    // The property is copied, changed and stored back whole, so cube texture 5 stays while its
    // default name becomes "white".
    ShaderPropertySheet::TextureProperty property =
        *local.GetTextureProperty(local.FindProperty(name, ShaderPropertySheet::kTexture));
    property.texEnv.m_DefaultName = white.index;
    local.SetTextureProperty(name, property);

    PropertyLocation location;
    // The local texture is a cube map and 2D is asked for, so the lookup moves on to the default
    // name and finds device texture 77.
    const Lumivex::TexEnv* env = Lumivex::shaderprops::GetTexEnv(local, global, name, kTexDim2D, location);
    EXPECT_EQ(77, env->m_TextureID);
    EXPECT_EQ(PropertyLocation::kBuiltin, location.kind);
    EXPECT_EQ(white.BuiltinIndex(), location.index);
    // Asked for any dimension the cube map itself is usable.
    env = Lumivex::shaderprops::GetTexEnv(local, global, name, kTexDimAny, location);
    EXPECT_EQ(5, env->m_TextureID);
    EXPECT_EQ(PropertyLocation::kLocal, location.kind);
    EXPECT_EQ(int32_t(offset), location.index);

    // Without a usable "white", the global sheet, then the default binding of the dimension.
    device.texDim = kTexDim3D;
    global.SetTextureWithNoAuxiliaryProperties(name, TextureID(6), kTexDim2D, 0);
    env = Lumivex::shaderprops::GetTexEnv(local, global, name, kTexDim2D, location);
    EXPECT_EQ(6, env->m_TextureID);
    EXPECT_EQ(PropertyLocation::kGlobal, location.kind);
    ShaderPropertySheet empty;
    // With no global entry either, the result is texture 0 carrying the requested dimension.
    env = Lumivex::shaderprops::GetTexEnv(local, empty, name, kTexDim2D, location);
    EXPECT_EQ(PropertyLocation::kDefault, location.kind);
    EXPECT_EQ(0, env->m_TextureID);
    EXPECT_EQ(kTexDim2D, env->m_TexDim);
}

TEST(TextureCombiner, DescriptorsDecodeWithAndWithoutAThirdArgument)
{
    struct Case
    {
        uint32_t descriptor;
        combiner::Operation operation;
        combiner::Source sources[3];
        combiner::Operand operands[3];
        int scale;
    };
    // The two rows with bit 15 set yield a third source and operand. In the two with it clear,
    // those come out as 0 and the second-lowest byte is the operation (0x7F gives 127). The top
    // byte is the scale: 0xFF gives 255.
    const Case cases[] = {
        {0x01020304u, 3, {2, 0, 0}, {0, 1, 0}, 1},
        {0x0000A100u, 8, {0, 0, 1}, {0, 0, 1}, 0},
        {0x00008A00u, 5, {0, 0, 2}, {0, 0, 3}, 0},       // bits 11-12 give operand 3
        {0xFF4D7F2Bu, 127, {1, 3, 0}, {19, 10, 0}, 255}, // every field at once
    };
    for (const Case& c : cases)
    {
        // No row expects -1, so an output that the decoder leaves unwritten fails the comparison.
        combiner::Operation operation = -1;
        combiner::Source sources[3] = {-1, -1, -1};
        combiner::Operand operands[3] = {-1, -1, -1};
        int scale = -1;
        combiner::DecodeTextureCombinerDescriptor(c.descriptor, operation, sources, operands, scale);
        EXPECT_EQ(c.operation, operation) << std::hex << c.descriptor;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(c.sources[i], sources[i]) << std::hex << c.descriptor << " " << i;
            EXPECT_EQ(c.operands[i], operands[i]) << std::hex << c.descriptor << " " << i;
        }
        EXPECT_EQ(c.scale, scale);
    }
}
} // namespace
