// The light component: its stored form in every transfer kind (older layouts included), broken
// stored records, the copy-on-write record, value clamping, derived colours and the light manager's
// order and queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Builds a stored record field by field in the order of the calls. The calls chain because Put and
// Align return the builder itself. The field order and padding have to match the light's stored
// layout, since the bytes carry no names or sizes.
struct LightBytes
{
    // Read at each Put, so it has to be set before the first one; a change halfway would give a
    // record of mixed byte order.
    bool swap = false;
    std::vector<uint8_t> bytes;

    template<class T>
    LightBytes& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        memcpy(raw, &value, sizeof(T));
        // Each value is reversed on its own, so fields keep their places and only the bytes inside
        // them turn: int32 1 goes from 01 00 00 00 to 00 00 00 01 on a little-endian machine.
        // One-byte values come out the same.
        if (swap)
            std::reverse(raw, raw + sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    LightBytes& Align()
    {
        // Pads with zeros to a multiple of four counted from the start of the record, so a size of
        // 13 becomes 16, and a size that is already a multiple adds nothing.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// The values a test puts in a record and later expects back. The fractions are sums of powers of
// two, which a float holds exactly, so a round trip can be compared with EXPECT_EQ. Tests change
// single fields and leave the rest at these defaults.
struct StoredLight
{
    int32_t type = 0;
    float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float intensity = 1.5f, range = 12.0f, spotAngle = 40.0f, cookieSize = 3.0f;
    int32_t shadowType = 2, shadowResolution = 1, customResolution = 512;
    float strength = 0.75f, bias = 0.125f, normalBias = 0.5f, nearPlane = 0.25f;
    // A whole byte as stored, not a bool; any nonzero value is expected to load as true.
    uint8_t drawHalo = 1;
    int32_t bakedIndex = -2;
    int32_t renderMode = 1;
    uint32_t cullingMask = 0x00F0F00Fu;
    int32_t lightmapping = 1;
    float areaSize[2] = {2.0f, 3.0f};
    float bounce = 0.625f;
};

// Lays the fields out in stored order, 136 bytes in all: type at 16, colour at 20, intensity at
// 36, shadows at 52, cookie reference at 80, baked index at 96, culling mask at 116, bounce at
// 132. The tests that cut the record depend on these places.
std::vector<uint8_t> StoredLightBytes(const StoredLight& l, bool swap = false)
{
    LightBytes b;
    b.swap = swap;
    // An object reference takes 12 bytes, a 4-byte and an 8-byte integer. Both are zero here and
    // for the cookie and flare, so the light loads without needing any other object.
    b.Put<int32_t>(0).Put<int64_t>(0); // m_GameObject
    b.Put<uint8_t>(1).Align();         // m_Enabled
    b.Put(l.type);
    for (float v : l.color)
        b.Put(v);
    b.Put(l.intensity).Put(l.range).Put(l.spotAngle).Put(l.cookieSize);
    b.Put(l.shadowType).Put(l.shadowResolution).Put(l.customResolution);
    b.Put(l.strength).Put(l.bias).Put(l.normalBias).Put(l.nearPlane);
    b.Put<int32_t>(0).Put<int64_t>(0); // m_Cookie
    // One byte of value and three of padding; without the Align every later field would sit three
    // bytes early.
    b.Put(l.drawHalo).Align();
    b.Put(l.bakedIndex).Align();
    b.Put<int32_t>(0).Put<int64_t>(0); // m_Flare
    b.Put(l.renderMode).Put(l.cullingMask).Put(l.lightmapping);
    b.Put(l.areaSize[0]).Put(l.areaSize[1]).Put(l.bounce);
    return b.bytes;
}

// Compares the light's shared record with what was stored, exactly and without tolerance, so it
// suits values that loading leaves as they are. Tests of converted or clamped values check those
// fields themselves.
void ExpectLightHolds(const Light& light, const StoredLight& l)
{
    const SharedLightData& d = light.GetLightData();
    EXPECT_EQ(l.type, d.m_Type);
    EXPECT_EQ(l.color[0], d.m_Color.r);
    EXPECT_EQ(l.color[2], d.m_Color.b);
    EXPECT_EQ(l.intensity, d.m_Intensity);
    EXPECT_EQ(l.range, d.m_Range);
    EXPECT_EQ(l.spotAngle, d.m_SpotAngle);
    EXPECT_EQ(l.cookieSize, d.m_CookieSize);
    EXPECT_EQ(l.shadowType, d.m_Shadows.m_Type);
    EXPECT_EQ(l.shadowResolution, d.m_Shadows.m_Resolution);
    EXPECT_EQ(l.customResolution, d.m_Shadows.m_CustomResolution);
    EXPECT_EQ(l.strength, d.m_Shadows.m_Strength);
    EXPECT_EQ(l.bias, d.m_Shadows.m_Bias);
    EXPECT_EQ(l.normalBias, d.m_Shadows.m_NormalBias);
    EXPECT_EQ(l.nearPlane, d.m_Shadows.m_NearPlane);
    EXPECT_EQ(l.drawHalo != 0, d.m_DrawHalo);
    EXPECT_EQ(l.bakedIndex, d.m_BakedIndex);
    EXPECT_EQ(l.renderMode, d.m_RenderMode);
    EXPECT_EQ(l.cullingMask, d.m_CullingMask);
    EXPECT_EQ(l.lightmapping, d.m_Lightmapping);
    EXPECT_EQ(l.areaSize[0], d.m_AreaSize.x);
    EXPECT_EQ(l.areaSize[1], d.m_AreaSize.y);
    EXPECT_EQ(l.bounce, light.GetBounceIntensity());
}

// Looks through the root's direct children for the first with this name; fields nested deeper,
// such as m_Bits, are not reached. The callers use the result without testing it, so they have to
// pass a name the tree holds. Once a field is renamed it answers to its new name.
TypeTreeIterator FindLightField(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (strcmp(it.Name(), name) == 0)
            return it;
    // A null iterator stands for no match.
    return TypeTreeIterator();
}
} // namespace

class LightComponentTest : public LightFixture
{
protected:
    // Loose lights belong to no game object, so the test has to destroy them itself. That comes
    // before the base TearDown, while the engine and the player settings are still up.
    void TearDown() override
    {
        for (Light* light : m_Loose)
            DestroySingleObject(light);
        LightFixture::TearDown();
    }
    // A light with no game object, as loading produces it.
    Light& Loose()
    {
        auto* light = static_cast<Light*>(Object::Produce(TypeOf<Light>(), 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        // The list holds pointers, so references handed out earlier stay good when it grows.
        m_Loose.push_back(light);
        return *light;
    }
    std::vector<Light*> m_Loose;
};

TEST_F(LightComponentTest, StoredFormReadsInEveryKindAndWritesBackTheSameBytes)
{
    const StoredLight stored;
    const std::vector<uint8_t> plain = StoredLightBytes(stored);
    // The terms follow the record: 16 for the game object reference and padded enabled flag, then
    // type, colour, four light floats, shadows, cookie, halo, baked index, flare, three integers,
    // area size and bounce. A field added to StoredLightBytes has to be added here too.
    ASSERT_EQ(plain.size(), 16u + 4 + 16 + 16 + 28 + 12 + 4 + 4 + 12 + 12 + 8 + 4);

    Light& streamed = Loose();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(streamed, plain, kNoTransferInstructionFlags, &consumed));
    // A successful read could still stop early; the count shows that it reached the last byte.
    EXPECT_EQ(plain.size(), consumed);
    ExpectLightHolds(streamed, stored);
    EXPECT_EQ(plain, TransferTest::Write(streamed));

    Light& swapped = Loose();
    const std::vector<uint8_t> swappedBytes = StoredLightBytes(stored, true);
    // Both the template argument and the flag select the swapped form. The values must come out
    // the same as from the plain record, and writing swapped must give the swapped bytes back.
    ASSERT_TRUE(TransferTest::Read<true>(swapped, swappedBytes, kTransferSwapEndian));
    ExpectLightHolds(swapped, stored);
    EXPECT_EQ(swappedBytes, TransferTest::Write<true>(swapped, kTransferSwapEndian));

    TypeTree tree;
    GenerateTypeTree(streamed, tree, kNoTransferInstructionFlags);
    EXPECT_STREQ("Light", tree.Root().Type());
    // The current version of the light's layout. The test of older layouts lowers this number in a
    // generated tree to make the reader convert.
    EXPECT_EQ(7, tree.Root().GetNode()->m_Version);
    const std::string layout = TransferTest::DescribeTree(tree);
    // Each expected line is looked up as text in the described tree, with its indentation, type,
    // name, byte size and flags, so a change to any of these fails here. The failure message
    // prints the missing line and the whole layout.
    for (const char* line :
         {" ColorRGBA m_Color 16 0x0\n", " ShadowSettings m_Shadows 28 0x0\n", " PPtr<Texture> m_Cookie 12 0x0\n",
          " int m_BakedIndex 4 0x804001\n", " PPtr<Flare> m_Flare 12 0x0\n", "  unsigned int m_Bits 4 0x400001\n",
          " Vector2f m_AreaSize 8 0x200000\n", " float m_BounceIntensity 4 0x0\n"})
        EXPECT_NE(std::string::npos, layout.find(line)) << line << layout;
    // The culling mask carries a version of its own, apart from the light's.
    EXPECT_EQ(2, FindLightField(tree, "m_CullingMask").GetNode()->m_Version);

    Light& safe = Loose();
    // This read takes the layout from the tree instead of a fixed order. Given a tree of the
    // current layout it must agree with the streamed read.
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, plain));
    ExpectLightHolds(safe, stored);
    EXPECT_EQ(plain, TransferTest::Write(safe));
}

TEST_F(LightComponentTest, OlderLayoutsConvertIntensityBakeStateCookieSizeAndSixteenLayerMasks)
{
    // Serves only as the source for the type trees; the records are read into other lights.
    Light& sample = Loose();
    TypeTree current;
    GenerateTypeTree(sample, current, kNoTransferInstructionFlags);

    // Version 5 and 6 trees name the bake state "m_ActuallyLightmapped" (a bool stored as an int
    // here, which the safe reader converts).
    const struct
    {
        // Before version 6 the stored intensity counts double: 0.25 loads as 0.5 in gamma space,
        // and in linear space the doubled value then goes through LinearToGammaSpace. A stored 0.5
        // doubles to 1, which that curve leaves at 1. Version 6 keeps the intensity. In both, bake
        // state 1 becomes index -1 and 0 becomes -2.
        int version;
        float storedIntensity;
        int colorSpace;
        int32_t storedBake;
        float intensity;
        int bakedIndex;
    } cases[] = {
        {5, 0.5f, kGammaColorSpace, 1, 1.0f, -1},   {5, 0.5f, kLinearColorSpace, 0, 1.0f, -2},
        {5, 0.25f, kGammaColorSpace, 0, 0.5f, -2},  {5, 0.25f, kLinearColorSpace, 1, LinearToGammaSpace(0.5f), -1},
        {6, 0.25f, kGammaColorSpace, 1, 0.25f, -1}, {6, 0.25f, kLinearColorSpace, 0, 0.25f, -2},
    };
    for (const auto& c : cases)
    {
        TypeTree tree;
        // A fresh tree for each case, because the version and the field name are edited in place.
        GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
        tree.NodeOf(tree.Root()).m_Version = c.version;
        tree.AssignNameString(FindLightField(tree, "m_BakedIndex"), "m_ActuallyLightmapped");
        // Has to be set before the read, since the conversion of the intensity depends on it.
        m_PlayerSettings->SetColorSpace(c.colorSpace);
        StoredLight stored;
        stored.intensity = c.storedIntensity;
        stored.bakedIndex = c.storedBake;
        Light& light = Loose();
        ASSERT_TRUE(TransferTest::SafeReadObject(light, tree, StoredLightBytes(stored)));
        EXPECT_FLOAT_EQ(c.intensity, light.GetIntensity()) << c.version << " " << c.colorSpace;
        EXPECT_EQ(c.bakedIndex, light.GetBakedIndex()) << c.version << " " << c.storedBake;
    }
    // The last case leaves linear space set; the reads below should not depend on that.
    m_PlayerSettings->SetColorSpace(kGammaColorSpace);

    // Version 2 had no cookie size: it is twice the spot angle.
    TypeTree v2;
    GenerateTypeTree(sample, v2, kNoTransferInstructionFlags);
    // Only the version is lowered, so the tree and record still hold a cookie size of 3. The light
    // must end up with 80, twice the spot angle of 40, which shows that the version decides and
    // not the stored field.
    v2.NodeOf(v2.Root()).m_Version = 2;
    Light& old = Loose();
    StoredLight stored;
    ASSERT_TRUE(TransferTest::SafeReadObject(old, v2, StoredLightBytes(stored)));
    EXPECT_EQ(2.0f * stored.spotAngle, old.GetCookieSize());

    // The bounce intensity's former name is read as it.
    TypeTree renamed;
    GenerateTypeTree(sample, renamed, kNoTransferInstructionFlags);
    // The version stays current here, so the match rests on the name alone.
    renamed.AssignNameString(FindLightField(renamed, "m_BounceIntensity"), "m_IndirectIntensity");
    Light& bounce = Loose();
    ASSERT_TRUE(TransferTest::SafeReadObject(bounce, renamed, StoredLightBytes(stored)));
    EXPECT_EQ(stored.bounce, bounce.GetBounceIntensity());

    // A version-1 mask with bit 5 set covers the upper 16 layers.
    TypeTree v1Mask;
    GenerateTypeTree(sample, v1Mask, kNoTransferInstructionFlags);
    // The version is lowered on the mask's own node; the light's stays as it is, so no other field
    // is converted.
    v1Mask.NodeOf(FindLightField(v1Mask, "m_CullingMask")).m_Version = 1;
    for (const uint32_t mask : {0x20u, 0x10u})
    {
        StoredLight s;
        s.cullingMask = mask;
        Light& light = Loose();
        ASSERT_TRUE(TransferTest::SafeReadObject(light, v1Mask, StoredLightBytes(s)));
        // 0x20 is bit 5: the upper 16 bits are all set and bit 5 itself stays, giving 0xFFFF0020.
        // 0x10 is bit 4 and loads unchanged.
        EXPECT_EQ(mask == 0x20u ? 0xFFFF0020u : 0x10u, light.GetCullingMask());
    }
}

TEST_F(LightComponentTest, BrokenStoredRecordsAreRefusedWithoutRunningPastTheirEnd)
{
    const std::vector<uint8_t> full = StoredLightBytes(StoredLight());
    Light& sample = Loose();
    TypeTree tree;
    GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
    // The cuts fall before any data, inside the first reference, one byte into the colour, after
    // the shadow resolution at 60, before the shadow bias at 68, and one byte short of the end.
    // Both a split value and a clean end between two fields must fail.
    for (const size_t keep : {size_t(0), size_t(3), size_t(21), size_t(60), full.size() / 2, full.size() - 1})
    {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
        Light& streamed = Loose();
        EXPECT_FALSE(TransferTest::Read<false>(streamed, cut)) << keep;
        Light& safe = Loose();
        EXPECT_FALSE(TransferTest::SafeReadObject(safe, tree, cut)) << keep;
    }
    // A tree whose field claims more bytes than the record holds.
    TypeTree lying;
    GenerateTypeTree(sample, lying, kNoTransferInstructionFlags);
    // The record itself is complete, so the refusal has to come from checking the claimed size
    // against its 136 bytes. The size lies so near the largest signed 32-bit value that adding the
    // field's start, 52, would overflow an int.
    lying.NodeOf(FindLightField(lying, "m_Shadows")).m_ByteSize = 0x7FFFFFF0;
    Light& liar = Loose();
    EXPECT_FALSE(TransferTest::SafeReadObject(liar, lying, full));
}

TEST_F(LightComponentTest, AChangeWhileAJobHoldsTheRecordMakesAPrivateCopy)
{
    Light& light = MakeLight(kLightPoint);
    light.SetIntensity(2.0f);
    // Takes a second reference beside the light's own, as a job would, so the next change may not
    // touch this record.
    SharedLightData* held = light.AcquireLightData();
    light.SetIntensity(3.0f);
    EXPECT_NE(held, &light.GetLightData());
    EXPECT_EQ(2.0f, held->m_Intensity) << "a held record never changes";
    EXPECT_EQ(3.0f, light.GetLightData().m_Intensity);
    EXPECT_EQ(1u, held->GetRefCount()) << "the light dropped its reference on the old record";
    // Gives back the reference taken above. The check before it found a count of 1, so this was
    // the last one and held must not be used afterwards.
    held->Release();

    // Without another holder the record is changed in place.
    const SharedLightData* before = &light.GetLightData();
    // The reference count is back to the light's own, so the address has to stay the same while
    // the value changes.
    light.SetIntensity(4.0f);
    EXPECT_EQ(before, &light.GetLightData());
}

TEST_F(LightComponentTest, StoredValuesAreClampedByTheConsistencyCheck)
{
    Light& light = MakeLight(kLightSpot);
    // The setter limits the value to 0 to 8 without the test calling CheckConsistency.
    light.SetIntensity(-1.0f);
    EXPECT_EQ(0.0f, light.GetIntensity());
    light.SetIntensity(20.0f);
    EXPECT_EQ(8.0f, light.GetIntensity());

    const struct
    {
        int lightmapping;
        // The angle is held between 1 and 179. The near plane's lower limit follows the range but
        // is capped: 0.05 at range 5, 0.1 at range 50. Its upper limit is 10, even where the range
        // is 5. Lightmapping values 3 and 8 both become 4, while 1 and 2 stay.
        float spotAngle, range, nearPlane;
        int expectLightmapping;
        float expectSpotAngle, expectNearPlane;
    } cases[] = {
        {3, 0.0f, 5.0f, 0.001f, 4, 1.0f, 0.05f},
        {8, 180.0f, 50.0f, 0.001f, 4, 179.0f, 0.1f},
        {1, 45.0f, 5.0f, 20.0f, 1, 45.0f, 10.0f},
        {2, 90.0f, -3.0f, 0.5f, 2, 90.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        Light& loose = Loose();
        loose.SetLightType(kLightSpot);
        StoredLight stored;
        stored.lightmapping = c.lightmapping;
        stored.spotAngle = c.spotAngle;
        stored.range = c.range;
        stored.nearPlane = c.nearPlane;
        stored.strength = 2.0f;
        ASSERT_TRUE(TransferTest::Read<false>(loose, StoredLightBytes(stored)));
        // The record holds the stored values until this call brings them into range, so the
        // expectations come after it.
        loose.CheckConsistency();
        const SharedLightData& d = loose.GetLightData();
        EXPECT_EQ(c.expectLightmapping, d.m_Lightmapping) << c.lightmapping;
        EXPECT_EQ(c.expectSpotAngle, d.m_SpotAngle) << c.spotAngle;
        EXPECT_FLOAT_EQ(c.expectNearPlane, d.m_Shadows.m_NearPlane) << c.range;
        // Matters for the case stored with a range of -3; the test asks only that the result is
        // not negative.
        EXPECT_GE(d.m_Range, 0.0f);
        EXPECT_EQ(1.0f, d.m_Shadows.m_Strength);
    }
    // A stored type outside the four kinds is clamped into them.
    for (const int32_t type : {7, -2})
    {
        Light& loose = Loose();
        StoredLight stored;
        stored.type = type;
        ASSERT_TRUE(TransferTest::Read<false>(loose, StoredLightBytes(stored)));
        loose.CheckConsistency();
        // Each goes to the nearer end of the range of types: 7 to the last, -2 to the first.
        EXPECT_EQ(type > 0 ? kLightArea : kLightSpot, loose.GetType());
    }
}

TEST_F(LightComponentTest, FinalAndVertexColoursApplyIntensityAndTheColourSpace)
{
    Light& light = MakeLight(kLightDirectional, Vector3f(1, 2, 3), Vector3f(90, 0, 0));
    light.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light.SetIntensity(1.5f);
    // A reference into the light's record, not a copy. Precalc further down may rewrite that same
    // record, so everything expected of the gamma values is checked before it.
    const SharedLightData& gamma = light.GetLightData();
    // The final colour is linear whatever the colour space.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.75f), gamma.m_FinalColor.r);
    // Intensity is multiplied in before the conversion: blue is 1 × 1.5 and red 0.5 × 1.5 = 0.75.
    // Converting first would give other numbers because the curve is not a straight line. Results
    // above 1 are kept, and alpha takes the intensity without conversion.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.5f), gamma.m_FinalColor.b);
    EXPECT_FLOAT_EQ(1.5f, gamma.m_FinalColor.a);
    EXPECT_FLOAT_EQ(0.75f, gamma.m_VertexLight.color.r) << "gamma space: no conversion";
    // A directional light's vertex position is its forward axis with w 0: pitched down 90°.
    EXPECT_NEAR(0.0f, gamma.m_VertexLight.position.x, 1e-5f);
    EXPECT_NEAR(-1.0f, gamma.m_VertexLight.position.y, 1e-5f);
    EXPECT_EQ(0.0f, gamma.m_VertexLight.position.w);
    EXPECT_EQ(-1.0f, gamma.m_VertexLight.spotAngle);

    m_PlayerSettings->SetColorSpace(kLinearColorSpace);
    // Derives the colours again under the colour space just set. The vertex colour is now
    // converted too: green is 0.25 × 1.5 = 0.375, then made linear.
    light.Precalc();
    const SharedLightData& linear = light.GetLightData();
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.75f), linear.m_VertexLight.color.r);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.375f), linear.m_VertexLight.color.g);
    EXPECT_FLOAT_EQ(1.5f, linear.m_VertexLight.color.a) << "alpha is not converted";
    m_PlayerSettings->SetColorSpace(kGammaColorSpace);

    // A point light: position with w 1 and 25 / r² attenuation.
    Light& point = MakeLight(kLightPoint, Vector3f(4, 5, 6));
    point.SetRange(5.0f);
    EXPECT_EQ(Vector4f(4, 5, 6, 1), point.GetLightData().m_VertexLight.position);
    // With a range of 5 this is 25 / 25 = 1.
    EXPECT_FLOAT_EQ(1.0f, point.GetLightData().m_VertexLight.quadAtten);
}

