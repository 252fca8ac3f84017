// Internal calls of TavloEngine.Gradient (the native gradient behind each wrapper),
// TavloEngine.ColorUtility (colour texts) and TavloEngine.Rendering.SphericalHarmonicsL2 (a probe
// value changed in place).
#include <cstring>
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// The managed key structs are copied raw, so their layouts must stay those of the native keys.
static_assert(sizeof(Gradient::ColorKey) == 20, "GradientColorKey is four colour floats and a time");
static_assert(sizeof(Gradient::AlphaKey) == 8, "GradientAlphaKey is an alpha and a time");

// Plain x, y, z floats, as a script's Vector3 arrives by pointer. It is only read here, and
// widened to four components before it reaches the native maths.
struct ScriptingVector3
{
    float x, y, z;
};

// Raising unwinds past the caller's frame: callers resolve before they make anything to destroy.
Gradient& SelfGradient(MonoObject* self)
{
    // A wrapper without a native gradient ends in a managed exception, so the callers can use the
    // returned reference without a test of their own.
    Gradient* gradient = GetNativeValue<Gradient>(self);
    if (gradient == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *gradient;
}

// A script-given key array copied into out; a null or over-long array is logged and refused.
template<class Key>
bool ConvertKeys(MonoArray* array, const char* kindName, const char* limitName, Key (&out)[Gradient::kMaxNumKeys],
                 int& count)
{
    // On either refusal neither out nor count is written, so callers must return on false instead
    // of going on with their buffers.
    if (array == nullptr)
    {
        ErrorString(Format("SetKeys: Invalid input %s array", kindName).c_str());
        return false;
    }
    // The length stays unsigned until it has been compared with the capacity of out. That
    // comparison is what bounds the copy below, and it also makes the later cast to int lossless.
    const uint32_t length = scripting_array_length_safe(array);
    if (length > uint32_t(Gradient::kMaxNumKeys))
    {
        ErrorString(
            Format("Max number of %s keys is %d (given %u)", limitName, int(Gradient::kMaxNumKeys), length).c_str());
        return false;
    }
    // An empty array is valid and yields a count of 0. It has no element 0 whose address could be
    // taken, so the copy is skipped. With three colour keys the copy moves 3 * 20 = 60 bytes.
    count = int(length);
    if (count != 0)
        memcpy(static_cast<void*>(out), scripting_array_element_ptr(array, 0, int(sizeof(Key))), count * sizeof(Key));
    return true;
}

// The two names end up in different messages: the first in the one for a null array, the second in
// the one for too many keys.
bool ConvertColorKeys(MonoArray* array, Gradient::ColorKey (&out)[Gradient::kMaxNumKeys], int& count)
{
    return ConvertKeys(array, "ColorKey", "color", out, count);
}

bool ConvertAlphaKeys(MonoArray* array, Gradient::AlphaKey (&out)[Gradient::kMaxNumKeys], int& count)
{
    return ConvertKeys(array, "AlphaKey", "alpha", out, count);
}

// Divides by 255 rather than 256 so that both ends are exact: 0 gives 0.0, 51 gives 0.2 and 255
// gives 1.0.
float ByteToUnit(uint8_t value)
{
    return float(value) / 255.0f;
}

// Key times are held as 16-bit fractions of the gradient's length: 0 gives 0.0, 65535 gives 1.0,
// and 32768 gives about 0.500008, so a time read back can differ slightly from the one set.
float TimeToUnit(uint16_t value)
{
    return float(value) / 65535.0f;
}

void Gradient_CUSTOM_Init(MonoObject* self)
{
    InitNativeValue<Gradient>(self);
}

// A null wrapper is ignored here, whereas the accessors raise for one through SelfGradient.
void Gradient_CUSTOM_Cleanup(MonoObject* self)
{
    if (self != nullptr)
        CleanupNativeValue<Gradient>(self);
}

// The gradient is evaluated in 8-bit channels and then widened, so each returned channel is a
// multiple of 1/255. The output is written last and stays untouched if resolving the wrapper
// raises.
void Gradient_CUSTOM_INTERNAL_CALL_Evaluate(MonoObject* self, float time, ColorRGBAf* color)
{
    const Gradient& gradient = SelfGradient(self);
    // NaN fails both comparisons and is taken as 0.
    const float clamped = time > 0.0f ? (time < 1.0f ? time : 1.0f) : 0.0f;
    // Only mode 0 blends; a mode a script stored outside the enum steps.
    const ColorRGBA32 out =
        gradient.m_Mode == kGradientModeBlend ? gradient.EvaluateBlend(clamped) : gradient.EvaluateFixed(clamped);
    *color = ColorRGBAf(ByteToUnit(out.r), ByteToUnit(out.g), ByteToUnit(out.b), ByteToUnit(out.a));
}

// Builds a new managed array on each call, so changing the returned elements has no effect on the
// gradient until the array is assigned back.
MonoArray* Gradient_Get_Custom_PropColorKeys(MonoObject* self)
{
    const Gradient& gradient = SelfGradient(self);
    // A stored count above the capacity is read as 0, which keeps the loop inside the fixed key
    // and time arrays.
    const int count = gradient.m_NumColorKeys <= Gradient::kMaxNumKeys ? gradient.m_NumColorKeys : 0;
    MonoArray* array = NewEngineValueArray("GradientColorKey", int(sizeof(Gradient::ColorKey)), count);
    for (int i = 0; i < count; ++i)
    {
        // Colour and alpha keys share m_Keys: slot i holds the rgb of colour key i and,
        // independently, the alpha of alpha key i. The alpha found here belongs to another key, so
        // the element reports 1.0 instead.
        const ColorRGBA32 key = gradient.m_Keys[i];
        const Gradient::ColorKey element{ColorRGBAf(ByteToUnit(key.r), ByteToUnit(key.g), ByteToUnit(key.b), 1.0f),
                                         TimeToUnit(gradient.m_ColorTimes[i])};
        memcpy(scripting_array_element_ptr(array, i, int(sizeof(element))), &element, sizeof(element));
    }
    return array;
}

// The array is converted before the gradient is resolved, so a refused array leaves the existing
// keys as they were.
void Gradient_Set_Custom_PropColorKeys(MonoObject* self, MonoArray* keys)
{
    Gradient::ColorKey colorKeys[Gradient::kMaxNumKeys];
    int count = 0;
    if (!ConvertColorKeys(keys, colorKeys, count))
        return;
    SelfGradient(self).SetColorKeys(colorKeys, count);
}

// The counterpart of the colour getter: it takes only the alpha byte of each slot and pairs it
// with the separate alpha times, because alpha key i need not sit at the same time as colour key
// i.
MonoArray* Gradient_Get_Custom_PropAlphaKeys(MonoObject* self)
{
    const Gradient& gradient = SelfGradient(self);
    const int count = gradient.m_NumAlphaKeys <= Gradient::kMaxNumKeys ? gradient.m_NumAlphaKeys : 0;
    MonoArray* array = NewEngineValueArray("GradientAlphaKey", int(sizeof(Gradient::AlphaKey)), count);
    for (int i = 0; i < count; ++i)
    {
        const Gradient::AlphaKey element{ByteToUnit(gradient.m_Keys[i].a), TimeToUnit(gradient.m_AlphaTimes[i])};
        memcpy(scripting_array_element_ptr(array, i, int(sizeof(element))), &element, sizeof(element));
    }
    return array;
}

void Gradient_Set_Custom_PropAlphaKeys(MonoObject* self, MonoArray* keys)
{
    Gradient::AlphaKey alphaKeys[Gradient::kMaxNumKeys];
    int count = 0;
    if (!ConvertAlphaKeys(keys, alphaKeys, count))
        return;
    SelfGradient(self).SetAlphaKeys(alphaKeys, count);
}

int Gradient_Get_Custom_PropMode(MonoObject* self)
{
    return int(SelfGradient(self).m_Mode);
}

// The number is stored as given. Evaluation compares it only with kGradientModeBlend, so any other
// value selects the fixed path.
void Gradient_Set_Custom_PropMode(MonoObject* self, int mode)
{
    SelfGradient(self).m_Mode = GradientMode(mode);
}

// Both arrays are converted before the gradient is touched, so the change is all or nothing: a
// valid colour array followed by a refused alpha array alters neither set of keys.
void Gradient_CUSTOM_SetKeys(MonoObject* self, MonoArray* colorKeyArray, MonoArray* alphaKeyArray)
{
    Gradient::ColorKey colorKeys[Gradient::kMaxNumKeys];
    Gradient::AlphaKey alphaKeys[Gradient::kMaxNumKeys];
    int colorCount = 0, alphaCount = 0;
    if (!ConvertColorKeys(colorKeyArray, colorKeys, colorCount))
        return;
    if (!ConvertAlphaKeys(alphaKeyArray, alphaKeys, alphaCount))
        return;
    SelfGradient(self).SetKeys(colorKeys, colorCount, alphaKeys, alphaCount);
}

// A null text counts as a failed parse. The output is written in every case, so a caller that
// ignores the result still gets opaque white.
bool ColorUtility_CUSTOM_DoTryParseHtmlColor(MonoString* text, ColorRGBA32* color)
{
    ColorRGBA32 parsed(255, 255, 255, 255);
    bool ok = false;
    if (text != nullptr)
    {
        // The parser receives a pointer into this string, so the call has to stay within the
        // string's scope.
        const std::string utf8 = scripting_cpp_string_for(text);
        ok = TryParseHtmlColor(utf8.c_str(), parsed);
    }
    *color = ok ? parsed : ColorRGBA32(255, 255, 255, 255);
    return ok;
}

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* value)
{
    value->SetZero();
}

