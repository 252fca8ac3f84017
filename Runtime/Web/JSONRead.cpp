/*
 * Parses the whole text into a document when the reader is built, then serves lookups and
 * conversions on it. The Transfer template in the header finds a field through
 * GetValueForKeyWithNameConversion, makes it the current node and calls a JSONConvert function on
 * it. The current node, the node stack, the array cursors and the flag stack together hold the
 * reading position, so each Begin or Push needs its matching End or Pop. After a failed parse the
 * root is null and named lookups find nothing.
 */
#include "Runtime/Web/JSONRead.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

namespace
{
constexpr size_t kJSONReadStackEntries = 64;
constexpr size_t kJSONParseStackCapacity = 1024;

// A double truncated toward zero into 64 bits; values past the range saturate (a plain cast of
// them is undefined).
int64_t SaturateToInt64(double value)
{
    // Only NaN differs from itself; it becomes 0.
    if (!(value == value))
        return 0;
    // As a double this constant rounds up to 2^63, the first value out of range, so >= is needed
    // rather than >.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(value);
}

uint64_t SaturateToUInt64(double value)
{
    // Negative values go through the signed conversion and wrap: -1.5 truncates to -1 and becomes
    // 2^64 - 1.
    if (value < 0)
        return uint64_t(SaturateToInt64(value));
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return uint64_t(value);
}

// The parser's view of a text of known length. Its end reads as the zero that ends the document;
// a zero byte before the end reads as a control character, which JSON allows nowhere, so the parser
// refuses the text there with that offset instead of taking the zero for the end. In situ, decoded
// strings are written back over the text, never past the read position.
class BoundedTextStream
{
public:
    using Ch = char;
    BoundedTextStream(char* text, size_t length) : m_Head(text), m_Read(text), m_End(text + length), m_Write(nullptr) {}

    // The end test comes first because m_End may lie outside readable memory: the length alone
    // bounds the text.
    Ch Peek() const { return m_Read == m_End ? '\0' : (*m_Read == '\0' ? kInnerZero : *m_Read); }
    Ch Take()
    {
        // At the end the read position stays put, so Tell never exceeds the length however often
        // the parser takes.
        const Ch c = Peek();
        if (m_Read != m_End)
            ++m_Read;
        return c;
    }
    size_t Tell() const { return size_t(m_Read - m_Head); }

