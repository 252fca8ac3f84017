// The small utility groups on the real runtime: preferences through the script names, the text and
// bytes of a text asset, the empty crash-report store, the undo calls and the profiler's fixed
// answers beside its real memory figures.
#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
// Drives script members of the engine assembly through the Mono runtime and compares their answers
// with the native state behind them. Static calls pass to CallEngineStatic, while instance calls
// find the class and method here, invoke it and turn a thrown exception into text, so a test reads
// value and exception from one struct. Arguments travel as an array of void pointers: a managed
// object is passed as itself, a value type by the address of a local that must outlive the call.
class UtilityBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The count is part of choosing the method and has to match the length of the argument array,
    // since nothing here compares the two. Calls without parameters leave the array null.
    StaticCallResult Static(const char* nameSpace, const char* klass, const char* method, int count,
                            void** arguments = nullptr)
    {
        return CallEngineStatic(m_EngineImage, nameSpace, klass, method, count, arguments);
    }
    StaticCallResult Prefs(const char* method, int count, void** arguments)
    {
        return Static("TavloEngine", "PlayerPrefs", method, count, arguments);
    }
    // Calls a parameterless instance member of an engine-assembly class on self.
    StaticCallResult Instance(const char* nameSpace, const char* className, const char* method, MonoObject* self,
                              void** arguments = nullptr, int count = 0)
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, nameSpace, className);
        EXPECT_NE(nullptr, klass) << className;
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, count);
        EXPECT_NE(nullptr, found.method) << method;
        // EXPECT_NE records a failure but lets the function run on, so this return keeps the
        // invoke from being reached with a missing method.
        if (klass == nullptr || found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, self, arguments, &exception);
        // A thrown exception becomes its condition text, such as "NullReferenceException". Tests
        // take an empty string as the sign that nothing was thrown.
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    static std::string StringOf(const StaticCallResult& result)
    {
        // A null string comes back as "(null)", so it can't pass for an empty one where a test
        // expects "".
        return result.value != nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(result.value)) : "(null)";
    }
};

TEST_F(UtilityBindingsTest, PreferencesRoundTripThroughTheScriptNames)
{
    // Values left in the store by earlier runs could make the checks below pass or fail for the
    // wrong reason.
    PlayerPrefs::DeleteAll();
    int number = -7;
    float fraction = 2.5f;
    // The string goes in as the managed object itself and the int by address, in the order of the
    // method's parameters.
    void* setInt[] = {MonoStringNew("lives"), &number};
    EXPECT_TRUE(UnboxedResult<bool>(Prefs("TrySetInt", 2, setInt)));
    void* setFloat[] = {MonoStringNew("volume"), &fraction};
    EXPECT_TRUE(UnboxedResult<bool>(Prefs("TrySetFloat", 2, setFloat)));
    // Key and value both hold characters of more than one UTF-8 byte: two bytes each for the
    // umlauts, three for the euro sign. A hex escape runs on while hex digits follow, and here "m"
    // and "r" end it.
    void* setString[] = {MonoStringNew("n\xC3\xA4me"), MonoStringNew("J\xC3\xB6rg \xE2\x82\xAC")};
    EXPECT_TRUE(UnboxedResult<bool>(Prefs("TrySetSetString", 2, setString)));
    // The public setters go through the same calls.
    int other = 11;
    void* publicSet[] = {MonoStringNew("level"), &other};
    EXPECT_EQ("", Prefs("SetInt", 2, publicSet).exception);

    // Reading through the native class shows that the script calls wrote to the same store and did
    // not merely remember their own values.
    EXPECT_EQ(-7, PlayerPrefs::GetInt("lives"));
    EXPECT_EQ(11, PlayerPrefs::GetInt("level"));
    EXPECT_EQ("J\xC3\xB6rg \xE2\x82\xAC", PlayerPrefs::GetString("n\xC3\xA4me"));

    // The fallback differs from the stored -7, so the result tells which of the two was returned:
    // -7 for "lives", 99 for "missing".
    int fallback = 99;
    void* getInt[] = {MonoStringNew("lives"), &fallback};
    EXPECT_EQ(-7, UnboxedResult<int>(Prefs("GetInt", 2, getInt)));
    void* getMissingInt[] = {MonoStringNew("missing"), &fallback};
    EXPECT_EQ(99, UnboxedResult<int>(Prefs("GetInt", 2, getMissingInt)));
    float fallbackFloat = -1.0f;
    void* getFloat[] = {MonoStringNew("volume"), &fallbackFloat};
    // Exact comparison works because 2.5 has an exact binary form.
    EXPECT_EQ(2.5f, UnboxedResult<float>(Prefs("GetFloat", 2, getFloat)));
    void* getString[] = {MonoStringNew("n\xC3\xA4me"), MonoStringNew("none")};
    EXPECT_EQ("J\xC3\xB6rg \xE2\x82\xAC", StringOf(Prefs("GetString", 2, getString)));
    void* getMissingString[] = {MonoStringNew("nothing"), MonoStringNew("the default")};
    EXPECT_EQ("the default", StringOf(Prefs("GetString", 2, getMissingString)));

    void* lives[] = {MonoStringNew("lives")};
    EXPECT_TRUE(UnboxedResult<bool>(Prefs("HasKey", 1, lives)));
    EXPECT_EQ("", Prefs("DeleteKey", 1, lives).exception);
    EXPECT_FALSE(UnboxedResult<bool>(Prefs("HasKey", 1, lives)));
    EXPECT_FALSE(PlayerPrefs::HasKey("lives"));
    // Deleting one key must leave the others; "volume" goes only with DeleteAll below.
    EXPECT_TRUE(PlayerPrefs::HasKey("volume"));
    EXPECT_EQ("", Prefs("DeleteAll", 0, nullptr).exception);
    EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
    EXPECT_EQ("", Prefs("Save", 0, nullptr).exception);
}

