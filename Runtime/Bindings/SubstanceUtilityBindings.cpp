// Internal calls of TavloEngine.ProceduralMaterial and TavloEngine.ProceduralTexture. Every call that
// changes a material first refuses a frozen one (naming the material and the call); descriptions of
// the inputs become managed description objects; generated textures come back as an array of the
// texture class.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"

namespace
{
// Gives scripts the inputs, settings and generated textures of a procedural material. Reads
// resolve the wrapper through Self and work on a frozen material too; changes go through Guarded,
// which runs the frozen check under the call's name before handing out the material. Input names
// arrive as managed strings and are converted on each call, and input descriptions are built field
// by field on new managed objects. Calls on a procedural texture use their own resolver. One macro
// list produces both the name table and the function table, so the two cannot drift apart.
ProceduralMaterial& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<ProceduralMaterial>(self);
}

// Resolves, refuses a frozen material, then resolves again for the change.
ProceduralMaterial& Guarded(MonoObject* self, const char* call)
{
    Self(self).ThrowOrWarnIfMaterialIsFrozen(call);
    return Self(self);
}

std::string Name(MonoString* name)
{
    return MonoStringToCpp(name);
}

// Elements are references, hence the pointer size, and each new string is stored through the
// scripting layer's setter instead of a raw write. An empty list asks for an array of length 0, so
// scripts get an empty array for an input without options.
MonoArray* StringArray(const std::vector<std::string>& texts)
{
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        Scripting::SetScriptingArrayStringElementImpl(array, int(i), MonoStringNew(texts[i]));
    return array;
}

// Copies raw bytes to the field's offset inside the managed object. The size must match the
// managed field exactly, or the copy would run into its neighbour. Meant for plain values alone:
// references need SetReference. A name the class does not have is skipped silently.
void SetField(MonoObject* object, MonoClass* klass, const char* name, const void* value, size_t size)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field != nullptr)
        memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value, size);
}

// Finds the field like SetField, but stores through the garbage collector's write barrier. A plain
// memcpy of a reference would hide it from a generational collector, which could then free or move
// the string or array while the object still points to it.
void SetReference(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field != nullptr)
        scripting_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + scripting_field_get_offset(field),
                                            static_cast<MonoObject*>(value));
}

// Fills one managed description from one native input. The quoted names must match the managed
// class's fields; a field renamed there would simply keep its default value, as the setters skip
// unknown names.
MonoObject* ProceduralPropertyDescriptionToMono(const SubstanceInput& input, MonoClass* klass)
{
    MonoObject* description = scripting_object_new(klass);
    SetReference(description, klass, "name", MonoStringNew(input.name));
    SetReference(description, klass, "label", MonoStringNew(input.label));
    SetReference(description, klass, "group", MonoStringNew(input.group));
    // Copied into a 32-bit local so that the four bytes written below match the managed field
    // whatever the native type of the input's own member is.
    const int32_t type = input.type;
    // Brought down to exactly 0 or 1, because the managed bool is a single byte and the raw masked
    // flag could be another value.
    const uint8_t hasRange = (input.flags & SubstanceInput::kHasRange) != 0 ? 1 : 0;
    SetField(description, klass, "type", &type, sizeof(type));
    SetField(description, klass, "hasRange", &hasRange, sizeof(hasRange));
    // The limits and the step are written whether or not the input has a range, so it is hasRange
    // that tells scripts if they count.
    SetField(description, klass, "minimum", &input.minimum, sizeof(float));
    SetField(description, klass, "maximum", &input.maximum, sizeof(float));
    SetField(description, klass, "step", &input.step, sizeof(float));
    SetReference(description, klass, "enumOptions", StringArray(input.GetEnumOptions()));
    SetReference(description, klass, "componentLabels", StringArray(input.GetComponentLabels()));
    return description;
}

// The same class serves for the array and for its elements, and element i describes input i.
// Reading the descriptions needs no frozen check.
MonoArray* ProceduralMaterial_GetProceduralPropertyDescriptions(MonoObject* self)
{
    ProceduralMaterial& material = Self(self);
    MonoClass* klass = GetCoreScriptingClasses().proceduralPropertyDescription;
    const std::vector<SubstanceInput>& inputs = material.GetInputs();
    // The descriptions are objects, so the array holds references and its element size is that of
    // a pointer.
    MonoArray* array = scripting_array_new(klass, sizeof(void*), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i),
                                                      ProceduralPropertyDescriptionToMono(inputs[i], klass));
    return array;
}

