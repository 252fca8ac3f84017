// Rect offset, GUI element and gizmo calls on the real runtime: the offset's edges and its grown
// and shrunk rectangles, the cleared record after clean-up, GUI textures' fields and hit tests, the
// GUI layer's choice among overlapping elements, and gizmo calls that ignore every argument and
// read back their defaults.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Calls the engine's managed methods by name on a running runtime and compares their results with
// the native objects behind the wrappers. One fixture makes RectOffset wrappers and calls Gizmos
// without a scene; the other installs a fixed-size screen and builds GUI elements as game objects,
// which it destroys in TearDown. Arguments travel as a vector of pointers, so the locals they
// point to must outlive the call, and out values are read from those same locals afterwards. Layer
// hit tests also depend on a shared queue of element changes, which has to be replayed before a
// new or disabled element counts.
struct GUIElementTestRect
{
    // Calls read and write this struct through its address as four consecutive floats, so the
    // order and type of the fields must stay as they are.
    float x, y, width, height;
    // Exact comparison without a tolerance: an expected rectangle must be one that the float
    // arithmetic reaches exactly, hence whole numbers in the tests.
    bool operator==(const GUIElementTestRect&) const = default;
};

// Found by gtest through the argument's namespace, so a failed comparison prints the four numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const GUIElementTestRect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

class GUIElementBindingsTest : public ManagedRuntimeTest
{
protected:
    // Goes through the managed default constructor, which is what attaches the native RectOffset.
    // The checks are EXPECT and not ASSERT because gtest's fatal assertions need a function that
    // returns void.
    MonoObject* NewOffset()
    {
        MonoObject* exception = nullptr;
        MonoObject* offset = scripting_object_new_and_invoke_default_constructor(EngineClass("RectOffset"), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, GetNativeValue<RectOffset>(offset));
        return offset;
    }
    // Instance methods take the wrapper as self. The INTERNAL_CALL_ methods are called with a null
    // self and the wrapper as their first argument instead.
    StaticCallResult On(MonoObject* offset, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "RectOffset", offset, method, std::move(arguments));
    }
    // Passes the address of its own parameter, which stays alive until the call has returned.
    void Set(MonoObject* offset, const char* method, int value)
    {
        EXPECT_EQ("", On(offset, method, {&value}).exception);
    }
    int Get(MonoObject* offset, const char* method) { return UnboxedResult<int>(On(offset, method)); }
    StaticCallResult Gizmos(const char* method, std::vector<void*> arguments)
    {
        return CallEngineMember(m_EngineImage, "Gizmos", nullptr, method, std::move(arguments));
    }
};

TEST_F(GUIElementBindingsTest, AnOffsetGrowsAndShrinksRectanglesByItsEdges)
{
    MonoObject* offset = NewOffset();
    for (const char* getter : {"get_left", "get_right", "get_top", "get_bottom", "get_horizontal", "get_vertical"})
        EXPECT_EQ(0, Get(offset, getter)) << getter;
    Set(offset, "set_left", 2);
    Set(offset, "set_right", 3);
    Set(offset, "set_top", 4);
    Set(offset, "set_bottom", 5);
    // The fields are in the order left, right, top, bottom, so horizontal is 2 + 3 = 5 and
    // vertical is 4 + 5 = 9.
    EXPECT_EQ((RectOffset{2, 3, 4, 5}), *GetNativeValue<RectOffset>(offset));
    EXPECT_EQ(5, Get(offset, "get_horizontal"));
    EXPECT_EQ(9, Get(offset, "get_vertical"));

    const GUIElementTestRect rect{10, 10, 100, 50};
    GUIElementTestRect result{};
    EXPECT_EQ("",
              On(nullptr, "INTERNAL_CALL_Add", {offset, const_cast<GUIElementTestRect*>(&rect), &result}).exception);
    // Add moves the corner out by left and top and widens by both sums: 10 - 2 = 8, 10 - 4 = 6,
    // 100 + 5 = 105, 50 + 9 = 59.
    EXPECT_EQ((GUIElementTestRect{8, 6, 105, 59}), result);
    EXPECT_EQ("",
              On(nullptr, "INTERNAL_CALL_Remove", {offset, const_cast<GUIElementTestRect*>(&rect), &result}).exception);
    // Remove starts again from the same input, not from Add's result: 10 + 2 = 12, 10 + 4 = 14,
    // 100 - 5 = 95, 50 - 9 = 41. These numbers also show that Add left its input alone.
    EXPECT_EQ((GUIElementTestRect{12, 14, 95, 41}), result);

    // Negative widths turn the same formulas around.
    Set(offset, "set_left", -2);
    EXPECT_EQ(1, Get(offset, "get_horizontal"));
    On(nullptr, "INTERNAL_CALL_Add", {offset, const_cast<GUIElementTestRect*>(&rect), &result});
    // With left at -2 the corner moves right, 10 + 2 = 12, and the width gains -2 + 3 = 1. Top and
    // bottom are unchanged, so y and height match the first Add.
    EXPECT_EQ((GUIElementTestRect{12, 6, 101, 59}), result);
}

