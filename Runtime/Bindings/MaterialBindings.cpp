// Internal calls of TavloEngine.Material: its shader, typed properties by identifier, texture
// placement by name, tags, interpolation, passes for immediate drawing, render queue, keywords and
// global-illumination flags. Registered with the shader group.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/MaterialBindings.h"
#include "Runtime/Bindings/ScriptingShaderProperties.h"
#include "Runtime/Bindings/ScriptingShaderState.h"
#include "Runtime/Bindings/StringScriptingToVector.h"
#include "Runtime/Cameras/PerObjectDrawSetup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using Lumivex::FastPropertyName;

// Turns the script's wrapper into the native material for the calls below. It gives back a
// reference, so the callers make no null test of their own: a wrapper that cannot be resolved
// raises here and the rest of the call does not run.
Material& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Material>(self);
}

// Wraps an identifier the script already holds. No lookup or check takes place, so whatever number
// the script passes becomes the index as it is.
FastPropertyName NameOf(int nameID)
{
    FastPropertyName name;
    name.index = nameID;
    return name;
}

// The by-name route: the managed string is converted to a property identifier first, then goes
// through the integer overload, so both routes end in the same kind of name.
FastPropertyName NameOf(MonoString* name)
{
    ICallString text(name);
    return NameOf(ScriptingStringToProperty(text));
}

// The lenient counterpart of Self: a null wrapper gives null instead of raising, for arguments
// where null is an acceptable value or is handled by the caller. The cached pointer is untyped and
// the cast is unchecked, so T must be the type the wrapper really stands for.
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// The material's own sheet, built first when it is not.
const ShaderPropertySheet& BuiltSheet(Material& material)
{
    const SharedMaterialData* data = material.GetSharedMaterialData();
    // Both conditions lead to a build: shared data that does not exist yet, and shared data whose
    // properties are marked as not valid.
    if (data == nullptr || !data->IsPropertiesValid())
        material.BuildProperties();
    // The shared data is fetched again instead of reusing the pointer above, because that one may
    // have been null before the build. The reference points into the material's own data, so use
    // it at once and do not keep it across changes to the material.
    return material.GetSharedMaterialData()->properties;
}

MonoObject* Material_get_shader(MonoObject* self)
{
    // A material without a shader gives the script null; a wrapper is asked for only when there is
    // a native object to wrap.
    Shader* shader = Self(self).GetShader();
    return shader != nullptr ? Scripting::ScriptingWrapperFor(shader) : nullptr;
}
void Material_set_shader(MonoObject* self, MonoObject* shader)
{
    // A null shader is passed on to the material as null, not turned into an exception.
    Self(self).SetShader(NativeOf<Shader>(shader));
}

// The colour comes in by address from the managed caller and is read as an engine colour, so the
// two layouts have to agree.
void Material_INTERNAL_CALL_SetColor(MonoObject* self, int nameID, const ColorRGBAf* color)
{
    Self(self).SetColor(NameOf(nameID), *color);
}
void Material_INTERNAL_CALL_GetColor(MonoObject* self, int nameID, ColorRGBAf* out)
{
    *out = Self(self).GetColor(NameOf(nameID));
}

