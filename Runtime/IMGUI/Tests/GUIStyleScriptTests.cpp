// The managed GUI style on the real runtime: measurement and a text field's marks reach the native
// style through the internal calls.
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Text/Font.h"

namespace
{
class GUIStyleScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        // The managed runtime has to be up before the internal calls are registered, and those
        // before a probe method uses a style.
        ManagedObjectsRuntimeTest::SetUp();
        RegisterModuleICalls_IMGUI();
        InitializeModule_IMGUI();
        TextRendering::SetITextRendering(&m_Text);
        // The list is in place before the recording function is installed. TearDown removes the
        // function first, so a draw cannot meet a null list.
        s_Drawn = &m_Drawn;
        GUIStyle::SetDrawTextureFunction(&RecordDraw);
        m_Font = static_cast<TextRendering::Font*>(
            Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Font->Reset();
        m_Font->GetImpl().m_LineSpacing = 20.0F;
        m_Font->GetImpl().m_FontSize = 16.0F;
        GUIStyle::SetDefaultFont(m_Font);
    }
    void TearDown() override
    {
        // The style code still refers to the font at this point, so it is detached before the font
        // is destroyed.
        GUIStyle::SetDefaultFont(nullptr);
        DestroySingleObject(m_Font);
        GUIStyle::SetDrawTextureFunction(nullptr);
        s_Drawn = nullptr;
        TextRendering::SetITextRendering(nullptr);
        CleanupModule_IMGUI();
    }
    // Finds the method by name and argument count alone, so a probe class cannot offer two
    // overloads of equal length. Objects are passed as pointers and value types by address, which
    // is why ints arrive as &first. The null target means a static method. An escaped exception
    // fails the test, but the result is still returned.
    MonoObject* Call(const char* method, std::vector<void*> arguments)
    {
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(FixtureClass(m_Probe), method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(found, nullptr, arguments.data(), &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }
    // Copies the elements out, so the caller holds no reference into the managed array.
    std::vector<float> Floats(MonoObject* result)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(result);
        std::vector<float> values(scripting_array_length_safe(array));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = *static_cast<float*>(scripting_array_element_ptr(array, int64_t(i), sizeof(float)));
        return values;
    }
    // The fixture class whose static methods Call runs.
    const char* m_Probe = "GUIStyleProbe";
    FixedPitchText m_Text;
    std::vector<Drawn> m_Drawn;
    TextRendering::Font* m_Font = nullptr;
};
} // namespace

TEST_F(GUIStyleScriptTest, AManagedStyleMeasuresTextThroughItsNativeStyle)
{
    // Five characters give 50 x 20. A fixed width of 120 replaces the 50 and keeps the height;
    // wrapping may shrink the text to 32 while its maximum stays 50.
    const std::vector<float> sizes = Floats(Call("Measure", {scripting_string_new("abcde")}));
    // natural size, with a fixed width, wrapping minimum and maximum, line height
    EXPECT_EQ((std::vector<float>{50, 20, 120, 20, 32, 50, 20}), sizes);

    // Opened after the first call, so the expected text covers the messages of NullContent alone.
    LogCapture log;
    MonoObject* answer = Call("NullContent", {});
    EXPECT_EQ("0,20", scripting_cpp_string_for(reinterpret_cast<MonoString*>(answer)))
        << "a null content measures as empty content, one line high";
    EXPECT_EQ("GUIContent is null. Use GUIContent.none.\n", GUILogMessages(log));
}

TEST_F(GUIStyleScriptTest, AManagedTextFieldDrawsItsCursorAndSelectionAndMapsPixelsBack)
{
    struct Case
    {
        const char* text;
        int first, last;
        Rectf mark;
        float x;
    };
    // The text starts at x 10. After four characters the cursor belongs at 50, but its mark is
    // pulled back to 49 to stay inside the field, while the reported position remains 50.
    // Selecting 1..3 marks from 20 with width 2 * 10 + 1, and the cursor is reported at 10 + 3 *
    // 10 = 40.
    const Case cases[] = {
        {"abcd", 4, 4, Rectf(49, 5, 1, 20), 50},
        {"abcd", 1, 3, Rectf(20, 5, 21, 20), 40},
    };
    for (const Case& c : cases)
    {
        m_Drawn.clear();
        // Local copies, because the call needs the addresses of writable ints and the case is
        // const.
        int first = c.first, last = c.last;
        const std::vector<float> result = Floats(Call("DrawField", {scripting_string_new(c.text), &first, &last}));
        ASSERT_EQ(1u, m_Drawn.size()) << c.first << ".." << c.last;
        EXPECT_EQ(c.mark, m_Drawn[0].rect) << c.first << ".." << c.last;
        EXPECT_EQ((std::vector<float>{c.x, 5, float(c.last)}), result) << "cursor position and its index";
    }
}

