// Internal calls of TavloEngine.Shader: finding shaders, global keywords, level-of-detail limits,
// global shader properties, property identifiers and warm-up. Global properties live in the shared pass context's
// sheet; built-in vector and matrix identifiers go straight to the graphics device's built-in values.
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ScriptingShaderProperties.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Lumivex::FastPropertyName;

FastPropertyName NameOf(int nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

ShaderPropertySheet& GlobalSheet()
{
    return GetDefaultPassContext().properties;
}

ShaderKeywordSet& GlobalKeywords()
{
    return GetDefaultPassContext().keywords;
}

// The built-in identifiers the device holds; others belong to the global sheet.
bool IsDeviceVector(FastPropertyName name)
{
    return name.IsBuiltinVector() && name.BuiltinIndex() < kShaderVecCount && IsGfxDevice();
}
bool IsDeviceMatrix(FastPropertyName name)
{
    return name.IsBuiltinMatrix() && name.BuiltinIndex() < kShaderMatCount && IsGfxDevice();
}

MonoObject* Shader_Find(MonoString* name)
{
    if (name == nullptr)
        return nullptr;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(MonoStringToCpp(name).c_str()) : nullptr;
    return shader != nullptr ? Scripting::ScriptingWrapperFor(shader) : nullptr;
}

// The resource manager names a missing resource in its own error.
MonoObject* Shader_FindBuiltin(MonoString* name)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (name == nullptr || resources == nullptr)
        return nullptr;
    Shader* shader = resources->GetResource<Shader>(MonoStringToCpp(name).c_str());
    return shader != nullptr ? Scripting::ScriptingWrapperFor(shader) : nullptr;
}

Shader& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Shader>(self);
}

bool Shader_get_isSupported(MonoObject* self)
{
    return Self(self).IsSupported();
}
int Shader_get_maximumLOD(MonoObject* self)
{
    return Self(self).GetMaximumShaderLOD();
}
void Shader_set_maximumLOD(MonoObject* self, int lod)
{
    Self(self).SetMaximumShaderLOD(lod);
}
int Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumShaderLOD();
}
void Shader_set_globalMaximumLOD(int lod)
{
    Shader::SetGlobalMaximumShaderLOD(lod);
}
// Both read the runtime form; a shader that has none (not built) answers the defaults.
int Shader_get_renderQueue(MonoObject* self)
{
    const Lumivex::IntShader* form = Self(self).GetLumivexShader();
    return form != nullptr ? form->GetQueue() : 2000;
}
int Shader_get_disableBatching(MonoObject* self)
{
    const Lumivex::IntShader* form = Self(self).GetLumivexShader();
    return form != nullptr ? int(form->GetDisableBatching()) : 0;
}

void Shader_EnableKeyword(MonoString* name)
{
    if (name == nullptr)
        return;
    GlobalKeywords().Enable(keywords::Create(MonoStringToCpp(name).c_str()));
}

void Shader_DisableKeyword(MonoString* name)
{
    if (name == nullptr)
        return;
    GlobalKeywords().Disable(keywords::Create(MonoStringToCpp(name).c_str()));
}

bool Shader_IsKeywordEnabled(MonoString* name)
{
    // A query registers nothing: registering would use up the 256 numbers, and past them every
    // unknown name would share one.
    if (name == nullptr)
        return false;
    return GlobalKeywords().IsEnabled(keywords::Find(MonoStringToCpp(name).c_str()));
}

void Shader_SetGlobalFloat(int nameID, float value)
{
    GlobalSheet().SetFloat(NameOf(nameID), value);
}

void Shader_INTERNAL_CALL_SetGlobalVector(int nameID, const Vector4f* value)
{
    const FastPropertyName name = NameOf(nameID);
    if (IsDeviceVector(name))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(name.BuiltinIndex(), *value);
    else
        GlobalSheet().SetVector(name, *value);
}

void Shader_INTERNAL_CALL_SetGlobalMatrix(int nameID, const float* value)
{
    const FastPropertyName name = NameOf(nameID);
    if (IsDeviceMatrix(name))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(name.BuiltinIndex(), Matrix4x4f(value));
    else
        GlobalSheet().SetMatrix(name, Matrix4x4f(value));
}

void Shader_SetGlobalBuffer(int nameID, MonoObject* buffer)
{
    const ComputeBuffer* native = NativeValueOf<ComputeBuffer>(buffer);
    GlobalSheet().SetComputeBuffer(NameOf(nameID), native != nullptr ? native->GetBufferHandle() : ComputeBufferID(0));
}

float GlobalFloat(int nameID)
{
    const ShaderPropertySheet& sheet = GlobalSheet();
    const int position = sheet.FindProperty(NameOf(nameID), ShaderPropertySheet::kFloat);
    return position >= 0 ? *sheet.GetFloatValue(position) : 0.0f;
}

float Shader_GetGlobalFloat(int nameID)
{
    return GlobalFloat(nameID);
}

int Shader_GetGlobalInt(int nameID)
{
    // Toward zero; a value outside the int range (or NaN) has no integer and reads 0.
    const float value = GlobalFloat(nameID);
    if (!(std::fabs(value) < 2147483648.0f))
        return 0;
    return int(value);
}

