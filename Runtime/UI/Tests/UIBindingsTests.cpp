// The UI module's script calls on the real runtime, made as a game's scripts make them: canvases
// report their root's layout and their sorting parent's order, camera canvases scale to their
// camera's view, renderers keep their second draw, places and materials, groups clamp, and vertex
// lists come apart and together.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
// Drives the UI classes' script methods through the managed runtime and compares the answers with
// native state. The first fixture installs a screen manager of fixed size, builds canvases,
// renderers and groups as native objects, and sends each call by class and method name through the
// object's scripting wrapper. Parentless objects are remembered by instance ID and destroyed in
// TearDown before the screen manager goes. A derived fixture loads a further managed assembly,
// whose methods answer with one string. Tests that install a tag manager or script mapper in the
// global context put the earlier one back before destroying their own.
class UIBindingsTestScreen : public ScreenManager
{
public:
    // The layout numbers in the tests are worked from this size: at a scale factor of 2 an overlay
    // root is 1920 / 2 by 1080 / 2 units. Changing either side changes those expectations.
    int GetWidth() const override { return 1920; }
    int GetHeight() const override { return 1080; }
};

ScreenManager* MakeUIBindingsTestScreen()
{
    return new UIBindingsTestScreen();
}

// The objects of the UI's global environment are set up once per process already: only the
// runtime starts here.
class UIBindingsTest : public ManagedRuntimeTest
{
protected:
    // The factory is replaced before InitScreenManager, so that the manager made there is the
    // fixed-size one, and the managed runtime starts last. A fatal failure in the base SetUp
    // returns from that function alone, which is why a derived fixture has to check for it.
    void SetUp() override
    {
        m_SavedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeUIBindingsTestScreen);
        InitScreenManager();
        ManagedRuntimeTest::SetUp();
    }
    void TearDown() override
    {
        // Newest roots go first. Each ID is looked up again because a test may have destroyed its
        // object already; such an ID gives null and is skipped.
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyObjectHighLevel(static_cast<GameObject*>(go));
        // The built-in textures the canvases' draws made on demand.
        builtintex::CleanupBuiltinTextures();
        // Released after the objects, so that canvases still have a display while they are torn
        // down, and before the earlier factory returns.
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
    }
    // Makes a game object with a RectTransform and up to two more components by class name. The
    // name list ends at the first null, so c2 counts only when c1 is given. A parented object is
    // not put in m_Roots: it goes with its parent. One without a parent is listed for TearDown.
    GameObject& NewObject(const char* name, GameObject* parent, const char* c1 = nullptr, const char* c2 = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "RectTransform", c1, c2, nullptr);
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        else
            m_Roots.push_back(go.GetInstanceID());
        return go;
    }
    // Without a parent this gives a root canvas; with a canvas's object as parent, a nested one.
    UI::Canvas& NewCanvas(const char* name, GameObject* parent = nullptr)
    {
        return *NewObject(name, parent, "Canvas").QueryComponent<UI::Canvas>();
    }
    // Arguments follow the runtime's invoke convention: a value type is passed by the address of
    // its value, a reference type as the object pointer itself. Hence {&scale} for a float but
    // {Wrapper(&camera)} for a camera. The result carries both the returned object and the name of
    // a raised exception.
    StaticCallResult Call(const char* className, Object& self, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, Scripting::ScriptingWrapperFor(&self), method, arguments);
    }
    // For properties of value type, whose result comes back boxed; T has to be the property's own
    // type. Properties that return objects or strings go through Call and its value instead.
    template<class T>
    T Get(const char* className, Object& self, const char* property)
    {
        return UnboxedResult<T>(Call(className, self, property));
    }
    // An object keeps the same wrapper while it lives, so the tests compare wrappers by pointer to
    // tell whether a script would get the same object.
    MonoObject* Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }

    ScreenManagerFactory m_SavedFactory = nullptr;
    // Instance IDs rather than pointers, since a pointer could not tell that a test had already
    // destroyed the object.
    std::vector<int> m_Roots;
};

