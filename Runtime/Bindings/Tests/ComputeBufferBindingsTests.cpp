// Compute buffers from scripts on the real runtime, against a device that records what it is asked
// to move: the buffer's lifetime and the bounds of script-given element sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Shaders/ComputeBuffer.h"

namespace
{
// Runs the compute buffer script methods through the Mono runtime while a null device subclass
// notes what each transfer asks for. The fixture installs that device, creates a managed buffer
// and initialises it through InitBuffer, then calls methods by name and brings back the return
// value and exception text. The tests compare the recorded bytes and sizes with the limits set by
// the array, the element size and the buffer. The records outlive a call, so a case that expects
// no transfer has to start from cleared ones.
class ComputeDataRecordingDevice : public NullGfxDevice
{
public:
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t bytes) override
    {
        lastID = id;
        // Copies the bytes during the call, so a test can inspect them later without touching the
        // managed array again.
        written.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    }
    void GetComputeBufferData(ComputeBufferID, void* destination, size_t bytes) override
    {
        // Really writes the whole requested size, so a count beyond the array would overrun it
        // rather than just look wrong in the record.
        memset(destination, 0x5A, bytes);
        read = bytes;
    }

    ComputeBufferID lastID = 0;
    std::vector<uint8_t> written;
    size_t read = 0;
};

class ComputeBufferBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked before going on.
        if (HasFatalFailure())
            return;
        SetGfxDevice(&m_Device);
    }
    // The device is a member of the fixture, so the global pointer is cleared before the member
    // dies.
    void TearDown() override { SetGfxDevice(nullptr); }

    MonoObject* NewBuffer(int count, int stride)
    {
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", "ComputeBuffer");
        MonoObject* buffer = scripting_object_new(klass);
        int type = 0;
        // Values go in by address and objects as their own pointer; the locals must live until the
        // call returns.
        EXPECT_EQ("", OnBuffer(buffer, "InitBuffer", {buffer, &count, &stride, &type}).exception);
        EXPECT_NE(nullptr, NativeValueOf<ComputeBuffer>(buffer));
        return buffer;
    }
    StaticCallResult OnBuffer(MonoObject* buffer, const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", "ComputeBuffer");
        // The number of arguments takes part in the lookup, so a call with the wrong count finds
        // no method and fails here.
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, buffer, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }

    ComputeDataRecordingDevice m_Device;
};

// A script-given element size times the array's length was computed in 32 bits and trusted: a
// large size moved bytes past the managed array.
TEST_F(ComputeBufferBindingsTest, ElementSizesNeverMovePastTheArray)
{
    // The buffer holds 4000 bytes against the array's 40, so the array is the limit in every case
    // below.
    MonoObject* buffer = NewBuffer(1000, 4);
    MonoArray* ints = scripting_array_new(GetScriptingManager().GetCommonClasses().int32, sizeof(int32_t), 10);
    for (int i = 0; i < 10; ++i)
        static_cast<int32_t*>(scripting_array_element_ptr(ints, 0, sizeof(int32_t)))[i] = i + 1;
    int four = 4;
    OnBuffer(buffer, "InternalSetData", {ints, &four});
    ASSERT_EQ(40u, m_Device.written.size());
    int32_t last = 0;
    // Byte 36 is where the tenth four-byte int starts, which shows that the end of the array
    // arrived too.
    memcpy(&last, m_Device.written.data() + 36, sizeof(last));
    EXPECT_EQ(10, last);
    EXPECT_EQ(NativeValueOf<ComputeBuffer>(buffer)->GetBufferHandle(), m_Device.lastID);
    struct Case
    {
        int elementSize;
        size_t moved;
    };
    // 0x1999999A * 10 wraps to 4 in 32 bits.
    for (const Case& c : {Case{64, 40}, Case{4, 40}, Case{2, 20}, Case{0x1999999A, 40}, Case{0, 0}, Case{-4, 0}})
    {
        // Cleared for each case, or a size of 0 or -4 that moves nothing would show the previous
        // case's 40 bytes.
        m_Device.written.clear();
        m_Device.read = 0;
        int elementSize = c.elementSize;
        EXPECT_EQ("", OnBuffer(buffer, "InternalSetData", {ints, &elementSize}).exception);
        EXPECT_EQ(c.moved, m_Device.written.size()) << c.elementSize;
        EXPECT_EQ("", OnBuffer(buffer, "InternalGetData", {ints, &elementSize}).exception);
        EXPECT_EQ(c.moved, m_Device.read) << c.elementSize;
    }
}

TEST_F(ComputeBufferBindingsTest, TheBufferMovesWholeElementsOfItsOwnSizeAtMost)
{
    MonoObject* buffer = NewBuffer(3, 12);
    EXPECT_EQ(3, UnboxedResult<int>(OnBuffer(buffer, "get_count")));
    EXPECT_EQ(12, UnboxedResult<int>(OnBuffer(buffer, "get_stride")));
    MonoArray* bytes = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, 100);
    int one = 1;
    OnBuffer(buffer, "InternalSetData", {bytes, &one});
    EXPECT_EQ(36u, m_Device.written.size()) << "count times stride";
    MonoArray* few = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, 30);
    // 30 bytes hold two whole elements of 12, so 24 move and the last 6 stay behind.
    OnBuffer(buffer, "InternalSetData", {few, &one});
    EXPECT_EQ(24u, m_Device.written.size()) << "whole elements only";
}

// A released buffer kept its freed native buffer: a second release freed it again.
TEST_F(ComputeBufferBindingsTest, AReleasedBufferRaisesGetRefAndReleasesOnce)
{
    MonoObject* buffer = NewBuffer(4, 4);
    EXPECT_EQ("", OnBuffer(buffer, "DestroyBuffer", {buffer}).exception);
    EXPECT_EQ(nullptr, NativeValueOf<ComputeBuffer>(buffer));
    // The native pointer is already null here, and a repeated release passes without an exception.
    EXPECT_EQ("", OnBuffer(buffer, "DestroyBuffer", {buffer}).exception);
    EXPECT_EQ("NullReferenceException: GetRef", OnBuffer(buffer, "get_count").exception);
    EXPECT_EQ("NullReferenceException: GetRef", OnBuffer(buffer, "get_stride").exception);
    uint32_t value = 3;
    EXPECT_EQ("NullReferenceException: GetRef", OnBuffer(buffer, "SetCounterValue", {&value}).exception);
}
} // namespace
