// The renderer base: scene registration through the update pass, visibility messages and events, the
// update lists, dirty bounds, and the stored and computed fields.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The probe's message callback and JournalEvent both append to this one journal, so the order of
// its entries is the order in which messages and events arrived. SetUp empties it before each
// test, and a test that cares about a later step alone clears it again in between.
std::vector<std::string> s_RendererJournal;
} // namespace

// A renderer with a fixed local box that counts its updates and may ask for the next pass again.
class BoxTestRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(BoxTestRenderer, Renderer)
public:
    BoxTestRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    // Cleanup is called from this class's own destructor, while the object is still a
    // BoxTestRenderer; by the time a base destructor runs, virtual calls no longer reach the
    // overrides here.
    ~BoxTestRenderer() override { ThreadedCleanup(); }

    // Tests steer every bound they check through this override. Assigning m_Box alone tells
    // nobody, so a test that changes the box of a renderer already updated follows it with
    // BoundsChanged or TransformChanged before reading bounds.
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = m_Box; }
    // The count goes up first, then the base does the real work, and the two optional actions come
    // last. Both call UpdateManagerState from inside the running pass, which is the situation the
    // list tests need.
    void UpdateRenderer() override
    {
        ++m_Updates;
        Renderer::UpdateRenderer();
        // The renderer asks for another update while the pass is still walking, so the request
        // must not make the same pass visit it again. The requeue test expects to find it in
        // gNextFrameUpdateRenderers.
        if (m_Requeue)
            UpdateManagerState(true);
        // Takes another renderer off the lists in the middle of the pass. If the walk has not
        // reached that one yet, its m_Updates must stay as it was.
        if (m_UnlinkOther != nullptr)
            m_UnlinkOther->UpdateManagerState(false);
    }

    // Centre and half size: the default box runs from -1 to 1 on each axis, so with no scale the
    // world centre is simply the transform's position.
    AABB m_Box = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    int m_Updates = 0;
    bool m_Requeue = false;
    // Borrowed, not owned: the renderer pointed to has to be alive whenever this one is updated.
    // Null switches the action off.
    Renderer* m_UnlinkOther = nullptr;
};

// Hears the visibility messages into the journal.
class VisibilityTestProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(VisibilityTestProbe, Tavlo::Component)
public:
    VisibilityTestProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~VisibilityTestProbe() override { ThreadedCleanup(); }
    // Runs as a class hook rather than per object, so the callback belongs to the type and serves
    // all probes. The receiver pointer is ignored, which means the journal tells what was sent but
    // not to which object.
    static void InitializeClass()
    {
        for (const MessageIdentifier* message :
             {&MessageIdentifier::kBecameVisible, &MessageIdentifier::kBecameInvisible})
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<VisibilityTestProbe>(), *message,
                [](void*, int id, MessageData&)
                {
                    // One callback is registered for both messages, so the message id decides
                    // which name is written.
                    s_RendererJournal.push_back(
                        id == MessageIdentifier::kBecameVisible.messageID ? "OnBecameVisible" : "OnBecameInvisible");
                },
                message->parameterType);
    }
};

TAVLO_IMPLEMENT_CLASS(BoxTestRenderer, "BoxTestRenderer", "", 1260, kClassNone);
// The probe needs the variant with hooks because its messages have to be registered for the class;
// BoxTestRenderer has nothing to register. The name strings here are the ones MakeRenderer passes
// when it asks for components.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(VisibilityTestProbe, "VisibilityTestProbe", "", 1261, kClassNone,
                                 &VisibilityTestProbe::InitializeClass, nullptr, nullptr);

namespace
{
// Both pointers are ignored, which is why MakeRenderer can register it with null user data. The
// tests see code 0 when a renderer becomes visible and code 1 when it becomes invisible or leaves
// the scene.
void JournalEvent(void*, void*, int code)
{
    s_RendererJournal.push_back("event " + std::to_string(code));
}

// The fixture owns the game objects made during a test and captures the log. Renderers are
// components of those objects, so the references MakeRenderer returns are good until the game
// object is destroyed, normally in TearDown.
class RendererTest : public testing::Test
{
protected:
    void SetUp() override { s_RendererJournal.clear(); }
    void TearDown() override
    {
        // Each entry must still be alive here. A test that destroys a game object itself has to
        // take it out of the list first, as the property sheet test does, or it would be destroyed
        // twice.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        // Leftovers of a test must not reach the next one's passes.
        Renderer::UpdateAllRenderersInternal(true);
    }
    // Builds a game object with a transform, a box renderer and a visibility probe, and records it
    // for TearDown. An active one is queued for the next update pass but is not yet in the scene;
    // an inactive one is not queued until it is activated.
    BoxTestRenderer& MakeRenderer(bool active, const char* name = "Box")
    {
        // The component names form an open-ended argument list, and the closing nullptr marks its
        // end.
        GameObject& go = CreateGameObjectWithHideFlags(name, active, 0, "Transform", "BoxTestRenderer",
                                                       "VisibilityTestProbe", nullptr);
        m_GameObjects.push_back(&go);
        BoxTestRenderer* renderer = go.QueryComponent<BoxTestRenderer>();
        renderer->AddEvent(&JournalEvent, nullptr);
        return *renderer;
    }
    // Cuts a log entry down to its first line, so that further lines in the entry do not disturb
    // the comparison. Without a newline, find returns npos and substr keeps the whole text. The
    // checked at() throws for a missing entry instead of reading past the lines.
    static std::string MessageOf(const LogCapture& log, size_t i)
    {
        const std::string text = log.Lines().at(i).text;
        return text.substr(0, text.find('\n'));
    }

