// JsonUtility as a game's script calls it: the texts ToJson writes for each kind of field, byte for
// byte; FromJson and FromJsonOverwrite reading them back; the refusals' exact messages; callbacks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Web/JSONUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class JsonUtilityScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        for (ScriptingGCHandle handle : m_Handles)
            scripting_gchandle_free(handle);
    }

    MonoObject* Keep(MonoObject* object)
    {
        if (object != nullptr)
            m_Handles.push_back(scripting_gchandle_new(object));
        return object;
    }
    // A static method of the fixture's JsonCalls; its string result.
    std::string Call(const char* method, void** arguments, int count)
    {
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(FixtureClass("JsonCalls"), method, count);
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return "";
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(found, nullptr, arguments, &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result != nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }
    std::string Call(const char* method) { return Call(method, nullptr, 0); }
    std::string Call(const char* method, const std::string& text)
    {
        void* arguments[] = {MonoStringNewLength(text.data(), int(text.size()))};
        return Call(method, arguments, 1);
    }
    std::string Call(const char* method, const std::string& text, MonoObject* object)
    {
        void* arguments[] = {MonoStringNewLength(text.data(), int(text.size())), object};
        return Call(method, arguments, 2);
    }
    std::string ToJson(MonoObject* object, bool pretty = false)
    {
        void* arguments[] = {object, &pretty};
        return Call("ToJson", arguments, 2);
    }
    // The object a static method of JsonCalls without arguments makes, kept for the test.
    MonoObject* Make(const char* method)
    {
        const ScriptingMethodMono found = scripting_class_get_method_from_name(FixtureClass("JsonCalls"), method, 0);
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        MonoObject* made = scripting_method_invoke(found, nullptr, nullptr, &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return Keep(made);
    }

    std::vector<ScriptingGCHandle> m_Handles;
};

const char kFilled[] =
    "{\"flag\":true,\"letter\":65,\"i8\":-8,\"u8\":250,\"i16\":-1600,\"u16\":65000,\"i32\":-32,\"u32\":4000000000,"
    "\"i64\":-6400000000,\"u64\":18000000000000000000,\"f32\":1.5,\"f64\":0.25,\"text\":\"h\xc3\xa9 \\\"q\\\"\","
    "\"small\":200,\"mode\":7,\"position\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},"
    "\"color\":{\"r\":0.5,\"g\":0.25,\"b\":1.0,\"a\":0.0},\"tint\":{\"r\":1,\"g\":2,\"b\":3,\"a\":4},"
    "\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":33},\"inner\":{\"n\":6,\"s\":\"deep\"},"
    "\"point\":{\"x\":7,\"y\":0.5},\"numbers\":[1,2,3],\"samples\":[0.5,-2.0],\"names\":[\"a\",\"\",\"c\"],"
    "\"inners\":[{\"n\":1,\"s\":\"x\"},{\"n\":2,\"s\":\"y\"}],\"points\":[{\"x\":1,\"y\":2.0}],"
    "\"flags\":[true,false],\"shown\":40}";

TEST_F(JsonUtilityScriptTest, ToJsonWritesEachKindOfFieldInItsOneForm)
{
    const struct
    {
        const char* object;
        std::string json;
    } cases[] = {
        {"filled", kFilled},
        // Nulls: an empty string, empty arrays, and nested objects made with their defaults.
        {"default", "{\"flag\":false,\"letter\":0,\"i8\":0,\"u8\":0,\"i16\":0,\"u16\":0,\"i32\":0,\"u32\":0,"
                    "\"i64\":0,\"u64\":0,\"f32\":0.0,\"f64\":0.0,\"text\":\"\",\"small\":0,\"mode\":0,"
                    "\"position\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"color\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":0.0},"
                    "\"tint\":{\"r\":0,\"g\":0,\"b\":0,\"a\":0},\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":0},"
                    "\"inner\":{\"n\":5,\"s\":\"in\"},\"point\":{\"x\":0,\"y\":0.0},\"numbers\":[],\"samples\":[],"
                    "\"names\":[],\"inners\":[],\"points\":[],\"flags\":[],\"shown\":4}"},
        {"derived", "{\"baseField\":1,\"ownField\":2}"},
        {"nulls", "{\"list\":[],\"strings\":[],\"inner\":{\"n\":5,\"s\":\"in\"},\"inners\":[]}"},
        {"empty", "{}"},
        {"unknown", ""}, // null
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.json, Call("ToJsonOf", c.object)) << c.object;
}