TEST_F(UIBindingsTest, ANestedCanvasReportsItsRootsLayoutAndItsSortingParentsOrder)
{
    // Installed before the first canvas is made, for the sorting layer names asked for further
    // down. The earlier manager is kept to be put back at the end.
    TagManager& tags = *static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedTags = GetManagerPtrFromContext(ManagerContext::kTagManager);
    SetManagerPtrInContext(ManagerContext::kTagManager, &tags);
    UI::Canvas& root = NewCanvas("Root");
    UI::Canvas& nested = NewCanvas("Nested", &root.GetGameObject());
    // Fatal, because everything after it rests on the nesting.
    ASSERT_EQ(&root, nested.GetParentCanvas());

    int overlay = UI::Canvas::kScreenSpaceOverlay;
    Call("Canvas", nested, "set_renderMode", {&overlay});
    EXPECT_EQ(overlay, Get<int>("Canvas", root, "get_renderMode")) << "the mode is the root's";
    EXPECT_FALSE(Get<bool>("Canvas", nested, "get_isRootCanvas"));
    EXPECT_TRUE(Get<bool>("Canvas", root, "get_isRootCanvas"));
    EXPECT_EQ(Wrapper(&root), Call("Canvas", nested, "get_rootCanvas").value);

    // Scale factor and reference pixels: the nested canvas's setters reach the root, its getters read it.
    float scale = 2.0F, nan = std::nanf(""), zero = 0.0F, ppu = 50.0F;
    Call("Canvas", nested, "set_scaleFactor", {&scale});
    EXPECT_EQ(2.0F, Get<float>("Canvas", root, "get_scaleFactor"));
    // A NaN is dropped without touching the stored factor, so the 2.0 set before is still read.
    Call("Canvas", nested, "set_scaleFactor", {&nan});
    EXPECT_EQ(2.0F, Get<float>("Canvas", nested, "get_scaleFactor"));
    // The opposite direction to the scale factor: written on the root and read through the nested
    // canvas.
    Call("Canvas", root, "set_referencePixelsPerUnit", {&ppu});
    EXPECT_EQ(50.0F, Get<float>("Canvas", nested, "get_referencePixelsPerUnit"));
    // The overlay root is laid out on the display at that scale.
    const UI::RectTransform& rootRect = *root.GetGameObject().QueryComponent<UI::RectTransform>();
    // 1920 / 2 by 1080 / 2. Size times local scale gives the whole display again, so the two
    // expectations belong together.
    EXPECT_EQ(Vector2f(960.0F, 540.0F), rootRect.GetSizeDelta());
    EXPECT_EQ(Vector3f(2.0F, 2.0F, 2.0F), rootRect.GetLocalScale());
    Call("Canvas", root, "set_scaleFactor", {&zero});
    // Zero is replaced by a small positive factor, since the display's size is divided by it.
    EXPECT_EQ(0.0001F, Get<float>("Canvas", nested, "get_scaleFactor"));

    // 70000 keeps its low 16 bits; a nested canvas that does not override sorts with its root.
    int order = 70000, nestedOrder = 9;
    // 70000 - 65536 = 4464, which still fits a signed 16-bit value.
    Call("Canvas", root, "set_sortingOrder", {&order});
    Call("Canvas", nested, "set_sortingOrder", {&nestedOrder});
    EXPECT_EQ(4464, Get<int>("Canvas", nested, "get_sortingOrder"));
    const UI::CanvasManager& manager = *UI::GetCanvasManager();
    // The count is taken as a baseline instead of being assumed, so the checks below hold whatever
    // else the list contains. A canvas missing from the list answers with the list's length, one
    // past the last valid place.
    const int listed = int(manager.GetCanvasList().size());
    EXPECT_EQ(listed, Get<int>("Canvas", nested, "get_renderOrder")) << "not listed: drawn inside its root";

    // Overriding moves it into the manager's list (and out again), where its own order counts.
    uint8_t on = 1, off = 0;
    // A managed bool is passed as one byte, hence uint8_t and not the C++ type.
    Call("Canvas", root, "set_overrideSorting", {&on});
    EXPECT_FALSE(Get<bool>("Canvas", root, "get_overrideSorting")) << "a root ignores it";
    Call("Canvas", nested, "set_overrideSorting", {&on});
    EXPECT_TRUE(Get<bool>("Canvas", nested, "get_overrideSorting"));
    // A canvas is either in the manager's list or among its root's nested ones: as the list grows
    // by one, the root's count falls to 0, and switching the override off reverses both.
    EXPECT_EQ(listed + 1, int(manager.GetCanvasList().size()));
    EXPECT_EQ(0u, root.GetNestedCanvases().size());
    // Set again now that the canvas overrides its sorting; the getter answers with this canvas's
    // own 9 instead of the root's 4464.
    Call("Canvas", nested, "set_sortingOrder", {&nestedOrder});
    EXPECT_EQ(9, Get<int>("Canvas", nested, "get_sortingOrder"));
    EXPECT_LT(Get<int>("Canvas", nested, "get_renderOrder"), Get<int>("Canvas", root, "get_renderOrder"))
        << "overlays by sorting order: 9 before 4464";
    Call("Canvas", nested, "set_overrideSorting", {&off});
    EXPECT_EQ(listed, int(manager.GetCanvasList().size()));
    ASSERT_EQ(1u, root.GetNestedCanvases().size());
    // With the override off, the getter goes back to the root's order although 9 was set on this
    // canvas.
    EXPECT_EQ(4464, Get<int>("Canvas", nested, "get_sortingOrder"));

    // The bucket size is held to [0, 1]; the whole-number view truncates.
    int three = 3;
    float quarter = 0.25F;
    Call("Canvas", root, "set_sortingGridNormalizedSize", {&three});
    EXPECT_EQ(1, Get<int>("Canvas", root, "get_sortingGridNormalizedSize"));
    // Both properties look at one value held by the root. After 0.25 is written here, the nested
    // canvas reads 0.25 through the float property and 0 through the integer one, which read 1 a
    // moment ago.
    Call("Canvas", root, "set_normalizedSortingGridSize", {&quarter});
    EXPECT_EQ(0.25F, Get<float>("Canvas", nested, "get_normalizedSortingGridSize"));
    EXPECT_EQ(0, Get<int>("Canvas", nested, "get_sortingGridNormalizedSize"));

    // Pixel rectangle, layer name, display, plane.
    const Rectf pixels = UnboxedResult<Rectf>(Call("Canvas", nested, "get_pixelRect"));
    // The pixel rectangle is the full display even though the scale factor is now 0.0001: it is
    // measured in pixels, not in canvas units.
    EXPECT_EQ(Rectf(0.0F, 0.0F, 1920.0F, 1080.0F), pixels);
    EXPECT_EQ("Default", MonoStringToCpp(reinterpret_cast<MonoString*>(Call("Canvas", nested, "get_sortingLayerName").value)));
    Call("Canvas", root, "set_sortingLayerName", {MonoStringNew("No such layer")});
    // A name that no layer has leaves the ID reading 0.
    EXPECT_EQ(0, Get<int>("Canvas", root, "get_sortingLayerID"));
    float plane = 42.0F;
    // Unlike the scale factor, the plane distance is not passed on to the root: the nested canvas
    // keeps 42 while the root still reads 100.
    Call("Canvas", nested, "set_planeDistance", {&plane});
    EXPECT_EQ(42.0F, Get<float>("Canvas", nested, "get_planeDistance"));
    EXPECT_EQ(100.0F, Get<float>("Canvas", root, "get_planeDistance"));

    // A canvas that is gone raises; the scripts' view of it is null.
    const int nestedID = nested.GetInstanceID();
    // The wrapper has to be fetched while the native canvas is alive. Afterwards Call cannot be
    // used, as it needs the object itself, so the member is invoked on this saved wrapper.
    MonoObject* gone = Wrapper(&nested);
    // Destroys the component alone; its game object stays in the tree and goes with the root in
    // TearDown.
    DestroyObjectHighLevel(&nested);
    ASSERT_EQ(nullptr, Object::IDToPointer(nestedID));
    EXPECT_EQ("NullReferenceException",
              CallEngineMember(m_EngineImage, "Canvas", gone, "get_scaleFactor").exception);
    // The context is switched back before the test's manager is destroyed, so that it does not
    // point at a dead object in between.
    SetManagerPtrInContext(ManagerContext::kTagManager, savedTags);
    DestroySingleObject(&tags);
}

