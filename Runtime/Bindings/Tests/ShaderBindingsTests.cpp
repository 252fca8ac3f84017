// Shaders from scripts on the real runtime: keywords, global properties and textures, property ids,
// level-of-detail limits, the group's registration, and variant collections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Calls the engine's managed shader methods by name and compares their results with native state:
// the keyword table, the default pass context's property sheet, the device's built-in parameters
// and the shader itself. Static calls go through OnShader, instance calls through CallEngineMember
// with a wrapper. Numbers and vectors are passed by address; strings, arrays and wrappers as the
// object pointer. Native objects are collected in m_Objects for TearDown to destroy. Keywords,
// global properties and the global level-of-detail limit outlive a test, so tests use names of
// their own or put the old value back.
class ShaderBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The argument count takes part in finding the method, so a null argument must still have its
    // place in the list.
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
        // A null name is handed on as a managed null instead of being turned into a string, which
        // lets a test reach the answer for null.
        return UnboxedResult<int>(OnShader("PropertyToID", {name != nullptr ? MonoStringNew(name) : nullptr}));
    }
    void TearDown() override
    {
        // A test that destroys one of these objects itself must also take it out of the list, or
        // it would be destroyed twice.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    // A built shader with one pass that has its two programs, and its wrapper.
    MonoObject* NewShaderWrapper(const char* name)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        // Listed at once, so that the shader is destroyed even when a later expectation fails.
        m_Objects.push_back(shader);
        Lumivex::SerializedPass pass;
        // Bits 1 and 2 give the mask 6. They must agree with the entries of m_Programs filled
        // below, which are also 1 and 2.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        Lumivex::SerializedSubShader subShader;
        // push_back copies, so the pass has to be complete before this line, and the subshader
        // before it is added to the parsed form.
        subShader.m_Passes.push_back(pass);
        shader->GetParsedForm()->m_Name = name;
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        // The parsed form must be filled before these two calls, which build the shader from it.
        // The check after them expects GetLumivexShader to have a result.
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();
        EXPECT_NE(nullptr, shader->GetLumivexShader());
        return Scripting::ScriptingWrapperFor(shader);
    }
    // For objects whose native half was created from the managed side: reads the native pointer
    // out of the wrapper and lists it for TearDown. The cast is unchecked, so T must be the
    // wrapper's real native type. Null is returned but not listed.
    template<class T>
    T* Track(MonoObject* wrapper)
    {
        T* native = static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
        if (native != nullptr)
            m_Objects.push_back(native);
        return native;
    }
    MonoArray* Strings(std::vector<const char*> texts)
    {
        MonoArray* array =
            scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), texts.size());
        // The slots hold object references, so the string pointer is stored as a MonoObject.
        for (size_t i = 0; i < texts.size(); ++i)
            *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
                reinterpret_cast<MonoObject*>(MonoStringNew(texts[i]));
        return array;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(ShaderBindingsTest, TheGroupRegistersShaderMaterialThenVariantCollectionCallsInTableOrder)
{
    std::vector<std::string> group;
    // Keeps the registration order while filtering. rfind with position 0 tests for a prefix. The
    // third prefix has no "::", so it also matches the nested type in
    // "ShaderVariantCollection/ShaderVariant::".
    for (const std::string& name : GetRegisteredInternalCallNames())
        for (const char* prefix :
             {"TavloEngine.Shader::", "TavloEngine.Material::", "TavloEngine.ShaderVariantCollection"})
            if (name.rfind(prefix, 0) == 0)
                group.push_back(name);
    // Must be fatal: the places below index the list up to 97, which needs all 98 names.
    ASSERT_EQ(98u, group.size());
    struct Place
    {
        size_t index;
        const char* name;
    };
    // Sampled places, among them both sides of the step from Shader to Material at 36 and 37. A
    // call added or lost ahead of a place shifts it and shows up here.
    for (const Place& place :
         {Place{0, "TavloEngine.Shader::Find"}, Place{1, "TavloEngine.Shader::FindBuiltin"},
          Place{15, "TavloEngine.Shader::SetGlobalTexture"}, Place{36, "TavloEngine.Shader::WarmupAllShaders"},
          Place{37, "TavloEngine.Material::get_shader"},
          Place{88, "TavloEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant"},
          Place{89, "TavloEngine.ShaderVariantCollection::Internal_Create"},
          Place{97, "TavloEngine.ShaderVariantCollection::WarmUp"}})
        EXPECT_EQ(place.name, group[place.index]) << place.index;
}

