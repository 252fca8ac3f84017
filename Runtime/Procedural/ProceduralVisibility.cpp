/*
 * Decides whether an input of a procedural material is shown, by evaluating its visibleIf
 * expression against the current values of the material's inputs. The text is read token by token
 * and reordered by operator precedence into postfix order, with one queue for output and one stack
 * for waiting operators. A second pass runs that order on a stack of booleans and numbers, and the
 * one value left becomes the answer. Every error ends the evaluation with "visible", so a broken
 * expression never hides an input. Nothing is kept between calls: the text is parsed again, and
 * its errors are logged again, each time.
 */
#include "Runtime/Procedural/ProceduralVisibility.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Procedural/ProceduralMaterial.h"

namespace
{
enum VisibilityNodeKind
{
    kVisibilityBoolean = 0,
    kVisibilityNumber = 1,
    kVisibilityInput = 2,
    kVisibilityOperator = 3
};
// The order carries meaning. Codes below kOpNegate take two operands, kOpNegate to kOpNot take
// one, and those above kOpNot cannot be evaluated. kOpSelectX must stay last, because the
// components y, z and w are coded as kOpSelectX + 1 to + 3.
enum VisibilityOperator
{
    kOpOr = 0,
    kOpAnd,
    kOpEqual,
    kOpNotEqual,
    kOpGreater,
    kOpGreaterEqual,
    kOpLess,
    kOpLessEqual,
    kOpAdd,
    kOpSubtract,
    kOpMultiply,
    kOpDivide,
    kOpNegate,
    kOpIdentity,
    kOpNot,
    kOpOpen,
    kOpClose,
    kOpSelectX
};
// Indexed by VisibilityOperator, so a new operator needs its entry at the same place. A higher
// number binds tighter: in "a || b && c" the && (1) goes to the output before the || (0), which
// gives a || (b && c).
const int kOperatorPrecedence[] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8};

struct VisibilityNode
{
    int kind = kVisibilityBoolean;
    // An operator code for operators, the selected component (kOpSelectX + 0 to 3) for inputs, and
    // unused for booleans and numbers.
    int op = 0;
    bool boolean = false;
    float number = 0.0f;
    // Borrowed from the material and set for input nodes alone; the value is read through it
    // during evaluation.
    const SubstanceInput* input = nullptr;
};

const char* const kPrefix = "ProceduralInput VisibleIf evaluator error: ";

void EvaluatorError(const std::string& text)
{
    ErrorString((kPrefix + text).c_str());
}
void EvaluatorWarning(const char* text)
{
    WarningString((std::string(kPrefix) + text).c_str());
}

// How many components a suffix such as ".y" may choose from; 0 for other types, which therefore
// accept no suffix at all.
int ComponentCount(const SubstanceInput& input)
{
    switch (input.type)
    {
    case kSubstanceBoolean:
    case kSubstanceFloat:
    case kSubstanceEnum:
        return 1;
    case kSubstanceVector2:
        return 2;
    case kSubstanceVector3:
    case kSubstanceColor3:
        return 3;
    case kSubstanceVector4:
    case kSubstanceColor4:
        return 4;
    default:
        return 0;
    }
}

// Two passes, so that an exact name on any input wins over an equal label on an earlier one. Among
// duplicates the first wins.
const SubstanceInput* FindByNameOrLabel(const ProceduralMaterial& material, const std::string& name)
{
    for (const SubstanceInput& input : material.GetInputs())
        if (input.name == name)
            return &input;
    for (const SubstanceInput& input : material.GetInputs())
        if (input.label == name)
            return &input;
    return nullptr;
}

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The evaluation stack receives just booleans and numbers, so the input and operator cases are
// guards that warn and lean towards visible.
bool ToBoolean(const VisibilityNode& node)
{
    switch (node.kind)
    {
    case kVisibilityBoolean:
        return node.boolean;
    case kVisibilityNumber:
        return node.number != 0.0f;
    case kVisibilityInput:
        EvaluatorWarning("ProceduralInput token should have been converted to bool already.");
        return true;
    case kVisibilityOperator:
        EvaluatorWarning("converting an operator to a bool is not supported.");
        return true;
    default:
        EvaluatorWarning("unknown operator type during to-bool conversion.");
        return true;
    }
}