    // Since it is a fixture member, each test starts with its own capture. Tests that expect an
    // exact count depend on no other step having logged, so loops call Clear before each case.
    LogCapture m_Log;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(RendererTest, EntersTheSceneOnlyInTheUpdatePassAfterActivation)
{
    BoxTestRenderer& renderer = MakeRenderer(false);
    EXPECT_FALSE(renderer.IsInUpdateList());
    renderer.GetGameObject().Activate();
    EXPECT_TRUE(renderer.IsInUpdateList());
    EXPECT_FALSE(renderer.IsInScene());
    // Moved after queuing but before the pass: the bounds centre of (10, 0, 0) checked below shows
    // that the pass uses the position current when it runs, not the one at activation.
    renderer.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    Renderer::UpdateAllRenderersInternal(true);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsInUpdateList());
    // The handle is an index into the scene's nodes and bounds, so it is used only after the
    // ASSERT above has established that the renderer is in the scene.
    const AABB& bounds = GetRendererScene().GetBounds(renderer.GetSceneHandle());
    EXPECT_EQ(Vector3f(10, 0, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), bounds.m_Extent);
    EXPECT_EQ(&renderer, GetRendererScene().GetNode(renderer.GetSceneHandle()).renderer);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(RendererTest, LeavingTheSceneWhileVisibleSendsInvisibleThenEventOne)
{
    BoxTestRenderer& renderer = MakeRenderer(true);
    Renderer::UpdateAllRenderersInternal(true);
    ASSERT_TRUE(renderer.IsInScene());
    BaseRenderer& node = renderer;
    node.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // On becoming visible the event comes before the message; on becoming invisible the message
    // comes before the event. Comparing the whole vector fixes both the order and the number of
    // notices.
    EXPECT_EQ((std::vector<std::string>{"event 0", "OnBecameVisible"}), s_RendererJournal);
    s_RendererJournal.clear();
    // Leaving takes effect inside this call, with no pass needed, while entering waits for
    // UpdateAllRenderersInternal. The two directions are deliberately not symmetric in what the
    // test expects.
    renderer.SetEnabled(false);
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // The invisible notice, its event, then the removal's own event.
    EXPECT_EQ((std::vector<std::string>{"OnBecameInvisible", "event 1", "event 1"}), s_RendererJournal);
    // Enabled again: back only through the pass.
    renderer.SetEnabled(true);
    EXPECT_FALSE(renderer.IsInScene());
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_TRUE(renderer.IsInScene());
}

TEST_F(RendererTest, RequeuingRendererIsUpdatedOncePerFramePassAndWaitsThroughCullingPasses)
{
    BoxTestRenderer& renderer = MakeRenderer(true);
    renderer.m_Requeue = true;
    // In each round the pass with true updates the renderer once and it links itself again for
    // later; the pass with false must leave both the count and that link alone. After three rounds
    // the count is therefore 3, although six passes have run.
    for (int frame = 1; frame <= 3; ++frame)
    {
        Renderer::UpdateAllRenderersInternal(true);
        EXPECT_EQ(frame, renderer.m_Updates);
        EXPECT_TRUE(gNextFrameUpdateRenderers.contains(renderer.GetUpdateNode()));
        // Culling-time passes leave the next-frame list alone.
        Renderer::UpdateAllRenderersInternal(false);
        EXPECT_EQ(frame, renderer.m_Updates);
        EXPECT_TRUE(gNextFrameUpdateRenderers.contains(renderer.GetUpdateNode()));
    }
    // Asking twice links once; unlinking finds it in the next-frame list.
    renderer.UpdateManagerState(true);
    renderer.UpdateManagerState(false);
    EXPECT_FALSE(renderer.IsInUpdateList());
    EXPECT_FALSE(gNextFrameUpdateRenderers.contains(renderer.GetUpdateNode()));
    renderer.m_Requeue = false;
    renderer.UpdateManagerState(true);
    renderer.UpdateManagerState(true);
    Renderer::UpdateAllRenderersInternal(true);
    // Three updates from the loop plus one from this pass. Had the two requests above linked the
    // renderer twice, the count would be 5.
    EXPECT_EQ(4, renderer.m_Updates);
}

TEST_F(RendererTest, AnUpdateThatUnlinksALaterRendererSkipsIt)
{
    // Linked at the front: the later-made renderer is walked first.
    BoxTestRenderer& second = MakeRenderer(true, "Second");
    BoxTestRenderer& first = MakeRenderer(true, "First");
    // First is updated before Second, so this unlinks Second after the pass has begun but before
    // its turn comes.
    first.m_UnlinkOther = &second;
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_EQ(1, first.m_Updates);
    // A walk that fetched its next node before calling UpdateRenderer would still reach Second,
    // and the count would be 1. The pass has to look up the successor after each update.
    EXPECT_EQ(0, second.m_Updates);
    EXPECT_FALSE(second.IsInScene());
}

TEST_F(RendererTest, BoundsChangesListTheHandleOnceUntilRefreshed)
{
    BoxTestRenderer& renderer = MakeRenderer(true);
    Renderer::UpdateAllRenderersInternal(true);
    RendererScene& scene = GetRendererScene();
    const int handle = renderer.GetSceneHandle();
    // The list may already hold handles from entering the scene, so the first check is made
    // against this starting size rather than against zero.
    const size_t before = scene.GetDirtyBounds().size();
    renderer.m_Box = AABB(Vector3f(0, 2, 0), Vector3f(3, 3, 3));
    renderer.BoundsChanged();
    renderer.BoundsChanged();
    ASSERT_EQ(before + 1, scene.GetDirtyBounds().size());
    EXPECT_EQ(uint32_t(handle), scene.GetDirtyBounds().back());
    // Refreshing reads the new box through UpdateLocalAABB and also empties the dirty list, which
    // lets the handle be listed again by the next BoundsChanged.
    scene.RecalculateDirtyBounds();
    EXPECT_EQ(Vector3f(0, 2, 0), scene.GetBounds(handle).m_Center);
    EXPECT_EQ(Vector3f(3, 3, 3), scene.GetBounds(handle).m_Extent);
    renderer.BoundsChanged();
    // An absolute 1 this time, not before + 1, because the refresh has just emptied the list. The
    // refresh that follows leaves no dirty handle behind for the next test.
    EXPECT_EQ(1u, scene.GetDirtyBounds().size());
    scene.RecalculateDirtyBounds();
}

TEST_F(RendererTest, AddingWhileRenderingIsRefusedAndRemovalWaits)
{
    BoxTestRenderer& early = MakeRenderer(true, "Early");
    Renderer::UpdateAllRenderersInternal(true);
    ASSERT_TRUE(early.IsInScene());
    RendererScene& scene = GetRendererScene();
    const int count = scene.GetRendererCount();
    // From here to the matching End call the set of renderers in the scene must not change,
    // because a walk over the nodes could otherwise lose its place. Adding is refused with an
    // error; removing is noted on the node and carried out later.
    scene.BeginPreventAddRemoveRenderer();
    BoxTestRenderer& late = MakeRenderer(true, "Late");
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_FALSE(late.IsInScene());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_EQ("Enabling or adding a Renderer during rendering; this is not allowed. Renderer 'Late' will not be added.",
              MessageOf(m_Log, 0));
    // Saved before the renderer is disabled, because the test still has to look up the node that
    // stays behind with its pending flag.
    const int handle = early.GetSceneHandle();
    early.SetEnabled(false);
    // The node remains and is still counted while changes are held back; just its kPendingRemoval
    // flag shows that the renderer has gone.
    EXPECT_EQ(count, scene.GetRendererCount());
    EXPECT_NE(0, scene.GetNode(handle).flags & SceneNode::kPendingRemoval);
    // Ending the block carries out the waiting removal. Late was refused, so it does not count,
    // and the total falls by exactly one.
    scene.EndPreventAddRemoveRenderer();
    EXPECT_EQ(count - 1, scene.GetRendererCount());
    // Queued again, the refused renderer gets in.
    late.SetVisible(true);
    Renderer::UpdateAllRenderersInternal(true);
    EXPECT_TRUE(late.IsInScene());
}

TEST_F(RendererTest, RemovalMovesTheLastNodeAndTellsItsRenderer)
{
    BoxTestRenderer& a = MakeRenderer(true, "A");
    BoxTestRenderer& b = MakeRenderer(true, "B");
    Renderer::UpdateAllRenderersInternal(true);
    // Which of the two entered the scene first depends on the order of the walk, so the test picks
    // by handle instead of assuming it: the higher handle is the node that will be moved.
    BoxTestRenderer& moved = a.GetSceneHandle() > b.GetSceneHandle() ? a : b;
    BoxTestRenderer& removed = &moved == &a ? b : a;
    // Nodes are kept without gaps, so a removal fills the hole with the last node. With handles 0
    // and 1, removing 0 brings node 1 into slot 0 and its renderer must be told the new handle, or
    // it would go on using an index past the end.
    ASSERT_EQ(GetRendererScene().GetRendererCount() - 1, moved.GetSceneHandle());
    const int freed = removed.GetSceneHandle();
    removed.SetEnabled(false);
    EXPECT_EQ(freed, moved.GetSceneHandle());
    EXPECT_EQ(&moved, GetRendererScene().GetNode(freed).renderer);
    // Valid handles run from 0 to the count minus one, so the count itself is the first one that
    // is out of range. The call is expected to log an error.
    GetRendererScene().RemoveRenderer(GetRendererScene().GetRendererCount());
    EXPECT_EQ("Invalid SceneHandle", MessageOf(m_Log, 0));
}

TEST_F(RendererTest, MaterialSlotsOutsideTheArrayAreRefused)
{
    // Setting or reading a slot past the material array wrote and read outside it.
    BoxTestRenderer& renderer = MakeRenderer(true);
    // Two slots make 0 and 1 valid. The cases below try the value just under the range, the first
    // one past it and one far beyond.
    renderer.SetMaterialCount(2);
    // The value 77 is just an instance ID to compare later; the slot stores a reference and
    // nothing here loads a material from it.
    renderer.SetMaterial(PPtr<Material>(77), 1);
    for (int slot : {-1, 2, 100})
    {
        m_Log.Clear();
        renderer.SetMaterial(PPtr<Material>(55), slot);
        ASSERT_EQ(1u, m_Log.Count()) << slot;
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
        EXPECT_EQ("Material slot " + std::to_string(slot) + " is out of range: the renderer has 2 material slots.",
                  MessageOf(m_Log, 0));
        // Reading a refused slot gives 0, the same answer as an empty slot, so a caller cannot
        // tell the two apart by the result alone.
        EXPECT_EQ(0, renderer.GetMaterial(slot)) << slot;
    }
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(0, renderer.GetMaterial(0));
    // Slot 0 still empty and slot 1 still 77 show that none of the refused writes landed in a
    // neighbouring slot.
    EXPECT_EQ(77, renderer.GetMaterial(1));
}

TEST_F(RendererTest, SortingKeysLightmapIndicesAndSubsets)
{
    struct KeyCase
    {
        int layerValue, order;
        uint32_t key;
    };
    // The layer value fills the upper 16 bits and the order the lower 16, each shifted up by
    // 0x8000 so that an unsigned comparison puts negative values below zero. Layer -1 becomes
    // 0x7FFF and order 0 becomes 0x8000, giving 0x7FFF8000.
    const KeyCase keys[] = {{0, 0, 0x80008000u}, {-1, 0, 0x7FFF8000u}, {0, -1, 0x80007FFFu}, {0, 32767, 0x8000FFFFu}};
    for (const KeyCase& c : keys)
        EXPECT_EQ(c.key, ComputeSortingKey(c.layerValue, c.order)) << c.layerValue << " " << c.order;
    BoxTestRenderer& renderer = MakeRenderer(true);
    EXPECT_EQ(0x80008000u, renderer.GetSortingKey());
    renderer.SetSortingOrder(-1);
    EXPECT_EQ(0x80007FFFu, renderer.GetSortingKey());
    // An unknown name quietly leaves the layer at 0, while an unknown ID further down is logged as
    // an error. In both cases the renderer ends up on layer 0.
    renderer.SetSortingLayerName("No such layer");
    EXPECT_EQ(0, renderer.GetSortingLayerID());
    EXPECT_EQ(0u, m_Log.Count());
    renderer.SetSortingLayerID(12345);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the "
              "list).",
              MessageOf(m_Log, 0));
    EXPECT_EQ(0, renderer.GetSortingLayerID());

