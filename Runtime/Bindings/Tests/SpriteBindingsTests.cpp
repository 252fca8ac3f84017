// The sprite, sprite-renderer and sprite-data calls on the real runtime: script-made sprites with
// their rectangle checked against the texture, the packing bits and their refusals, the geometry as
// script arrays and the guard on overriding it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Sprite, renderer and sprite-data calls are found by name in the engine's managed image, invoked
// as a script would, and their results compared with the native objects behind the wrappers. Tests
// go through Call or a helper built on it, which turns a thrown script exception into text, so an
// empty string means that nothing was thrown. Native objects from Produce and Create are collected
// in m_Objects and destroyed at tear-down, so a test never frees them itself. Some refusals are
// exceptions and others only log lines, and the tests check for the form that each call uses.
class SpriteBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        // Newest first, so a sprite goes before the texture it was cut from, and a renderer before
        // the sprite it shows.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
    }
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        // The list keeps raw pointers: a test that destroyed the object itself would leave a
        // dangling one for TearDown.
        m_Objects.push_back(object);
        return object;
    }
    // Opaque pixels in the square from..to, clear elsewhere.
    Texture2D* MakeTexture(int width, int height, int from = 0, int to = 0)
    {
        // Four bytes per pixel, all zero to begin with, so whatever the loops skip stays clear.
        // With the default from and to of 0 the whole texture is clear. The sizes are widened
        // before multiplying, so the product is not formed in int.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        // Only the fourth byte, alpha in BGRA order, is written. In a 32 wide texture pixel (4, 4)
        // has its alpha at (4 * 32 + 4) * 4 + 3 = 531. The upper bound is exclusive, so 4 to 28
        // marks 24 pixels a side.
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x)
                pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = 255;
        auto* texture = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
        texture->SetPixelsBGRA32(width, height, pixels.data());
        return texture;
    }
    // The method is looked up by name and by argument count, so the list must have one entry for
    // each managed parameter. Value types go in as the address of a native variable, references as
    // the object pointer itself, and self is null for a static method.
    StaticCallResult Call(MonoObject* self, const char* nameSpace, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, nameSpace, className);
        EXPECT_NE(nullptr, klass) << className;
        // An unknown class skips the method lookup and leaves a default handle, so the single
        // check below stops the call in both cases. The test then carries on with an empty result
        // and a recorded failure.
        const ScriptingMethodMono found =
            klass != nullptr ? scripting_class_get_method_from_name(klass, method, int(arguments.size()))
                             : ScriptingMethodMono();
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, self, arguments.data(), &exception);
        if (exception != nullptr)
        {
            // Only the condition text is kept, the exception type and its message without a stack,
            // which is what the expected strings spell out.
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    StaticCallResult SpriteCall(MonoObject* sprite, const char* method, std::vector<void*> arguments = {})
    {
        return Call(sprite, "TavloEngine", "Sprite", method, std::move(arguments));
    }
    // Goes straight to the static creation call, so the checks on rectangle and pixels per unit
    // are those of the native side. A null texture is passed on as a script null. The pivot is a
    // fraction of the rectangle, by default its centre.
    StaticCallResult Create(Texture2D* texture, Rectf rect, float pixelsPerUnit, int meshType = kSpriteMeshTypeFullRect,
                            Vector2f pivot = Vector2f(0.5F, 0.5F))
    {
        MonoObject* wrapper = texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
        uint32_t extrude = 0;
        Vector4f border(0, 0, 0, 0);
        // The order has to follow the managed parameter list, since the entries are untyped
        // pointers and a swapped pair would be read as the wrong type.
        StaticCallResult result = SpriteCall(nullptr, "INTERNAL_CALL_Create",
                                             {wrapper, &rect, &pivot, &pixelsPerUnit, &extrude, &meshType, &border});
        // This sprite was made by the call and not by Produce, so it has to be added to the list
        // here to be destroyed. A refused creation yields no sprite and adds nothing.
        if (Sprite* sprite = dynamic_pptr_cast<Sprite>(Scripting::GetCachedPtrFromScriptingWrapper(result.value)))
            m_Objects.push_back(sprite);
        return result;
    }
    // Fixes the scale at 100 pixels per unit, which the sizes expected in units rely on. A failed
    // creation is recorded but still returns, so callers assert that the pointer is not null
    // before using it.
    Sprite* CreatedSprite(Texture2D* texture, Rectf rect, int meshType = kSpriteMeshTypeFullRect)
    {
        const StaticCallResult result = Create(texture, rect, 100.0F, meshType);
        EXPECT_EQ("", result.exception);
        return dynamic_pptr_cast<Sprite>(Scripting::GetCachedPtrFromScriptingWrapper(result.value));
    }

    // In order of creation, which TearDown depends on when it walks the list backwards.
    std::vector<Object*> m_Objects;
};

