// Tree wind: the wind asset's stored settings, and the tree wind manager's choice of a global or a
// private wind, its clocks and the shader property sets it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Wind/SpeedTreeWind.h"
#include "Runtime/Wind/SphericalWindZoneGrid.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
class SpeedTreeWindTest : public testing::Test
{
protected:
    void TearDown() override
    {
        SpeedTreeWindManager::GetInstance().DeleteLocalWind(m_Local);
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        for (SpeedTreeWindAsset* asset : m_Assets)
            DestroySingleObject(asset);
        EXPECT_EQ(0U, SpeedTreeWindManager::GetInstance().GetGlobalWindCount()) << "assets take their winds back";
    }
    SpeedTreeWindAsset& NewAsset(bool awake)
    {
        auto* asset = static_cast<SpeedTreeWindAsset*>(
            Object::Produce(TypeOf<SpeedTreeWindAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Oscillators that run at every strength, faster as it grows.
        for (int i = 0; i < SpeedTreeWind::kOscillationCount; ++i)
            for (int c = 0; c < 10; ++c)
                asset->GetWind().GetSettings().m_sParams.m_afFrequencies[i][c] = 1.0F + float(i) + 0.5F * float(c);
        if (awake)
            asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Assets.push_back(asset);
        return *asset;
    }
    WindZone& NewZone(int mode, float main, const Vector3f& position)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Zone", true, 0, "Transform", "WindZone", nullptr, nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponent<Transform>()->SetPosition(position);
        WindZone& zone = *go.QueryComponent<WindZone>();
        zone.SetMode(mode);
        zone.SetWindMain(main);
        zone.SetWindPulseMagnitude(0.0F);
        return zone;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<SpeedTreeWindAsset*> m_Assets;
    SpeedTreeLocalWind* m_Local = nullptr;
};

float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    float value = 0.0F;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST_F(SpeedTreeWindTest, TheAssetStoresItsWindBlockOf1376BytesAfterItsName)
{
    SpeedTreeWindAsset& asset = NewAsset(false);
    SpeedTreeWind::Settings& settings = asset.GetWind().GetSettings();
    EXPECT_EQ(5.0F, settings.m_sParams.m_fStrengthResponse);
    EXPECT_EQ(-0.5F, settings.m_sParams.m_fRollingBranchVerticalOffset);
    EXPECT_EQ(0.005F, settings.m_sParams.m_sLeaf[1].m_fRollSeparation);
    settings.m_sParams.m_afFrequencies[3][7] = 11.5F;
    settings.m_sParams.m_sLeaf[1].m_fLeewardScalar = 7.25F;
    settings.m_sParams.m_fGustFallScalar = 3.0F;
    settings.m_fMaxBranchLevel1Length = 4.5F;
    settings.m_abOptions[SpeedTreeWind::Settings::GLOBAL_WIND] = true;
    settings.m_abOptions[SpeedTreeWind::Settings::ROLLING] = true;
    const std::vector<uint8_t> block = TransferTest::Write(settings);
    ASSERT_EQ(1376U, block.size());
    EXPECT_EQ(5.0F, FloatAt(block, 0));
    EXPECT_EQ(2.5F, FloatAt(block, 4));
    EXPECT_EQ(11.5F, FloatAt(block, 164)) << "Oscillation3_7";
    EXPECT_EQ(20.0F, FloatAt(block, 768 + 200)) << "the first leaf group's twitch sharpness";
    EXPECT_EQ(7.25F, FloatAt(block, 1212)) << "the second leaf group's leeward scalar";
    EXPECT_EQ(3.0F, FloatAt(block, 1328));
    EXPECT_EQ(4.5F, FloatAt(block, 1344));
    EXPECT_EQ(1, block[1348]);
    EXPECT_EQ(0, block[1349]);
    EXPECT_EQ(1, block[1375]);

    // The asset's data ends with the block, no padding after the last flag.
    const std::vector<uint8_t> bytes = TransferTest::Write(asset);
    ASSERT_GT(bytes.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.end() - long(block.size())));
    SpeedTreeWindAsset& read = NewAsset(false);
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(read));

    // Swapped: the floats turn, the flag bytes stay; read back swapped they are the same values.
    const std::vector<uint8_t> swapped = TransferTest::Write<true>(settings);
    ASSERT_EQ(1376U, swapped.size());
    EXPECT_EQ(block[164], swapped[167]);
    EXPECT_EQ(1, swapped[1348]);
    SpeedTreeWindAsset& fromSwapped = NewAsset(false);
    ASSERT_TRUE(TransferTest::Read<true>(fromSwapped, TransferTest::Write<true>(asset)));
    EXPECT_EQ(bytes, TransferTest::Write(fromSwapped));
}

