/*
 * Checks how lights and light probe groups are turned into input for the Enlighten kit: the
 * 128-bit hashes that identify a light, the lists of lights and groups handed over, and the usage,
 * placement and range values derived from a light. The fixture starts the engine without graphics,
 * builds real game objects and destroys them before the runtime goes down. Tests set a light's
 * properties through its component, call TransformChanged after moving or turning it, and then
 * query the free functions. The last two tests compare the production hashes with a plain
 * field-by-field chain, so a change to the field order, widths or zero padding there must match
 * the production code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Kits/Enlighten/GeoVector.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Sets the two words directly, so a test can choose which word decides a comparison or a chain.
Hash128 HashOfWords(uint64_t w0, uint64_t w1)
{
    Hash128 hash;
    hash.hashData.u64[0] = w0;
    hash.hashData.u64[1] = w1;
    return hash;
}

class GILightsTest : public RuntimeStartupTest
{
protected:
    // The base runtime has to be up before the engine starts. A failed ASSERT here makes gtest
    // skip the test body, so no test runs against a half-started engine.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // Newest objects go first, and before the base class shuts the runtime down. Looking each
        // one up by instance ID skips an object that has already gone, where a stored pointer
        // would dangle.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyObjectHighLevel(static_cast<GameObject*>(go));
        RuntimeStartupTest::TearDown();
    }
    // The component names form a variable argument list that the nullptr ends. The object's ID is
    // recorded for TearDown, so tests need not destroy what they make here.
    GameObject& Make(const char* name, const char* component)
    {
        GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        return go;
    }
    // Gives lights the same known starting state. Tests rely on these values: the alpha case
    // repeats the same red, green and blue, the range case moves from 10 to 10.0001, and GetFar is
    // expected to return 10 for a point light.
    Light& MakeLight(const char* name, int type, int lightmapping = kLightmappingRealtimeOnly)
    {
        Light& light = *Make(name, "Light").QueryComponent<Light>();
        light.SetLightType(type);
        light.SetLightmapping(lightmapping);
        light.SetColor(ColorRGBAf(1.0F, 0.5F, 0.25F, 1.0F));
        light.SetRange(10.0F);
        return light;
    }
    std::vector<int> m_GameObjects;
};
} // namespace

TEST(GIHashCombining, CombiningFollowsTheArgumentOrderAndVariantsAndKeysAreChainsOfTheBytes)
{
    const Hash128 a = HashOfWords(1, 2), b = HashOfWords(3, 4), c = HashOfWords(5, 6), d = HashOfWords(7, 8);
    // The three-argument form starts from a itself and appends b, then c. The list form further
    // down starts from a zero hash and appends the first element too.
    Hash128 chained = a;
    chained.Append(b);
    chained.Append(c);
    EXPECT_EQ(chained, CombineHashes(a, b, c));
    EXPECT_NE(CombineHashes(a, b, c), CombineHashes(a, c, b));
    chained.Append(d);
    EXPECT_EQ(chained, CombineHashes(a, b, c, d));
    // The five- and six-argument forms are only required to differ from the next shorter one;
    // their exact bits are not pinned here.
    EXPECT_NE(CombineHashes(a, b, c, d), CombineHashes(a, b, c, d, a));
    EXPECT_NE(CombineHashes(a, b, c, d, a), CombineHashes(a, b, c, d, a, b));

    dynamic_array<Hash128> list(kMemTempAlloc);
    EXPECT_EQ(Hash128(), CombineHashesOrderDependent(list)) << "an empty list is zero";
    list.push_back(a);
    list.push_back(b);
    Hash128 fromZero;
    fromZero.Append(a);
    fromZero.Append(b);
    EXPECT_EQ(fromZero, CombineHashesOrderDependent(list));
    std::swap(list[0], list[1]);
    EXPECT_NE(fromZero, CombineHashesOrderDependent(list));

    Hash128 variant = a;
    // The base hash is the starting state and the six name bytes are appended to it, so one base
    // gives a separate hash for each name.
    variant.Append("albedo", 6);
    EXPECT_EQ(variant, CreateHashVariant("albedo", a)) << "no terminator";
    EXPECT_NE(CreateHashVariant("albedo", a), CreateHashVariant("emission", a));

    // Word 0 first, both words unsigned.
    EXPECT_TRUE(SortByHash(HashOfWords(1, 9), HashOfWords(2, 0)));
    // Read as signed, 0x8000000000000000 would be negative and sort before 1. The next check does
    // the same for word 0.
    EXPECT_TRUE(SortByHash(HashOfWords(2, 1), HashOfWords(2, 0x8000000000000000ULL)));
    EXPECT_FALSE(SortByHash(HashOfWords(0x8000000000000000ULL, 0), HashOfWords(1, 0)));
    // A hash is not less than itself, which std::sort and similar algorithms require of a
    // comparator.
    EXPECT_FALSE(SortByHash(a, a));
}

TEST_F(GILightsTest, ALightsHashChangesWithWhatItLightsButNotWithADirectionalLightsPlaceOrAnAreaLightsRange)
{
    struct Case
    {
        const char* what;
        int type;
        std::function<void(Light&)> change;
        // True when the changed light must still hash like the unchanged one.
        bool equal;
    };
    // The hash reads the world-to-local matrix kept in the light data, so the light is told of the
    // change once the new position is set.
    const auto move = [](Light& light)
    {
        light.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(4.0F, -2.0F, 9.0F));
        light.TransformChanged();
    };
    // Floats near 10 are about 0.000001 apart, so 10.0001 is a distinct value, and the range is
    // hashed by its raw bits without rounding. An area light hashes m_AreaRange in place of
    // m_Range, which is why setting its range must leave the hash alone.
    const Case cases[] = {
        {"a directional light moved", kLightDirectional, move, true},
        {"a point light moved", kLightPoint, move, false},
        {"a directional light turned", kLightDirectional,
         [](Light& light)
         {
             light.GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(30.0F, 0.0F, 0.0F));
             light.TransformChanged();
         },
         false},
        {"a range 0.0001 longer", kLightPoint, [](Light& light) { light.SetRange(10.0001F); }, false},
        {"an area light's range", kLightArea, [](Light& light) { light.SetRange(3.0F); }, true},
        {"an area light's size", kLightArea,
         [](Light& light)
         {
             // The size itself is not a hashed field. It is written straight into the light data,
             // and Precalc must follow so that the m_AreaRange the hash does read changes with it.
             light.GetWritableLightData().m_AreaSize = Vector2f(4.0F, 2.0F);
             light.Precalc();
         },
         false},
        {"a cone", kLightSpot, [](Light& light) { light.SetSpotAngle(45.0F); }, false},
        {"a colour's alpha", kLightPoint, [](Light& light) { light.SetColor(ColorRGBAf(1.0F, 0.5F, 0.25F, 0.5F)); },
         false},
        {"the intensity", kLightPoint, [](Light& light) { light.SetIntensity(2.0F); }, false},
        {"the bounce intensity", kLightPoint, [](Light& light) { light.SetBounceIntensity(0.5F); }, false},
        {"the shadows", kLightPoint, [](Light& light) { light.SetShadowType(2); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both lights are built alike apart from their names, so the change is the one difference
        // that may alter the hash.
        Light& before = MakeLight("Before", c.type);
        Light& after = MakeLight("After", c.type);
        c.change(after);
        EXPECT_EQ(c.equal, ComputeHashForLight(before) == ComputeHashForLight(after));
        // Guards against a hash that is merely left at its zero default, which would satisfy the
        // equal cases.
        EXPECT_NE(Hash128(), ComputeHashForLight(after));
    }
}

TEST_F(GILightsTest, ANaNOrAnInfiniteRangeOrColourStillHashesAndEqualInputsHashAlike)
{
    Light& a = MakeLight("A", kLightPoint);
    Light& b = MakeLight("B", kLightPoint);
    // NaN never compares equal to itself, so equal hashes here depend on the bytes of the values
    // and not on float comparison.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    a.SetRange(inf);
    b.SetRange(inf);
    a.SetColor(ColorRGBAf(nan, -inf, 0.0F, 1.0F));
    b.SetColor(ColorRGBAf(nan, -inf, 0.0F, 1.0F));
    a.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(nan, inf, -inf));
    b.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(nan, inf, -inf));
    a.TransformChanged();
    b.TransformChanged();
    EXPECT_EQ(ComputeHashForLight(a), ComputeHashForLight(b));
    EXPECT_NE(Hash128(), ComputeHashForLight(a));
    // Out of the int32 range quantises to its lowest value, a value of its own.
    EXPECT_EQ(QuantisedVectorHash(Vector3f(nan, 0.0F, 0.0F)), QuantisedVectorHash(Vector3f(1e30F, 0.0F, 0.0F)));
    // A position of NaN must not be mistaken for one at the origin.
    EXPECT_NE(QuantisedVectorHash(Vector3f(nan, 0.0F, 0.0F)), QuantisedVectorHash(Vector3f(0.0F, 0.0F, 0.0F)));
}

TEST_F(GILightsTest, LightsAreTakenByTheirModeInsideTheMaskAndOnlyWhenEnabledActiveAndInTheScene)
{
    Light& realtime = MakeLight("Realtime", kLightPoint, kLightmappingRealtimeOnly);
    Light& none = MakeLight("None", kLightSpot, 0);
    Light& baked = MakeLight("Baked", kLightPoint, kLightmappingBakedOnly);
    Light& mixed = MakeLight("Mixed", kLightDirectional, kLightmappingRealtimeAndBaked);
    Light& area = MakeLight("Area", kLightArea, kLightmappingRealtimeOnly);
    Light& disabled = MakeLight("Disabled", kLightPoint);
    disabled.SetEnabled(false);
    Light& inactive = MakeLight("Inactive", kLightPoint);
    inactive.GetGameObject().Deactivate(kNormalDeactivate);
    Light& asset = MakeLight("Asset", kLightPoint);
    // A persistent object counts as an asset and not as part of the scene, so this light must be
    // left out although it is enabled and active.
    asset.SetIsPersistent(true);

    const auto names = [](const std::vector<Light*>& lights)
    {
        std::string text;
        for (const Light* light : lights)
            text += std::string(light->GetGameObject().GetName()) + " ";
        return text;
    };
    // Starts with one entry already present to tell the return value from the list size: two
    // lights are added and 2 is returned, while the list holds three.
    std::vector<Light*> lights{&baked};
    EXPECT_EQ(2, ExtractLights(lights, kLightmappingMaskRealtimeOnly));
    EXPECT_EQ("Baked Realtime None ", names(lights)) << "appended, not cleared; area lights never pass";
    lights.clear();
    // The light with mode 0 passes this mask as well as the realtime one, while the mixed light
    // passes neither.
    EXPECT_EQ(3, ExtractLights(lights, kLightmappingMaskBakedOnly));
    EXPECT_EQ("None Baked Area ", names(lights)) << "an area light is baked only";
    lights.clear();
    // Of the eight lights made, the disabled, inactive and persistent ones drop out and five
    // remain.
    EXPECT_EQ(5, ExtractLights(lights, kLightmappingMaskAll));
    lights.clear();
    EXPECT_EQ(1, ExtractLights(lights, kLightmappingMaskNone));
    lights.clear();
    // Without a mask argument the same number is taken as with the full mask, in the order the
    // lights were made.
    EXPECT_EQ(5, ExtractLights(lights));
    EXPECT_EQ("Realtime None Baked Mixed Area ", names(lights));
    // Undone before TearDown destroys the light through DestroyObjectHighLevel.
    asset.SetIsPersistent(false);
    (void)realtime, (void)none, (void)mixed, (void)area;
}

TEST_F(GILightsTest, TheKitsProbeGroupsAreTheActiveOnesInTheGlobalOrder)
{
    LightProbeGroup& a = *Make("A", "LightProbeGroup").QueryComponent<LightProbeGroup>();
    LightProbeGroup& b = *Make("B", "LightProbeGroup").QueryComponent<LightProbeGroup>();
    LightProbeGroup& c = *Make("C", "LightProbeGroup").QueryComponent<LightProbeGroup>();
    // Disabling and enabling again moves the group to the end of the global order, so the result
    // is C then A although A was made first.
    a.SetEnabled(false);
    a.SetEnabled(true);
    b.GetGameObject().Deactivate(kNormalDeactivate);
    dynamic_array<LightProbeGroup*> groups(kMemTempAlloc);
    // A stale entry that has to disappear, since the function replaces the contents where
    // ExtractLights appends.
    groups.push_back(&b);
    gi::ExtractLightProbeGroupsRuntime(groups);
    ASSERT_EQ(2u, groups.size()) << "emptied first, the inactive one left out";
    EXPECT_EQ(&c, groups[0]);
    EXPECT_EQ(&a, groups[1]);
}

// Usage is 0 for baked, 1 for dynamic and -1 for a mode that is neither. An area light is baked
// whatever its mode says.
TEST_F(GILightsTest, ALightsKitUsageAndBakingValidityFollowItsModeTypeBounceAndIntensity)
{
    struct Case
    {
        int type, lightmapping;
        float bounce, intensity;
        int usage;
        const char* text;
        bool bakeable;
    };
    // Zero intensity rules a light out of baking. Zero bounce does so only for a dynamic light:
    // the realtime point light with bounce 0 fails, while the area light and the point light with
    // both modes combined pass. Validity is separate from usage, as the mode 0 light is invalid in
    // usage yet still bakeable.
    const Case cases[] = {
        {kLightArea, kLightmappingRealtimeOnly, 0.0F, 1.0F, 0, "baked", true},
        {kLightPoint, kLightmappingRealtimeAndBaked, 1.0F, 1.0F, 0, "baked", true},
        {kLightSpot, kLightmappingBakedOnly, 1.0F, 0.0F, 0, "baked", false},
        {kLightDirectional, kLightmappingRealtimeOnly, 1.0F, 1.0F, 1, "dynamic", true},
        {kLightPoint, kLightmappingRealtimeOnly, 0.0F, 1.0F, 1, "dynamic", false},
        {kLightPoint, kLightmappingRealtimeOnly | kLightmappingBakedOnly, 0.0F, 1.0F, 0, "baked", true},
        {kLightPoint, 0, 1.0F, 1.0F, -1, "invalid", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " mode " + std::to_string(c.lightmapping));
        Light& light = MakeLight("Light", c.type, c.lightmapping);
        light.SetBounceIntensity(c.bounce);
        light.SetIntensity(c.intensity);
        EXPECT_EQ(c.usage, GetEnlightenLightUsage(light));
        EXPECT_STREQ(c.text, GetEnlightenLightUsageString(light));
        EXPECT_EQ(c.bakeable, IsValidLightForBaking(light));
    }
}

TEST_F(GILightsTest, ALightIsPlacedForTheKitByItsPositionForwardAndUp)
{
    // Turned 90 degrees about y: forward is +x, up stays +y.
    Light& spot = MakeLight("Spot", kLightSpot);
    Transform& transform = *spot.GetGameObject().QueryComponentTransform();
    transform.SetLocalPosition(Vector3f(1.0F, 2.0F, 3.0F));
    transform.SetLocalEulerAngles(Vector3f(0.0F, 90.0F, 0.0F));
    spot.TransformChanged();
    // The w component is compared exactly because it is a tag and not a computed value: 1 marks a
    // position, 0 a direction.
    const auto near = [](float x, float y, float z, float w, const Geo::v128& v)
    {
        EXPECT_NEAR(x, v.x, 1e-5F);
        EXPECT_NEAR(y, v.y, 1e-5F);
        EXPECT_NEAR(z, v.z, 1e-5F);
        EXPECT_EQ(w, v.w);
    };
    near(1, 2, 3, 1, GetEnlightenLightPosition(spot));
    near(1, 0, 0, 0, GetEnlightenLightDirection(spot));
    near(0, 1, 0, 0, GetEnlightenLightUp(spot));
    // The matrix's y axis is forward, its z axis up, its x axis the turned x (-z).
    const Matrix4x4f m = GetLightTransformationMatrix(spot);
    // Four numbers per axis, with the translation last: x is (0, 0, -1), y is (1, 0, 0), z is (0,
    // 1, 0), and the position is (1, 2, 3). Here x cross y gives (0, -1, 0), the opposite of z, so
    // the matrix contains a reflection and no quaternion can stand for it.
    const float expected[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], m[i], 1e-5F) << i;
    // Looking along up with forward as up.
    Quaternionf rotation;
    ASSERT_TRUE(GetRectangleLightRotation(spot, &rotation));
    // The rotation carries local z onto the light's up, world +y, and local y onto its forward,
    // world +x. The vectors have unit length, so one component near 1 fixes the whole direction.
    const Vector3f z = RotateVectorByQuat(rotation, Vector3f(0.0F, 0.0F, 1.0F));
    const Vector3f y = RotateVectorByQuat(rotation, Vector3f(0.0F, 1.0F, 0.0F));
    EXPECT_NEAR(1.0F, z.y, 1e-5F);
    EXPECT_NEAR(1.0F, y.x, 1e-5F);
    EXPECT_FALSE(GetRectangleLightRotation(spot, nullptr));

    // A point light has no direction: the identity rotation with y and z exchanged.
    Light& point = MakeLight("Point", kLightPoint);
    // Turned on purpose, to show that the rotation does not reach the direction, the up vector or
    // the matrix.
    point.GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(30.0F, 40.0F, 0.0F));
    point.TransformChanged();
    near(0, 0, 0, 0, GetEnlightenLightDirection(point));
    near(0, 0, 0, 0, GetEnlightenLightUp(point));
    const Matrix4x4f pm = GetLightTransformationMatrix(point);
    const float exchanged[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(exchanged[i], pm[i]) << i;

    // Near, far, shadows, radius and spread.
    Light& area = MakeLight("Area", kLightArea);
    area.SetRange(2.0F);
    // An area light's far distance is its m_AreaRange, whatever SetRange was given.
    EXPECT_EQ(area.GetLightData().m_AreaRange, GetFar(area));
    EXPECT_EQ(10.0F, GetFar(point));
    EXPECT_EQ(0.001F, GetNear(point));
    EXPECT_EQ(0.0F, GetPointRadius(point));
    EXPECT_EQ(0.0F, GetDirectionalSpread(spot));
    point.SetShadowType(0);
    EXPECT_FALSE(GetShadows(point));
    point.SetShadowType(2);
    // 0.125 is a power of two and exact in a float, so the bias can be compared without a
    // tolerance.
    point.GetWritableLightData().m_Shadows.m_Bias = 0.125F;
    EXPECT_TRUE(GetShadows(point));
    EXPECT_EQ(0.125F, GetShadowBias(point));
}

namespace
{
// The light hash as it was first written: every field appended through Hash128::Append. The
// manager's stored identities of lights depend on these bits, so the fast chain must give them.
Hash128 ReferenceHashForLight(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    Hash128 hash;
    // Appends the raw bytes of one value. The value's type sets how many bytes go in, so changing
    // a field's width changes the hash as surely as changing the order.
    const auto chain = [&hash](const auto& value) { hash.Append(&value, sizeof value); };
    chain(data.m_Type);
    // A copy, so clearing the translation below leaves the light's own data alone.
    Matrix4x4f matrix = data.m_WorldToLocal;
    if (data.m_Type == kLightDirectional)
    {
        // Elements 12 to 14 hold the translation. With them cleared, two directional lights that
        // differ only in place hash alike, while the rotation still counts.
        matrix[12] = matrix[13] = matrix[14] = 0.0F;
        matrix[15] = 1.0F;
    }
    // The matrix enters as a hash of its quantised values; the scalar fields that follow enter
    // with their exact bits.
    chain(QuantisedMatrixHash(matrix));
    chain(data.m_Type == kLightArea ? data.m_AreaRange : data.m_Range);
    chain(data.m_SpotAngle);
    chain(data.m_Color);
    chain(data.m_Intensity);
    chain(light.GetBounceIntensity());
    chain(data.m_Shadows.m_Type);
    // These constant zeros, 16 bytes in three appends, belong to the chain and must keep their
    // widths and order.
    chain(int32_t(0));
    chain(int32_t(0));
    chain(uint64_t(0));
    return hash;
}
} // namespace

TEST_F(GILightsTest, ALightsHashIsTheChainOfItsFieldsThroughHash128AppendToTheBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int types[] = {kLightSpot, kLightDirectional, kLightPoint, kLightArea};
    // Every kind of light, at places, turns, colours, ranges and settings that set different bits in
    // every field the hash reads, including the high bytes (negative, huge, NaN and infinite values).
    for (int i = 0; i < 64; ++i)
    {
        SCOPED_TRACE(i);
        Light& light = MakeLight(("Light" + std::to_string(i)).c_str(), types[i % 4]);
        Transform& transform = *light.GetGameObject().QueryComponentTransform();
        // The light type repeats every four steps, so spot and point lights get the positive sign,
        // directional and area lights the negative one.
        const float s = i % 2 == 0 ? 1.0F : -1.0F;
        // Step 7 is an area light, so the NaN stays in its matrix; for a directional light the
        // translation would have been cleared.
        transform.SetLocalPosition(Vector3f(s * float(i) * 3.25F, float(i * i) * 1e3F, i == 7 ? nan : -0.125F * i));
        transform.SetLocalEulerAngles(Vector3f(float(i) * 11.0F, float(i) * -7.5F, float(i % 5) * 45.0F));
        light.TransformChanged();
        light.SetColor(ColorRGBAf(float(i % 7) / 7.0F, i == 9 ? -inf : 0.5F * s, float(i) * 1e6F, i % 3 * 0.5F));
        light.SetRange(i == 11 ? inf : 0.5F + float(i) * 1.75F);
        // Runs from 5 to 162.5 degrees over the 64 steps.
        light.SetSpotAngle(5.0F + float(i) * 2.5F);
        light.SetIntensity(i == 13 ? nan : float(i) * 0.375F);
        // Falls from 4 to 0.0625 and never reaches zero.
        light.SetBounceIntensity(float(64 - i) * 0.0625F);
        light.SetShadowType(i % 3);
        if (types[i % 4] == kLightArea)
            light.SetRange(float(i) + 0.5F);
        // Compared as text so that a failure prints both hashes in readable form.
        EXPECT_EQ(Hash128ToString(ReferenceHashForLight(light)), Hash128ToString(ComputeHashForLight(light)));
    }
}

// The manager hashes its whole list at once, several lights side by side: every count, below, at and
// past a multiple of the lights hashed together, gives each light its own hash in its own slot.
TEST_F(GILightsTest, TheHashesOfAListAreEachLightsOwnHashInTheListsOrderForEveryCount)
{
    const int types[] = {kLightSpot, kLightDirectional, kLightPoint, kLightArea};
    std::vector<const Light*> lights;
    // Nineteen is 16 + 3, so lists hashed two, four, eight or sixteen at a time meet both full
    // groups and leftovers.
    for (int i = 0; i < 19; ++i)
    {
        Light& light = MakeLight(("Listed" + std::to_string(i)).c_str(), types[i % 4]);
        light.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(float(i), -2.5F * i, 0.75F));
        light.TransformChanged();
        light.SetColor(ColorRGBAf(float(i) / 19.0F, 0.25F, 1.0F - float(i) / 19.0F, 1.0F));
        light.SetRange(1.0F + float(i));
        lights.push_back(&light);
    }
    // Starts at 0, where the call must write nothing at all.
    for (size_t count = 0; count <= lights.size(); ++count)
    {
        SCOPED_TRACE(count);
        // One slot more than requested, filled with a recognisable value, so a write past the end
        // shows up in the last slot.
        std::vector<Hash128> hashes(count + 1, Hash128(7, 7));
        ComputeHashesForLights(lights.data(), count, hashes.data());
        // Checked against the reference chain and not ComputeHashForLight, so a mistake shared by
        // the single and the list version would still be caught.
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(Hash128ToString(ReferenceHashForLight(*lights[i])), Hash128ToString(hashes[i])) << i;
        EXPECT_EQ(Hash128(7, 7), hashes[count]) << "nothing written past the count";
    }
}