// A second clean-up freed the offset's record again, and later calls reached the freed record.
TEST_F(GUIElementBindingsTest, CleanUpClearsTheOffsetSoEveryLaterCallRaises)
{
    MonoObject* offset = NewOffset();
    // A value other than the default, so that the zero read after Init at the end can only come
    // from a new record.
    Set(offset, "set_left", 7);
    EXPECT_EQ("", On(offset, "Cleanup").exception);
    EXPECT_EQ("", On(offset, "Cleanup").exception);
    EXPECT_EQ(nullptr, GetNativeValue<RectOffset>(offset));
    int value = 1;
    // The result starts with four distinct numbers, so a call that wrote to it before raising
    // would show.
    GUIElementTestRect rect{}, result{1, 2, 3, 4};
    for (const char* getter : {"get_left", "get_right", "get_top", "get_bottom", "get_horizontal", "get_vertical"})
        EXPECT_EQ("NullReferenceException: GetRef", On(offset, getter).exception) << getter;
    for (const char* setter : {"set_left", "set_right", "set_top", "set_bottom"})
        EXPECT_EQ("NullReferenceException: GetRef", On(offset, setter, {&value}).exception) << setter;
    for (const char* method : {"INTERNAL_CALL_Add", "INTERNAL_CALL_Remove"})
    {
        EXPECT_EQ("NullReferenceException: GetRef", On(nullptr, method, {offset, &rect, &result}).exception);
        // A null wrapper and a wrapper without a native record raise the same message.
        EXPECT_EQ("NullReferenceException: GetRef", On(nullptr, method, {nullptr, &rect, &result}).exception);
    }
    EXPECT_EQ((GUIElementTestRect{1, 2, 3, 4}), result) << "the out value stays the caller's";
    EXPECT_EQ("", On(offset, "Init").exception);
    EXPECT_EQ(0, Get(offset, "get_left"));
}