TEST_F(SpeedTreeWindTest, TheSafeReaderKeepsTheDefaultOfWhatTheStoredTreeLacks)
{
    SpeedTreeWindAsset& stored = NewAsset(false);
    SpeedTreeWind::Settings& settings = stored.GetWind().GetSettings();
    settings.m_abOptions[SpeedTreeWind::Settings::LEAF_TUMBLE_2] = true;
    settings.m_abOptions[SpeedTreeWind::Settings::ROLLING] = true;
    settings.m_sParams.m_afFrequencies[9][9] = 2.0F;
    settings.m_sParams.m_sBranch[1].m_fTwitch = 6.0F;
    TypeTree tree;
    GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
    const std::string text = TransferTest::DescribeTree(tree);
    for (const char* line :
         {" SpeedTreeWind m_Wind 1376 0x0\n", "  SParams m_sParams 1332 0x0\n", "   float Oscillation3_7 4 0x0\n",
          "   SBranchWindLevel BranchLevel2 132 0x0\n", "    float m_afWhip_9 4 0x0\n",
          "   SWindGroup LeafGroup2 224 0x0\n", "  bool ROLLING 1 0x0\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << text;
    // A tree without "ROLLING" (renamed away) and without the second level's twitch.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        const std::string name = node.Name();
        if (name == "ROLLING")
            tree.AssignNameString(node, "ROLLING_OLD");
        if (name == "m_fTwitch" && std::string(node.Father().Name()) == "BranchLevel2")
            tree.AssignNameString(node, "m_fTwitchOld");
    }
    SpeedTreeWindAsset& read = NewAsset(false);
    ASSERT_TRUE(TransferTest::SafeReadObject(read, tree, TransferTest::Write(stored)));
    const SpeedTreeWind::Settings& loaded = read.GetWind().GetSettings();
    EXPECT_FALSE(loaded.m_abOptions[SpeedTreeWind::Settings::ROLLING]);
    EXPECT_TRUE(loaded.m_abOptions[SpeedTreeWind::Settings::LEAF_TUMBLE_2]);
    EXPECT_EQ(2.0F, loaded.m_sParams.m_afFrequencies[9][9]);
    EXPECT_EQ(0.75F, loaded.m_sParams.m_sBranch[1].m_fTwitch);
}

TEST_F(SpeedTreeWindTest, AGlobalWindBlowsOnlyOnceRegisteredAndStirredAndItsClocksAdvanceOnceATime)
{
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    const AABB bounds(Vector3f(0.0F, 1.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F));
    SpeedTreeWindTimes times;
    SpeedTreeWindAsset& asleep = NewAsset(false);
    NewZone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    EXPECT_EQ(nullptr, manager.TickWind(times, m_Local, bounds, asleep)) << "not handed to the manager";

    SpeedTreeWindAsset& asset = NewAsset(true);
    times.m_OscillationTimes[3] = 7.0F;
    for (int frame = 1; frame <= 3; ++frame)
    {
        manager.Update(float(frame) * 0.1F);
        ASSERT_EQ(&asset.GetWind(), manager.TickWind(times, m_Local, bounds, asset));
    }
    EXPECT_EQ(nullptr, m_Local) << "no spherical zone: no private wind";
    EXPECT_FLOAT_EQ(0.3F, times.m_LastUpdateTime);
    const float clock = times.m_OscillationTimes[0];
    EXPECT_GT(clock, 0.0F);
    manager.TickWind(times, m_Local, bounds, asset);
    EXPECT_EQ(clock, times.m_OscillationTimes[0]) << "a second camera in the same frame";

    // With the zone gone the wind dies down, and then blows no more: the clocks start again.
    for (GameObject* go : m_GameObjects)
        DestroyObjectHighLevel(go);
    m_GameObjects.clear();
    SpeedTreeWind* wind = &asset.GetWind();
    for (int frame = 4; frame < 200 && wind != nullptr; ++frame)
    {
        manager.Update(float(frame) * 0.1F);
        wind = manager.TickWind(times, m_Local, bounds, asset);
    }
    EXPECT_EQ(nullptr, wind);
    EXPECT_NEAR(0.0F, asset.GetWind().GetCurrentStrength(), 1e-4F);
    EXPECT_EQ(0.0F, times.m_OscillationTimes[0]);
    EXPECT_EQ(0.0F, times.m_LastUpdateTime);
}

TEST_F(SpeedTreeWindTest, ASphericalZoneGivesATreeAPrivateWindUntilItSettlesBack)
{
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    SpeedTreeWindAsset& asset = NewAsset(true);
    WindZone& zone = NewZone(kWindZoneSpherical, 3.0F, Vector3f(0.0F, 0.0F, -4.0F));
    zone.SetRadius(10.0F);
    const AABB near(Vector3f(0.0F, 1.0F, 0.0F), Vector3f(0.5F, 1.0F, 0.5F));
    const AABB far(Vector3f(100.0F, 1.0F, 0.0F), Vector3f(0.5F, 1.0F, 0.5F));
    SpeedTreeWindTimes times;
    SpeedTreeLocalWind* away = nullptr;
    manager.Update(0.1F);
    EXPECT_EQ(nullptr, manager.TickWind(times, away, far, asset)) << "out of the zone's reach and no global wind";
    EXPECT_EQ(nullptr, away);
    SpeedTreeWind* wind = manager.TickWind(times, m_Local, near, asset);
    ASSERT_NE(nullptr, m_Local);
    EXPECT_EQ(&m_Local->m_WindState, wind);
    EXPECT_EQ(1U, manager.GetLocalWindCount());
    EXPECT_NEAR(0.0F, m_Local->m_WindState.GetTargetDirection().x, 1e-4F);
    EXPECT_GT(m_Local->m_WindState.GetTargetDirection().z, 0.9F) << "blowing away from the zone";

    zone.SetWindMain(0.0F);
    for (int frame = 2; frame < 200 && m_Local != nullptr; ++frame)
    {
        manager.Update(float(frame) * 0.1F);
        manager.TickWind(times, m_Local, near, asset);
    }
    EXPECT_EQ(nullptr, m_Local) << "settled back to the global wind";
    EXPECT_EQ(0U, manager.GetLocalWindCount());
}

TEST_F(SpeedTreeWindTest, PropertySetsHoldSixteenOrFourValuesAndAllZeroWithoutWind)
{
    ShaderPropertySheet full;
    ShaderPropertySheet global;
    full.SetFloat(Lumivex::FastPropertyName("_Other"), 2.0F);
    SpeedTreeWindManager::PrepareWindProperties(full, false);
    SpeedTreeWindManager::PrepareWindProperties(global, true);
    EXPECT_EQ(16, full.GetPropertyCount());
    EXPECT_FALSE(full.HasProperty(Lumivex::FastPropertyName("_Other")));
    EXPECT_EQ(4, global.GetPropertyCount());
    EXPECT_FALSE(global.HasProperty(Lumivex::FastPropertyName("_ST_WindBranch")));

    SpeedTreeWindTimes times;
    times.m_OscillationTimes[0] = 5.0F;
    SpeedTreeWindManager::FillWindProperties(full, false, nullptr, times);
    EXPECT_EQ(0.0F, *full.GetFloatValue(
                        full.FindProperty(Lumivex::FastPropertyName("_WindEnabled"), ShaderPropertySheet::kFloat)));
    const int at = full.FindProperty(Lumivex::FastPropertyName("_ST_WindGlobal"), ShaderPropertySheet::kVector);
    ASSERT_GE(at, 0);
    EXPECT_EQ(0.0F, full.GetVectorValue(at)->x) << "no clock without a wind";
}
} // namespace