// An area light of intensity below 0.005 (0 included) got a NaN range, which its vertex light and
// every distance test then carried.
TEST_F(LightComponentTest, AnAreaLightsRangeGrowsWithIntensityAndIsZeroBelowTheThreshold)
{
    Light& light = MakeLight(kLightArea);
    const struct
    {
        // The expected range is sqrt(intensity / 0.005 - 1) times half the larger side. Intensity
        // 1 with side 1 gives sqrt(199) × 0.5 = 7.053; intensity 2 with sides 2 and 3 gives
        // sqrt(399) × 1.5. At 0.005 the root is of 0, and at 0.004 it would be of -0.2, where the
        // range has to be 0 instead of NaN.
        float intensity, width, height, range;
    } kCases[] = {
        {1.0f, 1.0f, 1.0f, 7.053368f},                // the default record's value
        {2.0f, 2.0f, 3.0f, std::sqrt(399.0f) * 1.5f}, // the larger side counts
        {0.005f, 1.0f, 1.0f, 0.0f},
        {0.004f, 1.0f, 1.0f, 0.0f},
        {0.0f, 4.0f, 4.0f, 0.0f},
    };
    for (const auto& c : kCases)
    {
        // Writing the size straight into the record derives nothing, so it comes first and
        // SetIntensity then works out the range from both.
        light.GetWritableLightData().m_AreaSize = Vector2f(c.width, c.height);
        light.SetIntensity(c.intensity);
        const SharedLightData& data = light.GetLightData();
        EXPECT_FLOAT_EQ(c.range, data.m_AreaRange) << "intensity " << c.intensity;
        EXPECT_FLOAT_EQ(c.range, data.m_VertexLight.range) << "intensity " << c.intensity;
    }
}

