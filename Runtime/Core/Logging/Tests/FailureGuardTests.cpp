#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/FailureGuard.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(GuardFunctionName, KeepsOnlyTheQualifiedName)
{
    const struct
    {
        const char* pretty;
        const char* expected;
    } cases[] = {
        {"bool GfxDeviceGLES::Init(int)", "GfxDeviceGLES::Init"},
        {"const char* {anonymous}::Probe::Name() const", "{anonymous}::Probe::Name"},
        {"void Free(void*)", "Free"},
        // Spaces and parentheses inside template arguments belong to the name.
        {"Table<int, 3>* Table<int, 3>::Make(std::pair<int, int>)", "Table<int, 3>::Make"},
        {"int Run<void (*)(int)>::Call(int)", "Run<void (*)(int)>::Call"},
        {"main", "main"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pretty);
        char name[64];
        EXPECT_STREQ(c.expected, GuardFunctionName(c.pretty, name, sizeof(name)));
    }
    // A name longer than the buffer is cut, still terminated.
    char small[5];
    EXPECT_STREQ("Tabl", GuardFunctionName("void Table::Make()", small, sizeof(small)));
    EXPECT_STREQ("", GuardFunctionName(nullptr, small, sizeof(small)));
}

struct Probe
{
    static int s_GuardLine;
    static int s_MessagesMade;

    static const char* Message()
    {
        ++s_MessagesMade;
        return "the probe is closed";
    }
    static bool Open(bool ok)
    {
        s_GuardLine = __LINE__ + 1;
        TAVLO_GUARD_OR_RETURN_FALSE(ok, Message());
        return true;
    }
    static const char* Name(bool ok)
    {
        TAVLO_GUARD_OR_RETURN_NULL(ok, "no name");
        return "probe";
    }
    static int Count(bool ok)
    {
        TAVLO_GUARD_OR_RETURN(ok, -1, "no count");
        return 3;
    }
    static void Touch(bool ok, int& touched)
    {
        TAVLO_GUARD_OR_RETURN_VOID(ok, "nothing to touch");
        ++touched;
    }
};
int Probe::s_GuardLine = 0;
int Probe::s_MessagesMade = 0;

TEST(FailureGuard, AFailedGuardLogsWhereAndWhyAndReturnsTheFailureValue)
{
    LogCapture log;
    Probe::s_MessagesMade = 0;
    EXPECT_FALSE(Probe::Open(false));
    EXPECT_EQ(nullptr, Probe::Name(false));
    EXPECT_EQ(-1, Probe::Count(false));
    int touched = 0;
    Probe::Touch(false, touched);
    EXPECT_EQ(0, touched);

    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(4u, lines.size()) << log.Text();
    for (const LogCapture::Line& line : lines)
        EXPECT_EQ(kLogTypeError, line.type);
    EXPECT_EQ("{anonymous}::Probe::Open: the probe is closed\n \n(Filename:  Line: " +
                  std::to_string(Probe::s_GuardLine) + ")\n\n",
              lines[0].text);
    EXPECT_EQ(0u, lines[1].text.find("{anonymous}::Probe::Name: no name")) << lines[1].text;
    EXPECT_EQ(0u, lines[2].text.find("{anonymous}::Probe::Count: no count")) << lines[2].text;
    EXPECT_EQ(0u, lines[3].text.find("{anonymous}::Probe::Touch: nothing to touch")) << lines[3].text;
    EXPECT_EQ(1, Probe::s_MessagesMade);
}

TEST(FailureGuard, AGuardThatHoldsLogsNothingAndMakesNoMessage)
{
    LogCapture log;
    Probe::s_MessagesMade = 0;
    EXPECT_TRUE(Probe::Open(true));
    EXPECT_STREQ("probe", Probe::Name(true));
    EXPECT_EQ(3, Probe::Count(true));
    int touched = 0;
    Probe::Touch(true, touched);
    EXPECT_EQ(1, touched);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(0, Probe::s_MessagesMade);
}
} // namespace
