// The UI classes' stored forms and the values a canvas takes from its root and its sorting parent,
// the canvas renderer's pending changes, and the canvas group's clamped alpha, broadcast and nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIGeometry.h"
#include "Tests/Support/LogCapture.h"

// Counts the group announcements that reach its game object.
class GroupListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(GroupListener, Tavlo::Component)
public:
    GroupListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void InitializeClass()
    {
        if (MessageIdentifier::kCanvasGroupChanged.messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<GroupListener>(), MessageIdentifier::kCanvasGroupChanged,
                [](void* receiver, int, MessageData&) { ++static_cast<GroupListener*>(receiver)->m_Heard; }, nullptr);
    }
    int m_Heard = 0;
};
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(GroupListener, "GroupListener", "", 1600, kClassNone, &GroupListener::InitializeClass,
                                 nullptr, nullptr);

namespace
{
const testing::Environment* const s_UIEnvironment =
    testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment(TestMessages::kResolved));

class UIComponentTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyObjectHighLevel(*it);
        if (m_Material != nullptr)
            DestroySingleObject(m_Material);
        // The built-in textures the canvases' draws made on demand.
        builtintex::CleanupBuiltinTextures();
    }
    // An element of the canvas with one material slot holding a loaded material.
    UI::CanvasRenderer& NewElement(UI::Canvas& canvas)
    {
        if (m_Material == nullptr)
            m_Material =
                static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        UI::CanvasRenderer& renderer =
            *NewObject("Element", &canvas.GetGameObject(), "CanvasRenderer").QueryComponent<UI::CanvasRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material, 0);
        return renderer;
    }
    GameObject& NewObject(const char* name, GameObject* parent, const char* c1 = nullptr, const char* c2 = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", c1, c2, nullptr);
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        else
            m_Roots.push_back(&go);
        return go;
    }
    UI::Canvas& NewCanvas(const char* name, GameObject* parent = nullptr)
    {
        return *NewObject(name, parent, "Canvas").QueryComponent<UI::Canvas>();
    }

    std::vector<GameObject*> m_Roots;
    Material* m_Material = nullptr;
};

TEST_F(UIComponentTest, ACanvasStoresItsElevenFieldsInOrderAndReadsThemBack)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    EXPECT_EQ(UI::Canvas::kWorldSpace, canvas.GetStoredRenderMode());
    EXPECT_EQ(100.0F, canvas.GetPlaneDistance());
    EXPECT_TRUE(canvas.GetReceivesEvents());
    EXPECT_EQ(1.0F, canvas.GetScaleFactor());
    EXPECT_EQ(100.0F, canvas.GetReferencePixelsPerUnit());

    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas.SetPlaneDistance(42.5F);
    canvas.SetPixelPerfect(true);
    canvas.SetOverridePixelPerfect(true);
    canvas.SetSortingBucketNormalizedSize(0.25F);
    canvas.SetSortingOrder(-7);
    canvas.SetTargetDisplay(3);
    const std::vector<uint8_t> bytes = TransferTest::Write(canvas);
    // Mode, camera reference, plane distance, four flags, bucket size, then layer, order and display.
    ASSERT_GE(bytes.size(), 27u);
    const uint8_t* end = bytes.data() + bytes.size();
    const float bucket = 0.25F;
    const float plane = 42.5F;
    const int16_t order = -7;
    EXPECT_EQ(0, memcmp(end - 7, "\0\0\0\0", 4)); // the layer identifier
    EXPECT_EQ(0, memcmp(end - 3, &order, 2));
    EXPECT_EQ(3, int8_t(end[-1]));
    EXPECT_EQ(0, memcmp(end - 11, &bucket, 4));
    EXPECT_EQ(
        0, memcmp(end - 15, "\1\1\0\1", 4)); // pixel perfect, receives events, override sorting, override pixel perfect
    EXPECT_EQ(0, memcmp(end - 19, &plane, 4));

    UI::Canvas& read = NewCanvas("Copy");
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(UI::Canvas::kScreenSpaceOverlay, read.GetStoredRenderMode());
    EXPECT_EQ(42.5F, read.GetPlaneDistance());
    EXPECT_TRUE(read.GetOverridePixelPerfect());
    EXPECT_EQ(0.25F, read.GetStoredSortingBucketNormalizedSize());
    EXPECT_EQ(-7, read.GetSortingOrder());
    EXPECT_EQ(3, read.GetTargetDisplay());
    EXPECT_EQ(bytes, TransferTest::Write(read));
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(
            TransferTest::Read(NewCanvas("Cut"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length))))
            << length;
}

TEST_F(UIComponentTest, ANestedCanvasTakesModeScaleAndDisplayFromItsRootAndSortingFromItsOverrider)
{
    UI::Canvas& root = NewCanvas("Root");
    UI::Canvas& middle = NewCanvas("Middle", &root.GetGameObject());
    UI::Canvas& inner = NewCanvas("Inner", &middle.GetGameObject());
    ASSERT_EQ(&middle, inner.GetParentCanvas());
    ASSERT_EQ(&root, &inner.GetRootCanvas());

    // Camera mode without a camera is drawn as an overlay, for the root and every canvas below it.
    inner.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    EXPECT_EQ(UI::Canvas::kScreenSpaceCamera, root.GetStoredRenderMode());
    EXPECT_EQ(UI::Canvas::kWorldSpace, inner.GetStoredRenderMode());
    EXPECT_EQ(UI::Canvas::kScreenSpaceOverlay, inner.GetRenderMode());
    root.SetTargetDisplay(2);
    inner.SetTargetDisplay(5); // a nested canvas has no display of its own
    EXPECT_EQ(2, inner.GetTargetDisplay());

    // The scale factor goes to the root: a NaN is ignored, 0 is raised to the minimum.
    inner.SetScaleFactor(2.5F);
    EXPECT_EQ(2.5F, root.GetScaleFactor());
    inner.SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(2.5F, middle.GetScaleFactor());
    inner.SetScaleFactor(0.0F);
    EXPECT_EQ(0.0001F, inner.GetScaleFactor());

    // Sorting: 70000 keeps its low 16 bits; nested canvases that do not override follow up the chain.
    root.SetSortingOrder(70000);
    EXPECT_EQ(4464, inner.GetSortingOrder());
    inner.SetSortingOrder(9);
    EXPECT_EQ(4464, inner.GetSortingOrder());
    middle.SetOverrideSorting(true);
    middle.SetSortingOrder(-3);
    EXPECT_EQ(-3, inner.GetSortingOrder());
    EXPECT_EQ(4464, root.GetSortingOrder());
    root.SetOverrideSorting(true); // a root has nothing to override
    EXPECT_FALSE(root.GetOverrideSorting());

    // Pixel perfect comes from the nearest canvas that overrides it, else the root.
    root.SetPixelPerfect(true);
    EXPECT_TRUE(inner.GetPixelPerfect());
    middle.SetOverridePixelPerfect(true);
    EXPECT_FALSE(inner.GetPixelPerfect());

    // The bucket size is the root's, 0.1 while it is 0, kept within [0, 1].
    EXPECT_FLOAT_EQ(0.1F, inner.GetSortingBucketNormalizedSize());
    inner.SetSortingBucketNormalizedSize(0.5F);
    EXPECT_FLOAT_EQ(0.1F, inner.GetSortingBucketNormalizedSize());
    root.SetSortingBucketNormalizedSize(3.0F);
    EXPECT_EQ(1.0F, inner.GetSortingBucketNormalizedSize());
    root.SetSortingBucketNormalizedSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(0.1F, inner.GetSortingBucketNormalizedSize());
    root.GetGameObject().QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(300.0F, 1920.0F));
    EXPECT_EQ(192, root.CalculateMinBucketSize());
    root.GetGameObject().QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(0.0F, 0.0F));
    EXPECT_EQ(1, root.CalculateMinBucketSize());

    // Moved out from under its parent, a canvas becomes a root of its own.
    inner.GetGameObject().QueryComponentTransform()->SetParent(nullptr);
    m_Roots.push_back(&inner.GetGameObject());
    EXPECT_EQ(nullptr, inner.GetParentCanvas());
    EXPECT_EQ(UI::Canvas::kWorldSpace, inner.GetRenderMode());
}