TEST_F(ShaderBindingsTest, GlobalTexturesReadBackAsTheirWrapperAndLimitsAsSet)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(texture);
    texture->Reset();
    Texture::AddToTextureIDMap(texture->GetTextureID(), texture); // as an upload does
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(texture);
    int id = PropertyID("_ShaderBindingsGlobalTex"), unset = PropertyID("_ShaderBindingsUnsetTex");
    EXPECT_EQ("", OnShader("SetGlobalTexture", {&id, wrapper}).exception);
    // Compares object identity: the getter must hand back the same wrapper, not a new one for the
    // same texture.
    EXPECT_EQ(wrapper, OnShader("GetGlobalTexture", {&id}).value);
    // A name that has an id but was never given a texture reads as null, not as an error.
    EXPECT_EQ(nullptr, OnShader("GetGlobalTexture", {&unset}).value);
    // Setting null clears the property, and the next read confirms it.
    EXPECT_EQ("", OnShader("SetGlobalTexture", {&id, nullptr}).exception);
    EXPECT_EQ(nullptr, OnShader("GetGlobalTexture", {&id}).value);

    // The limit is static and shared with other tests, so it is saved here and put back after the
    // check.
    const int savedGlobal = Shader::GetGlobalMaximumShaderLOD();
    int lod = 300;
    OnShader("set_globalMaximumLOD", {&lod});
    EXPECT_EQ(300, UnboxedResult<int>(OnShader("get_globalMaximumLOD", {})));
    Shader::SetGlobalMaximumShaderLOD(savedGlobal);

    MonoObject* shader = NewShaderWrapper("ShaderBindings/Plain");
    int own = 150;
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "Shader", shader, "set_maximumLOD", {&own}).exception);
    EXPECT_EQ(150, UnboxedResult<int>(CallEngineMember(m_EngineImage, "Shader", shader, "get_maximumLOD")));
    // The shader built above is given no queue, so this reads the value that a plain shader falls
    // back to.
    EXPECT_EQ(2000, UnboxedResult<int>(CallEngineMember(m_EngineImage, "Shader", shader, "get_renderQueue")));
    // The shader was listed after the texture, so it is the last entry. Its wrapper lives on
    // without a native object, and a call through it must raise an exception.
    DestroySingleObject(m_Objects.back());
    m_Objects.pop_back();
    EXPECT_EQ("NullReferenceException", CallEngineMember(m_EngineImage, "Shader", shader, "get_isSupported").exception);
}

TEST_F(ShaderBindingsTest, VariantCollectionsHoldEachVariantOnce)
{
    MonoObject* shader = NewShaderWrapper("ShaderBindings/Variants");
    MonoObject* collection = scripting_object_new(EngineClass("ShaderVariantCollection"));
    void* self[] = {collection};
    // Gives the new managed object its native collection. Track reads that pointer next, so a
    // failure here has to end the test.
    ASSERT_EQ("", CallEngineStatic(m_EngineImage, "TavloEngine", "ShaderVariantCollection", "Internal_Create", 1, self)
                      .exception);
    ShaderVariantCollection* native = Track<ShaderVariantCollection>(collection);
    ASSERT_NE(nullptr, native);
    auto on = [&](const char* method, std::vector<void*> arguments = {})
    { return CallEngineMember(m_EngineImage, "ShaderVariantCollection", collection, method, std::move(arguments)); };
    // AddInternal accepts pass type 4 and refuses 13.
    int forwardBase = 4, outside = 13;
    // The blank before the second keyword and the tab after it must be trimmed, so that it equals
    // plain "SVC_KEYWORD_B" in the next add.
    MonoArray* keywords = Strings({"SVC_KEYWORD_A", " SVC_KEYWORD_B\t"});
    EXPECT_TRUE(UnboxedResult<bool>(on("AddInternal", {shader, &forwardBase, keywords})));
    EXPECT_FALSE(
        UnboxedResult<bool>(on("AddInternal", {shader, &forwardBase, Strings({"SVC_KEYWORD_B", "SVC_KEYWORD_A"})})))
        << "the same keywords in another order, blanks trimmed";
    // A pass type outside the range and a null shader both answer false.
    EXPECT_FALSE(UnboxedResult<bool>(on("AddInternal", {shader, &outside, keywords})));
    EXPECT_FALSE(UnboxedResult<bool>(on("AddInternal", {nullptr, &forwardBase, keywords})));
    EXPECT_TRUE(UnboxedResult<bool>(on("ContainsInternal", {shader, &forwardBase, keywords})));
    // Of the four adds so far, just the first one counted.
    EXPECT_EQ(1, UnboxedResult<int>(on("get_shaderCount")));
    EXPECT_EQ(1, UnboxedResult<int>(on("get_variantCount")));
    EXPECT_TRUE(UnboxedResult<bool>(on("RemoveInternal", {shader, &forwardBase, keywords})));
    EXPECT_FALSE(UnboxedResult<bool>(on("ContainsInternal", {shader, &forwardBase, keywords})));
    // Adding works again because the variant was removed, and it leaves Clear something to remove.
    EXPECT_TRUE(UnboxedResult<bool>(on("AddInternal", {shader, &forwardBase, keywords})));
    EXPECT_EQ("", on("Clear").exception);
    EXPECT_EQ(0, UnboxedResult<int>(on("get_variantCount")));
}

