/*
 * Tests which uniform uploads reach GL by pointing the glUniform entries of gGL at recorders. The
 * tests drive a GLESGpuProgramApplier over a UniformCacheGLES and then check the recorded calls.
 * The recorders all append to one shared list, which SetUp empties before a test runs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/UniformCacheGLES.h"

namespace
{
// Every uniform upload the appliers issue, by entry point, with the values they carried.
struct UniformUpload
{
    const char* entry;
    int location;
    int count;
    std::vector<float> floats;
    std::vector<int32_t> ints;
};
std::vector<UniformUpload> s_UniformUploads;

// The count is in vectors, so count * Components floats are read. They are copied because the log
// outlives the call, and the caller's buffer may not.
template<int Components>
void RecordUniformFloats(GLint location, GLsizei count, const GLfloat* values)
{
    static const char* const kNames[] = {"", "glUniform1fv", "glUniform2fv", "glUniform3fv", "glUniform4fv"};
    s_UniformUploads.push_back({kNames[Components], location, count, {values, values + count * Components}, {}});
}
template<int Components>
void RecordUniformInts(GLint location, GLsizei count, const GLint* values)
{
    static const char* const kNames[] = {"", "glUniform1iv", "glUniform2iv", "glUniform3iv", "glUniform4iv"};
    s_UniformUploads.push_back({kNames[Components], location, count, {}, {values, values + count * Components}});
}
// Columns come first, as in GL's own names. All shapes share one entry name here, so a test tells
// them apart by the number of values.
template<int Columns, int Rows>
void RecordUniformMatrix(GLint location, GLsizei count, GLboolean, const GLfloat* values)
{
    s_UniformUploads.push_back({"glUniformMatrix", location, count, {values, values + count * Columns * Rows}, {}});
}

class UniformCacheGLESTest : public testing::Test
{
protected:
    // Two matrix shapes have recorders. A test that uploads another one must add its pointer here
    // and clear it in TearDown.
    void SetUp() override
    {
        s_UniformUploads.clear();
        gGL.glUniform1fv = RecordUniformFloats<1>;
        gGL.glUniform2fv = RecordUniformFloats<2>;
        gGL.glUniform3fv = RecordUniformFloats<3>;
        gGL.glUniform4fv = RecordUniformFloats<4>;
        gGL.glUniform1iv = RecordUniformInts<1>;
        gGL.glUniform2iv = RecordUniformInts<2>;
        gGL.glUniform3iv = RecordUniformInts<3>;
        gGL.glUniform4iv = RecordUniformInts<4>;
        gGL.glUniformMatrix2x3fv = RecordUniformMatrix<2, 3>;
        gGL.glUniformMatrix4fv = RecordUniformMatrix<4, 4>;
    }
    void TearDown() override
    {
        gGL.glUniform1fv = nullptr;
        gGL.glUniform2fv = nullptr;
        gGL.glUniform3fv = nullptr;
        gGL.glUniform4fv = nullptr;
        gGL.glUniform1iv = nullptr;
        gGL.glUniform2iv = nullptr;
        gGL.glUniform3iv = nullptr;
        gGL.glUniform4iv = nullptr;
        gGL.glUniformMatrix2x3fv = nullptr;
        gGL.glUniformMatrix4fv = nullptr;
    }
    // Rows come before columns, the reverse of GL's matrix names: Param(4, 0, 3, 2, ...) is
    // uploaded through glUniformMatrix2x3fv.
    static UniformParamGLES Param(int location, int arraySize, int rows, int columns, int type, uint32_t flags = 0)
    {
        UniformParamGLES param;
        param.location = location;
        param.arraySize = arraySize;
        param.rows = rows;
        param.columns = columns;
        param.type = type;
        param.flags = flags;
        return param;
    }
};

TEST_F(UniformCacheGLESTest, EqualValuesAreUploadedOnceAndLongOnesEveryTime)
{
    const UniformParamGLES params[] = {Param(3, 0, 1, 4, UniformParamGLES::kFloat),
                                       Param(5, 17, 1, 4, UniformParamGLES::kFloat),
                                       Param(7, 0, 1, 1, UniformParamGLES::kFloat)};
    UniformCacheGLES cache;
    cache.Create(params, 3);
    // Offsets count 32-bit words. An arraySize of 0 still takes one element, so parameter 0 covers
    // words 0 to 3, and parameter 1 with its 17 vectors covers words 4 to 71.
    EXPECT_EQ(0, cache.GetOffset(0));
    EXPECT_EQ(4, cache.GetOffset(1));
    EXPECT_EQ(4 + 17 * 4, cache.GetOffset(2));
    GLESGpuProgramApplier applier(cache);

    const float vector[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    applier.ApplyVector(0, params[0], vector, 1);
    applier.ApplyVector(0, params[0], vector, 1);
    ASSERT_EQ(1u, s_UniformUploads.size());
    EXPECT_STREQ("glUniform4fv", s_UniformUploads[0].entry);
    EXPECT_EQ(3, s_UniformUploads[0].location);

    // 68 words lie past the comparison cap: no skipping.
    std::vector<float> many(17 * 4, 0.5f);
    applier.ApplyVector(1, params[1], many.data(), 17);
    applier.ApplyVector(1, params[1], many.data(), 17);
    EXPECT_EQ(3u, s_UniformUploads.size());

    // Compared bit for bit: -0.0 differs from 0.0.
    const float zero = 0.0f, negativeZero = -0.0f;
    // The first 0.0 has to be uploaded although nothing was set before, so an untouched slot may
    // not count as holding zero. The second is skipped and -0.0 goes out, which takes the total
    // from 3 to 5.
    applier.ApplyFloat(2, params[2], &zero, 1);
    applier.ApplyFloat(2, params[2], &zero, 1);
    applier.ApplyFloat(2, params[2], &negativeZero, 1);
    EXPECT_EQ(5u, s_UniformUploads.size());
}

TEST_F(UniformCacheGLESTest, IntegersAreTruncatedWithinTheirRange)
{
    // A float past an int's range was converted without a bound: undefined, and garbage on x86.
    const UniformParamGLES param = Param(2, 0, 1, 4, UniformParamGLES::kInt);
    UniformCacheGLES cache;
    cache.Create(&param, 1);
    GLESGpuProgramApplier applier(cache);
    // 2.9 and -2.9 lose their fraction toward zero, while 3e9 and -3e9 lie beyond a signed 32-bit
    // integer and stop at its limits.
    const float values[4] = {2.9f, -2.9f, 3e9f, -3e9f};
    applier.ApplyVector(0, param, values, 1);
    ASSERT_EQ(1u, s_UniformUploads.size());
    EXPECT_STREQ("glUniform4iv", s_UniformUploads[0].entry);
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ((std::vector<int32_t>{2, -2, INT32_MAX, INT32_MIN}), s_UniformUploads[0].ints);
}

TEST_F(UniformCacheGLESTest, MatricesOfEveryShapeAreUploaded)
{
    // Matrices other than 3x3 and 4x4 were reflected but never uploaded.
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i); // column c, row r at c * 4 + r
    // ApplyMatrix takes no cache index, and the cache is left without Create here.
    UniformCacheGLES cache;
    GLESGpuProgramApplier applier(cache);
    // A source column is four floats long whatever the shape, so the unused rows are left out: two
    // columns of three rows take 0, 1, 2 and 4, 5, 6 and drop 3. With kStoredAsVectors the values
    // are packed the same way but go out as an array of column vectors.
    applier.ApplyMatrix(Param(4, 0, 3, 2, UniformParamGLES::kFloat, UniformParamGLES::kMatrix), matrix, 1);
    applier.ApplyMatrix(
        Param(6, 0, 2, 3, UniformParamGLES::kFloat, UniformParamGLES::kMatrix | UniformParamGLES::kStoredAsVectors),
        matrix, 1);
    ASSERT_EQ(2u, s_UniformUploads.size());
    EXPECT_STREQ("glUniformMatrix", s_UniformUploads[0].entry); // 2 columns of 3 rows
    EXPECT_EQ((std::vector<float>{0, 1, 2, 4, 5, 6}), s_UniformUploads[0].floats);
    EXPECT_STREQ("glUniform2fv", s_UniformUploads[1].entry); // 3 column vectors of 2 rows
    EXPECT_EQ(3, s_UniformUploads[1].count);
    EXPECT_EQ((std::vector<float>{0, 1, 4, 5, 8, 9}), s_UniformUploads[1].floats);
}
} // namespace