void Material_SetTexture(MonoObject* self, int nameID, MonoObject* texture)
{
    // The material is resolved in a statement of its own, so a bad self raises before the texture
    // wrapper is looked at. A null texture goes through as null.
    Material& material = Self(self);
    material.SetTexture(NameOf(nameID), NativeOf<Texture>(texture));
}
MonoObject* Material_GetTexture(MonoObject* self, int nameID)
{
    // As with the shader, an unset texture comes back to the script as null.
    Texture* texture = Self(self).GetTexture(NameOf(nameID));
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

// The result packs both halves of the placement: x and y hold the scale, z and w the offset. The
// two setters below depend on that order when they take it apart.
void Material_Internal_GetTextureScaleAndOffset(MonoObject* self, MonoString* name, Vector4f* out)
{
    const FastPropertyName id = NameOf(name);
    *out = Self(self).GetTextureScaleAndOffset(id);
}
// The name is taken before self; the other half of the placement is kept.
void Material_INTERNAL_CALL_SetTextureOffset(MonoObject* self, MonoString* name, const Vector2f* offset)
{
    const FastPropertyName id = NameOf(name);
    Material& material = Self(self);
    // The material sets scale and offset only as a pair, so the current pair is read first and the
    // scale is written back unchanged. With (2, 2, 0, 0) stored and an offset of (0.5, 0) given,
    // the material receives scale (2, 2) and offset (0.5, 0).
    const Vector4f current = material.GetTextureScaleAndOffset(id);
    material.SetTextureScaleAndOffset(id, Vector2f(current.x, current.y), *offset);
}
void Material_INTERNAL_CALL_SetTextureScale(MonoObject* self, MonoString* name, const Vector2f* scale)
{
    const FastPropertyName id = NameOf(name);
    Material& material = Self(self);
    // The mirror image of the offset call: z and w are carried over. With (1, 1, 0.25, 0) stored
    // and a scale of (3, 3) given, the result is scale (3, 3) and offset (0.25, 0).
    const Vector4f current = material.GetTextureScaleAndOffset(id);
    material.SetTextureScaleAndOffset(id, *scale, Vector2f(current.z, current.w));
}

// The managed matrix arrives as a plain float pointer and is built into a local engine matrix,
// which is what the material receives.
void Material_INTERNAL_CALL_SetMatrix(MonoObject* self, int nameID, const float* value)
{
    Self(self).SetMatrix(NameOf(nameID), Matrix4x4f(value));
}
void Material_INTERNAL_CALL_GetMatrix(MonoObject* self, int nameID, float* out)
{
    const Matrix4x4f value = Self(self).GetMatrix(NameOf(nameID));
    // Sixteen floats, 64 bytes, are copied out bytewise, so the script's storage is never treated
    // as an engine matrix.
    memcpy(out, value.GetPtr(), sizeof(float) * 16);
}
void Material_SetFloat(MonoObject* self, int nameID, float value)
{
    Self(self).SetFloat(NameOf(nameID), value);
}
float Material_GetFloat(MonoObject* self, int nameID)
{
    return Self(self).GetFloat(NameOf(nameID));
}

// Script-given arrays: the count is bounded by the array's real length.
template<class T>
const T* ElementsOf(MonoArray* values, int64_t count, int& outCount)
{
    const uint32_t length = scripting_array_length_safe(values);
    // The comparison is made in 64 bits after zero and negative counts have been dealt with, so a
    // negative count cannot turn into a huge unsigned one. A count of 10 on an array of 4 gives 4,
    // a count of 3 on an array of 8 gives 3, and -1 gives 0.
    outCount = count <= 0 ? 0 : int(uint64_t(count) < length ? uint64_t(count) : uint64_t(length));
    // Null is returned exactly when nothing is to be read, so the first element's address is not
    // asked for on an empty array. The callers use this null as their test. Otherwise the pointer
    // leads into the managed array itself, not to a copy, and is meant for immediate use.
    return outCount > 0 ? static_cast<const T*>(scripting_array_element_ptr(values, 0, sizeof(T))) : nullptr;
}
// The common end of the array call and the list call. When no elements remain after bounding, the
// material is not touched: passing an empty array leaves the earlier value in place and does not
// clear it.
void SetMaterialFloatArray(Material& material, int nameID, MonoArray* values, int64_t count)
{
    int n = 0;
    if (const float* data = ElementsOf<float>(values, count, n))
        material.SetFloatArray(NameOf(nameID), data, n);
}
// Also serves the colour arrays, which the function table sends here: their elements are read as
// four floats, just like vectors.
void SetMaterialVectorArray(Material& material, int nameID, MonoArray* values, int64_t count)
{
    int n = 0;
    if (const Vector4f* data = ElementsOf<Vector4f>(values, count, n))
        material.SetVectorArray(NameOf(nameID), data, n);
}
void SetMaterialMatrixArray(Material& material, int nameID, MonoArray* values, int64_t count)
{
    int n = 0;
    if (const Matrix4x4f* data = ElementsOf<Matrix4x4f>(values, count, n))
        material.SetMatrixArray(NameOf(nameID), data, n);
}

void Material_SetFloatArrayImpl(MonoObject* self, int nameID, MonoArray* values)
{
    // The array's own length is given as the count, so the bounding in ElementsOf changes nothing
    // here; it matters for the list calls, where the count comes from elsewhere.
    SetMaterialFloatArray(Self(self), nameID, values, scripting_array_length_safe(values));
}
void Material_SetVectorArrayImpl(MonoObject* self, int nameID, MonoArray* values)
{
    SetMaterialVectorArray(Self(self), nameID, values, scripting_array_length_safe(values));
}
void Material_SetMatrixArrayImpl(MonoObject* self, int nameID, MonoArray* values)
{
    SetMaterialMatrixArray(Self(self), nameID, values, scripting_array_length_safe(values));
}
void Material_SetFloatArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Material& material = Self(self);
    MonoArray* items = nullptr;
    int count = 0;
    // A list's backing array is usually longer than the list, so the list's own count has to
    // travel with it. A list of 3 items over an array of 4 sends 3 values and leaves the spare
    // slot out. If the items cannot be obtained, the call does nothing.
    if (Scripting::GetListItems(list, items, count))
        SetMaterialFloatArray(material, nameID, items, count);
}
void Material_SetVectorArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Material& material = Self(self);
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        SetMaterialVectorArray(material, nameID, items, count);
}
void Material_SetMatrixArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Material& material = Self(self);
    MonoArray* items = nullptr;
    int count = 0;
    if (Scripting::GetListItems(list, items, count))
        SetMaterialMatrixArray(material, nameID, items, count);
}