TEST_F(SpeedTreeWindTest, TreesBlowWithEachZonesMainStrengthWithoutItsPulseOrFalloff)
{
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    SpeedTreeWindAsset& asset = NewAsset(true);
    // Two directional zones along +z and a pulsing one: the global wind is their strengths' sum.
    NewZone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    NewZone(kWindZoneDirectional, 0.5F, Vector3f(9.0F, 0.0F, 0.0F)).SetWindPulseMagnitude(3.0F);
    // Mode 5 blows on neither wind of the trees.
    NewZone(5, 40.0F, Vector3f(0.0F, 0.0F, 0.0F)).SetRadius(100.0F);
    manager.Update(17.0F);
    const Vector3f global = manager.GetCachedGlobalWindVector();
    EXPECT_NEAR(0.0F, global.x, 1e-6F);
    EXPECT_NEAR(2.5F, global.z, 1e-6F);

    // A spherical zone 6 from a tree's box with radius 10 (falloff 0.64): the private wind's target
    // is the zones' summed vectors at full strength, (0, 0, 2.5) + 3 x (1, 0, 0).
    NewZone(kWindZoneSpherical, 3.0F, Vector3f(-6.5F, 2.0F, 0.0F)).SetRadius(10.0F);
    const AABB tree(Vector3f(0.0F, 1.0F, 0.0F), Vector3f(0.5F, 2.0F, 0.5F));
    SpeedTreeWindTimes times;
    manager.Update(17.5F);
    ASSERT_NE(nullptr, manager.TickWind(times, m_Local, tree, asset));
    ASSERT_NE(nullptr, m_Local);
    const SpeedTreeWind& local = m_Local->m_WindState;
    EXPECT_NEAR(std::sqrt(2.5F * 2.5F + 9.0F), local.GetTargetStrength(), 1e-5F);
    EXPECT_NEAR(3.0F / std::sqrt(2.5F * 2.5F + 9.0F), local.GetTargetDirection().x, 1e-5F);
}