TEST_F(UIBindingsTest, ACameraCanvasScalesToWhatItsCameraSeesAtItsPlane)
{
    // Made without NewObject because a camera needs a plain Transform, so it has to be listed by
    // hand. It comes before the canvas and is therefore the first entry of m_Roots, which the
    // erase near the end relies on.
    GameObject& cameraObject = CreateGameObjectWithHideFlags("Camera", true, 0, "Transform", "Camera", nullptr);
    m_Roots.push_back(cameraObject.GetInstanceID());
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    // Half of this vertical angle is the 30° in the scale worked out below.
    camera.SetFov(60.0F);
    UI::Canvas& canvas = NewCanvas("Canvas");
    // The requested mode is remembered while there is no camera: the getter says overlay for now,
    // and assigning a camera below brings the camera mode out without setting it again.
    int mode = UI::Canvas::kScreenSpaceCamera;
    Call("Canvas", canvas, "set_renderMode", {&mode});
    EXPECT_EQ(int(UI::Canvas::kScreenSpaceOverlay), Get<int>("Canvas", canvas, "get_renderMode"))
        << "without a camera it is an overlay";
    EXPECT_EQ(nullptr, Call("Canvas", canvas, "get_worldCamera").value);

    Call("Canvas", canvas, "set_worldCamera", {Wrapper(&camera)});
    EXPECT_EQ(mode, Get<int>("Canvas", canvas, "get_renderMode"));
    EXPECT_EQ(Wrapper(&camera), Call("Canvas", canvas, "get_worldCamera").value);
    const UI::RectTransform& rect = *canvas.GetGameObject().QueryComponent<UI::RectTransform>();
    // 200 × tan(30°) / 1080.
    EXPECT_NEAR(0.10692F, rect.GetLocalScale().x, 0.00001F);
    // With a scale factor of 1 the size stays in pixels; the fit to the camera's view is made by
    // the local scale alone.
    EXPECT_EQ(Vector2f(1920.0F, 1080.0F), rect.GetSizeDelta());
    // The camera stands at the origin and looks along +z, so the plane lies at z = 100.
    EXPECT_EQ(Vector3f(0.0F, 0.0F, 100.0F), rect.GetPosition()) << "placed on the camera's plane";
    // Half of each side of the display: 1920 × 0.5 by 1080 × 0.5. The canvas follows the camera's
    // viewport, not the whole screen.
    camera.SetNormalizedViewportRect(Rectf(0.0F, 0.0F, 0.5F, 0.5F));
    EXPECT_EQ(Rectf(0.0F, 0.0F, 960.0F, 540.0F), UnboxedResult<Rectf>(Call("Canvas", canvas, "get_pixelRect")));

    // A camera that goes turns it back into an overlay sized to the display.
    DestroyObjectHighLevel(&cameraObject);
    // Drops the camera's ID, pushed before the canvas's.
    m_Roots.erase(m_Roots.begin());
    EXPECT_EQ(int(UI::Canvas::kScreenSpaceOverlay), Get<int>("Canvas", canvas, "get_renderMode"));
    EXPECT_EQ(Rectf(0.0F, 0.0F, 1920.0F, 1080.0F), UnboxedResult<Rectf>(Call("Canvas", canvas, "get_pixelRect")));
}