// Booleans count as 1 and 0, which lets comparisons chain: "3 > 2 > 1" becomes true > 1, then 1 >
// 1, which is false.
float ToNumber(const VisibilityNode& node)
{
    switch (node.kind)
    {
    case kVisibilityBoolean:
        return node.boolean ? 1.0f : 0.0f;
    case kVisibilityNumber:
        return node.number;
    case kVisibilityInput:
        EvaluatorWarning("ProceduralInput token should have been converted to float already.");
        return 1.0f;
    case kVisibilityOperator:
        EvaluatorWarning("converting an operator to a float is not supported.");
        return 1.0f;
    default:
        EvaluatorWarning("unknown operator type during to-float conversion.");
        return 1.0f;
    }
}

VisibilityNode Boolean(bool value)
{
    VisibilityNode node;
    node.kind = kVisibilityBoolean;
    node.boolean = value;
    return node;
}
VisibilityNode Number(float value)
{
    VisibilityNode node;
    node.kind = kVisibilityNumber;
    node.number = value;
    return node;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads the next token at text[position]; false after an error (logged) or at the end (end set).
bool NextToken(const ProceduralMaterial& material, const std::string& text, size_t& position, VisibilityNode& token,
               bool& end)
{
    while (position < text.size() && IsBlank(text[position]))
        ++position;
    end = position >= text.size();
    if (end)
        return false;
    const char* at = text.c_str() + position;
    const auto op = [&](int code, size_t length)
    {
        token = VisibilityNode();
        token.kind = kVisibilityOperator;
        token.op = code;
        position += length;
        return true;
    };
    // Signs are taken before strtof, which would swallow them: "a-1" must give a, minus, 1 and not
    // a followed by the number -1.
    if (*at == '+')
        return op(kOpAdd, 1);
    if (*at == '-')
        return op(kOpSubtract, 1);
    char* numberEnd = nullptr;
    // Also accepts what strtof knows beyond plain decimals, such as exponents, "inf" and "nan".
    const float number = std::strtof(at, &numberEnd);
    if (numberEnd != at)
    {
        token = Number(number);
        position += size_t(numberEnd - at);
        return true;
    }
    static const char* const pairs[] = {"||", "&&", "==", "!=", ">=", "<="};
    static const int pairCodes[] = {kOpOr, kOpAnd, kOpEqual, kOpNotEqual, kOpGreaterEqual, kOpLessEqual};
    // Pairs are tried before single characters, otherwise ">=" would be read as ">" with a stray
    // "=" after it.
    for (int i = 0; i < 6; ++i)
        if (std::strncmp(at, pairs[i], 2) == 0)
            return op(pairCodes[i], 2);
    switch (*at)
    {
    // Round and square brackets give the same token, so either kind closes the other.
    case '(':
    case '[':
        return op(kOpOpen, 1);
    case ')':
    case ']':
        return op(kOpClose, 1);
    case '*':
        return op(kOpMultiply, 1);
    case '/':
        return op(kOpDivide, 1);
    case '!':
        return op(kOpNot, 1);
    case '<':
        return op(kOpLess, 1);
    case '>':
        return op(kOpGreater, 1);
    default:
        break;
    }
    const bool bracket = std::strncmp(at, "input[\"", 7) == 0;
    if (bracket || std::strncmp(at, "input.", 6) == 0)
    {
        size_t p = position + (bracket ? 7 : 6);
        const size_t start = p;
        // Stops at a blank, so a label with spaces cannot be written here: input["Base Color"]
        // fails the closing test below and ends as an unrecognized token.
        while (p < text.size() && p - start < 127 && IsNameCharacter(text[p]))
            ++p;
        if (p > start && (!bracket || text.compare(p, 2, "\"]") == 0))
        {
            const std::string name = text.substr(start, p - start);
            if (bracket)
                p += 2;
            const SubstanceInput* input = FindByNameOrLabel(material, name);
            if (input == nullptr)
            {
                // An unknown input stands for true, without a message. The expression still goes
                // on, so "!input.gone" answers false.
                token = Boolean(true);
                position = p;
                return true;
            }
            token = VisibilityNode();
            token.kind = kVisibilityInput;
            token.input = input;
            token.op = kOpSelectX;
            if (p + 1 < text.size() && text[p] == '.' && std::strchr("xyzw", text[p + 1]) != nullptr)
            {
                const int component = int(std::strchr("xyzw", text[p + 1]) - "xyzw");
                // For a float input, ".y" gives component 1 and 1 < 2, so it is refused. Checked
                // here because evaluation indexes the value without another test.
                if (ComponentCount(*input) < component + 1)
                {
                    EvaluatorError(Format("component %c does not exist for input %s.", text[p + 1], name.c_str()));
                    return false;
                }
                token.op = kOpSelectX + component;
                p += 2;
            }
            position = p;
            return true;
        }
    }
    if (std::strncmp(at, "true", 4) == 0)
    {
        token = Boolean(true);
        position += 4;
        return true;
    }
    if (std::strncmp(at, "false", 5) == 0)
    {
        token = Boolean(false);
        position += 5;
        return true;
    }
    EvaluatorError(Format("unrecognized token at the end of the visibleIf expression: %s", at));
    return false;
}

// The answer of a visibleIf text; true after any error.
bool EvaluateVisibleIf(const ProceduralMaterial& material, const std::string& text)
{
    std::deque<VisibilityNode> output, operators;
    size_t position = 0;
    VisibilityNode previous;
    // Starts as if an opening bracket had just been read, so that a leading "-" counts as a sign.
    previous.kind = kVisibilityOperator;
    previous.op = kOpOpen;
    for (;;)
    {
        VisibilityNode token;
        bool end = false;
        if (!NextToken(material, text, position, token, end))
        {
            if (!end)
                return true;
            break;
        }
        const VisibilityNode current = token;
        if (token.kind != kVisibilityOperator)
            output.push_back(token);
        else if (token.op == kOpOpen)
            operators.push_back(token);
        else if (token.op == kOpClose)
        {
            // The bracket's inner operators go out first; the opening bracket itself is then
            // dropped, since postfix order needs none.
            while (!operators.empty() && operators.back().op != kOpOpen)
            {
                output.push_back(operators.back());
                operators.pop_back();
            }
            if (operators.empty())
            {
                EvaluatorError("mismatched parentheses.");
                return true;
            }
            operators.pop_back();
        }
        else
        {
            // A plus or minus right after an operator or an opening bracket is a sign; after an
            // operand or a closing bracket it is binary. So "2 * -3" negates 3, while "(2) - 3"
            // subtracts.
            if ((token.op == kOpAdd || token.op == kOpSubtract) && previous.kind == kVisibilityOperator &&
                previous.op != kOpClose)
                token.op = token.op == kOpAdd ? kOpIdentity : kOpNegate;
            // Equal precedence also pops, which makes binary operators group from the left: "8 - 4
            // - 2" is put out as 8 4 - 2 - and gives 2, not 6.
            while (!operators.empty() && operators.back().op != kOpOpen &&
                   kOperatorPrecedence[operators.back().op] >= kOperatorPrecedence[token.op])
            {
                output.push_back(operators.back());
                operators.pop_back();
            }
            operators.push_back(token);
        }
        previous = current;
    }
    // An opening bracket that was never closed is moved out too, and the evaluation below reports
    // it as an unrecognized operand.
    while (!operators.empty())
    {
        output.push_back(operators.back());
        operators.pop_back();
    }
    // Blank text or empty brackets leave nothing to evaluate and count as visible, with no error.
    if (output.empty())
        return true;

    std::deque<VisibilityNode> values;
    for (const VisibilityNode& node : output)
    {
        if (node.kind == kVisibilityBoolean || node.kind == kVisibilityNumber)
        {
            values.push_back(node);
            continue;
        }
        if (node.kind == kVisibilityInput)
        {
            const Vector4f& v = node.input->value;
            const float scalars[4] = {v.x, v.y, v.z, v.w};
            // Without a suffix the op is kOpSelectX, so a vector or colour is represented by its x
            // component.
            values.push_back(node.input->type == kSubstanceBoolean ? Boolean(scalars[0] != 0.0f)
                                                                   : Number(scalars[node.op - kOpSelectX]));
            continue;
        }
        if (node.op > kOpNot)
        {
            EvaluatorError("unrecognized operand during RPN evaluation.");
            return true;
        }
        const size_t needed = node.op >= kOpNegate ? 1 : 2;
        if (values.size() < needed)
        {
            EvaluatorError("not enough operands during RPN evaluation.");
            return true;
        }
        // The right operand was pushed last, so it comes off first; the order matters for
        // subtraction, division and the ordered comparisons.
        const VisibilityNode right = values.back();
        values.pop_back();
        if (needed == 1)
        {
            values.push_back(node.op == kOpNegate     ? Number(-ToNumber(right))
                             : node.op == kOpIdentity ? Number(ToNumber(right))
                                                      : Boolean(!ToBoolean(right)));
            continue;
        }
        const VisibilityNode left = values.back();
        values.pop_back();
        switch (node.op)
        {
        case kOpOr:
            values.push_back(Boolean(ToBoolean(left) || ToBoolean(right)));
            break;
        case kOpAnd:
            values.push_back(Boolean(ToBoolean(left) && ToBoolean(right)));
            break;
        case kOpEqual:
            // Equality compares numbers even for booleans: "2 == true" is 2 == 1, so false,
            // although 2 alone counts as true.
            values.push_back(Boolean(ToNumber(left) == ToNumber(right)));
            break;
        case kOpNotEqual:
            values.push_back(Boolean(ToNumber(left) != ToNumber(right)));
            break;
        case kOpGreater:
            values.push_back(Boolean(ToNumber(left) > ToNumber(right)));
            break;
        case kOpGreaterEqual:
            values.push_back(Boolean(ToNumber(left) >= ToNumber(right)));
            break;
        case kOpLess:
            values.push_back(Boolean(ToNumber(left) < ToNumber(right)));
            break;
        case kOpLessEqual:
            values.push_back(Boolean(ToNumber(left) <= ToNumber(right)));
            break;
        case kOpAdd:
            values.push_back(Number(ToNumber(left) + ToNumber(right)));
            break;
        case kOpSubtract:
            values.push_back(Number(ToNumber(left) - ToNumber(right)));
            break;
        case kOpMultiply:
            values.push_back(Number(ToNumber(left) * ToNumber(right)));
            break;
        default:
            // Division, the one binary code left. A zero divisor is not caught: with IEEE floats
            // it gives infinity or NaN, and both count as true at the end.
            values.push_back(Number(ToNumber(left) / ToNumber(right)));
            break;
        }
    }
    if (values.empty())
    {
        EvaluatorError("empty stack at the end of RPN evaluation.");
        return true;
    }
    // Operands without an operator between them end here, as in "1 2".
    if (values.size() > 1)
    {
        EvaluatorError("too many operands left in the stack at the end of RPN evaluation.");
        return true;
    }
    return ToBoolean(values.back());
}
} // namespace

// Only the input's own expression counts. Inputs it refers to are read for their values, whether
// or not they are visible themselves, so mutual references cannot recurse.
bool IsProceduralInputVisible(const ProceduralMaterial* material, const std::string& name)
{
    if (material == nullptr)
        return true;
    const SubstanceInput* input = FindByNameOrLabel(*material, name);
    if (input == nullptr)
    {
        WarningString(Format("ProceduralMaterial %s does not have an input named or labeled '%s'.", material->GetName(),
                             name.c_str())
                          .c_str());
        return true;
    }
    if (input->visibleIf.empty())
        return true;
    return EvaluateVisibleIf(*material, input->visibleIf);
}
