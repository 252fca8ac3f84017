// Shader globals from scripts on the real runtime: keywords, global properties, property ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
class ShaderBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    StaticCallResult OnShader(const char* method, std::vector<void*> arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Shader", method, int(arguments.size()),
                                arguments.data());
    }
    bool KeywordEnabled(const std::string& name)
    {
        return UnboxedResult<bool>(OnShader("IsKeywordEnabled", {MonoStringNew(name)}));
    }
    int PropertyID(const char* name)
    {
        return UnboxedResult<int>(OnShader("PropertyToID", {name != nullptr ? MonoStringNew(name) : nullptr}));
    }
};

// Asking whether an unknown keyword was enabled registered it: queries used up the 256 keyword
// numbers, and a keyword enabled after them had none left.
TEST_F(ShaderBindingsTest, QueryingKeywordsRegistersNoneOfThem)
{
    const int registered = keywords::GetTotalKeywordCount();
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("SHADER_BINDINGS_QUERY_" + std::to_string(i));
    for (const std::string& name : names)
        EXPECT_FALSE(KeywordEnabled(name)) << name;
    EXPECT_EQ(registered, keywords::GetTotalKeywordCount());

    OnShader("EnableKeyword", {MonoStringNew(names[280])});
    EXPECT_TRUE(KeywordEnabled(names[280]));
    EXPECT_EQ(registered + 1, keywords::GetTotalKeywordCount());
    for (int i : {0, 255, 279, 281, 299})
        EXPECT_FALSE(KeywordEnabled(names[size_t(i)])) << i;
    EXPECT_FALSE(UnboxedResult<bool>(OnShader("IsKeywordEnabled", {nullptr})));

    OnShader("EnableKeyword", {MonoStringNew(names[3])});
    OnShader("DisableKeyword", {MonoStringNew(names[280])});
    EXPECT_FALSE(KeywordEnabled(names[280]));
    EXPECT_TRUE(KeywordEnabled(names[3]));
    OnShader("DisableKeyword", {MonoStringNew(names[3])});
}

TEST_F(ShaderBindingsTest, GlobalPropertiesReadBackTruncatedOrAsTheirTypesDefault)
{
    EXPECT_EQ(-1, PropertyID(nullptr));
    const int id = PropertyID("_ShaderBindingsGlobal");
    EXPECT_EQ(id, PropertyID("_ShaderBindingsGlobal"));
    EXPECT_NE(id, PropertyID("_ShaderBindingsOther"));

    struct Case
    {
        float value;
        int truncated;
    };
    int given = id;
    for (const Case& c : {Case{2.9f, 2}, Case{-2.9f, -2}, Case{0.5f, 0}, Case{3e9f, 0}})
    {
        float value = c.value;
        OnShader("SetGlobalFloat", {&given, &value});
        EXPECT_EQ(c.value, UnboxedResult<float>(OnShader("GetGlobalFloat", {&given})));
        EXPECT_EQ(c.truncated, UnboxedResult<int>(OnShader("GetGlobalInt", {&given}))) << c.value;
    }

    // A float property is not a vector or a matrix of the same id.
    Vector4f vector(9.0f, 9.0f, 9.0f, 9.0f);
    Matrix4x4f matrix;
    EXPECT_EQ("", OnShader("INTERNAL_CALL_GetGlobalVector", {&given, &vector}).exception);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), vector);
    EXPECT_EQ("", OnShader("INTERNAL_CALL_GetGlobalMatrix", {&given, &matrix}).exception);
    EXPECT_EQ(0, memcmp(Matrix4x4f::identity.GetPtr(), matrix.GetPtr(), sizeof(float) * 16));

    Vector4f stored(1.0f, -2.0f, 3.0f, -4.0f);
    OnShader("INTERNAL_CALL_SetGlobalVector", {&given, &stored});
    EXPECT_EQ("", OnShader("INTERNAL_CALL_GetGlobalColor", {&given, &vector}).exception);
    EXPECT_EQ(stored, vector);
    EXPECT_EQ(3e9f, UnboxedResult<float>(OnShader("GetGlobalFloat", {&given}))) << "the float stays";
}

TEST_F(ShaderBindingsTest, BuiltInVectorsAndMatricesGoToTheDeviceAndNotTheGlobalSheet)
{
    NullGfxDevice device;
    SetGfxDevice(&device);
    struct Case
    {
        const char* name;
        bool vector;
    };
    for (const Case& c : {Case{GetBuiltinVectorParamName(1), true}, Case{GetBuiltinMatrixParamName(1), false}})
    {
        const Lumivex::FastPropertyName name(c.name);
        ASSERT_TRUE(c.vector ? name.IsBuiltinVector() : name.IsBuiltinMatrix()) << c.name;
        int id = PropertyID(c.name);
        ASSERT_EQ(name.index, id);
        const int before = GetDefaultPassContext().properties.GetPropertyCount();
        if (c.vector)
        {
            Vector4f value(5.0f, 6.0f, 7.0f, 8.0f), back;
            OnShader("INTERNAL_CALL_SetGlobalVector", {&id, &value});
            EXPECT_EQ(value, device.GetBuiltinParamValues().GetVectorParam(name.BuiltinIndex()));
            OnShader("INTERNAL_CALL_GetGlobalVector", {&id, &back});
            EXPECT_EQ(value, back);
        }
        else
        {
            Matrix4x4f value, back;
            value.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
            OnShader("INTERNAL_CALL_SetGlobalMatrix", {&id, value.GetPtr()});
            EXPECT_EQ(0, memcmp(value.GetPtr(),
                                device.GetBuiltinParamValues().GetMatrixParam(name.BuiltinIndex()).GetPtr(),
                                sizeof(float) * 16));
            OnShader("INTERNAL_CALL_GetGlobalMatrix", {&id, back.GetPtr()});
            EXPECT_EQ(0, memcmp(value.GetPtr(), back.GetPtr(), sizeof(float) * 16));
        }
        EXPECT_EQ(before, GetDefaultPassContext().properties.GetPropertyCount()) << c.name;
    }
    SetGfxDevice(nullptr);

    // No buffer stores identifier 0.
    int bufferID = PropertyID("_ShaderBindingsBuffer");
    EXPECT_EQ("", OnShader("SetGlobalBuffer", {&bufferID, nullptr}).exception);
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    const int at = sheet.FindProperty(Lumivex::FastPropertyName("_ShaderBindingsBuffer"), ShaderPropertySheet::kBuffer);
    ASSERT_GE(at, 0);
    EXPECT_EQ(0u, *sheet.GetBufferValue(at));
}
} // namespace
