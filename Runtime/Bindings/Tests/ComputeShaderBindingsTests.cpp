// Compute shaders from scripts on the real runtime, against a device that records dispatches and
// the values and resources they see: kernel lookups, parameter bytes, resource binding failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Lumivex::FastPropertyName;

// Runs compute shader script methods against a hand-built shader and a null device subclass that
// records what reaches it. The fixture builds a native shader with one kernel, takes its managed
// wrapper and calls methods on it by name, with kernel indices and property ids passed by address.
// Values and resources set on the shader are checked after a dispatch, when the device holds the
// uploaded constant bytes and an ordered text log of bindings and dispatches. Other cases pass bad
// kernels, null arguments or the wrapper of a destroyed shader and compare the exception or log
// text.
class DispatchRecordingDevice : public NullGfxDevice
{
public:
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t size) override
    {
        // Any non-empty code gives a non-null handle; the address 1 is just a marker and is not
        // dereferenced here.
        return size != 0 ? ComputeProgramHandle(reinterpret_cast<void*>(uintptr_t(1))) : ComputeProgramHandle();
    }
    void UpdateComputeConstantBuffers(uint32_t, ConstantBufferHandle*, uint32_t, size_t size, const uint8_t* image,
                                      const uint32_t*, const uint32_t*, const int*) override
    {
        // Each upload replaces the last, so after a dispatch this holds the latest image alone.
        constants.assign(image, image + size);
    }
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* dimensions, const int*,
                                uint32_t, const uint32_t*, uint32_t inCount, const ComputeBufferID* inBuffers,
                                const int*, const ComputeBufferCounter*, uint32_t, const ComputeBufferID*,
                                const TextureID*, const int*, const uint32_t*, const ComputeBufferCounter*) override
    {
        // One entry per call, textures before input buffers, each item followed by a space:
        // texture 77 with dimension 2 starts the text as "tex=77/2 ". The expected strings must
        // keep that trailing space.
        std::string text;
        for (uint32_t i = 0; i < textureCount; ++i)
            text += Format("tex=%u/%d ", textures[i].m_ID, dimensions[i]);
        for (uint32_t i = 0; i < inCount; ++i)
            text += Format("in=%u ", inBuffers[i]);
        calls.push_back(text);
    }
    void DispatchComputeProgram(ComputeProgramHandle, uint32_t x, uint32_t y, uint32_t z) override
    {
        calls.push_back(Format("Dispatch %u %u %u", x, y, z));
    }
    void DispatchComputeProgram(ComputeProgramHandle, ComputeBufferID arguments, uint32_t offset) override
    {
        // The different prefix lets a test tell an indirect dispatch from a direct one in the same
        // log.
        calls.push_back(Format("DispatchIndirect %u %u", arguments, offset));
    }

    std::vector<uint8_t> constants;
    // Bindings and dispatches share one list, so their relative order can be checked as well.
    std::vector<std::string> calls;
};

class ComputeShaderBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        // Copied before the compute flag is switched on below, so TearDown puts back the earlier
        // capabilities for later tests.
        m_SavedCaps = GetGraphicsCaps();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        GetGraphicsCaps().hasComputeShaders = true;
    }
    void TearDown() override
    {
        // Shaders are destroyed while the device they were set up with is still installed; the
        // pointers are cleared after that.
        for (ComputeShader* shader : m_Shaders)
            DestroySingleObject(shader);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // One kernel "CSBKernel" (8 x 4 x 1 threads) reading the texture "CSBTex" and the buffer
    // "CSBData", with one constant buffer: a float at 0, a vector at 16, four ints at 32.
    MonoObject* NewShaderWrapper()
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererNull;
        ComputeShaderKernel kernel;
        kernel.name = FastPropertyName("CSBKernel");
        // A single byte is enough for the device's CreateComputeProgram to return a non-null
        // handle.
        kernel.code.push_back('k');
        kernel.threadGroupSize[0] = 8;
        kernel.threadGroupSize[1] = 4;
        kernel.threadGroupSize[2] = 1;
        ComputeShaderResource cb, texture, data;
        cb.name = FastPropertyName("CSBConstants");
        texture.name = FastPropertyName("CSBTex");
        data.name = FastPropertyName("CSBData");
        // The kernel refers to its constant buffer by name, so this name and that of the
        // ComputeShaderCB below must stay the same.
        kernel.cbs.push_back(cb);
        kernel.textures.push_back(texture);
        kernel.inBuffers.push_back(data);
        variant.kernels.push_back(kernel);
        ComputeShaderCB constants;
        constants.name = FastPropertyName("CSBConstants");
        // The last parameter starts at 32 and takes four ints of 4 bytes, so the block ends at 48.
        constants.byteSize = 48;
        auto param = [](const char* name, int offset, int cols, int arraySize)
        {
            ComputeShaderParam p;
            p.name = FastPropertyName(name);
            p.offset = offset;
            p.rowCount = 1;
            p.colCount = cols;
            p.arraySize = arraySize;
            return p;
        };
        constants.params.push_back(param("CSBFloat", 0, 1, 0));
        constants.params.push_back(param("CSBVector", 16, 4, 0));
        // An array size of 4 marks an array, while the two parameters above pass 0 for a single
        // value. Its elements lie 4 bytes apart, at 32, 36, 40 and 44.
        constants.params.push_back(param("CSBInts", 32, 1, 4));
        variant.constantBuffers.push_back(constants);
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Listed here so that TearDown destroys it; the wrapper handed to the test does not do
        // that.
        m_Shaders.push_back(shader);
        // The variant has to be in place before AwakeFromLoad runs on the shader.
        shader->GetVariants().push_back(variant);
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(shader);
        EXPECT_NE(nullptr, wrapper);
        return wrapper;
    }
    // A wrapper whose shader is gone: what a script holds after destroying it.
    MonoObject* DestroyedShaderWrapper()
    {
        MonoObject* wrapper = NewShaderWrapper();
        DestroySingleObject(m_Shaders.back());
        // NewShaderWrapper has just appended this shader, so it is the last entry; removing it
        // keeps TearDown from destroying it a second time.
        m_Shaders.pop_back();
        return wrapper;
    }
    // TearDown tracks shaders only, so a test that takes a buffer from here releases it through
    // DestroyBuffer.
    MonoObject* NewBuffer()
    {
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", "ComputeBuffer");
        MonoObject* buffer = scripting_object_new(klass);
        int count = 4, stride = 4, type = 0;
        EXPECT_EQ("", On("ComputeBuffer", buffer, "InitBuffer", {buffer, &count, &stride, &type}).exception);
        return buffer;
    }
    StaticCallResult On(const char* className, MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, self, method, std::move(arguments));
    }
    StaticCallResult OnShader(MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        return On("ComputeShader", self, method, std::move(arguments));
    }
    // The index of the interned name is the property id that the script methods take.
    int ID(const char* name) { return FastPropertyName(name).index; }

    DispatchRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<ComputeShader*> m_Shaders;
};