TEST_F(JsonUtilityScriptTest, AMissingKeyGivesANullListAnEmptyOneAndLeavesANullStringArrayNull)
{
    EXPECT_EQ("list 0, strings null, inner 5, inners null", Call("ReadNulls", "{}"));
    EXPECT_EQ("list 2, strings 1, inner 3, inners 1",
              Call("ReadNulls", "{\"list\":[1,2],\"strings\":[\"a\"],\"inner\":{\"n\":3},\"inners\":[{}]}"));
    EXPECT_EQ("list 0, strings 0, inner 5, inners 0",
              Call("ReadNulls", "{\"list\":null,\"strings\":[],\"inner\":7,\"inners\":null}"));
}

TEST_F(JsonUtilityScriptTest, ASixtyFourBitEnumFieldIsLeftOutWithItsError)
{
    LogCapture log;
    EXPECT_EQ("{\"before\":1,\"after\":2}", Call("ToJsonOf", "longEnum"));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Text().find("far")) << log.Text();
}

TEST_F(JsonUtilityScriptTest, FieldsNestedPastTheDepthLimitAreLeftOutWithOneWarning)
{
    LogCapture log;
    const std::string json = Call("ToJsonOf", "deep");
    EXPECT_EQ("{\"v\":0,\"next\":{\"v\":1,\"next\":{\"v\":2,\"next\":{\"v\":3,\"next\":{\"v\":4,\"next\":{\"v\":5,"
              "\"next\":{\"v\":6,\"next\":{\"v\":7,\"next\":{\"v\":8}}}}}}}}}",
              json);
    EXPECT_EQ(1u, log.Count()) << log.Text();
}

TEST_F(JsonUtilityScriptTest, EveryKindOfFieldComesBackFromItsText)
{
    EXPECT_EQ("same", Call("RoundTrip"));
    // Wrapper fields are read whole (members the text lacks take the type's defaults: the gradient's
    // mode was Fixed, the offset's left 5), into the wrapper the field holds; null ones are written
    // as the defaults of a wrapper that is not kept.
    const std::string white = "{\"r\":255,\"g\":255,\"b\":255,\"a\":255}", clear = "{\"r\":0,\"g\":0,\"b\":0,\"a\":0}";
    EXPECT_EQ("0 0,2 same 1:9 {\"gradient\":{\"key0\":" + white + ",\"key1\":" + white + ",\"key2\":" + clear +
                  ",\"key3\":" + clear + ",\"key4\":" + clear + ",\"key5\":" + clear + ",\"key6\":" + clear +
                  ",\"key7\":" + clear +
                  ",\"ctime0\":0,\"ctime1\":65535,\"ctime2\":0,\"ctime3\":0,\"ctime4\":0,\"ctime5\":0,\"ctime6\":0,"
                  "\"ctime7\":0,\"atime0\":0,\"atime1\":65535,\"atime2\":0,\"atime3\":0,\"atime4\":0,\"atime5\":0,"
                  "\"atime6\":0,\"atime7\":0,\"m_Mode\":0,\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2},"
                  "\"offset\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0},\"offsets\":[]}",
              Call("Wrappers", "{\"gradient\":{},\"offset\":{\"m_Right\":2},\"offsets\":[{\"m_Top\":9}]}"));
    // A struct comes back boxed and is written from its box.
    EXPECT_EQ("3 0.5 {\"x\":3,\"y\":0.5}", Call("PointFromJson", "{\"y\":0.5,\"x\":3}"));
}

// kFilled with each (from, to) replaced once.
std::string FilledWith(std::initializer_list<std::pair<std::string, std::string>> changes)
{
    std::string text = kFilled;
    for (const auto& change : changes)
    {
        const size_t at = text.find(change.first);
        EXPECT_NE(std::string::npos, at) << change.first;
        if (at != std::string::npos)
            text.replace(at, change.first.size(), change.second);
    }
    return text;
}