    struct LightmapCase
    {
        int index;
        uint16_t stored;
        bool logged;
    };
    // The index is stored in 16 bits, with -1 becoming 0xFFFF. That value and 65535 are accepted
    // silently, whereas -5 and 65536 are logged and also end as 0xFFFF, rather than being cut to
    // some other index such as 0 for 65536.
    const LightmapCase lightmaps[] = {{-1, 0xFFFF, false},    {0, 0, false},      {3, 3, false},
                                      {65535, 0xFFFF, false}, {-5, 0xFFFF, true}, {65536, 0xFFFF, true}};
    for (const LightmapCase& c : lightmaps)
    {
        m_Log.Clear();
        // Each case starts from index 7, so the stored value must come from this case's own call
        // and not be left over from the one before.
        renderer.SetLightmapIndexInt(7, kDynamicLightmap);
        renderer.SetLightmapIndexInt(c.index, kDynamicLightmap);
        EXPECT_EQ(c.stored, renderer.GetLightmapIndex(kDynamicLightmap)) << c.index;
        ASSERT_EQ(c.logged ? 1u : 0u, m_Log.Count()) << c.index;
        if (c.logged)
        {
            EXPECT_EQ("Lightmap index must be less than 65535", MessageOf(m_Log, 0));
        }
    }