// Regression: a script could read and write memory through a style's state or offset address at an
// index past the style's arrays, and draw or measure through any raw address it passed.
TEST_F(GUIStyleScriptTest, OutOfRangeIndicesAndRawAddressesThatAreNoLiveStyleRaise)
{
    m_Probe = "GUIStyleMisuseProbe";
    const std::string range = "ArgumentOutOfRangeException:";
    // The indices -1, 0, 3, 7, 8 and 100 go through two accessors in turn. The first accepts 0..7
    // and the second 0..3, so 7 yields a pointer the first time and raises the second.
    MonoObject* indices = Call("Indices", {});
    const std::string got = scripting_cpp_string_for(reinterpret_cast<MonoString*>(indices));
    EXPECT_EQ("-1=" + range + "index -1 is outside 0..7 0=ptr 3=ptr 7=ptr 8=" + range +
                  "index 8 is outside 0..7 100=" + range + "index 100 is outside 0..7 -1=" + range +
                  "index -1 is outside 0..3 0=ptr 3=ptr 7=" + range + "index 7 is outside 0..3 8=" + range +
                  "index 8 is outside 0..3 100=" + range + "index 100 is outside 0..3 ",
              got);

    MonoObject* targets = Call("RawTargets", {});
    // Each target is tried with two calls and closed by a bar. The live style answers both, and
    // the other three must raise on both.
    const std::string refused = "NullReferenceException:GetRef NullReferenceException:GetRef|";
    EXPECT_EQ("ok ok|" + refused + refused + refused, scripting_cpp_string_for(reinterpret_cast<MonoString*>(targets)))
        << "a live style, a freed one, an address inside a live one, none";
}

TEST_F(GUIStyleScriptTest, ScriptsCopyStylesEditTheirStatesInPlaceAndNameThemInAnyScript)
{
    m_Probe = "GUIStyleCallsProbe";
    MonoObject* result = Call("Run", {});
    EXPECT_EQ("[] name kept hover 0.5 copy 0.25 original 0.5 assigned 0.75 offset 3,-4 True False 2 flash 2",
              scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)));
}

TEST_F(GUIStyleScriptTest, TheCopyBufferGoesThroughThePlatformsClipboardAsUTF8)
{
    // Static, so the lambdas below reach it without a capture and it outlives their installation.
    // It is assigned on each run because the initial value would otherwise be set once.
    static std::string clipboard;
    clipboard = "before";
    // The setter adds a "!" that the script did not write. Reading it back proves that the paste
    // went through these functions and not through a copy kept on the managed side.
    SetSystemCopyBufferFunctions({[] { return clipboard; }, [](const std::string& text) { clipboard = text + "!"; }});
    m_Probe = "GUIStyleCallsProbe";
    MonoObject* pasted = Call("CopyAndPaste", {scripting_string_new("h\xc3\xa9")});
    EXPECT_EQ("h\xc3\xa9!", clipboard);
    EXPECT_EQ("h\xc3\xa9!", scripting_cpp_string_for(reinterpret_cast<MonoString*>(pasted)));
    // Uninstalls both functions, which also keeps later tests away from this clipboard.
    SetSystemCopyBufferFunctions({});
    pasted = Call("CopyAndPaste", {scripting_string_new("x")});
    EXPECT_EQ("", scripting_cpp_string_for(reinterpret_cast<MonoString*>(pasted))) << "no clipboard, nothing pasted";
}

TEST_F(GUIStyleScriptTest, EventCallsThroughADeadRecordOrNoObjectRaiseAndANullCommandNameIsEmpty)
{
    m_Probe = "EventMisuseProbe";
    // The probe has to catch each exception itself and carry on, since one that escaped would fail
    // inside Call and the three names would not be collected.
    MonoObject* result = Call("Run", {});
    EXPECT_EQ("[] NullReferenceException:GetRef NullReferenceException:GetRef NullReferenceException:GetRef",
              scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)));
}