void Shader_INTERNAL_CALL_GetGlobalVector(int nameID, Vector4f* out)
{
    const FastPropertyName name = NameOf(nameID);
    Vector4f value(0.0f, 0.0f, 0.0f, 0.0f);
    if (IsDeviceVector(name))
        value = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(name.BuiltinIndex());
    else
    {
        const ShaderPropertySheet& sheet = GlobalSheet();
        const int position = sheet.FindProperty(name, ShaderPropertySheet::kVector);
        if (position >= 0)
            memcpy(&value, sheet.GetVectorValue(position), sizeof(value));
    }
    *out = value;
}

void Shader_INTERNAL_CALL_GetGlobalMatrix(int nameID, float* out)
{
    const FastPropertyName name = NameOf(nameID);
    Matrix4x4f value = Matrix4x4f::identity;
    if (IsDeviceMatrix(name))
        value = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(name.BuiltinIndex());
    else
    {
        const ShaderPropertySheet& sheet = GlobalSheet();
        const int position = sheet.FindProperty(name, ShaderPropertySheet::kMatrix);
        if (position >= 0)
            value = sheet.GetMatrixValue(position);
    }
    memcpy(out, value.GetPtr(), sizeof(float) * 16);
}

void Shader_SetGlobalFloatArrayImpl(int nameID, MonoArray* values)
{
    Scripting::SetFloatArrayShaderProperty(GlobalSheet(), nameID, values, scripting_array_length_safe(values));
}
void Shader_SetGlobalVectorArrayImpl(int nameID, MonoArray* values)
{
    Scripting::SetVectorArrayShaderProperty(GlobalSheet(), nameID, values, scripting_array_length_safe(values));
}
void Shader_SetGlobalMatrixArrayImpl(int nameID, MonoArray* values)
{
    Scripting::SetMatrixArrayShaderProperty(GlobalSheet(), nameID, values, scripting_array_length_safe(values));
}
void Shader_SetGlobalFloatArrayImplList(int nameID, MonoObject* list)
{
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        Scripting::SetFloatArrayShaderProperty(GlobalSheet(), nameID, items, count);
}
void Shader_SetGlobalVectorArrayImplList(int nameID, MonoObject* list)
{
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        Scripting::SetVectorArrayShaderProperty(GlobalSheet(), nameID, items, count);
}
void Shader_SetGlobalMatrixArrayImplList(int nameID, MonoObject* list)
{
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        Scripting::SetMatrixArrayShaderProperty(GlobalSheet(), nameID, items, count);
}

MonoArray* Shader_GetGlobalFloatArrayImpl(int nameID)
{
    return Scripting::GetFloatArrayShaderProperty(GlobalSheet(), nameID);
}
MonoArray* Shader_GetGlobalVectorArrayImpl(int nameID)
{
    return Scripting::GetVectorArrayShaderProperty(GlobalSheet(), nameID, false);
}
MonoArray* Shader_GetGlobalMatrixArrayImpl(int nameID)
{
    return Scripting::GetMatrixArrayShaderProperty(GlobalSheet(), nameID);
}
void Shader_GetGlobalFloatArrayImplList(int nameID, MonoObject* list)
{
    Scripting::CopyFloatArrayShaderPropertyToList(list, GlobalSheet(), nameID);
}
void Shader_GetGlobalVectorArrayImplList(int nameID, MonoObject* list)
{
    Scripting::CopyVectorArrayShaderPropertyToList(list, GlobalSheet(), nameID, false);
}
void Shader_GetGlobalMatrixArrayImplList(int nameID, MonoObject* list)
{
    Scripting::CopyMatrixArrayShaderPropertyToList(list, GlobalSheet(), nameID);
}

