// What the shadow map jobs draw with: caster sort keys and the lights' shadow camera matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Cameras/ShadowCasterSort.h"
#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// Checks shadow-map drawing helpers against values worked out by hand, in tests that share nothing
// but this projection helper. Sort keys are checked first field by field, then through the sort
// itself, where std::sort on the bare keys is the reference. The matrix tests build a light's
// matrices and push chosen world points through them, on the axis, at the range's end and at 45
// degrees. The helper divides by w, so the results compare directly with clip space (-1 to 1) or
// texture space (0 to 1).
Vector3f ShadowSetupProject(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(p, out);
    return out;
}
} // namespace

TEST(ShadowMapSetup, CasterKeysPackTheirFieldsAndSortTwoSidedLastThenByMaterialMeshAndDepth)
{
    // Each input is wider than its field, so the checks show the high bits being dropped. The
    // two-sided flag is bit 63, the material has 23 bits from bit 40 (0xABCDEF keeps 0x2BCDEF),
    // the mesh 16 bits from bit 24, the sub-mesh 8 bits from bit 16 (0x1F3 keeps 0xF3) and depth
    // the low 16 bits.
    const uint64_t key = CalculateShadowCasterSortKey(false, 0xFFABCDEF, 0x123456, 0x1F3, false, 0x2222);
    EXPECT_EQ(key >> 63, 0u);
    EXPECT_EQ(key >> 40 & 0x7FFFFF, 0x2BCDEFu);
    EXPECT_EQ(key >> 24 & 0xFFFF, 0x3456u);
    EXPECT_EQ(key >> 16 & 0xFF, 0xF3u);
    EXPECT_EQ(key & 0xFFFF, 0x2222u);
    // With the fifth argument true, sub-mesh 5 leaves no trace in the key: only the two-sided bit
    // remains.
    EXPECT_EQ(CalculateShadowCasterSortKey(true, 0, 0, 5, true, 0), uint64_t(1) << 63);

    // Sorting: one-sided before two-sided, then material, mesh, sub-mesh, depth.
    std::vector<CompactCasterSortData> entries = {
        {CalculateShadowCasterSortKey(true, 1, 1, 0, false, 0), 0, 0},
        {CalculateShadowCasterSortKey(false, 2, 1, 0, false, 0), 1, 0},
        {CalculateShadowCasterSortKey(false, 1, 2, 0, false, 0), 2, 0},
        {CalculateShadowCasterSortKey(false, 1, 1, 1, false, 0), 3, 0},
        {CalculateShadowCasterSortKey(false, 1, 1, 0, false, 900), 4, 0},
        {CalculateShadowCasterSortKey(false, 1, 1, 0, false, 10), 5, 0},
    };
    // The entries are listed in exactly the reverse of their sorted order and casterIndex is the
    // starting position, so 5, 4, 3, 2, 1, 0 shows every field deciding at its own level; the last
    // pair differs only in depth, 10 before 900.
    SortShadowCasterEntries(entries.data(), entries.size());
    std::vector<int> order;
    for (const CompactCasterSortData& entry : entries)
        order.push_back(entry.casterIndex);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0}));

    // Long runs: random keys, and keys that share all but their low bits (digits every key shares).
    std::mt19937_64 random(3);
    // The second mask varies only the low 14 bits, the third only bits 0 to 7 and 40 to 47. The
    // other bits then come from the constant 0x5A top byte and are equal in all keys.
    for (const uint64_t mask : {~0ull, 0x3FFFull, 0xFF00000000FFull})
    {
        for (const size_t count : {size_t(511), size_t(512), size_t(10000)})
        {
            std::vector<CompactCasterSortData> many(count);
            for (size_t i = 0; i < count; ++i)
                many[i] = {(random() & mask) | 0x5A00000000000000ull, int32_t(i), 7};
            std::vector<uint64_t> expected;
            for (const CompactCasterSortData& entry : many)
                expected.push_back(entry.key);
            // Only keys are compared with this reference. Equal keys, common under the narrow
            // masks, may come out in either order, so the caster indices can't be predicted here.
            std::sort(expected.begin(), expected.end());
            SortShadowCasterEntries(many.data(), many.size());
            // With as many entries as indices, no index seen twice means none was lost or
            // duplicated while entries were moved.
            std::vector<bool> seen(count, false);
            for (size_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(many[i].key, expected[i]) << "mask " << mask << ", count " << count << ", entry " << i;
                ASSERT_EQ(many[i].partIndex, 7);
                ASSERT_FALSE(seen[size_t(many[i].casterIndex)]);
                seen[size_t(many[i].casterIndex)] = true;
            }
        }
    }
}