    // Writing starts at the read position and falls behind it as escapes shrink: the two
    // characters of \n become one byte.
    Ch* PutBegin() { return m_Write = m_Read; }
    void Put(Ch c) { *m_Write++ = c; }
    void Flush() {}
    size_t PutEnd(Ch* begin) { return size_t(m_Write - begin); }

private:
    static constexpr Ch kInnerZero = '\x01';
    char* m_Head;
    char* m_Read;
    char* m_End;
    char* m_Write;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leading blanks, a sign and decimal digits up to the first other character; 0 when there are no
// digits. The magnitude saturates at 2^64 - 1.
uint64_t ParseDecimalPrefix(const char* text, size_t length, bool& negative)
{
    // For example " -12px" gives 12 with negative set, and "12.7" gives 12.
    size_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t magnitude = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tested before multiplying, since the product could wrap. With magnitude
        // 1844674407370955161 a digit 5 still fits and gives exactly 2^64 - 1, while a 6
        // saturates. Once saturated, the value stays there through the remaining digits.
        if (magnitude > (UINT64_MAX - digit) / 10)
            magnitude = UINT64_MAX;
        else
            magnitude = magnitude * 10 + digit;
    }
    return magnitude;
}

int64_t ParseSignedPrefix(const JSONValue& value)
{
    bool negative;
    const uint64_t magnitude = ParseDecimalPrefix(value.GetString(), value.GetStringLength(), negative);
    // The magnitude 2^63 is handled apart because it has no positive int64_t to negate.
    if (negative)
        return magnitude >= uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    return magnitude > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(magnitude);
}

// An optional sign, digits and an optional point with fraction digits; no exponent, no words.
float ParseSimpleFloat(const JSONValue& value)
{
    const char* text = value.GetString();
    const size_t length = value.GetStringLength();
    // The accepted characters are copied out so that strtof sees neither an exponent nor a
    // hexadecimal prefix: "1.5e3" gives 1.5 and "0x10" gives 0. Unlike the integer parser, this
    // one skips no leading blanks, so " 1.5" gives 0.
    std::string prefix;
    size_t i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        prefix += text[i++];
    bool digits = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
        prefix += text[i];
    if (i < length && text[i] == '.')
    {
        prefix += text[i++];
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
            prefix += text[i];
    }
    // A sign or point alone is not a number, while ".5" and "5." both are.
    if (!digits)
        return 0.0f;
    return strtof(prefix.c_str(), nullptr);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly 16 hexadecimal digits, pairs giving the bytes from least to most significant; anything
// else is 0.
uint64_t ParseHex64(const JSONValue& value)
{
    if (!value.IsString() || value.GetStringLength() != 16)
        return 0;
    const char* text = value.GetString();
    uint64_t result = 0;
    for (int byte = 0; byte < 8; ++byte)
    {
        const int high = HexDigit(text[byte * 2]);
        const int low = HexDigit(text[byte * 2 + 1]);
        if (high < 0 || low < 0)
            return 0;
        // The first pair is the lowest byte: "ff01000000000000" gives 0xff + (0x01 << 8) = 511.
        // Widening comes before the shift because shifts reach 56 bits.
        result |= uint64_t(high * 16 + low) << (byte * 8);
    }
    return result;
}

float DoubleToFloat(double value)
{
    // Magnitudes beyond the float range become infinity explicitly, as casting them would be
    // undefined.
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return float(value);
}
} // namespace

namespace JSONConvert
{
// The result may be wider than the field, and the caller narrows it. Null, objects and arrays give
// 0, as does a boolean unless the field is an unsigned 8-bit one carrying kJSONMetaBoolean.
int64_t ToSigned(const JSONValue& value, uint32_t metaFlags, bool isUInt8)
{
    if (value.IsInt())
        return value.GetInt();
    // Reached by fractions and by integers outside 32 bits; 2.9 gives 2.
    if (value.IsNumber())
        return SaturateToInt64(value.GetDouble());
    if (value.IsString())
        return ParseSignedPrefix(value);
    if (value.IsBool() && isUInt8 && (metaFlags & kJSONMetaBoolean) != 0)
        return value.GetBool() ? 1 : 0;
    return 0;
}

uint32_t ToUnsigned32(const JSONValue& value, uint32_t metaFlags, bool isUInt8)
{
    if (value.IsUint())
        return value.GetUint();
    // Anything that is not an unsigned 32-bit number keeps the low 32 bits of the signed result:
    // -1 gives 4294967295 and 5000000000 gives 705032704.
    return uint32_t(ToSigned(value, metaFlags, isUInt8));
}

uint64_t To64(const JSONValue& value, uint32_t metaFlags, bool isSigned)
{
    // The flag decides alone: under it a plain JSON number is not accepted and gives 0.
    if ((metaFlags & kJSONMetaHex64) != 0)
        return ParseHex64(value);
    // Both integer forms are tried before the double path, which would lose low bits above 2^53.
    if (value.IsInt64())
        return uint64_t(value.GetInt64());
    if (value.IsUint64())
        return value.GetUint64();
    if (value.IsNumber())
        return isSigned ? uint64_t(SaturateToInt64(value.GetDouble())) : SaturateToUInt64(value.GetDouble());
    if (value.IsString())
    {
        if (isSigned)
            return uint64_t(ParseSignedPrefix(value));
        bool negative;
        const uint64_t magnitude = ParseDecimalPrefix(value.GetString(), value.GetStringLength(), negative);
        // A minus sign wraps modulo 2^64, so "-1" gives 2^64 - 1, the same as the number -1.
        return negative ? 0 - magnitude : magnitude;
    }
    return 0;
}

float ToFloat(const JSONValue& value)
{
    if (value.IsNumber())
        return DoubleToFloat(value.GetDouble());
    if (value.IsString())
        return ParseSimpleFloat(value);
    return 0.0f;
}

double ToDouble(const JSONValue& value)
{
    if (value.IsNumber())
        return value.GetDouble();
    // Strings share the float parser, so the result has single precision.
    if (value.IsString())
        return double(ParseSimpleFloat(value));
    return 0.0;
}

bool ToBool(const JSONValue& value)
{
    if (value.IsBool())
        return value.GetBool();
    if (value.IsNumber())
        return value.GetDouble() != 0.0;
    if (value.IsString())
    {
        // Only the word "true", in any letter case, counts; "1" and " true" are false. The length
        // test also keeps the loop inside the string.
        if (value.GetStringLength() != 4)
            return false;
        const char* text = value.GetString();
        const char* expected = "true";
        for (int i = 0; i < 4; ++i)
        {
            const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
            if (c != expected[i])
                return false;
        }
        return true;
    }
    return false;
}

// Integer types are tested from narrow to wide so that each value prints exactly. Null, objects
// and arrays give an empty string.
std::string ToText(const JSONValue& value)
{
    // The stored length is used so that a zero decoded from an escape does not cut the text short.
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    if (value.IsBool())
        return value.GetBool() ? "true" : "false";
    if (value.IsInt())
        return Format("%i", value.GetInt());
    if (value.IsUint())
        return Format("%u", value.GetUint());
    if (value.IsInt64())
        return Format("%lld", (long long)value.GetInt64());
    if (value.IsUint64())
        return Format("%llu", (unsigned long long)value.GetUint64());
    // %f prints six decimals, so 0.5 becomes "0.500000".
    if (value.IsDouble())
        return Format("%f", value.GetDouble());
    return std::string();
}
} // namespace JSONConvert

// Measures the text and delegates; a null pointer counts as length 0.
JSONRead::JSONRead(const char* text, TransferInstructionFlags flags, MemLabelId label, bool inSitu)
    : JSONRead(text, text != nullptr ? strlen(text) : 0, flags, label, inSitu)
{
}

JSONRead::JSONRead(const char* text, size_t length, TransferInstructionFlags flags, MemLabelId label, bool inSitu)
    : ::TransferBase(flags), m_Label(label), m_Stack(kMemTempAlloc), m_NodeStack(kMemTempAlloc),
      m_Document(nullptr, kJSONParseStackCapacity), m_ArrayCursors(kMemTempAlloc)
{
    m_Stack.reserve(kJSONReadStackEntries);
    m_NodeStack.reserve(kJSONReadStackEntries);
    // The bottom entry and the first cursor stay for the reader's lifetime, so back() is valid
    // even outside any group or Transfer.
    m_Stack.push_back(Entry{-1, 0});
    m_ArrayCursors.push_back(0);
    // Iterative parsing: the depth of hostile nesting costs heap, not the thread's stack.
    // The stream is only written to in situ.
    static char s_Empty[] = "";
    // A null text is parsed as an empty one, which yields a parse error rather than a crash.
    BoundedTextStream stream(text != nullptr ? const_cast<char*>(text) : s_Empty, text != nullptr ? length : 0);
    if (inSitu && text != nullptr)
        m_Document.ParseStream<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(stream);
    else
        m_Document.ParseStream<rapidjson::kParseIterativeFlag>(stream);
    m_CurrentNode = &m_Document;
}

// Objects are searched by name. Arrays ignore the name and hand out the next element, advancing
// the cursor of the innermost meta group, so calls must follow element order. Null means not
// found, wrong node type or array exhausted.
const JSONValue* JSONRead::GetValueForKey(const JSONValue* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        const auto member = node->FindMember(name);
        return member != node->MemberEnd() ? &member->value : nullptr;
    }
    if (node->IsArray())
    {
        uint32_t& cursor = m_ArrayCursors.back();
        if (cursor >= node->Size())
            return nullptr;
        return &(*node)[cursor++];
    }
    return nullptr;
}