// A damaged level may destroy a nested canvas without deactivating it: sorting with its parent or
// on its own, it leaves the parent's list and the manager's before it goes.
TEST_F(UIComponentTest, ACanvasDestroyedWithoutDeactivationLeavesTheListsThatHeldIt)
{
    UI::Canvas& root = NewCanvas("Root");
    const auto contains = [](const auto& list, const UI::Canvas* canvas) {
        return std::find(list.begin(), list.end(), canvas) != list.end();
    };
    for (bool ownSorting : {false, true})
    {
        UI::Canvas& inner = NewCanvas("Inner", &root.GetGameObject());
        inner.SetOverrideSorting(ownSorting);
        ASSERT_EQ(&root, inner.GetParentCanvas());
        ASSERT_EQ(!ownSorting, contains(root.GetNestedCanvases(), &inner));
        ASSERT_EQ(ownSorting, contains(UI::GetCanvasManager()->GetCanvasList(), &inner));
        GameObject::RemoveComponentFromGameObjectInternal(inner);
        UnloadObject(&inner);
        EXPECT_FALSE(contains(root.GetNestedCanvases(), &inner)) << ownSorting;
        EXPECT_FALSE(contains(UI::GetCanvasManager()->GetCanvasList(), &inner)) << ownSorting;
    }
}

// Pixel snapping: points of an element land on half units of a canvas scaled by 2, measured from
// its rectangle's origin, and go back into the element's own space.
TEST_F(UIComponentTest, PixelAdjustmentSnapsToThePixelPerfectCanvasesGridAndBack)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    // Made first: a child parented below the scaled canvas would keep its world scale.
    GameObject& element = NewObject("Element", &canvas.GetGameObject());
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0F);
    UI::RectTransform& canvasRect = *canvas.GetGameObject().QueryComponent<UI::RectTransform>();
    canvasRect.SetPivot(Vector2f(0.0F, 0.0F));
    canvasRect.SetSizeDelta(Vector2f(200.0F, 100.0F));
    UI::RectTransform& elementRect = *element.QueryComponent<UI::RectTransform>();
    canvasRect.UpdatePosAndRectRecursive(false);
    const Transform* transform = element.QueryComponentTransform();
    const auto adjust = [&](float x) { return UI::PixelAdjustPoint(Vector2f(x, 0.3F), transform, &canvas); };

    // Not pixel perfect yet: unchanged.
    EXPECT_EQ(10.3F, adjust(10.3F).x);
    canvas.SetPixelPerfect(true);
    EXPECT_FLOAT_EQ(10.5F, adjust(10.3F).x);
    EXPECT_FLOAT_EQ(10.0F, adjust(10.2F).x);
    EXPECT_FLOAT_EQ(0.5F, adjust(10.3F).y);
    // The grid is the canvas's: an element a quarter unit along has its points a quarter off it.
    element.QueryComponentTransform()->SetLocalPosition(Vector3f(0.25F, 0.0F, 0.0F));
    EXPECT_FLOAT_EQ(10.25F, adjust(10.3F).x);
    // Measured from the rectangle's origin, which the pivot moves.
    canvasRect.SetPivot(Vector2f(0.5F, 0.5F));
    canvasRect.SetSizeDelta(Vector2f(200.5F, 100.0F)); // the rectangle now starts at x -100.25
    canvasRect.UpdatePosAndRect();
    EXPECT_FLOAT_EQ(10.5F, adjust(10.3F).x);
    element.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0F, 0.0F, 0.0F));

    canvasRect.SetSizeDelta(Vector2f(200.0F, 100.0F));
    canvasRect.UpdatePosAndRect();
    elementRect.SetSizeDelta(Vector2f(10.3F, 4.2F)); // (-5.15, -2.1) to (5.15, 2.1)
    elementRect.UpdatePosAndRect();
    const Rectf snapped = UI::PixelAdjustRect(&elementRect, &canvas);
    EXPECT_FLOAT_EQ(-5.0F, snapped.x);
    EXPECT_FLOAT_EQ(-2.0F, snapped.y);
    EXPECT_FLOAT_EQ(10.0F, snapped.width);
    EXPECT_FLOAT_EQ(4.0F, snapped.height);
    const Rectf none = UI::PixelAdjustRect(nullptr, &canvas);
    EXPECT_EQ(0.0F, none.width);
    EXPECT_EQ(0.0F, none.x);

    // A canvas in the world has no pixel grid; nor has a missing canvas.
    canvas.SetRenderMode(UI::Canvas::kWorldSpace);
    EXPECT_EQ(10.3F, adjust(10.3F).x);
    EXPECT_FLOAT_EQ(-5.15F, UI::PixelAdjustRect(&elementRect, &canvas).x);
    EXPECT_EQ(10.3F, UI::PixelAdjustPoint(Vector2f(10.3F, 0.0F), transform, nullptr).x);
}