TEST_F(LightComponentTest, EnabledLightsRegisterInOrderAndAreFoundByTypeAndLayer)
{
    LightManager& manager = *GetLightManagerPtr();
    Light& a = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "a");
    Light& b = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "b");
    Light& p = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "p");
    // Leaves b on layer 3 alone, while a keeps its default mask and is found on layers 3 and 4.
    // That is what tells the two queries below apart.
    b.SetCullingMask(1u << 3);
    EXPECT_EQ((std::vector<Light*>{&a, &b}), manager.GetLights(kLightDirectional, 3));
    EXPECT_EQ((std::vector<Light*>{&a, &b}), manager.GetLights(kLightDirectional, 35)) << "layer 35 is bit 3";
    EXPECT_EQ((std::vector<Light*>{&a}), manager.GetLights(kLightDirectional, 4));
    EXPECT_EQ((std::vector<Light*>{&p}), manager.GetLights(kLightPoint, 0));

    // Adding a registered light moves it to the end; a disabled light leaves the list.
    manager.AddLight(&a);
    // The light moves and is not listed twice: a was first and now follows b.
    EXPECT_EQ((std::vector<Light*>{&b, &a}), manager.GetLights(kLightDirectional, 3));
    a.SetEnabled(false);
    EXPECT_EQ((std::vector<Light*>{&b}), manager.GetLights(kLightDirectional, 3));
    a.SetEnabled(true);
}