MonoArray* Material_GetFloatArrayImpl(MonoObject* self, int nameID)
{
    // The array getters read the property sheet directly instead of going through a getter of the
    // material, which is why the sheet has to be brought up to date by BuiltSheet first.
    return Scripting::GetFloatArrayShaderProperty(BuiltSheet(Self(self)), nameID);
}
MonoArray* Material_GetVectorArrayImpl(MonoObject* self, int nameID)
{
    // The last argument separates vectors from colours: this call and the colour one below look up
    // the same identifier in the same sheet and differ in that flag alone.
    return Scripting::GetVectorArrayShaderProperty(BuiltSheet(Self(self)), nameID, false);
}
MonoArray* Material_GetColorArrayImpl(MonoObject* self, int nameID)
{
    return Scripting::GetVectorArrayShaderProperty(BuiltSheet(Self(self)), nameID, true);
}
MonoArray* Material_GetMatrixArrayImpl(MonoObject* self, int nameID)
{
    return Scripting::GetMatrixArrayShaderProperty(BuiltSheet(Self(self)), nameID);
}
void Material_GetFloatArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    // The list forms fill a list the script supplies instead of returning a new array; the source
    // is the same built sheet.
    Scripting::CopyFloatArrayShaderPropertyToList(list, BuiltSheet(Self(self)), nameID);
}
void Material_GetVectorArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Scripting::CopyVectorArrayShaderPropertyToList(list, BuiltSheet(Self(self)), nameID, false);
}
void Material_GetColorArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    // True selects the colour form, as in the array getter; changing it in one place only would
    // make the two colour calls disagree.
    Scripting::CopyVectorArrayShaderPropertyToList(list, BuiltSheet(Self(self)), nameID, true);
}
void Material_GetMatrixArrayImplList(MonoObject* self, int nameID, MonoObject* list)
{
    Scripting::CopyMatrixArrayShaderPropertyToList(list, BuiltSheet(Self(self)), nameID);
}