TEST_F(GUIElementBindingsTest, GizmoCallsIgnoreTheirArgumentsAndReadBackTheirDefaults)
{
    float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ("", Gizmos("INTERNAL_set_color", {red}).exception);
    // Starts at zero, so the ones expected below must have been written by the getter; the red set
    // before has no effect on them.
    float color[4] = {0, 0, 0, 0};
    EXPECT_EQ("", Gizmos("INTERNAL_get_color", {color}).exception);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(color, color + 4));

    Matrix4x4f scale;
    scale.SetIdentity();
    scale.Get(0, 0) = 3.0f;
    scale.Get(1, 3) = 5.0f;
    EXPECT_EQ("", Gizmos("INTERNAL_set_matrix", {&scale}).exception);
    // Starts as the matrix just set. A getter that wrote nothing, or one that returned the stored
    // matrix, would both fail the comparison with identity.
    Matrix4x4f read = scale;
    EXPECT_EQ("", Gizmos("INTERNAL_get_matrix", {&read}).exception);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, memcmp(&identity, &read, sizeof(read)));

    float v[4] = {1, 2, 3, 4}, w[4] = {5, 6, 7, 8};
    float radius = 2.0f;
    int index = -3, edge = 1;
    bool scaling = true;
    struct Case
    {
        const char* method;
        std::vector<void*> arguments;
    };
    // Null references and a negative index stand among the ordinary arguments, since a call that
    // ignores its arguments must accept them just as quietly. The pointers refer to locals above,
    // which outlive the loop.
    const std::vector<Case> cases = {
        {"INTERNAL_CALL_DrawLine", {v, w}},
        {"INTERNAL_CALL_DrawWireSphere", {v, &radius}},
        {"INTERNAL_CALL_DrawSphere", {v, &radius}},
        {"INTERNAL_CALL_DrawWireCube", {v, w}},
        {"INTERNAL_CALL_DrawCube", {v, w}},
        {"INTERNAL_CALL_DrawMesh", {nullptr, &index, v, w, v}},
        {"INTERNAL_CALL_DrawWireMesh", {nullptr, &index, v, w, v}},
        {"INTERNAL_CALL_DrawIcon", {v, MonoStringNew("icon.png"), &scaling}},
        {"INTERNAL_CALL_DrawIcon", {v, nullptr, &scaling}},
        {"INTERNAL_CALL_DrawGUITexture", {v, nullptr, &edge, &edge, &edge, &edge, nullptr}},
        {"INTERNAL_CALL_DrawFrustum", {v, &radius, &radius, &radius, &radius}},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case ties a logged message to the call that caused it.
        LogCapture log;
        EXPECT_EQ("", Gizmos(c.method, c.arguments).exception) << c.method;
        EXPECT_EQ(0u, log.Count()) << c.method;
    }
    // The array v is an argument of each case, so its unchanged values show that none of the calls
    // wrote through it.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(v, v + 4));
}

// Fixes the window at 640 by 480 whatever the machine's display is, so viewport fractions turn
// into known pixels: 0.5 becomes x 320 and y 240.
class GUIElementTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

ScreenManager* MakeGUIElementTestScreen()
{
    return new GUIElementTestScreen();
}

class GUIComponentBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The factory has to be swapped before InitScreenManager, or the manager would not be built
    // from the test screen. The old one is saved first so TearDown can put it back.
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        m_SavedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeGUIElementTestScreen);
        InitScreenManager();
    }
    // Objects go first, while the screen manager still exists. The element queue is static and so
    // outlives a test; replaying it here keeps pending changes from reaching the next one.
    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            if (go != nullptr)
                DestroyObjectHighLevel(go);
        GUILayer::ApplyQueuedElementChanges();
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
    }
    // A GUI texture centred at (x, y) in viewport units, size w by h, at local depth z.
    GUITexture& NewElement(float x, float y, float w, float h, float z = 0.0f, int layer = 0)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Element", true, 0, "Transform", "GUITexture", nullptr, nullptr);
        // Recorded for TearDown. A test that destroys an object itself must set its slot to null,
        // or it would be destroyed twice.
        m_GameObjects.push_back(&go);
        go.SetLayer(layer);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetLocalPosition(Vector3f(x, y, z));
        transform.SetLocalScale(Vector3f(w, h, 1.0f));
        return *go.QueryComponent<GUITexture>();
    }
    StaticCallResult On(const char* className, MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, self, method, std::move(arguments));
    }
    // The position is in pixels and three floats long, with z unused here at 0. With null as the
    // last argument the element is measured against the test screen.
    bool ElementHit(GUITexture& element, float x, float y)
    {
        float position[3] = {x, y, 0.0f};
        return UnboxedResult<bool>(On("GUIElement", nullptr, "INTERNAL_CALL_HitTest",
                                      {Scripting::ScriptingWrapperFor(&element), position, nullptr}));
    }

    std::vector<GameObject*> m_GameObjects;
    ScreenManagerFactory m_SavedFactory = nullptr;
};