TEST_F(UIComponentTest, ARendererRecordsEachChangeAsPendingFlagsAndGuardsItsMaterialSlots)
{
    UI::CanvasRenderer& renderer =
        *NewObject("Element", nullptr, "CanvasRenderer").QueryComponent<UI::CanvasRenderer>();
    renderer.ClearDirtyFlags();
    const ColorRGBAf white(1.0F, 1.0F, 1.0F, 1.0F);
    EXPECT_EQ(white.a, renderer.GetColor().a);
    // The colour marks even when it is the one already stored.
    renderer.SetColor(white);
    EXPECT_EQ(UI::CanvasRenderer::kSyncColor | UI::CanvasRenderer::kBatchDirty, renderer.GetDirtyFlags());
    renderer.ClearDirtyFlags();

    renderer.SetMaterialCount(-4);
    EXPECT_EQ(0, renderer.GetMaterialCount());
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    renderer.SetMaterialCount(2);
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(0x808, renderer.GetDirtyFlags());
    renderer.ClearDirtyFlags();
    renderer.SetMaterial(nullptr, 1); // the slot already refers to nothing
    renderer.SetMaterial(nullptr, 2);
    renderer.SetMaterial(nullptr, -1);
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    EXPECT_EQ(nullptr, renderer.GetMaterial(2));

    renderer.EnableRectClipping(Rectf(1, 2, 3, 4));
    EXPECT_EQ(0x810, renderer.GetDirtyFlags());
    renderer.ClearDirtyFlags();
    renderer.EnableRectClipping(Rectf(1, 2, 3, 4));
    renderer.SetShouldCull(false);
    renderer.SetTexture(nullptr);
    EXPECT_EQ(0, renderer.GetDirtyFlags());
    renderer.DisableRectClipping();
    renderer.SetShouldCull(true);
    EXPECT_EQ(0xa10, renderer.GetDirtyFlags());
    // Only the component is stored.
    UI::CanvasRenderer& copy = *NewObject("Copy", nullptr, "CanvasRenderer").QueryComponent<UI::CanvasRenderer>();
    const std::vector<uint8_t> bytes = TransferTest::Write(renderer);
    ASSERT_TRUE(TransferTest::Read(copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(copy));
}

// An element's mesh data, changed by a script after its canvas rebuilt (without a device the batches
// are completed only at the next rebuild), was freed and then taken hold of and let go again by the
// canvas: the canvas holds what its batches read from the rebuild on.
TEST_F(UIComponentTest, ACanvasHoldsTheMeshDataItsBatchesReadUntilItsNextRebuild)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    UI::CanvasRenderer& renderer = NewElement(canvas);
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 10, 0)};
    const uint16_t triangle[3] = {0, 1, 2};
    mesh.SetVertices(positions, 3);
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    renderer.SetMesh(&mesh);
    canvas.UpdateBatches(false);
    ASSERT_EQ(1u, canvas.GetBatchRebuildCount());

    SharedMeshData* read = mesh.AcquireSharedMeshData();
    // The element's next text: the mesh takes a record of its own, and the renderer lets go of the old.
    const Vector3f moved[3] = {Vector3f(5, 0, 0), Vector3f(15, 0, 0), Vector3f(5, 10, 0)};
    mesh.SetVertices(moved, 3);
    renderer.SetMesh(&mesh);
    EXPECT_EQ(3u, read->GetRefCount()) << "the element's instruction and the batches hold it until the next sync";
    canvas.UpdateBatches(false);
    EXPECT_EQ(2u, canvas.GetBatchRebuildCount());
    EXPECT_EQ(1u, read->GetRefCount()) << "the canvas holds what it read after its next rebuild";
    read->Release();
    renderer.SetMesh(nullptr);
    DestroySingleObject(&mesh);
}

// The canvas keeps one instruction per element draw, in hierarchy order (a second draw after the
// element's children), that only the element's own syncs rewrite; a renderer that goes leaves its
// instruction without mesh data until the next order rebuild closes the list.
TEST_F(UIComponentTest, ACanvasKeepsAnInstructionPerElementDrawThatItsElementsSyncsRewrite)
{
    Mesh& quad = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0), Vector3f(0, 10, 0)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    quad.SetVertices(positions, 4);
    ASSERT_TRUE(quad.SetIndices(indices, 6, 0, kPrimitiveTriangles));
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& a = NewElement(canvas);
    UI::CanvasRenderer& b = NewElement(canvas);
    b.SetHasPopInstruction(true);
    b.SetPopMaterialCount(1);
    b.SetPopMaterial(m_Material, 0);
    GameObject& childObject = NewObject("Child", &b.GetGameObject(), "CanvasRenderer");
    UI::CanvasRenderer& c = *childObject.QueryComponent<UI::CanvasRenderer>();
    c.SetMaterialCount(1);
    c.SetMaterial(m_Material, 0);
    for (UI::CanvasRenderer* element : {&a, &b, &c})
        element->SetMesh(&quad);
    canvas.UpdateBatches(false);

    const UI::CanvasData& data = canvas.GetCanvasData();
    ASSERT_EQ(4u, data.instructions.size());
    ASSERT_EQ(4u, data.handles.size());
    const UI::CanvasHandle* handles[4] = {&a.GetHandle(), &b.GetHandle(), &c.GetHandle(), &b.GetPopHandle()};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(&data, handles[i]->canvasData);
        EXPECT_EQ(i, handles[i]->instructionIndex);
        EXPECT_EQ(i, handles[i]->handleIndex);
        EXPECT_EQ(i, handles[i]->absoluteDepth);
        EXPECT_EQ(handles[i], data.handles[size_t(i)]);
        EXPECT_EQ(a.GetMeshData(), data.instructions[size_t(i)].meshData);
        EXPECT_EQ(1, data.instructions[size_t(i)].materialCount);
    }
    EXPECT_EQ(16u, data.potentialVertexCount) << "the second draw counts twice";
    EXPECT_EQ(24u, data.potentialIndexCount);
    EXPECT_EQ(16u, canvas.GetWrittenVertexCount());

    canvas.UpdateBatches(false);
    EXPECT_EQ(1u, canvas.GetBatchRebuildCount()) << "nothing changed";
    a.SetColor(ColorRGBAf(1, 0, 0, 1));
    c.SetShouldCull(true);
    canvas.UpdateBatches(false);
    EXPECT_EQ(2u, canvas.GetBatchRebuildCount());
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), data.instructions[0].color);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), data.instructions[1].color);
    EXPECT_TRUE(data.instructions[2].cull);
    EXPECT_EQ(12u, data.potentialVertexCount) << "a culled element counts nothing";
    EXPECT_EQ(12u, canvas.GetWrittenVertexCount());

    // The child goes: its instruction stays, without mesh data, until the order is rebuilt.
    DestroyObjectHighLevel(&childObject);
    EXPECT_EQ(4u, data.instructions.size());
    EXPECT_EQ(nullptr, data.instructions[2].meshData);
    EXPECT_EQ(nullptr, data.handles[2]);
    EXPECT_NE(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
    canvas.UpdateBatches(false);
    ASSERT_EQ(3u, data.instructions.size());
    EXPECT_EQ(2, b.GetPopHandle().instructionIndex);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), data.instructions[0].color) << "a rebuilt list syncs every field again";
    EXPECT_EQ(12u, data.potentialVertexCount);

    for (UI::CanvasRenderer* element : {&a, &b})
        element->SetMesh(nullptr);
    DestroySingleObject(&quad);
}

// A flat element (a line of vertices) covers no area: dropped on a screen canvas, drawn in the
// world. An empty sub-mesh is dropped everywhere.
TEST_F(UIComponentTest, AnElementWithoutAreaDrawsOnlyOnAWorldCanvasAndAnEmptySubMeshNowhere)
{
    Mesh& line = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(5, 0, 0)};
    const uint16_t triangle[3] = {0, 1, 2};
    line.SetVertices(positions, 3);
    ASSERT_TRUE(line.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    Mesh& empty = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    empty.SetVertices(positions, 3);
    ASSERT_TRUE(empty.SetIndices(triangle, 0, 0, kPrimitiveTriangles));
    for (const int mode : {int(UI::Canvas::kScreenSpaceOverlay), int(UI::Canvas::kWorldSpace)})
        for (Mesh* mesh : {&line, &empty})
        {
            UI::Canvas& canvas = NewCanvas("Canvas");
            canvas.SetRenderMode(mode);
            UI::CanvasRenderer& renderer = NewElement(canvas);
            renderer.SetMesh(mesh);
            canvas.UpdateBatches(false);
            const uint32_t expected = mode == UI::Canvas::kWorldSpace && mesh == &line ? 3u : 0u;
            EXPECT_EQ(expected, canvas.GetWrittenVertexCount())
                << "mode " << mode << (mesh == &line ? " line" : " empty");
            renderer.SetMesh(nullptr);
        }
    DestroySingleObject(&line);
    DestroySingleObject(&empty);
}