const JSONValue* JSONRead::GetValueForKeyWithNameConversion(const JSONValue* node, const char* name)
{
    if (const JSONValue* found = GetValueForKey(node, name))
        return found;
    // m_CurrentTypeName is still the type that owns the field, because Transfer replaces it only
    // after this lookup. Arrays stop here, since names play no part in them.
    if (m_CurrentTypeName == nullptr || name == nullptr || node == nullptr || !node->IsObject())
        return nullptr;
    // The reader's own table takes precedence over the global one; within a table the first former
    // name present in the node wins.
    const AllowNameConversions* tables[] = {m_NameConversions, GetGlobalAllowNameConversions()};
    for (const AllowNameConversions* table : tables)
    {
        const AllowNameConversions::NameSet* formerNames = GetAllowNameConversions(table, m_CurrentTypeName, name);
        if (formerNames == nullptr)
            continue;
        for (const char* formerName : *formerNames)
            if (const JSONValue* found = GetValueForKey(node, formerName))
                return found;
    }
    return nullptr;
}

void JSONRead::BeginMetaGroup(const char* name)
{
    // Pushed even when the group turns out to be missing, so EndMetaGroup always has a node to
    // restore. Inside a missing group the current node is null and named fields keep their values.
    m_NodeStack.push_back(m_CurrentNode);
    m_CurrentNode = GetValueForKey(m_CurrentNode, name);
    // Added after the lookup: if the parent is an array, finding this group must advance the
    // parent's cursor, not the new one.
    m_ArrayCursors.push_back(0);
}

