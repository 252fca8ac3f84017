// A light as the GI kit's worker receives it: the record bytes of each kind, the kit identity, the
// flags, and the lights the kit holds afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/Enlighten/LightCommands.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Keeps a copy of every record the worker is given, with what came beside it.
class RecordingWorker : public Enlighten::MultithreadCpuUpdateManager
{
public:
    RecordingWorker() : Enlighten::MultithreadCpuUpdateManager(Enlighten::UpdateManagerProperties(), nullptr) {}
    // Copies the record before passing it on, as the info holds just a pointer to it. The first
    // four bytes give the kind, which decides how many bytes to copy; a kind that is neither spot
    // nor point is taken as directional.
    void UpdateLight(const Enlighten::UpdateLightInfo& info) override
    {
        Received& received = updates.emplace_back();
        received.info = info;
        int32_t kind = -1;
        std::memcpy(&kind, info.m_Light, 4);
        const size_t size = kind == Enlighten::LIGHT_TYPE_SPOT    ? sizeof(Enlighten::Spotlight)
                            : kind == Enlighten::LIGHT_TYPE_POINT ? sizeof(Enlighten::PointLight)
                                                                  : sizeof(Enlighten::DirectionalLight);
        received.bytes.resize(size);
        std::memcpy(received.bytes.data(), info.m_Light, size);
        // The base class still has to take the light, or GetNumLights would not count it.
        Enlighten::MultithreadCpuUpdateManager::UpdateLight(info);
    }
    struct Received
    {
        // Its m_Light is the pointer as it was given; the tests read the record from bytes
        // instead.
        Enlighten::UpdateLightInfo info;
        std::vector<uint8_t> bytes;
    };
    std::vector<Received> updates;
};

// Copies the value out because the byte buffer may not be read through a float pointer. There is
// no bounds check: offset + 4 must lie within the record.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float value = 0.0F;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

class GILightRecordsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // Looks objects up by ID, so one that is already gone comes back null and is skipped. This
        // runs before the base TearDown, while the runtime is still up.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyObjectHighLevel(static_cast<GameObject*>(go));
        RuntimeStartupTest::TearDown();
    }
    // At (1, 2, 3) facing +z; colour channels chosen for their known linear values.
    Light& MakeLight(int type, bool shadows, float bounce)
    {
        // The null pointer ends the list of component names.
        GameObject& go = CreateGameObject("Light", "Transform", "Light", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        Light& light = *go.QueryComponent<Light>();
        light.SetLightType(type);
        light.SetLightmapping(kLightmappingRealtimeOnly);
        light.SetColor(ColorRGBAf(1.0F, 0.5F, 0.02F, 0.5F));
        light.SetIntensity(1.0F);
        light.SetBounceIntensity(bounce);
        light.SetRange(10.0F);
        light.SetSpotAngle(30.0F);
        light.SetShadowType(shadows ? 2 : 0);
        go.QueryComponentTransform()->SetLocalPosition(Vector3f(1.0F, 2.0F, 3.0F));
        // Called after the move, so that the light has its new position before a test hands it
        // over.
        light.TransformChanged();
        return light;
    }
    // IDs rather than pointers, in the order of creation.
    std::vector<int> m_GameObjects;
};

