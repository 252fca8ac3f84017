// The LOD group component: its renderers' scene-node LOD fields through registration, disabling and
// renumbering, its stored form (version 1 converted), groups of more LODs than a description
// holds, bounds fitting and forced levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Gives the first line of a captured entry, so expected texts need not include whatever the log
// appends after a line break. Without a break, find returns npos and substr keeps the whole text.
// The line must exist, which is why callers assert the log count first.
std::string LODGroupTestMessage(const LogCapture& log, size_t line)
{
    const std::string text = log.Lines()[line].text;
    return text.substr(0, text.find('\n'));
}

// Owns the game objects and meshes that its helpers create and destroys them after each test. A
// test that deletes a whole game object itself must take it out of m_GameObjects first; destroying
// only a component needs no such step.
class LODGroupTest : public testing::Test
{
protected:
    void SetUp() override { InitializeLODGroupManager(); }
    void TearDown() override
    {
        // Game objects go before the meshes, so no mesh filter of a test still refers to a mesh
        // when that mesh is destroyed.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        Renderer::UpdateAllRenderersInternal(true);
        // One description remains when no group is registered: slot 0 is reserved, which is why a
        // registered group has an index of at least 1 and index 0 on a scene node means no group.
        EXPECT_EQ(1u, GetLODGroupManager().GetDescriptionCount()); // every group unregistered
    }
    // The component names form a list ended by null. When second is left null it ends the list
    // itself, and the object gets the transform and one component.
    GameObject& NewObject(const char* name, const char* first, const char* second = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", first, second, nullptr);
        m_GameObjects.push_back(&go);
        return go;
    }
    // The mesh filter comes along so that a test can give the renderer a mesh later. The renderer
    // is not yet in the scene: call UpdateAllRenderersInternal before reading its node.
    MeshRenderer& NewRenderer(const char* name)
    {
        MeshRenderer* renderer = NewObject(name, "MeshFilter", "MeshRenderer").QueryComponent<MeshRenderer>();
        return *renderer;
    }
    LODGroup& NewGroup(const char* name = "Group") { return *NewObject(name, "LODGroup").QueryComponent<LODGroup>(); }
    // LOD i at height heights[i] listing the renderers of members[i].
    static std::vector<LODGroup::LOD> LODs(const std::vector<float>& heights,
                                           const std::vector<std::vector<Renderer*>>& members)
    {
        // The heights alone decide how many LODs there are.
        std::vector<LODGroup::LOD> lods(heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
        {
            lods[i].screenRelativeHeight = heights[i];
            // members may be shorter than heights, even empty; the remaining LODs then list
            // nothing. A null renderer is not filtered out but becomes an entry with a null
            // reference.
            if (i < members.size())
                for (Renderer* renderer : members[i])
                    lods[i].renderers.push_back({PPtr<Renderer>(renderer)});
        }
        return lods;
    }
    // Looks the node up through the renderer's current handle on each call, so a check made after
    // a group change reads the present values and not a remembered node.
    static const SceneNode& NodeOf(const Renderer& renderer)
    {
        EXPECT_TRUE(renderer.IsInScene());
        return GetRendererScene().GetNode(renderer.GetSceneHandle());
    }
    Mesh& BoxMesh(const Vector3f& min, const Vector3f& max)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        // The first two vertices are opposite corners and the third lies on the box they span, so
        // the mesh bounds are exactly min to max. For (0, -2, -0.5) and (2, 2, 0.5) the third is
        // (2, -2, 0.5).
        const Vector3f positions[3] = {min, max, Vector3f(max.x, min.y, max.z)};
        mesh->SetVertices(positions, 3);
        const uint32_t indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
        return *mesh;
    }

