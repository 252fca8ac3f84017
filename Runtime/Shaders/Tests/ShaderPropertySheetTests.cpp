/*
 * Checks that a property sheet stores, finds, copies, blends, hashes and serializes shader values
 * correctly, and that the shared pass context starts, copies and shuts down as expected. Most
 * tests fill a sheet through its setters, look a name up to get a position, then read the value or
 * descriptor at that position. A position is valid only until an insertion shifts the runs, so
 * tests look names up again after adding properties. The fixture lends them one sheet, a log
 * capture for the expected error texts, and a temporary swap of the global player settings where
 * the colour space matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/SerializedShaderProperties.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

using Lumivex::FastPropertyName;

namespace
{
// Two names built from equal text compare equal, which lets a test build a name again at each use
// instead of keeping it in a variable.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Player settings in the given colour space for the length of a test.
class ShaderPropertySheetTest : public LogCaptureTest
{
protected:
    // The first call creates the settings object and installs it in the manager context; later
    // calls in the same test only change its colour space. The conversion happens when a value is
    // set, so call this before the setter whose result is being checked.
    void UseColorSpace(int colorSpace)
    {
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<PlayerSettings*>(
                Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
            m_Settings->Reset();
            // The previous manager must be read before the slot is overwritten, otherwise TearDown
            // would have nothing to put back.
            m_Saved = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        }
        m_Settings->SetColorSpace(colorSpace);
    }
    void TearDown() override
    {
        // A null pointer means the test never called UseColorSpace, so the context was not touched
        // and there is nothing to undo.
        if (m_Settings != nullptr)
        {
            // The old pointer goes back first, so the context never refers to the destroyed
            // settings object.
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Saved);
            DestroySingleObject(m_Settings);
        }
    }

    // The message of a captured line, without the console's origin trailer.
    std::string Message(size_t line) const
    {
        // A line that was not logged makes at() throw, which fails the test instead of reading
        // past the end. With no newline in the text, find gives npos and substr returns the whole
        // line.
        const std::string text = m_Log.Lines().at(line).text;
        return text.substr(0, text.find('\n'));
    }

    // Owned by the fixture from the first UseColorSpace call until TearDown, and doubles as the
    // flag that the context was swapped.
    PlayerSettings* m_Settings = nullptr;
    // The manager that was installed before the swap. It is only borrowed and goes back unchanged.
    Object* m_Saved = nullptr;
    ShaderPropertySheet m_Sheet;
};

// Follows a gamma-marked value both ways: converted to linear on the way in, and back to sRGB by
// the matching getter. The same values without the mark, or in gamma space, must stay untouched.
TEST_F(ShaderPropertySheetTest, GammaMarkedValuesAreStoredLinearAndReadBack)
{
    UseColorSpace(kLinearColorSpace);
    struct Case
    {
        float value;
        float stored;
    };
    // One case for each branch of the curve. 0.04 lies on the straight part near black and gives
    // about 0.0031, 0.5 lies on the power part and gives about 0.214, 1 stays exactly 1, and 2 is
    // above the sRGB range and uses a plain 2.2 power, about 4.59.
    const Case cases[] = {{0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)},
                          {1.0f, 1.0f},
                          {2.0f, std::pow(2.0f, 2.2f)},
                          {0.04f, 0.04f / 12.92f}};
    for (const Case& c : cases)
    {
        // The value becomes part of the name, as in "_Gamma0.500000", so each case adds a property
        // of its own and does not overwrite the one before.
        const FastPropertyName name = Name(("_Gamma" + std::to_string(c.value)).c_str());
        m_Sheet.SetFloat(name, c.value, ShaderPropertySheet::kSetFlagGammaSpace);
        const int position = m_Sheet.FindProperty(name, ShaderPropertySheet::kFloat);
        ASSERT_LE(0, position);
        EXPECT_FLOAT_EQ(c.stored, *m_Sheet.GetFloatValue(position)) << c.value;
        // The tolerance grows with values above 1, because the round-trip error of a float is
        // relative to its size.
        EXPECT_NEAR(c.value, m_Sheet.GetFloatValueInsRGBSpace(position), 1e-5f * std::max(1.0f, c.value)) << c.value;
    }
    EXPECT_NEAR(0.2140f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-4f);

    m_Sheet.SetVector(Name("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), ShaderPropertySheet::kSetFlagGammaSpace);
    const Vector4f* color = m_Sheet.GetVectorValue(m_Sheet.FindProperty(Name("_Color"), ShaderPropertySheet::kVector));
    EXPECT_NEAR(0.2140f, color->x, 1e-4f);
    EXPECT_NEAR(0.2140f, color->z, 1e-4f);
    // The fourth component is alpha, which is not a colour intensity and so stays at exactly 0.5.
    EXPECT_EQ(0.5f, color->w);

    m_Sheet.SetFloat(Name("_Plain"), 0.5f);
    const int plain = m_Sheet.FindProperty(Name("_Plain"), ShaderPropertySheet::kFloat);
    EXPECT_EQ(0.5f, *m_Sheet.GetFloatValue(plain));
    // The same getter that undid the conversion above returns this value as it is, so the sheet
    // has to remember for each property whether it was marked.
    EXPECT_EQ(0.5f, m_Sheet.GetFloatValueInsRGBSpace(plain));

    UseColorSpace(kGammaColorSpace);
    m_Sheet.SetFloat(Name("_GammaSpace"), 0.5f, ShaderPropertySheet::kSetFlagGammaSpace);
    // In gamma space the flag causes no conversion, so the comparison can be exact.
    EXPECT_EQ(0.5f, *m_Sheet.GetFloatValue(m_Sheet.FindProperty(Name("_GammaSpace"), ShaderPropertySheet::kFloat)));
}

TEST(LinearToGamma, InvertsGammaToLinear)
{
    // The inputs cover zero, both sides of the curve's join near black, the power part, and values
    // above 1 where a different power applies.
    for (float v : {0.0f, 0.001f, 0.0031308f, 0.04f, 0.2f, 0.5f, 0.9f, 1.0f, 1.5f, 3.0f})
        EXPECT_NEAR(v, LinearToGammaSpace(GammaToLinearSpace(v)), 2e-6f * std::max(1.0f, v)) << v;
    // Negative input is clamped to zero; raising it to a fractional power would give NaN.
    EXPECT_EQ(0.0f, LinearToGammaSpace(-1.0f));
    EXPECT_EQ(1.0f, LinearToGammaSpace(1.0f));
}

// Properties are added in mixed type order to show that the position order and the value order are
// separate. Positions are grouped by type, while values stay in the order they were first added.
TEST_F(ShaderPropertySheetTest, RunsStayGroupedByTypeAndDescriptorsCarryOffsets)
{
    m_Sheet.SetVector(Name("_V1"), Vector4f(1, 2, 3, 4));
    m_Sheet.SetFloat(Name("_F1"), 5.0f);
    m_Sheet.SetComputeBuffer(Name("_B1"), 9u);
    m_Sheet.SetFloat(Name("_F2"), 6.0f);
    // Setting an existing name writes over its value in place. The count stays at 4 and the value
    // buffer does not grow.
    m_Sheet.SetFloat(Name("_F1"), 7.0f);
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
    // Entry t is where type t begins and entry t + 1 is where it ends. Floats take positions 0 and
    // 1, the vector takes 2, matrices and textures are empty at 3, and the buffer takes 3, which
    // leaves 4 as the total.
    const int expectedRuns[6] = {0, 2, 3, 3, 3, 4};
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(expectedRuns[t], m_Sheet.GetRunStart(t)) << t;
    EXPECT_EQ(Name("_F1"), m_Sheet.GetName(0));
    EXPECT_EQ(Name("_F2"), m_Sheet.GetName(1));
    // The vector was added first and fills bytes 0 to 15, so _F1 begins at 16 even though it now
    // has position 0.
    EXPECT_EQ(16u, ShaderPropertySheet::GetOffset(m_Sheet.GetDescriptor(0))) << "values keep their offsets";
    EXPECT_EQ(7.0f, *m_Sheet.GetFloatValue(0));
    EXPECT_EQ(9u, *m_Sheet.GetBufferValue(3));
    // In order of addition: 16 bytes for the vector, then 4 each for _F1, _B1 and _F2.
    EXPECT_EQ(16u + 4 + 4 + 4, m_Sheet.GetValueBufferSize());
    EXPECT_TRUE(m_Sheet.HasProperty(Name("_B1")));
    EXPECT_EQ(-1, m_Sheet.FindProperty(Name("_B1"), ShaderPropertySheet::kFloat));
}

// Long runs are searched several names at a time: every position of runs that do not end on a
// multiple of the search width is found, in its own run only, and an absent name is not.
TEST_F(ShaderPropertySheetTest, LongRunsFindEveryNameInItsOwnRun)
{
    // The lengths lie at, just below and just above multiples of 4 and 16, so both full groups and
    // leftover names are searched.
    for (const int count : {1, 3, 4, 15, 16, 17, 37})
    {
        ShaderPropertySheet sheet;
        std::vector<FastPropertyName> floats, vectors;
        for (int i = 0; i < count; ++i)
        {
            floats.push_back(Name(("_RunFloat" + std::to_string(i)).c_str()));
            vectors.push_back(Name(("_RunVector" + std::to_string(i)).c_str()));
            // Floats and vectors are added in turn, so each new float pushes the whole vector run
            // up by one position while it is still growing.
            sheet.SetFloat(floats.back(), float(i));
            sheet.SetVector(vectors.back(), Vector4f(float(i), 0, 0, 0));
        }
        for (int i = 0; i < count; ++i)
        {
            const int f = sheet.FindProperty(floats[size_t(i)], ShaderPropertySheet::kFloat);
            ASSERT_GE(f, 0) << count << " " << i;
            EXPECT_EQ(float(i), *sheet.GetFloatValue(f));
            const int v = sheet.FindProperty(vectors[size_t(i)], ShaderPropertySheet::kVector);
            ASSERT_GE(v, 0) << count << " " << i;
            EXPECT_EQ(float(i), sheet.GetVectorValue(v)->x);
            // The neighbouring run holds names too, so a group search that read past the end of
            // its run could return a hit here.
            EXPECT_EQ(-1, sheet.FindProperty(floats[size_t(i)], ShaderPropertySheet::kVector));
            EXPECT_EQ(-1, sheet.FindProperty(vectors[size_t(i)], ShaderPropertySheet::kFloat));
            EXPECT_TRUE(sheet.HasProperty(vectors[size_t(i)]));
        }
        EXPECT_EQ(-1, sheet.FindProperty(Name("_RunAbsent"), ShaderPropertySheet::kFloat));
        EXPECT_FALSE(sheet.HasProperty(Name("_RunAbsent")));
        EXPECT_EQ(2 * count, sheet.GetPropertyCount());
    }
}

// A new texture brings three vectors with it, named after the texture plus a suffix. Placement
// goes into the _ST vector as scale x, scale y, offset x, offset y.
TEST_F(ShaderPropertySheetTest, NewTextureGetsItsCompanionsAndPlacementSnaps)
{
    const FastPropertyName tex = Name("_MainTexSheet");
    m_Sheet.SetTexture(tex, nullptr);
    const int position = m_Sheet.FindProperty(tex, ShaderPropertySheet::kTexture);
    ASSERT_LE(0, position);
    const ShaderPropertySheet::TextureProperty* record = m_Sheet.GetTextureProperty(position);
    EXPECT_EQ(0, record->texEnv.m_TextureID);
    struct Companion
    {
        const char* name;
        Vector4f value;
    };
    const Companion companions[] = {{"_MainTexSheet_ST", Vector4f(1, 1, 0, 0)},
                                    {"_MainTexSheet_TexelSize", Vector4f(1, 1, 1, 1)},
                                    {"_MainTexSheet_HDR", GetTextureDecodeValues(0, 0)}};
    for (const Companion& c : companions)
    {
        const int vector = m_Sheet.FindProperty(Name(c.name), ShaderPropertySheet::kVector);
        ASSERT_LE(0, vector) << c.name;
        // Comparing the bytes is stricter than comparing floats, because it also tells 0 from -0.
        EXPECT_EQ(0, std::memcmp(&c.value, m_Sheet.GetVectorValue(vector), 16)) << c.name;
        EXPECT_TRUE(m_Sheet.GetDescriptor(vector) & ShaderPropertySheet::kCompanionBit) << c.name;
    }

    // Scale and offset are each within about a millionth of their identity values, 1 and 0, so
    // both pairs are stored as exact ones and zeros.
    m_Sheet.SetTextureWithPlacement(tex, nullptr, Vector2f(1.0000005f, 1.0f), Vector2f(0.0f, 0.0000005f));
    const int st = m_Sheet.FindProperty(Name("_MainTexSheet_ST"), ShaderPropertySheet::kVector);
    const Vector4f exact(1, 1, 0, 0);
    EXPECT_EQ(0, std::memcmp(&exact, m_Sheet.GetVectorValue(st), 16));
    // A scale of 1.1 is a real change and must be kept exactly. The offset beside it is still
    // negligible and snaps to 0, so the two pairs are judged separately.
    m_Sheet.SetTextureWithPlacement(tex, nullptr, Vector2f(1.0f, 1.1f), Vector2f(0.0f, 0.0000005f));
    EXPECT_EQ(1.1f, m_Sheet.GetVectorValue(st)->y);
    EXPECT_EQ(0.0f, m_Sheet.GetVectorValue(st)->w) << "the offset pair snaps on its own";
    // Adding floats after the companions leaves the records' references valid.
    m_Sheet.SetFloat(Name("_AfterTexture"), 3.0f);
    // Component 2 is z, the x offset. The new float has moved the vector run up by one, so the old
    // position in st no longer fits and the name is looked up again below.
    m_Sheet.SetTextureScaleAndOffsetIndexed(tex, 2, 0.25f);
    EXPECT_EQ(0.25f,
              m_Sheet.GetVectorValue(m_Sheet.FindProperty(Name("_MainTexSheet_ST"), ShaderPropertySheet::kVector))->z);
}

// A texture record can require a dimension. Assigning another one logs an error, but the texture
// is bound all the same, so the check warns and does not block.
TEST_F(ShaderPropertySheetTest, DimensionMismatchIsReportedAndBound)
{
    const FastPropertyName tex = Name("_VolumeTex");
    ShaderPropertySheet::TextureProperty property;
    property.texEnv.m_RequiredTexDim = kTexDim2D;
    m_Sheet.SetTextureProperty(tex, property);
    TextureID id;
    id.m_ID = 42;
    m_Sheet.SetTextureWithNoAuxiliaryProperties(tex, id, kTexDim3D, 0);
    // Message cuts the text at its first newline, so the comparison does not depend on where the
    // error was raised.
    EXPECT_EQ("Error assigning 3D texture to 2D texture property '_VolumeTex': Dimensions must match", Message(0));
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_EQ(42,
              m_Sheet.GetTextureProperty(m_Sheet.FindProperty(tex, ShaderPropertySheet::kTexture))->texEnv.m_TextureID);

    // A declared 2D texture stands in "bump" and refuses a cube map the same way.
    Lumivex::SerializedTextureProperty declaration;
    declaration.m_DefaultName = "bump";
    declaration.m_TexDim = kTexDim2D;
    const uint32_t offset = m_Sheet.AddTextureFromInfo(Name("_DeclaredTex"), &declaration);
    const int declared = m_Sheet.FindProperty(Name("_DeclaredTex"), ShaderPropertySheet::kTexture);
    // AddTextureFromInfo returns the byte offset of the record, not its position in the sheet, so
    // it is compared with the offset held in the descriptor.
    ASSERT_EQ(offset, ShaderPropertySheet::GetOffset(m_Sheet.GetDescriptor(declared)));
    // The default texture is kept as a name index, not as a string.
    EXPECT_EQ(Name("bump").index, m_Sheet.GetTextureProperty(declared)->texEnv.m_DefaultName);
    EXPECT_EQ(kTexDim2D, m_Sheet.GetTextureProperty(declared)->texEnv.m_RequiredTexDim);
    m_Sheet.SetTextureWithNoAuxiliaryProperties(Name("_DeclaredTex"), id, kTexDimCUBE, 0);
    EXPECT_EQ("Error assigning cubemap texture to 2D texture property '_DeclaredTex': Dimensions must match",
              Message(1));

    m_Log.Clear();
    m_Sheet.SetTextureWithNoAuxiliaryProperties(Name("_AnyTex"), id, kTexDimCUBE, 0);
    EXPECT_EQ(0u, m_Log.Count()) << "a new record accepts any dimension";
}

// Oversized arrays are shortened with a message and still stored. The first write fixes the
// capacity of the property, and later writes cannot extend it.
TEST_F(ShaderPropertySheetTest, ArraysAreCappedNotRefused)
{
    const FastPropertyName name = Name("_Weights");
    std::vector<float> values(2000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    const int position = m_Sheet.SetArrayProperty(name, ShaderPropertySheet::kFloat, values.data(), 4, 2000);
    ASSERT_LE(0, position);
    EXPECT_EQ("Property (_Weights) exceeds maximum allowed array size (2000). Cap to (1023).", Message(0));
    ShaderPropertySheet::ArrayView<const float> view = m_Sheet.GetFloatArray(position);
    EXPECT_EQ(1023, view.size);
    // Each element equals its index, so the last one kept out of 1023 has to be 1022.
    EXPECT_EQ(1022.0f, view.data[1022]);

    // Flipping the signs makes the second write distinguishable from the first.
    for (float& v : values)
        v = -v;
    // 1500 is over the general limit too, but for an existing array the message names the size it
    // already has.
    m_Sheet.SetArrayProperty(name, ShaderPropertySheet::kFloat, values.data(), 4, 1500);
    EXPECT_EQ("Property (_Weights) exceeds previous array size (1500 vs 1023). Cap to previous size.", Message(1));
    EXPECT_EQ(-1022.0f, m_Sheet.GetFloatArray(position).data[1022]);
    std::vector<float> ten(10, 0.5f);
    m_Sheet.SetArrayProperty(name, ShaderPropertySheet::kFloat, ten.data(), 4, 10);
    EXPECT_EQ(0.5f, m_Sheet.GetFloatArray(position).data[9]);
    // Writing 10 elements replaces indices 0 to 9 only. Index 10 still holds -10 from the write
    // before, and a shorter write logs nothing.
    EXPECT_EQ(-10.0f, m_Sheet.GetFloatArray(position).data[10]);
    EXPECT_EQ(2u, m_Log.Count());
    // An empty array is rejected with -1, and the log count above already shows that no message is
    // expected for the earlier short write.
    EXPECT_EQ(-1, m_Sheet.SetArrayProperty(name, ShaderPropertySheet::kFloat, ten.data(), 4, 0));

    m_Sheet.PreallocateArrayUninitialized(Name("_Many"), ShaderPropertySheet::kVector, 5000);
    EXPECT_EQ("Property (_Many) exceeds maximum allowed array size (5000). Cap to (1023).", Message(2));
    m_Sheet.SetFloat(Name("_Single"), 1.0f);
    // A single value is not treated as an array of one; asking for its array view gives null data.
    EXPECT_EQ(nullptr, m_Sheet.GetFloatArray(m_Sheet.FindProperty(Name("_Single"), ShaderPropertySheet::kFloat)).data);
}

// Value offsets have 20 bits: a sheet grown past 1,048,575 value bytes wrapped the offset and the
// new property's value overlaid the first one.
TEST_F(ShaderPropertySheetTest, ValueBufferPastTheOffsetRangeIsRefused)
{
    std::vector<Matrix4x4f> block(1000);
    std::memset(static_cast<void*>(block.data()), 0, block.size() * sizeof(Matrix4x4f));
    int arrays = 0;
    // Each array takes 1000 * 64 = 64000 bytes. The loop stops when one more would not fit: 16
    // arrays take 1,024,000 bytes, and a 17th would pass the 20-bit range.
    for (int i = 0; m_Sheet.GetValueBufferSize() + 64000 <= ShaderPropertySheet::kMaxValueBytes; ++i, ++arrays)
        ASSERT_LE(0, m_Sheet.SetArrayProperty(Name(("_Block" + std::to_string(i)).c_str()),
                                              ShaderPropertySheet::kMatrix, block.data(), 64, 1000));
    m_Log.Clear();
    const size_t before = m_Sheet.GetValueBufferSize();
    EXPECT_EQ(-1, m_Sheet.SetArrayProperty(Name("_TooFar"), ShaderPropertySheet::kMatrix, block.data(), 64, 1000));
    EXPECT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    // A refusal must leave no trace: the buffer keeps its size and the name is not registered.
    EXPECT_EQ(before, m_Sheet.GetValueBufferSize());
    EXPECT_FALSE(m_Sheet.HasProperty(Name("_TooFar")));
    // The sheet is still usable after a refusal, because a 4-byte value fits in the space that was
    // too small for the array.
    m_Sheet.SetFloat(Name("_StillFits"), 2.0f);
    EXPECT_EQ(2.0f, *m_Sheet.GetFloatValue(m_Sheet.FindProperty(Name("_StillFits"), ShaderPropertySheet::kFloat)));
    EXPECT_EQ(arrays + 1, m_Sheet.GetPropertyCount());
}

// Copying a texture with its companions from a sheet that lacks the texture read a record at
// position -1.
TEST_F(ShaderPropertySheetTest, CopyTextureFromASheetWithoutItChangesNothing)
{
    ShaderPropertySheet source;
    m_Sheet.SetFloat(Name("_Existing"), 1.0f);
    // The source has no such texture, so the call logs one error and adds neither a record nor
    // companions to the target.
    m_Sheet.CopyTextureWithAuxiliaryPropertiesFrom(Name("_Missing"), source);
    EXPECT_EQ(1, m_Sheet.GetPropertyCount());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);

    const FastPropertyName tex = Name("_CopiedTex");
    source.SetTextureWithPlacement(tex, nullptr, Vector2f(2, 3), Vector2f(4, 5));
    m_Sheet.CopyTextureWithAuxiliaryPropertiesFrom(tex, source);
    const int st = m_Sheet.FindProperty(Name("_CopiedTex_ST"), ShaderPropertySheet::kVector);
    ASSERT_LE(0, st);
    // Scale (2, 3) and offset (4, 5) are stored as (2, 3, 4, 5), so w is the y offset. The
    // companion mark has to be copied along with the value.
    EXPECT_EQ(5.0f, m_Sheet.GetVectorValue(st)->w);
    EXPECT_TRUE(m_Sheet.GetDescriptor(st) & ShaderPropertySheet::kCompanionBit);
}

// Writes a sheet with every property type to a flat block and reads it back through a second sheet
// that uses the block's memory directly. Damaged blocks must then be refused.
TEST_F(ShaderPropertySheetTest, HashAndBlockRoundTrip)
{
    EXPECT_EQ(0u, m_Sheet.ComputeHash());
    ShaderPropertySheet one;
    one.SetFloat(Name("_One"), 1.0f);
    // The fixed part takes 32 bytes, each property adds 8 for its name and descriptor, and the
    // float itself takes 4: 32 + 8 + 4 = 44.
    EXPECT_EQ(44u, one.GetSerializeSize());

    m_Sheet.SetFloat(Name("_F"), 0.25f);
    m_Sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = float(i);
    m_Sheet.SetMatrix(Name("_M"), matrix);
    m_Sheet.SetTexture(Name("_T"), nullptr);
    m_Sheet.SetComputeBuffer(Name("_B"), 77u);
    const float array[3] = {1, 2, 3};
    m_Sheet.SetArrayProperty(Name("_A"), ShaderPropertySheet::kFloat, array, 4, 3);
    // The hash is computed before serializing, because the view is expected to report it from the
    // block without computing anything.
    const uint32_t hash = m_Sheet.ComputeHash();

    std::vector<uint8_t> block(m_Sheet.GetSerializeSize());
    m_Sheet.SerializeTo(block.data());
    ShaderPropertySheet view;
    ASSERT_TRUE(view.SerializeFromExternal(block.data(), block.size()));
    EXPECT_EQ(hash, view.GetHash());
    EXPECT_EQ(m_Sheet.GetLayoutHash(), view.GetLayoutHash());
    // Computing it afresh from the viewed data must give the same result, which shows that names,
    // descriptors and values all arrived intact.
    EXPECT_EQ(hash, view.ComputeHash());
    ASSERT_EQ(m_Sheet.GetPropertyCount(), view.GetPropertyCount());
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(m_Sheet.GetRunStart(t), view.GetRunStart(t));
    EXPECT_EQ(0.25f, *view.GetFloatValue(view.FindProperty(Name("_F"), ShaderPropertySheet::kFloat)));
    EXPECT_EQ(3.0f, view.GetFloatArray(view.FindProperty(Name("_A"), ShaderPropertySheet::kFloat)).data[2]);
    EXPECT_EQ(15.0f, view.GetMatrixValue(view.FindProperty(Name("_M"), ShaderPropertySheet::kMatrix)).GetPtr()[15]);
    EXPECT_EQ(77u, *view.GetBufferValue(view.FindProperty(Name("_B"), ShaderPropertySheet::kBuffer)));
    EXPECT_EQ(0,
              std::memcmp(m_Sheet.GetTextureProperty(m_Sheet.FindProperty(Name("_T"), ShaderPropertySheet::kTexture)),
                          view.GetTextureProperty(view.FindProperty(Name("_T"), ShaderPropertySheet::kTexture)), 32));

    // A viewed sheet that grows copies itself; the block stays as it was.
    const std::vector<uint8_t> saved = block;
    // Until this call the view reads from the block, so the block has to outlive it and stay
    // unchanged.
    view.SetFloat(Name("_Grown"), 9.0f);
    EXPECT_EQ(saved, block);
    EXPECT_EQ(9.0f, *view.GetFloatValue(view.FindProperty(Name("_Grown"), ShaderPropertySheet::kFloat)));

    // The same properties in another order within a run give another name order and hash.
    ShaderPropertySheet a, b;
    a.SetFloat(Name("_P"), 1.0f);
    a.SetFloat(Name("_Q"), 2.0f);
    b.SetFloat(Name("_P"), 1.0f);
    b.SetFloat(Name("_Q"), 2.0f);
    EXPECT_EQ(a.ComputeHash(), b.ComputeHash());
    // Positions within a run follow the order of addition, so here _Q comes first. Equal contents
    // are therefore not enough for equal hashes.
    ShaderPropertySheet c;
    c.SetFloat(Name("_Q"), 2.0f);
    c.SetFloat(Name("_P"), 1.0f);
    EXPECT_NE(a.ComputeHash(), c.ComputeHash());

    // A block whose counts promise more than it holds is refused.
    std::vector<uint8_t> damaged = block;
    const int32_t huge = 1 << 28;
    // The six run starts open the block at 4 bytes each, so byte 20 holds the last one, which is
    // the property count. At 8 bytes per property, 2^28 of them would need 2^31 bytes, more than a
    // signed 32-bit size can hold.
    std::memcpy(damaged.data() + 20, &huge, 4);
    ShaderPropertySheet refused;
    EXPECT_FALSE(refused.SerializeFromExternal(damaged.data(), damaged.size()));
    EXPECT_EQ(0, refused.GetPropertyCount());
    // So is one whose last value would end past the block.
    std::vector<uint8_t> cut(block.begin(), block.end());
    // Taking out four bytes shortens the block while its counts and offsets still describe the
    // full length.
    cut.erase(cut.end() - 12, cut.end() - 8);
    EXPECT_FALSE(refused.SerializeFromExternal(cut.data(), cut.size()));
    EXPECT_EQ(0, refused.GetPropertyCount());
}

// A sheet holding properties of its own gives them up for a viewed block, and a refused block,
// whichever check refuses it, leaves it empty: no property, run or hash of its own left over.
TEST_F(ShaderPropertySheetTest, ABlockTakesTheSheetsPlaceAndARefusedOneLeavesItEmpty)
{
    ShaderPropertySheet source;
    source.SetFloat(Name("_FromBlock"), 0.5f);
    source.SetVector(Name("_FromBlockV"), Vector4f(1, 2, 3, 4));
    // The hash is stored with the sheet, so it has to be computed before GetHash can be compared
    // with the one taken from the block.
    source.ComputeHash();
    std::vector<uint8_t> block(source.GetSerializeSize());
    source.SerializeTo(block.data());
    // Gives a sheet a float, a matrix, a buffer and a hash, so that anything left over after
    // loading shows up in a run start, a lookup or the hash.
    const auto fill = [](ShaderPropertySheet& sheet)
    {
        sheet.SetFloat(Name("_Own"), 3.0f);
        sheet.SetMatrix(Name("_OwnM"), Matrix4x4f());
        sheet.SetComputeBuffer(Name("_OwnB"), 5u);
        sheet.ComputeHash();
    };

    ShaderPropertySheet taken;
    fill(taken);
    ASSERT_TRUE(taken.SerializeFromExternal(block.data(), block.size()));
    EXPECT_EQ(source.GetHash(), taken.GetHash());
    EXPECT_EQ(source.GetLayoutHash(), taken.GetLayoutHash());
    for (int t = 0; t <= ShaderPropertySheet::kTypeCount; ++t)
        EXPECT_EQ(source.GetRunStart(t), taken.GetRunStart(t)) << t;
    // Expects a negative position: the sheet's own float is gone, though the block also has a
    // float run.
    EXPECT_GT(0, taken.FindProperty(Name("_Own"), ShaderPropertySheet::kFloat));
    EXPECT_EQ(0.5f, *taken.GetFloatValue(taken.FindProperty(Name("_FromBlock"), ShaderPropertySheet::kFloat)));

    std::vector<uint8_t> disordered = block;
    const int32_t late = 3;
    // Byte 4 is the start of the vector run. The run starts become 0, 3, 2 and so on, which no
    // longer ascend.
    std::memcpy(disordered.data() + 4, &late, 4); // the vectors' run starts past its own end
    std::vector<uint8_t> past = block;
    // The block is 68 bytes: 32 fixed, 16 for two properties and 20 for the values. The offset
    // becomes 20, so a 4-byte float there would end at 24.
    const uint32_t beyond = uint32_t(block.size()) - 8 * 2 - 32; // the float's offset at the values' end
    // The descriptors follow the names. With two names of 4 bytes after the 24 bytes of run
    // starts, the first descriptor is at byte 32.
    std::memcpy(past.data() + 24 + 8, &beyond, 4);
    // In order: no data at all, one byte less than the fixed 32, run starts out of order, and an
    // offset past the values. Each reaches a different check.
    const struct
    {
        const uint8_t* bytes;
        size_t size;
    } refusedBlocks[] = {
        {nullptr, 0}, {block.data(), 31}, {disordered.data(), disordered.size()}, {past.data(), past.size()}};
    for (const auto& refusedBlock : refusedBlocks)
    {
        ShaderPropertySheet sheet;
        fill(sheet);
        EXPECT_FALSE(sheet.SerializeFromExternal(refusedBlock.bytes, refusedBlock.size)) << refusedBlock.size;
        EXPECT_EQ(0u, sheet.GetHash());
        EXPECT_EQ(0u, sheet.GetLayoutHash());
        // 32 bytes is the size of a sheet with no properties, the same fixed part as in a full
        // block.
        EXPECT_EQ(32u, sheet.GetSerializeSize());
        for (int t = 0; t <= ShaderPropertySheet::kTypeCount; ++t)
            EXPECT_EQ(0, sheet.GetRunStart(t)) << t;
        EXPECT_GT(0, sheet.FindProperty(Name("_Own"), ShaderPropertySheet::kFloat));
    }
}

// Regression: the block check is done four or eight descriptors at a time; a descriptor of any
// type, in the grouped part of its run or in its tail, that reaches one byte past the values is
// refused, and one that ends exactly at them is accepted; a run's tail is not judged by the
// element size of the run after it.
TEST_F(ShaderPropertySheetTest, ABlockDescriptorReachingPastTheValuesIsRefusedWhereverItLies)
{
    ShaderPropertySheet sheet;
    Matrix4x4f matrix;
    // Eleven of each type leaves three over after a group of eight, or after two groups of four,
    // so each run has both a grouped part and a tail.
    for (int i = 0; i < 11; ++i)
    {
        const std::string n = std::to_string(i);
        sheet.SetFloat(Name(("_RF" + n).c_str()), 1.0f);
        sheet.SetVector(Name(("_RV" + n).c_str()), Vector4f(1, 2, 3, 4));
        sheet.SetMatrix(Name(("_RM" + n).c_str()), matrix);
        // This setter adds no companion vectors, which keeps the vector run at the eleven added
        // here.
        sheet.SetTextureWithNoAuxiliaryProperties(Name(("_RT" + n).c_str()), TextureID(uint32_t(i + 1)), kTexDim2D, 0);
        sheet.SetComputeBuffer(Name(("_RB" + n).c_str()), uint32_t(i));
    }
    std::vector<uint8_t> block(sheet.GetSerializeSize());
    sheet.SerializeTo(block.data());
    const uint32_t count = uint32_t(sheet.GetPropertyCount());
    const uint32_t valueBytes = uint32_t(block.size()) - 8 * count - 32;
    // Bytes per element in the order of the type runs: float, vector, matrix, texture record,
    // buffer.
    const uint32_t elementBytes[] = {4, 16, 64, 32, 4};
    for (int type = 0; type < ShaderPropertySheet::kTypeCount; ++type)
    {
        const int begin = sheet.GetRunStart(type), end = sheet.GetRunStart(type + 1);
        ASSERT_GE(end - begin, 11) << type;
        // The first entry, the last of the first four, the last of the first eight, the first one
        // after them, and the last of the tail.
        for (const int position : {begin, begin + 3, begin + 7, begin + 8, end - 1})
        {
            for (const uint32_t arraySize : {0u, 3u})
            {
                // An array size of 0 in a descriptor means a single value, so it still takes up
                // one element.
                const uint32_t bytes = elementBytes[type] * (arraySize == 0 ? 1 : arraySize);
                for (const uint32_t over : {0u, 1u})
                {
                    std::vector<uint8_t> patched = block;
                    // The values take 11 * 120 = 1320 bytes. An array of three vectors needs 48,
                    // so offset 1272 ends exactly at 1320 and is accepted, while 1273 ends one
                    // byte past and is refused.
                    const uint32_t desc =
                        (arraySize << ShaderPropertySheet::kArraySizeShift) | (valueBytes - bytes + over);
                    std::memcpy(patched.data() + 24 + 4 * count + 4 * uint32_t(position), &desc, 4);
                    ShaderPropertySheet view;
                    EXPECT_EQ(over == 0, view.SerializeFromExternal(patched.data(), patched.size()))
                        << "type " << type << " position " << position << " array " << arraySize;
                }
            }
        }
    }

    // Every descriptor ends exactly at the values' end: accepted.
    std::vector<uint8_t> flush = block;
    for (int type = 0; type < ShaderPropertySheet::kTypeCount; ++type)
    {
        for (int position = sheet.GetRunStart(type); position < sheet.GetRunStart(type + 1); ++position)
        {
            // A float goes to offset 1316 and a vector to 1304. If the last floats were checked
            // with the 16 bytes of the vector run that follows, they would seem to end at 1332 and
            // a valid block would be refused.
            const uint32_t desc = valueBytes - elementBytes[type];
            std::memcpy(flush.data() + 24 + 4 * count + 4 * uint32_t(position), &desc, 4);
        }
    }
    ShaderPropertySheet view;
    EXPECT_TRUE(view.SerializeFromExternal(flush.data(), flush.size()));
}

// The result takes its properties from the first sheet. A name missing from the second blends
// towards zero, and a name found only in the second is left out.
TEST_F(ShaderPropertySheetTest, LerpInterpolatesFloatsAndVectors)
{
    ShaderPropertySheet a, b;
    a.SetFloat(Name("_LerpF"), 2.0f);
    a.SetFloat(Name("_OnlyA"), 4.0f);
    a.SetVector(Name("_LerpV"), Vector4f(0, 0, 0, 0));
    b.SetFloat(Name("_LerpF"), 4.0f);
    b.SetVector(Name("_LerpV"), Vector4f(4, 8, 12, 16));
    b.SetFloat(Name("_OnlyB"), 1.0f);
    m_Sheet.LerpProperties(a, b, 0.0f);
    EXPECT_EQ(2.0f, *m_Sheet.GetFloatValue(m_Sheet.FindProperty(Name("_LerpF"), ShaderPropertySheet::kFloat)));
    m_Sheet.LerpProperties(a, b, 0.25f);
    EXPECT_EQ(2.5f, *m_Sheet.GetFloatValue(m_Sheet.FindProperty(Name("_LerpF"), ShaderPropertySheet::kFloat)));
    // 4 * 0.75 + 0 * 0.25 = 3, since the second sheet has no value for this name.
    EXPECT_EQ(3.0f, *m_Sheet.GetFloatValue(m_Sheet.FindProperty(Name("_OnlyA"), ShaderPropertySheet::kFloat)));
    EXPECT_EQ(4.0f, m_Sheet.GetVectorValue(m_Sheet.FindProperty(Name("_LerpV"), ShaderPropertySheet::kVector))->w);
    EXPECT_FALSE(m_Sheet.HasProperty(Name("_OnlyB")));

    // In linear space a gamma-marked colour interpolates linearly: the two conversions cancel.
    UseColorSpace(kLinearColorSpace);
    ShaderPropertySheet ga, gb, result;
    // The colour space was switched before this call because the setter converts at once. The
    // sheets hold about 0.033 and 0.604, not 0.2 and 0.8.
    ga.SetFloat(Name("_GammaLerp"), 0.2f, ShaderPropertySheet::kSetFlagGammaSpace);
    gb.SetFloat(Name("_GammaLerp"), 0.8f, ShaderPropertySheet::kSetFlagGammaSpace);
    result.LerpProperties(ga, gb, 0.5f);
    // The halfway point is about 0.318. Blending the gamma values first would give 0.5, which
    // converts to about 0.214, so the two orders are easy to tell apart.
    const float expected = 0.5f * (GammaToLinearSpace(0.2f) + GammaToLinearSpace(0.8f));
    EXPECT_NEAR(expected, *result.GetFloatValue(0), 1e-6f);
}

// A new name set from a value of the same sheet: the value buffer is kept at its exact size, so the
// addition reallocates it, and the stored value must still be the source's (a read of the old
// buffer shows under the address sanitizer, or as a wrong value where the memory was reused).
TEST_F(ShaderPropertySheetTest, ANewPropertySetFromTheSheetsOwnValueStoresThatValue)
{
    using Sheet = ShaderPropertySheet;
    struct Case
    {
        const char* what;
        Sheet::PropertyType type;
        const char* source; // copied from, a property the setup below adds
        int floats;         // value floats compared
        // Gets the source as a position and fetches the reference inside the call, so it points
        // into the value buffer at the moment the setter runs.
        void (*set)(Sheet& sheet, int source);
    };
    static const Case kCases[] = {
        {"SetVector", Sheet::kVector, "_SrcVector", 4,
         [](Sheet& s, int p) { s.SetVector(Name("_New"), *s.GetVectorValue(p)); }},
        {"SetVector from an array element", Sheet::kVector, "_SrcVectorArray", 4,
         [](Sheet& s, int p) { s.SetVector(Name("_New"), s.GetVectorArray(p).data[0]); }},
        {"SetVectorIndexed fallback", Sheet::kVector, "_SrcVector", 4,
         [](Sheet& s, int p)
         {
             const Vector4f& fallback = *s.GetVectorValue(p);
             // Component 3 is set to the value the fallback already has there, so the stored
             // vector should equal the source in all four components.
             s.SetVectorIndexed(Name("_New"), 3, fallback.w, fallback);
         }},
        {"SetMatrix", Sheet::kMatrix, "_SrcMatrix", 16,
         [](Sheet& s, int p) { s.SetMatrix(Name("_New"), *reinterpret_cast<const Matrix4x4f*>(s.GetFloatValue(p))); }},
        {"SetFloat", Sheet::kFloat, "_SrcFloat", 1,
         [](Sheet& s, int p) { s.SetFloat(Name("_New"), *s.GetFloatValue(p)); }},
        {"float array", Sheet::kFloat, "_SrcFloatArray", 5,
         [](Sheet& s, int p) { s.SetArrayProperty(Name("_New"), Sheet::kFloat, s.GetFloatArray(p).data, 4, 5); }},
        {"vector array", Sheet::kVector, "_SrcVectorArray", 8,
         [](Sheet& s, int p) { s.SetArrayProperty(Name("_New"), Sheet::kVector, s.GetVectorArray(p).data, 16, 2); }},
        {"matrix array", Sheet::kMatrix, "_SrcMatrixArray", 32,
         [](Sheet& s, int p) { s.SetArrayProperty(Name("_New"), Sheet::kMatrix, s.GetMatrixArray(p).data, 64, 2); }},
        {"texture record", Sheet::kTexture, "_SrcTexture", 8,
         [](Sheet& s, int p) { s.SetTextureProperty(Name("_New"), *s.GetTextureProperty(p)); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        Sheet sheet;
        // The matrix first, at offset 0, so that it lies aligned as a matrix.
        float values[32];
        // Each float is different, so a value read from the wrong offset cannot match by chance.
        for (int i = 0; i < 32; ++i)
            values[i] = 1.5f + float(i);
        sheet.SetMatrix(Name("_SrcMatrix"), Matrix4x4f(values));
        sheet.SetArrayProperty(Name("_SrcMatrixArray"), Sheet::kMatrix, values, 64, 2);
        sheet.SetArrayProperty(Name("_SrcFloatArray"), Sheet::kFloat, values + 3, 4, 5);
        sheet.SetArrayProperty(Name("_SrcVectorArray"), Sheet::kVector, values + 7, 16, 2);
        sheet.SetFloat(Name("_SrcFloat"), 42.25f);
        sheet.SetVector(Name("_SrcVector"), Vector4f(-1.5f, 2.75f, 3.125f, -4.0f));
        Sheet::TextureProperty record;
        record.texEnv.m_TextureID = 77;
        record.texEnv.m_TexDim = 2;
        sheet.SetTextureWithNoScaleAndOffset(Name("_SrcTexture"), nullptr);
        sheet.SetTextureProperty(Name("_SrcTexture"), record);

        int source = sheet.FindProperty(Name(c.source), c.type);
        ASSERT_LE(0, source);
        std::vector<float> expected(size_t(c.floats));
        // The expected bytes are copied out before the setter runs, because the reallocation would
        // leave a pointer into the buffer dangling. GetFloatValue serves here as a raw pointer to
        // a value of whichever type.
        std::memcpy(expected.data(), sheet.GetFloatValue(source), expected.size() * 4);
        c.set(sheet, source);
        // The positions are looked up again because an insertion can shift the runs.
        source = sheet.FindProperty(Name(c.source), c.type);
        const int added = sheet.FindProperty(Name("_New"), c.type);
        ASSERT_LE(0, added);
        EXPECT_EQ(0, std::memcmp(expected.data(), sheet.GetFloatValue(added), expected.size() * 4));
        // The source must also survive the reallocation unchanged, not just be copied correctly.
        EXPECT_EQ(0, std::memcmp(expected.data(), sheet.GetFloatValue(source), expected.size() * 4));
    }
}

// The texture companions and placement, set for a new texture from a vector of the same sheet.
TEST_F(ShaderPropertySheetTest, ANewCompanionSetFromTheSheetsOwnVectorStoresThatVector)
{
    const FastPropertyName source = Name("_PlacementSource");
    // Neither pair is close to the identity scale or a zero offset, so snapping leaves the value
    // alone and an exact comparison is possible.
    const Vector4f value(0.5f, 0.25f, 0.125f, 2.0f);
    // Whether the companion holds exactly value.
    const auto holds = [&value](const ShaderPropertySheet& sheet, const char* name)
    {
        const int position = sheet.FindProperty(Name(name), ShaderPropertySheet::kVector);
        return position >= 0 && std::memcmp(&value, sheet.GetVectorValue(position), 16) == 0;
    };
    {
        ShaderPropertySheet sheet;
        sheet.SetVector(source, value);
        sheet.SetTextureWithNoScaleAndOffset(Name("_Bare"), nullptr);
        // SetTextureScaleOffsetValue takes the byte offset of the texture record, so the position
        // is turned into an offset through its descriptor.
        const uint32_t record = ShaderPropertySheet::GetOffset(
            sheet.GetDescriptor(sheet.FindProperty(Name("_Bare"), ShaderPropertySheet::kTexture)));
        sheet.SetTextureScaleOffsetValue(
            record, Name("_Bare"), *sheet.GetVectorValue(sheet.FindProperty(source, ShaderPropertySheet::kVector)));
        EXPECT_TRUE(holds(sheet, "_Bare_ST"));
    }
    {
        ShaderPropertySheet sheet;
        sheet.SetVector(source, value);
        // One stored vector is read as two pairs, x and y as the scale and z and w as the offset.
        // Both point into the buffer that grows when the companion is added.
        const Vector2f* pair = reinterpret_cast<const Vector2f*>(
            sheet.GetVectorValue(sheet.FindProperty(source, ShaderPropertySheet::kVector)));
        sheet.SetTextureScaleAndOffset(Name("_Placed"), pair[0], pair[1]);
        EXPECT_TRUE(holds(sheet, "_Placed_ST"));
    }
    {
        ShaderPropertySheet sheet;
        sheet.SetVector(source, value);
        const Vector2f* pair = reinterpret_cast<const Vector2f*>(
            sheet.GetVectorValue(sheet.FindProperty(source, ShaderPropertySheet::kVector)));
        sheet.SetTextureWithPlacement(Name("_WithTexture"), nullptr, pair[0], pair[1]);
        EXPECT_TRUE(holds(sheet, "_WithTexture_ST"));
    }
}
} // namespace

namespace
{
TEST(ShaderPassContextTest, SharedContextDefaultsAndCopies)
{
    // The shared context is global and may be left over from elsewhere in the process, so the test
    // clears it first to start from a known state.
    ShaderPassContextCleanup();
    // With no shared context, the call returns the fallback object. Its address is kept to show
    // when the default switches over and back.
    ShaderPassContext& fallback = GetDefaultPassContext();
    ShaderPassContextInitialize();
    ASSERT_NE(nullptr, g_SharedPassContext);
    EXPECT_NE(&fallback, &GetDefaultPassContext());
    EXPECT_TRUE(g_SharedPassContext->keywords.IsEmpty());
    EXPECT_EQ(0, g_SharedPassContext->properties.GetPropertyCount());
    EXPECT_TRUE(g_SharedPassContext->allowStencil);
    EXPECT_FALSE(g_SharedPassContext->jobifiedRendering);

    // Each of the three changes differs from the defaults checked above, so a member that CopyFrom
    // skipped would show up in the copy.
    g_SharedPassContext->keywords.Enable(3);
    g_SharedPassContext->properties.SetFloat(Name("_GlobalValue"), 4.0f);
    g_SharedPassContext->allowStencil = false;
    ShaderPassContext copy;
    copy.CopyFrom(*g_SharedPassContext);
    EXPECT_TRUE(copy.keywords.IsEnabled(3));
    EXPECT_FALSE(copy.allowStencil);
    EXPECT_EQ(4.0f, *copy.properties.GetFloatValue(0));

    ShaderPassContextCleanup();
    EXPECT_EQ(nullptr, g_SharedPassContext);
    // A second cleanup with nothing left to release must do no harm, and the default is then the
    // same fallback object as at the start.
    ShaderPassContextCleanup();
    EXPECT_EQ(&fallback, &GetDefaultPassContext());
}
} // namespace