TEST_F(ComputeShaderBindingsTest, KernelLookupsAnswerOrRaiseAfterTheShadersOwnWords)
{
    MonoObject* shader = NewShaderWrapper();
    EXPECT_EQ(0, UnboxedResult<int>(OnShader(shader, "FindKernel", {MonoStringNew("CSBKernel")})));
    EXPECT_TRUE(UnboxedResult<bool>(OnShader(shader, "HasKernel", {MonoStringNew("CSBKernel")})));
    EXPECT_FALSE(UnboxedResult<bool>(OnShader(shader, "HasKernel", {MonoStringNew("CSBNone")})));
    {
        // The capture covers just the failing lookup, so the log must hold exactly one message in
        // addition to the exception.
        LogCapture log;
        EXPECT_EQ("TavloException: FindKernel failed",
                  OnShader(shader, "FindKernel", {MonoStringNew("CSBNone")}).exception);
        EXPECT_EQ(std::vector<std::string>{"Kernel 'CSBNone' not found"}, LoggedMessages(log));
    }
    struct Case
    {
        int kernel;
        uint32_t x, y, z;
        const char* raised;
    };
    // With one kernel, 0 is the only valid index; 1 and -1 test both sides of the range.
    for (const Case& c : {Case{0, 8, 4, 1, ""}, Case{1, 0, 0, 0, "TavloException: Invalid kernel index passed."},
                          Case{-1, 0, 0, 0, "TavloException: Invalid kernel index passed."}})
    {
        int kernel = c.kernel;
        // Starting from 99 shows that a failed call writes zeros to the outputs rather than
        // leaving them alone.
        uint32_t x = 99, y = 99, z = 99;
        EXPECT_EQ(c.raised, OnShader(shader, "GetKernelThreadGroupSizes", {&kernel, &x, &y, &z}).exception);
        EXPECT_EQ(c.x, x) << c.kernel;
        EXPECT_EQ(c.y, y) << c.kernel;
        EXPECT_EQ(c.z, z) << c.kernel;
    }
    EXPECT_EQ("NullReferenceException",
              OnShader(DestroyedShaderWrapper(), "HasKernel", {MonoStringNew("CSBKernel")}).exception);
}

TEST_F(ComputeShaderBindingsTest, ValuesReachTheConstantsTheDispatchUploads)
{
    MonoObject* shader = NewShaderWrapper();
    float value = 2.5f;
    int floatID = ID("CSBFloat"), vectorID = ID("CSBVector"), intsID = ID("CSBInts");
    Vector4f vector(1.0f, 2.0f, 3.0f, 4.0f);
    // Three values for a parameter of four ints, so the last slot shows whether more than the
    // given bytes are copied.
    MonoArray* ints =
        ManagedArrayOf<int32_t>(GetScriptingManager().GetCommonClasses().int32, std::vector<int32_t>{7, 8, 9});
    EXPECT_EQ("", OnShader(shader, "SetFloat", {&floatID, &value}).exception);
    // This method takes the shader as its first argument, so self is null.
    EXPECT_EQ("", OnShader(nullptr, "INTERNAL_CALL_SetVector", {shader, &vectorID, &vector}).exception);
    EXPECT_EQ("", OnShader(shader, "Internal_SetInts", {&intsID, ints}).exception);
    // Sent to the float that was just set: the 2.5 read back after the dispatch shows that a null
    // array leaves the old value.
    EXPECT_EQ("", OnShader(shader, "Internal_SetFloats", {&floatID, nullptr}).exception)
        << "a null array gives no bytes";
    int kernel = 0, x = 2, y = 3, z = 4;
    EXPECT_EQ("", OnShader(shader, "Dispatch", {&kernel, &x, &y, &z}).exception);
    ASSERT_EQ(48u, m_Device.constants.size());
    float f;
    Vector4f v;
    int32_t i[4];
    // The offsets 0, 16 and 32 are those given to the parameters in NewShaderWrapper.
    memcpy(&f, m_Device.constants.data(), 4);
    memcpy(&v, m_Device.constants.data() + 16, 16);
    memcpy(i, m_Device.constants.data() + 32, 16);
    EXPECT_EQ(2.5f, f);
    EXPECT_EQ(vector, v);
    EXPECT_EQ(7, i[0]);
    EXPECT_EQ(9, i[2]);
    EXPECT_EQ(0, i[3]) << "three ints move twelve bytes";
    ASSERT_FALSE(m_Device.calls.empty());
    // Only the last entry is compared, since the resource bindings are logged in the same list.
    EXPECT_EQ("Dispatch 2 3 4", m_Device.calls.back());
    EXPECT_EQ("NullReferenceException",
              OnShader(DestroyedShaderWrapper(), "Internal_SetInts", {&intsID, ints}).exception);
}

