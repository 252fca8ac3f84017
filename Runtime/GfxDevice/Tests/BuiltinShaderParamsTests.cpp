/*
 * Pins down how built-in shader parameter names resolve to indices, which of them are arrays, and
 * what a freshly built value store holds. The name lookups read tables that live outside any test
 * object, so the fixture fills them before each of its tests and nothing empties them afterwards.
 * Lookups, reverse lookups and array sizes are then checked against literal indices, so an entry
 * that moves to another index fails here. The channel semantics and initial values are tested
 * without that fixture and do without its setup.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
class BuiltinShaderParams : public testing::Test
{
protected:
    void SetUp() override { InitializeBuiltinShaderParamNames(); }
};

// Each lookup knows only its own kind of parameter: tavlo_WorldToShadow is matrix 6 but no vector,
// and glstate_matrix_mvp is no plain matrix because it belongs to the per-instance set. Old and
// new spellings may share an index, and case matters, so "_time" and "White" are not found.
TEST_F(BuiltinShaderParams, NamesSynonymsAndArraysResolve)
{
    using Lookup = bool (*)(const char*, int*);
    struct Case
    {
        Lookup lookup;
        const char* name;
        int index; // -1: not found
    };
    const Case cases[] = {
        {IsVectorBuiltinParam, "tavlo_LightColor0", 0},
        {IsVectorBuiltinParam, "tavlo_LightColor", 0},
        {IsVectorBuiltinParam, "tavlo_StereoEyeIndex", 109},
        {IsVectorBuiltinParam, "glstate_light3_spotDirection", 19},
        {IsVectorBuiltinParam, "tavlo_CameraWorldClipPlanes", 85},
        {IsVectorBuiltinParam, "_time", -1},
        {IsVectorBuiltinParam, "tavlo_WorldToShadow", -1},
        {IsMatrixBuiltinParam, "_World2Shadow", 6},
        {IsMatrixBuiltinParam, "tavlo_WorldToShadow0", 6},
        {IsMatrixBuiltinParam, "tavlo_WorldToShadow", 6},
        {IsMatrixBuiltinParam, "_LightMatrix0", 15},
        {IsMatrixBuiltinParam, "tavlo_ProbeVolumeWorldToObject", 18},
        {IsMatrixBuiltinParam, "glstate_matrix_mvp", -1},
        {IsTexEnvBuiltinParam, "white", 0},
        {IsTexEnvBuiltinParam, "tavlo_ProbeVolumeSH", 21},
        {IsTexEnvBuiltinParam, "White", -1},
        {IsShaderInstanceMatrixParam, "_Object2World", 2},
        {IsShaderInstanceMatrixParam, "glstate_matrix_invtrans_modelview0", 5},
        {IsShaderInstanceMatrixParam, "tavlo_MatrixV", -1},
    };
    for (const Case& c : cases)
    {
        // The odd start value shows that a failed lookup leaves the output untouched; a lookup
        // that wrote -1 or 0 on failure would not pass.
        int index = 12345;
        EXPECT_EQ(c.index >= 0, c.lookup(c.name, &index)) << c.name;
        EXPECT_EQ(c.index >= 0 ? c.index : 12345, index) << c.name;
    }
    // The index output is optional, so a caller can merely ask whether a name exists.
    EXPECT_TRUE(IsVectorBuiltinParam("_Time", nullptr));
}

// Going from index to name and back also catches two entries with the same primary name, since a
// lookup can return only one of their indices.
TEST_F(BuiltinShaderParams, EveryPrimaryNameRoundTrips)
{
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(GetBuiltinVectorParamName(i), &index));
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kShaderMatCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(IsMatrixBuiltinParam(GetBuiltinMatrixParamName(i), &index));
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kShaderTexEnvCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(IsTexEnvBuiltinParam(GetBuiltinTexEnvParamName(i), &index));
        EXPECT_EQ(i, index);
    }
    // An array's primary name is the one with the 0 suffix, although the bare name finds index 6
    // too.
    EXPECT_STREQ("tavlo_WorldToShadow0", GetBuiltinMatrixParamName(6));
    // An index one past the end or below zero gives an empty string, not null, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ("", GetBuiltinVectorParamName(kShaderVecCount));
    EXPECT_STREQ("", GetBuiltinTexEnvParamName(-1));
}

TEST_F(BuiltinShaderParams, ArraySizes)
{
    // The size sits on the array's first index: matrix 6 reports 4 elements, while 7, the next
    // index inside that array, reports 1.
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(0));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(1));
    EXPECT_EQ(4, GetBuiltinVectorParamArraySize(45));
    EXPECT_EQ(6, GetBuiltinVectorParamArraySize(85));
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(6));
    EXPECT_EQ(1, GetBuiltinMatrixParamArraySize(7));
    // Only the bare name counts as an array name; the name of element 0 does not.
    EXPECT_TRUE(IsBuiltinArrayName("tavlo_WorldToShadow"));
    EXPECT_TRUE(IsBuiltinArrayName("_ShadowOffsets"));
    EXPECT_FALSE(IsBuiltinArrayName("tavlo_LightColor0"));
}

TEST_F(BuiltinShaderParams, CleanupThenInitializeRebuilds)
{
    CleanupBuiltinShaderParamNames();
    EXPECT_FALSE(IsVectorBuiltinParam("_Time", nullptr));
    InitializeBuiltinShaderParamNames();
    // A repeated call has to be harmless, since SetUp also runs over tables that an earlier test
    // left filled.
    InitializeBuiltinShaderParamNames();
    int index = -1;
    EXPECT_TRUE(IsVectorBuiltinParam("_Time", &index));
    EXPECT_EQ(70, index);
}

// The entry to fill is picked by the per-instance index: glstate_matrix_mvp goes to 0 and
// _World2Object to 3. Other built-in matrices are refused, and untouched entries keep a gpuIndex
// of -1.
TEST_F(BuiltinShaderParams, CheckMatrixParamFillsOnlyPerInstanceEntries)
{
    BuiltinShaderParamIndices indices;
    EXPECT_TRUE(indices.CheckMatrixParam("glstate_matrix_mvp", 3, 4, 4, 7, true));
    EXPECT_EQ(3, indices.mat[0].gpuIndex);
    EXPECT_EQ(4, indices.mat[0].rows);
    EXPECT_EQ(4, indices.mat[0].cols);
    EXPECT_EQ(7, indices.mat[0].cbKey);
    EXPECT_TRUE(indices.mat[0].isVectorized);
    EXPECT_TRUE(indices.CheckMatrixParam("_World2Object", 9, 3, 4, 0, false));
    EXPECT_EQ(9, indices.mat[3].gpuIndex);
    EXPECT_FALSE(indices.CheckMatrixParam("tavlo_MatrixV", 1, 4, 4, 0, false));
    for (int i : {1, 2, 4, 5})
        EXPECT_EQ(-1, indices.mat[i].gpuIndex);
}

// The first texture coordinate has no digit, so "texcoord" is 3 and "texcoord1" is 4, while
// "TEXCOORD0" is unknown.
TEST(ShaderChannelFromName, SemanticsIgnoreCase)
{
    const std::pair<const char*, int> cases[] = {{"vertex", 0},     {"Normal", 1},    {"COLOR", 2},   {"texcoord", 3},
                                                 {"texcoord1", 4},  {"TexCoord3", 6}, {"Tangent", 7}, {"TEXCOORD0", -1},
                                                 {"TEXCOORD4", -1}, {"", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, GetShaderChannelFromName(c.first)) << c.first;
}

TEST(BuiltinShaderParamValuesTest, InitialState)
{
    BuiltinShaderParamValues values;
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        const Vector4f& v = values.GetVectorParam(i);
        // Vectors 8 to 15 start as (1, 0, 0, 0), the others as zero.
        const float x = (i >= 8 && i < 16) ? 1.0F : 0.0F;
        EXPECT_TRUE(v.x == x && v.y == 0.0F && v.z == 0.0F && v.w == 0.0F) << i;
    }
    const Matrix4x4f& m = values.GetMatrixParam(kShaderMatCount - 1);
    static const float kZero[16] = {};
    EXPECT_EQ(0, std::memcmp(&m, kZero, sizeof(kZero)));
    // The raw comparison fixes the order of the five integers in memory as well as their values.
    const int32_t kTexEnv[5] = {0, 0, 1, 0, -1};
    for (int i = 0; i < kShaderTexEnvCount; ++i)
        EXPECT_EQ(0, std::memcmp(&values.GetTexEnvParam(i), kTexEnv, sizeof(kTexEnv))) << i;
}
} // namespace
