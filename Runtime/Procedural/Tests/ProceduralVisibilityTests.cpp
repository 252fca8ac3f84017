/*
 * Asks a material whether an input is visible and checks both the answer and what gets logged. The
 * fixture builds a fresh material with inputs of several types. Its helper writes a condition into
 * the last input, clears the log and then queries, so a case sees just the messages of its own
 * evaluation. One table pairs conditions with answers and messages, and a second test covers
 * finding the queried input by name or label. "probe" has to be added last, because the helper
 * reaches it through back().
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralVisibility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A material with inputs of every kind whose visibility is asked through a condition on "probe".
class ProceduralVisibilityTest : public LogCaptureTest
{
protected:
    static void SetUpTestSuite() { StartTestRuntime(); }
    static void TearDownTestSuite() { StopTestRuntime(); }
    void SetUp() override
    {
        m_Material = static_cast<ProceduralMaterial*>(
            Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Material->SetName("stone");
        Add("size", kSubstanceFloat, Vector4f(3, 0, 0, 0));
        Add("$outputsize", kSubstanceVector2, Vector4f(10, 9, 0, 0));
        Add("tint", kSubstanceColor3, Vector4f(1, 0.5f, 0.25f, 0));
        Add("enabled", kSubstanceBoolean, Vector4f(0, 0, 0, 0));
        Add("picture", kSubstanceTexture, Vector4f(0, 0, 0, 0));
        Add("probe", kSubstanceFloat, Vector4f(0, 0, 0, 0));
        // The label differs from the name so that a query by label can be told from one by name.
        // Inside a condition the bracketed label is not accepted: the table expects an
        // unrecognized token for it.
        m_Material->GetInputs().back().label = "Probe label";
    }
    void TearDown() override { DestroySingleObject(m_Material); }
    void Add(const char* name, int type, const Vector4f& value)
    {
        SubstanceInput input;
        input.name = name;
        input.type = type;
        input.value = value;
        m_Material->GetInputs().push_back(input);
    }
    bool Visible(const std::string& condition)
    {
        m_Material->GetInputs().back().visibleIf = condition;
        m_Log.Clear();
        return m_Material->IsProceduralInputVisible("probe");
    }

    ProceduralMaterial* m_Material = nullptr;
};

TEST_F(ProceduralVisibilityTest, ExpressionsAnswerWithTheirLoggedText)
{
    struct Case
    {
        const char* condition;
        bool visible;
        const char* logged; // empty: nothing logged
    };
    // Rows with a logged text expect true: a condition that cannot be evaluated leaves the input
    // visible. A missing input is no error and compares equal to 1, so "== 5" hides and "== 1"
    // shows, both silently. A minus after an operand subtracts even when written against the
    // number, so "2 -1" is 1.
    const Case cases[] = {
        {"", true, ""},
        {"   \t\n ", true, ""},
        {"input.size > 2", true, ""},
        {"input.size > 3", false, ""},
        {"input[\"$outputsize\"].y > 10", false, ""},
        {"input[\"$outputsize\"].x >= 10", true, ""},
        {"input.tint.w >= 0.5", true, "component w does not exist for input tint."},
        {"input.picture.x > 0", true, "component x does not exist for input picture."},
        {"input.tint.z == 0.25", true, ""},
        {"input.tint.z == 0.5", false, ""},
        {"!input.enabled", true, ""},
        {"input.enabled", false, ""},
        {"1 + 2 * 3 == 7", true, ""},
        {"[1 + 1] == 2", true, ""},
        {"(1 + 1) * 2 == 4", true, ""},
        {"(1 + 1) * 2 == 3", false, ""},
        {"-1 < 0", true, ""},
        {"2 -1 == 1", true, ""},
        {"2 - 1 == 2", false, ""},
        {"- - 1", true, "not enough operands during RPN evaluation."},
        {"!!true", true, "not enough operands during RPN evaluation."},
        {"!false && false", false, ""},
        {"false || 0.5", true, ""},
        {"1)", true, "mismatched parentheses."},
        {"(1 == 2", true, "unrecognized operand during RPN evaluation."},
        {"2 3", true, "too many operands left in the stack at the end of RPN evaluation."},
        {"1 / 0 > 1000", true, ""},
        {"input.missing == 5", false, ""},
        {"input.missing == 1", true, ""},
        {"stone", true, "unrecognized token at the end of the visibleIf expression: stone"},
        {"1 > = 0", true, "unrecognized token at the end of the visibleIf expression: = 0"},
        {"input[\"Probe label\"] == 0", true, "unrecognized token"},
        {"input.size >= 3 && input.size <= 3", true, ""},
        {"input.size != 3", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(c.visible, Visible(c.condition));
        // No expected text means the log must be wholly empty. Otherwise the text is searched for,
        // so a row may give just the start of a message, as "unrecognized token" does.
        if (c.logged[0] == 0)
            EXPECT_EQ("", m_Log.Text());
        else
            EXPECT_NE(std::string::npos,
                      m_Log.Text().find(std::string("ProceduralInput VisibleIf evaluator error: ") + c.logged))
                << m_Log.Text();
    }
}

TEST_F(ProceduralVisibilityTest, QueriesFindInputsByNameThenLabelAndWarnForNone)
{
    // The size is 3 from SetUp, so this condition hides the input.
    m_Material->GetInputs().back().visibleIf = "input.size > 5";
    m_Log.Clear();
    EXPECT_FALSE(m_Material->IsProceduralInputVisible("Probe label"));
    // A query that matches no input answers visible and logs a warning, instead of hiding
    // something unknown.
    EXPECT_TRUE(m_Material->IsProceduralInputVisible("nothing"));
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("ProceduralMaterial stone does not have an input named or labeled 'nothing'."))
        << m_Log.Text();
    // The answer follows the values at the moment of the call.
    m_Material->GetInputs()[0].value.x = 6;
    // Input 0 is "size", so 6 > 5 now holds with the condition text unchanged.
    EXPECT_TRUE(IsProceduralInputVisible(m_Material, "probe"));
}
} // namespace