// A negative x, y, width or height passed the right- and top-edge test and reached the sprite.
TEST_F(SpriteBindingsTest, CreationChecksTheRectangleInsideTheTextureBeforePixelsPerUnit)
{
    Texture2D* texture = MakeTexture(64, 32);
    struct Case
    {
        Rectf rect;
        float pixelsPerUnit;
        // Null stands for the pixels-per-unit refusal, which has a message of its own. Any other
        // text is the tail that follows the shared rectangle message.
        const char* exception; // "" for a new sprite
    };
    const std::string rectMessage = "ArgumentException: Could not create sprite ";
    // The second row touches both far edges exactly, 10 + 54 = 64 and 2 + 30 = 32, and is
    // accepted, while 1 + 64 = 65 and 0.5 + 32 = 32.5 are over. A width of -5 at x 20 ends at 15,
    // inside the texture, so only a test of the sign can refuse it. The 65 wide row also has a
    // scale of 0 and expects the rectangle message, which pins the order of the two checks.
    for (const Case& c :
         {Case{Rectf(0, 0, 64, 32), 100.0F, ""}, Case{Rectf(10, 2, 54, 30), 1.0F, ""},
          Case{Rectf(1, 0, 64, 32), 100.0F, "(1.000000, 0.000000, 64.000000, 32.000000) from a 64x32 texture."},
          Case{Rectf(0, 0.5F, 64, 32), 100.0F, "(0.000000, 0.500000, 64.000000, 32.000000) from a 64x32 texture."},
          Case{Rectf(-1, 0, 10, 10), 100.0F, "(-1.000000, 0.000000, 10.000000, 10.000000) from a 64x32 texture."},
          Case{Rectf(0, -2, 10, 10), 100.0F, "(0.000000, -2.000000, 10.000000, 10.000000) from a 64x32 texture."},
          Case{Rectf(20, 0, -5, 10), 100.0F, "(20.000000, 0.000000, -5.000000, 10.000000) from a 64x32 texture."},
          Case{Rectf(0, 20, 10, -1), 100.0F, "(0.000000, 20.000000, 10.000000, -1.000000) from a 64x32 texture."},
          Case{Rectf(0, 0, 65, 32), 0.0F, "(0.000000, 0.000000, 65.000000, 32.000000) from a 64x32 texture."},
          Case{Rectf(0, 0, 8, 8), 0.0F, nullptr}, Case{Rectf(0, 0, 8, 8), -3.0F, nullptr}})
    {
        const StaticCallResult result = Create(texture, c.rect, c.pixelsPerUnit);
        // The null test has to come first, because the next one reads the first character.
        const std::string expected = c.exception == nullptr
                                         ? "ArgumentException: PixelToUnits must be set to a positive non-zero value."
                                     : *c.exception == 0 ? ""
                                                         : rectMessage + c.exception;
        EXPECT_EQ(expected, result.exception)
            << c.rect.x << " " << c.rect.y << " " << c.rect.width << " " << c.rect.height << " ppu " << c.pixelsPerUnit;
        if (expected.empty())
        {
            const Sprite* sprite = dynamic_pptr_cast<Sprite>(Scripting::GetCachedPtrFromScriptingWrapper(result.value));
            ASSERT_NE(nullptr, sprite);
            EXPECT_EQ(c.rect.width, sprite->GetRect().width);
            EXPECT_EQ(c.pixelsPerUnit, sprite->GetPixelsToUnits());
            EXPECT_EQ(texture->GetInstanceID(), sprite->GetRenderData().texture.GetInstanceID());
        }
        else
            EXPECT_EQ(nullptr, result.value);
    }

    // A null texture is not an error to the script: the call returns null and throws nothing.
    const StaticCallResult none = Create(nullptr, Rectf(0, 0, 8, 8), 100.0F);
    EXPECT_EQ("", none.exception);
    EXPECT_EQ(nullptr, none.value);
}

