// Finding a point's light probes: the walk through the probes' cells inside their hull and out of
// it along the hull rays, the roots that place a point in an outer cell, and stored cells that
// name what is not there.
#include <cmath>
#include <vector>

#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LightProbesWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Two inner cells sharing the face (1, 2, 3): A = (0, 1, 2, 3) on the origin's corner of the unit
// cube, B = (4, 1, 2, 3) reaching to (1, 1, 1); and C, the outer cell below A's face z = 0, whose
// three probes look straight down. C's rows make t the depth below that face (0 t^2 + t - z = 0 is
// what the quadratic solves for a point at height z, so t = -z).
struct TwoCellsAndOneOuter
{
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                                       Vector3f(1, 1, 1)};
    std::vector<Vector3f> hullRays = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(),
                                      Vector3f()};
    std::vector<LightProbeTetrahedron> cells;
    LightProbeContext context;

    TwoCellsAndOneOuter()
    {
        cells.push_back(MakeInnerLightProbeCell(positions.data(), 0, 1, 2, 3, {1, 0, 0, 2}));
        cells.push_back(MakeInnerLightProbeCell(positions.data(), 4, 1, 2, 3, {0, 1, 1, 1}));
        LightProbeTetrahedron outer = {{0, 1, 2, -2}, {0, 0, 0, 0}, {}};
        outer.matrix[9 + 1] = 1.0F; // b = 1
        outer.matrix[6 + 2] = 1.0F; // c = z
        cells.push_back(outer);
        context.positions = positions.data();
        context.positionCount = uint32_t(positions.size());
        context.hullRays = hullRays.data();
        context.hullRayCount = uint32_t(hullRays.size());
        context.tetrahedra = cells.data();
        context.tetrahedronCount = uint32_t(cells.size());
    }
};

TEST(LightProbeWalkTest, EndsInTheCellAroundThePointWithItsWeights)
{
    TwoCellsAndOneOuter probes;
    const struct
    {
        Vector3f position;
        int hint;
        int cell;
        Vector4f weights;
        float t; // 99: left alone
    } kCases[] = {
        // Inside A from A.
        {Vector3f(0.25F, 0.25F, 0.25F), 0, 0, Vector4f(0.25F, 0.25F, 0.25F, 0.25F), 99},
        // Past A's face opposite probe 0, into B: 3 w4 + (w1 + w2 + w3) = 1.2 with all four summing to 1.
        {Vector3f(0.4F, 0.4F, 0.4F), 0, 1, Vector4f(0.1F, 0.3F, 0.3F, 0.3F), 99},
        // A hint past the cells starts at A.
        {Vector3f(0.4F, 0.4F, 0.4F), 7, 1, Vector4f(0.1F, 0.3F, 0.3F, 0.3F), 99},
        // Below the hull: three probes of the face swept down by t = 2.
        {Vector3f(0.2F, 0.3F, -2.0F), 0, 2, Vector4f(0.5F, 0.2F, 0.3F, 0.0F), 2.0F},
        // Behind the outer cell's hull face, starting there: it steps in to A (its t is the side test's).
        {Vector3f(0.2F, 0.2F, 0.2F), 2, 0, Vector4f(0.4F, 0.2F, 0.2F, 0.2F), -0.2F},
        // Weights 0 and 3 of A tie at -0.25: the later corner's face leads to C, whose swept face has the
        // point off corner 0 and sends it back to A, the cell of two steps before: the walk ends there.
        {Vector3f(0.75F, 0.75F, -0.25F), 0, 0, Vector4f(-0.25F, 0.75F, 0.75F, -0.25F), 0.25F},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
        int cell = c.hint;
        Vector4f weights;
        float t = 99.0F;
        GetLightProbeInterpolationWeights(probes.context, c.position, cell, weights, t);
        EXPECT_EQ(c.cell, cell);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(c.weights[k], weights[k], 1e-6F) << k;
        EXPECT_NEAR(c.t, t, 1e-6F);
    }
}

TEST(LightProbeWalkTest, WithoutCellsTheHintBecomesZeroAndNothingElseIsWritten)
{
    LightProbeContext context;
    int cell = 5;
    Vector4f weights(1, 2, 3, 4);
    float t = 7.0F;
    GetLightProbeInterpolationWeights(context, Vector3f(1, 1, 1), cell, weights, t);
    EXPECT_EQ(0, cell);
    EXPECT_EQ(2.0F, weights.y);
    EXPECT_EQ(7.0F, t);
}