TEST_F(UtilityBindingsTest, TextStopsAtTheFirstZeroByteWhileBytesKeepEveryByte)
{
    TextAsset* asset =
        static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, asset);
    // The length is given because a constructor that measures a C string would stop at the zero
    // and keep 2 of the 5 bytes.
    asset->SetScriptDontDirty(core::string("ab\0cd", 5));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(asset);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("TextAsset", std::string(scripting_class_get_name(scripting_object_get_class(wrapper))));

    EXPECT_EQ("ab", StringOf(Instance("TavloEngine", "TextAsset", "get_text", wrapper)));
    const StaticCallResult bytes = Instance("TavloEngine", "TextAsset", "get_bytes", wrapper);
    MonoArray* array = reinterpret_cast<MonoArray*>(bytes.value);
    // A fatal check, because the comparison below reads five bytes from the array.
    ASSERT_EQ(5u, scripting_array_length_safe(array));
    // memcmp is used because a string comparison would end at index 2 and never look at "cd".
    EXPECT_EQ(0, std::memcmp("ab\0cd", scripting_array_element_ptr(array, 0, 1), 5));

    // An empty asset gives an empty string and an empty array, never null.
    asset->SetScriptDontDirty(core::string());
    EXPECT_EQ("", StringOf(Instance("TavloEngine", "TextAsset", "get_text", wrapper)));
    const StaticCallResult none = Instance("TavloEngine", "TextAsset", "get_bytes", wrapper);
    ASSERT_NE(nullptr, none.value);
    EXPECT_EQ(0u, scripting_array_length_safe(reinterpret_cast<MonoArray*>(none.value)));

    // The managed wrapper outlives the native asset. Calls on it must then throw in the script
    // instead of reaching a destroyed object.
    DestroySingleObject(asset);
    EXPECT_EQ("NullReferenceException", Instance("TavloEngine", "TextAsset", "get_text", wrapper).exception);
    EXPECT_EQ("NullReferenceException", Instance("TavloEngine", "TextAsset", "get_bytes", wrapper).exception);
}

TEST_F(UtilityBindingsTest, CrashReportsAndUndoAnswerAsAnEmptyStore)
{
    const StaticCallResult reports = Static("TavloEngine", "CrashReport", "GetReports", 0);
    ASSERT_NE(nullptr, reports.value);
    EXPECT_EQ(0u, scripting_array_length_safe(reinterpret_cast<MonoArray*>(reports.value)));
    // Starts at a value other than zero, so that 0.0 afterwards proves the call wrote through the
    // pointer.
    double time = 1234.5;
    void* data[] = {MonoStringNew("report"), &time};
    const StaticCallResult text = Static("TavloEngine", "CrashReport", "GetReportData", 2, data);
    EXPECT_EQ(nullptr, text.value);
    EXPECT_EQ(0.0, time);
    void* remove[] = {MonoStringNew("report")};
    EXPECT_FALSE(UnboxedResult<bool>(Static("TavloEngine", "CrashReport", "RemoveReport", 1, remove)));
    // The public view over them: no reports and no last report.
    const StaticCallResult all = Static("TavloEngine", "CrashReport", "get_reports", 0);
    ASSERT_NE(nullptr, all.value);
    EXPECT_EQ(0u, scripting_array_length_safe(reinterpret_cast<MonoArray*>(all.value)));
    EXPECT_EQ(nullptr, Static("TavloEngine", "CrashReport", "get_lastReport", 0).value);

    // Created after the crash-report calls, so the count at the end covers the three undo calls
    // alone.
    LogCapture log;
    // One array serves both record calls, as each takes two arguments with null as the first.
    void* record[] = {nullptr, MonoStringNew("move")};
    EXPECT_EQ("", Static("TavloEngine", "RuntimeUndo", "RecordObject", 2, record).exception);
    EXPECT_EQ("", Static("TavloEngine", "RuntimeUndo", "RecordObjects", 2, record).exception);
    void* parent[] = {nullptr, nullptr, MonoStringNew("parent")};
    EXPECT_EQ("", Static("TavloEngine", "RuntimeUndo", "SetTransformParent", 3, parent).exception);
    EXPECT_EQ(0u, log.Count());
}

