#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Meshes/Geometry/TangentSpace.h"

namespace
{
void ExpectTangentNear(const Vector3f& expected, const Vector3f& actual, float tol = 1e-6F)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}
} // namespace

TEST(TangentSpace, UnitQuadGivesUAndVDirections)
{
    // A quad in the x/z plane, u along +x and v along -z, stretched so that area weighting would show.
    const Vector3f positions[4] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -1}, {0, 0, -1}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    Matrix3x3f out[4];
    CreateTangentSpaceTangents(positions, uvs, normals, out, 4, indices, 2);
    for (int i = 0; i < 4; ++i)
    {
        ExpectTangentNear(Vector3f(1, 0, 0), out[i].GetColumn(0));
        ExpectTangentNear(Vector3f(0, 0, -1), out[i].GetColumn(1));
        EXPECT_EQ(normals[i], out[i].GetColumn(2));
    }
}

TEST(TangentSpace, OppositeTrianglesCancelIntoTheFallBack)
{
    // Two triangles sharing vertex 0 with mirrored u: their tangents cancel there, the binormals
    // (v grows along +y for both) remain.
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}};
    const Vector2f uvs[5] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}};
    const Vector3f normals[5] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const int indices[6] = {0, 1, 2, 0, 3, 4};
    Matrix3x3f out[5];
    CreateTangentSpaceTangents(positions, uvs, normals, out, 5, indices, 2);
    ExpectTangentNear(Vector3f(0, 1, 0), out[0].GetColumn(1));
    // Cross(binormal, normal) = (0,1,0) x (0,0,1) = (1, 0, 0).
    ExpectTangentNear(Vector3f(1, 0, 0), out[0].GetColumn(0));
    ExpectTangentNear(Vector3f(1, 0, 0), out[1].GetColumn(0));
    ExpectTangentNear(Vector3f(-1, 0, 0), out[3].GetColumn(0));
}

TEST(TangentSpace, UnusableTrianglesAndUntouchedVertices)
{
    // Collinear texture coordinates: the triangle is skipped and every vertex takes the fall-back.
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector2f uvs[3] = {{0, 0}, {1, 1}, {2, 2}};
    const Vector3f normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const int indices[3] = {0, 1, 2};
    Matrix3x3f out[3];
    for (int triangles : {1, 0})
    {
        CreateTangentSpaceTangents(positions, uvs, normals, out, 3, indices, triangles);
        ExpectTangentNear(Vector3f(0, 1, 0), out[0].GetColumn(1));
        ExpectTangentNear(Vector3f(1, 0, 0), out[0].GetColumn(0));
        ExpectTangentNear(Vector3f(0, 1, 0), out[1].GetColumn(0)); // normal parallel to (0, 1, 0) as well
        ExpectTangentNear(Vector3f(0, 0, -1), out[2].GetColumn(0));
    }
}

// A triangle whose positions coincide passed the texture test and added NaNs to its corners.
TEST(TangentSpace, CoincidentPositionsContributeNothing)
{
    const Vector3f positions[6] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector2f uvs[6] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {0, 1}};
    const Vector3f normals[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const int indices[6] = {3, 1, 2, 3, 4, 5}; // vertex 3 is also in a good triangle
    Matrix3x3f out[6];
    CreateTangentSpaceTangents(positions, uvs, normals, out, 6, indices, 2);
    ExpectTangentNear(Vector3f(1, 0, 0), out[3].GetColumn(0));
    ExpectTangentNear(Vector3f(0, 1, 0), out[3].GetColumn(1));
    ExpectTangentNear(Vector3f(0, 1, 0), out[1].GetColumn(1)); // only in the coincident one: the fall-back
    ExpectTangentNear(Vector3f(1, 0, 0), out[1].GetColumn(0));
}
