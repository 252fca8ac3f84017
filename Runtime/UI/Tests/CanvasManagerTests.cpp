// The canvas manager's frame: overlays drawn per display in sorting order and then by instance
// identifier, camera canvases farthest first, every camera and world canvas handed to the cameras
// that draw it (off-screen, on-screen and scripted renders), and no hook left once it is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/IntermediateRenderers.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
class ManagerTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

ScreenManager* MakeManagerTestScreen()
{
    return new ManagerTestScreen();
}

// Keeps every projection an overlay draw sets: each canvas draws with its own.
class ProjectionRecordingDevice : public TestNullDevice
{
public:
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        TestNullDevice::SetProjectionMatrix(matrix);
        projections.push_back(matrix);
    }
    std::vector<Matrix4x4f> projections;
};

float GUIZTestMode()
{
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    const int at = sheet.FindProperty(Lumivex::FastPropertyName("tavlo_GUIZTestMode"), ShaderPropertySheet::kFloat);
    return at >= 0 ? *sheet.GetFloatValue(at) : -1.0F;
}

class CanvasManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeManagerTestScreen);
        InitScreenManager();
        // The canvases' geometry jobs run on the engine's queue.
        if (!JobQueueCreated())
        {
            CreateJobQueue("Job", "Worker", 1);
            m_MadeJobQueue = true;
        }
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_Material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0), Vector3f(0, 10, 0)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Quad->SetVertices(positions, 4);
        ASSERT_TRUE(m_Quad->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    }
    void TearDown() override
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyObjectHighLevel(*it);
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        DestroySingleObject(m_Quad);
        DestroySingleObject(m_Material);
        builtintex::CleanupBuiltinTextures();
        SetGfxDevice(m_SavedDevice);
        if (m_MadeJobQueue)
            DestroyJobSystem();
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
    }
    GameObject& NewObject(const char* name, GameObject* parent, const char* component,
                          const char* base = "RectTransform")
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, base, component, nullptr);
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        else
            m_Roots.push_back(&go);
        return go;
    }
    // A canvas of the given mode with one quad element that draws.
    UI::Canvas& NewCanvas(const char* name, UI::Canvas::RenderMode mode)
    {
        UI::Canvas& canvas = *NewObject(name, nullptr, "Canvas").QueryComponent<UI::Canvas>();
        canvas.SetRenderMode(mode);
        UI::CanvasRenderer& element =
            *NewObject("Element", &canvas.GetGameObject(), "CanvasRenderer").QueryComponent<UI::CanvasRenderer>();
        element.SetMaterialCount(1);
        element.SetMaterial(m_Material, 0);
        element.SetMesh(m_Quad);
        return canvas;
    }
    Camera& NewCamera(const char* name, RenderTexture* target = nullptr)
    {
        GameObject& go = NewObject(name, nullptr, "Camera", "Transform");
        Camera& camera = *go.QueryComponent<Camera>();
        if (target != nullptr)
            camera.SetTargetTexture(target);
        return camera;
    }
    RenderTexture& NewRenderTexture()
    {
        m_Textures.push_back(static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
        return *m_Textures.back();
    }
    // The frame's canvas work up to the point where the cameras and overlays draw.
    static void UpdateCanvases()
    {
        UI::CanvasManager& manager = *UI::GetCanvasManager();
        manager.UpdateCanvasRectTransform();
        manager.AlignCanvasRectTransformWithCamera();
        manager.WillRenderCanvases();
    }
    static size_t Emitted(Camera& camera) { return camera.GetIntermediateRenderers().GetRendererCount(); }

    ProjectionRecordingDevice m_Device;
    bool m_MadeJobQueue = false;
    GfxDevice* m_SavedDevice = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Quad = nullptr;
    std::vector<GameObject*> m_Roots;
    std::vector<RenderTexture*> m_Textures;
};

