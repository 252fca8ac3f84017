/*
 * Writes a procedural material's inputs out as preset text, reads such text back and checks the
 * input values and the number of rebuilds asked for. Each fixture test fills one material through
 * Add, changes or clears the values so that they can come back from the text alone, and then calls
 * SetPreset. The substance system is taken away for the length of a test, which leaves the
 * rebuilds countable on the material, and is put back afterwards. The last test calls the value
 * parser directly and needs neither material nor runtime.
 */
#include <gtest/gtest.h>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralPresets.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ProceduralPresetTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override
    {
        // Without a system each rebuild is only counted (a system would merge the queued ones).
        m_System = GetSubstanceSystemPtr();
        // Must follow the line that saved the pointer, as TearDown restores the system from there.
        SetSubstanceSystemPtr(nullptr);
        m_Material = static_cast<ProceduralMaterial*>(
            Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Material->SetName("M");
    }
    void TearDown() override
    {
        // The material goes while there is still no system, the state it lived in; the system
        // comes back last.
        DestroySingleObject(m_Material);
        SetSubstanceSystemPtr(m_System);
    }
    // Borrowed, not owned: the running system, parked here between SetUp and TearDown.
    SubstanceSystem* m_System = nullptr;
    // Inputs keep the order of the calls, which is the index Value takes. The returned reference
    // points into the list, so use it before the next Add, which may move the inputs.
    SubstanceInput& Add(const char* name, int type, uint32_t kind, uint32_t uid, const Vector4f& value)
    {
        SubstanceInput input;
        input.name = name;
        input.type = type;
        input.internalType = int(kind);
        input.internalGraphUID = uid;
        input.value = value;
        m_Material->GetInputs().push_back(input);
        return m_Material->GetInputs().back();
    }
    const Vector4f& Value(size_t i) { return m_Material->GetInputs()[i].value; }

    ProceduralMaterial* m_Material = nullptr;
};

TEST_F(ProceduralPresetTest, TwoInputTextByteForByteAndBack)
{
    // Two types are given: the input's own and the kit's. The text carries the kit's, which is why
    // the second line says type 8, and its values are written as integers, "3,4", against
    // "0.500000" for the float.
    Add("a", kSubstanceFloat, kSubstanceInputFloat, 7, Vector4f(0.5f, 0, 0, 0));
    Add("b", kSubstanceVector2, kSubstanceInputInteger2, 8, Vector4f(3, 4, 0, 0));
    const std::string text = m_Material->GetPreset();
    EXPECT_EQ("<sbspresets formatversion=\"1.0\" count=\"1\">\n"
              " <sbspreset pkgurl=\"pkg://M/M\" description=\"Exported from Tavlo\" label=\"tavlo\">\n"
              " <presetinput identifier=\"a\" uid=\"7\" type=\"0\" value=\"0.500000\"/>\n"
              " <presetinput identifier=\"b\" uid=\"8\" type=\"8\" value=\"3,4\"/>\n"
              " </sbspreset>\n"
              "</sbspresets>\n",
              text);
    // Both values are moved away from the text's, so that finding them again proves they were
    // read.
    m_Material->GetInputs()[0].value = Vector4f(0.25f, 0, 0, 0);
    m_Material->GetInputs()[1].value = Vector4f(9, 9, 0, 0);
    // Taken just before the call: two inputs change, yet the count may go up by one only.
    const int pending = m_Material->m_PendingGenerations;
    EXPECT_TRUE(m_Material->SetPreset(text));
    EXPECT_EQ(0.5f, Value(0).x);
    EXPECT_EQ(3.0f, Value(1).x);
    EXPECT_EQ(4.0f, Value(1).y);
    EXPECT_EQ(pending + 1, m_Material->m_PendingGenerations) << "one rebuild";
}

