// Wind zones: their defaults and stored form, and the wind manager's list of enabled zones (in the
// order they were added, left on disabling, deactivation and destruction).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"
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

namespace
{
// The pulse of a box centred where x + z = 0 at times 0, 25 and 50 s with the default magnitude and
// frequency: 1 + 0.333 x 0.5 x (cos a + cos 0.375a + cos 0.05a), a = pi / 100 x time.
const float kPulseAt[3] = {1.4995F, 1.4434355F, 1.3044264F};
const float kTimes[3] = {0.0F, 25.0F, 50.0F};

struct ForceCase
{
    const char* name;
    int mode;
    float radius;
    Vector3f position;
    Vector3f direction; // the unit direction the force takes, zero where there is none
    float falloff;      // 0 where the zone does not reach the box
};
} // namespace

TEST_F(WindZoneTest, ForcesOfEachKindOfZoneFollowTheirClosedFormOverTime)
{
    // A flat box, so the point a spherical zone aims at is its centre; x + z = 0 keeps the phase at
    // the time's own. The zone beside it is 6 from its nearest face.
    const AABB box(Vector3f(3.0F, 0.0F, -3.0F), Vector3f(1.0F, 0.0F, 1.0F));
    const ForceCase cases[] = {
        {"directional", 0, 20.0F, Vector3f(-50, 9, 4), Vector3f(0, 0, 1), 1.0F},
        {"directional, radius ignored", 0, 0.0F, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 1.0F},
        {"spherical inside the box", 1, 0.5F, Vector3f(3.5F, 0, -3.0F), Vector3f(-1, 0, 0), 1.0F},
        {"spherical within reach", 1, 10.0F, Vector3f(10, 0, -3), Vector3f(-1, 0, 0), 1.0F - 36.0F / 100.0F},
        {"any mode but 0 is spherical", 7, 10.0F, Vector3f(10, 0, -3), Vector3f(-1, 0, 0), 1.0F - 36.0F / 100.0F},
        {"spherical exactly at its radius", 1, 6.0F, Vector3f(10, 0, -3), Vector3f(0, 0, 0), 0.0F},
        {"spherical out of reach", 1, 5.0F, Vector3f(10, 0, -3), Vector3f(0, 0, 0), 0.0F},
        {"spherical of radius 0 inside the box", 1, 0.0F, Vector3f(3.5F, 0, -3.0F), Vector3f(0, 0, 0), 0.0F},
        {"spherical at the point it aims at", 1, 10.0F, Vector3f(3, 0, -3), Vector3f(0, 0, 0), 1.0F},
    };
    WindZone& zone = NewZone("Zone");
    zone.SetWindMain(2.0F);
    zone.SetWindTurbulence(0.5F);
    for (const ForceCase& c : cases)
    {
        zone.SetMode(c.mode);
        zone.SetRadius(c.radius);
        zone.GetGameObject().QueryComponentTransform()->SetPosition(c.position);
        for (int t = 0; t < 3; ++t)
        {
            const Vector4f f = WindManager::GetInstance().ComputeWindForce(box, kTimes[t]);
            const float scale = kPulseAt[t] * c.falloff;
            const Vector4f expected(c.direction.x * 2.0F * scale, c.direction.y * 2.0F * scale,
                                    c.direction.z * 2.0F * scale, 0.5F * scale);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(expected[i], f[i], 2e-6F) << c.name << " at " << kTimes[t] << " s, component " << i;
        }
    }
}

TEST_F(WindZoneTest, NegativeRadiusReachesNothing)
{
    // A spherical zone of negative radius reached boxes, its radius squared being positive.
    WindZone& zone = NewZone("Zone");
    zone.SetMode(kWindZoneSpherical);
    zone.SetWindPulseMagnitude(0.0F);
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (const float radius : {-10.0F, -0.0F, 0.0F, -std::numeric_limits<float>::infinity()})
    {
        zone.SetRadius(radius);
        EXPECT_EQ(Vector4f(0, 0, 0, 0), zone.ComputeWindForce(box, 0.0F)) << radius;
        Vector4f out(7, 8, 9, 10);
        EXPECT_FALSE(zone.ComputeWindVector(box, out)) << radius;
        EXPECT_EQ(Vector4f(7, 8, 9, 10), out) << radius;
    }
}

TEST_F(WindZoneTest, ASphericalZoneAtThePointItAimsAtGivesNoDirection)
{
    // A spherical zone at the very point of the box it aims at divided by a zero length, and its
    // wind force was NaN in every component.
    WindZone& zone = NewZone("Zone");
    zone.SetMode(kWindZoneSpherical);
    zone.SetWindPulseMagnitude(0.0F);
    zone.SetWindTurbulence(0.25F);
    // Three quarters up a box of height 4 centred at (1, 2, 3).
    zone.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 3, 3));
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0.25F), zone.ComputeWindForce(box, 0.0F));
    EXPECT_EQ(Vector4f(0, 0, 0, 0.25F), WindManager::GetInstance().ComputeWindForce(box, 12.0F));
    Vector4f out(7, 8, 9, 10);
    EXPECT_FALSE(zone.ComputeWindVector(box, out));
    EXPECT_EQ(Vector4f(0, 0, 0, 1), out);
}