void JSONRead::EndMetaGroup()
{
    m_ArrayCursors.pop_back();
    m_CurrentNode = m_NodeStack.back();
    m_NodeStack.pop_back();
}

uint32_t JSONRead::StartSequence()
{
    // A missing node or one that is not an array counts as an empty sequence.
    return m_CurrentNode != nullptr && m_CurrentNode->IsArray() ? m_CurrentNode->Size() : 0;
}

void JSONRead::PushMetaFlag(TransferMetaFlags flags)
{
    // Flags are inherited by everything nested inside, so a kJSONMetaHex64 on an array reaches its
    // elements. Version -1 means not looked up yet, which makes the new value find its own.
    m_Stack.push_back(Entry{-1, uint32_t(flags) | m_Stack.back().metaFlags});
}

// Looks for "serializedVersion" in the current node, then outward through the enclosing meta
// groups, nearest first, and defaults to 1. The answer is kept in the top entry, so repeated
// IsOldVersion calls search once.
int JSONRead::GetDataVersion()
{
    Entry& top = m_Stack.back();
    if (top.version != -1)
        return top.version;
    const JSONValue* found = nullptr;
    auto search = [&found](const JSONValue* node) {
        if (node->IsObject())
        {
            const auto member = node->FindMember("serializedVersion");
            if (member != node->MemberEnd())
                found = &member->value;
        }
    };
    if (m_CurrentNode != nullptr)
        search(m_CurrentNode);
    for (size_t i = m_NodeStack.size(); found == nullptr && i > 0; --i)
    {
        // A null node marks a group that was not found; the search ends there with the default.
        if (m_NodeStack[i - 1] == nullptr)
            break;
        search(m_NodeStack[i - 1]);
    }
    top.version = found != nullptr ? int32_t(JSONConvert::ToSigned(*found, 0, false)) : 1;
    return top.version;
}

void JSONRead::LogUnexpectedNodeType()
{
    ErrorString("Unexpected node type.");
}

// The caller has already cleared the container and gives up on the array after this message.
void JSONRead::LogArrayOutOfMemory(size_t count)
{
    ErrorString(Format("JSON: out of memory reading an array of %zu elements", count).c_str());
}