void Shader_SetGlobalTexture(int nameID, MonoObject* texture)
{
    GlobalSheet().SetTexture(NameOf(nameID),
                             static_cast<Texture*>(Scripting::GetCachedPtrFromScriptingWrapper(texture)));
}
MonoObject* Shader_GetGlobalTexture(int nameID)
{
    const int32_t id = Scripting::GetTextureShaderProperty(GlobalSheet(), nameID);
    Texture* texture = id != 0 ? Texture::FindTextureByID(TextureID(uint32_t(id))) : nullptr;
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

void Shader_WarmupAllShaders()
{
    WarmupAllShaders();
}

int Shader_PropertyToID(MonoString* name)
{
    ICallString text(name);
    return ScriptingStringToProperty(text);
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

const char* const s_Shader_IcallNames[] = {"TavloEngine.Shader::Find",
                                           "TavloEngine.Shader::FindBuiltin",
                                           "TavloEngine.Shader::get_isSupported",
                                           "TavloEngine.Shader::EnableKeyword",
                                           "TavloEngine.Shader::DisableKeyword",
                                           "TavloEngine.Shader::IsKeywordEnabled",
                                           "TavloEngine.Shader::get_maximumLOD",
                                           "TavloEngine.Shader::set_maximumLOD",
                                           "TavloEngine.Shader::get_globalMaximumLOD",
                                           "TavloEngine.Shader::set_globalMaximumLOD",
                                           "TavloEngine.Shader::get_renderQueue",
                                           "TavloEngine.Shader::get_disableBatching",
                                           "TavloEngine.Shader::INTERNAL_CALL_SetGlobalVector",
                                           "TavloEngine.Shader::SetGlobalFloat",
                                           "TavloEngine.Shader::INTERNAL_CALL_SetGlobalMatrix",
                                           "TavloEngine.Shader::SetGlobalTexture",
                                           "TavloEngine.Shader::SetGlobalFloatArrayImplList",
                                           "TavloEngine.Shader::SetGlobalFloatArrayImpl",
                                           "TavloEngine.Shader::SetGlobalVectorArrayImplList",
                                           "TavloEngine.Shader::SetGlobalVectorArrayImpl",
                                           "TavloEngine.Shader::SetGlobalMatrixArrayImplList",
                                           "TavloEngine.Shader::SetGlobalMatrixArrayImpl",
                                           "TavloEngine.Shader::SetGlobalBuffer",
                                           "TavloEngine.Shader::GetGlobalFloat",
                                           "TavloEngine.Shader::GetGlobalInt",
                                           "TavloEngine.Shader::INTERNAL_CALL_GetGlobalVector",
                                           "TavloEngine.Shader::INTERNAL_CALL_GetGlobalColor",
                                           "TavloEngine.Shader::INTERNAL_CALL_GetGlobalMatrix",
                                           "TavloEngine.Shader::GetGlobalTexture",
                                           "TavloEngine.Shader::GetGlobalFloatArrayImplList",
                                           "TavloEngine.Shader::GetGlobalFloatArrayImpl",
                                           "TavloEngine.Shader::GetGlobalVectorArrayImplList",
                                           "TavloEngine.Shader::GetGlobalVectorArrayImpl",
                                           "TavloEngine.Shader::GetGlobalMatrixArrayImplList",
                                           "TavloEngine.Shader::GetGlobalMatrixArrayImpl",
                                           "TavloEngine.Shader::PropertyToID",
                                           "TavloEngine.Shader::WarmupAllShaders",
                                           nullptr};

const void* const s_Shader_IcallFuncs[] = {F_(&Shader_Find),
                                           F_(&Shader_FindBuiltin),
                                           F_(&Shader_get_isSupported),
                                           F_(&Shader_EnableKeyword),
                                           F_(&Shader_DisableKeyword),
                                           F_(&Shader_IsKeywordEnabled),
                                           F_(&Shader_get_maximumLOD),
                                           F_(&Shader_set_maximumLOD),
                                           F_(&Shader_get_globalMaximumLOD),
                                           F_(&Shader_set_globalMaximumLOD),
                                           F_(&Shader_get_renderQueue),
                                           F_(&Shader_get_disableBatching),
                                           F_(&Shader_INTERNAL_CALL_SetGlobalVector),
                                           F_(&Shader_SetGlobalFloat),
                                           F_(&Shader_INTERNAL_CALL_SetGlobalMatrix),
                                           F_(&Shader_SetGlobalTexture),
                                           F_(&Shader_SetGlobalFloatArrayImplList),
                                           F_(&Shader_SetGlobalFloatArrayImpl),
                                           F_(&Shader_SetGlobalVectorArrayImplList),
                                           F_(&Shader_SetGlobalVectorArrayImpl),
                                           F_(&Shader_SetGlobalMatrixArrayImplList),
                                           F_(&Shader_SetGlobalMatrixArrayImpl),
                                           F_(&Shader_SetGlobalBuffer),
                                           F_(&Shader_GetGlobalFloat),
                                           F_(&Shader_GetGlobalInt),
                                           F_(&Shader_INTERNAL_CALL_GetGlobalVector),
                                           F_(&Shader_INTERNAL_CALL_GetGlobalVector),
                                           F_(&Shader_INTERNAL_CALL_GetGlobalMatrix),
                                           F_(&Shader_GetGlobalTexture),
                                           F_(&Shader_GetGlobalFloatArrayImplList),
                                           F_(&Shader_GetGlobalFloatArrayImpl),
                                           F_(&Shader_GetGlobalVectorArrayImplList),
                                           F_(&Shader_GetGlobalVectorArrayImpl),
                                           F_(&Shader_GetGlobalMatrixArrayImplList),
                                           F_(&Shader_GetGlobalMatrixArrayImpl),
                                           F_(&Shader_PropertyToID),
                                           F_(&Shader_WarmupAllShaders),
                                           nullptr};
static_assert(sizeof(s_Shader_IcallNames) == sizeof(s_Shader_IcallFuncs), "one function per name");
static_assert(sizeof(s_Shader_IcallNames) / sizeof(s_Shader_IcallNames[0]) == 38, "37 calls and the closing null");
} // namespace

void RegisterShaderInternalCalls()
{
    RegisterInternalCallArrays(s_Shader_IcallNames, s_Shader_IcallFuncs);
}
