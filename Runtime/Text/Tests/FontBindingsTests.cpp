// The font's script calls on the real runtime: its family names read and set as string arrays,
// the machine's font names, and a glyph's record as scripts see it once it is in the atlas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedListTestSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/ScriptingTextGenerator.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/UIVertex.h"

namespace
{
using TextRendering::Font;

// The managed CharacterInfo's 52 bytes.
struct ManagedCharacterInfo
{
    // The order and widths of these fields are a contract with the managed struct, because the
    // tests pass this struct by address and read managed arrays as a run of it. The sum is 4 + 16
    // + 16 + 4 + 4 + 4 + 1 = 49, and three bytes of padding after the bool bring it to 52. A field
    // added or moved here shifts everything read after it.
    int index;
    Rectf uv;
    Rectf vert;
    // Carries the native glyph's advance, not the width of its vert or uv rectangle.
    float width;
    // A single lookup returns the size as the caller gave it, so 0 stays 0, while the whole table
    // lists the size each glyph is stored at.
    int size;
    int style;
    bool flipped;
};

// Gives each test a dynamic font of size 20 with embedded font data, its own atlas texture and a
// managed wrapper to call through. The font and the texture belong to the fixture. A test that
// destroys either must set the member to null, or TearDown destroys it a second time.
class FontBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The order matters: the device is in place before any texture or font exists, and the font's
    // mode, size, data, names and texture are all set before it is woken, since waking is what
    // opens the font data.
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base's SetUp only returns from that function, so without this
        // check the objects below would be made on a runtime that did not start.
        if (HasFatalFailure())
            return;
        // The caps are one shared object reached by reference, so a copy is kept here for TearDown
        // to put back for the tests that follow.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        m_Texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Produce is used with the plain creation mode, so Reset and AwakeFromLoad are called by
        // hand below.
        m_Font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Font);
        m_Font->Reset();
        // Whether a font is dynamic is stored as a value of the case-conversion field. A test can
        // therefore turn this font into a bitmap font by writing 0 here, without making a new one.
        m_Font->GetImpl().m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
        // This is the size that a request for size 0 resolves to, which is why the tests look up
        // glyphs at 20 after asking for 0.
        m_Font->GetImpl().m_FontSize = 20.0F;
        m_Font->m_FontData.assign(TestFontData().begin(), TestFontData().end());
        m_Font->m_FontNames = {"Arial"};
        m_Font->m_Texture = m_Texture;
        m_Font->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The wrapper is the managed object that calls are made on. It goes on existing after the
        // native font is destroyed, which one test relies on.
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Font);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        // Null when the test destroyed the font itself, or when SetUp stopped before making it.
        if (m_Font != nullptr)
            DestroySingleObject(m_Font);
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        // Cleared only after the font and texture are gone, so that neither is destroyed without
        // the device it was made on. The device is a member of the fixture and must not stay
        // registered past it.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Calls a member of the managed Font class, on the fixture's font unless self is given. A null
    // self means the fixture's wrapper, so static members can't be reached through here and go to
    // CallEngineMember directly. Arguments hold addresses of value types but the object pointers
    // themselves for strings, arrays and other references.
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {}, MonoObject* self = nullptr)
    {
        return CallEngineMember(m_EngineImage, "Font", self != nullptr ? self : m_Wrapper, method, arguments);
    }
    // Turns a returned string array into C++ strings. A null element becomes "<null>", so a test
    // can tell it from an empty string.
    static std::vector<std::string> Strings(MonoObject* result)
    {
        std::vector<std::string> strings;
        MonoArray* array = reinterpret_cast<MonoArray*>(result);
        for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
        {
            // Elements are read through the engine's own accessor rather than by indexing memory,
            // as the array holds references to strings and not their characters.
            MonoString* s = Scripting::GetScriptingArrayStringElementNoRefImpl(array, int(i));
            strings.push_back(s != nullptr ? MonoStringToCpp(s) : "<null>");
        }
        return strings;
    }
    // Builds a managed string array in which a nullptr value becomes a null reference, not an
    // empty string, so a test can pass both kinds to a script call.
    static MonoArray* ManagedStrings(const std::vector<const char*>& values)
    {
        // The element size is that of a pointer, since an array of strings stores references.
        MonoArray* array =
            scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
                values[i] != nullptr ? reinterpret_cast<MonoObject*>(MonoStringNew(values[i])) : nullptr;
        return array;
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    // The font only refers to this texture, so TearDown destroys it separately, after the font.
    Texture2D* m_Texture = nullptr;
    Font* m_Font = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

using Names = std::vector<std::string>;

// Follows the name list through a read, a replacement and a refused replacement. The last step
// changes the font to a bitmap font in place, so it has to stay last.
TEST_F(FontBindingsTest, NamesReadAndSetAsArraysAndTheMachinesFontsAreListed)
{
    // The embedded file's family comes first.
    EXPECT_EQ((Names{"DejaVu Sans", "Arial"}), Strings(Call("get_fontNames").value));
    // The new array replaces the whole list: the embedded family no longer leads it, and the null
    // entry reads back as an empty string. Had it stayed null, Strings would show "<null>".
    const StaticCallResult set = Call("set_fontNames", {ManagedStrings({"DejaVu Sans Bold", nullptr})});
    EXPECT_EQ("", set.exception);
    EXPECT_EQ((Names{"DejaVu Sans Bold", ""}), Strings(Call("get_fontNames").value));

    // A static call, hence the null self. The list depends on the machine, so only the presence of
    // two names is checked, and the machine running the test must have those fonts installed.
    const Names installed = Strings(CallEngineMember(m_EngineImage, "Font", nullptr, "GetOSInstalledFontNames").value);
    EXPECT_NE(installed.end(), std::find(installed.begin(), installed.end(), "DejaVu Sans Bold"));
    EXPECT_NE(installed.end(), std::find(installed.begin(), installed.end(), "DejaVu Sans Mono Bold Italic"));

    // A bitmap font keeps its names.
    m_Font->GetImpl().m_ConvertCase = 0;
    // Capturing starts before the call, because the refusal is seen only as a logged message and
    // an unchanged list.
    LogCapture log;
    Call("set_fontNames", {ManagedStrings({"Other"})});
    EXPECT_NE(std::string::npos, log.Text().find("Font.names can only be set for dynamic fonts.")) << log.Text();
    EXPECT_EQ((Names{"DejaVu Sans Bold", ""}), Strings(Call("get_fontNames").value));
}

TEST_F(FontBindingsTest, AGlyphsRecordIsThereOnceItIsInTheAtlas)
{
    // A managed char is one 16-bit UTF-16 unit, so the argument must be the address of a 16-bit
    // value. A plain char would leave the callee reading a byte beyond it.
    uint16_t c = 'A';
    int size = 0, style = 0;
    ManagedCharacterInfo info{};
    // A value no successful lookup of 'A' could produce, so the check after the failed call shows
    // that the output was not written at all.
    info.index = -7;
    // No glyph has been requested yet, and the lookup does not rasterise one: it answers false
    // until RequestCharactersInTexture has run.
    EXPECT_FALSE(UnboxedResult<bool>(Call("GetCharacterInfo", {&c, &info, &size, &style})));
    EXPECT_EQ(-7, info.index) << "left as it was";

    MonoString* text = MonoStringNew("A");
    // Size 0 is resolved to the font's 20 here, so the glyph enters the atlas under size 20.
    ASSERT_EQ("", Call("RequestCharactersInTexture", {text, &size, &style}).exception);
    ASSERT_TRUE(UnboxedResult<bool>(Call("GetCharacterInfo", {&c, &info, &size, &style})));
    // The native record is fetched by its resolved key, size 20, to compare field by field with
    // what the script call copied out.
    const TextRenderingPrivate::CharacterInfo* glyph = m_Font->GetImpl().GetCharacterInfo('A', 20, 0, 1.0F);
    ASSERT_NE(nullptr, glyph);
    EXPECT_EQ('A', info.index);
    EXPECT_EQ(0, info.size) << "the size as asked, though looked up at the font's";
    EXPECT_EQ(glyph->advance, info.width);
    EXPECT_EQ(glyph->uv, info.uv);
    EXPECT_EQ(glyph->vert, info.vert);
    EXPECT_EQ(glyph->flipped, info.flipped);

    // A wrapper whose font is gone raises.
    DestroySingleObject(m_Font);
    // Keeps TearDown from destroying the font again.
    m_Font = nullptr;
    // The managed wrapper is still alive but has no native font behind it, so the call must raise
    // instead of reaching freed memory.
    EXPECT_EQ("NullReferenceException", Call("GetCharacterInfo", {&c, &info, &size, &style}).exception);
}

// The metrics scripts read are whole numbers cut toward zero; a value that is not a number reads 0.
TEST_F(FontBindingsTest, AscentAndLineHeightAreCutTowardZero)
{
    struct Case
    {
        float value;
        int read;
    };
    // Converting a NaN to int is undefined in C++, so the getters need a rule of their own for it,
    // and the last case pins that rule to 0.
    const float nan = std::nanf("");
    // The negative case tells truncation from rounding down: -3.7 cut toward zero is -3, while a
    // floor would give -4. Likewise 11.9 and 0.99 tell it from rounding to nearest, which would
    // give 12 and 1.
    for (const Case& c : {Case{11.9F, 11}, Case{-3.7F, -3}, Case{0.99F, 0}, Case{nan, 0}})
    {
        // The metrics are written straight into the native font and the font is not woken again,
        // as waking would take them from the font file.
        m_Font->GetImpl().m_Ascent = c.value;
        m_Font->GetImpl().m_LineSpacing = c.value;
        EXPECT_EQ(c.read, UnboxedResult<int>(Call("get_ascent"))) << c.value;
        EXPECT_EQ(c.read, UnboxedResult<int>(Call("get_lineHeight"))) << c.value;
    }
    EXPECT_EQ(20, UnboxedResult<int>(Call("get_fontSize")));
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_dynamic")));
}

// The two creation calls as the managed constructors make them: a plain font named as asked, and a
// dynamic font of the machine's families, with its own atlas texture and material, that draws a
// requested glyph; the glyph table read and replaced by scripts.
TEST_F(FontBindingsTest, ScriptsCreateFontsOfTheMachinesFamiliesAndReadAndReplaceTheGlyphTable)
{
    MonoClass* fontClass = EngineClass("Font");
    ASSERT_NE(nullptr, fontClass);
    // The managed object exists first and is handed to the creation call, which ties a new native
    // font to it. That link is read back below through the cached pointer.
    MonoObject* plainWrapper = scripting_object_new(fontClass);
    ASSERT_EQ("", CallEngineMember(m_EngineImage, "Font", nullptr, "Internal_CreateFont",
                                   {plainWrapper, MonoStringNew("Plain")})
                      .exception);
    Font* plain = dynamic_pptr_cast<Font>(Scripting::GetCachedPtrFromScriptingWrapper(plainWrapper));
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("Plain", plain->GetName());
    EXPECT_FALSE(plain->IsDynamic());

    MonoObject* dynamicWrapper = scripting_object_new(fontClass);
    // Above the limit on purpose: 700 is held to 500 both as the font's size and, further down, as
    // the size of the requested glyphs.
    int size = 700;
    ASSERT_EQ("", CallEngineMember(m_EngineImage, "Font", nullptr, "Internal_CreateDynamicFont",
                                   {dynamicWrapper, ManagedStrings({"DejaVu Sans Mono", "DejaVu Sans"}), &size})
                      .exception);
    Font* made = dynamic_pptr_cast<Font>(Scripting::GetCachedPtrFromScriptingWrapper(dynamicWrapper));
    ASSERT_NE(nullptr, made);
    // The first family of the list gives its name to the font, and also to the texture and the
    // material made with it.
    EXPECT_STREQ("DejaVu Sans Mono", made->GetName());
    EXPECT_TRUE(UnboxedResult<bool>(Call("get_dynamic", {}, dynamicWrapper)));
    EXPECT_EQ(500, UnboxedResult<int>(Call("get_fontSize", {}, dynamicWrapper))) << "at most 500";
    EXPECT_EQ((Names{"DejaVu Sans Mono", "DejaVu Sans"}), Strings(Call("get_fontNames", {}, dynamicWrapper).value));
    Texture* texture = made->m_Texture;
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("DejaVu Sans Mono", texture->GetName());
    Material* material = made->GetMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("DejaVu Sans Mono", material->GetName());
    // The material shows the texture through its shader's "_MainTex" (none here: no shader is loaded).
    EXPECT_EQ(texture, made->GetTexture());
    // No font data was given to this font, so a positive ascent shows that a face was found among
    // the machine's fonts by family name.
    EXPECT_GT(made->GetAscent(), 0.0F) << "metrics of the machine's face";

    // A request puts the glyph into the atlas, where the table lists it; the machine's monospaced
    // face gives every character one advance.
    int zero = 0;
    // The size is still 700 here, so the glyphs are asked for above the limit and must land in the
    // atlas at 500.
    ASSERT_EQ("", Call("RequestCharactersInTexture", {MonoStringNew("il"), &size, &zero}, dynamicWrapper).exception);
    const std::vector<ManagedCharacterInfo> atlas =
        ArrayResult<ManagedCharacterInfo>(Call("get_characterInfo", {}, dynamicWrapper).value);
    // Exactly the two requested characters: creating the font puts no glyphs of its own into the
    // table.
    ASSERT_EQ(2u, atlas.size());
    EXPECT_EQ('i', atlas[0].index);
    EXPECT_EQ('l', atlas[1].index);
    EXPECT_EQ(500, atlas[0].size);
    EXPECT_GT(atlas[0].width, 0.0F);
    EXPECT_EQ(atlas[0].width, atlas[1].width);

    // Replacing the table of the plain font: its lookups answer from the new glyphs.
    ManagedCharacterInfo glyph{};
    // Size and style stay 0 from the zero initialisation, which lets the glyph answer a lookup at
    // the font's own size in plain style.
    glyph.index = 'Q';
    glyph.width = 7.5F;
    glyph.vert = Rectf(0.0F, 0.0F, 6.0F, -8.0F);
    MonoArray* table = ManagedArrayOf<ManagedCharacterInfo>(EngineClass("CharacterInfo"), {glyph});
    ASSERT_EQ("", Call("set_characterInfo", {table}, plainWrapper).exception);
    const std::vector<ManagedCharacterInfo> back =
        ArrayResult<ManagedCharacterInfo>(Call("get_characterInfo", {}, plainWrapper).value);
    // Replacing the table discards what was there, so one glyph in means one glyph out.
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ('Q', back[0].index);
    EXPECT_EQ(7.5F, back[0].width);
    uint16_t q = 'Q';
    EXPECT_TRUE(UnboxedResult<bool>(Call("HasCharacter", {&q}, plainWrapper)));
    ASSERT_EQ("", Call("set_characterInfo", {ManagedArrayOf<ManagedCharacterInfo>(EngineClass("CharacterInfo"), {})},
                       plainWrapper)
                      .exception);
    EXPECT_FALSE(UnboxedResult<bool>(Call("HasCharacter", {&q}, plainWrapper))) << "an empty table empties the cache";

    // These were made by the test and are unknown to TearDown. The dynamic font goes first, before
    // the material and texture it refers to.
    for (Object* object : std::initializer_list<Object*>{made, material, texture, plain})
        DestroySingleObject(object);
}
} // namespace