TEST_F(SpeedTreeWindTest, ASphericalZoneAtATreesAimPointAddsNoDirection)
{
    // A spherical zone standing at the point of a tree's box it aims at gave the tree's private wind
    // a NaN target (a direction divided by its zero length).
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    SpeedTreeWindAsset& asset = NewAsset(true);
    NewZone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    // Three quarters up the box.
    NewZone(kWindZoneSpherical, 3.0F, Vector3f(0.0F, 2.0F, 0.0F)).SetRadius(10.0F);
    const AABB tree(Vector3f(0.0F, 1.0F, 0.0F), Vector3f(0.5F, 2.0F, 0.5F));
    SpeedTreeWindTimes times;
    manager.Update(1.0F);
    EXPECT_EQ(&asset.GetWind(), manager.TickWind(times, m_Local, tree, asset)) << "the global wind, unchanged";
    EXPECT_EQ(nullptr, m_Local);
    EXPECT_EQ(0U, manager.GetLocalWindCount());
    // The next frame steers the global wind it handed out towards the directional zone alone.
    manager.Update(2.0F);
    EXPECT_NEAR(2.0F, asset.GetWind().GetTargetStrength(), 1e-6F);
    EXPECT_TRUE(std::isfinite(asset.GetWind().GetTargetDirection().z));
}

// The manager's player-loop slot was filled by the wind asset's class set-up, not by the manager,
// so a player without the asset class's initialisation never stepped its winds.
TEST_F(SpeedTreeWindTest, MakingAManagerFillsThePlayerLoopSlot)
{
    const PlayerLoopCallbacks::Callback saved = gPlayerLoopCallbacks.PreUpdateWindUpdate;
    gPlayerLoopCallbacks.PreUpdateWindUpdate = nullptr;
    {
        SpeedTreeWindManager manager;
        EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreUpdateWindUpdate);
    }
    gPlayerLoopCallbacks.PreUpdateWindUpdate = saved;
}

// A windless fill rewrote all sixteen values and rehashed every frame, although the sheet was
// already all zero; a sheet whose hash is that of the zero set is now left as it is.
TEST_F(SpeedTreeWindTest, AWindlessFillLeavesASheetWithTheZeroSetsHash)
{
    const SpeedTreeWindTimes times;
    for (const bool globalOnly : {false, true})
    {
        SCOPED_TRACE(globalOnly);
        ShaderPropertySheet sheet;
        SpeedTreeWindManager::PrepareWindProperties(sheet, globalOnly);
        SpeedTreeWindManager::FillWindProperties(sheet, globalOnly, nullptr, times);
        const uint32_t zeroHash = sheet.GetHash();
        // A value written behind the hash's back stays: the fill returned at once.
        const int at = sheet.FindProperty(Lumivex::FastPropertyName("_ST_WindGlobal"), ShaderPropertySheet::kVector);
        ASSERT_GE(at, 0);
        sheet.SetVector(Lumivex::FastPropertyName("_ST_WindGlobal"), Vector4f(3.0F, 0.0F, 0.0F, 0.0F));
        SpeedTreeWindManager::FillWindProperties(sheet, globalOnly, nullptr, times);
        EXPECT_EQ(3.0F, sheet.GetVectorValue(at)->x);
        EXPECT_EQ(zeroHash, sheet.GetHash());
        // Once its hash says otherwise, the fill zeroes it again.
        sheet.ComputeHash();
        SpeedTreeWindManager::FillWindProperties(sheet, globalOnly, nullptr, times);
        EXPECT_EQ(0.0F, sheet.GetVectorValue(at)->x);
        EXPECT_EQ(zeroHash, sheet.GetHash());
    }
}

TEST_F(SpeedTreeWindTest, ANewManagersFirstRequestComputesTheGlobalWindAtAnyTime)
{
    // A new manager's global wind was stamped with a time without being computed (-1, which a
    // manager at time -1 took for computed, holding the wind at zero; 0 would do the same at once).
    NewZone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    {
        SpeedTreeWindManager manager;
        EXPECT_NEAR(2.0F, manager.GetCachedGlobalWindVector().z, 1e-6F) << "before any step";
    }
    for (const float time : {-1.0F, 0.0F, 5.0F})
    {
        SpeedTreeWindManager manager;
        manager.Update(time);
        EXPECT_NEAR(2.0F, manager.GetCachedGlobalWindVector().z, 1e-6F) << time;
    }
}

namespace
{
// A wind that takes its target strength at once, without gusts, its oscillators at the frequencies
// 1 + i + 0.5c at the strengths c / 9.
SpeedTreeWind SteadyWind(float strength)
{
    SpeedTreeWind wind;
    SpeedTreeWindParams& params = wind.GetSettings().m_sParams;
    params.m_fStrengthResponse = 1e6F;
    for (int i = 0; i < SpeedTreeWind::kOscillationCount; ++i)
        for (int c = 0; c < 10; ++c)
            params.m_afFrequencies[i][c] = 1.0F + float(i) + 0.5F * float(c);
    wind.SetDirectionAndStrength(Vector4f(0.0F, 0.0F, 1.0F, strength));
    wind.Advance(true, 0.0);
    wind.Advance(true, 0.05);
    return wind;
}
} // namespace

