// Rect offset and gizmo calls on the real runtime: the offset's edges and its grown and shrunk
// rectangles, the cleared record after clean-up, and gizmo calls that ignore every argument and
// read back their defaults.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
struct GUIElementTestRect
{
    float x, y, width, height;
    bool operator==(const GUIElementTestRect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GUIElementTestRect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

class GUIElementBindingsTest : public ManagedRuntimeTest
{
protected:
    MonoObject* NewOffset()
    {
        MonoObject* exception = nullptr;
        MonoObject* offset = scripting_object_new_and_invoke_default_constructor(EngineClass("RectOffset"), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, GetNativeValue<RectOffset>(offset));
        return offset;
    }
    StaticCallResult On(MonoObject* offset, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "RectOffset", offset, method, std::move(arguments));
    }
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
    EXPECT_EQ((RectOffset{2, 3, 4, 5}), *GetNativeValue<RectOffset>(offset));
    EXPECT_EQ(5, Get(offset, "get_horizontal"));
    EXPECT_EQ(9, Get(offset, "get_vertical"));

    const GUIElementTestRect rect{10, 10, 100, 50};
    GUIElementTestRect result{};
    EXPECT_EQ("",
              On(nullptr, "INTERNAL_CALL_Add", {offset, const_cast<GUIElementTestRect*>(&rect), &result}).exception);
    EXPECT_EQ((GUIElementTestRect{8, 6, 105, 59}), result);
    EXPECT_EQ("",
              On(nullptr, "INTERNAL_CALL_Remove", {offset, const_cast<GUIElementTestRect*>(&rect), &result}).exception);
    EXPECT_EQ((GUIElementTestRect{12, 14, 95, 41}), result);

    // Negative widths turn the same formulas around.
    Set(offset, "set_left", -2);
    EXPECT_EQ(1, Get(offset, "get_horizontal"));
    On(nullptr, "INTERNAL_CALL_Add", {offset, const_cast<GUIElementTestRect*>(&rect), &result});
    EXPECT_EQ((GUIElementTestRect{12, 6, 101, 59}), result);
}

// A second clean-up freed the offset's record again, and later calls reached the freed record.
TEST_F(GUIElementBindingsTest, CleanUpClearsTheOffsetSoEveryLaterCallRaises)
{
    MonoObject* offset = NewOffset();
    Set(offset, "set_left", 7);
    EXPECT_EQ("", On(offset, "Cleanup").exception);
    EXPECT_EQ("", On(offset, "Cleanup").exception);
    EXPECT_EQ(nullptr, GetNativeValue<RectOffset>(offset));
    int value = 1;
    GUIElementTestRect rect{}, result{1, 2, 3, 4};
    for (const char* getter : {"get_left", "get_right", "get_top", "get_bottom", "get_horizontal", "get_vertical"})
        EXPECT_EQ("NullReferenceException: GetRef", On(offset, getter).exception) << getter;
    for (const char* setter : {"set_left", "set_right", "set_top", "set_bottom"})
        EXPECT_EQ("NullReferenceException: GetRef", On(offset, setter, {&value}).exception) << setter;
    for (const char* method : {"INTERNAL_CALL_Add", "INTERNAL_CALL_Remove"})
    {
        EXPECT_EQ("NullReferenceException: GetRef", On(nullptr, method, {offset, &rect, &result}).exception);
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
    float color[4] = {0, 0, 0, 0};
    EXPECT_EQ("", Gizmos("INTERNAL_get_color", {color}).exception);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(color, color + 4));

    Matrix4x4f scale;
    scale.SetIdentity();
    scale.Get(0, 0) = 3.0f;
    scale.Get(1, 3) = 5.0f;
    EXPECT_EQ("", Gizmos("INTERNAL_set_matrix", {&scale}).exception);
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
        LogCapture log;
        EXPECT_EQ("", Gizmos(c.method, c.arguments).exception) << c.method;
        EXPECT_EQ(0u, log.Count()) << c.method;
    }
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(v, v + 4));
}
} // namespace
