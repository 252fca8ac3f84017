// Command buffers from scripts on the real runtime: shared lifetimes between the script's object and
// a camera's event lists, events outside the camera's lists, and the checks made on script-given
// arrays before the buffer is looked at.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"

namespace
{
class CommandBufferBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Camera = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        m_CameraWrapper = Scripting::ScriptingWrapperFor(m_Camera);
        ASSERT_NE(nullptr, m_CameraWrapper);
    }
    void TearDown() override
    {
        if (m_Camera != nullptr)
            DestroySingleObject(m_Camera);
    }
    MonoObject* NewBuffer()
    {
        MonoObject* exception = nullptr;
        MonoObject* buffer = scripting_object_new_and_invoke_default_constructor(
            scripting_class_from_name(m_EngineImage, "TavloEngine.Rendering", "CommandBuffer"), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, NativeValueOf<RenderingCommandBuffer>(buffer));
        return buffer;
    }
    StaticCallResult Call(MonoObject* self, const char* nameSpace, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, nameSpace, className);
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, self, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    StaticCallResult OnCamera(const char* method, std::vector<void*> arguments = {})
    {
        return Call(m_CameraWrapper, "TavloEngine", "Camera", method, std::move(arguments));
    }
    StaticCallResult OnBuffer(MonoObject* buffer, const char* method, std::vector<void*> arguments = {})
    {
        return Call(buffer, "TavloEngine.Rendering", "CommandBuffer", method, std::move(arguments));
    }

    Camera* m_Camera = nullptr;
    MonoObject* m_CameraWrapper = nullptr;
};