// This and the other reads by name go through Self alone, so they still answer once the material
// is frozen.
bool ProceduralMaterial_HasProceduralProperty(MonoObject* self, MonoString* name)
{
    return Self(self).HasSubstanceProperty(Name(name));
}
bool ProceduralMaterial_GetProceduralBoolean(MonoObject* self, MonoString* name)
{
    return Self(self).GetSubstanceBoolean(Name(name));
}
bool ProceduralMaterial_IsProceduralPropertyVisible(MonoObject* self, MonoString* name)
{
    return Self(self).IsProceduralInputVisible(Name(name));
}
// The literal is the name the frozen check is given; it follows the script-side method, so a new
// setter should pass its own.
void ProceduralMaterial_SetProceduralBoolean(MonoObject* self, MonoString* name, bool value)
{
    Guarded(self, "SetProceduralBoolean").SetSubstanceBoolean(Name(name), value);
}
float ProceduralMaterial_GetProceduralFloat(MonoObject* self, MonoString* name)
{
    return Self(self).GetSubstanceFloat(Name(name));
}
void ProceduralMaterial_SetProceduralFloat(MonoObject* self, MonoString* name, float value)
{
    Guarded(self, "SetProceduralFloat").SetSubstanceFloat(Name(name), value);
}
// The vector is returned through the pointer. It is read into a local first, so a raise while
// resolving the material leaves the caller's value as it was.
void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector(MonoObject* self, MonoString* name, Vector4f* value)
{
    const Vector4f result = Self(self).GetSubstanceVector(Name(name));
    *value = result;
}
void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector(MonoObject* self, MonoString* name, Vector4f* value)
{
    Guarded(self, "SetProceduralVector").SetSubstanceVector(Name(name), *value);
}
void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor(MonoObject* self, MonoString* name, ColorRGBAf* value)
{
    const ColorRGBAf result = Self(self).GetSubstanceColor(Name(name));
    *value = result;
}
void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor(MonoObject* self, MonoString* name, ColorRGBAf* value)
{
    Guarded(self, "SetProceduralColor").SetSubstanceColor(Name(name), *value);
}
int ProceduralMaterial_GetProceduralEnum(MonoObject* self, MonoString* name)
{
    return Self(self).GetSubstanceEnum(Name(name));
}
void ProceduralMaterial_SetProceduralEnum(MonoObject* self, MonoString* name, int value)
{
    Guarded(self, "SetProceduralEnum").SetSubstanceEnum(Name(name), value);
}
// Returns the texture assigned to an input, unlike GetGeneratedTexture below, which looks among
// the outputs.
MonoObject* ProceduralMaterial_GetProceduralTexture(MonoObject* self, MonoString* name)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetSubstanceTexture(Name(name)));
}
void ProceduralMaterial_SetProceduralTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    // Taken into a local first, so the frozen check is over before the name is converted and the
    // texture unwrapped.
    ProceduralMaterial& material = Guarded(self, "SetProceduralTexture");
    material.SetSubstanceTexture(Name(name),
                                 static_cast<Texture*>(Scripting::GetCachedPtrFromScriptingWrapper(texture)));
}
bool ProceduralMaterial_IsProceduralPropertyCached(MonoObject* self, MonoString* name)
{
    return Self(self).IsSubstancePropertyCached(Name(name));
}
void ProceduralMaterial_CacheProceduralProperty(MonoObject* self, MonoString* name, bool value)
{
    Guarded(self, "CacheProceduralProperty").CacheSubstanceProperty(Name(name), value);
}
void ProceduralMaterial_ClearCache(MonoObject* self)
{
    Guarded(self, "ClearCache").ClearCache();
}
// The budget lives in the substance data. A material that has none answers 4 instead of failing.
int ProceduralMaterial_get_cacheSize(MonoObject* self)
{
    const SubstanceData* data = Self(self).GetSubstanceData();
    return data != nullptr ? data->m_MemoryBudget : 4;
}
void ProceduralMaterial_set_cacheSize(MonoObject* self, int size)
{
    // The frozen check runs even when there is no substance data; after it, a material without
    // data ignores the new size, and the getter goes on answering 4. With data, the size goes
    // through its setter and is not written to the field directly.
    if (SubstanceData* data = Guarded(self, "cacheSize").GetSubstanceData())
        data->SetProceduralMemoryBudget(size);
}
int ProceduralMaterial_get_animationUpdateRate(MonoObject* self)
{
    return Self(self).m_AnimationUpdateRate;
}
// Writes the field directly, after the frozen check; the rate is stored as given and takes no
// other step here.
void ProceduralMaterial_set_animationUpdateRate(MonoObject* self, int rate)
{
    Guarded(self, "animationUpdateRate").m_AnimationUpdateRate = rate;
}
// Guarded like the setters, although it takes no value, since a rebuild changes the material's
// textures.
void ProceduralMaterial_RebuildTextures(MonoObject* self)
{
    Guarded(self, "RebuildTextures").RebuildTextures();
}
void ProceduralMaterial_RebuildTexturesImmediately(MonoObject* self)
{
    Guarded(self, "RebuildTexturesImmediately").RebuildTexturesImmediately();
}
bool ProceduralMaterial_get_isProcessing(MonoObject* self)
{
    return Self(self).IsProcessing();
}
// Takes no material: the call is static on both sides and is not limited to the one a script
// holds, so there is no wrapper to resolve and no frozen check.
void ProceduralMaterial_StopRebuilds()
{
    ProceduralMaterial::StopProcessing(false);
}
bool ProceduralMaterial_get_isCachedDataAvailable(MonoObject* self)
{
    return Self(self).IsCachedDataAvailable();
}
// True when either source says so: the generate-at-load flag, or a loading behaviour other than
// the two do-nothing ones. A material set to bake and keep therefore answers true even with the
// flag clear.
bool ProceduralMaterial_get_isLoadTimeGenerated(MonoObject* self)
{
    const ProceduralMaterial& material = Self(self);
    return (material.m_Flags & ProceduralMaterial::kGenerateAtLoad) != 0 ||
           (material.m_LoadingBehavior != kProceduralDoNothing &&
            material.m_LoadingBehavior != kProceduralDoNothingAndCache);
}
// Replaces the loading behaviour outright, so a finer setting is lost: a material on
// kProceduralBakeAndKeep that is set to true ends up on kProceduralGenerate, and one on
// kProceduralDoNothingAndCache set to false ends up on kProceduralDoNothing.
void ProceduralMaterial_set_isLoadTimeGenerated(MonoObject* self, bool generated)
{
    Guarded(self, "isLoadTimeGenerated").m_LoadingBehavior = generated ? kProceduralGenerate : kProceduralDoNothing;
}
// Hands out the full behaviour value, of which isLoadTimeGenerated shows just a yes or no.
int ProceduralMaterial_get_loadingBehavior(MonoObject* self)
{
    return Self(self).m_LoadingBehavior;
}
bool ProceduralMaterial_get_isSupported()
{
    return IsSubstanceSupported();
}
int ProceduralMaterial_get_substanceProcessorUsage()
{
    return ProceduralMaterial::GetProceduralProcessorUsage();
}
// A setting of the class and not of one material, so no frozen check applies.
void ProceduralMaterial_set_substanceProcessorUsage(int usage)
{
    ProceduralMaterial::SetProceduralProcessorUsage(usage);
}
MonoString* ProceduralMaterial_get_preset(MonoObject* self)
{
    return MonoStringNew(Self(self).GetPreset());
}
// The frozen check is given SetPreset here and not the property's name, unlike the other property
// setters.
void ProceduralMaterial_set_preset(MonoObject* self, MonoString* preset)
{
    Guarded(self, "SetPreset").SetPreset(Name(preset));
}
// One wrapper per entry of the generated texture data, in the same order. The array is created for
// the wrapper class of Texture, the base type, so scripts receive a Texture array whose elements
// are procedural textures. A material without outputs gives a count of 0.
MonoArray* ProceduralMaterial_GetGeneratedTextures(MonoObject* self)
{
    std::vector<MonoObject*> wrappers;
    for (const ProceduralTextureData& data : Self(self).GetGeneratedTextureData())
        wrappers.push_back(Scripting::ScriptingWrapperFor(data.GetProceduralTexture()));
    return Scripting::CreateScriptingArrayFromScriptingObjects(
        wrappers.data(), int(wrappers.size()), Scripting::ScriptingWrapperClassForNativeType(TypeOf<Texture>()));
}
MonoObject* ProceduralMaterial_GetGeneratedTexture(MonoObject* self, MonoString* name)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetGeneratedTexture(Name(name)));
}
bool ProceduralMaterial_get_isReadable(MonoObject* self)
{
    return (Self(self).m_Flags & ProceduralMaterial::kReadable) != 0;
}
// Changes a single bit of a word that also carries the frozen and generate-at-load flags, so it is
// set with OR and cleared with the inverted mask. Assigning the word would wipe those flags. The
// cast makes the inversion a 32-bit unsigned one, matching the mask to the flags.
void ProceduralMaterial_set_isReadable(MonoObject* self, bool readable)
{
    ProceduralMaterial& material = Guarded(self, "isReadable");
    if (readable)
        material.m_Flags |= ProceduralMaterial::kReadable;
    else
        material.m_Flags &= ~uint32_t(ProceduralMaterial::kReadable);
}
// Goes through Self and not Guarded, so calling it on a material that is already frozen reaches
// the material without the frozen check.
void ProceduralMaterial_FreezeAndReleaseSourceData(MonoObject* self)
{
    Self(self).FreezeAndReleaseSourceData();
}
bool ProceduralMaterial_get_isFrozen(MonoObject* self)
{
    return (Self(self).m_Flags & ProceduralMaterial::kFrozen) != 0;
}