TEST_F(UIBindingsTest, TheDefaultMaterialsAreMadeOnceAndTheTextOneIsTheSame)
{
    // The default materials find their shaders by name through the script mapper, so one is
    // installed before the first material is asked for.
    ScriptMapper& mapper = *static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerPtrInContext(ManagerContext::kScriptMapper, &mapper);
    std::vector<int> shaders;
    for (const char* name : {"UI/Default", "UI/DefaultETC1"})
    {
        // A name is all these shaders get. The IDs are kept in the order of the names, so
        // shaders[0] is UI/Default and shaders[1] is UI/DefaultETC1 in the checks below.
        auto* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        shader->SetName(name);
        mapper.AddShader(*shader);
        shaders.push_back(shader->GetInstanceID());
    }
    // These are static methods, hence the null object.
    MonoObject* material = CallEngineMember(m_EngineImage, "Canvas", nullptr, "GetDefaultCanvasMaterial").value;
    ASSERT_NE(nullptr, material);
    // The same wrapper means the same native material, so equal pointers show that no second one
    // was made for text.
    EXPECT_EQ(material, CallEngineMember(m_EngineImage, "Canvas", nullptr, "GetDefaultCanvasTextMaterial").value);
    MonoObject* etc1 = CallEngineMember(m_EngineImage, "Canvas", nullptr, "GetETC1SupportedCanvasMaterial").value;
    ASSERT_NE(nullptr, etc1);
    EXPECT_NE(material, etc1);
    EXPECT_EQ(etc1, CallEngineMember(m_EngineImage, "Canvas", nullptr, "GetETC1SupportedCanvasMaterial").value);
    // Goes from the wrapper back to the native object; the cast gives null when the object is not
    // a Material, which the next line catches.
    const Material* native = dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(etc1));
    ASSERT_NE(nullptr, native);
    EXPECT_STREQ("ETC1 Supported UI Material", native->GetName());
    EXPECT_EQ(61, native->GetHideFlags());
    EXPECT_EQ(shaders[1], native->GetShader()->GetInstanceID());
    const Material* plain = dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material));
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("Default UI Material", plain->GetName());
    EXPECT_EQ(shaders[0], plain->GetShader()->GetInstanceID());

    // Put back before the mapper is destroyed; the shaders go last, since the mapper holds them
    // until then.
    SetManagerPtrInContext(ManagerContext::kScriptMapper, savedMapper);
    DestroySingleObject(&mapper);
    for (int id : shaders)
        DestroySingleObject(Object::IDToPointer(id));
}

