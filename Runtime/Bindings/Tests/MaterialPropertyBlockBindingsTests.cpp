// Material property blocks from scripts on the real runtime: the block's lifetime, the typed
// getters' defaults, colour-space handling and the bounds of script-given arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ScriptingShaderProperties.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Invokes the managed MaterialPropertyBlock on the real runtime and compares what scripts get back
// with the native ShaderPropertySheet behind it. NewBlock runs the managed constructor, OnBlock
// invokes a method by name, and VectorOf reads a stored vector back. UseColorSpace swaps in player
// settings of its own, which TearDown takes out again. The last test also calls the array helpers
// directly on a native sheet, to give them counts of its own choosing.
class MaterialPropertyBlockBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        // Set only if a test called UseColorSpace; otherwise the context was never changed and
        // there is nothing to restore.
        if (m_PlayerSettings != nullptr)
        {
            // The saved settings go back before the temporary ones are destroyed, so the context
            // never points at a destroyed object.
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedPlayerSettings);
            DestroySingleObject(m_PlayerSettings);
        }
    }
    void UseColorSpace(int space)
    {
        // Only the first call in a test saves and replaces the settings. Doing it again would save
        // the test's own object as the original; later calls just change the colour space.
        if (m_PlayerSettings == nullptr)
        {
            m_SavedPlayerSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
            m_PlayerSettings = static_cast<PlayerSettings*>(
                Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
            m_PlayerSettings->Reset();
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_PlayerSettings);
        }
        m_PlayerSettings->SetColorSpace(space);
    }
    // Goes through the managed default constructor, which has to create the native sheet. The
    // check here keeps a missing sheet from showing up later as a confusing GetRef exception.
    MonoObject* NewBlock()
    {
        MonoObject* exception = nullptr;
        MonoObject* block = scripting_object_new_and_invoke_default_constructor(
            scripting_class_from_name(m_EngineImage, "TavloEngine", "MaterialPropertyBlock"), &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(nullptr, NativeValueOf<ShaderPropertySheet>(block));
        return block;
    }
    // The number of arguments is part of the lookup, so the list must match the signature exactly.
    // Value types go in by address, and a raised exception comes back as text in the result.
    StaticCallResult OnBlock(MonoObject* block, const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", "MaterialPropertyBlock");
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        // A missing method has been reported by the line above, but that does not stop the
        // function, and there would be nothing to invoke.
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, block, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    // The id is a parameter held by value, so its address can be passed to the call.
    Vector4f VectorOf(MonoObject* block, int id) { return UnboxedResult<Vector4f>(OnBlock(block, "GetVector", {&id})); }

    Object* m_SavedPlayerSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
};

// A released block kept its freed sheet: a second release freed it again and later calls used it.
TEST_F(MaterialPropertyBlockBindingsTest, AReleasedBlockRaisesGetRefAndReleasesOnce)
{
    MonoObject* block = NewBlock();
    int id = 7;
    float value = 2.5f;
    EXPECT_EQ("", OnBlock(block, "SetFloat", {&id, &value}).exception);
    EXPECT_EQ("", OnBlock(block, "DestroyBlock").exception);
    // Releasing clears the pointer held by the managed block. That is what turns the second
    // DestroyBlock into a quiet no-op and makes the later calls raise.
    EXPECT_EQ(nullptr, NativeValueOf<ShaderPropertySheet>(block));
    EXPECT_EQ("", OnBlock(block, "DestroyBlock").exception);
    // These two take no arguments. The getter and setter that follow need an id, so they are
    // called separately.
    for (const char* method : {"get_isEmpty", "Clear"})
        EXPECT_EQ("NullReferenceException: GetRef", OnBlock(block, method).exception) << method;
    EXPECT_EQ("NullReferenceException: GetRef", OnBlock(block, "GetFloat", {&id}).exception);
    EXPECT_EQ("NullReferenceException: GetRef", OnBlock(block, "SetFloat", {&id, &value}).exception);
    // The texture is judged first, so even a released block names the missing texture.
    EXPECT_EQ("ArgumentException: texture is null", OnBlock(block, "SetTexture", {&id, nullptr}).exception);
}

TEST_F(MaterialPropertyBlockBindingsTest, GettersAnswerOnlyThePropertyOfTheirTypeElseTheTypesDefault)
{
    MonoObject* block = NewBlock();
    EXPECT_TRUE(UnboxedResult<bool>(OnBlock(block, "get_isEmpty")));
    // Three ids: one holds a vector, one a float, and the third is never set.
    int vectorID = 11, floatID = 12, unsetID = 13;
    Vector4f vector(1.0f, 2.0f, 3.0f, 4.0f);
    float value = -6.5f;
    OnBlock(block, "SetVector", {&vectorID, &vector});
    OnBlock(block, "SetFloat", {&floatID, &value});
    EXPECT_FALSE(UnboxedResult<bool>(OnBlock(block, "get_isEmpty")));

    // Asking for the wrong type is treated like asking for an unset property: the vector's id
    // reads as float 0, not as its first component, and the float's id reads as a zero vector.
    EXPECT_EQ(0.0f, UnboxedResult<float>(OnBlock(block, "GetFloat", {&vectorID})));
    EXPECT_EQ(-6.5f, UnboxedResult<float>(OnBlock(block, "GetFloat", {&floatID})));
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), VectorOf(block, vectorID));
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), VectorOf(block, floatID));
    const Matrix4x4f unset = UnboxedResult<Matrix4x4f>(OnBlock(block, "GetMatrix", {&unsetID}));
    // An unset matrix is the identity, not zeros. All 16 floats are compared bit for bit.
    EXPECT_EQ(0, memcmp(Matrix4x4f::identity.GetPtr(), unset.GetPtr(), sizeof(float) * 16));
    EXPECT_EQ(nullptr, OnBlock(block, "GetTexture", {&unsetID}).value);
    // A single float is not offered as an array of one; the array getter answers null.
    EXPECT_EQ(nullptr, OnBlock(block, "GetFloatArray", {&floatID}).value);

    OnBlock(block, "Clear");
    EXPECT_TRUE(UnboxedResult<bool>(OnBlock(block, "get_isEmpty")));
    EXPECT_EQ(0.0f, UnboxedResult<float>(OnBlock(block, "GetFloat", {&floatID})));
}