// A draw whose slot names no material, or one that is no longer loaded, is dropped, as is one
// beyond the element's material count; the element's other slots still draw.
TEST_F(UIComponentTest, ADrawWithoutALoadedMaterialIsDropped)
{
    Mesh& quads = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0), Vector3f(0, 10, 0)};
    const uint16_t first[3] = {0, 1, 2}, second[3] = {0, 2, 3};
    quads.SetVertices(positions, 4);
    quads.SetSubMeshCount(2);
    ASSERT_TRUE(quads.SetIndices(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(quads.SetIndices(second, 3, 1, kPrimitiveTriangles));
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& renderer = NewElement(canvas);
    renderer.SetMesh(&quads);
    Material* gone =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The first sub-mesh spans vertices 0-2, the second 0-3.
    const auto vertices = [&]
    {
        canvas.UpdateBatches(false);
        return canvas.GetWrittenVertexCount();
    };
    EXPECT_EQ(3u, vertices()) << "one slot: the second sub-mesh has no material";
    renderer.SetMaterialCount(2);
    EXPECT_EQ(3u, vertices()) << "an empty second slot";
    renderer.SetMaterial(gone, 1);
    EXPECT_EQ(7u, vertices());
    DestroySingleObject(gone);
    renderer.SetColor(ColorRGBAf(1, 1, 1, 0.5F)); // the element changed: its canvas rebuilds
    EXPECT_EQ(3u, vertices()) << "a destroyed material";
    renderer.SetMaterial(nullptr, 0);
    EXPECT_EQ(0u, vertices());
    renderer.SetMesh(nullptr);
    DestroySingleObject(&quads);
}

// 2048 overlapping elements of three materials, one with a second material slot and every tenth
// transparent, expanded in blocks of at least 1024 on 1, 2 and 8 workers: the batches and the
// vertices and indices written from them are the same bytes as without workers, in one block.
TEST_F(UIComponentTest, CanvasesBatchAlikeOnOneTwoAndEightWorkers)
{
    Mesh& quads = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0), Vector3f(0, 10, 0)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 200),
                                   ColorRGBA32(0, 0, 255, 128), ColorRGBA32(188, 188, 188, 128)};
    const uint16_t first[3] = {0, 1, 2}, second[3] = {0, 2, 3};
    quads.SetVertices(positions, 4);
    quads.SetColors(colors, 4);
    quads.SetSubMeshCount(2);
    ASSERT_TRUE(quads.SetIndices(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(quads.SetIndices(second, 3, 1, kPrimitiveTriangles));
    std::vector<Material*> materials;
    for (int i = 0; i < 3; ++i)
        materials.push_back(
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault)));

    const auto run = [&](int workers, int elements, int& blocks)
    {
        DestroyJobSystem();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        UI::Canvas& canvas = NewCanvas("Canvas");
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        for (int i = 0; i < elements; ++i)
        {
            UI::CanvasRenderer& renderer = NewElement(canvas);
            renderer.GetGameObject().QueryComponentTransform()->SetLocalPosition(
                Vector3f(float(i % 64) * 8.0F, float(i / 64) * 7.0F, 0.0F));
            renderer.SetMaterial(materials[size_t(i * 7 % 3)], 0);
            // Every tenth is transparent: its entry is dropped and the later ones move up.
            renderer.SetColor(ColorRGBAf(1.0F, float(i % 5) / 4.0F, 1.0F, i % 10 == 3 ? 0.0F : 1.0F));
            if (i == 1500)
            {
                renderer.SetMaterialCount(2);
                renderer.SetMaterial(materials[2], 1);
            }
            renderer.SetMesh(&quads);
        }
        canvas.UpdateBatches(false);
        const UI::Batches& batches = canvas.GetBatches();
        std::vector<uint8_t> bytes;
        const auto add = [&bytes](const void* data, size_t size)
        { bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
        for (const UI::Batch& batch : batches.batches)
        {
            add(&batch.material, sizeof batch.material);
            add(&batch.firstSubBatch, sizeof batch.firstSubBatch);
            add(&batch.subBatchCount, sizeof batch.subBatchCount);
        }
        for (int i = 0; i < batches.subBatchCount; ++i)
            add(&batches.subBatches[size_t(i)].drawRange, sizeof(DrawBuffersRange));
        uint32_t count = 0;
        const UI::TransformGeometryInstruction* geometry = canvas.GetGeometryInstructions(count);
        std::vector<UI::UIVertex> vertices(canvas.GetWrittenVertexCount());
        const size_t transparent = size_t(elements + 6) / 10;
        EXPECT_EQ((size_t(elements) - transparent) * 3 + (elements > 1500 ? 4 : 0), vertices.size());
        std::vector<uint16_t> indices(size_t(elements + 1) * 6);
        EXPECT_TRUE(UI::WriteUIGeometry(geometry, count, vertices.data(), vertices.size(), indices.data(),
                                        indices.size(), false));
        add(vertices.data(), vertices.size() * sizeof(UI::UIVertex));
        add(indices.data(), indices.size() * sizeof(uint16_t));
        blocks = canvas.GetExpansionBlockCount();
        GameObject* root = &canvas.GetGameObject();
        m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), root));
        DestroyObjectHighLevel(root);
        return bytes;
    };
    int blocks = 0;
    const std::vector<uint8_t> reference = run(0, 2048, blocks);
    EXPECT_EQ(1, blocks);
    // The drawn elements' first sub-meshes (vertices 0-2) and the one second (0-3).
    EXPECT_GT(reference.size(), (1843U * 3 + 4) * sizeof(UI::UIVertex));
    for (int workers : {1, 2, 8})
    {
        EXPECT_EQ(reference, run(workers, 2048, blocks)) << workers << " workers";
        EXPECT_EQ(2, blocks) << workers << " workers";
    }
    run(2, 1000, blocks);
    EXPECT_EQ(1, blocks);
    DestroyJobSystem();
    for (Material* material : materials)
        DestroySingleObject(material);
    DestroySingleObject(&quads);
}

