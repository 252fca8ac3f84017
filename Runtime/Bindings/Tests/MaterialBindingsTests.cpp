// Materials from scripts on the real runtime: pass activation bounds, texture placement halves,
// interpolation bounds and the order in which its materials are resolved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Drives the script-side Material methods against native materials and checks return values,
// exceptions, log text and the shader and channels last recorded for scripts. OnMaterial finds and
// invokes a method by name. Materials come either from native code with a wrapper made afterwards,
// or from a managed object that an Internal_Create call connects. Both kinds end up in
// m_Materials, which TearDown destroys before the shader they may use. Tests that activate a pass
// of a real shader install m_Device first.
class MaterialBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        // Materials go first because they can still refer to m_Shader.
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        // m_Device is a member and ends with the fixture, so the global device pointer must not
        // outlive it.
        SetGfxDevice(nullptr);
    }
    // "MB/TwoPasses" with the float "_MBCopied": pass 0 plain, pass 1 asking for soft vegetation,
    // which no quality level turns on here.
    Shader& TwoPassShader(bool readsPosition = false)
    {
        // The fixture has one slot for a shader, so this may be called once per test: a second
        // call would overwrite the pointer that TearDown uses.
        m_Shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Lumivex::SerializedShader& stored = *m_Shader->GetParsedForm();
        stored.m_Name = "MB/TwoPasses";
        Lumivex::SerializedProperty copied;
        copied.m_Name = "_MBCopied";
        copied.m_Type = Lumivex::SerializedProperty::kFloat;
        stored.m_PropInfo.m_Props.push_back(copied);
        Lumivex::SerializedPass plain;
        // Bits 1 and 2 of the mask announce the program slots 1 and 2, which are each given one
        // subprogram below.
        plain.m_ProgramMask = (1u << 1) | (1u << 2);
        plain.m_Programs[1].m_SubPrograms.resize(1);
        plain.m_Programs[2].m_SubPrograms.resize(1);
        if (readsPosition)
        {
            // Binds source 0 to target 0. Tests see it as bit 0 of the recorded source map.
            Lumivex::SerializedBindChannel position;
            position.source = 0;
            position.target = 0;
            plain.m_Programs[1].m_SubPrograms[0].m_Channels.m_Channels.push_back(position);
        }
        // Copied after the channel was added, so both passes have the same programs and channels
        // and differ only in the tag set next.
        Lumivex::SerializedPass vegetation = plain;
        // Tag names and values are both stored as ids, so each string is turned into one first.
        vegetation.m_State.m_Tags.tags[shadertag::GetShaderTagID("RequireOptions")] =
            shadertag::GetShaderTagID("SoftVegetation");
        Lumivex::SerializedSubShader subShader;
        // The order of these two calls fixes the indices used with SetPass: 0 is the plain pass
        // and 1 is the one that needs the option.
        subShader.m_Passes.push_back(plain);
        subShader.m_Passes.push_back(vegetation);
        stored.m_SubShaders.push_back(subShader);
        // The parsed form has to be complete by now, since the shader with its passes is built
        // from it.
        m_Shader->AwakeFromLoadThreaded();
        m_Shader->CreateAndPostLoad();
        EXPECT_NE(nullptr, m_Shader->GetLumivexShader());
        return *m_Shader;
    }
    // A managed material not yet connected to a native one, as its constructor sees it.
    MonoObject* NewUnconnectedMaterial()
    {
        return scripting_object_new(scripting_class_from_name(m_EngineImage, "TavloEngine", "Material"));
    }
    // Reads the native pointer that a create call left in the wrapper and takes the material over
    // for TearDown. The result is null when the creation was refused. Use it once per wrapper,
    // because a second call would list the material twice and it would be destroyed twice.
    Material* Connected(MonoObject* wrapper)
    {
        Material* material = static_cast<Material*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
        if (material != nullptr)
            m_Materials.push_back(material);
        return material;
    }
    // The native material comes first and the wrapper is made for it. No shader is assigned here,
    // and the name is there for the log messages that quote it.
    MonoObject* NewMaterialWrapper(const char* name)
    {
        Material* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        m_Materials.push_back(material);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(material);
        EXPECT_NE(nullptr, wrapper);
        return wrapper;
    }
    // Dereferences the cached pointer without testing it, so the wrapper must already be connected
    // to a native material.
    Material& NativeOf(MonoObject* wrapper)
    {
        return *static_cast<Material*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    // Methods are looked up by name and number of arguments, so the argument list also picks the
    // overload. Pass null as the material for static methods. An empty exception text in the
    // result means that nothing was raised.
    StaticCallResult OnMaterial(MonoObject* material, const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine", "Material");
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        // EXPECT_NE records the failure but carries on, so the function has to leave before it
        // would invoke a missing method.
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, material, arguments.data(), &exception);
        if (exception != nullptr)
        {
            // The managed exception is reduced to its condition line, the type with any message,
            // which tests can compare as plain text.
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }

    std::vector<Material*> m_Materials;
    Shader* m_Shader = nullptr;
    NullGfxDevice m_Device;
};