TEST_F(JsonUtilityScriptTest, FromJsonOverwriteChangesOnlyTheFieldsTheTextNames)
{
    // Arrays of plain values whose key is missing are emptied; every other field keeps its value.
    const std::string unnamedPlainArraysEmptied[][2] = {{"\"samples\":[0.5,-2.0]", "\"samples\":[]"},
                                                        {"\"flags\":[true,false]", "\"flags\":[]"}};
    EXPECT_EQ(FilledWith({{"\"i32\":-32", "\"i32\":99"},
                          {"\"inner\":{\"n\":6,\"s\":\"deep\"}", "\"inner\":{\"n\":6,\"s\":\"new\"}"},
                          {"\"numbers\":[1,2,3]", "\"numbers\":[4]"},
                          {"\"names\":[\"a\",\"\",\"c\"]", "\"names\":[\"z\"]"},
                          {"\"point\":{\"x\":7,", "\"point\":{\"x\":-1,"},
                          {unnamedPlainArraysEmptied[0][0], unnamedPlainArraysEmptied[0][1]},
                          {unnamedPlainArraysEmptied[1][0], unnamedPlainArraysEmptied[1][1]}}),
              Call("OverwriteSome", "{\"i32\":99,\"inner\":{\"s\":\"new\"},\"numbers\":[4],\"names\":[\"z\"],"
                                    "\"point\":{\"x\":-1},\"nosuch\":1}"));
    EXPECT_EQ(FilledWith({{"\"numbers\":[1,2,3]", "\"numbers\":[]"},
                          {unnamedPlainArraysEmptied[0][0], unnamedPlainArraysEmptied[0][1]},
                          {unnamedPlainArraysEmptied[1][0], unnamedPlainArraysEmptied[1][1]}}),
              Call("OverwriteSome", "{}"));
    // Values of the wrong type convert by the reader's rules, and a nested object given no object
    // keeps its fields.
    EXPECT_EQ(FilledWith({{"\"flag\":true", "\"flag\":false"},
                          {"\"numbers\":[1,2,3]", "\"numbers\":[]"},
                          {unnamedPlainArraysEmptied[0][0], unnamedPlainArraysEmptied[0][1]},
                          {unnamedPlainArraysEmptied[1][0], unnamedPlainArraysEmptied[1][1]}}),
              Call("OverwriteSome", "{\"flag\":0,\"inner\":3,\"inners\":7,\"numbers\":\"x\"}"));
    EXPECT_EQ("reused 8x9", Call("ReusesElements"));
}

TEST_F(JsonUtilityScriptTest, CallbacksRunOnceAroundEachTransferAndAThrowIsLoggedWithTheTransferGoingOn)
{
    EXPECT_EQ("{\"value\":10,\"child\":{\"before\":1,\"after\":0}} | B1 child 1/0 | A5 child 0/1", Call("Callbacks"));
    LogCapture log;
    EXPECT_EQ("{\"value\":4} 6", Call("ThrowingCallbacks"));
    ASSERT_EQ(2u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("before fails")) << log.Text();
    EXPECT_NE(std::string::npos, log.Lines()[1].text.find("after fails")) << log.Text();
}