TEST_F(UtilityBindingsTest, ProfilerSettersSayItIsMissingAndChangeNothing)
{
    struct Case
    {
        const char* setter;
        const char* getter;
        // The number the logged text must carry: set_logFile has to log "Line: 47)". The closing
        // bracket in the search keeps 47 from matching 470.
        int line;
    };
    const Case cases[] = {
        {"set_logFile", "get_logFile", 47},
        {"set_enableBinaryLog", "get_enableBinaryLog", 75},
        {"set_enabled", "get_enabled", 103},
    };
    bool on = true;
    for (const Case& c : cases)
    {
        // A new capture for each pass, so exactly one line is expected from each setter.
        LogCapture log;
        // Both branches are cast to void* to give the conditional one type. The log file takes a
        // managed string, the other two the address of a bool.
        void* argument[] = {std::string(c.setter) == "set_logFile" ? static_cast<void*>(MonoStringNew("/tmp/p.log"))
                                                                   : static_cast<void*>(&on)};
        EXPECT_EQ("", Static("TavloEngine.Profiling", "Profiler", c.setter, 1, argument).exception);
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << c.setter;
        EXPECT_EQ(kLogTypeError, lines[0].type) << c.setter;
        // Position 0 means the text begins with this sentence and not merely contains it.
        EXPECT_EQ(0u, lines[0].text.find("Profiler is not supported in this build\n")) << lines[0].text;
        EXPECT_NE(std::string::npos, lines[0].text.find("Line: " + std::to_string(c.line) + ")")) << lines[0].text;
        const StaticCallResult after = Static("TavloEngine.Profiling", "Profiler", c.getter, 0);
        // The log file getter returns a string reference, so null stands for "not set"; the others
        // return a bool to unbox.
        if (std::string(c.getter) == "get_logFile")
            EXPECT_EQ(nullptr, after.value);
        else
            EXPECT_FALSE(UnboxedResult<bool>(after)) << c.getter;
    }
    EXPECT_TRUE(UnboxedResult<bool>(Static("TavloEngine.Profiling", "Profiler", "get_supported", 0)));

    int many = 500;
    // 500 is written without an exception, yet the getter goes on answering 0.
    void* count[] = {&many};
    EXPECT_EQ("", Static("TavloEngine.Profiling", "Profiler", "set_maxNumberOfSamplesPerFrame", 1, count).exception);
    EXPECT_EQ(0, UnboxedResult<int>(Static("TavloEngine.Profiling", "Profiler", "get_maxNumberOfSamplesPerFrame", 0)));
    void* sampler[] = {MonoStringNew("Render")};
    EXPECT_EQ(nullptr, Static("TavloEngine.Profiling", "Sampler", "Get", 1, sampler).value);
}

TEST_F(UtilityBindingsTest, ProfilerMemoryFiguresAreTheMemoryManagersOwn)
{
    MemoryManager& memory = GetMemoryManager();
    const uint32_t reserved =
        UnboxedResult<uint32_t>(Static("TavloEngine.Profiling", "Profiler", "GetTotalReservedMemory", 0));
    // The native total is a size_t while the script gets 32 bits, so it is capped and not cut off:
    // 5 GiB reads as 4294967295, where a plain cast would give 1 GiB.
    EXPECT_EQ(uint32_t(std::min<size_t>(memory.GetTotalReservedMemory(), UINT32_MAX)), reserved);
    // Without this, two zeros would count as agreement.
    EXPECT_GT(reserved, 0u);

    // The memory manager refuses a temporary allocator under 1 MiB, and the script hears it.
    uint32_t small = 1000;
    void* request[] = {&small};
    EXPECT_FALSE(
        UnboxedResult<bool>(Static("TavloEngine.Profiling", "Profiler", "SetTempAllocatorRequestedSize", 1, request)));
    // After the refusal the script must still report the size the memory manager holds.
    EXPECT_EQ(uint32_t(memory.GetTempAllocatorSize()),
              UnboxedResult<uint32_t>(Static("TavloEngine.Profiling", "Profiler", "GetTempAllocatorSize", 0)));
    // The profiler's own heaps are not measured in this build.
    EXPECT_EQ(0u, UnboxedResult<uint32_t>(Static("TavloEngine.Profiling", "Profiler", "GetMonoHeapSize", 0)));
    EXPECT_EQ(0u, UnboxedResult<uint32_t>(Static("TavloEngine.Profiling", "Profiler", "get_usedHeapSize", 0)));
}
} // namespace