TEST_F(SpeedTreeWindTest, TheOscillatorsRunAtTheStoredFrequenciesOfTheStrength)
{
    // Strength 0.5 lies halfway between the samples 4 and 5; 0 and above 1 hold the ends.
    const struct
    {
        float strength;
        float column;
    } cases[] = {{0.5F, 4.5F}, {0.0F, 0.0F}, {1.0F, 9.0F}, {3.0F, 9.0F}, {2.0F / 9.0F, 2.0F}};
    for (const auto& c : cases)
    {
        SpeedTreeWind wind = SteadyWind(c.strength);
        EXPECT_FLOAT_EQ(c.strength, wind.GetShaderTable()[3]);
        float times[SpeedTreeWind::kOscillationCount] = {};
        const double dt = 0.02;
        for (int n = 1; n <= 40; ++n)
        {
            wind.Advance(true, 0.05 + dt * n);
            wind.ComputeOscillationTimes(times);
        }
        for (int i = 0; i < SpeedTreeWind::kOscillationCount; ++i)
            EXPECT_NEAR(40.0 * dt * (1.0 + i + 0.5 * c.column), times[i], 1e-4) << c.strength << " oscillator " << i;
    }
}

TEST_F(SpeedTreeWindTest, StrengthAndDirectionEaseAtTheStoredResponses)
{
    SpeedTreeWind wind;
    SpeedTreeWindParams& params = wind.GetSettings().m_sParams;
    params.m_fStrengthResponse = 5.0F;
    params.m_fDirectionResponse = 1e6F;
    for (int c = 0; c < 10; ++c)
        params.m_sBranch[0].m_afDistance[c] = 4.0F * float(c) / 9.0F;
    wind.SetDirectionAndStrength(Vector4f(0.0F, 0.0F, 1.0F, 1.0F));
    wind.Advance(true, 0.0);
    const double dt = 0.02;
    // Each step closes response x dt of the gap: after k steps 1 - 0.9^k of it.
    for (int k = 1; k <= 50; ++k)
    {
        wind.Advance(true, dt * k);
        EXPECT_NEAR(1.0 - std::pow(0.9, k), wind.GetCurrentStrength(), 1e-5) << k;
    }
    EXPECT_TRUE(wind.InTransition());
    EXPECT_NEAR(1.0F, wind.GetShaderTable()[2], 1e-6F) << "the direction at once";
    // The branch distances follow the strength through their curve (0 up to 4 at strength 1).
    EXPECT_NEAR(4.0F * wind.GetCurrentStrength(), wind.GetShaderTable()[9], 1e-4F);
    for (int k = 51; k <= 200; ++k)
        wind.Advance(true, dt * k);
    EXPECT_FALSE(wind.InTransition());
}

TEST_F(SpeedTreeWindTest, AGustRaisesTheStrengthOverItsRiseAndLowersItOverItsFall)
{
    SpeedTreeWind wind = SteadyWind(1.0F);
    SpeedTreeWindParams& params = wind.GetSettings().m_sParams;
    // One gust of strength 1 lasting 2 s, rising for three quarters of it.
    params.m_fGustFrequency = 0.5F;
    params.m_fGustStrengthMin = params.m_fGustStrengthMax = 1.0F;
    params.m_fGustDurationMin = params.m_fGustDurationMax = 2.0F;
    params.m_fGustRiseScalar = 3.0F;
    params.m_fGustFallScalar = 1.0F;
    const struct
    {
        double time;
        float gust;
    } steps[] = {{1.0, 0.0F}, {1.75, 0.5F}, {2.5, 1.0F}, {2.75, 0.5F}, {3.0, 0.0F}};
    for (const auto& step : steps)
    {
        wind.Advance(true, step.time);
        EXPECT_NEAR(step.gust, wind.GetGust(), 1e-5F) << step.time;
        EXPECT_NEAR(1.0F + step.gust, wind.GetShaderTable()[3], 1e-5F) << step.time;
    }
    // Without a gust frequency there are none.
    params.m_fGustFrequency = 0.0F;
    wind.Advance(true, 3.5);
    EXPECT_EQ(0.0F, wind.GetGust());
}

TEST_F(SpeedTreeWindTest, TheFrameStepSteersTowardTheWindItsRequestsSawAndThenMovesTheClock)
{
    // The frame's step moved the clock first and steered the winds toward the zones as they stood
    // at the new time, not toward the wind the frame's requests had seen.
    SpeedTreeWindManager manager;
    SpeedTreeWindAsset& asset = NewAsset(false);
    manager.RegisterGlobalWind(&asset.GetWind());
    const AABB bounds(Vector3f(0.0F, 1.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F));
    SpeedTreeWindTimes times;
    SpeedTreeLocalWind* local = nullptr;
    manager.Update(1.0F);
    WindZone& zone = NewZone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    EXPECT_EQ(&asset.GetWind(), manager.TickWind(times, local, bounds, asset)) << "the zone seen at time 1";
    zone.SetEnabled(false);
    manager.Update(2.0F);
    EXPECT_EQ(2.0F, manager.GetCurrentTime());
    EXPECT_NEAR(2.0F, asset.GetWind().GetTargetStrength(), 1e-6F) << "steered toward what time 1 saw";
    EXPECT_EQ(Vector3f(0.0F, 0.0F, 0.0F), manager.GetCachedGlobalWindVector()) << "stale at time 2";
    manager.UnregisterGlobalWind(&asset.GetWind());
}