// ---- TavloEngine.ProceduralTexture

ProceduralTexture& SelfTexture(MonoObject* self)
{
    // A second resolver under its own name, because Self in this group is tied to
    // ProceduralMaterial and the return type alone cannot tell two overloads apart.
    return ResolveEngineObjectOrRaise<ProceduralTexture>(self);
}

int ProceduralTexture_GetProceduralOutputType(MonoObject* self)
{
    return SelfTexture(self).m_Type;
}
MonoObject* ProceduralTexture_GetProceduralMaterial(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfTexture(self).GetProceduralMaterial());
}
// Alpha sources 0 and 1 count as having alpha; any other value, such as 2, answers false.
bool ProceduralTexture_get_hasAlpha(MonoObject* self)
{
    const int format = SelfTexture(self).m_AlphaSource;
    return format == 0 || format == 1;
}
// Any state other than kGenerated answers false.
bool ProceduralTexture_HasBeenGenerated(MonoObject* self)
{
    return SelfTexture(self).m_GenerationState == ProceduralTexture::kGenerated;
}
// The answer depends on the owning material. With one of the two baking behaviours it is the
// format stored in the texture's parameters; with any other behaviour, or with no material at all,
// it is the runtime format.
int ProceduralTexture_get_format(MonoObject* self)
{
    const ProceduralTexture& texture = SelfTexture(self);
    const ProceduralMaterial* material = texture.GetProceduralMaterial();
    if (material != nullptr && (material->m_LoadingBehavior == kProceduralBakeAndKeep ||
                                material->m_LoadingBehavior == kProceduralBakeAndDiscard))
        return texture.m_TextureParameters.textureFormat;
    return texture.m_RuntimeFormat;
}
// The whole texture, whatever block was asked for.
MonoArray* ProceduralTexture_GetPixels32(MonoObject* self, int, int, int, int)
{
    const ProceduralTexture& texture = SelfTexture(self);
    // Both sides are raised to at least 1, so the array has an element 0 whose address can be
    // taken below. A texture of 0x0 gives one pixel, and one of 256x128 gives 32768.
    const int width = texture.GetDataWidth() > 1 ? texture.GetDataWidth() : 1;
    const int height = texture.GetDataHeight() > 1 ? texture.GetDataHeight() : 1;
    // The sides are widened before the multiplication: 65536 x 65536 is 4294967296, which does not
    // fit a 32-bit int.
    MonoArray* array =
        scripting_array_new(GetCoreScriptingClasses().color32, sizeof(ColorRGBA32), uint64_t(width) * uint64_t(height));
    // Pixels are written straight into the managed array's memory, which works because the
    // elements are colour values stored in place, not references.
    texture.GetPixels32(0, 0, width, height,
                        static_cast<ColorRGBA32*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBA32))));
    return array;
}