    struct SubsetCase
    {
        int first, count, slot, subset;
    };
    // The subset is the batch's first one plus the slot, with the slot held to the last subset of
    // the batch. First 10 and count 3 with slot 5 give 10 + 2 = 12. A count of 0 means no batch,
    // so nothing is held back and slot 5 gives 15.
    const SubsetCase subsets[] = {{10, 3, 5, 12}, {10, 0, 5, 15}, {0, 0, 2, 2}, {4, 2, 0, 4}};
    // Eight slots are enough for every slot and batch count in the table, so the clamping of the
    // batch range checked further down does not interfere here.
    renderer.SetMaterialCount(8);
    for (const SubsetCase& c : subsets)
    {
        renderer.SetStaticBatchInfo(c.first, c.count);
        EXPECT_EQ(c.subset, renderer.GetSubsetIndex(c.slot)) << c.first << " " << c.count << " " << c.slot;
    }
    // The batch range is clamped to the slots.
    renderer.SetStaticBatchInfo(0, 6);
    // Shrinking to three slots cuts the batch count from 6 to 3, so a batch cannot refer to more
    // submeshes than there are materials.
    renderer.SetMaterialCount(3);
    EXPECT_EQ(3, renderer.GetStaticBatchInfo().subMeshCount);
}

TEST_F(RendererTest, StaticallyBatchedWithoutRootUsesTheIdentityTransform)
{
    BoxTestRenderer& renderer = MakeRenderer(true);
    renderer.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(5, 6, 7));
    renderer.SetMaterialCount(1);
    renderer.SetStaticBatchInfo(0, 1);
    // The matrix a renderer draws with depends on whether it is batched, so the transform is
    // reported as changed before the world box is read under the new state.
    renderer.TransformChanged(0);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetWorldAABB().m_Center);
    Transform* identity = GetIdentityTransform();
    ASSERT_NE(nullptr, identity);
    // A batched renderer without a root hands out the shared identity transform instead of its
    // own. The world centre is therefore the local centre (0, 0, 0), even though the game object
    // stands at (5, 6, 7).
    EXPECT_EQ(identity, renderer.GetTransform());
    EXPECT_EQ(0x7D, identity->GetGameObject().GetHideFlags());
    EXPECT_STREQ("InternalIdentityTransform", identity->GetGameObject().GetName());
    renderer.ResetStaticBatchInfo();
    renderer.TransformChanged(0);
    EXPECT_EQ(Vector3f(5, 6, 7), renderer.GetWorldAABB().m_Center);
}

TEST_F(RendererTest, StoredFieldsRoundTripWithBytesMaskedToTheirWidths)
{
    BoxTestRenderer& source = MakeRenderer(true);
    source.SetMaterialCount(2);
    source.SetMaterial(PPtr<Material>(41), 0);
    source.SetLightmapIndexInt(9);
    source.SetLightmapST(Vector4f(0.5F, 0.25F, 0.125F, 2));
    source.SetSortingOrder(-3);
    source.SetStaticBatchInfo(1, 2);
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    source.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    std::vector<uint8_t> bytes = cacher.Bytes();
    // After the component part (the game object reference, 12 bytes): m_Enabled, then the five bytes.
    const size_t flagsAt = 12 + 1;
    // Both bytes are 1 in a new renderer. If the computed offset of 13 stopped matching the stored
    // layout, the test would most likely halt here instead of patching some other field.
    ASSERT_EQ(1, bytes[flagsAt]);     // cast shadows
    ASSERT_EQ(1, bytes[flagsAt + 1]); // receive shadows
    // The patched values do not fit their fields. Cast shadows keeps two bits, so 7 (binary 111)
    // reads back as 3. Receive shadows keeps one bit, so 2 (binary 10) reads back as 0, that is
    // false; a plain conversion to bool would have given true.
    bytes[flagsAt] = 7;
    bytes[flagsAt + 1] = 2;

    BoxTestRenderer& read = MakeRenderer(true, "Read");
    MemoryBlockSource blocks(bytes, 16);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, bytes.size());
    read.Transfer(reader);
    // Checked before any field, because after a read past the end the values would say nothing
    // about the round trip.
    ASSERT_FALSE(reader.GetCachedReader().HasOutOfBoundsError());
    EXPECT_EQ(3, read.GetCastShadows());
    EXPECT_FALSE(read.GetReceiveShadows());
    // The byte after the patched ones keeps its default, which shows that the masking does not
    // spill into the neighbouring fields.
    EXPECT_EQ(1, read.GetLightProbeUsage());
    EXPECT_EQ(2, read.GetMaterialCount());
    EXPECT_EQ(41, read.GetMaterial(0));
    EXPECT_EQ(9, read.GetLightmapIndex());
    EXPECT_EQ(Vector4f(0.5F, 0.25F, 0.125F, 2), read.GetLightmapST());
    EXPECT_EQ(-3, read.GetSortingOrder());
    EXPECT_EQ(2, read.GetStaticBatchInfo().subMeshCount);
}
} // namespace

namespace
{
TEST_F(RendererTest, StoredMaterialCountsAndTruncationsAreCheckedAgainstWhatRemains)
{
    BoxTestRenderer& source = MakeRenderer(true);
    source.SetMaterialCount(2);
    source.SetMaterial(PPtr<Material>(41), 1);
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    source.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    const std::vector<uint8_t> stored = cacher.Bytes();
    // Component reference 12, six bytes padded to 8, two indices 4, two scale-offsets 32.
    const size_t countAt = 12 + 8 + 4 + 32;
    uint32_t count = 0;
    // Copied with memcpy because the count sits in a plain byte buffer, at offset 56. The ASSERT
    // that follows confirms the offset before the cases overwrite those four bytes.
    std::memcpy(&count, stored.data() + countAt, 4);
    ASSERT_EQ(2u, count);

    struct Case
    {
        const char* what;
        uint32_t count;
        size_t keep; // bytes kept
    };
    // The huge count would need 3 GiB of 12-byte references, and the second count is negative when
    // taken as signed. The third case keeps one whole reference of the two promised. The last ends
    // after 10 bytes, inside the 12-byte game object reference, before any count is reached.
    const Case cases[] = {{"huge count", 0x10000000u, stored.size()},
                          {"negative count", 0x80000000u, stored.size()},
                          {"truncated in the materials", 2, countAt + 4 + 12},
                          {"truncated in the header", 2, 10}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(stored.begin(), stored.begin() + std::ptrdiff_t(c.keep));
        // The shortest case has no count left to patch, and without this test the memcpy would
        // write past the end of the vector.
        if (bytes.size() >= countAt + 4)
            std::memcpy(bytes.data() + countAt, &c.count, 4);
        BoxTestRenderer& read = MakeRenderer(true, "Read");
        MemoryBlockSource blocks(bytes, 16);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, bytes.size());
        read.Transfer(reader);
        EXPECT_TRUE(reader.GetCachedReader().HasOutOfBoundsError()) << c.what;
        // The array must not have been sized from the bad count. Two is the number of materials in
        // the original data, so anything above it means the count was believed before being
        // checked against the bytes that remain.
        EXPECT_LE(read.GetMaterialCount(), 2) << c.what;
    }
}
} // namespace

