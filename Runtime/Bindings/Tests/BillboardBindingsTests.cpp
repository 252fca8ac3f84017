// The billboard asset and renderer calls on the real runtime: shared sizes unshared only by a real
// change, geometry arrays refused when null before self, and the order of the property block,
// camera and self tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"

namespace
{
// Drives one BillboardAsset through its managed methods and checks both the boxed results and the
// native data behind them. SetUp constructs the managed object, holds it with a collector handle
// and finds its native asset; Asset then invokes a method on that wrapper by name. Tests that need
// a wrapper without its native object destroy the asset themselves and clear m_Asset, which tells
// TearDown to leave it alone.
class BillboardBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it is checked
        // here before the runtime is used.
        if (HasFatalFailure())
            return;
        MonoObject* exception = nullptr;
        m_Wrapper = scripting_object_new_and_invoke_default_constructor(EngineClass("BillboardAsset"), &exception);
        ASSERT_EQ(nullptr, exception);
        // Mono's collector does not look for references in the fixture's native memory, so
        // m_Wrapper alone would not keep the object alive. The handle does, until TearDown.
        m_Handle = scripting_gchandle_new(m_Wrapper);
        m_Asset = dynamic_pptr_cast<BillboardAsset>(Scripting::GetCachedPtrFromScriptingWrapper(m_Wrapper));
        ASSERT_NE(nullptr, m_Asset);
    }
    void TearDown() override
    {
        if (m_Asset != nullptr)
            DestroySingleObject(m_Asset);
        scripting_gchandle_free(m_Handle);
    }
    // The number of arguments selects the overload. Following Mono's calling rule, a value type is
    // passed as a pointer to its storage, such as &width, and an array or object as the reference
    // itself. An empty exception text means that nothing escaped.
    StaticCallResult Asset(const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        const ScriptingMethodMono found =
            scripting_class_get_method_from_name(EngineClass("BillboardAsset"), method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, m_Wrapper, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    MonoArray* Vertices(std::vector<Vector2f> values)
    {
        MonoArray* array = scripting_array_new(EngineClass("Vector2"), sizeof(Vector2f), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            static_cast<Vector2f*>(scripting_array_element_ptr(array, 0, sizeof(Vector2f)))[i] = values[i];
        return array;
    }

    MonoObject* m_Wrapper = nullptr;
    ScriptingGCHandle m_Handle = kInvalidScriptingGCHandle;
    BillboardAsset* m_Asset = nullptr;
};

TEST_F(BillboardBindingsTest, AnEqualSizeKeepsTheSharedDataAndANewOneUnsharesIt)
{
    float width = 2.0F;
    Asset("set_width", {&width});
    // Taking a reference here makes the data shared, which is the condition under which a real
    // change must copy it.
    SharedBillboardData* held = m_Asset->AcquireBillboardData();
    Asset("set_width", {&width});
    // The addresses are compared, not the contents: writing 2 over 2 must leave the asset on the
    // very same block.
    EXPECT_EQ(held, &m_Asset->GetData());
    float height = 3.0F;
    Asset("set_height", {&height});
    EXPECT_NE(held, &m_Asset->GetData());
    // The old block keeps its width of 2, and the asset's new one must hold both the new height of
    // 3 and the width carried over.
    EXPECT_EQ(2.0F, held->width);
    EXPECT_EQ(3.0F, UnboxedResult<float>(Asset("get_height")));
    EXPECT_EQ(2.0F, UnboxedResult<float>(Asset("get_width")));
    // Gives back the reference taken by AcquireBillboardData.
    held->Release();
}

TEST_F(BillboardBindingsTest, GeometryArraysRoundTripAndNullOnesAreRefusedBeforeSelf)
{
    EXPECT_EQ("", Asset("SetVertices", {Vertices({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)})}).exception);
    EXPECT_EQ(3, UnboxedResult<int>(Asset("get_vertexCount")));
    MonoArray* read = reinterpret_cast<MonoArray*>(Asset("GetVertices").value);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(3u, scripting_array_length(read));
    EXPECT_EQ(1.0F, static_cast<const Vector2f*>(scripting_array_element_ptr(read, 0, sizeof(Vector2f)))[2].y);
    // The element size of 2 matches uint16_t. Only the middle index is written, so the round trip
    // is judged by that element.
    MonoArray* indices = scripting_array_new(GetScriptingManager().GetCommonClasses().uInt16, 2, 3);
    static_cast<uint16_t*>(scripting_array_element_ptr(indices, 0, 2))[1] = 2;
    EXPECT_EQ("", Asset("SetIndices", {indices}).exception);
    MonoArray* readIndices = reinterpret_cast<MonoArray*>(Asset("GetIndices").value);
    ASSERT_NE(nullptr, readIndices);
    ASSERT_EQ(3u, scripting_array_length(readIndices));
    EXPECT_EQ(2, static_cast<const uint16_t*>(scripting_array_element_ptr(readIndices, 0, 2))[1]);
    // No image coordinates were set, and the getter must answer with an empty array, not null.
    MonoArray* images = reinterpret_cast<MonoArray*>(Asset("GetImageTexCoords").value);
    ASSERT_NE(nullptr, images);
    EXPECT_EQ(0u, scripting_array_length(images));

    // Only the native asset goes; the wrapper stays usable as self. A null array still has to
    // raise the argument exception, which shows that the array is tested first.
    DestroySingleObject(m_Asset);
    m_Asset = nullptr;
    for (const char* method : {"SetVertices", "SetIndices", "SetImageTexCoords"})
    {
        const std::string exception = Asset(method, {nullptr}).exception;
        EXPECT_EQ(0u, exception.find("ArgumentNullException")) << method << ": " << exception;
    }
    // An empty array is not null, so it passes the array test and the missing self is what raises.
    EXPECT_EQ("NullReferenceException", Asset("SetVertices", {Vertices({})}).exception);
}

TEST_F(BillboardBindingsTest, MaterialPropertiesTestTheBlockThenTheCameraThenSelf)
{
    MonoObject* exception = nullptr;
    MonoObject* block =
        scripting_object_new_and_invoke_default_constructor(EngineClass("MaterialPropertyBlock"), &exception);
    ASSERT_NE(nullptr, block);
    // The two texts tell the tests apart while the asset is alive: a null block raises with
    // GetRef, a null camera without it.
    EXPECT_EQ("NullReferenceException: GetRef", Asset("MakeMaterialProperties", {nullptr, nullptr}).exception);
    EXPECT_EQ("NullReferenceException", Asset("MakeMaterialProperties", {block, nullptr}).exception);
    DestroySingleObject(m_Asset);
    m_Asset = nullptr;
    // With self gone as well, the text is still the block's, so the block is tested before self.
    EXPECT_EQ("NullReferenceException: GetRef", Asset("MakeMaterialProperties", {nullptr, nullptr}).exception);
}
} // namespace