// Outside the hull the probes' lighting blended as if clamped into the nearest inner cell, instead
// of from the hull face's three probes swept out to the point.
TEST(LightProbeWalkTest, AProbeLitPointBelowTheHullBlendsTheThreeProbesOfTheFaceAbove)
{
    TwoCellsAndOneOuter probes;
    std::vector<SphericalHarmonicsL2> baked(5);
    for (size_t k = 0; k < baked.size(); ++k)
    {
        baked[k].SetZero();
        baked[k].sh[0] = float(1 << k); // probe k: 2^k in red's first coefficient
    }
    probes.context.baked = baked.data();
    probes.context.bakedCount = uint32_t(baked.size());
    LightProbeSamplingCoordinates coords;
    CalculateLightProbeSamplingCoordinates(probes.context, Vector3f(0.2F, 0.3F, -2.0F), 0, coords);
    SphericalHarmonicsL2 sh;
    InterpolateLightProbeCoefficients(probes.context, coords, sh);
    EXPECT_EQ(2, coords.tetIndex);
    EXPECT_NEAR(2.0F, coords.t, 1e-6F);
    EXPECT_NEAR(0.5F * 1 + 0.2F * 2 + 0.3F * 4, sh.sh[0], 1e-5F);
}

// A cubic outer cell whose polynomial had a triple root (0/0 in the angle) or no r term with q > 0
// (r over a negative zero) swept the face by NaN and lit the point with NaN weights.
TEST(LightProbeWalkTest, CubicOuterCellsTakeTheRootThePointLiesAt)
{
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f hullRays[3] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const struct
    {
        float a, b, c; // t^3 + a t^2 + b t + c
        float t;
    } kCases[] = {
        {-3, 3, -1, 1}, // (t - 1)^3
        {0, 0, 8, -2},  // t^3 + 8: r = 0, q = 4
        {6, 11, 6, -1}, // (t + 1)(t + 2)(t + 3): all negative, the largest
        {-2, -1, 2, 1}, // (t - 1)(t + 1)(t - 2): the smallest one >= 0
        {0, 1, -10, 2}, // (t - 2)(t^2 + 2t + 5): one real root
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.c);
        LightProbeTetrahedron cell = {{0, 1, 2, -1}, {0, 0, 0, 0}, {}};
        cell.matrix[9] = c.a;
        cell.matrix[10] = c.b;
        cell.matrix[11] = c.c;
        Vector4f weights;
        float t = 0.0F;
        // At depth 1 below the face: the side test passes; the swept face lies at -t.
        GetBarycentricCoordinatesForOuterCell(corners, hullRays, Vector3f(0.2F, 0.3F, -1.0F), cell, weights, t);
        EXPECT_NEAR(c.t, t, 1e-5F);
        EXPECT_NEAR(0.5F, weights.x, 1e-5F);
        EXPECT_NEAR(0.2F, weights.y, 1e-5F);
        EXPECT_EQ(0.0F, weights.w);
    }
}

TEST(LightProbeUtilsTest, APositionNearAnEarlierOneGoesEvenWhenThatOneWentItself)
{
    // B is within 0.05 of A, C within 0.05 of B but not of A; D is far from all.
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(0.04F, 0, 0), Vector3f(0.08F, 0, 0), Vector3f(1, 1, 1)};
    std::vector<Vector3f> result = {Vector3f(9, 9, 9)};
    LightProbeUtils::RemoveDuplicateLightProbePositions(positions, 4, result);
    ASSERT_EQ(2u, result.size());
    EXPECT_EQ(0.0F, result[0].x);
    EXPECT_EQ(1.0F, result[1].x);
    LightProbeUtils::RemoveDuplicateLightProbePositions(positions, 0, result);
    EXPECT_TRUE(result.empty());
}

class LightProbesAssetTest : public LightFixture
{
};