TEST_F(UIComponentTest, AGroupClampsItsAlphaAnnouncesChangesToItsBranchAndNestsWithOthers)
{
    GameObject& top = NewObject("Top", nullptr, "CanvasGroup");
    GameObject& inner = NewObject("Inner", &top, "CanvasGroup");
    GameObject& element = NewObject("Element", &inner, "GroupListener");
    UI::CanvasGroup& outerGroup = *top.QueryComponent<UI::CanvasGroup>();
    UI::CanvasGroup& innerGroup = *inner.QueryComponent<UI::CanvasGroup>();
    GroupListener& heard = *element.QueryComponent<GroupListener>();
    heard.m_Heard = 0;

    outerGroup.SetAlpha(1.5F); // differs from 1, clamped back to 1, still announced
    EXPECT_EQ(1.0F, outerGroup.GetAlpha());
    EXPECT_EQ(1, heard.m_Heard);
    outerGroup.SetAlpha(1.0F);
    EXPECT_EQ(1, heard.m_Heard);
    outerGroup.SetAlpha(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.0F, outerGroup.GetAlpha());
    outerGroup.SetAlpha(0.5F);
    innerGroup.SetAlpha(0.5F);
    EXPECT_EQ(4, heard.m_Heard);

    Transform& leaf = *element.QueryComponentTransform();
    EXPECT_FLOAT_EQ(0.25F, UI::CalculateNestedAlpha(leaf, nullptr, 1.0F));
    // The walk stops before the given transform and multiplies in the parent's alpha there.
    EXPECT_FLOAT_EQ(0.2F, UI::CalculateNestedAlpha(leaf, top.QueryComponentTransform(), 0.4F));
    innerGroup.SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(0.5F, UI::CalculateNestedAlpha(leaf, nullptr, 0.4F));
    innerGroup.SetIgnoreParentGroups(false);

    // A disabled group counts as absent and stores without announcing.
    const int before = heard.m_Heard;
    innerGroup.SetEnabled(false);
    EXPECT_EQ(before + 1, heard.m_Heard); // leaving the manager tells the branch once
    innerGroup.SetAlpha(0.1F);
    EXPECT_EQ(before + 1, heard.m_Heard);
    EXPECT_FLOAT_EQ(0.5F, UI::CalculateNestedAlpha(leaf, nullptr, 1.0F));

    // The stored form: alpha and three flags, aligned; an alpha outside [0, 1] read from a file is
    // clamped by the consistency check.
    UI::CanvasGroup& read = *NewObject("Read", nullptr, "CanvasGroup").QueryComponent<UI::CanvasGroup>();
    std::vector<uint8_t> bytes = TransferTest::Write(read);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 4, "\1\1\0\0", 4));
    const float stored = 7.0F;
    memcpy(bytes.data() + bytes.size() - 8, &stored, 4);
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(7.0F, read.GetAlpha());
    read.CheckConsistency();
    EXPECT_EQ(1.0F, read.GetAlpha());
}

namespace
{
Mesh& NewQuad(float size)
{
    Mesh& quad = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(size, 0, 0), Vector3f(size, size, 0),
                                   Vector3f(0, size, 0)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    quad.SetVertices(positions, 4);
    EXPECT_TRUE(quad.SetIndices(indices, 6, 0, kPrimitiveTriangles));
    return quad;
}
} // namespace

// What a transform change asks the element to rewrite: a move rewrites transform, rectangles and
// clipping and rebuilds the batches; a move the canvas made itself keeps the batches (once, and only
// on a canvas that is not pixel perfect); a sibling-order or parent change rebuilds the canvas's list
// instead, or the element's own writes when no canvas holds it.
TEST_F(UIComponentTest, ATransformChangeMarksWhatTheElementMustRewrite)
{
    constexpr uint16_t kMoved = 0x813, kMovedByCanvas = 0x013;
    struct Case
    {
        const char* name;
        bool pixelPerfect;
        bool ignoreNext;
        int mask;
        uint16_t flags;
        bool orderDirty;
    } const cases[] = {
        {"moved", false, false, 0x01, kMoved, false},
        {"rotated and scaled", false, false, 0x0A, kMoved, false},
        {"moved by the canvas", false, true, 0x11, kMovedByCanvas, false},
        {"moved by the canvas, pixel perfect", true, true, 0x11, kMoved, false},
        {"ignore set, but not from an ancestor", false, true, 0x01, kMoved, false},
        {"sibling order", false, false, 0x100, 0, true},
        {"parent", false, false, 0x40, 0, true},
    };
    Mesh& quad = NewQuad(10.0F);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UI::Canvas& canvas = NewCanvas("Canvas");
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        canvas.SetPixelPerfect(c.pixelPerfect);
        UI::CanvasRenderer& element = NewElement(canvas);
        element.SetMesh(&quad);
        canvas.UpdateBatches(false);
        ASSERT_EQ(&canvas.GetCanvasData(), element.GetHandle().canvasData);
        ASSERT_EQ(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
        element.ClearDirtyFlags();
        if (c.ignoreNext)
            element.SetNextTransformChangedTriggeredByCanvas();
        element.OnTransformChanged(c.mask);
        EXPECT_EQ(c.flags, element.GetDirtyFlags());
        EXPECT_EQ(c.orderDirty, (canvas.GetDirtyFlags() & UI::kCanvasOrderDirty) != 0);
        // The ignore flag is spent by the first change.
        element.ClearDirtyFlags();
        element.OnTransformChanged(0x11);
        EXPECT_EQ(kMoved, element.GetDirtyFlags());
        element.SetMesh(nullptr);
        DestroyObjectHighLevel(m_Roots.back());
        m_Roots.pop_back();
    }
    // Outside any canvas a new parent leaves the element to rewrite itself.
    UI::CanvasRenderer& loose = *NewObject("Loose", nullptr, "CanvasRenderer").QueryComponent<UI::CanvasRenderer>();
    loose.ClearDirtyFlags();
    loose.OnTransformChanged(0x40);
    EXPECT_EQ(kMoved, loose.GetDirtyFlags());
    EXPECT_EQ(0, loose.GetSyncFlag());
    DestroySingleObject(&quad);
}

// The element's box reaches its instruction as the mesh's local bounds, their box in canvas space
// and the two rectangles sorting compares; an element turned out of the canvas plane is not flat. A
// change that preserves the batches rewrites the instruction without a rebuild.
TEST_F(UIComponentTest, AnElementsBoundsReachItsInstructionAndAPreservingChangeKeepsTheBatches)
{
    Mesh& quad = NewQuad(10.0F);
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& element = NewElement(canvas);
    element.SetMesh(&quad);
    EXPECT_EQ(Vector3f(0, 0, 0), element.GetLocalBounds().m_Min);
    EXPECT_EQ(Vector3f(10, 10, 0), element.GetLocalBounds().m_Max);
    Transform& transform = *element.GetGameObject().QueryComponentTransform();
    transform.SetLocalPosition(Vector3f(5, 0, 0));
    canvas.UpdateBatches(false);
    EXPECT_EQ(UI::CanvasRenderer::kSyncMain, element.GetSyncFlag());
    const UI::CanvasData& data = canvas.GetCanvasData();
    ASSERT_EQ(1u, data.instructions.size());
    const UI::UIInstruction& drawn = data.instructions[0];
    EXPECT_EQ(Vector3f(10, 10, 0), drawn.localBounds.m_Max);
    EXPECT_EQ(Vector3f(5, 0, 0), drawn.canvasBounds.m_Min);
    EXPECT_EQ(Vector3f(15, 10, 0), drawn.canvasBounds.m_Max);
    EXPECT_EQ(Vector4f(5, 0, -15, -10), drawn.worldRect);
    EXPECT_EQ(Vector4f(15, 10, -5, 0), drawn.worldRectNegated);
    EXPECT_TRUE(drawn.isFlat);

    transform.SetLocalRotation(EulerToQuaternion(Vector3f(0.0F, 0.5F * float(M_PI), 0.0F)));
    canvas.UpdateBatches(false);
    EXPECT_FALSE(drawn.isFlat) << "turned a quarter about y, the quad spans 10 in z";
    const uint32_t rebuilds = canvas.GetBatchRebuildCount();

    // Rewrites that keep the batches, then the same ones that do not.
    element.DirtySyncTypeFlagPreservingBatch(UI::CanvasRenderer::kSyncTransform | UI::CanvasRenderer::kSyncWorldRect);
    EXPECT_EQ(0x003, element.GetDirtyFlags());
    canvas.UpdateBatches(false);
    EXPECT_EQ(rebuilds, canvas.GetBatchRebuildCount());
    element.DirtySyncTypeFlag(UI::CanvasRenderer::kSyncTransform | UI::CanvasRenderer::kSyncWorldRect);
    EXPECT_EQ(0x803, element.GetDirtyFlags());
    canvas.UpdateBatches(false);
    EXPECT_EQ(rebuilds + 1, canvas.GetBatchRebuildCount());

    // Cleared, the element keeps its second draw's materials, has an empty box and is marked to sync
    // even while its object is inactive.
    element.SetPopMaterialCount(1);
    element.SetPopMaterial(m_Material, 0);
    element.Clear();
    EXPECT_EQ(1, element.GetPopMaterialCount());
    EXPECT_EQ(0, element.GetMaterialCount());
    EXPECT_GT(element.GetLocalBounds().m_Min.x, element.GetLocalBounds().m_Max.x);
    EXPECT_EQ(0xc6d, element.GetDirtyFlags() & 0xc6d);
    canvas.UpdateBatches(false);
    EXPECT_EQ(nullptr, drawn.meshData);
    EXPECT_GT(drawn.canvasBounds.m_Min.x, drawn.canvasBounds.m_Max.x) << "an empty box stays empty";
    DestroySingleObject(&quad);
}