// A mesh of count quads side by side, one sub-mesh.
Mesh& NewQuads(int count)
{
    // The mesh belongs to the caller, who has to destroy it: it is no game object and TearDown
    // does not know of it.
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    for (int q = 0; q < count; ++q)
    {
        // Quad q spans x from 10q to 10q + 5, leaving a gap of 5 to the next, so no two quads
        // touch.
        const float x = float(10 * q);
        for (const Vector3f& v : {Vector3f(x, 0, 0), Vector3f(x, 5, 0), Vector3f(x + 5, 5, 0), Vector3f(x + 5, 0, 0)})
            vertices.push_back(v);
        // Two triangles over the diagonal from corner 0 to corner 2, moved on by four vertices a
        // quad: quad 1 gets 4, 5, 6, 6, 7, 4. Being 16-bit, the indices can address at most 16384
        // quads.
        for (int i : {0, 1, 2, 2, 3, 0})
            indices.push_back(uint16_t(4 * q + i));
    }
    mesh.SetVertices(vertices.data(), uint32_t(vertices.size()));
    EXPECT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
    return mesh;
}

TEST_F(UIBindingsTest, ARenderersSecondDrawFollowsItsChildrenAndItsPlacesAreNumberedThroughTheTree)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    int overlay = UI::Canvas::kScreenSpaceOverlay;
    Call("Canvas", canvas, "set_renderMode", {&overlay});
    // The order of creation is the order of siblings, and the depths expected below follow it:
    // Parent with its Child, then Inner, then Last.
    GameObject& parentObject = NewObject("Parent", &canvas.GetGameObject(), "CanvasRenderer");
    GameObject& childObject = NewObject("Child", &parentObject, "CanvasRenderer");
    UI::Canvas& inner = NewCanvas("Inner", &canvas.GetGameObject());
    GameObject& innerObject = NewObject("InnerElement", &inner.GetGameObject(), "CanvasRenderer");
    GameObject& lastObject = NewObject("Last", &canvas.GetGameObject(), "CanvasRenderer");
    UI::CanvasRenderer& parent = *parentObject.QueryComponent<UI::CanvasRenderer>();
    UI::CanvasRenderer& child = *childObject.QueryComponent<UI::CanvasRenderer>();
    UI::CanvasRenderer& innerElement = *innerObject.QueryComponent<UI::CanvasRenderer>();
    UI::CanvasRenderer& last = *lastObject.QueryComponent<UI::CanvasRenderer>();
    Mesh& mesh = NewQuads(1);
    // A loaded material (the test has no canvas shader to make the default one from).
    Material* drawn = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    MonoObject* material = Wrapper(drawn);
    // With one material slot, index 1 is the first one out of range.
    int one = 1, zeroIndex = 0, badIndex = 1;
    // The count comes before SetMaterial, because the slot has to exist before it can be filled.
    // All four renderers share one mesh of four vertices, so each draw adds four to the vertex
    // counts below.
    for (UI::CanvasRenderer* r : {&parent, &child, &innerElement, &last})
    {
        Call("CanvasRenderer", *r, "SetMesh", {Wrapper(&mesh)});
        Call("CanvasRenderer", *r, "set_materialCount", {&one});
        Call("CanvasRenderer", *r, "SetMaterial", {material, &zeroIndex});
    }
    // Depths are given out when the canvas is rebuilt; until then a renderer reads -1.
    EXPECT_EQ(-1, Get<int>("CanvasRenderer", parent, "get_relativeDepth")) << "not in a canvas yet";
    EXPECT_TRUE(Get<bool>("CanvasRenderer", parent, "get_hasMoved"));

    // The pop materials are a second set of slots with the same guard.
    uint8_t on = 1;
    Call("CanvasRenderer", parent, "set_hasPopInstruction", {&on});
    EXPECT_TRUE(Get<bool>("CanvasRenderer", parent, "get_hasPopInstruction"));
    Call("CanvasRenderer", parent, "set_popMaterialCount", {&one});
    {
        // Captured in a scope of its own, so that just the refused call's message is compared.
        LogCapture log;
        Call("CanvasRenderer", parent, "SetPopMaterial", {material, &badIndex});
        EXPECT_EQ((std::vector<std::string>{"Failed setting material. Index is out of bounds."}), LoggedMessages(log));
    }
    Call("CanvasRenderer", parent, "SetPopMaterial", {material, &zeroIndex});
    EXPECT_EQ(material, Call("CanvasRenderer", parent, "GetPopMaterial", {&zeroIndex}).value);
    // Reading a slot out of range gives null, and the count below shows that the refused write
    // added no slot.
    EXPECT_EQ(nullptr, Call("CanvasRenderer", parent, "GetPopMaterial", {&badIndex}).value);
    EXPECT_EQ(1, Get<int>("CanvasRenderer", parent, "get_popMaterialCount"));

    // The manager's pass comes first, then the outer canvas's batches. The depths and vertex
    // counts read below, and the cleared moved flag, are the outcome of both.
    UI::GetCanvasManager()->WillRenderCanvases();
    canvas.UpdateBatches(false);
    // Canvas list: parent, child, parent's second draw, the nested canvas's place, last.
    EXPECT_EQ(0, Get<int>("CanvasRenderer", parent, "get_relativeDepth"));
    EXPECT_EQ(1, Get<int>("CanvasRenderer", child, "get_relativeDepth"));
    EXPECT_EQ(4, Get<int>("CanvasRenderer", last, "get_relativeDepth"));
    EXPECT_EQ(0, Get<int>("CanvasRenderer", innerElement, "get_relativeDepth")) << "first in its own canvas";
    // Through the tree: parent 0, child 1, the second draw 2, the nested canvas's element 3, last 4.
    EXPECT_EQ(0, Get<int>("CanvasRenderer", parent, "get_absoluteDepth"));
    EXPECT_EQ(1, Get<int>("CanvasRenderer", child, "get_absoluteDepth"));
    EXPECT_EQ(3, Get<int>("CanvasRenderer", innerElement, "get_absoluteDepth"));
    EXPECT_EQ(4, Get<int>("CanvasRenderer", last, "get_absoluteDepth"));
    EXPECT_FALSE(Get<bool>("CanvasRenderer", parent, "get_hasMoved"));
    // Four quads of the outer canvas (the parent's drawn twice), the inner one's in its own batches.
    EXPECT_EQ(16u, canvas.GetWrittenVertexCount());
    // A nested canvas takes one place in the outer list, but its vertices are counted in its own
    // batches.
    EXPECT_EQ(4u, inner.GetWrittenVertexCount());

    // Without the second draw, its place goes.
    uint8_t off = 0;
    Call("CanvasRenderer", parent, "set_hasPopInstruction", {&off});
    canvas.UpdateBatches(false);
    // The places are now parent 0, child 1, the nested canvas 2 and last 3. Through the tree it is
    // also 3, since the inner canvas has a single element.
    EXPECT_EQ(3, Get<int>("CanvasRenderer", last, "get_relativeDepth"));
    EXPECT_EQ(3, Get<int>("CanvasRenderer", last, "get_absoluteDepth"));
    // Three quads are left: parent, child and last, 3 × 4.
    EXPECT_EQ(12u, canvas.GetWrittenVertexCount());

    // Culled, it counts nothing.
    Call("CanvasRenderer", last, "set_cull", {&on});
    EXPECT_TRUE(Get<bool>("CanvasRenderer", last, "get_cull"));
    UI::GetCanvasManager()->WillRenderCanvases();
    canvas.UpdateBatches(false);
    // The culled quad's four vertices are gone from the 12, leaving the parent's and the child's.
    EXPECT_EQ(8u, canvas.GetWrittenVertexCount());

    // Clear keeps the pop materials and leaves a white, empty renderer that has moved.
    Call("CanvasRenderer", parent, "Clear");
    EXPECT_EQ(0, Get<int>("CanvasRenderer", parent, "get_materialCount"));
    EXPECT_EQ(1, Get<int>("CanvasRenderer", parent, "get_popMaterialCount"));
    EXPECT_TRUE(Get<bool>("CanvasRenderer", parent, "get_hasMoved"));

    // The mesh and the material were produced by the test and hang on no game object, so they are
    // destroyed here.
    DestroyObjectHighLevel(&mesh);
    DestroySingleObject(drawn);
}