// Deduces the signature of the function it is given, so calls with different parameters can share
// one table of untyped pointers.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// The single list of calls, expanded once for names and once for functions. A new call needs one
// line here, a function named class_method above, and the count in the assert below raised by one.
// A line other than the last must end in a backslash, or the list stops there.
#define SUBSTANCE_CALLS(X)                                                                                             \
    X(ProceduralMaterial, GetProceduralPropertyDescriptions)                                                           \
    X(ProceduralMaterial, HasProceduralProperty)                                                                       \
    X(ProceduralMaterial, GetProceduralBoolean)                                                                        \
    X(ProceduralMaterial, IsProceduralPropertyVisible)                                                                 \
    X(ProceduralMaterial, SetProceduralBoolean)                                                                        \
    X(ProceduralMaterial, GetProceduralFloat)                                                                          \
    X(ProceduralMaterial, SetProceduralFloat)                                                                          \
    X(ProceduralMaterial, INTERNAL_CALL_GetProceduralVector)                                                           \
    X(ProceduralMaterial, INTERNAL_CALL_SetProceduralVector)                                                           \
    X(ProceduralMaterial, INTERNAL_CALL_GetProceduralColor)                                                            \
    X(ProceduralMaterial, INTERNAL_CALL_SetProceduralColor)                                                            \
    X(ProceduralMaterial, GetProceduralEnum)                                                                           \
    X(ProceduralMaterial, SetProceduralEnum)                                                                           \
    X(ProceduralMaterial, GetProceduralTexture)                                                                        \
    X(ProceduralMaterial, SetProceduralTexture)                                                                        \
    X(ProceduralMaterial, IsProceduralPropertyCached)                                                                  \
    X(ProceduralMaterial, CacheProceduralProperty)                                                                     \
    X(ProceduralMaterial, ClearCache)                                                                                  \
    X(ProceduralMaterial, get_cacheSize)                                                                               \
    X(ProceduralMaterial, set_cacheSize)                                                                               \
    X(ProceduralMaterial, get_animationUpdateRate)                                                                     \
    X(ProceduralMaterial, set_animationUpdateRate)                                                                     \
    X(ProceduralMaterial, RebuildTextures)                                                                             \
    X(ProceduralMaterial, RebuildTexturesImmediately)                                                                  \
    X(ProceduralMaterial, get_isProcessing)                                                                            \
    X(ProceduralMaterial, StopRebuilds)                                                                                \
    X(ProceduralMaterial, get_isCachedDataAvailable)                                                                   \
    X(ProceduralMaterial, get_isLoadTimeGenerated)                                                                     \
    X(ProceduralMaterial, set_isLoadTimeGenerated)                                                                     \
    X(ProceduralMaterial, get_loadingBehavior)                                                                         \
    X(ProceduralMaterial, get_isSupported)                                                                             \
    X(ProceduralMaterial, get_substanceProcessorUsage)                                                                 \
    X(ProceduralMaterial, set_substanceProcessorUsage)                                                                 \
    X(ProceduralMaterial, get_preset)                                                                                  \
    X(ProceduralMaterial, set_preset)                                                                                  \
    X(ProceduralMaterial, GetGeneratedTextures)                                                                        \
    X(ProceduralMaterial, GetGeneratedTexture)                                                                         \
    X(ProceduralMaterial, get_isReadable)                                                                              \
    X(ProceduralMaterial, set_isReadable)                                                                              \
    X(ProceduralMaterial, FreezeAndReleaseSourceData)                                                                  \
    X(ProceduralMaterial, get_isFrozen)                                                                                \
    X(ProceduralTexture, GetProceduralOutputType)                                                                      \
    X(ProceduralTexture, GetProceduralMaterial)                                                                        \
    X(ProceduralTexture, get_hasAlpha)                                                                                 \
    X(ProceduralTexture, HasBeenGenerated)                                                                             \
    X(ProceduralTexture, get_format)                                                                                   \
    X(ProceduralTexture, GetPixels32)