TEST_F(SpeedTreeWindTest, AWindIsRegisteredOnceHoweverOftenItAwakesAndANullLocalWindIsNoneToDelete)
{
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    const size_t before = manager.GetGlobalWindCount();
    SpeedTreeWindAsset& asset = NewAsset(true);
    asset.AwakeFromLoad(kDefaultAwakeFromLoad);
    manager.RegisterGlobalWind(&asset.GetWind());
    EXPECT_EQ(before + 1, manager.GetGlobalWindCount());
    // One unregistration takes it out entirely: a second entry would leave a wind behind.
    manager.UnregisterGlobalWind(&asset.GetWind());
    EXPECT_EQ(before, manager.GetGlobalWindCount());
    manager.RegisterGlobalWind(&asset.GetWind());

    const size_t locals = manager.GetLocalWindCount();
    manager.DeleteLocalWind(nullptr);
    EXPECT_EQ(locals, manager.GetLocalWindCount());
}

TEST_F(SpeedTreeWindTest, TheGlobalOnlyCopyTakesTheSourcesValuesWithoutItsClock)
{
    ShaderPropertySheet source;
    SpeedTreeWindManager::PrepareWindProperties(source, false);
    source.SetFloat(Lumivex::FastPropertyName("_WindEnabled"), 1.0F);
    source.SetVector(Lumivex::FastPropertyName("_ST_WindVector"), Vector4f(1.0F, 2.0F, 3.0F, 4.0F));
    source.SetVector(Lumivex::FastPropertyName("_ST_WindGlobal"), Vector4f(5.0F, 6.0F, 7.0F, 8.0F));
    source.SetVector(Lumivex::FastPropertyName("_ST_WindBranch"), Vector4f(9.0F, 9.0F, 9.0F, 9.0F));
    ShaderPropertySheet destination;
    destination.SetFloat(Lumivex::FastPropertyName("_Other"), 2.0F);
    SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(destination, source);
    EXPECT_EQ(4, destination.GetPropertyCount());
    EXPECT_FALSE(destination.HasProperty(Lumivex::FastPropertyName("_ST_WindBranch")));
    const auto vector = [&](const char* name)
    {
        const int at = destination.FindProperty(Lumivex::FastPropertyName(name), ShaderPropertySheet::kVector);
        return at < 0 ? Vector4f(-1.0F, -1.0F, -1.0F, -1.0F) : *destination.GetVectorValue(at);
    };
    const int enabled =
        destination.FindProperty(Lumivex::FastPropertyName("_WindEnabled"), ShaderPropertySheet::kFloat);
    ASSERT_GE(enabled, 0);
    EXPECT_EQ(1.0F, *destination.GetFloatValue(enabled));
    EXPECT_EQ(Vector4f(1.0F, 2.0F, 3.0F, 4.0F), vector("_ST_WindVector"));
    EXPECT_EQ(Vector4f(0.0F, 6.0F, 7.0F, 8.0F), vector("_ST_WindGlobal"));
}

namespace
{
uint64_t MixBits(uint64_t hash, const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 0x100000001B3ull;
    return hash;
}

// The sheet's values to the bit; its hash must be the one its content hashes to (the names' numbers
// depend on the registry, so the hash itself is not pinned).
uint64_t MixSheet(uint64_t hash, const ShaderPropertySheet& sheet, size_t& wrongHashes)
{
    const int count = sheet.GetPropertyCount();
    hash = MixBits(hash, &count, sizeof(count));
    if (sheet.GetValueBufferSize() != 0)
        hash = MixBits(hash, sheet.GetFloatValue(0), sheet.GetValueBufferSize());
    ShaderPropertySheet copy(kMemShader, sheet);
    wrongHashes += copy.ComputeHash() != sheet.GetHash();
    return hash;
}
} // namespace