// A script's text generator read into lists: a list with room for 100 vertices keeps its array and
// counts the 12 of "ab" (two quads and the end of the text), one with room for 8 is given a new
// array of 12; the characters and lines come the same way, and counts read 0 before any population.
TEST_F(FontBindingsTest, AGeneratorsListsKeepARoomyArrayAndTakeANewOneWhenShort)
{
    // The class is looked up by namespace and name, so a null here means the engine assembly has
    // no such type, and the calls after it would have nothing to act on.
    MonoClass* generatorClass = scripting_class_from_name(m_EngineImage, "TavloEngine", "TextGenerator");
    ASSERT_NE(nullptr, generatorClass);
    MonoObject* generator = scripting_object_new(generatorClass);
    const auto call = [&](const char* method, std::vector<void*> arguments = {})
    { return CallEngineMember(m_EngineImage, "TextGenerator", generator, method, arguments); };
    // No native generator before Init.
    EXPECT_EQ("NullReferenceException: GetRef", call("get_vertexCount").exception);
    ASSERT_EQ("", call("Init").exception);
    // Init makes the native generator but lays nothing out. Its counts are reported as 0 until a
    // population has made it valid.
    EXPECT_EQ(0, UnboxedResult<int>(call("get_vertexCount")));

    ColorRGBAf color(1.0F, 1.0F, 1.0F, 1.0F);
    // Both overflow settings are 1, so the text is neither wrapped nor truncated and the vertex
    // count depends on the text alone.
    int fontSize = 16, style = 0, minSize = 0, maxSize = 0, vertical = 1, horizontal = 1, anchor = 0;
    float scale = 1.0F, spacing = 1.0F, ex = 200.0F, ey = 100.0F, px = 0.0F, py = 1.0F;
    bool rich = false, bestFit = false, updateBounds = false, outOfBounds = false, byGeometry = false;
    uint32_t error = 0;
    // Arguments are matched by position, so their order must follow the managed signature exactly.
    // The generator appears in the list as well as being the object called on, and the string and
    // the font go in as references while every other value goes in by address.
    const StaticCallResult populated = call("INTERNAL_CALL_Populate_Internal_cpp", {generator,     MonoStringNew("ab"),
                                                                                    m_Wrapper,     &color,
                                                                                    &fontSize,     &scale,
                                                                                    &spacing,      &style,
                                                                                    &rich,         &bestFit,
                                                                                    &minSize,      &maxSize,
                                                                                    &vertical,     &horizontal,
                                                                                    &updateBounds, &anchor,
                                                                                    &ex,           &ey,
                                                                                    &px,           &py,
                                                                                    &outOfBounds,  &byGeometry,
                                                                                    &error});
    ASSERT_EQ("", populated.exception);
    ASSERT_TRUE(UnboxedResult<bool>(populated));

    // The text needs 4 x 2 + 4 = 12 vertices, so 100 and 8 lie on either side of it: one array is
    // large enough and the other is not.
    for (int room : {100, 8})
    {
        SCOPED_TRACE(room);
        MonoObject* list = NewManagedList("TavloEngine.UIVertex, TavloEngine", int(sizeof(UI::UIVertex)), nullptr, 0);
        ASSERT_NE(nullptr, Scripting::PrepareListForFill(list, int(sizeof(UI::UIVertex)), room));
        // The list is marked as holding all of its room, so it starts with a count of 100 or 8.
        // The fill must then set the count to 12 and not merely add to it or leave it.
        Scripting::FinishListFill(list, room, false);
        MonoArray* before = nullptr;
        int count = 0;
        ASSERT_TRUE(Scripting::GetListItems(list, before, count));
        ASSERT_EQ("", call("GetVerticesInternal", {list}).exception);
        MonoArray* after = nullptr;
        ASSERT_TRUE(Scripting::GetListItems(list, after, count));
        EXPECT_EQ(12, count);
        // Same array object exactly when the old one had room. Keeping it avoids an allocation
        // each time a script reads the generator into a list it reuses.
        EXPECT_EQ(room >= 12, after == before);
        // This is the capacity, not the count: the kept array still has 100 elements while the
        // list counts 12, and a new array is made at exactly 12.
        EXPECT_EQ(room >= 12 ? 100U : 12U, scripting_array_length(after));
        const auto* vertices =
            static_cast<const UI::UIVertex*>(scripting_array_element_ptr(after, 0, sizeof(UI::UIVertex)));
        MonoArray* arrayVertices = reinterpret_cast<MonoArray*>(call("GetVerticesArray").value);
        ASSERT_EQ(12U, scripting_array_length(arrayVertices));
        // The list and the array come from the same native vertices, so they are compared byte for
        // byte. The length compared is the 12 vertices, as the kept array goes on past them.
        EXPECT_EQ(0, memcmp(vertices, scripting_array_element_ptr(arrayVertices, 0, sizeof(UI::UIVertex)),
                            12 * sizeof(UI::UIVertex)));
    }
    // Both record kinds take 12 bytes: two floats and a width for a character, two ints and a
    // float for a line. The element size given here must match the native struct.
    MonoObject* characters = NewManagedList("TavloEngine.UICharInfo, TavloEngine", 12, nullptr, 0);
    MonoObject* lines = NewManagedList("TavloEngine.UILineInfo, TavloEngine", 12, nullptr, 0);
    ASSERT_EQ("", call("GetCharactersInternal", {characters}).exception);
    ASSERT_EQ("", call("GetLinesInternal", {lines}).exception);
    MonoArray* items = nullptr;
    int count = 0;
    ASSERT_TRUE(Scripting::GetListItems(characters, items, count));
    EXPECT_EQ(3, count) << "a, b and the end of the text";
    EXPECT_EQ(3, UnboxedResult<int>(call("get_characterCount")));
    ASSERT_TRUE(Scripting::GetListItems(lines, items, count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(1U, scripting_array_length(reinterpret_cast<MonoArray*>(call("GetLinesArray").value)));
    // Releases the native generator. After this the managed object must not be asked for results
    // again.
    ASSERT_EQ("", call("Dispose_cpp").exception);
    // The release clears the generator's native pointer, so that a second one (the finalizer's after
    // a script's own) frees nothing twice.
    void* native = &native;
    // The native pointer is read as the first field after the object header. The local starts as a
    // non-null address, so the null found afterwards must have come from the object.
    memcpy(&native, reinterpret_cast<const char*>(generator) + kScriptingObjectHeaderSize, sizeof(native));
    EXPECT_EQ(nullptr, native);
    EXPECT_EQ("", call("Dispose_cpp").exception);
}

namespace
{
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;

// Script colours on both text components: each channel clamped to 0-1, times 255 and rounded; read
// back as bytes over 255. A text mesh set to the text it has is not laid out again.
TEST_F(FontBindingsTest, TextComponentsRoundScriptColoursAndRebuildOnlyOnAChange)
{
    // Components are named as strings and the list ends at the nullptr, without which the call
    // would read on past its arguments.
    GameObject& go = CreateGameObjectWithHideFlags("Text", true, 0, "Transform", "TextMesh", "GUIText", nullptr);
    TextMesh& mesh = *go.QueryComponent<TextMesh>();
    GUIText& gui = *go.QueryComponent<GUIText>();
    MonoObject* meshWrapper = Scripting::ScriptingWrapperFor(&mesh);
    MonoObject* guiWrapper = Scripting::ScriptingWrapperFor(&gui);
    ASSERT_NE(nullptr, meshWrapper);
    ASSERT_NE(nullptr, guiWrapper);
    const auto on = [&](const char* klass, MonoObject* self, const char* method, std::vector<void*> arguments = {})
    { return CallEngineMember(m_EngineImage, klass, self, method, arguments); };

    // One channel for each rule: 1.5 clamps to 1 and gives 255, -0.2 clamps to 0, 0.5 x 255 =
    // 127.5 rounds to 128, and a NaN alpha becomes 0.
    ColorRGBAf written(1.5F, -0.2F, 0.5F, std::nanf(""));
    ASSERT_EQ("", on("TextMesh", meshWrapper, "INTERNAL_set_color", {&written}).exception);
    ASSERT_EQ("", on("GUIText", guiWrapper, "INTERNAL_set_color", {&written}).exception);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), mesh.GetColor());
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), gui.m_Color);
    // Starts outside the 0-1 range so that a channel the getter failed to write would show as 9.
    ColorRGBAf read(9.0F, 9.0F, 9.0F, 9.0F);
    ASSERT_EQ("", on("GUIText", guiWrapper, "INTERNAL_get_color", {&read}).exception);
    // The round trip is lossy: 0.5 was stored as the byte 128 and comes back as 128 / 255, about
    // 0.502.
    EXPECT_EQ(ColorRGBAf(1.0F, 0.0F, 128.0F / 255.0F, 0.0F), read);

    ASSERT_EQ("", on("TextMesh", meshWrapper, "set_text", {MonoStringNew("Same")}).exception);
    // Taken after the first set_text, so that it already includes that layout and the next two
    // calls are measured from it.
    const int rebuilds = mesh.GetRebuildCount();
    ASSERT_EQ("", on("TextMesh", meshWrapper, "set_text", {MonoStringNew("Same")}).exception);
    EXPECT_EQ(rebuilds, mesh.GetRebuildCount());
    ASSERT_EQ("", on("TextMesh", meshWrapper, "set_text", {MonoStringNew("Other")}).exception);
    // One set_text with new text costs exactly one rebuild.
    EXPECT_EQ(rebuilds + 1, mesh.GetRebuildCount());
    EXPECT_EQ("Other", MonoStringToCpp(reinterpret_cast<MonoString*>(on("TextMesh", meshWrapper, "get_text").value)));

    // Alignment and anchor are kept in 16 bits.
    int wide = 70000;
    // 70000 does not fit in 16 bits, so the value wraps: 70000 - 65536 = 4464. It is stored and
    // read back like this without an error.
    ASSERT_EQ("", on("GUIText", guiWrapper, "set_anchor", {&wide}).exception);
    EXPECT_EQ(4464, UnboxedResult<int>(on("GUIText", guiWrapper, "get_anchor")));

    // Destroying the game object takes both components with it, while their managed wrappers live
    // on in this test.
    DestroyObjectHighLevel(&go);
    // A find result of 0 means the exception text begins with that name, whatever message follows
    // it.
    EXPECT_EQ(0u, on("TextMesh", meshWrapper, "get_text").exception.find("NullReferenceException"));
    EXPECT_EQ(0u, on("GUIText", guiWrapper, "INTERNAL_set_color", {&written}).exception.find("NullReferenceException"));
}
} // namespace