TEST_F(ProceduralPresetTest, EveryKindRoundTrips)
{
    const uint32_t kinds[] = {kSubstanceInputFloat,    kSubstanceInputFloat2,   kSubstanceInputFloat3,
                              kSubstanceInputFloat4,   kSubstanceInputInteger,  kSubstanceInputInteger2,
                              kSubstanceInputInteger3, kSubstanceInputInteger4, kSubstanceInputImage};
    const Vector4f value(1.25f, -2, 3.5f, 4);
    // The kind serves as name suffix, kit type and UID at once, so a line of the text can be found
    // by one number. All inputs have the four-component type, so how many values are written
    // depends on the kind alone.
    for (uint32_t kind : kinds)
        Add(("in" + std::to_string(kind)).c_str(), kSubstanceVector4, kind, kind, value);
    const std::string text = m_Material->GetPreset();
    EXPECT_NE(std::string::npos, text.find("identifier=\"in5\" uid=\"5\" type=\"5\" value=\"\"")) << text;
    EXPECT_NE(std::string::npos, text.find("type=\"10\" value=\"1,-2,3,4\"")) << text;
    for (SubstanceInput& input : m_Material->GetInputs())
        input.value = Vector4f(0, 0, 0, 0);
    ASSERT_TRUE(m_Material->SetPreset(text));
    // The first four kinds are floats of one to four components. Input i gets back i + 1 values,
    // and the others stay at the 0 set above: for i = 1 that is 1.25, -2, 0, 0.
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const float expected[4] = {1.25f, -2, 3.5f, 4};
        const float got[4] = {Value(i).x, Value(i).y, Value(i).z, Value(i).w};
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(c <= i ? expected[c] : 0.0f, got[c]);
    }
    EXPECT_EQ(1.0f, Value(4).x) << "integers truncated on writing";
    EXPECT_EQ(-1.0f, Value(7).y) << "read back through the setter, which rounds -2 + 0.5 towards zero";
    // Positive integers survive the rounding, 4 + 0.5 truncates to 4, so among these values the
    // negative one alone shifts.
    EXPECT_EQ(4.0f, Value(7).w);
    EXPECT_EQ(0.0f, Value(8).x) << "an image input is not applied";
}