TEST_F(JsonUtilityScriptTest, RefusalsReachTheScriptAsExceptionsWithTheirMessages)
{
    LogCapture log;
    const struct
    {
        const char* method;
        std::string json;
        std::string answer;
    } cases[] = {
        {"FromJsonFailsNoType", "", "null"},
        {"FromJsonFailsNoType", "{}", "ArgumentNullException: type"},
        {"FromJsonEveryKind", "", "null"},
        {"FromJsonEveryKind", "[1,2]", "ArgumentException: JSON must represent an object type."},
        {"FromJsonEveryKind", "{\"i32\"",
         "ArgumentException: JSON parse error: Missing a colon after a name of object member."},
        {"FromJsonEveryKind", "{}", "made JsonEveryKind"},
        {"FromJsonAbstract", "{}",
         "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonAbstract.'"},
        {"FromJsonBehaviour", "{}",
         "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonBehaviour.'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, Call(c.method, c.json)) << c.method << " " << c.json;
    EXPECT_EQ("ArgumentNullException: objectToOverwrite", Call("OverwriteFails", "{}", nullptr));
    EXPECT_EQ("done", Call("OverwriteFails", "", nullptr));
    MonoObject* camera = Keep(scripting_object_new(EngineClass("Camera")));
    EXPECT_EQ("ArgumentException: JsonUtility.ToJson does not support engine types.", ToJson(camera));
    EXPECT_EQ("ArgumentException: Engine types cannot be overwritten from JSON outside of the Editor.",
              Call("OverwriteFails", "{}", camera));
    EXPECT_EQ("", log.Text()); // no JSON failure is logged
}

TEST_F(JsonUtilityScriptTest, AScriptBehaviourIsWrittenAndOverwritten)
{
    MonoObject* behaviour = Keep(scripting_object_new(FixtureClass("JsonBehaviour")));
    void* arguments[] = {behaviour};
    EXPECT_EQ("{\"speed\":0,\"label\":\"\"} done {\"speed\":9,\"label\":\"\"}", Call("Behaviour", arguments, 1));
}

TEST_F(JsonUtilityScriptTest, PrettyTextIsIndentedByFourSpaces)
{
    void* arguments[] = {MonoStringNewLength("derived", 7)};
    const ScriptingMethodMono make = scripting_class_get_method_from_name(FixtureClass("JsonCalls"), "Make", 1);
    MonoObject* exception = nullptr;
    MonoObject* object = Keep(scripting_method_invoke(make, nullptr, arguments, &exception));
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ("{\n    \"baseField\": 1,\n    \"ownField\": 2\n}", ToJson(object, true));
}

TEST_F(JsonUtilityScriptTest, AHundredThousandNestedArraysInAFieldAreReadWithoutOverflowingTheStack)
{
    constexpr int kDepth = 100000;
    const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
    LogCapture log;
    EXPECT_EQ("made JsonEveryKind", Call("FromJsonEveryKind", "{\"numbers\":" + nested + ",\"inners\":" + nested +
                                                                  ",\"inner\":" + nested + ",\"i32\":" + nested + "}"));
}

// Renamed fields of a nested object, an array's element objects or a struct are found through the
// rename tables under their class's name: the reader names each by its class while it reads it.
TEST_F(JsonUtilityScriptTest, RenamedFieldsOfNestedObjectsAreFoundUnderTheirClassesNames)
{
    RegisterAllowNameConversion("JsonRenamedInner", "oldValue", "value");
    RegisterAllowNameConversion("JsonRenamedPoint", "formerValue", "value");
    EXPECT_EQ("inner 7 inners 8,9 point 3",
              Call("Renamed", "{\"inner\":{\"oldValue\":7},\"inners\":[{\"oldValue\":8},{\"value\":9}],"
                              "\"point\":{\"formerValue\":3}}"));
    // Another class's former name is not this one's.
    EXPECT_EQ("inner 0 inners 0 point 0",
              Call("Renamed", "{\"inner\":{\"formerValue\":7},\"inners\":[{\"formerValue\":8}],"
                              "\"point\":{\"oldValue\":3}}"));
}

// A script's reference to an engine object is written as its instance identifier in "m_FileID" with
// "m_PathID" 0, and read back (the path identifier ignored) only into a field of a class the object
// is; a serialized-file transfer writes and reads the object's local file identifiers instead.
TEST_F(JsonUtilityScriptTest, EngineReferencesAreWrittenByInstanceIdentifierAndReadBackIntoFieldsOfTheirClass)
{
    const std::string id = Call("MakeTarget");
    ASSERT_NE("0", id);
    const std::string ref = "{\"m_FileID\":" + id + ",\"m_PathID\":0}", none = "{\"m_FileID\":0,\"m_PathID\":0}";
    MonoObject* references = Make("MakeReferences");
    ASSERT_NE(nullptr, references);
    const std::string written = ToJson(references);
    EXPECT_EQ("{\"target\":" + ref + ",\"targets\":[" + ref + "," + none + "],\"camera\":" + none +
                  ",\"anything\":" + ref + "}",
              written);
    RegisterAllowNameConversion("PPtr<$GameObject>", "m_OldFileID", "m_FileID");
    LogCapture log;
    const struct
    {
        std::string json;
        const char* seen;
    } cases[] = {
        {written, "target target targets target,null camera null anything target"},
        {"{\"target\":{\"m_FileID\":" + id + ",\"m_PathID\":77}}",
         "target target targets null camera null anything null"},
        // A game object is no camera; an identifier of no object is no reference.
        {"{\"camera\":" + ref + ",\"anything\":{\"m_FileID\":987654321}}",
         "target null targets null camera null anything null"},
        {"{\"targets\":[{\"m_FileID\":" + id + "},{},7]}",
         "target null targets target,null,null camera null anything null"},
        // A former member name registered under the reference's type name.
        {"{\"target\":{\"m_OldFileID\":" + id + "},\"targets\":[{\"m_OldFileID\":" + id + "}]}",
         "target target targets target camera null anything null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.seen, Call("ReadReferences", c.json)) << c.json;

    TransferTest::FileIdentifierHook files;
    core::string text;
    JSONUtility::SerializeObject(references, text, false, kTransferSerializedFile);
    const std::string local = "{\"m_FileID\":1,\"m_PathID\":" + std::to_string(100 + std::stoi(id)) + "}";
    EXPECT_EQ("{\"target\":" + local + ",\"targets\":[" + local + "," + none + "],\"camera\":" + none +
                  ",\"anything\":" + local + "}",
              std::string(text.c_str()));
    MonoObject* read = Keep(scripting_object_new(FixtureClass("JsonReferences")));
    core::string input = text, error;
    ASSERT_TRUE(JSONUtility::DeserializeObjectOverwriting(input, read, error, kTransferSerializedFile))
        << error.c_str();
    void* arguments[] = {read};
    EXPECT_EQ("target target targets target,null camera null anything target",
              Call("DescribeReferences", arguments, 1));
    EXPECT_EQ("", log.Text()) << "a reference that resolves to nothing is no error";
}

// GUI styles and curves, single and in arrays: written from the wrapper's native value (a null
// array element as the type's default), read whole into the field's own wrapper, members the text
// lacks taking the type's defaults rather than their old values.
TEST_F(JsonUtilityScriptTest, StyleAndCurveFieldsAreWrittenFromTheirWrappersAndReadWholeIntoThem)
{
    // Styles are the GUI module's: without it a style field is not transferred.
    InitializeModule_IMGUI();
    struct ModuleEnd
    {
        ~ModuleEnd() { CleanupModule_IMGUI(); }
    } moduleEnd;
    MonoObject* styled = Make("MakeStyled");
    ASSERT_NE(nullptr, styled);
    const std::string black = "{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}";
    const std::string state = "{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":" + black + "}";
    const std::string zero = "{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}";
    std::string style = "{\"m_Name\":\"box\"";
    for (const char* name :
         {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
        style += std::string(",\"") + name + "\":" + state;
    style += ",\"m_Border\":" + zero + ",\"m_Margin\":" + zero +
             ",\"m_Padding\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":6,\"m_Bottom\":0},\"m_Overflow\":" + zero +
             ",\"m_Font\":{\"instanceID\":0},\"m_FontSize\":12,\"m_FontStyle\":0,\"m_Alignment\":0,"
             "\"m_WordWrap\":true,\"m_RichText\":true,\"m_TextClipping\":0,\"m_ImagePosition\":0,"
             "\"m_ContentOffset\":{\"x\":0.0,\"y\":0.0},\"m_FixedWidth\":0.0,\"m_FixedHeight\":0.0,"
             "\"m_StretchWidth\":true,\"m_StretchHeight\":false}";
    const auto key = [](const char* time, const char* value, const char* slope = "0.0")
    {
        return std::string("{\"serializedVersion\":\"2\",\"time\":") + time + ",\"value\":" + value +
               ",\"inSlope\":" + slope + ",\"outSlope\":" + slope + "}";
    };
    const auto curve = [](const std::string& keys)
    {
        return "{\"serializedVersion\":\"2\",\"m_Curve\":[" + keys +
               "],\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}";
    };
    // Keys added by the script take the slopes AddKey gives them.
    EXPECT_EQ("{\"style\":" + style +
                  ",\"curve\":" + curve(key("0.5", "1.0", "-4.0") + "," + key("1.0", "-1.0", "-4.0")) +
                  ",\"curves\":[" + curve(key("2.0", "3.0")) + "," + curve("") + "],\"styles\":[]}",
              ToJson(styled));

    const struct
    {
        std::string json;
        const char* seen;
    } cases[] = {
        // Absent keys leave the fields, a null array element included.
        {"{}", "style box 12 True 6 kept | curve 2 0.5:1 1:-1 kept | curves 1 2:3,null kept | styles null"},
        // Read whole: the word wrap and padding the text leaves out go back to the defaults.
        {"{\"style\":{\"m_Name\":\"read\",\"m_FontSize\":20},\"curve\":{\"m_Curve\":[{\"time\":4,\"value\":5}]}}",
         "style read 20 False 0 kept | curve 1 4:5 kept | curves 1 2:3,null kept | styles null"},
        {"{\"curves\":[{\"m_Curve\":[{\"time\":1}]},{},{}],\"styles\":[{\"m_Name\":\"a\"},{\"m_FontSize\":3}]}",
         "style box 12 True 6 kept | curve 2 0.5:1 1:-1 kept | curves 1 1:0,0,0 new | styles a 0 False 0, 3 False 0"},
        // A key present with no object under it still gives the whole value: the type's defaults.
        {"{\"curves\":[{},{\"m_Curve\":[]}],\"style\":3}",
         "style  0 False 0 kept | curve 2 0.5:1 1:-1 kept | curves 0,0 kept | styles null"},
    };
    LogCapture log;
    for (const auto& c : cases)
        EXPECT_EQ(c.seen, Call("ReadStyled", c.json)) << c.json;
    EXPECT_EQ("", log.Text()) << "the styles read heard it without a failure";
}
} // namespace