TEST_F(GUIComponentBindingsTest, AnElementsHitTestTakesItsLeftAndBottomEdgesAndNotItsRightAndTop)
{
    // Over the 640 x 480 window: x 256 ... 384, y 192 ... 288.
    GUITexture& element = NewElement(0.5f, 0.5f, 0.2f, 0.2f);
    GUIElementTestRect rect{};
    EXPECT_EQ("", On("GUIElement", nullptr, "INTERNAL_CALL_GetScreenRect",
                     {Scripting::ScriptingWrapperFor(&element), nullptr, &rect})
                      .exception);
    // The position is the centre: 0.5 * 640 = 320 less half of 0.2 * 640 = 128 gives 256, and 240
    // less half of 96 gives 192.
    EXPECT_EQ((GUIElementTestRect{256, 192, 128, 96}), rect);
    struct Case
    {
        float x, y;
        bool hit;
    };
    // The far edges are 256 + 128 = 384 and 192 + 96 = 288. Points on them miss, while points half
    // a pixel inside hit.
    for (const Case& c : {Case{256, 192, true}, Case{383.5f, 287.5f, true}, Case{384, 200, false},
                          Case{300, 288, false}, Case{255.5f, 200, false}, Case{300, 191.5f, false}})
        EXPECT_EQ(c.hit, ElementHit(element, c.x, c.y)) << c.x << ", " << c.y;

    // The pixel inset moves the box and grows it.
    GUIElementTestRect inset{10, -20, 4, 6};
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&element);
    EXPECT_EQ("", On("GUITexture", wrapper, "INTERNAL_set_pixelInset", {&inset}).exception);
    GUIElementTestRect read{};
    On("GUITexture", wrapper, "INTERNAL_get_pixelInset", {&read});
    EXPECT_EQ(inset, read);
    On("GUIElement", nullptr, "INTERNAL_CALL_GetScreenRect", {wrapper, nullptr, &rect});
    // The inset is added field by field without centring the box again: 256 + 10, 192 - 20, 128 +
    // 4, 96 + 6.
    EXPECT_EQ((GUIElementTestRect{266, 172, 132, 102}), rect);
}

TEST_F(GUIComponentBindingsTest, ATexturesColourTextureAndBorderGoThroughTheirCalls)
{
    GUITexture& element = NewElement(0.5f, 0.5f, 1.0f, 1.0f);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&element);
    float color[4] = {};
    On("GUITexture", wrapper, "INTERNAL_get_color", {color});
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}), std::vector<float>(color, color + 4));
    float red[4] = {1, 0, 0, 0.25f};
    EXPECT_EQ("", On("GUITexture", wrapper, "INTERNAL_set_color", {red}).exception);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 0.25f), element.GetColor());

    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    MonoObject* textureWrapper = Scripting::ScriptingWrapperFor(texture);
    EXPECT_EQ(nullptr, On("GUITexture", wrapper, "get_texture").value);
    EXPECT_EQ("", On("GUITexture", wrapper, "set_texture", {textureWrapper}).exception);
    EXPECT_EQ(texture, element.GetTexture());
    EXPECT_EQ(textureWrapper, On("GUITexture", wrapper, "get_texture").value);
    // The element lets go of the texture before the test destroys it, so it is not left pointing
    // at a destroyed object.
    EXPECT_EQ("", On("GUITexture", wrapper, "set_texture", {nullptr}).exception);
    EXPECT_EQ(nullptr, element.GetTexture());
    DestroySingleObject(texture);

    // The border read is a copy; only assigning it back changes the texture.
    element.m_LeftBorder = 1;
    element.m_BottomBorder = 4;
    MonoObject* border = On("GUITexture", wrapper, "get_border").value;
    ASSERT_NE(nullptr, GetNativeValue<RectOffset>(border));
    EXPECT_EQ((RectOffset{1, 0, 0, 4}), *GetNativeValue<RectOffset>(border));
    // Two reads give two different wrappers, each with its own offset.
    EXPECT_NE(border, On("GUITexture", wrapper, "get_border").value);
    // Changes the copy's native value directly. The element still reads 0 until set_border, which
    // then carries over 9 along with the untouched bottom of 4.
    GetNativeValue<RectOffset>(border)->m_Right = 9;
    EXPECT_EQ(0, element.m_RightBorder);
    EXPECT_EQ("", On("GUITexture", wrapper, "set_border", {border}).exception);
    EXPECT_EQ(9, element.m_RightBorder);
    EXPECT_EQ(4, element.m_BottomBorder);

    // A missing offset is judged before self: GetRef even on a destroyed texture.
    DestroyObjectHighLevel(m_GameObjects[0]);
    m_GameObjects[0] = nullptr;
    EXPECT_EQ("NullReferenceException: GetRef", On("GUITexture", wrapper, "set_border", {nullptr}).exception);
    // A position of 0 means the text begins with the exception's name. With a valid offset the
    // call gets as far as self, and the message differs from the one for a missing offset.
    EXPECT_EQ(0u, On("GUITexture", wrapper, "set_border", {border}).exception.find("NullReferenceException"));
    EXPECT_NE("NullReferenceException: GetRef", On("GUITexture", wrapper, "set_border", {border}).exception);
    EXPECT_EQ(0u, On("GUITexture", wrapper, "get_border").exception.find("NullReferenceException"));
}

