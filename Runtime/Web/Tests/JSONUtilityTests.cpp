// The script API's readers: a text that does not parse, or whose root is no object, is refused with
// the script's exact message; an object text is read, however deep its values nest.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONUtility.h"

namespace
{
// Returns the refusal message, or empty text when a reader was made. It also checks that exactly
// one of the two comes back: a reader or a message.
std::string Refusal(const std::string& json)
{
    core::string text(json.c_str());
    core::string error;
    JSONRead* reader = JSONUtility::CreateReaderFromString(text, error, kNoTransferInstructionFlags);
    // Called for refusals too, where the reader is null. The line below only compares the pointer
    // with null and does not use the freed object.
    JSONUtility::DestroyReader(reader);
    EXPECT_EQ(reader == nullptr, error.size() != 0) << json;
    return std::string(error.c_str(), error.size());
}

TEST(JSONUtilityReader, TextsThatAreNoObjectAreRefusedWithTheScriptsMessage)
{
    const struct
    {
        std::string json;
        const char* refusal; // empty: read
    } cases[] = {
        {"{\"a\":1}", ""},
        {" { } ", ""},
        {"[1,2]", "JSON must represent an object type."},
        {"7", "JSON must represent an object type."},
        {"null", "JSON must represent an object type."},
        {"", "JSON parse error: The document is empty."},
        {"{\"a\"", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1} {}", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\":tru}", "JSON parse error: Invalid value."},
        {"{\"a\":\"\\x\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"open}", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"a\":1.}", "JSON parse error: Miss fraction part in number."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.refusal, Refusal(c.json)) << c.json;
    // 17 is the highest code tried that has its own message; codes beyond it or below zero fall
    // back to the unknown one.
    EXPECT_STREQ("Unspecific syntax error.", JSONUtility::ParseErrorMessage(17));
    EXPECT_STREQ("Unknown error.", JSONUtility::ParseErrorMessage(18));
    EXPECT_STREQ("Unknown error.", JSONUtility::ParseErrorMessage(-1));
}

// The three texts cover an object that is read and freed, a valid root of the wrong type, and a
// parse that fails deep inside.
TEST(JSONUtilityReader, AHundredThousandNestedArraysAreReadAndFreedWithoutRecursion)
{
    constexpr int kDepth = 100000;
    const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
    EXPECT_EQ("", Refusal("{\"v\":" + nested + "}"));
    EXPECT_EQ("JSON must represent an object type.", Refusal(nested));
    // Position 0 means the message starts with this prefix; which parse error follows is left
    // open.
    EXPECT_EQ(0u, Refusal("{\"v\":" + std::string(kDepth, '[') + "}").find("JSON parse error: "));
}
} // namespace