// A forest of trees of three assets among a turned directional zone and spherical zones that move,
// go and come back, overlap, reach nothing or everything, over forty frames: every filled value of
// every tree's full and global-only set, its content hash and the private winds alive, pinned to the
// bit. The manager's ways of finding a tree's zones and skipping work must leave all of it as is.
TEST_F(SpeedTreeWindTest, AForestsFilledWindPropertiesStayTheSameToTheBit)
{
    SpeedTreeWindManager& manager = SpeedTreeWindManager::GetInstance();
    std::vector<SpeedTreeWindAsset*> assets;
    for (int a = 0; a < 3; ++a)
    {
        SpeedTreeWindAsset& asset = NewAsset(true);
        SpeedTreeWindParams& params = asset.GetWind().GetSettings().m_sParams;
        params.m_fStrengthResponse = 2.0F + float(a);
        params.m_fGustFrequency = 0.3F * float(a);
        for (int c = 0; c < 10; ++c)
            params.m_sBranch[0].m_afDistance[c] = 0.25F * float(c + a);
        assets.push_back(&asset);
    }
    WindZone& directional = NewZone(kWindZoneDirectional, 0.75F, Vector3f(0.0F, 0.0F, 0.0F));
    directional.GetGameObjectPtr()->QueryComponentTransform()->SetLocalEulerAngles(Vector3f(10.0F, 35.0F, 0.0F));
    std::vector<WindZone*> spheres;
    const struct
    {
        float x, y, z, radius, main;
    } sphericals[] = {{-20.0F, 2.0F, -10.0F, 12.0F, 2.0F}, {-12.0F, 1.0F, -6.0F, 9.0F, 1.5F},
                      {25.0F, 0.0F, 15.0F, 30.0F, 0.5F},   {0.0F, 3.0F, 40.0F, 6.0F, 3.0F},
                      {5.0F, 0.0F, -30.0F, 0.0F, 4.0F},    {8.0F, 0.0F, -30.0F, -5.0F, 4.0F},
                      {300.0F, 0.0F, 300.0F, 1e30F, 0.25F}, {-35.0F, 2.0F, 25.0F, 4.0F, 2.5F}};
    for (const auto& s : sphericals)
    {
        WindZone& zone = NewZone(kWindZoneSpherical, s.main, Vector3f(s.x, s.y, s.z));
        zone.SetRadius(s.radius);
        spheres.push_back(&zone);
    }
    // The zone that reaches everything comes late, so the first frames mix shared and private winds.
    spheres[6]->SetEnabled(false);
    NewZone(7, 5.0F, Vector3f(0.0F, 0.0F, 0.0F)).SetRadius(100.0F);

    struct Tree
    {
        AABB bounds;
        SpeedTreeWindAsset* asset = nullptr;
        SpeedTreeLocalWind* local = nullptr;
        SpeedTreeWindTimes times;
        ShaderPropertySheet full;
        ShaderPropertySheet global;
    };
    std::vector<std::unique_ptr<Tree>> trees;
    for (int t = 0; t < 240; ++t)
    {
        auto tree = std::make_unique<Tree>();
        // Mostly small trees on a grid, every seventh a wide one, and boxes of NaN and infinite sizes.
        const float extent = t % 7 == 0 ? 9.0F : 1.0F + 0.1F * float(t % 5);
        tree->bounds = AABB(Vector3f(float(t % 20) * 4.0F - 40.0F, 2.0F, float(t / 20) * 6.0F - 36.0F),
                            Vector3f(extent, 2.5F, extent));
        if (t == 117)
            tree->bounds.m_Center.x = std::numeric_limits<float>::quiet_NaN();
        if (t == 118)
            tree->bounds.m_Extent.x = std::numeric_limits<float>::quiet_NaN();
        if (t == 119)
            tree->bounds.m_Extent.z = std::numeric_limits<float>::infinity();
        tree->asset = assets[size_t(t % 3)];
        SpeedTreeWindManager::PrepareWindProperties(tree->full, false);
        SpeedTreeWindManager::PrepareWindProperties(tree->global, true);
        trees.push_back(std::move(tree));
    }

    uint64_t hash = 0xCBF29CE484222325ull;
    size_t wrongHashes = 0;
    for (int frame = 1; frame <= 40; ++frame)
    {
        manager.Update(float(frame) / 30.0F);
        // What a game's scripts do between the frame's step and its drawing.
        if (frame == 8)
            spheres[1]->GetGameObjectPtr()->QueryComponentTransform()->SetPosition(Vector3f(10.0F, 1.0F, 4.0F));
        if (frame == 15)
            spheres[0]->SetEnabled(false);
        if (frame == 22)
            spheres[3]->SetRadius(20.0F);
        if (frame == 28)
            spheres[0]->SetEnabled(true);
        if (frame == 25)
            spheres[6]->SetEnabled(true);
        if (frame == 33)
            directional.SetWindMain(0.0F);
        size_t kinds[3] = {0, 0, 0};
        for (const std::unique_ptr<Tree>& tree : trees)
        {
            const SpeedTreeWind* wind = manager.TickWind(tree->times, tree->local, tree->bounds, *tree->asset);
            SpeedTreeWindManager::FillWindProperties(tree->full, false, wind, tree->times);
            SpeedTreeWindManager::FillWindProperties(tree->global, true, wind, tree->times);
            const uint8_t kind = wind == nullptr ? 0 : tree->local != nullptr ? 2 : 1;
            hash = MixBits(hash, &kind, 1);
            ++kinds[kind];
            hash = MixSheet(hash, tree->full, wrongHashes);
            hash = MixSheet(hash, tree->global, wrongHashes);
        }
        const size_t locals = manager.GetLocalWindCount();
        hash = MixBits(hash, &locals, sizeof(locals));
        if (frame == 20)
        {
            EXPECT_GT(kinds[1], 20U) << "trees on their asset's wind";
            EXPECT_GT(kinds[2], 20U) << "trees on a private wind";
        }
    }
    size_t locals = 0;
    for (const std::unique_ptr<Tree>& tree : trees)
    {
        locals += tree->local != nullptr;
        manager.DeleteLocalWind(tree->local);
    }
    EXPECT_GT(locals, 10U) << "the scene is meant to hold private winds at the end";
    EXPECT_EQ(0xBDD7A4B2A8359914ull, hash);
    EXPECT_EQ(0U, wrongHashes) << "sheets whose hash is not that of their content";
}