void Material_SetBuffer(MonoObject* self, MonoString* name, MonoObject* buffer)
{
    const FastPropertyName id = NameOf(name);
    const ComputeBuffer* native = NativeValueOf<ComputeBuffer>(buffer);
    // A missing buffer still reaches the material, as a zero handle, so a script passing null
    // replaces the earlier binding of that name instead of having the call ignored.
    Self(self).SetComputeBuffer(id, native != nullptr ? native->GetBufferHandle() : ComputeBufferID(0));
}

bool Material_HasProperty(MonoObject* self, int nameID)
{
    return Self(self).HasProperty(NameOf(nameID));
}

MonoString* Material_GetTag(MonoObject* self, MonoString* tag, bool searchFallbacks, MonoString* defaultValue)
{
    Material& material = Self(self);
    // The flag is inverted on the way: the script says whether to search the fallbacks, while the
    // material takes the opposite sense, so true from the script is passed as false. The default
    // value is converted up front, whether or not it ends up being used.
    return MonoStringNew(material.GetTag(MonoStringToCpp(tag), !searchFallbacks, MonoStringToCpp(defaultValue)));
}
void Material_SetOverrideTag(MonoObject* self, MonoString* tag, MonoString* value)
{
    Self(self).SetOverrideTag(MonoStringToCpp(tag), MonoStringToCpp(value));
}

void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    // Start and end are both resolved before self, and each raises when it is missing, so the
    // target is not changed unless both sources exist. The factor t is handed on as given, with no
    // clamping here.
    Material& from = ResolveEngineObjectOrRaise<Material>(start);
    Material& to = ResolveEngineObjectOrRaise<Material>(end);
    Self(self).LerpPropertiesFrom(from, to, t);
}

int Material_get_passCount(MonoObject* self)
{
    return Self(self).GetPassCount();
}

bool Material_SetPass(MonoObject* self, int pass)
{
    Material& material = Self(self);
    const int passCount = material.GetPassCount();
    // Valid indices run from 0 to passCount - 1: with two passes, 0 and 1 go on, while -1 and 2
    // are reported and give false. Neither this exit nor the quality one below touches the
    // recorded shader and channels, so those of the preceding call stay in force.
    if (pass < 0 || pass >= passCount)
    {
        // The formatted text is a temporary that lives until the end of the whole statement, so
        // the pointer from c_str is valid for the duration of the logging call.
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                           material.GetName(), passCount)
                        .c_str());
        return false;
    }
    // A pass the current quality level leaves out (soft vegetation off) is not drawn.
    if (!CheckShouldRenderPass(pass, material))
        return false;
    // This shader and the channels below are the state that ScriptingCurrentShader and
    // ScriptingCurrentChannels hand out later. They describe one pass together, so a change here
    // has to keep them in step.
    s_ScriptingCurrentShader = material.GetShaderPPtr();
    // The shared binding, which the shader sets to null when it destroys the pass it points into.
    s_ScriptingCurrentChannels = material.SetPassSlow(pass, GetDefaultPassContext(), 0, true);
    // Null channels mean that the pass was not set. The script gets false, although the shader
    // recorded above has already been replaced.
    return s_ScriptingCurrentChannels != nullptr;
}

MonoString* Material_GetPassName(MonoObject* self, int pass)
{
    return MonoStringNew(Self(self).GetPassName(pass));
}
int Material_FindPass(MonoObject* self, MonoString* name)
{
    // Resolved first, so a bad self raises before the name is converted. The converted string is a
    // temporary that outlives the search below, so its pointer must not be kept beyond that.
    Material& material = Self(self);
    return material.FindPass(MonoStringToCpp(name).c_str());
}
int Material_get_renderQueue(MonoObject* self)
{
    // Reading asks for the queue actually in effect, whereas the setter below writes the custom
    // one; the pair is not a plain stored field.
    return Self(self).GetActualRenderQueue();
}
void Material_set_renderQueue(MonoObject* self, int queue)
{
    Self(self).SetCustomRenderQueue(queue);
}

