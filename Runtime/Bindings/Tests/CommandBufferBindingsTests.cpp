// Command buffers from scripts on the real runtime: shared lifetimes between the script's object and
// a camera's event lists, events outside the camera's lists, what each call records, and the checks
// made on script-given arrays, lists, counts and arguments buffers before the buffer is looked at.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedListTestSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Drives command buffers through their managed methods and then reads the native stream to see
// what was recorded. NewBuffer makes a managed buffer with its native one, Call invokes a method
// on a wrapper, and OnCamera and OnBuffer fix the class for it. Native buffers are counted by
// reference: a script wrapper holds one and so does each entry in a camera's event lists. Tests of
// argument checks use a released buffer, whose own error would appear if the arguments were not
// judged first.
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
    // The managed constructor creates the native buffer, and the new wrapper holds its first
    // reference. The test gives that reference up with the managed Release.
    MonoObject* NewBuffer()
    {
        MonoObject* exception = nullptr;
        MonoObject* buffer = scripting_object_new_and_invoke_default_constructor(
            scripting_class_from_name(m_EngineImage, "TavloEngine.Rendering", "CommandBuffer"), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, NativeValueOf<RenderingCommandBuffer>(buffer));
        return buffer;
    }
    // The receiver is null for static methods; for those with the INTERNAL_CALL_ prefix the buffer
    // travels as the first argument instead.
    StaticCallResult Call(MonoObject* self, const char* nameSpace, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, nameSpace, className);
        // Name and argument count together select the method, so each argument list must have the
        // length of the managed signature.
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
            // Stays empty when nothing was raised, which is what the tests compare with for a
            // successful call.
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
    // The same buffer is added to the same event again on purpose: the list keeps both entries.
    EXPECT_EQ("", OnCamera("AddCommandBuffer", {&event, buffer}).exception);
    EXPECT_EQ(2, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
    // One reference from the script's wrapper and one from each of the two entries.
    EXPECT_EQ(3, native->GetRefCount());

    MonoArray* first = reinterpret_cast<MonoArray*>(OnCamera("GetCommandBuffers", {&event}).value);
    MonoArray* second = reinterpret_cast<MonoArray*>(OnCamera("GetCommandBuffers", {&event}).value);
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(2u, scripting_array_length(first));
    MonoObject* listed = *Scripting::GetScriptingArrayObjectElementImpl(first, 0);
    // Each entry gets a wrapper of its own, even for the same buffer, and a second call makes new
    // ones again.
    EXPECT_NE(listed, *Scripting::GetScriptingArrayObjectElementImpl(first, 1));
    EXPECT_NE(listed, *Scripting::GetScriptingArrayObjectElementImpl(second, 0));
    EXPECT_EQ(native, NativeValueOf<RenderingCommandBuffer>(listed));
    // The two arrays hold four new wrappers with a reference each: 3 + 4 = 7.
    EXPECT_EQ(7, native->GetRefCount());
    // Each listed wrapper has to be released by hand to return to 3. Waiting for the collector
    // would leave the count to chance.
    for (MonoArray* array : {first, second})
        for (int i = 0; i < 2; ++i)
            OnBuffer(*Scripting::GetScriptingArrayObjectElementImpl(array, i), "Release");
    EXPECT_EQ(3, native->GetRefCount());

    // The script lets go first: the camera's entries keep the buffer.
    OnBuffer(buffer, "Release");
    // Release clears the wrapper's native pointer, so the later calls through it fail with GetRef
    // and do not reach the buffer the camera still holds.
    EXPECT_EQ(nullptr, NativeValueOf<RenderingCommandBuffer>(buffer));
    EXPECT_EQ(2, native->GetRefCount());
    EXPECT_EQ("NullReferenceException: GetRef", OnBuffer(buffer, "get_name").exception);
    // A released wrapper cannot name the buffer to remove, which is why the removal below goes
    // through the native camera.
    EXPECT_EQ("NullReferenceException: GetRef", OnCamera("RemoveCommandBuffer", {&event, buffer}).exception);
    // One removal takes every entry of the buffer (the last one frees it; the sanitizers see that).
    m_Camera->GetRenderEventsContext().RemoveCommandBuffer(event, native);
    EXPECT_EQ(0, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
}

// Camera events were not tested: one outside the camera's 23 lists indexed past them.
TEST_F(CommandBufferBindingsTest, EventsOutsideTheCamerasListsAreRefused)
{
    MonoObject* buffer = NewBuffer();
    // 23 is the first value past the lists, -1 the nearest one below them, and 1000 lies far
    // outside.
    for (int event : {23, -1, 1000})
    {
        int given = event;
        const std::string refused = "ArgumentException: Camera event " + std::to_string(event) + " is outside 0..22.";
        EXPECT_EQ(refused, OnCamera("AddCommandBuffer", {&given, buffer}).exception);
        EXPECT_EQ(refused, OnCamera("RemoveCommandBuffer", {&given, buffer}).exception);
        // This call and the next take no buffer, so the event number is the sole argument that can
        // be refused.
        EXPECT_EQ(refused, OnCamera("RemoveCommandBuffers", {&given}).exception);
        EXPECT_EQ(refused, OnCamera("GetCommandBuffers", {&given}).exception);
    }
    EXPECT_EQ(0, UnboxedResult<int>(OnCamera("get_commandBufferCount")));
    // A refused add must not take a reference: the script's own is still the only one.
    EXPECT_EQ(1, NativeValueOf<RenderingCommandBuffer>(buffer)->GetRefCount());
    // The last valid event, so the upper limit is tested from both sides.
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
    // Zero or fewer bits give format 0, 1 to 16 give 1, and more than 16 give 2. The pairs 0 and
    // 1, and 16 and 17, sit on the two borders.
    for (const Case& c : {Case{0, 0}, Case{-3, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{24, 2}})
    {
        // The colour format of 7 differs from the depth formats expected, so a mix-up of the two
        // fields in the record would be noticed.
        int name = 5, width = 64, height = 32, bits = c.bits, filter = 1, format = 7, readWrite = 0, aa = 1;
        OnBuffer(buffer, "GetTemporaryRT", {&name, &width, &height, &bits, &filter, &format, &readWrite, &aa});
        // The last command of the stream.
        size_t offset = 0, record = 0, last = 0;
        RenderCommandType kind = kRenderCommandTypeCount, lastKind = kRenderCommandTypeCount;
        // The buffer is not cleared between the cases, so the stream grows and the walk must reach
        // its end. Records differ in size, so the next offset has to come from NextCommandOffset;
        // ReadCommand returns false when no command is left.
        while (native->ReadCommand(offset, kind, record))
        {
            lastKind = kind;
            last = record;
            offset = native->NextCommandOffset(kind, record);
        }
        // Must hold before the record is read as a GetTempRT, since RecordAt is told the type by
        // the caller.
        ASSERT_EQ(kRenderCommandGetTempRT, lastKind);
        const RenderCommandRecords::GetTempRT& command = native->RecordAt<RenderCommandRecords::GetTempRT>(last);
        EXPECT_EQ(c.format, command.depthFormat) << c.bits;
        EXPECT_EQ(7, command.colorFormat);
    }
    // Shows that the six cases left something in the stream, so the zero after Clear means that it
    // was emptied.
    EXPECT_LT(0, UnboxedResult<int>(OnBuffer(buffer, "get_sizeInBytes")));
    OnBuffer(buffer, "Clear");
    EXPECT_EQ(0, UnboxedResult<int>(OnBuffer(buffer, "get_sizeInBytes")));
}

TEST_F(CommandBufferBindingsTest, ArraysAreJudgedBeforeTheBuffer)
{
    MonoObject* buffer = NewBuffer();
    // With the buffer released, an array error can appear only if the array is judged first.
    OnBuffer(buffer, "Release");
    int name = 9;
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    EXPECT_EQ("ArgumentException: Zero-sized array is not allowed.",
              OnBuffer(buffer, "SetGlobalFloatArray", {&name, scripting_array_new(single, 4, 0)}).exception);
    const std::string nullText = OnBuffer(buffer, "SetGlobalFloatArray", {&name, nullptr}).exception;
    // Just the start of the text and the parameter name are compared, so the wording around them
    // is free to differ.
    EXPECT_EQ(0u, nullText.rfind("ArgumentNullException", 0)) << nullText;
    EXPECT_NE(std::string::npos, nullText.find("values")) << nullText;
    // A good array passes its own check, and now the released buffer is what fails.
    EXPECT_EQ("NullReferenceException: GetRef",
              OnBuffer(buffer, "SetGlobalFloatArray", {&name, scripting_array_new(single, 4, 2)}).exception);

    MonoClass* identifier = scripting_class_from_name(m_EngineImage, "TavloEngine.Rendering", "RenderTargetIdentifier");
    // The depth target in the layout that scripts use for identifiers: type, name, instance
    // identifier.
    int32_t depth[3] = {0, -1, 0};
    // The first counts outside the accepted range on either side. Both are logged and raise
    // nothing, although the buffer is released.
    for (int count : {0, 9})
    {
        LogCapture log;
        // An identifier is 12 bytes, three 32-bit integers.
        EXPECT_EQ("", OnBuffer(buffer, "SetRenderTarget_Multiple",
                               {scripting_array_new(identifier, 12, uint64_t(count)), depth})
                          .exception);
        EXPECT_NE(std::string::npos, log.Text().find("Invalid color buffer count for SetRenderTarget")) << count;
    }
}
} // namespace

namespace
{
// Empty because the tests record its address and do not run the command.
void CommandBufferBindingsTestPluginEvent(int)
{
}

TEST_F(CommandBufferBindingsTest, ScriptsRecordGlobalsTargetsBlitsShadowModesPluginEventsAndRendererDraws)
{
    MonoObject* buffer = NewBuffer();
    RenderingCommandBuffer* native = NativeValueOf<RenderingCommandBuffer>(buffer);
    // The mip level, face and slice differ from each other, so arguments swapped on their way into
    // the record would be caught.
    int name = 12, mode = 1, eventID = 44, mip = 2, face = 3, slice = 1, pass = -1, subMesh = 5;
    float vector[4] = {1, 2, 3, 4};
    float colour[4] = {0.5F, 0.25F, 0.125F, 1.0F};
    float matrix[16] = {};
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    // Scripts give identifiers as type, name, instance identifier.
    int32_t target[3] = {0, 77, 0};
    int32_t texture[3] = {16, -1, 1234};
    // The callback reaches the call as a pointer-sized value type, so the argument is the address
    // of this variable and not the function address itself.
    void* callback = reinterpret_cast<void*>(&CommandBufferBindingsTestPluginEvent);
    // One row per script call: the method, its arguments and the kind of record it must leave. The
    // rows are in recording order, so row i belongs to the i-th record of the stream.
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
    // Steps from record to record and keeps each position, so the fields can be read after the
    // kinds have been checked.
    while (native->ReadCommand(offset, kind, record))
    {
        walked.push_back({kind, record});
        offset = native->NextCommandOffset(kind, record);
    }
    // Each call must leave exactly one record. Fatal because both lists are indexed together from
    // here on.
    ASSERT_EQ(sizeof(calls) / sizeof(calls[0]), walked.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(calls[i].kind, walked[i].first) << calls[i].method;
    using namespace RenderCommandRecords;
    EXPECT_EQ(Vector4f(1, 2, 3, 4), native->RecordAt<SetGlobalVector>(walked[0].second).value);
    // A colour is recorded as a vector with its components unchanged, in the same kind of record
    // as SetGlobalVector.
    EXPECT_EQ(Vector4f(0.5F, 0.25F, 0.125F, 1.0F), native->RecordAt<SetGlobalVector>(walked[1].second).value);
    // The matrix was filled with its own indices, so element 7 must hold 7.
    EXPECT_EQ(7.0F, native->RecordAt<SetGlobalMatrix>(walked[2].second).value[7]);
    const SetGlobalTexture& global = native->RecordAt<SetGlobalTexture>(walked[3].second);
    EXPECT_EQ(1234, global.texture.instanceID); // records keep identifier, type, name
    EXPECT_EQ(16, global.texture.type);
    EXPECT_EQ(-1, global.texture.nameID);
    EXPECT_EQ(77, native->RecordAt<SetShadowSamplingMode>(walked[4].second).shadowMap.nameID);
    EXPECT_EQ(1, native->RecordAt<SetShadowSamplingMode>(walked[4].second).mode);
    // The recorded pointer is the function itself: the variable that carried it was read when the
    // call was made.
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
    // Of the nine calls the renderer draw alone counts as a draw command; the blit does not.
    EXPECT_EQ(1u, native->GetDrawCommandCount());
    EXPECT_TRUE(native->HasGlobalState());
}
} // namespace

namespace
{
// Adds what draw calls need: a mesh with its wrapper and a graphics device that stands in for the
// real one, so buffers can be created without hardware. The base fixture still supplies the camera
// and the call helpers.
class CommandBufferDrawBindingsTest : public CommandBufferBindingsTest
{
protected:
    void SetUp() override
    {
        CommandBufferBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Kept so that TearDown can put the earlier device back.
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_MeshWrapper = Scripting::ScriptingWrapperFor(m_Mesh);
        ASSERT_NE(nullptr, m_MeshWrapper);
    }
    void TearDown() override
    {
        // The mesh is destroyed while the substitute device is still installed; after that the
        // earlier device returns.
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
        SetGfxDevice(m_SavedDevice);
        CommandBufferBindingsTest::TearDown();
    }
    // Returns the kind and position of each record in stream order. The positions are what
    // RecordAt expects and hold as long as the buffer is not recorded into or cleared.
    std::vector<std::pair<RenderCommandType, size_t>> Walk(const RenderingCommandBuffer& buffer)
    {
        std::vector<std::pair<RenderCommandType, size_t>> walked;
        size_t offset = 0, record = 0;
        RenderCommandType kind;
        while (buffer.ReadCommand(offset, kind, record))
        {
            walked.push_back({kind, record});
            offset = buffer.NextCommandOffset(kind, record);
        }
        return walked;
    }
    // The floats run on across the matrices: with 100 as the first value, matrix 0 holds 100 to
    // 115 and matrix 1 starts at 116. A copied value thus tells where it came from.
    MonoArray* Matrices(int count, float first)
    {
        MonoArray* array = scripting_array_new(GetCoreScriptingClasses().matrix4x4, 64, uint64_t(count));
        float* elements = static_cast<float*>(scripting_array_element_ptr(array, 0, 64));
        for (int i = 0; i < count * 16; ++i)
            elements[i] = first + float(i);
        return array;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Mesh* m_Mesh = nullptr;
    MonoObject* m_MeshWrapper = nullptr;
};

TEST_F(CommandBufferDrawBindingsTest, ScriptsRecordMeshProceduralAndInstancedDrawsTargetsTextureBlitsAndLists)
{
    MonoObject* buffer = NewBuffer();
    RenderingCommandBuffer* native = NativeValueOf<RenderingCommandBuffer>(buffer);
    MonoObject* exception = nullptr;
    MonoObject* block = scripting_object_new_and_invoke_default_constructor(
        scripting_class_from_name(m_EngineImage, "TavloEngine", "MaterialPropertyBlock"), &exception);
    ASSERT_EQ(nullptr, exception);
    ComputeBuffer arguments(5, 4, 256);
    // The handle is later compared with what was recorded, so it must be a real one and not the
    // zero of a missing buffer.
    ASSERT_NE(ComputeBufferID(0), arguments.GetBufferHandle());
    // This allocates the managed object without running its constructor. The native pointer is
    // then written by hand into the field right after the object header.
    MonoObject* argumentsWrapper = scripting_object_new(scripting_class_from_name(m_EngineImage, "TavloEngine", "ComputeBuffer"));
    ComputeBuffer* argumentsPointer = &arguments;
    memcpy(reinterpret_cast<char*>(argumentsWrapper) + kScriptingObjectHeaderSize, &argumentsPointer, sizeof(void*));

    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i) * 0.5F;
    int subMesh = 1, pass = 2, topology = 3, vertices = 36, instances = 4, offset = 8, count = 3, mip = 1, face = -1,
        slice = 0, name = 21;
    int32_t colour[3] = {0, 31, 0};
    int32_t depth[3] = {0, 32, 0};
    const float floats[] = {1, 2, 3};
    const float vectors[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments are the element type, its size in bytes, the data and the number of items:
    // three floats of 4 bytes, then two vectors of 16, then one matrix of 64.
    MonoObject* floatList = NewManagedList("System.Single", 4, floats, 3);
    MonoObject* vectorList = NewManagedList("TavloEngine.Vector4, TavloEngine", 16, vectors, 2);
    MonoObject* matrixList = NewManagedList("TavloEngine.Matrix4x4, TavloEngine", 64, matrix, 1);
    ASSERT_NE(nullptr, floatList);
    ASSERT_NE(nullptr, vectorList);
    ASSERT_NE(nullptr, matrixList);

    struct Call
    {
        const char* method;
        std::vector<void*> arguments;
        RenderCommandType kind;
    };
    // The rows for static methods start with the buffer itself; the others get it as the receiver.
    // Null stands for an absent material or property block.
    const Call calls[] = {
        {"INTERNAL_CALL_Internal_DrawMesh",
         {buffer, m_MeshWrapper, matrix, nullptr, &subMesh, &pass, block},
         kRenderCommandDrawMesh},
        {"INTERNAL_CALL_Internal_DrawProcedural",
         {buffer, matrix, nullptr, &pass, &topology, &vertices, &instances, nullptr},
         kRenderCommandDrawProcedural},
        {"INTERNAL_CALL_Internal_DrawProceduralIndirect",
         {buffer, matrix, nullptr, &pass, &topology, argumentsWrapper, &offset, nullptr},
         kRenderCommandDrawProceduralIndirect},
        {"Internal_DrawMeshInstanced",
         {m_MeshWrapper, &subMesh, nullptr, &pass, Matrices(5, 100.0F), &count, nullptr},
         kRenderCommandDrawMeshInstanced},
        {"SetRenderTarget_ColDepth", {colour, depth, &mip, &face, &slice}, kRenderCommandSetRenderTargetMulti},
        {"Blit_Texture", {m_MeshWrapper, colour, nullptr, &pass}, kRenderCommandBlitRenderTarget},
        {"SetGlobalFloatArrayListImpl", {&name, floatList}, kRenderCommandSetGlobalFloatArray},
        {"SetGlobalVectorArrayListImpl", {&name, vectorList}, kRenderCommandSetGlobalVectorArray},
        {"SetGlobalMatrixArrayListImpl", {&name, matrixList}, kRenderCommandSetGlobalMatrixArray},
        {"SetGlobalBuffer", {&name, argumentsWrapper}, kRenderCommandSetGlobalBuffer},
    };
    for (const Call& call : calls)
    {
        // The name's prefix tells static methods apart, and those are invoked without a receiver.
        const bool isStatic = std::string(call.method).rfind("INTERNAL_CALL_", 0) == 0;
        EXPECT_EQ("", OnBuffer(isStatic ? nullptr : buffer, call.method, call.arguments).exception) << call.method;
    }
    const auto walked = Walk(*native);
    // Fatal because the checks below read fixed positions of the list, up to walked[9].
    ASSERT_EQ(sizeof(calls) / sizeof(calls[0]), walked.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(calls[i].kind, walked[i].first) << calls[i].method;

    using namespace RenderCommandRecords;
    const DrawMesh& mesh = native->RecordAt<DrawMesh>(walked[0].second);
    EXPECT_EQ(m_Mesh->GetInstanceID(), mesh.meshID);
    EXPECT_EQ(1, mesh.subMeshIndex);
    EXPECT_EQ(2, mesh.shaderPass);
    EXPECT_EQ(7.5F, mesh.matrix[15]);
    // A property block was given, so the record refers to a sheet by an index, which cannot be
    // negative.
    EXPECT_LE(0, mesh.propertySheet);
    const DrawProcedural& procedural = native->RecordAt<DrawProcedural>(walked[1].second);
    EXPECT_EQ(36, procedural.vertexCount);
    EXPECT_EQ(4, procedural.instanceCount);
    // The indirect draw shares its record type with the plain one: the vertex count field holds
    // the arguments buffer's handle, and the instance count field holds the byte offset of 8.
    const DrawProcedural& indirect = native->RecordAt<DrawProcedural>(walked[2].second);
    EXPECT_EQ(int32_t(arguments.GetBufferHandle()), indirect.vertexCount);
    EXPECT_EQ(8, indirect.instanceCount);
    // The instances' matrices are copied out of the script's array, the first three of five.
    const DrawMeshInstanced& instanced = native->RecordAt<DrawMeshInstanced>(walked[3].second);
    // The matrices are not in the record itself, which names a property sheet owned by the buffer.
    // They are looked up there by property name.
    const ShaderPropertySheet* sheet = native->GetPropertySheet(instanced.propertySheet);
    ASSERT_NE(nullptr, sheet);
    const int position = sheet->FindProperty(Lumivex::FastPropertyName("tavlo_ObjectToWorldArray"), ShaderPropertySheet::kMatrix);
    ASSERT_LE(0, position);
    // Three, the count passed to the call, and not the five that the array holds.
    EXPECT_EQ(3, ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(position)));
    // The array was filled from 100 upwards, so element 1 of the first matrix is 101.
    EXPECT_EQ(101.0F, sheet->GetMatrixValue(position).m_Data[1]);
    const SetRenderTargetMulti& target = native->RecordAt<SetRenderTargetMulti>(walked[4].second);
    // The colour and depth call becomes a multiple-target record with a single colour target.
    EXPECT_EQ(1, target.colorCount);
    EXPECT_EQ(31, target.colorNames[0]);
    EXPECT_EQ(32, target.depth.nameID);
    EXPECT_EQ(1, target.mipLevel);
    // A texture source is the bindable-texture type with no name; a mesh is no texture.
    const BlitRenderTarget& blit = native->RecordAt<BlitRenderTarget>(walked[5].second);
    EXPECT_EQ(16, blit.source.type);
    EXPECT_EQ(-1, blit.source.nameID);
    EXPECT_EQ(0, blit.source.instanceID);
    // The lists' items follow their records: the last float, the second vector, the matrix.
    const auto element = [&](size_t walk, size_t bytes, size_t index, float* out, size_t floats)
    { memcpy(out, native->GetStreamData() + walked[walk].second + sizeof(SetGlobalArray) + bytes * index, floats * 4); };
    EXPECT_EQ(3, native->RecordAt<SetGlobalArray>(walked[6].second).count);
    float read[16] = {};
    // Item 2 of 4-byte floats starts 8 bytes after the record header and is the third value given,
    // 3.
    element(6, 4, 2, read, 1);
    EXPECT_EQ(3.0F, read[0]);
    EXPECT_EQ(2, native->RecordAt<SetGlobalArray>(walked[7].second).count);
    // Item 1 of 16-byte vectors starts 16 bytes in and holds the floats 5 to 8.
    element(7, 16, 1, read, 4);
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), std::vector<float>(read, read + 4));
    EXPECT_EQ(1, native->RecordAt<SetGlobalArray>(walked[8].second).count);
    element(8, 64, 0, read, 16);
    EXPECT_EQ(std::vector<float>(matrix, matrix + 16), std::vector<float>(read, read + 16));
    // The buffer is recorded by its handle, not by a pointer to the object.
    EXPECT_EQ(arguments.GetBufferHandle(), native->RecordAt<SetGlobalBuffer>(walked[9].second).buffer);
    OnBuffer(buffer, "Release");
    // The compute buffer lives on this function's stack, while the managed object may stay until a
    // later collection. Zeroing the pointer leaves that object with nothing to refer to.
    memset(reinterpret_cast<char*>(argumentsWrapper) + kScriptingObjectHeaderSize, 0, sizeof(void*));
}

// Each refusal comes before the buffer is looked at (here a released one) and records nothing.
TEST_F(CommandBufferDrawBindingsTest, DrawArgumentsAndListsAreJudgedBeforeTheBuffer)
{
    // Two buffers separate the two claims: the released one shows that the arguments are judged
    // first, the live one that a refused call records nothing.
    MonoObject* live = NewBuffer();
    MonoObject* released = NewBuffer();
    OnBuffer(released, "Release");
    float matrix[16] = {};
    int zero = 0, pass = 0, offset = 0, name = 3, negative = -4;
    // 1024 is one more than the largest count accepted. It is paired with 1030 matrices, so the
    // fixed limit refuses it and not the length of the array.
    int four = 4, thousand = 1024;
    // A managed object whose native pointer was not filled in. It must be refused in the same way
    // as a null argument.
    MonoObject* nullArgs = scripting_object_new(scripting_class_from_name(m_EngineImage, "TavloEngine", "ComputeBuffer"));
    MonoObject* emptyList = NewManagedList("System.Single", 4, nullptr, 0);
    ASSERT_NE(nullptr, emptyList);
    struct Case
    {
        const char* method;
        std::vector<void*> arguments; // without the buffer
        bool isStatic;
        const char* starts; // the exception's text begins with this
    };
    // The counts fail for different reasons: 4 is more than the 3 matrices given, -4 is negative,
    // another 4 comes with no array, and 1024 is over the fixed limit. The same message covers
    // them.
    const Case cases[] = {
        {"INTERNAL_CALL_Internal_DrawMesh", {nullptr, matrix, nullptr, &zero, &pass, nullptr}, true,
         "NullReferenceException: mesh is null"},
        {"INTERNAL_CALL_Internal_DrawProceduralIndirect", {matrix, nullptr, &pass, &zero, nullptr, &offset, nullptr},
         true, "ArgumentNullException"},
        {"INTERNAL_CALL_Internal_DrawProceduralIndirect", {matrix, nullptr, &pass, &zero, nullArgs, &offset, nullptr},
         true, "ArgumentNullException"},
        {"Internal_DrawMeshInstanced", {m_MeshWrapper, &zero, nullptr, &pass, Matrices(3, 0), &four, nullptr}, false,
         "ArgumentException: Count must be in the range of 0 to 1023 and no more than the 3 matrices given."},
        {"Internal_DrawMeshInstanced", {m_MeshWrapper, &zero, nullptr, &pass, Matrices(3, 0), &negative, nullptr},
         false, "ArgumentException: Count must be"},
        {"Internal_DrawMeshInstanced", {m_MeshWrapper, &zero, nullptr, &pass, nullptr, &four, nullptr}, false,
         "ArgumentException: Count must be"},
        {"Internal_DrawMeshInstanced", {m_MeshWrapper, &zero, nullptr, &pass, Matrices(1030, 0), &thousand, nullptr},
         false, "ArgumentException: Count must be"},
        {"SetGlobalFloatArrayListImpl", {&name, nullptr}, false, "ArgumentNullException"},
        {"SetGlobalVectorArrayListImpl", {&name, emptyList}, false, "ArgumentException: Zero-sized array is not allowed."},
        {"SetGlobalMatrixArrayListImpl", {&name, nullptr}, false, "ArgumentNullException"},
    };
    for (MonoObject* buffer : {live, released})
        for (const Case& c : cases)
        {
            // Copied because the static rows get the buffer inserted in front, and the row must
            // stay unchanged for the second buffer.
            std::vector<void*> arguments = c.arguments;
            if (c.isStatic)
                arguments.insert(arguments.begin(), buffer);
            const std::string text = OnBuffer(c.isStatic ? nullptr : buffer, c.method, arguments).exception;
            // Just the beginning is compared, so a row can give the exception type alone or the
            // full message.
            EXPECT_EQ(0u, text.rfind(c.starts, 0)) << c.method << ": " << text;
        }
    // The stream of the live buffer is still empty after every refusal, so no call wrote a partial
    // record before it failed.
    EXPECT_EQ(0, UnboxedResult<int>(OnBuffer(live, "get_sizeInBytes")));
    // A count within the matrices and a good list pass the checks; the released buffer then refuses.
    EXPECT_EQ("NullReferenceException: GetRef",
              OnBuffer(released, "Internal_DrawMeshInstanced",
                       {m_MeshWrapper, &zero, nullptr, &pass, Matrices(3, 0), &zero, nullptr})
                  .exception);
    // The live buffer still holds the script's reference, which is given back here.
    OnBuffer(live, "Release");
}
} // namespace