    LogCapture m_Log;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(LODGroupTest, RenderersCarryTheGroupIndexAndTheMaskOfTheLODsListingThem)
{
    MeshRenderer& a = NewRenderer("A");
    MeshRenderer& b = NewRenderer("B");
    // Puts both renderers into the scene before the group exists, so the group has to write its
    // fields into nodes that are already there.
    Renderer::UpdateAllRenderersInternal(true);
    LODGroup& group = NewGroup();
    // Bit i of a mask stands for LOD i: a is in LODs 0 and 2, giving 0b101, and b is in LOD 1,
    // giving 0b010. The null entry must be passed over without a message, as the log check at the
    // end confirms.
    group.SetLODArray(LODs({0.6F, 0.3F, 0.1F}, {{&a, nullptr}, {&b}, {&a}}));
    const int index = group.GetLODGroupManagerIndex();
    ASSERT_GE(index, 1);
    ASSERT_EQ(2u, group.GetCachedRenderers().size()); // a once, though listed twice
    EXPECT_EQ(&group, a.GetLODGroup());
    EXPECT_EQ(0b101u, NodeOf(a).lodMask);
    EXPECT_EQ(0b010u, NodeOf(b).lodMask);
    EXPECT_EQ(uint16_t(index), NodeOf(a).lodGroupIndex);
    EXPECT_EQ(0, NodeOf(a).lodIndexArray);

    // A renderer entering the scene later takes its fields from the group.
    MeshRenderer& late = NewRenderer("Late");
    // Works on a copy and hands it back through SetLODArray, which renews the registration of the
    // listed renderers; the copy alone changes nothing in the group.
    std::vector<LODGroup::LOD> lods = group.GetLODs();
    lods[1].renderers.push_back({PPtr<Renderer>(&late)});
    group.SetLODArray(lods);
    // Only here does the late renderer get a scene node, after the group has already claimed it.
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_EQ(0b010u, NodeOf(late).lodMask);

    // Disabled: registered without the manager, masks kept, index 0 (never LOD-culled).
    group.SetEnabled(false);
    EXPECT_EQ(0, group.GetLODGroupManagerIndex());
    EXPECT_EQ(0, NodeOf(a).lodGroupIndex);
    EXPECT_EQ(0b101u, NodeOf(a).lodMask);
    group.SetEnabled(true);
    EXPECT_GE(group.GetLODGroupManagerIndex(), 1);

    // Destroyed: the renderers are free again.
    DestroyObjectHighLevel(&group);
    EXPECT_EQ(nullptr, a.GetLODGroup());
    EXPECT_EQ(0u, NodeOf(a).lodMask);
    EXPECT_EQ(0, NodeOf(a).lodGroupIndex);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(LODGroupTest, ARendererOfTwoGroupsStaysWithTheFirstAndGroupsAreRenumbered)
{
    MeshRenderer& shared = NewRenderer("Shared");
    MeshRenderer& own = NewRenderer("Own");
    Renderer::UpdateAllRenderersInternal(true);
    LODGroup& first = NewGroup("First");
    first.SetLODArray(LODs({0.5F}, {{&shared}}));
    LODGroup& second = NewGroup("Second");
    // The shared renderer sits in LOD 1 here but in LOD 0 of the first group, so its mask tells
    // which group won: 0b1 for the first, 0b10 for the second.
    second.SetLODArray(LODs({0.5F, 0.2F}, {{}, {&shared, &own}}));
    ASSERT_EQ(1u, m_Log.Count());
    // The group that tried to claim the renderer is named first and the one that holds it second.
    EXPECT_EQ("Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First').",
              LODGroupTestMessage(m_Log, 0));
    EXPECT_EQ(&first, shared.GetLODGroup());
    EXPECT_EQ(0b1u, NodeOf(shared).lodMask);

    // Removing the first group moves the second's description into its slot.
    const int firstIndex = first.GetLODGroupManagerIndex();
    // The second group must hold the later slot, or removing the first would not make it move and
    // the checks below would prove nothing.
    ASSERT_LT(firstIndex, second.GetLODGroupManagerIndex());
    first.SetEnabled(false);
    // With slots 1 and 2, the second group goes from 2 to 1. Three places must follow the move:
    // the index in the group, the index in the nodes of its renderers, and the group pointer in
    // the description. Masks depend on LOD positions only and stay as they were.
    EXPECT_EQ(firstIndex, second.GetLODGroupManagerIndex());
    EXPECT_EQ(uint16_t(firstIndex), NodeOf(own).lodGroupIndex);
    EXPECT_EQ(0b10u, NodeOf(own).lodMask);
    EXPECT_EQ(&second, GetLODGroupManager().GetDescription(uint32_t(firstIndex)).group);
}

TEST_F(LODGroupTest, AGroupDestroyedWithoutDeactivationLeavesTheManagerAndItsRenderers)
{
    // Unloading deletes without deactivating: the group kept its description, whose group pointer
    // then named freed memory, and its renderers kept their link to it.
    MeshRenderer& renderer = NewRenderer("Listed");
    Renderer::UpdateAllRenderersInternal(true);
    LODGroup& group = NewGroup();
    group.SetLODArray(LODs({0.5F}, {{&renderer}}));
    // The reserved slot and this group.
    ASSERT_EQ(2u, GetLODGroupManager().GetDescriptionCount());
    GameObject& unloaded = group.GetGameObject();
    // The unload below frees the object, so it has to leave the list now; otherwise TearDown would
    // destroy it a second time.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &unloaded));
    UnloadGameObjectHierarchy(unloaded);
    EXPECT_EQ(1u, GetLODGroupManager().GetDescriptionCount());
    EXPECT_EQ(nullptr, renderer.GetLODGroup());
    EXPECT_EQ(0u, NodeOf(renderer).lodMask);
}

TEST_F(LODGroupTest, TheStoredLayoutIsVersionTwoInFieldOrder)
{
    // Produced without a game object, so it is in neither fixture list and the test destroys it at
    // its end.
    LODGroup* group =
        static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
    TypeTree tree;
    GenerateTypeTree(*group, tree, kNoTransferInstructionFlags);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(2, root.GetNode()->m_Version);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = root.Children(); field; field = field.Next())
    {
        fields.push_back(std::string(field.Name()) + ":" + field.Type());
        if (std::string(field.Name()) == "m_LocalReferencePoint")
        {
            EXPECT_EQ(0x200000u, field.GetNode()->m_MetaFlag & 0x200000u);
        }
        if (std::string(field.Name()) == "m_Enabled")
        {
            EXPECT_EQ(1u, field.GetNode()->m_MetaFlag & 1u);
        }
        if (std::string(field.Name()) == "m_LODs")
        {
            // Goes from the vector to its first child, then to that node's first child and on to
            // the sibling, which describes one element of the array.
            const TypeTreeIterator element = field.Children().Children().Next();
            std::vector<std::string> lod;
            for (TypeTreeIterator member = element.Children(); member; member = member.Next())
                lod.push_back(std::string(member.Name()) + ":" + member.Type());
            EXPECT_EQ((std::vector<std::string>{"screenRelativeHeight:float", "fadeTransitionWidth:float",
                                                "renderers:vector"}),
                      lod);
            EXPECT_STREQ("LOD", element.Type());
        }
    }
    // The order matters as much as the names and types: streamed data carries no names, so moving
    // a field would shift all that follow it.
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>",
                                               "m_LocalReferencePoint:Vector3f",
                                               "m_Size:float",
                                               "m_FadeMode:int",
                                               "m_AnimateCrossFading:bool",
                                               "m_LODs:vector",
                                               "m_Enabled:bool"};
    EXPECT_EQ(expected, fields);