// Overlays of one display stack by sorting order, then by instance identifier, each drawn with its
// own projection over the whole display; an overlay naming a display the machine lacks lays out on
// the main screen and is drawn by no call for the displays that exist.
TEST_F(CanvasManagerTest, OverlaysDrawPerDisplayBySortingOrderThenInstanceIdentifier)
{
    struct Overlay
    {
        const char* name;
        int order;
        int display;
        float scale; // sets each canvas's projection apart
    } const overlays[] = {
        {"five", 5, 0, 1.0F},        {"minus three", -3, 0, 2.0F},    {"zero first", 0, 0, 3.0F},
        {"zero second", 0, 0, 4.0F}, {"display three", -10, 3, 5.0F},
    };
    std::vector<UI::Canvas*> canvases;
    for (const Overlay& overlay : overlays)
    {
        UI::Canvas& canvas = NewCanvas(overlay.name, UI::Canvas::kScreenSpaceOverlay);
        canvas.SetSortingOrder(overlay.order);
        canvas.SetTargetDisplay(overlay.display);
        canvas.SetScaleFactor(overlay.scale);
        canvases.push_back(&canvas);
    }
    UI::Canvas& world = NewCanvas("world", UI::Canvas::kWorldSpace);
    UpdateCanvases();
    UI::CanvasManager& manager = *UI::GetCanvasManager();
    // Equal orders: the smaller instance identifier first, whichever was made first.
    UI::Canvas* zeroA = canvases[2];
    UI::Canvas* zeroB = canvases[3];
    if (zeroB->GetInstanceID() < zeroA->GetInstanceID())
        std::swap(zeroA, zeroB);
    const std::vector<UI::Canvas*> listed = {canvases[4], canvases[1], zeroA, zeroB, canvases[0], &world};
    EXPECT_EQ(listed, manager.GetCanvasList());

    m_Device.projections.clear();
    manager.RenderOverlays(0);
    const UI::Canvas* drawOrder[] = {canvases[1], zeroA, zeroB, canvases[0]};
    ASSERT_EQ(4u, m_Device.projections.size());
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const Matrix4x4f expected = const_cast<UI::Canvas*>(drawOrder[i])->GetProjectionMatrix();
        EXPECT_EQ(0, memcmp(&expected, &m_Device.projections[i], sizeof(Matrix4x4f)));
    }
    EXPECT_EQ(RectInt(0, 0, 800, 600), m_Device.GetViewport());
    EXPECT_EQ(8.0F, GUIZTestMode()) << "overlays draw without a depth test";

    // One display: the third one's size is the screen's, and the canvas lays out on it.
    EXPECT_EQ(Vector2f(800.0F, 600.0F), UI::CanvasManager::GetDisplaySize(3));
    const UI::RectTransform& rect = *canvases[4]->GetGameObject().QueryComponent<UI::RectTransform>();
    EXPECT_EQ(Vector2f(160.0F, 120.0F), rect.GetSizeDelta()) << "800 x 600 at scale 5";
    // The overlay slot for every display the frame draws (those active): the one naming display 3
    // is never drawn.
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays);
    ASSERT_LE(TavloDisplayManager_DisplayCount(), 1);
    m_Device.projections.clear();
    for (int display = 0; display < kMaxDisplayDevices; ++display)
        if (TavloDisplayManager_DisplayActive(display))
            gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays(display);
    EXPECT_EQ(4u, m_Device.projections.size());
    const Matrix4x4f lacking = canvases[4]->GetProjectionMatrix();
    for (const Matrix4x4f& drawn : m_Device.projections)
        EXPECT_NE(0, memcmp(&lacking, &drawn, sizeof(Matrix4x4f)));
}

// Camera canvases sort farthest plane first, after every overlay and before world canvases. A
// camera canvas goes to its own camera in the pass of that camera's kind only, a world canvas to
// every camera of each pass; a camera rendered by script gets both while it is disabled.
TEST_F(CanvasManagerTest, CameraAndWorldCanvasesGoToTheCamerasThatDrawThem)
{
    Camera& screen = NewCamera("screen");
    Camera& texture = NewCamera("texture", &NewRenderTexture());
    Camera& scripted = NewCamera("scripted");
    scripted.SetEnabled(false);
    RenderManager& render = GetRenderManager();
    ASSERT_EQ(1u, render.GetOffscreenCameras().size());
    ASSERT_EQ(1u, render.GetOnscreenCameras().size());

    struct CameraCanvas
    {
        const char* name;
        Camera* camera;
        float plane;
    } const cameraCanvases[] = {
        {"near", &screen, 50.0F},
        {"far", &screen, 200.0F},
        {"texture", &texture, 100.0F},
        {"scripted", &scripted, 100.0F},
    };
    UI::Canvas& world = NewCanvas("world", UI::Canvas::kWorldSpace);
    std::vector<UI::Canvas*> canvases;
    for (const CameraCanvas& c : cameraCanvases)
    {
        UI::Canvas& canvas = NewCanvas(c.name, UI::Canvas::kScreenSpaceCamera);
        canvas.SetCamera(c.camera->GetInstanceID());
        canvas.SetPlaneDistance(c.plane);
        canvases.push_back(&canvas);
    }
    UI::Canvas& overlay = NewCanvas("overlay", UI::Canvas::kScreenSpaceOverlay);
    UpdateCanvases();
    UI::CanvasManager& manager = *UI::GetCanvasManager();
    manager.SortList();
    UI::Canvas* equalA = canvases[2];
    UI::Canvas* equalB = canvases[3];
    if (equalB->GetInstanceID() < equalA->GetInstanceID())
        std::swap(equalA, equalB);
    const std::vector<UI::Canvas*> listed = {&overlay, canvases[1], equalA, equalB, canvases[0], &world};
    EXPECT_EQ(listed, manager.GetCanvasList());

    struct Pass
    {
        const char* name;
        std::function<void()> run;
        size_t screen, texture, scripted; // renderers each camera holds after the pass
    } const passes[] = {
        {"off-screen", [&] { gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry(); }, 0, 2, 0},
        {"on-screen", [&] { gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry(); }, 3, 2, 0},
        {"scripted render", [&] { GlobalCallbacks::Get().beginCameraStandaloneRender.Invoke(&scripted); }, 3, 2, 2},
    };
    for (const Pass& pass : passes)
    {
        SCOPED_TRACE(pass.name);
        pass.run();
        EXPECT_EQ(pass.screen, Emitted(screen));
        EXPECT_EQ(pass.texture, Emitted(texture));
        EXPECT_EQ(pass.scripted, Emitted(scripted));
        EXPECT_EQ(4.0F, GUIZTestMode()) << "cameras draw canvases depth-tested";
    }
    // The partial emissions: world canvases alone, camera canvases for their own (live) camera, and
    // one camera's canvases for another camera.
    for (Camera* camera : {&screen, &texture, &scripted})
        camera->ClearIntermediateRenderers();
    manager.EmitWorldGeometry(UI::CanvasManager::kTextureCameras | UI::CanvasManager::kScreenCameras);
    EXPECT_EQ(1u, Emitted(screen));
    EXPECT_EQ(1u, Emitted(texture));
    manager.EmitScreenSpaceCamerasGeometry();
    EXPECT_EQ(3u, Emitted(screen));
    EXPECT_EQ(2u, Emitted(texture));
    EXPECT_EQ(0u, Emitted(scripted)) << "a disabled camera is skipped";
    manager.EmitScreenSpaceCamerasGeometryForCamera(&screen, &scripted);
    EXPECT_EQ(2u, Emitted(scripted));
    for (Camera* camera : {&screen, &texture, &scripted})
        camera->ClearIntermediateRenderers();
}