TEST(ShadowMapSetup, CasterDepthBitsAndNormalBiasByRendererType)
{
    Matrix4x4f projection;
    // The eye looks down -z with planes at 1 and 100. At z = -0.5, z / w is about -3 and clamps to
    // 0; at z = 5, behind the eye, it is about 1.42 and clamps to 16383, the largest 14-bit value.
    projection.SetPerspective(60.0F, 1.0F, 1.0F, 100.0F);
    // Behind the eye z / w passes 1: such casters sort with the farthest.
    EXPECT_EQ(CalculateShadowCasterDepthBits(projection, Vector3f(0, 0, 5)), 16383);
    EXPECT_EQ(CalculateShadowCasterDepthBits(projection, Vector3f(0, 0, -0.5F)), 0);    // before the near plane
    EXPECT_EQ(CalculateShadowCasterDepthBits(projection, Vector3f(0, 0, -500)), 16383); // past the far plane
    const uint16_t nearer = CalculateShadowCasterDepthBits(projection, Vector3f(0, 0, -3));
    const uint16_t farther = CalculateShadowCasterDepthBits(projection, Vector3f(0, 0, -30));
    EXPECT_GT(nearer, 0);
    EXPECT_LT(nearer, farther);
    EXPECT_EQ(CalculateShadowCasterDepthBits(projection, Vector3f(0, 0, 0)), 0); // w of 0

    // Bit 0x40 is set on every type to show that only the low bits choose the result: types 4 to 7
    // skip the bias, the other six don't.
    for (uint32_t type = 0; type < 10; ++type)
        EXPECT_EQ(ShadowCasterSkipsNormalBias(type | 0x40), type >= 4 && type <= 7) << type;
}

TEST(ShadowMapSetup, PointLightFacesLookAlongTheSixAxesOutToJustPastTheRange)
{
    const Vector3f light(3, -2, 7);
    PointShadowFaces faces;
    // The near plane works out as 0.1: 1 % of the range 20 is 0.2, capped at 0.1, which is still
    // above the light's own 0.05.
    CalculatePointShadowFaces(light, 20.0F, 0.05F, faces);
    const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        EXPECT_LT(SqrMagnitude(faces.direction[f] - axes[f]), 1e-12F);
        // Straight ahead lands in the middle of the face; the range's end just inside the far plane.
        const Matrix4x4f clip = faces.projection[f] * faces.view[f];
        const Vector3f ahead = ShadowSetupProject(clip, light + axes[f] * 5.0F);
        EXPECT_NEAR(ahead.x, 0.0F, 1e-5F);
        EXPECT_NEAR(ahead.y, 0.0F, 1e-5F);
        // 20.2 is the range plus 1 %.
        EXPECT_NEAR(ShadowSetupProject(clip, light + axes[f] * 20.2F).z, 1.0F, 1e-4F);
        EXPECT_NEAR(ShadowSetupProject(clip, light + axes[f] * 0.1F).z, -1.0F, 1e-4F); // near = 0.1
        // A neighbouring axis at 45 degrees lies on the face's edge.
        const Vector3f edge = ShadowSetupProject(clip, light + (axes[f] + axes[(f + 2) % 6]) * 3.0F);
        // Stepping two places through the axis list always gives a perpendicular axis (+x to +y,
        // -z to -x). Which side of the face it lands on depends on how that face is turned, so the
        // larger of the two absolute coordinates is tested.
        EXPECT_NEAR(std::max(std::fabs(edge.x), std::fabs(edge.y)), 1.0F, 1e-4F);
    }
    // Near plane: 1 % of the range, at most 0.1, never below the light's shadow near plane.
    EXPECT_FLOAT_EQ(CalculateShadowNearPlane(5.0F, 0.01F), 0.05F);
    // 1 % of 50 is 0.5, so the cap decides here; on the next line the light's own 0.3 overrides
    // the cap.
    EXPECT_FLOAT_EQ(CalculateShadowNearPlane(50.0F, 0.01F), 0.1F);
    EXPECT_FLOAT_EQ(CalculateShadowNearPlane(50.0F, 0.3F), 0.3F);
}

TEST(ShadowMapSetup, SpotShadowMatrixMapsTheConeIntoTextureSpace)
{
    Matrix4x4f lightToWorld;
    // The angle is in radians, a quarter turn about x. From y = 10 with a range of 10, the light's
    // axis ends exactly at the world origin, the point projected first below.
    lightToWorld.SetTR(Vector3f(0, 10, 0), EulerToQuaternion(Vector3f(1.5707963F, 0, 0))); // forward down
    Matrix4x4f worldToLocal;
    InvertMatrix4x4_Full(lightToWorld.GetPtr(), worldToLocal.GetPtr());
    for (const bool reversedZ : {false, true})
    {
        SCOPED_TRACE(reversedZ);
        SpotShadowMatrices spot;
        // Reversed depth swaps the ends: the far end of the range maps to 0 instead of 1, and
        // points closer to the light get larger values.
        CalculateSpotShadowMatrices(worldToLocal, 90.0F, 10.0F, 0.0F, reversedZ, spot);
        const Vector3f centreFar = ShadowSetupProject(spot.worldToShadow, Vector3f(0, 0, 0));
        EXPECT_NEAR(centreFar.x, 0.5F, 1e-5F);
        EXPECT_NEAR(centreFar.y, 0.5F, 1e-5F);
        EXPECT_NEAR(centreFar.z, reversedZ ? 0.0F : 1.0F, 1e-4F);
        // The cone's edge at 45 degrees is the map's border.
        const Vector3f edge = ShadowSetupProject(spot.worldToShadow, Vector3f(5, 5, 0));
        // The point is 10 below the light in range terms and off to the side, and either border of
        // the map, 0 or 1, is accepted because the sign of x depends on the light's orientation.
        EXPECT_NEAR(std::min(std::fabs(edge.x), std::fabs(edge.x - 1.0F)), 0.0F, 1e-4F);
        // Halfway down the axis, 5 units from the light.
        const Vector3f nearer = ShadowSetupProject(spot.worldToShadow, Vector3f(0, 5, 0));
        if (reversedZ)
            EXPECT_GT(nearer.z, centreFar.z);
        else
            EXPECT_LT(nearer.z, centreFar.z);
    }
}