// Groups between a canvas and its element make up the element's inherited alpha; groups on the
// canvas's own object and above it make up the canvas's alpha, which the canvas applies on top.
TEST_F(UIComponentTest, GroupsGiveTheirBranchAlphaThroughTheCanvasAndItsElements)
{
    struct Group
    {
        bool present;
        float alpha;
        bool enabled;
        bool ignoreParents;
    };
    constexpr Group kNone = {false, 1.0F, true, false};
    struct Case
    {
        const char* name;
        Group above, onCanvas, outer, inner; // top to bottom: above the canvas ... just above the element
        float inherited, canvasAlpha;
    } const cases[] = {
        {"two nested halves", kNone, kNone, {true, 0.5F, true, false}, {true, 0.5F, true, false}, 0.25F, 1.0F},
        {"the inner one ignores its parents",
         kNone,
         kNone,
         {true, 0.5F, true, false},
         {true, 0.5F, true, true},
         0.5F,
         1.0F},
        {"a disabled group counts as absent",
         kNone,
         kNone,
         {true, 0.1F, false, false},
         {true, 0.5F, true, false},
         0.5F,
         1.0F},
        {"a group on the canvas's object",
         kNone,
         {true, 0.5F, true, false},
         kNone,
         {true, 0.5F, true, false},
         0.5F,
         0.5F},
        {"groups above the canvas multiply",
         {true, 0.4F, true, false},
         {true, 0.5F, true, false},
         kNone,
         kNone,
         1.0F,
         0.2F},
        {"ignoring parents stops at the element's canvas",
         kNone,
         {true, 0.5F, true, false},
         kNone,
         {true, 0.8F, true, true},
         0.8F,
         0.5F},
        {"a canvas group ignoring its parents",
         {true, 0.4F, true, false},
         {true, 0.5F, true, true},
         kNone,
         kNone,
         1.0F,
         0.5F},
    };
    Mesh& quad = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 10, 0)};
    const uint16_t triangle[3] = {0, 1, 2};
    quad.SetVertices(positions, 3);
    ASSERT_TRUE(quad.SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    const auto addGroup = [](GameObject& go, const Group& group)
    {
        if (!group.present)
            return;
        UI::CanvasGroup* made = static_cast<UI::CanvasGroup*>(AddComponent(go, "CanvasGroup"));
        ASSERT_NE(nullptr, made);
        made->SetAlpha(group.alpha);
        made->SetIgnoreParentGroups(group.ignoreParents);
        made->SetEnabled(group.enabled);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& top = NewObject("Above", nullptr);
        UI::Canvas& canvas = NewCanvas("Canvas", &top);
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        GameObject& outer = NewObject("Outer", &canvas.GetGameObject());
        GameObject& inner = NewObject("Inner", &outer);
        GameObject& element = NewObject("Element", &inner, "CanvasRenderer");
        UI::CanvasRenderer& renderer = *element.QueryComponent<UI::CanvasRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMesh(&quad);
        addGroup(top, c.above);
        addGroup(canvas.GetGameObject(), c.onCanvas);
        addGroup(outer, c.outer);
        addGroup(inner, c.inner);
        canvas.UpdateBatches(false);
        ASSERT_EQ(1u, canvas.GetCanvasData().instructions.size());
        EXPECT_FLOAT_EQ(c.inherited, canvas.GetCanvasData().instructions[0].inheritedAlpha);
        EXPECT_FLOAT_EQ(c.canvasAlpha, canvas.CalculateCanvasAlpha());
        renderer.SetMesh(nullptr);
        DestroyObjectHighLevel(&top);
        m_Roots.pop_back();
    }
    DestroySingleObject(&quad);

    // A nested canvas's alpha goes on from its parent canvas's, unless a group between them ignores
    // its parents.
    UI::Canvas& parent = NewCanvas("Parent");
    GameObject& parentGroup = NewObject("ParentGroup", &parent.GetGameObject(), "CanvasGroup");
    UI::Canvas& nested = NewCanvas("Nested", &parentGroup);
    AddComponent(parent.GetGameObject(), "CanvasGroup");
    parent.GetGameObject().QueryComponent<UI::CanvasGroup>()->SetAlpha(0.5F);
    UI::CanvasGroup& between = *parentGroup.QueryComponent<UI::CanvasGroup>();
    between.SetAlpha(0.5F);
    ASSERT_EQ(&parent, nested.GetParentCanvas());
    EXPECT_FLOAT_EQ(0.25F, nested.CalculateCanvasAlpha());
    between.SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(0.5F, nested.CalculateCanvasAlpha());
}

// A group tells its branch of every change and of elements moving in below it; a disabled group
// stores its values without a word, and its branch's alpha is as if it were absent.
TEST_F(UIComponentTest, AGroupAnnouncesToElementsMovedBelowItAndADisabledOneStaysSilent)
{
    constexpr uint16_t kAlphaPending = UI::CanvasRenderer::kSyncInheritedAlpha | UI::CanvasRenderer::kBatchDirty;
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    GameObject& faded = NewObject("Faded", &canvas.GetGameObject(), "CanvasGroup");
    UI::CanvasGroup& group = *faded.QueryComponent<UI::CanvasGroup>();
    group.SetAlpha(0.25F);
    UI::CanvasRenderer& element = NewElement(canvas);
    canvas.UpdateBatches(false);
    ASSERT_EQ(1u, canvas.GetCanvasData().instructions.size());
    EXPECT_EQ(1.0F, canvas.GetCanvasData().instructions[0].inheritedAlpha);

    element.ClearDirtyFlags();
    element.GetGameObject().QueryComponentTransform()->SetParent(faded.QueryComponentTransform());
    EXPECT_EQ(kAlphaPending, element.GetDirtyFlags() & kAlphaPending) << "moved in: the group announced itself";
    canvas.UpdateBatches(false);
    EXPECT_EQ(0.25F, canvas.GetCanvasData().instructions[0].inheritedAlpha);

    // Each switch announces its change; setting a value already held says nothing.
    struct Change
    {
        const char* name;
        std::function<void()> set;
        bool announced;
    } const changes[] = {
        {"interactable off", [&] { group.SetInteractable(false); }, true},
        {"interactable off again", [&] { group.SetInteractable(false); }, false},
        {"blocks raycasts off", [&] { group.SetBlocksRaycasts(false); }, true},
        {"ignores parents", [&] { group.SetIgnoreParentGroups(true); }, true},
        {"alpha as it is", [&] { group.SetAlpha(0.25F); }, false},
        {"alpha above one", [&] { group.SetAlpha(3.0F); }, true},
        {"alpha above one again, stored as one", [&] { group.SetAlpha(1.0F); }, false},
        {"disabled", [&] { group.SetEnabled(false); }, true},
        {"alpha while disabled", [&] { group.SetAlpha(0.5F); }, false},
        {"interactable while disabled", [&] { group.SetInteractable(true); }, false},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        element.ClearDirtyFlags();
        change.set();
        EXPECT_EQ(change.announced ? kAlphaPending : 0, element.GetDirtyFlags() & kAlphaPending);
    }
    EXPECT_EQ(0.5F, group.GetAlpha());
    EXPECT_TRUE(group.GetInteractable());
    EXPECT_FALSE(group.GetBlocksRaycasts());
    element.DirtySyncTypeFlag(UI::CanvasRenderer::kSyncInheritedAlpha);
    canvas.UpdateBatches(false);
    EXPECT_EQ(1.0F, canvas.GetCanvasData().instructions[0].inheritedAlpha) << "a disabled group counts as absent";
}