// Joins the pieces into one literal: ProceduralMaterial with ClearCache gives
// TavloEngine.ProceduralMaterial::ClearCache. The trailing comma belongs to the macro, so the list
// itself needs none.
#define SUBSTANCE_NAME(klass, method) "TavloEngine." #klass "::" #method,
// Pastes class and method with an underscore, so ProceduralMaterial with ClearCache gives the
// address of ProceduralMaterial_ClearCache. A missing or misspelt function therefore fails to
// compile.
#define SUBSTANCE_FUNCTION(klass, method) F_(&klass##_##method),
// The null after the expansion closes the table; without it nothing would mark the end.
const char* const s_SubstanceUtility_IcallNames[] = {SUBSTANCE_CALLS(SUBSTANCE_NAME) nullptr};
const void* const s_SubstanceUtility_IcallFuncs[] = {SUBSTANCE_CALLS(SUBSTANCE_FUNCTION) nullptr};
#undef SUBSTANCE_NAME
#undef SUBSTANCE_FUNCTION
// Holds as long as both tables are expanded from the same list and both end in a null.
static_assert(sizeof(s_SubstanceUtility_IcallNames) == sizeof(s_SubstanceUtility_IcallFuncs), "one function per name");
// Catches what the comparison above cannot, a line dropped from or added to the shared list, since
// both tables would then change together: 41 material calls, 6 texture calls and the null make 48.
static_assert(sizeof(s_SubstanceUtility_IcallNames) / sizeof(s_SubstanceUtility_IcallNames[0]) == 48,
              "47 calls and the closing null");
} // namespace

// Name i is registered with function i, an order both tables take from the shared list.
void RegisterSubstanceUtilityInternalCalls()
{
    RegisterInternalCallArrays(s_SubstanceUtility_IcallNames, s_SubstanceUtility_IcallFuncs);
}