TEST_F(MaterialBindingsTest, PassesOutsideTheMaterialAreRefusedAndRecordNothing)
{
    MonoObject* material = NewMaterialWrapper("MB Passless");
    // The recorded state is global and may already hold something, so it is compared with its
    // value before the calls and not with a fixed one.
    const int recordedShader = ScriptingCurrentShader();
    const void* recordedChannels = ScriptingCurrentChannels();
    // The material has no passes at all, so even 0 is out of range here, along with a negative and
    // a larger index.
    for (int pass : {-1, 0, 5})
    {
        LogCapture log;
        EXPECT_FALSE(UnboxedResult<bool>(OnMaterial(material, "SetPass", {&pass}))) << pass;
        const std::string expected = "Trying to access pass " + std::to_string(pass) +
                                     ", but material 'MB Passless' subshader (0) has only 0 valid passes.";
        EXPECT_NE(std::string::npos, log.Text().find(expected)) << log.Text();
    }
    EXPECT_EQ(recordedShader, ScriptingCurrentShader());
    EXPECT_EQ(recordedChannels, ScriptingCurrentChannels());
}

// Every pass in range was activated, even one the quality level leaves out.
TEST_F(MaterialBindingsTest, APassTheQualityLevelLeavesOutIsNotActivated)
{
    SetGfxDevice(&m_Device);
    Material* native = Material::CreateMaterial(TwoPassShader(), 0);
    ASSERT_NE(nullptr, native);
    m_Materials.push_back(native);
    MonoObject* material = Scripting::ScriptingWrapperFor(native);
    // The count includes both passes, so index 1 is in range. What follows is therefore a
    // different refusal from the one for a bad index.
    ASSERT_EQ(2, UnboxedResult<int>(OnMaterial(material, "get_passCount")));
    const int before = ScriptingCurrentShader();
    int vegetation = 1, plain = 0;
    {
        LogCapture log;
        EXPECT_FALSE(UnboxedResult<bool>(OnMaterial(material, "SetPass", {&vegetation})));
        // Leaving a pass out is normal, so SetPass returns false without logging anything, unlike
        // for an index out of range.
        EXPECT_EQ("", log.Text());
    }
    EXPECT_EQ(before, ScriptingCurrentShader()) << "nothing recorded for a pass left out";
    // The counterpart: the plain pass of the same material does record the shader, so the
    // unchanged id above was not caused by a setup in which nothing can be activated.
    OnMaterial(material, "SetPass", {&plain});
    EXPECT_EQ(m_Shader->GetInstanceID(), ScriptingCurrentShader());
}

// The bindings kept a pointer of their own into the pass that SetPass activated, which the shader
// never cleared: a shader rebuilt (same instance, new passes) left immediate drawing reading freed
// memory.
TEST_F(MaterialBindingsTest, ARebuiltShaderLeavesNoChannelsOfItsOldPassBehind)
{
    SetGfxDevice(&m_Device);
    // Asks for the position channel, so that activating the pass leaves channels to look at.
    Shader& shader = TwoPassShader(true);
    Material* native = Material::CreateMaterial(shader, 0);
    ASSERT_NE(nullptr, native);
    m_Materials.push_back(native);
    MonoObject* material = Scripting::ScriptingWrapperFor(native);
    int plain = 0;
    ASSERT_TRUE(UnboxedResult<bool>(OnMaterial(material, "SetPass", {&plain})));
    ASSERT_NE(nullptr, ScriptingCurrentChannels());
    // Source 0 sets bit 0, so the map is 1 << 0 = 1.
    ASSERT_EQ(1u, ScriptingCurrentChannels()->m_SourceMap) << "the pass reads the position";

    {
        LogCapture log;
        // Replaces the passes inside the same shader object. The channels belonged to an old pass
        // and must be gone, while the instance id is unchanged and still matches the recorded
        // shader.
        shader.CreateFromParsedForm();
    }
    EXPECT_EQ(nullptr, ScriptingCurrentChannels()) << "the binding of the destroyed pass is dropped";
    EXPECT_EQ(shader.GetInstanceID(), ScriptingCurrentShader());
}

