// Tree wind: the wind asset's stored settings, and the tree wind manager's choice of a global or a
// private wind, its clocks and the shader property sets it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Wind/SpeedTreeWind.h"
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

TEST_F(SpeedTreeWindTest, TheAssetStoresItsFiveSettingsAfterItsName)
{
    SpeedTreeWindAsset& asset = NewAsset(false);
    SpeedTreeWind::Settings& settings = asset.GetWind().GetSettings();
    settings.strengthResponse = 3.0F;
    settings.directionResponse = 1.5F;
    settings.frequency = 0.75F;
    settings.branchAmplitude = 2.0F;
    settings.leafAmplitude = 0.5F;
    const std::vector<uint8_t> bytes = TransferTest::Write(asset);
    const float floats[5] = {3.0F, 1.5F, 0.75F, 2.0F, 0.5F};
    ASSERT_GE(bytes.size(), 20U);
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 20, floats, 20));

    SpeedTreeWindAsset& read = NewAsset(false);
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(0.75F, read.GetWind().GetSettings().frequency);
    EXPECT_EQ(bytes, TransferTest::Write(read));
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

TEST_F(SpeedTreeWindTest, ANewManagersFirstRequestComputesTheGlobalWindAtAnyTime)
{
    // A new manager's global wind was stamped at time -1 without being computed, so a manager at
    // time -1 held the wind at zero.
    NewZone(kWindZoneDirectional, 2.0F, Vector3f(0.0F, 0.0F, 0.0F));
    for (const float time : {-1.0F, 0.0F, 5.0F})
    {
        SpeedTreeWindManager manager;
        manager.Update(time);
        EXPECT_NEAR(2.0F, manager.GetCachedGlobalWindVector().z, 1e-6F) << time;
    }
}