TEST_F(CommandBufferBindingsTest, ABufferLivesAsLongAsTheScriptOrAnEventListHoldsIt)
{
    MonoObject* buffer = NewBuffer();
    RenderingCommandBuffer* native = NativeValueOf<RenderingCommandBuffer>(buffer);
    int event = 3;
    EXPECT_EQ("", OnCamera("AddCommandBuffer", {&event, buffer}).exception);
    EXPECT_EQ("", OnCamera("AddCommandBuffer", {&event, buffer}).exception);
    EXPECT_EQ(2, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
    EXPECT_EQ(3, native->GetRefCount());

    MonoArray* first = reinterpret_cast<MonoArray*>(OnCamera("GetCommandBuffers", {&event}).value);
    MonoArray* second = reinterpret_cast<MonoArray*>(OnCamera("GetCommandBuffers", {&event}).value);
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(2u, scripting_array_length(first));
    MonoObject* listed = *Scripting::GetScriptingArrayObjectElementImpl(first, 0);
    EXPECT_NE(listed, *Scripting::GetScriptingArrayObjectElementImpl(first, 1));
    EXPECT_NE(listed, *Scripting::GetScriptingArrayObjectElementImpl(second, 0));
    EXPECT_EQ(native, NativeValueOf<RenderingCommandBuffer>(listed));
    EXPECT_EQ(7, native->GetRefCount());
    for (MonoArray* array : {first, second})
        for (int i = 0; i < 2; ++i)
            OnBuffer(*Scripting::GetScriptingArrayObjectElementImpl(array, i), "Release");
    EXPECT_EQ(3, native->GetRefCount());

    // The script lets go first: the camera's entries keep the buffer.
    OnBuffer(buffer, "Release");
    EXPECT_EQ(nullptr, NativeValueOf<RenderingCommandBuffer>(buffer));
    EXPECT_EQ(2, native->GetRefCount());
    EXPECT_EQ("NullReferenceException: GetRef", OnBuffer(buffer, "get_name").exception);
    EXPECT_EQ("NullReferenceException: GetRef", OnCamera("RemoveCommandBuffer", {&event, buffer}).exception);
    // One removal takes every entry of the buffer (the last one frees it; the sanitizers see that).
    m_Camera->GetRenderEventsContext().RemoveCommandBuffer(event, native);
    EXPECT_EQ(0, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
}

// Camera events were not tested: one outside the camera's 23 lists indexed past them.
TEST_F(CommandBufferBindingsTest, EventsOutsideTheCamerasListsAreRefused)
{
    MonoObject* buffer = NewBuffer();
    for (int event : {23, -1, 1000})
    {
        int given = event;
        const std::string refused = "ArgumentException: Camera event " + std::to_string(event) + " is outside 0..22.";
        EXPECT_EQ(refused, OnCamera("AddCommandBuffer", {&given, buffer}).exception);
        EXPECT_EQ(refused, OnCamera("RemoveCommandBuffer", {&given, buffer}).exception);
        EXPECT_EQ(refused, OnCamera("RemoveCommandBuffers", {&given}).exception);
        EXPECT_EQ(refused, OnCamera("GetCommandBuffers", {&given}).exception);
    }
    EXPECT_EQ(0, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
    EXPECT_EQ(1, NativeValueOf<RenderingCommandBuffer>(buffer)->GetRefCount());
    int last = 22;
    EXPECT_EQ("", OnCamera("AddCommandBuffer", {&last, buffer}).exception);
    EXPECT_EQ(1, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
}

TEST_F(CommandBufferBindingsTest, TemporaryTargetsAskForTheDepthFormatOfTheirBits)
{
    MonoObject* buffer = NewBuffer();
    RenderingCommandBuffer* native = NativeValueOf<RenderingCommandBuffer>(buffer);
    struct Case
    {
        int bits;
        int format;
    };
    for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{24, 2}})
    {
        int name = 5, width = 64, height = 32, bits = c.bits, filter = 1, format = 7, readWrite = 0, aa = 1;
        OnBuffer(buffer, "GetTemporaryRT", {&name, &width, &height, &bits, &filter, &format, &readWrite, &aa});
        // The last command of the stream.
        size_t offset = 0, record = 0, last = 0;
        RenderCommandType kind = kRenderCommandTypeCount, lastKind = kRenderCommandTypeCount;
        while (native->ReadCommand(offset, kind, record))
        {
            lastKind = kind;
            last = record;
            offset = native->NextCommandOffset(kind, record);
        }
        ASSERT_EQ(kRenderCommandGetTempRT, lastKind);
        const RenderCommandRecords::GetTempRT& command = native->RecordAt<RenderCommandRecords::GetTempRT>(last);
        EXPECT_EQ(c.format, command.depthFormat) << c.bits;
        EXPECT_EQ(7, command.colorFormat);
    }
    EXPECT_LT(0, UnboxedResult<int>(OnBuffer(buffer, "get_sizeInBytes")));
    OnBuffer(buffer, "Clear");
    EXPECT_EQ(0, UnboxedResult<int>(OnBuffer(buffer, "get_sizeInBytes")));
}

TEST_F(CommandBufferBindingsTest, ArraysAreJudgedBeforeTheBuffer)
{
    MonoObject* buffer = NewBuffer();
    OnBuffer(buffer, "Release");
    int name = 9;
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    EXPECT_EQ("ArgumentException: Zero-sized array is not allowed.",
              OnBuffer(buffer, "SetGlobalFloatArray", {&name, scripting_array_new(single, 4, 0)}).exception);
    const std::string nullText = OnBuffer(buffer, "SetGlobalFloatArray", {&name, nullptr}).exception;
    EXPECT_EQ(0u, nullText.rfind("ArgumentNullException", 0)) << nullText;
    EXPECT_NE(std::string::npos, nullText.find("values")) << nullText;
    EXPECT_EQ("NullReferenceException: GetRef",
              OnBuffer(buffer, "SetGlobalFloatArray", {&name, scripting_array_new(single, 4, 2)}).exception);

    MonoClass* identifier = scripting_class_from_name(m_EngineImage, "TavloEngine.Rendering", "RenderTargetIdentifier");
    int32_t depth[3] = {0, -1, 0};
    for (int count : {0, 9})
    {
        LogCapture log;
        EXPECT_EQ("", OnBuffer(buffer, "SetRenderTarget_Multiple",
                               {scripting_array_new(identifier, 12, uint64_t(count)), depth})
                          .exception);
        EXPECT_NE(std::string::npos, log.Text().find("Invalid color buffer count for SetRenderTarget")) << count;
    }
}
} // namespace