// Cells were trusted as stored: a corner, neighbour or hull ray that is not there sent the walk
// reading past the positions and cells.
TEST_F(LightProbesAssetTest, CellsNamingWhatIsNotThereAreDroppedWithOneError)
{
    const TwoCellsAndOneOuter sound;
    const struct
    {
        const char* what;
        int cell, field, value; // field 0-3 a corner, 4-7 a neighbour; cell -1: the hull rays cut to 2
    } kCases[] = {
        {"sound", 0, 0, 0},
        {"corner past the probes", 1, 0, 5},
        {"negative corner", 0, 2, -1},
        {"neighbour past the cells", 1, 5, 3},
        {"negative neighbour", 2, 7, -1},
        {"outer corner without a hull ray", -1, 0, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        LightProbes::LightProbeData data;
        data.positions = sound.positions;
        data.hullRays = sound.hullRays;
        data.tetrahedra = sound.cells;
        if (c.cell < 0)
            data.hullRays.resize(2);
        else if (c.field < 4)
            data.tetrahedra[c.cell].indices[c.field] = c.value;
        else
            data.tetrahedra[c.cell].neighbors[c.field - 4] = c.value;
        auto* probes =
            static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
        LogCapture log;
        probes->SetData(data);
        const bool kept = std::string(c.what) == "sound";
        EXPECT_EQ(kept ? 3u : 0u, probes->GetData().tetrahedra.size());
        EXPECT_EQ(kept ? 0u : 1u, log.Count());
        EXPECT_EQ(5u, probes->GetData().positions.size());
        DestroySingleObject(probes);
    }
}

void PutFloat(std::vector<uint8_t>& bytes, float value)
{
    uint8_t raw[4];
    memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}

void PutHash(std::vector<uint8_t>& bytes)
{
    for (int i = 0; i < 16; ++i)
        bytes.push_back(uint8_t(i + 1));
}

// An empty name; one inner cell (0, 1, 2, 3) whose neighbour 0 is `neighbor`, its matrix stored
// row by row as 1 .. 12; no hull rays; one probe set of 4 probes, also mapped as used probe by
// probe; four positions; probe k's coefficients all k; the occlusion of probe 0 stored with three
// light indices (5, 6, 7) and one value 0.5, that of probe 1 with none of either.
std::vector<uint8_t> StoredProbes(int32_t neighbor, bool normalised)
{
    std::vector<uint8_t> b;
    TransferTest::AppendInt32(b, 0); // m_Name
    TransferTest::AppendInt32(b, 1);
    for (int32_t v : {0, 1, 2, 3, neighbor, 0, 0, 0})
        TransferTest::AppendInt32(b, v);
    for (int e = 1; e <= 12; ++e)
        PutFloat(b, float(e));
    TransferTest::AppendInt32(b, 0); // m_HullRays
    TransferTest::AppendInt32(b, 1);
    PutHash(b);
    TransferTest::AppendInt32(b, 0);
    TransferTest::AppendInt32(b, 4);
    TransferTest::AppendInt32(b, 4);
    for (float v : {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1})
        PutFloat(b, v);
    TransferTest::AppendInt32(b, 1);
    PutHash(b);
    TransferTest::AppendInt32(b, 0);
    TransferTest::AppendInt32(b, 4);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 27; ++i)
            PutFloat(b, float(k));
    TransferTest::AppendInt32(b, 2);
    if (normalised)
    {
        TransferTest::AppendInt32(b, 1);
        TransferTest::AppendInt32(b, 5);
    }
    else
    {
        TransferTest::AppendInt32(b, 3);
        for (int32_t v : {5, 6, 7})
            TransferTest::AppendInt32(b, v);
    }
    TransferTest::AppendInt32(b, 1);
    PutFloat(b, 0.5F);
    if (normalised)
    {
        TransferTest::AppendInt32(b, 1);
        TransferTest::AppendInt32(b, -2);
        TransferTest::AppendInt32(b, 1);
        PutFloat(b, 1.0F);
    }
    else
    {
        TransferTest::AppendInt32(b, 0);
        TransferTest::AppendInt32(b, 0);
    }
    return b;
}

int s_Updates = 0;
void CountUpdate()
{
    ++s_Updates;
}