TEST_F(MaterialBindingsTest, ScriptsCreateMaterialsFromAShaderOrACopyAndNeedTheirSource)
{
    Shader& shader = TwoPassShader();
    MonoObject* shaderWrapper = Scripting::ScriptingWrapperFor(&shader);
    MonoObject* fromShader = NewUnconnectedMaterial();
    // The create calls are static, so self is null and the managed object to connect is the first
    // argument.
    EXPECT_EQ("", OnMaterial(nullptr, "Internal_CreateWithShader", {fromShader, shaderWrapper}).exception);
    Material* made = Connected(fromShader);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(&shader, made->GetShader());
    EXPECT_EQ(fromShader, Scripting::ScriptingWrapperFor(made)) << "the script's own object is the wrapper";
    // Gives the first material a value of its own, so that the copy below has to carry properties
    // over and not only the shader.
    made->SetFloat(Lumivex::FastPropertyName("_MBCopied"), 4.0f);

    MonoObject* copy = NewUnconnectedMaterial();
    EXPECT_EQ("", OnMaterial(nullptr, "Internal_CreateWithMaterial", {copy, fromShader}).exception);
    Material* copied = Connected(copy);
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(made, copied);
    EXPECT_EQ(&shader, copied->GetShader());
    EXPECT_FLOAT_EQ(4.0f, copied->GetFloat(Lumivex::FastPropertyName("_MBCopied")));

    // With a null source both calls raise, and they leave the managed object unconnected, so
    // Connected finds null and there is nothing to destroy.
    for (const char* call : {"Internal_CreateWithShader", "Internal_CreateWithMaterial"})
    {
        MonoObject* orphan = NewUnconnectedMaterial();
        EXPECT_EQ("NullReferenceException", OnMaterial(nullptr, call, {orphan, nullptr}).exception) << call;
        EXPECT_EQ(nullptr, Connected(orphan)) << call;
    }
    // Starts after the refused calls, so the list compared below holds only what the creation from
    // a string logs. Comparing the whole list also rules out a second message.
    LogCapture log;
    MonoObject* fromText = NewUnconnectedMaterial();
    OnMaterial(nullptr, "Internal_CreateWithString", {fromText, MonoStringNew("Shader \"x\" {}")});
    EXPECT_EQ(std::vector<std::string>{"Trying to create a material from string - this is no longer supported."},
              LoggedMessages(log));
    Connected(fromText); // the default shader's material, when the player has its built-in resources
}

TEST_F(MaterialBindingsTest, SettingOneHalfOfATexturePlacementKeepsTheOther)
{
    MonoObject* material = NewMaterialWrapper("MB Placement");
    // The material has no shader to declare the property, so it is named here, with no texture,
    // before its placement is set.
    NativeOf(material).SetTexture("_MBMainTex", nullptr);
    MonoString* name = MonoStringNew("_MBMainTex");
    Vector2f scale(2.0f, 3.0f), offset(0.25f, -0.5f);
    EXPECT_EQ("", OnMaterial(material, "SetTextureScale", {name, &scale}).exception);
    EXPECT_EQ("", OnMaterial(material, "SetTextureOffset", {name, &offset}).exception);
    // Scale and offset share one vector: scale in x and y, offset in z and w.
    EXPECT_EQ(Vector4f(2.0f, 3.0f, 0.25f, -0.5f),
              NativeOf(material).GetTextureScaleAndOffset(Lumivex::FastPropertyName("_MBMainTex")));
    Vector2f wider(4.0f, 5.0f);
    OnMaterial(material, "SetTextureScale", {name, &wider});
    // Only x and y change to 4 and 5; the earlier offset of 0.25 and -0.5 is still in z and w.
    EXPECT_EQ(Vector4f(4.0f, 5.0f, 0.25f, -0.5f),
              NativeOf(material).GetTextureScaleAndOffset(Lumivex::FastPropertyName("_MBMainTex")));
}

TEST_F(MaterialBindingsTest, InterpolationHoldsTToItsEndsAndNeedsAllThreeMaterials)
{
    MonoObject* start = NewMaterialWrapper("MB Start");
    MonoObject* end = NewMaterialWrapper("MB End");
    MonoObject* self = NewMaterialWrapper("MB Self");
    const Lumivex::FastPropertyName gloss("_MBGloss");
    NativeOf(start).SetFloat(gloss, 1.0f);
    NativeOf(end).SetFloat(gloss, 3.0f);
    // 10 lies outside the range of 1 to 3, so a value left over from before would be noticed.
    NativeOf(self).SetFloat(gloss, 10.0f);
    struct Case
    {
        float t;
        float expected;
    };
    // t is held to 0..1: -1 gives the start value 1 and 7 gives the end value 3, while 0.5 gives 1
    // + (3 - 1) * 0.5 = 2. The middle case runs last, so the material is left at 2 for the final
    // check.
    for (const Case& c : {Case{-1.0f, 1.0f}, Case{7.0f, 3.0f}, Case{0.5f, 2.0f}})
    {
        float t = c.t;
        EXPECT_EQ("", OnMaterial(self, "Lerp", {start, end, &t}).exception);
        EXPECT_FLOAT_EQ(c.expected, NativeOf(self).GetFloat(gloss)) << c.t;
    }
    // A t of 0 would give the start value 1, so finding 2 at the end shows that the refused calls
    // wrote nothing.
    float t = 0.0f;
    // Each source is missing once while the other one is valid, so both have to be tested.
    for (std::vector<void*> arguments : {std::vector<void*>{nullptr, end, &t}, std::vector<void*>{start, nullptr, &t}})
    {
        const std::string raised = OnMaterial(self, "Lerp", arguments).exception;
        // Finding the text at position 0 compares only the beginning, so any message after the
        // exception type is accepted.
        EXPECT_EQ(0u, raised.rfind("NullReferenceException", 0)) << raised;
    }
    EXPECT_FLOAT_EQ(2.0f, NativeOf(self).GetFloat(gloss)) << "a refused interpolation changes nothing";
}
} // namespace