// A list of another element kind passed where the generator's or the vertex streams' lists are
// taken wrote (or read) the engine's records into (or out of) its smaller elements past their array:
// a script's list of bytes is now left as it was and reads as empty.
TEST_F(FontBindingsTest, AListOfAnotherElementKindIsNeitherWrittenPastNorReadPast)
{
    // The generator is given a real population first. With nothing laid out, the list calls would
    // have no records to write and the test would prove nothing.
    MonoClass* generatorClass = scripting_class_from_name(m_EngineImage, "TavloEngine", "TextGenerator");
    ASSERT_NE(nullptr, generatorClass);
    MonoObject* generator = scripting_object_new(generatorClass);
    const auto call = [&](const char* method, std::vector<void*> arguments = {})
    { return CallEngineMember(m_EngineImage, "TextGenerator", generator, method, arguments); };
    ASSERT_EQ("", call("Init").exception);
    ColorRGBAf color(1.0F, 1.0F, 1.0F, 1.0F);
    int fontSize = 16, style = 0, minSize = 0, maxSize = 0, vertical = 1, horizontal = 1, anchor = 0;
    float scale = 1.0F, spacing = 1.0F, ex = 200.0F, ey = 100.0F, px = 0.0F, py = 1.0F;
    bool rich = false, bestFit = false, updateBounds = false, outOfBounds = false, byGeometry = false;
    uint32_t error = 0;
    const StaticCallResult populated =
        call("INTERNAL_CALL_Populate_Internal_cpp", {generator,     MonoStringNew("ab\ncd"),
                                                     m_Wrapper,     &color,
                                                     &fontSize,     &scale,
                                                     &spacing,      &style,
                                                     &rich,         &bestFit,
                                                     &minSize,      &maxSize,
                                                     &vertical,     &horizontal,
                                                     &updateBounds, &anchor,
                                                     &ex,           &ey,
                                                     &px,           &py,
                                                     &outOfBounds,  &byGeometry,
                                                     &error});
    ASSERT_EQ("", populated.exception);
    ASSERT_TRUE(UnboxedResult<bool>(populated));

    // 64 bytes: room for 64 elements by count, for none of the engine's records by size.
    const std::vector<uint8_t> bytes(64, 0x5A);
    // Makes a fresh list on each call, so one call's effect can't hide in, or be blamed on, the
    // next.
    const auto byteList = [&] { return NewManagedList("System.Byte", 1, bytes.data(), int(bytes.size())); };
    // Checks the count, the array's length and its contents separately, since a wrong fill could
    // change the count or swap the array without touching the old bytes.
    const auto unchanged = [&](MonoObject* list, const char* what)
    {
        MonoArray* items = nullptr;
        int count = 0;
        ASSERT_TRUE(Scripting::GetListItems(list, items, count)) << what;
        EXPECT_EQ(64, count) << what;
        ASSERT_EQ(64U, scripting_array_length(items)) << what;
        EXPECT_EQ(0, memcmp(bytes.data(), scripting_array_element_ptr(items, 0, 1), bytes.size())) << what;
    };
    for (const char* method : {"GetVerticesInternal", "GetCharactersInternal", "GetLinesInternal"})
    {
        MonoObject* list = byteList();
        // The mismatch is not reported to the script: the call returns without an exception, and
        // the list is simply not filled.
        ASSERT_EQ("", call(method, {list}).exception) << method;
        unchanged(list, method);
    }

    // Splitting one vertex into lists of bytes leaves each of them as it was.
    const UI::UIVertex vertex{Vector3f(1.0F, 2.0F, 3.0F), Vector3f(0.0F, 0.0F, -1.0F),
                              ColorRGBA32(1, 2, 3, 4),    Vector2f(5.0F, 6.0F),
                              Vector2f(7.0F, 8.0F),       Vector4f(1.0F, 0.0F, 0.0F, 1.0F)};
    // The source list is of the right kind and holds one vertex, so the split has real data to
    // write. Only the kind of the target lists can stop it.
    MonoObject* vertices = NewManagedList("TavloEngine.UIVertex, TavloEngine", int(sizeof(UI::UIVertex)), &vertex, 1);
    std::vector<MonoObject*> parts;
    // Six lists, one for each attribute of a vertex: position, normal, colour, two texture
    // coordinates and tangent.
    for (int i = 0; i < 6; ++i)
        parts.push_back(byteList());
    ASSERT_EQ("", CallEngineMember(m_EngineImage, "CanvasRenderer", nullptr, "SplitUIVertexStreamsInternal",
                                   {vertices, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]})
                      .exception);
    for (MonoObject* part : parts)
        unchanged(part, "split");
    MonoObject* indexBytes = byteList();
    ASSERT_EQ("", CallEngineMember(m_EngineImage, "CanvasRenderer", nullptr, "SplitIndiciesStreamsInternal",
                                   {vertices, indexBytes})
                      .exception);
    unchanged(indexBytes, "split indices");

    // Joining through indices 0-15 reads no element of the byte lists: each attribute is its default.
    std::vector<int32_t> order(16);
    for (int i = 0; i < 16; ++i)
        order[size_t(i)] = i;
    // The index list is the only input of the right kind, so it alone decides how many vertices
    // come out.
    MonoObject* indices = NewManagedList("System.Int32", 4, order.data(), int(order.size()));
    MonoObject* joined = NewManagedList("TavloEngine.UIVertex, TavloEngine", int(sizeof(UI::UIVertex)), nullptr, 0);
    ASSERT_EQ(
        "", CallEngineMember(m_EngineImage, "CanvasRenderer", nullptr, "CreateUIVertexStreamInternal",
                             {joined, byteList(), byteList(), byteList(), byteList(), byteList(), byteList(), indices})
                .exception);
    MonoArray* items = nullptr;
    int count = 0;
    ASSERT_TRUE(Scripting::GetListItems(joined, items, count));
    // One vertex for each index, even though no attribute list could supply a value. Treating the
    // byte lists by their count of 64 would have accepted index 15, where a 12-byte position lies
    // at bytes 180 to 191 of a 64-byte array.
    ASSERT_EQ(16, count);
    const auto* out = static_cast<const UI::UIVertex*>(scripting_array_element_ptr(items, 0, sizeof(UI::UIVertex)));
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        // Bytes of 0x5A read as floats would not give zero, so these checks also catch reads that
        // stay inside the array.
        EXPECT_EQ(Vector3f(0.0F, 0.0F, 0.0F), out[i].position);
        EXPECT_EQ(Vector3f(0.0F, 0.0F, -1.0F), out[i].normal);
        EXPECT_EQ(255, out[i].color.r);
        EXPECT_EQ(255, out[i].color.a);
        EXPECT_EQ(Vector2f(0.0F, 0.0F), out[i].uv0);
        EXPECT_EQ(Vector4f(1.0F, 0.0F, 0.0F, -1.0F), out[i].tangent);
    }
    ASSERT_EQ("", call("Dispose_cpp").exception);
}