namespace
{
struct RendererReferenceJournal : ReferenceFunctor
{
    // Hands every ID back unchanged, so the remap pass leaves the renderer as it was and serves
    // purely to record which references are visited, in what order and with which flags.
    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override
    {
        visited.push_back({instanceID, uint32_t(metaFlags)});
        return instanceID;
    }
    std::vector<std::pair<int, uint32_t>> visited;
};

TEST_F(RendererTest, ReferencesAreVisitedInStoredOrderAndSwappedFormsRoundTrip)
{
    BoxTestRenderer& source = MakeRenderer(true);
    dynamic_array<PPtr<Material>> materials;
    materials.push_back(PPtr<Material>(11));
    materials.push_back(PPtr<Material>(12));
    source.SetMaterialArray(materials);
    source.SetStaticBatchRoot(PPtr<Transform>(13));
    source.SetProbeAnchor(PPtr<Transform>(14));
    source.SetLightProbeVolumeOverride(PPtr<GameObject>(15));

    RendererReferenceJournal journal;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    // The transfer is given a pointer to the local journal, so the journal has to outlive the
    // Transfer call that reports into it.
    remap.SetGenerateIDFunctor(&journal);
    source.Transfer(remap);
    // After the component's own game object reference.
    ASSERT_EQ(6u, journal.visited.size());
    // Two materials, the batch root, the probe anchor and the volume override, in stored order.
    // The component's own reference comes first in the journal, which explains the + 1 below and
    // makes entry 3 the batch root and entry 4 the probe anchor.
    const int expectedIDs[5] = {11, 12, 13, 14, 15};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expectedIDs[i], journal.visited[size_t(i) + 1].first) << i;
    EXPECT_NE(0u, journal.visited[3].second & 0x1u); // the batch root carries its field's flag
    EXPECT_EQ(0u, journal.visited[4].second & 0x1u);

    // The two bytes of 300 (0x012C) differ, so a swap done by just one side would show: the value
    // would come back as 0x2C01, or 11265. In the same way -2 would come back as -257.
    source.SetLightmapIndexInt(300, kDynamicLightmap);
    source.SetSortingOrder(-2);
    MemoryBlockWriter cacher(64);
    // The template argument selects the byte-swapped form, and the reader below has to use the
    // same one.
    StreamedBinaryWrite<true> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    source.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    const std::vector<uint8_t> bytes = cacher.Bytes();
    BoxTestRenderer& read = MakeRenderer(true, "Read");
    MemoryBlockSource blocks(bytes, 16);
    StreamedBinaryRead<true> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, bytes.size());
    read.Transfer(reader);
    ASSERT_FALSE(reader.GetCachedReader().HasOutOfBoundsError());
    EXPECT_EQ(300, read.GetLightmapIndex(kDynamicLightmap));
    EXPECT_EQ(-2, read.GetSortingOrder());
    EXPECT_EQ(12, read.GetMaterial(1));
    EXPECT_EQ(15, read.GetLightProbeVolumeOverride().GetInstanceID());
}
} // namespace

namespace
{
TEST_F(RendererTest, LightProbesSampleAtTheAnchorOrTheFiniteBoundsCentre)
{
    BoxTestRenderer& renderer = MakeRenderer(true);
    renderer.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    renderer.TransformChanged(0);
    EXPECT_EQ(Vector3f(1, 2, 3), renderer.GetLightProbeInterpolationPosition());
    BoxTestRenderer& anchor = MakeRenderer(true, "Anchor");
    anchor.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(-4, 0, 9));
    renderer.SetProbeAnchor(anchor.GetGameObject().QueryComponentTransform());
    // The anchor's position replaces the bounds centre altogether; the renderer's own position of
    // (1, 2, 3) no longer plays a part.
    EXPECT_EQ(Vector3f(-4, 0, 9), renderer.GetLightProbeInterpolationPosition());
    // An anchor that no longer resolves falls back to the bounds, and bounds that are not finite to
    // the origin.
    renderer.SetProbeAnchor(PPtr<Transform>(123456789));
    // The position would move the centre of an ordinary box to (1, 2, 3), so the origin expected
    // below can come only from the fallback for bounds that are not finite.
    renderer.m_Box = AABB(Vector3f(0, 0, 0), Vector3f(std::numeric_limits<float>::infinity(), 1, 1));
    renderer.BoundsChanged();
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetLightProbeInterpolationPosition());
}

// A material of its own shader, registered; destroyed by the caller.
Material* MakeTestMaterial(const char* name, std::vector<Object*>& made)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    Lumivex::SerializedSubShader subShader;
    Lumivex::SerializedPass pass;
    // Bits 1 and 2 of the mask announce the programs at indices 1 and 2, and each of those is
    // given one subprogram. The pass is then copied into the subshader, so it has to be complete
    // before push_back.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.resize(1);
    pass.m_Programs[2].m_SubPrograms.resize(1);
    subShader.m_Passes.push_back(pass);
    shader->GetParsedForm()->m_Name = name;
    shader->GetParsedForm()->m_SubShaders.push_back(subShader);
    shader->SetName(name);
    // The parsed form must be filled in before these two calls, which take the shader through the
    // steps of a load in order. The material can be created from the shader only afterwards.
    shader->AwakeFromLoadThreaded();
    shader->CreateAndPostLoad();
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetName(name);
    // The material goes in before its shader because the caller destroys the list from front to
    // back, and a material should not outlive the shader it uses.
    made.push_back(material);
    made.push_back(shader);
    return material;
}