    // Streamed: the component's reference, point, size, mode, flag and padding, two LODs (one with
    // one renderer), the enabled flag and padding.
    std::vector<LODGroup::LOD> lods(2);
    lods[0].renderers.resize(1);
    group->SetLODArray(lods);
    // The first six terms are 40 bytes and end with the LOD count. Each LOD adds 12 for height,
    // width and renderer count, the single renderer reference adds 12, and the enabled flag with
    // padding 4: 80 in all.
    EXPECT_EQ(12u + 12 + 4 + 4 + 4 + 4 + (12 + 12) + 12 + 4, WriteStreamed<false>(*group).size());
    DestroySingleObject(group);
}

// A group as version 1 stored it: each LOD with its own fade mode.
struct StoredLODGroupVersion1
{
    PPtr<GameObject> gameObject;
    Vector3f point = Vector3f(0, 0, 0);
    float size = 3.0F;
    int fadeMode = 0;
    bool animate = false;
    // This older LOD type has a fadeMode of its own, which the current LOD no longer stores.
    std::vector<LODGroup::LODStruct50> lods;
    bool enabled = true;
    // Takes the component's type name, so the stored layout describes a LODGroup and not this
    // helper struct.
    static const char* GetTypeString() { return "LODGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version recorded in the layout is what tells the reading group that its LODs are in
        // the old form.
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(fadeMode, "m_FadeMode");
        transfer.Transfer(animate, "m_AnimateCrossFading");
        // Pads after the bool so that the LOD count starts on a four-byte boundary, at offset 36.
        transfer.Align();
        transfer.Transfer(lods, "m_LODs");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

TEST_F(LODGroupTest, VersionOneRecordsSwapTheFirstLODsFadeModes)
{
    struct Case
    {
        int firstFadeMode;
        size_t lodCount;
        int groupFadeMode;
    };
    // The group's own stored mode (0 here) stays unless the first old entry says 1 or 2.
    const Case cases[] = {{1, 2, 2}, {2, 2, 1}, {0, 2, 0}, {3, 1, 0}, {1, 0, 0}};
    for (const Case& c : cases)
    {
        StoredLODGroupVersion1 stored;
        stored.lods.resize(c.lodCount);
        for (size_t i = 0; i < c.lodCount; ++i)
        {
            stored.lods[i].screenRelativeHeight = 0.5F / float(i + 1);
            stored.lods[i].fadeTransitionWidth = 0.25F;
            // Later entries stay at 0, so a changed group mode can only have come from the first
            // one.
            stored.lods[i].fadeMode = i == 0 ? c.firstFadeMode : 0;
        }
        LODGroup* group =
            static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Pairs the old layout with bytes written in that layout; the reader then converts them
        // into a current LODGroup, as it would when loading old data.
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes blocks(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        group->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        EXPECT_EQ(c.groupFadeMode, group->GetFadeMode()) << c.firstFadeMode;
        ASSERT_EQ(c.lodCount, group->GetLODCount()) << c.firstFadeMode;
        for (size_t i = 0; i < c.lodCount; ++i)
        {
            EXPECT_FLOAT_EQ(0.5F / float(i + 1), group->GetLOD(int(i)).screenRelativeHeight);
            // The old record has the fade mode between height and width. Reading it by position
            // with the new layout would put the mode's bytes into the width.
            EXPECT_FLOAT_EQ(0.25F, group->GetLOD(int(i)).fadeTransitionWidth);
        }
        EXPECT_FLOAT_EQ(3.0F, group->GetSize());
        DestroySingleObject(group);
    }
}

TEST_F(LODGroupTest, BrokenStoredCountsLeaveAGroupOfNoMoreThanWasStored)
{
    // Stored groups of two LODs, the first listing two renderers, with one count overwritten: the
    // LOD count or the first LOD's renderer count, in both stored versions.
    struct Case
    {
        int version;
        size_t countOffset;
        int32_t bad;
    };
    // Both versions: reference (12), point (12), size, mode, flag word, then the LOD count. A version
    // 2 LOD is height, width, renderers; a version 1 LOD height, mode, width, renderers.
    const Case cases[] = {{2, 36, -1},         {2, 36, 0x7FFFFFF0}, {2, 48, -5},         {2, 48, 0x40000000},
                          {1, 36, 0x7FFFFFF0}, {1, 36, -1},         {1, 52, 0x10000000}, {1, 52, -2147483647 - 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " at " << c.countOffset << ": " << c.bad);
        std::vector<uint8_t> bytes;
        TypeTree tree;
        if (c.version == 2)
        {
            LODGroup* source =
                static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
            // Two LODs and two renderers in the first make both counts 2, so one check of the
            // original value serves either offset.
            std::vector<LODGroup::LOD> lods(2);
            lods[0].screenRelativeHeight = 0.5F;
            lods[0].renderers.resize(2);
            source->SetLODArray(lods);
            source->SetSize(3.0F);
            GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
            bytes = WriteStreamed<false>(*source);
            DestroySingleObject(source);
        }
        else
        {
            StoredLODGroupVersion1 stored;
            stored.lods.resize(2);
            stored.lods[0].screenRelativeHeight = 0.5F;
            stored.lods[0].renderers.resize(2);
            tree = StoredLayoutOf(stored);
            bytes = WriteStreamed<false>(stored);
        }
        int32_t original = 0;
        // Copied with memcpy because the count lies inside a byte array, where an int32_t must not
        // be accessed through a cast pointer.
        memcpy(&original, bytes.data() + c.countOffset, 4);
        ASSERT_EQ(2, original); // the count is where the layout puts it
        memcpy(bytes.data() + c.countOffset, &c.bad, 4);

        // A capture for each case, so the count of one message below is not raised by earlier
        // cases.
        LogCapture log;
        LODGroup* group =
            static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        group->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();

        EXPECT_FLOAT_EQ(3.0F, group->GetSize()); // stored before every count
        // The reader may drop the broken array or keep part of it; the test only demands that it
        // never holds more than the two elements stored. The same bound applies to the renderers
        // of each LOD kept.
        EXPECT_LE(group->GetLODCount(), 2u);
        for (size_t i = 0; i < group->GetLODCount(); ++i)
            EXPECT_LE(group->GetLOD(int(i)).renderers.size(), 2u);
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("Invalid element count"));
        // What was read is a usable LOD array.
        group->CheckConsistency();
        // A copy, so the array passed to SetLODArray is not the group's own storage.
        const std::vector<LODGroup::LOD> kept = group->GetLODs();
        group->SetLODArray(kept);
        EXPECT_EQ(kept.size(), group->GetLODCount());
        DestroySingleObject(group);
    }
}

TEST_F(LODGroupTest, AGroupOfMoreThanEightLODsRegistersItsFirstEight)
{
    // A group of ten LODs wrote ten thresholds into a description of eight, over its fade
    // parameters, group pointer and forced mask.
    MeshRenderer& tenth = NewRenderer("Tenth");
    MeshRenderer& first = NewRenderer("First");
    Renderer::UpdateAllRenderersInternal(true);
    std::vector<float> heights;
    for (int i = 0; i < 10; ++i)
        heights.push_back(0.9F - 0.08F * float(i));
    std::vector<std::vector<Renderer*>> members(10);
    // One renderer inside the first eight LODs and one outside, to show that cutting the group
    // keeps the former and ignores the latter.
    members[0] = {&first};
    members[9] = {&tenth};
    // The streamed reader leaves every stored LOD in place (only the converting read cuts them).
    LODGroup& group = NewGroup();
    group.SetLODArray(LODs(heights, members));
    // SetLODArray keeps all ten in the component; the limit of eight applies to the manager's
    // description and to the mask bits.
    ASSERT_EQ(10u, group.GetLODCount());
    const int index = group.GetLODGroupManagerIndex();
    ASSERT_GE(index, 1);
    const LODGroupManager::LODGroupDesc& desc = GetLODGroupManager().GetDescription(uint32_t(index));
    EXPECT_EQ(8u, desc.lodCount);
    EXPECT_EQ(&group, desc.group);
    EXPECT_EQ(0u, desc.forceMask);
    // The cull distance comes from the last LOD used, not the last one listed: size 1 divided by
    // 0.34 is about 2.94, while the tenth height would give about 5.56.
    EXPECT_FLOAT_EQ(1.0F / heights[7], desc.cullDistance);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("LODGroup 'Group' has 10 LODs; only the first 8 are used.", LODGroupTestMessage(m_Log, 0));
    EXPECT_EQ(nullptr, tenth.GetLODGroup()); // beyond the eighth: no bit to give it
    EXPECT_EQ(0u, NodeOf(tenth).lodMask);
    EXPECT_EQ(0b1u, NodeOf(first).lodMask);

    // Unlike registration, the consistency check shortens the component's own array.
    group.CheckConsistency();
    EXPECT_EQ(8u, group.GetLODCount());
}

TEST_F(LODGroupTest, ResetsBoundsAndForcedLevels)
{
    LODGroup& group = NewGroup();
    group.Reset();
    group.SmartReset();
    ASSERT_EQ(3u, group.GetLODCount());
    EXPECT_FLOAT_EQ(0.6F, group.GetLOD(0).screenRelativeHeight);
    EXPECT_FLOAT_EQ(0.3F, group.GetLOD(1).screenRelativeHeight);
    EXPECT_FLOAT_EQ(0.1F, group.GetLOD(2).screenRelativeHeight);

    Vector3f centre;
    float size = 0.0F;
    // Size enters as 0 and must come back as 1, so the function sets both results even when there
    // is nothing to measure.
    CalculateLODGroupBoundsCenterAndSize(centre, size, group); // no renderer
    EXPECT_EQ(Vector3f(0, 0, 0), centre);
    EXPECT_EQ(1.0F, size);

    // One renderer whose box is 2 x 4 x 1 around (1, 0, 0).
    MeshRenderer& renderer = NewRenderer("Box");
    renderer.GetGameObject().QueryComponent<MeshFilter>()->SetSharedMesh(
        &BoxMesh(Vector3f(0, -2, -0.5F), Vector3f(2, 2, 0.5F)));
    std::vector<LODGroup::LOD> lods = group.GetLODs();
    lods[0].renderers.push_back({PPtr<Renderer>(&renderer)});
    group.SetLODArray(lods);
    CalculateLODGroupBoundsCenterAndSize(centre, size, group);
    // The centre is the middle of the box, and the size is its longest side: 4 from the sides 2, 4
    // and 1. The group stands at the origin, so local and world positions agree here.
    EXPECT_EQ(Vector3f(1, 0, 0), centre);
    EXPECT_FLOAT_EQ(4.0F, size);
    // Calculating the bounds does not store them. The group still has its earlier values until
    // UpdateLODGroupBoundingBox writes the new ones, after which nothing differs.
    EXPECT_TRUE(NeedUpdateLODGroupBoundingBox(group));
    UpdateLODGroupBoundingBox(group);
    EXPECT_FALSE(NeedUpdateLODGroupBoundingBox(group));
    const int index = group.GetLODGroupManagerIndex();
    // A threshold is the group's size divided by the LOD's height, about 6.67 here. It shows that
    // the bounds update also reached the manager's description.
    EXPECT_FLOAT_EQ(4.0F / 0.6F, GetLODGroupManager().GetDescription(uint32_t(index)).thresholds[0]);

    struct Case
    {
        int level;
        uint32_t forceMask;
        bool warns;
    };
    // The order of the cases matters. A valid level n sets bit n and -1 clears the mask, but a
    // level outside the three LODs only warns and leaves the previous mask: 3 keeps the 0b10 of
    // level 1, and 7 keeps the 0b100 of level 2.
    const Case cases[] = {{1, 0b10, false}, {3, 0b10, true}, {-1, 0, false}, {2, 0b100, false}, {7, 0b100, true}};
    for (const Case& c : cases)
    {
        // Each case counts its own messages, so those of the case before must go.
        m_Log.Clear();
        ForceLODLevel(group, c.level);
        EXPECT_EQ(c.forceMask, GetLODGroupManager().GetDescription(uint32_t(index)).forceMask) << c.level;
        ASSERT_EQ(c.warns ? 1u : 0u, m_Log.Count()) << c.level;
        if (c.warns)
        {
            EXPECT_EQ("SetLODs: Attempting to force a LOD outside the number available LODs",
                      LODGroupTestMessage(m_Log, 0));
        }
    }
}

TEST_F(LODGroupTest, BoundsBeforeAwakeTakeFilterMeshesOfMeshRenderersUnderTheirCachedMatrices)
{
    LODGroup& group = NewGroup();
    // Moves the group off the origin so that the result shows which space the box is in.
    group.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    // Listed: a moved mesh renderer, one without a mesh and one whose mesh has a box of NaN (no
    // other renderer kind exists yet).
    MeshRenderer& moved = NewRenderer("Moved");
    moved.GetGameObject().QueryComponent<MeshFilter>()->SetSharedMesh(
        &BoxMesh(Vector3f(0, -2, -0.5F), Vector3f(2, 2, 0.5F)));
    MeshRenderer& meshless = NewRenderer("Meshless");
    MeshRenderer& broken = NewRenderer("Broken");
    Mesh& brokenMesh = BoxMesh(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN centre would spoil a merged box, so this renderer must be left out entirely. The
    // bounds are set by hand because the vertices themselves give a normal box.
    brokenMesh.SetBounds(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)));
    broken.GetGameObject().QueryComponent<MeshFilter>()->SetSharedMesh(&brokenMesh);
    // Refreshes the renderers while the first one is still at the origin, so the later move leaves
    // an outdated matrix for the function to deal with.
    Renderer::UpdateAllRenderersInternal(true);

    // Moved after its last refresh: the cached matrix is marked changed and refreshed first (the
    // message mask refreshed as in the moving test below).
    moved.GetGameObject().SetSupportedMessagesDirty();
    moved.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    group.SetLODArray(LODs({0.5F, 0.2F}, {{&moved, &meshless}, {&broken}}));

    MinMaxAABB box;
    GetLODGroupAABBUnawaken(box, group);
    // The box is in the group's space: the mesh spans 0 to 2 in x, the renderer at 10 makes that
    // 10 to 12, and the group at 1 brings it to 9 to 11. A stale matrix would have given -1 to 1.
    EXPECT_EQ(Vector3f(9, -2, -0.5F), box.m_Min);
    EXPECT_EQ(Vector3f(11, 2, 0.5F), box.m_Max);

    // Nothing listed: the empty box.
    group.SetLODArray(LODs({0.5F}, {{&meshless}}));
    GetLODGroupAABBUnawaken(box, group);
    // The minimum is above the maximum, which marks a box that holds no point. The variable still
    // had the bounds of the previous call, so this also shows that the function resets it.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), box.m_Min.x);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), box.m_Max.x);
}

// A damaged prefab can list renderers whose transforms never woke, or sit on such a transform
// itself: those give no bounds instead of reading a hierarchy that does not exist.
TEST_F(LODGroupTest, BoundsBeforeAwakeSkipTransformsThatNeverWoke)
{
    LODGroup& group = NewGroup();
    MeshRenderer& placed = NewRenderer("Placed");
    placed.GetGameObject().QueryComponent<MeshFilter>()->SetSharedMesh(
        &BoxMesh(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    MeshRenderer& asleep = NewRenderer("Asleep");
    // Moved by 3 below, this box would span 8 to 9, well outside the other one, so counting it by
    // mistake would change the maximum.
    asleep.GetGameObject().QueryComponent<MeshFilter>()->SetSharedMesh(
        &BoxMesh(Vector3f(5, 5, 5), Vector3f(6, 6, 6)));
    Renderer::UpdateAllRenderersInternal(true);
    group.SetLODArray(LODs({0.5F}, {{&placed, &asleep}}));
    Transform& asleepTransform = *asleep.GetGameObject().QueryComponentTransform();
    asleep.GetGameObject().SetSupportedMessagesDirty();
    asleepTransform.SetPosition(Vector3f(3, 0, 0)); // marks its cached matrix changed
    // Takes away the hierarchy that the transform's position is read from, which leaves it like
    // one that has not woken.
    asleepTransform.ClearTransformHierarchyAndApplyToSerializedData();
    ASSERT_FALSE(asleepTransform.HasHierarchy());

    MinMaxAABB box;
    GetLODGroupAABBUnawaken(box, group);
    EXPECT_EQ(Vector3f(0, 0, 0), box.m_Min);
    EXPECT_EQ(Vector3f(1, 1, 1), box.m_Max);

    // Without a hierarchy of its own the group has no space to express bounds in, so the result is
    // empty although one listed renderer is still usable.
    Transform& groupTransform = *group.GetGameObject().QueryComponentTransform();
    groupTransform.ClearTransformHierarchyAndApplyToSerializedData();
    GetLODGroupAABBUnawaken(box, group);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), box.m_Min.x);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), box.m_Max.x);

    // Both transforms get their hierarchies back before TearDown destroys their game objects.
    groupTransform.RebuildTransformHierarchy();
    asleepTransform.RebuildTransformHierarchy();
}