TEST_F(SpriteBindingsTest, PivotTextureAndBoundsReadBackFromAScriptMadeSprite)
{
    Texture2D* texture = MakeTexture(128, 64);
    // Smaller than the 128 x 64 texture, so reading back the texture's size in place of the
    // rectangle's would show.
    const StaticCallResult made = Create(texture, Rectf(0, 0, 100, 50), 100.0F);
    ASSERT_EQ("", made.exception);
    Vector2f pivot(0, 0);
    // The pivot went in as the fraction 0.5, 0.5 and comes out in pixels of the rectangle: 0.5 *
    // 100 = 50 and 0.5 * 50 = 25.
    EXPECT_EQ("", SpriteCall(nullptr, "Internal_GetPivot", {made.value, &pivot}).exception);
    EXPECT_FLOAT_EQ(50.0F, pivot.x);
    EXPECT_FLOAT_EQ(25.0F, pivot.y);
    // Compares object identity: the script must get the texture's existing wrapper, not a second
    // one for the same native object.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(texture), SpriteCall(made.value, "get_texture").value);
    EXPECT_EQ(nullptr, SpriteCall(made.value, "get_associatedAlphaSplitTexture").value);
    Rectf rect;
    EXPECT_EQ("", SpriteCall(made.value, "INTERNAL_get_rect", {&rect}).exception);
    EXPECT_EQ(100.0F, rect.width);
    EXPECT_EQ(50.0F, rect.height);
}

TEST_F(SpriteBindingsTest, PackingAccessorsFollowTheSettingsBits)
{
    Sprite* sprite = CreatedSprite(MakeTexture(32, 32), Rectf(0, 0, 32, 32));
    ASSERT_NE(nullptr, sprite);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(sprite);
    const std::string notPacked = "TavloException: Sprite is not packed.";
    const std::string noRect = "TavloException: Sprite is not rectangle-packed. TextureRect is invalid.";
    const std::string noOffset = "TavloException: Sprite is not rectangle-packed. TextureRectOffset is invalid.";
    struct Case
    {
        uint32_t settings;
        bool packed;
        int mode;     // -1: refused
        int rotation; // -1: refused
        // False only for a packed sprite in mode 0. An unpacked sprite has a valid texture
        // rectangle too, even with the mode bit set.
        bool rectangle;
    };
    // Bit 0 says packed, bit 1 gives the mode and the four bits from bit 2 the rotation. 3 | (4 <<
    // 2) is 19: packed, mode 1, rotation 4. The last row fills all four rotation bits and sets bit
    // 6 as well, which must not leak into the rotation of 15. The second row has mode and rotation
    // bits but no packed bit, so both reads are refused.
    for (const Case& c : {Case{0, false, -1, -1, true}, Case{2 | (4 << 2), false, -1, -1, true},
                          Case{1, true, 0, 0, false}, Case{1 | (3 << 2), true, 0, 3, false},
                          Case{3 | (4 << 2), true, 1, 4, true}, Case{3 | (15 << 2) | (1 << 6), true, 1, 15, true}})
    {
        // Written straight into the native render data, so each bit pattern is tested without
        // having to pack a sprite.
        sprite->GetRenderData().settingsRaw = c.settings;
        sprite->GetRenderData().textureRect = Rectf(1, 2, 3, 4);
        EXPECT_EQ(c.packed, UnboxedResult<bool>(SpriteCall(wrapper, "get_packed"))) << c.settings;
        const StaticCallResult mode = SpriteCall(wrapper, "get_packingMode");
        const StaticCallResult rotation = SpriteCall(wrapper, "get_packingRotation");
        EXPECT_EQ(c.mode < 0 ? notPacked : "", mode.exception) << c.settings;
        EXPECT_EQ(c.rotation < 0 ? notPacked : "", rotation.exception) << c.settings;
        // Unboxed only where a value is expected, as a refused call threw and has no number to
        // unbox.
        if (c.mode >= 0)
        {
            EXPECT_EQ(c.mode, UnboxedResult<int>(mode)) << c.settings;
        }
        if (c.rotation >= 0)
        {
            EXPECT_EQ(c.rotation, UnboxedResult<int>(rotation)) << c.settings;
        }
        Rectf rect;
        Vector2f offset(-1, -1);
        // Both calls share one condition but name themselves in the message, so a mixed-up text
        // would be caught.
        EXPECT_EQ(c.rectangle ? "" : noRect, SpriteCall(wrapper, "INTERNAL_get_textureRect", {&rect}).exception);
        EXPECT_EQ(c.rectangle ? "" : noOffset,
                  SpriteCall(nullptr, "Internal_GetTextureRectOffset", {wrapper, &offset}).exception);
        if (c.rectangle)
        {
            EXPECT_EQ(3.0F, rect.width) << c.settings;
        }
    }
}