TEST_F(RendererTest, InstantiatedMaterialsAreTheRenderersOwnAndGrowTheSlots)
{
    std::vector<Object*> made;
    // The default material is a global shared with everything else, so the old pointer is kept and
    // put back at the end of the test.
    Material* const savedDefault = g_DefaultDiffuseMaterial;
    g_DefaultDiffuseMaterial = MakeTestMaterial("Standard", made);
    Material* shared = MakeTestMaterial("Shared", made);
    BoxTestRenderer& renderer = MakeRenderer(true);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(shared->GetInstanceID()), 0);
    renderer.SetStaticBatchInfo(0, 1);
    // Starts from a clean state, so that the dirty bounds checked below can be put down to the
    // growth of the slots.
    renderer.ClearDirtyFlags();

    // A slot past the array: the slots grow (new ones empty) and the last gets a default copy.
    Material* third = renderer.GetAndAssignInstantiatedMaterial(3, true);
    ASSERT_NE(nullptr, third);
    // The instantiated copies are added to the list as well, since the test destroys them itself
    // at the end along with the shared materials and shaders.
    made.push_back(third);
    EXPECT_STREQ("Standard (Instance)", third->GetName());
    EXPECT_EQ(renderer.GetInstanceID(), third->GetOwner());
    // Asking for slot 3 of a one-slot array needs four slots. The old material stays in slot 0,
    // slots 1 and 2 are empty, and the copy goes into slot 3.
    ASSERT_EQ(4, renderer.GetMaterialCount());
    EXPECT_EQ(shared->GetInstanceID(), renderer.GetMaterial(0));
    EXPECT_EQ(0, renderer.GetMaterial(1));
    EXPECT_EQ(0, renderer.GetMaterial(2));
    EXPECT_EQ(third->GetInstanceID(), renderer.GetMaterial(3));
    EXPECT_TRUE(renderer.IsBoundsDirty()) << "the slot count changed";
    // Growing the slots does not widen the batch: it covered one submesh before and still does.
    // The clamp works only downwards.
    EXPECT_EQ(1, renderer.GetStaticBatchInfo().subMeshCount);

    // A shared material is replaced by the renderer's copy; the copy comes back unchanged after.
    renderer.ClearDirtyFlags();
    Material* own = renderer.GetAndAssignInstantiatedMaterial(0, true);
    ASSERT_NE(nullptr, own);
    made.push_back(own);
    EXPECT_NE(shared, own);
    EXPECT_STREQ("Shared (Instance)", own->GetName());
    EXPECT_EQ(own->GetInstanceID(), renderer.GetMaterial(0));
    EXPECT_FALSE(renderer.IsBoundsDirty()) << "same slot count";
    // The material in the slot already belongs to this renderer, so the same pointer comes back. A
    // new copy for each call would lose changes made to the previous one.
    EXPECT_EQ(own, renderer.GetAndAssignInstantiatedMaterial(0, true));
    EXPECT_EQ(third, renderer.GetAndAssignInstantiatedMaterial(3, true));
    // A slot whose material no longer loads counts as empty.
    renderer.SetMaterial(PPtr<Material>(123456789), 1);
    Material* replaced = renderer.GetAndAssignInstantiatedMaterial(1, true);
    ASSERT_NE(nullptr, replaced);
    made.push_back(replaced);
    EXPECT_STREQ("Standard (Instance)", replaced->GetName());
    EXPECT_EQ(4, renderer.GetMaterialCount());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();

    // A slot past the end makes the array grow, but a negative one cannot be reached by growing,
    // so it yields null and one error and leaves the four slots alone.
    EXPECT_EQ(nullptr, renderer.GetAndAssignInstantiatedMaterial(-1, true));
    EXPECT_EQ(1u, m_Log.Count());
    EXPECT_EQ(4, renderer.GetMaterialCount());
    // Put back before the loop destroys the test's own default material, so the global does not
    // point to a destroyed object.
    g_DefaultDiffuseMaterial = savedDefault;
    for (Object* object : made)
        DestroySingleObject(object);
}

TEST_F(RendererTest, PropertyValuesAreCopiedOnWriteWhileRenderNodesReadThem)
{
    const Lumivex::FastPropertyName glow("_RendererTestGlow");
    BoxTestRenderer& renderer = MakeRenderer(true);
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
    // The holder count is kept for all renderers together, so the checks compare it with this
    // starting value instead of expecting an absolute number.
    const int holders = BaseRenderer::GetCustomPropertiesHolderCount();
    ShaderPropertySheet& first = renderer.GetCustomPropertiesRememberToUpdateHash();
    EXPECT_EQ(holders + 1, BaseRenderer::GetCustomPropertiesHolderCount());
    first.SetFloat(glow, 1.0F);
    // The hash has to be computed again after the values are written. Render nodes take a copy of
    // it and CopyCustomPropertiesFrom compares by it, so an outdated hash would make different
    // values look the same.
    first.ComputeHash();
    EXPECT_EQ(&first, &renderer.GetCustomPropertiesRememberToUpdateHash()) << "held once: written in place";

    RenderNodeQueue queue(kMemRenderer);
    BaseRenderer* renderers[] = {&renderer};
    AddRenderersToRenderNodeQueue(renderers, 1, queue);
    ASSERT_EQ(1u, queue.GetNodeCount());
    // Used only until the queue gets its second node; from then on nodes are fetched again by
    // index, so the test does not depend on references surviving the queue's growth.
    const RenderNode& node = queue.GetNode(0);
    ASSERT_EQ(&first, node.customProperties);
    EXPECT_EQ(first.GetHash(), node.customPropertiesHash);
    EXPECT_EQ(first.GetLayoutHash(), node.customPropertiesLayoutHash);
    EXPECT_EQ(2u, renderer.GetCustomProperties()->GetRefCount());

    // The node keeps reading the values it was made with.
    ShaderPropertySheet& second = renderer.GetCustomPropertiesRememberToUpdateHash();
    // The node and the renderer both held the first sheet, giving a count of 2, so asking to write
    // gives the renderer a copy. The count of 1 checked below belongs to the new sheet; the first
    // one now lives on through the node.
    ASSERT_NE(&first, &second);
    second.SetFloat(glow, 2.0F);
    second.ComputeHash();
    EXPECT_EQ(1u, renderer.GetCustomProperties()->GetRefCount());
    EXPECT_EQ(1.0F, *node.customProperties->GetFloatValue(
                        node.customProperties->FindProperty(glow, ShaderPropertySheet::kFloat)));
    EXPECT_EQ(2.0F, *second.GetFloatValue(second.FindProperty(glow, ShaderPropertySheet::kFloat)));

    // Copying values with the same hash keeps the sheet; other values are copied in.
    ShaderPropertySheet same(kMemRenderer, second);
    // The copy has the same hash as the sheet already held, so nothing is replaced and the pointer
    // stays equal to the second sheet.
    renderer.CopyCustomPropertiesFrom(same);
    EXPECT_EQ(&second, renderer.GetCustomProperties());
    ShaderPropertySheet other(kMemRenderer);
    other.SetFloat(glow, 5.0F);
    other.ComputeHash();
    renderer.CopyCustomPropertiesFrom(other);
    const ShaderPropertySheet* copied = renderer.GetCustomProperties();
    EXPECT_EQ(5.0F, *copied->GetFloatValue(copied->FindProperty(glow, ShaderPropertySheet::kFloat)));

    // A renderer destroyed before its nodes leaves them a readable sheet (asan checks the read).
    AddRenderersToRenderNodeQueue(renderers, 1, queue);
    // The second node was made after 5.0 was copied in, so it shares the renderer's current sheet,
    // while node 0 still holds the one with 1.0.
    const ShaderPropertySheet* held = queue.GetNode(1).customProperties;
    // The same names with other values: one layout, two hashes, so no batch joins the two nodes.
    EXPECT_EQ(queue.GetNode(0).customPropertiesLayoutHash, queue.GetNode(1).customPropertiesLayoutHash);
    EXPECT_NE(queue.GetNode(0).customPropertiesHash, queue.GetNode(1).customPropertiesHash);
    DestroyObjectHighLevel(&renderer.GetGameObject());
    // The renderer's game object is the only one this test made, and it has just been destroyed,
    // so TearDown must not find it in the list.
    m_GameObjects.clear();
    // Back to the starting value although a node still refers to the sheet: this counts renderers
    // that have property values, not references to the sheets.
    EXPECT_EQ(holders, BaseRenderer::GetCustomPropertiesHolderCount());
    EXPECT_EQ(5.0F, *held->GetFloatValue(held->FindProperty(glow, ShaderPropertySheet::kFloat)));
    // Comes after the last read through held. With the renderer gone, the queue's node is what
    // keeps that sheet alive, so the pointer must not be used past this call.
    queue.Cleanup();
}