TEST_F(UIBindingsTest, ARenderersColourAlphaAndClippingRoundTripAndTheMaskCallsNeedNoRenderer)
{
    UI::Canvas& canvas = NewCanvas("Canvas");
    GameObject& element = NewObject("Element", &canvas.GetGameObject(), "CanvasRenderer");
    UI::CanvasRenderer& renderer = *element.QueryComponent<UI::CanvasRenderer>();

    ColorRGBAf red(1.0F, 0.0F, 0.0F, 0.5F);
    // The colour's alpha and the separate alpha property are one value: GetAlpha reads what
    // SetColor stored, and SetAlpha below changes it while red, green and blue stay. 0.5 and 0.25
    // are exact in binary, which allows comparing for equality.
    Call("CanvasRenderer", renderer, "SetColor", {&red});
    EXPECT_EQ(0.5F, Get<float>("CanvasRenderer", renderer, "GetAlpha"));
    float alpha = 0.25F, nan = std::nanf("");
    Call("CanvasRenderer", renderer, "SetAlpha", {&alpha});
    EXPECT_EQ(ColorRGBAf(1.0F, 0.0F, 0.0F, 0.25F), UnboxedResult<ColorRGBAf>(Call("CanvasRenderer", renderer, "GetColor")));
    Call("CanvasRenderer", renderer, "SetAlpha", {&nan});
    EXPECT_EQ(0.0F, Get<float>("CanvasRenderer", renderer, "GetAlpha")) << "a NaN alpha is stored as 0";

    Rectf clip(1.0F, 2.0F, 30.0F, 40.0F);
    EXPECT_FALSE(Get<bool>("CanvasRenderer", renderer, "get_hasRectClipping"));
    Call("CanvasRenderer", renderer, "EnableRectClipping", {&clip});
    EXPECT_TRUE(Get<bool>("CanvasRenderer", renderer, "get_hasRectClipping"));
    // Read from the native renderer, to show that the rectangle itself arrived and not merely the
    // flag.
    EXPECT_EQ(clip, renderer.GetClipRect());
    Call("CanvasRenderer", renderer, "DisableRectClipping");
    EXPECT_FALSE(Get<bool>("CanvasRenderer", renderer, "get_hasRectClipping"));

    // The mask pair answers on a renderer that is gone; every other call raises.
    MonoObject* gone = Wrapper(&renderer);
    DestroyObjectHighLevel(&renderer);
    uint8_t on = 1;
    const StaticCallResult isMask = CallEngineMember(m_EngineImage, "CanvasRenderer", gone, "get_isMask");
    // An empty exception name means that nothing was raised. It is checked before the boxed result
    // is read.
    EXPECT_EQ("", isMask.exception);
    EXPECT_FALSE(UnboxedResult<bool>(isMask));
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "CanvasRenderer", gone, "set_isMask", {&on}).exception);
    EXPECT_EQ("NullReferenceException", CallEngineMember(m_EngineImage, "CanvasRenderer", gone, "GetAlpha").exception);
    EXPECT_EQ("NullReferenceException",
              CallEngineMember(m_EngineImage, "CanvasRenderer", gone, "get_absoluteDepth").exception);
}