TEST_F(ProceduralPresetTest, SkippedLinesAndRefusedTexts)
{
    Add("a", kSubstanceFloat, kSubstanceInputFloat, 1, Vector4f(0, 0, 0, 0));
    SubstanceInput& b = Add("b", kSubstanceVector3, kSubstanceInputFloat3, 2, Vector4f(0, 0, 0, 0));
    // A label that differs from the name, for the case that addresses this input as "Bee".
    b.label = "Bee";
    // The two inputs starting with "$" exist, so that the cases naming them show a refusal and not
    // just an unknown name.
    Add("$outputsize", kSubstanceVector2, kSubstanceInputInteger2, 3, Vector4f(8, 8, 0, 0));
    Add("$normalformat", kSubstanceFloat, kSubstanceInputInteger, 4, Vector4f(0, 0, 0, 0));
    const std::string head = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset>\n";
    struct Case
    {
        const char* line;
        float a;
        Vector4f b;
    };
    // An empty value between commas counts as 0, so "1,,2" fills three components, but one after
    // the last comma does not count, so "1,2," has two and is skipped like the line with four. A
    // type that is not the input's own, an unknown or missing identifier, an unquoted value,
    // another element, attributes on the next line and anything after the closing sbspreset change
    // nothing either.
    const Case cases[] = {
        {" <presetinput identifier=\"a\" type=\"0\" value=\"2\"/>", 2, {0, 0, 0, 0}},
        {" <presetinput identifier=\"b\" type=\"2\" value=\"1,,2\"/>", 0, {1, 0, 2, 0}},
        {" <presetinput identifier=\"Bee\" type=\"2\" value=\"4,5,6\"/>", 0, {4, 5, 6, 0}},
        {" <presetinput identifier=\"b\" type=\"2\" value=\"1,2,\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"b\" type=\"2\" value=\"1,2,3,4\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"a\" type=\"1\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"a\" type=\"5\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"atype\" type=\"0\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"nobody\" type=\"0\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput uid=\"1\" type=\"0\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"a\" type=\"0\" value=2/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"a\"/>\ntype=\"0\" value=\"2\"", 0, {0, 0, 0, 0}},
        {" <notaninput identifier=\"a\" type=\"0\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" </sbspreset>\n <presetinput identifier=\"a\" type=\"0\" value=\"2\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"$outputsize\" type=\"8\" value=\"1,1\"/>", 0, {0, 0, 0, 0}},
        {" <presetinput identifier=\"$normalformat\" type=\"4\" value=\"1\"/>", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Resets what the case before wrote. The output size goes to 8, so that a wrongly applied
        // "1,1" would show.
        for (SubstanceInput& input : m_Material->GetInputs())
            input.value = input.name == "$outputsize" ? Vector4f(8, 8, 0, 0) : Vector4f(0, 0, 0, 0);
        // True for the skipped lines as well: a bad line does not make the text as a whole fail.
        EXPECT_TRUE(m_Material->SetPreset(head + c.line + "\n </sbspreset>\n</sbspresets>\n"));
        EXPECT_EQ(c.a, Value(0).x);
        EXPECT_EQ(c.b.x, Value(1).x);
        EXPECT_EQ(c.b.y, Value(1).y);
        EXPECT_EQ(c.b.z, Value(1).z);
        EXPECT_EQ(8.0f, Value(2).x);
        EXPECT_EQ(0.0f, Value(3).x);
    }
    const int pending = m_Material->m_PendingGenerations;
    // The version stands on the second line and not in the opening one, so the text is refused and
    // its valid input line, value 7, is not applied.
    EXPECT_FALSE(m_Material->SetPreset("<sbspresets>\nformatversion=\"1.0\"\n"
                                       " <presetinput identifier=\"a\" type=\"0\" value=\"7\"/>\n"));
    EXPECT_FALSE(m_Material->SetPreset(""));
    EXPECT_EQ(0.0f, Value(0).x);
    EXPECT_EQ(pending, m_Material->m_PendingGenerations) << "a refused text rebuilds nothing";
    EXPECT_TRUE(m_Material->SetPreset("<sbspresets formatversion=\"1.0\">"));
    EXPECT_EQ(pending + 1, m_Material->m_PendingGenerations) << "one line: only the rebuild";
}

TEST(ProceduralPresetValues, ValuesStayInsideTheirLine)
{
    std::vector<std::string> values;
    EXPECT_EQ(3, ProceduralPreset_parseValues(values, "value", "value=\"1,,2\""));
    EXPECT_EQ((std::vector<std::string>{"1", "", "2"}), values);
    // The attribute is found in the middle of a line, and the text after the closing quote is left
    // out.
    EXPECT_EQ(2, ProceduralPreset_parseValues(values, "value", "x value=\"1,2,\" y"));
    // A missing end quote still gives the value up to the end of the line, while an opening quote
    // with nothing behind it gives none.
    EXPECT_EQ(1, ProceduralPreset_parseValues(values, "value", "value=\"unterminated"));
    EXPECT_EQ(0, ProceduralPreset_parseValues(values, "value", "value=\""));
    EXPECT_EQ(0, ProceduralPreset_parseValues(values, "value", "value"));
    // Blanks around the equals sign are not accepted.
    EXPECT_EQ(0, ProceduralPreset_parseValues(values, "value", "value = \"1\""));
    EXPECT_EQ(0, ProceduralPreset_parseValues(values, "type", "no attribute here"));
    // The vector was filled by earlier calls, so a call that finds nothing has to empty it and not
    // leave old values behind.
    EXPECT_TRUE(values.empty());
}
} // namespace
