/*
 * Checks the byte layout in which occlusion data, settings, portals and areas are stored, by
 * building the expected bytes by hand and comparing them with what the objects write and read. The
 * fixture installs a fake umbra module that copies the loaded bytes and keeps a table of live
 * tomes, so a test can read a tome's content back and a leak shows up at teardown. Objects come
 * from the fixture's factory, which remembers their identifiers for destruction. Reads go through
 * two paths: the streamed reader, which takes the bytes in the current layout, and the safe
 * reader, which follows a type tree that the tests can alter to imitate other layouts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/OcclusionArea.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Lighting/Tests/UmbraTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A module whose tomes are plain copies of the bytes they were loaded from, counted while alive.
class CopyingUmbra : public PlaneCullingUmbra
{
public:
    // The copy is only ever handled as an opaque address and never used as a real tome. Null or
    // zero-length input yields no tome, which is what lets data with a byte count of 0 end up
    // without one.
    Umbra::Tome* LoadUmbraTome(const uint8_t* bytes, size_t length) override
    {
        if (bytes == nullptr || length == 0)
            return nullptr;
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(length));
        std::memcpy(copy, bytes, length);
        auto* tome = reinterpret_cast<Umbra::Tome*>(copy);
        sizes[tome] = int(length);
        return tome;
    }
    // Must be called with the pointer that the load returned, since it goes to free, the partner
    // of the malloc there. Dropping the table entry is what lets the tests see that the tome was
    // released.
    void CleanupUmbraTomeData(Umbra::Tome* tome) override
    {
        if (tome == nullptr)
            return;
        sizes.erase(tome);
        std::free(tome);
    }
    // The copied bytes carry no length of their own, so the size comes from the table. A null or
    // already released tome is not found and counts as 0 bytes.
    int GetTomeSize(const Umbra::Tome* tome) const override
    {
        const auto found = sizes.find(tome);
        return found != sizes.end() ? found->second : 0;
    }
    // The remaining queries give neutral answers: no objects, no user identifier, no portal
    // buffer. These tests look at stored bytes, not at culling results.
    int GetUmbraObjectCount(const Umbra::Tome*) const override { return 0; }
    int GetObjectUserID(const Umbra::Tome*, int) const override { return -1; }
    uint8_t* SetupPortals(const Umbra::Tome*) override { return nullptr; }
    void SetOcclusionPortalEnabled(const Umbra::Tome*, uint8_t*, unsigned, bool) override {}
    void OcclusionCullLocalLights(LocalLightOcclusionBlock&) const override {}

    // Returns an independent vector, so the result stays valid after the tome is released. A null
    // tome gives an empty vector.
    std::vector<uint8_t> Bytes(const Umbra::Tome* tome) const
    {
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(tome);
        return tome != nullptr ? std::vector<uint8_t>(begin, begin + GetTomeSize(tome)) : std::vector<uint8_t>();
    }

    // Live tomes by address, with their length in bytes. The number of entries is the number of
    // tomes loaded and not yet cleaned up, which several tests assert directly.
    std::map<const Umbra::Tome*, int> sizes;
};

using TransferTest::AppendInt32;

// One entry takes 32 bytes: four 32-bit numbers for the two ranges, renderers before portals and
// index before size, then the four 32-bit words of the scene identifier.
void AppendScene(std::vector<uint8_t>& bytes, const OcclusionScene& scene)
{
    for (int32_t value : {scene.indexRenderers, scene.sizeRenderers, scene.indexPortals, scene.sizePortals})
        AppendInt32(bytes, value);
    for (uint32_t word : scene.scene.data)
        AppendInt32(bytes, int32_t(word));
}

// The stored data asset: no name, the occlusion bytes, the scene table.
std::vector<uint8_t> StoredData(const std::vector<uint8_t>& pvs, const std::vector<OcclusionScene>& scenes)
{
    std::vector<uint8_t> bytes;
    AppendInt32(bytes, 0);
    AppendInt32(bytes, int32_t(pvs.size()));
    bytes.insert(bytes.end(), pvs.begin(), pvs.end());
    // The count that follows must start on a multiple of four. With five occlusion bytes the
    // buffer is 4 + 4 + 5 = 13 long and grows to 16; with four bytes it is already 12 and nothing
    // is added.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    AppendInt32(bytes, int32_t(scenes.size()));
    for (const OcclusionScene& scene : scenes)
        AppendScene(bytes, scene);
    return bytes;
}

// Looks only at the direct children of the root, not at nested fields. A name that is not there
// gives a null iterator.
TypeTreeIterator FieldOf(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (std::strcmp(it.Name(), name) == 0)
            return it;
    return TypeTreeIterator();
}

// The fake module must be in place before an object loads a tome and must stay until the last
// object is gone, because tomes are both created and released through it.
class OcclusionStoredFormTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The module in place after engine startup is remembered so that teardown can put it back;
        // the fake lives inside the fixture and must not stay installed once the fixture is gone.
        m_Saved = GetIUmbra();
        SetIUmbra(&m_Umbra);
    }
    void TearDown() override
    {
        // Latest first: settings may name data made before them.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(Object::IDToPointer(*it));
        // Checked after the objects are destroyed and before the module is swapped back. A tome
        // still listed here was loaded but never handed to the cleanup call.
        EXPECT_TRUE(m_Umbra.sizes.empty()) << "every tome released";
        SetIUmbra(m_Saved);
        RuntimeStartupTest::TearDown();
    }
    // The object belongs to the fixture, so a test must not keep the reference past teardown. The
    // identifier is recorded instead of the pointer and is looked up again when the object is
    // destroyed.
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    CopyingUmbra m_Umbra;
    IUmbra* m_Saved = nullptr;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(OcclusionStoredFormTest, TheDataStoresItsTomesBytesAlignedAndItsTableAndEveryReaderReadsThemBack)
{
    const std::vector<uint8_t> pvs = {1, 2, 3, 4, 5};
    const TavloGUID a(1, 2, 3, 4), b(9, 9, 9, 9);
    // The identifier a appears twice on purpose, at positions 0 and 2, to pin down which entry a
    // lookup returns. The renderer sizes 3, 0 and 5 add up to the static renderer count of 8
    // expected below.
    const std::vector<OcclusionScene> scenes = {{0, 3, 0, 1, a}, {3, 0, 1, 0, b}, {3, 5, 1, 2, a}};
    const std::vector<uint8_t> stored = StoredData(pvs, scenes);
    ASSERT_EQ(4u + 4u + 5u + 3u + 4u + 3u * 32u, stored.size()) << "three padding bytes after five";

    OcclusionCullingData& streamed = Make<OcclusionCullingData>();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read(streamed, stored, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(stored.size(), consumed);
    EXPECT_EQ(pvs, m_Umbra.Bytes(streamed.GetUmbraTome()));
    ASSERT_EQ(3u, streamed.GetScenes().size());
    EXPECT_EQ(8u, streamed.GetStaticRendererCount());
    EXPECT_EQ(&streamed.GetScenes()[0], streamed.GetScene(a)) << "the first of two entries of one scene";
    EXPECT_EQ(&streamed.GetScenes()[1], streamed.GetScene(b));
    // Differs from a only in the last word, so a lookup that compared just part of the identifier
    // would fail here.
    EXPECT_EQ(nullptr, streamed.GetScene(TavloGUID(1, 2, 3, 5)));
    EXPECT_EQ(stored, TransferTest::Write(streamed)) << "the bytes are written back from the tome";

    TypeTree tree;
    GenerateTypeTree(streamed, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(1, tree.Root().GetNode()->m_Version);
    // The safe reader gets the tree generated from the streamed object, so the layouts match and
    // it must arrive at the same tome bytes and count.
    OcclusionCullingData& safe = Make<OcclusionCullingData>();
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, stored));
    EXPECT_EQ(pvs, m_Umbra.Bytes(safe.GetUmbraTome()));
    EXPECT_EQ(8u, safe.GetStaticRendererCount());

    // Without a tome the count is 0, and such data reads back without one.
    OcclusionCullingData& empty = Make<OcclusionCullingData>();
    // Twelve zero bytes: an empty name, no occlusion bytes and no scenes.
    const std::vector<uint8_t> none = StoredData({}, {});
    EXPECT_EQ(none, TransferTest::Write(empty));
    ASSERT_TRUE(TransferTest::Read(empty, none));
    EXPECT_EQ(nullptr, empty.GetUmbraTome());
    EXPECT_EQ(0u, empty.GetStaticRendererCount());
    // One tome each for the streamed and the safe object; the empty one added none.
    EXPECT_EQ(2u, m_Umbra.sizes.size());
}

TEST_F(OcclusionStoredFormTest, ReadingAgainLeavesOneTomeAndStoredDataWithoutTheBytesKeepsIt)
{
    OcclusionCullingData& data = Make<OcclusionCullingData>();
    ASSERT_TRUE(TransferTest::Read(data, StoredData({1, 2, 3, 4}, {})));
    ASSERT_TRUE(TransferTest::Read(data, StoredData({7, 7, 7, 7, 7, 7, 7, 7}, {})));
    // Two loads but one live tome: the second read released the four-byte tome when it brought in
    // the eight-byte one.
    ASSERT_EQ(1u, m_Umbra.sizes.size());
    EXPECT_EQ(std::vector<uint8_t>(8, 7), m_Umbra.Bytes(data.GetUmbraTome()));

    // An older layout without the field: the safe reader keeps the tome the asset has.
    TypeTree tree;
    GenerateTypeTree(data, tree, kNoTransferInstructionFlags);
    // Renaming the node in the tree makes the stored field unknown to the safe reader. The bytes
    // still hold four values of 5 at that place, which must be skipped to reach the scene table
    // behind them.
    tree.AssignNameString(FieldOf(tree, "m_PVSData"), "m_OtherData");
    const Umbra::Tome* kept = data.GetUmbraTome();
    ASSERT_TRUE(
        TransferTest::SafeReadObject(data, tree, StoredData({5, 5, 5, 5}, {{0, 2, 0, 0, TavloGUID(1, 0, 0, 0)}})));
    // The same address as well as the same content: the tome was not reloaded. The scene table was
    // still read, as its renderer count of 2 shows.
    EXPECT_EQ(kept, data.GetUmbraTome());
    EXPECT_EQ(std::vector<uint8_t>(8, 7), m_Umbra.Bytes(data.GetUmbraTome()));
    EXPECT_EQ(2u, data.GetStaticRendererCount());

    // Streamed data without bytes drops it.
    ASSERT_TRUE(TransferTest::Read(data, StoredData({}, {})));
    EXPECT_EQ(nullptr, data.GetUmbraTome());
    EXPECT_TRUE(m_Umbra.sizes.empty());
}

// The static renderer count was the unsigned sum of the stored sizes, so one negative size asked the
// renderer scene for a table of some four billion entries.
TEST_F(OcclusionStoredFormTest, ASceneTableWithANegativeIndexOrSizeIsRefusedOnceAndTheTomeKept)
{
    // Each case spoils exactly one of the four numbers, so dropping the check for any one of them
    // makes a case fail. The last value is the smallest 32-bit integer, which stays negative when
    // its sign is flipped.
    const OcclusionScene cases[] = {
        {-1, 2, 0, 0, TavloGUID(1, 0, 0, 0)},
        {0, -2, 0, 0, TavloGUID(1, 0, 0, 0)},
        {0, 2, -3, 0, TavloGUID(1, 0, 0, 0)},
        {0, 2, 0, int32_t(0x80000000u), TavloGUID(1, 0, 0, 0)},
    };
    for (const OcclusionScene& bad : cases)
    {
        OcclusionCullingData& data = Make<OcclusionCullingData>();
        data.SetName("Corridor Data");
        TypeTree tree;
        GenerateTypeTree(data, tree, kNoTransferInstructionFlags);
        // A valid entry stands before the bad one. The table must still come out empty, so entries
        // ahead of the fault are not kept.
        std::vector<uint8_t> stored = StoredData({1, 2, 3, 4}, {{0, 2, 0, 1, TavloGUID(2, 0, 0, 0)}, bad});
        // The name as stored.
        std::vector<uint8_t> named;
        // The 13 characters are followed by three zero bytes to reach 16. The first four bytes of
        // the stored data, its zero name length, are skipped because this length and text take
        // their place.
        AppendInt32(named, 13);
        named.insert(named.end(), {'C', 'o', 'r', 'r', 'i', 'd', 'o', 'r', ' ', 'D', 'a', 't', 'a', 0, 0, 0});
        named.insert(named.end(), stored.begin() + 4, stored.end());
        for (const bool safe : {false, true})
        {
            LogCapture log;
            ASSERT_TRUE(safe ? TransferTest::SafeReadObject(data, tree, named) : TransferTest::Read(data, named));
            // One line per read, although the same object is read twice, first streamed and then
            // through the type tree.
            ASSERT_EQ(1u, log.Count());
            EXPECT_EQ(0u, log.Lines()[0].text.find("The occlusion culling data 'Corridor Data' has a scene table entry "
                                                   "with a negative index or size; its scene table is left empty."));
            EXPECT_TRUE(data.GetScenes().empty());
            EXPECT_EQ(0u, data.GetStaticRendererCount());
            EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), m_Umbra.Bytes(data.GetUmbraTome()));
        }
    }
}

TEST_F(OcclusionStoredFormTest, LyingCountsAndCutDataAreRefusedWithinAnAllocationCeiling)
{
    OcclusionCullingData& sample = Make<OcclusionCullingData>();
    TypeTree tree;
    GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
    // The layout is 52 bytes long: name length at 0, byte count at 4, six bytes at 8, two padding
    // bytes, scene count at 16 and one entry from 20. The offsets overwritten below depend on
    // this.
    const std::vector<uint8_t> full = StoredData({1, 2, 3, 4, 5, 6}, {{0, 3, 0, 1, TavloGUID(1, 2, 3, 4)}});
    std::vector<uint8_t> hugePVS = full, hugeTable = full;
    // Four bytes of 0x7F read as 2139062143 in either byte order, a positive count that a mere
    // sign check would let through.
    std::memset(hugePVS.data() + 4, 0x7F, 4);
    std::memset(hugeTable.data() + 16, 0x7F, 4);
    // The ceiling is 64 MiB, far less than either false count would need if memory were reserved
    // before comparing the count with the bytes left. Outcomes are added up in an integer and
    // checked outside, where 0 means that every read was refused.
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            int failures = 0;
            for (const std::vector<uint8_t>* bytes : {&hugePVS, &hugeTable})
            {
                OcclusionCullingData& streamed = Make<OcclusionCullingData>();
                OcclusionCullingData& safe = Make<OcclusionCullingData>();
                failures += TransferTest::Read(streamed, *bytes) ? 1 : 0;
                failures += TransferTest::SafeReadObject(safe, tree, *bytes) ? 1 : 0;
            }
            // Eighteen prefixes, from 0 to 51 bytes. The last is a single byte short of the full
            // 52, so no cut is a complete asset.
            for (size_t keep = 0; keep < full.size(); keep += 3)
            {
                const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
                OcclusionCullingData& streamed = Make<OcclusionCullingData>();
                failures += TransferTest::Read(streamed, cut) ? 1 : 0;
            }
            return failures;
        });
    EXPECT_EQ(0, result);
}

TEST_F(OcclusionStoredFormTest, SettingsStoreTheirSceneDataRenderersAndPortalsAndOldBytesAskForARebake)
{
    OcclusionCullingData& data = Make<OcclusionCullingData>();
    OcclusionCullingSettings& settings = Make<OcclusionCullingSettings>();
    EXPECT_FALSE(settings.ShouldWriteForBuild()) << "no data";
    settings.SetSceneGUID(TavloGUID(5, 6, 7, 8));
    settings.SetOcclusionCullingData(&data);
    // The identifiers 40, 42 and 44 belong to no object made here; only the numbers are compared.
    settings.GetStaticRenderers().push_back(PPtr<Renderer>(40));
    settings.GetStaticRenderers().push_back(PPtr<Renderer>(42));
    settings.GetPortals().push_back(PPtr<OcclusionPortal>(44));
    EXPECT_TRUE(settings.ShouldWriteForBuild());

    // Outside a serialized file references travel as their instance identifiers.
    std::vector<uint8_t> expected;
    for (int32_t word : {5, 6, 7, 8})
        AppendInt32(expected, word);
    const auto appendReference = [&](int id)
    {
        AppendInt32(expected, id);
        TransferTest::AppendInt64(expected, 0);
    };
    // The data reference follows the 16 bytes of the scene identifier, so it starts at offset 16,
    // which the dangling case at the end relies on. A reference takes 12 bytes: a 32-bit
    // identifier and a 64-bit zero.
    appendReference(data.GetInstanceID());
    AppendInt32(expected, 2);
    appendReference(40);
    appendReference(42);
    AppendInt32(expected, 1);
    appendReference(44);
    const std::vector<uint8_t> stored = TransferTest::Write(settings);
    EXPECT_EQ(expected, stored);

    TypeTree tree;
    GenerateTypeTree(settings, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
    OcclusionCullingSettings& read = Make<OcclusionCullingSettings>();
    ASSERT_TRUE(TransferTest::SafeReadObject(read, tree, stored));
    EXPECT_EQ(TavloGUID(5, 6, 7, 8), read.GetSceneGUID());
    EXPECT_EQ(&data, read.GetOcclusionCullingData());
    ASSERT_EQ(2u, read.GetStaticRenderers().size());
    EXPECT_EQ(42, read.GetStaticRenderers()[1].GetInstanceID());
    ASSERT_EQ(1u, read.GetPortals().size());
    EXPECT_EQ(44, read.GetPortals()[0].GetInstanceID());

    // The first layout carried occlusion bytes of its own after these fields.
    TypeTree old = tree;
    old.NodeOf(old.Root()).m_Version = 1;
    TypeTree dataTree;
    GenerateTypeTree(data, dataTree, kNoTransferInstructionFlags);
    // Finds the position of the occlusion byte field so that this single child can be grafted onto
    // the end of the old settings tree. The loop has no end check and needs the field to exist in
    // the data's tree.
    int pvsChild = 0;
    for (TypeTreeIterator it = dataTree.Root().Children(); std::strcmp(it.Name(), "m_PVSData") != 0; it = it.Next())
        ++pvsChild;
    old.AppendChildrenRange(dataTree.Root(), pvsChild, pvsChild + 1, false);
    for (const int count : {0, 5})
    {
        std::vector<uint8_t> bytes = stored;
        AppendInt32(bytes, count);
        // A count of 5 is followed by eight bytes of value 3, five of data and three of padding. A
        // count of 0 is followed by nothing.
        bytes.resize(bytes.size() + size_t(count == 0 ? 0 : 8), 3);
        OcclusionCullingSettings& older = Make<OcclusionCullingSettings>();
        LogCapture log;
        ASSERT_TRUE(TransferTest::SafeReadObject(older, old, bytes));
        EXPECT_EQ(TavloGUID(5, 6, 7, 8), older.GetSceneGUID());
        if (count == 0)
        {
            EXPECT_EQ(0u, log.Count()) << "empty bytes load silently";
            continue;
        }
        // The read succeeds and the other fields arrive; the leftover bytes only cause a request
        // to bake again.
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Lines()[0].text.find("Occlusion culling data is out of date. Please rebake"));
    }

    // A reference that leads nowhere does not count.
    OcclusionCullingSettings& dangling = Make<OcclusionCullingSettings>();
    std::vector<uint8_t> nowhere = stored;
    // Replaces the identifier of the data reference with 0x33333333, which names no object, and
    // leaves the rest of the settings intact.
    std::memset(nowhere.data() + 16, 0x33, 4);
    ASSERT_TRUE(TransferTest::Read(dangling, nowhere));
    EXPECT_FALSE(dangling.ShouldWriteForBuild());
    EXPECT_EQ(nullptr, dangling.GetOcclusionCullingData());
}

TEST_F(OcclusionStoredFormTest, PortalsStoreTheirOpenFlagAndBoxAndAreasTheirBoxAndViewVolumeFlag)
{
    // The door is not made by the fixture's factory, so teardown does not know it and the test
    // destroys it itself at the end.
    GameObject& door = CreateGameObject("Door", "Transform", "OcclusionPortal", "OcclusionArea", nullptr);
    // The mirrored y axis and the doubled z axis matter only for the world-space box of the area,
    // checked last.
    door.QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0F, -1.0F, 2.0F));
    door.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0F, 0.0F, 0.0F));
    OcclusionPortal& portal = *door.QueryComponent<OcclusionPortal>();
    OcclusionArea& area = *door.QueryComponent<OcclusionArea>();
    const auto floats = [](std::vector<uint8_t>& bytes, std::initializer_list<float> values)
    {
        for (float value : values)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), p, p + 4);
        }
    };
    // The component part: the game object's reference.
    std::vector<uint8_t> component;
    AppendInt32(component, door.GetInstanceID());
    TransferTest::AppendInt64(component, 0);

    portal.SetIsOpen(false);
    portal.m_Center = Vector3f(1, 2, 3);
    std::vector<uint8_t> expected = component;
    // The closed flag is one zero byte plus three alignment bytes. Then come the centre set above
    // and the size, which this test never sets and which is therefore expected at its initial 1,
    // 1, 1.
    expected.insert(expected.end(), {0, 0, 0, 0});
    floats(expected, {1, 2, 3, 1, 1, 1});
    EXPECT_EQ(expected, TransferTest::Write(portal));
    auto& readPortal = Make<OcclusionPortal>();
    TypeTree portalTree;
    GenerateTypeTree(portal, portalTree, kNoTransferInstructionFlags);
    EXPECT_EQ(1, portalTree.Root().GetNode()->m_Version);
    ASSERT_TRUE(TransferTest::SafeReadObject(readPortal, portalTree, expected));
    EXPECT_FALSE(readPortal.GetIsOpen());
    EXPECT_EQ(-1, readPortal.GetPortalIndex()) << "not stored";
    EXPECT_EQ(3.0F, readPortal.m_Center.z);

    area.Reset();
    area.m_Size = Vector3f(2, 4, -6);
    area.m_Center = Vector3f(0, 1, 0);
    area.m_IsViewVolume = false;
    expected = component;
    // Here the size comes before the centre and the flag comes last, the reverse of the portal's
    // order.
    floats(expected, {2, 4, -6, 0, 1, 0});
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(expected, TransferTest::Write(area)) << "the flag, then three alignment bytes";
    auto& readArea = Make<OcclusionArea>();
    readArea.Reset();
    ASSERT_TRUE(TransferTest::Read(readArea, expected));
    EXPECT_FALSE(readArea.m_IsViewVolume);
    EXPECT_EQ(-6.0F, readArea.m_Size.z);
    // Half the size is (1, 2, -3); scaled by (1, -1, 2) it becomes (1, -2, -6), and the extents
    // are the absolute values. The centre (0, 1, 0) scales to (0, -1, 0) and moves by 10 along x.
    const Vector3f extents = area.GetGlobalExtents();
    EXPECT_EQ(Vector3f(1, 2, 6), extents);
    EXPECT_EQ(Vector3f(10, -1, 0), area.GetGlobalCenter());
    DestroyObjectHighLevel(&door);
}