TEST_F(UIBindingsTest, AGroupsScriptValuesAreClampedAndReachItsBranch)
{
    UI::Canvas& canvas = NewCanvas("Canvas", nullptr);
    GameObject& groupObject = NewObject("Group", &canvas.GetGameObject(), "CanvasGroup");
    UI::CanvasGroup& group = *groupObject.QueryComponent<UI::CanvasGroup>();
    float over = 1.5F, half = 0.5F;
    Call("CanvasGroup", group, "set_alpha", {&over});
    // 1.5 is held to 1.
    EXPECT_EQ(1.0F, Get<float>("CanvasGroup", group, "get_alpha"));
    Call("CanvasGroup", group, "set_alpha", {&half});
    EXPECT_EQ(0.5F, Get<float>("CanvasGroup", group, "get_alpha"));
    // One row for each on/off property: its getter, its setter and the value a new group is
    // expected to have.
    struct Switch
    {
        const char* getter;
        const char* setter;
        bool initial;
    };
    for (const Switch& s : {Switch{"get_interactable", "set_interactable", true},
                            Switch{"get_blocksRaycasts", "set_blocksRaycasts", true},
                            Switch{"get_ignoreParentGroups", "set_ignoreParentGroups", false}})
    {
        EXPECT_EQ(s.initial, Get<bool>("CanvasGroup", group, s.getter)) << s.getter;
        uint8_t flipped = s.initial ? 0 : 2; // any non-zero byte is true
        // Each switch is turned to the opposite of its initial value: the first two get 0 and read
        // false, the last gets 2 and reads true.
        Call("CanvasGroup", group, s.setter, {&flipped});
        EXPECT_EQ(!s.initial, Get<bool>("CanvasGroup", group, s.getter)) << s.getter;
    }
    // The element has no group of its own, so the 0.5 can come only from the group above it.
    GameObject& element = NewObject("Element", &groupObject);
    EXPECT_EQ(0.5F, UI::CalculateNestedAlpha(*element.QueryComponentTransform(), nullptr, 1.0F));
}