TEST_F(LightProbesAssetTest, StoredFormReadsCellsRowByRowKeepsOneOcclusionValueAndWritesBackOne)
{
    const std::vector<uint8_t> stored = StoredProbes(0, false);
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    GlobalCallbacks::Get().lightProbesUpdated.Register(&CountUpdate);
    s_Updates = 0;
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(*probes, stored, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(stored.size(), consumed);
    EXPECT_EQ(1, s_Updates);
    const LightProbes::LightProbeData& data = probes->GetData();
    ASSERT_EQ(1u, data.tetrahedra.size());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(float(1 + 4 * r + c), data.tetrahedra[0].matrix[3 * c + r]) << r << c;
    EXPECT_EQ(4u, data.GetNumProbes());
    EXPECT_EQ(3.0F, probes->GetBakedCoefficients()[3].sh[26]);
    ASSERT_EQ(2u, probes->GetBakedOcclusion().size());
    EXPECT_EQ(5, probes->GetBakedOcclusion()[0].lightID);
    EXPECT_EQ(0.5F, probes->GetBakedOcclusion()[0].occlusion);
    EXPECT_EQ(-2, probes->GetBakedOcclusion()[1].lightID);
    EXPECT_EQ(1.0F, probes->GetBakedOcclusion()[1].occlusion);
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = uint8_t(i + 1);
    EXPECT_EQ(std::make_pair(0, 4), probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(hash));
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(Hash128()));
    EXPECT_EQ(StoredProbes(0, true), TransferTest::Write(*probes));
    EXPECT_EQ(2, s_Updates);
    // Cut anywhere, the read runs out of data instead of past it.
    for (size_t keep : {size_t(3), size_t(40), size_t(130), stored.size() - 1})
    {
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(TransferTest::Read<false>(*probes, cut)) << keep;
    }
    // A set used probe by probe whose stored index lies past the probe sets was read past them.
    std::vector<uint8_t> pastTheSets = stored;
    const int32_t setIndex = 1;
    memcpy(pastTheSets.data() + pastTheSets.size() - 36 - 27 * 4 * 4 - 4 - 4, &setIndex, 4);
    ASSERT_TRUE(TransferTest::Read<false>(*probes, pastTheSets));
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(hash));
    GlobalCallbacks::Get().lightProbesUpdated.Unregister(&CountUpdate);
    DestroySingleObject(probes);
}

// A stored cell naming a neighbour that is not there sent the walk past the cells.
TEST_F(LightProbesAssetTest, AStoredCellNamingACellThatIsNotThereIsDroppedWithOneError)
{
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    LogCapture log;
    ASSERT_TRUE(TransferTest::Read<false>(*probes, StoredProbes(1, false)));
    EXPECT_TRUE(probes->GetData().tetrahedra.empty());
    EXPECT_EQ(4u, probes->GetData().GetNumProbes());
    EXPECT_EQ(1u, log.Count());
    DestroySingleObject(probes);
}