// An element made or activated below a canvas that already listed its elements asks for a new
// list; one read from a file waits for its canvas's first list; a consistency check of a listed
// element asks for a new list too.
TEST_F(UIComponentTest, ElementsThatWakeBelowAListedCanvasAskForANewList)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& first = NewElement(canvas);
    canvas.UpdateBatches(false);
    ASSERT_EQ(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
    const auto listed = [&](const UI::CanvasRenderer& element)
    { return element.GetHandle().canvasData == &canvas.GetCanvasData(); };

    UI::CanvasRenderer& made = NewElement(canvas);
    EXPECT_NE(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty) << "made by code";
    canvas.UpdateBatches(false);
    EXPECT_TRUE(listed(made));

    made.GetGameObject().Deactivate(kNormalDeactivate);
    canvas.UpdateBatches(false);
    EXPECT_FALSE(listed(made));
    ASSERT_EQ(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
    made.AwakeFromLoad(1); // as read from a file: nothing until the canvas lists again
    EXPECT_EQ(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
    made.GetGameObject().Activate();
    EXPECT_NE(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty) << "activated";
    canvas.UpdateBatches(false);
    EXPECT_TRUE(listed(made));

    ASSERT_EQ(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
    first.CheckConsistency();
    EXPECT_NE(0u, canvas.GetDirtyFlags() & UI::kCanvasOrderDirty);
}

// Sub-meshes past the eighth: named in one warning, never counted, copied or drawn.
TEST_F(UIComponentTest, SubMeshesPastTheEighthAreWarnedOfAndNeverCounted)
{
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh.SetName("Nine");
    std::vector<Vector3f> positions;
    for (int t = 0; t < 9; ++t)
        for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(0, 10, 0)})
            positions.push_back(corner + Vector3f(float(t) * 12.0F, 0.0F, 0.0F));
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetSubMeshCount(9);
    for (uint16_t t = 0; t < 9; ++t)
    {
        const uint16_t triangle[3] = {uint16_t(3 * t), uint16_t(3 * t + 1), uint16_t(3 * t + 2)};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, t, kPrimitiveTriangles));
    }
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& element = NewElement(canvas);
    element.SetMaterialCount(9);
    for (int m = 0; m < 9; ++m)
        element.SetMaterial(m_Material, m);
    {
        LogCapture log;
        element.SetMesh(&mesh);
        ASSERT_EQ(1u, log.Count());
        const std::string text = log.Lines()[0].text;
        EXPECT_EQ("Mesh 'Nine' has more than the 8 submeshes. Extra submeshes will be ignored.",
                  text.substr(0, text.find('\n')));
    }
    canvas.UpdateBatches(false);
    ASSERT_EQ(1u, canvas.GetCanvasData().instructions.size());
    const UI::UIInstruction& drawn = canvas.GetCanvasData().instructions[0];
    EXPECT_EQ(8, drawn.materialCount);
    EXPECT_EQ(24u, element.GetPotentialVertexCount());
    EXPECT_EQ(24u, element.GetPotentialIndexCount());
    EXPECT_EQ(24u, canvas.GetWrittenVertexCount()) << "eight triangles drawn";
    element.SetMesh(nullptr);
    DestroySingleObject(&mesh);
}

// An element moved to another canvas stayed held by the old one, and its changes kept waiting in
// the old canvas's queue, until the old canvas rebuilt its list. One destroyed leaves its queue.
TEST_F(UIComponentTest, AnElementThatChangesCanvasLeavesTheOldCanvasQueue)
{
    UI::Canvas& first = NewCanvas("First");
    UI::Canvas& second = NewCanvas("Second");
    for (UI::Canvas* canvas : {&first, &second})
        canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& element = NewElement(first);
    first.UpdateBatches(false);
    second.UpdateBatches(false);
    UI::CanvasManager& manager = *UI::GetCanvasManager();
    element.SetColor(ColorRGBAf(0, 1, 0, 1));
    ASSERT_TRUE(manager.IsDirtyRenderer(&first, &element));

    element.GetGameObject().QueryComponentTransform()->SetParent(second.GetGameObject().QueryComponentTransform());
    EXPECT_FALSE(manager.IsDirtyRenderer(&first, &element));
    element.SetColor(ColorRGBAf(0, 0, 1, 1));
    EXPECT_TRUE(manager.IsDirtyRenderer(&second, &element));
    second.UpdateBatches(false);
    first.UpdateBatches(false);
    EXPECT_EQ(&second.GetCanvasData(), element.GetHandle().canvasData);
    EXPECT_TRUE(first.GetCanvasData().instructions.empty());

    element.SetColor(ColorRGBAf(1, 0, 0, 1));
    ASSERT_TRUE(manager.IsDirtyRenderer(&second, &element));
    UI::CanvasRenderer* gone = &element;
    DestroyObjectHighLevel(&element.GetGameObject());
    EXPECT_FALSE(manager.IsDirtyRenderer(&second, gone));
}