TEST_F(GUIComponentBindingsTest, TheLayerAnswersTheHitElementOfGreatestDepthOnceChangesAreApplied)
{
    GameObject& cameraObject =
        CreateGameObjectWithHideFlags("Camera", true, 0, "Transform", "Camera", "GUILayer", nullptr);
    m_GameObjects.push_back(&cameraObject);
    MonoObject* layer = Scripting::ScriptingWrapperFor(cameraObject.QueryComponent<GUILayer>());
    // Returns the wrapper of the element hit, or null when there is none, so results can be
    // compared by pointer with ScriptingWrapperFor.
    auto hit = [&](float x, float y)
    {
        float position[3] = {x, y, 0.0f};
        return On("GUILayer", nullptr, "INTERNAL_CALL_HitTest", {layer, position}).value;
    };

    // Half the window around its centre is x 160 to 480 and y 120 to 360. The smaller element
    // covers x 256 to 384 and y 192 to 288.
    GUITexture& low = NewElement(0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
    GUITexture& high = NewElement(0.5f, 0.5f, 0.2f, 0.2f, 3.0f);
    GUITexture& sameAsLow = NewElement(0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
    GUITexture& ignored = NewElement(0.5f, 0.5f, 1.0f, 1.0f, 9.0f, 2);
    (void)ignored;
    // Nothing is registered until a layer replays the queued changes.
    EXPECT_EQ(nullptr, hit(320, 240));
    GUILayer::ApplyQueuedElementChanges();
    // This point lies in all four boxes. Depth 3 beats the two at depth 1, and the element at
    // depth 9 does not count because of its layer.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&high), hit(320, 240));
    // Outside the small element: equal depths, the lower instance identifier (objects made at run
    // time count down).
    GUITexture& first = low.GetInstanceID() < sameAsLow.GetInstanceID() ? low : sameAsLow;
    GUITexture& second = &first == &low ? sameAsLow : low;
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&first), hit(200, 200));
    // Layer 2 covers the window but is never hit; the viewport's right edge is outside.
    EXPECT_EQ(nullptr, hit(10, 10));
    EXPECT_EQ(nullptr, hit(640, 240));

    // Enabled and disabled again between two replays: left out.
    high.SetEnabled(false);
    high.SetEnabled(true);
    high.SetEnabled(false);
    GUILayer::ApplyQueuedElementChanges();
    // With the small element gone, the centre falls to the winner of the tie at depth 1; disabling
    // that one as well leaves the other.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&first), hit(320, 240));
    first.SetEnabled(false);
    GUILayer::ApplyQueuedElementChanges();
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&second), hit(320, 240));
}
} // namespace
