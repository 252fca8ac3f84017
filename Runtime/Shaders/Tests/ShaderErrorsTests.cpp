/*
 * Checks how ShaderErrors stores, orders and logs its records. The tests add compile errors and
 * warnings, read the stored records back, then let LogErrors write to the log that the
 * LogCaptureTest base collects in m_Log. The last test compares ShaderError values directly
 * through operator<, under which two records count as equal when neither is less than the other.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderErrors.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ShaderErrorsTest : public LogCaptureTest
{
};

TEST_F(ShaderErrorsTest, KeepsEachRecordOnceErrorsFirst)
{
    ShaderErrors errors;
    errors.AddShaderCompileError("same", 3, true);
    errors.AddShaderCompileError("same", 3, true);
    EXPECT_EQ(1u, errors.GetErrors().size());
    EXPECT_FALSE(errors.HasErrors()) << "only a warning so far";
    // Same text and line as the stored warning, yet a record of its own: the warning flag is part
    // of what is compared. With "b" and "a" that makes four.
    errors.AddShaderCompileError("same", 3, false);
    errors.AddShaderCompileError("b", 0, false);
    errors.AddShaderCompileError("a", 0, false);
    EXPECT_EQ(4u, errors.GetErrors().size());
    EXPECT_TRUE(errors.HasErrors());
    errors.ClearRuntimeErrors();
    EXPECT_EQ(4u, errors.GetErrors().size()) << "compile errors are not run-time errors";

    errors.LogErrors("S", "file.shader", nullptr, 0);
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(4u, lines.size());
    // Errors before warnings; then by line (0 before 3), then by text.
    EXPECT_NE(std::string::npos, lines[0].text.find("Shader error in 'S': a"));
    EXPECT_NE(std::string::npos, lines[1].text.find("Shader error in 'S': b"));
    EXPECT_NE(std::string::npos, lines[2].text.find("Shader error in 'S': same at line 3"));
    EXPECT_NE(std::string::npos, lines[3].text.find("Shader warning in 'S': same at line 3"));
    EXPECT_EQ(kLogTypeError, lines[2].type);
    EXPECT_EQ(kLogTypeWarning, lines[3].type);
}

TEST_F(ShaderErrorsTest, LocationAndDetails)
{
    ShaderErrors errors;
    errors.AddShaderCompileError("no line", 0, false);
    errors.AddShaderCompileError("line twelve", 12, false);
    errors.LogErrors("Name", "f", nullptr, 0);
    const std::string text = m_Log.Text();
    EXPECT_NE(std::string::npos, text.find("Shader error in 'Name': no line\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Shader error in 'Name': line twelve at line 12\n")) << text;
}

TEST_F(ShaderErrorsTest, RecordsDifferingOnlyInDetailsAreEqual)
{
    const ShaderErrors::ShaderError a("m", "one", "f", -1, 2, false, false);
    const ShaderErrors::ShaderError b("m", "two", "f", -1, 2, false, true);
    const ShaderErrors::ShaderError c("m", "", "f", 0, 2, false, false);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a < c) << "category -1 before 0";
    EXPECT_TRUE(ShaderErrors::ShaderError("m", "", "", -1, 9, false, false) < a) << "an empty file first";
}
} // namespace