void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color,
                                                                       SphericalHarmonicsL2* value)
{
    value->AddAmbientLight(*color);
}

// The direction gets a fourth component of 0, while the colour's alpha is passed along as its
// fourth component.
void SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddDirectionalLightInternal(const ScriptingVector3* direction,
                                                                           const ColorRGBAf* color,
                                                                           SphericalHarmonicsL2* value)
{
    value->AddDirectionalLight(Vector4f(direction->x, direction->y, direction->z, 0.0f),
                               Vector4f(color->r, color->g, color->b, color->a));
}

// Casting to an untyped pointer discards the signature, so the compiler cannot compare a function
// with its managed declaration. Parameter order and types must be kept in step by hand.
void Register(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

// Managed properties are reached through their accessor methods, hence the get_ and set_ names.
// Each text must match the managed type and method exactly.
void ExportGradientBindings()
{
    Register("TavloEngine.Gradient::Init", reinterpret_cast<const void*>(&Gradient_CUSTOM_Init));
    Register("TavloEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&Gradient_CUSTOM_Cleanup));
    Register("TavloEngine.Gradient::INTERNAL_CALL_Evaluate",
             reinterpret_cast<const void*>(&Gradient_CUSTOM_INTERNAL_CALL_Evaluate));
    Register("TavloEngine.Gradient::get_colorKeys", reinterpret_cast<const void*>(&Gradient_Get_Custom_PropColorKeys));
    Register("TavloEngine.Gradient::set_colorKeys", reinterpret_cast<const void*>(&Gradient_Set_Custom_PropColorKeys));
    Register("TavloEngine.Gradient::get_alphaKeys", reinterpret_cast<const void*>(&Gradient_Get_Custom_PropAlphaKeys));
    Register("TavloEngine.Gradient::set_alphaKeys", reinterpret_cast<const void*>(&Gradient_Set_Custom_PropAlphaKeys));
    Register("TavloEngine.Gradient::get_mode", reinterpret_cast<const void*>(&Gradient_Get_Custom_PropMode));
    Register("TavloEngine.Gradient::set_mode", reinterpret_cast<const void*>(&Gradient_Set_Custom_PropMode));
    Register("TavloEngine.Gradient::SetKeys", reinterpret_cast<const void*>(&Gradient_CUSTOM_SetKeys));
}

void ExportColorUtilityBindings()
{
    Register("TavloEngine.ColorUtility::DoTryParseHtmlColor",
             reinterpret_cast<const void*>(&ColorUtility_CUSTOM_DoTryParseHtmlColor));
}

void ExportSphericalHarmonicsL2Bindings()
{
    Register("TavloEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal",
             reinterpret_cast<const void*>(&SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_ClearInternal));
    Register("TavloEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal",
             reinterpret_cast<const void*>(&SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddAmbientLightInternal));
    Register("TavloEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal",
             reinterpret_cast<const void*>(&SphericalHarmonicsL2_CUSTOM_INTERNAL_CALL_AddDirectionalLightInternal));
}
