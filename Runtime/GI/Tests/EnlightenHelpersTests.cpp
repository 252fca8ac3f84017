/*
 * Checks the helpers that carry identities, vectors, matrices and debug colours between the engine
 * and the GI kit, and those that find scene objects by instance ID. The conversion tests are
 * free-standing: they build a value, convert it and compare the result with exact words,
 * components or a round trip. The lookup tests share a fixture that starts the engine without
 * graphics, records the objects it makes and destroys them before the runtime scope ends. A test
 * that destroys such an object itself has to clear its slot in the fixture's list.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Tests/Support/RuntimeStartup.h"

TEST(GIGuids, AHashAndItsGuidAreTheSameBytesWithBytes0To7AsTheFirstWord)
{
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    Hash128 hash;
    hash.Set(bytes, 16);
    const Geo::GeoGuid guid = Hash128ToGuid(hash);
    // Bytes 1 to 8 read as one little-endian word: byte 0 (0x01) is the lowest, byte 7 (0x08) the
    // highest.
    EXPECT_EQ(0x0807060504030201ULL, guid.A);
    EXPECT_EQ(0x100F0E0D0C0B0A09ULL, guid.B);
    EXPECT_EQ(hash, GuidToHash128(guid));
    // Guid order is word 0 first, so a hash differing in byte 0 sorts before one differing in byte 8.
    EXPECT_LT(Hash128ToGuid(Hash128(1, 9)), Hash128ToGuid(Hash128(2, 0)));
}

TEST(GIGuids, InstanceIdentifiersRoundTripThroughTheirGuids)
{
    struct Case
    {
        int id;
        uint64_t word1;
    };
    // A negative ID is stored as its magnitude in the low half with the high half all ones, not
    // sign-extended: -5 gives 0xFFFFFFFF00000005, where sign extension would give
    // 0xFFFFFFFFFFFFFFFB. INT_MIN is the edge case, as its magnitude 0x80000000 fits only an
    // unsigned 32-bit value.
    const Case cases[] = {
        {0, 0}, {7, 0x7}, {-5, 0xFFFFFFFF00000005ULL}, {INT_MAX, 0x7FFFFFFFULL}, {INT_MIN, 0xFFFFFFFF80000000ULL}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const Geo::GeoGuid guid = InstanceIdToGuid(c.id);
        EXPECT_EQ(0u, guid.A);
        EXPECT_EQ(c.word1, guid.B);
        EXPECT_EQ(c.id, GuidToInstanceId(guid));
    }
}

TEST(GIGuids, RandomHashesAndGuidsRoundTripBothWays)
{
    // The fixed seed repeats the same values on every run, so a failure can be reproduced.
    Rand rand(1234);
    for (int i = 0; i < 1000; ++i)
    {
        const Geo::GeoGuid guid =
            Geo::GeoGuid::Create((uint64_t(rand.Get()) << 32) | rand.Get(), (uint64_t(rand.Get()) << 32) | rand.Get());
        const Hash128 hash = GuidToHash128(guid);
        // Comparing the raw bytes pins the layout as well; a round trip alone would also pass if
        // both directions swapped the words.
        ASSERT_EQ(0, std::memcmp(&guid.A, &hash.hashData.bytes[0], 8));
        ASSERT_EQ(0, std::memcmp(&guid.B, &hash.hashData.bytes[8], 8));
        ASSERT_EQ(guid, Hash128ToGuid(hash));
    }
}

TEST(GIConversions, VectorsAndMatricesKeepTheirComponentsInOrder)
{
    const Geo::v128 v = Vector3fToV128(Vector3f(1.0f, -2.0f, 3.5f), 0.25f);
    EXPECT_EQ(1.0f, v.x);
    EXPECT_EQ(-2.0f, v.y);
    EXPECT_EQ(3.5f, v.z);
    EXPECT_EQ(0.25f, v.w);
    const Vector3f back = V128ToVector3f(v);
    EXPECT_EQ(Vector3f(1.0f, -2.0f, 3.5f), back);
    const Vector4f four = V128ToVector4f(v);
    EXPECT_EQ(0.25f, four.w);
    EXPECT_EQ(3.5f, four.z);

    Geo::Matrix matrix;
    // Component j of vector k is 4k + j, so each flat index of the converted matrix must hold its
    // own number and any transposition shows.
    for (int k = 0; k < 4; ++k)
        matrix.v[k] = Geo::v128{float(4 * k), float(4 * k + 1), float(4 * k + 2), float(4 * k + 3)};
    const Matrix4x4f converted = EnlightenToTavloMatrix(matrix);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(float(k), converted[k]) << k;
    // Vector 3 is the last column of the engine's column-major matrix: the translation.
    EXPECT_EQ(12.0f, converted.Get(0, 3));
}

TEST(GIDebugColors, MixedAndRandomColorsAverageWithTheGivenColourAndAreOpaque)
{
    // Red is (255/255 + 0) / 2 = 0.5 and blue (51/255 + 0.2) / 2 = 0.2. The alphas 7 and 0 are
    // there to show that neither input's alpha reaches the result.
    const ColorRGBAf mixed = GenerateMixedColor(ColorRGBA32(255, 0, 51, 7), ColorRGBAf(0, 0, 0.2f, 0));
    EXPECT_FLOAT_EQ(0.5f, mixed.r);
    EXPECT_FLOAT_EQ(0.0f, mixed.g);
    EXPECT_FLOAT_EQ(0.2f, mixed.b);
    EXPECT_EQ(1.0f, mixed.a);

    // A twin generator with the same seed predicts the colour. The draws are separate statements
    // because their order, red then green then blue, matters.
    Rand expected(99);
    const float r = Rand::GetFloatFromInt(expected.Get());
    const float g = Rand::GetFloatFromInt(expected.Get());
    const float b = Rand::GetFloatFromInt(expected.Get());
    Rand plain(99);
    const ColorRGBAf random = GenerateRandomColor(plain, nullptr);
    EXPECT_EQ(r, random.r);
    EXPECT_EQ(g, random.g);
    EXPECT_EQ(b, random.b);
    EXPECT_EQ(1.0f, random.a);
    // Both generators have made three draws by now, so their next values agree only if the helper
    // took the same number.
    EXPECT_EQ(expected.Get(), plain.Get()) << "three draws, no more";

    Rand mixing(99);
    const ColorRGBAf white(1, 1, 1, 0);
    const ColorRGBAf half = GenerateRandomColor(mixing, &white);
    EXPECT_EQ((r + 1) * 0.5f, half.r);
    EXPECT_EQ((b + 1) * 0.5f, half.b);
    EXPECT_EQ(1.0f, half.a);
}

class GILookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Runtime.emplace();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // Newest first. Null slots are objects that could not be made or that a test has already
        // destroyed.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
        m_Runtime.reset();
    }
    // Records the result even when it is null, so that slots in m_Objects follow the order of the
    // calls; callers check for null before using it.
    Object* Make(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
            object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;

private:
    // Optional so that the scope starts in SetUp and can be ended in TearDown once the objects are
    // gone, rather than with the fixture's own lifetime.
    std::optional<RuntimeStartupScope> m_Runtime;
};

TEST_F(GILookups, EachLookupFindsOnlyObjectsOfExactlyItsClass)
{
    Object* renderer = Make(TypeOf<MeshRenderer>());
    Object* skinned = Make(TypeOf<SkinnedMeshRenderer>());
    Object* terrain = Make(TypeOf<Terrain>());
    Object* light = Make(TypeOf<Light>());
    Object* group = Make(TypeOf<LightProbeGroup>());
    for (Object* object : m_Objects)
        ASSERT_NE(nullptr, object);

    EXPECT_EQ(renderer, GetRendererFromInstanceId(renderer->GetInstanceID()));
    // A skinned renderer is a renderer too, yet this lookup refuses it: it accepts the
    // MeshRenderer above and not its sibling class.
    EXPECT_EQ(nullptr, GetRendererFromInstanceId(skinned->GetInstanceID()));
    EXPECT_EQ(nullptr, GetRendererFromInstanceId(terrain->GetInstanceID()));
    EXPECT_EQ(terrain, GetTerrainFromInstanceId(terrain->GetInstanceID()));
    EXPECT_EQ(nullptr, GetTerrainFromInstanceId(light->GetInstanceID()));
    EXPECT_EQ(light, GetLightFromInstanceId(light->GetInstanceID()));
    EXPECT_EQ(nullptr, GetLightFromInstanceId(group->GetInstanceID()));
    EXPECT_EQ(group, GetLightProbeGroupFromInstanceId(group->GetInstanceID()));
    EXPECT_EQ(nullptr, GetLightProbeGroupFromInstanceId(renderer->GetInstanceID()));
    // The general lookup does not filter by class; ID 0 stands for no object.
    EXPECT_EQ(skinned, GetObjectFromInstanceId(skinned->GetInstanceID()));
    EXPECT_EQ(nullptr, GetObjectFromInstanceId(0));

    EXPECT_EQ(renderer, GetRendererFromObject(renderer));
    EXPECT_EQ(nullptr, GetRendererFromObject(skinned));
    EXPECT_EQ(nullptr, GetRendererFromObject(nullptr));
    EXPECT_EQ(nullptr, GetMeshFromObject(nullptr));
    EXPECT_EQ(nullptr, GetMeshFromObject(terrain));
}

TEST_F(GILookups, ADestroyedRendererIsNoLongerFoundAndItsMeshIsTheOneItDraws)
{
    auto* renderer = static_cast<MeshRenderer*>(Make(TypeOf<MeshRenderer>()));
    auto* mesh = static_cast<Mesh*>(Make(TypeOf<Mesh>()));
    ASSERT_NE(nullptr, renderer);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(nullptr, GetMeshFromObject(renderer));
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(mesh, GetMeshFromObject(renderer));

    // Read before the destruction, after which the pointer must not be used.
    const int id = renderer->GetInstanceID();
    DestroySingleObject(renderer);
    // The renderer was made first and so sits in slot 0; left there, TearDown would destroy it a
    // second time.
    m_Objects[0] = nullptr;
    EXPECT_EQ(nullptr, GetRendererFromInstanceId(id));
    EXPECT_EQ(nullptr, GetObjectFromInstanceId(id));
}