TEST_F(LODGroupTest, MovingUpdatesOnlyThePositionAndScalingTheThresholds)
{
    LODGroup& group = NewGroup();
    group.SetLODArray(LODs({0.5F, 0.25F}, {}));
    const uint32_t index = uint32_t(group.GetLODGroupManagerIndex());
    // The description is fetched anew for each check below, by an index that stays valid because
    // no other group is removed meanwhile.
    const LODGroupManager& manager = GetLODGroupManager();
    Transform& transform = *group.GetGameObject().QueryComponentTransform();
    // Adding a component at run time leaves the game object's message mask as it was; waking a
    // loaded object refreshes it.
    group.GetGameObject().SetSupportedMessagesDirty();
    transform.SetPosition(Vector3f(3, 0, 0));
    EXPECT_EQ(Vector3f(3, 0, 0), manager.GetDescription(index).worldReferencePoint);
    // Size 1 divided by height 0.5. Moving the group leaves this distance alone.
    EXPECT_FLOAT_EQ(2.0F, manager.GetDescription(index).thresholds[0]);
    transform.SetLocalScale(Vector3f(1, -4, 2));
    // The world size follows the axis with the largest absolute scale: of 1, -4 and 2 that is 4,
    // so a mirrored axis counts as positive. The distances grow with it: 4 / 0.5 is 8 for the
    // first LOD and 4 / 0.25 is 16 for culling.
    EXPECT_FLOAT_EQ(4.0F, manager.GetDescription(index).worldSize);
    EXPECT_FLOAT_EQ(8.0F, manager.GetDescription(index).thresholds[0]);
    EXPECT_FLOAT_EQ(16.0F, manager.GetDescription(index).cullDistance);
}
} // namespace