// Fault: a camera canvas that followed its moved camera in a frame had every element rebuild the
// batches, as if each had moved in it; they only rewrite their places, and what the camera draws
// keeps each element where it was in the canvas.
TEST_F(CanvasManagerTest, ACameraCanvasFollowingItsCameraRewritesItsElementsPlacesOnly)
{
    Camera& camera = NewCamera("Camera");
    UI::Canvas& canvas = NewCanvas("InFront", UI::Canvas::kScreenSpaceCamera);
    canvas.SetCamera(camera.GetInstanceID());
    canvas.SetPlaneDistance(10.0F);
    UI::CanvasRenderer& element = *canvas.GetGameObject()
                                       .QueryComponentTransform()
                                       ->GetChild(0)
                                       .GetGameObject()
                                       .QueryComponent<UI::CanvasRenderer>();
    UpdateCanvases();
    ASSERT_EQ(0, element.GetDirtyFlags());
    const Transform& canvasTransform = *canvas.GetGameObject().QueryComponentTransform();
    ASSERT_EQ(Vector3f(0.0F, 0.0F, 10.0F), canvasTransform.GetPosition());
    const UI::UIInstruction before = canvas.GetCanvasData().instructions[0];

    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(3.0F, 2.0F, 0.0F));
    UI::CanvasManager& manager = *UI::GetCanvasManager();
    manager.UpdateCanvasRectTransform();
    manager.AlignCanvasRectTransformWithCamera();
    EXPECT_EQ(Vector3f(3.0F, 2.0F, 10.0F), canvasTransform.GetPosition());
    EXPECT_EQ(UI::CanvasRenderer::kSyncWorldRect | UI::CanvasRenderer::kSyncTransform |
                  UI::CanvasRenderer::kSyncClipRect,
              element.GetDirtyFlags());
    manager.WillRenderCanvases();
    EXPECT_EQ(0, element.GetDirtyFlags());
    const UI::UIInstruction& after = canvas.GetCanvasData().instructions[0];
    EXPECT_EQ(before.canvasBounds.m_Min, after.canvasBounds.m_Min);
    EXPECT_EQ(before.canvasBounds.m_Max, after.canvasBounds.m_Max);
    EXPECT_EQ(before.worldRect, after.worldRect);
}

// The canvas manager's hooks stayed in the player loop's slots after the manager was gone.
TEST_F(CanvasManagerTest, NoHookOfTheManagerIsLeftOnceItIsGone)
{
    ASSERT_NE(nullptr, UI::GetCanvasManager());
    UI::CleanupCanvasManager();
    EXPECT_EQ(nullptr, UI::GetCanvasManager());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.EarlyUpdateUpdateCanvasRectTransform);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdateUpdateCanvasRectTransform);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEventsAlignCanvasRectTransformWithCamera);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEventsWillRenderCanvases);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEventsCanvasManagerEmitOffScreenGeometry);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEventsCanvasManagerEmitScreenGeometry);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays);
    EXPECT_FALSE(
        GlobalCallbacks::Get().beginCameraStandaloneRender.IsRegistered(&UI::CanvasManager::EmitDataForCamera));
    // A slot another module took since is left to it.
    UI::InitializeCanvasManager();
    const PlayerLoopCallbacks::DisplayCallback other = [](int) {};
    gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays = other;
    UI::CleanupCanvasManager();
    EXPECT_EQ(other, gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays);
    gPlayerLoopCallbacks.UIEventsCanvasManagerRenderOverlays = nullptr;
    UI::InitializeCanvasManager();
    EXPECT_TRUE(GlobalCallbacks::Get().beginCameraStandaloneRender.IsRegistered(&UI::CanvasManager::EmitDataForCamera));
}
} // namespace