// A material made for a script: connected to its wrapper, then given its property drawers.
void ConnectCreatedMaterial(MonoObject* wrapper, Material* material)
{
    // When creation fails, the wrapper simply stays unconnected and no drawers are applied.
    if (material == nullptr)
        return;
    Scripting::ConnectScriptingWrapperToObject(wrapper, material);
    material->ApplyMaterialPropertyDrawers();
}

void Material_Internal_CreateWithShader(MonoObject* wrapper, MonoObject* shader)
{
    // The shader must exist: it is dereferenced by the creation call, so a missing one raises
    // before any material is made.
    ConnectCreatedMaterial(wrapper, Material::CreateMaterial(ResolveEngineObjectOrRaise<Shader>(shader), 0));
}

// The contents are not read: the material gets the default shader (a player without its built-in
// resources has none, and raises as for a missing shader).
void Material_Internal_CreateWithString(MonoObject* wrapper, MonoString*)
{
    // Logged on each call, but not fatal: the script still receives a usable material when a
    // default shader is available.
    ErrorString("Trying to create a material from string - this is no longer supported.");
    Shader* shader = Shader::GetDefault();
    // The raise has to leave this function, because the shader is dereferenced right after it.
    if (shader == nullptr)
        Scripting::RaiseNullExceptionObject(nullptr);
    ConnectCreatedMaterial(wrapper, Material::CreateMaterial(*shader, 0));
}

void Material_Internal_CreateWithMaterial(MonoObject* wrapper, MonoObject* source)
{
    // The source is resolved as a material, which picks the creation overload that starts from an
    // existing material instead of a shader.
    ConnectCreatedMaterial(wrapper, Material::CreateMaterial(ResolveEngineObjectOrRaise<Material>(source), 0));
}