// Adds the managed class UIVertexStreams, whose methods take vertex lists apart and join them and
// describe the outcome as text, so that one string comparison covers all the lists.
class UIVertexStreamsTest : public UIBindingsTest
{
protected:
    void SetUp() override
    {
        UIBindingsTest::SetUp();
        // The assembly can be opened only in a running runtime, so nothing more is tried after a
        // failed start.
        if (HasFatalFailure())
            return;
        // The runtime's functions are looked up by name, so nothing checks these pointer types
        // against the real signatures; they have to match them exactly.
        auto open = RuntimeEntry<MonoAssembly* (*)(MonoDomain*, const char*)>("mono_domain_assembly_open");
        auto image = RuntimeEntry<MonoImage* (*)(MonoAssembly*)>("mono_assembly_get_image");
        // The second assembly lies beside the first: everything up to and including the last slash
        // is kept and the file name replaced. With no slash, rfind's npos plus 1 wraps to 0 and
        // the bare file name is used.
        const std::string fixture = GetScriptingFixtureAssemblyPath();
        MonoAssembly* assembly =
            open(scripting_domain_get(), (fixture.substr(0, fixture.rfind('/') + 1) + "UIFixture.dll").c_str());
        // Checked before the image is asked for, which needs a loaded assembly.
        ASSERT_NE(nullptr, assembly);
        m_Streams = scripting_class_from_name(image(assembly), "", "UIVertexStreams");
        ASSERT_NE(nullptr, m_Streams);
    }
    // Invokes a static method of one parameter. The argument follows the invoke convention, so
    // Split gets the address of an int and Join the array object itself. A null result becomes
    // "<null>", which fails the caller's comparison instead of being read as a string.
    std::string Run(const char* method, void* argument)
    {
        const ScriptingMethodMono found = scripting_class_get_method_from_name(m_Streams, method, 1);
        EXPECT_NE(nullptr, found.method);
        MonoObject* exception = nullptr;
        void* arguments[] = {argument};
        MonoObject* result = scripting_method_invoke(found, nullptr, arguments, &exception);
        EXPECT_EQ(nullptr, exception);
        return result != nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(result)) : "<null>";
    }
    MonoClass* m_Streams = nullptr;
};

TEST_F(UIVertexStreamsTest, AVertexListComesApartIntoItsAttributesInOrderAndTogetherThroughIndices)
{
    int none = 0, two = 2, five = 5;
    EXPECT_EQ("0 0 0 0 0 0 0 changed", Run("Split", &none)) << "emptied, and each list's version still moves";
    // Entry 1 carries twice the position, normal and colour of entry 0, so mixed-up entries or
    // attributes would show in the text.
    EXPECT_EQ("2 2 2 2 2 2 2 changed (1,2,3)(0,0,-1)10/20 1,0.5 -1,0.25 1,-1 #0"
              " (2,4,6)(0,0,-2)20/40 2,0.5 -2,0.25 2,-1 #1",
              Run("Split", &two));
    EXPECT_EQ(std::string::npos, Run("Split", &five).find("#5")) << Run("Split", &five);
    // Five entries are numbered #0 to #4: the last one has to be there, and a #5 would mean one
    // too many.
    EXPECT_NE(std::string::npos, Run("Split", &five).find("#4"));

    // Entries 2 and 0, whatever the lists' own counts; past the colours' end, the default white.
    MonoArray* order = ManagedArrayOf<int32_t>(GetScriptingManager().GetCommonClasses().int32, {2, 0});
    // Position (3,6,9) is entry 2 and (1,2,3) is entry 0, so the output follows the index list and
    // not the order of the streams. Entry 2 shows 255/255 because the colour list is shorter than
    // that.
    EXPECT_EQ("2 (3,6,9)(0,0,-3)255/255 3 3,-1 (1,2,3)(0,0,-1)10/255 1 1,-1", Run("Join", order));
    // One index past the end and one below zero; both still yield a vertex, so the count stays 2.
    MonoArray* outside = ManagedArrayOf<int32_t>(GetScriptingManager().GetCommonClasses().int32, {7, -1});
    EXPECT_EQ("2 (0,0,0)(0,0,-1)255/255 0 1,-1 (0,0,0)(0,0,-1)255/255 0 1,-1", Run("Join", outside))
        << "an index past every list reads no memory: the vertex defaults";
}
} // namespace
