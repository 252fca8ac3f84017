// Wind zones: their defaults and stored form, and the wind manager's list of enabled zones (in the
// order they were added, left on disabling, deactivation and destruction).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
class WindZoneTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            if (go != nullptr)
                DestroyObjectHighLevel(go);
        EXPECT_EQ(std::vector<WindZone*>{}, Listed());
    }
    WindZone& NewZone(const char* name)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", "WindZone", nullptr, nullptr);
        m_GameObjects.push_back(&go);
        return *go.QueryComponent<WindZone>();
    }
    static std::vector<WindZone*> Listed()
    {
        std::vector<WindZone*> zones;
        const WindZoneNode& head = WindManager::GetInstance().GetList();
        for (const WindZoneNode* node = head.m_Next; node != &head; node = node->m_Next)
            zones.push_back(node->m_Zone);
        return zones;
    }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(WindZoneTest, DefaultsAndTheStoredFormOfTheSixSettings)
{
    WindZone& zone = NewZone("Zone");
    EXPECT_EQ(0, zone.GetMode());
    EXPECT_EQ(20.0F, zone.GetRadius());
    EXPECT_EQ(1.0F, zone.GetWindMain());
    EXPECT_EQ(1.0F, zone.GetWindTurbulence());
    EXPECT_EQ(0.5F, zone.GetWindPulseMagnitude());
    EXPECT_EQ(0.01F, zone.GetWindPulseFrequency());

    zone.SetMode(1);
    zone.SetRadius(3.5F);
    zone.SetWindMain(2.0F);
    zone.SetWindTurbulence(0.25F);
    zone.SetWindPulseMagnitude(4.0F);
    zone.SetWindPulseFrequency(0.125F);
    const std::vector<uint8_t> bytes = TransferTest::Write(zone);
    // The six settings close the stored form, in their order, four bytes each.
    const int32_t mode = 1;
    const float floats[5] = {3.5F, 2.0F, 0.25F, 4.0F, 0.125F};
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 24, &mode, 4));
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 20, floats, sizeof(floats)));

    WindZone& read = NewZone("Copy");
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(1, read.GetMode());
    EXPECT_EQ(0.125F, read.GetWindPulseFrequency());
    EXPECT_EQ(bytes, TransferTest::Write(read));
    // Every cut stream runs out and says so.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        WindZone& cut = NewZone("Cut");
        EXPECT_FALSE(TransferTest::Read(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length))))
            << length;
    }
    read.Reset();
    EXPECT_EQ(0, read.GetMode());
    EXPECT_EQ(20.0F, read.GetRadius());
}

TEST_F(WindZoneTest, EnabledZonesAreListedOnceInTheOrderTheyWereAdded)
{
    WindZone& first = NewZone("First");
    WindZone& second = NewZone("Second");
    WindZone& third = NewZone("Third");
    EXPECT_EQ((std::vector<WindZone*>{&first, &second, &third}), Listed());

    first.SetEnabled(false);
    EXPECT_FALSE(first.IsListed());
    EXPECT_EQ((std::vector<WindZone*>{&second, &third}), Listed());
    first.SetEnabled(true);
    first.SetEnabled(true);
    EXPECT_EQ((std::vector<WindZone*>{&second, &third, &first}), Listed());

    second.GetGameObject().SetSelfActive(false);
    EXPECT_EQ((std::vector<WindZone*>{&third, &first}), Listed());
    DestroyObjectHighLevel(m_GameObjects[2]);
    m_GameObjects[2] = nullptr;
    EXPECT_EQ((std::vector<WindZone*>{&first}), Listed());
}
} // namespace

TEST_F(WindZoneTest, TheWindForceSumsTheListedZonesPulsedAndFallingOff)
{
    const AABB origin(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), WindManager::GetInstance().ComputeWindForce(origin, 0.0F));

    // A default directional zone along +z at time 0 at the origin: pulse 1 + 3 x 0.333 x 0.5.
    WindZone& directional = NewZone("Directional");
    const Vector4f force = WindManager::GetInstance().ComputeWindForce(origin, 0.0F);
    EXPECT_NEAR(0.0F, force.x, 1e-6F);
    EXPECT_NEAR(1.4995F, force.z, 1e-5F);
    EXPECT_NEAR(1.4995F, force.w, 1e-5F);
    // Without a pulse the force is the same at any time and box.
    directional.SetWindPulseMagnitude(0.0F);
    directional.SetWindMain(2.0F);
    directional.SetWindTurbulence(0.25F);
    directional.GetGameObject().QueryComponentTransform()->SetLocalRotation(
        EulerToQuaternion(Vector3f(0.0F, 3.14159265F / 2.0F, 0.0F)));
    for (const float time : {0.0F, 13.5F})
    {
        const Vector4f f = directional.ComputeWindForce(AABB(Vector3f(40, 3, -7), Vector3f(2, 2, 2)), time);
        EXPECT_NEAR(2.0F, f.x, 1e-5F);
        EXPECT_NEAR(0.0F, f.z, 1e-5F);
        EXPECT_NEAR(0.25F, f.w, 1e-6F);
    }

    // A spherical zone blows from its place towards three quarters up the box, falling off with
    // the distance to the box; out of reach it adds nothing.
    WindZone& spherical = NewZone("Spherical");
    spherical.SetMode(kWindZoneSpherical);
    spherical.SetRadius(10.0F);
    spherical.SetWindPulseMagnitude(0.0F);
    spherical.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, 0));
    const Vector4f inside = spherical.ComputeWindForce(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 1)), 0.0F);
    EXPECT_NEAR(1.0F, inside.y, 1e-5F); // straight up to (0, 1, 0), full strength
    EXPECT_NEAR(1.0F, inside.w, 1e-5F);
    const Vector4f near = spherical.ComputeWindForce(AABB(Vector3f(6, 0, 0), Vector3f(1, 0, 1)), 0.0F);
    EXPECT_NEAR(1.0F - 25.0F / 100.0F, near.x, 1e-5F);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), spherical.ComputeWindForce(AABB(Vector3f(20, 0, 0), Vector3f(1, 1, 1)), 0.0F));
    const Vector4f sum = WindManager::GetInstance().ComputeWindForce(AABB(Vector3f(6, 0, 0), Vector3f(1, 0, 1)), 0.0F);
    EXPECT_NEAR(2.0F + 0.75F, sum.x, 1e-5F);
    EXPECT_NEAR(0.25F + 0.75F, sum.w, 1e-5F);
}