TEST_F(LightComponentTest, TheBrightestDirectionalLightWinsByLuminanceShadowsAndOrder)
{
    // With no directional light registered the answer is null.
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(false));
    Light& first = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "first");
    Light& second = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "second");
    // Brighter than both directional lights, to show that a point light does not compete.
    MakeLight(kLightPoint).SetIntensity(8.0f);
    EXPECT_EQ(&first, FindBrightestDirectionalLight(false)) << "ties go to the first registered";

    // A shadowed light with a quarter of the luminance outscores (×16) an unshadowed one.
    second.SetIntensity(0.25f);
    second.SetShadowType(1);
    EXPECT_EQ(&second, FindBrightestDirectionalLight(false));

    // Not important lights are never chosen; unrenderable ones only without the filter.
    second.SetRenderMode(kLightRenderModeNotImportant);
    EXPECT_EQ(&first, FindBrightestDirectionalLight(false));
    first.SetCullingMask(0);
    EXPECT_EQ(&first, FindBrightestDirectionalLight(false));
    // The second light is still marked not important, so with the first filtered out nothing is
    // left to choose.
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(true));
    // The mask is put back so that the next null can come only from the baked index.
    first.SetCullingMask(0xFFFFFFFFu);
    first.SetBakedIndex(3);
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(true)) << "fully baked";
    // The baked index stays at 3; the lightmapping mode alone makes the light eligible again.
    first.SetLightmapping(kLightmappingRealtimeAndBaked);
    EXPECT_EQ(&first, FindBrightestDirectionalLight(true));
}