// Runs four light types with shadows off and on and bounce 0 and 1, sixteen combinations. Six are
// sent: the three supported kinds at bounce 1, each with and without shadows.
TEST_F(GILightRecordsTest, EachKindReachesTheWorkerAsItsRecordWithTheHashAsItsIdentity)
{
    // A made-up address: the test only compares the pointer stored in the record with it and never
    // reads a table through it.
    const Enlighten::InputLightFalloffTable* table = reinterpret_cast<const Enlighten::InputLightFalloffTable*>(0x40);
    // The colour (1, 0.5, 0.02) made linear; alpha as given.
    const float r = 1.0F, g = 0.21404114F, b = 0.0015479876F, a = 0.5F;
    struct Field
    {
        size_t offset;
        float value;
    };
    struct Case
    {
        int type;
        int kind; // -1: nothing is handed over
        uint8_t visibility;
        std::vector<Field> fields;
    };
    // Position (1, 2, 3, 1) at 16, direction (0, 0, 1, 0) at 32, colour at 48, range at 68, then
    // two angles in radians. The 30 degrees set by MakeLight become 0.52359879; the second angle
    // agrees with 2 * atan(0.71875 * tan(15 degrees)) = 0.38051811.
    const std::vector<Field> spotFields = {{16, 1}, {20, 2},  {24, 3},           {28, 1},          {32, 0}, {36, 0},
                                           {40, 1}, {44, 0},  {48, r},           {52, g},          {56, b}, {60, a},
                                           {64, 0}, {68, 10}, {72, 0.52359879F}, {76, 0.38051811F}};
    // Without a direction the colour moves up to 32 and the range to 52.
    const std::vector<Field> pointFields = {{16, 1}, {20, 2}, {24, 3}, {28, 1}, {32, r},
                                            {36, g}, {40, b}, {44, a}, {48, 0}, {52, 10}};
    // The direction takes the place of the position at 16, and there is no range.
    const std::vector<Field> directionalFields = {{16, 0}, {20, 0}, {24, 1}, {28, 0},
                                                  {32, r}, {36, g}, {40, b}, {44, a}};
    const Case cases[] = {
        {kLightSpot, Enlighten::LIGHT_TYPE_SPOT, 0, spotFields},
        {kLightPoint, Enlighten::LIGHT_TYPE_POINT, 0, pointFields},
        {kLightDirectional, Enlighten::LIGHT_TYPE_DIRECTIONAL, 1, directionalFields},
        {kLightArea, -1, 0, {}},
    };
    // Incremented for every combination, so no two share a hash.
    uint64_t id = 1;
    for (const Case& c : cases)
        for (bool shadows : {false, true})
            for (float bounce : {0.0F, 1.0F})
            {
                SCOPED_TRACE("type " + std::to_string(c.type) + (shadows ? " shadowed" : "") + " bounce " +
                             std::to_string(bounce));
                // A fresh worker for each combination, so the counts below start from zero
                // although earlier lights live on until TearDown.
                RecordingWorker worker;
                const Hash128 hash(0xC0FFEE, ++id);
                Light& light = MakeLight(c.type, shadows, bounce);
                // An area light has no record kind, and a light without bounce adds nothing
                // indirect; for both the call returns false and the worker gets no update.
                const bool sent = c.kind >= 0 && bounce != 0.0F;
                EXPECT_EQ(sent, SetEnlightenLight(hash, light, &worker, table));
                // Lets the queued commands take effect before the lights are counted.
                worker.FlushCommands();
                // Stops the test here on a mismatch, as updates[0] is read below.
                ASSERT_EQ(sent ? 1u : 0u, worker.updates.size());
                EXPECT_EQ(sent ? 1 : 0, worker.GetNumLights());
                if (!sent)
                    continue;
                const RecordingWorker::Received& got = worker.updates[0];
                EXPECT_EQ(Hash128ToGuid(hash), got.info.m_Guid);
                EXPECT_EQ(c.visibility, got.info.m_Visibility);
                EXPECT_EQ(1, got.info.m_Changed);
                EXPECT_EQ(0, got.info.m_Value0);
                EXPECT_EQ(1, got.info.m_Value1);
                EXPECT_EQ(c.kind, IntAt(got.bytes, 0));
                // Bytes 4 to 12 stay zero for shadowed lights too, so the shadow setting leaves no
                // trace in them.
                for (size_t at = 4; at < 13; ++at)
                    EXPECT_EQ(0, got.bytes[at]) << "flag and reserved byte " << at;
                for (const Field& f : c.fields)
                    EXPECT_FLOAT_EQ(f.value, FloatAt(got.bytes, f.offset)) << "offset " << f.offset;
                if (c.kind == Enlighten::LIGHT_TYPE_DIRECTIONAL)
                    EXPECT_EQ(-1, IntAt(got.bytes, 48));
                else
                {
                    // The table pointer follows the last float: 76 + 4 = 80 for a spot, 52 + 4 =
                    // 56 for a point light. A directional record has no table and holds -1 at 48
                    // instead.
                    const size_t tableAt = c.kind == Enlighten::LIGHT_TYPE_SPOT ? 80 : 56;
                    const void* stored = nullptr;
                    std::memcpy(&stored, got.bytes.data() + tableAt, sizeof(stored));
                    EXPECT_EQ(static_cast<const void*>(table), stored);
                }
            }
}

TEST_F(GILightRecordsTest, TheSameHashReplacesTheKitsLightAndAWideSpotConvertsItsCone)
{
    RecordingWorker worker;
    const Hash128 hash(0xBEEF, 1);
    Light& light = MakeLight(kLightSpot, false, 1.0F);
    ASSERT_TRUE(SetEnlightenLight(hash, light, &worker));
    light.SetSpotAngle(90.0F);
    ASSERT_TRUE(SetEnlightenLight(hash, light, &worker));
    worker.FlushCommands();
    // Both calls reached the worker, yet the count below is one: the second record replaced the
    // first under the same guid.
    ASSERT_EQ(2u, worker.updates.size());
    EXPECT_EQ(1, worker.GetNumLights()) << "one light under one guid";
    // 90 degrees is pi / 2. The second angle is not in proportion to the first: it is about 0.73
    // of it at 30 degrees and 0.79 here, so scaling the 30-degree result would miss.
    EXPECT_FLOAT_EQ(1.5707964F, FloatAt(worker.updates[1].bytes, 72));
    EXPECT_FLOAT_EQ(1.2463987F, FloatAt(worker.updates[1].bytes, 76));
    // The same light under another hash is added beside the old entry, which stays; whoever
    // changes a light's hash has to remove the old one.
    ASSERT_TRUE(SetEnlightenLight(Hash128(0xBEEF, 2), light, &worker));
    worker.FlushCommands();
    EXPECT_EQ(2, worker.GetNumLights()) << "a changed light is a new light";
    // This hash and light were accepted above, so the missing worker alone makes the call return
    // false.
    EXPECT_FALSE(SetEnlightenLight(hash, light, nullptr));
}
} // namespace