TEST_F(WindZoneTest, TheWindVectorIsTheUnitDirectionAndMainStrengthWithoutPulseOrFalloff)
{
    WindZone& zone = NewZone("Zone");
    zone.SetWindMain(3.0F);
    zone.SetWindPulseMagnitude(5.0F);
    Transform& transform = *zone.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(0, 0, 0));
    transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.0F, 3.14159265F / 2.0F, 0.0F)));
    struct Case
    {
        const char* name;
        int mode;
        float radius;
        AABB box;
        bool reaches;
        Vector4f expected;
    };
    const Case cases[] = {
        {"directional takes its forward axis", 0, 20.0F, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), true,
         Vector4f(1, 0, 0, 3)},
        {"directional ignores the box", 0, 20.0F, AABB(Vector3f(500, -4, 2), Vector3f(1, 1, 1)), true,
         Vector4f(1, 0, 0, 3)},
        // Towards (3, 1, 4), three quarters up the box, from the origin: length 5.1 in full.
        {"spherical aims three quarters up the box", 1, 10.0F, AABB(Vector3f(3, 0, 4), Vector3f(0.5F, 2, 0.5F)), true,
         Vector4f(3.0F / std::sqrt(26.0F), 1.0F / std::sqrt(26.0F), 4.0F / std::sqrt(26.0F), 3)},
        {"spherical, mode 2", 2, 10.0F, AABB(Vector3f(0, 6, 0), Vector3f(1, 0, 1)), true, Vector4f(0, 1, 0, 3)},
        {"spherical exactly at its radius", 1, 5.0F, AABB(Vector3f(0, 6, 0), Vector3f(1, 1, 1)), false,
         Vector4f(7, 8, 9, 10)},
        {"spherical out of reach", 1, 4.0F, AABB(Vector3f(0, 6, 0), Vector3f(1, 1, 1)), false, Vector4f(7, 8, 9, 10)},
    };
    for (const Case& c : cases)
    {
        zone.SetMode(c.mode);
        zone.SetRadius(c.radius);
        Vector4f out(7, 8, 9, 10);
        EXPECT_EQ(c.reaches, zone.ComputeWindVector(c.box, out)) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], out[i], 1e-6F) << c.name << ", component " << i;
    }
}

TEST_F(WindZoneTest, EachQueryAddsTheZonesListedThenInEnableOrder)
{
    // Two directional zones with no pulse, along +z with strength 1 and along +x with strength 2.
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    WindZone& a = NewZone("A");
    a.SetWindPulseMagnitude(0.0F);
    WindZone& b = NewZone("B");
    b.SetWindPulseMagnitude(0.0F);
    b.SetWindMain(2.0F);
    b.GetGameObject().QueryComponentTransform()->SetLocalRotation(
        EulerToQuaternion(Vector3f(0.0F, 3.14159265F / 2.0F, 0.0F)));
    const auto force = [&] { return WindManager::GetInstance().ComputeWindForce(box, 3.0F); };
    Vector4f sum = force();
    EXPECT_NEAR(2.0F, sum.x, 1e-6F);
    EXPECT_NEAR(1.0F, sum.z, 1e-6F);
    EXPECT_EQ(2.0F, sum.w);
    a.SetEnabled(false);
    sum = force();
    EXPECT_NEAR(0.0F, sum.z, 1e-6F);
    EXPECT_EQ(1.0F, sum.w);
    a.SetEnabled(true);
    EXPECT_EQ((std::vector<WindZone*>{&b, &a}), Listed());
    EXPECT_EQ(2.0F, force().w);
    b.GetGameObject().SetSelfActive(false);
    EXPECT_EQ(Vector4f(0, 0, 1, 1), force());
}

TEST_F(WindZoneTest, TheManagerBlowsAtTheTimeSinceTheSceneLoaded)
{
    TimeManager* saved = GetTimeManagerPtr();
    auto* time =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    NewZone("Zone");
    const AABB box(Vector3f(3, 0, -3), Vector3f(1, 1, 1));
    time->SetTime(100.0);
    time->DidFinishLoadingScene();
    time->SetTime(125.0);
    // 125 s of frame time, 25 s of them since the load.
    EXPECT_NEAR(kPulseAt[1], WindManager::GetInstance().ComputeWindForce(box).z, 1e-6F);
    time->SetTime(150.0);
    EXPECT_NEAR(kPulseAt[2], WindManager::GetInstance().ComputeWindForce(box).w, 1e-6F);
    SetManagerPtrInContext(ManagerContext::kTimeManager, saved);
    DestroySingleObject(time);
    // Without a time manager the scene stands at time 0.
    if (saved == nullptr)
    {
        EXPECT_NEAR(kPulseAt[0], WindManager::GetInstance().ComputeWindForce(box).z, 1e-6F);
    }
}