TEST_F(SpriteBindingsTest, GeometryIsOverriddenOnlyOnTightSpritesAndCrossesAsArrays)
{
    // The opaque square from 4 to 28 leaves a clear margin. The default mesh type is the full
    // rectangle, the kind on which overriding is refused.
    Sprite* quad = CreatedSprite(MakeTexture(32, 32, 4, 28), Rectf(0, 0, 32, 32));
    ASSERT_NE(nullptr, quad);
    quad->SetName("quad");
    MonoObject* quadWrapper = Scripting::ScriptingWrapperFor(quad);
    // Taken before the refused call, to show afterwards that the mesh was left alone.
    const size_t quadVertices = quad->GetRenderData().GetSharedData().vertices.size();

    // The elements are written through a native Vector2f pointer, so the managed Vector2 must have
    // the same size and layout. The points are in pixels of the sprite's rectangle.
    MonoArray* vertices =
        scripting_array_new(scripting_class_from_name(m_EngineImage, "TavloEngine", "Vector2"), sizeof(Vector2f), 3);
    auto* v = static_cast<Vector2f*>(scripting_array_element_ptr(vertices, 0, sizeof(Vector2f)));
    v[0] = Vector2f(0, 0);
    v[1] = Vector2f(32, 0);
    v[2] = Vector2f(0, 32);
    MonoClass* uint16Class = GetScriptingManager().GetCommonClasses().uInt16;
    MonoArray* triangles = scripting_array_new(uint16Class, sizeof(uint16_t), 3);
    auto* t = static_cast<uint16_t*>(scripting_array_element_ptr(triangles, 0, sizeof(uint16_t)));
    t[0] = 0;
    t[1] = 1;
    t[2] = 2;
    {
        // The refusal is a log line and not an exception. The capture ends with this block, so its
        // text cannot satisfy the later check on the tight sprite.
        LogCapture log;
        EXPECT_EQ("", SpriteCall(quadWrapper, "OverrideGeometry", {vertices, triangles}).exception);
        EXPECT_NE(std::string::npos, log.Text().find("Not allowed to override geometry on sprite 'quad'"))
            << log.Text();
        EXPECT_EQ(quadVertices, quad->GetRenderData().GetSharedData().vertices.size());
    }

    Sprite* tight = CreatedSprite(MakeTexture(32, 32, 4, 28), Rectf(0, 0, 32, 32), kSpriteMeshTypeTight);
    ASSERT_NE(nullptr, tight);
    ASSERT_TRUE(tight->CanAccessFromScript());
    MonoObject* tightWrapper = Scripting::ScriptingWrapperFor(tight);
    EXPECT_EQ("", SpriteCall(tightWrapper, "OverrideGeometry", {vertices, triangles}).exception);
    MonoArray* readVertices = reinterpret_cast<MonoArray*>(SpriteCall(tightWrapper, "get_vertices").value);
    MonoArray* readTriangles = reinterpret_cast<MonoArray*>(SpriteCall(tightWrapper, "get_triangles").value);
    MonoArray* readUVs = reinterpret_cast<MonoArray*>(SpriteCall(tightWrapper, "get_uv").value);
    ASSERT_NE(nullptr, readVertices);
    ASSERT_NE(nullptr, readTriangles);
    ASSERT_NE(nullptr, readUVs);
    // One UV for each vertex and three indices for the single triangle. The lengths are asserted
    // first because the element pointers below are raw and carry no bounds.
    ASSERT_EQ(3u, scripting_array_length(readVertices));
    ASSERT_EQ(3u, scripting_array_length(readTriangles));
    ASSERT_EQ(3u, scripting_array_length(readUVs));
    const auto* tri = static_cast<const uint16_t*>(scripting_array_element_ptr(readTriangles, 0, sizeof(uint16_t)));
    EXPECT_EQ(2, tri[2]);
    // Vertices come back in the sprite's units around its pivot: the first and second differ by the
    // rectangle's width in units.
    const auto* rv = static_cast<const Vector2f*>(scripting_array_element_ptr(readVertices, 0, sizeof(Vector2f)));
    EXPECT_FLOAT_EQ(32.0F / 100.0F, rv[1].x - rv[0].x);
    const auto* uv = static_cast<const Vector2f*>(scripting_array_element_ptr(readUVs, 0, sizeof(Vector2f)));
    // Vertex 1 lies at x = 32 in a 32 wide texture, so its U is 32 / 32 = 1, and vertex 0 lies at
    // 0.
    EXPECT_FLOAT_EQ(1.0F, uv[1].x);
    EXPECT_FLOAT_EQ(0.0F, uv[0].x);

    // Triangles naming a vertex the array does not have are the sprite's to refuse.
    t[2] = 7;
    LogCapture log;
    EXPECT_EQ("", SpriteCall(tightWrapper, "OverrideGeometry", {vertices, triangles}).exception);
    EXPECT_FALSE(log.Text().empty());
    // Index 7 is past the three vertices, so the call is refused as a whole and the 2 from the
    // earlier override is still there.
    EXPECT_EQ(2, tight->GetRenderData().GetSharedData().indices[2]);
    EXPECT_EQ("", SpriteCall(tightWrapper, "OverrideGeometry", {nullptr, nullptr}).exception);
}