// Asking whether an unknown keyword was enabled registered it: queries used up the 256 keyword
// numbers, and a keyword enabled after them had none left.
TEST_F(ShaderBindingsTest, QueryingKeywordsRegistersNoneOfThem)
{
    // Taken as a baseline, because keywords may have been registered before this test. The later
    // counts are relative to it.
    const int registered = keywords::GetTotalKeywordCount();
    std::vector<std::string> names;
    // With 300 names, more than the 256 keyword numbers, queries that registered would run out of
    // them.
    for (int i = 0; i < 300; ++i)
        names.push_back("SHADER_BINDINGS_QUERY_" + std::to_string(i));
    for (const std::string& name : names)
        EXPECT_FALSE(KeywordEnabled(name)) << name;
    EXPECT_EQ(registered, keywords::GetTotalKeywordCount());

    // Enabling does register, and exactly one. Index 280 lies past 256, so it could get no number
    // if the queries had used them up.
    OnShader("EnableKeyword", {MonoStringNew(names[280])});
    EXPECT_TRUE(KeywordEnabled(names[280]));
    EXPECT_EQ(registered + 1, keywords::GetTotalKeywordCount());
    // The ends of the list, the direct neighbours of 280 and index 255 must not be switched on
    // along with it.
    for (int i : {0, 255, 279, 281, 299})
        EXPECT_FALSE(KeywordEnabled(names[size_t(i)])) << i;
    EXPECT_FALSE(UnboxedResult<bool>(OnShader("IsKeywordEnabled", {nullptr})));

    // A second keyword is on while the first is switched off, which shows that disabling touches
    // its own keyword alone.
    OnShader("EnableKeyword", {MonoStringNew(names[3])});
    OnShader("DisableKeyword", {MonoStringNew(names[280])});
    EXPECT_FALSE(KeywordEnabled(names[280]));
    EXPECT_TRUE(KeywordEnabled(names[3]));
    OnShader("DisableKeyword", {MonoStringNew(names[3])});
}

TEST_F(ShaderBindingsTest, GlobalPropertiesReadBackTruncatedOrAsTheirTypesDefault)
{
    // A null name has no property and gives -1.
    EXPECT_EQ(-1, PropertyID(nullptr));
    const int id = PropertyID("_ShaderBindingsGlobal");
    EXPECT_EQ(id, PropertyID("_ShaderBindingsGlobal"));
    EXPECT_NE(id, PropertyID("_ShaderBindingsOther"));

    struct Case
    {
        float value;
        int truncated;
    };
    // The argument list holds void pointers, which cannot point to the const id, hence this copy.
    // The value inside the loop is copied for the same reason.
    int given = id;
    // The integer getter cuts toward zero: 2.9 gives 2 and -2.9 gives -2. 3e9 is above the largest
    // int, 2147483647, and reads as 0, while the float itself still reads back exactly.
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
    // The vector starts out as nines, so the zeros show that the getter wrote the default. A
    // matrix defaults to identity instead.
    EXPECT_EQ("", OnShader("INTERNAL_CALL_GetGlobalVector", {&given, &vector}).exception);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), vector);
    EXPECT_EQ("", OnShader("INTERNAL_CALL_GetGlobalMatrix", {&given, &matrix}).exception);
    EXPECT_EQ(0, memcmp(Matrix4x4f::identity.GetPtr(), matrix.GetPtr(), sizeof(float) * 16));

    Vector4f stored(1.0f, -2.0f, 3.0f, -4.0f);
    OnShader("INTERNAL_CALL_SetGlobalVector", {&given, &stored});
    // A color is read from the same stored vector, with its negative components unchanged.
    EXPECT_EQ("", OnShader("INTERNAL_CALL_GetGlobalColor", {&given, &vector}).exception);
    EXPECT_EQ(stored, vector);
    // Values of different types live side by side under one id, so storing the vector did not
    // replace the float.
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
        // Makes sure that the name really is a built-in one. An ordinary name would go to the
        // property sheet and prove nothing here.
        ASSERT_TRUE(c.vector ? name.IsBuiltinVector() : name.IsBuiltinMatrix()) << c.name;
        int id = PropertyID(c.name);
        ASSERT_EQ(name.index, id);
        // The count is compared at the end of the pass through the loop: setting a built-in must
        // add no property to the sheet.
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
            // A translation differs from identity, so a matrix that was never stored cannot pass
            // for this one.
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
    // The device is a local of this test, so it is taken off before it goes out of scope.
    SetGfxDevice(nullptr);

    // No buffer stores identifier 0.
    int bufferID = PropertyID("_ShaderBindingsBuffer");
    EXPECT_EQ("", OnShader("SetGlobalBuffer", {&bufferID, nullptr}).exception);
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    // Looked up by type as well as name. The property must exist even though a null buffer was
    // set, and its value is then 0.
    const int at = sheet.FindProperty(Lumivex::FastPropertyName("_ShaderBindingsBuffer"), ShaderPropertySheet::kBuffer);
    ASSERT_GE(at, 0);
    EXPECT_EQ(0u, *sheet.GetBufferValue(at));
}
} // namespace