TEST_F(LightComponentTest, TheRenderSettingsSunIsTheStoredLightWhileItLivesElseTheBrightest)
{
    // The stored sun never resolved while lights were not objects of their own.
    auto* settings = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    Light& bright = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "bright");
    Light& chosen = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "chosen");
    // The chosen light is a point light, so a stored sun is returned whatever its type, although
    // the search for the brightest would pass it over.
    settings->SetSunInstanceID(chosen.GetInstanceID());
    EXPECT_EQ(&chosen, settings->GetSun());
    // This ID names a live object, but a game object and not its light, so the settings fall back
    // to the brightest directional light.
    settings->SetSunInstanceID(chosen.GetGameObject().GetInstanceID());
    EXPECT_EQ(&bright, settings->GetSun()) << "not a light";
    settings->SetSunInstanceID(0);
    EXPECT_EQ(&bright, settings->GetSun());
    DestroySingleObject(settings);
}

TEST_F(LightComponentTest, CookiesOfTheWrongKindOrShapeAreDropped)
{
    auto* flat = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    flat->InitTexture(256, 128, 1);
    auto* square =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    square->InitTexture(64, 64, 1);
    auto* cube = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    cube->InitTexture(32, 32, 1);
    const struct
    {
        int type;
        Texture* cookie;
        bool kept;
        // Only a flat texture that is not square logs an error on a spot light. A texture of the
        // wrong kind is dropped silently, and a directional light takes the 256 × 128 texture as
        // it is.
        size_t errors;
    } kCases[] = {
        {kLightSpot, flat, false, 1},    {kLightSpot, square, true, 0}, {kLightSpot, cube, false, 0},
        {kLightPoint, square, false, 0}, {kLightPoint, cube, true, 0},  {kLightDirectional, flat, true, 0},
    };
    for (const auto& c : kCases)
    {
        Light& light = MakeLight(c.type);
        // Created after the light and anew for each case, so the count covers just the SetCookie
        // call.
        LogCapture log;
        light.SetCookie(c.cookie);
        EXPECT_EQ(c.kept ? c.cookie : nullptr, light.GetCookie()) << c.type << " " << c.cookie->GetDataWidth();
        EXPECT_EQ(c.kept, light.GetLightData().m_HasCookie);
        // Stops the test on a wrong count, so the message text is searched only when the expected
        // error was logged.
        ASSERT_EQ(c.errors, log.Count()) << c.type;
        if (c.errors != 0)
        {
            EXPECT_NE(std::string::npos,
                      log.Text().find("Spotlight cookies must be square (width and height must be equal)"));
        }
    }
    DestroySingleObject(flat);
    DestroySingleObject(square);
    DestroySingleObject(cube);
}