TEST_F(RendererTest, GameObjectBoundsComeFromItsRendererAndZeroExtentMeansNone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        AABB box;
        bool present;
    };
    // Bounds count as missing when the extent equals zero on all three axes. Negative zero
    // compares equal to zero and so is missing too; NaN compares unequal to everything and so
    // counts as present, and 0.5 on a single axis is enough.
    const Case cases[] = {{AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true},
                          {AABB(Vector3f(5, 5, 5), Vector3f(0, 0, 0)), false},
                          {AABB(Vector3f(5, 5, 5), Vector3f(-0.0F, 0, -0.0F)), false},
                          {AABB(Vector3f(2, 0, 0), Vector3f(nan, 0, 0)), true},
                          {AABB(Vector3f(2, 0, 0), Vector3f(0, 0, 0.5F)), true}};
    BoxTestRenderer& renderer = MakeRenderer(true);
    renderer.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.box.m_Extent.x);
        renderer.m_Box = c.box;
        renderer.BoundsChanged();
        // Filled with nines beforehand, so that a zero box afterwards proves the function wrote
        // its output even though it returned false.
        AABB world(Vector3f(9, 9, 9), Vector3f(9, 9, 9)), local = world;
        EXPECT_EQ(c.present, CalculateWorldAABB(renderer.GetGameObject(), world));
        EXPECT_EQ(c.present, CalculateLocalAABB(renderer.GetGameObject(), local));
        if (!c.present)
        {
            EXPECT_EQ(AABB::zero, world);
            EXPECT_EQ(AABB::zero, local);
            continue;
        }
        // Local centre 2 plus position 10. This holds for the NaN extent as well, which must not
        // leak into the centre.
        EXPECT_EQ(Vector3f(12, 0, 0), world.m_Center);
        EXPECT_EQ(c.box.m_Center, local.m_Center) << "the renderer draws with its transform's matrix";
        EXPECT_EQ(Vector3f(12, 0, 0), CalculateWorldAABB(renderer.GetGameObject()).m_Center);
    }
    // Statically batched without a root, the renderer draws in world space: its local box seen from
    // the game object lies 10 to the left.
    renderer.m_Box = AABB(Vector3f(2, 0, 0), Vector3f(1, 2, 3));
    renderer.SetStaticBatchInfo(0, 1);
    renderer.TransformChanged(0);
    AABB local;
    ASSERT_TRUE(CalculateLocalAABB(renderer.GetGameObject(), local));
    // The world box is centred at x = 2 because the batched renderer ignores the position; taken
    // into the space of a game object at x = 10, that is 2 - 10 = -8.
    EXPECT_EQ(Vector3f(-8, 0, 0), local.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 3), local.m_Extent);
    EXPECT_EQ(Vector3f(2, 0, 0), CalculateWorldAABB(renderer.GetGameObject()).m_Center);
    // Reading the bounds brings the cached transform data and box up to date, so neither may still
    // be marked dirty afterwards.
    EXPECT_FALSE(renderer.IsTransformDirty() || renderer.IsBoundsDirty());

    GameObject& bare = CreateGameObjectWithHideFlags("Bare", true, 0, "Transform", nullptr);
    m_GameObjects.push_back(&bare);
    AABB none(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(CalculateWorldAABB(bare, none));
    EXPECT_EQ(AABB::zero, none);
    // The world query above has set the box to zero, so it is filled again; otherwise the local
    // query could pass without writing anything.
    none = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(CalculateLocalAABB(bare, none));
    EXPECT_EQ(AABB::zero, none);
}

TEST_F(RendererTest, CornerVerticesAreTheLocalBoxMovedByTheTransform)
{
    BoxTestRenderer& renderer = MakeRenderer(true);
    Transform& transform = *renderer.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(2, 1, 1));
    // On x the local box runs from 0 to 2. Scaling by 2 gives 0 to 4 and moving by 10 gives 10 to
    // 14, which are the two x values the corners may take.
    renderer.m_Box = AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    renderer.BoundsChanged();
    Vector3f corners[8];
    ASSERT_TRUE(CalculateAABBCornerVertices(renderer.GetGameObject(), corners));
    // Corner i is at the maximum on x with bit 0, on y with bit 1, on z with bit 2.
    EXPECT_EQ(Vector3f(10, -1, -1), corners[0]);
    EXPECT_EQ(Vector3f(14, -1, -1), corners[1]);
    EXPECT_EQ(Vector3f(10, 1, -1), corners[2]);
    EXPECT_EQ(Vector3f(14, 1, 1), corners[7]);

    // With no extent all eight corners fall together at 1 * 2 + 10 = 12. They are written even
    // though the result is false, so a caller has to go by the return value.
    renderer.m_Box = AABB(Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    renderer.BoundsChanged();
    EXPECT_FALSE(CalculateAABBCornerVertices(renderer.GetGameObject(), corners)) << "written, but no bounds";
    EXPECT_EQ(Vector3f(12, 0, 0), corners[5]);

    GameObject& bare = CreateGameObjectWithHideFlags("Bare", true, 0, "Transform", nullptr);
    m_GameObjects.push_back(&bare);
    // Without a renderer nothing is written at all, unlike the case of zero extent. The sevens
    // make any stray write visible.
    Vector3f untouched[8];
    for (Vector3f& v : untouched)
        v = Vector3f(7, 7, 7);
    EXPECT_FALSE(CalculateAABBCornerVertices(bare, untouched));
    for (const Vector3f& v : untouched)
        EXPECT_EQ(Vector3f(7, 7, 7), v);
}
// A skinned renderer is a renderer of the type registry, and its corners are those of its world box
// (computed from its bones or its local bounds in world space), not a local box moved again.
TEST_F(RendererTest, SkinnedRenderersAreRenderersWhoseCornersAreTheirWorldBox)
{
    EXPECT_TRUE(TypeOf<SkinnedMeshRenderer>()->IsDerivedFrom(TypeOf<Renderer>()));
    GameObject& go = CreateGameObjectWithHideFlags("Skinned", true, 0, "Transform", "SkinnedMeshRenderer", nullptr);
    m_GameObjects.push_back(&go);
    go.QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, 1));
    SkinnedMeshRenderer& skinned = *go.QueryComponent<SkinnedMeshRenderer>();
    // Looking up the base type must find the skinned renderer, since the bounds functions work
    // from the game object without naming a concrete renderer class.
    ASSERT_EQ(&skinned, go.QueryComponent<Renderer>());
    skinned.SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    Vector3f corners[8];
    ASSERT_TRUE(CalculateAABBCornerVertices(go, corners));
    Vector3f expected[8];
    skinned.GetWorldAABB().CalculateVertices(expected);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], corners[i]) << i;
    // If the world box had collapsed to a point, all corners would be equal and the loop above
    // could pass without proving anything.
    EXPECT_NE(expected[0], expected[7]) << "a box with extent";
}