// A script's layouts through the public calls: best fit, overflow, bounds, anchor, pivot and scale
// read back through the lists and counts as the native generator lays them out, number for number.
TEST_F(FontBindingsTest, AScriptsLayoutsReadBackAsTheNativeGeneratorLaysThemOut)
{
    // The function is fetched from the runtime by name and cast to the type given here. Nothing
    // checks that type, so it must match the runtime's real signature.
    auto open = RuntimeEntry<MonoAssembly* (*)(MonoDomain*, const char*)>("mono_domain_assembly_open");
    auto image = RuntimeEntry<MonoImage* (*)(MonoAssembly*)>("mono_assembly_get_image");
    MonoAssembly* assembly = open(scripting_domain_get(), GetPlayerScriptsFixtureAssemblyPath().c_str());
    ASSERT_NE(nullptr, assembly);
    MonoClass* cases = scripting_class_from_name(image(assembly), "PlayerScripts", "TextGeneratorCases");
    ASSERT_NE(nullptr, cases);
    // Found by name and parameter count. The 15 must agree with the arguments array below, so a
    // parameter added to the script method means a change in both places.
    const ScriptingMethodMono lay = scripting_class_get_method_from_name(cases, "Lay", 15);
    ASSERT_NE(nullptr, lay.method);

    struct Case
    {
        const char* what;
        const char* text;
        int fontSize;
        float scale;
        bool bestFit;
        int minSize, maxSize, anchor;
        Vector2f pivot, extents;
        int horizontal, vertical;
        bool updateBounds;
        // Without best fit this is the font size times the scale factor, as in 14 x 2 = 28. When
        // both directions overflow, best fit is ignored and the size stays at 60, outside the 10
        // to 40 range.
        int wantSize;     // the best-fit size reported, -1 any within the range
        float wantWidth;  // the extents' width, -1 for the bounds' width (not the one given)
        int wantVertices; // -1 for four a character and four for the end
    };
    // The reported width is the scaled width plus 0.0001. The sum is distinct from 200 in single
    // precision, whose step there is about 0.000015. The scale case reaches the same value from
    // 100 x 2.
    const float given = 200.0F + 0.0001F;
    const Case table[] = {
        {"best fit from above the range", "Best fit text into a small box", 60, 1.0F, true, 10, 40, 0, Vector2f(0, 1),
         Vector2f(120, 40), 0, 0, false, -1, 120.0F + 0.0001F, -1},
        {"both overflows: no best fit", "Overflows both ways", 60, 1.0F, true, 10, 40, 0, Vector2f(0, 1),
         Vector2f(200, 100), 1, 1, false, 60, given, -1},
        {"horizontal overflow with bounds", "A wide line that overflows", 20, 1.0F, false, 0, 0, 0, Vector2f(0, 1),
         Vector2f(200, 100), 1, 0, true, 20, -1.0F, -1},
        {"horizontal overflow without bounds", "A wide line that overflows", 20, 1.0F, false, 0, 0, 0, Vector2f(0, 1),
         Vector2f(200, 100), 1, 0, false, 20, given, -1},
        {"centred on the pivot", "Centred\ntwo lines", 20, 1.0F, false, 0, 0, 4, Vector2f(0.5F, 0.5F),
         Vector2f(200, 100), 0, 0, false, 20, given, -1},
        {"scale factor 2", "Scaled", 14, 2.0F, false, 0, 0, 8, Vector2f(1, 0), Vector2f(100, 50), 0, 0, false, 28,
         given, -1},
        {"empty text", "", 20, 1.0F, false, 0, 0, 0, Vector2f(0, 1), Vector2f(200, 100), 0, 0, false, 20, given, 4},
        {"two characters", "ab", 20, 1.0F, false, 0, 0, 2, Vector2f(0, 0), Vector2f(200, 100), 0, 0, false, 20, given,
         12},
    };
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.what);
        // The table is const, while the invocation takes addresses of values as non-const
        // pointers, so each case is copied into locals first.
        int fontSize = c.fontSize, minSize = c.minSize, maxSize = c.maxSize, anchor = c.anchor;
        int horizontal = c.horizontal, vertical = c.vertical;
        float scale = c.scale, px = c.pivot.x, py = c.pivot.y, ex = c.extents.x, ey = c.extents.y;
        bool bestFit = c.bestFit, updateBounds = c.updateBounds;
        void* arguments[] = {m_Wrapper,    MonoStringNew(c.text),
                             &fontSize,    &scale,
                             &bestFit,     &minSize,
                             &maxSize,     &anchor,
                             &px,          &py,
                             &ex,          &ey,
                             &horizontal,  &vertical,
                             &updateBounds};
        MonoObject* exception = nullptr;
        // The method is static, hence the null object. A managed exception comes back through the
        // last argument and would leave no usable result, so it is checked before the result is
        // read.
        MonoObject* result = scripting_method_invoke(lay, nullptr, arguments, &exception);
        ASSERT_EQ(nullptr, exception);
        const std::vector<float> said = ArrayResult<float>(result);
        // The eight leading numbers are present in any successful result. A shorter array means
        // the population failed, and the indexing below would run past its end.
        ASSERT_GE(said.size(), 8u) << "the population failed";

        // Settings not assigned here keep their defaults, such as white, line spacing 1 and plain
        // style. The script method has to use the same ones for the comparison to hold.
        TextRenderingPrivate::TextPopulation settings;
        settings.fontSize = fontSize;
        settings.scaleFactor = scale;
        settings.resizeTextForBestFit = bestFit;
        settings.resizeTextMinSize = minSize;
        settings.resizeTextMaxSize = maxSize;
        settings.anchor = anchor;
        settings.pivot = c.pivot;
        settings.extents = c.extents;
        settings.horizontalOverflow = horizontal;
        settings.verticalOverflow = vertical;
        settings.updateBounds = updateBounds;
        TextRenderingPrivate::ScriptingTextGenerator native;
        // Runs on the same font as the script's call, so both layouts take their glyph metrics
        // from one atlas. A null error pointer is passed because IsValid is checked instead.
        native.GetStringRenderInfo(c.text, &m_Font->GetImpl(), settings, nullptr);
        ASSERT_TRUE(native.IsValid());
        // The script's array has this fixed order: size used, two zeros, width, height, then the
        // character, line and vertex counts. Vertex positions follow at three floats each and
        // cursors at two. For "ab" that is 8 + 12 x 3 + 3 x 2 = 50 floats.
        std::vector<float> expected = {float(native.GetFontSizeUsedForBestFit()),
                                       0.0F,
                                       0.0F,
                                       native.GetExtents().x,
                                       native.GetExtents().y,
                                       float(native.GetCharacterCount()),
                                       float(native.GetLineCount()),
                                       float(native.GetVertexCount())};
        for (const UI::UIVertex& v : native.GetVertices())
            expected.insert(expected.end(), {v.position.x, v.position.y, v.position.z});
        for (const TextRenderingPrivate::UICharInfo& character : native.GetCharacters())
            expected.insert(expected.end(), {character.cursorPos.x, character.cursorPos.y});
        // Exact float equality is intended: both sides come from the same layout code with the
        // same input, so any difference means a setting or a result was changed on the way through
        // the script calls.
        EXPECT_EQ(expected, said);

        // What the script reads, held to the rules themselves.
        if (c.wantSize >= 0)
            EXPECT_EQ(float(c.wantSize), said[0]);
        else
        {
            EXPECT_GE(said[0], float(c.minSize));
            EXPECT_LT(said[0], float(c.maxSize)) << "the text should not fit at the largest size";
            ASSERT_FALSE(native.GetGeneratedSizes().empty());
            // The search may try several sizes, and the last one tried must be the one reported.
            // Otherwise the vertices would belong to a different size than the script is told.
            EXPECT_EQ(native.GetGeneratedSizes().back(), int(said[0])) << "laid out at the size it reports";
        }
        // With bounds updated, the width comes from the laid-out text and depends on the font, so
        // the table can only say that it differs from the given one.
        if (c.wantWidth >= 0.0F)
            EXPECT_EQ(c.wantWidth, said[3]);
        else
            EXPECT_NE(given, said[3]) << "the bounds' width, not the one given";
        // Bytes equal characters here because every text in the table is ASCII. The line break
        // counts too: "Centred\ntwo lines" has 17 characters, so 18 cursors and 4 x 17 + 4 = 72
        // vertices.
        const int characters = int(strlen(c.text));
        EXPECT_EQ(float(characters + 1), said[5]) << "a cursor for each character and the end";
        EXPECT_EQ(float(c.wantVertices >= 0 ? c.wantVertices : 4 * characters + 4), said[7]);
    }
}
