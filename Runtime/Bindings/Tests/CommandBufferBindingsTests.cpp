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

namespace
{
void CommandBufferBindingsTestPluginEvent(int)
{
}

TEST_F(CommandBufferBindingsTest, ScriptsRecordGlobalsTargetsBlitsShadowModesPluginEventsAndRendererDraws)
{
    MonoObject* buffer = NewBuffer();
    RenderingCommandBuffer* native = NativeValueOf<RenderingCommandBuffer>(buffer);
    int name = 12, mode = 1, eventID = 44, mip = 2, face = 3, slice = 1, pass = -1, subMesh = 5;
    float vector[4] = {1, 2, 3, 4};
    float colour[4] = {0.5F, 0.25F, 0.125F, 1.0F};
    float matrix[16] = {};
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    // Scripts give identifiers as type, name, instance identifier.
    int32_t target[3] = {0, 77, 0};
    int32_t texture[3] = {16, -1, 1234};
    void* callback = reinterpret_cast<void*>(&CommandBufferBindingsTestPluginEvent);
    struct Call
    {
        const char* method;
        std::vector<void*> arguments;
        RenderCommandType kind;
    };
    const Call calls[] = {
        {"SetGlobalVector", {&name, vector}, kRenderCommandSetGlobalVector},
        {"SetGlobalColor", {&name, colour}, kRenderCommandSetGlobalVector},
        {"SetGlobalMatrix", {&name, matrix}, kRenderCommandSetGlobalMatrix},
        {"SetGlobalTexture", {&name, texture}, kRenderCommandSetGlobalTexture},
        {"SetShadowSamplingMode", {target, &mode}, kRenderCommandSetShadowSamplingMode},
        {"IssuePluginEvent", {&callback, &eventID}, kRenderCommandIssuePluginEvent},
        {"SetRenderTarget_Single", {target, &mip, &face, &slice}, kRenderCommandSetRenderTarget},
        {"Blit", {texture, target, nullptr, &pass}, kRenderCommandBlitRenderTarget},
        {"DrawRenderer", {nullptr, nullptr, &subMesh, &pass}, kRenderCommandDrawRenderer},
    };
    for (const Call& call : calls)
        EXPECT_EQ("", OnBuffer(buffer, call.method, call.arguments).exception) << call.method;

    std::vector<std::pair<RenderCommandType, size_t>> walked;
    size_t offset = 0, record = 0;
    RenderCommandType kind;
    while (native->ReadCommand(offset, kind, record))
    {
        walked.push_back({kind, record});
        offset = native->NextCommandOffset(kind, record);
    }
    ASSERT_EQ(sizeof(calls) / sizeof(calls[0]), walked.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(calls[i].kind, walked[i].first) << calls[i].method;
    using namespace RenderCommandRecords;
    EXPECT_EQ(Vector4f(1, 2, 3, 4), native->RecordAt<SetGlobalVector>(walked[0].second).value);
    EXPECT_EQ(Vector4f(0.5F, 0.25F, 0.125F, 1.0F), native->RecordAt<SetGlobalVector>(walked[1].second).value);
    EXPECT_EQ(7.0F, native->RecordAt<SetGlobalMatrix>(walked[2].second).value[7]);
    const SetGlobalTexture& global = native->RecordAt<SetGlobalTexture>(walked[3].second);
    EXPECT_EQ(1234, global.texture.instanceID); // records keep identifier, type, name
    EXPECT_EQ(16, global.texture.type);
    EXPECT_EQ(-1, global.texture.nameID);
    EXPECT_EQ(77, native->RecordAt<SetShadowSamplingMode>(walked[4].second).shadowMap.nameID);
    EXPECT_EQ(1, native->RecordAt<SetShadowSamplingMode>(walked[4].second).mode);
    EXPECT_EQ(&CommandBufferBindingsTestPluginEvent, native->RecordAt<IssuePluginEvent>(walked[5].second).callback);
    EXPECT_EQ(44, native->RecordAt<IssuePluginEvent>(walked[5].second).eventID);
    const SetRenderTarget& single = native->RecordAt<SetRenderTarget>(walked[6].second);
    EXPECT_EQ(2, single.mipLevel);
    EXPECT_EQ(3, single.face);
    EXPECT_EQ(1, single.depthSlice);
    EXPECT_EQ(1234, native->RecordAt<BlitRenderTarget>(walked[7].second).source.instanceID);
    EXPECT_EQ(77, native->RecordAt<BlitRenderTarget>(walked[7].second).destination.nameID);
    const DrawRenderer& draw = native->RecordAt<DrawRenderer>(walked[8].second);
    EXPECT_EQ(0, draw.rendererID); // missing objects are recorded as none
    EXPECT_EQ(5, draw.subMeshIndex);
    EXPECT_EQ(-1, draw.shaderPass);
    EXPECT_EQ(1u, native->GetDrawCommandCount());
    EXPECT_TRUE(native->HasGlobalState());
}
} // namespace