// An older stored renderer: the component part, the switch and the shadow byte, nothing else.
struct StoredEarlyRenderer
{
    PPtr<GameObject> gameObject;
    bool enabled = false;
    // Wider than the two bits the renderer keeps, so reading it has to mask 7 down to 3.
    uint8_t castShadows = 7;

    // The layout carries the renderer's type name, so that it passes for an earlier form of the
    // same type.
    static const char* GetTypeString() { return "Renderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The field names must be spelled as in the renderer's own layout, because the safe reader
        // matches stored fields by name.
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(castShadows, "m_CastShadows");
        // Twelve bytes of reference and two single bytes make 14, padded here to 16.
        transfer.Align();
    }
};

TEST_F(RendererTest, StoredLayoutListsTheFieldsAndTheSafeReaderKeepsWhatALayoutLacks)
{
    BoxTestRenderer& source = MakeRenderer(true);
    TypeTree tree;
    // The cast makes the tree describe Renderer itself. The later writes and safe reads use the
    // same cast, so the tree and the bytes agree.
    GenerateTypeTree(static_cast<Renderer&>(source), tree, kNoTransferInstructionFlags);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t metaFlags; // without the align-after and aligned-child bits
        bool alignAfter;
    };
    const Field expected[] = {{"m_GameObject", "PPtr<GameObject>", 0x41, false},
                              {"m_Enabled", "bool", 0x1, false},
                              {"m_CastShadows", "UInt8", 0, false},
                              {"m_ReceiveShadows", "UInt8", 0x100, false},
                              {"m_MotionVectors", "UInt8", 0, false},
                              {"m_LightProbeUsage", "UInt8", 0, false},
                              {"m_ReflectionProbeUsage", "UInt8", 0, true},
                              {"m_LightmapIndex", "UInt16", 0x800001, false},
                              {"m_LightmapIndexDynamic", "UInt16", 0x800001, false},
                              {"m_LightmapTilingOffset", "Vector4f", 0x800001 | 0x200000, false},
                              {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001 | 0x200000, false},
                              {"m_Materials", "vector", 0, false},
                              {"m_StaticBatchInfo", "StaticBatchInfo", 0x1, false},
                              {"m_StaticBatchRoot", "PPtr<Transform>", 0x1, false},
                              {"m_ProbeAnchor", "PPtr<Transform>", 0, false},
                              {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 0, true},
                              {"m_SortingLayerID", "int", 0x1, false},
                              {"m_SortingOrder", "SInt16", 0x1, true}};
    size_t i = 0;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next(), ++i)
    {
        // Stops before the table is read past its end if the layout has gained a field. The count
        // after the loop catches the opposite case, a field that has gone missing.
        ASSERT_LT(i, std::size(expected)) << child.Name();
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(expected[i].name, child.Name());
        EXPECT_STREQ(expected[i].type, child.Type());
        // The two alignment bits are masked out so that the table can state a field's own flags;
        // the align-after bit, 0x4000, is checked separately on the next line.
        EXPECT_EQ(expected[i].metaFlags, child.GetNode()->m_MetaFlag & ~0xC000u);
        EXPECT_EQ(expected[i].alignAfter, (child.GetNode()->m_MetaFlag & 0x4000u) != 0);
    }
    EXPECT_EQ(std::size(expected), i);

    // Through the renderer's own layout every field comes back.
    source.SetMaterialCount(1);
    source.SetMaterial(PPtr<Material>(41), 0);
    source.SetCastShadows(2);
    source.SetLightmapIndexInt(9, kDynamicLightmap);
    source.SetSortingOrder(-3);
    BlockedBytes bytes(WriteStreamed<false>(static_cast<Renderer&>(source)));
    BoxTestRenderer& read = MakeRenderer(true, "Read");
    SafeBinaryRead reader;
    SafeReadInto(static_cast<Renderer&>(read), bytes, tree, kNoTransferInstructionFlags, reader);
    EXPECT_EQ(41, read.GetMaterial(0));
    EXPECT_EQ(2, read.GetCastShadows());
    EXPECT_EQ(9, read.GetLightmapIndex(kDynamicLightmap));
    EXPECT_EQ(-3, read.GetSortingOrder());

    // An older layout: the byte is masked to its width, absent fields keep their values.
    StoredEarlyRenderer early;
    // Set to the reading renderer's own game object, because the transfer overwrites this
    // reference too and the component should stay attached where it is.
    early.gameObject = PPtr<GameObject>(read.GetGameObject().GetInstanceID());
    const TypeTree earlyTree = StoredLayoutOf(early);
    BlockedBytes earlyBytes(WriteStreamed<false>(early));
    SafeBinaryRead earlyReader;
    SafeReadInto(static_cast<Renderer&>(read), earlyBytes, earlyTree, kNoTransferInstructionFlags, earlyReader);
    // The renderer was enabled and had cast shadows at 2, so false here and 3 below show that the
    // fields present were read. The values 41, 9 and -3 can only be left from the first read,
    // since the older layout does not contain them.
    EXPECT_FALSE(read.GetEnabled());
    EXPECT_EQ(3, read.GetCastShadows());
    EXPECT_EQ(41, read.GetMaterial(0));
    EXPECT_EQ(9, read.GetLightmapIndex(kDynamicLightmap));
    EXPECT_EQ(-3, read.GetSortingOrder());
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}
} // namespace