TEST_F(SpriteBindingsTest, SpriteRendererAndDataUtilityCalls)
{
    Sprite* sprite = CreatedSprite(MakeTexture(64, 64), Rectf(0, 0, 40, 20));
    ASSERT_NE(nullptr, sprite);
    MonoObject* spriteWrapper = Scripting::ScriptingWrapperFor(sprite);
    auto* renderer = static_cast<SpriteRenderer*>(Produce(TypeOf<SpriteRenderer>()));
    MonoObject* rendererWrapper = Scripting::ScriptingWrapperFor(renderer);
    ASSERT_NE(nullptr, rendererWrapper);
    // For instance methods only; the static calls further down pass the renderer's wrapper as an
    // argument and null as self.
    auto Renderer = [&](const char* method, std::vector<void*> arguments = {})
    { return Call(rendererWrapper, "TavloEngine", "SpriteRenderer", method, std::move(arguments)); };
    // Must come before the sprite is set: a fresh renderer hands the script null.
    EXPECT_EQ(nullptr, Renderer("GetSprite_INTERNAL").value);
    EXPECT_EQ("", Renderer("SetSprite_INTERNAL", {spriteWrapper}).exception);
    EXPECT_EQ(sprite->GetInstanceID(), renderer->GetSprite().GetInstanceID());
    EXPECT_EQ(spriteWrapper, Renderer("GetSprite_INTERNAL").value);

    // A script bool arrives as one byte, and a value other than 0 and 1 must still count as true,
    // without touching the other flip.
    uint8_t flag = 0x40;
    EXPECT_EQ("", Renderer("set_flipY", {&flag}).exception);
    EXPECT_TRUE(renderer->GetFlipY());
    EXPECT_FALSE(renderer->GetFlipX());
    // Green and blue lie outside 0 to 1 on purpose: the renderer must store them unclamped.
    ColorRGBAf color(0.25F, 2.0F, -1.0F, 0.5F);
    EXPECT_EQ("", Renderer("INTERNAL_set_color", {&color}).exception);
    EXPECT_EQ(2.0F, renderer->GetColor().g);
    EXPECT_EQ(-1.0F, renderer->GetColor().b);

    AABB bounds;
    EXPECT_EQ(
        "", Call(nullptr, "TavloEngine", "SpriteRenderer", "INTERNAL_CALL_GetSpriteBounds", {rendererWrapper, &bounds})
                .exception);
    // 40 x 20 pixels at 100 per unit is 0.4 x 0.2 units, and an extent is half of that.
    EXPECT_FLOAT_EQ(0.2F, bounds.m_Extent.x);
    EXPECT_FLOAT_EQ(0.1F, bounds.m_Extent.y);

    Vector2f minSize(0, 0);
    EXPECT_EQ("", Call(nullptr, "TavloEngine.Sprites", "DataUtility", "Internal_GetMinSize", {spriteWrapper, &minSize})
                      .exception);
    EXPECT_EQ(0.0F, minSize.x);
    Vector4f uv;
    // Here a null sprite does throw, unlike the null texture given to sprite creation.
    EXPECT_EQ(
        "NullReferenceException",
        Call(nullptr, "TavloEngine.Sprites", "DataUtility", "INTERNAL_CALL_GetOuterUV", {nullptr, &uv}).exception);
    EXPECT_EQ("", Call(nullptr, "TavloEngine.Sprites", "DataUtility", "INTERNAL_CALL_GetOuterUV", {spriteWrapper, &uv})
                      .exception);
    EXPECT_EQ(sprite->GetOuterUVs(true).z, uv.z);
}
} // namespace