TEST_F(LightProbesAssetTest, HostileStoredCountsAreRefusedWithinAnAllocationCeiling)
{
    const std::vector<uint8_t> full = StoredProbes(0, false);
    auto* sample =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    TypeTree tree;
    GenerateTypeTree(*sample, tree, kNoTransferInstructionFlags);
    const struct
    {
        size_t offset; // of the count
        int32_t count;
    } kCases[] = {
        {4, 0x7FFFFFFF},                // cells
        {4, -1},                        // cells, negative
        {full.size() - 32, 0x40000000}, // probe 0's light indices
        {full.size() - 32, -5},
        {full.size() - 36 - 27 * 4 * 4 - 4, 0x10000000}, // coefficients
    };
    const int result =
        RunUnderAddressSpaceCeiling(64u << 20,
                                    [&]
                                    {
                                        int i = 0;
                                        for (const auto& c : kCases)
                                        {
                                            ++i;
                                            std::vector<uint8_t> bytes = full;
                                            memcpy(bytes.data() + c.offset, &c.count, 4);
                                            auto* probes = static_cast<LightProbes*>(Object::Produce(
                                                TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
                                            const bool streamed = TransferTest::Read<false>(*probes, bytes);
                                            const bool safe = TransferTest::SafeReadObject(*probes, tree, bytes);
                                            DestroySingleObject(probes);
                                            if (streamed || safe)
                                                return i;
                                        }
                                        return 0;
                                    });
    DestroySingleObject(sample);
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}
TEST_F(LightProbesAssetTest, PendingProbeSetsAreFoundByHashAndClearLeavesTheProbeByProbeMap)
{
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read<false>(*probes, StoredProbes(0, false)));
    LightProbes::LightProbeData data = probes->GetData();
    Hash128 mapped;
    for (int i = 0; i < 16; ++i)
        mapped.hashData.bytes[i] = uint8_t(i + 1);
    EXPECT_EQ(-1, LightProbes::GetPendingCoefficientsOffset(probes->GetPendingProbeSets(), mapped));
    probes->ApplyFromSceneLoad();
    EXPECT_EQ(0, LightProbes::GetPendingCoefficientsOffset(probes->GetPendingProbeSets(), mapped));

    // Sets given out of order, two under one hash: the first given of the two is found.
    std::vector<ProbeSetIndex> sets(3);
    sets[0].m_Hash = Hash128(9, 0);
    sets[0].m_Offset = 30;
    sets[1].m_Hash = Hash128(2, 0);
    sets[1].m_Offset = 10;
    sets[2].m_Hash = Hash128(2, 0);
    sets[2].m_Offset = 20;
    probes->SetPendingData(sets);
    ASSERT_EQ(3u, probes->GetPendingProbeSets().size());
    EXPECT_EQ(10, LightProbes::GetPendingCoefficientsOffset(probes->GetPendingProbeSets(), Hash128(2, 0)));
    EXPECT_EQ(30, LightProbes::GetPendingCoefficientsOffset(probes->GetPendingProbeSets(), Hash128(9, 0)));
    EXPECT_EQ(-1, LightProbes::GetPendingCoefficientsOffset(probes->GetPendingProbeSets(), Hash128(5, 0)));

    Vector3f position(7, 7, 7);
    EXPECT_TRUE(data.GetPosition(3, position));
    EXPECT_EQ(data.positions[3].x, position.x);
    position = Vector3f(7, 7, 7);
    EXPECT_FALSE(data.GetPosition(4, position));
    EXPECT_EQ(7.0F, position.x);

    // The hash follows the cells as held and the hull rays.
    const Hash128 hash = data.GetHash();
    EXPECT_TRUE(hash.IsValid());
    LightProbes::LightProbeData moved = data;
    moved.tetrahedra[0].matrix[11] += 1.0F;
    EXPECT_FALSE(moved.GetHash() == hash);
    moved = data;
    moved.hullRays.push_back(Vector3f(0, 0, 1));
    EXPECT_FALSE(moved.GetHash() == hash);
    EXPECT_TRUE(LightProbes::LightProbeData(data).GetHash() == hash);

    data.Clear();
    EXPECT_EQ(0u, data.GetNumProbes());
    EXPECT_TRUE(data.tetrahedra.empty() && data.hullRays.empty() && data.probeSets.empty());
    EXPECT_EQ(1u, data.nonTetrahedralizedProbeSetIndexMap.size());
    probes->SetData(data);
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(mapped));
    DestroySingleObject(probes);
}

// The GI runtime's realtime lighting of each probe is added to the baked, scaled by the scene's
// indirect output scale; an array of the wrong size is refused without a notice.
TEST_F(LightProbesAssetTest, RealtimeCoefficientsOfEveryProbeAddToTheBakedOnesScaledByTheIndirectOutput)
{
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read<false>(*probes, StoredProbes(0, false)));
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemDefault, kCreateObjectDefault));
    settings->Reset();
    settings->SetLightProbes(probes);
    settings->GetGISettings().m_IndirectOutputScale = 2.0F;
    GlobalCallbacks::Get().lightProbesUpdated.Register(&CountUpdate);
    s_Updates = 0;

    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    realtime.resize_initialized(3, SphericalHarmonicsL2());
    EXPECT_FALSE(probes->SetRealtimeCoefficients(&realtime));
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    EXPECT_EQ(0, s_Updates);
    realtime.resize_initialized(4, SphericalHarmonicsL2());
    for (SphericalHarmonicsL2& sh : realtime)
        for (float& v : sh.sh)
            v = 0.25F;
    EXPECT_TRUE(probes->SetRealtimeCoefficients(&realtime));
    EXPECT_EQ(1, s_Updates);

    LightProbeContext context;
    InitLightProbeContext(context, settings, nullptr);
    SphericalHarmonicsL2 lit;
    GetNonInterpolatedLightProbe(context, 2, lit);
    EXPECT_FLOAT_EQ(2.5F, lit.sh[0]);
    EXPECT_FLOAT_EQ(2.5F, lit.sh[26]);

    // Detached, the probe is its baked lighting again.
    EXPECT_TRUE(probes->SetRealtimeCoefficients(nullptr));
    EXPECT_EQ(2, s_Updates);
    InitLightProbeContext(context, settings, nullptr);
    GetNonInterpolatedLightProbe(context, 2, lit);
    EXPECT_FLOAT_EQ(2.0F, lit.sh[0]);
    GlobalCallbacks::Get().lightProbesUpdated.Unregister(&CountUpdate);
    DestroySingleObject(settings);
    DestroySingleObject(probes);
}
} // namespace