TEST_F(ComputeShaderBindingsTest, ResourcesBindByIdentifierAndMissingOnesRaiseInTheirOwnWords)
{
    MonoObject* shader = NewShaderWrapper();
    // This builds a second shader and destroys that one, so the first wrapper stays usable.
    MonoObject* dead = DestroyedShaderWrapper();
    MonoObject* buffer = NewBuffer();
    const ComputeBufferID bufferID = NativeValueOf<ComputeBuffer>(buffer)->GetBufferHandle();
    int kernel = 0, texID = ID("CSBTex"), dataID = ID("CSBData");
    int global = ID("_CSBGlobalTex"), unsetGlobal = ID("_CSBNoSuchGlobal");
    // Registered as a cube texture with id 77, so the dimension that reaches the device can be
    // compared with the one given here.
    GetDefaultPassContext().properties.SetTextureWithNoAuxiliaryProperties(FastPropertyName("_CSBGlobalTex"),
                                                                           TextureID(77), kTexDimCUBE, 0);
    // The global is looked up before self: a missing one fails whatever self is.
    EXPECT_EQ("TavloException: SetTexture failed",
              OnShader(dead, "SetTextureFromGlobal", {&kernel, &texID, &unsetGlobal}).exception);
    EXPECT_EQ("NullReferenceException", OnShader(dead, "SetTextureFromGlobal", {&kernel, &texID, &global}).exception);
    int badKernel = 3;
    // A bad kernel index raises the same text as a missing global, though here both the global and
    // the shader exist.
    EXPECT_EQ("TavloException: SetTexture failed",
              OnShader(shader, "SetTextureFromGlobal", {&badKernel, &texID, &global}).exception);
    EXPECT_EQ("", OnShader(shader, "SetTextureFromGlobal", {&kernel, &texID, &global}).exception);
    // The null texture raises and leaves the earlier binding in place: texture 77 is still what
    // the dispatch below sees.
    EXPECT_EQ("NullReferenceException", OnShader(shader, "SetTexture", {&kernel, &texID, nullptr}).exception);

    EXPECT_EQ("NullReferenceException: GetRef", OnShader(shader, "SetBuffer", {&kernel, &dataID, nullptr}).exception);
    {
        LogCapture log;
        // Unlike the texture call with the same bad index, this one raises nothing and only logs
        // the error.
        EXPECT_EQ("", OnShader(shader, "SetBuffer", {&badKernel, &dataID, buffer}).exception);
        EXPECT_EQ(std::vector<std::string>{"Kernel index (3) out of range"}, LoggedMessages(log));
    }
    EXPECT_EQ("", OnShader(shader, "SetBuffer", {&kernel, &dataID, buffer}).exception);

    uint32_t offset = 12;
    EXPECT_EQ("NullReferenceException: GetRef",
              OnShader(shader, "Internal_DispatchIndirect", {&kernel, nullptr, &offset}).exception);
    // Both self and the arguments buffer are bad here; the text without "GetRef" shows which of
    // them was met first.
    EXPECT_EQ("NullReferenceException",
              OnShader(dead, "Internal_DispatchIndirect", {&kernel, nullptr, &offset}).exception)
        << "self is checked before the arguments buffer";
    // The whole list is compared below, so entries from earlier calls must not remain.
    m_Device.calls.clear();
    // The same buffer is the kernel's input and the source of the dispatch arguments, so its id
    // appears in both expected entries.
    EXPECT_EQ("", OnShader(shader, "Internal_DispatchIndirect", {&kernel, buffer, &offset}).exception);
    const std::vector<std::string> expected = {Format("tex=77/2 in=%u ", bufferID),
                                               Format("DispatchIndirect %u 12", bufferID)};
    EXPECT_EQ(expected, m_Device.calls) << "the global's texture binds as two-dimensional";
    On("ComputeBuffer", buffer, "DestroyBuffer", {buffer});
}
} // namespace