// Fault: a canvas that moved left every element below it to rebuild the batches, as if each element
// had moved in it; the elements' places in their canvas are the same, so only their transforms and
// rectangles are rewritten. A pixel-perfect canvas's elements snap again, and an element below an
// inactive canvas component belongs to the moving canvas but is not told by it.
TEST_F(UIComponentTest, ElementsOfAMovingCanvasRewriteTheirPlaceWithoutRebuildingBatches)
{
    constexpr uint16_t kMoved = 0x813, kMovedByCanvas = 0x013;
    struct Case
    {
        const char* name;
        bool pixelPerfect;
        bool belowNestedCanvas;
        bool nestedEnabled;
        uint16_t flags;
    } const cases[] = {
        {"directly below", false, false, false, kMovedByCanvas},
        {"pixel perfect", true, false, false, kMoved},
        {"below a nested canvas", false, true, true, kMovedByCanvas},
        {"below a disabled canvas", false, true, false, kMoved},
    };
    Mesh& quad = NewQuad(10.0F);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UI::Canvas& canvas = NewCanvas("Canvas");
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        canvas.SetPixelPerfect(c.pixelPerfect);
        UI::Canvas* nested = c.belowNestedCanvas ? &NewCanvas("Nested", &canvas.GetGameObject()) : nullptr;
        if (nested != nullptr)
            nested->SetEnabled(c.nestedEnabled);
        UI::CanvasRenderer& element = NewElement(nested != nullptr ? *nested : canvas);
        element.SetMesh(&quad);
        canvas.UpdateBatches(false);
        if (nested != nullptr && c.nestedEnabled)
            nested->UpdateBatches(false);
        ASSERT_NE(nullptr, element.GetHandle().canvasData);
        element.ClearDirtyFlags();

        canvas.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(40.0F, 30.0F, 0.0F));
        EXPECT_EQ(c.flags, element.GetDirtyFlags());
        EXPECT_NE(0u, canvas.GetDirtyFlags() & UI::kCanvasBatchesDirty);
        // Only the change the canvas announced is taken as the canvas's.
        element.ClearDirtyFlags();
        element.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(5.0F, 0.0F, 0.0F));
        EXPECT_EQ(kMoved, element.GetDirtyFlags());
        element.SetMesh(nullptr);
        DestroyObjectHighLevel(m_Roots.back());
        m_Roots.pop_back();
    }

    // A nested canvas moved in its root: its elements' rewritten places reach the next batches.
    UI::Canvas& root = NewCanvas("Root");
    root.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::Canvas& nested = NewCanvas("Nested", &root.GetGameObject());
    UI::CanvasRenderer& element = NewElement(nested);
    element.SetMesh(&quad);
    root.UpdateBatches(false);
    ASSERT_EQ(&nested.GetCanvasData(), element.GetHandle().canvasData);
    const uint32_t rebuilds = nested.GetBatchRebuildCount();
    nested.GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(40.0F, 30.0F, 0.0F));
    EXPECT_EQ(kMovedByCanvas, element.GetDirtyFlags());
    root.UpdateBatches(false);
    EXPECT_EQ(rebuilds + 1, nested.GetBatchRebuildCount());
    const UI::UIInstruction& drawn = nested.GetCanvasData().instructions[size_t(element.GetHandle().instructionIndex)];
    EXPECT_EQ(Vector3f(40, 30, 0), drawn.canvasBounds.m_Min);
    EXPECT_EQ(Vector3f(50, 40, 0), drawn.canvasBounds.m_Max);
    element.SetMesh(nullptr);
    DestroySingleObject(&quad);
}

// Fault: a transform without a game object in a canvas's branch, as a damaged file can hold,
// crashed the canvas's list rebuild, the search of the elements below it for their canvas and the
// walk that gathers their groups' alpha; it holds no canvas, no element and no group.
TEST_F(UIComponentTest, ATransformWithoutAGameObjectInACanvasBranchIsPassedOver)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasGroup& outerGroup = *static_cast<UI::CanvasGroup*>(AddComponent(canvas.GetGameObject(), "CanvasGroup"));
    outerGroup.SetAlpha(0.5F);
    Transform& bare =
        *static_cast<Transform*>(Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    bare.SetParent(canvas.GetGameObject().QueryComponentTransform());
    GameObject& below = NewObject("Below", nullptr, "CanvasRenderer", "CanvasGroup");
    m_Roots.pop_back();
    below.QueryComponentTransform()->SetParent(&bare);
    ASSERT_EQ(&bare, below.QueryComponentTransform()->GetParent());
    below.QueryComponent<UI::CanvasGroup>()->SetAlpha(0.5F);
    UI::CanvasRenderer& element = *below.QueryComponent<UI::CanvasRenderer>();
    element.SetMaterialCount(1);
    element.SetMaterial(m_Material, 0);
    Mesh& quad = NewQuad(10.0F);
    element.SetMesh(&quad);

    EXPECT_EQ(0.25F, UI::CalculateNestedAlpha(*below.QueryComponentTransform(), nullptr, 1.0F)) << "up to the root";
    element.OnTransformChanged(0x40);
    canvas.UpdateBatches(false);
    EXPECT_EQ(&canvas.GetCanvasData(), element.GetHandle().canvasData);
    ASSERT_EQ(1u, canvas.GetCanvasData().instructions.size());
    EXPECT_EQ(0.5F, canvas.GetCanvasData().instructions[0].inheritedAlpha) << "the group between, not the canvas's";
    canvas.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1.0F, 2.0F, 0.0F));

    element.SetMesh(nullptr);
    below.QueryComponentTransform()->SetParent(nullptr);
    DestroyObjectHighLevel(&below);
    bare.SetParent(nullptr);
    DestroySingleObject(&bare);
    DestroySingleObject(&quad);
}

// A nested canvas that moves among its siblings takes another place in its parent's list.
TEST_F(UIComponentTest, ANestedCanvasMovedAmongItsSiblingsReordersItsParent)
{
    UI::Canvas& root = NewCanvas("Root");
    root.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    NewElement(root);
    UI::Canvas& nested = NewCanvas("Nested", &root.GetGameObject());
    NewElement(nested);
    root.UpdateBatches(false);
    ASSERT_EQ(0u, root.GetDirtyFlags() & UI::kCanvasOrderDirty);
    nested.GetGameObject().QueryComponentTransform()->SetSiblingIndex(0);
    EXPECT_NE(0u, root.GetDirtyFlags() & UI::kCanvasOrderDirty);
    root.UpdateBatches(false);
    ASSERT_EQ(2u, root.GetCanvasData().instructions.size());
    EXPECT_TRUE(root.GetCanvasData().instructions[0].nestedCanvas) << "its place comes before the element now";
}
} // namespace

// Hit tests against a diamond (a square turned 45 degrees): the crossing rule decides inside, the
// nearest edge the distance outside, and a segment's distance is to its nearer end beyond it.
TEST(UIHitTest, PointsAgainstADiamondAndSegments)
{
    const Vector2f diamond[4] = {Vector2f(0, -2), Vector2f(-2, 0), Vector2f(0, 2), Vector2f(2, 0)};
    const struct
    {
        Vector2f point;
        float distance;
    } cases[] = {
        {Vector2f(0, 0), 0.0F},         {Vector2f(1.4F, 0.5F), 0.0F},
        {Vector2f(-0.9F, -0.9F), 0.0F}, {Vector2f(1.5F, 1.5F), 0.7071068F},
        {Vector2f(4, 0), 2.0F},         {Vector2f(0, -3), 1.0F},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.distance, UI::DistanceToRectangle(diamond, c.point), 1e-5F) << c.point.x << ", " << c.point.y;

    EXPECT_FLOAT_EQ(5.0F, UI::DistancePointToLineSegment(Vector2f(3, 4), Vector2f(0, 0), Vector2f(0, 0)));
    EXPECT_FLOAT_EQ(1.0F, UI::DistancePointToLineSegment(Vector2f(-1, 0), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FLOAT_EQ(1.0F, UI::DistancePointToLineSegment(Vector2f(3, 0), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FLOAT_EQ(3.0F, UI::DistancePointToLineSegment(Vector2f(1, 3), Vector2f(0, 0), Vector2f(2, 0)));
    EXPECT_FALSE(UI::PointInRectangle(Vector2f(0, 0), nullptr, nullptr));
}