void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* source)
{
    Material* from = NativeOf<Material>(source);
    // Unlike the creation call above, a null source is logged and the call returns normally,
    // leaving the target as it was. This test comes before self is resolved, so with a null source
    // self is not looked at.
    if (from == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    Self(self).CopyPropertiesFromMaterial(*from);
}

void Material_EnableKeyword(MonoObject* self, MonoString* name)
{
    Self(self).EnableKeyword(MonoStringToCpp(name));
}
void Material_DisableKeyword(MonoObject* self, MonoString* name)
{
    Self(self).DisableKeyword(MonoStringToCpp(name));
}
bool Material_IsKeywordEnabled(MonoObject* self, MonoString* name)
{
    Material& material = Self(self);
    // The temporary string lasts until the query has returned, which is long enough for the
    // borrowed pointer.
    return material.IsKeywordEnabled(MonoStringToCpp(name).c_str());
}
MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    // The names are gathered natively first because the managed array needs its final size when it
    // is created. A material without keywords gives an array of length zero, not null.
    std::vector<std::string> names;
    Self(self).GetShaderKeywordNames(names);
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    // Each slot receives a reference to a newly made managed string. The length is passed
    // explicitly, so making the string does not depend on a terminator.
    for (size_t i = 0; i < names.size(); ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
            reinterpret_cast<MonoObject*>(MonoStringNewLength(names[i].c_str(), int(names[i].size())));
    return array;
}
void Material_set_shaderKeywords(MonoObject* self, MonoArray* names)
{
    Material& material = Self(self);
    // Two conversions are needed because the script helper fills engine strings while the material
    // takes standard ones. Sizes are carried along in the second step, so the text is copied at
    // its full length.
    std::vector<core::string> converted;
    StringScriptingToVector(names, converted);
    std::vector<std::string> keywords;
    keywords.reserve(converted.size());
    for (const core::string& name : converted)
        keywords.emplace_back(name.c_str(), name.size());
    // The whole list is handed over in one call, in the order of the script's array, instead of
    // switching keywords one at a time.
    material.SetShaderKeywordNames(keywords);
}
int Material_get_globalIlluminationFlags(MonoObject* self)
{
    // The flags are unsigned natively and signed in the script; the casts here and in the setter
    // keep the bits, so -1 from a script becomes 0xFFFFFFFF and reads back as -1.
    return int(Self(self).GetGlobalIlluminationFlags());
}
void Material_set_globalIlluminationFlags(MonoObject* self, int flags)
{
    Self(self).SetGlobalIlluminationFlags(uint32_t(flags));
}

// Erases a function's type so that calls with different signatures fit into one table. From then
// on the compiler cannot compare a signature with its managed declaration; that match has to be
// kept by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Names are paired with functions by position: entry i here belongs to entry i of the table below.
// Insert, remove or move an entry in both tables at the same index, and keep the null last.
const char* const s_Material_IcallNames[] = {"TavloEngine.Material::get_shader",
                                             "TavloEngine.Material::set_shader",
                                             "TavloEngine.Material::INTERNAL_CALL_SetColor",
                                             "TavloEngine.Material::INTERNAL_CALL_GetColor",
                                             "TavloEngine.Material::SetTexture",
                                             "TavloEngine.Material::GetTexture",
                                             "TavloEngine.Material::Internal_GetTextureScaleAndOffset",
                                             "TavloEngine.Material::INTERNAL_CALL_SetTextureOffset",
                                             "TavloEngine.Material::INTERNAL_CALL_SetTextureScale",
                                             "TavloEngine.Material::INTERNAL_CALL_SetMatrix",
                                             "TavloEngine.Material::INTERNAL_CALL_GetMatrix",
                                             "TavloEngine.Material::SetFloat",
                                             "TavloEngine.Material::GetFloat",
                                             "TavloEngine.Material::SetFloatArrayImplList",
                                             "TavloEngine.Material::SetFloatArrayImpl",
                                             "TavloEngine.Material::SetVectorArrayImplList",
                                             "TavloEngine.Material::SetVectorArrayImpl",
                                             "TavloEngine.Material::SetColorArrayImplList",
                                             "TavloEngine.Material::SetColorArrayImpl",
                                             "TavloEngine.Material::SetMatrixArrayImplList",
                                             "TavloEngine.Material::SetMatrixArrayImpl",
                                             "TavloEngine.Material::GetFloatArrayImplList",
                                             "TavloEngine.Material::GetFloatArrayImpl",
                                             "TavloEngine.Material::GetVectorArrayImplList",
                                             "TavloEngine.Material::GetVectorArrayImpl",
                                             "TavloEngine.Material::GetColorArrayImplList",
                                             "TavloEngine.Material::GetColorArrayImpl",
                                             "TavloEngine.Material::GetMatrixArrayImplList",
                                             "TavloEngine.Material::GetMatrixArrayImpl",
                                             "TavloEngine.Material::SetBuffer",
                                             "TavloEngine.Material::HasProperty",
                                             "TavloEngine.Material::GetTag",
                                             "TavloEngine.Material::SetOverrideTag",
                                             "TavloEngine.Material::Lerp",
                                             "TavloEngine.Material::get_passCount",
                                             "TavloEngine.Material::SetPass",
                                             "TavloEngine.Material::GetPassName",
                                             "TavloEngine.Material::FindPass",
                                             "TavloEngine.Material::get_renderQueue",
                                             "TavloEngine.Material::set_renderQueue",
                                             "TavloEngine.Material::Internal_CreateWithString",
                                             "TavloEngine.Material::Internal_CreateWithShader",
                                             "TavloEngine.Material::Internal_CreateWithMaterial",
                                             "TavloEngine.Material::CopyPropertiesFromMaterial",
                                             "TavloEngine.Material::EnableKeyword",
                                             "TavloEngine.Material::DisableKeyword",
                                             "TavloEngine.Material::IsKeywordEnabled",
                                             "TavloEngine.Material::get_shaderKeywords",
                                             "TavloEngine.Material::set_shaderKeywords",
                                             "TavloEngine.Material::get_globalIlluminationFlags",
                                             "TavloEngine.Material::set_globalIlluminationFlags",
                                             nullptr};

// The colour array setters have no functions of their own: their two positions repeat the vector
// setters. The colour getters do have their own, since reading has to pass a different flag.
const void* const s_Material_IcallFuncs[] = {F_(&Material_get_shader),
                                             F_(&Material_set_shader),
                                             F_(&Material_INTERNAL_CALL_SetColor),
                                             F_(&Material_INTERNAL_CALL_GetColor),
                                             F_(&Material_SetTexture),
                                             F_(&Material_GetTexture),
                                             F_(&Material_Internal_GetTextureScaleAndOffset),
                                             F_(&Material_INTERNAL_CALL_SetTextureOffset),
                                             F_(&Material_INTERNAL_CALL_SetTextureScale),
                                             F_(&Material_INTERNAL_CALL_SetMatrix),
                                             F_(&Material_INTERNAL_CALL_GetMatrix),
                                             F_(&Material_SetFloat),
                                             F_(&Material_GetFloat),
                                             F_(&Material_SetFloatArrayImplList),
                                             F_(&Material_SetFloatArrayImpl),
                                             F_(&Material_SetVectorArrayImplList),
                                             F_(&Material_SetVectorArrayImpl),
                                             F_(&Material_SetVectorArrayImplList),
                                             F_(&Material_SetVectorArrayImpl),
                                             F_(&Material_SetMatrixArrayImplList),
                                             F_(&Material_SetMatrixArrayImpl),
                                             F_(&Material_GetFloatArrayImplList),
                                             F_(&Material_GetFloatArrayImpl),
                                             F_(&Material_GetVectorArrayImplList),
                                             F_(&Material_GetVectorArrayImpl),
                                             F_(&Material_GetColorArrayImplList),
                                             F_(&Material_GetColorArrayImpl),
                                             F_(&Material_GetMatrixArrayImplList),
                                             F_(&Material_GetMatrixArrayImpl),
                                             F_(&Material_SetBuffer),
                                             F_(&Material_HasProperty),
                                             F_(&Material_GetTag),
                                             F_(&Material_SetOverrideTag),
                                             F_(&Material_Lerp),
                                             F_(&Material_get_passCount),
                                             F_(&Material_SetPass),
                                             F_(&Material_GetPassName),
                                             F_(&Material_FindPass),
                                             F_(&Material_get_renderQueue),
                                             F_(&Material_set_renderQueue),
                                             F_(&Material_Internal_CreateWithString),
                                             F_(&Material_Internal_CreateWithShader),
                                             F_(&Material_Internal_CreateWithMaterial),
                                             F_(&Material_CopyPropertiesFromMaterial),
                                             F_(&Material_EnableKeyword),
                                             F_(&Material_DisableKeyword),
                                             F_(&Material_IsKeywordEnabled),
                                             F_(&Material_get_shaderKeywords),
                                             F_(&Material_set_shaderKeywords),
                                             F_(&Material_get_globalIlluminationFlags),
                                             F_(&Material_set_globalIlluminationFlags),
                                             nullptr};
// Both tables hold pointers of one size, so equal byte sizes mean equal lengths. The check catches
// a missing entry but not two entries that have been swapped.
static_assert(sizeof(s_Material_IcallNames) == sizeof(s_Material_IcallFuncs), "one function per name");
// Catches an entry added to or dropped from both tables at once, which the check above would let
// through. Update the number along with the tables.
static_assert(sizeof(s_Material_IcallNames) / sizeof(s_Material_IcallNames[0]) == 52, "51 calls and the closing null");
} // namespace

// Gives code outside this unit the shader recorded by the last SetPass call that got past its
// range and quality tests.
int ScriptingCurrentShader()
{
    return s_ScriptingCurrentShader;
}

// The pointer is borrowed and may be null, either because setting the pass failed or because the
// shader has since cleared it. Fetch it again for each use and test it, instead of keeping a copy.
const ChannelAssigns* ScriptingCurrentChannels()
{
    return s_ScriptingCurrentChannels;
}

// Hands over both tables without a count; the closing nulls mark where they end. A script can
// reach these calls only after this has run.
void RegisterMaterialInternalCalls()
{
    RegisterInternalCallArrays(s_Material_IcallNames, s_Material_IcallFuncs);
}