// The grid's sum against a walk over every listed zone asking the zone itself, to the bit: boxes
// small and large, on cell edges, far off, of NaN size, among zones of every reach.
TEST_F(SpeedTreeWindTest, TheZoneGridSumsWhatAWalkOverEveryZoneSums)
{
    uint32_t seed = 12345u;
    const auto next = [&seed](float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / 16777216.0F;
    };
    std::vector<WindZone*> zones;
    for (int z = 0; z < 90; ++z)
    {
        WindZone& zone = NewZone(z % 9 == 0 ? kWindZoneDirectional : kWindZoneSpherical, next(0.5F, 3.0F),
                                 Vector3f(next(-300.0F, 300.0F), next(-5.0F, 5.0F), next(-300.0F, 300.0F)));
        zone.SetRadius(z % 17 == 0 ? next(100.0F, 400.0F) : next(0.5F, 25.0F));
        zones.push_back(&zone);
    }
    zones[5]->SetRadius(0.0F);
    zones[6]->SetRadius(std::numeric_limits<float>::infinity());
    zones[7]->SetRadius(3e19F);
    zones[8]->SetRadius(std::numeric_limits<float>::quiet_NaN());
    const auto walk = [](const AABB& bounds)
    {
        Vector3f sum(0.0F, 0.0F, 0.0F);
        const WindZoneNode& head = WindManager::GetInstance().GetList();
        for (const WindZoneNode* node = head.m_Next; node != &head; node = node->m_Next)
        {
            Vector4f v;
            if (node->m_Zone->GetMode() == kWindZoneSpherical && node->m_Zone->ComputeWindVector(bounds, v))
                sum += Vector3f(v.x * v.w, v.y * v.w, v.z * v.w);
        }
        return sum;
    };
    // Everything; without the zones that reach everywhere; without those and the wide ones, so that
    // the cells are small and wide boxes span many.
    for (const int scene : {0, 1, 2})
    {
        SCOPED_TRACE(scene);
        zones[6]->SetEnabled(scene == 0);
        zones[7]->SetEnabled(scene == 0);
        for (size_t z = 0; z < zones.size(); z += 17)
            zones[z]->SetEnabled(scene < 2);
        SphericalWindZoneGrid grid;
        grid.Read(WindManager::GetInstance());
        size_t reached = 0, differ = 0;
        for (int b = 0; b < 4000; ++b)
        {
            const float size = b % 50 == 0 ? next(50.0F, 500.0F) : next(0.1F, 6.0F);
            AABB box(Vector3f(next(-350.0F, 350.0F), next(-5.0F, 10.0F), next(-350.0F, 350.0F)),
                     Vector3f(size, next(0.5F, 4.0F), b % 7 == 0 ? next(0.1F, 30.0F) : size));
            if (b == 100)
                box.m_Extent.x = std::numeric_limits<float>::quiet_NaN();
            if (b == 101)
                box.m_Center.z = 1e30F;
            const Vector3f expected = walk(box), got = grid.Sum(box);
            reached += !(expected == Vector3f::zero);
            differ += memcmp(&expected, &got, sizeof(Vector3f)) != 0;
        }
        // Boxes just inside each zone's reach on its four sides, the outermost zones' at the grid's edge.
        for (const WindZone* zone : zones)
        {
            Vector3f p;
            ASSERT_TRUE(zone->GetWorldPosition(p));
            const float r = zone->GetRadius();
            if (zone->GetMode() != kWindZoneSpherical || !(r > 0.0F && r < 1e6F))
                continue;
            const float reach = r * (1.0F - 1e-4F) + 0.25F;
            for (const Vector3f& side : {Vector3f(reach, 0, 0), Vector3f(-reach, 0, 0), Vector3f(0, 0, reach),
                                         Vector3f(0, 0, -reach)})
            {
                const AABB box(p + side, Vector3f(0.25F, 2.0F, 0.25F));
                const Vector3f expected = walk(box), got = grid.Sum(box);
                reached += !(expected == Vector3f::zero);
                differ += memcmp(&expected, &got, sizeof(Vector3f)) != 0;
            }
        }
        EXPECT_EQ(0U, differ);
        EXPECT_GT(reached, 400U) << "boxes that zones reach";
    }
}