TEST_F(MaterialPropertyBlockBindingsTest, ColoursAreStoredLinearisedInLinearSpaceAndVectorsNever)
{
    struct Case
    {
        int space;
        bool linearised;
    };
    for (const Case& c : {Case{kGammaColorSpace, false}, Case{kLinearColorSpace, true}})
    {
        // The space has to be chosen before SetColor, because the conversion happens when the
        // colour is stored and not when it is read.
        UseColorSpace(c.space);
        MonoObject* block = NewBlock();
        int colorID = 21, vectorID = 22;
        Vector4f color(0.5f, 0.25f, 1.0f, 0.5f);
        OnBlock(block, "SetColor", {&colorID, &color});
        // The same four numbers go in as a plain vector, which has to come back unchanged in both
        // spaces.
        OnBlock(block, "SetVector", {&vectorID, &color});
        const Vector4f stored = VectorOf(block, colorID);
        // GetVector returns the stored numbers as they are, so reading the colour's id with it
        // shows whether red and green were converted.
        const float expected = c.linearised ? GammaToLinearSpace(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(expected, stored.x) << c.space;
        EXPECT_FLOAT_EQ(c.linearised ? GammaToLinearSpace(0.25f) : 0.25f, stored.y) << c.space;
        EXPECT_FLOAT_EQ(0.5f, stored.w) << "alpha stays as given";
        EXPECT_EQ(color, VectorOf(block, vectorID)) << c.space;
    }
}

TEST_F(MaterialPropertyBlockBindingsTest, ArraysRoundTripAndAScriptGivenCountNeverReadsPastTheArray)
{
    MonoObject* block = NewBlock();
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    MonoArray* floats = scripting_array_new(single, sizeof(float), 3);
    // Fills the array with 0.5, 1.5 and 2.5, so the last element read back below is 2.5.
    for (int i = 0; i < 3; ++i)
        static_cast<float*>(scripting_array_element_ptr(floats, 0, sizeof(float)))[i] = float(i) + 0.5f;
    int id = 31;
    OnBlock(block, "SetFloatArrayImpl", {&id, floats});
    MonoArray* back = reinterpret_cast<MonoArray*>(OnBlock(block, "GetFloatArray", {&id}).value);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(3u, scripting_array_length(back));
    EXPECT_EQ(2.5f, static_cast<float*>(scripting_array_element_ptr(back, 0, sizeof(float)))[2]);

    // A count larger than the array (as a list's lying size gives) is capped at the array's length.
    ShaderPropertySheet sheet;
    // With three elements, 1000 and 0x100000003 (4294967299, too large for 32 bits) are both cut
    // to 3, and a negative count stores none.
    for (int64_t count : {int64_t(1000), int64_t(0x100000003), int64_t(-1)})
    {
        // Without this, the array stored for the previous count could pass for the result of this
        // one.
        sheet.Clear(false);
        Scripting::SetFloatArrayShaderProperty(sheet, id, floats, count);
        MonoArray* stored = Scripting::GetFloatArrayShaderProperty(sheet, id);
        const uint32_t expected = count < 0 ? 0u : 3u;
        EXPECT_EQ(expected, scripting_array_length_safe(stored)) << count;
    }
    // A null array has no elements whatever the count says, so nothing is stored and the getter
    // answers null.
    Scripting::SetVectorArrayShaderProperty(sheet, id, nullptr, 4);
    EXPECT_EQ(nullptr, Scripting::GetVectorArrayShaderProperty(sheet, id, false));
}
} // namespace
